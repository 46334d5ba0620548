#!/usr/bin/env bash
# The official web player's page load to its video playing: the real player
# placement with the ad shield on and off, beside Debian's headless Chromium on
# the same loopback page (200 third-party requests, 120 of them on ad hosts).
# See web_page_load.py for the method; ROUNDS (default 5) interleaved rounds.
#
#   Benchmarks/bench_web_page_load.sh [build folder]      (default: build/)
#
# Aims: shield on no slower than shield off; within 1.3x of headless Chromium.
# The script exits with status 1 when an aim is missed.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

BUILD="${1:-$NIMB_ROOT/build}"
ROUNDS="${ROUNDS:-5}"
nimb_bench_build "$BUILD" web_load_bench_host
command -v chromium >/dev/null || { echo "bench_web_page_load: chromium missing (Debian package chromium)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "bench_web_page_load: ffmpeg missing" >&2; exit 1; }

nimb_scratch_home
CLIP="$NIMB_SCRATCH/clip.webm"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi \
  -i sine=frequency=440:sample_rate=48000 -t 6 -c:v libvpx -b:v 500k -c:a libvorbis -y "$CLIP"

PAGE_LOAD=(python3 "$NIMB_ROOT/Benchmarks/web_page_load.py" "$BUILD/Benchmarks/web_load_bench_host" "$CLIP" "$ROUNDS")
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x800x24" "${PAGE_LOAD[@]}"
else
  "${PAGE_LOAD[@]}"
fi
