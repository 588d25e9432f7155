#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Ostrel into build/ and starts the scope.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DOSTREL_UNITY_BUILD=ON >/dev/null
cmake --build "$root/build" --target ostrel -j "$(nproc)"
exec "$root/build/ostrel" "$@"
