// Drawing through emulated GCs into a 200 x 200 toplevel, checked pel by pel: GC defaults,
// the X functions through fills and copies, lines, dashes, arcs, stipples and plane copies.
#include "drawFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

/* X's result of a drawing function on one bit of source and destination. */
unsigned long Apply(int function, unsigned long src, unsigned long dst) {
    // X numbers its functions so that the four bits form a truth table: bit 3 - (2s + d) is the
    // result for source bit s and destination bit d. GXcopy is 3, binary 0011: s=1, d=0 picks bit
    // 1, which is 1, and s=0, d=1 picks bit 2, which is 0. Only the 24 colour bits are computed,
    // so callers must mask the pel they compare.
    unsigned long out = 0;
    for (int bit = 0; bit < 24; bit++) {
        int s = (src >> bit) & 1, d = (dst >> bit) & 1;
        out |= (unsigned long)((function >> (3 - ((s << 1) | d))) & 1) << bit;
    }
    return out;
}

TEST_F(DrawTest, NewGCHasXDefaults) {
    // QoGCOf reaches the record behind the opaque GC, so fields can be checked without drawing.
    QoXGC *g = QoGCOf(gc_);
    EXPECT_EQ(GXcopy, g->function);
    EXPECT_EQ(0ul, g->foreground);
    EXPECT_EQ(0xfffffful, g->background);
    EXPECT_EQ(WindingRule, g->fill_rule);
    EXPECT_EQ(ArcPieSlice, g->arc_mode);
    EXPECT_EQ(True, g->graphics_exposures);
    EXPECT_EQ(4, g->dashes[0]);
    // A zero ends the dash list, so the default is the single length 4: four pels on, four off.
    EXPECT_EQ(0, g->dashes[1]);
    EXPECT_EQ(nullptr, g->clip_mask);
}

TEST_F(DrawTest, DashListsKeepTenLengthsAndOneByteValues) {
    const char twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Of the twelve lengths the first ten are kept, and the zero that ends the list then sits in
    // dashes[10].
    XSetDashes(display_, gc_, 3, twelve, 12);
    QoXGC *g = QoGCOf(gc_);
    EXPECT_EQ(3, g->dash_offset);
    EXPECT_EQ(0, memcmp(twelve, g->dashes, 10));
    EXPECT_EQ(0, g->dashes[10]);
    XGCValues v;
    v.dashes = 7;
    // Only the field named by the mask is read, so the rest of v can stay unset. The single length
    // replaces the whole list: were the old second length left behind, the pattern would go on as
    // 7, 2, 3 and so forth.
    XChangeGC(display_, gc_, GCDashList, &v);
    EXPECT_EQ(7, g->dashes[0]);
    EXPECT_EQ(0, g->dashes[1]);
}

TEST_F(DrawTest, ClipMaskRecordFollowsSetters) {
    // A clip mask has to be one bit deep, whatever the depth of the window.
    Pixmap bits = Qo_GetPixmap(display_, drawable_, 8, 8, 1);
    XSetClipMask(display_, gc_, bits);
    ASSERT_NE(nullptr, QoGCOf(gc_)->clip_mask);
    EXPECT_EQ(QOCLIP_PIXMAP, QoGCOf(gc_)->clip_mask->type);
    QoRegion r = QoCreateRegion();
    QoSetRegion(display_, gc_, r);
    // A GC has one clip at a time: the region replaces the pixmap, and None then removes the
    // record altogether.
    EXPECT_EQ(QOCLIP_REGION, QoGCOf(gc_)->clip_mask->type);
    XSetClipMask(display_, gc_, None);
    EXPECT_EQ(nullptr, QoGCOf(gc_)->clip_mask);
    // The region and the pixmap are freed only after the clip is None, when the GC no longer
    // refers to either.
    QoDestroyRegion(r);
    Qo_FreePixmap(display_, bits);
}

TEST_F(DrawTest, SolidFillCoversItsRectangleExactly) {
    XSetForeground(display_, gc_, 0x123456);
    // Covers columns 10 to 39 and rows 20 to 59. The checks take two opposite corners and the pels
    // just outside them; the count then catches a stray or missing pel elsewhere.
    XFillRectangle(display_, drawable_, gc_, 10, 20, 30, 40);
    EXPECT_EQ(0x123456ul, Pel(10, 20));
    EXPECT_EQ(0x123456ul, Pel(39, 59));
    EXPECT_EQ(0xfffffful, Pel(9, 20));
    EXPECT_EQ(0xfffffful, Pel(10, 19));
    EXPECT_EQ(0xfffffful, Pel(40, 59));
    EXPECT_EQ(0xfffffful, Pel(39, 60));
    EXPECT_EQ(30 * 40, Count(0, 0, 60, 80, 0x123456));
    // A width of zero draws nothing, not even a single column.
    XFillRectangle(display_, drawable_, gc_, 100, 100, 0, 5);
    EXPECT_EQ(0xfffffful, Pel(100, 100));
    Save("fill");
}

