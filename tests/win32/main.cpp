// The Win32 test program: loads mwmac.dll (done before the runtime starts,
// imports.cpp), stops at once if any entry point is missing, then runs the
// tests.
#include <gtest/gtest.h>

#include <cstdio>

#include "exports.h"

int main(int argc, char **argv) {
    const mwwin::LoadedDll &dll = mwwin::Dll();
    if (!dll.ok) {
        std::fprintf(stderr, "mwmac.dll: %s\n", dll.error);
        return 2;
    }
    std::printf("%s: %d entry points resolved by name and by ordinal%s\n", dll.path,
                mwwin::kExportCount, dll.early ? "" : " (late: no TLS callback)");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
