// The record loop and text records: kinds by flags, the units of a text
// body, headers cut short, bodies cut short, runs and items at the end of a
// body, the page-break bit, OutBreak results and calls after the end.
#include "read_helpers.h"

using namespace mwread;
using mwtest::Session;

namespace {

// Each Read opens by announcing the current format, so an expected trace starts with these lines
// and repeats them for a later call as long as nothing has changed the format.
const Log kAnn = mwtest::StartAnnouncement();
const std::string kRecordB = TextRecord(0x20, "B");
// What kRecordB yields as the last record of a document. Put after the record under test, it shows
// that the loop found the next header in the right place: a start one byte off would not give
// exactly these three lines.
const Log kThenB = Chars("B") + Lines({kBreak, kEnd});

// A paragraph body of 16 bytes that centres: one call on the starting format.
std::string CentreBody() { return Hex("43 01 00 00 00 00 00 00 00 00 02 1C 00 00 00 00"); }

// A setup body of 240 bytes with the starting page: one OutProperty 13.
std::string PlainSetupBody() {
    mwdoc::SetupBody body;
    const mwdoc::Bytes b = body.Encode();
    return std::string(b.begin(), b.end());
}

// The length goes into bytes 4 and 5, high byte first, and counts the body without the six header
// bytes: Record(0x20, "A") is 20 00 00 00 00 01 41. A body must stay within 0xFFFF bytes, since
// higher bits of its size are dropped. The braces build the string from single chars, so zero
// bytes are kept.
std::string Record(uint8_t flags, const std::string &body, uint8_t byte2 = 0) {
    std::string out{static_cast<char>(flags), 0, static_cast<char>(byte2), 0,
                    static_cast<char>(body.size() >> 8), static_cast<char>(body.size() & 0xFF)};
    return out + body;
}

// Bytes that, read as records, would produce output.
std::string Decoy(size_t n) { return std::string(n, '\x20'); }

} // namespace

// Bit 0x80 makes a paragraph record whatever the other bits are. Without it the low two bits
// choose: 0 is text, 2 is setup, 1 and 3 are skipped. Bit 0x20 asks for a break after text only,
// so 0x7C (low bits 0, 0x20 set) is text with a break, while 0x22 and 0x21 give none.
TEST(ReadLoop, RecordKindsByFlags) {
    // The lengths 0x8000, 0x9001 and 0xFFFE would be negative as signed 16-bit values, so these
    // rows hold the skip to unsigned arithmetic. The last row declares 256 bytes and has 20:
    // skipping beyond the data ends the document normally, without OutFailure.
    std::vector<Case> cases = {
        {"0x00 text without break, then 0x20", DocStart() + Record(0x00, "A") + kRecordB,
         kAnn + Chars("AB") + Lines({kBreak, kEnd})},
        {"0x20 text with break", DocStart() + Record(0x20, "A"),
         kAnn + Chars("A") + Lines({kBreak, kEnd})},
        {"0x40 text without break", DocStart() + Record(0x40, "A") + kRecordB,
         kAnn + Chars("AB") + Lines({kBreak, kEnd})},
        {"0x7C text with break", DocStart() + Record(0x7C, "A") + kRecordB,
         kAnn + Chars("A") + Lines({kBreak}) + kThenB},
        {"0x1C text: bits 0x04 0x08 0x10 not examined", DocStart() + Record(0x1C, "A") + kRecordB,
         kAnn + Chars("AB") + Lines({kBreak, kEnd})},
        {"0x20 text of length 0", DocStart() + Record(0x20, "") + kRecordB,
         kAnn + Lines({kBreak}) + kThenB},
        {"0x00 text of length 0", DocStart() + Record(0x00, "") + kRecordB, kAnn + kThenB},
        {"0x02 setup", DocStart() + Record(0x02, PlainSetupBody()) + kRecordB,
         kAnn + Lines({kSetupIndents}) + kThenB},
        {"0x22 setup, no break of its own", DocStart() + Record(0x22, PlainSetupBody()) + kRecordB,
         kAnn + Lines({kSetupIndents}) + kThenB},
        {"0x7E setup", DocStart() + Record(0x7E, PlainSetupBody()) + kRecordB,
         kAnn + Lines({kSetupIndents}) + kThenB},
        {"0x01 skipped, length 0", DocStart() + Record(0x01, "") + kRecordB, kAnn + kThenB},
        {"0x03 skipped, length 0", DocStart() + Record(0x03, "") + kRecordB, kAnn + kThenB},
        {"0x01 skipped, length 5", DocStart() + Record(0x01, "AAAAA") + kRecordB, kAnn + kThenB},
        {"0x21 skipped: no break", DocStart() + Record(0x21, Decoy(10)) + kRecordB, kAnn + kThenB},
        {"0x43 skipped", DocStart() + Record(0x43, Decoy(10)) + kRecordB, kAnn + kThenB},
        {"0x01 skipped, length 0x8000", DocStart() + Record(0x01, Decoy(0x8000)) + kRecordB,
         kAnn + kThenB},
        {"0x03 skipped, length 0x9001", DocStart() + Record(0x03, Decoy(0x9001)) + kRecordB,
         kAnn + kThenB},
        {"0x01 skipped, length 0xFFFE", DocStart() + Record(0x01, Decoy(0xFFFE)) + kRecordB,
         kAnn + kThenB},
        {"0x01 skipped past the end of the data",
         DocStart() + Hex("01 00 00 00 01 00") + Decoy(20), kAnn + Lines({kEnd})},
    };
    // 0x80 to 0x83 run through the four values of the low bits, and 0xA0 adds the break bit, which
    // must not produce a break here. The body's right position is 0x021C, 540 points or 10800
    // twips, which equals the starting value, so the alignment is the only call.
    for (int flags : {0x80, 0x81, 0x82, 0x83, 0xA0, 0xFF})
        cases.push_back({"paragraph " + std::to_string(flags),
                         DocStart() + Record(static_cast<uint8_t>(flags), CentreBody()) + kRecordB,
                         kAnn + Lines({Align(3)}) + kThenB});
    ExpectTraces(cases);
}

