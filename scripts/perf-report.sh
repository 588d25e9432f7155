#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures Ostrel and writes a performance report (Markdown) to stdout and to
# docs/performance.md: the buffer cycle's benchmark figures, and the running
# program's CPU use, resident memory and start-up time to the first trace,
# under a private X server with real sound from a private PulseAudio server,
# and the screen latency of Ostrel and xoscope measured in the same run
# (scripts/latency.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-perf"
"$root/scripts/deps.sh" perf
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DOSTREL_BENCH=ON >/dev/null
cmake --build "$build" --target ostrel CycleBench AnalysisBench GeneratorBench ResponseBench HelpBench RecordingBench -j "$(nproc)" >/dev/null

bench_json=$(mktemp)
analysis_json=$(mktemp)
generator_json=$(mktemp)
response_json=$(mktemp)
latency_json=$(mktemp)
help_json=$(mktemp)
recording_json=$(mktemp)
trap 'rm -f "$bench_json" "$analysis_json" "$generator_json" "$response_json" "$latency_json" "$help_json" "$recording_json"' EXIT
QT_QPA_PLATFORM=offscreen "$build/bench/CycleBench" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$bench_json" 2>/dev/null
"$build/bench/AnalysisBench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$analysis_json" 2>/dev/null
"$build/bench/GeneratorBench" --benchmark_format=json >"$generator_json" 2>/dev/null
"$build/bench/ResponseBench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$response_json" 2>/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench/HelpBench" --benchmark_format=json >"$help_json" 2>/dev/null
"$build/bench/RecordingBench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$recording_json" 2>/dev/null

