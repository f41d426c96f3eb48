// Paragraph records: the order of their calls, spacing codes, tab entries,
// alignment letters, indents against rightEdge, lengths that keep the record
// chain in step, records cut short, and the announcement of the indents.
#include "read_helpers.h"

using namespace mwread;
using mwtest::Session;

namespace {

const Log kAnn = mwtest::StartAnnouncement();
const std::string kRecordB = TextRecord(0x20, "B");
const Log kThenB = Chars("B") + Lines({kBreak, kEnd});

std::string Word(int16_t w) {
    return std::string{static_cast<char>(static_cast<uint16_t>(w) >> 8), static_cast<char>(w & 0xFF)};
}

// The 16 bytes ahead of the tab entries; measures in points.
std::string Fields(char alignment, uint8_t spacing, int16_t right, int16_t left, int16_t first) {
    return std::string{alignment, static_cast<char>(spacing)} + std::string(8, '\0') + Word(right) +
           Word(left) + Word(first);
}

// The record of the examples: centred, double spacing, right position 480,
// left indent 36, tab entries 40 48 and 80 90.
const std::string kExample = Fields('C', 3, 480, 36, 0) + Hex("40 48 80 90");
const Log kExampleTabs = {kTabsBegin, Tab(4, 46, 1440), Tab(2, 0, 2880), kTabsEnd};

std::string Para(const std::string &body) { return RecordOf(0x80, body); }

// A body of default fields: left aligned, single spacing, right position
// 540 points (10800 twips), no indents: no calls on the starting format.
std::string Plain(uint8_t spacing = 1) { return Fields('L', spacing, 540, 0, 0); }

} // namespace

TEST(ReadParaFormat, ExampleRecordThenAgain) {
    ExpectTraces({
        {"the record on the starting format", DocStart() + Para(kExample) + kRecordB,
         kAnn + kExampleTabs + Lines({Spacing(480), Align(3), Indents(720, 1200, 0)}) + kThenB},
        {"the same record again: only the tab list",
         DocStart() + Para(kExample) + Para(kExample) + kRecordB,
         kAnn + kExampleTabs + Lines({Spacing(480), Align(3), Indents(720, 1200, 0)}) +
             kExampleTabs + kThenB},
    });
}

// However long the body, the next record header is read where the body
// ends; the calls stay those of the fields read.
TEST(ReadParaFormat, LengthsKeepTheChainInStep) {
    const std::string f = Fields('C', 2, 480, 36, 0);
    const Log changes = {Spacing(360), Align(3), Indents(720, 1200, 0)};
    const Log emptyTabs = {kTabsBegin, kTabsEnd};
    ExpectTraces({
        {"length 16: no tab list", DocStart() + Para(f) + kRecordB, kAnn + changes + kThenB},
        {"length 17: the odd byte is passed over", DocStart() + Para(f + "\x20") + kRecordB,
         kAnn + changes + kThenB},
        {"length 18: one tab", DocStart() + Para(f + Hex("00 24")) + kRecordB,
         kAnn + Lines({kTabsBegin, Tab(1, 0, 720), kTabsEnd}) + changes + kThenB},
        {"length 19: one tab, the odd byte passed over",
         DocStart() + Para(f + Hex("40 48 20")) + kRecordB,
         kAnn + Lines({kTabsBegin, Tab(4, 46, 1440), kTabsEnd}) + changes + kThenB},
        {"length 20: two tabs", DocStart() + Para(f + Hex("40 48 80 90")) + kRecordB,
         kAnn + kExampleTabs + changes + kThenB},
        // Below 16 the fields run into the next header (20 00 00 00 00 01 42),
        // which is still read in its place afterwards.
        {"length 15: the first-line indent's low byte is the next flags",
         DocStart() + Para(f.substr(0, 15)) + kRecordB,
         kAnn + emptyTabs + Lines({Spacing(360), Align(3), Indents(720, 1200, 640)}) + kThenB},
        {"length 14", DocStart() + Para(f.substr(0, 14)) + kRecordB,
         kAnn + emptyTabs + Lines({Spacing(360), Align(3), Indents(720, 1200, 0x2000 * 20)}) +
             kThenB},
        // Length 0: the 16 field bytes are 20 00 00 00 00 01 42 | 20 00 00 00
        // 00 02 43 44 | 20: letter 0x20 (no call), spacing 0, four words
        // dropped, right 0, left 0x0243, first 0x4420.
        {"length 0", DocStart() + Para("") + kRecordB + TextRecord(0x20, "CD") + TextRecord(0x20, "E"),
         kAnn + emptyTabs + Lines({Indents(0x0243 * 20, 10800, 0x4420 * 20)}) + Chars("B") +
             Lines({kBreak}) + Chars("CD") + Lines({kBreak}) + Chars("E") + Lines({kBreak, kEnd})},
        {"length 32784: the tab count wraps below 0",
         DocStart() + Para(f + std::string(32768, '\x20')) + kRecordB,
         kAnn + emptyTabs + changes + kThenB},
        {"length 40000", DocStart() + Para(f + std::string(40000 - 16, '\x20')) + kRecordB,
         kAnn + emptyTabs + changes + kThenB},
    });
}

