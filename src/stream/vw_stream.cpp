// The host's view of the stream position: tell a point, seek back to it.
#include "filter_stream.h"

extern "C" {

MWMAC_API MwStatus MWMAC_CALL VwStreamSeek(FilterStream *stream, const uint32_t *position) {
    return mwmac::FilterStreamSeek(stream, static_cast<int32_t>(*position), 0);
}

MWMAC_API MwStatus MWMAC_CALL VwStreamTell(FilterStream *stream, uint32_t *position) {
    *position = mwmac::FilterStreamTell(stream);
    return MWMAC_OK;
}

} // extern "C"
