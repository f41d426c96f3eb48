// A builder of QuickDraw pictures, opcode by opcode, for the tests, the
// fuzz seeds and the benchmark. Version 1 pictures get one-byte opcodes;
// version 2 pictures two-byte ones at even offsets and the header opcode.
#ifndef MWMAC_PICT_BUILDER_H
#define MWMAC_PICT_BUILDER_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mwpictb {

using Bytes = std::vector<uint8_t>;

// Assembles a QuickDraw picture in memory as one growing byte vector. The constructor lays down
// the size word, the frame and the version preamble. The drawing calls then append an opcode and
// its operands through the big-endian stores and return the builder, so calls chain and their
// order is the order in the picture. Operands carry no markers of their own, so a wrong count or a
// missing byte makes a reader take data for opcodes from there on. Finish ends the picture and
// returns a copy with the size filled in. Formula and Samples use the builder to make ready
// pictures in both versions.
struct Frame {
    int16_t top = 0, left = 0, bottom = 100, right = 100;
};

// PackBits: runs of three or more equal bytes as a repeat, the rest as
// literals of up to 128 bytes.
inline Bytes PackBits(const Bytes &row) {
    // Each pass of the outer loop emits one repeat or one literal. For example 5 5 5 7 8 becomes
    // FE 05, then 01 07 08. An empty row gives no bytes.
    Bytes out;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i])
            ++run;
        // A repeat costs two bytes whatever its length, so a pair gains nothing by it and would
        // only break up a literal.
        if (run >= 3) {
            // Runs of 3 to 128 give flags 254 down to 129, which a reader takes as -2 to -127. The
            // value 128, which PackBits sets aside as a no-op, is therefore never written.
            out.push_back(static_cast<uint8_t>(257 - run)); // -(run - 1)
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t start = i, n = 0;
        while (i < row.size() && n < 128) {
            // Looks ahead just far enough to see three equal bytes. The literal stops in front of
            // them, so that the next outer pass can pack them as a repeat.
            size_t ahead = 1;
            while (i + ahead < row.size() && ahead < 3 && row[i + ahead] == row[i])
                ++ahead;
            if (ahead >= 3)
                break;
            ++i;
            ++n;
        }
        // n is at least 1 here: the repeat test has just failed at this position, so the first
        // look ahead finds fewer than three equal bytes. Literals of 1 to 128 bytes give flags 0
        // to 127.
        out.push_back(static_cast<uint8_t>(n - 1));
        out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(start),
                   row.begin() + static_cast<std::ptrdiff_t>(start + n));
    }
    return out;
}

class PictBuilder {
public:
    explicit PictBuilder(int version = 1, Frame frame = {}) : version_(version), frame_(frame) {
        // Holds the place of the size, so that offsets in bytes_ are offsets in the picture from
        // the start. Op relies on this for its alignment.
        U16(0); // the size word, set by Finish
        S16(frame.top).S16(frame.left).S16(frame.bottom).S16(frame.right);
        if (version == 1) {
            U8(0x11).U8(0x01);
        } else {
            // The version opcode lands at offset 10, after the size word and the frame, and the
            // header opcode at 14. The header's data is 24 bytes: four of FF, the 16-byte frame
            // and four of zero.
            U16(0x0011).U16(0x02FF);
            Op(0x0C00).U32(0xFFFFFFFFu);
            // Here the order is left, top, right, bottom, unlike the frame above. Each value is
            // the whole part of a 16.16 number and the zero word is its fraction.
            for (int16_t v : {frame.left, frame.top, frame.right, frame.bottom})
                S16(v).U16(0); // fixed-point frame
            U32(0);
        }
    }

    int version() const { return version_; }

