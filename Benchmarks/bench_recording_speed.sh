#!/usr/bin/env bash
# ffmpeg's speed factor when recording at normal quality with the recorder's own
# argument list (libx264 -preset veryfast, 2800k, aac), at 720p and 1080p, on two
# cores (taskset -c 0,1) as on a small machine. Below 1.0x a live recording falls
# behind the broadcast.
# Usage: Benchmarks/bench_recording_speed.sh [build folder] [extra Google Benchmark flags]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
build="${1:-$root/build}"
shift || true
command -v taskset >/dev/null || { echo "taskset is not installed (util-linux)" >&2; exit 1; }
[ "$(nproc --all)" -ge 2 ] || { echo "needs at least two CPU cores" >&2; exit 1; }
nimb_bench_build "$build" bench_recording_speed >/dev/null
nimb_scratch_home
exec taskset -c 0,1 "$build/Benchmarks/bench_recording_speed" --benchmark_counters_tabular=true "$@"
