// Tests of a menubar given to a frame the way the toolkit gives it: a menu made hidden on the
// desktop, then made the frame's FID_MENU child. The frame shows and draws it, and a click on
// its item drops the submenu, whose item the next click chooses.
#include "../pmhost/pmTestSupport.h"

#include <os2gpitest.h>
#include <os2pmctl.h>
#include <os2pmtest.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using pmtest::Log;
using pmtest::Messages;
using pmtest::PmThread;

class PmFrameMenubar : public testing::Test {
  protected:
    void SetUp() override {
        Log().clear();
        ASSERT_TRUE(WinRegisterClass(pm_.hab(), "Recorder", pmtest::RecordingProc, 0, 0));
        ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
        frame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "Recorder", "Bar", 0, NULLHANDLE, 1, &client_);
        ASSERT_NE(frame_, NULLHANDLE);
        WinSetWindowPos(frame_, HWND_TOP, 100, 100, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
        HostPmPumpUntilIdle();
        // As the toolkit does: an empty menu on the desktop gets its items, its id and then
        // the frame as parent and owner, without a redraw.
        bar_ = WinCreateMenu(HWND_DESKTOP, nullptr);
        ASSERT_NE(bar_, NULLHANDLE);
        sub_ = WinCreateMenu(HWND_DESKTOP, nullptr);
        Add(sub_, 11, "Add item");
        Add(sub_, 12, "Quit");
        Add(bar_, 10, "~File", MIS_TEXT | MIS_SUBMENU, sub_);
        WinSetWindowUShort(bar_, QWS_ID, FID_MENU);
        EXPECT_FALSE(WinIsWindowVisible(bar_)) << "made hidden on the desktop";
        WinSetOwner(bar_, frame_);
        WinSetParent(bar_, frame_, FALSE);
        WinSendMsg(frame_, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
        HostPmMouse(0, 0, 0);
        HostPmPumpUntilIdle();
        Log().clear();
    }
    void TearDown() override { WinDestroyWindow(frame_); }
    static void Add(HWND menu, USHORT id, const char *text, USHORT style = MIS_TEXT, HWND sub = NULLHANDLE) {
        MENUITEM mi{MIT_END, style, 0, id, sub, 0};
        WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(text));
    }
    // A click at the centre of a menu's item, in screen coordinates.
    static void Click(HWND menu, USHORT id) {
        RECTL r{};
        ASSERT_TRUE(WinSendMsg(menu, MM_QUERYITEMRECT, MPFROM2SHORT(id, FALSE), MPFROMP(&r)));
        WinMapWindowPoints(menu, HWND_DESKTOP, reinterpret_cast<PPOINTL>(&r), 2);
        LONG x = (r.xLeft + r.xRight) / 2, y = (r.yBottom + r.yTop) / 2;
        HostPmMouse(x, y, 0);
        HostPmMouse(x, y, 1);
        HostPmMouse(x, y, 0);
        HostPmPumpUntilIdle();
    }
    std::vector<uintptr_t> Commands() const {
        std::vector<uintptr_t> ids;
        for (const pmtest::Msg &m : Messages(WM_COMMAND)) {
            if (m.hwnd == client_) {
                ids.push_back(m.mp1);
            }
        }
        return ids;
    }
    PmThread pm_;
    HWND frame_ = NULLHANDLE, client_ = NULLHANDLE, bar_ = NULLHANDLE, sub_ = NULLHANDLE;
};

TEST_F(PmFrameMenubar, TheFrameShowsAndDrawsTheMenubarItWasGiven) {
    EXPECT_TRUE(WinIsWindowVisible(bar_));
    EXPECT_EQ(WinWindowFromID(frame_, FID_MENU), bar_);
    SWP b{}, c{};
    WinQueryWindowPos(bar_, &b);
    WinQueryWindowPos(client_, &c);
    EXPECT_EQ(b.cy, WinQuerySysValue(HWND_DESKTOP, SV_CYMENU));
    EXPECT_EQ(b.y, c.y + c.cy) << "the menubar sits on the client";
    // The strip shows the item's text over the menu colour: the pels there are not all one.
    std::vector<ULONG> pels(static_cast<size_t>(b.cx) * b.cy);
    RECTL strip{0, 0, b.cx, b.cy};
    ASSERT_EQ(HostPmReadPixels(bar_, &strip, pels.data()), b.cx * b.cy);
    std::set<ULONG> colours(pels.begin(), pels.end());
    EXPECT_GE(colours.size(), 2u) << "the item's text was drawn";
    EXPECT_EQ(colours.count(static_cast<ULONG>(WinQuerySysColor(HWND_DESKTOP, SYSCLR_MENUTEXT, 0)) & 0xFFFFFF), 1u);
    // Where the menubar is, the pointer finds it rather than the frame.
    POINTL at{100 + b.x + 5, 100 + b.y + b.cy / 2};
    EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &at, TRUE), bar_);
}

TEST_F(PmFrameMenubar, AClickOnTheItemDropsTheSubmenuAndAClickThereChooses) {
    Click(bar_, 10);
    EXPECT_TRUE(WinIsWindowVisible(sub_)) << "the click on File dropped its submenu";
    EXPECT_FALSE(Messages(WM_INITMENU).empty());
    Click(sub_, 12);
    EXPECT_FALSE(WinIsWindowVisible(sub_));
    EXPECT_EQ(Commands(), (std::vector<uintptr_t>{12})) << "the frame passes the command to the client";
}

} // namespace
