// The mouse capture of the headless desktop: the one window that receives all mouse input,
// or none.
#include "os2pmmsgbox.h"
#include "pmWindow.h"

namespace {

HWND captureWindow = NULLHANDLE; // guarded by the tree lock

} // namespace

extern "C" {

BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd) {
    if (host::pm::RealHandle(hwndDesktop) != host::pm::Desktop()->hwnd) {
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
    if (hwnd == NULLHANDLE) {
        captureWindow = NULLHANDLE;
        return TRUE;
    }
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || window == host::pm::Desktop()) {
        return FALSE;
    }
    captureWindow = window->hwnd;
    return TRUE;
}

HWND WinQueryCapture(HWND hwndDesktop) {
    if (host::pm::RealHandle(hwndDesktop) != host::pm::Desktop()->hwnd) {
        return NULLHANDLE;
    }
    std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
    if (captureWindow != NULLHANDLE && host::pm::FindWindow(captureWindow) == nullptr) {
        captureWindow = NULLHANDLE; // the window is gone
    }
    return captureWindow;
}

} // extern "C"
