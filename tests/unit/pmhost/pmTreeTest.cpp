// Tests of window handles and the window tree: handles that scripts can read back, parents and
// owners, hit-testing, point mapping, enabling, the visible regions the graphics layer draws
// through, and the screen profile.
#include "pmTestSupport.h"

#include <kel.h>
#include <os2pmmsgbox.h>
#include <os2pmtest.h>

#include "../../../host/pm/pmVisRegion.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

using host::pm::Region;
using pmtest::Log;
using pmtest::PmThread;
using pmtest::RecordingProc;

// Windows of one small class are created through the PM calls and then checked by tree queries, by
// the visible regions from host::pm and by a text dump. The fixture's PmThread exists before SetUp
// registers the class on it, and RecordingProc appends to a log shared by the whole process, so
// SetUp empties it first. Region tests build the expected area by subtracting rectangles, and
// PmRegion checks that arithmetic by itself. Coordinates start at the lower left, and right and
// top edges lie outside a rectangle.
class PmTree : public testing::Test {
  protected:
    void SetUp() override {
        Log().clear();
        // The 4 declares four bytes of window words, which AFourByteWordHoldsAPointer relies on. A
        // fatal failure here keeps the test body from running.
        ASSERT_TRUE(WinRegisterClass(pm_.hab(), "Tree", RecordingProc, 0, 4));
    }
    // Each new window is put at HWND_TOP, so a later sibling lies above an earlier one. The
    // overlap tests depend on this order.
    HWND Make(HWND parent, LONG x, LONG y, LONG cx, LONG cy, ULONG style = WS_VISIBLE, ULONG id = 0) {
        return WinCreateWindow(parent, "Tree", "", style, x, y, cx, cy, NULLHANDLE, HWND_TOP, id, nullptr,
                               nullptr);
    }
    PmThread pm_;
};

TEST_F(PmTree, HandlesStayBelowTwoToThe31AndReadBackAsIntegers) {
    Kel_Interp *interp = Kel_CreateInterp();
    std::set<HWND> seen;
    HWND last = NULLHANDLE;
    // Only one of these windows is alive at a time, so the checks show that the handle of a
    // destroyed window is not given out again.
    for (int i = 0; i < 100000; i++) {
        HWND hwnd = Make(HWND_DESKTOP, 0, 0, 0, 0, 0);
        ASSERT_NE(hwnd, NULLHANDLE);
        ASSERT_GT(hwnd, 0x10000u);
        // A handle below 2^31 stays positive in an int, which is the type Kel_GetInt reads into.
        ASSERT_LT(hwnd, 0x80000000u);
        ASSERT_GT(hwnd, last) << "handles count up";
        last = hwnd;
        ASSERT_TRUE(seen.insert(hwnd).second) << "handle reused";
        // Every thousandth handle, 100 in all, goes through hex text and back, and must still name
        // the live window.
        if (i % 1000 == 0) {
            char text[32];
            snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(hwnd));
            int value = 0;
            ASSERT_EQ(Kel_GetInt(interp, text, &value), KEL_OK) << text;
            EXPECT_EQ(static_cast<HWND>(value), hwnd);
            EXPECT_TRUE(WinIsWindow(pm_.hab(), static_cast<HWND>(value)));
        }
        ASSERT_TRUE(WinDestroyWindow(hwnd));
        ASSERT_FALSE(WinIsWindow(pm_.hab(), hwnd));
    }
    Kel_DeleteInterp(interp);
}

