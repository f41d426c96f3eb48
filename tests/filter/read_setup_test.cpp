// SetupFields records: the lengths that are read, the page measures, the header
// and footer texts with their ampersand codes, texts that run long, and the
// stops after a text with their resumption, with and without a save.
#include "read_helpers.h"

using namespace mwread;
using mwtest::Session;

namespace {

// The calls that begin a read while the formats are still those at the start. It is expected again
// after a stop whenever no run or paragraph record has changed them in between.
const Log kAnn = mwtest::StartAnnouncement();
const std::string kRecordB = TextRecord(0x20, "B");
// What follows a record that leaves the stream at the next record header: the character B, its
// paragraph break, then the end. A wrong record length would show here, because B would be missed
// or garbled.
const Log kThenB = Chars("B") + Lines({kBreak, kEnd});

// Stores a word with its high byte first. The cast to unsigned before the shift keeps a negative
// value's bits intact: -10 is FFF6 and is stored as FF F6. Both `at` and `at + 1` must lie inside
// `body`, which is not grown here.
void PutWord(std::string &body, size_t at, int16_t w) {
    body[at] = static_cast<char>(static_cast<uint16_t>(w) >> 8);
    body[at + 1] = static_cast<char>(w & 0xFF);
}

struct SetupFields {
    // 240 is the shortest length at which the record is read; LengthsReadAndPassedOver shows 239
    // being passed over.
    uint16_t length = 240;
    // One unit is 12 twips. The right edge becomes 12 * (width - right), here 12 * (1020 - 120) =
    // 10800, which is also the starting edge, so a default record leaves it unchanged. The left
    // margin becomes 12 * 180 = 2160.
    int16_t width = 1020, left = 180, right = 120; // 1/120 inch
    std::string header;     // the header text
    std::string afterHeader; // bytes of the header field after the text
    std::string footer;     // the footer text (ignored when the header runs past 230)
    // A value larger than the footer's size makes the record claim more bytes than it supplies,
    // which is how the tests let a footer run into the next records.
    int footerLength = -1;  // -1: the footer's size
    std::string afterFooter;
};

// The record: header and body. When the body's bytes need more room than
// `length`, the excess lies after the record.
std::string SetupRecord(const SetupFields &s) {
    // 231 bytes reach through the footer length at offset 230. The header length is at 130 and its
    // text starts at 131, so 99 bytes of text fit before the footer length.
    std::string body(231, '\0');
    PutWord(body, 28, s.width);
    PutWord(body, 120, s.left);
    PutWord(body, 124, s.right);
    body[130] = static_cast<char>(s.header.size());
    const std::string field = s.header + s.afterHeader;
    // A header text over 100 bytes needs a longer body: 120 bytes end at offset 251.
    if (131 + field.size() > body.size())
        body.resize(131 + field.size(), '\0');
    body.replace(131, field.size(), field);
    // Up to 99 bytes the footer has its own place: the body is cut back to 231 bytes, its last
    // byte is set to the footer length and the footer follows. A longer header already covers
    // offset 230, so its own bytes must stay there and serve as footer length and text.
    if (s.header.size() <= 99) {
        body.resize(231);
        body[230] = static_cast<char>(s.footerLength < 0 ? s.footer.size() : static_cast<size_t>(s.footerLength));
        body += s.footer + s.afterFooter;
    }
    // Zeros fill the body up to the stated length. A body that is already longer is left whole,
    // and the length written below still decides where the next record begins.
    if (body.size() < s.length)
        body.resize(s.length, '\0');
    // The record header is six bytes: the type 2, three zeros and the length, high byte first. The
    // tests rely on that six when they cut records.
    std::string out = Hex("02 00 00 00");
    out.push_back(static_cast<char>(s.length >> 8));
    out.push_back(static_cast<char>(s.length & 0xFF));
    return out + body;
}

SetupFields WithTexts(std::string header, std::string footer = {}) {
    SetupFields s;
    s.header = std::move(header);
    s.footer = std::move(footer);
    return s;
}

// Builds the six bytes of a format run. The braces make a string of exactly these bytes, so zero
// bytes, such as the last one, are kept. Style bit 0x01 is bold.
std::string FormatRun(uint16_t font, uint8_t size, uint8_t style) {
    return std::string{2, static_cast<char>(font >> 8), static_cast<char>(font & 0xFF),
                       static_cast<char>(size), static_cast<char>(style), 0};
}

} // namespace

