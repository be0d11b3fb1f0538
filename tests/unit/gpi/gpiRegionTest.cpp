// Tests of regions and clipping: boxes and combinations, rectangles and points in regions,
// offsets, the clip region landing on the rows its device coordinates name, and the caller's
// region left as it was by an offset of the clip.
#include "gpiTestSupport.h"

using gpitest::MemSpace;

namespace {

// Makes regions through a memory space, combines and measures them, then fills the space and reads
// its pels to see where a region let the colour land. The constructor puts the colour table in RGB
// mode, so colours are plain 0xRRGGBB values, and clears the pels to black. Rows read back count
// from the bottom, as region coordinates do, so row y of the pels is compared directly with y in a
// region.
struct Space : MemSpace {
    Space(LONG w, LONG h) : MemSpace(w, h) {
        GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
        SetRgb(std::vector<uint32_t>(static_cast<size_t>(w) * h, 0));
    }
    // The list is taken by value because the call needs a pointer it may write through. An empty
    // list gives a count of 0 and so an empty region.
    HRGN Make(std::vector<RECTL> rects) {
        return GpiCreateRegion(hps, static_cast<LONG>(rects.size()), rects.data());
    }
    RECTL Box(HRGN r, LONG *kind = nullptr) {
        RECTL b{};
        LONG k = GpiQueryRegionBox(hps, r, &b);
        if (kind) *kind = k;
        return b;
    }
};

bool Same(const RECTL &a, const RECTL &b) {
    return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight &&
           a.yTop == b.yTop;
}

TEST(GpiRegions, CombinationsBoxesAndMembership) {
    Space s(8, 8);
    HRGN a = s.Make({{0, 0, 10, 10}});
    HRGN b = s.Make({{5, 5, 15, 15}});
    HRGN r = s.Make({});
    LONG kind;
    s.Box(r, &kind);
    EXPECT_EQ(kind, RGN_NULL);
    struct Case {
        LONG mode;
        LONG kind;
        RECTL box;
        POINTL in, out;
    };
    // With a covering 0 to 10 and b covering 5 to 15, the OR point (12, 2) lies in the bounding
    // box but in neither square. Right and top edges are outside a region, so the copy holds (9,
    // 9) but not (10, 10).
    const Case cases[] = {
        {CRGN_AND, RGN_RECT, {5, 5, 10, 10}, {7, 7}, {2, 2}},
        {CRGN_OR, RGN_COMPLEX, {0, 0, 15, 15}, {12, 12}, {12, 2}},
        {CRGN_XOR, RGN_COMPLEX, {0, 0, 15, 15}, {2, 2}, {7, 7}},
        {CRGN_DIFF, RGN_COMPLEX, {0, 0, 10, 10}, {2, 7}, {7, 7}},
        {CRGN_COPY, RGN_RECT, {0, 0, 10, 10}, {9, 9}, {10, 10}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GpiCombineRegion(s.hps, r, a, b, c.mode), c.kind) << c.mode;
        EXPECT_TRUE(Same(s.Box(r), c.box)) << c.mode;
        POINTL in = c.in, out = c.out;
        EXPECT_EQ(GpiPtInRegion(s.hps, r, &in), PRGN_INSIDE) << c.mode;
        EXPECT_EQ(GpiPtInRegion(s.hps, r, &out), PRGN_OUTSIDE) << c.mode;
    }
    EXPECT_EQ(GpiCombineRegion(s.hps, r, a, b, 3), RGN_ERROR);
    RECTL inside{1, 1, 9, 9}, partly{8, 8, 12, 12}, outside{20, 20, 30, 30};
    EXPECT_EQ(GpiRectInRegion(s.hps, a, &inside), RRGN_INSIDE);
    EXPECT_EQ(GpiRectInRegion(s.hps, a, &partly), RRGN_PARTIAL);
    EXPECT_EQ(GpiRectInRegion(s.hps, a, &outside), RRGN_OUTSIDE);
    // The offset changes a itself, so it comes after the checks that need a at the origin.
    POINTL by{10, 20};
    ASSERT_TRUE(GpiOffsetRegion(s.hps, a, &by));
    EXPECT_TRUE(Same(s.Box(a), RECTL{10, 20, 20, 30}));
    // Rectangles that touch merge; the union of a split square equals the square.
    HRGN halves = s.Make({{0, 0, 4, 8}, {4, 0, 8, 8}});
    HRGN whole = s.Make({{0, 0, 8, 8}});
    EXPECT_TRUE(GpiEqualRegion(s.hps, halves, whole));
    s.Box(halves, &kind);
    EXPECT_EQ(kind, RGN_RECT);
    for (HRGN h : {a, b, r, halves, whole}) EXPECT_TRUE(GpiDestroyRegion(s.hps, h));
    EXPECT_FALSE(GpiDestroyRegion(s.hps, a)) << "already gone";
    // All three handles were destroyed by the loop above, so this must fail on stale handles.
    EXPECT_EQ(GpiCombineRegion(s.hps, a, b, r, CRGN_OR), RGN_ERROR);
}

TEST(GpiRegions, ClipRegionCutsDrawingOnTheRowsItNames) {
    Space s(20, 200);
    // The bands are placed so that a vertical flip would show: in 200 rows, rows 10 to 19 would
    // land on 180 to 189, and rows 150 to 159 on 40 to 49.
    HRGN clip = s.Make({{0, 10, 20, 20}, {0, 150, 20, 160}});
    // A value other than null, so the null checked below must have been written by the call.
    HRGN old = 0x1;
    EXPECT_EQ(GpiSetClipRegion(s.hps, clip, &old), RGN_COMPLEX);
    EXPECT_EQ(old, NULLHANDLE);
    RECTL all{0, 0, 20, 200};
    ASSERT_TRUE(WinFillRect(s.hps, &all, 0xFF0000));
    std::vector<uint32_t> px = s.Rgb();
    for (LONG y = 0; y < 200; ++y) {
        bool in = (y >= 10 && y < 20) || (y >= 150 && y < 160);
        ASSERT_EQ(px[y * 20 + 5], in ? 0xFF0000u : 0u) << "row " << y;
    }
    RECTL box;
    EXPECT_EQ(GpiQueryClipBox(s.hps, &box), RGN_COMPLEX);
    EXPECT_TRUE(Same(box, RECTL{0, 10, 20, 160}));

    // Offsetting the clip moves the space's copy only.
    POINTL by{0, 5};
    EXPECT_EQ(GpiOffsetClipRegion(s.hps, &by), RGN_COMPLEX);
    EXPECT_TRUE(Same(s.Box(clip), RECTL{0, 10, 20, 160})) << "the caller's region stays";
    // Row 14 was painted by the first fill and lies outside the moved clip, so it has to be
    // cleared here for the check below to mean anything.
    s.SetRgb(std::vector<uint32_t>(20 * 200, 0));
    ASSERT_TRUE(WinFillRect(s.hps, &all, 0x00FF00));
    px = s.Rgb();
    // The bands now cover rows 15 to 24 and 155 to 164, so rows 14, 15 and 164 test their edges.
    EXPECT_EQ(px[14 * 20], 0u);
    EXPECT_EQ(px[15 * 20], 0x00FF00u);
    EXPECT_EQ(px[164 * 20], 0x00FF00u);
    EXPECT_EQ(GpiQueryClipRegion(s.hps), clip);

    // The region can be used again after the space let it go.
    EXPECT_EQ(GpiSetClipRegion(s.hps, NULLHANDLE, &old), RGN_RECT);
    EXPECT_EQ(old, clip);
    EXPECT_TRUE(GpiDestroyRegion(s.hps, clip));
    ASSERT_TRUE(WinFillRect(s.hps, &all, 0x0000FF));
    px = s.Rgb();
    EXPECT_EQ(px[0], 0x0000FFu);
    EXPECT_EQ(GpiSetClipRegion(s.hps, clip, &old), RGN_ERROR) << "destroyed";
}

TEST(GpiRegions, PaintRegionAndQueryRectsInBothDirections) {
    Space s(10, 10);
    HRGN r = s.Make({{0, 0, 2, 2}, {5, 5, 7, 6}});
    ASSERT_TRUE(GpiSetColor(s.hps, 0x445566));
    ASSERT_EQ(GpiPaintRegion(s.hps, r), GPI_OK);
    std::vector<uint32_t> px = s.Rgb();
    int lit = 0;
    for (uint32_t p : px) lit += p == 0x445566;
    // The first rectangle holds 2 x 2 pels and the second 2 x 1, which makes 6.
    EXPECT_EQ(lit, 6);
    RECTL rects[4];
    // Starts at rectangle 1, the first, with room for four. The call writes the number returned
    // into this structure, so it is set up afresh for the second direction.
    RGNRECT ctl{1, 4, 0, RECTDIR_LFRT_TOPBOT};
    ASSERT_TRUE(GpiQueryRegionRects(s.hps, r, nullptr, &ctl, rects));
    ASSERT_EQ(ctl.crcReturned, 2u);
    EXPECT_EQ(rects[0].yBottom, 5) << "top band first";
    ctl = RGNRECT{1, 4, 0, RECTDIR_LFRT_BOTTOP};
    ASSERT_TRUE(GpiQueryRegionRects(s.hps, r, nullptr, &ctl, rects));
    EXPECT_EQ(rects[0].yBottom, 0);
    GpiDestroyRegion(s.hps, r);
}

} // namespace
