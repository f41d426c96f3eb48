// Works 1.0 documents: the header's version word 4 makes the byte 1 in a
// text body a character-format run of four bytes (font number, size, style
// byte); every other version word reads as 2.0, where the byte 1 is
// nothing. The 2.0 run (2 and five bytes) reads alike in both.
#include "read_helpers.h"

using namespace mwread;
using mwtest::Session;

namespace {

const Log kAnn = mwtest::StartAnnouncement();

// A 1.0 run as it stands in a body.
std::string Run1(uint16_t font, uint8_t size, uint8_t style) {
    return std::string{1, static_cast<char>(font >> 8), static_cast<char>(font & 0xFF),
                       static_cast<char>(size), static_cast<char>(style)};
}

// The document header with the version word (no prefix).
std::string Header(uint16_t version) {
    std::string header(32, '\0');
    header[2] = static_cast<char>(version >> 8);
    header[3] = static_cast<char>(version & 0xFF);
    return header;
}

const std::string kWorks1 = Header(4);

// A 128-byte prefix and the header with the version word after it.
std::string PrefixedHeader(uint16_t version) {
    std::string prefix(128, '\0');
    prefix[0] = 'M';
    return prefix + Header(version);
}

const Log kAllOnReport = {Attr(2, 1), Attr(3, 1), Attr(4, 1), Attr(7, 1),
                          Attr(8, 1), Attr(10, 1), Attr(11, 1)};
const Log kAllOffReport = {Attr(2, 0), Attr(3, 0), Attr(4, 0), Attr(7, 0),
                           Attr(8, 0), Attr(10, 0), Attr(11, 0)};

} // namespace

TEST(ReadWorks1, Runs) {
    ExpectTraces({
        {"bold and font 20", kWorks1 + TextRecord(0x20, Run1(20, 12, 0x01) + "A"),
         kAnn + Lines({Attr(2, 1), Font(20)}) + Chars("A") + Lines({kBreak, kEnd})},
        {"then italic only: no fifth byte",
         kWorks1 + TextRecord(0x20, Run1(20, 12, 0x01) + "A" + Run1(20, 12, 0x02) + "B"),
         kAnn + Lines({Attr(2, 1), Font(20)}) + Chars("A") + Lines({Attr(2, 0), Attr(3, 1)}) +
             Chars("B") + Lines({kBreak, kEnd})},
        {"a run equal to the current format", kWorks1 + TextRecord(0x20, Run1(0, 12, 0) + "A"),
         kAnn + Chars("A") + Lines({kBreak, kEnd})},
        {"all seven bits, then 0x80 turns them off",
         kWorks1 + TextRecord(0x20, Run1(0, 12, 0x7F) + "A" + Run1(0, 12, 0x80) + "B"),
         kAnn + kAllOnReport + Chars("A") + kAllOffReport + Chars("B") + Lines({kBreak, kEnd})},
        {"sizes 0 and 255",
         kWorks1 + TextRecord(0x20, Run1(0, 0, 0) + "A" + Run1(0, 255, 0) + "B"),
         kAnn + Lines({Height(0)}) + Chars("A") + Lines({Height(510)}) + Chars("B") +
             Lines({kBreak, kEnd})},
        {"fonts without a table entry",
         kWorks1 + TextRecord(0x20, Run1(300, 12, 0) + "A" + Run1(10, 12, 0) + Run1(0xFFFF, 12, 0)),
         kAnn + Lines({Font(300)}) + Chars("A") + Lines({Font(10), Font(65535)}) +
             Lines({kBreak, kEnd})},
        {"attributes, then height before font", kWorks1 + TextRecord(0x20, Run1(22, 14, 0x41) + "A"),
         kAnn + Lines({Attr(2, 1), Attr(10, 1), Height(28), Font(22)}) + Chars("A") +
             Lines({kBreak, kEnd})},
        {"a 2.0 run reads as in 2.0, its fifth byte unread",
         kWorks1 + TextRecord(0x20, Run1(20, 12, 0x01) + "A" + Hex("02 00 15 0A 02 41") + "B"),
         kAnn + Lines({Attr(2, 1), Font(20)}) + Chars("A") +
             Lines({Attr(2, 0), Attr(3, 1), Height(20), Font(21)}) + Chars("B") +
             Lines({kBreak, kEnd})},
        {"a run's format lasts across records",
         kWorks1 + TextRecord(0x00, Run1(3, 12, 0x04)) + TextRecord(0x20, "A") +
             TextRecord(0x20, Run1(3, 12, 0x04) + "B"),
         kAnn + Lines({Attr(4, 1), Font(3)}) + Chars("A") + Lines({kBreak}) + Chars("B") +
             Lines({kBreak, kEnd})},
        {"runs back to back", kWorks1 + TextRecord(0x20, Run1(0, 12, 0x01) + Run1(0, 12, 0x00)),
         kAnn + Lines({Attr(2, 1), Attr(2, 0), kBreak, kEnd})},
        {"the other units read as in 2.0",
         kWorks1 + TextRecord(0x20, "a\tb\xFF" + std::string("\x05") + std::string(67, '\x01') +
                                        "\x0D\x03" + Run1(0, 12, 0x01) + "c"),
         kAnn + Chars("a") + Lines({"OutSpecial 1"}) + Chars("b") + Lines({"OutSpecial 255"}) +
             Lines({Attr(2, 1)}) + Chars("c") + Lines({kBreak, kEnd})},
    });
}

