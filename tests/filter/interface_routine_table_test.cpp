// The RoutineTable: the number-to-slot map, seen through the bytes
// of the FilterProc at offset 48; out-of-range and null registrations; the
// reset by VwLocalUp; and the filter's own calls going through the map.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "docbuilder.h"
#include "mwmac.h"
#include "session.h"

namespace {

static_assert(offsetof(FilterProc, routineTable) == 48);
static_assert(sizeof(MwRoutine) == sizeof(void *));
static_assert(offsetof(FilterProc, user1) == 48 + 114 * sizeof(void *));

constexpr size_t kTableOffset = 48;
constexpr int kSlots = 114;

template <typename Fn> MwRoutine R(Fn fn) { return reinterpret_cast<MwRoutine>(fn); }

MwRoutine Noop() { return R(&VwDoSpecial); }

// A distinct, never-called routine address for each number.
MwRoutine Fake(int number) {
    return reinterpret_cast<MwRoutine>(static_cast<uintptr_t>(0x7100000u + 16u * static_cast<unsigned>(number)));
}

// The number-to-slot map, row by row in slot order.
struct MapRow {
    int firstNumber, lastNumber, firstSlot;
};
constexpr MapRow kMap[] = {
    {1, 30, 0},    {113, 113, 30}, {109, 112, 31}, {31, 35, 35},  {104, 104, 40},
    {36, 75, 41},  {114, 114, 81}, {76, 103, 82},  {105, 108, 110},
};

// The slot a routine number maps to, looked up in the rows above: a reading
// of the map of its own, not the filter's.
int SlotOfNumber(int number) {
    for (const MapRow &row : kMap)
        if (number >= row.firstNumber && number <= row.lastNumber)
            return row.firstSlot + (number - row.firstNumber);
    return -1;
}

// The routine in a slot, read from the record's bytes, not from the field.
MwRoutine SlotAt(const FilterProc *proc, int slot) {
    MwRoutine r;
    std::memcpy(&r, reinterpret_cast<const unsigned char *>(proc) + kTableOffset +
                        static_cast<size_t>(slot) * sizeof(MwRoutine),
                sizeof r);
    return r;
}

std::vector<unsigned char> Bytes(const FilterProc *proc) {
    const auto *p = reinterpret_cast<const unsigned char *>(proc);
    return std::vector<unsigned char>(p, p + sizeof(FilterProc));
}

// The byte offsets at which two snapshots differ.
std::vector<size_t> Changed(const std::vector<unsigned char> &a,
                            const std::vector<unsigned char> &b) {
    std::vector<size_t> out;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            out.push_back(i);
    return out;
}

// A FilterProc after VwLocalUp over an empty memory file.
struct Instance {
    mwtest::MemoryFile file;
    FilterProc *proc = VwAllocProc();
    FilterStream *stream = nullptr;
    Instance() { VwLocalUp(file.file(), &stream, proc); }
    ~Instance() {
        HostFile *back = nullptr;
        if (stream)
            VwLocalDown(stream, &back);
        VwFreeProc(proc);
    }
};

TEST(RoutineMap, TheMapGivesEachSlotExactlyOneNumber) {
    std::set<int> slots;
    for (int n = 1; n <= 114; ++n) {
        int slot = SlotOfNumber(n);
        ASSERT_GE(slot, 0) << n;
        ASSERT_LT(slot, kSlots) << n;
        slots.insert(slot);
    }
    EXPECT_EQ(slots.size(), 114u);
    // Numbers from several rows.
    EXPECT_EQ(SlotOfNumber(5), 4);
    EXPECT_EQ(SlotOfNumber(20), 19);
    EXPECT_EQ(SlotOfNumber(33), 37);
    EXPECT_EQ(SlotOfNumber(36), 41);
    EXPECT_EQ(SlotOfNumber(99), 105);
    EXPECT_EQ(SlotOfNumber(113), 30);
}

TEST(RoutineMap, EveryNumberLandsInItsSlotAndTouchesNothingElse) {
    Instance in;
    for (int n = 1; n <= 114; ++n) {
        SCOPED_TRACE("number " + std::to_string(n));
        const auto before = Bytes(in.proc);
        EXPECT_EQ(VwSetSoRtn(static_cast<uint32_t>(n), Fake(n), in.proc), Fake(n));
        const auto after = Bytes(in.proc);

        const size_t first = kTableOffset + static_cast<size_t>(SlotOfNumber(n)) * sizeof(MwRoutine);
        for (size_t at : Changed(before, after)) {
            EXPECT_GE(at, first) << "byte " << at << " changed";
            EXPECT_LT(at, first + sizeof(MwRoutine)) << "byte " << at << " changed";
        }
        EXPECT_EQ(SlotAt(in.proc, SlotOfNumber(n)), Fake(n));

        // Registering null puts the no-op routine back: the record is as before.
        EXPECT_EQ(VwSetSoRtn(static_cast<uint32_t>(n), nullptr, in.proc), Noop());
        EXPECT_EQ(Bytes(in.proc), before);
    }
}

TEST(RoutineMap, AllNumbersRegisteredTogetherFillEverySlot) {
    Instance in;
    for (int n = 1; n <= 114; ++n)
        VwSetSoRtn(static_cast<uint32_t>(n), Fake(n), in.proc);
    for (int slot = 0; slot < kSlots; ++slot) {
        int owner = -1;
        for (int n = 1; n <= 114; ++n)
            if (SlotOfNumber(n) == slot)
                owner = n;
        EXPECT_EQ(SlotAt(in.proc, slot), Fake(owner)) << "slot " << slot;
    }
}

TEST(RoutineMap, OnlyTheLowSixteenBitsOfTheNumberCount) {
    struct Case {
        uint32_t argument;
        int number;
    };
    const Case cases[] = {{0x10001u, 1},      {0xFFFF0001u, 1},  {0x80000005u, 5},
                          {0x12340063u, 99},  {0x00010071u, 113}, {0xABCD0072u, 114},
                          {0x0001001Eu, 30},  {0xFFFF0068u, 104}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument);
        Instance in;
        const auto before = Bytes(in.proc);
        EXPECT_EQ(VwSetSoRtn(c.argument, Fake(c.number), in.proc), Fake(c.number));
        EXPECT_EQ(SlotAt(in.proc, SlotOfNumber(c.number)), Fake(c.number));
        EXPECT_EQ(Changed(before, Bytes(in.proc)).size() > 0, true);
        auto after = Bytes(in.proc);
        // Nothing but that one slot differs.
        for (size_t at : Changed(before, after)) {
            size_t first = kTableOffset + static_cast<size_t>(SlotOfNumber(c.number)) * sizeof(MwRoutine);
            EXPECT_TRUE(at >= first && at < first + sizeof(MwRoutine)) << "byte " << at;
        }
    }
}

