#!/usr/bin/env bash
# File > Import as the user runs it, beside iptv-playlist-parser on the same file,
# on the playlists of ../shared/bench/gen_corpora.py (50k, 200k and 1M entries):
#
#   Benchmarks/bench_import.sh [build folder]     (default: build/)
#
# Sides, each its own process:
#   import   import_bench_host: the real view model on an empty library, its
#            library controller importing the chosen file, up to the channels in
#            the list and the toast (import_ms), and the whole process (start,
#            services, view model, import, exit);
#   parse    bench_sources --measure m3u: our parser alone on the file's bytes in
#            memory, the parse-only figure the import is held to;
#   peer     node with iptv-playlist-parser reading and parsing the same file,
#            the whole process (and its own parse time).
# Then the 1M file imported in the real window beside import_bench_host alone, in
# interleaved rounds of their own (BENCH_RUNS, at least 5) pinned to the CPUs
# BENCH_WINDOW_CPUS (default 0,1), and one round more with busy loops on those CPUs:
#   window   nimbtv started under its own Xvfb (software GL, a scratch home with a
#            fresh profile each round, so every import adds its channels; caches
#            stay warm from the warm-up round, as a user's), settled (its window
#            visible, then 3 s), then `nimbtv FILE` hands the file to it; timed from
#            that second process's start to the window's log line of the import;
#   import   import_bench_host's import_ms, as above.
# BENCH_IMPORT_ONLY=window runs only this part.
# One warm-up round (it puts the files in the page cache and is not counted),
# then BENCH_RUNS rounds (default 5) interleaved: each round runs every side once,
# in turn. Medians. Hold the run to two cores to measure like for like, e.g.
# `taskset -c 2,3 Benchmarks/bench_import.sh`.
#
# Aims (exits non-zero when one is missed, after the whole table):
#   50k: File > Import, file to channels in the list, <= 1.2 x our parse-only figure;
#   every size: our whole process <= 0.1 x iptv-playlist-parser's whole process;
#   1M: File > Import under 1.5 s, our peak resident memory <= 2 x the file;
#   1M: imported in the window <= 1.3 x the same import in the view model alone.
# Nothing here touches the network except the peers' one npm install.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
source "$(dirname "$0")/bench_peers.sh"

BUILD="${1:-$NIMB_ROOT/build}"
RUNS="${BENCH_RUNS:-5}"
CORPORA_SCRIPT="$NIMB_ROOT/../shared/bench/gen_corpora.py"
DATA="$BUILD/bench-corpora"
PEERS="$BUILD/bench-peers"
NODE=/usr/bin/node
NPM=/usr/bin/npm

nimb_bench_build "$BUILD" import_bench_host
nimb_bench_build "$BUILD" bench_sources
nimb_bench_build "$BUILD" nimbtv

for tool in "$NODE" "$NPM" /usr/bin/time /usr/bin/xvfb-run /usr/bin/xdotool; do
  if [ ! -x "$tool" ]; then
    echo "error: $tool is missing (scripts/install-deps.sh installs nodejs, npm, time, xvfb and xdotool)" >&2
    exit 1
  fi
done

needed=(playlist_50k.m3u playlist_200k.m3u playlist_1000k.m3u)
missing=0
for file in "${needed[@]}"; do [ -f "$DATA/$file" ] || missing=1; done
if [ "$missing" = 1 ]; then
  echo "== writing the inputs into $DATA"
  mkdir -p "$DATA"
  python3 "$CORPORA_SCRIPT" "$DATA" --large
fi
# The peers only for the table above the window's part.
[ "${BENCH_IMPORT_ONLY:-}" = window ] || nimb_bench_peers "$PEERS"

SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
status=0
if [ "${BENCH_IMPORT_ONLY:-}" != window ]; then

echo
echo "== $(nproc) cores usable (of $(nproc --all)), load average $(cut -d' ' -f1-3 /proc/loadavg), $RUNS rounds after one warm-up round"
HOST="$BUILD/Benchmarks/import_bench_host" PARSER="$BUILD/Benchmarks/bench_sources" DATA="$DATA" PEERS="$PEERS" \
NODE="$NODE" RUNS="$RUNS" SCRATCH="$SCRATCH" python3 - <<'PY' || status=1
import os, re, shutil, statistics, subprocess, sys, time

host, parser, data, peers = os.environ["HOST"], os.environ["PARSER"], os.environ["DATA"], os.environ["PEERS"]
node, runs, scratch = os.environ["NODE"], int(os.environ["RUNS"]), os.environ["SCRATCH"]
clean_env = {"PATH": "/usr/bin:/bin", "HOME": scratch, "LANG": "C.UTF-8",
             "XDG_RUNTIME_DIR": scratch, "XDG_CONFIG_HOME": os.path.join(scratch, "config"),
             "XDG_CACHE_HOME": os.path.join(scratch, "cache"), "XDG_DATA_HOME": os.path.join(scratch, "share")}

