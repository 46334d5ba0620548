#!/usr/bin/env bash
# How long a user waits: nimbtv from exec to its main window on screen, beside
# the emptiest Qt Quick window (Benchmarks/empty_quick_window.cpp) measured
# the same way, in interleaved rounds pinned to the same CPUs:
#   first launch  - a new user: no library, no caches (GStreamer's registry,
#                   fonts' and Qt's caches all start empty), fresh home each round;
#   later launch  - the same user again: warm caches and a 500-channel library.
# "On screen" is the moment the window is mapped and visible (xdotool), for
# both programs. Also times a second launch, made as soon as the window shows,
# that hands a playlist to the running instance and exits. Runs under its own
# Xvfb with software GL and a scratch home; prints medians, spreads and ratios.
# Usage: Benchmarks/bench_launch.sh [build folder] [rounds] [cpus for taskset]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
build="${1:-$root/build}"
runs="${2:-7}"
cpus="${3:-2,3}"
if [ -z "${NIMB_BENCH_IN_XVFB:-}" ]; then
  nimb_bench_build "$build" nimbtv >/dev/null 2>&1
  nimb_bench_build "$build" empty_quick_window >/dev/null 2>&1
  NIMB_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$runs" "$cpus"
fi
nimbtv="$build/Sources/NimbTVApp/nimbtv"
peer="$build/Benchmarks/empty_quick_window"
nimb_scratch_home
export XDG_RUNTIME_DIR="$NIMB_SCRATCH/runtime" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
export NIMBTV_SPONSORBLOCK_URL=http://127.0.0.1:9 QUENVARIS_TV_CATALOG_URL=http://127.0.0.1:9/catalog.json
unset QML_DISABLE_DISK_CACHE
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

now_ms() { date +%s%3N; }

# A playlist of N channels on a closed local port (nothing is played).
playlist() {
  local n="$1" file="$NIMB_SCRATCH/list-$1.m3u"
  { echo "#EXTM3U"; for i in $(seq 1 "$n"); do
      echo "#EXTINF:-1 group-title=\"Bench\",Channel $i"; echo "http://127.0.0.1:9/c$i.m3u8"; done; } >"$file"
  echo "$file"
}

# Exec to a visible window of the program; then, for nimbtv, the handover of
# a second launch; then quit through SIGTERM. Prints "<window ms> <handover ms>".
# With SETTLE=1 the program first runs on until GStreamer's plugin registry
# is on disk (at most 30 s) and a second more: a user's earlier session ends
# with its caches written, so a later launch starts from warm caches. A
# session ended right after its window showed leaves no registry behind, and
# the next launch scans every plugin again.
one_run() {
  local program="$1"; shift
  local start shown pid handover_start handover_end handover=0
  start=$(now_ms)
  taskset -c "$cpus" "$program" "$@" >/dev/null 2>&1 &
  pid=$!
  # xdotool's own --sync polls twice a second: poll more often here.
  # A program that dies or shows nothing within 60 s fails the run instead of
  # holding the benchmark forever.
  until xdotool search --onlyvisible --pid "$pid" --name NimbTV >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null || [ $(( $(now_ms) - start )) -gt 60000 ]; then
      echo "bench_launch: $program (pid $pid) showed no window" >&2
      kill -KILL "$pid" 2>/dev/null || true
      exit 1
    fi
    sleep 0.01
  done
  shown=$(now_ms)
  if [ "$program" = "$nimbtv" ]; then
    handover_start=$(now_ms)
    taskset -c "$cpus" "$nimbtv" "$(playlist 3)" >/dev/null 2>&1
    handover_end=$(now_ms)
    handover=$((handover_end - handover_start))
  fi
  if [ -n "${SETTLE:-}" ]; then
    for _ in $(seq 1 300); do
      compgen -G "$XDG_CACHE_HOME/gstreamer-1.0/registry.*.bin" >/dev/null && break
      sleep 0.1
    done
    sleep 1
  fi
  kill -TERM "$pid"; wait "$pid" || true
  echo "$((shown - start)) $handover"
}

fresh_home() { rm -rf "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"; }

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
stats() { # median, min, max of the numbers on stdin
  sort -n | awk '{a[NR]=$1} END {printf "median %5d ms  (min %d, max %d, n %d)", a[int((NR+1)/2)], a[1], a[NR], NR}'
}

echo "host: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg) at start; pinned to CPUs $cpus; $runs rounds"
for f in first later peer_first peer_later handover; do : >"$NIMB_SCRATCH/$f"; done
for _ in $(seq 1 "$runs"); do
  # First launch: nothing on disk, for nimbtv and for the peer alike.
  fresh_home; read -r w h < <(one_run "$nimbtv"); echo "$w" >>"$NIMB_SCRATCH/first"
  fresh_home; read -r w _ < <(one_run "$peer"); echo "$w" >>"$NIMB_SCRATCH/peer_first"
  # Later launch: a library of 500 channels imported once, caches warm.
  read -r _ _ < <(SETTLE=1 one_run "$nimbtv" "$(playlist 500)")
  read -r w h < <(one_run "$nimbtv"); echo "$w" >>"$NIMB_SCRATCH/later"; echo "$h" >>"$NIMB_SCRATCH/handover"
  read -r w _ < <(one_run "$peer"); echo "$w" >>"$NIMB_SCRATCH/peer_later"
done
ratio() { echo "scale=2; $(median <"$NIMB_SCRATCH/$1") / $(median <"$NIMB_SCRATCH/$2")" | bc; }
echo "first launch, no caches:     nimbtv $(stats <"$NIMB_SCRATCH/first")   empty window $(stats <"$NIMB_SCRATCH/peer_first")   ratio $(ratio first peer_first) (aim <= 2)"
echo "later launch, 500 channels:  nimbtv $(stats <"$NIMB_SCRATCH/later")   empty window $(stats <"$NIMB_SCRATCH/peer_later")   ratio $(ratio later peer_later) (aim <= 1.5)"
echo "second-launch handover:      $(stats <"$NIMB_SCRATCH/handover")"
echo "host load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
