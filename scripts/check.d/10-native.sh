#!/usr/bin/env bash
# The native build, warnings as errors, and the CTest suite but for the
# benchmarks and the end-to-end checks.
set -euo pipefail
B="${MWMAC_BUILD_DIR:-build}"
cmake -S . -B "$B" -G Ninja -DMWMAC_WERROR="${MWMAC_WERROR:-ON}" >/dev/null
cmake --build "$B" -j "${MWMAC_JOBS:-$(nproc)}"
# The end-to-end checks have a stage of their own (70-e2e).
ctest --test-dir "$B" -j "${MWMAC_JOBS:-$(nproc)}" --output-on-failure -LE 'bench|e2e'