TEST_F(PmTree, ParentsOwnersAndRelations) {
    HWND a = Make(HWND_DESKTOP, 0, 0, 100, 100);
    HWND b = Make(HWND_DESKTOP, 0, 0, 100, 100);
    HWND child = Make(a, 10, 10, 20, 20);
    EXPECT_TRUE(WinIsChild(child, a));
    EXPECT_FALSE(WinIsChild(child, b));
    // The child is already under a, so putting a under the child would close a loop in the tree.
    EXPECT_FALSE(WinSetParent(a, child, FALSE)) << "no window becomes its own descendant";
    ASSERT_TRUE(WinSetParent(child, b, FALSE));
    EXPECT_EQ(WinQueryWindow(child, QW_PARENT), b);
    EXPECT_EQ(WinQueryWindow(b, QW_TOP), child);
    EXPECT_EQ(WinQueryWindow(a, QW_TOP), NULLHANDLE);
    ASSERT_TRUE(WinSetOwner(child, a));
    EXPECT_EQ(WinQueryWindow(child, QW_OWNER), a);
    // The child now lies under b while its owner a lies under the desktop. QW_FRAMEOWNER answers
    // only with an owner that has the same parent, as sib and child do below.
    EXPECT_EQ(WinQueryWindow(child, QW_FRAMEOWNER), NULLHANDLE) << "owner is no sibling";
    HWND sib = Make(b, 0, 0, 5, 5);
    WinSetOwner(sib, child);
    EXPECT_EQ(WinQueryWindow(sib, QW_FRAMEOWNER), child);
    EXPECT_FALSE(WinSetOwner(child, 0x7FFFFFF0));
    // Object windows live under HWND_OBJECT and are never showing.
    HWND object = Make(HWND_OBJECT, 0, 0, 10, 10);
    ASSERT_NE(object, NULLHANDLE);
    EXPECT_FALSE(host::pm::IsShowing(object));
    EXPECT_EQ(host::pm::TopLevelOf(object), NULLHANDLE);
    char name[16];
    // The result is the length of the name without its terminating zero.
    EXPECT_EQ(WinQueryClassName(a, sizeof name, name), 4);
    EXPECT_STREQ(name, "Tree");
    WinDestroyWindow(object);
    WinDestroyWindow(a);
    WinDestroyWindow(b);
}

TEST_F(PmTree, WindowFromPointFindsTheDeepestVisibleWindowAndPointsMap) {
    // On the desktop, top covers 100 to 300 on both axes, under 100 to 200, over 150 to 250 and
    // inner 160 to 180. The hidden window covers all of over and lies above inner, so a search
    // that did not skip it would give wrong hits.
    HWND top = Make(HWND_DESKTOP, 100, 100, 200, 200);
    HWND under = Make(top, 0, 0, 100, 100);
    HWND over = Make(top, 50, 50, 100, 100);
    HWND inner = Make(over, 10, 10, 20, 20);
    HWND hidden = Make(over, 0, 0, 100, 100, 0);
    struct Case {
        LONG x, y;
        BOOL children;
        HWND expected;
    } cases[] = {
        {165, 165, TRUE, inner},  {165, 165, FALSE, top},   {170, 200, TRUE, over},
        {120, 120, TRUE, under},  {290, 290, TRUE, top},    {99, 99, TRUE, HWND_DESKTOP},
    };
    for (const Case &c : cases) {
        POINTL pt{c.x, c.y};
        HWND hit = WinWindowFromPoint(HWND_DESKTOP, &pt, c.children);
        if (!c.children) {
            EXPECT_EQ(hit, top) << c.x << "," << c.y;
        } else if (c.expected == HWND_DESKTOP) {
            // The hit is the desktop's real handle, not the HWND_DESKTOP constant that was passed
            // in, so the two cannot be compared directly.
            EXPECT_EQ(hit, WinQueryDesktopWindow(pm_.hab(), NULLHANDLE));
        } else {
            EXPECT_EQ(hit, c.expected) << c.x << "," << c.y;
        }
    }
    (void)hidden;
    POINTL outside{5000, 5};
    EXPECT_EQ(WinWindowFromPoint(top, &outside, TRUE), NULLHANDLE);
    POINTL pts[2] = {{0, 0}, {5, 5}};
    // The offsets of the parents add up: 100 + 50 + 10 = 160, so 5 becomes 165.
    ASSERT_TRUE(WinMapWindowPoints(inner, HWND_DESKTOP, pts, 2));
    EXPECT_EQ(pts[0].x, 160);
    EXPECT_EQ(pts[0].y, 160);
    EXPECT_EQ(pts[1].x, 165);
    // The count of 1 maps only the first point: 160 - 100 = 60.
    ASSERT_TRUE(WinMapWindowPoints(HWND_DESKTOP, under, pts, 1));
    EXPECT_EQ(pts[0].x, 60);
    EXPECT_EQ(pts[0].y, 60);
    WinDestroyWindow(top);
}

