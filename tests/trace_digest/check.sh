#!/usr/bin/env bash
# Regenerates the traces of every test document, fixture and fuzz seed and
# compares their digests with the recorded ones.
#   check.sh SCRATCH DIGESTS DIGEST_TOOL SEED_TOOL TEST_PROGRAM...
# With MWMAC_TRACE_DIGEST_WRITE=1 the digests are written instead (only when
# a change of the traces is intended and named by an issue).
set -euo pipefail
scratch=$1 digests=$2 tool=$3 seeds=$4
shift 4
case "$scratch" in /|/tmp|/dev*|/etc*|/usr*) echo "refusing scratch $scratch" >&2; exit 2 ;; esac
rm -rf "$scratch"
mkdir -p "$scratch/docs" "$scratch/seeds"
"$seeds" "$scratch/seeds" > /dev/null
for program in "$@"; do
  MWMAC_RECORD_DOCUMENTS="$scratch/docs" "$program" > "$scratch/$(basename "$program").log" 2>&1 ||
    { echo "$program failed; see $scratch/$(basename "$program").log" >&2; exit 1; }
done
echo "$(ls "$scratch/docs" | wc -l) test documents, $(ls "$scratch/seeds" | wc -l) seeds"
if [ "${MWMAC_TRACE_DIGEST_WRITE:-}" = 1 ]; then
  "$tool" --docs "$scratch/docs" --seeds "$scratch/seeds" --write "$digests"
else
  "$tool" --docs "$scratch/docs" --seeds "$scratch/seeds" --check "$digests"
fi
