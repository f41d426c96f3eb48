// The filter's table of the file types it reads, one row per type. The
// information queries report the rows' numbers; the open writes the type
// code and copies the format name into the host's FileInfo.
#ifndef MWMAC_FILE_TYPES_H
#define MWMAC_FILE_TYPES_H

#include <cstdint>

#include "mwmac.h"

namespace mwmac {

struct FileTypeRow {
    uint16_t number;
    uint8_t typeCode;     // the value the open writes into FileInfo's first word
    char formatName[41];  // zero-filled to the end of the field
};

inline constexpr FileTypeRow kFileTypes[] = {{MWMAC_FILE_TYPE_NUMBER, 120, MWMAC_FORMAT_NAME}};
inline constexpr uint16_t kFileTypeCount = sizeof kFileTypes / sizeof kFileTypes[0];

// The format name of the filter's one file type.
inline const char *FileTypeFormatName() { return kFileTypes[0].formatName; }

} // namespace mwmac

#endif
