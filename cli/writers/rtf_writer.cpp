// The RTF writer: {\rtf1\ansi\ansicpg1252\deff0\uc1 ...}, text as ASCII
// with every other character a \uN escape and its Windows-1252 byte (or a
// '?') as the fallback, fonts by their modern substitutes with the
// document's own name as \falt.
//
// Font numbers of the document are the RTF font numbers (rich::DocumentFonts);
// a number outside those is shown in \f0, the system font.
//
// The header and footer texts of the document setup come in the head
// (rich::RichWriter holds them back until it is written); their page
// number is \chpgn, their date and time fields with the conversion's as
// the result.
//
// Pictures stand at their line, in its paragraph, as
// {\*\shppict{\pict\pngblip ...}}{\nonshppict{\pict\macpict ...}}: a PNG
// drawn from the picture for the readers of today, the original PICT
// bytes for the others, both sized to the picture's frame (\picwgoal and
// \pichgoal, twips). The author's blank paragraphs that the picture covers
// are left out, as in the HTML. (Pictures are the one thing whose output
// is not in proportion to the input: a PNG takes what its drawing takes.)
//
// Output in proportion to the input: paragraph properties carry from one
// paragraph to the next in RTF until a \pard, so a paragraph whose format
// equals the one before it writes none, one whose tab list is unchanged
// writes only the words that changed, and only a new tab list (which costs
// the document two bytes a stop) restates the tab stops. So the output is
// at most about 12 bytes per input byte (a stop's words, a character's \uN
// escape) plus 80 per paragraph, and the head a few kilobytes plus the
// fonts and the header and footer texts.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "pict_render.h"
#include "rich_text.h"
#include "writer.h"

namespace mwcli {

using namespace std::string_view_literals;

namespace {

using mwhost::Alignment;
using mwhost::CharState;
using mwhost::HeaderFooterKind;
using mwhost::ParaState;
using mwhost::TabKind;

// Text as RTF: ASCII stays (with \ { } escaped), the rest \uN plus one
// fallback byte (\uc1).
// Printable ASCII other than the three RTF specials stands for itself.
constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (unsigned b = 0x20; b < 0x7F; ++b)
        plain[b] = b != '\\' && b != '{' && b != '}';
    return plain;
}();

// The top bit of each of eight bytes that may not be plain (a '|' or '~'
// counts as one: the byte loop sorts it out); 0 when all are plain. The
// bits below the first set one are exact: a carry only runs upwards.
constexpr uint64_t SpecialBytes(uint64_t eight) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    const uint64_t below = (eight - kOnes * 0x20) & ~eight;          // a byte under 0x20
    const uint64_t above = eight | (eight + kOnes * 0x05);           // over 0x7A
    const uint64_t slash = eight ^ (kOnes * '\\');
    const uint64_t backslash = (slash - kOnes) & ~slash;             // a '\\'
    return (below | above | backslash) & kHigh;
}

// What a code point of the text becomes (after rich::Printable).
struct RtfEscape {
    uint8_t length = 0;
    char text[23] = {};
    constexpr void Add(char c) { text[length++] = c; }
    constexpr void AddNumber(int n) {
        if (n < 0)
            Add('-'), n = -n;
        char digits[8] = {};
        int count = 0;
        do
            digits[count++] = static_cast<char>('0' + n % 10), n /= 10;
        while (n != 0);
        while (count > 0)
            Add(digits[--count]);
    }
    // A UTF-16 unit as \uN (signed, as RTF wants it) and its fallback: the
    // code page's byte, or '?'.
    constexpr void AddUnit(char32_t u, int fallback) {
        Add('\\'), Add('u');
        AddNumber(u > 32767 ? static_cast<int>(u) - 65536 : static_cast<int>(u));
        if (fallback < 0) {
            Add('?');
            return;
        }
        constexpr char kHex[] = "0123456789abcdef";
        Add('\\'), Add('\'');
        Add(kHex[(fallback >> 4) & 0xF]), Add(kHex[fallback & 0xF]);
    }
};