TEST(ReadParaFormat, SpacingCodes) {
    struct {
        uint8_t code;
        int spacing;
    } codes[] = {{0, 240}, {1, 240}, {4, 240}, {0x82, 240}, {0xFF, 240}, {2, 360}, {3, 480}};
    std::vector<Case> cases;
    for (const auto &c : codes) {
        // After double spacing, so that every code shows its value.
        Log expected = kAnn + Lines({Spacing(480)});
        if (c.spacing != 480)
            expected.push_back(Spacing(c.spacing));
        cases.push_back({"spacing code " + std::to_string(c.code),
                         DocStart() + Para(Plain(3)) + Para(Plain(c.code)) + kRecordB,
                         expected + kThenB});
    }
    cases.push_back({"spacing code 2 on the starting format",
                     DocStart() + Para(Plain(2)) + kRecordB, kAnn + Lines({Spacing(360)}) + kThenB});
    cases.push_back({"spacing code 0 on the starting format: no change",
                     DocStart() + Para(Plain(0)) + kRecordB, kAnn + kThenB});
    ExpectTraces(cases);
}

TEST(ReadParaFormat, TabEntries) {
    const std::string entries = Hex("00 24 40 48 80 90 C0 7B 3F FF 30 00 FF FF 00 00 4F FF");
    const Log tabs = {kTabsBegin,        Tab(1, 0, 720),  Tab(4, 46, 1440), Tab(2, 0, 2880),
                      Tab(3, 0, 2460),   Tab(1, 0, 81900), Tab(1, 0, 0),    Tab(3, 0, 81900),
                      Tab(1, 0, 0),      Tab(4, 46, 81900), kTabsEnd};
    ExpectTraces({
        {"every tab type and the position bits", DocStart() + Para(Plain() + entries) + kRecordB,
         kAnn + tabs + kThenB},
        {"tab stops are reported by every record",
         DocStart() + Para(Plain() + entries) + Para(Plain() + entries) + Para(Plain()) + kRecordB,
         kAnn + tabs + tabs + kThenB},
    });
}

TEST(ReadParaFormat, AlignmentLetters) {
    const std::string letters = "LJLRRFClC";
    std::string doc = DocStart();
    for (char letter : letters)
        doc += Para(Fields(letter, 1, 540, 0, 0));
    doc += kRecordB;
    // 'L' on the starting format: nothing; 'J': stored, no call; 'L' again
    // differs from 'J'; 'l' is not a known letter.
    ExpectTraces({{"L J L R R F C l C", doc,
                   kAnn + Lines({Align(1), Align(2), Align(4), Align(3), Align(3)}) + kThenB}});
}

TEST(ReadParaFormat, Indents) {
    ExpectTraces({
        {"the right position only, then the left, then the first line",
         DocStart() + Para(Fields('L', 1, 480, 0, 0)) + Para(Fields('L', 1, 480, 36, 0)) +
             Para(Fields('L', 1, 480, 36, 10)) + Para(Fields('L', 1, 480, 36, 10)) + kRecordB,
         kAnn + Lines({Indents(0, 1200, 0), Indents(720, 1200, 0), Indents(720, 1200, 200)}) + kThenB},
        {"negative indents", DocStart() + Para(Fields('L', 1, -20, -20, -20)) + kRecordB,
         kAnn + Lines({Indents(-400, 11200, -400)}) + kThenB},
        {"extreme words", DocStart() + Para(Fields('L', 1, 32767, -32768, 1)) + kRecordB,
         kAnn + Lines({Indents(-655360, 10800 - 655340, 20)}) + kThenB},
    });
}

