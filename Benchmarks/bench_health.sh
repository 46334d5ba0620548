#!/usr/bin/env bash
# The IPTV health check of 2,000 channels on 127.0.0.1, run through the view
# model as the menu runs it (Benchmarks/health_bench_host), beside
# `xargs -P6 -n1 curl -s -o /dev/null -r 0-1023 -m 4.5` on the very same
# addresses.
#
# Inputs: the names of the first 2,000 entries of gen_corpora.py's
# playlist_50k.m3u; every address is a 4 KiB file of one loopback server
# (Debian's python3 -m http.server, threading), every tenth missing (404), so
# both sides ask the same server for the same 2,000 ranged reads, six at a time.
# What each figure covers: ours is the wall time from the call until the view
# model reports the check finished, with the per-channel verdicts batched into
# the profile (one publish and one save per 250 ms) on the GUI thread; the
# host's own start and library seeding are outside it. curl's is the wall time
# of the whole xargs run, one curl process per address (as a shell check
# does), process starts included. Ours also reports the longest stall of its
# GUI event loop (a 5 ms precise timer) during the check.
# The server is pinned to SERVER_CPUS (default 2-3), both clients to
# CLIENT_CPUS (default 4-5); ROUNDS rounds, the sides interleaved (ours first
# in odd rounds), medians and the ratio.
#
# Aim: ours within 1.3 x curl's wall time, no stall over 50 ms. Exits 1 when
# it is missed.
# Usage: Benchmarks/bench_health.sh [build folder] [rounds, default 5] [channels, default 2000]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
build="${1:-$root/build}"
rounds="${2:-5}"
count="${3:-2000}"
SERVER_CPUS="${SERVER_CPUS:-2-3}"
CLIENT_CPUS="${CLIENT_CPUS:-4-5}"
PYTHON=/usr/bin/python3
for tool in "$PYTHON" /usr/bin/curl /usr/bin/xargs; do
    [ -x "$tool" ] || { echo "error: $tool is missing" >&2; exit 1; }
done

nimb_bench_build "$build" health_bench_host >/dev/null
host="$build/Benchmarks/health_bench_host"
[ -x "$host" ] || { echo "health_bench_host not found under $build" >&2; exit 1; }
data="$build/bench-corpora"
if [ ! -f "$data/playlist_50k.m3u" ]; then
    mkdir -p "$data"
    "$PYTHON" "$root/../shared/bench/gen_corpora.py" "$data"
fi

nimb_scratch_home
work="$NIMB_SCRATCH/work"
mkdir -p "$work/www/ch"
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$NIMB_SCRATCH"' EXIT

port=$("$PYTHON" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
"$PYTHON" - "$data/playlist_50k.m3u" "$work" "$port" "$count" <<'PY'
import os, sys
source, work, port, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
names = []
with open(source, encoding="utf-8", newline="") as f:
    for line in f:
        if line.startswith("#EXTINF"):
            names.append(line.rstrip("\r\n").split(",", 1)[1].replace("\t", " "))
            if len(names) == count:
                break
body = bytes(range(256)) * 16
with open(os.path.join(work, "channels.tsv"), "w", encoding="utf-8") as channels, \
        open(os.path.join(work, "urls.txt"), "w") as urls:
    for i, name in enumerate(names):
        url = f"http://127.0.0.1:{port}/ch/{i}.ts"
        if i % 10 != 9:
            with open(os.path.join(work, "www", "ch", f"{i}.ts"), "wb") as segment:
                segment.write(body)
        channels.write(f"{name}\t{url}\n")
        urls.write(url + "\n")
PY
taskset -c "$SERVER_CPUS" "$PYTHON" -m http.server "$port" --bind 127.0.0.1 --directory "$work/www" \
    >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done

median() { sort -g | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

ours_once() {
    local out
    rm -rf "$work/run" && mkdir -p "$work/run"
    out="$(taskset -c "$CLIENT_CPUS" "$host" "$work/channels.tsv" "$work/run")" || { echo "health_bench_host failed" >&2; exit 1; }
    echo "$out"
}
curl_once() {
    local start end
    start=$(date +%s%N)
    taskset -c "$CLIENT_CPUS" xargs -P6 -n1 curl -s -o /dev/null -r 0-1023 -m 4.5 <"$work/urls.txt" || true
    end=$(date +%s%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) / 1e6 }'
}

echo "IPTV health check of $count loopback channels vs xargs -P6 -n1 curl -s -o /dev/null -r 0-1023 -m 4.5;"
echo "$rounds rounds, interleaved; server on CPUs $SERVER_CPUS, clients on CPUs $CLIENT_CPUS;"
echo "$(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/ours" ; : >"$work/curl"; : >"$work/stall"
for r in $(seq "$rounds"); do
    if [ $((r % 2)) = 1 ]; then
        o="$(ours_once)"; c="$(curl_once)"
    else
        c="$(curl_once)"; o="$(ours_once)"
    fi
    read -r wall stall healthy dead publishes <<<"$o"
    echo "round $r: ours ${wall} ms (longest stall ${stall} ms, $healthy healthy, $dead unreachable, $publishes publishes), curl ${c} ms"
    echo "$wall" >>"$work/ours"; echo "$c" >>"$work/curl"; echo "$stall" >>"$work/stall"
done
ours_ms="$(median <"$work/ours")"
curl_ms="$(median <"$work/curl")"
stall_max="$(sort -g "$work/stall" | tail -1)"
ratio="$(awk -v a="$ours_ms" -v b="$curl_ms" 'BEGIN { printf "%.2f", a / b }')"
echo "median: ours $ours_ms ms, curl $curl_ms ms, ratio ${ratio}x; longest stall over all rounds $stall_max ms"
if awk -v r="$ratio" -v s="$stall_max" 'BEGIN { exit !(r <= 1.3 && s <= 50) }'; then
    echo "aim met: ours within 1.3 x curl, no stall over 50 ms"
else
    echo "aim MISSED: ours within 1.3 x curl, no stall over 50 ms"
    exit 1
fi
