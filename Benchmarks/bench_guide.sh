#!/usr/bin/env bash
# The broadcast guide on 2,000 channels with a 100 MB XMLTV file, beside
# `tv_grep` + `tv_to_text` (xmltv-util) listing what is on now and next for
# the same channels from the same file, in the same run; and the guide from
# file to screen beside `xmllint --stream` reading the same file.
#
#   Benchmarks/bench_guide.sh [build folder]      (default: build/)
#
# Input: guide.xml of ../shared/bench/gen_corpora.py (2,000 channels x 7
# days, about 100 MB), written into a scratch folder (GUIDE=path reuses one
# already written; GUIDE_CHANNELS=n writes the same kind of guide for the
# first n channels instead, for a tv_grep side that ends within the hour);
# the profile is its channels by display name (IPTV
# channels on a closed loopback port), so each row finds its schedule the
# way an imported playlist's channels do. The clock is NOW (default
# 2025-01-08T20:00:00Z, mid-guide).
#
# ROUNDS (default 5) rounds, the sides interleaved (their order alternates);
# the host on an Xvfb of its own:
#   nimbtv    guide_bench_host: the real view model loads the file (the
#             File menu's load), the main window shows, g's flag opens the
#             guide; then REDRAWS (default 5) progress-tick redraws
#   tv_grep   tv_grep --on-after NOW --on-before NOW+3h30 FILE | tv_to_text:
#             every programme on at NOW and every one starting before the
#             longest programme could end (so the next of every channel);
#             one time filter and no channel filter, since the guide holds
#             exactly the profile's channels (2,000 channel regexes made one
#             run take over 16 minutes); tv_grep's XML is kept on the way
#             (tee) to check that both sides list the same now and next;
#             SKIP_TV_GREP=1 leaves this side out (no ratio then)
#   screen    guide_bench_host with FROM_FILE=1: the main window up first,
#             then the File menu's load of the file and the guide opened the
#             moment it ends, until the frame that shows the first page
#   xmllint   xmllint --stream --noout FILE (libxml2's streaming reader over
#             the whole file)
# The screen and xmllint sides are pinned to the same two CPUs (BENCH_CPUS,
# default 2-3).
# Measured: the wall time of each side's whole process; inside nimbtv, the
# load, the open until the frame that shows the first page, each redraw until
# its frame, and every row planned at once.
# Printed: the medians, tv_grep / nimbtv and screen / xmllint (file to first
# page inside the process against xmllint's whole process).
#
# Aims: the whole nimbtv process at least 20x faster than tv_grep; a redraw
# within one 60 Hz frame (16.7 ms); file to first page within 2x xmllint. The script exits with status 1 when an
# aim is missed.
#
# SIDES=screen runs only the screen and xmllint sides, at each of SIZES
# (default "15 43 98 251 487": guides of gen_corpora.py's generator for the
# 2,000 channels over 1, 3, 7, 18 and 35 days, about 15, 43, 98, 253 and
# 492 MB), the clock at the middle of each guide, the screen side until the
# first frame whose rows all show the guide's programmes (the guide opened as
# its first programmes come): ROUNDS interleaved rounds a size, then one more
# with a CPU-bound load beside it (a busy shell loop on each of BENCH_CPUS);
# medians and screen / xmllint per size, against the aim of 1.2x. The screen
# side's Mesa shader cache is kept from one run to the next, warmed by a run
# before the rounds, as on any launch after the first; COLD_SHADERS=1 gives
# each run a fresh one (a first launch).
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

BUILD="${1:-$NIMB_ROOT/build}"