TEST_F(PmTree, EnableSendsWmEnableAndDisabledWindowsLoseFocus) {
    HWND top = Make(HWND_DESKTOP, 0, 0, 50, 50);
    WinSetFocus(HWND_DESKTOP, top);
    // Cleared after the focus change, so that the log holds only what enabling and disabling
    // sends.
    Log().clear();
    ASSERT_TRUE(WinEnableWindow(top, FALSE));
    EXPECT_FALSE(WinIsWindowEnabled(top));
    EXPECT_TRUE(WinQueryWindowULong(top, QWL_STYLE) & WS_DISABLED);
    ASSERT_EQ(pmtest::Messages(WM_ENABLE).size(), 1u);
    EXPECT_EQ(pmtest::Messages(WM_ENABLE)[0].mp1, static_cast<uintptr_t>(FALSE));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), NULLHANDLE);
    EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, top)) << "a disabled window takes no focus";
    ASSERT_TRUE(WinEnableWindow(top, TRUE));
    EXPECT_TRUE(WinIsWindowEnabled(top));
    // The last argument selects the bits to change and the one before gives their values:
    // WS_CLIPCHILDREN is set, WS_CLIPSIBLINGS is cleared and the other style bits stay.
    ASSERT_TRUE(WinSetWindowBits(top, QWL_STYLE, WS_CLIPCHILDREN, WS_CLIPCHILDREN | WS_CLIPSIBLINGS));
    EXPECT_EQ(WinQueryWindowULong(top, QWL_STYLE) & (WS_CLIPCHILDREN | WS_CLIPSIBLINGS), WS_CLIPCHILDREN);
    ASSERT_TRUE(WinSetWindowBits(top, QWS_FLAGS, FF_SELECTED, FF_SELECTED));
    EXPECT_EQ(WinQueryWindowUShort(top, QWS_FLAGS) & FF_SELECTED, FF_SELECTED);
    WinDestroyWindow(top);
}

TEST_F(PmTree, AFourByteWordHoldsAPointer) {
    HWND hwnd = Make(HWND_DESKTOP, 0, 0, 1, 1, 0);
    int anchor = 0;
    ASSERT_TRUE(WinSetWindowPtr(hwnd, 0, &anchor));
    // The full address must come back, even where a pointer is wider than the four bytes declared.
    EXPECT_EQ(WinQueryWindowPtr(hwnd, 0), &anchor);
    EXPECT_FALSE(WinSetWindowPtr(hwnd, 4, &anchor)) << "only one word was declared";
    WinDestroyWindow(hwnd);
}

