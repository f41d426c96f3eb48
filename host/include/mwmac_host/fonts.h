// Fonts: the classic Macintosh fonts by number, and a document's fonts.
//
// One table holds what the host knows of each classic font number: its
// Macintosh name, its kind of design (the family RTF, OOXML and ODF name,
// and CSS's generic family) and the faces in use today that stand in for it
// (a CSS font-family list for HTML and SVG, one face for RTF, DOCX, ODT and
// the rasterised pictures). Every writer and the engine look fonts up here.
//
// A document's font (FontTable) is named by the classic name of its
// number, else by the name the filter's font table declares for it, else
// by the name one of the document's pictures gives the number (a QuickDraw
// fontName record); a number named by none of them is "Font N".
#ifndef MWMAC_HOST_FONTS_H
#define MWMAC_HOST_FONTS_H

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace mwhost {

// A font's kind of design, as RTF (\froman ...), OOXML (w:family) and ODF
// (style:font-family-generic) name it. Nil: not known.
enum class FontFamily : uint8_t { Nil, Roman, Swiss, Modern, Script, Decor, Tech };

struct ClassicFont {
    uint16_t number;
    std::string_view name;       // the Macintosh name
    // Another name documents give the number: the filter's font table
    // declares 1, 20 and 22 as "Applfont", "Times New Roman" and "Courier
    // New". Empty for none.
    std::string_view alias;
    FontFamily family;
    // CSS: the faces in use today, nearest first, comma-separated and
    // unquoted, and the generic family (or families) that end the list.
    std::string_view cssFaces;
    std::string_view cssGeneric;
    // The one face a word processor (and a rasteriser) should use.
    std::string_view substitute;
    // Whether the Macintosh name leads the CSS list: not where a face of
    // that name would pick the wrong glyphs (Symbol and Zapf Dingbats text
    // arrives as Unicode already) or none of that name is in use.
    bool nameInCss;
};

// Number 1 is not a face of its own but the application font, Geneva on a
// classic Macintosh: the name "Geneva" alone means font 3.
constexpr uint16_t kApplicationFont = 1;

// Every classic font, by number.
std::span<const ClassicFont> ClassicFonts();
// The classic font of a number, or null.
const ClassicFont *ClassicFontOf(uint16_t number);
// The classic font a name means (its name or alias, ASCII letters in any
// case), or null.
const ClassicFont *ClassicFontNamed(std::string_view name);
// The classic font of a document's font: the number's own when `name` is
// its name or alias (or empty), else the one the name means, or null.
const ClassicFont *ClassicFontFor(uint16_t number, std::string_view name);

// The font numbers of a document, mapped to names (UTF-8).
class FontTable {
public:
    struct Entry {
        std::string name;     // as the filter declared it (UTF-8)
        uint32_t family = 0;  // the filter's family code (1 or 2)
    };

    // Forgets the filter's entries (the pictures' names stay).
    void Clear() { entries_.clear(); }
    void Add(uint16_t number, uint32_t family, std::string name);
    // The name a picture of the document gives a number (UTF-8), used
    // where nothing else names the number; the first name given stays.
    void AddPictureName(uint16_t number, std::string_view name);

    // The name for a font number: its classic name, else the filter's
    // entry, else a picture's name, else "Font N".
    std::string NameOf(uint16_t number) const;
    // NameOf into an existing string, reusing its buffer.
    void AssignNameOf(std::string &out, uint16_t number) const;
    // True when the filter's table has an entry for the number.
    bool Declared(uint16_t number) const { return entries_.count(number) != 0; }
    // True when anything names the number (NameOf is not "Font N").
    bool Named(uint16_t number) const;
    const std::map<uint16_t, Entry> &entries() const { return entries_; }
    const std::map<uint16_t, std::string> &pictureNames() const { return pictureNames_; }

private:
    std::map<uint16_t, Entry> entries_;
    std::map<uint16_t, std::string> pictureNames_;
};

// Text in these fonts uses their own encodings, not Mac Roman.
constexpr uint16_t kFontSymbol = 23;
constexpr uint16_t kFontZapfDingbats = 13;

} // namespace mwhost

#endif
