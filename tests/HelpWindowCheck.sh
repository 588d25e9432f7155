#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tells by the program's own behaviour whether it finds its help file where
# it stands: starts it with --demo in an empty working directory, clicks its
# Help button and looks at the window that opens. The help window is
# 560 x 480 pixels; when the file is not found a small warning box of the same
# title opens instead.
# Run it under scripts/with-test-env.sh --display (a private X server).
# Usage: HelpWindowCheck.sh PROGRAM found|missing
set -euo pipefail
program=$1 expect=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no X display: run under scripts/with-test-env.sh --display"

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Waits for a window whose title is exactly $1 and prints its id.
await_window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || fail "$program ended before its window '$1' showed"
    sleep 0.1
  done
  fail "no window '$1' within 20 s"
}

(cd "$work" && exec "$program" --demo) &
pid=$!
main=$(await_window Ostrel)
eval "$(xdotool getwindowgeometry --shell "$main")"
# The Help button: 90 x 25 pixels, its centre 253 pixels from the window's left
# edge and 24 above its bottom edge (whatever stands above the panel).
xdotool mousemove --window "$main" 253 $((HEIGHT - 24)) click 1
help=$(await_window "Ostrel Help")
eval "$(xdotool getwindowgeometry --shell "$help")"
if [ "$WIDTH" -ge 500 ] && [ "$HEIGHT" -ge 400 ]; then seen=found; else seen=missing; fi
echo "$program: help window ${WIDTH} x ${HEIGHT}: help file $seen"
[ "$seen" = "$expect" ] || fail "$program: the help file was expected to be $expect"
