#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Ostrel three ways and runs every test
# through one ctest, the real-sound and end-to-end ones included (they start
# their own private X and sound servers):
#   build-test/      AddressSanitizer and UBSan, compiled by clang: every
#                    test, and the ctest that runs them all
#   build-memcheck/  no sanitizers, compiled by the system's compiler (GCC) for
#                    /usr: only the program and the unit and widget tests,
#                    which run again under valgrind's memcheck; the Debian
#                    package is made from this tree
#   build-tsan/      ThreadSanitizer, compiled by clang: only the tests
#                    labelled threads, which run again from it
# The ctest schedules the three trees' tests together, with two places a core:
# a test that keeps a core busy takes two, one that mostly waits on real time
# one (tests/CMakeLists.txt lists them), so that the tests that wait and the
# ones that keep a core busy share the machine. Arguments go to it
# (scripts/test.sh -R Cycle runs CycleTest and CycleTestMemcheck).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/deps.sh" test

# The memcheck tree builds what its tests and the package need, and its
# install (cpack's) does not build everything else first.
# Each library is compiled in batches of its sources (OSTREL_UNITY_BUILD), and
# everything is linked by lld. The sanitizer trees are compiled by clang, which
# builds them in a little more than half of GCC's time (the AddressSanitizer
# tree: 407 s of CPU against 690 s), and so the program is built by both
# compilers. Their code is optimised a little (-O1, as the sanitizers' authors
# advise; the tests' own code stays at -O0): the tests that run the program
# hardest take a quarter to a half of the time (LongRunTest 35 s -> 10 s) for
# 14 % more time compiling. The trees carry line tables only, all that the
# sanitizers' and memcheck's reports read (file, line, inlined calls): the
# AddressSanitizer tree builds in 147 s instead of 172 s, the memcheck tree in
# 145 s instead of 159 s; the package is stripped either way.
clangxx=$(command -v clang++) || { echo "clang++ is missing: scripts/deps.sh test installs it" >&2; exit 1; }
sanitizer_flags=("-DCMAKE_CXX_COMPILER=$clangxx" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -O1")
# A tree configured before with another compiler starts afresh: CMake cannot
# change a tree's compiler, and its attempt forgets the other settings.
for tree in build-tsan build-test; do
  cache="$root/$tree/CMakeCache.txt"
  if [ -f "$cache" ] && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$clangxx" "$cache"; then
    rm -rf "$cache" "$root/$tree/CMakeFiles"
  fi
done
cmake -S "$root" -B "$root/build-memcheck" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DOSTREL_UNITY_BUILD=ON \
  -DOSTREL_LINKER=lld >/dev/null
cmake -S "$root" -B "$root/build-tsan" -G Ninja "${sanitizer_flags[@]}" -DOSTREL_THREAD_SANITIZE=ON \
  -DOSTREL_UNITY_BUILD=ON -DOSTREL_LINKER=lld >/dev/null
cmake -S "$root" -B "$root/build-test" -G Ninja "${sanitizer_flags[@]}" -DOSTREL_SANITIZE=ON -DOSTREL_BENCH=ON \
  -DOSTREL_UNITY_BUILD=ON -DOSTREL_LINKER=lld \
  -DOSTREL_PACKAGE_TREE="$root/build-memcheck" -DOSTREL_MEMCHECK_TREE="$root/build-memcheck" \
  -DOSTREL_TSAN_TREE="$root/build-tsan" >/dev/null
cmake --build "$root/build-memcheck" -j "$jobs" --target ostrel_installed MemcheckTests
cmake --build "$root/build-tsan" -j "$jobs" --target ThreadsTests
cmake --build "$root/build-test" -j "$jobs"

cd "$root/build-test"
exec ctest --output-on-failure -j "$((2 * jobs))" "$@"
