/* Native windows of toolkit windows: the drawable records, the PM handle map, the flip between
 * the toolkit's top-left and PM's bottom-left origin, and the Xlib window requests. */
#include "qoOS2Int.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Thread-local state: initialized tells whether windowTable has been set up for the calling
// thread, so a handle attached in one thread is not found from another.
struct WindowThreadData {
    int initialized;
    Kel_HashTable windowTable;
};

Kel_ThreadDataKey windowDataKey;

// Builds the table on first use. After QoOS2WindowMapFree has cleared the mark, the next call
// starts again with an empty table.
Kel_HashTable *WindowTable() {
    WindowThreadData *tsdPtr =
        (WindowThreadData *)Kel_GetThreadData(&windowDataKey, sizeof(WindowThreadData));
    if (!tsdPtr->initialized) {
        tsdPtr->initialized = 1;
        // One-word keys: the PM handle itself is the key. The casts to char * in the callers carry
        // a number, not a string.
        Kel_InitHashTable(&tsdPtr->windowTable, KEL_ONE_WORD_KEYS);
    }
    return &tsdPtr->windowTable;
}

// For window drawables only: in a QO_PS drawable the owner field holds a PM window handle, as
// QoOS2WindowHeight shows. The id must not be None.
QoWindow *OwnerOf(Window w) { return (QoWindow *)QoOS2DrawableOf(w)->owner; }

HWND HandleOf(Window w) { return (HWND)QoOS2DrawableOf(w)->handle; }

/* Queues VisibilityNotify for the window and its mapped descendants that select it. */
void QueueVisibility(QoWindow *winPtr) {
    if (winPtr->atts.event_mask & VisibilityChangeMask) {
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.type = VisibilityNotify;
        event.xvisibility.serial = winPtr->display->request;
        event.xvisibility.display = winPtr->display;
        event.xvisibility.window = winPtr->window;
        event.xvisibility.state = VisibilityUnobscured;
        Qo_QueueWindowEvent(&event, KEL_QUEUE_TAIL);
    }
    for (QoWindow *childPtr = winPtr->childList; childPtr != NULL; childPtr = childPtr->nextPtr) {
        // An unmapped child ends the descent, so mapped windows below it get no event until that
        // child is mapped itself.
        if (childPtr->window != None && (childPtr->flags & QO_MAPPED)) {
            QueueVisibility(childPtr);
        }
    }
}

/* After a change of the window that the pointer was over before (wasOver) or is over now. */
void LayoutChanged(HWND hwnd, int wasOver) {
    // wasOver has to be sampled before the change. A window that moved away from the pointer no
    // longer reports it, yet the crossing still has to be worked out.
    if (wasOver || QoOS2PointerOver(hwnd)) {
        QoOS2PointerRecheck();
    }
}

/* A toplevel in a frame shows and hides with its frame, whose change of place is told after
 * the toplevel's ConfigureNotify, and the crossings come after that. */
void MappingChanged(QoWindow *winPtr, HWND hwnd) {
    if (!(winPtr->flags & QO_TOP_LEVEL) || (winPtr->flags & QO_EMBEDDED)) {
        LayoutChanged(hwnd, 0);
    }
}

// Takes toolkit coordinates (top-left origin, relative to the parent) and flips them for PM.
// Without SWP_ZORDER in extra the stacking stays as it is.
void PlaceWindow(Window w, int x, int y, int width, int height, ULONG extra) {
    HWND hwnd = HandleOf(w);
    int wasOver = QoOS2PointerOver(hwnd);
    WinSetWindowPos(hwnd, NULLHANDLE, x, QoOS2TranslateY(hwnd, y, height), width, height,
                    SWP_MOVE | SWP_SIZE | extra);
    LayoutChanged(hwnd, wasOver);
}

} // namespace

