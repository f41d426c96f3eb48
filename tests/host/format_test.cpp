// The record layout's decoders (src/format/), each over the bytes as the
// document builder writes them.
#include <gtest/gtest.h>

#include <string>

#include "docbuilder.h"
#include "mwmac_host/docmap.h"
#include "mwmac_host/source.h"
#include "paragraph.h"
#include "records.h"
#include "setup.h"
#include "text.h"

using namespace mwformat;

namespace {

// Checks the pure decoding functions without loading the filter. Small layouts are written out as
// literal bytes, larger ones come from the builder's bodies, and the decoded fields are compared
// with the values put in. The chain test instead runs two readers, ForEachRecord and MapDocument,
// over the same bytes and requires them to agree on every record and on the stopping place. The
// byte-wide tables are tried with all 256 values, so bytes without a meaning are covered too. The
// tests share no state and can run in any order.
TEST(FormatDecoders, RecordHeaderFields) {
    const uint8_t header[] = {0xA3, 0x11, 0x03, 0x0F, 0x01, 0x02};
    const RecordHeader h = DecodeRecordHeader(header);
    EXPECT_EQ(h.flags, 0xA3);
    EXPECT_EQ(h.kind, RecordKind::Paragraph);
    // The length is stored high byte first: 0x01, 0x02 gives 258. The two bytes differ so that a
    // swapped read, 0x0201, would fail here.
    EXPECT_EQ(h.length, 0x0102);
    EXPECT_EQ(h.LineHeight(), 15);
    EXPECT_TRUE(h.AsksPageBreak());
    EXPECT_FALSE(h.EndsParagraph()); // only a text record ends a paragraph
    EXPECT_FALSE(h.Refused());
    // Bit 0x20 is set in the first byte here and in 0xA3 above, yet the paragraph ends here alone,
    // because the kind is text. The length bytes 0xFF 0xFF are the refused value, and 0x01 in the
    // third byte gives the automatic page start.
    const uint8_t text[] = {0x20, 0, 0x01, 12, 0xFF, 0xFF};
    const RecordHeader t = DecodeRecordHeader(text);
    EXPECT_TRUE(t.EndsParagraph());
    EXPECT_TRUE(t.Refused());
    EXPECT_EQ(t.LinePageStart(), PageStart::Automatic);
}

// The walk over a chain in memory visits the records the document map
// keeps, and stops where the map's chain ends: whole, a body past the end,
// a header cut short, the refused length, no room for a record at all.
TEST(FormatDecoders, TheChainWalkEndsWhereTheMapsChainEnds) {
    using mwdoc::DocBuilder;
    const mwdoc::Bytes whole = DocBuilder()
                                   .Setup(mwdoc::SetupBody{})
                                   .Paragraph(mwdoc::ParaBody{})
                                   .Text("Hello", false)
                                   .Drawing(mwdoc::Bytes(10, 0))
                                   .Text("World")
                                   .bytes();
    const size_t records = 5;
    // Copies the first size bytes. The size must not exceed whole.size(), or the end iterator
    // would lie outside the document.
    auto cut = [&](size_t size) { return mwdoc::Bytes(whole.begin(), whole.begin() + static_cast<long>(size)); };
    // The cuts count back from the last record, a six-byte header and the five bytes of "World".
    // Taking off 2 bytes leaves its header whole, so it is still visited and all 5 records count.
    // Taking off 5 + 3 leaves half a header, so 4 count. After a refused length the walk does not
    // resume, so "after" is not visited.
    const struct {
        const char *what;
        mwdoc::Bytes bytes;
        bool prefix;
        size_t visited;
        mwhost::ChainEnd end;
    } cases[] = {
        {"whole", whole, false, records, mwhost::ChainEnd::Clean},
        {"the last body cut short", cut(whole.size() - 2), false, records, mwhost::ChainEnd::PastEnd},
        {"the last header cut short", cut(whole.size() - 5 - 3), false, records - 1, mwhost::ChainEnd::CutHeader},
        {"a refused length", DocBuilder().Text("Hello").Header(kKindText, 0, 0, 0, kLengthRefused).Raw({'x'}).Text("after").bytes(),
         false, 1, mwhost::ChainEnd::RefusedLength},
        {"no room for a record", cut(kDocumentHeaderSize - 1), false, 0, mwhost::ChainEnd::NoRecords},
        {"a prefix", DocBuilder::WithPrefix().Text("Hello").Text("World").bytes(), true, 2, mwhost::ChainEnd::Clean},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mwhost::MemorySource source(c.bytes.data(), c.bytes.size());
        const mwhost::DocumentMap map = mwhost::MapDocument(source, mwhost::MapOptions{true});
        // A wrong end or prefix makes the comparison below meaningless, so these are ASSERTs. They
        // leave the whole test, and the later cases do not run.
        ASSERT_EQ(map.end, c.end);
        ASSERT_EQ(map.prefix, c.prefix);
        std::vector<uint64_t> offsets;
        std::vector<RecordKind> kinds;
        // The walk does not find the prefix itself: the starting offset has to be worked out from
        // the flag. The callback gets each record's header and offset, and the return value is the
        // offset where the walk stopped.
        const uint64_t stopped = ForEachRecord(c.bytes.data(), c.bytes.size(), FirstRecordOffset(c.prefix),
                                               [&](const RecordHeader &header, uint64_t at) {
                                                   offsets.push_back(at);
                                                   kinds.push_back(header.kind);
                                               });
        EXPECT_EQ(offsets.size(), c.visited);
        // Must hold before the loop, which uses one index for both lists and would read past the
        // end of map.records if the map held fewer.
        ASSERT_EQ(offsets.size(), map.records.size());
        for (size_t i = 0; i < offsets.size(); ++i) {
            EXPECT_EQ(offsets[i], map.records[i].offset) << i;
            EXPECT_EQ(kinds[i], map.records[i].kind) << i;
        }
        // Agreement on the visited records is not enough: both readers must also name the same
        // stopping offset, including when a header is cut or a length refused.
        EXPECT_EQ(stopped, map.endOffset);
    }
}

// Every byte's unit in both versions.
TEST(FormatDecoders, TextUnitsOfEveryByte) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        for (const bool works1 : {false, true}) {
            const TextUnitShape shape = UnitOf(static_cast<uint8_t>(b), works1);
            // Left at its default for a byte that no branch below takes, such as 0, 13 or 31, and
            // also 1 when works1 is false. The default shape is therefore the expected answer for
            // a byte that yields nothing.
            TextUnitShape want;
            // The second number is how many bytes follow the unit's first one. A run with 5 fills
            // six bytes, the 1.0 run with 4 fills five, and an item with 67 fills 68. Byte 255
            // stands outside the character range, which stops at 254.
            if (b >= 32 && b <= 254) want = {TextUnit::Char, 0};
            else if (b == 2) want = {TextUnit::Run, 5};
            else if (b == 1 && works1) want = {TextUnit::Run, 4};
            else if (b == 5) want = {TextUnit::Item, 67};
            else if (b == 9) want = {TextUnit::Tab, 0};
            else if (b == 255) want = {TextUnit::Special, 0};
            EXPECT_EQ(shape.unit, want.unit) << b << (works1 ? " (1.0)" : "");
            EXPECT_EQ(shape.rest, want.rest) << b << (works1 ? " (1.0)" : "");
        }
    }
}

