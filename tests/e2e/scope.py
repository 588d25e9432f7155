# SPDX-License-Identifier: GPL-3.0-or-later
"""What the end-to-end suites share: the running scope, its panel, screenshots and waiting.

The suites drive the real ostrel binary on a private X display (scripts/with-test-env.sh)
with real X input (xdotool) and read back what it shows from screenshots of the root
window (ImageMagick's import) and, for the readouts, with tesseract.

Every position of a control of the main window is given here in panel coordinates: relative
to the panel's origin, the top left corner of the area that holds the scope screen and the
controls.  The origin is found from the running window, by locating the scope screen (a
442x401 block of its background colour, 27,10 from the origin): anything placed above the
panel, such as a menu bar, moves the origin and nothing else.

The calibration dialog is a window of its own; its positions are relative to its client
origin, which xdotool reports (there is no window manager, so no decorations).
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

# --- The panel, in panel coordinates ------------------------------------------------------


class Rect:
    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h

    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2

    def __repr__(self):
        return "%dx%d+%d+%d" % (self.w, self.h, self.x, self.y)


SCREEN = Rect(27, 10, 442, 401)  # the scope screen
SCREEN_BACK = (0, 64, 0)  # its background in the normal colours
TRACE = (0, 255, 0)  # both traces in the normal colours
MARKER = (0, 192, 0)  # both marker crosses in the normal colours

CAPTION_H = 13  # height of a radio group's caption row (the 11-pixel font's height)


def inside(box, x, y):
    """Panel position of x, y inside a group box at panel position `box`."""
    return box[0] + x, box[1] + y


def radio_items(group, height, count):
    """Panel positions of the texts of the items of a one-column radio group whose top
    left corner is at `group`: the items share the room below the caption equally."""
    room = height - CAPTION_H - 2
    return [(group[0] + 20, group[1] + CAPTION_H + (room * i // count + room * (i + 1) // count) // 2)
            for i in range(count)]


TRIGGER_BOX = (512, 4)
TRIG_SOURCE = radio_items(inside(TRIGGER_BOX, 12, 33), 63, 3)  # off, CH1, CH2
TRIG_MODE = radio_items(inside(TRIGGER_BOX, 12, 155), 61, 3)  # auto, norm, single
TRIG_POS = radio_items(inside(TRIGGER_BOX, 12, 222), 47, 2)  # left, center
ARM_BUTTON = Rect(*inside(TRIGGER_BOX, 12, 277), 70, 20).centre()
VIEW = radio_items((512, 340), 95, 5)  # CH1, CH2, both, XY, CH1-CH2
VDIV_CH1 = radio_items((617, 120), 123, 6)  # 200, 100, 50, 20, 10, 5 mV/div
VDIV_CH2 = radio_items((617, 249), 123, 6)
CH2_BAR = Rect(485, 10, 17, 401)  # CH2's position bar, its arrows at the ends
CH2_BAR_UP = (CH2_BAR.x + 8, CH2_BAR.y + 8)
CH2_BAR_DOWN = (CH2_BAR.x + 8, CH2_BAR.y + CH2_BAR.h - 9)
SCREEN_BOX = (512, 489)
FREEZE_BOX = inside(SCREEN_BOX, 71 + 24, 17 + 8)
MARKER_BOX = (617, 378)
CLEAR_BUTTON = Rect(*inside(MARKER_BOX, 12, 70), 70, 25).centre()
CALIBRATE_BUTTON = Rect(328, 520, 90, 25).centre()

# Readout labels: the top left corners of their texts, and their widths.
CURSOR_LABEL = Rect(30, 438, 225, 15)
MARKER_DIF_LABEL = Rect(30, 495, 225, 15)
VALUE_LABELS = {  # Max, Min, pp of the readout table's two columns
    1: [Rect(305, y, 85, 15) for y in (457, 476, 495)],
    2: [Rect(390, y, 85, 15) for y in (457, 476, 495)],
}

# The calibration dialog, in its own client coordinates.
CAL_CAPTION = "Ostrel : calibration"
CAL_CONTINUE = (175 + 45, 86 + 12)
CAL_EDIT = (160 + 60, 170 + 10)
CAL_NOW = (174 + 45, 203 + 12)
CAL_CLOSE = (174 + 45, 240 + 12)

# The screen's scale at the start settings.
CH1_ZERO, CH2_ZERO = 100, 300  # rows of the channels' zero lines
TRIG_ROW = 90  # row of the trigger level bar
UNITS_PER_MV = 124  # calibrated units per millivolt
UNITS_PER_PX_200MV = 620  # calibrated units per pixel at 200 mV/div

POLL_TIMEOUT = 20.0  # generous: the binary is built with sanitizers, the CPU may be shared
POLL_INTERVAL = 0.1


def expected_span(zero, amp, mv_per_div=200, factor=1.0):
    """Top and bottom rows of the trace of a signal of raw peak `amp` around row `zero`."""
    px = round(amp * factor / (mv_per_div * UNITS_PER_MV / 40))
    return zero - px, zero + px


# --- Processes -------------------------------------------------------------------------------

PROCS = []  # every process started through start_process, oldest first


def start_process(args, **kw):
    proc = subprocess.Popen(args, **kw)
    PROCS.append(proc)
    return proc


def stop_process(proc, timeout=20):
    """Stop one process we started, by its pid (TERM, then KILL); return its exit status."""
    if proc is None:
        return None
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    if proc in PROCS:
        PROCS.remove(proc)
    return proc.returncode


def stop_all():
    """Stop every process still running that start_process started, newest first."""
    for proc in reversed(list(PROCS)):
        stop_process(proc)


def sh(*args, timeout=20, check=True, **kw):
    """Run a short command; return its standard output (bytes)."""
    res = subprocess.run(args, capture_output=True, timeout=timeout, **kw)
    if check and res.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(args), res.returncode,
                                                  res.stderr.decode(errors="replace")))
    return res.stdout


# --- Waiting ---------------------------------------------------------------------------------


class WaitTimeout(Exception):
    pass


def wait_until(what, attempt, timeout=POLL_TIMEOUT):
    """Call attempt() until it returns (True, value); raise WaitTimeout after `timeout`
    seconds with the last (False, detail) it returned."""
    deadline = time.monotonic() + timeout
    while True:
        done, value = attempt()
        if done:
            return value
        if time.monotonic() > deadline:
            raise WaitTimeout("timed out waiting for %s; last seen: %s" % (what, value))
        time.sleep(POLL_INTERVAL)


# --- Screenshots -----------------------------------------------------------------------------


def in_notice(r, g, b):
    """Whether a pixel of the scope screen in the normal colours belongs to the notice
    written over it or to its edge: the screen's own colours have no red."""
    return r > 0


