// Tests of frame windows: the client WinCalcFrameRect promises for each mix of creation flags,
// the frame controls' places, dragging the title bar or a border (tracking messages, clamping,
// Esc), the min/max buttons and the title bar's double click.
#include "../pmhost/pmTestSupport.h"

#include <os2pmctl.h>
#include <os2pmmsgbox.h>
#include <os2pmtest.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pmtest::Log;
using pmtest::Messages;
using pmtest::PmThread;

// The procedure WinSubclassWindow hands back for the frame. RecordingFrame passes its messages on
// to it, so it must be set before the subclassed frame gets a message. One variable serves the
// whole file, which fits tests that subclass one frame at a time.
PFNWP frameProc = nullptr;
// In pels, and smaller than the 300 x 200 starting frame, so a border drag has 150 pels of width
// and 80 of height to take away before the clamp shows.
POINTL minTrack{150, 120};

// Records the frame's messages and sets a minimum track size, as a program's subclass does.
MRESULT EXPENTRY RecordingFrame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // Logged before the frame procedure runs, so messages it sends from inside this one land after
    // it and the log keeps the order of arrival.
    Log().push_back({hwnd, msg, reinterpret_cast<uintptr_t>(mp1), reinterpret_cast<uintptr_t>(mp2)});
    // The frame procedure goes first because it fills in the TRACKINFO; a minimum written before
    // this call could be overwritten by its defaults.
    MRESULT result = frameProc(hwnd, msg, mp1, mp2);
    if (msg == WM_QUERYTRACKINFO) {
        static_cast<PTRACKINFO>(PVOIDFROMMP(mp2))->ptlMinTrackSize = minTrack;
    }
    return result;
}

class PmFrame : public testing::Test {
  protected:
    // The log outlives a test, so what an earlier test left in it must go before anything is
    // counted.
    void SetUp() override {
        Log().clear();
        ASSERT_TRUE(WinRegisterClass(pm_.hab(), "Recorder", pmtest::RecordingProc, 0, 0));
    }
    // The flags come by value because WinCreateStdWindow wants a pointer to them. Style 0 leaves
    // the frame hidden until a WinSetWindowPos with SWP_SHOW, and the caller destroys it. A
    // failure is an EXPECT since gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    HWND Make(ULONG fcf, HWND *client) {
        HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "Recorder", "Frame", 0, NULLHANDLE, 1, client);
        EXPECT_NE(frame, NULLHANDLE);
        return frame;
    }
    PmThread pm_;
};

// A child's position is relative to its parent and y counts up from the bottom, so a control
// inside a frame needs the frame's own x and y added to become a screen point. If the query fails
// the result is all zeros.
SWP PosOf(HWND hwnd) {
    SWP swp{};
    WinQueryWindowPos(hwnd, &swp);
    return swp;
}

