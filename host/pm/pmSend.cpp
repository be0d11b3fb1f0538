// Sending messages to window procedures, the default window procedure, and subclassing.
// A message sent to a window of another thread runs its procedure on the sender's thread.
#include "pmWindow.h"

#include <cstring>

extern "C" {

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || window->proc == nullptr) {
        return nullptr;
    }
    return window->proc(window->hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr) {
        return nullptr;
    }
    switch (msg) {
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        return nullptr;
    case WM_CHAR: {
        // Keys nobody took go up the parent chain, as far as the top-level window.
        HWND parent = WinQueryWindow(hwnd, QW_PARENT);
        if (parent == NULLHANDLE || parent == host::pm::Desktop()->hwnd) {
            return MRFROMLONG(FALSE);
        }
        return WinSendMsg(parent, WM_CHAR, mp1, mp2);
    }
    case WM_SETWINDOWPARAMS: {
        auto *params = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
        if (params == nullptr) {
            return MRFROMLONG(FALSE);
        }
        if ((params->fsStatus & WPM_TEXT) != 0) {
            window->text = params->pszText != nullptr ? params->pszText : "";
        }
        return MRFROMLONG(TRUE);
    }
    case WM_QUERYWINDOWPARAMS: {
        auto *params = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
        if (params == nullptr) {
            return MRFROMLONG(FALSE);
        }
        if ((params->fsStatus & WPM_TEXT) != 0 && params->pszText != nullptr) {
            size_t n = window->text.size() < params->cchText ? window->text.size() : params->cchText;
            memcpy(params->pszText, window->text.data(), n);
            params->pszText[n] = '\0';
            params->cchText = n;
        } else if ((params->fsStatus & WPM_CCHTEXT) != 0) {
            params->cchText = window->text.size();
        }
        if ((params->fsStatus & WPM_CBCTLDATA) != 0) {
            params->cbCtlData = 0;
        }
        if ((params->fsStatus & WPM_CBPRESPARAMS) != 0) {
            params->cbPresParams = 0;
        }
        return MRFROMLONG(TRUE);
    }
    default:
        return nullptr;
    }
}

PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || window == host::pm::Desktop() || pfnwp == nullptr) {
        return nullptr;
    }
    PFNWP old = window->proc;
    window->proc = pfnwp;
    return old;
}

} // extern "C"
