#!/usr/bin/env bash
# Builds the Debian package of a build tree with cpack -G DEB, unpacks it
# into a scratch root with dpkg -x and checks the unpacked tree
# (check-install.sh): both programs on a copy of examples/shop, and the
# example consumer against the packaged CMake package.
# Usage: deb-smoke.sh [--no-build] BUILD_DIR SOURCE_DIR [CXX_COMPILER [LINKER_FLAGS]]
# cpack builds the tree before packaging it; --no-build packages the tree as
# it is, for a test run that must not rebuild the tree under other tests.
set -euo pipefail
cpack_args=()
if [ "${1:-}" = "--no-build" ]; then
  # CPack runs no pre-install build step for the Ninja generator; the tree's
  # own install script is run either way.
  cpack_args+=(-D CPACK_CMAKE_GENERATOR=Ninja)
  shift
fi
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)

for tool in cpack dpkg dpkg-deb; do
  if ! command -v $tool >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 0
  fi
done
fail() {
  echo "FAIL: $*"
  exit 1
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorlet-deb.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/pkg" "${cpack_args[@]}" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  fail "cpack -G DEB failed"
fi
debs=("$tmp"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = quorlet ] || fail "the package is not named quorlet"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6; do
  [[ ", $depends," == *", $lib"[\ ,]* ]] || fail "the package does not depend on $lib: $depends"
done

dpkg -x "$deb" "$tmp/root"
[ -x "$tmp/root/usr/bin/quorlet" ] || fail "the package does not install /usr/bin/quorlet"
bash "$src/packaging/check-install.sh" "$tmp/root/usr" "$src" "${@:3}"
echo "ok: $(basename "$deb") unpacks and works"
