// Paragraph records: alignment, line spacing, indents and tab stops, and the
// announcement of the indents and spacing at the start of every read.
#include "translate.h"
#include "formats.h"
#include "routines.h"
#include "../format/records.h"

namespace {

using mwformat::kParaFixedBody; // the fields ahead of the tab entries
using mwformat::kTwipsPerPoint;

int32_t LineSpacing(int16_t code) {
    switch (code) {
    case 2: return 360;
    case 3: return 480;
    default: return 240;
    }
}

int32_t AlignmentCode(uint16_t letter) {
    switch (letter) {
    case 'L': return MWMAC_ALIGN_LEFT;
    case 'R': return MWMAC_ALIGN_RIGHT;
    case 'C': return MWMAC_ALIGN_CENTRE;
    case 'F': return MWMAC_ALIGN_FULL;
    default: return 0;
    }
}

int32_t Points(FilterStream *stream) {
    return static_cast<int16_t>(mwmac::FilterStreamGetWordInline(stream)) * kTwipsPerPoint;
}

int32_t Points(const uint8_t *word) {
    return static_cast<int16_t>((word[0] << 8) | word[1]) * kTwipsPerPoint;
}

void ReportIndents(const FilterProc *proc, const ParaFormat &format) {
    mwmac::OutProperty(proc, MWMAC_PROPERTY_INDENTS, format.leftIndent,
                       proc->rightEdge - format.rightPosition, format.firstIndent);
}

} // namespace

namespace mwmac {

void ParaFormatAnnounce(const FilterProc *proc) {
    const ParaFormat &format = proc->saveBlock.paraFormat;
    ReportIndents(proc, format);
    OutSpacing(proc, static_cast<int32_t>(format.lineSpacing));
}

void ParaFormatReadRecord(FilterStream *stream, FilterProc *proc, uint16_t length) {
    ParaFormat &current = proc->saveBlock.paraFormat;
    uint16_t alignment;
    int32_t spacing, rightPosition, leftIndent, firstIndent;
    if (const uint8_t *body = FilterStreamTake(stream, kParaFixedBody)) [[likely]] {
        alignment = body[mwformat::kParaAlignment];
        spacing = LineSpacing(body[mwformat::kParaSpacing]);
        // body[2] to body[9]: four words, not examined
        rightPosition = Points(body + mwformat::kParaRightPosition);
        leftIndent = Points(body + mwformat::kParaLeftIndent);
        firstIndent = Points(body + mwformat::kParaFirstIndent);
    } else {
        // A missing byte reads -1, which enters every rule below as 0xFFFF.
        alignment = static_cast<uint16_t>(FilterStreamGetByte(stream));
        spacing = LineSpacing(FilterStreamGetByte(stream));
        for (int i = 0; i < 4; ++i)
            FilterStreamGetWordInline(stream); // not examined
        rightPosition = Points(stream);
        leftIndent = Points(stream);
        firstIndent = Points(stream);
    }

    // The tab count comes from the length alone, floored: lengths below 16
    // give a negative count, which still makes an empty tab list.
    const int tabCount = mwformat::ParaTabCount(length);
    if (tabCount != 0) {
        OutProperty(proc, MWMAC_PROPERTY_TABS_BEGIN, 0, 0, 0);
        TabStop tab;
        for (int i = 0; i < tabCount; ++i) {
            tab.tabType = MWMAC_TAB_LEFT;
            tab.tabChar = 0;
            tab.tabFill = MWMAC_TAB_FILL;
            int16_t first, second;
            if (const uint8_t *entry = FilterStreamTake(stream, mwformat::kTabEntrySize)) [[likely]] {
                first = entry[0];
                second = entry[1];
            } else {
                first = FilterStreamGetByte(stream);
                second = FilterStreamGetByte(stream);
            }
            switch ((first >> 6) & 3) {
            case 1: tab.tabType = MWMAC_TAB_DECIMAL; tab.tabChar = MWMAC_TAB_DECIMAL_CHAR; break;
            case 2: tab.tabType = MWMAC_TAB_RIGHT; break;
            case 3: tab.tabType = MWMAC_TAB_CENTRE; break;
            default: break;
            }
            tab.tabPosition =
                static_cast<int16_t>((first & 0x0F) * 256 + second) * kTwipsPerPoint;
            OutTabStop(proc, &tab);
        }
        OutProperty(proc, MWMAC_PROPERTY_TABS_END, 0, 0, 0);
    }

    // Each new value is stored before the call that reports it, so a save
    // made during the call already holds it.
    if (static_cast<uint32_t>(spacing) != current.lineSpacing) {
        current.lineSpacing = static_cast<uint32_t>(spacing);
        OutSpacing(proc, spacing);
    }
    if (alignment != current.alignment) {
        current.alignment = alignment;
        if (const int32_t code = AlignmentCode(alignment))
            OutProperty(proc, MWMAC_PROPERTY_ALIGNMENT, code, 0, 0);
    }
    if (leftIndent != current.leftIndent || firstIndent != current.firstIndent ||
        rightPosition != current.rightPosition) {
        current.leftIndent = leftIndent;
        current.firstIndent = firstIndent;
        current.rightPosition = rightPosition;
        ReportIndents(proc, current);
    }

    // Keep the record chain in step: the next header lies 'length' bytes
    // after the body began, also for an odd length or one below 16.
    const int32_t taken = mwformat::ParaBytesRead(length);
    if (const int32_t rest = static_cast<int32_t>(length) - taken)
        FilterStreamSeek(stream, rest, 1);
}

} // namespace mwmac