extern "C" {

// Drops the calling thread's map. Clearing initialized lets a later WindowTable call build a new
// one instead of using the deleted table.
void QoOS2WindowMapFree(void) {
    WindowThreadData *tsdPtr =
        (WindowThreadData *)Kel_GetThreadData(&windowDataKey, sizeof(WindowThreadData));
    if (tsdPtr->initialized) {
        Kel_DeleteHashTable(&tsdPtr->windowTable);
        tsdPtr->initialized = 0;
    }
}

Window QopMakeWindow(Qo_Window qowin, Window parent) {
    QoWindow *winPtr = (QoWindow *)qowin;
    HWND parentWin;
    int y;
    if (parent != None) {
        parentWin = HandleOf(parent);
        // PM wants the bottom edge counted from the parent's bottom. In a parent 300 high, a
        // window with y 20 and height 50 gets 300 - 20 - 50 = 230.
        y = QoClampWide((long long)QoOS2HwndHeight(parentWin) - winPtr->changes.y -
                        winPtr->changes.height);
    } else {
        parentWin = HWND_DESKTOP;
        y = QoClampWide((long long)qoOS2PM.screenHeight - winPtr->changes.y -
                        winPtr->changes.height);
    }
    // Created without WS_VISIBLE, so it stays hidden until XMapWindow. The handle enters the map
    // only after this call returns, so the map is not yet filled by this function while PM sends
    // the creation messages.
    HWND hwnd = WinCreateWindow(parentWin, "QoChild", "", WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                winPtr->changes.x, y, winPtr->changes.width,
                                winPtr->changes.height, NULLHANDLE, HWND_TOP, 0x8008,
                                (PVOID)winPtr, NULL);
    return Qo_AttachHWND(qowin, hwnd);
}

// The first call makes the drawable record, and later calls keep it and swap the handle inside.
// The Window id therefore stays valid when the native window changes. The caller stores the
// returned id; winPtr->window is not set here.
Window Qo_AttachHWND(Qo_Window qowin, unsigned long hwnd) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoOS2Drawable *drawPtr = (QoOS2Drawable *)winPtr->window;
    Kel_HashTable *table = WindowTable();
    if (drawPtr == NULL) {
        drawPtr = (QoOS2Drawable *)Kel_Alloc(sizeof(QoOS2Drawable));
        memset(drawPtr, 0, sizeof(*drawPtr));
        drawPtr->kind = QO_WINDOW;
        drawPtr->owner = winPtr;
    } else if (drawPtr->handle != 0) {
        // The old handle must leave the map, or Qo_HWNDToWindow would go on resolving it to this
        // window.
        Kel_HashEntry *hPtr = Kel_FindHashEntry(table, (char *)drawPtr->handle);
        if (hPtr != NULL) {
            Kel_DeleteHashEntry(hPtr);
        }
    }
    drawPtr->handle = hwnd;
    int isNew;
    // An entry that already exists for this handle is reused and its value overwritten, so the
    // last attachment wins.
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(table, (char *)hwnd, &isNew);
    Kel_SetHashValue(hPtr, winPtr);
    return (Window)drawPtr;
}

// Gives NULL for a handle that was not attached in this thread, which callers use to tell foreign
// windows from the toolkit's own.
Qo_Window Qo_HWNDToWindow(unsigned long hwnd) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(WindowTable(), (char *)hwnd);
    return hPtr ? (Qo_Window)Kel_GetHashValue(hPtr) : NULL;
}

unsigned long Qo_GetHWND(Window window) { return QoOS2DrawableOf(window)->handle; }

/* Window ids are the 32-bit PM handle, which the host keeps below 2^31. */
void QopPrintWindowId(char *buf, Window window) {
    // Prints the PM handle, not the Window value, which is the address of a record.
    // QopScanWindowId can then find the window through the map. None prints as 0x0.
    unsigned int handle = window != None ? (uint32_t)QoOS2DrawableOf(window)->handle : 0;
    sprintf(buf, "0x%x", handle);
}

// The reverse of QopPrintWindowId. A number that names no known window is no error: the result is
// KEL_OK with None. If the string is not an integer, *idPtr is left untouched.
int QopScanWindowId(Kel_Interp *interp, const char *string, Window *idPtr) {
    int value;
    if (Kel_GetInt(interp, string, &value) != KEL_OK) {
        return KEL_ERROR;
    }
    // The step through uint32_t keeps a negative int from being sign-extended where unsigned long
    // is wider: -1 looks up 0xffffffff.
    Qo_Window qowin = Qo_HWNDToWindow((unsigned long)(uint32_t)value);
    *idPtr = qowin != NULL ? Qo_WindowId(qowin) : None;
    return KEL_OK;
}

