// The picture decoder: opcodes in, display list out (pict.h).
//
// One Decoder walks the opcodes twice. The first walk measures: how many
// items, text and name bytes, points and pixel bytes the picture draws and
// the longest bitmap row it unpacks; the buffers are reserved from that.
// The second walk draws into them. Both walks run the same code, so they
// agree on every decision (where drawing stops, which bitmap is too big).
//
// Opcode lengths follow Apple's picture opcode table (Inside Macintosh:
// Imaging With QuickDraw, appendix A). Version 1 pictures take one-byte
// opcodes and version 2 pictures two-byte ones whose data is padded to an
// even length; the data of every opcode is the same in both, and the
// fontName, lineJustify and glyphState opcodes carry a 16-bit length in
// both.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "mwmac_host/pict.h"

namespace mwhost::pict {

namespace {

// Opcode lengths that the table fixes, for 0x00 to 0xFF. -1: the length
// depends on the data (read by the opcode's reader); -2: a 16-bit length
// follows the opcode; -4: a 32-bit length follows.
constexpr int kVariable = -1;
constexpr int kWordLength = -2;
constexpr int kLongLength = -4;

// Filled at compile time and read only by SkipByTable(), so an entry matters just for the opcodes
// that Opcode() does not read itself. The int8_t elements hold the negative markers as well as the
// byte counts.
constexpr std::array<int8_t, 256> MakeLengths() {
    std::array<int8_t, 256> t{};
    const int8_t fixed[0x30] = {
        0, kVariable, 8, 2, 1, 2, 4, 4, 2, 8, 8, 4, 4, 2, 4, 4,      // 00-0F
        8, kVariable, kVariable, kVariable, kVariable, 2, 2, 0,      // 10-17
        0, 0, 6, 6, 0, 6, 0, 6,                                      // 18-1F
        8, 4, 6, 2, kWordLength, kWordLength, kWordLength, kWordLength, // 20-27
        kVariable, kVariable, kVariable, kVariable,                  // 28-2B
        kWordLength, kWordLength, kWordLength, kWordLength,          // 2C-2F
    };
    for (int i = 0; i < 0x30; ++i)
        t[static_cast<size_t>(i)] = fixed[i];
    // Shapes: rect, round rect, oval with a rectangle; the "same" forms
    // with none; arcs with a rectangle and two angles, or the angles.
    for (int i = 0x30; i < 0x60; i += 0x10) {
        // The low three bits of a shape opcode are the verb and bit 3 marks the "same" form. So
        // 0x31 takes 8 bytes of rectangle, and 0x39 takes none because it reuses the last one.
        for (int j = 0; j < 8; ++j) {
            t[static_cast<size_t>(i + j)] = 8;
            t[static_cast<size_t>(i + 8 + j)] = 0;
        }
    }
    for (int j = 0; j < 8; ++j) {
        // 8 bytes of rectangle and two 16-bit angles; the "same" arcs below carry the angles
        // alone.
        t[static_cast<size_t>(0x60 + j)] = 12;
        t[static_cast<size_t>(0x68 + j)] = 4;
        t[static_cast<size_t>(0x70 + j)] = kVariable; // polygon
        t[static_cast<size_t>(0x78 + j)] = 0;
        t[static_cast<size_t>(0x80 + j)] = kVariable; // region
        t[static_cast<size_t>(0x88 + j)] = 0;
    }
    // The whole row gets the word length first, and the six bitmap opcodes are then overwritten.
    // Swapping the two steps would lose their kVariable marks.
    for (int i = 0x90; i <= 0x9F; ++i)
        t[static_cast<size_t>(i)] = kWordLength;
    t[0x90] = t[0x91] = t[0x98] = t[0x99] = t[0x9A] = t[0x9B] = kVariable;
    // The short comment is a 16-bit kind with nothing after it. The long comment at 0xA1 has a
    // size after its kind, which Opcode() reads.
    t[0xA0] = 2;
    t[0xA1] = kVariable;
    for (int i = 0xA2; i <= 0xAF; ++i)
        t[static_cast<size_t>(i)] = kWordLength;
    for (int i = 0xB0; i <= 0xCF; ++i)
        t[static_cast<size_t>(i)] = 0;
    for (int i = 0xD0; i <= 0xFE; ++i)
        t[static_cast<size_t>(i)] = kLongLength;
    t[0xFF] = 0;
    return t;
}
constexpr std::array<int8_t, 256> kLengths = MakeLengths();

// Maps a stored colour number to RGB. A number outside the eight becomes black, so a damaged
// colour opcode does not end the drawing.
Color ClassicColor(uint32_t value) {
    // The eight colours of the original QuickDraw, by their planar codes.
    switch (value) {
    case 30: return {255, 255, 255, 255}; // white
    case 33: return {0, 0, 0, 255};       // black
    case 69: return {252, 243, 5, 255};   // yellow
    case 137: return {242, 8, 132, 255};  // magenta
    case 205: return {221, 8, 6, 255};    // red
    case 273: return {2, 171, 234, 255};  // cyan
    case 341: return {31, 183, 20, 255};  // green
    case 409: return {0, 0, 212, 255};    // blue
    default: return {0, 0, 0, 255};
    }
}

// Folds only the ASCII letters A to Z and does not consult the locale; other bytes have to match
// exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Rectangles that do not overlap give a result whose edges are crossed, so the caller has to test
// Empty() before it uses the width or height.
Rect Intersect(const Rect &a, const Rect &b) {
    return {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
            std::min(a.right, b.right)};
}

// What the first walk counts.
struct Needs {
    size_t items = 0;
    size_t textBytes = 0;   // an upper bound: 3 UTF-8 bytes a stored byte
    // Counted as text is, at 3 bytes for each stored byte of a name.
    size_t nameBytes = 0;
    size_t fontNames = 0;
    size_t points = 0;
    // Bytes after conversion, as they go into Picture::pixels, not the packed bytes in the
    // picture.
    size_t pixelBytes = 0;
    size_t rowBytes = 0;    // the longest unpacked bitmap row
};

// Holds the reading position and the drawing state of a single walk. Each walk needs a new
// Decoder, because pen, origin, clip and pixel total must start from the same defaults for the two
// walks to agree. It keeps references to the bytes, the output, the limits and the row buffer, so
// these must outlive it.
class Decoder {
public:
    // namesOnly is meant to go with measuring. Items are then merely counted and warnings dropped,
    // while FontNameOp() still stores the names it finds.
    Decoder(std::span<const uint8_t> bytes, Picture &out, const Limits &limits, bool measuring,
            std::vector<uint8_t> &row, bool namesOnly = false)
        : data_(bytes.data()), size_(bytes.size()), out_(out), limits_(limits),
          measuring_(measuring), namesOnly_(namesOnly), row_(row) {}

    Needs needs;

    // Reads the 10-byte header (size word, then frame) and the version opcode, then hands one
    // opcode at a time to Opcode() until EndOfPicture, a Stop() or the end of the bytes. Each
    // opcode reader must leave pos_ just past its data, since the next opcode is read from there.
    void Run() {
        // Must come before any use of FrameRect(), which reads bytes 2 to 9 without a check of its
        // own.
        if (size_ < 10) {
            Warn("the picture is " + std::to_string(size_) + " bytes, shorter than its header");
            return;
        }
        if (!measuring_) {
            out_.sizeWord = U16At(0);
            out_.frame = RectAt(2);
        }
        pos_ = 10;
        // Version 1 is the bytes 11 01 and version 2 the bytes 00 11 02 FF. The first byte already
        // differs, so the order of the two tests does not matter.
        if (Has(2) && data_[pos_] == 0x11 && data_[pos_ + 1] == 0x01) {
            version_ = 1;
            pos_ += 2;
        } else if (Has(4) && U16At(pos_) == 0x0011 && U16At(pos_ + 2) == 0x02FF) {
            version_ = 2;
            pos_ += 4;
        } else {
            Warn("no QuickDraw version opcode after the frame: not a picture");
            return;
        }
        if (!measuring_)
            out_.version = version_;
        // Starting from the frame means that a Clip opcode which only repeats the frame adds no
        // item. It is read from the bytes because the measuring walk leaves out_.frame unset.
        clip_ = FrameRect();
        while (!stopped_) {
            // Version 2 opcodes start at even offsets. If a text opcode's data ends at offset 25,
            // the byte there is padding and the next opcode is at 26.
            if (version_ == 2 && (pos_ & 1) != 0)
                ++pos_;
            // A single leftover byte cannot hold a version 2 opcode, so it counts as the end of
            // the data too.
            if (pos_ >= size_ || (version_ == 2 && !Has(2))) {
                Warn("the picture's bytes end without EndOfPicture");
                break;
            }
            // Kept before pos_ moves on, so that a warning raised deep inside the opcode's data
            // still reports where the opcode began.
            opStart_ = pos_;
            if (version_ == 1) {
                op_ = data_[pos_];
                pos_ += 1;
            } else {
                op_ = U16At(pos_);
                pos_ += 2;
            }
            // The one place that sets complete. A picture that was cut short or stopped at an
            // unreadable opcode therefore leaves it false.
            if (op_ == 0x00FF) {
                if (!measuring_)
                    out_.complete = true;
                break;
            }
            Opcode();
        }
        // The padding step can move pos_ one past the end when the data has an odd length, hence
        // the min.
        if (!measuring_)
            out_.bytesRead = std::min(pos_, size_);
    }

private:
    const uint8_t *data_;
    size_t size_;
    Picture &out_;
    const Limits &limits_;
    // True on the walk that counts into needs. State changes happen on both walks; only the output
    // depends on this flag.
    bool measuring_;
    bool namesOnly_;  // a measuring walk that keeps the font names
    // Scratch space for one unpacked row, owned by the caller. It is sized between the walks, and
    // only the drawing walk writes to it.
    std::vector<uint8_t> &row_;
    size_t pos_ = 0;
    size_t opStart_ = 0;
    uint16_t op_ = 0;
    int version_ = 0;
    // Set by Stop() on either walk; Run() tests it before each opcode.
    bool stopped_ = false;

