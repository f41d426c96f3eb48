// What the rich writers (HTML and RTF) share: walking UTF-8 text by code
// point, the characters a document may not carry into markup, the
// Windows-1252 byte of a code point (the RTF fallback after \uN), and the
// modern faces that stand in for the classic Macintosh fonts.
#ifndef MWMAC_CLI_RICH_TEXT_H
#define MWMAC_CLI_RICH_TEXT_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mwmac_host/charmap.h"
#include "mwmac_host/events.h"
#include "writer.h"

namespace mwcli::rich {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from the front of `text` and removes it. A byte
// that does not start a well-formed sequence (overlong, surrogate, above
// U+10FFFF, cut short) gives U+FFFD and is removed alone.
char32_t NextCodePoint(std::string_view &text);

// The character a writer puts out for a document character: controls (C0
// other than tab, DEL, C1) and noncharacters become U+FFFD, everything
// else stays.
constexpr char32_t Printable(char32_t c) {
    if (c == '\t')
        return c;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return kReplacement;
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
        return kReplacement;
    return c;
}

// Appends the UTF-8 form of a code point (the host's own encoder).
using mwhost::AppendUtf8;

// The Windows-1252 byte for a code point, or -1 when the code page has
// none. 0x00 to 0x7F and 0xA0 to 0xFF map to themselves; 0x80 to 0x9F hold
// the 27 typographic characters of the code page (five of them undefined).
constexpr int Cp1252Byte(char32_t c) {
    // Bytes 0x80 to 0x9F; 0 where the code page leaves the byte undefined
    // (0x81, 0x8D, 0x8F, 0x90, 0x9D).
    constexpr char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

// A CSS string literal: quoted, with quotes, backslashes, tabs, '<', '>'
// and '&' as hexadecimal escapes, so that no text can end the string or
// the <style> element around it. Controls become U+FFFD.
std::string CssString(std::string_view text);

// RTF's word for a font's kind of design: "fnil", "froman", ...
std::string_view RtfFamilyWord(mwhost::FontFamily family);

// How a document font is shown today (from the host's classic font table).
struct Face {
    // A CSS font-family list, real faces first and a generic family last,
    // ready to put in a declaration (names quoted where needed).
    std::string css;
    // The face a word processor should use, and its kind of design.
    std::string substitute;
    mwhost::FontFamily family = mwhost::FontFamily::Nil;
    // The document's own name, kept for \falt; empty when it equals the
    // substitute.
    std::string original;
};

// The face for a document's font: the classic font of its number when
// `name` is that font's name, else the classic font the name means ("New
// York", "Geneva", "Chicago", ...). A name the table does not know keeps
// its own name with a serif fallback.
Face FaceFor(uint16_t number, std::string_view name);
// The face for a font known by its name alone.
Face FaceFor(std::string_view name);

// The fonts a document can name, by number: 0 (the system font), every
// classic font number, every entry of the filter's table and every number
// a picture of the document names. Writers declare these up front; a
// number outside them is shown in the system font (RTF) or by its name
// alone (HTML).
std::map<uint16_t, std::string> DocumentFonts(const mwhost::FontTable &table);

// The interval of the default tab stops, in twips: Works for the
// Macintosh puts a default stop every half inch of its ruler where a
// paragraph sets none (its ruler is marked in half inches), so a tab past a
// paragraph's last stop goes to the next half inch, in both rich writers.
constexpr int32_t kDefaultTabInterval = 720;

// The narrowest column a paragraph keeps, in twips: an inch. Indents that
// leave less (a left indent of 480 pt before a right position of 510 pt)
// would set the paragraph a letter or two a line; such a paragraph gives
// way on the right first, down to the margin, then on the left.
constexpr int32_t kNarrowestLine = 1440;

// A paragraph's format as both rich writers lay it out in a column
// `column` twips wide: its lines end at its stored right position (counted
// from the left margin, at most the column's end) where the host knows it,
// else at the right indent reported; its indents fitted so that its lines keep at least
// kNarrowestLine, its first line too, and without the stops that lie past
// its lines' end. A tab that no longer fits on its line (its stop, or the
// next default stop, at or past the line's end) goes on at the first stop
// of the next line, as Works sets it; both writers lay such a tab out so.
mwhost::ParaState FitToColumn(const mwhost::ParaState &paragraph, int32_t column);
// The same into `fitted`, whose tab list keeps its storage (a writer fits
// every paragraph of a document into the same one).
void FitToColumn(const mwhost::ParaState &paragraph, int32_t column, mwhost::ParaState &fitted);

// A paragraph's stops in order of position, those at one position in the
// document's order, into `sorted` (whose storage a writer keeps from one
// paragraph to the next).
void SortStops(const std::vector<mwhost::TabStop> &tabs, std::vector<mwhost::TabStop> &sorted);

// Empty paragraphs are held back, up to this many bytes of their output,
// until it is known whether a page break follows them (before one they
// would only spill onto a page of their own, so they go).
constexpr size_t kHeldEmptyBytes = 16384;

// How far from the paper's edge a header's (footer's) line stands, in
// twips, when the page does not say: half an inch, as word processors place
// it from RTF (\headery, \footery), since most printers cannot print the
// paper's outer 10 to 15 points.
constexpr int32_t kHeaderFromEdge = 720;

// How far a sub- or superscript's baseline moves, in half-points, negative
// downwards: a quarter of its size down, a third up. The text keeps the
// size the document states; both rich writers shift by these numbers.
int ScriptShift(const mwhost::CharState &state);

// The date and the time of a moment (seconds since 1970; local time, or
// UTC with `utc`) as a header or footer's &D and &T show them in a file
// made now: 2026-12-23 and 14:05.
std::string DateText(int64_t seconds, bool utc = false);
std::string TimeText(int64_t seconds, bool utc = false);

// A length in twips as points with at most two decimals: 1440 -> "72",
// 30 -> "1.5", -25 -> "-1.25".
std::string Points(int64_t twips);
// The same appended to out.
void AppendPoints(std::string &out, int64_t twips);

// Markup a writer builds from a format and keeps, by the format's key: a
// document uses a few dozen paragraph and character formats over and
// over, so each opening tag is built once and copied after that. Open
// addressing over a table of a power of two entries, at most half full;
// past kMaxKeys distinct keys it starts again empty, so a document of ever
// new formats keeps no more than that. `Key` has operator==; its hash is
// the caller's.
template <typename Key> class MarkupCache {
public:
    static constexpr size_t kMaxKeys = 2048;

    // The markup kept for `key`. When `build` comes back true the string is
    // empty and the caller writes the markup into it; either way it stays
    // valid until the next call.
    std::string &Find(const Key &key, uint64_t hash, bool &build) { return Find<Key>(key, hash, build); }
    // The same looked up by anything that compares with a Key and makes
    // one (so that a lookup copies nothing).
    template <typename Probe> std::string &Find(const Probe &key, uint64_t hash, bool &build) {
        if (2 * (count_ + 1) > entries_.size())
            Grow();
        const size_t mask = entries_.size() - 1;
        for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
            Entry &entry = entries_[i];
            if (!entry.used) {
                entry.used = true;
                entry.hash = hash;
                entry.key = key;
                entry.markup.clear();
                ++count_;
                build = true;
                return entry.markup;
            }
            if (entry.hash == hash && entry.key == key) {
                build = false;
                return entry.markup;
            }
        }
    }

    // Every key forgotten (what the markup depends on has changed).
    void Clear() {
        for (Entry &entry : entries_)
            entry.used = false;
        count_ = 0;
    }

    size_t size() const { return count_; }

private:
    struct Entry {
        bool used = false;
        uint64_t hash = 0;
        Key key{};
        std::string markup;
    };

    void Grow() {
        if (entries_.size() >= 2 * kMaxKeys) {
            Clear();
            return;
        }
        std::vector<Entry> old = std::move(entries_);
        entries_.assign(old.empty() ? 64 : 2 * old.size(), Entry{});
        const size_t mask = entries_.size() - 1;
        for (Entry &entry : old) {
            if (!entry.used)
                continue;
            size_t i = static_cast<size_t>(entry.hash) & mask;
            while (entries_[i].used)
                i = (i + 1) & mask;
            entries_[i] = std::move(entry);
        }
    }

    std::vector<Entry> entries_;
    size_t count_ = 0;
};

// A 64-bit mix of a packed key, for MarkupCache (Stafford's variant 13 of
// the SplitMix64 finaliser).
constexpr uint64_t MixKey(uint64_t key) {
    key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ULL;
    key = (key ^ (key >> 27)) * 0x94D049BB133111EBULL;
    return key ^ (key >> 31);
}

// The hash of a character state for MarkupCache: its number, size and
// style bits (the font's name, which follows its number, is left to the
// comparison).
constexpr uint64_t CharStateHash(const mwhost::CharState &s) {
    const uint64_t bits = uint64_t{s.bold} | uint64_t{s.italic} << 1 | uint64_t{s.underline} << 2 |
                          uint64_t{s.outline} << 3 | uint64_t{s.shadow} << 4 |
                          uint64_t{s.subscript} << 5 | uint64_t{s.superscript} << 6;
    return MixKey(uint64_t{s.fontNumber} | uint64_t{s.halfPoints} << 16 | bits << 32);
}

// The frame both rich writers share. Their output goes out in blocks, and
// reading stops once it can no longer be written. The header and footer
// texts of the document setup are held back until the document's head is
// written, when the first paragraph comes (they belong in front of the
// body, and the HTML head carries their page rules); a setup record later
// in the document puts its texts where it stands.
class RichWriter : public mwhost::EventSink {
public:
    explicit RichWriter(std::ostream &out) : output_(out) {}

    void HeaderFooter(const mwhost::HeaderFooter &text) final {
        if (!started_) {
            (text.kind == mwhost::HeaderFooterKind::Header ? header_ : footer_) = text;
            return;
        }
        LateHeaderFooter(text);
    }
    bool ShouldStop() const final { return !output_.good(); }

protected:
    // The head, once: WriteHead() with the texts held back, which are then
    // dropped.
    void Start() {
        if (started_)
            return;
        started_ = true;
        WriteHead();
        header_.reset();
        footer_.reset();
    }
    bool started() const { return started_; }
    virtual void WriteHead() = 0;
    virtual void LateHeaderFooter(const mwhost::HeaderFooter &text) = 0;

    BlockOutput output_;
    std::string &buffer_ = output_.text();
    // Held back until the head is written.
    std::optional<mwhost::HeaderFooter> header_, footer_;

private:
    bool started_ = false;
};

} // namespace mwcli::rich

#endif
