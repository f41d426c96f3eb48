// A document made ready for reading: its container taken off, its record
// chain mapped and judged, and the read's options made from what that
// found. The converter, the writers' fuzz target and the tests share it,
// so that they cannot disagree about a document.
#ifndef MWMAC_HOST_PREPARE_H
#define MWMAC_HOST_PREPARE_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "mwmac_host/check.h"
#include "mwmac_host/container.h"
#include "mwmac_host/docmap.h"
#include "mwmac_host/engine.h"
#include "mwmac_host/source.h"

namespace mwhost {

struct PreparedDocument {
    Unwrapped unwrapped;  // unwrapped.source is what the filter reads
    DocumentMap map;      // of unwrapped.source
    DocumentCheck check;  // the verdict on map
    // Padding after the last record (DocumentMap::padding): the filter
    // reads unwrapped.source without it, and map is of what it reads.
    uint64_t padding = 0;
    std::shared_ptr<ByteSource> dataFork; // the whole data fork, padding included
    // The name, the container, the warnings of the check and of the
    // container in that order, the damage mark, and the map. options.map
    // points at map, so the object stays where it was made.
    ReadOptions options;

    PreparedDocument() = default;
    PreparedDocument(const PreparedDocument &) = delete;
    PreparedDocument &operator=(const PreparedDocument &) = delete;
};

// False, with the message in *error, when raw is a container that cannot
// be taken off (see Unwrap); nothing else fails.
bool PrepareDocument(std::shared_ptr<ByteSource> raw, const std::string &name, const UnwrapLimits &limits,
                     PreparedDocument *out, std::string *error);

// The part of CheckDocument's verdict on a data fork (never a MacBinary
// one) that its first bytes settle whatever follows them, for a fork of
// size bytes not yet decoded beyond them: a prefix where no MacBinary
// header stands, a first record header no chain starts with. Empty when
// first holds the whole fork (the whole check decides that) or when the
// first bytes may begin a document.
DocumentCheck CheckDocumentStart(std::span<const uint8_t> first, uint64_t size);

} // namespace mwhost

#endif
