// The buffered input stream seen through the exported entry
// points: VwStreamOpen reads the first bytes and seeks, VwStreamRead reads
// records byte by byte (a text body hands every byte of value 32 to 254 to
// OutChar, so the bytes the stream yields are seen), and VwStreamTell reports
// the position. The memory file logs each read, seek and tell; the tests
// compare whole logs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_helpers.h"

using namespace streamtest;
using mwtest::Chars;
using mwtest::Lines;
using mwtest::operator+;
using mwtest::StartAnnouncement;

namespace {

// 32 bytes of header, a six-byte record header, and a paragraph-ending text
// body that fills the file to 3000 bytes.
std::string ThreeThousand() {
    mwdoc::DocBuilder doc;
    doc.Text(Printable(2962));
    EXPECT_EQ(doc.size(), 3000u);
    return doc.str();
}

TEST(StreamRead, AStraightReadOf3000BytesTellsAndReadsAt0And2048And3000AndNeverSeeks) {
    Logged s(ThreeThousand());
    EXPECT_EQ(s.Open(), 0);
    // The open reads three zero bytes, then seeks to 32 inside the buffer:
    // no host seek.
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> 2048"}));
    EXPECT_EQ(s.Tell(), 32u);
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.Take(), Lines({"tell 2048", "read 2048 2048 -> 952", "tell 3000",
                               "read 3000 2048 -> 0"}));
    EXPECT_EQ(s.log(), StartAnnouncement() + Chars(Printable(2962)) +
                           Lines({"OutBreak 1 0", "OutBreak 2 0"}));
    // The 3001st byte asked for yielded -1; the position is then 3001.
    EXPECT_EQ(s.Tell(), 3001u);
    EXPECT_TRUE(s.Take().empty()); // a tell asks nothing of the host
    EXPECT_EQ(s.file.position, 3000u);
}

TEST(StreamRead, ShortReadsCountWhatTheHostDelivered) {
    Logged s(ThreeThousand());
    s.file.maxRead = 1000;
    s.Open();
    s.Read();
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> 1000", "tell 1000", "read 1000 2048 -> 1000",
                               "tell 2000", "read 2000 2048 -> 1000", "tell 3000",
                               "read 3000 2048 -> 0"}));
    EXPECT_EQ(s.log(), StartAnnouncement() + Chars(Printable(2962)) +
                           Lines({"OutBreak 1 0", "OutBreak 2 0"}));
    EXPECT_EQ(s.Tell(), 3001u);
}

TEST(StreamRead, AnEmptyFileYieldsMinusOneAndThePositionCountsEachByteAskedFor) {
    // A stream fresh from VwLocalUp, read without the open so that the first
    // byte asked for is the record loop's: -1, then the position is 1.
    Logged s("");
    EXPECT_EQ(s.Tell(), 0u);
    EXPECT_TRUE(s.Take().empty());
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.TakeLines().back(), "OutBreak 2 0");
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> 0"}));
    EXPECT_EQ(s.Tell(), 1u);
    // Again: another tell and read on the host (the file stands at 0, the
    // stream's buffer position, so no seek), -1, and the position 2.
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.TakeLines().back(), "OutBreak 2 0");
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> 0"}));
    EXPECT_EQ(s.Tell(), 2u);
    EXPECT_EQ(s.TakeChars(), "");
}

TEST(StreamRead, AnEmptyFileThroughTheOpen) {
    Logged s("");
    EXPECT_EQ(s.Open(), 0);
    // One byte read (-1, not 0: the prefix), then the seek to 128 + 32 misses
    // the empty buffer.
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> 0", "seek 0 160"}));
    EXPECT_EQ(s.proc->textBase, 128u);
    EXPECT_EQ(s.Tell(), 160u);
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.Take(), Lines({"tell 160", "read 160 2048 -> 0"}));
    EXPECT_EQ(s.Tell(), 161u);
}

