/* Pointer emulation: each platform pointer report becomes Enter, Leave, ButtonPress,
 * ButtonRelease and MotionNotify events, with the implicit button grab, pointer grabs and the
 * cursor of the window under the pointer. */
#include "qoInt.h"

#include <cstring>

namespace {

const unsigned int buttonMasks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask,
                                    Button5Mask};
const unsigned int ALL_BUTTONS =
    Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

struct PointerThreadData {
    QoWindow *grabWinPtr;     /* set by XGrabPointer */
    unsigned int lastState;   /* modifier and button bits */
    short lastX, lastY;       /* last reported position */
    QoWindow *lastWinPtr;     /* window the pointer was last reported in */
    QoWindow *restrictWinPtr; /* the implicit button grab */
    QoWindow *cursorWinPtr;   /* window whose cursor is shown */
    bool inside;              /* the last report found a window of the application, or a grab
                               * held the pointer: the reports follow it, so lastX, lastY is
                               * where the queued events have it */
};

Kel_ThreadDataKey dataKey;

PointerThreadData *PointerData() {
    return (PointerThreadData *)Kel_GetThreadData(&dataKey, sizeof(PointerThreadData));
}

void SetLastPos(PointerThreadData *tsdPtr, int x, int y) {
    tsdPtr->lastX = (short)x;
    tsdPtr->lastY = (short)y;
}

void InitializePointerEvent(XEvent *eventPtr, QoWindow *winPtr, int type, int x, int y,
                            unsigned int state, unsigned int detail) {
    memset(eventPtr, 0, sizeof(*eventPtr));
    eventPtr->type = type;
    eventPtr->xany.serial = winPtr->display->request;
    eventPtr->xany.send_event = False;
    eventPtr->xany.display = winPtr->display;
    eventPtr->xbutton.root = RootWindow(winPtr->display, winPtr->screenNum);
    eventPtr->xbutton.time = QopGetMS();
    eventPtr->xbutton.x_root = x;
    eventPtr->xbutton.y_root = y;
    switch (type) {
    case ButtonPress:
    case ButtonRelease:
        eventPtr->xbutton.state = state;
        eventPtr->xbutton.button = detail;
        break;
    case MotionNotify:
        eventPtr->xmotion.state = state;
        eventPtr->xmotion.is_hint = (char)detail;
        break;
    case EnterNotify:
    case LeaveNotify:
        eventPtr->xcrossing.mode = NotifyNormal;
        eventPtr->xcrossing.state = state;
        eventPtr->xcrossing.detail = (int)detail;
        eventPtr->xcrossing.focus = False;
        break;
    }
    QoChangeEventWindow(eventPtr, winPtr);
}

void QueuePointerEvent(QoWindow *winPtr, int type, int x, int y, unsigned int state,
                       unsigned int detail) {
    XEvent event;
    InitializePointerEvent(&event, winPtr, type, x, y, state, detail);
    Qo_QueueWindowEvent(&event, KEL_QUEUE_TAIL);
}

/* Queues the crossing events for a move from the last window to this one; true when the full
 * sequence was made. */
bool GenerateEnterLeave(PointerThreadData *tsdPtr, QoWindow *winPtr, int x, int y,
                        unsigned int state) {
    bool crossed = false;
    if (winPtr == tsdPtr->lastWinPtr) {
        return false;
    }
    if (tsdPtr->restrictWinPtr != NULL) {
        /* Only the restrict window hears of the pointer leaving or entering its tree. */
        int newPos = QoPositionInTree(winPtr, tsdPtr->restrictWinPtr);
        int oldPos = QoPositionInTree(tsdPtr->lastWinPtr, tsdPtr->restrictWinPtr);
        if (newPos != oldPos && (newPos == QO_GRAB_IN_TREE || oldPos == QO_GRAB_IN_TREE)) {
            int detail = (newPos == QO_GRAB_ANCESTOR || oldPos == QO_GRAB_ANCESTOR)
                             ? NotifyAncestor
                             : NotifyVirtual;
            QueuePointerEvent(tsdPtr->restrictWinPtr,
                              newPos == QO_GRAB_IN_TREE ? EnterNotify : LeaveNotify, x, y,
                              state, (unsigned int)detail);
        }
    } else {
        QoWindow *targetPtr = tsdPtr->lastWinPtr;
        if (targetPtr == NULL || targetPtr->window == None) {
            targetPtr = winPtr;
        }
        if (targetPtr != NULL && targetPtr->window != None) {
            XEvent event;
            InitializePointerEvent(&event, targetPtr, LeaveNotify, x, y, state, NotifyAncestor);
            QoInOutEvents(&event, tsdPtr->lastWinPtr, winPtr, LeaveNotify, EnterNotify,
                          KEL_QUEUE_TAIL);
            crossed = true;
        }
    }
    tsdPtr->lastWinPtr = winPtr;
    return crossed;
}

/* Shows the cursor of the window or of its nearest ancestor within its top level that has
 * one, else the arrow. */
