#!/usr/bin/env bash
# The rewind buffer's loopback server under wrk on 127.0.0.1, beside
# `python3 -m http.server` serving the same folder in the same run:
# - throughput of a 4 MB segment (4 connections),
# - latency of the playlist (1 connection) and its rate (30 connections:
#   the server closes connections beyond 32 at once, by design).
# The playlist lists 300 segments, as a 10-minute buffer of 2 s segments does;
# our server checks each of them on disk on every playlist request.
# Usage: Benchmarks/bench_timeshift_server.sh [build folder] [seconds per run, default 5]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
build="${1:-$root/build}"
seconds="${2:-5}"
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }
nimb_bench_build "$build" timeshift_server_host >/dev/null
binary="$build/Benchmarks/timeshift_server_host"
[ -x "$binary" ] || { echo "timeshift_server_host not found under $build" >&2; exit 1; }
nimb_scratch_home

work="$NIMB_SCRATCH/work"
mkdir -p "$work/www"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$NIMB_SCRATCH"
}
trap cleanup EXIT

# The session folder: a live playlist over 300 segments, the first one 4 MB.
head -c $((4 * 1024 * 1024)) /dev/urandom >"$work/www/seg_1.ts"
{
    printf '#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:1\n'
    for n in $(seq 1 300); do
        [ "$n" -eq 1 ] || head -c 1024 /dev/zero >"$work/www/seg_$n.ts"
        printf '#EXTINF:2.000000,\nseg_%d.ts\n' "$n"
    done
} >"$work/www/live.m3u8"

runtime=$((seconds * 4 + 20))
"$binary" "$work/www" "$work/url" "$runtime" >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/url" ] && break; sleep 0.1; done
[ -s "$work/url" ] || { echo "timeshift server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
playlist="$(cat "$work/url")"
base="${playlist%/live.m3u8}"

pyport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
timeout "$runtime" python3 -m http.server "$pyport" --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$pyport/live.m3u8" && break; sleep 0.1; done

# Both must serve the same segment bytes before anything is measured.
[ "$(curl -s "$base/seg_1.ts" | sha256sum)" = "$(sha256sum <"$work/www/seg_1.ts")" ] \
    || { echo "the timeshift server returned other bytes" >&2; exit 1; }

measure() { # name connections url
    local name="$1" connections="$2" url="$3" out
    out="$(wrk -t"$(( connections < 2 ? 1 : 2 ))" -c"$connections" -d"${seconds}s" --latency "$url")"
    local rps transfer p50 p99 errors
    rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
    transfer="$(awk '/Transfer\/sec/ {print $2}' <<<"$out")"
    p50="$(awk '$1 == "50%" {print $2}' <<<"$out")"
    p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
    errors="$(grep -E 'Socket errors|Non-2xx' <<<"$out" | tr -s ' ' | paste -sd ';' - || true)"
    printf '%-34s %10s %12s %9s %9s  %s\n' "$name" "${rps:-?}" "${transfer:-?}" "${p50:-?}" "${p99:-?}" \
        "${errors:-no errors}"
}

printf '%-34s %10s %12s %9s %9s  %s\n' "run" "requests/s" "transfer/s" "p50" "p99" "errors"
measure "timeshift: 4 MB segment, 4 conn" 4 "$base/seg_1.ts"
measure "python:    4 MB segment, 4 conn" 4 "http://127.0.0.1:$pyport/seg_1.ts"
measure "timeshift: playlist, 1 conn" 1 "$playlist"
measure "python:    playlist, 1 conn" 1 "http://127.0.0.1:$pyport/live.m3u8"
measure "timeshift: playlist, 30 conn" 30 "$playlist"
measure "python:    playlist, 30 conn" 30 "http://127.0.0.1:$pyport/live.m3u8"
