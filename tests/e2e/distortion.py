#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of the Distortion window of the real ostrel binary on real sound.

Usage: distortion.py PATH/TO/ostrel [--reverse] [unittest arguments]

Run under scripts/with-test-env.sh --display --audio: a private PulseAudio server plays
the known signal into the default input (CH1 a 1 kHz sine of +-9830, CH2 a 500 Hz
square of +-6554, 16 bits without dither). The window is opened with its key, F7, as a
user would, and what it shows is read back with tesseract from screenshots.

What CH1 must read follows from the signal: 9830 raw units at the calibration factor 1
are 79.27 mV peak, 56.05 mV RMS: -25.03 dBV; a 16-bit sine undithered carries rounding
noise of 1/12 of a unit squared, 0.906 of it between 20 Hz and 20 kHz, so SINAD is
10 log10((9830^2 / 2) / (0.906 / 12)) = 88.1 dB, and its harmonics lie far under 0.01 %.
CH2's square has no fundamental 20 dB above the rest: dashes.

Then through the program's own output: the known signal muted, the generator started with
--generate sine:1000:-1 plays on the null sink whose monitor the scope records. Its 16-bit
sine at -1 dBFS (29204 units peak) carries TPDF dither, 3/12 of a unit squared of noise in
all, 0.906 of it in the band: THD+N = -10 log10((29204^2 / 2) / (0.906 * 3 / 12)) = -92.7 dB
at best; the window must read -88 dB or less.
"""

import math
import re
import subprocess
import sys

sys.dont_write_bytecode = True
import scope  # noqa: E402


def read_rows(shot, x, y, w, h, scale=3):
    """The window's lines as tesseract reads them: {caption: [numbers]}."""
    png = shot.convert("png:-", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-colorspace", "Gray",
                       "-resize", "%d%%" % (scale * 100), "-threshold", "60%")
    text = scope.sh("tesseract", "stdin", "stdout", "--psm", "6", input=png).decode(errors="replace")
    text = re.sub("[\u2010-\u2015\u2212~]", "-", text)
    rows = {}
    for line in text.splitlines():
        caption, _, rest = line.partition(":")
        caption = caption.strip()
        if caption:
            rows[caption] = [float(v) for v in re.findall(r"-?\d+\.\d+", rest)]
    return rows, text


class Window(scope.Case):
    shot_prefix = "distortion"

    def test_figures_of_the_known_signal(self):
        self.start_scope()
        scope.sh("xdotool", "windowfocus", "--sync", self.scope.window)
        scope.sh("xdotool", "key", "F7")
        x, y, w, h = scope.window_geometry(self.scope.find_window("^Distortion$"))
        # Each caption with the numbers CH1 shows on its line; CH2 shows dashes.
        wanted = {"Fundamental": 2, "THD": 2, "THD+N": 2, "SINAD": 1, "ENOB": 1, "H3": 2}

        def figures(shot):
            rows, text = read_rows(shot, x, y, w, h)
            ready = all(len(rows.get(name, [])) == count for name, count in wanted.items())
            return ready, rows if ready else text

        def attempt():
            self.last = self.scope.shot()
            return figures(self.last)

        try:
            # The record takes 32768 frames (0.74 s) to fill, and one that spans input lost
            # on a loaded machine (an overrun) has no fundamental 20 dB above the rest: wait
            # for a clean one for longer than the other suites wait.
            rows = scope.wait_until("the Distortion window's figures of CH1", attempt, timeout=60)
        except scope.WaitTimeout as exc:
            self.fail_with_shot(str(exc))
        level = 20 * math.log10(9830 / 124 / 1000 / math.sqrt(2))
        sinad = 10 * math.log10((9830 ** 2 / 2) / ((20000 - 20) / 22050 / 12))
        frequency, dbv = rows["Fundamental"]
        self.check(abs(frequency - 1000.0) <= 0.01, "CH1 reads %.2f Hz, not 1000.00" % frequency)
        self.check(abs(dbv - level) <= 0.05, "CH1 reads %.2f dBV, not %.2f +- 0.05" % (dbv, level))
        self.check(rows["THD"][0] < 0.01, "THD of a clean sine reads %s %%" % rows["THD"][0])
        self.check(abs(rows["SINAD"][0] - sinad) <= 1.5, "SINAD reads %s dB, not %.1f +- 1.5"
                   % (rows["SINAD"][0], sinad))
        self.check(abs(rows["THD+N"][1] + sinad) <= 1.5, "THD+N reads %s dB" % rows["THD+N"][1])
        self.check(abs(rows["ENOB"][0] - (rows["SINAD"][0] - 1.76) / 6.02) <= 0.01,
                   "ENOB %s does not follow SINAD %s" % (rows["ENOB"][0], rows["SINAD"][0]))
        self.check(rows["H3"][0] == 3000.0, "H3 at %s Hz" % rows["H3"][0])

    def test_the_generators_sine_through_the_output(self):
        for line in subprocess.run(["pactl", "list", "short", "sink-inputs"], check=True, capture_output=True,
                                   timeout=20).stdout.decode().splitlines():
            scope.sh("pactl", "set-sink-input-mute", line.split("\t")[0], "1")
        self.start_scope("--generate", "sine:1000:-1")
        scope.sh("xdotool", "windowfocus", "--sync", self.scope.window)
        scope.sh("xdotool", "key", "F7")
        x, y, w, h = scope.window_geometry(self.scope.find_window("^Distortion$"))

        def attempt():
            self.last = self.scope.shot()
            rows, text = read_rows(self.last, x, y, w, h)
            # CH1's figures, and CH2's (the same sine) beside them.
            ready = len(rows.get("THD+N", [])) == 4 and len(rows.get("Fundamental", [])) == 4
            return ready, rows if ready else text

        try:
            rows = scope.wait_until("the Distortion window's figures of the generator's sine", attempt, timeout=60)
        except scope.WaitTimeout as exc:
            self.fail_with_shot(str(exc))
        self.check(abs(rows["Fundamental"][0] - 1000.0) <= 0.01, "CH1 reads %.2f Hz" % rows["Fundamental"][0])
        self.check(rows["THD+N"][1] <= -88.0, "THD+N of CH1 reads %s dB, not -88 dB or less" % rows["THD+N"][1])
        print("generator loopback: THD+N %s dB" % rows["THD+N"][1])


if __name__ == "__main__":
    sys.exit(scope.main("distortion.py BINARY [--reverse] [unittest arguments]", ["DISPLAY", "PULSE_SERVER"],
                        ["xdotool", "import", "convert", "tesseract"]))