// Both ends of the accepted range are tried, 240 and 32767, each with a neighbour on either side.
// A record outside the range must produce no calls and leave the page measures alone, yet its
// length must still be skipped exactly.
TEST(ReadSetup, LengthsReadAndPassedOver) {
    struct {
        uint16_t length;
        bool read;
    } cases[] = {{0, false},     {1, false},     {239, false},   {240, true},   {241, true},
                 {32767, true},  {32768, false}, {40000, false}, {65534, false}};
    for (const auto &c : cases)
        for (uint32_t maxRead : kMaxReads) {
            SCOPED_TRACE("length " + std::to_string(c.length) + ", " + ReadName(maxRead));
            SetupFields s = WithTexts("H", "F");
            // These measures differ from the starting page, so the edge and margin checked below
            // tell whether the record was read.
            s.width = 1000; // 12000 twips
            s.left = 100;
            s.right = 50;
            s.length = c.length;
            // A body shorter than its fields: the record is passed over, so
            // only `length` bytes belong to it.
            std::string record = SetupRecord(s);
            // Only lengths 0 and 1 are really cut here, to 6 and 7 bytes; for the others
            // SetupRecord has already filled the body to its length.
            record.resize(6 + c.length, '\x20');
            Session session(DocStart() + record + kRecordB, maxRead);
            session.Open();
            session.ReadAll();
            if (c.read) {
                EXPECT_EQ(session.log(), kAnn + Lines({kSetupIndents}) + Chars("H") + Lines({kBreak}) +
                                             Chars("F") + Lines({kBreak}) + kThenB);
                // 12 * (1000 - 50) = 11400 for the edge, and 12 * 100 = 1200 for the margin below.
                EXPECT_EQ(session.proc->rightEdge, 12000 - 600);
                EXPECT_EQ(session.proc->leftMargin, 1200);
            } else {
                // The measures checked next are the starting ones, since a record that is passed
                // over sets nothing.
                EXPECT_EQ(session.log(), kAnn + kThenB);
                EXPECT_EQ(session.proc->rightEdge, 10800);
                EXPECT_EQ(session.proc->leftMargin, 1440);
            }
        }
}

// The measures are signed and the results need 32 bits. In the last row the edge is 12 * (-1 +
// 32768) = 393204 and the margin 12 * 32767, also 393204. In the third row both go below zero. The
// records have no texts, so no paragraph break comes from them.
TEST(ReadSetup, PageMeasures) {
    struct {
        int16_t width, left, right;
        int32_t rightEdge, leftMargin;
    } cases[] = {{1020, 180, 120, 10800, 2160},
                 {1020, 180, 240, 9360, 2160},
                 {0, -10, 10, -120, -120},
                 {-1, 32767, -32768, -12 + 393216, 393204}};
    for (const auto &c : cases)
        for (uint32_t maxRead : kMaxReads) {
            SCOPED_TRACE("width " + std::to_string(c.width) + ", " + ReadName(maxRead));
            SetupFields s;
            s.width = c.width;
            s.left = c.left;
            s.right = c.right;
            Session session(DocStart() + SetupRecord(s) + kRecordB, maxRead);
            session.Open();
            session.ReadAll();
            EXPECT_EQ(session.log(), kAnn + Lines({kSetupIndents}) + kThenB);
            EXPECT_EQ(session.proc->rightEdge, c.rightEdge);
            EXPECT_EQ(session.proc->leftMargin, c.leftMargin);
        }
}

