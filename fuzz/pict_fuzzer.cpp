// Fuzz target: the picture decoder and its SVG back end.
//
// Input: the bytes of one picture (from its size word on).
//
// Checked on every input:
//   - the decoder reads inside the input (libFuzzer's buffer is exactly
//     the input, so the sanitizer sees any read past it) and says it used
//     no more bytes than there are;
//   - every item's text, points and pixels lie inside the picture's
//     buffers and a bitmap's pixels fill its rows exactly; text is UTF-8;
//   - decoding again into the same picture gives the same display list;
//   - the SVG is one <svg> element whose text holds no raw markup.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "mwmac_host/pict.h"
#include "pict_render.h"

namespace {

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "picture invariant broken: %s\n", what);
    std::abort();
}

bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<uint8_t>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

void Check(const mwhost::pict::Picture &p, size_t size) {
    using namespace mwhost::pict;
    if (p.bytesRead > size)
        Fail("bytes read past the input");
    for (const Item &item : p.items) {
        switch (item.kind) {
        case Kind::Text:
            if (p.TextOf(item).size() != item.count || !ValidUtf8(p.TextOf(item)))
                Fail("text outside its buffer or not UTF-8");
            break;
        case Kind::Polygon:
        case Kind::Region:
            if (p.PointsOf(item).size() != item.count)
                Fail("points outside their buffer");
            break;
        case Kind::Bitmap: {
            const size_t stride = item.format == PixelFormat::Mono ? (static_cast<size_t>(item.width) + 7) / 8
                                                                  : static_cast<size_t>(item.width) * 4;
            if (item.width <= 0 || item.height <= 0 ||
                p.PixelsOf(item).size() != stride * static_cast<size_t>(item.height))
                Fail("pixels do not fill the bitmap");
            break;
        }
        default:
            break;
        }
    }
    for (const FontName &font : p.fontNames)
        if (p.NameOf(font).size() != font.count || !ValidUtf8(p.NameOf(font)))
            Fail("a font name outside its buffer");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace mwhost::pict;
    const std::span<const uint8_t> bytes(data, size);
    Limits limits;
    limits.maxPixelBytes = size_t{4} << 20;
    Picture p = Decode(bytes, limits);
    Check(p, size);
    Picture again = p;
    Decode(bytes, again, limits);
    if (again.items.size() != p.items.size() || again.text != p.text || again.pixels != p.pixels ||
        again.points.size() != p.points.size() || again.warnings != p.warnings)
        Fail("a second decode differs");
    const std::string svg = mwcli::pictures::RenderSvg(p);
    if (svg.rfind("<svg ", 0) != 0 || svg.size() < 6 || svg.compare(svg.size() - 6, 6, "</svg>") != 0)
        Fail("the SVG is not one element");
    // Text reaches the SVG escaped: between a <text> start tag's end and
    // its end tag there is no '<'.
    size_t at = 0;
    while ((at = svg.find("<text", at)) != std::string::npos) {
        const size_t open = svg.find('>', at);
        const size_t close = svg.find("</text>", at);
        if (open == std::string::npos || close == std::string::npos || svg.find('<', open) != close)
            Fail("markup inside a text element");
        at = close;
    }
    return 0;
}
