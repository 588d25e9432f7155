#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Ostrel three ways and runs every test
# through ctest, the real-sound and end-to-end ones included (they start
# their own private X and sound servers):
#   build-test/      AddressSanitizer and UBSan: every test
#   build-memcheck/  no sanitizers, for /usr: the unit and widget tests again
#                    under valgrind's memcheck; the Debian package is made
#                    from this tree
#   build-tsan/      ThreadSanitizer: the tests labelled "threads" (the audio
#                    thread's hand-off under load, the timed calls and gates)
# Arguments go to the first ctest only (scripts/test.sh -R Cycle), and then
# the other two are left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/deps.sh" test

cmake -S "$root" -B "$root/build-memcheck" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DOSTREL_MEMCHECK=ON >/dev/null
cmake --build "$root/build-memcheck" -j "$jobs"
cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON -DOSTREL_BENCH=ON \
  -DOSTREL_PACKAGE_TREE="$root/build-memcheck" >/dev/null
cmake --build "$root/build-test" -j "$jobs"

status=0
(cd "$root/build-test" && ctest --output-on-failure -j 2 "$@") || status=1
if [ $# -eq 0 ]; then
  (cd "$root/build-memcheck" && ctest --output-on-failure -j 2 -L memcheck) || status=1
  cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTREL_THREAD_SANITIZE=ON >/dev/null
  # Every test labelled "threads"; each is built from the target of its name.
  mapfile -t threaded < <(cd "$root/build-tsan" && ctest -N -L threads | sed -n 's/^ *Test *#[0-9]*: //p')
  cmake --build "$root/build-tsan" -j "$jobs" --target "${threaded[@]}"
  (cd "$root/build-tsan" && ctest --output-on-failure -L threads) || status=1
fi
exit $status
