/* Helpers of the items made of point lists (lines and polygons): create words, boxes,
 * smoothed points, the @x,y index, widths by state, fill contexts and side offsets. */
#include "qoCanvInt.h"

#include <cmath>
#include <cstdlib>

extern "C" {

// Returns how many leading words are coordinates, or objc if no option follows. An option is a
// dash and a lowercase letter, so a negative number still counts: "10 -5 -fill red" gives 2.
int QoCanvLeadingCoords(int objc, Kel_Obj *const objv[]) {
    int i = 0;
    for (; i < objc; i++) {
        const char *s = Kel_GetString(objv[i]);
        if (s[0] == '-' && s[1] >= 'a' && s[1] <= 'z') {
            break;
        }
    }
    return i;
}

void QoCanvStartBox(Qo_Item *itemPtr, const double *point) {
    itemPtr->x1 = itemPtr->x2 = QoCanvInt(point[0]);
    itemPtr->y1 = itemPtr->y2 = QoCanvInt(point[1]);
}

// Works outward from the current box, so QoCanvStartBox must have set it first.
void QoCanvGrowBox(Qo_Item *itemPtr, int by) {
    itemPtr->x1 = QoCanvAddInt(itemPtr->x1, -by);
    itemPtr->y1 = QoCanvAddInt(itemPtr->y1, -by);
    itemPtr->x2 = QoCanvAddInt(itemPtr->x2, by);
    itemPtr->y2 = QoCanvAddInt(itemPtr->y2, by);
}

// The result may be coords itself, stackBuf or a new heap block. The caller hands it to
// QoCanvFreePoints with the same two buffers, which frees it just in the heap case.
int QoCanvSmoothPoints(Qo_Canvas canvas, const Qo_SmoothMethod *smooth, double *coords,
                       int numPoints, int steps, double *stackBuf, int stackPoints,
                       double **pointsPtr) {
    if (smooth == NULL || numPoints <= 2) {
        *pointsPtr = coords;
        return numPoints;
    }
    // With no output array this call just yields the number of points, which decides where they
    // go. Each point takes two doubles, and stackPoints counts points.
    int n = smooth->coordProc(canvas, NULL, numPoints, steps, NULL, NULL);
    double *points =
        n <= stackPoints ? stackBuf : (double *)ckalloc((unsigned)n * 2 * sizeof(double));
    *pointsPtr = points;
    return smooth->coordProc(canvas, coords, numPoints, steps, NULL, points);
}

void QoCanvFreePoints(double *points, double *stackBuf, double *coords) {
    if (points != stackBuf && points != coords) {
        ckfree(points);
    }
}

// Returns 0 if the string is not exactly "@x,y", so that the caller can try other forms. The index
// is that of the x coordinate, so the third point gives 4. At equal distance the earlier point
// wins.
int QoCanvNearestIndex(const char *string, const double *coords, int numPoints,
                       int *indexPtr) {
    if (string[0] != '@') {
        return 0;
    }
    char *end;
    double x = strtod(string + 1, &end);
    if (end == string + 1 || *end != ',') {
        return 0;
    }
    const char *q = end + 1;
    double y = strtod(q, &end);
    if (end == q || *end != '\0') {
        return 0;
    }
    double bestDist = 1.0e36;
    *indexPtr = 0;
    for (int i = 0; i < numPoints; i++) {
        double dist = hypot(coords[2 * i] - x, coords[2 * i + 1] - y);
        if (dist < bestDist) {
            bestDist = dist;
            *indexPtr = 2 * i;
        }
    }
    return 1;
}

// The active width counts just when it is larger than the normal one, and the disabled width when
// it is above zero. The current item is not checked for being disabled.
double QoCanvStateWidth(QoCanvas *canvasPtr, Qo_Item *itemPtr, const Qo_Outline *outline) {
    double width = outline->width;
    if (canvasPtr->currentItemPtr == itemPtr) {
        if (outline->activeWidth > width) {
            width = outline->activeWidth;
        }
    } else if (QoCanvItemState(canvasPtr, itemPtr) == QO_STATE_DISABLED) {
        if (outline->disabledWidth > 0) {
            width = outline->disabledWidth;
        }
    }
    return width;
}

GC QoCanvFillGC(Qo_Window qowin, XColor *color, Pixmap stipple) {
    if (color == NULL) {
        return None;
    }
    XGCValues gcValues;
    gcValues.foreground = color->pixel;
    unsigned long mask = GCForeground;
    if (stipple != None) {
        gcValues.stipple = stipple;
        gcValues.fill_style = FillStippled;
        mask |= GCStipple | GCFillStyle;
    }
    return Qo_GetGC(qowin, mask, &gcValues);
}

// An axis without a matching flag keeps its old offset.
void QoCanvSideOffset(Qo_TSOffset *o, const Qo_Item *box) {
    if (o->flags & QO_OFFSET_LEFT) {
        o->x = box->x1;
    } else if (o->flags & QO_OFFSET_CENTER) {
        // Adding as double keeps the sum of two large ints from overflowing.
        o->x = QoCanvInt(((double)box->x1 + box->x2) / 2);
    } else if (o->flags & QO_OFFSET_RIGHT) {
        o->x = box->x2;
    }
    if (o->flags & QO_OFFSET_TOP) {
        o->y = box->y1;
    } else if (o->flags & QO_OFFSET_MIDDLE) {
        o->y = QoCanvInt(((double)box->y1 + box->y2) / 2);
    } else if (o->flags & QO_OFFSET_BOTTOM) {
        o->y = box->y2;
    }
}

} // extern "C"