// XDestroyWindow takes the handle out of the map at once and keeps no list of dead windows, so the
// answer is fixed.
int QopWindowWasRecentlyDeleted(Window, QoDisplay *) { return 0; }

// A failed query counts as height 0, so callers that flip a y with it still get a number.
int QoOS2HwndHeight(unsigned long hwnd) {
    SWP pos;
    if (!WinQueryWindowPos(hwnd, &pos)) {
        return 0;
    }
    return (int)pos.cy;
}

int QoOS2WindowHeight(Window drawable) {
    QoOS2Drawable *drawPtr = QoOS2DrawableOf(drawable);
    if (drawPtr->kind == QO_WINDOW) {
        return QoOS2HwndHeight(drawPtr->handle);
    }
    // For this kind the owner field holds the PM window whose height counts. Other kinds, pixmaps
    // among them, fall through to 0.
    if (drawPtr->kind == QO_PS) {
        SWP pos;
        return WinQueryWindowPos((HWND)(uintptr_t)drawPtr->owner, &pos) ? (int)pos.cy : 0;
    }
    return 0;
}

// The flip is its own inverse, so it also turns a PM y into a toolkit y, as EmbeddedTopLevelProc
// uses it. With a parent 600 high and a height of 100, y 10 gives 490, and 490 gives 10 again.
int QoOS2TranslateY(unsigned long hwnd, int y, int height) {
    HWND parent = WinQueryWindow(hwnd, QW_PARENT);
    int parentHeight;
    // The desktop may show up as the HWND_DESKTOP constant or as its real handle, so both are
    // compared.
    if (parent == NULLHANDLE || parent == HWND_DESKTOP ||
        parent == WinQueryDesktopWindow(qoOS2PM.hab, NULLHANDLE)) {
        parentHeight = (int)qoOS2PM.screenHeight;
    } else {
        parentHeight = QoOS2HwndHeight(parent);
    }
    /* Positions anywhere in the int range flip without overflow; PM gets the nearest. */
    return QoClampWide((long long)parentHeight - y - height);
}

void QoOS2SetWindowPos(unsigned long hwnd, unsigned long sibling, int mode) {
    if (sibling == NULLHANDLE) {
        WinSetWindowPos(hwnd, mode == Above ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER);
    } else if (mode == Above) {
        // PM can only insert a window behind another, so "above" takes two steps. From front to
        // back, A S B H first becomes A S H B, then S goes behind H: A H S B.
        WinSetWindowPos(hwnd, sibling, 0, 0, 0, 0, SWP_ZORDER);
        WinSetWindowPos(sibling, hwnd, 0, 0, 0, 0, SWP_ZORDER);
    } else {
        WinSetWindowPos(hwnd, sibling, 0, 0, 0, 0, SWP_ZORDER);
    }
}

int XDestroyWindow(Display *display, Window w) {
    QoNextRequest(display);
    QoOS2Drawable *drawPtr = QoOS2DrawableOf(w);
    QoWindow *winPtr = (QoWindow *)drawPtr->owner;
    // The handle is copied because the record is freed before the native window is destroyed.
    HWND hwnd = drawPtr->handle;
    // The native window may be gone already, for example together with its parent frame, or be
    // marked as not ours to destroy. The record and the map entry go in either case.
    bool destroy = hwnd != NULLHANDLE &&
                   !(winPtr != NULL && (winPtr->flags & QO_DONT_DESTROY_WINDOW)) &&
                   WinIsWindow(qoOS2PM.hab, hwnd);
    if (destroy && WinIsWindowVisible(hwnd) && QoOS2PointerOver(hwnd)) {
        /* The pointer leaves the window for what lies below, as when it is unmapped (events
         * for the window itself are dropped once it is gone). */
        WinShowWindow(hwnd, FALSE);
        QoOS2PointerRecheck();
    }
    if (winPtr != NULL) {
        QoPointerDeadWindow(winPtr);
    }
    // The entry goes before WinDestroyWindow, so messages sent during the destruction no longer
    // find the toolkit window through the map.
    if (hwnd != NULLHANDLE) {
        Kel_HashEntry *hPtr = Kel_FindHashEntry(WindowTable(), (char *)hwnd);
        if (hPtr != NULL) {
            Kel_DeleteHashEntry(hPtr);
        }
    }
    Kel_Free((char *)drawPtr);
    if (destroy) {
        WinDestroyWindow(hwnd);
    }
    return 0;
}

