#!/usr/bin/env bash
# The native build, warnings as errors, and the whole CTest suite.
set -euo pipefail
B="${MWMAC_BUILD_DIR:-build}"
cmake -S . -B "$B" -G Ninja -DMWMAC_WERROR="$MWMAC_WERROR" >/dev/null
cmake --build "$B" -j "$MWMAC_JOBS"
ctest --test-dir "$B" -j "$MWMAC_JOBS" --output-on-failure -LE bench
