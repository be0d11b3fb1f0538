// Presentation parameters of windows (font, colours): set on a window, found on it or
// inherited from its nearest ancestor that has them.
#include "pmWindow.h"

#include <cstring>

extern "C" {

// Keeps presentation parameters as raw bytes in each window's own map, keyed by id, and looks them
// up along the parent chain. Setting and removing change the map before they send
// WM_PRESPARAMCHANGED, so a window procedure that queries during the message finds the new state.
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || window == host::pm::Desktop() || id == 0 ||
        (pbParam == nullptr && cbParam != 0)) {
        return FALSE;
    }
    auto *bytes = static_cast<const unsigned char *>(pbParam);
    window->presParams[id].assign(bytes, bytes + cbParam);
    WinSendMsg(window->hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id), MPVOID);
    return TRUE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf,
                        PVOID pbBuf, ULONG fs) {
    for (host::pm::WindowPtr window = host::pm::FindWindow(hwnd); window != nullptr;
         window = host::pm::FindWindow(window->parent)) {
        // On one window id1 is tried before id2, but either id on a nearer window wins over id1 on
        // an ancestor.
        for (ULONG id : {id1, id2}) {
            auto it = id != 0 ? window->presParams.find(id) : window->presParams.end();
            if (it == window->presParams.end()) {
                continue;
            }
            // A value longer than the buffer is cut: 12 bytes with cbBuf 8 copy and return 8.
            ULONG n = it->second.size() < cbBuf ? it->second.size() : cbBuf;
            if (pbBuf != nullptr && n > 0) {
                memcpy(pbBuf, it->second.data(), n);
            }
            if (pulId != nullptr) {
                *pulId = id;
            }
            return n;
        }
        if ((fs & QPF_NOINHERIT) != 0) {
            break;
        }
    }
    return 0;
}

BOOL WinRemovePresParam(HWND hwnd, ULONG id) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    // Removing an id that the window itself does not hold fails and sends no message.
    if (window == nullptr || window->presParams.erase(id) == 0) {
        return FALSE;
    }
    WinSendMsg(window->hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id), MPVOID);
    return TRUE;
}

} // extern "C"