TEST(RoutineMap, NumbersOutsideOneTo114StoreNothingAndReturnTheRoutine) {
    // 0xFFFF and 0xFFFFFFFF are -1; 0x8000 is -32768; 0x10000 and 0x10073
    // have the low halves 0 and 115.
    const uint32_t numbers[] = {0,       115,    116,         200,         1000,
                                0x7FFF,  0x8000, 0xFFFF,      0xFFFFFFFFu, 0xFFFFFF8Du,
                                0x10000, 0x10073, 0xFFFF0000u, 0x80000000u};
    for (uint32_t number : numbers) {
        SCOPED_TRACE(number);
        Instance in;
        const auto before = Bytes(in.proc);
        EXPECT_EQ(VwSetSoRtn(number, Fake(7), in.proc), Fake(7));
        EXPECT_EQ(Bytes(in.proc), before);
        // A null routine with such a number: the no-op routine comes back,
        // and still nothing is stored.
        EXPECT_EQ(VwSetSoRtn(number, nullptr, in.proc), Noop());
        EXPECT_EQ(Bytes(in.proc), before);
    }
}

TEST(RoutineMap, NullRegistrationPutsTheNoopRoutineIntoTheSlot) {
    Instance in;
    VwSetSoRtn(5, Fake(5), in.proc);
    EXPECT_EQ(SlotAt(in.proc, 4), Fake(5));
    EXPECT_EQ(VwSetSoRtn(5, nullptr, in.proc), Noop());
    EXPECT_EQ(SlotAt(in.proc, 4), Noop());
    // A slot is never null, whatever is registered.
    for (int n = 1; n <= 114; ++n)
        VwSetSoRtn(static_cast<uint32_t>(n), nullptr, in.proc);
    for (int slot = 0; slot < kSlots; ++slot)
        EXPECT_EQ(SlotAt(in.proc, slot), Noop()) << slot;
}

TEST(RoutineMap, ALaterRegistrationReplacesTheEarlierOne) {
    Instance in;
    VwSetSoRtn(99, Fake(1), in.proc);
    VwSetSoRtn(99, Fake(2), in.proc);
    EXPECT_EQ(SlotAt(in.proc, 105), Fake(2));
    VwSetSoRtn(0x10063u, Fake(3), in.proc); // 99 again, by its low half
    EXPECT_EQ(SlotAt(in.proc, 105), Fake(3));
}