# write_profile GUIDE OUT: the profile, each guide channel's first display name
# as an IPTV channel on a closed loopback port (a line "name<TAB>address" each);
# prints how many.
write_profile() {
  python3 - "$1" "$2" <<'PY'
import html, re, sys
names = []
with open(sys.argv[1], encoding="utf-8") as f:
    inside = False
    for line in f:
        if line.startswith("  <channel id="):
            inside = True
        elif inside and "<display-name" in line:
            names.append(html.unescape(re.search(r">([^<]*)<", line).group(1)))
            inside = False
        elif line.startswith("  <programme"):
            break
with open(sys.argv[2], "w", encoding="utf-8") as out:
    for i, name in enumerate(names):
        out.write(f"{name}\thttp://127.0.0.1:9/{i}.ts\n")
print(f"{len(names)} channels")
PY
}
ROUNDS="${ROUNDS:-5}"
REDRAWS="${REDRAWS:-5}"
NOW="${NOW:-2025-01-08T20:00:00Z}"
GUIDE_CHANNELS="${GUIDE_CHANNELS:-2000}"
SKIP_TV_GREP="${SKIP_TV_GREP:-0}"
BENCH_CPUS="${BENCH_CPUS:-2-3}" # the screen and xmllint sides run on these two CPUs
for tool in tv_grep tv_to_text xmllint Xvfb python3 bc; do
  command -v "$tool" >/dev/null || { echo "bench_guide: $tool missing" >&2; exit 1; }
done
nimb_bench_build "$BUILD" guide_bench_host
HOST="$BUILD/Benchmarks/guide_bench_host"

nimb_scratch_home
SCRATCH="$NIMB_SCRATCH"
export XDG_RUNTIME_DIR="$SCRATCH/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
XVFB_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

# The screen and xmllint sides at each size.
if [ "${SIDES:-all}" = screen ]; then
  SIZES="${SIZES:-15 43 98 251 487}"
  fifo="$SCRATCH/xvfb.fifo"; mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  DISPLAY=":$(head -n1 < "$fifo")"
  export DISPLAY
  source "$NIMB_ROOT/Benchmarks/bench_cpu_load.sh"
  trap 'bench_cpu_load_stop; cleanup' EXIT
  screen_run() { # guide, channels, now, out file: one run of the screen side
    local cache=()
    [ "${COLD_SHADERS:-0}" = 1 ] || cache=(env MESA_SHADER_CACHE_DIR="$SCRATCH/shaders")
    FROM_FILE=1 "${cache[@]}" taskset -c "$BENCH_CPUS" "$HOST" "$2" "$1" "$3" 0 > "$4" 2> "$SCRATCH/round.err" \
      || { echo "bench_guide: guide_bench_host (FROM_FILE) failed" >&2; cat "$SCRATCH/round.err" >&2; exit 1; }
  }
  xmllint_run() { # guide: prints the wall ms of one run
    local start; start=$(date +%s%N)
    taskset -c "$BENCH_CPUS" xmllint --stream --noout "$1"
    echo "scale=3; ($(date +%s%N) - $start) / 1000000" | bc
  }
  summary="$SCRATCH/summary"; : > "$summary"
  missed=0
  for mb in $SIZES; do
    case "$mb" in 15) days=1 ;; 43) days=3 ;; 98) days=7 ;; 251) days=18 ;; 487) days=35 ;;
      *) echo "bench_guide: no guide of $mb MB (15, 43, 98, 251 or 487)" >&2; exit 2 ;; esac
    guide="$SCRATCH/guide_$mb.xml"
    python3 - "$NIMB_ROOT/../shared/bench" "$guide" "$days" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