TEST_F(DrawTest, EveryFunctionThroughFillsAndCopies) {
    // In each colour byte these two values pair up all four combinations of source and destination
    // bit. The top bytes 0x0f and 0x33, for example, give 00, 01, 10 and 11 twice each, so one
    // wrong entry in a function's truth table changes the result.
    const unsigned long dst = 0x33cc55, src = 0x0ff0a5;
    Pixmap pm = Qo_GetPixmap(display_, drawable_, 16, 16, DefaultDepth(display_, 0));
    ASSERT_NE((Pixmap)None, pm);
    XGCValues v;
    v.foreground = src;
    GC fill = XCreateGC(display_, pm, GCForeground, &v);
    XFillRectangle(display_, pm, fill, 0, 0, 16, 16);
    // The sixteen columns are 8 pels wide and 10 apart, so they do not touch; the last starts at
    // 150, inside the window.
    for (int f = 0; f < 16; f++) {
        int x = 10 * f;
        // Fill makes a GC of its own with the default GXcopy, so the destination is laid down
        // plainly whatever function gc_ still holds from the last round.
        Fill(x, 0, 8, 20, dst);
        XSetFunction(display_, gc_, f);
        XSetForeground(display_, gc_, src);
        XFillRectangle(display_, drawable_, gc_, x, 0, 8, 8);
        XCopyArea(display_, pm, drawable_, gc_, 0, 0, 8, 8, x, 10);
        // The fill covers rows 0 to 7 and the copy rows 10 to 17. Inverting functions may also set
        // bits above the colour, so the pel is masked to the 24 bits that Apply computes.
        EXPECT_EQ(Apply(f, src, dst), Pel(x + 3, 3) & 0xffffff) << "fill, function " << f;
        EXPECT_EQ(Apply(f, src, dst), Pel(x + 3, 13) & 0xffffff) << "copy, function " << f;
        EXPECT_EQ(dst, Pel(x + 3, 18)) << "below the copy, function " << f;
    }
    XFreeGC(display_, fill);
    Qo_FreePixmap(display_, pm);
    Save("functions");
}

TEST_F(DrawTest, CopiesOfEmptyOrWrappedSizesDrawNothing) {
    Pixmap pm = Qo_GetPixmap(display_, drawable_, 16, 16, DefaultDepth(display_, 0));
    GC black = XCreateGC(display_, pm, 0, NULL);
    XFillRectangle(display_, pm, black, 0, 0, 16, 16);
    // A negative width turns into a huge unsigned one, here 4294967291, and must be refused rather
    // than clipped to the window.
    XCopyArea(display_, pm, drawable_, gc_, 0, 0, (unsigned)-5, 8, 50, 50);
    XCopyArea(display_, pm, drawable_, gc_, 0, 0, 8, 0, 50, 50);
    EXPECT_EQ(0, Count(40, 40, 30, 30, 0));
    // The same copy with a proper size does draw its 8 x 8 pels, which shows that the zero count
    // before came from the sizes and not from an unpainted pixmap.
    XCopyArea(display_, pm, drawable_, gc_, 0, 0, 8, 8, 50, 50);
    EXPECT_EQ(64, Count(40, 40, 30, 30, 0));
    XFreeGC(display_, black);
    Qo_FreePixmap(display_, pm);
}

TEST_F(DrawTest, LinesLandOnXsPels) {
    // Both end points are drawn, so a line from 0 to 9 has ten pels.
    XDrawLine(display_, drawable_, gc_, 0, 0, 9, 0);
    EXPECT_EQ(0ul, Pel(0, 0));
    EXPECT_EQ(0ul, Pel(9, 0));
    EXPECT_EQ(10, Count(0, 0, 20, 2, 0));
    XDrawLine(display_, drawable_, gc_, 50, 10, 50, 19);
    EXPECT_EQ(10, Count(45, 5, 10, 20, 0));
    EXPECT_EQ(0ul, Pel(50, 10));
    EXPECT_EQ(0ul, Pel(50, 19));
    XDrawPoint(display_, drawable_, gc_, 70, 70);
    EXPECT_EQ(0ul, Pel(70, 70));
    EXPECT_EQ(1, Count(65, 65, 10, 10, 0));
    /* CoordModePrevious: (10,10), then 5 right, then 5 down ends at (15,15). */
    XPoint rel[3] = {{100, 100}, {5, 0}, {0, 5}};
    // The relative points resolve to (100,100), (105,100) and (105,105).
    XDrawLines(display_, drawable_, gc_, rel, 3, CoordModePrevious);
    EXPECT_EQ(0ul, Pel(105, 105));
    EXPECT_EQ(0ul, Pel(105, 100));
    // Two runs of six pels share the corner, which leaves eleven.
    EXPECT_EQ(11, Count(95, 95, 20, 20, 0));
    Save("lines");
}

