#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end acceptance tests of the real ostrel binary.

Usage: acceptance.py PATH/TO/ostrel [--reverse] [unittest arguments, e.g. Acceptance.test_freeze]

Run under scripts/with-test-env.sh --display --audio: a private Xvfb and a private
PulseAudio server that loops the known test signal (left 1 kHz sine +-9830, right 500 Hz
square +-6554) into the default source.  Each case starts its own scope in a working
directory of its own and drives it with real X input; what it shows is read back from
screenshots, the readouts with tesseract, and its calibration file "Ostrel.cal" from the
working directory (scope.py has the shared machinery).

Besides the known signal the suite plays streams of its own instead of it, the probes:
sines of +-12400 (20 pixels at 200 mV/div) with a period of exactly 97 frames, on both
channels alike, or on CH2 with a period of 89 frames (the drifting probe).  A 100 ms buffer
(4410 frames) holds 45 45/97 periods of the first, so an untriggered picture of it moves
from buffer to buffer while a triggered one stands still; triggered on CH1, the drifting
probe's CH2 still moves, which shows that new buffers are drawn.

Where a case asserts that something does not change (a frozen picture, a held single
shot), it first waits for the scope to run buffer cycles that hold the new input: it
measures how long the probe took to reach the screen, and counts cycles in the Cursor
readout (scope.CycleCounter) until three have run after twice that time.

