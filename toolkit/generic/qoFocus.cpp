/* The keyboard focus: each application's focus window per display and the last focus window
 * of each top level, the focus events inside a top level, key redirection and the focus command. */
#include "qoInt.h"

#include <cstring>

namespace {

/* Focus events this code makes carry this in their send-event field. */
const int GENERATED_FOCUS_EVENT_MAGIC = 0x547321AC;

/* A FocusIn of this mode is an embedded application asking for the focus. */
const int EMBEDDED_APP_WANTS_FOCUS = 20;

// Tracks which window has the keyboard focus, with two record lists per application: one record
// per display for the current focus window, one per top level for the window that takes the focus
// when the top level gets it. QoSetFocusWin handles requests from the program and
// QoFocusFilterEvent handles events from the window system; both update the records and queue
// generated events, which come back through the filter and are let through by their mark. The
// display's focusPtr and implicitWinPtr are shared by the applications on it. QoFocusDeadWindow
// must run while a dying window's mainPtr is still set, so that no record keeps pointing at it.
struct ToplevelFocusInfo {
    QoWindow *topLevelPtr;
    QoWindow *focusWinPtr; /* gets the focus when the top level does */
    ToplevelFocusInfo *nextPtr;
};

struct DisplayFocusInfo {
    QoDisplay *dispPtr;
    // Set only from code that also queues the matching focus events or is discarding a dying
    // window, so it serves as the source window of the next move.
    QoWindow *focusWinPtr;   /* the application's focus window, NULL without the focus */
    QoWindow *focusOnMapPtr; /* waits to be mapped before it takes the focus */
    // The force argument of the request that is waiting on focusOnMapPtr, handed back to
    // QoSetFocusWin when the window becomes visible.
    int forceFocus;
    unsigned long focusSerial; /* focus events before this request are stale */
    DisplayFocusInfo *nextPtr;
};

// Creates the record on first use, so the result is never NULL and even a mere query may add one.
// The zeroed record means no focus, nothing waiting to be mapped and a focusSerial of 0.
DisplayFocusInfo *FindDisplayFocusInfo(QoMainInfo *mainPtr, QoDisplay *dispPtr) {
    DisplayFocusInfo *infoPtr;
    for (infoPtr = (DisplayFocusInfo *)mainPtr->displayFocusPtr; infoPtr != NULL;
         infoPtr = infoPtr->nextPtr) {
        if (infoPtr->dispPtr == dispPtr) {
            return infoPtr;
        }
    }
    infoPtr = (DisplayFocusInfo *)Kel_Alloc(sizeof(DisplayFocusInfo));
    memset(infoPtr, 0, sizeof(*infoPtr));
    infoPtr->dispPtr = dispPtr;
    infoPtr->nextPtr = (DisplayFocusInfo *)mainPtr->displayFocusPtr;
    mainPtr->displayFocusPtr = infoPtr;
    return infoPtr;
}

// With create false a missing record gives NULL, which lets a query leave the list unchanged. A
// new record names the top level itself as focus window, so focusWinPtr is set from the start.
ToplevelFocusInfo *FindToplevelFocusInfo(QoMainInfo *mainPtr, QoWindow *topLevelPtr,
                                         bool create) {
    ToplevelFocusInfo *tlPtr;
    for (tlPtr = (ToplevelFocusInfo *)mainPtr->tlFocusPtr; tlPtr != NULL;
         tlPtr = tlPtr->nextPtr) {
        if (tlPtr->topLevelPtr == topLevelPtr) {
            return tlPtr;
        }
    }
    if (!create) {
        return NULL;
    }
    tlPtr = (ToplevelFocusInfo *)Kel_Alloc(sizeof(ToplevelFocusInfo));
    tlPtr->topLevelPtr = topLevelPtr;
    tlPtr->focusWinPtr = topLevelPtr;
    tlPtr->nextPtr = (ToplevelFocusInfo *)mainPtr->tlFocusPtr;
    mainPtr->tlFocusPtr = tlPtr;
    return tlPtr;
}

/* Queues the FocusOut and FocusIn events of a move of the focus from one window to another
 * (either may be NULL), ahead of the events the window system reported. */
void GenerateFocusEvents(QoWindow *sourcePtr, QoWindow *destPtr) {
    if (sourcePtr == NULL && destPtr == NULL) {
        return;
    }
    // Either window can supply the display, and the check above guarantees that one exists. A NULL
    // source means the focus enters the application, a NULL destination that it leaves.
    QoWindow *winPtr = sourcePtr != NULL ? sourcePtr : destPtr;
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xfocus.serial = winPtr->display->request;
    // Without this mark QoFocusFilterEvent would take the queued event for a real one and move the
    // focus again.
    event.xfocus.send_event = GENERATED_FOCUS_EVENT_MAGIC;
    event.xfocus.display = winPtr->display;
    event.xfocus.mode = NotifyNormal;
    QoInOutEvents(&event, sourcePtr, destPtr, FocusOut, FocusIn, KEL_QUEUE_MARK);
}

void FocusMapEventProc(ClientData clientData, XEvent *eventPtr) {
    QoWindow *winPtr = (QoWindow *)clientData;
    if (eventPtr->type != VisibilityNotify) {
        return;
    }
    DisplayFocusInfo *infoPtr = FindDisplayFocusInfo(winPtr->mainPtr, winPtr->dispPtr);
    // The handler serves one request only. It is removed and focusOnMapPtr cleared before
    // QoSetFocusWin runs, because that call may register the same window again if an ancestor is
    // still unmapped.
    Qo_DeleteEventHandler((Qo_Window)winPtr, VisibilityChangeMask, FocusMapEventProc,
                          clientData);
    infoPtr->focusOnMapPtr = NULL;
    QoSetFocusWin(winPtr, infoPtr->forceFocus);
}

// With no window or no path name the interpreter's result is left as it is, which is how the focus
// command reports that the application has no focus.
void SetPathResult(Kel_Interp *interp, QoWindow *winPtr) {
    if (winPtr != NULL && winPtr->pathName != NULL) {
        Kel_SetResult(interp, winPtr->pathName, KEL_VOLATILE);
    }
}

} // namespace

