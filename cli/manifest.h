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
//
// A file inside a disk image has input the image, container "hfs", and
// after those fields its catalog's Finder info and dates and its path in
// the volume:
//   ...,"container":"hfs","version":"2.0","type":"AWWP","creator":"PSI2",
//   "why":null,"inside":"Works Disk:Letters:To Ann",
//   "created":"1994-03-05T10:20:00","modified":"1994-03-06T09:00:00"}
// (dates in the Mac's local time, as the catalog keeps them). What a
// damaged image could not give fails with why "image-damaged"; an HFS Plus
// image, which is not read, with why "hfs-plus".
#ifndef MWMAC_CLI_MANIFEST_H
#define MWMAC_CLI_MANIFEST_H

#include <cerrno>
#include <cstdint>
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

    // Opens path ("-": standard output) for writing, without emptying a
    // file that is there yet: the caller looks at what the descriptor
    // leads to (id(), Start()) before Begin() empties it. False with a
    // message when it cannot be opened.
    // With append, lines go after what the file holds (Begin keeps it).
    bool Open(const std::string &path, bool append, std::string *error);
    bool open() const { return fd_ >= 0; }
    // The file opened: regular (with its identity), or not.
    bool regular() const { return regular_; }
    FileId id() const { return id_; }
    // Up to the first 16 bytes of a regular file that is there.
    std::string Start() const;
    // Empties the regular file opened: the lines start at its beginning.
    bool Begin(std::string *error);
    // Writes one line whole or not at all (a line cut by a full disk is
    // taken back); the caller keeps calls from overlapping.
    void Write(const Job &job, const JobResult &result, double milliseconds);
    // A write failed (the run ends: nothing more is recorded); the reader
    // of a pipe has gone when closedPipe().
    bool failed() const { return failed_; }
    bool closedPipe() const { return error_ == EPIPE; }
    // Closes the file; false when a write failed.
    bool Close(std::string *error);

private:
    // Up to 16 bytes of the regular file opened, from offset.
    std::string ReadAt(uint64_t offset, size_t count) const;

    int fd_ = -1;
    bool owned_ = false, regular_ = false, failed_ = false, append_ = false;
    int error_ = 0;
    FileId id_;
    uint64_t written_ = 0; // the end of the last whole line
};

} // namespace mwcli

#endif
