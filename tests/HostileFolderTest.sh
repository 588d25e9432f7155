#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The scope started in a folder where "Ostrel.cal" cannot be replaced must
# still end cleanly when closed and leave the old file exactly as it was:
#   read-only   the folder is a read-only bind mount
#   full        the folder is a 4 KiB tmpfs that the old file already fills
# Each case runs in a private mount namespace. Needs a display (run it under
# scripts/with-test-env.sh --display): the scope's window appearing is the
# sign that it has started, read the file and installed its signal handlers.
# Usage: HostileFolderTest.sh OSTREL
set -euo pipefail
bin=$1
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "skipped: needs root and mount namespaces"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_case() {
  local name=$1 folder=$work/$1
  mkdir "$folder"
  unshare -m bash -c '
    set -u
    name=$1 folder=$2 bin=$3
    case $name in
      read-only)
        printf "2.500\r\n" > "$folder/Ostrel.cal"
        mount --bind "$folder" "$folder" && mount -o remount,ro,bind "$folder" || exit 1 ;;
      full)
        mount -t tmpfs -o size=4k tmpfs "$folder" || exit 1
        printf "2.500\r\n" > "$folder/Ostrel.cal"
        # Whatever room is left goes to a filler, so no new file fits.
        head -c 1M /dev/zero > "$folder/filler" 2>/dev/null || : ;;
    esac
    cd "$folder"
    if (printf x > probe) 2>/dev/null && [ -s probe ]; then echo "$name: the folder still takes a file"; exit 1; fi
    rm -f probe 2>/dev/null || :
    "$bin" > "$folder/../$name.log" 2>&1 &
    pid=$!
    for _ in $(seq 300); do
      xdotool search --pid "$pid" --name "^Ostrel$" >/dev/null 2>&1 && break
      kill -0 "$pid" 2>/dev/null || { echo "$name: the scope ended before its window showed"; exit 1; }
      sleep 0.05
    done
    xdotool search --pid "$pid" --name "^Ostrel$" >/dev/null 2>&1 || { echo "$name: no window"; exit 1; }
    kill -TERM "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid"; echo "$name: the scope did not end within 10 s of the close"; exit 1
    fi
    status=0; wait "$pid" || status=$?
    [ "$status" -eq 0 ] || { echo "$name: the scope ended with status $status"; exit 1; }
    [ "$(cat Ostrel.cal)" = $'"'"'2.500\r'"'"' ] || { echo "$name: the calibration file changed: $(od -c Ostrel.cal | head -2)"; exit 1; }
    leftovers=$(ls -A | grep -v -x -e Ostrel.cal -e filler || :)
    [ -z "$leftovers" ] || { echo "$name: left behind: $leftovers"; exit 1; }
    echo "$name: ended cleanly, calibration file untouched"
  ' _ "$name" "$folder" "$bin" || { tail -20 "$work/$name.log" 2>/dev/null; return 1; }
}

run_case read-only
run_case full