    // ---------------------------------------------------------- raw bytes
    PictBuilder &Op(uint16_t op) {
        // The pad goes in front of the next opcode, not behind the data, so a call that leaves an
        // odd length needs no care of its own. TxFace at offset 40 takes 40 to 42; the next opcode
        // adds a zero at 43 and starts at 44.
        if (version_ == 2) {
            if (bytes_.size() & 1)
                bytes_.push_back(0);
            U16(op);
        } else {
            // Only the low byte is kept, so a version 1 opcode must fit in eight bits.
            U8(static_cast<uint8_t>(op));
        }
        return *this;
    }
    PictBuilder &U8(uint8_t v) { bytes_.push_back(v); return *this; }
    PictBuilder &U16(uint16_t v) { return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v)); }
    // Takes an int so that callers can pass sums and negative numbers without casts. The value is
    // stored in two's complement: -18 becomes FF EE. Values outside 16 bits lose their high bits.
    PictBuilder &S16(int v) { return U16(static_cast<uint16_t>(v)); }
    PictBuilder &U32(uint32_t v) { return U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v)); }
    PictBuilder &Raw(const Bytes &b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); return *this; }
    // Writes the characters alone. The callers put the count in front, in the width their opcode
    // wants.
    PictBuilder &Text(std::string_view s) {
        for (char c : s)
            U8(static_cast<uint8_t>(c));
        return *this;
    }
    // A point as QuickDraw stores it: v, then h.
    PictBuilder &Pt(int x, int y) { return S16(y).S16(x); }
    PictBuilder &Rc(int top, int left, int bottom, int right) {
        return S16(top).S16(left).S16(bottom).S16(right);
    }

    // ---------------------------------------------------------- state
    PictBuilder &TxFont(uint16_t n) { return Op(0x03).U16(n); }
    PictBuilder &TxFace(uint8_t f) { return Op(0x04).U8(f); }
    PictBuilder &TxMode(uint16_t m) { return Op(0x05).U16(m); }
    // Pt stores its second argument first, so the height precedes the width in the picture, as
    // QuickDraw expects of a pen size.
    PictBuilder &PnSize(int w, int h) { return Op(0x07).Pt(w, h); }
    PictBuilder &PnMode(uint16_t m) { return Op(0x08).U16(m); }
    // The opcode has no count: a pattern is eight bytes, so the list must hold exactly eight.
    PictBuilder &PnPat(std::initializer_list<uint8_t> p) { Op(0x09); for (uint8_t b : p) U8(b); return *this; }
    PictBuilder &FillPat(std::initializer_list<uint8_t> p) { Op(0x0A); for (uint8_t b : p) U8(b); return *this; }
    PictBuilder &OvSize(int w, int h) { return Op(0x0B).Pt(w, h); }
    // Horizontal comes first here, the reverse of a point, which is why this does not go through
    // Pt.
    PictBuilder &Origin(int dh, int dv) { return Op(0x0C).S16(dh).S16(dv); }
    PictBuilder &TxSize(uint16_t n) { return Op(0x0D).U16(n); }
    PictBuilder &FgColor(uint32_t c) { return Op(0x0E).U32(c); }
    PictBuilder &BkColor(uint32_t c) { return Op(0x0F).U32(c); }
    // Each Pt swaps its pair: the picture holds the vertical numerator, the horizontal one, then
    // the two denominators in the same order.
    PictBuilder &TxRatio(int nh, int nv, int dh, int dv) { return Op(0x10).Pt(nh, nv).Pt(dh, dv); }
    PictBuilder &RGBFgCol(uint16_t r, uint16_t g, uint16_t b) { return Op(0x1A).U16(r).U16(g).U16(b); }
    PictBuilder &DefHilite() { return Op(0x1E); }
    PictBuilder &ClipRect(int top, int left, int bottom, int right) {
        // The clip is a region. One that is a plain rectangle is 10 bytes: its own size word and
        // the 8 bytes of bounds.
        return Op(0x01).U16(10).Rc(top, left, bottom, right);
    }

    // ---------------------------------------------------------- text
    PictBuilder &LongText(int x, int y, std::string_view s) {
        // The count is one byte, as in the other text calls below, so s may be at most 255 bytes
        // long.
        return Op(0x28).Pt(x, y).U8(static_cast<uint8_t>(s.size())).Text(s);
    }
    PictBuilder &DHText(uint8_t dh, std::string_view s) {
        // The offset is unsigned, 0 to 255, and counts from the position of the previous text, so
        // a text call with a full position has to come earlier.
        return Op(0x29).U8(dh).U8(static_cast<uint8_t>(s.size())).Text(s);
    }
    PictBuilder &DVText(uint8_t dv, std::string_view s) {
        return Op(0x2A).U8(dv).U8(static_cast<uint8_t>(s.size())).Text(s);
    }
    PictBuilder &DHDVText(uint8_t dh, uint8_t dv, std::string_view s) {
        return Op(0x2B).U8(dh).U8(dv).U8(static_cast<uint8_t>(s.size())).Text(s);
    }
    PictBuilder &FontName(uint16_t number, std::string_view name) {
        // The length word counts what follows it: two bytes of font number, one of name length,
        // and the name. "Times" gives 3 + 5 = 8.
        return Op(0x2C).U16(static_cast<uint16_t>(3 + name.size())).U16(number)
            .U8(static_cast<uint8_t>(name.size())).Text(name);
    }
    PictBuilder &GlyphState() { return Op(0x2E).U16(4).U8(1).U8(0).U8(0).U8(0); }

    // ---------------------------------------------------------- lines, shapes
    PictBuilder &Line(int x1, int y1, int x2, int y2) { return Op(0x20).Pt(x1, y1).Pt(x2, y2); }
    PictBuilder &LineFrom(int x, int y) { return Op(0x21).Pt(x, y); }
    PictBuilder &ShortLine(int x, int y, int dh, int dv) {
        // The deltas are signed bytes, -128 to 127; a dv of -3 is stored as FD. Longer lines need
        // Line.
        return Op(0x22).Pt(x, y).U8(static_cast<uint8_t>(dh)).U8(static_cast<uint8_t>(dv));
    }
    PictBuilder &ShortLineFrom(int dh, int dv) {
        return Op(0x23).U8(static_cast<uint8_t>(dh)).U8(static_cast<uint8_t>(dv));
    }
    // A rectangle-shaped opcode (frameRect 0x30 ... fillOval 0x54).
    PictBuilder &Shape(uint16_t op, int top, int left, int bottom, int right) {
        return Op(op).Rc(top, left, bottom, right);
    }
    PictBuilder &Arc(uint16_t op, int top, int left, int bottom, int right, int start, int arc) {
        return Op(op).Rc(top, left, bottom, right).S16(start).S16(arc);
    }
    // A polygon opcode (framePoly 0x70 ...) through points given as x, y pairs.
    PictBuilder &Poly(uint16_t op, std::initializer_list<int> xy) {
        const size_t n = xy.size() / 2;
        // The bounds start inside out, so that the first point replaces all four.
        int top = 32767, left = 32767, bottom = -32768, right = -32768;
        auto it = xy.begin();
        for (size_t i = 0; i < n; ++i) {
            const int x = *it++, y = *it++;
            left = std::min(left, x); right = std::max(right, x);
            top = std::min(top, y); bottom = std::max(bottom, y);
        }
        // The size counts itself (2), the bounds (8) and four bytes a point. The points 0,0 40,10
        // 20,50 0,0 give 26 and the bounds 0, 0, 50, 40. The shape is not closed here: the caller
        // repeats the first point.
        Op(op).U16(static_cast<uint16_t>(10 + 4 * n)).Rc(top, left, bottom, right);
        it = xy.begin();
        for (size_t i = 0; i < n; ++i) {
            const int x = *it++, y = *it++;
            Pt(x, y);
        }
        return *this;
    }
    // A region opcode (frameRgn 0x80 ...) from its bounds and its lines:
    // each a y followed by its inversion points' x.
    PictBuilder &Rgn(uint16_t op, int top, int left, int bottom, int right,
                     std::initializer_list<std::initializer_list<int>> lines) {
        // Size word and bounds are 10 bytes; each line adds its values and an end mark, and the
        // region one more mark. Four lines of three values give 10 + 4 * 8 + 2 = 44. With no lines
        // it stays 10 and no marks are written, which is a plain rectangle.
        size_t size = 10;
        for (const auto &line : lines)
            size += 2 * line.size() + 2;
        if (lines.size() > 0)
            size += 2;
        Op(op).U16(static_cast<uint16_t>(size)).Rc(top, left, bottom, right);
        for (const auto &line : lines) {
            for (int v : line)
                S16(v);
            U16(0x7FFF);
        }
        if (lines.size() > 0)
            U16(0x7FFF);
        return *this;
    }

    // ---------------------------------------------------------- bitmaps
    // A one-bit bitmap (rows of rowBytes bytes, 1 = black) drawn into dst:
    // PackBitsRect (0x98) packs rows of 8 bytes or more, BitsRect (0x90)
    // never does.
    PictBuilder &Bitmap(uint16_t op, const std::vector<Bytes> &rows, int width, int top, int left,
                        int dstTop, int dstLeft, int dstBottom, int dstRight, uint16_t mode) {
        // Taken from the first row and used for the whole bitmap, so the rows must all have this
        // length.
        const uint16_t rowBytes = rows.empty() ? 0 : static_cast<uint16_t>(rows[0].size());
        const int height = static_cast<int>(rows.size());
        Op(op).U16(rowBytes).Rc(top, left, top + height, left + width);
        Rc(top, left, top + height, left + width); // source: all of it
        Rc(dstTop, dstLeft, dstBottom, dstRight);
        U16(mode);
        for (const Bytes &row : rows) {
            if (op == 0x98 && rowBytes >= 8) {
                const Bytes packed = PackBits(row);
                // The width of the count depends on the unpacked row length, since a reader knows
                // that before it reads the row. At 250 bytes the count still fits in a byte:
                // without repeats, such a row packs into two literals, 252 bytes.
                if (rowBytes > 250)
                    U16(static_cast<uint16_t>(packed.size()));
                else
                    U8(static_cast<uint8_t>(packed.size()));
                Raw(packed);
            } else {
                Raw(row);
            }
        }
        return *this;
    }

    // An indexed pixel map (1, 2, 4 or 8 bits a pixel) of `rows` of
    // stored bytes with its colour table (r, g, b of 8 bits each), through
    // PackBitsRect: rows of 8 bytes or more are packed.
    PictBuilder &PixMap(const std::vector<Bytes> &rows, int width, int pixelSize,
                        const std::vector<std::array<uint8_t, 3>> &colors, int dstTop, int dstLeft,
                        uint16_t mode = 0) {
        const uint16_t rowBytes = rows.empty() ? 0 : static_cast<uint16_t>(rows[0].size());
        const int height = static_cast<int>(rows.size());
        // The high bit of rowBytes tells a reader that a pixel map follows, not a one-bit bitmap.
        Op(0x98).U16(static_cast<uint16_t>(rowBytes | 0x8000)).Rc(0, 0, height, width);
        PixMapFields(0, static_cast<uint16_t>(pixelSize), 0, 1, static_cast<uint16_t>(pixelSize));
        // The colour table's head: seed, flags, and the number of entries less one, so colors must
        // not be empty.
        U32(0).U16(0).U16(static_cast<uint16_t>(colors.size() - 1));
        // Multiplying by 257 repeats the byte in both halves, so 255 becomes the full 65535 and 0
        // stays 0.
        for (size_t i = 0; i < colors.size(); ++i)
            U16(static_cast<uint16_t>(i)).U16(colors[i][0] * 257u).U16(colors[i][1] * 257u).U16(colors[i][2] * 257u);
        Rc(0, 0, height, width).Rc(dstTop, dstLeft, dstTop + height, dstLeft + width).U16(mode);
        for (const Bytes &row : rows) {
            if (rowBytes >= 8) {
                const Bytes packed = PackBits(row);
                if (rowBytes > 250) U16(static_cast<uint16_t>(packed.size()));
                else U8(static_cast<uint8_t>(packed.size()));
                Raw(packed);
            } else {
                Raw(row);
            }
        }
        return *this;
    }
    // A 32-bit direct pixel map of rows of r, g, b pixels, through
    // DirectBitsRect, packed by components (packing type 4).
    PictBuilder &DirectBits(const std::vector<std::vector<std::array<uint8_t, 3>>> &rows, int dstTop, int dstLeft) {
        const int height = static_cast<int>(rows.size());
        const int width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
        // Four bytes a pixel are declared although only three components are stored. The choice of
        // count width below goes by this figure: 63 pixels give 252 and a two-byte count, though
        // their planes take only 189 bytes.
        const uint16_t rowBytes = static_cast<uint16_t>(width * 4);
        Op(0x9A).U32(0x000000FF).U16(static_cast<uint16_t>(rowBytes | 0x8000)).Rc(0, 0, height, width);
        PixMapFields(4, 32, 16, 3, 8);
        Rc(0, 0, height, width).Rc(dstTop, dstLeft, dstTop + height, dstLeft + width).U16(0);
        for (const auto &row : rows) {
            // Packing type 4 wants a row's reds together, then its greens, then its blues. The
            // pixels 1 2 3, 4 5 6, 7 8 9 become 1 4 7 2 5 8 3 6 9, which also brings equal bytes
            // together for PackBits.
            Bytes planes;
            for (int c = 0; c < 3; ++c)
                for (const auto &px : row)
                    planes.push_back(px[static_cast<size_t>(c)]);
            const Bytes packed = PackBits(planes);
            if (rowBytes > 250) U16(static_cast<uint16_t>(packed.size()));
            else U8(static_cast<uint8_t>(packed.size()));
            Raw(packed);
        }
        return *this;
    }

    PictBuilder &ShortComment(uint16_t kind) { return Op(0xA0).U16(kind); }
    PictBuilder &LongComment(uint16_t kind, const Bytes &data) {
        return Op(0xA1).U16(kind).U16(static_cast<uint16_t>(data.size())).Raw(data);
    }

    // EndOfPicture and the size word; the picture's bytes.
    Bytes Finish() {
        // This changes the builder: a second Finish would append a second end opcode. Unfinished
        // leaves it as it was.
        Op(version_ == 1 ? 0xFF : 0x00FF);
        return Unfinished();
    }
    // The bytes so far with the size word set, no EndOfPicture.
    Bytes Unfinished() const {
        Bytes out = bytes_;
        // The size includes the size word itself. Only its low 16 bits are stored, so in a picture
        // of 65536 bytes or more the word is not the whole length.
        out[0] = static_cast<uint8_t>(out.size() >> 8);
        out[1] = static_cast<uint8_t>(out.size());
        return out;
    }

