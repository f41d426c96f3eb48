// VwGetInfo: the filter's sizes, file types and build stamp.
#include <cstring>

#include "mwmac.h"
#include "../translate/file_types.h"

namespace {

using mwmac::kFileTypeCount;
using mwmac::kFileTypes;

// The moment this file was compiled, in the forms "Jun 15 2000" and
// "14:54:27".
constexpr char kBuildDate[12] = __DATE__;
constexpr char kBuildTime[9] = __TIME__;

// Copied bytewise, so the destination needs no alignment; the number lands in the machine's own
// byte order.
void Put16(void *destination, uint16_t value) { std::memcpy(destination, &value, 2); }
void Put32(void *destination, uint32_t value) { std::memcpy(destination, &value, 4); }

} // namespace

// Returns 1 when the item is known, or 0 with the destination untouched. No size is passed, so the
// caller must provide room for the item it asks for: two bytes for most, four for items 12 and 13.
extern "C" MWMAC_API uint32_t MWMAC_CALL VwGetInfo(void *destination, uint32_t item) {
    switch (item & 0xFFFF) {
    case MWMAC_INFO_SAVE_BLOCK_SIZE: Put16(destination, MWMAC_SAVE_BLOCK_SIZE); break;
    case MWMAC_INFO_ROUTINE_OFFSET: Put16(destination, MWMAC_ROUTINE_TABLE_OFFSET); break;
    case MWMAC_INFO_ITEM_3: Put16(destination, 0); break;
    case MWMAC_INFO_ITEM_4: Put16(destination, 400); break;
    case MWMAC_INFO_ITEM_5: Put16(destination, 440); break;
    case MWMAC_INFO_FILE_TYPE_COUNT: Put16(destination, kFileTypeCount); break;
    case MWMAC_INFO_FILE_TYPES:
        // The numbers are packed two bytes apart, so the fourth starts at byte 6; the file type
        // count item tells how much room they need.
        for (uint16_t i = 0; i < kFileTypeCount; ++i)
            Put16(static_cast<char *>(destination) + 2 * i, kFileTypes[i].number);
        break;
    // Twelve bytes go out: eleven characters and the closing zero.
    case MWMAC_INFO_BUILD_DATE: std::memcpy(destination, kBuildDate, sizeof kBuildDate); break;
    case MWMAC_INFO_BUILD_TIME: std::memcpy(destination, kBuildTime, sizeof kBuildTime); break;
    case MWMAC_INFO_ITEM_10: Put16(destination, 0); break;
    case MWMAC_INFO_ITEM_11: Put16(destination, 0); break;
    case MWMAC_INFO_ITEM_12: Put32(destination, 0x12345678u); break;
    case MWMAC_INFO_ITEM_13: Put32(destination, 0); break;
    default: return 0;
    }
    return 1;
}
