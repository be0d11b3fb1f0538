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
