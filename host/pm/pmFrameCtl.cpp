// The frame controls: the title bar (the frame's text, the active or inactive colours, a drag
// moves the frame, a double click maximises or restores), the min/max buttons and the making
// of the controls a frame's creation flags ask for.
#include "os2gpi.h"
#include "os2gpifont.h"
#include "os2pmctl.h"
#include "os2pmmsgbox.h"
#include "pmFrameParts.h"
#include "pmWindow.h"

#include <cstring>
#include <string>

namespace {


// FF_ACTIVE is set or cleared before WM_ACTIVATE is sent, so a repaint caused by that message
// already finds the new value.
bool FrameActive(HWND frame) { return (WinQueryWindowUShort(frame, QWS_FLAGS) & FF_ACTIVE) != 0; }

HWND FrameOf(HWND control) { return WinQueryWindow(control, QW_PARENT); }

void PaintTitle(HWND hwnd) {
    RECTL update;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    if (hps == NULLHANDLE) {
        return;
    }
    HWND frame = FrameOf(hwnd);
    bool active = FrameActive(frame);
    RECTL all;
    WinQueryWindowRect(hwnd, &all);
    WinFillRect(hps, &all, active ? SYSCLR_ACTIVETITLE : SYSCLR_INACTIVETITLE);
    // A longer title is cut to 255 bytes, leaving one for the terminating zero.
    char text[256];
    LONG n = WinQueryWindowText(frame, sizeof text, text);
    if (n > 0) {
        POINTL box[TXTBOX_COUNT];
        GpiQueryTextBox(hps, n, text, TXTBOX_COUNT, box);
        LONG width = box[TXTBOX_CONCAT].x;
        LONG height = box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y;
        // GpiCharStringAt positions the baseline, while the box reaches below it by the
        // descenders. In a bar 20 high with a box from -3 to 11, the text is 14 high, so the
        // baseline goes to 3 + 3 = 6 and the text fills 3 to 17.
        POINTL at{(all.xRight - width) / 2, (all.yTop - height) / 2 - box[TXTBOX_BOTTOMLEFT].y};
        // Text wider than the bar would start left of it; this keeps the beginning of the title in
        // view.
        if (at.x < 2) {
            at.x = 2;
        }
        GpiSetColor(hps, active ? SYSCLR_ACTIVETITLETEXT : SYSCLR_INACTIVETITLETEXT);
        GpiSetBackMix(hps, BM_LEAVEALONE);
        GpiCharStringAt(hps, &at, n, text);
    }
    WinEndPaint(hps);
}

// The min/max control: which buttons it has and which one is held down.
struct MinMaxState : host::pm::ControlState {
    ULONG fcf = 0;
    // Counts from the left, starting at 0; -1 means that no button is held.
    int pressed = -1;
};

// The window owns the state, so the pointer is good only while the window exists. Null for a
// window that has gone or holds another kind of state.
MinMaxState *MinMaxOf(HWND hwnd) {
    host::pm::WindowPtr w = host::pm::FindWindow(hwnd);
    return w != nullptr ? dynamic_cast<MinMaxState *>(w->control.get()) : nullptr;
}

// The buttons left to right: minimise, then maximise (restore when the frame is maximised).
int ButtonCount(ULONG fcf) { return ((fcf & FCF_MINBUTTON) != 0) + ((fcf & FCF_MAXBUTTON) != 0); }

// Index 0 is the minimise button only if the frame has one; otherwise it is the maximise button.
// The frame's style is read at each call, so a button turns into restore as soon as the frame is
// minimised or maximised.
USHORT ButtonCommand(HWND hwnd, const MinMaxState &st, int index) {
    HWND frame = FrameOf(hwnd);
    ULONG style = WinQueryWindowULong(frame, QWL_STYLE);
    bool min = index == 0 && (st.fcf & FCF_MINBUTTON) != 0;
    if (min) {
        return (style & WS_MINIMIZED) != 0 ? SC_RESTORE : SC_MINIMIZE;
    }
    return (style & WS_MAXIMIZED) != 0 ? SC_RESTORE : SC_MAXIMIZE;
}

int ButtonAt(HWND hwnd, const MinMaxState &st, LONG x) {
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    int n = ButtonCount(st.fcf);
    // Without buttons there is nothing to hit, and a control not yet laid out has a width of 0,
    // which would be divided by below.
    if (n == 0 || r.xRight <= 0) {
        return -1;
    }
    // Equal shares of the width: with two buttons in 40, x = 19 gives 38 / 40 = 0, x = 20 gives 1,
    // and x = 40 gives 2, which is past the last button.
    int i = static_cast<int>(x * n / r.xRight);
    return i >= 0 && i < n ? i : -1;
}

void PaintMinMax(HWND hwnd) {
    RECTL update;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    if (hps == NULLHANDLE) {
        return;
    }
    MinMaxState *st = MinMaxOf(hwnd);
    RECTL all;
    WinQueryWindowRect(hwnd, &all);
    WinFillRect(hps, &all, SYSCLR_BUTTONMIDDLE);
    // Missing state counts as no buttons, so the loop that uses st does not run.
    int n = st != nullptr ? ButtonCount(st->fcf) : 0;
    for (int i = 0; i < n; ++i) {
        // Each edge is computed from the whole width, so neighbouring cells meet exactly even when
        // it does not divide evenly: 41 splits into 0 to 20 and 20 to 41.
        LONG x0 = all.xRight * i / n, x1 = all.xRight * (i + 1) / n;
        RECTL cell{x0, 0, x1, all.yTop};
        host::pm::OutlineRect(hps, cell, i == st->pressed ? SYSCLR_BUTTONLIGHT : SYSCLR_BUTTONDARK);
        LONG w = x1 - x0, h = all.yTop;
        USHORT command = ButtonCommand(hwnd, *st, i);
        if (command == SC_MINIMIZE) {
            RECTL bar{x0 + w / 3, h / 4, x1 - w / 3, h / 4 + 2};
            WinFillRect(hps, &bar, SYSCLR_BUTTONDEFAULT);
        } else if (command == SC_MAXIMIZE) {
            host::pm::OutlineRect(hps, RECTL{x0 + w / 4, h / 4, x1 - w / 4, h - h / 4}, SYSCLR_BUTTONDEFAULT);
        } else {
            // Restore is drawn as two overlapping outlines, the second one shifted up and to the
            // right.
            host::pm::OutlineRect(hps, RECTL{x0 + w / 4, h / 4, x1 - w / 3, h - h / 3}, SYSCLR_BUTTONDEFAULT);
            host::pm::OutlineRect(hps, RECTL{x0 + w / 3, h / 3, x1 - w / 4, h - h / 4}, SYSCLR_BUTTONDEFAULT);
        }
    }
    WinEndPaint(hps);
}

} // namespace