def same_picture(a, b):
    """Whether two pictures of one part of the scope screen (bytes as Shot.screen_bytes
    gives them) show the same, leaving out the pixels of the notice over the screen in
    either: a line such as "Input overrun: samples were lost" comes and goes over a
    picture that holds still when the machine is busy."""
    if a == b:
        return True
    if len(a) != len(b):
        return False
    for i in range(0, len(a), 3):
        pa, pb = a[i:i + 3], b[i:i + 3]
        if pa != pb and not (in_notice(*pa) or in_notice(*pb)):
            return False
    return True

_DISPLAY_SIZE = None


def display_size():
    global _DISPLAY_SIZE
    if _DISPLAY_SIZE is None:
        _DISPLAY_SIZE = tuple(int(v) for v in sh("xdotool", "getdisplaygeometry").split())
    return _DISPLAY_SIZE


class Shot:
    """One screenshot of the root window, raw RGB.  Positions are panel coordinates
    (relative to `origin`, the panel origin on the desktop) unless named desk_."""

    def __init__(self, origin=(0, 0)):
        self.w, self.h = display_size()
        self.data = sh("import", "-silent", "-window", "root", "-depth", "8", "rgb:-")
        if len(self.data) != self.w * self.h * 3:
            raise RuntimeError("unexpected screenshot size %d" % len(self.data))
        self.ox, self.oy = origin

    def desk_px(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.data[i:i + 3])

    def px(self, x, y):
        return self.desk_px(self.ox + x, self.oy + y)

    def area(self, rect):
        """The bytes of a rectangle of the panel."""
        rows = []
        for y in range(rect.y, rect.y + rect.h):
            i = ((self.oy + y) * self.w + self.ox + rect.x) * 3
            rows.append(self.data[i:i + rect.w * 3])
        return b"".join(rows)

    def screen_bytes(self, y0=0, y1=SCREEN.h):
        """The bytes of rows y0 <= y < y1 of the scope screen."""
        return self.area(Rect(SCREEN.x, SCREEN.y + y0, SCREEN.w, y1 - y0))

    def mask(self, colour, y0=0, y1=SCREEN.h):
        """Screen pixels (x, y) of one colour with y0 <= y < y1, in screen coordinates."""
        out = []
        for y in range(y0, y1):
            row = self.area(Rect(SCREEN.x, SCREEN.y + y, SCREEN.w, 1))
            out.extend((x, y) for x in range(SCREEN.w) if tuple(row[3 * x:3 * x + 3]) == colour)
        return out

    def trace_span(self, y0, y1):
        """(top row, bottom row, pixel count) of the trace pixels between rows y0 and y1."""
        ys = [y for _, y in self.mask(TRACE, y0, y1)]
        if not ys:
            return None, None, 0
        return min(ys), max(ys), len(ys)

    def trace_columns(self, y0, y1):
        """{column: [rows]} of the trace pixels between rows y0 and y1."""
        cols = {}
        for x, y in self.mask(TRACE, y0, y1):
            cols.setdefault(x, []).append(y)
        return cols

    def desk_box(self, colour, x0, y0, x1, y1):
        """Bounding box (x, y, w, h) on the desktop of the pixels of one colour inside
        x0 <= x < x1, y0 <= y < y1; None if there are none."""
        pat = bytes(colour)
        left = right = top = bottom = None
        for y in range(max(y0, 0), min(y1, self.h)):
            row = self.data[(y * self.w + max(x0, 0)) * 3:(y * self.w + min(x1, self.w)) * 3]
            i = row.find(pat)
            while i != -1 and i % 3:
                i = row.find(pat, i + 1)
            if i == -1:
                continue
            j = row.rfind(pat)
            while j > i and j % 3:
                j = row.rfind(pat, 0, j + 2)
            left = i // 3 if left is None else min(left, i // 3)
            right = j // 3 if right is None else max(right, j // 3)
            top = y if top is None else top
            bottom = y
        if top is None:
            return None
        return max(x0, 0) + left, top, right - left + 1, bottom - top + 1

    def convert(self, path, *ops, **kw):
        """Run ImageMagick's convert on the screenshot with `ops`; write to `path`."""
        return subprocess.run(["convert", "-size", "%dx%d" % (self.w, self.h), "-depth", "8",
                               "rgb:-"] + list(ops) + [path], input=self.data, check=True,
                              capture_output=True, timeout=20, **kw).stdout

    def save(self, path):
        self.convert(path)

    def save_desk_area(self, path, x, y, w, h):
        self.convert(path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage")

    def ocr_numbers(self, label, scale):
        """The text tesseract reads in one readout label and the decimal numbers in it."""
        png = self.convert("png:-", "-crop", "%dx%d+%d+%d" % (label.w - 3, 18, self.ox + label.x - 2,
                                                             self.oy + label.y - 1),
                           "+repage", "-colorspace", "Gray", "-resize", "%d%%" % (scale * 100),
                           "-threshold", "60%")
        text = sh("tesseract", "stdin", "stdout", "--psm", "7", input=png).decode(errors="replace")
        text = re.sub("[\u2010-\u2015\u2212~]", "-", text)
        return text.strip(), [float(m) for m in re.findall(r"-?\d+\.\d\d", text)]


# --- Windows and X input ---------------------------------------------------------------------


def visible_windows(pattern):
    res = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                         capture_output=True, text=True, timeout=20)
    return res.stdout.split()


