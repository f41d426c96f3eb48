// Fuzz target: the converter's writers (text, HTML, RTF, JSON) on the host
// engine, the filter loaded at run time as the converter loads it.
//
// Input: one control byte, then the file as the converter would read it
// (plain, or in a MacBinary, BinHex or AppleSingle/AppleDouble wrapper).
//   byte 0 % 5   0 text, 1 HTML, 2 RTF, 3 JSON, 4 all four, one after the other
//
// The file goes the converter's way (PrepareDocument, then the engine)
// into the writer. A recording sink sits between the engine and the writer
// and keeps what the document said; the output is then parsed by a strict
// checker of the subset the writer emits and compared with it:
//   - every output is valid UTF-8 (RTF: printable ASCII);
//   - text: exactly the document's text, tabs, paragraph ends, page breaks
//     and header and footer lines, in order;
//   - HTML: every '<' opens or closes a known element with known, quoted
//     attributes; elements balance and no block element sits inside a
//     paragraph; every '&' is one of the five entities the writer uses;
//     the character data of the body, decoded, is the document's text
//     (a picture's inline <svg> is passed over whole, once for each
//     picture the engine told);
//   - RTF: one group, braces balanced, every control word a known one of
//     well-formed shape, \uN followed by its fallback; the text decoded
//     outside the font table, the generator and the pictures' groups
//     (\pict, one for each picture the engine told) is the document's text;
//   - JSON: every line is one JSON object with an "event" member; the
//     events are those the engine told, in order, and the "text" members
//     of text events are the engine's text, byte for byte.
// "The document's text" for the rich writers is what the engine handed out
// in the order the writer places it (header and footer texts that come
// before the first paragraph stand in front of the body; a later one
// replaces an earlier one of its kind), each character as the writers show
// it (controls as U+FFFD), tabs left out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "mwmac_host/container.h"
#include "mwmac_host/engine.h"
#include "mwmac_host/filter.h"
#include "mwmac_host/prepare.h"
#include "mwmac_host/source.h"
#include "rich_text.h"
#include "writer.h"

#ifndef MWMAC_FILTER_PATH
#  error "MWMAC_FILTER_PATH names the filter library to load"
#endif

namespace {

// A name with every character that markup gives a meaning to.
constexpr std::string_view kDocumentName = "in <b>&amp;\"'{\\b}\t.mwd";

[[noreturn]] void Fail(std::string_view writer, const std::string &what, const std::string &output) {
    std::fprintf(stderr, "writer invariant broken (%.*s): %s\n", static_cast<int>(writer.size()), writer.data(),
                 what.c_str());
    const size_t shown = output.size() > 4000 ? 4000 : output.size();
    std::fprintf(stderr, "--- output (%zu bytes, first %zu) ---\n%.*s\n---\n", output.size(), shown,
                 static_cast<int>(shown), output.data());
    std::abort();
}

// ------------------------------------------------------------ what the document said

// Text as the rich writers show it: each code point through Printable,
// tabs left out.
void AppendShown(std::string &out, std::string_view utf8) {
    while (!utf8.empty()) {
        const char32_t c = mwcli::rich::Printable(mwcli::rich::NextCodePoint(utf8));
        if (c != '\t')
            mwcli::rich::AppendUtf8(out, c);
    }
}

// The moment the writers are told for a header's date and time.
constexpr int64_t kNow = 0;

// A header or footer as the rich writers show it: its three parts in
// order (the date and time of the conversion, in RTF as the result of
// their fields; HTML shows a page number as '#', RTF leaves it to its
// reader).
std::string ShownHeaderFooter(const mwhost::HeaderFooter &text, bool html) {
    std::string out;
    using Kind = mwhost::HeaderFooterPiece::Kind;
    for (const auto *part : {&text.left, &text.centre, &text.right}) {
        for (const mwhost::HeaderFooterPiece &piece : *part) {
            switch (piece.kind) {
            case Kind::Text:
            case Kind::FileName: AppendShown(out, piece.text); break;
            case Kind::PageNumber: if (html) out += '#'; break;
            case Kind::Date: AppendShown(out, mwcli::rich::DateText(kNow)); break;
            case Kind::Time: AppendShown(out, mwcli::rich::TimeText(kNow)); break;
            }
        }
    }
    return out;
}

// A header or footer line as the text writer writes it: the parts that
// have pieces, separated by a tab, a page number as '#'.
std::string PlainHeaderFooter(const mwhost::HeaderFooter &text) {
    using Kind = mwhost::HeaderFooterPiece::Kind;
    std::string out;
    bool first = true;
    for (const auto *part : {&text.left, &text.centre, &text.right}) {
        if (part->empty())
            continue;
        if (!first)
            out += '\t';
        first = false;
        for (const mwhost::HeaderFooterPiece &piece : *part) {
            switch (piece.kind) {
            case Kind::Text:
            case Kind::FileName: out += piece.text; break;
            case Kind::PageNumber: out += '#'; break;
            case Kind::Date: out += mwcli::rich::DateText(kNow); break;
            case Kind::Time: out += mwcli::rich::TimeText(kNow); break;
            }
        }
    }
    return out;
}

// Passes every event on to the writer and records what it carries.
class Recorder final : public mwhost::EventSink {
public:
    explicit Recorder(mwhost::EventSink &writer) : writer_(writer) {}

