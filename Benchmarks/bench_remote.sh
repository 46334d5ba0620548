#!/usr/bin/env bash
# Requests per second and p99 of the phone remote's /api/state under wrk with
# 100 connections on 127.0.0.1, beside `python3 -m http.server` serving a file
# of the same size in the same run. The remote server is the abuse test
# binary's serve mode; both servers stop by themselves.
# Usage: Benchmarks/bench_remote.sh [build folder] [seconds per run, default 5]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-5}"
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }
cmake --build "$build" --target tst_phone_remote_abuse >/dev/null
binary="$(find "$build/Tests" -type f -name tst_phone_remote_abuse -perm -u+x | head -n1)"
[ -n "$binary" ] || { echo "tst_phone_remote_abuse not found under $build" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# The serve mode keeps its own temporary HOME (set by the test main).
NIMB_REMOTE_BENCH_PORTFILE="$work/port" NIMB_REMOTE_BENCH_SECONDS=$((seconds + 10)) \
    "$binary" serveForBenchmark >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "remote server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
read -r port token <"$work/port"

# The same bytes from python's file server.
mkdir "$work/www"
curl -s -H "X-NimbTV-Token: $token" "http://127.0.0.1:$port/api/state" >"$work/www/state.json"
pyport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
timeout $((seconds + 10)) python3 -m http.server "$pyport" --bind 127.0.0.1 --directory "$work/www" \
    >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$pyport/state.json" && break; sleep 0.1; done

measure() { # name url [header]
    local name="$1" url="$2" out
    shift 2
    out="$(wrk -t2 -c100 -d"${seconds}s" --latency "$@" "$url")"
    local rps p99 errors
    rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
    p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
    errors="$(grep -E 'Socket errors|Non-2xx' <<<"$out" | tr -s ' ' | paste -sd ';' - || true)"
    printf '%-22s %12s %10s  %s\n' "$name" "${rps:-?}" "${p99:-?}" "${errors:-no errors}"
}

printf '%-22s %12s %10s  %s\n' "server" "requests/s" "p99" "errors"
measure "phone remote" "http://127.0.0.1:$port/api/state" -H "X-NimbTV-Token: $token"
measure "python3 http.server" "http://127.0.0.1:$pyport/state.json"