// 0xFD sets each bit of byte 2 except 0x02 and must change nothing; 0xFF adds that one bit and
// brings OutSpecial 4 ahead of the text.
TEST(ReadLoop, HeaderFieldsNotExamined) {
    ExpectTraces({
        {"byte1 and byte3 of any value", DocStart() + Hex("20 FF 00 FF 00 01 41"),
         kAnn + Chars("A") + Lines({kBreak, kEnd})},
        {"byte2 without bit 0x02", DocStart() + Hex("20 00 FD 00 00 01 41"),
         kAnn + Chars("A") + Lines({kBreak, kEnd})},
        {"byte2 0xFF", DocStart() + Hex("20 00 FF 00 00 01 41"),
         kAnn + Lines({"OutSpecial 4"}) + Chars("A") + Lines({kBreak, kEnd})},
    });
}

// The page break belongs to the header, so it goes out before the body is handled and does not
// depend on whether the body is used. The setup body of 239 bytes is one short of the 240 that are
// read: its contents give no call, yet the page break still appears. Byte 2 of 0x06 shows that a
// neighbouring bit does not hide 0x02.
TEST(ReadLoop, PageBreakBitBeforeEveryKind) {
    const std::string special = "OutSpecial 4";
    ExpectTraces({
        {"text", DocStart() + Record(0x20, "A", 0x02), kAnn + Lines({special}) + Chars("A") +
                                                          Lines({kBreak, kEnd})},
        {"empty text without break", DocStart() + Record(0x00, "", 0x02) + kRecordB,
         kAnn + Lines({special}) + kThenB},
        {"paragraph", DocStart() + Record(0x80, CentreBody(), 0x02) + kRecordB,
         kAnn + Lines({special, Align(3)}) + kThenB},
        {"setup read", DocStart() + Record(0x02, PlainSetupBody(), 0x02) + kRecordB,
         kAnn + Lines({special, kSetupIndents}) + kThenB},
        {"setup passed over", DocStart() + Record(0x02, Decoy(239), 0x02) + kRecordB,
         kAnn + Lines({special}) + kThenB},
        {"skipped", DocStart() + Record(0x01, Decoy(3), 0x02) + kRecordB,
         kAnn + Lines({special}) + kThenB},
        {"skipped 0x03 of length 0", DocStart() + Record(0x03, "", 0x06) + kRecordB,
         kAnn + Lines({special}) + kThenB},
    });
}

