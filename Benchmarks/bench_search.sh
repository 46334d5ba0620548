#!/usr/bin/env bash
# Search per keystroke (bench_search) beside `fzf --filter` on the same names.
#
#   Benchmarks/bench_search.sh [build folder]      (default: build/)
#
# Inputs from ../shared/bench/gen_corpora.py: names_60k.txt (the first 20,000 name
# 10 profiles x 2,000 channels, the rest title their programmes) and its world
# catalog of 40,000 channels (catalog_from_corpus.py): 60,000 channels in all.
#
# ROUNDS (default 5) rounds, the sides interleaved round by round:
#   nimbtv     one bench_search process: it builds the indexes, then times every
#              query of the world, sidebar and quick-jump searches RUNS (default
#              30) times in process, queries interleaved, each call on its own
#              (wall time until the result is there); p50 and p95 of the round.
#              world returns positions into the catalog (what the world list
#              reads); worldcopy, shown without aims, copies the channels out
#   fzf        /usr/bin/fzf --filter QUERY over the same 60,000 channel names, one
#              process per query: the whole process (start, reading the names,
#              filtering, writing the matches), wall time
#   fzf start  fzf --filter x </dev/null: its start-up alone, so the per-query part
#              of fzf (whole - start) can be read
# Printed: per search and query the median over rounds of nimbtv's p50 and p95,
# fzf's whole process and its per-query part, and the ratios.
#
# Aims: every p95 under 16 ms (one 60 Hz frame) and under fzf's whole process for
# the same query. The script exits with status 1 when an aim is missed.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

BUILD="${1:-$NIMB_ROOT/build}"
ROUNDS="${ROUNDS:-5}"
RUNS="${RUNS:-30}"
FZF=/usr/bin/fzf
nimb_bench_build "$BUILD" bench_search
BENCH="$BUILD/Benchmarks/bench_search"
[ -x "$FZF" ] || { echo "bench_search: $FZF missing (Debian package fzf)" >&2; exit 1; }

# The benchmark reads the language preference: keep it away from the real home.
nimb_scratch_home
SCRATCH="$NIMB_SCRATCH"
NAMES="$SCRATCH/names_60k.txt"
CATALOG="$SCRATCH/world-iptv-catalog.json"
ALL="$SCRATCH/searched-names.txt"
python3 - "$NIMB_ROOT/../shared/bench" "$NAMES" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
out = sys.argv[2]
sys.argv = sys.argv[:1]
import gen_corpora
gen_corpora.gen_names(out, 60_000, 60)   # names_60k.txt as gen_corpora.py writes it
PY
python3 "$NIMB_ROOT/Benchmarks/catalog_from_corpus.py" "$CATALOG" 40000
"$BENCH" --names "$NAMES" --catalog "$CATALOG" --dump-names "$ALL"

QUERIES=("k" "ka" "kanal" "kanl habre" "42")

: > "$SCRATCH/nimbtv"; : > "$SCRATCH/fzf"; : > "$SCRATCH/fzf-start"
for round in $(seq "$ROUNDS"); do
  "$BENCH" --names "$NAMES" --catalog "$CATALOG" --runs "$RUNS" > "$SCRATCH/round.txt"
  grep '^index build' "$SCRATCH/round.txt" >> "$SCRATCH/builds"
  awk -v r="$round" '$1 ~ /^(world|worldcopy|sidebar|quickjump)$/ {
      q = $0; sub(/^[a-z]+ +"/, "", q); sub(/".*$/, "", q)
      n = split($0, f, " "); print r "\t" $1 "\t" q "\t" f[n-2] "\t" f[n-1] "\t" f[n] }' \
      "$SCRATCH/round.txt" >> "$SCRATCH/nimbtv"
  for q in "${QUERIES[@]}"; do
    printf '%s\t%s\n' "$q" "$(nimb_wall_ms sh -c "'$FZF' --filter \"\$1\" < '$ALL'" _ "$q")" >> "$SCRATCH/fzf"
  done
  printf '%s\n' "$(nimb_wall_ms sh -c "'$FZF' --filter x < /dev/null")" >> "$SCRATCH/fzf-start"
done

start=$(nimb_median < "$SCRATCH/fzf-start")
echo
echo "== search over $(wc -l < "$ALL") channel names: medians of $ROUNDS rounds (nimbtv: $RUNS calls per query and round)"
sed 's/^/   /' "$SCRATCH/builds" | tail -n 1
printf 'fzf start-up alone (fzf --filter x </dev/null): %.2f ms\n\n' "$start"
printf '%-10s %-13s %9s %9s %8s %11s %11s %9s %9s\n' search query "p50 ms" "p95 ms" results \
  "fzf whole" "fzf query" "p95/whole" "p95/query"
missed=0
for search in world worldcopy sidebar quickjump; do
  for q in "${QUERIES[@]}"; do
    rows=$(awk -F'\t' -v s="$search" -v q="$q" '$2 == s && $3 == q' "$SCRATCH/nimbtv")
    p50=$(cut -f4 <<<"$rows" | nimb_median); p95=$(cut -f5 <<<"$rows" | nimb_median); results=$(cut -f6 <<<"$rows" | tail -n1)
    whole=$(awk -F'\t' -v q="$q" '$1 == q { print $2 }' "$SCRATCH/fzf" | nimb_median)
    part=$(echo "$whole - $start" | bc -l)
    [ "$(echo "$part < 0.01" | bc -l)" -eq 1 ] && part=0.01
    printf '%-10s %-13s %9.2f %9.2f %8s %11.2f %11.2f %9.2f %9.2f\n' "$search" "\"$q\"" "$p50" "$p95" "$results" \
      "$whole" "$part" "$(echo "$p95 / $whole" | bc -l)" "$(echo "$p95 / $part" | bc -l)"
    # worldcopy: the world search copying its channels out, for comparison only.
    [ "$search" = worldcopy ] && continue
    if [ "$(echo "$p95 >= 16" | bc -l)" -eq 1 ]; then
      echo "AIM MISSED: $search \"$q\" p95 $p95 ms (aim < 16 ms)" >&2; missed=1
    fi
    if [ "$(echo "$p95 >= $whole" | bc -l)" -eq 1 ]; then
      echo "AIM MISSED: $search \"$q\" p95 $p95 ms not below fzf's $whole ms" >&2; missed=1
    fi
  done
done
exit "$missed"
