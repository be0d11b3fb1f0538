/* The toolkit as its own window manager: a PM frame around every mapped toplevel, the geometry
 * rules that size and place it, the frame's procedure, states, transients, protocols and
 * colormap windows. */
#include "qoOS2Wm.h"
#include "qoMenu.h"

#include "os2pmsvc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Thread-local state. activateNextFrame is raised and used up within QoWmUpdateWrapper, and
// systemPalette is what QoOS2GetSystemPalette hands out.
struct WmThreadData {
    HPAL systemPalette;
    int initialized;
    int activateNextFrame;
};

Kel_ThreadDataKey wmDataKey;

/* The frame procedure every frame had before it was subclassed (one for the whole process). */
PFNWP oldFrameProc = NULL;

/* Set while PM asks a frame for its tracking limits. */
int inTracking = 0;

WmThreadData *WmState() {
    WmThreadData *tsdPtr = (WmThreadData *)Kel_GetThreadData(&wmDataKey, sizeof(WmThreadData));
    if (!tsdPtr->initialized) {
        tsdPtr->initialized = 1;
    }
    return tsdPtr;
}

/* Increments of 0 are stored as given; the rules compute with at least 1. */
int WidthInc(const QoWmInfo *wmPtr) { return wmPtr->widthInc > 0 ? wmPtr->widthInc : 1; }
// Both increments serve as divisors in MinSize, MaxSize and ConfigureTopLevel, so a stored 0 must
// not get through.
int HeightInc(const QoWmInfo *wmPtr) { return wmPtr->heightInc > 0 ? wmPtr->heightInc : 1; }

/* Gridded while a grid window controls the size and the grid is on: `wm grid` with an empty
 * base turns the grid off but keeps the grid window recorded. */
bool Gridded(const QoWmInfo *wmPtr) {
    return wmPtr->gridWin != NULL && (wmPtr->sizeHintsFlags & QO_P_BASE_SIZE);
}

int ScreenWidth() { return (int)qoOS2PM.screenWidth; }
int ScreenHeight() { return (int)qoOS2PM.screenHeight; }

// The toplevel's own window, which is the client inside the frame. NULLHANDLE until the window has
// been made.
HWND ChildOf(QoWindow *winPtr) {
    return winPtr->window != None ? (HWND)Qo_GetHWND(winPtr->window) : NULLHANDLE;
}

// The real desktop handle, to compare with what WinQueryWindow reports as a parent. That need not
// be the HWND_DESKTOP constant.
HWND DesktopWindow() { return WinQueryDesktopWindow((HAB)qoOS2PM.hab, NULLHANDLE); }

bool IsEmbedded(const QoWindow *winPtr) { return (winPtr->flags & QO_EMBEDDED) != 0; }

// For an embedded toplevel, privatePtr holds the container's PM handle and not a pointer to a
// structure.
HWND ContainerOf(const QoWindow *winPtr) { return (HWND)(uintptr_t)winPtr->privatePtr; }

void UpdateGeometryInfo(ClientData clientData);

/* The window a toplevel moves and activates: its frame, or its own window when it has none
 * (an embedded toplevel leaves its container alone). */
HWND OwnWindow(QoWindow *winPtr) {
    // The test for embedding matters because QoWmUpdateWrapper stores the container as wrapper of
    // an embedded toplevel.
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    if (wmPtr != NULL && wmPtr->wrapper != NULLHANDLE && !IsEmbedded(winPtr)) {
        return wmPtr->wrapper;
    }
    return ChildOf(winPtr);
}

// Copies the geometry from winPtr->changes, so callers update that first. The event is queued and
// handled later, not inside the PM message that caused it.
void GenerateConfigureNotify(QoWindow *winPtr) {
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.type = ConfigureNotify;
    event.xconfigure.serial = winPtr->display->request;
    event.xconfigure.send_event = False;
    event.xconfigure.display = winPtr->display;
    event.xconfigure.event = winPtr->window;
    event.xconfigure.window = winPtr->window;
    event.xconfigure.x = winPtr->changes.x;
    event.xconfigure.y = winPtr->changes.y;
    event.xconfigure.width = winPtr->changes.width;
    event.xconfigure.height = winPtr->changes.height;
    event.xconfigure.border_width = winPtr->changes.border_width;
    event.xconfigure.above = None;
    event.xconfigure.override_redirect = winPtr->atts.override_redirect;
    Qo_QueueWindowEvent(&event, KEL_QUEUE_TAIL);
}

// The flag and the idle call go together. QoWmDeadWindow relies on this to make sure that no
// update runs for a toplevel whose record is gone.
void CancelUpdate(QoWmInfo *wmPtr) {
    if (wmPtr->flags & WM_UPDATE_PENDING) {
        Kel_CancelIdleCall(UpdateGeometryInfo, (ClientData)wmPtr->winPtr);
        wmPtr->flags &= ~WM_UPDATE_PENDING;
    }
}

// Passes on the requested size, not the current one. WinSendMsg returns only after the container
// has dealt with it.
void SendGeometryToContainer(QoWindow *winPtr) {
    HWND container = ContainerOf(winPtr);
    if (container != NULLHANDLE) {
        WinSendMsg(container, QO_EMBED_GEOMETRY, MPFROMLONG(winPtr->reqWidth),
                   MPFROMLONG(winPtr->reqHeight));
    }
}

// Runs when the toplevel asks for a new size. The own frame is adjusted later from an idle call,
// so several requests in a row cost one update.
void TopLevelReqProc(ClientData, Qo_Window qowin) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    if (wmPtr == NULL) {
        return;
    }
    if (IsEmbedded(winPtr)) {
        SendGeometryToContainer(winPtr);
    }
    QoWmScheduleUpdate(wmPtr);
}

const Qo_GeomMgr wmMgrType = {"wm", TopLevelReqProc, NULL};

int IgnoreErrors(ClientData, XErrorEvent *) { return 0; }

void TopLevelEventProc(ClientData clientData, XEvent *eventPtr) {
    QoWindow *winPtr = (QoWindow *)clientData;
    if (eventPtr->type == DestroyNotify) {
        // The native window went away without the toolkit asking for it. The toolkit's side is
        // destroyed too, with errors ignored because requests may now name a window that no longer
        // exists.
        if (!(winPtr->flags & QO_ALREADY_DEAD)) {
            Qo_ErrorHandler handler = Qo_CreateErrorHandler(winPtr->display, -1, -1, -1,
                                                            IgnoreErrors, (ClientData)NULL);
            Qo_DestroyWindow((Qo_Window)winPtr);
            Qo_DeleteErrorHandler(handler);
        }
    } else if (eventPtr->type == ConfigureNotify) {
        if (IsEmbedded(winPtr)) {
            SendGeometryToContainer(winPtr);
        }
    }
}

/* The decoration's total width and height around the client. */
void BorderSizes(QoWindow *winPtr, QoWmInfo *wmPtr) {
    // With a frame in place the decoration is measured, menubar lines included. A frame of 408 by
    // 330 with a client of 400 by 300 gives 8 and 30.
    if (wmPtr->wrapper != NULLHANDLE && !IsEmbedded(winPtr)) {
        SWP pos;
        if (WinQueryWindowPos(wmPtr->wrapper, &pos)) {
            RECTL rect = {0, 0, pos.cx, pos.cy};
            WinCalcFrameRect(wmPtr->wrapper, &rect, TRUE);
            wmPtr->borderWidth = (int)(pos.cx - (rect.xRight - rect.xLeft));
            wmPtr->borderHeight = (int)(pos.cy - (rect.yTop - rect.yBottom));
            return;
        }
    }
    // No frame to measure yet, so the sizes come from the system metrics. The cases must match the
    // border styles that CreateFlagsOf picks, or the first frame is made for the wrong client
    // size.
    if (IsEmbedded(winPtr) || winPtr->atts.override_redirect) {
        wmPtr->borderWidth = wmPtr->borderHeight = 0;
    } else if (wmPtr->masterPtr != NULL && (wmPtr->flags & WM_WIDTH_NOT_RESIZABLE) &&
               (wmPtr->flags & WM_HEIGHT_NOT_RESIZABLE)) {
        wmPtr->borderWidth = 2 * (int)qoOS2PM.dlgFrameWidth;
        wmPtr->borderHeight = 2 * (int)qoOS2PM.dlgFrameHeight + (int)qoOS2PM.titleBarHeight;
    } else {
        // Two borders, and one title bar in the height only: borders of 4 and a title bar of 20
        // give 8 and 28.
        wmPtr->borderWidth = 2 * (int)qoOS2PM.sizeBorderWidth;
        wmPtr->borderHeight = 2 * (int)qoOS2PM.sizeBorderHeight + (int)qoOS2PM.titleBarHeight;
    }
}

// What the frame's current size leaves for the client, after borders, title bar and menubar lines;
// 0 if the frame cannot be queried.
int ClientHeight(HWND frame) {
    SWP pos;
    if (!WinQueryWindowPos(frame, &pos)) {
        return 0;
    }
    RECTL rect = {0, 0, pos.cx, pos.cy};
    WinCalcFrameRect(frame, &rect, TRUE);
    return (int)(rect.yTop - rect.yBottom);
}

/* Places the frame so that its client gets the height asked for, however many lines the
 * menubar takes at the new width. */
