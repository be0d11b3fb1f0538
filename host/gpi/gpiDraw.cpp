// Drawing primitives: position, lines, boxes, pels, arcs, polygons, areas and paths, and the
// rectangle fill of windows; outside a path or an area lines are thin, fills come from
// coverage masks painted with the area attributes.
#include "gpiCompositor.h"
#include "gpiShapes.h"
#include "gpiState.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace host::gpi;

constexpr double kPi = 3.14159265358979323846;

// A finished path no longer collects: between GpiEndPath and the call that uses the path, drawing
// goes to the target again.
bool Building(const PresSpace &ps) { return ps.inArea || (ps.inPath && !ps.pathDone); }

// A new figure starts at the current position, so callers must add their points before they move
// ps.pos. The reference points into the vector and is good only until another figure is pushed.
Figure &CurrentFigure(PresSpace &ps) {
    if (ps.figures.empty() || ps.figures.back().closed) {
        Figure f;
        f.xy = {double(ps.pos.x), double(ps.pos.y)};
        ps.figures.push_back(f);
    }
    return ps.figures.back();
}

void AddPoint(PresSpace &ps, double x, double y) {
    Figure &f = CurrentFigure(ps);
    f.xy.push_back(x);
    f.xy.push_back(y);
}

void ThinPolyline(PresSpace &ps, const std::vector<double> &xy) {
    Figure f;
    f.xy = xy;
    DrawThinFigures(ps, {f}, false);
}

// Paints a mask with the area attributes of the space.
void PaintArea(PresSpace &ps, const Mask &mask) {
    // The coverage functions leave the mask empty when they refuse the bounds, so there is nothing
    // to paint.
    if (mask.bits.empty()) {
        return;
    }
    Target t;
    if (!MakeTarget(ps, t)) {
        return;
    }
    Paint paint;
    // The pattern is declared beside the paint because the paint may point to it; both must live
    // until PaintMask returns.
    Pattern pattern;
    if (!AreaPaint(ps, t, &paint, &pattern)) {
        return;
    }
    PaintMask(t, mask.x0, mask.y0, mask.width, mask.height, mask.bits.data(), paint);
}

// Fills figures: with the boundary pels when inclusive, then the outline in the line
// attributes when asked.
void FillFigures(PresSpace &ps, const std::vector<Figure> &figures, bool winding, bool inclusive,
                 bool boundary) {
    Target t;
    if (!MakeTarget(ps, t) || t.clip->empty()) {
        return;
    }
    // The limit is in device coordinates, like the figures, and keeps the mask to the part that
    // can show.
    RECTL limit = ClipBox(t);
    Mask mask;
    CoverFill(figures, winding, limit, &mask);
    if (inclusive && !mask.bits.empty()) {
        // The boundary pels join the interior in one mask, so a pel in both is mixed once.
        // Painting them separately would undo an XOR where they meet.
        CoverOutline(figures, &mask);
    } else if (inclusive) {
        // Degenerate figures (lines, points) still cover their boundary.
        double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
        // CoverFill leaves no mask when there are no points, when coordinates pass its limit, when
        // the box misses the clip or when it holds too many pels. The box is then measured from
        // the points alone. With no points x0 stays above x1 and the test below fails.
        for (const Figure &f : figures) {
            for (size_t i = 0; i + 1 < f.xy.size(); i += 2) {
                x0 = std::min(x0, f.xy[i]);
                x1 = std::max(x1, f.xy[i]);
                y0 = std::min(y0, f.xy[i + 1]);
                y1 = std::max(y1, f.xy[i + 1]);
            }
        }
        x0 = std::max(x0, double(limit.xLeft) - 1);
        y0 = std::max(y0, double(limit.yBottom) - 1);
        x1 = std::min(x1, double(limit.xRight) + 1);
        y1 = std::min(y1, double(limit.yTop) + 1);
        if (x0 <= x1 && y0 <= y1 && (x1 - x0 + 1) * (y1 - y0 + 1) < 64.0 * 1024 * 1024) {
            // One spare pel is kept on each side for the outline: points from x = 10 to x = 20
            // give x0 = 9 and width 13, so columns 9 to 21.
            mask.x0 = static_cast<LONG>(std::floor(x0)) - 1;
            mask.y0 = static_cast<LONG>(std::floor(y0)) - 1;
            mask.width = static_cast<LONG>(std::ceil(x1) - std::floor(x0)) + 3;
            mask.height = static_cast<LONG>(std::ceil(y1) - std::floor(y0)) + 3;
            mask.bits.assign(static_cast<size_t>(mask.width) * mask.height, 0);
            CoverOutline(figures, &mask);
        }
    }
    PaintArea(ps, mask);
    // The outline comes after the fill so that its pels lie on top.
    if (boundary) {
        DrawThinFigures(ps, figures, true);
    }
}

