#!/usr/bin/env bash
# Builds the fuzz targets' seed corpora outside the repo: the Go
# toolchain's own .go files (below $(go env GOROOT)/src and /test, up to
# 16 KiB each) for the Go-source targets, and a few argument vectors for
# the option parser. Usage: scripts/seed_corpus.sh [DIR] [TARGET...]
# (default /tmp/quorlet-corpus, all targets). Existing files are kept, so
# a corpus that fuzzing has grown grows on.
set -euo pipefail
out=${1:-/tmp/quorlet-corpus}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scanner parser flag format imports)

# Each seed is named after its content, as libFuzzer names what it adds.
add() {  # add DIR FILE
  local sum
  sum=$(sha1sum <"$2" | cut -d' ' -f1)
  [ -e "$1/$sum" ] || cp "$2" "$1/$sum"
}

go_seeds() {  # go_seeds DIR
  local root sum path n=0
  root=$(go env GOROOT)
  while read -r sum path; do
    [ -e "$1/$sum" ] || cp "$path" "$1/$sum"
    n=$((n + 1))
  done < <(find -L "$root/src" "$root/test" -type f -name '*.go' -size -16k -print0 2>/dev/null |
    xargs -0 sha1sum)
  echo "$1: $n Go files"
}

flag_seeds() {  # flag_seeds DIR
  local tmp
  tmp=$(mktemp)
  local samples=(
    '-p' '-p\0dir' '--p=dir' '-p=' '-p\0-f' '-f' '-f=true' '--f=0' '-f=yes' '-f='
    '-h' '-help' '--help=1' '-x' '--x=1' '---p' '-=x' '--' '--\0-f' 'pos\0-f'
    '-f\0-p\0.\0rest' '-p\0a\0-p\0b' '-' '-F' '-p\0'
  )
  for s in "${samples[@]}"; do
    printf '%b' "$s" >"$tmp"
    add "$1" "$tmp"
  done
  rm -f "$tmp"
  echo "$1: ${#samples[@]} argument vectors"
}

for t in "${targets[@]}"; do
  mkdir -p "$out/$t"
  case $t in
    flag) flag_seeds "$out/$t" ;;
    scanner | parser | format | imports) go_seeds "$out/$t" ;;
    *) echo "unknown target: $t" >&2; exit 2 ;;
  esac
done