void PlaceFrame(QoWmInfo *wmPtr, int x, int y, int width, int height) {
    HWND frame = wmPtr->wrapper;
    // A first guess from the last known decoration. The menubar may wrap differently at the new
    // width, which the loop below finds out.
    int frameHeight = height + wmPtr->borderHeight;
    int frameWidth = width + wmPtr->borderWidth;
    int menuHeight = (int)WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    if (menuHeight <= 0) {
        // A step of at least 1 makes the loop advance even if the system reports no menu height.
        menuHeight = 1;
    }
    for (int tries = 0; tries < 64; tries++) {
        // x and y are the frame's top-left corner in toolkit terms; PM gets the bottom edge.
        WinSetWindowPos(frame, HWND_TOP, x, ScreenHeight() - y - frameHeight, frameWidth,
                        frameHeight, SWP_SIZE | SWP_MOVE | SWP_NOADJUST);
        SWP pos;
        // The frame did not take the height asked for, so measuring further would not converge.
        if (!WinQueryWindowPos(frame, &pos) || pos.cy != frameHeight) {
            return;
        }
        int clientHeight = ClientHeight(frame);
        // The menubar now needs fewer lines. With 300 wanted, a frame of 368 and a client of 320,
        // the frame shrinks by 20 to 348 and is placed one last time.
        if (clientHeight > height) {
            int diff = clientHeight - height;
            frameHeight -= diff;
            // With an offset from the bottom edge the frame's bottom must stay, so y moves down by
            // what the height loses.
            if (wmPtr->flags & WM_NEGATIVE_Y) {
                y += diff;
            }
            WinSetWindowPos(frame, HWND_TOP, x, ScreenHeight() - y - frameHeight, frameWidth,
                            frameHeight, SWP_SIZE | SWP_MOVE | SWP_NOADJUST);
            return;
        }
        if (clientHeight == height) {
            return;
        }
        // The client is too low, so the menubar takes more lines: add one line and measure again.
        // With lines of 20 and a client of 260 instead of 300, two more rounds reach 300.
        frameHeight += menuHeight;
        if (wmPtr->flags & WM_NEGATIVE_Y) {
            y -= menuHeight;
        }
    }
}

/* Gives the toplevel's menubar to its new frame while that still hides, straight from the frame
 * it was in (or from the desktop, where a new bar waits hidden), and sizes the frame so that
 * the client keeps its height below the bar's lines: the bar never shows outside a frame, and
 * the frame shows laid out. */
void AttachMenubar(QoWindow *winPtr, QoWmInfo *wmPtr, HWND frame) {
    int oldFlags = wmPtr->flags;
    // While this flag is set, GetMinMaxInfo does not pin a fixed size and ConfigureTopLevel does
    // not record the new size as one the user chose.
    wmPtr->flags |= WM_FRAME_CHANGE;
    WinSetOwner(wmPtr->menu, frame);
    WinSetParent(wmPtr->menu, frame, FALSE);
    WinSendMsg(frame, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), 0);
    SWP pos;
    if (WinQueryWindowPos(frame, &pos)) {
        // The frame's present top edge is turned back into a toolkit y, so the frame stays where
        // it is while its height grows for the bar.
        PlaceFrame(wmPtr, (int)pos.x, ScreenHeight() - (int)(pos.y + pos.cy),
                   winPtr->changes.width, winPtr->changes.height);
    }
    // Puts back this one bit only. Other flags may have changed while the messages ran and must
    // not be overwritten with the old copy.
    wmPtr->flags = (wmPtr->flags & ~WM_FRAME_CHANGE) | (oldFlags & WM_FRAME_CHANGE);
}

// Turns the recorded geometry (size, grid, offsets) into pels and applies it to the frame or sends
// it to the container. Runs from the idle call or directly through QoWmUpdateGeometryNow.
void UpdateGeometryInfo(ClientData clientData) {
    QoWindow *winPtr = (QoWindow *)clientData;
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    if (wmPtr == NULL) {
        return;
    }
    // Cleared first, so a request made while this runs can schedule a new update.
    wmPtr->flags &= ~WM_UPDATE_PENDING;
    // A minimised or maximised frame keeps the size PM gave it. ConfigureTopLevel schedules
    // another update when the frame returns to the normal state.
    if (wmPtr->wrapper != NULLHANDLE && !IsEmbedded(winPtr) &&
        (WinQueryWindowULong(wmPtr->wrapper, QWL_STYLE) & (WS_MINIMIZED | WS_MAXIMIZED))) {
        return;
    }
    BorderSizes(winPtr, wmPtr);
    int width, height;
    // -1 means no size was set by user or program: the toplevel follows the size its contents
    // request.
    if (wmPtr->width == -1) {
        width = winPtr->reqWidth;
    } else if (Gridded(wmPtr)) {
        // The requested size stands for reqGridWidth units. With reqWidth 200, 20 units and an
        // increment of 8, a width of 30 units gives 200 + 10 * 8 = 280 pels.
        width = winPtr->reqWidth + (wmPtr->width - wmPtr->reqGridWidth) * WidthInc(wmPtr);
    } else {
        width = wmPtr->width;
    }
    if (width <= 0) {
        width = 1;
    }
    if (wmPtr->height == -1) {
        height = winPtr->reqHeight;
    } else if (Gridded(wmPtr)) {
        height = winPtr->reqHeight + (wmPtr->height - wmPtr->reqGridHeight) * HeightInc(wmPtr);
    } else {
        height = wmPtr->height;
    }
    if (height <= 0) {
        height = 1;
    }
    // A negative x is the gap between the frame's right edge and the screen's. On a screen 1024
    // wide, a gap of 10, a width of 200 and a border of 8 give 1024 - 10 - 208 = 806.
    int x = (wmPtr->flags & WM_NEGATIVE_X)
                ? ScreenWidth() - wmPtr->x - (width + wmPtr->borderWidth)
                : wmPtr->x;
    int y = (wmPtr->flags & WM_NEGATIVE_Y)
                ? ScreenHeight() - wmPtr->y - (height + wmPtr->borderHeight)
                : wmPtr->y;
    // The container is a window of this same application, so its size is asked for through the
    // toolkit's geometry management. The place is the container's business, hence 0,0.
    if (IsEmbedded(winPtr) && (winPtr->flags & QO_BOTH_HALVES)) {
        wmPtr->x = wmPtr->y = 0;
        wmPtr->flags &= ~(WM_NEGATIVE_X | WM_NEGATIVE_Y);
        Qo_Window other = QopGetOtherWindow((Qo_Window)winPtr);
        if (other != NULL) {
            Qo_GeometryRequest(other, width, height);
        }
        return;
    }
    // Only the size is compared. A caller that changed nothing but the position must set
    // WM_FORCE_UPDATE, or the update ends here.
    if (!(wmPtr->flags & WM_FORCE_UPDATE) && width == wmPtr->configWidth &&
        height == wmPtr->configHeight) {
        return;
    }
    wmPtr->flags &= ~WM_FORCE_UPDATE;
    wmPtr->configWidth = width;
    wmPtr->configHeight = height;
    // QoWmUpdateWrapper wants just the numbers for a frame that does not exist yet, so they go
    // into changes and no window is touched.
    if (wmPtr->flags & WM_CREATING) {
        winPtr->changes.x = x;
        winPtr->changes.y = y;
        winPtr->changes.width = width;
        winPtr->changes.height = height;
        return;
    }
    // Marks the following changes of the frame as the toolkit's own, so that ConfigureTopLevel
    // does not take them for the user's.
    wmPtr->flags |= WM_FRAME_CHANGE;
    if (IsEmbedded(winPtr)) {
        HWND container = ContainerOf(winPtr);
        if (container != NULLHANDLE) {
            WinSendMsg(container, QO_EMBED_GEOMETRY, MPFROMLONG(width), MPFROMLONG(height));
        }
    } else if (wmPtr->wrapper != NULLHANDLE) {
        PlaceFrame(wmPtr, x, y, width, height);
    }
    if (!(wmPtr->flags & WM_NEVER_MAPPED) && wmPtr->wrapper != NULLHANDLE) {
        WinSendMsg(wmPtr->wrapper, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), 0);
    }
    wmPtr->flags &= ~WM_FRAME_CHANGE;
}

/* The effective size limits; both are in grid units when gridded. */
void MinSize(QoWmInfo *wmPtr, int *widthPtr, int *heightPtr) {
    QoWindow *winPtr = wmPtr->winPtr;
    // The border fields hold -1 until BorderSizes or PM's reports fill them; that counts as no
    // border.
    int border = wmPtr->borderWidth > 0 ? wmPtr->borderWidth : 0;
    int borderY = wmPtr->borderHeight > 0 ? wmPtr->borderHeight : 0;
    int w = wmPtr->defMinWidth - border, h = wmPtr->defMinHeight - borderY;
    if (Gridded(wmPtr)) {
        // The part of the requested size that is not grid cells: 210 pels with 20 units of 8 leave
        // a base of 50.
        int base = winPtr->reqWidth - wmPtr->reqGridWidth * WidthInc(wmPtr);
        // Rounds up, so the limit in units is never smaller than the limit in pels: 62 pels at 8
        // per unit give (62 + 7) / 8 = 8 units. With a default minimum of 0 the value is below 1
        // and minWidth decides.
        w = (w - (base > 0 ? base : 0) + WidthInc(wmPtr) - 1) / WidthInc(wmPtr);
        base = winPtr->reqHeight - wmPtr->reqGridHeight * HeightInc(wmPtr);
        h = (h - (base > 0 ? base : 0) + HeightInc(wmPtr) - 1) / HeightInc(wmPtr);
    }
    *widthPtr = wmPtr->minWidth > w ? wmPtr->minWidth : w;
    *heightPtr = wmPtr->minHeight > h ? wmPtr->minHeight : h;
}

// An explicit maximum is returned as it was set. Without one, the largest client is the default
// maximum less the decoration, in grid units when gridded.
void MaxSize(QoWmInfo *wmPtr, int *widthPtr, int *heightPtr) {
    QoWindow *winPtr = wmPtr->winPtr;
    int border = wmPtr->borderWidth > 0 ? wmPtr->borderWidth : 0;
    int borderY = wmPtr->borderHeight > 0 ? wmPtr->borderHeight : 0;
    if (wmPtr->maxWidth > 0) {
        *widthPtr = wmPtr->maxWidth;
    } else {
        int w = wmPtr->defMaxWidth - border;
        if (Gridded(wmPtr)) {
            // Units beyond the requested size, plus the requested units. A default of 1024 with
            // border 8, reqWidth 200, 20 units and an increment of 8 gives (1016 - 200) / 8 + 20 =
            // 122.
            w = (w - winPtr->reqWidth) / WidthInc(wmPtr) + wmPtr->reqGridWidth;
        }
        *widthPtr = w;
    }
    if (wmPtr->maxHeight > 0) {
        *heightPtr = wmPtr->maxHeight;
    } else {
        int h = wmPtr->defMaxHeight - borderY;
        if (Gridded(wmPtr)) {
            h = (h - winPtr->reqHeight) / HeightInc(wmPtr) + wmPtr->reqGridHeight;
        }
        *heightPtr = h;
    }
}