    std::string plain;              // what the text writer must write
    std::string shown;              // the text the HTML writer must show
    std::string shownRtf;           // and the RTF writer
    std::vector<std::string> events;  // JSON event names, in order
    std::vector<std::string> texts;   // the Text events' UTF-8
    std::vector<mwhost::TabStop> tabs; // the tab list last told
    int begun = 0, ended = 0;
    int pictures = 0;                 // Picture events told
    int openParagraphs = 0;
    std::string orderError;

    void DocumentBegin(const mwhost::DocumentInfo &info) override {
        Note("begin");
        ++begun;
        writer_.DocumentBegin(info);
    }
    void SectionStart() override {
        Note("section");
        writer_.SectionStart();
    }
    void FontTableDone(const mwhost::FontTable &table) override {
        Note("fonts");
        writer_.FontTableDone(table);
    }
    void ParagraphBegin(const mwhost::ParaState &p) override {
        // The JSON writer tells a tab list when it changes.
        if (!(p.tabs == tabs)) {
            tabs = p.tabs;
            Note("tabs");
        }
        Note("paragraph");
        if (openParagraphs++ != 0)
            orderError = "a paragraph begins inside a paragraph";
        Start();
        writer_.ParagraphBegin(p);
    }
    void Text(std::string_view utf8, const mwhost::CharState &s) override {
        Note("text");
        InParagraph("text");
        texts.emplace_back(utf8);
        plain += utf8;
        Start();
        AppendShown(shown, utf8);
        AppendShown(shownRtf, utf8);
        writer_.Text(utf8, s);
    }
    void Tab(const mwhost::CharState &s) override {
        Note("tab");
        InParagraph("a tab");
        plain += '\t';
        Start();
        writer_.Tab(s);
    }
    void Hidden(uint32_t code) override {
        Note("hidden");
        writer_.Hidden(code);
    }
    void Picture(const mwhost::PlacedPicture &p) override {
        Note("picture");
        ++pictures;
        writer_.Picture(p);
    }
    void ParagraphEnd(const mwhost::ParaState &p) override {
        Note("paragraphEnd");
        if (--openParagraphs != 0)
            orderError = "a paragraph ends that did not begin";
        plain += '\n';
        writer_.ParagraphEnd(p);
    }
    void PageBreak() override {
        Note("pageBreak");
        plain += '\f';
        Start();
        writer_.PageBreak();
    }
    void HeaderFooter(const mwhost::HeaderFooter &text) override {
        Note(text.kind == mwhost::HeaderFooterKind::Header ? "header" : "footer");
        if (openParagraphs != 0)
            orderError = "a header or footer inside a paragraph";
        // The text writer: a header where it comes, the footers after the body.
        (text.kind == mwhost::HeaderFooterKind::Header ? plain : footers_) += PlainHeaderFooter(text) + '\n';
        const Shown both{ShownHeaderFooter(text, true), ShownHeaderFooter(text, false)};
        if (started_) {
            shown += both.html;
            shownRtf += both.rtf;
        } else {
            (text.kind == mwhost::HeaderFooterKind::Header ? header_ : footer_) = both;
        }
        writer_.HeaderFooter(text);
    }
    void Failure(std::string_view message) override {
        Note("failure");
        writer_.Failure(message);
    }
    void Warning(std::string_view message) override {
        Note("warning");
        writer_.Warning(message);
    }
    void DocumentEnd(const mwhost::DocumentSummary &summary) override {
        Note("end");
        ++ended;
        if (openParagraphs != 0)
            orderError = "the document ends inside a paragraph";
        Start();
        plain += footers_;
        writer_.DocumentEnd(summary);
    }
    bool ShouldStop() const override { return writer_.ShouldStop(); }

private:
    void Note(const char *event) {
        if (ended != 0)
            orderError = std::string(event) + " after the document's end";
        events.emplace_back(event);
    }
    void InParagraph(const char *what) {
        if (openParagraphs != 1)
            orderError = std::string(what) + " outside a paragraph";
    }
    // The rich writers put the held header and footer texts in front of
    // the body when the body starts.
    void Start() {
        if (started_)
            return;
        started_ = true;
        for (const auto *held : {&header_, &footer_}) {
            if (*held) {
                shown += (*held)->html;
                shownRtf += (*held)->rtf;
            }
        }
    }

