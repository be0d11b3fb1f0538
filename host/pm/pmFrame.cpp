// Frame windows: the frame's procedure, which lays out its controls (system menu, title bar,
// min/max buttons, menubar, scroll bars) and client inside its borders, paints the borders,
// computes frame and client rectangles, starts moves and sizes, turns the system keys into
// WM_SYSCOMMAND and carries those out; and WinCreateStdWindow.
#include "os2gpi.h"
#include "os2pmsvc.h"
#include "os2pmtest.h"
#include "pmControls.h"
#include "pmFrameParts.h"
#include "pmModal.h"
#include "pmWindow.h"

namespace {

// A frame's creation flags.
struct FrameState : host::pm::ControlState {
    // Taken from the FRAMECDATA at WM_CREATE; it stays 0 for a frame created without one, which
    // then has no decoration.
    ULONG flags = 0;
};

// The window's control slot may be empty or hold another kind of state, hence the checked cast and
// the 0. The caller makes sure that frame is not null.
ULONG FrameFlags(const host::pm::WindowPtr &frame) {
    auto *state = dynamic_cast<FrameState *>(frame->control.get());
    return state != nullptr ? state->flags : 0;
}

// The first four are the totals for each side; the others are the parts they are made of, which
// LayOut needs one by one. border is the thickness of the left and right borders, borderY that of
// the top and bottom ones.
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
    // Only one border counts when several flags are set: the sizing border goes before the dialog
    // border, and that before the thin one.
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
    // Any one of these controls reserves the whole title row, even without a title bar.
    if ((flags & (FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON)) != 0) {
        in.title = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    }
    // An existing menubar counts with its present height, which may be several rows; the system
    // value only stands in until there is one. LayOut must therefore size the menu before it
    // computes the client rectangle.
    if (HWND menu = WinWindowFromID(hwnd, FID_MENU)) {
        SWP swp;
        WinQueryWindowPos(menu, &swp);
        in.menu = swp.cy;
    } else if ((flags & FCF_MENU) != 0) {
        in.menu = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    }
    in.left = in.border;
    // Room for scroll bars follows from the flags alone, whether or not the controls exist.
    in.right = in.border + ((flags & FCF_VERTSCROLL) != 0 ? WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL) : 0);
    in.bottom = in.borderY + ((flags & FCF_HORZSCROLL) != 0 ? WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL) : 0);
    in.top = in.borderY + in.title + in.menu;
    return in;
}

// Both directions use the same insets, so one undoes the other. With a border of 4 and a title of
// 20, a frame of (0,0)-(300,200) gives a client of (4,4)-(296,176). Nothing is clamped: a frame
// smaller than its decoration yields a rectangle turned inside out.
void CalcRect(HWND hwnd, PRECTL prcl, bool toClient) {
    Insets in = FrameInsets(hwnd);
    LONG sign = toClient ? 1 : -1;
    prcl->xLeft += sign * in.left;
    prcl->xRight -= sign * in.right;
    prcl->yBottom += sign * in.bottom;
    prcl->yTop -= sign * in.top;
}

// A control the frame lacks is skipped, so LayOut can call this for every possible one. Negative
// sizes, which a very small frame produces, become 0.
void Place(HWND frame, ULONG id, LONG x, LONG y, LONG cx, LONG cy) {
    if (HWND child = WinWindowFromID(frame, id)) {
        WinSetWindowPos(child, NULLHANDLE, x, y, cx > 0 ? cx : 0, cy > 0 ? cy : 0, SWP_MOVE | SWP_SIZE | SWP_NOADJUST);
    }
}

