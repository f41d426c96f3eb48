// Stream seeks through the exports: VwStreamSeek and VwStreamTell
// from the host, and the relative seeks the record loop makes for other
// records and for items (value 5) inside a text body. A seek inside the
// buffer calls nothing of the host; a seek outside it, including to exactly
// the first byte after it, seeks the host file at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_helpers.h"

using namespace streamtest;
using mwtest::Lines;
using mwtest::operator+;

namespace {

constexpr int kRecords = 371; // 32 + 8 * 371 = 3000 bytes

// ------------------------------------------------- VwStreamSeek: hit or miss

struct SeekCase {
    const char *name;
    int prime;        // -1, or a record to seek to and read first (moves the buffer)
    uint32_t target;  // the position given to VwStreamSeek
    Log atSeek;       // the host calls the seek makes
    Log atRead;       // the host calls of the one read that follows
    int record;       // the record that read yields; -1: the end of the data
};
// Printed by its fields: the struct has padding, which must not be read.
void PrintTo(const SeekCase &c, std::ostream *os) { *os << c.name; }

class StreamSeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(StreamSeek, HitsCallNothingAndMissesSeekTheHostAtOnce) {
    const SeekCase &c = GetParam();
    Logged s(Ladder(kRecords));
    s.StopAtParagraphs();
    s.Open();
    ASSERT_EQ(s.Read(), 0); // record 0; the buffer holds bytes 0 to 2047
    ASSERT_EQ(s.TakeChars(), LadderId(0));
    if (c.prime >= 0) {
        ASSERT_EQ(s.Seek(LadderAt(c.prime)), 0);
        ASSERT_EQ(s.Read(), 0);
        ASSERT_EQ(s.TakeChars(), LadderId(c.prime));
    }
    s.Take();

    EXPECT_EQ(s.Seek(c.target), 0);
    EXPECT_EQ(s.Take(), c.atSeek);
    EXPECT_EQ(s.Tell(), c.target);
    EXPECT_TRUE(s.Take().empty());

    const MwStatus status = s.Read();
    EXPECT_EQ(s.Take(), c.atRead);
    if (c.record >= 0) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(s.TakeChars(), LadderId(c.record));
        EXPECT_EQ(s.Tell(), c.target + 8);
    } else {
        EXPECT_EQ(status, MWMAC_END);
        EXPECT_EQ(s.TakeChars(), "");
        EXPECT_EQ(s.TakeLines().back(), "OutBreak 2 0");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamSeek,
    ::testing::Values(
        // Buffer [0, 2048).
        SeekCase{"BackToTheFirstRecord", -1, LadderAt(0), {}, {}, 0},
        SeekCase{"TheCurrentPosition", -1, LadderAt(1), {}, {}, 1},
        SeekCase{"ForwardInside", -1, LadderAt(121), {}, {}, 121},
        SeekCase{"TheLastRecordInside", -1, LadderAt(251), {}, {}, 251},
        SeekCase{"ExactlyTheEndOfTheBuffer", -1, 2048, {"seek 0 2048"},
                 {"tell 2048", "read 2048 2048 -> 952"}, 252},
        SeekCase{"BeyondTheBuffer", -1, LadderAt(321), {"seek 0 2600"},
                 {"tell 2600", "read 2600 2048 -> 400"}, 321},
        // Buffer [2600, 3000) after a miss to 2600.
        SeekCase{"ExactlyTheBufferStart", 321, LadderAt(321), {}, {}, 321},
        SeekCase{"JustBelowTheBuffer", 321, LadderAt(320), {"seek 0 2592"},
                 {"tell 2592", "read 2592 2048 -> 408"}, 320},
        SeekCase{"FarBelowTheBuffer", 321, LadderAt(0), {"seek 0 32"},
                 {"tell 32", "read 32 2048 -> 2048"}, 0},
        SeekCase{"TheLastRecordOfTheFile", 321, LadderAt(370), {}, {}, 370},
        SeekCase{"TheEndOfTheData", 321, 3000, {"seek 0 3000"},
                 {"tell 3000", "read 3000 2048 -> 0"}, -1}),
    [](const ::testing::TestParamInfo<SeekCase> &test) { return std::string(test.param.name); });

TEST(StreamSeekHost, AHitAndReadingOnPastTheBufferMakeNoHostSeekAtAll) {
    Logged s(Ladder(kRecords));
    s.StopAtParagraphs();
    s.Open();
    for (int k = 0; k < 10; ++k)
        ASSERT_EQ(s.Read(), 0);
    s.TakeChars();
    s.Take();
    // Back into the buffer, then on past its end: the file still stands at
    // 2048, where the last read left it, and the fill reads there.
    EXPECT_EQ(s.Seek(LadderAt(250)), 0);
    std::string got;
    for (int k = 250; k < 254; ++k) {
        ASSERT_EQ(s.Read(), 0);
        got += s.TakeChars();
    }
    EXPECT_EQ(got, LadderId(250) + LadderId(251) + LadderId(252) + LadderId(253));
    EXPECT_EQ(s.Take(), Lines({"tell 2048", "read 2048 2048 -> 952"}));
}

TEST(StreamSeekHost, TellAndSeekMarkAPointThatReadsAlikeAgain) {
    Logged s(Ladder(kRecords));
    s.StopAtParagraphs();
    s.Open();
    std::vector<uint32_t> marks;
    std::vector<std::string> records;
    for (;;) {
        marks.push_back(s.Tell());
        if (s.Read() != 0)
            break;
        records.push_back(s.TakeChars());
    }
    ASSERT_EQ(records.size(), static_cast<size_t>(kRecords));
    for (int k = 0; k < kRecords; ++k)
        ASSERT_EQ(marks[static_cast<size_t>(k)], LadderAt(k)) << k;
    // Back to marks in an order that crosses blocks both ways.
    for (int k : {370, 0, 251, 252, 5, 300, 251, 253, 1}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(s.Seek(marks[static_cast<size_t>(k)]), 0);
        EXPECT_EQ(s.Read(), 0);
        EXPECT_EQ(s.TakeChars(), records[static_cast<size_t>(k)]);
        EXPECT_EQ(s.Tell(), marks[static_cast<size_t>(k) + 1]);
    }
}

TEST(StreamSeekHost, AfterTheEndEverySeekIsAMiss) {
    Logged s(Ladder(20));
    s.Open();
    EXPECT_EQ(s.Read(), MWMAC_END);
    const std::string all = s.TakeChars();
    s.Take();
    // The data has ended: the buffer is empty, so even an offset that was in
    // the last buffer makes a host seek.
    EXPECT_EQ(s.Seek(LadderAt(0)), 0);
    EXPECT_EQ(s.Take(), Lines({"seek 0 32"}));
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.TakeChars(), all);
    EXPECT_EQ(s.Take(), Lines({"tell 32", "read 32 2048 -> 160", "tell 192", "read 192 2048 -> 0"}));
}

