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
};

// Steps a thin line from (x0, y0) to (x1, y1), calling pel(x, y) for every pel, the first
// included and the last when last is true; ties are broken as X breaks them for its thin lines
// (its octants 2 to 5 round halves down), stepping in X's frame where y grows downwards.
template <class Pel>
void StepLine(LONG x0, LONG y0, LONG x1, LONG y1, bool last, Pel &&pel) {
    constexpr unsigned kYMajor = 1, kYDecreasing = 2, kXDecreasing = 4;
    constexpr unsigned kBias = (1u << (kYDecreasing | kYMajor)) |
                               (1u << (kXDecreasing | kYDecreasing | kYMajor)) |
                               (1u << (kXDecreasing | kYDecreasing)) | (1u << kXDecreasing);
    long dx = static_cast<long>(x1) - x0;
    long dy = -(static_cast<long>(y1) - y0);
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
void CoverFill(const std::vector<Figure> &figures, bool winding, Mask *mask);
void CoverStroke(const std::vector<Figure> &figures, const LINEBUNDLE &line, Mask *mask);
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
