// The document map: the host's one model of a document's record chain,
// built by one pass over the file before the filter reads it. The check
// (is it a document, is it damaged), the page geometry, the header and
// footer texts, the stored lines and paragraph records and the count of
// pictures all come from it, and the engine finds where the filter stands
// from it: by the pieces each line yields and by matching the stream
// position against its records.
//
// The chain is walked with the filter's own rules (src/format/records.h):
// every record's next header stands right after its body, whatever its
// kind and length; a header cut short or with the length 0xFFFF ends the
// document as a failure; the data ending where a header should begin ends
// it cleanly.
#ifndef MWMAC_HOST_DOCMAP_H
#define MWMAC_HOST_DOCMAP_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "drawing.h"
#include "mwmac_host/events.h"
#include "mwmac_host/source.h"
#include "paragraph.h"
#include "records.h"

namespace mwhost {

using mwformat::PageStart;
using mwformat::RecordKind;

struct MapRecord {
    uint64_t offset = 0;   // of its header
    uint16_t length = 0;   // of its body
    uint8_t flags = 0;
    RecordKind kind = RecordKind::Text;
    uint64_t BodyStart() const { return offset + mwformat::kRecordHeaderSize; }
    uint64_t BodyEnd() const { return mwformat::NextRecordOffset(offset, length); }
};

// A setup record whose length makes the filter read it.
struct MapSetup {
    uint64_t offset = 0;   // of its header
    uint16_t length = 0;
    // The measures, in 1/120 inch, as stored (signed 16-bit).
    int16_t width = 0, height = 0;
    int16_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    bool measuresWhole = false;  // every measure stands inside the data
    // The texts' bytes as stored (Mac Roman, & codes included), as much of
    // each as the data holds. `hasHeader`/`hasFooter`: the text's length
    // byte stands in the data and is not 0, so the filter tells the text
    // and ends it with a paragraph break.
    std::string header, footer;
    bool hasHeader = false, hasFooter = false;
    uint64_t BodyStart() const { return offset + mwformat::kRecordHeaderSize; }
    uint64_t BodyEnd() const { return mwformat::NextRecordOffset(offset, length); }
};

// A text record: one line as the author's layout left it.
struct MapLine {
    uint64_t offset = 0;       // of its header
    uint32_t record = 0;       // its index in the chain, from 0, every kind counted
    uint32_t paragraph = 0;    // the body paragraph it belongs to, from 0 (text records ending one count them)
    // The paragraph record in force: the index in DocumentMap::paragraphs
    // of the last one before it, or kNoParagraphRecord.
    uint32_t format = 0;
    uint32_t columnY = 0;      // points: the heights of all earlier lines
    uint32_t firstPiece = 0;   // the pieces (characters, tabs, specials 255) of all earlier lines
    uint16_t length = 0;       // of its body
    uint16_t pieces = 0;       // what its body yields, at most one a byte
    uint8_t height = 0;        // points (header byte 3)
    PageStart pageStart = PageStart::None;
    bool endsParagraph = false;
    uint64_t BodyStart() const { return offset + mwformat::kRecordHeaderSize; }
    uint64_t BodyEnd() const { return mwformat::NextRecordOffset(offset, length); }
};
constexpr uint32_t kNoParagraphRecord = 0xFFFFFFFFu;

// A paragraph record's fields as stored (points, codes), so that a host
// knows each paragraph's format whatever reports the filter made of it.
struct MapParagraph {
    uint64_t offset = 0;       // of its header
    uint32_t record = 0;       // its index in the chain
    uint16_t length = 0;
    bool whole = false;        // the fixed part stands inside the data (else `fields` are the defaults)
    mwformat::ParaFields fields;
    // The tab count its length gives (negative: an empty tab list, 0: no
    // tab list, the tabs in force stay); the entries that stand in the data
    // are DocumentMap::TabsOf(*this).
    int32_t tabCount = 0;
    uint32_t tabFirst = 0, tabsStored = 0;
};

// A picture the document keeps, and where the author put it (see
// src/format/drawing.h for both layouts and their rules of placement).
struct MapPicture {
    uint32_t index = 0;        // from 0, in the order the document keeps them
    uint64_t record = 0;       // the offset of its drawing record's header
    uint64_t pictOffset = 0;   // of its PICT in the data, which holds it whole
    uint32_t pictLength = 0;
    mwformat::DrawingPicture fields;  // as stored
    uint32_t line = kNoLine;   // the anchor line (an index in lines), kNoLine without lines
    uint32_t page = 1;         // from 1
    int32_t x = 0, y = 0;      // points from the text area's top-left corner of the page
    // The line the picture's top falls in (the last that begins at or above
    // it, else the first), and the top's distance below that line's top.
    uint32_t flowLine = kNoLine;
    int32_t yInLine = 0;
    // Points of blank lines the picture may cover: from the flow line's
    // top, the lines that yield nothing (the flow line first), up to the
    // first one that does; 0 when the flow line yields something.
    uint32_t blankHeight = 0;
    // The paragraphs after the flow line's that are blank and lie wholly
    // within the picture's height below the flow line's top: the author's
    // blank lines that hold the picture.
    uint32_t coveredParagraphs = 0;
};
constexpr uint32_t kNoRecord = 0xFFFFFFFFu;

enum class ChainEnd : uint8_t {
    Clean,         // the last body ends exactly at the end of the data
    PastEnd,       // the last record's body runs past the end of the data
    CutHeader,     // the data ends inside a record header
    RefusedLength, // a record header carries the length 0xFFFF
    NoRecords,     // the data ends before the first record header can begin
};

struct DocumentMap {
    uint64_t size = 0;
    bool prefix = false;        // the first three bytes are not all 0
    uint64_t firstRecord = 0;   // where the first header stands
    // The document header's version word, when the data holds it.
    bool versionKnown = false;
    uint16_t versionWord = 0;

