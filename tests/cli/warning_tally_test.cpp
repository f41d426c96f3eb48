// A run's warnings, one line a kind: which warnings are one kind, and the
// lines a tally gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "warning_tally.h"

namespace {

// A kind is the warning's text with its numbers blanked, so two warnings are one kind when
// WarningKind gives the same string for both.
TEST(WarningKind, NumbersLeftOutWordsKept) {
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"the record at offset 0x3C runs 36 bytes past the end", "the record at offset 0xB2 runs 5 bytes past the end",
         true},
        {"picture 3 is drawn in part: a QuickTime image", "picture 12 is drawn in part: a QuickTime image", true},
        {"font 7 has no name", "font 7 has no name", true},
        {"font 7 has no name", "font 7 has a name", false},
        {"picture 3 is drawn in part: a QuickTime image", "picture 3 is drawn in part: a region", false},
        // 0x followed by no hexadecimal digit is a word, not a number.
        {"0xZ", "0x1", false},
        {"size 0X1f", "size 42", true},
        {"", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        // Comparing the two results with each other leaves the replacement mark out of the table;
        // the check after the loop pins that mark.
        EXPECT_EQ(mwcli::WarningKind(c.a) == mwcli::WarningKind(c.b), c.same);
    }
    // A hexadecimal number goes as a whole, prefix included: 0x3C becomes one #, and the comma
    // after it stays.
    EXPECT_EQ(mwcli::WarningKind("at 0x3C, 36 bytes"), "at #, # bytes");
}

TEST(WarningTally, OneLineAKindInTheOrderMet) {
    const struct {
        // Documents are added in this order, which need not be the order of their places.
        const char *what;
        // In the order they end: their place in the run is their number.
        std::vector<std::pair<std::string, std::vector<std::string>>> documents;
        // An empty list here also means that the tally must report itself empty.
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing", {{"a.mwd", {}}}, {}},
        {"one document: its own line", {{"a.mwd", {"cut at 0x10"}}}, {"a.mwd: warning: cut at 0x10"}},
        {"the same kind in three: the first with the count",
         {{"a.mwd", {"cut at 0x10"}}, {"b.mwd", {}}, {"c.mwd", {"cut at 0x20"}}, {"d.mwd", {"cut at 0x30"}}},
         {"warning in 3 documents (the first a.mwd; -v names each): cut at 0x10"}},
        {"a document says a kind twice: counted once",
         {{"a.mwd", {"font 3 has no name", "font 5 has no name"}}, {"b.mwd", {"font 3 has no name"}}},
         {"warning in 2 documents (the first a.mwd; -v names each): font 3 has no name"}},
        {"two kinds: each its line, in the order first met",
         {{"a.mwd", {"picture 1 is drawn in part: a region"}},
          {"b.mwd", {"cut at 0x10", "picture 2 is drawn in part: a region"}},
          {"c.mwd", {"cut at 0x30"}}},
         {"warning in 2 documents (the first a.mwd; -v names each): picture 1 is drawn in part: a region",
          "warning in 2 documents (the first b.mwd; -v names each): cut at 0x10"}},
        {"ended out of order: the first by place speaks, and comes first",
         {{"3.mwd", {"cut at 0x30"}}, {"1.mwd", {"picture 1 is drawn in part: a region", "cut at 0x10"}},
          {"2.mwd", {"cut at 0x20"}}},
         {"1.mwd: warning: picture 1 is drawn in part: a region",
          "warning in 3 documents (the first 1.mwd; -v names each): cut at 0x10"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new tally for each case, or counts from the case before would carry over.
        mwcli::WarningTally tally;
        for (const auto &[name, warnings] : c.documents) {
            // A leading digit is the place itself, so 3.mwd, 1.mwd and 2.mwd are added as 3, 1 and
            // 2; any other name takes its first character's code, which keeps a to d in order.
            // Places may have gaps.
            const size_t place = name[0] >= '0' && name[0] <= '9' ? size_t(name[0] - '0') : size_t(name[0]);
            tally.Add(place, name, warnings);
        }
        // In the out-of-order case the cut warnings come from places 3, 1 and 2: the count is 3,
        // and the line quotes 0x10 from place 1, although 0x30 was added first.
        EXPECT_EQ(tally.Lines(), c.lines);
        // Adding a document with no warnings must leave the tally empty, as the first case shows.
        EXPECT_EQ(tally.empty(), c.lines.empty());
    }
}

} // namespace
