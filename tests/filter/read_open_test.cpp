// Document open and the section: the prefix test, where the first record is
// read, what the host's FileInfo receives, the starting formats, and the 20
// section calls.
#include "read_helpers.h"

using namespace mwread;
using mwtest::Session;

namespace {

// 128 bytes that begin with the given three bytes and hold, at offset 32, a
// text record "X" that only a reader that ignored the prefix would see.
std::string Prefix(const std::string &first3) {
    std::string p = first3 + std::string(125, '\0');
    const std::string decoy = TextRecord(0x20, "X");
    // The decoy replaces as many bytes as it brings, so the length stays the same. It sits where
    // the first record would be if the file had no prefix.
    p.replace(32, decoy.size(), decoy);
    return p;
}

// The 32-byte document header: its first three bytes are the zeros of the
// test, the rest is skipped unread whatever it holds.
std::string Header(const std::string &first3 = std::string(3, '\0')) {
    // The filler 0x20 would be read as text records with a break if the reader began anywhere
    // inside the header.
    return first3 + std::string(29, '\x20');
}

} // namespace

TEST(ReadOpen, PrefixTestAndFirstRecord) {
    const Log ann = mwtest::StartAnnouncement();
    const std::string recordB = TextRecord(0x20, "B");
    // The first record is read 32 bytes after the text base, so at 32 or at 128 + 32 = 160. The
    // prefix test is made once: a header that starts with 41 42 43 behind a prefix does not add
    // another 128. The 60 zero bytes of the last case are ten headers with flags 0 and length 0,
    // which produce nothing.
    ExpectTraces({
        {"00 00 00: no prefix, first record at 32", Header() + recordB,
         ann + Chars("B") + Lines({kBreak, kEnd})},
        {"00 00 07: prefix, first record at 160", Prefix(Hex("00 00 07")) + Header() + recordB,
         ann + Chars("B") + Lines({kBreak, kEnd})},
        {"00 09: the second byte decides", Prefix(Hex("00 09 00")) + Header() + recordB,
         ann + Chars("B") + Lines({kBreak, kEnd})},
        {"01: the first byte decides", Prefix(Hex("01 00 00")) + Header() + recordB,
         ann + Chars("B") + Lines({kBreak, kEnd})},
        {"FF FF FF", Prefix(Hex("FF FF FF")) + Header() + recordB,
         ann + Chars("B") + Lines({kBreak, kEnd})},
        {"the header bytes after the first three are not read",
         Hex("00 00 00") + std::string(29, '\x7F') + recordB, ann + Chars("B") + Lines({kBreak, kEnd})},
        {"a prefixed file whose header begins with nonzero bytes",
         Prefix(Hex("02 00 00")) + Header(Hex("41 42 43")) + recordB,
         ann + Chars("B") + Lines({kBreak, kEnd})},
        {"empty file", "", ann + Lines({kEnd})},
        {"two zero bytes count as prefixed", Hex("00 00"), ann + Lines({kEnd})},
        {"a document without records", std::string(32, '\0'), ann + Lines({kEnd})},
        {"a prefixed document without records", Prefix(Hex("05 00 00")) + Header(),
         ann + Lines({kEnd})},
        {"zero-length text records after the first one",
         std::string(32, '\0') + TextRecord(0x20, "AB") + std::string(60, '\0'),
         ann + Chars("AB") + Lines({kBreak, kEnd})},
    });
}

TEST(ReadOpen, FileInfoReceivesExactly34Bytes) {
    // Empty, unprefixed and prefixed input must all give the same FileInfo, since none of its
    // values depend on the content.
    for (const std::string &bytes : {std::string(), std::string(40, '\0'), Prefix("\x01") + Header()}) {
        Session s(bytes);
        // The pattern makes any write beyond the filled part visible, as the loop below expects
        // every later byte to be 0xAB still. The format name takes 26 of the 34 bytes, its 25
        // characters and the closing zero.
        std::memset(&s.info, 0xAB, sizeof s.info);
        EXPECT_EQ(s.Open(), MWMAC_OK);
        EXPECT_EQ(s.info.fileType, 120u);
        EXPECT_EQ(s.info.fileFlags, 0x20100u);
        EXPECT_STREQ(s.info.formatName, "Microsoft Works (MAC) 2.0");
        const auto *raw = reinterpret_cast<const unsigned char *>(&s.info);
        for (size_t i = MWMAC_FILEINFO_WRITTEN; i < sizeof s.info; ++i)
            EXPECT_EQ(raw[i], 0xAB) << "byte " << i;
        EXPECT_TRUE(s.log().empty()); // the open calls no output routine
    }
}

