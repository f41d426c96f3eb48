// The FilterStream's own operations, called directly: the byte
// and word readers, the three seek modes (mode 2 and the modes that count as
// 0 are used by no caller inside the filter, so the exported entry points
// cannot reach them), the fill, and reads far past the end. The memory file
// logs every host call; the tests compare whole logs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "filter_stream.h"
#include "memory_file.h"

namespace {

using Log = std::vector<std::string>;
using mwtest::Op;

// The generator's sequence is fixed by the C++ standard, so a seed and length give the same bytes
// on every run and a failing case can be repeated.
std::string Data(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    std::mt19937 rng(seed);
    for (char &c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Goes through unsigned char so that a data byte 0xFF compares as 255 and not as -1, the value the
// stream gives at the end of the data.
int ByteOf(const std::string &data, size_t at) { return static_cast<unsigned char>(data[at]); }

// Ties a filter stream to the memory file it reads. The file is declared first because the
// constructor needs it to create the stream, and it outlives the stream because the destructor
// body runs before members are destroyed.
struct Stream {
    mwtest::MemoryFile file;
    FilterStream *st;
    explicit Stream(std::string bytes, uint32_t start = 0) : file(std::move(bytes), start) {
        st = mwmac::FilterStreamCreate(file.file());
    }
    ~Stream() { mwmac::FilterStreamDestroy(st); }
    int Byte() { return mwmac::FilterStreamGetByte(st); }
    uint16_t Word() { return mwmac::FilterStreamGetWord(st); }
    uint32_t Tell() { return mwmac::FilterStreamTell(st); }
    MwStatus Seek(int32_t offset, uint32_t mode) { return mwmac::FilterStreamSeek(st, offset, mode); }
    // Empties the log as it hands it over, so each call yields just the host calls made since the
    // one before. Tests also call it to drop the entries of their set-up.
    Log Take() {
        Log out = file.log;
        file.log.clear();
        return out;
    }
    // Reads the bytes instead of seeking over them, so the fills on the way happen and the buffer
    // ends up holding the block around the new position.
    void Skip(size_t n) {
        for (size_t i = 0; i < n; ++i)
            Byte();
    }
};

TEST(FilterStream, CreateStartsEmptyAtZeroAndDestroyGivesTheFileBack) {
    mwtest::MemoryFile file("xyz", 1);
    FilterStream *st = mwmac::FilterStreamCreate(file.file());
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->remaining, 0);
    EXPECT_EQ(st->bufLen, 0u);
    EXPECT_EQ(st->bufPos, 0u);
    EXPECT_EQ(st->cursor, nullptr);
    EXPECT_EQ(st->hostFile, file.file());
    EXPECT_NE(st->memHandle, nullptr);
    EXPECT_EQ(mwmac::FilterStreamTell(st), 0u);
    EXPECT_EQ(mwmac::FilterStreamDestroy(st), file.file());
    // Neither creating, telling nor destroying touches the host: the file stays at 1, where it was
    // handed over, while the stream counts its own position from 0.
    EXPECT_TRUE(file.log.empty());
    EXPECT_EQ(file.position, 1u);
}

TEST(FilterStream, AStraightReadOf3000Bytes) {
    const std::string data = Data(3000);
    Stream s(data);
    for (size_t i = 0; i < 3000; ++i)
        ASSERT_EQ(s.Byte(), ByteOf(data, i)) << i;
    EXPECT_EQ(s.Tell(), 3000u);
    EXPECT_EQ(s.Byte(), -1);
    // The byte that was asked for and not found still counts, hence 3001. Tell itself is answered
    // without the host, so the log below holds only the tells of the three fills.
    EXPECT_EQ(s.Tell(), 3001u);
    EXPECT_EQ(s.Take(), Log({"tell 0", "read 0 2048 -> 2048", "tell 2048", "read 2048 2048 -> 952",
                             "tell 3000", "read 3000 2048 -> 0"}));
}

TEST(FilterStream, AnEmptyFile) {
    Stream s("");
    EXPECT_EQ(s.Byte(), -1);
    EXPECT_EQ(s.Tell(), 1u);
    EXPECT_EQ(s.Take(), Log({"tell 0", "read 0 2048 -> 0"}));
    EXPECT_EQ(s.Byte(), -1);
    EXPECT_EQ(s.Tell(), 2u);
    // The second fill reads at 0 again although Tell had reached 1: the host is asked at the end
    // of the data, not at the counted position.
    EXPECT_EQ(s.Take(), Log({"tell 0", "read 0 2048 -> 0"}));
}

TEST(FilterStream, AFileStandingAt500IsStillReadFrom0) {
    const std::string data = Data(1000);
    Stream s(data, 500);
    EXPECT_EQ(s.Byte(), ByteOf(data, 0));
    // The tell shows 500 where the stream expects 0, so this fill seeks first. When the two agree,
    // as in the tests above, no seek is made.
    EXPECT_EQ(s.Take(), Log({"tell 500", "seek 0 0", "read 0 2048 -> 1000"}));
    EXPECT_EQ(s.Tell(), 1u);
}

TEST(FilterStream, SkippingAByteOnTheSlowPathStillFills) {
    const std::string data = Data(10);
    Stream s(data);
    s.Byte(); // dropped, but the fill happens
    EXPECT_EQ(s.Take(), Log({"tell 0", "read 0 2048 -> 10"}));
    EXPECT_EQ(s.Byte(), ByteOf(data, 1));
}

// ---------------------------------------------------------------- seeks

struct ModeCase {
    uint32_t mode;
    char kind; // 'a' absolute, 'r' relative, 'e' from the end
};

class FilterStreamMode : public ::testing::TestWithParam<ModeCase> {};

// Only the low 16 bits of the mode count; 1 is relative, 2 from the end,
// every other value (0, 3, 0xFFFF ...) from the start of the file.
TEST_P(FilterStreamMode, SeeksAsItsLowSixteenBitsSay) {
    const ModeCase c = GetParam();
    const std::string data = Data(3000);
    Stream s(data);
    // Sets up both outcomes of a seek: a target below 2048 is answered from the buffer, a target
    // from 2048 on needs the host.
    s.Skip(100); // buffer [0, 2048), position 100
    s.Take();
    switch (c.kind) {
    case 'a':
        EXPECT_EQ(s.Seek(500, c.mode), 0);
        EXPECT_TRUE(s.Take().empty()); // a hit
        EXPECT_EQ(s.Tell(), 500u);
        EXPECT_EQ(s.Byte(), ByteOf(data, 500));
        EXPECT_EQ(s.Seek(2500, c.mode), 0);
        EXPECT_EQ(s.Take(), Log({"seek 0 2500"}));
        EXPECT_EQ(s.Byte(), ByteOf(data, 2500));
        break;
    case 'r':
        // Relative offsets count from the logical position, not from the host file's, which stands
        // at 2048: 100 + 500 = 600. The byte read there makes it 601, and 601 - 551 = 50.
        EXPECT_EQ(s.Seek(500, c.mode), 0);
        EXPECT_TRUE(s.Take().empty());
        EXPECT_EQ(s.Tell(), 600u);
        EXPECT_EQ(s.Byte(), ByteOf(data, 600));
        EXPECT_EQ(s.Seek(-551, c.mode), 0);
        EXPECT_EQ(s.Tell(), 50u);
        EXPECT_EQ(s.Byte(), ByteOf(data, 50));
        EXPECT_EQ(s.Seek(2000, c.mode), 0); // 51 + 2000: beyond the buffer
        EXPECT_EQ(s.Take(), Log({"seek 0 2051"}));
        EXPECT_EQ(s.Byte(), ByteOf(data, 2051));
        break;
    case 'e':
        EXPECT_EQ(s.Seek(-100, c.mode), 0);
        // The stream does not know the file's length, so the host seeks from the end and its tell
        // gives the offset, 3000 - 100 = 2900. That lies outside the buffer, so an ordinary
        // absolute miss follows with its own seek.
        EXPECT_EQ(s.Take(), Log({"seek 2 -100", "tell 2900", "seek 0 2900"}));
        EXPECT_EQ(s.Tell(), 2900u);
        EXPECT_EQ(s.Byte(), ByteOf(data, 2900));
        break;
    }
}

// Values such as 0x10000, 0x10001 and 0x10002 differ from 0, 1 and 2 only above the low 16 bits,
// so a comparison of the full mode would fail on them.
INSTANTIATE_TEST_SUITE_P(Modes, FilterStreamMode,
                         ::testing::Values(ModeCase{0, 'a'}, ModeCase{3, 'a'}, ModeCase{4, 'a'},
                                           ModeCase{0xFFFF, 'a'}, ModeCase{0x10000, 'a'},
                                           ModeCase{0x10003, 'a'}, ModeCase{0xFFFFFFFFu, 'a'},
                                           ModeCase{1, 'r'}, ModeCase{0x10001, 'r'},
                                           ModeCase{0xFFFF0001u, 'r'}, ModeCase{2, 'e'},
                                           ModeCase{0x10002, 'e'}),
                         [](const ::testing::TestParamInfo<ModeCase> &test) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores. The longest, mode_0xFFFFFFFF, takes 16 bytes with its
                             // terminator.
                             char name[24];
                             std::snprintf(name, sizeof name, "mode_0x%X", test.param.mode);
                             return std::string(name);
                         });

TEST(FilterStreamSeek, TheBufferTestIsHalfOpen) {
    const std::string data = Data(5000);
    Stream s(data);
    // The first block gives 2048 bytes; one byte more forces the second fill, which replaces the
    // buffer.
    s.Skip(2049); // buffer [2048, 4096)
    s.Take();
    EXPECT_EQ(s.Seek(2048, 0), 0); // bufPos: a hit
    EXPECT_TRUE(s.Take().empty());
    EXPECT_EQ(s.Byte(), ByteOf(data, 2048));
    EXPECT_EQ(s.Seek(4095, 0), 0); // the last byte: a hit
    EXPECT_TRUE(s.Take().empty());
    EXPECT_EQ(s.st->remaining, 1);
    EXPECT_EQ(s.Byte(), ByteOf(data, 4095));
    EXPECT_EQ(s.Seek(4096, 0), 0); // bufPos + bufLen: a miss
    EXPECT_EQ(s.Take(), Log({"seek 0 4096"}));
    // A miss empties the buffer at once and moves bufPos to the target, but reads nothing: the
    // fill waits until a byte is asked for.
    EXPECT_EQ(s.st->bufLen, 0u);
    EXPECT_EQ(s.st->remaining, 0);
    EXPECT_EQ(s.st->bufPos, 4096u);
    EXPECT_EQ(s.Byte(), ByteOf(data, 4096));
    EXPECT_EQ(s.Take(), Log({"tell 4096", "read 4096 2048 -> 904"}));
    // The last fill brought 5000 - 4096 = 904 bytes, so the buffer is now [4096, 5000) and 4095, a
    // hit a moment ago, lies outside it.
    EXPECT_EQ(s.Seek(4095, 0), 0); // just below the buffer: a miss
    EXPECT_EQ(s.Take(), Log({"seek 0 4095"}));
    EXPECT_EQ(s.Byte(), ByteOf(data, 4095));
}

TEST(FilterStreamSeek, AHitThenReadingPastTheBufferMakesNoHostSeek) {
    const std::string data = Data(3000);
    Stream s(data);
    s.Skip(2000);
    s.Take();
    EXPECT_EQ(s.Seek(10, 0), 0);
    for (size_t i = 10; i < 3000; ++i)
        ASSERT_EQ(s.Byte(), ByteOf(data, i)) << i;
    // Going back inside the buffer leaves the host file at 2048, just where the next fill wants
    // it, so that fill needs no seek. The loop stops at byte 2999, before a third fill.
    EXPECT_EQ(s.Take(), Log({"tell 2048", "read 2048 2048 -> 952"}));
}

TEST(FilterStreamSeek, RelativeZero) {
    const std::string data = Data(3000);
    Stream s(data);
    s.Skip(100);
    s.Take();
    EXPECT_EQ(s.Seek(0, 1), 0); // inside the buffer: unchanged, no call
    EXPECT_TRUE(s.Take().empty());
    EXPECT_EQ(s.Tell(), 100u);
    EXPECT_EQ(s.Byte(), ByteOf(data, 100));
    // Position 101 plus 1947 bytes gives 2048, the exclusive end of the buffer, so even a seek
    // that goes nowhere is a miss and costs a host seek.
    s.Skip(2048 - 101); // the buffer used up: remaining 0
    EXPECT_EQ(s.st->remaining, 0);
    EXPECT_EQ(s.Seek(0, 1), 0); // a miss at the same position
    EXPECT_EQ(s.Take(), Log({"seek 0 2048"}));
    EXPECT_EQ(s.Tell(), 2048u);
    EXPECT_EQ(s.Byte(), ByteOf(data, 2048));
    EXPECT_EQ(s.Take(), Log({"tell 2048", "read 2048 2048 -> 952"}));
}

TEST(FilterStreamSeek, AModeTwoSeekThatLandsInTheBufferMovesOnlyTheFile) {
    const std::string data = Data(3000);
    Stream s(data);
    s.Skip(100);
    s.Take();
    // From the end: the file goes to 1000, which lies inside the buffer.
    EXPECT_EQ(s.Seek(-2000, 2), 0);
    // Unlike a mode 2 miss, there is no closing "seek 0 1000": the buffer already serves 1000, and
    // the host file is left there.
    EXPECT_EQ(s.Take(), Log({"seek 2 -2000", "tell 1000"}));
    EXPECT_EQ(s.Tell(), 1000u);
    for (size_t i = 1000; i < 2048; ++i)
        ASSERT_EQ(s.Byte(), ByteOf(data, i)) << i;
    EXPECT_TRUE(s.Take().empty());
    // The next fill finds the file away from the end of the buffer and seeks
    // it back.
    EXPECT_EQ(s.Byte(), ByteOf(data, 2048));
    EXPECT_EQ(s.Take(), Log({"tell 1000", "seek 0 2048", "read 2048 2048 -> 952"}));
}

TEST(FilterStreamSeek, AFailedModeTwoSeekOrTellLeavesTheStreamAsItWas) {
    const std::string data = Data(3000);
    for (Op failing : {Op::Seek, Op::Tell}) {
        SCOPED_TRACE(failing == Op::Seek ? "seek" : "tell");
        Stream s(data);
        s.Skip(100);
        s.Take();
        // Copies the fields, so the checks below can show that a failed seek changed none of them,
        // the cursor into the buffer included.
        const FilterStream before = *s.st;
        // The count of calls made so far is the number of the next one, so the very next seek or
        // tell fails, once. After the first fill that is number 0 for seeks and 1 for tells.
        s.file.fault = {failing, s.file.calls[static_cast<int>(failing)], false};
        EXPECT_EQ(s.Seek(-100, 2), MWMAC_END);
        const Log expected = failing == Op::Seek ? Log({"seek 2 -100 fail"})
                                                 : Log({"seek 2 -100", "tell fail"});
        EXPECT_EQ(s.Take(), expected);
        EXPECT_EQ(s.st->remaining, before.remaining);
        EXPECT_EQ(s.st->bufLen, before.bufLen);
        EXPECT_EQ(s.st->bufPos, before.bufPos);
        EXPECT_EQ(s.st->cursor, before.cursor);
        EXPECT_EQ(s.Tell(), 100u);
        EXPECT_EQ(s.Byte(), ByteOf(data, 100));
        // The buffer still serves byte 100, so the host is not asked, although in the tell case
        // its file has already moved to 2900.
        EXPECT_TRUE(s.Take().empty());
    }
}

TEST(FilterStreamSeek, AFailedSeekOnAMissStandsAtTheRequestedOffset) {
    const std::string data = Data(3000);
    Stream s(data);
    s.Skip(10);
    s.Take();
    // No seek has been made yet, as the file began at 0, so number 0 is the one the miss makes.
    s.file.fault = {Op::Seek, 0, false};
    EXPECT_EQ(s.Seek(2500, 0), MWMAC_END);
    EXPECT_EQ(s.st->bufPos, 2500u);
    EXPECT_EQ(s.st->bufLen, 0u);
    EXPECT_EQ(s.Tell(), 2500u);
    EXPECT_EQ(s.Byte(), ByteOf(data, 2500));
    // The failed seek left the file at 2048 while the stream stands at 2500. The fill's tell shows
    // the difference, and the seek is made again, so the caller who ignores the error still gets
    // the right byte.
    EXPECT_EQ(s.Take(), Log({"seek 0 2500 fail", "tell 2048", "seek 0 2500", "read 2500 2048 -> 500"}));
}

TEST(FilterStreamSeek, VwStreamSeekAndVwStreamTell) {
    const std::string data = Data(3000);
    Stream s(data);
    s.Skip(77);
    uint32_t position = 0;
    EXPECT_EQ(VwStreamTell(s.st, &position), 0);
    EXPECT_EQ(position, 77u);
    const int b77 = s.Byte();
    // Moves on to 2578, into the second block, so that going back to 77 is a miss and must reach
    // the host.
    s.Skip(2500);
    s.Take();
    EXPECT_EQ(VwStreamSeek(s.st, &position), 0); // mode 0
    EXPECT_EQ(s.Take(), Log({"seek 0 77"}));
    EXPECT_EQ(s.Byte(), b77);
    // VwStreamTell answers 0 also after the end.
    s.Seek(5000, 0);
    // A seek beyond the 3000 bytes is kept as it is, and the byte asked for there counts too: 5000
    // + 1 = 5001.
    s.Byte();
    EXPECT_EQ(VwStreamTell(s.st, &position), 0);
    EXPECT_EQ(position, 5001u);
}

// ----------------------------------------------------------------- words

TEST(FilterStreamWord, WordsAtTheEndOfTheData) {
    // A word is (high & 0xFF) * 256 + low in 16 bits, with -1 for a missing byte. A missing low
    // byte thus takes 1 away: 0x1200 - 1 = 0x11FF. With both missing it is 0xFF00 - 1 = 0xFEFF,
    // which a lone 0xFF also gives, so the value alone does not prove the end.
    struct Case {
        const char *name;
        std::string data;
        size_t skip;
        uint16_t word;
    };
    const Case cases[] = {
        {"both bytes", std::string("\x12\x34", 2), 0, 0x1234},
        {"both bytes, high bit", std::string("\xFE\xDC", 2), 0, 0xFEDC},
        {"one byte left, 0x12", std::string("\x12", 1), 0, 0x11FF},
        {"one byte left, 0", std::string("\x00", 1), 0, 0xFFFF},
        {"one byte left, 0xFF", std::string("\xFF", 1), 0, 0xFEFF},
        {"ended before the high byte", std::string("\x12\x34", 2), 2, 0xFEFF},
        {"empty file", std::string(), 0, 0xFEFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Stream s(c.data);
        s.Skip(c.skip);
        EXPECT_EQ(s.Word(), c.word);
        EXPECT_EQ(s.Word(), 0xFEFF); // and after it, the end
    }
}

TEST(FilterStreamWord, HighByteMissingButDataAgainForTheLow) {
    Stream s(std::string("\x56\x78", 2));
    s.file.fault = {Op::Read, 0, false};
    // The failed fill gives -1 for the high byte, kept as 0xFF; the low byte's own fill succeeds
    // and brings the file's first byte, 0x56. A failure on the first byte therefore does not stop
    // the second from being read.
    EXPECT_EQ(s.Word(), 0xFF56);
    EXPECT_EQ(s.Take(), Log({"tell 0", "read 0 2048 fail", "tell 0", "read 0 2048 -> 2"}));
}

TEST(FilterStreamWord, AWordAcrossTheBlockBoundary) {
    const std::string data = Data(3000);
    Stream s(data);
    s.Skip(2047);
    // The high byte is the last of the first block and the low byte the first of the next, so a
    // fill falls between the two halves.
    EXPECT_EQ(s.Word(), ByteOf(data, 2047) * 256 + ByteOf(data, 2048));
}

// ------------------------------------------------------- past the end

struct PastEnd {
    // The sizes used below include an empty file, ends inside a block (1, 952, 3000) and ends
    // exactly on a block boundary (2048, 4096).
    size_t size;
};
class FilterStreamPastTheEnd : public ::testing::TestWithParam<PastEnd> {};

TEST_P(FilterStreamPastTheEnd, ManyReadsAfterTheEndKeepYieldingMinusOne) {
    const size_t size = GetParam().size;
    const std::string data = Data(size, 7);
    Stream s(data);
    // Each read after the end makes host calls, so the log would grow by entries for all 100000 of
    // them; the call counters serve instead.
    s.file.logging = false;
    for (size_t i = 0; i < size; ++i)
        ASSERT_EQ(s.Byte(), ByteOf(data, i));
    uint32_t last = s.Tell();
    ASSERT_EQ(last, size);
    const long long readsBefore = s.file.calls[static_cast<int>(Op::Read)];
    const int kAfter = 100000; // far more than 32,768
    for (int i = 1; i <= kAfter; ++i) {
        ASSERT_EQ(s.Byte(), -1) << "read " << i << " after the end";
        ASSERT_LT(s.st->remaining, 0) << i;
        ASSERT_EQ(s.st->bufLen, 0u) << i;
        const uint32_t now = s.Tell();
        ASSERT_GE(now, last) << "the position went back at read " << i;
        ASSERT_LE(now, size + 32768u) << i;
        // The exact count is required for the first 32767 reads past the end. Beyond that, the
        // checks above ask only that the position never falls and stays within size + 32768.
        if (i <= 32767) {
            ASSERT_EQ(now, size + static_cast<uint32_t>(i)) << "each byte asked for counts";
        }
        last = now;
    }
    // Every read after the end asked the host again, from the end offset.
    EXPECT_EQ(s.file.calls[static_cast<int>(Op::Read)] - readsBefore, kAfter);
    // No seek was needed because the file stays at the end of the data, and the fills expect it
    // there whatever Tell has counted up to.
    EXPECT_EQ(s.file.calls[static_cast<int>(Op::Seek)], 0);
    // Words after the end keep their value.
    EXPECT_EQ(s.Word(), 0xFEFF);
    // A file that delivers data again is read from where the data ended.
    s.file.data += "\x41\x42";
    // The new bytes begin at offset size, so 0x41 shows that the 100000 counted reads did not
    // shift the place the host is read from.
    EXPECT_EQ(s.Byte(), 0x41);
    EXPECT_EQ(s.Byte(), 0x42);
    EXPECT_EQ(s.Byte(), -1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FilterStreamPastTheEnd,
                         ::testing::Values(PastEnd{0}, PastEnd{1}, PastEnd{952}, PastEnd{2048},
                                           PastEnd{3000}, PastEnd{4096}),
                         [](const ::testing::TestParamInfo<PastEnd> &test) {
                             return "size_" + std::to_string(test.param.size);
                         });

TEST(FilterStream, AFailedReadDiscardsItsCount) {
    const std::string data = Data(100);
    Stream s(data);
    s.file.fault = {Op::Read, 0, false}; // the memory file claims 12345 bytes
    EXPECT_EQ(s.Byte(), -1);
    EXPECT_EQ(s.st->bufLen, 0u);
    EXPECT_EQ(s.Tell(), 1u);
    // Tell has moved to 1, yet the next byte is the one at 0: a failed read counts as a byte asked
    // for but does not skip any data.
    EXPECT_EQ(s.Byte(), ByteOf(data, 0)); // the file had not moved: read at 0
    EXPECT_EQ(s.Take(), Log({"tell 0", "read 0 2048 fail", "tell 0", "read 0 2048 -> 100"}));
}

// ------------------------------------------------ against a plain model

// The stream's observable behaviour without failures, as a host sees it:
// a logical position; a byte is the file's byte there or -1, and every byte
// asked for advances the position; a seek sets it. Random operations with
// short host reads (so the buffer has every length) must agree with it.
TEST(FilterStream, RandomOperationsAgreeWithAPlainModel) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const size_t size = rng() % 6000;
        const std::string data = Data(size, seed);
        Stream s(data);
        s.file.logging = false;
        // Gives 1 to 2500 bytes per read. Fills ask for 2048, so larger limits let whole blocks
        // through, and smaller ones leave buffers of odd lengths.
        s.file.maxRead = static_cast<uint32_t>(1 + rng() % 2500);
        uint32_t model = 0;
        // Advances past the end as well, as the stream does for each byte asked for.
        auto modelByte = [&]() {
            int b = model < size ? ByteOf(data, model) : -1;
            ++model;
            return b;
        };
        // At most 3000 operations of two bytes each can run on past the end, well inside the 32767
        // reads for which the stream's position is exact.
        for (int op = 0; op < 3000; ++op) {
            const auto what = static_cast<unsigned>(rng() % 10);
            if (what < 5) {
                ASSERT_EQ(s.Byte(), modelByte()) << "op " << op;
            } else if (what < 7) {
                // Two statements fix the order, high byte first; inside one expression the order
                // of the two calls would be unspecified.
                const int high = modelByte();
                const int low = modelByte();
                ASSERT_EQ(s.Word(), static_cast<uint16_t>(((high & 0xFF) << 8) + low)) << op;
            } else {
                // Targets reach up to 199 bytes past the end; the added 200 also keeps the divisor
                // above zero for an empty file.
                const uint32_t target = static_cast<uint32_t>(rng() % (size + 200));
                const uint32_t mode = rng() % 4; // 0, 1, 2 and 3
                int32_t offset = static_cast<int32_t>(target);
                // Turns the wanted position into the offset its mode needs. From 500 to 20, mode 1
                // passes -480: the unsigned difference wraps and the cast brings the sign back.
                // Modes 0 and 3 pass the target itself.
                if (mode == 1)
                    offset = static_cast<int32_t>(target - model);
                else if (mode == 2)
                    offset = static_cast<int32_t>(target) - static_cast<int32_t>(size);
                ASSERT_EQ(s.Seek(offset, mode), 0) << op;
                model = target;
            }
            // Checked after every operation, so a position that drifts is caught at the step that
            // caused it.
            ASSERT_EQ(s.Tell(), model) << "op " << op;
        }
    }
}

} // namespace
