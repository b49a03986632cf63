#!/usr/bin/env bash
# Parser throughput over the Go source tree, beside gofmt -l's CPU time on
# the same files (gofmt held to one thread). Usage: bench/parse.sh [build-dir]
set -euo pipefail
build=${1:-build}
root=$(go env GOROOT)
list=$(mktemp)
find -L "$root/src" -name '*.go' -type f | sort > "$list"
echo "quorlet parser (one thread, all errors, no comments):"
"$build/parse_bench" < "$list"
echo "quorlet parser (one thread, comments kept):"
"$build/parse_bench" -comments < "$list"
echo "quorlet scanner alone (one thread, comments returned):"
"$build/parse_bench" -scan < "$list"
echo "quorlet formatter (one thread, in memory: parse, sort imports, print):"
"$build/parse_bench" -format -rounds 3 < "$list"
echo "gofmt -l (GOMAXPROCS=1), CPU time:"
( export GOMAXPROCS=1; TIMEFORMAT='user %U s, sys %S s, real %R s'; time (xargs -a "$list" -n 500 gofmt -l > /dev/null 2>&1 || true) )
rm -f "$list"
