#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end tests of the Measurements and Spectrum windows of the real ostrel binary.

Usage: analysis.py PATH/TO/ostrel [--reverse] [unittest arguments]

Run under scripts/with-test-env.sh --display: the binary shows its built-in signal
(--demo: CH1 a 1 kHz sine of 200 mV peak to peak, CH2 a 500 Hz square of 100 mV), the
windows are opened with their keys (F4, F5) as a user would, and what they show is read
back with tesseract from screenshots.
"""

import re
import sys

sys.dont_write_bytecode = True
import scope  # noqa: E402


def read_text(shot, x, y, w, h, scale=3):
    """What tesseract reads in a desktop area, one block of text."""
    png = shot.convert("png:-", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-colorspace", "Gray",
                       "-resize", "%d%%" % (scale * 100), "-threshold", "60%")
    text = scope.sh("tesseract", "stdin", "stdout", "--psm", "6", input=png).decode(errors="replace")
    return re.sub("[\u2010-\u2015\u2212~]", "-", text)


class Windows(scope.Case):
    shot_prefix = "analysis"

    def read_until(self, what, read):
        """Screenshots until read(shot) returns (True, value); returns the value.  The
        checks wait for the signal's values rather than take the first reading: while a busy
        machine cannot keep the built-in signal's pace, input is lost and for a moment the
        windows show the broken signal's (the scope says so over its screen, which these
        windows may cover)."""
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

    def test_spectrum_peaks_of_the_built_in_signal(self):
        self.start_scope("--demo")
        x, y, w, h = self.open_window("F5", "Spectrum")
        pattern = re.compile(r"CH1 peak\s*:\s*(-?[\d.]+)\s*Hz\s*(-?[\d.]+)\s*dBV.*?"
                             r"CH2 peak\s*:\s*(-?[\d.]+)\s*Hz\s*(-?[\d.]+)\s*dBV", re.S)

        # CH1's and CH2's peaks, frequency and level, each with its tolerance.
        wanted = [(1000.0, 0.5), (-23.0, 0.2), (500.0, 0.5), (-26.9, 0.2)]

        def peaks(shot):
            # The peak readouts stand in the window's lower part, under the plot.
            text = read_text(shot, x, y + h - 90, w, 90)
            match = pattern.search(text)
            if match is None:
                return False, "the readouts read %r" % text
            got = [float(v) for v in match.groups()]
            right = all(abs(g - want) <= tolerance for g, (want, tolerance) in zip(got, wanted))
            return right, "CH1's peak at %.2f Hz %.2f dBV, CH2's at %.2f Hz %.2f dBV" % tuple(got)

        self.read_until("the peaks at 1000.0 +- 0.5 Hz -23.0 +- 0.2 dBV and 500.0 +- 0.5 Hz "
                        "-26.9 +- 0.2 dBV", peaks)

    def test_measurements_of_the_built_in_signal(self):
        self.start_scope("--demo")
        x, y, w, h = self.open_window("F4", "Measurements")
        # The numbers; tesseract reads the units less reliably than the digits.
        wanted = {"Frequency": (1000.00, None), "Period": (1.00, 2.00), "pp": (200.00, 100.00)}

        def rows(shot):
            text = read_text(shot, x, y, w, h)
            found = {}
            for line in text.splitlines():
                for name in wanted:
                    if line.strip().startswith(name):
                        found[name] = [float(v) for v in re.findall(r"-?\d+\.\d\d", line.split(":", 1)[-1])]
            # Until the history holds two buffers the frequency reads a dash.
            if len(found) != len(wanted) or not all(found.values()):
                return False, text
            right = all(found[name][:1] == [ch1] and (ch2 is None or found[name][1:2] == [ch2])
                        for name, (ch1, ch2) in wanted.items())
            return right, "read %s" % found

        self.read_until("the values %s (CH1, CH2)" % wanted, rows)


if __name__ == "__main__":
    sys.exit(scope.main("analysis.py BINARY [--reverse] [unittest arguments]", ["DISPLAY"],
                        ["xdotool", "import", "convert", "tesseract"]))
