// The picture back ends: the SVG of a formula and of each kind of item, its
// escaping and ids; the PNG drawn by cairo, read back and looked at.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "describe.h"
#include "pict_builder.h"
#include "pict_render.h"

#ifdef MWMAC_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

using namespace pict_test;
using mwcli::pictures::RenderPng;
using mwcli::pictures::RenderSvg;
using mwcli::pictures::SvgOptions;
using mwpictb::Bytes;
using mwpictb::PictBuilder;

bool Has(const std::string &haystack, const std::string &needle) {
    return haystack.find(needle) != std::string::npos;
}

TEST(Svg, AFormulaKeepsItsTextFontsBarAndSuperscript) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        const Picture p = Decode(mwpictb::Formula(version));
        ASSERT_TRUE(p.complete);
        const std::string svg = RenderSvg(p);
        EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u) << svg;
        EXPECT_TRUE(Has(svg, " width=\"120pt\" height=\"40pt\" viewBox=\"0 0 120 40\"")) << svg;
        // Times as the HTML writer sets it, Symbol's letters as Greek in the
        // faces that carry them.
        EXPECT_TRUE(Has(svg, "<text x=\"4\" y=\"24\" font-family=\"&quot;Times&quot;, &quot;Times New Roman&quot;, "
                             "&quot;Liberation Serif&quot;, &quot;DejaVu Serif&quot;, serif\" font-size=\"12\">x =</text>"))
            << svg;
        EXPECT_TRUE(Has(svg, "<text x=\"30\" y=\"16\" font-family=\"&quot;Times New Roman&quot;, &quot;DejaVu Serif&quot;, "
                             "serif\" font-size=\"12\">\xCE\xB1</text>"))
            << svg;
        EXPECT_TRUE(Has(svg, ">\xCE\xB2</text>"));
        EXPECT_TRUE(Has(svg, "<text x=\"48\" y=\"24\"")) << svg;
        EXPECT_TRUE(Has(svg, "<text x=\"70\" y=\"17\"")) << svg;
        EXPECT_TRUE(Has(svg, "font-size=\"9\">2</text>")) << svg;
        // The bar: the pen's square along the line, x 28 to 41, y 20 to 21.
        EXPECT_TRUE(Has(svg, "<path d=\"M28 20L41 20L41 21L28 21Z\" fill=\"#000000\"/>")) << svg;
        // The clip is the frame: nothing to clip.
        EXPECT_FALSE(Has(svg, "clipPath"));
        EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>");
    }
}

TEST(Svg, TextIsEscapedAndIdsTakeThePrefix) {
    PictBuilder b(1);
    b.ClipRect(10, 10, 20, 20).FontName(20, "Ti\"m<es").TxFont(20).LongText(0, 10, "<a & \"b\">");
    const Picture p = Decode(b.Finish());
    SvgOptions options;
    options.idPrefix = "p7-";
    options.attributes = "class=\"pict\"";
    const std::string svg = RenderSvg(p, options);
    EXPECT_TRUE(Has(svg, ">&lt;a &amp; &quot;b&quot;&gt;</text>")) << svg;
    EXPECT_FALSE(Has(svg, "<a &"));
    EXPECT_TRUE(Has(svg, "<clipPath id=\"p7-clip1\"><rect x=\"10\" y=\"10\" width=\"10\" height=\"10\"/></clipPath>"
                         "<g clip-path=\"url(#p7-clip1)\">"))
        << svg;
    EXPECT_TRUE(Has(svg, "</g></svg>"));
    EXPECT_TRUE(Has(svg, " class=\"pict\">"));
    // The font's name reaches the attribute as a CSS string, quotes and
    // angle brackets escaped twice over (for CSS, then for XML).
    EXPECT_TRUE(Has(svg, "font-family=\"&quot;Ti\\22 m\\3C es&quot;, serif\"")) << svg;
}

TEST(Svg, ShapesLinesAndBitmaps) {
    PictBuilder b(2);
    b.PnSize(2, 2).Shape(0x30, 10, 10, 20, 30).Shape(0x52, 0, 0, 10, 10).Shape(0x33, 1, 1, 2, 2)
        .Line(0, 0, 10, 5).Poly(0x71, {0, 0, 10, 0, 5, 8}).Rgn(0x81, 0, 0, 10, 10, {{0, 0, 10}, {10, 0, 10}})
        .Bitmap(0x98, {{0xFF, 0, 0, 0, 0, 0, 0, 0}}, 64, 0, 0, 50, 50, 51, 114, 1);
    const std::string svg = RenderSvg(Decode(b.Finish()));
    // A frame is the rectangle less its inset by the pen.
    EXPECT_TRUE(Has(svg, "<path d=\"M10 10L30 10L30 20L10 20ZM12 12L28 12L28 18L12 18Z\" fill-rule=\"evenodd\" fill=\"#000000\"/>")) << svg;
    // Erasing paints the background.
    EXPECT_TRUE(Has(svg, "fill=\"#ffffff\"/>")) << svg;
    EXPECT_TRUE(Has(svg, "style=\"mix-blend-mode:difference\"")) << svg;
    // A sloping line: the hexagon the pen sweeps.
    EXPECT_TRUE(Has(svg, "<path d=\"M0 0L2 0L12 5L12 7L10 7L0 2Z\"")) << svg;
    EXPECT_TRUE(Has(svg, "<path d=\"M0 0L10 0L5 8Z\" fill-rule=\"evenodd\"")) << svg;
    // The region: quarter-planes cut to its bounds, the ones at its edges empty.
    EXPECT_TRUE(Has(svg, "<path d=\"M0 0L10 0L10 10L0 10Z\" fill-rule=\"evenodd\" fill=\"#000000\"/><image")) << svg;
    EXPECT_TRUE(Has(svg, "<image x=\"50\" y=\"50\" width=\"64\" height=\"1\" preserveAspectRatio=\"none\" "
                         "xlink:href=\"data:image/png;base64,iVBORw0KGgo")) << svg;
}

