#!/usr/bin/env bash
# The AI client and model catalog beside their peers, each measured in the same run:
# - a streamed chat reply of 50,000 server-sent events from a loopback server,
#   through NimbAIClient (time to the first piece, time to the end) beside
#   `curl -N` fetching the same stream from the same server (time to the first
#   byte, whole transfer, as curl times them); the client's host sends one
#   unmeasured request first, as an application's session is warm by its
#   first prompt, and curl's times exclude its own start-up too;
# - when bench_ai_catalog is built: decoding a generated catalog of 1,000 models
#   (about 3 MB) beside `jq -e .` and Python's json.load on the same file,
#   like for like two ways: the decode alone timed inside the process (ours
#   and json.load), and each whole process from start to exit (ours, jq,
#   python); and the lookup time per call.
# Runs are interleaved; medians of each side and their ratios are printed.
# Usage: Benchmarks/bench_ai.sh [build folder] [runs, at least 5, default 7] [events, default 50000]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
build="${1:-$root/build}"
runs="${2:-7}"
events="${3:-50000}"
[ "$runs" -ge 5 ] || runs=5
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }
nimb_bench_build "$build" ai_stream_bench_host >/dev/null
host="$build/Benchmarks/ai_stream_bench_host"
[ -x "$host" ] || { echo "ai_stream_bench_host not found under $build" >&2; exit 1; }
nimb_scratch_home
export QT_QPA_PLATFORM=offscreen

work="$NIMB_SCRATCH/work"
mkdir -p "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$NIMB_SCRATCH"
}
trap cleanup EXIT

median() { sort -g | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
row() { printf '%-50s %10s %10s %7s\n' "$@"; }

# ---- streamed reply ----
# With two CPUs or more allowed, the server keeps the first and the measured
# clients (ours and curl alike) the second: left to float, the scheduler now
# and then puts both ends on one CPU, and the client that does more with each
# event pays for that more.
cpus=()
for range in $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',' ' '); do
    if [[ $range == *-* ]]; then cpus+=($(seq "${range%-*}" "${range#*-}")); else cpus+=("$range"); fi
done
server_on=(); client_on=()
if [ "${#cpus[@]}" -ge 2 ] && command -v taskset >/dev/null; then
    server_on=(taskset -c "${cpus[0]}"); client_on=(taskset -c "${cpus[1]}")
    echo "stream server on CPU ${cpus[0]}, measured clients on CPU ${cpus[1]}"
fi
echo "both stream times run from the request's start (connection included, process start-up excluded) to the last byte (curl) or the last piece taken (ours)"
"${server_on[@]}" "$host" serve "$work/stream.port" "$events" >"$work/serve.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/stream.port" ] && break; sleep 0.1; done
[ -s "$work/stream.port" ] || { echo "the stream server did not start" >&2; exit 1; }
url="http://127.0.0.1:$(cat "$work/stream.port")/v1/chat/completions"
body='{"model":"bench","messages":[{"role":"system","content":"s"},{"role":"user","content":"u"}],"stream":true}'
# Both sides must see the whole stream.
got=$("$host" stream "$url" 1 | sed -n 's/.*pieces=\([0-9]*\).*/\1/p')
[ "$got" = "$events" ] || { echo "the client read $got pieces, not $events" >&2; exit 1; }
[ "$(curl -sN -H 'Content-Type: application/json' -H 'Accept: text/event-stream' --data-binary "$body" "$url" | grep -c '^data: {')" = "$events" ] ||
    { echo "curl did not read $events events" >&2; exit 1; }

first_ours=(); total_ours=(); first_curl=(); total_curl=()
for _ in $(seq "$runs"); do
    read -r first total < <("${client_on[@]}" "$host" stream "$url" 1 | sed -n 's/first_ms=\([0-9.]*\) total_ms=\([0-9.]*\).*/\1 \2/p')
    first_ours+=("$first"); total_ours+=("$total")
    read -r first total < <("${client_on[@]}" curl -sN -o /dev/null -H 'Content-Type: application/json' -H 'Accept: text/event-stream' \
        -H 'Authorization: Bearer sk-bench' --data-binary "$body" -w '%{time_starttransfer} %{time_total}\n' "$url" |
        awk '{ printf "%.3f %.3f\n", $1 * 1000, $2 * 1000 }')
    first_curl+=("$first"); total_curl+=("$total")
done
m_first_ours=$(printf '%s\n' "${first_ours[@]}" | median)
m_total_ours=$(printf '%s\n' "${total_ours[@]}" | median)
m_first_curl=$(printf '%s\n' "${first_curl[@]}" | median)
m_total_curl=$(printf '%s\n' "${total_curl[@]}" | median)

