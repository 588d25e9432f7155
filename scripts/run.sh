#!/usr/bin/env bash
# Installs what is missing, builds Ostrel into build/ and starts the scope.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_TESTS=OFF -DOSTREL_BENCH=OFF >/dev/null
cmake --build "$root/build" --target ostrel -j "$(nproc)"
exec "$root/build/ostrel" "$@"
