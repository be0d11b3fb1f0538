// Regions: sets of pels as disjoint bands of rectangles, their combinations (and, or, xor,
// difference), boxes, offsets and the GPI region calls over them.
#include "gpiCompositor.h"
#include "gpiState.h"

#include <algorithm>
#include <unordered_map>

namespace host {
namespace gpi {

namespace {

// Stores regions by handle and computes with them as lists of disjoint rectangles, left and bottom
// edges included, right and top edges excluded. Combine does the set arithmetic by sweeping
// horizontal bands, and creation, comparison, hit tests and clip changes are built on it. The
// exported calls take Lock, check the space and the handles, and then work on the stored region or
// on the space's own clip. A clip is a copy of a region, and changing it must be followed by
// MarkClipChanged so that MakeTarget rebuilds its list.
std::unordered_map<HRGN, Region> &Regions() {
    static auto *regions = new std::unordered_map<HRGN, Region>();
    return *regions;
}
HRGN nextRegion = 0x70001;

// The x intervals of a region inside the band [y0, y1), sorted and merged.
void BandIntervals(const Region &r, LONG y0, LONG y1, std::vector<std::pair<LONG, LONG>> &out) {
    out.clear();
    // The band edges come from all the rectangles of both operands, so a rectangle either spans a
    // band completely or misses it; testing for a full span is enough.
    for (const RECTL &rc : r.rects) {
        if (rc.yBottom <= y0 && rc.yTop >= y1) {
            out.emplace_back(rc.xLeft, rc.xRight);
        }
    }
    std::sort(out.begin(), out.end());
    size_t k = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        // Touching intervals join as well as overlapping ones: [0, 5) and [5, 9) become [0, 9).
        // The result is packed into the front of the same vector, with k never ahead of i.
        if (k > 0 && out[i].first <= out[k - 1].second) {
            out[k - 1].second = std::max(out[k - 1].second, out[i].second);
        } else {
            out[k++] = out[i];
        }
    }
    out.resize(k);
}

// The right end is excluded, so where two intervals meet the shared edge belongs to the right-hand
// one.
bool Inside(const std::vector<std::pair<LONG, LONG>> &iv, LONG x) {
    for (const auto &i : iv) {
        if (x >= i.first && x < i.second) {
            return true;
        }
    }
    return false;
}

// No mode yields true when both inputs are false, so the gaps outside both operands stay empty.
bool Apply(LONG mode, bool a, bool b) {
    switch (mode) {
    case CRGN_OR: return a || b;
    case CRGN_AND: return a && b;
    case CRGN_XOR: return a != b;
    case CRGN_DIFF: return a && !b;
    default: return a;
    }
}

// Builds the region band by band over the y edges of both operands, merging a band into the one
// below it when their intervals agree.
Region Combine(const Region &a, const Region &b, LONG mode) {
    // Every y edge starts a new band, since coverage can change only there. Removing duplicates
    // keeps bands from having zero height.
    std::vector<LONG> ys;
    for (const Region *r : {&a, &b}) {
        for (const RECTL &rc : r->rects) {
            ys.push_back(rc.yBottom);
            ys.push_back(rc.yTop);
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    std::vector<std::pair<LONG, LONG>> ia, ib, prev, cur;
    size_t prevStart = 0;
    LONG prevTop = 0;
    // With no edges, as for two empty operands, the loop does not run and the result is empty.
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        LONG y0 = ys[k], y1 = ys[k + 1];
        BandIntervals(a, y0, y1, ia);
        BandIntervals(b, y0, y1, ib);
        // Within a band, coverage changes only at these x edges, so testing the left end of a span
        // decides all of it. XOR of [0, 10) and [5, 15) tests 0, 5 and 10 and keeps [0, 5) and
        // [10, 15).
        std::vector<LONG> xs;
        for (const auto &i : ia) {
            xs.push_back(i.first);
            xs.push_back(i.second);
        }
        for (const auto &i : ib) {
            xs.push_back(i.first);
            xs.push_back(i.second);
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        cur.clear();
        for (size_t j = 0; j + 1 < xs.size(); ++j) {
            if (Apply(mode, Inside(ia, xs[j]), Inside(ib, xs[j]))) {
                // Neighbouring spans are joined, so equal coverage gives equal interval lists
                // whatever edges the operands had. The band comparison below relies on that.
                if (!cur.empty() && cur.back().second == xs[j]) {
                    cur.back().second = xs[j + 1];
                } else {
                    cur.emplace_back(xs[j], xs[j + 1]);
                }
            }
        }
        // An empty band ends the run: the next band must start new rectangles even if its
        // intervals match those below the gap.
        if (cur.empty()) {
            prev.clear();
            continue;
        }
        // Rectangles from prevStart on belong to the latest run, and an identical adjoining band
        // only raises their tops. For x 0 to 10, bands y 0 to 5 and 5 to 9 end as one rectangle
        // with top 9.
        if (!prev.empty() && prevTop == y0 && prev == cur) {
            for (size_t i = prevStart; i < out.rects.size(); ++i) {
                out.rects[i].yTop = y1;
            }
        } else {
            prevStart = out.rects.size();
            for (const auto &i : cur) {
                out.rects.push_back(RECTL{i.first, y0, i.second, y1});
            }
            prev = cur;
        }
        prevTop = y1;
    }
    return out;
}

bool ValidPs(HPS hps) { return FindPresSpace(hps) != nullptr; }

} // namespace

// Ignores rectangles without width or height and unites the others one at a time, so overlapping
// input still gives disjoint output. With a count of 0 the pointer is not read.
Region RegionFromRects(const RECTL *rects, size_t count) {
    Region r;
    for (size_t i = 0; i < count; ++i) {
        const RECTL &rc = rects[i];
        if (rc.xLeft < rc.xRight && rc.yBottom < rc.yTop) {
            Region one;
            one.rects.push_back(rc);
            r = r.Empty() ? one : Combine(r, one, CRGN_OR);
        }
    }
    return r;
}

// Copy is handled here because Combine has no case for it; the second operand is then ignored.
Region CombineRegions(const Region &a, const Region &b, LONG mode) {
    if (mode == CRGN_COPY) {
        return a;
    }
    return Combine(a, b, mode);
}

// All rectangles move alike, so they stay disjoint and in band order.
void OffsetRegion(Region &r, LONG dx, LONG dy) {
    for (RECTL &rc : r.rects) {
        rc.xLeft += dx;
        rc.xRight += dx;
        rc.yBottom += dy;
        rc.yTop += dy;
    }
}

RECTL RegionBox(const Region &r) {
    // The first rectangle seeds the box below, so an empty region needs its own answer, all zeros.
    if (r.Empty()) {
        return RECTL{0, 0, 0, 0};
    }
    RECTL box = r.rects[0];
    for (const RECTL &rc : r.rects) {
        box.xLeft = std::min(box.xLeft, rc.xLeft);
        box.yBottom = std::min(box.yBottom, rc.yBottom);
        box.xRight = std::max(box.xRight, rc.xRight);
        box.yTop = std::max(box.yTop, rc.yTop);
    }
    return box;
}

// Counting rectangles is enough because Combine merges what it can: two halves of a rectangle,
// side by side or stacked, are reported as RGN_RECT.
LONG RegionComplexity(const Region &r) {
    return r.Empty() ? RGN_NULL : r.rects.size() == 1 ? RGN_RECT : RGN_COMPLEX;
}

bool RegionContains(const Region &r, LONG x, LONG y) {
    for (const RECTL &rc : r.rects) {
        if (x >= rc.xLeft && x < rc.xRight && y >= rc.yBottom && y < rc.yTop) {
            return true;
        }
    }
    return false;
}

// The pointer stays good until that region is erased, even when others are added. Call with Lock
// held.
Region *FindRegion(HRGN hrgn) {
    auto it = Regions().find(hrgn);
    return it == Regions().end() ? nullptr : &it->second;
}

} // namespace gpi
} // namespace host

using namespace host::gpi;

extern "C" {

// The space is only checked for validity; the region is not tied to it and can be used with any
// other space.
HRGN GpiCreateRegion(HPS hps, LONG lCount, PRECTL arclRectangles) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!ValidPs(hps) || lCount < 0 || (lCount > 0 && arclRectangles == nullptr)) {
        return RGN_ERROR;
    }
    HRGN h = nextRegion++;
    Regions()[h] = RegionFromRects(arclRectangles, static_cast<size_t>(lCount));
    return h;
}