TEST_F(DrawTest, RectangleOutlineCoversWidthPlusOne) {
    XDrawRectangle(display_, drawable_, gc_, 10, 10, 20, 10);
    EXPECT_EQ(0ul, Pel(10, 10));
    EXPECT_EQ(0ul, Pel(30, 20));
    EXPECT_EQ(0ul, Pel(30, 10));
    EXPECT_EQ(0xfffffful, Pel(20, 15));
    // The outline runs from 10 to 30 across and from 10 to 20 down, both ends included: two rows
    // of 21 pels and, between them, two columns of 9, 60 in all.
    EXPECT_EQ(2 * 21 + 2 * 9, Count(0, 0, 50, 50, 0));
}

TEST_F(DrawTest, DashedAndWideLines) {
    XSetLineAttributes(display_, gc_, 0, LineOnOffDash, CapButt, JoinMiter);
    XDrawLine(display_, drawable_, gc_, 10, 10, 109, 10);
    // Four on and four off would leave about half of the 100 pels. The wide bounds accept another
    // dash length but neither a solid line nor an empty one.
    int on = Count(10, 10, 100, 1, 0);
    EXPECT_GT(on, 20);
    EXPECT_LT(on, 90);
    // Width 5 centred on row 50 covers rows 48 to 52; the checks at 46 and 54 leave one row of
    // slack on either side. CapButt adds nothing beyond the end points, so column 8 stays white.
    XSetLineAttributes(display_, gc_, 5, LineSolid, CapButt, JoinMiter);
    XDrawLine(display_, drawable_, gc_, 10, 50, 109, 50);
    EXPECT_EQ(0ul, Pel(50, 48));
    EXPECT_EQ(0ul, Pel(50, 52));
    EXPECT_EQ(0xfffffful, Pel(50, 54));
    EXPECT_EQ(0xfffffful, Pel(50, 46));
    EXPECT_EQ(0xfffffful, Pel(8, 50));
    Save("dashes");
}

TEST_F(DrawTest, PolygonFillsThePelsInside) {
    XPoint square[4] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
    XFillPolygon(display_, drawable_, gc_, square, 4, Convex, CoordModeOrigin);
    EXPECT_EQ(0ul, Pel(10, 10));
    EXPECT_EQ(0ul, Pel(29, 29));
    // A fill leaves out the right and bottom edges, unlike an outline: columns and rows 10 to 29,
    // 20 x 20 pels.
    EXPECT_EQ(400, Count(0, 0, 50, 50, 0));
}

} // namespace

