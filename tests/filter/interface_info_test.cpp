// VwGetInfo: every item with its exact width. The host's buffer
// is filled with a sentinel, so the bytes after an item's width are seen to
// keep it; items outside 1 to 13 write nothing at all.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "mwmac.h"
#include "test_names.h"

namespace {

// No byte of the fixed answers and no ASCII character equals 0xA5, so a byte the filter failed to
// write can't pass for a right one.
constexpr unsigned char kSentinel = 0xA5;
// Must exceed the widest answer, the twelve bytes of item 8; at least twenty sentinel bytes then
// remain to show a write past the end.
constexpr size_t kRoom = 32;

// Copying the word's memory keeps the machine's own byte order: 400 (0x0190) becomes 0x90, 0x01 on
// a little-endian machine and 0x01, 0x90 on a big-endian one.
std::vector<unsigned char> U16(uint16_t v) {
    std::vector<unsigned char> b(2);
    std::memcpy(b.data(), &v, 2);
    return b;
}
std::vector<unsigned char> U32(uint32_t v) {
    std::vector<unsigned char> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

struct Answer {
    uint32_t result;
    std::array<unsigned char, kRoom> bytes;
};

// Each call gets a newly filled buffer, so nothing left by an earlier item can hide a missing or
// extra write.
Answer Ask(uint32_t item) {
    Answer a;
    a.bytes.fill(kSentinel);
    a.result = VwGetInfo(a.bytes.data(), item);
    return a;
}

struct FixedItem {
    uint32_t item;
    // Its length matters as much as its bytes: the test takes size() as the item's width and
    // expects the sentinel from there on.
    std::vector<unsigned char> value; // in the machine's byte order
};
// Printed by its fields: the struct has padding, which must not be read.
void PrintTo(const FixedItem &c, std::ostream *os) { *os << "item " << c.item; }

class InfoFixedItem : public ::testing::TestWithParam<FixedItem> {};

TEST_P(InfoFixedItem, WritesItsValueWithExactlyItsWidth) {
    const FixedItem &c = GetParam();
    const Answer a = Ask(c.item);
    EXPECT_EQ(a.result, 1u);
    // For item 1 this compares bytes 0 and 1 with 36 and requires the sentinel in bytes 2 to 31.
    for (size_t i = 0; i < kRoom; ++i) {
        if (i < c.value.size()) {
            EXPECT_EQ(a.bytes[i], c.value[i]) << "byte " << i;
        } else {
            EXPECT_EQ(a.bytes[i], kSentinel) << "byte " << i << " written";
        }
    }
    // The high half of the 32-bit argument is not read.
    for (uint32_t high : {0x10000u, 0xFFFF0000u, 0x80000000u, 0x12340000u}) {
        const Answer b = Ask(c.item | high);
        EXPECT_EQ(b.result, 1u) << std::hex << (c.item | high);
        // Compares the whole buffer, so the width is checked again along with the value.
        EXPECT_EQ(b.bytes, a.bytes) << std::hex << (c.item | high);
    }
}

// U16 or U32 sets the expected width, even for a zero: item 3 must write two zero bytes, item 13
// four. Items 8 and 9 are left out because their text depends on the build; they have tests of
// their own below.
INSTANTIATE_TEST_SUITE_P(
    Items, InfoFixedItem,
    ::testing::Values(FixedItem{1, U16(36)}, FixedItem{2, U16(48)}, FixedItem{3, U16(0)},
                      FixedItem{4, U16(400)}, FixedItem{5, U16(440)}, FixedItem{6, U16(1)},
                      FixedItem{7, U16(1060)}, FixedItem{10, U16(0)}, FixedItem{11, U16(0)},
                      FixedItem{12, U32(0x12345678u)}, FixedItem{13, U32(0)}),
    [](const ::testing::TestParamInfo<FixedItem> &test) {
        return "item_" + std::to_string(test.param.item);
    });

TEST(Info, Item12IsOneNativeWord) {
    const Answer a = Ask(12);
    uint32_t v;
    std::memcpy(&v, a.bytes.data(), 4);
    EXPECT_EQ(v, 0x12345678u);
    const uint16_t probe = 1;
    // The lowest byte of 1 comes first only on a little-endian machine. Elsewhere the byte checks
    // are skipped and the comparison of the whole word above stands alone.
    if (*reinterpret_cast<const unsigned char *>(&probe) == 1) {
        EXPECT_EQ(a.bytes[0], 0x78);
        EXPECT_EQ(a.bytes[1], 0x56);
        EXPECT_EQ(a.bytes[2], 0x34);
        EXPECT_EQ(a.bytes[3], 0x12);
    }
}

TEST(Info, TheFileTypeTableHasOneRowAndItem7WritesOneWord) {
    const Answer count = Ask(6);
    uint16_t rows;
    std::memcpy(&rows, count.bytes.data(), 2);
    EXPECT_EQ(rows, 1);
    const Answer types = Ask(7);
    uint16_t type;
    std::memcpy(&type, types.bytes.data(), 2);
    EXPECT_EQ(type, MWMAC_FILE_TYPE_NUMBER);
    // The row count from item 6 gives the width of item 7, two bytes a row: with one row the
    // sentinel must begin at byte 2.
    for (size_t i = 2u * rows; i < kRoom; ++i)
        EXPECT_EQ(types.bytes[i], kSentinel) << i;
}

// Items outside 1 to 13 answer 0 and leave every byte alone.
class InfoUnknownItem : public ::testing::TestWithParam<uint32_t> {};

TEST_P(InfoUnknownItem, WritesNothingAndAnswersZero) {
    const Answer a = Ask(GetParam());
    EXPECT_EQ(a.result, 0u);
    for (size_t i = 0; i < kRoom; ++i)
        EXPECT_EQ(a.bytes[i], kSentinel) << "byte " << i;
}

// The values above 0xFFFF are refused for their low halves: 0x10000 and 0xFFFF0000 leave 0,
// 0x1000E leaves 14, 0xFFFFFFFF leaves 0xFFFF.
INSTANTIATE_TEST_SUITE_P(Items, InfoUnknownItem,
                         ::testing::Values(0u, 14u, 15u, 100u, 0x7FFFu, 0x8000u, 0xFFFFu,
                                           0x10000u, 0x1000Eu, 0xFFFFFFFFu, 0xFFFF0000u),
                         [](const ::testing::TestParamInfo<uint32_t> &test) { return mwtest::HexName(test.param); });

TEST(Info, Item0x10001IsItem1) {
    const Answer a = Ask(0x10001u);
    EXPECT_EQ(a.result, 1u);
    uint16_t v;
    std::memcpy(&v, a.bytes.data(), 2);
    EXPECT_EQ(v, 36);
    EXPECT_EQ(a.bytes[2], kSentinel);
}

// In calendar order from 0, because the index is also used as tm_mon.
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The cast is needed where char is signed: a leftover sentinel would be negative there, and
// std::isdigit is undefined for negative values other than EOF.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

TEST(Info, Item8IsTheBuildDateInTwelveBytes) {
    const Answer a = Ask(8);
    // Stops here on failure, since parsing a buffer of sentinels would only add misleading errors.
    ASSERT_EQ(a.result, 1u);
    EXPECT_EQ(a.bytes[11], 0) << "the twelfth byte is the terminating zero";
    for (size_t i = 12; i < kRoom; ++i)
        EXPECT_EQ(a.bytes[i], kSentinel) << "byte " << i << " written";
    // The explicit length keeps the string at eleven characters even if the terminating zero is
    // missing.
    const std::string date(reinterpret_cast<const char *>(a.bytes.data()), 11);

    // "Mmm dd yyyy": a month abbreviation, a space, the day in two characters
    // (a space before a one-digit day), a space, four digits.
    int month = -1;
    for (int m = 0; m < 12; ++m)
        if (date.compare(0, 3, kMonths[m]) == 0)
            month = m;
    EXPECT_GE(month, 0) << "month of \"" << date << "\"";
    EXPECT_EQ(date[3], ' ') << date;
    const bool oneDigit = date[4] == ' ';
    EXPECT_TRUE(oneDigit || (date[4] >= '1' && date[4] <= '3')) << date;
    EXPECT_TRUE(IsDigit(date[5])) << date;
    // A day field of " 5" gives 0 * 10 + 5 = 5, and "15" gives 1 * 10 + 5 = 15. A field such as
    // "39" passes the character checks and is caught by the upper limit below.
    const int day = (oneDigit ? 0 : date[4] - '0') * 10 + (date[5] - '0');
    EXPECT_GE(day, 1) << date;
    EXPECT_LE(day, 31) << date;
    if (oneDigit) {
        EXPECT_LE(day, 9) << "a one-digit day is padded with a space";
    } else {
        EXPECT_GE(day, 10) << "a one-digit day is padded with a space, not with a 0";
    }
    EXPECT_EQ(date[6], ' ') << date;
    for (int i = 7; i < 11; ++i)
        EXPECT_TRUE(IsDigit(date[static_cast<size_t>(i)])) << date;
}

TEST(Info, Item9IsTheBuildTimeInNineBytes) {
    const Answer a = Ask(9);
    ASSERT_EQ(a.result, 1u);
    EXPECT_EQ(a.bytes[8], 0);
    for (size_t i = 9; i < kRoom; ++i)
        EXPECT_EQ(a.bytes[i], kSentinel) << "byte " << i << " written";
    const std::string time(reinterpret_cast<const char *>(a.bytes.data()), 8);
    // "hh:mm:ss" on the 24-hour clock.
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
        EXPECT_TRUE(IsDigit(time[i])) << time;
    EXPECT_EQ(time[2], ':') << time;
    EXPECT_EQ(time[5], ':') << time;
    EXPECT_LE(std::stoi(time.substr(0, 2)), 23) << time;
    EXPECT_LE(std::stoi(time.substr(3, 2)), 59) << time;
    EXPECT_LE(std::stoi(time.substr(6, 2)), 60) << time; // a leap second at most
}

TEST(Info, TheBuildStampIsAMomentThatHasPassed) {
    const Answer d = Ask(8), t = Ask(9);
    const std::string date(reinterpret_cast<const char *>(d.bytes.data()), 11);
    const std::string time(reinterpret_cast<const char *>(t.bytes.data()), 8);
    std::tm tm{};
    for (int m = 0; m < 12; ++m)
        if (date.compare(0, 3, kMonths[m]) == 0)
            tm.tm_mon = m;
    // std::stoi skips leading white space, so the padded field " 5" reads as 5.
    tm.tm_mday = std::stoi(date.substr(4, 2));
    // tm_year counts from 1900.
    tm.tm_year = std::stoi(date.substr(7, 4)) - 1900;
    tm.tm_hour = std::stoi(time.substr(0, 2));
    tm.tm_min = std::stoi(time.substr(3, 2));
    tm.tm_sec = std::stoi(time.substr(6, 2));
    // A negative value makes mktime work out whether daylight saving time applied on that date; a
    // fixed 0 could put a summer stamp an hour off.
    tm.tm_isdst = -1;
    const std::time_t built = std::mktime(&tm); // the compiler's stamp is local time
    ASSERT_NE(built, static_cast<std::time_t>(-1));
    // The 60 seconds tolerate a stamp slightly ahead of the clock this test reads.
    EXPECT_LE(built, std::time(nullptr) + 60) << date << " " << time << " lies in the future";
    EXPECT_GE(tm.tm_year + 1900, 2000);
    // The stamp is fixed text: asked again, it is the same.
    EXPECT_EQ(Ask(8).bytes, d.bytes);
    EXPECT_EQ(Ask(9).bytes, t.bytes);
}

} // namespace
