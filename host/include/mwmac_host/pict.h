// QuickDraw pictures (PICT): a decoder that turns one picture into a
// display list of what it draws, for the converter's back ends to render.
//
// A picture is its 16-bit size word, its frame (a rectangle) and then its
// opcodes, from the version opcode (0x11 0x01 for version 1, whose opcodes
// are one byte; 0x0011 0x02FF for version 2, whose opcodes are two bytes and
// whose data keeps to even offsets) to EndOfPicture. The decoder reads
// nothing outside the bytes it is given and stops at their end; an opcode it
// does not draw is skipped by the length Apple's opcode table gives it, and
// one whose length it cannot know ends the drawing with one warning naming
// it. Whatever was drawn before stays in the list.
//
// Coordinates are QuickDraw's: points (1/72 inch), y growing downwards, in
// the picture's own space (the frame's top-left is not 0,0 in general).
// QuickDraw's pen hangs below and to the right of the point it stands on;
// the back ends draw lines and frames that way.
#ifndef MWMAC_HOST_PICT_H
#define MWMAC_HOST_PICT_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mwmac_host/charmap.h"

namespace mwhost::pict {

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

struct Rect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect &, const Rect &) = default;
};

// An sRGB colour; alpha 255 is opaque.
struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Color &, const Color &) = default;
};

// QuickDraw's text face bits.
enum Face : uint8_t {
    kBold = 0x01,
    kItalic = 0x02,
    kUnderline = 0x04,
    kOutline = 0x08,
    kShadow = 0x10,
    kCondense = 0x20,
    kExtend = 0x40,
};

// Transfer modes as QuickDraw numbers them (pen and pattern modes 8 to 15,
// source modes 0 to 7; text takes source modes).
enum Mode : uint16_t {
    kSrcCopy = 0,
    kSrcOr = 1,
    kSrcXor = 2,
    kSrcBic = 3,
    kNotSrcCopy = 4,
    kNotSrcOr = 5,
    kNotSrcXor = 6,
    kNotSrcBic = 7,
    kPatCopy = 8,
    kPatOr = 9,
    kPatXor = 10,
    kPatBic = 11,
};

// What a shape opcode does with its shape: draw its outline with the pen,
// fill it with the pen's pattern, with the background, invert what is
// under it, or fill it with the fill pattern.
enum class Verb : uint8_t { Frame, Paint, Erase, Invert, Fill };

enum class Kind : uint8_t {
    Text,      // a run of text at a baseline point
    Line,      // a line from `from` to `to` drawn with the pen
    Rect,      // a rectangle (`rect`)
    RoundRect, // a rectangle with oval corners (`corner` is the oval's size)
    Oval,      // the oval inside `rect`
    Arc,       // part of the oval inside `rect`: `startAngle`, `arcAngle`
    Polygon,   // `points` (from the picture's data)
    Region,    // `rect` is its bounds; `points` its inversion points
    Bitmap,    // pixels drawn into `rect`
    Clip,      // drawing from here on is clipped to `rect`
};

enum class PixelFormat : uint8_t {
    Mono,   // 1 bit a pixel, most significant bit first, 1 = foreground;
            // rows of (width + 7) / 8 bytes
    Rgba,   // 4 bytes a pixel, R G B A
};

// One thing the picture draws, in the order it draws it. Which fields mean
// something depends on `kind`; variable data (text, points, pixels) lives
// in the Picture and is reached through its accessors.
struct Item {
    Kind kind = Kind::Text;
    Verb verb = Verb::Paint;       // shapes
    uint8_t face = 0;              // text: Face bits
    PixelFormat format = PixelFormat::Mono; // bitmaps
    uint16_t mode = kPatCopy;      // the transfer mode in force
    uint16_t font = 0;             // text: QuickDraw font number
    uint16_t size = 12;            // text: size in points
    Encoding encoding = Encoding::MacRoman; // text: how its bytes were read
    Point from;                    // lines: start; text: baseline start
    Point to;                      // lines: end
    Point pen{1, 1};               // lines and frames: the pen's width, height
    Point corner;                  // round rectangles: the corner oval's size
    Rect rect;                     // shapes' bounds; bitmaps' destination; clip
    int32_t startAngle = 0;        // arcs: degrees clockwise from 12 o'clock
    int32_t arcAngle = 0;
    Color color;                   // what the item draws with (fill or ink)
    Color background{255, 255, 255, 255}; // the background colour in force
    // Text: the horizontal and vertical scale QuickDraw's text ratio asks
    // for (1 = as the size says).
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    int32_t width = 0;             // bitmaps: pixels across and down
    int32_t height = 0;
    uint32_t offset = 0;           // into the Picture's text, points or pixels
    uint32_t count = 0;            // bytes of text or pixels, or points
    uint32_t rawOffset = 0;        // text: its bytes as stored, in the input
    uint32_t rawCount = 0;
};