/* The limits PM keeps a move or size of the frame in. */
void GetMinMaxInfo(HWND hwnd, QoWmInfo *wmPtr, PTRACKINFO infoPtr) {
    QoWindow *winPtr = wmPtr->winPtr;
    infoPtr->cxBorder = infoPtr->cyBorder = 4;
    infoPtr->cxGrid = infoPtr->cyGrid = 1;
    infoPtr->cxKeyboard = infoPtr->cyKeyboard = 8;
    SWP pos;
    // The tracking rectangle starts as the frame's present place in PM screen coordinates.
    if (WinQueryWindowPos(hwnd, &pos)) {
        infoPtr->rclTrack.xLeft = pos.x;
        infoPtr->rclTrack.yBottom = pos.y;
        infoPtr->rclTrack.xRight = pos.x + pos.cx;
        infoPtr->rclTrack.yTop = pos.y + pos.cy;
    }
    infoPtr->rclBoundary.xLeft = 0;
    infoPtr->rclBoundary.yBottom = 0;
    infoPtr->rclBoundary.xRight = ScreenWidth();
    infoPtr->rclBoundary.yTop = ScreenHeight();
    // The defaults are set again each time, before MinSize and MaxSize read them, so they follow
    // the current screen size.
    wmPtr->defMinWidth = wmPtr->defMinHeight = 0;
    wmPtr->defMaxWidth = ScreenWidth();
    wmPtr->defMaxHeight = ScreenHeight();
    int minW, minH, maxW, maxH;
    MinSize(wmPtr, &minW, &minH);
    MaxSize(wmPtr, &maxW, &maxH);
    int border = wmPtr->borderWidth > 0 ? wmPtr->borderWidth : 0;
    int borderY = wmPtr->borderHeight > 0 ? wmPtr->borderHeight : 0;
    // MinSize and MaxSize answered in grid units, while PM wants the size of the whole frame in
    // pels. A base of 50, a border of 8 and a minimum of 10 units of 8 give 58 + 80 = 138.
    if (Gridded(wmPtr)) {
        int base = winPtr->reqWidth - wmPtr->reqGridWidth * WidthInc(wmPtr);
        base = (base > 0 ? base : 0) + border;
        infoPtr->ptlMinTrackSize.x = base + minW * WidthInc(wmPtr);
        infoPtr->ptlMaxTrackSize.x = base + maxW * WidthInc(wmPtr);
        base = winPtr->reqHeight - wmPtr->reqGridHeight * HeightInc(wmPtr);
        base = (base > 0 ? base : 0) + borderY;
        infoPtr->ptlMinTrackSize.y = base + minH * HeightInc(wmPtr);
        infoPtr->ptlMaxTrackSize.y = base + maxH * HeightInc(wmPtr);
    } else {
        infoPtr->ptlMinTrackSize.x = minW + border;
        infoPtr->ptlMaxTrackSize.x = maxW + border;
        infoPtr->ptlMinTrackSize.y = minH + borderY;
        infoPtr->ptlMaxTrackSize.y = maxH + borderY;
    }
    // A size that may not be changed has equal minimum and maximum. The toolkit's own changes run
    // under WM_FRAME_CHANGE and are let through, otherwise the program could not resize such a
    // toplevel either.
    if (!(wmPtr->flags & WM_FRAME_CHANGE)) {
        if (wmPtr->flags & WM_WIDTH_NOT_RESIZABLE) {
            infoPtr->ptlMinTrackSize.x = infoPtr->ptlMaxTrackSize.x = winPtr->changes.width + border;
        }
        if (wmPtr->flags & WM_HEIGHT_NOT_RESIZABLE) {
            infoPtr->ptlMinTrackSize.y = infoPtr->ptlMaxTrackSize.y =
                winPtr->changes.height + borderY;
        }
    }
}

// The pointer in the frame's window words is believed only if the toplevel names this frame as its
// wrapper. A frame being set up, replaced or destroyed therefore yields NULL and its messages take
// the plain path.
QoWindow *FrameToplevel(HWND frame) {
    QoWindow *winPtr = (QoWindow *)WinQueryWindowPtr(frame, QWL_USER);
    return (winPtr != NULL && winPtr->wmInfoPtr != NULL && winPtr->wmInfoPtr->wrapper == frame)
               ? winPtr
               : NULL;
}

/* PM moved, sized, showed, hid, minimised or maximised the frame. */
void ConfigureTopLevel(HWND frame, PSWP pos) {
    QoWindow *winPtr = FrameToplevel(frame);
    if (winPtr == NULL || winPtr->window == None) {
        return;
    }
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    ULONG style = WinQueryWindowULong(frame, QWL_STYLE);
    int state;
    // Visibility is tested first: a hidden frame counts as withdrawn even if it is also marked
    // maximised or minimised.
    if (!(style & WS_VISIBLE)) {
        state = WithdrawnState;
    } else if (style & WS_MAXIMIZED) {
        state = QO_ZOOM_STATE;
    } else if (style & WS_MINIMIZED) {
        state = IconicState;
    } else {
        state = NormalState;
    }
    ULONG fl = pos->fl;
    bool mappedNow = false;
    // The stored state is the last one the toplevel was told. QopWmSetState leaves it alone for a
    // framed toplevel, so that the difference is noticed here and the client gets mapped or
    // unmapped.
    if (state != wmPtr->hints.initial_state) {
        wmPtr->hints.initial_state = state;
        switch (state) {
        case WithdrawnState:
        case IconicState:
            XUnmapWindow(winPtr->display, winPtr->window);
            break;
        case NormalState:
            // Geometry updates were skipped while the frame was minimised or maximised, so one is
            // scheduled to catch up.
            QoWmScheduleUpdate(wmPtr);
            /* fall through */
        case QO_ZOOM_STATE:
            XMapWindow(winPtr->display, winPtr->window);
            // A size or place that comes with a change of state is not a choice by the user and
            // must not be recorded as one below.
            fl &= ~(SWP_SIZE | SWP_MOVE);
            mappedNow = true;
            break;
        }
    }
    if (state != NormalState && state != QO_ZOOM_STATE) {
        return;
    }
    // Goes in as the frame's rectangle and comes back as the client's, both in PM screen
    // coordinates.
    RECTL rect = {pos->x, pos->y, pos->x + pos->cx, pos->y + pos->cy};
    WinCalcFrameRect(frame, &rect, TRUE);
    int width = (int)(rect.xRight - rect.xLeft);
    int height = (int)(rect.yTop - rect.yBottom);
    /* PM reports every change of the frame, its z-order too: ConfigureNotify only tells a new
     * place or size, and the first one after the window appears. */
    bool changed = mappedNow || winPtr->changes.x != (int)rect.xLeft ||
                   winPtr->changes.y != ScreenHeight() - (int)rect.yTop ||
                   winPtr->changes.width != width || winPtr->changes.height != height;
    // changes holds the client's place on the screen, while wmPtr->x and y, set at the end, hold
    // the frame's.
    winPtr->changes.x = (int)rect.xLeft;
    winPtr->changes.y = ScreenHeight() - (int)rect.yTop;
    winPtr->changes.width = width;
    winPtr->changes.height = height;
    wmPtr->borderWidth = (int)pos->cx - width;
    wmPtr->borderHeight = (int)pos->cy - height;
    // The client is a child of the frame, so its place is given relative to the frame's
    // bottom-left corner.
    WinSetWindowPos(ChildOf(winPtr), NULLHANDLE, rect.xLeft - pos->x, rect.yBottom - pos->y,
                    width, height, SWP_SIZE | SWP_MOVE | SWP_NOADJUST);
    // Queued after changes has been updated, because the event copies its values from there.
    if (changed) {
        GenerateConfigureNotify(winPtr);
    }
    // The maximised size is not stored, so the normal size is still known when the frame is
    // restored.
    if (state == QO_ZOOM_STATE) {
        return;
    }
    if (!(wmPtr->flags & WM_FRAME_CHANGE)) {
        if (fl & SWP_SIZE) {
            // A toplevel that follows its contents (-1) goes on doing so as long as the frame
            // still has the requested size. Only a different size is taken as the user's choice.
            if (!(wmPtr->width == -1 && width == winPtr->reqWidth &&
                  height == winPtr->reqHeight)) {
                if (Gridded(wmPtr)) {
                    // The reverse of the step in UpdateGeometryInfo: 280 pels with reqWidth 200,
                    // 20 units and an increment of 8 give 20 + 80 / 8 = 30 units.
                    int w = wmPtr->reqGridWidth + (width - winPtr->reqWidth) / WidthInc(wmPtr);
                    int h = wmPtr->reqGridHeight + (height - winPtr->reqHeight) / HeightInc(wmPtr);
                    wmPtr->width = w > 0 ? w : 0;
                    wmPtr->height = h > 0 ? h : 0;
                } else {
                    wmPtr->width = width;
                    wmPtr->height = height;
                }
            }
            // Remembers that the frame already has this size, so the next UpdateGeometryInfo does
            // not place it again for nothing.
            wmPtr->configWidth = width;
            wmPtr->configHeight = height;
        }
        if (fl & SWP_MOVE) {
            // After a move by the user the offsets count from the top-left corner, whatever the
            // geometry string said before.
            wmPtr->flags &= ~(WM_NEGATIVE_X | WM_NEGATIVE_Y);
        }
    }
    // Keeps the stored offset in step with the frame, from whichever edge it counts. A frame at
    // 806, 208 wide, on a screen of 1024 is 10 from the right.
    wmPtr->x = (wmPtr->flags & WM_NEGATIVE_X)
                   ? ScreenWidth() - (int)pos->x - width - wmPtr->borderWidth
                   : (int)pos->x;
    // An offset from the bottom is PM's own y, since PM counts upwards from the screen's bottom
    // edge.
    wmPtr->y = (wmPtr->flags & WM_NEGATIVE_Y)
                   ? (int)pos->y
                   : ScreenHeight() - (int)pos->y - height - wmPtr->borderHeight;
}

