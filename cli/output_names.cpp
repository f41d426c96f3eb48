#include "output_names.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "mwmac_host/safe_text.h"
#include "mwmac_host/sha256.h"

namespace fs = std::filesystem;

namespace mwcli {

namespace {

size_t Limit(long value) {
    // -1 with errno unchanged: no limit; -1 with errno: cannot tell.
    return value > 0 ? size_t(value) : kDefaultNameMax;
}

// The bytes a UTF-8 sequence takes by its first byte; 0 for a byte that
// begins none.
size_t SequenceLength(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// cut, moved back to the start of a well-formed UTF-8 character that would
// be split there. Bytes that are no UTF-8 (a Mac Roman name) are cut anywhere.
size_t CharacterBoundary(const std::string &s, size_t cut) {
    for (size_t back = 1; back <= 3 && back <= cut; ++back) {
        const auto b = static_cast<uint8_t>(s[cut - back]);
        if (b < 0x80) break;          // an ASCII character ends before the cut
        if ((b & 0xC0) == 0x80) continue; // a continuation: look further back
        const size_t n = SequenceLength(b);
        if (n > back && cut - back + n <= s.size()) {
            const std::string_view character(s.data() + cut - back, n);
            if (mwhost::ValidUtf8(character) == character) return cut - back;
        }
        break;
    }
    return cut;
}

} // namespace

size_t NameMaxOf(int folderFd) { return Limit(::fpathconf(folderFd, _PC_NAME_MAX)); }

size_t NameMaxAt(const fs::path &folder) {
    fs::path at = folder.empty() ? fs::path(".") : folder;
    for (int up = 0; up < 256; ++up) {
        errno = 0;
        const long value = ::pathconf(at.c_str(), _PC_NAME_MAX);
        if (value > 0 || (value < 0 && errno == 0)) return Limit(value);
        if (errno != ENOENT || !at.has_relative_path()) break;
        at = at.parent_path();
        if (at.empty()) at = ".";
    }
    return kDefaultNameMax;
}

std::string FitName(const std::string &name, size_t limit) {
    if (name.size() <= limit) return name;
    std::string extension;
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0 && name.size() - dot <= 16)
        extension = name.substr(dot);
    const std::string hash = mwhost::Sha256::Hex(name.data(), name.size()).substr(0, kNameHashDigits);
    // A file system of very short names: the hash alone, as much as fits.
    if (limit < 1 + kNameHashDigits + extension.size()) extension.clear();
    if (limit < 1 + kNameHashDigits) return hash.substr(0, limit);
    const size_t room = limit - 1 - kNameHashDigits - extension.size();
    return name.substr(0, CharacterBoundary(name, room)) + "~" + hash + extension;
}

std::string TemporaryBase(const std::string &name, size_t nameMax) {
    if (nameMax <= kTemporarySuffix || name.size() + kTemporarySuffix <= nameMax) return name;
    return FitName(name, nameMax - kTemporarySuffix);
}

} // namespace mwcli