TEST_F(PmTree, VisibleRegionsClipSiblingsAndChildrenWithinTheirTopLevel) {
    HWND top = Make(HWND_DESKTOP, 300, 200, 100, 100, WS_VISIBLE | WS_CLIPCHILDREN);
    HWND low = Make(top, 0, 0, 60, 60, WS_VISIBLE | WS_CLIPSIBLINGS);
    HWND high = Make(top, 40, 40, 60, 60, WS_VISIBLE);
    HWND kid = Make(high, 0, 0, 10, 10);
    // Surface coordinates: the top-level's lower left is 0,0.
    Region lowVis = host::pm::VisibleRegion(low);
    Region expected(RECTL{0, 0, 60, 60});
    // The siblings overlap in the square from 40 to 60, so low keeps 3600 - 400 = 3200 units. The
    // part of high beyond low has no effect on the subtraction.
    expected.Subtract(RECTL{40, 40, 100, 100});
    EXPECT_TRUE(lowVis.Equals(expected));
    // high does not clip its siblings or children.
    EXPECT_TRUE(host::pm::VisibleRegion(high).Equals(Region(RECTL{40, 40, 100, 100})));
    Region topVis = host::pm::VisibleRegion(top);
    Region topExpected(RECTL{0, 0, 100, 100});
    // WS_CLIPCHILDREN takes both children out of their parent. The square they share is subtracted
    // twice, which changes nothing the second time.
    topExpected.Subtract(RECTL{0, 0, 60, 60});
    topExpected.Subtract(RECTL{40, 40, 100, 100});
    EXPECT_TRUE(topVis.Equals(topExpected));
    EXPECT_TRUE(host::pm::VisibleRegion(kid).Equals(Region(RECTL{40, 40, 50, 50})));
    // Another top-level over this one does not clip it; the desktop loses both.
    HWND other = Make(HWND_DESKTOP, 350, 250, 100, 100);
    // The other window covers 350 to 450 by 250 to 350 and so overlaps the upper right quarter of
    // top, yet top's region stays the same.
    EXPECT_TRUE(host::pm::VisibleRegion(top).Equals(topExpected));
    Region desk = host::pm::VisibleRegion(HWND_DESKTOP);
    // 310,210 lies only in top and 440,340 only in other, so each point tests one of the two
    // windows.
    EXPECT_FALSE(desk.Contains(310, 210));
    EXPECT_FALSE(desk.Contains(440, 340));
    EXPECT_TRUE(desk.Contains(0, 0));
    std::vector<HWND> tops = host::pm::TopLevelWindows();
    ASSERT_GE(tops.size(), 2u);
    // The list runs from the topmost window down, and other was created last.
    EXPECT_EQ(tops[0], other);
    EXPECT_EQ(tops[1], top);
    POINTL origin;
    ASSERT_TRUE(host::pm::WindowSurfaceOrigin(kid, &origin));
    EXPECT_EQ(origin.x, 40);
    EXPECT_EQ(origin.y, 40);
    ULONG generation = host::pm::TreeGeneration();
    WinShowWindow(high, FALSE);
    EXPECT_NE(host::pm::TreeGeneration(), generation);
    // The kid still has its own WS_VISIBLE bit, but a hidden parent leaves it no visible area.
    // With high gone, low gets its corner back.
    EXPECT_TRUE(host::pm::VisibleRegion(kid).Empty());
    EXPECT_TRUE(host::pm::VisibleRegion(low).Equals(Region(RECTL{0, 0, 60, 60})));
    WinDestroyWindow(other);
    WinDestroyWindow(top);
}

