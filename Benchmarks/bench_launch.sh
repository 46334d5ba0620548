#!/usr/bin/env bash
# How long a user waits: nimbtv from exec to its main window on screen (first
# launch with no caches and no library; a later launch with warm caches and a
# 500-channel library), and a second launch, made as soon as the window shows,
# that hands a playlist to the running instance and exits. Runs under its own Xvfb with a
# scratch home; prints the median and the spread of each.
# Usage: Benchmarks/bench_launch.sh [build folder] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
build="${1:-$root/build}"
runs="${2:-10}"
nimb_bench_build "$build" nimbtv >/dev/null 2>&1
nimbtv="$build/Sources/NimbTVApp/nimbtv"

if [ -z "${NIMB_BENCH_IN_XVFB:-}" ]; then
  NIMB_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$runs"
fi
nimb_scratch_home
export XDG_RUNTIME_DIR="$NIMB_SCRATCH/runtime" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
export NIMBTV_SPONSORBLOCK_URL=http://127.0.0.1:9 QUENVARIS_TV_CATALOG_URL=http://127.0.0.1:9/catalog.json
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

now_ms() { date +%s%3N; }

# A playlist of N channels on a closed local port (nothing is played).
playlist() {
  local n="$1" file="$NIMB_SCRATCH/list-$1.m3u"
  { echo "#EXTM3U"; for i in $(seq 1 "$n"); do
      echo "#EXTINF:-1 group-title=\"Bench\",Channel $i"; echo "http://127.0.0.1:9/c$i.m3u8"; done; } >"$file"
  echo "$file"
}

# One launch: exec to a visible window; then the handover of a second launch;
# then quit through SIGTERM. Prints "<window ms> <handover ms>".
one_run() {
  local args=("$@") start shown pid handover_start handover_end
  start=$(now_ms)
  "$nimbtv" "${args[@]}" >/dev/null 2>&1 &
  pid=$!
  # xdotool's own --sync polls twice a second: poll more often here.
  until xdotool search --onlyvisible --pid "$pid" --name NimbTV >/dev/null 2>&1; do sleep 0.01; done
  shown=$(now_ms)
  handover_start=$(now_ms)
  "$nimbtv" "$(playlist 3)" >/dev/null 2>&1
  handover_end=$(now_ms)
  kill -TERM "$pid"; wait "$pid" || true
  echo "$((shown - start)) $((handover_end - handover_start))"
}

stats() { # median, min, max of the numbers on stdin
  sort -n | awk '{a[NR]=$1} END {printf "median %d ms  (min %d, max %d, n %d)\n", a[int((NR+1)/2)], a[1], a[NR], NR}'
}

for case in empty 500; do
  : >"$NIMB_SCRATCH/window" ; : >"$NIMB_SCRATCH/handover"
  for _ in $(seq 1 "$runs"); do
    rm -rf "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
    if [ "$case" = 500 ]; then
      # Import once, so the measured launch reads a library of 500 channels.
      read -r _ _ < <(one_run "$(playlist 500)")
    fi
    read -r w h < <(one_run)
    echo "$w" >>"$NIMB_SCRATCH/window"; echo "$h" >>"$NIMB_SCRATCH/handover"
  done
  label="first launch, no caches"; [ "$case" = 500 ] && label="warm caches, 500 channels"
  echo "$label: window on screen         $(stats <"$NIMB_SCRATCH/window")"
  echo "$label: second-launch handover   $(stats <"$NIMB_SCRATCH/handover")"
done