    struct Shown {
        std::string html, rtf;
    };
    mwhost::EventSink &writer_;
    bool started_ = false;
    std::optional<Shown> header_, footer_;
    std::string footers_;
};

// ------------------------------------------------------------ UTF-8

// The offset of the first byte that breaks UTF-8, or npos.
size_t BadUtf8(std::string_view s) {
    std::string_view rest = s;
    while (!rest.empty()) {
        const size_t at = s.size() - rest.size();
        const char32_t c = mwcli::rich::NextCodePoint(rest);
        // NextCodePoint gives U+FFFD for a bad byte; a real U+FFFD is EF BF BD.
        if (c == mwcli::rich::kReplacement && s.substr(at, s.size() - rest.size() - at) != "\xEF\xBF\xBD")
            return at;
    }
    return std::string_view::npos;
}

// ------------------------------------------------------------ HTML

class HtmlChecker {
public:
    HtmlChecker(std::string_view html, const Recorder &doc) : html_(html), doc_(doc) {}

    void Run() {
        constexpr std::string_view kDoctype = "<!DOCTYPE html>\n";
        if (html_.substr(0, kDoctype.size()) != kDoctype)
            Fail("no doctype at the start");
        pos_ = kDoctype.size();
        while (pos_ < html_.size()) {
            const char c = html_[pos_];
            if (c == '<') {
                Tag();
            } else if (c == '&') {
                Entity();
            } else if (c == '>') {
                Fail("a raw '>' in character data");
            } else {
                Char(c);
                ++pos_;
            }
        }
        if (!stack_.empty())
            Fail("<" + stack_.back() + "> is never closed");
        if (!sawBody_)
            Fail("no <body>");
        std::string expectedTitle;
        AppendShownKeepingTabs(expectedTitle, kDocumentName);
        if (title_ != expectedTitle)
            Fail("the title is \"" + title_ + "\", not the document's name");
        if (svgs_ != doc_.pictures)
            Fail(std::to_string(svgs_) + " pictures drawn of " + std::to_string(doc_.pictures));
        if (body_ != doc_.shown)
            Fail("the body's text differs from the document's:\n  body:     \"" + body_ + "\"\n  document: \"" +
                 doc_.shown + "\"");
    }

private:
    [[noreturn]] void Fail(const std::string &what) const {
        ::Fail("html", what + " (at offset " + std::to_string(pos_) + ")", std::string(html_));
    }

    static void AppendShownKeepingTabs(std::string &out, std::string_view utf8) {
        while (!utf8.empty())
            mwcli::rich::AppendUtf8(out, mwcli::rich::Printable(mwcli::rich::NextCodePoint(utf8)));
    }

    static bool Known(std::string_view name) {
        for (std::string_view k : {"html", "head", "meta", "title", "style", "body", "header", "footer", "main", "p",
                                   "span", "div", "br"})
            if (name == k)
                return true;
        return false;
    }
    static bool Void(std::string_view name) { return name == "meta" || name == "br"; }
    static bool Block(std::string_view name) {
        return name == "p" || name == "div" || name == "header" || name == "footer" || name == "main";
    }

