#!/usr/bin/env bash
# A channel change as the user meets it, in the real window: nimbtv under its
# own Xvfb (software GL), keys sent through XTest, the picture watched by
# reading a patch of the window every ~0.6 ms on the same clock (zap_watch),
# beside gst-play-1.0 --use-playbin3 (its '>' and '<' typed into its terminal)
# and a warm playbin3 into glimagesink in one process, timed to its first
# buffer at the sink (zap_floor, the floor of any GStreamer player).
# Input: four live loopback HLS channels (1280x720, 25 fps, 2 s segments, a
# solid colour box in each picture) served from on-demand segments by
# live_hls_server.py, so no encoder runs beside the players.
# Each round, interleaved, every side pinned to the same CPUs and started anew:
#   nimbtv (a profile of the four channels): the first Page Down 1.5 s after
#     the window maps, six more Page Downs, the key held 4 s (the server's
#     autorepeat) and released, then 30 s of playing with live rewind on (the
#     default): CPU, and the upstream downloads per segment;
#   gst-play-1.0: six zaps; then, started anew on the first channel, 30 s of
#     playing: CPU, memory, downloads;
#   playbin3 + glimagesink: six zaps;
#   nimbtv with a profile of 2,000 channels (the four, then entries of the
#     corpus playlist_50k.m3u): memory after 30 s of playing.
# Prints medians, ratios and the aims.
# Usage: Benchmarks/bench_zap_window.sh [build folder] [rounds] [cpus for taskset]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
build="${1:-$root/build}"
rounds="${2:-5}"
cpus="${3:-0,1}"
for tool in ffmpeg gst-play-1.0 xdotool xvfb-run python3 taskset; do
  command -v "$tool" >/dev/null || { echo "bench_zap_window: $tool missing" >&2; exit 1; }
done
if [ -z "${NIMB_BENCH_IN_XVFB:-}" ]; then
  for target in nimbtv zap_watch zap_floor; do nimb_bench_build "$build" "$target" >/dev/null; done
  if [ ! -f "$build/bench-corpora/playlist_50k.m3u" ]; then
    python3 "$root/../shared/bench/gen_corpora.py" "$build/bench-corpora" >/dev/null
  fi
  NIMB_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$rounds" "$cpus"
fi
nimb_scratch_home
export NIMB_SCRATCH
export XDG_RUNTIME_DIR="$NIMB_SCRATCH/runtime" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
export NIMBTV_SPONSORBLOCK_URL=http://127.0.0.1:9 NIMBTV_OPEN_DIRECTORY_URL=http://127.0.0.1:9
export QUENVARIS_TV_CATALOG_URL=http://127.0.0.1:9/catalog.json QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS='--disable-gpu --disable-background-networking --disable-component-update --no-pings --host-resolver-rules="MAP * 127.0.0.1"'
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
python3 "$root/Benchmarks/bench_zap_window.py" "$build" "$rounds" "$cpus"
