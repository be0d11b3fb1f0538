/* Geometry of canvas items: distances from points to segments, polygons and ovals, shapes
 * against rectangles, box growth, wide line corners and bezier smoothing. */
#include "qoCanvInt.h"

#include <cmath>

namespace {

/* The mitre limit: 11 degrees in radians. */
const double kMinAngle = 11.0 * 2.0 * 3.14159265358979323846 / 360.0;

inline bool Within(double x, double y, const double *r) {
    return r[0] <= x && x <= r[2] && r[1] <= y && y <= r[3];
}

/* The closest point of the line through end1 and end2 (neither vertical nor horizontal) to the
 * point, kept to the segment; m1 and b1 describe the line. */
void ClosestOnSlant(const double *e1, const double *e2, const double *p, double *xp, double *yp,
                    double *m1p, double *b1p) {
    double m1 = (e2[1] - e1[1]) / (e2[0] - e1[0]);
    double b1 = e1[1] - m1 * e1[0];
    // The perpendicular through the point has slope -1/m1, which is why level and upright lines
    // may not come here. For ends (0,0) and (4,4) and point (0,2), m1 is 1, b1 is 0, b2 is 2, and
    // the lines meet at x = 2/2 = 1, y = 1.
    double m2 = -1.0 / m1;
    double b2 = p[1] - m2 * p[0];
    double x = (b2 - b1) / (m1 - m2);
    double y = m1 * x + b1;
    if (e1[0] > e2[0]) {
        if (x > e1[0]) {
            x = e1[0];
            y = e1[1];
        } else if (x < e2[0]) {
            x = e2[0];
            y = e2[1];
        }
    } else {
        if (x > e2[0]) {
            x = e2[0];
            y = e2[1];
        } else if (x < e1[0]) {
            x = e1[0];
            y = e1[1];
        }
    }
    *xp = x;
    *yp = y;
    *m1p = m1;
    *b1p = b1;
}

double ClampTo(double v, double a, double b) {
    double hi = a > b ? a : b, lo = a > b ? b : a;
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    return v;
}

// Weights the four control points by u^3, 3u^2t, 3ut^2 and t^3, which add up to 1; at t = 0.5 they
// are 0.125, 0.375, 0.375 and 0.125.
void BezierPoint(const double *c, double t, double *x, double *y) {
    double u = 1.0 - t;
    double u3 = u * u * u, t3 = t * t * t;
    double a = 3.0 * u * u * t, b = 3.0 * u * t * t;
    *x = c[0] * u3 + c[2] * a + c[4] * b + c[6] * t3;
    *y = c[1] * u3 + c[3] * a + c[5] * b + c[7] * t3;
}

/* Writes one point to whichever outputs are given. */
void Emit(Qo_Canvas canvas, double x, double y, XPoint *xp, double *dp, int at) {
    if (xp != NULL) {
        Qo_CanvasDrawableCoords(canvas, x, y, &xp[at].x, &xp[at].y);
    }
    if (dp != NULL) {
        dp[2 * at] = x;
        dp[2 * at + 1] = y;
    }
}

/* The control points of a closed curve's first segment, around its first point. */
void ClosedStart(const double *p, int n, double control[8]) {
    const double *a = p + 2 * n - 4;
    // The segment runs from the middle of the last edge to the middle of the first. The inner
    // control points lie two thirds of the way from those middles to the vertex: a third of 0.5
    // gives the 0.167.
    control[0] = 0.5 * a[0] + 0.5 * p[0];
    control[1] = 0.5 * a[1] + 0.5 * p[1];
    control[2] = 0.167 * a[0] + 0.833 * p[0];
    control[3] = 0.167 * a[1] + 0.833 * p[1];
    control[4] = 0.833 * p[0] + 0.167 * p[2];
    control[5] = 0.833 * p[1] + 0.167 * p[3];
    control[6] = 0.5 * p[0] + 0.5 * p[2];
    control[7] = 0.5 * p[1] + 0.5 * p[3];
}

void EmitSegment(Qo_Canvas canvas, const double *control, int numSteps, XPoint *xp, double *dp,
                 int at) {
    if (xp != NULL) {
        QoBezierScreenPoints(canvas, (double *)control, numSteps, xp + at);
    }
    if (dp != NULL) {
        QoBezierPoints((double *)control, numSteps, dp + 2 * at);
    }
}

} // namespace

