// The host's verdict on a document before the filter reads it, made on its
// document map: files that are not Works word-processing documents, and
// chains that do not end exactly at the end of the data. The filter itself
// reads every file.
#include "mwmac_host/check.h"

#include "mwmac_host/docmap.h"
#include "records.h"

namespace mwhost {

namespace {
// Flags bits that no record kind uses: a file whose first record header
// sets one of them was not written as a document.
constexpr uint8_t kUnusedFlags = 0x04 | 0x08 | 0x10 | 0x40;
} // namespace

DocumentCheck CheckDocument(const DocumentMap &map, bool fromMacBinary) {
    DocumentCheck check;
    if (map.prefix && !fromMacBinary)
        check.implausible.push_back("its first three bytes are not zero and it has no MacBinary header, so its "
                                    "first 128 bytes are taken as a prefix");
    if (map.end == ChainEnd::NoRecords) {
        check.implausible.push_back("it is " + std::to_string(map.size) + " bytes long, shorter than a document header (" +
                                    std::to_string(map.firstRecord) + " bytes)");
        return check;
    }
    check.damage = map.Damage();
    // A chain that breaks in its first record: a document cut short there
    // when the header is one a document can start with (any kind, drawing
    // records included, without bits no record uses), else no document.
    if (!check.damage.empty()) {
        const bool cutInFirst = map.recordCount == 1 && map.end == ChainEnd::PastEnd;
        const bool plausibleFirst = cutInFirst && (map.first.flags & kUnusedFlags) == 0;
        if (map.recordCount == 0 || (cutInFirst && !plausibleFirst))
            check.implausible.push_back("its first record is impossible: " + check.damage);
    }
    const bool worksVersion = map.versionKnown && (map.versionWord == mwformat::kVersionWorks1 ||
                                                   map.versionWord == mwformat::kVersionWorks2);
    if (!check.damage.empty() && !worksVersion)
        check.foreign = "its record chain breaks and its header's version word is not 4 or 8 (Works 1.0 or 2.0)";
    if (map.recordCount > 0 && map.textRecords == 0 && check.damage.empty())
        check.implausible.push_back("it holds no text record");
    return check;
}

DocumentCheck CheckDocument(ByteSource &source, bool fromMacBinary) {
    return CheckDocument(MapDocument(source), fromMacBinary);
}

} // namespace mwhost