// Puts the controls, the menubar (wrapped to the width) and the client inside the borders.
void LayOut(HWND hwnd) {
    host::pm::WindowPtr frame = host::pm::FindWindow(hwnd);
    if (frame == nullptr) {
        return;
    }
    ULONG flags = FrameFlags(frame);
    Insets in = FrameInsets(hwnd);
    LONG inCx = frame->cx - 2 * in.border;
    // The y axis points up, so top is the upper edge of the space still free and falls as each row
    // is placed.
    LONG top = frame->cy - in.borderY;
    if (in.title > 0) {
        LONG square = in.title;
        LONG buttons = (((flags & FCF_MINBUTTON) != 0) + ((flags & FCF_MAXBUTTON) != 0)) *
                       WinQuerySysValue(HWND_DESKTOP, SV_CXMINMAXBUTTON);
        // The title bar gets what the other two leave. In a frame 300 wide with a border of 4, a
        // title height of 20 and 40 of buttons, the system menu takes 4 to 24, the buttons 256 to
        // 296 and the title bar 24 to 256.
        LONG left = in.border, right = frame->cx - in.border;
        if ((flags & FCF_SYSMENU) != 0) {
            Place(hwnd, FID_SYSMENU, left, top - in.title, square, in.title);
            left += square;
        }
        if (buttons > 0) {
            Place(hwnd, FID_MINMAX, right - buttons, top - in.title, buttons, in.title);
            right -= buttons;
        }
        Place(hwnd, FID_TITLEBAR, left, top - in.title, right - left, in.title);
        top -= in.title;
    }
    if (HWND menu = WinWindowFromID(hwnd, FID_MENU)) {
        // A menu given to the frame as its menubar (made on the desktop, hidden, then given
        // this parent) shows once the frame lays it out; a frame hides its menubar only by
        // giving it away.
        LONG cy = host::pm::MenuBarHeight(menu, inCx > 0 ? inCx : 0);
        WinSetWindowPos(menu, NULLHANDLE, in.border, top - cy, inCx > 0 ? inCx : 0, cy,
                        SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_NOADJUST);
    }
    RECTL r{0, 0, frame->cx, frame->cy};
    CalcRect(hwnd, &r, true); // reads the menu's new height
    LONG cx = r.xRight - r.xLeft, cy = r.yTop - r.yBottom;
    // The scroll bars lie just outside the client rectangle, in the room the insets took: the
    // vertical one to its right, the horizontal one below it.
    Place(hwnd, FID_VERTSCROLL, r.xRight, r.yBottom, WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL), cy);
    Place(hwnd, FID_HORZSCROLL, r.xLeft, r.yBottom - WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL), cx,
          WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL));
    Place(hwnd, FID_CLIENT, r.xLeft, r.yBottom, cx, cy);
}

// The borders: a dark outline and the border colour of the frame's state; inside them what no
// child covers (a dialog's background) in the dialog colour.
void PaintBorders(HWND hwnd) {
    RECTL update;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    if (hps == NULLHANDLE) {
        return;
    }
    host::pm::WindowPtr frame = host::pm::FindWindow(hwnd);
    Insets in = FrameInsets(hwnd);
    // Painting has begun, so when the frame has gone the drawing is skipped rather than the
    // function left: WinEndPaint must still run.
    if (frame != nullptr) {
        host::pm::Region inside;
        inside.Add(RECTL{in.border, in.borderY, frame->cx - in.border, frame->cy - in.borderY});
        // Child positions are relative to the frame, as the region is, so they can be subtracted
        // directly. A hidden child is left out and the area behind it gets painted.
        for (HWND child = WinQueryWindow(hwnd, QW_TOP); child != NULLHANDLE; child = WinQueryWindow(child, QW_NEXT)) {
            SWP swp;
            if (WinIsWindowVisible(child) && WinQueryWindowPos(child, &swp)) {
                inside.Subtract(RECTL{swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy});
            }
        }
        for (RECTL r : inside.Rects()) {
            WinFillRect(hps, &r, SYSCLR_DIALOGBACKGROUND);
        }
    }
    if (frame != nullptr && in.border > 0) {
        LONG cx = frame->cx, cy = frame->cy, b = in.border, by = in.borderY;
        bool active = (frame->frameFlags & FF_ACTIVE) != 0;
        LONG color = active ? SYSCLR_ACTIVEBORDER : SYSCLR_INACTIVEBORDER;
        // Bottom and top strips run the full width and the side strips fit between them, so no
        // corner is filled twice.
        RECTL strips[4] = {{0, 0, cx, by}, {0, cy - by, cx, cy}, {0, by, b, cy - by}, {cx - b, by, cx, cy - by}};
        for (RECTL &r : strips) {
            WinFillRect(hps, &r, color);
        }
        // Drawn last because the strips cover the outermost pixels too.
        host::pm::OutlineRect(hps, RECTL{0, 0, cx, cy}, SYSCLR_WINDOWFRAME);
    }
    WinEndPaint(hps);
}