out, days = sys.argv[2], int(sys.argv[3])
sys.argv = sys.argv[:1]
import gen_corpora
gen_corpora.gen_xmltv(out, 2000, days, 2000)   # the generator of guide.xml, over `days` days
PY
    rm -f "$guide.gz"
    channels="$SCRATCH/channels_$mb.txt"
    write_profile "$guide" "$channels" >/dev/null
    now=$(date -u -d "2025-01-06T00:00:00Z + $(( days * 12 )) hours" +%Y-%m-%dT%H:%M:%SZ)
    echo "== $mb MB guide ($(stat -c %s "$guide") bytes, $days days), clock $now"
    [ "${COLD_SHADERS:-0}" = 1 ] || screen_run "$guide" "$channels" "$now" "$SCRATCH/warm.txt" # warms the shader caches
    : > "$SCRATCH/s_$mb"; : > "$SCRATCH/x_$mb"
    for round in $(seq "$ROUNDS"); do
      if (( round % 2 )); then order="screen xmllint"; else order="xmllint screen"; fi
      for side in $order; do
        if [ "$side" = screen ]; then
          screen_run "$guide" "$channels" "$now" "$SCRATCH/screen.txt"
          sed -n 's/^file to first page: \([0-9.]*\) ms.*$/\1/p' "$SCRATCH/screen.txt" >> "$SCRATCH/s_$mb"
          detail=$(sed -n 's/^first programmes: //p' "$SCRATCH/screen.txt")
        else
          xmllint_run "$guide" >> "$SCRATCH/x_$mb"
        fi
      done
      printf '  round %d: file to first page %s ms (first programmes %s), xmllint --stream %s ms\n' "$round" \
        "$(tail -n1 "$SCRATCH/s_$mb")" "$detail" "$(tail -n1 "$SCRATCH/x_$mb")"
    done
    grep -q '^first page as drawn = after the load' "$SCRATCH/screen.txt" \
      || { echo "bench_guide: the first page drawn was not the whole guide's" >&2; missed=1; }
    # One round more with a busy shell loop on each CPU of the pair.
    bench_cpu_load_start "$BENCH_CPUS"
    screen_run "$guide" "$channels" "$now" "$SCRATCH/screen.txt"
    busy_screen=$(sed -n 's/^file to first page: \([0-9.]*\) ms.*$/\1/p' "$SCRATCH/screen.txt")
    busy_xmllint=$(xmllint_run "$guide")
    bench_cpu_load_stop
    s_med=$(nimb_median < "$SCRATCH/s_$mb"); x_med=$(nimb_median < "$SCRATCH/x_$mb")
    ratio=$(echo "$s_med / $x_med" | bc -l); busy_ratio=$(echo "$busy_screen / $busy_xmllint" | bc -l)
    printf '  medians: file to first page %.1f ms, xmllint %.1f ms, ratio %.2f; with a CPU load: %.1f / %.1f ms, ratio %.2f\n' \
      "$s_med" "$x_med" "$ratio" "$busy_screen" "$busy_xmllint" "$busy_ratio"
    printf '| %s MB | %.0f | %.0f | %.2f | %.0f | %.0f | %.2f |\n' "$mb" "$s_med" "$x_med" "$ratio" \
      "$busy_screen" "$busy_xmllint" "$busy_ratio" >> "$summary"
    if [ "$(echo "$ratio > 1.2" | bc -l)" -eq 1 ]; then
      echo "AIM MISSED: file to first page over 1.2x xmllint --stream at $mb MB" >&2; missed=1
    fi
    rm -f "$guide"
  done
  echo
  echo "== file to first page beside xmllint --stream --noout, medians of $ROUNDS interleaved rounds (ms), CPUs $BENCH_CPUS"
  echo "| guide | first page | xmllint | ratio | first page, CPU load | xmllint, CPU load | ratio |"
  echo "|---|---|---|---|---|---|---|"
  cat "$summary"
  exit "$missed"
fi

GUIDE="${GUIDE:-}"
if [ -z "$GUIDE" ]; then
  GUIDE="$SCRATCH/guide.xml"
  echo "== writing guide.xml ($GUIDE_CHANNELS channels x 7 days)"
  python3 - "$NIMB_ROOT/../shared/bench" "$GUIDE" "$GUIDE_CHANNELS" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
