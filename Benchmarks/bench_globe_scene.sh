#!/usr/bin/env bash
# The interactive globe under Mesa's software renderer (llvmpipe) on Xvfb:
#   globe  one frame of the spinning globe as the atlas shows it: textured,
#          every country's beacon and label, the label overlay
#          (globe_scene_bench_host globe)
#   bare   one frame of a bare Qt Quick 3D scene with the same sphere, camera
#          and window (… bare)
#   tick   the globe's own work per animation tick: the spin step, the label
#          projection and publication and the bridge's beacon sync (… tick)
#
#   Benchmarks/bench_globe_scene.sh [build folder]      (default: build/)
#
# ROUNDS (default 5) rounds, globe and bare interleaved (their order
# alternates); FRAMES (default 120) frames a run, TICKS (default 2000) ticks.
# Printed: medians over the rounds, globe / bare, and the tick's share of a
# 60 Hz frame (16.67 ms). Aims: globe at most 1.5 times bare; the tick under
# 10 % of a frame (1.67 ms). The script exits with status 1 when an aim is missed.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

BUILD="${1:-$NIMB_ROOT/build}"
if [ -z "${NIMB_BENCH_IN_XVFB:-}" ]; then
  nimb_bench_build "$BUILD" globe_scene_bench_host
  NIMB_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$BUILD"
fi
ROUNDS="${ROUNDS:-5}"
FRAMES="${FRAMES:-120}"
TICKS="${TICKS:-2000}"
BENCH="$BUILD/Benchmarks/globe_scene_bench_host"
# No wait for the display's refresh: frames come as fast as they are drawn.
export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 vblank_mode=0

nimb_scratch_home
SCRATCH="$NIMB_SCRATCH"
for name in globe bare tick rebuild; do : > "$SCRATCH/$name"; done

run_frames() { # mode
  "$BENCH" "$1" "$FRAMES" 2>/dev/null | sed -n 's/^frame_ms //p' >> "$SCRATCH/$1"
}

for round in $(seq "$ROUNDS"); do
  if [ $((round % 2)) = 1 ]; then run_frames globe; run_frames bare; else run_frames bare; run_frames globe; fi
  out=$("$BENCH" tick "$TICKS" 2>/dev/null)
  echo "$out" | sed -n 's/^tick_ms //p' >> "$SCRATCH/tick"
  echo "$out" | sed -n 's/^rebuild_ms //p' >> "$SCRATCH/rebuild"
  echo "round $round: globe $(tail -1 "$SCRATCH/globe") ms, bare $(tail -1 "$SCRATCH/bare") ms a frame;" \
       "tick $(tail -1 "$SCRATCH/tick") ms, beacon rebuild $(tail -1 "$SCRATCH/rebuild") ms"
done

globe=$(nimb_median < "$SCRATCH/globe")
bare=$(nimb_median < "$SCRATCH/bare")
tick=$(nimb_median < "$SCRATCH/tick")
rebuild=$(nimb_median < "$SCRATCH/rebuild")
ratio=$(awk -v a="$globe" -v b="$bare" 'BEGIN { printf "%.2f", a / b }')
share=$(awk -v t="$tick" 'BEGIN { printf "%.1f", 100 * t / (1000 / 60) }')
echo
echo "== medians of $ROUNDS rounds"
printf 'one frame: globe %.2f ms, bare scene %.2f ms; ratio %s (aim <= 1.5)\n' "$globe" "$bare" "$ratio"
printf 'per tick: labels and beacon sync %.3f ms, %s %% of a 60 Hz frame (aim < 10 %%)\n' "$tick" "$share"
printf 'a full beacon rebuild (language change): %.2f ms\n' "$rebuild"
awk -v r="$ratio" -v s="$share" 'BEGIN { exit !(r <= 1.5 && s < 10) }'
