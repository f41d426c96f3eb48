// The host engine: one document through the filter, as events.
#ifndef MWMAC_HOST_ENGINE_H
#define MWMAC_HOST_ENGINE_H

#include <string>
#include <vector>

#include "mwmac_host/docmap.h"
#include "mwmac_host/events.h"
#include "mwmac_host/filter.h"
#include "mwmac_host/source.h"

namespace mwhost {

struct ReadOptions {
    DocumentInfo info;                  // name and container; the engine fills formatName and size
    std::vector<std::string> warnings;  // told to the sink right after DocumentBegin
    bool damaged = false;               // known damaged beforehand (see CheckDocument)
    // The document's map, when the caller made one already (for its check);
    // otherwise the engine makes its own. It must be the map of `source`.
    const DocumentMap *map = nullptr;
};

struct ReadResult {
    bool started = false;   // false: the filter could not start (see error)
    std::string error;        // a host-side error that stopped reading
    DocumentSummary summary;
    std::string version;      // as DocumentInfo.version told the sink
    uint32_t pictures = 0;    // as DocumentInfo.pictures told the sink
    std::vector<std::string> warnings; // every warning told to the sink
    std::string failure;               // the failure told to the sink, if any
};

// Reads the document in source (already unwrapped, below 4 GiB) through
// the filter and turns its output calls into calls of sink, as it goes:
// nothing of the document is held beyond the text run being collected.
ReadResult ReadDocument(const FilterLibrary &filter, ByteSource &source, const ReadOptions &options,
                        EventSink &sink);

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
