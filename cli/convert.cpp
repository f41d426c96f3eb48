#include "convert.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <random>
#include <span>

#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>

#include "mwmac_host/container.h"
#include "mwmac_host/engine.h"
#include "mwmac_host/prepare.h"
#include "picture_files.h"
#include "mwmac_host/sha256.h"
#include "records.h"

namespace fs = std::filesystem;

namespace mwcli {

namespace {

// "1 paragraph", "2 paragraphs".
std::string Counted(uint64_t n, const std::string &noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}


// The manifest's container names.
std::string LowerName(mwhost::Container container) {
    std::string name = mwhost::ContainerName(container);
    for (char &c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name;
}

bool Contains(const std::string &s, const char *part) { return s.find(part) != std::string::npos; }

// The data fork's SHA-256, read through the source that the conversion
// read (a small file is still in its cache); "" when it cannot be read.
std::string DigestOf(mwhost::ByteSource &source) {
    mwhost::Sha256 digest;
    std::vector<char> block(64 * 1024);
    for (uint64_t at = 0; at < source.Size();) {
        const int64_t got = source.ReadAt(at, block.data(), block.size());
        if (got <= 0) return "";
        digest.Update(block.data(), size_t(got));
        at += uint64_t(got);
    }
    return mwhost::Sha256::Hex(digest.Final());
}

// A moment as ISO 8601 in UTC, to the second; "" when it cannot be told.
std::string ModifiedTime(time_t when) {
    std::tm utc{};
    if (::gmtime_r(&when, &utc) == nullptr) return "";
    char text[40];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) return "";
    return text;
}

// A file's modification time as ISO 8601 in UTC, to the second; "" when
// it cannot be had.
std::string ModifiedTime(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";
    std::tm utc{};
    const time_t when = st.st_mtim.tv_sec;
    if (::gmtime_r(&when, &utc) == nullptr) return "";
    char text[40];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) return "";
    return text;
}

// The file at relative below the folder root, each folder on the way opened
// relative to the one before with no link followed; -1 and errno.
int OpenBelow(const fs::path &root, const fs::path &relative, int flags) {
    int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return -1;
    const fs::path last = relative.filename();
    for (const fs::path &part : relative.parent_path()) {
        const int next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        ::close(at);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        at = next;
    }
    const int fd = ::openat(at, last.c_str(), flags);
    const int saved = errno;
    ::close(at);
    errno = saved;
    return fd;
}

// How much of an input is looked at for the all-zero verdict.
constexpr uint64_t kZeroProbe = 65536;

// The input's first kZeroProbe bytes (all of a smaller one, but at least
// one byte) are zero.
bool FirstBlockIsZeros(mwhost::ByteSource &source) {
    const uint64_t size = source.Size();
    if (size == 0) return false; // empty: a verdict of its own
    uint8_t block[4096];
    for (uint64_t at = 0; at < std::min(size, kZeroProbe);) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof block, std::min(size, kZeroProbe) - at));
        const int64_t got = source.ReadAt(at, block, want);
        if (got <= 0) return false;
        for (int64_t i = 0; i < got; ++i)
            if (block[i] != 0) return false;
        at += static_cast<uint64_t>(got);
    }
    return true;
}

} // namespace

bool Inside(const fs::path &child, const fs::path &root) {
    auto c = child.begin(), r = root.begin();
    for (; r != root.end(); ++r, ++c)
        if (c == child.end() || *c != *r) return false;
    return true;
}

std::string JobName(const Job &job) {
    if (!job.member) return job.input;
    return job.input + " (" + job.member->inside + ")";
}

const char *StatusName(Status status) {
    switch (status) {
    case Status::Converted: return "converted";
    case Status::Damaged: return "damaged";
    case Status::Kept: return "kept";
    case Status::Skipped: return "skipped";
    case Status::Failed: return "failed";
    }
    return "failed";
}

bool IsADocument(const mwhost::DocumentCheck &check, std::string_view fileType) {
    return fileType == kWorksWordProcessingType || (check.implausible.empty() && check.foreign.empty());
}