// ------------------------------------------------------------ failed seeks

TEST(StreamSeekHost, AFailedSeekReportsMinusOneAndTheNextFillSeeksAgain) {
    Logged s(Ladder(kRecords));
    s.StopAtParagraphs();
    s.Open();
    ASSERT_EQ(s.Read(), 0);
    s.TakeChars();
    s.Take();
    s.file.fault = {mwtest::Op::Seek, s.file.calls[static_cast<int>(mwtest::Op::Seek)], false};
    EXPECT_EQ(s.Seek(LadderAt(321)), MWMAC_END);
    EXPECT_EQ(s.Take(), Lines({"seek 0 2600 fail"}));
    // The stream stands at the requested offset with an empty buffer.
    EXPECT_EQ(s.Tell(), 2600u);
    // The file still stands at 2048: the fill's tell sees that and seeks.
    EXPECT_EQ(s.Read(), 0);
    EXPECT_EQ(s.Take(), Lines({"tell 2048", "seek 0 2600", "read 2600 2048 -> 400"}));
    EXPECT_EQ(s.TakeChars(), LadderId(321));
    EXPECT_EQ(s.Tell(), 2608u);
}

TEST(StreamSeekHost, WhenTheHostCannotSeekTheBytesCountFromTheRequestedOffset) {
    Logged s(Ladder(kRecords));
    s.StopAtParagraphs();
    s.Open();
    ASSERT_EQ(s.Read(), 0);
    s.TakeChars();
    s.Take();
    s.file.fault = {mwtest::Op::Seek, 0, true};
    EXPECT_EQ(s.Seek(LadderAt(321)), MWMAC_END);
    EXPECT_EQ(s.Read(), 0);
    // The fill's seek fails too (its status is not examined) and the read
    // takes the bytes where the file stands, 2048, counting them from 2600.
    EXPECT_EQ(s.Take(), Lines({"seek 0 2600 fail", "tell 2048", "seek 0 2600 fail",
                               "read 2048 2048 -> 952"}));
    EXPECT_EQ(s.TakeChars(), LadderId(252));
    EXPECT_EQ(s.Tell(), 2608u);
    // A hit needs no host seek, so it succeeds whatever the host can do.
    EXPECT_EQ(s.Seek(2600), 0);
    EXPECT_TRUE(s.Take().empty());
    EXPECT_EQ(s.Read(), 0);
    EXPECT_EQ(s.TakeChars(), LadderId(252));
}

