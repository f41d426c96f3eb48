// The HTML writer: one standalone HTML5 file, UTF-8, its CSS embedded, no
// script and nothing fetched from elsewhere.
//
// Paragraphs are <p> elements. A paragraph with tab stops is a one-row CSS
// grid whose column lines stand at the stops, and each piece of text after
// a tab is a grid item placed at its stop: a left stop starts the text
// there (and wraps between the stop and the right indent, as the text of
// a hanging indent does), a right stop ends it there, a centre stop centres it there, and a
// decimal stop puts the part before the point to the left of the stop (in
// a box of no width whose content overflows to the left, so that it keeps
// its place on the line's baseline). A
// leader is a row of leader characters from the end of the text before
// it up to the stop, hidden under the text by the text's background. Tabs
// without a stop of their own advance to the default stops (every half
// inch) through tab-size.
//
// The header and footer texts of the document setup become <header> and
// <footer> (placed above and below the body on screen) and @page margin
// boxes for printing. They are the only part of the output held back: the
// page rules go into the <style> of the document head, which is written
// when the first paragraph arrives.

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "mwmac_host/safe_text.h"
#include "rich_text.h"
#include "writer.h"

namespace mwcli {
namespace {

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
    for (int b = 0x20; b < 0x7F; ++b)
        plain[b] = b != '&' && b != '<' && b != '>' && b != '"' && b != '\'';
    plain['\t'] = true;
    return plain;
}();

void AppendEscaped(std::string &out, std::string_view utf8) {
    while (!utf8.empty()) {
        // Stretches of plain bytes go in one piece.
        size_t plain = 0;
        while (plain < utf8.size() && kPlainBytes[static_cast<uint8_t>(utf8[plain])])
            ++plain;
        out.append(utf8.data(), plain);
        utf8.remove_prefix(plain);
        if (utf8.empty())
            break;
        const char32_t c = rich::Printable(rich::NextCodePoint(utf8));
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: rich::AppendUtf8(out, c);
        }
    }
}

std::string_view AlignValue(Alignment alignment) {
    switch (alignment) {
    case Alignment::Right: return "right";
    case Alignment::Centre: return "center";
    case Alignment::Justify: return "justify";
    case Alignment::Left: break;
    }
    return "left";
}

std::string_view LeaderClass(char32_t leader) {
    switch (leader) {
    case '-': return "lead hy";
    case '_': return "lead ul";
    default: return "lead dot";
    }
}

