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
    bool damaged = false;               // known damaged beforehand (see CheckDocument, mwmac_host/check.h)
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

} // namespace mwhost

#endif
