#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program with a PulseAudio server: --list-inputs lists the server's
# sources and --input is matched against them; then, with the server stopped
# (SIGSTOP), the program still shows its window, says over the screen that
# the sound system does not answer, and ends within 2 s of SIGTERM (4 s when
# built with AddressSanitizer), writing Ostrel.cal. The server goes on
# (SIGCONT) before anything is cleaned up.
# Run under scripts/with-test-env.sh --display --audio.
# Usage: SoundServerProgramTest.sh OSTREL
set -euo pipefail
bin=$1
server=${TESTENV_PULSE_PID:?run me through scripts/with-test-env.sh --display --audio}
work=$(mktemp -d)
pid=
cleanup() {
  kill -CONT "$server" 2>/dev/null || :
  if [ -n "$pid" ]; then
    kill -KILL "$pid" 2>/dev/null || :
    wait "$pid" 2>/dev/null || :
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/log" ] && sed 's/^/    /' "$work/log" | tail -20 >&2
  exit 1
}

# --- Inputs through the server ----------------------------------------------
list=$("$bin" --list-inputs) || fail "--list-inputs ended with status $?"
[ "$(head -1 <<<"$list")" = "Sound input devices:" ] || fail "--list-inputs printed: $list"
grep -qxF "  Monitor of TestSink  (testsink.monitor, monitor)  [default]" <<<"$list" \
  || fail "the server's default source is not listed: $list"

status=0
"$bin" --input no-such-source-xyz >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "--input of an unknown source ended with status $status"
grep -qF 'No sound input device has "no-such-source-xyz" in its name.' "$work/err" \
  && grep -qF "(testsink.monitor, monitor)" "$work/err" \
  || fail "the refusal does not name the sources: $(cat "$work/err")"

# --- A stopped server --------------------------------------------------------
kill -STOP "$server"
cd "$work"
"$bin" >"$work/log" 2>&1 &
pid=$!
window=
for _ in $(seq 200); do
  window=$(xdotool search --pid "$pid" --name '^Ostrel$' 2>/dev/null | head -1 || :)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window showed"
  sleep 0.05
done
[ -n "$window" ] || fail "no window within 10 s"

# The notice over the screen, read from the window's picture: light text on
# the dark screen, turned dark on light and enlarged for the OCR.
seen=
for _ in $(seq 20); do
  seen=$(import -window "$window" png:- 2>/dev/null \
    | convert png:- -crop 422x381+37+20 +repage -colorspace Gray -negate -resize 200% -threshold 60% png:- \
    | tesseract stdin stdout 2>/dev/null | tr '\n' ' ' || :)
  grep -qi "does not answer" <<<"$seen" && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended while the server was stopped"
  sleep 0.5
done
grep -qi "does not answer" <<<"$seen" || fail "the notice does not say the sound system does not answer: $seen"
echo "notice: $seen"

# The program ends within 2 s of its close while the server stays stopped;
# a program built with AddressSanitizer starts and ends more slowly, and is
# given twice that.
limit=2000
ldd "$bin" 2>/dev/null | grep -q libasan && limit=4000
start=$(date +%s%N)
kill -TERM "$pid"
for _ in $(seq $((limit / 50 + 10))); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$pid" 2>/dev/null && fail "still running $((limit + 500)) ms after SIGTERM with the server stopped"
status=0
wait "$pid" || status=$?
pid=
took=$((($(date +%s%N) - start) / 1000000))
[ "$status" -eq 0 ] || fail "ended with status $status"
[ "$took" -le "$limit" ] || fail "took $took ms to end (at most $limit ms)"
[ "$(cat "$work/Ostrel.cal")" = $'1.000\r' ] || fail "Ostrel.cal: $(od -c "$work/Ostrel.cal" 2>&1 | head -2)"
echo "ended $took ms after SIGTERM with the server stopped; Ostrel.cal written"
