#!/usr/bin/env bash
# The ABI ledger of mwmac.dll. src/mwmac.def is the checked-in list of the
# export table: twenty names, ordinals 1 to 20 in the alphabetical order of
# the names, the five no-op names bound to one routine. This compares it
# with what objdump reads from the built DLL:
#   - the export table holds exactly the ledger's (ordinal, name) pairs,
#     no decorated or extra names, ordinal base 1;
#   - the five no-op names share one RVA, and no other name has it;
#   - the import table names only system DLLs, and the memory functions
#     come from KERNEL32.
# Usage: check-dll-exports.sh path/to/mwmac.dll [path/to/mwmac.def]
set -euo pipefail
dll="${1:?usage: $0 mwmac.dll [mwmac.def]}"
def="${2:-$(dirname "$0")/../src/mwmac.def}"
objdump="${OBJDUMP:-i686-w64-mingw32-objdump}"
[ -f "$dll" ] || { echo "no DLL at $dll"; exit 1; }
[ -f "$def" ] || { echo "no ledger at $def"; exit 1; }
command -v "$objdump" >/dev/null || { echo "no $objdump"; exit 1; }

fail=0
problem() { echo "FAIL: $*"; fail=1; }

# The ledger: "ordinal name" lines, and the names bound to the no-op routine.
ledger=$(sed -e 's/;.*//' "$def" | awk '
  /^[ \t]*(LIBRARY|EXPORTS|NAME)/ { next }
  NF == 0 { next }
  { name = $1; ord = ""
    for (i = 1; i <= NF; i++) if ($i ~ /^@[0-9]+$/) ord = substr($i, 2)
    if (ord == "") { print "UNNUMBERED " name; next }
    print ord, name }' | sort -n)
noop_names=$(sed -e 's/;.*//' "$def" | awk '$2 == "=" && $3 == "mwmacNoop" { print $1 }' | sort)

# The ledger itself: twenty names, ordinals 1 to 20, alphabetical.
if grep -q '^UNNUMBERED' <<<"$ledger"; then
  problem "ledger entries without an ordinal: $(grep '^UNNUMBERED' <<<"$ledger" | cut -d' ' -f2 | tr '\n' ' ')"
fi
[ "$(wc -l <<<"$ledger")" -eq 20 ] || problem "the ledger lists $(wc -l <<<"$ledger") exports, not 20"
[ "$(cut -d' ' -f1 <<<"$ledger" | tr '\n' ' ')" = "$(seq 1 20 | tr '\n' ' ')" ] ||
  problem "the ledger's ordinals are not 1 to 20"
[ "$(cut -d' ' -f2 <<<"$ledger")" = "$(cut -d' ' -f2 <<<"$ledger" | LC_ALL=C sort)" ] ||
  problem "the ledger's ordinals do not follow the alphabetical order of the names"
[ "$(wc -w <<<"$noop_names")" -eq 5 ] || problem "the ledger binds $(wc -w <<<"$noop_names") names to mwmacNoop, not 5"

dump=$("$objdump" -p "$dll")

# Export Address Table lines: "[   0] +base[   1] 1660 Export RVA";
# name lines after "[Ordinal/Name Pointer] Table": "[   0] VwAllocProc",
# where the bracket is the unbiased ordinal.
base=$(awk '/^Ordinal Base/ { print $3; exit }' <<<"$dump")
[ "$base" = 1 ] || problem "ordinal base is ${base:-missing}, not 1"
rvas=$(awk '
  /^Export Address Table -- Ordinal Base/ { eat = 1; next }
  /^\[Ordinal\/Name Pointer\] Table/ { eat = 0 }
  eat && /Export RVA/ { gsub(/[][]/, " "); for (i = 1; i <= NF; i++) if ($i == "+base") { print $(i + 1), $(i + 2) } }
' <<<"$dump" | sort -n)
exported=$(awk -v base="${base:-1}" '
  /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
  names && NF == 0 { exit }
  names { line = $0; gsub(/[][]/, " ", line); split(line, f, " ")
          if (f[2] == "+base") print f[3], f[4]; else print f[1] + base, f[2] }
' <<<"$dump" | sort -n)

if [ "$exported" != "$ledger" ]; then
  problem "the export table differs from the ledger (< ledger, > DLL):"
  diff <(echo "$ledger") <(echo "$exported") || true
fi
[ "$(wc -l <<<"$rvas")" -eq 20 ] || problem "the export address table has $(wc -l <<<"$rvas") entries, not 20"
if grep -Eq '(^| )_|@' <<<"$(cut -d' ' -f2 <<<"$exported")"; then
  problem "decorated names exported: $(cut -d' ' -f2 <<<"$exported" | grep -E '^_|@' | tr '\n' ' ')"
fi

rva_of() { # name -> RVA
  local ord; ord=$(awk -v n="$1" '$2 == n { print $1 }' <<<"$exported")
  [ -n "$ord" ] && awk -v o="$ord" '$1 == o { print $2 }' <<<"$rvas"
}
noop_rvas=$(for n in $noop_names; do rva_of "$n" || echo "missing-$n"; done | sort -u)
if [ "$(wc -l <<<"$noop_rvas")" -ne 1 ] || grep -q missing <<<"$noop_rvas"; then
  problem "the five no-op names have the RVAs: $(tr '\n' ' ' <<<"$noop_rvas")"
else
  others=$(awk -v r="$noop_rvas" '$2 == r' <<<"$rvas" | wc -l)
  [ "$others" -eq 5 ] || problem "$others exports have the no-op RVA $noop_rvas, not 5"
fi

# Imports: system DLLs only.
imports=$(awk '/DLL Name:/ { print $3 }' <<<"$dump")
system='^(KERNEL32|msvcrt|ntdll|USER32|ADVAPI32|api-ms-win-[a-z0-9-]+)\.dll$'
bad=$(grep -Eiv "$system" <<<"$imports" || true)
[ -z "$bad" ] || problem "non-system DLLs imported: $(tr '\n' ' ' <<<"$bad")"
kernel32=$(awk '/DLL Name:/ { dll = toupper($3); next } dll == "KERNEL32.DLL" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }' <<<"$dump")
for f in GlobalAlloc GlobalLock GlobalUnlock GlobalFree; do
  grep -qx "$f" <<<"$kernel32" || problem "$f is not imported from KERNEL32.dll"
done

if [ "$fail" -ne 0 ]; then
  echo "mwmac.dll does not match the ledger $def"
  exit 1
fi
echo "exports: 20 names, ordinals 1-20 as in $(basename "$def"), none decorated;" \
     "no-op names $(tr '\n' ' ' <<<"$noop_names")share RVA 0x$noop_rvas"
echo "imports: $(tr '\n' ' ' <<<"$imports")(system DLLs only; Global* from KERNEL32.dll)"
