#!/usr/bin/env bash
# The ad shield's request matcher over 100,000 request addresses, beside the
# rule list matched the straightforward way (one regular expression per block
# rule, in order): per-address time, medians of ROUNDS (default 5) interleaved
# rounds, and the ratio. Half the addresses are gen_corpora.py's stream
# addresses (pages and media that pass); bench_web_ad_shield adds the other
# half on ad hosts, look-alike hosts and the video site's paths.
#
#   Benchmarks/bench_web_ad_shield.sh [build folder]      (default: build/)
#
# Aim: the matcher at most 0.1x the regular expressions' time per address. The
# script exits with status 1 when the aim is missed.
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"

BUILD="${1:-$NIMB_ROOT/build}"
ROUNDS="${ROUNDS:-5}"
nimb_bench_build "$BUILD" bench_web_ad_shield
BENCH="$BUILD/Benchmarks/bench_web_ad_shield"

nimb_scratch_home
ADDRESSES="$NIMB_SCRATCH/addresses.txt"
python3 - "$NIMB_ROOT/../shared/bench" "$ADDRESSES" <<'PY'
import random, sys
sys.path.insert(0, sys.argv[1])
out = sys.argv[2]
sys.argv = sys.argv[:1]
import gen_corpora
rnd = random.Random(42)
with open(out, "w") as f:
    for i in range(50_000):
        f.write(gen_corpora.stream_url(rnd, i) + "\n")
PY

"$BENCH" --addresses "$ADDRESSES" --rounds "$ROUNDS" | tee "$NIMB_SCRATCH/out.txt"
python3 - "$NIMB_SCRATCH/out.txt" <<'PY'
import sys
fields = [l.split() for l in open(sys.argv[1]) if l.startswith("median ")][0]
matcher, regexes, ratio = float(fields[2]), float(fields[4]), float(fields[6])
ok = ratio <= 0.1
print(f"\nmatcher {matcher:.0f} ns/address, regular expressions {regexes:.0f} ns/address: "
      f"{ratio:.3f}x (aim <= 0.1x) {'met' if ok else 'MISSED'}")
sys.exit(0 if ok else 1)
PY
