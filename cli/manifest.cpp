#include "manifest.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mwmac_host/hfs.h"
#include "mwmac_host/safe_text.h"
#include "writer.h"

namespace mwcli {

namespace {

// A path or a message: JSON strings are UTF-8, and a file name from an old
// disk need not be; its bytes are shown so that two names never read alike.
void AppendPath(std::string &out, const std::string &s) { AppendJsonString(out, mwhost::PrintablePath(s)); }
// A message: its paths are shown already.
void AppendText(std::string &out, const std::string &s) { AppendJsonString(out, mwhost::ValidUtf8(s)); }

void AppendOptional(std::string &out, const std::string &s) {
    if (s.empty()) out += "null";
    else AppendText(out, s);
}

std::string Base64(const std::string &bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(v >> shift) & 63];
    }
    if (i + 1 == bytes.size()) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

} // namespace

std::string ManifestLine(const Job &job, const JobResult &result, double milliseconds) {
    const Status status = result.status();
    const bool written = status == Status::Converted || status == Status::Damaged || status == Status::Kept;
    std::string line = "{\"input\":";
    AppendPath(line, job.input);
    line += ",\"output\":";
    if (!written) line += "null";
    else AppendPath(line, !job.shown.empty() ? job.shown : job.output.empty() ? std::string("-") : job.output.string());
    line += ",\"status\":\"";
    line += StatusName(status);
    line += "\",\"reason\":";
    const bool told = status == Status::Skipped || status == Status::Failed;
    AppendOptional(line, told ? result.reason : "");
    line += ",\"why\":";
    AppendOptional(line, told ? (result.why.empty() ? std::string("internal") : result.why) : "");
    line += ",\"exit\":" + std::to_string(result.code);
    line += ",\"warnings\":[";
    for (size_t i = 0; i < result.warnings.size(); ++i) {
        if (i) line += ',';
        AppendText(line, result.warnings[i]);
    }
    line += "],\"bytes\":" + std::to_string(result.read ? result.bytes : job.bytes);
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f", milliseconds < 0 ? 0.0 : milliseconds);
    line += ",\"ms\":";
    line += ms;
    line += ",\"container\":";
    AppendOptional(line, result.container);
    line += ",\"version\":";
    AppendOptional(line, result.version);
    line += ",\"companion\":";
    if (job.companion.empty() || !result.read) line += "null";
    else AppendPath(line, job.companion);
    line += ",\"type\":";
    // The Finder's four letters are Mac Roman.
    AppendOptional(line, mwhost::hfs::NameToUtf8(result.fileType));
    line += ",\"creator\":";
    AppendOptional(line, mwhost::hfs::NameToUtf8(result.creator));
    line += ",\"sha256\":";
    AppendOptional(line, result.sha256);
    line += ",\"modified\":";
    AppendOptional(line, job.member ? job.member->modified : result.modified);
    // A file of a disk image (input is the image): where it lies in the
    // volume, and the catalog's creation date.
    if (job.member) {
        line += ",\"inside\":";
        AppendText(line, job.member->inside);
        line += ",\"created\":";
        AppendOptional(line, job.member->created);
    }
    line += ",\"notes\":[";
    for (size_t i = 0; i < result.remarks.size(); ++i) {
        if (i) line += ',';
        AppendText(line, result.remarks[i]);
    }
    line += ']';
    // An output whose name the output folder's file system would not take
    // whole: output is the shortened name it was written under.
    if (job.shortened && written) line += ",\"shortened\":true";
    // A name shown otherwise than it is (not UTF-8, or with control
    // characters or a backslash, which escapes could be mistaken for):
    // its exact bytes too.
    if (job.input.find('\\') != std::string::npos || mwhost::PrintablePath(job.input) != job.input) {
        line += ",\"inputBytes\":\"";
        line += Base64(job.input);
        line += '"';
    }
    line += '}';
    return line;
}

Manifest::~Manifest() {
    std::string ignored;
    Close(&ignored);
}

bool Manifest::Open(const std::string &path, bool append, std::string *error) {
    append_ = append;
    if (path == "-") {
        fd_ = 1;
        owned_ = false;
    } else {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ < 0) {
            *error = std::strerror(errno);
            return false;
        }
        owned_ = true;
    }
    struct stat st;
    if (::fstat(fd_, &st) == 0) {
        regular_ = S_ISREG(st.st_mode);
        id_ = FileIdOf(st);
    }
    // Standard output may already hold lines before ours (>>): kept.
    if (!owned_ && regular_) {
        const int flags = ::fcntl(fd_, F_GETFL);
        const off_t at = flags >= 0 && (flags & O_APPEND) ? st.st_size : ::lseek(fd_, 0, SEEK_CUR);
        written_ = at > 0 ? uint64_t(at) : 0;
    }
    return true;
}

std::string Manifest::ReadAt(uint64_t offset, size_t count) const {
    if (!regular_ || !owned_) return "";
    // Read through a descriptor of its own on the very file opened.
    const int in = ::open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return "?"; // unknown: taken as something other than an earlier manifest
    char buffer[16];
    const ssize_t got = ::pread(in, buffer, std::min(count, sizeof buffer), off_t(offset));
    ::close(in);
    return got > 0 ? std::string(buffer, size_t(got)) : std::string();
}

std::string Manifest::Start() const { return ReadAt(0, 16); }

bool Manifest::Begin(std::string *error) {
    if (!owned_ || !regular_) return true;
    if (append_) {
        // After what is there; a line an earlier run left unfinished is
        // ended, so that the next one starts a line of its own.
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        if (end < 0) {
            *error = std::strerror(errno);
            return false;
        }
        written_ = uint64_t(end);
        if (end > 0 && ReadAt(uint64_t(end) - 1, 1) != "\n" && ::write(fd_, "\n", 1) == 1) ++written_;
        return true;
    }
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    written_ = 0;
    return true;
}

void Manifest::Write(const Job &job, const JobResult &result, double milliseconds) {
    if (fd_ < 0 || failed_) return;
    std::string line = ManifestLine(job, result, milliseconds);
    line += '\n';
    const char *data = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : ENOSPC;
            failed_ = true;
            // A line cut short is taken back: the last line stays whole.
            if (regular_ && left != line.size() && ::ftruncate(fd_, off_t(written_)) == 0)
                (void)::lseek(fd_, off_t(written_), SEEK_SET);
            return;
        }
        data += n;
        left -= size_t(n);
    }
    written_ += line.size();
}

bool Manifest::Close(std::string *error) {
    if (fd_ < 0) return true;
    bool ok = !failed_;
    if (owned_ && ::close(fd_) != 0) ok = false;
    fd_ = -1;
    if (!ok) *error = std::string("cannot write the manifest: ") + std::strerror(error_ ? error_ : EIO);
    return ok;
}

} // namespace mwcli