TEST(ReadOpen, StartingFormatsWhateverWasRestoredBefore) {
    mwdoc::DocBuilder doc;
    mwdoc::SetupBody setup;
    // The width 1020 less 240 leaves 780, and 780 times 12 gives 9360 twips.
    setup.rightMargin = 240; // rightEdge 9360
    doc.Setup(setup).Text("A");
    Session s(doc.str());
    EXPECT_EQ(s.Open(), MWMAC_OK);
    // The setup record has to be read for the right edge to move. Without this pass the check for
    // 10800 after the second open would prove nothing.
    s.ReadAll();
    EXPECT_EQ(s.proc->rightEdge, 9360);

    // A restored state full of values, then a new open.
    SaveBlock block;
    // Clears the fields that are not set below, so the block handed to VwSetData holds no
    // indeterminate values.
    std::memset(&block, 0, sizeof block);
    block.charFormat.fontNumber = 9;
    block.charFormat.height = 40;
    block.charFormat.styleFlags = 0xFFFF;
    block.charFormat.reserved1[0] = 0x11;
    block.paraFormat.alignment = 'C';
    block.paraFormat.lineSpacing = 480;
    block.paraFormat.leftIndent = 100;
    block.paraFormat.firstIndent = 200;
    block.paraFormat.rightPosition = 300;
    VwSetData(&block, s.proc);
    // The first pass left its calls in the log, and the final comparison is meant for the second
    // pass alone.
    s.recorder.log.clear();
    // The prefix test reads from where the stream stands: back to the start.
    const uint32_t start = 0;
    VwStreamSeek(s.stream, &start);
    // The same proc is opened again, so its values from the setup record and the restored block
    // must be overwritten by the open itself.
    EXPECT_EQ(s.Open(), MWMAC_OK);
    EXPECT_EQ(s.proc->textBase, 0u);
    EXPECT_EQ(s.proc->leftMargin, 1440);
    EXPECT_EQ(s.proc->rightEdge, 10800);
    const SaveBlock after = BlockOf(s);
    EXPECT_EQ(after.charFormat.fontNumber, 0);
    EXPECT_EQ(after.charFormat.height, 24);
    // The open clears the bits 0xFD of the low byte: 0xFFFF becomes 0xFF02. Together with the
    // untouched reserved byte this shows that the formats are set field by field and not wiped as
    // a whole.
    EXPECT_EQ(after.charFormat.styleFlags, 0xFF02); // bit 0x02 and the high byte stay
    EXPECT_EQ(after.charFormat.reserved1[0], 0x11);
    EXPECT_EQ(after.paraFormat.alignment, 'L');
    EXPECT_EQ(after.paraFormat.lineSpacing, 240u);
    EXPECT_EQ(after.paraFormat.leftIndent, 0);
    EXPECT_EQ(after.paraFormat.firstIndent, 0);
    EXPECT_EQ(after.paraFormat.rightPosition, 10800);
    // The first read of the second pass announces the starting formats:
    // bits 0x02 and the high byte stand for no attribute.
    s.ReadAll();
    // kSetupIndents appears again because the open put the right edge back to 10800, so the setup
    // record changes it once more.
    EXPECT_EQ(s.log(), mwtest::StartAnnouncement() + Lines({kSetupIndents}) + Chars("A") +
                           Lines({kBreak, kEnd}));
}

