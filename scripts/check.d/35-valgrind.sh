#!/usr/bin/env bash
# The native filter test binary under Valgrind's memcheck: any invalid
# access, use of uninitialised memory or leak fails the stage.
set -euo pipefail
B="${MWMAC_BUILD_DIR:-build}"
if ! command -v valgrind >/dev/null 2>&1; then
  echo "SKIPPED: valgrind is not installed"; exit 0
fi
cmake -S . -B "$B" -G Ninja -DMWMAC_WERROR="${MWMAC_WERROR:-ON}" >/dev/null
cmake --build "$B" -j "${MWMAC_JOBS:-4}" --target mwmac_filter_tests mwmac_robust_tests
memcheck=(valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
  --quiet)
"${memcheck[@]}" "$B/bin/mwmac_filter_tests" --gtest_brief=1
# The truncation sweep too: every cut document is read to its end.
"${memcheck[@]}" "$B/bin/mwmac_robust_tests" --gtest_brief=1 --gtest_filter='Truncation.*'
