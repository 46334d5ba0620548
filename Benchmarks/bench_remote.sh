#!/usr/bin/env bash
# The phone remote's /api/state under wrk with 100 connections on 127.0.0.1,
# beside `python3 -m http.server` (Debian's /usr/bin/python3, its threading file
# server) serving the very same JSON bytes as a file.
#
# What each side includes: both servers are long-running processes started
# before anything is measured; process start is in neither figure. Each
# request is a new connection on both sides (both close after the reply).
# Ours (Benchmarks/phone_remote_host) checks Host, the code and the framing and
# builds the state (50 channels) and its JSON afresh for every request, on one
# thread, as in the application; python sends a file. wrk's 100 connections
# all come from 127.0.0.1 where 100 phones would come from 100 addresses, so
# the host lifts the per-address share (16) to the total cap (256).
# Both server processes are pinned to SERVER_CPUS (default 2-3), wrk to
# WRK_CPUS (default 4-5).
#
# Aim: ours >= 10 x python's requests/s with ours' p99 < 50 ms, both from the
# same runs (medians over ROUNDS interleaved runs per side). Exits 1 when it is
# missed.
# Usage: Benchmarks/bench_remote.sh [build folder] [seconds per run, default 5] [rounds, default 5]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
source "$root/Benchmarks/wrk_compare.sh"
build="${1:-$root/build}"
seconds="${2:-5}"
rounds="${3:-5}"
bench_prepare "$build" phone_remote_host
work="$BENCH_WORK"

runtime=$((rounds * 2 * (seconds + 2) + 60))
# Our server, and python's file server serving the same bytes.
bench_remote_state_pair "$work/port" "$runtime"
port="$REMOTE_PORT" token="$REMOTE_TOKEN"

echo "phone remote /api/state vs $PEER_PYTHON -m http.server ($(wc -c <"$work/www/state.json") bytes of JSON);"
echo "$rounds rounds of ${seconds}s per side, interleaved; servers on CPUs $SERVER_CPUS, wrk on CPUs $WRK_CPUS;"
echo "$(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
WRK_MISSED=0
wrk_side_by_side "state, 100 connections" "$rounds" "$seconds" 100 "http://127.0.0.1:$port/api/state" \
    "http://127.0.0.1:$PEER_PORT/state.json" -H "X-NimbTV-Token: $token"
wrk_aim "state at 100 connections: ours >= 10 x python, our p99 < 50 ms" "r >= 10 && p < 50"
exit "$WRK_MISSED"
