#!/usr/bin/env bash
# The world tab's search per keystroke (bench_world_search: the view model's
# search through its background-built index plus the results list model's reset
# and its 80 rows read) beside `fzf --filter` on the same channel names.
#
#   Benchmarks/bench_world_search.sh [build folder]      (default: build/)
#
# Input: the 40,000-channel world catalog that catalog_from_corpus.py makes from
# ../shared/bench/gen_corpora.py's names.
#
# ROUNDS (default 5) rounds, the sides interleaved round by round:
#   nimbtv     one bench_world_search process: it loads the catalog and waits for
#              its index, then times every query RUNS (default 30) times, queries
#              interleaved; p50 and p95 of the round
#   fzf        /usr/bin/fzf --filter QUERY over the same 40,000 names, one process
#              per query: the whole process (start, reading, filtering, writing)
# Printed: per query the median over rounds of nimbtv's p50 and p95, fzf's whole
# process, and fzf / nimbtv-p95.
#
# Aims: p95 at least 3x faster than fzf, and from two letters on within one
# 60 Hz frame (16 ms). The script exits with status 1 when an aim is missed.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
source "$(dirname "$0")/search_bench_common.sh"

BUILD="${1:-$NIMB_ROOT/build}"
ROUNDS="${ROUNDS:-5}"
RUNS="${RUNS:-30}"
FZF=/usr/bin/fzf
nimb_bench_build "$BUILD" bench_world_search
BENCH="$BUILD/Benchmarks/bench_world_search"
[ -x "$FZF" ] || { echo "bench_world_search: $FZF missing (Debian package fzf)" >&2; exit 1; }

nimb_scratch_home
SCRATCH="$NIMB_SCRATCH"
CATALOG="$SCRATCH/world-iptv-catalog.json"
NAMES="$SCRATCH/world-names.txt"
python3 "$NIMB_ROOT/Benchmarks/catalog_from_corpus.py" "$CATALOG" 40000
"$BENCH" --catalog "$CATALOG" --dump-names "$NAMES"

QUERIES=("k" "ka" "kanal")

: > "$SCRATCH/nimbtv"; : > "$SCRATCH/fzf"
for round in $(seq "$ROUNDS"); do
  "$BENCH" --catalog "$CATALOG" --runs "$RUNS" 2>/dev/null > "$SCRATCH/round.txt"
  bench_collect_round world-tab "$round" "$SCRATCH/round.txt" "$SCRATCH/nimbtv"
  bench_fzf_round "$NAMES" "$SCRATCH/fzf" "${QUERIES[@]}"
done

echo
echo "== world tab search over $(wc -l < "$NAMES") channels: medians of $ROUNDS rounds (nimbtv: $RUNS keystrokes per query and round)"
missed=0
bench_search_report "$SCRATCH/nimbtv" "$SCRATCH/fzf" 2 results "${QUERIES[@]}" || missed=1
exit "$missed"
