#!/usr/bin/env bash
# The world tab's Verify over 36 loopback channels (live, 404, hanging) beside
# `xargs -P8 curl -r 0-1023 -m 4.5` on the same addresses: world_check_host
# serves them, alternates the two sides round by round (ROUNDS, default 5) and
# prints the medians and their ratio. Aim: the check within 1.2x of curl's wall
# time (exit status 1 when missed).
#
#   Benchmarks/bench_world_check.sh [build folder]      (default: build/)
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

BUILD="${1:-$NIMB_ROOT/build}"
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }
nimb_bench_build "$BUILD" world_check_host
nimb_scratch_home
"$BUILD/Benchmarks/world_check_host" --rounds "${ROUNDS:-5}"
