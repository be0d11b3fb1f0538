/* The pointer and focus calls of the PM layer: mouse messages and the pointer poll handed to
 * the pointer emulation, mouse capture, pointer position and warping, input focus, and a
 * button press passed on to a native control. */
#include "qoBind.h"
#include "qoOS2Int.h"

namespace {

/* Process-wide, touched only by the thread that owns the windows. */
bool captured = false;
bool pollPending = false;

/* Screen y counted from the top for a PM pel row, and back. */
int ScreenYFromPM(LONG y) { return (int)(qoOS2PM.screenHeight - 1 - y); }

HWND DesktopHandle() { return WinQueryDesktopWindow(qoOS2PM.hab, NULLHANDLE); }

/* The window that is a child of the desktop and holds hwnd. */
HWND PMTopLevelOf(HWND hwnd) {
    HWND desktop = DesktopHandle();
    while (hwnd != NULLHANDLE) {
        HWND parent = WinQueryWindow(hwnd, QW_PARENT);
        if (parent == NULLHANDLE || parent == desktop || parent == HWND_DESKTOP) {
            return hwnd;
        }
        hwnd = parent;
    }
    return NULLHANDLE;
}

void PointerPollProc(ClientData);

/* While the pointer is over the application or captured, its position is polled, so that
 * leaving the application makes Leave events too: nothing else reports moves outside it. */
void KeepPolling(bool over) {
    if ((captured || over) && !pollPending) {
        pollPending = true;
        Kel_CreateTimerHandler(250, PointerPollProc, NULL);
    }
}

void PointerPollProc(ClientData) {
    pollPending = false;
    if (qoOS2PM.hab == 0) {
        return; /* the window layer has gone */
    }
    POINTL pos;
    if (WinQueryPointerPos(HWND_DESKTOP, &pos)) {
        Qo_PointerEvent(NULLHANDLE, (int)pos.x, (int)pos.y);
    }
}

} // namespace

