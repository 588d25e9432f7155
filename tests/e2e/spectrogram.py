#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end tests of the Spectrogram window of the real ostrel binary.

Usage: spectrogram.py PATH/TO/ostrel [--reverse] [unittest arguments]

Run under scripts/with-test-env.sh --display --audio: the window is opened with its key
(F9) as a user would, on the built-in signal (--demo: CH1 a 1 kHz sine of 200 mV peak to
peak), on the private sound server's signal (CH1 a 1 kHz sine of +-9830) and on a sound
file (--play: CH1 a 3 kHz sine), and read back from screenshots. The columns that have
arrived are the part of the picture that is no longer black, most of it the colour of the
scale's floor (viridis' darkest, 68,1,84), with the tone a bright row across them.
"""

import math
import os
import sys
import time

sys.dont_write_bytecode = True
import scope  # noqa: E402

FLOOR = (68, 1, 84)  # viridis at 0: every level at or under the floor


class Picture:
    """What a screenshot shows of the spectrogram's picture in a window."""

    def __init__(self, shot, window):
        self.shot = shot
        x, y, w, h = window
        # The columns made so far: the floor-coloured pixels. The colour scale's
        # bottom has that colour too, so their extent across is taken from a row a
        # quarter of the way up, where the scale shows another colour.
        self.box = shot.desk_box(FLOOR, x, y, x + w, y + h)
        if self.box is not None and self.box[3] < 50:
            self.box = None  # only the scale's bottom: no column yet
        if self.box is not None:
            bx, by, bw, bh = self.box
            row = by + bh * 3 // 4
            across = shot.desk_box(FLOOR, bx, row, bx + bw, row + 1)
            self.box = None if across is None else (across[0], by, across[2], bh)

    def right(self):
        return self.box[0] + self.box[2]

    def tone_height(self):
        """Where the brightest pixel of the newest column lies, as a fraction of the
        picture's height from its bottom (0: 20 Hz, 1: 22.05 kHz)."""
        bx, by, bw, bh = self.box
        x = bx + bw - 3
        _, brightest = max((sum(self.shot.desk_px(x, y)), y) for y in range(by, by + bh))
        return (by + bh - 1 - brightest) / (bh - 1)


def log_height(hz):
    """A frequency's height on the logarithmic axis from 20 Hz to 22.05 kHz."""
    return math.log(hz / 20) / math.log(22050 / 20)


class Spectrogram(scope.Case):
    shot_prefix = "spectrogram"

    def open_window(self):
        """Presses F9 on the main window (focused, as a window manager would) and waits
        for the Spectrogram window; returns its geometry."""
        scope.sh("xdotool", "windowfocus", "--sync", self.scope.window)
        scope.sh("xdotool", "key", "F9")
        self.spectrogram = self.scope.find_window("^Spectrogram$")
        return scope.window_geometry(self.spectrogram)

    def picture(self, window):
        return Picture(self.shot(), window)

    def click_freeze(self, spectrogram):
        """Clicks the main window's Freeze box, which the Spectrogram window (placed
        beside it as far as the screen allows) may cover: the main window is raised
        for the click, the Spectrogram window again after it."""
        scope.sh("xdotool", "windowraise", self.scope.window)
        time.sleep(0.2)
        self.scope.click(scope.FREEZE_BOX)
        time.sleep(0.2)
        scope.sh("xdotool", "windowraise", spectrogram)

    def columns_arrive(self, window, tone_hz):
        """Columns come in at the right edge and push the older ones left (the picture
        of 10 s fills at some 60 pixels a second); the tone lies at its height on the
        logarithmic axis."""
        first = Picture(self.wait_for("the first columns",
                                      lambda shot: (Picture(shot, window).box is not None, "none")), window)
        time.sleep(1.5)
        later = self.picture(window)
        self.check(later.box is not None and later.box[2] > first.box[2] + 20,
                   "the columns grew too little in 1.5 s: %s, then %s" % (first.box, later.box))
        self.check(abs(later.right() - first.right()) <= 1,
                   "the newest column left the right edge: %s, then %s" % (first.box, later.box))
        self.check(abs(later.tone_height() - log_height(tone_hz)) < 0.01,
                   "the brightest row lies %.3f up the picture; %g Hz lies %.3f up"
                   % (later.tone_height(), tone_hz, log_height(tone_hz)))

    def test_demo_columns_arrive_and_freeze_holds_them(self):
        self.start_scope("--demo")
        window = self.open_window()
        self.columns_arrive(window, 1000)
        self.click_freeze(self.spectrogram)
        time.sleep(0.5)
        held = self.picture(window)
        time.sleep(1.5)
        still = self.picture(window)
        self.check(still.box == held.box, "the picture moved while frozen: %s, then %s" % (held.box, still.box))
        self.click_freeze(self.spectrogram)
        self.wait_for("new columns once Freeze is released",
                      lambda shot: (Picture(shot, window).box[2] > held.box[2] + 10, held.box))

    def test_live_sound(self):
        self.start_scope()
        self.columns_arrive(self.open_window(), 1000)

    def test_sound_file(self):
        path = os.path.join(self.workdir, "tones.wav")
        scope.write_wav(path, 44100, [lambda n: 8000 * math.sin(2 * math.pi * 3000 * n / 44100),
                                      lambda n: 8000 * math.sin(2 * math.pi * 300 * n / 44100)], 44100, repeat=3)
        self.start_scope("--play", path)
        self.columns_arrive(self.open_window(), 3000)


if __name__ == "__main__":
    sys.exit(scope.main("spectrogram.py BINARY [--reverse] [unittest arguments]", ["DISPLAY", "PULSE_SERVER"],
                        ["xdotool", "import"]))