out, channels = sys.argv[2], int(sys.argv[3])
sys.argv = sys.argv[:1]
import gen_corpora
gen_corpora.gen_xmltv(out, channels, 7, 2000)   # guide.xml as gen_corpora.py writes it
PY
fi
printf 'guide: %s (%d bytes)\n' "$GUIDE" "$(stat -c %s "$GUIDE")"

# The profile: each guide channel's first display name.
CHANNELS="$SCRATCH/channels.txt"
write_profile "$GUIDE" "$CHANNELS"

# tv_grep's dates: NOW and NOW + 3 h 30 (the longest programme of the guide).
FROM=$(date -u -d "$NOW" +'%Y%m%d%H%M%S +0000')
UNTIL=$(date -u -d "$NOW + 210 minutes" +'%Y%m%d%H%M%S +0000')

echo "nimbtv:  guide_bench_host: load the file, show the main window, open the guide until its first page is on"
echo "         screen, then $REDRAWS progress-tick redraws, each until its frame is swapped (whole process timed)"
[ "$SKIP_TV_GREP" = 1 ] || echo "tv_grep: tv_grep --on-after '$FROM' --on-before '$UNTIL' guide.xml | tv_to_text (whole pipeline timed)"

# An X display of its own for the host.
fifo="$SCRATCH/xvfb.fifo"; mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
XVFB_PID=$!
DISPLAY=":$(head -n1 < "$fifo")"
export DISPLAY

: > "$SCRATCH/nimbtv"; : > "$SCRATCH/tvgrep"; : > "$SCRATCH/screen"; : > "$SCRATCH/xmllint"; : > "$SCRATCH/load"; : > "$SCRATCH/open"; : > "$SCRATCH/redraw"; : > "$SCRATCH/all"
for round in $(seq "$ROUNDS"); do
  if (( round % 2 )); then order="nimbtv tvgrep screen xmllint"; else order="xmllint screen tvgrep nimbtv"; fi
  for side in $order; do
    [ "$side" = tvgrep ] && [ "$SKIP_TV_GREP" = 1 ] && continue
    start=$(date +%s%N)
    if [ "$side" = nimbtv ]; then
      "$HOST" "$CHANNELS" "$GUIDE" "$NOW" "$REDRAWS" > "$SCRATCH/round.txt" 2> "$SCRATCH/round.err" \
        || { echo "bench_guide: guide_bench_host failed" >&2; cat "$SCRATCH/round.err" >&2; exit 1; }
      echo "scale=3; ($(date +%s%N) - $start) / 1000000" | bc >> "$SCRATCH/nimbtv"
      sed -n 's/^guide loaded: \([0-9.]*\) ms.*$/\1/p' "$SCRATCH/round.txt" >> "$SCRATCH/load"
      sed -n 's/^guide open, first page: \([0-9.]*\) ms$/\1/p' "$SCRATCH/round.txt" >> "$SCRATCH/open"
      sed -n 's/^redraw: \([0-9.]*\) ms$/\1/p' "$SCRATCH/round.txt" >> "$SCRATCH/redraw"
      sed -n 's/^all rows planned: \([0-9.]*\) ms.*$/\1/p' "$SCRATCH/round.txt" >> "$SCRATCH/all"
    elif [ "$side" = screen ]; then
      FROM_FILE=1 taskset -c "$BENCH_CPUS" "$HOST" "$CHANNELS" "$GUIDE" "$NOW" 0 > "$SCRATCH/screen.txt" 2> "$SCRATCH/round.err" \
        || { echo "bench_guide: guide_bench_host (FROM_FILE) failed" >&2; cat "$SCRATCH/round.err" >&2; exit 1; }
      sed -n 's/^file to first page: \([0-9.]*\) ms.*$/\1/p' "$SCRATCH/screen.txt" >> "$SCRATCH/screen"
    elif [ "$side" = xmllint ]; then
      taskset -c "$BENCH_CPUS" xmllint --stream --noout "$GUIDE"
      echo "scale=3; ($(date +%s%N) - $start) / 1000000" | bc >> "$SCRATCH/xmllint"
    else
      tv_grep --on-after "$FROM" --on-before "$UNTIL" "$GUIDE" 2>/dev/null | tee "$SCRATCH/tvgrep.xml" \
        | tv_to_text > "$SCRATCH/tvgrep.txt" 2>/dev/null
      echo "scale=3; ($(date +%s%N) - $start) / 1000000" | bc >> "$SCRATCH/tvgrep"
    fi
  done
  printf 'round %d: nimbtv %.0f ms, tv_grep %s ms, file to first page %s ms, xmllint --stream %s ms\n' "$round" \
    "$(tail -n1 "$SCRATCH/nimbtv")" "$(tail -n1 "$SCRATCH/tvgrep" || true)" "$(tail -n1 "$SCRATCH/screen")" \
    "$(tail -n1 "$SCRATCH/xmllint")"