    void Tag() {
        size_t p = pos_ + 1;
        const bool closing = p < html_.size() && html_[p] == '/';
        if (closing)
            ++p;
        const size_t nameStart = p;
        while (p < html_.size() && html_[p] >= 'a' && html_[p] <= 'z')
            ++p;
        const std::string name(html_.substr(nameStart, p - nameStart));
        if (name == "svg" && !closing) {
            // A picture's drawing: passed over whole, inside its picture's
            // <span class="pict"> or <div class="pict">.
            if (stack_.empty() || (stack_.back() != "span" && stack_.back() != "div"))
                Fail("an <svg> outside a picture's element");
            const size_t end = html_.find("</svg>", p);
            if (end == std::string_view::npos)
                Fail("<svg> does not end");
            ++svgs_;
            pos_ = end + 6;
            return;
        }
        if (!Known(name))
            Fail("'<' does not start a known tag");
        if (closing) {
            if (p >= html_.size() || html_[p] != '>')
                Fail("a malformed end tag </" + name);
            if (stack_.empty() || stack_.back() != name)
                Fail("</" + name + "> closes " + (stack_.empty() ? std::string("nothing") : "<" + stack_.back() + ">"));
            stack_.pop_back();
            if (stack_.size() < hiddenDepth_)
                hiddenDepth_ = 0;
            pos_ = p + 1;
            return;
        }
        // Attributes: name="value", the value without '<' or '"', '&' only
        // as an entity.
        while (p < html_.size() && html_[p] == ' ') {
            ++p;
            const size_t attrStart = p;
            while (p < html_.size() && ((html_[p] >= 'a' && html_[p] <= 'z') || html_[p] == '-'))
                ++p;
            const std::string_view attr = html_.substr(attrStart, p - attrStart);
            if (attr != "class" && attr != "style" && attr != "charset" && attr != "name" && attr != "content" &&
                attr != "lang" && attr != "xmlns" && attr != "aria-hidden")
                Fail("an unknown attribute '" + std::string(attr) + "' on <" + name + ">");
            if (p + 1 >= html_.size() || html_[p] != '=' || html_[p + 1] != '"')
                Fail("an attribute value that is not quoted");
            p += 2;
            // The text after a centre stop comes again at half its size,
            // not shown, to hold the box's width: left out of the text.
            if (attr == "class" && html_.substr(p, 3) == "hh\"" && hiddenDepth_ == 0)
                hiddenDepth_ = stack_.size() + 1;
            while (p < html_.size() && html_[p] != '"') {
                if (html_[p] == '<')
                    Fail("a raw '<' in an attribute value");
                if (html_[p] == '&') {
                    const size_t save = pos_;
                    pos_ = p;
                    p += EntityLength();
                    pos_ = save;
                } else {
                    ++p;
                }
            }
            if (p >= html_.size())
                Fail("an attribute value that does not end");
            ++p;
        }
        // Void elements close themselves ("/>"), so that the page is XML too.
        const bool selfClosed = p < html_.size() && html_[p] == '/';
        if (selfClosed != Void(name))
            Fail(selfClosed ? "<" + name + "/> is not a void element" : "<" + name + "> is not closed by \"/>\"");
        if (selfClosed)
            ++p;
        if (p >= html_.size() || html_[p] != '>')
            Fail("a malformed tag <" + name);
        pos_ = p + 1;
        if (name == "body")
            sawBody_ = true;
        if (!stack_.empty() && stack_.back() == "p" && Block(name))
            Fail("<" + name + "> inside a paragraph");
        for (const std::string &open : stack_)
            if (open == "span" && Block(name))
                Fail("<" + name + "> inside a <span>");
        if (Void(name))
            return;
        stack_.push_back(name);
        if (name == "style") {
            // Raw text up to </style>: the CSS may hold no '<' at all, so no
            // text in it can end the element.
            const size_t end = html_.find("</style>", pos_);
            if (end == std::string_view::npos)
                Fail("<style> does not end");
            if (html_.substr(pos_, end - pos_).find('<') != std::string_view::npos)
                Fail("a '<' inside <style>");
            pos_ = end;
        }
    }