extern "C" {

int Qo_FocusObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *options[] = {"-displayof", "-force", "-lastfor", NULL};
    enum { DISPLAYOF, FORCE, LASTFOR };
    Qo_Window mainWin = (Qo_Window)clientData;
    if (objc == 1) {
        SetPathResult(interp, QoGetFocusWin((QoWindow *)mainWin));
        return KEL_OK;
    }
    if (objc == 2) {
        const char *name = Kel_GetString(objv[1]);
        // An empty name is accepted and changes nothing. A name starting with a dot is a window
        // path; anything else falls through to the option lookup, so "focus -force" alone ends in
        // the wrong-arguments message.
        if (name[0] == '\0') {
            return KEL_OK;
        }
        if (name[0] == '.') {
            QoWindow *newPtr = (QoWindow *)Qo_NameToWindow(interp, name, mainWin);
            if (newPtr == NULL) {
                return KEL_ERROR;
            }
            if (!(newPtr->flags & QO_ALREADY_DEAD)) {
                QoSetFocusWin(newPtr, 0);
            }
            return KEL_OK;
        }
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "window");
        return KEL_ERROR;
    }
    const char *name = Kel_GetString(objv[2]);
    if (index == FORCE && name[0] == '\0') {
        return KEL_OK;
    }
    QoWindow *newPtr = (QoWindow *)Qo_NameToWindow(interp, name, mainWin);
    if (newPtr == NULL) {
        return KEL_ERROR;
    }
    switch (index) {
    case DISPLAYOF:
        SetPathResult(interp, QoGetFocusWin(newPtr));
        break;
    case FORCE:
        QoSetFocusWin(newPtr, 1);
        break;
    case LASTFOR:
        // Climbs from the window to its nearest top level. Without a record, no descendant has
        // been given the focus there yet, so the top level itself is the answer.
        for (QoWindow *topPtr = newPtr; topPtr != NULL; topPtr = topPtr->parentPtr) {
            if (topPtr->flags & QO_TOP_LEVEL) {
                ToplevelFocusInfo *tlPtr =
                    FindToplevelFocusInfo(topPtr->mainPtr, topPtr, false);
                SetPathResult(interp, tlPtr != NULL ? tlPtr->focusWinPtr : topPtr);
                break;
            }
        }
        break;
    }
    return KEL_OK;
}

