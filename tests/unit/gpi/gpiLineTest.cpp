// Pixel tests of lines, boxes, polygons, areas, paths and arcs: thin lines against an
// independent stepping of X's thin-line rules, each pel of a polyline once, wide ends and
// joins, inclusive and exclusive fills, fill rules and partial arcs.
#include "gpiTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

using gpitest::MemSpace;

namespace {

using Pel = std::pair<LONG, LONG>;

// X's thin line in X's frame (y down): along the major axis pel k has minor offset
// floor((2k * minor + major - bias) / (2 * major)), the bias 1 in X's octants 2 to 5.
std::vector<Pel> XThinLine(LONG x0, LONG y0, LONG x1, LONG y1) {
    // GPI's y axis points up and X's down, so y is negated on the way in and again on the way out.
    long X0 = x0, Y0 = -y0, X1 = x1, Y1 = -y1;
    long dx = X1 - X0, dy = Y1 - Y0;
    long adx = std::labs(dx), ady = std::labs(dy);
    // Equal extents count as y major, so an exact diagonal falls in the even-numbered or
    // odd-numbered octant that the second branch picks.
    bool yMajor = !(adx > ady);
    // X's octants, counter-clockwise on the screen from 1 (x major, rightwards and up).
    int octant;
    if (!yMajor) {
        octant = dx >= 0 ? (dy < 0 ? 1 : 8) : (dy < 0 ? 4 : 5);
    } else {
        octant = dy < 0 ? (dx >= 0 ? 2 : 3) : (dx < 0 ? 6 : 7);
    }
    // The bias decides ties, where the line passes midway between two pels. To (6, 3) is octant 1,
    // and step 1 gives (6 + 6) / 12 = 1, so the line rises at once. To (-6, 3) is octant 4, and
    // step 1 gives (6 + 6 - 1) / 12 = 0, so it stays level for one pel more.
    long bias = (octant >= 2 && octant <= 5) ? 1 : 0;
    long major = yMajor ? ady : adx, minor = yMajor ? adx : ady;
    std::vector<Pel> pels;
    for (long k = 0; k <= major; ++k) {
        // The numerator is not negative, so integer division rounds down as the formula asks. A
        // single point has major 0 and is handled apart to avoid dividing by zero. For the far
        // line tested below the product reaches about 1.6e11, beyond 32 bits, hence long.
        long m = major == 0 ? 0 : (2 * k * minor + major - bias) / (2 * major);
        long X = yMajor ? X0 + (dx < 0 ? -m : m) : X0 + (dx < 0 ? -k : k);
        long Y = yMajor ? Y0 + (dy < 0 ? -k : k) : Y0 + (dy < 0 ? -m : m);
        pels.emplace_back(static_cast<LONG>(X), static_cast<LONG>(-Y));
    }
    return pels;
}

// A memory space in RGB mode, cleared to black and with a white pen, so that what is drawn shows
// as pels other than 0.
struct Canvas : MemSpace {
    Canvas(LONG w, LONG h) : MemSpace(w, h) {
        GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
        SetRgb(std::vector<uint32_t>(static_cast<size_t>(w) * h, 0));
        GpiSetColor(hps, 0xFFFFFF);
    }
    // The set holds positions only, without order or repeats. A pel drawn twice shows just under
    // FM_XOR, where the second pass turns it black again and it is missing here.
    std::set<Pel> Lit() const {
        std::set<Pel> lit;
        std::vector<uint32_t> px = Rgb();
        for (LONG y = 0; y < cy; ++y) {
            for (LONG x = 0; x < cx; ++x) {
                if (px[y * cx + x] != 0) {
                    lit.insert({x, y});
                }
            }
        }
        return lit;
    }
    void Move(LONG x, LONG y) {
        POINTL p{x, y};
        GpiMove(hps, &p);
    }
};

TEST(GpiLines, ThinLinesStepAsXDoesInEveryOctant) {
    Canvas c(64, 64);
    // Under XOR on black, a pel drawn twice goes dark, so the comparison catches repeats as well
    // as wrong positions.
    ASSERT_TRUE(GpiSetMix(c.hps, FM_XOR));
    // The longest offsets are 20, so the lines stay inside the 64 x 64 bitmap whichever way they
    // go.
    const LONG ox = 32, oy = 32;
    // Ends round the centre: every octant, both diagonals, axes, ties (2:1, 3:1 slopes).
    const POINTL ends[] = {{20, 10}, {10, 20}, {-10, 20}, {-20, 10}, {-20, -10}, {-10, -20},
                           {10, -20}, {20, -10}, {20, 0},  {0, 20},   {-20, 0},  {0, -20},
                           {15, 15},  {-15, 15}, {-15, -15}, {15, -15}, {6, 3},  {-6, 3},
                           {6, -3},   {-6, -3},  {3, 6},    {-3, 6},  {3, -6}, {-3, -6},
                           {9, 3},    {-9, -3},  {0, 0}};
    for (const POINTL &e : ends) {
        c.SetRgb(std::vector<uint32_t>(64 * 64, 0));
        c.Move(ox, oy);
        POINTL to{ox + e.x, oy + e.y};
        ASSERT_EQ(GpiLine(c.hps, &to), GPI_OK);
        std::vector<Pel> want = XThinLine(ox, oy, to.x, to.y);
        std::set<Pel> wantSet(want.begin(), want.end());
        EXPECT_EQ(c.Lit(), wantSet) << "to " << e.x << "," << e.y;
        POINTL pos;
        // A line leaves the current position at its end, where the next primitive starts.
        GpiQueryCurrentPosition(c.hps, &pos);
        EXPECT_EQ(pos.x, to.x);
        EXPECT_EQ(pos.y, to.y);
    }
}

TEST(GpiLines, FarEndsStepOnlyNearTheTargetAndKeepTheirDashes) {
    Canvas c(64, 64);
    // The line has 400001 pels, of which 64 cross the canvas, from (0, 27) to (63, 58). They must
    // be the same pels that stepping from the distant start gives; a line clipped and restarted at
    // the edge could round differently.
    const LONG x0 = -200000, y0 = -100017, x1 = 200000, y1 = 100070;
    std::vector<Pel> all = XThinLine(x0, y0, x1, y1);
    for (LONG type : {LINETYPE_SOLID, LINETYPE_SHORTDASH}) {
        c.SetRgb(std::vector<uint32_t>(64 * 64, 0));
        GpiSetLineType(c.hps, type);
        c.Move(x0, y0);
        POINTL to{x1, y1};
        ASSERT_EQ(GpiLine(c.hps, &to), GPI_OK);
        std::set<Pel> want;
        for (size_t k = 0; k < all.size(); ++k) {
            const Pel &p = all[k];
            // The dash phase counts from the line's start, not from the canvas edge. Column 0 is
            // pel 200000, and 200000 % 8 = 0, so columns 0 to 3 are lit and 4 to 7 are dark.
            bool on = type == LINETYPE_SOLID || (k % 8) < 4; // short dash: 4 on, 4 off
            if (on && p.first >= 0 && p.first < 64 && p.second >= 0 && p.second < 64) {
                want.insert(p);
            }
        }
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(c.Lit(), want) << "line type " << type;
    }
}

TEST(GpiLines, PolylineJointsAndClosedOutlinesDrawEachPelOnce) {
    Canvas c(40, 40);
    ASSERT_TRUE(GpiSetMix(c.hps, FM_XOR));
    c.Move(5, 5);
    // The last segment runs along y = 20 and crosses the second one near x = 22, so besides the
    // joints there is a place where two segments meet.
    POINTL pts[] = {{30, 9}, {12, 33}, {12, 20}, {35, 20}};
    ASSERT_EQ(GpiPolyLine(c.hps, 4, pts), GPI_OK);
    // Parity of the pels of each segment, each after the first without its start.
    std::map<Pel, int> count;
    POINTL from{5, 5};
    for (int i = 0; i < 4; ++i) {
        std::vector<Pel> seg = XThinLine(from.x, from.y, pts[i].x, pts[i].y);
        // A joint belongs to the segment that ends there, so later segments start at their second
        // pel.
        for (size_t k = i == 0 ? 0 : 1; k < seg.size(); ++k) ++count[seg[k]];
        from = pts[i];
    }
    std::set<Pel> want;
    for (auto &p : count) {
        // An odd number of passes leaves a pel lit under XOR, an even number turns it dark, as
        // where two segments cross.
        if (p.second % 2) want.insert(p.first);
    }
    EXPECT_EQ(c.Lit(), want);

    // A box outline under XOR: every border pel once, corners included.
    c.SetRgb(std::vector<uint32_t>(40 * 40, 0));
    c.Move(3, 4);
    POINTL corner{12, 10};
    ASSERT_EQ(GpiBox(c.hps, DRO_OUTLINE, &corner, 0, 0), GPI_OK);
    // 10 columns by 7 rows have 2 * 10 + 2 * 5 = 30 border pels. The set takes the corners once
    // although both loops insert them.
    std::set<Pel> border;
    for (LONG x = 3; x <= 12; ++x) border.insert({x, 4}), border.insert({x, 10});
    for (LONG y = 4; y <= 10; ++y) border.insert({3, y}), border.insert({12, y});
    EXPECT_EQ(c.Lit(), border);

    // A point: a line to where it starts.
    c.SetRgb(std::vector<uint32_t>(40 * 40, 0));
    c.Move(7, 8);
    POINTL same{7, 8};
    GpiLine(c.hps, &same);
    EXPECT_EQ(c.Lit(), (std::set<Pel>{{7, 8}}));
}

TEST(GpiLines, ThinPathStrokesAndInvisibleLines) {
    Canvas c(30, 30);
    // Between begin and end the lines are recorded in path 1 and not drawn; stroking the path
    // draws them.
    ASSERT_TRUE(GpiBeginPath(c.hps, 1));
    c.Move(2, 2);
    POINTL pts[] = {{20, 2}, {20, 15}};
    GpiPolyLine(c.hps, 2, pts);
    ASSERT_TRUE(GpiEndPath(c.hps));
    EXPECT_TRUE(c.Lit().empty()) << "nothing until stroked";
    ASSERT_EQ(GpiStrokePath(c.hps, 1, 0), GPI_OK);
    // Columns 2 to 20 make 19 pels and rows 3 to 15 another 13; the joint at (20, 2) is counted
    // with the first segment.
    EXPECT_EQ(c.Lit().size(), 19u + 13u);
    c.SetRgb(std::vector<uint32_t>(900, 0));
    GpiSetLineType(c.hps, LINETYPE_INVISIBLE);
    c.Move(0, 0);
    POINTL to{29, 29};
    GpiLine(c.hps, &to);
    EXPECT_TRUE(c.Lit().empty());
    POINTL pos;
    GpiQueryCurrentPosition(c.hps, &pos);
    EXPECT_EQ(pos.x, 29) << "an invisible line still moves";
}

// A wide line of width 5 from (10, 10) to (30, 10) and on to (30, 30).
std::set<Pel> WideCorner(LONG end, LONG join, bool corner) {
    // The geometric width, end and join apply when a path is stroked, so the lines go through a
    // path and not straight to the bitmap. The result is the set of lit pels.
    Canvas c(48, 48);
    GpiSetLineWidthGeom(c.hps, 5);
    GpiSetLineEnd(c.hps, end);
    GpiSetLineJoin(c.hps, join);
    GpiBeginPath(c.hps, 1);
    c.Move(10, 10);
    POINTL pts[] = {{30, 10}, {30, 30}};
    // Without the corner only the first segment is drawn, which shows the ends alone; with it the
    // join at (30, 10) appears too.
    GpiPolyLine(c.hps, corner ? 2 : 1, pts);
    GpiEndPath(c.hps);
    EXPECT_EQ(GpiStrokePath(c.hps, 1, 0), GPI_OK);
    return c.Lit();
}

TEST(GpiLines, WideLineEndsAndJoins) {
    std::set<Pel> flat = WideCorner(LINEEND_FLAT, LINEJOIN_BEVEL, false);
    EXPECT_EQ(flat.size(), 20u * 5u) << "pels 10..29 by rows 8..12";
    EXPECT_TRUE(flat.count({10, 8}) && flat.count({29, 12}));
    EXPECT_FALSE(flat.count({9, 10}) || flat.count({30, 10}) || flat.count({20, 13}));
    std::set<Pel> square = WideCorner(LINEEND_SQUARE, LINEJOIN_BEVEL, false);
    // Half of 5 is 2.5 at each end, so the length grows from 20 to 25 pels.
    EXPECT_EQ(square.size(), 25u * 5u) << "half the width more at each end";
    std::set<Pel> round = WideCorner(LINEEND_ROUND, LINEJOIN_BEVEL, false);
    // The round end has radius 2.5 about (10, 10). (8, 10) is 2 away and inside; (8, 8) is about
    // 2.8 away and (7, 10) is 3 away, both outside.
    EXPECT_TRUE(round.count({8, 10}) && !round.count({8, 8}) && !round.count({7, 10}));

    std::set<Pel> mitre = WideCorner(LINEEND_FLAT, LINEJOIN_MITRE, true);
    std::set<Pel> bevel = WideCorner(LINEEND_FLAT, LINEJOIN_BEVEL, true);
    std::set<Pel> rjoin = WideCorner(LINEEND_FLAT, LINEJOIN_ROUND, true);
    // The outer edges meet at (32.5, 7.5), so the mitre covers (32, 8). The bevel runs from (30,
    // 7.5) to (32.5, 10) and leaves out (32, 9) as well. The round join reaches 2.5 from (30, 10):
    // (32, 9) is about 2.2 away, (32, 8) about 2.8.
    EXPECT_TRUE(mitre.count({32, 8})) << "the mitre's corner";
    EXPECT_FALSE(bevel.count({32, 8}) || bevel.count({32, 9})) << "cut off by the bevel";
    EXPECT_TRUE(rjoin.count({32, 9}) && !rjoin.count({32, 8})) << "inside the round join only";
}

// A wide straight line with the given ends.
std::set<Pel> WideLine(LONG x0, LONG y0, LONG x1, LONG y1, LONG width, LONG end) {
    Canvas c(64, 64);
    GpiSetLineWidthGeom(c.hps, width);
    GpiSetLineEnd(c.hps, end);
    GpiBeginPath(c.hps, 1);
    c.Move(x0, y0);
    POINTL to{x1, y1};
    GpiLine(c.hps, &to);
    GpiEndPath(c.hps);
    EXPECT_EQ(GpiStrokePath(c.hps, 1, 0), GPI_OK);
    return c.Lit();
}

// Flat ends stop at the end points, as the sides stop at half the width: a line covers its
// length by its width, either way round; square ends add half the width at each end.
TEST(GpiLines, FlatEndsStopAtTheEndPoints) {
    struct Case {
        // Even and odd widths, horizontal and vertical, in both directions. With an even width the
        // sides fall on pel centres, where a rule must settle which side gets the pel.
        LONG x0, y0, x1, y1, width;
    } cases[] = {{10, 20, 40, 20, 2}, {40, 20, 10, 20, 2}, {10, 20, 40, 20, 5},
                 {40, 21, 10, 21, 6}, {20, 10, 20, 40, 4}, {21, 40, 21, 10, 5}};
    for (const Case &k : cases) {
        // Each line runs along one axis, so one of the two terms is 0 and the sum is the length.
        // The first case gives 30 * 2 = 60 pels with flat ends and 32 * 2 = 64 with square ones.
        size_t length = static_cast<size_t>(std::labs(k.x1 - k.x0) + std::labs(k.y1 - k.y0));
        size_t width = static_cast<size_t>(k.width);
        std::set<Pel> flat = WideLine(k.x0, k.y0, k.x1, k.y1, k.width, LINEEND_FLAT);
        std::set<Pel> square = WideLine(k.x0, k.y0, k.x1, k.y1, k.width, LINEEND_SQUARE);
        EXPECT_EQ(flat.size(), length * width) << k.x0 << "," << k.y0 << " width " << k.width;
        EXPECT_EQ(square.size(), (length + width) * width) << k.x0 << "," << k.y0;
        // Swapping the ends must give the very same pels, so ties on the outline must not depend
        // on the direction of drawing.
        EXPECT_EQ(flat, WideLine(k.x1, k.y1, k.x0, k.y0, k.width, LINEEND_FLAT)) << "reversed";
        for (const Pel &p : flat) {
            EXPECT_TRUE(square.count(p)) << p.first << "," << p.second;
        }
    }
}

// A sharp mitred corner (about 13.5 degrees) keeps its point, which lies far beyond twice the
// width from the corner: (width / 2) / sin(angle / 2) along the outer bisector.
TEST(GpiLines, SharpMitresKeepTheirPoint) {
    // The largest column that is lit, or -1 if nothing was drawn. The corner is at (60, 30), and
    // the canvas is wide enough for the whole point.
    auto rightmost = [](LONG join) {
        Canvas c(140, 60);
        GpiSetLineWidthGeom(c.hps, 10);
        GpiSetLineJoin(c.hps, join);
        GpiBeginPath(c.hps, 1);
        c.Move(10, 30);
        POINTL pts[] = {{60, 30}, {10, 42}};
        GpiPolyLine(c.hps, 2, pts);
        GpiEndPath(c.hps);
        EXPECT_EQ(GpiStrokePath(c.hps, 1, 0), GPI_OK);
        LONG right = -1;
        for (const Pel &p : c.Lit()) {
            right = std::max(right, p.first);
        }
        return right;
    };
    // The angle is atan(12 / 50), about 13.5 degrees, so half is about 6.75. The tip lies 5 /
    // sin(half), about 42.5, from the corner; the cosine takes the horizontal part of that, about
    // 42.3, which puts the tip near x = 102.
    double half = std::atan2(12.0, 50.0) / 2;
    double tip = 60 + 5 / std::sin(half) * std::cos(half);
    // The point narrows to nothing: pels whose centre it covers end a few pels short of it.
    LONG mitre = rightmost(LINEJOIN_MITRE);
    // With the tip at about 102.3 the accepted columns are 96 to 103. A mitre cut off at a limit
    // would end well before that.
    EXPECT_GE(mitre, static_cast<LONG>(tip) - 6) << "tip at " << tip;
    EXPECT_LE(mitre, static_cast<LONG>(tip) + 1);
    EXPECT_LT(rightmost(LINEJOIN_BEVEL), 67) << "a bevel ends near the corner";
}

TEST(GpiLines, DashedWideLinesScaleTheirTypeByTheWidth) {
    Canvas thin(100, 10), wide(100, 20);
    for (Canvas *c : {&thin, &wide}) {
        GpiSetLineType(c->hps, LINETYPE_SHORTDASH);
        GpiSetLineWidthGeom(c->hps, c == &thin ? 1 : 3);
        GpiBeginPath(c->hps, 1);
        c->Move(0, 5);
        POINTL to{99, 5};
        GpiLine(c->hps, &to);
        GpiEndPath(c->hps);
        GpiStrokePath(c->hps, 1, 0);
    }
    // Runs along the middle row.
    auto runs = [](const std::set<Pel> &lit) {
        // A run is stored when the first dark pel after it is met, so one that reaches column 99
        // is left out. What is stored are runs that ended inside the row.
        std::vector<int> r;
        int len = 0;
        for (LONG x = 0; x < 100; ++x) {
            if (lit.count({x, 5})) ++len;
            else if (len) r.push_back(len), len = 0;
        }
        return r;
    };
    std::vector<int> t = runs(thin.Lit()), w = runs(wide.Lit());
    ASSERT_GE(t.size(), 3u);
    ASSERT_GE(w.size(), 2u);
    // The second run is compared because it has a gap on both sides and so has its full length. A
    // dash of 4 pels at width 1 must be 12 at width 3.
    EXPECT_EQ(w[1], 3 * t[1]) << "dash lengths grow with the width";
}

LONG Polygon(Canvas &c, const std::vector<POINTL> &pts, ULONG options, ULONG model) {
    // The canvas is cleared first, so the count returned belongs to this polygon alone. The first
    // point is set by the move and the others are passed in the structure; the closing side is
    // left to GpiPolygons. pts must have at least one point.
    c.SetRgb(std::vector<uint32_t>(static_cast<size_t>(c.cx) * c.cy, 0));
    c.Move(pts[0].x, pts[0].y);
    std::vector<POINTL> rest(pts.begin() + 1, pts.end());
    POLYGON pg{static_cast<ULONG>(rest.size()), rest.data()};
    EXPECT_EQ(GpiPolygons(c.hps, 1, &pg, options, model), GPI_OK);
    return static_cast<LONG>(c.Lit().size());
}

TEST(GpiFills, ExclusiveInclusiveAndTheFillRules) {
    Canvas c(40, 40);
    std::vector<POINTL> square = {{5, 5}, {15, 5}, {15, 15}, {5, 15}};
    // The exclusive fill leaves out the right and top edges: columns and rows 5 to 14, 10 * 10.
    // The inclusive one takes 5 to 15, 11 * 11 = 121.
    EXPECT_EQ(Polygon(c, square, 0, POLYGON_EXCL), 100);
    std::set<Pel> lit = c.Lit();
    EXPECT_TRUE(lit.count({5, 5}) && lit.count({14, 14}) && !lit.count({15, 15}));
    EXPECT_EQ(Polygon(c, square, 0, POLYGON_INCL), 121);
    // A path round a square twice the same way: a hole with alternate, filled with winding.
    std::vector<POINTL> twice = {{5, 5}, {25, 5}, {25, 25}, {5, 25}, {5, 5},
                                 {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}};
    // The outline goes round the 20 x 20 square and then the 10 x 10 one in the same direction;
    // the link between (5, 5) and (10, 10) is passed both ways and encloses nothing. A ray from
    // the middle crosses two sides, an even number, so alternate leaves a hole. The winding count
    // there is 2, not 0, so winding fills it.
    EXPECT_EQ(Polygon(c, twice, POLYGON_ALTERNATE, POLYGON_EXCL), 400 - 100);
    EXPECT_EQ(Polygon(c, twice, POLYGON_WINDING, POLYGON_EXCL), 400);
    EXPECT_EQ(GpiPolygons(c.hps, 1, nullptr, 0, 0), GPI_ERROR);
    EXPECT_EQ(GpiPolygons(c.hps, 0, nullptr, 0, 0x10), GPI_ERROR);
}

TEST(GpiFills, BoxFillsIncludeBothCornersAndAreasFollowTheirOptions) {
    Canvas c(30, 30);
    // The start is the lower right corner and the other point the upper left, so the box must put
    // its corners in order: columns 4 to 12 and rows 3 to 8.
    c.Move(12, 3);
    POINTL corner{4, 8};
    ASSERT_EQ(GpiBox(c.hps, DRO_FILL, &corner, 0, 0), GPI_OK);
    EXPECT_EQ(c.Lit().size(), 9u * 6u);
    c.SetRgb(std::vector<uint32_t>(900, 0));
    ASSERT_TRUE(GpiBeginArea(c.hps, BA_NOBOUNDARY | BA_EXCL));
    c.Move(2, 2);
    POINTL pts[] = {{12, 2}, {12, 12}, {2, 12}};
    // Three sides are drawn and the fourth is left out; ending the area closes the figure. Without
    // the right and top edges it covers 10 * 10 pels.
    GpiPolyLine(c.hps, 3, pts);
    ASSERT_EQ(GpiEndArea(c.hps), GPI_OK);
    EXPECT_EQ(c.Lit().size(), 100u);
    EXPECT_EQ(GpiEndArea(c.hps), GPI_ERROR) << "no area open";
}

TEST(GpiArcs, PartialArcLineChordAndClockwiseSweep) {
    Canvas c(100, 100);
    c.Move(0, 0);
    POINTL centre{50, 50};
    // Radius 20 about (50, 50), starting at angle 0 and sweeping 90 degrees anticlockwise: from
    // (70, 50) to (50, 70). A line from the current position to the arc's start comes first.
    ASSERT_EQ(GpiPartialArc(c.hps, &centre, MAKEFIXED(20, 0), MAKEFIXED(0, 0), MAKEFIXED(90, 0)),
              GPI_OK);
    std::set<Pel> lit = c.Lit();
    // (35, 25) is the middle of the line from (0, 0) to (70, 50).
    EXPECT_TRUE(lit.count({0, 0}) && lit.count({35, 25})) << "the line to the arc's start";
    // The middle of the arc, at 45 degrees, is 50 + 20 * 0.707, about 64, in both directions. The
    // two points refused below are its mirror images in the neighbouring quadrants.
    EXPECT_TRUE(lit.count({70, 50}) && lit.count({64, 64}) && lit.count({50, 70}));
    EXPECT_FALSE(lit.count({36, 64}) || lit.count({64, 36}));
    POINTL pos;
    GpiQueryCurrentPosition(c.hps, &pos);
    EXPECT_EQ(pos.x, 50);
    EXPECT_EQ(pos.y, 70);

    // Negative Q: the same angles sweep clockwise.
    c.SetRgb(std::vector<uint32_t>(100 * 100, 0));
    // The second parameter scales the vertical part, so -1 mirrors the arc in the horizontal line
    // through its centre: the middle moves from (64, 64) to (64, 36) and the end from (50, 70) to
    // (50, 30).
    ARCPARAMS cw{1, -1, 0, 0};
    ASSERT_TRUE(GpiSetArcParams(c.hps, &cw));
    // The position is already the arc's start, so the joining line adds no other pels.
    c.Move(70, 50);
    GpiPartialArc(c.hps, &centre, MAKEFIXED(20, 0), 0, MAKEFIXED(90, 0));
    lit = c.Lit();
    EXPECT_TRUE(lit.count({64, 36}) && lit.count({50, 30}));
    EXPECT_FALSE(lit.count({64, 64}));

    // In an area the closing line from the arc's end to the area's start is the chord.
    c.SetRgb(std::vector<uint32_t>(100 * 100, 0));
    // The arc parameters stay set in the space, so the anticlockwise ones must be put back before
    // the next arc.
    ARCPARAMS ccw{1, 1, 0, 0};
    GpiSetArcParams(c.hps, &ccw);
    c.Move(70, 50);
    // This arc is there for its effect on the current position, which it moves to (50, 70). The
    // area then starts at the arc's end, and the line from there to (70, 50) forms the straight
    // side.
    GpiSetLineType(c.hps, LINETYPE_INVISIBLE);
    GpiPartialArc(c.hps, &centre, MAKEFIXED(20, 0), 0, MAKEFIXED(90, 0));
    GpiSetLineType(c.hps, LINETYPE_SOLID);
    ASSERT_TRUE(c.Lit().empty()) << "the invisible arc only moves";
    GpiBeginArea(c.hps, BA_NOBOUNDARY);
    GpiPartialArc(c.hps, &centre, MAKEFIXED(20, 0), 0, MAKEFIXED(90, 0));
    ASSERT_EQ(GpiEndArea(c.hps), GPI_OK);
    lit = c.Lit();
    // The straight side lies on x + y = 120. (64, 64) sums to 128, between it and the arc; (55,
    // 55) with 110 and the centre with 100 lie on the other side.
    EXPECT_TRUE(lit.count({64, 64})) << "inside the segment";
    EXPECT_FALSE(lit.count({55, 55})) << "beyond the chord";
    EXPECT_FALSE(lit.count({50, 50}));
}

TEST(GpiArcs, FullArcFillsAnEllipseRoundThePosition) {
    Canvas c(60, 60);
    // Half axes of 20 across and 10 up, used as they are because the multiplier is 1. About (30,
    // 30) the ellipse spans x 10 to 50 and y 20 to 40, so (49, 30) and (30, 39) are just inside,
    // (52, 30) and (30, 42) outside.
    ARCPARAMS ap{20, 10, 0, 0};
    GpiSetArcParams(c.hps, &ap);
    c.Move(30, 30);
    ASSERT_EQ(GpiFullArc(c.hps, DRO_FILL, MAKEFIXED(1, 0)), GPI_OK);
    std::set<Pel> lit = c.Lit();
    EXPECT_TRUE(lit.count({30, 30}) && lit.count({49, 30}) && lit.count({30, 39}));
    EXPECT_FALSE(lit.count({30, 42}) || lit.count({52, 30}));
}

} // namespace
