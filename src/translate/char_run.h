// A character-format run read and applied: inline, since the text loop
// meets one every twenty characters or so. CharFormatReadRun is the same as
// an ordinary function.
#ifndef MWMAC_CHAR_RUN_H
#define MWMAC_CHAR_RUN_H

#include <bit>
#include <cstdint>

#include "mwmac.h"
#include "formats.h"
#include "routines.h"
#include "../stream/filter_stream.h"

namespace mwmac::charrun {

struct StyleBit {
    uint16_t flag;     // bit of CharFormat::styleFlags
    int32_t code;      // attribute code of OutProperty kind 8
    uint8_t runBit;    // bit of a run's style byte
};

inline constexpr StyleBit kBold = {MWMAC_STYLE_BOLD, MWMAC_ATTRIBUTE_BOLD, 0x01};
inline constexpr StyleBit kItalic = {MWMAC_STYLE_ITALIC, MWMAC_ATTRIBUTE_ITALIC, 0x02};
inline constexpr StyleBit kUnderline = {MWMAC_STYLE_UNDERLINE, MWMAC_ATTRIBUTE_UNDERLINE, 0x04};
inline constexpr StyleBit kOutline = {MWMAC_STYLE_OUTLINE, MWMAC_ATTRIBUTE_OUTLINE, 0x08};
inline constexpr StyleBit kShadow = {MWMAC_STYLE_SHADOW, MWMAC_ATTRIBUTE_SHADOW, 0x10};
inline constexpr StyleBit kSubscript = {MWMAC_STYLE_SUBSCRIPT, MWMAC_ATTRIBUTE_SUBSCRIPT, 0x40};
inline constexpr StyleBit kSuperscript = {MWMAC_STYLE_SUPERSCRIPT, MWMAC_ATTRIBUTE_SUPERSCRIPT, 0x20};

// The change report's order: codes 2, 3, 4, 7, 8, 10, 11.
inline constexpr StyleBit kApplyOrder[] = {
    kBold, kItalic, kUnderline, kOutline, kShadow, kSubscript, kSuperscript,
};

// Every attribute bit CharFormatApply reports.
inline constexpr uint16_t kStyleMask = MWMAC_STYLE_ATTRIBUTES;

// A run's style byte turned into CharFormat::styleFlags bits, for each of
// its 256 values. A style byte cut off by the end of the data reads -1,
// whose low byte 0xFF sets every bit, as the whole -1 would.
struct RunStyleTable {
    uint16_t flags[256];
    constexpr RunStyleTable() : flags() {
        for (int style = 0; style < 256; ++style)
            for (const StyleBit &bit : kApplyOrder)
                if (style & bit.runBit)
                    flags[style] = static_cast<uint16_t>(flags[style] | bit.flag);
    }
};
inline constexpr RunStyleTable kRunStyle;

// The low byte of a styleFlags difference turned into a mask of positions
// in kApplyOrder, so the change report visits only the bits that changed.
struct ApplyOrderTable {
    uint8_t positions[256];
    constexpr ApplyOrderTable() : positions() {
        for (int flags = 0; flags < 256; ++flags)
            for (int i = 0; i < 7; ++i)
                if (flags & kApplyOrder[i].flag)
                    positions[flags] = static_cast<uint8_t>(positions[flags] | (1u << i));
    }
};
inline constexpr ApplyOrderTable kApplyPositions;

// The change report (attribute bits, then height, then font) and the new
// current format.
inline void ApplyFormat(CharFormat *current, const CharFormat *next, const FilterProc *proc) {
    // The attribute bits that differ, in report order. They are taken once:
    // a host does not change the instance from inside an output call.
    static_assert(kStyleMask <= 0xFF, "the attribute bits fit one byte");
    unsigned pending = kApplyPositions.positions[(current->styleFlags ^ next->styleFlags) & kStyleMask];
    while (pending != 0) {
        const int i = std::countr_zero(pending);
        const StyleBit &bit = kApplyOrder[i];
        OutProperty(proc, MWMAC_PROPERTY_ATTRIBUTE, bit.code, (next->styleFlags & bit.flag) ? 1 : 0, 0);
        pending &= pending - 1;
    }
    if (current->height != next->height)
        OutHeight(proc, next->height);
    if (current->fontNumber != next->fontNumber)
        OutFont(proc, next->fontNumber);
    *current = *next;
}

// Applies the run whose bytes after the unit byte stand at `run`, all of
// them already taken from the stream. A run states the whole format; it
// starts from the current record so that the bytes no run sets travel on
// unchanged. (A 1.0 run's four bytes are the first four of a 2.0 run's five.)
inline void ApplyRunBytes(FilterProc *proc, const uint8_t *run) {
    CharFormat next = proc->saveBlock.charFormat;
    CharFormatReset(&next, proc);
    next.fontNumber = static_cast<uint16_t>((run[0] << 8) | run[1]);
    next.height = static_cast<uint16_t>(run[2] * 2);
    next.styleFlags = static_cast<uint16_t>(next.styleFlags | kRunStyle.flags[run[3]]); // run[4] not examined
    ApplyFormat(&proc->saveBlock.charFormat, &next, proc);
}

// Reads the `rest` bytes after a run's unit byte and applies the run.
inline void ReadRun(FilterStream *stream, FilterProc *proc, uint16_t rest) {
    if (const uint8_t *run = FilterStreamTake(stream, static_cast<int16_t>(rest))) [[likely]] {
        ApplyRunBytes(proc, run);
        return;
    }
    CharFormat next = proc->saveBlock.charFormat;
    CharFormatReset(&next, proc);
    next.fontNumber = FilterStreamGetWordInline(stream);
    next.height = static_cast<uint16_t>(FilterStreamGetByte(stream) * 2);
    const int16_t style = FilterStreamGetByte(stream);
    for (uint16_t i = 4; i < rest; ++i)
        FilterStreamGetByte(stream); // not examined
    next.styleFlags = static_cast<uint16_t>(next.styleFlags | kRunStyle.flags[style & 0xFF]);
    ApplyFormat(&proc->saveBlock.charFormat, &next, proc);
}

} // namespace mwmac::charrun

#endif
