#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of the Frequency response window of the real ostrel binary on real sound.

Usage: response.py PATH/TO/ostrel [--reverse] [--picture FILE] [unittest arguments]

Run under scripts/with-test-env.sh --display --audio. The known signal the private server
plays is muted, and the device under test is loaded between the program's output and its
input: cmt's LADSPA one-pole low-pass (lpf, id 1051) at 1000 Hz in a module-ladspa-sink
whose master is the null sink the scope records the monitor of. Its gain is 3.0103 dB
below its top exactly at 1000 Hz (see ResponseCommandCheck.py). The window is opened with
its key, F8, Measure pressed with its key, Alt+M, and the readouts read back with
tesseract. With --picture, the window is saved there once it shows the curve.
"""

import re
import subprocess
import sys

sys.dont_write_bytecode = True
import scope  # noqa: E402

PICTURE = []


def pactl(*args):
    return subprocess.run(["pactl", *args], check=True, capture_output=True, timeout=20).stdout.decode()


def read_window(shot, x, y, w, h, scale=3):
    png = shot.convert("png:-", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-colorspace", "Gray",
                       "-resize", "%d%%" % (scale * 100), "-threshold", "60%")
    text = scope.sh("tesseract", "stdin", "stdout", "--psm", "6", input=png).decode(errors="replace")
    return re.sub("[\u2010-\u2015\u2212~]", "-", text)


def upper_point(text):
    """The upper -3 dB point the readout shows, in Hz, or None."""
    match = re.search(r"3\s*dB\s*:.*?and\s+(\d+(?:\.\d+)?)\s*(k?)Hz", text)
    if not match:
        return None
    return float(match.group(1)) * (1000 if match.group(2) else 1)


class Window(scope.Case):
    shot_prefix = "response"

    def test_the_low_pass_through_the_window(self):
        for line in pactl("list", "short", "sink-inputs").splitlines():
            pactl("set-sink-input-mute", line.split("\t")[0], "1")
        pactl("load-module", "module-ladspa-sink", "sink_name=dut", "sink_properties=device.description=DUT",
              "master=testsink", "plugin=cmt", "label=lpf", "control=1000")
        self.start_scope("--output", "DUT")
        scope.sh("xdotool", "windowfocus", "--sync", self.scope.window)
        scope.sh("xdotool", "key", "F8")
        window = self.scope.find_window("^Frequency response$")
        x, y, w, h = scope.window_geometry(window)
        scope.sh("xdotool", "windowfocus", "--sync", window)
        scope.sh("xdotool", "key", "alt+m")

        measured = [1]

        def attempt():
            self.last = self.scope.shot()
            text = read_window(self.last, x, y, w, h)
            upper = upper_point(text)
            # Input lost on a loaded machine cuts the sweep, and the window says so: measure again.
            if upper is None and "lost samples" in text and measured[0] < 3:
                measured[0] += 1
                scope.sh("xdotool", "windowfocus", "--sync", window)
                scope.sh("xdotool", "key", "alt+m")
            return upper is not None, upper if upper is not None else text

        try:
            # A 2 s sweep, the way back and the analysis take about 3 s.
            upper = scope.wait_until("the -3 dB point in the Frequency response window", attempt, timeout=60)
        except scope.WaitTimeout as exc:
            self.fail_with_shot(str(exc))
        self.check(abs(upper - 1000.0) <= 10.0, "the upper -3 dB point reads %.1f Hz, not 1000 +- 10" % upper)
        print("window: upper -3 dB point %.1f Hz, after %d measurement(s)" % (upper, measured[0]))
        if PICTURE:
            self.last.save_desk_area(PICTURE[0], x, y, w, h)


if __name__ == "__main__":
    sys.exit(scope.main("response.py BINARY [--reverse] [--picture FILE] [unittest arguments]",
                        ["DISPLAY", "PULSE_SERVER"], ["xdotool", "import", "convert", "tesseract", "pactl"],
                        {"--picture": PICTURE.append}))