def window_geometry(window):
    """(x, y, width, height) of a window's client area on the desktop."""
    geo = dict(line.split("=", 1) for line in
               sh("xdotool", "getwindowgeometry", "--shell", window).decode().split())
    return int(geo["X"]), int(geo["Y"]), int(geo["WIDTH"]), int(geo["HEIGHT"])


def click_at(x, y, button=1, repeat=1):
    """A real click (or `repeat` clicks) at a desktop position."""
    sh("xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat), "--delay", "40",
       str(button))


def type_text(text):
    sh("xdotool", "type", "--delay", "50", text)


class Dialog:
    """A top-level window of the scope other than the main one, found by its caption."""

    def __init__(self, window, caption):
        self.window, self.caption = window, caption
        x, y, _, _ = window_geometry(window)
        self.origin = x, y

    def click(self, pos, button=1):
        click_at(self.origin[0] + pos[0], self.origin[1] + pos[1], button)

    def px(self, shot, x, y):
        return shot.desk_px(self.origin[0] + x, self.origin[1] + y)

    def visible(self):
        return self.window in visible_windows("^%s$" % re.escape(self.caption))


# --- The scope -------------------------------------------------------------------------------


class Scope:
    """One running ostrel, started with `args` in `workdir` (and the variables of `env`
    added to the environment): its main window and the panel origin found in it."""

    def __init__(self, binary, workdir, *args, env=None):
        self.workdir = workdir
        self.log_path = os.path.join(workdir, "ostrel-%d.log" % time.monotonic_ns())
        self.log = open(self.log_path, "wb")
        env = dict(os.environ, **(env or {}))
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")  # the sound stack leaks at exit
        self.proc = start_process([binary] + list(args), cwd=workdir, env=env, stdout=self.log,
                                  stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        try:
            self.window = self.find_window("^Ostrel$")
            self.geometry = window_geometry(self.window)
            self.origin = wait_until("the scope screen in the main window", self._find_origin)
        except Exception:
            self.stop()
            raise

    def _find_origin(self):
        """The panel origin: the scope screen's top left corner less its place in the
        panel.  The screen is the one block of its background colour in the window."""
        self.ensure_running()
        x, y, w, h = self.geometry
        box = Shot().desk_box(SCREEN_BACK, x, y, x + w, y + h)
        if box is None or box[2:] != (SCREEN.w, SCREEN.h):
            return False, "a block of %s at %s in the window at %s" % (SCREEN_BACK, box, self.geometry)
        origin = box[0] - SCREEN.x, box[1] - SCREEN.y
        if not (x <= origin[0] and y <= origin[1]):
            return False, "the screen at %s puts the panel outside the window %s" % (box, self.geometry)
        return True, origin

    def ensure_running(self):
        if self.proc.poll() is not None:
            raise AssertionError("ostrel has exited with status %s; its output:\n%s"
                                 % (self.proc.returncode, self.log_tail()))

    def find_window(self, pattern):
        def attempt():
            self.ensure_running()
            ids = visible_windows(pattern)
            return len(ids) == 1, ids[0] if len(ids) == 1 else ids
        return wait_until("one visible window %r" % pattern, attempt)

    def dialog(self, caption):
        return Dialog(self.find_window("^%s$" % re.escape(caption)), caption)

    def click(self, pos, button=1, repeat=1):
        """A real click (or `repeat` clicks) at a panel position."""
        click_at(self.origin[0] + pos[0], self.origin[1] + pos[1], button, repeat)

    def click_screen(self, x, y, button=1):
        """A real click at a position of the scope screen."""
        self.click((SCREEN.x + x, SCREEN.y + y), button)

    def move_to_screen(self, x, y):
        sh("xdotool", "mousemove", str(self.origin[0] + SCREEN.x + x),
           str(self.origin[1] + SCREEN.y + y))

    def shot(self):
        self.ensure_running()
        return Shot(self.origin)

    def stop(self):
        """SIGTERM, as a user's Ctrl+C would; returns the exit status."""
        status = stop_process(self.proc)
        if not self.log.closed:
            self.log.close()
        return status

    def log_tail(self, lines=30):
        try:
            with open(self.log_path, "rb") as f:
                return b"\n".join(f.read().splitlines()[-lines:]).decode(errors="replace")
        except OSError:
            return ""


# --- Sound files -----------------------------------------------------------------------------


def write_wav(path, rate, channels, frames, repeat=1):
    """A 16-bit WAV file of `frames` frames, written `repeat` times over; `channels` is
    a list of functions frame -> raw value, one a channel."""
    data = b"".join(struct.pack("<%dh" % len(channels), *(round(f(n)) for f in channels))
                    for n in range(frames))
    with wave.open(path, "wb") as w:
        w.setnchannels(len(channels))
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data * repeat)


