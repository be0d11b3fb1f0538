/* The window procedure of the class "QoChild": paint requests become Expose events, input and
 * other messages go to the shared translator, and the interpreter's events are serviced before
 * every return. */
#include "qoOS2Int.h"

#include <cstring>

namespace {

void GenerateExpose(HWND hwnd) {
    QoWindow *winPtr = (QoWindow *)Qo_HWNDToWindow(hwnd);
    if (winPtr == NULL) {
        return;
    }
    RECTL rect;
#ifdef WM_ERASEBACKGROUND
    if (!WinQueryUpdateRect(hwnd, &rect)) {
        return;
    }
#else
    WinQueryWindowRect(hwnd, &rect);
#endif
    int height = QoOS2HwndHeight(hwnd);
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.type = Expose;
    event.xexpose.serial = winPtr->display->request;
    event.xexpose.send_event = False;
    event.xexpose.display = winPtr->display;
    event.xexpose.window = winPtr->window;
    event.xexpose.x = (int)rect.xLeft;
    event.xexpose.y = height - (int)rect.yTop;
    event.xexpose.width = (int)(rect.xRight - rect.xLeft);
    event.xexpose.height = (int)(rect.yTop - rect.yBottom);
    event.xexpose.count = 0;
    Qo_QueueWindowEvent(&event, KEL_QUEUE_TAIL);
}

/* PM keeps a window's children at their distance from its bottom edge, the toolkit at their
 * distance from the top: when the height changes by delta, every child moves up by delta so
 * that its toolkit position still holds, whether or not a geometry manager places it again. */
void KeepChildrenFromTop(HWND hwnd, LONG delta) {
    if (delta == 0) {
        return;
    }
    for (HWND child = WinQueryWindow(hwnd, QW_TOP); child != NULLHANDLE;
         child = WinQueryWindow(child, QW_NEXT)) {
        SWP pos;
        if (WinQueryWindowPos(child, &pos)) {
            WinSetWindowPos(child, NULLHANDLE, pos.x, pos.y + delta, 0, 0, SWP_MOVE | SWP_NOADJUST);
        }
    }
}

} // namespace

extern "C" MRESULT EXPENTRY QoOS2ChildProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    MRESULT result = 0;
    switch (msg) {
    case WM_CREATE:
        WinSetWindowPtr(hwnd, QWL_USER, PVOIDFROMMP(mp1));
        break;
#ifdef WM_ERASEBACKGROUND
    case WM_UPDATEFRAME:
    case WM_ERASEBACKGROUND:
        break;
    case WM_CONTROLPOINTER:
        result = (MRESULT)mp2;
        break;
#endif
    case 0x1000:
    case 0x1001:
    case 0x1002:
    case 0x1003:
        /* The embedding messages of a toplevel living in this window. */
        result = MRFROMLONG(QoOS2EmbeddedEventProc(hwnd, msg, mp1, mp2));
        break;
    case WM_SIZE:
        KeepChildrenFromTop(hwnd, (LONG)SHORT2FROMMP(mp2) - (LONG)SHORT2FROMMP(mp1));
        result = WinDefWindowProc(hwnd, msg, mp1, mp2);
        break;
    case WM_PAINT:
        GenerateExpose(hwnd);
        result = WinDefWindowProc(hwnd, msg, mp1, mp2);
        break;
    default:
        if (!Qo_TranslateOS2Event(hwnd, msg, mp1, mp2, &result)) {
            result = WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
        break;
    }
    Kel_ServiceAll();
    return result;
}