TEST(RoutineTable, AFreshRecordHoldsNoRoutineUntilLocalUp) {
    FilterProc *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    for (int slot = 0; slot < kSlots; ++slot)
        EXPECT_EQ(SlotAt(proc, slot), nullptr) << slot;

    // A registration before VwLocalUp lands, but VwLocalUp overwrites it.
    VwSetSoRtn(99, Fake(99), proc);
    EXPECT_EQ(SlotAt(proc, 105), Fake(99));
    mwtest::MemoryFile file;
    FilterStream *stream = nullptr;
    VwLocalUp(file.file(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    for (int slot = 0; slot < kSlots; ++slot)
        EXPECT_EQ(SlotAt(proc, slot), Noop()) << slot;
    HostFile *back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(proc);
}

TEST(RoutineTable, LocalUpResetsEverySlotAndNothingElse) {
    Instance in;
    for (int n = 1; n <= 114; ++n)
        VwSetSoRtn(static_cast<uint32_t>(n), Fake(n), in.proc);
    VwSetUser(0x1111, 0x2222, in.proc);
    unsigned char block[36];
    for (int i = 0; i < 36; ++i)
        block[i] = static_cast<unsigned char>(0xC0 + i);
    VwSetData(block, in.proc);
    in.proc->textBase = 128;
    in.proc->leftMargin = -7;
    in.proc->rightEdge = 12345;
    in.proc->reserved = 0x0BADF00D;
    in.proc->version = 0x5A5A;
    const auto before = Bytes(in.proc);

    // A second VwLocalUp on the same record (a new stream over another file).
    mwtest::MemoryFile other;
    FilterStream *stream = nullptr;
    VwLocalUp(other.file(), &stream, in.proc);
    ASSERT_NE(stream, nullptr);
    EXPECT_NE(stream, in.stream);
    for (int slot = 0; slot < kSlots; ++slot)
        EXPECT_EQ(SlotAt(in.proc, slot), Noop()) << slot;
    const auto after = Bytes(in.proc);
    for (size_t at : Changed(before, after)) {
        EXPECT_GE(at, kTableOffset) << "byte " << at;
        EXPECT_LT(at, kTableOffset + kSlots * sizeof(MwRoutine)) << "byte " << at;
    }
    EXPECT_TRUE(other.log.empty()); // making the stream asks nothing of the file
    HostFile *back = nullptr;
    EXPECT_EQ(VwLocalDown(stream, &back), other.file());
}

// ------------------------------------------------------------------------
// The filter's own calls go through the map: the recorder holds the thirteen
// numbers the filter calls, a trap every other number. A call through a wrong
// slot would reach a trap (or be lost in the recorder's sense).

std::vector<int> &TrapHits() {
    static std::vector<int> hits;
    return hits;
}
template <int N> int32_t MWMAC_CALL Trap(void) {
    TrapHits().push_back(N);
    return 0;
}
template <size_t... I> std::array<MwRoutine, 114> MakeTraps(std::index_sequence<I...>) {
    return {R(&Trap<static_cast<int>(I) + 1>)...};
}

TEST(RoutineTable, TheFilterCallsItsThirteenRoutinesThroughTheMap) {
    using namespace mwdoc;
    DocBuilder doc;
    ParaBody para;
    para.alignment = 'C';
    para.spacingCode = 2;
    para.leftIndent = 36;
    para.tabs = {{kTabDecimal, 72}};
    doc.Paragraph(para);
    doc.Text(TextBody().Chars("A").Tab().Run(20, 14, kBold).Chars("B").Special255());
    doc.PageBreak();
    doc.Raw({0x20, 0x00}); // a header cut short: OutFailure

    mwtest::Session s(doc.str());
    const std::set<int> used = {1, 2, 3, 4, 5, 18, 20, 31, 33, 34, 35, 36, 99};
    const auto traps = MakeTraps(std::make_index_sequence<114>());
    for (int n = 1; n <= 114; ++n)
        if (!used.count(n))
            VwSetSoRtn(static_cast<uint32_t>(n), traps[static_cast<size_t>(n - 1)], s.proc);
    TrapHits().clear();

    EXPECT_EQ(s.Section(), 0);
    EXPECT_EQ(s.Open(), 0);
    s.ReadAll();

    EXPECT_TRUE(TrapHits().empty()) << "first trap hit: number " << TrapHits().front();
    EXPECT_EQ(s.recorder.userMismatches, 0u);
    std::set<std::string> seen;
    for (const std::string &line : s.log())
        seen.insert(line.substr(0, line.find(' ')));
    for (const char *name :
         {"OutChar", "OutSpecial", "OutHeight", "OutTabStop", "OutBreak", "OutSectionStart",
          "OutFailure", "OutFont", "OutSpacing", "OutFontTableBegin", "OutFontTableEntry",
          "OutFontTableEnd", "OutProperty"})
        EXPECT_TRUE(seen.count(name)) << name << " never reached its routine";
}

TEST(RoutineTable, UnregisteredRoutinesReachTheNoopAndReadingGoesOn) {
    // No routine registered at all: every call goes to the no-op routine,
    // whose result 0 never stops reading; the document reads to its end.
    mwdoc::DocBuilder doc;
    doc.Text("one").Text("two");
    mwtest::MemoryFile file(doc.str());
    FilterProc *proc = VwAllocProc();
    FilterStream *stream = nullptr;
    VwLocalUp(file.file(), &stream, proc);
    FileInfo info{};
    EXPECT_EQ(VwStreamSection(stream, proc), 0);
    EXPECT_EQ(VwStreamOpen(stream, 0, 0, &info, proc), 0);
    EXPECT_EQ(VwStreamRead(stream, proc), MWMAC_END);
    uint32_t position = 0;
    VwStreamTell(stream, &position);
    EXPECT_EQ(position, doc.size() + 1);
    HostFile *back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(proc);
}

} // namespace