TEST(ReadParaFormat, RightEdgeFromASetupRecord) {
    // Width 1020 less a right margin of 240: rightEdge 9360.
    mwdoc::SetupBody setup;
    setup.rightMargin = 240;
    const mwdoc::Bytes s = setup.Encode();
    const std::string doc = DocStart() + RecordOf(0x02, std::string(s.begin(), s.end())) +
                            TextRecord(0x20, "A") + Para(Plain()) + Para(Fields('L', 1, 540, 36, 0)) +
                            kRecordB;
    const Log expected = kAnn + Lines({kSetupIndents}) + Chars("A") + Lines({kBreak, Returned(0)}) +
                         Announce(0, -1440, 0) + Lines({Indents(720, -1440, 0)}) + Chars("B") +
                         Lines({kBreak, Returned(0)}) + Announce(720, -1440, 0) +
                         Lines({kEnd, Returned(-1)});
    for (uint32_t maxRead : kMaxReads) {
        SCOPED_TRACE(ReadName(maxRead));
        EXPECT_EQ(Steer(doc, maxRead, StopAtEveryParagraph()), expected);
    }
}

TEST(ReadParaFormat, AnnouncedAfterAStop) {
    const std::string doc = DocStart() + Para(kExample) + TextRecord(0x20, "A") + kRecordB;
    const Log expected = kAnn + kExampleTabs +
                         Lines({Spacing(480), Align(3), Indents(720, 1200, 0)}) + Chars("A") +
                         Lines({kBreak, Returned(0)}) + Announce(720, 1200, 0, 480) + Chars("B") +
                         Lines({kBreak, Returned(0)}) + Announce(720, 1200, 0, 480) +
                         Lines({kEnd, Returned(-1)});
    for (uint32_t maxRead : kMaxReads) {
        SCOPED_TRACE(ReadName(maxRead));
        EXPECT_EQ(Steer(doc, maxRead, StopAtEveryParagraph()), expected);
    }
}

TEST(ReadParaFormat, EachValueStoredBeforeItsCall) {
    const std::string doc = DocStart() + Para(Fields('R', 2, 480, 36, -10));
    Session s(doc);
    Log seen;
    s.recorder.sink = [&](std::string &&line) {
        const SaveBlock b = BlockOf(s);
        const ParaFormat &p = b.paraFormat;
        seen.push_back(line + " | " + std::to_string(p.lineSpacing) + " " +
                       std::to_string(p.alignment) + " " + std::to_string(p.leftIndent) + " " +
                       std::to_string(p.firstIndent) + " " + std::to_string(p.rightPosition));
    };
    s.Open();
    s.ReadAll();
    EXPECT_EQ(seen, (Log{
                        Indents(0, 0, 0) + " | 240 76 0 0 10800",
                        Spacing(240) + " | 240 76 0 0 10800",
                        Font(0) + " | 240 76 0 0 10800",
                        Height(24) + " | 240 76 0 0 10800",
                        Spacing(360) + " | 360 76 0 0 10800",
                        Align(2) + " | 360 82 0 0 10800",
                        Indents(720, 1200, -200) + " | 360 82 720 -200 9600",
                        kEnd + " | 360 82 720 -200 9600",
                    }));
}

TEST(ReadParaFormat, RecordsCutShort) {
    // Missing bytes read -1 and missing words 0xFEFF (-257 points, -5140
    // twips); a tab entry of two missing bytes is type 3 at 0xEFF points.
    ExpectTraces({
        {"cut after the letter", DocStart() + Hex("80 00 00 00 00 14 43"),
         kAnn + Lines({kTabsBegin, Tab(3, 0, 76780), Tab(3, 0, 76780), kTabsEnd, Align(3),
                       Indents(-5140, 15940, -5140), kEnd})},
        {"cut before the letter", DocStart() + Hex("80 00 00 00 00 10"),
         kAnn + Lines({Indents(-5140, 15940, -5140), kEnd})},
        {"cut inside the second tab entry", (DocStart() + Para(Plain() + Hex("40 48 80 90"))).substr(0, 32 + 6 + 19),
         kAnn + Lines({kTabsBegin, Tab(4, 46, 1440), Tab(2, 0, -20), kTabsEnd, kEnd})},
    });
}
