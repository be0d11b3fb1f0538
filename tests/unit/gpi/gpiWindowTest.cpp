// Tests of window drawing: a window's space draws into its top-level's surface at the window's
// place, cut by clip-children and clip-siblings, and a top-level's surface stays intact under
// another top-level that overlaps it.
#include "gpiWindowSupport.h"

using namespace gpitest;

namespace {

void Fill(HWND w, LONG rgb) {
    HPS hps = WinGetPS(w);
    ASSERT_NE(hps, NULLHANDLE);
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    RECTL all{-1000, -1000, 1000, 1000};
    WinFillRect(hps, &all, rgb);
    WinReleasePS(hps);
}

TEST(GpiWindows, ClipChildrenAndSiblings) {
    PmSession pm;
    HWND top = MakeWindow(HWND_DESKTOP, 100, 100, 60, 40, WS_VISIBLE | WS_CLIPCHILDREN);
    HWND a = MakeWindow(top, 10, 10, 20, 20, WS_VISIBLE | WS_CLIPSIBLINGS);
    HWND b = MakeWindow(top, 20, 15, 20, 20, WS_VISIBLE | WS_CLIPSIBLINGS); // above a
    ASSERT_NE(b, NULLHANDLE);
    Fill(top, 0x111111);
    Fill(a, 0xAA0000);
    Fill(b, 0x00BB00);
    std::vector<ULONG> px = Read(top, RECTL{0, 0, 60, 40});
    auto at = [&](LONG x, LONG y) { return px[y * 60 + x]; };
    EXPECT_EQ(at(5, 5), 0x111111u) << "the top-level outside its children";
    EXPECT_EQ(at(12, 12), 0xAA0000u);
    EXPECT_EQ(at(25, 20), 0x00BB00u) << "b is above a and a clips its siblings";
    EXPECT_EQ(at(35, 30), 0x00BB00u);
    EXPECT_EQ(at(45, 5), 0x111111u);
    // The top-level clips its children: filling it again leaves them.
    Fill(top, 0x222222);
    px = Read(top, RECTL{0, 0, 60, 40});
    EXPECT_EQ(at(12, 12), 0xAA0000u);
    EXPECT_EQ(at(5, 5), 0x222222u);
    // A child reads back in its own coordinates.
    EXPECT_EQ(Read(a, RECTL{2, 2, 3, 3})[0], 0xAA0000u);
    // A hidden window draws nothing.
    WinShowWindow(a, FALSE);
    Fill(a, 0x0000CC);
    EXPECT_EQ(Read(a, RECTL{2, 2, 3, 3})[0], 0xAA0000u);
    // Drawing clips to the window even without a clip region: nothing of a spills over.
    WinShowWindow(a, TRUE);
    Fill(a, 0x0000CC);
    px = Read(top, RECTL{0, 0, 60, 40});
    EXPECT_EQ(at(9, 12), 0x222222u);
    EXPECT_EQ(at(10, 12), 0x0000CCu);
    WinDestroyWindow(top);
}

TEST(GpiWindows, SurfacesStayIntactUnderOverlappingTopLevels) {
    PmSession pm;
    HWND lower = MakeWindow(HWND_DESKTOP, 0, 0, 50, 50);
    Fill(lower, 0x123456);
    HWND upper = MakeWindow(HWND_DESKTOP, 25, 25, 50, 50);
    Fill(upper, 0x654321);
    EXPECT_EQ(Read(lower, RECTL{30, 30, 31, 31})[0], 0x123456u) << "its own surface";
    EXPECT_EQ(Read(HWND_DESKTOP, RECTL{30, 30, 31, 31})[0], 0x654321u) << "upper on top";
    EXPECT_EQ(Read(HWND_DESKTOP, RECTL{10, 10, 11, 11})[0], 0x123456u);
    WinSetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
    EXPECT_EQ(Read(HWND_DESKTOP, RECTL{30, 30, 31, 31})[0], 0x123456u) << "raised";
    WinDestroyWindow(upper);
    WinDestroyWindow(lower);
}

TEST(GpiWindows, ClipRowsScrollDamageAndThePaintSpaceOnA200PelWindow) {
    PmSession pm;
    HWND w = MakeWindow(HWND_DESKTOP, 40, 30, 20, 200);
    ASSERT_NE(w, NULLHANDLE);
    // One colour per row, the row number in the blue byte.
    HPS hps = WinGetPS(w);
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    for (LONG y = 0; y < 200; ++y) {
        RECTL row{0, y, 20, y + 1};
        WinFillRect(hps, &row, y);
    }
    // A clip region lands on the rows its device coordinates name.
    RECTL band{0, 10, 20, 20};
    HRGN clip = GpiCreateRegion(hps, 1, &band);
    GpiSetClipRegion(hps, clip, nullptr);
    RECTL all{0, 0, 20, 200};
    WinFillRect(hps, &all, 0xFF0000);
    GpiSetClipRegion(hps, NULLHANDLE, nullptr);
    std::vector<ULONG> px = Read(w, all);
    for (LONG y = 0; y < 200; ++y) {
        ASSERT_EQ(px[y * 20 + 3], (y >= 10 && y < 20) ? 0xFF0000u : ULONG(y)) << "row " << y;
    }
    for (LONG y = 10; y < 20; ++y) {
        RECTL row{0, y, 20, y + 1};
        WinFillRect(hps, &row, y);
    }
    WinReleasePS(hps);

    // Scrolling up by 30: the pels move, the bottom 30 rows are the damage.
    WinValidateRect(w, nullptr, FALSE);
    HPS any = WinGetPS(w);
    HRGN damage = GpiCreateRegion(any, 0, nullptr);
    RECTL exposed{};
    LONG kind = WinScrollWindow(w, 0, 30, nullptr, nullptr, damage, &exposed, SW_INVALIDATERGN);
    EXPECT_EQ(kind, RGN_RECT);
    RECTL box{};
    GpiQueryRegionBox(any, damage, &box);
    EXPECT_EQ(box.yBottom, 0);
    EXPECT_EQ(box.yTop, 30);
    EXPECT_EQ(box.xRight, 20);
    EXPECT_EQ(exposed.yTop, 30);
    px = Read(w, all);
    for (LONG y = 30; y < 200; ++y) {
        ASSERT_EQ(px[y * 20 + 7], ULONG(y - 30)) << "moved row " << y;
    }
    GpiDestroyRegion(any, damage);
    WinReleasePS(any);

    // The paint space draws only into the update region: the exposed rows.
    RECTL paint{};
    HPS ps = WinBeginPaint(w, NULLHANDLE, &paint);
    ASSERT_NE(ps, NULLHANDLE);
    EXPECT_EQ(paint.yTop, 30);
    GpiCreateLogColorTable(ps, 0, LCOLF_RGB, 0, 0, nullptr);
    WinFillRect(ps, &all, 0x00FF00);
    EXPECT_FALSE(WinReleasePS(ps)) << "ended by WinEndPaint";
    EXPECT_TRUE(WinEndPaint(ps));
    px = Read(w, all);
    for (LONG y = 0; y < 200; ++y) {
        ASSERT_EQ(px[y * 20 + 7], y < 30 ? 0x00FF00u : ULONG(y - 30)) << "row " << y;
    }
    RECTL none;
    EXPECT_FALSE(WinQueryUpdateRect(w, &none)) << "painted";
    WinDestroyWindow(w);
}

TEST(GpiWindows, EachWindowSpaceStartsWithDefaults) {
    PmSession pm;
    HWND w = MakeWindow(HWND_DESKTOP, 0, 0, 10, 10);
    HPS a = WinGetPS(w);
    ASSERT_NE(a, NULLHANDLE);
    EXPECT_EQ(GpiQueryColor(a), CLR_NEUTRAL);
    GpiSetColor(a, CLR_RED);
    GpiSetMix(a, FM_XOR);
    POINTL p{4, 4};
    GpiMove(a, &p);
    EXPECT_FALSE(GpiDestroyPS(a)) << "a window's space is released, not destroyed";
    EXPECT_TRUE(WinReleasePS(a));
    EXPECT_FALSE(WinReleasePS(a));
    HPS b = WinGetPS(w);
    EXPECT_EQ(GpiQueryColor(b), CLR_NEUTRAL);
    EXPECT_EQ(GpiQueryMix(b), FM_OVERPAINT);
    POINTL q;
    GpiQueryCurrentPosition(b, &q);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(GpiQueryDevice(b), GpiQueryDevice(b));
    LONG caps[1];
    EXPECT_TRUE(DevQueryCaps(GpiQueryDevice(b), CAPS_COLOR_BITCOUNT, 1, caps));
    WinReleasePS(b);
    EXPECT_EQ(WinGetPS(0x7654321), NULLHANDLE);
    WinDestroyWindow(w);
}

} // namespace
