#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the number-text fuzz target for a bounded time from a few seeds.
# Usage: run-fuzz.sh FUZZER WORK_DIR [SECONDS]
set -euo pipefail
fuzzer=$1
work=$2
seconds=${3:-30}
mkdir -p "$work/corpus"
# A few seeds in the shapes that matter.
for seed in "1.000" "  2.25" "-1.2e-3" "1e999" ".5" "7." "1,5" "2.25 " "+0"; do
  printf '%s' "$seed" > "$work/corpus/$(printf '%s' "$seed" | md5sum | cut -c1-12)"
done
cd "$work"
"$fuzzer" -max_total_time="$seconds" -max_len=64 -print_final_stats=1 corpus