    // The port's state, as the opcodes set it.
    Point penLoc_;
    // Item readers depend on this on both walks, since an empty pen suppresses lines and frames
    // and so changes the item count.
    Point penSize_{1, 1};
    uint16_t penMode_ = kPatCopy;
    std::array<uint8_t, 8> penPat_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::array<uint8_t, 8> fillPat_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::array<uint8_t, 8> backPat_{};
    Color fore_{0, 0, 0, 255};
    Color back_{255, 255, 255, 255};
    uint16_t font_ = 0;
    uint16_t textSize_ = 0;
    uint8_t face_ = 0;
    uint16_t textMode_ = kSrcOr;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    // Where the last text began, not where it ended. DHText, DVText and DHDVText add their offsets
    // to it.
    Point textLoc_;
    Point corner_;
    Point origin_; // what the Origin opcodes moved the coordinates by
    // Shared by rectangles, round rectangles, ovals and arcs. A "same" opcode uses the latest
    // rectangle whichever of these shapes set it, so fillSameOval after frameRect fills an oval in
    // that rectangle.
    Rect lastRect_;
    // A range in out_.points, so that the "same" polygon opcodes can refer to points already
    // stored instead of copying them. On the measuring walk the offset stays 0.
    uint32_t lastPolyOffset_ = 0, lastPolyCount_ = 0;
    Rect lastPolyBounds_;
    bool havePoly_ = false;
    uint32_t lastRgnOffset_ = 0, lastRgnCount_ = 0;
    Rect lastRgnBounds_;
    // Until a region has been read, the "same" region opcodes draw nothing; havePoly_ does the
    // same for polygons.
    bool haveRgn_ = false;
    // Bounds of the last clip in the picture's own coordinates, before the origin is taken off. It
    // serves only to spot a repeated clip.
    Rect clip_;
    // Output bytes of the bitmaps accepted so far. Both walks add to it under the same conditions,
    // so they leave out the same bitmaps.
    size_t pixelTotal_ = 0;
    // Colours of the latest pixel map that has a colour table; ReadPixMap() refills it for each
    // such map.
    std::array<Color, 256> palette_{};

    // ---------------------------------------------------------- reading
    bool Has(size_t n) const { return pos_ <= size_ && n <= size_ - pos_; }
    // Big-endian and without a bounds check: the caller must have had Has() or Need() cover the
    // bytes first. The other readers below rest on this one and share that rule.
    uint16_t U16At(size_t at) const {
        return static_cast<uint16_t>((data_[at] << 8) | data_[at + 1]);
    }
    // The cast gives the two's complement value, so the bytes FF F6 read as -10.
    int16_t S16At(size_t at) const { return static_cast<int16_t>(U16At(at)); }
    uint32_t U32At(size_t at) const {
        return (static_cast<uint32_t>(U16At(at)) << 16) | U16At(at + 2);
    }
    Rect RectAt(size_t at) const {
        return {S16At(at), S16At(at + 2), S16At(at + 4), S16At(at + 6)};
    }
    // The data stores the vertical coordinate first while Point takes x first, so the two words
    // are swapped here.
    Point PointAt(size_t at) const { return {S16At(at + 2), S16At(at)}; } // v, h
    Rect FrameRect() const { return RectAt(2); }

    // Coordinates from the picture's data into the frame's space.
    Point Place(Point p) const { return {p.x - origin_.x, p.y - origin_.y}; }
    // The origin is taken off when an item is built, so a later Origin opcode does not move what
    // is already drawn. With an origin of (10, 20), the point (50, 50) lands at (40, 30).
    Rect Place(Rect r) const {
        return {r.top - origin_.y, r.left - origin_.x, r.bottom - origin_.y, r.right - origin_.x};
    }

    // Names the current opcode for warnings, with as many digits as the version stores: "opcode
    // 0x28 (LongText)" in version 1 and "opcode 0x0028 (LongText)" in version 2.
    std::string OpcodeText() const {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string hex = "0x";
        const int digits = version_ == 1 ? 2 : 4;
        for (int i = digits - 1; i >= 0; --i)
            hex.push_back(kHex[(op_ >> (i * 4)) & 0xF]);
        std::string_view name = OpcodeName(op_);
        std::string s = "opcode " + hex;
        if (!name.empty())
            s += " (" + std::string(name) + ")";
        return s;
    }

    // A warning, once a picture; where its opcode starts goes beside it.
    void Warn(std::string message) {
        // The drawing walk meets the same problems again, so warning here as well would be
        // redundant.
        if (measuring_)
            return;
        // A repeated message keeps the offset of its first appearance. The search stays short
        // because the list is capped just below.
        for (const std::string &earlier : out_.warnings)
            if (earlier == message)
                return;
        if (out_.warnings.size() < limits_.maxWarnings) {
            out_.warnings.push_back(std::move(message));
            out_.warningOffsets.push_back(opStart_);
        } else if (out_.warnings.size() == limits_.maxWarnings) {
            // This notice takes the list to maxWarnings + 1, after which neither branch applies
            // and nothing more is added. Each message has its offset at the same index in
            // warningOffsets, so the two are pushed together.
            out_.warnings.push_back("further warnings about this picture left out");
            out_.warningOffsets.push_back(opStart_);
        }
    }

    // Sets stopped_ on the measuring walk too, where Warn() is silent, so that both walks end at
    // the same opcode. It does not unwind: the caller has to return by itself.
    void Stop(std::string message) {
        Warn(std::move(message));
        stopped_ = true;
    }

    // The opcode's data is cut short by the end of the bytes.
    bool Need(size_t n) {
        // Checks from pos_ without moving it. Readers of counted data call it twice, first for the
        // bytes that hold the count and then for the whole, count included.
        if (Has(n))
            return true;
        Stop(OpcodeText() + ": the picture's bytes end inside it; drawing stops there");
        return false;
    }

    // ---------------------------------------------------------- output
    void Add(const Item &item) {
        // Counts on one walk and stores on the other. AddText() and Bits() do their own counting,
        // because they need text or pixel space besides the item.
        if (measuring_) {
            ++needs.items;
            return;
        }
        out_.items.push_back(item);
    }

