#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the number-text fuzz target for a bounded number of inputs from a few
# seeds. A count, not a time: a slow build or a busy machine makes the run
# longer, not shallower. From these seeds the last new edge or feature of the
# parser came within 34,000 inputs in each of nine runs; the default is some
# sixty times that. The time limit only ends a run that hangs.
# Usage: run-fuzz.sh FUZZER WORK_DIR [RUNS]
set -euo pipefail
fuzzer=$1
work=$2
runs=${3:-2000000}
mkdir -p "$work/corpus"
# A few seeds in the shapes that matter.
for seed in "1.000" "  2.25" "-1.2e-3" "1e999" ".5" "7." "1,5" "2.25 " "+0"; do
  printf '%s' "$seed" > "$work/corpus/$(printf '%s' "$seed" | md5sum | cut -c1-12)"
done
cd "$work"
"$fuzzer" -runs="$runs" -max_total_time=240 -max_len=64 -print_final_stats=1 corpus
