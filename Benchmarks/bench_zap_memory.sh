#!/usr/bin/env bash
# The application's memory while a user zaps, and after: nimbtv on its own Xvfb
# (software GL) plays a playlist of three loopback HLS channels and is zapped
# with Page Up, one key every GAP seconds (default 0.5), for ZAP_SECONDS
# (default 300); then it idles for IDLE_SECONDS (default 180).
#
#   Benchmarks/bench_zap_memory.sh [build folder]      (default: build/)
#
# Input: three 60 s 640x360 25 fps H.264/AAC on-demand HLS streams made by
# ffmpeg (1 s segments), served by a loopback HTTP server.
# Printed: the resident memory (VmRSS) of nimbtv every SAMPLE_SECONDS (default
# 30) with the number of zaps so far, then during the idle time, and the growth
# per minute of zapping and per 100 zaps. The curve is what to read: a process
# that keeps what its zaps made climbs all the way; one that does not levels
# off after its first minute and gives some back while it idles.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

BUILD="${1:-$NIMB_ROOT/build}"
GAP="${GAP:-0.5}"
ZAP_SECONDS="${ZAP_SECONDS:-300}"
IDLE_SECONDS="${IDLE_SECONDS:-180}"
SAMPLE_SECONDS="${SAMPLE_SECONDS:-30}"
for tool in ffmpeg xdotool Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "bench_zap_memory: $tool missing" >&2; exit 1; }
done
if [ -z "${NIMB_BENCH_IN_XVFB:-}" ]; then
  nimb_bench_build "$BUILD" nimbtv >/dev/null
  NIMB_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$BUILD"
fi
NIMBTV="$BUILD/Sources/NimbTVApp/nimbtv"

nimb_scratch_home
SCRATCH="$NIMB_SCRATCH"
export XDG_RUNTIME_DIR="$SCRATCH/runtime" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
export NIMBTV_SPONSORBLOCK_URL=http://127.0.0.1:9 NIMBTV_OPEN_DIRECTORY_URL=http://127.0.0.1:9
export QUENVARIS_TV_CATALOG_URL=http://127.0.0.1:9/catalog.json QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS='--disable-gpu --disable-background-networking --disable-component-update --no-pings --host-resolver-rules="MAP * 127.0.0.1"'
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"

PIDS_TO_STOP=()
cleanup() {
  for pid in "${PIDS_TO_STOP[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

MEDIA="$SCRATCH/media"
echo "== making three streams"
for n in a b c; do
  mkdir -p "$MEDIA/$n"
  ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=440 \
    -t 60 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -b:a 96k \
    -f hls -hls_time 1 -hls_list_size 0 -hls_playlist_type vod "$MEDIA/$n/index.m3u8"
done

# Zapping drops downloads halfway: the server's broken-pipe reports are noise.
python3 "$(dirname "$0")/serve_folder.py" "$MEDIA" "$SCRATCH/port" 2>/dev/null &
PIDS_TO_STOP+=($!)
for _ in $(seq 100); do [ -s "$SCRATCH/port" ] && break; sleep 0.1; done
PORT="$(cat "$SCRATCH/port")"
LIST="$SCRATCH/zap.m3u"
{ echo "#EXTM3U"; for n in a b c; do
    echo "#EXTINF:-1 group-title=\"Bench\",Channel $n"; echo "http://127.0.0.1:$PORT/$n/index.m3u8"; done; } >"$LIST"

rss_mib() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

"$NIMBTV" "$LIST" >"$SCRATCH/nimbtv.log" 2>&1 &
APP=$!
PIDS_TO_STOP+=("$APP")
WINDOW=""
for _ in $(seq 600); do
  WINDOW="$(xdotool search --onlyvisible --pid "$APP" --name NimbTV 2>/dev/null | head -n1 || true)"
  [ -n "$WINDOW" ] && break
  kill -0 "$APP" 2>/dev/null || { echo "bench_zap_memory: nimbtv ended"; cat "$SCRATCH/nimbtv.log"; exit 1; }
  sleep 0.1
done
[ -n "$WINDOW" ] || { echo "bench_zap_memory: no window"; exit 1; }
# The playlist is in and the first channel plays before the clock starts.
sleep 10

printf "%-10s %8s %10s\n" "phase" "zaps" "RSS MiB"
start_rss="$(rss_mib "$APP")"
printf "%-10s %8d %10s\n" "start" 0 "$start_rss"
zaps=0
start=$(date +%s)
next_sample=$SAMPLE_SECONDS
while (( $(date +%s) - start < ZAP_SECONDS )); do
  xdotool key --window "$WINDOW" Page_Up
  zaps=$(( zaps + 1 ))
  sleep "$GAP"
  elapsed=$(( $(date +%s) - start ))
  if (( elapsed >= next_sample )); then
    printf "%-10s %8d %10s\n" "${elapsed}s" "$zaps" "$(rss_mib "$APP")"
    next_sample=$(( next_sample + SAMPLE_SECONDS ))
  fi
done
end_rss="$(rss_mib "$APP")"
idle=0
while (( idle < IDLE_SECONDS )); do
  sleep "$SAMPLE_SECONDS"
  idle=$(( idle + SAMPLE_SECONDS ))
  printf "%-10s %8d %10s\n" "idle ${idle}s" "$zaps" "$(rss_mib "$APP")"
done
awk -v a="$start_rss" -v b="$end_rss" -v z="$zaps" -v s="$ZAP_SECONDS" \
  'BEGIN { printf "growth while zapping: %.1f MiB a minute, %.1f MiB per 100 zaps\n", (b - a) * 60 / s, (b - a) * 100 / z }'
kill -TERM "$APP"
wait "$APP" || true