// Many children (past the count where their rectangles are indexed): every visible region, after
// moves, sizes, restacking, hiding and destruction, matches the one worked out from the z-order.
TEST_F(PmTree, VisibleRegionsOfManySiblingsFollowEveryChange) {
    HWND top = Make(HWND_DESKTOP, 10, 10, 400, 300, WS_VISIBLE | WS_CLIPCHILDREN);
    // A fixed seed makes a failing sequence come back when the same build is run again.
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the result is taken from
        // bit 16 upwards. It lies between 0 and n - 1.
        return static_cast<LONG>((seed >> 16) % n);
    };
    std::vector<HWND> kids;
    for (int i = 0; i < 300; i++) {
        // Mostly small windows, some wide ones, a few of no size and some hidden.
        LONG cx = i % 37 == 0 ? 200 + next(300) : i % 53 == 0 ? 0 : 1 + next(30);
        LONG cy = i % 41 == 0 ? 150 + next(200) : 1 + next(30);
        ULONG style = (i % 7 == 0 ? 0 : WS_VISIBLE) | WS_CLIPSIBLINGS;
        // Positions start at -10 and run to 409 by 309, so some windows stick out over an edge of
        // the 400 by 300 parent or lie wholly outside it.
        kids.push_back(Make(top, next(420) - 10, next(320) - 10, cx, cy, style));
    }
    auto check = [&] {
        Region topExpected(RECTL{0, 0, 400, 300});
        // The expected regions are worked out from tree queries alone, walking from the topmost
        // child down, so they do not depend on how the host finds overlaps.
        for (HWND kid = WinQueryWindow(top, QW_TOP); kid != NULLHANDLE; kid = WinQueryWindow(kid, QW_NEXT)) {
            SWP swp;
            ASSERT_TRUE(WinQueryWindowPos(kid, &swp));
            // Positions are relative to the parent, whose lower left is 0,0 of the surface, so
            // they need no conversion.
            RECTL r{swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy};
            if (WinIsWindowVisible(kid)) {
                topExpected.Subtract(r);
            }
            // A hidden window keeps this empty region as its expected result.
            Region expected;
            if (WinIsWindowVisible(kid)) {
                expected = Region(r);
                expected.Intersect(RECTL{0, 0, 400, 300});
                // Only windows above this one can cover it, so the walk goes upwards from it. Each
                // kid is created with WS_CLIPSIBLINGS, so every visible one above is cut out.
                for (HWND above = WinQueryWindow(kid, QW_PREV); above != NULLHANDLE;
                     above = WinQueryWindow(above, QW_PREV)) {
                    SWP a;
                    ASSERT_TRUE(WinQueryWindowPos(above, &a));
                    if (WinIsWindowVisible(above)) {
                        expected.Subtract(RECTL{a.x, a.y, a.x + a.cx, a.y + a.cy});
                    }
                }
            }
            EXPECT_TRUE(host::pm::VisibleRegion(kid).Equals(expected)) << "window " << kid;
        }
        EXPECT_TRUE(host::pm::VisibleRegion(top).Equals(topExpected));
    };
    check();
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < 120; i++) {
            HWND kid = kids[static_cast<size_t>(next(static_cast<unsigned>(kids.size())))];
            switch (next(5)) {
            case 0:
                WinSetWindowPos(kid, NULLHANDLE, next(420) - 10, next(320) - 10, 0, 0, SWP_MOVE);
                break;
            case 1:
                // Either side can become 0, which must give an empty region and cover nothing.
                WinSetWindowPos(kid, NULLHANDLE, 0, 0, next(60), next(60), SWP_SIZE);
                break;
            case 2: {
                // Top, bottom and behind a random window are about equally likely: one third, then
                // half of the remaining two thirds. The random one may be the window itself; the
                // check reads the resulting order from the tree, so it holds for any outcome.
                HWND behind = next(3) == 0   ? HWND_TOP
                              : next(2) == 0 ? HWND_BOTTOM
                                             : kids[static_cast<size_t>(next(static_cast<unsigned>(kids.size())))];
                WinSetWindowPos(kid, behind, 0, 0, 0, 0, SWP_ZORDER);
                break;
            }
            case 3:
                WinShowWindow(kid, !WinIsWindowVisible(kid));
                break;
            default:
                // Up to 250 by 200 in size, shown and raised to the top, such a window can cover
                // many siblings in one step.
                WinSetWindowPos(kid, HWND_TOP, next(420) - 10, next(320) - 10, 1 + next(250), 1 + next(200),
                                SWP_MOVE | SWP_SIZE | SWP_ZORDER | SWP_SHOW);
                break;
            }
        }
        check();
        // Some go away; new ones come in at the bottom and behind others.
        for (int i = 0; i < 20; i++) {
            size_t at = static_cast<size_t>(next(static_cast<unsigned>(kids.size())));
            WinDestroyWindow(kids[at]);
            // The dead handle must leave the list, or later steps would pick a window that no
            // longer exists.
            kids.erase(kids.begin() + static_cast<long>(at));
        }
        for (int i = 0; i < 20; i++) {
            // Half of the new windows go to the bottom and half directly behind a live sibling, so
            // insertion in the middle of the z-order is covered too.
            HWND behind = i % 2 == 0 ? HWND_BOTTOM : kids[static_cast<size_t>(next(static_cast<unsigned>(kids.size())))];
            kids.push_back(WinCreateWindow(top, "Tree", "", WS_VISIBLE | WS_CLIPSIBLINGS, next(400),
                                           next(300), 1 + next(40), 1 + next(40), NULLHANDLE, behind, 0,
                                           nullptr, nullptr));
        }
        check();
    }
    WinDestroyWindow(top);
}