TEST(ReadLoop, UnitsOfATextBody) {
    std::string printable;
    for (int c = 32; c <= 254; ++c)
        printable.push_back(static_cast<char>(c));
    // 2, 5 and 9 are left out because they start a run, start an item and stand for a tab; the
    // other 29 values below 32 must vanish without separating the characters around them.
    std::string silent;
    for (int c = 0; c < 32; ++c)
        if (c != 2 && c != 5 && c != 9)
            silent.push_back(static_cast<char>(c));
    // The marker 5 and the 67 bytes that belong to it. The filler is printable, so an item passed
    // over by too few bytes would show up as extra characters.
    const std::string item = "\x05" + std::string(67, 'Z');
    // 254 is the last value sent as a character; 255 goes out through OutSpecial instead. In the
    // row with a run and a tab, 7 + 60 bytes make up the 67, and neither unit may act, because an
    // item's contents are not interpreted.
    ExpectTraces({
        {"characters 32 to 254", DocStart() + Record(0x20, printable),
         kAnn + Chars(printable) + Lines({kBreak, kEnd})},
        {"control values produce nothing", DocStart() + Record(0x20, "A" + silent + "B"),
         kAnn + Chars("AB") + Lines({kBreak, kEnd})},
        {"41 0D 42", DocStart() + Record(0x20, Hex("41 0D 42")),
         kAnn + Chars("AB") + Lines({kBreak, kEnd})},
        {"tab and 255", DocStart() + Record(0x20, Hex("09 41 FF 1F FE 20")),
         kAnn + Lines({"OutSpecial 1", "OutChar 65", "OutSpecial 255", "OutChar 254", "OutChar 32",
                       kBreak, kEnd})},
        {"item of 68 bytes passed over unread", DocStart() + Record(0x20, "A" + item + "B"),
         kAnn + Chars("AB") + Lines({kBreak, kEnd})},
        {"item holding a run and a tab", DocStart() + Record(0x20, "A\x05" + Hex("02 00 14 0C 01 00 09") +
                                                                       std::string(60, 'Y') + "B"),
         kAnn + Chars("AB") + Lines({kBreak, kEnd})},
        {"two items back to back", DocStart() + Record(0x00, item + item) + kRecordB, kAnn + kThenB},
        {"item exactly at the end of the body", DocStart() + Record(0x20, "A" + item) + kRecordB,
         kAnn + Chars("A") + Lines({kBreak}) + kThenB},
    });
}

// Characters go out two at a time; a unit that stops them may stand at
// either place of a pair or after the last whole pair, and what follows it
// still goes out. Every body of one to six characters with a tab, a control
// value, a run and two runs back to back at each place (on short reads a
// run is also cut by the buffer's end).
TEST(ReadLoop, AUnitAtEveryPlaceAmongTheCharacters) {
    const std::string letters = "abcdef";
    // After the marker 2 come five bytes: the font number in two, high byte first, then size,
    // style and one more byte. The height reported is twice the size, so 16 gives 32.
    const std::string bold = Hex("02 00 14 10 01 00");  // font 20, size 16, bold
    const Log boldCalls = {Attr(2, 1), Height(32), Font(20)};
    const std::string plain = Hex("02 00 15 10 00 00"); // then font 21, bold off
    // No height call here: both runs have size 16, and a run reports only what differs from the
    // current format. This list is therefore right only directly after the bold run.
    const Log plainCalls = {Attr(2, 0), Font(21)};
    std::vector<Case> cases;
    // A body of n characters has n + 1 places, from before the first to after the last, which
    // makes 2 + 3 + ... + 7 = 27 places with four cases each. Both odd and even counts before the
    // unit are needed to hit either half of a pair.
    for (size_t n = 1; n <= letters.size(); ++n)
        for (size_t at = 0; at <= n; ++at) {
            const std::string before = letters.substr(0, at);
            const std::string after = letters.substr(at, n - at);
            const std::string where = std::to_string(n) + " characters, unit at " + std::to_string(at);
            cases.push_back({"tab, " + where, DocStart() + Record(0x20, before + "\x09" + after),
                             kAnn + Chars(before) + Lines({"OutSpecial 1"}) + Chars(after) +
                                 Lines({kBreak, kEnd})});
            // A control value has no call of its own, so the characters on both sides must come
            // out as one unbroken sequence.
            cases.push_back({"control value, " + where, DocStart() + Record(0x20, before + "\x0D" + after),
                             kAnn + Chars(before + after) + Lines({kBreak, kEnd})});
            cases.push_back({"run, " + where, DocStart() + Record(0x20, before + bold + after),
                             kAnn + Chars(before) + boldCalls + Chars(after) + Lines({kBreak, kEnd})});
            cases.push_back({"two runs, " + where, DocStart() + Record(0x20, before + bold + plain + after),
                             kAnn + Chars(before) + boldCalls + plainCalls + Chars(after) +
                                 Lines({kBreak, kEnd})});
        }
    ExpectTraces(cases);
}

