#!/usr/bin/env bash
# Builds the project in Debug with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs its tests.
# Usage: scripts/test-sanitize.sh [BUILD_DIR]   (default build-asan in the repo)
# Environment: JOBS (build and test parallelism, default 4), CTEST_ARGS
# (further ctest options, e.g. "-R scanner").
# The build keeps going past targets that fail to build, so that whatever
# builds is tested; the exit status is non-zero if anything failed.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build-asan}
jobs=${JOBS:-4}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQUORLET_SANITIZE=ON >/dev/null || exit 1
keep_going=(-k)
grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt" && keep_going=(-k 0)
build_status=0
cmake --build "$build" -j"$jobs" -- "${keep_going[@]}" >"$build/build.log" 2>&1 || build_status=$?
if [ "$build_status" -ne 0 ]; then
  echo "== some targets failed to build (see $build/build.log):"
  grep -E 'error|Error [0-9]' "$build/build.log" | grep -v '^make' | head -20
fi

# Leaks count, and the first report of either sanitizer ends the program.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
test_status=0
# shellcheck disable=SC2086
ctest --test-dir "$build" --output-on-failure -j"$jobs" ${CTEST_ARGS:-} || test_status=$?
[ "$build_status" -eq 0 ] && [ "$test_status" -eq 0 ]