// Each client is checked twice, against WinCalcFrameRect and against sums done here, so an error
// shared by the layout and WinCalcFrameRect still shows.
TEST_F(PmFrame, EveryMixOfFlagsGivesTheClientWinCalcFrameRectPromises) {
    const ULONG borders[] = {0, FCF_BORDER, FCF_DLGBORDER, FCF_SIZEBORDER};
    const ULONG titles[] = {FCF_TITLEBAR, FCF_SYSMENU, FCF_MINBUTTON, FCF_MAXBUTTON};
    const ULONG scrolls[] = {0, FCF_VERTSCROLL, FCF_HORZSCROLL, FCF_VERTSCROLL | FCF_HORZSCROLL};
    LONG titleCy = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    LONG buttonCx = WinQuerySysValue(HWND_DESKTOP, SV_CXMINMAXBUTTON);
    int mixes = 0;
    for (ULONG border : borders) {
        // Bit i of t picks titles[i]: t = 5 (binary 0101) gives FCF_TITLEBAR and FCF_MINBUTTON,
        // and t = 0 is a frame with no title row.
        for (ULONG t = 0; t < 16; ++t) {
            for (ULONG scroll : scrolls) {
                ULONG fcf = border | scroll;
                for (int i = 0; i < 4; ++i) {
                    fcf |= (t & (1u << i)) != 0 ? titles[i] : 0;
                }
                HWND client = NULLHANDLE;
                HWND frame = Make(fcf, &client);
                ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 30, 40, 400, 300, SWP_MOVE | SWP_SIZE | SWP_SHOW));
                RECTL r{0, 0, 400, 300};
                // TRUE turns a frame rectangle into its client, in place. Starting at 0, 0 makes
                // the result relative to the frame, as the client's own position is.
                ASSERT_TRUE(WinCalcFrameRect(frame, &r, TRUE));
                SWP c = PosOf(client);
                EXPECT_EQ(c.x, r.xLeft) << std::hex << fcf;
                EXPECT_EQ(c.y, r.yBottom) << std::hex << fcf;
                EXPECT_EQ(c.cx, r.xRight - r.xLeft) << std::hex << fcf;
                EXPECT_EQ(c.cy, r.yTop - r.yBottom) << std::hex << fcf;
                // The frame's own sums, independently of its code.
                LONG b = border == FCF_SIZEBORDER ? 4 : border == FCF_DLGBORDER ? 3 : border == FCF_BORDER ? 1 : 0;
                // Any one of the four title flags costs the full row: a lone system menu takes as
                // much height as a complete title bar.
                LONG title = t != 0 ? titleCy : 0;
                LONG vs = (scroll & FCF_VERTSCROLL) != 0 ? 16 : 0, hs = (scroll & FCF_HORZSCROLL) != 0 ? 16 : 0;
                EXPECT_EQ(c.cx, 400 - 2 * b - vs) << std::hex << fcf;
                // With a sizing border, a title row and a horizontal scroll bar this is 300 - 8 -
                // titleCy - 16, or 276 - titleCy.
                EXPECT_EQ(c.cy, 300 - 2 * b - title - hs) << std::hex << fcf;
                // r still holds the client here, so FALSE has to lead back to the 400 x 300 it
                // came from.
                ASSERT_TRUE(WinCalcFrameRect(frame, &r, FALSE));
                EXPECT_EQ(r.xRight - r.xLeft, 400);
                EXPECT_EQ(r.yTop - r.yBottom, 300);
                // The title row: system menu, title bar, min/max buttons side by side.
                HWND titleBar = WinWindowFromID(frame, FID_TITLEBAR);
                HWND minmax = WinWindowFromID(frame, FID_MINMAX);
                EXPECT_EQ(titleBar != NULLHANDLE, (fcf & FCF_TITLEBAR) != 0);
                EXPECT_EQ(WinWindowFromID(frame, FID_SYSMENU) != NULLHANDLE, (fcf & FCF_SYSMENU) != 0);
                // Both buttons share one control, which exists when either flag is given.
                EXPECT_EQ(minmax != NULLHANDLE, (fcf & (FCF_MINBUTTON | FCF_MAXBUTTON)) != 0);
                if (titleBar != NULLHANDLE) {
                    SWP tb = PosOf(titleBar);
                    EXPECT_EQ(tb.y, 300 - b - titleCy);
                    EXPECT_EQ(tb.cy, titleCy);
                    // The two comparisons add up to 0, 1 or 2 buttons. With both buttons, a system
                    // menu and a sizing border, the title bar starts at 4 + titleCy and is 392 -
                    // titleCy - 2 * buttonCx wide.
                    LONG buttons = (((fcf & FCF_MINBUTTON) != 0) + ((fcf & FCF_MAXBUTTON) != 0)) * buttonCx;
                    LONG sys = (fcf & FCF_SYSMENU) != 0 ? titleCy : 0;
                    EXPECT_EQ(tb.x, b + sys);
                    EXPECT_EQ(tb.cx, 400 - 2 * b - sys - buttons);
                    if (minmax != NULLHANDLE) {
                        EXPECT_EQ(PosOf(minmax).x, 400 - b - buttons);
                    }
                }
                WinDestroyWindow(frame);
                ++mixes;
            }
        }
    }
    // 4 borders x 16 title mixes x 4 scroll mixes; the count fails if a loop is cut short.
    EXPECT_EQ(mixes, 256);
}