def run(cmd):
    """One child under GNU time: (wall_ms, peak_mib, stdout), or None when it failed."""
    path = os.path.join(scratch, "time.out")
    start = time.monotonic()
    p = subprocess.run(["/usr/bin/time", "-o", path, "-f", "%M"] + cmd, env=clean_env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wall = (time.monotonic() - start) * 1000
    peak = float(open(path).read().split()[-1]) / 1024
    if p.returncode != 0:
        print(f"  failed ({p.returncode}): {' '.join(cmd)}\n{p.stderr[-400:]}", file=sys.stderr)
        return None
    return wall, peak, p.stdout

def field(out, key):
    m = re.search(key + r"=([0-9.]+)", out)
    return float(m.group(1)) if m else None

def import_cmd(f):
    # A fresh library folder each run, as a first import into a new profile.
    folder = os.path.join(scratch, "library")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return [host, f, folder]

sides = [
    ("import", "File > Import", "import_ms"),
    ("parse", "our parse only", "parse_ms"),
    ("peer", "iptv-playlist-parser", "parse_ms"),
]
commands = {
    "import": import_cmd,
    "parse": lambda f: [parser, "--measure", "m3u", f],
    "peer": lambda f: [node, "--max-old-space-size=16384", os.path.join(peers, "run.mjs"), "iptv-playlist-parser", f],
}

failed = False
results = {}
for n in ["50k", "200k", "1000k"]:
    f = os.path.join(data, f"playlist_{n}.m3u")
    size = os.path.getsize(f)
    print(f"\n-- M3U {n}: {size / 1e6:.1f} MB", flush=True)
    samples = {key: [] for key, *_ in sides}
    for round_ in range(runs + 1):
        for key, _, clock in sides:
            r = run(commands[key](f))
            if r is None:
                failed = True
                continue
            wall, peak, out = r
            if round_ > 0:
                samples[key].append((field(out, clock), wall, peak))
    print(f"  {'side':22} {'own clock ms':>12} {'min':>8} {'max':>8} {'process ms':>11} {'min':>8} {'max':>8} {'peak MiB':>9}")
    for key, label, _ in sides:
        s = samples[key]
        if not s:
            print(f"  {label:22} {'failed':>12}")
            continue
        own = [x[0] for x in s]
        proc = [x[1] for x in s]
        results[(n, key)] = (statistics.median(own), statistics.median(proc), statistics.median(x[2] for x in s), size)
        print(f"  {label:22} {statistics.median(own):12.1f} {min(own):8.1f} {max(own):8.1f} "
              f"{statistics.median(proc):11.1f} {min(proc):8.1f} {max(proc):8.1f} {results[(n, key)][2]:9.1f}")
print("  own clock: import = the import call to channels in the list; parse = the parse of the bytes;"
      " peer = its parse of the decoded text. process: start to exit.")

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

def get(n, key):
    return results.get((n, key))

i, p = get("50k", "import"), get("50k", "parse")
aim("M3U 50k: File > Import, file to channels / our parse only", i[0] / p[0] if i and p else None, 1.2)
for n in ["50k", "200k", "1000k"]:
    i, q = get(n, "import"), get(n, "peer")
    aim(f"M3U {n}: our whole process / iptv-playlist-parser's whole process", i[1] / q[1] if i and q else None, 0.1)
    info(f"M3U {n}: File > Import / iptv-playlist-parser's parse alone", i[0] / q[0] if i and q else None)
i = get("1000k", "import")
aim("M3U 1M: File > Import, ms", i[0] if i else None, 1500.0, "{:.0f}")
aim("M3U 1M: our peak resident memory / file size", i[2] * 1048576 / i[3] if i else None, 2.0, "{:.2f}")

if failed:
    print("\nFAILED: an aim was missed or a side failed (see above)")
    sys.exit(1)
print("\nall aims met")
PY
fi

# The 1M file imported in the window, beside the view model alone.
echo
echo "== 1M file imported in the window (nimbtv FILE handed to a settled window) beside the view model alone"
HOST="$BUILD/Benchmarks/import_bench_host" NIMBTV="$BUILD/Sources/NimbTVApp/nimbtv" \
FILE="$DATA/playlist_1000k.m3u" RUNS="$(( RUNS < 5 ? 5 : RUNS ))" SCRATCH="$SCRATCH" \
CPUS="${BENCH_WINDOW_CPUS:-0,1}" \
xvfb-run -a -s "-screen 0 1280x800x24" python3 - <<'PY' || status=1
import datetime, json, os, re, shutil, statistics, subprocess, sys, time

host, nimbtv, playlist = os.environ["HOST"], os.environ["NIMBTV"], os.environ["FILE"]
runs, scratch, cpus = int(os.environ["RUNS"]), os.environ["SCRATCH"], os.environ["CPUS"]
taskset = ["taskset", "-c", cpus]

def home_env(home):
    """A scratch home with a fresh profile: the window starts with an empty library
    each round. Its caches (GStreamer's plugin registry, shaders) stay from the
    warm-up round, as a user's do: a first launch's plugin scan would otherwise
    run beside the import on the same CPUs."""
    for folder in ("data", "config", "runtime"):
        shutil.rmtree(os.path.join(home, folder), ignore_errors=True)
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8", "DISPLAY": os.environ["DISPLAY"],
           "XDG_RUNTIME_DIR": os.path.join(home, "runtime"), "XDG_CONFIG_HOME": os.path.join(home, "config"),
           "XDG_CACHE_HOME": os.path.join(home, "cache"), "XDG_DATA_HOME": os.path.join(home, "data"),
           "QT_QPA_PLATFORM": "xcb", "LIBGL_ALWAYS_SOFTWARE": "1",
           "NIMBTV_SPONSORBLOCK_URL": "http://127.0.0.1:9",
           "QUENVARIS_TV_CATALOG_URL": "http://127.0.0.1:9/catalog.json"}
    if "XAUTHORITY" in os.environ:
        env["XAUTHORITY"] = os.environ["XAUTHORITY"]
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    return env

