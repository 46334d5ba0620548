#!/usr/bin/env bash
# The world catalog cache file (40,000 channels from ../shared/bench/gen_corpora.py)
# loaded by NimbTV beside node's JSON.parse of the same bytes.
#
#   Benchmarks/bench_catalog.sh [build folder]      (default: build/)
#
# 1. Writes the catalog of gen_corpora.py as a cache file (catalog_from_corpus.py).
# 2. One load per process, the two sides interleaved, RUNS (default 7) runs each:
#      nimbtv  bench_catalog --load-once: process start, read the file, parse, build
#              the records, make them safe to play (the start-up load of the app)
#      node    /usr/bin/node: process start, readFileSync, JSON.parse
#    Wall time and peak resident memory of each process (/usr/bin/time), medians
#    and the ratio. The same two processes on an empty object ("start-up alone")
#    show what the process start costs each side.
# 3. bench_catalog in process over the same file (wall time): the load, the tape
#    decode, Qt's reader on the same bytes (the reader used before), sanitising,
#    the encoder and the open-directory rebuild.
#
# Aims: load time below node's (ratio < 1) and peak memory at most node's. The
# script exits with status 1 when an aim is missed.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

BUILD="${1:-$NIMB_ROOT/build}"
RUNS="${RUNS:-7}"
NODE=/usr/bin/node
nimb_bench_build "$BUILD" bench_catalog
BENCH="$BUILD/Benchmarks/bench_catalog"
[ -x "$NODE" ] || { echo "bench_catalog: $NODE missing (Debian package nodejs)" >&2; exit 1; }

nimb_scratch_home
SCRATCH="$NIMB_SCRATCH"
FILE="$SCRATCH/world-iptv-catalog.json"
EMPTY="$SCRATCH/empty.json"
python3 "$NIMB_ROOT/Benchmarks/catalog_from_corpus.py" "$FILE" 40000
echo '{}' > "$EMPTY"

NODE_LOAD='JSON.parse(require("fs").readFileSync(process.argv[1],"utf8"))'

# run <label> <file> <command...>: one process, appends "seconds kilobytes" to $SCRATCH/<label>
run() {
  local label="$1"; shift
  /usr/bin/time -f "%e %M" -o "$SCRATCH/time.out" "$@" >/dev/null
  cat "$SCRATCH/time.out" >> "$SCRATCH/$label"
}
median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m }'; }

for _ in $(seq "$RUNS"); do
  run nimbtv "$BENCH" --load-once "$FILE"
  run node "$NODE" -e "$NODE_LOAD" "$FILE"
  run nimbtv-start "$BENCH" --load-once "$EMPTY"
  run node-start "$NODE" -e "$NODE_LOAD" "$EMPTY"
done

echo
echo "== world catalog cache $(du -h "$FILE" | cut -f1), 40,000 channels: one load per process, $RUNS runs each, interleaved (medians)"
printf '%-28s %10s %12s\n' "side" "wall s" "peak MB"
for label in nimbtv node nimbtv-start node-start; do
  t=$(cut -d' ' -f1 "$SCRATCH/$label" | median)
  m=$(cut -d' ' -f2 "$SCRATCH/$label" | median)
  printf '%-28s %10.3f %12.1f\n' "$label" "$t" "$(echo "$m / 1024" | bc -l)"
  eval "T_${label//-/_}=$t; M_${label//-/_}=$m"
done
ratio=$(echo "$T_nimbtv / $T_node" | bc -l)
mem_ratio=$(echo "$M_nimbtv / $M_node" | bc -l)
printf 'ratio nimbtv / node: time %.2f (aim < 1), peak memory %.2f (aim <= 1)\n' "$ratio" "$mem_ratio"
printf 'without process start: nimbtv %.3f s, node %.3f s\n' \
  "$(echo "$T_nimbtv - $T_nimbtv_start" | bc -l)" "$(echo "$T_node - $T_node_start" | bc -l)"

echo
echo "== bench_catalog in process, same file (wall time)"
"$BENCH" --catalog "$FILE" --benchmark_counters_tabular=true

missed=0
if [ "$(echo "$ratio >= 1" | bc -l)" -eq 1 ]; then
  echo "AIM MISSED: load time is $(printf '%.2f' "$ratio") x node's" >&2; missed=1
fi
if [ "$(echo "$M_nimbtv > $M_node" | bc -l)" -eq 1 ]; then
  echo "AIM MISSED: peak memory $M_nimbtv KB above node's $M_node KB" >&2; missed=1
fi
exit "$missed"