constexpr RtfEscape EscapeOf(char32_t c) {
    RtfEscape e;
    if (c == '\\' || c == '{' || c == '}') {
        e.Add('\\'), e.Add(static_cast<char>(c));
    } else if (c == '\t') {
        for (const char k : {'\\', 't', 'a', 'b', ' '})
            e.Add(k);
    } else if (c < 0x80) {
        e.Add(static_cast<char>(c));
    } else if (c > 0xFFFF) {
        const char32_t v = c - 0x10000;
        e.AddUnit(0xD800 + (v >> 10), -1);
        e.AddUnit(0xDC00 + (v & 0x3FF), -1);
    } else {
        e.AddUnit(c, rich::Cp1252Byte(c));
    }
    return e;
}

// The escapes of ASCII and of every two-byte UTF-8 sequence (U+0080 to
// U+07FF, which hold Mac Roman's accented letters), looked up by the bytes.
struct RtfEscapeTables {
    RtfEscape ascii[128];
    RtfEscape twoByte[0x800 - 0x80];
    constexpr RtfEscapeTables() {
        for (char32_t c = 0; c < 0x80; ++c)
            ascii[c] = EscapeOf(rich::Printable(c));
        for (char32_t c = 0x80; c < 0x800; ++c)
            twoByte[c - 0x80] = EscapeOf(rich::Printable(c));
    }
};
constexpr RtfEscapeTables kRtfEscapes;

// A run's control words and its escaped text put together on the stack and
// appended in one piece (or a few, for a long text): a string append costs
// about what copying fifty bytes does, and a run is some twenty bytes.
class Words {
public:
    void Add(std::string_view word) {
        std::memcpy(text_ + size_, word.data(), word.size());
        size_ += word.size();
    }
    template <typename Number> void Add(std::string_view word, Number n) {
        Add(word);
        // Sizes and shifts are one or two digits, as a rule.
        if (n >= 0 && n < 100) {
            if (n >= 10)
                text_[size_++] = static_cast<char>('0' + n / 10);
            text_[size_++] = static_cast<char>('0' + n % 10);
            return;
        }
        size_ = static_cast<size_t>(std::to_chars(text_ + size_, text_ + sizeof text_, n).ptr - text_);
    }
    void Add(char c) { text_[size_++] = c; }
    // Text as RTF, escaped; what does not fit goes to `out` on the way.
    // Inlined into a run's event, the piece's end stays in a register
    // rather than going through memory at every byte.
    [[gnu::always_inline]] void AddText(std::string &out, std::string_view utf8) {
        const char *p = utf8.data();
        const char *const end = p + utf8.size();
        while (p != end) {
            // Room for the longest escape (and its whole storage) is kept.
            if (sizeof text_ - size_ < sizeof(RtfEscape::text) + 1)
                Spill(out);
            // Plain bytes are copied as they are checked.
            char *o = text_ + size_;
            const size_t room = sizeof text_ - size_ - sizeof(RtfEscape::text);
            const char *const stop = p + std::min(static_cast<size_t>(end - p), room);
            // Eight at a step up to the first byte that may not be plain,
            // then byte by byte.
            const char *const begin = p;
            bool special = false;
            while (stop - p >= 8) {
                uint64_t eight;
                std::memcpy(&eight, p, 8);
                std::memcpy(o, &eight, 8);
                const uint64_t bytes = SpecialBytes(eight);
                if (bytes == 0) {
                    p += 8, o += 8;
                    continue;
                }
                if constexpr (std::endian::native == std::endian::little) {
                    const auto before = static_cast<size_t>(std::countr_zero(bytes)) / 8;
                    p += before, o += before;
                }
                special = true;
                break;
            }
            // The last few bytes of a stretch of eight or more: the eight
            // that end it, the first of which are plain and copied already.
            if (!special && p != stop && stop - begin >= 8) {
                uint64_t eight;
                std::memcpy(&eight, stop - 8, 8);
                if (SpecialBytes(eight) == 0) {
                    const auto rest = static_cast<size_t>(stop - p);
                    std::memcpy(o - (8 - rest), &eight, 8);
                    p = stop, o += rest;
                }
            }
            while (p != stop && kPlainBytes[static_cast<uint8_t>(*p)])
                *o++ = *p++;
            size_ = static_cast<size_t>(o - text_);
            if (p == stop)
                continue;
            const auto lead = static_cast<uint8_t>(*p);
            const RtfEscape *escape = nullptr;
            if (lead < 0x80) {
                escape = &kRtfEscapes.ascii[lead];
                ++p;
            } else if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 &&
                       (static_cast<uint8_t>(p[1]) & 0xC0) == 0x80) {
                escape = &kRtfEscapes.twoByte[((lead & 0x1Fu) << 6 | (static_cast<uint8_t>(p[1]) & 0x3Fu)) - 0x80];
                p += 2;
            }
            if (escape) {
                std::memcpy(text_ + size_, escape->text, sizeof escape->text);
                size_ += escape->length;
            } else {
                std::string_view rest(p, static_cast<size_t>(end - p));
                const RtfEscape e = EscapeOf(rich::Printable(rich::NextCodePoint(rest)));
                std::memcpy(text_ + size_, e.text, sizeof e.text);
                size_ += e.length;
                p = rest.data();
            }
        }
    }
    size_t size() const { return size_; }
    void AppendTo(std::string &out) const { out.append(text_, size_); }

