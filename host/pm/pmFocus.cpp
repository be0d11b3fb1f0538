// The keyboard focus and the active top-level window: WM_FOCUSCHANGE to the windows losing
// and gaining the focus, which their top-level windows turn into WM_ACTIVATE and WM_SETFOCUS.
#include "pmVisRegion.h"
#include "pmWindow.h"

namespace {

// Guarded by the tree lock.
HWND focusWindow = NULLHANDLE;
// It may name a window that has since been destroyed. ActiveWindow() clears such a handle when it
// is read, so the code here tests the active window through that function and touches the variable
// only to set it.
HWND activeWindow = NULLHANDLE;
// The windows of the focus change in progress (nested changes save and restore them).
HWND changeLosing = NULLHANDLE;
// TopLevelFocusChange is told only the top-level window and the other side, so it takes the
// windows that really lose and gain the focus from this pair.
HWND changeGaining = NULLHANDLE;

// A message handler may destroy a window in the middle of a change, so handles kept across sends
// are checked again here.
HWND Alive(HWND hwnd) { return hwnd != NULLHANDLE && host::pm::FindWindow(hwnd) != nullptr ? hwnd : NULLHANDLE; }

// Callers run this before they send WM_ACTIVATE, because the frame's painting takes its colours
// from FF_ACTIVE. A window that has gone is ignored.
void SetFrameActive(HWND top, bool active) {
    std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
    if (host::pm::Window *w = host::pm::FindLocked(top)) {
        if (active) {
            w->frameFlags |= FF_ACTIVE;
        } else {
            w->frameFlags &= ~static_cast<ULONG>(FF_ACTIVE);
        }
    }
}

} // namespace

namespace host {
namespace pm {

// Returns the stored handle unchecked; WinQueryFocus calls DropFocusIfGone first so that it does
// not hand out a dead one.
HWND FocusWindow() {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    return focusWindow;
}

HWND ActiveWindow() {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    if (activeWindow != NULLHANDLE && FindLocked(activeWindow) == nullptr) {
        activeWindow = NULLHANDLE;
    }
    return activeWindow;
}

// Sends no messages, as the window that had the focus no longer exists to receive them.
void DropFocusIfGone() {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    if (focusWindow != NULLHANDLE && FindLocked(focusWindow) == nullptr) {
        focusWindow = NULLHANDLE;
    }
}

// The caller has already checked that target exists and is enabled; NULLHANDLE means that no
// window gets the focus. The new focus is stored first, then the loser is told, then the gainer,
// so handlers that ask for the focus already see the new one.
BOOL ChangeFocus(HWND target, ULONG fl) {
    HWND old;
    {
        // The lock covers only the update of the state. The messages below go out without it,
        // since their handlers run arbitrary window code.
        std::lock_guard<std::recursive_mutex> guard(TreeLock());
        if (focusWindow != NULLHANDLE && FindLocked(focusWindow) == nullptr) {
            focusWindow = NULLHANDLE;
        }
        old = focusWindow;
        if (old == target) {
            return TRUE;
        }
        focusWindow = target;
        // The top-level window remembers its focus window so that WinSetActiveWindow can return to
        // it later.
        HWND top = TopLevelOf(target);
        if (Window *w = FindLocked(top)) {
            w->lastFocus = target;
        }
    }
    // Suppose the focus goes from A to B and A's handler sets it to C. The nested call sees B
    // losing and C gaining, then puts A and B back; on return the focus is C, so B is never told
    // that it gained it.
    HWND savedLosing = changeLosing, savedGaining = changeGaining;
    changeLosing = old;
    changeGaining = target;
    if (old != NULLHANDLE) {
        WinSendMsg(old, WM_FOCUSCHANGE, MPFROMHWND(target), MPFROM2SHORT(FALSE, fl));
    }
    // A window that moved the focus on while losing it has decided where it goes.
    if (target != NULLHANDLE && FocusWindow() == target) {
        WinSendMsg(target, WM_FOCUSCHANGE, MPFROMHWND(old), MPFROM2SHORT(TRUE, fl));
    } else if (target == NULLHANDLE && ActiveWindow() != NULLHANDLE && TopLevelOf(old) == NULLHANDLE) {
        // No top-level window can be found through the loser, so none will clear the active window
        // in answer to a message.
        std::lock_guard<std::recursive_mutex> guard(TreeLock());
        activeWindow = NULLHANDLE;
    }
    changeLosing = savedLosing;
    changeGaining = savedGaining;
    return TRUE;
}

void TopLevelFocusChange(HWND top, HWND other, bool gaining, ULONG fl) {
    if (!gaining) {
        HWND losing = Alive(changeLosing);
        WindowPtr topWindow = FindWindow(top);
        // The window stays active while the focus moves between its own descendants; only a move
        // outside it, or to nothing, deactivates it.
        if (topWindow != nullptr && (other == NULLHANDLE || !IsWithin(other, topWindow)) &&
            (fl & FC_NOLOSEACTIVE) == 0 && ActiveWindow() == top) {
            {
                std::lock_guard<std::recursive_mutex> guard(TreeLock());
                activeWindow = NULLHANDLE;
            }
            SetFrameActive(top, false);
            WinSendMsg(top, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(TopLevelOf(other)));
        }
        if (losing != NULLHANDLE && (fl & FC_NOLOSEFOCUS) == 0) {
            WinSendMsg(losing, WM_SETFOCUS, MPFROMHWND(other), MPFROM2SHORT(FALSE, 0));
        }
        return;
    }
    HWND gainingWindow = Alive(changeGaining);
    // A top-level window that is active already is neither raised nor sent WM_ACTIVATE again.
    if (ActiveWindow() != top && (fl & FC_NOSETACTIVE) == 0) {
        {
            std::lock_guard<std::recursive_mutex> guard(TreeLock());
            activeWindow = top;
        }
        if ((fl & FC_NOBRINGTOTOP) == 0) {
            WinSetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
        }
        SetFrameActive(top, true);
        WinSendMsg(top, WM_ACTIVATE, MPFROMSHORT(TRUE), MPFROMHWND(top));
    }
    // The WM_ACTIVATE handler may have moved the focus on. That nested change sends its own
    // WM_SETFOCUS, so this one would be out of date.
    if (gainingWindow != NULLHANDLE && (fl & FC_NOSETFOCUS) == 0 && FocusWindow() == gainingWindow) {
        WinSendMsg(gainingWindow, WM_SETFOCUS, MPFROMHWND(other), MPFROM2SHORT(TRUE, 0));
    }
}

void ActivateNext(HWND gone) {
    HWND active = ActiveWindow();
    WindowPtr goneWindow = FindWindow(gone);
    bool focusInside = goneWindow != nullptr && IsWithin(FocusWindow(), goneWindow);
    // Another window is active and the focus is not inside the one going away, so nothing has to
    // be handed on.
    if (active != gone && active != NULLHANDLE && !focusInside) {
        return;
    }
    if (active == NULLHANDLE && !focusInside && FocusWindow() != NULLHANDLE) {
        return;
    }
    for (HWND top : TopLevelWindows()) {
        WindowPtr w = FindWindow(top);
        if (top != gone && w != nullptr && (w->style & WS_VISIBLE) != 0 && (w->style & WS_DISABLED) == 0 &&
            (w->style & WS_MINIMIZED) == 0) {
            WinSetActiveWindow(HWND_DESKTOP, top);
            return;
        }
    }
    // No other window qualifies. If there was no focus to begin with, ChangeFocus returns at once
    // without messages, so a window that is still active is deactivated by hand below.
    ChangeFocus(NULLHANDLE, 0);
    HWND still = ActiveWindow();
    if (still != NULLHANDLE) {
        {
            std::lock_guard<std::recursive_mutex> guard(TreeLock());
            activeWindow = NULLHANDLE;
        }
        SetFrameActive(still, false);
        WinSendMsg(still, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(NULLHANDLE));
    }
}

} // namespace pm
} // namespace host

