#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end tests of the menu bar, and of a lost sound input that comes back.

Usage: menus.py PATH/TO/ostrel [--reverse] [unittest arguments, e.g. Menus.test_help_windows]

Run under scripts/with-test-env.sh --display --audio: a private Xvfb and a private
PulseAudio server that loops the known test signal (left 1 kHz sine +-9830, right 500 Hz
square +-6554) into the default source.  Each case starts its own scope in a working
directory of its own and drives its menus with real X input: Alt and a menu's letter, the
letters and Return inside a menu, clicks on the titles of the menu bar and on the items.
Nothing is placed by a fixed pixel of the menus: the titles and items are found where
tesseract reads their texts on a screenshot, a menu's window where xdotool sees it appear.

The inputs are told apart by the heights of their traces (scope.expected_span): the
server's signal (CH1 16 px, CH2 11 px at 200 mV/div), the built-in signal (CH1 1 kHz sine
+-100 mV: 20 px, CH2 500 Hz square +-50 mV: 10 px) and the WAV file the cases write (CH1
13 px, CH2 24 px).

LostInput records from a sound server of its own (scripts/test-sound-server.sh), stops
it and starts it again on the same socket a few times, and times how long the traces take
to come back; the times are printed.

On a failure the screenshot is saved as menus-<case>.png in the working directory and the
scope's log is printed.
"""

import math
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
import scope  # noqa: E402
from scope import (CH1_ZERO, CH2_ZERO, SCREEN, VDIV_CH1, CycleCounter, expected_span, sh,  # noqa: E402
                   start_process, stop_process)

KNOWN = (9830, 6554)  # raw peaks of the server's signal, CH1 and CH2
DEMO = (12400, 6200)  # of the built-in signal: 100 mV and 50 mV at the factor 1
FILE_SIGNAL = (8060, 14880)  # of the WAV file the cases write
TYPE_DELAY_MS = "20"  # between the keys xdotool types

SERVER_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                             "scripts", "test-sound-server.sh")
LOSSES = 4  # times LostInput stops the server
BACK_WITHIN = 10.0  # seconds from a new server's start to the traces; 3 s on a normal build


def spans(amps, mv_per_div=(200, 200), factor=1.0):
    """The rows the CH1 and CH2 traces of a signal of raw peaks `amps` span."""
    return (expected_span(CH1_ZERO, amps[0], mv_per_div[0], factor),
            expected_span(CH2_ZERO, amps[1], mv_per_div[1], factor))


def sine(amp, hz, rate=44100):
    return lambda n: -amp * math.sin(2 * math.pi * hz * n / rate)


def square(amp, hz, rate=44100):
    return lambda n: -amp if (n * hz) % rate < rate / 2 else amp


def words(text):
    return " ".join(text.split())


# --- Reading text on the screen ----------------------------------------------------------


def desk_area(shot, box):
    """The bytes of a box (x, y, w, h) of the desktop in a screenshot."""
    return shot.area(scope.Rect(box[0] - shot.ox, box[1] - shot.oy, box[2], box[3]))


def ocr_words(shot, box, scale=3, psm=6):
    """The words tesseract reads in a box (x, y, w, h) of the desktop: a list of (line,
    word, (x, y, w, h)), line a key shared by the words of a line, the box on the desktop."""
    x, y, w, h = box
    png = shot.convert("png:-", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                       "-colorspace", "Gray", "-resize", "%d%%" % (scale * 100))
    tsv = sh("tesseract", "stdin", "stdout", "--psm", str(psm), "tsv", input=png)
    out = []
    for row in tsv.decode(errors="replace").splitlines()[1:]:
        f = row.split("\t")
        if len(f) < 12 or f[0] != "5" or not f[11].strip():
            continue
        left, top, width, height = (int(v) for v in f[6:10])
        out.append((tuple(f[1:5]), f[11].strip(),
                    (x + left // scale, y + top // scale, -(-width // scale), -(-height // scale))))
    return out


def ocr_text(shot, box, scale=3):
    """The words tesseract reads in a box of the desktop, one space between each."""
    return " ".join(word for _, word, _ in ocr_words(shot, box, scale))


def is_notice(r, g, b):
    """Whether a pixel of the scope screen belongs to the notice over it: the screen's own
    colours have no red, the notice is light yellow (and blends of it with the screen)."""
    return r > 96


def notice_pixels(shot):
    """How many pixels of the scope screen belong to the notice over it."""
    data = shot.screen_bytes()
    return sum(1 for i in range(0, len(data), 3) if is_notice(*data[i:i + 3]))


def notice_text(shot):
    """The text tesseract reads in the notice over the scope screen, black on white."""
    data = shot.screen_bytes()
    mask = bytes(0 if is_notice(*data[i:i + 3]) else 255 for i in range(0, len(data), 3))
    pgm = b"P5 %d %d 255\n" % (SCREEN.w, SCREEN.h) + mask
    png = subprocess.run(["convert", "pgm:-", "-resize", "300%", "png:-"], input=pgm,
                         capture_output=True, check=True, timeout=20).stdout
    return words(sh("tesseract", "stdin", "stdout", "--psm", "6", input=png).decode(errors="replace"))


# --- The menus -------------------------------------------------------------------------------


class Popup:
    """An open menu: its window, its box (x, y, w, h) on the desktop and its items as
    tesseract read them on a screenshot, top to bottom: (text, box on the desktop)."""

    def __init__(self, window, box, shot):
        self.window, self.box = window, box
        # Read as one block of text, tesseract skips the highlighted item (the first,
        # when a menu opens by its key: light text on a dark bar); read as a column it
        # finds it. The items come from the first reading, those it missed from the second.
        lines = {}
        for read, psm in enumerate((6, 4)):
            for line, word, wbox in ocr_words(shot, box, psm=psm):
                lines.setdefault((read,) + line, []).append((wbox, word))
        rows = [sorted(found) for _, found in sorted(lines.items())]
        # The items' texts start in one column; a check mark is left of it.
        starts = sorted(row[0][0][0] for row in rows) if rows else [box[0]]
        self.text_left = max(starts, key=lambda x: sum(abs(s - x) <= 2 for s in starts))
        self.items = []
        for row in rows:
            text = [(b, word) for b, word in row if b[0] >= self.text_left - 2]
            if not text:
                continue
            y0 = min(b[1] for b, _ in row)
            y1 = max(b[1] + b[3] for b, _ in row)
            if any(y0 < b[1] + b[3] and b[1] < y1 for _, b in self.items):
                continue
            x1 = max(b[0] + b[2] for b, _ in text)
            self.items.append((" ".join(word for _, word in text),
                               (text[0][0][0], y0, x1 - text[0][0][0], y1 - y0)))
        self.items.sort(key=lambda item: item[1][1])

    def names(self):
        return [text for text, _ in self.items]

    def item(self, name):
        """The box of the first item whose text holds `name`."""
        for text, box in self.items:
            if name in text:
                return box
        raise AssertionError("no item %r in the menu: %s" % (name, self.names()))


class MenuCase(scope.Case):
    """A case that drives the menus of its scope."""

    def focus_main(self):
        """Put the pointer on the main window's menu bar, away from its titles, and the
        keyboard focus on the window (there is no window manager to give it)."""
        x, y, w, _ = self.scope.geometry
        sh("xdotool", "mousemove", str(x + w - 10), str(y + 4), "windowfocus", "--sync",
           self.scope.window)

    def focus(self, dialog):
        sh("xdotool", "windowfocus", "--sync", dialog.window)

    def press(self, *keys):
        sh("xdotool", "key", "--delay", "60", *keys)

    def type(self, text):
        sh("xdotool", "type", "--delay", TYPE_DELAY_MS, text)

    def titles(self):
        """{title: its box on the desktop} of the menu bar, read on a screenshot."""
        x, y, w, _ = self.scope.geometry
        bar = (x, y, w, self.scope.origin[1] - y)
        found = {}

        def check(shot):
            found.clear()
            found.update((word, wbox) for _, word, wbox in ocr_words(shot, bar, scale=4, psm=7))
            return set(found) >= {"File", "Input", "View", "Help"}, "the menu bar reads %s" % found
        self.wait_for("the menu bar's titles", check)
        return found

    def wait_popup(self, before, expect):
        """Wait for a menu to open: a window that was not visible in `before` lies just
        below the menu bar and a screenshot shows the items `expect` in it."""
        bar_bottom = self.scope.origin[1]

        def opened():
            self.scope.ensure_running()
            new = [w for w in scope.visible_windows(".*") if w not in before]
            boxes = [scope.window_geometry(w) for w in new]
            below = [(w, b) for w, b in zip(new, boxes) if abs(b[1] - bar_bottom) <= 2]
            return len(below) == 1, below[0] if len(below) == 1 else "new windows at %s" % boxes
        try:
            window, box = scope.wait_until("a menu below the menu bar", opened)
        except scope.WaitTimeout as exc:
            self.shot()
            self.fail_with_shot(str(exc))
        found = []

        def shows_items(shot):
            found[:] = [Popup(window, box, shot)]
            missing = [e for e in expect if not any(e in t for t in found[0].names())]
            return not missing, "the menu at %s reads %s; missing %s" % (box, found[0].names(), missing)
        self.wait_for("the items %s in the menu" % (expect,), shows_items)
        return found[0]

    def open_by_key(self, letter, expect):
        self.focus_main()
        before = scope.visible_windows(".*")
        self.press("alt+" + letter)
        return self.wait_popup(before, expect)

    def open_by_click(self, title, expect):
        box = self.titles()[title]
        before = scope.visible_windows(".*")
        scope.click_at(box[0] + box[2] // 2, box[1] + box[3] // 2)
        return self.wait_popup(before, expect)

    def wait_closed(self, window, what):
        try:
            scope.wait_until(what, lambda: (window not in scope.visible_windows(".*"), "still visible"))
        except scope.WaitTimeout as exc:
            self.shot()
            self.fail_with_shot(str(exc))

    def click_item(self, popup, name):
        x, y, w, h = popup.item(name)
        scope.click_at(x + w // 2, y + h // 2)
        self.wait_closed(popup.window, "the menu to close after choosing %r" % name)

    def checked_items(self, popup):
        """The items of a menu that show a check mark: dark pixels left of their text.
        The menu must have been opened with the mouse (no item highlighted)."""
        shot = self.shot()
        checked = []
        for text, (_, y, _, h) in popup.items:
            dark = sum(1 for x in range(popup.box[0] + 2, popup.text_left - 2)
                       for yy in range(y - 1, y + h + 1) if max(shot.desk_px(x, yy)) < 110)
            if dark:
                checked.append(text)
        return checked

    def file_dialog(self, caption):
        """The dialog `caption`, once it is shown, with the keyboard focus."""
        dialog = self.scope.dialog(caption)
        self.focus(dialog)
        return dialog

    def choose_input_by_key(self, letter):
        """Input menu, then the item of an underlined letter (Return: the first item)."""
        self.open_by_key("i", ["Default input", "Built-in test signal"])
        self.press(letter)

    def quit_by_key(self):
        """Ctrl+Q; wait for the scope to end and return its exit status."""
        self.focus_main()
        self.press("ctrl+q")
        try:
            status = self.scope.proc.wait(scope.POLL_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.shot()
            self.fail_with_shot("ostrel still runs %s s after Ctrl+Q" % scope.POLL_TIMEOUT)
        self.scope.stop()
        return status

    def wait_notice(self, phrase):
        """Wait for the notice over the screen to read `phrase`; return its text."""
        seen = []

        def says(shot):
            if notice_pixels(shot) == 0:
                return False, "no notice"
            seen.append(notice_text(shot))
            return phrase.lower() in seen[-1].lower(), "the notice reads %r" % seen[-1]
        self.wait_for("the notice %r over the screen" % phrase, says)
        return seen[-1]

    def write_wav(self, name, amps):
        path = os.path.join(self.workdir, name)
        scope.write_wav(path, 44100, [sine(amps[0], 1000), square(amps[1], 500)], 44100)
        return path


class Menus(MenuCase):
    shot_prefix = "menus"

    # Alt and the underlined letter open each menu below its title; Escape closes it.
    def test_keyboard_opens_each_menu(self):
        self.start_scope()
        titles = self.titles()
        cases = [
            ("f", "File", ["Open sound file", "Save picture", "Save sweep as CSV", "Copy picture",
                           "Quit"]),
            ("i", "Input", ["Default input", "Built-in test signal", "Sound file"]),
            ("v", "View", ["Measurements", "Spectrum"]),
            ("h", "Help", ["Contents", "About"]),
        ]
        for letter, title, items in cases:
            with self.subTest(title):
                popup = self.open_by_key(letter, items)
                tx = titles[title][0] + titles[title][2] // 2
                self.check(popup.box[0] <= tx < popup.box[0] + popup.box[2],
                           "the %s menu at %s is not below its title at %s"
                           % (title, popup.box, titles[title]))
                picture = desk_area(self.last, popup.box)
                self.press("Escape")
                self.wait_closed(popup.window, "the %s menu to close on Escape" % title)
                self.wait_for("the %s menu gone from the screen" % title, lambda shot: (
                    desk_area(shot, popup.box) != picture, "the menu's picture is still there"))
                self.press("Escape")  # leaves the menu bar too

    # Input menu: the server's signal, the built-in one (by the keyboard), the server's
    # again (by the mouse); the panel's setting holds across the changes.
    def test_input_changes_keep_the_panel(self):
        self.start_scope()
        self.scope.click(VDIV_CH1[1])  # CH1 at 100 mV/div
        mv = (100, 200)
        self.wait_for("the server's signal, CH1 at 100 mV/div", self.spans_are(*spans(KNOWN, mv)))

        self.choose_input_by_key("t")
        self.wait_for("the built-in signal, CH1 still at 100 mV/div", self.spans_are(*spans(DEMO, mv)))

        popup = self.open_by_click("Input", ["Default input", "Built-in test signal"])
        self.check(self.checked_items(popup) == ["Built-in test signal"],
                   "checked items of the Input menu: %s" % self.checked_items(popup))
        self.click_item(popup, "Default input")
        self.wait_for("the server's signal again, CH1 still at 100 mV/div",
                      self.spans_are(*spans(KNOWN, mv)))

    # Input > Sound file: a WAV file plays; a file that is not a sound says so over the
    # screen, and the file before it goes on.
    def test_sound_file_from_the_menu(self):
        wav = self.write_wav("signal.wav", FILE_SIGNAL)
        with open(os.path.join(self.workdir, "notes.txt"), "w") as f:
            f.write("These are not sounds.\n")
        self.start_scope()
        self.wait_for("the server's signal", self.spans_are(*spans(KNOWN)))

        self.choose_input_by_key("f")
        self.file_dialog("Open sound file")
        self.type(wav)
        self.press("Return")
        self.wait_for("the file's signal", self.spans_are(*spans(FILE_SIGNAL)))

        self.choose_input_by_key("f")
        self.file_dialog("Open sound file")
        self.type(os.path.join(self.workdir, "notes.txt"))
        self.press("Return")
        self.wait_notice("Cannot play the sound file")
        # The file before goes on: new buffer cycles, each with its signal.
        counter = CycleCounter(self)
        for _ in range(3):
            _, shot = counter.next()
            ok, detail = self.spans_are(*spans(FILE_SIGNAL))(shot)
            self.check(ok, "after the refused file: %s" % detail)

    # The built-in signal works at the factor 1; the others at the calibration file's,
    # which Quit writes unless the session never left the built-in signal.
    def test_calibration_factor_follows_the_input(self):
        live2, demo = spans(KNOWN, factor=2.0), spans(DEMO)
        cases = [
            # name, arguments, Ostrel.cal at the start, inputs chosen (Input menu letter,
            # spans), Ostrel.cal after Quit
            ("sound input, then the built-in signal", [], b"2.000\r\n",
             [(None, live2), ("t", demo), ("Return", live2), ("t", demo)], b"2.000\r\n"),
            ("--demo, then the sound input", ["--demo"], b"2.000\r\n",
             [(None, demo), ("Return", live2)], b"2.000\r\n"),
            ("--demo only", ["--demo"], None, [(None, demo)], None),
        ]
        for name, args, before, steps, after in cases:
            with self.subTest(name):
                self.workdir = tempfile.mkdtemp(prefix="cal-", dir=scope.Config.work_root)
                cal = os.path.join(self.workdir, "Ostrel.cal")
                if before is not None:
                    with open(cal, "wb") as f:
                        f.write(before)
                self.start_scope(*args)
                for letter, want in steps:
                    if letter:
                        self.choose_input_by_key(letter)
                    self.wait_for("%s after %s" % (want, letter or "the start"), self.spans_are(*want))
                if before is not None:
                    os.remove(cal)  # what Quit writes, not what was there
                self.assertEqual(self.quit_by_key(), 0, "exit status after Ctrl+Q")
                content = None
                if os.path.exists(cal):
                    with open(cal, "rb") as f:
                        content = f.read()
                self.assertEqual(content, after, "Ostrel.cal after Quit")

    # Help > Contents (keyboard) and Help > About (mouse) open their windows.
    def test_help_windows(self):
        self.start_scope("--demo")
        self.open_by_key("h", ["Contents", "About"])
        self.press("c")
        help_window = self.scope.dialog("Ostrel Help")
        x, y, w, _ = window_box = scope.window_geometry(help_window.window)
        self.wait_for("the help's first topic in the help window", lambda shot: (
            "Using Ostrel" in ocr_text(shot, (x, y, w, 60)), "the window at %s" % (window_box,)))
        self.focus(help_window)
        self.press("Escape")
        self.wait_closed(help_window.window, "the help window to close")

        popup = self.open_by_click("Help", ["Contents", "About"])
        self.click_item(popup, "About")
        about = self.scope.dialog("About Ostrel")
        x, y, w, h = scope.window_geometry(about.window)
        self.wait_for("the version in the About window", lambda shot: (
            "Version 1.01" in ocr_text(shot, (x, y, w, h // 3)), "not read"))
        self.focus(about)
        self.press("Escape")
        self.wait_closed(about.window, "the About window to close")

    # File > Save sweep as CSV (Ctrl+E) writes the sweep on the screen.
    def test_save_sweep_as_csv(self):
        self.start_scope()
        self.wait_for("the server's signal", self.spans_are(*spans(KNOWN)))
        path = os.path.join(self.workdir, "sweep.csv")
        self.focus_main()
        self.press("ctrl+e")
        dialog = self.file_dialog("Save sweep")
        self.press("ctrl+a")
        self.type(path)
        self.press("Return")
        self.wait_closed(dialog.window, "the dialog to close")
        try:
            scope.wait_until("%s to be written" % path, lambda: (os.path.exists(path), "no file"))
        except scope.WaitTimeout as exc:
            self.fail_with_shot(str(exc))
        with open(path) as f:
            rows = f.read().splitlines()
        self.assertEqual(rows[0], "time_ms,CH1_mV,CH2_mV")
        values = [[float(v) for v in row.split(",")] for row in rows[1:]]
        self.assertGreaterEqual(len(values), SCREEN.w - 1, "rows of a sweep across the screen")
        # The server's signal: CH1 +-9830 and CH2 +-6554 raw, 124 raw to the millivolt.
        for column, amp in ((1, KNOWN[0]), (2, KNOWN[1])):
            got = [row[column] for row in values]
            self.assertAlmostEqual(max(got), amp / scope.UNITS_PER_MV, delta=0.05)
            self.assertAlmostEqual(min(got), -amp / scope.UNITS_PER_MV, delta=0.05)


# --- A lost sound input ----------------------------------------------------------------------


class SoundServer:
    """scripts/test-sound-server.sh: a PulseAudio server of its own in the folder `world`,
    playing `wav`; when it answered and when its signal played (time.monotonic)."""

    def __init__(self, world, wav):
        self.times = {}
        self.log_path = os.path.join(world, "server.log")
        self.log = open(self.log_path, "ab")
        self.proc = start_process([SERVER_SCRIPT, world, wav], stdout=subprocess.PIPE,
                                  stderr=self.log, stdin=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            if line.strip():
                self.times.setdefault(line.split()[0].decode(), time.monotonic())

    def wait(self, word):
        """Wait for the line that starts with `word` ("server", "playing"); its time."""
        def attempt():
            if word in self.times:
                return True, self.times[word]
            if self.proc.poll() is not None:
                with open(self.log_path, "rb") as f:
                    log = f.read().decode(errors="replace")
                raise AssertionError("the sound server script ended with status %s before %r:\n%s"
                                     % (self.proc.returncode, word, log[-2000:]))
            return False, "not yet"
        return scope.wait_until("the sound server's %r" % word, attempt)

    def stop(self):
        status = stop_process(self.proc)
        self.reader.join(5)
        self.proc.stdout.close()
        self.log.close()
        return status


class LostInput(MenuCase):
    shot_prefix = "menus"

    def start_server(self, until="playing"):
        """Start a sound server in this case's world; wait for its line `until`."""
        server = SoundServer(self.world, os.environ["TESTENV_WAV"])
        self.addCleanup(server.stop)
        if until:
            server.wait(until)
        return server

    # The sound server stops and starts again a few times under a running scope: each
    # time the notice says the input is tried again, and the traces come back by
    # themselves and the notice goes.
    def test_lost_input_comes_back(self):
        # Short: the socket's path must fit in a sockaddr_un.
        self.world = tempfile.mkdtemp(prefix="snd", dir=scope.Config.work_root)
        server = self.start_server()
        self.start_scope(env={"PULSE_SERVER": "unix:%s/run/pulse/native" % self.world})
        self.wait_for("the server's signal", self.spans_are(*spans(KNOWN)))

        def back(shot):
            ok, detail = self.spans_are(*spans(KNOWN))(shot)
            notice = notice_pixels(shot)
            return ok and notice == 0, "%s; %d pixels of the notice" % (detail, notice)
        measured = []
        for loss in range(LOSSES):
            stopped = time.monotonic()
            self.assertEqual(server.stop(), 143, "the sound server script did not stop as asked")
            self.wait_notice("tried again every second")
            noticed = time.monotonic() - stopped

            server = self.start_server(until=None)
            answered = server.wait("server")
            recording = None  # when the notice went: the scope records again
            while True:
                taken = time.monotonic()
                shot = self.shot()
                ok, detail = self.spans_are(*spans(KNOWN))(shot)
                notice = notice_pixels(shot)
                if notice == 0 and recording is None:
                    recording = taken
                if ok and notice == 0:
                    break
                self.check(taken - answered < BACK_WITHIN + 10,
                           "the traces did not come back: %s; %d pixels of the notice" % (detail, notice))
            playing = server.wait("playing")
            measured.append((noticed, recording - answered, playing - answered, taken - answered))
            print("loss %d: noticed after %.2f s; after the new server answered: the notice gone "
                  "%.2f s, its signal playing %.2f s, the traces back %.2f s"
                  % ((loss + 1, ) + measured[-1]), file=sys.stderr)
        slow = [round(m[3], 2) for m in measured if m[3] > BACK_WITHIN]
        self.assertFalse(slow, "traces back later than %s s after the server answered" % BACK_WITHIN)


if __name__ == "__main__":
    sys.exit(scope.main(
        "menus.py PATH/TO/ostrel [--reverse] [unittest arguments]",
        needs_env=("DISPLAY", "PULSE_SERVER", "TESTENV_WAV"),
        tools=("xdotool", "import", "convert", "tesseract", "pactl", "pacat", "sox")))