private:
    void Spill(std::string &out) {
        AppendTo(out);
        size_ = 0;
    }
    // A paragraph's measures, every word of a character format change and
    // the start of a run's text; AddText spills what goes past.
    char text_[512];
    size_t size_ = 0;
};

void AppendText(std::string &out, std::string_view utf8) {
    Words text;
    text.AddText(out, utf8);
    text.AppendTo(out);
}

// A font name in the font table, where ';' ends the name.
std::string FontName(std::string_view name) {
    std::string out;
    AppendText(out, name);
    std::string escaped;
    for (char c : out)
        escaped += c == ';' ? std::string("\\'3b") : std::string(1, c);
    return escaped;
}

std::string_view AlignWord(Alignment alignment) {
    switch (alignment) {
    case Alignment::Right: return "\\qr";
    case Alignment::Centre: return "\\qc";
    case Alignment::Justify: return "\\qj";
    case Alignment::Left: break;
    }
    return "\\ql";
}

std::string_view LeaderWord(char32_t leader) {
    switch (leader) {
    case 0: return "";
    case '-': return "\\tlhyph";
    case '_': return "\\tlul";
    case '=': return "\\tleq";
    case 0xB7: return "\\tlmdot";
    default: return "\\tldot";
    }
}

void AppendSpacing(Words &out, int32_t spacing) {
    out.Add("\\sl"sv, spacing > 0 ? spacing : 240);
    out.Add("\\slmult1"sv);
}

// The words that change one paragraph format, carried from the paragraph
// before, into another with the same tab stops.
void AppendChangedWords(std::string &buffer, const ParaState &from, const ParaState &to) {
    Words out;
    if (from.alignment != to.alignment)
        out.Add(AlignWord(to.alignment));
    const auto measure = [&](int32_t was, int32_t now, std::string_view word) {
        if (was != now)
            out.Add(word, now);
    };
    measure(from.leftIndent, to.leftIndent, "\\li");
    measure(from.rightIndent, to.rightIndent, "\\ri");
    measure(from.firstIndent, to.firstIndent, "\\fi");
    const auto spacing = [](int32_t s) { return s > 0 ? s : 240; };
    if (spacing(from.lineSpacing) != spacing(to.lineSpacing))
        AppendSpacing(out, to.lineSpacing);
    out.AppendTo(buffer);
}

// The control words of a paragraph format, after \pard; `sorted` holds the
// stops while they are written.
void AppendParagraphWords(StackText &out, const ParaState &paragraph, std::vector<mwhost::TabStop> &sorted) {
    out.Add(AlignWord(paragraph.alignment));
    const auto measure = [&](int32_t value, std::string_view word) {
        if (value != 0) {
            out.Add(word);
            out.AddNumber(value);
        }
    };
    measure(paragraph.leftIndent, "\\li"sv);
    measure(paragraph.rightIndent, "\\ri"sv);
    measure(paragraph.firstIndent, "\\fi"sv);
    if (paragraph.lineSpacing != 240 && paragraph.lineSpacing > 0) {
        out.Add("\\sl"sv);
        out.AddNumber(paragraph.lineSpacing);
        out.Add("\\slmult1"sv);
    }
    rich::SortStops(paragraph.tabs, sorted);
    for (const mwhost::TabStop &stop : sorted) {
        switch (stop.kind) {
        case TabKind::Right: out.Add("\\tqr"sv); break;
        case TabKind::Centre: out.Add("\\tqc"sv); break;
        case TabKind::Decimal: out.Add("\\tqdec"sv); break;
        case TabKind::Left: break;
        }
        out.Add(LeaderWord(stop.leader));
        out.Add("\\tx"sv);
        out.AddNumber(std::max(0, stop.position));
    }
}

