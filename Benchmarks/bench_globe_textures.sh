#!/usr/bin/env bash
# The globe's five earth textures (procedural: no earth photograph ships):
#   engine     the build as the atlas asks for it: the texture engine's four
#              jobs on its pool of four threads (globe_textures_bench_host engine)
#   one thread the same build on a pool of one thread (… single)
#   stall      the GUI thread's longest time between two turns of its event
#              loop (a 1 ms timer) while the engine builds, no window drawn
#   window     the textures as the user meets them: the real main window under
#              Xvfb (Mesa's software renderer) with the atlas opened in 3-D
#              mode from an empty texture cache, the spinning globe drawn while
#              the textures build: the window thread's longest gap between two
#              turns of its event loop from the globe's first frame to 20
#              frames after the textures are applied (… window), beside the
#              same opening with the textures cached over the same span (what
#              the window's own frames cost, the floor of that gap)
#   renderers  each renderer alone on one thread (the colour map in one piece),
#              to show which job would bound the parallel build: the engine
#              paints the colour map in four bands of rows on its pool
#
#   Benchmarks/bench_globe_textures.sh [build folder]      (default: build/)
#   taskset -c 6,7 Benchmarks/bench_globe_textures.sh      (two CPUs)
#
# ROUNDS (default 5) rounds, the two builds interleaved (their order
# alternates), then the window (WINDOW_RUNS openings of each kind, default 3,
# after one untimed pair); each build run makes one warm-up build and RUNS
# (default 3) timed ones from an empty cache and prints their mean and its
# longest stall. Then one more round of everything beside a CPU-bound load on
# the same CPUs (a busy shell loop pinned to each CPU the script may use;
# LOAD=0 skips it).
# Printed: medians over the rounds and one thread / engine; the loaded round.
# Aims: the engine at least 2.5 times as fast as one thread on four cores or
# more (not checked on fewer), no stall over 16 ms without a window, in the
# rounds and beside the load. The
# script exits with status 1 when an aim is missed. The window's gap is
# reported beside its floor (the same window with the textures cached).
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

source "$(dirname "$0")/bench_cpu_load.sh"

BUILD="${1:-$NIMB_ROOT/build}"
if [ -z "${NIMB_BENCH_IN_XVFB:-}" ]; then
  nimb_bench_build "$BUILD" globe_textures_bench_host
  NIMB_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$BUILD"
fi
ROUNDS="${ROUNDS:-5}"
RUNS="${RUNS:-3}"
WINDOW_RUNS="${WINDOW_RUNS:-3}"
BENCH="$BUILD/Benchmarks/globe_textures_bench_host"
# The window: Mesa's software renderer, frames as fast as they are drawn.
export LIBGL_ALWAYS_SOFTWARE=1 vblank_mode=0

nimb_scratch_home
SCRATCH="$NIMB_SCRATCH"
trap 'bench_cpu_load_stop; rm -rf "$NIMB_SCRATCH"' EXIT
# The window shows the atlas over a world catalog (5,000 channels of the corpus' names).
CATALOG="$SCRATCH/world-iptv-catalog.json"
python3 "$NIMB_ROOT/Benchmarks/catalog_from_corpus.py" "$CATALOG" 5000 >/dev/null
for prefix in "" load-; do
  for name in engine single stall window cached diffuse relief emission clouds; do : > "$SCRATCH/$prefix$name"; done
done

run_build() { # mode [file prefix]
  local out
  out=$("$BENCH" "$1" "$RUNS" 2>/dev/null)
  echo "$out" | sed -n 's/^build_ms //p' >> "$SCRATCH/${2:-}$1"
  [ "$1" = engine ] && echo "$out" | sed -n 's/^stall_ms //p' >> "$SCRATCH/${2:-}stall"
  return 0
}

run_window() { # [file prefix]
  local out
  out=$(QT_QPA_PLATFORM=xcb "$BENCH" window "$WINDOW_RUNS" --catalog "$CATALOG" 2>/dev/null)
  echo "$out" | sed -n 's/^window_stall_ms //p' >> "$SCRATCH/${1:-}window"
  echo "$out" | sed -n 's/^window_cached_stall_ms //p' >> "$SCRATCH/${1:-}cached"
}

