// Readable, stable names for the cases of a parameterized test: CTest
// lists each case by them, so they must not change from build to build
// (no pointer bytes, no positions in a list that grows).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace mwtest {

// `text` as a GoogleTest name: letters and digits kept, a space as '_',
// '-' as "Minus", '.' as "Dot", a byte past ASCII as 'x' and its two hex
// digits, every other byte dropped; "Empty" for nothing.
inline std::string CaseName(std::string_view text) {
    std::string name;
    for (const char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            name += c;
        else if (c == '-')
            name += "Minus";
        else if (c == '.')
            name += "Dot";
        else if (c == ' ')
            name += '_';
        else if (static_cast<unsigned char>(c) >= 0x80) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "x%02X", static_cast<unsigned char>(c));
            name += hex;
        }
    }
    return name.empty() ? "Empty" : name;
}

// A number as a name: "x" and its hexadecimal digits.
inline std::string HexName(uint64_t value) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "x%llX", static_cast<unsigned long long>(value));
    return digits;
}

} // namespace mwtest
