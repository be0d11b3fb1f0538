/* Toplevel windows until frames are built: a toplevel's QoChild window is a child of the
 * desktop, mapped, restacked and placed directly, and screen coordinates come from PM. */
#include "qoOS2Int.h"

#include <cstring>

extern "C" {

void QoWmNewWindow(QoWindow *) {}

void QoWmMapWindow(QoWindow *winPtr) {
    if (winPtr->changes.width == 1 && winPtr->changes.height == 1 &&
        (winPtr->reqWidth != 1 || winPtr->reqHeight != 1)) {
        Qo_ResizeWindow((Qo_Window)winPtr, winPtr->reqWidth, winPtr->reqHeight);
    }
    XMapWindow(winPtr->display, winPtr->window);
    /* Without a frame the toplevel itself comes to the top and is activated. */
    WinSetWindowPos(Qo_GetHWND(winPtr->window), HWND_TOP, 0, 0, 0, 0,
                    SWP_ZORDER | SWP_ACTIVATE);
}

void QoWmUnmapWindow(QoWindow *winPtr) {
    if (winPtr->window != None) {
        XUnmapWindow(winPtr->display, winPtr->window);
    }
}

void QoWmDeadWindow(QoWindow *) {}

void QoWmSetClass(QoWindow *) {}

void QoWmRestackToplevel(QoWindow *winPtr, int aboveBelow, QoWindow *otherPtr) {
    Qo_MakeWindowExist((Qo_Window)winPtr);
    HWND sibling = NULLHANDLE;
    if (otherPtr != NULL) {
        Qo_MakeWindowExist((Qo_Window)otherPtr);
        sibling = Qo_GetHWND(otherPtr->window);
    }
    QoOS2SetWindowPos(Qo_GetHWND(winPtr->window), sibling, aboveBelow);
}

void QoWmAddToColormapWindows(QoWindow *) {}

void QoWmRemoveFromColormapWindows(QoWindow *) {}

void Qo_GetRootCoords(Qo_Window qowin, int *xPtr, int *yPtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    *xPtr = *yPtr = 0;
    if (winPtr->window == None) {
        return;
    }
    HWND hwnd = Qo_GetHWND(winPtr->window);
    SWP pos;
    if (!WinQueryWindowPos(hwnd, &pos)) {
        return;
    }
    POINTL point = {0, pos.cy};
#ifdef WM_ERASEBACKGROUND
    WinMapWindowPoints(hwnd, HWND_DESKTOP, &point, 1);
#else
    for (HWND w = hwnd; w != NULLHANDLE && w != WinQueryDesktopWindow(qoOS2PM.hab, NULLHANDLE);
         w = WinQueryWindow(w, QW_PARENT)) {
        SWP p;
        if (!WinQueryWindowPos(w, &p)) {
            break;
        }
        point.x += p.x;
        point.y += p.y;
    }
#endif
    *xPtr = (int)point.x;
    *yPtr = (int)qoOS2PM.screenHeight - (int)point.y;
}

Qo_Window Qo_CoordsToWindow(int rootX, int rootY, Qo_Window qowin) {
#ifdef WM_ERASEBACKGROUND
    /* Pel row y from the top is PM row height - 1 - y. */
    POINTL point = {rootX, qoOS2PM.screenHeight - 1 - rootY};
    HWND hwnd = WinWindowFromPoint(HWND_DESKTOP, &point, TRUE);
    QoWindow *winPtr = (QoWindow *)Qo_HWNDToWindow(hwnd);
    if (winPtr != NULL && winPtr->mainPtr == ((QoWindow *)qowin)->mainPtr) {
        return (Qo_Window)winPtr;
    }
#else
    (void)rootX;
    (void)rootY;
    (void)qowin;
#endif
    return NULL;
}

} // extern "C"
