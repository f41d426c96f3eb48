#!/usr/bin/env bash
# Instructions per input byte under callgrind for each output format, a
# BinHex input, and the filter with a null host, against bench/counts.baseline:
# fails when a figure grows more than 10% (bench/README.md, "Instruction counts").
set -euo pipefail
for program in valgrind binhex; do
  if ! command -v "$program" >/dev/null; then
    echo "SKIPPED: $program is missing (Debian: valgrind, macutils)"; exit 0
  fi
done
exec bash bench/counts.sh --build "${MWMAC_BENCH_BUILD_DIR:-build-bench}"
