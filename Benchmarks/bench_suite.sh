#!/usr/bin/env bash
# The suite views' per-draw work (bench_suite):
#   checks   the availability questions the quick-actions strip asks on a draw,
#            asked afresh: isCLIAvailable and isInstalled for the memory, process
#            and system-monitor applications, on a desktop's usual PATH and data
#            folders, with the system-monitor application installed (desktop
#            entry and tool in ~/.local) and the other two absent (their search
#            runs to the end)
#   draws    a redraw of the strip's state as a view makes it: the same
#            questions, their answers reused for up to a second, and the buttons
#   summary  the virtual-memory summary read from /proc, in-process, beside
#            `free -b` run as a process (what a view would pay to ask the tool)
#
#   Benchmarks/bench_suite.sh [build folder]      (default: build/)
#
# ROUNDS (default 5) rounds, the sides interleaved round by round; each round
# times RUNS (default 2000) fresh checks, draws and summaries and FREE_RUNS (default 200)
# `free -b` processes. Printed: medians over the rounds and summary / free.
# Aims: a draw (cached) under 200 µs, the summary at most half of `free -b`.
# The script exits with status 1 when an aim is missed.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

BUILD="${1:-$NIMB_ROOT/build}"
ROUNDS="${ROUNDS:-5}"
RUNS="${RUNS:-2000}"
FREE_RUNS="${FREE_RUNS:-200}"
FREE=/usr/bin/free
nimb_bench_build "$BUILD" suite_bench_host
BENCH="$BUILD/Benchmarks/suite_bench_host"
[ -x "$FREE" ] || { echo "bench_suite: $FREE missing (Debian package procps)" >&2; exit 1; }

nimb_scratch_home
SCRATCH="$NIMB_SCRATCH"
export XDG_DATA_DIRS="/usr/local/share:/usr/share:/var/lib/flatpak/exports/share:$HOME/.local/share/flatpak/exports/share"
export PATH="$HOME/.local/bin:$HOME/bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/games:/usr/local/games:/snap/bin"
mkdir -p "$HOME/.local/bin" "$XDG_DATA_HOME/applications"
printf '#!/bin/sh\nexit 0\n' > "$HOME/.local/bin/nimbtelvo-cli"
chmod 700 "$HOME/.local/bin/nimbtelvo-cli"
printf '[Desktop Entry]\nType=Application\nName=NimbTelvo\nExec=%s/.local/bin/nimbtelvo-cli\n' "$HOME" \
  > "$XDG_DATA_HOME/applications/com.quenvaris.nimbtelvo.desktop"

: > "$SCRATCH/checks"; : > "$SCRATCH/draw"; : > "$SCRATCH/summary"; : > "$SCRATCH/free"
for round in $(seq "$ROUNDS"); do
  "$BENCH" checks "$RUNS" 2>/dev/null | sed -n 's/^checks_us //p' >> "$SCRATCH/checks"
  "$BENCH" draws "$RUNS" 2>/dev/null | sed -n 's/^draws_us //p' >> "$SCRATCH/draw"
  "$BENCH" summary "$RUNS" 2>/dev/null | sed -n 's/^summary_us //p' >> "$SCRATCH/summary"
  start=$(date +%s%N)
  for _ in $(seq "$FREE_RUNS"); do "$FREE" -b > /dev/null; done
  end=$(date +%s%N)
  awk -v ns="$((end - start))" -v n="$FREE_RUNS" 'BEGIN { printf "%.2f\n", ns / 1000 / n }' >> "$SCRATCH/free"
  echo "round $round: fresh checks $(tail -1 "$SCRATCH/checks") µs, draw $(tail -1 "$SCRATCH/draw") µs, summary $(tail -1 "$SCRATCH/summary") µs, free -b $(tail -1 "$SCRATCH/free") µs"
done

checks=$(nimb_median < "$SCRATCH/checks")
draw=$(nimb_median < "$SCRATCH/draw")
summary=$(nimb_median < "$SCRATCH/summary")
free=$(nimb_median < "$SCRATCH/free")
echo
echo "== medians of $ROUNDS rounds"
printf 'availability questions asked afresh (3 applications): %.1f µs\n' "$checks"
printf 'strip redraw, answers reused up to 1 s: %.1f µs (aim < 200 µs)\n' "$draw"
printf 'virtual-memory summary: %.1f µs; free -b as a process: %.1f µs; ratio %.3f (aim <= 0.5)\n' \
  "$summary" "$free" "$(awk -v a="$summary" -v b="$free" 'BEGIN { print a / b }')"
awk -v d="$draw" -v s="$summary" -v f="$free" 'BEGIN { exit !(d < 200 && s <= 0.5 * f) }'
