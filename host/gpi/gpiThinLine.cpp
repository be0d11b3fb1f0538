// Thin lines: our own stepping, with the tie-breaking of X's thin lines, dash patterns of the
// line types, and thin outlines of figures drawn with each pel once.
#include "gpiCompositor.h"
#include "gpiShapes.h"

#include <cmath>
#include <cstdlib>

namespace host {
namespace gpi {

namespace {

// Octant codes and the default bias of X's thin lines, in X's frame (y grows downwards).
constexpr unsigned kYMajor = 1;
constexpr unsigned kYDecreasing = 2;
constexpr unsigned kXDecreasing = 4;
constexpr unsigned kBias = (1u << (kYDecreasing | kYMajor)) |
                           (1u << (kXDecreasing | kYDecreasing | kYMajor)) |
                           (1u << (kXDecreasing | kYDecreasing)) | (1u << kXDecreasing);

} // namespace

const std::vector<int> &DashPattern(LONG lineType) {
    static const std::vector<int> kSolid;
    static const std::vector<int> kTypes[10] = {
        {},                 // default
        {1, 2},             // dot
        {4, 4},             // short dash
        {6, 3, 1, 3},       // dash dot
        {1, 2, 1, 5},       // double dot
        {8, 4},             // long dash
        {6, 3, 1, 3, 1, 3}, // dash double dot
        {},                 // solid
        {},                 // invisible (not drawn at all)
        {1, 1},             // alternate
    };
    return lineType >= 0 && lineType < 10 ? kTypes[lineType] : kSolid;
}

bool DashState::On() {
    if (dashes == nullptr || dashes->empty()) {
        return true;
    }
    if (left == 0) {
        left = (*dashes)[index];
    }
    bool on = index % 2 == 0;
    if (--left == 0) {
        index = (index + 1) % dashes->size();
    }
    return on;
}

void StepLine(LONG x0, LONG y0, LONG x1, LONG y1, bool last,
              const std::function<void(LONG, LONG)> &pel) {
    long dx = static_cast<long>(x1) - x0;
    long dy = -(static_cast<long>(y1) - y0); // X's frame
    unsigned octant = 0;
    long sx = 1, sy = 1;
    if (dx < 0) {
        dx = -dx;
        sx = -1;
        octant |= kXDecreasing;
    }
    if (dy < 0) {
        dy = -dy;
        sy = -1;
        octant |= kYDecreasing;
    }
    bool yMajor = !(dx > dy);
    if (yMajor) {
        octant |= kYMajor;
    }
    long major = yMajor ? dy : dx;
    long minor = yMajor ? dx : dy;
    long fix = (kBias >> octant) & 1;
    long e = 2 * minor - major - fix;
    long x = x0, y = -static_cast<long>(y0);
    for (long i = 0;; ++i) {
        if (i == major) {
            if (last) {
                pel(static_cast<LONG>(x), static_cast<LONG>(-y));
            }
            break;
        }
        pel(static_cast<LONG>(x), static_cast<LONG>(-y));
        if (e >= 0) {
            if (yMajor) {
                x += sx;
            } else {
                y += sy;
            }
            e += 2 * minor - 2 * major;
        } else {
            e += 2 * minor;
        }
        if (yMajor) {
            y += sy;
        } else {
            x += sx;
        }
    }
}

void CoverOutline(const std::vector<Figure> &figures, Mask *mask) {
    for (const Figure &f : figures) {
        size_t n = f.xy.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            size_t j = (i + 1) % n;
            LONG ax = static_cast<LONG>(std::lround(f.xy[2 * i]));
            LONG ay = static_cast<LONG>(std::lround(f.xy[2 * i + 1]));
            LONG bx = static_cast<LONG>(std::lround(f.xy[2 * j]));
            LONG by = static_cast<LONG>(std::lround(f.xy[2 * j + 1]));
            StepLine(ax, ay, bx, by, true, [&](LONG x, LONG y) { mask->Set(x, y); });
        }
    }
}

void DrawThinFigures(PresSpace &ps, const std::vector<Figure> &figures, bool closeAll) {
    if (ps.line.usType == LINETYPE_INVISIBLE) {
        return;
    }
    Target t;
    if (!MakeTarget(ps, t)) {
        return;
    }
    Paint paint;
    if (!BundlePaint(ps, t, ps.line.lColor, ps.line.lBackColor, ps.line.usMixMode,
                     ps.line.usBackMixMode, &paint)) {
        return;
    }
    Paint backPaint = paint;
    backPaint.fore = paint.back;
    backPaint.mix = paint.backMix;
    bool drawGaps = paint.backMix != BM_LEAVEALONE;
    for (const Figure &f : figures) {
        size_t n = f.xy.size() / 2;
        if (n == 0) {
            continue;
        }
        std::vector<POINTL> pts;
        for (size_t i = 0; i < n; ++i) {
            pts.push_back(POINTL{static_cast<LONG>(std::lround(f.xy[2 * i])),
                                 static_cast<LONG>(std::lround(f.xy[2 * i + 1]))});
        }
        if ((closeAll || f.closed) && n > 1 &&
            (pts.front().x != pts.back().x || pts.front().y != pts.back().y)) {
            pts.push_back(pts.front());
        }
        DashState dash;
        dash.dashes = &DashPattern(ps.line.usType);
        // Each pel once: every segment leaves out its start, except the first; a closed
        // figure leaves out its final pel, which is its first.
        bool closedLoop = pts.size() > 2 && pts.front().x == pts.back().x &&
                          pts.front().y == pts.back().y;
        auto plot = [&](LONG x, LONG y) {
            if (dash.On()) {
                PaintPel(t, x, y, paint);
            } else if (drawGaps) {
                PaintPel(t, x, y, backPaint);
            }
        };
        if (pts.size() == 1) {
            plot(pts[0].x, pts[0].y);
            continue;
        }
        bool first = true;
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            bool lastSeg = i + 2 == pts.size();
            bool skipFirst = !first;
            StepLine(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, !(lastSeg && closedLoop),
                     [&](LONG x, LONG y) {
                         if (skipFirst) {
                             skipFirst = false;
                             return;
                         }
                         plot(x, y);
                     });
            first = false;
        }
    }
}

} // namespace gpi
} // namespace host
