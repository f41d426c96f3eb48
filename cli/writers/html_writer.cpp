// The HTML writer: one standalone HTML5 file, UTF-8, its CSS embedded, no
// script and nothing fetched from elsewhere; well-formed XML as well, so
// that it serves as XHTML (.xhtml) unchanged.
//
// Tabs. A paragraph is ordinary flowing text (white-space:pre-wrap) and a
// tab is a tab character, because a tab character is the one thing in CSS
// whose width depends on where the text before it ended: it advances to
// the next multiple of its tab-size, counted from the paragraph's content
// edge. Each tab that goes to a stop of the document is wrapped in a span
// whose tab-size is the stop's distance from that edge, so that from
// anywhere left of the stop it lands on the stop. Text after a right,
// centre or decimal stop goes into an inline block, as wide as its text
// can be (a generous estimate from the characters and their size) and
// aligned inside: the tab takes it to where that block must begin so that
// its text ends at, is centred on, or has its decimal point at the stop
// (a centred text's box is made to end where the text does, for the sake
// of a tab after it: see CentreBlock).
// Nothing is positioned, transformed or placed in a grid, so no text can
// be drawn over other text: text that wraps pushes everything after it on
// and down, as in a word processor, and an estimate that is off moves a
// piece of text along its line but never onto another. Which stop a tab
// goes to is chosen as a word processor does, from where the text before
// it ends (estimated, with an average character width); a tab past the
// paragraph's last stop goes to the next default stop, counted from the
// margin (a bare tab, by the paragraph's tab-size, where the left indent
// stands on a default stop).
// Pictures. A picture stands in the flow at the line its top falls in, a
// block of its own inside that line's paragraph, as tall as the picture
// and its distance below the line's top and moved to its place from the
// text area's left edge: the lines after it come below it, so it is never
// drawn over text. The author's blank paragraphs that it covers are left
// out (they held the picture on the author's page), so the text after it
// stands where the author's did, or lower when the picture is taller.
// Its drawing is inline SVG, whose text stays text.
// On a screen narrower than the page's column, the stops give way to short
// tabs and the indents become shares of the column, so nothing runs off
// the screen sideways; print keeps every measure exact.
//
// Output in proportion to the input: a paragraph costs its <p> with at
// most a few measures, whatever its tab list (a tab list is never written
// out; each tab carries the one measure it needs), a character at most
// its escape or a run tag when its format changes, a tab at most a span
// and a block. So the body is at most about 80 bytes per input byte plus
// 300 per paragraph, and the head a few kilobytes plus the fonts and the
// header and footer texts.
//
// The header and footer texts of the document setup become <header> and
// <footer> (placed above and below the body on screen) and @page margin
// boxes for printing; rich::RichWriter holds them back until the head is
// written, since the page rules go into its <style>. For standard input the title is the
// text's first words, so the head stays in memory until those are known.

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "mwmac_host/safe_text.h"
#include "pict_render.h"
#include "rich_text.h"
#include "writer.h"