    // Reduces an 8 by 8 pattern to one colour by the share of its 64 bits that are set. Copy modes
    // blend foreground and background into an opaque colour; the others express the share as
    // alpha, so what lies below shows through.
    Color PatternColor(const std::array<uint8_t, 8> &pattern, uint16_t mode) const {
        int bits = 0;
        for (uint8_t b : pattern)
            bits += std::popcount(b);
        // Bit 2 of the mode marks the inverted forms, for which the unset bits of the pattern
        // count instead.
        if (mode >= kNotSrcCopy && (mode & 7) >= 4)
            bits = 64 - bits;
        // Weighted average of two channels, with 32 added to round to nearest. A half-set pattern
        // of black on white gives (255 * 32 + 0 * 32 + 32) / 64 = 128.
        auto mix = [bits](uint8_t a, uint8_t b) {
            return static_cast<uint8_t>((a * (64 - bits) + b * bits + 32) / 64);
        };
        // The same share as an alpha value: 16 bits set give (16 * 255 + 32) / 64 = 64, and all 64
        // give 255.
        const uint8_t density = static_cast<uint8_t>((bits * 255 + 32) / 64);
        // The low two bits name the operation for source and pattern modes alike, so one switch
        // serves both.
        switch (mode & 3) {
        case kSrcCopy:
            return {mix(back_.r, fore_.r), mix(back_.g, fore_.g), mix(back_.b, fore_.b), 255};
        case kSrcOr:
            return {fore_.r, fore_.g, fore_.b, density};
        case kSrcXor:
            return {255, 255, 255, density};
        default: // bic: the background where the pattern is set
            return {back_.r, back_.g, back_.b, density};
        }
    }

    // Fills in what depends on the verb and the current state; the caller adds the geometry. Frame
    // and paint follow the pen's mode and pattern, while erase, fill and invert use fixed modes
    // whatever the pen mode is.
    Item ShapeItem(Kind kind, Verb verb) const {
        Item item;
        item.kind = kind;
        item.verb = verb;
        item.pen = penSize_;
        item.background = back_;
        switch (verb) {
        case Verb::Frame:
        case Verb::Paint:
            item.mode = penMode_;
            item.color = PatternColor(penPat_, penMode_);
            break;
        case Verb::Erase:
            item.mode = kPatCopy;
            item.color = PatternColor(backPat_, kPatCopy);
            break;
        case Verb::Invert:
            item.mode = kPatXor;
            item.color = {255, 255, 255, 255};
            break;
        case Verb::Fill:
            item.mode = kPatCopy;
            item.color = PatternColor(fillPat_, kPatCopy);
            break;
        }
        return item;
    }

    // A pen with no width or no height leaves no mark. This stops lines and frames only; paint,
    // erase, invert and fill do not use the pen's size.
    bool PenDraws() const { return penSize_.x > 0 && penSize_.y > 0; }

    // Leaves penLoc_ to the callers, which move it even when nothing is drawn. Otherwise a
    // LineFrom after an invisible line would start at the wrong point.
    void AddLine(Point from, Point to) {
        if (!PenDraws())
            return;
        Item item = ShapeItem(Kind::Line, Verb::Frame);
        item.from = Place(from);
        item.to = Place(to);
        Add(item);
    }

    // The caller has already read the rectangle into lastRect_, so a reserved verb still consumes
    // its data and changes what a later "same" opcode uses.
    void AddShape(Kind kind, int verbCode, Rect r) {
        if (verbCode > 4)
            return; // the reserved verbs draw nothing
        // The cast needs the enumerators of Verb in opcode order: frame, paint, erase, invert,
        // fill.
        const Verb verb = static_cast<Verb>(verbCode);
        if (verb == Verb::Frame && !PenDraws())
            return;
        Item item = ShapeItem(kind, verb);
        item.rect = Place(r);
        item.corner = corner_;
        Add(item);
    }

    // The caller must have checked that count bytes are present at `at`, an offset into the
    // picture's bytes.
    void AddText(size_t at, size_t count) {
        // Returns before the font is looked up, since font names are not stored on the ordinary
        // measuring walk. The bound of 3 bytes a character makes the encoding unimportant here.
        if (measuring_) {
            ++needs.items;
            needs.textBytes += count * 3;
            return;
        }
        Item item;
        item.kind = Kind::Text;
        item.font = font_;
        // A stored size of 0 asks for the default size, taken as 12.
        item.size = textSize_ == 0 ? 12 : textSize_;
        item.face = face_;
        item.mode = textMode_;
        item.from = Place(textLoc_);
        item.scaleX = scaleX_;
        item.scaleY = scaleY_;
        item.background = back_;
        // The bic mode paints in the background colour where the glyphs are, so the item takes
        // that colour instead of the foreground.
        item.color = (textMode_ & 3) == kSrcBic ? back_ : fore_;
        item.encoding = EncodingOf(font_);
        item.offset = static_cast<uint32_t>(out_.text.size());
        // Bytes that map to no character are dropped, so the UTF-8 text may hold fewer characters
        // than rawCount says. The raw offset and count set below lead back to the stored bytes.
        for (size_t i = 0; i < count; ++i) {
            const char32_t c = ToUnicode(data_[at + i], item.encoding);
            if (c != 0)
                AppendUtf8(out_.text, c);
        }
        // Measured from how far the buffer grew, because one stored byte may become several in
        // UTF-8.
        item.count = static_cast<uint32_t>(out_.text.size() - item.offset);
        item.rawOffset = static_cast<uint32_t>(at);
        item.rawCount = static_cast<uint32_t>(count);
        out_.items.push_back(item);
    }

    // A name given by a fontName opcode wins over the font number. The lookup happens as each text
    // is drawn, so only names that came earlier in the picture have an effect.
    Encoding EncodingOf(uint16_t font) const {
        const std::string_view name = out_.NameOfFont(font);
        if (name.empty())
            return EncodingOfFont(font);
        if (SameName(name, "Symbol"))
            return Encoding::Symbol;
        if (SameName(name, "Zapf Dingbats") || SameName(name, "ZapfDingbats"))
            return Encoding::Dingbats;
        return Encoding::MacRoman;
    }

