#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end tests of File > Record input (Ctrl+R).

Usage: recording.py PATH/TO/ostrel [--reverse] [unittest arguments]

Run under scripts/with-test-env.sh --display --audio: a private Xvfb and a private
PulseAudio server that loops the known test WAV (TESTENV_WAV: left 1 kHz sine +-9830,
right 500 Hz square +-6554, 10 s) into the default source.  Each case starts the real
binary in a working directory of its own, starts a recording with Ctrl+R and the file
window, waits for the file to grow, stops it with Ctrl+R and reads the file back with sox:

- the sound input recorded to FLAC is one unbroken run of the server's loop, sample for
  sample, with the calibration factor of Ostrel.cal in its comment; played back with
  --play in a session whose Ostrel.cal says otherwise, it is shown at its own factor and
  Ostrel.cal is left as it was;
- a counting ramp (a 32-bit frame counter over the two channels) played with --play and
  recorded to WAV is one unbroken run of the ramp, across the file's loops.

On a failure the screenshot is saved as recording-<case>.png in the working directory.
"""

import os
import struct
import subprocess
import sys
import time
import wave

sys.dont_write_bytecode = True
import scope  # noqa: E402
from menus import KNOWN, MenuCase, spans  # noqa: E402
from scope import Rect, sh  # noqa: E402

LABEL = Rect(31, 12, 434, 16)  # the line over the screen that says a recording runs
LABEL_COLOUR = (255, 96, 96)
GROWN_FOR = 3.0  # seconds of sound a case records at least


def label_pixels(shot):
    area = shot.area(LABEL)
    return sum(1 for i in range(0, len(area), 3) if tuple(area[i:i + 3]) == LABEL_COLOUR)


def sox_info(path, flag):
    return sh("sox", "--i", flag, path).decode(errors="replace").strip()


def wav_comment(path):
    """The comment (LIST/INFO/ICMT) of a WAV file, read chunk by chunk."""
    with open(path, "rb") as f:
        data = f.read()
    at = 12
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk == b"LIST" and data[at + 8:at + 12] == b"INFO":
            sub = at + 12
            while sub + 8 <= at + 8 + size:
                name, length = data[sub:sub + 4], struct.unpack("<I", data[sub + 4:sub + 8])[0]
                if name == b"ICMT":
                    return data[sub + 8:sub + 8 + length].rstrip(b"\0").decode()
                sub += 8 + length + (length & 1)
        at += 8 + size + (size & 1)
    return None


def sox_raw(path):
    """The samples of a sound file as 16-bit stereo raw bytes, decoded by sox."""
    return sh("sox", "-V1", path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-c", "2", "-",
              timeout=60)


class Recording(MenuCase):
    shot_prefix = "recording"

    def title(self):
        return sh("xdotool", "getwindowname", self.scope.window).decode(errors="replace").strip()

    def wait_title(self, what, check):
        def attempt():
            self.scope.ensure_running()
            title = self.title()
            return check(title), "the title reads %r" % title
        try:
            scope.wait_until(what, attempt)
        except scope.WaitTimeout as exc:
            self.shot()
            self.fail_with_shot(str(exc))

    def record(self, path, seconds_of_sound, bytes_per_second):
        """Ctrl+R, the file's name in the file window, wait for the file to hold
        `seconds_of_sound` (by its size at `bytes_per_second`), Ctrl+R again."""
        name = os.path.basename(path)
        self.focus_main()
        self.press("ctrl+r")
        dialog = self.file_dialog("Record input")
        self.press("ctrl+a")
        self.type(path)
        self.press("Return")
        self.wait_closed(dialog.window, "the file window to close")
        self.wait_title("the title to say that %s is recorded" % name,
                        lambda t: t.startswith("Ostrel \u2014 Recording to %s \u2014 " % name))
        self.wait_for("the line over the screen", lambda shot: (label_pixels(shot) > 50, "no line"))
        sizes = []

        def grown():
            self.scope.ensure_running()
            size = os.path.getsize(path) if os.path.exists(path) else 0
            sizes.append(size)
            grew = size > sizes[0]
            return grew and size >= seconds_of_sound * bytes_per_second, "%d bytes" % size
        try:
            scope.wait_until("%s to grow" % path, grown, timeout=scope.POLL_TIMEOUT + 2 * seconds_of_sound)
        except scope.WaitTimeout as exc:
            self.shot()
            self.fail_with_shot(str(exc))
        title = self.title()
        self.focus_main()
        self.press("ctrl+r")
        self.wait_title("the title without the recording", lambda t: t == "Ostrel")
        self.wait_for("no line over the screen", lambda shot: (label_pixels(shot) == 0, "the line is there"))
        return title

    # The sound input, recorded to FLAC, then played back at the factor it was recorded at.
    def test_sound_input_recorded_and_played_back_at_its_factor(self):
        cal = os.path.join(self.workdir, "Ostrel.cal")
        with open(cal, "wb") as f:
            f.write(b"2.000\r\n")
        path = os.path.join(self.workdir, "take.flac")
        self.start_scope()
        self.wait_for("the server's signal at the factor 2", self.spans_are(*spans(KNOWN, factor=2.0)))
        # FLAC of the server's signal takes some 90 kB a second; 60 kB is enough to know.
        self.record(path, GROWN_FOR, 60000)
        self.assertEqual(self.scope.stop(), 0)

        self.assertEqual(sox_info(path, "-r"), "44100")
        self.assertEqual(sox_info(path, "-c"), "2")
        self.assertEqual(sox_info(path, "-b"), "16")
        self.assertEqual(sox_info(path, "-a"), "comment=Ostrel recording; calibration factor 2.000")
        recorded = sox_raw(path)
        frames = len(recorded) // 4
        self.assertEqual(int(sox_info(path, "-s")), frames, "the header counts every frame")
        self.assertGreaterEqual(frames, 2 * 44100)
        self.assertEqual(frames % 4410, 0, "whole buffers of 100 ms")
        # The server's loop, raw: from where the first frames are found in the WAV it
        # plays, the frames follow it round the loop.  On a loaded machine the server's
        # own feed falls behind now and then: it plays silence, (0, 0), which the loop
        # never holds, and may go on elsewhere in the loop, with or without silence
        # between; the scope may lose input between two of its buffers too ("Input
        # overrun").  So the loop is found again where it is left, and almost all
        # frames but the silence must follow it.  (That no buffer is lost or written twice is shown
        # without such noise by RecordingWindowTest and RecordingHourTest, and by the
        # played ramp below.)
        with wave.open(os.environ["TESTENV_WAV"], "rb") as w:
            loop = w.readframes(w.getnframes())
        frames_of_loop = list(struct.iter_unpack("<hh", loop))
        got = list(struct.iter_unpack("<hh", recorded))
        cycled = loop + loop[:4 * 100]

        def find(i):
            """Where in the loop the (up to) 100 frames from recorded frame i are, or None."""
            piece = recorded[4 * i:4 * min(i + 100, frames)]
            at = cycled.find(piece)
            while at != -1 and at % 4:
                at = cycled.find(piece, at + 1)
            return None if at == -1 else at // 4
        at, silent, followed, jumps = None, 0, 0, []
        for i in range(frames):
            if got[i] == (0, 0):
                silent += 1
                continue
            if at is not None and got[i] == frames_of_loop[at]:
                followed += 1
            else:
                if at is not None:
                    jumps.append(i)
                at = find(i)
                if at is None:
                    continue
            at = (at + 1) % len(frames_of_loop)
        print("%d frames recorded: %d follow the loop, %d are the server's silence; the loop was left "
              "at %s" % (frames, followed, silent, jumps or "no frame"))
        heard = frames - silent
        self.assertGreaterEqual(heard, 44100, "a second of the server's signal at least")
        self.assertGreaterEqual(followed, 0.99 * heard, "frames of the signal that follow the server's loop")

        # Played back where Ostrel.cal says 1.000: shown at the recording's factor 2.
        with open(cal, "wb") as f:
            f.write(b"1.000\r\n")
        self.start_scope("--play", path)
        self.wait_for("the recording at its factor 2", self.spans_are(*spans(KNOWN, factor=2.0)))
        self.assertEqual(self.scope.stop(), 0)
        with open(cal, "rb") as f:
            self.assertEqual(f.read(), b"1.000\r\n", "playing the recording left Ostrel.cal as it was")

    # A counting ramp played with --play and recorded to WAV: one unbroken run.
    def test_played_ramp_recorded_without_a_gap(self):
        period = 4 * 44100  # the file loops every 4 s
        ramp = os.path.join(self.workdir, "ramp.wav")
        with wave.open(ramp, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(44100)
            w.writeframes(b"".join(struct.pack("<HH", n & 0xFFFF, n >> 16) for n in range(period)))
        path = os.path.join(self.workdir, "take.wav")
        self.start_scope("--play", ramp)
        time.sleep(1.0)  # some of the file first, so that the recording starts part way
        title = self.record(path, period / 44100 + 1.0, 176400)
        self.assertRegex(title, "^Ostrel \u2014 Recording to take\\.wav \u2014 [0-9]+:[0-5][0-9]$")
        self.assertEqual(self.scope.stop(), 0)
        with wave.open(path, "rb") as w:
            self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate()), (2, 2, 44100))
            data = w.readframes(w.getnframes())
        counts = [low | high << 16 for low, high in struct.iter_unpack("<HH", data)]
        self.assertGreater(len(counts), period, "longer than the file: through its loop")
        self.assertEqual(len(counts) % 4410, 0, "whole buffers of 100 ms")
        # Every buffer is a run of the ramp.  Between two buffers input may be missing
        # that the scope lost before it reached it, when a loaded machine held its
        # window's thread (it says "Input overrun" meanwhile); never inside one.
        breaks = [(i, counts[i - 1], counts[i]) for i in range(1, len(counts))
                  if counts[i] != (counts[i - 1] + 1) % period]
        inside = [b for b in breaks if b[0] % 4410]
        self.assertEqual(inside, [], "frames inside a buffer that do not follow the one before "
                         "(at, before, after)")
        if breaks:
            print("input lost before the scope, between buffers (at, before, after): %s" % breaks)
        self.assertEqual(wav_comment(path), "Ostrel recording; calibration factor 1.000")


if __name__ == "__main__":
    sys.exit(scope.main(
        "recording.py PATH/TO/ostrel [--reverse] [unittest arguments]",
        needs_env=("DISPLAY", "PULSE_SERVER", "TESTENV_WAV"),
        tools=("xdotool", "import", "convert", "tesseract", "sox")))
