/*
 * Turns the event stream into a document held in memory and writes it as one zip package at the
 * end. Paragraphs hold pieces, and the pieces and paragraphs refer by number to interned styles,
 * formats and tab lists. The open_ flag tells whether the last paragraph takes more pieces, while
 * breakPending_ and covered_ carry a page break or a picture's room across paragraphs. StyleOf and
 * FormatOf read the font table and page setup at once, so those events have to precede the text
 * they affect. DocumentEnd renders the pictures before it asks the derived writer for Members().
 */
#include "office_document.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>

#include "mwmac_host/pict.h"
#include "mwmac_host/safe_text.h"
#include "pict_render.h"

namespace mwcli::office {

namespace {
// Bytes that stand for themselves in XML text: printable ASCII but the
// markup characters (and the quote, for attributes).
constexpr std::array<bool, 256> kPlainText = [] {
    std::array<bool, 256> plain{};
    for (unsigned b = 0x20; b < 0x7F; ++b)
        plain[b] = b != '&' && b != '<' && b != '>';
    return plain;
}();
} // namespace

// Copies each run of plain bytes whole and decodes only the character that stopped it: "a<b"
// appends "a", then "&lt;", then "b". NextCodePoint takes at least one byte from text that is not
// empty, so every turn moves on and malformed input cannot hold the loop.
void AppendXml(std::string &out, std::string_view utf8, bool attribute) {
    while (!utf8.empty()) {
        size_t plain = 0;
        while (plain < utf8.size() && kPlainText[static_cast<uint8_t>(utf8[plain])] &&
               !(attribute && utf8[plain] == '"'))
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
        // A quote stops the run above only with `attribute`; in character data it is copied as it
        // stands.
        case '"': out += "&quot;"; break;
        // An XML parser turns a literal tab in an attribute value into a space; the character
        // reference survives as a tab.
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        default: rich::AppendUtf8(out, c); break;
        }
    }
}

std::string Xml(std::string_view utf8, bool attribute) {
    std::string out;
    AppendXml(out, utf8, attribute);
    return out;
}

// Orders lists stop by stop on all four fields, so the map treats two lists as one only when they
// have the same length and the same stops in the same order.
bool TabsLess::operator()(const std::vector<mwhost::TabStop> &a,
                          const std::vector<mwhost::TabStop> &b) const {
    const auto key = [](const mwhost::TabStop &s) {
        return std::make_tuple(s.position, s.kind, s.alignOn, s.leader);
    };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](const auto &x, const auto &y) { return key(x) < key(y); });
}

OfficeWriter::OfficeWriter(std::ostream &out, const WriterOptions &options)
    : options_(options),
      now_(options.now >= 0 ? options.now : static_cast<int64_t>(std::time(nullptr))), out_(out) {
    // Fonts and faces of an empty table, so that StyleOf and FaceOf have entries to fall back on
    // before a table event comes, or if none does.
    FontTableDone(mwhost::FontTable{});
    // Number 0: the paragraph format of nothing, with no tab stops.
    tabLists_.Add({});
}

// The first setup stays and later ones are ignored, so the column width that FormatOf fits
// paragraphs to does not change once it is known.
void OfficeWriter::PageSetupKnown(const mwhost::PageSetup &page) {
    if (pageKnown_)
        return;
    page_ = page;
    pageKnown_ = true;
}

void OfficeWriter::FontTableDone(const mwhost::FontTable &table) {
    fontTable_ = table;
    fonts_ = rich::DocumentFonts(table);
    // emplace does not replace an entry, so faces left from the earlier table would outlive it
    // without this.
    faces_.clear();
    for (const auto &[number, name] : fonts_)
        faces_.emplace(number, rich::FaceFor(number, name));
}

// An unlisted number gets the face of the lowest one, which is 0: DocumentFonts enters that number
// for every table, so begin() is valid. The reference lasts until the next FontTableDone.
const rich::Face &OfficeWriter::FaceOf(uint16_t font) const {
    const auto at = faces_.find(font);
    return at != faces_.end() ? at->second : faces_.begin()->second;
}

std::string OfficeWriter::DocumentName() const {
    if (name_.empty() || name_ == "-")
        return "";
    // A name that is not UTF-8 is read as Mac Roman.
    return mwhost::NameAsText(std::filesystem::path(name_).filename().string());
}

uint32_t OfficeWriter::StyleOf(const mwhost::CharState &state) {
    Style style;
    style.font = fonts_.count(state.fontNumber) ? state.fontNumber : 0;
    style.halfPoints = state.halfPoints;
    style.bold = state.bold;
    style.italic = state.italic;
    style.underline = state.underline;
    style.outline = state.outline;
    style.shadow = state.shadow;
    style.shift = rich::ScriptShift(state);
    const uint32_t number = styles_.Add(style);
    // Keeps one counter for each style number, so AddText can index styleCharacters_ by any number
    // this method returned.
    if (number >= styleCharacters_.size())
        styleCharacters_.resize(number + 1, 0);
    return number;
}

