// Character formats: the change report of a run in its order, the
// announcement in its other order, the style-byte-to-flag table, runs cut
// short, and a run's format announced again after a stop and a restore.
#include "read_helpers.h"

using namespace mwread;
using mwtest::Session;

namespace {

// Expected lines for the first read's announcement of the starting format. Traces that read from
// the start without a restore begin with it; after VwSetData the first read announces the restored
// values instead.
const Log kAnn = mwtest::StartAnnouncement();

// Builds the six bytes of a format run: the marker 2, the font number with its high byte first,
// the size, the style byte and a last byte. Font 300 is 0x012C and goes out as 01 2C.
std::string FormatRun(uint16_t font, uint8_t size, uint8_t style, uint8_t last = 0) {
    // The braces choose the character-list constructor, so zero bytes stay in the string instead
    // of ending it. They also forbid narrowing, hence the casts.
    return std::string{2, static_cast<char>(font >> 8), static_cast<char>(font & 0xFF),
                       static_cast<char>(size), static_cast<char>(style), static_cast<char>(last)};
}

// All seven attributes in the change report's order and the announcement's.
const Log kAllOnReport = {Attr(2, 1), Attr(3, 1), Attr(4, 1), Attr(7, 1),
                          Attr(8, 1), Attr(10, 1), Attr(11, 1)};
// Turning flags off keeps the order of turning them on: ascending code, not the order of the
// announcement below.
const Log kAllOffReport = {Attr(2, 0), Attr(3, 0), Attr(4, 0), Attr(7, 0),
                           Attr(8, 0), Attr(10, 0), Attr(11, 0)};
// Codes 8 and 4 trade places compared with the change report. Only a format with several flags set
// can show this, so the single-bit table below can't check it.
const Log kAllAnnounced = {Attr(2, 1), Attr(3, 1), Attr(8, 1), Attr(7, 1),
                           Attr(4, 1), Attr(10, 1), Attr(11, 1)};

} // namespace

// A run reports only what differs from the current format, which starts as font 0, height 24 and
// no flags. The height is twice the size byte, so size 12 matches the start and gives no line.
TEST(ReadCharFormat, ChangeReports) {
    // Style 0x41 is 0x01 plus 0x40, giving codes 2 and 10; size 14 gives height 28, and font 22
    // comes last. Runs with no text between them are still reported one by one, as with fonts 10
    // and 65535. A record flagged 0x00 adds no paragraph break, one flagged 0x20 does.
    ExpectTraces({
        {"bold and font 20", DocStart() + TextRecord(0x20, FormatRun(20, 12, 0x01) + "A"),
         kAnn + Lines({Attr(2, 1), Font(20)}) + Chars("A") + Lines({kBreak, kEnd})},
        {"then italic only",
         DocStart() + TextRecord(0x20, FormatRun(20, 12, 0x01) + "A" + FormatRun(20, 12, 0x02) + "B"),
         kAnn + Lines({Attr(2, 1), Font(20)}) + Chars("A") + Lines({Attr(2, 0), Attr(3, 1)}) +
             Chars("B") + Lines({kBreak, kEnd})},
        {"a run equal to the current format", DocStart() + TextRecord(0x20, FormatRun(0, 12, 0) + "A"),
         kAnn + Chars("A") + Lines({kBreak, kEnd})},
        {"all seven bits, then 0x80 turns them off",
         DocStart() + TextRecord(0x20, FormatRun(0, 12, 0x7F) + "A" + FormatRun(0, 12, 0x80) + "B"),
         kAnn + kAllOnReport + Chars("A") + kAllOffReport + Chars("B") + Lines({kBreak, kEnd})},
        {"0x80 on the starting format", DocStart() + TextRecord(0x20, FormatRun(0, 12, 0x80) + "A"),
         kAnn + Chars("A") + Lines({kBreak, kEnd})},
        {"0xFF: bit 0x80 ignored", DocStart() + TextRecord(0x20, FormatRun(0, 12, 0xFF) + "A"),
         kAnn + kAllOnReport + Chars("A") + Lines({kBreak, kEnd})},
        {"attributes, then height before font",
         DocStart() + TextRecord(0x20, FormatRun(22, 14, 0x41) + "A"),
         kAnn + Lines({Attr(2, 1), Attr(10, 1), Height(28), Font(22)}) + Chars("A") +
             Lines({kBreak, kEnd})},
        {"height only", DocStart() + TextRecord(0x20, FormatRun(0, 9, 0) + "A"),
         kAnn + Lines({Height(18)}) + Chars("A") + Lines({kBreak, kEnd})},
        {"size 0 and 255", DocStart() + TextRecord(0x20, FormatRun(0, 0, 0) + "A" + FormatRun(0, 255, 0) + "B"),
         kAnn + Lines({Height(0)}) + Chars("A") + Lines({Height(510)}) + Chars("B") +
             Lines({kBreak, kEnd})},
        {"fonts without a table entry",
         DocStart() + TextRecord(0x20, FormatRun(300, 12, 0) + "A" + FormatRun(10, 12, 0) + FormatRun(0xFFFF, 12, 0)),
         kAnn + Lines({Font(300)}) + Chars("A") + Lines({Font(10), Font(65535)}) +
             Lines({kBreak, kEnd})},
        {"the run's last byte is not examined",
         DocStart() + TextRecord(0x20, FormatRun(0, 12, 0x01, 0xFF) + "A" + FormatRun(0, 12, 0x01, 0x02) + "B"),
         kAnn + Lines({Attr(2, 1)}) + Chars("AB") + Lines({kBreak, kEnd})},
        {"a run's format lasts across records",
         DocStart() + TextRecord(0x00, FormatRun(3, 12, 0x04)) + TextRecord(0x20, "A") +
             TextRecord(0x20, FormatRun(3, 12, 0x04) + "B"),
         kAnn + Lines({Attr(4, 1), Font(3)}) + Chars("A") + Lines({kBreak}) + Chars("B") +
             Lines({kBreak, kEnd})},
        {"runs back to back", DocStart() + TextRecord(0x20, FormatRun(0, 12, 0x01) + FormatRun(0, 12, 0x00)),
         kAnn + Lines({Attr(2, 1), Attr(2, 0), kBreak, kEnd})},
    });
}

