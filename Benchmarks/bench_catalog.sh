#!/usr/bin/env bash
# World catalog at full size (about 40,000 channels across 250 countries).
#
#   Benchmarks/bench_catalog.sh [build folder]      (default: build/)
#
# Runs bench_catalog (start-up load of the cached catalog, encoding, rebuild from
# generated open-directory lists), then writes the generated cache file once and
# loads that same file with bench_catalog, python3's json.load and node's
# JSON.parse, each as its own process under /usr/bin/time (wall time and peak
# resident memory, process start included; 5 runs each).
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

BUILD="${1:-$NIMB_ROOT/build}"
nimb_bench_build "$BUILD" bench_catalog
BENCH="$BUILD/Benchmarks/bench_catalog"

nimb_scratch_home
SCRATCH="$NIMB_SCRATCH"

echo "== bench_catalog"
"$BENCH" --benchmark_counters_tabular=true

FILE="$SCRATCH/world-iptv-catalog.json"
"$BENCH" --write-catalog "$FILE"
echo
echo "== one load of the same file ($(du -h "$FILE" | cut -f1)), 5 runs each: seconds, peak KB"
measure() {
  local label="$1"; shift
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f "$label %e s %M KB" "$@" >/dev/null
  done
}
measure "nimbtv" "$BENCH" --load-once "$FILE"
if command -v python3 >/dev/null; then
  measure "python3" python3 -c 'import json,sys;json.load(open(sys.argv[1]))' "$FILE"
fi
if command -v node >/dev/null; then
  measure "node" node -e 'JSON.parse(require("fs").readFileSync(process.argv[1],"utf8"))' "$FILE"
fi
