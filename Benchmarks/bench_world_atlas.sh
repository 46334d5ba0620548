#!/usr/bin/env bash
# The full-stage world atlas (bench_world_atlas: the real main window rendered
# offscreen over the real view model): its opening to the first frame with its
# grid, and one keystroke in its search to the grid's next frame, beside
# `fzf --filter` on the same channel names.
#
#   Benchmarks/bench_world_atlas.sh [build folder]      (default: build/)
#   taskset -c 6,7 Benchmarks/bench_world_atlas.sh      (two CPUs)
#
# Input: the 40,000-channel world catalog that catalog_from_corpus.py makes from
# ../shared/bench/gen_corpora.py's names.
#
# ROUNDS (default 5) rounds, the sides interleaved round by round:
#   nimbtv     one bench_world_atlas process: it loads the catalog and waits for
#              its index, opens the atlas OPENINGS (default 10) times, then times
#              every query RUNS (default 20) times, queries interleaved (5
#              queries: 100 keystrokes a round); p50 and p95 of the round
#   fzf        /usr/bin/fzf --filter QUERY over the same 40,000 names, one process
#              per query: the whole process (start, reading, filtering, writing)
# then one more round of both beside a CPU-bound load on the same CPUs (a busy
# shell loop pinned to each CPU the script may use; LOAD=0 skips it).
# Printed: the median over rounds of the opening's p50 and p95; per query the
# median over rounds of nimbtv's p50 and p95, fzf's whole process, and
# fzf / nimbtv-p95; then the same figures of the loaded round.
#
# Aims: the opening's p95 at most 300 ms; a keystroke's p95 at least 3x faster
# than fzf, and from two letters on within one 60 Hz frame (16.7 ms). The
# script exits with status 1 when an aim of the interleaved rounds is missed
# (the loaded round is reported against the same aims).
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
source "$(dirname "$0")/search_bench_common.sh"
source "$(dirname "$0")/bench_cpu_load.sh"

BUILD="${1:-$NIMB_ROOT/build}"
ROUNDS="${ROUNDS:-5}"
RUNS="${RUNS:-20}"
OPENINGS="${OPENINGS:-10}"
FZF=/usr/bin/fzf
nimb_bench_build "$BUILD" bench_world_atlas
BENCH="$BUILD/Benchmarks/bench_world_atlas"
[ -x "$FZF" ] || { echo "bench_world_atlas: $FZF missing (Debian package fzf)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen

nimb_scratch_home
SCRATCH="$NIMB_SCRATCH"
trap 'bench_cpu_load_stop; rm -rf "$NIMB_SCRATCH"' EXIT
CATALOG="$SCRATCH/world-iptv-catalog.json"
NAMES="$SCRATCH/world-names.txt"
python3 "$NIMB_ROOT/Benchmarks/catalog_from_corpus.py" "$CATALOG" 40000
"$BENCH" --catalog "$CATALOG" --dump-names "$NAMES"

QUERIES=("k" "ka" "kana" "kanal" "kanl habre")

: > "$SCRATCH/nimbtv"; : > "$SCRATCH/fzf"; : > "$SCRATCH/open50"; : > "$SCRATCH/open95"
: > "$SCRATCH/load-nimbtv"; : > "$SCRATCH/load-fzf"; : > "$SCRATCH/load-open50"; : > "$SCRATCH/load-open95"

run_round() { # round prefix
  "$BENCH" --catalog "$CATALOG" --runs "$RUNS" --openings "$OPENINGS" 2>/dev/null > "$SCRATCH/round.txt"
  awk '$1 == "atlas-open" { print $2 }' "$SCRATCH/round.txt" >> "$SCRATCH/${2}open50"
  awk '$1 == "atlas-open" { print $3 }' "$SCRATCH/round.txt" >> "$SCRATCH/${2}open95"
  bench_collect_round atlas-search "$1" "$SCRATCH/round.txt" "$SCRATCH/${2}nimbtv"
  bench_fzf_round "$NAMES" "$SCRATCH/${2}fzf" "${QUERIES[@]}"
  echo "round $1${2:+ (${2%-})}: opening p50 $(tail -1 "$SCRATCH/${2}open50") ms, p95 $(tail -1 "$SCRATCH/${2}open95") ms"
}

echo "cpus: $(bench_cpu_list)"
for round in $(seq "$ROUNDS"); do
  run_round "$round" ""
done
if [ "${LOAD:-1}" != 0 ]; then
  bench_cpu_load_start
  run_round 1 load-
  bench_cpu_load_stop
fi

# report <file prefix> <title>: the opening and keystroke tables; status 1 when an aim is missed.
report() {
  local missed=0 open50 open95
  echo
  echo "== $2"
  open50=$(nimb_median < "$SCRATCH/${1}open50"); open95=$(nimb_median < "$SCRATCH/${1}open95")
  printf 'opening to the first frame with the grid: p50 %.1f ms, p95 %.1f ms\n' "$open50" "$open95"
  if [ "$(echo "$open95 > 300" | bc -l)" -eq 1 ]; then
    echo "AIM MISSED: opening p95 $open95 ms (aim <= 300 ms)" >&2; missed=1
  fi
  echo "one keystroke in the atlas's search to the grid's next frame:"
  bench_search_report "$SCRATCH/${1}nimbtv" "$SCRATCH/${1}fzf" 2 results "${QUERIES[@]}" || missed=1
  return "$missed"
}

missed=0
report "" "world atlas over $(wc -l < "$NAMES") channels: medians of $ROUNDS rounds (nimbtv: $OPENINGS openings and $RUNS keystrokes per query and round)" || missed=1
if [ "${LOAD:-1}" != 0 ]; then
  report load- "the same, one round beside a busy loop on each of the CPUs $(bench_cpu_list)" || true
fi
exit "$missed"
