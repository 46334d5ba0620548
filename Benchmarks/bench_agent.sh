#!/usr/bin/env bash
# The agent engine and the sign-in listener beside curl, all on 127.0.0.1:
# - the chat loop's time per step (request, reply, tool call, next request),
#   timed inside the loop, against a zero-delay chat server, beside curl posting
#   the same request bodies to the same server in one run (--next), timed by
#   curl itself (time_total of each request);
# - the browser sign-in's callback round trip (a request to the loopback
#   listener and its success page), beside the same page bytes from
#   `python3 -m http.server`; curl's time_total of each request on both sides
#   (a shared, busy host makes process start-up times meaningless).
# Runs are interleaved; medians of each side and their ratio are printed.
# Usage: Benchmarks/bench_agent.sh [build folder] [runs, default 7] [steps per turn, 2 to 14, default 14]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
build="${1:-$root/build}"
runs="${2:-7}"
steps="${3:-14}"
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }
nimb_bench_build "$build" agent_bench_host >/dev/null
host="$build/Benchmarks/agent_bench_host"
[ -x "$host" ] || { echo "agent_bench_host not found under $build" >&2; exit 1; }
nimb_scratch_home
export QT_QPA_PLATFORM=offscreen

work="$NIMB_SCRATCH/work"
mkdir -p "$work/bodies" "$work/www"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$NIMB_SCRATCH"
}
trap cleanup EXIT

median() { sort -g | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# ---- chat loop per step ----
"$host" serve "$work/chat.port" "$work/bodies" 600 >"$work/serve.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/chat.port" ] && break; sleep 0.1; done
chat_url="http://127.0.0.1:$(cat "$work/chat.port")/v1/chat/completions"
# One turn first records the bodies curl will post (they grow step by step).
"$host" chat "$chat_url" "$steps" >/dev/null
bodies=("$work"/bodies/*.json)
[ "${#bodies[@]}" -eq "$steps" ] || { echo "the chat server saw ${#bodies[@]} requests, not $steps" >&2; exit 1; }
curl_args=()
for body in "${bodies[@]}"; do
    [ ${#curl_args[@]} -eq 0 ] || curl_args+=(--next)
    curl_args+=(-s -o /dev/null -w '%{time_total}\n' -H "Expect:" -H "Content-Type: application/json"
                -H "Authorization: Bearer sk-bench" --data-binary "@$body" "$chat_url")
done

# Per step after the first on both sides (the loop's first step also sets up
# Qt's network stack; it is reported on its own).
ours=()
firsts=()
theirs=()
for _ in $(seq "$runs"); do
    read -r first rest < <("$host" chat "$chat_url" "$steps")
    firsts+=("$first")
    ours+=("$rest")
    theirs+=("$(curl "${curl_args[@]}" | awk 'NR > 1 { s += $1; n++ } END { printf "%.3f", s * 1000 / n }')")
done
chat_first=$(printf '%s\n' "${firsts[@]}" | median)
chat_ours=$(printf '%s\n' "${ours[@]}" | median)
chat_curl=$(printf '%s\n' "${theirs[@]}" | median)

# ---- sign-in callback round trip ----
requests=20
"$host" callback "$work/callback.port" $(( runs * requests + 1 )) >"$work/callback.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/callback.port" ] && break; sleep 0.1; done
callback_url="http://127.0.0.1:$(cat "$work/callback.port")/?code=bench-code&state=bench-state"
# python serves the same page bytes.
curl -s "$callback_url" -D "$work/head.txt" -o "$work/www/page.html"
grep -q "200 OK" "$work/head.txt" || { echo "the listener did not answer the callback" >&2; exit 1; }
pyport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
timeout 600 python3 -m http.server "$pyport" --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$pyport/page.html" && break; sleep 0.1; done

ours=()
theirs=()
round() { # url -> curl's mean milliseconds per request over $requests requests
    for _ in $(seq "$requests"); do curl -s -o /dev/null -w '%{time_total}\n' "$1"; done |
        awk '{ s += $1 } END { printf "%.3f", s * 1000 / NR }'
}
for _ in $(seq "$runs"); do
    ours+=("$(round "$callback_url")")
    theirs+=("$(round "http://127.0.0.1:$pyport/page.html")")
done
callback_ours=$(printf '%s\n' "${ours[@]}" | median)
callback_curl=$(printf '%s\n' "${theirs[@]}" | median)

printf '%-44s %10s %10s %7s\n' "measure (median of $runs runs)" "ours ms" "peer ms" "ratio"
printf '%-44s %10s %10s %7s\n' "chat loop per step vs curl posting the bodies" "$chat_ours" "$chat_curl" \
    "$(awk -v a="$chat_ours" -v b="$chat_curl" 'BEGIN { printf "%.2f", a / b }')"
printf '%-44s %10s %10s %7s\n' "callback round trip vs python3 http.server" "$callback_ours" "$callback_curl" \
    "$(awk -v a="$callback_ours" -v b="$callback_curl" 'BEGIN { printf "%.2f", a / b }')"
printf '%-44s %10s\n' "chat loop, first step (network set-up)" "$chat_first"
printf 'host load: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
