// The project's document builder: writes documents record by record, byte
// by byte. Tests, the bundled sample, fuzz seeds and benchmarks use it.
#ifndef MWMAC_DOCBUILDER_H
#define MWMAC_DOCBUILDER_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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
    DocBuilder &Paragraph(const ParaBody &body);
    DocBuilder &Setup(const SetupBody &body);
    // A text record whose header asks for a page break before it.
    DocBuilder &PageBreak();
    // A drawing record (kind 0x01, a picture): passed over by its length.
    DocBuilder &Drawing(const Bytes &body);

    const Bytes &bytes() const { return bytes_; }
    std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }
    size_t size() const { return bytes_.size(); }

private:
    Bytes bytes_;
    size_t headerAt_ = 0; // where the document header begins: 0 or 128
};

} // namespace mwdoc

#endif