private:
    // A pixel map's fields after its bounds: version, packing, sizes,
    // resolution (72 dpi), pixel type and size, components.
    void PixMapFields(uint16_t packType, uint16_t pixelSize, uint16_t pixelType, uint16_t cmpCount,
                      uint16_t cmpSize) {
        // Returns nothing, so it stands as a statement of its own between the bounds and whatever
        // follows the pixel map, a colour table or the rectangles.
        U16(0).U16(packType).U32(0).U32(0x00480000).U32(0x00480000);
        U16(pixelType).U16(pixelSize).U16(cmpCount).U16(cmpSize).U32(0).U32(0).U32(0);
    }

    int version_;
    Frame frame_;
    // The picture so far, from its size word on; that word stays zero in here and is set only in
    // the copies handed out.
    Bytes bytes_;
};

// A formula as Works draws one: "x = a/b + y²" with the a and b in
// Symbol (alpha over beta), a fraction bar between them, and the 2 raised
// and smaller; the text in Times. Frame: 120 by 40 points at 0,0.
inline Bytes Formula(int version) {
    // Frame takes top, left, bottom, right, hence 40 before 120.
    PictBuilder b(version, Frame{0, 0, 40, 120});
    b.ClipRect(0, 0, 40, 120).GlyphState().FontName(20, "Times").TxFont(20).TxSize(12);
    b.LongText(4, 24, "x =");
    // FontName ties a number to a name and TxFont selects the number, so the later return to font
    // 20 needs no second FontName. DVText puts the b 18 below the a, at y 34, with the bar between
    // them at y 20.
    b.FontName(23, "Symbol").TxFont(23).LongText(30, 16, "a").DVText(18, "b");
    b.PnSize(1, 1).ShortLine(28, 20, 12, 0);
    b.TxFont(20).LongText(48, 24, "+ y").TxSize(9);
    b.LongText(70, 17, "2");
    b.ShortComment(130);
    return b.Finish();
}

