// The project's document builder: writes documents record by record, byte
// by byte. Tests, the bundled sample, fuzz seeds and benchmarks use it.
#ifndef MWMAC_DOCBUILDER_H
#define MWMAC_DOCBUILDER_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "drawing.h"
#include "records.h"

namespace mwdoc {

using Bytes = std::vector<uint8_t>;

// Record kinds by their flags byte.
constexpr uint8_t kText = mwformat::kKindText;
constexpr uint8_t kTextParagraphEnd = mwformat::kKindText | mwformat::kFlagParagraphEnd;
constexpr uint8_t kParagraph = mwformat::kKindParagraph;
constexpr uint8_t kSetup = mwformat::kKindSetup;
constexpr uint8_t kOther = mwformat::kKindDrawing; // a drawing record (a picture)

// The document header's version word: 4 in a Works 1.0 document, 8 in 2.0.
// A builder leaves it 0 unless told otherwise, which reads as 2.0.
constexpr uint16_t kVersionWorks1 = mwformat::kVersionWorks1;
constexpr uint16_t kVersionWorks2 = mwformat::kVersionWorks2;

// Bits of a character run's style byte.
enum Style : uint8_t {
    kBold = 0x01,
    kItalic = 0x02,
    kUnderline = 0x04,
    kOutline = 0x08,
    kShadow = 0x10,
    kSuperscript = 0x20,
    kSubscript = 0x40,
};

// Tab types of a paragraph record's tab entry (its top two bits): the
// filter reports them as tabType 1 (left), 4 (aligned on the tabChar '.',
// a decimal tab), 2 (right) and 3 (centre).
enum TabKind : uint8_t { kTabLeft = 0, kTabDecimal = 1, kTabRight = 2, kTabCentre = 3 };

struct Tab {
    TabKind kind;
    uint16_t points; // 0 to 4095
};

// The body of a text record, unit by unit.
class TextBody {
public:
    TextBody &Chars(std::string_view text); // Mac Roman bytes as they stand
    TextBody &Byte(uint8_t value);
    TextBody &Tab() { return Byte(mwformat::kUnitTab); }
    TextBody &Special255() { return Byte(mwformat::kUnitSpecial); }
    // A character-format run: font number, size in points, style byte.
    TextBody &Run(uint16_t font, uint8_t size, uint8_t style, uint8_t last = 0);
    // A run as a 1.0 document writes it: the byte 1, the font number, the
    // size and the style byte, no fifth byte.
    TextBody &Works1Run(uint16_t font, uint8_t size, uint8_t style);
    // An item passed over unread: 5 and 67 bytes.
    TextBody &Item(uint8_t fill = 0);
    const Bytes &bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// The body of a paragraph record. Measures in points.
struct ParaBody {
    char alignment = 'L';
    uint8_t spacingCode = 1; // 2: 1.5 lines, 3: double, else single
    int16_t rightPosition = 540;
    int16_t leftIndent = 0;
    int16_t firstIndent = 0;
    std::vector<Tab> tabs;
    Bytes Encode() const;
};

// The body of a setup record. Measures in 1/120 inch. The height and the
// top and bottom margins are 0 unless given, as in the records the tests
// have always built (a page of height 0 is one a reader must not trust).
struct SetupBody {
    int16_t width = 1020;
    int16_t height = 0;
    int16_t leftMargin = 180;
    int16_t topMargin = 0;
    int16_t rightMargin = 120;
    int16_t bottomMargin = 0;
    std::string header;  // at most 255 bytes; & codes as they stand
    std::string footer;
    uint16_t length = 0; // 0: 240 or as long as the footer needs
    Bytes Encode() const;
};

// A QuickDraw picture of version 1, opcode by opcode: its size word and
// frame first, the version opcode, then what is added, and the end opcode
// (0xFF) that Finish adds. Coordinates are points, vertical first, as a
// picture stores them.
class Pict {
public:
    Pict(int16_t top, int16_t left, int16_t bottom, int16_t right);
    Pict &Op(uint8_t opcode, const Bytes &operands = {});
    Pict &TxFont(uint16_t font) { return Op(0x03, Word(font)); }
    Pict &TxFace(uint8_t face) { return Op(0x04, {face}); }
    Pict &TxSize(uint16_t size) { return Op(0x0D, Word(size)); }
    // From (v1, h1) to (v2, h2).
    Pict &Line(int16_t v1, int16_t h1, int16_t v2, int16_t h2);
    Pict &FrameRect(int16_t top, int16_t left, int16_t bottom, int16_t right);
    // Text at (v, h), at most 255 Mac Roman bytes.
    Pict &LongText(int16_t v, int16_t h, std::string_view text);
    // A fontName record: the name (Mac Roman) of a font number.
    Pict &FontName(uint16_t number, std::string_view name);
    // The picture with its end opcode and its size word (the low 16 bits of
    // its length).
    Bytes Finish() const;

private:
    static Bytes Word(uint16_t w) { return {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)}; }
    Bytes bytes_;
};

// A drawing record of one picture (kind 0x01, as 1.0 documents keep them).
struct PictureBody {
    uint32_t id = 0;
    uint16_t anchor = 0;
    uint16_t anchorWord = 0;
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    Bytes pict;
    Bytes Encode() const;
};

// One entry of a list of pictures (kind 0x03, as 2.0 documents keep them):
// A (originV), B (originH), C (left), D (top), E (right), F (bottom).
struct PictureEntry {
    uint16_t originV = 0, originH = 0;
    int16_t left = 0;
    uint16_t top = 0, right = 0, bottom = 0;
    Bytes pict;
    // The PICT length written into the entry's header; -1: the PICT's own.
    int64_t statedLength = -1;
};

struct PictureListBody {
    std::vector<PictureEntry> entries;
    int64_t statedCount = -1; // -1: the number of entries
    Bytes Encode() const;
};

class DocBuilder {
public:
    // Starts with the 32-byte document header (first three bytes 0).
    DocBuilder();
    // A 128-byte prefix ahead of the header; its first byte is not 0.
    static DocBuilder WithPrefix(uint8_t firstByte = 0x01);
    // A Works 1.0 document: the header's version word is 4.
    static DocBuilder Works1();