// A space that clips with this region keeps doing so, because it holds its own copy.
BOOL GpiDestroyRegion(HPS hps, HRGN hrgn) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!ValidPs(hps)) {
        return FALSE;
    }
    return Regions().erase(hrgn) != 0 ? TRUE : FALSE;
}

BOOL GpiSetRegion(HPS hps, HRGN hrgn, LONG lCount, PRECTL arclRectangles) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Region *r = FindRegion(hrgn);
    if (!ValidPs(hps) || r == nullptr || lCount < 0 || (lCount > 0 && arclRectangles == nullptr)) {
        return FALSE;
    }
    *r = RegionFromRects(arclRectangles, static_cast<size_t>(lCount));
    return TRUE;
}

LONG GpiCombineRegion(HPS hps, HRGN hrgnDest, HRGN hrgnSrc1, HRGN hrgnSrc2, LONG lMode) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Region *dest = FindRegion(hrgnDest);
    Region *a = FindRegion(hrgnSrc1);
    // Copy needs only the first source, so the second handle is not looked up and may be invalid.
    Region *b = lMode == CRGN_COPY ? a : FindRegion(hrgnSrc2);
    if (!ValidPs(hps) || dest == nullptr || a == nullptr || b == nullptr) {
        return RGN_ERROR;
    }
    if (lMode != CRGN_OR && lMode != CRGN_COPY && lMode != CRGN_XOR && lMode != CRGN_AND &&
        lMode != CRGN_DIFF) {
        return RGN_ERROR;
    }
    // The result is built separately before the destination changes, so the destination may also
    // be one of the sources.
    Region result = CombineRegions(*a, *b, lMode);
    *dest = std::move(result);
    return RegionComplexity(*dest);
}