// A frame at (100, 100), 300 x 200, with the recording subclass, shown and active.
HWND TrackedFrame(HWND *client) {
    ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_MINMAX;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "Recorder", "Drag me", 0, NULLHANDLE, 1, client);
    // The subclass goes on before the frame is shown and stays until the frame is destroyed.
    frameProc = WinSubclassWindow(frame, RecordingFrame);
    WinSetWindowPos(frame, HWND_TOP, 100, 100, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    HostPmPumpUntilIdle();
    // Creating, showing and activating the frame log messages too. Dropping them lets the tests
    // count from zero and take element [0] as the first message of the drag.
    Log().clear();
    return frame;
}

// Keeps the log's order, not that of wanted, and skips messages logged for the client, which share
// the log. A message listed twice in wanted would come out twice.
std::vector<ULONG> FrameMessages(HWND frame, const std::vector<ULONG> &wanted) {
    std::vector<ULONG> out;
    for (const pmtest::Msg &m : Log()) {
        for (ULONG w : wanted) {
            if (m.hwnd == frame && m.msg == w) {
                out.push_back(m.msg);
            }
        }
    }
    return out;
}

TEST_F(PmFrame, DraggingTheTitleBarMovesTheFrameOnceThroughTheTrackingMessages) {
    HWND client;
    HWND frame = TrackedFrame(&client);
    // The title bar's middle, in screen coordinates.
    LONG x = 100 + 150, y = 100 + 200 - 4 - 10;
    // The last argument is the button state. Press, moves and release are all queued before the
    // pump, so the tracking loop that the press starts finds the rest of its input waiting.
    HostPmMouse(x, y, 1);
    HostPmMouse(x + 10, y - 5, 1);
    HostPmMouse(x + 30, y - 20, 1);
    HostPmMouse(x + 30, y - 20, 0);
    HostPmPumpUntilIdle();
    SWP swp = PosOf(frame);
    // The frame moves by the distance from press to release, 30 right and 20 down: 100 + 30 = 130
    // and 100 - 20 = 80. The stop at (10, -5) leaves no trace.
    EXPECT_EQ(swp.x, 130);
    EXPECT_EQ(swp.y, 80);
    EXPECT_EQ(swp.cx, 300);
    std::vector<ULONG> order = FrameMessages(frame, {WM_QUERYTRACKINFO, WM_ADJUSTFRAMEPOS, WM_WINDOWPOSCHANGED});
    // Exactly three messages: the frame is placed once at the end, not at each move of the
    // pointer.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], static_cast<ULONG>(WM_QUERYTRACKINFO));
    EXPECT_EQ(order[1], static_cast<ULONG>(WM_ADJUSTFRAMEPOS));
    EXPECT_EQ(order[2], static_cast<ULONG>(WM_WINDOWPOSCHANGED));
    EXPECT_EQ(Messages(WM_QUERYTRACKINFO)[0].mp1, static_cast<uintptr_t>(TF_MOVE));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE) << "the drag gives the capture back";
    WinDestroyWindow(frame);
}

