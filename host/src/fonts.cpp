#include "mwmac_host/fonts.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace mwhost {

namespace {

using F = FontFamily;

// The classic Macintosh font family numbers and their nearest relatives in
// use today. Text in Symbol and Zapf Dingbats arrives already mapped to
// Unicode, so their stand-ins are faces that carry Greek, mathematical
// signs and dingbats, never the symbol-encoded originals.
constexpr ClassicFont kClassicFonts[] = {
    // The system font: Chicago's successor, then the face the RTF names, so
    // that a page and its RTF set the system font's text in the same widths
    // (where a tab goes depends on where the text before it ends).
    {0, "Chicago", "", F::Swiss, "Charcoal,Arial", "system-ui, sans-serif", "Arial", true},
    {1, "Geneva", "Applfont", F::Swiss, "Verdana,Helvetica,Arial,DejaVu Sans", "sans-serif", "Verdana", true},
    {2, "New York", "", F::Roman, "Times New Roman,Times,Liberation Serif,DejaVu Serif", "serif",
     "Times New Roman", true},
    {3, "Geneva", "", F::Swiss, "Verdana,Helvetica,Arial,DejaVu Sans", "sans-serif", "Verdana", true},
    {4, "Monaco", "", F::Modern, "Menlo,Courier New,DejaVu Sans Mono", "monospace", "Courier New", true},
    {5, "Venice", "", F::Script, "Apple Chancery,Monotype Corsiva,URW Chancery L", "cursive",
     "Monotype Corsiva", true},
    {6, "London", "", F::Decor, "Old English Text MT,UnifrakturMaguntia", "serif", "Old English Text MT", true},
    {7, "Athens", "", F::Decor, "Rockwell,DejaVu Serif", "serif", "Rockwell", true},
    // No face of this name is in use; a page would find an unrelated one.
    {8, "San Francisco", "", F::Decor, "Comic Sans MS", "fantasy", "Comic Sans MS", false},
    {9, "Toronto", "", F::Roman, "Georgia,DejaVu Serif", "serif", "Georgia", true},
    // Picture fonts: no face today has their glyphs.
    {11, "Cairo", "", F::Decor, "", "serif", "Cairo", true},
    {12, "Los Angeles", "", F::Script, "Comic Sans MS", "cursive", "Comic Sans MS", true},
    {13, "Zapf Dingbats", "", F::Decor, "Segoe UI Symbol,DejaVu Sans", "sans-serif", "Segoe UI Symbol", false},
    {14, "Bookman", "", F::Roman, "Bookman Old Style,URW Bookman L", "serif", "Bookman Old Style", true},
    {15, "Helvetica Narrow", "", F::Swiss, "Arial Narrow,Liberation Sans Narrow", "sans-serif", "Arial Narrow",
     true},
    {16, "Palatino", "", F::Roman, "Palatino Linotype,Book Antiqua,URW Palladio L", "serif", "Palatino Linotype",
     true},
    {18, "Zapf Chancery", "", F::Script, "Monotype Corsiva,URW Chancery L", "cursive", "Monotype Corsiva", true},
    {20, "Times", "Times New Roman", F::Roman, "Times New Roman,Liberation Serif,DejaVu Serif", "serif",
     "Times New Roman", true},
    {21, "Helvetica", "", F::Swiss, "Arial,Liberation Sans,DejaVu Sans", "sans-serif", "Arial", true},
    {22, "Courier", "Courier New", F::Modern, "Courier New,Liberation Mono,DejaVu Sans Mono", "monospace",
     "Courier New", true},
    {23, "Symbol", "", F::Roman, "Times New Roman,DejaVu Serif", "serif", "Times New Roman", false},
    {24, "Mobile", "", F::Decor, "", "serif", "Mobile", true},
    {33, "Avant Garde", "", F::Swiss, "Century Gothic,URW Gothic L", "sans-serif", "Century Gothic", true},
    {34, "New Century Schoolbook", "", F::Roman, "Century Schoolbook", "serif", "Century Schoolbook", true},
};

constexpr bool SortedByNumber() {
    for (size_t i = 1; i < std::size(kClassicFonts); ++i)
        if (kClassicFonts[i - 1].number >= kClassicFonts[i].number) return false;
    return true;
}
static_assert(SortedByNumber(), "ClassicFontOf searches the table by number");

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool Means(const ClassicFont &font, std::string_view name) {
    return SameName(font.name, name) || (!font.alias.empty() && SameName(font.alias, name));
}

} // namespace

std::span<const ClassicFont> ClassicFonts() { return kClassicFonts; }

const ClassicFont *ClassicFontOf(uint16_t number) {
    const auto *end = std::end(kClassicFonts);
    const auto *it = std::lower_bound(std::begin(kClassicFonts), end, number,
                                      [](const ClassicFont &f, uint16_t n) { return f.number < n; });
    return it != end && it->number == number ? it : nullptr;
}

const ClassicFont *ClassicFontNamed(std::string_view name) {
    // The application font is found by its number only: "Geneva" is font 3.
    for (const ClassicFont &font : kClassicFonts)
        if (font.number != kApplicationFont && Means(font, name)) return &font;
    if (const ClassicFont *app = ClassicFontOf(kApplicationFont); app && SameName(app->alias, name)) return app;
    return nullptr;
}

const ClassicFont *ClassicFontFor(uint16_t number, std::string_view name) {
    if (const ClassicFont *own = ClassicFontOf(number); own && (name.empty() || Means(*own, name))) return own;
    return ClassicFontNamed(name);
}

void FontTable::Add(uint16_t number, uint32_t family, std::string name) {
    // Adding a number again replaces its earlier name and family.
    entries_[number] = Entry{std::move(name), family};
}

void FontTable::AddPictureName(uint16_t number, std::string_view name) {
    if (!name.empty()) pictureNames_.try_emplace(number, name);
}

std::string FontTable::NameOf(uint16_t number) const {
    std::string name;
    AssignNameOf(name, number);
    return name;
}

void FontTable::AssignNameOf(std::string &out, uint16_t number) const {
    // The Macintosh's own name for a classic number comes first: the
    // filter's table calls some of them otherwise ("Times New Roman" for
    // Times), and the document was set in the Macintosh's font.
    if (const ClassicFont *classic = ClassicFontOf(number)) {
        out.assign(classic->name);
    } else if (auto it = entries_.find(number); it != entries_.end() && !it->second.name.empty()) {
        out.assign(it->second.name);
    } else if (auto named = pictureNames_.find(number); named != pictureNames_.end()) {
        out.assign(named->second);
    } else {
        out.assign("Font ");
        out += std::to_string(number);
    }
}

bool FontTable::Named(uint16_t number) const {
    if (ClassicFontOf(number) != nullptr || pictureNames_.count(number) != 0) return true;
    auto it = entries_.find(number);
    return it != entries_.end() && !it->second.name.empty();
}

} // namespace mwhost
