#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, ASan+UBSan) into build-asan/, the build
# the sanitizer tests use too, and runs each, as many at a time as there are
# cores: first it replays the seed corpus in Tests/Fuzz/corpus/<name>, then
# fuzzes for the given number of seconds (default 10; pass a larger number for
# long runs). New inputs go to build-asan/fuzz/corpus/<name>; crashes to
# build-asan/fuzz/crashes/<name>. Ends with one line "fuzz: N passed, N failed".
set -euo pipefail
source "$(dirname "$0")/env.sh"
SECONDS_EACH="${1:-10}"
BUILD="$NIMB_ROOT/build-asan"
mkdir -p "$BUILD"
nimb_configure_sanitized "$BUILD"
harnesses=()
for source in "$NIMB_ROOT"/Tests/Fuzz/fuzz_*.cpp; do
  harnesses+=("$(basename "$source" .cpp)")
done
cmake --build "$BUILD" -j "$NIMB_JOBS" --target "${harnesses[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$NIMB_ROOT/Tests/Support/lsan.supp:print_suppressions=0"
results="$BUILD/fuzz/results"
rm -rf "$results" && mkdir -p "$results"

# fuzz_one <harness target>: replays the seeds, fuzzes, and leaves "ok" or
# "FAILED" in the results folder; the log is build-asan/fuzz/<name>.log.
fuzz_one() {
  local target="$1" name="${1#fuzz_}"
  local harness="$BUILD/Tests/Fuzz/$target"
  local seeds="$NIMB_ROOT/Tests/Fuzz/corpus/$name"
  local work="$BUILD/fuzz/corpus/$name" crashes="$BUILD/fuzz/crashes/$name"
  local log="$BUILD/fuzz/$name.log"
  mkdir -p "$work" "$crashes" "$seeds"
  if "$harness" -runs=0 "$seeds" >"$log" 2>&1 &&
     "$harness" -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
                -artifact_prefix="$crashes/" "$work" "$seeds" >>"$log" 2>&1; then
    echo ok >"$results/$name"
  else
    echo FAILED >"$results/$name"
  fi
}

running=0
for target in "${harnesses[@]}"; do
  if [ "$running" -ge "$NIMB_JOBS" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

passed=0; failed=0
for target in "${harnesses[@]}"; do
  name="${target#fuzz_}"; log="$BUILD/fuzz/$name.log"
  if [ "$(cat "$results/$name" 2>/dev/null)" = ok ]; then
    echo "fuzz $name: ok ($(grep -c '' "$log") log lines)"
    passed=$((passed + 1))
  else
    echo "fuzz $name: FAILED"; tail -n 40 "$log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