    // The length of the entity at pos_ (one of those the writer uses).
    size_t EntityLength() const {
        for (std::string_view e : {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"})
            if (html_.substr(pos_, e.size()) == e)
                return e.size();
        Fail("'&' does not start one of the writer's entities");
    }

    void Entity() {
        const size_t length = EntityLength();
        const std::string_view e = html_.substr(pos_, length);
        const char c = e == "&amp;" ? '&' : e == "&lt;" ? '<' : e == "&gt;" ? '>' : e == "&quot;" ? '"' : '\'';
        Char(c);
        pos_ += length;
    }

    // One byte of character data, decoded.
    void Char(char c) {
        if (stack_.empty()) {
            if (c != '\n')
                Fail("character data outside <html>");
            return;
        }
        const std::string &in = stack_.back();
        if (in == "title") {
            title_ += c;
            return;
        }
        bool inBody = false;
        for (const std::string &open : stack_)
            inBody = inBody || open == "body";
        if (!inBody) {
            if (c != '\n')
                Fail("character data in the head outside <title>");
            return;
        }
        if (c == '\n' || c == '\t')
            return; // the writer's line breaks, and tabs (left out of the comparison)
        if (hiddenDepth_ != 0)
            return;
        body_ += c;
    }

    std::string_view html_;
    const Recorder &doc_;
    size_t pos_ = 0;
    std::vector<std::string> stack_;
    std::string title_, body_;
    bool sawBody_ = false;
    size_t hiddenDepth_ = 0; // the depth of the element not shown, 0: none
    int svgs_ = 0;           // pictures' <svg> elements passed over
};

// ------------------------------------------------------------ RTF

class RtfChecker {
public:
    RtfChecker(std::string_view rtf, const Recorder &doc) : rtf_(rtf), doc_(doc) {}

    void Run() {
        if (rtf_.substr(0, 6) != "{\\rtf1")
            Fail("no {\\rtf1 at the start");
        while (pos_ < rtf_.size()) {
            const char c = rtf_[pos_];
            if (c == '{') {
                if (closedOuter_)
                    Fail("something after the document's group");
                groups_.push_back(Group{skipping()});
                ++pos_;
            } else if (c == '}') {
                if (groups_.empty())
                    Fail("'}' without its '{'");
                groups_.pop_back();
                ++pos_;
                if (groups_.empty())
                    closedOuter_ = true;
            } else if (c == '\\') {
                Control();
            } else if (c == '\n' || c == '\r') {
                ++pos_;
            } else if (closedOuter_) {
                Fail("something after the document's group");
            } else if (c < 0x20 || c > 0x7E) {
                Fail("a byte outside printable ASCII");
            } else {
                if (fallbackDue_)
                    fallbackDue_ = false; // the '?' after \uN
                else
                    Text(static_cast<unsigned char>(c));
                ++pos_;
            }
        }
        if (!groups_.empty())
            Fail(std::to_string(groups_.size()) + " group(s) never closed");
        if (!closedOuter_)
            Fail("no document group");
        if (highSurrogate_)
            Fail("a high surrogate without its low one");
        if (picts_ != doc_.pictures)
            Fail(std::to_string(picts_) + " pictures written of " + std::to_string(doc_.pictures));
        if (text_ != doc_.shownRtf)
            Fail("the text differs from the document's:\n  rtf:      \"" + text_ + "\"\n  document: \"" + doc_.shownRtf +
                 "\"");
    }

private:
    struct Group {
        bool skip = false; // inside the font table or the generator
    };

    [[noreturn]] void Fail(const std::string &what) const {
        ::Fail("rtf", what + " (at offset " + std::to_string(pos_) + ")", std::string(rtf_));
    }

    bool skipping() const { return !groups_.empty() && groups_.back().skip; }

    static bool Known(std::string_view word) {
        static constexpr std::string_view kWords[] = {
            "rtf", "ansi", "ansicpg", "deff", "uc", "fonttbl", "f", "fnil", "froman", "fswiss", "fmodern",
            "fscript", "fdecor", "ftech", "fcharset", "falt", "generator", "paperw", "paperh", "margl", "margr",
            "margt", "margb", "deftab", "header", "footer", "pard", "plain", "ql", "qr", "qc", "qj", "li", "ri",
            "fi", "sl", "slmult", "tqr", "tqc", "tqdec", "tlhyph", "tlul", "tleq", "tlmdot", "tldot", "tx", "fs",
            "b", "i", "ul", "ulnone", "outl", "shad", "sub", "super", "nosupersub", "dn", "up", "chpgn", "chdate", "chtime", "field", "fldinst", "fldrslt", "tab", "par", "page", "u",
            "shppict", "nonshppict", "pict", "pngblip", "macpict", "picw", "pich", "picwgoal", "pichgoal"};
        for (std::string_view k : kWords)
            if (word == k)
                return true;
        return false;
    }

    void Control() {
        size_t p = pos_ + 1;
        if (p >= rtf_.size())
            Fail("a backslash at the end");
        const char c = rtf_[p];
        if (c == '\\' || c == '{' || c == '}') {
            if (fallbackDue_)
                Fail("\\uN without its fallback");
            Text(static_cast<unsigned char>(c));
            pos_ = p + 1;
            return;
        }
        if (c == '\'') {
            auto hex = [&](size_t i) {
                return i < rtf_.size() && std::string_view("0123456789abcdef").find(rtf_[i]) != std::string_view::npos;
            };
            if (!hex(p + 1) || !hex(p + 2))
                Fail("\\' without two lower-case hexadecimal digits");
            // Outside the font table, a byte only stands as the fallback of \uN.
            if (!skipping() && !fallbackDue_)
                Fail("\\'xx that is not the fallback of \\uN");
            fallbackDue_ = false;
            pos_ = p + 3;
            return;
        }
        if (c == '*') {
            if (rtf_.substr(p - 2, 3) != "{\\*")
                Fail("\\* not at the start of a group");
            if (!groups_.empty())
                groups_.back().skip = true; // an ignorable destination
            pos_ = p + 1;
            return;
        }
        const size_t wordStart = p;
        while (p < rtf_.size() && rtf_[p] >= 'a' && rtf_[p] <= 'z')
            ++p;
        const std::string_view word = rtf_.substr(wordStart, p - wordStart);
        if (word.empty())
            Fail("a backslash before neither a letter nor a symbol the writer uses");
        if (word.size() > 32)
            Fail("a control word longer than 32 letters");
        if (!Known(word))
            Fail("an unknown control word \\" + std::string(word));
        long value = 0;
        bool hasValue = false;
        const bool negative = p < rtf_.size() && rtf_[p] == '-';
        if (negative)
            ++p;
        const size_t digitsStart = p;
        while (p < rtf_.size() && rtf_[p] >= '0' && rtf_[p] <= '9') {
            if (p - digitsStart >= 10)
                Fail("a control word's value with more than ten digits");
            value = value * 10 + (rtf_[p] - '0');
            ++p;
        }
        hasValue = p > digitsStart;
        if (negative && !hasValue)
            Fail("'-' without digits after a control word");
        if (negative)
            value = -value;
        if (p < rtf_.size() && rtf_[p] == ' ')
            ++p; // the delimiter
        pos_ = p;
        if (fallbackDue_)
            Fail("\\uN without its fallback");
        if (word == "fonttbl" && !groups_.empty())
            groups_.back().skip = true;
        // A picture's group: its bytes in hexadecimal, no text.
        if (word == "macpict")
            ++picts_; // one for each picture, whether or not a PNG comes first
        if ((word == "pict" || word == "nonshppict") && !groups_.empty())
            groups_.back().skip = true;
        if (skipping())
            return;
        if (word == "u") {
            if (!hasValue || value < -32768 || value > 32767)
                Fail("\\u with a value outside a signed 16-bit number");
            Unit(static_cast<char32_t>(value < 0 ? value + 65536 : value));
            fallbackDue_ = true;
        } else if (highSurrogate_) {
            Fail("a high surrogate without its low one");
        }
    }

    void Unit(char32_t unit) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (highSurrogate_)
                Fail("two high surrogates");
            highSurrogate_ = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (!highSurrogate_)
                Fail("a low surrogate alone");
            const char32_t c = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
            highSurrogate_ = 0;
            Append(c);
            return;
        }
        if (highSurrogate_)
            Fail("a high surrogate without its low one");
        if (unit < 0x80)
            Fail("\\u for an ASCII character");
        Append(unit);
    }

