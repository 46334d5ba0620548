#!/usr/bin/env bash
# The globe's five earth textures (procedural: no earth photograph ships):
#   engine     the build as the atlas asks for it: the texture engine's four
#              jobs on its pool of four threads (globe_textures_bench_host engine)
#   one thread the same build on a pool of one thread (… single)
#   stall      the GUI thread's longest time between two turns of its event
#              loop (a 1 ms timer) while the engine builds
#   renderers  each renderer alone on one thread (the colour map in one piece),
#              to show which job would bound the parallel build: the engine
#              paints the colour map in four bands of rows on its pool
#
#   Benchmarks/bench_globe_textures.sh [build folder]      (default: build/)
#   taskset -c 4-7 Benchmarks/bench_globe_textures.sh      (four cores)
#
# ROUNDS (default 5) rounds, the two builds interleaved (their order
# alternates); each run makes one warm-up build and RUNS (default 3) timed
# ones from an empty cache and prints their mean and its longest stall.
# Printed: medians over the rounds and one thread / engine.
# Aims: the engine at least 2.5 times as fast as one thread on four cores, no
# stall over 16 ms. The script exits with status 1 when an aim is missed.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

BUILD="${1:-$NIMB_ROOT/build}"
ROUNDS="${ROUNDS:-5}"
RUNS="${RUNS:-3}"
nimb_bench_build "$BUILD" globe_textures_bench_host
BENCH="$BUILD/Benchmarks/globe_textures_bench_host"

nimb_scratch_home
SCRATCH="$NIMB_SCRATCH"
for name in engine single stall diffuse relief emission clouds; do : > "$SCRATCH/$name"; done

run_build() { # mode
  local out
  out=$("$BENCH" "$1" "$RUNS" 2>/dev/null)
  echo "$out" | sed -n 's/^build_ms //p' >> "$SCRATCH/$1"
  [ "$1" = engine ] && echo "$out" | sed -n 's/^stall_ms //p' >> "$SCRATCH/stall"
  return 0
}

echo "cores: $(nproc) ($(taskset -pc $$ 2>/dev/null | sed 's/.*: //'))"
for round in $(seq "$ROUNDS"); do
  if [ $((round % 2)) = 1 ]; then run_build engine; run_build single; else run_build single; run_build engine; fi
  out=$("$BENCH" renderers "$RUNS" 2>/dev/null)
  for name in diffuse relief emission clouds; do
    echo "$out" | sed -n "s/^${name}_ms //p" >> "$SCRATCH/$name"
  done
  echo "round $round: engine $(tail -1 "$SCRATCH/engine") ms, one thread $(tail -1 "$SCRATCH/single") ms," \
       "stall $(tail -1 "$SCRATCH/stall") ms; renderers: colour $(tail -1 "$SCRATCH/diffuse")," \
       "relief $(tail -1 "$SCRATCH/relief"), night lights $(tail -1 "$SCRATCH/emission")," \
       "clouds $(tail -1 "$SCRATCH/clouds") ms"
done

engine=$(nimb_median < "$SCRATCH/engine")
single=$(nimb_median < "$SCRATCH/single")
stall=$(nimb_median < "$SCRATCH/stall")
worst=$(sort -n "$SCRATCH/stall" | tail -1)
diffuse=$(nimb_median < "$SCRATCH/diffuse")
relief=$(nimb_median < "$SCRATCH/relief")
emission=$(nimb_median < "$SCRATCH/emission")
clouds=$(nimb_median < "$SCRATCH/clouds")
ratio=$(awk -v a="$single" -v b="$engine" 'BEGIN { printf "%.2f", a / b }')
bound=$(awk -v d="$diffuse" -v r="$relief" -v e="$emission" -v c="$clouds" \
  'BEGIN { m = d; if (r > m) m = r; if (e > m) m = e; if (c > m) m = c; printf "%.2f", (d + r + e + c) / m }')
echo
echo "== medians of $ROUNDS rounds"
printf 'five textures, engine (4 threads): %.1f ms; one thread: %.1f ms; ratio %s (aim >= 2.5)\n' "$engine" "$single" "$ratio"
printf 'GUI thread longest stall during the build: median %.2f ms, worst %.2f ms (aim <= 16 ms)\n' "$stall" "$worst"
printf 'renderers alone: colour (one piece) %.1f ms, relief %.1f ms, night lights %.1f ms, clouds %.1f ms\n' \
  "$diffuse" "$relief" "$emission" "$clouds"
printf 'with the colour map in one piece the ratio could not pass %s (sum of the jobs / the longest)\n' "$bound"
awk -v r="$ratio" -v s="$worst" 'BEGIN { exit !(r >= 2.5 && s <= 16) }'