// The fallback serves messages that arrive before the first subclassing has stored the old
// procedure.
MRESULT CallOld(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return oldFrameProc != NULL ? oldFrameProc(hwnd, msg, mp1, mp2)
                                : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The native menus see a message first, then the cases here. Other messages are offered to the
// toolkit's event translation under the client's handle, and what that does not take goes to the
// old procedure.
MRESULT EXPENTRY WmFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    MRESULT result = 0;
    {
        /* The native menus take the menubar's messages first. */
        unsigned long h = hwnd, m = msg;
        void *p1 = mp1, *p2 = mp2, *answer = NULL;
        if (QoOS2HandleMenuEvent(&h, &m, &p1, &p2, &answer)) {
            return (MRESULT)answer;
        }
    }
    // NULL while the frame has no toplevel, before setup is complete or once it is being
    // destroyed. The cases that need the record check for it.
    QoWindow *winPtr = FrameToplevel(hwnd);
    switch (msg) {
    case WM_SETFOCUS:
        // The low half of mp2 says whether the focus is gained. Losing it is answered here without
        // the old procedure.
        result = SHORT1FROMMP(mp2) ? CallOld(hwnd, msg, mp1, mp2) : 0;
        break;
    case WM_ERASEBACKGROUND:
        result = 0;
        break;
    // These go straight to the frame's old procedure and, unlike the default case, are not offered
    // to Qo_TranslateOS2Event.
    case WM_CLOSE:
    case WM_MOUSEMOVE:
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    case WM_BUTTON2DBLCLK:
    case WM_BUTTON3DOWN:
    case WM_BUTTON3UP:
    case WM_BUTTON3DBLCLK:
        result = CallOld(hwnd, msg, mp1, mp2);
        break;
    case WM_FOCUSCHANGE:
        // A frame that gains the focus comes to the top, unless the flags in the upper half of mp2
        // say that focus or stacking should stay.
        if (SHORT1FROMMP(mp2) &&
            !(SHORT2FROMMP(mp2) & (FC_NOSETFOCUS | FC_NOBRINGTOTOP | FC_NOLOSEFOCUS))) {
            WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
        }
        result = CallOld(hwnd, msg, mp1, mp2);
        break;
    case WM_QUERYTRACKINFO:
        if (winPtr == NULL) {
            result = CallOld(hwnd, msg, mp1, mp2);
            break;
        } else {
            inTracking = 1;
            // Events may be serviced while the limits are worked out; the previous mode is put
            // back right after.
            int oldMode = Kel_SetServiceMode(KEL_SERVICE_ALL);
            GetMinMaxInfo(hwnd, winPtr->wmInfoPtr, (PTRACKINFO)PVOIDFROMMP(mp2));
            Kel_SetServiceMode(oldMode);
            inTracking = 0;
            // A nonzero answer tells PM to go on with the tracking, using the limits just filled
            // in.
            result = MRFROMLONG(1);
        }
        break;
    case WM_ADJUSTFRAMEPOS: {
        PSWP swp = (PSWP)PVOIDFROMMP(mp1);
        // Holds new sizes within the same limits as tracking by mouse. Minimising and maximising
        // are left out because their sizes are PM's.
        if (winPtr != NULL && swp != NULL && (swp->fl & SWP_SIZE) &&
            !(swp->fl & (SWP_MINIMIZE | SWP_MAXIMIZE))) {
            TRACKINFO info;
            memset(&info, 0, sizeof(info));
            GetMinMaxInfo(hwnd, winPtr->wmInfoPtr, &info);
            info.fs = TF_MOVE;
            // The top edge is kept, since PM's y is the bottom and a corrected height would
            // otherwise shift the title bar. With y 100, height 50 and a minimum of 80, the top is
            // 150, so y becomes 70.
            LONG top = swp->y + swp->cy;
            if (swp->cx < info.ptlMinTrackSize.x) {
                swp->cx = info.ptlMinTrackSize.x;
            }
            if (swp->cx > info.ptlMaxTrackSize.x) {
                swp->cx = info.ptlMaxTrackSize.x;
            }
            if (swp->cy < info.ptlMinTrackSize.y) {
                swp->cy = info.ptlMinTrackSize.y;
            }
            if (swp->cy > info.ptlMaxTrackSize.y) {
                swp->cy = info.ptlMaxTrackSize.y;
            }
            if (swp->y + swp->cy != top) {
                swp->y = top - swp->cy;
                swp->fl |= SWP_MOVE;
            }
        }
        result = CallOld(hwnd, msg, mp1, mp2);
        break;
    }
    case WM_REALIZEPALETTE:
        QoWmInstallColormaps(hwnd, WinQueryActiveWindow(HWND_DESKTOP) == hwnd);
        // Pixels drawn under the former palette may now show other colours, so the frame and its
        // contents are drawn again.
        WinInvalidateRect(hwnd, NULL, TRUE);
        result = 0;
        break;
    case WM_WINDOWPOSCHANGED:
        if (winPtr != NULL) {
            // mp1 points to two SWP records, the new one first and the old one second.
            PSWP pair = (PSWP)PVOIDFROMMP(mp1);
            // Comes before the pointer check, so that crossings are worked out against the new
            // geometry and follow the ConfigureNotify.
            ConfigureTopLevel(hwnd, pair);
            /* The new and the old place of the frame (PM reports both). */
            RECTL now = {pair[0].x, pair[0].y, pair[0].x + pair[0].cx, pair[0].y + pair[0].cy};
            RECTL before = {pair[1].x, pair[1].y, pair[1].x + pair[1].cx,
                            pair[1].y + pair[1].cy};
            if (QoOS2PointerInRect(&now) || QoOS2PointerInRect(&before)) {
                QoOS2PointerRecheck();
            }
        }
        result = CallOld(hwnd, msg, mp1, mp2);
        break;
    default:
        // The message goes in under the client's handle, because the toolkit knows the toplevel by
        // that window and not by its frame.
        if (winPtr == NULL || winPtr->window == None ||
            !Qo_TranslateOS2Event(ChildOf(winPtr), msg, mp1, mp2, (void **)&result)) {
            result = CallOld(hwnd, msg, mp1, mp2);
        }
        break;
    }
    // Handles the events just queued. This keeps the toolkit responsive while PM runs a loop of
    // its own, as it does when the user drags a frame.
    Kel_ServiceAll();
    return result;
}

/* An embedded toplevel's window learns its new place from the container's side. */
MRESULT EXPENTRY EmbeddedTopLevelProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // Only the report of a new place is handled here; other messages keep the behaviour of an
    // ordinary child window.
    if (msg != WM_WINDOWPOSCHANGED) {
        return QoOS2ChildProc(hwnd, msg, mp1, mp2);
    }
    QoWindow *winPtr = (QoWindow *)Qo_HWNDToWindow(hwnd);
    PSWP pos = (PSWP)PVOIDFROMMP(mp1);
    if (winPtr != NULL && pos != NULL) {
        // The old values are copied whole, so that the test below can tell a real change from a
        // repeated placement.
        XWindowChanges old = winPtr->changes;
        // PM fills in the size and the position for the bits that are set, so the other half is
        // not taken over.
        if (pos->fl & SWP_SIZE) {
            winPtr->changes.width = (int)pos->cx;
            winPtr->changes.height = (int)pos->cy;
        }
        if (pos->fl & SWP_MOVE) {
            winPtr->changes.x = (int)pos->x;
            // The same flip as for placing, used the other way round: PM's bottom y within the
            // container becomes a toolkit y.
            winPtr->changes.y = QoOS2TranslateY(hwnd, (int)pos->y, (int)pos->cy);
        }
        /* The container places the window after every request it gets; only a change is news
         * (the ConfigureNotify becomes a request again). */
        if (old.x != winPtr->changes.x || old.y != winPtr->changes.y ||
            old.width != winPtr->changes.width || old.height != winPtr->changes.height) {
            GenerateConfigureNotify(winPtr);
        }
    }
    Kel_ServiceAll();
    return 0;
}

/* The frame-creation flags by the toplevel's kind. */
ULONG CreateFlagsOf(QoWindow *winPtr, QoWmInfo *wmPtr) {
    // Menus and similar windows get a bare frame: no title, no border and no entry in the task
    // list.
    if (winPtr->atts.override_redirect) {
        return FCF_NOBYTEALIGN | FCF_NOMOVEWITHOWNER;
    }
    if (wmPtr->masterPtr != NULL) {
        // Transients have no system menu, no size buttons and no task list entry. The dialog
        // border is for those fixed in both directions; one resizable side is enough for the
        // sizing border.
        if ((wmPtr->flags & WM_WIDTH_NOT_RESIZABLE) && (wmPtr->flags & WM_HEIGHT_NOT_RESIZABLE)) {
            return FCF_TITLEBAR | FCF_DLGBORDER | FCF_NOBYTEALIGN | FCF_NOMOVEWITHOWNER;
        }
        return FCF_TITLEBAR | FCF_SIZEBORDER | FCF_NOBYTEALIGN | FCF_NOMOVEWITHOWNER;
    }
    return FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON |
           FCF_TASKLIST | FCF_NOBYTEALIGN;
}

// Falls back to the window's name and converts from UTF-8 to the system encoding for PM. It
// initialises dsPtr, and the caller must free it.
void SystemTitle(QoWmInfo *wmPtr, Kel_DString *dsPtr) {
    const char *title = wmPtr->title != NULL ? wmPtr->title : wmPtr->winPtr->nameUid;
    Kel_DStringInit(dsPtr);
    Kel_UtfToExternalDString(NULL, title != NULL ? title : "", -1, dsPtr);
}

// The state of a transient, saved before its master's old frame goes and put back before the
// transient gets its own new frame.
struct TransientState {
    QoWindow *winPtr;
    int state;
};

} // namespace

