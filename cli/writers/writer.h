// The converter's output formats. Each format is one file in this
// directory that registers itself with MWMAC_WRITER; the converter finds it
// by name (-t) or by the output file's extension. A writer is an
// mwhost::EventSink that writes to a stream as the events come.
#ifndef MWMAC_CLI_WRITER_H
#define MWMAC_CLI_WRITER_H

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "mwmac_host/events.h"

namespace mwcli {

struct WriterFormat {
    std::string name;                    // as given to -t
    std::vector<std::string> extensions; // with the dot; the first is added in batch mode
    std::string description;             // one line for --help
    std::function<std::unique_ptr<mwhost::EventSink>(std::ostream &out)> make;
};

// Registration happens while the program starts; lookups after that.
bool RegisterWriter(WriterFormat format);
const std::vector<WriterFormat> &Writers();
const WriterFormat *FindWriter(const std::string &name);
// The format for a file name's extension (case-insensitive), or null.
const WriterFormat *WriterForPath(const std::string &path);

// JSON string escaping, for writers that need it.
std::string JsonString(std::string_view utf8);

} // namespace mwcli

#define MWMAC_WRITER_CONCAT2(a, b) a##b
#define MWMAC_WRITER_CONCAT(a, b) MWMAC_WRITER_CONCAT2(a, b)
#define MWMAC_WRITER(...)                                                                              \
    static const bool MWMAC_WRITER_CONCAT(mwmacWriterRegistered, __LINE__) =                           \
        ::mwcli::RegisterWriter(__VA_ARGS__)

#endif
