#!/usr/bin/env bash
# Installs a built tree into a temporary prefix with cmake --install and
# checks the installed tree (check-install.sh).
# Usage: install-test.sh BUILD_DIR SOURCE_DIR [CXX_COMPILER [LINKER_FLAGS]]
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
for program in quorlet quorlet-fmt; do
  if [ ! -x "$build/$program" ]; then
    echo "FAIL: $build/$program is missing: build the tree before installing it"
    exit 1
  fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorlet-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
if ! cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi
bash "$src/packaging/check-install.sh" "$tmp/prefix" "$src" "${@:3}"
