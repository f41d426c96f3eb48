// The layout of a document file: the one description of it that the
// filter's readers, the host, the document builder and the benchmarks share.
//
// A file is an optional 128-byte prefix, the 32-byte document header and
// then a chain of records, each a six-byte header and a body. Numbers are
// big-endian. This header holds facts only (sizes, offsets, codes and the
// few rules that follow from them); it includes nothing of the project and
// is the lowest layer.
#ifndef MWMAC_FORMAT_RECORDS_H
#define MWMAC_FORMAT_RECORDS_H

#include <cstdint>

namespace mwformat {

// ------------------------------------------------------------ document start

// A prefix stands ahead of the document header exactly when one of the
// file's first three bytes is not 0.
constexpr uint32_t kPrefixTestBytes = 3;
constexpr uint32_t kPrefixSize = 128;
constexpr uint32_t kDocumentHeaderSize = 32;

// The document header's version word (16-bit, at offset 2 of the header).
constexpr uint32_t kVersionOffset = 2;
constexpr uint16_t kVersionWorks1 = 4;
constexpr uint16_t kVersionWorks2 = 8;

// Where the first record header stands for a file with or without prefix.
constexpr uint32_t FirstRecordOffset(bool prefix) {
    return (prefix ? kPrefixSize : 0) + kDocumentHeaderSize;
}

// ------------------------------------------------------------ record header

constexpr uint32_t kRecordHeaderSize = 6;
constexpr uint32_t kHeaderFlags = 0;   // the record's kind, and the paragraph end of a text
constexpr uint32_t kHeaderByte2 = 2;   // bit kByte2PageBreak asks for a page break first
constexpr uint32_t kHeaderByte3 = 3;   // a text record's line height
constexpr uint32_t kHeaderLength = 4;  // the body's length, 16-bit

constexpr uint8_t kByte2PageBreak = 0x02;
constexpr uint8_t kFlagParagraphEnd = 0x20;  // in a text record's flags
constexpr uint16_t kLengthRefused = 0xFFFF;  // a header with this length is broken

// Record kinds by flags AND kKindMask.
constexpr uint8_t kKindMask = 0x83;
constexpr uint8_t kKindText = 0x00;
constexpr uint8_t kKindSetup = 0x02;
constexpr uint8_t kKindParagraph = 0x80;  // with either of the two low bits
constexpr uint8_t kKindDrawing = 0x01;    // and 0x03: a picture, passed over

enum class RecordKind : uint8_t { Text, Paragraph, Setup, Drawing };

constexpr RecordKind KindOf(uint8_t flags) {
    const uint8_t kind = flags & kKindMask;
    if (kind == kKindText) return RecordKind::Text;
    if (kind & kKindParagraph) return RecordKind::Paragraph;
    if (kind == kKindSetup) return RecordKind::Setup;
    return RecordKind::Drawing;
}

// A 16-bit number, high byte first.
constexpr uint16_t Word16At(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

constexpr uint16_t LengthOf(const uint8_t *header) { return Word16At(header + kHeaderLength); }

// Works keeps one text record per laid-out line: the records of a
// paragraph end where the author's lines ended. Byte 3 of a text record's
// header is that line's height in points; bit 0x01 or 0x02 of byte 2 marks
// the first line of a page, 0x02 one that the author began by hand (the
// filter reports that bit as a page break before the record, whatever its
// kind). A line's place down the one long column of a document is the sum
// of the heights of all earlier text records.
constexpr uint8_t kByte2PageStart = 0x01;  // a page that began by itself

enum class PageStart : uint8_t {
    None,       // not the first line of a page
    Automatic,  // the first line of a page the layout began
    ByHand,     // the first line of a page the author began (byte 2 bit 0x02)
};

constexpr PageStart PageStartOf(uint8_t byte2) {
    if (byte2 & kByte2PageBreak) return PageStart::ByHand;
    if (byte2 & kByte2PageStart) return PageStart::Automatic;
    return PageStart::None;
}

// A record header's fields, from its six bytes.
struct RecordHeader {
    uint8_t flags = 0;
    uint8_t byte2 = 0;
    uint8_t byte3 = 0;
    uint16_t length = 0;
    RecordKind kind = RecordKind::Text;
    constexpr bool Refused() const { return length == kLengthRefused; }
    constexpr bool EndsParagraph() const { return kind == RecordKind::Text && (flags & kFlagParagraphEnd); }
    constexpr bool AsksPageBreak() const { return (byte2 & kByte2PageBreak) != 0; }
    constexpr uint8_t LineHeight() const { return byte3; }      // points, for a text record
    constexpr PageStart LinePageStart() const { return PageStartOf(byte2); }
};

constexpr RecordHeader DecodeRecordHeader(const uint8_t *header) {
    RecordHeader h;
    h.flags = header[kHeaderFlags];
    h.byte2 = header[kHeaderByte2];
    h.byte3 = header[kHeaderByte3];
    h.length = LengthOf(header);
    h.kind = KindOf(h.flags);
    return h;
}

// Where the next record header stands after a record whose header stands
// at `offset`: right after the body, whatever the record's kind. Every
// reader ends where the body ends: a paragraph record of any length (below
// 16 and odd ones too), a setup record read or passed over, a text body
// whose last run or item reaches past it.
constexpr uint64_t NextRecordOffset(uint64_t offset, uint16_t length) {
    return offset + kRecordHeaderSize + length;
}

// Walks the chain of a document that stands whole in memory: calls
// `visit(header, offset)` for each record from `first` on, its header read
// from the `size` bytes at `data` (its body may run past them). The walk
// stops where the data ends or cuts a header short, and at a header with
// the refused length, which is not visited. Returns where it stopped.
template <typename Visit>
constexpr uint64_t ForEachRecord(const uint8_t *data, uint64_t size, uint64_t first, Visit &&visit) {
    uint64_t at = first;
    while (at <= size && size - at >= kRecordHeaderSize) {
        const RecordHeader header = DecodeRecordHeader(data + at);
        if (header.Refused()) break;
        visit(header, at);
        at = NextRecordOffset(at, header.length);
    }
    return at;
}

// ------------------------------------------------------------ text body

// The units of a text body by their first byte.
constexpr uint8_t kFirstChar = 32;   // 32 to 254: a character
constexpr uint8_t kLastChar = 254;
constexpr uint8_t kUnitRun = 2;      // a character-format run
constexpr uint8_t kUnitItem = 5;     // an item passed over unread
constexpr uint8_t kUnitTab = 9;
constexpr uint8_t kUnitSpecial = 255;

// A run: the unit byte, the font number (16-bit), the size in points, the
// style byte and one byte not examined.
constexpr uint16_t kRunSize = 6;
constexpr uint16_t kRunRest = kRunSize - 1;   // bytes after the unit byte
constexpr uint32_t kRunFont = 1;
constexpr uint32_t kRunPoints = 3;
constexpr uint32_t kRunStyle = 4;
// In a 1.0 document a run is the byte 1 and four bytes: the font number,
// the size and the style byte, without the byte not examined. The byte 2
// does not occur in 1.0 bodies and reads as in 2.0.
constexpr uint8_t kUnitRunWorks1 = 1;
constexpr uint16_t kRunSizeWorks1 = 5;
constexpr uint16_t kRunRestWorks1 = kRunSizeWorks1 - 1;
// An item: the unit byte and 67 bytes.
constexpr uint16_t kItemSize = 68;
constexpr uint16_t kItemRest = kItemSize - 1;

// ------------------------------------------------------------ paragraph record

// The fixed part of the body, ahead of the tab entries.
constexpr uint16_t kParaFixedBody = 16;
constexpr uint32_t kParaAlignment = 0;
constexpr uint32_t kParaSpacing = 1;
constexpr uint32_t kParaRightPosition = 10;  // points, signed 16-bit
constexpr uint32_t kParaLeftIndent = 12;
constexpr uint32_t kParaFirstIndent = 14;
constexpr uint16_t kTabEntrySize = 2;
constexpr int32_t kTwipsPerPoint = 20;

// The tab count comes from the length alone: the length minus the fixed
// part, as a signed 16-bit number, halved and floored. Lengths below 16
// (and from 32784 up, where the difference wraps) give a negative count: no
// entries, yet an empty tab list.
constexpr int ParaTabCount(uint16_t length) {
    return static_cast<int16_t>(static_cast<uint16_t>(length - kParaFixedBody)) >> 1;
}

// The bytes the reader takes before it moves on to the body's end.
constexpr int32_t ParaBytesRead(uint16_t length) {
    const int count = ParaTabCount(length);
    return kParaFixedBody + kTabEntrySize * (count > 0 ? count : 0);
}

// ------------------------------------------------------------ setup record

// Read only with a length from 240 to 32767; passed over otherwise.
constexpr uint16_t kSetupReadMin = 240;
constexpr uint16_t kSetupReadLimit = 32768;

constexpr bool SetupIsRead(uint16_t length) {
    return length >= kSetupReadMin && length < kSetupReadLimit;
}

// Body offsets; measures are signed 16-bit, in 1/120 inch.
constexpr uint32_t kSetupHeight = 26;
constexpr uint32_t kSetupWidth = 28;
constexpr uint32_t kSetupMarginLeft = 120;
constexpr uint32_t kSetupMarginTop = 122;
constexpr uint32_t kSetupMarginRight = 124;
constexpr uint32_t kSetupMarginBottom = 126;
// The header field: a length byte and 99 bytes of room. The footer field
// follows: a length byte and the text. A longer header text runs on into
// the footer field, whose length byte is still read at its place.
constexpr uint32_t kSetupHeaderField = 130;
constexpr uint32_t kSetupHeaderRoom = 99;
constexpr uint32_t kSetupFooterField = kSetupHeaderField + 1 + kSetupHeaderRoom; // 230
constexpr int32_t kTwipsPerMeasure = 12;

// The codes of header and footer texts: '&' and the letter after it.
constexpr uint8_t kCodeMark = '&';       // "&&" is an ampersand
constexpr uint8_t kCodeBold = 'B';
constexpr uint8_t kCodeItalic = 'I';
constexpr uint8_t kCodeLeft = 'L';       // the parts of one line
constexpr uint8_t kCodeCentre = 'C';
constexpr uint8_t kCodeRight = 'R';
constexpr uint8_t kCodePage = 'P';       // the page number
constexpr uint8_t kCodeDate = 'D';       // the date and time of printing
constexpr uint8_t kCodeTime = 'T';
constexpr uint8_t kCodeFileName = 'F';

} // namespace mwformat

#endif
