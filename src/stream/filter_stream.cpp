#include "filter_stream.h"

namespace mwmac {

FilterStream *FilterStreamCreate(HostFile *hostFile) {
    MemHandle handle = MemAlloc(sizeof(FilterStream));
    if (!handle)
        return nullptr;
    auto *stream = static_cast<FilterStream *>(MemLock(handle));
    stream->memHandle = handle;
    stream->bufPos = 0;
    stream->bufLen = 0;
    stream->remaining = 0;
    stream->hostFile = hostFile;
    return stream;
}

HostFile *FilterStreamDestroy(FilterStream *stream) {
    HostFile *hostFile = stream->hostFile;
    MemHandle handle = stream->memHandle;
    MemUnlock(handle);
    MemFree(handle);
    return hostFile;
}

int16_t FilterStreamFill(FilterStream *stream) {
    stream->bufPos += stream->bufLen;
    HostFile *file = stream->hostFile;
    uint32_t position = 0;
    // Seek only when something moved the file since the last read; a failed
    // tell counts as a position elsewhere.
    if (file->tell(file, &position) != 0 || position != stream->bufPos)
        file->seek(file, 0, static_cast<int32_t>(stream->bufPos));
    if (file->read(file, stream->buffer, kStreamBlockSize, &stream->bufLen) != 0)
        stream->bufLen = 0;
    if (stream->bufLen > kStreamBlockSize) // a host that overstates its count
        stream->bufLen = kStreamBlockSize;
    if (stream->bufLen == 0) {
        // After the end every read lowers remaining by one. Hold it one above
        // its lowest value so the next decrement can never wrap it positive
        // and hand out old buffer bytes; the position then stops advancing.
        if (stream->remaining == INT16_MIN)
            stream->remaining = INT16_MIN + 1;
        return -1;
    }
    stream->remaining = static_cast<int16_t>(stream->bufLen - 1);
    stream->cursor = stream->buffer + 1;
    return stream->buffer[0];
}

uint16_t FilterStreamGetWord(FilterStream *stream) { return FilterStreamGetWordInline(stream); }

uint32_t FilterStreamTell(const FilterStream *stream) {
    return stream->bufPos + stream->bufLen -
           static_cast<uint32_t>(static_cast<int32_t>(stream->remaining));
}

MwStatus FilterStreamSeek(FilterStream *stream, int32_t offset, uint32_t mode) {
    uint32_t target = static_cast<uint32_t>(offset);
    HostFile *file = stream->hostFile;
    switch (mode & 0xFFFF) {
    case 1:
        target = FilterStreamTell(stream) + static_cast<uint32_t>(offset);
        break;
    case 2:
        if (file->seek(file, 2, offset) != 0)
            return MWMAC_END;
        if (file->tell(file, &target) != 0)
            return MWMAC_END;
        break;
    default:
        break;
    }
    if (target >= stream->bufPos && target - stream->bufPos < stream->bufLen) {
        uint32_t index = target - stream->bufPos;
        stream->remaining = static_cast<int16_t>(stream->bufLen - index);
        stream->cursor = stream->buffer + index;
        return MWMAC_OK;
    }
    stream->bufLen = 0;
    stream->remaining = 0;
    int32_t status = file->seek(file, 0, static_cast<int32_t>(target));
    stream->bufPos = target;
    return status != 0 ? MWMAC_END : MWMAC_OK;
}

} // namespace mwmac
