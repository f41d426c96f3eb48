// The buffered input stream: 2048-byte blocks from the host's file, a
// logical read position the host can tell and seek, and the inline byte
// reader that every translation step uses.
#ifndef MWMAC_FILTER_STREAM_H
#define MWMAC_FILTER_STREAM_H

#include <cstdint>

#include "mwmac.h"
#include "../interface/global_memory.h"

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

} // namespace mwmac

#endif
