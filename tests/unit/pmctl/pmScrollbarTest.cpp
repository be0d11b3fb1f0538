// Tests of the scroll bar control: its values, painting, and the tracking loop a button-1 press
// runs inside the procedure (called straight, with the rest of the gesture queued): the exact
// WM_VSCROLL / WM_HSCROLL sequences of arrows repeating by the fake clock, the shaft and a thumb
// drag; a bar moved to the desktop without owner or destroyed while it tracks.
#include "pmCtlSupport.h"

namespace {

using pmctltest::CtlTest;
using pmctltest::MP;
using pmctltest::Seen;

// A vertical bar 16 x 200 at (10, 10) in the owner at (100, 100): screen x 110..125, y 110..309;
// arrows of 16, thumb from 16 down the shaft (top = the first position).
constexpr LONG kX = 115;
LONG ScreenY(LONG windowY) { return 110 + windowY; }

struct Step {
    USHORT pos;
    USHORT code;
    bool operator==(const Step &o) const { return pos == o.pos && code == o.code; }
};

class PmScrollbar : public CtlTest {
  protected:
    HWND Bar(ULONG style, SHORT first = 0, SHORT last = 100, SHORT pos = 0) {
        HWND bar = Child(WC_SCROLLBAR, "", WS_VISIBLE | style, 10, 10, (style & SBS_VERT) != 0 ? 16 : 200,
                         (style & SBS_VERT) != 0 ? 200 : 16, FID_VERTSCROLL);
        EXPECT_NE(bar, NULLHANDLE);
        WinSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(pos), MPFROM2SHORT(first, last));
        HostPmPumpUntilIdle();
        pmtest::Log().clear();
        return bar;
    }
    // Calls the bar's procedure with a press at the window point, as the toolkit resends one.
    void Press(HWND bar, LONG x, LONG y) {
        auto proc = reinterpret_cast<PFNWP>(WinQueryWindowPtr(bar, QWP_PFNWP));
        ASSERT_NE(proc, nullptr);
        proc(bar, WM_BUTTON1DOWN, MPFROM2SHORT(x, y), MPFROM2SHORT(HT_NORMAL, 0));
    }
    std::vector<Step> Steps(ULONG msg = WM_VSCROLL) {
        std::vector<Step> out;
        for (const auto &m : Owner(msg)) {
            EXPECT_EQ(m.mp1, static_cast<uintptr_t>(FID_VERTSCROLL)) << "the id in mp1";
            out.push_back({static_cast<USHORT>(m.mp2 & 0xFFFF), static_cast<USHORT>(m.mp2 >> 16)});
        }
        return out;
    }
    static ULONG Count(ULONG code) {
        ULONG n = 0;
        for (const auto &m : pmtest::Log()) {
            n += (m.msg == WM_VSCROLL && (m.mp2 >> 16) == code) ? 1 : 0;
        }
        return n;
    }
};

TEST_F(PmScrollbar, ValuesAreSetAndQueried) {
    HWND bar = Bar(SBS_VERT, 0, 100, 40);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(bar, SBM_QUERYPOS, MPVOID, MPVOID)), 40);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(bar, SBM_QUERYRANGE, MPVOID, MPVOID)), LONGFROMMR(MRFROM2SHORT(0, 100)));
    WinSendMsg(bar, SBM_SETPOS, MPFROMSHORT(500), MPVOID);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(bar, SBM_QUERYPOS, MPVOID, MPVOID)), 100) << "kept in the range";
    WinSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(5000), MPFROM2SHORT(0, 10000));
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(bar, SBM_QUERYPOS, MPVOID, MPVOID)), 5000);
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(bar, SBM_SETTHUMBSIZE, MPFROM2SHORT(5001, 10000), MPVOID)));
    HostPmPumpUntilIdle();
    // Half the 168-pel shaft is the thumb, in the middle of it: the shaft shows above and below.
    EXPECT_EQ(Pel(bar, 8, 199 - 20), Sys(SYSCLR_SCROLLBAR));
    EXPECT_EQ(Pel(bar, 8, 100), Sys(SYSCLR_BUTTONMIDDLE));
    EXPECT_EQ(Pel(bar, 8, 20), Sys(SYSCLR_SCROLLBAR));
    EXPECT_EQ(Pel(bar, 8, 2), Sys(SYSCLR_BUTTONMIDDLE)) << "the down arrow";

    SBCDATA data{sizeof(SBCDATA), 0, 10, 20, 15, 0, 0};
    HWND made = Child(WC_SCROLLBAR, "", WS_VISIBLE | SBS_HORZ, 10, 250, 100, 16, 3, &data);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(made, SBM_QUERYPOS, MPVOID, MPVOID)), 15);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(made, SBM_QUERYRANGE, MPVOID, MPVOID)), LONGFROMMR(MRFROM2SHORT(10, 20)));
}

