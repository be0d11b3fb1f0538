// Tests of the task list (entries of frames, titles cut to 63 bytes, changes), the shell's
// cascading positions and text cursors (blinking by the fake clock, only in captures).
#include "../pmhost/pmTestSupport.h"

#include <os2gpi.h>
#include <os2gpitest.h>
#include <os2pmsvc.h>
#include <os2pmtest.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pmtest::PmThread;

// Gives each test its own pm_, built with the fixture object and so before SetUp uses its anchor
// block. The "Recorder" class registered here is the one the tests name when they create windows,
// so a failed registration must stop the test at once.
class PmServices : public testing::Test {
  protected:
    void SetUp() override {
        pmtest::Log().clear();
        ASSERT_TRUE(WinRegisterClass(pm_.hab(), "Recorder", pmtest::RecordingProc, 0, 0));
    }
    PmThread pm_;
};

TEST_F(PmServices, AFrameWithALongTitleKeeps63BytesInItsTaskEntry) {
    std::string title(100, 't');
    // Index 62 holds the 63rd byte. Finding 'E' there in the entry, with a length of 63, shows
    // that the first 63 bytes were kept and only the tail of the 100 was dropped.
    title[62] = 'E';
    ULONG flags = FCF_TITLEBAR | FCF_TASKLIST;
    HWND client = NULLHANDLE;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Recorder", title.c_str(), 0, NULLHANDLE, 1, &client);
    ASSERT_NE(frame, NULLHANDLE);
    HSWITCH entry = WinQuerySwitchHandle(frame, 0);
    ASSERT_NE(entry, NULLHANDLE);
    SWCNTRL sw{};
    ASSERT_EQ(WinQuerySwitchEntry(entry, &sw), 0u);
    EXPECT_EQ(std::strlen(sw.szSwtitle), 63u);
    EXPECT_EQ(sw.szSwtitle[62], 'E');
    EXPECT_EQ(sw.hwnd, frame);
    EXPECT_EQ(sw.uchVisibility, static_cast<ULONG>(SWL_VISIBLE));

    // A full field without NUL is cut too; visibility changes.
    std::memset(sw.szSwtitle, 'x', sizeof sw.szSwtitle);
    sw.uchVisibility = SWL_INVISIBLE;
    ASSERT_EQ(WinChangeSwitchEntry(entry, &sw), 0u);
    SWCNTRL back{};
    ASSERT_EQ(WinQuerySwitchEntry(entry, &back), 0u);
    EXPECT_EQ(std::string(back.szSwtitle), std::string(63, 'x'));
    EXPECT_EQ(back.uchVisibility, static_cast<ULONG>(SWL_INVISIBLE));
    // FCF_TASKLIST already gave this frame an entry at creation, so adding a second one by hand
    // must fail.
    EXPECT_EQ(WinAddSwitch(frame, &sw), NULLHANDLE) << "one entry a window";

    WinDestroyWindow(frame);
    EXPECT_EQ(WinQuerySwitchHandle(frame, 0), NULLHANDLE);
    // The old entry handle is tried as well as the lookup by window: destroying the frame must end
    // the entry itself, not just the way to find it.
    EXPECT_NE(WinQuerySwitchEntry(entry, &back), 0u);

    flags = FCF_TITLEBAR;
    frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Recorder", "x", 0, NULLHANDLE, 1, &client);
    EXPECT_EQ(WinQuerySwitchHandle(frame, 0), NULLHANDLE) << "no FCF_TASKLIST";
    // sw is left over from the first frame. The new frame has no entry of its own, so one can be
    // added by hand, and it can be removed exactly once.
    HSWITCH own = WinAddSwitch(frame, &sw);
    ASSERT_NE(own, NULLHANDLE);
    EXPECT_EQ(WinRemoveSwitchEntry(own), 0u);
    EXPECT_NE(WinRemoveSwitchEntry(own), 0u);
    WinDestroyWindow(frame);
}

TEST_F(PmServices, TheShellCascadesNewWindowsInsideTheScreen) {
    LONG step = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    SWP first{}, next{};
    ASSERT_EQ(WinQueryTaskSizePos(pm_.hab(), 0, &first), 0u);
    bool wrapped = false;
    SWP last = first;
    // A hundred positions are asked for so that the cascade has to run out of screen and start
    // over at least once, which the check of wrapped after the loop demands.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(WinQueryTaskSizePos(pm_.hab(), 0, &next), 0u);
        EXPECT_GE(next.x, 0);
        EXPECT_GE(next.y, 0);
        EXPECT_LE(next.x + next.cx, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));
        EXPECT_LE(next.y + next.cy, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
        // A smaller x means that the cascade began again, so the step from the last position is
        // not checked for this one. Otherwise x grows and y falls by one title bar height; y
        // counts upwards from the bottom, so a falling y is a move down.
        if (next.x < last.x) {
            wrapped = true;
        } else {
            EXPECT_EQ(next.x, last.x + step);
            EXPECT_EQ(next.y, last.y - step) << "down and right";
        }
        last = next;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(WinQueryTaskSizePos(pm_.hab(), 0, nullptr), 1u);
}

