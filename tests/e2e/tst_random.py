#!/usr/bin/env python3
"""A seeded random user drives the real program under X while new files keep arriving.

Clicks and drags anywhere in the window (the list, the canvas, every button and option),
typing, Return, Escape, Delete, Ctrl+C/X/V, right clicks and window resizes, in an order drawn
from the seed; meanwhile valid JPEG, PNG and HEIC files (with a colour profile, as phone photos
have), truncated and empty files, files renamed while written, files deleted at once, odd names
and one 108-megapixel JPEG arrive in Downloads and the screenshots folder. The program ends with
Quit (Ctrl+Q) while a save is under way.

Passes when: the program never ended early and ends cleanly, its output holds no sanitizer
report, the main thread was never kept from its event loop for more than a second, every file
in the output folder is a whole image (no partial file), and every original is still in its
folder or in the Trash.

The main thread counts as kept from its loop while it is anywhere but in the poll of its event
loop, read from /proc/PID/syscall every 20 ms, less the time it waited for a processor
(/proc/PID/schedstat), which on a loaded machine is not the program's doing.

Usage: tst_random.py PROGRAM [SECONDS [SEED]]   (default 150 s, seed 1; re-runs itself under
xvfb-run; exits 77 without Xvfb or xdotool)
"""

import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tst_e2e as e2e  # noqa: E402  the program driven the same way
from tst_e2e import Failure, log, run  # noqa: E402

SKIP = 77
SCREEN = (1440, 900)
STALL_LIMIT = 1.0  # seconds
# Syscalls in which the main thread waits for events (x86-64): poll, ppoll, epoll_wait,
# epoll_pwait, select, pselect6.
IDLE_CALLS = {"7", "271", "232", "281", "23", "270"}
REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
           "SUMMARY: UndefinedBehaviorSanitizer", "ThreadSanitizer")


