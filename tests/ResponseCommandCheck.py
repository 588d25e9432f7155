#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program's --response through the private PulseAudio server of
scripts/with-test-env.sh --audio: the sweep on the program's own sound output, the
answer from its own sound input (the default source, testsink.monitor).

The device under test is a filter nobody here wrote: the one-pole low-pass of Debian's
cmt LADSPA plugins (lpf, id 1051) in a module-ladspa-sink whose master is the null sink,
with the response H(z) = (1 - c) / (1 - c z^-1), b = 2 - cos(2 pi fc / 44100),
c = b - sqrt(b^2 - 1), computed here from that formula. Its |H| is exactly 1/sqrt(2) at
fc: c solves c^2 - 2bc + 1 = 0, which is |H(fc)|^2 = 1/2 written out. The null sink
itself is a straight loopback, flat with either reference. Then what must fail: a sweep
played where the input does not hear it, one amplified past full scale by cmt's
amp_stereo, and a sound server that goes away while the sweep plays.

Usage: ResponseCommandCheck.py PATH/TO/ostrel
"""

import cmath
import math
import os
import signal
import subprocess
import sys
import time
import unittest

PROGRAM = None
FC = 1000.0


def pactl(*args):
    return subprocess.run(["pactl", *args], check=True, capture_output=True, timeout=20).stdout.decode()


def lowpass(hz, fc=FC):
    """The cmt lpf's response at hz, from its formula."""
    b = 2 - math.cos(2 * math.pi * fc / 44100)
    c = b - math.sqrt(b * b - 1)
    return (1 - c) / (1 - c * cmath.exp(-2j * math.pi * hz / 44100))


# What a loaded machine does to a sweep, which the program says and a second run may not meet.
CUT = ("the input lost samples", "the sound output ran dry")


