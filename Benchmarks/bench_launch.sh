#!/usr/bin/env bash
# How long a user waits: nimbtv from exec to the first frame its main window
# shows, beside the emptiest Qt Quick window (Benchmarks/empty_quick_window.cpp)
# measured the same way, in interleaved rounds pinned to the same CPUs:
#   first launch  - a new user: no library, no caches (GStreamer's registry,
#                   fonts' and Qt's caches all start empty), fresh home each round;
#   later launch  - the same user again: warm caches and a 500-channel library.
# launch_watch starts each program and reports, on the wall clock, when its
# window is mapped and when it first shows anything drawn (its pixels leave
# the backdrop under it); the gap between the two is a window on screen with
# nothing in it yet.
# Then, for nimbtv's later launch, `nimbtv FILE` hands a 3-channel playlist to
# the running window twice: the moment its first frame is drawn (a file opened
# while NimbTV starts), and again once it has settled; each is timed from the
# second process's start to the window's log line of that import (the list
# holds the channels from then on).
# Finally the same rounds once more with two busy loops on the same CPUs
# (users' machines are busy too).
# Runs under its own Xvfb with software GL and a scratch home; prints medians,
# spreads, ratios and the aims.
# Usage: Benchmarks/bench_launch.sh [build folder] [rounds] [cpus for taskset] [rounds under load]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
source "$root/Benchmarks/bench_cpu_load.sh"
build="${1:-$root/build}"
runs="${2:-5}"
cpus="${3:-2,3}"
load_runs="${4:-3}"
if [ -z "${NIMB_BENCH_IN_XVFB:-}" ]; then
  for target in nimbtv empty_quick_window launch_watch; do
    nimb_bench_build "$build" "$target" >/dev/null 2>&1
  done
  NIMB_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$runs" "$cpus" "$load_runs"
fi
nimbtv="$build/Sources/NimbTVApp/nimbtv"
peer="$build/Benchmarks/empty_quick_window"
watch="$build/Benchmarks/launch_watch"
nimb_scratch_home
trap 'bench_cpu_load_stop; rm -rf "$NIMB_SCRATCH"' EXIT
export XDG_RUNTIME_DIR="$NIMB_SCRATCH/runtime" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
export NIMBTV_SPONSORBLOCK_URL=http://127.0.0.1:9 QUENVARIS_TV_CATALOG_URL=http://127.0.0.1:9/catalog.json
unset QML_DISABLE_DISK_CACHE
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
log="$XDG_DATA_HOME/Quenvaris/NimbTV/logs/nimbtv.log"

now_ms() { date +%s%3N; }

# A playlist of N channels on a closed local port (nothing is played); TAG
# keeps the addresses of different playlists apart.
playlist() {
  local n="$1" tag="${2:-c}" file="$NIMB_SCRATCH/list-$1-${2:-c}.m3u"
  { echo "#EXTM3U"; for i in $(seq 1 "$n"); do
      echo "#EXTINF:-1 group-title=\"Bench\",Channel $tag $i"; echo "http://127.0.0.1:9/$tag$i.m3u8"; done; } >"$file"
  echo "$file"
}

# `nimbtv FILE` into the running window: ms from the second process's start
# to the window's log line of the import it asked for (-1: none within 20 s).
handover() {
  local file="$1" from start line stamp
  from=$(stat -c %s "$log" 2>/dev/null || echo 0)
  start=$(now_ms)
  taskset -c "$cpus" "$nimbtv" "$file" >/dev/null 2>&1
  for _ in $(seq 1 2000); do
    line=$(tail -c +"$((from + 1))" "$log" 2>/dev/null | grep -m1 '"Playlist import:' || true)
    if [ -n "$line" ]; then
      stamp=$(sed -n 's/.*"timestamp":"\([^"]*\)".*/\1/p' <<<"$line")
      echo $(( $(date -d "$stamp" +%s%3N) - start ))
      return
    fi
    sleep 0.01
  done
  echo -1
}

