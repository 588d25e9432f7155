#!/usr/bin/env bash
# Builds the number-text fuzz target with clang's libFuzzer and runs it for a
# bounded time. Usage: run-fuzz.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src=$1
work=$2
seconds=${3:-30}
mkdir -p "$work/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src/src" "$src/tests/fuzz/NumberTextFuzz.cpp" "$src/src/common/NumberText.cpp" -o "$work/NumberTextFuzz"
# A few seeds in the shapes that matter.
for seed in "1.000" "  2.25" "-1.2e-3" "1e999" ".5" "7." "1,5" "2.25 " "+0"; do
  printf '%s' "$seed" > "$work/corpus/$(printf '%s' "$seed" | md5sum | cut -c1-12)"
done
cd "$work"
./NumberTextFuzz -max_total_time="$seconds" -max_len=64 -print_final_stats=1 corpus