void UpdateCursor(PointerThreadData *tsdPtr, QoWindow *winPtr) {
    tsdPtr->cursorWinPtr = winPtr;
    Cursor cursor = None;
    for (QoWindow *w = winPtr; w != NULL; w = w->parentPtr) {
        if (w->atts.cursor != None) {
            cursor = w->atts.cursor;
            break;
        }
        if (w->flags & QO_TOP_LEVEL) {
            break;
        }
    }
    QopSetCursor((struct QoCursor *)cursor);
}

/* The window whose cursor shows: the grab's, unless the pointer is within the grab's tree. */
QoWindow *CursorWindow(PointerThreadData *tsdPtr, QoWindow *winPtr) {
    if (tsdPtr->restrictWinPtr != NULL) {
        return tsdPtr->restrictWinPtr;
    }
    if (tsdPtr->grabWinPtr != NULL) {
        return QoPositionInTree(winPtr, tsdPtr->grabWinPtr) == QO_GRAB_IN_TREE
                   ? winPtr
                   : tsdPtr->grabWinPtr;
    }
    return winPtr;
}

void SetInside(PointerThreadData *tsdPtr, QoWindow *winPtr) {
    tsdPtr->inside =
        winPtr != NULL || tsdPtr->restrictWinPtr != NULL || tsdPtr->grabWinPtr != NULL;
}

/* The window a press or release goes to without an implicit grab. */
QoWindow *ButtonTarget(PointerThreadData *tsdPtr, QoWindow *winPtr) {
    if (tsdPtr->restrictWinPtr != NULL) {
        return tsdPtr->restrictWinPtr;
    }
    if (tsdPtr->grabWinPtr != NULL && winPtr == NULL) {
        return tsdPtr->grabWinPtr;
    }
    return winPtr;
}

} // namespace

