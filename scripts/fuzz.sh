#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, ASan+UBSan) into build-fuzz/ and runs each:
# first it replays the seed corpus in Tests/Fuzz/corpus/<name>, then fuzzes for
# the given number of seconds (default 10; pass a larger number for long runs).
# New inputs go to build-fuzz/corpus/<name>; crashes to build-fuzz/crashes/.
set -euo pipefail
source "$(dirname "$0")/env.sh"
SECONDS_EACH="${1:-10}"
BUILD="$NIMB_ROOT/build-fuzz"
mkdir -p "$BUILD"
CC=clang CXX=clang++ nimb_configure "$BUILD" -DNIMB_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j "$NIMB_JOBS"
passed=0; failed=0
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$NIMB_ROOT/Tests/Support/lsan.supp:print_suppressions=0"
for harness in "$BUILD"/Tests/Fuzz/fuzz_*; do
  [ -f "$harness" ] && [ -x "$harness" ] || continue
  name="$(basename "$harness")"; name="${name#fuzz_}"
  seeds="$NIMB_ROOT/Tests/Fuzz/corpus/$name"
  work="$BUILD/corpus/$name"; crashes="$BUILD/crashes/$name"
  mkdir -p "$work" "$crashes" "$seeds"
  log="$BUILD/fuzz_$name.log"
  if "$harness" -runs=0 "$seeds" >"$log" 2>&1 &&
     "$harness" -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
                -artifact_prefix="$crashes/" "$work" "$seeds" >>"$log" 2>&1; then
    echo "fuzz $name: ok ($(grep -c '' "$log") log lines)"
    passed=$((passed + 1))
  else
    echo "fuzz $name: FAILED"; tail -n 40 "$log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
