/* The canvas geometry helpers: distances, shapes against rectangles, box growth, line end and
 * mitre corners, and bezier smoothing, checked against worked examples. */
#include <gtest/gtest.h>

#include "qoCanvInt.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Checks the canvas geometry helpers against small shapes whose answers can be worked out by hand,
// many of them 3-4-5 triangles. The distance helpers return 0 for a hit, and the area helpers
// share one code: 1 for a shape inside the rectangle, 0 for an overlap, -1 for a shape outside.
// Rectangles are given as x1, y1, x2, y2, and polygons repeat their first point at the end. The
// remaining tests cover box growth, the corner points of thick lines and the number and place of
// smoothed points.
struct PointCase {
    double e1[2], e2[2], p[2];
    double expected;
};

// Past either end of the segment the distance is to that end point: (3,-4) lies beyond (0,0) on
// the vertical line, giving 5. Otherwise it is to the foot of the perpendicular: (0,10) meets the
// diagonal at (5,5), giving the root of 50.
TEST(CanvasGeom, LineToPoint) {
    const PointCase cases[] = {
        {{0, 0}, {10, 0}, {5, 5}, 5},     {{0, 0}, {10, 0}, {15, 0}, 5},
        {{0, 0}, {0, 10}, {3, -4}, 5},    {{0, 0}, {10, 10}, {0, 10}, std::sqrt(50.0)},
        {{10, 10}, {0, 0}, {20, 10}, std::hypot(10.0, 0.0)}, {{0, 0}, {10, 10}, {-3, -4}, 5},
    };
    for (const PointCase &c : cases) {
        double e1[2] = {c.e1[0], c.e1[1]}, e2[2] = {c.e2[0], c.e2[1]}, p[2] = {c.p[0], c.p[1]};
        EXPECT_NEAR(c.expected, QoLineToPoint(e1, e2, p), 1e-9)
            << c.e1[0] << "," << c.e1[1] << " " << c.e2[0] << "," << c.e2[1];
    }
}

// Testing the end points alone is not enough: the line from (-5,20) to (20,-5) has both ends
// outside but cuts the corner between (5,10) and (10,5).
TEST(CanvasGeom, LineToArea) {
    struct {
        double e1[2], e2[2];
        int expected;
    } cases[] = {
        {{-5, 5}, {15, 5}, 0},  /* crosses, both ends outside */
        {{0, 0}, {10, 10}, 1},  /* ends on the border count as within */
        {{5, 5}, {20, 20}, 0},  /* one end inside */
        {{-5, -5}, {-1, 20}, -1}, {{5, -5}, {5, 20}, 0}, {{-5, 20}, {20, -5}, 0},
        {{11, 0}, {20, 9}, -1},
    };
    double rect[4] = {0, 0, 10, 10};
    for (auto &c : cases) {
        EXPECT_EQ(c.expected, QoLineToArea(c.e1, c.e2, rect)) << c.e1[0] << "," << c.e1[1];
    }
}

TEST(CanvasGeom, PolygonToPointAndArea) {
    double square[] = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
    double in[2] = {5, 5}, out[2] = {15, 5}, corner[2] = {13, 14};
    EXPECT_EQ(0.0, QoPolygonToPoint(square, 5, in));
    EXPECT_DOUBLE_EQ(5.0, QoPolygonToPoint(square, 5, out));
    EXPECT_DOUBLE_EQ(5.0, QoPolygonToPoint(square, 5, corner));
    struct {
        double rect[4];
        // The rectangle (2,2,3,3) crosses no edge of the square, yet the result is 0 because it
        // lies within the polygon.
        int expected;
    } cases[] = {{{-1, -1, 11, 11}, 1}, {{2, 2, 3, 3}, 0}, {{20, 20, 30, 30}, -1},
                 {{5, 5, 20, 20}, 0}};
    for (auto &c : cases) {
        EXPECT_EQ(c.expected, QoPolygonToArea(square, 5, c.rect)) << c.rect[0];
    }
}

