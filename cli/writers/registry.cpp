#include <algorithm>
#include <cctype>
#include <cstdio>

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
    for (const WriterFormat &f : Registry())
        if (f.name == name) return &f;
    return nullptr;
}

const WriterFormat *WriterForPath(const std::string &path) {
    std::string lower = Lower(path);
    for (const WriterFormat &f : Registry())
        for (const std::string &ext : f.extensions)
            if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
                return &f;
    return nullptr;
}

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out += '"';
    return out;
}

} // namespace mwcli
