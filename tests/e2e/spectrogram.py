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
Where the input stalled (a loaded machine) a column shows a click: middling colours top
to bottom, through which the tone's row stays bright.
"""

import math
import os
import sys
import time

sys.dont_write_bytecode = True
import scope  # noqa: E402

FLOOR = (68, 1, 84)  # viridis at 0: every level at or under the floor


class Picture:
    """What a screenshot shows of the spectrogram's picture in a window: the columns
    made so far and the tone's row across them."""

    def __init__(self, shot, window):
        self.shot = shot
        self.box = None
        x, y, w, h = window
        # The floor-coloured pixels span the picture's height once a column is there
        # (before that only the colour scale's bottom has the colour).
        floor = shot.desk_box(FLOOR, x, y, x + w, y + h)
        if floor is None or floor[3] < 50:
            return
        fx, fy, fw, fh = floor
        # The tone: the row with the most bright pixels. Across it every column is
        # bright, also one with a click in it (a column of middling colours), so its
        # bright run gives the columns' extent.
        def bright(px):
            return sum(px) > 400
        count, self.tone_row = max((sum(bright(shot.desk_px(c, r)) for c in range(fx, fx + fw, 2)), r)
                                   for r in range(fy, fy + fh))
        if count == 0:
            return
        columns = [c for c in range(fx, fx + fw) if bright(shot.desk_px(c, self.tone_row))]
        self.box = (columns[0], fy, columns[-1] + 1 - columns[0], fh)

    def right(self):
        return self.box[0] + self.box[2]

    def tone_height(self):
        """Where the tone's row lies, as a fraction of the picture's height from its
        bottom (0: 20 Hz, 1: 22.05 kHz)."""
        _, by, _, bh = self.box
        return (by + bh - 1 - self.tone_row) / (bh - 1)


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
        def some_columns(shot):
            # Some 0.6 s of them: the first can hold a click where the input started.
            box = Picture(shot, window).box
            return box is not None and box[2] >= 40, box
        first = Picture(self.wait_for("the first columns", some_columns), window)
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
