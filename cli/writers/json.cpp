// json: one JSON object per event (JSON Lines). Every object has "event";
// text carries its character state, paragraphs their paragraph state. The
// tab stops, which a document keeps for many paragraphs, come as a "tabs"
// event before the first paragraph that has them and again only when they
// change, so that a long tab list is not written out for every paragraph:
// a new tab list costs the document two bytes a stop, and a stop is at
// most about 55 bytes here. The output is thus at most about 30 bytes per
// input byte (a stop; a character's escape and its run's state) plus 250
// per paragraph.
#include <cstdio>
#include <string>
#include <vector>

#include "mwmac_host/charmap.h"
#include "mwmac_host/safe_text.h"
#include "mwmac_host/sha256.h"
#include "writer.h"

namespace mwcli {

// A JSON string: quotes, backslashes and controls escaped, the rest as it
// stands (the text is UTF-8 already).
void AppendJsonString(std::string &out, std::string_view utf8) {
    out += '"';
    while (!utf8.empty()) {
        // Most text needs no escape: it goes in one piece.
        size_t plain = 0;
        while (plain < utf8.size()) {
            unsigned char c = static_cast<unsigned char>(utf8[plain]);
            if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) break;
            ++plain;
        }
        out.append(utf8.data(), plain);
        utf8.remove_prefix(plain);
        if (utf8.empty()) break;
        unsigned char c = static_cast<unsigned char>(utf8.front());
        utf8.remove_prefix(1);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\f': out += "\\f"; break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
        }
    }
    out += '"';
}

} // namespace mwcli

namespace {

using mwcli::AppendJsonString;
using mwcli::AppendNumber;


const char *AlignmentName(mwhost::Alignment a) {
    switch (a) {
    case mwhost::Alignment::Left: return "left";
    case mwhost::Alignment::Right: return "right";
    case mwhost::Alignment::Centre: return "centre";
    case mwhost::Alignment::Justify: return "justify";
    }
    return "left";
}

const char *TabKindName(mwhost::TabKind k) {
    switch (k) {
    case mwhost::TabKind::Left: return "left";
    case mwhost::TabKind::Right: return "right";
    case mwhost::TabKind::Centre: return "centre";
    case mwhost::TabKind::Decimal: return "decimal";
    }
    return "left";
}

std::string Utf8Of(char32_t c) {
    std::string s;
    mwhost::AppendUtf8(s, c);
    return s;
}

void AppendCharFields(std::string &out, const mwhost::CharState &s) {
    out += "\"font\":";
    AppendNumber(out, s.fontNumber);
    out += ",\"fontName\":";
    AppendJsonString(out, s.fontName);
    out += ",\"halfPoints\":";
    AppendNumber(out, s.halfPoints);
    out += ",\"style\":[";
    const std::pair<bool, const char *> flags[] = {
        {s.bold, "bold"},       {s.italic, "italic"},       {s.underline, "underline"},     {s.outline, "outline"},
        {s.shadow, "shadow"},   {s.subscript, "subscript"}, {s.superscript, "superscript"},
    };
    bool first = true;
    for (const auto &[on, name] : flags) {
        if (!on) continue;
        out += first ? "\"" : ",\"";
        out += name;
        out += '"';
        first = false;
    }
    out += ']';
}

void AppendParaFields(std::string &out, const mwhost::ParaState &p) {
    out += "\"alignment\":\"";
    out += AlignmentName(p.alignment);
    out += "\",\"leftIndent\":";
    AppendNumber(out, p.leftIndent);
    out += ",\"rightIndent\":";
    AppendNumber(out, p.rightIndent);
    out += ",\"firstIndent\":";
    AppendNumber(out, p.firstIndent);
    out += ",\"lineSpacing\":";
    AppendNumber(out, p.lineSpacing);
}

void AppendTabs(std::string &out, const std::vector<mwhost::TabStop> &tabs) {
    out += "\"tabs\":[";
    for (size_t i = 0; i < tabs.size(); ++i) {
        const mwhost::TabStop &t = tabs[i];
        out += i ? ",{" : "{";
        out += "\"kind\":\"";
        out += TabKindName(t.kind);
        out += "\",\"position\":";
        AppendNumber(out, t.position);
        if (t.alignOn) {
            out += ",\"alignOn\":";
            AppendJsonString(out, Utf8Of(t.alignOn));
        }
        if (t.leader) {
            out += ",\"leader\":";
            AppendJsonString(out, Utf8Of(t.leader));
        }
        out += '}';
    }
    out += ']';
}

const char *PieceKindName(mwhost::HeaderFooterPiece::Kind k) {
    switch (k) {
    case mwhost::HeaderFooterPiece::Kind::Text: return "text";
    case mwhost::HeaderFooterPiece::Kind::PageNumber: return "pageNumber";
    case mwhost::HeaderFooterPiece::Kind::Date: return "date";
    case mwhost::HeaderFooterPiece::Kind::Time: return "time";
    case mwhost::HeaderFooterPiece::Kind::FileName: return "fileName";
    }
    return "text";
}

// A header or footer text's stored bytes, every one of them: Mac Roman as
// UTF-8, control bytes as the control characters they are (escaped in the
// JSON string).
std::string RawText(std::string_view raw) {
    std::string out;
    for (const char byte : raw) {
        const auto b = static_cast<uint8_t>(byte);
        const char32_t c = mwhost::ToUnicode(b, mwhost::Encoding::MacRoman);
        mwhost::AppendUtf8(out, c != 0 ? c : char32_t{b});
    }
    return out;
}

class JsonWriter final : public mwhost::EventSink {
public:
    explicit JsonWriter(std::ostream &out) : out_(out) {}