// Points of an arc of the space's arc parameters round the centre, from start to start + sweep
// degrees; P, Q, R, S map the unit circle (x = P cos + R sin, y = S cos + Q sin).
void ArcPoints(const PresSpace &ps, double cx, double cy, double mult, double start, double sweep,
               std::vector<double> &xy) {
    // |P| + |R| and |Q| + |S| bound how far the curve can reach on each axis, and the larger one
    // sets the number of steps.
    double rx = std::fabs(ps.arc.lP) + std::fabs(ps.arc.lR);
    double ry = std::fabs(ps.arc.lQ) + std::fabs(ps.arc.lS);
    double radius = std::max(rx, ry) * std::fabs(mult);
    // A full turn takes four steps for each pel of radius and at least 16: radius 10 gives 40
    // steps, and a sweep of 90 degrees gives 10 of them.
    int steps = static_cast<int>(std::ceil(std::fabs(sweep) / 360.0 * std::max(16.0, radius * 4)));
    // At least one step avoids dividing by zero when the sweep is 0.
    steps = std::max(1, std::min(steps, 4096));
    // Both ends are included, so at least two points are added. GpiPartialArc reads the last one
    // without a check, and GpiFullArc drops it.
    for (int i = 0; i <= steps; ++i) {
        double a = (start + sweep * i / steps) * kPi / 180.0;
        double c = std::cos(a), s = std::sin(a);
        // With P = Q = 1, R = S = 0, mult 10 and centre (50, 50), 0 degrees gives (60, 50) and 90
        // degrees (50, 60): anticlockwise, as y grows upwards.
        xy.push_back(cx + mult * (ps.arc.lP * c + ps.arc.lR * s));
        xy.push_back(cy + mult * (ps.arc.lS * c + ps.arc.lQ * s));
    }
}

// The low 16 bits are the fraction: 0x18000 is 1.5.
double Fixed(FIXED f) { return f / 65536.0; }

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
LONG Round(double v) { return static_cast<LONG>(std::lround(v)); }

// The figures of the space's finished path (the only path id is 1), which ends the path; null
// when there is no such space or no finished path. The caller holds the lock.
PresSpacePtr TakeFinishedPath(HPS hps, LONG lPath, std::vector<Figure> *figures) {
    PresSpacePtr ps = FindPresSpace(hps);
    // A refused call changes nothing, so a path still being built goes on collecting.
    if (ps == nullptr || lPath != 1 || !ps->inPath || !ps->pathDone) {
        return nullptr;
    }
    // The callers pass an empty vector, so the swap also empties the space's own list.
    figures->swap(ps->figures);
    ps->inPath = ps->pathDone = false;
    return ps;
}

} // namespace

extern "C" {

BOOL GpiMove(HPS hps, PPOINTL pptlPoint) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || pptlPoint == nullptr) {
        return FALSE;
    }
    ps->pos = *pptlPoint;
    if (Building(*ps)) {
        // A move inside an area closes the figure before it, since an area is made of closed
        // outlines. In a path the figure stays open and is later stroked without a closing line.
        if (!ps->figures.empty() && !ps->figures.back().closed && ps->inArea) {
            ps->figures.back().closed = true;
        }
        // The figure is opened at once with its start point, so the next AddPoint continues it.
        Figure f;
        f.xy = {double(pptlPoint->x), double(pptlPoint->y)};
        ps->figures.push_back(f);
    }
    return TRUE;
}

LONG GpiLine(HPS hps, PPOINTL pptlEndPoint) {
    if (pptlEndPoint == nullptr) {
        return GPI_ERROR;
    }
    return GpiPolyLine(hps, 1, pptlEndPoint);
}

