// The document map's pictures: the drawing records the walk found, read
// through src/format/drawing.h, and each picture placed on the author's
// pages by the document's stored lines.
//
// A record of one picture names its anchor line by the index of a record
// after the setup record (paragraph and text records counted); a list
// entry names a y in the one long column of lines, and its anchor line is
// the last line that begins at or above it. A page begins at the first
// line and at each line marked as a page's first; its origin is that
// line's column y.
#include <algorithm>
#include <string>

#include "drawing.h"
#include "mwmac_host/docmap.h"

namespace mwhost {

namespace {

using namespace mwformat;

std::string Counted(uint32_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Where each line's page begins, and the page's number.
struct Pages {
    const std::vector<MapLine> &lines;
    std::vector<uint32_t> pageOf;     // per line, from 1
    std::vector<uint32_t> originOf;   // per line: the column y of its page's first line

    explicit Pages(const std::vector<MapLine> &l) : lines(l) {
        pageOf.reserve(lines.size());
        originOf.reserve(lines.size());
        uint32_t page = 1, origin = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i != 0 && lines[i].pageStart != PageStart::None) {
                ++page;
                origin = lines[i].columnY;
            }
            pageOf.push_back(page);
            originOf.push_back(origin);
        }
    }
};

// The line of a record of one picture: the `anchor`th record after the
// setup record that is a paragraph or text record; a paragraph record
// gives the first line after it. kNoLine past the last line.
uint32_t AnchorLine(const DocumentMap &map, uint32_t afterRecord, uint16_t anchor) {
    // Lines and paragraph records are both in chain order: the records
    // counted are the first of each past `afterRecord`.
    // Without a setup record they are counted from the chain's start.
    const bool all = afterRecord == kNoRecord;
    const auto firstLine = all ? map.lines.begin()
                               : std::upper_bound(map.lines.begin(), map.lines.end(), afterRecord,
                                                  [](uint32_t r, const MapLine &l) { return r < l.record; });
    const auto firstPara = all ? map.paragraphs.begin()
                               : std::upper_bound(map.paragraphs.begin(), map.paragraphs.end(), afterRecord,
                                                  [](uint32_t r, const MapParagraph &p) { return r < p.record; });
    auto line = firstLine;
    auto para = firstPara;
    // Walk `anchor` counted records forward, the earlier of the two each time.
    for (uint32_t k = 0; k < anchor; ++k) {
        const bool lineNext = line != map.lines.end() && (para == map.paragraphs.end() || line->record < para->record);
        if (lineNext) ++line;
        else if (para != map.paragraphs.end()) ++para;
        else return kNoLine;
    }
    if (line == map.lines.end()) return kNoLine;
    return static_cast<uint32_t>(line - map.lines.begin());
}

// The last line that begins at or above column y `top`, or kNoLine when
// the document has no line (a top above the first line gives the first).
uint32_t LineAtColumnY(const DocumentMap &map, int64_t top) {
    if (map.lines.empty()) return kNoLine;
    auto it = std::upper_bound(map.lines.begin(), map.lines.end(), top,
                               [](int64_t y, const MapLine &l) { return y < int64_t{l.columnY}; });
    if (it == map.lines.begin()) return 0;
    return static_cast<uint32_t>(it - map.lines.begin() - 1);
}

int32_t Clamp(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

struct Faults {
    uint32_t shortRecords = 0;      // a record of one picture shorter than its fixed part
    uint32_t listsShort = 0;        // a list shorter than its header
    uint32_t entriesLost = 0;       // entries a list states but does not hold
    uint32_t pastData = 0;          // PICTs that the data does not hold whole
    uint32_t tiny = 0;              // PICTs shorter than a frame
    uint32_t unanchored = 0;        // anchors past the last line
};

} // namespace

void MapPictures(ByteSource &source, DocumentMap *map) {
    if (map->drawingRecords.empty()) return;
    Faults faults;
    const Pages pages(map->lines);
    auto place = [&](MapPicture &p) {
        const DrawingPicture &f = p.fields;
        int64_t top = 0; // in the one long column
        if (f.layout == mwformat::PictureLayout::Single) {
            p.line = AnchorLine(*map, map->setupRecord, f.anchor);
            if (p.line == kNoLine && !map->lines.empty()) {
                ++faults.unanchored;
                p.line = static_cast<uint32_t>(map->lines.size() - 1);
            }
            p.x = f.left;
            top = (p.line != kNoLine ? int64_t{map->lines[p.line].columnY} : 0) + f.top;
            if (p.line != kNoLine) {
                p.page = pages.pageOf[p.line];
                p.y = Clamp(top - pages.originOf[p.line]);
            } else {
                p.y = f.top;
            }
        } else {
            top = EntryColumnTop(f);
            p.line = LineAtColumnY(*map, top);
            p.x = Clamp(EntryX(f));
            if (p.line != kNoLine) {
                p.page = pages.pageOf[p.line];
                p.y = Clamp(top - pages.originOf[p.line]);
            } else {
                p.y = Clamp(top);
            }
        }
        p.flowLine = p.line;
        if (p.line != kNoLine && f.layout == mwformat::PictureLayout::Single) {
            // From the anchor line to the line the top falls in: up to the
            // last one beginning at or above it, or down past each line
            // (of a height) whose bottom it lies below.
            const std::vector<MapLine> &lines = map->lines;
            if (top < int64_t{lines[p.line].columnY}) {
                p.flowLine = LineAtColumnY(*map, top);
            } else {
                while (p.flowLine + 1 < lines.size() && lines[p.flowLine].height > 0 &&
                       top >= int64_t{lines[p.flowLine].columnY} + lines[p.flowLine].height)
                    ++p.flowLine;
            }
        }
        p.yInLine = Clamp(p.flowLine != kNoLine ? top - map->lines[p.flowLine].columnY : top);
    };
    auto blank = [&](MapPicture &p) {
        if (p.flowLine == kNoLine) return;
        const std::vector<MapLine> &lines = map->lines;
        uint64_t height = 0;
        for (size_t l = p.flowLine; l < lines.size() && lines[l].pieces == 0; ++l) height += lines[l].height;
        p.blankHeight = static_cast<uint32_t>(std::min<uint64_t>(height, UINT32_MAX));
        // The blank lines after the flow line's paragraph that end wholly
        // inside the picture's height each end a blank paragraph it covers.
        const int64_t bottom = int64_t{lines[p.flowLine].columnY} + std::max(0, p.yInLine) + p.fields.Height();
        const uint32_t own = lines[p.flowLine].paragraph;
        for (size_t l = p.flowLine + 1; l < lines.size() && lines[l].pieces == 0; ++l) {
            if (int64_t{lines[l].columnY} + lines[l].height > bottom) break;
            if (lines[l].endsParagraph && lines[l].paragraph != own) ++p.coveredParagraphs;
        }
    };
    auto add = [&](const MapRecord &record, const DrawingPicture &fields, DrawingFault fault) {
        MapPicture p;
        p.record = record.offset;
        p.pictOffset = record.BodyStart() + fields.pictOffset;
        p.pictLength = fields.pictLength;
        p.fields = fields;
        if (p.pictOffset > map->size || map->size - p.pictOffset < p.pictLength) {
            ++faults.pastData;
            return;
        }
        if (fault == DrawingFault::PictTooSmall) ++faults.tiny;
        place(p);
        blank(p);
        p.index = static_cast<uint32_t>(map->pictures.size());
        map->pictures.push_back(p);
    };
    for (const MapRecord &record : map->drawingRecords) {
        const uint64_t body = record.BodyStart();
        if ((record.flags & kKindMask) == kKindPicture) {
            uint8_t fixed[kPictureHeader];
            DrawingPicture fields;
            const bool read = source.ReadExact(body, fixed, sizeof fixed);
            const DrawingFault fault = DecodePicture(fixed, read ? sizeof fixed : 0, record.length, &fields);
            if (fault == DrawingFault::Short) ++faults.shortRecords;
            else add(record, fields, fault);
            continue;
        }
        uint8_t header[kListHeader];
        uint32_t count = 0;
        const bool read = source.ReadExact(body, header, sizeof header);
        if (DecodeListHeader(header, read ? sizeof header : 0, record.length, &count) != DrawingFault::None) {
            ++faults.listsShort;
            continue;
        }
        uint32_t at = FirstEntryOffset();
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t entry[kEntryHeader];
            DrawingPicture fields;
            uint32_t next = 0;
            const bool whole = body + at + kEntryHeader <= map->size && source.ReadExact(body + at, entry, sizeof entry);
            const DrawingFault fault = DecodeListEntry(entry, whole ? sizeof entry : 0, at, record.length, &fields, &next);
            if (fault == DrawingFault::PastBody) {
                faults.entriesLost += count - i;
                break;
            }
            add(record, fields, fault);
            at = next;
        }
    }
    // One warning for each kind of fault, whatever the number of pictures.
    std::vector<std::string> &w = map->pictureWarnings;
    if (faults.shortRecords)
        w.push_back(Counted(faults.shortRecords, "drawing record is", "drawing records are") +
                    " too short to hold a picture; left out");
    if (faults.listsShort)
        w.push_back(Counted(faults.listsShort, "list of pictures is", "lists of pictures are") +
                    " shorter than its header; its pictures are left out");
    if (faults.entriesLost)
        w.push_back(Counted(faults.entriesLost, "picture a list states does", "pictures a list states do") +
                    " not stand whole in its record; left out");
    if (faults.pastData)
        w.push_back(Counted(faults.pastData, "picture runs", "pictures run") + " past the end of the file; left out");
    if (faults.tiny)
        w.push_back(Counted(faults.tiny, "picture is", "pictures are") + " shorter than a picture's frame");
    if (faults.unanchored)
        w.push_back(Counted(faults.unanchored, "picture is anchored", "pictures are anchored") +
                    " past the last line; placed at the last line");
}

} // namespace mwhost
