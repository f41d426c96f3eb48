// A picture drawn by cairo into an image and written as PNG (pict_render.h).
// Text goes through cairo's own font selection, which asks fontconfig: the
// faces named are those a word processor is told to use for the Macintosh
// fonts (Times New Roman, Arial, Courier New...), which fontconfig maps to
// installed faces of the same metrics (Liberation).
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "geometry.h"
#include "pict_render.h"
#include "rich_text.h"

#ifdef MWMAC_HAVE_CAIRO
#include <cairo.h>
#endif

namespace mwcli::pictures {

using namespace mwhost::pict;

#ifndef MWMAC_HAVE_CAIRO

// Nothing to hold without cairo, but the type must be complete for make_unique and for the
// destructor of the unique_ptr below.
struct FaceCache::Faces {};
FaceCache::FaceCache() : faces_(std::make_unique<Faces>()) {}
FaceCache::~FaceCache() = default;
size_t FaceCache::Lookups() const { return 0; }

bool HaveRaster() { return false; }
std::string RenderPng(const Picture &, const PngOptions &) { return {}; }

#else

bool HaveRaster() { return true; }

// Owns one cairo reference for each face in the map. The set holds the distinct names used so far,
// and its size is what the bound is checked against; slants and weights of one name do not count
// against it.
struct FaceCache::Faces {
    struct Key {
        std::string name;
        cairo_font_slant_t slant;
        cairo_font_weight_t weight;
        bool operator<(const Key &o) const {
            return std::tie(name, slant, weight) < std::tie(o.name, o.slant, o.weight);
        }
    };
    std::map<Key, cairo_font_face_t *> faces;
    std::set<std::string> names;

    // Drops only the cache's own references: a cairo context that has a face set holds another one
    // itself.
    ~Faces() {
        for (auto &entry : faces) cairo_font_face_destroy(entry.second);
    }