LONG GpiPolyLine(HPS hps, LONG lCount, PPOINTL aptlPoints) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || lCount < 0 || (lCount > 0 && aptlPoints == nullptr)) {
        return GPI_ERROR;
    }
    // No points is a success that leaves the position alone. It must be settled here, because the
    // last point is read below.
    if (lCount == 0) {
        return GPI_OK;
    }
    if (Building(*ps)) {
        // The position is still the old one here, so the first AddPoint can start a figure from
        // it.
        for (LONG i = 0; i < lCount; ++i) {
            AddPoint(*ps, aptlPoints[i].x, aptlPoints[i].y);
        }
    } else {
        ThinPainter painter;
        // When painting cannot begin, nothing is drawn, yet the position still moves and the call
        // succeeds.
        if (painter.Begin(*ps)) {
            if (lCount == 1) {
                POINTL two[2] = {ps->pos, aptlPoints[0]};
                painter.Polyline(two, 2);
            } else {
                std::vector<POINTL> pts(aptlPoints, aptlPoints + lCount);
                // The line starts at the current position, so three points give three segments.
                pts.insert(pts.begin(), ps->pos);
                painter.Polyline(pts.data(), pts.size());
            }
        }
    }
    ps->pos = aptlPoints[lCount - 1];
    return GPI_OK;
}

LONG GpiBox(HPS hps, LONG lControl, PPOINTL pptlPoint, LONG lHRound, LONG lVRound) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || pptlPoint == nullptr || lControl < DRO_FILL || lControl > DRO_OUTLINEFILL ||
        lHRound < 0 || lVRound < 0) {
        return GPI_ERROR;
    }
    // The corners may come in any order; sorting them lets the code below take x0, y0 as bottom
    // left.
    LONG x0 = std::min(ps->pos.x, pptlPoint->x), x1 = std::max(ps->pos.x, pptlPoint->x);
    LONG y0 = std::min(ps->pos.y, pptlPoint->y), y1 = std::max(ps->pos.y, pptlPoint->y);
    Figure f;
    f.closed = true;
    // The rounding values are whole axes of the corner ellipse, so they are halved, then held to
    // half a side so that opposite corners meet but do not cross. A box 100 wide with lHRound 300
    // gets rx = 50.
    double rx = std::min<double>(lHRound / 2.0, (x1 - x0) / 2.0);
    double ry = std::min<double>(lVRound / 2.0, (y1 - y0) / 2.0);
    if (rx > 0 && ry > 0) {
        // Rounded corners: quarter ellipses joined by the straight sides.
        double cxs[4] = {x1 - rx, x0 + rx, x0 + rx, x1 - rx};
        double cys[4] = {y1 - ry, y1 - ry, y0 + ry, y0 + ry};
        // Quarter q starts at q * 90 degrees, and the centres are listed in that order: top right,
        // top left, bottom left, bottom right. The side between two corners is the step from the
        // last point of one quarter to the first of the next.
        for (int q = 0; q < 4; ++q) {
            int steps = std::max(4, static_cast<int>(std::max(rx, ry)));
            for (int i = 0; i <= steps; ++i) {
                double a = (q * 90.0 + 90.0 * i / steps) * kPi / 180.0;
                f.xy.push_back(cxs[q] + rx * std::cos(a));
                f.xy.push_back(cys[q] + ry * std::sin(a));
            }
        }
    } else {
        f.xy = {double(x0), double(y0), double(x1), double(y0), double(x1), double(y1),
                double(x0), double(y1)};
    }
    if (Building(*ps)) {
        // As in GpiMove, an unfinished figure is closed in an area and left open in a path. The
        // box is a figure of its own and does not move the position.
        if (!ps->figures.empty() && !ps->figures.back().closed) {
            ps->figures.back().closed = ps->inArea;
        }
        ps->figures.push_back(f);
        return GPI_OK;
    }
    if (lControl & DRO_FILL) {
        if (rx > 0 && ry > 0) {
            FillFigures(*ps, {f}, false, true, false);
        } else {
            Target t;
            Paint paint;
            Pattern pattern;
            if (MakeTarget(*ps, t) && AreaPaint(*ps, t, &paint, &pattern)) {
                // FillRect leaves out the right and top edges but a box includes its boundary,
                // hence the added 1: corners (10, 10) and (20, 20) fill 11 by 11 pels.
                FillRect(t, RECTL{x0, y0, x1 + 1, y1 + 1}, paint);
            }
        }
    }
    if (lControl & DRO_OUTLINE) {
        DrawThinFigures(*ps, {f}, true);
    }
    return GPI_OK;
}

