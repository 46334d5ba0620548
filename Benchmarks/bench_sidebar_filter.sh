#!/usr/bin/env bash
# The sidebar's channel filter per keystroke (bench_sidebar_filter: the view
# model's search over the active profile and the world catalog through the
# sidebar's search index, plus the channel rows and the catalog section
# updated and the rows on screen read) beside `fzf --filter` on the same names.
#
#   Benchmarks/bench_sidebar_filter.sh [build folder]      (default: build/)
#
# Inputs from ../shared/bench/gen_corpora.py: the first 20,000 names of its
# names_60k.txt as the profile's IPTV channels, and its world catalog of
# 40,000 channels (catalog_from_corpus.py): 60,000 names in all.
#
# ROUNDS (default 5) rounds, the sides interleaved round by round:
#   nimbtv     one bench_sidebar_filter process: it loads the catalog, types
#              the first query once (answered while a worker folds the
#              index; it and the full answer after it shown on their own), then times every query RUNS (default 100)
#              times, queries interleaved; p50 and p95 of the round
#   fzf        /usr/bin/fzf --filter QUERY over the same 60,000 names, one
#              process per query: the whole process (start, reading, filtering, writing)
# Printed: per query the median over rounds of nimbtv's p50 and p95, fzf's
# whole process, and fzf / nimbtv-p95.
#
# Aims: p95 within one 60 Hz frame (16 ms), the first keystroke after start
# included, and at least 3x faster than fzf.
# The script exits with status 1 when an aim is missed.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
source "$(dirname "$0")/search_bench_common.sh"

BUILD="${1:-$NIMB_ROOT/build}"
ROUNDS="${ROUNDS:-5}"
RUNS="${RUNS:-100}"
FZF=/usr/bin/fzf
nimb_bench_build "$BUILD" bench_sidebar_filter
BENCH="$BUILD/Benchmarks/bench_sidebar_filter"
[ -x "$FZF" ] || { echo "bench_sidebar_filter: $FZF missing (Debian package fzf)" >&2; exit 1; }

nimb_scratch_home
SCRATCH="$NIMB_SCRATCH"
CHANNELS="$SCRATCH/profile-channels.txt"
CATALOG="$SCRATCH/world-iptv-catalog.json"
NAMES="$SCRATCH/searched-names.txt"
python3 - "$NIMB_ROOT/../shared/bench" "$CHANNELS" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
out = sys.argv[2]
sys.argv = sys.argv[:1]
import gen_corpora
gen_corpora.gen_names(out + ".names", 60_000, 60)   # names_60k.txt as gen_corpora.py writes it
with open(out + ".names", encoding="utf-8") as names, open(out, "w", encoding="utf-8") as channels:
    for i, name in enumerate(names):
        if i == 20_000:
            break
        channels.write(f"{name.rstrip()}\thttp://127.0.0.1:9/live/{i}.m3u8\n")
PY
python3 "$NIMB_ROOT/Benchmarks/catalog_from_corpus.py" "$CATALOG" 40000
"$BENCH" --channels "$CHANNELS" --catalog "$CATALOG" --dump-names "$NAMES"

QUERIES=("k" "ka" "kana" "kanal" "kanl habre")

: > "$SCRATCH/nimbtv"; : > "$SCRATCH/fzf"; : > "$SCRATCH/first"; : > "$SCRATCH/full"
for round in $(seq "$ROUNDS"); do
  "$BENCH" --channels "$CHANNELS" --catalog "$CATALOG" --runs "$RUNS" 2>/dev/null > "$SCRATCH/round.txt"
  sed -n 's/^first keystroke (while the index folds): \([0-9.]*\) ms$/\1/p' "$SCRATCH/round.txt" >> "$SCRATCH/first"
  sed -n 's/^full answer after the first keystroke: \([0-9.]*\) ms$/\1/p' "$SCRATCH/round.txt" >> "$SCRATCH/full"
  bench_collect_round sidebar-filter "$round" "$SCRATCH/round.txt" "$SCRATCH/nimbtv"
  bench_fzf_round "$NAMES" "$SCRATCH/fzf" "${QUERIES[@]}"
done

echo
echo "== sidebar filter over $(wc -l < "$CHANNELS") profile channels and $(($(wc -l < "$NAMES") - $(wc -l < "$CHANNELS"))) catalog channels:" \
     "medians of $ROUNDS rounds (nimbtv: $RUNS keystrokes per query and round)"
printf 'first keystroke after start (answered while the search index folds): %.1f ms\n' "$(nimb_median < "$SCRATCH/first")"
printf 'full answer after the first keystroke (the index folded by a worker): %.1f ms\n' "$(nimb_median < "$SCRATCH/full")"
missed=0
# The first keystroke is held to the same frame as the rest.
awk -v ms="$(nimb_median < "$SCRATCH/first")" 'BEGIN { exit !(ms > 16.7) }' && { echo "first keystroke: aim missed (> 16.7 ms)"; missed=1; }
bench_search_report "$SCRATCH/nimbtv" "$SCRATCH/fzf" 1 rows "${QUERIES[@]}" || missed=1
exit "$missed"
