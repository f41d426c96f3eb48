// The trace: one line per output call, exactly as the filter made it. The
// converter's `-t trace` and the tests' recorder write this format:
//   OutChar 65            OutSpecial 1        OutHeight 24
//   OutTabStop 4 46 32 1440                   OutBreak 1 0
//   OutSectionStart 0 0 0 OutFailure 1        OutFont 20
//   OutSpacing 2 240 0 0  OutFontTableBegin   OutFontTableEnd
//   OutFontTableEntry 2 2 "New York"          OutProperty 13 720 1200 0
// Numbers are decimal; unsigned arguments print as unsigned 32-bit values,
// the spacing and the property values as signed ones.
//
// A line is made in a fixed buffer of its own: formatting allocates nothing.
#ifndef MWMAC_HOST_TRACE_LINE_H
#define MWMAC_HOST_TRACE_LINE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mwmac.h"

namespace mwhost {

class TraceLine {
public:
    // The longest line of numbers takes 65 bytes; a font name that would
    // run past the end is cut there (the filter's names are short).
    static constexpr size_t kCapacity = 160;

    // A line that starts with the routine's name.
    explicit TraceLine(std::string_view routine) noexcept;
    // A space and the number in decimal.
    TraceLine &Number(long long value) noexcept;
    // A space and the text in double quotes; a null text is empty.
    TraceLine &Quoted(const char *text) noexcept;

    std::string_view view() const noexcept { return {text_, length_}; }

    // The line of each output call the filter makes.
    static TraceLine OutChar(uint32_t c) noexcept;
    static TraceLine OutSpecial(uint32_t code) noexcept;
    static TraceLine OutHeight(uint32_t height) noexcept;
    static TraceLine OutTabStop(const TabStop &tab) noexcept;
    static TraceLine OutBreak(uint32_t kind, uint32_t zero) noexcept;
    static TraceLine OutSectionStart(uint32_t a, uint32_t b, uint32_t c) noexcept;
    static TraceLine OutFailure(uint32_t code) noexcept;
    static TraceLine OutFont(uint32_t font) noexcept;
    static TraceLine OutSpacing(uint32_t two, int32_t spacing, uint32_t z1, uint32_t z2) noexcept;
    static TraceLine OutFontTableBegin() noexcept;
    static TraceLine OutFontTableEntry(uint32_t number, uint32_t family, const char *name) noexcept;
    static TraceLine OutFontTableEnd() noexcept;
    static TraceLine OutProperty(uint32_t kind, int32_t a, int32_t b, int32_t c) noexcept;

private:
    void Append(std::string_view bytes) noexcept;

    char text_[kCapacity];
    size_t length_ = 0;
};

} // namespace mwhost

#endif