extern "C" {

void Qo_PointerEvent(unsigned long hwnd, int x, int y) {
    POINTL pos = {x, y};
    if (hwnd != NULLHANDLE) {
        WinMapWindowPoints(hwnd, HWND_DESKTOP, &pos, 1);
    }
    if (captured || hwnd == NULLHANDLE) {
        hwnd = WinWindowFromPoint(HWND_DESKTOP, &pos, TRUE);
    }
    QoWindow *winPtr = hwnd != NULLHANDLE ? (QoWindow *)Qo_HWNDToWindow(hwnd) : NULL;
    Qo_UpdatePointer((Qo_Window)winPtr, (int)pos.x, ScreenYFromPM(pos.y),
                     (int)QoOS2GetModifierState());
    KeepPolling(winPtr != NULL);
}

int QoOS2PointerInRect(const RECTL *screenRect) {
    int x, y;
    QoPointerLayoutPosition(&x, &y);
    LONG pmY = (LONG)ScreenYFromPM(y); /* the flip is its own inverse */
    return x >= screenRect->xLeft && x < screenRect->xRight && pmY >= screenRect->yBottom &&
           pmY < screenRect->yTop;
}

int QoOS2PointerOver(unsigned long hwnd) {
    RECTL rect;
    if (hwnd == NULLHANDLE || !WinQueryWindowRect(hwnd, &rect)) {
        return 0;
    }
    WinMapWindowPoints(hwnd, HWND_DESKTOP, (PPOINTL)&rect, 2);
    return QoOS2PointerInRect(&rect);
}

void QoOS2PointerRecheck(void) {
    if (qoOS2PM.hab == 0) {
        return;
    }
    int x, y;
    QoPointerLayoutPosition(&x, &y);
    POINTL pos = {x, (LONG)ScreenYFromPM(y)};
    HWND hwnd = WinWindowFromPoint(HWND_DESKTOP, &pos, TRUE);
    QoWindow *winPtr = hwnd != NULLHANDLE ? (QoWindow *)Qo_HWNDToWindow(hwnd) : NULL;
    QoPointerLayoutChanged(winPtr, x, y);
    KeepPolling(winPtr != NULL);
}

void QoGetPointerCoords(Qo_Window, int *xPtr, int *yPtr) {
    POINTL pos = {0, 0};
    WinQueryPointerPos(HWND_DESKTOP, &pos);
    *xPtr = (int)pos.x;
    *yPtr = ScreenYFromPM(pos.y);
}

Bool XQueryPointer(Display *, Window, Window *, Window *, int *rootXPtr, int *rootYPtr, int *,
                   int *, unsigned int *maskPtr) {
    QoGetPointerCoords(NULL, rootXPtr, rootYPtr);
    *maskPtr = QoOS2GetModifierState();
    return True;
}

/* A window that is gone is ignored: PM handles are never given out again. */
int XWarpPointer(Display *display, Window, Window destWindow, int, int, unsigned int,
                 unsigned int, int destX, int destY) {
    QoNextRequest(display);
    if (destWindow == None || QoOS2DrawableOf(destWindow)->kind != QO_WINDOW) {
        return 0;
    }
    HWND hwnd = QoOS2DrawableOf(destWindow)->handle;
    RECTL rect;
    if (hwnd == NULLHANDLE || !WinIsWindow(qoOS2PM.hab, hwnd) ||
        !WinQueryWindowRect(hwnd, &rect)) {
        return 0;
    }
    WinMapWindowPoints(hwnd, HWND_DESKTOP, (PPOINTL)&rect, 2);
    WinSetPointerPos(HWND_DESKTOP, rect.xLeft + destX, rect.yTop - 1 - destY);
    return 0;
}

int XGetInputFocus(Display *, Window *focusPtr, int *revertPtr) {
    QoWindow *winPtr = (QoWindow *)Qo_HWNDToWindow(WinQueryFocus(HWND_DESKTOP));
    *focusPtr = winPtr != NULL ? winPtr->window : None;
    *revertPtr = RevertToParent;
    return 0;
}

int XSetInputFocus(Display *display, Window focus, int, Time) {
    QoNextRequest(display);
    if (focus != None && QoOS2DrawableOf(focus)->kind == QO_WINDOW) {
        WinSetFocus(HWND_DESKTOP, QoOS2DrawableOf(focus)->handle);
    }
    return 0;
}

unsigned long QopChangeFocus(QoWindow *winPtr, int force) {
    if (!force) {
        QoWindow *focusPtr = (QoWindow *)Qo_HWNDToWindow(WinQueryFocus(HWND_DESKTOP));
        if (focusPtr == NULL || focusPtr->mainPtr != winPtr->mainPtr) {
            return 0;
        }
    }
    if (winPtr->window == None) {
        Kel_Panic("ChangeXFocus got null X window");
        return 0;
    }
    if (force) {
        /* Brings the window's top level to the front and activates it. */
        HWND top = PMTopLevelOf(Qo_GetHWND(winPtr->window));
        if (top != NULLHANDLE) {
            WinSetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
        }
    }
    XSetInputFocus(winPtr->display, winPtr->window, RevertToParent, CurrentTime);
    return winPtr->display->request;
}

void QopSetCapture(QoWindow *winPtr) {
    if (winPtr != NULL) {
        if (winPtr->window != None) {
            WinSetCapture(HWND_DESKTOP, Qo_GetHWND(winPtr->window));
            captured = true;
        }
    } else if (captured) {
        captured = false;
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    }
}

void Qo_FreeXId(Display *, XID) {}

int XGrabKeyboard(Display *, Window, Bool, int, int, Time) { return GrabSuccess; }

int XUngrabKeyboard(Display *, Time) { return 0; }

void *QoOS2ResendEvent(void *(*proc)(unsigned long, unsigned long, void *, void *),
                       unsigned long hwnd, XEvent *eventPtr) {
    if (eventPtr->type != ButtonPress) {
        return 0;
    }
    ULONG msg;
    ULONG flags;
    switch (eventPtr->xbutton.button) {
    case Button1:
        msg = WM_BUTTON1DOWN;
        flags = 1;
        break;
    case Button2:
        msg = WM_BUTTON3DOWN;
        flags = 3;
        break;
    case Button3:
        msg = WM_BUTTON2DOWN;
        flags = 2;
        break;
    default:
        return 0;
    }
    unsigned int state = eventPtr->xbutton.state;
    if (state & Button1Mask) {
        flags |= 1;
    }
    if (state & Button2Mask) {
        flags |= 3;
    }
    if (state & Button3Mask) {
        flags |= 2;
    }
    if (state & ShiftMask) {
        flags |= 9;
    }
    if (state & ControlMask) {
        flags |= 0xa;
    }
    int y = QoOS2HwndHeight(hwnd) - 1 - eventPtr->xbutton.y;
    return proc(hwnd, msg, MPFROM2SHORT(eventPtr->xbutton.x, y), MPFROMLONG(flags));
}

} // extern "C"