JobResult Convert(const Job &job, const WriterFormat &format, const mwhost::FilterLibrary &filter,
                  const Settings &settings) {
    JobResult result;
    auto fail = [&](const std::string &why, int code, std::string message) {
        result.why = why;
        result.code = code;
        result.failed = true;
        result.reason = message;
        result.errors.push_back(std::move(message));
        return result;
    };
    auto skip = [&](const std::string &why, std::string reason) {
        result.why = why;
        result.skipped = true;
        result.code = kExitOk;
        if (settings.verbose) result.notes.push_back("skipped: " + reason);
        result.reason = std::move(reason);
        return result;
    };
    if (!job.skip.empty()) return skip(job.why, job.skip);
    if (!job.fail.empty()) {
        if (job.member) {
            result.fileType = job.member->type;
            result.creator = job.member->creator;
            result.container = "hfs";
        }
        return fail(job.why, job.failCode, job.fail);
    }

    // The input.
    std::string error;
    std::shared_ptr<mwhost::ByteSource> raw;
    unsigned inputMode = 0; // a regular input's permission bits
    int inputFd = -1;       // its descriptor, while the source holds it
    time_t inputModified = 0; // and its modification time (from the same fstat)
    bool haveModified = false;
    // Nothing past 4 GiB can be a document, whatever --max-size says.
    const uint64_t bound = std::min(settings.maxSize, kSizeLimit - 1);
    const std::string boundName =
        bound == settings.maxSize ? "the --max-size bound" : "the 4 GiB limit of the format's 32-bit offsets";
    if (job.input == "-") {
        raw = mwhost::SpoolStream(stdin, bound, boundName, &error);
        if (!raw) return fail("unreadable", kExitCannotRead, error);
    } else {
        // Opened once, and everything after by that descriptor: without
        // waiting (a FIFO swapped in opens at once), and for a file a walk or
        // a list met, without following a link and only when it is the very
        // file met then (same device and inode); else it changed since.
        const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (job.found ? O_NOFOLLOW : 0);
        int fd = ::open(job.input.c_str(), flags);
        // Deeper than the longest path the system takes: one folder at a
        // time from the tree's top, none of them through a link.
        if (fd < 0 && errno == ENAMETOOLONG && job.id && !job.sourceRoot.empty())
            fd = OpenBelow(job.sourceRoot, fs::path(job.input).lexically_relative(job.sourceRoot), flags);
        struct stat st;
        if (fd < 0) {
            if (job.found && errno == ELOOP) return skip("changed", "changed since it was met: now a symbolic link, not followed");
            return fail("unreadable", kExitCannotRead, std::string("cannot read: ") + std::strerror(errno));
        }
        if (::fstat(fd, &st) != 0) {
            const int saved = errno;
            ::close(fd);
            return fail("unreadable", kExitCannotRead, std::string("cannot read: ") + std::strerror(saved));
        }
        if (job.id && FileIdOf(st) != *job.id) {
            ::close(fd);
            return skip("changed", "changed since it was met: another file stands at its name now");
        }
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            return fail("not-a-file", kExitCannotRead, "is a directory");
        }
        if (S_ISREG(st.st_mode)) {
            // (A regular file reads the same without waiting or with.)
            inputMode = unsigned(st.st_mode & 0777);
            inputFd = fd; // owned by the source from here
            inputModified = st.st_mtim.tv_sec;
            haveModified = true;
            raw = std::make_shared<mwhost::FileSource>(fd, uint64_t(st.st_size));
        } else if (job.found) {
            ::close(fd);
            return skip("changed", "changed since it was met: no longer a regular file");
        } else {
            // A named pipe or a device has no size and cannot seek: it is
            // read to its end first, as standard input is (now waiting).
            (void)::fcntl(fd, F_SETFL, O_RDONLY);
            std::FILE *in = ::fdopen(fd, "rb");
            if (in == nullptr) {
                ::close(fd);
                return fail("unreadable", kExitCannotRead, std::string("cannot read: ") + std::strerror(errno));
            }
            raw = mwhost::SpoolStream(in, bound, boundName, &error);
            std::fclose(in);
            if (!raw) return fail("unreadable", kExitCannotRead, error);
        }
    }
    if (!raw) return fail("unreadable", kExitCannotRead, "cannot read: " + error);
    if (job.member) {
        // A file inside a disk image: its data fork, read where its extents
        // put it (checked against the image when the run was planned, and
        // again here, for an image that changed since).
        result.container = "hfs";
        result.fileType = job.member->type;
        result.creator = job.member->creator;
        for (const mwhost::hfs::Run &r : job.member->runs)
            if (r.offset + r.length > raw->Size() || r.offset + r.length < r.offset) {
                return fail("image-damaged", kExitDamaged, "the image is shorter than when the run began: " + job.member->inside +
                                              " lies past its end");
            }
        raw = std::make_shared<mwhost::hfs::ForkSource>(raw, job.member->runs);
    }
    if (raw->Size() >= kSizeLimit)
        return fail("too-large", kExitCannotRead, "refused: " + std::to_string(raw->Size()) +
                                         " bytes is 4 GiB or more, and the format's offsets are 32-bit");
    result.bytes = raw->Size();
    result.read = true;
    if (haveModified) result.modified = ModifiedTime(inputModified);
    else if (job.input != "-") result.modified = ModifiedTime(job.input);
    mwhost::UnwrapLimits limits;
    limits.maxDecoded = bound;
    limits.boundName = boundName;
    // A file whose first block holds nothing but zero bytes (a sparse or
    // zeroed file, however big) is no document: decided from that block
    // alone, before anything maps its chain of empty records.
    // A disk image among the files a walk or a list met, seen from the bytes
    // the conversion reads anyway: its files are planned and converted next.
    if (job.mayBeImage && !job.member && MayBeImageHead(*raw)) {
        result.image = true;
        return result;
    }
    if (FirstBlockIsZeros(*raw)) {
        const std::string reason = "not a Works word-processing document: " +
                                   std::string(raw->Size() <= kZeroProbe ? "all its bytes are zero"
                                                                         : "its first 64 KB are all zero bytes");
        if (job.found) return skip("zeros", reason);
        return fail("zeros", kExitNotWorks, reason);
    }
    // A container's fork that must be decoded first (BinHex) is judged the
    // same way by its first block, before the rest is decoded: zero bytes,
    // or, in a walk or a list, a start no document has (unless its type
    // says it is one).
    std::string declinedWhy;
    limits.firstBlock = [&](const mwhost::Unwrapped &header, std::span<const uint8_t> first,
                            uint64_t size) -> std::string {
        const std::span<const uint8_t> probe = first.first(std::min<size_t>(first.size(), kZeroProbe));
        if (!probe.empty() && std::all_of(probe.begin(), probe.end(), [](uint8_t b) { return b == 0; })) {
            declinedWhy = "zeros";
            return std::string("not a Works word-processing document: ") +
                   (size <= kZeroProbe ? "all its bytes are zero" : "its first 64 KB are all zero bytes");
        }
        if (!job.found || header.fileType == kWorksWordProcessingType) return "";
        const mwhost::DocumentCheck start = mwhost::CheckDocumentStart(first, size);
        std::string why = start.foreign;
        for (const std::string &reason : start.implausible) why += (why.empty() ? "" : "; ") + reason;
        if (why.empty()) return "";
        declinedWhy = "not-a-document";
        return "not a Works word-processing document: " + why;
    };
    // Unwrapped, mapped and checked as every reader of documents does it.
    mwhost::PreparedDocument prepared;
    if (!mwhost::PrepareDocument(raw, job.member ? job.member->name : job.input, limits, &prepared, &error)) {
        // An AppleDouble file holds no data fork: alone it is a companion
        // whose data file is missing, nothing to convert and no failure.
        mwhost::Companion alone;
        std::string ignored;
        if (job.found && mwhost::ReadCompanion(*raw, &alone, &ignored))
            return skip("companion-without-data", "an AppleDouble companion without its data file");
        // A fork stating more than the bound was refused unread: too
        // large, not damaged.
        return fail(prepared.unwrapped.overBound ? "too-large" : "container-damaged", kExitCannotRead,
                    "cannot read: " + error);
    }
    const mwhost::Unwrapped &unwrapped = prepared.unwrapped;
    if (!unwrapped.declined.empty()) {
        if (!job.member) result.container = LowerName(unwrapped.container);
        result.fileType = unwrapped.fileType;
        result.creator = unwrapped.creator;
        if (job.found) return skip(declinedWhy, unwrapped.declined);
        return fail(declinedWhy, kExitNotWorks, unwrapped.declined);
    }
    if (prepared.padding > 0)
        result.remarks.push_back(std::to_string(prepared.padding) + " byte" + (prepared.padding == 1 ? "" : "s") +
                                 " of padding after the last record (zero bytes or ^Z), "
                                 "not read");
    const mwhost::DocumentCheck &check = prepared.check;
    mwhost::ReadOptions &options = prepared.options;
    mwhost::ByteSource &source = *unwrapped.source;
    if (job.member) {
        // The catalog's Finder info takes the place of a companion's.
        options.info.container = "HFS";
        for (const std::string &note : job.member->notes) options.warnings.push_back(note);
    } else {
        result.container = LowerName(unwrapped.container);
    }

    // The companion brings the Finder info (and the resource fork, which
    // the filter does not read) of a data file that has none of its own.
    std::string fileType = unwrapped.fileType;
    std::string creator = unwrapped.creator;
    if (job.member && fileType.empty()) {
        fileType = job.member->type;
        creator = job.member->creator;
    }
    mwhost::Companion companion;
    if (!job.companion.empty()) {
        std::string why;
        std::unique_ptr<mwhost::FileSource> file = mwhost::FileSource::Open(job.companion, &why);
        if (file && mwhost::ReadCompanion(*file, &companion, &why)) {
            if (fileType.empty()) {
                fileType = companion.fileType;
                creator = companion.creator;
            }
            if (unwrapped.container == mwhost::Container::Plain) {
                result.container = "appledouble";
                options.info.container = "AppleDouble";
            }
        } else {
            options.warnings.insert(options.warnings.begin(), "its AppleDouble companion " + job.companion +
                                                                  " cannot be read: " + why);
        }
    }

    // Else the Finder info that a copy from a Macintosh left in the file's
    // extended attributes.
    if (fileType.empty() && job.input != "-" && !job.member) {
        mwhost::Companion attributes;
        if (inputFd >= 0 ? mwhost::ReadFinderAttributes(inputFd, &attributes)
                         : mwhost::ReadFinderAttributes(job.input, &attributes)) {
            fileType = attributes.fileType;
            creator = attributes.creator;
        }
    }
    result.fileType = fileType;
    result.creator = creator;

    // In a walk or a list only documents are converted: by their content,
    // or by a Finder type that says so whatever the content looks like.
    if (job.found && !IsADocument(check, fileType)) {
        std::string why = check.foreign;
        for (const std::string &reason : check.implausible) why += (why.empty() ? "" : "; ") + reason;
        return skip(raw->Size() == 0 ? "empty" : raw->Size() < mwformat::kDocumentHeaderSize ? "too-short" : "not-a-document",
                    "not a Works word-processing document: " + why);
    }

    // The output.
    Temporaries ownTemporaries;
    Temporaries &temporaries = settings.temporaries ? *settings.temporaries : ownTemporaries;
    OutputFile file(temporaries);
    if (job.output.empty()) {
        if (!file.Open(StandardOutput(), 0666, &error)) return fail("unwritable", kExitCannotWrite, "cannot write standard output: " + error);
    } else {
        Target where;
        std::string shownTarget = job.output.string();
        if (!job.outdir.empty() && settings.folders) {
            // Under the output folder everything goes by descriptors: each
            // folder below it made and opened with no link followed, the
            // file classified and written by its name in its folder.
            const fs::path relative = job.output.lexically_relative(job.outdir);
            const fs::path folderPath = relative.parent_path();
            const std::string name = relative.filename().string();
            const fs::path mirrored = job.sourceRoot;
            const bool mirror = !settings.umaskOnly && !mirrored.empty();
            auto modeOf = [&](const fs::path &prefix) -> unsigned {
                // A folder made gets the bits of the folder it mirrors.
                struct stat st;
                if (mirror && ::lstat((mirrored / prefix).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    return unsigned(st.st_mode & 0777);
                return 0777u;
            };
            FolderRef folder = settings.folders->Get(folderPath, modeOf, &error);
            if (!folder) return fail("unwritable", kExitCannotWrite, job.output.string() + ": " + error);
            if (!settings.force) {
                // Nothing may stand there: the output is put in place by a
                // link or rename that refuses any name there (so what it is
                // need not be asked first).
                where.kind = TargetKind::New;
                where.place = job.output;
                where.folder = folder;
                where.name = name;
            } else {
                where = ClassifyIn(*settings.folders, folder, folderPath, name);
                if (std::string why = RefusedOutput(job.output, where, settings.inputs, true); !why.empty())
                    return fail("output-refused", kExitCannotWrite, why);
            }
        } else {
            where = ClassifyTarget(job.output);
            if (std::string why = RefusedOutput(job.output, where, settings.inputs, !job.outdir.empty()); !why.empty())
                return fail("output-refused", kExitCannotWrite, why);
        }
        if (settings.hasManifest && where.known && where.id == settings.manifest)
            return fail("output-refused", kExitCannotWrite, shownTarget + ": refused, it is the run's manifest");
        // No more open to others than the input: its permission bits (the
        // umask applies as well), unless --permissions umask.
        const unsigned mode = settings.umaskOnly || inputMode == 0 ? 0666u : (inputMode & 0666u);
        const fs::path &target = job.output;
        if (!file.Open(where, mode, &error)) return fail("unwritable", kExitCannotWrite, target.string() + ": " + error);
    }

    std::unique_ptr<mwhost::EventSink> writer = MakeWriter(format, file.stream(), settings.writer);
    // With --pictures, every picture is written whole on its way to the writer.
    std::unique_ptr<PictureFiles> pictureFiles;
    if (!settings.picturesDir.empty()) {
        PictureFileOptions pictures;
        pictures.dir = settings.picturesDir;
        pictures.stem = PictureStem(job.input);
        pictures.replace = job.outdir.empty() || settings.force;
        pictures.inputs = &settings.inputs;
        pictures.temporaries = &temporaries;
        pictureFiles = std::make_unique<PictureFiles>(*writer, std::move(pictures));
    }
    mwhost::ReadResult read = mwhost::ReadDocument(filter, source, options, pictureFiles ? *pictureFiles : *writer);
    if (pictureFiles) {
        for (const std::string &e : pictureFiles->errors()) result.errors.push_back(e);
        if (!pictureFiles->errors().empty() && result.code == kExitOk) result.code = kExitCannotWrite;
    }
    for (const std::string &w : read.warnings) {
        result.notes.push_back("warning: " + w);
        result.warnings.push_back(w);
    }
    result.version = read.version;
    if (!read.started) return fail("internal", kExitInternal, read.error);
    if (!read.error.empty()) return fail("internal", kExitInternal, read.error);

    // Only a manifest shows the digest; reading the input again for nothing
    // would cost more than the conversion itself.
    if (settings.digests) result.sha256 = DigestOf(*prepared.dataFork);
    const bool replace = job.outdir.empty() || settings.force;
    const bool committed = file.Commit(replace, &error);
    if (committed && settings.committed) std::atomic_ref<size_t>(*settings.committed).fetch_add(1);
    if (!committed) {
        // A reader that has had enough (| head) is no failure to report.
        if (file.ClosedPipe()) EndByClosedPipe(temporaries);
        if (job.output.empty()) {
            const std::string said = "cannot write: ";
            if (error.compare(0, said.size(), said) == 0) error.erase(0, said.size());
            return fail("unwritable", kExitCannotWrite, "cannot write standard output: " + error);
        }
        const bool exists = Contains(error, "exists (use --force");
        return fail(exists ? "output-exists" : "unwritable", kExitCannotWrite,
                    job.output.string() + (exists ? " " : ": ") + error);
    }

    if (!read.failure.empty()) result.notes.push_back("damaged document, partial output: " + read.failure);
    // A file that does not look like a document at all is reported as such
    // (converted, code 3), not as a damaged document, though its record
    // chain breaks too; a damaged document's code is 4 whatever damaged it.
    const bool implausible = !check.implausible.empty();
    result.damaged = !implausible && (read.summary.damaged || !check.damage.empty() || !unwrapped.damage.empty());
    if (implausible) result.code = kExitNotWorks;
    else if (result.damaged) result.code = kExitDamaged;
    if (settings.verbose)
        result.notes.push_back(std::string("converted (") + options.info.container +
                               (fileType.empty() ? "" : ", type " + fileType) +
                               (read.version.empty() ? "" : ", version " + read.version) + ", " +
                               Counted(read.summary.paragraphs, "paragraph") + ", " +
                               Counted(read.summary.characters, "character") +
                               (read.summary.pictures == 0 ? "" : ", " + Counted(read.summary.pictures, "picture")) +
                               ")" +
                               (job.output.empty() ? "" : " to " + (job.shown.empty() ? job.output.string() : job.shown)));
    return result;
}

} // namespace mwcli