class RtfWriter final : public rich::RichWriter {
public:
    RtfWriter(std::ostream &out, const WriterOptions &options)
        : RichWriter(out),
          now_(options.now >= 0 ? options.now : static_cast<int64_t>(std::time(nullptr))),
          utc_(options.utc) {
        keepLines_ = options.keepLines;
    }

    // The stored lines give each paragraph its exact line pitch, and with
    // --keep-lines their breaks and page starts.
    bool WantsLines() const override { return true; }

    void FontTableDone(const mwhost::FontTable &table) override {
        fonts_ = rich::DocumentFonts(table);
        DeclareFonts();
        fontTable_ = table;
    }

    // The page's size and margins, and the column the header's tabs use.
    void PageSetupKnown(const mwhost::PageSetup &page) override {
        if (!started())
            page_ = page;
    }

    void LateHeaderFooter(const mwhost::HeaderFooter &text) override {
        CloseParagraph();
        ReleaseEmptyParagraphs();
        const CharState body = char_;
        WriteHeaderFooter(text);
        // The body's state stands outside the text's group; it is stated
        // afresh after it all the same.
        char_ = body;
        carried_.reset();
        exactPitch_ = 0;
    }

    void ParagraphBegin(const ParaState &given) override {
        Start();
        CloseParagraph();
        given_ = given;
        // Member by member, so that each keeps its storage.
        before_.carried = carried_;
        before_.chars = char_;
        before_.exactPitch = exactPitch_;
        linesInParagraph_ = 0;
        lineBreakLast_ = false;
        OpenWords();
    }

    // A stored line. Its paragraph's first gives the paragraph its exact
    // line pitch (\sl-N, the stored height). With --keep-lines each later
    // one is a \line where the author's ended, and a line that began a
    // page by itself begins one (a page begun by hand comes as a
    // PageBreak).
    void LineStart(const mwhost::StoredLine &line) override {
        if (!open_)
            return;
        ++linesInParagraph_;
        const bool pageStart = keepLines_ && line.pageStart == mwhost::PageStart::Automatic && wroteBody_;
        if (linesInParagraph_ == 1 && !wroteText_) {
            if (pageStart && !carriesPage_) {
                // The page begins before the paragraph's words; the empty
                // paragraphs held back go, as before a page break by hand.
                buffer_.resize(paragraphAt_);
                RestoreState(before_);
                DropEmptyParagraphs();
                pageBreakPending_ = true;
                OpenWords();
            }
            const int32_t pitch = static_cast<int32_t>(line.height) * 20;
            if (pitch > 0 && pitch != exactPitch_) {
                buffer_ += "\\sl-";
                AppendNumber(buffer_, pitch);
                buffer_ += "\\slmult0 ";
                exactPitch_ = pitch;
                bodyAt_ = buffer_.size();
            }
            return;
        }
        if (!keepLines_ || linesInParagraph_ == 1)
            return;
        Content();
        buffer_ += pageStart ? "\\page " : "\\line ";
        wroteText_ = true;
        lineBreakLast_ = !pageStart;
    }

private:
    // What the output has in force, for undoing a paragraph's words.
    struct State {
        std::optional<ParaState> carried;
        CharState chars;
        int32_t exactPitch = 0;
    };
    void RestoreState(const State &state) {
        carried_ = state.carried;
        char_ = state.chars;
        exactPitch_ = state.exactPitch;
    }