// A run or item that begins too close to the end of its body is read or
// passed over whole; the next header is still read at the end of the body.
TEST(ReadLoop, RunOrItemAtTheEndOfTheBody) {
    // The exact bytes matter: the expected calls below are worked out from this header being read
    // as the rest of a run. Changing the record means recomputing them.
    const std::string next = kRecordB; // 20 00 00 00 00 01 42
    // A run that reads k bytes of the body and 5 - k of the next header.
    struct RunCase {
        std::string inBody;
        // With nothing in the body, the run takes 20 00 00 00 00 from the next header: font
        // 0x2000, size 0, style 0. With 00 14 in the body, the size comes from the flags byte:
        // 0x20 is 32, so the height is 64. Size 0C gives height 24, the starting value, hence no
        // height call in the last two rows.
        Log calls;
    } runs[] = {
        {"", {Height(0), Font(0x2000)}},              // font 20 00, size 00, style 00
        {std::string(1, '\0'), {Height(0), Font(0x0020)}}, // font 00 20, size 00
        {Hex("00 14"), {Height(64), Font(20)}},       // size 0x20
        {Hex("00 14 0C"), {Attr(11, 1), Font(20)}},   // style 0x20: flag 0x80
        {Hex("00 14 0C 01"), {Attr(2, 1), Font(20)}}, // the last byte is the next flags
    };
    std::vector<Case> cases;
    // Each run is tried with and without a break. In both, the borrowed header bytes are read a
    // second time as a header, because the next record is located from the declared length and not
    // from where the run stopped.
    for (const RunCase &r : runs) {
        const std::string body = "A\x02" + r.inBody;
        cases.push_back({"run with " + std::to_string(r.inBody.size()) + " bytes in the body",
                         DocStart() + Record(0x20, body) + next,
                         kAnn + Chars("A") + r.calls + Lines({kBreak}) + kThenB});
        cases.push_back({"run with " + std::to_string(r.inBody.size()) +
                             " bytes in the body, no break",
                         DocStart() + Record(0x00, body) + next, kAnn + Chars("A") + r.calls + kThenB});
    }
    // The item wants 67 bytes. With 61 in the body it would cover exactly the six bytes of the
    // next header, with 66 just its first byte, and with 0 it reaches past the end of the file.
    // None of this may move the start of the next record.
    for (size_t k : {0u, 1u, 2u, 30u, 61u, 66u}) {
        const std::string body = "A\x05" + std::string(k, 'Z');
        cases.push_back({"item with " + std::to_string(k) + " bytes in the body",
                         DocStart() + Record(0x20, body) + next,
                         kAnn + Chars("A") + Lines({kBreak}) + kThenB});
        // The record after it is short enough to lie inside the item's 67 bytes.
        cases.push_back({"item with " + std::to_string(k) + " bytes, short records after",
                         DocStart() + Record(0x00, body) + next + TextRecord(0x20, "C"),
                         kAnn + Chars("AB") + Lines({kBreak}) + Chars("C") + Lines({kBreak, kEnd})});
    }
    // Here nothing at all follows the marker, and the document still ends with its break and a
    // normal end.
    cases.push_back({"item as the last byte of the file", DocStart() + Record(0x20, "A\x05"),
                     kAnn + Chars("A") + Lines({kBreak, kEnd})});
    ExpectTraces(cases);
}

