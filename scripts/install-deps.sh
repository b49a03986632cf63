#!/usr/bin/env bash
# Installs the build tools, GoogleTest and the Go 1.19 toolchain (the tests'
# oracle and corpus), and the tools the packaging tests use, from Debian's
# packages, when they are missing.
set -euo pipefail
pkgs=()
command -v cmake >/dev/null || pkgs+=(cmake)
command -v g++ >/dev/null || pkgs+=(g++)
[ -f /usr/include/gtest/gtest.h ] || pkgs+=(libgtest-dev)
command -v gofmt >/dev/null || pkgs+=(golang-go)
[ -d /usr/share/go-1.19/src/go ] || pkgs+=(golang-src)
[ -f /usr/share/doc/golang-1.19-doc/html/go_spec.html ] || [ -d /usr/share/doc/golang-1.19-doc ] || pkgs+=(golang-1.19-doc)
[ -f /usr/share/unicode/UnicodeData.txt ] || pkgs+=(unicode-data)
# The packaging tests: manual pages and the Debian package.
command -v groff >/dev/null || pkgs+=(groff-base)
command -v man >/dev/null || pkgs+=(man-db)
command -v dpkg-shlibdeps >/dev/null || pkgs+=(dpkg-dev)
if [ ${#pkgs[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${pkgs[@]}"
fi