TEST_F(PmFrame, DraggingABorderSizesTheFrameWithinItsTrackSizes) {
    HWND client;
    HWND frame = TrackedFrame(&client);
    // The right border, halfway up: 40 pels wider.
    HostPmMouse(100 + 299, 200, 1);
    // The edge follows the pointer's travel, 339 - 299 = 40, so the width goes from 300 to 340 and
    // the right edge to 440.
    HostPmMouse(100 + 339, 200, 1);
    HostPmMouse(100 + 339, 200, 0);
    HostPmPumpUntilIdle();
    SWP swp = PosOf(frame);
    EXPECT_EQ(swp.x, 100);
    EXPECT_EQ(swp.cx, 340);
    EXPECT_EQ(swp.cy, 200);
    EXPECT_EQ(Messages(WM_QUERYTRACKINFO)[0].mp1, static_cast<uintptr_t>(TF_RIGHT));
    // The left border dragged 250 pels right: the width stops at the minimum, the right edge stays.
    Log().clear();
    // x = 101 lies in the 4 pel border of the frame at 100. The travel of 250 would put the left
    // edge at 350 and leave a width of 90, so it stops at 440 - 150 = 290.
    HostPmMouse(101, 200, 1);
    HostPmMouse(351, 200, 1);
    HostPmMouse(351, 200, 0);
    HostPmPumpUntilIdle();
    swp = PosOf(frame);
    EXPECT_EQ(swp.cx, minTrack.x);
    EXPECT_EQ(swp.x + swp.cx, 440);
    // The bottom-right corner drags two edges; the height is clamped too.
    HostPmMouse(swp.x + swp.cx - 1, 101, 1);
    // The press was one pel inside the right edge and on the bottom border. The travel is 10 right
    // and 200 up: the width grows from 150 to 160, while the bottom would meet the top at 300 and
    // leave no height. The minimum of 120 holds it at 180.
    HostPmMouse(swp.x + swp.cx + 9, 301, 1);
    HostPmMouse(swp.x + swp.cx + 9, 301, 0);
    HostPmPumpUntilIdle();
    SWP corner = PosOf(frame);
    EXPECT_EQ(corner.cx, swp.cx + 10);
    EXPECT_EQ(corner.cy, minTrack.y);
    EXPECT_EQ(corner.y + corner.cy, 300) << "the top edge stays";
    // The client follows every size.
    RECTL r{0, 0, corner.cx, corner.cy};
    WinCalcFrameRect(frame, &r, TRUE);
    EXPECT_EQ(PosOf(client).cx, r.xRight - r.xLeft);
    WinDestroyWindow(frame);
}

TEST_F(PmFrame, EscapeUndoesADragAndAnUnfinishedDragIsCancelled) {
    HWND client;
    HWND frame = TrackedFrame(&client);
    // The same title bar point as in the move test: 100 + 150 and 100 + 200 - 4 - 10.
    LONG x = 250, y = 286;
    HostPmMouse(x, y, 1);
    HostPmMouse(x + 50, y - 50, 1);
    HostPmKey(VK_ESC, 0, 1, 0);
    HostPmKey(VK_ESC, 0, 1, KC_KEYUP);
    // The button is released after Esc has ended the drag, away from where it was pressed; the
    // frame must not jump to that point.
    HostPmMouse(x + 50, y - 50, 0);
    HostPmPumpUntilIdle();
    SWP swp = PosOf(frame);
    EXPECT_EQ(swp.x, 100);
    EXPECT_EQ(swp.y, 100);
    EXPECT_EQ(Messages(WM_QUERYTRACKINFO).size(), 1u);
    // The query above shows that a drag did begin; the absence of this message shows that it ended
    // without placing the frame.
    EXPECT_TRUE(FrameMessages(frame, {WM_ADJUSTFRAMEPOS}).empty());
    for (const pmtest::Msg &m : Messages(WM_CHAR)) {
        EXPECT_NE(m.mp1 & KC_KEYUP, 0u) << "the drag took the press of Esc";
    }
    // Input that ends before the release: the idle loop asks the modal answer, none cancels.
    HostPmAdvanceClock(1000); // no double click
    // Only a press and a move are queued, so the pump runs dry inside the tracking loop. The
    // release below comes when that drag is already over.
    HostPmMouse(x, y, 1);
    HostPmMouse(x + 50, y, 1);
    HostPmPumpUntilIdle();
    HostPmMouse(x + 50, y, 0);
    HostPmPumpUntilIdle();
    EXPECT_EQ(PosOf(frame).x, 100);
    WinDestroyWindow(frame);
}