extern "C" {

// Keeps at most one idle call pending per toplevel. Before the first map nothing is scheduled,
// because QoWmUpdateWrapper computes the geometry itself.
void QoWmScheduleUpdate(QoWmInfo *wmPtr) {
    if (!(wmPtr->flags & (WM_NEVER_MAPPED | WM_UPDATE_PENDING))) {
        Kel_DoWhenIdle(UpdateGeometryInfo, (ClientData)wmPtr->winPtr);
        wmPtr->flags |= WM_UPDATE_PENDING;
    }
}

// Drops the pending idle call before running the update directly, so the same work is not done
// twice.
void QoWmUpdateGeometryNow(QoWindow *winPtr) {
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    if (wmPtr != NULL) {
        CancelUpdate(wmPtr);
        UpdateGeometryInfo((ClientData)winPtr);
    }
}

void QoWmGetMinSize(QoWmInfo *wmPtr, int *widthPtr, int *heightPtr) {
    MinSize(wmPtr, widthPtr, heightPtr);
}

void QoWmGetMaxSize(QoWmInfo *wmPtr, int *widthPtr, int *heightPtr) {
    MaxSize(wmPtr, widthPtr, heightPtr);
}

// Sets up the record of a new toplevel with nothing shown yet. The frame comes later, from
// QoWmMapWindow through QoWmUpdateWrapper.
void QoWmNewWindow(QoWindow *winPtr) {
    QoWmInfo *wmPtr = (QoWmInfo *)Kel_Alloc(sizeof(QoWmInfo));
    memset(wmPtr, 0, sizeof(*wmPtr));
    wmPtr->winPtr = winPtr;
    wmPtr->hints.flags = InputHint | StateHint;
    wmPtr->hints.input = True;
    wmPtr->hints.initial_state = NormalState;
    wmPtr->defMaxWidth = ScreenWidth();
    wmPtr->defMaxHeight = ScreenHeight();
    wmPtr->minWidth = wmPtr->minHeight = 1;
    wmPtr->widthInc = wmPtr->heightInc = 1;
    wmPtr->minAspect.x = wmPtr->minAspect.y = 1;
    wmPtr->maxAspect.x = wmPtr->maxAspect.y = 1;
    wmPtr->reqGridWidth = wmPtr->reqGridHeight = -1;
    wmPtr->gravity = NorthWestGravity;
    // -1 lets the size follow what the contents request, until a geometry string or the user sets
    // one.
    wmPtr->width = wmPtr->height = -1;
    wmPtr->x = winPtr->changes.x;
    wmPtr->y = winPtr->changes.y;
    // Not measured yet; the size rules read -1 as no border.
    wmPtr->borderWidth = wmPtr->borderHeight = -1;
    // Computed sizes are at least 1, so -1 matches none of them and the first update is not
    // skipped as unchanged.
    wmPtr->configWidth = wmPtr->configHeight = -1;
    wmPtr->flags = WM_NEVER_MAPPED;
    // The display's list of toplevels is how the transients of a master are found, in
    // QoWmUpdateWrapper and QoWmDeadWindow.
    wmPtr->nextPtr = winPtr->dispPtr->firstWmPtr;
    winPtr->dispPtr->firstWmPtr = wmPtr;
    winPtr->wmInfoPtr = wmPtr;
    // From here on the toplevel's structure events arrive at TopLevelEventProc, and requests for a
    // new size go through wmMgrType to TopLevelReqProc.
    Qo_CreateEventHandler((Qo_Window)winPtr, StructureNotifyMask, TopLevelEventProc,
                          (ClientData)winPtr);
    Qo_ManageGeometry((Qo_Window)winPtr, &wmMgrType, (ClientData)0);
}

// Makes a new frame (or takes the container), moves the client and the menubar into it, disposes
// of the old frame, then applies the wanted state and rebuilds the frames of transients. Runs at
// the first map and again whenever the decoration or the master changes.
void QoWmUpdateWrapper(QoWindow *winPtr) {
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    if (wmPtr == NULL) {
        return;
    }
    Qo_MakeWindowExist((Qo_Window)winPtr);
    if (winPtr->flags & QO_ALREADY_DEAD) {
        return;
    }
    HWND child = ChildOf(winPtr);
    HWND desktop = DesktopWindow();
    HWND frame;
    if (IsEmbedded(winPtr)) {
        frame = ContainerOf(winPtr);
        if (frame == NULLHANDLE) {
            Kel_Panic("UpdateWrapper: Cannot find container window");
        }
        if (!WinIsWindow((HAB)qoOS2PM.hab, frame)) {
            /* A script may destroy the container before the toplevel is first mapped: the
             * toplevel then has no place to show and stays unmapped. */
            wmPtr->wrapper = NULLHANDLE;
            return;
        }
        // For an embedded toplevel the wrapper is the container, which belongs to someone else;
        // later code tests IsEmbedded before moving or destroying it.
        wmPtr->wrapper = frame;
    } else {
        wmPtr->createFlags = CreateFlagsOf(winPtr, wmPtr);
        wmPtr->style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
        // With these flags UpdateGeometryInfo computes place and size into winPtr->changes without
        // touching a window, even if the size is the one last used.
        wmPtr->flags |= WM_CREATING | WM_FORCE_UPDATE;
        UpdateGeometryInfo((ClientData)winPtr);
        wmPtr->flags &= ~(WM_CREATING | WM_FORCE_UPDATE);
        // The decoration is added because PM is given the frame's outer size: a client of 400 by
        // 300 with 8 and 28 around it makes a frame of 408 by 328.
        int width = winPtr->changes.width + wmPtr->borderWidth;
        int height = winPtr->changes.height + wmPtr->borderHeight;
        LONG x = winPtr->changes.x;
        LONG y = ScreenHeight() - winPtr->changes.y - height;
        // The shell chooses the place only at the first map, and only if neither user nor program
        // asked for one. A rebuilt frame returns to its old place.
        if (!(wmPtr->sizeHintsFlags & (QO_US_POSITION | QO_P_POSITION)) &&
            (wmPtr->flags & WM_NEVER_MAPPED)) {
            SWP shell;
            /* The shell's suggestion is the frame's bottom-left corner in PM's coordinates. */
            if (WinQueryTaskSizePos((HAB)qoOS2PM.hab, 0, &shell) == 0) {
                x = shell.x;
                y = shell.y;
            }
        }
        FRAMECDATA data;
        memset(&data, 0, sizeof(data));
        data.cb = sizeof(data);
        data.flCreateFlags = wmPtr->createFlags;
        Kel_DString title;
        SystemTitle(wmPtr, &title);
        // The style lacks WS_VISIBLE, so the frame stays hidden while it is being filled;
        // QopWmSetState shows it.
        frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, Kel_DStringValue(&title), wmPtr->style, x,
                                y, width, height, NULLHANDLE, HWND_TOP, 1, &data, NULL);
        Kel_DStringFree(&title);
        if (frame == NULLHANDLE) {
            return;
        }
        wmPtr->wrapper = frame;
        PFNWP previous = WinSubclassWindow(frame, WmFrameProc);
        // Stored once, as the frames share one class procedure. The second test keeps WmFrameProc
        // from being recorded as its own predecessor, which would make CallOld recurse without
        // end.
        if (oldFrameProc == NULL && previous != WmFrameProc) {
            oldFrameProc = previous;
        }
        WinSendMsg(frame, WM_UPDATEFRAME, MPFROMLONG(wmPtr->createFlags), 0);
        // From now on FrameToplevel finds the toplevel. Until this line the frame's messages are
        // treated as those of a frame without an owner.
        WinSetWindowPtr(frame, QWL_USER, (PVOID)winPtr);
        QoInstallFrameMenu((Qo_Window)winPtr);
    }
    if (IsEmbedded(winPtr)) {
        WinSubclassWindow(child, EmbeddedTopLevelProc);
    }
    // Read before the client moves, since this is the way to the old frame that has to be
    // destroyed.
    HWND oldParent = WinQueryWindow(child, QW_PARENT);
    // The client leaves the old frame first. PM destroys children along with their parent, so it
    // would otherwise go down with it.
    WinSetParent(child, frame, TRUE);
    /* The frame still hides: no change of its place is news to the toplevel until it shows. */
    int state = wmPtr->hints.initial_state;
    wmPtr->hints.initial_state = WithdrawnState;
    if (wmPtr->menu != NULLHANDLE && !IsEmbedded(winPtr)) {
        AttachMenubar(winPtr, wmPtr, frame);
    }
    TransientState *saved = NULL;
    int numSaved = 0;
    // Only a former frame passes: not the desktop under either name, and not the container the
    // client is in already.
    if (oldParent != NULLHANDLE && oldParent != desktop && oldParent != frame &&
        oldParent != HWND_DESKTOP) {
        // Cuts the link, so that messages sent during the destruction are not taken for changes of
        // the toplevel.
        WinSetWindowPtr(oldParent, QWL_USER, NULL);
        if (wmPtr->numTransients > 0) {
            saved = (TransientState *)Kel_Alloc(
                (unsigned)(wmPtr->numTransients * sizeof(TransientState)));
            // Collects the transients already shown once, with the states they have now. Those
            // never mapped have no frame to rebuild.
            for (QoWmInfo *p = winPtr->dispPtr->firstWmPtr; p != NULL; p = p->nextPtr) {
                if (p->masterPtr == winPtr && !(p->flags & WM_NEVER_MAPPED) &&
                    numSaved < wmPtr->numTransients) {
                    saved[numSaved].winPtr = p->winPtr;
                    saved[numSaved].state = p->hints.initial_state;
                    numSaved++;
                }
            }
        }
        /* A menubar left in the old frame is no longer the toplevel's: it waits hidden on the
         * desktop, as a new one does, and is not destroyed with the frame. */
        HWND menu = WinWindowFromID(oldParent, FID_MENU);
        if (menu != NULLHANDLE) {
            WinShowWindow(menu, FALSE);
            WinSetParent(menu, HWND_DESKTOP, FALSE);
            WinSetOwner(menu, NULLHANDLE);
        }
        WinDestroyWindow(oldParent);
    }
    // Must come before QopWmSetState, which merely records the state as long as the toplevel
    // counts as never mapped.
    wmPtr->flags &= ~WM_NEVER_MAPPED;
    WinSendMsg(frame, QO_EMBED_ANNOUNCE, MPFROMHWND(child), 0);
    QopWmSetState(winPtr, state);
    if (IsEmbedded(winPtr)) {
        XMapWindow(winPtr->display, winPtr->window);
    }
    for (int i = 0; i < numSaved; i++) {
        QoWindow *transPtr = saved[i].winPtr;
        // Rebuilding one transient may have led to the end of another, so each is checked again
        // before use.
        if (transPtr->wmInfoPtr != NULL && !(transPtr->flags & QO_ALREADY_DEAD)) {
            // Restores the state from before the master's frame was replaced, since the rebuild
            // applies whatever state is stored.
            transPtr->wmInfoPtr->hints.initial_state = saved[i].state;
            QoWmUpdateWrapper(transPtr);
        }
    }
    if (saved != NULL) {
        Kel_Free((char *)saved);
    }
    /* A toplevel whose first map waits for its master (or comes up iconic) is activated when
     * its frame first shows; one first mapped withdrawn is not activated later. */
    WmThreadData *tsdPtr = WmState();
    if ((wmPtr->flags & WM_ACTIVATE_WHEN_SHOWN) && !IsEmbedded(winPtr) &&
        wmPtr->wrapper == frame) {
        // The frame is on screen now, so the wish for activation is used up and handed to the step
        // below.
        if (WinIsWindowVisible(frame)) {
            wmPtr->flags &= ~WM_ACTIVATE_WHEN_SHOWN;
            tsdPtr->activateNextFrame = 1;
        } else if (wmPtr->hints.initial_state == WithdrawnState &&
                   (wmPtr->masterPtr == NULL || (wmPtr->masterPtr->flags & QO_MAPPED))) {
            wmPtr->flags &= ~WM_ACTIVATE_WHEN_SHOWN;
        }
    }
    // Activation comes last, after the transients have been rebuilt, so that the new toplevel ends
    // up on top and active.
    if (tsdPtr->activateNextFrame) {
        tsdPtr->activateNextFrame = 0;
        WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE | SWP_ZORDER);
    }
}

