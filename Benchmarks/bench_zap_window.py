#!/usr/bin/env python3
"""A channel change as the user meets it, in the real window: run by
bench_zap_window.sh under its own Xvfb (see there for what it measures).

Usage: bench_zap_window.py BUILD ROUNDS CPUS
"""
import hashlib
import json
import os
import pty
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time
import urllib.request

BUILD, ROUNDS, CPUS = sys.argv[1], int(sys.argv[2]), sys.argv[3]
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
NIMBTV = os.path.join(BUILD, "Sources/NimbTVApp/nimbtv")
WATCH = os.path.join(BUILD, "Benchmarks/zap_watch")
FLOOR = os.path.join(BUILD, "Benchmarks/zap_floor")
SCRATCH = os.environ["NIMB_SCRATCH"]
CORPORA = os.path.join(BUILD, "bench-corpora")
# One solid box colour per channel, far apart in every channel of RGB.
COLOURS = ["E02020", "20C040", "2040E0", "E0D020"]
# For profiling runs: BENCH_ZAPS, the Page Downs per round; BENCH_ONLY_NIMBTV=1,
# nimbtv's zap rounds alone (no ratios); BENCH_NIMBTV_LOG, where nimbtv's
# messages go (kept after the run); BENCH_FIRST_KEY_WAIT, the seconds from the
# window's mapping to the first key.
ZAPS_PER_ROUND = int(os.environ.get("BENCH_ZAPS", "6"))
FIRST_KEY_WAIT = float(os.environ.get("BENCH_FIRST_KEY_WAIT", "1.5"))
ONLY_NIMBTV = os.environ.get("BENCH_ONLY_NIMBTV") == "1"
PLAY_SECONDS = 30


def log(*args):
    print(*args, flush=True)


def run(args, **kwargs):
    done = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise RuntimeError("%s ended with %d: %s" % (" ".join(args[:3]), done.returncode, done.stderr.strip()))
    return done.stdout


# --- the channels -------------------------------------------------------------

def make_channels():
    media = os.path.join(SCRATCH, "media")
    for i, colour in enumerate(COLOURS):
        folder = os.path.join(media, "c%d" % (i + 1))
        os.makedirs(folder, exist_ok=True)
        box = "drawbox=x=iw*0.2:y=ih*0.2:w=iw*0.6:h=ih*0.6:color=0x%s@1:t=fill" % colour
        run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
             "testsrc2=size=1280x720:rate=25," + box, "-f", "lavfi", "-i", "sine=frequency=%d" % (330 + 110 * i),
             "-t", "40", "-c:v", "libx264", "-preset", "veryfast", "-g", "50", "-keyint_min", "50",
             "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-b:v", "2500k", "-c:a", "aac", "-b:a", "96k",
             "-f", "hls", "-hls_time", "2", "-hls_list_size", "0", "-hls_playlist_type", "vod",
             "-hls_segment_filename", os.path.join(folder, "seg%d.ts"), os.path.join(folder, "index.m3u8")])
    port_file = os.path.join(SCRATCH, "port")
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "live_hls_server.py"), media, port_file])
    for _ in range(200):
        if os.path.exists(port_file):
            break
        time.sleep(0.05)
    port = int(open(port_file).read())
    return server, ["http://127.0.0.1:%d/c%d/index.m3u8" % (port, i + 1) for i in range(len(COLOURS))], port


def write_list(path, urls, extra_entries=0):
    with open(path, "w") as out:
        out.write("#EXTM3U\n")
        for i, url in enumerate(urls):
            out.write('#EXTINF:-1 group-title="Bench",Live %d\n%s\n' % (i + 1, url))
        if extra_entries:
            # Real-looking entries from the corpus (nothing plays them).
            written = 0
            lines = open(os.path.join(CORPORA, "playlist_50k.m3u"), encoding="utf-8").read().splitlines()
            for i, line in enumerate(lines):
                if line.startswith("#EXTINF") and i + 1 < len(lines) and not lines[i + 1].startswith("#"):
                    out.write(line + "\n" + lines[i + 1] + "\n")
                    written += 1
                    if written == extra_entries:
                        break


def stats(port):
    with urllib.request.urlopen("http://127.0.0.1:%d/stats" % port) as r:
        return json.loads(r.read())


