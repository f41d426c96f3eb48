#!/usr/bin/env bash
# A batch's system calls per document, counted by strace (a count does not
# depend on the machine's load), against the figure in
# bench/syscalls-per-document: more than 10% above it fails. The documents
# and outputs live in a scratch folder of this stage's own.
set -euo pipefail
B="${MWMAC_BUILD_DIR:-build}"
if ! command -v strace >/dev/null; then
  echo "SKIPPED: strace is missing (Debian: strace)"; exit 0
fi
cmake -S . -B "$B" -G Ninja -DMWMAC_WERROR="${MWMAC_WERROR:-ON}" >/dev/null
cmake --build "$B" -j "${MWMAC_JOBS:-$(nproc)}" --target mwmac_cli mwmac
baseline=$(grep -v '^#' bench/syscalls-per-document | head -1)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mwmac-syscalls.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
n=500
mkdir -p "$scratch/in"
for i in $(seq "$n"); do cp samples/sample.mwd "$scratch/in/d$i.mwd"; done
# All calls of a run, start-up included.
calls() {
  rm -rf "$scratch/out"
  strace -f -c -o "$scratch/count" "$B/bin/mwmac" -q "$@" --outdir "$scratch/out" >/dev/null 2>&1 || true
  # The total line: % time, seconds, usecs/call, calls, [errors,] total.
  awk '$NF == "total" { print $4 }' "$scratch/count" | tail -1
}
status=0
for jobs in 1 8; do
  all=$(calls -j "$jobs" "$scratch/in")
  one=$(calls -j "$jobs" "$scratch/in/d1.mwd")
  per=$(awk -v a="$all" -v o="$one" -v n="$n" 'BEGIN { printf "%.2f", (a - o) / (n - 1) }')
  limit=$(awk -v b="$baseline" 'BEGIN { printf "%.2f", b * 1.10 }')
  echo "system calls per document at -j $jobs: $per (figure $baseline, limit $limit)"
  if awk -v p="$per" -v l="$limit" 'BEGIN { exit !(p > l) }'; then
    echo "FAILED: more than 10% above the figure in bench/syscalls-per-document"
    status=1
  fi
done
exit "$status"
