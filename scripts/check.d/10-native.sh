#!/usr/bin/env bash
# The native build, warnings as errors, and the CTest suite but for the
# benchmarks and the end-to-end checks.
set -euo pipefail
B="${MWMAC_BUILD_DIR:-build}"
cmake -S . -B "$B" -G Ninja -DMWMAC_WERROR="${MWMAC_WERROR:-ON}" >/dev/null
cmake --build "$B" -j "${MWMAC_JOBS:-$(nproc)}"
# The end-to-end checks have a stage of their own (70-e2e).
ctest --test-dir "$B" -j "${MWMAC_JOBS:-$(nproc)}" --output-on-failure -LE 'bench|e2e'
# Every test's name says what it checks and stays the same from build to
# build: a parameterized case is named by its parameter, never numbered.
numbered=$(ctest --test-dir "$B" -N | awk '/Test +#/ {print $3}' | grep -E '/[0-9]+$' || true)
if [ -n "$numbered" ]; then
  echo "tests named by a number (give INSTANTIATE_TEST_SUITE_P a name generator, see tests/support/test_names.h):"
  echo "$numbered"
  exit 1
fi