TEST_F(PmScrollbar, ArrowRepeatsByTheClockUntilReleased) {
    HWND bar = Bar(SBS_VERT | SBS_AUTOTRACK);
    // The button is down (queued), the press itself is handed to the procedure; the owner lets
    // go after the fourth step.
    HostPmMouse(kX, ScreenY(5), 1);
    Seen().hook = [](HWND, ULONG msg, MPARAM, MPARAM mp2, bool *) -> MRESULT {
        if (msg == WM_VSCROLL && SHORT2FROMMP(mp2) == SB_LINEDOWN && Count(SB_LINEDOWN) == 4) {
            HostPmMouse(kX, ScreenY(5), 0);
        }
        return nullptr;
    };
    ULONG t0 = WinGetCurrentTime(pm_.hab());
    Press(bar, 8, 5);
    EXPECT_EQ(Steps(), (std::vector<Step>{{0, SB_LINEDOWN}, {0, SB_LINEDOWN}, {0, SB_LINEDOWN}, {0, SB_LINEDOWN},
                                          {0, SB_ENDSCROLL}}));
    EXPECT_EQ(Seen().clockAtScroll, (std::vector<ULONG>{t0, t0 + 200, t0 + 250, t0 + 300, t0 + 300}))
        << "first repeat after SV_FIRSTSCROLLRATE, then every SV_SCROLLRATE";
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);

    // The up arrow of a horizontal bar is the left one: WM_HSCROLL SB_LINELEFT, released at once.
    HWND across = Child(WC_SCROLLBAR, "", WS_VISIBLE | SBS_HORZ, 10, 250, 200, 16, FID_VERTSCROLL);
    WinSendMsg(across, SBM_SETSCROLLBAR, MPFROMSHORT(7), MPFROM2SHORT(0, 10));
    HostPmPumpUntilIdle();
    Seen().hook = nullptr;
    pmtest::Log().clear();
    HostPmMouse(112, 355, 1);
    HostPmMouse(112, 355, 0);
    HostPmPumpUntilIdle();
    EXPECT_EQ(Steps(WM_HSCROLL), (std::vector<Step>{{7, SB_LINELEFT}, {7, SB_ENDSCROLL}}));
}

TEST_F(PmScrollbar, ShaftPagesUntilReleased) {
    HWND bar = Bar(SBS_VERT);
    HostPmMouse(kX, ScreenY(100), 1);
    Seen().hook = [bar](HWND, ULONG msg, MPARAM, MPARAM mp2, bool *) -> MRESULT {
        if (msg == WM_VSCROLL && SHORT2FROMMP(mp2) == SB_PAGEDOWN) {
            WinSendMsg(bar, SBM_SETPOS, MPFROMSHORT(SHORT1FROMMP(mp2) + 10), MPVOID);
            if (Count(SB_PAGEDOWN) == 3) {
                HostPmMouse(kX, ScreenY(100), 0);
            }
        }
        return nullptr;
    };
    Press(bar, 8, 100);
    EXPECT_EQ(Steps(), (std::vector<Step>{{0, SB_PAGEDOWN}, {10, SB_PAGEDOWN}, {20, SB_PAGEDOWN}, {30, SB_ENDSCROLL}}));
}

