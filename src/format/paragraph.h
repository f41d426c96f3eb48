// A paragraph record's body: its fixed part and its tab entries, decoded
// from bytes that stand whole. The filter's reader takes the same fields
// (src/translate/para_format.cpp), also where the data ends inside them.
#ifndef MWMAC_FORMAT_PARAGRAPH_H
#define MWMAC_FORMAT_PARAGRAPH_H

#include <cstdint>

#include "records.h"

namespace mwformat {

// The format in force before any paragraph record: left aligned, single
// spaced, no indents, the right position at 540 points (7.5 in).
constexpr int16_t kParaStartRightPosition = 540;

// The fixed part's fields as stored. Measures are points, signed 16-bit;
// the right position counts from the left margin, as the left indent does.
struct ParaFields {
    uint8_t alignment = 'L';   // a letter: 'L', 'R', 'C' or 'F'; others stand for nothing
    uint8_t spacingCode = 1;   // 2: one and a half lines, 3: double, anything else single
    int16_t rightPosition = kParaStartRightPosition;
    int16_t leftIndent = 0;
    int16_t firstIndent = 0;
};

constexpr int16_t Word16(const uint8_t *p) { return static_cast<int16_t>(Word16At(p)); }

// `body` holds the kParaFixedBody bytes of the fixed part.
constexpr ParaFields DecodeParaFields(const uint8_t *body) {
    ParaFields f;
    f.alignment = body[kParaAlignment];
    f.spacingCode = body[kParaSpacing];
    f.rightPosition = Word16(body + kParaRightPosition);
    f.leftIndent = Word16(body + kParaLeftIndent);
    f.firstIndent = Word16(body + kParaFirstIndent);
    return f;
}

// Line spacing in twips by the spacing code.
constexpr int32_t LineSpacingOf(int32_t spacingCode) {
    return spacingCode == 2 ? 360 : spacingCode == 3 ? 480 : 240;
}

// A tab entry: the top two bits of its first byte give the kind, the low
// four bits and the second byte a 12-bit position in points (bits 5 and 4
// carry nothing the reader uses).
enum class TabEntryKind : uint8_t { Left = 0, Decimal = 1, Right = 2, Centre = 3 };

struct TabEntry {
    TabEntryKind kind = TabEntryKind::Left;
    uint16_t points = 0;  // 0 to 4095
};

constexpr TabEntry DecodeTabEntry(uint8_t first, uint8_t second) {
    return {static_cast<TabEntryKind>((first >> 6) & 3), static_cast<uint16_t>(((first & 0x0F) << 8) | second)};
}

// The two bytes of an entry, as a writer of documents stores it (bits 5
// and 4 left 0; a position above 4095 keeps its low 12 bits).
struct TabEntryBytes {
    uint8_t first = 0, second = 0;
};

constexpr TabEntryBytes EncodeTabEntry(TabEntry entry) {
    return {static_cast<uint8_t>((static_cast<uint8_t>(entry.kind) << 6) | ((entry.points >> 8) & 0x0F)),
            static_cast<uint8_t>(entry.points)};
}

} // namespace mwformat

#endif
