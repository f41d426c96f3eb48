// json: one JSON object per event (JSON Lines). Every object has "event";
// text carries its character state, paragraphs their paragraph state.
#include <string>

#include "mwmac_host/charmap.h"
#include "writer.h"

namespace {

using mwcli::JsonString;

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

std::string CharFields(const mwhost::CharState &s) {
    std::string out = "\"font\":" + std::to_string(s.fontNumber) + ",\"fontName\":" + JsonString(s.fontName) +
                      ",\"halfPoints\":" + std::to_string(s.halfPoints) + ",\"style\":[";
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
    return out + "]";
}

std::string ParaFields(const mwhost::ParaState &p) {
    std::string out = std::string("\"alignment\":\"") + AlignmentName(p.alignment) + "\",\"leftIndent\":" +
                      std::to_string(p.leftIndent) + ",\"rightIndent\":" + std::to_string(p.rightIndent) +
                      ",\"firstIndent\":" + std::to_string(p.firstIndent) +
                      ",\"lineSpacing\":" + std::to_string(p.lineSpacing) + ",\"tabs\":[";
    for (size_t i = 0; i < p.tabs.size(); ++i) {
        const mwhost::TabStop &t = p.tabs[i];
        out += i ? ",{" : "{";
        out += std::string("\"kind\":\"") + TabKindName(t.kind) + "\",\"position\":" + std::to_string(t.position);
        if (t.alignOn) out += ",\"alignOn\":" + JsonString(Utf8Of(t.alignOn));
        if (t.leader) out += ",\"leader\":" + JsonString(Utf8Of(t.leader));
        out += "}";
    }
    return out + "]";
}

class JsonWriter final : public mwhost::EventSink {
public:
    explicit JsonWriter(std::ostream &out) : out_(out) {}

    void DocumentBegin(const mwhost::DocumentInfo &d) override {
        out_ << "{\"event\":\"begin\",\"name\":" << JsonString(d.name) << ",\"container\":" << JsonString(d.container)
             << ",\"format\":" << JsonString(d.formatName) << ",\"size\":" << d.size << "}\n";
    }
    void SectionStart() override { out_ << "{\"event\":\"section\"}\n"; }
    void FontTableDone(const mwhost::FontTable &fonts) override {
        out_ << "{\"event\":\"fonts\",\"fonts\":[";
        bool first = true;
        for (const auto &[number, entry] : fonts.entries()) {
            out_ << (first ? "" : ",") << "{\"number\":" << number << ",\"name\":" << JsonString(entry.name)
                 << ",\"family\":" << entry.family << "}";
            first = false;
        }
        out_ << "]}\n";
    }
    void ParagraphBegin(const mwhost::ParaState &p) override {
        out_ << "{\"event\":\"paragraph\"," << ParaFields(p) << "}\n";
    }
    void Text(std::string_view utf8, const mwhost::CharState &s) override {
        out_ << "{\"event\":\"text\",\"text\":" << JsonString(utf8) << "," << CharFields(s) << "}\n";
    }
    void Tab(const mwhost::CharState &) override { out_ << "{\"event\":\"tab\"}\n"; }
    void Hidden(uint32_t code) override { out_ << "{\"event\":\"hidden\",\"code\":" << code << "}\n"; }
    void ParagraphEnd(const mwhost::ParaState &) override { out_ << "{\"event\":\"paragraphEnd\"}\n"; }
    void PageBreak() override { out_ << "{\"event\":\"pageBreak\"}\n"; }
    void HeaderFooter(const mwhost::HeaderFooter &h) override {
        out_ << "{\"event\":\"" << (h.kind == mwhost::HeaderFooterKind::Header ? "header" : "footer") << "\","
             << ParaFields(h.paragraph) << ",\"runs\":[";
        for (size_t i = 0; i < h.runs.size(); ++i) {
            const mwhost::Run &r = h.runs[i];
            out_ << (i ? ",{" : "{");
            if (r.kind == mwhost::Run::Kind::Tab) out_ << "\"tab\":true," << CharFields(r.state);
            else out_ << "\"text\":" << JsonString(r.text) << "," << CharFields(r.state);
            out_ << "}";
        }
        out_ << "]}\n";
    }
    void Failure(std::string_view message) override {
        out_ << "{\"event\":\"failure\",\"message\":" << JsonString(message) << "}\n";
    }
    void Warning(std::string_view message) override {
        out_ << "{\"event\":\"warning\",\"message\":" << JsonString(message) << "}\n";
    }
    void DocumentEnd(const mwhost::DocumentSummary &s) override {
        out_ << "{\"event\":\"end\",\"damaged\":" << (s.damaged ? "true" : "false") << ",\"paragraphs\":" << s.paragraphs
             << ",\"characters\":" << s.characters << ",\"warnings\":" << s.warnings << "}\n";
        out_.flush();
    }
    bool ShouldStop() const override { return !out_.good(); }

private:
    std::ostream &out_;
};

} // namespace

MWMAC_WRITER(mwcli::WriterFormat{"json", {".json", ".jsonl"}, "one JSON object per event (JSON Lines)",
                                 [](std::ostream &out) { return std::make_unique<JsonWriter>(out); }});
