#!/usr/bin/env bash
# Channel sources and guide data, measured side by side on the same files:
# our M3U and XMLTV parsers (bench_sources), the npm packages @iptv/playlist and
# @iptv/xmltv, and `xmllint --stream --noout`.
#
#   Benchmarks/bench_sources.sh [build folder]      (default: build/)
#
# Builds bench_sources in that folder, writes the inputs once into
# <build>/bench-sources-data (50,000- and 200,000-entry playlists, a 100 MiB guide
# and its .gz), runs the Google Benchmark cases, then runs every parser once per
# file as a child process and prints its parse time, wall time and peak memory.
# The npm packages are installed into <build>/bench-npm; without npm, or when the
# install fails, their rows are skipped with a note. Nothing here touches the
# network except that one npm install.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

BUILD="${1:-$NIMB_ROOT/build}"
nimb_bench_build "$BUILD" bench_sources
BENCH="$BUILD/Benchmarks/bench_sources"
DATA="$BUILD/bench-sources-data"
NPM_DIR="$BUILD/bench-npm"

echo "== inputs in $DATA"
"$BENCH" --generate "$DATA"
ls -l "$DATA"

echo
echo "== bench_sources (Google Benchmark)"
NIMB_BENCH_DIR="$DATA" "$BENCH" --benchmark_counters_tabular=true

NODE_OK=0
if command -v npm >/dev/null 2>&1 && command -v node >/dev/null 2>&1; then
  mkdir -p "$NPM_DIR"
  if [ -d "$NPM_DIR/node_modules/@iptv/playlist" ] && [ -d "$NPM_DIR/node_modules/@iptv/xmltv" ] ||
     npm install --prefix "$NPM_DIR" --no-audit --no-fund --silent @iptv/playlist @iptv/xmltv >"$NPM_DIR/install.log" 2>&1; then
    NODE_OK=1
    cat >"$NPM_DIR/run.mjs" <<'JS'
// One parse of a file with @iptv/playlist (m3u) or @iptv/xmltv (xmltv); a .gz
// guide is inflated with node's zlib first (counted in total_ms, not parse_ms).
import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
const [kind, file] = process.argv.slice(2);
const t0 = process.hrtime.bigint();
let bytes = readFileSync(file);
if (file.endsWith('.gz')) bytes = gunzipSync(bytes);
const text = bytes.toString('utf8');
const t1 = process.hrtime.bigint();
let count = 0;
if (kind === 'm3u') {
  const { parseM3U } = await import('@iptv/playlist');
  count = parseM3U(text).channels.length;
} else {
  const { parseXmltv } = await import('@iptv/xmltv');
  count = parseXmltv(text).programmes.length;
}
const t2 = process.hrtime.bigint();
console.log(`count=${count} parse_ms=${(Number(t2 - t1) / 1e6).toFixed(1)} total_ms=${(Number(t2 - t0) / 1e6).toFixed(1)}`);
JS
  else
    echo "note: npm install of @iptv/playlist and @iptv/xmltv failed (see $NPM_DIR/install.log); their rows are skipped"
  fi
else
  echo "note: npm or node not found; the @iptv/* rows are skipped"
fi
XMLLINT_OK=0
command -v xmllint >/dev/null 2>&1 && XMLLINT_OK=1 || echo "note: xmllint not found (apt install libxml2-utils); its rows are skipped"

echo
echo "== side by side (one child process per run; peak = the child's maximum resident size,"
echo "   which includes the few MiB of the small Python process that starts it)"
BENCH="$BENCH" DATA="$DATA" NPM_DIR="$NPM_DIR" NODE_OK="$NODE_OK" XMLLINT_OK="$XMLLINT_OK" python3 - <<'PY'
import os, re, resource, subprocess, time

bench, data, npm_dir = os.environ["BENCH"], os.environ["DATA"], os.environ["NPM_DIR"]
node_ok, xmllint_ok = os.environ["NODE_OK"] == "1", os.environ["XMLLINT_OK"] == "1"

