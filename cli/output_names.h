// Output names that the file system takes: a name longer than its folder
// allows (NAME_MAX bytes, 255 on most) is shortened to its start, "~", a
// short hash of the whole name and its extension. The hash comes from the
// name alone, so the same input always gets the same output name, run
// after run (--skip-existing finds what an earlier run wrote), and two long
// names that differ only past the cut still get different outputs.
#ifndef MWMAC_CLI_OUTPUT_NAMES_H
#define MWMAC_CLI_OUTPUT_NAMES_H

#include <cstddef>
#include <filesystem>
#include <string>

namespace mwcli {

// What a name is given when nothing tells the file system's limit.
constexpr size_t kDefaultNameMax = 255;

// The longest name, in bytes, that the file system of a folder takes: the
// folder open at fd, or the folder at path (or the nearest folder above it
// that exists, for one not yet made).
size_t NameMaxOf(int folderFd);
size_t NameMaxAt(const std::filesystem::path &folder);

// The hexadecimal digits of the hash in a shortened name.
constexpr size_t kNameHashDigits = 8;

// name when it has at most limit bytes; else its start (cut where a UTF-8
// character begins, never inside one), "~", the first kNameHashDigits of
// the SHA-256 of the whole name, and the name's extension (its last
// ".xyz", up to 16 bytes), limit bytes in all.
std::string FitName(const std::string &name, size_t limit);

// The suffix of a temporary output's name: ".part" and eight hexadecimal
// digits after the output's name.
constexpr size_t kTemporarySuffix = 5 + 8;

// What the names of an output's temporaries begin with, in a folder whose
// file system takes names of nameMax bytes: the output's name, shortened
// (as FitName does, its extension kept) where the suffix would not fit.
std::string TemporaryBase(const std::string &name, size_t nameMax);

} // namespace mwcli

#endif
