#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end acceptance tests of the real ostrel binary.

Usage: acceptance.py PATH/TO/ostrel

Run under scripts/with-test-env.sh --display --audio: a private Xvfb and a private
PulseAudio server that loops the known test signal (left 1 kHz sine +-9830, right 500 Hz
square +-6554) into the default source.  One scope is started for the whole suite, in a
temporary working directory, and driven with real X input (xdotool); what it shows is
read back from screenshots of the root window (ImageMagick's import), the readout labels
with tesseract, and its calibration file "Ostrel.cal" from the working directory.

Besides the known signal the suite plays a second stream of its own, the "probe"
signal: the same sine on both channels, +-12400 (20 pixels at 200 mV/div), with a period
of exactly 97 frames.  A 100 ms buffer (4410 frames) holds 45 45/97 periods of it, so an
untriggered picture of it moves from buffer to buffer while a triggered one stands still.

On a failure the screenshot is saved as e2e-<case>.png in the working directory and the
scope's log is printed.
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
import unittest
import wave

# --- Geometry and colours --------------------------------------------------------------

DESK_W, DESK_H = 1024, 768
SCOPE_X, SCOPE_Y, SCOPE_W, SCOPE_H = 27, 10, 442, 401  # screen area, client coordinates

TRACE = (0, 255, 0)
MARKER = (0, 192, 0)

CH1_ZERO, CH2_ZERO = 100, 300  # start positions of the channels' zero lines
TRIG_ROW = 90  # start position of the trigger level bar
UNITS_PER_PX_200MV = 620  # calibrated units per pixel at 200 mV/div

KNOWN_CH1_AMP = 9830  # the known signal's raw peaks
KNOWN_CH2_AMP = 6554
PROBE_AMP = 12400
PROBE_PERIOD = 97

CAPTION_H = 13  # height of a radio group's caption row


def radio(left, top, height, count, index):
    """Client position of the text of item `index` of a one-column radio group."""
    lo = CAPTION_H + (height - CAPTION_H - 2) * index / count
    hi = CAPTION_H + (height - CAPTION_H - 2) * (index + 1) / count
    return left + 20, top + int((lo + hi) / 2)


# Trigger group at 512,4; its radio groups are placed relative to it.
TRIG_SOURCE = [radio(524, 37, 63, 3, i) for i in range(3)]  # off, CH1, CH2
TRIG_MODE = [radio(524, 159, 61, 3, i) for i in range(3)]  # auto, norm, single
TRIG_POS = [radio(524, 226, 47, 2, i) for i in range(2)]  # left, center
ARM_BUTTON = (524 + 35, 281 + 10)
VIEW = [radio(512, 340, 95, 5, i) for i in range(5)]  # CH1, CH2, both, XY, CH1-CH2
VDIV_CH1 = [radio(617, 120, 123, 6, i) for i in range(6)]  # 200 .. 5 mV/div
VDIV_CH2 = [radio(617, 249, 123, 6, i) for i in range(6)]
CH2_BAR_UP = (485 + 8, 10 + 8)  # the arrows at the ends of Ch2ScrollBar
CH2_BAR_DOWN = (485 + 8, 10 + 401 - 9)
FREEZE_BOX = (512 + 71 + 24, 489 + 17 + 8)
CLEAR_BUTTON = (617 + 12 + 35, 378 + 70 + 12)
CALIBRATE_BUTTON = (328 + 45, 520 + 12)

# Readout labels, client coordinates of their top left corner.
MARKER_DIF_LABEL = (30, 495)
V1_MAX_LABEL = (305, 457)
V1_MIN_LABEL = (305, 476)
V1_PP_LABEL = (305, 495)

# Calibration dialog, its client coordinates.
CAL_CAPTION = "Ostrel : calibration"
CAL_CONTINUE = (175 + 45, 86 + 12)
CAL_EDIT = (160 + 60, 170 + 10)
CAL_NOW = (174 + 45, 203 + 12)
CAL_CLOSE = (174 + 45, 240 + 12)

POLL_TIMEOUT = 15.0  # generous: the binary is built with sanitizers, the CPU may be shared
SETTLE = 1.5  # how long a held picture must survive a change of the input

BINARY = None
WORK = None  # temporary directory of the suite
OUT_DIR = os.getcwd()


def expected_span(zero, amp, mv_per_div=200, factor=1.0):
    """Top and bottom rows of the trace of a signal of raw peak `amp` around `zero`."""
    px = round(amp * factor / (mv_per_div * 124 / 40))
    return zero - px, zero + px


def sh(*args, timeout=20, check=True, **kw):
    res = subprocess.run(args, capture_output=True, timeout=timeout, **kw)
    if check and res.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(args), res.returncode,
                                                  res.stderr.decode(errors="replace")))
    return res.stdout