TEST(StreamRead, AHostFileStandingAt500StillStartsTheStreamAt0) {
    mwdoc::DocBuilder doc;
    doc.Text(Printable(962)); // byte 500 is printable: read from there, the
                              // open would see a prefix
    Logged s(doc.str(), 500);
    EXPECT_EQ(s.Open(), 0);
    EXPECT_EQ(s.Take(), Lines({"tell 500", "seek 0 0", "read 0 2048 -> 1000"}));
    EXPECT_EQ(s.proc->textBase, 0u);
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.Take(), Lines({"tell 1000", "read 1000 2048 -> 0"}));
    EXPECT_EQ(s.log(), StartAnnouncement() + Chars(Printable(962)) +
                           Lines({"OutBreak 1 0", "OutBreak 2 0"}));
}

// ------------------------------------------------------------------ failures

TEST(StreamRead, AFailedReadIsTheEndOfTheDataAndItsCountIsDiscarded) {
    // The second read fails once (the memory file claims 12345 bytes). The
    // byte asked for yields -1; the next byte tries again at 2048 and gets
    // data. The text body counts the -1 as one of its bytes, so it ends one
    // file byte early, that byte is taken as the next header's flags, and the
    // header is cut short.
    const std::string body = Printable(2962);
    Logged s(ThreeThousand());
    s.file.fault = {mwtest::Op::Read, 1, false};
    s.Open();
    EXPECT_EQ(s.Read(), MWMAC_END);
    Log expected = {"tell 0", "read 0 2048 -> 2048", "tell 2048", "read 2048 2048 fail",
                    "tell 2048", "read 2048 2048 -> 952"};
    for (int i = 0; i < 5; ++i)
        expected = expected + Lines({"tell 3000", "read 3000 2048 -> 0"});
    EXPECT_EQ(s.Take(), expected);
    EXPECT_EQ(s.log(), StartAnnouncement() + Chars(body.substr(0, 2961)) +
                           Lines({"OutBreak 1 0", "OutFailure 1"}));
}

TEST(StreamRead, AHostWhoseReadAlwaysFailsGivesAnEmptyDocument) {
    Logged s(ThreeThousand());
    s.file.fault = {mwtest::Op::Read, 0, true};
    s.Open();
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 fail", "seek 0 160"}));
    EXPECT_EQ(s.proc->textBase, 128u);
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.Take(), Lines({"tell 160", "read 160 2048 fail"}));
    EXPECT_EQ(s.log(), StartAnnouncement() + Lines({"OutBreak 2 0"}));
}

TEST(StreamRead, AFailedTellCountsAsAPositionElsewhereSoEveryFillSeeks) {
    Logged s(ThreeThousand());
    s.file.fault = {mwtest::Op::Tell, 0, true};
    s.Open();
    s.Read();
    EXPECT_EQ(s.Take(), Lines({"tell fail", "seek 0 0", "read 0 2048 -> 2048", "tell fail",
                               "seek 0 2048", "read 2048 2048 -> 952", "tell fail", "seek 0 3000",
                               "read 3000 2048 -> 0"}));
    EXPECT_EQ(s.log(), StartAnnouncement() + Chars(Printable(2962)) +
                           Lines({"OutBreak 1 0", "OutBreak 2 0"}));
    EXPECT_EQ(s.Tell(), 3001u);
}

TEST(StreamRead, ATellFailingOnceMakesOneSeek) {
    Logged s(ThreeThousand());
    s.file.fault = {mwtest::Op::Tell, 1, false};
    s.Open();
    s.Read();
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> 2048", "tell fail", "seek 0 2048",
                               "read 2048 2048 -> 952", "tell 3000", "read 3000 2048 -> 0"}));
}

// ------------------------------------------------------- reads past the end

struct PastEndCase {
    size_t have; // body bytes the file holds of the 65534 the header states
};

