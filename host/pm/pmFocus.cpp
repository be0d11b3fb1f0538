// The keyboard focus of the desktop: the one window that receives keyboard input, and the
// WM_SETFOCUS messages that tell windows they lose or gain it.
#include "pmWindow.h"

namespace {

HWND focusWindow = NULLHANDLE; // guarded by the tree lock

} // namespace

namespace host {
namespace pm {

HWND FocusWindow() {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    return focusWindow;
}

void DropFocusIfGone() {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    if (focusWindow != NULLHANDLE && FindWindow(focusWindow) == nullptr) {
        focusWindow = NULLHANDLE;
    }
}

} // namespace pm
} // namespace host

extern "C" {

BOOL WinSetFocus(HWND hwndDesktop, HWND hwndSetFocus) {
    host::pm::WindowPtr desktop = host::pm::Desktop();
    if (host::pm::RealHandle(hwndDesktop) != desktop->hwnd) {
        return FALSE;
    }
    HWND target = host::pm::RealHandle(hwndSetFocus);
    if (target == desktop->hwnd) {
        target = NULLHANDLE;
    }
    if (target != NULLHANDLE && host::pm::FindWindow(target) == nullptr) {
        return FALSE;
    }
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
        old = focusWindow;
        if (old == target) {
            return TRUE;
        }
        focusWindow = target;
    }
    if (old != NULLHANDLE) {
        WinSendMsg(old, WM_SETFOCUS, MPFROMHWND(target), MPFROMLONG(FALSE));
    }
    // A window that moved the focus on while losing it has decided where it goes.
    if (target != NULLHANDLE && host::pm::FocusWindow() == target) {
        WinSendMsg(target, WM_SETFOCUS, MPFROMHWND(old), MPFROMLONG(TRUE));
    }
    return TRUE;
}

HWND WinQueryFocus(HWND hwndDesktop) {
    if (host::pm::RealHandle(hwndDesktop) != host::pm::Desktop()->hwnd) {
        return NULLHANDLE;
    }
    host::pm::DropFocusIfGone();
    return host::pm::FocusWindow();
}

} // extern "C"