// Negative positions and indents go through the builder and back, so a decoder that read them as
// unsigned would fail: -20 would come out as 65516.
TEST(FormatDecoders, ParagraphFieldsAndTabEntries) {
    mwdoc::ParaBody body;
    body.alignment = 'R';
    body.spacingCode = 2;
    body.rightPosition = -20;
    body.leftIndent = 72;
    body.firstIndent = -36;
    const mwdoc::Bytes bytes = body.Encode();
    const ParaFields f = DecodeParaFields(bytes.data());
    EXPECT_EQ(f.alignment, 'R');
    EXPECT_EQ(LineSpacingOf(f.spacingCode), 360);
    EXPECT_EQ(f.rightPosition, -20);
    EXPECT_EQ(f.leftIndent, 72);
    EXPECT_EQ(f.firstIndent, -36);
    // Any code here other than 2 and 3 falls back to single spacing, 240. The value 0x82 shows
    // that the whole byte is compared: masking it down to its low bits would give 2 and so 360.
    for (const int code : {0, 1, 4, 0x82}) EXPECT_EQ(LineSpacingOf(code), 240) << code;
    EXPECT_EQ(LineSpacingOf(3), 480);
    // The top two bits of the first byte choose the kind, and its low four bits are the high part
    // of a 12-bit distance. So 0xC1, 0x00 is Centre at 0x100 = 256, and 0x3F, 0xFF is Left at
    // 0xFFF = 4095, the largest value that fits.
    const struct {
        uint8_t first, second;
        TabEntryKind kind;
        uint16_t points;
    } entries[] = {{0x00, 0x48, TabEntryKind::Left, 72},   {0x40, 0x48, TabEntryKind::Decimal, 72},
                   {0x80, 0x90, TabEntryKind::Right, 144}, {0xC1, 0x00, TabEntryKind::Centre, 256},
                   {0x3F, 0xFF, TabEntryKind::Left, 4095}};
    for (const auto &e : entries) {
        const TabEntry t = DecodeTabEntry(e.first, e.second);
        EXPECT_EQ(t.kind, e.kind) << int(e.first);
        EXPECT_EQ(t.points, e.points) << int(e.first);
        // Written back, the bytes the reader uses come out as they were.
        const TabEntryBytes back = EncodeTabEntry(t);
        // The mask drops bits 0x30, which the decoder ignores and the encoder writes as zero: 0x3F
        // comes back as 0x0F.
        EXPECT_EQ(back.first, e.first & 0xCF) << int(e.first);
        EXPECT_EQ(back.second, e.second) << int(e.first);
    }
}