LONG GpiQueryRegionBox(HPS hps, HRGN hrgn, PRECTL prclBound) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Region *r = FindRegion(hrgn);
    if (!ValidPs(hps) || r == nullptr || prclBound == nullptr) {
        return RGN_ERROR;
    }
    *prclBound = RegionBox(*r);
    return RegionComplexity(*r);
}

// Intersects first to find out whether anything overlaps, then subtracts the region to see whether
// anything sticks out. With a region of x 0 to 10, a rectangle of 5 to 15 leaves 10 to 15 over and
// is partial. A rectangle without area counts as outside.
LONG GpiRectInRegion(HPS hps, HRGN hrgn, PRECTL prclRect) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Region *r = FindRegion(hrgn);
    if (!ValidPs(hps) || r == nullptr || prclRect == nullptr) {
        return RRGN_ERROR;
    }
    Region probe = RegionFromRects(prclRect, 1);
    if (probe.Empty()) {
        return RRGN_OUTSIDE;
    }
    if (Combine(probe, *r, CRGN_AND).Empty()) {
        return RRGN_OUTSIDE;
    }
    return Combine(probe, *r, CRGN_DIFF).Empty() ? RRGN_INSIDE : RRGN_PARTIAL;
}

LONG GpiPtInRegion(HPS hps, HRGN hrgn, PPOINTL pptlPoint) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Region *r = FindRegion(hrgn);
    if (!ValidPs(hps) || r == nullptr || pptlPoint == nullptr) {
        return PRGN_ERROR;
    }
    // Right and top edges are excluded: in a region spanning x 0 to 10, a point at x = 10 is
    // outside.
    return RegionContains(*r, pptlPoint->x, pptlPoint->y) ? PRGN_INSIDE : PRGN_OUTSIDE;
}