LONG GpiSetPel(HPS hps, PPOINTL pptlPoint) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || pptlPoint == nullptr) {
        return GPI_ERROR;
    }
    Target t;
    Paint paint;
    // The pel takes the colours and mixes of the line attributes, not of the area. If there is no
    // target or no paint, nothing is drawn and the call still succeeds.
    if (MakeTarget(*ps, t) && BundlePaint(*ps, t, ps->line.lColor, ps->line.lBackColor,
                                          ps->line.usMixMode, ps->line.usBackMixMode, &paint)) {
        PaintPel(t, pptlPoint->x, pptlPoint->y, paint);
    }
    return GPI_OK;
}

LONG GpiQueryPel(HPS hps, PPOINTL pptlPoint) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || pptlPoint == nullptr) {
        return GPI_ALTERROR;
    }
    Target t;
    if (!MakeTarget(*ps, t)) {
        return GPI_ALTERROR;
    }
    // The range is checked before the origin is added so that the sum cannot overflow; ToPixels
    // holds its edges to the same bound.
    if (pptlPoint->x < -(1L << 40) || pptlPoint->x > (1L << 40) || pptlPoint->y < -(1L << 40) ||
        pptlPoint->y > (1L << 40)) {
        return GPI_ALTERROR;
    }
    LONG x = pptlPoint->x + t.ox, y = pptlPoint->y + t.oy;
    // A pel outside the clip is an error, not a colour. The test must come before the read below,
    // which indexes the row directly.
    bool inside = false;
    for (const RECTL &c : *t.clip) {
        if (x >= c.xLeft && x < c.xRight && y >= c.yBottom && y < c.yTop) {
            inside = true;
            break;
        }
    }
    if (!inside) {
        return GPI_ALTERROR;
    }
    return PixelToColor(*ps, *t.px, t.px->Row(y)[x]);
}

LONG GpiPartialArc(HPS hps, PPOINTL pptlCenter, FIXED fxMultiplier, FIXED fxStartAngle,
                   FIXED fxSweepAngle) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || pptlCenter == nullptr || fxMultiplier < 0 || fxStartAngle < 0 ||
        fxSweepAngle < 0) {
        return GPI_ERROR;
    }
    std::vector<double> arc;
    ArcPoints(*ps, pptlCenter->x, pptlCenter->y, Fixed(fxMultiplier), Fixed(fxStartAngle),
              Fixed(fxSweepAngle), arc);
    // ArcPoints always adds the end of the sweep last, so this is where the arc stops and where
    // the position goes.
    POINTL end{Round(arc[arc.size() - 2]), Round(arc[arc.size() - 1])};
    // A figure keeps the fractions of the points for later filling or stroking. The first AddPoint
    // also joins the current position to the start of the arc.
    if (Building(*ps)) {
        for (size_t i = 0; i + 1 < arc.size(); i += 2) {
            AddPoint(*ps, arc[i], arc[i + 1]);
        }
    } else {
        // The connecting line from the current position belongs to the arc, and the points are
        // rounded to whole pels for thin lines.
        std::vector<double> xy = {double(ps->pos.x), double(ps->pos.y)};
        for (size_t i = 0; i + 1 < arc.size(); i += 2) {
            xy.push_back(std::round(arc[i]));
            xy.push_back(std::round(arc[i + 1]));
        }
        ThinPolyline(*ps, xy);
    }
    ps->pos = end;
    return GPI_OK;
}

LONG GpiFullArc(HPS hps, LONG lControl, FIXED fxMultiplier) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || lControl < DRO_FILL || lControl > DRO_OUTLINEFILL || fxMultiplier < 0) {
        return GPI_ERROR;
    }
    Figure f;
    f.closed = true;
    ArcPoints(*ps, ps->pos.x, ps->pos.y, Fixed(fxMultiplier), 0, 360, f.xy);
    // After 360 degrees the last point repeats the first. It is dropped because the closed figure
    // already joins its ends.
    f.xy.resize(f.xy.size() - 2);
    if (Building(*ps)) {
        ps->figures.push_back(f);
        return GPI_OK;
    }
    // The fill comes first because it uses the exact points; rounding for the thin outline then
    // changes f in place. The position stays at the centre.
    if (lControl & DRO_FILL) {
        FillFigures(*ps, {f}, false, true, false);
    }
    if (lControl & DRO_OUTLINE) {
        for (size_t i = 0; i < f.xy.size(); ++i) {
            f.xy[i] = std::round(f.xy[i]);
        }
        DrawThinFigures(*ps, {f}, true);
    }
    return GPI_OK;
}

