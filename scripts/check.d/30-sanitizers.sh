#!/usr/bin/env bash
# The test suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
B="${MWMAC_BUILD_DIR:-build}"
cmake -S . -B "$B-asan" -G Ninja -DMWMAC_SANITIZE=ON -DMWMAC_WERROR="${MWMAC_WERROR:-ON}" \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$B-asan" -j "${MWMAC_JOBS:-$(nproc)}"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp" \
  ctest --test-dir "$B-asan" -j "${MWMAC_JOBS:-$(nproc)}" --output-on-failure -LE 'bench|slow|e2e'
