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
# Everything runs on the CPUs of CPUS (default 2,3: a 2-CPU machine), ROUNDS
# (default 5) rounds, the sides interleaved round by round:
#   nimbtv     one bench_sidebar_filter process, each keystroke timed until its
#              complete answer is on screen: the first keystroke after launch
#              (typed as soon as the catalog is in), a keystroke right after a
#              line-up change (median of 5), and later keystrokes (every query
#              RUNS (default 100) times, interleaved; p50 and p95 of the round)
#   fzf        /usr/bin/fzf --filter QUERY over the same 60,000 names, one
#              process per query: the whole process (start, reading, filtering, writing)
# and then one more round of both with a CPU-bound load beside them: a busy
# shell loop on each of the CPUs.
# Printed: the medians over rounds and the loaded round, fzf's whole process
# for the same query and fzf / nimbtv.
#
# Aims: the complete answer of the first keystroke after launch and after a
# line-up change within 300 ms; later keystrokes' p95 within one 60 Hz frame
# (16.7 ms) and at least 3x faster than fzf.
# The script exits with status 1 when an aim (of the unloaded rounds) is missed.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
source "$(dirname "$0")/search_bench_common.sh"

BUILD="${1:-$NIMB_ROOT/build}"
ROUNDS="${ROUNDS:-5}"
RUNS="${RUNS:-100}"
CPUS="${CPUS:-2,3}"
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
# The first keystroke types QUERIES[1]; the changes type QUERIES[1..3].
FIRST_QUERY="ka"

# From here on this shell and all it starts run on the benchmark's CPUs.
taskset -pc "$CPUS" $$ > /dev/null

# nimbtv_round <tag> <round>: one process; its lines go to files named by tag.
nimbtv_round() {
  local tag="$1" round="$2"
  "$BENCH" --channels "$CHANNELS" --catalog "$CATALOG" --runs "$RUNS" 2>/dev/null > "$SCRATCH/round.txt" || {
    echo "bench_sidebar_filter failed:" >&2; cat "$SCRATCH/round.txt" >&2; exit 1; }
  sed -n 's/^first keystroke after launch, complete answer: \([0-9.]*\) ms$/\1/p' "$SCRATCH/round.txt" >> "$SCRATCH/$tag.first"
  sed -n 's/^keystroke after a line-up change, median: \([0-9.]*\) ms$/\1/p' "$SCRATCH/round.txt" >> "$SCRATCH/$tag.change"
  bench_collect_round sidebar-filter "$round" "$SCRATCH/round.txt" "$SCRATCH/$tag.nimbtv"
}

for tag in quiet loaded; do : > "$SCRATCH/$tag.nimbtv"; : > "$SCRATCH/$tag.fzf"; : > "$SCRATCH/$tag.first"; : > "$SCRATCH/$tag.change"; done
for round in $(seq "$ROUNDS"); do
  nimbtv_round quiet "$round"
  bench_fzf_round "$NAMES" "$SCRATCH/quiet.fzf" "${QUERIES[@]}"
done

# The loaded round: a busy loop on each CPU of the pair, ended by its id.
source "$NIMB_ROOT/Benchmarks/bench_cpu_load.sh"
trap 'bench_cpu_load_stop; rm -rf "$SCRATCH"' EXIT
bench_cpu_load_start "$CPUS"
nimbtv_round loaded 1
bench_fzf_round "$NAMES" "$SCRATCH/loaded.fzf" "${QUERIES[@]}"
bench_cpu_load_stop

fzf_of() { awk -F'\t' -v q="$2" '$1 == q { print $2 }' "$1" | nimb_median; }
echo
echo "== sidebar filter over $(wc -l < "$CHANNELS") profile channels and $(($(wc -l < "$NAMES") - $(wc -l < "$CHANNELS"))) catalog channels" \
     "on CPUs $CPUS: medians of $ROUNDS rounds (nimbtv: $RUNS keystrokes per query and round), and a round beside a CPU-bound load"
printf '%-48s %10s %10s %10s %10s\n' "complete answer of" "nimbtv ms" "fzf ms" "fzf/nimbtv" "loaded ms"
missed=0
for what in first change; do
  title="first keystroke after launch (\"$FIRST_QUERY\")"
  [ "$what" = change ] && title="keystroke after a line-up change"
  ms=$(nimb_median < "$SCRATCH/quiet.$what"); loaded=$(nimb_median < "$SCRATCH/loaded.$what")
  fzf=$(fzf_of "$SCRATCH/quiet.fzf" "$FIRST_QUERY")
  printf '%-48s %10.1f %10.1f %10.2f %10.1f\n' "$title" "$ms" "$fzf" "$(echo "$fzf / $ms" | bc -l)" "$loaded"
  if [ "$(echo "$ms > 300" | bc -l)" -eq 1 ]; then
    echo "AIM MISSED: $title $ms ms (aim <= 300 ms)" >&2; missed=1
  fi
done
echo
echo "later keystrokes:"
bench_search_report "$SCRATCH/quiet.nimbtv" "$SCRATCH/quiet.fzf" 1 rows "${QUERIES[@]}" || missed=1
echo
echo "later keystrokes beside a CPU-bound load (one round):"
bench_search_report "$SCRATCH/loaded.nimbtv" "$SCRATCH/loaded.fzf" 1 rows "${QUERIES[@]}" 2> /dev/null || true
exit "$missed"
