// The host's event interface: what a document writer sees of a document.
//
// The engine (engine.h) drives the filter and turns its numbered output
// calls into the calls of an EventSink below, keeping the paragraph and
// character state a writer needs. A writer derives from EventSink and
// overrides what it uses; it never sees a routine number (the trace writer,
// whose job is to show the raw calls, asks for them with WantsCalls()).
//
// Order of events for one document:
//   DocumentBegin
//   PageSetupKnown (once, the page as the document's setup record lays it out)
//   SectionStart, FontTable
//   then, any number of times and in document order:
//     ParagraphBegin, LineStart, { LineStart | Text | Tab | Hidden | PageBreak | Picture }*, ParagraphEnd
//     PageBreak (also between paragraphs)
//     HeaderFooter (where the setup record stands in the document)
//   Warning (any time), Failure (the document is damaged; reading stops)
//   DocumentEnd (always, also after a Failure)
//
// Text arrives as UTF-8, already mapped from Mac Roman (or from the Symbol
// and Zapf Dingbats encodings for text in those fonts). Consecutive
// characters with the same CharState come as one Text call, but a writer
// must not rely on how a paragraph is cut into Text calls.
//
// To a sink whose WantsLines() is true, each stored line of the body
// (Works keeps the author's lines, see StoredLine) is told once, in order,
// by a LineStart inside its paragraph before the line's first Text, Tab or
// Hidden: the first right after ParagraphBegin, a line that holds no piece
// at its place all the same (before the next line's, or before
// ParagraphEnd). For such a sink a Text never runs on across a line's end.
//
// Units: lengths are twips (1/1440 inch), character sizes half-points; a
// stored line's height and place are the document's points.
#ifndef MWMAC_HOST_EVENTS_H
#define MWMAC_HOST_EVENTS_H

#include <climits>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts.h"
#include "records.h"