void QoWmMapWindow(QoWindow *winPtr) {
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    if (wmPtr == NULL) {
        return;
    }
    if (wmPtr->flags & WM_NEVER_MAPPED) {
        // The window's name serves as title when none was set.
        if (wmPtr->title == NULL) {
            wmPtr->title = winPtr->nameUid;
        }
        /* A new toplevel comes up active, as a window the user has just opened; menus and
         * other override-redirect windows leave the activation where it is. */
        if (!winPtr->atts.override_redirect) {
            wmPtr->flags |= WM_ACTIVATE_WHEN_SHOWN;
        }
        QoWmUpdateWrapper(winPtr);
        return;
    }
    /* A withdrawn toplevel that is mapped again comes back in the normal state. */
    int state = wmPtr->hints.initial_state;
    if (state == WithdrawnState) {
        state = NormalState;
    }
    // The state comes first, because QoWmUpdateWrapper takes the state it applies from the stored
    // one. The toplevel then gets a new frame with decoration for its present attributes.
    QopWmSetState(winPtr, state);
    QoWmUpdateWrapper(winPtr);
}

// Hides the frame but keeps it and the geometry record, so the toplevel can be mapped again.
void QoWmUnmapWindow(QoWindow *winPtr) { QopWmSetState(winPtr, WithdrawnState); }

// The one place where a toplevel is shown, hidden, minimised or maximised on the toolkit's side.
// For a framed toplevel it changes the frame only; ConfigureTopLevel maps or unmaps the client
// when PM reports the change.
void QopWmSetState(QoWindow *winPtr, int state) {
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    if (wmPtr == NULL) {
        return;
    }
    // Too early to show: before the first map, or while the master is unmapped. The state is kept,
    // and QoWmUpdateWrapper or QoWmWaitVisibilityProc applies it later.
    if ((wmPtr->flags & WM_NEVER_MAPPED) ||
        (wmPtr->masterPtr != NULL && !(wmPtr->masterPtr->flags & QO_MAPPED))) {
        wmPtr->hints.initial_state = state;
        return;
    }
    // A pending change of geometry is applied first, so the frame does not appear at the old size
    // and then jump.
    QoWmUpdateGeometryNow(winPtr);
    if (IsEmbedded(winPtr)) {
        /* The container owns the place: only the embedded window itself shows or hides. */
        wmPtr->hints.initial_state = state == WithdrawnState ? WithdrawnState : NormalState;
        if (winPtr->window != None) {
            // There is no icon for an embedded window, so the iconic state just hides it.
            if (state == WithdrawnState || state == IconicState) {
                XUnmapWindow(winPtr->display, winPtr->window);
            } else {
                XMapWindow(winPtr->display, winPtr->window);
            }
        }
        return;
    }
    if (wmPtr->wrapper == NULLHANDLE) {
        wmPtr->hints.initial_state = state;
        return;
    }
    wmPtr->flags |= WM_FRAME_CHANGE;
    ULONG fl = 0;
    switch (state) {
    case WithdrawnState:
        fl = SWP_HIDE;
        break;
    case IconicState:
        fl = SWP_MINIMIZE | SWP_SHOW;
        break;
    case NormalState:
        fl = SWP_RESTORE | SWP_SHOW | SWP_ZORDER;
        break;
    case QO_ZOOM_STATE:
        fl = SWP_MAXIMIZE | SWP_SHOW | SWP_ZORDER;
        break;
    default:
        break;
    }
    if (fl != 0) {
        // Place and size are all 0 here but carry no meaning, since neither SWP_MOVE nor SWP_SIZE
        // is among the flags.
        WinSetWindowPos(wmPtr->wrapper, HWND_TOP, 0, 0, 0, 0, fl);
    }
    // A withdrawn toplevel also disappears from the task list; an iconic one stays listed so that
    // the user can bring it back.
    if (wmPtr->createFlags & FCF_TASKLIST) {
        HSWITCH entry = WinQuerySwitchHandle(wmPtr->wrapper, 0);
        SWCNTRL control;
        // The entry is read, changed in one field and written back, which keeps its title and
        // other fields.
        if (entry != NULLHANDLE && WinQuerySwitchEntry(entry, &control) == 0) {
            control.uchVisibility = state == WithdrawnState ? SWL_INVISIBLE : SWL_VISIBLE;
            WinChangeSwitchEntry(entry, &control);
        }
    }
    wmPtr->flags &= ~WM_FRAME_CHANGE;
}

// Takes the record out of the display's list, cuts the links to transients, master and icon
// window, then frees what it owns and the frame. After this wmInfoPtr is NULL, which the other
// functions take as the sign to do nothing.
void QoWmDeadWindow(QoWindow *winPtr) {
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    if (wmPtr == NULL) {
        return;
    }
    QoDisplay *dispPtr = winPtr->dispPtr;
    if (dispPtr->firstWmPtr == wmPtr) {
        dispPtr->firstWmPtr = wmPtr->nextPtr;
    } else {
        QoWmInfo *prevPtr = dispPtr->firstWmPtr;
        while (prevPtr != NULL && prevPtr->nextPtr != wmPtr) {
            prevPtr = prevPtr->nextPtr;
        }
        if (prevPtr == NULL) {
            Kel_Panic("couldn't unlink window in QoWmDeadWindow");
        }
        prevPtr->nextPtr = wmPtr->nextPtr;
    }
    for (QoWmInfo *p = dispPtr->firstWmPtr; p != NULL; p = p->nextPtr) {
        if (p->masterPtr == winPtr) {
            // Cleared before the rebuild, so that CreateFlagsOf gives the former transient the
            // decoration of an independent toplevel.
            p->masterPtr = NULL;
            Qo_DeleteEventHandler((Qo_Window)winPtr, VisibilityChangeMask,
                                  QoWmWaitVisibilityProc, (ClientData)p->winPtr);
            // Transients that were never mapped need no new frame; they get the right one at their
            // first map.
            if (p->wrapper != NULLHANDLE && !(p->flags & WM_NEVER_MAPPED)) {
                QoWmUpdateWrapper(p->winPtr);
            }
        }
    }
    if ((wmPtr->hints.flags & IconPixmapHint) && wmPtr->hints.icon_pixmap != None) {
        Qo_FreeBitmap(winPtr->display, wmPtr->hints.icon_pixmap);
    }
    if ((wmPtr->hints.flags & IconMaskHint) && wmPtr->hints.icon_mask != None) {
        Qo_FreeBitmap(winPtr->display, wmPtr->hints.icon_mask);
    }
    if (wmPtr->leaderName != NULL) {
        Kel_Free(wmPtr->leaderName);
    }
    while (wmPtr->protPtr != NULL) {
        QoProtocolHandler *protPtr = wmPtr->protPtr;
        wmPtr->protPtr = protPtr->nextPtr;
        // The command of this handler may be running right now and be the cause of the
        // destruction. The memory is released once QoWmProtocolEventProc has let go of it.
        Kel_EventuallyFree((ClientData)protPtr, KEL_DYNAMIC);
    }
    if (wmPtr->cmdArgv != NULL) {
        Kel_Free((char *)wmPtr->cmdArgv);
    }
    if (wmPtr->clientMachine != NULL) {
        Kel_Free(wmPtr->clientMachine);
    }
    // The link between a toplevel and its icon window is held at both ends, so the other end is
    // cleared whichever of the two dies first.
    if (wmPtr->iconWinPtr != NULL && wmPtr->iconWinPtr->wmInfoPtr != NULL) {
        wmPtr->iconWinPtr->wmInfoPtr->iconFor = NULL;
    }
    if (wmPtr->iconFor != NULL && wmPtr->iconFor->wmInfoPtr != NULL) {
        QoWmInfo *ownerPtr = wmPtr->iconFor->wmInfoPtr;
        ownerPtr->iconWinPtr = NULL;
        ownerPtr->hints.flags &= ~IconWindowHint;
    }
    // The idle call carries winPtr, which must not be used after the window is gone.
    CancelUpdate(wmPtr);
    if (wmPtr->masterPtr != NULL) {
        // QoWmUpdateWrapper sizes its array of saved transients by this count, so it must match
        // the list.
        if (wmPtr->masterPtr->wmInfoPtr != NULL) {
            wmPtr->masterPtr->wmInfoPtr->numTransients--;
        }
        Qo_DeleteEventHandler((Qo_Window)wmPtr->masterPtr, VisibilityChangeMask,
                              QoWmWaitVisibilityProc, (ClientData)winPtr);
        wmPtr->masterPtr = NULL;
    }
    // The container of an embedded toplevel is left alone. The own frame is unlinked before it is
    // destroyed, so its last messages no longer reach the toplevel.
    if (wmPtr->wrapper != NULLHANDLE && !IsEmbedded(winPtr)) {
        HWND frame = wmPtr->wrapper;
        wmPtr->wrapper = NULLHANDLE;
        WinSetWindowPtr(frame, QWL_USER, NULL);
        // Asked before the frame goes, because afterwards there is no window left to test.
        int wasOver = QoOS2PointerOver(frame);
        WinDestroyWindow(frame);
        if (wasOver) {
            QoOS2PointerRecheck();
        }
    }
    if (wmPtr->cmapList != NULL) {
        Kel_Free((char *)wmPtr->cmapList);
    }
    // Cleared before the memory is freed, so that no one finds the old record through the window.
    winPtr->wmInfoPtr = NULL;
    Kel_Free((char *)wmPtr);
}

