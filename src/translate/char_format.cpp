// Character formats: runs inside text bodies, the change report and the
// announcement at the start of every read.
#include "translate.h"
#include "formats.h"
#include "routines.h"
#include "char_run.h"

namespace {

using namespace mwmac::charrun;

// The announcement's order: codes 2, 3, 8, 7, 4, 10, 11.
constexpr StyleBit kAnnounceOrder[] = {
    kBold, kItalic, kShadow, kOutline, kUnderline, kSubscript, kSuperscript,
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

void CharFormatReadRun(FilterStream *stream, FilterProc *proc, uint16_t rest) {
    charrun::ReadRun(stream, proc, rest);
}

void CharFormatApply(CharFormat *current, const CharFormat *next, const FilterProc *proc) {
    charrun::ApplyFormat(current, next, proc);
}

} // namespace mwmac