// The six measures are all different, so two fields read in each other's place would show up.
TEST(FormatDecoders, SetupMeasuresAndTexts) {
    mwdoc::SetupBody body;
    body.width = 1020;
    body.height = 1320;
    body.leftMargin = 71;
    body.topMargin = 60;
    body.rightMargin = 120;
    body.bottomMargin = 90;
    body.header = "&CHead";
    body.footer = "Foot";
    const mwdoc::Bytes bytes = body.Encode();
    const SetupMeasures m = DecodeSetupMeasures(bytes.data());
    EXPECT_EQ(m.width, 1020);
    EXPECT_EQ(m.height, 1320);
    EXPECT_EQ(m.marginLeft, 71);
    EXPECT_EQ(m.marginTop, 60);
    EXPECT_EQ(m.marginRight, 120);
    EXPECT_EQ(m.marginBottom, 90);
    const auto size = static_cast<uint32_t>(bytes.size());
    const SetupText header = LocateSetupText(bytes.data(), size, kSetupHeaderField);
    EXPECT_TRUE(header.present);
    // The text has no terminator to rely on, so the string is built from the offset and the stored
    // count. The "&C" stays in it: locating a text does not interpret its codes.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes.data()) + header.from, header.stored), "&CHead");
    const SetupText footer = LocateSetupText(bytes.data(), size, kSetupFooterField);
    EXPECT_EQ(footer.stored, 4u);
    // Cut inside the footer text; cut before its length byte.
    EXPECT_EQ(LocateSetupText(bytes.data(), kSetupFooterField + 3, kSetupFooterField).stored, 2u);
    EXPECT_EQ(LocateSetupText(bytes.data(), kSetupFooterField + 3, kSetupFooterField).length, 4u);
    EXPECT_FALSE(LocateSetupText(bytes.data(), kSetupFooterField, kSetupFooterField).present);
    // A header text of 120 bytes: whole, on into the footer field.
    mwdoc::SetupBody longer;
    longer.header = std::string(120, 'h');
    const mwdoc::Bytes long_bytes = longer.Encode();
    const SetupText whole = LocateSetupText(long_bytes.data(), static_cast<uint32_t>(long_bytes.size()), kSetupHeaderField);
    EXPECT_EQ(whole.stored, 120u);
}

// One table for both readings of a code; every other byte is nothing.
TEST(FormatDecoders, AmpersandCodes) {
    // Page number, date, time and file name have a meaning but report Nothing, so the two columns
    // cannot be derived from each other and both are checked.
    const struct {
        char letter;
        CodeReport report;
        CodeMeaning meaning;
    } known[] = {
        {'&', CodeReport::Ampersand, CodeMeaning::Ampersand}, {'B', CodeReport::Bold, CodeMeaning::Bold},
        {'I', CodeReport::Italic, CodeMeaning::Italic},       {'L', CodeReport::AlignLeft, CodeMeaning::PartLeft},
        {'C', CodeReport::AlignCentre, CodeMeaning::PartCentre}, {'R', CodeReport::AlignRight, CodeMeaning::PartRight},
        {'P', CodeReport::Nothing, CodeMeaning::PageNumber},  {'D', CodeReport::Nothing, CodeMeaning::Date},
        {'T', CodeReport::Nothing, CodeMeaning::Time},        {'F', CodeReport::Nothing, CodeMeaning::FileName},
    };
    // Lower-case letters are among the bytes expected to mean nothing, so the match is
    // case-sensitive. The letter comes back unchanged even for an unknown code.
    for (int b = 0; b < 256; ++b) {
        const TextCode code = CodeOf(static_cast<uint8_t>(b));
        EXPECT_EQ(code.letter, b);
        CodeReport report = CodeReport::Nothing;
        CodeMeaning meaning = CodeMeaning::Nothing;
        for (const auto &k : known)
            if (static_cast<uint8_t>(k.letter) == b) report = k.report, meaning = k.meaning;
        EXPECT_EQ(code.report, report) << b;
        EXPECT_EQ(code.meaning, meaning) << b;
    }
}

} // namespace