PROCS = []  # every process the suite started, for the final cleanup


def start_process(args, **kw):
    proc = subprocess.Popen(args, **kw)
    PROCS.append(proc)
    return proc


def stop_process(proc, timeout=10):
    """Stop one process we started, by its pid; return its exit status."""
    if proc is None:
        return None
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return proc.returncode


# --- Screenshots -------------------------------------------------------------------------


class Shot:
    """One screenshot of the root window, raw RGB."""

    def __init__(self, origin):
        self.data = sh("import", "-window", "root", "-depth", "8", "rgb:-")
        if len(self.data) != DESK_W * DESK_H * 3:
            raise RuntimeError("unexpected screenshot size %d" % len(self.data))
        self.ox, self.oy = origin  # client origin of the main window

    def desk_px(self, x, y):
        """Colour at desktop position (x, y)."""
        i = (y * DESK_W + x) * 3
        return tuple(self.data[i:i + 3])

    def px(self, x, y):
        """Colour at client position (x, y) of the main window."""
        return self.desk_px(self.ox + x, self.oy + y)

    def scope_bytes(self):
        rows = []
        for y in range(SCOPE_H):
            i = ((self.oy + SCOPE_Y + y) * DESK_W + self.ox + SCOPE_X) * 3
            rows.append(self.data[i:i + SCOPE_W * 3])
        return b"".join(rows)

    def mask(self, colour, y0=0, y1=SCOPE_H):
        """Screen pixels (x, y) of one colour with y0 <= y < y1."""
        out = []
        for y in range(y0, y1):
            i = ((self.oy + SCOPE_Y + y) * DESK_W + self.ox + SCOPE_X) * 3
            row = self.data[i:i + SCOPE_W * 3]
            out.extend((x, y) for x in range(SCOPE_W) if tuple(row[3 * x:3 * x + 3]) == colour)
        return out

    def save(self, path):
        subprocess.run(["convert", "-size", "%dx%d" % (DESK_W, DESK_H), "-depth", "8",
                        "rgb:-", path], input=self.data, capture_output=True, timeout=20)


def trace_span(shot, y0, y1):
    """(top row, bottom row, pixel count) of the trace pixels between rows y0 and y1."""
    ys = [y for _, y in shot.mask(TRACE, y0, y1)]
    if not ys:
        return None, None, 0
    return min(ys), max(ys), len(ys)


def trace_columns(shot, y0, y1):
    cols = {}
    for x, y in shot.mask(TRACE, y0, y1):
        cols.setdefault(x, []).append(y)
    return cols


def probe_value(n):
    """Raw value of frame n of the probe signal (both channels)."""
    return round(PROBE_AMP * math.sin(2 * math.pi * (n % PROBE_PERIOD) / PROBE_PERIOD))


# The probe's frame at which a rising-slope trigger on CH1 fires with the level bar at
# TRIG_ROW: the first value at or beyond the level after one short of it (a rising
# voltage is a falling value).
TRIG_VALUE = (TRIG_ROW - CH1_ZERO) * UNITS_PER_PX_200MV
PROBE_TRIG_FRAME = next(n for n in range(PROBE_PERIOD)
                        if probe_value(n) <= TRIG_VALUE < probe_value(n - 1))


