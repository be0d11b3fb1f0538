// Host-internal shape drawing: thin lines stepped pel by pel, and coverage of fills and wide
// strokes from cairo, painted through the compositor.
#ifndef HOST_GPI_SHAPES_H
#define HOST_GPI_SHAPES_H

#include "gpiState.h"

#include <functional>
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
// included and the last when last is true; ties are broken as X breaks them for its thin lines.
void StepLine(LONG x0, LONG y0, LONG x1, LONG y1, bool last,
              const std::function<void(LONG, LONG)> &pel);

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

// Draws figures as thin lines with the line bundle of the space (each pel once per figure).
void DrawThinFigures(PresSpace &ps, const std::vector<Figure> &figures, bool closeAll);

} // namespace gpi
} // namespace host

#endif