    // ---------------------------------------------------------- opcodes
    void Opcode() {
        // Only version 2 gets here with such a value, since a version 1 opcode is a single byte.
        if (op_ > 0xFF) {
            LongOpcode();
            return;
        }
        const int op = op_;
        // State opcodes act on both walks, because pen size, clip and version decide what gets
        // counted. A failed Need() leaves pos_ where it is, and the loop in Run() then ends.
        switch (op) {
        case 0x01: Clip(); return;
        case 0x02: if (Need(8)) { std::memcpy(backPat_.data(), data_ + pos_, 8); pos_ += 8; } return;
        case 0x03: if (Need(2)) { font_ = U16At(pos_); pos_ += 2; } return;
        case 0x04: if (Need(1)) { face_ = data_[pos_]; pos_ += 1; } return;
        case 0x05: if (Need(2)) { textMode_ = U16At(pos_); pos_ += 2; } return;
        case 0x07:
            if (Need(4)) { penSize_ = PointAt(pos_); pos_ += 4; }
            return;
        case 0x08: if (Need(2)) { penMode_ = U16At(pos_); pos_ += 2; } return;
        case 0x09: if (Need(8)) { std::memcpy(penPat_.data(), data_ + pos_, 8); pos_ += 8; } return;
        case 0x0A: if (Need(8)) { std::memcpy(fillPat_.data(), data_ + pos_, 8); pos_ += 8; } return;
        case 0x0B: if (Need(4)) { corner_ = PointAt(pos_); pos_ += 4; } return;
        case 0x0C:
            // The horizontal offset comes first here, unlike in a stored point, so PointAt() would
            // swap the two. Offsets add up: 5 and then 3 move the origin by 8.
            if (Need(4)) {
                origin_.x += S16At(pos_);
                origin_.y += S16At(pos_ + 2);
                pos_ += 4;
            }
            return;
        case 0x0D: if (Need(2)) { textSize_ = U16At(pos_); pos_ += 2; } return;
        case 0x0E: if (Need(4)) { fore_ = ClassicColor(U32At(pos_)); pos_ += 4; } return;
        case 0x0F: if (Need(4)) { back_ = ClassicColor(U32At(pos_)); pos_ += 4; } return;
        case 0x10:
            // Numerator and denominator are stored as points, vertical part first. A zero or
            // negative part makes that axis fall back to 1, which also avoids dividing by zero.
            if (Need(8)) {
                const Point numer = PointAt(pos_), denom = PointAt(pos_ + 4);
                scaleX_ = (denom.x > 0 && numer.x > 0) ? static_cast<float>(numer.x) / static_cast<float>(denom.x) : 1.0f;
                scaleY_ = (denom.y > 0 && numer.y > 0) ? static_cast<float>(numer.y) / static_cast<float>(denom.y) : 1.0f;
                pos_ += 8;
            }
            return;
        case 0x11: // a second version opcode: its data as the picture's
            // The data length happens to equal the version: one byte (01) in version 1, two bytes
            // (02 FF) in version 2.
            if (Need(static_cast<size_t>(version_))) pos_ += static_cast<size_t>(version_);
            return;
        case 0x12: case 0x13: case 0x14: PixPat(); return;
        case 0x1A: case 0x1B:
            // Three 16-bit channels, of which the high byte is kept: 0x80FF becomes 0x80.
            if (Need(6)) {
                Color c{static_cast<uint8_t>(data_[pos_]), static_cast<uint8_t>(data_[pos_ + 2]),
                        static_cast<uint8_t>(data_[pos_ + 4]), 255};
                (op == 0x1A ? fore_ : back_) = c;
                pos_ += 6;
            }
            return;
        case 0x20:
            if (Need(8)) {
                const Point from = PointAt(pos_), to = PointAt(pos_ + 4);
                AddLine(from, to);
                penLoc_ = to;
                pos_ += 8;
            }
            return;
        case 0x21:
            if (Need(4)) {
                const Point to = PointAt(pos_);
                AddLine(penLoc_, to);
                penLoc_ = to;
                pos_ += 4;
            }
            return;
        case 0x22:
            // A start point, then signed byte offsets, horizontal first. The byte 0xFE moves the
            // end 2 to the left.
            if (Need(6)) {
                const Point from = PointAt(pos_);
                const Point to{from.x + static_cast<int8_t>(data_[pos_ + 4]),
                               from.y + static_cast<int8_t>(data_[pos_ + 5])};
                AddLine(from, to);
                penLoc_ = to;
                pos_ += 6;
            }
            return;
        case 0x23:
            // Offsets from the pen's position, which moves to the new end so that a chain of these
            // opcodes forms a connected path.
            if (Need(2)) {
                const Point to{penLoc_.x + static_cast<int8_t>(data_[pos_]),
                               penLoc_.y + static_cast<int8_t>(data_[pos_ + 1])};
                AddLine(penLoc_, to);
                penLoc_ = to;
                pos_ += 2;
            }
            return;
        case 0x28:
            // The first Need() must pass before the count at byte 4 may be read. The second then
            // covers the 5 fixed bytes and the text.
            if (Need(5) && Need(5u + data_[pos_ + 4])) {
                textLoc_ = PointAt(pos_);
                AddText(pos_ + 5, data_[pos_ + 4]);
                pos_ += 5u + data_[pos_ + 4];
            }
            return;
        case 0x29:
        case 0x2A:
            // The offset is an unsigned byte, so the text moves only right or down, by 0 to 255.
            // It is added before AddText() because the new position belongs to this text.
            if (Need(2) && Need(2u + data_[pos_ + 1])) {
                (op == 0x29 ? textLoc_.x : textLoc_.y) += data_[pos_];
                AddText(pos_ + 2, data_[pos_ + 1]);
                pos_ += 2u + data_[pos_ + 1];
            }
            return;
        case 0x2B:
            // Horizontal offset, vertical offset, count, then the characters; both offsets are
            // unsigned.
            if (Need(3) && Need(3u + data_[pos_ + 2])) {
                textLoc_.x += data_[pos_];
                textLoc_.y += data_[pos_ + 1];
                AddText(pos_ + 3, data_[pos_ + 2]);
                pos_ += 3u + data_[pos_ + 2];
            }
            return;
        case 0x2C: FontNameOp(); return;
        case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
            Polygon(op & 7);
            return;
        case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C:
            // With no earlier polygon there is nothing to repeat, and the opcode has no data to
            // pass, so it is ignored without a warning.
            if (havePoly_) AddPolygon(op & 7, lastPolyBounds_, lastPolyOffset_, lastPolyCount_);
            return;
        case 0x80: case 0x81: case 0x82: case 0x83: case 0x84: case 0x85: case 0x86: case 0x87:
            Region(op & 7);
            return;
        case 0x88: case 0x89: case 0x8A: case 0x8B: case 0x8C:
            if (haveRgn_) AddRegion(op & 7, lastRgnBounds_, lastRgnOffset_, lastRgnCount_);
            return;
        case 0x90: case 0x91: case 0x98: case 0x99: case 0x9A: case 0x9B:
            Bits();
            return;
        case 0xA1:
            // A 16-bit kind comes before the size, so the size is at pos_ + 2 and both words add 4
            // to what is passed.
            if (Need(4) && Need(4u + U16At(pos_ + 2))) pos_ += 4u + U16At(pos_ + 2);
            return;
        default:
            break;
        }
        // Bits 4 and up choose the shape, bit 3 the "same" form and the low bits the verb. For
        // 0x49, (0x49 - 0x30) >> 4 is 1, a round rectangle; bit 3 is set, so lastRect_ is reused;
        // the verb is 1, paint.
        if (op >= 0x30 && op < 0x60) {
            static constexpr Kind kKinds[3] = {Kind::Rect, Kind::RoundRect, Kind::Oval};
            const Kind kind = kKinds[(op - 0x30) >> 4];
            if ((op & 8) == 0) {
                if (!Need(8)) return;
                lastRect_ = RectAt(pos_);
                pos_ += 8;
            }
            AddShape(kind, op & 7, lastRect_);
            return;
        }
        if (op >= 0x60 && op < 0x70) {
            if ((op & 8) == 0) {
                // Covers the rectangle and both angles at once, so the angles below need no second
                // check on this branch.
                if (!Need(12)) return;
                lastRect_ = RectAt(pos_);
                pos_ += 8;
            } else if (!Need(4)) {
                return;
            }
            const int32_t start = S16At(pos_), arc = S16At(pos_ + 2);
            pos_ += 4;
            // The same conditions as in AddShape(), repeated because an arc needs its angles set
            // before it is added. They come after pos_ has moved, so an arc that is not drawn is
            // still passed.
            if ((op & 7) <= 4 && !((op & 7) == 0 && !PenDraws())) {
                Item item = ShapeItem(Kind::Arc, static_cast<Verb>(op & 7));
                item.rect = Place(lastRect_);
                item.startAngle = start;
                item.arcAngle = arc;
                Add(item);
            }
            return;
        }
        SkipByTable(op);
    }

    // An opcode that draws nothing, passed by its length in the table.
    void SkipByTable(int op) {
        // Moves past the data according to the kind of entry. Known opcodes that are merely not
        // drawn pass quietly; unnamed ones also leave a warning.
        const int length = kLengths[static_cast<size_t>(op)];
        if (length >= 0) {
            if (Need(static_cast<size_t>(length))) pos_ += static_cast<size_t>(length);
            if (IsReserved(op_))
                Warn(OpcodeText() + " is reserved; skipped");
            return;
        }
        if (length == kWordLength) {
            // The length word does not count itself, hence the 2 added on top.
            if (Need(2) && Need(2u + U16At(pos_))) pos_ += 2u + U16At(pos_);
            if (IsReserved(op_))
                Warn(OpcodeText() + " is reserved; skipped");
            return;
        }
        if (length == kLongLength) {
            // The whole 0xD0 to 0xFE range is unnamed, so the warning needs no test of
            // IsReserved(), only that the data did not run out.
            if (Need(4)) {
                const uint32_t n = U32At(pos_);
                if (Need(4u + static_cast<size_t>(n))) pos_ += 4u + static_cast<size_t>(n);
            }
            if (!stopped_)
                Warn(OpcodeText() + " is reserved; skipped");
            return;
        }
        Stop(OpcodeText() + " is not drawn and its length is unknown; drawing stops there");
    }

    // An opcode up to 0xFF counts as reserved when OpcodeName() has no name for it, so adding a
    // name there also silences its warning.
    static bool IsReserved(uint16_t op) { return op > 0xFF || OpcodeName(op).empty(); }

    // Two-byte opcodes past 0xFF (version 2): reserved, with lengths by range.
    void LongOpcode() {
        size_t length = 0;
        // The high byte gives the number of data words: 0x0C00 has 2 * 0x0C = 24 bytes.
        if (op_ <= 0x7FFF) {
            length = 2u * (op_ >> 8);
        } else if (op_ <= 0x80FF) {
            length = 0;
        } else {
            if (!Need(4)) return;
            // Includes the four bytes of the length itself, because pos_ still stands on them.
            length = 4u + static_cast<size_t>(U32At(pos_));
        }
        if (!Need(length)) return;
        pos_ += length;
        if (op_ == 0x0C00)
            return; // the header: its fixed-point frame says what the frame does
        if (op_ == 0x8200 || op_ == 0x8201)
            Warn(OpcodeText() + ": a QuickTime image, not drawn");
        else
            Warn(OpcodeText() + " is reserved; skipped");
    }

