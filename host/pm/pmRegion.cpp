// Regions as lists of disjoint rectangles: adding splits the new rectangle around the ones
// already held, subtracting cuts each held rectangle into at most four pieces.
#include "pmRegion.h"

#include <algorithm>

namespace host {
namespace pm {

// Does set arithmetic on pels held as a list of rectangles. Cut does the central work: Add passes
// the new rectangle through it against the held ones, and Subtract passes each held one through it
// against the rectangle to remove. Neighbouring rectangles are not merged, so the same area can be
// held as different lists.
bool RectEmpty(const RECTL &r) { return r.xRight <= r.xLeft || r.yTop <= r.yBottom; }

RECTL RectIntersect(const RECTL &a, const RECTL &b) {
    RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
            std::min(a.yTop, b.yTop)};
    if (RectEmpty(r)) {
        // Rectangles that miss each other can give crossed edges, so an empty result becomes the
        // one all-zero form.
        r = RECTL{0, 0, 0, 0};
    }
    return r;
}

namespace {

// Appends the parts of r outside cut.
void Cut(const RECTL &r, const RECTL &cut, std::vector<RECTL> &out) {
    RECTL i = RectIntersect(r, cut);
    if (RectEmpty(i)) {
        // Without overlap r is kept whole; the zeroed i must not reach the edge comparisons below.
        out.push_back(r);
        return;
    }
    // The pieces above and below take the full width of r, those left and right only the height of
    // the overlap, so no corner is emitted twice. Cutting (4,4)-(6,6) from (0,0)-(10,10) leaves 40
    // + 40 + 8 + 8 = 96 pels.
    if (r.yTop > i.yTop) {
        out.push_back(RECTL{r.xLeft, i.yTop, r.xRight, r.yTop});
    }
    if (i.yBottom > r.yBottom) {
        out.push_back(RECTL{r.xLeft, r.yBottom, r.xRight, i.yBottom});
    }
    if (i.xLeft > r.xLeft) {
        out.push_back(RECTL{r.xLeft, i.yBottom, i.xLeft, i.yTop});
    }
    if (r.xRight > i.xRight) {
        out.push_back(RECTL{i.xRight, i.yBottom, r.xRight, i.yTop});
    }
}

} // namespace

Region::Region(const RECTL &rect) {
    if (!RectEmpty(rect)) {
        rects_.push_back(rect);
    }
}

RECTL Region::Bounds() const {
    if (rects_.empty()) {
        return RECTL{0, 0, 0, 0};
    }
    RECTL b = rects_.front();
    for (const RECTL &r : rects_) {
        b.xLeft = std::min(b.xLeft, r.xLeft);
        b.yBottom = std::min(b.yBottom, r.yBottom);
        b.xRight = std::max(b.xRight, r.xRight);
        b.yTop = std::max(b.yTop, r.yTop);
    }
    return b;
}

bool Region::Contains(LONG x, LONG y) const {
    for (const RECTL &r : rects_) {
        if (x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop) {
            return true;
        }
    }
    return false;
}

long long Region::Area() const {
    long long area = 0;
    for (const RECTL &r : rects_) {
        // The rectangles are disjoint, so a plain sum counts each pel once.
        area += static_cast<long long>(r.xRight - r.xLeft) * (r.yTop - r.yBottom);
    }
    return area;
}

bool Region::Equals(const Region &other) const {
    // The lists may differ in order and splits for the same area, so the regions are equal when
    // neither has a pel the other lacks.
    Region a = *this;
    a.Subtract(other);
    Region b = other;
    b.Subtract(*this);
    return a.Empty() && b.Empty();
}

void Region::Add(const RECTL &rect) {
    if (RectEmpty(rect)) {
        return;
    }
    // Holds what is still uncovered of the new rectangle. With (0,0)-(10,10) held, adding
    // (5,0)-(15,10) appends only (10,0)-(15,10).
    std::vector<RECTL> pieces{rect};
    for (const RECTL &held : rects_) {
        std::vector<RECTL> next;
        for (const RECTL &piece : pieces) {
            Cut(piece, held, next);
        }
        pieces.swap(next);
        if (pieces.empty()) {
            return;
        }
    }
    rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::Add(const Region &other) {
    for (const RECTL &r : other.rects_) {
        Add(r);
    }
}

void Region::Subtract(const RECTL &rect) {
    if (RectEmpty(rect) || rects_.empty()) {
        return;
    }
    std::vector<RECTL> out;
    for (const RECTL &r : rects_) {
        Cut(r, rect, out);
    }
    rects_.swap(out);
}

void Region::Subtract(const Region &other) {
    for (const RECTL &r : other.rects_) {
        Subtract(r);
    }
}

void Region::Intersect(const RECTL &rect) {
    std::vector<RECTL> out;
    for (const RECTL &r : rects_) {
        RECTL i = RectIntersect(r, rect);
        if (!RectEmpty(i)) {
            out.push_back(i);
        }
    }
    rects_.swap(out);
}

void Region::Intersect(const Region &other) {
    // Both lists are disjoint, so the pairwise overlaps are too and need no cutting.
    std::vector<RECTL> out;
    for (const RECTL &r : rects_) {
        for (const RECTL &o : other.rects_) {
            RECTL i = RectIntersect(r, o);
            if (!RectEmpty(i)) {
                out.push_back(i);
            }
        }
    }
    rects_.swap(out);
}

void Region::Offset(LONG dx, LONG dy) {
    for (RECTL &r : rects_) {
        r.xLeft += dx;
        r.xRight += dx;
        r.yBottom += dy;
        r.yTop += dy;
    }
}

} // namespace pm
} // namespace host