// Each bit of the style byte sets one style flag, reported when the run
// comes and announced again by the next read.
TEST(ReadWorks1, StyleByteTable) {
    struct {
        uint8_t bit;
        int code;
    } bits[] = {{0x01, 2}, {0x02, 3}, {0x04, 4}, {0x08, 7}, {0x10, 8}, {0x20, 11}, {0x40, 10}};
    for (const auto &b : bits)
        for (uint32_t maxRead : kMaxReads) {
            SCOPED_TRACE("style bit " + std::to_string(b.bit) + ", " + ReadName(maxRead));
            const std::string doc =
                kWorks1 + TextRecord(0x20, Run1(0, 12, b.bit) + "A") + TextRecord(0x20, "B");
            EXPECT_EQ(Steer(doc, maxRead, StopAtEveryParagraph()),
                      kAnn + Lines({Attr(b.code, 1)}) + Chars("A") + Lines({kBreak, Returned(0)}) +
                          Announce(0, 0, 0, 240, {Attr(b.code, 1)}) + Chars("B") +
                          Lines({kBreak, Returned(0)}) + Announce(0, 0, 0, 240, {Attr(b.code, 1)}) +
                          Lines({kEnd, Returned(-1)}));
        }
}

// Only the version word 4 after any prefix makes a 1.0 document; the same
// body under any other word reads the byte 1 as nothing, and the four
// bytes after it as what they are.
TEST(ReadWorks1, VersionWord) {
    const std::string body = TextRecord(0x20, "A" + Run1(0x41, 12, 0x01) + "B");
    const Log asWorks1 = kAnn + Chars("A") + Lines({Attr(2, 1), Font(0x41)}) + Chars("B") +
                         Lines({kBreak, kEnd});
    const Log asWorks2 = kAnn + Chars("AAB") + Lines({kBreak, kEnd}); // 01 00 41 0C 01
    ExpectTraces({
        {"4", Header(4) + body, asWorks1},
        {"8", Header(8) + body, asWorks2},
        {"0", Header(0) + body, asWorks2},
        {"5", Header(5) + body, asWorks2},
        {"3", Header(3) + body, asWorks2},
        {"0xFF04", PrefixedHeader(0xFF04) + body, asWorks2},
        {"4 after a prefix", PrefixedHeader(4) + body, asWorks1},
        {"8 after a prefix", PrefixedHeader(8) + body, asWorks2},
        {"0x0400 after a prefix", PrefixedHeader(0x0400) + body, asWorks2},
        // The prefix's own bytes 2 and 3 are not the version word.
        {"4 in the prefix, 8 after it",
         [&] {
             std::string doc = PrefixedHeader(8) + body;
             doc[3] = 4;
             return doc;
         }(),
         asWorks2},
        {"the builder's 1.0 document", mwdoc::DocBuilder::Works1().Raw(ToBytes(body)).str(), asWorks1},
    });
}