TEST(ReadSetup, Texts) {
    std::string header120;
    for (int i = 0; i < 120; ++i)
        header120.push_back(static_cast<char>('a' + i % 26));
    // The header text starts at 131, so its index 99 falls on 230. The value 2 makes the footer
    // the two bytes from 231 on, indexes 100 and 101, which are "wx". The same bytes go out first
    // as part of the header.
    header120[99] = 2; // lies at body offset 230: the footer length
    std::string header99(99, 'h');
    SetupFields long120 = WithTexts(header120);
    long120.length = 260; // room for the whole text inside the body

    // The header length is 3, so the B lies outside the text. The closing '&' has no code byte and
    // is dropped without a call.
    SetupFields ampAtEnd = WithTexts("AB&", "F");
    ampAtEnd.afterHeader = "B"; // would be bold if read as the code byte
    // Nothing is shown for this text, but its length is 1 and not 0, so its paragraph break is
    // still expected.
    SetupFields ampAlone = WithTexts("&");
    ampAlone.afterHeader = "I";
    SetupFields ampEndsFooter = WithTexts("", "Z&");
    ampEndsFooter.afterFooter = "R";
    SetupFields longFooterBody = WithTexts("", "F");
    // The largest length that is read. The bytes after the one-byte footer must be skipped, so the
    // "&B" among them must not turn bold on.
    longFooterBody.length = 32767;
    longFooterBody.afterFooter = "&B junk";
    // A footer of 20 bytes with only 9 in the body: it runs over the next
    // records, which are still read at the end of the body.
    SetupFields pastEnd = WithTexts("", "footer123");
    // The 9 footer bytes end exactly at body length 240. The other 11 come from the 7 bytes of
    // record B and the first 4 of record C. Reading then goes back to the end of the body, so B
    // and C appear again as ordinary records.
    pastEnd.footerLength = 20;
    const std::string recordC = TextRecord(0x20, "C");

    // The codes B, I, L, R and C act only as capitals, and "&&" gives one ampersand. Any other
    // code tried here vanishes together with its letter: "x&Py&Fz&b&c&1." shows "xyz.". In the
    // last case the bold from "&B" is not remembered as a format, so a plain run changes nothing
    // and the later bold run is still reported.
    std::vector<Case> cases = {
        {"no texts", DocStart() + SetupRecord(SetupFields{}) + kRecordB, kAnn + Lines({kSetupIndents}) + kThenB},
        {"41 26 26 42", DocStart() + SetupRecord(WithTexts(Hex("41 26 26 42"))) + kRecordB,
         kAnn + Lines({kSetupIndents}) + Chars("A&B") + Lines({kBreak}) + kThenB},
        {"26 43 54 6F 70", DocStart() + SetupRecord(WithTexts(Hex("26 43 54 6F 70"))) + kRecordB,
         kAnn + Lines({kSetupIndents, Align(3)}) + Chars("Top") + Lines({kBreak}) + kThenB},
        {"& before P, F, b, c and 1", DocStart() + SetupRecord(WithTexts("x&Py&Fz&b&c&1.")) + kRecordB,
         kAnn + Lines({kSetupIndents}) + Chars("xyz.") + Lines({kBreak}) + kThenB},
        {"every code", DocStart() + SetupRecord(WithTexts("&B&I&L&R&C&&")) + kRecordB,
         kAnn + Lines({kSetupIndents, Attr(2, 1), Attr(3, 1), Align(1), Align(2), Align(3), "OutChar 38",
                       kBreak}) +
             kThenB},
        {"control bytes and 255 go to OutChar", DocStart() + SetupRecord(WithTexts(Hex("0D FF 00 09 02 05"))) + kRecordB,
         kAnn + Lines({kSetupIndents, "OutChar 13", "OutChar 255", "OutChar 0", "OutChar 9", "OutChar 2",
                       "OutChar 5", kBreak}) +
             kThenB},
        {"header and footer", DocStart() + SetupRecord(WithTexts("Hd", "&IFt")) + kRecordB,
         kAnn + Lines({kSetupIndents}) + Chars("Hd") + Lines({kBreak, Attr(3, 1)}) + Chars("Ft") +
             Lines({kBreak}) + kThenB},
        {"a '&' ending the header text", DocStart() + SetupRecord(ampAtEnd) + kRecordB,
         kAnn + Lines({kSetupIndents}) + Chars("AB") + Lines({kBreak}) + Chars("F") + Lines({kBreak}) +
             kThenB},
        {"a '&' alone", DocStart() + SetupRecord(ampAlone) + kRecordB,
         kAnn + Lines({kSetupIndents, kBreak}) + kThenB},
        {"a '&' ending the footer text", DocStart() + SetupRecord(ampEndsFooter) + kRecordB,
         kAnn + Lines({kSetupIndents}) + Chars("Z") + Lines({kBreak}) + kThenB},
        {"a header text of 99 bytes", DocStart() + SetupRecord(WithTexts(header99, "F")) + kRecordB,
         kAnn + Lines({kSetupIndents}) + Chars(header99) + Lines({kBreak}) + Chars("F") + Lines({kBreak}) +
             kThenB},
        {"a header text of 120 bytes: the footer length read at 230",
         DocStart() + SetupRecord(long120) + kRecordB,
         kAnn + Lines({kSetupIndents}) + Chars(header120) + Lines({kBreak}) + Chars(header120.substr(100, 2)) +
             Lines({kBreak}) + kThenB},
        {"length 32767 with bytes after the footer", DocStart() + SetupRecord(longFooterBody) + kRecordB,
         kAnn + Lines({kSetupIndents}) + Chars("F") + Lines({kBreak}) + kThenB},
        {"a footer running past the body", DocStart() + SetupRecord(pastEnd) + kRecordB + recordC,
         kAnn + Lines({kSetupIndents}) + Chars("footer123" + kRecordB + recordC.substr(0, 4)) +
             Lines({kBreak}) + Chars("B") + Lines({kBreak}) + Chars("C") + Lines({kBreak, kEnd})},
        {"bold by a text, then a run without bold reports nothing",
         DocStart() + SetupRecord(WithTexts("&BHi")) + TextRecord(0x20, FormatRun(0, 12, 0) + "A") +
             TextRecord(0x20, FormatRun(0, 12, 0x01) + "B"),
         kAnn + Lines({kSetupIndents, Attr(2, 1)}) + Chars("Hi") + Lines({kBreak}) + Chars("A") +
             Lines({kBreak, Attr(2, 1)}) + Chars("B") + Lines({kBreak, kEnd})},
    };
    ExpectTraces(cases);
}

