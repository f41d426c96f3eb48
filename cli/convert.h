// One document converted: input opened and unwrapped, checked, read
// through the filter into a writer, output written safely.
#ifndef MWMAC_CLI_CONVERT_H
#define MWMAC_CLI_CONVERT_H

#include <filesystem>
#include <string>
#include <vector>

#include "mwmac_host/filter.h"
#include "writer.h"

namespace mwcli {

// The converter's exit codes. With several documents the exit code is the
// highest code among them.
enum ExitCode : int {
    kExitOk = 0,          // every document converted cleanly
    kExitInternal = 1,    // an unexpected error inside the converter
    kExitUsage = 2,       // bad arguments
    kExitNotWorks = 3,    // converted, but a file does not look like a Works word-processing document
    kExitDamaged = 4,     // a damaged document: partial output written, with a warning
    kExitCannotRead = 5,  // an input is missing, unreadable, 4 GiB or more, or its container is broken
    kExitCannotWrite = 6, // an output exists (no --force), cannot be written, or would leave --outdir
    kExitNoFilter = 7,    // the filter library cannot be loaded
};

struct Job {
    std::string input;                // a path, or "-" for standard input
    std::filesystem::path output;     // empty: standard output
    std::filesystem::path outdir;     // set in batch mode: output must stay inside it
};

struct Settings {
    bool force = false;   // replace existing outputs in batch mode
    bool verbose = false;
};

struct JobResult {
    int code = kExitOk;
    bool failed = false;              // no output was made
    std::vector<std::string> errors;  // lines for standard error, without the program name
    std::vector<std::string> notes;   // warnings and verbose lines
};

JobResult Convert(const Job &job, const WriterFormat &format, const mwhost::FilterLibrary &filter,
                  const Settings &settings);

// 4 GiB: the format's offsets are 32-bit.
constexpr uint64_t kSizeLimit = uint64_t(1) << 32;

} // namespace mwcli

#endif
