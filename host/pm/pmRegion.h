// Regions of the window layer: sets of pels as disjoint rectangles, with the set operations
// that visible regions, update regions and scrolling need. Coordinates grow right and up.
#ifndef HOST_PM_REGION_H
#define HOST_PM_REGION_H

#include "os2pm.h"

#include <vector>

namespace host {
namespace pm {

// A rectangle covers the pels x in [xLeft, xRight) and y in [yBottom, yTop).
bool RectEmpty(const RECTL &r);
RECTL RectIntersect(const RECTL &a, const RECTL &b);

class Region {
  public:
    Region() = default;
    explicit Region(const RECTL &rect);

    bool Empty() const { return rects_.empty(); }
    // The rectangles, disjoint, none empty, in no particular order.
    const std::vector<RECTL> &Rects() const { return rects_; }
    // The smallest rectangle holding the region; all zero when it is empty.
    RECTL Bounds() const;
    bool Contains(LONG x, LONG y) const;
    // Number of pels (for tests and comparisons).
    long long Area() const;
    bool Equals(const Region &other) const;

    void Clear() { rects_.clear(); }
    void Add(const RECTL &rect);
    void Add(const Region &other);
    void Subtract(const RECTL &rect);
    void Subtract(const Region &other);
    void Intersect(const RECTL &rect);
    void Intersect(const Region &other);
    void Offset(LONG dx, LONG dy);

  private:
    std::vector<RECTL> rects_;
};

} // namespace pm
} // namespace host

#endif
