// VwStreamOpen: where the document begins, what the host is told about it,
// and the starting formats.
#include <cstring>

#include "translate.h"
#include "formats.h"
#include "../format/records.h"

namespace {
using mwformat::kPrefixSize;  // present when a first-three byte is not 0
constexpr uint32_t kHeaderSize = mwformat::kDocumentHeaderSize;
using mwformat::kVersionOffset;  // the header's version word
constexpr uint32_t kFileFlags = 0x20100;
// The header's version word. The block the prefix test brought in holds it
// for every file but a very short one or one read from a host that hands
// out a few bytes at a time; only then is the file asked again. A file
// whose data ends before the word is whole (already in the prefix test, or
// within the word) has none: 0xFFFF.
constexpr uint16_t kNoVersion = 0xFFFF;

uint16_t DocumentVersion(FilterStream *stream, uint32_t offset) {
    uint16_t word;
    if (mwmac::FilterStreamPeekWord(stream, offset, &word))
        return word;
    if (stream->remaining < 0)
        return kNoVersion;
    mwmac::FilterStreamSeek(stream, static_cast<int32_t>(offset), 0);
    word = mwmac::FilterStreamGetWord(stream);
    return stream->remaining < 0 ? kNoVersion : word;
}
} // namespace

extern "C" MWMAC_API MwStatus MWMAC_CALL VwStreamOpen(FilterStream *stream, uint32_t, uint32_t,
                                                      FileInfo *info, FilterProc *proc) {
    using namespace mwmac;
    // The test stops at the first byte that is not 0; a read that finds no
    // data yields -1, so a short or unreadable file counts as prefixed.
    proc->textBase = 0;
    for (uint32_t i = 0; i < mwformat::kPrefixTestBytes; ++i) {
        if (FilterStreamGetByte(stream) != 0) {
            proc->textBase = kPrefixSize;
            break;
        }
    }

    proc->version = DocumentVersion(stream, proc->textBase + kVersionOffset);

    // Exactly 34 bytes of the host's record: two words and the name with
    // its zero.
    const uint32_t words[2] = {kFileTypes[0].typeCode, kFileFlags};
    std::memcpy(info, words, sizeof words);
    std::memcpy(info->formatName, FileTypeFormatName(), sizeof MWMAC_FORMAT_NAME);

    FilterStreamSeek(stream, static_cast<int32_t>(proc->textBase + kHeaderSize), 0);
    CharFormatReset(&proc->saveBlock.charFormat, proc);
    ParaFormatReset(&proc->saveBlock.paraFormat, proc);
    proc->leftMargin = 1440;
    proc->rightEdge = 10800;
    SetupRecordClearResume(proc);
    return MWMAC_OK;
}