// The edges a press on the sizing border drags (corners take two); 0 outside it.
ULONG BorderEdges(HWND hwnd, LONG x, LONG y) {
    host::pm::WindowPtr frame = host::pm::FindWindow(hwnd);
    if (frame == nullptr || (FrameFlags(frame) & FCF_SIZEBORDER) == 0) {
        return 0;
    }
    Insets in = FrameInsets(hwnd);
    // Corner zones reach a title bar's height along each edge, well past the border's thickness,
    // which makes them easier to hit. In a frame of 300 by 200 with a border of 4 and a corner of
    // 20, a press at (2,100) drags the left edge, one at (10,2) the left and bottom edges.
    LONG corner = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    bool onBorder = x < in.border || x >= frame->cx - in.border || y < in.borderY || y >= frame->cy - in.borderY;
    if (!onBorder) {
        return 0;
    }
    ULONG tf = 0;
    tf |= x < corner ? TF_LEFT : x >= frame->cx - corner ? TF_RIGHT : 0;
    tf |= y < corner ? TF_BOTTOM : y >= frame->cy - corner ? TF_TOP : 0;
    return tf;
}

// Alt+F4, Alt+F5, Alt+F7 to Alt+F10, Alt+Space and F10 become system commands.
USHORT SystemKey(const QMSG &qmsg) {
    ULONG fs = SHORT1FROMMP(qmsg.mp1);
    USHORT vk = SHORT2FROMMP(qmsg.mp2);
    USHORT chr = SHORT1FROMMP(qmsg.mp2);
    // Releasing the key must not give the command a second time. The 0 here and at the end means
    // that the key is no system key.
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
    // Alt+Space can also arrive as a plain character without a virtual key.
    if (alt && (fs & KC_VIRTUALKEY) == 0 && chr == ' ') {
        return SC_SYSMENU;
    }
    // Alt+F10 has returned from the switch already, so this is F10 alone; with Ctrl or Shift the
    // key is left to the application.
    if ((fs & KC_VIRTUALKEY) != 0 && vk == VK_F10 && (fs & (KC_CTRL | KC_SHIFT)) == 0) {
        return SC_APPMENU;
    }
    return 0;
}

} // namespace