    // The words of the paragraph given_, from what the output has in force.
    void OpenWords() {
        rich::FitToColumn(given_, page_.ColumnWidth(), fitted_);
        const ParaState &paragraph = fitted_;
        paragraphAt_ = buffer_.size();
        wroteText_ = false;
        carriesPage_ = false;
        const size_t mark = buffer_.size();
        if (skipBlank_ > 0) {
            // A blank paragraph here may be left out: what it changes is
            // kept to be put back.
            dropMark_ = mark;
            dropCarried_ = carried_;
            dropChar_ = char_;
            dropPageBreak_ = pageBreakPending_;
        }
        if (!carried_ || !(paragraph.tabs == carried_->tabs)) {
            {
                // The words and the stops go in as one piece.
                StackText words(buffer_);
                words.Add("\\pard\\plain"sv);
                AppendParagraphWords(words, paragraph, sortedStops_);
            }
            char_ = CharState{};
            char_.fontNumber = 0;
            carried_ = paragraph;
            exactPitch_ = 0;
        } else if (!(paragraph == *carried_)) {
            AppendChangedWords(buffer_, *carried_, paragraph);
            // Everything but the tab list, which is the same.
            carried_->alignment = paragraph.alignment;
            carried_->leftIndent = paragraph.leftIndent;
            carried_->rightIndent = paragraph.rightIndent;
            carried_->firstIndent = paragraph.firstIndent;
            carried_->lineSpacing = paragraph.lineSpacing;
            carried_->rightPosition = paragraph.rightPosition;
            if (buffer_.find("\\sl", mark) != std::string::npos)
                exactPitch_ = 0;
        }
        open_ = true;
        if (pageBreakPending_) {
            buffer_ += "\\page"sv;
            pageBreakPending_ = false;
            carriesPage_ = true;
        }
        // A space ends the last control word; a carried paragraph has none.
        if (buffer_.size() != mark)
            buffer_ += ' ';
        bodyAt_ = buffer_.size();
    }

public:
    void Text(std::string_view utf8, const CharState &state) override {
        if (!open_)
            ParagraphBegin(ParaState{});
        if (utf8.empty())
            return;
        Content();
        wroteText_ = true;
        lineBreakLast_ = false;
        // The format's words and the text go in one piece.
        Words words;
        SwitchTo(state, words);
        words.AddText(buffer_, utf8);
        words.AppendTo(buffer_);
        if (buffer_.size() > 16384)
            Flush();
    }

    void Tab(const CharState &state) override {
        if (!open_)
            ParagraphBegin(ParaState{});
        Content();
        wroteText_ = true;
        lineBreakLast_ = false;
        Words words;
        SwitchTo(state, words);
        words.Add("\\tab "sv);
        words.AppendTo(buffer_);
    }

    void ParagraphEnd(const ParaState &) override { CloseParagraph(); }

    void PageBreak() override {
        Start();
        if (open_) {
            Content();
            buffer_ += "\\page ";
            wroteText_ = true;
            lineBreakLast_ = false;
        } else {
            // Empty paragraphs just before a page break stand at the foot of
            // the page; where they would not fit they would fill a page of
            // their own, so they go.
            DropEmptyParagraphs();
            pageBreakPending_ = true;
        }
    }

    void Picture(const mwhost::PlacedPicture &picture) override {
        const bool inside = open_;
        if (!inside)
            ParagraphBegin(ParaState{});
        Content();
        wroteText_ = true;
        lineBreakLast_ = false;
        int32_t width = picture.width, height = picture.height;
        if ((width <= 0 || height <= 0) && picture.drawing) {
            width = picture.drawing->frame.Width();
            height = picture.drawing->frame.Height();
        }
        width = std::max(width, 1);
        height = std::max(height, 1);
        std::string png;
        if (picture.drawing && pictures::HaveRaster()) {
            pictures::PngOptions options;
            options.fonts = &fontTable_;
            options.faces = &faces_;
            options.pixelsLeft = &pixelsLeft_;
            options.maxSide = 2048;
            png = pictures::RenderPng(*picture.drawing, options);
        }
        const auto goal = [&](std::string &out) {
            out += "\\picwgoal";
            AppendNumber(out, int64_t{width} * 20);
            out += "\\pichgoal";
            AppendNumber(out, int64_t{height} * 20);
        };
        // A PNG's size in pixels stands in its header chunk.
        const auto be32 = [&](size_t at) {
            return (uint32_t{static_cast<uint8_t>(png[at])} << 24) | (uint32_t{static_cast<uint8_t>(png[at + 1])} << 16) |
                   (uint32_t{static_cast<uint8_t>(png[at + 2])} << 8) | static_cast<uint8_t>(png[at + 3]);
        };
        if (png.size() >= 24) {
            buffer_ += "{\\*\\shppict{\\pict\\pngblip\\picw";
            AppendNumber(buffer_, be32(16));
            buffer_ += "\\pich";
            AppendNumber(buffer_, be32(20));
            goal(buffer_);
            AppendHex(png.data(), png.size());
            buffer_ += "}}{\\nonshppict";
        }
        buffer_ += "{\\pict\\macpict\\picw";
        AppendNumber(buffer_, width);
        buffer_ += "\\pich";
        AppendNumber(buffer_, height);
        goal(buffer_);
        AppendHex(picture.pict.data(), picture.pict.size());
        buffer_ += png.size() >= 24 ? "}}" : "}";
        pictureHere_ = true;
        skipBlank_ = std::max(skipBlank_, picture.coveredParagraphs);
        if (!inside)
            CloseParagraph();
        Flush();
    }

