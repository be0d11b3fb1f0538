// Position, size, visibility, z-order and the minimised / maximised state of windows: the
// WM_ADJUSTWINDOWPOS that may change a request, the exposure it causes, WM_SHOW and
// WM_WINDOWPOSCHANGED after it, and activation of top-level windows.
#include "pmVisRegion.h"
#include "pmWindow.h"

#include <algorithm>

namespace {

using host::pm::WindowPtr;

// Turns a position request into one SWP, lets the window's procedure change it, applies it and
// reports the outcome. WinShowWindow goes through WinSetWindowPos too, and the query calls read
// the fields it leaves in the Window record. Visible regions are recorded before those fields
// change and compared afterwards, so the order of steps matters. A receiver may destroy the
// window, which is why the handle is looked up again along the way.
constexpr ULONG kStateFlags = SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE;

// The rectangle of a minimised window: an icon at the lower left of its old place.
void IconRect(const WindowPtr &window, SWP *swp) {
    swp->cx = WinQuerySysValue(HWND_DESKTOP, SV_CXICON);
    swp->cy = WinQuerySysValue(HWND_DESKTOP, SV_CYICON);
    // Needs SaveRestore to have run, since the icon takes its corner from the restore rectangle
    // and not from the window's current place.
    swp->x = window->restoreX;
    swp->y = window->restoreY;
}

// The rectangle of a maximised window: its parent's, with a frame's borders outside it (the
// title bar and menu stay inside).
void MaximizedRect(const WindowPtr &window, SWP *swp) {
    // With a 1024 by 768 parent and a border of 4 on all sides, a frame gets x = -4, y = -4, cx =
    // 1032 and cy = 776, so its borders lie just beyond the parent's edges. Other windows get the
    // parent's size at 0, 0.
    WindowPtr parent = host::pm::FindWindow(window->parent);
    LONG w = parent != nullptr ? parent->cx : host::pm::ScreenWidth();
    LONG h = parent != nullptr ? parent->cy : host::pm::ScreenHeight();
    RECTL client{0, 0, w, h};
    if ((window->classStyle & CS_FRAME) != 0) {
        LONG bx = 0, by = 0;
        host::pm::FrameBorderSize(window->hwnd, &bx, &by);
        client = RECTL{-bx, -by, w + bx, h + by};
    }
    swp->x = client.xLeft;
    swp->y = client.yBottom;
    swp->cx = client.xRight - client.xLeft;
    swp->cy = client.yTop - client.yBottom;
}

// Only a window in its normal state has its rectangle kept. Going from minimised straight to
// maximised leaves the earlier one in place, so a restore returns to the normal rectangle and not
// to the icon's.
void SaveRestore(const WindowPtr &window) {
    if ((window->style & (WS_MINIMIZED | WS_MAXIMIZED)) == 0) {
        window->hasRestore = true;
        window->restoreX = window->x;
        window->restoreY = window->y;
        window->restoreCx = window->cx;
        window->restoreCy = window->cy;
    }
}

// The minimise, maximise and restore requests become a rectangle and a style.
ULONG ApplyState(const WindowPtr &window, SWP *swp, ULONG *newState) {
    ULONG state = window->style & (WS_MINIMIZED | WS_MAXIMIZED);
    if ((swp->fl & SWP_MINIMIZE) != 0) {
        SaveRestore(window);
        IconRect(window, swp);
        state = WS_MINIMIZED;
    } else if ((swp->fl & SWP_MAXIMIZE) != 0) {
        SaveRestore(window);
        MaximizedRect(window, swp);
        state = WS_MAXIMIZED;
    } else if ((swp->fl & SWP_RESTORE) != 0 && state != 0) {
        if (window->hasRestore) {
            swp->x = window->restoreX;
            swp->y = window->restoreY;
            swp->cx = window->restoreCx;
            swp->cy = window->restoreCy;
        }
        state = 0;
    } else {
        // Restoring a window that is neither minimised nor maximised lands here too: the request
        // stays as it was and newState is left untouched, so the caller must have set it.
        return swp->fl;
    }
    *newState = state;
    // The new rectangle takes effect as an ordinary move and size, even if the caller asked for
    // neither.
    return swp->fl | SWP_MOVE | SWP_SIZE;
}

// A top-level window has its own surface, so it starts at 0, 0 there wherever it is on the screen.
// A child at 5, 5 sized 100 by 50, whose parent begins at 10, 20 on the surface, gives {15, 25,
// 115, 75}.
RECTL SurfaceRectOf(const WindowPtr &window, LONG x, LONG y, LONG cx, LONG cy) {
    POINTL origin{0, 0};
    if (!host::pm::IsTopLevel(*window)) {
        host::pm::WindowSurfaceOrigin(window->parent, &origin);
    } else {
        x = 0;
        y = 0;
    }
    return RECTL{origin.x + x, origin.y + y, origin.x + x + cx, origin.y + y + cy};
}

// The smallest rectangle around both, gap included. An empty one is left out, as its corner would
// otherwise stretch the result: {50, 50, 60, 60} with {0, 0, 0, 0} stays as it is instead of
// growing to {0, 0, 60, 60}.
RECTL Union(const RECTL &a, const RECTL &b) {
    if (host::pm::RectEmpty(a)) {
        return b;
    }
    if (host::pm::RectEmpty(b)) {
        return a;
    }
    return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom), std::max(a.xRight, b.xRight),
                 std::max(a.yTop, b.yTop)};
}

