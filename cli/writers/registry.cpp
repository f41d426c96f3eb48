#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "writer.h"

namespace mwcli {

namespace {
std::vector<WriterFormat> &Registry() {
    static std::vector<WriterFormat> formats;
    return formats;
}
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
} // namespace

bool RegisterWriter(WriterFormat format) {
    auto &formats = Registry();
    formats.push_back(std::move(format));
    std::sort(formats.begin(), formats.end(),
              [](const WriterFormat &a, const WriterFormat &b) { return a.name < b.name; });
    return true;
}

const std::vector<WriterFormat> &Writers() { return Registry(); }

const WriterFormat *FindWriter(const std::string &name) {
    const std::string lower = Lower(name);
    for (const WriterFormat &f : Registry())
        if (f.name == lower) return &f;
    return nullptr;
}

const WriterFormat *WriterForPath(const std::string &path) {
    // The last extension of the file name alone: "notes.json.txt" is text.
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return nullptr;
    const std::string ext = Lower(name.substr(dot));
    for (const WriterFormat &f : Registry())
        for (const std::string &known : f.extensions)
            if (ext == known) return &f;
    return nullptr;
}

std::unique_ptr<mwhost::EventSink> MakeWriter(const WriterFormat &format, std::ostream &out,
                                              const WriterOptions &options) {
    return format.makeWith ? format.makeWith(out, options) : format.make(out);
}

bool ValidLanguageTag(std::string_view tag) {
    if (tag.empty() || tag.size() > 35) return false;
    size_t part = 0;
    bool first = true;
    for (size_t i = 0; i <= tag.size(); ++i) {
        if (i == tag.size() || tag[i] == '-') {
            if (part == 0 || part > 8) return false;
            part = 0;
            first = false;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(tag[i]);
        if (!std::isalpha(c) && (first || !std::isdigit(c))) return false;
        ++part;
    }
    return true;
}

std::string JsonString(std::string_view utf8) {
    std::string out;
    AppendJsonString(out, utf8);
    return out;
}

void AppendJsonString(std::string &out, std::string_view utf8) {
    out += '"';
    while (!utf8.empty()) {
        // Most text needs no escape: it goes in one piece.
        size_t plain = 0;
        while (plain < utf8.size()) {
            unsigned char c = static_cast<unsigned char>(utf8[plain]);
            if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) break;
            ++plain;
        }
        out.append(utf8.data(), plain);
        utf8.remove_prefix(plain);
        if (utf8.empty()) break;
        unsigned char c = static_cast<unsigned char>(utf8.front());
        utf8.remove_prefix(1);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\f': out += "\\f"; break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
        }
    }
    out += '"';
}

} // namespace mwcli
