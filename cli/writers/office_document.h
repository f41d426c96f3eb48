// What the DOCX and ODT writers share: the document gathered from the
// events, its formats counted once each, and XML text.
//
// A zip package is written once its parts are complete, and a part names
// the styles the body uses (the Normal style comes from the document's
// most common run), so these writers keep the document until its end and
// write the package then. What they keep is compact: the text as it came,
// one number per piece for its character format, one per paragraph for
// its format, and every distinct format and tab list once. Memory is in
// proportion to the document (about twice its text), which suits documents
// of this kind (a few hundred kilobytes at most); the output, too, is in
// proportion: a tab list is written once however many paragraphs use it.
#ifndef MWMAC_CLI_OFFICE_DOCUMENT_H
#define MWMAC_CLI_OFFICE_DOCUMENT_H

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "mwmac_host/events.h"
#include "rich_text.h"
#include "writer.h"
#include "zip_package.h"

namespace mwcli::office {

// Text as XML character data: '&', '<' and '>' escaped (and '"' with
// `attribute`), characters XML cannot carry as U+FFFD.
void AppendXml(std::string &out, std::string_view utf8, bool attribute = false);
std::string Xml(std::string_view utf8, bool attribute = true);

// A paragraph's format without its tab list, which is counted apart
// (`tabs` is its number).
struct Format {
    mwhost::Alignment alignment = mwhost::Alignment::Left;
    int32_t leftIndent = 0, rightIndent = 0, firstIndent = 0;
    int32_t lineSpacing = 240;
    uint32_t tabs = 0;
    bool breakBefore = false; // the paragraph starts a page
    auto Key() const {
        return std::make_tuple(alignment, leftIndent, rightIndent, firstIndent, lineSpacing, tabs,
                               breakBefore);
    }
    bool operator<(const Format &other) const { return Key() < other.Key(); }
    bool operator==(const Format &other) const { return Key() == other.Key(); }
};

// A character format as the packages write it: the face by its number in
// the document's font list.
struct Style {
    uint16_t font = 0;  // a font number of the document's list (0 when it names none)
    uint16_t halfPoints = 24;
    bool bold = false, italic = false, underline = false, outline = false, shadow = false;
    int shift = 0;      // the baseline's move in half-points (rich::ScriptShift)
    auto Key() const { return std::make_tuple(font, halfPoints, bold, italic, underline, outline, shadow, shift); }
    bool operator<(const Style &other) const { return Key() < other.Key(); }
    bool operator==(const Style &other) const { return Key() == other.Key(); }
};

struct Piece {
    enum class Kind : uint8_t { Text, Tab, PageBreak, Picture };
    Kind kind = Kind::Text;
    uint32_t style = 0; // for a Picture: its number in the pictures' list
    std::string text;
};

struct Paragraph {
    uint32_t format = 0;
    std::vector<Piece> pieces;
};

// A picture of the document: its PICT as stored and the forms a package
// shows (made when the package is written).
struct StoredPicture {
    std::vector<uint8_t> pict;
    int32_t width = 0, height = 0; // points, the frame's
    std::string png, svg;          // empty when the form cannot be made
};

// Numbers given to distinct values in the order they first come.
template <typename Value, typename Less = std::less<Value>> class Interned {
public:
    uint32_t Add(const Value &value) {
        const auto [at, added] = numbers_.try_emplace(value, static_cast<uint32_t>(values_.size()));
        if (added)
            values_.push_back(&at->first);
        return at->second;
    }
    const Value &operator[](uint32_t number) const { return *values_[number]; }
    size_t size() const { return values_.size(); }

private:
    std::map<Value, uint32_t, Less> numbers_;
    std::vector<const Value *> values_;
};

struct TabsLess {
    bool operator()(const std::vector<mwhost::TabStop> &a, const std::vector<mwhost::TabStop> &b) const;
};

// The document as the events tell it, and the package written at its end.
class OfficeWriter : public mwhost::EventSink {
public:
    OfficeWriter(std::ostream &out, const WriterOptions &options);

    void DocumentBegin(const mwhost::DocumentInfo &info) override { name_ = info.name; }
    void PageSetupKnown(const mwhost::PageSetup &page) override;
    void FontTableDone(const mwhost::FontTable &table) override;
    void ParagraphBegin(const mwhost::ParaState &paragraph) override;
    void Text(std::string_view utf8, const mwhost::CharState &state) override;
    void Tab(const mwhost::CharState &state) override;
    void ParagraphEnd(const mwhost::ParaState &) override;
    void PageBreak() override;
    void HeaderFooter(const mwhost::HeaderFooter &text) override;
    void Picture(const mwhost::PlacedPicture &picture) override;
    void DocumentEnd(const mwhost::DocumentSummary &) override;
    bool ShouldStop() const override { return !out_.good(); }

protected:
    // The package's members, in order.
    virtual std::vector<zip::Member> Members() = 0;

    // The document's name without its folders ("" for standard input).
    std::string DocumentName() const;
    // The face a font number is shown in.
    const rich::Face &FaceOf(uint16_t font) const;
    // The character format of the Normal style: the font and size of the
    // document's most common run, by characters.
    Style NormalStyle() const;
    uint32_t StyleOf(const mwhost::CharState &state);
    Format FormatOf(const mwhost::ParaState &paragraph, bool breakBefore);

    const WriterOptions options_;
    int64_t now_;
    mwhost::PageSetup page_;
    bool pageKnown_ = false;
    std::map<uint16_t, std::string> fonts_;   // the document's fonts by number
    std::map<uint16_t, rich::Face> faces_;    // and their faces
    std::optional<mwhost::HeaderFooter> header_, footer_;
    Interned<std::vector<mwhost::TabStop>, TabsLess> tabLists_;
    Interned<Format> formats_;
    Interned<Style> styles_;
    std::vector<uint64_t> styleCharacters_; // characters of body text in each style
    std::vector<Paragraph> paragraphs_;
    // Decoded and drawn (png, svg) by RenderPictures() for the writer to
    // put in its package.
    std::vector<StoredPicture> pictures_;
    void RenderPictures();
    mwhost::FontTable fontTable_;

private:
    void Open();
    void AddText(std::string_view utf8, uint32_t style);

    std::ostream &out_;
    std::string name_;
    bool open_ = false;
    bool breakPending_ = false;
    // Blank paragraphs after a picture's line that the picture covers: the
    // author's room for it, which the picture in the line now takes.
    uint32_t covered_ = 0;
    // The last tab list as it came, the line end it was fitted to and its
    // number, for a run of paragraphs that keep it.
    struct LastTabs {
        std::vector<mwhost::TabStop> given;
        int32_t lineEnd = 0;
        uint32_t number = 0;
    };
    std::optional<LastTabs> lastTabs_;
};

} // namespace mwcli::office

#endif
