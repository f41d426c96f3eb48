#!/usr/bin/env bash
# Disk images made by hfsutils (hformat, hmkdir, hcopy, hattrib), converted
# like folders: each document inside converts to the same bytes as the same
# document given as a file (CTest label hfsutils). The native stage runs
# these tests too, and skips them without hfsutils; here its absence fails.
set -euo pipefail
B="${MWMAC_BUILD_DIR:-build}"
for program in hformat hmount hmkdir hcopy hattrib humount; do
  if ! command -v "$program" >/dev/null; then
    echo "SKIPPED: $program is missing (Debian: hfsutils)"; exit 0
  fi
done
cmake -S . -B "$B" -G Ninja -DMWMAC_WERROR="${MWMAC_WERROR:-ON}" >/dev/null
cmake --build "$B" -j "${MWMAC_JOBS:-$(nproc)}"
MWMAC_REQUIRE_HFSUTILS=1 ctest --test-dir "$B" --output-on-failure -L hfsutils