ULONG AwpFlags(ULONG style) {
    if ((style & WS_MINIMIZED) != 0) {
        return AWP_MINIMIZED;
    }
    return (style & WS_MAXIMIZED) != 0 ? AWP_MAXIMIZED : AWP_RESTORED;
}

} // namespace

extern "C" {

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy,
                     ULONG fl) {
    WindowPtr window = host::pm::FindWindow(hwnd);
    WindowPtr desktop = host::pm::Desktop();
    if (window == nullptr || window == desktop || window->hwnd == host::pm::ObjectWindow()) {
        return FALSE;
    }
    hwnd = window->hwnd;
    SWP swp{};
    swp.fl = fl;
    // Parts the request doesn't name are filled with the current values, so that the receiver sees
    // a whole rectangle and the later assignment leaves them as they are.
    swp.x = (fl & SWP_MOVE) != 0 ? x : window->x;
    swp.y = (fl & SWP_MOVE) != 0 ? y : window->y;
    swp.cx = (fl & SWP_SIZE) != 0 ? cx : window->cx;
    swp.cy = (fl & SWP_SIZE) != 0 ? cy : window->cy;
    swp.hwndInsertBehind = hwndInsertBehind;
    swp.hwnd = hwnd;
    ULONG newState = window->style & (WS_MINIMIZED | WS_MAXIMIZED);
    swp.fl = ApplyState(window, &swp, &newState);
    if ((swp.fl & SWP_NOADJUST) == 0 && (swp.fl & (SWP_MOVE | SWP_SIZE | kStateFlags)) != 0) {
        // The receiver may change the request.
        WinSendMsg(hwnd, WM_ADJUSTWINDOWPOS, MPFROMP(&swp), MPFROMLONG(AwpFlags(newState)));
        // The procedure may have destroyed the window. The shared pointer keeps the record
        // readable, but only the table tells whether the window still lives.
        if (host::pm::FindWindow(hwnd) == nullptr) {
            return FALSE;
        }
    }
    if ((window->classStyle & CS_FRAME) != 0 && (swp.fl & (SWP_MOVE | SWP_SIZE)) != 0) {
        WinSendMsg(hwnd, WM_ADJUSTFRAMEPOS, MPFROMP(&swp), MPFROMLONG(AwpFlags(newState)));
        if (host::pm::FindWindow(hwnd) == nullptr) {
            return FALSE;
        }
    }
    // Receivers edit swp in place, flags included, so the flags are read back; newState stays as
    // worked out before the messages.
    fl = swp.fl;

    // Read before the fields change, as it becomes the second half of the WM_WINDOWPOSCHANGED
    // pair.
    SWP old{};
    WinQueryWindowPos(hwnd, &old);
    bool wasVisible = (window->style & WS_VISIBLE) != 0;
    bool show = (fl & SWP_SHOW) != 0 && !wasVisible;
    bool hide = (fl & SWP_HIDE) != 0 && wasVisible;
    bool moved = (fl & SWP_MOVE) != 0 && (swp.x != window->x || swp.y != window->y);
    bool sized = (fl & SWP_SIZE) != 0 && (swp.cx != window->cx || swp.cy != window->cy);
    bool stateChanged = newState != (window->style & (WS_MINIMIZED | WS_MAXIMIZED));
    bool restack = (fl & SWP_ZORDER) != 0 && swp.hwndInsertBehind != hwnd;
    bool redraw = (fl & SWP_NOREDRAW) == 0;

    if (show || hide || moved || sized || stateChanged || restack) {
        host::pm::Exposure exposure;
        RECTL before = SurfaceRectOf(window, window->x, window->y, window->cx, window->cy);
        RECTL after = SurfaceRectOf(window, swp.x, swp.y, swp.cx, swp.cy);
        bool topLevel = host::pm::IsTopLevel(*window);
        // A window that shows neither before nor after the change uncovers and covers nothing:
        // its subtree has no visible pels and only showing windows clip others. Skipping the
        // exposure keeps placing many hidden siblings from walking all of them each time.
        bool showsAfter = ((window->style & WS_VISIBLE) != 0 || show) && !hide &&
                          (newState & WS_MINIMIZED) == 0 && host::pm::IsShowing(window->parent);
        if (!showsAfter && !host::pm::IsShowing(hwnd)) {
            redraw = false;
        }
        if (redraw) {
            host::pm::ExposeBefore(window, &exposure, Union(before, after));
            // Everything is redrawn when the old pels can't be kept: after a resize with
            // CS_SIZEREDRAW, a change of state, or a child's move when there is no hook to shift
            // its pels.
            if ((sized && (window->classStyle & CS_SIZEREDRAW) != 0) || stateChanged ||
                (moved && !topLevel && !host::pm::ScrollSurface)) {
                exposure.redrawAll = window;
            }
        }
        host::pm::Region carried;
        LONG carriedDx = 0, carriedDy = 0;
        // Must be read while the child still has its old place, since these are the pels to shift.
        // A top-level window takes its surface along and needs no shift.
        if (moved && !topLevel && redraw && host::pm::ScrollSurface) {
            carried = host::pm::VisibleRegion(hwnd, host::pm::kClipExplicit);
        }
        {
            std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
            if (restack) {
                if (host::pm::Window *parent = host::pm::FindLocked(window->parent)) {
                    host::pm::RemoveChild(*parent, hwnd);
                    host::pm::InsertChild(*parent, hwnd, swp.hwndInsertBehind);
                }
            }
            LONG dx = swp.x - window->x, dy = swp.y - window->y;
            window->x = swp.x;
            window->y = swp.y;
            window->cx = swp.cx;
            window->cy = swp.cy;
            host::pm::IndexChildMoved(*window);
            window->style = (window->style & ~(WS_MINIMIZED | WS_MAXIMIZED)) | newState;
            if (show) {
                window->style |= WS_VISIBLE;
            } else if (hide) {
                window->style &= ~WS_VISIBLE;
            }
            carriedDx = dx;
            carriedDy = dy;
        }
        if (!carried.Empty()) {
            // The window's pels come along to its new place (no tree lock held over the hook).
            host::pm::ScrollSurface(host::pm::TopLevelOf(hwnd), carried, carriedDx, carriedDy);
        }
        host::pm::TreeChanged();
        if (sized && topLevel && host::pm::SurfaceChanged) {
            host::pm::SurfaceChanged(hwnd, swp.cx, swp.cy);
        }
        host::pm::ExposeAfter(&exposure);
    }
    if (show || hide) {
        WinSendMsg(hwnd, WM_SHOW, MPFROMLONG(show ? TRUE : FALSE), MPVOID);
    }
    if (hide && host::pm::IsTopLevel(*window)) {
        host::pm::ActivateNext(hwnd);
    }
    // Sent for the flags asked for, even if they changed nothing. The receiver of WM_SHOW may have
    // destroyed the window, hence the lookup.
    if ((fl & (SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_HIDE | SWP_ZORDER | kStateFlags)) != 0 &&
        host::pm::FindWindow(hwnd) != nullptr) {
        SWP pair[2];
        WinQueryWindowPos(hwnd, &pair[0]);
        pair[0].fl = fl;
        pair[1] = old;
        WinSendMsg(hwnd, WM_WINDOWPOSCHANGED, MPFROMP(pair), MPFROMLONG(AwpFlags(window->style)));
    }
    if ((fl & SWP_ACTIVATE) != 0 && host::pm::IsTopLevel(*window) && host::pm::FindWindow(hwnd) != nullptr &&
        (window->style & WS_DISABLED) == 0) {
        WinSetActiveWindow(HWND_DESKTOP, hwnd);
    } else if ((fl & SWP_DEACTIVATE) != 0 && WinQueryActiveWindow(HWND_DESKTOP) == hwnd) {
        host::pm::ActivateNext(hwnd);
    }
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
    WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || pswp == nullptr) {
        return FALSE;
    }
    *pswp = SWP{};
    pswp->fl = (window->style & WS_VISIBLE) != 0 ? SWP_SHOW : SWP_HIDE;
    if ((window->style & WS_MINIMIZED) != 0) {
        pswp->fl |= SWP_MINIMIZE;
    } else if ((window->style & WS_MAXIMIZED) != 0) {
        pswp->fl |= SWP_MAXIMIZE;
    }
    pswp->cy = window->cy;
    pswp->cx = window->cx;
    pswp->y = window->y;
    pswp->x = window->x;
    // The sibling above is what a later SWP_ZORDER request needs to put the window back in the
    // same place.
    HWND above = WinQueryWindow(window->hwnd, QW_PREV);
    pswp->hwndInsertBehind = above != NULLHANDLE ? above : HWND_TOP;
    pswp->hwnd = window->hwnd;
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest) {
    WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || prclDest == nullptr) {
        return FALSE;
    }
    *prclDest = RECTL{0, 0, window->cx, window->cy};
    return TRUE;
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
    // The zeros go unused, because the request has none of SWP_MOVE, SWP_SIZE and SWP_ZORDER.
    return WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE);
}

BOOL WinIsWindowVisible(HWND hwnd) {
    // Walks up to the window without a parent; one hidden link makes the whole chain invisible.
    // Windows under the object window therefore give FALSE, as its record is made without
    // WS_VISIBLE.
    std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
    host::pm::Window *window = host::pm::FindLocked(hwnd);
    if (window == nullptr) {
        return FALSE;
    }
    for (; window != nullptr; window = host::pm::FindLocked(window->parent)) {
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