Format OfficeWriter::FormatOf(const mwhost::ParaState &given, bool breakBefore) {
    // Laid out as the rich writers do (rich::FitToColumn): indents that
    // keep the narrowest line, no stop past the line's end. The indents are
    // fitted without the tab list, which a run of paragraphs keeps.
    mwhost::ParaState bare = given;
    bare.tabs.clear();
    const mwhost::ParaState paragraph = rich::FitToColumn(bare, page_.ColumnWidth());
    // The right indent is already the fitted one, so this is measured from the left margin as the
    // stops are. With a column of 9360 and a right indent of 720 the line ends at 8640, and a stop
    // at 9000 is dropped.
    const int32_t lineEnd = page_.ColumnWidth() - paragraph.rightIndent;
    Format format;
    format.alignment = paragraph.alignment;
    format.leftIndent = paragraph.leftIndent;
    format.rightIndent = paragraph.rightIndent;
    format.firstIndent = paragraph.firstIndent;
    format.lineSpacing = paragraph.lineSpacing > 0 ? paragraph.lineSpacing : 240;
    format.breakBefore = breakBefore;
    // The line end is compared as well as the list, because the same stops fitted to a shorter
    // line may lose some of their number.
    if (lastTabs_ && lastTabs_->lineEnd == lineEnd && lastTabs_->given == given.tabs) {
        format.tabs = lastTabs_->number;
    } else {
        std::vector<mwhost::TabStop> stops;
        for (mwhost::TabStop stop : given.tabs) {
            if (stop.position > lineEnd)
                continue;
            // Stops left of the margin move to it. The sort comes after this and is stable, so two
            // that both land on 0 keep their given order.
            stop.position = std::max(0, stop.position);
            stops.push_back(stop);
        }
        std::stable_sort(stops.begin(), stops.end(),
                         [](const auto &a, const auto &b) { return a.position < b.position; });
        format.tabs = tabLists_.Add(stops);
        lastTabs_ = LastTabs{given.tabs, lineEnd, format.tabs};
    }
    return format;
}

Style OfficeWriter::NormalStyle() const {
    // Counted by face and size: two fonts shown in one face count as one.
    std::map<std::pair<std::string, uint16_t>, std::pair<uint64_t, uint16_t>> characters;
    for (uint32_t number = 0; number < styleCharacters_.size(); ++number) {
        const Style &style = styles_[number];
        // try_emplace keeps the font of the first style seen for a face and size; later styles add
        // only their counts. Regular text of 300 characters and bold of 250 in one face and size
        // make 550, which beats 500 in another size.
        auto &[count, font] = characters
            .try_emplace({FaceOf(style.font).substitute, style.halfPoints}, 0, style.font)
            .first->second;
        count += styleCharacters_[number];
    }
    Style normal;
    uint64_t most = 0;
    for (const auto &[face, entry] : characters) {
        // On a tie the first entry in map order stays. With no text counted, the defaults of Style
        // remain: font 0 at 24 half-points.
        if (entry.first > most) {
            most = entry.first;
            normal.font = entry.second;
            normal.halfPoints = face.second;
        }
    }
    return normal;
}

void OfficeWriter::ParagraphBegin(const mwhost::ParaState &paragraph) {
    Paragraph p;
    p.format = formats_.Add(FormatOf(paragraph, breakPending_));
    breakPending_ = false;
    paragraphs_.push_back(std::move(p));
    open_ = true;
}

// Drops the blank paragraphs that a picture covers. With covered_ at 3, two blank paragraphs and
// then one with text, both blanks go, the count falls to 1, and the text sets it to 0. The
// picture's own paragraph leaves the count alone.
void OfficeWriter::ParagraphEnd(const mwhost::ParaState &) {
    open_ = false;
    if (covered_ == 0 || paragraphs_.empty())
        return;
    Paragraph &last = paragraphs_.back();
    const bool holdsPicture = std::any_of(last.pieces.begin(), last.pieces.end(),
                                          [](const Piece &p) { return p.kind == Piece::Kind::Picture; });
    if (holdsPicture)
        return;
    // Any piece counts as content here, a lone tab or page break too.
    if (!last.pieces.empty()) {
        covered_ = 0; // text: the picture's room has ended
        return;
    }
    // A blank paragraph under the picture: left out, a page it started
    // handed on to the next paragraph.
    breakPending_ = breakPending_ || formats_[last.format].breakBefore;
    paragraphs_.pop_back();
    --covered_;
}

// Pieces go into paragraphs_.back(), so content that comes outside a paragraph gets one with the
// default format.
void OfficeWriter::Open() {
    if (!open_)
        ParagraphBegin(mwhost::ParaState{});
}

void OfficeWriter::AddText(std::string_view utf8, uint32_t style) {
    if (utf8.empty())
        return;
    std::vector<Piece> &pieces = paragraphs_.back().pieces;
    // Neighbouring text in one style grows a single piece; a tab, page break or picture between
    // them starts a new one.
    if (pieces.empty() || pieces.back().kind != Piece::Kind::Text || pieces.back().style != style)
        pieces.push_back(Piece{Piece::Kind::Text, style, {}});
    pieces.back().text.append(utf8);
    uint64_t characters = 0;
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes: C3 A9 counts as one.
    for (char c : utf8)
        characters += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    styleCharacters_[style] += characters;
}