void QoWmSetClass(QoWindow *) {}

void Qo_SetGrid(Qo_Window qowin, int reqWidth, int reqHeight, int widthInc, int heightInc) {
    QoWindow *winPtr = (QoWindow *)qowin;
    // The grid belongs to the toplevel, so a widget inside it is followed up to there. A window
    // without a toplevel above it has no effect.
    while (!(winPtr->flags & QO_TOP_LEVEL)) {
        winPtr = winPtr->parentPtr;
        if (winPtr == NULL) {
            return;
        }
    }
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    if (wmPtr == NULL) {
        return;
    }
    // The first window to set a grid keeps control of it until it calls Qo_UnsetGrid; requests
    // from others are ignored meanwhile.
    if (wmPtr->gridWin != NULL && wmPtr->gridWin != qowin) {
        return;
    }
    // Nothing new and the grid already on: no update is scheduled.
    if (wmPtr->reqGridWidth == reqWidth && wmPtr->reqGridHeight == reqHeight &&
        wmPtr->widthInc == widthInc && wmPtr->heightInc == heightInc &&
        (wmPtr->sizeHintsFlags & (QO_P_BASE_SIZE | QO_P_RESIZE_INC)) ==
            (QO_P_BASE_SIZE | QO_P_RESIZE_INC)) {
        return;
    }
    // The stored size was in pels and would now be read as grid units, so a toplevel already shown
    // returns to its requested size. Before the first map a size is kept and read as units.
    if (wmPtr->gridWin == NULL && !(wmPtr->flags & WM_NEVER_MAPPED)) {
        wmPtr->width = -1;
        wmPtr->height = -1;
    }
    wmPtr->gridWin = qowin;
    wmPtr->reqGridWidth = reqWidth;
    wmPtr->reqGridHeight = reqHeight;
    wmPtr->widthInc = widthInc;
    wmPtr->heightInc = heightInc;
    // QO_P_BASE_SIZE is what Gridded tests, so this line switches the size rules to grid units.
    wmPtr->sizeHintsFlags |= QO_P_BASE_SIZE | QO_P_RESIZE_INC;
    QoWmScheduleUpdate(wmPtr);
}

void Qo_UnsetGrid(Qo_Window qowin) {
    QoWindow *winPtr = (QoWindow *)qowin;
    while (!(winPtr->flags & QO_TOP_LEVEL)) {
        winPtr = winPtr->parentPtr;
        if (winPtr == NULL) {
            return;
        }
    }
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    if (wmPtr == NULL || wmPtr->gridWin != qowin) {
        return;
    }
    wmPtr->gridWin = NULL;
    wmPtr->sizeHintsFlags &= ~(QO_P_BASE_SIZE | QO_P_RESIZE_INC);
    if (wmPtr->width != -1) {
        // Turns the stored units into pels while the increments are still known: reqWidth 200 for
        // 20 units of 8 and a stored 30 give 280. The increments are reset only after this.
        wmPtr->width = winPtr->reqWidth + (wmPtr->width - wmPtr->reqGridWidth) * WidthInc(wmPtr);
        wmPtr->height =
            winPtr->reqHeight + (wmPtr->height - wmPtr->reqGridHeight) * HeightInc(wmPtr);
    }
    wmPtr->widthInc = 1;
    wmPtr->heightInc = 1;
    QoWmScheduleUpdate(wmPtr);
}

// Sets the place of the frame's top-left corner. Before the first map it is only stored; later it
// takes effect before the function returns.
void Qo_MoveToplevelWindow(Qo_Window qowin, int x, int y) {
    QoWindow *winPtr = (QoWindow *)qowin;
    if (!(winPtr->flags & QO_TOP_LEVEL) || winPtr->wmInfoPtr == NULL) {
        Kel_Panic("Qo_MoveToplevelWindow called with non-toplevel window");
    }
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    wmPtr->x = x;
    wmPtr->y = y;
    // The size does not change, and UpdateGeometryInfo would end early without this flag.
    wmPtr->flags |= WM_FORCE_UPDATE;
    wmPtr->flags &= ~(WM_NEGATIVE_X | WM_NEGATIVE_Y);
    // Marks the position as asked for, which keeps QoWmUpdateWrapper from using the shell's
    // suggestion at the first map.
    if (!(wmPtr->sizeHintsFlags & (QO_US_POSITION | QO_P_POSITION))) {
        wmPtr->sizeHintsFlags |= QO_US_POSITION;
    }
    if (!(wmPtr->flags & WM_NEVER_MAPPED)) {
        QoWmUpdateGeometryNow(winPtr);
    }
}

// Reads [=][WxH][+-X+-Y]. It works on local copies and stores them at the end, so a bad string
// leaves the toplevel unchanged. "80x24+10-5" gives 80 by 24, x 10 and y 5 counted from the
// bottom.
int QoWmParseGeometry(Kel_Interp *interp, const char *string, QoWindow *winPtr) {
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    int x = wmPtr->x, y = wmPtr->y, width = wmPtr->width, height = wmPtr->height;
    int flags = wmPtr->flags;
    long hints = wmPtr->sizeHintsFlags;
    const char *p = string;
    char *end;
    if (*p == '=') {
        p++;
    }
    // The size may be left out, and then the present one stays. When the toplevel is gridded the
    // numbers are units, not pels.
    if (*p >= '0' && *p <= '9') {
        width = (int)strtoul(p, &end, 10);
        p = end;
        if (*p != 'x' || !(p[1] >= '0' && p[1] <= '9')) {
            goto error;
        }
        p++;
        height = (int)strtoul(p, &end, 10);
        p = end;
    }
    if (*p != '\0') {
        // A new position replaces both edges, so the old signs are dropped before the new ones are
        // read.
        flags &= ~(WM_NEGATIVE_X | WM_NEGATIVE_Y);
        if (*p == '-') {
            flags |= WM_NEGATIVE_X;
        } else if (*p != '+') {
            goto error;
        }
        p++;
        // A second minus sign is accepted here, as in "+-5"; a second plus sign is not.
        if (!((*p >= '0' && *p <= '9') || *p == '-')) {
            goto error;
        }
        x = (int)strtol(p, &end, 10);
        if (end == p) {
            goto error;
        }
        p = end;
        // "+-5" reads as -5 and is stored as 5 counted from the right edge, the same as "-5".
        if (x < 0) {
            x = -x;
            flags |= WM_NEGATIVE_X;
        }
        if (*p == '-') {
            flags |= WM_NEGATIVE_Y;
        } else if (*p != '+') {
            goto error;
        }
        p++;
        if (!((*p >= '0' && *p <= '9') || *p == '-')) {
            goto error;
        }
        y = (int)strtol(p, &end, 10);
        if (end == p) {
            goto error;
        }
        p = end;
        if (y < 0) {
            y = -y;
            flags |= WM_NEGATIVE_Y;
        }
        // The string must end after y; trailing characters make it invalid.
        if (*p != '\0') {
            goto error;
        }
        if (!(hints & (QO_US_POSITION | QO_P_POSITION))) {
            hints |= QO_US_POSITION;
        }
    }
    wmPtr->x = x;
    wmPtr->y = y;
    wmPtr->width = width;
    wmPtr->height = height;
    // Forces the update even if the size stays, since the position may be all that changed.
    wmPtr->flags = flags | WM_FORCE_UPDATE;
    wmPtr->sizeHintsFlags = hints;
    QoWmScheduleUpdate(wmPtr);
    return KEL_OK;
error:
    Kel_AppendResult(interp, "bad geometry specifier \"", string, "\"", (char *)NULL);
    return KEL_ERROR;
}

// Called for the master's visibility events, with the transient as client data. QopWmSetState only
// records a transient's state while its master is unmapped, and this is where the transient
// appears.
void QoWmWaitVisibilityProc(ClientData clientData, XEvent *eventPtr) {
    if (eventPtr->type != VisibilityNotify) {
        return;
    }
    QoWindow *winPtr = (QoWindow *)clientData;
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    if (wmPtr == NULL || wmPtr->masterPtr == NULL || wmPtr->masterPtr->wmInfoPtr == NULL) {
        return;
    }
    int masterState = wmPtr->masterPtr->wmInfoPtr->hints.initial_state;
    int state = wmPtr->hints.initial_state;
    // Both must be meant to be on screen: a withdrawn or iconic transient stays as it is when its
    // master shows.
    if ((masterState == NormalState || masterState == QO_ZOOM_STATE) &&
        (state == NormalState || state == QO_ZOOM_STATE)) {
        QoWmUpdateWrapper(winPtr);
    }
}

// Runs the command set for the protocol. Without one, a request to close destroys the toplevel and
// other protocols are ignored.
void QoWmProtocolEventProc(QoWindow *winPtr, XEvent *eventPtr) {
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    if (wmPtr == NULL) {
        return;
    }
    Atom protocol = (Atom)eventPtr->xclient.data.l[0];
    for (QoProtocolHandler *protPtr = wmPtr->protPtr; protPtr != NULL;
         protPtr = protPtr->nextPtr) {
        if (protPtr->protocol != protocol) {
            continue;
        }
        // The command may destroy the toplevel, which frees its handlers, or delete the
        // interpreter. Both are held until the error handling is done.
        Kel_Preserve((ClientData)protPtr);
        Kel_Interp *interp = protPtr->interp;
        Kel_Preserve((ClientData)interp);
        // Looked up before the command runs, because the window may no longer exist afterwards.
        const char *name = Qo_GetAtomName((Qo_Window)winPtr, protocol);
        if (Kel_GlobalEval(interp, protPtr->command) != KEL_OK) {
            Kel_AddErrorInfo(interp, "\n    (command for \"");
            Kel_AddErrorInfo(interp, name);
            Kel_AddErrorInfo(interp, "\" window manager protocol)");
            Kel_BackgroundError(interp);
        }
        Kel_Release((ClientData)interp);
        Kel_Release((ClientData)protPtr);
        // The first handler found settles the message, even if its command failed, so the default
        // destruction below does not follow.
        return;
    }
    if (protocol == Qo_InternAtom((Qo_Window)winPtr, "WM_DELETE_WINDOW")) {
        Qo_DestroyWindow((Qo_Window)winPtr);
    }
}

