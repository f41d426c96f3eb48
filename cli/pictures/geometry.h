// What the picture back ends compute alike: where QuickDraw's pen paints
// along a line, the points of an arc, the boundary of a region, and how a
// bitmap's transfer mode colours its bits.
#ifndef MWMAC_CLI_PICT_GEOMETRY_H
#define MWMAC_CLI_PICT_GEOMETRY_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "mwmac_host/pict.h"

namespace mwcli::pictures {

struct PointF {
    double x = 0, y = 0;
};

// The area the pen (its top-left on the line) paints along a line: a
// rectangle when the line is level, upright or a point, else a hexagon;
// always clockwise on the page (y down). Returns the number of corners.
inline int PenOutline(const mwhost::pict::Item &line, std::array<PointF, 6> &out) {
    mwhost::pict::Point a = line.from, b = line.to;
    const double w = line.pen.x, h = line.pen.y;
    if (b.x < a.x)
        std::swap(a, b);
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    if (a.x == b.x || a.y == b.y) {
        const double left = std::min(ax, bx), top = std::min(ay, by);
        const double right = std::max(ax, bx) + w, bottom = std::max(ay, by) + h;
        out[0] = {left, top};
        out[1] = {right, top};
        out[2] = {right, bottom};
        out[3] = {left, bottom};
        return 4;
    }
    if (by > ay) { // down and to the right
        out[0] = {ax, ay};
        out[1] = {ax + w, ay};
        out[2] = {bx + w, by};
        out[3] = {bx + w, by + h};
        out[4] = {bx, by + h};
        out[5] = {ax, ay + h};
    } else { // up and to the right
        out[0] = {ax, ay};
        out[1] = {bx, by};
        out[2] = {bx + w, by};
        out[3] = {bx + w, by + h};
        out[4] = {ax + w, ay + h};
        out[5] = {ax, ay + h};
    }
    return 6;
}

// A point on the oval inside `r` at a QuickDraw angle (degrees clockwise
// from 12 o'clock, measured against the rectangle, so that 45 degrees
// points at its corner).
inline PointF OvalPoint(const mwhost::pict::Rect &r, double degrees) {
    const double rad = degrees * 3.14159265358979323846 / 180.0;
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    return {cx + std::sin(rad) * r.Width() / 2.0, cy - std::cos(rad) * r.Height() / 2.0};
}

// The edges of a region from its inversion points: level edges (y, x0, x1)
// and upright ones (x, y0, y1). A region is the exclusive-or of the
// quarter-planes right of and below each inversion point, so along a row of
// points every other gap is an edge, and likewise down a column.
struct Edge {
    int32_t at, from, to;
};
inline void RegionEdges(std::span<const mwhost::pict::Point> points, std::vector<Edge> &level,
                        std::vector<Edge> &upright) {
    level.clear();
    upright.clear();
    std::vector<mwhost::pict::Point> sorted(points.begin(), points.end());
    auto pairUp = [](std::vector<mwhost::pict::Point> &ps, bool byRow, std::vector<Edge> &out) {
        std::sort(ps.begin(), ps.end(), [byRow](const auto &p, const auto &q) {
            return byRow ? (p.y != q.y ? p.y < q.y : p.x < q.x) : (p.x != q.x ? p.x < q.x : p.y < q.y);
        });
        for (size_t i = 0; i + 1 < ps.size();) {
            const auto &p = ps[i], &q = ps[i + 1];
            if (byRow ? p.y == q.y : p.x == q.x) {
                out.push_back(byRow ? Edge{p.y, p.x, q.x} : Edge{p.x, p.y, q.y});
                i += 2;
            } else {
                ++i;
            }
        }
    };
    pairUp(sorted, true, level);
    pairUp(sorted, false, upright);
}

// True when a line or shape inverts what is under it: the invert verbs,
// and the exclusive-or pen modes.
inline bool Inverts(const mwhost::pict::Item &item) {
    return item.verb == mwhost::pict::Verb::Invert ||
           ((item.verb == mwhost::pict::Verb::Frame || item.verb == mwhost::pict::Verb::Paint) &&
            (item.mode & 3) == mwhost::pict::kSrcXor);
}

// How a one-bit bitmap's bits come out under a transfer mode: the colour of
// its set bits and of its clear ones (alpha 0: left as they are), and
// whether the set bits invert what is under them.
struct BitColors {
    mwhost::pict::Color ink, paper;
    bool invert = false;
};
inline BitColors ColorsOf(const mwhost::pict::Item &bitmap) {
    using namespace mwhost::pict;
    const Color clear{0, 0, 0, 0};
    const uint16_t mode = bitmap.mode < 8 ? bitmap.mode : uint16_t{kSrcCopy};
    const bool negated = mode >= kNotSrcCopy;
    Color fore = bitmap.color, back = bitmap.background;
    BitColors c;
    switch (mode & 3) {
    case kSrcCopy: c = {fore, back}; break;
    case kSrcOr: c = {fore, clear}; break;
    case kSrcXor: c = {Color{255, 255, 255, 255}, clear, true}; break;
    default: c = {back, clear}; break; // bic
    }
    if (negated) // the clear bits do what the set bits would have done
        std::swap(c.ink, c.paper);
    return c;
}

} // namespace mwcli::pictures

#endif