def reset_stats(port):
    urllib.request.urlopen(urllib.request.Request("http://127.0.0.1:%d/stats/reset" % port, data=b"", method="POST"))


# --- processes and windows ----------------------------------------------------

def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_mib(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0.0


def window_of(pid, name=None, timeout=60):
    """A visible window of the process (by pid when given) with the name."""
    args = ["xdotool", "search", "--onlyvisible"]
    if pid:
        args += ["--pid", str(pid)]
    if name:
        args += ["--name", name]
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = subprocess.run(args, capture_output=True, text=True).stdout.split()
        if out:
            return int(out[0])
        time.sleep(0.01)
    raise RuntimeError("no window for pid %s named %s" % (pid, name))


def find_box(window, colour, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = run([WATCH, str(window), "find", colour]).split()
        if len(out) == 2:
            return int(out[0]), int(out[1])
        time.sleep(0.2)
    return None


def any_channel_shown(window, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for colour in COLOURS:
            if len(run([WATCH, str(window), "find", colour]).split()) == 2:
                return colour
        time.sleep(0.2)
    return None


def ensure_playing(window, spot):
    """Waits for a channel's picture; tunes channel 1 (the digit key) when none comes."""
    if any_channel_shown(window, 15):
        return
    press(window, *spot, key="1")
    if not any_channel_shown(window, 30):
        shot = os.path.join(os.environ.get("BENCH_SHOTS", "/tmp"), "zap-window-nothing-plays.png")
        subprocess.run(["import", "-window", "root", shot], capture_output=True)
        raise RuntimeError("no channel plays (the screen: %s)" % shot)


def press(window, x, y, key="Next", hold_ms=0):
    """Sends the key (held for hold_ms) and returns (ms to the settled channel's picture, its colour)."""
    out = run([WATCH, str(window), "hold", key, str(hold_ms), str(x), str(y), ",".join(COLOURS)], timeout=60).split()
    return float(out[0]), out[1]


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def picture_digest(window, spot):
    """A digest of the picture around the channel's box now: 360 rows through the box,
    from the window's left edge to as far right of the box as that edge is left of it
    (the picture is centred on the box: this is the picture's width, beyond the box's
    solid colour on both sides, and nothing of the window beside the picture, where a
    clock or a badge changes while a stopped picture does not)."""
    x, y = max(0, spot[0]), max(0, spot[1] - 180)
    out = subprocess.run(["import", "-window", str(window), "-crop", "%dx360+0+%d" % (2 * x, y), "rgb:-"],
                         capture_output=True).stdout
    return hashlib.sha1(out).hexdigest() if out else None


def play_figures(pid, port, window, spot):
    """CPU (% of one core) and memory while playing PLAY_SECONDS, downloads per segment,
    and whether the picture moved all through (the CPU of a picture that stopped says
    nothing about playing: such a round is flagged in the log and its CPU left out of the
    median; the samples line counts them). The picture is read at
    the start, in the middle and at the end; live test pictures never stand still."""
    reset_stats(port)
    before, start = cpu_seconds(pid), time.monotonic()
    digests = [picture_digest(window, spot)]
    time.sleep(PLAY_SECONDS / 2)
    digests.append(picture_digest(window, spot))
    time.sleep(max(0.0, start + PLAY_SECONDS - time.monotonic()))
    digests.append(picture_digest(window, spot))
    cpu = 100 * (cpu_seconds(pid) - before) / (time.monotonic() - start)
    moving = None not in digests and digests[0] != digests[1] and digests[1] != digests[2]
    counts = stats(port)
    per_segment = sum(counts.values()) / len(counts) if counts else float("nan")
    return cpu, rss_mib(pid), per_segment, sum(counts.values()), len(counts), moving


# --- the sides ----------------------------------------------------------------

NIMB_ENV = dict(os.environ)


def nimbtv_home(name):
    home = os.path.join(SCRATCH, name)
    env = dict(NIMB_ENV, HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_CACHE_HOME=home + "/cache")
    return env


def start_nimbtv(env, *args):
    return subprocess.Popen(["taskset", "-c", CPUS, NIMBTV, *args], env=env, stdout=subprocess.DEVNULL,
                            stderr=open(os.environ.get("BENCH_NIMBTV_LOG", os.path.join(SCRATCH, "nimbtv.log")), "a"))


def nimbtv_setup(env, list_path):
    """Imports the list once; returns the patch where the first channel's box shows."""
    app = start_nimbtv(env, list_path)
    try:
        window = window_of(app.pid, "NimbTV")
        spot = find_box(window, COLOURS[0], timeout=60)
        if not spot:
            raise RuntimeError("nimbtv never showed the first channel")
        time.sleep(3)  # the library is written
        return spot
    finally:
        stop(app)


def nimbtv_round(env, spot, port, figures):
    x, y = spot
    app = start_nimbtv(env)
    try:
        window = window_of(app.pid, "NimbTV")
        time.sleep(FIRST_KEY_WAIT)
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], capture_output=True)
        first, _ = press(window, x, y)
        figures["first"].append(first)
        for _ in range(ZAPS_PER_ROUND):
            ms, _ = press(window, x, y)
            if ms >= 0:
                figures["zap"].append(ms)
        ms, _ = press(window, x, y, hold_ms=4000)
        figures["held"].append(ms)
        ensure_playing(window, spot)
        time.sleep(2)
        cpu, rss, per_segment, downloads, segments, moving = play_figures(app.pid, port, window, spot)
        # The CPU of a picture that stopped says nothing about playing.
        figures["cpu" if moving else "cpu_stopped"].append(cpu)
        figures["downloads"].append(per_segment)
        log("  nimbtv: first %.0f ms, zaps %s, held %.0f ms; CPU %.0f %%%s, %d downloads for %d segments"
            % (first, " ".join("%.0f" % v for v in figures["zap"][-ZAPS_PER_ROUND:]), ms, cpu,
               "" if moving else " (the picture did not change: check this round)", downloads, segments))
    finally:
        stop(app)


def nimbtv_memory(env, spot, figures):
    app = start_nimbtv(env)
    try:
        window = window_of(app.pid, "NimbTV")
        ensure_playing(window, spot)
        time.sleep(PLAY_SECONDS)
        figures["memory"].append(rss_mib(app.pid))
    finally:
        stop(app)


def start_gst_play(urls):
    """gst-play on the addresses, its keys typed into a terminal of its own: (process, terminal)."""
    master, slave = pty.openpty()
    player = subprocess.Popen(["taskset", "-c", CPUS, "gst-play-1.0", "--use-playbin3", "--videosink=glimagesink",
                               "--audiosink=fakesink", *urls], stdin=slave, stdout=slave, stderr=slave,
                              start_new_session=True)
    os.close(slave)
    return player, master


def stop_gst_play(player, master):
    os.write(master, b"q")
    time.sleep(0.3)
    stop(player)
    os.close(master)


def gst_play_first_picture():
    """The patch where the first channel's box shows on the screen: glimagesink's window
    names no process, and gst-play makes a new one for each channel (at the same place:
    Xvfb has no window manager), so the screen is watched."""
    window_of(None, "OpenGL renderer", timeout=60)
    spot = find_box("root", COLOURS[0], timeout=60)
    if not spot:
        raise RuntimeError("gst-play never showed the first channel")
    return spot


def gst_play_round(urls, port, figures):
    player, master = start_gst_play(urls)
    try:
        x, y = gst_play_first_picture()
        for i in range(ZAPS_PER_ROUND):
            # gst-play stops after its last address: it goes back and forth.
            forward = (i // (len(urls) - 1)) % 2 == 0
            current = i % (len(urls) - 1) if forward else len(urls) - 1 - i % (len(urls) - 1)
            target = current + 1 if forward else current - 1
            ms = float(run([WATCH, "root", "type", str(master), ">" if forward else "<", str(x), str(y),
                            COLOURS[target]], pass_fds=[master], timeout=60).strip())
            if ms >= 0:
                figures["gst_zap"].append(ms)
            time.sleep(1.5)
    finally:
        stop_gst_play(player, master)
    # Playing is measured on a gst-play that plays one channel from its start:
    # after going back and forth, gst-play 1.22's picture often stops for good
    # (its CPU then reads 0-1 %), which says nothing about playing.
    player, master = start_gst_play(urls[:1])
    try:
        spot = gst_play_first_picture()
        time.sleep(2)
        cpu, rss, per_segment, _, _, moving = play_figures(player.pid, port, "root", spot)
        figures["gst_cpu" if moving else "gst_cpu_stopped"].append(cpu)
        figures["gst_memory"].append(rss)
        figures["gst_downloads"].append(per_segment)
        log("  gst-play: zaps %s; CPU %.0f %%%s, %.0f MiB" % (
            " ".join("%.0f" % v for v in figures["gst_zap"][-ZAPS_PER_ROUND:]), cpu,
            "" if moving else " (the picture did not change: check this round)", rss))
    finally:
        stop_gst_play(player, master)


def floor_round(urls, figures):
    out = run(["taskset", "-c", CPUS, FLOOR, "gl", str(ZAPS_PER_ROUND), *urls], timeout=300)
    values = [float(v) for v in out.split()]
    figures["floor"] += values
    log("  playbin3 + glimagesink: %s" % " ".join("%.0f" % v for v in values))


# --- main -----------------------------------------------------------------------

def median(values):
    values = [v for v in values if v == v and v >= 0]
    return statistics.median(values) if values else float("nan")


def main():
    log("host: %d CPUs, load %s; pinned to CPUs %s; %d rounds"
        % (os.cpu_count(), open("/proc/loadavg").read().split()[0], CPUS, ROUNDS))
    log("== making four live 1280x720 25 fps channels (2 s segments)")
    server, urls, port = make_channels()
    try:
        four = os.path.join(SCRATCH, "four.m3u")
        write_list(four, urls)
        many = os.path.join(SCRATCH, "many.m3u")
        write_list(many, urls, extra_entries=2000 - len(urls))
        zap_env, memory_env = nimbtv_home("zap-home"), nimbtv_home("memory-home")
        spot = nimbtv_setup(zap_env, four)
        if ONLY_NIMBTV:
            for r in range(ROUNDS):
                log("round %d" % (r + 1))
                nimbtv_round(zap_env, spot, port, {k: [] for k in ["first", "zap", "held", "cpu", "cpu_stopped",
                                                                   "downloads"]})
            return
        nimbtv_setup(memory_env, many)
        figures = {k: [] for k in ["first", "zap", "held", "cpu", "cpu_stopped", "downloads", "memory", "gst_zap",
                                   "gst_cpu", "gst_cpu_stopped", "gst_memory", "gst_downloads", "floor"]}
        for r in range(ROUNDS):
            log("round %d" % (r + 1))
            nimbtv_round(zap_env, spot, port, figures)
            gst_play_round(urls, port, figures)
            floor_round(urls, figures)
            nimbtv_memory(memory_env, spot, figures)
        m = {k: median(v) for k, v in figures.items()}
        log("")
        log("%-48s %10s %12s %8s %s" % ("what the user does", "NimbTV", "beside it", "ratio", "aim"))
        rows = [
            ("Page Down -> picture, vs gst-play '>'", m["zap"], m["gst_zap"], "-"),
            ("Page Down -> picture, vs playbin3 + GL sink", m["zap"], m["floor"], "<= 1.5"),
            ("first key 1.5 s after the window maps", m["first"], m["zap"], "<= 1.2 (vs a later zap)"),
            ("key held 4 s, release -> picture", m["held"], m["zap"], "<= 1.0 (vs a single zap)"),
            ("CPU while playing (% of a core)", m["cpu"], m["gst_cpu"], "<= 1.05"),
        ]
        for name, ours, theirs, aim in rows:
            log("%-48s %10.0f %12.0f %8.2f %s" % (name, ours, theirs, ours / theirs, aim))
        log("%-48s %10.0f %12.0f %8s %s" % ("memory while playing, 2,000 channels (MiB)", m["memory"],
                                            m["gst_memory"], "%+.0f" % (m["memory"] - m["gst_memory"]),
                                            "<= +100 MiB"))
        log("%-48s %10.2f %12.2f %8s %s" % ("upstream downloads per segment, rewind on", m["downloads"],
                                            m["gst_downloads"], "-", "1.0"))
        log("samples: %s" % ", ".join("%s %d" % (k, len(v)) for k, v in figures.items()))
    finally:
        server.terminate()


if __name__ == "__main__":
    main()