# --- The cases -------------------------------------------------------------------------------


class Config:
    binary = None  # the ostrel under test
    work_root = None  # the suite's temporary directory; each case has one inside it
    out_dir = os.getcwd()  # where screenshots of failures go


class Case(unittest.TestCase):
    """A case with its own working directory, its scope (start_scope) and the last
    screenshot, which a failure saves as <shot_prefix>-<case>.png."""

    longMessage = True
    shot_prefix = "e2e"

    def setUp(self):
        self.last = None
        self.scope = None
        self.workdir = tempfile.mkdtemp(prefix=self._testMethodName + "-", dir=Config.work_root)

    def start_scope(self, *args, env=None):
        """Start ostrel in this case's working directory (with the variables of `env`
        added to its environment); it is stopped when the case ends."""
        self.scope = Scope(Config.binary, self.workdir, *args, env=env)
        self.addCleanup(self.scope.stop)
        return self.scope

    def shot(self):
        self.last = self.scope.shot()
        return self.last

    def fail_with_shot(self, msg):
        if self.last is not None:
            path = os.path.join(Config.out_dir, "%s-%s.png" % (self.shot_prefix, self._testMethodName))
            self.last.save(path)
            msg += "\n(screenshot saved as %s)" % path
        tail = self.scope.log_tail() if self.scope else ""
        if tail:
            msg += "\nlast lines of the scope's output:\n" + tail
        self.fail(msg)

    def check(self, cond, msg):
        if not cond:
            self.fail_with_shot(msg)

    def wait_for(self, what, check, timeout=POLL_TIMEOUT):
        """Take screenshots until check(shot) returns (True, detail); return that shot."""
        def attempt():
            shot = self.shot()
            ok, detail = check(shot)
            return ok, shot if ok else detail
        try:
            return wait_until(what, attempt, timeout)
        except WaitTimeout as exc:
            self.fail_with_shot(str(exc))

    def spans_are(self, ch1, ch2=None):
        """A check: the CH1 trace (rows 0..199) and, if given, the CH2 trace (rows
        200..400) span exactly the given rows, each across the whole width."""
        def check(shot):
            got1 = shot.trace_span(0, 200)
            got2 = shot.trace_span(200, SCREEN.h)
            ok = got1[2] >= SCREEN.w and got1[:2] == ch1
            if ch2 is not None:
                ok = ok and got2[2] >= SCREEN.w and got2[:2] == ch2
            return ok, "CH1 rows %s..%s (%d px), CH2 rows %s..%s (%d px); want CH1 %s, CH2 %s" % (
                got1 + got2 + (ch1, ch2))
        return check

    def click_when_enabled(self, pos):
        """Click a control once it is enabled.  The panel enables controls at the next
        buffer cycle after the setting they depend on changes; a disabled control's text
        is light grey, an enabled one's has black in it."""
        def enabled(shot):
            darkest = min(min(shot.px(x, y)) for x in range(pos[0] - 2, pos[0] + 30)
                          for y in range(pos[1] - 5, pos[1] + 6))
            return darkest < 100, "the control at %s is disabled (darkest %d)" % (pos, darkest)
        self.wait_for("the control at %s to be enabled" % (pos,), enabled)
        self.scope.click(pos)

    def ocr(self, label, count, expected, tolerance):
        """Read `count` numbers from a readout label and compare them with `expected`;
        retry on new screenshots at other scales while the text does not parse."""
        seen = []
        for attempt in range(6):
            text, numbers = self.shot().ocr_numbers(label, (5, 4, 6)[attempt % 3])
            seen.append(text)
            if len(numbers) == count:
                break
        else:
            self.fail_with_shot("could not read %d numbers from the label at %s; OCR gave %r"
                                % (count, label, seen))
        for got, want in zip(numbers, expected):
            self.check(abs(got - want) <= tolerance,
                       "label at %s reads %r, want %s (+-%s)" % (label, text, expected, tolerance))