// Pictures with a bit of everything, by name: the fuzz seeds and the
// benchmark's pictures.
inline std::vector<std::pair<std::string, Bytes>> Samples() {
    std::vector<std::pair<std::string, Bytes>> out;
    // Four pictures for each version, named like "formula-v1", from the same calls, so that both
    // opcode widths are covered.
    for (int v : {1, 2}) {
        const std::string tag = "-v" + std::to_string(v);
        out.push_back({"formula" + tag, Formula(v)});
        PictBuilder text(v);
        // The text calls build on each other: from 5,20 the offsets lead to 45,20, then 45,32,
        // then 48,36.
        text.GlyphState().FontName(20, "Times").TxFont(20).TxSize(10).TxFace(1).TxMode(1)
            .LongText(5, 20, "Text \xA5 caf\x8E").DHText(40, "b").DVText(12, "c").DHDVText(3, 4, "d")
            .TxRatio(3, 2, 1, 1).FontName(23, "Symbol").TxFont(23).LongText(5, 60, "abgd")
            .TxFont(13).LongText(5, 80, "4567").LongComment(100, {1, 2, 3, 4}).ShortComment(131);
        out.push_back({"text" + tag, text.Finish()});
        PictBuilder shapes(v);
        shapes.ClipRect(0, 0, 90, 90).PnSize(2, 1).OvSize(10, 6).FgColor(205).BkColor(30)
            .PnPat({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}).FillPat({0x11, 0, 0x44, 0, 0x11, 0, 0x44, 0});
        // Opcodes eight above a shape's repeat it on the last rectangle and carry no data, so each
        // must come right after its Shape.
        for (int base : {0x30, 0x40, 0x50})
            for (int verb = 0; verb < 5; ++verb)
                shapes.Shape(static_cast<uint16_t>(base + verb), 5 + verb, 5, 40 + verb, 60).Op(static_cast<uint16_t>(base + 8 + verb));
        // 0x68 reuses the arc's rectangle but still takes its two angles. 0x79 and 0x88 reuse the
        // last polygon and region and take nothing. In the region, the lines at 10 and 20 switch x
        // 10 to 20 off and on again, which leaves a square hole.
        shapes.Arc(0x60, 0, 0, 50, 50, 45, 270).Op(0x68).S16(10).S16(-90)
            .Poly(0x70, {0, 0, 40, 10, 20, 50, 0, 0}).Op(0x79)
            .Rgn(0x81, 0, 0, 30, 30, {{0, 0, 30}, {10, 10, 20}, {20, 10, 20}, {30, 0, 30}}).Op(0x88)
            .Line(0, 0, 80, 80).LineFrom(10, 70).ShortLine(5, 5, 20, -3).ShortLineFrom(-4, 9).Origin(2, 3)
            .Shape(0x31, 10, 10, 20, 20).PnMode(10).PnSize(0, 0).Line(1, 1, 2, 2);
        out.push_back({"shapes" + tag, shapes.Finish()});
        PictBuilder bits(v);
        std::vector<Bytes> rows;
        for (int y = 0; y < 24; ++y) {
            Bytes row(12, 0);
            // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1. The rows hold 96
            // pixels but 90 are drawn, so the last six bits are row padding.
            for (int x = 0; x < 96; ++x)
                if ((x + y) % 7 == 0 || x == y) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            rows.push_back(row);
        }
        // The 12-byte rows go through packing; the one-byte rows of the second bitmap are stored
        // as they are.
        bits.Bitmap(0x98, rows, 90, 0, 0, 0, 0, 24, 90, 1)
            .Bitmap(0x90, {{0xF0}, {0x0F}}, 8, 0, 0, 30, 0, 32, 8, 0)
            .PixMap({{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}},
                    16, 4, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}, 40, 0)
            .DirectBits({{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}, 50, 0);
        out.push_back({"bitmaps" + tag, bits.Finish()});
    }
    return out;
}

} // namespace mwpictb

#endif
