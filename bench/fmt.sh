#!/usr/bin/env bash
# quorlet-fmt against gofmt: CPU time of -l over the Go source tree (both on
# one core, gofmt with GOMAXPROCS=1), and peak memory on the largest file.
# Usage: bench/fmt.sh [build-dir]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(go env GOROOT)
list=$(mktemp)
trap 'rm -f "$list"' EXIT
find -L "$root/src" -name '*.go' -type f | sort > "$list"
echo "files: $(wc -l < "$list"), $(xargs -a "$list" cat | wc -c) bytes"
TIMEFORMAT='user %U s, sys %S s, real %R s'
echo "quorlet-fmt -l (one core):"
time (xargs -a "$list" -n 500 taskset -c 0 "$build/quorlet-fmt" -l > /dev/null 2>&1 || true)
echo "gofmt -l (GOMAXPROCS=1, one core):"
time (GOMAXPROCS=1 xargs -a "$list" -n 500 taskset -c 0 gofmt -l > /dev/null 2>&1 || true)
big="$root/src/time/tzdata/zipdata.go"
echo "peak memory on $(basename "$big") ($(wc -c < "$big") bytes):"
printf '  quorlet-fmt: '; /usr/bin/time -f '%M KiB' "$build/quorlet-fmt" -l "$big" 2>&1 >/dev/null | tail -1
printf '  gofmt:       '; /usr/bin/time -f '%M KiB' gofmt -l "$big" 2>&1 >/dev/null | tail -1