    // Uses only the region's bounding rectangle; its scan lines are passed over. The size word
    // counts itself and the 8 bytes of bounds, so fewer than 10 bytes is malformed and the
    // position of the next opcode cannot be trusted.
    void Clip() {
        if (!Need(2)) return;
        const size_t n = U16At(pos_);
        if (n < 10) {
            Stop(OpcodeText() + ": a region of " + std::to_string(n) + " bytes; drawing stops there");
            return;
        }
        if (!Need(n)) return;
        const Rect bounds = RectAt(pos_ + 2);
        pos_ += n;
        // Clips are often repeated before each drawing opcode; dropping the repeats keeps the
        // display list short. pos_ has already moved, so returning here is enough.
        if (bounds == clip_)
            return;
        clip_ = bounds;
        Item item;
        item.kind = Kind::Clip;
        item.rect = Place(bounds);
        Add(item);
    }

    // The data is a length word, the font number, a name length byte and the name. The length word
    // does not count itself.
    void FontNameOp() {
        if (!Need(2)) return;
        const size_t n = U16At(pos_);
        if (!Need(2 + n)) return;
        const size_t body = pos_ + 2;
        // Moved before the name is checked: the outer length is sound by now, so a bad name costs
        // this opcode alone and not the rest of the picture.
        pos_ += 2 + n;
        // The number and the length byte take 3 bytes, so a 6-letter name needs n to be at least
        // 9. Testing n < 3 first keeps the read of the length byte inside the data.
        if (n < 3 || static_cast<size_t>(data_[body + 2]) + 3 > n) {
            Warn(OpcodeText() + ": its name does not fit its length; skipped");
            return;
        }
        const uint16_t number = U16At(body);
        const std::string_view name(reinterpret_cast<const char *>(data_ + body + 3), data_[body + 2]);
        // The names-only walk falls through and stores the name even though it is measuring.
        if (measuring_ && !namesOnly_) {
            ++needs.fontNames;
            needs.nameBytes += name.size() * 3;
            return;
        }
        FontName font;
        font.number = number;
        font.offset = static_cast<uint32_t>(out_.names.size());
        for (char c : name) {
            const char32_t u = ToUnicode(static_cast<uint8_t>(c), Encoding::MacRoman);
            if (u != 0)
                AppendUtf8(out_.names, u);
        }
        font.count = static_cast<uint32_t>(out_.names.size() - font.offset);
        out_.fontNames.push_back(font);
    }

    void PixPat() {
        // patType, the one-bit pattern, then a pixel map, its colour table
        // and its pixels (type 1), or an RGB colour (type 2).
        if (!Need(10)) return;
        // The pattern opcodes keep just the one-bit pattern, which stands in for the coloured one
        // when PatternColor() averages it. The rest is read to find where the opcode ends.
        const uint16_t type = U16At(pos_);
        std::array<uint8_t, 8> pattern;
        std::memcpy(pattern.data(), data_ + pos_ + 2, 8);
        if (type == 2) {
            // 2 bytes of type, 8 of pattern and 6 of RGB colour. The count starts again at pos_,
            // which has not moved yet.
            if (!Need(16)) return;
            pos_ += 16;
        } else if (type == 1) {
            // The rows are stored with their own lengths, so the only way past the pixels is to
            // read the map and step over each row.
            pos_ += 10;
            PixInfo info;
            if (!ReadPixMap(info, false) || !SkipPixData(info, false)) return;
        } else {
            Stop(OpcodeText() + ": pattern type " + std::to_string(type) + "; drawing stops there");
            return;
        }
        (op_ == 0x12 ? backPat_ : op_ == 0x13 ? penPat_ : fillPat_) = pattern;
    }

    // ---------------------------------------------------------- polygons, regions
    void Polygon(int verb) {
        // The data is a size word that counts itself, the bounds and then 4 bytes a point. A size
        // of 22 gives (22 - 10) / 4 = 3 points; bytes left over from the division are passed with
        // the rest.
        if (!Need(2)) return;
        const size_t n = U16At(pos_);
        if (n < 10) {
            Stop(OpcodeText() + ": a polygon of " + std::to_string(n) + " bytes; drawing stops there");
            return;
        }
        if (!Need(n)) return;
        const Rect bounds = RectAt(pos_ + 2);
        const size_t count = (n - 10) / 4;
        const uint32_t offset = measuring_ ? 0 : static_cast<uint32_t>(out_.points.size());
        if (measuring_) {
            needs.points += count;
        } else {
            // Stored even if the verb then draws nothing, because a later "same" polygon opcode
            // may draw these points with another verb.
            for (size_t i = 0; i < count; ++i)
                out_.points.push_back(Place(PointAt(pos_ + 10 + i * 4)));
        }
        pos_ += n;
        havePoly_ = true;
        lastPolyBounds_ = bounds;
        lastPolyOffset_ = offset;
        lastPolyCount_ = static_cast<uint32_t>(count);
        AddPolygon(verb, bounds, offset, lastPolyCount_);
    }

    void AddPolygon(int verb, Rect bounds, uint32_t offset, uint32_t count) {
        // Without points there is no outline to draw, even if the bounds are not empty.
        if (verb > 4 || count == 0 || (verb == 0 && !PenDraws()))
            return;
        Item item = ShapeItem(Kind::Polygon, static_cast<Verb>(verb));
        item.rect = Place(bounds);
        item.offset = offset;
        item.count = count;
        Add(item);
    }

    void Region(int verb) {
        if (!Need(2)) return;
        const size_t n = U16At(pos_);
        if (n < 10) {
            Stop(OpcodeText() + ": a region of " + std::to_string(n) + " bytes; drawing stops there");
            return;
        }
        if (!Need(n)) return;
        const Rect bounds = RectAt(pos_ + 2);
        // Taken before any point is pushed, so it marks where this region's points begin.
        const uint32_t offset = measuring_ ? 0 : static_cast<uint32_t>(out_.points.size());
        // Scan lines: a y, then the x of each inversion point on it, ended
        // by 0x7FFF; the lines end with a 0x7FFF of their own.
        size_t at = pos_ + 10;
        const size_t end = pos_ + n;
        uint32_t count = 0;
        // A region of exactly 10 bytes is a plain rectangle: it has no scan lines and its bounds
        // say everything.
        bool ok = n == 10;
        while (!ok && at + 2 <= end) {
            // Each inversion point becomes a Point that repeats its line's y. The words 5, 10, 20,
            // 0x7FFF, 0x7FFF give the points (10, 5) and (20, 5) before the origin is taken off.
            const int16_t y = S16At(at);
            at += 2;
            if (y == 0x7FFF) {
                ok = true;
                break;
            }
            bool lineEnded = false;
            while (at + 2 <= end) {
                const int16_t x = S16At(at);
                at += 2;
                if (x == 0x7FFF) {
                    lineEnded = true;
                    break;
                }
                ++count;
                if (measuring_)
                    ++needs.points;
                else
                    out_.points.push_back(Place(Point{x, y}));
            }
            // The data ended inside a line. The points found so far stay, and ok remains false so
            // that the warning below is given.
            if (!lineEnded)
                break;
        }
        // Goes by the stated size, not by where the scan stopped, so faulty lines do not disturb
        // the next opcode.
        pos_ += n;
        if (!ok) {
            Warn(OpcodeText() + ": its region's lines run past its length; drawn as far as they go");
        }
        haveRgn_ = true;
        lastRgnBounds_ = bounds;
        lastRgnOffset_ = offset;
        lastRgnCount_ = count;
        AddRegion(verb, bounds, offset, count);
    }

    void AddRegion(int verb, Rect bounds, uint32_t offset, uint32_t count) {
        // Unlike a polygon, a region with no points is kept, because that is how a rectangular
        // region looks.
        if (verb > 4 || (verb == 0 && !PenDraws()))
            return;
        Item item = ShapeItem(Kind::Region, static_cast<Verb>(verb));
        item.rect = Place(bounds);
        item.offset = offset;
        item.count = count;
        Add(item);
    }

    // ---------------------------------------------------------- bitmaps
    struct PixInfo {
        // The defaults describe a plain one-bit bitmap, for which ReadPixMap() sets only the row
        // bytes and bounds.
        bool pixmap = false;
        bool direct = false;
        uint16_t rowBytes = 0;
        Rect bounds;
        uint16_t packType = 0;
        uint16_t pixelSize = 1;
        uint16_t cmpCount = 1;
    };