TEST(CanvasGeom, OvalToPointAndArea) {
    double oval[4] = {0, 0, 10, 10};
    struct {
        double width;
        int filled;
        double p[2];
        // The circle has radius 5 about (5,5). An unfilled centre is 5 away from the outline, and
        // an outline of width 2 reaches inwards to radius 4, so (5,8) at radius 3 is 1 away.
        double expected;
    } cases[] = {{0, 1, {5, 5}, 0}, {0, 0, {5, 5}, 5}, {0, 1, {20, 5}, 10}, {2, 0, {5, 8}, 1},
                 {0, 0, {5, 0}, 0}};
    for (auto &c : cases) {
        EXPECT_NEAR(c.expected, QoOvalToPoint(oval, c.width, c.filled, c.p), 1e-9)
            << c.p[0] << "," << c.p[1] << " width " << c.width;
    }
    struct {
        double rect[4];
        // The rectangle (0,0,1,1) lies in the oval's bounding box but not in the oval: its nearest
        // corner is about 5.66 from the centre. Touching at the right, at (10,5), counts as
        // overlap, while touching at (5,10) does not.
        int expected;
    } areas[] = {{{-1, -1, 11, 11}, 1}, {{4, 4, 6, 6}, 0},  {{20, 0, 30, 10}, -1},
                 {{0, 0, 1, 1}, -1},    {{10, 4, 12, 6}, 0}, {{4, 10, 6, 12}, -1},
                 {{4, 9, 6, 12}, 0}};
    for (auto &a : areas) {
        EXPECT_EQ(a.expected, QoOvalToArea(oval, a.rect))
            << a.rect[0] << " " << a.rect[1] << " " << a.rect[2] << " " << a.rect[3];
    }
}

TEST(CanvasGeom, ThickPolyLineToArea) {
    double line[] = {0, 5, 20, 5};
    double inside[4] = {-5, -5, 25, 15}, across[4] = {8, 0, 12, 10}, away[4] = {0, 20, 20, 30};
    EXPECT_EQ(1, QoThickPolyLineToArea(line, 2, 4, CapButt, JoinMiter, inside));
    EXPECT_EQ(0, QoThickPolyLineToArea(line, 2, 4, CapButt, JoinMiter, across));
    EXPECT_EQ(-1, QoThickPolyLineToArea(line, 2, 4, CapRound, JoinRound, away));
    /* A projecting cap reaches 2 units past the end, a butt cap does not. */
    double beyond[4] = {21, 0, 30, 10};
    EXPECT_EQ(-1, QoThickPolyLineToArea(line, 2, 4, CapButt, JoinMiter, beyond));
    EXPECT_EQ(0, QoThickPolyLineToArea(line, 2, 4, CapProjecting, JoinMiter, beyond));
    double bent[] = {0, 0, 10, 0, 10, 10};
    // At width 4 the mitre's tip is (12,-2), inside this rectangle. A bevel cuts from (10,-2) to
    // (12,0) and merely touches the rectangle's corner at (11,-1), which counts as outside.
    double corner[4] = {11, -3, 13, -1};
    EXPECT_EQ(0, QoThickPolyLineToArea(bent, 3, 4, CapButt, JoinMiter, corner));
    EXPECT_EQ(-1, QoThickPolyLineToArea(bent, 3, 4, CapButt, JoinBevel, corner));
}

TEST(CanvasGeom, IncludePointTruncatesTowardZero) {
    Qo_Item item;
    memset(&item, 0, sizeof(item));
    item.x1 = item.y1 = 0;
    item.x2 = item.y2 = 1;
    // Coordinates are rounded by adding 0.5 and truncating: -2.7 becomes -2.2 and then -2, where a
    // floor would give -3, and 5.6 becomes 6. Sides that already contain the point stay put.
    double p[2] = {-2.7, 5.6};
    QoIncludePoint(&item, p);
    EXPECT_EQ(-2, item.x1);
    EXPECT_EQ(1, item.x2);
    EXPECT_EQ(0, item.y1);
    EXPECT_EQ(6, item.y2);
    // Values too large for an int are limited to 2^30 either way before they reach the box.
    double huge[2] = {1e300, -1e300};
    QoIncludePoint(&item, huge);
    EXPECT_EQ(1 << 30, item.x2);
    EXPECT_EQ(-(1 << 30), item.y1);
}

