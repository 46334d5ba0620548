#!/usr/bin/env bash
# The quick-jump palette per keystroke beside `fzf --filter` on the same names,
# and 1,000 channel logos loaded at 144 px beside ImageMagick's
# `mogrify -thumbnail 144x144` on the same files, in the same run.
#
#   Benchmarks/bench_quick_jump.sh [build folder]      (default: build/)
#
# Inputs: from ../shared/bench/gen_corpora.py, the first 20,000 names of its
# names_60k.txt as 10 profiles of 2,000 IPTV channels, and its world catalog of
# 40,000 channels (catalog_from_corpus.py); 1,000 logos written by
# bench_quick_jump (PNG and JPEG, 128 to 1024 px on the longer side).
#
# ROUNDS (default 5) rounds, the sides interleaved round by round:
#   palette   one bench_quick_jump process: it loads the catalog, waits for the
#             palette's index (built in the background, shown on its own),
#             opens the palette (shown too), then times every
#             query RUNS (default 30) times: the query set as a keystroke does
#             and the rows (at most 22) read; p50 and p95 of the round
#   fzf       /usr/bin/fzf --filter QUERY over the same 60,000 names, one
#             process per query: the whole process
#   logos     bench_quick_jump --load-logos: every logo fetched from a loopback
#             HTTP server and decoded to 144 px by the image cache, all asked
#             for at once as a list does: wall time of the process
#   mogrify   mogrify -thumbnail 144x144 over a fresh copy of the same files
#             (the copy is not timed): wall time of the process
# Printed: per query the medians over rounds of the palette's p50 and p95,
# fzf's whole process and fzf / p95; the logo medians and mogrify / nimbtv.
#
# Aims: palette p95 within one 60 Hz frame (16 ms) and at least 3x faster than
# fzf; logos no slower than mogrify. The script exits with status 1 when an
# aim is missed.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
source "$(dirname "$0")/search_bench_common.sh"

BUILD="${1:-$NIMB_ROOT/build}"
ROUNDS="${ROUNDS:-5}"
RUNS="${RUNS:-30}"
LOGOS="${LOGOS:-1000}"
FZF=/usr/bin/fzf
nimb_bench_build "$BUILD" bench_quick_jump
BENCH="$BUILD/Benchmarks/bench_quick_jump"
[ -x "$FZF" ] || { echo "bench_quick_jump: $FZF missing (Debian package fzf)" >&2; exit 1; }
command -v mogrify >/dev/null || { echo "bench_quick_jump: mogrify missing (Debian package imagemagick)" >&2; exit 1; }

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
"$BENCH" --make-logos "$SCRATCH/logos" "$LOGOS"

# The loopback server of the logos, on a port the system picks.
python3 "$(dirname "$0")/serve_folder.py" "$SCRATCH/logos" "$SCRATCH/port" &
SERVER=$!
trap 'kill "$SERVER" 2>/dev/null || true; rm -rf "$SCRATCH"' EXIT
for _ in $(seq 100); do [ -s "$SCRATCH/port" ] && break; sleep 0.1; done
BASE="http://127.0.0.1:$(cat "$SCRATCH/port")"

QUERIES=("k" "ka" "kana" "kanal" "kanl habre")

: > "$SCRATCH/nimbtv"; : > "$SCRATCH/fzf"; : > "$SCRATCH/open"; : > "$SCRATCH/index"; : > "$SCRATCH/logos-nimbtv"; : > "$SCRATCH/logos-mogrify"
for round in $(seq "$ROUNDS"); do
  "$BENCH" --names "$NAMES" --catalog "$CATALOG" --runs "$RUNS" 2>/dev/null > "$SCRATCH/round.txt"
  sed -n 's/^index built in the background.*: \([0-9.]*\) ms$/\1/p' "$SCRATCH/round.txt" >> "$SCRATCH/index"
  sed -n 's/^palette opened: \([0-9.]*\) ms$/\1/p' "$SCRATCH/round.txt" >> "$SCRATCH/open"
  bench_collect_round quick-jump "$round" "$SCRATCH/round.txt" "$SCRATCH/nimbtv"
  bench_fzf_round "$ALL" "$SCRATCH/fzf" "${QUERIES[@]}"

  rm -rf "$SCRATCH/mogrify"; cp -r "$SCRATCH/logos" "$SCRATCH/mogrify"
  if (( round % 2 )); then order="nimbtv mogrify"; else order="mogrify nimbtv"; fi
  for side in $order; do
    if [ "$side" = nimbtv ]; then
      start=$(date +%s%N)
      "$BENCH" --load-logos "$BASE" "$SCRATCH/logos" > "$SCRATCH/logos.txt" 2>/dev/null \
        || { echo "bench_quick_jump: logos failed to load" >&2; cat "$SCRATCH/logos.txt" >&2; exit 1; }
      echo "scale=3; ($(date +%s%N) - $start) / 1000000" | bc >> "$SCRATCH/logos-nimbtv"
    else
      start=$(date +%s%N)
      mogrify -thumbnail 144x144 "$SCRATCH"/mogrify/logo-*
      echo "scale=3; ($(date +%s%N) - $start) / 1000000" | bc >> "$SCRATCH/logos-mogrify"
    fi
  done
done

echo
echo "== quick-jump palette over 10 profiles of 2,000 channels and 40,000 catalog channels: medians of $ROUNDS rounds (nimbtv: $RUNS keystrokes per query and round)"
printf 'index built in the background (from the catalog in place, 400 ms quiet period included): %.1f ms\n' "$(nimb_median < "$SCRATCH/index")"
printf 'palette opened: %.1f ms\n' "$(nimb_median < "$SCRATCH/open")"
missed=0
bench_search_report "$SCRATCH/nimbtv" "$SCRATCH/fzf" 1 rows "${QUERIES[@]}" || missed=1

ours=$(nimb_median < "$SCRATCH/logos-nimbtv"); theirs=$(nimb_median < "$SCRATCH/logos-mogrify")
echo
echo "== $LOGOS logos to 144 px: medians of $ROUNDS rounds, whole process"
printf 'nimbtv (loopback HTTP + image cache): %10.1f ms\n' "$ours"
printf 'mogrify -thumbnail 144x144:          %10.1f ms\n' "$theirs"
printf 'mogrify / nimbtv:                     %10.2f\n' "$(echo "$theirs / $ours" | bc -l)"
if [ "$(echo "$ours > $theirs" | bc -l)" -eq 1 ]; then
  echo "AIM MISSED: logos slower than mogrify" >&2; missed=1
fi
exit "$missed"