extern "C" {

void Qo_UpdatePointer(Qo_Window qowin, int x, int y, int state) {
    QoWindow *winPtr = (QoWindow *)qowin;
    PointerThreadData *tsdPtr = PointerData();
    unsigned int newState = (unsigned int)state;
    unsigned int changes = (newState ^ tsdPtr->lastState) & ALL_BUTTONS;
    tsdPtr->lastState = (newState & ~ALL_BUTTONS) | (tsdPtr->lastState & ALL_BUTTONS);

    if (GenerateEnterLeave(tsdPtr, winPtr, x, y, tsdPtr->lastState)) {
        SetLastPos(tsdPtr, x, y);
    }

    /* Only buttons 1 to 3 make events; 4 and 5 are only tracked in the state (below). */
    for (int b = 1; b <= 3; b++) {
        unsigned int mask = buttonMasks[b - 1];
        if (!(changes & mask)) {
            continue;
        }
        if (newState & mask) {
            if (tsdPtr->restrictWinPtr == NULL) {
                if (tsdPtr->grabWinPtr == NULL) {
                    tsdPtr->restrictWinPtr = winPtr;
                    if (winPtr != NULL) {
                        QopSetCapture(winPtr);
                    }
                } else if (!(tsdPtr->lastState & ALL_BUTTONS)) {
                    tsdPtr->restrictWinPtr =
                        QoPositionInTree(winPtr, tsdPtr->grabWinPtr) == QO_GRAB_IN_TREE
                            ? winPtr
                            : tsdPtr->grabWinPtr;
                    QopSetCapture(tsdPtr->restrictWinPtr);
                }
            }
            QoWindow *targetPtr = ButtonTarget(tsdPtr, winPtr);
            if (winPtr != NULL && targetPtr != NULL) {
                QueuePointerEvent(targetPtr, ButtonPress, x, y, tsdPtr->lastState,
                                  (unsigned int)b);
            }
            tsdPtr->lastState |= mask;
        } else {
            if ((tsdPtr->lastState & ALL_BUTTONS) == mask && tsdPtr->grabWinPtr == NULL) {
                QopSetCapture(NULL);
            }
            if (tsdPtr->restrictWinPtr != NULL) {
                QueuePointerEvent(tsdPtr->restrictWinPtr, ButtonRelease, x, y,
                                  tsdPtr->lastState, (unsigned int)b);
                tsdPtr->lastState &= ~mask;
                tsdPtr->lastWinPtr = tsdPtr->restrictWinPtr;
                tsdPtr->restrictWinPtr = NULL;
                GenerateEnterLeave(tsdPtr, winPtr, x, y, tsdPtr->lastState);
                SetLastPos(tsdPtr, x, y);
                continue;
            }
            QoWindow *targetPtr = ButtonTarget(tsdPtr, winPtr);
            if (winPtr != NULL && targetPtr != NULL) {
                QueuePointerEvent(targetPtr, ButtonRelease, x, y, tsdPtr->lastState,
                                  (unsigned int)b);
            }
            tsdPtr->lastState &= ~mask;
        }
        SetLastPos(tsdPtr, x, y);
    }
    const unsigned int wheelButtons = Button4Mask | Button5Mask;
    tsdPtr->lastState = (tsdPtr->lastState & ~wheelButtons) | (newState & wheelButtons);

    QoWindow *cursorPtr = CursorWindow(tsdPtr, winPtr);
    UpdateCursor(tsdPtr, cursorPtr);
    SetInside(tsdPtr, winPtr);

    if ((short)x != tsdPtr->lastX || (short)y != tsdPtr->lastY) {
        QoWindow *targetPtr;
        if (tsdPtr->restrictWinPtr != NULL) {
            targetPtr = tsdPtr->restrictWinPtr;
        } else if (tsdPtr->grabWinPtr != NULL && winPtr == NULL) {
            targetPtr = tsdPtr->grabWinPtr;
        } else {
            targetPtr = cursorPtr;
        }
        if (targetPtr != NULL) {
            QueuePointerEvent(targetPtr, MotionNotify, x, y, tsdPtr->lastState, NotifyNormal);
        }
        SetLastPos(tsdPtr, x, y);
    }
}

int XGrabPointer(Display *display, Window grabWindow, Bool, unsigned int, int, int, Window,
                 Cursor, Time) {
    PointerThreadData *tsdPtr = PointerData();
    QoNextRequest(display);
    tsdPtr->grabWinPtr = (QoWindow *)Qo_IdToWindow(display, grabWindow);
    tsdPtr->restrictWinPtr = NULL;
    if (tsdPtr->grabWinPtr != NULL) {
        QopSetCapture(tsdPtr->grabWinPtr);
        if (QoPositionInTree(tsdPtr->lastWinPtr, tsdPtr->grabWinPtr) != QO_GRAB_IN_TREE) {
            UpdateCursor(tsdPtr, tsdPtr->grabWinPtr);
        }
    }
    return GrabSuccess;
}

int XUngrabPointer(Display *display, Time) {
    PointerThreadData *tsdPtr = PointerData();
    QoNextRequest(display);
    tsdPtr->grabWinPtr = NULL;
    tsdPtr->restrictWinPtr = NULL;
    QopSetCapture(NULL);
    UpdateCursor(tsdPtr, tsdPtr->lastWinPtr);
    return 0;
}

int XDefineCursor(Display *display, Window w, Cursor) {
    PointerThreadData *tsdPtr = PointerData();
    QoWindow *winPtr = (QoWindow *)Qo_IdToWindow(display, w);
    if (winPtr != NULL && tsdPtr->cursorWinPtr == winPtr) {
        UpdateCursor(tsdPtr, winPtr);
    }
    QoNextRequest(display);
    return 0;
}

/* Where the crossing events of a change of the window layout have the pointer: where it was
 * last reported, or where it is now when it was last outside the application (nothing reports
 * its moves there). */
void QoPointerLayoutPosition(int *xPtr, int *yPtr) {
    PointerThreadData *tsdPtr = PointerData();
    if (tsdPtr->inside) {
        *xPtr = tsdPtr->lastX;
        *yPtr = tsdPtr->lastY;
    } else {
        QoGetPointerCoords(NULL, xPtr, yPtr);
    }
}

/* The window layout changed under a pointer that did not move: winPtr is the window now under
 * it at QoPointerLayoutPosition's place. The crossing events are queued now, after the change's
 * own structure events, and the cursor follows; no motion or button events are made. */
void QoPointerLayoutChanged(QoWindow *winPtr, int x, int y) {
    PointerThreadData *tsdPtr = PointerData();
    GenerateEnterLeave(tsdPtr, winPtr, x, y, tsdPtr->lastState);
    SetLastPos(tsdPtr, x, y);
    UpdateCursor(tsdPtr, CursorWindow(tsdPtr, winPtr));
    SetInside(tsdPtr, winPtr);
}

void QoPointerDeadWindow(QoWindow *winPtr) {
    PointerThreadData *tsdPtr = PointerData();
    /* The pointer is in the parent now, as when it moves there from the window; the window
     * itself hears nothing. Top levels have no parent on the screen. */
    if (winPtr == tsdPtr->lastWinPtr) {
        tsdPtr->lastWinPtr = (winPtr->flags & QO_TOP_LEVEL) ? NULL : winPtr->parentPtr;
    }
    if (winPtr == tsdPtr->grabWinPtr) {
        tsdPtr->grabWinPtr = NULL;
    }
    if (winPtr == tsdPtr->restrictWinPtr) {
        tsdPtr->restrictWinPtr = NULL;
    }
    /* The record is freed next: a later cursor change must not find it. */
    if (winPtr == tsdPtr->cursorWinPtr) {
        tsdPtr->cursorWinPtr = NULL;
    }
    if (tsdPtr->restrictWinPtr == NULL && tsdPtr->grabWinPtr == NULL) {
        QopSetCapture(NULL);
    }
}

void QoGenerateActivateEvents(QoWindow *winPtr, int active) {
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.type = active ? ActivateNotify : DeactivateNotify;
    event.xany.serial = winPtr->display->request;
    QoNextRequest(winPtr->display);
    event.xany.send_event = False;
    event.xany.display = winPtr->display;
    QoQueueEventForAllChildren(winPtr, &event);
}

} // extern "C"
