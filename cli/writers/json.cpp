// json: one JSON object per event (JSON Lines). Every object has "event";
// text carries its character state, paragraphs their paragraph state. The
// tab stops, which a document keeps for many paragraphs, come as a "tabs"
// event before the first paragraph that has them and again only when they
// change, so that a long tab list is not written out for every paragraph:
// a new tab list costs the document two bytes a stop, and a stop is at
// most about 55 bytes here. The output is thus at most about 30 bytes per
// input byte (a stop; a character's escape and its run's state) plus 250
// per paragraph.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mwmac_host/charmap.h"
#include "mwmac_host/safe_text.h"
#include "mwmac_host/sha256.h"
#include "rich_text.h"
#include "writer.h"

using namespace std::string_view_literals;

namespace mwcli {

namespace {

// What each byte becomes inside a JSON string: 0 for itself, else the
// length of its escape in kJsonEscapes (controls, quote, backslash, DEL).
struct JsonEscapeTable {
    uint8_t length[256] = {};
    char text[256][7] = {};
    constexpr JsonEscapeTable() {
        constexpr char hex[] = "0123456789abcdef";
        auto set = [this](unsigned c, const char *escape) {
            uint8_t n = 0;
            while (escape[n]) {
                text[c][n] = escape[n];
                ++n;
            }
            length[c] = n;
        };
        for (unsigned c = 0; c < 0x20; ++c) {
            const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15], 0};
            set(c, u);
        }
        const char del[] = {'\\', 'u', '0', '0', '7', 'f', 0};
        set(0x7F, del);
        set('"', "\\\"");
        set('\\', "\\\\");
        set('\n', "\\n");
        set('\t', "\\t");
        set('\r', "\\r");
        set('\f', "\\f");
    }
};
constexpr JsonEscapeTable kJsonEscapes;

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// Whether any of eight bytes needs an escape: one below 0x20, a quote, a
// backslash or DEL (exact: nonzero exactly when one of them is there).
constexpr bool AnyEscape(uint64_t w) {
    auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const uint64_t below = (w - 0x20 * kOnes) & ~w & kHighs;
    return (below | hasZero(w ^ ('"' * kOnes)) | hasZero(w ^ ('\\' * kOnes)) | hasZero(w ^ (0x7F * kOnes))) != 0;
}

// The inside of a JSON string: quotes, backslashes and controls escaped,
// the rest as it stands (the text is UTF-8 already). Eight bytes at a step
// while none needs an escape, so plain text goes in long pieces; the last
// few bytes of a string of eight or more are checked as the eight that end
// it.
void AppendJsonStringBody(std::string &out, std::string_view utf8) {
    const char *p = utf8.data();
    const char *const end = p + utf8.size();
    const char *plain = p; // the start of the bytes not yet appended
    bool tailChecked = utf8.size() < 8;
    while (p != end) {
        uint64_t w;
        if (end - p >= 8) {
            std::memcpy(&w, p, 8);
            if (!AnyEscape(w)) {
                p += 8;
                continue;
            }
        } else if (!tailChecked) {
            // The bytes before p are known; those from p on lie in these eight.
            tailChecked = true;
            std::memcpy(&w, end - 8, 8);
            if (!AnyEscape(w)) {
                p = end;
                break;
            }
        }
        const auto c = static_cast<unsigned char>(*p);
        const uint8_t n = kJsonEscapes.length[c];
        if (n == 0) {
            ++p;
            continue;
        }
        out.append(plain, static_cast<size_t>(p - plain));
        out.append(kJsonEscapes.text[c], n);
        plain = ++p;
    }
    out.append(plain, static_cast<size_t>(end - plain));
}

// Whether a string needs no escape at all, by the same steps.
bool PlainJson(std::string_view utf8) {
    const char *p = utf8.data();
    const size_t size = utf8.size();
    if (size < 8) {
        for (size_t i = 0; i < size; ++i)
            if (kJsonEscapes.length[static_cast<unsigned char>(p[i])] != 0)
                return false;
        return true;
    }
    uint64_t w;
    for (size_t i = 0; i + 8 <= size; i += 8) {
        std::memcpy(&w, p + i, 8);
        if (AnyEscape(w))
            return false;
    }
    std::memcpy(&w, p + size - 8, 8);
    return !AnyEscape(w);
}

} // namespace

void AppendJsonString(std::string &out, std::string_view utf8) {
    out += '"';
    AppendJsonStringBody(out, utf8);
    out += '"';
}

} // namespace mwcli

