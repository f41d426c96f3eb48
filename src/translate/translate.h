// The record readers behind VwStreamRead, one file per record kind.
#ifndef MWMAC_TRANSLATE_H
#define MWMAC_TRANSLATE_H

#include <cstdint>

#include "mwmac.h"
#include "../stream/filter_stream.h"
#include "file_types.h"
#include "../format/records.h"

namespace mwmac {

// The document header's version word of a Works 1.0 document (2.0: 8).
// VwStreamOpen keeps it in the FilterProc; text bodies depend on it.
constexpr uintptr_t kVersionWorks1 = mwformat::kVersionWorks1;

// What a reader tells the record loop.
enum class Outcome { GoOn, Stop };

// Character formats (char_format.cpp).
void CharFormatAnnounce(const FilterProc *proc);
// Reads the `rest` bytes after a run's unit byte: the font number, the size
// and the style byte, then (in a 2.0 run, whose rest is 5) one byte not
// examined; then applies the run.
void CharFormatReadRun(FilterStream *stream, FilterProc *proc, uint16_t rest);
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