row "measure (median of $runs runs)" "ours ms" "peer ms" "ratio"
row "SSE, first piece vs curl -N first byte" "$m_first_ours" "$m_first_curl" "$(ratio "$m_first_ours" "$m_first_curl")"
row "SSE, $events events whole vs curl -N transfer" "$m_total_ours" "$m_total_curl" "$(ratio "$m_total_ours" "$m_total_curl")"

# ---- catalog decode and lookups ----
catalog_host="$build/Benchmarks/bench_ai_catalog"
if ! [ -x "$catalog_host" ] && grep -q 'bench_ai_catalog' "$build/build.ninja" 2>/dev/null; then
    nimb_bench_build "$build" bench_ai_catalog >/dev/null || true
fi
builtin="$root/Sources/NimbKit/Cloud/Resources/ai-models-default.json"
if [ -x "$catalog_host" ] && [ -f "$builtin" ]; then
    command -v jq >/dev/null || { echo "jq is not installed" >&2; exit 1; }
    catalog="$work/catalog.json"
    # 1,000 models in the built-in catalog's own format: its providers, and its
    # models repeated under new ids, names and aliases.
    python3 - "$builtin" "$catalog" <<'PY'
import copy, json, sys
base = json.load(open(sys.argv[1]))
templates = base["models"]
models = []
for i in range(1000):
    m = copy.deepcopy(templates[i % len(templates)])
    m["id"] = "%s/bench-model-%04d" % (m["providerId"], i)
    m["apiModelId"] = "bench-model-%04d" % i
    m["aliases"] = ["bench-%04d" % i, "bm-%04d-latest" % i]
    m["displayName"] = "Bench Model %d" % i
    m["sortOrder"] = i
    for key in ("summary",):
        if isinstance(m.get(key), dict):
            # Longer texts bring the file to about 3 MB.
            m[key] = {lang: text + (" Bench model %d, a catalog entry of realistic length." % i) * 6
                      for lang, text in m[key].items()}
    models.append(m)
base["models"] = models
with open(sys.argv[2], "w") as f:
    json.dump(base, f, indent=2, ensure_ascii=False)
PY
    size=$(stat -c %s "$catalog")
    # Like for like, two ways: the decode alone, timed inside each process
    # (ours and python's json.load; jq cannot time itself), and each whole
    # process from start to exit (ours: start-up, read, decode; jq -e .;
    # python3 with json.load).
    decode_ours=(); lookups=(); jq_ms=(); py_ms=(); py_in=(); ours_proc=()
    now_ms() { date +%s%N | awk '{ printf "%.3f", $1 / 1e6 }'; }
    for _ in $(seq "$runs"); do
        t0=$(now_ms)
        out=$("$catalog_host" "$catalog" 1)
        t1=$(now_ms)
        ours_proc+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')")
        read -r d l < <(sed -n 's/decode_ms=\([0-9.]*\) lookup_ns=\([0-9.]*\).*/\1 \2/p' <<<"$out")
        decode_ours+=("$d"); lookups+=("$l")
        t0=$(now_ms); jq -e . "$catalog" >/dev/null; t1=$(now_ms)
        jq_ms+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')")
        t0=$(now_ms)
        inside=$(python3 -c 'import json,sys,time
f = open(sys.argv[1], "rb"); t = time.perf_counter(); json.load(f); print("%.3f" % ((time.perf_counter() - t) * 1000))' "$catalog")
        t1=$(now_ms)
        py_ms+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')")
        py_in+=("$inside")
    done
    m_decode=$(printf '%s\n' "${decode_ours[@]}" | median)
    m_lookup=$(printf '%s\n' "${lookups[@]}" | median)
    m_jq=$(printf '%s\n' "${jq_ms[@]}" | median)
    m_py=$(printf '%s\n' "${py_ms[@]}" | median)
    m_py_in=$(printf '%s\n' "${py_in[@]}" | median)
    m_proc=$(printf '%s\n' "${ours_proc[@]}" | median)
    row "catalog decode alone ($size bytes) vs python3 json.load" "$m_decode" "$m_py_in" "$(ratio "$m_decode" "$m_py_in")"
    row "catalog, whole process vs jq -e ." "$m_proc" "$m_jq" "$(ratio "$m_proc" "$m_jq")"
    row "catalog, whole process vs python3 json.load" "$m_proc" "$m_py" "$(ratio "$m_proc" "$m_py")"
    printf '%-50s %10s\n' "catalog lookup per call (ns)" "$m_lookup"
else
    echo "catalog part skipped: bench_ai_catalog or the built-in catalog is not there yet"
fi
printf 'host load: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