    // A bitmap's or pixel map's header from its row bytes on (pos_ at the
    // row bytes; a direct pixel map's base address already passed), and
    // for a pixel map that is not direct its colour table into palette_.
    bool ReadPixMap(PixInfo &info, bool direct) {
        if (!Need(10)) return false;
        const uint16_t rowBytes = U16At(pos_);
        info.direct = direct;
        // The top bit of the row bytes tells a pixel map from a bitmap, so bitmap opcodes may
        // carry either. 0x8050 is a pixel map with rows of 0x50 = 80 bytes.
        info.pixmap = direct || (rowBytes & 0x8000) != 0;
        info.rowBytes = static_cast<uint16_t>(rowBytes & (info.pixmap ? 0x3FFF : 0x7FFF));
        info.bounds = RectAt(pos_ + 2);
        pos_ += 10;
        if (!info.pixmap)
            return true;
        if (!Need(36)) return false;
        // Offsets count from just after the bounds; fields that the decoder has no use for, such
        // as the resolution, are passed with the 36 bytes.
        info.packType = U16At(pos_ + 2);
        info.pixelSize = U16At(pos_ + 18);
        info.cmpCount = U16At(pos_ + 20);
        pos_ += 36;
        if (direct)
            return true;
        if (!Need(8)) return false;
        const bool device = (U16At(pos_ + 4) & 0x8000) != 0;
        // The table stores its entry count less one, so 255 means 256 entries.
        const size_t entries = static_cast<size_t>(U16At(pos_ + 6)) + 1;
        pos_ += 8;
        if (!Need(entries * 8)) return false;
        // Entries may skip indexes. Those left out are black, not colours from an earlier pixel
        // map.
        palette_.fill(Color{0, 0, 0, 255});
        for (size_t i = 0; i < entries; ++i) {
            const size_t at = pos_ + i * 8;
            // A device table lists its colours in index order; in other tables each entry names
            // its own index. An index past 255 is ignored, though its 8 bytes are still passed.
            const size_t index = device ? i : U16At(at);
            if (index < palette_.size())
                palette_[index] = {data_[at + 2], data_[at + 4], data_[at + 6], 255};
        }
        pos_ += entries * 8;
        return true;
    }

    // How the rows of a bitmap are stored.
    enum class RowForm : uint8_t { Plain, Packed, PackedWords, PackedPlanes, Rgb24 };

    // packedOpcode decides only for plain bitmaps. Pixel maps go by their own row bytes and pack
    // type, and rows shorter than 8 bytes are stored unpacked in either case.
    RowForm FormOf(const PixInfo &info, bool packedOpcode) const {
        if (!info.pixmap)
            return (packedOpcode && info.rowBytes >= 8) ? RowForm::Packed : RowForm::Plain;
        if (info.rowBytes < 8 || info.packType == 1)
            return RowForm::Plain;
        if (info.pixelSize == 16)
            return RowForm::PackedWords;
        if (info.pixelSize == 32) {
            if (info.packType == 2)
                return RowForm::Rgb24;
            return RowForm::PackedPlanes;
        }
        return RowForm::Packed;
    }

    // May be negative, since the edges come straight from the data. Bits() rejects such bounds
    // before it uses the size.
    int32_t Width(const PixInfo &info) const { return info.bounds.right - info.bounds.left; }
    int32_t Height(const PixInfo &info) const { return info.bounds.bottom - info.bounds.top; }

    // The length of one unpacked row.
    size_t RowLength(const PixInfo &info, RowForm form) const {
        // Three forms are involved: 24-bit rows and plane rows are sized by width, the others by
        // the stated row bytes. A 100-pixel plane row takes 300 bytes, or 400 with a fourth
        // component.
        const size_t width = static_cast<size_t>(std::max(Width(info), 0));
        switch (form) {
        case RowForm::Rgb24: return width * 3;
        case RowForm::PackedPlanes: return width * (info.cmpCount == 4 ? 4u : 3u);
        default: return info.rowBytes;
        }
    }

    // The next row: its stored bytes at `stored`, `storedLength` of them.
    bool NextRow(const PixInfo &info, RowForm form, size_t &stored, size_t &storedLength) {
        // Unpacked rows have no count before them. Packed rows have one of a single byte, or of
        // two when the row bytes exceed 250. On success pos_ is past the row; on failure Need()
        // has already stopped the walk.
        if (form == RowForm::Plain || form == RowForm::Rgb24) {
            storedLength = RowLength(info, form);
        } else if (info.rowBytes > 250) {
            if (!Need(2)) return false;
            storedLength = U16At(pos_);
            pos_ += 2;
        } else {
            if (!Need(1)) return false;
            storedLength = data_[pos_];
            pos_ += 1;
        }
        if (!Need(storedLength)) return false;
        stored = pos_;
        pos_ += storedLength;
        return true;
    }

    // Used to get past a pattern's pixels. A negative height simply skips the loop.
    bool SkipPixData(const PixInfo &info, bool packedOpcode) {
        const RowForm form = info.pixmap ? FormOf(info, true) : FormOf(info, packedOpcode);
        const int32_t height = Height(info);
        size_t stored = 0, length = 0;
        for (int32_t y = 0; y < height; ++y)
            if (!NextRow(info, form, stored, length)) return false;
        return true;
    }

    // Unpacks PackBits data into row_ (unit 1 or 2 bytes); false when it
    // does not fill the row exactly.
    bool Unpack(size_t at, size_t length, size_t want, size_t unit) {
        // Expects row_ to hold at least `want` bytes. A flag of 0 to 127 copies flag + 1 units, a
        // negative one repeats the next unit 1 - flag times: with unit 1, the bytes FE AA give AA
        // AA AA.
        size_t out = 0;
        const size_t end = at + length;
        bool exact = true;
        while (at < end) {
            const int8_t flag = static_cast<int8_t>(data_[at++]);
            // -128 is a filler in PackBits, with no data after it.
            if (flag == -128)
                continue;
            if (flag >= 0) {
                const size_t n = (static_cast<size_t>(flag) + 1) * unit;
                // The copy is limited both by the packed bytes left and by the room in the row, so
                // a wrong count can neither read nor write outside them.
                const size_t avail = std::min(n, end - at);
                const size_t room = out < want ? want - out : 0;
                const size_t take = std::min(avail, room);
                std::memcpy(row_.data() + out, data_ + at, take);
                if (take < n) exact = false;
                out += take;
                at += avail;
            } else {
                const size_t repeat = static_cast<size_t>(1 - flag);
                if (end - at < unit) { exact = false; break; }
                for (size_t r = 0; r < repeat; ++r) {
                    // Leaves only the repeat loop. The repeated unit is still consumed below, so
                    // the remaining flags keep their alignment.
                    if (out + unit > want) { exact = false; break; }
                    std::memcpy(row_.data() + out, data_ + at, unit);
                    out += unit;
                }
                at += unit;
            }
        }
        if (out < want) {
            // The buffer still holds the previous row, so the unfilled end has to be cleared.
            std::memset(row_.data() + out, 0, want - out);
            exact = false;
        }
        return exact;
    }

