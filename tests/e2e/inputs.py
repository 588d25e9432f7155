#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end tests of the command line and of the inputs that need no sound input.

Usage: inputs.py PATH/TO/ostrel [--shot FILE]

Run under scripts/with-test-env.sh --display: a private Xvfb and no sound server at
all.  The real binary is started with --demo and with --play of WAV files made here;
what it shows is read back from screenshots of the root window (ImageMagick's import)
and from the Max, Min and pp readouts with tesseract.  The options that print and end
(--help, --version, --list-inputs) and the refusals (exit status 2) are run without a
display, which shows that they open no window.

--shot FILE saves a picture of the whole window showing the built-in signal.

On a failure the screenshot is saved as inputs-<case>.png in the working directory.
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

SCOPE_X, SCOPE_Y, SCOPE_W, SCOPE_H = 27, 10, 442, 401  # screen area, client coordinates
WINDOW_W, WINDOW_H = 722, 556
TRACE = (0, 255, 0)  # both traces in the normal colours
CH1_ZERO, CH2_ZERO = 100, 300  # the channels' zero lines at the start positions
UNITS_PER_PX = 620  # calibrated units per pixel at 200 mV/div
UNITS_PER_MV = 124

# Readout labels (client position of the top left corner): Max, Min, pp.
READOUTS = {1: [(305, 457), (305, 476), (305, 495)], 2: [(390, 457), (390, 476), (390, 495)]}

POLL_TIMEOUT = 20.0  # generous: the binary is built with sanitizers, the CPU may be shared
REFUSED = 2

BINARY = None
WORK = None
SHOT_FILE = None
OUT_DIR = os.getcwd()
PROCS = []


def sh(*args, timeout=20, **kw):
    res = subprocess.run(args, capture_output=True, timeout=timeout, **kw)
    if res.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(args), res.returncode,
                                                  res.stderr.decode(errors="replace")))
    return res.stdout


