// Relief keywords and the geometry of polygon bevels: shifted lines, rounded intersections
// and the quadrilaterals of a bevelled outline.
#include "qoFixture.h"

#include <cstdlib>
#include <vector>

namespace {

// The inherited interpreter receives the messages of the relief keywords; the geometry tests below
// work on plain points and do not touch it.
class BevelTest : public QoTest {};

TEST_F(BevelTest, ReliefKeywords) {
    // The string form settles some shared first letters: "r" means ridge and "s" means solid,
    // though "raised" and "sunken" begin alike. "g" alone is refused while "gr" is accepted, and a
    // word longer than the keyword, such as "flats", does not match.
    struct {
        const char *text;
        int relief; // -1 refused
    } cases[] = {{"f", QO_RELIEF_FLAT},     {"flat", QO_RELIEF_FLAT},   {"gr", QO_RELIEF_GROOVE},
                 {"g", -1},                 {"r", QO_RELIEF_RIDGE},     {"ri", QO_RELIEF_RIDGE},
                 {"ra", QO_RELIEF_RAISED},  {"s", QO_RELIEF_SOLID},     {"su", QO_RELIEF_SUNKEN},
                 {"sunken", QO_RELIEF_SUNKEN}, {"", -1},                {"flats", -1},
                 {"x", -1}};
    for (auto &c : cases) {
        Kel_ResetResult(interp());
        // A value that is no relief, so the check after a refusal can see that the output was left
        // alone.
        int relief = 99;
        int code = Qo_GetRelief(interp(), c.text, &relief);
        if (c.relief < 0) {
            EXPECT_EQ(KEL_ERROR, code) << c.text;
            EXPECT_EQ(99, relief);
            EXPECT_EQ(std::string("bad relief type \"") + c.text +
                          "\": must be flat, groove, raised, ridge, solid, or sunken",
                      Kel_GetStringResult(interp()));
        } else {
            EXPECT_EQ(KEL_OK, code) << c.text;
            EXPECT_EQ(c.relief, relief) << c.text;
        }
    }
    // The object form takes unique prefixes only: "g" is groove, "r" is ambiguous.
    const char *objCases[] = {"g", "r", "sol"};
    // Here -1 stands for an expected refusal, in which case only the code is compared.
    int want[] = {QO_RELIEF_GROOVE, -1, QO_RELIEF_SOLID};
    for (int i = 0; i < 3; i++) {
        Kel_Obj *obj = Kel_NewStringObj(objCases[i], -1);
        Kel_IncrRefCount(obj);
        int relief = -1;
        int code = Qo_GetReliefFromObj(interp(), obj, &relief);
        EXPECT_EQ(want[i] < 0 ? KEL_ERROR : KEL_OK, code) << objCases[i];
        if (want[i] >= 0) {
            EXPECT_EQ(want[i], relief);
        }
        Kel_DecrRefCount(obj);
    }
    EXPECT_STREQ("ridge", Qo_NameOfRelief(QO_RELIEF_RIDGE));
    // A number without a keyword gives a fixed text instead of null.
    EXPECT_STREQ("unknown relief", Qo_NameOfRelief(6));
}

TEST_F(BevelTest, ShiftLineMovesSideways) {
    // The start of the line moves to the left of its direction, with y growing downwards: heading
    // right goes up, heading down goes right. On the diagonal a distance of 2 equals 2 * 1.414 =
    // 2.83 measured along y, rounded to 3. A line of zero length stays where it is, and a negative
    // distance moves to the other side.
    struct {
        short x1, y1, x2, y2;
        int distance;
        short x, y;
    } cases[] = {{0, 0, 10, 0, 2, 0, -2}, {0, 0, 0, 10, 2, 2, 0},  {0, 0, 10, 10, 2, 0, -3},
                 {0, 0, -10, 0, 2, 0, 2}, {0, 0, 0, -10, 2, -2, 0}, {5, 5, 5, 5, 2, 5, 5},
                 {0, 0, 10, 0, -2, 0, 2}};
    for (auto &c : cases) {
        XPoint p1 = {c.x1, c.y1}, p2 = {c.x2, c.y2};
        XPoint p3 = QoShiftLine(&p1, &p2, c.distance);
        EXPECT_EQ(c.x, p3.x) << c.x2 << "," << c.y2;
        EXPECT_EQ(c.y, p3.y) << c.x2 << "," << c.y2;
    }
}

TEST_F(BevelTest, IntersectRoundsAndSurvivesFullRangeDifferences) {
    XPoint a1 = {0, 0}, a2 = {10, 0}, b1 = {3, -5}, b2 = {3, 5}, i = {};
    // The lines are y = 0 and x = 3. They are treated as endless, and the function returns 1 when
    // there is a crossing.
    ASSERT_EQ(1, QoIntersect(&a1, &a2, &b1, &b2, &i));
    EXPECT_EQ(3, i.x);
    EXPECT_EQ(0, i.y);
    XPoint c1 = {0, 1}, c2 = {10, 1};
    EXPECT_EQ(0, QoIntersect(&a1, &a2, &c1, &c2, &i)); // parallel
    // x = 1.5 rounds away from zero to 2; -1.5 to -2.
    XPoint d1 = {0, 0}, d2 = {3, 2}, e1 = {0, 1}, e2 = {10, 1};
    // The line through (0,0) and (3,2) reaches y = 1 at x = 1.5.
    ASSERT_EQ(1, QoIntersect(&d1, &d2, &e1, &e2, &i));
    EXPECT_EQ(2, i.x);
    XPoint f2 = {-3, 2};
    ASSERT_EQ(1, QoIntersect(&d1, &f2, &e1, &e2, &i));
    EXPECT_EQ(-2, i.x);
    // Differences of 65535 in both lines multiply past 32 bits.
    XPoint g1 = {-32768, -32768}, g2 = {32767, 32767}, h1 = {-32768, 32767},
           h2 = {32767, -32768};
    // 65535 * 65535 is 4294836225, more than a signed 32-bit integer holds. The diagonals cross at
    // (-0.5,-0.5), so the check allows 1 either way.
    ASSERT_EQ(1, QoIntersect(&g1, &g2, &h1, &h2, &i));
    EXPECT_LE(abs(i.x), 1);
    EXPECT_LE(abs(i.y), 1);
    // Nearly level and nearly upright lines, again over the full range, cross close to (0.5,0.5).
    XPoint k1 = {-32768, 0}, k2 = {32767, 1}, m1 = {0, -32768}, m2 = {1, 32767};
    ASSERT_EQ(1, QoIntersect(&k1, &k2, &m1, &m2, &i));
    EXPECT_LE(abs(i.x), 1);
    EXPECT_LE(abs(i.y), 1);
}

// Gathers what QoBevelPolygon hands out; light[i] belongs to quads[i], so both must grow together.
struct Quads {
    std::vector<std::vector<XPoint>> quads;
    std::vector<int> light;
};

// The Quads arrives as client data. The four points are copied, so nothing kept here depends on
// the caller's array after the call.
void Collect(ClientData clientData, XPoint *quad, int useLight) {
    Quads *q = (Quads *)clientData;
    q->quads.push_back(std::vector<XPoint>(quad, quad + 4));
    q->light.push_back(useLight);
}

TEST_F(BevelTest, TriangleGivesThreeQuadrilaterals) {
    // The first point is repeated at the end, which closes the outline and must not produce a
    // fourth side.
    XPoint tri[] = {{10, 10}, {50, 10}, {30, 40}, {10, 10}};
    Quads q;
    QoBevelPolygon(tri, 4, 2, QO_RELIEF_RAISED, Collect, &q);
    ASSERT_EQ(3u, q.quads.size());
    Quads open;
    QoBevelPolygon(tri, 3, 2, QO_RELIEF_RAISED, Collect, &open);
    EXPECT_EQ(3u, open.quads.size()); // the closing point is implied
    // Each quadrilateral has an edge of the triangle as its inner side.
    for (auto &quad : q.quads) {
        // Corners 0 and 3 lie on the outline, corners 1 and 2 on the outer side of the border. The
        // loop accepts a match with whichever triangle point fits.
        bool onVertex0 = false, onVertex3 = false;
        for (auto &p : tri) {
            onVertex0 |= quad[0].x == p.x && quad[0].y == p.y;
            onVertex3 |= quad[3].x == p.x && quad[3].y == p.y;
        }
        EXPECT_TRUE(onVertex0 && onVertex3);
    }
    // Sunken swaps the shadows of every side.
    Quads sunken;
    QoBevelPolygon(tri, 4, 2, QO_RELIEF_SUNKEN, Collect, &sunken);
    ASSERT_EQ(3u, sunken.quads.size());
    for (int i = 0; i < 3; i++) {
        // Both calls visit the sides in the same order, so the flags can be compared index by
        // index.
        EXPECT_NE(q.light[i], sunken.light[i]);
    }
}

TEST_F(BevelTest, CollinearEdgesMakeAStraightJoint) {
    // (0,0)-(10,0)-(20,0) is straight at (10,0).
    XPoint pts[] = {{0, 0}, {10, 0}, {20, 0}, {20, 20}, {0, 20}};
    Quads q;
    QoBevelPolygon(pts, 5, 3, QO_RELIEF_RAISED, Collect, &q);
    // One for each of the five edges, including the closing one from (0,20) to (0,0); the two
    // straight edges are not merged.
    ASSERT_EQ(5u, q.quads.size());
    // The two straight edges meet on the joint (7,0)-(10,-3) across the border: the first
    // quadrilateral ends on it and the next begins on it.
    auto at = [](const XPoint &p, int x, int y) { return p.x == x && p.y == y; };
    bool found = false;
    // Stops one short because each match also looks at the following quadrilateral.
    for (size_t i = 0; i + 1 < q.quads.size(); i++) {
        // Corners 3 and 2 finish a side, corners 0 and 1 start the next; both pairs must be equal
        // or the border would show a gap or an overlap at the joint.
        if (at(q.quads[i][3], 7, 0) && at(q.quads[i][2], 10, -3)) {
            found = true;
            EXPECT_TRUE(at(q.quads[i + 1][0], 7, 0));
            EXPECT_TRUE(at(q.quads[i + 1][1], 10, -3));
            // The far end is an ordinary corner: (20,0) moved out by 3 in both directions.
            EXPECT_TRUE(at(q.quads[i + 1][2], 23, -3));
        }
    }
    // The outline spans 0 to 20 and the border adds 3. A joint computed by crossing two parallel
    // lines could land far outside, which this bound would catch.
    for (auto &quad : q.quads) {
        for (auto &p : quad) {
            EXPECT_LE(abs(p.x), 30);
            EXPECT_LE(abs(p.y), 30);
        }
    }
    // Without this the test would pass even if no side ended on the joint, as the checks inside
    // the loop would never run.
    EXPECT_TRUE(found);
}

TEST_F(BevelTest, GrooveDrawsTwoHalfWidthPasses) {
    // A width of 5 is halved to 2 by integer division. The first three quadrilaterals must equal a
    // raised bevel of width 2, and the next three a sunken one of width -2, on the other side of
    // the outline.
    XPoint tri[] = {{10, 10}, {50, 10}, {30, 40}};
    Quads groove, raised, sunken;
    QoBevelPolygon(tri, 3, 5, QO_RELIEF_GROOVE, Collect, &groove);
    QoBevelPolygon(tri, 3, 2, QO_RELIEF_RAISED, Collect, &raised);
    QoBevelPolygon(tri, 3, -2, QO_RELIEF_SUNKEN, Collect, &sunken);
    ASSERT_EQ(6u, groove.quads.size());
    // The second pass is offset by 3, the number of sides. Only the corners are compared, not the
    // light flags.
    for (int i = 0; i < 3; i++) {
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(raised.quads[i][k].x, groove.quads[i][k].x);
            EXPECT_EQ(raised.quads[i][k].y, groove.quads[i][k].y);
            EXPECT_EQ(sunken.quads[i][k].x, groove.quads[i + 3][k].x);
            EXPECT_EQ(sunken.quads[i][k].y, groove.quads[i + 3][k].y);
        }
    }
}

} // namespace