// The word the open keeps: read after any prefix, whole or not at all.
TEST(ReadWorks1, TheOpenKeepsTheVersionWord) {
    const std::string prefix = PrefixedHeader(4).substr(0, 128);
    const struct {
        std::string name, bytes;
        uintptr_t version;
    } cases[] = {
        {"an empty file", "", 0xFFFF},
        {"two zero bytes", std::string(2, '\0'), 0xFFFF},
        {"three zero bytes", std::string(3, '\0'), 0xFFFF},
        {"00 00 00 04", Hex("00 00 00 04"), 4},
        {"a 2.0 header", Header(8), 8},
        {"a 1.0 header", kWorks1, 4},
        {"a header of 0xFF04 (a prefix)", Header(0xFF04).substr(0, 4), 0xFFFF},
        {"a prefix and two header bytes", prefix + Hex("00 00"), 0xFFFF},
        {"a prefix and three header bytes", prefix + Hex("00 00 00"), 0xFFFF},
        {"a prefix and four header bytes", prefix + Hex("00 00 00 04"), 4},
        {"a prefixed 2.0 header", PrefixedHeader(8), 8},
        {"a prefixed word 0x1234", PrefixedHeader(0x1234), 0x1234},
    };
    for (const auto &c : cases)
        for (uint32_t maxRead : kMaxReads) {
            SCOPED_TRACE(c.name + ", " + ReadName(maxRead));
            Session s(c.bytes, maxRead);
            s.proc->version = 0x5A5A; // whatever an earlier document left
            EXPECT_EQ(s.Open(), MWMAC_OK);
            EXPECT_EQ(s.proc->version, c.version);
        }
}

// The end of a body and the end of the data cut runs as they cut 2.0 runs:
// a run that begins fewer than five bytes before the end of its body is
// read whole, into the bytes after the body, and the next header is read
// where the body ends; missing bytes read -1.
TEST(ReadWorks1, RunsAtTheEndOfABodyOrOfTheData) {
    ExpectTraces({
        {"a run that ends its body", kWorks1 + TextRecord(0x20, "A" + Run1(20, 12, 0x01)) + TextRecord(0x20, "B"),
         kAnn + Chars("A") + Lines({Attr(2, 1), Font(20), kBreak}) + Chars("B") + Lines({kBreak, kEnd})},
        // 01 00 14, then the next header 20 00 00 00 00 01: size 0x20, style 0.
        {"two bytes of the run inside the body",
         kWorks1 + TextRecord(0x20, "A" + Run1(20, 12, 0x01).substr(0, 3)) + TextRecord(0x20, "B"),
         kAnn + Chars("A") + Lines({Height(64), Font(20), kBreak}) + Chars("B") + Lines({kBreak, kEnd})},
        // 01, then 20 00 00 00: font 0x2000, size 0.
        {"only the 1 inside the body",
         kWorks1 + TextRecord(0x20, "A\x01") + TextRecord(0x20, "B"),
         kAnn + Chars("A") + Lines({Height(0), Font(0x2000), kBreak}) + Chars("B") + Lines({kBreak, kEnd})},
        // 01 00 14 0C, then the next header's flags 0x20: style bit 0x20.
        {"four bytes of five inside the body",
         kWorks1 + TextRecord(0x00, "A" + Run1(20, 12, 0x01).substr(0, 4)) + TextRecord(0x20, "B"),
         kAnn + Chars("A") + Lines({Attr(11, 1), Font(20)}) + Chars("B") + Lines({kBreak, kEnd})},
        {"the data ends after the font", kWorks1 + Hex("20 00 00 00 00 05 01 00 14"),
         kAnn + kAllOnReport + Lines({Height(0xFFFE), Font(20), kBreak, kEnd})},
        {"the data ends after the 1", kWorks1 + Hex("20 00 00 00 00 05 01"),
         kAnn + kAllOnReport + Lines({Height(0xFFFE), Font(0xFEFF), kBreak, kEnd})},
        {"the data ends before the style byte", kWorks1 + Hex("00 00 00 00 00 05 01 00 14 0C"),
         kAnn + kAllOnReport + Lines({Font(20), kEnd})},
        {"the body and the data end inside the run", kWorks1 + Hex("20 00 00 00 00 02 01 00"),
         kAnn + kAllOnReport + Lines({Height(0xFFFE), Font(0xFFFF), kBreak, kEnd})},
        {"a body whose length runs past the data", kWorks1 + Hex("20 00 00 00 00 09 41 01 00 14 0C 01"),
         kAnn + Chars("A") + Lines({Attr(2, 1), Font(20), kBreak, kEnd})},
    });
}