class StallMeter(threading.Thread):
    """Samples where the program's main thread is; the longest span it spent away from its
    event loop's poll, after `start_after` (the start-up, before the window shows, is not
    counted)."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.path = f"/proc/{pid}/task/{pid}/syscall"
        self.worst = 0.0
        self.worst_at = 0.0
        self.counting = False
        self.stopped = False
        # With LARKSPINDLE_RANDOM_STACKS set (and gdb at hand), the main thread's stack of
        # each stall past 0.6 s.
        self.stacks = [] if os.environ.get("LARKSPINDLE_RANDOM_STACKS") else None
        self.traced = False

    def run(self):
        busy_since = None
        queued_since = 0.0
        while not self.stopped:
            try:
                with open(self.path) as f:
                    call = f.read().split(" ", 1)[0].strip()
                with open(self.path.replace("/syscall", "/schedstat")) as f:
                    queued = int(f.read().split()[1]) / 1e9
            except (OSError, IndexError, ValueError):
                return
            now = time.monotonic()
            # Time spent waiting for a processor of a loaded machine is not the program's.
            kept = 0.0 if busy_since is None else now - busy_since - (queued - queued_since)
            if call in IDLE_CALLS or not self.counting:
                busy_since = None
            elif busy_since is None:
                busy_since, queued_since = now, queued
            elif kept > self.worst:
                self.worst = kept
                self.worst_at = now - e2e.STARTED
                if self.stacks and self.worst > 0.6 and not self.traced:
                    # Where it is kept, for whoever looks into a stall.
                    self.traced = True
                    self.stacks.append(subprocess.run(
                        ["gdb", "-p", self.path.split("/")[2], "-batch", "-ex", "thread 1",
                         "-ex", "bt 30"], capture_output=True, text=True).stdout)
            if busy_since is None:
                self.traced = False
            time.sleep(0.02)


class Feeder(threading.Thread):
    """Puts new files into the source folders every few seconds, remembering every original
    that should stay (a file it deletes or leaves unfinished is not one)."""

    def __init__(self, rng, pool, folders):
        super().__init__(daemon=True)
        self.rng, self.pool, self.folders = rng, pool, folders
        self.originals = []  # (path, sha256 of its bytes)
        self.fed = 0
        self.stopped = False
        self.counter = 0

    def name(self, ext):
        self.counter += 1
        odd = ["IMG_{n}", "Screenshot {n} at 10.00.00", "снимок {n}", "[x] {n} (copy)",
               "-{n}", "a%20b {n}", "it's {n}", "emoji \U0001F600 {n}", "dots.{n}.", "  {n}"]
        return self.rng.choice(odd).format(n=self.counter) + ext

    def write(self, path, data):
        with open(path, "wb") as f:
            f.write(data)

    def feed_one(self):
        kind = self.rng.choice(["jpeg", "jpeg", "png", "png", "heic", "heic", "truncated",
                                "empty", "renamed", "deleted", "wrong-extension"])
        folder = self.rng.choice(self.folders)
        ext, data = self.rng.choice(self.pool)
        path = os.path.join(folder, self.name(ext))
        if kind in ("jpeg", "png", "heic"):
            ext, data = self.rng.choice([p for p in self.pool if p[0].endswith(
                {"jpeg": ".jpg", "png": ".png", "heic": ".heic"}[kind])])
            path = os.path.join(folder, self.name(ext))
            self.write(path, data)
            self.originals.append((path, hashlib.sha256(data).hexdigest()))
        elif kind == "truncated":
            part = data[:self.rng.randint(1, max(1, len(data) - 1))]
            self.write(path, part)
            self.originals.append((path, hashlib.sha256(part).hexdigest()))
        elif kind == "empty":
            self.write(path, b"")
            self.originals.append((path, hashlib.sha256(b"").hexdigest()))
        elif kind == "renamed":
            # Written under one name, renamed halfway, finished under the other.
            first = path + ".crdownload"
            with open(first, "wb") as f:
                f.write(data[:len(data) // 2])
                f.flush()
                time.sleep(self.rng.uniform(0.05, 0.6))
                os.rename(first, path)
                time.sleep(self.rng.uniform(0.05, 0.6))
                f.write(data[len(data) // 2:])
            self.originals.append((path, hashlib.sha256(data).hexdigest()))
        elif kind == "deleted":
            self.write(path, data)
            os.unlink(path)
        else:
            self.write(os.path.join(folder, self.name(".png" if ext != ".png" else ".jpg")),
                       data)
        self.fed += 1

    def run(self):
        while not self.stopped:
            self.feed_one()
            time.sleep(self.rng.uniform(0.5, 4.0))


def make_pool(tmp, big):
    """Image files to copy from: small photos and screenshots of a few kinds, and `big`."""
    pool = []

    def add(path):
        with open(path, "rb") as f:
            pool.append((os.path.splitext(path)[1], f.read()))

    for i, (w, h) in enumerate([(640, 480), (300, 1200), (1920, 1080), (8, 8), (4032, 3024)]):
        base = os.path.join(tmp, f"base{i}.v")
        run("vips", "black", base, str(w), str(h), "--bands", "3")
        lit = os.path.join(tmp, f"lit{i}.v")
        run("vips", "linear", base, lit, "1 1 1", f"{40 + i * 40} {200 - i * 30} {90 + i * 25}",
            "--uchar")
        for ext in (".jpg", ".png"):
            out = os.path.join(tmp, f"pool{i}{ext}")
            run("vips", "copy", lit, out)
            add(out)
        if w * h <= 2_000_000:
            # Tagged Display P3, as a phone writes its photos.
            p3 = os.path.join(tmp, f"p3{i}.v")
            run("vips", "icc_transform", lit, p3, "p3", "--input-profile", "srgb")
            out = os.path.join(tmp, f"pool{i}.heic")
            run("vips", "copy", p3, out)
            add(out)
    pool.append((".jpg", big))
    return pool


def big_jpeg(tmp):
    path = os.path.join(tmp, "big.jpg")
    run("vips", "black", os.path.join(tmp, "big.v"), "12000", "9000", "--bands", "3")
    run("vips", "linear", os.path.join(tmp, "big.v"), os.path.join(tmp, "biglit.v"), "1 1 1",
        "90 140 200", "--uchar")
    run("vips", "copy", os.path.join(tmp, "biglit.v"), path + "[Q=80]")
    with open(path, "rb") as f:
        return f.read()


class User:
    """The random user: one action at a time, anywhere in the window."""

    def __init__(self, rng, app):
        self.rng, self.app = rng, app
        self.actions = 0
        self.saves = 0
        self.history = []  # (seconds since the start, action)

    def point(self, x0=0.0, y0=0.0, x1=1.0, y1=1.0):
        a = self.app
        return (a.width * self.rng.uniform(x0, x1), a.height * self.rng.uniform(y0, y1))

    def canvas(self):
        return self.point(0.25, 0.1, 0.98, 0.75)

    def act(self):
        a, rng = self.app, self.rng
        choice = rng.choices(
            ["row", "click", "canvas-click", "drag", "type", "return", "escape", "delete",
             "copy", "cut", "paste", "right", "resize", "bottom", "top"],
            [10, 10, 8, 14, 5, 4, 5, 3, 3, 2, 3, 2, 2, 8, 6])[0]
        if choice == "row":
            a.click(*self.point(0.02, 0.02, 0.15, 0.95))
        elif choice == "click":
            a.click(*self.point())
        elif choice == "canvas-click":
            a.click(*self.canvas())
        elif choice == "drag":
            a.drag(self.canvas(), self.canvas(), steps=rng.randint(2, 10))
        elif choice == "type":
            run("xdotool", "type", "--delay", "20",
                rng.choice(["Hi", "look here", "ok", "Ünïcødé", "1234567890", " "]))
        elif choice == "return":
            self.saves += 1
            a.key("Return")
        elif choice == "escape":
            a.key("Escape")
        elif choice == "delete":
            a.key(rng.choice(["Delete", "BackSpace"]))
        elif choice == "copy":
            a.key("ctrl+c")
        elif choice == "cut":
            a.key("ctrl+x")
        elif choice == "paste":
            a.key("ctrl+v")
        elif choice == "right":
            a.move(*self.point())
            run("xdotool", "click", "3")
        elif choice == "resize":
            w, h = rng.randint(700, SCREEN[0]), rng.randint(500, SCREEN[1] - 20)
            run("xdotool", "windowsize", a.window, str(w), str(h))
            time.sleep(0.2)
            a.width, a.height = w, h
        elif choice == "bottom":
            # The toolbar, save row and options.
            a.click(*self.point(0.2, 0.78, 1.0, 1.0))
        elif choice == "top":
            # Clear markup, Rotate and the tool chooser.
            a.click(*self.point(0.5, 0.0, 1.0, 0.08))
        self.actions += 1
        self.history.append((time.monotonic() - e2e.STARTED, choice))


def files_in(folder):
    found = []
    for root, _, names in os.walk(folder):
        found.extend(os.path.join(root, n) for n in names)
    return found


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def whole_image(path):
    """Decodes every pixel; a partial file fails."""
    done = subprocess.run(["vips", "avg", path + "[fail]"], capture_output=True)
    return done.returncode == 0


def session(program, work, seconds, seed):
    rng = random.Random(seed)
    home = os.path.join(work, "home")
    env = dict(os.environ)
    dirs = {"HOME": home}
    for name, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                      ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime"),
                      ("TMPDIR", "tmp")):
        dirs[name] = os.path.join(work, sub)
    for path in dirs.values():
        os.makedirs(path, exist_ok=True)
    os.chmod(dirs["XDG_RUNTIME_DIR"], 0o700)
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    env.update(dirs)
    # No capture command, file manager, browser or other program can be found and started.
    env.update(PATH=bin_dir, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8", LANG="C.UTF-8")
    for name in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                 "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME"):
        env.pop(name, None)
    downloads = os.path.join(home, "Downloads")
    shots = os.path.join(home, "Pictures", "Screenshots")
    attach = os.path.join(home, "Attach")
    for folder in (downloads, shots, os.path.join(home, "Desktop")):
        os.makedirs(folder)

    pool_dir = os.path.join(work, "pool")
    os.makedirs(pool_dir)
    log("making the fixtures")
    pool = make_pool(pool_dir, big_jpeg(pool_dir))
    feeder = Feeder(rng, pool, [downloads, shots])
    for _ in range(6):
        feeder.feed_one()

    app = e2e.App(program, env, os.path.join(work, "program.log"))
    meter = StallMeter(app.process.pid)
    meter.start()
    time.sleep(1)
    meter.counting = True
    feeder.start()
    user = User(rng, app)
    ended = None
    try:
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if app.process.poll() is not None:
                ended = app.process.returncode
                break
            user.act()
            time.sleep(rng.uniform(0.02, 0.3))
        feeder.stopped = True
        feeder.join()
        if ended is None:
            # The end comes while a save is being written: Quit (Ctrl+Q) from the window.
            app.focus()
            app.key("Escape")
            app.key("Escape")
            app.key("Return")
            time.sleep(rng.uniform(0.0, 0.3))
            meter.counting = False
            app.key("ctrl+q")
            try:
                app.process.wait(60)
            except subprocess.TimeoutExpired:
                app.process.send_signal(signal.SIGTERM)
                app.process.wait(30)
            ended = app.process.returncode
    finally:
        meter.stopped = True
        feeder.stopped = True
        if app.process.poll() is None:
            app.process.kill()
            app.process.wait()

    with open(app.log_path, "rb") as f:
        output = f.read().decode(errors="replace")
    reports = [line for line in output.splitlines() if any(r in line for r in REPORTS)]
    outputs = files_in(attach) if os.path.isdir(attach) else []
    broken = [p for p in outputs if not whole_image(p)]
    # Every original with whole bytes is where it was or in the Trash, by its bytes.
    trash = files_in(os.path.join(dirs["XDG_DATA_HOME"], "Trash", "files"))
    present = {}
    for path in trash:
        digest = sha(path)
        present[digest] = present.get(digest, 0) + 1
    lost = []
    for path, digest in feeder.originals:
        if os.path.exists(path):
            continue
        if present.get(digest, 0) == 0:
            lost.append(path)
        else:
            present[digest] -= 1

    crashed = ended not in (0, -signal.SIGTERM)
    log(f"figures: {seconds / 60:.1f} minutes, seed {seed}, {user.actions} actions "
        f"({user.saves} Returns), {feeder.fed + 6} files fed, {len(outputs)} files saved, "
        f"{len(trash)} in the Trash; ended with {ended}; {len(reports)} sanitizer reports; "
        f"worst main-thread stall {meter.worst:.2f} s (at {meter.worst_at:.0f} s)")
    problems = []
    if crashed:
        problems.append(f"the program ended with {ended}")
    if reports:
        problems.append("sanitizer reports:\n" + "\n".join(reports[:20]))
    if meter.worst > STALL_LIMIT:
        before = [f"{t:.1f} {what}" for t, what in user.history
                  if meter.worst_at - meter.worst - 3 <= t <= meter.worst_at]
        problems.append(f"the main thread was kept from its loop for {meter.worst:.2f} s, "
                        f"after: {', '.join(before)}")
    for stack in meter.stacks or []:
        log("a stall's stack:\n" + stack)
    if broken:
        problems.append("not whole images in the output folder: " + ", ".join(broken))
    if lost:
        problems.append("originals lost: " + ", ".join(lost))
    if problems:
        log("the program said:\n" + output[-6000:])
        raise Failure("; ".join(problems))


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 150
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    if not os.environ.get("LARKSPINDLE_E2E_SERVER"):
        missing = [t for t in ("Xvfb", "xvfb-run", "xdotool") if not shutil.which(t)]
        if missing:
            print("skipped: missing " + ", ".join(missing))
            return SKIP
        for tool in ("vips", "import"):
            if not shutil.which(tool):
                print(f"{tool} is missing (run scripts/setup.sh)", file=sys.stderr)
                return 1
        os.environ["LARKSPINDLE_E2E_SERVER"] = "1"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 {}x{}x24".format(*SCREEN),
                               sys.executable, os.path.abspath(__file__), *sys.argv[1:]])
    with tempfile.TemporaryDirectory(prefix="larkspindle-random-") as work:
        try:
            session(program, work, seconds, seed)
        except (Failure, subprocess.CalledProcessError) as e:
            print(f"FAIL: {e}", file=sys.stderr)
            return 1
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