LONG GpiPolygons(HPS hps, ULONG ulCount, PPOLYGON paplgn, ULONG flOptions, ULONG flModel) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || (ulCount > 0 && paplgn == nullptr) || (flModel & ~POLYGON_EXCL) != 0) {
        return GPI_ERROR;
    }
    std::vector<Figure> figures;
    POINTL last = ps->pos;
    for (ULONG i = 0; i < ulCount; ++i) {
        if (paplgn[i].ulPoints > 0 && paplgn[i].aPointl == nullptr) {
            return GPI_ERROR;
        }
        Figure f;
        f.closed = true;
        // The first polygon starts at the current position, the others at their own first point.
        // With the position at (0, 0), a first polygon listing (10, 0) and (10, 10) is a triangle.
        if (i == 0) {
            f.xy = {double(ps->pos.x), double(ps->pos.y)};
        }
        for (ULONG k = 0; k < paplgn[i].ulPoints; ++k) {
            f.xy.push_back(paplgn[i].aPointl[k].x);
            f.xy.push_back(paplgn[i].aPointl[k].y);
            // This ends as the last point of the last polygon that has any, and stays the old
            // position if none has.
            last = paplgn[i].aPointl[k];
        }
        figures.push_back(f);
    }
    // Polygons cannot be part of an area or a path. The refusal comes before anything is painted
    // or moved.
    if (Building(*ps)) {
        return GPI_ERROR;
    }
    // The boundary pels are filled unless POLYGON_EXCL is given.
    FillFigures(*ps, figures, (flOptions & POLYGON_WINDING) != 0, (flModel & POLYGON_EXCL) == 0,
                (flOptions & POLYGON_BOUNDARY) != 0);
    ps->pos = last;
    return GPI_OK;
}

BOOL GpiBeginArea(HPS hps, ULONG flOptions) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    // Areas do not nest, and an area cannot start while a path is being collected, because both
    // gather into ps->figures.
    if (ps == nullptr || ps->inArea || (ps->inPath && !ps->pathDone)) {
        return FALSE;
    }
    ps->inArea = true;
    // The options are kept until GpiEndArea, which chooses the fill rule and the boundary from
    // them.
    ps->areaOptions = flOptions;
    ps->figures.clear();
    return TRUE;
}

LONG GpiEndArea(HPS hps) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || !ps->inArea) {
        return GPI_ERROR;
    }
    std::vector<Figure> figures;
    figures.swap(ps->figures);
    ps->inArea = false;
    // The last figure has no later move to close it. Closing here also gives the boundary its
    // final side.
    for (Figure &f : figures) {
        f.closed = true;
    }
    FillFigures(*ps, figures, (ps->areaOptions & BA_WINDING) != 0,
                (ps->areaOptions & BA_EXCL) == 0, (ps->areaOptions & BA_BOUNDARY) != 0);
    return GPI_OK;
}

BOOL GpiBeginPath(HPS hps, LONG lPath) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    // A finished path that was never used does not block a new one; its figures are dropped below.
    if (ps == nullptr || lPath != 1 || ps->inArea || (ps->inPath && !ps->pathDone)) {
        return FALSE;
    }
    ps->inPath = true;
    ps->pathDone = false;
    ps->figures.clear();
    return TRUE;
}

BOOL GpiEndPath(HPS hps) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || !ps->inPath || ps->pathDone) {
        return FALSE;
    }
    // The figures stay in the space until TakeFinishedPath hands them to a stroke, fill or outline
    // call.
    ps->pathDone = true;
    return TRUE;
}

BOOL GpiCloseFigure(HPS hps) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || !Building(*ps) || ps->figures.empty()) {
        return FALSE;
    }
    Figure &f = ps->figures.back();
    f.closed = true;
    // The position goes back to the start of the figure, rounded because figures hold fractions.
    // The next line finds the figure closed and opens a new one from there.
    if (f.xy.size() >= 2) {
        ps->pos = POINTL{Round(f.xy[0]), Round(f.xy[1])};
    }
    return TRUE;
}