namespace {

using mwcli::AppendJsonString;
using mwcli::AppendNumber;


std::string_view AlignmentName(mwhost::Alignment a) {
    switch (a) {
    case mwhost::Alignment::Left: return "left";
    case mwhost::Alignment::Right: return "right";
    case mwhost::Alignment::Centre: return "centre";
    case mwhost::Alignment::Justify: return "justify";
    }
    return "left";
}

std::string_view TabKindName(mwhost::TabKind k) {
    switch (k) {
    case mwhost::TabKind::Left: return "left";
    case mwhost::TabKind::Right: return "right";
    case mwhost::TabKind::Centre: return "centre";
    case mwhost::TabKind::Decimal: return "decimal";
    }
    return "left";
}

// One character as a JSON string: only characters below 0x80 can need an
// escape, so the others go in as their UTF-8.
void AppendJsonChar(std::string &out, char32_t c) {
    if (c < 0x80) {
        const char byte = static_cast<char>(c);
        AppendJsonString(out, std::string_view(&byte, 1));
        return;
    }
    out += '"';
    mwhost::AppendUtf8(out, c);
    out += '"';
}

void AppendCharFields(std::string &out, const mwhost::CharState &s) {
    out += "\"font\":"sv;
    AppendNumber(out, s.fontNumber);
    out += ",\"fontName\":"sv;
    AppendJsonString(out, s.fontName);
    out += ",\"halfPoints\":"sv;
    AppendNumber(out, s.halfPoints);
    out += ",\"style\":["sv;
    const std::pair<bool, std::string_view> flags[] = {
        {s.bold, "bold"},       {s.italic, "italic"},       {s.underline, "underline"},     {s.outline, "outline"},
        {s.shadow, "shadow"},   {s.subscript, "subscript"}, {s.superscript, "superscript"},
    };
    bool first = true;
    for (const auto &[on, name] : flags) {
        if (!on) continue;
        out += first ? "\""sv : ",\""sv;
        out += name;
        out += '"';
        first = false;
    }
    out += ']';
}

void AppendParaFields(std::string &out, const mwhost::ParaState &p) {
    out += "\"alignment\":\""sv;
    out += AlignmentName(p.alignment);
    out += "\",\"leftIndent\":"sv;
    AppendNumber(out, p.leftIndent);
    out += ",\"rightIndent\":"sv;
    AppendNumber(out, p.rightIndent);
    out += ",\"firstIndent\":"sv;
    AppendNumber(out, p.firstIndent);
    out += ",\"lineSpacing\":"sv;
    AppendNumber(out, p.lineSpacing);
}

void AppendTabs(std::string &out, const std::vector<mwhost::TabStop> &tabs) {
    out += "\"tabs\":["sv;
    for (size_t i = 0; i < tabs.size(); ++i) {
        const mwhost::TabStop &t = tabs[i];
        out += i ? ",{"sv : "{"sv;
        out += "\"kind\":\""sv;
        out += TabKindName(t.kind);
        out += "\",\"position\":"sv;
        AppendNumber(out, t.position);
        if (t.alignOn) {
            out += ",\"alignOn\":"sv;
            AppendJsonChar(out, t.alignOn);
        }
        if (t.leader) {
            out += ",\"leader\":"sv;
            AppendJsonChar(out, t.leader);
        }
        out += '}';
    }
    out += ']';
}

std::string_view PieceKindName(mwhost::HeaderFooterPiece::Kind k) {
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
        o += "{\"event\":\"begin\",\"name\":"sv;
        AppendJsonString(o, mwhost::ValidUtf8(d.name)); // a path: any bytes at all
        o += ",\"container\":"sv;
        AppendJsonString(o, d.container);
        o += ",\"format\":"sv;
        AppendJsonString(o, d.formatName);
        o += ",\"size\":"sv;
        AppendNumber(o, d.size);
        o += ",\"version\":"sv; // null when the header's version word is none known, as in the manifest
        if (d.version.empty()) o += "null"sv;
        else AppendJsonString(o, d.version);
        o += ",\"pictures\":"sv;
        AppendNumber(o, d.pictures);
        const mwhost::PageSetup &p = d.page;
        o += ",\"page\":{\"width\":"sv;
        AppendNumber(o, p.width);
        o += ",\"height\":"sv;
        AppendNumber(o, p.height);
        o += ",\"marginLeft\":"sv;
        AppendNumber(o, p.marginLeft);
        o += ",\"marginTop\":"sv;
        AppendNumber(o, p.marginTop);
        o += ",\"marginRight\":"sv;
        AppendNumber(o, p.marginRight);
        o += ",\"marginBottom\":"sv;
        AppendNumber(o, p.marginBottom);
        o += ",\"fromDocument\":"sv;
        o += p.fromDocument ? "true"sv : "false"sv;
        Line("}}");
    }
    void SectionStart() override { Line("{\"event\":\"section\"}"); }
    void FontTableDone(const mwhost::FontTable &fonts) override {
        std::string &o = out_.text();
        o += "{\"event\":\"fonts\",\"fonts\":["sv;
        bool first = true;
        for (const auto &[number, entry] : fonts.entries()) {
            o += first ? "{\"number\":"sv : ",{\"number\":"sv;
            AppendNumber(o, number);
            o += ",\"name\":"sv;
            AppendJsonString(o, entry.name);
            o += ",\"family\":"sv;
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
            // A document's tab lists differ, but their stops recur: each
            // stop's markup is built once, with the comma before it.
            mwcli::StackText line(o);
            line.Add("{\"event\":\"tabs\",\"tabs\":["sv);
            for (size_t i = 0; i < tabs_.size(); ++i) {
                const mwhost::TabStop &t = tabs_[i];
                const uint64_t hash = mwcli::rich::MixKey(
                    (static_cast<uint32_t>(t.position) | uint64_t{static_cast<uint8_t>(t.kind)} << 32) ^
                    mwcli::rich::MixKey(t.alignOn | uint64_t{t.leader} << 32));
                bool build = false;
                std::string &stop = stopMarkup_.Find(t, hash, build);
                if (build) {
                    // AppendTabs' markup for this one stop, less its brackets.
                    AppendTabs(stop, std::vector<mwhost::TabStop>{t});
                    stop.erase(0, std::string_view("\"tabs\":[").size());
                    stop.pop_back();
                    stop.insert(stop.begin(), ',');
                }
                line.Add(std::string_view(stop).substr(i == 0 ? 1 : 0));
            }
            line.Add("]}\n"sv);
        }
        // A document has a few dozen paragraph formats: each one's line is
        // built once.
        const ParaKey key{p.alignment, p.leftIndent, p.rightIndent, p.firstIndent, p.lineSpacing};
        bool build = false;
        std::string &line = paragraphLines_.Find(key, key.Hash(), build);
        if (build) {
            line += "{\"event\":\"paragraph\","sv;
            AppendParaFields(line, p);
            line += "}\n"sv;
        }
        o += line;
        out_.Commit();
    }
    void Text(std::string_view utf8, const mwhost::CharState &s) override {
        std::string &o = out_.text();
        constexpr std::string_view kStart = "{\"event\":\"text\",\"text\":\"";
        // The fields of a character state, and the line's end, built once
        // for each state the document uses.
        bool build = false;
        std::string &fields = charFields_.Find(s, mwcli::rich::CharStateHash(s), build);
        if (build) {
            fields += "\","sv; // the text's closing quote
            AppendCharFields(fields, s);
            fields += "}\n"sv;
        }
        // A run's text is short and seldom needs an escape: then the line
        // is put together on the stack and goes into the output in one
        // piece.
        char line[320];
        if (kStart.size() + utf8.size() + fields.size() <= sizeof line && mwcli::PlainJson(utf8)) {
            std::memcpy(line, kStart.data(), kStart.size());
            std::memcpy(line + kStart.size(), utf8.data(), utf8.size());
            std::memcpy(line + kStart.size() + utf8.size(), fields.data(), fields.size());
            o.append(line, kStart.size() + utf8.size() + fields.size());
        } else {
            o += kStart;
            mwcli::AppendJsonStringBody(o, utf8);
            o += fields;
        }
        out_.Commit();
    }
    void Tab(const mwhost::CharState &) override { WholeLine("{\"event\":\"tab\"}\n"); }
    void Hidden(uint32_t code) override {
        std::string &o = out_.text();
        o += "{\"event\":\"hidden\",\"code\":"sv;
        AppendNumber(o, code);
        Line("}");
    }
    void ParagraphEnd(const mwhost::ParaState &) override { WholeLine("{\"event\":\"paragraphEnd\"}\n"); }
    void PageBreak() override { Line("{\"event\":\"pageBreak\"}"); }
    void HeaderFooter(const mwhost::HeaderFooter &h) override {
        std::string &o = out_.text();
        o += "{\"event\":\""sv;
        o += h.kind == mwhost::HeaderFooterKind::Header ? "header"sv : "footer"sv;
        o += "\",\"raw\":"sv;
        AppendJsonString(o, RawText(h.raw));
        for (const auto &[name, part] : {std::pair{"left", &h.left}, {"centre", &h.centre}, {"right", &h.right}}) {
            o += ",\""sv;
            o += name;
            o += "\":["sv;
            for (size_t i = 0; i < part->size(); ++i) {
                const mwhost::HeaderFooterPiece &piece = (*part)[i];
                o += i ? ",{\"kind\":\""sv : "{\"kind\":\""sv;
                o += PieceKindName(piece.kind);
                o += '"';
                if (piece.kind == mwhost::HeaderFooterPiece::Kind::Text ||
                    piece.kind == mwhost::HeaderFooterPiece::Kind::FileName) {
                    o += ",\"text\":"sv;
                    AppendJsonString(o, piece.text);
                }
                if (piece.bold) o += ",\"bold\":true"sv;
                if (piece.italic) o += ",\"italic\":true"sv;
                o += '}';
            }
            o += ']';
        }
        Line("}");
    }
    // A picture: its place (points), its anchor line, its size in bytes and
    // the SHA-256 of its PICT, and the words that place it as stored.
    void Picture(const mwhost::PlacedPicture &p) override {
        std::string &o = out_.text();
        o += "{\"event\":\"picture\",\"index\":"sv;
        AppendNumber(o, p.index);
        o += ",\"page\":"sv;
        AppendNumber(o, p.page);
        o += ",\"x\":"sv;
        AppendNumber(o, p.x);
        o += ",\"y\":"sv;
        AppendNumber(o, p.y);
        o += ",\"width\":"sv;
        AppendNumber(o, p.width);
        o += ",\"height\":"sv;
        AppendNumber(o, p.height);
        o += ",\"line\":"sv;
        if (p.line == mwhost::kNoLine) o += "null"sv;
        else AppendNumber(o, p.line);
        o += ",\"bytes\":"sv;
        AppendNumber(o, p.pict.size());
        o += ",\"sha256\":\""sv;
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
            o += "\",\"layout\":\"record\",\"anchorWords\":{"sv;
            words = single;
            count = std::size(single);
        } else {
            o += "\",\"layout\":\"list\",\"anchorWords\":{"sv;
            words = entry;
            count = std::size(entry);
        }
        for (size_t i = 0; i < count; ++i) {
            o += i ? ",\""sv : "\""sv;
            o += words[i].first;
            o += "\":"sv;
            AppendNumber(o, words[i].second);
        }
        Line("}}");
    }
    void Failure(std::string_view message) override {
        std::string &o = out_.text();
        o += "{\"event\":\"failure\",\"message\":"sv;
        AppendJsonString(o, message);
        Line("}");
    }
    void Warning(std::string_view message) override {
        std::string &o = out_.text();
        o += "{\"event\":\"warning\",\"message\":"sv;
        AppendJsonString(o, message);
        Line("}");
    }
    void DocumentEnd(const mwhost::DocumentSummary &s) override {
        std::string &o = out_.text();
        o += "{\"event\":\"end\",\"damaged\":"sv;
        o += s.damaged ? "true"sv : "false"sv;
        o += ",\"paragraphs\":"sv;
        AppendNumber(o, s.paragraphs);
        o += ",\"characters\":"sv;
        AppendNumber(o, s.characters);
        o += ",\"warnings\":"sv;
        AppendNumber(o, s.warnings);
        Line("}");
        out_.Finish();
    }
    bool ShouldStop() const override { return !out_.good(); }

