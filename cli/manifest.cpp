#include "manifest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

} // namespace

std::string ManifestLine(const Job &job, const JobResult &result, double milliseconds) {
    const Status status = result.status();
    const bool written = status == Status::Converted || status == Status::Damaged;
    std::string line = "{\"input\":";
    AppendPath(line, job.input);
    line += ",\"output\":";
    if (!written) line += "null";
    else AppendPath(line, !job.shown.empty() ? job.shown : job.output.empty() ? std::string("-") : job.output.string());
    line += ",\"status\":\"";
    line += StatusName(status);
    line += "\",\"reason\":";
    AppendOptional(line, status == Status::Skipped || status == Status::Failed ? result.reason : "");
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
    line += '}';
    return line;
}

Manifest::~Manifest() {
    std::string ignored;
    Close(&ignored);
}

bool Manifest::Open(const std::string &path, bool append, std::string *error) {
    if (path == "-") {
        file_ = stdout;
        owned_ = false;
        return true;
    }
    file_ = std::fopen(path.c_str(), append ? "a+b" : "wb");
    if (file_ == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    // A line an earlier run left unfinished is ended, so that the next one
    // starts a line of its own.
    if (append && std::fseek(file_, -1, SEEK_END) == 0 && std::fgetc(file_) != '\n') {
        std::fseek(file_, 0, SEEK_END);
        std::fputc('\n', file_);
    }
    owned_ = true;
    return true;
}

void Manifest::Write(const Job &job, const JobResult &result, double milliseconds) {
    if (file_ == nullptr) return;
    std::string line = ManifestLine(job, result, milliseconds);
    line += '\n';
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) failed_ = true;
}

bool Manifest::Close(std::string *error) {
    if (file_ == nullptr) return true;
    bool ok = !failed_ && std::fflush(file_) == 0;
    if (owned_ && std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    if (!ok) *error = "cannot write the manifest";
    return ok;
}

} // namespace mwcli
