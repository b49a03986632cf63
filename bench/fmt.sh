#!/usr/bin/env bash
# quorlet-fmt against gofmt: CPU time of -l over the Go source tree (both on
# one core, gofmt with GOMAXPROCS=1), and peak memory on the largest file.
# Usage: bench/fmt.sh [build-dir]   (RUNS=n takes the best of n, default 1)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-1}
root=$(go env GOROOT)
list=$(mktemp)
times=$(mktemp)
trap 'rm -f "$list" "$times"' EXIT
find -L "$root/src" -name '*.go' -type f | sort > "$list"
echo "files: $(wc -l < "$list"), $(xargs -a "$list" cat | wc -c) bytes"
# CPU seconds (user + sys) of the command, the best of $runs runs,
# alternating with the other command's runs. xargs is pinned to core 0 and
# its batches inherit the pinning, so that no process besides the
# formatter is started per batch (a taskset per batch would add its own
# start-up, about 0.02 s over the tree, to both figures).
cpu() {
  /usr/bin/time -o "$times" -f "%U %S" "$@" > /dev/null 2>&1 || true
  # (time puts a line on a failed status before the figures)
  tail -1 "$times" | awk '{printf "%.2f %.2f %.2f\n", $1, $2, $1 + $2}'
}
# Whether the figures $1 beat the best so far, $2 (none yet when empty).
better() {
  [ -z "$2" ] || awk -v a="$1" -v b="$2" 'BEGIN{split(a,x," ");split(b,y," ");exit !(x[3]<y[3])}'
}
best_q="" best_g=""
for ((i = 0; i < runs; i++)); do
  q=$(cpu taskset -c 0 xargs -a "$list" -n 500 "$build/quorlet-fmt" -l)
  g=$(cpu env GOMAXPROCS=1 taskset -c 0 xargs -a "$list" -n 500 gofmt -l)
  if better "$q" "$best_q"; then best_q=$q; fi
  if better "$g" "$best_g"; then best_g=$g; fi
done
read -r qu qs qt <<< "$best_q"
read -r gu gs gt <<< "$best_g"
echo "quorlet-fmt -l (one core):           user $qu s, sys $qs s, total $qt s"
echo "gofmt -l (GOMAXPROCS=1, one core):   user $gu s, sys $gs s, total $gt s"
awk -v q="$qt" -v g="$gt" 'BEGIN{printf "CPU ratio: 1/%.1f of gofmt\n", g / q}'
big="$root/src/time/tzdata/zipdata.go"
echo "peak memory on $(basename "$big") ($(wc -c < "$big") bytes):"
printf '  quorlet-fmt: '; /usr/bin/time -f '%M KiB' "$build/quorlet-fmt" -l "$big" 2>&1 >/dev/null | tail -1
printf '  gofmt:       '; /usr/bin/time -f '%M KiB' gofmt -l "$big" 2>&1 >/dev/null | tail -1
