/*
 * Encodes documents into byte vectors, high byte first. The body types (text, paragraph, setup,
 * picture, picture list) turn their fields into the bytes of one record; DocBuilder puts a
 * six-byte header in front (flags, three further bytes, a 16-bit body length) and appends both to
 * one growing buffer. The order of calls is therefore the order of records, and only the version
 * word is rewritten in place afterwards. Pict builds the QuickDraw data that the picture bodies
 * carry. Sizes that a length field cannot state throw before anything is appended.
 */
#include "docbuilder.h"

#include <algorithm>
#include <stdexcept>

#include "paragraph.h"

namespace mwdoc {

namespace {
void PutWord(Bytes &out, uint16_t word) {
    out.push_back(static_cast<uint8_t>(word >> 8));
    out.push_back(static_cast<uint8_t>(word));
}
// Overwrites two bytes that must already exist, as nothing checks `at`. The cast to unsigned keeps
// the two's complement pattern of a negative measure: -36 is 0xFFDC, stored as FF DC.
void PutWordAt(Bytes &out, size_t at, int16_t word) {
    out[at] = static_cast<uint8_t>(static_cast<uint16_t>(word) >> 8);
    out[at + 1] = static_cast<uint8_t>(word);
}
} // namespace

// No re-encoding and no escaping: a byte equal to a unit code cannot be told from that unit in the
// body.
TextBody &TextBody::Chars(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
}

TextBody &TextBody::Byte(uint8_t value) {
    bytes_.push_back(value);
    return *this;
}

TextBody &TextBody::Run(uint16_t font, uint8_t size, uint8_t style, uint8_t last) {
    bytes_.push_back(mwformat::kUnitRun);
    PutWord(bytes_, font);
    bytes_.push_back(size);
    bytes_.push_back(style);
    bytes_.push_back(last);
    return *this;
}

// Five bytes in all, where Run writes six. Nothing here looks at the version word, so the caller
// has to pair this with a document from DocBuilder::Works1.
TextBody &TextBody::Works1Run(uint16_t font, uint8_t size, uint8_t style) {
    bytes_.push_back(mwformat::kUnitRunWorks1);
    PutWord(bytes_, font);
    bytes_.push_back(size);
    bytes_.push_back(style);
    return *this;
}

TextBody &TextBody::Item(uint8_t fill) {
    bytes_.push_back(mwformat::kUnitItem);
    bytes_.insert(bytes_.end(), mwformat::kItemRest, fill);
    return *this;
}

// Bytes of the fixed part that no field sets stay 0. Tab entries follow in the order given, two
// bytes each, and no count is written: only the record's length tells how many there are.
Bytes ParaBody::Encode() const {
    Bytes out(mwformat::kParaFixedBody, 0);
    out[mwformat::kParaAlignment] = static_cast<uint8_t>(alignment);
    out[mwformat::kParaSpacing] = spacingCode;
    PutWordAt(out, mwformat::kParaRightPosition, rightPosition);
    PutWordAt(out, mwformat::kParaLeftIndent, leftIndent);
    PutWordAt(out, mwformat::kParaFirstIndent, firstIndent);
    for (const Tab &tab : tabs) {
        const mwformat::TabEntryBytes entry =
            mwformat::EncodeTabEntry({static_cast<mwformat::TabEntryKind>(tab.kind & 3), tab.points});
        out.push_back(entry.first);
        out.push_back(entry.second);
    }
    return out;
}

Bytes SetupBody::Encode() const {
    // Each text is preceded by a single length byte, which can state at most 255.
    if (header.size() > 255 || footer.size() > 255)
        throw std::length_error("setup text longer than 255 bytes");
    using namespace mwformat;
    Bytes out(kSetupHeaderField, 0);
    PutWordAt(out, kSetupHeight, height);
    PutWordAt(out, kSetupWidth, width);
    PutWordAt(out, kSetupMarginLeft, leftMargin);
    PutWordAt(out, kSetupMarginTop, topMargin);
    PutWordAt(out, kSetupMarginRight, rightMargin);
    PutWordAt(out, kSetupMarginBottom, bottomMargin);
    // Header field: a length byte and 99 bytes of room. A longer text runs
    // into the footer field, so its byte at offset 230 is what the reader
    // takes as the footer length; such a record carries no footer of its own.
    out.push_back(static_cast<uint8_t>(header.size()));
    out.insert(out.end(), header.begin(), header.end());
    // Zeros fill the rest of the room so that the footer's length byte lands on its fixed offset.
    // A header of 20 bytes ends at offset 151 and gets 79 zeros up to 230; one of 99 bytes ends
    // there exactly.
    if (header.size() <= kSetupHeaderRoom) {
        out.resize(kSetupFooterField, 0);
        out.push_back(static_cast<uint8_t>(footer.size()));
        out.insert(out.end(), footer.begin(), footer.end());
    } else if (!footer.empty()) {
        throw std::invalid_argument("a header text over 99 bytes leaves no room for a footer");
    }
    // A nonzero `length` wins even when it is shorter than the content: 200 cuts off everything
    // from offset 200 on. With 0 the body has at least the minimum size, and a 20-byte footer
    // makes it 230 + 1 + 20 = 251 bytes.
    size_t total = length ? length : std::max<size_t>(kSetupReadMin, out.size());
    out.resize(total, 0);
    return out;
}

DocBuilder::DocBuilder() : bytes_(mwformat::kDocumentHeaderSize, 0) {}

// The prefix pushes the document header back, so headerAt_ must move with it; otherwise Version
// would write into the prefix.
DocBuilder DocBuilder::WithPrefix(uint8_t firstByte) {
    DocBuilder builder;
    Bytes prefix(mwformat::kPrefixSize, 0);
    prefix[0] = firstByte;
    builder.bytes_.insert(builder.bytes_.begin(), prefix.begin(), prefix.end());
    builder.headerAt_ = prefix.size();
    return builder;
}

DocBuilder DocBuilder::Works1() {
    DocBuilder builder;
    builder.Version(kVersionWorks1);
    return builder;
}

DocBuilder &DocBuilder::Version(uint16_t word) {
    PutWordAt(bytes_, headerAt_ + mwformat::kVersionOffset, static_cast<int16_t>(word));
    return *this;
}

// `length` is written as given and not compared with what follows, so a record may state a length
// other than its body's. Record and Line pass the true size.
DocBuilder &DocBuilder::Header(uint8_t flags, uint8_t byte1, uint8_t byte2, uint8_t byte3,
                               uint16_t length) {
    bytes_.insert(bytes_.end(), {flags, byte1, byte2, byte3});
    PutWord(bytes_, length);
    return *this;
}

// The size is checked before Header runs, so a refused body leaves the buffer unchanged. The
// largest accepted body is 65534 bytes; a stated length of 65535 can only come from calling Header
// directly.
DocBuilder &DocBuilder::Record(uint8_t flags, const Bytes &body, uint8_t byte2) {
    if (body.size() >= 0xFFFF)
        throw std::length_error("record body of 65535 bytes or more");
    Header(flags, 0, byte2, 0, static_cast<uint16_t>(body.size()));
    return Raw(body);
}

DocBuilder &DocBuilder::Raw(const Bytes &bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

DocBuilder &DocBuilder::Raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

DocBuilder &DocBuilder::Text(const TextBody &body, bool paragraphEnd, uint8_t byte2) {
    return Record(paragraphEnd ? kTextParagraphEnd : kText, body.bytes(), byte2);
}

DocBuilder &DocBuilder::Text(std::string_view chars, bool paragraphEnd) {
    return Text(TextBody().Chars(chars), paragraphEnd);
}

// Calls Header itself because Record always writes 0 into byte 3, where the line height goes.
DocBuilder &DocBuilder::Line(const TextBody &body, bool paragraphEnd, uint8_t height, mwformat::PageStart start) {
    if (body.bytes().size() >= 0xFFFF)
        throw std::length_error("record body of 65535 bytes or more");
    const uint8_t byte2 = start == mwformat::PageStart::ByHand      ? mwformat::kByte2PageBreak
                          : start == mwformat::PageStart::Automatic ? mwformat::kByte2PageStart
                                                                    : 0;
    Header(paragraphEnd ? kTextParagraphEnd : kText, 0, byte2, height, static_cast<uint16_t>(body.bytes().size()));
    return Raw(body.bytes());
}

DocBuilder &DocBuilder::Line(std::string_view chars, bool paragraphEnd, uint8_t height, mwformat::PageStart start) {
    return Line(TextBody().Chars(chars), paragraphEnd, height, start);
}

DocBuilder &DocBuilder::Paragraph(const ParaBody &body) { return Record(kParagraph, body.Encode()); }

DocBuilder &DocBuilder::Setup(const SetupBody &body) { return Record(kSetup, body.Encode()); }

// The body is empty, so the record is its six header bytes alone, and the paragraph end flag is
// not set.
DocBuilder &DocBuilder::PageBreak() { return Record(kText, {}, 0x02); }

DocBuilder &DocBuilder::Drawing(const Bytes &body) { return Record(kOther, body); }

// The whole list is one record, so all its pictures and their entry headers together must stay
// under 65535 bytes.
DocBuilder &DocBuilder::PictureList(const PictureListBody &body) {
    return Record(mwformat::kKindPictureList, body.Encode());
}

// Height comes before paragraphEnd here, the reverse of the other overload, and the argument types
// choose between them. Pass a real bool: two plain ints convert equally well to both, and the call
// is ambiguous.
DocBuilder &DocBuilder::Line(const TextBody &body, uint8_t height, bool paragraphEnd, uint8_t byte2) {
    if (body.bytes().size() >= 0xFFFF)
        throw std::length_error("record body of 65535 bytes or more");
    Header(paragraphEnd ? kTextParagraphEnd : kText, 0, byte2, height, static_cast<uint16_t>(body.bytes().size()));
    return Raw(body.bytes());
}

// ---------------------------------------------------------------- pictures

namespace {
void Put16(Bytes &b, uint32_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
// High half first: 0x00012345 becomes 00 01 23 45.
void Put32(Bytes &b, uint32_t at, uint32_t v) {
    Put16(b, at, static_cast<uint16_t>(v >> 16));
    Put16(b, at + 2, static_cast<uint16_t>(v));
}
void Append16(Bytes &b, uint16_t v) { b.insert(b.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}); }
} // namespace

// The leading zero word holds the place of the size, which is known only in Finish. With the frame
// and the version opcode a new picture is 12 bytes long.
Pict::Pict(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    Append16(bytes_, 0);
    for (int16_t v : {top, left, bottom, right}) Append16(bytes_, static_cast<uint16_t>(v));
    bytes_.insert(bytes_.end(), {0x11, 0x01});
}

// Version 1 opcodes are single bytes without alignment padding. The operands must have exactly the
// length the opcode calls for, or a reader takes the leftover bytes for opcodes.
Pict &Pict::Op(uint8_t opcode, const Bytes &operands) {
    bytes_.push_back(opcode);
    bytes_.insert(bytes_.end(), operands.begin(), operands.end());
    return *this;
}

Pict &Pict::Line(int16_t v1, int16_t h1, int16_t v2, int16_t h2) {
    Bytes b;
    for (int16_t v : {v1, h1, v2, h2}) Append16(b, static_cast<uint16_t>(v));
    return Op(0x20, b);
}

Pict &Pict::FrameRect(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    Bytes b;
    for (int16_t v : {top, left, bottom, right}) Append16(b, static_cast<uint16_t>(v));
    return Op(0x30, b);
}

Pict &Pict::LongText(int16_t v, int16_t h, std::string_view text) {
    if (text.size() > 255) throw std::length_error("a picture's text of more than 255 bytes");
    Bytes b;
    Append16(b, static_cast<uint16_t>(v));
    Append16(b, static_cast<uint16_t>(h));
    b.push_back(static_cast<uint8_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    return Op(0x28, b);
}

Pict &Pict::FontName(uint16_t number, std::string_view name) {
    if (name.size() > 255) throw std::length_error("a font name of more than 255 bytes");
    Bytes b;
    // For "Times" this is 8: two bytes of font number, one length byte and five letters.
    Append16(b, static_cast<uint16_t>(3 + name.size())); // the data's length after this word
    Append16(b, number);
    b.push_back(static_cast<uint8_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    return Op(0x2C, b);
}

// Works on a copy, so the picture can be extended and finished again. The end opcode goes in
// before the size is taken and is counted: an empty picture gives 13, and one of 65546 bytes wraps
// to 10.
Bytes Pict::Finish() const {
    Bytes b = bytes_;
    b.push_back(0xFF);
    Put16(b, 0, static_cast<uint16_t>(b.size()));
    return b;
}

// The PICT follows the header with no length field written for it; its extent comes from the
// record length, or from its own size word.
Bytes PictureBody::Encode() const {
    Bytes b(mwformat::kPictureHeader, 0);
    Put32(b, mwformat::kPictureId, id);
    Put16(b, mwformat::kPictureAnchor, anchor);
    Put16(b, mwformat::kPictureWord, anchorWord);
    Put16(b, mwformat::kPictureTop, static_cast<uint16_t>(top));
    Put16(b, mwformat::kPictureLeft, static_cast<uint16_t>(left));
    Put16(b, mwformat::kPictureBottom, static_cast<uint16_t>(bottom));
    Put16(b, mwformat::kPictureRight, static_cast<uint16_t>(right));
    b.insert(b.end(), pict.begin(), pict.end());
    return b;
}

Bytes PictureListBody::Encode() const {
    Bytes b(mwformat::kListHeader, 0);
    // Any negative statedCount means the real number of entries. Zero and above is written as it
    // stands, even if it disagrees with the entries that follow.
    Put32(b, mwformat::kListCount, statedCount < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(statedCount));
    for (const PictureEntry &e : entries) {
        // Each entry header is built in its own buffer, so the offsets count from the start of the
        // entry and not of the list.
        Bytes h(mwformat::kEntryHeader, 0);
        Put16(h, mwformat::kEntryTag, 7);
        Put32(h, mwformat::kEntryOne, 1);
        Put32(h, mwformat::kEntryTag26, 0x26);
        Put16(h, mwformat::kEntryOriginV, e.originV);
        Put16(h, mwformat::kEntryOriginH, e.originH);
        Put16(h, mwformat::kEntryLeft, static_cast<uint16_t>(e.left));
        Put16(h, mwformat::kEntryTop, e.top);
        Put16(h, mwformat::kEntryRight, e.right);
        Put16(h, mwformat::kEntryBottom, e.bottom);
        // A stated length changes only this field; the PICT is still appended whole. The next
        // entry therefore begins after the real bytes, wherever the stated length points.
        Put32(h, mwformat::kEntryLength, e.statedLength < 0 ? static_cast<uint32_t>(e.pict.size()) : static_cast<uint32_t>(e.statedLength));
        b.insert(b.end(), h.begin(), h.end());
        b.insert(b.end(), e.pict.begin(), e.pict.end());
    }
    return b;
}

} // namespace mwdoc
