#!/usr/bin/env bash
# libmwmac.so exports exactly the twenty names, with the five no-op names at
# one address.
set -euo pipefail
B="${MWMAC_BUILD_DIR:-build}"
lib=$(ls "$B"/libmwmac.so.* 2>/dev/null | head -n 1)
[ -n "$lib" ] || { echo "no libmwmac.so in $B/"; exit 1; }
names=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
expected=$(sed -n 's/^ *\([A-Za-z]*\).*@ *[0-9]*.*/\1/p' src/mwmac.def | sort)
if [ "$names" != "$expected" ]; then
  echo "exported names differ from src/mwmac.def:"; diff <(echo "$expected") <(echo "$names"); exit 1
fi
noops=$(nm -D --defined-only "$lib" | awk '$3 ~ /^(VwDoSpecial|VwGetSectionData|VwSetSectionData|VwStreamClose|VwStreamReadRecord)$/ {print $1}' | sort -u | wc -l)
[ "$noops" -eq 1 ] || { echo "the five no-op names have $noops addresses"; exit 1; }
echo "20 names exported; the five no-op names share one address"
