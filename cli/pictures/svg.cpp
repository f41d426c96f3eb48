// A picture as one SVG element (pict_render.h).
#include <cstdio>
#include <string>

#include "geometry.h"
#include "pict_render.h"
#include "rich_text.h"

namespace mwcli::pictures {

using namespace mwhost::pict;

// Turns a picture into the text of one SVG element. RenderSvg makes an SvgWriter, whose Run writes
// the opening tag from the picture's frame, hands the items in order to Draw, and closes what is
// open; Draw picks a method by the item's kind. They append to one string, so order matters: a
// method opens a tag, adds attributes through Paint, Fill or Attr, then ends it. A clip leaves a
// group open that holds the items after it, until the next clip or the end. Font names come from
// the picture first, then from the caller's table, or from a default table when none is given.
std::string FontNameFor(const Picture &picture, uint16_t font, const mwhost::FontTable *fonts) {
    const std::string_view named = picture.NameOfFont(font);
    if (!named.empty())
        return std::string(named);
    return fonts != nullptr ? fonts->NameOf(font) : mwhost::FontTable{}.NameOf(font);
}

namespace {

// A number with at most three decimals, no trailing zeros.
void Num(std::string &out, double v) {
    if (v == static_cast<double>(static_cast<int64_t>(v)) && v > -1e15 && v < 1e15) {
        out += std::to_string(static_cast<int64_t>(v));
        return;
    }
    // "%.3f" writes a decimal point before its zeros, so trimming stops there and keeps the zeros
    // of the whole part: 100.0004 gives "100.000", then "100.", then "100".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s(buf);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    // A small negative value rounds to "-0.000", which the trimming leaves as "-0".
    if (s == "-0")
        s = "0";
    out += s;
}

void Attr(std::string &out, const char *name, double v) {
    out += ' ';
    out += name;
    out += "=\"";
    Num(out, v);
    out += '"';
}

// Text for XML character data or a quoted attribute: the markup characters
// as references, other characters as they are (valid UTF-8 arrives here;
// what is not becomes U+FFFD).
void Escape(std::string &out, std::string_view text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const char32_t c = rich::Printable(rich::NextCodePoint(rest));
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // An XML parser turns a literal tab in an attribute into a space; as a reference it stays
        // a tab.
        case '\t': out += "&#9;"; break;
        default: rich::AppendUtf8(out, c); break;
        }
    }
}

void Hex(std::string &out, Color c) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '#';
    // Alpha is not part of the result, so callers write it as a separate opacity: {255, 128, 0}
    // gives "#ff8000" whatever its alpha.
    for (uint8_t v : {c.r, c.g, c.b}) {
        out += kHex[v >> 4];
        out += kHex[v & 15];
    }
}

// fill="..." and, when it is not opaque, its opacity.
void Fill(std::string &out, Color c) {
    out += " fill=\"";
    Hex(out, c);
    out += '"';
    // An alpha of 128 gives fill-opacity="0.502".
    if (c.a != 255)
        Attr(out, "fill-opacity", c.a / 255.0);
}

