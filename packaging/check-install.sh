#!/usr/bin/env bash
# Checks an installed quorlet below PREFIX: its files, both programs on a
# copy of examples/shop, and the example consumer built against the
# installed CMake package, whose output is compared with gofmt's (or, when
# gofmt is missing, with the installed quorlet-fmt's).
# Usage: check-install.sh PREFIX SOURCE_DIR [CXX_COMPILER [LINKER_FLAGS]]
set -euo pipefail
prefix=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
cxx=${3:-}
link_flags=${4:-}

fail() {
  echo "FAIL: $*"
  exit 1
}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorlet-check.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

for f in bin/quorlet bin/quorlet-fmt share/man/man1/quorlet.1 share/man/man1/quorlet-fmt.1 \
  share/doc/quorlet/README.md include/quorlet/gofront/format/format.h \
  include/quorlet/gofront/parser/parser.h include/quorlet/platform/text/text.h; do
  [ -e "$prefix/$f" ] || fail "the install lacks $f"
done
# The library directory depends on the platform (lib, lib/<multiarch>).
config=$(find "$prefix" -path '*/cmake/quorlet/quorletConfig.cmake')
[ -n "$config" ] || fail "the install lacks quorletConfig.cmake"
for f in quorletConfigVersion.cmake quorletTargets.cmake ../../quorlet/libgofront_format.a; do
  [ -e "$(dirname "$config")/$f" ] || fail "the install lacks $f next to $config"
done
if grep -rqF "$src" "$(dirname "$config")"; then
  fail "the installed package config refers to the source tree"
fi

# The tool on a copy of the example project.
cp -r "$src/examples/shop" "$tmp/shop"
"$prefix/bin/quorlet" -p "$tmp/shop" >"$tmp/out" 2>"$tmp/err" || {
  rc=$?
  cat "$tmp/err"
  fail "installed quorlet exited with status $rc"
}
expected='Found models: []string{"Order", "User", "Address"}'
[ "$(cat "$tmp/out")" = "$expected" ] || fail "quorlet printed '$(cat "$tmp/out")', want '$expected'"
for model in Order User Address; do
  grep -q " $model\$" "$tmp/err" || fail "quorlet did not log the model $model"
  file=$tmp/shop/services/$(echo "$model" | tr 'A-Z' 'a-z').go
  grep -q "^type ${model}Service struct" "$file" || fail "$file does not declare ${model}Service"
  grep -q '"gorm.io/gen/field"' "$file" || fail "$file does not import gorm.io/gen/field"
done
cp "$tmp/shop/services/user.go" "$tmp/user.first"
"$prefix/bin/quorlet" -p "$tmp/shop" >/dev/null 2>&1 || fail "the second run of quorlet failed"
cmp -s "$tmp/user.first" "$tmp/shop/services/user.go" || fail "a second run changed services/user.go"

# quorlet-fmt -l lists the unformatted file only.
cp "$src/packaging/testdata/unformatted.go.in" "$tmp/messy.go"
listed=$("$prefix/bin/quorlet-fmt" -l "$tmp/shop/services/user.go" "$tmp/messy.go" \
  "$tmp/shop/services/address.go") || fail "installed quorlet-fmt -l exited with status $?"
[ "$listed" = "$tmp/messy.go" ] || fail "quorlet-fmt -l listed '$listed', want only $tmp/messy.go"

# The consumer, against the installed package only.
consumer_args=(-S "$src/examples/consumer" -B "$tmp/consumer" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
[ -n "$cxx" ] && consumer_args+=(-DCMAKE_CXX_COMPILER="$cxx")
[ -n "$link_flags" ] && consumer_args+=(-DCMAKE_EXE_LINKER_FLAGS="$link_flags")
if ! cmake "${consumer_args[@]}" >"$tmp/consumer.log" 2>&1 ||
  ! cmake --build "$tmp/consumer" -j2 >>"$tmp/consumer.log" 2>&1; then
  cat "$tmp/consumer.log"
  fail "the consumer does not build against the installed package"
fi
grep -qF "quorlet_DIR:PATH=$prefix/" "$tmp/consumer/CMakeCache.txt" ||
  fail "the consumer found a quorlet package outside $prefix"

"$tmp/consumer/format_go" "$tmp/messy.go" >"$tmp/consumer.out" || fail "the consumer exited with status $?"
"$tmp/consumer/format_go" >"$tmp/snippet.out" || fail "the consumer exited with status $? on its snippet"
if command -v gofmt >/dev/null; then
  reference=gofmt
else
  echo "note: gofmt is not installed; comparing with the installed quorlet-fmt instead"
  reference=$prefix/bin/quorlet-fmt
fi
"$reference" "$tmp/messy.go" >"$tmp/reference.out"
cmp "$tmp/reference.out" "$tmp/consumer.out" || fail "the consumer's output differs from $reference's"
"$reference" <"$tmp/snippet.out" >"$tmp/snippet.reference"
cmp "$tmp/snippet.reference" "$tmp/snippet.out" || fail "the consumer's snippet output is not as $reference formats it"
[ -s "$tmp/snippet.out" ] || fail "the consumer printed nothing for its snippet"

echo "ok: the programs and the consumer work from $prefix"
