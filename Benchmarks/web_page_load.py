#!/usr/bin/env python3
"""Page load of a broadcaster-like page to its video playing, three sides.

  web_page_load.py HOST_PROGRAM CLIP.webm ROUNDS

Serves on 127.0.0.1 a player page with a <video> (CLIP.webm, autoplay, muted)
and 200 third-party requests: 120 on the ad shield's hosts (pixels and
scripts) and 80 on a plain content host; every host name resolves to
127.0.0.1 (Chromium's host resolver rules). When the video fires "playing" the
page requests /playing, and the server notes the time.

Each side is one fresh process, timed from its start to that request (wall
time), then killed:
  shield on    HOST_PROGRAM --shield on   (the real player placement)
  shield off   HOST_PROGRAM --shield off
  chromium     chromium --headless on the same page
The sides run interleaved, the order turning round by round. Prints each run,
then per side the median and the ratios; the aims (shield on no slower than
shield off; within 1.3x of headless Chromium) decide the exit status.
"""
import http.server, os, shutil, socketserver, statistics, subprocess, sys, tempfile, threading, time

host_program, clip_path, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
clip = open(clip_path, "rb").read()
AD_HOSTS = ["doubleclick.net", "googlesyndication.com", "adnxs.com", "pubmatic.com", "rubiconproject.com",
            "amazon-adsystem.com", "openx.net", "casalemedia.com", "google-analytics.com", "googletagmanager.com"]
played = threading.Event()
ad_requests = [0]


def page(port):
    parts = []
    for i in range(120):
        host = f"s{i % 7}.{AD_HOSTS[i % len(AD_HOSTS)]}"
        if i % 3 == 0:
            parts.append(f'<script src="http://{host}:{port}/tag{i}.js" async></script>')
        else:
            parts.append(f'<img src="http://{host}:{port}/px{i}.gif" width="1" height="1">')
    for i in range(80):
        parts.append(f'<img src="http://static.content-cdn.test:{port}/img{i}.gif" width="4" height="4">')
    return f"""<!doctype html><html><head><meta charset="utf-8"><title>Live</title></head>
<body style="background:#000;color:#fff">
<video id="player" src="/clip.webm" width="640" height="360" autoplay muted loop playsinline></video>
<script>document.getElementById('player').addEventListener('playing', () => fetch('/playing'), {{once: true}});</script>
{''.join(parts)}
</body></html>""".encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, body, kind):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        host = self.headers.get("Host", "")
        if any(h in host for h in AD_HOSTS):
            ad_requests[0] += 1
        if path == "/player.html":
            self.send(page(self.server.server_address[1]), "text/html; charset=utf-8")
        elif path == "/clip.webm":
            self.send(clip, "video/webm")
        elif path == "/playing":
            played.set()
            self.send(b"ok", "text/plain")
        elif path.endswith(".js"):
            self.send(b"/* tag */", "application/javascript")
        else:
            self.send(b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00"
                      b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;", "image/gif")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a killed browser drops its connections


server = Server(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
port = server.server_address[1]
url = f"http://www.broadcaster.test:{port}/player.html"
rules = '--host-resolver-rules=MAP * 127.0.0.1'
root = os.geteuid() == 0
scratch = tempfile.mkdtemp()

env = dict(os.environ)
env["QTWEBENGINE_CHROMIUM_FLAGS"] = f'--disable-gpu --disable-background-networking --no-pings "{rules}"'
if root:
    env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"


def command(side, n):
    if side == "chromium":
        data = os.path.join(scratch, f"chromium-{n}")
        cmd = ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--mute-audio",
               "--autoplay-policy=no-user-gesture-required", "--disable-background-networking",
               f"--user-data-dir={data}", rules, url]
        if root:
            cmd.insert(1, "--no-sandbox")
        return cmd
    return [host_program, "--url", url, "--shield", "on" if side == "shield on" else "off"]


def run(side, n):
    played.clear()
    ad_requests[0] = 0
    start = time.monotonic()
    proc = subprocess.Popen(command(side, n), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    ok = played.wait(60)
    elapsed = time.monotonic() - start
    os.killpg(proc.pid, 9)
    proc.wait()
    if not ok:
        sys.exit(f"web_page_load: {side} did not play within 60 s")
    return elapsed * 1000, ad_requests[0]


sides = ["shield on", "shield off", "chromium"]
times = {s: [] for s in sides}
n = 0
for r in range(rounds):
    order = sides[r % 3:] + sides[:r % 3]
    for side in order:
        n += 1
        ms, ads = run(side, n)
        times[side].append(ms)
        print(f"round {r + 1} {side:10s} {ms:8.0f} ms  ad-host requests {ads}")
shutil.rmtree(scratch, ignore_errors=True)

med = {s: statistics.median(v) for s, v in times.items()}
print()
for s in sides:
    print(f"{s:10s} median {med[s]:7.0f} ms")
on_off = med["shield on"] / med["shield off"]
on_chromium = med["shield on"] / med["chromium"]
print(f"shield on / shield off  {on_off:.2f}x (aim <= 1.0x) {'met' if on_off <= 1.0 else 'MISSED'}")
print(f"shield on / chromium    {on_chromium:.2f}x (aim <= 1.3x) {'met' if on_chromium <= 1.3 else 'MISSED'}")
sys.exit(0 if on_off <= 1.0 and on_chromium <= 1.3 else 1)