// Gives the focus to a window, or remembers the wish when it cannot be met yet. An unmapped window
// waits for FocusMapEventProc; a mapped one is recorded for its top level, and the focus really
// moves only if the application already has it on this display or force is set.
void QoSetFocusWin(QoWindow *winPtr, int force) {
    /* A window whose destruction has begun has had its focus records cleaned up already. */
    if (winPtr->mainPtr == NULL || (winPtr->flags & QO_ALREADY_DEAD)) {
        return;
    }
    QoDisplay *dispPtr = winPtr->dispPtr;
    DisplayFocusInfo *infoPtr = FindDisplayFocusInfo(winPtr->mainPtr, dispPtr);
    // A forced request goes on even for the current focus window, so that the window system is
    // asked again.
    if (winPtr == infoPtr->focusWinPtr && !force) {
        return;
    }
    bool allMapped = true;
    QoWindow *topLevelPtr;
    // Checks the window and its ancestors up to and including the nearest top level; one unmapped
    // window among them is enough to make the request wait.
    for (topLevelPtr = winPtr;; topLevelPtr = topLevelPtr->parentPtr) {
        if (topLevelPtr == NULL) {
            return; /* being deleted */
        }
        if (!(topLevelPtr->flags & QO_MAPPED)) {
            allMapped = false;
        }
        if (topLevelPtr->flags & QO_TOP_LEVEL) {
            break;
        }
    }
    // At most one window per application and display waits, and a newer request replaces it.
    // Otherwise the older window would take the focus back as soon as it became visible.
    if (infoPtr->focusOnMapPtr != NULL) {
        Qo_DeleteEventHandler((Qo_Window)infoPtr->focusOnMapPtr, VisibilityChangeMask,
                              FocusMapEventProc, (ClientData)infoPtr->focusOnMapPtr);
        infoPtr->focusOnMapPtr = NULL;
    }
    // The top level's record is not changed yet, so "-lastfor" still gives the earlier window
    // while this one waits.
    if (!allMapped) {
        Qo_CreateEventHandler((Qo_Window)winPtr, VisibilityChangeMask, FocusMapEventProc,
                              (ClientData)winPtr);
        infoPtr->focusOnMapPtr = winPtr;
        infoPtr->forceFocus = force;
        return;
    }
    ToplevelFocusInfo *tlPtr = FindToplevelFocusInfo(winPtr->mainPtr, topLevelPtr, true);
    // Recorded even when neither branch below applies. If the application lacks the focus and
    // force is 0, the window gets it later, when a FocusIn or EnterNotify for the top level reads
    // this record.
    tlPtr->focusWinPtr = winPtr;
    if ((topLevelPtr->flags & QO_EMBEDDED) && infoPtr->focusWinPtr == NULL) {
        QopClaimFocus(topLevelPtr, force);
    } else if (infoPtr->focusWinPtr != NULL || force) {
        QoWindow *wrapperPtr = QopGetWrapperWindow(topLevelPtr);
        if (wrapperPtr != NULL) {
            unsigned long serial = QopChangeFocus(wrapperPtr, force);
            // A zero serial leaves the old mark in place; otherwise focus events with an earlier
            // serial are ignored from now on.
            if (serial != 0) {
                infoPtr->focusSerial = serial;
            }
        }
        // Must come before the assignments, since it needs the old focus window as the source of
        // the move.
        GenerateFocusEvents(infoPtr->focusWinPtr, winPtr);
        infoPtr->focusWinPtr = winPtr;
        dispPtr->focusPtr = winPtr;
    }
}

QoWindow *QoGetFocusWin(QoWindow *winPtr) {
    if (winPtr == NULL || winPtr->mainPtr == NULL) {
        return NULL;
    }
    return FindDisplayFocusInfo(winPtr->mainPtr, winPtr->dispPtr)->focusWinPtr;
}

// Key events go to the focus window, not to the window they were reported for. Returns that window
// with the event rewritten to fit it, or NULL after passing the event to QopRedirectKeyEvent when
// this application has no focus window on the display.
QoWindow *QoFocusKeyEvent(QoWindow *winPtr, XEvent *eventPtr) {
    DisplayFocusInfo *infoPtr = FindDisplayFocusInfo(winPtr->mainPtr, winPtr->dispPtr);
    QoWindow *focusWinPtr = infoPtr->focusWinPtr;
    if (focusWinPtr != NULL && focusWinPtr->mainPtr == winPtr->mainPtr) {
        // Root coordinates mean nothing on another display or screen, so the position is set to
        // -1, -1.
        if (focusWinPtr->display != winPtr->display ||
            focusWinPtr->screenNum != winPtr->screenNum) {
            eventPtr->xkey.x = -1;
            eventPtr->xkey.y = -1;
        } else {
            int vRootX, vRootY, vRootWidth, vRootHeight, rootX, rootY;
            Qo_GetVRootGeometry((Qo_Window)focusWinPtr, &vRootX, &vRootY, &vRootWidth,
                                &vRootHeight);
            Qo_GetRootCoords((Qo_Window)focusWinPtr, &rootX, &rootY);
            // Makes the position relative to the focus window: with x_root 500, vRootX 0 and rootX
            // 420, x becomes 80.
            eventPtr->xkey.x = eventPtr->xkey.x_root - vRootX - rootX;
            eventPtr->xkey.y = eventPtr->xkey.y_root - vRootY - rootY;
        }
        eventPtr->xkey.window = focusWinPtr->window;
        return focusWinPtr;
    }
    QopRedirectKeyEvent(winPtr, eventPtr);
    return NULL;
}

