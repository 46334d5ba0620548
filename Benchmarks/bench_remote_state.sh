#!/usr/bin/env bash
# The phone remote's /api/state for a 2,000-channel profile, served as the
# application serves it (Benchmarks/remote_state_host: the view model's own
# phone remote, the state record built from the view model and written as JSON
# once per change and served from memory), under wrk with 100 connections on 127.0.0.1, beside
# `python3 -m http.server` (Debian's /usr/bin/python3) serving the very same
# JSON bytes as a file.
#
# Inputs: the first 2,000 entries (names and addresses) of gen_corpora.py's
# playlist_50k.m3u as the channels of the one profile.
# Both servers are long-running processes started before anything is measured;
# each request is a new connection on both sides (both close after the reply).
# Both server processes are pinned to SERVER_CPUS (default 2-3), wrk to
# WRK_CPUS (default 4-5).
#
# Aims (medians over ROUNDS interleaved runs per side): our rate at least 10 x
# python's and our p50 no worse than python's; our p99 within 2 x python's.
# Exits 1 when one is missed.
# Usage: Benchmarks/bench_remote_state.sh [build folder] [seconds per run, default 5] [rounds, default 5] [channels, default 2000]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
source "$root/Benchmarks/wrk_compare.sh"
build="${1:-$root/build}"
seconds="${2:-5}"
rounds="${3:-5}"
count="${4:-2000}"
bench_prepare "$build" remote_state_host
work="$BENCH_WORK"

data="$build/bench-corpora"
if [ ! -f "$data/playlist_50k.m3u" ]; then
    mkdir -p "$data"
    "$PEER_PYTHON" "$root/../shared/bench/gen_corpora.py" "$data"
fi
"$PEER_PYTHON" - "$data/playlist_50k.m3u" "$work/channels.tsv" "$count" <<'PY'
import sys
source, target, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
rows, name = [], None
with open(source, encoding="utf-8", newline="") as f:
    for line in f:
        line = line.rstrip("\r\n")
        if line.startswith("#EXTINF"):
            name = line.split(",", 1)[1].replace("\t", " ")
        elif name is not None and line and not line.startswith("#"):
            rows.append(f"{name}\t{line}\n")
            name = None
            if len(rows) == count:
                break
with open(target, "w", encoding="utf-8") as out:
    out.writelines(rows)
PY

runtime=$((rounds * 2 * (seconds + 2) + 60))
mkdir -p "$work/host"
bench_remote_state_pair "$work/channels.tsv" "$work/host" "$work/port" "$runtime"
port="$REMOTE_PORT" token="$REMOTE_TOKEN"
channels_in_state="$("$PEER_PYTHON" -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["channels"]))' "$work/www/state.json")"
[ "$channels_in_state" = "$count" ] || { echo "the state lists $channels_in_state channels, not $count" >&2; exit 1; }

echo "phone remote /api/state of a $count-channel profile vs $PEER_PYTHON -m http.server ($(wc -c <"$work/www/state.json") bytes of JSON);"
echo "$rounds rounds of ${seconds}s per side, interleaved; servers on CPUs $SERVER_CPUS, wrk on CPUs $WRK_CPUS;"
echo "$(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
WRK_MISSED=0
wrk_side_by_side "state, $count channels, 100 connections" "$rounds" "$seconds" 100 \
    "http://127.0.0.1:$port/api/state" "http://127.0.0.1:$PEER_PORT/state.json" -H "X-NimbTV-Token: $token"
wrk_aim "state of $count channels at 100 connections: rate >= 10 x python's, p50 no worse" "r >= 10 && a <= b"
wrk_aim "state of $count channels at 100 connections: our p99 within 2 x python's" "p <= 2 * q"
exit "$WRK_MISSED"