// Half of width 4 is 2, so a straight joint gives points 2 to each side. The last row turns back
// at about 5.7 degrees, too sharp for a mitre; the helper returns 0 and the points are not
// compared.
TEST(CanvasGeom, MiterAndButtPoints) {
    struct {
        double p1[2], p2[2], p3[2];
        int ok;
        double m1[2], m2[2];
    } cases[] = {{{0, 0}, {10, 0}, {20, 0}, 1, {10, 2}, {10, -2}},
                 {{0, 0}, {10, 0}, {10, 10}, 1, {8, 2}, {12, -2}},
                 {{0, 0}, {100, 0}, {0, 10}, 0, {0, 0}, {0, 0}}};
    for (auto &c : cases) {
        double m1[2] = {0, 0}, m2[2] = {0, 0};
        ASSERT_EQ(c.ok, QoGetMiterPoints(c.p1, c.p2, c.p3, 4, m1, m2));
        if (c.ok) {
            EXPECT_NEAR(c.m1[0], m1[0], 1e-9);
            EXPECT_NEAR(c.m1[1], m1[1], 1e-9);
            EXPECT_NEAR(c.m2[0], m2[0], 1e-9);
            EXPECT_NEAR(c.m2[1], m2[1], 1e-9);
        }
    }
    double p1[2] = {0, 0}, p2[2] = {10, 0}, m1[2], m2[2];
    QoGetButtPoints(p1, p2, 4, 0, m1, m2);
    EXPECT_DOUBLE_EQ(10, m1[0]);
    EXPECT_DOUBLE_EQ(2, m1[1]);
    EXPECT_DOUBLE_EQ(10, m2[0]);
    EXPECT_DOUBLE_EQ(-2, m2[1]);
    QoGetButtPoints(p1, p2, 4, 1, m1, m2);
    EXPECT_DOUBLE_EQ(12, m1[0]);
    EXPECT_DOUBLE_EQ(2, m1[1]);
    EXPECT_DOUBLE_EQ(12, m2[0]);
    EXPECT_DOUBLE_EQ(-2, m2[1]);
    // A segment of no length has no direction, so both corners fall on the point itself, even with
    // projection asked for.
    QoGetButtPoints(p2, p2, 4, 1, m1, m2);
    EXPECT_DOUBLE_EQ(10, m1[0]);
    EXPECT_DOUBLE_EQ(0, m2[1]);
}

TEST(CanvasGeom, BezierCurves) {
    // Without points the call returns an upper bound for sizing buffers: 1 + 5 * 12 = 61.
    EXPECT_EQ(61, QoMakeBezierCurve(NULL, NULL, 5, 12, NULL, NULL));
    double open3[] = {0, 0, 10, 0, 10, 10};
    std::vector<double> out(2 * 61);
    EXPECT_EQ(13, QoMakeBezierCurve(NULL, open3, 3, 12, NULL, out.data()));
    EXPECT_EQ(10.0, out[2 * 12]);
    EXPECT_EQ(10.0, out[2 * 12 + 1]);
    EXPECT_EQ(0.0, out[0]);
    // A closed curve has a segment for each of its three distinct points, 1 + 3 * 12 = 37; the
    // open one above has a single segment and 13 points.
    double closed[] = {0, 0, 10, 0, 10, 10, 0, 0};
    EXPECT_EQ(37, QoMakeBezierCurve(NULL, closed, 4, 12, NULL, out.data()));
    // Where neighbouring control points coincide the segment is a straight line, so only its end
    // is added to the start point.
    double repeated[] = {0, 0, 0, 0, 10, 10};
    EXPECT_EQ(2, QoMakeBezierCurve(NULL, repeated, 3, 12, NULL, out.data()));
    EXPECT_EQ(10.0, out[2]);
    EXPECT_EQ(10.0, out[3]);
    double two[] = {0, 0, 5, 5};
    EXPECT_EQ(1, QoMakeBezierCurve(NULL, two, 2, 12, NULL, out.data()));
    /* Screen points are drawable coordinates: the canvas's drawable origin is subtracted. */
    QoCanvas canvas;
    memset(&canvas, 0, sizeof(canvas));
    canvas.drawableXOrigin = 100;
    canvas.drawableYOrigin = -50;
    XPoint pts[13];
    std::vector<double> dbl(2 * 13);
    ASSERT_EQ(13, QoMakeBezierCurve((Qo_Canvas)&canvas, open3, 3, 12, pts, dbl.data()));
    EXPECT_EQ(-90, pts[12].x);
    EXPECT_EQ(60, pts[12].y);
    double control[8] = {0, 0, 0, 10, 10, 10, 10, 0};
    // Two steps write the points at t = 1/2 and t = 1, not the start. At 1/2, y is (3 * 10 + 3 *
    // 10) / 8 = 7.5.
    double mid[4];
    QoBezierPoints(control, 2, mid);
    EXPECT_DOUBLE_EQ(5.0, mid[0]);
    EXPECT_DOUBLE_EQ(7.5, mid[1]);
}

} // namespace