namespace mwhost {

namespace pict {
struct Picture; // a decoded picture (mwmac_host/pict.h)
}

// The document's fonts (FontTable) and the classic font table: fonts.h.

// ------------------------------------------------------------ state

enum class VerticalPosition : uint8_t { Normal, Subscript, Superscript };

// The character format in force for a run of text.
struct CharState {
    uint16_t fontNumber = 0;
    std::string fontName = "Chicago";
    uint16_t halfPoints = 24;  // 24 = 12 pt
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool outline = false;
    bool shadow = false;
    // Sub- and superscript are separate attributes in the document; when
    // both are on, superscript wins here (both flags stay visible).
    bool subscript = false;
    bool superscript = false;
    VerticalPosition vertical() const {
        return superscript ? VerticalPosition::Superscript
               : subscript ? VerticalPosition::Subscript
                           : VerticalPosition::Normal;
    }
    bool operator==(const CharState &) const = default;
};

enum class Alignment : uint8_t { Left, Right, Centre, Justify };

enum class TabKind : uint8_t {
    Left,     // text starts at the stop
    Right,    // text ends at the stop
    Centre,   // text is centred on the stop
    Decimal,  // text is aligned on `alignOn` (a '.') at the stop
};

struct TabStop {
    TabKind kind = TabKind::Left;
    int32_t position = 0;     // twips from the left indent's origin (the left margin)
    char32_t alignOn = 0;     // the character a Decimal stop aligns on
    char32_t leader = 0;      // the leader character; 0 = no leader
    bool operator==(const TabStop &) const = default;
};

// A measure the host could not learn from the document.
constexpr int32_t kUnknownPosition = INT32_MIN;

// The paragraph format in force.
struct ParaState {
    Alignment alignment = Alignment::Left;
    int32_t leftIndent = 0;    // twips, from the left margin
    int32_t rightIndent = 0;   // twips, from the right text edge, as the filter reports it
    int32_t firstIndent = 0;   // twips, relative to leftIndent (may be negative)
    int32_t lineSpacing = 240; // twips: 240 single, 360 one and a half, 480 double
    std::vector<TabStop> tabs; // in the order the document gives them
    // Twips from the left margin: where the paragraph's lines end, as the
    // paragraph record in force stores it (the document map's), whatever
    // the filter reported; 10800 (7.5 in) before any paragraph record. The
    // left margin is PageSetup::marginLeft. kUnknownPosition when the
    // paragraph is not one of the map's lines (a header or footer, a sink
    // fed by hand).
    int32_t rightPosition = kUnknownPosition;
    bool operator==(const ParaState &) const = default;
};

// ------------------------------------------------------------ lines

using mwformat::PageStart;

// A line as the author's layout stored it: one text record of the
// document, in the order of the document.
struct StoredLine {
    uint32_t index = 0;      // from 0: DocumentMap::lines[index]
    uint32_t paragraph = 0;  // the body paragraph it belongs to, from 0 (as ParagraphBegin counts them)
    uint32_t height = 0;     // points
    uint32_t columnY = 0;    // points down the one long column: the heights of all earlier lines
    PageStart pageStart = PageStart::None;  // the first line of a page, and how that page began
    bool operator==(const StoredLine &) const = default;
};

// ------------------------------------------------------------ headers and footers

enum class HeaderFooterKind : uint8_t { Header, Footer };

// One piece of a header or footer line, read from the text's stored bytes.
struct HeaderFooterPiece {
    enum class Kind : uint8_t {
        Text,        // `text`
        PageNumber,  // &P: the number of the printed page
        Date,        // &D: the date of printing
        Time,        // &T: the time of printing
        FileName,    // &F: `text` carries the document's file name
    };
    Kind kind = Kind::Text;
    std::string text;  // UTF-8
    bool bold = false, italic = false;  // &B and &I, in force from where they stand
    bool operator==(const HeaderFooterPiece &) const = default;
};

// A page header or footer text of the document setup, complete.
//
// `raw` is the text as stored (Mac Roman, & codes included). Its codes
// split one line into three parts: &L starts the left part, &C the centre
// part and &R the right part; text before the first of them belongs to the
// centre part, where the document's application puts a header or footer
// without a code. &P, &D, &T and &F become pieces of their own kinds, &B and
// &I turn bold and italic on for the rest of the line, && is an ampersand
// and any other code is dropped with its letter.
struct HeaderFooter {
    HeaderFooterKind kind = HeaderFooterKind::Header;
    std::string raw;
    std::vector<HeaderFooterPiece> left, centre, right;
};

// The page as the document's setup record lays it out, in twips.
struct PageSetup {
    int32_t width = 12240, height = 15840;        // Letter
    int32_t marginLeft = 1440, marginTop = 1440;  // 1 inch
    int32_t marginRight = 1440, marginBottom = 1440;
    // False: the document has no setup record, or its measures are out of
    // reason (the defaults above stand, and a warning says why).
    bool fromDocument = false;
    int32_t ColumnWidth() const { return width - marginLeft - marginRight; }
    bool operator==(const PageSetup &) const = default;
};

// ------------------------------------------------------------ pictures

// A picture of the document (a QuickDraw PICT), told at its anchor: inside
// the paragraph of the line its top falls in (`flowLine`), before that
// line's first Text, Tab or Hidden (after its LineStart, for a sink that
// wants lines). A picture
// whose document has no line at all comes before DocumentEnd, outside any
// paragraph. Several pictures at one line come in the order the document
// keeps them.
//
// Its place is the author's: `page` and (x, y), the frame's top-left
// corner in points from the top-left corner of that page's text area (the
// page's margins; y counts down from the page's first line). `yInLine` is
// the same top measured from the top of the flow line, for a writer that
// puts the picture into the flow of lines: the line holds it, and the lines
// after it come below it (the author's blank lines, `blankHeight` and
// `coveredParagraphs`, may hold it as they did on the author's page).
//
// `pict` holds the picture from its size word on (no 512-byte file header)
// and `drawing` what it draws; both are valid only during the call: a sink
// that wants them later copies them. A picture that cannot be drawn whole
// is told all the same (what could be drawn); the engine warns once for
// each kind of fault, with the number of pictures it touched.
constexpr uint32_t kNoLine = 0xFFFFFFFFu;

enum class PictureLayout : uint8_t {
    Single,     // a drawing record of its own (as Works 1.0 keeps pictures)
    ListEntry,  // an entry of the document's list of pictures (Works 2.0)
};

// The words that place a picture, as the document stores them.
struct PictureAnchor {
    PictureLayout layout = PictureLayout::Single;
    // The frame as stored, in points: the record's rectangle (Single), or
    // D, C, F, E of the entry (ListEntry: top, left, bottom, right).
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    // Single: the record's id, its anchor (the index of a record after the
    // setup record, paragraph and text records counted) and the word after it.
    uint32_t id = 0;
    uint16_t anchor = 0, anchorWord = 0;
    // ListEntry: A, the vertical origin in the one long column of lines,
    // and B, the horizontal origin.
    uint16_t originV = 0, originH = 0;
    bool operator==(const PictureAnchor &) const = default;
};

struct PlacedPicture {
    uint32_t index = 0;      // from 0, in the order the document keeps its pictures
    uint32_t page = 1;       // from 1
    int32_t x = 0, y = 0;    // points, from the text area's top-left corner of the page
    int32_t width = 0, height = 0;  // points: the frame's size
    uint32_t line = kNoLine; // the anchor line the document names: StoredLine::index
    // The line the picture's top falls in, where it is told (the anchor
    // line, or a later or earlier one when the picture's top lies below or
    // above it), and the top's distance in points below that line's top.
    uint32_t flowLine = kNoLine;
    int32_t yInLine = 0;
    // Points of blank lines the picture may cover without covering text:
    // from the flow line's top, the lines that hold nothing (the flow line
    // first) up to the first that holds something; 0 when the flow line
    // holds something.
    uint32_t blankHeight = 0;
    // The blank paragraphs after the flow line's own that lie wholly within
    // the picture's height: the author's blank lines that hold it, which a
    // writer that puts the picture in the flow may leave out.
    uint32_t coveredParagraphs = 0;
    PictureAnchor anchor;
    uint64_t pictOffset = 0; // where the PICT stands in the document's data
    std::span<const uint8_t> pict;
    // The picture decoded (mwmac_host/pict.h: its display list), for the
    // back ends that draw it; valid only during the call, like `pict`.
    const pict::Picture *drawing = nullptr;
};

// ------------------------------------------------------------ document

struct DocumentInfo {
    std::string name;        // the input's name as given ("-" for standard input)
    std::string container;   // "plain", "MacBinary", "BinHex", "AppleSingle", "AppleDouble"
    std::string formatName;  // what the filter reports, "Microsoft Works (MAC) 2.0"
    uint64_t size = 0;       // bytes the filter sees
    std::string version;     // "1.0" or "2.0" from the document header's version word; "" for any other
    uint32_t pictures = 0;   // pictures the document keeps (each told by a Picture event)
    PageSetup page;          // also told by PageSetupKnown
};

struct DocumentSummary {
    bool damaged = false;      // a Failure was reported
    uint64_t paragraphs = 0;
    uint64_t characters = 0;   // characters of body text
    uint32_t pictures = 0;     // Picture events told
    uint32_t warnings = 0;
};

// ------------------------------------------------------------ the sink

class EventSink {
public:
    virtual ~EventSink() = default;

