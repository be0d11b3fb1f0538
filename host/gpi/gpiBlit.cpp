// Bit blits: any ternary raster operation between presentation spaces, with the colour rules
// between 1-bit and colour pels and the area pattern of the target.
#include "gpiCompositor.h"
#include "gpiState.h"

#include <vector>

namespace host {
namespace gpi {

namespace {

// Bit i of a raster code is the result for pattern, source and target bits taken from i as 4, 2
// and 1. Shifting by 2 lays the source-1 results over the source-0 ones, and a difference means
// the source matters: 0xCC gives 0x33 against 0, so true, while 0xF0 gives 0x30 on both sides, so
// false.
constexpr bool UsesSource(unsigned code) { return ((code >> 2) & 0x33) != (code & 0x33); }
// The same test on the pattern bit, comparing the upper four results with the lower four: 0xF0
// gives 0x0F against 0 and needs the pattern, 0xCC gives 0x0C twice and does not.
constexpr bool UsesPattern(unsigned code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

// Turns source pels into target pels: 1-bit sources give their 1 bits the target's image
// background colour and their 0 bits its image colour; colour sources into 1 bit give 1 where
// they equal the source's image background colour; others go through RGB to the nearest pel.
struct Converter {
    enum Kind { kSame, kMonoToColor, kColorToMono, kTable, kRgb } kind = kSame;
    uint32_t one = 0, zero = 0, srcBack = 0;
    std::vector<uint32_t> lut;
    // Borrowed pointers: the pels given to Init must outlive the converter, since Row still reads
    // dst.
    const Pixels *src = nullptr;
    const Pixels *dst = nullptr;

    bool Init(PresSpace &sps, const Pixels &s, PresSpace &tps, const Pixels &d) {
        src = &s;
        dst = &d;
        bool sMono = s.bitCount == 1, dMono = d.bitCount == 1;
        // The colours come from the target space and are resolved once to raw target pels. The
        // flag only chooses which default CLR_DEFAULT stands for.
        if (sMono && !dMono) {
            kind = kMonoToColor;
            return RawColor(tps, d, tps.image.lBackColor, true, &one) &&
                   RawColor(tps, d, tps.image.lColor, false, &zero);
        }
        if (!sMono && dMono) {
            kind = kColorToMono;
            // Here the source space's background decides, kept as a raw source pel so that Row
            // compares without any conversion.
            return RawColor(sps, s, sps.image.lBackColor, true, &srcBack);
        }
        // Raw values can be copied only when they mean the same on both sides: true colour, 1 bit
        // to 1 bit, or palettes with identical entries.
        if (s.bitCount == d.bitCount && (s.bitCount >= 24 || sMono || s.table == d.table)) {
            kind = kSame;
            return true;
        }
        if (s.bitCount <= 8) {
            kind = kTable;
            for (size_t i = 0; i < s.table.size(); ++i) {
                lut.push_back(d.FromRgb(s.table[i]));
            }
            // Exactly 2^bitCount entries, 16 for a 4-bit source, keep the mask in Row within the
            // vector; pels beyond a short source table turn into 0.
            lut.resize(size_t(1) << s.bitCount, 0);
            return true;
        }
        kind = kRgb;
        return true;
    }

    void Row(const uint32_t *in, uint32_t *out, long n) const {
        switch (kind) {
        case kSame:
            std::copy(in, in + n, out);
            break;
        case kMonoToColor:
            for (long i = 0; i < n; ++i) out[i] = in[i] ? one : zero;
            break;
        case kColorToMono:
            for (long i = 0; i < n; ++i) out[i] = in[i] == srcBack ? 1 : 0;
            break;
        case kTable:
            for (long i = 0; i < n; ++i) out[i] = lut[in[i] & (lut.size() - 1)];
            break;
        // Each pel costs a FromRgb call, because a source without a table has too many values to
        // map in advance.
        case kRgb:
            for (long i = 0; i < n; ++i) out[i] = dst->FromRgb(in[i]);
            break;
        }
    }
};

} // namespace

} // namespace gpi
} // namespace host

using namespace host::gpi;

extern "C" {

LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, PPOINTL aptlPoints, LONG lRop,
               ULONG flOptions) {
    (void)flOptions;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr tps = FindPresSpace(hpsTarget);
    // Two points give the target rectangle, a third the source's lower left corner, and a fourth
    // its upper right corner, which asks for stretching.
    if (tps == nullptr || aptlPoints == nullptr || lRop < 0 || lRop > 0xFF ||
        (lCount != 2 && lCount != 3 && lCount != 4)) {
        return GPI_ERROR;
    }
    uint8_t rop = static_cast<uint8_t>(lRop);
    bool useS = UsesSource(rop), useP = UsesPattern(rop);
    PresSpacePtr sps;
    // The source handle is looked up only if the code depends on it, so for 0xF0 hpsSource is
    // ignored. The third point is then required because it is read below.
    if (useS) {
        sps = FindPresSpace(hpsSource);
        if (sps == nullptr || lCount < 3) {
            return GPI_ERROR;
        }
    }
    POINTL p0 = aptlPoints[0], p1 = aptlPoints[1];
    // An empty or reversed rectangle succeeds and draws nothing; it also keeps the divisors of the
    // scales above zero.
    if (p1.x <= p0.x || p1.y <= p0.y) {
        return GPI_OK;
    }
    Target t;
    if (!MakeTarget(*tps, t)) {
        return GPI_OK;
    }
    Target st;
    Pixels snapshot;
    const Pixels *spx = nullptr;
    Converter conv;
    LONG sdx = 0, sdy = 0; // target device to source pixel offset
    double scaleX = 1, scaleY = 1;
    if (useS) {
        if (!MakeTarget(*sps, st)) {
            return GPI_OK;
        }
        spx = st.px;
        // Source and target share pels, so rows written early could be read again as source. The
        // copy must be made before Init, which stores the pointer.
        if (spx == t.px) {
            snapshot = *spx;
            spx = &snapshot;
        }
        if (!conv.Init(*sps, *spx, *tps, *t.px)) {
            return GPI_ERROR;
        }
        POINTL p2 = aptlPoints[2];
        if (lCount == 4) {
            POINTL p3 = aptlPoints[3];
            if (p3.x <= p2.x || p3.y <= p2.y) {
                return GPI_OK;
            }
            // Source pels per target pel: 10 source columns over 20 target columns give 0.5, so
            // target column 5 reads source column 2.
            scaleX = double(p3.x - p2.x) / (p1.x - p0.x);
            scaleY = double(p3.y - p2.y) / (p1.y - p0.y);
        }
        // Added to a target device x this gives the source column: with p0.x 10, p2.x 3 and st.ox
        // 0 it is -7, so x 12 reads column 5.
        sdx = p2.x + st.ox - p0.x;
        sdy = p2.y + st.oy - p0.y;
    }
    Paint pat;
    Pattern pattern;
    uint32_t patOne = 0, patZero = 0;
    if (useP) {
        if (!AreaPaint(*tps, t, &pat, &pattern)) {
            return GPI_ERROR;
        }
        if (pattern.fromBitmap) {
            // A pattern made from a bitmap contributes plain all-one and all-zero pels; the
            // paint's colours are used only for the other patterns.
            patOne = t.px->Ones();
            patZero = 0;
        } else {
            patOne = pat.fore;
            patZero = pat.back;
        }
    }
    uint32_t ones = t.px->Ones();
    std::vector<uint32_t> srow, prow, raw;
    bool stretched = scaleX != 1 || scaleY != 1;
    ForEachClipped(t, RECTL{p0.x, p0.y, p1.x, p1.y}, [&](LONG y, LONG x0, LONG x1) {
        uint32_t *d = t.px->Row(y);
        LONG devY = y - t.oy;
        if (useS) {
            LONG sy;
            if (stretched) {
                sy = aptlPoints[2].y + st.oy + static_cast<LONG>((devY - p0.y) * scaleY);
            } else {
                sy = devY + sdy;
            }
            // Leaves only this row, whose target pels stay as they are.
            if (sy < 0 || sy >= spx->height) {
                return;
            }
            // Keep the columns that have source pels.
            LONG a = x0, b = x1;
            if (!stretched) {
                LONG sx0 = x0 - t.ox + sdx;
                // Skips as many target columns as are missing on the source's left: x0 5 with
                // offset -8 starts at source -3, so a becomes 8, which reads column 0.
                if (sx0 < 0) a = x0 - sx0;
                LONG sx1 = x1 - t.ox + sdx;
                if (sx1 > spx->width) b = x1 - (sx1 - spx->width);
            }
            if (a >= b) {
                return;
            }
            long n = b - a;
            srow.resize(n);
            raw.resize(n);
            const uint32_t *srcRow = spx->Row(sy);
            if (stretched) {
                for (long i = 0; i < n; ++i) {
                    LONG sx = aptlPoints[2].x + st.ox +
                              static_cast<LONG>((a + i - t.ox - p0.x) * scaleX);
                    // When stretching, columns are not trimmed: those outside the source count as
                    // raw 0 and still pass through the converter.
                    raw[i] = sx >= 0 && sx < spx->width ? srcRow[sx] : 0;
                }
                conv.Row(raw.data(), srow.data(), n);
            } else {
                conv.Row(srcRow + (a - t.ox + sdx), srow.data(), n);
            }
            // The pattern, the raster operation and the quantising below must all cover the same
            // trimmed columns.
            x0 = a;
            x1 = b;
        }
        long n = x1 - x0;
        if (useP) {
            prow.resize(n);
            if (pattern.solid) {
                std::fill(prow.begin(), prow.end(), patOne);
            } else if (pattern.empty) {
                std::fill(prow.begin(), prow.end(), patZero);
            } else {
                for (long i = 0; i < n; ++i) {
                    // The pattern is addressed by device position, not from the rectangle's
                    // corner, so neighbouring blits continue it without a seam.
                    prow[i] = pattern.Bit(x0 + i - t.ox, devY) ? patOne : patZero;
                }
            }
        }
        RopRow(rop, d + x0, useS ? srow.data() : nullptr, useP ? prow.data() : nullptr, n, ones);
        // The operation combines bits, and mixing two colours the screen can show may yield one it
        // cannot, so the results are quantised afterwards.
        if (t.px->quantise != nullptr) {
            for (LONG x = x0; x < x1; ++x) {
                d[x] = t.px->quantise(d[x]);
            }
        }
    });
    return GPI_OK;
}

} // extern "C"
