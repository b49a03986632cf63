#!/usr/bin/env bash
# Builds one fuzz target (if needed) and runs it for a while on its corpus.
# Usage: scripts/fuzz.sh TARGET SECONDS [JOBS]
#   TARGET   scanner, parser, flag, format or imports
#   SECONDS  how long to fuzz
#   JOBS     parallel fuzzing processes in libFuzzer's fork mode, which
#            goes on after a crash (default 1); 0 fuzzes in one process,
#            which stops at the first crash
# Environment: QUORLET_FUZZ_BUILD (build directory, default build-fuzz in
# the repo), QUORLET_CORPUS (default /tmp/quorlet-corpus), QUORLET_ARTIFACTS
# (crashes, default /tmp/quorlet-fuzz-artifacts), BUILD_JOBS (default 4),
# MAX_LEN (longest input, default 4096 for Go source and 256 for options;
# longer seeds are cut), FUZZ_ARGS (further libFuzzer options).
# Findings: minimise with
#   BUILD/TARGET_fuzzer -minimize_crash=1 -runs=10000 CRASH
# and save the result as fuzz/regressions/TARGET/SHORT-NAME.
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '3,19p' "$0" >&2
  exit 2
fi
target=$1
seconds=$2
jobs=${3:-1}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORLET_FUZZ_BUILD:-$repo/build-fuzz}
corpus=${QUORLET_CORPUS:-/tmp/quorlet-corpus}/$target
artifacts=${QUORLET_ARTIFACTS:-/tmp/quorlet-fuzz-artifacts}/$target
bin=$build/${target}_fuzzer

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -DQUORLET_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"${BUILD_JOBS:-4}" --target "${target}_fuzzer" >/dev/null ||
  { echo "fuzz.sh: building ${target}_fuzzer failed (is the target built in this configuration?)" >&2; exit 1; }

if [ ! -d "$corpus" ] || [ -z "$(ls -A "$corpus")" ]; then
  "$repo/scripts/seed_corpus.sh" "$(dirname "$corpus")" "$target"
fi
mkdir -p "$artifacts"

opts=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
  -artifact_prefix="$artifacts/")
case $target in
  flag) opts+=(-max_len="${MAX_LEN:-256}" -dict="$repo/fuzz/flag.dict") ;;
  *) opts+=(-max_len="${MAX_LEN:-4096}" -dict="$repo/fuzz/go.dict") ;;
esac
if [ "$jobs" -gt 0 ]; then
  opts+=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# shellcheck disable=SC2086
"$bin" "${opts[@]}" ${FUZZ_ARGS:-} "$corpus" 2>&1 | tee "$log" | grep -E --line-buffered 'NEW_FUNC|ERROR|crash|Test unit written|DONE|INFO: (fuzzed|exiting)' || true

echo "== $target: ${seconds}s, $jobs job(s)"
# The last status line carries the execution count and the coverage.
grep -E '^#[0-9]+' "$log" | tail -1 || true
grep -E '^stat::number_of_executed_units' "$log" || true
n=$(find "$artifacts" -type f | wc -l)
echo "artifacts in $artifacts: $n"