TEST_F(PmFrame, MinMaxButtonsAndTheTitleBarsDoubleClickGiveSystemCommands) {
    HWND client;
    HWND frame = TrackedFrame(&client);
    SWP mm = PosOf(WinWindowFromID(frame, FID_MINMAX));
    // The control is relative to the frame, hence the 100 added below. Three quarters of its
    // width, half + half / 2, is the middle of the right button.
    LONG half = mm.cx / 2;
    // The maximise button (the right half).
    HostPmMouse(100 + mm.x + half + half / 2, 100 + mm.y + mm.cy / 2, 1);
    HostPmMouse(100 + mm.x + half + half / 2, 100 + mm.y + mm.cy / 2, 0);
    HostPmPumpUntilIdle();
    ASSERT_EQ(Messages(WM_SYSCOMMAND).size(), 1u);
    EXPECT_EQ(Messages(WM_SYSCOMMAND)[0].mp1, static_cast<uintptr_t>(SC_MAXIMIZE));
    EXPECT_NE(WinQueryWindowULong(frame, QWL_STYLE) & WS_MAXIMIZED, 0u);
    SWP big = PosOf(frame);
    EXPECT_EQ(big.x, -4) << "only the borders outside the screen";
    EXPECT_EQ(big.y + big.cy, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) + 4);
    // Pressed on a button but released elsewhere: nothing.
    Log().clear();
    // The frame is maximised now, so its place and that of its controls are read again before the
    // next clicks are worked out.
    SWP now = PosOf(frame);
    mm = PosOf(WinWindowFromID(frame, FID_MINMAX));
    HostPmMouse(now.x + mm.x + 2, now.y + mm.y + 2, 1);
    HostPmMouse(now.x + 10, now.y + 10, 1);
    HostPmMouse(now.x + 10, now.y + 10, 0);
    HostPmPumpUntilIdle();
    // gtest evaluates the streamed part only when the check fails, and then the list has an
    // element [0].
    EXPECT_TRUE(Messages(WM_SYSCOMMAND).empty()) << Messages(WM_SYSCOMMAND)[0].mp1;
    // A double click on the title bar restores it.
    SWP tb = PosOf(WinWindowFromID(frame, FID_TITLEBAR));
    LONG tx = now.x + tb.x + tb.cx / 2, ty = now.y + tb.y + tb.cy / 2;
    // Both clicks are at one point and the clock is not advanced between them, so they count as a
    // double click.
    HostPmMouse(tx, ty, 1);
    HostPmMouse(tx, ty, 0);
    HostPmMouse(tx, ty, 1);
    HostPmMouse(tx, ty, 0);
    HostPmPumpUntilIdle();
    ASSERT_FALSE(Messages(WM_SYSCOMMAND).empty());
    EXPECT_EQ(Messages(WM_SYSCOMMAND).back().mp1, static_cast<uintptr_t>(SC_RESTORE));
    EXPECT_EQ(WinQueryWindowULong(frame, QWL_STYLE) & WS_MAXIMIZED, 0u);
    EXPECT_EQ(PosOf(frame).cx, 300);
    // Close: WM_CLOSE to the frame, then to its client.
    Log().clear();
    WinSendMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    HostPmPumpUntilIdle();
    std::vector<HWND> closed;
    for (const pmtest::Msg &m : Messages(WM_CLOSE)) {
        closed.push_back(m.hwnd);
    }
    ASSERT_EQ(closed.size(), 2u);
    // The order matters: the frame sees WM_CLOSE first and passes it on to the client.
    EXPECT_EQ(closed[0], frame);
    EXPECT_EQ(closed[1], client);
    WinDestroyWindow(frame);
}

} // namespace

