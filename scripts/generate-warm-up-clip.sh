#!/usr/bin/env bash
# Writes Sources/NimbTVCore/Media/Resources/warm-up.ts: a fifth of a second of
# 64x36 H.264 video and AAC sound in MPEG-TS, the shape of a live channel's
# segment. The playback warm-up plays it into fake sinks after the window's
# first frame, so the first zap finds the demuxer, parsers and decoders ready.
# Needs ffmpeg with libx264. The file is committed; run this only to remake it.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/Sources/NimbTVCore/Media/Resources/warm-up.ts"
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i testsrc2=size=64x36:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -t 0.2 -c:v libx264 -preset ultrafast -g 5 -c:a aac -b:a 32k \
  -fflags +bitexact -flags:v +bitexact -flags:a +bitexact -f mpegts "$out"
echo "$out: $(stat -c %s "$out") bytes"
