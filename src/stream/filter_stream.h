// The buffered input stream: 2048-byte blocks from the host's file, a
// logical read position the host can tell and seek, and the inline byte
// reader that every translation step uses.
#ifndef MWMAC_FILTER_STREAM_H
#define MWMAC_FILTER_STREAM_H

#include <cstdint>

#include "mwmac.h"
#include "../platform/global_memory.h"

constexpr uint32_t kStreamBlockSize = 2048;

struct FilterStream {
    int16_t remaining;  // bytes of buffer not yet handed out; negative after the end
    uint32_t bufLen;    // bytes the last fill placed in buffer
    uint32_t bufPos;    // file offset of buffer[0]
    uint8_t buffer[kStreamBlockSize];
    uint8_t *cursor;    // next byte, while remaining > 0
    HostFile *hostFile; // not owned
    mwmac::MemHandle memHandle;
};

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
static_assert(sizeof(FilterStream) == 2072, "32-bit FilterStream layout");
#elif UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(FilterStream) == 2072, "32-bit FilterStream layout");
#else
static_assert(sizeof(FilterStream) == 2088, "64-bit FilterStream layout");
#endif

namespace mwmac {

FilterStream *FilterStreamCreate(HostFile *hostFile);
HostFile *FilterStreamDestroy(FilterStream *stream);
int16_t FilterStreamFill(FilterStream *stream);
uint16_t FilterStreamGetWord(FilterStream *stream);
uint32_t FilterStreamTell(const FilterStream *stream);
MwStatus FilterStreamSeek(FilterStream *stream, int32_t offset, uint32_t mode);

// The innermost operation of the filter: a 16-bit decrement and sign test,
// one load, one increment. Only the slow path calls out.
inline int16_t FilterStreamGetByte(FilterStream *stream) {
    if (--stream->remaining < 0) [[unlikely]]
        return FilterStreamFill(stream);
    return *stream->cursor++;
}

// The next `count` bytes at once, when all of them stand in the buffer:
// the position moves past them exactly as `count` byte reads would move it.
// Null (and nothing moved) when the buffer holds fewer; the caller then
// reads byte by byte, which fills and meets the end of the data as usual.
inline const uint8_t *FilterStreamTake(FilterStream *stream, int16_t count) {
    if (stream->remaining < count)
        return nullptr;
    const uint8_t *bytes = stream->cursor;
    stream->cursor += count;
    stream->remaining = static_cast<int16_t>(stream->remaining - count);
    return bytes;
}

// The big-endian word at the absolute file offset `offset`, when both its
// bytes stand in the buffer; the position does not move and the host's file
// is not asked. False when the buffer lacks either byte.
inline bool FilterStreamPeekWord(const FilterStream *stream, uint32_t offset, uint16_t *word) {
    if (offset < stream->bufPos || offset - stream->bufPos + 2 > stream->bufLen)
        return false;
    const uint8_t *bytes = stream->buffer + (offset - stream->bufPos);
    *word = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    return true;
}

// The big-endian word reader, inline for the readers that run once per
// character run or paragraph record; FilterStreamGetWord is the same as an
// ordinary function. A missing low byte reads -1 and lowers the word by one.
inline uint16_t FilterStreamGetWordInline(FilterStream *stream) {
    const int high = FilterStreamGetByte(stream);
    const int low = FilterStreamGetByte(stream);
    return static_cast<uint16_t>(((high & 0xFF) << 8) + low);
}

} // namespace mwmac

#endif
