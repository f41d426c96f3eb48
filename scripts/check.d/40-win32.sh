#!/usr/bin/env bash
# mwmac.dll for 32-bit Windows: cross-built with MinGW-w64 from the same
# sources, its export and import tables checked against the ledger
# src/mwmac.def, and the filter's tests run against it under Wine by a Win32
# program that loads it with LoadLibrary.
set -euo pipefail
B="${MWMAC_BUILD_DIR:-build}-win32"

missing=()
command -v i686-w64-mingw32-g++ >/dev/null || missing+=("i686-w64-mingw32-g++ (Debian: g++-mingw-w64-i686)")
command -v i686-w64-mingw32-objdump >/dev/null || missing+=("i686-w64-mingw32-objdump (binutils-mingw-w64-i686)")
command -v wine >/dev/null || missing+=("wine (wine, wine32:i386)")
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=("GoogleTest sources in /usr/src/googletest (googletest)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: the Windows DLL stage needs ${missing[*]}"
  exit 0
fi

cmake -S . -B "$B" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
  -DMWMAC_WERROR="${MWMAC_WERROR:-ON}" >/dev/null
cmake --build "$B" -j "${MWMAC_JOBS:-4}"

bash scripts/check-dll-exports.sh "$B/bin/mwmac.dll" src/mwmac.def

# A Wine prefix of this build tree's own; the first run creates it.
WINEPREFIX="$(cd "$B" && pwd)/wineprefix"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || { echo "creating the Wine prefix $WINEPREFIX"; wineboot --init >/dev/null 2>&1 || true; }
wine "$B/bin/mwmac_win32_tests.exe" --gtest_brief=1
wine "$B/bin/mwmac_win32_c_header_test.exe"