namespace host {
namespace pm {

// Gives 0 and 0 for an unknown window as well as for a frame without a border.
void FrameBorderSize(HWND frame, LONG *cx, LONG *cy) {
    Insets in = FrameInsets(frame);
    *cx = in.border;
    *cy = in.borderY;
}

// A case that returns has finished with its message; one that breaks lets WinDefWindowProc act on
// it as well, as WM_ACTIVATE and WM_DESTROY do.
MRESULT EXPENTRY FrameWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE: {
        auto state = std::make_unique<FrameState>();
        if (auto *data = static_cast<PFRAMECDATA>(PVOIDFROMMP(mp1))) {
            state->flags = data->flCreateFlags;
        }
        // Copied out because state is moved into the window below and cannot be read after that.
        ULONG flags = state->flags;
        std::string title;
        if (WindowPtr frame = FindWindow(hwnd)) {
            title = frame->text;
            frame->control = std::move(state);
        }
        if ((flags & FCF_TASKLIST) != 0) {
            AddTaskEntry(hwnd, title);
        }
        MakeFrameControls(hwnd, flags);
        return nullptr;
    }
    case WM_PAINT:
        PaintBorders(hwnd);
        return nullptr;
    case WM_ACTIVATE:
        // The title bar and the borders show the new state.
        WinInvalidateRect(hwnd, nullptr, FALSE);
        if (HWND title = WinWindowFromID(hwnd, FID_TITLEBAR)) {
            WinInvalidateRect(title, nullptr, FALSE);
        }
        break;
    case WM_SETWINDOWPARAMS: {
        // The default processing comes first so that the frame's new text is in place before the
        // title bar, which reads it from the frame, is repainted.
        MRESULT result = WinDefWindowProc(hwnd, msg, mp1, mp2);
        if (HWND title = WinWindowFromID(hwnd, FID_TITLEBAR)) {
            WinInvalidateRect(title, nullptr, FALSE);
        }
        return result;
    }
    case WM_BUTTON1DOWN: {
        // Mouse coordinates are signed 16-bit values packed into mp1; without the cast -1 would
        // read as 65535.
        ULONG edges = BorderEdges(hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1)));
        if (edges != 0) {
            // Sent as a message rather than called directly, so that a subclassed frame can take
            // over the tracking.
            WinSendMsg(hwnd, WM_TRACKFRAME, MPFROMSHORT(edges), MPVOID);
            return MRFROMLONG(TRUE);
        }
        break;
    }
    case WM_TRACKFRAME:
        // Bits other than the move and edge flags are dropped. The last argument is false for
        // tracking begun by this message and true for the SC_MOVE and SC_SIZE commands.
        return MRFROMLONG(TrackFrame(hwnd, SHORT1FROMMP(mp1) & (TF_MOVE | TF_ALLINBOUNDARY), false) ? TRUE : FALSE);
    case WM_QUERYTRACKINFO:
        // The limits are filled in already; a subclass may change them.
        return MRFROMLONG(TRUE);
    case WM_COMMAND:
    case WM_INITMENU:
    case WM_MENUSELECT:
    case WM_MENUEND:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_VSCROLL:
    case WM_HSCROLL:
        // What the menus and the scroll bars tell their owner is for the client.
        if (HWND client = WinWindowFromID(hwnd, FID_CLIENT)) {
            return WinSendMsg(client, msg, mp1, mp2);
        }
        return nullptr;
    case WM_DESTROY:
        RemoveTaskEntry(hwnd);
        DestroySystemMenu(hwnd);
        break;
    case WM_SIZE:
    case WM_UPDATEFRAME:
        LayOut(hwnd);
        return nullptr;
    case WM_CALCFRAMERECT:
        if (auto *prcl = static_cast<PRECTL>(PVOIDFROMMP(mp1))) {
            // The rectangle is changed in place; a nonzero mp2 asks for the client rectangle from
            // the frame's, zero for the reverse.
            CalcRect(hwnd, prcl, LONGFROMMP(mp2) != FALSE);
            return MRFROMLONG(TRUE);
        }
        return MRFROMLONG(FALSE);
    case WM_SETFOCUS:
        // A frame that gains the focus passes it on to its client. This starts a nested focus
        // change from frame to client, and since the client lies inside the frame, the frame stays
        // active.
        if (SHORT1FROMMP(mp2) != FALSE) {
            if (HWND client = WinWindowFromID(hwnd, FID_CLIENT)) {
                WinSetFocus(HWND_DESKTOP, client);
            }
        }
        return nullptr;
    case WM_TRANSLATEACCEL: {
        auto *qmsg = static_cast<PQMSG>(PVOIDFROMMP(mp1));
        // A null message or one other than WM_CHAR gives 0, so past the test below qmsg is known
        // not to be null.
        USHORT command = qmsg != nullptr && qmsg->msg == WM_CHAR ? SystemKey(*qmsg) : 0;
        if (command == 0) {
            return MRFROMLONG(FALSE);
        }
        // The message is rewritten in place. The key was meant for the window with the focus, so
        // the handle has to change too for the command to reach the frame.
        qmsg->hwnd = hwnd;
        qmsg->msg = WM_SYSCOMMAND;
        qmsg->mp1 = MPFROMSHORT(command);
        qmsg->mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
        return MRFROMLONG(TRUE);
    }
    case WM_SYSCOMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case SC_CLOSE:
            // Posted, so that the close begins only after the present message has been dealt with.
            WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
            break;
        case SC_MINIMIZE:
            WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            // Maximising and restoring also raise the frame; minimising leaves its place in the
            // z-order alone.
            WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_MAXIMIZE | SWP_ZORDER);
            break;
        case SC_RESTORE:
            WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ZORDER);
            break;
        case SC_MOVE:
            TrackFrame(hwnd, TF_MOVE, true);
            break;
        case SC_SIZE:
            TrackFrame(hwnd, TF_RIGHT | TF_BOTTOM, true);
            break;
        case SC_HIDE:
            WinShowWindow(hwnd, FALSE);
            break;
        case SC_SYSMENU:
        case SC_APPMENU:
            // Keyboard menu mode: the system menu opened, or the menubar's first item selected.
            if (HWND menu = WinWindowFromID(hwnd, SHORT1FROMMP(mp1) == SC_SYSMENU ? FID_SYSMENU : FID_MENU)) {
                WinSendMsg(menu, MM_STARTMENUMODE, MPFROM2SHORT(SHORT1FROMMP(mp1) == SC_SYSMENU, FALSE), MPVOID);
            }
            break;
        default:
            break;
        }
        return nullptr;
    case WM_CLOSE:
        // The client decides whether to close, for instance after asking the user; a frame without
        // one gets the default processing.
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

