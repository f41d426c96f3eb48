// The picture back ends: a decoded picture (mwmac_host/pict.h) as SVG, and
// as a PNG raster drawn with cairo.
#ifndef MWMAC_CLI_PICT_RENDER_H
#define MWMAC_CLI_PICT_RENDER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "mwmac_host/events.h"
#include "mwmac_host/pict.h"

namespace mwcli::pictures {

// Which face draws a font number: the name the picture gives it, else the
// name the document's fonts give it (its classic name, the filter's table,
// another of its pictures), else the classic Macintosh name of the number.
std::string FontNameFor(const mwhost::pict::Picture &picture, uint16_t font,
                        const mwhost::FontTable *fonts);

struct SvgOptions {
    // The document's fonts, for the numbers the picture does not name.
    const mwhost::FontTable *fonts = nullptr;
    // Ids inside the SVG (its clip paths) start with this; give each
    // picture of one page its own ("pict3-").
    std::string idPrefix = "pict-";
    // Starts the output with an XML declaration, for a file of its own.
    bool xmlDeclaration = false;
    // Written into the <svg> start tag as they are (class, style, role...).
    std::string attributes;
};

// One <svg> element: width and height in points from the picture's frame,
// its viewBox the frame in the picture's coordinates, the xmlns
// declarations an .svg file needs (which HTML accepts inline), text as
// <text> in the faces the HTML writer uses for the fonts, so it can be
// searched and selected; bitmaps as PNG data: URIs.
std::string RenderSvg(const mwhost::pict::Picture &picture, const SvgOptions &options = {});

// The faces one document's pictures draw text in, kept from picture to
// picture: each font name is looked up (through fontconfig, a costly match)
// once per document. A document naming fonts without end in its pictures
// gets at most kMaxNames lookups; text in a name past them is drawn in the
// default face (fontconfig's choice for a name it does not know), so its
// pictures cost the same as any others.
class FaceCache {
public:
    static constexpr size_t kMaxNames = 64;
    FaceCache();
    ~FaceCache();
    FaceCache(const FaceCache &) = delete;
    FaceCache &operator=(const FaceCache &) = delete;
    // The names (with their slant and weight) looked up so far.
    size_t Lookups() const;
    struct Faces;
    Faces &faces() { return *faces_; }

private:
    std::unique_ptr<Faces> faces_;
};

struct PngOptions {
    const mwhost::FontTable *fonts = nullptr;
    // The document's faces; none: each text item asks for its face anew.
    FaceCache *faces = nullptr;
    // The pixels the document's pictures may still be drawn in (start it
    // at kDocumentPixels): each picture adds kPixelsPerByte for each of its
    // bytes and takes what it is drawn in; none: no bound but maxSide. A
    // picture larger than what is left (at least kSmallPicturePixels) is
    // drawn smaller, so a document of many pictures with page-sized frames
    // and few opcodes costs drawing in proportion to its size.
    uint64_t *pixelsLeft = nullptr;
    // Pixels a point: 1 draws at 72 dpi, 4 at 288.
    double scale = 2.0;
    // What is under the picture (alpha 0 for transparent).
    mwhost::pict::Color background{255, 255, 255, 255};
    // The largest image drawn, in pixels across and down; a picture that
    // would be larger at `scale` is drawn smaller.
    int maxSide = 8192;
};

// What one document's pictures are drawn in at most (256 MB of drawing at
// four bytes a pixel: 35 pictures the size of a Letter page at twice its
// resolution) beside what their bytes bring, and what a picture is always
// allowed.
constexpr uint64_t kDocumentPixels = uint64_t{1} << 26;
constexpr uint64_t kSmallPicturePixels = uint64_t{1} << 12;
constexpr uint64_t kPixelsPerByte = 256;

// True when this build draws PNG rasters (it was built with cairo).
bool HaveRaster();

// The picture drawn at the options' scale as a PNG file, in memory; empty
// when the build has no raster back end or the frame is empty.
std::string RenderPng(const mwhost::pict::Picture &picture, const PngOptions &options = {});

} // namespace mwcli::pictures

#endif
