#!/usr/bin/env bash
# The layer check must catch what it is there for: a small tree in the
# test's own scratch folder, first clean, then with an upward include in
# src/, a host file reaching into src/stream/ and into tools/, and a
# converter holding test support.
#   selftest.sh CHECK SCRATCH TEST_BINARY NM
set -euo pipefail
check=$1 scratch=$2 testbin=$3 nm=$4
case "$scratch" in /|/tmp|/dev*|/etc*|/usr*) echo "refusing scratch $scratch" >&2; exit 2 ;; esac
rm -rf "$scratch"
mkdir -p "$scratch"/{include,src/format,src/platform,src/stream,src/translate,src/interface,host/include/h,host/src,tools/docbuilder}
t="$scratch"
echo '/* public */' > "$t/include/mwmac.h"
echo '#include "mwmac.h"' > "$t/src/format/records.h"
printf '#include "../format/records.h"\n' > "$t/src/platform/memory.h"
printf '#include "../platform/memory.h"\n#include "mwmac.h"\n' > "$t/src/stream/stream.h"
printf '#include "../stream/stream.h"\n#include "local.h"\n' > "$t/src/translate/read.cpp"
echo '' > "$t/src/translate/local.h"
printf '#include "../translate/local.h"\n#include <cstring>\n' > "$t/src/interface/exports.cpp"
printf '#include "h/engine.h"\n#include "format/records.h"\n#include "records.h"\n' > "$t/host/src/engine.cpp"
echo '' > "$t/host/include/h/engine.h"
echo '' > "$t/tools/docbuilder/docbuilder.h"

expect() {
  local want=$1; shift
  set +e
  out=$(bash "$check" --root "$t" "$@" 2>&1)
  rc=$?
  set -e
  if [ "$rc" != "$want" ]; then
    echo "expected exit $want, got $rc:"; echo "$out"; exit 1
  fi
}
expect_line() {
  grep -qF -- "$1" <<<"$out" || { echo "missing report: $1"; echo "$out"; exit 1; }
}

expect 0
echo "clean tree passes"

printf '#include "../interface/exports.h"\n' >> "$t/src/stream/stream.h"
echo '' > "$t/src/interface/exports.h"
printf '#include "../../src/stream/stream.h"\n#include "docbuilder.h"\n#include "stream.h"\n' >> "$t/host/src/engine.cpp"
echo 'target_link_libraries(mwmac_host PRIVATE mwmac_docbuilder)' > "$t/host/CMakeLists.txt"
expect 1
expect_line "src/stream/stream.h:3: includes ../interface/exports.h"
expect_line "host/src/engine.cpp:4: includes ../../src/stream/stream.h"
expect_line "host/src/engine.cpp:5: includes docbuilder.h (tools/docbuilder/docbuilder.h)"
expect_line "host/src/engine.cpp:6: includes stream.h (src/stream/stream.h)"
expect_line "host/CMakeLists.txt:1:"
echo "upward and host includes are reported"

rm "$t/host/CMakeLists.txt"
printf '' > "$t/host/src/engine.cpp"
printf '#include "../platform/memory.h"\n#include "mwmac.h"\n' > "$t/src/stream/stream.h"
expect 1 --converter "$testbin" --nm "$nm"
expect_line "holds test-support symbols"
echo "a converter with test support is reported"
