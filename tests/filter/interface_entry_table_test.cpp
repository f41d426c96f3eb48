// The EntryTable: what VwGetRtns writes for each count, and what
// it leaves alone. The host's table is filled with a sentinel, so every entry
// the filter does not write is seen to keep it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <string>

#include "mwmac.h"

namespace {

template <typename Fn> MwRoutine R(Fn fn) { return reinterpret_cast<MwRoutine>(fn); }

const MwRoutine kSentinel = reinterpret_cast<MwRoutine>(static_cast<uintptr_t>(0xA5A5A5A5u));
constexpr size_t kHostEntries = 40; // room well beyond entry 21

// Entries 0 to 21 as the entry table's layout gives them.
std::array<MwRoutine, 22> ExpectedEntries() {
    const MwRoutine noop = R(&VwDoSpecial);
    return {R(&VwStreamOpen), R(&VwStreamSection), R(&VwStreamRead), R(&VwStreamTell),
            R(&VwStreamSeek), R(&VwGetInfo),       R(&VwGetData),    R(&VwSetData),
            R(&VwLocalUp),    R(&VwLocalDown),     R(&VwAllocProc),  R(&VwFreeProc),
            R(&VwSetUser),    R(&VwSetSoRtn),      noop,             nullptr,
            nullptr,          noop,                noop,             nullptr,
            nullptr,          nullptr};
}

struct CountCase {
    uint32_t count;   // as passed in the 32-bit argument position
    size_t written;   // entries 0 .. written-1 are written, the rest keep the sentinel
};
// Printed by its fields: the struct has padding, which must not be read.
void PrintTo(const CountCase &c, std::ostream *os) { *os << "count " << c.count << " writes " << c.written; }

class EntryTableCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(EntryTableCount, WritesExactlyTheEntriesTheCountAllows) {
    const CountCase c = GetParam();
    std::array<MwRoutine, kHostEntries> table;
    table.fill(kSentinel);

    MwRoutine *result = VwGetRtns(table.data(), c.count);
    EXPECT_EQ(result, table.data());

    const auto expected = ExpectedEntries();
    for (size_t i = 0; i < kHostEntries; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        if (i < c.written) {
            EXPECT_EQ(table[i], expected[i]);
        } else {
            EXPECT_EQ(table[i], kSentinel);
        }
    }
}

// Only the low 16 bits of the count are read; 0x10000 + 18 counts as 18.
INSTANTIATE_TEST_SUITE_P(
    Counts, EntryTableCount,
    ::testing::Values(CountCase{0, 18}, CountCase{1, 18}, CountCase{17, 18}, CountCase{18, 18},
                      CountCase{19, 19}, CountCase{20, 19}, CountCase{21, 19},
                      CountCase{22, 22}, CountCase{23, 22}, CountCase{40, 22},
                      CountCase{0x7FFF, 22}, CountCase{0x8000, 22}, CountCase{0xFFFF, 22},
                      CountCase{0x10000u + 18, 18}, CountCase{0x10000u + 19, 19},
                      CountCase{0x10000u + 22, 22}, CountCase{0x10000u, 18},
                      CountCase{0xFFFF0000u, 18}, CountCase{0xFFFF0013u, 19}),
    [](const ::testing::TestParamInfo<CountCase> &test) {
        char name[32];
        std::snprintf(name, sizeof name, "count_0x%X", test.param.count);
        return std::string(name);
    });

TEST(EntryTable, NoopEntriesAreTheOneNoopRoutineUnderAllFiveNames) {
    // The five exported no-op names are one routine: one address.
    EXPECT_EQ(R(&VwDoSpecial), R(&VwGetSectionData));
    EXPECT_EQ(R(&VwDoSpecial), R(&VwSetSectionData));
    EXPECT_EQ(R(&VwDoSpecial), R(&VwStreamClose));
    EXPECT_EQ(R(&VwDoSpecial), R(&VwStreamReadRecord));

    std::array<MwRoutine, 22> table;
    table.fill(kSentinel);
    VwGetRtns(table.data(), 22);
    EXPECT_EQ(table[MWMAC_ENTRY_NOOP_14], R(&VwStreamClose));
    EXPECT_EQ(table[MWMAC_ENTRY_NOOP_17], R(&VwGetSectionData));
    EXPECT_EQ(table[MWMAC_ENTRY_NOOP_18], R(&VwStreamReadRecord));
    // The no-op routine answers 0 (this build's choice, in the header).
    EXPECT_EQ(reinterpret_cast<int32_t (*)(void)>(table[MWMAC_ENTRY_NOOP_14])(), 0);
}

TEST(EntryTable, EntriesAreCallableThroughTheirTypedForms) {
    std::array<MwRoutine, 22> table;
    table.fill(kSentinel);
    VwGetRtns(table.data(), 22);
    auto getInfo = reinterpret_cast<VwGetInfoFn>(table[MWMAC_ENTRY_GET_INFO]);
    uint16_t size = 0;
    EXPECT_EQ(getInfo(&size, MWMAC_INFO_SAVE_BLOCK_SIZE), 1u);
    EXPECT_EQ(size, 36);

    auto alloc = reinterpret_cast<VwAllocProcFn>(table[MWMAC_ENTRY_ALLOC_PROC]);
    auto release = reinterpret_cast<VwFreeProcFn>(table[MWMAC_ENTRY_FREE_PROC]);
    FilterProc *proc = alloc();
    ASSERT_NE(proc, nullptr);
    release(proc);
}

TEST(EntryTable, TheTableServesEveryDocumentAndIsWrittenAlikeEachTime) {
    std::array<MwRoutine, 22> first, second;
    first.fill(kSentinel);
    second.fill(nullptr);
    VwGetRtns(first.data(), 22);
    VwGetRtns(second.data(), 22);
    EXPECT_EQ(first, second);
}

} // namespace
