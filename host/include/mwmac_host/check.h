// The host's verdict on a document before the filter reads it: whether a
// file looks like a Works word-processing document at all, and whether its
// record chain ends where the data ends (host/src/check.cpp).
#ifndef MWMAC_HOST_CHECK_H
#define MWMAC_HOST_CHECK_H

#include <string>
#include <vector>

#include "mwmac_host/docmap.h"
#include "mwmac_host/source.h"

namespace mwhost {

// What the host can tell about a document before the filter reads it.
struct DocumentCheck {
    // Reasons why the file does not look like a Works word-processing
    // document (empty when it does).
    std::vector<std::string> implausible;
    // Set when the record chain breaks: a record runs past the end of the
    // file, or a record header is cut short.
    std::string damage;
    // Set (with the reason) when the chain breaks behind a header that
    // carries no Works version word (4 or 8): such a file is far more
    // likely another file that begins with three zero bytes (a Finder
    // .DS_Store, a resource fork, a disk image) than a damaged document,
    // since documents are damaged at their end and keep their header. A
    // walk skips it; a file named on its own is still read as damaged.
    std::string foreign;
};

// The verdict on a document's map, with the filter's own rules: damage
// exactly when the chain does not end at the end of the data.
DocumentCheck CheckDocument(const DocumentMap &map, bool fromMacBinary);
// The same on a map made of source.
DocumentCheck CheckDocument(ByteSource &source, bool fromMacBinary);

} // namespace mwhost

#endif