    void Text(unsigned char c) {
        if (skipping())
            return;
        if (highSurrogate_)
            Fail("a high surrogate without its low one");
        Append(c);
    }

    void Append(char32_t c) {
        if (groups_.size() < 1)
            Fail("text outside the document's group");
        mwcli::rich::AppendUtf8(text_, c);
    }

    std::string_view rtf_;
    const Recorder &doc_;
    size_t pos_ = 0;
    std::vector<Group> groups_;
    bool closedOuter_ = false;
    bool fallbackDue_ = false;
    char32_t highSurrogate_ = 0;
    std::string text_;
    int picts_ = 0; // the pictures' \macpict groups
};

// ------------------------------------------------------------ JSON

// A strict JSON parser (RFC 8259) that keeps the top-level object's string
// members.
class JsonLine {
public:
    JsonLine(std::string_view line, const std::string &output) : s_(line), output_(output) {}

    std::vector<std::pair<std::string, std::string>> members; // top-level string members

    void Parse() {
        Space();
        if (Peek() != '{')
            Fail("a line that is not an object");
        Object(true);
        Space();
        if (p_ != s_.size())
            Fail("something after the object");
    }

private:
    [[noreturn]] void Fail(const std::string &what) const {
        ::Fail("json", what + " in line: " + std::string(s_) + " (at " + std::to_string(p_) + ")", output_);
    }
    char Peek() const { return p_ < s_.size() ? s_[p_] : '\0'; }
    void Expect(char c) {
        if (Peek() != c)
            Fail(std::string("expected '") + c + "'");
        ++p_;
    }
    void Space() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\r'))
            ++p_;
    }
    void Object(bool top) {
        Expect('{');
        Space();
        if (Peek() == '}') {
            ++p_;
            return;
        }
        for (;;) {
            Space();
            std::string key = String();
            Space();
            Expect(':');
            Space();
            if (top && Peek() == '"')
                members.emplace_back(std::move(key), String());
            else
                Value();
            Space();
            if (Peek() == ',') {
                ++p_;
                continue;
            }
            Expect('}');
            return;
        }
    }
    void Array() {
        Expect('[');
        Space();
        if (Peek() == ']') {
            ++p_;
            return;
        }
        for (;;) {
            Space();
            Value();
            Space();
            if (Peek() == ',') {
                ++p_;
                continue;
            }
            Expect(']');
            return;
        }
    }
    void Value() {
        const char c = Peek();
        if (c == '{')
            Object(false);
        else if (c == '[')
            Array();
        else if (c == '"')
            String();
        else if (c == '-' || (c >= '0' && c <= '9'))
            Number();
        else if (s_.substr(p_, 4) == "true" || s_.substr(p_, 4) == "null")
            p_ += 4;
        else if (s_.substr(p_, 5) == "false")
            p_ += 5;
        else
            Fail("not a value");
    }
    void Number() {
        if (Peek() == '-')
            ++p_;
        if (Peek() == '0')
            ++p_;
        else if (Peek() >= '1' && Peek() <= '9')
            while (Peek() >= '0' && Peek() <= '9')
                ++p_;
        else
            Fail("a number without digits");
        if (Peek() == '.') {
            ++p_;
            if (!(Peek() >= '0' && Peek() <= '9'))
                Fail("no digits after the decimal point");
            while (Peek() >= '0' && Peek() <= '9')
                ++p_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++p_;
            if (Peek() == '+' || Peek() == '-')
                ++p_;
            if (!(Peek() >= '0' && Peek() <= '9'))
                Fail("no digits in the exponent");
            while (Peek() >= '0' && Peek() <= '9')
                ++p_;
        }
    }
    unsigned Hex4() {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = Peek();
            const size_t d = std::string_view("0123456789abcdef").find(c);
            const size_t D = std::string_view("0123456789ABCDEF").find(c);
            if (d == std::string_view::npos && D == std::string_view::npos)
                Fail("a \\u escape without four hexadecimal digits");
            v = v * 16 + static_cast<unsigned>(d != std::string_view::npos ? d : D);
            ++p_;
        }
        return v;
    }
    std::string String() {
        Expect('"');
        std::string out;
        const size_t start = p_;
        for (;;) {
            if (p_ >= s_.size())
                Fail("a string that does not end");
            const unsigned char c = static_cast<unsigned char>(s_[p_]);
            if (c == '"') {
                ++p_;
                break;
            }
            if (c < 0x20)
                Fail("a raw control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                ++p_;
                continue;
            }
            ++p_;
            const char e = Peek();
            ++p_;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                char32_t u = Hex4();
                if (u >= 0xDC00 && u <= 0xDFFF)
                    Fail("a lone low surrogate");
                if (u >= 0xD800 && u <= 0xDBFF) {
                    if (s_.substr(p_, 2) != "\\u")
                        Fail("a lone high surrogate");
                    p_ += 2;
                    const char32_t low = Hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        Fail("a high surrogate without a low one");
                    u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                }
                mwcli::rich::AppendUtf8(out, u);
                break;
            }
            default: Fail("an unknown escape");
            }
        }
        if (BadUtf8(s_.substr(start, p_ - 1 - start)) != std::string_view::npos)
            Fail("a string that is not UTF-8");
        return out;
    }

    std::string_view s_;
    const std::string &output_;
    size_t p_ = 0;
};

