// The record readers behind VwStreamRead, one file per record kind.
#ifndef MWMAC_TRANSLATE_H
#define MWMAC_TRANSLATE_H

#include <cstdint>

#include "mwmac.h"
#include "../stream/filter_stream.h"
#include "file_types.h"

namespace mwmac {

// What a reader tells the record loop.
enum class Outcome { GoOn, Stop };

// Character formats (char_format.cpp).
void CharFormatAnnounce(const FilterProc *proc);
void CharFormatReadRun(FilterStream *stream, FilterProc *proc);
void CharFormatApply(CharFormat *current, const CharFormat *next, const FilterProc *proc);

// Paragraph formats (para_format.cpp).
void ParaFormatAnnounce(const FilterProc *proc);
void ParaFormatReadRecord(FilterStream *stream, FilterProc *proc, uint16_t length);

// Text records (text_record.cpp): the body, then the paragraph end.
Outcome TextRecordRead(FilterStream *stream, FilterProc *proc, uint8_t flags, uint16_t length);

// Setup records (setup_record.cpp).
Outcome SetupRecordRead(FilterStream *stream, FilterProc *proc, uint16_t length);
bool SetupRecordResumePending(const FilterProc *proc);
Outcome SetupRecordResume(FilterStream *stream, FilterProc *proc);
void SetupRecordClearResume(FilterProc *proc);

// Other records (other_record.cpp): passed over by length.
void OtherRecordSkip(FilterStream *stream, uint16_t length);

} // namespace mwmac

#endif
