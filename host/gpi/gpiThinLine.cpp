// Thin lines: our own stepping, with the tie-breaking of X's thin lines, dash patterns of the
// line types, and thin outlines of figures drawn with each pel once.
#include "gpiCompositor.h"
#include "gpiShapes.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace gpi {

// Turns polylines and figure outlines into one-pel-wide lines by stepping each segment with
// LineSteps. DrawThinFigures rounds each figure to whole pels and passes it to
// ThinPainter::Polyline, which may run only after Begin has succeeded, since Begin sets the target
// and paints it uses. A DashState carries the line type's run lengths from segment to segment, so
// the pattern flows around corners. CoverOutline takes a separate path: it marks undashed outlines
// in a mask.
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
    // An empty pattern means unbroken, which is also the answer for numbers outside 0 to 9.
    return lineType >= 0 && lineType < 10 ? kTypes[lineType] : kSolid;
}

bool DashState::On() {
    if (dashes == nullptr || dashes->empty()) {
        return true;
    }
    if (left == 0) {
        left = (*dashes)[index];
    }
    // Even entries are dashes and odd ones gaps, so {1, 2} gives on, off, off, on. Each pattern
    // has an even number of entries, which keeps this true when index wraps.
    bool on = index % 2 == 0;
    if (--left == 0) {
        index = (index + 1) % dashes->size();
    }
    return on;
}

void DashState::Skip(long n) {
    if (dashes == nullptr || dashes->empty() || n <= 0) {
        return;
    }
    long period = 0;
    for (int d : *dashes) {
        period += d;
    }
    // Whole periods leave the state unchanged, so only the remainder is stepped: with {8, 4},
    // skipping 30 pels takes 6 calls.
    n %= period;
    while (n-- > 0) {
        On();
    }
}

void CoverOutline(const std::vector<Figure> &figures, Mask *mask) {
    for (const Figure &f : figures) {
        size_t n = f.xy.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // The wrap to point 0 adds the closing edge, whether or not the figure is marked
            // closed.
            size_t j = (i + 1) % n;
            LONG ax = static_cast<LONG>(std::lround(f.xy[2 * i]));
            LONG ay = static_cast<LONG>(std::lround(f.xy[2 * i + 1]));
            LONG bx = static_cast<LONG>(std::lround(f.xy[2 * j]));
            LONG by = static_cast<LONG>(std::lround(f.xy[2 * j + 1]));
            LineSteps s(ax, ay, bx, by);
            long lo = 0, hi = s.major;
            s.Window(RECTL{mask->x0, mask->y0, mask->x0 + mask->width, mask->y0 + mask->height},
                     &lo, &hi);
            s.Step(lo, hi, [&](LONG x, LONG y) { mask->Set(x, y); });
        }
    }
}

bool ThinPainter::Begin(PresSpace &space) {
    ps = &space;
    // The order matters: BundlePaint works on the target that MakeTarget has filled in.
    if (space.line.usType == LINETYPE_INVISIBLE || !MakeTarget(space, t) ||
        !BundlePaint(space, t, space.line.lColor, space.line.lBackColor, space.line.usMixMode,
                     space.line.usBackMixMode, &paint)) {
        return false;
    }
    backPaint = paint;
    backPaint.fore = paint.back;
    backPaint.mix = paint.backMix;
    drawGaps = paint.backMix != BM_LEAVEALONE;
    return true;
}

void ThinPainter::Polyline(const POINTL *pts, size_t n) {
    if (n == 0) {
        return;
    }
    DashState dash;
    dash.dashes = &DashPattern(ps->line.usType);
    bool solid = dash.dashes->empty();
    auto plot = [&](LONG x, LONG y) {
        // On() must run once for every pel, gaps included, or the pattern would drift.
        if (solid || dash.On()) {
            MixPel(t, x, y, paint);
        } else if (drawGaps) {
            MixPel(t, x, y, backPaint);
        }
    };
    if (n == 1) {
        plot(pts[0].x, pts[0].y);
        return;
    }
    // Each pel once: every segment leaves out its start, except the first; a closed figure
    // leaves out its final pel, which is its first.
    bool closedLoop = n > 2 && pts[0].x == pts[n - 1].x && pts[0].y == pts[n - 1].y;
    // Only the pels near the target are stepped; the dash pattern moves on over the others.
    RECTL box{0, 0, 0, 0};
    for (size_t c = 0; c < t.clip->size(); ++c) {
        const RECTL &r = (*t.clip)[c];
        if (c == 0) {
            box = r;
        } else {
            box.xLeft = std::min(box.xLeft, r.xLeft);
            box.yBottom = std::min(box.yBottom, r.yBottom);
            box.xRight = std::max(box.xRight, r.xRight);
            box.yTop = std::max(box.yTop, r.yTop);
        }
    }
    // Subtracting the target's origin brings the clip bounds into the coordinates of the points.
    box = RECTL{box.xLeft - t.ox, box.yBottom - t.oy, box.xRight - t.ox, box.yTop - t.oy};
    for (size_t i = 0; i + 1 < n; ++i) {
        bool lastSeg = i + 2 == n;
        LineSteps s(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
        long first = i > 0 ? 1 : 0;
        long last = lastSeg && closedLoop ? s.major - 1 : s.major;
        // A repeated point adds no pel, as the previous segment has already drawn it.
        if (i > 0 && s.major == 0) {
            continue;
        }
        long lo = first, hi = last;
        if (!t.clip->empty()) {
            s.Window(box, &lo, &hi);
        } else {
            // With no clip rectangles the range is made empty, so the whole segment is skipped
            // below.
            hi = lo - 1;
        }
        if (lo > hi) {
            dash.Skip(last - first + 1);
            continue;
        }
        // The two skips and the stepped pels together cover first to last. For 1 to 10 with window
        // 4 to 7, that is 3 + 4 + 3 = 10.
        dash.Skip(lo - first);
        s.Step(lo, hi, plot);
        dash.Skip(last - hi);
    }
}

void DrawThinFigures(PresSpace &ps, const std::vector<Figure> &figures, bool closeAll) {
    ThinPainter painter;
    if (!painter.Begin(ps)) {
        return;
    }
    std::vector<POINTL> pts;
    for (const Figure &f : figures) {
        size_t n = f.xy.size() / 2;
        pts.clear();
        for (size_t i = 0; i < n; ++i) {
            pts.push_back(POINTL{static_cast<LONG>(std::lround(f.xy[2 * i])),
                                 static_cast<LONG>(std::lround(f.xy[2 * i + 1]))});
        }
        // Closing is judged on rounded points, so ends that fall on the same pel get no extra
        // segment. A single point stays a single pel.
        if ((closeAll || f.closed) && n > 1 &&
            (pts.front().x != pts.back().x || pts.front().y != pts.back().y)) {
            pts.push_back(pts.front());
        }
        painter.Polyline(pts.data(), pts.size());
    }
}

} // namespace gpi
} // namespace host