// Each bit of the style byte sets one style flag: its report's code and,
// after a stop, the announcement of the flag.
TEST(ReadCharFormat, StyleByteTable) {
    // The codes do not rise with the bits: 0x20 gives 11 and 0x40 gives 10. A report of both
    // therefore names 0x40 first.
    struct {
        uint8_t bit;
        int code;
    } bits[] = {{0x01, 2}, {0x02, 3}, {0x04, 4}, {0x08, 7}, {0x10, 8}, {0x20, 11}, {0x40, 10}};
    for (const auto &b : bits)
        for (uint32_t maxRead : kMaxReads) {
            SCOPED_TRACE("style bit " + std::to_string(b.bit) + ", " + ReadName(maxRead));
            // The second record carries no format run, so its flag line can only come from the
            // announcement, not from a change report.
            const std::string doc = DocStart() + TextRecord(0x20, FormatRun(0, 12, b.bit) + "A") +
                                    TextRecord(0x20, "B");
            // Three reads: the first two stop at a paragraph break and return 0, the third finds
            // only the end and returns -1. The second and third each open with an announcement, so
            // the flag must outlast both stops.
            EXPECT_EQ(Steer(doc, maxRead, StopAtEveryParagraph()),
                      kAnn + Lines({Attr(b.code, 1)}) + Chars("A") + Lines({kBreak, Returned(0)}) +
                          Announce(0, 0, 0, 240, {Attr(b.code, 1)}) + Chars("B") +
                          Lines({kBreak, Returned(0)}) + Announce(0, 0, 0, 240, {Attr(b.code, 1)}) +
                          Lines({kEnd, Returned(-1)}));
        }
}

// The middle record has no break, so its format change falls inside the second read, after that
// read has announced the old format.
TEST(ReadCharFormat, AnnouncedAgainAfterAStop) {
    // All seven bits with font and height: the next read announces the
    // codes in the order 2, 3, 8, 7, 4, 10, 11, then the font, then the height.
    const std::string doc = DocStart() + TextRecord(0x20, FormatRun(21, 10, 0x7F) + "A") +
                            TextRecord(0x00, FormatRun(0, 12, 0x10)) + TextRecord(0x20, "B");
    // Going from 0x7F to 0x10 clears six flags; code 8 stays set and gets no line. Size 10 to 12
    // moves the height from 20 to 24, and the font returns to 0. The third read then announces
    // code 8 alone.
    const Log expected = kAnn + kAllOnReport + Lines({Height(20), Font(21)}) + Chars("A") +
                         Lines({kBreak, Returned(0)}) + Announce(0, 0, 0, 240, kAllAnnounced, 21, 20) +
                         Lines({Attr(2, 0), Attr(3, 0), Attr(4, 0), Attr(7, 0), Attr(10, 0),
                                Attr(11, 0), Height(24), Font(0)}) +
                         Chars("B") + Lines({kBreak, Returned(0)}) +
                         Announce(0, 0, 0, 240, {Attr(8, 1)}) + Lines({kEnd, Returned(-1)});
    for (uint32_t maxRead : kMaxReads) {
        SCOPED_TRACE(ReadName(maxRead));
        EXPECT_EQ(Steer(doc, maxRead, StopAtEveryParagraph()), expected);
    }
}

