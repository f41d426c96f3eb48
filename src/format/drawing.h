// The drawing records: where a document keeps its pictures, and how each
// picture's place is told. Allocation-free decoders over byte spans; every
// offset and length they give has been checked against the record's body.
//
// A picture is a QuickDraw PICT (its 16-bit size word, its frame and its
// opcodes), kept in one of two layouts by the record's kind:
//
// One picture per record (kind 0x01; Works 1.0 writes these, one per
// picture, ahead of the setup record). Body offsets:
//   | offset | field                                                        |
//   |--------|--------------------------------------------------------------|
//   | 0      | 32-bit id (counts down by 4 from record to record; no role   |
//   |        | in placement)                                                |
//   | 4      | 16-bit anchor: the index, from 0, of a record in the chain   |
//   |        | after the setup record, paragraph and text records both      |
//   |        | counted; it lands on a text record (a line)                  |
//   | 6      | 16-bit word, equal to the anchor or a little more (kept as   |
//   |        | it stands)                                                   |
//   | 8      | rectangle: top, left, bottom, right, signed 16-bit points;   |
//   |        | its size is the PICT's frame size                            |
//   | 16     | the PICT, to the body's end (its size word = length - 16)    |
// Its place: the page holding the anchor line; y = the anchor line's column
// y - the column y of that page's first line + top; x = left; both from the
// text area's top-left corner.
//
// A list of pictures (kind 0x03; Works 2.0 keeps all of a document's
// pictures in one such record): a 336-byte list header with a 32-bit
// entry count at offset 36, then the entries back to back, each a 43-byte
// header followed by its PICT; the last PICT ends at the body's end.
// Entry offsets:
//   | offset     | field                                                  |
//   |------------|--------------------------------------------------------|
//   | 0, 2, 6    | 16-bit 7, 32-bit 1, 32-bit 0x26 in every entry met     |
//   | 14         | A: vertical origin, 16-bit                             |
//   | 18         | B: horizontal origin, 16-bit                           |
//   | 20         | C: left, signed 16-bit                                 |
//   | 24, 28, 32 | D top, E right, F bottom, 16-bit; E - C and F - D are  |
//   |            | the frame's size                                       |
//   | 39         | 32-bit length of the PICT                              |
//   | 43         | the PICT                                               |
// Its place: the picture's top A + D is a y in the one long column of
// lines; its page is the last page start at or above it; y = A + D - the
// column y of that page's first line; x = B + C from the text area's left
// edge.
#ifndef MWMAC_FORMAT_DRAWING_H
#define MWMAC_FORMAT_DRAWING_H

#include <cstddef>
#include <cstdint>

#include "records.h"