// The work is done through a message so that a subclassed frame with extra controls can correct
// the result. Fails for a null rectangle or an unknown frame.
BOOL WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient) {
    if (prcl == nullptr || host::pm::FindWindow(hwndFrame) == nullptr) {
        return FALSE;
    }
    return WinSendMsg(hwndFrame, WM_CALCFRAMERECT, MPFROMP(prcl), MPFROMLONG(fClient)) != nullptr ? TRUE : FALSE;
}

// The frame is built hidden, then gets its client and its position, and is shown last, so it never
// appears half made.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags,
                        PCSZ pszClientClass, PCSZ pszTitle, ULONG styleClient, HMODULE hmod,
                        ULONG idResources, PHWND phwndClient) {
    (void)hmod;
    // Cleared at the start so that each failure below leaves the caller with NULLHANDLE.
    if (phwndClient != nullptr) {
        *phwndClient = NULLHANDLE;
    }
    // It lives only until this function returns, which is enough because the frame copies the
    // flags out during WM_CREATE.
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
            // A frame without the client asked for is of no use to the caller, so the whole
            // creation fails.
            WinDestroyWindow(frame);
            return NULLHANDLE;
        }
        if (phwndClient != nullptr) {
            *phwndClient = client;
        }
    }
    SWP shell;
    // WinQueryTaskSizePos returns 0 on success. If it fails, the frame keeps its zero size and
    // position.
    if ((data.flCreateFlags & FCF_SHELLPOSITION) != 0 && WinQueryTaskSizePos(NULLHANDLE, 0, &shell) == 0) {
        WinSetWindowPos(frame, NULLHANDLE, shell.x, shell.y, shell.cx, shell.cy, SWP_MOVE | SWP_SIZE);
    }
    if ((flStyle & WS_VISIBLE) != 0) {
        WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
    }
    return frame;
}

} // extern "C"

// A result of 0 can mean an unknown window, one that is no frame, or a frame without flags.
ULONG host::pm::FrameCreateFlags(HWND hwnd) {
    host::pm::WindowPtr frame = host::pm::FindWindow(hwnd);
    return frame != nullptr ? FrameFlags(frame) : 0;
}
