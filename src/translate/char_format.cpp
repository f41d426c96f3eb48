// Character formats: runs inside text bodies, the change report and the
// announcement at the start of every read.
#include "translate.h"
#include "../interface/formats.h"
#include "../interface/routines.h"

namespace {

struct StyleBit {
    uint16_t flag;     // bit of CharFormat::styleFlags
    int32_t code;      // attribute code of OutProperty kind 8
    uint8_t runBit;    // bit of a run's style byte
};

// The change report's order: codes 2, 3, 4, 7, 8, 10, 11.
constexpr StyleBit kApplyOrder[] = {
    {0x01, 2, 0x01}, {0x08, 3, 0x02}, {0x04, 4, 0x04}, {0x20, 7, 0x08},
    {0x10, 8, 0x10}, {0x40, 10, 0x40}, {0x80, 11, 0x20},
};

// The announcement's order: codes 2, 3, 8, 7, 4, 10, 11.
constexpr StyleBit kAnnounceOrder[] = {
    {0x01, 2, 0x01}, {0x08, 3, 0x02}, {0x10, 8, 0x10}, {0x20, 7, 0x08},
    {0x04, 4, 0x04}, {0x40, 10, 0x40}, {0x80, 11, 0x20},
};

} // namespace

namespace mwmac {

void CharFormatAnnounce(const FilterProc *proc) {
    const CharFormat &format = proc->saveBlock.charFormat;
    for (const StyleBit &bit : kAnnounceOrder)
        if (format.styleFlags & bit.flag)
            OutProperty(proc, MWMAC_PROPERTY_ATTRIBUTE, bit.code, 1, 0);
    OutFont(proc, format.fontNumber);
    OutHeight(proc, format.height);
}

void CharFormatReadRun(FilterStream *stream, FilterProc *proc) {
    // A run states the whole format. It starts from the current record so
    // that the bytes no run sets travel on unchanged.
    CharFormat next = proc->saveBlock.charFormat;
    CharFormatReset(&next, proc);
    next.fontNumber = FilterStreamGetWord(stream);
    next.height = static_cast<uint16_t>(FilterStreamGetByte(stream) * 2);
    const int16_t style = FilterStreamGetByte(stream);
    FilterStreamGetByte(stream); // not examined
    // A style byte cut off by the end of the data reads -1: every bit set.
    for (const StyleBit &bit : kApplyOrder)
        if (style & bit.runBit)
            next.styleFlags |= bit.flag;
    CharFormatApply(&proc->saveBlock.charFormat, &next, proc);
}

void CharFormatApply(CharFormat *current, const CharFormat *next, const FilterProc *proc) {
    for (const StyleBit &bit : kApplyOrder)
        if ((current->styleFlags ^ next->styleFlags) & bit.flag)
            OutProperty(proc, MWMAC_PROPERTY_ATTRIBUTE, bit.code,
                        (next->styleFlags & bit.flag) ? 1 : 0, 0);
    if (current->height != next->height)
        OutHeight(proc, next->height);
    if (current->fontNumber != next->fontNumber)
        OutFont(proc, next->fontNumber);
    *current = *next;
}

} // namespace mwmac