std::vector<ULONG> Capture(HWND hwnd, LONG cx, LONG cy) {
    RECTL r{0, 0, cx, cy};
    std::vector<ULONG> px(static_cast<size_t>(cx * cy));
    // EXPECT is used because gtest's ASSERT macros need a function returning void. The pixels
    // arrive row by row, so the pel at x, y is found at y * cx + x.
    EXPECT_EQ(HostPmReadPixels(hwnd, &r, px.data()), cx * cy);
    return px;
}

TEST_F(PmServices, AHalftoneFrameCursorBlinksInTheCaptureOnlyAndGoesWhenDestroyed) {
    // The clock is set by hand, so the blink phase later depends only on the two advances and not
    // on how long the test runs.
    HostPmSetClock(1000);
    constexpr LONG kW = 30, kH = 20;
    HWND hwnd = WinCreateWindow(HWND_DESKTOP, "Recorder", "", WS_VISIBLE, 100, 100, kW, kH, NULLHANDLE, HWND_TOP,
                                1, nullptr, nullptr);
    ASSERT_NE(hwnd, NULLHANDLE);
    HPS hps = WinGetPS(hwnd);
    RECTL all{0, 0, kW, kH};
    WinFillRect(hps, &all, CLR_BLUE);
    std::vector<ULONG> plain = Capture(hwnd, kW, kH);
    const ULONG blue = plain[0];
    // With the window in a single colour, any pixel that differs in a later capture must come from
    // the cursor.
    ASSERT_EQ(plain, std::vector<ULONG>(plain.size(), blue));
    // This pel lies on the left edge of the cursor made below and has an even sum of coordinates,
    // so it is one that a visible cursor inverts in a capture.
    POINTL edgePel{4, 4};
    LONG pelBefore = GpiQueryPel(hps, &edgePel);

    EXPECT_FALSE(WinShowCursor(hwnd, TRUE)) << "no cursor yet";
    ASSERT_TRUE(WinCreateCursor(hwnd, 4, 3, 10, 8, CURSOR_HALFTONE | CURSOR_FRAME, nullptr));
    EXPECT_EQ(Capture(hwnd, kW, kH), plain) << "made hidden";
    ASSERT_TRUE(WinShowCursor(hwnd, TRUE));
    std::vector<ULONG> on = Capture(hwnd, kW, kH);
    for (LONG y = 0; y < kH; ++y) {
        for (LONG x = 0; x < kW; ++x) {
            // The cursor at 4,3 of size 10 by 8 covers x 4 to 13 and y 3 to 10. Only its edge is
            // drawn, and of that only the pels with an even x + y: 4,4 is inverted, while 4,3 with
            // the sum 7 stays blue.
            bool inside = x >= 4 && x < 14 && y >= 3 && y < 11;
            bool edge = inside && (x == 4 || x == 13 || y == 3 || y == 10);
            ULONG want = edge && (x + y) % 2 == 0 ? (blue ^ 0xFFFFFFu) : blue;
            ASSERT_EQ(on[static_cast<size_t>(y * kW + x)], want) << x << "," << y;
        }
    }
    EXPECT_EQ(GpiQueryPel(hps, &edgePel), pelBefore) << "drawing does not see the cursor";
    // The window was created at 100,100, so this screen rectangle covers the same pels as the
    // window captures and the two can be compared whole.
    RECTL screen{100, 100, 100 + kW, 100 + kH};
    std::vector<ULONG> desk(static_cast<size_t>(kW * kH));
    ASSERT_EQ(HostPmReadPixels(HWND_DESKTOP, &screen, desk.data()), kW * kH);
    EXPECT_EQ(desk, on) << "the desktop's composite shows it too";

    LONG rate = WinQuerySysValue(HWND_DESKTOP, SV_CURSORRATE);
    HostPmAdvanceClock(static_cast<ULONG>(rate));
    EXPECT_EQ(Capture(hwnd, kW, kH), plain) << "blinked off";
    HostPmAdvanceClock(static_cast<ULONG>(rate));
    EXPECT_EQ(Capture(hwnd, kW, kH), on) << "and on again";

    CURSORINFO info{};
    ASSERT_TRUE(WinQueryCursorInfo(HWND_DESKTOP, &info));
    EXPECT_EQ(info.hwnd, hwnd);
    EXPECT_EQ(info.cx, 10);
    EXPECT_EQ(info.fs, static_cast<ULONG>(CURSOR_HALFTONE | CURSOR_FRAME));
    // With CURSOR_SETPOS the zero width and height are not taken over: the position becomes 0
    // while cx stays 10.
    ASSERT_TRUE(WinCreateCursor(hwnd, 0, 0, 0, 0, CURSOR_SETPOS, nullptr));
    ASSERT_TRUE(WinQueryCursorInfo(HWND_DESKTOP, &info));
    EXPECT_EQ(info.x, 0);
    EXPECT_EQ(info.cx, 10) << "only moved";

    ASSERT_TRUE(WinDestroyCursor(hwnd));
    EXPECT_FALSE(WinQueryCursorInfo(HWND_DESKTOP, &info));
    EXPECT_EQ(Capture(hwnd, kW, kH), plain);
    // A cursor goes with its window.
    ASSERT_TRUE(WinCreateCursor(hwnd, 1, 1, 2, 2, CURSOR_SOLID, nullptr));
    WinReleasePS(hps);
    WinDestroyWindow(hwnd);
    EXPECT_FALSE(WinQueryCursorInfo(HWND_DESKTOP, &info));
}

} // namespace