// Such documents commonly begin with dozens of drawing records (pictures,
// kind 0x01), some longer than a block of the stream: all are passed over.
TEST(ReadWorks1, TextAfterManyDrawingRecords) {
    mwdoc::DocBuilder doc = mwdoc::DocBuilder::Works1();
    for (int i = 0; i < 60; ++i)
        doc.Drawing(mwdoc::Bytes(static_cast<size_t>(i == 30 ? 5000 : 3 + i * 11), 0x01));
    doc.Text(mwdoc::TextBody().Works1Run(20, 10, mwdoc::kBold | mwdoc::kUnderline).Chars("NOM, Pr\x8Enom"));
    doc.Drawing(mwdoc::Bytes(100, 0x02));
    doc.Text(mwdoc::TextBody().Chars("I").Works1Run(20, 10, 0).Chars("1."));
    ExpectTraces({
        {"60 drawings, then text", doc.str(),
         kAnn + Lines({Attr(2, 1), Attr(4, 1), Height(20), Font(20)}) + Chars("NOM, Pr\x8Enom") +
             Lines({kBreak}) + Chars("I") + Lines({Attr(2, 0), Attr(4, 0)}) + Chars("1.") +
             Lines({kBreak, kEnd})},
    });
}

// The open finds the version word in the block it has already read: a 1.0
// document asks the host's file exactly what a 2.0 document asks.
TEST(ReadWorks1, TheVersionWordCostsNoHostCall) {
    const std::string body = TextRecord(0x20, Run1(20, 12, 1) + "A");
    for (const auto &[name, doc] : std::vector<std::pair<std::string, std::string>>{
             {"1.0", kWorks1 + body},
             {"2.0", Header(8) + body},
             {"1.0 after a prefix", PrefixedHeader(4) + body},
         }) {
        SCOPED_TRACE(name);
        Session s(doc);
        s.file.logging = true;
        s.Open();
        EXPECT_EQ(s.file.log, Lines({"tell 0", "read 0 2048 -> " + std::to_string(doc.size())}));
    }
    // A host that hands out a byte per read: the open goes back for the
    // word and on to the first record, and the document still reads as 1.0.
    Session s(kWorks1 + body, 1);
    s.file.logging = true;
    s.Open();
    EXPECT_EQ(s.file.log, Lines({"tell 0", "read 0 2048 -> 1", "tell 1", "read 1 2048 -> 1", "tell 2",
                                 "read 2 2048 -> 1", "tell 3", "read 3 2048 -> 1", "seek 0 32"}));
    s.ReadAll();
    EXPECT_EQ(s.log(), kAnn + Lines({Attr(2, 1), Font(20)}) + Chars("A") + Lines({kBreak, kEnd}));
}

// The version lives in the FilterProc, outside the SaveBlock: a point saved
// in a 1.0 document and restored in a fresh instance, opened on the same
// file, reads on as 1.0; a second document opened on the same record reads
// by its own version word.
TEST(ReadWorks1, VersionHoldsAcrossRestoreAndReopen) {
    const std::string doc = kWorks1 + TextRecord(0x20, Run1(20, 12, 0x01) + "A") +
                            TextRecord(0x20, "B" + Run1(21, 12, 0x02) + "C");
    const Log afterFirst = Announce(0, 0, 0, 240, {Attr(2, 1)}, 20) + Chars("B") +
                           Lines({Attr(2, 0), Attr(3, 1), Font(21)}) + Chars("C") +
                           Lines({kBreak, kEnd});
    for (uint32_t maxRead : kMaxReads) {
        SCOPED_TRACE(ReadName(maxRead));
        SavedPoint saved;
        {
            Session s(doc, maxRead);
            s.recorder.onBreak = [&](uint32_t kind, size_t index) -> int32_t {
                if (kind == 1 && index == 0)
                    saved = SavePoint(s);
                return 0;
            };
            s.Open();
            s.ReadAll();
        }
        Session fresh(doc, maxRead);
        fresh.Open();
        RestorePoint(fresh, saved);
        fresh.ReadAll();
        EXPECT_EQ(fresh.log(), afterFirst);
        EXPECT_EQ(fresh.proc->version, 4u);

        // The same record over a 2.0 file: its own word, 8.
        mwtest::MemoryFile other(Header(8) + TextRecord(0x20, Run1(20, 12, 0x01) + "A"));
        other.maxRead = maxRead;
        other.logging = false;
        HostFile *back = nullptr;
        VwLocalDown(fresh.stream, &back);
        VwLocalUp(other.file(), &fresh.stream, fresh.proc);
        fresh.recorder.Attach(fresh.proc, &VwSetSoRtn, &VwSetUser);
        fresh.recorder.log.clear();
        fresh.Open();
        EXPECT_EQ(fresh.proc->version, 8u);
        fresh.ReadAll();
        EXPECT_EQ(fresh.log(), kAnn + Chars("A") + Lines({kBreak, kEnd})); // 01 00 14 0C 01 41
    }
}
