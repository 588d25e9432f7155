#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of the Generator window of the real ostrel binary, looped back.

Usage: generator.py PATH/TO/ostrel [--reverse] [unittest arguments]

Run under scripts/with-test-env.sh --display --audio. A null sink of the test's own,
"OutputSink", takes the program's output; the scope records that sink's monitor, so what
the generator plays comes back as CH1 and CH2. As a user would, the test opens the
Generator window with F6, clicks "Output on", opens the Measurements window with F4 and
reads the frequency and RMS back with tesseract from screenshots.

What CH1 must read follows from the settings: a 1000 Hz sine at the window's first level,
-20 dBFS, peaks at 32766 / 10 = 3276.6 raw units; at the calibration factor 1 a raw unit
is 1/124 mV, so the sine is 26.42 mV peak and 26.42 / sqrt 2 = 18.68 mV RMS.
"""

import re
import subprocess
import sys

sys.dont_write_bytecode = True
import scope  # noqa: E402

SINK = "outsink"


def read_text(shot, x, y, w, h, scale=3):
    """What tesseract reads in a desktop area, one block of text."""
    png = shot.convert("png:-", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-colorspace", "Gray",
                       "-resize", "%d%%" % (scale * 100), "-threshold", "60%")
    text = scope.sh("tesseract", "stdin", "stdout", "--psm", "6", input=png).decode(errors="replace")
    return re.sub("[\u2010-\u2015\u2212~]", "-", text)


def prepare_sink():
    """Loads the test's null sink (once per server) and reads its monitor once, so that
    it no longer sleeps in 2 s chunks."""
    sinks = scope.sh("pactl", "list", "short", "sinks").decode()
    if "\t%s\t" % SINK not in sinks:
        scope.sh("pactl", "load-module", "module-null-sink", "sink_name=" + SINK, "rate=44100", "channels=2",
                 "format=s16le", "sink_properties=device.description=OutputSink")
    warm = subprocess.run("timeout 5 parec -d %s.monitor --raw --latency-msec=10 | head -c 4410 | wc -c" % SINK,
                          shell=True, capture_output=True, check=False)
    if warm.stdout.strip() != b"4410":
        raise RuntimeError("the null sink's monitor gives no sound")


class Loopback(scope.Case):
    shot_prefix = "generator"

    def read_until(self, what, read):
        """Screenshots until read(shot) returns (True, value); returns the value."""
        def attempt():
            self.last = self.scope.shot()
            return read(self.last)
        try:
            return scope.wait_until(what, attempt)
        except scope.WaitTimeout as exc:
            self.fail_with_shot(str(exc))

    def open_window(self, key, caption):
        """Presses `key` on the main window (focused, as a window manager would) and waits
        for the window `caption`; returns its geometry."""
        scope.sh("xdotool", "windowfocus", "--sync", self.scope.window)
        scope.sh("xdotool", "key", key)
        return scope.window_geometry(self.scope.find_window("^%s$" % caption))

    def test_the_generator_comes_back_through_the_sink_to_the_measurements(self):
        prepare_sink()
        self.start_scope("--input", "Monitor of OutputSink", "--output", "OutputSink")
        gx, gy, _, _ = self.open_window("F6", "Generator")
        # "Output on" is the window's first control, at its top left.
        scope.click_at(gx + 20, gy + 20)
        x, y, w, h = self.open_window("F4", "Measurements")
        wanted = ("Frequency", "RMS (AC)")

        def rows(shot):
            text = read_text(shot, x, y, w, h)
            found = {}
            for line in text.splitlines():
                for name in wanted:
                    if line.strip().startswith(name):
                        found[name] = [float(v) for v in re.findall(r"-?\d+\.\d\d", line.split(":", 1)[-1])]
            ready = len(found) == len(wanted) and all(len(v) >= 2 for v in found.values()) \
                and found["Frequency"][0] > 0
            return ready, found if ready else text

        found = self.read_until("the generator's sine in the Measurements window", rows)
        for channel in (0, 1):
            name = "CH%d" % (channel + 1)
            frequency, rms = found["Frequency"][channel], found["RMS (AC)"][channel]
            self.check(abs(frequency - 1000.0) <= 0.02, "%s reads %.2f Hz, not 1000.00" % (name, frequency))
            self.check(abs(rms - 18.68) <= 0.05, "%s reads %.2f mV RMS, not 18.68 +- 0.05" % (name, rms))


if __name__ == "__main__":
    sys.exit(scope.main("generator.py BINARY [--reverse] [unittest arguments]", ["DISPLAY", "PULSE_SERVER"],
                        ["xdotool", "import", "convert", "tesseract", "pactl", "parec"]))
