// Window text, set and read through the window's own procedure with WM_SETWINDOWPARAMS and
// WM_QUERYWINDOWPARAMS, so that controls answer with their contents.
#include "pmWindow.h"

#include <cstring>

namespace host {
namespace pm {

// Passes window text through messages to the window's procedure, with one WNDPARAMS carrying
// flags, buffer and length both ways, so a reader returns whatever length the procedure left in
// it. CopyText cuts the text to the buffer but returns its full length: "hello" with cb 4 stores
// "hel" and a NUL and returns 5.
LONG CopyText(const std::string &text, PCH pchBuffer, LONG cb) {
    if (pchBuffer != nullptr && cb > 0) {
        size_t n = text.size() < static_cast<size_t>(cb - 1) ? text.size() : static_cast<size_t>(cb - 1);
        memcpy(pchBuffer, text.data(), n);
        pchBuffer[n] = '\0';
    }
    return static_cast<LONG>(text.size());
}

} // namespace pm
} // namespace host

extern "C" {

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
    WNDPARAMS params{};
    params.fsStatus = WPM_TEXT;
    params.pszText = const_cast<PSZ>(pszText != nullptr ? pszText : "");
    return WinSendMsg(hwnd, WM_SETWINDOWPARAMS, MPFROMP(&params), MPVOID) != nullptr ? TRUE
                                                                                     : FALSE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
    if (pchBuffer == nullptr || cchBufferMax <= 0) {
        return 0;
    }
    // Leaves an empty string for the caller if the procedure answers nothing.
    pchBuffer[0] = '\0';
    WNDPARAMS params{};
    params.fsStatus = WPM_TEXT;
    // One byte stays free for the NUL: a buffer of 10 asks for at most 9.
    params.cchText = static_cast<ULONG>(cchBufferMax - 1);
    params.pszText = pchBuffer;
    if (WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, MPFROMP(&params), MPVOID) == nullptr) {
        return 0;
    }
    return static_cast<LONG>(params.cchText);
}

LONG WinQueryWindowTextLength(HWND hwnd) {
    WNDPARAMS params{};
    params.fsStatus = WPM_CCHTEXT;
    if (WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, MPFROMP(&params), MPVOID) == nullptr) {
        return 0;
    }
    return static_cast<LONG>(params.cchText);
}

} // extern "C"
