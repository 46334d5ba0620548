#!/usr/bin/env bash
# Installs what is needed, builds and runs every test:
#  1. the normal hardened build, qmllint over the kit's and the application's
#     QML against it (scripts/qmllint.sh), and all its tests (build/);
#  2. the ASan+UBSan build (clang) and the kit and engine tests (build-asan/),
#     except the load tests, whose latency figures mean nothing under sanitizers;
#  3. the libFuzzer harnesses of that same build: seed corpora replayed, each
#     fuzzed briefly (scripts/fuzz.sh).
# Both builds keep line tables only as debug information, which is enough for
# backtraces and sanitizer reports and keeps a two-core machine well inside CI's
# time. Ends with one line "tests: N passed, N failed".
set -uo pipefail
source "$(dirname "$0")/env.sh"
# This is what CI runs: a test whose tool (ffmpeg, wrk, a tmpfs mount, ...) is
# missing fails naming it instead of skipping (Tests/Support/NimbMissingTool.h).
export CI="${CI:-true}"
"$NIMB_ROOT/scripts/install-deps.sh" || exit 1

total_passed=0; total_failed=0
count_ctest() { # reads a ctest log (one or more runs), adds its numbers to the totals
  local lines line failed total
  lines="$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1")"
  if [ -z "$lines" ]; then total_failed=$((total_failed + 1)); return; fi
  while IFS= read -r line; do
    failed="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
    total="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")"
    total_passed=$((total_passed + total - failed)); total_failed=$((total_failed + failed))
  done <<<"$lines"
}

status=0
echo "== normal build"
mkdir -p "$NIMB_ROOT/build"
if nimb_configure "$NIMB_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMB_DEBUG_INFO=lines &&
   cmake --build "$NIMB_ROOT/build" -j "$NIMB_JOBS"; then
  # The views read the C++ types by name: a member or type the QML names and the
  # build does not have fails here. It counts as one test.
  if "$NIMB_ROOT/scripts/qmllint.sh" "$NIMB_ROOT/build"; then
    total_passed=$((total_passed + 1))
  else
    echo "qmllint FAILED"; status=1; total_failed=$((total_failed + 1))
  fi
  ctest --test-dir "$NIMB_ROOT/build" -j "$NIMB_JOBS" -LE load --output-on-failure --timeout 300 2>&1 | tee "$NIMB_ROOT/build/ctest.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  # Load tests measure latency: they run alone, after everything else. A latency
  # bound can be missed when the host is briefly busy; such a test gets one more
  # run, and fails only when both runs miss.
  ctest --test-dir "$NIMB_ROOT/build" -L load --repeat until-pass:2 --output-on-failure --timeout 300 2>&1 | tee -a "$NIMB_ROOT/build/ctest.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  count_ctest "$NIMB_ROOT/build/ctest.log"
else
  echo "normal build FAILED"; status=1; total_failed=$((total_failed + 1))
fi

echo "== normal build done after ${SECONDS}s"
echo "== sanitizer build (ASan+UBSan, with the fuzz harnesses)"
mkdir -p "$NIMB_ROOT/build-asan"
if nimb_configure_sanitized "$NIMB_ROOT/build-asan" &&
   cmake --build "$NIMB_ROOT/build-asan" -j "$NIMB_JOBS"; then
  ctest --test-dir "$NIMB_ROOT/build-asan" -j "$NIMB_JOBS" -L 'kit|core' -LE load --output-on-failure --timeout 600 2>&1 | tee "$NIMB_ROOT/build-asan/ctest.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  count_ctest "$NIMB_ROOT/build-asan/ctest.log"
else
  echo "sanitizer build FAILED"; status=1; total_failed=$((total_failed + 1))
fi

echo "== sanitizer build done after ${SECONDS}s"
echo "== fuzzing"
"$NIMB_ROOT/scripts/fuzz.sh" "${NIMB_FUZZ_SECONDS:-10}" 2>&1 | tee "$NIMB_ROOT/build-asan/fuzz.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
fuzz_line="$(grep -E '^fuzz: [0-9]+ passed, [0-9]+ failed' "$NIMB_ROOT/build-asan/fuzz.log" | tail -n 1)"
if [ -n "$fuzz_line" ]; then
  total_passed=$((total_passed + $(sed -E 's/fuzz: ([0-9]+) passed.*/\1/' <<<"$fuzz_line")))
  total_failed=$((total_failed + $(sed -E 's/.* ([0-9]+) failed/\1/' <<<"$fuzz_line")))
else
  total_failed=$((total_failed + 1))
fi

echo "== fuzzing done after ${SECONDS}s"
echo
echo "tests: $total_passed passed, $total_failed failed"
exit $status
