#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""How soon `ostrel --response` prints its result after the sweep has come back.

Usage (inside scripts/with-test-env.sh --audio): response-ready.py PATH/TO/ostrel [RUNS]

The known signal of the private server is muted; ostrel plays a 2 s sweep at -10 dBFS on
the null sink and records its monitor. parec records the same monitor beside it, in pieces
of 10 ms, and each piece is stamped with the time it arrived: the sweep has come back when
the piece holding its last loud frame (above 1 % of its peak) has arrived. The result is
there when ostrel's standard output gives its first bytes. Prints one line of JSON:
{"runs": [ms, ...], "median_ms": ms}.
"""

import json
import os
import select
import statistics
import struct
import subprocess
import sys
import time

THRESHOLD = 0.01 * 32767 * 10 ** (-10 / 20)


def pactl(*args):
    return subprocess.run(["pactl", *args], check=True, capture_output=True, timeout=20).stdout.decode()


def one_run(program):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    monitor = subprocess.Popen(["parec", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                                "--latency-msec=10", "--device=testsink.monitor"], stdout=subprocess.PIPE)
    time.sleep(0.5)
    run = subprocess.Popen([program, "--response", "--output", "testsink"], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
    last_loud = None  # arrival time of the newest piece with a loud frame
    printed = None
    pending = b""
    streams = [monitor.stdout, run.stdout]
    deadline = time.monotonic() + 30
    while printed is None and time.monotonic() < deadline:
        ready, _, _ = select.select(streams, [], [], 0.5)
        now = time.monotonic()
        if run.stdout in ready:
            if os.read(run.stdout.fileno(), 65536):
                printed = now
            else:
                break
        if monitor.stdout in ready:
            pending += os.read(monitor.stdout.fileno(), 65536)
            whole = len(pending) // 4 * 4
            samples = struct.unpack("<%dh" % (whole // 2), pending[:whole])
            pending = pending[whole:]
            if any(abs(v) > THRESHOLD for v in samples):
                last_loud = now
    run.communicate(timeout=30)
    monitor.terminate()
    monitor.wait(timeout=10)
    if run.returncode != 0 or printed is None or last_loud is None:
        sys.exit("ostrel --response gave status %s" % run.returncode)
    return 1000 * (printed - last_loud)


def main():
    program = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    for line in pactl("list", "short", "sink-inputs").splitlines():
        pactl("set-sink-input-mute", line.split("\t")[0], "1")
    figures = [one_run(program) for _ in range(runs)]
    print(json.dumps({"runs": [round(f) for f in figures], "median_ms": round(statistics.median(figures))}))


if __name__ == "__main__":
    main()