    void DocumentEnd(const mwhost::DocumentSummary &) override {
        Start();
        CloseParagraph();
        // Empty paragraphs at the end, likewise, after something was written.
        if (wroteBody_)
            DropEmptyParagraphs();
        else
            ReleaseEmptyParagraphs();
        if (pageBreakPending_)
            buffer_ += "\\page\n";
        buffer_ += "}\n";
        output_.Finish();
    }

private:
    void WriteHead() override {
        if (fonts_.empty())
            fonts_ = rich::DocumentFonts(mwhost::FontTable{}), DeclareFonts();
        buffer_ += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (const auto &[number, name] : fonts_) {
            const rich::Face face = rich::FaceFor(number, name);
            buffer_ += "\n{\\f" + std::to_string(number) + "\\" +
                       std::string(rich::RtfFamilyWord(face.family)) + "\\fcharset0 " +
                       FontName(face.substitute);
            if (!face.original.empty())
                buffer_ += "{\\*\\falt " + FontName(face.original) + "}";
            buffer_ += ";}";
        }
        buffer_ += "}\n{\\*\\generator mwmac;}\n"
                   "\\paperw";
        AppendNumber(buffer_, page_.width);
        buffer_ += "\\paperh";
        AppendNumber(buffer_, page_.height);
        buffer_ += "\\margl";
        AppendNumber(buffer_, page_.marginLeft);
        buffer_ += "\\margr";
        AppendNumber(buffer_, page_.marginRight);
        buffer_ += "\\margt";
        AppendNumber(buffer_, page_.marginTop);
        buffer_ += "\\margb";
        AppendNumber(buffer_, page_.marginBottom);
        buffer_ += "\\deftab";
        AppendNumber(buffer_, rich::kDefaultTabInterval);
        buffer_ += '\n';
        if (header_)
            WriteHeaderFooter(*header_);
        if (footer_)
            WriteHeaderFooter(*footer_);
        Flush();
    }

    // A date or time as a field with the conversion's as its result: a
    // reader that updates fields prints the moment of printing, one that
    // does not (LibreOffice prints nothing for \chdate and \chtime) the
    // result, as the HTML shows the conversion's.
    void DateTimeField(std::string_view instruction, const std::string &result) {
        buffer_ += "{\\field{\\*\\fldinst ";
        buffer_ += instruction;
        buffer_ += "}{\\fldrslt ";
        AppendText(buffer_, result);
        buffer_ += "}}";
    }

    void WriteHeaderFooter(const mwhost::HeaderFooter &text) {
        buffer_ += text.kind == HeaderFooterKind::Header ? "{\\header" : "{\\footer";
        buffer_ += "\\pard\\plain";
        // One line: the left part at the margin, the centre part on a
        // centre tab in the middle of the column, the right part on a
        // right tab at its end; page number, date and time as fields.
        const int32_t column = page_.ColumnWidth();
        buffer_ += "\\ql\\tqc\\tx";
        AppendNumber(buffer_, column / 2);
        buffer_ += "\\tqr\\tx";
        AppendNumber(buffer_, column);
        buffer_ += ' ';
        char_ = CharState{};
        bool first = true;
        for (const auto *pieces : {&text.left, &text.centre, &text.right}) {
            if (!first)
                buffer_ += "\\tab ";
            first = false;
            for (const mwhost::HeaderFooterPiece &piece : *pieces) {
                CharState state;
                state.bold = piece.bold;
                state.italic = piece.italic;
                SwitchTo(state);
                switch (piece.kind) {
                case mwhost::HeaderFooterPiece::Kind::PageNumber: buffer_ += "\\chpgn "; break;
                case mwhost::HeaderFooterPiece::Kind::Date:
                    DateTimeField("DATE \\\\@ \"yyyy-MM-dd\"", rich::DateText(now_, utc_));
                    break;
                case mwhost::HeaderFooterPiece::Kind::Time:
                    DateTimeField("TIME \\\\@ \"HH:mm\"", rich::TimeText(now_, utc_));
                    break;
                case mwhost::HeaderFooterPiece::Kind::Text:
                case mwhost::HeaderFooterPiece::Kind::FileName: AppendText(buffer_, piece.text); break;
                }
            }
        }
        buffer_ += "\\par}\n";
        Flush();
    }

