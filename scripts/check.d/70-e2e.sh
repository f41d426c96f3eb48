#!/usr/bin/env bash
# End-to-end: the HTML printed by headless Chromium, the RTF opened by
# LibreOffice, and what they show checked (CTest label e2e); the SVG of a
# formula picture measured in Chromium against its frame (tests/pict/e2e.sh,
# its pictures in $B/e2e-pict). PDFs, flat ODF files and PNG pages of the
# sample stay in $B/e2e for a person to look at.
set -euo pipefail
B="${MWMAC_BUILD_DIR:-build}"
chromium=$(command -v chromium || command -v chromium-browser || true)
missing=()
[ -n "$chromium" ] || missing+=(chromium)
for program in soffice pdftotext pdftoppm pdfinfo; do
  command -v "$program" >/dev/null || missing+=("$program")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: end-to-end checks need ${missing[*]} (Debian: chromium libreoffice-writer-nogui poppler-utils)"
  exit 0
fi
cmake -S . -B "$B" -G Ninja -DMWMAC_WERROR="${MWMAC_WERROR:-ON}" >/dev/null
cmake --build "$B" -j "${MWMAC_JOBS:-$(nproc)}"
ctest --test-dir "$B" --output-on-failure -L e2e
echo "pages of the sample to look at: $B/e2e/png/"
