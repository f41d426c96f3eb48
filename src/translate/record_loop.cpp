// VwStreamRead: announce the current formats, then read records until the
// host asks to stop at a paragraph end or the document ends.
#include "translate.h"
#include "routines.h"
#include "../format/records.h"

namespace {
using mwformat::kLengthRefused;
using mwformat::kRecordHeaderSize;
using mwformat::RecordKind;
// The header bytes after flags, as one take from the buffer.
constexpr int16_t kAfterFlags = kRecordHeaderSize - 1;
} // namespace

extern "C" MWMAC_API MwStatus MWMAC_CALL VwStreamRead(FilterStream *stream, FilterProc *proc) {
    using namespace mwmac;
    ParaFormatAnnounce(proc);
    CharFormatAnnounce(proc);

    // A stop after a setup record's header text leaves its footer to read.
    if (SetupRecordResumePending(proc) && SetupRecordResume(stream, proc) == Outcome::Stop)
        return MWMAC_OK;

    for (;;) {
        const int16_t flags = FilterStreamGetByte(stream);
        if (flags < 0) {
            OutBreakStops(proc, MWMAC_BREAK_DOCUMENT); // result ignored
            return MWMAC_END;
        }
        // All five reads come before any test; most headers stand whole in
        // the buffer and are taken at once (the take begins after flags).
        int16_t byte2;
        uint16_t length;
        if (const uint8_t *header = FilterStreamTake(stream, kAfterFlags)) [[likely]] {
            byte2 = header[mwformat::kHeaderByte2 - 1];
            length = mwformat::Word16At(header + mwformat::kHeaderLength - 1);
        } else {
            const int16_t byte1 = FilterStreamGetByte(stream);
            byte2 = FilterStreamGetByte(stream);
            const int16_t byte3 = FilterStreamGetByte(stream);
            const int16_t high = FilterStreamGetByte(stream);
            const int16_t low = FilterStreamGetByte(stream);
            if ((byte1 | byte2 | byte3 | high | low) < 0) {
                OutFailure(proc);
                return MWMAC_END;
            }
            length = static_cast<uint16_t>((high << 8) | low);
        }
        if (length == kLengthRefused) {
            OutFailure(proc);
            return MWMAC_END;
        }
        if (byte2 & mwformat::kByte2PageBreak)
            OutSpecial(proc, MWMAC_SPECIAL_PAGE);

        switch (mwformat::KindOf(static_cast<uint8_t>(flags))) {
        case RecordKind::Text:
            if (TextRecordRead(stream, proc, static_cast<uint8_t>(flags), length) == Outcome::Stop)
                return MWMAC_OK;
            break;
        case RecordKind::Paragraph:
            ParaFormatReadRecord(stream, proc, length);
            break;
        case RecordKind::Setup:
            if (SetupRecordRead(stream, proc, length) == Outcome::Stop)
                return MWMAC_OK;
            break;
        case RecordKind::Drawing:
            OtherRecordSkip(stream, length);
            break;
        }
    }
}