constexpr std::string_view kStyle = R"(:root{color-scheme:light}
html{background:#fff;color:#000}
body{margin:0 auto;max-width:6.5in;padding:.5in 1em;display:flex;flex-direction:column;font:12pt serif}
body>header{order:-1;border-bottom:1px solid #ccc;margin-bottom:12pt}
body>main{order:0}
body>footer{order:1;border-top:1px solid #ccc;margin-top:12pt}
header,footer{white-space:pre-wrap;tab-size:36pt}
p{margin:0;white-space:pre-wrap;tab-size:36pt;line-height:1.2;overflow-wrap:break-word}
p.tabs{display:grid;align-items:baseline;grid-auto-rows:minmax(1.2em,auto)}
p.tabs>*{grid-row:1;min-width:0}
.seg{justify-self:stretch;position:relative;z-index:1}
.at{justify-self:start;width:max-content;white-space:pre;text-indent:0}
.at.l{justify-self:stretch;width:auto;white-space:pre-wrap}
.at.r{transform:translateX(-100%)}
.at.c{transform:translateX(-50%)}
.at.d>.int{display:inline-flex;width:0;justify-content:flex-end;white-space:pre}
.lead{position:relative;z-index:0;overflow:hidden;white-space:pre;text-indent:0;letter-spacing:.15em}
.lead.dot::after{content:"................................................................................................................................................................................................................................................................"}
.lead.hy::after{content:"----------------------------------------------------------------------------------------------------------------------------------------------------------------"}
.lead.ul::after{content:"________________________________________________________________________________________________________________________________________________________________"}
p.leaders .seg>span,p.leaders .seg>.int>span{background:#fff;-webkit-print-color-adjust:exact;print-color-adjust:exact}
.b{font-weight:bold}
.i{font-style:italic}
.u{text-decoration:underline}
.o{-webkit-text-stroke:.04em currentColor;-webkit-text-fill-color:transparent}
.s{text-shadow:.07em .07em 0 #888}
.sub{vertical-align:sub}
.sup{vertical-align:super}
.pb{display:block;border-top:1px dashed #999;margin:12pt 0}
@media print{
body{display:block;max-width:none;margin:0;padding:0}
.pb{break-after:page;border:0;margin:0}
}
)";

class HtmlWriter final : public mwhost::EventSink {
public:
    explicit HtmlWriter(std::ostream &out) : output_(out) {}

    void DocumentBegin(const mwhost::DocumentInfo &info) override { title_ = mwhost::ValidUtf8(info.name); }

    void FontTableDone(const mwhost::FontTable &table) override {
        fonts_ = rich::DocumentFonts(table);
        ForgetRunTags();
    }

    void HeaderFooter(const mwhost::HeaderFooter &text) override {
        if (!started_) {
            (text.kind == HeaderFooterKind::Header ? header_ : footer_) = text;
            return;
        }
        // A later setup record: its text stands where the record stands.
        CloseParagraph();
        WriteHeaderFooter(text);
    }

    void ParagraphBegin(const ParaState &paragraph) override {
        Start();
        CloseParagraph();
        OpenParagraph(paragraph);
    }

    void Text(std::string_view utf8, const CharState &state) override {
        if (!inParagraph_)
            ParagraphBegin(ParaState{});
        while (!utf8.empty()) {
            if (decimalPending_) {
                // The part before the point goes left of the stop.
                const size_t point = FindAlignChar(utf8);
                if (point == std::string_view::npos) {
                    WriteRun(utf8, state);
                    return;
                }
                WriteRun(utf8.substr(0, point), state);
                CloseRun();
                buffer_ += "</span>";
                decimalPending_ = false;
                utf8.remove_prefix(point);
                continue;
            }
            WriteRun(utf8, state);
            return;
        }
    }

    void Tab(const CharState &state) override {
        if (!inParagraph_)
            ParagraphBegin(ParaState{});
        if (nextStop_ < stops_.size()) {
            OpenSegment(stops_[nextStop_++], state);
        } else {
            WriteRun("\t", state);
        }
    }

    void ParagraphEnd(const ParaState &) override { CloseParagraph(); }

    void PageBreak() override {
        Start();
        if (inParagraph_) {
            CloseRun();
            buffer_ += "<span class=\"pb\"></span>";
            wroteSomething_ = true;
        } else {
            buffer_ += "<div class=\"pb\"></div>\n";
        }
        Flush();
    }

    void DocumentEnd(const mwhost::DocumentSummary &) override {
        Start();
        CloseParagraph();
        buffer_ += "</main>\n</body>\n</html>\n";
        output_.Finish();
    }

public:
    bool ShouldStop() const override { return !output_.good(); }

private:
    // ---------------------------------------------------------- head
    void Start() {
        if (started_)
            return;
        started_ = true;
        buffer_ += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                   "<meta name=\"generator\" content=\"mwmac\">\n"
                   "<meta name=\"viewport\" content=\"width=device-width\">\n<title>";
        AppendEscaped(buffer_, title_);
        buffer_ += "</title>\n<style>\n";
        buffer_ += kStyle;
        if (fonts_.empty())
            fonts_ = rich::DocumentFonts(mwhost::FontTable{});
        ForgetRunTags();
        for (const auto &[number, name] : fonts_)
            buffer_ += ".f" + std::to_string(number) + "{font-family:" + rich::FaceFor(name).css +
                       "}\n";
        PageRules();
        buffer_ += "</style>\n</head>\n<body>\n";
        if (header_)
            WriteHeaderFooter(*header_);
        if (footer_)
            WriteHeaderFooter(*footer_);
        buffer_ += "<main>\n";
        header_.reset();
        footer_.reset();
        Flush();
    }

    // The printed page: letter paper, inch margins, and the header and
    // footer texts in the margin boxes by their alignment.
    void PageRules() {
        buffer_ += "@page{size:8.5in 11in;margin:1in;";
        for (const auto *text : {&header_, &footer_}) {
            if (!*text)
                continue;
            const mwhost::HeaderFooter &hf = **text;
            const bool top = hf.kind == HeaderFooterKind::Header;
            std::string where;
            switch (hf.paragraph.alignment) {
            case Alignment::Centre: where = "center"; break;
            case Alignment::Right: where = "right"; break;
            default: where = "left"; break;
            }
            buffer_ += top ? "@top-" : "@bottom-";
            buffer_ += where;
            buffer_ += "{content:";
            std::string plain = hf.PlainText();
            std::replace(plain.begin(), plain.end(), '\t', ' ');
            buffer_ += rich::CssString(plain);
            if (!hf.runs.empty()) {
                const CharState &first = hf.runs.front().state;
                buffer_ += ";font-family:" + rich::FaceFor(first.fontName).css;
                buffer_ += ";font-size:" + rich::Points(first.halfPoints * 10) + "pt";
                if (first.bold)
                    buffer_ += ";font-weight:bold";
                if (first.italic)
                    buffer_ += ";font-style:italic";
                if (first.underline)
                    buffer_ += ";text-decoration:underline";
            }
            buffer_ += '}';
        }
        buffer_ += "}\n";
        if (header_ || footer_)
            buffer_ += "@media print{body>header,body>footer{display:none}}\n";
    }

    void WriteHeaderFooter(const mwhost::HeaderFooter &text) {
        const std::string_view tag = text.kind == HeaderFooterKind::Header ? "header" : "footer";
        buffer_ += '<';
        buffer_ += tag;
        if (text.paragraph.alignment != Alignment::Left) {
            buffer_ += " style=\"text-align:";
            buffer_ += AlignValue(text.paragraph.alignment);
            buffer_ += '"';
        }
        buffer_ += '>';
        for (const mwhost::Run &run : text.runs)
            WriteRun(run.kind == mwhost::Run::Kind::Tab ? std::string_view("\t")
                                                         : std::string_view(run.text),
                     run.state);
        CloseRun();
        buffer_ += "</";
        buffer_ += tag;
        buffer_ += ">\n";
        Flush();
    }

    // ---------------------------------------------------------- paragraphs
    void OpenParagraph(const ParaState &paragraph) {
        inParagraph_ = true;
        wroteSomething_ = false;
        decimalPending_ = false;
        PlanStops(paragraph);
        const bool grid = !stops_.empty();
        std::string style;
        if (paragraph.alignment != Alignment::Left)
            style += "text-align:" + std::string(AlignValue(paragraph.alignment)) + ";";
        if (!grid && paragraph.leftIndent != 0)
            style += "margin-left:" + rich::Points(paragraph.leftIndent) + "pt;";
        if (paragraph.rightIndent != 0)
            style += "margin-right:" + rich::Points(paragraph.rightIndent) + "pt;";
        if (paragraph.firstIndent != 0)
            style += "text-indent:" + rich::Points(paragraph.firstIndent) + "pt;";
        if (paragraph.lineSpacing != 240 && paragraph.lineSpacing > 0)
            style += "line-height:" + LineHeight(paragraph.lineSpacing) + ";";
        buffer_ += "<p";
        if (grid) {
            const bool leaders = std::any_of(stops_.begin(), stops_.end(),
                                             [](const TabStop &s) { return s.leader != 0; });
            buffer_ += leaders ? " class=\"tabs leaders\"" : " class=\"tabs\"";
            style += "grid-template-columns:";
            int32_t previous = 0;
            for (int32_t line : lines_) {
                style += rich::Points(line - previous) + "pt ";
                previous = line;
            }
            style += "minmax(0,1fr);";
        }
        if (!style.empty()) {
            style.pop_back();
            buffer_ += " style=\"" + style + "\"";
        }
        buffer_ += '>';
        if (grid) {
            buffer_ += "<span class=\"seg\" style=\"grid-column:1/-1";
            if (paragraph.leftIndent != 0)
                buffer_ += ";margin-left:" + rich::Points(paragraph.leftIndent) + "pt";
            buffer_ += "\">";
            segmentOpen_ = true;
            segmentStart_ = paragraph.leftIndent + paragraph.firstIndent;
        }
    }

    // The stops that the tabs of this paragraph go to, in order: those to
    // the right of where the first line starts, and the left indent itself
    // when the first line hangs out to the left of it.
    void PlanStops(const ParaState &paragraph) {
        stops_.clear();
        lines_.clear();
        nextStop_ = 0;
        const int32_t start = paragraph.leftIndent + paragraph.firstIndent;
        for (const TabStop &stop : paragraph.tabs)
            if (stop.position > start)
                stops_.push_back(stop);
        if (paragraph.firstIndent < 0 &&
            std::none_of(stops_.begin(), stops_.end(), [&](const TabStop &s) {
                return s.position <= paragraph.leftIndent;
            })) {
            TabStop indent;
            indent.position = paragraph.leftIndent;
            stops_.push_back(indent);
        }
        std::stable_sort(stops_.begin(), stops_.end(),
                         [](const TabStop &a, const TabStop &b) { return a.position < b.position; });
        // One stop per position: the first the document gives.
        stops_.erase(std::unique(stops_.begin(), stops_.end(),
                                 [](const TabStop &a, const TabStop &b) {
                                     return a.position == b.position;
                                 }),
                     stops_.end());
        for (const TabStop &stop : stops_)
            if (stop.position > 0)
                lines_.push_back(stop.position);
    }

    // The grid line (1 for the left edge) of a position.
    int LineOf(int32_t position) const {
        const auto it = std::find(lines_.begin(), lines_.end(), position);
        return it == lines_.end() ? 1 : static_cast<int>(it - lines_.begin()) + 2;
    }

    void CloseSegment() {
        CloseRun();
        if (decimalPending_) {
            buffer_ += "</span>";
            decimalPending_ = false;
        }
        if (segmentOpen_) {
            buffer_ += "</span>";
            segmentOpen_ = false;
        }
    }

    void OpenSegment(const TabStop &stop, const CharState &state) {
        CloseSegment();
        const int line = LineOf(stop.position);
        if (stop.leader != 0) {
            // The leader runs from where the previous text starts (covered
            // by that text) up to the stop.
            const int from = segmentStart_ > 0 ? LineOf(segmentStart_) : 1;
            buffer_ += "<span class=\"";
            buffer_ += LeaderClass(stop.leader);
            buffer_ += (FontClass(state) ? " f" + std::to_string(state.fontNumber) : "") +
                       "\" style=\"grid-column:" + std::to_string(from) + "/" +
                       std::to_string(std::max(line, from + 1));
            if (from == 1 && segmentStart_ > 0)
                buffer_ += ";margin-left:" + rich::Points(segmentStart_) + "pt";
            buffer_ += ";" + RunStyle(state) + "\"></span>";
        }
        buffer_ += "<span class=\"seg at";
        switch (stop.kind) {
        case TabKind::Right: buffer_ += " r"; break;
        case TabKind::Centre: buffer_ += " c"; break;
        case TabKind::Decimal: buffer_ += " d"; break;
        case TabKind::Left: buffer_ += " l"; break;
        }
        buffer_ += "\" style=\"grid-column:" + std::to_string(line) + "/-1";
        if (stop.position < 0)
            buffer_ += ";margin-left:" + rich::Points(stop.position) + "pt";
        buffer_ += "\">";
        segmentOpen_ = true;
        segmentStart_ = stop.position;
        if (stop.kind == TabKind::Decimal) {
            buffer_ += "<span class=\"int\">";
            decimalPending_ = true;
            alignOn_ = stop.alignOn ? stop.alignOn : U'.';
        }
        wroteSomething_ = true;
    }

    size_t FindAlignChar(std::string_view utf8) const {
        std::string_view rest = utf8;
        while (!rest.empty()) {
            const size_t at = utf8.size() - rest.size();
            if (rich::NextCodePoint(rest) == alignOn_)
                return at;
        }
        return std::string_view::npos;
    }

    void CloseParagraph() {
        if (!inParagraph_)
            return;
        const bool grid = segmentOpen_;
        CloseSegment();
        if (!wroteSomething_ && !grid)
            buffer_ += "<br>";
        buffer_ += "</p>\n";
        inParagraph_ = false;
        stops_.clear();
        lines_.clear();
        Flush();
    }

    // ---------------------------------------------------------- runs
    // The font of a run: a class for the document's fonts, else the face.
    bool FontClass(const CharState &state) const {
        const auto it = fonts_.find(state.fontNumber);
        return it != fonts_.end() && it->second == state.fontName;
    }

    std::string RunStyle(const CharState &state) const {
        int64_t size = static_cast<int64_t>(state.halfPoints) * 10;
        if (state.vertical() != mwhost::VerticalPosition::Normal)
            size = size * 3 / 4;
        std::string style;
        if (!FontClass(state))
            style = "font-family:" + rich::FaceFor(state.fontName).css + ";";
        return style + "font-size:" + rich::Points(size) + "pt";
    }

    // A run's opening tag depends on its state and the font table alone;
    // a document uses a few dozen states over and over, so the tags of
    // recent ones are kept.
    struct RunTag {
        bool valid = false;
        CharState state;
        std::string tag;
    };
    static constexpr size_t kRunTags = 64;

    static size_t RunTagSlot(const CharState &state) {
        size_t key = state.fontNumber * 31u + state.halfPoints;
        key = key * 2 + state.bold;
        key = key * 2 + state.italic;
        key = key * 2 + state.underline;
        key = key * 2 + state.outline;
        key = key * 2 + state.shadow;
        key = key * 2 + state.subscript;
        key = key * 2 + state.superscript;
        return (key ^ (key >> 7)) % kRunTags;
    }

    void ForgetRunTags() {
        for (RunTag &t : runTags_)
            t.valid = false;
    }

    void OpenRun(const CharState &state) {
        RunTag &slot = runTags_[RunTagSlot(state)];
        if (!slot.valid || !(slot.state == state)) {
            slot.tag.clear();
            AppendOpenTag(slot.tag, state);
            slot.state = state;
            slot.valid = true;
        }
        buffer_ += slot.tag;
        run_ = state;
    }

    void AppendOpenTag(std::string &out, const CharState &state) const {
        std::string classes;
        if (FontClass(state))
            classes += "f" + std::to_string(state.fontNumber) + " ";
        if (state.bold) classes += "b ";
        if (state.italic) classes += "i ";
        if (state.underline) classes += "u ";
        if (state.outline) classes += "o ";
        if (state.shadow) classes += "s ";
        switch (state.vertical()) {
        case mwhost::VerticalPosition::Subscript: classes += "sub "; break;
        case mwhost::VerticalPosition::Superscript: classes += "sup "; break;
        case mwhost::VerticalPosition::Normal: break;
        }
        out += "<span";
        if (!classes.empty()) {
            classes.pop_back();
            out += " class=\"" + classes + "\"";
        }
        // Font names reach the attribute as CSS strings; the attribute
        // itself escapes what is left of markup.
        out += " style=\"";
        AppendEscaped(out, RunStyle(state));
        out += "\">";
    }

    void CloseRun() {
        if (run_) {
            buffer_ += "</span>";
            run_.reset();
        }
    }

    void WriteRun(std::string_view utf8, const CharState &state) {
        if (utf8.empty())
            return;
        if (!run_ || !(*run_ == state)) {
            CloseRun();
            OpenRun(state);
        }
        AppendEscaped(buffer_, utf8);
        wroteSomething_ = true;
        if (buffer_.size() > 16384)
            Flush();
    }

    // What stands in the buffer is complete output; it is written in blocks.
    void Flush() { output_.Commit(); }

    BlockOutput output_;
    std::string &buffer_ = output_.text();
    std::string title_;
    std::map<uint16_t, std::string> fonts_;
    bool started_ = false;
    std::optional<mwhost::HeaderFooter> header_, footer_;

    bool inParagraph_ = false;
    bool wroteSomething_ = false;
    bool segmentOpen_ = false;
    bool decimalPending_ = false;
    char32_t alignOn_ = '.';
    int32_t segmentStart_ = 0;
    std::vector<TabStop> stops_;
    std::vector<int32_t> lines_;
    size_t nextStop_ = 0;
    std::optional<CharState> run_;
    std::array<RunTag, kRunTags> runTags_;
};

} // namespace
} // namespace mwcli

MWMAC_WRITER(mwcli::WriterFormat{"html", {".html", ".htm", ".xhtml"}, "standalone HTML5 (UTF-8, embedded CSS)",
                                 [](std::ostream &out) { return std::make_unique<mwcli::HtmlWriter>(out); }});
