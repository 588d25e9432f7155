#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The scope started in a folder it cannot write to (a read-only bind mount in
# a private mount namespace) must still end cleanly when closed, and leave
# the old calibration file as it was. Usage: ReadOnlyFolderTest.sh OSTREL
set -euo pipefail
bin=$1
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "skipped: needs root and mount namespaces to make a read-only folder"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/ro"
printf '2.500\r\n' > "$work/ro/Ostrel.cal"

unshare -m bash -c '
  set -u
  folder=$1 bin=$2
  mount --bind "$folder" "$folder" && mount -o remount,ro,bind "$folder" || exit 1
  cd "$folder"
  if touch probe 2>/dev/null; then echo "the folder is still writable"; exit 1; fi
  QT_QPA_PLATFORM=offscreen "$bin" > "$folder/../scope.log" 2>&1 &
  pid=$!
  sleep 2
  kill -TERM "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"; echo "the scope did not end within 10 s of the close"; exit 1
  fi
  status=0; wait "$pid" || status=$?
  echo "the scope ended with status $status"
  [ "$status" -eq 0 ]
' _ "$work/ro" "$bin" || { tail -20 "$work/scope.log" 2>/dev/null; exit 1; }

if [ "$(cat "$work/ro/Ostrel.cal")" != $'2.500\r' ]; then
  echo "the calibration file changed"; exit 1
fi
echo "ok: ended cleanly, calibration file untouched"
