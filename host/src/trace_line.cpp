/*
 * Renders each output-routine call as one line of text: the routine's name, its numbers in decimal
 * with a space before each, and for a font table entry the quoted name. The factories named after
 * the routines go through Line, which builds on Number. All text enters the buffer through Append,
 * so a line that is too long is cut rather than overrun.
 */
#include "mwmac_host/trace_line.h"

#include <charconv>
#include <cstring>

namespace mwhost {

TraceLine::TraceLine(std::string_view routine) noexcept { Append(routine); }

void TraceLine::Append(std::string_view bytes) noexcept {
    // Takes only what still fits: with 3 bytes free, a 5-byte piece adds its first 3. This keeps
    // length_ from passing kCapacity, so the subtraction cannot wrap.
    const size_t n = bytes.size() < kCapacity - length_ ? bytes.size() : kCapacity - length_;
    std::memcpy(text_ + length_, bytes.data(), n);
    length_ += n;
}

TraceLine &TraceLine::Number(long long value) noexcept {
    // Room for the space and the longest long long, 20 characters with its sign, so to_chars
    // cannot run out.
    char digits[24];
    digits[0] = ' ';
    const auto end = std::to_chars(digits + 1, digits + sizeof digits, value).ptr;
    Append(std::string_view(digits, static_cast<size_t>(end - digits)));
    return *this;
}

TraceLine &TraceLine::Quoted(const char *text) noexcept {
    // A null text gives an empty pair of quotes.
    Append(" \"");
    if (text)
        Append(std::string_view(text, strnlen(text, kCapacity)));
    // The closing quote always fits: a long text gives way to it.
    if (length_ == kCapacity)
        --length_;
    Append("\"");
    return *this;
}

namespace {
// 0xFFFFFFFF prints as 4294967295 through U, while -1 prints as -1 through S.
long long U(uint32_t v) { return static_cast<long long>(v); }
long long S(int32_t v) { return static_cast<long long>(v); }

// The comma fold appends the numbers left to right; with none, the name stands alone.
template <typename... Numbers> TraceLine Line(std::string_view routine, Numbers... numbers) {
    TraceLine line(routine);
    (line.Number(numbers), ...);
    return line;
}
} // namespace

TraceLine TraceLine::OutChar(uint32_t c) noexcept { return Line("OutChar", U(c)); }
TraceLine TraceLine::OutSpecial(uint32_t code) noexcept { return Line("OutSpecial", U(code)); }
TraceLine TraceLine::OutHeight(uint32_t height) noexcept { return Line("OutHeight", U(height)); }
// Characters print as codes: a left tab at 720 gives "OutTabStop 1 0 32 720".
TraceLine TraceLine::OutTabStop(const TabStop &t) noexcept {
    return Line("OutTabStop", S(t.tabType), S(t.tabChar), S(t.tabFill), S(t.tabPosition));
}
TraceLine TraceLine::OutBreak(uint32_t kind, uint32_t zero) noexcept {
    return Line("OutBreak", U(kind), U(zero));
}
TraceLine TraceLine::OutSectionStart(uint32_t a, uint32_t b, uint32_t c) noexcept {
    return Line("OutSectionStart", U(a), U(b), U(c));
}
TraceLine TraceLine::OutFailure(uint32_t code) noexcept { return Line("OutFailure", U(code)); }
TraceLine TraceLine::OutFont(uint32_t font) noexcept { return Line("OutFont", U(font)); }
TraceLine TraceLine::OutSpacing(uint32_t two, int32_t spacing, uint32_t z1, uint32_t z2) noexcept {
    return Line("OutSpacing", U(two), S(spacing), U(z1), U(z2));
}
TraceLine TraceLine::OutFontTableBegin() noexcept { return Line("OutFontTableBegin"); }
TraceLine TraceLine::OutFontTableEntry(uint32_t number, uint32_t family, const char *name) noexcept {
    TraceLine line = Line("OutFontTableEntry", U(number), U(family));
    line.Quoted(name);
    return line;
}
TraceLine TraceLine::OutFontTableEnd() noexcept { return Line("OutFontTableEnd"); }
// The values are signed because an indent can be negative.
TraceLine TraceLine::OutProperty(uint32_t kind, int32_t a, int32_t b, int32_t c) noexcept {
    return Line("OutProperty", U(kind), S(a), S(b), S(c));
}

} // namespace mwhost
