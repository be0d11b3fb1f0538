// Frame windows: the frame's procedure, which keeps its client (and menu) inside the borders
// and title bar its creation flags ask for, computes frame and client rectangles, turns the
// system keys into WM_SYSCOMMAND and carries those out; and WinCreateStdWindow.
#include "os2pmsvc.h"
#include "os2pmtest.h"
#include "pmModal.h"
#include "pmWindow.h"

namespace {

// A frame's creation flags.
struct FrameState : host::pm::ControlState {
    ULONG flags = 0;
};

ULONG FrameFlags(const host::pm::WindowPtr &frame) {
    auto *state = dynamic_cast<FrameState *>(frame->control.get());
    return state != nullptr ? state->flags : 0;
}

struct Insets {
    LONG left = 0, right = 0, bottom = 0, top = 0;
    LONG border = 0, borderY = 0, title = 0, menu = 0;
};

// What the frame's decoration takes from each side of its rectangle.
Insets FrameInsets(HWND hwnd) {
    Insets in;
    host::pm::WindowPtr frame = host::pm::FindWindow(hwnd);
    if (frame == nullptr) {
        return in;
    }
    ULONG flags = FrameFlags(frame);
    if ((flags & FCF_SIZEBORDER) != 0) {
        in.border = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
        in.borderY = WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);
    } else if ((flags & FCF_DLGBORDER) != 0) {
        in.border = WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
        in.borderY = WinQuerySysValue(HWND_DESKTOP, SV_CYDLGFRAME);
    } else if ((flags & FCF_BORDER) != 0) {
        in.border = WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
        in.borderY = WinQuerySysValue(HWND_DESKTOP, SV_CYBORDER);
    }
    if ((flags & (FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON)) != 0) {
        in.title = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    }
    if (HWND menu = WinWindowFromID(hwnd, FID_MENU)) {
        SWP swp;
        WinQueryWindowPos(menu, &swp);
        in.menu = swp.cy;
    } else if ((flags & FCF_MENU) != 0) {
        in.menu = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    }
    in.left = in.border;
    in.right = in.border + ((flags & FCF_VERTSCROLL) != 0 ? WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL) : 0);
    in.bottom = in.borderY + ((flags & FCF_HORZSCROLL) != 0 ? WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL) : 0);
    in.top = in.borderY + in.title + in.menu;
    return in;
}

void CalcRect(HWND hwnd, PRECTL prcl, bool toClient) {
    Insets in = FrameInsets(hwnd);
    LONG sign = toClient ? 1 : -1;
    prcl->xLeft += sign * in.left;
    prcl->xRight -= sign * in.right;
    prcl->yBottom += sign * in.bottom;
    prcl->yTop -= sign * in.top;
}

// Puts the client, and a menu, inside the frame's decoration.
void LayOut(HWND hwnd) {
    host::pm::WindowPtr frame = host::pm::FindWindow(hwnd);
    if (frame == nullptr) {
        return;
    }
    Insets in = FrameInsets(hwnd);
    if (HWND menu = WinWindowFromID(hwnd, FID_MENU)) {
        LONG cx = frame->cx - 2 * in.border;
        WinSetWindowPos(menu, NULLHANDLE, in.border, frame->cy - in.borderY - in.title - in.menu,
                        cx > 0 ? cx : 0, in.menu, SWP_MOVE | SWP_SIZE | SWP_NOADJUST);
    }
    if (HWND client = WinWindowFromID(hwnd, FID_CLIENT)) {
        RECTL r{0, 0, frame->cx, frame->cy};
        CalcRect(hwnd, &r, true);
        LONG cx = r.xRight - r.xLeft, cy = r.yTop - r.yBottom;
        WinSetWindowPos(client, NULLHANDLE, r.xLeft, r.yBottom, cx > 0 ? cx : 0, cy > 0 ? cy : 0,
                        SWP_MOVE | SWP_SIZE | SWP_NOADJUST);
    }
}

// Alt+F4, Alt+F5, Alt+F7 to Alt+F10, Alt+Space and F10 become system commands.
USHORT SystemKey(const QMSG &qmsg) {
    ULONG fs = SHORT1FROMMP(qmsg.mp1);
    USHORT vk = SHORT2FROMMP(qmsg.mp2);
    USHORT chr = SHORT1FROMMP(qmsg.mp2);
    if ((fs & KC_KEYUP) != 0) {
        return 0;
    }
    bool alt = (fs & KC_ALT) != 0;
    if ((fs & KC_VIRTUALKEY) != 0 && alt) {
        switch (vk) {
        case VK_F4:
            return SC_CLOSE;
        case VK_F5:
            return SC_RESTORE;
        case VK_F7:
            return SC_MOVE;
        case VK_F8:
            return SC_SIZE;
        case VK_F9:
            return SC_MINIMIZE;
        case VK_F10:
            return SC_MAXIMIZE;
        case VK_SPACE:
            return SC_SYSMENU;
        default:
            break;
        }
    }
    if (alt && (fs & KC_VIRTUALKEY) == 0 && chr == ' ') {
        return SC_SYSMENU;
    }
    if ((fs & KC_VIRTUALKEY) != 0 && vk == VK_F10 && (fs & (KC_CTRL | KC_SHIFT)) == 0) {
        return SC_APPMENU;
    }
    return 0;
}