TEST(ReadSetup, RecordCutShortEndsTheDocument) {
    SetupFields s = WithTexts("Header", "Footer");
    const std::string record = SetupRecord(s);
    // The cuts fall after the record header, before the width, right after the header length,
    // three characters into "Header", and one character into "Footer".
    for (size_t keep : {size_t{6}, size_t{20}, size_t{6 + 131}, size_t{6 + 134}, size_t{6 + 232}})
        for (uint32_t maxRead : kMaxReads) {
            SCOPED_TRACE("record cut after " + std::to_string(keep) + " bytes, " + ReadName(maxRead));
            Session session(DocStart() + record.substr(0, keep), maxRead);
            session.Open();
            EXPECT_EQ(session.ReadAll(10), 1);
            ASSERT_FALSE(session.log().empty());
            EXPECT_EQ(session.log().back(), kEnd);
            // The start announcement takes the first four lines, so index 4 is the first call of
            // the record. The indents are reported even when the data ends before the measures.
            EXPECT_EQ(session.log()[4], kSetupIndents);
        }
}

namespace {

// A text, a setup record with both texts, a bold run, a last text: the
// breaks are 0 "A", 1 header, 2 footer, 3 "B", 4 "C".
std::string StopDoc() {
    return DocStart() + TextRecord(0x20, "A") + SetupRecord(WithTexts("Hd", "&CFt")) +
           TextRecord(0x20, FormatRun(0, 12, 0x01) + "B") + TextRecord(0x20, "C");
}
const Log kA = Chars("A") + Lines({kBreak});
// The indents belong to the header part. A read that resumes at the footer must not repeat them.
const Log kHeader = Lines({kSetupIndents}) + Chars("Hd") + Lines({kBreak});
// The centring comes from the footer's "&C" and is not carried into later announcements.
const Log kFooter = Lines({Align(3)}) + Chars("Ft") + Lines({kBreak});
const Log kBoldB = Lines({Attr(2, 1)}) + Chars("B") + Lines({kBreak});
const Log kC = Chars("C") + Lines({kBreak});
// Bold set by the run in record B is part of the format state, so reads that begin after B
// announce it. Bold set by a setup text would not be.
const Log kBoldAnn = Announce(0, 0, 0, 240, {Attr(2, 1)});

} // namespace