TEST(ReadLoop, HeadersCutShortAndRefusedLength) {
    // Byte 2 carries the page-break bit, yet no OutSpecial 4 is expected, even when that byte was
    // delivered: nothing in a header is acted on until it is complete.
    const std::string full = Hex("20 00 02 00 00 01");
    std::vector<Case> cases;
    // One to five bytes are a failure; zero bytes at a header position are the ordinary end of the
    // document, as the other tables show.
    for (size_t n = 1; n <= 5; ++n) {
        cases.push_back({"header cut after " + std::to_string(n) + " bytes",
                         DocStart() + full.substr(0, n), kAnn + Lines({kFailure})});
        cases.push_back({"header cut after " + std::to_string(n) + " bytes, after a record",
                         DocStart() + TextRecord(0x20, "A") + full.substr(0, n),
                         kAnn + Chars("A") + Lines({kBreak, kFailure})});
    }
    // 0xFFFF is refused whatever the record kind, while 0xFFFE is still accepted for a skipped
    // record in RecordKindsByFlags. The replace call swaps the first byte for the flags; the
    // page-break bit in byte 2 must again stay silent.
    for (int flags : {0x20, 0x00, 0x80, 0x02, 0x01})
        cases.push_back({"length 0xFFFF, flags " + std::to_string(flags),
                         DocStart() + Hex("00 00 02 00 FF FF").replace(0, 1, 1, static_cast<char>(flags)) +
                             std::string(40, 'A'),
                         kAnn + Lines({kFailure})});
    cases.push_back({"length 0xFFFF after a record", DocStart() + kRecordB + Hex("01 00 00 00 FF FF"),
                     kAnn + Chars("B") + Lines({kBreak, kFailure})});
    ExpectTraces(cases);
}

// Unlike a cut header, a cut body is no failure: what is there goes out, the break follows if flag
// 0x20 asks for it, and the next header position finds the end. In the last row no body byte
// exists, but the complete header still yields its page break and its paragraph break.
TEST(ReadLoop, BodiesCutShort) {
    ExpectTraces({
        {"text with break cut after two bytes", DocStart() + Hex("20 00 00 00 00 05 41 42"),
         kAnn + Chars("AB") + Lines({kBreak, kEnd})},
        {"text without break cut", DocStart() + Hex("00 00 00 00 00 05 41 42"),
         kAnn + Chars("AB") + Lines({kEnd})},
        {"text of 0x8000 bytes cut after one", DocStart() + Hex("20 00 00 00 80 00 41"),
         kAnn + Chars("A") + Lines({kBreak, kEnd})},
        {"item cut by the end of the data", DocStart() + Hex("20 00 00 00 00 46 41 05 00 00"),
         kAnn + Chars("A") + Lines({kBreak, kEnd})},
        {"text body cut with a page break bit", DocStart() + Hex("20 00 02 00 00 03"),
         kAnn + Lines({"OutSpecial 4", kBreak, kEnd})},
    });
}

// Only the low 16 bits of the host's answer count, and they must equal 1 to stop the read: 0x10001
// stops, 0x10000 leaves 0 and goes on, and -1 leaves 0xFFFF and goes on too.
TEST(ReadLoop, BreakResults) {
    const std::string doc = DocStart() + TextRecord(0x20, "A") + TextRecord(0x20, "B");
    // Three calls: two stop after a paragraph and return 0, and the third finds only the end. Each
    // begins with its own announcement, unchanged because the text sets no format.
    const Log stops = kAnn + Chars("A") + Lines({kBreak, Returned(0)}) + kAnn + Chars("B") +
                      Lines({kBreak, Returned(0)}) + kAnn + Lines({kEnd, Returned(-1)});
    const Log goesOn = kAnn + Chars("A") + Lines({kBreak}) + Chars("B") + Lines({kBreak, kEnd, Returned(-1)});
    struct {
        int32_t result;
        const Log &expected;
    } cases[] = {
        {1, stops},
        {0x10001, stops},
        {static_cast<int32_t>(0xFFFF0001u), stops},
        {0, goesOn},
        {0x10000, goesOn},
        {2, goesOn},
        {-1, goesOn},
        {0x7FFF0000, goesOn},
    };
    for (const auto &c : cases)
        for (uint32_t maxRead : kMaxReads) {
            SCOPED_TRACE("OutBreak result " + std::to_string(c.result) + ", " + ReadName(maxRead));
            const int32_t result = c.result;
            // The result under test answers paragraph breaks only; the end-of-document break gets
            // 0, so it cannot influence the outcome.
            EXPECT_EQ(Steer(doc, maxRead,
                            [result](Session &, uint32_t kind, size_t) { return kind == 1 ? result : 0; }),
                      c.expected);
        }
}

