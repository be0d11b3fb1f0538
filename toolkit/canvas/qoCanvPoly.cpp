/* The polygon item type: a closed, optionally smoothed figure with a fill and an outline,
 * and QoFillPolygon, which line arrowheads use too. */
#include "qoCanvInt.h"

#include <cmath>
#include <cstring>

extern "C" {

void QoFillPolygon(Qo_Canvas canvas, double *coordPtr, int numPoints, Display *display,
                   Drawable drawable, GC gc, GC outlineGC) {
    if (numPoints <= 0) {
        return;
    }
    XPoint staticPoints[200];
    XPoint *points = numPoints <= 200 ? staticPoints
                                      : (XPoint *)ckalloc((unsigned)numPoints * sizeof(XPoint));
    for (int i = 0; i < numPoints; i++) {
        Qo_CanvasDrawableCoords(canvas, coordPtr[2 * i], coordPtr[2 * i + 1], &points[i].x,
                                &points[i].y);
    }
    if (gc != None && numPoints > 3) {
        XFillPolygon(display, drawable, gc, points, numPoints, Complex, CoordModeOrigin);
    }
    if (outlineGC != None) {
        XDrawLines(display, drawable, outlineGC, points, numPoints, CoordModeOrigin);
    }
    if (points != staticPoints) {
        ckfree(points);
    }
}

} // extern "C"