namespace mwcli {
namespace {

using namespace std::string_view_literals;

using mwhost::Alignment;
using mwhost::CharState;
using mwhost::HeaderFooterKind;
using mwhost::ParaState;
using mwhost::TabKind;
using mwhost::TabStop;

// Line heights by spacing: single spacing is 1.2 lines of the font.
std::string LineHeight(int32_t spacing) {
    // 1.2 times spacing / 240, in hundredths.
    const int64_t hundredths = static_cast<int64_t>(spacing) / 2;
    std::string out = std::to_string(hundredths / 100);
    if (hundredths % 100) {
        out += '.';
        out += static_cast<char>('0' + (hundredths % 100) / 10);
        if (hundredths % 10)
            out += static_cast<char>('0' + hundredths % 10);
    }
    return out;
}

// The bytes that stand for themselves in text and attributes: printable
// ASCII other than the markup characters, and the tab.
constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (unsigned b = 0x20; b < 0x7F; ++b)
        plain[b] = b != '&' && b != '<' && b != '>' && b != '"' && b != '\'';
    plain['\t'] = true;
    return plain;
}();

// The length of the UTF-8 sequence a byte begins when the bytes after it
// are right (2 to 4), 1 for ASCII, 0 for a byte that begins none.
struct Utf8Lengths {
    uint8_t length[256] = {};
    constexpr Utf8Lengths() {
        for (unsigned b = 0; b < 0x80; ++b)
            length[b] = 1;
        for (unsigned b = 0xC2; b <= 0xDF; ++b)
            length[b] = 2;
        for (unsigned b = 0xE0; b <= 0xEF; ++b)
            length[b] = 3;
        for (unsigned b = 0xF0; b <= 0xF4; ++b)
            length[b] = 4;
    }
};
constexpr Utf8Lengths kUtf8Lengths;

// The length of the well-formed UTF-8 sequence at p (before end), or 0
// where a decoder takes the first byte alone as U+FFFD (the checks of
// rich::NextCodePoint, without building the code point).
inline size_t SequenceLength(const uint8_t *p, const uint8_t *end) {
    const size_t length = kUtf8Lengths.length[p[0]];
    if (length <= 1 || static_cast<size_t>(end - p) < length)
        return length == 1 ? 1 : 0;
    for (size_t i = 1; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    switch (p[0]) {
    case 0xE0: return p[1] >= 0xA0 ? length : 0;
    case 0xED: return p[1] <= 0x9F ? length : 0;
    case 0xF0: return p[1] >= 0x90 ? length : 0;
    case 0xF4: return p[1] <= 0x8F ? length : 0;
    default: return length;
    }
}

// Widths of text, in twips, estimated from its characters and size. The
// typical width picks the stop a tab goes to; the generous one (at least
// as wide as the widest common faces, bold included) sizes the block of
// text before a right, centre or decimal stop, so that its text fits.
// A character's width in thousandths of an em, typical and generous.
constexpr int CharWidth(char32_t c, bool generous) {
    if (c == ' ' || c == '.' || c == ',' || c == ':' || c == ';' || c == '\'' || c == '!' ||
        c == 'i' || c == 'l' || c == 'j' || c == '|')
        return generous ? 650 : 280;
    if (c >= '0' && c <= '9')
        return generous ? 700 : 520;
    if (c == 'm' || c == 'w' || c == 'M' || c == 'W')
        return generous ? 1100 : 800;
    if (c >= 'a' && c <= 'z')
        return generous ? 750 : 500;
    if (c >= 'A' && c <= 'Z')
        return generous ? 950 : 680;
    return generous ? 1100 : 600;
}

// The widths by byte: each ASCII character's own, and every character
// beyond ASCII the width CharWidth gives them all, counted at its first
// byte.
struct ByteWidths {
    uint16_t width[2][128] = {};
    constexpr ByteWidths() {
        for (int g = 0; g < 2; ++g)
            for (char32_t c = 0; c < 128; ++c)
                width[g][c] = static_cast<uint16_t>(CharWidth(c, g != 0));
    }
};
constexpr ByteWidths kByteWidths;
static_assert(CharWidth(0x80, false) == CharWidth(rich::kReplacement, false) &&
              CharWidth(0x80, true) == CharWidth(rich::kReplacement, true));

// Whether a well-formed sequence of two or three bytes stands for itself
// in markup: all do but the C1 controls (U+0080 to U+009F) and the
// noncharacters (U+FDD0 to U+FDEF, U+FFFE, U+FFFF), which rich::Printable
// turns into U+FFFD.
inline bool PrintableSequence(const uint8_t *p, size_t length) {
    if (length == 2)
        return p[0] != 0xC2 || p[1] >= 0xA0;
    if (length == 3 && p[0] == 0xEF)
        return !(p[1] == 0xB7 && p[2] >= 0x90 && p[2] <= 0xAF) && !(p[1] == 0xBF && p[2] >= 0xBE);
    return true;
}

// Appends utf8 with the markup characters escaped. Measured, it also
// sums the characters' typical widths as EstimateWidth does (thousandths
// of an em, before the run's size and weight), in the same pass.
template <bool kMeasured> int64_t AppendEscapedText(std::string &out, std::string_view utf8) {
    const uint16_t *const ascii = kByteWidths.width[0];
    constexpr int kOther = CharWidth(0x80, false);
    int64_t thousandths = 0;
    const auto *const begin = reinterpret_cast<const uint8_t *>(utf8.data());
    const auto *const end = begin + utf8.size();
    const uint8_t *p = begin;
    const uint8_t *plain = p; // the start of the bytes not yet appended
    while (p != end) {
        // Stretches of plain bytes, and of characters beyond ASCII that
        // stand for themselves, go in one piece. (A run's text is short,
        // some twenty bytes: eight bytes at a step costs it more than it
        // saves.)
        if (kPlainBytes[*p]) {
            if constexpr (kMeasured)
                thousandths += ascii[*p];
            ++p;
            continue;
        }
        size_t length = *p >= 0x80 ? SequenceLength(p, end) : 0;
        if (length >= 2 && length <= 3 && PrintableSequence(p, length)) {
            if constexpr (kMeasured)
                thousandths += kOther;
            p += length;
            continue;
        }
        if constexpr (kMeasured)
            thousandths += *p < 0x80 ? ascii[*p] : kOther;
        out.append(reinterpret_cast<const char *>(plain), static_cast<size_t>(p - plain));
        std::string_view rest(reinterpret_cast<const char *>(p), static_cast<size_t>(end - p));
        const char32_t c = rich::Printable(rich::NextCodePoint(rest));
        switch (c) {
        case '&': out += "&amp;"sv; break;
        case '<': out += "&lt;"sv; break;
        case '>': out += "&gt;"sv; break;
        case '"': out += "&quot;"sv; break;
        case '\'': out += "&#39;"sv; break;
        default: rich::AppendUtf8(out, c);
        }
        p = reinterpret_cast<const uint8_t *>(rest.data());
        plain = p;
    }
    out.append(reinterpret_cast<const char *>(plain), static_cast<size_t>(end - plain));
    return thousandths;
}

void AppendEscaped(std::string &out, std::string_view utf8) { AppendEscapedText<false>(out, utf8); }

std::string_view AlignValue(Alignment alignment) {
    switch (alignment) {
    case Alignment::Right: return "right";
    case Alignment::Centre: return "center";
    case Alignment::Justify: return "justify";
    case Alignment::Left: break;
    }
    return "left";
}

// A leader runs along the tab, drawn as a line of its character's kind.
std::string_view LeaderClass(char32_t leader) {
    switch (leader) {
    case 0: return "";
    case '-': return " lh";
    case '_': return " lu";
    default: return " ld";
    }
}

using rich::kDefaultTabInterval;
using rich::ScriptShift;

// Thousandths of an em of a run's text in twips: bold a tenth wider, an
// em of the run's size halfPoints * 10 twips.
int64_t ScaledWidth(int64_t thousandths, const CharState &state) {
    if (state.bold)
        thousandths += thousandths / 10;
    return thousandths * state.halfPoints * 10 / 1000;
}

int64_t EstimateWidth(std::string_view utf8, const CharState &state, bool generous) {
    int64_t thousandths = 0; // of an em
    const uint16_t *const ascii = kByteWidths.width[generous ? 1 : 0];
    const int other = CharWidth(0x80, generous);
    const auto *p = reinterpret_cast<const uint8_t *>(utf8.data());
    const auto *const end = p + utf8.size();
    while (p != end) {
        if (*p < 0x80) {
            thousandths += ascii[*p++];
            continue;
        }
        // A character beyond ASCII, or a byte that stands for U+FFFD: the
        // same width either way.
        const size_t length = SequenceLength(p, end);
        thousandths += other;
        p += length ? length : 1;
    }
    return ScaledWidth(thousandths, state);
}

// What a paragraph's measures are shares of on a narrow screen.
std::string Share(int64_t part, int64_t whole) {
    if (whole <= 0 || part <= 0)
        return "0";
    const int64_t tenThousandths = part * 1000000 / whole; // of a per cent
    std::string out = std::to_string(tenThousandths / 10000);
    if (const int64_t rest = tenThousandths % 10000) {
        std::string digits = std::to_string(rest + 10000).substr(1);
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        out += '.' + digits;
    }
    return out + "%";
}

constexpr std::string_view kStyle = R"(:root{color-scheme:light}
html{background:#fff;color:#000}
body{margin:0 auto;padding:.5in 1em;display:flex;flex-direction:column;font:12pt serif}
body>header{order:-1;border-bottom:1px solid #ccc;margin-bottom:12pt}
body>main{order:0}
body>footer{order:1;border-top:1px solid #ccc;margin-top:12pt}
header,footer{white-space:pre-wrap;tab-size:36pt}
header.parts,footer.parts{display:grid;grid-template-columns:1fr auto 1fr;column-gap:1em}
.hl{text-align:left}
.hc{text-align:center}
.hr{text-align:right}
p{margin:0 var(--r,0) 0 var(--l,0);text-indent:var(--f,0);white-space:pre-wrap;tab-size:36pt;line-height:1.2;overflow-wrap:break-word}
.t{tab-size:var(--t)}
.tb{display:inline-block;min-width:var(--w);white-space:pre-wrap;text-indent:0}
.tb.r{text-align:right}
.tb.c{display:inline-flex;min-width:0;padding-left:calc(var(--w) / 2)}
.cv{display:flex;width:0;justify-content:center}
.cw,.hh{flex:none;white-space:pre}
.hh{visibility:hidden}
.ld{text-decoration:underline dotted}
.lh{text-decoration:underline dashed}
.lu{text-decoration:underline}
.b{font-weight:bold}
.i{font-style:italic}
.u{text-decoration:underline}
.o{-webkit-text-stroke:.04em currentColor;-webkit-text-fill-color:transparent}
.s{text-shadow:.07em .07em 0 #888}
.pb{display:block;border-top:1px dashed #999;margin:12pt 0}
@media print{
body{display:block;max-width:none;margin:0;padding:0}
.pb{break-after:page;border:0;margin:0}
}
)";

class HtmlWriter final : public rich::RichWriter {
public:
    HtmlWriter(std::ostream &out, const WriterOptions &options)
        : RichWriter(out), lang_(options.lang),
          now_(options.now >= 0 ? options.now : static_cast<int64_t>(std::time(nullptr))),
          utc_(options.utc), keepLines_(options.keepLines) {}

    // The stored lines give each paragraph its line pitch, and with
    // --keep-lines their breaks and page starts.
    bool WantsLines() const override { return true; }

    // The page: its size and margins print as they are, and the text
    // column is as wide as the page's.
    void PageSetupKnown(const mwhost::PageSetup &page) override {
        if (started())
            return;
        pageWidth_ = page.width;
        pageHeight_ = page.height;
        marginLeft_ = page.marginLeft;
        marginRight_ = page.marginRight;
        marginTop_ = page.marginTop;
        marginBottom_ = page.marginBottom;
    }

    void DocumentBegin(const mwhost::DocumentInfo &info) override {
        pictures_ = info.pictures != 0;
        // The file name without its folders (one that is not UTF-8 read as
        // Mac Roman); standard input has none.
        if (info.name == "-" || info.name.empty()) {
            titleFromText_ = true;
        } else {
            const size_t slash = info.name.rfind('/');
            title_ = mwhost::NameAsText(slash == std::string::npos ? info.name : info.name.substr(slash + 1));
            if (title_.empty())
                title_ = mwhost::NameAsText(info.name);
        }
    }

    void FontTableDone(const mwhost::FontTable &table) override {
        fonts_ = rich::DocumentFonts(table);
        fontTable_ = table;
        ForgetRunTags();
    }

    void LateHeaderFooter(const mwhost::HeaderFooter &text) override {
        // A later setup record: its text stands where the record stands.
        CloseParagraph();
        ReleaseEmptyParagraphs();
        WriteHeaderFooter(text);
    }

    void ParagraphBegin(const ParaState &paragraph) override {
        Start();
        CloseParagraph();
        rich::FitToColumn(paragraph, Column(), shown_);
        pitch_ = 0;
        linesInParagraph_ = 0;
        lineBreakLast_ = false;
        OpenParagraph(shown_);
    }

    // A stored line. Its paragraph's first gives the paragraph its line
    // pitch (the stored height, in points). With --keep-lines each later
    // one breaks the line where the author's ended, and a line that began
    // a page by itself begins one in print (a page begun by hand comes as
    // a PageBreak).
    void LineStart(const mwhost::StoredLine &line) override {
        if (!inParagraph_)
            return;
        ++linesInParagraph_;
        const bool pageStart = keepLines_ && line.pageStart == mwhost::PageStart::Automatic && wroteBody_;
        if (linesInParagraph_ == 1 && !wroteSomething_) {
            if (line.height > 0)
                pitch_ = line.height;
            buffer_.resize(paragraphAt_);
            if (pageStart) {
                emptyParagraphs_.clear(); // as before a page break by hand
                buffer_ += "<div class=\"pb\"></div>\n"sv;
            }
            OpenParagraph(shown_);
            return;
        }
        if (!keepLines_ || linesInParagraph_ == 1)
            return;
        Content();
        FlushPending();
        if (pageStart) {
            PageBreak();
            lineBreakLast_ = false;
        } else {
            buffer_ += "<br/>"sv;
            lineBreakLast_ = true;
        }
        x_ = leftIndent_;
    }

    void Text(std::string_view utf8, const CharState &state) override {
        if (!inParagraph_)
            ParagraphBegin(ParaState{});
        if (utf8.empty())
            return;
        Content();
        lineBreakLast_ = false;
        if (titleFromText_)
            TakeTitleWords(utf8);
        if (pending_) {
            if (pendingStop_.kind == TabKind::Decimal) {
                // The part before the point goes into the block left of
                // the stop; the point and the rest flow on after it.
                const size_t point = FindAlignChar(utf8);
                if (point != std::string_view::npos) {
                    AddPending(utf8.substr(0, point), state);
                    FlushPending();
                    WriteText(utf8.substr(point), state);
                    return;
                }
            }
            AddPending(utf8, state);
            return;
        }
        WriteText(utf8, state);
    }

    void Tab(const CharState &state) override {
        if (!inParagraph_)
            ParagraphBegin(ParaState{});
        Content();
        lineBreakLast_ = false;
        if (titleFromText_)
            TakeTitleWords(" "); // a tab parts the title's words as a space does
        FlushPending();
        const TabStop *stop = NextStop();
        // A tab that no longer fits on its line (its stop or the next
        // default stop at or past the line's end) ends the line; it goes
        // to the first stop of the next one.
        const int64_t target = stop ? stop->position : NextDefaultStop();
        const bool fits = stop && stop->kind != TabKind::Left ? target <= rightEdge_ : target < rightEdge_;
        if (!fits && x_ > leftIndent_) {
            if (!InRun(state)) {
                OpenRun(state);
            }
            buffer_ += "<br/>"sv;
            wroteSomething_ = true;
            x_ = leftIndent_;
            stop = NextStop();
        }
        if (!stop) {
            // Past the last stop: the next default stop, counted from the
            // margin as word processors count them. With the left indent
            // on a default stop, the paragraph's own tab-size finds it
            // exactly; otherwise the stop is chosen from where the text is
            // estimated to end.
            const int64_t next = NextDefaultStop();
            if (leftIndent_ % kDefaultTabInterval == 0)
                WriteRun("\t", state);
            else
                WriteTabTo(next, 0, state);
            x_ = std::max<int64_t>(next, leftIndent_);
            return;
        }
        if (stop->kind == TabKind::Left) {
            WriteTabTo(stop->position, stop->leader, state);
            x_ = stop->position;
            return;
        }
        pending_ = true;
        pendingStop_ = *stop;
        pendingState_ = state;
        alignOn_ = stop->alignOn ? stop->alignOn : U'.';
    }

    void ParagraphEnd(const ParaState &) override {
        if (titleFromText_)
            TakeTitleWords(" ");
        CloseParagraph();
    }

    void PageBreak() override {
        Start();
        skipBlank_ = 0;
        if (inParagraph_) {
            Content();
            lineBreakLast_ = false;
            FlushPending();
            CloseRun();
            buffer_ += "<span class=\"pb\"></span>";
            wroteSomething_ = true;
        } else {
            // Empty paragraphs just before a page break stand at the foot of
            // the page; where they would not fit they would fill a page of
            // their own, so they go.
            emptyParagraphs_.clear();
            buffer_ += "<div class=\"pb\"></div>\n";
        }
        Flush();
    }

    void Picture(const mwhost::PlacedPicture &picture) override {
        Start();
        if (inParagraph_) {
            Content();
            lineBreakLast_ = false;
            FlushPending();
            CloseRun();
        } else {
            ReleaseEmptyParagraphs();
        }
        // From the text area's left edge, which a paragraph's content box
        // is its left indent away from.
        const int64_t left = int64_t{picture.x} * 20 - (inParagraph_ ? leftIndent_ : 0);
        const int64_t top = int64_t{std::max(0, picture.yInLine)} * 20;
        const char *element = inParagraph_ ? "span" : "div";
        buffer_ += '<';
        buffer_ += element;
        buffer_ += " class=\"pict\" style=\"display:block;width:max-content;max-width:100%;text-indent:0;line-height:0;"
                   "break-inside:avoid;margin-left:" +
                   rich::Points(left) + "pt;padding-top:" + rich::Points(top) + "pt\">";
        if (picture.drawing) {
            pictures::SvgOptions svg;
            svg.fonts = &fontTable_;
            svg.idPrefix = "pict" + std::to_string(picture.index + 1) + "-";
            svg.attributes = "role=\"img\"";
            buffer_ += pictures::RenderSvg(*picture.drawing, svg);
        }
        buffer_ += "</";
        buffer_ += element;
        buffer_ += '>';
        if (inParagraph_) {
            wroteSomething_ = true;
            pictureHere_ = true;
        } else {
            buffer_ += '\n';
        }
        skipBlank_ = std::max(skipBlank_, picture.coveredParagraphs);
        Flush();
    }

    void DocumentEnd(const mwhost::DocumentSummary &) override {
        Start();
        CloseParagraph();
        // Empty paragraphs at the end, likewise, after something was written.
        if (!wroteBody_)
            ReleaseEmptyParagraphs();
        emptyParagraphs_.clear();
        buffer_ += "</main>\n</body>\n</html>\n";
        FinishTitle();
        output_.Finish();
    }

private:
    // ---------------------------------------------------------- head
    void WriteHead() override {
        // Void elements closed and the namespace stated: the same page is
        // then well-formed XML too, which an .xhtml file must be.
        buffer_ += "<!DOCTYPE html>\n<html lang=\"";
        AppendEscaped(buffer_, lang_);
        buffer_ += "\" xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<meta charset=\"utf-8\"/>\n"
                   "<meta name=\"generator\" content=\"mwmac\"/>\n"
                   "<meta name=\"viewport\" content=\"width=device-width\"/>\n<title>";
        if (titleFromText_)
            titleAt_ = buffer_.size();
        else
            AppendEscaped(buffer_, title_);
        buffer_ += "</title>\n<style>\n";
        buffer_ += kStyle;
        if (pictures_)
            buffer_ += ".pict>svg{display:block;max-width:100%;height:auto}\n";
        ColumnRules();
        // No run is written before the head, so no tag is kept yet.
        if (fonts_.empty())
            fonts_ = rich::DocumentFonts(mwhost::FontTable{});
        for (const auto &[number, name] : fonts_)
            buffer_ += ".f" + std::to_string(number) + "{font-family:" + rich::FaceFor(number, name).css +
                       "}\n";
        PageRules();
        buffer_ += "</style>\n</head>\n<body>\n";
        if (header_)
            WriteHeaderFooter(*header_);
        if (footer_)
            WriteHeaderFooter(*footer_);
        buffer_ += "<main>\n";
        Flush();
    }

    // The text column: as wide as the page's, and on a screen narrower
    // than that the indents as shares of the column and short tabs.
    void ColumnRules() {
        buffer_ += "body{max-width:" + rich::Points(Column()) + "pt}\n";
        // 96 pixels an inch; the body's side padding is 1em of 16 pixels.
        const int64_t narrow = static_cast<int64_t>(Column()) * 96 / 1440 + 32;
        buffer_ += "@media screen and (max-width:" + std::to_string(narrow) +
                   "px){p{margin-left:var(--lq,0);margin-right:var(--rq,0);"
                   "text-indent:var(--fq,0)}.t{tab-size:2em}.tb{min-width:0}"
                   ".tb.c,.cv,.cw{display:inline;padding:0;width:auto}.hh{display:none}}\n";
    }

    // The title from the first words of standard input.
    void TakeTitleWords(std::string_view utf8) {
        for (char c : utf8) {
            const bool space = c == ' ' || c == '\t';
            if (space) {
                if (!titleWords_.empty() && titleWords_.back() != ' ')
                    titleWords_ += ' ', ++titleWordCount_;
            } else {
                titleWords_ += c;
            }
            if (titleWordCount_ >= kTitleWords || titleWords_.size() >= kTitleBytes) {
                FinishTitle();
                return;
            }
        }
    }

    void FinishTitle() {
        if (!titleFromText_)
            return;
        titleFromText_ = false;
        // Whole code points only, no trailing space.
        std::string_view words = titleWords_;
        std::string title;
        while (!words.empty()) {
            std::string_view rest = words;
            const char32_t c = rich::NextCodePoint(rest);
            if (c == rich::kReplacement && rest.empty() && words.size() < 4 &&
                static_cast<uint8_t>(words.front()) >= 0xC0)
                break; // a code point cut by the byte limit
            title.append(words.data(), words.size() - rest.size());
            words = rest;
        }
        while (!title.empty() && title.back() == ' ')
            title.pop_back();
        std::string escaped;
        AppendEscaped(escaped, title.empty() ? std::string_view("Untitled") : title);
        if (titleAt_ != std::string::npos) {
            buffer_.insert(titleAt_, escaped);
            if (paragraphAt_ >= titleAt_)
                paragraphAt_ += escaped.size();
        }
        titleAt_ = std::string::npos;
        Flush();
    }

    // The printed page: its size and margins, and the header and footer
    // texts in the margin boxes: a text in parts puts each part in the box
    // of its place (left, centre, right), its page number as the page
    // counter; an older one the whole text in the box of its alignment.
    // A header or footer on a margin too small to hold its line away from
    // the paper's edge stands where a word processor puts it, and the
    // margin grows to hold it (the text column then begins below it).
    void PageRules() {
        constexpr int32_t kLine = 288; // a 12-point line
        const bool headerAway = header_ && marginTop_ < rich::kHeaderFromEdge + kLine;
        const bool footerAway = footer_ && marginBottom_ < rich::kHeaderFromEdge + kLine;
        edgePadding_[0] = headerAway ? ";padding-top:" + rich::Points(rich::kHeaderFromEdge) + "pt" : "";
        edgePadding_[1] = footerAway ? ";padding-bottom:" + rich::Points(rich::kHeaderFromEdge) + "pt" : "";
        const int32_t top = headerAway ? rich::kHeaderFromEdge + kLine : marginTop_;
        const int32_t bottom = footerAway ? rich::kHeaderFromEdge + kLine : marginBottom_;
        buffer_ += "@page{size:" + rich::Points(pageWidth_) + "pt " + rich::Points(pageHeight_) +
                   "pt;margin:" + rich::Points(top) + "pt " + rich::Points(marginRight_) +
                   "pt " + rich::Points(bottom) + "pt " + rich::Points(marginLeft_) + "pt;";
        for (const auto *text : {&header_, &footer_}) {
            if (!*text)
                continue;
            const mwhost::HeaderFooter &hf = **text;
            const std::string_view edge = hf.kind == HeaderFooterKind::Header ? "@top-" : "@bottom-";
            const std::pair<const std::vector<mwhost::HeaderFooterPiece> *, std::string_view> parts[] = {
                {&hf.left, "left"}, {&hf.centre, "center"}, {&hf.right, "right"}};
            for (const auto &[pieces, where] : parts)
                if (!pieces->empty())
                    MarginBox(edge, where, *pieces);
        }
        buffer_ += "}\n";
        if (header_ || footer_)
            buffer_ += "@media print{body>header,body>footer,body>header.parts,body>footer.parts{display:none}}\n";
    }

    // One part of a header or footer in its margin box, in the system font
    // at 12 points; bold or italic when the whole part is.
    void MarginBox(std::string_view edge, std::string_view where,
                   const std::vector<mwhost::HeaderFooterPiece> &pieces) {
        buffer_ += edge;
        buffer_ += where;
        buffer_ += "{content:";
        bool bold = true, italic = true;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const mwhost::HeaderFooterPiece &piece = pieces[i];
            if (i)
                buffer_ += ' ';
            bold = bold && piece.bold;
            italic = italic && piece.italic;
            switch (piece.kind) {
            case mwhost::HeaderFooterPiece::Kind::PageNumber: buffer_ += "counter(page)"; break;
            case mwhost::HeaderFooterPiece::Kind::Date: buffer_ += rich::CssString(rich::DateText(now_, utc_)); break;
            case mwhost::HeaderFooterPiece::Kind::Time: buffer_ += rich::CssString(rich::TimeText(now_, utc_)); break;
            case mwhost::HeaderFooterPiece::Kind::Text:
            case mwhost::HeaderFooterPiece::Kind::FileName: buffer_ += rich::CssString(piece.text); break;
            }
        }
        buffer_ += ";font-family:" + rich::FaceFor("Chicago").css + ";font-size:12pt";
        if (bold)
            buffer_ += ";font-weight:bold";
        if (italic)
            buffer_ += ";font-style:italic";
        buffer_ += edgePadding_[edge == "@top-" ? 0 : 1];
        buffer_ += '}';
    }

    void WriteHeaderFooter(const mwhost::HeaderFooter &text) {
        const std::string_view tag = text.kind == HeaderFooterKind::Header ? "header" : "footer";
        // The three parts side by side, the centre one in the middle; a
        // page number, which a screen does not have, as '#'.
        buffer_ += '<';
        buffer_ += tag;
        buffer_ += " class=\"parts\">";
        const std::pair<const std::vector<mwhost::HeaderFooterPiece> *, std::string_view> parts[] = {
            {&text.left, "hl"}, {&text.centre, "hc"}, {&text.right, "hr"}};
        for (const auto &[pieces, part] : parts) {
            buffer_ += "<span class=\"";
            buffer_ += part;
            buffer_ += "\">";
            for (const mwhost::HeaderFooterPiece &piece : *pieces) {
                CharState state;
                state.bold = piece.bold;
                state.italic = piece.italic;
                switch (piece.kind) {
                case mwhost::HeaderFooterPiece::Kind::PageNumber: WriteRun("#", state); break;
                case mwhost::HeaderFooterPiece::Kind::Date: WriteRun(rich::DateText(now_, utc_), state); break;
                case mwhost::HeaderFooterPiece::Kind::Time: WriteRun(rich::TimeText(now_, utc_), state); break;
                case mwhost::HeaderFooterPiece::Kind::Text:
                case mwhost::HeaderFooterPiece::Kind::FileName: WriteRun(piece.text, state); break;
                }
            }
            CloseRun();
            buffer_ += "</span>";
        }
        buffer_ += "</";
        buffer_ += tag;
        buffer_ += ">\n";
        Flush();
    }

    // ---------------------------------------------------------- paragraphs
    int32_t Column() const { return pageWidth_ - marginLeft_ - marginRight_; }

    // The empty paragraphs held back, written where they stand after all.
    void ReleaseEmptyParagraphs() {
        buffer_ += emptyParagraphs_;
        emptyParagraphs_.clear();
    }
    // Something to show in the open paragraph: the empty paragraphs held
    // back stand before it after all.
    void Content() {
        if (emptyParagraphs_.empty())
            return;
        buffer_.insert(paragraphAt_, emptyParagraphs_);
        paragraphAt_ += emptyParagraphs_.size();
        emptyParagraphs_.clear();
    }

    void OpenParagraph(const ParaState &paragraph) {
        paragraphAt_ = buffer_.size();
        inParagraph_ = true;
        wroteSomething_ = false;
        pending_ = false;
        PlanStops(paragraph);
        leftIndent_ = paragraph.leftIndent;
        firstIndent_ = paragraph.firstIndent;
        x_ = paragraph.leftIndent + paragraph.firstIndent;
        rightEdge_ = std::max<int64_t>(Column() - paragraph.rightIndent, leftIndent_ + 720);
        // A document has a few dozen paragraph formats: each one's tag is
        // built once.
        const ParagraphKey key{paragraph.alignment, paragraph.leftIndent, paragraph.rightIndent,
                               paragraph.firstIndent, paragraph.lineSpacing, pitch_, Column()};
        bool build = false;
        std::string &tag = paragraphTags_.Find(key, key.Hash(), build);
        if (build)
            AppendParagraphTag(tag, paragraph);
        buffer_ += tag;
    }

    // What a paragraph's opening tag depends on.
    struct ParagraphKey {
        Alignment alignment = Alignment::Left;
        int32_t leftIndent = 0, rightIndent = 0, firstIndent = 0, lineSpacing = 0;
        uint32_t pitch = 0;
        int32_t column = 0;
        bool operator==(const ParagraphKey &) const = default;
        uint64_t Hash() const {
            const uint64_t a = static_cast<uint32_t>(leftIndent) | uint64_t{static_cast<uint32_t>(rightIndent)} << 32;
            const uint64_t b = static_cast<uint32_t>(firstIndent) | uint64_t{static_cast<uint32_t>(lineSpacing)} << 32;
            const uint64_t c = pitch | uint64_t{static_cast<uint32_t>(column)} << 32;
            return rich::MixKey(a ^ rich::MixKey(b ^ rich::MixKey(c ^ static_cast<uint64_t>(alignment))));
        }
    };

    // The <p> of a paragraph format, with the pitch in force (pitch_).
    void AppendParagraphTag(std::string &out, const ParaState &paragraph) const {
        std::string style;
        if (paragraph.alignment != Alignment::Left)
            style += "text-align:" + std::string(AlignValue(paragraph.alignment)) + ";";
        // Exact measures for print and wide screens, and their shares of
        // the column for narrow ones (never reaching out of it there).
        const int64_t column = Column();
        const int64_t width = column - std::max(0, paragraph.leftIndent) -
                              std::max(0, paragraph.rightIndent);
        if (paragraph.leftIndent != 0)
            style += "--l:" + rich::Points(paragraph.leftIndent) + "pt;--lq:" +
                     Share(paragraph.leftIndent, column) + ";";
        if (paragraph.rightIndent != 0)
            style += "--r:" + rich::Points(paragraph.rightIndent) + "pt;--rq:" +
                     Share(paragraph.rightIndent, column) + ";";
        if (paragraph.firstIndent != 0) {
            style += "--f:" + rich::Points(paragraph.firstIndent) + "pt;";
            const int64_t first = paragraph.firstIndent < 0
                                      ? -std::min<int64_t>(-paragraph.firstIndent,
                                                           std::max(0, paragraph.leftIndent))
                                      : paragraph.firstIndent;
            if (first != 0)
                style += "--fq:" + std::string(first < 0 ? "-" : "") +
                         Share(first < 0 ? -first : first, width) + ";";
        }
        // The pitch of the paragraph's stored lines where the document has
        // them, else one from its spacing.
        if (pitch_ > 0)
            style += "line-height:" + std::to_string(pitch_) + "pt;";
        else if (paragraph.lineSpacing != 240 && paragraph.lineSpacing > 0)
            style += "line-height:" + LineHeight(paragraph.lineSpacing) + ";";
        out += "<p";
        if (!style.empty()) {
            style.pop_back();
            out += " style=\"" + style + "\"";
        }
        out += '>';
    }

    // The stops the tabs of this paragraph can go to, by position, one per
    // position (the first the document gives); and the left indent itself
    // on a first line that hangs out to the left of it. A document usually
    // keeps its tab list for many paragraphs, so the list is sorted only
    // when it changes.
    void PlanStops(const ParaState &paragraph) {
        if (!(paragraph.tabs == tabsSeen_)) {
            tabsSeen_ = paragraph.tabs;
            rich::SortStops(paragraph.tabs, sorted_);
            sorted_.erase(std::unique(sorted_.begin(), sorted_.end(),
                                      [](const TabStop &a, const TabStop &b) {
                                          return a.position == b.position;
                                      }),
                          sorted_.end());
        }
        hangingStop_ = paragraph.firstIndent < 0;
    }

    // The default stop after where the text stands, counted from the margin.
    int64_t NextDefaultStop() const {
        return x_ < 0 ? 0 : (x_ / kDefaultTabInterval + 1) * kDefaultTabInterval;
    }

    // The stop a tab goes to from where the text stands: the first to its
    // right (at least a little), or none past the last.
    const TabStop *NextStop() {
        constexpr int32_t kMinimumAdvance = 20;
        if (hangingStop_ && x_ + kMinimumAdvance <= leftIndent_) {
            const auto it = std::upper_bound(sorted_.begin(), sorted_.end(), x_ + kMinimumAdvance - 1,
                                             [](int64_t x, const TabStop &s) { return x < s.position; });
            if (it == sorted_.end() || it->position >= leftIndent_) {
                indentStop_ = TabStop{};
                indentStop_.position = leftIndent_;
                return &indentStop_;
            }
        }
        const auto it = std::upper_bound(sorted_.begin(), sorted_.end(), x_ + kMinimumAdvance - 1,
                                         [](int64_t x, const TabStop &s) { return x < s.position; });
        return it == sorted_.end() ? nullptr : &*it;
    }

    // A tab that lands on `position` (twips from the margin) from anywhere
    // left of it on its line: its tab-size is the position's distance from
    // the paragraph's content edge. At or left of that edge, a bare tab of
    // any size does (from a hanging first line it goes to the edge).
    void WriteTabTo(int64_t position, char32_t leader, const CharState &state) {
        const int64_t size = position - leftIndent_;
        if (size <= 0 && leader == 0) {
            WriteRun("\t", state);
            return;
        }
        if (!InRun(state)) {
            OpenRun(state);
        }
        buffer_ += "<span class=\"t"sv;
        buffer_ += LeaderClass(leader);
        buffer_ += "\" style=\"--t:"sv;
        rich::AppendPoints(buffer_, std::max<int64_t>(size, 20));
        buffer_ += "pt\">\t</span>"sv;
        wroteSomething_ = true;
    }

    void AddPending(std::string_view utf8, const CharState &state) {
        if (utf8.empty())
            return;
        if (pendingCount_ != 0 && pendingStore_[pendingCount_ - 1].second == state) {
            pendingStore_[pendingCount_ - 1].first.append(utf8);
        } else if (pendingCount_ < pendingStore_.size()) {
            // A piece kept from an earlier block, with its storage.
            auto &[text, kept] = pendingStore_[pendingCount_++];
            text.assign(utf8);
            kept = state;
        } else {
            pendingStore_.emplace_back(std::string(utf8), state);
            ++pendingCount_;
        }
        pendingBytes_ += utf8.size();
        // A block longer than a line would wrap inside itself; such text
        // flows on as it is, after a tab to the stop.
        if (pendingBytes_ > 1024)
            FlushPending();
    }

    // The text after a right, centre or decimal stop, in a block that ends
    // at, is centred on, or (for the part before the point) ends at the
    // stop.
    void FlushPending() {
        if (!pending_)
            return;
        pending_ = false;
        int64_t width = 0;
        for (const auto &[text, state] : PendingText())
            width += EstimateWidth(text, state, true);
        const TabStop &stop = pendingStop_;
        if (pendingBytes_ > 1024 || width == 0) {
            WriteTabTo(stop.position, stop.leader, pendingState_);
            x_ = stop.position;
        } else {
            const int64_t begin =
                stop.kind == TabKind::Centre ? stop.position - width / 2 : stop.position - width;
            // Only from left of where the block begins does a tab reach it;
            // from further on the block follows the text, as a word
            // processor moves text that does not fit before its stop.
            if (begin > x_ && begin > leftIndent_)
                WriteTabTo(begin, stop.leader, pendingState_), x_ = begin;
            CloseRun();
            if (stop.kind == TabKind::Centre) {
                const int64_t typical = CentreBlock(width);
                x_ += width / 2 + typical / 2;
            } else {
                buffer_ += "<span class=\"tb r\" style=\"--w:"sv;
                rich::AppendPoints(buffer_, width);
                buffer_ += "pt\">"sv;
                for (const auto &[text, state] : PendingText())
                    WriteRun(text, state);
                CloseRun();
                buffer_ += "</span>"sv;
                x_ += width;
            }
        }
        if (pendingBytes_ > 1024 || width == 0)
            for (const auto &[text, state] : PendingText())
                WriteText(text, state);
        pendingCount_ = 0;
        pendingBytes_ = 0;
    }

    // The text after a centre stop. Its box must end where its text ends,
    // for a tab after it (one past the last stop, say) goes to the next
    // stop after the text's real end, as in a word processor. So: half the
    // block's width as padding, which takes the box to the stop; the text
    // centred on a point there (a flex box of no width, overflowing to both
    // sides alike); then the same text at half its size, not shown, which
    // makes the box end where the text does, whatever its real width. Less
    // 0.14 em: a browser skips a stop nearer than half a space (a word
    // processor does not), so the box ends that much early.
    // Gives the text's typical width, measured as it is written.
    int64_t CentreBlock(int64_t width) {
        buffer_ += "<span class=\"tb c\" style=\"--w:"sv;
        rich::AppendPoints(buffer_, width);
        buffer_ += "pt\"><span class=\"cv\"><span class=\"cw\">"sv;
        int64_t typical = 0;
        for (const auto &[text, state] : PendingText())
            typical += ScaledWidth(WriteRun<true>(text, state), state);
        CloseRun();
        buffer_ += "</span></span><span class=\"hh\" aria-hidden=\"true\" style=\"margin-right:-"sv;
        buffer_ += rich::Points(static_cast<int64_t>(pendingStore_.front().second.halfPoints) * 14 / 10);
        buffer_ += "pt\">"sv;
        for (const auto &[text, state] : PendingText()) {
            buffer_ += RunTag(state, true);
            AppendEscaped(buffer_, text);
            buffer_ += "</span>"sv;
        }
        buffer_ += "</span></span>"sv;
        return typical;
    }

    size_t FindAlignChar(std::string_view utf8) const {
        // An ASCII byte is always a character of its own in UTF-8 (no
        // sequence, well-formed or not, takes one in), so an ASCII
        // character is found by its byte.
        if (alignOn_ < 0x80)
            return utf8.find(static_cast<char>(alignOn_));
        std::string_view rest = utf8;
        while (!rest.empty()) {
            const size_t at = utf8.size() - rest.size();
            if (rich::NextCodePoint(rest) == alignOn_)
                return at;
        }
        return std::string_view::npos;
    }

    // Text in the flow, with where it leaves the line (a line that runs
    // past the right indent goes on from the left indent).
    void WriteText(std::string_view utf8, const CharState &state) {
        x_ += ScaledWidth(WriteRun<true>(utf8, state), state);
        const int64_t line = rightEdge_ - leftIndent_;
        if (x_ > rightEdge_)
            x_ = leftIndent_ + (x_ - rightEdge_) % line;
    }

    void CloseParagraph() {
        if (!inParagraph_)
            return;
        FlushPending();
        CloseRun();
        if (pictureHere_) {
            pictureHere_ = false;
        } else if (skipBlank_ > 0) {
            // A blank paragraph a picture covers: left out.
            if (!wroteSomething_ && paragraphAt_ < buffer_.size() && buffer_.compare(paragraphAt_, 2, "<p") == 0) {
                buffer_.resize(paragraphAt_);
                --skipBlank_;
                inParagraph_ = false;
                return;
            }
            skipBlank_ = 0;
        }
        // An empty paragraph holds a line; so does an empty last line.
        if (!wroteSomething_ || lineBreakLast_)
            buffer_ += "<br/>"sv;
        buffer_ += "</p>\n"sv;
        inParagraph_ = false;
        lineBreakLast_ = false;
        if (!wroteSomething_) {
            // Held back until it is known whether a page break follows.
            emptyParagraphs_.append(buffer_, paragraphAt_, std::string::npos);
            buffer_.resize(paragraphAt_);
            // More than a few pages of them are the document's own.
            if (emptyParagraphs_.size() > rich::kHeldEmptyBytes)
                ReleaseEmptyParagraphs();
            Flush();
            return;
        }
        wroteBody_ = true;
        Flush();
    }

    // ---------------------------------------------------------- runs
    // The font of a run: a class for the document's fonts, else the face.
    bool FontClass(const CharState &state) const {
        const auto it = fonts_.find(state.fontNumber);
        return it != fonts_.end() && it->second == state.fontName;
    }

    // Sub- and superscripts keep their size; their baseline moves.
    // `half`: at half the size, on the baseline (for text not shown that
    // holds half its width).
    std::string RunStyle(const CharState &state, bool half = false) const {
        std::string style;
        if (!FontClass(state))
            style = "font-family:" + rich::FaceFor(state.fontNumber, state.fontName).css + ";";
        style += "font-size:" + rich::Points(static_cast<int64_t>(state.halfPoints) * (half ? 5 : 10)) + "pt";
        if (half)
            return style;
        if (const int shift = ScriptShift(state))
            style += ";vertical-align:" + rich::Points(static_cast<int64_t>(shift) * 10) + "pt";
        return style;
    }

    // A run's opening tag depends on its state and the font table alone;
    // a document uses a few dozen states over and over, so each one's tag
    // is built once (and all of them again after a new font table).
    struct RunKey {
        CharState state;
        bool half = false;
        bool operator==(const RunKey &) const = default;
    };
    // A state to look up, without a copy of it.
    struct RunProbe {
        const CharState &state;
        bool half;
        bool operator==(const RunKey &key) const { return key.half == half && key.state == state; }
        operator RunKey() const { return RunKey{state, half}; }
    };

    // The kept markup of a run in `state` (`half`: see RunStyle). A shown
    // run's is "</span>" and its opening tag, so that a run that follows
    // another closes that one and opens in one piece.
    static constexpr std::string_view kCloseRun = "</span>";
    const std::string &RunMarkup(const CharState &state, bool half) {
        bool build = false;
        std::string &markup = runTags_.Find(RunProbe{state, half}, rich::CharStateHash(state) ^ half, build);
        if (build) {
            if (!half)
                markup += kCloseRun;
            AppendOpenTag(markup, state, half);
        }
        return markup;
    }
    std::string_view RunTag(const CharState &state, bool half) {
        const std::string &markup = RunMarkup(state, half);
        return half ? std::string_view(markup) : std::string_view(markup).substr(kCloseRun.size());
    }

    void ForgetRunTags() { runTags_.Clear(); }

    // A run in `state` begins, and the open one, if any, ends.
    void OpenRun(const CharState &state) {
        const std::string &markup = RunMarkup(state, false);
        if (inRun_)
            buffer_ += markup;
        else
            buffer_.append(markup, kCloseRun.size());
        // Assigned, not made anew, so that the name keeps its storage.
        run_ = state;
        inRun_ = true;
    }

    void AppendOpenTag(std::string &out, const CharState &state, bool half = false) const {
        using namespace std::string_view_literals;
        // The classes go straight into the output, each followed by a
        // space; the last space becomes the attribute's closing quote, and
        // without any class the attribute is taken back.
        out += "<span"sv;
        const size_t mark = out.size();
        out += " class=\""sv;
        const size_t first = out.size();
        if (FontClass(state)) {
            out += 'f';
            AppendNumber(out, state.fontNumber);
            out += ' ';
        }
        if (state.bold) out += "b "sv;
        if (state.italic) out += "i "sv;
        if (state.underline) out += "u "sv;
        if (state.outline) out += "o "sv;
        if (state.shadow) out += "s "sv;
        if (out.size() == first)
            out.resize(mark);
        else
            out.back() = '"';
        // Font names reach the attribute as CSS strings; the attribute
        // itself escapes what is left of markup.
        out += " style=\""sv;
        AppendEscaped(out, RunStyle(state, half));
        out += "\">"sv;
    }

    void CloseRun() {
        if (inRun_) {
            buffer_ += kCloseRun;
            inRun_ = false;
        }
    }

    // Measured: the text's typical width as well (see AppendEscapedText).
    template <bool kMeasured = false> int64_t WriteRun(std::string_view utf8, const CharState &state) {
        if (utf8.empty())
            return 0;
        if (!InRun(state)) {
            OpenRun(state);
        }
        const int64_t thousandths = AppendEscapedText<kMeasured>(buffer_, utf8);
        wroteSomething_ = true;
        if (buffer_.size() > 16384)
            Flush();
        return thousandths;
    }

    // What stands in the buffer is complete output; it is written in
    // blocks. While the title waits for the text's first words, the head
    // stays in memory, up to a block.
    void Flush() {
        if (titleFromText_) {
            if (buffer_.size() < 65536)
                return;
            FinishTitle();
            return;
        }
        output_.Commit();
    }

    std::string title_;
    std::map<uint16_t, std::string> fonts_;
    mwhost::FontTable fontTable_;  // for the pictures' text
    // Pictures: blank paragraphs still to leave out, a picture in the open
    // paragraph, and where that paragraph's markup begins.
    uint32_t skipBlank_ = 0;
    bool pictureHere_ = false;
    bool pictures_ = false;  // the document has pictures (their style rule is written)

    std::string lang_;
    int64_t now_ = 0;
    bool utc_ = false;
    bool titleFromText_ = false;
    size_t titleAt_ = std::string::npos;
    std::string titleWords_;
    size_t titleWordCount_ = 0;
    static constexpr size_t kTitleWords = 8, kTitleBytes = 80;

    int32_t pageWidth_ = 12240, pageHeight_ = 15840;
    int32_t marginLeft_ = 1440, marginRight_ = 1440, marginTop_ = 1440, marginBottom_ = 1440;
    std::string edgePadding_[2]; // the header's and the footer's margin boxes, away from the edge

    bool keepLines_ = false;
    bool inParagraph_ = false;
    bool wroteSomething_ = false;
    bool wroteBody_ = false;   // a paragraph with something in it has been written
    // The open paragraph as it is laid out, and where its tag begins in the
    // buffer.
    ParaState shown_;
    size_t paragraphAt_ = 0;
    uint32_t pitch_ = 0;       // points; 0: no stored line has told it
    uint32_t linesInParagraph_ = 0;
    bool lineBreakLast_ = false;
    std::string emptyParagraphs_; // held back: before a page break they go
    // Where the text stands, estimated, in twips from the margin.
    int64_t x_ = 0;
    int32_t leftIndent_ = 0, firstIndent_ = 0;
    int64_t rightEdge_ = 9360;
    std::vector<TabStop> tabsSeen_, sorted_;
    bool hangingStop_ = false;
    TabStop indentStop_;
    // The text after a right, centre or decimal tab, until its end is known.
    bool pending_ = false;
    TabStop pendingStop_;
    CharState pendingState_;
    // Its pieces: the first pendingCount_ of pendingStore_, whose entries
    // are kept for their storage from one block to the next.
    std::vector<std::pair<std::string, CharState>> pendingStore_;
    size_t pendingCount_ = 0;
    std::span<const std::pair<std::string, CharState>> PendingText() const {
        return {pendingStore_.data(), pendingCount_};
    }
    size_t pendingBytes_ = 0;
    char32_t alignOn_ = '.';
    // The state of the open run, when inRun_.
    CharState run_;
    bool inRun_ = false;
    bool InRun(const CharState &state) const { return inRun_ && run_ == state; }
    rich::MarkupCache<RunKey> runTags_;
    rich::MarkupCache<ParagraphKey> paragraphTags_;
};

} // namespace
} // namespace mwcli

MWMAC_WRITER(mwcli::WriterFormat{"html", {".html", ".htm", ".xhtml"}, "standalone HTML5 (UTF-8, embedded CSS)",
                                 [](std::ostream &out, const mwcli::WriterOptions &options) {
                                     return std::make_unique<mwcli::HtmlWriter>(out, options);
                                 }});