TEST_F(PmScrollbar, ThumbDragTracksEachMoveThenPositions) {
    HWND bar = Bar(SBS_VERT | SBS_AUTOTRACK);
    WinSendMsg(bar, SBM_SETTHUMBSIZE, MPFROM2SHORT(20, 100), MPVOID);
    // The thumb is 33 pels long from 16 to 49 down the bar: pressed 4 pels into it (y 179),
    // moved 67 pels down (pos 50), then past the end (pos 100), released.
    HostPmMouse(kX, ScreenY(179), 1);
    HostPmMouse(kX, ScreenY(179 - 67), 1);
    Seen().hook = [](HWND, ULONG msg, MPARAM, MPARAM mp2, bool *) -> MRESULT {
        if (msg == WM_VSCROLL && SHORT2FROMMP(mp2) == SB_SLIDERTRACK) {
            HostPmMouse(kX, ScreenY(5), SHORT1FROMMP(mp2) == 50 ? 1 : 0);
        }
        return nullptr;
    };
    Press(bar, 8, 179);
    EXPECT_EQ(Steps(), (std::vector<Step>{{50, SB_SLIDERTRACK}, {100, SB_SLIDERTRACK}, {100, SB_SLIDERPOSITION},
                                          {100, SB_ENDSCROLL}}));
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(bar, SBM_QUERYPOS, MPVOID, MPVOID)), 100);

    // Nothing queued and no modal procedure: the drag ends where it is, nothing waits.
    pmtest::Log().clear();
    Seen().hook = nullptr;
    WinSendMsg(bar, SBM_SETPOS, MPFROMSHORT(0), MPVOID);
    Press(bar, 8, 179);
    EXPECT_EQ(Steps(), (std::vector<Step>{{0, SB_SLIDERPOSITION}, {0, SB_ENDSCROLL}}));

    // A modal procedure asked while the drag is idle may give it input and let it wait on.
    pmtest::Log().clear();
    static int asked = 0;
    asked = 0;
    HostPmOnModal([](ULONG kind, HWND, PVOID data) -> BOOL {
        EXPECT_EQ(kind, static_cast<ULONG>(HOSTPM_MODAL_SCROLLTRACK));
        EXPECT_EQ(data, nullptr);
        if (asked++ > 0) {
            return FALSE;
        }
        HostPmMouse(kX, ScreenY(179 - 67), 1);
        HostPmMouse(kX, ScreenY(179 - 67), 0);
        return TRUE;
    });
    Press(bar, 8, 179);
    HostPmOnModal(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Steps(), (std::vector<Step>{{50, SB_SLIDERTRACK}, {50, SB_SLIDERPOSITION}, {50, SB_ENDSCROLL}}));
}

// What the owner does to the bar at the first step of a drag.
enum class MidDrag { MoveToDesktop, Destroy };

class PmScrollbarMidDrag : public PmScrollbar, public testing::WithParamInterface<std::tuple<MidDrag, bool>> {};

TEST_P(PmScrollbarMidDrag, TrackingSurvives) {
    auto [what, thumb] = GetParam();
    HWND bar = Bar(SBS_VERT | SBS_AUTOTRACK);
    LONG y = thumb ? 195 - 16 : 5;
    HostPmMouse(kX, ScreenY(y), 1);
    if (thumb) {
        HostPmMouse(kX, ScreenY(y - 50), 1);
    }
    Seen().hook = [bar, what = what, y](HWND, ULONG msg, MPARAM, MPARAM, bool *) -> MRESULT {
        if (msg == WM_VSCROLL && pmtest::Messages(WM_VSCROLL).size() == 1) {
            if (what == MidDrag::Destroy) {
                WinDestroyWindow(bar);
            } else {
                WinSetParent(bar, HWND_DESKTOP, FALSE);
                WinSetOwner(bar, NULLHANDLE);
            }
            HostPmMouse(kX, ScreenY(y - 80), 1);
            HostPmMouse(kX, ScreenY(y - 80), 0);
        }
        return nullptr;
    };
    Press(bar, 8, y);
    EXPECT_EQ(Owner(WM_VSCROLL).size(), 1u) << "nothing more reaches the old owner";
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    EXPECT_EQ(WinIsWindow(pm_.hab(), bar) != FALSE, what == MidDrag::MoveToDesktop);
    if (what == MidDrag::MoveToDesktop) {
        EXPECT_EQ(WinQueryWindow(bar, QW_PARENT), WinQueryDesktopWindow(pm_.hab(), NULLHANDLE));
        EXPECT_TRUE(WinDestroyWindow(bar)) << "the toolkit destroys it after the loop";
    }
    Seen().hook = nullptr;
    HostPmPumpUntilIdle();
}

INSTANTIATE_TEST_SUITE_P(Each, PmScrollbarMidDrag,
                         testing::Combine(testing::Values(MidDrag::MoveToDesktop, MidDrag::Destroy),
                                          testing::Bool()));

} // namespace
