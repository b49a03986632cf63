#!/usr/bin/env bash
# Trains the instrumented quorlet-fmt of a profiling sub-build and copies its
# profile (*.gcda, one per object) to the same places in the main build.
# Usage: scripts/pgo-train.sh SUB_BUILD_DIR MAIN_BUILD_DIR SOURCE_DIR
set -euo pipefail
sub=$1
main=$2
src=$3
bin="$sub/quorlet-fmt"
stamp="$sub/pgo-trained.stamp"
if [ -f "$stamp" ] && [ ! "$bin" -nt "$stamp" ]; then
  exit 0  # the profile is that of this binary
fi
find "$sub" -name '*.gcda' -delete
# The Go tree when a toolchain is installed, else this repository's Go files.
corpus=()
if goroot=$(go env GOROOT 2>/dev/null) && [ -d "$goroot/src" ]; then
  corpus=("$goroot/src/")  # the slash: src may be a symbolic link
else
  corpus=("$src/examples")
fi
echo "pgo: training on ${corpus[*]}"
# One core spares the atomic counters the contention. Files with syntax
# errors (the Go tree's test data) are part of the training: the status
# does not matter.
pin=()
if command -v taskset > /dev/null && taskset -c 0 true 2> /dev/null; then pin=(taskset -c 0); fi
"${pin[@]}" "$bin" -l "${corpus[@]}" > /dev/null 2>&1 || true
# A profile left from an earlier source would not match it.
find "$main/CMakeFiles" -name '*.gcda' -delete
(cd "$sub" && find CMakeFiles -name '*.gcda') | while read -r f; do
  mkdir -p "$main/$(dirname "$f")"
  cp "$sub/$f" "$main/$f"
done
touch "$stamp"
