#!/usr/bin/env bash
# A batch's system calls per document, counted by strace (a count does not
# depend on the machine's load), against the limit in
# bench/syscalls-per-document: above it fails. Two batches: documents
# smaller than the smallest disk image, and documents big enough to be
# looked at for one. The documents and outputs live in a scratch folder of
# this stage's own.
set -euo pipefail
B="${MWMAC_BUILD_DIR:-build}"
if ! command -v strace >/dev/null; then
  echo "SKIPPED: strace is missing (Debian: strace)"; exit 0
fi
cmake -S . -B "$B" -G Ninja -DMWMAC_WERROR="${MWMAC_WERROR:-ON}" >/dev/null
cmake --build "$B" -j "${MWMAC_JOBS:-$(nproc)}" --target mwmac_cli mwmac
limit=$(grep -v '^#' bench/syscalls-per-document | head -1)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mwmac-syscalls.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
n=500
mkdir -p "$scratch/small" "$scratch/big"
# The same document followed by zero bytes (padding, not read) to 8 KB.
{ cat samples/sample.mwd; head -c $((8192 - $(wc -c <samples/sample.mwd))) /dev/zero; } >"$scratch/big.mwd"
for i in $(seq "$n"); do
  cp samples/sample.mwd "$scratch/small/d$i.mwd"
  cp "$scratch/big.mwd" "$scratch/big/d$i.mwd"
done
# All calls of a run, start-up included.
calls() {
  rm -rf "$scratch/out"
  strace -f -c -o "$scratch/count" "$B/bin/mwmac" -q "$@" --outdir "$scratch/out" >/dev/null 2>&1 || true
  # The total line: % time, seconds, usecs/call, calls, [errors,] total.
  awk '$NF == "total" { print $4 }' "$scratch/count" | tail -1
}
status=0
for set in small big; do
  for jobs in 1 8; do
    # Subtracted: a batch of as many documents as workers, so that neither
    # start-up nor the workers' own start counts per document.
    rm -rf "$scratch/few"
    mkdir -p "$scratch/few"
    for i in $(seq "$jobs"); do cp "$scratch/$set/d$i.mwd" "$scratch/few/"; done
    all=$(calls -j "$jobs" "$scratch/$set")
    few=$(calls -j "$jobs" "$scratch/few")
    per=$(awk -v a="$all" -v f="$few" -v n="$n" -v j="$jobs" 'BEGIN { printf "%.2f", (a - f) / (n - j) }')
    echo "system calls per document, $set documents, -j $jobs: $per (limit $limit)"
    if awk -v p="$per" -v l="$limit" 'BEGIN { exit !(p > l) }'; then
      echo "FAILED: above the limit in bench/syscalls-per-document"
      status=1
    fi
  done
done
exit "$status"