def probe_triggered_at(column):
    """A check: the screen shows the probe signal on both channels (start settings) with
    the trigger frame in `column`: every column holds the point that the frame drawn
    there puts on the screen.  The last column is left out (a polyline's end point)."""
    def check(shot):
        cols1, cols2 = trace_columns(shot, 0, 200), trace_columns(shot, 200, SCOPE_H)
        wrong = []
        for x in range(SCOPE_W - 1):
            v = round(probe_value(PROBE_TRIG_FRAME + x - column) / UNITS_PER_PX_200MV)
            if CH1_ZERO + v not in cols1.get(x, []) or CH2_ZERO + v not in cols2.get(x, []):
                wrong.append((x, CH1_ZERO + v, sorted(cols1.get(x, []))))
        return not wrong, "%d columns without their point, e.g. (column, row, CH1 rows) %s" % (
            len(wrong), wrong[:4])
    return check


def ocr_numbers(shot, label, width, scale):
    """The decimal numbers tesseract reads in one readout label."""
    x, y = label
    crop = "%dx%d+%d+%d" % (width, 18, shot.ox + x - 2, shot.oy + y - 1)
    png = os.path.join(WORK, "ocr.png")
    subprocess.run(["convert", "-size", "%dx%d" % (DESK_W, DESK_H), "-depth", "8", "rgb:-",
                    "-crop", crop, "+repage", "-colorspace", "Gray",
                    "-resize", "%d%%" % (scale * 100), "-threshold", "60%", png],
                   input=shot.data, check=True, capture_output=True, timeout=20)
    text = sh("tesseract", png, "-", "--psm", "7").decode(errors="replace")
    text = re.sub("[\u2010-\u2015\u2212~]", "-", text)
    return text.strip(), [float(m) for m in re.findall(r"-?\d+\.\d\d", text)]


# --- Sound -------------------------------------------------------------------------------


def pactl(*args):
    return sh("pactl", *args).decode()


def sink_inputs():
    return [line.split("\t")[0] for line in pactl("list", "short", "sink-inputs").splitlines()
            if line.strip()]