// Both windows must exist natively before they can be ordered. The frames are restacked, not the
// clients inside them.
void QoWmRestackToplevel(QoWindow *winPtr, int aboveBelow, QoWindow *otherPtr) {
    Qo_MakeWindowExist((Qo_Window)winPtr);
    HWND hwnd = OwnWindow(winPtr);
    HWND sibling = NULLHANDLE;
    if (otherPtr != NULL) {
        Qo_MakeWindowExist((Qo_Window)otherPtr);
        sibling = OwnWindow(otherPtr);
    }
    QoOS2SetWindowPos(hwnd, sibling, aboveBelow);
}

// Selects the palettes of the listed colormap windows, the first one for the frame itself. The
// second parameter is not used.
void QoWmInstallColormaps(HWND hwnd, int) {
    QoWindow *winPtr = FrameToplevel(hwnd);
    if (winPtr == NULL) {
        return;
    }
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    // With an empty list the toplevel's own colormap counts.
    QoWindow *firstPtr = wmPtr->cmapCount > 0 ? wmPtr->cmapList[0] : winPtr;
    HPS hps = WinGetPS(hwnd);
    if (hps != NULLHANDLE) {
        QoOS2SelectPalette(hps, hwnd, firstPtr->atts.colormap);
        WinReleasePS(hps);
    }
    for (int i = 1; i < wmPtr->cmapCount; i++) {
        QoWindow *cmapPtr = wmPtr->cmapList[i];
        // A listed window that has not been made yet has no handle to select a palette for.
        if (cmapPtr->window == None) {
            continue;
        }
        HWND other = ChildOf(cmapPtr);
        hps = WinGetPS(other);
        if (hps != NULLHANDLE) {
            QoOS2SelectPalette(hps, other, cmapPtr->atts.colormap);
            WinReleasePS(hps);
        }
    }
}

// Adds the window to the list of the nearest toplevel above it. The toplevel stands last in a list
// built here, so the colormaps of its inner windows come first.
void QoWmAddToColormapWindows(QoWindow *winPtr) {
    QoWindow *topPtr = winPtr->parentPtr;
    while (topPtr != NULL && !(topPtr->flags & QO_TOP_LEVEL)) {
        topPtr = topPtr->parentPtr;
    }
    if (topPtr == NULL || topPtr->wmInfoPtr == NULL) {
        return;
    }
    QoWmInfo *wmPtr = topPtr->wmInfoPtr;
    // A list the user has set is not extended automatically.
    if (wmPtr->flags & WM_COLORMAPS_EXPLICIT) {
        return;
    }
    // A window that is listed already is not added twice.
    for (int i = 0; i < wmPtr->cmapCount; i++) {
        if (wmPtr->cmapList[i] == winPtr) {
            return;
        }
    }
    int count = wmPtr->cmapCount;
    QoWindow **list;
    // The first entry also brings in the toplevel, which would otherwise lose its own colormap
    // once the list is no longer empty.
    if (count == 0) {
        list = (QoWindow **)Kel_Alloc(2 * sizeof(QoWindow *));
        list[0] = winPtr;
        list[1] = topPtr;
        count = 2;
        wmPtr->flags |= WM_ADDED_TOPLEVEL_COLORMAP;
    } else {
        list = (QoWindow **)Kel_Alloc((unsigned)((count + 1) * sizeof(QoWindow *)));
        // The new window goes in just before the last entry: [A, top] and B become [A, B, top].
        memcpy(list, wmPtr->cmapList, (size_t)(count - 1) * sizeof(QoWindow *));
        list[count - 1] = winPtr;
        list[count] = wmPtr->cmapList[count - 1];
        count++;
    }
    if (wmPtr->cmapList != NULL) {
        Kel_Free((char *)wmPtr->cmapList);
    }
    wmPtr->cmapList = list;
    wmPtr->cmapCount = count;
    if (wmPtr->wrapper != NULLHANDLE && !IsEmbedded(topPtr)) {
        QoWmInstallColormaps(wmPtr->wrapper, 0);
    }
}

// Closes the gap in place and lowers the count; the array keeps its size. Removing A from [A, B,
// top] leaves [B, top].
void QoWmRemoveFromColormapWindows(QoWindow *winPtr) {
    QoWindow *topPtr = winPtr->parentPtr;
    while (topPtr != NULL && !(topPtr->flags & QO_TOP_LEVEL)) {
        topPtr = topPtr->parentPtr;
    }
    if (topPtr == NULL || topPtr->wmInfoPtr == NULL) {
        return;
    }
    QoWmInfo *wmPtr = topPtr->wmInfoPtr;
    for (int i = 0; i < wmPtr->cmapCount; i++) {
        if (wmPtr->cmapList[i] == winPtr) {
            memmove(&wmPtr->cmapList[i], &wmPtr->cmapList[i + 1],
                    (size_t)(wmPtr->cmapCount - i - 1) * sizeof(QoWindow *));
            wmPtr->cmapCount--;
            return;
        }
    }
}

void QoOS2SetMenu(QoWindow *winPtr, unsigned long hMenu) {
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    if (wmPtr == NULL) {
        return;
    }
    // Recorded even before there is a frame; QoWmUpdateWrapper then attaches the bar through
    // AttachMenubar.
    wmPtr->menu = (HWND)hMenu;
    if (IsEmbedded(winPtr)) {
        return;
    }
    if (!(wmPtr->flags & WM_NEVER_MAPPED) && hMenu != 0 && wmPtr->wrapper != NULLHANDLE) {
        int oldFlags = wmPtr->flags;
        // As in AttachMenubar, the frame's reaction to the new bar must not be stored as a size
        // chosen by the user.
        wmPtr->flags |= WM_FRAME_CHANGE;
        WinSetParent((HWND)hMenu, wmPtr->wrapper, FALSE);
        WinSetOwner((HWND)hMenu, wmPtr->wrapper);
        WinSendMsg(wmPtr->wrapper, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), 0);
        wmPtr->flags = (wmPtr->flags & ~WM_FRAME_CHANGE) | (oldFlags & WM_FRAME_CHANGE);
    }
    if (!(wmPtr->flags & (WM_NEVER_MAPPED | WM_UPDATE_PENDING))) {
        // The wanted client size is unchanged, so the update has to be forced for the frame to
        // make room for the bar or to give it back.
        wmPtr->flags |= WM_FORCE_UPDATE;
        QoWmScheduleUpdate(wmPtr);
    }
}

void QopMakeMenuWindow(Qo_Window qowin, int transient) {
    QoWindow *winPtr = (QoWindow *)qowin;
    int value = transient ? 1 : 0;
    // Nothing to do when both attributes have the wanted value already.
    if (winPtr->atts.override_redirect == value && winPtr->atts.save_under == value) {
        return;
    }
    XSetWindowAttributes atts;
    atts.override_redirect = value;
    atts.save_under = value;
    Qo_ChangeWindowAttributes(qowin, CWOverrideRedirect | CWSaveUnder, &atts);
}

// Differs from OwnWindow in that an embedded toplevel yields its container.
unsigned long QoOS2GetWrapperWindow(QoWindow *winPtr) {
    QoWmInfo *wmPtr = winPtr->wmInfoPtr;
    if (wmPtr != NULL && wmPtr->wrapper != NULLHANDLE) {
        return wmPtr->wrapper;
    }
    return ChildOf(winPtr);
}

// Does not climb: an inner window gives NULL, not the toplevel above it.
QoWindow *QoWmFocusToplevel(QoWindow *winPtr) {
    return (winPtr->flags & QO_TOP_LEVEL) ? winPtr : NULL;
}

QoWindow *QopGetWrapperWindow(QoWindow *winPtr) {
    return (winPtr->flags & QO_TOP_LEVEL) ? winPtr : NULL;
}

void QoOS2SetForegroundWindow(QoWindow *winPtr) {
    HWND hwnd = OwnWindow(winPtr);
    if (hwnd != NULLHANDLE) {
        WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE | SWP_ZORDER);
    }
}

unsigned long QoOS2GetSystemPalette(void) { return WmState()->systemPalette; }

void QoOS2WmCleanup(void) {
    if (kelStubsPtr == NULL) {
        return;
    }
    WmThreadData *tsdPtr = (WmThreadData *)Kel_GetThreadData(&wmDataKey, sizeof(WmThreadData));
    tsdPtr->initialized = 0;
}

// Gives the screen position of the window's top-left corner, or 0,0 if it has no native window or
// cannot be queried.
void Qo_GetRootCoords(Qo_Window qowin, int *xPtr, int *yPtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    *xPtr = *yPtr = 0;
    if (winPtr->window == None) {
        return;
    }
    HWND hwnd = ChildOf(winPtr);
    SWP pos;
    if (!WinQueryWindowPos(hwnd, &pos)) {
        return;
    }
    // In PM's window coordinates the top edge lies at y = height. A window 100 high with its
    // bottom at 490 maps to 590, which on a screen 768 high is y 178.
    POINTL point = {0, pos.cy};
    WinMapWindowPoints(hwnd, HWND_DESKTOP, &point, 1);
    *xPtr = (int)point.x;
    *yPtr = ScreenHeight() - (int)point.y;
}

Qo_Window Qo_CoordsToWindow(int rootX, int rootY, Qo_Window qowin) {
    /* Pel row y from the top is PM row height - 1 - y. */
    POINTL point = {rootX, ScreenHeight() - 1 - rootY};
    // TRUE makes PM look into child windows too, so the innermost window at the point is found and
    // not just the frame.
    HWND hwnd = WinWindowFromPoint(HWND_DESKTOP, &point, TRUE);
    QoWindow *winPtr = (QoWindow *)Qo_HWNDToWindow(hwnd);
    // A window found in the map may belong to another application of the same process; then the
    // answer is NULL.
    if (winPtr != NULL && winPtr->mainPtr == ((QoWindow *)qowin)->mainPtr) {
        return (Qo_Window)winPtr;
    }
    return NULL;
}

} // extern "C"
