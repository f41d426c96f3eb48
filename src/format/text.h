// A text record's body, unit by unit: what each unit is, how many bytes it
// takes, and what the reader makes of a whole body. Decoders over byte
// spans, allocation-free; the filter's own loop reads its stream byte by
// byte with the same rules (src/translate/text_record.cpp).
#ifndef MWMAC_FORMAT_TEXT_H
#define MWMAC_FORMAT_TEXT_H

#include <cstdint>

#include "records.h"

namespace mwformat {

enum class TextUnit : uint8_t {
    Char,     // 32 to 254: one character, told as it stands
    Run,      // a character-format run
    Item,     // passed over unread
    Tab,      // told as a tab
    Special,  // 255: a mark without a visible form
    Nothing,  // any other byte: one byte, nothing told
};

struct TextUnitShape {
    TextUnit unit = TextUnit::Nothing;
    uint16_t rest = 0;  // bytes the unit takes after its first
};

// The unit a body byte begins. The byte 1 begins a run only in a 1.0
// document, whose runs lack the 2.0 runs' last byte.
constexpr TextUnitShape UnitOf(uint8_t byte, bool works1) {
    if (byte >= kFirstChar && byte <= kLastChar) return {TextUnit::Char, 0};
    switch (byte) {
    case kUnitRun: return {TextUnit::Run, kRunRest};
    case kUnitRunWorks1: return works1 ? TextUnitShape{TextUnit::Run, kRunRestWorks1} : TextUnitShape{};
    case kUnitItem: return {TextUnit::Item, kItemRest};
    case kUnitTab: return {TextUnit::Tab, 0};
    case kUnitSpecial: return {TextUnit::Special, 0};
    default: return {};
    }
}

// True for the units the reader tells the host one call each: a
// character, a tab and the special 255 (the pieces of a line).
constexpr bool IsPiece(TextUnit unit) {
    return unit == TextUnit::Char || unit == TextUnit::Tab || unit == TextUnit::Special;
}

// Calls `visit(shape, offset)` for each unit of a body of `length` bytes of
// which the first `have` stand in `body` (the data may end inside it; the
// missing bytes read as nothing and yield nothing). A unit that reaches
// past the body's end ends the body: a run is read whole from the bytes
// after it, an item passes over only what is left, and the next record
// header still stands where the length says.
template <typename Visit>
constexpr void ForEachTextUnit(const uint8_t *body, uint32_t have, uint16_t length, bool works1, Visit &&visit) {
    const uint32_t end = have < length ? have : length;
    for (uint32_t at = 0; at < end;) {
        const TextUnitShape shape = UnitOf(body[at], works1);
        visit(shape, at);
        at += 1u + shape.rest;
    }
}

// How many pieces (characters, tabs, specials 255) a body yields.
constexpr uint32_t TextPieces(const uint8_t *body, uint32_t have, uint16_t length, bool works1) {
    uint32_t pieces = 0;
    ForEachTextUnit(body, have, length, works1, [&](TextUnitShape shape, uint32_t) {
        if (IsPiece(shape.unit)) ++pieces;
    });
    return pieces;
}

} // namespace mwformat

#endif