TEST(StreamSeekHost, APositionBeyondTwoGigabytesIsPassedAsTheSignedOffset) {
    Logged s(Ladder(4));
    s.Open();
    s.Take();
    // 0x80000000 reaches the host as the offset -2147483648, which the memory
    // file refuses; the stream still stands at 0x80000000.
    EXPECT_EQ(s.Seek(0x80000000u), MWMAC_END);
    EXPECT_EQ(s.Take(), Lines({"seek 0 -2147483648"}));
    EXPECT_EQ(s.Tell(), 0x80000000u);
}

// ------------------------------------------------------------ relative seeks

TEST(StreamRelative, AnOtherRecordInsideTheBufferIsSkippedWithoutTheHost) {
    mwdoc::DocBuilder doc;
    doc.Text("A");
    doc.Header(0x01, 0, 0, 0, 100).Raw(mwdoc::Bytes(100, 'x'));
    doc.Header(0x03, 0, 0, 0, 0); // a relative seek of 0 in the middle: a hit
    doc.Text("B");
    Logged s(doc.str());
    s.Open();
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.TakeChars(), "AB");
    const std::string end = std::to_string(doc.size());
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> " + end, "tell " + end,
                               "read " + end + " 2048 -> 0"}));
}

TEST(StreamRelative, ARelativeSeekOf0WhenTheBufferIsUsedUpIsAMiss) {
    // A text record without a paragraph end fills the first block up to 2042,
    // and an other record of length 0 has its header in bytes 2042 to 2047:
    // its skip of 0 bytes comes with nothing of the buffer left, so it is a
    // miss and seeks the file to 2048, where it already stands.
    mwdoc::DocBuilder doc;
    doc.Text(Printable(2004), false);
    ASSERT_EQ(doc.size(), 2042u);
    doc.Header(0x01, 0, 0, 0, 0);
    doc.Text("Z");
    Logged s(doc.str());
    s.Open();
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.TakeChars(), Printable(2004) + "Z");
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> 2048", "seek 0 2048", "tell 2048",
                               "read 2048 2048 -> 7", "tell 2055", "read 2055 2048 -> 0"}));
}

TEST(StreamRelative, ASkipAcrossTheBufferEndSeeksTheHostThere) {
    mwdoc::DocBuilder doc;
    doc.Text("A");
    doc.Header(0x01, 0, 0, 0, 3000).Raw(mwdoc::Bytes(3000, 'x')); // header at 39, body 45..3044
    doc.Text("Q");
    Logged s(doc.str());
    s.Open();
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.TakeChars(), "AQ");
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> 2048", "seek 0 3045", "tell 3045",
                               "read 3045 2048 -> 7", "tell 3052", "read 3052 2048 -> 0"}));
}

TEST(StreamRelative, AnItemInsideTheBufferIsPassedOverWithoutTheHost) {
    mwdoc::DocBuilder doc;
    doc.Text(mwdoc::TextBody().Chars("A").Item('i').Chars("B"));
    Logged s(doc.str());
    s.Open();
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.TakeChars(), "AB");
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> 108", "tell 108", "read 108 2048 -> 0"}));
}

TEST(StreamRelative, AnItemAcrossTheBufferEndSeeksTheHostThere) {
    // The item's value 5 at 2028; its 67 bytes run to 2095; 'W' at 2096.
    mwdoc::DocBuilder doc;
    doc.Text(mwdoc::TextBody().Chars(Printable(1990)).Item('i').Chars("W"));
    Logged s(doc.str());
    s.Open();
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.TakeChars(), Printable(1990) + "W");
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> 2048", "seek 0 2096", "tell 2096",
                               "read 2096 2048 -> 1", "tell 2097", "read 2097 2048 -> 0"}));
}

TEST(StreamRelative, ASkipPastTheEndOfTheDataShowsAsTheEndAtTheNextHeader) {
    mwdoc::DocBuilder doc;
    doc.Header(0x01, 0, 0, 0, 60000);
    Logged s(doc.str());
    s.Open();
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.TakeLines().back(), "OutBreak 2 0");
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> 38", "seek 0 60038", "tell 60038",
                               "read 60038 2048 -> 0"}));
    EXPECT_EQ(s.Tell(), 60039u);
}

TEST(StreamRelative, ASkipThatHitsAndReadingOnPastTheBufferMakeNoHostSeek) {
    mwdoc::DocBuilder doc;
    doc.Header(0x01, 0, 0, 0, 1000).Raw(mwdoc::Bytes(1000, 'x'));
    doc.Text(Printable(2000));
    Logged s(doc.str());
    s.Open();
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.TakeChars(), Printable(2000));
    const std::string end = std::to_string(doc.size());
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> 2048", "tell 2048",
                               "read 2048 2048 -> " + std::to_string(doc.size() - 2048),
                               "tell " + end, "read " + end + " 2048 -> 0"}));
}

} // namespace
