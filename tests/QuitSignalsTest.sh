#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The quit signals close the scope the orderly way, so that "Ostrel.cal" is
# written: SIGINT, SIGTERM, SIGHUP and SIGQUIT, also one that arrives as
# soon as the handlers exist, before the window does. A second signal while
# the close runs (SIGTERM and SIGHUP together, as at a logout) does not cut
# it short; a close that hangs is still ended by it once the close has had
# its two seconds, and the new file that close left behind is removed at the
# next start. Runs without a window end at the first signal, with the
# signal's status. Runs the real program under a private X display
# (scripts/with-test-env.sh --display) without any sound server; a slow disk
# (SLOW_DISK, loaded with LD_PRELOAD) makes the close take as long as needed.
# Usage: QuitSignalsTest.sh OSTREL SLOW_DISK
set -euo pipefail
bin=$1 slowdisk=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; tail -20 "$work/scope.log" >&2 2>/dev/null || :; exit 1; }

# Whether process $1 catches signal number $2 (its SigCgt mask in /proc).
catches() {
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (16#$mask >> ($2 - 1)) & 1 ))
}

# Starts the scope in $work/run, with the environment given as arguments
# (NAME=VALUE ...); sets $pid.
start() {
  (cd "$work/run" && exec env "$@" "$bin" > "$work/scope.log" 2>&1) &
  pid=$!
}
# A fresh folder holding Ostrel.cal = "2.5" in a form the program does not
# write, so that a rewrite shows.
fresh() { rm -rf "$work/run" && mkdir "$work/run" && printf '2.5\n' > "$work/run/Ostrel.cal"; }
shown() {
  for _ in $(seq 400); do xdotool search --pid "$pid" --name '^Ostrel$' >/dev/null 2>&1 && return 0; sleep 0.05; done
  fail "$1: no window within 20 s"
}

# Waits up to 10 s for $pid to end; sets $status.
finish() {
  local i
  for i in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; wait "$pid" || :; fail "$1: still running 10 s later"; fi
  status=0; wait "$pid" || status=$?
}

written() { [ "$(od -An -c "$work/run/Ostrel.cal" | tr -d ' \n')" = '2.500\r\n' ]; }
# The new files of the calibration file in $work/run.
leftovers() { find "$work/run" -maxdepth 1 -name '.Ostrel.cal.*.new' -printf '%f\n' | sort; }

for signal in INT TERM HUP QUIT; do
  number=$(kill -l "$signal")
  # As soon as the handler is there: the window need not exist yet.
  fresh; start
  for _ in $(seq 400); do catches "$pid" "$number" && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.005; done
  catches "$pid" "$number" || fail "SIG$signal: the scope never caught it"
  kill -"$signal" "$pid"
  finish "SIG$signal at start"
  [ "$status" -eq 0 ] || fail "SIG$signal at start: ended with status $status"
  written || fail "SIG$signal at start: Ostrel.cal is $(od -An -c "$work/run/Ostrel.cal")"
  # Once the window shows.
  fresh; start; shown "SIG$signal"
  kill -"$signal" "$pid"
  finish "SIG$signal with the window shown"
  [ "$status" -eq 0 ] || fail "SIG$signal with the window shown: ended with status $status"
  written || fail "SIG$signal with the window shown: Ostrel.cal is $(od -An -c "$work/run/Ostrel.cal")"
  echo "SIG$signal: closed the orderly way, at start and with the window shown"
done

# SIGTERM and SIGHUP sent together, as at a logout: two signals of two kinds
# are kept apart by the kernel, so the second always comes.
fresh; start; shown "SIGTERM and SIGHUP"
kill -TERM "$pid"; kill -HUP "$pid"
finish "SIGTERM and SIGHUP"
[ "$status" -eq 0 ] || fail "SIGTERM and SIGHUP: ended with status $status, not by the orderly close"
written || fail "SIGTERM and SIGHUP: Ostrel.cal is $(od -An -c "$work/run/Ostrel.cal")"
[ -z "$(leftovers)" ] || fail "SIGTERM and SIGHUP: left $(leftovers)"
echo "SIGTERM and SIGHUP together: the close ran to its end"

# A second signal while a slow close is flushing the new file: the close
# still ends the orderly way.
slow=(LD_PRELOAD="$slowdisk" ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0")
fresh; start "${slow[@]}" OSTREL_TEST_FSYNC_DELAY_MS=400; shown "slow close"
kill -TERM "$pid"
for _ in $(seq 200); do [ -n "$(leftovers)" ] && break; sleep 0.01; done
[ -n "$(leftovers)" ] || fail "slow close: the new file never appeared"
kill -HUP "$pid"
finish "slow close"
[ "$status" -eq 0 ] || fail "slow close: a second signal during the close ended it with status $status"
written || fail "slow close: Ostrel.cal is $(od -An -c "$work/run/Ostrel.cal")"
echo "a second signal during a slow close: the close ran to its end"

# A close that hangs in the flush: the second signal ends the program once
# the close has had its two seconds, and the new file stays behind...
fresh; start "${slow[@]}" OSTREL_TEST_FSYNC_DELAY_MS=60000; shown "hung close"
hung=$pid
kill -TERM "$pid"
for _ in $(seq 200); do [ -n "$(leftovers)" ] && break; sleep 0.01; done
left=$(leftovers)
[ -n "$left" ] || fail "hung close: the new file never appeared"
kill -HUP "$pid"
finish "hung close"
[ "$status" -eq 129 ] || fail "hung close: ended with status $status, not by SIGHUP (129)"
[ "$(leftovers)" = "$left" ] || fail "hung close: left '$(leftovers)', not '$left'"
echo "a hung close: ended by the second signal after its limit"

# ... until the next start, which removes it and nothing else: not a new file
# of a process that still runs (this script), not a name of another form.
keep=(".Ostrel.cal.$$.0.new" ".Ostrel.cal.$hung.x.new" ".Other.cal.$hung.0.new" "Ostrel.cal.$hung.0.new")
for name in "${keep[@]}"; do printf '1.000\r\n' > "$work/run/$name"; done
start; shown "start after the hung close"
[ ! -e "$work/run/$left" ] || fail "the next start left $left"
for name in "${keep[@]}"; do [ -e "$work/run/$name" ] || fail "the next start removed $name"; done
kill -TERM "$pid"
finish "start after the hung close"
[ "$status" -eq 0 ] || fail "start after the hung close: ended with status $status"
written || fail "start after the hung close: Ostrel.cal is $(od -An -c "$work/run/Ostrel.cal")"
echo "the next start removed $left and nothing else"

# Without a window the first signal ends the run, with 128 + its number. A
# sound server that takes the connection and never answers holds up
# --list-inputs; the signal is sent the moment it connects.
for signal in INT TERM HUP QUIT; do
  number=$(kill -l "$signal")
  status=$(cd "$work" && python3 - "$bin" "$work/server" "$number" <<'EOF'
import os, signal, socket, subprocess, sys
program, address, number = sys.argv[1], sys.argv[2], int(sys.argv[3])
if os.path.exists(address):
    os.unlink(address)
server = socket.socket(socket.AF_UNIX)
server.bind(address)
server.listen(4)
server.settimeout(20)
environment = dict(os.environ, PULSE_SERVER="unix:" + address)
run = subprocess.Popen([program, "--list-inputs"], env=environment,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
connection, _ = server.accept()
run.send_signal(number)
code = run.wait(timeout=20)
print(128 - code if code < 0 else code)
EOF
) || fail "--list-inputs: the run could not be driven"
  [ "$status" -eq $((128 + number)) ] || fail "--list-inputs and SIG$signal: status $status, not $((128 + number))"
  echo "--list-inputs ended at the first SIG$signal with status $status"
done
