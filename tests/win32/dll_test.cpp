// mwmac.dll seen from a Win32 host: its export table, the addresses the
// test sources call, the 32-bit layouts, the memory it takes from KERNEL32,
// its entry point and its calling convention.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "exports.h"
#include "mwmac.h"

namespace {

using mwwin::Dll;
using mwwin::kExportCount;
using mwwin::kExports;

// A default-priority static object: it must already see the DLL loaded.
const bool gLoadedBeforeStaticObjects = mwwin::Dll().ok && mwwin::ImportPointer(0) != nullptr;

// Constant data with entry-point addresses in it: the runtime's start-up
// code fills it from the import pointers before any constructor runs.
MwRoutine const kStaticTable[] = {reinterpret_cast<MwRoutine>(&VwStreamOpen),
                                  reinterpret_cast<MwRoutine>(&VwDoSpecial),
                                  reinterpret_cast<MwRoutine>(&VwStreamTell)};

FARPROC Entry(const char *name) {
    for (int i = 0; i < kExportCount; ++i)
        if (std::strcmp(kExports[i].name, name) == 0)
            return Dll().entries[i].byName;
    return nullptr;
}

FARPROC Noop() { return Entry("VwDoSpecial"); }

const IMAGE_NT_HEADERS32 *NtHeaders() {
    auto base = reinterpret_cast<const uint8_t *>(Dll().module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
}

bool InsideDll(const void *address) {
    auto base = reinterpret_cast<uintptr_t>(Dll().module);
    auto a = reinterpret_cast<uintptr_t>(address);
    return a >= base && a < base + NtHeaders()->OptionalHeader.SizeOfImage;
}

TEST(Win32Exports, EveryNameAndItsOrdinalGiveOneAddressInsideTheDll) {
    ASSERT_TRUE(gLoadedBeforeStaticObjects);
    for (int i = 0; i < kExportCount; ++i) {
        const mwwin::Resolved &r = Dll().entries[i];
        SCOPED_TRACE(kExports[i].name);
        ASSERT_NE(r.byName, nullptr);
        EXPECT_EQ(r.byName, r.byOrdinal);
        EXPECT_TRUE(InsideDll(reinterpret_cast<const void *>(r.byName)));
    }
}

TEST(Win32Exports, FiveNoopNamesShareOneAddressTheOthersHaveTheirOwn) {
    std::set<FARPROC> others;
    int noops = 0;
    for (int i = 0; i < kExportCount; ++i) {
        FARPROC f = Dll().entries[i].byName;
        if (kExports[i].noop) {
            ++noops;
            EXPECT_EQ(f, Noop()) << kExports[i].name;
        } else {
            EXPECT_NE(f, Noop()) << kExports[i].name;
            others.insert(f);
        }
    }
    EXPECT_EQ(noops, 5);
    EXPECT_EQ(others.size(), 15u);
}

// The export directory of the loaded image: twenty functions, twenty names,
// ordinal base 1, each name at the ordinal the alphabet gives it.
TEST(Win32Exports, ExportDirectoryHoldsExactlyTheTwentyNames) {
    auto base = reinterpret_cast<const uint8_t *>(Dll().module);
    const IMAGE_DATA_DIRECTORY &dir =
        NtHeaders()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(dir.VirtualAddress, 0u);
    auto exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    EXPECT_EQ(exp->Base, 1u);
    ASSERT_EQ(exp->NumberOfFunctions, 20u);
    ASSERT_EQ(exp->NumberOfNames, 20u);
    EXPECT_STREQ(reinterpret_cast<const char *>(base + exp->Name), "mwmac.dll");
    auto names = reinterpret_cast<const uint32_t *>(base + exp->AddressOfNames);
    auto ordinals = reinterpret_cast<const uint16_t *>(base + exp->AddressOfNameOrdinals);
    for (int i = 0; i < kExportCount; ++i) {
        EXPECT_STREQ(reinterpret_cast<const char *>(base + names[i]), kExports[i].name);
        EXPECT_EQ(ordinals[i] + exp->Base, kExports[i].ordinal) << kExports[i].name;
    }
}

TEST(Win32Exports, NoDecoratedOrInternalNamesAndNoOrdinalBeyondTwenty) {
    for (const char *name : {"_VwAllocProc", "VwAllocProc@0", "_VwStreamRead", "VwStreamRead@8",
                             "mwmacNoop", "_mwmacNoop", "DllMain", "DllMain@12"})
        EXPECT_EQ(GetProcAddress(Dll().module, name), nullptr) << name;
    EXPECT_EQ(GetProcAddress(Dll().module, MAKEINTRESOURCEA(21)), nullptr);
}

// The test sources reach the entry points through the import pointers: the
// address of each name is the DLL's own, so comparisons with EntryTable
// entries and routine slots hold as they do natively.
TEST(Win32Exports, TheTestSourcesCallTheDll) {
    const void *direct[kExportCount] = {
        reinterpret_cast<const void *>(&VwAllocProc),
        reinterpret_cast<const void *>(&VwDoSpecial),
        reinterpret_cast<const void *>(&VwFreeProc),
        reinterpret_cast<const void *>(&VwGetData),
        reinterpret_cast<const void *>(&VwGetInfo),
        reinterpret_cast<const void *>(&VwGetRtns),
        reinterpret_cast<const void *>(&VwGetSectionData),
        reinterpret_cast<const void *>(&VwLocalDown),
        reinterpret_cast<const void *>(&VwLocalUp),
        reinterpret_cast<const void *>(&VwSetData),
        reinterpret_cast<const void *>(&VwSetSectionData),
        reinterpret_cast<const void *>(&VwSetSoRtn),
        reinterpret_cast<const void *>(&VwSetUser),
        reinterpret_cast<const void *>(&VwStreamClose),
        reinterpret_cast<const void *>(&VwStreamOpen),
        reinterpret_cast<const void *>(&VwStreamRead),
        reinterpret_cast<const void *>(&VwStreamReadRecord),
        reinterpret_cast<const void *>(&VwStreamSection),
        reinterpret_cast<const void *>(&VwStreamSeek),
        reinterpret_cast<const void *>(&VwStreamTell),
    };
    for (int i = 0; i < kExportCount; ++i)
        EXPECT_EQ(direct[i], reinterpret_cast<const void *>(Dll().entries[i].byName))
            << kExports[i].name;
    EXPECT_TRUE(Dll().early) << "loaded only by a constructor: constant data may hold nulls";
    EXPECT_EQ(reinterpret_cast<FARPROC>(kStaticTable[0]), Entry("VwStreamOpen"));
    EXPECT_EQ(reinterpret_cast<FARPROC>(kStaticTable[1]), Noop());
    EXPECT_EQ(reinterpret_cast<FARPROC>(kStaticTable[2]), Entry("VwStreamTell"));
}

TEST(Win32Exports, EntryTableHoldsTheExportedAddresses) {
    MwRoutine table[22];
    std::memset(table, 0xA5, sizeof table);
    ASSERT_EQ(VwGetRtns(table, 22), table);
    const char *named[14] = {"VwStreamOpen", "VwStreamSection", "VwStreamRead", "VwStreamTell",
                             "VwStreamSeek", "VwGetInfo",       "VwGetData",    "VwSetData",
                             "VwLocalUp",    "VwLocalDown",     "VwAllocProc",  "VwFreeProc",
                             "VwSetUser",    "VwSetSoRtn"};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(reinterpret_cast<FARPROC>(table[i]), Entry(named[i])) << "entry " << i;
    for (int i : {14, 17, 18})
        EXPECT_EQ(reinterpret_cast<FARPROC>(table[i]), Noop()) << "entry " << i;
    for (int i : {15, 16, 19, 20, 21})
        EXPECT_EQ(table[i], nullptr) << "entry " << i;
}

// ------------------------------------------------------------ 32-bit layout

static_assert(sizeof(void *) == 4);
static_assert(offsetof(FilterProc, routineTable) == 48);
static_assert(sizeof(FilterProc) == 48 + (114 + 5) * 4);

TEST(Win32Layout, InfoReportsTheThirtyTwoBitOffsets) {
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(VwGetInfo(out, MWMAC_INFO_ROUTINE_OFFSET), 1u);
    uint16_t v;
    std::memcpy(&v, out, 2);
    EXPECT_EQ(v, 48);
    EXPECT_EQ(out[2], 0xEE); // a 16-bit item writes two bytes
    ASSERT_EQ(VwGetInfo(out, MWMAC_INFO_SAVE_BLOCK_SIZE), 1u);
    std::memcpy(&v, out, 2);
    EXPECT_EQ(v, 36);
}

int32_t MWMAC_CALL Marker(uint32_t, int32_t, int32_t, int32_t, uintptr_t, uintptr_t) { return 0; }

// The DLL itself places routine number 99 in slot 105, byte 48 + 105 * 4,
// and the user words right after the 114 slots.
TEST(Win32Layout, DllWritesFourByteSlotsFromByteFortyEight) {
    FilterProc *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    HostFile file{};
    FilterStream *stream = nullptr;
    VwLocalUp(&file, &stream, proc);
    auto marker = reinterpret_cast<MwRoutine>(&Marker);
    VwSetSoRtn(MWMAC_OUT_PROPERTY, marker, proc);
    VwSetUser(0x11223344u, 0x55667788u, proc);
    auto bytes = reinterpret_cast<const uint8_t *>(proc);
    uint32_t word;
    std::memcpy(&word, bytes + 48 + 105 * 4, 4);
    EXPECT_EQ(word, reinterpret_cast<uint32_t>(marker));
    std::memcpy(&word, bytes + 48, 4);
    EXPECT_EQ(word, reinterpret_cast<uint32_t>(Noop()));
    std::memcpy(&word, bytes + 48 + 114 * 4, 4);
    EXPECT_EQ(word, 0x11223344u);
    std::memcpy(&word, bytes + 48 + 115 * 4, 4);
    EXPECT_EQ(word, 0x55667788u);
    if (stream) {
        HostFile *back = nullptr;
        VwLocalDown(stream, &back);
    }
    VwFreeProc(proc);
}

// ------------------------------------------------------------ memory

// Both records are fixed blocks from GlobalAlloc: the handle KERNEL32 knows
// for each address is the one the record keeps in its last field.
TEST(Win32Memory, RecordsAreGlobalBlocksThatKeepTheirHandles) {
    FilterProc *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    HGLOBAL procHandle = GlobalHandle(proc);
    ASSERT_NE(procHandle, nullptr);
    EXPECT_EQ(proc->memHandle, procHandle);
    EXPECT_GE(GlobalSize(procHandle), sizeof(FilterProc));

    HostFile file{};
    FilterStream *stream = nullptr;
    VwLocalUp(&file, &stream, proc);
    ASSERT_NE(stream, nullptr);
    HGLOBAL streamHandle = GlobalHandle(stream);
    ASSERT_NE(streamHandle, nullptr);
    EXPECT_GE(GlobalSize(streamHandle), 2072u);
    // The stream's last field, at byte 2068 of the 32-bit record.
    void *kept;
    std::memcpy(&kept, reinterpret_cast<const uint8_t *>(stream) + 2068, sizeof kept);
    EXPECT_EQ(kept, streamHandle);

    HostFile *back = nullptr;
    EXPECT_EQ(VwLocalDown(stream, &back), &file);
    EXPECT_EQ(back, &file);
    VwFreeProc(proc);
}

TEST(Win32Memory, FreshRecordIsZeroFilled) {
    FilterProc *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    auto bytes = reinterpret_cast<const uint8_t *>(proc);
    size_t nonzero = 0;
    for (size_t i = 0; i < offsetof(FilterProc, memHandle); ++i)
        nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    VwFreeProc(proc);
}

// ------------------------------------------------------------ entry point

// The DLL's entry point (the runtime's start-up code, which hands the call
// to DllMain) answers 1 for the per-thread notifications.
TEST(Win32EntryPoint, ReturnsOneForThreadNotifications) {
    uint32_t rva = NtHeaders()->OptionalHeader.AddressOfEntryPoint;
    ASSERT_NE(rva, 0u);
    using EntryFn = BOOL(WINAPI *)(HINSTANCE, DWORD, LPVOID);
    auto entry = reinterpret_cast<EntryFn>(reinterpret_cast<uintptr_t>(Dll().module) + rva);
    EXPECT_EQ(entry(Dll().module, DLL_THREAD_ATTACH, nullptr), 1);
    EXPECT_EQ(entry(Dll().module, DLL_THREAD_DETACH, nullptr), 1);
}

// ------------------------------------------------------------ convention

// Calls fn with three 32-bit arguments pushed right to left, removes them
// itself as cdecl says the caller does, and reports how far the stack
// pointer moved across the whole call: 0 for a cdecl callee, 12 for one
// that removed its arguments as well.
struct CdeclCall {
    const void *fn;
    uint32_t a, b, c;
    uint32_t result;
    uint32_t espAfter;
    uint32_t espBefore;
};

void CallCdecl(CdeclCall *call) {
    __asm__ volatile("movl %%esp, %%esi\n\t"
                     "movl %%esi, 24(%%edi)\n\t"
                     "pushl 12(%%edi)\n\t"
                     "pushl 8(%%edi)\n\t"
                     "pushl 4(%%edi)\n\t"
                     "call *(%%edi)\n\t"
                     "addl $12, %%esp\n\t"
                     "movl %%eax, 16(%%edi)\n\t"
                     "movl %%esp, 20(%%edi)\n\t"
                     "movl %%esi, %%esp\n\t"
                     :
                     : "D"(call)
                     : "eax", "ecx", "edx", "esi", "memory", "cc");
}

int32_t __attribute__((stdcall)) RemovesItsOwnArguments(uint32_t a, uint32_t b, uint32_t c) {
    return static_cast<int32_t>(a + b + c);
}

TEST(Win32Convention, TheMeasureSeesACalleeThatRemovesItsArguments) {
    CdeclCall call{reinterpret_cast<const void *>(&RemovesItsOwnArguments), 1, 2, 3, 0, 0, 0};
    CallCdecl(&call);
    EXPECT_EQ(call.result, 6u);
    EXPECT_EQ(call.espAfter - call.espBefore, 12u);
}

TEST(Win32Convention, CallerRemovesTheArguments) {
    FilterProc *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    uint8_t info[16] = {};
    struct Case {
        const char *name;
        uint32_t a, b, c;
    } cases[] = {
        {"VwDoSpecial", 1, 2, 3},
        {"VwStreamClose", 1, 2, 3},
        {"VwGetInfo", reinterpret_cast<uint32_t>(info), MWMAC_INFO_SAVE_BLOCK_SIZE, 0},
        {"VwSetUser", 7, 9, reinterpret_cast<uint32_t>(proc)},
    };
    for (const Case &k : cases) {
        CdeclCall call{reinterpret_cast<const void *>(Entry(k.name)), k.a, k.b, k.c, 0, 0, 0};
        CallCdecl(&call);
        EXPECT_EQ(call.espAfter, call.espBefore) << k.name;
    }
    EXPECT_EQ(info[0], 36);
    EXPECT_EQ(proc->user1, 7u);
    EXPECT_EQ(proc->user2, 9u);
    VwFreeProc(proc);
}

} // namespace