// A toplevel gets MapNotify first and visibility events after it. An inner window gets visibility
// events only if its ancestors up to the toplevel are mapped.
int XMapWindow(Display *display, Window w) {
    QoNextRequest(display);
    QoWindow *winPtr = OwnerOf(w);
    WinShowWindow(HandleOf(w), TRUE);
    winPtr->flags |= QO_MAPPED;
    if (winPtr->flags & QO_TOP_LEVEL) {
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.type = MapNotify;
        event.xmap.serial = display->request;
        event.xmap.send_event = False;
        event.xmap.display = display;
        event.xmap.event = winPtr->window;
        event.xmap.window = winPtr->window;
        event.xmap.override_redirect = winPtr->atts.override_redirect;
        Qo_QueueWindowEvent(&event, KEL_QUEUE_TAIL);
        // Starts another request, since QueueVisibility takes its serial from display->request and
        // its events belong after the MapNotify.
        QoNextRequest(display);
    } else {
        QoWindow *parentPtr = winPtr->parentPtr;
        while (true) {
            // With an unmapped ancestor the window cannot be seen yet. Its event follows when that
            // ancestor is mapped, because QueueVisibility then descends to it.
            if (parentPtr == NULL || !(parentPtr->flags & QO_MAPPED)) {
                return 0;
            }
            if (parentPtr->flags & QO_TOP_LEVEL) {
                break;
            }
            parentPtr = parentPtr->parentPtr;
        }
    }
    QueueVisibility(winPtr);
    MappingChanged(winPtr, HandleOf(w));
    return 0;
}

int XUnmapWindow(Display *display, Window w) {
    QoNextRequest(display);
    QoWindow *winPtr = OwnerOf(w);
    WinShowWindow(HandleOf(w), FALSE);
    winPtr->flags &= ~QO_MAPPED;
    if (winPtr->flags & QO_TOP_LEVEL) {
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.type = UnmapNotify;
        event.xunmap.serial = display->request;
        event.xunmap.send_event = False;
        event.xunmap.display = display;
        event.xunmap.event = winPtr->window;
        event.xunmap.window = winPtr->window;
        event.xunmap.from_configure = False;
        // Handled on the spot, unlike the queued MapNotify, so handlers have run before
        // XUnmapWindow goes on.
        Qo_HandleEvent(&event);
    }
    MappingChanged(winPtr, HandleOf(w));
    return 0;
}

int XMoveResizeWindow(Display *display, Window w, int x, int y, unsigned int width,
                      unsigned int height) {
    QoNextRequest(display);
    PlaceWindow(w, x, y, (int)width, (int)height, 0);
    return 0;
}

// Only the position comes from the caller; the size is the one recorded in winPtr->changes.
int XMoveWindow(Display *display, Window w, int x, int y) {
    QoNextRequest(display);
    QoWindow *winPtr = OwnerOf(w);
    PlaceWindow(w, x, y, winPtr->changes.width, winPtr->changes.height, SWP_NOADJUST);
    return 0;
}

int XResizeWindow(Display *display, Window w, unsigned int width, unsigned int height) {
    QoNextRequest(display);
    HWND hwnd = HandleOf(w);
    SWP pos;
    if (WinQueryWindowPos(hwnd, &pos)) {
        int wasOver = QoOS2PointerOver(hwnd);
        // The top edge stays put, so PM's bottom y has to move. From y 100 and height 50 to height
        // 80, y becomes 100 + 50 - 80 = 70 and the top stays at 150.
        WinSetWindowPos(hwnd, NULLHANDLE, pos.x, pos.y + pos.cy - (LONG)height, (LONG)width,
                        (LONG)height, SWP_MOVE | SWP_SIZE | SWP_NOADJUST);
        LayoutChanged(hwnd, wasOver);
    }
    return 0;
}