    void CloseParagraph() {
        if (!open_)
            return;
        if (pictureHere_) {
            pictureHere_ = false;
        } else if (skipBlank_ > 0) {
            // A blank paragraph a picture covers: left out, with what it
            // changed.
            if (buffer_.size() == bodyAt_ && dropMark_ <= buffer_.size() && !dropPageBreak_) {
                buffer_.resize(dropMark_);
                carried_ = dropCarried_;
                char_ = dropChar_;
                --skipBlank_;
                open_ = false;
                return;
            }
            skipBlank_ = 0;
        }
        buffer_ += "\\par\n"sv;
        open_ = false;
        if (!wroteText_ && !carriesPage_) {
            // Held back until it is known whether a page break follows,
            // with what the output had in force before it.
            if (emptyParagraphs_.empty())
                beforeEmpty_ = before_;
            emptyParagraphs_.append(buffer_, paragraphAt_, std::string::npos);
            buffer_.resize(paragraphAt_);
            // More than a few pages of them are the document's own.
            if (emptyParagraphs_.size() > rich::kHeldEmptyBytes)
                ReleaseEmptyParagraphs();
            Flush();
            return;
        }
        Content();
        wroteBody_ = true;
        Flush();
    }

    // Bytes as hexadecimal digits, 128 to a line.
    void AppendHex(const void *data, size_t size) {
        static constexpr char kDigits[] = "0123456789abcdef";
        const auto *bytes = static_cast<const uint8_t *>(data);
        for (size_t i = 0; i < size; ++i) {
            if (i % 64 == 0)
                buffer_ += '\n';
            buffer_ += kDigits[bytes[i] >> 4];
            buffer_ += kDigits[bytes[i] & 15];
        }
        buffer_ += '\n';
    }

    void ReleaseEmptyParagraphs() {
        buffer_ += emptyParagraphs_;
        emptyParagraphs_.clear();
    }
    // Something to show in the open paragraph: the empty paragraphs held
    // back stand before it after all (its words already count on theirs).
    void Content() {
        if (emptyParagraphs_.empty())
            return;
        buffer_.insert(paragraphAt_, emptyParagraphs_);
        paragraphAt_ += emptyParagraphs_.size();
        emptyParagraphs_.clear();
    }
    void DropEmptyParagraphs() {
        if (emptyParagraphs_.empty())
            return;
        emptyParagraphs_.clear();
        RestoreState(beforeEmpty_);
        before_ = beforeEmpty_;
    }

    // The RTF font of a document font number.
    uint16_t RtfFont(uint16_t number) const {
        if (number < declared_.size())
            return declared_[number] ? number : 0;
        return fonts_.count(number) ? number : 0;
    }
    // Which numbers below 256 the font table declares, for RtfFont.
    void DeclareFonts() {
        declared_.fill(false);
        for (const auto &[number, name] : fonts_)
            if (number < declared_.size())
                declared_[number] = true;
    }

