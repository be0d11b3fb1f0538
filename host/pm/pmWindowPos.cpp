// Position, size, visibility and z-order of windows, with the WM_MOVE, WM_SIZE and WM_SHOW
// messages that report changes, and activation of top-level windows.
#include "pmWindow.h"

#include <algorithm>

extern "C" {

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy,
                     ULONG fl) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    host::pm::WindowPtr desktop = host::pm::Desktop();
    if (window == nullptr || window == desktop) {
        return FALSE;
    }
    hwnd = window->hwnd;
    if ((fl & SWP_ZORDER) != 0) {
        std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
        if (host::pm::WindowPtr parent = host::pm::FindWindow(window->parent)) {
            if (hwndInsertBehind != hwnd) {
                auto &kids = parent->children;
                kids.erase(std::remove(kids.begin(), kids.end(), hwnd), kids.end());
                host::pm::InsertChild(*parent, hwnd, hwndInsertBehind);
            }
        }
    }
    if ((fl & SWP_MOVE) != 0 && (window->x != x || window->y != y)) {
        window->x = x;
        window->y = y;
        if ((window->classStyle & CS_MOVENOTIFY) != 0) {
            WinSendMsg(hwnd, WM_MOVE, MPVOID, MPVOID);
        }
    }
    if ((fl & SWP_SIZE) != 0 && (window->cx != cx || window->cy != cy)) {
        MPARAM old = MPFROM2SHORT(window->cx, window->cy);
        window->cx = cx;
        window->cy = cy;
        WinSendMsg(hwnd, WM_SIZE, old, MPFROM2SHORT(cx, cy));
    }
    if ((fl & SWP_SHOW) != 0 && (window->style & WS_VISIBLE) == 0) {
        window->style |= WS_VISIBLE;
        WinSendMsg(hwnd, WM_SHOW, MPFROMLONG(TRUE), MPVOID);
    } else if ((fl & SWP_HIDE) != 0 && (window->style & WS_VISIBLE) != 0) {
        window->style &= ~WS_VISIBLE;
        WinSendMsg(hwnd, WM_SHOW, MPFROMLONG(FALSE), MPVOID);
    }
    if ((fl & SWP_ACTIVATE) != 0 && window->parent == desktop->hwnd &&
        !host::pm::IsWithin(WinQueryFocus(HWND_DESKTOP), window)) {
        WinSetFocus(HWND_DESKTOP, hwnd);
    }
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || pswp == nullptr) {
        return FALSE;
    }
    *pswp = SWP{};
    pswp->fl = (window->style & WS_VISIBLE) != 0 ? SWP_SHOW : SWP_HIDE;
    pswp->cy = window->cy;
    pswp->cx = window->cx;
    pswp->y = window->y;
    pswp->x = window->x;
    HWND above = WinQueryWindow(window->hwnd, QW_PREV);
    pswp->hwndInsertBehind = above != NULLHANDLE ? above : HWND_TOP;
    pswp->hwnd = window->hwnd;
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || prclDest == nullptr) {
        return FALSE;
    }
    *prclDest = RECTL{0, 0, window->cx, window->cy};
    return TRUE;
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
    return WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE);
}

BOOL WinIsWindowVisible(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr) {
        return FALSE;
    }
    for (; window != nullptr; window = host::pm::FindWindow(window->parent)) {
        if ((window->style & WS_VISIBLE) == 0) {
            return FALSE;
        }
        if (window->parent == NULLHANDLE) {
            break;
        }
    }
    return TRUE;
}

} // extern "C"