// Checks the restore twice: with a block filled in by hand, then with one saved during reading and
// put back after the format has changed.
TEST(ReadCharFormat, AnnouncedAfterSetData) {
    mwdoc::DocBuilder doc;
    doc.Text("A");
    Session s(doc.str());
    s.Open();
    SaveBlock block;
    // Zeroes the fields not set below, so that the block holds no indeterminate values.
    std::memset(&block, 0, sizeof block);
    block.charFormat.fontNumber = 300;
    block.charFormat.height = 30;
    // These bits are laid out differently from the style byte of a run: here 0x80 gives code 11,
    // while in a run 0x80 is ignored and 0x20 gives 11.
    block.charFormat.styleFlags = 0xFF91; // 0x01, 0x10, 0x80 and bits that stand for nothing
    // The alignment adds no line to the expected announcement, which holds only indents, spacing,
    // attributes, font and height.
    block.paraFormat.alignment = 'C';
    block.paraFormat.lineSpacing = 360;
    block.paraFormat.leftIndent = 100;
    block.paraFormat.firstIndent = -50;
    // The right indent is announced as 1800, not 9000: the two add up to 10800.
    block.paraFormat.rightPosition = 9000;
    VwSetData(&block, s.proc);
    EXPECT_TRUE(s.log().empty()); // nothing is reported at the restore itself
    s.ReadAll();
    EXPECT_EQ(s.log(), Announce(100, 1800, -50, 360, {Attr(2, 1), Attr(8, 1), Attr(11, 1)}, 300, 30) +
                           Chars("A") + Lines({kBreak, kEnd}));

    // A format saved after a bold run and restored after a run without it.
    const std::string doc2 = DocStart() + TextRecord(0x20, FormatRun(0, 12, 0x01) + "A") +
                             TextRecord(0x20, FormatRun(0, 12, 0) + "B");
    for (uint32_t maxRead : kMaxReads) {
        SCOPED_TRACE(ReadName(maxRead));
        Session t(doc2, maxRead);
        SavedPoint saved;
        // Saves at the first paragraph break, while bold is still current. The lambda holds
        // references to t and saved, so both must live until the last read is done.
        t.recorder.onBreak = [&](uint32_t kind, size_t index) {
            if (kind == 1 && index == 0)
                saved = SavePoint(t);
            // Zero lets reading go on past the save, so the second record's run turns bold off
            // before the restore.
            return 0;
        };
        t.Open();
        t.ReadAll();
        // Drops the first pass, so that the comparison below sees only what follows the restore.
        t.recorder.log.clear();
        RestorePoint(t, saved);
        t.ReadAll();
        // Bold is announced from the saved block although the first pass ended without it. The
        // stream resumes at the second record, whose run then turns bold off before B.
        EXPECT_EQ(t.log(), Announce(0, 0, 0, 240, {Attr(2, 1)}) + Lines({Attr(2, 0)}) + Chars("B") +
                               Lines({kBreak, kEnd}));
    }
}

// The header promises six bytes in each case, but the data ends sooner. A size of -1 doubles to
// -2, which is 0xFFFE in 16 bits; a font word with both bytes missing is -256 - 1 = -257, or
// 0xFEFF. With 00 14 0C present, font 20 is reported but size 12 equals the current height, so
// only the style byte is made up. Losing just the last byte changes nothing in the report.
TEST(ReadCharFormat, RunsCutShortByTheEndOfTheData) {
    // Missing bytes read -1: a size of -1 gives the height 0xFFFE, a style
    // byte of -1 sets all seven flags; a word whose high byte is present
    // and low byte missing is high * 256 - 1, one wholly missing 0xFEFF.
    ExpectTraces({
        {"cut after the font's high byte", DocStart() + Hex("20 00 00 00 00 06 02 00"),
         kAnn + kAllOnReport + Lines({Height(0xFFFE), Font(0xFFFF), kBreak, kEnd})},
        {"cut after the font's high byte 01", DocStart() + Hex("20 00 00 00 00 06 02 01"),
         kAnn + kAllOnReport + Lines({Height(0xFFFE), Font(0x00FF), kBreak, kEnd})},
        {"cut after the 2", DocStart() + Hex("20 00 00 00 00 06 02"),
         kAnn + kAllOnReport + Lines({Height(0xFFFE), Font(0xFEFF), kBreak, kEnd})},
        {"cut after the size", DocStart() + Hex("20 00 00 00 00 06 02 00 14 0C"),
         kAnn + kAllOnReport + Lines({Font(20), kBreak, kEnd})},
        {"cut before the last byte", DocStart() + Hex("00 00 00 00 00 06 02 00 14 0C 01"),
         kAnn + Lines({Attr(2, 1), Font(20), kEnd})},
    });
}