void CheckJson(const std::string &output, const Recorder &doc) {
    if (!output.empty() && output.back() != '\n')
        Fail("json", "the last line does not end", output);
    std::vector<std::string> events, texts;
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        JsonLine line(std::string_view(output).substr(start, end - start), output);
        line.Parse();
        const std::string *event = nullptr, *text = nullptr;
        for (const auto &[key, value] : line.members) {
            if (key == "event")
                event = &value;
            if (key == "text")
                text = &value;
        }
        if (!event)
            Fail("json", "a line without \"event\"", output);
        events.push_back(*event);
        if (*event == "text") {
            if (!text)
                Fail("json", "a text event without \"text\"", output);
            texts.push_back(*text);
        }
        start = end + 1;
    }
    if (events != doc.events)
        Fail("json", "the events are not those the engine told (" + std::to_string(events.size()) + " lines, " +
                         std::to_string(doc.events.size()) + " events)",
             output);
    if (texts != doc.texts)
        Fail("json", "the text events' text differs from the engine's", output);
}

// ------------------------------------------------------------ the run

const mwhost::FilterLibrary &Filter() {
    static const std::unique_ptr<mwhost::FilterLibrary> filter = [] {
        std::string error;
        auto loaded = mwhost::FilterLibrary::Load(MWMAC_FILTER_PATH, &error);
        if (!loaded) {
            std::fprintf(stderr, "cannot load the filter: %s\n", error.c_str());
            std::abort();
        }
        return loaded;
    }();
    return *filter;
}