namespace {

/* A depth-1 pixmap from X bitmap bytes (rows top first, least significant bit leftmost). */
Pixmap Bits(Display *display, Drawable d, const unsigned char *bits, int w, int h) {
    // The tables are unsigned because bytes such as 0xaa do not fit a signed char; the cast only
    // suits Xlib's parameter type. The caller frees the pixmap.
    return XCreateBitmapFromData(display, d, (const char *)bits, (unsigned)w, (unsigned)h);
}

/* 8 x 8: the left half of every row set. */
const unsigned char leftHalf[8] = {0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f};
/* 8 x 8 checkerboard of single pels, (0,0) set. */
const unsigned char checker[8] = {0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa};
/* 8 x 8: only the top two rows set. */
const unsigned char topRows[8] = {0xff, 0xff, 0, 0, 0, 0, 0, 0};

TEST_F(DrawTest, StippledFillPaintsSetBitsOnly) {
    Pixmap st = Bits(display_, drawable_, checker, 8, 8);
    Fill(0, 0, 100, 100, 0x00ff00);
    XSetForeground(display_, gc_, 0xff0000);
    XSetBackground(display_, gc_, 0x0000ff);
    XSetStipple(display_, gc_, st);
    XSetFillStyle(display_, gc_, FillStippled);
    // The pattern is anchored at the window's corner, not the rectangle's. As the tile is 8 wide,
    // an even number, the checkerboard follows the parity of x + y across tile borders, and
    // (10,10) is a set bit.
    XFillRectangle(display_, drawable_, gc_, 10, 10, 16, 16);
    for (int y = 10; y < 26; y++) {
        for (int x = 10; x < 26; x++) {
            unsigned long want = ((x + y) % 2 == 0) ? 0xff0000 : 0x00ff00;
            ASSERT_EQ(want, Pel(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(0x00ff00ul, Pel(9, 10));
    EXPECT_EQ(0x00ff00ul, Pel(26, 10));
    XSetFillStyle(display_, gc_, FillOpaqueStippled);
    XFillRectangle(display_, drawable_, gc_, 40, 10, 16, 16);
    for (int y = 10; y < 26; y++) {
        for (int x = 40; x < 56; x++) {
            // The opaque style paints the clear bits too, in the background colour, where plain
            // stippling left the green.
            unsigned long want = ((x + y) % 2 == 0) ? 0xff0000 : 0x0000ff;
            ASSERT_EQ(want, Pel(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(0x00ff00ul, Pel(56, 10));
    /* The stipple origin moves the pattern. */
    XSetFillStyle(display_, gc_, FillStippled);
    // Columns 70 to 73 are now the set half and 78 starts the next tile. Without the new origin,
    // column 70 would fall on bit 70 mod 8 = 6, which is clear, so the first check would fail.
    XSetTSOrigin(display_, gc_, 70, 10);
    Fill(70, 10, 16, 16, 0x00ff00);
    const unsigned char *rows = leftHalf;
    Pixmap half = Bits(display_, drawable_, rows, 8, 8);
    XSetStipple(display_, gc_, half);
    XFillRectangle(display_, drawable_, gc_, 70, 10, 16, 16);
    EXPECT_EQ(0xff0000ul, Pel(70, 10));
    EXPECT_EQ(0xff0000ul, Pel(73, 25));
    EXPECT_EQ(0x00ff00ul, Pel(74, 10));
    EXPECT_EQ(0xff0000ul, Pel(78, 17));
    Save("stipple");
    // The GC still refers to its stipple, so it is freed before the pixmaps; the NULL keeps
    // TearDown from freeing it again.
    XFreeGC(display_, gc_);
    gc_ = NULL;
    Qo_FreePixmap(display_, st);
    Qo_FreePixmap(display_, half);
}

TEST_F(DrawTest, StippledPolygonsLinesAndArcs) {
    Pixmap st = Bits(display_, drawable_, topRows, 8, 8);
    Fill(0, 0, W, H, 0x00ff00);
    XSetForeground(display_, gc_, 0xff0000);
    XSetBackground(display_, gc_, 0x0000ff);
    XSetStipple(display_, gc_, st);
    XSetFillStyle(display_, gc_, FillStippled);
    // The stipple sets rows 0 and 1 of every eight. The square starts at 16, a multiple of 8, so
    // rows 16, 17 and 24 are painted and row 18 is not.
    XPoint square[4] = {{16, 16}, {48, 16}, {48, 48}, {16, 48}};
    XFillPolygon(display_, drawable_, gc_, square, 4, Convex, CoordModeOrigin);
    EXPECT_EQ(0xff0000ul, Pel(20, 16));
    EXPECT_EQ(0xff0000ul, Pel(20, 17));
    EXPECT_EQ(0x00ff00ul, Pel(20, 18));
    EXPECT_EQ(0xff0000ul, Pel(20, 24));
    EXPECT_EQ(0x00ff00ul, Pel(20, 15));
    // Row 48 is a set row of the stipple, so green here proves that the fill stops before its
    // bottom edge.
    EXPECT_EQ(0x00ff00ul, Pel(20, 48));
    XSetFillStyle(display_, gc_, FillOpaqueStippled);
    XFillArc(display_, drawable_, gc_, 80, 16, 32, 32, 0, 360 * 64);
    // Row 32 is 0 mod 8 and takes the foreground; row 34 is 2 mod 8 and takes the background.
    // (81,17) lies in the arc's box but outside the circle.
    EXPECT_EQ(0xff0000ul, Pel(96, 32));
    EXPECT_EQ(0x0000fful, Pel(96, 34));
    EXPECT_EQ(0x00ff00ul, Pel(81, 17));
    XSetLineAttributes(display_, gc_, 0, LineSolid, CapButt, JoinMiter);
    XSetFillStyle(display_, gc_, FillStippled);
    XDrawLine(display_, drawable_, gc_, 20, 100, 20, 115);
    // The same row rule cuts a thin line: 104 is 0 mod 8 and set, 106 is 2 mod 8 and stays green.
    EXPECT_EQ(0xff0000ul, Pel(20, 104));
    EXPECT_EQ(0x00ff00ul, Pel(20, 106));
    Save("stipple-shapes");
    XFreeGC(display_, gc_);
    gc_ = NULL;
    Qo_FreePixmap(display_, st);
}

/* Whether a point lies inside a polygon by the even-odd crossing count. */
bool Inside(const XPoint *p, int n, double x, double y) {
    bool in = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        // An edge counts only if its ends lie on different sides of y, so horizontal edges are
        // skipped and the division below cannot be by zero. Each crossing to the right of x flips
        // the answer.
        if ((p[i].y > y) != (p[j].y > y) &&
            x < p[j].x + (double)(p[i].x - p[j].x) * (y - p[j].y) / (p[i].y - p[j].y)) {
            in = !in;
        }
    }
    return in;
}

/* The distance from a pel centre to the nearest polygon edge. */
double EdgeDistance(const XPoint *p, int n, double x, double y) {
    double best = 1e9;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        double ax = p[j].x, ay = p[j].y, dx = p[i].x - ax, dy = p[i].y - ay;
        // The position of the nearest point along the edge, held to 0..1 so that beyond an end the
        // distance is to the corner. An edge of zero length would divide by zero; the shapes used
        // here have none.
        double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return best;
}

TEST_F(DrawTest, FilledPolygonsCoverThePelsWhoseCentresAreInside) {
    /* A triangle, a slanted quadrilateral and a concave arrow; pels whose centre sits on an
     * edge may go either way. Solid and stippled (an all-ones stipple) fills must agree. */
    const unsigned char ones[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    Pixmap st = Bits(display_, drawable_, ones, 8, 8);
    std::vector<std::vector<XPoint>> shapes = {
        {{20, 30}, {50, 40}, {30, 60}},
        {{70, 12}, {110, 20}, {100, 45}, {75, 38}},
        {{20, 100}, {60, 110}, {20, 120}, {30, 110}},
    };
    for (int stippled = 0; stippled < 2; stippled++) {
        XSetFillStyle(display_, gc_, stippled ? FillStippled : FillSolid);
        XSetStipple(display_, gc_, st);
        for (auto &shape : shapes) {
            // The window is wiped for each shape, as any black pel left from the one before would
            // count as wrongly covered.
            Fill(0, 0, W, H, 0xffffff);
            int n = (int)shape.size();
            XFillPolygon(display_, drawable_, gc_, shape.data(), n, Complex, CoordModeOrigin);
            /* One read of the box, rows bottom first. */
            const int B = 130;
            // Native rectangles count y from the bottom, so the top 130 rows are 70 up to 200.
            RECTL box = {0, H - B, B, H};
            std::vector<ULONG> pels((size_t)B * B, 0xdeadbeef);
            ASSERT_EQ(B * B, HostPmReadPixels(Hwnd(), &box, pels.data()));
            int wrong = 0, inside = 0;
            for (int y = 0; y < B; y++) {
                for (int x = 0; x < B; x++) {
                    double cx = x + 0.5, cy = y + 0.5;
                    bool want = Inside(shape.data(), n, cx, cy);
                    inside += want;
                    // Rounding decides which side a centre on an edge falls, so such pels are not
                    // judged.
                    if (EdgeDistance(shape.data(), n, cx, cy) < 0.01) {
                        continue;
                    }
                    // The rows come bottom first, so X row 0 is row 129 of the buffer. A covered
                    // pel is 0, the GC's default foreground.
                    if ((pels[(size_t)(B - 1 - y) * B + x] == 0) != want) {
                        wrong++;
                        ADD_FAILURE() << (stippled ? "stippled" : "solid") << " shape at "
                                      << shape[0].x << "," << shape[0].y << ": pel " << x << ","
                                      << y << (want ? " not covered" : " covered");
                        // Six failures are enough to see the pattern; this break leaves the row
                        // and the one below leaves the shape.
                        if (wrong > 5) {
                            break;
                        }
                    }
                }
                if (wrong > 5) {
                    break;
                }
            }
            // Guards the test itself: if Inside found nothing, an empty window would pass.
            EXPECT_GT(inside, 100);
        }
    }
    Save("polygons");
    XFreeGC(display_, gc_);
    gc_ = NULL;
    Qo_FreePixmap(display_, st);
}

TEST_F(DrawTest, WideStippledLinesAreAsWideAsSolidOnes) {
    const unsigned char ones[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    Pixmap st = Bits(display_, drawable_, ones, 8, 8);
    XSetStipple(display_, gc_, st);
    XPoint bend[3] = {{20, 140}, {90, 140}, {120, 180}};
    // An odd and an even width, since an even one cannot be centred on a row of pels.
    for (int width : {3, 6}) {
        XSetLineAttributes(display_, gc_, (unsigned)width, LineSolid, CapButt, JoinMiter);
        XSetFillStyle(display_, gc_, FillSolid);
        Fill(0, 0, W, H, 0xffffff);
        XDrawLine(display_, drawable_, gc_, 20, 50, 120, 50);
        XDrawLines(display_, drawable_, gc_, bend, 3, CoordModeOrigin);
        // The two boxes do not overlap: rows 30 to 69 hold the straight line, rows 120 to 199 the
        // bent one with its join.
        int solidLine = Count(0, 30, W, 40, 0), solidBend = Count(0, 120, W, 80, 0);
        // From 20 to 120 is a length of 100, or 101 columns if both end columns are drawn; either
        // is accepted for the solid line, but the stippled one must then match its count exactly.
        EXPECT_GE(solidLine, 100 * width);
        EXPECT_LE(solidLine, 101 * width);
        XSetFillStyle(display_, gc_, FillStippled);
        Fill(0, 0, W, H, 0xffffff);
        XDrawLine(display_, drawable_, gc_, 20, 50, 120, 50);
        XDrawLines(display_, drawable_, gc_, bend, 3, CoordModeOrigin);
        EXPECT_EQ(solidLine, Count(0, 30, W, 40, 0)) << "width " << width;
        EXPECT_EQ(solidBend, Count(0, 120, W, 80, 0)) << "width " << width;
        // Checks the upper part of the line: row 49 for width 3, row 47 for width 6.
        EXPECT_EQ(0ul, Pel(70, 50 - width / 2));
    }
    Save("wide-stippled");
    XFreeGC(display_, gc_);
    gc_ = NULL;
    Qo_FreePixmap(display_, st);
}

TEST_F(DrawTest, CopyPlaneGivesXsResultOnEveryPath) {
    Pixmap src = Bits(display_, drawable_, leftHalf, 8, 8);
    Pixmap mask = Bits(display_, drawable_, topRows, 8, 8);
    XSetForeground(display_, gc_, 0xff0000);
    XSetBackground(display_, gc_, 0x0000ff);
    Fill(0, 0, W, H, 0x00ff00);
    /* No clip: set bits foreground, clear bits background. */
    XCopyPlane(display_, src, drawable_, gc_, 0, 0, 8, 8, 10, 10, 1);
    EXPECT_EQ(0xff0000ul, Pel(10, 10));
    EXPECT_EQ(0xff0000ul, Pel(13, 17));
    EXPECT_EQ(0x0000fful, Pel(14, 10));
    EXPECT_EQ(0x0000fful, Pel(17, 17));
    EXPECT_EQ(0x00ff00ul, Pel(18, 10));
    /* Through itself: set bits foreground, the rest unchanged. */
    XSetClipMask(display_, gc_, src);
    // The clip origin has to equal the copy's destination, so that bit (0,0) of the mask lies over
    // bit (0,0) of the source.
    XSetClipOrigin(display_, gc_, 30, 10);
    XCopyPlane(display_, src, drawable_, gc_, 0, 0, 8, 8, 30, 10, 1);
    EXPECT_EQ(0xff0000ul, Pel(30, 10));
    EXPECT_EQ(0xff0000ul, Pel(33, 17));
    EXPECT_EQ(0x00ff00ul, Pel(34, 10));
    EXPECT_EQ(0x00ff00ul, Pel(37, 17));
    /* Through another mask: inside it both colours, outside unchanged. */
    XSetClipMask(display_, gc_, mask);
    XSetClipOrigin(display_, gc_, 50, 10);
    // The mask lets through rows 10 and 11 only. At (54,11) the source bit is clear but the mask
    // is set, so the background is painted; from row 12 on the green stays.
    XCopyPlane(display_, src, drawable_, gc_, 0, 0, 8, 8, 50, 10, 1);
    EXPECT_EQ(0xff0000ul, Pel(50, 10));
    EXPECT_EQ(0x0000fful, Pel(54, 11));
    EXPECT_EQ(0x00ff00ul, Pel(50, 12));
    EXPECT_EQ(0x00ff00ul, Pel(55, 17));
    /* Twice gives the same: nothing is XORed. */
    XCopyPlane(display_, src, drawable_, gc_, 0, 0, 8, 8, 50, 10, 1);
    EXPECT_EQ(0xff0000ul, Pel(50, 10));
    EXPECT_EQ(0x0000fful, Pel(54, 11));
    EXPECT_EQ(0x00ff00ul, Pel(50, 12));
    /* Wrapped sizes draw nothing. */
    XSetClipMask(display_, gc_, None);
    // The clip is off by now, since a mask could hide pels drawn by mistake.
    XCopyPlane(display_, src, drawable_, gc_, 0, 0, (unsigned)-8, 8, 70, 10, 1);
    EXPECT_EQ(0, Count(60, 0, 30, 30, 0xff0000));
    Save("copyplane");
    // With its clip mask set to None, gc_ no longer refers to these pixmaps, so they can go while
    // it lives on.
    Qo_FreePixmap(display_, src);
    Qo_FreePixmap(display_, mask);
}

TEST_F(DrawTest, ArcsChordsAndPieSlices) {
    /* A full circle, filled: the centre and the extremes inside, the corners outside. */
    XFillArc(display_, drawable_, gc_, 10, 10, 40, 40, 0, 360 * 64);
    EXPECT_EQ(0ul, Pel(30, 30));
    EXPECT_EQ(0ul, Pel(12, 30));
    EXPECT_EQ(0ul, Pel(48, 30));
    EXPECT_EQ(0ul, Pel(30, 12));
    EXPECT_EQ(0ul, Pel(30, 48));
    EXPECT_EQ(0xfffffful, Pel(11, 11));
    /* X's box: columns and rows 10 to 49. */
    EXPECT_EQ(0ul, Pel(10, 29));
    EXPECT_EQ(0ul, Pel(49, 29));
    EXPECT_EQ(0ul, Pel(29, 10));
    EXPECT_EQ(0ul, Pel(29, 49));
    EXPECT_EQ(0xfffffful, Pel(50, 29));
    EXPECT_EQ(0xfffffful, Pel(29, 9));
    EXPECT_EQ(0xfffffful, Pel(29, 50));
    EXPECT_EQ(0xfffffful, Pel(9, 29));
    /* A pie slice of the first quadrant: upper right filled, the rest not. */
    XFillArc(display_, drawable_, gc_, 60, 10, 40, 40, 0, 90 * 64);
    // Angles are in 64ths of a degree, counter-clockwise from three o'clock. The box from 60 to 99
    // has its centre at (80,30), and the four checks take one pel from each quadrant around it.
    EXPECT_EQ(0ul, Pel(85, 25));
    EXPECT_EQ(0xfffffful, Pel(75, 25));
    EXPECT_EQ(0xfffffful, Pel(85, 35));
    EXPECT_EQ(0xfffffful, Pel(75, 35));
    /* The same with a negative extent runs clockwise: the lower right quadrant. */
    XFillArc(display_, drawable_, gc_, 110, 10, 40, 40, 0, -90 * 64);
    // The centre is (130,30) here, so (135,35) is the lower right.
    EXPECT_EQ(0ul, Pel(135, 35));
    EXPECT_EQ(0xfffffful, Pel(135, 25));
    EXPECT_EQ(0xfffffful, Pel(125, 35));
    /* A chord of half the circle leaves the centre's side of the chord line empty. */
    XSetArcMode(display_, gc_, ArcChord);
    XFillArc(display_, drawable_, gc_, 10, 60, 40, 40, 0, 90 * 64);
    // The chord joins (50,80) and (30,60) around the centre (30,80). (42,68) is 12 + 12 = 24 from
    // the centre along the axes, beyond the chord's 20 yet inside the circle; (33,77), at 3 + 3 =
    // 6, is on the centre's side and stays white.
    EXPECT_EQ(0ul, Pel(42, 68));
    EXPECT_EQ(0xfffffful, Pel(33, 77));
    XSetArcMode(display_, gc_, ArcPieSlice);
    XFillArc(display_, drawable_, gc_, 60, 60, 40, 40, 0, 90 * 64);
    // The same place relative to the centre that the chord left empty belongs to the pie slice.
    EXPECT_EQ(0ul, Pel(83, 77));
    /* Outline: the rightmost and top pels of the circle, hollow inside. */
    XDrawArc(display_, drawable_, gc_, 110, 60, 40, 40, 0, 360 * 64);
    EXPECT_EQ(0xfffffful, Pel(130, 80));
    // Like a rectangle's outline, the arc's reaches one pel further than its fill: 110 to 150 for
    // a size of 40.
    EXPECT_EQ(0ul, Pel(150, 80));
    EXPECT_EQ(0ul, Pel(130, 60));
    EXPECT_EQ(0ul, Pel(110, 80));
    EXPECT_EQ(0ul, Pel(130, 100));
    /* Dashed outline. */
    XSetLineAttributes(display_, gc_, 0, LineOnOffDash, CapButt, JoinMiter);
    XDrawArc(display_, drawable_, gc_, 10, 110, 60, 60, 0, 360 * 64);
    // A solid one-pel circle of radius 30 has about 4 x 1.414 x 30 = 170 pels, so the upper bound
    // rules out an undashed outline.
    int on = Count(8, 108, 64, 64, 0);
    EXPECT_GT(on, 40);
    EXPECT_LT(on, 160);
    Save("arcs");
}

TEST_F(DrawTest, RegionClipInAShortWindowLandsWhereAsked) {
    Pixmap pm = Qo_GetPixmap(display_, drawable_, 50, 50, DefaultDepth(display_, 0));
    GC black = XCreateGC(display_, pm, 0, NULL);
    XFillRectangle(display_, pm, black, 0, 0, 50, 50);
    QoRegion r = QoCreateRegion();
    XRectangle rect = {10, 10, 20, 20};
    // The region is both an operand and the result, so the rectangle is added in place.
    QoUnionRectWithRegion(&rect, r, r);
    QoSetRegion(display_, gc_, r);
    XSetClipOrigin(display_, gc_, 5, 5);
    XCopyArea(display_, pm, drawable_, gc_, 0, 0, 50, 50, 0, 0);
    // The clip origin moves the region from 10..29 to 15..34, so only 20 x 20 pels of the 50 x 50
    // copy arrive.
    EXPECT_EQ(400, Count(0, 0, 60, 60, 0));
    EXPECT_EQ(0ul, Pel(15, 15));
    EXPECT_EQ(0ul, Pel(34, 34));
    EXPECT_EQ(0xfffffful, Pel(14, 15));
    EXPECT_EQ(0xfffffful, Pel(35, 34));
    Pixmap bits = Bits(display_, drawable_, leftHalf, 8, 8);
    // The region also limits plane copies: the bitmap lands on rows 10 to 17, but drawing starts
    // at row 15. Column 30 is one of its set columns, hence black.
    XCopyPlane(display_, bits, drawable_, gc_, 0, 0, 8, 8, 30, 10, 1);
    EXPECT_EQ(0ul, Pel(30, 15));
    EXPECT_EQ(0xfffffful, Pel(30, 14));
    Save("clip");
    // The GC goes before the region it clips with.
    XFreeGC(display_, gc_);
    gc_ = NULL;
    QoDestroyRegion(r);
    XFreeGC(display_, black);
    Qo_FreePixmap(display_, pm);
    Qo_FreePixmap(display_, bits);
}

TEST_F(DrawTest, ScrollMovesPelsAndReportsTheDamage) {
    Fill(20, 20, 10, 10, 0);
    QoRegion damage = QoCreateRegion();
    // The contents move 30 right and 10 down, so the square at 20..29 is found at columns 50 to 59
    // and rows 30 to 39. The result 1 says that there is damage to repaint.
    EXPECT_EQ(1, QoScrollWindow(win_, gc_, 0, 0, W, H, 30, 10, damage));
    EXPECT_EQ(0ul, Pel(50, 30));
    EXPECT_EQ(0ul, Pel(59, 39));
    XRectangle box = {0, 0, 0, 0};
    QoClipBox(damage, &box);
    /* The exposed strips are the left 30 columns and the top 10 rows, in the window's own
     * coordinates (the window is not at the screen's corner: its top level has a frame). */
    int screenX, screenY;
    Qo_GetRootCoords(win_, &screenX, &screenY);
    // Needed for the checks below to mean anything: with the window at the screen's left edge,
    // screen and window x coordinates would be the same.
    EXPECT_NE(0, screenX);
    const int rootX = 0, rootY = 0;
    EXPECT_EQ(rootX, box.x);
    EXPECT_EQ(rootY, box.y);
    EXPECT_EQ(W, box.width);
    EXPECT_EQ(H, box.height);
    EXPECT_EQ(RectangleIn, QoRectInRegion(damage, rootX, rootY, 30, H));
    EXPECT_EQ(RectangleIn, QoRectInRegion(damage, rootX, rootY, W, 10));
    // This square is inside the damage's bounding box but outside both strips, so the region must
    // be the L shape itself and not just its box.
    EXPECT_EQ(RectangleOut, QoRectInRegion(damage, rootX + 40, rootY + 20, 10, 10));
    QoDestroyRegion(damage);
}

} // namespace
