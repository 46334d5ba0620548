#!/usr/bin/env bash
# Zap time of the slot player beside gst-play-1.0 --use-playbin3 and ffplay on the
# same loopback HLS addresses, four 720p slots at once (CPU, dropped frames), and a
# held key: 100 zaps 35 ms apart against single zaps, interleaved (BM_HeldKeyZap).
# Usage: Benchmarks/bench_zap.sh [build folder] [extra Google Benchmark flags]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
cmake --build "$build" --target bench_zap
# No sound card is needed: every sink in the run is a fake sink.
exec "$build/Benchmarks/bench_zap" --benchmark_counters_tabular=true "$@"