def run_isolated(cmd, cwd=None, env=None):
    """Runs one child under a fresh Python, so that RUSAGE_CHILDREN holds exactly that
    child; returns (parse_ms or None, wall_ms, peak_mib, count or None, cpu_ms), None on failure.
    CPU time (user + system, all threads) is shown beside wall time: on a busy
    machine it moves less, and it shows what the parallel readers cost in total."""
    code = ("import resource,subprocess,sys,time;s=time.monotonic();"
            "p=subprocess.run(sys.argv[1:],stdout=subprocess.PIPE,stderr=subprocess.DEVNULL,text=True);"
            "w=(time.monotonic()-s)*1000;u=resource.getrusage(resource.RUSAGE_CHILDREN);"
            "m=u.ru_maxrss/1024;c=(u.ru_utime+u.ru_stime)*1000;"
            "print(p.stdout.strip());print(f'rc={p.returncode} wall_ms={w:.1f} cpu_ms={c:.1f} peak_mib={m:.1f}')")
    out = subprocess.run(["python3", "-c", code] + cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, text=True).stdout
    rc = int(re.search(r"rc=(-?[0-9]+)", out).group(1))
    if rc != 0:
        return None
    parse = re.search(r"parse_ms=([0-9.]+)", out)
    count = re.search(r"count=([0-9]+)", out)
    wall = float(re.search(r"wall_ms=([0-9.]+)", out).group(1))
    cpu = float(re.search(r"cpu_ms=([0-9.]+)", out).group(1))
    peak = float(re.search(r"peak_mib=([0-9.]+)", out).group(1))
    return (float(parse.group(1)) if parse else None, wall, peak, int(count.group(1)) if count else None, cpu)

node = ["node", "--max-old-space-size=8192", os.path.join(npm_dir, "run.mjs")]
rows = []
one_thread = dict(os.environ, NIMB_BENCH_THREADS="1")
def add(file, tool, cmd, cwd=None, env=None):
    result = run_isolated(cmd, cwd, env)
    rows.append((file, tool, result))
    return result

results = {}
for name in ["playlist_50k.m3u", "playlist_200k.m3u"]:
    path = os.path.join(data, name)
    results[(name, "ours")] = add(name, "bench_sources (TVM3UParser)", [bench, "--measure", "m3u", path])
    add(name, "bench_sources (one thread)", [bench, "--measure", "m3u", path], env=one_thread)
    if node_ok:
        results[(name, "npm")] = add(name, "@iptv/playlist", node + ["m3u", path], npm_dir)
for name in ["guide_100mb.xml", "guide_100mb.xml.gz"]:
    path = os.path.join(data, name)
    results[(name, "ours")] = add(name, "bench_sources (file, index built)", [bench, "--measure", "xmltv", path])
    results[(name, "bytes")] = add(name, "bench_sources (bytes in memory)", [bench, "--measure", "xmltv-bytes", path])
    add(name, "bench_sources (file, one thread)", [bench, "--measure", "xmltv", path], env=one_thread)
    if node_ok:
        results[(name, "npm")] = add(name, "@iptv/xmltv", node + ["xmltv", path], npm_dir)
    if xmllint_ok:
        results[(name, "xmllint")] = add(name, "xmllint --stream --noout", ["xmllint", "--stream", "--noout", path])

print(f"{'file':22} {'parser':36} {'count':>9} {'parse ms':>10} {'wall ms':>10} {'cpu ms':>10} {'peak MiB':>9}")
for file, tool, r in rows:
    if r is None:
        print(f"{file:22} {tool:36} {'failed':>9}")
        continue
    parse, wall, peak, count, cpu = r
    print(f"{file:22} {tool:36} {count if count is not None else '-':>9} "
          f"{parse if parse is not None else '-':>10} {wall:10.1f} {cpu:10.1f} {peak:9.1f}")
print(f"(load average while measuring: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores)")

def ratio(a, b):
    return f"{a / b:.1f}x" if a and b else "n/a"

print()
ours50, ours200 = results.get(("playlist_50k.m3u", "ours")), results.get(("playlist_200k.m3u", "ours"))
if ours50 and ours200:
    print(f"playlist growth 50k -> 200k (4x entries): parse time x{ours200[0] / ours50[0]:.2f}")
for name in ["playlist_50k.m3u", "playlist_200k.m3u"]:
    ours, npm = results.get((name, "ours")), results.get((name, "npm"))
    if ours and npm:
        print(f"{name}: @iptv/playlist parse / ours = {ratio(npm[0], ours[0])} (aim: at least 20x)")
for name in ["guide_100mb.xml", "guide_100mb.xml.gz"]:
    ours, npm, lint = results.get((name, "ours")), results.get((name, "npm")), results.get((name, "xmllint"))
    if ours and lint:
        print(f"{name}: ours wall / xmllint --stream wall = {ours[1] / lint[1]:.2f} (aim: at most 2)")
    if ours and npm:
        print(f"{name}: ours peak / @iptv/xmltv peak = {ours[2] / npm[2]:.2f} (aim: under 0.25)")
PY
