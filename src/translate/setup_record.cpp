// Setup records: the page measures and the header and footer texts.
//
// A stop after the header text leaves the footer field unread. So that
// nothing is lost or repeated, the reader moves to the footer field before
// that break and leaves a resume mark in the SaveBlock's reserved word: the
// tag kResumeTag and the record's length. The next VwStreamRead sees the
// mark after its announcements and reads the footer field and the rest of
// the record before the next header. Because the mark travels in the
// SaveBlock and the stream already stands at the footer field during the
// break, a point saved inside that OutBreak with VwStreamTell and
// VwGetData and restored later resumes the same way. Before the footer
// text's break the reader likewise moves to the end of the body, so a stop
// there needs no mark. The mark is 0 at every other point.
#include "translate.h"
#include "routines.h"
#include "../format/records.h"
#include "../format/setup.h"

namespace {

using mwformat::kTwipsPerMeasure;  // measures are 1/120 inch
constexpr int32_t kHeaderRoom = mwformat::kSetupHeaderRoom;  // header text room before the footer field
constexpr int32_t kFooterTextOffset = mwformat::kSetupFooterField + 1;
constexpr int32_t kWord = 2;
// The reader moves from field to field: the width, the left margin, a word
// dropped, the right margin, two words dropped, the header field.
constexpr int32_t kToWidth = mwformat::kSetupWidth;
constexpr int32_t kWidthToLeftMargin = mwformat::kSetupMarginLeft - (mwformat::kSetupWidth + kWord);
static_assert(mwformat::kSetupMarginRight == mwformat::kSetupMarginLeft + 2 * kWord);
static_assert(mwformat::kSetupHeaderField == mwformat::kSetupMarginRight + 3 * kWord);
constexpr uint32_t kResumeTag = 0x53460000u; // 'S' 'F': footer still to read
constexpr uint32_t kTagMask = 0xFFFF0000u;

int32_t Measure(FilterStream *stream) {
    return static_cast<int16_t>(mwmac::FilterStreamGetWord(stream)) * kTwipsPerMeasure;
}

// A text length that the end of the data cut off counts as no text.
int32_t TextLength(FilterStream *stream) {
    const int16_t length = mwmac::FilterStreamGetByte(stream);
    return length < 0 ? 0 : length;
}

// Every byte but '&' goes to OutChar; '&' and the byte after it form a code.
void PassText(FilterStream *stream, const FilterProc *proc, int32_t length) {
    using namespace mwmac;
    while (length-- > 0) {
        const int16_t value = FilterStreamGetByte(stream);
        if (value < 0)
            continue; // the data ended inside the text
        if (value != mwformat::kCodeMark) {
            OutChar(proc, static_cast<uint32_t>(value));
            continue;
        }
        if (length == 0)
            break; // a '&' ending the text has no code byte inside it
        --length;
        const int16_t letter = FilterStreamGetByte(stream);
        using mwformat::CodeReport;
        switch (letter < 0 ? CodeReport::Nothing : mwformat::CodeOf(static_cast<uint8_t>(letter)).report) {
        case CodeReport::Ampersand: OutChar(proc, mwformat::kCodeMark); break;
        case CodeReport::Bold: OutProperty(proc, MWMAC_PROPERTY_ATTRIBUTE, MWMAC_ATTRIBUTE_BOLD, 1, 0); break;
        case CodeReport::Italic: OutProperty(proc, MWMAC_PROPERTY_ATTRIBUTE, MWMAC_ATTRIBUTE_ITALIC, 1, 0); break;
        case CodeReport::AlignLeft: OutProperty(proc, MWMAC_PROPERTY_ALIGNMENT, MWMAC_ALIGN_LEFT, 0, 0); break;
        case CodeReport::AlignCentre: OutProperty(proc, MWMAC_PROPERTY_ALIGNMENT, MWMAC_ALIGN_CENTRE, 0, 0); break;
        case CodeReport::AlignRight: OutProperty(proc, MWMAC_PROPERTY_ALIGNMENT, MWMAC_ALIGN_RIGHT, 0, 0); break;
        case CodeReport::Nothing: break; // both bytes dropped
        }
    }
}

// The footer field at body offset 230 and the rest of the body.
mwmac::Outcome FooterRead(FilterStream *stream, FilterProc *proc, uint16_t length) {
    using namespace mwmac;
    const int32_t footerLength = TextLength(stream);
    if (footerLength != 0)
        PassText(stream, proc, footerLength);
    if (const int32_t rest = length - kFooterTextOffset - footerLength)
        FilterStreamSeek(stream, rest, 1); // back when the text ran past the body
    if (footerLength != 0 && OutBreakStops(proc, MWMAC_BREAK_PARAGRAPH))
        return Outcome::Stop;
    return Outcome::GoOn;
}

} // namespace

namespace mwmac {

Outcome SetupRecordRead(FilterStream *stream, FilterProc *proc, uint16_t length) {
    if (!mwformat::SetupIsRead(length)) {
        if (length != 0)
            FilterStreamSeek(stream, length, 1);
        return Outcome::GoOn;
    }
    FilterStreamSeek(stream, kToWidth, 1);
    proc->rightEdge = Measure(stream); // the width
    FilterStreamSeek(stream, kWidthToLeftMargin, 1);
    proc->leftMargin = Measure(stream);
    FilterStreamGetWord(stream);
    proc->rightEdge -= Measure(stream); // the right margin
    OutProperty(proc, MWMAC_PROPERTY_INDENTS, 0, 0, 0);
    FilterStreamGetWord(stream);
    FilterStreamGetWord(stream);

    const int32_t headerLength = TextLength(stream);
    if (headerLength != 0) {
        PassText(stream, proc, headerLength);
        // To the footer field before the break: back when the text ran long.
        FilterStreamSeek(stream, kHeaderRoom - headerLength, 1);
        proc->saveBlock.reserved = kResumeTag | length;
        if (OutBreakStops(proc, MWMAC_BREAK_PARAGRAPH))
            return Outcome::Stop;
        proc->saveBlock.reserved = 0;
    } else {
        FilterStreamSeek(stream, kHeaderRoom, 1);
    }
    return FooterRead(stream, proc, length);
}

bool SetupRecordResumePending(const FilterProc *proc) {
    const uint32_t mark = proc->saveBlock.reserved;
    const uint32_t length = mark & 0xFFFF;
    return (mark & kTagMask) == kResumeTag && mwformat::SetupIsRead(static_cast<uint16_t>(length));
}

Outcome SetupRecordResume(FilterStream *stream, FilterProc *proc) {
    const auto length = static_cast<uint16_t>(proc->saveBlock.reserved & 0xFFFF);
    proc->saveBlock.reserved = 0;
    return FooterRead(stream, proc, length);
}

void SetupRecordClearResume(FilterProc *proc) {
    if (SetupRecordResumePending(proc))
        proc->saveBlock.reserved = 0;
}

} // namespace mwmac
