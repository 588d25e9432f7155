#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Step-to-screen latency of oscilloscope programs, measured from outside.

Run through scripts/latency.sh, which provides the private X display and the private
PulseAudio server whose default source is the pipe source fed here.

A feeder process writes 44.1 kHz s16le stereo into the pipe source in 5 ms chunks,
paced to real time (each chunk is handed over when its first frame is due, so never
more than 5 ms ahead).  The signal alternates a quiet second (silence) and a loud
second (a 1 kHz sine at half scale in both channels); every quiet second is made
longer by a random 0-100 ms so that the steps fall at random phases of a program's
buffers.  Both sides derive the instants from the same seed.

Each program is started in turn while the same feeder keeps running.  For every
quiet-to-loud step, the program's scope area is read through X (get_image) during the
second half of the quiet second: every bright pixel seen there is "quiet" (the flat
trace, graticule, labels).  From the step on, the area is read as fast as possible
until at least --threshold bright pixels show that were never bright in the quiet
second (a changing readout digit is far fewer).  The latency is the time from the
instant the first loud frame is due to the middle of that read.  The read before it
saw nothing, so the resolution is one read (about 1 ms on an idle machine; the median
read time is reported, as is the machine's load average: other work delays the
programs, the X server and the reads alike).

CPU use of the program is taken from /proc/PID/stat over the measured steps and,
with --cpu-seconds, over a separate stretch without any screen reads.