TEST(Svg, TheExclusiveOrPenInvertsAndTheOrPenKeepsItsColour) {
    PictBuilder b(1);
    b.PnMode(10).Line(0, 0, 10, 0).PnMode(9).FgColor(409).Line(0, 5, 10, 5);
    const std::string svg = RenderSvg(Decode(b.Finish()));
    EXPECT_TRUE(Has(svg, "<path d=\"M0 0L11 0L11 1L0 1Z\" fill=\"#fff\" style=\"mix-blend-mode:difference\"/>")) << svg;
    EXPECT_TRUE(Has(svg, "<path d=\"M0 5L11 5L11 6L0 6Z\" fill=\"#0000d4\"/>")) << svg;
}

TEST(Png, MonoBitmapsEncodeAsTwoColourPalettes) {
    // 10 by 2: the first row's first and last pixels set, the second row's
    // middle two.
    const std::vector<uint8_t> rows = {0x80, 0x40, 0x0C, 0x00};
    const std::string png = EncodePngMono(rows, 10, 2, 2, Color{0, 0, 0, 255}, Color{0, 0, 0, 0});
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x0a\0\0\0\x02", 8));
    EXPECT_EQ(png[24], 1); // bit depth
    EXPECT_EQ(png[25], 3); // palette
    EXPECT_TRUE(Has(png, "PLTE"));
    EXPECT_TRUE(Has(png, "tRNS"));
    EXPECT_EQ(EncodePngMono(rows, 10, 3, 2, Color{}, Color{}), ""); // rows missing
}

#ifdef MWMAC_HAVE_CAIRO
struct Read {
    const std::string &png;
    size_t at = 0;
};
cairo_status_t ReadPng(void *closure, unsigned char *data, unsigned int length) {
    auto *r = static_cast<Read *>(closure);
    if (r->png.size() - r->at < length)
        return CAIRO_STATUS_READ_ERROR;
    std::copy_n(r->png.data() + r->at, length, reinterpret_cast<char *>(data));
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// A PNG read back: its size and its pixels as 0xAARRGGBB.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    bool Inked(int x, int y) const {
        const uint32_t p = At(x, y);
        return ((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128 && (p >> 24) > 128;
    }
};
Image Load(const std::string &png) {
    Read r{png};
    cairo_surface_t *s = cairo_image_surface_create_from_png_stream(ReadPng, &r);
    Image image;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        image.width = cairo_image_surface_get_width(s);
        image.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char *data = cairo_image_surface_get_data(s);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                image.pixels.push_back(reinterpret_cast<const uint32_t *>(data + y * stride)[x]);
    }
    cairo_surface_destroy(s);
    return image;
}

TEST(Png, MonoBitmapsReadBack) {
    const std::vector<uint8_t> rows = {0x80, 0x40, 0x0C, 0x00};
    const Image image = Load(EncodePngMono(rows, 10, 2, 2, Color{0, 0, 0, 255}, Color{0, 0, 0, 0}));
    ASSERT_EQ(image.width, 10);
    ASSERT_EQ(image.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool set = (rows[static_cast<size_t>(y * 2 + x / 8)] >> (7 - x % 8)) & 1;
            EXPECT_EQ(image.At(x, y), set ? 0xFF000000u : 0u) << x << "," << y;
        }
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 128};
    const Image colour = Load(EncodePngRgba(rgba, 2, 1));
    ASSERT_EQ(colour.width, 2);
    EXPECT_EQ(colour.At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(colour.At(1, 0) >> 24, 128u);
}