BOOL GpiOffsetRegion(HPS hps, HRGN hrgn, PPOINTL pptlOffset) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Region *r = FindRegion(hrgn);
    if (!ValidPs(hps) || r == nullptr || pptlOffset == nullptr) {
        return FALSE;
    }
    OffsetRegion(*r, pptlOffset->x, pptlOffset->y);
    return TRUE;
}

BOOL GpiEqualRegion(HPS hps, HRGN hrgnSrc1, HRGN hrgnSrc2) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Region *a = FindRegion(hrgnSrc1);
    Region *b = FindRegion(hrgnSrc2);
    if (!ValidPs(hps) || a == nullptr || b == nullptr) {
        return FALSE;
    }
    // Regions are equal when no pel belongs to just one of them, so differently split rectangle
    // lists still compare equal.
    return Combine(*a, *b, CRGN_XOR).Empty() ? TRUE : FALSE;
}

// Copies out a stretch of the region's rectangles in the requested order. The start index counts
// from 1, so a long list can be fetched in pieces by advancing it by the number returned.
BOOL GpiQueryRegionRects(HPS hps, HRGN hrgn, PRECTL prclBound, PRGNRECT prgnrcControl,
                         PRECTL prclRect) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Region *r = FindRegion(hrgn);
    if (!ValidPs(hps) || r == nullptr || prgnrcControl == nullptr ||
        prgnrcControl->ircStart < 1) {
        return FALSE;
    }
    std::vector<RECTL> rects = r->rects;
    if (prclBound != nullptr) {
        // The bound cuts rectangles to its edges rather than merely selecting those that touch it.
        Region clipped = Combine(*r, RegionFromRects(prclBound, 1), CRGN_AND);
        rects = clipped.rects;
    }
    // Bands bottom-up or top-down, rectangles of a band left to right or right to left.
    ULONG dir = prgnrcControl->ulDirection;
    bool topDown = dir == RECTDIR_LFRT_TOPBOT || dir == RECTDIR_RTLF_TOPBOT;
    bool rightToLeft = dir == RECTDIR_RTLF_TOPBOT || dir == RECTDIR_RTLF_BOTTOP;
    // Rectangles of one band share their bottom edge, so comparing bottoms orders the bands and
    // comparing left edges orders the rectangles within one.
    std::sort(rects.begin(), rects.end(), [&](const RECTL &a, const RECTL &b) {
        if (a.yBottom != b.yBottom) {
            return topDown ? a.yBottom > b.yBottom : a.yBottom < b.yBottom;
        }
        return rightToLeft ? a.xLeft > b.xLeft : a.xLeft < b.xLeft;
    });
    ULONG start = prgnrcControl->ircStart - 1;
    ULONG n = 0;
    // Stops at the end of the list or at the caller's capacity. With 5 rectangles, a start of 4
    // and room for 4, two are copied; a start beyond the end returns none and still succeeds.
    for (ULONG i = start; i < rects.size() && n < prgnrcControl->crc; ++i, ++n) {
        // Checked inside the loop, so a null array is an error only when there is something to
        // store.
        if (prclRect == nullptr) {
            return FALSE;
        }
        prclRect[n] = rects[i];
    }
    prgnrcControl->crcReturned = n;
    return TRUE;
}

LONG GpiPaintRegion(HPS hps, HRGN hrgn) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    Region *r = FindRegion(hrgn);
    if (ps == nullptr || r == nullptr) {
        return GPI_ERROR;
    }
    Target t;
    // A space with nothing to draw on counts as success, with nothing painted.
    if (!MakeTarget(*ps, t)) {
        return GPI_OK;
    }
    Paint paint;
    Pattern pattern;
    if (!AreaPaint(*ps, t, &paint, &pattern)) {
        return GPI_ERROR;
    }
    // The rectangles are disjoint, so no pel is filled twice; with a mix such as XOR a second fill
    // would undo the first.
    for (const RECTL &rc : r->rects) {
        FillRect(t, rc, paint);
    }
    return GPI_OK;
}

