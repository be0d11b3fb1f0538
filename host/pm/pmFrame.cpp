// Frame windows: the frame's procedure, which keeps its client inside the borders and title
// bar its creation flags ask for, passes the focus and WM_CLOSE on to the client, and
// WinCreateStdWindow, which makes a frame with its client.
#include "pmWindow.h"

namespace {

// A frame's creation flags.
struct FrameState : host::pm::ControlState {
    ULONG flags = 0;
};

// Headless shell position of new frames.
constexpr LONG kShellX = 40, kShellY = 40, kShellWidth = 640, kShellHeight = 480;

ULONG FrameFlags(const host::pm::WindowPtr &frame) {
    auto *state = dynamic_cast<FrameState *>(frame->control.get());
    return state != nullptr ? state->flags : 0;
}

// Puts the client inside the frame's borders and below its title bar.
void LayOut(HWND hwnd) {
    host::pm::WindowPtr frame = host::pm::FindWindow(hwnd);
    HWND client = WinWindowFromID(hwnd, FID_CLIENT);
    if (frame == nullptr || client == NULLHANDLE) {
        return;
    }
    ULONG flags = FrameFlags(frame);
    LONG bx = 0, by = 0;
    if ((flags & FCF_SIZEBORDER) != 0) {
        bx = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
        by = WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);
    } else if ((flags & (FCF_BORDER | FCF_DLGBORDER)) != 0) {
        bx = WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
        by = WinQuerySysValue(HWND_DESKTOP, SV_CYBORDER);
    }
    LONG title = (flags & FCF_TITLEBAR) != 0 ? WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) : 0;
    LONG cx = frame->cx - 2 * bx;
    LONG cy = frame->cy - 2 * by - title;
    WinSetWindowPos(client, NULLHANDLE, bx, by, cx > 0 ? cx : 0, cy > 0 ? cy : 0,
                    SWP_MOVE | SWP_SIZE);
}

} // namespace

namespace host {
namespace pm {

MRESULT EXPENTRY FrameWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE: {
        auto state = std::make_unique<FrameState>();
        if (auto *data = static_cast<PFRAMECDATA>(PVOIDFROMMP(mp1))) {
            state->flags = data->flCreateFlags;
        }
        if (WindowPtr frame = FindWindow(hwnd)) {
            frame->control = std::move(state);
        }
        return nullptr;
    }
    case WM_SIZE:
        LayOut(hwnd);
        return nullptr;
    case WM_SETFOCUS:
        if (LONGFROMMP(mp2) != FALSE) {
            if (HWND client = WinWindowFromID(hwnd, FID_CLIENT)) {
                WinSetFocus(HWND_DESKTOP, client);
            }
        }
        return nullptr;
    case WM_SYSCOMMAND:
        if (SHORT1FROMMP(mp1) == SC_CLOSE) {
            WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        }
        return nullptr;
    case WM_CLOSE:
        if (HWND client = WinWindowFromID(hwnd, FID_CLIENT)) {
            return WinSendMsg(client, WM_CLOSE, mp1, mp2);
        }
        break;
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace pm
} // namespace host

extern "C" {

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags,
                        PCSZ pszClientClass, PCSZ pszTitle, ULONG styleClient, HMODULE hmod,
                        ULONG idResources, PHWND phwndClient) {
    (void)hmod;
    if (phwndClient != nullptr) {
        *phwndClient = NULLHANDLE;
    }
    FRAMECDATA data{};
    data.cb = sizeof data;
    data.flCreateFlags = pflCreateFlags != nullptr ? *pflCreateFlags : 0;
    data.idResources = static_cast<USHORT>(idResources);
    HWND frame = WinCreateWindow(hwndParent, WC_FRAME, pszTitle, flStyle & ~WS_VISIBLE, 0, 0, 0,
                                 0, NULLHANDLE, HWND_TOP, idResources, &data, nullptr);
    if (frame == NULLHANDLE) {
        return NULLHANDLE;
    }
    if (pszClientClass != nullptr && host::pm::ClassName(pszClientClass)[0] != '\0') {
        // The client shows whenever its frame does.
        HWND client = WinCreateWindow(frame, pszClientClass, nullptr, styleClient | WS_VISIBLE, 0, 0, 0, 0,
                                      frame, HWND_TOP, FID_CLIENT, nullptr, nullptr);
        if (client == NULLHANDLE) {
            WinDestroyWindow(frame);
            return NULLHANDLE;
        }
        if (phwndClient != nullptr) {
            *phwndClient = client;
        }
    }
    if ((data.flCreateFlags & FCF_SHELLPOSITION) != 0) {
        WinSetWindowPos(frame, NULLHANDLE, kShellX, kShellY, kShellWidth, kShellHeight,
                        SWP_MOVE | SWP_SIZE);
    }
    if ((flStyle & WS_VISIBLE) != 0) {
        WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
    }
    return frame;
}

} // extern "C"
