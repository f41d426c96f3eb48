#!/usr/bin/env bash
# Collects the documents of the filter's tests and the fuzz seeds, then
# compares the record loop's header offsets with the document map's records.
#   check.sh SCRATCH RECORD_MAP SEED_TOOL TEST_PROGRAM...
set -euo pipefail
scratch=$1 tool=$2 seeds=$3
shift 3
case "$scratch" in /|/tmp|/dev*|/etc*|/usr*) echo "refusing scratch $scratch" >&2; exit 2 ;; esac
rm -rf "$scratch"
mkdir -p "$scratch/docs" "$scratch/seeds"
"$seeds" "$scratch/seeds" > /dev/null
for program in "$@"; do
  MWMAC_RECORD_DOCUMENTS="$scratch/docs" "$program" > "$scratch/$(basename "$program").log" 2>&1 ||
    { echo "$program failed; see $scratch/$(basename "$program").log" >&2; exit 1; }
done
regressions=$(dirname "$0")/../../fuzz/regressions/read_path
extra=()
[ -d "$regressions" ] && extra=(--seeds "$regressions")
"$tool" --docs "$scratch/docs" --seeds "$scratch/seeds" ${extra[@]+"${extra[@]}"}