class CycleCounter:
    """Counts the buffer cycles of a case's running scope in its Cursor readout, which
    only a buffer cycle rewrites: the pointer moves between two places on the screen, and
    each time the readout follows it, one more cycle has run since the move.  While it
    counts, nothing else may move the pointer.  Not in the XY view (no cursor readout)."""

    PLACES = ((20, 100), (400, 390))  # screen positions, 0.45 ms and 9.07 ms at 1 ms/div

    def __init__(self, case):
        self.case = case
        self.at = 0
        case.scope.move_to_screen(*self.PLACES[0])
        # Read once: the readout shows the first place (which a cycle after the move
        # wrote); from then on any other picture of it is the other place's.
        want = self.PLACES[0][0] / 44.1

        def reads_first_place(shot):
            text, numbers = shot.ocr_numbers(CURSOR_LABEL, 5)
            ok = bool(numbers) and abs(numbers[0] - want) < 0.006
            return ok, "the Cursor readout reads %r, want %.2fms" % (text, want)
        self.image = case.wait_for("the Cursor readout to follow the pointer",
                                   reads_first_place).area(CURSOR_LABEL)

    def next(self, each=None):
        """Move the pointer to the other place and wait for the cycle that follows it;
        each(shot) is called on every screenshot meanwhile.  Returns the time of the move
        (time.monotonic) and the first screenshot that shows the new readout."""
        self.at = 1 - self.at
        moved = time.monotonic()  # not after the move itself
        self.case.scope.move_to_screen(*self.PLACES[self.at])
        before = self.image

        def followed(shot):
            if each is not None:
                each(shot)
            return shot.area(CURSOR_LABEL) != before, "the Cursor readout unchanged"
        shot = self.case.wait_for("a buffer cycle (the Cursor readout following the pointer)",
                                  followed)
        self.image = shot.area(CURSOR_LABEL)
        return moved, shot