# Starts the program through launch_watch and prints "<mapped ms> <drawn ms>
# <handover at the first frame> <handover settled>" from its exec (the
# handovers only for nimbtv with HANDOVER=1, else 0), then ends it.
# With SETTLE=1 the program first runs on until GStreamer's plugin registry
# is on disk (at most 30 s) and a second more: a user's earlier session ends
# with its caches written, so a later launch starts from warm caches. A
# session ended right after its window showed leaves no registry behind, and
# the next launch scans every plugin again.
round_no=0
one_run() {
  local program="$1"; shift
  local out pid start mapped drawn early=0 settled=0
  round_no=$((round_no + 1))
  if ! out=$(taskset -c "$cpus" "$watch" NimbTV "$program" "$@"); then
    echo "bench_launch: $program showed no drawn window within 60 s" >&2
    exit 1
  fi
  pid=$(awk '/^pid/ {print $2}' <<<"$out")
  start=$(awk '/^start/ {print $2}' <<<"$out")
  mapped=$(awk '/^mapped/ {print $2}' <<<"$out")
  drawn=$(awk '/^drawn/ {print $2}' <<<"$out")
  if [ -n "${HANDOVER:-}" ]; then
    early=$(handover "$(playlist 3 "a$round_no")")
    sleep 3
    settled=$(handover "$(playlist 3 "b$round_no")")
  fi
  if [ -n "${SETTLE:-}" ]; then
    for _ in $(seq 1 300); do
      compgen -G "$XDG_CACHE_HOME/gstreamer-1.0/registry.*.bin" >/dev/null && break
      sleep 0.1
    done
    sleep 1
  fi
  kill -TERM "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  echo "$((mapped - start)) $((drawn - start)) $early $settled"
}

fresh_home() { rm -rf "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"; }

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
stats() { # median, min, max of the numbers on stdin
  sort -n | awk '{a[NR]=$1} END {printf "median %5d ms  (min %d, max %d, n %d)", a[int((NR+1)/2)], a[1], a[NR], NR}'
}

# The interleaved rounds, their figures under $NIMB_SCRATCH/<set>/.
rounds() {
  local set="$1" n="$2" dir="$NIMB_SCRATCH/$1" m d e s
  mkdir -p "$dir"
  for f in first later peer_first peer_later gap_first gap_later early settled; do : >"$dir/$f"; done
  for _ in $(seq 1 "$n"); do
    # First launch: nothing on disk, for nimbtv and for the peer alike.
    fresh_home; read -r m d _ _ < <(one_run "$nimbtv"); echo "$d" >>"$dir/first"; echo $((d - m)) >>"$dir/gap_first"
    fresh_home; read -r _ d _ _ < <(one_run "$peer"); echo "$d" >>"$dir/peer_first"
    # Later launch: a library of 500 channels imported once, caches warm.
    read -r _ _ _ _ < <(SETTLE=1 one_run "$nimbtv" "$(playlist 500)")
    read -r m d e s < <(HANDOVER=1 one_run "$nimbtv")
    echo "$d" >>"$dir/later"; echo $((d - m)) >>"$dir/gap_later"; echo "$e" >>"$dir/early"; echo "$s" >>"$dir/settled"
    read -r _ d _ _ < <(one_run "$peer"); echo "$d" >>"$dir/peer_later"
  done
}

missed=0
aim() { # label value limit
  if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }'; then echo "  met     $1: $2 (aim <= $3)"
  else echo "  MISSED  $1: $2 (aim <= $3)"; missed=1; fi
}
report() {
  local set="$1" dir="$NIMB_SCRATCH/$1"
  ratio() { echo "scale=2; $(median <"$dir/$1") / $(median <"$dir/$2")" | bc; }
  echo "first launch, no caches, to the first frame:  nimbtv $(stats <"$dir/first")   empty window $(stats <"$dir/peer_first")   ratio $(ratio first peer_first)"
  echo "later launch, 500 channels, to the first frame: nimbtv $(stats <"$dir/later")   empty window $(stats <"$dir/peer_later")   ratio $(ratio later peer_later)"
  echo "window mapped but not yet drawn:  first launch $(stats <"$dir/gap_first")   later launch $(stats <"$dir/gap_later")"
  echo "nimbtv FILE to the import in the window, at its first frame: $(stats <"$dir/early")"
  echo "nimbtv FILE to the import in the window, settled:            $(stats <"$dir/settled")"
  if [ "$set" = quiet ]; then
    echo "aims:"
    aim "first launch / empty window" "$(ratio first peer_first)" 2
    aim "later launch / empty window" "$(ratio later peer_later)" 1.7
    aim "mapped but not drawn, later launch, ms" "$(median <"$dir/gap_later")" 16.7
    aim "hand-over at the first frame, ms" "$(median <"$dir/early")" 150
    aim "hand-over settled, ms" "$(median <"$dir/settled")" 150
  fi
}

echo "host: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg) at start; pinned to CPUs $cpus; $runs rounds"
rounds quiet "$runs"
report quiet
if [ "$load_runs" -gt 0 ]; then
  echo
  echo "== the same with two busy loops on CPUs $cpus, $load_runs rounds"
  bench_cpu_load_start "$cpus"
  rounds loaded "$load_runs"
  bench_cpu_load_stop
  report loaded
fi
echo "host load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$missed"