namespace {

TEST_F(PmFrame, TheSystemMenuHoldsEightCommandsAndCloseReachesTheClient) {
    HWND client;
    ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "Recorder", "Menus", 0, NULLHANDLE, 1, &client);
    frameProc = WinSubclassWindow(frame, RecordingFrame);
    WinSetWindowPos(frame, HWND_TOP, 100, 100, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    HostPmPumpUntilIdle();
    HWND sys = WinWindowFromID(frame, FID_SYSMENU);
    ASSERT_NE(sys, NULLHANDLE);
    MENUITEM top{};
    // The system menu in the title row has a single item to open, SC_SYSMENU; the commands are in
    // the submenu this item carries.
    ASSERT_TRUE(WinSendMsg(sys, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), MPFROMP(&top)));
    EXPECT_NE(top.afStyle & MIS_SUBMENU, 0);
    HWND sub = top.hwndSubMenu;
    ASSERT_NE(sub, NULLHANDLE);
    ASSERT_EQ(LONGFROMMR(WinSendMsg(sub, MM_QUERYITEMCOUNT, MPVOID, MPVOID)), 8u);
    const USHORT ids[8] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_HIDE, 0, SC_CLOSE};
    for (int i = 0; i < 8; ++i) {
        MENUITEM item{};
        USHORT id = SHORT1FROMMR(WinSendMsg(sub, MM_ITEMIDFROMPOSITION, MPFROMSHORT(i), MPVOID));
        // The separator counts among the eight items, but it is no command, so neither its id nor
        // its style is checked.
        if (ids[i] == 0) {
            continue; // the separator
        }
        EXPECT_EQ(id, ids[i]) << i;
        ASSERT_TRUE(WinSendMsg(sub, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&item)));
        EXPECT_NE(item.afStyle & MIS_SYSCOMMAND, 0) << i;
    }
    char text[32];
    // The buffer's size travels in the high half of mp1, beside the item's id.
    WinSendMsg(sub, MM_QUERYITEMTEXT, MPFROM2SHORT(SC_CLOSE, sizeof text), MPFROMP(text));
    EXPECT_STREQ(text, "~Close\tAlt+F4");

    // Alt+Space opens it; Esc leaves it without a command.
    Log().clear();
    HostPmKey(VK_ALT, 0, 0x38, 0);
    HostPmKey(VK_SPACE, ' ', 0x39, 0);
    HostPmKey(VK_SPACE, ' ', 0x39, KC_KEYUP);
    HostPmKey(VK_ALT, 0, 0x38, KC_KEYUP);
    HostPmPumpUntilIdle();
    ASSERT_FALSE(Messages(WM_SYSCOMMAND).empty());
    EXPECT_EQ(Messages(WM_SYSCOMMAND)[0].mp1, static_cast<uintptr_t>(SC_SYSMENU));
    HostPmKey(VK_ESC, 0, 1, 0);
    HostPmKey(VK_ESC, 0, 1, KC_KEYUP);
    HostPmKey(VK_ESC, 0, 1, 0);
    HostPmKey(VK_ESC, 0, 1, KC_KEYUP);
    HostPmPumpUntilIdle();
    // The one command is the SC_SYSMENU that opened the menu; leaving with Esc adds none.
    EXPECT_EQ(Messages(WM_SYSCOMMAND).size(), 1u);
    EXPECT_TRUE(Messages(WM_CLOSE).empty());

    // Alt+Space, then C (Close's mnemonic): WM_SYSCOMMAND SC_CLOSE, WM_CLOSE to the frame, the client.
    Log().clear();
    HostPmKey(VK_ALT, 0, 0x38, 0);
    HostPmKey(VK_SPACE, ' ', 0x39, 0);
    HostPmKey(VK_SPACE, ' ', 0x39, KC_KEYUP);
    HostPmKey(VK_ALT, 0, 0x38, KC_KEYUP);
    HostPmKey(0, 'c', 0x2E, 0);
    HostPmKey(0, 'c', 0x2E, KC_KEYUP);
    HostPmPumpUntilIdle();
    std::vector<uintptr_t> commands;
    for (const pmtest::Msg &m : Messages(WM_SYSCOMMAND)) {
        commands.push_back(m.mp1);
    }
    // Comparing the whole list also rules out a second SC_CLOSE and a command sent in between.
    EXPECT_EQ(commands, (std::vector<uintptr_t>{SC_SYSMENU, SC_CLOSE}));
    std::vector<HWND> closed;
    for (const pmtest::Msg &m : Messages(WM_CLOSE)) {
        closed.push_back(m.hwnd);
    }
    EXPECT_EQ(closed, (std::vector<HWND>{frame, client}));
    WinDestroyWindow(frame);
    // The handle was read while the frame lived. The submenu is reached through a menu item, so
    // this checks that destroying the frame gets to it as well.
    EXPECT_FALSE(WinIsWindow(pm_.hab(), sub)) << "the submenu goes with the frame";
}