# The running program, measured from inside the test environment: CPU over
# 30 s and resident memory, start-up to the first trace. KEYS are pressed on
# the window once the first trace shows (F4 F5 open the Measurements and
# Spectrum windows); the rest of the arguments go to ostrel. Prints the
# figures as shell assignments, their names prefixed with PREFIX. A key
# written WINDOW:KEY goes to the window of that title (Spectrum:Tab), the
# others to the main window. With --sink NAME after KEYS the server gets a
# second null sink of that name, an output apart from the input.
measure_live() {
  local prefix=$1 keys=$2 sink=""
  shift 2
  if [ "${1:-}" = --sink ]; then
    sink=$2
    shift 2
  fi
  "$root/scripts/with-test-env.sh" --display --audio -- bash -c '
  set -euo pipefail
  prefix=$1 keys=$2 sink=$3 bin=$4
  shift 4
  cd "$TESTENV_DIR"
  if [ -n "$sink" ]; then
    pactl load-module module-null-sink "sink_name=$sink" "sink_properties=device.description=$sink" >/dev/null
  fi
  start=$(date +%s%N)
  "$bin" "$@" >/dev/null 2>&1 &
  pid=$!
  # The recording stream appears at the server when capture starts (not for
  # a sound file: then the window showing counts).
  capture=""
  first=""
  for _ in $(seq 2000); do
    win=$(xdotool search --name "^Ostrel$" 2>/dev/null | head -1 || true)
    if [ -z "$capture" ] && { pactl list short source-outputs 2>/dev/null | grep -q . || { [ $# -gt 0 ] && [ -n "$win" ]; }; }; then
      capture=$(date +%s%N)
    fi
    if [ -n "$capture" ] && [ -n "$win" ]; then
      eval "$(xdotool getwindowgeometry --shell "$win")"
      # A trace is on the screen when pure green (0,255,0) shows in the window.
      # The trace was there when the picture was taken: its time counts, not
      # the end of the search through it.
      if import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" -depth 8 "rgb:$TESTENV_DIR/shot.rgb" 2>/dev/null; then
        shot=$(date +%s%N)
        if python3 -c "
import sys
d = open(sys.argv[1], \"rb\").read()
i = d.find(b\"\\x00\\xff\\x00\")
while i > 0 and i % 3:
    i = d.find(b\"\\x00\\xff\\x00\", i + 1)
sys.exit(0 if i >= 0 else 1)" "$TESTENV_DIR/shot.rgb"; then
          first=$shot; break
        fi
      fi
    fi
    sleep 0.005
  done
  for key in $keys; do
    target=$win
    case $key in
      *:*) target=$(xdotool search --name "^${key%%:*}$" | head -1); key=${key#*:} ;;
    esac
    xdotool windowfocus --sync "$target" key "$key"
    sleep 0.5
  done
  ticks=$(getconf CLK_TCK)
  cpu() { awk "{print \$14 + \$15}" /proc/$pid/stat; }
  sleep 5
  c0=$(cpu); t0=$(date +%s%N)
  sleep 30
  c1=$(cpu); t1=$(date +%s%N)
  rss=$(awk "/VmRSS/ {print \$2}" /proc/$pid/status)
  hwm=$(awk "/VmHWM/ {print \$2}" /proc/$pid/status)
  kill -TERM $pid; wait $pid || true
  awk -v p=$prefix -v c0=$c0 -v c1=$c1 -v t0=$t0 -v t1=$t1 -v hz=$ticks -v rss=$rss -v hwm=$hwm \
      -v start=$start -v capture=$capture -v first=$first "BEGIN {
    printf \"%scpu_percent=%.2f\n\", p, 100 * (c1 - c0) / hz / ((t1 - t0) / 1e9);
    printf \"%srss_mb=%.1f\n%shwm_mb=%.1f\n\", p, rss / 1024, p, hwm / 1024;
    printf \"%scapture_ms=%.0f\n\", p, (capture - start) / 1e6;
    printf \"%sfirst_trace_ms=%.0f\n\", p, (first - start) / 1e6;
  }"
' _ "$prefix" "$keys" "$sink" "$build/ostrel" "$@"
}
# ostrel --response through the private server's null sink: from the sweep's
# return (seen by parec on the same monitor) to the CSV printed, 3 runs.
response_ready=$("$root/scripts/with-test-env.sh" --audio -- python3 "$root/scripts/response-ready.py" "$build/ostrel" 3)
eval "$(measure_live "" "")"
eval "$(measure_live windows_ "F4 F5")"
# The Spectrum window's Bands (its fourth box) set to 1/3 octave.
eval "$(measure_live bands_ "F4 F5 Spectrum:Tab Spectrum:Tab Spectrum:Tab Spectrum:Down Spectrum:Down")"
eval "$(measure_live distortion_ "F7")"
eval "$(measure_live spectrogram_ "F9")"
# The fast refresh: the screen redrawn every 20 ms.
eval "$(measure_live fast_ "" --fast-refresh)"
# The generator on a sink apart, as a sound card's output is apart from its
# input; looped back into the sink whose monitor the scope records, first on a
# sink of their own, then on the test server's sink, where another client
# (the known signal, written in pieces of a few milliseconds) is mixed in.
eval "$(measure_live generator_apart_ "" --sink Apart --generate sine:1000:-20 --output Apart)"
eval "$(measure_live generator_own_ "" --sink Loop --generate sine:1000:-20 --output Loop --input Loop)"
eval "$(measure_live generator_ "" --generate sine:1000:-20)"

# A sound file of an hour (silence but for a tone at its start: a sparse
# WAV file, so it takes no room on the disk), played with --play.
hour_wav="$build/hour.wav"
python3 - "$hour_wav" <<'PY'
import math, struct, sys, wave
path = sys.argv[1]
with wave.open(path, "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    tone = b"".join(struct.pack("<hh", int(9830 * math.sin(2 * math.pi * 1000 * n / 44100)), 0) for n in range(44100))
    w.writeframes(tone)
frames = 3599 * 44100
size = 44 + 4 * frames
with open(path, "r+b") as f:
    f.seek(4); f.write(struct.pack("<I", size - 8))
    f.seek(40); f.write(struct.pack("<I", 4 * frames))
    f.truncate(size)
PY
eval "$(measure_live hour_ "" --play "$hour_wav")"
rm -f "$hour_wav"

# Screen latency: both programs, one after the other, on the same feed.
"$root/scripts/latency.sh" --ostrel "$build/ostrel" --steps 30 --json "$latency_json" >&2

report="$root/docs/performance.md"
mkdir -p "$root/docs"
{
  echo "# Performance"
  echo
  echo "Measured by \`scripts/perf-report.sh\` on $(date -u +%Y-%m-%d), $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))."
  echo
  echo "## The running scope (Release build, Xvfb, real sound through PulseAudio)"
  echo
  echo "| Measure | Value | Target |"
  echo "|---|---|---|"
  echo "| CPU use over 30 s | ${cpu_percent} % of one core | ≤ 2 % |"
  echo "| Resident memory (peak) | ${rss_mb} MB (${hwm_mb} MB) | ≤ 60 MB |"
  echo "| Start to recording | ${capture_ms} ms | |"
  echo "| First trace after the recording started | $((first_trace_ms - capture_ms)) ms (the first buffer takes 100 ms to fill) | ≤ 500 ms after the first buffer |"
  echo "| CPU use over 30 s with the Measurements and Spectrum windows open | ${windows_cpu_percent} % of one core | ≤ 3 % |"
  echo "| Resident memory with both windows open (peak) | ${windows_rss_mb} MB (${windows_hwm_mb} MB) | |"
  echo "| CPU use over 30 s with both windows open and the Spectrum window showing 1/3-octave bands | ${bands_cpu_percent} % of one core | |"
  echo "| Resident memory with bands shown (peak) | ${bands_rss_mb} MB (${bands_hwm_mb} MB) | |"
  echo "| CPU use over 30 s with the Distortion window open | ${distortion_cpu_percent} % of one core | ≤ 3.5 % |"
  echo "| Resident memory with the Distortion window open (peak) | ${distortion_rss_mb} MB (${distortion_hwm_mb} MB) | |"
  echo "| CPU use over 30 s with the Spectrogram window open | ${spectrogram_cpu_percent} % of one core | ≤ 4 % |"
  echo "| Resident memory with the Spectrogram window open (peak) | ${spectrogram_rss_mb} MB (${spectrogram_hwm_mb} MB) | |"
  echo "| CPU use over 30 s with the fast refresh (\`--fast-refresh\`) | ${fast_cpu_percent} % of one core | ≤ 5 % |"
  echo "| Resident memory with the fast refresh (peak) | ${fast_rss_mb} MB (${fast_hwm_mb} MB) | |"
  echo "| CPU use over 30 s with the generator playing both outputs on an output apart from the input (\`--generate sine:1000:-20 --output Apart\`) | ${generator_apart_cpu_percent} % of one core | ≤ 3 % |"
  echo "| CPU use over 30 s with the generator looped back into the input, on a null sink of their own, Loop (\`--generate sine:1000:-20 --output Loop --input Loop\`) | ${generator_own_cpu_percent} % of one core | ≤ 3 % |"
  echo "| CPU use over 30 s with the generator looped back into the test server's sink, mixed with another client's stream (\`--generate sine:1000:-20\`) | ${generator_cpu_percent} % of one core | |"
  echo "| Resident memory with the generator playing (peak) | ${generator_rss_mb} MB (${generator_hwm_mb} MB) | |"
  echo "| \`--play\` of an hour-long WAV: start to first trace | ${hour_first_trace_ms} ms | the window at once |"
  echo "| \`--play\` of an hour-long WAV: resident memory (peak) | ${hour_rss_mb} MB (${hour_hwm_mb} MB) | ≤ 200 MB |"
  echo "| \`--play\` of an hour-long WAV: CPU use over 30 s | ${hour_cpu_percent} % of one core | |"
  echo
  echo "## The buffer cycle (Google Benchmark, median of 5)"
  echo
  echo "Own work: settings to readouts without the window; whole: a live main window on the offscreen platform, repaint included. A 1 kHz sine in both channels."
  echo
  echo "| Case | Own work | Whole cycle | Allocations per cycle (own / whole) |"
  echo "|---|---|---|---|"
  python3 - "$bench_json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
rows = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    kind, _, args = b["run_name"].partition("/")
    rows.setdefault(b.get("label", args), {})[kind] = (b["real_time"], b.get("allocs", 0))
for label, r in rows.items():
    own, whole = r.get("BM_CycleOwnWork", (0, 0)), r.get("BM_CycleWholeWindow", (0, 0))
    print(f"| {label} | {own[0]:.0f} µs | {whole[0]:.0f} µs | {own[1]:.0f} / {whole[1]:.0f} |")
PY
  echo
  echo "## The analysis behind the Measurements, Spectrum and Distortion windows (Google Benchmark, median of 10)"
  echo
  echo "BM_Cycle: one buffer fed to the analysis of the Measurements and Spectrum windows: the history, the measurements of CH1, CH2 and CH1-CH2 and both spectra with their peaks. Target: ≤ 0.3 ms."
  echo "BM_Distortion: one buffer fed to the Distortion window's analysis: its history of 32768 frames and the figures of CH1 and CH2. Target: ≤ 2 ms."
  echo "BM_SpectrogramBuffer: one buffer of the demo signal into the spectrogram (two or three columns: FFT, the level of every bin, the 400 rows of a logarithmic picture)."
  echo "BM_ThirdOctaveBands: the 1/3-octave band levels of both spectra, as the Spectrum window forms them at each painting with bands on."
  echo "BM_BandSpectrumBuffer: one buffer into the bands' own spectrum (its history of 65536 frames, the transforms of CH1 and CH2, their averages) and the 1/3-octave levels of both channels from it: what bands shown add to BM_CycleDemo."
  echo "BM_CycleDemoWithBands: the two together, as the analysis runs with bands shown."
  echo
  echo "| Case | Time | CPU |"
  echo "|---|---|---|"
  python3 - "$analysis_json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    name = b.get("label") or b["run_name"]
    print(f"| {name} | {b['real_time']:.0f} {b['time_unit']} | {b['cpu_time']:.0f} {b['time_unit']} |")
PY
  echo
  echo "## The signal generator (Google Benchmark, median of 5)"
  echo
  echo "One second of stereo, both outputs playing, rendered in pieces of 10 ms (of 32 and 4096 frames where named), so that the time is the share of real time it takes: 10 ms is 1 %, the target. Building the band-limited tables happens once, when the first generator is made."
  echo
  echo "| Case | Time | CPU | Allocations |"
  echo "|---|---|---|---|"
  python3 - "$generator_json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    extra = f"{b['bytes'] / 1e6:.2f} MB of tables" if "bytes" in b else f"{b.get('allocs', 0):.0f}"
    print(f"| {b['run_name']} | {b['real_time']:.2f} {b['time_unit']} | {b['cpu_time']:.2f} {b['time_unit']} | {extra} |")
PY
  echo
  echo "## The frequency response (Google Benchmark, median of 3)"
  echo
  echo "A 2 s sweep from 20 Hz to 20 kHz at -10 dBFS, come back 300 ms late through the one-pole low-pass at 1 kHz: its analysis against the signal sent and against CH2 (target: 150 ms), the set-up of a new sweep (FFTW's plans, made before it plays), and the time from the sweep's return to the result: the recording still kept for the response to die away, in whole 100 ms buffers, and the work after it (target: 500 ms)."
  echo
  echo "| Case | Time | CPU | Sweep back to result |"
  echo "|---|---|---|---|"
  python3 - "$response_json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    ready = f"{b['ready_ms']:.0f} ms" if "ready_ms" in b else ""
    print(f"| {b['run_name']} | {b['real_time']:.1f} {b['time_unit']} | {b['cpu_time']:.1f} {b['time_unit']} | {ready} |")
PY
  echo
  python3 - "$response_ready" <<'PY'
import json, sys
ready = json.loads(sys.argv[1])
runs = ", ".join("%d ms" % r for r in ready["runs"])
print()
print("Through the program: `ostrel --response` on the private server's null sink, from the sweep's return (the last loud frame, as parec on the same monitor receives it in pieces of 10 ms) to the CSV on its standard output (`scripts/response-ready.py`), target 500 ms: median %d ms (%s)." % (ready["median_ms"], runs))
PY
  echo
  echo "## The help window: a file shown, laid out and scrolled to a topic (Google Benchmark, mean of 3)"
  echo
  echo "The program's own help file, files at each limit the viewer accepts, and one at all of them at once. Target: any file accepted well under 1 s."
  echo
  echo "| File | Size | Time | CPU |"
  echo "|---|---|---|---|"
  python3 - "$help_json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    name = b["run_name"].split("/")[0]
    unit = b["time_unit"]
    print(f"| {name} | {b.get('label', '')} | {b['real_time']:.0f} {unit} | {b['cpu_time']:.0f} {unit} |")
PY
  echo
  echo "## Recording to a file (Google Benchmark, median of 5)"
  echo
  echo "Per buffer of 100 ms: the window's thread handing it to the recorder (a copy into storage taken at the start), and"
  echo "the writer thread putting it in a file (a 1 kHz sine and a 500 Hz square with a little noise). Targets: no"
  echo "allocation in the hand-over; the writer well under the 100 ms a buffer lasts."
  echo
  echo "| Case | Time | CPU | Allocations |"
  echo "|---|---|---|---|"
  python3 - "$recording_json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
names = {"BM_HandOver": "Hand-over on the window's thread", "BM_WriteBuffer/0": "Writer thread, WAV",
         "BM_WriteBuffer/1": "Writer thread, FLAC"}
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    allocs = f"{b['allocs']:.0f} per buffer" if "allocs" in b else ""
    print(f"| {names.get(b['run_name'], b['run_name'])} | {b['real_time']:.0f} {b['time_unit']} "
          f"| {b['cpu_time']:.0f} {b['time_unit']} | {allocs} |")
PY
  echo
  echo "## Screen latency, Ostrel and xoscope in the same run"
  echo
  echo "\`scripts/latency.sh\`: a private PulseAudio server whose default source is a pipe source, fed in real time in 5 ms chunks"
  echo "with alternating quiet (silent) and loud (1 kHz sine, half scale) seconds; each quiet second is 0–100 ms longer at random, so"
  echo "the steps fall at random phases of a program's buffers. For every quiet-to-loud step the program's plot area is read"
  echo "through X until a few hundred bright pixels show where none were in the quiet second; the latency runs from the"
  echo "instant the first loud frame is due. xoscope (Debian's 2.3) runs in its default settings: ALSA's \`default\` device"
  echo "(PulseAudio's default source), 44.1 kS/s, 100 µs/div, line plot, no trigger, display updated at most every 50 ms."
  echo "Ostrel shows the first 10 ms of every 100 ms buffer (1 ms/div, trigger off), so a step reaches its screen 90–190 ms"
  echo "after it happens plus what the capture path adds; with \`--fast-refresh\` it shows the newest 10 ms after every 20 ms"
  echo "piece (targets: a median of at most 0.6 × xoscope's in the same run, at least 45 redraws a second, at most 5 % of a"
  echo "core). CPU: the program's own, over the steps (the screen reads cost the X server, not the program). Redraws: the"
  echo "drawings into the window that cover at least half of its plot area, counted over 5 s through the X DAMAGE extension."
  echo
  echo "| Program | Median | Min | 90th percentile | Max | Steps | CPU over the steps | Redraws per second |"
  echo "|---|---|---|---|---|---|---|---|"
  /usr/bin/python3 - "$latency_json" <<'PY'
import json, math, statistics, sys
data = json.load(open(sys.argv[1]))
def p90(values):
    v = sorted(values)
    return v[max(0, math.ceil(0.9 * len(v)) - 1)]
names = {"ostrel": "Ostrel", "ostrel-fast": "Ostrel, fast refresh", "xoscope": "xoscope 2.3"}
for r in data["results"]:
    lat = [v for v in r["latencies_ms"] if v is not None]
    redraws = f"{r['redraws_per_s']:.1f}" if r.get("redraws_per_s") is not None else ""
    if not lat:
        print(f"| {names.get(r['program'], r['program'])} | no step seen | | | | 0 | | {redraws} |")
        continue
    missed = f" ({r['misses']} missed)" if r["misses"] else ""
    print(f"| {names.get(r['program'], r['program'])} | {statistics.median(lat):.0f} ms | {min(lat):.0f} ms "
          f"| {p90(lat):.0f} ms | {max(lat):.0f} ms | {len(lat)}{missed} | {r['cpu_percent']:.1f} % of one core "
          f"| {redraws} |")
loads = [x for r in data["results"] for x in r["load"]]
print()
print(f"Load average of the machine during the steps: {min(loads):.1f}–{max(loads):.1f} "
      "(other work on the machine delays both programs: compare runs made at a low load).")
PY
} | tee "$report"
