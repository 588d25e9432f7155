#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program's --measure, with no display at all: the JSON it prints parses, names
the file whatever its name holds, and carries the figures of a sine with 1 % of third
harmonic; the table too; a file it cannot measure and a wrong command line end with
status 2 and say why.

Usage: MeasureCommandCheck.py PATH/TO/ostrel
"""

import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

PROGRAM = None


def write_wav(path, frames, third=0.01):
    """A 16-bit stereo WAV of `frames` frames: CH1 1 kHz at half full scale with `third`
    of third harmonic, CH2 500 Hz at a tenth of full scale."""
    with wave.open(os.fsdecode(path), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(44100)
        data = bytearray()
        for n in range(frames):
            x = 2 * math.pi * n / 44100
            left = 16384 * (math.sin(1000 * x + 0.3) + third * math.sin(3000 * x + 1.1))
            right = 3276.8 * math.sin(500 * x)
            data += struct.pack("<hh", round(left), round(right))
        w.writeframes(bytes(data))


def run(*args):
    """Runs the program with no display to be had: a QApplication would fail on xcb."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["QT_QPA_PLATFORM"] = "xcb"
    return subprocess.run([PROGRAM, *args], env=env, capture_output=True, timeout=120)


class Measure(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.good = os.path.join(os.fsencode(cls.dir.name), b"good.wav")
        write_wav(cls.good, 33000)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_json_of_any_file_name(self):
        names = [
            (b'a "quoted" name.wav', 'a "quoted" name.wav'),
            (b"back\\slash.wav", "back\\slash.wav"),
            (b"new\nline\ttab.wav", "new\nline\ttab.wav"),
            ("m\u00fcsik \u2014 \U0001f3b5.wav".encode(), "m\u00fcsik \u2014 \U0001f3b5.wav"),
            # Latin-1, not UTF-8: the byte that cannot be read stands as U+FFFD.
            (b"caf\xe9.wav", "caf\ufffd.wav"),
        ]
        with open(self.good, "rb") as f:
            content = f.read()
        for raw, shown in names:
            with self.subTest(name=shown):
                path = os.path.join(os.fsencode(self.dir.name), raw)
                with open(path, "wb") as f:
                    f.write(content)
                done = run("--measure", path, "--json")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, b"")
                result = json.loads(done.stdout.decode("utf-8"))
                self.assertEqual(result["file"], self.dir.name + "/" + shown)
                ch1, ch2 = result["channels"]
                self.assertEqual((ch1["channel"], ch2["channel"]), ("CH1", "CH2"))
                self.assertAlmostEqual(ch1["frequency_Hz"], 1000.0, delta=0.01)
                self.assertAlmostEqual(ch1["thd_percent"], 1.00, delta=0.02)
                self.assertAlmostEqual(ch1["harmonics_dBc"][1], -40.0, delta=0.1)
                self.assertEqual(len(ch1["harmonics_dBc"]), 4)
                # Half full scale: -6.02 dBFS peak and RMS (CH1's third harmonic adds 0.0004 dB).
                self.assertAlmostEqual(ch1["rms_dBFS"], -6.02, delta=0.01)
                self.assertAlmostEqual(ch2["frequency_Hz"], 500.0, delta=0.01)
                self.assertAlmostEqual(ch2["peak_dBFS"], -20.0, delta=0.01)

    def test_null_where_there_is_no_fundamental(self):
        path = os.path.join(os.fsencode(self.dir.name), b"square.wav")
        with wave.open(os.fsdecode(path), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(44100)
            w.writeframes(b"".join(struct.pack("<h", 8000 if (n // 22) % 2 else -8000) for n in range(40000)))
        done = run("--measure", path, "--json")
        self.assertEqual(done.returncode, 0, done.stderr)
        for channel in json.loads(done.stdout)["channels"]:
            for key in ("frequency_Hz", "thd_percent", "thd_dB", "thd_n_percent", "thd_n_dB", "sinad_dB",
                        "snr_dB", "enob_bits"):
                self.assertIsNone(channel[key], key)
            self.assertEqual(channel["harmonics_dBc"], [None] * 4)
            self.assertAlmostEqual(channel["peak_dBFS"], 20 * math.log10(8000 / 32768), delta=0.01)

    def test_table(self):
        done = run("--measure", self.good)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.decode("utf-8").splitlines()
        self.assertEqual(lines[0], "File: %s (32768 frames from 0.00 s)" % os.fsdecode(self.good))
        self.assertEqual(lines[1].split(), ["CH1", "CH2"])
        rows = {line.split()[0]: line.split()[1:] for line in lines[2:]}
        self.assertEqual(rows["Frequency"], ["1000.00Hz", "500.00Hz"])
        self.assertEqual(rows["H3"][0], "-40.00dBc")
        self.assertEqual(list(rows), ["Frequency", "RMS", "Peak", "THD", "THD+N", "SINAD", "SNR", "ENOB",
                                      "H2", "H3", "H4", "H5"])

    def test_what_cannot_be_measured_ends_with_status_2(self):
        short = os.path.join(os.fsencode(self.dir.name), b"short.wav")
        write_wav(short, 32767)
        cases = [
            (("--measure", os.path.join(os.fsencode(self.dir.name), b"missing.wav")), b"No such file"),
            (("--measure", short), b"fewer than 32768 frames"),
            (("--measure", self.good, "--from", "0.1"), b"from 0.10 s"),
            (("--measure", self.dir.name), b"cannot measure"),
            (("--json",), b"--json goes with --measure"),
            (("--measure", self.good, "--from", "x"), b"--from needs"),
        ]
        for args, reason in cases:
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 2, done.stdout)
                self.assertIn(reason, done.stderr)
                self.assertEqual(done.stdout, b"")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = sys.argv.pop(1)
    unittest.main()