TEST_F(PmFrame, TwentyMenubarItemsIn300PelsWrapToTwoLinesAndTheClientShrinks) {
    HWND client;
    ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_VERTSCROLL;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "Recorder", "Bar", 0, NULLHANDLE, 1, &client);
    WinSetWindowPos(frame, HWND_TOP, 10, 10, 300, 300, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    // The client's height before there is a menubar; the later heights are measured against it, so
    // borders and title bar drop out of the sums.
    LONG without = PosOf(client).cy;
    // Made without a size. FID_MENU is the id by which the frame finds its menubar, and
    // WM_UPDATEFRAME below makes the frame give it its place.
    HWND bar = WinCreateWindow(frame, WC_MENU, "", WS_VISIBLE | MS_ACTIONBAR, 0, 0, 0, 0, frame, HWND_TOP, FID_MENU,
                               nullptr, nullptr);
    ASSERT_NE(bar, NULLHANDLE);
    MENUITEM item{};
    item.iPosition = MIT_END;
    item.afStyle = MIS_TEXT;
    item.id = 1;
    WinSendMsg(bar, MM_INSERTITEM, MPFROMP(&item), MPFROMP("F1"));
    WinSendMsg(frame, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
    LONG line = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    EXPECT_EQ(PosOf(bar).cy, line);
    EXPECT_EQ(PosOf(client).cy, without - line);
    // The same MENUITEM serves again with a new id; MIT_END keeps appending, up to 20 items in
    // all.
    for (USHORT id = 2; id <= 20; ++id) {
        item.id = id;
        std::string label = "F" + std::to_string(id);
        WinSendMsg(bar, MM_INSERTITEM, MPFROMP(&item), MPFROMP(label.c_str()));
    }
    WinSendMsg(frame, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
    SWP b = PosOf(bar), c = PosOf(client);
    EXPECT_EQ(b.cy, 2 * line);
    EXPECT_EQ(c.cy, without - 2 * line) << "one SV_CYMENU shorter than with one line";
    EXPECT_EQ(b.y, c.y + c.cy) << "the menubar sits on the client";
    // The second line grows downwards: the menubar's top stays against the title bar, below the 4
    // pel border.
    EXPECT_EQ(b.y + b.cy, 300 - 4 - WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR));
    RECTL r{0, 0, 300, 300};
    WinCalcFrameRect(frame, &r, TRUE);
    // WinCalcFrameRect has to count the wrapped menubar at its real height, not as a single line.
    EXPECT_EQ(r.yTop - r.yBottom, c.cy);
    // The frame scroll bar: a scroll bar control beside the client, its messages for the client.
    HWND vs = WinWindowFromID(frame, FID_VERTSCROLL);
    ASSERT_NE(vs, NULLHANDLE);
    SWP v = PosOf(vs);
    EXPECT_EQ(v.x, c.x + c.cx);
    EXPECT_EQ(v.cy, c.cy);
    Log().clear();
    // Sent straight to the frame, as a scroll bar tells its owner: the control's id in mp1, the
    // slider position and the scroll code in mp2.
    WinSendMsg(frame, WM_VSCROLL, MPFROMSHORT(FID_VERTSCROLL), MPFROM2SHORT(3, SB_LINEDOWN));
    ASSERT_EQ(Messages(WM_VSCROLL).size(), 1u);
    EXPECT_EQ(Messages(WM_VSCROLL)[0].hwnd, client);
    WinDestroyWindow(frame);
}

} // namespace

