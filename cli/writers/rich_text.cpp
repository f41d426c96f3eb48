#include "rich_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace mwcli::rich {

char32_t NextCodePoint(std::string_view &text) {
    if (text.empty())
        return kReplacement;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        text.remove_prefix(1);
        return lead;
    }
    size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    }
    if (length == 0 || text.size() < length) {
        text.remove_prefix(1);
        return kReplacement;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            text.remove_prefix(1);
            return kReplacement;
        }
        c = (c << 6) | (byte(i) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        text.remove_prefix(1);
        return kReplacement;
    }
    text.remove_prefix(length);
    return c;
}

char32_t Printable(char32_t c) {
    if (c == '\t')
        return c;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return kReplacement;
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
        return kReplacement;
    return c;
}

namespace {
// Windows-1252 bytes 0x80 to 0x9F; 0 where the code page leaves the byte
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
} // namespace

int Cp1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == c)
            return static_cast<int>(0x80 + i);
    return -1;
}

std::string_view RtfFamilyWord(RtfFamily family) {
    switch (family) {
    case RtfFamily::Roman: return "froman";
    case RtfFamily::Swiss: return "fswiss";
    case RtfFamily::Modern: return "fmodern";
    case RtfFamily::Script: return "fscript";
    case RtfFamily::Decor: return "fdecor";
    case RtfFamily::Tech: return "ftech";
    case RtfFamily::Nil: break;
    }
    return "fnil";
}

namespace {

struct KnownFace {
    std::string_view mac;        // lower case
    std::string_view cssFaces;   // quoted faces tried after the document's own
    std::string_view generic;    // the generic CSS family
    std::string_view substitute; // what a word processor should use
    RtfFamily family;
    bool ownNameInCss;           // false where the name would pick the wrong glyphs
};

// The classic Macintosh faces and their nearest relatives in use today.
// Text in Symbol and Zapf Dingbats arrives already mapped to Unicode, so
// their stand-ins are faces that carry Greek, mathematical signs and
// dingbats, never the symbol-encoded originals.
constexpr KnownFace kKnownFaces[] = {
    // Chicago's successor, then the face the RTF names, so that a page
    // and its RTF set the system font's text in the same widths (where a
    // tab goes depends on where the text before it ends).
    {"chicago", "\"Charcoal\", \"Arial\"", "system-ui, sans-serif", "Arial", RtfFamily::Swiss, true},
    {"new york", "\"Times New Roman\", \"Times\", \"Liberation Serif\", \"DejaVu Serif\"", "serif",
     "Times New Roman", RtfFamily::Roman, true},
    {"times", "\"Times New Roman\", \"Liberation Serif\", \"DejaVu Serif\"", "serif",
     "Times New Roman", RtfFamily::Roman, true},
    {"times new roman", "\"Times\", \"Liberation Serif\", \"DejaVu Serif\"", "serif",
     "Times New Roman", RtfFamily::Roman, true},
    {"geneva", "\"Verdana\", \"Helvetica\", \"Arial\", \"DejaVu Sans\"", "sans-serif", "Verdana",
     RtfFamily::Swiss, true},
    {"applfont", "\"Geneva\", \"Verdana\", \"Arial\", \"DejaVu Sans\"", "sans-serif", "Verdana",
     RtfFamily::Swiss, false},
    {"helvetica", "\"Arial\", \"Liberation Sans\", \"DejaVu Sans\"", "sans-serif", "Arial",
     RtfFamily::Swiss, true},
    {"monaco", "\"Menlo\", \"Courier New\", \"DejaVu Sans Mono\"", "monospace", "Courier New",
     RtfFamily::Modern, true},
    {"courier", "\"Courier New\", \"Liberation Mono\", \"DejaVu Sans Mono\"", "monospace",
     "Courier New", RtfFamily::Modern, true},
    {"courier new", "\"Courier\", \"Liberation Mono\", \"DejaVu Sans Mono\"", "monospace",
     "Courier New", RtfFamily::Modern, true},
    {"symbol", "\"Times New Roman\", \"DejaVu Serif\"", "serif", "Times New Roman",
     RtfFamily::Roman, false},
    {"zapf dingbats", "\"Segoe UI Symbol\", \"DejaVu Sans\"", "sans-serif", "Segoe UI Symbol",
     RtfFamily::Decor, false},
    {"venice", "\"Apple Chancery\", \"Monotype Corsiva\", \"URW Chancery L\"", "cursive",
     "Monotype Corsiva", RtfFamily::Script, true},
    {"london", "\"Old English Text MT\", \"UnifrakturMaguntia\"", "serif", "Old English Text MT",
     RtfFamily::Decor, true},
    {"athens", "\"Rockwell\", \"DejaVu Serif\"", "serif", "Rockwell", RtfFamily::Decor, true},
    {"san francisco", "\"Comic Sans MS\"", "fantasy", "Comic Sans MS", RtfFamily::Decor, false},
    {"toronto", "\"Georgia\", \"DejaVu Serif\"", "serif", "Georgia", RtfFamily::Roman, true},
    {"los angeles", "\"Comic Sans MS\"", "cursive", "Comic Sans MS", RtfFamily::Script, true},
    // Picture fonts: no face today has their glyphs.
    {"cairo", "", "serif", "Cairo", RtfFamily::Decor, true},
    {"mobile", "", "serif", "Mobile", RtfFamily::Decor, true},
    {"palatino", "\"Palatino Linotype\", \"Book Antiqua\", \"URW Palladio L\"", "serif",
     "Palatino Linotype", RtfFamily::Roman, true},
    {"bookman", "\"Bookman Old Style\", \"URW Bookman L\"", "serif", "Bookman Old Style",
     RtfFamily::Roman, true},
    {"avant garde", "\"Century Gothic\", \"URW Gothic L\"", "sans-serif", "Century Gothic",
     RtfFamily::Swiss, true},
    {"new century schoolbook", "\"Century Schoolbook\", \"New Century Schoolbook\"", "serif",
     "Century Schoolbook", RtfFamily::Roman, true},
    {"zapf chancery", "\"Monotype Corsiva\", \"URW Chancery L\"", "cursive", "Monotype Corsiva",
     RtfFamily::Script, true},
    {"helvetica narrow", "\"Arial Narrow\", \"Liberation Sans Narrow\"", "sans-serif",
     "Arial Narrow", RtfFamily::Swiss, true},
};

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string CssString(std::string_view name) {
    std::string out = "\"";
    std::string_view rest = name;
    while (!rest.empty()) {
        const char32_t c = Printable(NextCodePoint(rest));
        if (c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '\t' ||
            c == kReplacement) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\%X ", static_cast<unsigned>(c));
            out += escape;
        } else {
            AppendUtf8(out, c);
        }
    }
    out += '"';
    return out;
}

