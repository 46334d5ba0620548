# Side-by-side wrk runs for the server benchmarks; sourced, not run.
#
# wrk_side_by_side <label> <rounds> <seconds> <connections> <our url> <peer url> [wrk options...]
#   Runs wrk against our server and the peer, <rounds> times each, interleaved
#   (ours first in odd rounds, the peer first in even ones, so a machine that
#   gets busier or quieter over the run weighs on both alike), and prints one
#   line per run and then the medians. Sets WRK_OURS_RPS, WRK_PEER_RPS,
#   WRK_RATIO (ours / peer, requests per second), WRK_OURS_P50_MS,
#   WRK_PEER_P50_MS, WRK_OURS_P99_MS, WRK_PEER_P99_MS and WRK_ERRORS (runs with socket errors or non-2xx replies on either side).
#   wrk runs pinned to WRK_CPUS (default: 4-5) with 2 threads (1 for a single
#   connection) and a 30 s reply time-out; requests/s and latency are wall
#   time as wrk sees it, connection set-up included (both sides close the
#   connection after every reply). With WRK_OURS_PID and WRK_PEER_PID set,
#   each run also shows how long that server was on a CPU and how long it
#   was ready but waiting for one (a busy machine shows in the second).

WRK_CPUS="${WRK_CPUS:-4-5}"
SERVER_CPUS="${SERVER_CPUS:-2-3}"
PEER_PYTHON=/usr/bin/python3

# bench_prepare <build folder> <host target>: checks the tools, builds the host
# program (sets BENCH_HOST), points HOME at a scratch folder and makes
# BENCH_WORK; BENCH_PIDS are killed and the scratch folder removed on exit.
bench_prepare() {
    local build="$1" target="$2"
    command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }
    [ -x "$PEER_PYTHON" ] || { echo "$PEER_PYTHON is not installed" >&2; exit 1; }
    nimb_bench_build "$build" "$target" >/dev/null
    BENCH_HOST="$build/Benchmarks/$target"
    [ -x "$BENCH_HOST" ] || { echo "$target not found under $build" >&2; exit 1; }
    nimb_scratch_home
    BENCH_WORK="$NIMB_SCRATCH/work"
    mkdir -p "$BENCH_WORK/www"
    BENCH_PIDS=()
    trap 'for pid in "${BENCH_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$NIMB_SCRATCH"' EXIT
}

# bench_python_server <folder>: python's file server on a free port of
# 127.0.0.1, pinned like ours, until the script ends; sets PEER_PORT and
# WRK_PEER_PID.
bench_python_server() {
    local folder="$1"
    PEER_PORT=$("$PEER_PYTHON" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
    taskset -c "$SERVER_CPUS" "$PEER_PYTHON" -m http.server "$PEER_PORT" --bind 127.0.0.1 \
        --directory "$folder" >/dev/null 2>&1 &
    BENCH_PIDS+=($!)
    WRK_PEER_PID=$!
    local _
    for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$PEER_PORT/" && break; sleep 0.1; done
}

# bench_remote_state_pair <host arguments...>: starts BENCH_HOST (a phone remote
# host that writes "<port> <code>" into $BENCH_WORK/port, the last of the given
# arguments being how long it serves) pinned like python, waits for it, saves
# its /api/state as $BENCH_WORK/www/state.json and serves those bytes from
# python's file server; sets REMOTE_PORT, REMOTE_TOKEN and WRK_OURS_PID.
bench_remote_state_pair() {
    taskset -c "$SERVER_CPUS" "$BENCH_HOST" "$@" >"$BENCH_WORK/server.log" 2>&1 &
    BENCH_PIDS+=($!)
    WRK_OURS_PID=$!
    local _
    for _ in $(seq 300); do [ -s "$BENCH_WORK/port" ] && break; sleep 0.1; done
    [ -s "$BENCH_WORK/port" ] || { echo "the remote server did not start" >&2; cat "$BENCH_WORK/server.log" >&2; exit 1; }
    read -r REMOTE_PORT REMOTE_TOKEN <"$BENCH_WORK/port"
    curl -sf -H "X-NimbTV-Token: $REMOTE_TOKEN" "http://127.0.0.1:$REMOTE_PORT/api/state" >"$BENCH_WORK/www/state.json"
    [ -s "$BENCH_WORK/www/state.json" ] || { echo "the remote server sent no state" >&2; exit 1; }
    bench_python_server "$BENCH_WORK/www"
    cmp -s <(curl -s "http://127.0.0.1:$PEER_PORT/state.json") "$BENCH_WORK/www/state.json" \
        || { echo "python does not serve the state bytes" >&2; exit 1; }
}

# "1.50ms" / "250.00us" / "1.02s" / "2.00m" -> milliseconds
wrk_ms() {
    awk -v v="$1" 'BEGIN {
        n = v + 0
        if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n += 0; else if (v ~ /m$/) n *= 60000; else if (v ~ /s$/) n *= 1000
        printf "%.3f", n }'
}

