#!/usr/bin/env python3
"""Live HLS channels on 127.0.0.1 made from on-demand segments, for zap benchmarks.

Each sub-folder of FOLDER that holds seg0.ts, seg1.ts, ... is one channel,
served at /<channel>/index.m3u8 as a live playlist: a window of WINDOW
segments that moves on by one every segment duration (taken from the folder's
index.m3u8), looping over the files, each segment under a name of its own
("s<sequence>.ts"), so a player sees a never-ending live channel and no encoder
runs beside the programs measured. Where the files start over, their timestamps
go back to the start: the playlist marks that segment with
#EXT-X-DISCONTINUITY, as a live channel that starts a new programme does
(unmarked, such a jump back stops GStreamer 1.22's players). GET /stats answers, as JSON, how many times
each segment name was downloaded; POST /stats/reset clears that.

Usage: live_hls_server.py FOLDER PORT_FILE [WINDOW]
"""
import http.server
import json
import os
import re
import sys
import threading
import time

FOLDER = sys.argv[1]
WINDOW = int(sys.argv[3]) if len(sys.argv) > 3 else 5
START = time.monotonic()
LOCK = threading.Lock()
DOWNLOADS = {}


def load_channel(name):
    folder = os.path.join(FOLDER, name)
    index = open(os.path.join(folder, "index.m3u8")).read()
    durations = [float(d) for d in re.findall(r"#EXTINF:([0-9.]+)", index)]
    files = sorted((f for f in os.listdir(folder) if re.fullmatch(r"seg\d+\.ts", f)),
                   key=lambda f: int(f[3:-3]))
    segments = [open(os.path.join(folder, f), "rb").read() for f in files]
    return {"duration": sum(durations) / len(durations), "segments": segments}


CHANNELS = {name: load_channel(name) for name in sorted(os.listdir(FOLDER))
            if os.path.isfile(os.path.join(FOLDER, name, "seg0.ts"))}


def newest_sequence(channel):
    return WINDOW + int((time.monotonic() - START) / channel["duration"])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_POST(self):
        if self.path == "/stats/reset":
            with LOCK:
                DOWNLOADS.clear()
            return self.answer(200, b"{}", "application/json")
        self.answer(404, b"", "text/plain")

    def do_GET(self):
        if self.path == "/stats":
            with LOCK:
                body = json.dumps(DOWNLOADS).encode()
            return self.answer(200, body, "application/json")
        parts = self.path.split("?")[0].strip("/").split("/")
        channel = CHANNELS.get(parts[0]) if len(parts) == 2 else None
        if channel is None:
            return self.answer(404, b"", "text/plain")
        newest = newest_sequence(channel)
        if parts[1] == "index.m3u8":
            first = newest - WINDOW + 1
            count = len(channel["segments"])
            lines = ["#EXTM3U", "#EXT-X-VERSION:3",
                     "#EXT-X-TARGETDURATION:%d" % round(channel["duration"] + 0.49),
                     "#EXT-X-MEDIA-SEQUENCE:%d" % first,
                     # The loops' starts that have left the window.
                     "#EXT-X-DISCONTINUITY-SEQUENCE:%d" % ((first - 1) // count)]
            for sequence in range(first, newest + 1):
                if sequence > 0 and sequence % count == 0:
                    lines.append("#EXT-X-DISCONTINUITY")
                lines += ["#EXTINF:%.3f," % channel["duration"], "s%d.ts" % sequence]
            return self.answer(200, ("\n".join(lines) + "\n").encode(), "application/vnd.apple.mpegurl")
        match = re.fullmatch(r"s(\d+)\.ts", parts[1])
        if not match or int(match.group(1)) > newest or int(match.group(1)) < newest - 3 * WINDOW:
            return self.answer(404, b"", "text/plain")
        sequence = int(match.group(1))
        with LOCK:
            key = "%s/%d" % (parts[0], sequence)
            DOWNLOADS[key] = DOWNLOADS.get(key, 0) + 1
        segments = channel["segments"]
        self.answer(200, segments[sequence % len(segments)], "video/mp2t")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