def no_display_env():
    """The environment without any display: a program that opened a window would fail."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")  # the sound stack leaks at exit
    return env


def run_ostrel(*args):
    """Run ostrel without a display; return (status, stdout, stderr)."""
    res = subprocess.run([BINARY] + list(args), cwd=WORK, env=no_display_env(),
                         capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
    return res.returncode, res.stdout, res.stderr


def expected_span(zero, amp):
    """Top and bottom rows of the trace of a signal of raw peak `amp` around `zero`."""
    px = round(amp / UNITS_PER_PX)
    return zero - px, zero + px


# --- Sound files ---------------------------------------------------------------------------


def write_wav(path, rate, channels):
    """A WAV file of one second; `channels` is a list of functions frame -> raw value."""
    frames = []
    for n in range(rate):
        frames.append(struct.pack("<%dh" % len(channels), *(round(f(n)) for f in channels)))
    with wave.open(path, "wb") as w:
        w.setnchannels(len(channels))
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(frames))


def sine(amp, hz, rate):
    return lambda n: -amp * math.sin(2 * math.pi * hz * n / rate)


def square(amp, hz, rate):
    return lambda n: -amp if (n * hz) % rate < rate / 2 else amp


# --- Screenshots -----------------------------------------------------------------------------


class Shot:
    """One screenshot of the root window, raw RGB."""

    def __init__(self, origin):
        self.w, self.h = (int(v) for v in sh("xdotool", "getdisplaygeometry").split())
        self.data = sh("import", "-window", "root", "-depth", "8", "rgb:-")
        if len(self.data) != self.w * self.h * 3:
            raise RuntimeError("unexpected screenshot size %d" % len(self.data))
        self.ox, self.oy = origin

    def trace_rows(self, y0, y1):
        """Rows of the screen area between y0 and y1 that hold trace pixels, with the count."""
        rows, count = [], 0
        for y in range(y0, y1):
            i = ((self.oy + SCOPE_Y + y) * self.w + self.ox + SCOPE_X) * 3
            row = self.data[i:i + SCOPE_W * 3]
            n = sum(1 for x in range(SCOPE_W) if tuple(row[3 * x:3 * x + 3]) == TRACE)
            if n:
                rows.append(y)
                count += n
        return (rows[0], rows[-1], count) if rows else (None, None, 0)

    def convert(self, path, *ops):
        subprocess.run(["convert", "-size", "%dx%d" % (self.w, self.h), "-depth", "8", "rgb:-"]
                       + list(ops) + [path], input=self.data, check=True, capture_output=True,
                       timeout=20)

    def save(self, path):
        self.convert(path)

    def save_window(self, path):
        self.convert(path, "-crop", "%dx%d+%d+%d" % (WINDOW_W, WINDOW_H, self.ox, self.oy),
                     "+repage")

    def ocr_numbers(self, label, scale):
        """The decimal numbers tesseract reads in one readout label."""
        x, y = label
        png = os.path.join(WORK, "ocr.png")
        self.convert(png, "-crop", "82x18+%d+%d" % (self.ox + x - 2, self.oy + y - 1), "+repage",
                     "-colorspace", "Gray", "-resize", "%d%%" % (scale * 100),
                     "-threshold", "60%")
        text = sh("tesseract", png, "-", "--psm", "7").decode(errors="replace")
        text = re.sub("[\u2010-\u2015\u2212~]", "-", text)
        return text.strip(), [float(m) for m in re.findall(r"-?\d+\.\d\d", text)]


# --- The scope ---------------------------------------------------------------------------------


class Scope:
    """One running ostrel with the given options, in the suite's working directory."""

    def __init__(self, *args):
        self.log_path = os.path.join(WORK, "ostrel-%d.log" % time.monotonic_ns())
        self.log = open(self.log_path, "wb")
        env = dict(os.environ)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        self.proc = subprocess.Popen([BINARY] + list(args), cwd=WORK, env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        PROCS.append(self.proc)
        self.window = self.find_window()
        geo = dict(line.split("=", 1) for line in
                   sh("xdotool", "getwindowgeometry", "--shell", self.window).decode().split())
        self.origin = int(geo["X"]), int(geo["Y"])

    def find_window(self):
        deadline = time.monotonic() + POLL_TIMEOUT
        while True:
            if self.proc.poll() is not None:
                raise RuntimeError("ostrel exited with %s; its output:\n%s"
                                   % (self.proc.returncode, self.log_tail()))
            res = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Ostrel$"],
                                 capture_output=True, text=True, timeout=20)
            ids = res.stdout.split()
            if len(ids) == 1:
                return ids[0]
            if time.monotonic() > deadline:
                raise RuntimeError("no single visible window 'Ostrel' (found %s)" % ids)
            time.sleep(0.1)

    def shot(self):
        if self.proc.poll() is not None:
            raise AssertionError("ostrel has exited with status %s:\n%s"
                                 % (self.proc.returncode, self.log_tail()))
        return Shot(self.origin)

    def stop(self):
        """SIGTERM, as a user's Ctrl+C would; returns the exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()
        return self.proc.returncode

    def log_tail(self, lines=30):
        try:
            with open(self.log_path, "rb") as f:
                return b"\n".join(f.read().splitlines()[-lines:]).decode(errors="replace")
        except OSError:
            return ""


# --- The cases -----------------------------------------------------------------------------------


class Inputs(unittest.TestCase):
    longMessage = True

    def setUp(self):
        self.last = None
        self.scope = None
        for name in ("Ostrel.cal",):
            path = os.path.join(WORK, name)
            if os.path.exists(path):
                os.remove(path)

    def tearDown(self):
        if self.scope is not None:
            self.scope.stop()

    def fail_with_shot(self, msg):
        if self.last is not None:
            path = os.path.join(OUT_DIR, "inputs-%s.png" % self._testMethodName)
            self.last.save(path)
            msg += "\n(screenshot saved as %s)" % path
        if self.scope is not None:
            msg += "\nlast lines of the scope's output:\n" + self.scope.log_tail()
        self.fail(msg)

    def start(self, *args):
        self.scope = Scope(*args)
        return self.scope

    def wait_for_spans(self, ch1, ch2):
        """Poll screenshots until CH1 (rows 0..199) and CH2 (rows 200..400) span exactly
        the given rows, each across the whole width."""
        deadline = time.monotonic() + POLL_TIMEOUT
        while True:
            self.last = self.scope.shot()
            got1 = self.last.trace_rows(0, 200)
            got2 = self.last.trace_rows(200, SCOPE_H)
            if got1[:2] == ch1 and got2[:2] == ch2 and got1[2] >= SCOPE_W and got2[2] >= SCOPE_W:
                return self.last
            if time.monotonic() > deadline:
                self.fail_with_shot("traces: CH1 rows %s..%s (%d px), CH2 rows %s..%s (%d px); "
                                    "want CH1 %s, CH2 %s" % (got1 + got2 + (ch1, ch2)))
            time.sleep(0.2)

    def check_readouts(self, channel, peak_mv):
        """Max, Min and pp of a channel whose signal swings +-peak_mv; OCR is retried on new
        screenshots at other scales while the text does not parse."""
        for label, want in zip(READOUTS[channel], (peak_mv, -peak_mv, 2 * peak_mv)):
            with self.subTest(channel=channel, label=label):
                seen = []
                for attempt in range(6):
                    self.last = self.scope.shot()
                    text, numbers = self.last.ocr_numbers(label, (5, 4, 6)[attempt % 3])
                    seen.append(text)
                    if len(numbers) == 1:
                        break
                    time.sleep(0.2)
                else:
                    self.fail_with_shot("could not read the label at %s; OCR gave %r"
                                        % (label, seen))
                if abs(numbers[0] - want) > 0.1:
                    self.fail_with_shot("label at %s reads %r, want %.2f" % (label, text, want))

    def cal_file(self):
        try:
            with open(os.path.join(WORK, "Ostrel.cal"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    # 1. The built-in signal at the factor 1, whatever the calibration file says, which
    #    is left as it was.
    def test_1_demo(self):
        with open(os.path.join(WORK, "Ostrel.cal"), "wb") as f:
            f.write(b"2.000\r\n")
        self.start("--demo")
        self.wait_for_spans(expected_span(CH1_ZERO, 12400), expected_span(CH2_ZERO, 6200))
        self.check_readouts(1, 100.0)
        self.check_readouts(2, 50.0)
        if SHOT_FILE:
            self.last.save_window(SHOT_FILE)
        self.assertEqual(self.scope.stop(), 0, "ostrel did not close cleanly on SIGTERM")
        self.assertEqual(self.cal_file(), b"2.000\r\n", "the demo left Ostrel.cal as it was")

    # 2. A stereo WAV at 44100 Hz: each channel as recorded.  The calibration file is
    #    used and written as with a sound card.
    def test_2_play_stereo(self):
        path = os.path.join(WORK, "stereo.wav")
        write_wav(path, 44100, [sine(9300, 1000, 44100), square(12400, 500, 44100)])
        self.start("--play", path)
        self.wait_for_spans(expected_span(CH1_ZERO, 9300), expected_span(CH2_ZERO, 12400))
        self.check_readouts(1, 9300 / UNITS_PER_MV)
        self.check_readouts(2, 100.0)
        self.assertEqual(self.scope.stop(), 0, "ostrel did not close cleanly on SIGTERM")
        self.assertEqual(self.cal_file(), b"1.000\r\n")

    # 3. A mono WAV at 22050 Hz: converted to 44100 Hz and shown on both channels.
    def test_3_play_mono_converted(self):
        path = os.path.join(WORK, "mono.wav")
        write_wav(path, 22050, [sine(9300, 500, 22050)])
        self.start("--play", path)
        self.wait_for_spans(expected_span(CH1_ZERO, 9300), expected_span(CH2_ZERO, 9300))

    # 4. Options that print and end need no display.
    def test_4_help_version_list(self):
        status, out, err = run_ostrel("--help")
        self.assertEqual(status, 0, err)
        for option in ("--help", "--version", "--list-inputs", "--input <name>", "--play <file>",
                       "--demo"):
            self.assertIn(option, out)
        status, out, err = run_ostrel("--version")
        self.assertEqual((status, out), (0, "Ostrel 1.01 (5 May 2003)\n"), err)
        status, out, err = run_ostrel("--list-inputs")
        self.assertEqual(status, 0, err)
        self.assertTrue(out.startswith("Sound input devices:\n"), out)

    # 5. Refusals: status 2 and a clear message before any window opens.
    def test_5_refusals(self):
        notes = os.path.join(WORK, "notes.txt")
        with open(notes, "w") as f:
            f.write("These are not sounds.\n")
        missing = os.path.join(WORK, "missing.wav")
        _, listing, _ = run_ostrel("--list-inputs")
        devices = listing.split("\n", 1)[1]
        cases = [
            (["--input", "no-such-device-xyz"],
             ['No sound input device has "no-such-device-xyz" in its name.',
              "The input devices are:\n" + devices]),
            (["--play", notes], ['Cannot play the sound file "%s": ' % notes, "ormat"]),
            (["--play", missing], ['Cannot play the sound file "%s": ' % missing,
                                   "No such file"]),
            (["--demo", "--play", missing], ["Use only one of --input, --play and --demo."]),
            (["--input", "x", "--demo"], ["Use only one of --input, --play and --demo."]),
            (["--bogus"], ["Unknown option 'bogus'"]),
        ]
        for args, parts in cases:
            with self.subTest(args=args):
                status, out, err = run_ostrel(*args)
                self.assertEqual(status, REFUSED, err)
                self.assertEqual(out, "")
                for part in parts:
                    self.assertIn(part, err)


def interrupt(signum, frame):
    raise KeyboardInterrupt("signal %d" % signum)


def main():
    global BINARY, WORK, SHOT_FILE
    args = sys.argv[1:]
    if len(args) == 3 and args[1] == "--shot":
        SHOT_FILE = os.path.abspath(args[2])
        args = args[:1]
    if len(args) != 1:
        print("usage: inputs.py PATH/TO/ostrel [--shot FILE]", file=sys.stderr)
        return 2
    BINARY = os.path.abspath(args[0])
    if not os.environ.get("DISPLAY"):
        print("DISPLAY is not set: run under scripts/with-test-env.sh --display", file=sys.stderr)
        return 2
    for tool in ("xdotool", "import", "convert", "tesseract"):
        if shutil.which(tool) is None:
            print("missing tool %s (scripts/deps.sh test installs it)" % tool, file=sys.stderr)
            return 2
    # A SIGTERM (ctest's timeout) unwinds like ^C, so that the cleanup below runs.
    signal.signal(signal.SIGTERM, interrupt)
    WORK = tempfile.mkdtemp(prefix="ostrel-inputs-")
    try:
        suite = unittest.defaultTestLoader.loadTestsFromTestCase(Inputs)
        result = unittest.TextTestRunner(verbosity=2).run(suite)
        return 0 if result.wasSuccessful() else 1
    finally:
        for proc in reversed(PROCS):
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        shutil.rmtree(WORK, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
