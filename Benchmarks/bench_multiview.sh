#!/usr/bin/env bash
# The 2×2 multiview with four 720p loopback streams, beside four
# `gst-play-1.0 --use-playbin3` windows on the same addresses, in the same run.
#
#   Benchmarks/bench_multiview.sh [build folder]      (default: build/)
#
# Input: one 90 s 1280x720 25 fps H.264/AAC HLS stream made by ffmpeg (2 s
# segments), served by a loopback HTTP server under four addresses.
#
# ROUNDS (default 5) rounds, the sides interleaved (their order alternates);
# each side on its own Xvfb, the side and its Xvfb pinned to CPUS (default
# 0,1), software GL for both:
#   nimbtv     multiview_bench_host: the application's main window on the real
#              view model, the first channel playing; then 2×2 is chosen
#   gst-play   four gst-play-1.0 --use-playbin3 processes, one per address
# Measured per side and round:
#   four pictures  nimbtv: from choosing 2×2 until all four slots play;
#                  gst-play: from starting the four players until all four
#                  pipelines reached PLAYING (their sinks have shown a frame)
#   CPU            user+system time of the side's processes and its Xvfb over
#                  the MEASURE_SECONDS (default 60) after the four pictures, in % of one core
#   dropped        video frames the sinks dropped as too late in those seconds
#                  (GStreamer's performance log, kept on for both sides alike)
# Printed: the medians and nimbtv / gst-play.
#
# Aims: CPU and dropped frames each at most 1.2x gst-play's, the four pictures
# no later than gst-play's. The script exits with status 1 when one is missed.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

BUILD="${1:-$NIMB_ROOT/build}"
ROUNDS="${ROUNDS:-5}"
SECONDS_MEASURED="${MEASURE_SECONDS:-60}"
CPUS="${CPUS:-0,1}"
for tool in ffmpeg gst-play-1.0 Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "bench_multiview: $tool missing" >&2; exit 1; }
done
nimb_bench_build "$BUILD" multiview_bench_host
HOST="$BUILD/Benchmarks/multiview_bench_host"

nimb_scratch_home
SCRATCH="$NIMB_SCRATCH"
export XDG_RUNTIME_DIR="$SCRATCH/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
MEDIA="$SCRATCH/media"
mkdir -p "$MEDIA/s1"
echo "== making the 720p stream"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi -i sine=frequency=440 \
  -t 90 -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -c:a aac -b:a 96k \
  -f hls -hls_time 2 -hls_list_size 0 -hls_playlist_type vod "$MEDIA/s1/index.m3u8"
for n in 2 3 4; do ln -s s1 "$MEDIA/s$n"; done

