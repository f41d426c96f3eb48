// The import pointers of the twenty entry points, filled from GetProcAddress
// at start-up. See exports.h.
#include "exports.h"

#include <cstdio>
#include <cstring>

namespace mwwin {

// Ordinals 1 to 20 follow the alphabetical order of the names.
const Export kExports[kExportCount] = {
    {"VwAllocProc", 1, false},       {"VwDoSpecial", 2, true},
    {"VwFreeProc", 3, false},        {"VwGetData", 4, false},
    {"VwGetInfo", 5, false},         {"VwGetRtns", 6, false},
    {"VwGetSectionData", 7, true},   {"VwLocalDown", 8, false},
    {"VwLocalUp", 9, false},         {"VwSetData", 10, false},
    {"VwSetSectionData", 11, true},  {"VwSetSoRtn", 12, false},
    {"VwSetUser", 13, false},        {"VwStreamClose", 14, true},
    {"VwStreamOpen", 15, false},     {"VwStreamRead", 16, false},
    {"VwStreamReadRecord", 17, true}, {"VwStreamSection", 18, false},
    {"VwStreamSeek", 19, false},     {"VwStreamTell", 20, false},
};

} // namespace mwwin

// A cdecl function Name is _Name to the assembler on i686, and a dllimport
// reference to it reads the pointer __imp__Name.
#define MWWIN_IMPORT(name) \
    extern "C" { void *mwwinImp_##name __asm__("__imp__" #name) = nullptr; }
MWWIN_IMPORT(VwAllocProc)
MWWIN_IMPORT(VwDoSpecial)
MWWIN_IMPORT(VwFreeProc)
MWWIN_IMPORT(VwGetData)
MWWIN_IMPORT(VwGetInfo)
MWWIN_IMPORT(VwGetRtns)
MWWIN_IMPORT(VwGetSectionData)
MWWIN_IMPORT(VwLocalDown)
MWWIN_IMPORT(VwLocalUp)
MWWIN_IMPORT(VwSetData)
MWWIN_IMPORT(VwSetSectionData)
MWWIN_IMPORT(VwSetSoRtn)
MWWIN_IMPORT(VwSetUser)
MWWIN_IMPORT(VwStreamClose)
MWWIN_IMPORT(VwStreamOpen)
MWWIN_IMPORT(VwStreamRead)
MWWIN_IMPORT(VwStreamReadRecord)
MWWIN_IMPORT(VwStreamSection)
MWWIN_IMPORT(VwStreamSeek)
MWWIN_IMPORT(VwStreamTell)
#undef MWWIN_IMPORT

namespace mwwin {
namespace {

// In the order of kExports.
void **const kImportPointers[kExportCount] = {
    &mwwinImp_VwAllocProc,      &mwwinImp_VwDoSpecial,      &mwwinImp_VwFreeProc,
    &mwwinImp_VwGetData,        &mwwinImp_VwGetInfo,        &mwwinImp_VwGetRtns,
    &mwwinImp_VwGetSectionData, &mwwinImp_VwLocalDown,      &mwwinImp_VwLocalUp,
    &mwwinImp_VwSetData,        &mwwinImp_VwSetSectionData, &mwwinImp_VwSetSoRtn,
    &mwwinImp_VwSetUser,        &mwwinImp_VwStreamClose,    &mwwinImp_VwStreamOpen,
    &mwwinImp_VwStreamRead,     &mwwinImp_VwStreamReadRecord, &mwwinImp_VwStreamSection,
    &mwwinImp_VwStreamSeek,     &mwwinImp_VwStreamTell,
};

// Zero from the image itself: no constructor may run over what the TLS
// callback has filled in.
constinit LoadedDll gDll{};

void Load() {
    LoadedDll &dll = gDll;
    if (dll.attempted)
        return;
    dll.attempted = true;
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    char *slash = n && n < MAX_PATH ? std::strrchr(self, '\\') : nullptr;
    if (!slash) {
        std::snprintf(dll.error, sizeof dll.error, "cannot name this program's directory");
        return;
    }
    // The DLL beside this program, by its full path: no search order can
    // substitute another one.
    slash[1] = 0;
    std::snprintf(dll.path, sizeof dll.path, "%smwmac.dll", self);
    dll.module = LoadLibraryA(dll.path);
    if (!dll.module) {
        std::snprintf(dll.error, sizeof dll.error, "LoadLibrary(%s) failed, error %lu", dll.path,
                      static_cast<unsigned long>(GetLastError()));
        return;
    }
    for (int i = 0; i < kExportCount; ++i) {
        const Export &e = kExports[i];
        Resolved &r = dll.entries[i];
        r.byName = GetProcAddress(dll.module, e.name);
        r.byOrdinal = GetProcAddress(dll.module, MAKEINTRESOURCEA(e.ordinal));
        if (!r.byName || !r.byOrdinal || r.byName != r.byOrdinal) {
            if (!dll.error[0])
                std::snprintf(dll.error, sizeof dll.error, "%s / ordinal %u: %s", e.name,
                              e.ordinal,
                              !r.byName      ? "no such name"
                              : !r.byOrdinal ? "no such ordinal"
                                             : "name and ordinal give different addresses");
            continue;
        }
        *kImportPointers[i] = reinterpret_cast<void *>(r.byName);
    }
    dll.ok = !dll.error[0];
}

void NTAPI LoadAtProcessStart(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_ATTACH && !gDll.attempted) {
        Load();
        gDll.early = true;
    }
}

// Between the runtime's own TLS callbacks (.CRT$XLA to .CRT$XLZ, in order).
extern "C" __attribute__((section(".CRT$XLM"), used))
const PIMAGE_TLS_CALLBACK mwwinLoadAtProcessStart = LoadAtProcessStart;

// Should the loader not have run the callback, load here, still ahead of
// every default-priority static object.
struct LoadLate {
    LoadLate() { Load(); }
};
__attribute__((init_priority(101))) LoadLate gLoadLate;

} // namespace

const LoadedDll &Dll() { return gDll; }

void *ImportPointer(int index) { return *kImportPointers[index]; }

} // namespace mwwin