class StreamFarPastTheEnd : public ::testing::TestWithParam<PastEndCase> {};

// A text body of 65534 bytes of which the file holds only `have`: the record
// loop asks for every missing byte, far more than 32,768 of them. Each must
// yield -1 (nothing reaches OutChar) and never a byte of the old buffer,
// whose stale tail still holds printable bytes of an earlier block.
TEST_P(StreamFarPastTheEnd, EveryByteAfterTheEndYieldsMinusOne) {
    const size_t have = GetParam().have;
    const std::string bytes = Printable(have);
    mwdoc::DocBuilder doc;
    doc.Header(0x20, 0, 0, 0, 65534).Raw(mwdoc::Bytes(bytes.begin(), bytes.end()));
    const uint32_t end = static_cast<uint32_t>(doc.size());
    Logged s(doc.str());
    s.Open();
    s.Take();
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.log(), StartAnnouncement() + Chars(Printable(have)) +
                           Lines({"OutBreak 1 0", "OutBreak 2 0"}));

    // After the data ended, every byte asked for ran a whole fill at the end
    // offset (a tell and a read, no seek): 65534 - have body bytes and the
    // next header's flags.
    const Log log = s.Take();
    const size_t asked = 65534 - have + 1;
    ASSERT_GE(log.size(), 2 * asked);
    const size_t from = log.size() - 2 * asked;
    for (size_t i = from; i < log.size(); i += 2) {
        ASSERT_EQ(log[i], "tell " + std::to_string(end)) << "entry " << i;
        ASSERT_EQ(log[i + 1], "read " + std::to_string(end) + " 2048 -> 0") << "entry " << i;
    }
    for (const std::string &line : log)
        ASSERT_EQ(line.rfind("seek", 0), std::string::npos) << line;

    // The position counted the bytes asked for and then stopped advancing,
    // at most 32,768 bytes past the end.
    const uint32_t stopped = s.Tell();
    EXPECT_GE(stopped, end + 32767u);
    EXPECT_LE(stopped, end + 32768u);

    // Reading on: the same end, the same position, still no byte.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.Read(), MWMAC_END);
        EXPECT_EQ(s.Take(), Lines({"tell " + std::to_string(end),
                                   "read " + std::to_string(end) + " 2048 -> 0"}));
        EXPECT_EQ(s.Tell(), stopped);
    }
    s.TakeChars();
    s.TakeLines();

    // The stream is not stuck: a seek back to the first record misses (the
    // buffer is empty) and the document reads again from there.
    EXPECT_EQ(s.Seek(32), 0);
    EXPECT_EQ(s.Take(), Lines({"seek 0 32"}));
    EXPECT_EQ(s.Tell(), 32u);
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.TakeChars(), Printable(have));
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamFarPastTheEnd,
                         ::testing::Values(PastEndCase{2962}, // last block 952 of 2048 bytes
                                           PastEndCase{4058}, // last block full
                                           PastEndCase{10}, PastEndCase{0}),
                         [](const ::testing::TestParamInfo<PastEndCase> &test) {
                             return "have_" + std::to_string(test.param.have);
                         });

TEST(StreamRead, AHostThatDeliversDataAgainIsReadFromWhereTheDataEnded) {
    // The file grows while the stream stands in the Ended state: the next
    // byte asked for fills from the end offset.
    mwdoc::DocBuilder doc;
    doc.Text("ab");
    Logged s(doc.str());
    s.Open();
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.TakeChars(), "ab");
    mwdoc::DocBuilder more;
    more.Text("cd");
    s.file.data += more.str().substr(32); // one more record
    s.Take();
    // The stream counted the flags byte it asked for at the end; the grown
    // file is read from the end offset, so the new record is seen whole.
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.TakeChars(), "cd");
    EXPECT_EQ(s.Take(), Lines({"tell 40", "read 40 2048 -> 8", "tell 48", "read 48 2048 -> 0"}));
}

} // namespace