namespace host {
namespace pm {

// The right and top sides of a rectangle are exclusive, so those edges are drawn one pixel in and
// the outline stays within r.
void OutlineRect(HPS hps, const RECTL &r, LONG color) {
    RECTL edges[4] = {{r.xLeft, r.yBottom, r.xRight, r.yBottom + 1},
                      {r.xLeft, r.yTop - 1, r.xRight, r.yTop},
                      {r.xLeft, r.yBottom, r.xLeft + 1, r.yTop},
                      {r.xRight - 1, r.yBottom, r.xRight, r.yTop}};
    for (RECTL &e : edges) {
        WinFillRect(hps, &e, color);
    }
}

// Runs parallel to kTexts in MakeSystemMenu: entry i there is the text of command i here, so both
// must change together. The 0 belongs to the separator.
const USHORT kSystemMenuCommands[8] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_HIDE, 0, SC_CLOSE};

MRESULT EXPENTRY TitleBarWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_PAINT:
        PaintTitle(hwnd);
        return nullptr;
    case WM_BUTTON1DOWN:
        WinSendMsg(FrameOf(hwnd), WM_TRACKFRAME, MPFROMSHORT(TF_MOVE), MPVOID);
        return MRFROMLONG(TRUE);
    case WM_BUTTON1DBLCLK: {
        HWND frame = FrameOf(hwnd);
        bool maximised = (WinQueryWindowULong(frame, QWL_STYLE) & WS_MAXIMIZED) != 0;
        // Posted, so the double click is finished before the frame changes its size.
        WinPostMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(maximised ? SC_RESTORE : SC_MAXIMIZE),
                   MPFROM2SHORT(CMDSRC_OTHER, TRUE));
        return MRFROMLONG(TRUE);
    }
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY MinMaxWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE: {
        auto state = std::make_unique<MinMaxState>();
        // The pointer leads to a parameter of MakeFrameControls and is good only during creation,
        // so the value is copied.
        if (auto *fcf = static_cast<const ULONG *>(PVOIDFROMMP(mp1))) {
            state->fcf = *fcf;
        }
        if (WindowPtr w = FindWindow(hwnd)) {
            w->control = std::move(state);
        }
        return nullptr;
    }
    case WM_PAINT:
        PaintMinMax(hwnd);
        return nullptr;
    case WM_BUTTON1DOWN:
        if (MinMaxState *st = MinMaxOf(hwnd)) {
            st->pressed = ButtonAt(hwnd, *st, static_cast<SHORT>(SHORT1FROMMP(mp1)));
            if (st->pressed >= 0) {
                // With the mouse captured, the release arrives here even when the pointer has left
                // the control; otherwise the button would stay pressed.
                WinSetCapture(HWND_DESKTOP, hwnd);
                WinInvalidateRect(hwnd, nullptr, FALSE);
            }
        }
        return MRFROMLONG(TRUE);
    case WM_BUTTON1UP:
        if (MinMaxState *st = MinMaxOf(hwnd)) {
            int was = st->pressed;
            st->pressed = -1;
            if (WinQueryCapture(HWND_DESKTOP) == hwnd) {
                WinSetCapture(HWND_DESKTOP, NULLHANDLE);
            }
            RECTL r;
            WinQueryWindowRect(hwnd, &r);
            LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1)), y = static_cast<SHORT>(SHORT2FROMMP(mp1));
            // The command is given only if the button is released where it was pressed, so sliding
            // off cancels it. ButtonAt looks at x alone, hence the separate test of y.
            if (was >= 0 && y >= 0 && y < r.yTop && ButtonAt(hwnd, *st, x) == was) {
                WinPostMsg(FrameOf(hwnd), WM_SYSCOMMAND, MPFROMSHORT(ButtonCommand(hwnd, *st, was)),
                           MPFROM2SHORT(CMDSRC_MENU, TRUE));
            }
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return MRFROMLONG(TRUE);
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The system menu: one SC_SYSMENU item whose submenu holds the system commands.
void MakeSystemMenu(HWND frame) {
    // The tilde marks the mnemonic and the tab sets off the key name. The key names are only shown
    // here; SystemKey in the frame turns the keys into commands.
    static const char *const kTexts[8] = {"~Restore\tAlt+F5",  "~Move\tAlt+F7", "~Size\tAlt+F8",
                                          "Mi~nimize\tAlt+F9", "Ma~ximize\tAlt+F10", "~Hide",
                                          nullptr,             "~Close\tAlt+F4"};
    HWND bar = WinCreateWindow(frame, WC_MENU, "", WS_VISIBLE | MS_TITLEBUTTON, 0, 0, 0, 0, frame, HWND_TOP,
                               FID_SYSMENU, nullptr, nullptr);
    // The submenu is created under HWND_OBJECT, so it is no child of the frame and stays off the
    // screen until the menu opens it.
    HWND sub = bar != NULLHANDLE ? WinCreateWindow(HWND_OBJECT, WC_MENU, "", 0, 0, 0, 0, 0, bar, HWND_TOP,
                                                   SC_SYSMENU, nullptr, nullptr)
                                 : NULLHANDLE;
    if (sub == NULLHANDLE) {
        return;
    }
    for (int i = 0; i < 8; ++i) {
        MENUITEM item{};
        item.iPosition = MIT_END;
        item.afStyle = kTexts[i] != nullptr ? MIS_TEXT | MIS_SYSCOMMAND : MIS_SEPARATOR;
        item.id = kSystemMenuCommands[i];
        WinSendMsg(sub, MM_INSERTITEM, MPFROMP(&item), MPFROMP(kTexts[i]));
    }
    MENUITEM top{};
    top.iPosition = MIT_END;
    top.afStyle = MIS_BITMAP | MIS_SUBMENU | MIS_SYSCOMMAND;
    top.id = SC_SYSMENU;
    top.hwndSubMenu = sub;
    WinSendMsg(bar, MM_INSERTITEM, MPFROMP(&top), MPVOID);
}