extern "C" {

BOOL WinFocusChange(HWND hwndDesktop, HWND hwndSetFocus, ULONG fl) {
    host::pm::WindowPtr desktop = host::pm::Desktop();
    if (host::pm::RealHandle(hwndDesktop) != desktop->hwnd) {
        return FALSE;
    }
    HWND target = host::pm::RealHandle(hwndSetFocus);
    // Giving the focus to the desktop means taking it away from every window.
    if (target == desktop->hwnd) {
        target = NULLHANDLE;
    }
    if (target != NULLHANDLE) {
        host::pm::WindowPtr window = host::pm::FindWindow(target);
        if (window == nullptr || (window->style & WS_DISABLED) != 0) {
            return FALSE;
        }
    }
    return host::pm::ChangeFocus(target, fl);
}

BOOL WinSetFocus(HWND hwndDesktop, HWND hwndSetFocus) { return WinFocusChange(hwndDesktop, hwndSetFocus, 0); }

HWND WinQueryFocus(HWND hwndDesktop) {
    if (host::pm::RealHandle(hwndDesktop) != host::pm::Desktop()->hwnd) {
        return NULLHANDLE;
    }
    host::pm::DropFocusIfGone();
    return host::pm::FocusWindow();
}

HWND WinQueryActiveWindow(HWND hwndDesktop) {
    if (host::pm::RealHandle(hwndDesktop) != host::pm::Desktop()->hwnd) {
        return NULLHANDLE;
    }
    return host::pm::ActiveWindow();
}

BOOL WinSetActiveWindow(HWND hwndDesktop, HWND hwnd) {
    if (host::pm::RealHandle(hwndDesktop) != host::pm::Desktop()->hwnd) {
        return FALSE;
    }
    HWND top = host::pm::TopLevelOf(hwnd);
    host::pm::WindowPtr window = host::pm::FindWindow(top);
    if (window == nullptr || (window->style & WS_DISABLED) != 0) {
        return FALSE;
    }
    // The remembered window may have been destroyed, moved to another parent or disabled since;
    // the top-level window itself then takes the focus.
    HWND target = window->lastFocus;
    host::pm::WindowPtr last = host::pm::FindWindow(target);
    if (last == nullptr || !host::pm::IsWithin(target, window) || (last->style & WS_DISABLED) != 0) {
        target = top;
    }
    if (host::pm::IsWithin(host::pm::FocusWindow(), window)) {
        // The focus is inside already; the window only becomes the active one.
        if (host::pm::ActiveWindow() != top) {
            // Outside a focus change changeGaining is NULLHANDLE, so this sends WM_ACTIVATE but no
            // WM_SETFOCUS.
            host::pm::TopLevelFocusChange(top, NULLHANDLE, true, 0);
        }
        return TRUE;
    }
    return host::pm::ChangeFocus(target, 0);
}

} // extern "C"
