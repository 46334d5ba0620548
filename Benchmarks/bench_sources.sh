#!/usr/bin/env bash
# Playlists and guides, ours beside the tools a user would otherwise use, on the
# inputs of ../shared/bench/gen_corpora.py (a tenth of the playlist lines end in
# CRLF, names in many scripts):
#
#   Benchmarks/bench_sources.sh [--large] [--m3u] [build folder]     (default: build/)
#
#   M3U 50k and 200k entries  TVM3UParser, and File > Import's whole path (TVPlaylistImport:
#                             file to channels in a profile)  vs iptv-playlist-parser, @iptv/playlist
#   XMLTV 100 MB (plain, gz)   XMLTVParser, indexed  vs xmllint --stream, @iptv/xmltv
#   --large adds: M3U 1,000,000 entries (about 270 MB) and a 490 MB guide.
#   --m3u runs the playlists alone (their rows and aims; no guide is read or made).
#
# To measure on a machine of a given size, hold the whole run to its cores, e.g.
# `taskset -c 2,3 Benchmarks/bench_sources.sh`: every side then runs on those cores
# only, and our parser starts as many workers as it may run there.
#
# What our side gives: the compact list of TVM3UParser (TVM3UEntryList), in which
# every field of every entry can be read, an entry being made as a value when a
# caller asks for it; the peers give an object per entry. The rows "values" and
# "text" also make every entry as a value, as the world catalog's merge does (the
# playlist import makes only the entries within its limit of 2,000).
#
# Every side runs as its own process, one warm-up round first (it puts the files
# in the page cache and is not counted), then BENCH_RUNS rounds (default 5)
# interleaved: each round runs every side once, in turn. The table shows medians;
# each row says what its time includes. Peers run from their plain binaries:
# node from /usr/bin (no version manager), the npm packages installed at pinned
# versions into <build>/bench-peers, xmllint from Debian's libxml2-utils.
#
# Exits non-zero when an aim is missed (or a side fails), after the whole table:
#   M3U 50k and 200k: our parse <= 0.05 x iptv-playlist-parser's parse, and
#     200k costs at most 1.3 x per entry what 50k does (linear);
#   M3U 50k and 200k: File > Import's path, file to channels, <= 1.2 x our parse of
#     the bytes in memory;
#   M3U 1M (--large): our parse of the file <= 1 s, peak resident memory <= 3 x the file;
#   XMLTV 100 MB and 490 MB (--large), plain: our whole run <= 1.2 x xmllint --stream's.
# Nothing here touches the network except the one npm install.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
source "$(dirname "$0")/bench_peers.sh"

LARGE=0
M3U_ONLY=0
while [ $# -gt 0 ]; do
  case "$1" in
    --large) LARGE=1; shift ;;
    --m3u) M3U_ONLY=1; shift ;;
    *) break ;;
  esac
done
BUILD="${1:-$NIMB_ROOT/build}"
RUNS="${BENCH_RUNS:-5}"
CORPORA_SCRIPT="$NIMB_ROOT/../shared/bench/gen_corpora.py"
DATA="$BUILD/bench-corpora"
PEERS="$BUILD/bench-peers"
NODE=/usr/bin/node
NPM=/usr/bin/npm
XMLLINT=/usr/bin/xmllint

nimb_bench_build "$BUILD" bench_sources
BENCH="$BUILD/Benchmarks/bench_sources"

for tool in "$NODE" "$NPM" "$XMLLINT" /usr/bin/time; do
  if [ ! -x "$tool" ]; then
    echo "error: $tool is missing (scripts/install-deps.sh installs nodejs, npm, libxml2-utils and time)" >&2
    exit 1
  fi
done

# Inputs: written once per build folder (the generator is deterministic).
needed=(playlist_50k.m3u playlist_200k.m3u)
[ "$M3U_ONLY" = 0 ] && needed+=(guide.xml guide.xml.gz)
[ "$LARGE" = 1 ] && needed+=(playlist_1000k.m3u)
[ "$LARGE" = 1 ] && [ "$M3U_ONLY" = 0 ] && needed+=(guide_500.xml)
missing=0
for file in "${needed[@]}"; do [ -f "$DATA/$file" ] || missing=1; done
if [ "$missing" = 1 ]; then
  echo "== writing the inputs into $DATA"
  mkdir -p "$DATA"
  if [ "$LARGE" = 1 ]; then python3 "$CORPORA_SCRIPT" "$DATA" --large; else python3 "$CORPORA_SCRIPT" "$DATA"; fi