    // Every record whose header stands whole in the data, in chain order
    // (only when the map was asked to keep them, see MapDocument).
    std::vector<MapRecord> records;
    uint64_t recordCount = 0;
    uint64_t textRecords = 0;
    uint32_t drawings = 0;      // records of kinds 0x01 and 0x03
    std::vector<MapRecord> drawingRecords;  // those records
    uint32_t setupRecord = kNoRecord;       // the chain index of the first setup record
    // Every picture of the drawing records, in their order, and one line
    // for each kind of fault met in them (a fault costs only its pictures).
    std::vector<MapPicture> pictures;
    std::vector<std::string> pictureWarnings;
    // The first and the last record whose header stands whole.
    bool haveFirst = false;
    MapRecord first, last;

    // Every text record (a line) and every paragraph record, in chain order,
    // bar the records of six zero bytes past the first kKeptZeroLines:
    // those are only counted (in recordCount and textRecords too). They
    // yield nothing and have no height, so the lines kept place the filter
    // and the pictures as all of them would; only their LineStart is not
    // told.
    std::vector<MapLine> lines;
    static constexpr uint64_t kKeptZeroLines = 4096;
    uint64_t zeroLines = 0;        // kept lines whose header is six zero bytes
    uint64_t zeroLinesUnkept = 0;  // such records past those, not in lines
    std::vector<MapParagraph> paragraphs;
    std::vector<mwformat::TabEntry> tabEntries;  // the paragraph records' tab entries, back to back
    std::span<const mwformat::TabEntry> TabsOf(const MapParagraph &p) const {
        return std::span<const mwformat::TabEntry>(tabEntries).subspan(p.tabFirst, p.tabsStored);
    }
    // The line whose body ends at `position` and ends a paragraph, where
    // the filter stands while it tells that paragraph's end; or null.
    const MapLine *ParagraphEndAt(uint64_t position) const;
    // The same, looked for first in the few lines from `near` on (where a
    // reader going forward will find it), then in all of them.
    const MapLine *ParagraphEndAt(uint64_t position, size_t near) const;

    std::vector<MapSetup> setups;  // the setup records the filter reads
    // The body ends of paragraph records without tab entries (lengths 16
    // and 17): the position where such a record's reports are made.
    std::vector<uint64_t> plainParagraphEnds;

    ChainEnd end = ChainEnd::NoRecords;
    uint64_t endOffset = 0;     // where the next header would stand, or the broken header's offset
    // Bytes after the last record that cannot begin one: zero bytes or ^Z
    // (0x1A) to the end (disk-block and XMODEM padding), however few. Not
    // part of the chain: it then ends Clean at endOffset, padding bytes
    // before the end of the data. (A short tail of other bytes is a record
    // header cut short: damage.)
    uint64_t padding = 0;

    bool Clean() const { return end == ChainEnd::Clean; }
    // "1.0", "2.0", or "" for another version word.
    std::string Version() const;
    // Why the chain does not end cleanly ("" when it does).
    std::string Damage() const;
    // The setup record in whose body `position` lies past the measures and
    // not past the start of the header field, where the filter stands when
    // it tells a setup record's zero indents; or null. (A paragraph record
    // shorter than its fixed part reads on into the next record's first
    // bytes, but never that far.)
    const MapSetup *SetupTellingIndentsAt(uint64_t position) const;
    // True when `position` is where a paragraph record without tab
    // entries makes its reports.
    bool PlainParagraphEndsAt(uint64_t position) const;
};

struct MapOptions {
    bool keepRecords = false;  // fill DocumentMap::records (tests, tools)
    // Stop at padding after the last record (DocumentMap::padding) instead
    // of reading it as the filter would: for the document a reader keeps.
    bool padding = false;
};

// One pass over the chain through the source's blocks.
DocumentMap MapDocument(ByteSource &source, MapOptions options = {});
// The pictures of the map's drawing records, read from the source and
// placed by the map's lines (MapDocument calls it).
void MapPictures(ByteSource &source, DocumentMap *map);

// The page of the map's first setup record, or the defaults. A page under
// 1 in or over 100 in, or margins that are negative or leave no column,
// gives the defaults and sets *unreasonable to the reason.
PageSetup PageOf(const DocumentMap &map, std::string *unreasonable);

// A header or footer text's stored bytes as the document's application
// shows them: three parts of one line (see HeaderFooter in events.h).
// `fileName` fills the &F pieces.
void SplitHeaderFooter(std::string_view raw, std::string_view fileName, HeaderFooter *out);

} // namespace mwhost

#endif