private:
    // A line of its own, its end included.
    void WholeLine(std::string_view line) {
        out_.text() += line;
        out_.Commit();
    }
    // Ends an object and its line; the line is then complete output.
    void Line(std::string_view end) {
        std::string &o = out_.text();
        o += end;
        o += '\n';
        out_.Commit();
    }

    // What a paragraph line says: everything but its tab stops.
    struct ParaKey {
        mwhost::Alignment alignment = mwhost::Alignment::Left;
        int32_t leftIndent = 0, rightIndent = 0, firstIndent = 0, lineSpacing = 0;
        bool operator==(const ParaKey &) const = default;
        uint64_t Hash() const {
            const uint64_t a = static_cast<uint32_t>(leftIndent) | uint64_t{static_cast<uint32_t>(rightIndent)} << 32;
            const uint64_t b = static_cast<uint32_t>(firstIndent) | uint64_t{static_cast<uint32_t>(lineSpacing)} << 32;
            return mwcli::rich::MixKey(a ^ mwcli::rich::MixKey(b ^ static_cast<uint64_t>(alignment)));
        }
    };

    mwcli::BlockOutput out_;
    // The tab stops last written; none before the first "tabs" event.
    std::vector<mwhost::TabStop> tabs_;
    mwcli::rich::MarkupCache<ParaKey> paragraphLines_;
    mwcli::rich::MarkupCache<mwhost::CharState> charFields_;
    mwcli::rich::MarkupCache<mwhost::TabStop> stopMarkup_;
};

} // namespace

MWMAC_WRITER(mwcli::WriterFormat{"json", {".json", ".jsonl"}, "one JSON object per event (JSON Lines)",
                                 [](std::ostream &out, const mwcli::WriterOptions &) { return std::make_unique<JsonWriter>(out); }});