    // A face held here (the cache keeps the reference).
    cairo_font_face_t *Get(const std::string &wanted, cairo_font_slant_t slant, cairo_font_weight_t weight) {
        // A name already in the set still gets its own face when the set is full, so text in it
        // looks the same to the end of the document. With 64 names held, a 65th new one falls
        // back, and all such names share one entry per slant and weight.
        const bool room = names.size() < kMaxNames || names.count(wanted) != 0;
        // Past the bound, the default face: what fontconfig gives a name it
        // does not know, as most such names are.
        Key key{room ? wanted : std::string(), slant, weight};
        const auto found = faces.find(key);
        if (found != faces.end())
            return found->second;
        names.insert(key.name);
        cairo_font_face_t *face = cairo_toy_font_face_create(key.name.c_str(), slant, weight);
        faces.emplace(std::move(key), face);
        return face;
    }
};

FaceCache::FaceCache() : faces_(std::make_unique<Faces>()) {}
FaceCache::~FaceCache() = default;
// Counts map entries, so plain and bold of one name are two.
size_t FaceCache::Lookups() const { return faces_->faces.size(); }

namespace {

void SetColor(cairo_t *cr, Color c) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// The write callback for cairo's PNG stream: closure is the std::string being filled, and cairo
// may call this many times, with one piece of the file each time.
cairo_status_t AppendToString(void *closure, const unsigned char *data, unsigned int length) {
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Draws a picture's items in their stored order, so later ones cover earlier ones. It works in the
// picture's own coordinates and expects RenderPng to have set the transform and the OVER operator.
// The picture and options are held by reference and must outlive it.
class Painter {
public:
    Painter(cairo_t *cr, const Picture &picture, const PngOptions &options)
        : cr_(cr), picture_(picture), options_(options) {}

    void Run() {
        for (const Item &item : picture_.items) {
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
            case Kind::Clip:
                // cairo_clip can only narrow the clip in force, so the old one is dropped first;
                // otherwise a larger clip after a smaller one would have no effect. A negative
                // width or height becomes 0, which clips everything away. The clip stays in force
                // for the items that follow.
                cairo_reset_clip(cr_);
                cairo_rectangle(cr_, item.rect.left, item.rect.top, std::max(item.rect.Width(), 0),
                                std::max(item.rect.Height(), 0));
                cairo_clip(cr_);
                break;
            }
        }
    }

private:
    cairo_t *cr_;
    const Picture &picture_;
    const PngOptions &options_;
    // Scratch lists for Region, kept as members so that their memory is reused from one region to
    // the next.
    std::vector<Edge> level_, upright_;

    // Fills the path built so far and, as cairo_fill does, clears it. Inverting is a DIFFERENCE
    // with white: a channel at 40 becomes 255 - 40 = 215, and a second time brings it back to 40.
    // The operator must return to OVER, which the other drawing here relies on.
    void FillWith(const Item &item) {
        if (Inverts(item)) {
            cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
            cairo_set_source_rgb(cr_, 1, 1, 1);
            cairo_fill(cr_);
            cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
            return;
        }
        SetColor(cr_, item.color);
        cairo_fill(cr_);
    }

    void Text(const Item &item) {
        const std::string_view text = picture_.TextOf(item);
        if (text.empty())
            return;
        const rich::Face face = rich::FaceFor(FontNameFor(picture_, item.font, options_.fonts));
        const cairo_font_slant_t slant = (item.face & kItalic) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL;
        const cairo_font_weight_t weight = (item.face & kBold) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL;
        // The move and stretch below are for this text alone; the matching restore undoes them
        // together with the font.
        cairo_save(cr_);
        if (options_.faces)
            cairo_set_font_face(cr_, options_.faces->faces().Get(face.substitute, slant, weight));
        else
            cairo_select_font_face(cr_, face.substitute.c_str(), slant, weight);
        cairo_set_font_size(cr_, item.size);
        // The origin moves to the start of the baseline before the scaling, so the text stretches
        // away from that point and the point itself stays put.
        cairo_translate(cr_, item.from.x, item.from.y);
        cairo_scale(cr_, item.scaleX, item.scaleY);
        cairo_move_to(cr_, 0, 0);
        SetColor(cr_, item.color);
        // A string_view need not end in a zero byte, and cairo takes a C string.
        const std::string utf8(text);
        cairo_show_text(cr_, utf8.c_str());
        // A bar one unit thick, from 1 to 2 below the baseline and as long as the text's advance.
        // It is drawn in the scaled space, so it stretches with the letters.
        if (item.face & kUnderline) {
            cairo_text_extents_t extents;
            cairo_text_extents(cr_, utf8.c_str(), &extents);
            cairo_rectangle(cr_, 0, 1, extents.x_advance, 1);
            cairo_fill(cr_);
        }
        cairo_restore(cr_);
    }

    // Adds one closed outline to the current path without filling it, so a caller can gather
    // several and fill them together, as the polygon frame does.
    void Path(const std::array<PointF, 6> &corners, int n) {
        for (int i = 0; i < n; ++i) {
            const PointF &p = corners[static_cast<size_t>(i)];
            if (i == 0)
                cairo_move_to(cr_, p.x, p.y);
            else
                cairo_line_to(cr_, p.x, p.y);
        }
        cairo_close_path(cr_);
    }

    void Line(const Item &item) {
        std::array<PointF, 6> corners;
        // PenOutline fills corners while the arguments are evaluated, before Path reads them. A
        // level line from (10,10) to (20,10) with a pen 2 wide and 1 high gives the rectangle
        // (10,10) to (22,11).
        Path(corners, PenOutline(item, corners));
        FillWith(item);
    }

    // Adds the outline to the path and leaves the filling to the caller. An area with no width or
    // height adds nothing, which Shape relies on when the pen is thicker than the shape.
    void Outline(Kind kind, double left, double top, double right, double bottom, double rx, double ry) {
        if (right <= left || bottom <= top)
            return;
        if (kind == Kind::Oval) {
            rx = (right - left) / 2;
            ry = (bottom - top) / 2;
        }
        // Radii are held between 0 and half the side. Shape passes the inner outline's radii less
        // the pen, which can be negative: radius 1 less pen 3 is -2, taken as 0, so that outline
        // gets square corners.
        rx = std::min(std::max(rx, 0.0), (right - left) / 2);
        ry = std::min(std::max(ry, 0.0), (bottom - top) / 2);
        if (kind == Kind::Rect || rx == 0 || ry == 0) {
            cairo_rectangle(cr_, left, top, right - left, bottom - top);
            return;
        }
        // Four quarter ellipses: a unit circle's arcs, scaled.
        auto corner = [&](double cx, double cy, double from) {
            cairo_save(cr_);
            cairo_translate(cr_, cx, cy);
            cairo_scale(cr_, rx, ry);
            cairo_arc(cr_, 0, 0, 1, from, from + M_PI / 2);
            cairo_restore(cr_);
        };
        // Without a new sub-path, cairo_arc would draw a line to the first corner from wherever
        // the last outline or text left the current point.
        cairo_new_sub_path(cr_);
        // Clockwise from the top right corner. cairo_arc joins its start to the current point,
        // which draws the straight sides between corners; the close draws the last one, up to the
        // first corner.
        corner(right - rx, top + ry, -M_PI / 2);
        corner(right - rx, bottom - ry, 0);
        corner(left + rx, bottom - ry, M_PI / 2);
        corner(left + rx, top + ry, M_PI);
        cairo_close_path(cr_);
    }

    void Shape(const Item &item) {
        const Rect &r = item.rect;
        if (r.Empty())
            return;
        // The item's corner holds the full width and height of the corner ovals, so these are
        // halved into radii.
        const double rx = item.corner.x / 2.0, ry = item.corner.y / 2.0;
        Outline(item.kind, r.left, r.top, r.right, r.bottom, rx, ry);
        // A frame is the area between the outline and a second one moved in by the pen: 0 to 100
        // with a pen of 2 leaves 2 to 98 unpainted. Both run the same way round, so the winding
        // rule would fill the middle too; even-odd leaves it out. Where the inner outline is
        // empty, the whole shape is painted.
        if (item.verb == Verb::Frame) {
            const double px = item.pen.x, py = item.pen.y;
            Outline(item.kind, r.left + px, r.top + py, r.right - px, r.bottom - py, rx - px, ry - py);
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        }
        FillWith(item);
        // Back to cairo's default rule, which lines and the frames of polygons and regions count
        // on.
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    }

    // The oval of `r` as a path along a QuickDraw angle range.
    void OvalArc(const Rect &r, double inset, int32_t start, int32_t sweep) {
        const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
        // The floor keeps the scale below from being 0, which would put the cairo context into an
        // error state and stop all later drawing. It is reached when the inset is as large as the
        // radius.
        const double rx = std::max(r.Width() / 2.0 - inset, 0.001);
        const double ry = std::max(r.Height() / 2.0 - inset, 0.001);
        // QuickDraw's 0 degrees is 12 o'clock, clockwise; cairo's is 3 o'clock.
        const double a0 = (start - 90) * M_PI / 180.0, a1 = (start + sweep - 90) * M_PI / 180.0;
        cairo_save(cr_);
        cairo_translate(cr_, cx, cy);
        cairo_scale(cr_, rx, ry);
        // cairo_arc adds full turns to an end angle that lies before the start, so a sweep of -90
        // would come out as 270 the other way. The negative call goes backwards as asked.
        if (sweep >= 0)
            cairo_arc(cr_, 0, 0, 1, a0, a1);
        else
            cairo_arc_negative(cr_, 0, 0, 1, a0, a1);
        // The path keeps its points, but the scaling is gone before the caller strokes, so the
        // line has the same width all round.
        cairo_restore(cr_);
    }

    void Arc(const Item &item) {
        const Rect &r = item.rect;
        if (r.Empty() || item.arcAngle == 0)
            return;
        // A framed arc is a stroked curve, not a filled area. Its width is the larger side of the
        // pen, and the curve lies half of that inside the oval, so the stroke's outer edge meets
        // the oval: a pen of 2 by 4 gives width 4 and inset 2.
        if (item.verb == Verb::Frame) {
            const double pw = std::max(item.pen.x, item.pen.y);
            // Clears a current point left by earlier text, which would otherwise be joined to the
            // arc's start by a stroked line.
            cairo_new_path(cr_);
            OvalArc(r, pw / 2, item.startAngle, item.arcAngle);
            SetColor(cr_, item.color);
            cairo_set_line_width(cr_, pw);
            cairo_stroke(cr_);
            return;
        }
        // A filled arc is a wedge: starting at the centre makes cairo_arc draw one straight side,
        // and closing the path draws the other.
        cairo_move_to(cr_, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
        OvalArc(r, 0, item.startAngle, item.arcAngle);
        cairo_close_path(cr_);
        FillWith(item);
    }

    void Polygon(const Item &item) {
        const std::span<const Point> points = picture_.PointsOf(item);
        if (points.empty())
            return;
        if (item.verb == Verb::Frame) {
            // Draws the sides between neighbouring points, without adding one from the last point
            // back to the first. The second half of the condition lets a single point through
            // once, as a line from the point to itself, which paints one dot of the pen's size.
            for (size_t i = 0; i + 1 < points.size() || (i == 0 && points.size() == 1); ++i) {
                Item side = item;
                side.from = points[i];
                side.to = points[std::min(i + 1, points.size() - 1)];
                std::array<PointF, 6> corners;
                Path(corners, PenOutline(side, corners));
            }
            // One fill for all the sides. Their outlines all run clockwise, so where they overlap
            // at a corner the winding adds up and the corner is painted, or inverted, just once.
            FillWith(item);
            return;
        }
        for (size_t i = 0; i < points.size(); ++i) {
            if (i == 0)
                cairo_move_to(cr_, points[i].x, points[i].y);
            else
                cairo_line_to(cr_, points[i].x, points[i].y);
        }
        cairo_close_path(cr_);
        // Where the outline crosses itself, areas enclosed an even number of times stay unpainted.
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        FillWith(item);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    }

    void Region(const Item &item) {
        const Rect &r = item.rect;
        const std::span<const Point> points = picture_.PointsOf(item);
        if (r.Empty())
            return;
        // A region without inversion points is taken as its plain rectangle and drawn as such by
        // Shape.
        if (points.empty()) {
            Item shape = item;
            shape.kind = Kind::Rect;
            Shape(shape);
            return;
        }
        if (item.verb == Verb::Frame) {
            // RegionEdges empties both lists first, so nothing of an earlier region remains. The
            // bars below are centred on the edges, half the pen to each side: with a pen 2 high,
            // an edge at y 10 covers 9 to 11.
            RegionEdges(points, level_, upright_);
            const double pw = item.pen.x, ph = item.pen.y;
            for (const Edge &e : level_)
                cairo_rectangle(cr_, e.from, e.at - ph / 2, e.to - e.from, ph);
            for (const Edge &e : upright_)
                cairo_rectangle(cr_, e.at - pw / 2, e.from, pw, e.to - e.from);
            FillWith(item);
            return;
        }
        // Adds, for each point, the rectangle from it to the region's bottom right, and lets
        // even-odd do the exclusive-or. For 0 to 10 each way with the lower right quarter missing,
        // the points (0,0) and (5,5) add rectangles; the quarter is covered twice and so left out.
        // The other points lie on the right or bottom edge and add nothing.
        for (const Point &p : points) {
            const double x = std::max(p.x, r.left), y = std::max(p.y, r.top);
            if (x < r.right && y < r.bottom)
                cairo_rectangle(cr_, x, y, r.right - x, r.bottom - y);
        }
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        FillWith(item);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    }

    void Bitmap(const Item &item) {
        const std::span<const uint8_t> pixels = picture_.PixelsOf(item);
        if (pixels.empty() || item.width <= 0 || item.height <= 0 || item.rect.Empty())
            return;
        cairo_surface_t *image =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, item.width, item.height);
        // cairo returns a surface in an error state rather than null, and that one must be
        // destroyed as well.
        if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(image);
            return;
        }
        // Cairo has to finish its own drawing before the pixels are written directly, and
        // cairo_surface_mark_dirty afterwards tells it that they changed.
        cairo_surface_flush(image);
        unsigned char *dst = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        const BitColors colors = ColorsOf(item);
        // Cairo's pixels: premultiplied ARGB in native 32-bit words.
        auto pack = [](Color c) {
            // Channels are multiplied by alpha, as this format requires: red 200 at alpha 128 is
            // stored as 200 * 128 / 255 = 100.
            const uint32_t a = c.a;
            return (a << 24) | ((c.r * a / 255) << 16) | ((c.g * a / 255) << 8) | (c.b * a / 255);
        };
        const uint32_t ink = pack(colors.ink), paper = pack(colors.paper);
        // One-bit rows take whole bytes: 12 pixels need (12 + 7) / 8 = 2. The image's rows are
        // stepped by cairo's stride instead, which may be longer than the pixels.
        const size_t across = (static_cast<size_t>(item.width) + 7) / 8;
        for (int32_t y = 0; y < item.height; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(dst + static_cast<ptrdiff_t>(y) * stride);
            for (int32_t x = 0; x < item.width; ++x) {
                if (item.format == PixelFormat::Mono) {
                    // The leftmost pixel is the top bit of its byte: x = 10 is in byte 1, at bit 7
                    // - 2 = 5.
                    const uint8_t byte = pixels[static_cast<size_t>(y) * across + static_cast<size_t>(x >> 3)];
                    row[x] = ((byte >> (7 - (x & 7))) & 1) ? ink : paper;
                } else {
                    // Other formats have four bytes a pixel, in the order red, green, blue, alpha,
                    // and do not use the ink and paper colours.
                    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(item.width) + static_cast<size_t>(x)) * 4;
                    row[x] = pack({pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]});
                }
            }
        }
        cairo_surface_mark_dirty(image);
        cairo_save(cr_);
        // cairo_paint covers the whole clip, so this narrows it to the item's rectangle; the
        // restore brings the picture's own clip back.
        cairo_rectangle(cr_, item.rect.left, item.rect.top, item.rect.Width(), item.rect.Height());
        cairo_clip(cr_);
        cairo_translate(cr_, item.rect.left, item.rect.top);
        // One image pixel becomes rectangle / image size units: 16 pixels across a rectangle 8
        // wide are drawn at 0.5.
        cairo_scale(cr_, static_cast<double>(item.rect.Width()) / item.width,
                    static_cast<double>(item.rect.Height()) / item.height);
        cairo_set_source_surface(cr_, image, 0, 0);
        // Takes the nearest pixel instead of blending, so enlarged bitmaps keep hard edges.
        cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
        // The inverting colour is opaque white and the other one transparent, so DIFFERENCE turns
        // over what lies under the one and leaves the rest alone.
        if (colors.invert && item.format == PixelFormat::Mono)
            cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
        cairo_paint(cr_);
        cairo_restore(cr_);
        cairo_surface_destroy(image);
    }
};

} // namespace