    // Control words from the current character format to the new one.
    // The words go straight into the buffer, followed by a space when
    // there are any.
    void SwitchTo(const CharState &state) {
        Words words;
        SwitchTo(state, words);
        words.AppendTo(buffer_);
    }
    // The same into `words`.
    void SwitchTo(const CharState &state, Words &words) {
        const size_t mark = words.size();
        // The same font number needs no look-up in the font table.
        if (state.fontNumber != char_.fontNumber) {
            const uint16_t font = RtfFont(state.fontNumber);
            if (font != RtfFont(char_.fontNumber))
                words.Add("\\f"sv, font);
        }
        if (state.halfPoints != char_.halfPoints)
            words.Add("\\fs"sv, state.halfPoints);
        // Each word a literal of its own: a copy of a known length.
        const auto flag = [&](bool now, bool was, std::string_view on, std::string_view off) {
            if (now == was)
                return;
            if (now)
                words.Add(on);
            else
                words.Add(off);
        };
        flag(state.bold, char_.bold, "\\b", "\\b0");
        flag(state.italic, char_.italic, "\\i", "\\i0");
        flag(state.underline, char_.underline, "\\ul", "\\ulnone");
        flag(state.outline, char_.outline, "\\outl", "\\outl0");
        flag(state.shadow, char_.shadow, "\\shad", "\\shad0");
        // Sub- and superscripts keep the stated size (\\sub and \\super
        // would shrink them again): the baseline moves by \\dn or \\up.
        // Text on the baseline on both sides moves nothing.
        if (state.subscript || state.superscript || char_.subscript || char_.superscript) {
            const int shift = rich::ScriptShift(state);
            if (shift != rich::ScriptShift(char_))
                words.Add(shift < 0 ? "\\dn"sv : "\\up"sv, shift < 0 ? -shift : shift);
        }
        if (words.size() != mark)
            words.Add(' ');
        // Field by field, and not the font's name: the RTF names a font by
        // its number alone, so the name in char_ is never looked at.
        char_.fontNumber = state.fontNumber;
        char_.halfPoints = state.halfPoints;
        char_.bold = state.bold;
        char_.italic = state.italic;
        char_.underline = state.underline;
        char_.outline = state.outline;
        char_.shadow = state.shadow;
        char_.subscript = state.subscript;
        char_.superscript = state.superscript;
    }

    // What stands in the buffer is complete output; it is written in blocks.
    void Flush() { output_.Commit(); }

    std::map<uint16_t, std::string> fonts_;
    std::array<bool, 256> declared_{};
    // The open paragraph as laid out, and its stops by position, kept from
    // one paragraph to the next for their storage.
    ParaState fitted_;
    std::vector<mwhost::TabStop> sortedStops_;
    bool keepLines_ = false;
    bool open_ = false;
    // The open paragraph as given, where its words begin in the buffer, and
    // what the output had in force before them.
    ParaState given_;
    size_t paragraphAt_ = 0;
    State before_;
    bool wroteText_ = false;    // text, a tab, a line or page break in the open paragraph
    bool carriesPage_ = false;  // the open paragraph's words begin a page
    bool wroteBody_ = false;    // a paragraph with something in it has been written
    uint32_t linesInParagraph_ = 0;
    bool lineBreakLast_ = false;
    int32_t exactPitch_ = 0;    // the exact line pitch in force (twips); 0: none
    std::string emptyParagraphs_; // held back: before a page break they go
    State beforeEmpty_;
    bool pageBreakPending_ = false;
    mwhost::FontTable fontTable_;  // for the pictures' text
    pictures::FaceCache faces_;     // the pictures' faces, looked up once
    uint64_t pixelsLeft_ = pictures::kDocumentPixels; // and the pixels they may still take
    // Pictures: blank paragraphs still to leave out, a picture in the open
    // paragraph, and what a blank paragraph that may be left out changed.
    uint32_t skipBlank_ = 0;
    bool pictureHere_ = false;
    size_t bodyAt_ = 0, dropMark_ = 0;
    std::optional<ParaState> dropCarried_;
    CharState dropChar_;
    bool dropPageBreak_ = false;
    CharState char_;
    mwhost::PageSetup page_;
    int64_t now_ = 0; // the conversion's moment, for a date or time field's result
    bool utc_ = false;
    // The paragraph format in force in the output, for the next paragraph
    // to carry; none after a header or footer text.
    std::optional<ParaState> carried_;
};

} // namespace
} // namespace mwcli

MWMAC_WRITER(mwcli::WriterFormat{"rtf", {".rtf"}, "RTF for word processors (code page 1252, Unicode escapes)",
                                 [](std::ostream &out, const mwcli::WriterOptions &options) {
                                     return std::make_unique<mwcli::RtfWriter>(out, options);
                                 }});
