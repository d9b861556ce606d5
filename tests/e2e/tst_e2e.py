#!/usr/bin/env python3
"""The real program under X, driven like a person would with xdotool and checked from outside.

A temporary home holds two PNG screenshots in ~/Pictures/Screenshots and a camera JPEG stored
on its side (EXIF orientation 6) in ~/Downloads. The run picks the photo's row, draws a crop
frame and presses "Crop", draws an oval, places a text and types into it, and saves with
Return; it then checks the prepared file (upright, its size, the red oval), the clipboard, a
second save that moves the original to the Trash, and a direct capture through a stand-in
`maim` that becomes the current image. Then, on a session bus of its own: a second launch with
a file hands it to the running window and ends; that file is saved, and after quitting the
clipboard still names the saved file (a keeper process serves it); with a stand-in clipboard
manager, a launch with a file among full folders keeps it current, saves it, drags a row out,
and after quitting the manager serves the clipboard.

Nothing is placed by fixed coordinates: the photo is flat teal over amber, so its row thumbnail
and its preview are found in the window's pixels, and the controls are placed from those and
the window's edges. Every wait is for a condition, with a deadline.

Usage: tst_e2e.py PROGRAM CLIPBOARD_MANAGER
(re-runs itself under xvfb-run; exits 77 without Xvfb or xdotool)
"""

import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse

SKIP = 77
SCREEN = (1280, 800)

# Colours of the fixtures, and what the checks take for each (JPEG and colour correction move
# them a little).
TEAL, AMBER, VIOLET = (40, 150, 110), (230, 170, 60), (120, 60, 200)
# The file handed to the program by name, and the second screenshot's dark bar.
MAGENTA, SLATE = (200, 40, 160), (0x52, 0x60, 0x6d)


def is_teal(p):
    return p[1] > p[0] + 50 and p[1] > p[2] + 10


def is_amber(p):
    return p[0] > 170 and p[1] > 110 and p[0] > p[2] + 100


def near(p, c, tolerance=24):
    return abs(p[0] - c[0]) <= tolerance and abs(p[1] - c[1]) <= tolerance and \
        abs(p[2] - c[2]) <= tolerance


def on_screen(p):
    """The photo as the window shows it: its own colours (icons may be teal or amber too)."""
    return near(p, TEAL) or near(p, AMBER)


def is_red(p):
    return p[0] > 170 and p[1] < 100 and p[2] < 100


def is_accent(p):
    """The filled accent colour of a prominent button, lit or shaded."""
    return p[2] > 150 and p[2] > p[0] + 80 and p[1] > 100


def is_magenta(p):
    return near(p, MAGENTA, 30)


def is_violet(p):
    return p[2] > 150 and p[0] > 80 and p[1] < 110 and p[2] > p[0] + 40


class Failure(Exception):
    pass


def log(*args):
    print(f"[{time.monotonic() - STARTED:5.1f} s]", *args, flush=True)


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw).stdout