run_round() { # round [file prefix]
  local p="${2:-}" out name
  if [ $(($1 % 2)) = 1 ]; then run_build engine "$p"; run_build single "$p"; else run_build single "$p"; run_build engine "$p"; fi
  run_window "$p"
  out=$("$BENCH" renderers "$RUNS" 2>/dev/null)
  for name in diffuse relief emission clouds; do
    echo "$out" | sed -n "s/^${name}_ms //p" >> "$SCRATCH/$p$name"
  done
  echo "round $1${p:+ (${p%-})}: engine $(tail -1 "$SCRATCH/${p}engine") ms, one thread $(tail -1 "$SCRATCH/${p}single") ms," \
       "stall $(tail -1 "$SCRATCH/${p}stall") ms; window: longest gap $(tail -1 "$SCRATCH/${p}window") ms while" \
       "building, $(tail -1 "$SCRATCH/${p}cached") ms cached; renderers: colour $(tail -1 "$SCRATCH/${p}diffuse")," \
       "relief $(tail -1 "$SCRATCH/${p}relief"), night lights $(tail -1 "$SCRATCH/${p}emission")," \
       "clouds $(tail -1 "$SCRATCH/${p}clouds") ms"
}

echo "cores: $(nproc) ($(bench_cpu_list))"
for round in $(seq "$ROUNDS"); do
  run_round "$round"
done
if [ "${LOAD:-1}" != 0 ]; then
  bench_cpu_load_start
  run_round 1 load-
  bench_cpu_load_stop
fi

# report <file prefix> <title>: the figures; status 1 when an aim is missed.
report() {
  local p="$1" engine single stall worst window cached diffuse relief emission clouds ratio bound
  engine=$(nimb_median < "$SCRATCH/${p}engine")
  single=$(nimb_median < "$SCRATCH/${p}single")
  stall=$(nimb_median < "$SCRATCH/${p}stall")
  worst=$(sort -n "$SCRATCH/${p}stall" | tail -1)
  window=$(nimb_median < "$SCRATCH/${p}window")
  cached=$(nimb_median < "$SCRATCH/${p}cached")
  diffuse=$(nimb_median < "$SCRATCH/${p}diffuse")
  relief=$(nimb_median < "$SCRATCH/${p}relief")
  emission=$(nimb_median < "$SCRATCH/${p}emission")
  clouds=$(nimb_median < "$SCRATCH/${p}clouds")
  ratio=$(awk -v a="$single" -v b="$engine" 'BEGIN { printf "%.2f", a / b }')
  bound=$(awk -v d="$diffuse" -v r="$relief" -v e="$emission" -v c="$clouds" \
    'BEGIN { m = d; if (r > m) m = r; if (e > m) m = e; if (c > m) m = c; printf "%.2f", (d + r + e + c) / m }')
  echo
  echo "== $2"
  printf 'five textures, engine (4 threads): %.1f ms; one thread: %.1f ms; ratio %s (aim >= 2.5 on four cores)\n' \
    "$engine" "$single" "$ratio"
  printf 'GUI thread longest stall during the build, no window: median %.2f ms, worst %.2f ms (aim <= 16 ms)\n' \
    "$stall" "$worst"
  printf 'window thread longest gap, globe drawn while the textures build: %.1f ms; with them cached: %.1f ms; ratio %.2f\n' \
    "$window" "$cached" "$(awk -v a="$window" -v b="$cached" 'BEGIN { printf "%.2f", a / b }')"
  printf 'renderers alone: colour (one piece) %.1f ms, relief %.1f ms, night lights %.1f ms, clouds %.1f ms\n' \
    "$diffuse" "$relief" "$emission" "$clouds"
  printf 'with the colour map in one piece the ratio could not pass %s (sum of the jobs / the longest)\n' "$bound"
  # The ratio's aim holds on four cores or more.
  awk -v r="$ratio" -v s="$worst" -v n="$(bench_cpu_list | wc -w)" 'BEGIN { exit !((n < 4 || r >= 2.5) && s <= 16) }'
}

missed=0
report "" "medians of $ROUNDS rounds" || missed=1
if [ "${LOAD:-1}" != 0 ]; then
  report load- "one round beside a busy loop on each of the CPUs $(bench_cpu_list)" || missed=1
fi
exit "$missed"
