// One document converted: input opened and unwrapped, checked, read
// through the filter into a writer, output written safely.
#ifndef MWMAC_CLI_CONVERT_H
#define MWMAC_CLI_CONVERT_H

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exit_codes.h"
#include "file_id.h"
#include "mwmac_host/filter.h"
#include "mwmac_host/hfs.h"
#include "mwmac_host/prepare.h"
#include "output.h"
#include "writer.h"

namespace mwcli {

// A file inside a disk image, as the image's catalog describes it.
struct ImageMember {
    std::string inside;              // its path in the volume, the volume's name first, ':' between (UTF-8)
    std::string name;                // its own name (UTF-8)
    std::string type, creator;       // its Finder type and creator
    std::string created, modified;   // catalog dates ("1994-03-05T10:20:00", the Mac's local time), or ""
    std::vector<mwhost::hfs::Run> runs; // where its data fork lies in the image file
    std::vector<std::string> notes;  // what the image's wrapper said (a checksum that does not match)
};

struct Job {
    std::string input;                // a path, or "-" for standard input
    std::filesystem::path output;     // empty: standard output
    std::filesystem::path outdir;     // set in batch mode: output must stay inside it
    std::string shown;                // the output as the user would name it (under --outdir as given)
    bool shortened = false;           // its name was cut to what the output folder takes
    // Met by a directory walk or in a list of files: converted only when its
    // content or its Finder type says it is a Works word-processing document.
    bool found = false;
    std::string companion;            // its AppleDouble companion, if any
    uint64_t bytes = 0;               // the input's size as planned (for progress)
    // The identity the walk or the list saw: the input is read only while
    // it is that very file.
    std::optional<FileId> id;
    // The folder its output folders mirror (their permission bits come from
    // there); empty for a file named on its own.
    std::filesystem::path sourceRoot;
    // Decided while planning: skipped for this reason, or failed with this
    // error and code, without reading the input.
    std::string skip;
    std::string fail;
    int failCode = 0;
    std::string why;                  // the reason's code from why.h, for skip and fail
    // Set for a file inside a disk image: input is the image itself.
    std::shared_ptr<const ImageMember> member;
    // Met by a walk or a list and big enough to hold a volume: whether it is
    // a disk image is seen from its first bytes when it is converted (no
    // read of its own while planning); its files then go under imageOutput
    // (relative to the output folder).
    bool mayBeImage = false;
    std::filesystem::path imageOutput;
};

// How messages name a job's input: the path, and for a file inside a disk
// image its path in the volume after it.
std::string JobName(const Job &job);

enum class Status : uint8_t { Converted, Damaged, Kept, Skipped, Failed };
const char *StatusName(Status status); // as the manifest writes it

// The default of --max-size: 1 GiB.
constexpr uint64_t kDefaultMaxSize = uint64_t(1) << 30;

struct Settings {
    bool force = false;   // replace existing outputs in batch mode
    bool verbose = false;
    // The most that is spooled from a stream or decoded from a container.
    uint64_t maxSize = kDefaultMaxSize;
    InputFiles inputs;    // every input of the run: no output may replace one
    OutputFolders *folders = nullptr; // the output folder's descriptors (batch mode)
    bool umaskOnly = false;           // --permissions umask: outputs as the umask allows, not as the inputs
    bool hasManifest = false; // the manifest is a regular file: no output may replace it
    FileId manifest;
    bool digests = false;     // a manifest is written: each input's SHA-256 is read for it
    Temporaries *temporaries = nullptr; // the run's temporary outputs (required with an output file)
    WriterOptions writer; // --lang
    // --pictures DIR: every picture also written whole into DIR.
    std::filesystem::path picturesDir;
    // Counted up as each output is moved into place (memory the batch's
    // processes share), or null.
    size_t *committed = nullptr;
};

struct JobResult {
    int code = kExitOk;
    bool failed = false;              // no output was made
    bool skipped = false;             // not a document: nothing read beyond the look at it
    std::string reason;               // why it was skipped or failed
    std::vector<std::string> errors;  // lines for standard error, without the program name
    std::vector<std::string> notes;   // warnings and verbose lines
    std::vector<std::string> warnings; // the warnings alone, without "warning: "
    bool damaged = false;
    std::string container;            // "plain", "macbinary", ... ("" when the input was not read)
    std::string version;              // the document's version from its header ("" when unknown)
    uint64_t bytes = 0;               // the input's size
    bool read = false;                // the input's size is known
    bool kept = false;                // --skip-existing: the output there is kept
    std::string why;                  // for skipped and failed: a code from why.h
    std::string fileType, creator;    // the Finder's, from image, container, companion or attributes
    std::string sha256;               // of the data fork, in hexadecimal ("" when not read)
    std::string modified;             // the input's modification time, ISO 8601 UTC
    std::vector<std::string> remarks; // for the manifest: what was noticed that is no warning
    bool image = false;               // mayBeImage, and it holds a volume: nothing converted, nothing to record

    Status status() const {
        if (kept) return Status::Kept;
        if (skipped) return Status::Skipped;
        if (failed) return Status::Failed;
        return damaged ? Status::Damaged : Status::Converted;
    }
};

// The Finder type of a Works word-processing document.
inline constexpr std::string_view kWorksWordProcessingType = "AWWP";

// Whether a file is taken for a document: its content passes the check, or
// its Finder type says it is one whatever the content looks like. A walk
// converts only those; a manifest replaces only a file that is not one.
bool IsADocument(const mwhost::DocumentCheck &check, std::string_view fileType);

// True when child, a canonical path, is root or lies below it.
bool Inside(const std::filesystem::path &child, const std::filesystem::path &root);

// True when source (a file a walk or a list met) holds a volume: its first
// bytes may begin one and one is found there (image_plan.cpp).
bool MayBeImageHead(mwhost::ByteSource &source);

JobResult Convert(const Job &job, const WriterFormat &format, const mwhost::FilterLibrary &filter,
                  const Settings &settings);

// 4 GiB: the format's offsets are 32-bit.
constexpr uint64_t kSizeLimit = uint64_t(1) << 32;

} // namespace mwcli

#endif