    // Reads a bitmap, decides whether and how much of it is drawn, and converts its rows one by
    // one. Every path that does not stop the walk also moves past all the rows, as the next opcode
    // begins after them.
    void Bits() {
        const bool direct = op_ == 0x9A || op_ == 0x9B;
        // In each pair of opcodes the odd one has a mask region after the mode. Only its size is
        // used here, to step over it.
        const bool withRegion = (op_ & 1) != 0;
        const bool packedOpcode = op_ >= 0x98;
        if (direct) {
            if (!Need(4)) return;
            pos_ += 4; // the base address
        }
        PixInfo info;
        if (!ReadPixMap(info, direct)) return;
        if (!Need(18)) return;
        // Two rectangles of 8 bytes and the 2-byte mode make up the 18 bytes just checked.
        const Rect src = RectAt(pos_), dst = RectAt(pos_ + 8);
        const uint16_t mode = U16At(pos_ + 16);
        pos_ += 18;
        if (withRegion) {
            if (!Need(2)) return;
            const size_t n = U16At(pos_);
            if (n < 10) {
                Stop(OpcodeText() + ": a mask region of " + std::to_string(n) + " bytes; drawing stops there");
                return;
            }
            if (!Need(n)) return;
            pos_ += n;
        }
        const int32_t width = Width(info), height = Height(info);
        const RowForm form = FormOf(info, packedOpcode);
        const bool knownDepth = !info.pixmap || info.pixelSize == 1 || info.pixelSize == 2 ||
                                info.pixelSize == 4 || info.pixelSize == 8 ||
                                info.pixelSize == 16 || info.pixelSize == 32;
        const bool rowsFromWidth = form == RowForm::Rgb24 || form == RowForm::PackedPlanes;
        // In 64 bits, so width times depth cannot overflow. A bitmap 100 pixels wide at 4 bits
        // needs 400 bits, so its rows must have at least 50 bytes; otherwise ConvertRow() would
        // read past the row.
        const uint64_t bitsAcross = static_cast<uint64_t>(std::max(width, 0)) * (info.pixmap ? info.pixelSize : 1u);
        if (width < 0 || height < 0 || !knownDepth ||
            (info.pixmap && !direct && info.pixelSize > 8) || (direct && info.pixelSize < 16) ||
            (!rowsFromWidth && bitsAcross > uint64_t{info.rowBytes} * 8u)) {
            Stop(OpcodeText() + ": a bitmap of " + std::to_string(width) + " by " +
                 std::to_string(height) + " pixels in rows of " + std::to_string(info.rowBytes) +
                 " bytes, " + std::to_string(info.pixelSize) +
                 " bits a pixel, cannot be read; drawing stops there");
            return;
        }
        // The part of the bitmap drawn: the source rectangle inside its bounds.
        const Rect part = Intersect(src, info.bounds);
        const int32_t partW = part.Empty() ? 0 : part.Width();
        const int32_t partH = part.Empty() ? 0 : part.Height();
        const PixelFormat format = info.pixmap ? PixelFormat::Rgba : PixelFormat::Mono;
        // One-bit rows are rounded up to whole bytes, so 10 pixels take 2; RGBA takes 4 bytes a
        // pixel.
        const size_t outStride = format == PixelFormat::Mono ? (static_cast<size_t>(partW) + 7) / 8
                                                              : static_cast<size_t>(partW) * 4;
        const size_t outBytes = outStride * static_cast<size_t>(partH);
        const bool draws = partW > 0 && partH > 0 && !dst.Empty();
        // A refused bitmap is not added to the total, so a smaller one later in the picture may
        // still fit.
        const bool tooBig = draws && pixelTotal_ + outBytes > limits_.maxPixelBytes;
        const size_t rowLength = RowLength(info, form);
        if (measuring_) {
            // These counts must follow the same conditions as the drawing below, or the buffers
            // reserved in Decode() would not match; rowBytes in particular fixes the size of row_.
            if (draws && !tooBig) {
                needs.pixelBytes += outBytes;
                ++needs.items;
                needs.rowBytes = std::max(needs.rowBytes, rowLength);
            }
            SkipRows(info, form, height);
            if (draws && !tooBig) pixelTotal_ += outBytes;
            return;
        }
        if (!draws || tooBig) {
            if (tooBig)
                Warn(OpcodeText() + ": a bitmap of " + std::to_string(partW) + " by " +
                     std::to_string(partH) + " pixels is past the picture's pixel limit; left out");
            SkipRows(info, form, height);
            return;
        }
        pixelTotal_ += outBytes;
        const size_t outStart = out_.pixels.size();
        // The zero fill matters: rows that are not reached stay blank, and ConvertRow() sets
        // single bits in one-bit output without clearing the others.
        out_.pixels.resize(outStart + outBytes, 0);
        bool exact = true;
        size_t stored = 0, length = 0;
        // Goes through all rows, including those outside the drawn part, because each has to be
        // read to find the next.
        for (int32_t y = 0; y < height; ++y) {
            if (!NextRow(info, form, stored, length)) {
                // What was read stays; the rest of the bitmap is blank.
                break;
            }
            const int32_t by = info.bounds.top + y;
            if (by < part.top || by >= part.bottom)
                continue;
            const uint8_t *row = nullptr;
            if (form == RowForm::Plain || form == RowForm::Rgb24) {
                // Rows stored unpacked are used straight from the picture's bytes, without a copy.
                row = data_ + stored;
            } else {
                // &= still calls Unpack() after an earlier mismatch, which && would not; each row
                // has to be unpacked.
                exact &= Unpack(stored, length, rowLength, form == RowForm::PackedWords ? 2 : 1);
                row = row_.data();
            }
            uint8_t *out = out_.pixels.data() + outStart + static_cast<size_t>(by - part.top) * outStride;
            ConvertRow(info, form, row, part.left - info.bounds.left, partW, out);
        }
        if (!exact)
            Warn(OpcodeText() + ": its packed rows do not match their length; drawn as unpacked");
        Item item;
        item.kind = Kind::Bitmap;
        item.format = format;
        item.mode = mode;
        item.rect = Place(dst);
        item.width = partW;
        item.height = partH;
        // A one-bit bitmap has no colours of its own, so the item records the current foreground
        // and background.
        item.color = fore_;
        item.background = back_;
        item.offset = static_cast<uint32_t>(outStart);
        item.count = static_cast<uint32_t>(outBytes);
        out_.items.push_back(item);
    }

    // Keeps pos_ right for a bitmap that is counted or left out. If the data ends early, NextRow()
    // has already set stopped_, so no result is returned.
    void SkipRows(const PixInfo &info, RowForm form, int32_t height) {
        size_t stored = 0, length = 0;
        for (int32_t y = 0; y < height && !stopped_; ++y)
            if (!NextRow(info, form, stored, length)) return;
    }

    // Converts w pixels starting at x0, counted from the left edge of the stored row. Bits() has
    // made sure that x0 + w stays within the row.
    void ConvertRow(const PixInfo &info, RowForm form, const uint8_t *row, int32_t x0, int32_t w,
                    uint8_t *out) const {
        if (!info.pixmap) {
            if ((x0 & 7) == 0) {
                // Whole bytes: copied, the bits past the width cleared.
                const size_t n = (static_cast<size_t>(w) + 7) / 8;
                std::memcpy(out, row + (x0 >> 3), n);
                // Keeps the top w & 7 bits of the last byte. For w = 10 that is 2: 0xFF00 >> 2
                // ends in 0xC0, so two bits remain.
                if (w & 7)
                    out[n - 1] = static_cast<uint8_t>(out[n - 1] & (0xFF00 >> (w & 7)));
                return;
            }
            // When the part does not start on a byte boundary, each bit is moved on its own. With
            // x0 = 3, output bit 7 comes from bit 4 of the first byte.
            for (int32_t x = 0; x < w; ++x) {
                const int32_t sx = x0 + x;
                if ((row[sx >> 3] >> (7 - (sx & 7))) & 1)
                    out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | (0x80 >> (x & 7)));
            }
            return;
        }
        // The width of the whole stored row, not of the part drawn, since it is the distance
        // between colour planes.
        const size_t width = static_cast<size_t>(Width(info));
        for (int32_t x = 0; x < w; ++x) {
            const size_t sx = static_cast<size_t>(x0 + x);
            Color c;
            switch (info.pixelSize) {
            case 1: case 2: case 4: case 8: {
                // The leftmost pixel is in the high bits. At 4 bits, pixel 3 starts at bit 12,
                // which is byte 1 with a shift of 8 - 4 - 4 = 0, the low half.
                const size_t bit = sx * info.pixelSize;
                const unsigned shift = static_cast<unsigned>(8 - info.pixelSize - (bit & 7));
                const unsigned mask = (1u << info.pixelSize) - 1;
                c = palette_[(row[bit >> 3] >> shift) & mask];
                break;
            }
            case 16: {
                const unsigned v = static_cast<unsigned>((row[sx * 2] << 8) | row[sx * 2 + 1]);
                // Widens 5 bits to 8 by repeating the top bits below, so that 31 becomes 255 and
                // not 248, and 0 stays 0.
                auto five = [](unsigned f) { return static_cast<uint8_t>((f << 3) | (f >> 2)); };
                c = {five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31), 255};
                break;
            }
            default: // 32
                if (form == RowForm::PackedPlanes) {
                    // With four components the first plane is not a colour, so it is stepped over;
                    // the red, green and blue planes follow, each one row width long.
                    const size_t skip = info.cmpCount == 4 ? width : 0;
                    c = {row[skip + sx], row[skip + width + sx], row[skip + 2 * width + sx], 255};
                } else if (form == RowForm::Rgb24) {
                    c = {row[sx * 3], row[sx * 3 + 1], row[sx * 3 + 2], 255};
                } else {
                    // Unpacked 32-bit pixels have an unused byte ahead of red, green and blue.
                    c = {row[sx * 4 + 1], row[sx * 4 + 2], row[sx * 4 + 3], 255};
                }
                break;
            }
            out[x * 4] = c.r;
            out[x * 4 + 1] = c.g;
            out[x * 4 + 2] = c.b;
            out[x * 4 + 3] = c.a;
        }
    }
};

} // namespace

