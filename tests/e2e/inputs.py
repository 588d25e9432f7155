#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end tests of the command line and of the inputs that need no sound input.

Usage: inputs.py PATH/TO/ostrel [--shot FILE] [--reverse] [unittest arguments]

Run under scripts/with-test-env.sh --display: a private Xvfb and no sound server at
all.  The real binary is started with --demo and with --play of WAV files made here, each
case in a working directory of its own; what it shows is read back from screenshots and
from the Max, Min and pp readouts with tesseract (scope.py has the shared machinery).  The
options that print and end (--help, --version, --list-inputs) and the refusals (exit status
2) are run without a display, which shows that they open no window.

--shot FILE saves a picture of the whole window showing the built-in signal.

On a failure the screenshot is saved as inputs-<case>.png in the working directory.
"""

import math
import os
import subprocess
import sys

sys.dont_write_bytecode = True
import scope  # noqa: E402
from scope import CH1_ZERO, CH2_ZERO, UNITS_PER_MV, VALUE_LABELS, expected_span  # noqa: E402

REFUSED = 2
SHOT_FILE = None


def sine(amp, hz, rate):
    return lambda n: -amp * math.sin(2 * math.pi * hz * n / rate)


def square(amp, hz, rate):
    return lambda n: -amp if (n * hz) % rate < rate / 2 else amp


class Inputs(scope.Case):
    shot_prefix = "inputs"

    def run_ostrel(self, *args):
        """Run ostrel without any display (a program that opened a window would fail) in
        this case's working directory; return (status, stdout, stderr)."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")  # the sound stack leaks at exit
        res = subprocess.run([scope.Config.binary] + list(args), cwd=self.workdir, env=env,
                             capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
        return res.returncode, res.stdout, res.stderr

    def cal_file(self):
        try:
            with open(os.path.join(self.workdir, "Ostrel.cal"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def wait_for_spans(self, ch1, ch2):
        return self.wait_for("CH1 rows %s, CH2 rows %s" % (ch1, ch2), self.spans_are(ch1, ch2))

    def check_readouts(self, channel, peak_mv):
        """Max, Min and pp of a channel whose signal swings +-peak_mv."""
        for label, want in zip(VALUE_LABELS[channel], (peak_mv, -peak_mv, 2 * peak_mv)):
            with self.subTest(channel=channel, label=label):
                self.ocr(label, 1, [want], 0.1)

    def write_wav(self, name, rate, channels):
        """A WAV file of one second in the working directory."""
        path = os.path.join(self.workdir, name)
        scope.write_wav(path, rate, channels, rate)
        return path

    # The built-in signal at the factor 1, whatever the calibration file says, which is
    # left as it was.
    def test_demo(self):
        with open(os.path.join(self.workdir, "Ostrel.cal"), "wb") as f:
            f.write(b"2.000\r\n")
        self.start_scope("--demo")
        self.wait_for_spans(expected_span(CH1_ZERO, 12400), expected_span(CH2_ZERO, 6200))
        self.check_readouts(1, 100.0)
        self.check_readouts(2, 50.0)
        if SHOT_FILE:
            self.last.save_desk_area(SHOT_FILE, *self.scope.geometry)
        self.assertEqual(self.scope.stop(), 0, "ostrel did not close cleanly on SIGTERM")
        self.assertEqual(self.cal_file(), b"2.000\r\n", "the demo left Ostrel.cal as it was")

    # A stereo WAV at 44100 Hz: each channel as recorded.  The calibration file is used
    # and written as with a sound card.
    def test_play_stereo(self):
        path = self.write_wav("stereo.wav", 44100, [sine(9300, 1000, 44100), square(12400, 500, 44100)])
        self.start_scope("--play", path)
        self.wait_for_spans(expected_span(CH1_ZERO, 9300), expected_span(CH2_ZERO, 12400))
        self.check_readouts(1, 9300 / UNITS_PER_MV)
        self.check_readouts(2, 100.0)
        self.assertEqual(self.scope.stop(), 0, "ostrel did not close cleanly on SIGTERM")
        self.assertEqual(self.cal_file(), b"1.000\r\n")

    # A mono WAV at 22050 Hz: converted to 44100 Hz and shown on both channels.
    def test_play_mono_converted(self):
        path = self.write_wav("mono.wav", 22050, [sine(9300, 500, 22050)])
        self.start_scope("--play", path)
        self.wait_for_spans(expected_span(CH1_ZERO, 9300), expected_span(CH2_ZERO, 9300))

    # Options that print and end need no display.
    def test_help_version_list(self):
        status, out, err = self.run_ostrel("--help")
        self.assertEqual(status, 0, err)
        for option in ("--help", "--version", "--list-inputs", "--input <name>", "--play <file>",
                       "--demo"):
            self.assertIn(option, out)
        status, out, err = self.run_ostrel("--version")
        self.assertEqual((status, out), (0, "Ostrel 1.01 (5 May 2003)\n"), err)
        status, out, err = self.run_ostrel("--list-inputs")
        self.assertEqual(status, 0, err)
        self.assertTrue(out.startswith("Sound input devices:\n"), out)

    # Refusals: status 2 and a clear message before any window opens.
    def test_refusals(self):
        notes = os.path.join(self.workdir, "notes.txt")
        with open(notes, "w") as f:
            f.write("These are not sounds.\n")
        missing = os.path.join(self.workdir, "missing.wav")
        _, listing, _ = self.run_ostrel("--list-inputs")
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
                status, out, err = self.run_ostrel(*args)
                self.assertEqual(status, REFUSED, err)
                self.assertEqual(out, "")
                for part in parts:
                    self.assertIn(part, err)


def set_shot_file(path):
    global SHOT_FILE
    SHOT_FILE = os.path.abspath(path)


if __name__ == "__main__":
    sys.exit(scope.main(
        "inputs.py PATH/TO/ostrel [--shot FILE] [--reverse] [unittest arguments]",
        needs_env=("DISPLAY",), tools=("xdotool", "import", "convert", "tesseract"),
        options={"--shot": set_shot_file}))
