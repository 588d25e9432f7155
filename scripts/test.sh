#!/usr/bin/env bash
# Installs what is missing, builds Ostrel with AddressSanitizer and UBSan into
# build-test/ and runs every test through ctest, the real-sound ones included
# (they start their own private X and sound servers).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"
"$root/scripts/deps.sh" test
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j 2 "$@"