namespace {

TEST_F(PmFrame, F10PutsTheMenubarInMenuModeAndItsCommandReachesTheClient) {
    HWND client;
    ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "Recorder", "Bar", 0, NULLHANDLE, 1, &client);
    HWND bar = WinCreateWindow(frame, WC_MENU, "", WS_VISIBLE | MS_ACTIONBAR, 0, 0, 0, 0, frame, HWND_TOP, FID_MENU,
                               nullptr, nullptr);
    ASSERT_NE(bar, NULLHANDLE);
    MENUITEM item{};
    item.iPosition = MIT_END;
    item.afStyle = MIS_TEXT;
    item.id = 101;
    WinSendMsg(bar, MM_INSERTITEM, MPFROMP(&item), MPFROMP("~File"));
    item.id = 102;
    WinSendMsg(bar, MM_INSERTITEM, MPFROMP(&item), MPFROMP("~Edit"));
    WinSendMsg(frame, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
    WinSetWindowPos(frame, HWND_TOP, 100, 100, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    HostPmPumpUntilIdle();
    Log().clear();
    HostPmKey(VK_F10, 0, 0x44, 0);
    HostPmKey(VK_F10, 0, 0x44, KC_KEYUP);
    // F10 has put the menubar in menu mode, so a plain e picks the item marked ~Edit, whose id is
    // 102.
    HostPmKey(0, 'e', 0x12, 0);
    HostPmKey(0, 'e', 0x12, KC_KEYUP);
    HostPmPumpUntilIdle();
    std::vector<uintptr_t> commands;
    for (const pmtest::Msg &m : Messages(WM_COMMAND)) {
        if (m.hwnd == client) {
            commands.push_back(m.mp1);
        }
    }
    EXPECT_EQ(commands, (std::vector<uintptr_t>{102})) << "the frame passes the menubar's command on";
    EXPECT_FALSE(Messages(WM_MENUEND).empty());
    WinDestroyWindow(frame);
}

} // namespace

namespace {

// Answers for the tracking loop once its input runs out. It destroys the dragged frame, yet still
// shifts the rectangle by 10 and returns TRUE, so the loop is told to go on with a window that no
// longer exists. Other kinds of modal loop get FALSE, which is no answer.
BOOL DestroyMidDrag(ULONG kind, HWND hwnd, PVOID data) {
    if (kind != HOSTPM_MODAL_TRACK) {
        return FALSE;
    }
    WinDestroyWindow(hwnd);
    PRECTL r = static_cast<PRECTL>(data);
    r->xLeft += 10;
    r->xRight += 10;
    return TRUE;
}

TEST_F(PmFrame, AFrameDestroyedInTheMiddleOfItsDragEndsTheLoop) {
    HWND client;
    HWND frame = TrackedFrame(&client);
    HostPmOnModal(DestroyMidDrag);
    HostPmMouse(250, 286, 1);
    // No release is queued, so the loop goes idle in the middle of the drag and the callback gets
    // its turn.
    HostPmMouse(260, 286, 1);
    HostPmPumpUntilIdle();
    // The callback is taken out again because it is set for the host, not for this test, and would
    // destroy the frame of a later drag.
    HostPmOnModal(nullptr);
    HostPmMouse(260, 286, 0);
    HostPmPumpUntilIdle();
    EXPECT_FALSE(WinIsWindow(pm_.hab(), frame));
    EXPECT_FALSE(WinIsWindow(pm_.hab(), client));
    // A capture left with the dead frame would swallow later mouse input, so the loop must give it
    // back on this way out too. The callback has already destroyed the frame, so the test does
    // not.
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
}

} // namespace
