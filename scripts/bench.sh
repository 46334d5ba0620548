#!/usr/bin/env bash
# Builds and runs every Google Benchmark program of Benchmarks/ (normal build) and
# prints the results. The other bench_* programs take their own arguments and
# are run by their bench_*.sh scripts.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$NIMB_ROOT/scripts/build.sh"
for bench in "$NIMB_ROOT"/build/Benchmarks/bench_*; do
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  grep -qE 'BENCHMARK_MAIN|benchmark::Initialize' "$NIMB_ROOT/Benchmarks/$(basename "$bench").cpp" 2>/dev/null || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_counters_tabular=true "$@"
done
