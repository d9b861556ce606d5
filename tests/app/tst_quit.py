#!/usr/bin/env python3
"""The real program leaves none of its private files behind, however a run ends.

A temporary home holds one big photo in ~/Downloads. Started, the program makes it current
and prepares its drag-out file in the background (a fresh photo is corrected and downscaled).
The moment that preparation has begun (its folder appears, its file not yet), the run is ended:
by SIGTERM, SIGINT or SIGHUP without a display, or by Ctrl+Q and by closing the window on an X
server. Each ends with status 0 and no file of the run left in the private folder. A run killed
with SIGKILL leaves its folder; the next start removes it, and never the folder of a run still
going.

Usage: tst_quit.py PROGRAM   (the X cases re-run under xvfb-run; skipped without Xvfb/xdotool)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


class Failure(Exception):
    pass


def wait(what, condition, seconds=20.0, step=0.01):
    deadline = time.monotonic() + seconds
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {seconds:.0f} s waiting for {what}")
        time.sleep(step)


def leftovers(private):
    """Every entry under the private folder, as paths relative to it."""
    found = []
    for root, dirs, files in os.walk(private):
        for name in dirs + files:
            found.append(os.path.relpath(os.path.join(root, name), private))
    return sorted(found)


class Home:
    def __init__(self, base):
        self.base = base
        self.home = os.path.join(base, "home")
        self.runtime = os.path.join(base, "runtime")
        self.private = os.path.join(self.runtime, "larkspindle")
        downloads = os.path.join(self.home, "Downloads")
        os.makedirs(downloads)
        os.makedirs(self.runtime, mode=0o700)
        # Noise does not shrink on decoding the way a flat picture would: the preparation
        # takes long enough to be caught under way.
        photo = os.path.join(downloads, "big.jpg")
        noise = os.path.join(base, "noise.v")
        subprocess.run(["vips", "gaussnoise", noise, "6000", "4500", "--sigma", "60"],
                       check=True)
        subprocess.run(["vips", "bandjoin", f"{noise} {noise} {noise}", noise + "3.v"],
                       check=True)
        subprocess.run(["vips", "cast", noise + "3.v", photo, "uchar"], check=True)
        os.remove(noise)
        os.remove(noise + "3.v")

    def env(self, display):
        env = dict(os.environ)
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   TMPDIR=os.path.join(self.base, "tmp"))
        os.makedirs(env["TMPDIR"], exist_ok=True)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env["QT_QPA_PLATFORM"] = "xcb" if display else "offscreen"
        return env

    def start(self, program, display=False):
        proc = subprocess.Popen([program], env=self.env(display), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        run = os.path.join(self.private, f"run-{proc.pid}")
        drag = os.path.join(run, "drag")

        def preparing():
            if proc.poll() is not None:
                raise Failure(f"the program ended early: {proc.stderr.read().decode()}")
            return os.path.isdir(drag) and not any(
                n.startswith("snap-") for n in os.listdir(drag))

        wait("a drag-out preparation under way", preparing)
        return proc, run


def finished(proc, how):
    try:
        status = proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise Failure(f"{how}: still running 30 s later")
    if status != 0:
        raise Failure(f"{how}: exit status {status}: {proc.stderr.read().decode()}")


def check_clean(home, how):
    left = leftovers(home.private)
    if left:
        raise Failure(f"{how}: left behind {left}")
    print(f"ok: {how} leaves nothing", flush=True)


def signals(program, home):
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        proc, _ = home.start(program)
        proc.send_signal(sig)
        finished(proc, sig.name)
        check_clean(home, sig.name)


def ended_runs(program, home):
    # A killed run cannot clean up; a run still going keeps its folder through another start.
    killed, killed_run = home.start(program)
    killed.kill()
    killed.wait()
    if not os.path.isdir(killed_run):
        raise Failure("SIGKILL: the run's folder is gone, so this case shows nothing")
    live, live_run = home.start(program)
    wait("the killed run's folder removed", lambda: not os.path.exists(killed_run))
    second, second_run = home.start(program)
    if not os.path.isdir(live_run):
        raise Failure("a second start removed the folder of a run still going")
    for proc in (second, live):
        proc.terminate()
        finished(proc, "SIGTERM of two runs side by side")
    check_clean(home, "a killed run, then two side by side,")


def close_window(window):
    """Asks the window to close as a window manager does: WM_DELETE_WINDOW."""
    import ctypes
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 12)]

    display = x11.XOpenDisplay(None)
    if not display:
        raise Failure("cannot open the display")
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = int(window)
    event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def x_cases(program, home):
    """Ctrl+Q, and closing the window as a window manager asks, during a preparation."""
    for how in ("Ctrl+Q", "window close"):
        proc, _ = home.start(program, display=True)
        window = wait("the main window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid), "--name", "Larkspindle"],
            capture_output=True, text=True).stdout.split())[0]
        if how == "Ctrl+Q":
            # Keys sent to a window are marked as sent and ignored: focus it and type.
            subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
            subprocess.run(["xdotool", "key", "ctrl+q"], check=True)
        else:
            close_window(window)
        finished(proc, how)
        check_clean(home, how)


def main():
    program = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 2 and sys.argv[2] == "--x":
        with tempfile.TemporaryDirectory() as base:
            x_cases(program, Home(base))
        return 0
    with tempfile.TemporaryDirectory() as base:
        home = Home(base)
        signals(program, home)
        ended_runs(program, home)
    if not shutil.which("xvfb-run") or not shutil.which("xdotool"):
        print("skipped the X cases: no xvfb-run or xdotool", flush=True)
        return 0
    return subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", sys.executable,
                           __file__, program, "--x"]).returncode


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
        sys.exit(1)