// A keyboard move or size: the frame says its limits, the modal answer gives the rectangle.
void Track(HWND hwnd, ULONG tf) {
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    TRACKINFO info{};
    info.cxBorder = info.cyBorder = 4;
    info.cxGrid = info.cyGrid = 1;
    info.cxKeyboard = info.cyKeyboard = 8;
    info.rclTrack = RECTL{swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy};
    info.rclBoundary = RECTL{0, 0, host::pm::ScreenWidth(), host::pm::ScreenHeight()};
    info.ptlMaxTrackSize = POINTL{host::pm::ScreenWidth(), host::pm::ScreenHeight()};
    info.fs = tf;
    WinSendMsg(hwnd, WM_QUERYTRACKINFO, MPFROMSHORT(tf), MPFROMP(&info));
    RECTL rect = info.rclTrack;
    if (!host::pm::RunModal(HOSTPM_MODAL_TRACK, hwnd, &rect)) {
        return; // cancelled
    }
    LONG cx = rect.xRight - rect.xLeft, cy = rect.yTop - rect.yBottom;
    cx = std::max(info.ptlMinTrackSize.x, std::min(cx, info.ptlMaxTrackSize.x));
    cy = std::max(info.ptlMinTrackSize.y, std::min(cy, info.ptlMaxTrackSize.y));
    WinSetWindowPos(hwnd, NULLHANDLE, rect.xLeft, rect.yBottom, cx, cy, SWP_MOVE | SWP_SIZE);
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
        ULONG flags = state->flags;
        std::string title;
        if (WindowPtr frame = FindWindow(hwnd)) {
            title = frame->text;
            frame->control = std::move(state);
        }
        if ((flags & FCF_TASKLIST) != 0) {
            AddTaskEntry(hwnd, title);
        }
        return nullptr;
    }
    case WM_DESTROY:
        RemoveTaskEntry(hwnd);
        break;
    case WM_SIZE:
    case WM_UPDATEFRAME:
        LayOut(hwnd);
        return nullptr;
    case WM_CALCFRAMERECT:
        if (auto *prcl = static_cast<PRECTL>(PVOIDFROMMP(mp1))) {
            CalcRect(hwnd, prcl, LONGFROMMP(mp2) != FALSE);
            return MRFROMLONG(TRUE);
        }
        return MRFROMLONG(FALSE);
    case WM_SETFOCUS:
        if (SHORT1FROMMP(mp2) != FALSE) {
            if (HWND client = WinWindowFromID(hwnd, FID_CLIENT)) {
                WinSetFocus(HWND_DESKTOP, client);
            }
        }
        return nullptr;
    case WM_TRANSLATEACCEL: {
        auto *qmsg = static_cast<PQMSG>(PVOIDFROMMP(mp1));
        USHORT command = qmsg != nullptr && qmsg->msg == WM_CHAR ? SystemKey(*qmsg) : 0;
        if (command == 0) {
            return MRFROMLONG(FALSE);
        }
        qmsg->hwnd = hwnd;
        qmsg->msg = WM_SYSCOMMAND;
        qmsg->mp1 = MPFROMSHORT(command);
        qmsg->mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
        return MRFROMLONG(TRUE);
    }
    case WM_SYSCOMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case SC_CLOSE:
            WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
            break;
        case SC_MINIMIZE:
            WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_MAXIMIZE | SWP_ZORDER);
            break;
        case SC_RESTORE:
            WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ZORDER);
            break;
        case SC_MOVE:
            Track(hwnd, TF_MOVE);
            break;
        case SC_SIZE:
            Track(hwnd, TF_RIGHT | TF_BOTTOM);
            break;
        default:
            break;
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

BOOL WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient) {
    if (prcl == nullptr || host::pm::FindWindow(hwndFrame) == nullptr) {
        return FALSE;
    }
    return WinSendMsg(hwndFrame, WM_CALCFRAMERECT, MPFROMP(prcl), MPFROMLONG(fClient)) != nullptr ? TRUE : FALSE;
}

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
    SWP shell;
    if ((data.flCreateFlags & FCF_SHELLPOSITION) != 0 && WinQueryTaskSizePos(NULLHANDLE, 0, &shell) == 0) {
        WinSetWindowPos(frame, NULLHANDLE, shell.x, shell.y, shell.cx, shell.cy, SWP_MOVE | SWP_SIZE);
    }
    if ((flStyle & WS_VISIBLE) != 0) {
        WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
    }
    return frame;
}

} // extern "C"

ULONG host::pm::FrameCreateFlags(HWND hwnd) {
    host::pm::WindowPtr frame = host::pm::FindWindow(hwnd);
    return frame != nullptr ? FrameFlags(frame) : 0;
}