void Convert(const std::string &writerName, const uint8_t *data, size_t size) {
    const mwcli::WriterFormat *format = mwcli::FindWriter(writerName);
    if (!format)
        Fail(writerName, "the writer is not registered", "");
    // The converter's way: unwrap, map and check, read.
    auto raw = std::make_shared<mwhost::MemorySource>(data, size);
    mwhost::PreparedDocument prepared;
    std::string error;
    if (!mwhost::PrepareDocument(raw, std::string(kDocumentName), {}, &prepared, &error))
        return; // a broken container: the converter writes nothing
    const mwhost::ReadOptions &options = prepared.options;

    std::ostringstream out;
    mwcli::WriterOptions writerOptions;
    writerOptions.now = kNow;
    std::unique_ptr<mwhost::EventSink> writer = mwcli::MakeWriter(*format, out, writerOptions);
    Recorder doc(*writer);
    const mwhost::ReadResult read = mwhost::ReadDocument(Filter(), *prepared.unwrapped.source, options, doc);
    const std::string output = out.str();
    if (!read.started) {
        if (!output.empty() || !doc.events.empty())
            Fail(writerName, "output from a read that never started", output);
        return;
    }
    if (!read.error.empty())
        Fail(writerName, "a host-side error on a memory source: " + read.error, output);
    if (doc.begun != 1 || doc.ended != 1)
        Fail(writerName, "DocumentBegin and DocumentEnd are not told once each", output);
    if (!doc.orderError.empty())
        Fail(writerName, "events out of order: " + doc.orderError, output);
    if (read.summary.damaged != (options.damaged || !read.failure.empty()))
        Fail(writerName, "the summary's damage mark and the failure disagree", output);

    if (const size_t at = BadUtf8(output); at != std::string_view::npos)
        Fail(writerName, "the output is not UTF-8 at offset " + std::to_string(at), output);
    if (writerName == "text") {
        if (output != doc.plain)
            Fail(writerName, "the text differs from the document's", output);
    } else if (writerName == "html") {
        HtmlChecker(output, doc).Run();
    } else if (writerName == "rtf") {
        RtfChecker(output, doc).Run();
    } else if (writerName == "json") {
        CheckJson(output, doc);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    static const char *const kWriters[] = {"text", "html", "rtf", "json"};
    const unsigned choice = data[0] % 5;
    for (unsigned i = 0; i < 4; ++i)
        if (choice == 4 || choice == i)
            Convert(kWriters[i], data + 1, size - 1);
    return 0;
}
