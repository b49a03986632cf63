#!/usr/bin/env bash
# The whole tool on generated projects (500, 1000, 2000 models; half of them
# with existing service files of a few hundred lines), beside quorlet-fmt -l
# over the same model and service files. Usage: bench/service.sh [build-dir]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpu() { # user+sys CPU seconds of a command
  local TIMEFORMAT='%3U %3S' t
  t=$( { time "$@" > /dev/null 2>&1; } 2>&1 ) || true
  echo "$t" | awk '{printf "%.3f", $1 + $2}'
}
for n in 500 1000 2000; do
  dir="$work/p$n"
  python3 "$here/gen_project.py" "$dir" "$n"
  first=$(cpu "$build/quorlet" -p "$dir")
  second=$(cpu "$build/quorlet" -p "$dir")
  fmt=$(cpu "$build/quorlet-fmt" -l "$dir/models" "$dir/services")
  echo "models $n: first run ${first}s CPU ($(echo "scale=1; $first*1000000/$n" | bc) us/model), second run ${second}s ($(echo "scale=1; $second*1000000/$n" | bc) us/model), quorlet-fmt -l ${fmt}s, ratio second/fmt $(echo "scale=2; $second/$fmt" | bc)"
done