done

echo
echo "== the first page nimbtv showed (name | now | next), last round"
sed -n '/^first page:/,$p' "$SCRATCH/round.txt"
missed=0
if [ "$SKIP_TV_GREP" != 1 ]; then
  echo "== tv_grep + tv_to_text listed $(grep -c . "$SCRATCH/tvgrep.txt") lines, e.g.:"
  head -n 3 "$SCRATCH/tvgrep.txt"
  # The same now and next on both sides: each first-page row against the
  # programmes tv_grep kept for a guide channel of that display name.
  python3 "$NIMB_ROOT/Benchmarks/guide_now_next_check.py" "$GUIDE" "$SCRATCH/tvgrep.xml" "$SCRATCH/round.txt" "$NOW" \
    || missed=1
fi

ours=$(nimb_median < "$SCRATCH/nimbtv")
redraw=$(nimb_median < "$SCRATCH/redraw")
echo
echo "== $(grep -c . "$CHANNELS") channels, $(( $(stat -c %s "$GUIDE") / 1000000 )) MB XMLTV: medians of $ROUNDS rounds"
printf 'nimbtv, in the process: guide loaded %.1f ms, guide open + first page %.1f ms, redraw %.3f ms, every row planned %.1f ms\n' \
  "$(nimb_median < "$SCRATCH/load")" "$(nimb_median < "$SCRATCH/open")" "$redraw" "$(nimb_median < "$SCRATCH/all")"
printf 'nimbtv whole process (load, window, open, first page, %d redraws): %10.1f ms\n' "$REDRAWS" "$ours"
if [ "$SKIP_TV_GREP" != 1 ]; then
  theirs=$(nimb_median < "$SCRATCH/tvgrep")
  printf 'tv_grep | tv_to_text whole process:                          %10.1f ms\n' "$theirs"
  printf 'tv_grep / nimbtv:                                             %10.2f\n' "$(echo "$theirs / $ours" | bc -l)"
  if [ "$(echo "$theirs / $ours < 20" | bc -l)" -eq 1 ]; then
    echo "AIM MISSED: less than 20x faster than tv_grep" >&2; missed=1
  fi
fi
screen=$(nimb_median < "$SCRATCH/screen")
xmllint_ms=$(nimb_median < "$SCRATCH/xmllint")
printf 'file to first page (File menu load until the frame):     %10.1f ms\n' "$screen"
printf 'xmllint --stream --noout whole process:                   %10.1f ms\n' "$xmllint_ms"
printf 'file to first page / xmllint:                              %10.2f\n' "$(echo "$screen / $xmllint_ms" | bc -l)"
if [ "$(echo "$screen / $xmllint_ms > 2" | bc -l)" -eq 1 ]; then
  echo "AIM MISSED: file to first page over 2x xmllint --stream" >&2; missed=1
fi
if [ "$(echo "$redraw > 16.7" | bc -l)" -eq 1 ]; then
  echo "AIM MISSED: a redraw takes longer than one 60 Hz frame" >&2; missed=1
fi
exit "$missed"
