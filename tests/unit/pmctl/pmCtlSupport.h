// Test helpers of the controls: a visible top-level window owning the controls whose procedure
// records every message, with the records of BN_PAINT, WM_DRAWITEM and WM_MEASUREITEM copied.
#ifndef PM_CTL_SUPPORT_H
#define PM_CTL_SUPPORT_H

#include "../pmhost/pmTestSupport.h"

#include <os2gpi.h>
#include <os2gpitest.h>
#include <os2pmctl.h>
#include <os2pmmsgbox.h>
#include <os2pmtest.h>

#include <gtest/gtest.h>

#include <functional>

namespace pmctltest {

struct Records {
    std::vector<USERBUTTON> paints;
    std::vector<OWNERITEM> draws;
    std::vector<OWNERITEM> measures;
    std::vector<ULONG> clockAtScroll; // WinGetCurrentTime at each WM_VSCROLL / WM_HSCROLL
    // Called for each message the owner gets, before it is recorded.
    std::function<MRESULT(HWND, ULONG, MPARAM, MPARAM, bool *)> hook;
};

inline Records &Seen() {
    static Records records;
    return records;
}

inline MRESULT EXPENTRY OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    pmtest::Log().push_back({hwnd, msg, reinterpret_cast<uintptr_t>(mp1), reinterpret_cast<uintptr_t>(mp2)});
    Records &seen = Seen();
    if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == BN_PAINT && mp2 != nullptr) {
        seen.paints.push_back(*static_cast<PUSERBUTTON>(PVOIDFROMMP(mp2)));
    }
    if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
        seen.clockAtScroll.push_back(WinGetCurrentTime(WinQueryAnchorBlock(hwnd)));
    }
    if (seen.hook) {
        bool handled = false;
        MRESULT answer = seen.hook(hwnd, msg, mp1, mp2, &handled);
        if (msg == WM_DRAWITEM) {
            seen.draws.push_back(*static_cast<POWNERITEM>(PVOIDFROMMP(mp2)));
        }
        if (msg == WM_MEASUREITEM) {
            seen.measures.push_back(*static_cast<POWNERITEM>(PVOIDFROMMP(mp2)));
        }
        if (handled) {
            return answer;
        }
    } else if (msg == WM_DRAWITEM) {
        seen.draws.push_back(*static_cast<POWNERITEM>(PVOIDFROMMP(mp2)));
    } else if (msg == WM_MEASUREITEM) {
        seen.measures.push_back(*static_cast<POWNERITEM>(PVOIDFROMMP(mp2)));
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A thread's PM with a 400 x 300 owner window at (100, 100), shown and active.
class CtlTest : public testing::Test {
  protected:
    void SetUp() override {
        HostPmSetClock(100000);
        Seen() = Records();
        ASSERT_TRUE(WinRegisterClass(pm_.hab(), "CtlOwner", OwnerProc, 0, 0));
        owner_ = WinCreateWindow(HWND_DESKTOP, "CtlOwner", "", WS_VISIBLE, 100, 100, 400, 300, NULLHANDLE,
                                 HWND_TOP, 1, nullptr, nullptr);
        ASSERT_NE(owner_, NULLHANDLE);
        HostPmActivate(owner_);
        HostPmMouse(0, 0, 0);
        HostPmPumpUntilIdle();
        pmtest::Log().clear();
    }
    void TearDown() override {
        Seen().hook = nullptr;
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        WinDestroyWindow(owner_);
        HostPmMouse(0, 0, 0);
        HostPmPumpUntilIdle();
    }
    HWND Child(PCSZ cls, PCSZ text, ULONG style, LONG x, LONG y, LONG cx, LONG cy, ULONG id,
               PVOID ctl = nullptr) {
        return WinCreateWindow(owner_, cls, text, style, x, y, cx, cy, owner_, HWND_TOP, id, ctl, nullptr);
    }
    // The owner's messages of one number.
    std::vector<pmtest::Msg> Owner(ULONG msg) {
        std::vector<pmtest::Msg> out;
        for (const pmtest::Msg &m : pmtest::Log()) {
            if (m.hwnd == owner_ && m.msg == msg) {
                out.push_back(m);
            }
        }
        return out;
    }
    // A pel of a window (window coordinates), 0xRRGGBB.
    ULONG Pel(HWND hwnd, LONG x, LONG y) {
        RECTL r{x, y, x + 1, y + 1};
        ULONG pel = 0xFFFFFFFF;
        HostPmReadPixels(hwnd, &r, &pel);
        return pel;
    }
    ULONG Sys(LONG clr) { return static_cast<ULONG>(WinQuerySysColor(HWND_DESKTOP, clr, 0)); }
    // Presses and releases a key at the focus window.
    void Tap(USHORT vk, USHORT chr, UCHAR scan) {
        HostPmKey(vk, chr, scan, 0);
        HostPmKey(vk, chr, scan, KC_KEYUP);
        HostPmPumpUntilIdle();
    }
    pmtest::PmThread pm_;
    HWND owner_ = NULLHANDLE;
};

inline uintptr_t MP(ULONG lo, ULONG hi) { return reinterpret_cast<uintptr_t>(MPFROM2SHORT(lo, hi)); }

} // namespace pmctltest

#endif
