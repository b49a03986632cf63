#!/usr/bin/env bash
# Checks the manual pages: groff renders each without a warning, and the
# options each page lists (the tag and first line of every .TP entry of its
# OPTIONS section) are exactly those of the program's usage listing, in the
# listing's own layout.
# Usage: man-test.sh SOURCE_DIR QUORLET_BIN QUORLET_FMT_BIN [VERSION]
set -euo pipefail
src=$1
declare -A bin=([quorlet]=$2 [quorlet-fmt]=$3)
version=${4:-}
status=0

# The OPTIONS section of a page as usage lines: "  -f<TAB>text", or
# "  -p string" and "    <TAB>text" for a head longer than four characters.
page_options() {
  awk '
    function plain(s) {
      gsub(/\\f[BIRP]/, "", s); gsub(/\\&/, "", s); gsub(/\\%/, "", s); gsub(/\\-/, "-", s)
      gsub(/\\\(dq/, "\"", s); gsub(/\\e/, "\\", s)
      return s
    }
    /^\.SH/ { in_opts = ($0 == ".SH OPTIONS"); next }
    !in_opts { next }
    $0 == ".TP" { want_tag = 1; next }
    # A font macro line: its arguments, quoted or not, joined by a blank
    # for .B and directly for the alternating .BI.
    want_tag {
      macro = $0; sub(/ .*/, "", macro)
      rest = substr($0, length(macro) + 2)
      tag = ""; n = 0
      while (rest != "") {
        sub(/^ +/, "", rest)
        if (rest == "") break
        if (substr(rest, 1, 1) == "\"") {
          arg = substr(rest, 2); sub(/".*/, "", arg)
          rest = substr(rest, length(arg) + 3)
        } else {
          arg = rest; sub(/ .*/, "", arg)
          rest = substr(rest, length(arg) + 1)
        }
        tag = tag ((n++ > 0 && macro == ".B") ? " " : "") arg
      }
      head = "  " plain(tag)
      want_tag = 0; want_text = 1; next
    }
    want_text {
      text = plain($0)
      if (length(head) <= 4) print head "\t" text
      else { print head; print "    \t" text }
      want_text = 0
    }
  ' "$1"
}

if ! command -v groff >/dev/null; then
  echo "SKIP: groff is not installed (Debian: groff-base)"
  exit 0
fi

for name in quorlet quorlet-fmt; do
  page=$src/man/$name.1
  if [ -n "$version" ] && ! head -n 1 "$page" | grep -qF "\"quorlet $version\""; then
    echo "FAIL: the title line of $page does not name quorlet $version"
    status=1
  fi
  warnings=$(groff -ww -z -man "$page" 2>&1) || true
  if [ -n "$warnings" ]; then
    echo "FAIL: groff warns about $page:"
    echo "$warnings"
    status=1
  fi
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null) || true
    if [ -n "$warnings" ]; then
      echo "FAIL: man -l warns about $page:"
      echo "$warnings"
      status=1
    fi
  fi
  # The usage listing without its header line ("Usage of ...", "usage: ...").
  usage=$("${bin[$name]}" -h 2>&1 >/dev/null | tail -n +2) || true
  listed=$(page_options "$page")
  if [ -z "$usage" ] || [ "$usage" != "$listed" ]; then
    echo "FAIL: the options of $page differ from ${bin[$name]} -h"
    diff <(echo "$usage") <(echo "$listed") || true
    status=1
  fi
done
[ $status -eq 0 ] && echo "ok: manual pages render cleanly and list the programs' options"
exit $status
