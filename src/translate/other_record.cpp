// Records of kinds 0x01 and 0x03 carry nothing the filter reports.
#include "translate.h"

namespace mwmac {

void OtherRecordSkip(FilterStream *stream, uint16_t length) {
    // One relative move, made even for a length of 0; a move past the end
    // shows up as the end of the data at the next header.
    FilterStreamSeek(stream, length, 1);
}

} // namespace mwmac