// A font number the picture names with a fontName opcode; the name's
// UTF-8 is in the Picture (NameOf).
struct FontName {
    uint16_t number = 0;
    uint32_t offset = 0;
    uint32_t count = 0;
};

struct Picture {
    int version = 0;               // 1 or 2; 0 when there is no picture
    Rect frame;                    // the picture's frame, as stored
    uint16_t sizeWord = 0;         // the stored size (its low 16 bits)
    bool complete = false;         // EndOfPicture was reached
    size_t bytesRead = 0;          // bytes of the input the opcodes used
    std::vector<Item> items;
    std::vector<FontName> fontNames;
    // What could not be drawn, each kind once (the message names the
    // opcode, not where it stands, so that pictures with the same fault
    // give the same message), and where each one's opcode starts in the
    // input.
    std::vector<std::string> warnings;
    std::vector<size_t> warningOffsets;

    std::string text;              // UTF-8 of every text item, back to back
    std::vector<Point> points;     // polygon and region points
    std::vector<uint8_t> pixels;   // bitmap pixels
    std::string names;             // UTF-8 of the font names, back to back

    std::string_view TextOf(const Item &item) const;
    std::span<const Point> PointsOf(const Item &item) const;
    std::span<const uint8_t> PixelsOf(const Item &item) const;
    std::string_view NameOf(const FontName &font) const;
    // The name the picture gives a font number (the last fontName opcode
    // for it), or empty.
    std::string_view NameOfFont(uint16_t number) const;
    // Every text item's characters in drawing order, a space between two
    // runs where neither has one at their meeting.
    std::string PlainText() const;
    // Forgets the picture but keeps the buffers, for the next decode.
    void Clear();
};

struct Limits {
    // Most pixel bytes the bitmaps of one picture may unpack to; a bitmap
    // beyond is left out with a warning.
    size_t maxPixelBytes = size_t{64} << 20;
    // Most warnings kept (one more says how many were left out).
    size_t maxWarnings = 16;
};

// Decodes one picture: `bytes` holds it from its size word on (no 512-byte
// file header). The result's warnings say what could not be drawn. A first
// pass over the opcodes measures what the picture needs and the buffers are
// reserved once; drawing then allocates nothing per opcode, and decoding
// into a Picture that held an earlier one reuses its buffers.
void Decode(std::span<const uint8_t> bytes, Picture &out, const Limits &limits = {});
Picture Decode(std::span<const uint8_t> bytes, const Limits &limits = {});
// Only the font names a picture gives (its fontName records), into
// `out.fontNames` and `out.names`: the opcodes are walked as for measuring,
// nothing is drawn or unpacked, and the rest of `out` stays empty.
void DecodeFontNames(std::span<const uint8_t> bytes, Picture &out);

// The QuickDraw name of an opcode ("LongText", "PackBitsRect", ...), or
// empty for a reserved one.
std::string_view OpcodeName(uint16_t opcode);

// ------------------------------------------------------------ PNG

// A PNG file of a 1-bit image (rows of `stride` bytes, most significant bit
// first, 1 = ink): ink in `ink`, the rest in `paper` (alpha 0 for a
// transparent background). Compressed with zlib when the build has it,
// else stored.
std::string EncodePngMono(std::span<const uint8_t> rows, uint32_t width, uint32_t height,
                          size_t stride, Color ink, Color paper);
// A PNG file of an RGBA image (rows of width * 4 bytes).
std::string EncodePngRgba(std::span<const uint8_t> rgba, uint32_t width, uint32_t height);

} // namespace mwhost::pict

#endif