// Returns 1 for generated focus events and for pointer crossings, and 0 for real FocusIn and
// FocusOut events, whose place the generated ones take. Whatever the result, a real event may
// first move the focus.
int QoFocusFilterEvent(QoWindow *winPtr, XEvent *eventPtr) {
    if (eventPtr->xfocus.send_event == GENERATED_FOCUS_EVENT_MAGIC) {
        eventPtr->xfocus.send_event = 0;
        return 1;
    }
    if (eventPtr->type == FocusIn && eventPtr->xfocus.mode == EMBEDDED_APP_WANTS_FOCUS) {
        // In this kind of event the detail field carries the force argument instead of an X notify
        // detail.
        QoSetFocusWin(winPtr, eventPtr->xfocus.detail);
        return 0;
    }
    int retValue = (eventPtr->type == FocusIn || eventPtr->type == FocusOut) ? 0 : 1;
    int detail = eventPtr->xfocus.detail;
    switch (eventPtr->type) {
    case FocusIn:
        // These details report focus changes that only pass through the window, stay within its
        // subtree or concern the root, so they say nothing new about this top level. NotifyPointer
        // is let through for FocusIn but not for FocusOut.
        if (detail == NotifyVirtual || detail == NotifyNonlinearVirtual ||
            detail == NotifyPointerRoot || detail == NotifyInferior) {
            return retValue;
        }
        break;
    case FocusOut:
        if (detail == NotifyPointer || detail == NotifyPointerRoot || detail == NotifyInferior) {
            return retValue;
        }
        break;
    case EnterNotify:
    case LeaveNotify:
        if (eventPtr->xcrossing.detail == NotifyInferior) {
            return retValue;
        }
        break;
    }

    QoWindow *topLevelPtr = QoWmFocusToplevel(winPtr);
    if (topLevelPtr == NULL) {
        return retValue;
    }
    if (QoGrabState(topLevelPtr) == QO_GRAB_EXCLUDED) {
        return retValue;
    }
    QoDisplay *dispPtr = winPtr->dispPtr;
    DisplayFocusInfo *infoPtr = FindDisplayFocusInfo(winPtr->mainPtr, dispPtr);
    // The signed difference still orders the serials after the counter wraps. With focusSerial
    // 120, an event of serial 118 gives -2 and is dropped, while 120 gives 0 and counts. Without
    // this, events already under way when QoSetFocusWin ran could undo its move.
    if ((long)(eventPtr->xfocus.serial - infoPtr->focusSerial) < 0) {
        return retValue;
    }
    ToplevelFocusInfo *tlPtr = FindToplevelFocusInfo(winPtr->mainPtr, topLevelPtr, true);
    QoWindow *newFocusPtr = tlPtr->focusWinPtr;
    bool embedded = (topLevelPtr->flags & QO_EMBEDDED) != 0;
    switch (eventPtr->type) {
    case FocusIn:
        GenerateFocusEvents(infoPtr->focusWinPtr, newFocusPtr);
        infoPtr->focusWinPtr = newFocusPtr;
        dispPtr->focusPtr = newFocusPtr;
        if (!embedded) {
            // NotifyPointer means the window has the focus only because the pointer is in it.
            // Remembering the top level lets a later LeaveNotify give that focus up again.
            dispPtr->implicitWinPtr = detail == NotifyPointer ? topLevelPtr : NULL;
        }
        break;
    case FocusOut:
        GenerateFocusEvents(infoPtr->focusWinPtr, NULL);
        // Another application on the same display may have set focusPtr already, so it is cleared
        // only if it still names this application's window.
        if (dispPtr->focusPtr == infoPtr->focusWinPtr) {
            dispPtr->focusPtr = NULL;
        }
        infoPtr->focusWinPtr = NULL;
        break;
    case EnterNotify:
        // The crossing event's focus flag says that the X focus is on this window or an ancestor
        // such as the root. Keys then arrive without any FocusIn, so the focus is taken
        // implicitly, unless the application already has it.
        if (eventPtr->xcrossing.focus && infoPtr->focusWinPtr == NULL && !embedded) {
            GenerateFocusEvents(infoPtr->focusWinPtr, newFocusPtr);
            infoPtr->focusWinPtr = newFocusPtr;
            dispPtr->focusPtr = newFocusPtr;
            dispPtr->implicitWinPtr = topLevelPtr;
        }
        break;
    case LeaveNotify:
        if (dispPtr->implicitWinPtr != NULL && !embedded) {
            GenerateFocusEvents(infoPtr->focusWinPtr, NULL);
            // Hands the X focus back to whatever window the pointer is in, ending the implicit
            // focus.
            XSetInputFocus(dispPtr->display, PointerRoot, RevertToPointerRoot, CurrentTime);
            infoPtr->focusWinPtr = NULL;
            dispPtr->implicitWinPtr = NULL;
        }
        break;
    }
    return retValue;
}