TEST(ReadLoop, EndOfDocumentResultIsIgnored) {
    // A host that answers 1 to the end-of-document break still gets -1.
    const std::string doc = DocStart() + TextRecord(0x00, "A");
    // The text record has no break flag, so the one OutBreak call is that of the end. Steer leaves
    // its loop on the end status, which is why a single returned line is expected.
    EXPECT_EQ(Steer(doc, 0xFFFFFFFFu, [](Session &, uint32_t, size_t) { return 1; }),
              kAnn + Chars("A") + Lines({kEnd, Returned(-1)}));
}

TEST(ReadLoop, CallsAfterTheEnd) {
    for (uint32_t maxRead : kMaxReads) {
        SCOPED_TRACE(ReadName(maxRead));
        mwdoc::DocBuilder doc;
        doc.Text(mwdoc::TextBody().Run(21, 10, mwdoc::kBold).Chars("A"));
        Session s(doc.str(), maxRead);
        s.Open();
        EXPECT_EQ(s.ReadAll(), 1); // a host that never stops gets it all in one call
        const Log once = kAnn + Lines({Attr(2, 1), Height(20), Font(21)}) + Chars("A") +
                         Lines({kBreak, kEnd});
        EXPECT_EQ(s.log(), once);
        // The end does not reset the format: later calls announce the bold, font 21 and height 20
        // (size 10 doubled) that the document left behind, then report the end again.
        const Log again = Announce(0, 0, 0, 240, {Attr(2, 1)}, 21, 20) + Lines({kEnd});
        EXPECT_EQ(s.Read(), MWMAC_END);
        EXPECT_EQ(s.Read(), MWMAC_END);
        EXPECT_EQ(s.log(), once + again + again);
    }
}

TEST(ReadLoop, CallAfterAFailure) {
    // After a header cut short the stream stands past the end: the next call
    // announces and ends the document.
    for (uint32_t maxRead : kMaxReads) {
        SCOPED_TRACE(ReadName(maxRead));
        // Three of the six header bytes. Both calls return the same status, so only the log tells
        // the failure from the normal end.
        Session s(DocStart() + Hex("20 00 00"), maxRead);
        s.Open();
        EXPECT_EQ(s.Read(), MWMAC_END);
        EXPECT_EQ(s.Read(), MWMAC_END);
        EXPECT_EQ(s.log(), kAnn + Lines({kFailure}) + kAnn + Lines({kEnd}));
    }
}

// The position reported inside OutBreak must be that of the next unread record, however much the
// host has delivered ahead. SavePoint in the helpers relies on this, since it stores the position
// for a later seek.
TEST(ReadLoop, StreamStandsAtTheNextHeaderDuringTheBreak) {
    const std::string first = TextRecord(0x20, "AB");
    const std::string doc = DocStart() + first + TextRecord(0x20, "C");
    for (uint32_t maxRead : kMaxReads) {
        SCOPED_TRACE(ReadName(maxRead));
        std::vector<uint32_t> positions;
        Steer(doc, maxRead, [&](Session &s, uint32_t kind, size_t) {
            uint32_t p = 0;
            VwStreamTell(s.stream, &p);
            // The break at the end of the document is left out; it would add a third position.
            if (kind == 1)
                positions.push_back(p);
            // Stopping each time makes the next paragraph start in a new call, so the second
            // position also shows that reading resumes where it left off.
            return 1;
        });
        // The first record takes 6 + 2 bytes after the 32-byte document header, giving 40; the
        // second takes 6 + 1, giving 47.
        EXPECT_EQ(positions, (std::vector<uint32_t>{32 + 8, 32 + 8 + 7}));
    }
}
