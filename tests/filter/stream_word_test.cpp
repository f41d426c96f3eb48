// The word reader at the end of the data, seen through a
// character-format run whose font number (a big-endian word) is cut off by
// the end of the file: the run is applied with what the reads yield, so the
// word reaches the host as OutFont.
//   data ends before the high byte: 0xFEFF
//   data ends after the high byte:  high * 256 - 1 (0xFFFF when high is 0)
//   high byte missing, data again:  0xFF00 + low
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

// A missing style byte reads -1: all seven attributes come on, in the change
// report's order.
const Log kAllAttributesOn = {"OutProperty 8 2 1 0", "OutProperty 8 3 1 0", "OutProperty 8 4 1 0",
                              "OutProperty 8 7 1 0", "OutProperty 8 8 1 0", "OutProperty 8 10 1 0",
                              "OutProperty 8 11 1 0"};

struct WordCase {
    const char *name;
    mwdoc::Bytes tail; // the bytes of the run after its value 2 that the file holds
    uint32_t font;     // the word the font number reads as
};
// Printed by its fields: the struct has padding, which must not be read.
void PrintTo(const WordCase &c, std::ostream *os) { *os << c.name; }

class StreamWordAtTheEnd : public ::testing::TestWithParam<WordCase> {};

TEST_P(StreamWordAtTheEnd, TheFontWordTakesTheWordReadersValue) {
    const WordCase &c = GetParam();
    mwdoc::DocBuilder doc;
    doc.Header(0x20, 0, 0, 0, 7).Raw({'A', 0x02}).Raw(c.tail); // 'A' and a six-byte run
    Logged s(doc.str());
    s.Open();
    EXPECT_EQ(s.Read(), MWMAC_END);
    // The size reads -1 too: the height is -2, 0xFFFE.
    EXPECT_EQ(s.log(), StartAnnouncement() + Chars("A") + kAllAttributesOn +
                           Lines({"OutHeight 65534", "OutFont " + std::to_string(c.font),
                                  "OutBreak 1 0", "OutBreak 2 0"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamWordAtTheEnd,
    ::testing::Values(WordCase{"EndedBeforeTheHighByte", {}, 0xFEFF},
                      WordCase{"HighByte00ThenEnd", {0x00}, 0xFFFF},
                      WordCase{"HighByte01ThenEnd", {0x01}, 0x00FF},
                      WordCase{"HighByte14ThenEnd", {0x14}, 0x13FF},
                      WordCase{"HighByteFFThenEnd", {0xFF}, 0xFEFF},
                      WordCase{"BothBytesPresent", {0x01, 0x2C}, 300},
                      WordCase{"BothBytesFF", {0xFF, 0xFF}, 0xFFFF}),
    [](const ::testing::TestParamInfo<WordCase> &test) { return std::string(test.param.name); });

// The run's value 2 is the last byte of the first block; the read of the
// second block fails once, so the high byte reads -1; the low byte's read
// tries again and gets the block: the word is 0xFF00 + its first byte. The
// rest of the run shifts by one byte.
std::string RunAcrossTheBlockBoundary() {
    mwdoc::DocBuilder doc;
    doc.Header(0x20, 0, 0, 0, 2009 + 6).Raw(mwdoc::Bytes(2009, 'a')).Raw({0x02});
    EXPECT_EQ(doc.size(), 2048u);
    doc.Raw({0x2A, 0x14, 0x0C, 0x01}); // the run's last byte is missing from the file
    return doc.str();
}

TEST(StreamWord, HighByteMissingAndDataAgainGives0xFF00PlusLow) {
    Logged s(RunAcrossTheBlockBoundary());
    s.file.fault = {mwtest::Op::Read, 1, false};
    s.Open();
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> 2048", "tell 2048", "read 2048 2048 fail",
                               "tell 2048", "read 2048 2048 -> 4", "tell 2052",
                               "read 2052 2048 -> 0"}));
    // font 0xFF2A; size 0x14 (height 40); style 0x0C (run bits 0x04 and
    // 0x08: codes 4 and 7).
    EXPECT_EQ(s.log(), StartAnnouncement() + Chars(std::string(2009, 'a')) +
                           Lines({"OutProperty 8 4 1 0", "OutProperty 8 7 1 0", "OutHeight 40",
                                  "OutFont 65322", "OutBreak 1 0", "OutBreak 2 0"}));
}

TEST(StreamWord, TheSameRunWithoutTheFailure) {
    Logged s(RunAcrossTheBlockBoundary());
    s.Open();
    EXPECT_EQ(s.Read(), MWMAC_END);
    EXPECT_EQ(s.Take(), Lines({"tell 0", "read 0 2048 -> 2048", "tell 2048", "read 2048 2048 -> 4",
                               "tell 2052", "read 2052 2048 -> 0", "tell 2052",
                               "read 2052 2048 -> 0"}));
    // font 0x2A14, size 12 (height 24, unchanged), style 0x01 (bold).
    EXPECT_EQ(s.log(), StartAnnouncement() + Chars(std::string(2009, 'a')) +
                           Lines({"OutProperty 8 2 1 0", "OutFont 10772", "OutBreak 1 0",
                                  "OutBreak 2 0"}));
}

} // namespace