// Takes a dying window out of the application's records. A dead top level loses its record; a dead
// focus window is replaced by its top level, which also takes the current focus if the window had
// it.
void QoFocusDeadWindow(QoWindow *winPtr) {
    QoMainInfo *mainPtr = winPtr->mainPtr;
    if (mainPtr == NULL) {
        return;
    }
    QoDisplay *dispPtr = winPtr->dispPtr;
    DisplayFocusInfo *infoPtr = FindDisplayFocusInfo(mainPtr, dispPtr);
    ToplevelFocusInfo *prevPtr = NULL;
    for (ToplevelFocusInfo *tlPtr = (ToplevelFocusInfo *)mainPtr->tlFocusPtr; tlPtr != NULL;
         prevPtr = tlPtr, tlPtr = tlPtr->nextPtr) {
        if (winPtr == tlPtr->topLevelPtr) {
            if (dispPtr->implicitWinPtr == winPtr) {
                dispPtr->implicitWinPtr = NULL;
                infoPtr->focusWinPtr = NULL;
                dispPtr->focusPtr = NULL;
            }
            // The focus was on the window this top level remembers, often a descendant such as
            // .a.entry for .a, so it is dropped along with the top level.
            if (infoPtr->focusWinPtr == tlPtr->focusWinPtr) {
                infoPtr->focusWinPtr = NULL;
                dispPtr->focusPtr = NULL;
            }
            if (prevPtr == NULL) {
                mainPtr->tlFocusPtr = tlPtr->nextPtr;
            } else {
                prevPtr->nextPtr = tlPtr->nextPtr;
            }
            Kel_Free((char *)tlPtr);
            break;
        }
        if (winPtr == tlPtr->focusWinPtr) {
            tlPtr->focusWinPtr = tlPtr->topLevelPtr;
            // The focus moves up only if the top level is staying. If it is being destroyed too,
            // no events are queued and the checks after the loop clear the pointers.
            if (infoPtr->focusWinPtr == winPtr &&
                !(tlPtr->topLevelPtr->flags & QO_ALREADY_DEAD)) {
                GenerateFocusEvents(infoPtr->focusWinPtr, tlPtr->topLevelPtr);
                infoPtr->focusWinPtr = tlPtr->topLevelPtr;
                dispPtr->focusPtr = tlPtr->topLevelPtr;
            }
            break;
        }
    }
    /* The display's records must not keep a window that is going away. */
    if (infoPtr->focusWinPtr == winPtr) {
        infoPtr->focusWinPtr = NULL;
    }
    if (dispPtr->focusPtr == winPtr) {
        dispPtr->focusPtr = NULL;
    }
    if (dispPtr->implicitWinPtr == winPtr) {
        dispPtr->implicitWinPtr = NULL;
    }
    // Ends the wait for mapping; otherwise the next QoSetFocusWin would try to remove a handler
    // from a window that is gone.
    if (infoPtr->focusOnMapPtr == winPtr) {
        infoPtr->focusOnMapPtr = NULL;
    }
}

// Frees the records but not the windows they point to. Each list head is advanced before its
// record is freed, so both end up NULL.
void QoFocusFree(QoMainInfo *mainPtr) {
    while (mainPtr->tlFocusPtr != NULL) {
        ToplevelFocusInfo *tlPtr = (ToplevelFocusInfo *)mainPtr->tlFocusPtr;
        mainPtr->tlFocusPtr = tlPtr->nextPtr;
        Kel_Free((char *)tlPtr);
    }
    while (mainPtr->displayFocusPtr != NULL) {
        DisplayFocusInfo *infoPtr = (DisplayFocusInfo *)mainPtr->displayFocusPtr;
        mainPtr->displayFocusPtr = infoPtr->nextPtr;
        Kel_Free((char *)infoPtr);
    }
}

} // extern "C"