wrk_median() { # numbers on standard input -> median
    sort -g | awk '{ a[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

# wrk_sched <pid>: "<ns on a CPU> <ns runnable but waiting for one>" summed over
# the process's threads (the machine is shared: this shows how much of a run
# a server spent waiting for a CPU rather than working).
wrk_sched() {
    { cat /proc/"$1"/task/*/schedstat 2>/dev/null || true; } | awk '{run += $1; wait += $2} END {printf "%.0f %.0f\n", run, wait}'
}

# wrk_once <connections> <seconds> <url> [options] -> "rps p50_ms p99_ms errors"
wrk_once() {
    local connections="$1" seconds="$2" url="$3" out
    shift 3
    # A run that fails outright (wrk could not connect) counts as a run with
    # errors, not as the end of the script.
    out="$(taskset -c "$WRK_CPUS" wrk -t"$((connections < 2 ? 1 : 2))" -c"$connections" -d"${seconds}s" \
        --timeout 30s --latency "$@" "$url" 2>&1)" || true
    local rps p50 p99 errors=0
    rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
    p50="$(awk '$1 == "50%" {print $2}' <<<"$out")"
    p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
    if [ -z "$rps" ] || grep -qE 'Socket errors|Non-2xx' <<<"$out"; then errors=1; fi
    echo "${rps:-0} $(wrk_ms "${p50:-0}") $(wrk_ms "${p99:-0}") $errors"
}

wrk_side_by_side() {
    local label="$1" rounds="$2" seconds="$3" connections="$4" ours="$5" peer="$6"
    shift 6
    local results round side
    results="$(mktemp)"
    for round in $(seq "$rounds"); do
        for side in $( ((round % 2)) && echo "ours peer" || echo "peer ours"); do
            local url="$ours"
            [ "$side" = peer ] && url="$peer"
            local pid="$WRK_OURS_PID" before after
            [ "$side" = peer ] && pid="$WRK_PEER_PID"
            before="$(wrk_sched "$pid")"
            read -r rps p50 p99 errors < <(wrk_once "$connections" "$seconds" "$url" "$@")
            after="$(wrk_sched "$pid")"
            printf '  %-34s round %d %-5s %10.1f req/s  p50 %8.3f ms  p99 %8.3f ms  server on a CPU %5.2f s, waiting for one %5.2f s%s\n' \
                "$label" "$round" "$side" "$rps" "$p50" "$p99" \
                "$(awk -v a="$before" -v b="$after" 'BEGIN { split(a, x, " "); split(b, y, " "); print (y[1] - x[1]) / 1e9 }')" \
                "$(awk -v a="$before" -v b="$after" 'BEGIN { split(a, x, " "); split(b, y, " "); print (y[2] - x[2]) / 1e9 }')" \
                "$( ((errors)) && echo '  ERRORS')"
            echo "$side $rps $p50 $p99 $errors" >>"$results"
        done
    done
    WRK_OURS_RPS="$(awk '$1 == "ours" {print $2}' "$results" | wrk_median)"
    WRK_PEER_RPS="$(awk '$1 == "peer" {print $2}' "$results" | wrk_median)"
    WRK_OURS_P99_MS="$(awk '$1 == "ours" {print $4}' "$results" | wrk_median)"
    WRK_PEER_P99_MS="$(awk '$1 == "peer" {print $4}' "$results" | wrk_median)"
    WRK_OURS_P50_MS="$(awk '$1 == "ours" {print $3}' "$results" | wrk_median)"
    WRK_PEER_P50_MS="$(awk '$1 == "peer" {print $3}' "$results" | wrk_median)"
    WRK_ERRORS="$(awk '{s += $5} END {print s + 0}' "$results")"
    WRK_RATIO="$(awk -v a="$WRK_OURS_RPS" -v b="$WRK_PEER_RPS" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
    printf '%-36s median: ours %10.1f req/s (p50 %.3f ms, p99 %.3f ms)  peer %10.1f req/s (p50 %.3f ms, p99 %.3f ms)  ratio %s\n' \
        "$label" "$WRK_OURS_RPS" "$WRK_OURS_P50_MS" "$WRK_OURS_P99_MS" "$WRK_PEER_RPS" "$WRK_PEER_P50_MS" "$WRK_PEER_P99_MS" "$WRK_RATIO"
    rm -f "$results"
}

# wrk_aim <description> <awk condition over r (ratio), p (our p99 in ms),
# q (the peer's p99 in ms), a (our p50 in ms) and b (the peer's p50 in ms)>:
# prints the verdict; sets WRK_MISSED=1 when the aim is missed.
wrk_aim() {
    local description="$1" condition="$2"
    if awk -v r="$WRK_RATIO" -v p="$WRK_OURS_P99_MS" -v q="$WRK_PEER_P99_MS" -v a="$WRK_OURS_P50_MS" -v b="$WRK_PEER_P50_MS" -v e="$WRK_ERRORS" "BEGIN { exit !(e == 0 && ($condition)) }"; then
        echo "AIM MET:    $description (ratio $WRK_RATIO, our p50 $WRK_OURS_P50_MS ms, peer p50 $WRK_PEER_P50_MS ms, our p99 $WRK_OURS_P99_MS ms, peer p99 $WRK_PEER_P99_MS ms, runs with errors $WRK_ERRORS)"
    else
        echo "AIM MISSED: $description (ratio $WRK_RATIO, our p50 $WRK_OURS_P50_MS ms, peer p50 $WRK_PEER_P50_MS ms, our p99 $WRK_OURS_P99_MS ms, peer p99 $WRK_PEER_P99_MS ms, runs with errors $WRK_ERRORS)" >&2
        WRK_MISSED=1
    fi
}