def wait(what, condition, seconds=10.0):
    """Polls condition() until it answers something true; fails after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {seconds:.0f} s waiting for {what}")
        time.sleep(0.1)


# Pixels.

def read_ppm(data):
    m = re.match(rb"P6\s+(?:#[^\n]*\s+)*(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not m:
        raise Failure("unreadable PPM")
    if m.group(3) != b"255":
        raise Failure("a PPM of more than 8 bits")
    return Pixels(int(m.group(1)), int(m.group(2)), data[m.end():])


class Pixels:
    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @staticmethod
    def of_file(path):
        return read_ppm(run("convert", path, "-alpha", "off", "-depth", "8", "ppm:-"))

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def bbox(self, test, box=None, step=2):
        """The bounding box (x0, y0, x1, y1), ends exclusive, of the pixels that pass."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        x0, y0 = max(0, x0), max(0, y0)
        x1, y1 = min(self.width, x1), min(self.height, y1)
        found = None
        for y in range(y0, y1, step):
            row = y * self.width
            for x in range(x0, x1, step):
                i = (row + x) * 3
                if test(self.data[i:i + 3]):
                    if found is None:
                        found = [x, y, x + 1, y + 1]
                    else:
                        found[0] = min(found[0], x)
                        found[2] = max(found[2], x + 1)
                        found[3] = y + 1
        if found is None:
            return None
        # Widen to the exact edges the stepped scan may have missed.
        fx0, fy0, fx1, fy1 = found
        while fx0 > x0 and test(self.at(fx0 - 1, (fy0 + fy1) // 2)):
            fx0 -= 1
        while fx1 < x1 and test(self.at(fx1, (fy0 + fy1) // 2)):
            fx1 += 1
        while fy0 > y0 and test(self.at((fx0 + fx1) // 2, fy0 - 1)):
            fy0 -= 1
        while fy1 < y1 and test(self.at((fx0 + fx1) // 2, fy1)):
            fy1 += 1
        return fx0, fy0, fx1, fy1

    def area(self, test, box, least=40, step=4):
        """The box (x0, y0, x1, y1) of the rows and columns with at least `least` pixels
        that pass: a large picture without the small icons of the same colour around it.
        Found on a grid of `step` pixels, then its edges pixel by pixel along its middle."""
        x0, y0, x1, y1 = box
        x0, y0 = max(0, x0), max(0, y0)
        x1, y1 = min(self.width, x1), min(self.height, y1)
        rows, columns = {}, {}
        for y in range(y0, y1, step):
            row = y * self.width
            for x in range(x0, x1, step):
                i = (row + x) * 3
                if test(self.data[i:i + 3]):
                    rows[y] = rows.get(y, 0) + 1
                    columns[x] = columns.get(x, 0) + 1
        ys = sorted(y for y, n in rows.items() if n * step >= least)
        xs = sorted(x for x, n in columns.items() if n * step >= least)
        if not ys or not xs:
            return None
        left, top, right, bottom = xs[0], ys[0], xs[-1] + 1, ys[-1] + 1
        mx, my = (left + right) // 2, (top + bottom) // 2
        while left > x0 and test(self.at(left - 1, my)):
            left -= 1
        while right < x1 and test(self.at(right, my)):
            right += 1
        while top > y0 and test(self.at(mx, top - 1)):
            top -= 1
        while bottom < y1 and test(self.at(mx, bottom)):
            bottom += 1
        return left, top, right, bottom

    def count(self, test, box, step=1):
        x0, y0, x1, y1 = box
        return sum(1 for y in range(max(0, y0), min(self.height, y1), step)
                   for x in range(max(0, x0), min(self.width, x1), step)
                   if test(self.at(x, y)))


class App:
    """The running program, its window and the pointer and keys sent to it."""

    def __init__(self, program, env, log_path, args=()):
        self.log_path = log_path
        self.process = subprocess.Popen([program, *args], env=env, stdout=open(log_path, "wb"),
                                        stderr=subprocess.STDOUT)
        self.window = wait("the main window to be mapped", self.find_window, 20)
        geometry = dict(line.split("=") for line in
                        run("xdotool", "getwindowgeometry", "--shell", self.window)
                        .decode().split())
        self.x, self.y = int(geometry["X"]), int(geometry["Y"])
        self.width, self.height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        log(f"window {self.window}: {self.width} x {self.height} at {self.x},{self.y}")
        self.focus()

    def find_window(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended with {self.process.returncode}: {self.output()}")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Larkspindle$"],
                               capture_output=True).stdout.split()
        return found[0].decode() if found else None

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")[-2000:]

    def focus(self):
        # No window manager gives it the keyboard.
        run("xdotool", "windowfocus", "--sync", self.window)

    def shot(self):
        """The window's pixels, in window coordinates."""
        return read_ppm(run("import", "-window", self.window, "-depth", "8", "ppm:-"))

    def settled(self, what, find, seconds=10.0):
        """Waits until find(shot) gives something, the same in two shots in a row."""
        last = [None]

        def same():
            value = find(self.shot())
            if value and value == last[0]:
                return value
            last[0] = value
            return None
        return wait(what, same, seconds)

    def move(self, x, y):
        run("xdotool", "mousemove", "--window", self.window, str(round(x)), str(round(y)))

    def click(self, x, y):
        self.move(x, y)
        run("xdotool", "click", "1")

    def drag(self, start, end, steps=8):
        self.move(*start)
        run("xdotool", "mousedown", "1")
        for i in range(1, steps + 1):
            f = i / steps
            self.move(start[0] + (end[0] - start[0]) * f, start[1] + (end[1] - start[1]) * f)
        run("xdotool", "mouseup", "1")

    def key(self, name):
        run("xdotool", "key", "--clearmodifiers", name)

    def type(self, text):
        run("xdotool", "type", "--delay", "30", text)

    def quit_by_key(self):
        """Ctrl+Q, as a person quits; waits for the process to end."""
        self.focus()
        self.key("ctrl+q")
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after Ctrl+Q")

    def quit(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# Fixtures.

def set_orientation_6(path):
    """Tags a JPEG "rotate 90° clockwise to view" with a minimal EXIF block, as a camera does."""
    data = open(path, "rb").read()
    tiff = (b"MM\x00\x2a\x00\x00\x00\x08" + b"\x00\x01" +
            b"\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00" + b"\x00" * 4)
    body = b"Exif\x00\x00" + tiff
    at = 2 + (2 + struct.unpack(">H", data[4:6])[0] if data[2:4] == b"\xff\xe0" else 0)
    open(path, "wb").write(data[:at] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body
                           + data[at:])


def colour(c):
    return "rgb({},{},{})".format(*c)


def make_fixtures(home, tmp):
    shots = os.path.join(home, "Pictures", "Screenshots")
    downloads = os.path.join(home, "Downloads")
    os.makedirs(shots)
    os.makedirs(downloads)
    # Seen upright the photo is 2400 × 3200, teal over amber; stored 3200 × 2400, on its side.
    photo = os.path.join(downloads, "IMG_2041.jpg")
    run("convert", "-size", "2400x1600", f"xc:{colour(TEAL)}",
        "-size", "2400x1600", f"xc:{colour(AMBER)}", "-append",
        "-rotate", "-90", "-quality", "90", photo)
    set_orientation_6(photo)
    run("convert", "-size", "1440x900", "xc:#e9edf2", "-fill", "#2f6fde",
        "-draw", "rectangle 60,60 1380,128", os.path.join(shots, "Screenshot 1.png"))
    run("convert", "-size", "1200x800", "xc:white", "-fill", "#52606d",
        "-draw", "rectangle 0,0 280,800", os.path.join(shots, "Screenshot 2.png"))
    # Written a while ago, or the list leaves them out as still being written; the list's
    # order is that of the status changes these make, so the photo is listed last.
    for path in (photo, os.path.join(shots, "Screenshot 1.png"),
                 os.path.join(shots, "Screenshot 2.png")):
        os.utime(path, (time.time() - 600,) * 2)
    given = os.path.join(home, "Elsewhere", "given.png")
    os.makedirs(os.path.dirname(given))
    run("convert", "-size", "500x700", f"xc:{colour(MAGENTA)}", given)
    capture = os.path.join(tmp, "capture-fixture.png")
    run("convert", "-size", "640x400", f"xc:{colour(VIOLET)}", capture)
    return photo, capture, given


def fake_maim(bin_dir, fixture, calls):
    """A `maim` that "selects" at once: copies the fixture to its last argument."""
    path = os.path.join(bin_dir, "maim")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n"
                f'printf "%s\\n" "$@" > "{calls}"\n'
                'for last; do :; done\n'
                f'exec /bin/cp "{fixture}" "$last"\n')
    os.chmod(path, 0o755)


# The steps.

def photo_row(shot):
    """The centre of the photo's row thumbnail in the list on the left."""
    box = shot.area(on_screen, (0, 0, min(340, shot.width // 3), shot.height), least=20, step=2)
    if box and box[2] - box[0] >= 20 and box[3] - box[1] >= 20:
        return (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    return None


def preview_of(test, left):
    """The preview's rectangle: the box of the pixels that pass right of the list."""
    def find(shot):
        box = shot.area(test, (left, 0, shot.width, shot.height))
        return box if box and box[2] - box[0] > 100 and box[3] - box[1] > 100 else None
    return find


def point(box, fx, fy):
    return box[0] + (box[2] - box[0]) * fx, box[1] + (box[3] - box[1]) * fy


def check(condition, message):
    if not condition:
        raise Failure(message)


def snaps(attach):
    if not os.path.isdir(attach):
        return []
    return sorted(f for f in os.listdir(attach) if re.fullmatch(r"snap-\d{4}-\d{6}(-\d+)?\.jpg", f))


def clipboard(target):
    r = subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-o"],
                       capture_output=True, timeout=5)
    return r.stdout.decode(errors="replace") if r.returncode == 0 else ""


def ellipse_points(box, n=24):
    cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
    rx, ry = (box[2] - box[0]) / 2, (box[3] - box[1]) / 2
    return [(cx + rx * math.cos(2 * math.pi * i / n), cy + ry * math.sin(2 * math.pi * i / n))
            for i in range(n)]


def e2e(program, manager, work):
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
    # Only the stand-in capture command can be found, whatever this machine has installed.
    env.update(PATH=bin_dir, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8", LANG="C.UTF-8")
    for name in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                 "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME"):
        env.pop(name, None)

    photo, capture_fixture, given = make_fixtures(home, dirs["TMPDIR"])
    calls = os.path.join(work, "maim-calls")
    fake_maim(bin_dir, capture_fixture, calls)
    settings = os.path.join(dirs["XDG_CONFIG_HOME"], "Larkspindle", "Larkspindle.ini")
    os.makedirs(os.path.dirname(settings))
    with open(settings, "w") as f:
        f.write("[General]\ndirectCapture=true\n")
    attach = os.path.join(home, "Attach")

    # A session bus of its own: the one instance per session is found there.
    bus = subprocess.Popen([shutil.which("dbus-daemon") or "dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, env=env)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
    helpers = []
    app = App(program, env, os.path.join(work, "program.log"))
    try:
        steps(app, photo, attach, dirs, settings, calls)
        app = handover(app, program, env, given, attach, manager, work, helpers)
    except Failure:
        shot = os.path.join(tempfile.gettempdir(), "larkspindle-e2e-failed.png")
        subprocess.run(["import", "-window", "root", shot])
        log(f"the screen at the failure: {shot}; the program said:\n{app.output()}")
        raise
    finally:
        app.quit()
        for pid in keepers(program, env["HOME"]):
            os.kill(pid, signal.SIGTERM)
        for helper in helpers + [bus]:
            helper.terminate()
            helper.wait()


def steps(app, photo, attach, dirs, settings, calls):
    W, H = app.width, app.height

    # The photo's row, found by its thumbnail once the list has it.
    row = app.settled("the photo's row in the list", photo_row)
    log(f"photo row thumbnail at {row}")
    app.click(*row)
    left = row[0] + 60
    whole = app.settled("the photo's preview", preview_of(on_screen, left))
    log(f"preview of the photo: {whole}")
    shot = app.shot()
    pw, ph = whole[2] - whole[0], whole[3] - whole[1]
    check(ph > pw * 1.2, f"the preview is not upright (portrait): {pw} × {ph}")
    check(is_teal(shot.at(*map(round, point(whole, 0.5, 0.2)))) and
          is_amber(shot.at(*map(round, point(whole, 0.5, 0.8)))),
          "the preview is not upright: teal should be above amber")
    # The preview area spans the editor pane and centres the image in it; the image, taller
    # than the area's shape, touches its top and bottom less the 10-point inset.
    editor_left = whole[0] + whole[2] - W
    toolbar_top = whole[3] + 10

    # A crop frame, then "Crop": the filled accent button of the bar under the frame.
    frame = (point(whole, 0.12, 0.10), point(whole, 0.88, 0.85))
    app.drag(*frame)

    bar_top = round(frame[1][1])

    def find_crop(shot):
        box = shot.bbox(is_accent, (round(frame[0][0]) - 100, bar_top, round(frame[1][0]) + 100,
                                    min(H, bar_top + 60)), step=1)
        return box if box and box[2] - box[0] > 30 else None
    button = app.settled('the "Crop" button under the frame', find_crop)
    log(f'"Crop" at {button}')
    app.click((button[0] + button[2]) / 2, (button[1] + button[3]) / 2)

    def cropped_preview(shot):
        box = preview_of(on_screen, left)(shot)
        return box if box and box != whole else None
    crop = app.settled("the cropped preview", cropped_preview)
    log(f"cropped preview: {crop}")
    cw, chh = crop[2] - crop[0], crop[3] - crop[1]
    # The frame's shape, give or take the pixels of its edges.
    want = (frame[1][0] - frame[0][0]) / (frame[1][1] - frame[0][1])
    check(abs(cw / chh - want) < 0.03, f"the crop's shape is {cw / chh:.3f}, drawn {want:.3f}")

    # The tool chooser ends 14 points from the window's right edge: "Crop", "Oval" and
    # "Text", 52 points wide each, in the edit row above the preview area's top line.
    row_y = whole[1] - 10 - 2 - 7 - 12
    text_x, oval_x = W - 14 - 26, W - 14 - 78
    app.click(oval_x, row_y)
    oval = (point(crop, 0.25, 0.15), point(crop, 0.75, 0.45))
    app.drag(*oval)
    oval_box = (round(oval[0][0]), round(oval[0][1]), round(oval[1][0]), round(oval[1][1]))
    app.settled("the red oval on the canvas",
                lambda s: s.count(is_red, oval_box, 2) > 50)

    # A text: choose "Text", click, type, Escape.
    app.click(text_x, row_y)
    at = point(crop, 0.3, 0.72)
    app.click(*at)
    text_box = (round(at[0]) - 10, round(at[1]) - 40, round(at[0]) + 260, round(at[1]) + 40)

    def field(shot):
        return shot.count(lambda p: min(p) > 200, text_box, 2) > 300
    wait("the text field", lambda: field(app.shot()))
    app.type("Look here")
    wait("the typed text in red", lambda: app.shot().count(is_red, text_box, 2) > 40)
    app.key("Escape")
    wait("the text field to close", lambda: not field(app.shot()))
    red_text = app.shot().count(is_red, text_box, 2)
    check(red_text > 40, f"the text mark is not drawn after Escape ({red_text} red pixels)")

    # Save and copy.
    app.key("Return")
    saved = wait("a prepared file in ~/Attach", lambda: snaps(attach))
    check(len(saved) == 1, f"one save made {saved}")
    path = os.path.join(attach, saved[0])
    url = "file://" + urllib.parse.quote(path)
    wait("the clipboard to offer text/uri-list",
         lambda: "text/uri-list" in clipboard("TARGETS").split())
    uris = [u for u in clipboard("text/uri-list").splitlines() if u and not u.startswith("#")]
    check(uris == [url], f"the clipboard names {uris}, not {url}")
    log(f"saved {saved[0]}, on the clipboard as {url}")

    out = Pixels.of_file(path)
    log(f"prepared file: {out.width} × {out.height}")
    check(max(out.width, out.height) == 1600 and out.height > out.width,
          f"the prepared file is {out.width} × {out.height}, not portrait with 1600 on its "
          "longer side")
    check(abs(out.width / out.height - cw / chh) < 0.03,
          f"the prepared file's shape {out.width / out.height:.3f} is not the crop's "
          f"{cw / chh:.3f}")
    check(is_teal(out.at(out.width // 2, 5)) and is_amber(out.at(out.width // 2, out.height - 5)),
          "the prepared file is not upright: teal should be at the top, amber at the bottom")

    def to_out(p):
        return ((p[0] - crop[0]) / cw * out.width, (p[1] - crop[1]) / chh * out.height)
    o0, o1 = to_out(oval[0]), to_out(oval[1])
    ring = ellipse_points((o0[0], o0[1], o1[0], o1[1]))
    hits = sum(1 for x, y in ring
               if out.count(is_red, (round(x) - 8, round(y) - 8, round(x) + 9, round(y) + 9), 2))
    check(hits >= len(ring) - 2, f"the oval is red at only {hits} of {len(ring)} points")
    centre = (round((o0[0] + o1[0]) / 2), round((o0[1] + o1[1]) / 2))
    check(not out.count(is_red, (centre[0] - 20, centre[1] - 20, centre[0] + 20, centre[1] + 20)),
          "the oval's inside is red")
    t = to_out(at)
    check(out.count(is_red, (round(t[0]) - 20, round(t[1]) - 60, round(t[0]) + 400,
                             round(t[1]) + 60), 2) > 100, "no red text in the prepared file")

    # "Trash original", then save again: the photo goes to the Trash.
    # The toolbar's second row, from the bottom: the status line, a line and the margin.
    toolbar = (toolbar_top + 2 + 10 + 12, H - 24 - 2 - 10 - 12)
    app.click(editor_left + 14 + 40, toolbar[1])
    wait('"Trash original" stored', lambda: "trashOriginal=true" in open(settings).read())
    app.focus()
    app.key("Return")
    wait("a second prepared file", lambda: len(snaps(attach)) == 2)
    trash = os.path.join(dirs["XDG_DATA_HOME"], "Trash")
    name = os.path.basename(photo)
    wait("the photo in the Trash", lambda: os.path.isfile(os.path.join(trash, "files", name)))
    check(not os.path.exists(photo), "the original is still in Downloads")
    info = open(os.path.join(trash, "info", name + ".trashinfo")).read()
    check("[Trash Info]" in info and f"Path={urllib.parse.quote(photo)}" in info,
          f"the .trashinfo does not name the original: {info}")
    log("the photo is in the Trash")

    # Capture: directCapture is on, so the button runs the first installed command, here maim.
    app.click(editor_left + 14 + 30, toolbar[0])
    wait("the capture command", lambda: os.path.exists(calls))
    args = open(calls).read().split("\n")
    check(args[0] == "-s" and args[1].endswith("/capture.png"),
          f"maim was called with {args}")
    app.settled("the capture as the current image", preview_of(is_violet, left))
    log("the capture is the current image")


def keepers(program, home):
    """The clipboard keepers the program left running in this test's home: their ids."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            args = open(f"/proc/{pid}/cmdline", "rb").read().split(b"\0")
            environ = open(f"/proc/{pid}/environ", "rb").read().split(b"\0")
        except OSError:
            continue
        if args[:2] == [program.encode(), b"--keep-clipboard"] and \
                b"HOME=" + home.encode() in environ:
            found.append(int(pid))
    return found


def uri_list():
    return [u for u in clipboard("text/uri-list").splitlines() if u and not u.startswith("#")]


def is_magenta_file(path):
    out = Pixels.of_file(path)
    return is_magenta(out.at(out.width // 2, out.height // 2))


def handover(app, program, env, given, attach, manager, work, helpers):
    """A second launch with a file, a file on the command line among full folders, and the
    clipboard after quitting: kept by a keeper process without a clipboard manager, handed to
    the manager with one, after a drag-out too. Returns the App that runs at the end."""
    left = min(340, app.width // 3)
    before = set(snaps(attach))
    # What the first instance keeps in its private folders must all be there after the second
    # launch. Its drag-out files are the exception: the handed-over file becomes current, and
    # the first prunes the files of the image it left. Their folder stays.
    private = [env["XDG_RUNTIME_DIR"], env["TMPDIR"]]
    kept = set()
    for top in private:
        for d, subdirs, names in os.walk(top):
            kept.update(os.path.join(d, s) for s in subdirs)
            if os.path.basename(d) != "drag":
                kept.update(os.path.join(d, f) for f in names)
    second = subprocess.run([program, given], env=env, capture_output=True, timeout=20)
    check(second.returncode == 0, f"the second launch ended with {second.returncode}: "
          f"{second.stderr.decode(errors='replace')}")
    app.settled("the handed-over file as the current image", preview_of(is_magenta, left))
    windows = run("xdotool", "search", "--onlyvisible", "--name", "^Larkspindle$").split()
    check(len(windows) == 1, f"{len(windows)} main windows after the second launch")
    gone = sorted(f for f in kept if not os.path.exists(f))
    check(not gone, f"the second launch removed the first one's files: {gone}")
    log(f"the second launch handed its file over; one window shows it; {len(kept)} private "
        "files of the first are still there")

    # Return saves the handed-over file; quitting leaves it on the clipboard, kept by a
    # keeper process since no clipboard manager runs.
    app.focus()
    app.key("Return")
    saved = wait("the handed-over file saved", lambda: set(snaps(attach)) - before)
    path = os.path.join(attach, saved.pop())
    check(is_magenta_file(path), "the save is not of the handed-over file")
    app.quit_by_key()
    check(uri_list() == ["file://" + urllib.parse.quote(path)],
          f"after quitting, the clipboard names {uri_list()}")
    running = keepers(program, env["HOME"])
    check(len(running) == 1, f"keepers running: {running}")
    log(f"after quitting, the clipboard still names {os.path.basename(path)} (keeper)")

    # With a clipboard manager: the file named on the command line stays current among full
    # folders, a drag-out happens, and the manager takes the clipboard at the quit.
    fake = subprocess.Popen([manager], stdout=subprocess.PIPE, env=env)
    helpers.append(fake)
    check(fake.stdout.readline().strip() == b"ready", "the stand-in clipboard manager")
    # "Trash original" is still ticked, so the handed-over file is in the Trash now.
    named = os.path.join(os.path.dirname(given), "named.png")
    run("convert", "-size", "500x700", f"xc:{colour(MAGENTA)}", named)
    app = App(program, env, os.path.join(work, "program-2.log"), [named])
    app.settled("the named file as the current image", preview_of(is_magenta, left))
    # Refreshes come with every activation and folder change; it stays.
    app.click(app.width - 40, app.height // 2)
    time.sleep(1.0)
    app.settled("the named file still current", preview_of(is_magenta, left))
    before = set(snaps(attach))
    app.focus()
    app.key("Return")
    saved = wait("the named file saved", lambda: set(snaps(attach)) - before)
    path = os.path.join(attach, saved.pop())
    check(is_magenta_file(path), "the save is not of the named file")
    # The file is written before it goes on the clipboard, and the keeper ends only then.
    wait("the keeper to end when the clipboard was taken",
         lambda: not keepers(program, env["HOME"]))
    # A row dragged out of the window and dropped nowhere (pressing it picks it).
    row = app.settled("the second screenshot's row",
                      lambda s: s.area(lambda p: near(p, SLATE, 12), (0, 0, left, s.height),
                                       least=4, step=1))
    app.drag(((row[0] + row[2]) / 2, (row[1] + row[3]) / 2), (app.width + 80, app.height + 40))
    app.quit_by_key()
    check(uri_list() == ["file://" + urllib.parse.quote(path)],
          f"after quitting with a manager, the clipboard names {uri_list()}")
    check(not keepers(program, env["HOME"]),
          "a keeper runs although the manager took the clipboard")
    log(f"the manager keeps {os.path.basename(path)} after the quit")
    return app


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    manager = os.path.abspath(sys.argv[2])
    if not os.environ.get("LARKSPINDLE_E2E_SERVER"):
        missing = [t for t in ("Xvfb", "xvfb-run", "xdotool") if not shutil.which(t)]
        if missing:
            print("skipped: missing " + ", ".join(missing))
            return SKIP
        for tool in ("xclip", "convert", "import"):
            if not shutil.which(tool):
                print(f"{tool} is missing (run scripts/setup.sh)", file=sys.stderr)
                return 1
        os.environ["LARKSPINDLE_E2E_SERVER"] = "1"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 {}x{}x24".format(*SCREEN),
                               sys.executable, os.path.abspath(__file__), program, manager])
    with tempfile.TemporaryDirectory(prefix="larkspindle-e2e-") as work:
        try:
            e2e(program, manager, work)
        except (Failure, subprocess.CalledProcessError) as e:
            print(f"FAIL: {e}", file=sys.stderr)
            return 1
    log("passed")
    return 0


STARTED = time.monotonic()

if __name__ == "__main__":
    sys.exit(main())