TEST(PmRegion, SetOperations) {
    Region r(RECTL{0, 0, 10, 10});
    r.Add(RECTL{5, 5, 15, 15});
    // Two squares of 100 share 25 units, so the union is 100 + 100 - 25 = 175; the hole of 2 by 2
    // then leaves 171.
    EXPECT_EQ(r.Area(), 175);
    r.Subtract(RECTL{2, 2, 4, 4});
    EXPECT_EQ(r.Area(), 171);
    EXPECT_FALSE(r.Contains(3, 3));
    EXPECT_TRUE(r.Contains(14, 14));
    Region i = r;
    i.Intersect(RECTL{8, 8, 20, 20});
    // What is left runs from 8 to 15 on both axes, and 7 times 7 is 49. The hole lies outside it.
    EXPECT_EQ(i.Area(), 49);
    RECTL b = r.Bounds();
    EXPECT_EQ(b.xLeft, 0);
    EXPECT_EQ(b.yTop, 15);
    i.Offset(-8, -8);
    EXPECT_TRUE(i.Equals(Region(RECTL{0, 0, 7, 7})));
}

} // namespace

namespace {

// The dump with each known handle written as its name.
std::string Named(std::string text, const std::vector<std::pair<HWND, std::string>> &names) {
    for (const auto &entry : names) {
        char hex[16];
        // The text must have the same form as the handles in the dump, or nothing would be
        // replaced.
        snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(entry.first));
        for (size_t at = text.find(hex); at != std::string::npos; at = text.find(hex, at)) {
            size_t end = at + strlen(hex);
            // A further hex digit means that a longer number was found, as with 0x1000 inside
            // 0x10001; it is skipped and the search goes on behind the match.
            if (end < text.size() && isxdigit(static_cast<unsigned char>(text[end]))) {
                at = end;
                continue;
            }
            text.replace(at, strlen(hex), entry.second);
        }
    }
    return text;
}

TEST(PmDump, TreeAgainstItsExpectedDump) {
    PmThread pm;
    ASSERT_TRUE(WinRegisterClass(pm.hab(), "Dumped", RecordingProc, 0, 0));
    ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
    HWND client = NULLHANDLE;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Dumped", "Main", 0, NULLHANDLE, 7, &client);
    // The frame is created without WS_VISIBLE, so it is shown here. Activating it also accounts
    // for the active and focus entries in the last line of the dump.
    WinSetWindowPos(frame, HWND_TOP, 10, 20, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
    HWND button = WinCreateWindow(client, "Dumped", "OK", WS_VISIBLE | WS_TABSTOP, 5, 6, 50, 20, client,
                                  HWND_TOP, 42, nullptr, nullptr);
    WinSetCapture(HWND_DESKTOP, button);
    char text[2048];
    LONG n = HostPmDumpTree(frame, text, sizeof text);
    ASSERT_GT(n, 0);
    HWND title = WinWindowFromID(frame, FID_TITLEBAR);
    // The sizes follow from a border of 4 and a title bar of 20: the width is 300 - 8 = 292, the
    // title bar starts at 200 - 4 - 20 = 176 and the client is 200 - 8 - 20 = 172 high. The
    // button's id 42 appears as 0x2a.
    EXPECT_EQ(Named(text, {{frame, "F"}, {client, "C"}, {button, "B"}, {title, "T"}, {0, "-"}}),
              "F #1 id 0x7 10,20 300x200 style 0x80000000 \"Main\"\n"
              "  C Dumped id 0x8008 4,4 292x172 style 0x80000000 \"\"\n"
              "    B Dumped id 0x2a 5,6 50x20 style 0x80020000 \"OK\"\n"
              "  T #9 id 0x8003 4,176 292x20 style 0x80000000 \"\"\n"
              "focus C active F capture B\n");
    EXPECT_EQ(HostPmDumpTree(0x7FFFFFF0, text, sizeof text), -1);
    // The capture is released before its window is destroyed, so no later test starts with it.
    WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    WinDestroyWindow(frame);
}

} // namespace