fi

nimb_bench_peers "$PEERS"

echo
echo "== $(nproc) cores usable (of $(nproc --all)), load average $(cut -d' ' -f1-3 /proc/loadavg), $RUNS rounds after one warm-up round"
BENCH="$BENCH" DATA="$DATA" PEERS="$PEERS" NODE="$NODE" XMLLINT="$XMLLINT" RUNS="$RUNS" LARGE="$LARGE" M3U_ONLY="$M3U_ONLY" python3 - <<'PY'
import os, re, statistics, subprocess, sys, time

bench, data, peers = os.environ["BENCH"], os.environ["DATA"], os.environ["PEERS"]
node, xmllint = os.environ["NODE"], os.environ["XMLLINT"]
runs, large = int(os.environ["RUNS"]), os.environ["LARGE"] == "1"
guides_too = os.environ["M3U_ONLY"] != "1"
clean_env = {"PATH": "/usr/bin:/bin", "HOME": os.environ.get("HOME", "/tmp"), "LANG": "C.UTF-8"}

ONE_THREAD = {"NIMB_BENCH_THREADS": "1"}

def run(cmd, extra_env=None):
    """One child under GNU time: (wall_ms, peak_mib, stdout) or None when it failed.
    Wall time is the whole process, start to exit; peak is its maximum resident size."""
    path = f"/tmp/bench-sources-time.{os.getpid()}"
    start = time.monotonic()
    p = subprocess.run(["/usr/bin/time", "-o", path, "-f", "%M"] + cmd, env=dict(clean_env, **(extra_env or {})),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wall = (time.monotonic() - start) * 1000
    peak = float(open(path).read().split()[-1]) / 1024
    os.unlink(path)
    if p.returncode != 0:
        print(f"  failed ({p.returncode}): {' '.join(cmd)}\n{p.stderr[-400:]}", file=sys.stderr)
        return None
    return wall, peak, p.stdout

def field(out, key):
    m = re.search(key + r"=([0-9.]+)", out)
    return float(m.group(1)) if m else None

# side: (label, what the time covers, command, which time: "parse" = the program's own
# clock around the parse, "wall" = the whole process)
def ours(kind, path):
    return [bench, "--measure", kind, path]
def peer(kind, path):
    return [node, "--max-old-space-size=16384", os.path.join(peers, "run.mjs"), kind, path]

PARSE_OURS = ("parse of the bytes in memory to the compact list, every field of every entry readable "
              "(UTF-8 decoding included; not process start, not reading)")
PARSE_VALUES = "parse of the bytes in memory, then every entry made as a value (not process start, not reading)"
PARSE_TEXT = "parse of the decoded text in memory to entry values (not process start, reading, decoding)"
PARSE_PEER = "parse of the decoded text in memory (not process start, reading, decoding)"
FILE_OURS = "file to the compact list: reading and parse (not process start)"
IMPORT_OURS = ("File > Import: the file read and parsed (on a pool thread when large), merged into a "
               "profile's channels (2,000 at most), numbered (not process start)")
WALL = "whole process: start, reading, parse, exit (ours ends without freeing the index it keeps)"

groups = []
def group(title, file, sides):
    groups.append((title, file, sides))

for n in ["50k", "200k"]:
    f = os.path.join(data, f"playlist_{n}.m3u")
    group(f"M3U {n}", f, [
        ("ours", "TVM3UParser bytes", PARSE_OURS, ours("m3u", f), "parse"),
        ("ours-values", "TVM3UParser bytes, values", PARSE_VALUES, ours("m3u-values", f), "parse"),
        ("ours-text", "TVM3UParser text", PARSE_TEXT, ours("m3u-text", f), "parse"),
        ("ours-file", "TVM3UParser file", FILE_OURS, ours("m3u-file", f), "parse"),
        ("ours-import", "TVPlaylistImport file", IMPORT_OURS, ours("m3u-import", f), "parse"),
        ("ours-1", "TVM3UParser bytes, 1 thread", PARSE_OURS, ours("m3u", f), "parse", ONE_THREAD),
        ("iptv-playlist-parser", "iptv-playlist-parser", PARSE_PEER, peer("iptv-playlist-parser", f), "parse"),
        ("playlist", "@iptv/playlist", PARSE_PEER, peer("playlist", f), "parse"),
    ])
if large:
    f = os.path.join(data, "playlist_1000k.m3u")
    group("M3U 1M", f, [
        ("ours-file", "TVM3UParser file", FILE_OURS, ours("m3u-file", f), "parse"),
        ("ours-import", "TVPlaylistImport file", IMPORT_OURS, ours("m3u-import", f), "parse"),
        ("ours", "TVM3UParser bytes", PARSE_OURS, ours("m3u", f), "parse"),
        ("ours-values", "TVM3UParser bytes, values", PARSE_VALUES, ours("m3u-values", f), "parse"),
        ("ours-1", "TVM3UParser file, 1 thread", FILE_OURS, ours("m3u-file", f), "parse", ONE_THREAD),
        ("iptv-playlist-parser", "iptv-playlist-parser", PARSE_PEER, peer("iptv-playlist-parser", f), "parse"),
    ])
guides = [("XMLTV 100 MB", "guide.xml", True), ("XMLTV 100 MB .gz", "guide.xml.gz", True)] if guides_too else []
if large and guides_too:
    guides.append(("XMLTV 490 MB", "guide_500.xml", False))
for title, name, with_node in guides:
    f = os.path.join(data, name)
    sides = [
        ("ours", "XMLTVParser file, indexed", WALL, ours("xmltv", f), "wall"),
        ("ours-1", "XMLTVParser, 1 thread", WALL, ours("xmltv", f), "wall", ONE_THREAD),
        ("xmllint", "xmllint --stream --noout", WALL, [xmllint, "--stream", "--noout", f], "wall"),
    ]
    if with_node:  # @iptv/xmltv holds the whole document as one string: not for 490 MB
        sides.append(("xmltv", "@iptv/xmltv", WALL, peer("xmltv", f), "wall"))
    group(title, f, sides)

results = {}
failed = False
for title, f, sides in groups:
    size = os.path.getsize(f)
    print(f"\n-- {title}: {os.path.basename(f)}, {size / 1e6:.1f} MB", flush=True)
    samples = {key: [] for key, *_ in sides}
    for round_ in range(runs + 1):
        for key, label, covers, cmd, which, *extra in sides:
            r = run(cmd, extra[0] if extra else None)
            if r is None:
                failed = True
                continue
            wall, peak, out = r
            if round_ == 0:
                continue  # warm-up
            t = field(out, "parse_ms") if which == "parse" else wall
            samples[key].append((t, wall, peak, field(out, "count")))
    print(f"  {'side':26} {'median ms':>10} {'min':>8} {'max':>8} {'proc ms':>9} {'peak MiB':>9} {'count':>9}  time covers")
    for key, label, covers, cmd, which, *extra in sides:
        s = samples[key]
        if not s:
            print(f"  {label:26} {'failed':>10}")
            continue
        med = statistics.median(x[0] for x in s)
        results[(title, key)] = (med, statistics.median(x[2] for x in s), s[0][3], size)
        count = s[0][3]
        print(f"  {label:26} {med:10.1f} {min(x[0] for x in s):8.1f} {max(x[0] for x in s):8.1f} "
              f"{statistics.median(x[1] for x in s):9.1f} {statistics.median(x[2] for x in s):9.1f} "
              f"{int(count) if count is not None else '-':>9}  {covers}")

print(f"\n== aims (load average now {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores)")
def aim(text, value, limit, fmt="{:.3f}"):
    global failed
    if value is None:
        print(f"  MISSED  {text}: no figure")
        failed = True
        return
    ok = value <= limit
    failed = failed or not ok
    print(f"  {'met   ' if ok else 'MISSED'}  {text}: {fmt.format(value)} (aim <= {fmt.format(limit)})")

def info(text, value):
    if value is not None:
        print(f"  info    {text} = {value:.3f}")

def get(title, key):
    return results.get((title, key))
def ratio(a, b):
    return a[0] / b[0] if a and b else None

for n in ["50k", "200k"]:
    t = f"M3U {n}"
    aim(f"{t}: ours / iptv-playlist-parser", ratio(get(t, "ours"), get(t, "iptv-playlist-parser")), 0.05)
    aim(f"{t}: File > Import, file to channels / our parse of the bytes", ratio(get(t, "ours-import"), get(t, "ours")), 1.2)
    info(f"{t}: File > Import, file to channels / iptv-playlist-parser",
         ratio(get(t, "ours-import"), get(t, "iptv-playlist-parser")))
    info(f"{t}: ours / @iptv/playlist", ratio(get(t, "ours"), get(t, "playlist")))
    info(f"{t}: ours with every entry made as a value / iptv-playlist-parser",
         ratio(get(t, "ours-values"), get(t, "iptv-playlist-parser")))
    info(f"{t}: ours from text / iptv-playlist-parser", ratio(get(t, "ours-text"), get(t, "iptv-playlist-parser")))
a, b = get("M3U 50k", "ours"), get("M3U 200k", "ours")
if a and b:
    aim("M3U linear: time per entry at 200k / at 50k", (b[0] / b[2]) / (a[0] / a[2]), 1.3)
if large:
    f = get("M3U 1M", "ours-file")
    aim("M3U 1M: ours, file to entries, ms", f[0] if f else None, 1000.0, "{:.0f}")
    aim("M3U 1M: ours, peak resident memory / file size", f[1] * 1048576 / f[3] if f else None, 3.0, "{:.2f}")
    info(f"M3U 1M: ours / iptv-playlist-parser", ratio(f, get("M3U 1M", "iptv-playlist-parser")))
    info(f"M3U 1M: File > Import, file to channels / our parse of the file", ratio(get("M3U 1M", "ours-import"), f))
    info(f"M3U 1M: ours with every entry made as a value / iptv-playlist-parser",
         ratio(get("M3U 1M", "ours-values"), get("M3U 1M", "iptv-playlist-parser")))
guide_titles = (["XMLTV 100 MB", "XMLTV 490 MB"] if large else ["XMLTV 100 MB"]) if guides_too else []
for t in guide_titles:
    aim(f"{t}: ours / xmllint --stream (whole process)", ratio(get(t, "ours"), get(t, "xmllint")), 1.2)
info(f"XMLTV 100 MB .gz: ours / xmllint --stream", ratio(get("XMLTV 100 MB .gz", "ours"), get("XMLTV 100 MB .gz", "xmllint")))
o, x = get("XMLTV 100 MB", "ours"), get("XMLTV 100 MB", "xmltv")
if o and x:
    print(f"  info    XMLTV 100 MB: peak memory ours / @iptv/xmltv = {o[1] / x[1]:.2f}")

for t in (["M3U 1M"] if large else []) + ["M3U 50k", "M3U 200k"] + guide_titles:
    o = get(t, "ours-file" if t == "M3U 1M" else "ours")
    if o:
        floor = subprocess.run([bench, "--touch-floor", str(int(o[1]))], stdout=subprocess.PIPE, text=True).stdout
        print(f"  floor   {t}: touching {o[1]:.0f} MiB of fresh memory (ours' peak) takes here "
              f"{field(floor, 'touch_1_thread_ms'):.0f} ms on 1 thread, {field(floor, 'touch_8_threads_ms'):.0f} ms on 8")
for t in ["M3U 50k", "M3U 200k"]:
    info(f"{t}: ours on 1 thread / iptv-playlist-parser", ratio(get(t, "ours-1"), get(t, "iptv-playlist-parser")))
for t in guide_titles:
    info(f"{t}: ours on 1 thread / xmllint --stream", ratio(get(t, "ours-1"), get(t, "xmllint")))

if failed:
    print("\nFAILED: an aim was missed or a side failed (see above)")
    sys.exit(1)
print("\nall aims met")
PY
