// The resets of the two format records in the SaveBlock.
#ifndef MWMAC_FORMATS_H
#define MWMAC_FORMATS_H

#include "mwmac.h"

namespace mwmac {

// Clears the seven attribute bits (bit 0x02 and the high byte keep their
// values), height 24 half-points, font 0. The reserved bytes are kept.
inline void CharFormatReset(CharFormat *format, const FilterProc *) {
    format->styleFlags &= static_cast<uint16_t>(~MWMAC_STYLE_ATTRIBUTES); // 0xFF02
    format->height = 24;
    format->fontNumber = 0;
}

// 'L', 240 twips, no indents, right position 10800. Reserved bytes kept.
inline void ParaFormatReset(ParaFormat *format, const FilterProc *) {
    format->alignment = 'L';
    format->lineSpacing = 240;
    format->leftIndent = 0;
    format->firstIndent = 0;
    format->rightPosition = 10800;
}

} // namespace mwmac

#endif
