// The FilterProc: a fresh record, the SaveBlock copied out and in,
// the resets that VwStreamOpen runs, the user words, VwLocalUp/VwLocalDown and
// VwFreeProc. The record is read at byte offsets, as a host written against
// the documented layout would see it.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "docbuilder.h"
#include "memory_file.h"
#include "mwmac.h"
#include "test_names.h"

namespace {

static_assert(offsetof(FilterProc, saveBlock) == 0);
static_assert(offsetof(FilterProc, textBase) == 36);
static_assert(offsetof(FilterProc, leftMargin) == 40);
static_assert(offsetof(FilterProc, rightEdge) == 44);
static_assert(offsetof(FilterProc, routineTable) == 48);
static_assert(offsetof(FilterProc, user1) == 48 + 114 * sizeof(void *));
static_assert(offsetof(FilterProc, user2) == offsetof(FilterProc, user1) + sizeof(uintptr_t));
static_assert(offsetof(FilterProc, reserved) == offsetof(FilterProc, user2) + sizeof(uintptr_t));
static_assert(offsetof(FilterProc, memHandle) ==
              offsetof(FilterProc, reserved) + sizeof(uintptr_t));
// The version word comes after every field the record had before it.
static_assert(offsetof(FilterProc, version) == offsetof(FilterProc, memHandle) + sizeof(void *));
static_assert(sizeof(SaveBlock) == 36);
static_assert(offsetof(SaveBlock, charFormat) == 4);
static_assert(offsetof(SaveBlock, paraFormat) == 16);
static_assert(sizeof(CharFormat) == 12 && sizeof(ParaFormat) == 20);
static_assert(offsetof(CharFormat, height) == 2);
static_assert(offsetof(CharFormat, styleFlags) == 8);
static_assert(offsetof(ParaFormat, lineSpacing) == 4);
static_assert(offsetof(ParaFormat, rightPosition) == 16);
static_assert(offsetof(FileInfo, formatName) == 8);
static_assert(sizeof(TabStop) == 16);

using Block = std::array<unsigned char, 36>;

const unsigned char *BytesOf(const FilterProc *proc) {
    return reinterpret_cast<const unsigned char *>(proc);
}

template <typename T> T At(const FilterProc *proc, size_t offset) {
    T value;
    std::memcpy(&value, BytesOf(proc) + offset, sizeof value);
    return value;
}

template <typename T> void Put(unsigned char *block, size_t offset, T value) {
    std::memcpy(block + offset, &value, sizeof value);
}

// The SaveBlock as VwGetData gives it, into a sentinel-filled buffer: the
// bytes after the 36 must keep the sentinel.
Block GetData(FilterProc *proc) {
    std::array<unsigned char, 64> out;
    out.fill(0xEE);
    VwGetData(out.data(), proc);
    for (size_t i = 36; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << "VwGetData wrote byte " << i;
    Block block;
    std::memcpy(block.data(), out.data(), 36);
    return block;
}

// The SaveBlock of the starting formats, byte by byte in the machine's order,
// with the bytes that the resets leave alone taken from `kept`.
Block StartingBlock(const Block &kept, uint16_t styleFlags) {
    Block b = kept;
    Put<uint16_t>(b.data(), 4, 0);           // font number
    Put<uint16_t>(b.data(), 6, 24);          // height, half-points
    Put<uint16_t>(b.data(), 12, styleFlags); // style flags
    Put<uint16_t>(b.data(), 16, 'L');        // alignment letter
    Put<uint32_t>(b.data(), 20, 240);        // line spacing
    Put<int32_t>(b.data(), 24, 0);           // left indent
    Put<int32_t>(b.data(), 28, 0);           // first-line indent
    Put<int32_t>(b.data(), 32, 10800);       // right position
    return b;
}

struct Document {
    mwtest::MemoryFile file;
    FilterProc *proc = VwAllocProc();
    FilterStream *stream = nullptr;
    FileInfo info{};
    explicit Document(std::string bytes = {}) : file(std::move(bytes)) {
        VwLocalUp(file.file(), &stream, proc);
    }
    ~Document() {
        HostFile *back = nullptr;
        VwLocalDown(stream, &back);
        VwFreeProc(proc);
    }
    MwStatus Open() { return VwStreamOpen(stream, 0, 0, &info, proc); }
};

TEST(Instance, AFreshRecordIsZeroApartFromItsHandle) {
    FilterProc *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    const size_t handleAt = offsetof(FilterProc, memHandle);
    for (size_t i = 0; i < handleAt; ++i)
        ASSERT_EQ(BytesOf(proc)[i], 0) << "byte " << i;
    EXPECT_NE(At<void *>(proc, handleAt), nullptr);
    EXPECT_EQ(GetData(proc), Block{});
    VwFreeProc(proc);
}

TEST(Instance, SeparateRecordsAreSeparate) {
    FilterProc *a = VwAllocProc();
    FilterProc *b = VwAllocProc();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->memHandle, b->memHandle);
    Block pattern;
    pattern.fill(0x77);
    VwSetData(pattern.data(), a);
    VwSetUser(1, 2, a);
    EXPECT_EQ(GetData(b), Block{});
    EXPECT_EQ(b->user1, 0u);
    VwFreeProc(a);
    VwFreeProc(b);
}

TEST(Instance, SaveBlockRoundTripsWithItsReservedBytes) {
    Document d;
    Block in;
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<unsigned char>(0x81 + 7 * i); // every byte distinct, none 0
    const auto before = std::vector<unsigned char>(BytesOf(d.proc), BytesOf(d.proc) + sizeof(FilterProc));
    VwSetData(in.data(), d.proc);
    EXPECT_EQ(GetData(d.proc), in);
    // Only the first 36 bytes of the record changed.
    for (size_t i = 36; i < sizeof(FilterProc); ++i)
        ASSERT_EQ(BytesOf(d.proc)[i], before[i]) << "byte " << i;
    EXPECT_EQ(std::memcmp(BytesOf(d.proc), in.data(), 36), 0);

    // VwSetData takes 36 bytes; what follows them in the host's memory does
    // not matter.
    std::array<unsigned char, 40> longer;
    longer.fill(0x33);
    VwSetData(longer.data(), d.proc);
    Block b33;
    b33.fill(0x33);
    EXPECT_EQ(GetData(d.proc), b33);
    // Any 36 bytes are accepted, all-ones included.
    Block ones;
    ones.fill(0xFF);
    VwSetData(ones.data(), d.proc);
    EXPECT_EQ(GetData(d.proc), ones);
}

TEST(Instance, SaveBlockAfterOpenHoldsTheStartingFormats) {
    mwdoc::DocBuilder doc;
    doc.Text("x");
    Document d(doc.str());
    EXPECT_EQ(d.Open(), 0);
    Block expected = StartingBlock(Block{}, 0);
    EXPECT_EQ(GetData(d.proc), expected);
    // Spelled out: a zero word; font 0, height 24, four zero bytes, style 0,
    // two zero bytes; 'L' 0, two zero bytes, 240, 0, 0, 10800.
    const unsigned char le[36] = {0, 0, 0, 0,    0, 0, 24, 0,   0, 0,    0, 0,
                                  0, 0, 0, 0,    'L', 0, 0, 0,  240, 0, 0, 0,
                                  0, 0, 0, 0,    0, 0, 0, 0,    0x30, 0x2A, 0, 0};
    const uint16_t probe = 1;
    if (*reinterpret_cast<const unsigned char *>(&probe) == 1) {
        Block b = GetData(d.proc);
        EXPECT_EQ(std::memcmp(b.data(), le, 36), 0);
    }
    EXPECT_EQ(At<uint32_t>(d.proc, 36), 0u);      // textBase
    EXPECT_EQ(At<int32_t>(d.proc, 40), 1440);     // leftMargin
    EXPECT_EQ(At<int32_t>(d.proc, 44), 10800);    // rightEdge
}

// CharFormatReset, seen through the open: the style flags lose the seven
// attribute bits only; height 24 and font 0 are set; every reserved byte of
// the SaveBlock (the leading word, 4 + 2 bytes of the CharFormat, 2 of the
// ParaFormat) keeps the value that VwSetData put there.
struct ResetCase {
    uint16_t before, after;
};
class CharFormatResetThroughOpen : public ::testing::TestWithParam<ResetCase> {};

TEST_P(CharFormatResetThroughOpen, ClearsOnlyTheSevenAttributeBits) {
    const ResetCase c = GetParam();
    mwdoc::DocBuilder doc;
    doc.Text("x");
    Document d(doc.str());
    Block restored;
    for (size_t i = 0; i < restored.size(); ++i)
        restored[i] = static_cast<unsigned char>(0xA0 + i);
    Put<uint16_t>(restored.data(), 12, c.before);
    VwSetData(restored.data(), d.proc);
    d.proc->leftMargin = 1;
    d.proc->rightEdge = 2;
    d.proc->textBase = 99;

    EXPECT_EQ(d.Open(), 0);
    const Block got = GetData(d.proc);
    EXPECT_EQ(got, StartingBlock(restored, c.after));
    uint16_t style;
    std::memcpy(&style, got.data() + 12, 2);
    EXPECT_EQ(style, c.after);
    EXPECT_EQ(At<uint32_t>(d.proc, 36), 0u);
    EXPECT_EQ(At<int32_t>(d.proc, 40), 1440);
    EXPECT_EQ(At<int32_t>(d.proc, 44), 10800);
}

INSTANTIATE_TEST_SUITE_P(Styles, CharFormatResetThroughOpen,
                         ::testing::Values(ResetCase{0xFFFF, 0xFF02}, ResetCase{0x00FD, 0x0000},
                                           ResetCase{0x00FF, 0x0002}, ResetCase{0x0002, 0x0002},
                                           ResetCase{0x0001, 0x0000}, ResetCase{0x0080, 0x0000},
                                           ResetCase{0xAB00, 0xAB00}, ResetCase{0x1234, 0x1200},
                                           ResetCase{0x0100, 0x0100}, ResetCase{0x0000, 0x0000}),
                         [](const ::testing::TestParamInfo<ResetCase> &test) { return mwtest::HexName(test.param.before); });

TEST(Instance, OpenOnAPrefixedFileSetsTextBase128) {
    mwdoc::DocBuilder doc = mwdoc::DocBuilder::WithPrefix();
    doc.Text("x");
    Document d(doc.str());
    EXPECT_EQ(d.Open(), 0);
    EXPECT_EQ(At<uint32_t>(d.proc, 36), 128u);
    EXPECT_EQ(GetData(d.proc), StartingBlock(Block{}, 0));
}

TEST(Instance, SetUserWritesTheTwoWordsAndNothingElse) {
    Document d;
    d.proc->reserved = 0x0BADF00D;
    d.proc->version = 0x5A5A;
    const std::vector<unsigned char> before(BytesOf(d.proc), BytesOf(d.proc) + sizeof(FilterProc));
    const uintptr_t u1 = static_cast<uintptr_t>(0xFEDCBA9876543210ull);
    const uintptr_t u2 = reinterpret_cast<uintptr_t>(&d);
    VwSetUser(u1, u2, d.proc);
    const size_t at1 = 48 + 114 * sizeof(void *);
    EXPECT_EQ(At<uintptr_t>(d.proc, at1), u1);
    EXPECT_EQ(At<uintptr_t>(d.proc, at1 + sizeof(uintptr_t)), u2);
    for (size_t i = 0; i < sizeof(FilterProc); ++i) {
        if (i >= at1 && i < at1 + 2 * sizeof(uintptr_t))
            continue;
        ASSERT_EQ(BytesOf(d.proc)[i], before[i]) << "byte " << i;
    }
    // Nothing resets the user words: not a new VwLocalUp, not the open.
    mwtest::MemoryFile other;
    FilterStream *stream = nullptr;
    VwLocalUp(other.file(), &stream, d.proc);
    d.Open();
    EXPECT_EQ(d.proc->user1, u1);
    EXPECT_EQ(d.proc->user2, u2);
    EXPECT_EQ(d.proc->reserved, 0x0BADF00Du); // the reserved word is never touched
    // The open sets the version word: an empty file has none.
    EXPECT_EQ(d.proc->version, 0xFFFFu);
    HostFile *back = nullptr;
    VwLocalDown(stream, &back);
}

TEST(Instance, LocalDownGivesTheHostFileBackAndAsksNothingOfIt) {
    mwtest::MemoryFile file("abc", 2);
    FilterProc *proc = VwAllocProc();
    FilterStream *stream = nullptr;
    VwLocalUp(file.file(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    HostFile *out = nullptr;
    EXPECT_EQ(VwLocalDown(stream, &out), file.file());
    EXPECT_EQ(out, file.file());
    EXPECT_TRUE(file.log.empty());
    EXPECT_EQ(file.position, 2u);
    // The record outlives its stream; VwFreeProc then frees only the record.
    VwFreeProc(proc);
    EXPECT_EQ(file.data, "abc");
}

TEST(Instance, FreeProcWithAZeroHandleFreesNothing) {
    FilterProc *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    void *handle = proc->memHandle;
    proc->memHandle = nullptr;
    VwFreeProc(proc); // must not free the record: it is still usable
    VwSetUser(5, 6, proc);
    EXPECT_EQ(proc->user1, 5u);
    proc->memHandle = handle;
    VwFreeProc(proc);
}

TEST(Instance, ManyDocumentsOpenAtOnce) {
    mwdoc::DocBuilder doc;
    doc.Text("abc");
    std::vector<std::unique_ptr<Document>> docs;
    for (int i = 0; i < 16; ++i) {
        docs.push_back(std::make_unique<Document>(doc.str()));
        EXPECT_EQ(docs.back()->Open(), 0);
    }
    for (auto &d : docs)
        EXPECT_EQ(VwStreamRead(d->stream, d->proc), MWMAC_END);
}

} // namespace