void Base64(std::string &out, std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    // Four digits for each group of three bytes, a started one included: 4 bytes need (4 + 2) / 3
    // * 4 = 8.
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Each byte goes through uint8_t first: where char is signed, a byte such as 0x89 would
        // widen to a negative number, and the index v >> 18 would run past the table.
        const uint32_t v = (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16) |
                           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One or two bytes are left, padded with zero bits and '=' to four characters: "M" gives
    // "TQ==", "Ma" gives "TWE=".
    if (i < bytes.size()) {
        uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
}

// Good for one Run, which moves the text out. It keeps references to the picture and the options,
// so both must outlive it.
class SvgWriter {
public:
    SvgWriter(const Picture &picture, const SvgOptions &options)
        : picture_(picture), options_(options) {}

    std::string Run() {
        const Rect &f = picture_.frame;
        if (options_.xmlDeclaration)
            out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                " version=\"1.1\" width=\"";
        // A frame turned inside out gives 0 here, as SVG allows no negative width or height.
        Num(out_, std::max(f.Width(), 0));
        out_ += "pt\" height=\"";
        Num(out_, std::max(f.Height(), 0));
        out_ += "pt\" viewBox=\"";
        // The viewBox starts at the frame's own corner, so items are written in the picture's
        // coordinates without being shifted. One unit is one point, since width and height repeat
        // the same numbers.
        Num(out_, f.left);
        out_ += ' ';
        Num(out_, f.top);
        out_ += ' ';
        Num(out_, std::max(f.Width(), 0));
        out_ += ' ';
        Num(out_, std::max(f.Height(), 0));
        out_ += "\" overflow=\"hidden\" xml:space=\"preserve\" style=\"white-space:pre\"";
        if (!options_.attributes.empty()) {
            // Written as it stands, not escaped: the caller must give complete, well-formed
            // attributes.
            out_ += ' ';
            out_ += options_.attributes;
        }
        out_ += ">";
        for (const Item &item : picture_.items)
            Draw(item);
        // A clip's group is closed only by the next clip, so the last one may still be open here.
        if (clipped_)
            out_ += "</g>";
        out_ += "</svg>";
        if (options_.xmlDeclaration)
            out_ += '\n';
        return std::move(out_);
    }

private:
    const Picture &picture_;
    const SvgOptions &options_;
    std::string out_;
    // True while a clip's <g> is open; there is at most one, since clips replace each other and do
    // not nest.
    bool clipped_ = false;
    // Numbers the clip ids and is never set back, so no two clips of one picture share an id. The
    // options' idPrefix can keep apart several pictures put in one document.
    int clips_ = 0;
    // Filled by RegionEdges for a framed region. In level_ an edge's at is a y and from and to are
    // x; in upright_ it is the other way round.
    std::vector<Edge> level_, upright_;

    void Draw(const Item &item) {
        switch (item.kind) {
        case Kind::Text: Text(item); break;
        case Kind::Line: Line(item); break;
        case Kind::Rect:
        case Kind::RoundRect:
        case Kind::Oval: Shape(item); break;
        case Kind::Arc: Arc(item); break;
        case Kind::Polygon: Polygon(item); break;
        case Kind::Region: Region(item); break;
        case Kind::Bitmap: Bitmap(item); break;
        case Kind::Clip: Clip(item); break;
        }
    }

    void Clip(const Item &item) {
        // The new clip replaces the old one, so the old group must end before the next begins;
        // nested groups would clip to the intersection of both.
        if (clipped_) {
            out_ += "</g>";
            clipped_ = false;
        }
        const Rect &f = picture_.frame, &r = item.rect;
        // For a frame of 0, 0, 100, 50 a clip to 0, 0, 200, 50 needs no group, while one to 10, 0,
        // 100, 50 does. Returning here also ends the effect of an earlier clip, whose group is
        // closed by now.
        if (r.left <= f.left && r.top <= f.top && r.right >= f.right && r.bottom >= f.bottom)
            return; // the frame clips as much
        const std::string id = options_.idPrefix + "clip" + std::to_string(++clips_);
        out_ += "<clipPath id=\"";
        Escape(out_, id);
        out_ += "\"><rect";
        RectAttrs(r);
        out_ += "/></clipPath><g clip-path=\"url(#";
        Escape(out_, id);
        out_ += ")\">";
        clipped_ = true;
    }

    void RectAttrs(const Rect &r) {
        Attr(out_, "x", r.left);
        Attr(out_, "y", r.top);
        Attr(out_, "width", std::max(r.Width(), 0));
        Attr(out_, "height", std::max(r.Height(), 0));
    }

    // The fill of a shape, by its verb and mode: inverting (the invert
    // verbs, and the pen's exclusive-or modes) as the difference from white.
    void Paint(const Item &item) {
        // Difference with white gives 255 minus what lies below: black turns white, white turns
        // black, and painting twice restores it. The item's own colour plays no part.
        if (Inverts(item)) {
            out_ += " fill=\"#fff\" style=\"mix-blend-mode:difference\"";
            return;
        }
        Fill(out_, item.color);
    }

    void Text(const Item &item) {
        const std::string_view text = picture_.TextOf(item);
        if (text.empty())
            return;
        const std::string name = FontNameFor(picture_, item.font, options_.fonts);
        out_ += "<text";
        const bool scaled = item.scaleX != 1.0f || item.scaleY != 1.0f;
        // Scaled text is moved by the transform and gets no x and y, because the scale would apply
        // to them too: at 10, 20 with a scale of 2 they would land at 20, 40.
        if (scaled) {
            out_ += " transform=\"translate(";
            Num(out_, item.from.x);
            out_ += ' ';
            Num(out_, item.from.y);
            out_ += ") scale(";
            Num(out_, item.scaleX);
            out_ += ' ';
            Num(out_, item.scaleY);
            out_ += ")\"";
        } else {
            Attr(out_, "x", item.from.x);
            Attr(out_, "y", item.from.y);
        }
        out_ += " font-family=\"";
        // Escaped because a double quote in the family list would end the attribute.
        Escape(out_, rich::FaceFor(name).css);
        out_ += '"';
        Attr(out_, "font-size", item.size);
        if (item.face & kBold)
            out_ += " font-weight=\"bold\"";
        if (item.face & kItalic)
            out_ += " font-style=\"italic\"";
        if (item.face & kUnderline)
            out_ += " text-decoration=\"underline\"";
        // Condense wins when both bits are set.
        if (item.face & kCondense)
            out_ += " letter-spacing=\"-1\"";
        else if (item.face & kExtend)
            out_ += " letter-spacing=\"1\"";
        if (item.face & kOutline) {
            out_ += " fill=\"#fff\" stroke=\"";
            Hex(out_, item.color);
            out_ += "\" stroke-width=\"0.5\"";
        } else if (item.color != Color{0, 0, 0, 255}) {
            // Opaque black is SVG's default fill and is left out. The comparison includes alpha,
            // so half-transparent black is still written.
            Fill(out_, item.color);
        }
        out_ += '>';
        Escape(out_, text);
        out_ += "</text>";
    }

    // Appends one path command, such as "L3 4.5". The next command's letter separates it from what
    // follows, so no space is needed.
    void Move(char command, PointF p) {
        out_ += command;
        Num(out_, p.x);
        out_ += ' ';
        Num(out_, p.y);
    }

    void Line(const Item &item) {
        std::array<PointF, 6> corners;
        // The line is a filled outline of what the pen covers, not a stroke, so Paint can colour
        // or invert it like other shapes. Only the first n corners are in use.
        const int n = PenOutline(item, corners);
        out_ += "<path d=\"";
        for (int i = 0; i < n; ++i)
            Move(i == 0 ? 'M' : 'L', corners[static_cast<size_t>(i)]);
        out_ += "Z\"";
        Paint(item);
        out_ += "/>";
    }

    // A closed outline of a rectangle, round rectangle or oval, as path data.
    void Outline(Kind kind, double left, double top, double right, double bottom, double rx, double ry) {
        // Adding nothing here is what makes a thick frame solid: a shape 10 wide with a pen of 6
        // has an inset from 6 to 4, so no hole is cut.
        if (right <= left || bottom <= top)
            return;
        if (kind == Kind::Oval) {
            rx = (right - left) / 2;
            ry = (bottom - top) / 2;
        }
        // Radii stay between 0 and half the side: 15 on a width of 20 becomes 10, and a radius
        // that an inset made negative becomes 0, a square corner.
        rx = std::min(std::max(rx, 0.0), (right - left) / 2);
        ry = std::min(std::max(ry, 0.0), (bottom - top) / 2);
        if (kind == Kind::Rect || rx == 0 || ry == 0) {
            Move('M', {left, top});
            Move('L', {right, top});
            Move('L', {right, bottom});
            Move('L', {left, bottom});
            out_ += 'Z';
            return;
        }
        auto arc = [&](PointF to) {
            out_ += 'A';
            Num(out_, rx);
            out_ += ' ';
            Num(out_, ry);
            out_ += " 0 0 1 ";
            Num(out_, to.x);
            out_ += ' ';
            Num(out_, to.y);
        };
        // Clockwise from the top left corner's end. For an oval the straight pieces have no
        // length, which leaves four quarter arcs.
        Move('M', {left + rx, top});
        Move('L', {right - rx, top});
        arc({right, top + ry});
        Move('L', {right, bottom - ry});
        arc({right - rx, bottom});
        Move('L', {left + rx, bottom});
        arc({left, bottom - ry});
        Move('L', {left, top + ry});
        arc({left + rx, top});
        out_ += 'Z';
    }

    void Shape(const Item &item) {
        const Rect &r = item.rect;
        if (r.Empty())
            return;
        // The corner holds full widths and heights, halved here into radii.
        const double rx = item.corner.x / 2.0, ry = item.corner.y / 2.0;
        out_ += "<path d=\"";
        Outline(item.kind, r.left, r.top, r.right, r.bottom, rx, ry);
        if (item.verb == Verb::Frame) {
            // The pen's width inside the shape: the shape less its inset.
            const double px = item.pen.x, py = item.pen.y;
            // Both outlines go into one path, and the even-odd rule paints only the band between
            // them. The inner radius shrinks by the pen: a radius of 8 with a pen of 3 leaves 5.
            // An oval's radii are worked out anew in Outline.
            Outline(item.kind, r.left + px, r.top + py, r.right - px, r.bottom - py, rx - px, ry - py);
            out_ += "\" fill-rule=\"evenodd\"";
        } else {
            out_ += '"';
        }
        Paint(item);
        out_ += "/>";
    }

    void Arc(const Item &item) {
        const Rect &r = item.rect;
        if (r.Empty() || item.arcAngle == 0)
            return;
        int32_t sweep = item.arcAngle;
        // An SVG arc that ends where it starts draws nothing, so a full turn is drawn as an oval.
        if (sweep >= 360 || sweep <= -360) {
            Item oval = item;
            oval.kind = Kind::Oval;
            Shape(oval);
            return;
        }
        const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
        const double rx = r.Width() / 2.0, ry = r.Height() / 2.0;
        const PointF a = OvalPoint(r, item.startAngle), b = OvalPoint(r, item.startAngle + sweep);
        auto arcTo = [&](PointF to, double radiusX, double radiusY) {
            out_ += 'A';
            Num(out_, radiusX);
            out_ += ' ';
            Num(out_, radiusY);
            // The large-arc flag, then the direction, where 1 is clockwise on the screen: a sweep
            // of -270 gives "0 1 0", one of 90 gives "0 0 1".
            out_ += std::abs(sweep) > 180 ? " 0 1 " : " 0 0 ";
            out_ += sweep > 0 ? "1 " : "0 ";
            Num(out_, to.x);
            out_ += ' ';
            Num(out_, to.y);
        };
        out_ += "<path d=\"";
        if (item.verb == Verb::Frame) {
            // Along the oval, the pen's width inside it.
            const double pw = std::max(item.pen.x, item.pen.y);
            // A stroke lies half on each side of its path, so the path runs half a pen inside the
            // oval: with rx 20 and a pen of 4 it runs at 18 and covers 16 to 20. The end points
            // are drawn in by the same ratio.
            const double ix = rx - pw / 2, iy = ry - pw / 2;
            const PointF sa{cx + (a.x - cx) * ix / rx, cy + (a.y - cy) * iy / ry};
            const PointF sb{cx + (b.x - cx) * ix / rx, cy + (b.y - cy) * iy / ry};
            Move('M', sa);
            arcTo(sb, std::max(ix, 0.0), std::max(iy, 0.0));
            out_ += "\" fill=\"none\" stroke=\"";
            Hex(out_, item.color);
            out_ += '"';
            Attr(out_, "stroke-width", pw);
            if (item.color.a != 255)
                Attr(out_, "stroke-opacity", item.color.a / 255.0);
            out_ += "/>";
            return;
        }
        // A wedge: centre, start point, arc, and back to the centre by Z.
        Move('M', {cx, cy});
        Move('L', a);
        arcTo(b, rx, ry);
        out_ += "Z\"";
        Paint(item);
        out_ += "/>";
    }

    void Polygon(const Item &item) {
        const std::span<const Point> points = picture_.PointsOf(item);
        if (points.empty())
            return;
        out_ += "<path d=\"";
        // No even-odd rule for a frame: it would leave holes where two sides overlap at a corner.
        // Three points give two sides; the last point is not joined to the first unless the list
        // repeats it.
        if (item.verb == Verb::Frame) {
            // Each side as the pen paints it.
            for (size_t i = 0; i + 1 < points.size(); ++i) {
                Item side = item;
                side.from = points[i];
                side.to = points[i + 1];
                std::array<PointF, 6> corners;
                const int n = PenOutline(side, corners);
                for (int k = 0; k < n; ++k)
                    Move(k == 0 ? 'M' : 'L', corners[static_cast<size_t>(k)]);
                out_ += 'Z';
            }
            // A single point makes no side in the loop above, so it is painted as a line of no
            // length.
            if (points.size() == 1) {
                Item dot = item;
                dot.from = dot.to = points[0];
                std::array<PointF, 6> corners;
                const int n = PenOutline(dot, corners);
                for (int k = 0; k < n; ++k)
                    Move(k == 0 ? 'M' : 'L', corners[static_cast<size_t>(k)]);
                out_ += 'Z';
            }
            out_ += '"';
        } else {
            for (size_t i = 0; i < points.size(); ++i)
                Move(i == 0 ? 'M' : 'L', {static_cast<double>(points[i].x), static_cast<double>(points[i].y)});
            out_ += "Z\" fill-rule=\"evenodd\"";
        }
        Paint(item);
        out_ += "/>";
    }

    void Region(const Item &item) {
        const Rect &r = item.rect;
        const std::span<const Point> points = picture_.PointsOf(item);
        if (r.Empty())
            return;
        out_ += "<path d=\"";
        if (points.empty()) {
            Outline(Kind::Rect, r.left, r.top, r.right, r.bottom, 0, 0);
            if (item.verb == Verb::Frame)
                Outline(Kind::Rect, r.left + item.pen.x, r.top + item.pen.y, r.right - item.pen.x,
                        r.bottom - item.pen.y, 0, 0);
        } else if (item.verb == Verb::Frame) {
            // Its edges, the pen across each.
            RegionEdges(points, level_, upright_);
            const double pw = item.pen.x, ph = item.pen.y;
            for (const Edge &e : level_)
                Outline(Kind::Rect, e.from, e.at - ph / 2, e.to, e.at + ph / 2, 0, 0);
            for (const Edge &e : upright_)
                Outline(Kind::Rect, e.at - pw / 2, e.from, e.at + pw / 2, e.to, 0, 0);
            out_ += '"';
            Paint(item);
            out_ += "/>";
            return;
        } else {
            // The exclusive-or of a quarter-plane at each inversion point,
            // cut to the region's bounds.
            for (const Point &p : points)
                Outline(Kind::Rect, std::max(p.x, r.left), std::max(p.y, r.top), r.right, r.bottom, 0, 0);
        }
        // Even-odd filling does the exclusive-or. With bounds 0, 0, 10, 10, the point 0, 0 fills
        // the whole square and 5, 5 takes its lower right quarter out again; points at x 10 or y
        // 10 give empty rectangles, which Outline skips.
        out_ += "\" fill-rule=\"evenodd\"";
        Paint(item);
        out_ += "/>";
    }

    void Bitmap(const Item &item) {
        const std::span<const uint8_t> pixels = picture_.PixelsOf(item);
        if (pixels.empty() || item.width <= 0 || item.height <= 0 || item.rect.Empty())
            return;
        std::string png;
        bool invert = false;
        const uint32_t w = static_cast<uint32_t>(item.width), h = static_cast<uint32_t>(item.height);
        if (item.format == PixelFormat::Mono) {
            const BitColors colors = ColorsOf(item);
            invert = colors.invert;
            // Rows of one bit a pixel, filled up to whole bytes: a width of 9 takes 2.
            png = EncodePngMono(pixels, w, h, (w + 7) / 8, colors.ink, colors.paper);
        } else {
            png = EncodePngRgba(pixels, w, h);
        }
        // Checked before the tag is begun, so that a failed encoding leaves no half-written
        // element.
        if (png.empty())
            return;
        out_ += "<image";
        RectAttrs(item.rect);
        // Stretches the pixels to the rectangle even where the proportions differ; by default SVG
        // would keep them and leave a margin.
        out_ += " preserveAspectRatio=\"none\"";
        if (invert)
            out_ += " style=\"mix-blend-mode:difference\"";
        out_ += " xlink:href=\"data:image/png;base64,";
        Base64(out_, png);
        out_ += "\"/>";
    }
};

} // namespace

std::string RenderSvg(const Picture &picture, const SvgOptions &options) {
    return SvgWriter(picture, options).Run();
}

} // namespace mwcli::pictures
