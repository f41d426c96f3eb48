/*
 * Helpers for writing rich text: decoding UTF-8, choosing font faces, and putting dates, indents
 * and lengths into the form a writer needs. DocumentFonts gives the names by font number, and
 * FaceFor turns a number and name into a face with its CSS list, which CssString quotes.
 * FitToColumn settles a paragraph's indents and drops the stops its line cannot reach. The
 * functions keep no state between calls.
 */
#include "rich_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace mwcli::rich {

// Takes one character off the front of `text`. Malformed input costs one byte and gives
// kReplacement, so decoding resumes at the very next byte. Empty text gives kReplacement too and
// removes nothing, so a loop has to test for empty itself.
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
    // A lead byte outside these three ranges leaves the length at 0: a stray continuation byte, C0
    // and C1, which could only start overlong forms, and F5 upwards, past the last code point.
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
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // Refuses what the lead byte alone does not show: E0 80 80 is an overlong 0, ED A0 80 is the
    // surrogate D800, and F4 90 80 80 is 110000, past the last code point.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        text.remove_prefix(1);
        return kReplacement;
    }
    text.remove_prefix(length);
    return c;
}

std::string_view RtfFamilyWord(mwhost::FontFamily family) {
    using F = mwhost::FontFamily;
    switch (family) {
    case F::Roman: return "froman";
    case F::Swiss: return "fswiss";
    case F::Modern: return "fmodern";
    case F::Script: return "fscript";
    case F::Decor: return "fdecor";
    case F::Tech: return "ftech";
    case F::Nil: break;
    }
    return "fnil";
}

namespace {

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

Face FaceOf(const mwhost::ClassicFont *known, std::string_view name) {
    Face face;
    // A font the classic list does not know is shown under its own name, with serif as the
    // fallback.
    if (known == nullptr) {
        face.css = CssString(name) + ", serif";
        face.substitute = std::string(name);
        return face;
    }
    // The list names each face once: the Macintosh name first where it
    // belongs there, then the stand-ins.
    std::string_view lead;
    if (known->nameInCss) {
        lead = known->name;
        face.css = CssString(lead) + ", ";
    }
    std::string_view faces = known->cssFaces;
    while (!faces.empty()) {
        const size_t comma = faces.find(',');
        const std::string_view one = faces.substr(0, comma);
        // Without a comma the rest is the last name, and removing all of it ends the loop.
        faces.remove_prefix(comma == std::string_view::npos ? faces.size() : comma + 1);
        // Skips the name already written first: for Geneva with the faces "Geneva,Verdana" only
        // Verdana is added. When there is no such name, `lead` is empty and nothing is skipped.
        if (!one.empty() && !SameName(one, lead))
            face.css += CssString(one) + ", ";
    }
    face.css += known->cssGeneric;
    face.substitute = std::string(known->substitute);
    face.family = known->family;
    // The document's own name is kept only where the substitute differs from it by more than case.
    if (!SameName(known->substitute, name))
        face.original = std::string(name);
    return face;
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
            // The space ends the CSS escape; without it a following letter such as "A" would be
            // read as another hex digit. A quote becomes \22 and a space.
            std::snprintf(escape, sizeof escape, "\\%X ", static_cast<unsigned>(c));
            out += escape;
        } else {
            AppendUtf8(out, c);
        }
    }
    out += '"';
    return out;
}

Face FaceFor(uint16_t number, std::string_view name) {
    return FaceOf(mwhost::ClassicFontFor(number, name), name);
}

Face FaceFor(std::string_view name) {
    return FaceOf(mwhost::ClassicFontNamed(name), name);
}

std::map<uint16_t, std::string> DocumentFonts(const mwhost::FontTable &table) {
    std::map<uint16_t, std::string> fonts;
    // Number 0 is entered whatever the table holds, so the result is never empty;
    // OfficeWriter::FaceOf relies on that. The loops below may meet a number twice, which does no
    // harm, since the name comes from NameOf each time.
    fonts[0] = table.NameOf(0);
    for (const mwhost::ClassicFont &font : mwhost::ClassicFonts())
        fonts[font.number] = table.NameOf(font.number);
    for (const auto &[number, entry] : table.entries())
        fonts[number] = table.NameOf(number);
    for (const auto &[number, name] : table.pictureNames())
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

// The shift is in half-points, negative for down, and the division drops the remainder: at 24
// half-points a subscript moves by -6 and a superscript by 8.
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
    // Taken only now, as the step above may have changed the right indent.
    const int32_t lineEnd = column - fitted.rightIndent;
    // The first line is checked apart, since its own indent can push it too far right even where
    // the other lines fit. The correction may leave firstIndent negative.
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

// Stops at the same position keep their given order on both paths. `sorted` must be another vector
// than `tabs`, because assign may not read from the vector it fills.
void SortStops(const std::vector<mwhost::TabStop> &tabs, std::vector<mwhost::TabStop> &sorted) {
    sorted.assign(tabs.begin(), tabs.end());
    const auto before = [](const mwhost::TabStop &a, const mwhost::TabStop &b) { return a.position < b.position; };
    if (sorted.size() > 32) {
        std::stable_sort(sorted.begin(), sorted.end(), before);
        return;
    }
    // A short list (the usual one) by insertion, which is stable and needs
    // no buffer.
    for (size_t i = 1; i < sorted.size(); ++i) {
        // A copy, because the shifting below overwrites this slot.
        const mwhost::TabStop stop = sorted[i];
        size_t j = i;
        for (; j > 0 && before(stop, sorted[j - 1]); --j)
            sorted[j] = sorted[j - 1];
        sorted[j] = stop;
    }
}

void AppendPoints(std::string &out, int64_t twips) {
    // A twip is a twentieth of a point: five hundredths, exactly.
    const int64_t hundredths = twips * 5;
    // The sign is written apart from the number, since -1 twip has a whole part of 0 and must
    // still come out as -0.05.
    if (hundredths < 0)
        out += '-';
    // Negated as unsigned, which is defined even for the most negative value.
    const uint64_t magnitude = hundredths < 0 ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
    AppendNumber(out, magnitude / 100);
    const unsigned fraction = static_cast<unsigned>(magnitude % 100);
    // Trailing zeros are left out: 20 twips give "1", 30 give "1.5" and 25 give "1.25".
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
