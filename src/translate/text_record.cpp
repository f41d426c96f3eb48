// Text records: the body unit by unit, then the paragraph end.
#include "translate.h"
#include "routines.h"
#include "char_run.h"
#include "../format/records.h"

namespace {
using mwformat::kFlagParagraphEnd;
using mwformat::kItemRest;      // an item: 5 and 67 bytes
using mwformat::kRunRest;       // a character-format run: 2 and five bytes
using mwformat::kRunRestWorks1; // in a 1.0 document: 1 and four bytes
constexpr int kUnitRun = mwformat::kUnitRun;
constexpr int kUnitRun1 = mwformat::kUnitRunWorks1;
constexpr int kUnitItem = mwformat::kUnitItem;
constexpr int kUnitTab = mwformat::kUnitTab;
constexpr int kUnitSpecial = mwformat::kUnitSpecial;
constexpr uint32_t kCharSpan = mwformat::kLastChar - mwformat::kFirstChar;
// A run and what is left of the body after it. A run that begins too close
// to the end of the body is read whole; the body still ends where its
// length says, so the count never wraps.
uint16_t ReadRun(FilterStream *stream, FilterProc *proc, uint16_t count, uint16_t rest) {
    using namespace mwmac;
    if (count >= rest) [[likely]] {
        charrun::ReadRun(stream, proc, rest);
        return static_cast<uint16_t>(count - rest);
    }
    const uint32_t bodyEnd = FilterStreamTell(stream) + count;
    CharFormatReadRun(stream, proc, rest);
    FilterStreamSeek(stream, static_cast<int32_t>(bodyEnd - FilterStreamTell(stream)), 1);
    return 0;
}
} // namespace

namespace mwmac {

Outcome TextRecordRead(FilterStream *stream, FilterProc *proc, uint8_t flags, uint16_t length) {
    uint16_t count = length;
    // The innermost loop: one inline byte read, one range test and, for a
    // character, one call.
    while (count != 0) {
        // Characters that stand in the buffer go out from here, with the
        // cursor and the counts held in registers. The remaining count is
        // stored before every call, so a VwStreamTell from inside the call
        // sees the true position (it needs nothing else); nothing is read
        // back after the call (a load there costs a fifth of the loop's
        // speed), since a host may not seek the stream while a read of it is
        // under way. The cursor follows once, when the characters end: it is
        // the one the count implies. Should a host have moved the stream in
        // the last call, the count differs from ours and the host's cursor
        // and count stay, as they would have. The reads stay inside the
        // block whatever a host does.
        if (stream->remaining > 0) {
            uint8_t *const start = stream->cursor;
            int remaining = stream->remaining;
            uint8_t *const stop = start + (remaining < count ? remaining : count);
            uint8_t *cursor = start;
            // Two characters a step while two stand before the stop, so the
            // end is tested once for both; then the one that may be left.
            const auto isChar = [](uint32_t value) { return value - mwformat::kFirstChar <= kCharSpan; };
            const auto send = [&](uint32_t value) {
                ++cursor;
                --remaining;
                stream->remaining = static_cast<int16_t>(remaining);
                OutChar(proc, value);
            };
            uint8_t *const lastPair = stop - 1; // stop lies past start
            for (;;) {
                bool open = true;
                while (cursor < lastPair) {
                    const uint32_t first = cursor[0];
                    if (!isChar(first)) {
                        open = false;
                        break;
                    }
                    send(first);
                    const uint32_t second = cursor[0];
                    if (!isChar(second)) {
                        open = false;
                        break;
                    }
                    send(second);
                }
                if (open && cursor != stop && isChar(*cursor))
                    send(*cursor);
                // A run that stands whole in the buffer and inside the body
                // is applied from here, and the characters go on; the
                // stream stands after it during the run's calls.
                if (cursor == stop || *cursor != kUnitRun || stop - cursor <= kRunRest)
                    break;
                const uint8_t *const run = cursor + 1;
                cursor += 1 + kRunRest;
                remaining -= 1 + kRunRest;
                stream->remaining = static_cast<int16_t>(remaining);
                stream->cursor = cursor;
                charrun::ApplyRunBytes(proc, run);
            }
            if (stream->remaining == remaining)
                stream->cursor = cursor;
            count = static_cast<uint16_t>(count - (cursor - start));
            if (count == 0)
                break;
        }
        --count;
        const int16_t value = FilterStreamGetByte(stream);
        if (static_cast<uint16_t>(value - mwformat::kFirstChar) <= kCharSpan) [[likely]] {
            OutChar(proc, static_cast<uint32_t>(value));
            continue;
        }
        switch (value) {
        case kUnitRun:
            count = ReadRun(stream, proc, count, kRunRest);
            break;
        case kUnitRun1: // nothing in a 2.0 document
            if (proc->version == kVersionWorks1)
                count = ReadRun(stream, proc, count, kRunRestWorks1);
            break;
        case kUnitItem: {
            // Likewise an item cut by the end of the body: pass over only
            // what is left of the body.
            const uint16_t skip = count < kItemRest ? count : kItemRest;
            FilterStreamSeek(stream, skip, 1);
            count -= skip;
            break;
        }
        case kUnitTab:
            OutSpecial(proc, MWMAC_SPECIAL_TAB);
            break;
        case kUnitSpecial:
            OutSpecial(proc, MWMAC_SPECIAL_255);
            break;
        default: // control values and the -1 of missing data produce nothing
            break;
        }
    }
    if ((flags & kFlagParagraphEnd) && OutBreakStops(proc, MWMAC_BREAK_PARAGRAPH))
        return Outcome::Stop;
    return Outcome::GoOn;
}

} // namespace mwmac