extern "C" {

double QoLineToPoint(double end1Ptr[], double end2Ptr[], double pointPtr[]) {
    double x, y;
    // Equal x also covers a segment of zero length, which is clamped to its single point instead
    // of dividing by zero in the slanted case.
    if (end1Ptr[0] == end2Ptr[0]) {
        x = end1Ptr[0];
        y = ClampTo(pointPtr[1], end1Ptr[1], end2Ptr[1]);
    } else if (end1Ptr[1] == end2Ptr[1]) {
        y = end1Ptr[1];
        x = ClampTo(pointPtr[0], end1Ptr[0], end2Ptr[0]);
    } else {
        double m1, b1;
        ClosestOnSlant(end1Ptr, end2Ptr, pointPtr, &x, &y, &m1, &b1);
    }
    return hypot(pointPtr[0] - x, pointPtr[1] - y);
}

int QoLineToArea(double end1Ptr[], double end2Ptr[], double rectPtr[]) {
    int inside1 = Within(end1Ptr[0], end1Ptr[1], rectPtr);
    int inside2 = Within(end2Ptr[0], end2Ptr[1], rectPtr);
    // The return value is 1 for inside, 0 for overlapping, -1 for outside. One end in and one out
    // settles it; with both in, the whole segment is in because a rectangle is convex.
    if (inside1 != inside2) {
        return 0;
    }
    if (inside1 & inside2) {
        return 1;
    }
    if (end1Ptr[0] == end2Ptr[0]) {
        // Both ends are outside from here on. An upright segment then meets the rectangle only if
        // its x is in range and its ends lie on different sides of the edge at rectPtr[1]: at x =
        // 5, from y = -5 to 15, it crosses a rectangle from 0 to 10.
        if (((end1Ptr[1] >= rectPtr[1]) ^ (end2Ptr[1] >= rectPtr[1])) && end1Ptr[0] >= rectPtr[0] &&
            end1Ptr[0] <= rectPtr[2]) {
            return 0;
        }
    } else if (end1Ptr[1] == end2Ptr[1]) {
        if (((end1Ptr[0] >= rectPtr[0]) ^ (end2Ptr[0] >= rectPtr[0])) && end1Ptr[1] >= rectPtr[1] &&
            end1Ptr[1] <= rectPtr[3]) {
            return 0;
        }
    } else {
        double m = (end2Ptr[1] - end1Ptr[1]) / (end2Ptr[0] - end1Ptr[0]);
        double lowX, highX, lowY, highY;
        if (end1Ptr[0] < end2Ptr[0]) {
            lowX = end1Ptr[0];
            highX = end2Ptr[0];
        } else {
            lowX = end2Ptr[0];
            highX = end1Ptr[0];
        }
        if (end1Ptr[1] < end2Ptr[1]) {
            lowY = end1Ptr[1];
            highY = end2Ptr[1];
        } else {
            lowY = end2Ptr[1];
            highY = end1Ptr[1];
        }
        // The segment's line is met with the four edges in turn, and a hit counts only within both
        // edge and segment. From (-2,4) to (4,-2), m is -1 and the edge at x = 0 is met at y = 2,
        // on the border of a rectangle from 0 to 10.
        double y = end1Ptr[1] + (rectPtr[0] - end1Ptr[0]) * m;
        if (rectPtr[0] >= lowX && rectPtr[0] <= highX && y >= rectPtr[1] && y <= rectPtr[3]) {
            return 0;
        }
        y += (rectPtr[2] - rectPtr[0]) * m;
        if (y >= rectPtr[1] && y <= rectPtr[3] && rectPtr[2] >= lowX && rectPtr[2] <= highX) {
            return 0;
        }
        double x = end1Ptr[0] + (rectPtr[1] - end1Ptr[1]) / m;
        if (x >= rectPtr[0] && x <= rectPtr[2] && rectPtr[1] >= lowY && rectPtr[1] <= highY) {
            return 0;
        }
        x += (rectPtr[3] - rectPtr[1]) / m;
        if (x >= rectPtr[0] && x <= rectPtr[2] && rectPtr[3] >= lowY && rectPtr[3] <= highY) {
            return 0;
        }
    }
    return -1;
}

int QoThickPolyLineToArea(double *coordPtr, int numPoints, double width, int capStyle,
                          int joinStyle, double *rectPtr) {
    double radius = width / 2.0;
    // The first point fixes the expected answer, 1 or -1, so at least one point must be present.
    // The first tested piece whose own answer differs ends the call with 0.
    int inside = Within(coordPtr[0], coordPtr[1], rectPtr) ? 1 : -1;
    int changedMiterToBevel = 0;
    // Corners of the current segment: two at its start, two at its end, then the first again to
    // close the outline. A line from (0,0) to (10,0) of width 2 with butt ends gives (0,-1),
    // (0,1), (10,1), (10,-1), (0,-1).
    double poly[10];
    double oval[4];
    int count = numPoints;
    double *p = coordPtr;
    for (; count >= 2; count--, p += 2) {
        bool first = (p == coordPtr);
        bool last = (count == 2);
        if ((capStyle == CapRound && first) || (joinStyle == JoinRound && !first)) {
            oval[0] = p[0] - radius;
            oval[1] = p[1] - radius;
            oval[2] = p[0] + radius;
            oval[3] = p[1] + radius;
            if (QoOvalToArea(oval, rectPtr) != inside) {
                return 0;
            }
        }
        if (first) {
            QoGetButtPoints(p + 2, p, width, capStyle == CapProjecting, poly, poly + 2);
        } else if (joinStyle == JoinMiter && !changedMiterToBevel) {
            // A mitred joint belongs to both segments, so the corners of the previous end serve as
            // this start. They are taken crosswise to keep the outline going round instead of
            // crossing itself.
            poly[0] = poly[6];
            poly[1] = poly[7];
            poly[2] = poly[4];
            poly[3] = poly[5];
        } else {
            QoGetButtPoints(p + 2, p, width, 0, poly, poly + 2);
            // poly[4] to poly[7] still hold the end of the previous segment here; together with
            // the new start they form the piece that fills the bevel, so this test must precede
            // the computation of the new end.
            if (joinStyle == JoinBevel || changedMiterToBevel) {
                poly[8] = poly[0];
                poly[9] = poly[1];
                if (QoPolygonToArea(poly, 5, rectPtr) != inside) {
                    return 0;
                }
                changedMiterToBevel = 0;
            }
        }
        if (last) {
            QoGetButtPoints(p, p + 2, width, capStyle == CapProjecting, poly + 4, poly + 6);
        } else if (joinStyle == JoinMiter) {
            // When the angle is too sharp for a mitre, this joint gets a butt end and the flag
            // makes the next pass treat it as a bevel.
            if (QoGetMiterPoints(p, p + 2, p + 4, width, poly + 4, poly + 6) == 0) {
                changedMiterToBevel = 1;
                QoGetButtPoints(p, p + 2, width, 0, poly + 4, poly + 6);
            }
        } else {
            QoGetButtPoints(p, p + 2, width, 0, poly + 4, poly + 6);
        }
        poly[8] = poly[0];
        poly[9] = poly[1];
        if (QoPolygonToArea(poly, 5, rectPtr) != inside) {
            return 0;
        }
    }
    if (capStyle == CapRound) {
        oval[0] = p[0] - radius;
        oval[1] = p[1] - radius;
        oval[2] = p[0] + radius;
        oval[3] = p[1] + radius;
        if (QoOvalToArea(oval, rectPtr) != inside) {
            return 0;
        }
    }
    return inside;
}

double QoPolygonToPoint(double *polyPtr, int numPoints, double *pointPtr) {
    double bestDist = 1.0e36;
    int intersections = 0;
    double *p = polyPtr;
    // Edges are taken between neighbouring points only, so the outline must repeat its first point
    // at the end.
    for (int count = numPoints; count > 1; count--, p += 2) {
        double x, y;
        if (p[2] == p[0]) {
            x = p[0];
            y = ClampTo(pointPtr[1], p[1], p[3]);
        } else if (p[3] == p[1]) {
            y = p[1];
            double lowX = p[0] < p[2] ? p[0] : p[2], highX = p[0] < p[2] ? p[2] : p[0];
            x = ClampTo(pointPtr[0], p[0], p[2]);
            // Counts the edges passed by a ray going from the point towards larger y. The range
            // leaves out its higher x, so a vertex shared by two edges is not counted twice. In a
            // square from 0 to 10, point (5,5) passes one edge and is inside, point (5,-5) passes
            // two and is outside.
            if (pointPtr[1] < y && pointPtr[0] >= lowX && pointPtr[0] < highX) {
                intersections++;
            }
        } else {
            double m1, b1;
            ClosestOnSlant(p, p + 2, pointPtr, &x, &y, &m1, &b1);
            double lowX = p[0] < p[2] ? p[0] : p[2], highX = p[0] < p[2] ? p[2] : p[0];
            if (m1 * pointPtr[0] + b1 > pointPtr[1] && pointPtr[0] >= lowX &&
                pointPtr[0] < highX) {
                intersections++;
            }
        }
        double dist = hypot(pointPtr[0] - x, pointPtr[1] - y);
        if (dist < bestDist) {
            bestDist = dist;
        }
    }
    if (intersections & 1) {
        return 0.0;
    }
    return bestDist;
}

int QoPolygonToArea(double *polyPtr, int numPoints, double *rectPtr) {
    int state = QoLineToArea(polyPtr, polyPtr + 2, rectPtr);
    if (state == 0) {
        return 0;
    }
    double *p = polyPtr + 2;
    for (int count = numPoints - 2; count >= 2; count--, p += 2) {
        if (QoLineToArea(p, p + 2, rectPtr) != state) {
            return 0;
        }
    }
    if (state == 1) {
        return 1;
    }
    // Edges outside the rectangle may still surround it, so its first corner is tested, with
    // rectPtr doubling as the point. A distance of 0 means the polygon covers that corner.
    if (QoPolygonToPoint(polyPtr, numPoints, rectPtr) == 0.0) {
        return 0;
    }
    return -1;
}

double QoOvalToPoint(double ovalPtr[], double width, int filled, double pointPtr[]) {
    double xDelta = pointPtr[0] - (ovalPtr[0] + ovalPtr[2]) / 2.0;
    double yDelta = pointPtr[1] - (ovalPtr[1] + ovalPtr[3]) / 2.0;
    double distToCenter = hypot(xDelta, yDelta);
    // The outline is centred on the oval's edge, so half the width is added to each radius, and a
    // scaled distance of 1.0 is the outer rim.
    double scaledDistance = hypot(xDelta / ((width + ovalPtr[2] - ovalPtr[0]) / 2.0),
                                  yDelta / ((width + ovalPtr[3] - ovalPtr[1]) / 2.0));
    if (scaledDistance > 1.0) {
        // distToCenter / scaledDistance is the radius towards the point, so the distance is
        // measured on the line through the centre. For an oval from 0 to 10 on both axes, width 2
        // and point (15,5), that is 6 * (10/6 - 1) = 4.
        return (distToCenter / scaledDistance) * (scaledDistance - 1.0);
    }
    if (filled) {
        return 0.0;
    }
    double distToOutline;
    if (scaledDistance > 1.0e-10) {
        distToOutline = (distToCenter / scaledDistance) * (1.0 - scaledDistance) - width;
    } else {
        double xDiam = ovalPtr[2] - ovalPtr[0], yDiam = ovalPtr[3] - ovalPtr[1];
        distToOutline = ((xDiam < yDiam ? xDiam : yDiam) - width) / 2.0;
    }
    return distToOutline < 0.0 ? 0.0 : distToOutline;
}

int QoOvalToArea(double *ovalPtr, double *rectPtr) {
    if (rectPtr[0] <= ovalPtr[0] && rectPtr[2] >= ovalPtr[2] && rectPtr[1] <= ovalPtr[1] &&
        rectPtr[3] >= ovalPtr[3]) {
        return 1;
    }
    if (rectPtr[2] < ovalPtr[0] || rectPtr[0] > ovalPtr[2] || rectPtr[3] < ovalPtr[1] ||
        rectPtr[1] > ovalPtr[3]) {
        return -1;
    }
    double centerX = (ovalPtr[0] + ovalPtr[2]) / 2.0;
    double centerY = (ovalPtr[1] + ovalPtr[3]) / 2.0;
    double radX = (ovalPtr[2] - ovalPtr[0]) / 2.0;
    double radY = (ovalPtr[3] - ovalPtr[1]) / 2.0;
    /* The squared, scaled gap between the centre and the rectangle's span on one axis. */
    auto gap = [](double lo, double hi, double center, double rad) {
        double d = lo - center;
        if (d < 0.0) {
            d = center - hi;
            if (d < 0.0) {
                d = 0;
            }
        }
        d /= rad;
        return d * d;
    };
    auto sq = [](double v) { return v * v; };
    double deltaY = gap(rectPtr[1], rectPtr[3], centerY, radY);
    // Adds the squared, scaled offset of the left or right edge to the gap on the other axis,
    // which measures the point of that edge nearest the centre. Up to 1 it lies in the oval. A
    // rectangle wholly within the oval also ends here with 0.
    if (sq((rectPtr[0] - centerX) / radX) + deltaY <= 1.0 ||
        sq((rectPtr[2] - centerX) / radX) + deltaY <= 1.0) {
        return 0;
    }
    double deltaX = gap(rectPtr[0], rectPtr[2], centerX, radX);
    if (deltaX + sq((rectPtr[1] - centerY) / radY) < 1.0 ||
        deltaX + sq((rectPtr[3] - centerY) / radY) < 1.0) {
        return 0;
    }
    return -1;
}

void QoIncludePoint(Qo_Item *itemPtr, double *pointPtr) {
    int tmp = QoCanvInt(pointPtr[0] + 0.5);
    // The box only grows, so it must be set up beforehand. The tests are not chained because one
    // point may move both sides of an inverted box.
    if (tmp < itemPtr->x1) {
        itemPtr->x1 = tmp;
    }
    if (tmp > itemPtr->x2) {
        itemPtr->x2 = tmp;
    }
    tmp = QoCanvInt(pointPtr[1] + 0.5);
    if (tmp < itemPtr->y1) {
        itemPtr->y1 = tmp;
    }
    if (tmp > itemPtr->y2) {
        itemPtr->y2 = tmp;
    }
}

void QoBezierScreenPoints(Qo_Canvas canvas, double control[], int numSteps, XPoint *xPointPtr) {
    // Starts at 1, so the segment's first point is not written and segments join without
    // duplicates; the last step has t = 1 and lands on the end point.
    for (int i = 1; i <= numSteps; i++, xPointPtr++) {
        double x, y;
        BezierPoint(control, (double)i / (double)numSteps, &x, &y);
        Qo_CanvasDrawableCoords(canvas, x, y, &xPointPtr->x, &xPointPtr->y);
    }
}

void QoBezierPoints(double control[], int numSteps, double *coordPtr) {
    for (int i = 1; i <= numSteps; i++, coordPtr += 2) {
        BezierPoint(control, (double)i / (double)numSteps, &coordPtr[0], &coordPtr[1]);
    }
}

int QoMakeBezierCurve(Qo_Canvas canvas, double *pointPtr, int numPoints, int numSteps,
                      XPoint xPoints[], double dblPoints[]) {
    if (pointPtr == NULL) {
        // Without points the call only tells how much room to reserve. For 5 points and 12 steps
        // it answers 61, while a closed curve writes at most 1 + 12 + 3 * 12 = 49 and an open one
        // 37.
        return numPoints * numSteps + 1;
    }
    int outputPoints = 0;
    double control[8];
    bool closed = numPoints >= 2 && pointPtr[0] == pointPtr[2 * numPoints - 2] &&
                  pointPtr[1] == pointPtr[2 * numPoints - 1];
    if (closed) {
        ClosedStart(pointPtr, numPoints, control);
        Emit(canvas, control[0], control[1], xPoints, dblPoints, 0);
        EmitSegment(canvas, control, numSteps, xPoints, dblPoints, 1);
        outputPoints = numSteps + 1;
    } else {
        Emit(canvas, pointPtr[0], pointPtr[1], xPoints, dblPoints, 0);
        outputPoints = 1;
    }
    for (int i = 2; i < numPoints; i++) {
        // Inner point b shapes one segment, in general from the middle of a-b to the middle of
        // b-c, so neighbouring segments meet with the same direction.
        double *a = pointPtr + 2 * (i - 2), *b = a + 2, *c = a + 4;
        if (i == 2 && !closed) {
            control[0] = a[0];
            control[1] = a[1];
            control[2] = 0.333 * a[0] + 0.667 * b[0];
            control[3] = 0.333 * a[1] + 0.667 * b[1];
        } else {
            control[0] = 0.5 * a[0] + 0.5 * b[0];
            control[1] = 0.5 * a[1] + 0.5 * b[1];
            control[2] = 0.167 * a[0] + 0.833 * b[0];
            control[3] = 0.167 * a[1] + 0.833 * b[1];
        }
        if (i == numPoints - 1 && !closed) {
            control[4] = 0.667 * b[0] + 0.333 * c[0];
            control[5] = 0.667 * b[1] + 0.333 * c[1];
            control[6] = c[0];
            control[7] = c[1];
        } else {
            control[4] = 0.833 * b[0] + 0.167 * c[0];
            control[5] = 0.833 * b[1] + 0.167 * c[1];
            control[6] = 0.5 * b[0] + 0.5 * c[0];
            control[7] = 0.5 * b[1] + 0.5 * c[1];
        }
        // A doubled point turns the two segments around it into straight lines, for which only the
        // end point is stored. The total is then lower, so callers must rely on the returned
        // count.
        if ((b[0] == a[0] && b[1] == a[1]) || (b[0] == c[0] && b[1] == c[1])) {
            Emit(canvas, control[6], control[7], xPoints, dblPoints, outputPoints);
            outputPoints += 1;
            continue;
        }
        EmitSegment(canvas, control, numSteps, xPoints, dblPoints, outputPoints);
        outputPoints += numSteps;
    }
    return outputPoints;
}

void QoMakeBezierPostscript(Kel_Interp *interp, Qo_Canvas canvas, double *pointPtr,
                            int numPoints, int) {
    if (numPoints < 1) {
        return;
    }
    char buffer[200];
    double c[8];
    bool closed = numPoints >= 2 && pointPtr[0] == pointPtr[2 * numPoints - 2] &&
                  pointPtr[1] == pointPtr[2 * numPoints - 1];
    if (closed) {
        ClosedStart(pointPtr, numPoints, c);
        snprintf(buffer, sizeof(buffer),
                 "%.15g %.15g moveto\n%.15g %.15g %.15g %.15g %.15g %.15g curveto\n", c[0],
                 Qo_CanvasPsY(canvas, c[1]), c[2], Qo_CanvasPsY(canvas, c[3]), c[4],
                 Qo_CanvasPsY(canvas, c[5]), c[6], Qo_CanvasPsY(canvas, c[7]));
    } else {
        c[6] = pointPtr[0];
        c[7] = pointPtr[1];
        snprintf(buffer, sizeof(buffer), "%.15g %.15g moveto\n", c[6],
                 Qo_CanvasPsY(canvas, c[7]));
    }
    Kel_AppendResult(interp, buffer, (char *)NULL);
    for (int k = 1; k <= numPoints - 2; k++) {
        const double *p = pointPtr + 2 * k;
        // Must be computed before c[6] and c[7], the end of the previous piece, are overwritten,
        // while c[4] and c[5] need the new values. A third of the middle of a and b plus two
        // thirds of b is about 0.167 a + 0.833 b, as on the screen.
        c[2] = 0.333 * c[6] + 0.667 * p[0];
        c[3] = 0.333 * c[7] + 0.667 * p[1];
        if (!closed && k == numPoints - 2) {
            c[6] = p[2];
            c[7] = p[3];
        } else {
            c[6] = 0.5 * p[0] + 0.5 * p[2];
            c[7] = 0.5 * p[1] + 0.5 * p[3];
        }
        c[4] = 0.333 * c[6] + 0.667 * p[0];
        c[5] = 0.333 * c[7] + 0.667 * p[1];
        snprintf(buffer, sizeof(buffer), "%.15g %.15g %.15g %.15g %.15g %.15g curveto\n", c[2],
                 Qo_CanvasPsY(canvas, c[3]), c[4], Qo_CanvasPsY(canvas, c[5]), c[6],
                 Qo_CanvasPsY(canvas, c[7]));
        Kel_AppendResult(interp, buffer, (char *)NULL);
    }
}

int QoGetMiterPoints(double p1[], double p2[], double p3[], double width, double m1[],
                     double m2[]) {
    const double pi = 3.14159265358979323846;
    double p1x = floor(p1[0] + 0.5), p1y = floor(p1[1] + 0.5);
    double p2x = floor(p2[0] + 0.5), p2y = floor(p2[1] + 0.5);
    double p3x = floor(p3[0] + 0.5), p3y = floor(p3[1] + 0.5);
    double theta1, theta2;
    // theta1 points from p2 back to p1 and theta2 from p2 on to p3; their difference, brought into
    // the range from -pi to pi, is the angle between the two segments.
    if (p2y == p1y) {
        theta1 = (p2x < p1x) ? 0 : pi;
    } else if (p2x == p1x) {
        theta1 = (p2y < p1y) ? pi / 2.0 : -pi / 2.0;
    } else {
        theta1 = atan2(p1y - p2y, p1x - p2x);
    }
    if (p3y == p2y) {
        theta2 = (p3x > p2x) ? 0 : pi;
    } else if (p3x == p2x) {
        theta2 = (p3y > p2y) ? pi / 2.0 : -pi / 2.0;
    } else {
        theta2 = atan2(p3y - p2y, p3x - p2x);
    }
    double theta = theta1 - theta2;
    if (theta > pi) {
        theta -= 2 * pi;
    } else if (theta < -pi) {
        theta += 2 * pi;
    }
    // m1 and m2 are left untouched in this case, and the caller must use another joint. The limit
    // keeps the tip from growing without bound as the angle goes to 0.
    if (theta < kMinAngle && theta > -kMinAngle) {
        return 0;
    }
    double dist = 0.5 * width / sin(0.5 * theta);
    if (dist < 0.0) {
        dist = -dist;
    }
    double theta3 = (theta1 + theta2) / 2.0;
    // Chooses the end of the bisector that puts m1 on the same side as the m1 of QoGetButtPoints.
    // For (0,0), (10,0), (10,10) and width 2, theta is pi/2, dist is 1.414, m1 becomes (9,1) and
    // m2 (11,-1).
    if (sin(theta3 - (theta1 + pi)) < 0.0) {
        theta3 += pi;
    }
    double deltaX = dist * cos(theta3);
    double deltaY = dist * sin(theta3);
    m1[0] = p2x + deltaX;
    m1[1] = p2y + deltaY;
    m2[0] = p2x - deltaX;
    m2[1] = p2y - deltaY;
    return 1;
}

void QoGetButtPoints(double p1[], double p2[], double width, int project, double m1[],
                     double m2[]) {
    width *= 0.5;
    double length = hypot(p2[0] - p1[0], p2[1] - p1[1]);
    if (length == 0.0) {
        m1[0] = m2[0] = p2[0];
        m1[1] = m2[1] = p2[1];
        return;
    }
    // A vector at right angles to the line, half the width long. From (0,0) to (10,0) with width 2
    // it is (0,1), so the corners are (10,1) and (10,-1).
    double deltaX = -width * (p2[1] - p1[1]) / length;
    double deltaY = width * (p2[0] - p1[0]) / length;
    m1[0] = p2[0] + deltaX;
    m2[0] = p2[0] - deltaX;
    m1[1] = p2[1] + deltaY;
    m2[1] = p2[1] - deltaY;
    // (deltaY, -deltaX) has the same length but runs along the line; it pushes both corners past
    // the end, in that example to (11,1) and (11,-1).
    if (project) {
        m1[0] += deltaY;
        m2[0] += deltaY;
        m1[1] -= deltaX;
        m2[1] -= deltaX;
    }
}

} // extern "C"