PIDS_TO_STOP=()
cleanup() {
  for pid in "${PIDS_TO_STOP[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

# The loopback server, on a port the system picks.
python3 "$(dirname "$0")/serve_folder.py" "$MEDIA" "$SCRATCH/port" &
PIDS_TO_STOP+=($!)
for _ in $(seq 100); do [ -s "$SCRATCH/port" ] && break; sleep 0.1; done
PORT="$(cat "$SCRATCH/port")"
URLS=()
for n in 1 2 3 4; do URLS+=("http://127.0.0.1:$PORT/s$n/index.m3u8"); done

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# CPU ticks (user + system) of the given processes, their threads included.
cpu_ticks() {
  local total=0 pid fields
  for pid in "$@"; do
    if fields=$(cut -d' ' -f14,15 "/proc/$pid/stat" 2>/dev/null); then
      total=$(( total + ${fields% *} + ${fields#* } ))
    fi
  done
  echo "$total"
}

# Drops logged so far in the given log files.
drops() { cat "$@" 2>/dev/null | grep -c "buffer is too late" || true; }

# start_xvfb: a display of its own on the side's CPUs; sets DISPLAY and XVFB_PID.
start_xvfb() {
  local fifo="$SCRATCH/displayfd"
  rm -f "$fifo"; mkfifo "$fifo"
  taskset -c "$CPUS" Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  PIDS_TO_STOP+=("$XVFB_PID")
  DISPLAY=":$(head -n1 < "$fifo")"
  export DISPLAY
}

stop_pids() {
  local pid
  for pid in "$@"; do kill -INT "$pid" 2>/dev/null || true; done
  sleep 1
  for pid in "$@"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
}

export LIBGL_ALWAYS_SOFTWARE=1 GST_DEBUG="GST_STATES:4,GST_PERFORMANCE:5" GST_DEBUG_NO_COLOR=1

# Each side appends "four_ms cpu_percent dropped" to its results file.
run_nimbtv() {
  local out="$SCRATCH/host.out" log="$SCRATCH/host.gst.log"
  : > "$out"; rm -f "$log"
  start_xvfb
  GST_DEBUG_FILE="$log" taskset -c "$CPUS" "$HOST" "${URLS[@]}" > "$out" 2>"$SCRATCH/host.err" &
  local pid=$!
  local deadline=$(( $(now_ms) + 120000 ))
  until grep -q "^four pictures:" "$out"; do
    if [ "$(now_ms)" -gt "$deadline" ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "bench_multiview: nimbtv did not show four pictures" >&2; cat "$SCRATCH/host.err" >&2
      stop_pids "$pid" "$XVFB_PID"; return 1
    fi
    sleep 0.02
  done
  local four_ms cpu0 drop0 cpu1 drop1
  four_ms=$(sed -n 's/^four pictures: \([0-9.]*\) ms$/\1/p' "$out")
  cpu0=$(cpu_ticks "$pid" "$XVFB_PID"); drop0=$(drops "$log")
  sleep "$SECONDS_MEASURED"
  cpu1=$(cpu_ticks "$pid" "$XVFB_PID"); drop1=$(drops "$log")
  stop_pids "$pid" "$XVFB_PID"
  echo "$four_ms $(( (cpu1 - cpu0) * 100 / $(getconf CLK_TCK) / SECONDS_MEASURED )) $(( drop1 - drop0 ))" \
    >> "$SCRATCH/nimbtv"
}

run_gst_play() {
  local pids=() logs=() n start
  start_xvfb
  start=$(now_ms)
  for n in 0 1 2 3; do
    logs+=("$SCRATCH/play$n.gst.log"); rm -f "${logs[$n]}"
    GST_DEBUG_FILE="${logs[$n]}" taskset -c "$CPUS" gst-play-1.0 --use-playbin3 -q "${URLS[$n]}" \
      < /dev/null > /dev/null 2>&1 &
    pids+=($!)
  done
  local deadline=$(( start + 120000 )) ready
  while :; do
    ready=0
    for n in 0 1 2 3; do
      grep -q "<playbin> notifying about state-changed PAUSED to PLAYING" "${logs[$n]}" 2>/dev/null \
        && ready=$(( ready + 1 ))
    done
    [ "$ready" -eq 4 ] && break
    if [ "$(now_ms)" -gt "$deadline" ]; then
      echo "bench_multiview: gst-play did not show four pictures" >&2
      stop_pids "${pids[@]}" "$XVFB_PID"; return 1
    fi
    sleep 0.02
  done
  local four_ms cpu0 drop0 cpu1 drop1
  four_ms=$(( $(now_ms) - start ))
  cpu0=$(cpu_ticks "${pids[@]}" "$XVFB_PID"); drop0=$(drops "${logs[@]}")
  sleep "$SECONDS_MEASURED"
  cpu1=$(cpu_ticks "${pids[@]}" "$XVFB_PID"); drop1=$(drops "${logs[@]}")
  stop_pids "${pids[@]}" "$XVFB_PID"
  echo "$four_ms $(( (cpu1 - cpu0) * 100 / $(getconf CLK_TCK) / SECONDS_MEASURED )) $(( drop1 - drop0 ))" \
    >> "$SCRATCH/gstplay"
}

: > "$SCRATCH/nimbtv"; : > "$SCRATCH/gstplay"
for round in $(seq "$ROUNDS"); do
  echo "== round $round"
  if (( round % 2 )); then run_nimbtv; run_gst_play; else run_gst_play; run_nimbtv; fi
  echo "   nimbtv   (four_ms cpu% dropped): $(tail -n1 "$SCRATCH/nimbtv")"
  echo "   gst-play (four_ms cpu% dropped): $(tail -n1 "$SCRATCH/gstplay")"
done

column_median() { awk -v c="$2" '{ print $c }' "$1" | nimb_median; }
echo
echo "== 2x2 of four 720p loopback streams on CPUs $CPUS: medians of $ROUNDS rounds, ${SECONDS_MEASURED} s measured"
missed=0
printf '%-16s %12s %12s %10s\n' "" nimbtv gst-play ratio
for measure in "1 four pictures (ms)" "2 CPU (% of a core)" "3 dropped frames"; do
  col=${measure%% *}; name=${measure#* }
  ours=$(column_median "$SCRATCH/nimbtv" "$col"); theirs=$(column_median "$SCRATCH/gstplay" "$col")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "%.2f", a / b; else if (a > 0) print "inf"; else print "1.00" }')
  printf '%-16s %12s %12s %10s\n' "$name" "$ours" "$theirs" "$ratio"
  case "$col" in
    1) awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a <= b) }' || { echo "   aim missed: four pictures later than gst-play's"; missed=1; } ;;
    *) awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a <= 1.2 * b) }' || { echo "   aim missed: $name above 1.2x gst-play's"; missed=1; } ;;
  esac
done
exit "$missed"