std::string RenderPng(const Picture &picture, const PngOptions &options) {
    const Rect &f = picture.frame;
    // Written as !(scale > 0) so that a scale that is not a number is turned away too.
    if (f.Empty() || !(options.scale > 0) || options.maxSide <= 0)
        return {};
    double scale = options.scale;
    // The longer side decides: 10000 points at scale 2 would be 20000 pixels, so with maxSide 8192
    // the scale becomes 0.8192 for both sides, and the proportions hold.
    const double side = std::max(f.Width(), f.Height()) * scale;
    if (side > options.maxSide)
        scale = options.maxSide / static_cast<double>(std::max(f.Width(), f.Height()));
    bool bounded = false;
    // The byte count is capped at 2^32, so times 256 it stays within 64 bits, and the addition
    // stops at the largest value instead of wrapping round to a small allowance.
    if (options.pixelsLeft) {
        // Each picture brings pixels in proportion to its bytes: many small
        // pictures are never drawn smaller, many huge frames of a few
        // opcodes are, once the document's pixels are spent.
        const uint64_t bytes = std::min<uint64_t>(picture.bytesRead, uint64_t{1} << 32);
        *options.pixelsLeft += std::min(bytes * kPixelsPerByte, ~uint64_t{0} - *options.pixelsLeft);
        const double wanted = f.Width() * scale * (f.Height() * scale);
        const double allowed = static_cast<double>(std::max(*options.pixelsLeft, kSmallPicturePixels));
        if (wanted > allowed) {
            // The root, because the scale acts on both sides: a picture wanting four times what is
            // allowed is drawn at half the scale.
            scale *= std::sqrt(allowed / wanted);
            bounded = true;
        }
    }
    // Rounded down when bounded, so the pixels stay inside what is allowed.
    const auto pixels = [&](int32_t points) {
        // Rounding up otherwise gives a partly covered last pixel a place. Neither side goes below
        // 1, so a very thin frame still yields an image.
        const double exact = points * scale;
        return std::max(1, static_cast<int>(bounded ? std::floor(exact) : std::ceil(exact)));
    };
    const int width = pixels(f.Width());
    const int height = pixels(f.Height());
    // Charges what is really drawn. A small picture may take more than is left, so the subtraction
    // stops at 0.
    if (options.pixelsLeft) {
        const uint64_t drawn = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        *options.pixelsLeft -= std::min(drawn, *options.pixelsLeft);
    }
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return {};
    }
    cairo_t *cr = cairo_create(surface);
    SetColor(cr, options.background);
    // SOURCE stores the background as it is, alpha included, in place of blending it. OVER must be
    // back before the Painter runs.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // The scale comes first, so the shift is in picture units and the frame's top left lands on
    // pixel (0,0): with left 50 and scale 2, x = 60 is drawn at 20.
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -f.left, -f.top);
    Painter(cr, picture, options).Run();
    cairo_destroy(cr);
    std::string png;
    cairo_surface_flush(surface);
    // A failure can come after some pieces were appended, so the partial file is cleared and the
    // caller gets an empty string.
    if (cairo_surface_write_to_png_stream(surface, AppendToString, &png) != CAIRO_STATUS_SUCCESS)
        png.clear();
    cairo_surface_destroy(surface);
    return png;
}

#endif

} // namespace mwcli::pictures