    // Sets the document header's version word (after any prefix).
    DocBuilder &Version(uint16_t word);

    DocBuilder &Record(uint8_t flags, const Bytes &body, uint8_t byte2 = 0);
    // A header with every field given; the body is appended as it stands.
    DocBuilder &Header(uint8_t flags, uint8_t byte1, uint8_t byte2, uint8_t byte3,
                       uint16_t length);
    DocBuilder &Raw(const Bytes &bytes);
    DocBuilder &Raw(std::initializer_list<uint8_t> bytes);

    DocBuilder &Text(const TextBody &body, bool paragraphEnd = true, uint8_t byte2 = 0);
    DocBuilder &Text(std::string_view chars, bool paragraphEnd = true);
    // A text record as Works writes each laid-out line: its height in
    // points in byte 3 of the header, a page's first line marked in byte 2.
    DocBuilder &Line(const TextBody &body, bool paragraphEnd, uint8_t height,
                     mwformat::PageStart start = mwformat::PageStart::None);
    DocBuilder &Line(std::string_view chars, bool paragraphEnd, uint8_t height,
                     mwformat::PageStart start = mwformat::PageStart::None);
    DocBuilder &Paragraph(const ParaBody &body);
    DocBuilder &Setup(const SetupBody &body);
    // A text record whose header asks for a page break before it.
    DocBuilder &PageBreak();
    // A drawing record (kind 0x01, a picture): passed over by its length.
    DocBuilder &Drawing(const Bytes &body);
    DocBuilder &Picture(const PictureBody &body) { return Drawing(body.Encode()); }
    DocBuilder &PictureList(const PictureListBody &body);
    // A text record that is one laid-out line: byte 3 of its header is the
    // line's height in points; byte2 0x01 marks the first line of a page,
    // 0x02 one where the page was ended by hand.
    DocBuilder &Line(const TextBody &body, uint8_t height, bool paragraphEnd = true, uint8_t byte2 = 0);

    const Bytes &bytes() const { return bytes_; }
    std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }
    size_t size() const { return bytes_.size(); }

private:
    Bytes bytes_;
    size_t headerAt_ = 0; // where the document header begins: 0 or 128
};

} // namespace mwdoc

#endif