def response(*args, tries=3):
    """Runs ostrel --response with args; (status, rows of (Hz, dB, degrees), stderr). A run
    whose sweep was cut (and says so) is run again, up to `tries` runs."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    for _ in range(tries):
        done = subprocess.run([PROGRAM, "--response", *args], env=env, capture_output=True, timeout=60)
        if not any(cut in done.stderr.decode() for cut in CUT):
            break
        print("cut, measured again: %s" % done.stderr.decode().strip())
    lines = done.stdout.decode().splitlines()
    rows = []
    if lines:
        assert lines[0] == "frequency_Hz,gain_dB,phase_deg", lines[0]
        rows = [tuple(float(v) for v in line.split(",")) for line in lines[1:]]
    return done.returncode, rows, done.stderr.decode()


def worst(rows, lo, hi, expected):
    """The largest |measured - expected| of gain (dB) and phase (degrees) from lo to hi Hz,
    each with its frequency."""
    gain = phase = (0.0, 0.0)
    for hz, db, deg in rows:
        if lo <= hz <= hi:
            h = expected(hz)
            g = abs(db - 20 * math.log10(abs(h)))
            p = abs(math.remainder(deg - math.degrees(cmath.phase(h)), 360))
            gain = max(gain, (g, hz))
            phase = max(phase, (p, hz))
    return gain, phase


def upper_half_power(rows):
    """Where the gain first falls 3.0103 dB below its largest value above it, interpolated
    in dB over log frequency."""
    peak = max(range(len(rows)), key=lambda i: rows[i][1])
    target = rows[peak][1] - 10 * math.log10(2)
    for (f0, g0, _), (f1, g1, _) in zip(rows[peak:], rows[peak + 1:]):
        if g0 >= target > g1:
            t = (g0 - target) / (g0 - g1)
            return math.exp(math.log(f0) + t * (math.log(f1) - math.log(f0)))
    return None


class Response(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The known signal the server plays is muted: only the sweep reaches the null sink.
        for line in pactl("list", "short", "sink-inputs").splitlines():
            pactl("set-sink-input-mute", line.split("\t")[0], "1")
        pactl("load-module", "module-ladspa-sink", "sink_name=dut", "sink_properties=device.description=DUT",
              "master=testsink", "plugin=cmt", "label=lpf", "control=%g" % FC)
        pactl("load-module", "module-ladspa-sink", "sink_name=loud", "sink_properties=device.description=Loud",
              "master=testsink", "plugin=cmt", "label=amp_stereo", "control=10")
        pactl("load-module", "module-null-sink", "sink_name=nowhere", "sink_properties=device.description=Nowhere")

    def test_the_ladspa_low_pass(self):
        status, rows, err = response("--output", "DUT", "--seconds", "2", "--level", "-10", "--reference", "sent")
        self.assertEqual(status, 0, err)
        self.assertEqual(err, "")
        self.assertAlmostEqual(rows[0][0], 20.0, delta=0.01)
        # 1/24 octave from one row to the next, up to the last below 20 kHz.
        self.assertLessEqual(rows[-1][0], 20000.0)
        self.assertGreater(rows[-1][0] * 2 ** (1 / 24), 20000.0)
        for (f0, _, _), (f1, _, _) in zip(rows, rows[1:]):
            self.assertAlmostEqual(math.log2(f1 / f0), 1 / 24, delta=1e-3)
        (gain, gain_at), _ = worst(rows, 20, 15000, lowpass)
        _, (phase, phase_at) = worst(rows, 20, 10000, lowpass)
        print("lpf: gain within %.4f dB (worst at %.0f Hz), phase within %.3f deg (worst at %.0f Hz)"
              % (gain, gain_at, phase, phase_at))
        self.assertLessEqual(gain, 0.1, "at %.0f Hz" % gain_at)
        self.assertLessEqual(phase, 2.0, "at %.0f Hz" % phase_at)
        upper = upper_half_power(rows)
        print("lpf: upper -3 dB point %.2f Hz" % upper)
        self.assertLessEqual(abs(upper - FC), 0.01 * FC)

    def test_a_straight_loopback_with_either_reference(self):
        for reference in ("sent", "ch2"):
            with self.subTest(reference=reference):
                status, rows, err = response("--output", "testsink", "--reference", reference)
                self.assertEqual(status, 0, err)
                (gain, gain_at), (phase, phase_at) = worst(rows, 20, 15000, lambda hz: 1.0)
                print("loopback, reference %s: flat within %.4f dB (worst at %.0f Hz), %.3f deg (worst at %.0f Hz)"
                      % (reference, gain, gain_at, phase, phase_at))
                self.assertLessEqual(gain, 0.05, "at %.0f Hz" % gain_at)
                self.assertLessEqual(phase, 1.0, "at %.0f Hz" % phase_at)

    def test_a_sink_that_runs_at_half_a_second(self):
        # A muted stream asks the sink for half a second of latency, and filter sinks hang
        # on it: the server then lost the first 60 to 420 frames of each new stream, which
        # cut the start of the sweep and read 20 Hz 0.1-0.7 dB off, more often with a short
        # sweep (its fade-in is shorter). Three runs of a one-second sweep.
        pactl("load-module", "module-null-sink", "sink_name=halfsecond",
              "sink_properties=device.description=Halfsecond")
        for name, label, control in (("lagfilter", "lpf", FC), ("lagamp", "amp_stereo", 10)):
            pactl("load-module", "module-ladspa-sink", "sink_name=" + name, "master=halfsecond",
                  "sink_properties=device.description=" + name, "plugin=cmt", "label=" + label,
                  "control=%g" % control)
        zero = open("/dev/zero", "rb")
        self.addCleanup(zero.close)
        feeder = subprocess.Popen(["pacat", "--playback", "--raw", "--device=halfsecond", "--format=s16le",
                                   "--rate=44100", "--channels=2", "--latency-msec=500"],
                                  stdin=zero, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            sink = next(line.split("\t")[0] for line in pactl("list", "short", "sinks").splitlines()
                        if line.split("\t")[1] == "halfsecond")
            muted = False
            deadline = time.monotonic() + 10
            while not muted and time.monotonic() < deadline:
                for line in pactl("list", "short", "sink-inputs").splitlines():
                    fields = line.split("\t")
                    if fields[1] == sink and fields[3] == "protocol-native.c":
                        pactl("set-sink-input-mute", fields[0], "1")
                        muted = True
                time.sleep(0.05)
            self.assertTrue(muted, "the half-second stream never reached its sink")
            for run in range(3):
                status, rows, err = response("--input", "halfsecond.monitor", "--output", "halfsecond",
                                             "--seconds", "1", "--reference", "sent")
                self.assertEqual(status, 0, err)
                (gain, gain_at), (phase, phase_at) = worst(rows, 20, 15000, lambda hz: 1.0)
                print("loopback at half a second, run %d: flat within %.4f dB (worst at %.0f Hz), %.3f deg "
                      "(worst at %.0f Hz)" % (run + 1, gain, gain_at, phase, phase_at))
                self.assertLessEqual(gain, 0.05, "at %.0f Hz" % gain_at)
                self.assertLessEqual(phase, 1.0, "at %.0f Hz" % phase_at)
        finally:
            feeder.kill()
            feeder.wait()

    def test_what_cannot_be_measured_is_said(self):
        cases = [
            # (output, what the message holds)
            ("Nowhere", "No response: the input stayed silent"),
            ("Loud", "The input clipped on CH1: lower the level"),
            ("no such device", 'No sound output device has "no such device" in its name'),
        ]
        for output, said in cases:
            with self.subTest(output=output):
                status, rows, err = response("--output", output, "--seconds", "1")
                self.assertEqual(status, 2)
                self.assertEqual(rows, [])
                self.assertIn(said, err)
                self.assertTrue(err.startswith("ostrel: "), err)

    def test_the_sound_server_lost_during_the_sweep(self):
        # Last: the server does not come back.
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        # The filters' own streams into the null sink play too.
        playing = pactl("list", "sink-inputs").count("Mute: no")
        run = subprocess.Popen([PROGRAM, "--response", "--output", "testsink", "--seconds", "6"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # Once the sweep plays (one more stream that is not muted), and a second into it.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and run.poll() is None:
            inputs = pactl("list", "sink-inputs")
            if inputs.count("Mute: no") > playing:
                break
            time.sleep(0.05)
        time.sleep(1.0)
        os.kill(int(os.environ["TESTENV_PULSE_PID"]), signal.SIGKILL)
        try:
            out, err = run.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            run.kill()
            run.communicate()
            self.fail("--response did not end within 20 s of the server's loss")
        self.assertEqual(run.returncode, 2, err)
        self.assertEqual(out, b"")
        self.assertIn(b"ostrel: The measurement stopped: ", err)
        print("server lost: %s" % err.decode().strip())


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: ResponseCommandCheck.py PATH/TO/ostrel")
    PROGRAM = sys.argv.pop(1)
    # The half-second sink first: its fault showed less often once other sweeps had played.
    names = ["test_a_sink_that_runs_at_half_a_second", "test_the_ladspa_low_pass",
             "test_a_straight_loopback_with_either_reference", "test_what_cannot_be_measured_is_said",
             "test_the_sound_server_lost_during_the_sweep"]
    suite = unittest.TestSuite(Response(name) for name in names)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
