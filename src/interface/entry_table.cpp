// The host's EntryTable: how it finds the entry points.
#include "mwmac.h"
#include "noop.h"

namespace {
// Fills the host's table with the addresses of the filter's entry points, each cast to the one
// type MwRoutine. The host has to cast an entry back to its real signature before calling it.
// Slots without a function get either the do-nothing routine or null.
template <typename Fn> MwRoutine Entry(Fn fn) { return reinterpret_cast<MwRoutine>(fn); }
} // namespace

extern "C" MWMAC_API MwRoutine *MWMAC_CALL VwGetRtns(MwRoutine *table, uint32_t count) {
    // Only the low 16 bits count: 0x10016 is taken as 22.
    uint32_t n = count & 0xFFFF;
    table[MWMAC_ENTRY_STREAM_OPEN] = Entry(&VwStreamOpen);
    table[MWMAC_ENTRY_STREAM_SECTION] = Entry(&VwStreamSection);
    table[MWMAC_ENTRY_STREAM_READ] = Entry(&VwStreamRead);
    table[MWMAC_ENTRY_STREAM_TELL] = Entry(&VwStreamTell);
    table[MWMAC_ENTRY_STREAM_SEEK] = Entry(&VwStreamSeek);
    table[MWMAC_ENTRY_GET_INFO] = Entry(&VwGetInfo);
    table[MWMAC_ENTRY_GET_DATA] = Entry(&VwGetData);
    table[MWMAC_ENTRY_SET_DATA] = Entry(&VwSetData);
    table[MWMAC_ENTRY_LOCAL_UP] = Entry(&VwLocalUp);
    table[MWMAC_ENTRY_LOCAL_DOWN] = Entry(&VwLocalDown);
    table[MWMAC_ENTRY_ALLOC_PROC] = Entry(&VwAllocProc);
    table[MWMAC_ENTRY_FREE_PROC] = Entry(&VwFreeProc);
    table[MWMAC_ENTRY_SET_USER] = Entry(&VwSetUser);
    table[MWMAC_ENTRY_SET_SO_RTN] = Entry(&VwSetSoRtn);
    table[MWMAC_ENTRY_NOOP_14] = MWMAC_NOOP_ROUTINE;
    table[MWMAC_ENTRY_NULL_15] = nullptr;
    table[MWMAC_ENTRY_NULL_16] = nullptr;
    table[MWMAC_ENTRY_NOOP_17] = MWMAC_NOOP_ROUTINE;
    // Later slots depend on the count: with 20, this one is written and the last three keep what
    // the caller had there.
    if (n >= 19)
        table[MWMAC_ENTRY_NOOP_18] = MWMAC_NOOP_ROUTINE;
    if (n >= 22) {
        table[MWMAC_ENTRY_NULL_19] = nullptr;
        table[MWMAC_ENTRY_NULL_20] = nullptr;
        table[MWMAC_ENTRY_NULL_21] = nullptr;
    }
    return table;
}
