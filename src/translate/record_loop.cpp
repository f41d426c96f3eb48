// VwStreamRead: announce the current formats, then read records until the
// host asks to stop at a paragraph end or the document ends.
#include "translate.h"
#include "routines.h"

namespace {
constexpr uint8_t kKindMask = 0x83;
constexpr uint8_t kKindText = 0x00;
constexpr uint8_t kKindSetup = 0x02;
constexpr uint8_t kKindParagraph = 0x80; // with any of the two low bits
constexpr uint8_t kByte2PageBreak = 0x02;
constexpr uint16_t kLengthRefused = 0xFFFF;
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
        // the buffer and are taken at once.
        int16_t byte2;
        uint16_t length;
        if (const uint8_t *header = FilterStreamTake(stream, 5)) [[likely]] {
            byte2 = header[1];
            length = static_cast<uint16_t>((header[3] << 8) | header[4]);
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
        if (byte2 & kByte2PageBreak)
            OutSpecial(proc, MWMAC_SPECIAL_PAGE);

        const uint8_t kind = static_cast<uint8_t>(flags) & kKindMask;
        if (kind == kKindText) {
            if (TextRecordRead(stream, proc, static_cast<uint8_t>(flags), length) == Outcome::Stop)
                return MWMAC_OK;
        } else if (kind & kKindParagraph) {
            ParaFormatReadRecord(stream, proc, length);
        } else if (kind == kKindSetup) {
            if (SetupRecordRead(stream, proc, length) == Outcome::Stop)
                return MWMAC_OK;
        } else {
            OtherRecordSkip(stream, length);
        }
    }
}