LONG GpiStrokePath(HPS hps, LONG lPath, ULONG flOptions) {
    (void)flOptions;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    std::vector<Figure> figures;
    PresSpacePtr ps = TakeFinishedPath(hps, lPath, &figures);
    if (ps == nullptr) {
        return GPI_ERROR;
    }
    // The path has already been taken, so an invisible line uses it up as well.
    if (ps->line.usType == LINETYPE_INVISIBLE) {
        return GPI_OK;
    }
    if (ps->line.lGeomWidth <= 1) {
        DrawThinFigures(*ps, figures, false);
        return GPI_OK;
    }
    // A wide line is painted with the area pattern in the line colours and mix.
    Target t;
    if (!MakeTarget(*ps, t) || t.clip->empty()) {
        return GPI_OK;
    }
    Mask mask;
    CoverStroke(figures, ps->line, ClipBox(t), &mask);
    if (mask.bits.empty()) {
        return GPI_OK;
    }
    Paint paint;
    Pattern pattern;
    // AreaPaint supplies the pattern, then BundlePaint puts the line's foreground over the same
    // paint. The background colour and mix remain those of the area. The pattern is attached last
    // so that it holds whatever BundlePaint wrote.
    if (AreaPaint(*ps, t, &paint, &pattern) &&
        BundlePaint(*ps, t, ps->line.lColor, ps->area.lBackColor, ps->line.usMixMode,
                    ps->area.usBackMixMode, &paint)) {
        paint.pattern = &pattern;
        PaintMask(t, mask.x0, mask.y0, mask.width, mask.height, mask.bits.data(), paint);
    }
    return GPI_OK;
}

LONG GpiFillPath(HPS hps, LONG lPath, LONG lOptions) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    std::vector<Figure> figures;
    PresSpacePtr ps = TakeFinishedPath(hps, lPath, &figures);
    if (ps == nullptr) {
        return GPI_ERROR;
    }
    // The boundary pels are included unless FPATH_EXCL is given, and no outline is drawn in the
    // line attributes.
    FillFigures(*ps, figures, (lOptions & FPATH_WINDING) != 0, (lOptions & FPATH_EXCL) == 0,
                false);
    return GPI_OK;
}

LONG GpiOutlinePath(HPS hps, LONG lPath, LONG lOptions) {
    (void)lOptions;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    std::vector<Figure> figures;
    PresSpacePtr ps = TakeFinishedPath(hps, lPath, &figures);
    if (ps == nullptr) {
        return GPI_ERROR;
    }
    // The outline is thin whatever lGeomWidth is, unlike GpiStrokePath, which widens lines above
    // 1.
    DrawThinFigures(*ps, figures, false);
    return GPI_OK;
}

BOOL GpiErase(HPS hps) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr) {
        return FALSE;
    }
    Target t;
    if (MakeTarget(*ps, t)) {
        Paint paint;
        RawColor(*ps, *t.px, CLR_BACKGROUND, true, &paint.fore);
        // The whole target in device coordinates: with t.ox = 100 and a width of 640 it runs from
        // -100 to 540, which ToPixels turns back into 0 to 640. The clip still applies.
        FillRect(t, RECTL{-t.ox, -t.oy, t.px->width - t.ox, t.px->height - t.oy}, paint);
    }
    return TRUE;
}

BOOL WinFillRect(HPS hps, PRECTL prcl, LONG lColor) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || prcl == nullptr) {
        return FALSE;
    }
    Target t;
    // With no target there is nothing to paint, which counts as success; a colour that cannot be
    // resolved is a failure.
    if (!MakeTarget(*ps, t)) {
        return TRUE;
    }
    Paint paint;
    if (!RawColor(*ps, *t.px, lColor, false, &paint.fore)) {
        return FALSE;
    }
    // The foreground mix is taken from the area attributes but their pattern is not asked for. The
    // right and top edges of prcl are left out, unlike the edges of a GpiBox.
    paint.mix = ps->area.usMixMode == FM_DEFAULT ? FM_OVERPAINT : ps->area.usMixMode;
    FillRect(t, *prcl, paint);
    return TRUE;
}

} // extern "C"
