# Cross build for 32-bit Windows with the MinGW-w64 toolchain (Debian:
# g++-mingw-w64-i686, binutils-mingw-w64-i686). The programs it builds run
# under Wine, which the toolchain names as the emulator for CTest.
#   cmake -S . -B build-win32 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MWMAC_MINGW_TRIPLE i686-w64-mingw32)

# Prefer the posix thread model: its libstdc++ has std::thread and
# std::mutex, which the test program may use. Everything is linked
# statically, so neither variant leaves a runtime DLL behind.
find_program(MWMAC_MINGW_CC NAMES ${MWMAC_MINGW_TRIPLE}-gcc-posix ${MWMAC_MINGW_TRIPLE}-gcc REQUIRED)
find_program(MWMAC_MINGW_CXX NAMES ${MWMAC_MINGW_TRIPLE}-g++-posix ${MWMAC_MINGW_TRIPLE}-g++ REQUIRED)
find_program(MWMAC_MINGW_RC NAMES ${MWMAC_MINGW_TRIPLE}-windres)
set(CMAKE_C_COMPILER ${MWMAC_MINGW_CC})
set(CMAKE_CXX_COMPILER ${MWMAC_MINGW_CXX})
if(MWMAC_MINGW_RC)
  set(CMAKE_RC_COMPILER ${MWMAC_MINGW_RC})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${MWMAC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(MWMAC_WINE NAMES wine)
if(MWMAC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MWMAC_WINE})
endif()