def window_round(n):
    """ms from `nimbtv FILE` to the window's log line of the import, and that line."""
    env = home_env(os.path.join(scratch, "window-home"))
    log = os.path.join(env["XDG_DATA_HOME"], "Quenvaris", "NimbTV", "logs", "nimbtv.log")
    window = subprocess.Popen(taskset + [nimbtv], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(window.pid), "--name", "NimbTV"],
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            if time.monotonic() > deadline or window.poll() is not None:
                raise RuntimeError("the window never showed")
            time.sleep(0.05)
        time.sleep(3)  # settled
        offset = os.path.getsize(log) if os.path.exists(log) else 0
        start = time.time()
        subprocess.run(taskset + [nimbtv, playlist], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if os.path.exists(log):
                with open(log, "rb") as f:
                    f.seek(offset)
                    for raw in f.read().decode("utf-8", "replace").splitlines():
                        if '"Playlist import:' not in raw:
                            continue
                        entry = json.loads(raw)
                        stamp = datetime.datetime.fromisoformat(entry["timestamp"].replace("Z", "+00:00"))
                        return (stamp.timestamp() - start) * 1000, entry.get("message", raw)
            time.sleep(0.01)
        raise RuntimeError("no import line in the log within 120 s")
    finally:
        window.terminate()
        try:
            window.wait(20)
        except subprocess.TimeoutExpired:
            window.kill()
            window.wait()

def model_round():
    folder = os.path.join(scratch, "model-library")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = home_env(os.path.join(scratch, "window-home"))
    p = subprocess.run(taskset + [host, playlist, folder], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       text=True)
    m = re.search(r"import_ms=([0-9.]+)", p.stdout)
    if p.returncode != 0 or not m:
        raise RuntimeError(f"import_bench_host failed ({p.returncode}): {p.stderr[-400:]}")
    return float(m.group(1))

def rounds(count, label):
    window, model, lines = [], [], set()
    for i in range(count):
        ms, line = window_round(i)
        window.append(ms)
        lines.add(line)
        model.append(model_round())
        print(f"  {label} round {i + 1}: window {ms:7.0f} ms   view model {model[-1]:7.0f} ms", flush=True)
    return window, model, lines

def show(label, window, model):
    w, m = statistics.median(window), statistics.median(model)
    print(f"  {label}: window median {w:.0f} ms (min {min(window):.0f}, max {max(window):.0f}, n {len(window)})"
          f"   view model median {m:.0f} ms (min {min(model):.0f}, max {max(model):.0f}, n {len(model)})"
          f"   ratio {w / m:.2f}")
    return w / m

print(f"  pinned to CPUs {cpus}; one warm-up round (not counted), then {runs} rounds; load average "
      f"{os.getloadavg()[0]:.1f}", flush=True)
try:
    rounds(1, "warm-up")
    window, model, lines = rounds(runs, "quiet")
    spinners = [subprocess.Popen(["taskset", "-c", cpu, "sh", "-c", "while :; do :; done"])
                for cpu in cpus.split(",")]
    try:
        loaded_window, loaded_model, loaded_lines = rounds(1, "busy loops")
    finally:
        for s in spinners:
            s.kill()
            s.wait()
except RuntimeError as error:
    print(f"  FAILED: {error}")
    sys.exit(1)
for line in sorted(lines | loaded_lines):
    print(f"  the window's log: {line}")
ratio = show("quiet     ", window, model)
show("busy loops", loaded_window, loaded_model)
ok = ratio <= 1.3
print(f"  {'met   ' if ok else 'MISSED'}  M3U 1M: imported in the window / in the view model alone: {ratio:.2f} (aim <= 1.3)")
sys.exit(0 if ok else 1)
PY
exit "$status"