LONG GpiSetClipRegion(HPS hps, HRGN hrgn, PHRGN phrgnOld) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr) {
        return RGN_ERROR;
    }
    Region *r = nullptr;
    if (hrgn != NULLHANDLE) {
        // Looked up before anything changes, so a bad handle leaves the current clip and the
        // caller's old-handle variable alone.
        r = FindRegion(hrgn);
        if (r == nullptr) {
            return RGN_ERROR;
        }
    }
    if (phrgnOld != nullptr) {
        *phrgnOld = ps->hasClip ? ps->clipHandle : NULLHANDLE;
    }
    ps->MarkClipChanged();
    // A null handle removes the clip; the space is then limited only by its bitmap or by the
    // visible part of its surface.
    if (r == nullptr) {
        ps->hasClip = false;
        ps->clip = Region();
        ps->clipHandle = NULLHANDLE;
        return RGN_RECT;
    }
    ps->hasClip = true;
    // Copied, so later changes to the region do not affect clipping until it is set again.
    ps->clip = *r;
    ps->clipHandle = hrgn;
    return RegionComplexity(ps->clip);
}

// Gives NULLHANDLE both without a clip and after a rectangle was intersected or excluded, since
// the clip then matches no region handle.
HRGN GpiQueryClipRegion(HPS hps) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr) {
        return HRGN_ERROR;
    }
    return ps->hasClip ? ps->clipHandle : NULLHANDLE;
}

LONG GpiOffsetClipRegion(HPS hps, PPOINTL pptlPoint) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || pptlPoint == nullptr) {
        return RGN_ERROR;
    }
    // An unlimited clip is the same wherever it is moved, so there is nothing to shift.
    if (!ps->hasClip) {
        return RGN_RECT;
    }
    OffsetRegion(ps->clip, pptlPoint->x, pptlPoint->y);
    ps->MarkClipChanged();
    return RegionComplexity(ps->clip);
}

LONG GpiQueryClipBox(HPS hps, PRECTL prclBound) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || prclBound == nullptr) {
        return RGN_ERROR;
    }
    Target t;
    // Uses the effective clip, which includes the pixel bounds and any visible region, not just
    // what the application set.
    if (!MakeTarget(*ps, t) || t.clip->empty()) {
        *prclBound = RECTL{0, 0, 0, 0};
        return RGN_NULL;
    }
    Region r;
    r.rects = *t.clip;
    RECTL box = RegionBox(r);
    *prclBound = RECTL{box.xLeft - t.ox, box.yBottom - t.oy, box.xRight - t.ox, box.yTop - t.oy};
    return RegionComplexity(r);
}

LONG GpiIntersectClipRectangle(HPS hps, PRECTL prclRectangle) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || prclRectangle == nullptr) {
        return RGN_ERROR;
    }
    Region rect = RegionFromRects(prclRectangle, 1);
    // Without a clip everything is visible, so the intersection is the rectangle itself. A
    // rectangle without area leaves an empty clip that hides all drawing.
    ps->clip = ps->hasClip ? Combine(ps->clip, rect, CRGN_AND) : rect;
    ps->MarkClipChanged();
    ps->hasClip = true;
    ps->clipHandle = NULLHANDLE;
    return RegionComplexity(ps->clip);
}

LONG GpiExcludeClipRectangle(HPS hps, PRECTL prclRectangle) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || prclRectangle == nullptr) {
        return RGN_ERROR;
    }
    Region rect = RegionFromRects(prclRectangle, 1);
    if (!ps->hasClip) {
        // Stands for the whole plane, since a difference needs something to subtract from. The
        // limits stay well below the 32-bit maximum, leaving room for MakeTarget to add the origin
        // before it cuts the clip to the pixels.
        RECTL all{-0x7FFFFFF, -0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF};
        ps->clip = RegionFromRects(&all, 1);
    }
    // Cutting a small square out of the whole plane leaves four rectangles, below, left, right and
    // above, so the result is RGN_COMPLEX.
    ps->clip = Combine(ps->clip, rect, CRGN_DIFF);
    ps->MarkClipChanged();
    ps->hasClip = true;
    ps->clipHandle = NULLHANDLE;
    return RegionComplexity(ps->clip);
}

} // extern "C"