// Each stop ends the read with 0 and the next read begins with an announcement. After the header
// text it goes on with the footer, and after the footer with the next record. A stop at the last
// break still needs one more read, which announces and then returns -1.
TEST(ReadSetup, StopsInsideTheRecord) {
    const Log r0 = {Returned(0)}, rEnd = {kEnd, Returned(-1)};
    struct {
        std::string name;
        std::vector<size_t> stops;
        Log expected;
    } cases[] = {
        {"after the header text", {1}, kAnn + kA + kHeader + r0 + kAnn + kFooter + kBoldB + kC + rEnd},
        {"after the footer text", {2}, kAnn + kA + kHeader + kFooter + r0 + kAnn + kBoldB + kC + rEnd},
        {"after both", {1, 2}, kAnn + kA + kHeader + r0 + kAnn + kFooter + r0 + kAnn + kBoldB + kC + rEnd},
        {"everywhere", {0, 1, 2, 3, 4},
         kAnn + kA + r0 + kAnn + kHeader + r0 + kAnn + kFooter + r0 + kAnn + kBoldB + r0 + kBoldAnn + kC +
             r0 + kBoldAnn + rEnd},
    };
    for (const auto &c : cases)
        for (uint32_t maxRead : kMaxReads) {
            SCOPED_TRACE(c.name + ", " + ReadName(maxRead));
            EXPECT_EQ(Steer(StopDoc(), maxRead, StopAt(c.stops)), c.expected);
        }
}

TEST(ReadSetup, StopAfterTheHeaderTextOfOtherRecords) {
    SetupFields header114 = WithTexts(std::string(99, 'h') + "\x01" + "tail-of-header");
    // The text ends at 131 + 114 = 245, inside the body. Its index 99 is the byte 1 at offset 230,
    // so the footer is one character, the "t" at 231.
    header114.length = 250;
    SetupFields pastEnd = WithTexts("H", "footer123");
    // Nine bytes are in the body and the other three are the start of record B, which is then read
    // again from its own header.
    pastEnd.footerLength = 12;
    const Log r0 = {Returned(0)}, rEnd = {kEnd, Returned(-1)};
    struct {
        std::string name;
        std::string doc;
        Log expected;
    } cases[] = {
        {"no footer", DocStart() + SetupRecord(WithTexts("Hd")) + kRecordB,
         kAnn + Lines({kSetupIndents}) + Chars("Hd") + Lines({kBreak}) + r0 + kAnn + Chars("B") +
             Lines({kBreak}) + rEnd},
        {"the last record", DocStart() + SetupRecord(WithTexts("Hd", "Ft")),
         kAnn + Lines({kSetupIndents}) + Chars("Hd") + Lines({kBreak}) + r0 + kAnn + Chars("Ft") +
             Lines({kBreak}) + rEnd},
        {"a header text of 114 bytes", DocStart() + SetupRecord(header114) + kRecordB,
         kAnn + Lines({kSetupIndents}) + Chars(header114.header) + Lines({kBreak}) + r0 + kAnn + Chars("t") +
             Lines({kBreak}) + Chars("B") + Lines({kBreak}) + rEnd},
        {"a footer past the body", DocStart() + SetupRecord(pastEnd) + kRecordB,
         kAnn + Lines({kSetupIndents}) + Chars("H") + Lines({kBreak}) + r0 + kAnn +
             Chars("footer123" + kRecordB.substr(0, 3)) + Lines({kBreak}) + Chars("B") + Lines({kBreak}) +
             rEnd},
        {"two setup records",
         DocStart() + SetupRecord(WithTexts("H1", "F1")) + SetupRecord(WithTexts("H2", "F2")) + kRecordB,
         kAnn + Lines({kSetupIndents}) + Chars("H1") + Lines({kBreak}) + r0 + kAnn + Chars("F1") +
             Lines({kBreak, kSetupIndents}) + Chars("H2") + Lines({kBreak}) + Chars("F2") + Lines({kBreak}) +
             Chars("B") + Lines({kBreak}) + rEnd},
    };
    for (const auto &c : cases)
        for (uint32_t maxRead : kMaxReads) {
            SCOPED_TRACE(c.name + ", " + ReadName(maxRead));
            // Only break 0, the one after the first header text, stops. The rest runs in a single
            // second read, so the case with two setup records also checks that the resumption at
            // the footer is used up once: the second record is read whole, indents first.
            EXPECT_EQ(Steer(c.doc, maxRead, StopAt({0})), c.expected);
        }
}