Face FaceFor(std::string_view macName) {
    const std::string key = Lower(macName);
    for (const KnownFace &known : kKnownFaces) {
        if (known.mac != key)
            continue;
        Face face;
        if (known.ownNameInCss)
            face.css = CssString(macName) + ", ";
        if (!known.cssFaces.empty())
            face.css += std::string(known.cssFaces) + ", ";
        face.css += known.generic;
        face.substitute = known.substitute;
        face.family = known.family;
        if (Lower(known.substitute) != key)
            face.original = std::string(macName);
        return face;
    }
    Face face;
    face.css = CssString(macName) + ", serif";
    face.substitute = std::string(macName);
    face.family = RtfFamily::Nil;
    return face;
}

std::map<uint16_t, std::string> DocumentFonts(const mwhost::FontTable &table) {
    std::map<uint16_t, std::string> fonts;
    fonts[0] = table.NameOf(0);
    for (uint16_t number = 1; number <= 255; ++number) {
        if (table.Declared(number)) {
            fonts[number] = table.NameOf(number);
            continue;
        }
        std::string name = mwhost::FontTable::FallbackName(number);
        if (name != "Font " + std::to_string(number))
            fonts[number] = std::move(name);
    }
    for (const auto &[number, entry] : table.entries())
        fonts[number] = table.NameOf(number);
    return fonts;
}

namespace {
std::tm LocalTime(int64_t seconds, bool utc) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (utc)
        gmtime_r(&t, &parts);
    else
        localtime_r(&t, &parts);
    return parts;
}
} // namespace

std::string DateText(int64_t seconds, bool utc) {
    const std::tm t = LocalTime(seconds, utc);
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return out;
}

std::string TimeText(int64_t seconds, bool utc) {
    const std::tm t = LocalTime(seconds, utc);
    char out[16];
    std::snprintf(out, sizeof out, "%02d:%02d", t.tm_hour, t.tm_min);
    return out;
}

int ScriptShift(const mwhost::CharState &state) {
    switch (state.vertical()) {
    case mwhost::VerticalPosition::Subscript: return -(state.halfPoints / 4);
    case mwhost::VerticalPosition::Superscript: return state.halfPoints / 3;
    case mwhost::VerticalPosition::Normal: break;
    }
    return 0;
}

void FitToColumn(const mwhost::ParaState &paragraph, int32_t column, mwhost::ParaState &fitted) {
    fitted = paragraph;
    // The stored right position counts from the left margin; a line never
    // runs past the right margin.
    if (fitted.rightPosition != mwhost::kUnknownPosition)
        fitted.rightIndent = std::max(0, column - fitted.rightPosition);
    const int32_t left = std::max(0, fitted.leftIndent);
    if (column - left - fitted.rightIndent < kNarrowestLine) {
        fitted.rightIndent = std::min(fitted.rightIndent, std::max(0, column - left - kNarrowestLine));
        if (column - left - fitted.rightIndent < kNarrowestLine)
            fitted.leftIndent = std::max(0, column - fitted.rightIndent - kNarrowestLine);
    }
    const int32_t lineEnd = column - fitted.rightIndent;
    const int32_t firstStart = std::max(0, fitted.leftIndent) + fitted.firstIndent;
    if (lineEnd - firstStart < kNarrowestLine)
        fitted.firstIndent = lineEnd - kNarrowestLine - std::max(0, fitted.leftIndent);
    // A stop past the line's end is one no tab reaches on its line: a tab
    // to it goes on at the next line's first stop.
    std::erase_if(fitted.tabs, [&](const mwhost::TabStop &stop) { return stop.position > lineEnd; });
}

mwhost::ParaState FitToColumn(const mwhost::ParaState &paragraph, int32_t column) {
    mwhost::ParaState fitted;
    FitToColumn(paragraph, column, fitted);
    return fitted;
}

void AppendPoints(std::string &out, int64_t twips) {
    // A twip is a twentieth of a point: five hundredths, exactly.
    const int64_t hundredths = twips * 5;
    if (hundredths < 0)
        out += '-';
    const uint64_t magnitude = hundredths < 0 ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
    AppendNumber(out, magnitude / 100);
    const unsigned fraction = static_cast<unsigned>(magnitude % 100);
    if (fraction != 0) {
        const char digits[3] = {'.', static_cast<char>('0' + fraction / 10), static_cast<char>('0' + fraction % 10)};
        out.append(digits, fraction % 10 != 0 ? 3 : 2);
    }
}

std::string Points(int64_t twips) {
    std::string out;
    AppendPoints(out, twips);
    return out;
}

} // namespace mwcli::rich