    virtual void DocumentBegin(const DocumentInfo &) {}
    // Once, right after DocumentBegin and before SectionStart: the page of
    // the document's first setup record that is read, else the defaults.
    virtual void PageSetupKnown(const PageSetup &) {}
    virtual void SectionStart() {}
    // Once the filter has declared all its fonts.
    virtual void FontTableDone(const FontTable &) {}

    // Before the first piece of a paragraph, with its format at that point.
    virtual void ParagraphBegin(const ParaState &) {}
    // Each stored line of the body, inside its paragraph, before its pieces
    // (see the order above); only for a sink whose WantsLines() is true.
    virtual void LineStart(const StoredLine &) {}
    virtual bool WantsLines() const { return false; }
    virtual void Text(std::string_view /*utf8*/, const CharState &) {}
    // False for a sink that makes nothing of the characters' format: a
    // change of font, size or attribute then ends no Text, so a paragraph's
    // characters come in as few calls as tabs and the run limit allow, each
    // with the format in force at its end.
    virtual bool WantsCharacterFormats() const { return true; }
    virtual void Tab(const CharState &) {}
    // A mark without a visible form (the document's special code 255).
    virtual void Hidden(uint32_t code) { (void)code; }
    // The end of a paragraph, with the format in force at its end. Every
    // ParagraphBegin is matched by a ParagraphEnd (the engine closes an
    // open paragraph before a header/footer and at the document's end);
    // an empty paragraph gets both.
    virtual void ParagraphEnd(const ParaState &) {}
    virtual void PageBreak() {}
    virtual void HeaderFooter(const mwhost::HeaderFooter &) {}
    // A picture at its anchor (see PlacedPicture for where it comes).
    virtual void Picture(const PlacedPicture &) {}

    // The document is damaged: what came before is all that could be read.
    virtual void Failure(std::string_view message) { (void)message; }
    // Something worth telling (an implausible header, a container oddity).
    virtual void Warning(std::string_view message) { (void)message; }
    virtual void DocumentEnd(const DocumentSummary &) {}

    // Asked at each paragraph end: true makes the engine stop reading
    // (for example when the output can no longer be written).
    virtual bool ShouldStop() const { return false; }

    // The raw output calls, one trace line each (mwmac_host/trace_line.h). Only
    // a sink whose WantsCalls() is true gets them.
    virtual bool WantsCalls() const { return false; }
    virtual void Call(std::string_view traceLine) { (void)traceLine; }
};

} // namespace mwhost

#endif