// A point saved inside the OutBreak after a setup text and restored later
// goes on with the rest of the record, then the next records.
TEST(ReadSetup, SavedInsideTheBreakAndRestored) {
    // What must follow the announcement after a restore. It is the same whether the host went on
    // or stopped at the save, because the point is taken inside OutBreak, before the answer is
    // given.
    const Log afterHeader = kFooter + kBoldB + kC + Lines({kEnd});
    const Log afterFooter = kBoldB + kC + Lines({kEnd});
    struct {
        std::string name;
        size_t breakIndex;
        int32_t answer; // the OutBreak result at the save
        Log tail;
    } cases[] = {
        {"header text, going on", 1, 0, afterHeader},
        {"header text, stopping", 1, 1, afterHeader},
        {"footer text, going on", 2, 0, afterFooter},
        {"footer text, stopping", 2, 1, afterFooter},
    };
    for (const auto &c : cases)
        for (uint32_t maxRead : kMaxReads) {
            SCOPED_TRACE(c.name + ", " + ReadName(maxRead));
            Session s(StopDoc(), maxRead);
            SavedPoint saved, first;
            s.recorder.onBreak = [&](uint32_t, size_t index) -> int32_t {
                // Break 0 is the end of "A", before the setup record, so this point carries no
                // pending footer.
                if (index == 0)
                    first = SavePoint(s);
                if (index != c.breakIndex)
                    return 0;
                saved = SavePoint(s);
                return c.answer;
            };
            s.Open();
            s.ReadAll();
            // Restored after reading to the end, twice.
            for (int round = 0; round < 2; ++round) {
                s.recorder.log.clear();
                // Without the hook nothing stops the reading after the restore and neither saved
                // point can be overwritten.
                s.recorder.onBreak = nullptr;
                RestorePoint(s, saved);
                EXPECT_EQ(s.ReadAll(), 1);
                EXPECT_EQ(s.log(), kAnn + c.tail);
            }
            // A point from before the record still reads it whole.
            s.recorder.log.clear();
            // The last restore was of a point inside the record. This one must replace that state
            // completely, or the header and the indents would be skipped.
            RestorePoint(s, first);
            s.ReadAll();
            EXPECT_EQ(s.log(), kAnn + kHeader + kFooter + kBoldB + kC + Lines({kEnd}));
            // And the saved point again, after that.
            s.recorder.log.clear();
            // The pending footer comes back with the point, even though the instance has just read
            // the whole record from an earlier point.
            RestorePoint(s, saved);
            s.ReadAll();
            EXPECT_EQ(s.log(), kAnn + c.tail);

            // The point restored in another instance over the same file.
            Session other(StopDoc(), maxRead);
            // The second instance is opened but has read no records, so all it knows of the setup
            // record comes from the saved point. The right edge is not saved, but the default
            // measures give the starting 10800, so the announcement is the same.
            other.Open();
            RestorePoint(other, saved);
            other.ReadAll();
            EXPECT_EQ(other.log(), kAnn + c.tail);
        }
}

TEST(ReadSetup, TextsLeaveTheFormatsAsTheyWere) {
    // Bold, italic and centring by a text reach the host only: the next
    // read announces the formats the texts did not touch.
    const std::string doc = DocStart() + SetupRecord(WithTexts("&B&I&CH")) + kRecordB;
    for (uint32_t maxRead : kMaxReads) {
        SCOPED_TRACE(ReadName(maxRead));
        // The record has no footer, so after the stop the second read goes straight to B. Its
        // announcement is the plain one, without the bold, italic and centring that the header
        // text sent.
        EXPECT_EQ(Steer(doc, maxRead, StopAt({0})),
                  kAnn + Lines({kSetupIndents, Attr(2, 1), Attr(3, 1), Align(3)}) + Chars("H") +
                      Lines({kBreak, Returned(0)}) + kAnn + Chars("B") +
                      Lines({kBreak, kEnd, Returned(-1)}));
    }
}
