// Host-internal shape drawing: thin lines stepped pel by pel, and coverage of fills and wide
// strokes from cairo, painted through the compositor.
#ifndef HOST_GPI_SHAPES_H
#define HOST_GPI_SHAPES_H

#include "gpiState.h"
#include "gpiCompositor.h"

#include <vector>

namespace host {
namespace gpi {

// The on/off lengths of a line type, in pels of a thin line (empty: solid).
const std::vector<int> &DashPattern(LONG lineType);

// Position in a dash pattern, carried along a polyline.
struct DashState {
    const std::vector<int> *dashes = nullptr;
    size_t index = 0;
    int left = 0;
    bool On();
    // Moves on by n pels without drawing them.
    void Skip(long n);
};

// Thin lines are stepped as X steps its thin lines: Bresenham in X's frame (y grows
// downwards), halves rounding towards the start in X's octants 2 to 5. Pel k of the line
// (0 to its major length) has minor offset floor((2k * minor + major - bias) / (2 * major)),
// so stepping can start anywhere.
struct LineSteps {
    long x0, y0; // start, X's frame
    long sx, sy;
    long major, minor;
    long fix;
    bool yMajor;
    LineSteps(LONG ax, LONG ay, LONG bx, LONG by) {
        constexpr unsigned kYMajor = 1, kYDecreasing = 2, kXDecreasing = 4;
        constexpr unsigned kBias = (1u << (kYDecreasing | kYMajor)) |
                                   (1u << (kXDecreasing | kYDecreasing | kYMajor)) |
                                   (1u << (kXDecreasing | kYDecreasing)) | (1u << kXDecreasing);
        long dx = static_cast<long>(bx) - ax;
        long dy = -(static_cast<long>(by) - ay);
        unsigned octant = 0;
        sx = sy = 1;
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
        yMajor = !(dx > dy);
        if (yMajor) {
            octant |= kYMajor;
        }
        major = yMajor ? dy : dx;
        minor = yMajor ? dx : dy;
        fix = (kBias >> octant) & 1;
        x0 = ax;
        y0 = -static_cast<long>(ay);
    }
    // The indices of the pels whose major coordinate lies in the device box, within [lo, hi].
    void Window(const RECTL &box, long *lo, long *hi) const {
        long from, to; // major coordinates, X's frame
        long start = yMajor ? y0 : x0, step = yMajor ? sy : sx;
        if (yMajor) {
            from = -static_cast<long>(box.yTop) - 1;
            to = -static_cast<long>(box.yBottom) + 1;
        } else {
            from = static_cast<long>(box.xLeft) - 1;
            to = static_cast<long>(box.xRight) + 1;
        }
        long a = step > 0 ? from - start : start - to;
        long b = step > 0 ? to - start : start - from;
        if (a > *lo) *lo = a;
        if (b < *hi) *hi = b;
    }
    // Calls pel(x, y) (device coordinates) for the pels k = lo .. hi.
    template <class Pel>
    void Step(long lo, long hi, Pel &&pel) const {
        if (lo < 0) lo = 0;
        if (hi > major) hi = major;
        if (lo > hi) return;
        __int128 twoMajor = 2 * static_cast<__int128>(major);
        long m = major == 0 ? 0
                            : static_cast<long>((2 * static_cast<__int128>(lo) * minor + major - fix) /
                                                twoMajor);
        __int128 e128 = 2 * static_cast<__int128>(minor) * (lo + 1) - major - fix -
                        twoMajor * m;
        long e = static_cast<long>(e128);
        long x = yMajor ? x0 + sx * m : x0 + sx * lo;
        long y = yMajor ? y0 + sy * lo : y0 + sy * m;
        for (long i = lo;; ++i) {
            pel(static_cast<LONG>(x), static_cast<LONG>(-y));
            if (i == hi) {
                break;
            }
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
};

// Steps a whole thin line, the last pel included when last is true.
template <class Pel>
void StepLine(LONG x0, LONG y0, LONG x1, LONG y1, bool last, Pel &&pel) {
    LineSteps s(x0, y0, x1, y1);
    if (!last && s.major == 0) {
        return;
    }
    s.Step(0, last ? s.major : s.major - 1, pel);
}

// A byte mask of pels, row 0 at device row y0.
struct Mask {
    LONG x0 = 0;
    LONG y0 = 0;
    LONG width = 0;
    LONG height = 0;
    std::vector<uint8_t> bits;
    void Set(LONG x, LONG y) {
        LONG cx = x - x0, cy = y - y0;
        if (cx >= 0 && cy >= 0 && cx < width && cy < height) {
            bits[static_cast<size_t>(cy) * width + cx] = 1;
        }
    }
};

// Cover the figures: filled (winding or alternate rule; pels whose centres are inside), or
// stroked as a wide line of the line bundle (ends, joins, dashes scaled by the width).
// Closed figures are closed first. The mask spans their bounds.
// The mask is cut to limit (device coordinates; the target's clip box, see ClipBox).
void CoverFill(const std::vector<Figure> &figures, bool winding, const RECTL &limit, Mask *mask);
void CoverStroke(const std::vector<Figure> &figures, const LINEBUNDLE &line, const RECTL &limit,
                 Mask *mask);
// The bounds of a target's clip in device coordinates (all zero when it has none).
RECTL ClipBox(const Target &t);
// Adds the thin outline of the figures (every figure closed) to a mask.
void CoverOutline(const std::vector<Figure> &figures, Mask *mask);

// Thin lines in the line bundle of a space: Begin (false: nothing to draw), then polylines
// whose pels are each painted once.
struct ThinPainter {
    PresSpace *ps = nullptr;
    Target t;
    Paint paint;
    Paint backPaint;
    bool drawGaps = false;
    bool Begin(PresSpace &space);
    void Polyline(const POINTL *pts, size_t n);
};

// Draws figures as thin lines with the line bundle of the space (each pel once per figure).
void DrawThinFigures(PresSpace &ps, const std::vector<Figure> &figures, bool closeAll);

} // namespace gpi
} // namespace host

#endif
