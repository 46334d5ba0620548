#!/usr/bin/env bash
# Search per keystroke (bench_search) beside `fzf --filter` on the same names.
#
#   Benchmarks/bench_search.sh [build folder]      (default: build/)
#
# Builds and runs bench_search (world search, sidebar search and quick jump over
# 10 x 2,000 profile channels and 40,000 world channels), then writes the 60,000
# names once and times `fzf --filter QUERY` on them (30 runs per query, process
# start included) and prints p50/p95 in milliseconds. Without fzf (Debian
# package "fzf") the comparison is skipped with a note.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

BUILD="${1:-$NIMB_ROOT/build}"
nimb_bench_build "$BUILD" bench_search
BENCH="$BUILD/Benchmarks/bench_search"

# The benchmark reads the language preference: keep it away from the real home.
nimb_scratch_home
SCRATCH="$NIMB_SCRATCH"

echo "== bench_search"
"$BENCH" --benchmark_counters_tabular=true

if ! command -v fzf >/dev/null; then
  echo "== fzf not installed (sudo apt install fzf): comparison skipped"
  exit 0
fi
NAMES="$SCRATCH/names.txt"
"$BENCH" --dump-names "$NAMES"
echo "== fzf --filter over $(wc -l < "$NAMES") names (30 runs each, ms)"
for query in "k" "ka" "kanal" "kanl habre" "42"; do
  samples=()
  for _ in $(seq 30); do
    start=$(date +%s%N)
    fzf --filter "$query" < "$NAMES" > /dev/null || true
    end=$(date +%s%N)
    samples+=($(( (end - start) / 1000 )))
  done
  sorted=($(printf '%s\n' "${samples[@]}" | sort -n))
  p50=${sorted[14]}; p95=${sorted[28]}
  matches=$(fzf --filter "$query" < "$NAMES" | wc -l || true)
  printf '%-12s p50 %6.2f  p95 %6.2f  matches %s\n' "\"$query\"" "$(echo "$p50/1000" | bc -l)" "$(echo "$p95/1000" | bc -l)" "$matches"
done
