#!/usr/bin/env bash
# The whole tool on generated projects (500, 1000, 2000 models; half of them
# with existing service files of a few hundred lines), beside quorlet-fmt -l
# over the same model and service files. Each figure is the best of RUNS
# (default 3) runs, the first run on a fresh copy of the project each time.
# Usage: bench/service.sh [build-dir]
# Environment: RUNS; QUORLET_BENCH_DIR, where the projects are made (default
# TMPDIR or /tmp). Creating and replacing a thousand files costs the kernel
# much more on some file systems than on others (ext4 against tmpfs, say):
# run it on both to tell the tool's work from the file system's.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-3}
work=$(mktemp -d "${QUORLET_BENCH_DIR:-${TMPDIR:-/tmp}}/quorlet-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# best CMD...: the run with the least user+sys CPU, as "user sys".
# A command named "first" gets a fresh copy of the project before each run,
# and $run names the last copy. Copies are removed only at the end: ext4
# scans past inodes freed seconds before when it allocates new ones, which
# would charge this script's removals to the tool.
best() {
  local best_total="" best_pair="" t u s i cmd
  for ((i = 0; i < runs; i++)); do
    if [ "$1" = first ]; then
      run="$dir.run$i"
      cp -a "$dir" "$run"
      cmd=("$build/quorlet" -p "$run")
    else
      cmd=("${@:2}")
    fi
    t=$( { TIMEFORMAT='%3U %3S'; time "${cmd[@]}" > /dev/null 2>&1; } 2>&1 ) || true
    read -r u s <<< "$t"
    local total
    total=$(echo "$u + $s" | bc)
    if [ -z "$best_total" ] || [ "$(echo "$total < $best_total" | bc)" = 1 ]; then
      best_total=$total
      best_pair="$u $s"
    fi
  done
  echo "$best_pair"
}

for n in 500 1000 2000; do
  dir="$work/p$n"
  python3 "$here/gen_project.py" "$dir" "$n"
  best first > "$work/first"
  read -r fu fs < "$work/first"
  run="$dir.run$((runs - 1))"
  read -r su ss <<< "$(best second "$build/quorlet" -p "$run")"
  read -r lu ls <<< "$(best fmt "$build/quorlet-fmt" -l "$dir/models" "$dir/services")"
  ft=$(echo "$fu + $fs" | bc); st=$(echo "$su + $ss" | bc); lt=$(echo "$lu + $ls" | bc)
  echo "models $n:"
  echo "  first run   user ${fu}s sys ${fs}s = ${ft}s ($(echo "scale=1; $ft*1000000/$n" | bc) us/model)"
  echo "  second run  user ${su}s sys ${ss}s = ${st}s ($(echo "scale=1; $st*1000000/$n" | bc) us/model)"
  echo "  quorlet-fmt -l  user ${lu}s sys ${ls}s = ${lt}s"
  echo "  first / -l: $(echo "scale=2; $ft/$lt" | bc) (user alone $(echo "scale=2; $fu/$lu" | bc)); second / -l: $(echo "scale=2; $st/$lt" | bc)"
done
