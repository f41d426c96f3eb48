// mwmac.dll as a host sees it: loaded with LoadLibrary, its twenty entry
// points looked up with GetProcAddress by name and by ordinal.
//
// The test sources call the entry points by name through declarations
// marked dllimport, so every call and every address taken goes through the
// import pointers __imp__VwXxx. This program defines those pointers itself
// (imports.cpp) and fills them from GetProcAddress, so the same sources that
// link libmwmac.so natively call into the DLL here, and &VwStreamOpen is the
// DLL's own address.
//
// The pointers are filled from a TLS callback, which the loader runs before
// the program's entry point: the runtime's start-up code copies import
// pointers into constant data that holds entry-point addresses (tables of
// cases, for instance) before any constructor runs, so a constructor would
// be too late for those.
#ifndef MWMAC_WIN32_EXPORTS_H
#define MWMAC_WIN32_EXPORTS_H

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace mwwin {

struct Export {
    const char *name;
    unsigned ordinal;
    bool noop; // one of the five names of the no-op routine
};

constexpr int kExportCount = 20;
extern const Export kExports[kExportCount];

struct Resolved {
    FARPROC byName;
    FARPROC byOrdinal;
};

// Plain data, zero until loading: it is filled before any constructor runs.
struct LoadedDll {
    bool attempted;
    bool ok;
    bool early; // loaded by the TLS callback, ahead of the runtime's start-up
    HMODULE module;
    char path[MAX_PATH];
    Resolved entries[kExportCount];
    char error[512]; // why loading or resolving failed
};

// The DLL as loaded at start-up.
const LoadedDll &Dll();

// The import pointer through which the test sources reach entry `index`.
void *ImportPointer(int index);

} // namespace mwwin

#endif
