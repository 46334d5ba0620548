#!/usr/bin/env bash
# Builds and runs every benchmark of Benchmarks/ (normal build) and prints the results.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$NIMB_ROOT/scripts/build.sh"
for bench in "$NIMB_ROOT"/build/Benchmarks/bench_*; do
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_counters_tabular=true "$@"
done
