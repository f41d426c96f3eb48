// A text record's body, unit by unit: what each unit is, how many bytes it
// takes, and what the reader makes of a whole body. Decoders over byte
// spans, allocation-free; the filter's own loop reads its stream byte by
// byte with the same rules (src/translate/text_record.cpp).
#ifndef MWMAC_FORMAT_TEXT_H
#define MWMAC_FORMAT_TEXT_H

#include <bit>
#include <cstdint>
#include <cstring>

#include "records.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// The top bit of each byte of `word` that is below 32 or 255, exact up to
// the first such byte (a byte below 32 borrows into its top bit in
// `word - 32s` while its own top bit is clear; 255 does the same in the
// complement; a borrow may mark bytes above the first, never below): 0
// for eight characters.
constexpr uint64_t NotCharBits(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
    const uint64_t below32 = (word - kOnes * kFirstChar) & ~word & kTops;
    const uint64_t is255 = (~word - kOnes) & word & kTops;
    return below32 | is255;
}

// Eight bytes in one load.
inline uint64_t Load8(const uint8_t *p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Where the stretch of characters that starts at `at` ends: the first
// byte before `end` that is no character, else `end`. Sixteen bytes a
// step where the machine has SSE2, eight a step otherwise.
inline uint32_t CharactersEnd(const uint8_t *body, uint32_t at, uint32_t end) {
#if defined(__SSE2__)
    // b - 32 (wrapping) is at most 222 exactly for the characters 32 to 254.
    const __m128i first = _mm_set1_epi8(static_cast<char>(kFirstChar));
    const __m128i span = _mm_set1_epi8(static_cast<char>(kLastChar - kFirstChar));
    while (at + 16 <= end) {
        const __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(body + at)), first);
        const unsigned chars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, span), v)));
        if (chars != 0xFFFFu) return at + static_cast<uint32_t>(std::countr_one(chars));
        at += 16;
    }
#endif
    while (at + 8 <= end) {
        const uint64_t bits = NotCharBits(Load8(body + at));
        if (bits == 0) {
            at += 8;
            continue;
        }
        // The first byte that is no character: the lowest marked one
        // where the load put the first byte lowest.
        if constexpr (std::endian::native == std::endian::little) return at + static_cast<uint32_t>(std::countr_zero(bits)) / 8;
        break;
    }
    while (at < end && static_cast<uint8_t>(body[at] - kFirstChar) <= kLastChar - kFirstChar) ++at;
    return at;
}

// The units of ForEachTextUnit, with a stretch of characters (nearly all
// of a body) counted many at a step.
inline uint32_t TextPieces(const uint8_t *body, uint32_t have, uint16_t length, bool works1) {
    const uint32_t end = have < length ? have : length;
    uint32_t pieces = 0;
    for (uint32_t at = 0; at < end;) {
        const uint32_t from = at;
        at = CharactersEnd(body, at, end);
        pieces += at - from;
        if (at == end) break;
        // A run, by far the commonest unit after characters, is passed over
        // without asking what the byte begins.
        if (body[at] == kUnitRun) {
            at += 1u + kRunRest;
            continue;
        }
        const TextUnitShape shape = UnitOf(body[at], works1);
        if (IsPiece(shape.unit)) ++pieces;
        at += 1u + shape.rest;
    }
    return pieces;
}

} // namespace mwformat

#endif
