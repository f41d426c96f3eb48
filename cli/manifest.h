// The manifest: one JSON object per line for every file a run meets,
// written as each one ends, so that a run cut short still tells what it did
// and the manifests of many runs can be concatenated.
//
//   {"input":"in/a.mwd","output":"out/a.mwd.txt","status":"converted",
//    "reason":null,"exit":0,"warnings":[],"bytes":1234,"ms":0.812,
//    "container":"plain","version":"2.0"}
//
// status is converted, damaged, skipped or failed; reason is set for the
// last two; output is null when nothing was written; container is null when
// the input was not read, version when the document's header names none.
#ifndef MWMAC_CLI_MANIFEST_H
#define MWMAC_CLI_MANIFEST_H

#include <cstdio>
#include <string>

#include "convert.h"

namespace mwcli {

// The manifest line (without its newline) for a job that ended.
std::string ManifestLine(const Job &job, const JobResult &result, double milliseconds);

class Manifest {
public:
    Manifest() = default;
    Manifest(const Manifest &) = delete;
    Manifest &operator=(const Manifest &) = delete;
    ~Manifest();

    // Opens path ("-": standard output) for writing, replacing a file that
    // is there or, with append, adding to its end; false with a message
    // when it cannot.
    bool Open(const std::string &path, bool append, std::string *error);
    bool open() const { return file_ != nullptr; }
    // Writes and flushes one line; the caller keeps calls from overlapping.
    void Write(const Job &job, const JobResult &result, double milliseconds);
    // Closes the file; false when a write failed.
    bool Close(std::string *error);

private:
    std::FILE *file_ = nullptr;
    bool owned_ = false;
    bool failed_ = false;
};

} // namespace mwcli

#endif