# --- Running a suite -------------------------------------------------------------------------


def _interrupt(signum, frame):
    raise KeyboardInterrupt("signal %d" % signum)


def main(usage, needs_env, tools, options=None):
    """Run the TestCase classes of the __main__ module.

    Command line: BINARY [--reverse] [suite options] [unittest arguments], where the
    unittest arguments are test names (Class or Class.test_name) and options such as -k
    PATTERN; --reverse runs the cases in reverse order.  `options` maps a suite option
    taking one value to the function that takes it.  `needs_env` are the variables the
    test environment must set, `tools` the programs that must be installed.
    Returns the exit status."""
    args = sys.argv[1:]
    if not args or args[0].startswith("-"):
        print("usage: " + usage, file=sys.stderr)
        return 2
    Config.binary = os.path.abspath(args.pop(0))
    reverse = False
    rest = []
    while args:
        arg = args.pop(0)
        if arg == "--reverse":
            reverse = True
        elif options and arg in options:
            if not args:
                print("usage: " + usage, file=sys.stderr)
                return 2
            options[arg](args.pop(0))
        else:
            rest.append(arg)
    for var in needs_env:
        if not os.environ.get(var):
            print("%s is not set: run under scripts/with-test-env.sh" % var, file=sys.stderr)
            return 2
    for tool in tools:
        if shutil.which(tool) is None:
            print("missing tool %s (scripts/deps.sh test installs it)" % tool, file=sys.stderr)
            return 2
    # Tesseract reads a label on one thread: its OpenMP threads wait for work by spinning,
    # which took five times the CPU time and, on a busy machine, four times as long.
    os.environ.setdefault("OMP_THREAD_LIMIT", "1")
    # A SIGTERM (ctest's timeout) unwinds like ^C, so that the cleanup below runs.
    signal.signal(signal.SIGTERM, _interrupt)
    loader = unittest.TestLoader()
    if reverse:
        loader.sortTestMethodsUsing = lambda a, b: (a < b) - (a > b)
    Config.work_root = tempfile.mkdtemp(prefix="ostrel-e2e-")
    try:
        program = unittest.main(module="__main__", argv=[sys.argv[0]] + rest, testLoader=loader,
                                verbosity=2, exit=False)
        return 0 if program.result.wasSuccessful() else 1
    finally:
        stop_all()
        shutil.rmtree(Config.work_root, ignore_errors=True)
