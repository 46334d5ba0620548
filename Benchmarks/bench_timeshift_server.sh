#!/usr/bin/env bash
# The rewind buffer's loopback server beside `python3 -m http.server` (Debian's
# /usr/bin/python3, its threading file server) on 127.0.0.1, both serving the
# same session folder: a live playlist over 300 segments (a 10-minute buffer of
# 2 s segments), the first segment 4 MB.
#
# What each side includes: both servers are long-running processes started
# (and checked to serve the same bytes) before anything is measured; process
# start is in neither figure. Each request is a new connection on both sides
# (both close after the reply). Ours checks the Host and the session token and
# serves the playlist trimmed to the segments that exist; python sends the file.
# Both server processes are pinned to SERVER_CPUS (default 2-3), wrk to
# WRK_CPUS (default 4-5).
#
# Runs (each ROUNDS times per side, interleaved; medians and ratio ours/python):
# - the playlist with 1 connection and with 30 (the server takes at most 32
#   at once): aim ours >= python at both;
# - the 4 MB segment with 4 connections (shown, no aim).
# Exits 1 when an aim is missed.
# Usage: Benchmarks/bench_timeshift_server.sh [build folder] [seconds per run, default 5] [rounds, default 5]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
source "$root/Benchmarks/wrk_compare.sh"
build="${1:-$root/build}"
seconds="${2:-5}"
rounds="${3:-5}"
bench_prepare "$build" timeshift_server_host
work="$BENCH_WORK"

head -c $((4 * 1024 * 1024)) /dev/urandom >"$work/www/seg_1.ts"
{
    printf '#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:1\n'
    for n in $(seq 1 300); do
        [ "$n" -eq 1 ] || head -c 1024 /dev/zero >"$work/www/seg_$n.ts"
        printf '#EXTINF:2.000000,\nseg_%d.ts\n' "$n"
    done
} >"$work/www/live.m3u8"

runtime=$((rounds * 2 * 3 * (seconds + 2) + 60))
taskset -c "$SERVER_CPUS" "$BENCH_HOST" "$work/www" "$work/url" "$runtime" >"$work/server.log" 2>&1 &
BENCH_PIDS+=($!)
WRK_OURS_PID=$!
for _ in $(seq 100); do [ -s "$work/url" ] && break; sleep 0.1; done
[ -s "$work/url" ] || { echo "timeshift server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
playlist="$(cat "$work/url")"
base="${playlist%/live.m3u8}"

bench_python_server "$work/www"

# Both must serve the same bytes before anything is measured.
for name in live.m3u8 seg_1.ts seg_300.ts; do
    [ "$(curl -s "$base/$name" | sha256sum)" = "$(curl -s "http://127.0.0.1:$PEER_PORT/$name" | sha256sum)" ] \
        || { echo "the two servers sent different bytes for $name" >&2; exit 1; }
done

echo "timeshift loopback server vs $PEER_PYTHON -m http.server; $rounds rounds of ${seconds}s per side, interleaved;"
echo "servers on CPUs $SERVER_CPUS, wrk on CPUs $WRK_CPUS; $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
WRK_MISSED=0
wrk_side_by_side "playlist, 1 connection" "$rounds" "$seconds" 1 "$playlist" "http://127.0.0.1:$PEER_PORT/live.m3u8"
wrk_aim "playlist at 1 connection: ours >= python" "r >= 1"
wrk_side_by_side "playlist, 30 connections" "$rounds" "$seconds" 30 "$playlist" "http://127.0.0.1:$PEER_PORT/live.m3u8"
wrk_aim "playlist at 30 connections: ours >= python" "r >= 1"
wrk_side_by_side "4 MB segment, 4 connections" "$rounds" "$seconds" 4 "$base/seg_1.ts" "http://127.0.0.1:$PEER_PORT/seg_1.ts"
echo "(segment: no aim; ratio $WRK_RATIO)"
exit "$WRK_MISSED"