namespace mwformat {

// The kinds (flags AND kKindMask) of the two layouts.
constexpr uint8_t kKindPicture = 0x01;      // one picture
constexpr uint8_t kKindPictureList = 0x03;  // a list of pictures
static_assert(kKindPicture == kKindDrawing, "a drawing record of one picture is the kind records.h names");

// ---- one picture per record
constexpr uint32_t kPictureId = 0;
constexpr uint32_t kPictureAnchor = 4;
constexpr uint32_t kPictureWord = 6;
constexpr uint32_t kPictureTop = 8;
constexpr uint32_t kPictureLeft = 10;
constexpr uint32_t kPictureBottom = 12;
constexpr uint32_t kPictureRight = 14;
constexpr uint32_t kPictureHeader = 16;     // the PICT follows

// ---- a list of pictures
constexpr uint32_t kListHeader = 336;
constexpr uint32_t kListCount = 36;         // 32-bit
constexpr uint32_t kEntryHeader = 43;
constexpr uint32_t kEntryTag = 0;           // 16-bit, 7
constexpr uint32_t kEntryOne = 2;           // 32-bit, 1
constexpr uint32_t kEntryTag26 = 6;         // 32-bit, 0x26
constexpr uint32_t kEntryOriginV = 14;      // A
constexpr uint32_t kEntryOriginH = 18;      // B
constexpr uint32_t kEntryLeft = 20;         // C, signed
constexpr uint32_t kEntryTop = 24;          // D
constexpr uint32_t kEntryRight = 28;        // E
constexpr uint32_t kEntryBottom = 32;       // F
constexpr uint32_t kEntryLength = 39;       // 32-bit

// The smallest PICT: its size word and its frame.
constexpr uint32_t kPictMinimum = 10;

constexpr uint16_t Be16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
constexpr uint32_t Be32(const uint8_t *p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

enum class PictureLayout : uint8_t { Single, ListEntry };

// One picture as its record tells it. Offsets are from the start of the
// record's body.
struct DrawingPicture {
    PictureLayout layout = PictureLayout::Single;
    uint32_t pictOffset = 0;
    uint32_t pictLength = 0;
    // The frame as the record states it, in points.
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    // One picture per record: its id, anchor and second word.
    uint32_t id = 0;
    uint16_t anchor = 0, anchorWord = 0;
    // A list entry: the origins A (vertical) and B (horizontal), and the
    // three words that stood the same in every entry met.
    uint16_t originV = 0, originH = 0;
    uint16_t tag = 0;
    uint32_t one = 0, tag26 = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

enum class DrawingFault : uint8_t {
    None,
    Short,          // the body is shorter than its fixed part
    PictTooSmall,   // a PICT shorter than its size word and frame
    PastBody,       // an entry or its PICT runs past the body's end
    CountTooLarge,  // the list states more entries than the body holds
};

// A record of one picture, whose whole fixed part is in `body` (at least
// kPictureHeader bytes of it); `length` is the body's length.
constexpr DrawingFault DecodePicture(const uint8_t *body, size_t available, uint16_t length,
                                     DrawingPicture *out) {
    if (length < kPictureHeader || available < kPictureHeader) return DrawingFault::Short;
    DrawingPicture p;
    p.layout = PictureLayout::Single;
    p.id = Be32(body + kPictureId);
    p.anchor = Be16(body + kPictureAnchor);
    p.anchorWord = Be16(body + kPictureWord);
    p.top = static_cast<int16_t>(Be16(body + kPictureTop));
    p.left = static_cast<int16_t>(Be16(body + kPictureLeft));
    p.bottom = static_cast<int16_t>(Be16(body + kPictureBottom));
    p.right = static_cast<int16_t>(Be16(body + kPictureRight));
    p.pictOffset = kPictureHeader;
    p.pictLength = length - kPictureHeader;
    *out = p;
    return p.pictLength < kPictMinimum ? DrawingFault::PictTooSmall : DrawingFault::None;
}

// The entry count of a list, from the first kListHeader bytes of its body.
constexpr DrawingFault DecodeListHeader(const uint8_t *body, size_t available, uint16_t length,
                                        uint32_t *count) {
    if (length < kListHeader || available < kListHeader) return DrawingFault::Short;
    *count = Be32(body + kListCount);
    return DrawingFault::None;
}

// Where the list's first entry stands.
constexpr uint32_t FirstEntryOffset() { return kListHeader; }

// The entry whose header stands at body offset `offset`, from the
// kEntryHeader bytes at `entry`. Its PICT must end inside the body;
// *next is where the next entry would stand.
constexpr DrawingFault DecodeListEntry(const uint8_t *entry, size_t available, uint32_t offset,
                                       uint16_t length, DrawingPicture *out, uint32_t *next) {
    if (offset > length || length - offset < kEntryHeader || available < kEntryHeader) return DrawingFault::PastBody;
    DrawingPicture p;
    p.layout = PictureLayout::ListEntry;
    p.tag = Be16(entry + kEntryTag);
    p.one = Be32(entry + kEntryOne);
    p.tag26 = Be32(entry + kEntryTag26);
    p.originV = Be16(entry + kEntryOriginV);
    p.originH = Be16(entry + kEntryOriginH);
    p.left = static_cast<int16_t>(Be16(entry + kEntryLeft));
    p.top = Be16(entry + kEntryTop);
    p.right = Be16(entry + kEntryRight);
    p.bottom = Be16(entry + kEntryBottom);
    const uint32_t pictLength = Be32(entry + kEntryLength);
    const uint32_t pictOffset = offset + kEntryHeader;
    if (pictLength > static_cast<uint32_t>(length) - pictOffset) return DrawingFault::PastBody;
    p.pictOffset = pictOffset;
    p.pictLength = pictLength;
    *out = p;
    *next = pictOffset + pictLength;
    return pictLength < kPictMinimum ? DrawingFault::PictTooSmall : DrawingFault::None;
}

// ---- placement

// Where a list entry's top stands in the one long column of lines, and
// its left edge from the text area's left edge.
constexpr int64_t EntryColumnTop(const DrawingPicture &p) { return int64_t{p.originV} + p.top; }
constexpr int64_t EntryX(const DrawingPicture &p) { return int64_t{p.originH} + p.left; }

} // namespace mwformat

#endif
