#!/usr/bin/env bash
# The layer check must catch what it is there for: a small tree in the
# test's own scratch folder, first clean, then with an upward include in
# src/, a host file reaching into src/stream/ and into tools/, the
# converter, a tool, a fuzz target and a benchmark each reaching where
# their area may not (from subfolders of any name too), a file outside
# every area, and a converter holding test support.
#   selftest.sh CHECK SCRATCH TEST_BINARY NM
set -euo pipefail
check=$1 scratch=$2 testbin=$3 nm=$4
case "$scratch" in /|/tmp|/dev*|/etc*|/usr*) echo "refusing scratch $scratch" >&2; exit 2 ;; esac
rm -rf "$scratch"
mkdir -p "$scratch"/{include,src/format,src/platform,src/stream,src/translate,src/interface,host/include/h,host/src/pict,tools/docbuilder,cli/pictures,tests/support,tests/host,fuzz,bench}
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
printf '#include "h/engine.h"\n#include "records.h"\n' > "$t/host/src/pict/decode.cpp"
printf '#include "h/engine.h"\n#include "mwmac.h"\n' > "$t/cli/pictures/render.cpp"
printf '#include "records.h"\n' > "$t/tools/docbuilder/docbuilder.cpp"
echo '' > "$t/tests/support/fixtures.h"
printf '#include "fixtures.h"\n#include "docbuilder.h"\n#include "../../src/stream/stream.h"\n' > "$t/tests/host/map_test.cpp"
printf '#include "fixtures.h"\n#include "h/engine.h"\n' > "$t/fuzz/map_fuzzer.cpp"
printf '#include "fixtures.h"\n#include "docbuilder.h"\n' > "$t/bench/bench.cpp"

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
expect 0
printf '#include "docbuilder.h"\n' >> "$t/host/src/pict/decode.cpp"
printf '#include "map_test.cpp"\n#include "../../tools/docbuilder/docbuilder.h"\n' >> "$t/cli/pictures/render.cpp"
printf '#include "h/engine.h"\n' >> "$t/tools/docbuilder/docbuilder.cpp"
echo '' > "$t/tests/host/harness.h"
printf '#include "harness.h"\n' >> "$t/fuzz/map_fuzzer.cpp"
echo '' > "$t/fuzz/seeds.h"
printf '#include "seeds.h"\n' >> "$t/bench/bench.cpp"
mkdir -p "$t/extra" && echo '' > "$t/extra/odd.cpp"
mkdir -p "$t/src/newlayer" && echo '' > "$t/src/newlayer/odd.cpp"
expect 1
expect_line "host/src/pict/decode.cpp:3: includes docbuilder.h (tools/docbuilder/docbuilder.h)"
expect_line "cli/pictures/render.cpp:4: includes ../../tools/docbuilder/docbuilder.h"
expect_line "tools/docbuilder/docbuilder.cpp:2: includes h/engine.h (host/include/h/engine.h)"
expect_line "fuzz/map_fuzzer.cpp:3: includes harness.h (tests/host/harness.h)"
expect_line "bench/bench.cpp:3: includes seeds.h (fuzz/seeds.h)"
expect_line "extra/odd.cpp: outside every layer"
expect_line "src/newlayer/odd.cpp: src/newlayer has no rank"
echo "every area's rule holds in subfolders of any name, and unknown folders are reported"
rm -r "$t/extra" "$t/src/newlayer"
printf '#include "h/engine.h"\n#include "records.h"\n' > "$t/host/src/pict/decode.cpp"
printf '#include "h/engine.h"\n#include "mwmac.h"\n' > "$t/cli/pictures/render.cpp"
printf '#include "records.h"\n' > "$t/tools/docbuilder/docbuilder.cpp"
printf '#include "fixtures.h"\n#include "h/engine.h"\n' > "$t/fuzz/map_fuzzer.cpp"
printf '#include "fixtures.h"\n#include "docbuilder.h"\n' > "$t/bench/bench.cpp"
mkdir -p "$t/cli" && echo 'target_link_libraries(mwmac_cli PRIVATE mwmac_test_support)' > "$t/cli/CMakeLists.txt"
expect 1
expect_line "cli/CMakeLists.txt:1:"
rm "$t/cli/CMakeLists.txt"
printf '' > "$t/host/src/engine.cpp"
printf '#include "../platform/memory.h"\n#include "mwmac.h"\n' > "$t/src/stream/stream.h"
expect 1 --converter "$testbin" --nm "$nm"
expect_line "holds test-support symbols"
echo "a converter with test support is reported"
