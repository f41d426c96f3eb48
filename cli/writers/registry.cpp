/*
 * Holds the table of output formats and picks one by its name, by the extension of the output
 * path, or "text" when neither is given. RegisterWriter fills the table, ChooseFormat searches it
 * through FindWriter and WriterForPath, and MakeWriter calls the chosen format's factory. The
 * pointers handed out point into the table's vector, so registration must be over before one is
 * kept. Two checks of outside values, a date in seconds and a language tag, stand beside this and
 * use no shared state.
 */
#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

#include "writer.h"

namespace mwcli {

namespace {
std::vector<WriterFormat> &Registry() {
    // Built at the first call, so writers may register from static initialisers in any order.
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
    // Sorted after each addition, so the list of names in ChooseFormat's messages does not depend
    // on the order of registration.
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
    // A name such as ".json" is a hidden file without an extension. The dot stays in `ext`, so the
    // registered extensions must have it too, in lower case.
    if (dot == std::string::npos || dot == 0) return nullptr;
    const std::string ext = Lower(name.substr(dot));
    for (const WriterFormat &f : Registry())
        for (const std::string &known : f.extensions)
            if (ext == known) return &f;
    return nullptr;
}

const WriterFormat *ChooseFormat(const std::string &to, const std::string &output, std::string *warning,
                                 std::string *error) {
    std::string names;
    for (const WriterFormat &f : Writers()) names += (names.empty() ? "" : ", ") + f.name;
    const WriterFormat *byName = nullptr;
    if (!to.empty()) {
        byName = FindWriter(to);
        if (!byName) {
            *error = "unknown output format '" + to + "' (known: " + names + ")";
            return nullptr;
        }
    }
    const WriterFormat *byExtension = nullptr;
    std::string extension;
    if (!output.empty() && output != "-") {
        extension = std::filesystem::path(output).extension().string();
        if (!extension.empty()) {
            byExtension = WriterForPath(output);
            // An unknown extension is an error only when no format was named; a path with no
            // extension at all falls through to "text".
            if (!byExtension && !byName) {
                *error = "no output format for the extension '" + extension + "' of " + output +
                         "; choose one with -t (" + names + ")";
                return nullptr;
            }
        }
    }
    // Both point into the same table, so comparing addresses compares formats.
    if (byName && byExtension && byName != byExtension)
        *warning = "writing " + byName->name + " as -t says, though the extension '" + extension + "' of " +
                   output + " is for " + byExtension->name;
    if (byName) return byName;
    if (byExtension) return byExtension;
    return FindWriter("text");
}

std::unique_ptr<mwhost::EventSink> MakeWriter(const WriterFormat &format, std::ostream &out,
                                              const WriterOptions &options) {
    return format.make(out, options);
}

// Takes digits only, so a sign or a space is refused. *seconds is written only on success.
bool SourceDateEpoch(std::string_view value, int64_t *seconds) {
    if (value.empty() || value.size() > 18) return false; // 18 digits cannot overflow
    int64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    // The date is written with a four-digit year, and the calendar
    // arithmetic of the C library must hold the year in an int: past
    // 9999-12-31T23:59:59Z is no moment a header can show.
    if (n > kLatestMoment) return false;
    const std::time_t t = static_cast<std::time_t>(n);
    if (static_cast<int64_t>(t) != n) return false; // a 32-bit time_t
    std::tm parts{};
    if (gmtime_r(&t, &parts) == nullptr) return false;
    *seconds = n;
    return true;
}

// Takes parts of one to eight characters joined by hyphens, the first of letters alone: "en-US"
// passes, "en-" and "1a" do not.
bool ValidLanguageTag(std::string_view tag) {
    if (tag.empty() || tag.size() > 35) return false;
    size_t part = 0;
    bool first = true;
    // Runs one step past the end, so the last part meets the same length test as those closed by a
    // hyphen.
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

} // namespace mwcli