    void DocumentBegin(const mwhost::DocumentInfo &d) override {
        std::string &o = out_.text();
        o += "{\"event\":\"begin\",\"name\":";
        AppendJsonString(o, mwhost::ValidUtf8(d.name)); // a path: any bytes at all
        o += ",\"container\":";
        AppendJsonString(o, d.container);
        o += ",\"format\":";
        AppendJsonString(o, d.formatName);
        o += ",\"size\":";
        AppendNumber(o, d.size);
        o += ",\"version\":"; // null when the header's version word is none known, as in the manifest
        if (d.version.empty()) o += "null";
        else AppendJsonString(o, d.version);
        o += ",\"pictures\":";
        AppendNumber(o, d.pictures);
        const mwhost::PageSetup &p = d.page;
        o += ",\"page\":{\"width\":";
        AppendNumber(o, p.width);
        o += ",\"height\":";
        AppendNumber(o, p.height);
        o += ",\"marginLeft\":";
        AppendNumber(o, p.marginLeft);
        o += ",\"marginTop\":";
        AppendNumber(o, p.marginTop);
        o += ",\"marginRight\":";
        AppendNumber(o, p.marginRight);
        o += ",\"marginBottom\":";
        AppendNumber(o, p.marginBottom);
        o += ",\"fromDocument\":";
        o += p.fromDocument ? "true" : "false";
        Line("}}");
    }
    void SectionStart() override { Line("{\"event\":\"section\"}"); }
    void FontTableDone(const mwhost::FontTable &fonts) override {
        std::string &o = out_.text();
        o += "{\"event\":\"fonts\",\"fonts\":[";
        bool first = true;
        for (const auto &[number, entry] : fonts.entries()) {
            o += first ? "{\"number\":" : ",{\"number\":";
            AppendNumber(o, number);
            o += ",\"name\":";
            AppendJsonString(o, entry.name);
            o += ",\"family\":";
            AppendNumber(o, entry.family);
            o += '}';
            first = false;
        }
        Line("]}");
    }
    void ParagraphBegin(const mwhost::ParaState &p) override {
        std::string &o = out_.text();
        if (!(p.tabs == tabs_)) {
            tabs_ = p.tabs;
            o += "{\"event\":\"tabs\",";
            AppendTabs(o, tabs_);
            Line("}");
        }
        o += "{\"event\":\"paragraph\",";
        AppendParaFields(o, p);
        Line("}");
    }
    void Text(std::string_view utf8, const mwhost::CharState &s) override {
        std::string &o = out_.text();
        o += "{\"event\":\"text\",\"text\":";
        AppendJsonString(o, utf8);
        o += ',';
        AppendCharFields(o, s);
        Line("}");
    }
    void Tab(const mwhost::CharState &) override { Line("{\"event\":\"tab\"}"); }
    void Hidden(uint32_t code) override {
        std::string &o = out_.text();
        o += "{\"event\":\"hidden\",\"code\":";
        AppendNumber(o, code);
        Line("}");
    }
    void ParagraphEnd(const mwhost::ParaState &) override { Line("{\"event\":\"paragraphEnd\"}"); }
    void PageBreak() override { Line("{\"event\":\"pageBreak\"}"); }
    void HeaderFooter(const mwhost::HeaderFooter &h) override {
        std::string &o = out_.text();
        o += "{\"event\":\"";
        o += h.kind == mwhost::HeaderFooterKind::Header ? "header" : "footer";
        o += "\",\"raw\":";
        AppendJsonString(o, RawText(h.raw));
        for (const auto &[name, part] : {std::pair{"left", &h.left}, {"centre", &h.centre}, {"right", &h.right}}) {
            o += ",\"";
            o += name;
            o += "\":[";
            for (size_t i = 0; i < part->size(); ++i) {
                const mwhost::HeaderFooterPiece &piece = (*part)[i];
                o += i ? ",{\"kind\":\"" : "{\"kind\":\"";
                o += PieceKindName(piece.kind);
                o += '"';
                if (piece.kind == mwhost::HeaderFooterPiece::Kind::Text ||
                    piece.kind == mwhost::HeaderFooterPiece::Kind::FileName) {
                    o += ",\"text\":";
                    AppendJsonString(o, piece.text);
                }
                if (piece.bold) o += ",\"bold\":true";
                if (piece.italic) o += ",\"italic\":true";
                o += '}';
            }
            o += ']';
        }
        o += ',';
        AppendParaFields(o, h.paragraph);
        o += ',';
        AppendTabs(o, h.paragraph.tabs);
        o += ",\"runs\":[";
        for (size_t i = 0; i < h.runs.size(); ++i) {
            const mwhost::Run &r = h.runs[i];
            o += i ? ",{" : "{";
            if (r.kind == mwhost::Run::Kind::Tab) {
                o += "\"tab\":true,";
            } else {
                o += "\"text\":";
                AppendJsonString(o, r.text);
                o += ',';
            }
            AppendCharFields(o, r.state);
            o += '}';
        }
        Line("]}");
    }
    // A picture: its place (points), its anchor line, its size in bytes and
    // the SHA-256 of its PICT, and the words that place it as stored.
    void Picture(const mwhost::PlacedPicture &p) override {
        std::string &o = out_.text();
        o += "{\"event\":\"picture\",\"index\":";
        AppendNumber(o, p.index);
        o += ",\"page\":";
        AppendNumber(o, p.page);
        o += ",\"x\":";
        AppendNumber(o, p.x);
        o += ",\"y\":";
        AppendNumber(o, p.y);
        o += ",\"width\":";
        AppendNumber(o, p.width);
        o += ",\"height\":";
        AppendNumber(o, p.height);
        o += ",\"line\":";
        if (p.line == mwhost::kNoLine) o += "null";
        else AppendNumber(o, p.line);
        o += ",\"bytes\":";
        AppendNumber(o, p.pict.size());
        o += ",\"sha256\":\"";
        o += mwhost::Sha256::Hex(p.pict.data(), p.pict.size());
        const mwhost::PictureAnchor &a = p.anchor;
        const std::pair<const char *, int64_t> *words = nullptr;
        size_t count = 0;
        const std::pair<const char *, int64_t> single[] = {
            {"id", a.id}, {"anchor", a.anchor}, {"word", a.anchorWord},
            {"top", a.top}, {"left", a.left}, {"bottom", a.bottom}, {"right", a.right},
        };
        const std::pair<const char *, int64_t> entry[] = {
            {"A", a.originV}, {"B", a.originH}, {"C", a.left}, {"D", a.top}, {"E", a.right}, {"F", a.bottom},
        };
        if (a.layout == mwhost::PictureLayout::Single) {
            o += "\",\"layout\":\"record\",\"anchorWords\":{";
            words = single;
            count = std::size(single);
        } else {
            o += "\",\"layout\":\"list\",\"anchorWords\":{";
            words = entry;
            count = std::size(entry);
        }
        for (size_t i = 0; i < count; ++i) {
            o += i ? ",\"" : "\"";
            o += words[i].first;
            o += "\":";
            AppendNumber(o, words[i].second);
        }
        Line("}}");
    }
    void Failure(std::string_view message) override {
        std::string &o = out_.text();
        o += "{\"event\":\"failure\",\"message\":";
        AppendJsonString(o, message);
        Line("}");
    }
    void Warning(std::string_view message) override {
        std::string &o = out_.text();
        o += "{\"event\":\"warning\",\"message\":";
        AppendJsonString(o, message);
        Line("}");
    }
    void DocumentEnd(const mwhost::DocumentSummary &s) override {
        std::string &o = out_.text();
        o += "{\"event\":\"end\",\"damaged\":";
        o += s.damaged ? "true" : "false";
        o += ",\"paragraphs\":";
        AppendNumber(o, s.paragraphs);
        o += ",\"characters\":";
        AppendNumber(o, s.characters);
        o += ",\"warnings\":";
        AppendNumber(o, s.warnings);
        Line("}");
        out_.Finish();
    }
    bool ShouldStop() const override { return !out_.good(); }

private:
    // Ends an object and its line; the line is then complete output.
    void Line(std::string_view end) {
        std::string &o = out_.text();
        o += end;
        o += '\n';
        out_.Commit();
    }

    mwcli::BlockOutput out_;
    // The tab stops last written; none before the first "tabs" event.
    std::vector<mwhost::TabStop> tabs_;
};

} // namespace

MWMAC_WRITER(mwcli::WriterFormat{"json", {".json", ".jsonl"}, "one JSON object per event (JSON Lines)",
                                 [](std::ostream &out) { return std::make_unique<JsonWriter>(out); }});