// A byte that is missing counts as nonzero. Only three zero bytes that are really present give
// text base 0, so the empty file and the files of one or two zeros get 128.
TEST(ReadOpen, PrefixDecidesTextBase) {
    struct {
        std::string bytes;
        uint32_t textBase;
    } cases[] = {{Hex("00 00 00"), 0}, {Hex("00 00 07"), 128}, {Hex("00 09"), 128},
                 {"", 128},            {Hex("00"), 128},       {Hex("80 00 00"), 128}};
    for (const auto &c : cases) {
        Session s(c.bytes);
        EXPECT_EQ(s.Open(), MWMAC_OK);
        EXPECT_EQ(s.proc->textBase, c.textBase) << testing::PrintToString(c.bytes);
        uint32_t position = 0;
        VwStreamTell(s.stream, &position);
        // The open moves the stream to the first record even when the file is shorter than that:
        // the empty file ends up at 128 + 32 = 160.
        EXPECT_EQ(position, c.textBase + 32);
    }
}

namespace {
// One section start, the table's begin and end, and 17 entries make the 20 calls. The numbers have
// gaps, with 10 and 14 to 19 absent, and entry 13 is the one whose second value is 1.
const Log kSection = {
    "OutSectionStart 0 0 0",
    "OutFontTableBegin",
    "OutFontTableEntry 1 2 \"Applfont\"",
    "OutFontTableEntry 2 2 \"New York\"",
    "OutFontTableEntry 3 2 \"Geneva\"",
    "OutFontTableEntry 4 2 \"Monaco\"",
    "OutFontTableEntry 5 2 \"Venice\"",
    "OutFontTableEntry 6 2 \"London\"",
    "OutFontTableEntry 7 2 \"Athens\"",
    "OutFontTableEntry 8 2 \"San Francisco\"",
    "OutFontTableEntry 9 2 \"Toronto\"",
    "OutFontTableEntry 11 2 \"Cairo\"",
    "OutFontTableEntry 12 2 \"Los Angeles\"",
    "OutFontTableEntry 13 1 \"Zapf Dingbats\"",
    "OutFontTableEntry 20 2 \"Times New Roman\"",
    "OutFontTableEntry 21 2 \"Helvetica\"",
    "OutFontTableEntry 22 2 \"Courier New\"",
    "OutFontTableEntry 23 2 \"Symbol\"",
    "OutFontTableEntry 24 2 \"Mobile\"",
    "OutFontTableEnd",
};
} // namespace

// The section neither reads nor moves the stream and keeps no record of having run. A host may
// call it twice, get the full list both times, and still read the document from its first record.
TEST(ReadSection, TwentyCallsRepeatedAndTheStreamUntouched) {
    for (uint32_t maxRead : kMaxReads) {
        SCOPED_TRACE(ReadName(maxRead));
        mwdoc::DocBuilder doc;
        doc.Text("Hi");
        Session s(doc.str(), maxRead);
        EXPECT_EQ(s.Open(), MWMAC_OK);
        uint32_t before = 0, after = 0;
        VwStreamTell(s.stream, &before);
        EXPECT_EQ(s.Section(), MWMAC_OK);
        VwStreamTell(s.stream, &after);
        EXPECT_EQ(before, after);
        EXPECT_EQ(s.log(), kSection);
        EXPECT_EQ(s.Section(), MWMAC_OK);
        EXPECT_EQ(s.log(), kSection + kSection);
        s.ReadAll();
        EXPECT_EQ(s.log(), kSection + kSection + mwtest::StartAnnouncement() + Chars("Hi") +
                               Lines({kBreak, kEnd}));
        EXPECT_EQ(s.recorder.userMismatches, 0u);
    }
}

TEST(ReadSection, NoRoutinesRegisteredStillSucceeds) {
    mwtest::MemoryFile file(std::string(32, '\0'));
    // Set up by hand instead of through Session, so that the proc has no output routines and the
    // section calls have nowhere to go. The open and the section must still return MWMAC_OK.
    FilterProc *proc = VwAllocProc();
    FilterStream *stream = nullptr;
    VwLocalUp(file.file(), &stream, proc);
    FileInfo info{};
    EXPECT_EQ(VwStreamOpen(stream, 0, 0, &info, proc), MWMAC_OK);
    EXPECT_EQ(VwStreamSection(stream, proc), MWMAC_OK);
    HostFile *back = nullptr;
    // The stream is taken down before the proc is freed, the reverse of the order in which they
    // were created.
    VwLocalDown(stream, &back);
    VwFreeProc(proc);
}