int XRaiseWindow(Display *display, Window w) {
    QoNextRequest(display);
    WinSetWindowPos(HandleOf(w), HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
    // Raising can bring the window under the pointer but not take it away, so the state before the
    // call is not needed.
    LayoutChanged(HandleOf(w), 0);
    return 0;
}

int XConfigureWindow(Display *display, Window w, unsigned int valueMask,
                     XWindowChanges *values) {
    QoNextRequest(display);
    QoWindow *winPtr = OwnerOf(w);
    // The geometry is read from winPtr->changes, not from values, so the caller must have stored
    // it there. From values only the sibling and the stack mode are used.
    if (valueMask & (CWX | CWY | CWWidth | CWHeight)) {
        PlaceWindow(w, winPtr->changes.x, winPtr->changes.y, winPtr->changes.width,
                    winPtr->changes.height, 0);
    }
    if (valueMask & CWStackMode) {
        HWND sibling = NULLHANDLE;
        if ((valueMask & CWSibling) && values->sibling != None) {
            sibling = HandleOf(values->sibling);
        }
        QoOS2SetWindowPos(HandleOf(w), sibling, values->stack_mode);
        LayoutChanged(HandleOf(w), 0);
    }
    return 0;
}

/* Fills the whole window with its background pixel, a GPI colour once the window's colormap
 * is selected. */
int XClearWindow(Display *display, Window w) {
    QoNextRequest(display);
    QoWindow *winPtr = OwnerOf(w);
    HWND hwnd = HandleOf(w);
    HPS hps = WinGetPS(hwnd);
    if (hps == NULLHANDLE) {
        return 0;
    }
    SWP pos;
    WinQueryWindowPos(hwnd, &pos);
    // The palette is selected before the colour is set, because the background pixel is to be read
    // against the window's colormap.
    HPAL oldPalette = (HPAL)QoOS2SelectPalette(hps, hwnd, winPtr->atts.colormap);
    LONG oldPattern = GpiQueryPattern(hps);
    GpiSetPattern(hps, PATSYM_SOLID);
    GpiSetColor(hps, (LONG)winPtr->atts.background_pixel);
    POINTL corner = {0, 0};
    GpiMove(hps, &corner);
    // GpiBox includes the corner it is given: a window of 100 by 50 is filled from (0,0) to
    // (99,49).
    corner.x = pos.cx - 1;
    corner.y = pos.cy - 1;
    GpiBox(hps, DRO_FILL, &corner, 0, 0);
    GpiSetPattern(hps, oldPattern);
    if (oldPalette != NULLHANDLE) {
        GpiSelectPalette(hps, oldPalette);
    }
    WinReleasePS(hps);
    return 0;
}

// Only the cursor has a native effect here; other bits of the mask are ignored.
int XChangeWindowAttributes(Display *display, Window w, unsigned long valueMask,
                            XSetWindowAttributes *attributes) {
    QoNextRequest(display);
    if (valueMask & CWCursor) {
        XDefineCursor(display, w, attributes->cursor);
    }
    return 0;
}

// Fills in width and height only; the other results are left as the caller had them.
Status XGetGeometry(Display *display, Drawable d, Window *, int *, int *, unsigned int *widthPtr,
                    unsigned int *heightPtr, unsigned int *, unsigned int *) {
    QoNextRequest(display);
    QoOS2Drawable *drawPtr = QoOS2DrawableOf(d);
    if (drawPtr->kind == QO_WINDOW && drawPtr->handle != NULLHANDLE) {
        SWP pos;
        WinQueryWindowPos(drawPtr->handle, &pos);
        *widthPtr = (unsigned int)pos.cx;
        *heightPtr = (unsigned int)pos.cy;
        return 1;
    }
#ifdef CAPS_COUNT
    if (drawPtr->kind == QO_PIXMAP) {
        BITMAPINFOHEADER2 header;
        // GPI reads cbFix to learn how much of the header it may fill, so it is set before the
        // query.
        header.cbFix = sizeof(header);
        if (!GpiQueryBitmapInfoHeader(drawPtr->handle, &header)) {
            Kel_Panic("XGetGeometry: unable to get bitmap size");
        }
        *widthPtr = header.cx;
        *heightPtr = header.cy;
        return 1;
    }
#endif
    Kel_Panic("XGetGeometry: invalid window");
    return 0;
}

} // extern "C"