void OfficeWriter::Text(std::string_view utf8, const mwhost::CharState &state) {
    Open();
    const uint32_t style = StyleOf(state);
    // A tab character in the text is a tab.
    for (size_t tab = utf8.find('\t'); tab != std::string_view::npos; tab = utf8.find('\t')) {
        // "a\tb" becomes a Text, a Tab and a Text piece. AddText ignores empty parts, so two tabs
        // in a row leave no empty text between them.
        AddText(utf8.substr(0, tab), style);
        paragraphs_.back().pieces.push_back(Piece{Piece::Kind::Tab, style, {}});
        utf8.remove_prefix(tab + 1);
    }
    AddText(utf8, style);
}

void OfficeWriter::Tab(const mwhost::CharState &state) {
    Open();
    paragraphs_.back().pieces.push_back(Piece{Piece::Kind::Tab, StyleOf(state), {}});
}

// A break between paragraphs waits for the next ParagraphBegin, which takes it into the
// paragraph's format; DocumentEnd adds a paragraph if none follows.
void OfficeWriter::PageBreak() {
    if (open_)
        paragraphs_.back().pieces.push_back(Piece{Piece::Kind::PageBreak, 0, {}});
    else
        breakPending_ = true;
}

void OfficeWriter::Picture(const mwhost::PlacedPicture &picture) {
    // In the flow of the text at its anchor: the line holds it. A picture
    // of a document without lines comes in a paragraph of its own.
    const bool inside = open_;
    Open();
    StoredPicture stored;
    stored.pict.assign(picture.pict.begin(), picture.pict.end());
    stored.width = picture.width;
    stored.height = picture.height;
    // The piece takes the list's size as its number, so it has to be added before the picture is
    // pushed.
    paragraphs_.back().pieces.push_back(
        Piece{Piece::Kind::Picture, static_cast<uint32_t>(pictures_.size()), {}});
    // A second picture in the same line can lengthen the room still to be dropped but not shorten
    // it.
    covered_ = std::max(covered_, picture.coveredParagraphs);
    pictures_.push_back(std::move(stored));
    if (!inside)
        open_ = false;
}

void OfficeWriter::RenderPictures() {
    mwhost::pict::Picture decoded;
    pictures::FaceCache faces;
    // One pixel allowance for the whole document, passed by pointer to each PNG rendering.
    uint64_t pixelsLeft = pictures::kDocumentPixels;
    for (size_t i = 0; i < pictures_.size(); ++i) {
        StoredPicture &picture = pictures_[i];
        mwhost::pict::Decode(picture.pict, decoded);
        // Both forms stay empty for such a picture, but it keeps its place in the list, so the
        // numbers in the pieces still fit.
        if (decoded.version == 0)
            continue;
        if (picture.width <= 0 || picture.height <= 0) {
            picture.width = decoded.frame.Width();
            picture.height = decoded.frame.Height();
        }
        pictures::PngOptions png;
        png.fonts = &fontTable_;
        png.faces = &faces;
        png.pixelsLeft = &pixelsLeft;
        picture.png = pictures::RenderPng(decoded, png);
        pictures::SvgOptions svg;
        svg.fonts = &fontTable_;
        svg.xmlDeclaration = true;
        // Gives each SVG its own prefix, "pict1-" for the first picture and "pict2-" for the
        // second, so their ids differ.
        svg.idPrefix = "pict" + std::to_string(i + 1) + "-";
        picture.svg = pictures::RenderSvg(decoded, svg);
    }
}

void OfficeWriter::HeaderFooter(const mwhost::HeaderFooter &text) {
    // One header and one footer for the document's pages: a later setup
    // record's texts replace the earlier ones.
    (text.kind == mwhost::HeaderFooterKind::Header ? header_ : footer_) = text;
}

void OfficeWriter::DocumentEnd(const mwhost::DocumentSummary &) {
    open_ = false;
    // A break after the last paragraph needs an empty one to carry it.
    if (breakPending_) {
        ParagraphBegin(mwhost::ParaState{});
        open_ = false;
    }
    if (paragraphs_.empty()) {
        // A document needs a paragraph to be opened.
        ParagraphBegin(mwhost::ParaState{});
        open_ = false;
    }
    // Makes sure style number 0 exists even when the document had no text or tabs.
    if (styles_.size() == 0)
        StyleOf(mwhost::CharState{});
    RenderPictures();
    const std::vector<zip::Member> members = Members();
    std::string error;
    const std::string package =
        zip::Package(members, zip::DosTimeOf(options_.utc ? options_.now : -1), &error);
    // The failed stream is how the caller learns of it: good() turns false, and ShouldStop() with
    // it.
    if (package.empty()) {
        out_.setstate(std::ios::failbit);
        return;
    }
    out_.write(package.data(), static_cast<std::streamsize>(package.size()));
    out_.flush();
}

} // namespace mwcli::office