On a failure the screenshot is saved as e2e-<case>.png in the working directory and the
scope's log is printed.
"""

import math
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
import scope  # noqa: E402
from scope import (ARM_BUTTON, CALIBRATE_BUTTON, CAL_CAPTION, CAL_CLOSE, CAL_CONTINUE,  # noqa: E402
                   CAL_EDIT, CAL_NOW, CH1_ZERO, CH2_BAR_DOWN, CH2_BAR_UP, CH2_ZERO, FREEZE_BOX,
                   MARKER, MARKER_DIF_LABEL, SCREEN, TRACE, TRIG_MODE, TRIG_POS, TRIG_ROW,
                   TRIG_SOURCE, UNITS_PER_MV, UNITS_PER_PX_200MV, VALUE_LABELS, VDIV_CH1,
                   VDIV_CH2, VIEW, CycleCounter, expected_span, same_picture, sh, start_process,
                   stop_process)

KNOWN_CH1_AMP = 9830  # the known signal's raw peaks
KNOWN_CH2_AMP = 6554
PROBE_AMP = 12400
PROBE_PERIOD = 97
DRIFT_PERIOD = 89  # CH2 of the drifting probe


def probe_value(n, period=PROBE_PERIOD):
    """Raw value of frame n of a probe sine."""
    return round(PROBE_AMP * math.sin(2 * math.pi * (n % period) / period))


# The probe's frame at which a rising-slope trigger on CH1 fires with the level bar at
# TRIG_ROW: the first value at or beyond the level after one short of it (a rising
# voltage is a falling value).
TRIG_VALUE = (TRIG_ROW - CH1_ZERO) * UNITS_PER_PX_200MV
PROBE_TRIG_FRAME = next(n for n in range(PROBE_PERIOD)
                        if probe_value(n) <= TRIG_VALUE < probe_value(n - 1))
PROBE_SPAN = expected_span(CH1_ZERO, PROBE_AMP), expected_span(CH2_ZERO, PROBE_AMP)


def probe_triggered_at(column, channels=(1, 2)):
    """A check: the screen shows the probe at the start settings with its trigger frame in
    `column` on the given channels: every column holds the point that the frame drawn
    there puts on the screen.  The last column is left out (a polyline's end point)."""
    def check(shot):
        cols = {1: shot.trace_columns(0, 200), 2: shot.trace_columns(200, SCREEN.h)}
        zero = {1: CH1_ZERO, 2: CH2_ZERO}
        wrong = []
        for x in range(SCREEN.w - 1):
            v = round(probe_value(PROBE_TRIG_FRAME + x - column) / UNITS_PER_PX_200MV)
            for ch in channels:
                if zero[ch] + v not in cols[ch].get(x, []):
                    wrong.append((ch, x, zero[ch] + v, sorted(cols[ch].get(x, []))))
        return not wrong, "%d points missing, e.g. (channel, column, row, rows there) %s" % (
            len(wrong), wrong[:4])
    return check


def probe_alone(shot):
    """A check: the screen shows the probe alone, untriggered: equal traces on the two
    channels, each with the probe's span, across the whole width.  Neither the known
    signal (a sine and a square) nor a buffer mixed of both passes."""
    c1, c2 = shot.trace_columns(0, 200), shot.trace_columns(200, SCREEN.h)
    rows = [y for ys in c1.values() for y in ys]
    span = (min(rows), max(rows)) if rows else None
    unequal = [x for x in range(SCREEN.w) if sorted(y + 200 for y in c1.get(x, [])) != sorted(c2.get(x, []))]
    ok = len(c1) >= SCREEN.w - 1 and span == PROBE_SPAN[0] and not unequal
    return ok, "CH1 in %d columns, rows %s (want %s); CH2 differs in %d columns" % (
        len(c1), span, PROBE_SPAN[0], len(unequal))


# --- Sound -------------------------------------------------------------------------------


def pactl(*args):
    return sh("pactl", *args).decode()


def sink_inputs():
    return [line.split("\t")[0] for line in pactl("list", "short", "sink-inputs").splitlines()
            if line.strip()]


class Probe:
    """Plays a probe WAV in a loop instead of the known signal until stop()."""

    def __init__(self, wav, known_input):
        self.known_input = known_input
        self.sox = self.pacat = None
        self.started = time.monotonic()  # the switch begins: not before this
        pactl("set-sink-input-mute", known_input, "1")
        before = set(sink_inputs())
        self.sox = start_process(["sox", "-q", wav, "-t", "raw", "-", "repeat", "-"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        # Half a second queued at the server, as for the known signal (scripts/lib/test-env.sh):
        # no gaps of silence when the machine keeps the feeder waiting.
        self.pacat = start_process(
            ["pacat", "--playback", "--raw", "--format=s16le", "--rate=44100",
             "--channels=2", "--latency-msec=500"],
            stdin=self.sox.stdout, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.sox.stdout.close()

        def attached():
            if self.pacat.poll() is not None:
                raise RuntimeError("pacat for the probe ended with %s" % self.pacat.returncode)
            return bool(set(sink_inputs()) - before), "no new playback stream"
        try:
            scope.wait_until("the probe stream at the sound server", attached)
        except Exception:
            self.stop()
            raise

    def stop(self):
        """Back to the known signal."""
        if self.known_input is None:
            return
        stop_process(self.pacat)
        stop_process(self.sox)
        self.sox = self.pacat = None
        pactl("set-sink-input-mute", self.known_input, "0")
        self.known_input = None


# --- The cases ---------------------------------------------------------------------------


class Acceptance(scope.Case):
    shot_prefix = "e2e"

    @classmethod
    def setUpClass(cls):
        inputs = sink_inputs()
        if len(inputs) != 1:
            raise RuntimeError("expected the known signal as the only playback stream, found %s"
                               % inputs)
        cls.known_input = inputs[0]
        cls.probe_wav = os.path.join(scope.Config.work_root, "probe.wav")
        # Whole periods only, so that looping is seamless.
        scope.write_wav(cls.probe_wav, 44100, [probe_value, probe_value], PROBE_PERIOD,
                        repeat=44100 * 10 // PROBE_PERIOD)
        cls.drift_wav = os.path.join(scope.Config.work_root, "drift.wav")
        scope.write_wav(cls.drift_wav, 44100,
                        [probe_value, lambda n: probe_value(n, DRIFT_PERIOD)],
                        PROBE_PERIOD * DRIFT_PERIOD,
                        repeat=44100 * 10 // (PROBE_PERIOD * DRIFT_PERIOD))

    def setUp(self):
        super().setUp()
        # The known signal alone, as the server started it.
        pactl("set-sink-input-mute", self.known_input, "0")
        self.assertEqual(sink_inputs(), [self.known_input], "playback streams at the start")
        self.start_scope()

    def play(self, wav):
        probe = Probe(wav, self.known_input)
        self.addCleanup(probe.stop)
        return probe

    def known_signal_shown(self):
        return self.spans_are(expected_span(CH1_ZERO, KNOWN_CH1_AMP),
                              expected_span(CH2_ZERO, KNOWN_CH2_AMP))

    def wait_for_probe_alone(self, probe):
        """Wait until the probe alone is on the screen; return how long it took from the
        switch to it (an upper bound of the delay from the sound server to the screen)."""
        self.wait_for("the probe alone on the screen", probe_alone)
        return time.monotonic() - probe.started

    def hold_across_input_change(self, counter, switched, delay, held, what):
        """The negative half of freeze and single shot: count buffer cycles until three
        have run that began twice `delay` after the input was switched at `switched` (by
        then the scope records the new input), and check on every screenshot meanwhile
        that the screen still shows `held`."""
        def unchanged(shot):
            self.check(same_picture(shot.screen_bytes(), held.screen_bytes()),
                       "%s changed when the input changed (%.1f s after the switch)"
                       % (what, time.monotonic() - switched))
        later = switched + 2 * delay
        cycles_after = 0
        while cycles_after < 3:
            moved, _ = counter.next(each=unchanged)
            cycles_after += moved >= later

    # Traces at the heights the volts/div and positions imply.
    def test_trace_heights(self):
        cases = [
            # name, clicks (position, count), undo clicks, CH1 (zero, mV/div), CH2 (zero, mV/div)
            ("start settings", [], [], (CH1_ZERO, 200), (CH2_ZERO, 200)),
            ("CH1 at 100mV/div", [(VDIV_CH1[1], 1)], [(VDIV_CH1[0], 1)],
             (CH1_ZERO, 100), (CH2_ZERO, 200)),
            ("CH2 at 50mV/div", [(VDIV_CH2[2], 1)], [(VDIV_CH2[0], 1)],
             (CH1_ZERO, 200), (CH2_ZERO, 50)),
            ("CH2 position 20 up", [(CH2_BAR_UP, 20)], [(CH2_BAR_DOWN, 20)],
             (CH1_ZERO, 200), (CH2_ZERO - 20, 200)),
        ]
        for name, clicks, undo, ch1, ch2 in cases:
            with self.subTest(name):
                for pos, count in clicks:
                    self.scope.click(pos, repeat=count)
                try:
                    want1 = expected_span(ch1[0], KNOWN_CH1_AMP, ch1[1])
                    want2 = expected_span(ch2[0], KNOWN_CH2_AMP, ch2[1])
                    self.wait_for("traces of %s" % name, self.spans_are(want1, want2))
                finally:
                    for pos, count in undo:
                        self.scope.click(pos, repeat=count)
        self.wait_for("traces back at the start settings", self.known_signal_shown())

    # A triggered signal stands still while new buffers are drawn.
    def test_triggered_sine_stands_still(self):
        self.play(self.drift_wav)
        self.wait_for("the drifting probe", self.spans_are(*PROBE_SPAN))
        seen = []

        def ch1_moves(shot):
            seen.append(shot.screen_bytes(0, 200))
            return (len(seen) > 1 and not same_picture(seen[-1], seen[-2]),
                    "CH1 the same in two screenshots")
        self.wait_for("the untriggered probe to move", ch1_moves)

        self.click_when_enabled(TRIG_SOURCE[1])
        first = self.wait_for("CH1 triggered at column 0", probe_triggered_at(0, channels=(1,)))
        still = first.screen_bytes(0, 200)
        ch2_pictures = [first.screen_bytes(200, SCREEN.h)]

        def ch2_moves(shot):
            self.check(same_picture(shot.screen_bytes(0, 200), still),
                       "the triggered CH1 trace moved while new buffers were drawn")
            picture = shot.screen_bytes(200, SCREEN.h)
            if not same_picture(picture, ch2_pictures[-1]):
                ch2_pictures.append(picture)
            return len(ch2_pictures) > 3, "%d CH2 pictures" % len(ch2_pictures)
        self.wait_for("three more buffers drawn (CH2 moving)", ch2_moves)

    # The centred trigger puts the crossing on column 220.
    def test_centred_trigger(self):
        self.play(self.probe_wav)
        self.click_when_enabled(TRIG_SOURCE[1])
        self.click_when_enabled(TRIG_POS[1])
        self.wait_for("the probe triggered at column 220", probe_triggered_at(220))

    # Freeze holds the picture while the input changes.
    def test_freeze(self):
        probe = self.play(self.probe_wav)
        delay = self.wait_for_probe_alone(probe)
        self.scope.click(FREEZE_BOX)
        counter = CycleCounter(self)

        def still(shot):
            _, later = counter.next()
            return same_picture(later.screen_bytes(), shot.screen_bytes()), "the picture moves"
        held = self.wait_for("the picture to stand still across a buffer cycle", still)
        self.check(probe_alone(held)[0], "the frozen picture is not the probe's: %s"
                   % probe_alone(held)[1])

        probe.stop()
        self.hold_across_input_change(counter, time.monotonic(), delay, held, "the frozen picture")

        self.scope.click(FREEZE_BOX)
        self.wait_for("the known signal after unfreezing", self.known_signal_shown())

    # Single shot captures once after "Arm trig." and holds it.
    def test_single_shot(self):
        probe = self.play(self.probe_wav)
        delay = self.wait_for_probe_alone(probe)
        self.click_when_enabled(TRIG_SOURCE[1])
        self.click_when_enabled(TRIG_MODE[2])
        self.click_when_enabled(ARM_BUTTON)
        held = self.wait_for("the captured probe, triggered at column 0", probe_triggered_at(0))

        counter = CycleCounter(self)
        probe.stop()
        self.hold_across_input_change(counter, time.monotonic(), delay, held,
                                      "the held single shot")

        self.click_when_enabled(ARM_BUTTON)
        self.wait_for("the known signal captured after arming again", self.known_signal_shown())

    # XY of two equal sines draws a diagonal line.
    def test_xy_diagonal(self):
        self.play(self.probe_wav)
        self.scope.click(VIEW[3])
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

    # Markers drawn where clicked, and their time and voltage difference.
    def test_markers(self):
        m1, m2 = (100, 70), (200, 150)
        self.scope.click_screen(*m1, button=1)
        self.scope.click_screen(*m2, button=3)

        def crosses(shot):
            pts = set(shot.mask(MARKER))
            found = [(x, y) for x, y in pts
                     if all((x + d, y) in pts and (x, y + d) in pts for d in range(-7, 8))
                     and not {(x - 8, y), (x + 8, y), (x, y - 8), (x, y + 8)} & pts]
            return sorted(found) == [m1, m2], "15-pixel crosses centred at %s" % sorted(found)
        self.wait_for("marker crosses at %s and %s" % (m1, m2), crosses)

        dt = (m1[0] - m2[0]) / 44.1
        dv = (m2[1] - m1[1]) * UNITS_PER_PX_200MV / UNITS_PER_MV
        self.ocr(MARKER_DIF_LABEL, 2, [round(dt, 2), round(dv, 2)], 0.011)

    # Max, Min and pp readouts of the known sine.
    def test_measurement_readouts(self):
        self.wait_for("the known signal", self.known_signal_shown())
        mv = KNOWN_CH1_AMP / UNITS_PER_MV
        for label, want in zip(VALUE_LABELS[1], (mv, -mv, 2 * mv)):
            with self.subTest(label=label):
                self.ocr(label, 1, [want], 0.1)

    # Calibration through the wizard, kept in Ostrel.cal across a restart.
    def test_calibration_round_trip(self):
        cal_file = os.path.join(self.workdir, "Ostrel.cal")
        self.assertFalse(os.path.exists(cal_file), "Ostrel.cal exists before any close")
        self.wait_for("the known signal", self.known_signal_shown())
        self.scope.click(CALIBRATE_BUTTON)
        dialog = self.scope.dialog(CAL_CAPTION)
        dialog.click(CAL_CONTINUE)
        dialog.click(CAL_EDIT)
        scope.type_text("200")
        dialog.click(CAL_NOW)

        def completed(shot):
            # The edit box (white inside) is hidden once the measurement is taken.
            white = sum(dialog.px(shot, CAL_EDIT[0] + dx, CAL_EDIT[1]) == (255, 255, 255)
                        for dx in range(-50, 50, 5))
            return white == 0, "the edit box is still shown"
        self.wait_for("the calibration to complete", completed)
        dialog.click(CAL_CLOSE)
        try:
            scope.wait_until("the calibration dialog to close", lambda: (not dialog.visible(), ""))
        except scope.WaitTimeout as exc:
            self.fail_with_shot(str(exc))
        factor = UNITS_PER_MV * 200 / (2 * KNOWN_CH1_AMP)
        self.wait_for("the traces at the new factor", self.spans_are(
            expected_span(CH1_ZERO, KNOWN_CH1_AMP, factor=factor),
            expected_span(CH2_ZERO, KNOWN_CH2_AMP, factor=factor)))

        status = self.scope.stop()
        self.assertEqual(status, 0, "ostrel did not close cleanly on SIGTERM:\n" + self.scope.log_tail())
        with open(cal_file, "rb") as f:
            content = f.read()
        self.assertRegex(content, rb"^1\.261\r?\n$", "content of Ostrel.cal")

        self.start_scope()
        stored = float(content)
        self.wait_for("the traces at the stored factor after a restart", self.spans_are(
            expected_span(CH1_ZERO, KNOWN_CH1_AMP, factor=stored),
            expected_span(CH2_ZERO, KNOWN_CH2_AMP, factor=stored)))


if __name__ == "__main__":
    sys.exit(scope.main(
        "acceptance.py PATH/TO/ostrel [--reverse] [unittest arguments]",
        needs_env=("DISPLAY", "PULSE_SERVER"),
        tools=("xdotool", "import", "convert", "tesseract", "pactl", "pacat", "sox")))
