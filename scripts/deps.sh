#!/usr/bin/env bash
# Installs what building mwmac and its tests needs, when it is missing and
# this shell may install (root with apt-get); otherwise says what is missing.
# .ci/run installs the rest (cross compiler, Wine, clang, browsers).
set -uo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev googletest)
command -v pkg-config >/dev/null || need+=(pkg-config)
[ -f /usr/include/zip.h ] || need+=(libzip-dev)
[ -f /usr/include/libxml2/libxml/parser.h ] || need+=(libxml2-dev)
# Pictures: PNG through cairo (a build without it: -DMWMAC_WITH_CAIRO=OFF),
# zlib for the bitmaps' PNG, faces of the Mac fonts' metrics.
[ -f /usr/include/cairo/cairo.h ] || need+=(libcairo2-dev)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
fc-list 2>/dev/null | grep -q 'Liberation Serif' || need+=(fonts-liberation2)
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "deps: installing ${need[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null && apt-get install -y -q "${need[@]}" >/dev/null && exit 0
fi
echo "deps: missing ${need[*]}; install them (Debian package names) and run again" >&2
exit 1
