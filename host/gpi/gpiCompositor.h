// The span compositor: foreground and background mixes, ternary raster operations, patterns
// and clipping over raw pixels; every GPI drawing call ends here.
#ifndef HOST_GPI_COMPOSITOR_H
#define HOST_GPI_COMPOSITOR_H

#include "gpiState.h"

#include <cstdint>

namespace host {
namespace gpi {

// The value of mix (FM_* or BM_*, 1 to 17) with source s over target d, masked to ones.
uint32_t MixValue(LONG mix, uint32_t s, uint32_t d, uint32_t ones);
// The value of a ternary raster operation with pattern p, source s and target d.
uint32_t RopValue(uint8_t rop, uint32_t p, uint32_t s, uint32_t d);

// Mixes s into n pels at d.
void MixRow(uint32_t *d, long n, uint32_t s, LONG mix, uint32_t ones);
// A raster operation over n pels: s and p are arrays of n pels (either may be null when the
// operation does not use it).
void RopRow(uint8_t rop, uint32_t *d, const uint32_t *s, const uint32_t *p, long n,
            uint32_t ones);

// Paints the device rectangle (included bottom-left, excluded top-right) through the clip.
void FillRect(Target &t, const RECTL &r, const Paint &paint);
// Paints device row y from x0 to x1 (excluded) through the clip.
void FillSpan(Target &t, LONG y, LONG x0, LONG x1, const Paint &paint);
// Paints one device pel through the clip.
void PaintPel(Target &t, LONG x, LONG y, const Paint &paint);
// The same for a solid paint, without the span machinery (thin lines).
inline void MixPel(Target &t, LONG x, LONG y, const Paint &paint) {
    x += t.ox;
    y += t.oy;
    for (const RECTL &c : *t.clip) {
        if (x >= c.xLeft && x < c.xRight && y >= c.yBottom && y < c.yTop) {
            uint32_t &d = t.px->Row(y)[x];
            d = paint.mix == FM_OVERPAINT ? paint.fore : MixValue(paint.mix, paint.fore, d, t.px->Ones());
            if (t.px->quantise != nullptr) {
                d = t.px->quantise(d);
            }
            return;
        }
    }
}
// Paints the pels where a byte mask is not 0: the mask is w by h, row 0 at device row y0,
// column 0 at device column x0. Pels with mask 0 are left alone.
void PaintMask(Target &t, LONG x0, LONG y0, LONG w, LONG h, const uint8_t *mask,
               const Paint &paint);

// Calls fn(y, x0, x1) in target pixel coordinates for every clipped piece of a device
// rectangle.
// A device rectangle in target pixel coordinates, its edges kept far from overflowing.
inline RECTL ToPixels(const Target &t, const RECTL &r) {
    constexpr LONG kFar = 1L << 40;
    auto c = [](LONG v) { return v < -kFar ? -kFar : v > kFar ? kFar : v; };
    return RECTL{c(r.xLeft) + t.ox, c(r.yBottom) + t.oy, c(r.xRight) + t.ox, c(r.yTop) + t.oy};
}

template <class Fn>
void ForEachClipped(const Target &t, const RECTL &r, Fn fn) {
    RECTL s = ToPixels(t, r);
    for (const RECTL &c : *t.clip) {
        LONG x0 = s.xLeft > c.xLeft ? s.xLeft : c.xLeft;
        LONG x1 = s.xRight < c.xRight ? s.xRight : c.xRight;
        LONG y0 = s.yBottom > c.yBottom ? s.yBottom : c.yBottom;
        LONG y1 = s.yTop < c.yTop ? s.yTop : c.yTop;
        if (x0 >= x1 || y0 >= y1) {
            continue;
        }
        for (LONG y = y0; y < y1; ++y) {
            fn(y, x0, x1);
        }
    }
}

} // namespace gpi
} // namespace host

#endif
