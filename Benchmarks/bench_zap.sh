#!/usr/bin/env bash
# Zap time of the slot player beside gst-play-1.0 --use-playbin3 and ffplay on the
# same loopback HLS addresses, plus four 720p slots at once (CPU, dropped frames).
# Usage: Benchmarks/bench_zap.sh [build folder] [extra Google Benchmark flags]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
cmake --build "$build" --target bench_zap
# No sound card is needed: every sink in the run is a fake sink.
exec "$build/Benchmarks/bench_zap" --benchmark_counters_tabular=true "$@"