// An empty result means the opcode has no name here, which IsReserved() takes as reserved. The
// names also appear in the warning texts.
std::string_view OpcodeName(uint16_t op) {
    static constexpr std::string_view kLow[0x30] = {
        "NOP", "Clip", "BkPat", "TxFont", "TxFace", "TxMode", "SpExtra", "PnSize",
        "PnMode", "PnPat", "FillPat", "OvSize", "Origin", "TxSize", "FgColor", "BkColor",
        "TxRatio", "VersionOp", "BkPixPat", "PnPixPat", "FillPixPat", "PnLocHFrac", "ChExtra", "",
        "", "", "RGBFgCol", "RGBBkCol", "HiliteMode", "HiliteColor", "DefHilite", "OpColor",
        "Line", "LineFrom", "ShortLine", "ShortLineFrom", "", "", "", "",
        "LongText", "DHText", "DVText", "DHDVText", "fontName", "lineJustify", "glyphState", "",
    };
    if (op < 0x30)
        return kLow[op];
    if (op < 0x90) {
        // Indexed by shape, "same" form and verb. For 0x59, (0x59 - 0x30) >> 4 is 2, bit 3 is set
        // and the verb is 1, which gives paintSameOval.
        static constexpr std::string_view kShapes[6][2][5] = {
            {{"frameRect", "paintRect", "eraseRect", "invertRect", "fillRect"},
             {"frameSameRect", "paintSameRect", "eraseSameRect", "invertSameRect", "fillSameRect"}},
            {{"frameRRect", "paintRRect", "eraseRRect", "invertRRect", "fillRRect"},
             {"frameSameRRect", "paintSameRRect", "eraseSameRRect", "invertSameRRect", "fillSameRRect"}},
            {{"frameOval", "paintOval", "eraseOval", "invertOval", "fillOval"},
             {"frameSameOval", "paintSameOval", "eraseSameOval", "invertSameOval", "fillSameOval"}},
            {{"frameArc", "paintArc", "eraseArc", "invertArc", "fillArc"},
             {"frameSameArc", "paintSameArc", "eraseSameArc", "invertSameArc", "fillSameArc"}},
            {{"framePoly", "paintPoly", "erasePoly", "invertPoly", "fillPoly"},
             {"frameSamePoly", "paintSamePoly", "eraseSamePoly", "invertSamePoly", "fillSamePoly"}},
            {{"frameRgn", "paintRgn", "eraseRgn", "invertRgn", "fillRgn"},
             {"frameSameRgn", "paintSameRgn", "eraseSameRgn", "invertSameRgn", "fillSameRgn"}},
        };
        const int verb = op & 7;
        if (verb > 4)
            return {};
        return kShapes[(op - 0x30) >> 4][(op >> 3) & 1][verb];
    }
    switch (op) {
    case 0x90: return "BitsRect";
    case 0x91: return "BitsRgn";
    case 0x98: return "PackBitsRect";
    case 0x99: return "PackBitsRgn";
    case 0x9A: return "DirectBitsRect";
    case 0x9B: return "DirectBitsRgn";
    case 0xA0: return "ShortComment";
    case 0xA1: return "LongComment";
    case 0xFF: return "EndOfPicture";
    case 0x0C00: return "HeaderOp";
    case 0x02FF: return "Version";
    case 0x8200: return "CompressedQuickTime";
    case 0x8201: return "UncompressedQuickTime";
    default: return {};
    }
}

// The view points into text and lasts only as long as that string is unchanged. The count is
// compared with what is left after the offset, so a large pair cannot overflow the check; the
// accessors below do the same.
std::string_view Picture::TextOf(const Item &item) const {
    if (item.kind != Kind::Text || item.offset > text.size() || item.count > text.size() - item.offset)
        return {};
    return std::string_view(text).substr(item.offset, item.count);
}

std::span<const Point> Picture::PointsOf(const Item &item) const {
    // For a region these are inversion points line by line, not an outline; an empty span for a
    // region can mean that it is just its rectangle.
    if ((item.kind != Kind::Polygon && item.kind != Kind::Region) || item.offset > points.size() ||
        item.count > points.size() - item.offset)
        return {};
    return std::span<const Point>(points).subspan(item.offset, item.count);
}

std::span<const uint8_t> Picture::PixelsOf(const Item &item) const {
    if (item.kind != Kind::Bitmap || item.offset > pixels.size() || item.count > pixels.size() - item.offset)
        return {};
    return std::span<const uint8_t>(pixels).subspan(item.offset, item.count);
}

std::string_view Picture::NameOf(const FontName &font) const {
    if (font.offset > names.size() || font.count > names.size() - font.offset)
        return {};
    return std::string_view(names).substr(font.offset, font.count);
}

// Searched from the newest, so when a picture names the same number twice the later name holds.
std::string_view Picture::NameOfFont(uint16_t number) const {
    for (auto it = fontNames.rbegin(); it != fontNames.rend(); ++it)
        if (it->number == number)
            return NameOf(*it);
    return {};
}

// Joins the texts in drawing order, with a space only where neither side has one: "Hello" and
// "world" become "Hello world", while "Hello " and "world" get no second space.
std::string Picture::PlainText() const {
    std::string out;
    for (const Item &item : items) {
        if (item.kind != Kind::Text)
            continue;
        const std::string_view t = TextOf(item);
        if (t.empty())
            continue;
        if (!out.empty() && out.back() != ' ' && t.front() != ' ')
            out.push_back(' ');
        out += t;
    }
    return out;
}

// The decoder appends to these buffers, so they must be empty before a walk. Clearing the vectors
// keeps their capacity, which helps when one Picture is used again.
void Picture::Clear() {
    version = 0;
    frame = {};
    sizeWord = 0;
    complete = false;
    bytesRead = 0;
    items.clear();
    fontNames.clear();
    warnings.clear();
    warningOffsets.clear();
    text.clear();
    points.clear();
    pixels.clear();
    names.clear();
}

// The steps depend on their order: measure, reserve, size the row buffer, then draw. Any earlier
// contents of out are discarded.
void Decode(std::span<const uint8_t> bytes, Picture &out, const Limits &limits) {
    out.Clear();
    std::vector<uint8_t> row;
    Decoder measure(bytes, out, limits, true, row);
    measure.Run();
    const Needs &needs = measure.needs;
    out.items.reserve(needs.items);
    out.text.reserve(needs.textBytes);
    out.names.reserve(needs.nameBytes);
    out.fontNames.reserve(needs.fontNames);
    out.points.reserve(needs.points);
    out.pixels.reserve(needs.pixelBytes);
    // A real resize and not a reserve, because Unpack() writes through the data pointer. Both
    // decoders refer to this vector, so it may change size between the walks.
    row.resize(needs.rowBytes);
    // A new Decoder, so that the state left by the first walk does not leak into the second.
    Decoder draw(bytes, out, limits, false, row);
    draw.Run();
    // Only version 1 is checked, and only for a word that claims too much: 500 with 480 bytes
    // present warns, 480 with 500 does not. The message is added directly, so it does not count
    // towards maxWarnings.
    if (out.version != 0 && out.sizeWord != (bytes.size() & 0xFFFF) && out.version == 1 &&
        out.sizeWord > bytes.size())
    {
        out.warnings.push_back("the picture's size word says " + std::to_string(out.sizeWord) +
                               " bytes, but " + std::to_string(bytes.size()) + " are there");
        out.warningOffsets.push_back(0);
    }
}

// A single names-only walk fills names and fontNames. The version, frame, items and warnings stay
// as Clear() left them, and the row buffer can stay empty because a measuring walk unpacks
// nothing.
void DecodeFontNames(std::span<const uint8_t> bytes, Picture &out) {
    out.Clear();
    std::vector<uint8_t> row;
    const Limits limits;
    Decoder names(bytes, out, limits, true, row, true);
    names.Run();
}

Picture Decode(std::span<const uint8_t> bytes, const Limits &limits) {
    Picture picture;
    Decode(bytes, picture, limits);
    return picture;
}

} // namespace mwhost::pict
