#!/usr/bin/env bash
# CTest names stay readable and the same from build to build: a
# parameterized test is named by its index or its own name, never by the
# bytes of its parameter (which hold padding and pointers).
#   ctest_names.sh BUILD_DIR
set -u
names=$(ctest --test-dir "$1" -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "no tests listed in $1"; exit 1; }
bad=$(grep -E 'byte object|<[0-9A-F]{2}-[0-9A-F]{2}|0x[0-9a-f]{8,}' <<<"$names" || true)
if [ -n "$bad" ]; then
  echo "CTest names that carry a parameter's bytes:"; sed -n 1,10p <<<"$bad"; exit 1
fi
echo "$(wc -l <<<"$names") CTest names, none carrying a parameter's bytes"