TEST(Png, CairoDrawsTheLineTheTextAndTheBitmap) {
    ASSERT_TRUE(mwcli::pictures::HaveRaster());
    PictBuilder b(1);
    b.PnSize(2, 2).ShortLine(10, 10, 80, 0).TxFont(20).TxSize(24).LongText(10, 60, "HI")
        .Bitmap(0x98, {{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}}, 64, 0, 0, 80, 0, 90, 64, 1);
    const Picture p = Decode(b.Finish());
    mwcli::pictures::PngOptions options;
    options.scale = 2;
    const std::string png = RenderPng(p, options);
    const Image image = Load(png);
    ASSERT_EQ(image.width, 200);
    ASSERT_EQ(image.height, 200);
    // The line: x 10 to 92, y 10 to 12 points, so pixels 20-183 by 20-23.
    EXPECT_TRUE(image.Inked(100, 21));
    EXPECT_TRUE(image.Inked(21, 22));
    EXPECT_FALSE(image.Inked(100, 26));
    EXPECT_FALSE(image.Inked(100, 17));
    EXPECT_EQ(image.At(100, 100), 0xFFFFFFFFu); // the white background
    // The text: some ink above its baseline, none below its descent.
    int ink = 0;
    for (int y = 80; y < 120; ++y)
        for (int x = 20; x < 100; ++x)
            ink += image.Inked(x, y);
    EXPECT_GT(ink, 50);
    // The bitmap: its first sixteen columns set, stretched over 10 points.
    EXPECT_TRUE(image.Inked(10, 170));
    EXPECT_TRUE(image.Inked(30, 178));
    EXPECT_FALSE(image.Inked(40, 170));
    // A bigger scale, a bigger image; a cap on its side shrinks it.
    options.scale = 4;
    EXPECT_EQ(Load(RenderPng(p, options)).width, 400);
    options.maxSide = 100;
    EXPECT_EQ(Load(RenderPng(p, options)).width, 100);
}
TEST(Png, ARegionIsTheExclusiveOrOfItsInversionPoints) {
    // A square ring: the outer square's corners and the inner square's.
    PictBuilder b(2);
    b.Rgn(0x81, 0, 0, 30, 30, {{0, 0, 30}, {10, 10, 20}, {20, 10, 20}, {30, 0, 30}})
        .PnSize(2, 2).Rgn(0x80, 40, 40, 60, 60, {{40, 40, 60}, {60, 40, 60}});
    mwcli::pictures::PngOptions options;
    options.scale = 1;
    const Image image = Load(RenderPng(Decode(b.Finish()), options));
    ASSERT_EQ(image.width, 100);
    EXPECT_TRUE(image.Inked(5, 5));
    EXPECT_TRUE(image.Inked(15, 5));
    EXPECT_TRUE(image.Inked(25, 25));
    EXPECT_FALSE(image.Inked(15, 15)); // the hole
    EXPECT_FALSE(image.Inked(35, 35));
    // The framed square: its edges inked, its middle not.
    EXPECT_TRUE(image.Inked(40, 50));
    EXPECT_TRUE(image.Inked(50, 40));
    EXPECT_TRUE(image.Inked(59, 50));
    EXPECT_FALSE(image.Inked(50, 50));
}

// A picture naming `count` fonts (numbers from 1000, named "Face N" after
// `first`), each with a word in it, in the given styles by turns.
Picture ManyFonts(int count, int first, std::initializer_list<uint8_t> faces) {
    PictBuilder b(1);
    b.ClipRect(0, 0, 40, 200);
    const std::vector<uint8_t> styles(faces);
    for (int i = 0; i < count; ++i) {
        const auto number = static_cast<uint16_t>(1000 + i);
        b.FontName(number, "Face " + std::to_string(first + i)).TxFont(number)
            .TxFace(styles[static_cast<size_t>(i) % styles.size()]).LongText(4 + i % 150, 20, "W");
    }
    return Decode(b.Finish());
}

TEST(Png, ADocumentsFacesAreLookedUpOnceAndBoundedInNumber) {
    using mwcli::pictures::FaceCache;
    constexpr size_t kBound = FaceCache::kMaxNames;
    const struct {
        const char *name;
        int fonts;
        std::initializer_list<uint8_t> styles;
        size_t lookups; // after the picture, drawn twice
        size_t after;   // after another picture naming as many fonts anew
    } cases[] = {
        // Each name in a style of its own (plain, bold, italic, both).
        {"twelve names in four styles", 12, {0, 1, 2, 3}, 12, 24},
        // The other picture's names are past the bound: the default face.
        {"as many names as the bound", static_cast<int>(kBound), {0}, kBound, kBound + 1},
        // Past the bound, the default face: one more lookup, not 936.
        {"a thousand names", 1000, {0}, kBound + 1, kBound + 1},
        {"a thousand names, bold and plain", 1000, {0, 1}, kBound + 2, kBound + 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = ManyFonts(c.fonts, 0, c.styles);
        ASSERT_TRUE(p.complete);
        mwcli::pictures::PngOptions plain;
        plain.scale = 1;
        mwcli::pictures::PngOptions cached = plain;
        FaceCache faces;
        cached.faces = &faces;
        const std::string once = RenderPng(p, cached);
        EXPECT_EQ(RenderPng(p, cached), once);
        EXPECT_EQ(faces.Lookups(), c.lookups);
        // The names are none that fontconfig knows: its default face either
        // way, so the same image as each text item asking anew.
        EXPECT_EQ(once, RenderPng(p, plain));
        EXPECT_GT(Load(once).width, 0);
        // The bound holds across the pictures of one document.
        const Picture other = ManyFonts(c.fonts, 5000, c.styles);
        EXPECT_EQ(RenderPng(other, cached), RenderPng(other, plain));
        EXPECT_EQ(faces.Lookups(), c.after);
    }
}
#endif

} // namespace
