#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Screen latency of Ostrel and xoscope, measured from outside in the same run.
#
#   scripts/latency.sh [--keep] [latency.py options...]
#
# Starts a private Xvfb and a private PulseAudio server whose default source is a
# pipe source (a FIFO the server makes itself, with no clock of its own), then runs
# scripts/latency.py, which feeds the FIFO in real time with quiet and loud seconds,
# starts each program in turn and times every quiet-to-loud step until it shows on
# the program's screen.  See `scripts/latency.py --help` for the options.
#
# Everything lives in a fresh private temp dir (removed on exit unless --keep); every
# process started is stopped by pid on exit, also on failure or signal.

set -u
here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
keep=0
if [[ ${1:-} == --keep ]]; then
    keep=1
    shift
fi
for a in "$@"; do
    if [[ $a == -h || $a == --help ]]; then exec /usr/bin/python3 "$here/latency.py" --help; fi
done

# shellcheck source=lib/test-env.sh
. "$here/lib/test-env.sh" || exit 125

tmp=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-latency.XXXXXXXX") || exit 125
# shellcheck disable=SC2034 # read by testenv_cleanup
TESTENV_REMOVE_DIR=$((!keep))
testenv_init "$tmp" || { rm -rf -- "$tmp"; exit 125; }
((keep)) && echo "latency: keeping $TESTENV_DIR" >&2

testenv_start_xvfb || exit 125

# The pipe source makes the FIFO itself (it must not exist yet) and posts whatever is
# written to it at once: what a client records follows the feeder within milliseconds,
# unlike a null sink's monitor, which lags some 300 ms.
fifo=$TESTENV_DIR/feed
conf=$TESTENV_DIR/latency.pa
cat >"$conf" <<EOF
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=testsink rate=44100 channels=2 format=s16le sink_properties=device.description=TestSink
load-module module-pipe-source source_name=testpipe file=$fifo format=s16le rate=44100 channels=2
set-default-sink testsink
set-default-source testpipe
EOF
testenv_start_pulse "$conf" || exit 125
export TESTENV_DIR

# The harness runs as a tracked child so that a signal to this script stops it too.
(trap - INT QUIT; exec /usr/bin/python3 "$here/latency.py" --fifo "$fifo" --workdir "$TESTENV_DIR" "$@") <&0 &
cmd_pid=$!
TESTENV_PIDS+=("$cmd_pid")
wait "$cmd_pid"
rc=$?
_testenv_forget "$cmd_pid"
exit "$rc"