// The submenu is not among the frame's children, so it is destroyed here explicitly. This must run
// while the system menu still exists, since the submenu's handle is read from its SC_SYSMENU item.
void DestroySystemMenu(HWND frame) {
    HWND bar = WinWindowFromID(frame, FID_SYSMENU);
    MENUITEM top{};
    if (bar != NULLHANDLE && WinSendMsg(bar, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), MPFROMP(&top)) != nullptr &&
        top.hwndSubMenu != NULLHANDLE) {
        WinDestroyWindow(top.hwndSubMenu);
    }
}

// The controls are created with no size and get their places when LayOut finds them by their FID_
// identifiers. They are made visible, so they show together with the frame.
void MakeFrameControls(HWND frame, ULONG fcf) {
    if ((fcf & FCF_SYSMENU) != 0) {
        MakeSystemMenu(frame);
    }
    if ((fcf & FCF_TITLEBAR) != 0) {
        WinCreateWindow(frame, WC_TITLEBAR, "", WS_VISIBLE, 0, 0, 0, 0, frame, HWND_TOP, FID_TITLEBAR, nullptr,
                        nullptr);
    }
    if ((fcf & (FCF_MINBUTTON | FCF_MAXBUTTON)) != 0) {
        WinCreateWindow(frame, "#minmax", "", WS_VISIBLE, 0, 0, 0, 0, frame, HWND_TOP, FID_MINMAX, &fcf, nullptr);
    }
    // Frame scroll bars are scroll bar controls; without that class the room stays reserved.
    if ((fcf & FCF_VERTSCROLL) != 0) {
        WinCreateWindow(frame, WC_SCROLLBAR, "", WS_VISIBLE | SBS_VERT, 0, 0, 0, 0, frame, HWND_TOP,
                        FID_VERTSCROLL, nullptr, nullptr);
    }
    if ((fcf & FCF_HORZSCROLL) != 0) {
        // No direction is given because a scroll bar is horizontal unless SBS_VERT is set.
        WinCreateWindow(frame, WC_SCROLLBAR, "", WS_VISIBLE, 0, 0, 0, 0, frame, HWND_TOP, FID_HORZSCROLL, nullptr,
                        nullptr);
    }
}

} // namespace pm
} // namespace host
