#include "mwmac_host/prepare.h"

#include <utility>

namespace mwhost {

bool PrepareDocument(std::shared_ptr<ByteSource> raw, const std::string &name, const UnwrapLimits &limits,
                     PreparedDocument *out, std::string *error) {
    if (!Unwrap(std::move(raw), &out->unwrapped, error, limits))
        return false;
    ReadOptions &options = out->options;
    options.info.name = name;
    options.info.container = ContainerName(out->unwrapped.container);
    // Turned down by its first block: nothing more to map or check.
    if (!out->unwrapped.declined.empty()) return true;
    MapOptions mapping;
    mapping.padding = true;
    out->map = MapDocument(*out->unwrapped.source, mapping);
    out->dataFork = out->unwrapped.source;
    if (out->map.padding > 0) {
        // Padding is no part of the document: the filter never sees it.
        out->padding = out->map.padding;
        const uint64_t length = out->unwrapped.source->Size() - out->padding;
        out->unwrapped.source = std::make_shared<SliceSource>(out->unwrapped.source, 0, length);
        out->map = MapDocument(*out->unwrapped.source);
    }
    options.map = &out->map;
    out->check = CheckDocument(out->map, out->unwrapped.container == Container::MacBinary);
    if (!out->check.implausible.empty()) {
        std::string why;
        for (const std::string &reason : out->check.implausible)
            why += (why.empty() ? "" : "; ") + reason;
        options.warnings.push_back("does not look like a Works word-processing document: " + why);
    }
    if (!out->unwrapped.damage.empty()) {
        options.warnings.push_back("damaged document: " + out->unwrapped.damage);
        options.damaged = true;
    }
    if (!out->check.damage.empty()) {
        options.warnings.push_back("damaged document: " + out->check.damage);
        options.damaged = true;
    }
    return true;
}

DocumentCheck CheckDocumentStart(std::span<const uint8_t> first, uint64_t size) {
    DocumentCheck settled;
    if (first.size() >= size) return settled; // all there: the whole check decides
    MemorySource source(first.data(), first.size());
    const DocumentMap map = MapDocument(source);
    const DocumentCheck check = CheckDocument(map, false);
    // A first header that no chain starts with: the whole chain breaks
    // there, whatever follows.
    if (map.recordCount == 0 && map.end == ChainEnd::RefusedLength) return check;
    // A prefix where no MacBinary header stands (its reason comes first).
    if (map.prefix && !check.implausible.empty()) settled.implausible.push_back(check.implausible.front());
    return settled;
}

} // namespace mwhost
