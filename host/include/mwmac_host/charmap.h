// Character sets of the documents: Mac Roman for ordinary text, and the
// Symbol and Zapf Dingbats encodings for text in those two fonts.
#ifndef MWMAC_HOST_CHARMAP_H
#define MWMAC_HOST_CHARMAP_H

#include <cstdint>
#include <string>

namespace mwhost {

enum class Encoding : uint8_t { MacRoman, Symbol, Dingbats };

// The encoding of text in a font: Symbol (23) and Zapf Dingbats (13) have
// their own; every other font is Mac Roman.
Encoding EncodingOfFont(uint16_t fontNumber);

// The Unicode character of a byte (0x20 to 0xFF). Mac Roman follows
// Apple's table with 0xDB as the currency sign U+00A4 (its meaning in
// documents of this age; later tables made it the euro) and 0xF0 as the
// Apple logo U+F8FF. Bytes an encoding leaves undefined give U+FFFD.
// Control values (below 0x20 and 0x7F) give 0: they have no visible form.
char32_t ToUnicode(uint8_t byte, Encoding encoding);

// Appends the UTF-8 form of a character.
void AppendUtf8(std::string &out, char32_t c);

// A Mac Roman string (a font name) as UTF-8.
std::string MacRomanToUtf8(std::string_view bytes);

} // namespace mwhost

#endif
