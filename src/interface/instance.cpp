// The FilterProc: made, freed, given its stream and routines, saved and
// restored.
#include <cstddef>
#include <cstring>

#include "mwmac.h"
#include "../platform/global_memory.h"
#include "noop.h"
#include "../translate/routines.h"
#include "../stream/filter_stream.h"

// Manages the life of a FilterProc, the state block that the host holds and passes back on each
// call. VwAllocProc comes first, then VwLocalUp makes the stream and resets the routine table, and
// only after that can VwSetSoRtn install routines that last. VwGetData and VwSetData copy just the
// save block out and in. The asserts stop the build if the layout shifts.
static_assert(sizeof(CharFormat) == 12);
static_assert(sizeof(ParaFormat) == 20);
static_assert(sizeof(SaveBlock) == MWMAC_SAVE_BLOCK_SIZE);
static_assert(offsetof(SaveBlock, charFormat) == 4);
static_assert(offsetof(SaveBlock, paraFormat) == 16);
static_assert(offsetof(FilterProc, saveBlock) == 0);
static_assert(offsetof(FilterProc, textBase) == 36);
static_assert(offsetof(FilterProc, leftMargin) == 40);
static_assert(offsetof(FilterProc, rightEdge) == 44);
static_assert(offsetof(FilterProc, routineTable) == MWMAC_ROUTINE_TABLE_OFFSET);
static_assert(offsetof(FilterProc, user1) ==
              MWMAC_ROUTINE_TABLE_OFFSET + MWMAC_ROUTINE_SLOTS * sizeof(void *));
// With 8-byte pointers this is 48 + 119 * 8 = 1000 bytes, with 4-byte pointers 524.
static_assert(sizeof(FilterProc) == 48 + (114 + 5) * sizeof(void *));
static_assert(offsetof(FileInfo, formatName) == 8);
static_assert(sizeof(TabStop) == 16);

extern "C" {

MWMAC_API FilterProc *MWMAC_CALL VwAllocProc(void) {
    mwmac::MemHandle handle = mwmac::MemAlloc(sizeof(FilterProc));
    if (!handle)
        return nullptr;
    auto *proc = static_cast<FilterProc *>(mwmac::MemLock(handle));
    // The block carries its own handle, so VwFreeProc needs nothing but the pointer. It also stays
    // locked until then, which keeps that pointer valid.
    proc->memHandle = handle;
    return proc;
}

MWMAC_API void MWMAC_CALL VwFreeProc(FilterProc *proc) {
    // Read before the unlock, because the handle lives inside the block being released.
    mwmac::MemHandle handle = static_cast<mwmac::MemHandle>(proc->memHandle);
    if (!handle)
        return;
    mwmac::MemUnlock(handle);
    mwmac::MemFree(handle);
}

MWMAC_API void MWMAC_CALL VwLocalUp(HostFile *hostFile, FilterStream **streamOut,
                                    FilterProc *proc) {
    *streamOut = mwmac::FilterStreamCreate(hostFile);
    // With every slot filled, a routine the host never sets is still callable.
    for (MwRoutine &slot : proc->routineTable)
        slot = MWMAC_NOOP_ROUTINE;
}

MWMAC_API HostFile *MWMAC_CALL VwLocalDown(FilterStream *stream, HostFile **hostFileOut) {
    HostFile *hostFile = mwmac::FilterStreamDestroy(stream);
    *hostFileOut = hostFile;
    return hostFile;
}

MWMAC_API MwRoutine MWMAC_CALL VwSetSoRtn(uint32_t number, MwRoutine routine,
                                          FilterProc *proc) {
    if (!routine)
        routine = MWMAC_NOOP_ROUTINE;
    // The low 16 bits are taken as signed, so 0xFFFF becomes -1 before the range check.
    int n = static_cast<int16_t>(number & 0xFFFF);
    if (n >= MWMAC_ROUTINE_MIN && n <= MWMAC_ROUTINE_MAX)
        proc->routineTable[mwmac::RoutineSlot(n)] = routine;
    // This is the routine passed in, or the do-nothing one for null, not the slot's former
    // content; a number out of range gives the same result but stores nothing.
    return routine;
}

MWMAC_API void MWMAC_CALL VwSetUser(uintptr_t user1, uintptr_t user2, FilterProc *proc) {
    proc->user1 = user1;
    proc->user2 = user2;
}

MWMAC_API void MWMAC_CALL VwGetData(void *destination, FilterProc *proc) {
    std::memcpy(destination, &proc->saveBlock, MWMAC_SAVE_BLOCK_SIZE);
}

MWMAC_API void MWMAC_CALL VwSetData(const void *source, FilterProc *proc) {
    std::memcpy(&proc->saveBlock, source, MWMAC_SAVE_BLOCK_SIZE);
}

} // extern "C"

#if defined(_WIN32)
// The library needs no start-up or shut-down work.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return 1; }
#endif
