#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The quit signals close the scope the orderly way, so that "Ostrel.cal" is
# written: SIGINT, SIGTERM, SIGHUP and SIGQUIT, also one that arrives as
# soon as the handlers exist, before the window does; and a second signal
# while the first one's close is under way ends the scope at once. Runs the
# real program under a private X display (scripts/with-test-env.sh --display)
# without any sound server.
# Usage: QuitSignalsTest.sh OSTREL
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; tail -20 "$work/scope.log" >&2 2>/dev/null || :; exit 1; }

# Whether process $1 catches signal number $2 (its SigCgt mask in /proc).
catches() {
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (16#$mask >> ($2 - 1)) & 1 ))
}

# Starts the scope in a fresh folder holding Ostrel.cal = 2.500; sets $pid.
start() {
  rm -rf "$work/run" && mkdir "$work/run" && printf '2.500\r\n' > "$work/run/Ostrel.cal"
  (cd "$work/run" && exec "$bin" > "$work/scope.log" 2>&1) &
  pid=$!
}

# Waits up to 10 s for $pid to end; sets $status.
finish() {
  local i
  for i in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; wait "$pid" || :; fail "$1: still running 10 s later"; fi
  status=0; wait "$pid" || status=$?
}

written() { [ "$(od -An -c "$work/run/Ostrel.cal" | tr -d ' \n')" = '2.500\r\n' ]; }

for signal in INT TERM HUP QUIT; do
  number=$(kill -l "$signal")
  # As soon as the handler is there: the window need not exist yet.
  start
  for _ in $(seq 400); do catches "$pid" "$number" && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.005; done
  catches "$pid" "$number" || fail "SIG$signal: the scope never caught it"
  kill -"$signal" "$pid"
  finish "SIG$signal at start"
  [ "$status" -eq 0 ] || fail "SIG$signal at start: ended with status $status"
  written || fail "SIG$signal at start: Ostrel.cal is $(od -An -c "$work/run/Ostrel.cal")"
  # Once the window shows.
  start
  for _ in $(seq 400); do xdotool search --pid "$pid" --name '^Ostrel$' >/dev/null 2>&1 && break; sleep 0.05; done
  kill -"$signal" "$pid"
  finish "SIG$signal with the window shown"
  [ "$status" -eq 0 ] || fail "SIG$signal with the window shown: ended with status $status"
  written || fail "SIG$signal with the window shown: Ostrel.cal changed"
  echo "SIG$signal: closed the orderly way, at start and with the window shown"
done

# A second signal before the first one's close has run ends the scope at once,
# as the signal would without a handler. The first is sent as soon as the
# handler exists, long before the window (and so the close) can; the pause
# keeps the two from merging into one pending signal.
start
for _ in $(seq 400); do catches "$pid" 15 && break; sleep 0.005; done
kill -TERM "$pid"
sleep 0.02
kill -TERM "$pid"
finish "two signals"
[ "$status" -eq 143 ] || fail "two signals: ended with status $status, not by the signal (143)"
echo "two signals: ended at once"
