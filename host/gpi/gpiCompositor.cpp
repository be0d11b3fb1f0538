// The span compositor: mixes and the 256 ternary raster operations computed from their codes,
// patterned fills, masks and the clip walk.
#include "gpiCompositor.h"

#include <algorithm>
#include <utility>

namespace host {
namespace gpi {

namespace {

// A mix as the raster operation with the pen as pattern: the value for (pen, target) is bit
// (pen << 1 | target) of the low nibble.
constexpr uint8_t kMixTruth[18] = {
    0xE, // 0 default: overpaint (set below)
    0xE, // 1 OR
    0xC, // 2 OVERPAINT
    0x0, // 3 (not a mix)
    0x6, // 4 XOR
    0xA, // 5 LEAVEALONE
    0x8, // 6 AND
    0x2, // 7 SUBTRACT: ~s & d
    0x4, // 8 MASKSRCNOT: s & ~d
    0x0, // 9 ZERO
    0x1, // 10 NOTMERGESRC
    0x9, // 11 NOTXORSRC
    0x5, // 12 INVERT
    0xD, // 13 MERGESRCNOT: s | ~d
    0x3, // 14 NOTCOPYSRC
    0xB, // 15 MERGENOTSRC: ~s | d
    0x7, // 16 NOTMASKSRC
    0xF, // 17 ONE
};

// Zero is answered before the table is read, so the default mix overpaints. A number outside 1 to
// 17 gives 0xA, which leaves the target as it is.
uint8_t MixTruth(LONG mix) {
    if (mix == 0) {
        return 0xC;
    }
    return mix > 0 && mix < 18 ? kMixTruth[mix] : 0xA;
}

// Each bit of t switches on one combination of s and d, worked on all 32 bits at once: t = 0x6
// gives (~s & d) | (s & ~d), which is XOR. The inverted terms also set bits above the pel's width,
// so callers mask the result with ones.
inline uint32_t Truth2(uint8_t t, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    if (t & 1) r |= ~s & ~d;
    if (t & 2) r |= ~s & d;
    if (t & 4) r |= s & ~d;
    if (t & 8) r |= s & d;
    return r;
}

// The raster operation as a function of its three inputs; the compiler folds the minterms of
// each code.
template <unsigned Code>
inline uint32_t Rop3(uint32_t p, uint32_t s, uint32_t d) {
    // Bit n of the code stands for the inputs p << 2 | s << 1 | d = n. Code 0xCC has the bits
    // 0x04, 0x08, 0x40 and 0x80, exactly the four terms with s set, so it reduces to a copy of s.
    uint32_t r = 0;
    if (Code & 0x01) r |= ~p & ~s & ~d;
    if (Code & 0x02) r |= ~p & ~s & d;
    if (Code & 0x04) r |= ~p & s & ~d;
    if (Code & 0x08) r |= ~p & s & d;
    if (Code & 0x10) r |= p & ~s & ~d;
    if (Code & 0x20) r |= p & ~s & d;
    if (Code & 0x40) r |= p & s & ~d;
    if (Code & 0x80) r |= p & s & d;
    return r;
}

// An input matters when flipping it can change the result. The bits with s = 0 lie under 0x33 and
// their partners with s = 1 two places higher. For 0xCC the halves are 0x33 and 0, so the source
// is used; for 0xF0 both are 0x30, so it is not.
constexpr bool UsesSource(unsigned code) { return ((code >> 2) & 0x33) != (code & 0x33); }
constexpr bool UsesPattern(unsigned code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

using RopRowFn = void (*)(uint32_t *, const uint32_t *, const uint32_t *, long, uint32_t);

// An unused source or pattern is never indexed, which is what lets RopRow accept null for it. Pels
// are written in ascending order, so a source row that overlaps d at an offset can be read after
// it has changed.
template <unsigned Code>
void RopRowT(uint32_t *d, const uint32_t *s, const uint32_t *p, long n, uint32_t ones) {
    constexpr bool useS = UsesSource(Code);
    constexpr bool useP = UsesPattern(Code);
    for (long i = 0; i < n; ++i) {
        uint32_t sv = useS ? s[i] : 0;
        uint32_t pv = useP ? p[i] : 0;
        d[i] = Rop3<Code>(pv, sv, d[i]) & ones;
    }
}

template <unsigned... Codes>
struct RopTable {
    static constexpr RopRowFn fns[sizeof...(Codes)] = {&RopRowT<Codes>...};
};

// The sequence counts up from 0, so the position of a function in fns is its operation code. The
// returned object holds no data; RopFns needs only its type.
template <unsigned... I>
constexpr auto MakeRopTable(std::integer_sequence<unsigned, I...>) {
    return RopTable<I...>{};
}

const RopRowFn *RopFns() {
    static constexpr auto table = MakeRopTable(std::make_integer_sequence<unsigned, 256>{});
    return decltype(table)::fns;
}

template <uint8_t T>
void MixRowT(uint32_t *d, long n, uint32_t s, uint32_t ones) {
    for (long i = 0; i < n; ++i) {
        d[i] = Truth2(T, s, d[i]) & ones;
    }
}

// Runs after the mix, over the finished span, so that mixes work on the stored target values and
// only their results are converted. Without a quantise function the row stays as mixed.
void Quantise(Target &t, LONG y, LONG x0, LONG x1) {
    if (t.px->quantise == nullptr) {
        return;
    }
    uint32_t *row = t.px->Row(y);
    for (LONG x = x0; x < x1; ++x) {
        row[x] = t.px->quantise(row[x]);
    }
}

// Paints target pels [x0, x1) of target row y (pixel coordinates).
void PaintPixels(Target &t, LONG y, LONG x0, LONG x1, const Paint &paint) {
    uint32_t ones = t.px->Ones();
    uint32_t *row = t.px->Row(y);
    const Pattern *pat = paint.pattern;
    // Solid and empty patterns come down to one colour and one mix for the whole span, so they go
    // through MixRow. Other patterns choose between foreground and background at each pel, each
    // with its own mix.
    if (pat == nullptr || pat->solid) {
        MixRow(row + x0, x1 - x0, paint.fore, paint.mix, ones);
    } else if (pat->empty) {
        MixRow(row + x0, x1 - x0, paint.back, paint.backMix, ones);
    } else {
        uint8_t ft = MixTruth(paint.mix);
        uint8_t bt = MixTruth(paint.backMix);
        // Pattern bits are looked up in device coordinates, not from the corner of the shape, so
        // neighbouring shapes painted with one pattern join without a seam.
        LONG dy = y - t.oy;
        for (LONG x = x0; x < x1; ++x) {
            if (pat->Bit(x - t.ox, dy)) {
                row[x] = Truth2(ft, paint.fore, row[x]) & ones;
            } else {
                row[x] = Truth2(bt, paint.back, row[x]) & ones;
            }
        }
    }
    Quantise(t, y, x0, x1);
}

} // namespace

uint32_t MixValue(LONG mix, uint32_t s, uint32_t d, uint32_t ones) {
    return Truth2(MixTruth(mix), s, d) & ones;
}

// The loop form of Rop3 for a code known only at run time: in i, 4 stands for p, 2 for s and 1 for
// d. The result is not masked, so bits above the pel's width may be set.
uint32_t RopValue(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (rop & (1u << i)) {
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        }
    }
    return r;
}

void MixRow(uint32_t *d, long n, uint32_t s, LONG mix, uint32_t ones) {
    if (n <= 0) {
        return;
    }
    // Switching on the truth value lets mix numbers with the same effect, such as default and
    // overpaint, share a case. The values 0xC, 0x0, 0x3 and 0xF do not depend on the target and
    // become plain fills.
    switch (MixTruth(mix)) {
    case 0xC: std::fill(d, d + n, s & ones); break;
    case 0xA: break;
    case 0x6: MixRowT<0x6>(d, n, s, ones); break;
    case 0xE: MixRowT<0xE>(d, n, s, ones); break;
    case 0x8: MixRowT<0x8>(d, n, s, ones); break;
    case 0x2: MixRowT<0x2>(d, n, s, ones); break;
    case 0x4: MixRowT<0x4>(d, n, s, ones); break;
    case 0x0: std::fill(d, d + n, 0u); break;
    case 0x1: MixRowT<0x1>(d, n, s, ones); break;
    case 0x9: MixRowT<0x9>(d, n, s, ones); break;
    case 0x5: MixRowT<0x5>(d, n, s, ones); break;
    case 0xD: MixRowT<0xD>(d, n, s, ones); break;
    case 0x3: std::fill(d, d + n, ~s & ones); break;
    case 0xB: MixRowT<0xB>(d, n, s, ones); break;
    case 0x7: MixRowT<0x7>(d, n, s, ones); break;
    case 0xF: std::fill(d, d + n, ones); break;
    default: break;
    }
}

void RopRow(uint8_t rop, uint32_t *d, const uint32_t *s, const uint32_t *p, long n,
            uint32_t ones) {
    if (n > 0) {
        RopFns()[rop](d, s, p, n, ones);
    }
}

void FillRect(Target &t, const RECTL &r, const Paint &paint) {
    // The direct fill is right only when the old target value, a pattern and quantising play no
    // part; anything else takes the clipped walk below.
    bool solidCopy = (paint.pattern == nullptr || paint.pattern->solid) &&
                     (paint.mix == FM_OVERPAINT || paint.mix == FM_DEFAULT) &&
                     t.px->quantise == nullptr;
    if (solidCopy) {
        // Rows of whole width run on in memory: one fill for each piece of the clip.
        uint32_t v = paint.fore & t.px->Ones();
        RECTL s = ToPixels(t, r);
        for (const RECTL &c : *t.clip) {
            LONG x0 = std::max(s.xLeft, c.xLeft), x1 = std::min(s.xRight, c.xRight);
            LONG y0 = std::max(s.yBottom, c.yBottom), y1 = std::min(s.yTop, c.yTop);
            if (x0 >= x1 || y0 >= y1) {
                continue;
            }
            // Rows y0 = 10 to y1 = 20 of a target 640 wide become one fill of 6400 pels. This
            // relies on Row(y + 1) following Row(y) without a gap.
            if (x0 == 0 && x1 == t.px->width) {
                std::fill(t.px->Row(y0), t.px->Row(y0) + static_cast<size_t>(y1 - y0) * x1, v);
            } else {
                for (LONG y = y0; y < y1; ++y) {
                    std::fill(t.px->Row(y) + x0, t.px->Row(y) + x1, v);
                }
            }
        }
        return;
    }
    // Clip rectangles are walked one by one, so a mix that reads the target, such as XOR, relies
    // on them not overlapping.
    ForEachClipped(t, r, [&](LONG y, LONG x0, LONG x1) { PaintPixels(t, y, x0, x1, paint); });
}

void FillSpan(Target &t, LONG y, LONG x0, LONG x1, const Paint &paint) {
    RECTL r{x0, y, x1, y + 1};
    FillRect(t, r, paint);
}

void PaintPel(Target &t, LONG x, LONG y, const Paint &paint) {
    RECTL r{x, y, x + 1, y + 1};
    FillRect(t, r, paint);
}

void PaintMask(Target &t, LONG x0, LONG y0, LONG w, LONG h, const uint8_t *mask,
               const Paint &paint) {
    RECTL r{x0, y0, x0 + w, y0 + h};
    ForEachClipped(t, r, [&](LONG y, LONG a, LONG b) {
        // The pointer is moved back so that m can be indexed by the target column. With x0 = 5 and
        // t.ox = 100, m[105] is mask column 0. Clipping to r keeps x inside the mask's w columns.
        const uint8_t *m = mask + static_cast<size_t>(y - t.oy - y0) * w - (x0 + t.ox);
        LONG x = a;
        while (x < b) {
            while (x < b && m[x] == 0) {
                ++x;
            }
            LONG start = x;
            while (x < b && m[x] != 0) {
                ++x;
            }
            // The run is empty when the row ends in zeros, and then nothing is painted.
            if (x > start) {
                PaintPixels(t, y, start, x, paint);
            }
        }
    });
}

} // namespace gpi
} // namespace host
