// A display list as lines of text, for comparing with what a test expects.
#ifndef MWMAC_TESTS_PICT_DESCRIBE_H
#define MWMAC_TESTS_PICT_DESCRIBE_H

#include <string>
#include <vector>

#include "mwmac_host/pict.h"

namespace pict_test {

using namespace mwhost::pict;

// Horizontal comes first, so a point at x 28, y 20 prints as "28,20".
inline std::string Xy(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
// Corners in the order left,top-right,bottom: left 10, top 10, right 30, bottom 20 gives
// "10,10-30,20". A negative right edge puts its own minus sign after the dash.
inline std::string Box(const Rect &r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}
inline std::string Rgba(Color c) {
    // Room for the hash, eight hex digits and the ending zero, ten bytes while each channel stays
    // within 0 to 255. Opaque black prints as "#000000ff".
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return buf;
}

inline const char *VerbName(Verb v) {
    // Indexed by the verb's numeric value with no range check, so this order must match the
    // enumeration, counting from 0.
    static const char *names[] = {"frame", "paint", "erase", "invert", "fill"};
    return names[static_cast<int>(v)];
}

// One line an item: its kind and the fields that kind uses.
inline std::string Describe(const Picture &p, const Item &item) {
    std::string s;
    switch (item.kind) {
    case Kind::Text:
        s = "text " + Xy(item.from) + " font " + std::to_string(item.font) + " size " +
            std::to_string(item.size) + " face " + std::to_string(item.face) + " \"" +
            std::string(p.TextOf(item)) + "\"";
        // Scale appears only when it differs from 1 on either axis. Cutting to four characters
        // truncates and does not round: 1.5 gives "1.50", 0.999 gives "0.99".
        if (item.scaleX != 1.0f || item.scaleY != 1.0f)
            s += " scale " + std::to_string(item.scaleX).substr(0, 4) + "x" + std::to_string(item.scaleY).substr(0, 4);
        if (item.color != Color{0, 0, 0, 255})
            s += " " + Rgba(item.color);
        // Returns here because the colour is already appended, and the pen suffix below is not
        // meant for text.
        return s;
    case Kind::Line:
        s = "line " + Xy(item.from) + " " + Xy(item.to) + " pen " + Xy(item.pen);
        break;
    case Kind::Rect: s = std::string(VerbName(item.verb)) + " rect " + Box(item.rect); break;
    case Kind::RoundRect:
        s = std::string(VerbName(item.verb)) + " rrect " + Box(item.rect) + " corner " + Xy(item.corner);
        break;
    case Kind::Oval: s = std::string(VerbName(item.verb)) + " oval " + Box(item.rect); break;
    case Kind::Arc:
        s = std::string(VerbName(item.verb)) + " arc " + Box(item.rect) + " " +
            std::to_string(item.startAngle) + " " + std::to_string(item.arcAngle);
        break;
    case Kind::Polygon:
    case Kind::Region:
        // Both kinds print their bounding box first and then each point, in stored order.
        s = std::string(VerbName(item.verb)) + (item.kind == Kind::Polygon ? " poly " : " rgn ") + Box(item.rect);
        for (const Point &pt : p.PointsOf(item))
            s += " " + Xy(pt);
        break;
    case Kind::Bitmap: {
        s = "bitmap " + Box(item.rect) + " " + std::to_string(item.width) + "x" + std::to_string(item.height) +
            " mode " + std::to_string(item.mode) + (item.format == PixelFormat::Mono ? " mono" : " rgba");
        static constexpr char kHex[] = "0123456789abcdef";
        s += " ";
        for (uint8_t b : p.PixelsOf(item)) {
            // High half first, so a byte 0xC0 becomes "c0". Row padding, if the pixels hold any,
            // is printed too.
            s += kHex[b >> 4];
            s += kHex[b & 15];
        }
        return s;
    }
    case Kind::Clip: return "clip " + Box(item.rect);
    }
    // Opaque black is left out, so a line with no colour means black.
    if (item.color != Color{0, 0, 0, 255})
        s += " " + Rgba(item.color);
    // Lines have printed their pen already. For the other shapes the pen is shown only when
    // framing.
    if (item.kind != Kind::Line && item.verb == Verb::Frame)
        s += " pen " + Xy(item.pen);
    return s;
}

// Lines keep the order of the items, so line n describes item n. A picture without items gives an
// empty list.
inline std::vector<std::string> Describe(const Picture &p) {
    std::vector<std::string> out;
    for (const Item &item : p.items)
        out.push_back(Describe(p, item));
    return out;
}

} // namespace pict_test

#endif