Redraws per second (--redraw-seconds) are counted before the steps through the X
DAMAGE extension: every drawing into the program's window is reported, so a redraw
counts even when it draws the same picture again.  A drawing counts as a redraw of
the screen when it covers at least half of the plot area; drawings reported in the
same millisecond count once.
"""

import argparse
import json
import math
import os
import random
import re
import signal
import statistics
import struct
import subprocess
import sys
import time

RATE = 44100
CHANNELS = 2
FRAME_BYTES = 2 * CHANNELS
CHUNK_FRAMES = RATE * 5 / 1000  # 5 ms (220.5 frames: chunk edges are rounded)
SINE_HZ = 1000
SINE_PERIOD_FRAMES = 441  # 10 periods of 1 kHz at 44.1 kHz
AMPLITUDE = 16384
QUIET_S = 1.0
LOUD_S = 1.0
JITTER_S = 0.1
NS = 1_000_000_000


def schedule(seed):
    """Yields (quiet_start, step, loud_end) frame numbers forever, from frame 0."""
    rng = random.Random(seed)
    frame = 0
    while True:
        quiet = int(QUIET_S * RATE) + rng.randrange(int(JITTER_S * RATE))
        step = frame + quiet
        end = step + int(LOUD_S * RATE)
        yield frame, step, end
        frame = end


def frame_ns(t0, frame):
    return t0 + frame * NS // RATE


# ---------------------------------------------------------------- the feeder


def feed(fifo, seed, ready_fd):
    """Writes the signal into FIFO in real time until killed."""
    period = b"".join(
        struct.pack("<hh", v, v)
        for v in (round(AMPLITUDE * math.sin(2 * math.pi * SINE_HZ * n / RATE)) for n in range(SINE_PERIOD_FRAMES)))
    table = period * 2
    fd = os.open(fifo, os.O_WRONLY)
    segments = schedule(seed)
    quiet_start, step, end = next(segments)
    t0 = time.monotonic_ns() + 20_000_000
    os.write(ready_fd, f"{t0}\n".encode())
    os.close(ready_fd)
    late_max = 0
    k = 0
    while True:
        a = round(k * CHUNK_FRAMES)
        b = round((k + 1) * CHUNK_FRAMES)
        due = frame_ns(t0, a)
        now = time.monotonic_ns()
        if now < due:
            time.sleep((due - now) / NS)
        else:
            late_max = max(late_max, now - due)
        parts = []
        f = a
        while f < b:
            if f >= end:
                quiet_start, step, end = next(segments)
            if f < step:
                n = min(b, step) - f
                parts.append(bytes(n * FRAME_BYTES))
            else:
                n = min(b, end) - f
                i = (f % SINE_PERIOD_FRAMES) * FRAME_BYTES
                parts.append(table[i:i + n * FRAME_BYTES])
            f += n
        os.write(fd, b"".join(parts))
        k += 1


# ---------------------------------------------------------------- X screen reads


class Screen:
    """Reads a rectangle of a window as a set of bright pixels (an int bitmap)."""

    def __init__(self, display, window, x, y, w, h, bright):
        from Xlib import X
        self.X = X
        self.window = window
        self.rect = (x, y, w, h)
        img = window.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF)
        if len(img.data) != w * h * 4:
            raise RuntimeError(f"unexpected image format: depth {img.depth}, {len(img.data)} bytes for {w}x{h}")
        # One byte per pixel after slicing out a colour channel; 1 where bright.
        self.table = bytes(1 if v >= bright else 0 for v in range(256))

    def grab(self):
        x, y, w, h = self.rect
        data = self.window.get_image(x, y, w, h, self.X.ZPixmap, 0xFFFFFFFF).data
        # 32 bits per pixel, B G R X: a pixel is bright if any colour is.
        bits = 0
        for c in range(3):
            bits |= int.from_bytes(data[c::4].translate(self.table), "little")
        return bits

    def grab_raw(self):
        x, y, w, h = self.rect
        return self.window.get_image(x, y, w, h, self.X.ZPixmap, 0xFFFFFFFF).data


def find_window(display, pattern, timeout_s):
    """The viewable top-level window whose name matches pattern."""
    root = display.screen().root
    rx = re.compile(pattern)
    atom_net_name = display.intern_atom("_NET_WM_NAME")
    atom_utf8 = display.intern_atom("UTF8_STRING")
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        for w in root.query_tree().children:
            try:
                if w.get_attributes().map_state != 2:  # IsViewable
                    continue
                names = []
                p = w.get_full_property(atom_net_name, atom_utf8)
                if p:
                    names.append(p.value.decode("utf-8", "replace") if isinstance(p.value, bytes) else str(p.value))
                n = w.get_wm_name()
                if n:
                    names.append(n if isinstance(n, str) else n.decode("latin-1"))
                if any(rx.search(n) for n in names):
                    g = w.get_geometry()
                    if g.width > 50 and g.height > 50:
                        return w
            except Exception:  # a window that went away while we looked
                continue
        time.sleep(0.05)
    return None


# ---------------------------------------------------------------- programs


def loadavg():
    """The machine's 1-minute load average: other work disturbs the timing."""
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def thread_switches(pid):
    """Context switches so far of each thread of pid, by thread name: how often it wakes."""
    counts = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return counts
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                # A voluntary switch is a sleep: each one ends in a wake-up.
                n = sum(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches"))
        except OSError:
            continue
        counts[f"{name}/{tid}"] = n
    return counts


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


class Program:
    def __init__(self, name, argv, title, area, env=None):
        self.name = name
        self.argv = argv
        self.title = title
        self.area = area  # None: found on the window (see locate_plot_frame)
        self.env = env or {}


def locate_plot_frame(raw, w, h):
    """xoscope's plot area: the inside of the light rectangle whose sides are long.

    Its frame is drawn in white/light grey; the graticule inside is red, the channel
    boxes beside it are short and the (light) menu bar has no long vertical lines.
    Returns (x, y, w, h) inside the frame, or None."""
    def light(x, y):
        i = 4 * (y * w + x)
        return min(raw[i:i + 3]) >= 160

    def longest_run(x):
        best = (0, 0)
        start = None
        for y in range(h + 1):
            if y < h and light(x, y):
                if start is None:
                    start = y
            elif start is not None:
                if y - start > best[1] - best[0]:
                    best = (start, y)
                start = None
        return best

    runs = {x: longest_run(x) for x in range(w)}
    cols = [x for x, (a, b) in runs.items() if b - a >= h // 2]
    if len(cols) < 2:
        return None
    x0, x1 = min(cols), max(cols)
    y0, y1 = runs[x0][0], runs[x0][1] - 1
    if x1 - x0 < 50:
        return None
    return x0 + 1, y0 + 1, x1 - x0 - 1, y1 - y0 - 1


class Stopper:
    """Every process started here, stopped by pid on exit (newest first)."""

    def __init__(self):
        self.procs = []

    def add(self, p):
        self.procs.append(p)
        return p

    def stop(self, p):
        if p.poll() is None:
            try:
                p.terminate()
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if p in self.procs:
            self.procs.remove(p)

    def stop_all(self):
        for p in reversed(list(self.procs)):
            self.stop(p)


def sleep_until(t_ns):
    d = t_ns - time.monotonic_ns()
    if d > 0:
        time.sleep(d / NS)


def count_redraws(window_id, area, seconds):
    """Redraws per second of the plot area AREA (x, y, w, h) of the window, over SECONDS."""
    from Xlib import display as xdisplay
    from Xlib.ext import damage
    d = xdisplay.Display()
    try:
        if not d.has_extension("DAMAGE"):
            return None
        d.damage_query_version()
        win = d.create_resource_object("window", window_id)
        dmg = win.damage_create(damage.DamageReportRawRectangles)
        d.flush()
        x, y, w, h = area
        stamps = set()
        end = time.monotonic_ns() + int(seconds * NS)
        while time.monotonic_ns() < end:
            while d.pending_events():
                ev = d.next_event()
                a = getattr(ev, "area", None)
                if a is None:
                    continue
                ix = max(0, min(x + w, a.x + a.width) - max(x, a.x))
                iy = max(0, min(y + h, a.y + a.height) - max(y, a.y))
                if 2 * ix * iy >= w * h:
                    stamps.add(ev.timestamp)
            time.sleep(0.002)
        d.damage_destroy(dmg)
        d.flush()
        return len(stamps) / seconds
    finally:
        d.close()


def measure(prog, args, t0, seed, stopper, log):
    from Xlib import display as xdisplay

    env = dict(os.environ)
    env.update(prog.env)
    rundir = os.path.join(args.workdir, prog.name)
    os.makedirs(rundir, exist_ok=True)
    out = open(os.path.join(rundir, "output.log"), "wb")
    started = time.monotonic_ns()
    p = stopper.add(subprocess.Popen(prog.argv, cwd=rundir, env=env, stdout=out, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL))
    result = {"program": prog.name, "argv": prog.argv, "env": prog.env, "latencies_ms": [], "steps_ns": [],
              "misses": 0, "early": 0}
    try:
        d = xdisplay.Display()
        win = find_window(d, prog.title, 20)
        if win is None:
            raise RuntimeError(f"{prog.name}: no window named /{prog.title}/ within 20 s "
                               f"(exit status {p.poll()}; see {out.name})")
        geo = win.get_geometry()
        # Let it start recording and settle (the first buffers of a new stream are
        # not representative).
        time.sleep(args.settle)
        if prog.area:
            x, y, w, h = prog.area
        else:
            raw = win.get_image(0, 0, geo.width, geo.height, 2, 0xFFFFFFFF).data
            box = locate_plot_frame(raw, geo.width, geo.height)
            if not box:
                raise RuntimeError(f"{prog.name}: cannot find the plot area in its window")
            x, y, w, h = box
        # What the server reports about the program's recording stream.
        so = subprocess.run(["pactl", "list", "source-outputs"], capture_output=True, text=True).stdout
        with open(os.path.join(rundir, "source-outputs.txt"), "w") as f:
            f.write(so)
        result["stream"] = "; ".join(m.strip() for m in re.findall(r"(?m)^\s*(?:Sample Specification):.*$", so))
        if args.verbose:
            log(f"{prog.name}: stream {result['stream']}; screen area {x},{y} {w}x{h} in a {geo.width}x{geo.height} window")
        result["window"] = [geo.width, geo.height]
        result["area"] = [x, y, w, h]
        screen = Screen(d, win, x, y, w, h, args.bright)
        if args.shots:
            save_ppm(os.path.join(args.shots, f"{prog.name}-window.ppm"),
                     win.get_image(0, 0, geo.width, geo.height, 2, 0xFFFFFFFF).data, geo.width, geo.height)

        if args.redraw_seconds > 0:
            result["redraws_per_s"] = count_redraws(win.id, (x, y, w, h), args.redraw_seconds)
            if args.verbose:
                log(f"{prog.name}: {result['redraws_per_s']} redraws/s")

        hz = os.sysconf("SC_CLK_TCK")
        if args.cpu_seconds > 0:
            c0, w0 = cpu_ticks(p.pid), time.monotonic_ns()
            time.sleep(args.cpu_seconds)
            c1, w1 = cpu_ticks(p.pid), time.monotonic_ns()
            result["cpu_quiet_percent"] = 100 * (c1 - c0) / hz / ((w1 - w0) / NS)
            result["cpu_quiet_seconds"] = (w1 - w0) / NS

        # The steps whose quiet second starts from now on; the first is a warm-up.
        now = time.monotonic_ns()
        steps = []
        for q, s, e in schedule(seed):
            if frame_ns(t0, q) > now + 50_000_000:
                steps.append((frame_ns(t0, q), frame_ns(t0, s), frame_ns(t0, e)))
            if len(steps) == args.steps + 1:
                break
        grab_times = []
        c0 = w0 = None
        for i, (q, s, e) in enumerate(steps):
            if i == 1:
                c0, w0 = cpu_ticks(p.pid), time.monotonic_ns()
                load0 = loadavg()
                switches0 = thread_switches(p.pid)
            if p.poll() is not None:
                raise RuntimeError(f"{prog.name} exited with status {p.returncode}; see {out.name}")
            # The quiet picture: everything bright in the second half of the quiet second.
            sleep_until(q + (s - q) // 2)
            mask = 0
            while time.monotonic_ns() < s - 25_000_000:
                mask |= screen.grab()
                time.sleep(0.02)
            # The step: read as fast as the server answers.
            seen = None
            previous = None
            while True:
                t = time.monotonic_ns()
                if t > s + args.timeout * 1_000_000:
                    break
                bits = screen.grab()
                t_end = time.monotonic_ns()
                grab_times.append(t_end - t)
                new = (bits & ~mask).bit_count()
                if new >= args.threshold:
                    if t < s:
                        result["early"] += 1  # should not happen: the quiet picture missed something
                        mask |= bits
                        continue
                    # The picture is from some instant during the read: take its middle
                    # (a read is ~1 ms on an idle machine, longer when the server is busy).
                    seen = ((t + t_end) // 2 - s) / 1e6
                    result.setdefault("read_ms_at_step", []).append(round((t_end - t) / 1e6, 2))
                    break
                previous = t
            if i == 0:
                log(f"{prog.name}: warm-up step {'seen after %.0f ms' % seen if seen is not None else 'not seen'}")
                continue
            result["steps_ns"].append(s)
            if seen is None:
                result["misses"] += 1
                result["latencies_ms"].append(None)
                log(f"{prog.name}: step {i} not seen within {args.timeout} ms")
            else:
                result["latencies_ms"].append(round(seen, 2))
                if args.verbose:
                    log(f"{prog.name}: step {i}: {seen:.1f} ms (previous read "
                        f"{'%.1f' % ((t - previous) / 1e6) if previous else '-'} ms before)")
        c1, w1 = cpu_ticks(p.pid), time.monotonic_ns()
        result["load"] = [load0, loadavg()]
        switches1 = thread_switches(p.pid)
        span = (w1 - w0) / NS
        result["wakeups_per_s"] = {k.split("/")[0] + "/" + k.split("/")[1]: round((v - switches0[k]) / span, 1)
                                   for k, v in switches1.items() if k in switches0 and v > switches0[k]}
        result["cpu_percent"] = 100 * (c1 - c0) / hz / ((w1 - w0) / NS)
        result["cpu_seconds"] = (w1 - w0) / NS
        result["read_ms_median"] = round(statistics.median(grab_times) / 1e6, 2) if grab_times else None
        d.close()
    finally:
        stopper.stop(p)
        out.close()
    return result


def save_ppm(path, data, w, h):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        rgb = bytearray(w * h * 3)
        rgb[0::3] = data[2::4]
        rgb[1::3] = data[1::4]
        rgb[2::3] = data[0::4]
        f.write(rgb)


def percentile(values, p):
    """The p-th percentile (nearest rank)."""
    v = sorted(values)
    return v[max(0, math.ceil(p / 100 * len(v)) - 1)]


def summary(r):
    lat = [v for v in r["latencies_ms"] if v is not None]
    if not lat:
        return f"{r['program']:<10} no step seen ({r['misses']} missed)"
    q = ""
    if r.get("redraws_per_s") is not None:
        q += f", {r['redraws_per_s']:.1f} redraws/s"
    if "cpu_quiet_percent" in r:
        q += f", {r['cpu_quiet_percent']:.2f} % over {r['cpu_quiet_seconds']:.0f} s without reads"
    return (f"{r['program']:<10} median {statistics.median(lat):6.1f} ms  min {min(lat):6.1f}  "
            f"p90 {percentile(lat, 90):6.1f}  max {max(lat):6.1f}  "
            f"n {len(lat)}{' (%d missed)' % r['misses'] if r['misses'] else ''}"
            f"{' (%d early reads)' % r['early'] if r['early'] else ''}  "
            f"CPU {r['cpu_percent']:.2f} % of a core over {r['cpu_seconds']:.0f} s{q}  "
            f"(one read {r['read_ms_median']} ms; load {r['load'][0]:.1f}..{r['load'][1]:.1f}; "
            f"{sum(r['wakeups_per_s'].values()):.0f} thread wake-ups/s)")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description="Step-to-screen latency of Ostrel and xoscope (run via scripts/latency.sh).")
    ap.add_argument("--fifo", required=True, help="the pipe source's FIFO (given by latency.sh)")
    ap.add_argument("--workdir", required=True, help="private directory for the programs' files (given by latency.sh)")
    ap.add_argument("--programs", default="ostrel,ostrel-fast,xoscope",
                    help="comma-separated, measured in this order (ostrel-fast: Ostrel with --fast-refresh)")
    ap.add_argument("--ostrel", default=os.path.join(root, "build-perf", "ostrel"), help="the Ostrel binary")
    ap.add_argument("--ostrel-env", action="append", default=[], metavar="NAME=VALUE",
                    help="environment for Ostrel only (repeatable)")
    ap.add_argument("--xoscope-args", default="", help="extra arguments for xoscope")
    ap.add_argument("--steps", type=int, default=30, help="quiet-to-loud steps per program (plus one warm-up)")
    ap.add_argument("--threshold", type=int, default=300, help="new bright pixels that make a trace")
    ap.add_argument("--bright", type=int, default=160, help="a pixel is bright when a colour reaches this")
    ap.add_argument("--timeout", type=int, default=800, help="ms after a step before it counts as missed")
    ap.add_argument("--settle", type=float, default=2.0, help="seconds between the window appearing and the steps")
    ap.add_argument("--cpu-seconds", type=float, default=0, help="also measure CPU over this long without reads")
    ap.add_argument("--redraw-seconds", type=float, default=5, help="count redraws over this long (0: not)")
    ap.add_argument("--seed", type=int, default=None, help="seed of the step instants (default: random)")
    ap.add_argument("--json", help="write the results here")
    ap.add_argument("--shots", help="save a picture of each window (PPM) in this directory")
    ap.add_argument("--verbose", "-v", action="store_true")
    args = ap.parse_args()

    def log(msg):
        print(msg, file=sys.stderr, flush=True)

    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    programs = {
        # Ostrel's screen: 442x401 at (27, 10) in its window.
        "ostrel": Program("ostrel", [args.ostrel], r"^Ostrel$", (27, 10, 442, 401),
                          dict(kv.split("=", 1) for kv in args.ostrel_env)),
        "ostrel-fast": Program("ostrel-fast", [args.ostrel, "--fast-refresh"], r"^Ostrel$", (27, 10, 442, 401),
                               dict(kv.split("=", 1) for kv in args.ostrel_env)),
        # xoscope in its default settings reads ALSA's "default" device, which is
        # PulseAudio's default source when a server runs.
        "xoscope": Program("xoscope", ["xoscope"] + args.xoscope_args.split(), r"^Xoscope$", None),
    }
    chosen = [programs[n] for n in args.programs.split(",") if n]

    stopper = Stopper()

    def on_signal(signum, _frame):
        raise SystemExit(128 + signum)

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, on_signal)

    results = []
    try:
        r, w = os.pipe()
        feeder = stopper.add(subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--feed", args.fifo, str(seed), str(w)],
            pass_fds=(w,), stdin=subprocess.DEVNULL))
        os.close(w)
        with os.fdopen(r) as f:
            line = f.readline()
        if not line:
            raise RuntimeError("the feeder did not start")
        t0 = int(line)
        log(f"feeding {args.fifo} (seed {seed})")
        for prog in chosen:
            res = measure(prog, args, t0, seed, stopper, log)
            results.append(res)
            log(summary(res))
            if feeder.poll() is not None:
                raise RuntimeError(f"the feeder stopped (status {feeder.returncode})")
    finally:
        stopper.stop_all()

    print(f"Screen latency from a quiet-to-loud step to the first trace on screen (seed {seed}):")
    for res in results:
        print(summary(res))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"seed": seed, "t0_ns": t0, "results": results}, f, indent=1)
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--feed":
        signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
        signal.signal(signal.SIGINT, signal.SIG_IGN)  # the harness stops it
        feed(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit(main())