def make_probe_wav(path):
    """Equal sines on both channels, +-PROBE_AMP, exactly PROBE_PERIOD frames a period;
    a whole number of periods long, so that looping it is seamless."""
    period = b"".join(struct.pack("<hh", probe_value(n), probe_value(n))
                      for n in range(PROBE_PERIOD))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(period * (44100 * 10 // PROBE_PERIOD))


class Probe:
    """Plays the probe signal instead of the known one while in use."""

    def __init__(self, known_input):
        self.known_input = known_input
        self.sox = self.pacat = None

    def __enter__(self):
        pactl("set-sink-input-mute", self.known_input, "1")
        before = set(sink_inputs())
        self.sox = start_process(["sox", "-q", PROBE_WAV, "-t", "raw", "-", "repeat", "-"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.pacat = start_process(
            ["pacat", "--playback", "--raw", "--format=s16le", "--rate=44100",
             "--channels=2", "--latency-msec=50"],
            stdin=self.sox.stdout, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.sox.stdout.close()
        deadline = time.monotonic() + POLL_TIMEOUT
        while not set(sink_inputs()) - before:
            if time.monotonic() > deadline or self.pacat.poll() is not None:
                self.__exit__(None, None, None)
                raise RuntimeError("the probe stream did not reach the sound server")
            time.sleep(0.05)
        return self

    def __exit__(self, *exc):
        stop_process(self.pacat)
        stop_process(self.sox)
        self.sox = self.pacat = None
        pactl("set-sink-input-mute", self.known_input, "0")
        return False


# --- The scope ---------------------------------------------------------------------------


class Scope:
    """One running ostrel, started in the suite's working directory."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.log_path = os.path.join(workdir, "ostrel-%d.log" % time.monotonic_ns())
        self.log = open(self.log_path, "wb")
        env = dict(os.environ)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")  # the sound stack leaks at exit
        self.proc = start_process([BINARY], cwd=workdir, env=env, stdout=self.log,
                                  stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.window = self.find_window("^Ostrel$")
        self.origin = self.window_origin(self.window)

    def find_window(self, pattern):
        deadline = time.monotonic() + POLL_TIMEOUT
        while True:
            if self.proc.poll() is not None:
                raise RuntimeError("ostrel exited with %s; its output:\n%s"
                                   % (self.proc.returncode, self.log_tail()))
            res = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                                 capture_output=True, text=True, timeout=20)
            ids = res.stdout.split()
            if len(ids) == 1:
                return ids[0]
            if time.monotonic() > deadline:
                raise RuntimeError("no single visible window %r (found %s)" % (pattern, ids))
            time.sleep(0.1)

    @staticmethod
    def window_origin(window):
        geo = dict(line.split("=", 1) for line in
                   sh("xdotool", "getwindowgeometry", "--shell", window).decode().split())
        return int(geo["X"]), int(geo["Y"])

    @staticmethod
    def window_visible(window, pattern):
        res = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                             capture_output=True, text=True, timeout=20)
        return window in res.stdout.split()

    def click(self, pos, button=1, origin=None):
        ox, oy = origin or self.origin
        sh("xdotool", "mousemove", str(ox + pos[0]), str(oy + pos[1]), "click", str(button))
        time.sleep(0.05)

    def click_screen(self, x, y, button):
        self.click((SCOPE_X + x, SCOPE_Y + y), button)

    def shot(self):
        if self.proc.poll() is not None:
            raise AssertionError("ostrel has exited with status %s" % self.proc.returncode)
        return Shot(self.origin)

    def stop(self):
        status = stop_process(self.proc)
        self.log.close()
        return status

    def log_tail(self, lines=30):
        try:
            with open(self.log_path, "rb") as f:
                return b"\n".join(f.read().splitlines()[-lines:]).decode(errors="replace")
        except OSError:
            return ""


SCOPE = None
KNOWN_INPUT = None
PROBE_WAV = None


def start_fixture():
    global SCOPE, KNOWN_INPUT, PROBE_WAV, WORK
    WORK = tempfile.mkdtemp(prefix="ostrel-e2e-")
    PROBE_WAV = os.path.join(WORK, "probe.wav")
    make_probe_wav(PROBE_WAV)
    inputs = sink_inputs()
    if len(inputs) != 1:
        raise RuntimeError("expected the known signal as the only playback stream, found %s"
                           % inputs)
    KNOWN_INPUT = inputs[0]
    SCOPE = Scope(WORK)


def stop_fixture():
    """Stop everything the suite started, newest first, by pid."""
    if SCOPE is not None:
        SCOPE.stop()
    for proc in reversed(PROCS):
        stop_process(proc)
    if WORK is not None:
        shutil.rmtree(WORK, ignore_errors=True)


# --- The cases ---------------------------------------------------------------------------


class Acceptance(unittest.TestCase):
    longMessage = True

    def setUp(self):
        self.last = None

    def shot(self):
        self.last = SCOPE.shot()
        return self.last

    def fail_with_shot(self, msg):
        name = "e2e-%s.png" % self._testMethodName
        if self.last is not None:
            self.last.save(os.path.join(OUT_DIR, name))
            msg += "\n(screenshot saved as %s)" % os.path.join(OUT_DIR, name)
        tail = SCOPE.log_tail() if SCOPE else ""
        if tail:
            msg += "\nlast lines of the scope's output:\n" + tail
        self.fail(msg)

    def wait_for(self, what, check, timeout=POLL_TIMEOUT):
        """Poll screenshots until check(shot) returns (True, detail); fail after timeout."""
        deadline = time.monotonic() + timeout
        while True:
            ok, detail = check(self.shot())
            if ok:
                return self.last
            if time.monotonic() > deadline:
                self.fail_with_shot("timed out waiting for %s; last seen: %s" % (what, detail))
            time.sleep(0.1)

    def check(self, cond, msg):
        if not cond:
            self.fail_with_shot(msg)

    def spans_are(self, ch1, ch2=None):
        """A check: the CH1 trace (rows 0..199) and, if given, the CH2 trace (rows
        200..400) span exactly the given rows."""
        def check(shot):
            got1 = trace_span(shot, 0, 200)
            got2 = trace_span(shot, 200, SCOPE_H)
            ok = got1[2] >= SCOPE_W and got1[:2] == ch1
            if ch2 is not None:
                ok = ok and got2[2] >= SCOPE_W and got2[:2] == ch2
            return ok, "CH1 rows %s..%s (%d px), CH2 rows %s..%s (%d px); want CH1 %s, CH2 %s" % (
                got1 + got2 + (ch1, ch2))
        return check

    def known_signal_shown(self):
        return self.spans_are(expected_span(CH1_ZERO, KNOWN_CH1_AMP),
                              expected_span(CH2_ZERO, KNOWN_CH2_AMP))

    def probe_shown(self):
        return self.spans_are(expected_span(CH1_ZERO, PROBE_AMP))

    def select(self, positions, index, restore_index):
        SCOPE.click(positions[index])
        self.addCleanup(SCOPE.click, positions[restore_index])

    def probe_signal(self):
        probe = Probe(KNOWN_INPUT).__enter__()
        self.addCleanup(probe.__exit__, None, None, None)
        return probe

    def ocr(self, label, width, count, expected, tolerance):
        """Read `count` numbers from a label; retry on new screenshots with other scales
        while the text does not parse."""
        seen = []
        for attempt in range(6):
            shot = self.shot()
            text, numbers = ocr_numbers(shot, label, width, (5, 4, 6)[attempt % 3])
            seen.append(text)
            if len(numbers) == count:
                break
            time.sleep(0.2)
        else:
            self.fail_with_shot("could not read %d numbers from the label at %s; OCR gave %r"
                                % (count, label, seen))
        for got, want in zip(numbers, expected):
            self.check(abs(got - want) <= tolerance,
                       "label at %s reads %r, want %s (+-%s)" % (label, text, expected, tolerance))

    # 1. Traces at the heights the volts/div and positions imply.
    def test_1_trace_heights(self):
        cases = [
            # name, clicks, undo clicks, CH1 (zero, mV/div), CH2 (zero, mV/div)
            ("start settings", [], [], (CH1_ZERO, 200), (CH2_ZERO, 200)),
            ("CH1 at 100mV/div", [VDIV_CH1[1]], [VDIV_CH1[0]], (CH1_ZERO, 100), (CH2_ZERO, 200)),
            ("CH2 at 50mV/div", [VDIV_CH2[2]], [VDIV_CH2[0]], (CH1_ZERO, 200), (CH2_ZERO, 50)),
            ("CH2 position 20 up", [CH2_BAR_UP] * 20, [CH2_BAR_DOWN] * 20,
             (CH1_ZERO, 200), (CH2_ZERO - 20, 200)),
        ]
        for name, clicks, undo, ch1, ch2 in cases:
            with self.subTest(name):
                for pos in clicks:
                    SCOPE.click(pos)
                try:
                    want1 = expected_span(ch1[0], KNOWN_CH1_AMP, ch1[1])
                    want2 = expected_span(ch2[0], KNOWN_CH2_AMP, ch2[1])
                    self.wait_for("traces of %s" % name, self.spans_are(want1, want2))
                finally:
                    for pos in undo:
                        SCOPE.click(pos)
        self.wait_for("traces back at the start settings", self.known_signal_shown())

    # 2. A triggered signal stands still.
    def test_2_triggered_sine_stands_still(self):
        self.probe_signal()
        self.wait_for("the probe signal", self.probe_shown())

        def moving(shot):
            time.sleep(1.0)
            later = self.shot()
            return shot.scope_bytes() != later.scope_bytes(), "identical a second apart"
        self.wait_for("the untriggered probe signal to move", moving)

        self.select(TRIG_SOURCE, 1, 0)
        triggered = probe_triggered_at(0)

        def still(shot):
            ok, detail = triggered(shot)
            if not ok:
                return False, detail
            time.sleep(1.0)
            later = self.shot()
            diff = sum(a != b for a, b in zip(shot.scope_bytes(), later.scope_bytes()))
            return diff == 0, "%d bytes of the screen differ a second later" % diff
        self.wait_for("the triggered probe signal standing still for a second", still)

    # 3. The centred trigger puts the crossing on column 220.
    def test_3_centred_trigger(self):
        self.probe_signal()
        self.select(TRIG_SOURCE, 1, 0)
        self.select(TRIG_POS, 1, 0)
        self.wait_for("the probe signal triggered at column 220", probe_triggered_at(220))

    # 4. Freeze holds the picture while the input changes.
    def test_4_freeze(self):
        probe = self.probe_signal()
        # Switching streams leaves a few buffers of mixed sound in the server's
        # queue: freeze only once the probe alone has been on screen a while.
        shown = self.probe_shown()

        def steady(shot):
            ok, detail = shown(shot)
            if not ok:
                return False, detail
            time.sleep(0.6)
            return shown(self.shot())
        self.wait_for("the probe signal, steadily", steady)
        frozen = [True]
        SCOPE.click(FREEZE_BOX)
        self.addCleanup(lambda: SCOPE.click(FREEZE_BOX) if frozen[0] else None)

        def still(shot):
            time.sleep(0.3)
            return shot.scope_bytes() == self.shot().scope_bytes(), "still moving"
        held = self.wait_for("the frozen picture", still).scope_bytes()

        probe.__exit__(None, None, None)  # back to the known signal
        time.sleep(SETTLE)
        self.check(self.shot().scope_bytes() == held,
                   "the frozen picture changed when the input changed")
        # The probe signal is still drawn, not the known one.
        self.check(self.probe_shown()(self.last)[0], "the frozen picture lost the probe signal")

        SCOPE.click(FREEZE_BOX)
        frozen[0] = False
        self.wait_for("the known signal after unfreezing", self.known_signal_shown())

    # 5. Single shot captures once after "Arm trig.".
    def test_5_single_shot(self):
        self.wait_for("the known signal", self.known_signal_shown())
        self.select(TRIG_SOURCE, 1, 0)
        self.select(TRIG_MODE, 2, 0)
        SCOPE.click(ARM_BUTTON)
        held = self.wait_for("the captured known signal", self.known_signal_shown()).scope_bytes()

        self.probe_signal()
        time.sleep(SETTLE)
        self.check(self.shot().scope_bytes() == held,
                   "the held single shot changed when the input changed")

        SCOPE.click(ARM_BUTTON)
        self.wait_for("the probe signal captured after arming again", probe_triggered_at(0))

    # 6. XY of two equal sines draws a diagonal line.
    def test_6_xy_diagonal(self):
        self.probe_signal()
        self.select(VIEW, 3, 2)
        amp = round(PROBE_AMP / UNITS_PER_PX_200MV)

        def diagonal(shot):
            pts = shot.mask(TRACE)
            off = [(x, y) for x, y in pts if y - CH2_ZERO != x - CH1_ZERO]
            xs = [x for x, _ in pts]
            ok = (len(pts) >= 2 * amp and not off
                  and (min(xs), max(xs)) == (CH1_ZERO - amp, CH1_ZERO + amp))
            return ok, "%d trace pixels, x %s..%s, %d off the diagonal (e.g. %s)" % (
                len(pts), min(xs, default=None), max(xs, default=None), len(off), off[:5])
        self.wait_for("a diagonal line through (100, 300)", diagonal)

    # 7. Markers drawn where clicked, and their time difference.
    def test_7_markers(self):
        m1, m2 = (100, 70), (200, 150)
        SCOPE.click_screen(*m1, button=1)
        SCOPE.click_screen(*m2, button=3)
        self.addCleanup(SCOPE.click, CLEAR_BUTTON)

        def crosses(shot):
            pts = set(shot.mask(MARKER))
            found = [(x, y) for x, y in pts
                     if all((x + d, y) in pts and (x, y + d) in pts for d in range(-7, 8))
                     and not {(x - 8, y), (x + 8, y), (x, y - 8), (x, y + 8)} & pts]
            return sorted(found) == [m1, m2], "15-pixel crosses centred at %s" % sorted(found)
        self.wait_for("marker crosses at %s and %s" % (m1, m2), crosses)

        dt = (m1[0] - m2[0]) / 44.1
        dv = (m2[1] - m1[1]) * UNITS_PER_PX_200MV / 124
        self.ocr(MARKER_DIF_LABEL, 225, 2, [round(dt, 2), round(dv, 2)], 0.011)

    # 8. Max, Min and pp readouts of the known sine.
    def test_8_measurement_readouts(self):
        self.wait_for("the known signal", self.known_signal_shown())
        mv = KNOWN_CH1_AMP / 124
        for label, want in [(V1_MAX_LABEL, mv), (V1_MIN_LABEL, -mv), (V1_PP_LABEL, 2 * mv)]:
            with self.subTest(label=label):
                self.ocr(label, 82, 1, [want], 0.1)

    # 9. Calibration through the wizard, kept in Ostrel.cal across a restart.
    def test_9_calibration_round_trip(self):
        global SCOPE
        cal_file = os.path.join(WORK, "Ostrel.cal")
        self.assertFalse(os.path.exists(cal_file), "Ostrel.cal exists before any close")
        self.wait_for("the known signal", self.known_signal_shown())
        SCOPE.click(CALIBRATE_BUTTON)
        dialog = SCOPE.find_window("^%s$" % CAL_CAPTION)
        at = SCOPE.window_origin(dialog)
        SCOPE.click(CAL_CONTINUE, origin=at)
        SCOPE.click(CAL_EDIT, origin=at)
        sh("xdotool", "type", "--delay", "50", "200")
        SCOPE.click(CAL_NOW, origin=at)

        def completed(shot):
            # The edit box (white inside) is hidden once the measurement is taken.
            y = at[1] + CAL_EDIT[1]
            white = sum(shot.desk_px(at[0] + CAL_EDIT[0] + dx, y) == (255, 255, 255)
                        for dx in range(-50, 50, 5))
            return white == 0, "the edit box is still shown"
        self.wait_for("the calibration to complete", completed)
        SCOPE.click(CAL_CLOSE, origin=at)
        deadline = time.monotonic() + POLL_TIMEOUT
        while SCOPE.window_visible(dialog, "^%s$" % CAL_CAPTION):
            if time.monotonic() > deadline:
                self.fail_with_shot("the calibration dialog did not close")
            time.sleep(0.1)
        factor = 124 * 200 / (2 * KNOWN_CH1_AMP)
        self.wait_for("the traces at the new factor", self.spans_are(
            expected_span(CH1_ZERO, KNOWN_CH1_AMP, factor=factor),
            expected_span(CH2_ZERO, KNOWN_CH2_AMP, factor=factor)))

        old, SCOPE = SCOPE, None
        status = old.stop()
        self.assertEqual(status, 0, "ostrel did not close cleanly on SIGTERM:\n" + old.log_tail())
        with open(cal_file, "rb") as f:
            content = f.read()
        self.assertRegex(content, rb"^1\.261\r?\n$", "content of Ostrel.cal")

        SCOPE = Scope(WORK)
        stored = float(content)
        self.wait_for("the traces at the stored factor after a restart", self.spans_are(
            expected_span(CH1_ZERO, KNOWN_CH1_AMP, factor=stored),
            expected_span(CH2_ZERO, KNOWN_CH2_AMP, factor=stored)))


def interrupt(signum, frame):
    raise KeyboardInterrupt("signal %d" % signum)


def main():
    global BINARY
    if len(sys.argv) != 2:
        print("usage: acceptance.py PATH/TO/ostrel", file=sys.stderr)
        return 2
    BINARY = os.path.abspath(sys.argv[1])
    for var in ("DISPLAY", "PULSE_SERVER"):
        if not os.environ.get(var):
            print("%s is not set: run under scripts/with-test-env.sh --display --audio" % var,
                  file=sys.stderr)
            return 2
    for tool in ("xdotool", "import", "convert", "tesseract", "pactl", "pacat", "sox"):
        if shutil.which(tool) is None:
            print("missing tool %s (scripts/deps.sh test installs it)" % tool, file=sys.stderr)
            return 2
    # A SIGTERM (ctest's timeout) unwinds like ^C, so that the cleanup below runs.
    signal.signal(signal.SIGTERM, interrupt)
    try:
        start_fixture()
        suite = unittest.defaultTestLoader.loadTestsFromTestCase(Acceptance)
        result = unittest.TextTestRunner(verbosity=2).run(suite)
        return 0 if result.wasSuccessful() else 1
    except Exception as exc:  # the fixture did not come up
        print("acceptance: the fixture failed: %s" % exc, file=sys.stderr)
        return 1
    finally:
        stop_fixture()


if __name__ == "__main__":
    sys.exit(main())
