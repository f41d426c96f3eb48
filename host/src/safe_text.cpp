#include "mwmac_host/safe_text.h"

#include <cstdint>

#include "mwmac_host/charmap.h"

namespace mwhost {

namespace {

// The length of the well-formed UTF-8 sequence at the start of s, or 0
// when its first byte does not begin one. Follows the table of well-formed
// byte sequences: no overlong forms, no surrogates, nothing past U+10FFFF.
size_t SequenceLength(std::string_view s, uint32_t *codePoint) {
    const auto b0 = static_cast<uint8_t>(s[0]);
    if (b0 < 0x80) {
        *codePoint = b0;
        return 1;
    }
    size_t n;
    uint8_t lo = 0x80, hi = 0xBF; // the range of the second byte
    uint32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;      // overlong below U+0800
        else if (b0 == 0xED) hi = 0x9F; // surrogates U+D800..U+DFFF
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;      // overlong below U+10000
        else if (b0 == 0xF4) hi = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        const auto b = static_cast<uint8_t>(s[i]);
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    *codePoint = cp;
    return n;
}

// A backslash can be part of a name here: it is escaped as well, so that
// a name holding the four characters \xe9 never reads like one holding
// the byte 0xE9. On Windows it only separates folders.
constexpr bool kEscapeBackslash = true;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

void AppendEscaped(std::string &out, uint8_t b) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
}

} // namespace

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        uint32_t cp;
        size_t n = SequenceLength(bytes, &cp);
        if (n == 0) {
            out += kReplacement;
            n = 1;
        } else {
            out.append(bytes.substr(0, n));
        }
        bytes.remove_prefix(n);
    }
    return out;
}

std::string PrintablePath(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        uint32_t cp;
        size_t n = SequenceLength(bytes, &cp);
        if (n == 0) {
            AppendEscaped(out, static_cast<uint8_t>(bytes[0]));
            n = 1;
        } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || (kEscapeBackslash && cp == '\\')) {
            for (size_t i = 0; i < n; ++i) AppendEscaped(out, static_cast<uint8_t>(bytes[i]));
        } else {
            out.append(bytes.substr(0, n));
        }
        bytes.remove_prefix(n);
    }
    return out;
}

std::string NameAsText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const size_t slash = bytes.find('/');
        const std::string_view part = bytes.substr(0, slash);
        if (ValidUtf8(part) == part) {
            out.append(part);
        } else {
            // Every byte is a character in Mac Roman: a name from an old
            // Macintosh disk reads as it did there.
            for (const char byte : part) {
                const auto b = static_cast<uint8_t>(byte);
                if (b < 0x80) out.push_back(byte);
                else AppendUtf8(out, ToUnicode(b, Encoding::MacRoman));
            }
        }
        if (slash == std::string_view::npos) break;
        out.push_back('/');
        bytes.remove_prefix(slash + 1);
    }
    return out;
}

std::string ReadablePath(std::string_view bytes) { return PrintablePath(NameAsText(bytes)); }

} // namespace mwhost
