/* Event dispatch: per-window, generic and client-message handlers, the window-event queue
 * with held-back motion, the restrict procedure, the main loop and the error handlers. */
#include "qoInt.h"
#include "qoBind.h"

#include <cstring>

extern "C" {

// Routes X events to their receivers and X protocol errors to registered error handlers. An event
// goes through Qo_QueueWindowEvent, which copies it into a queue record, and WindowEventProc,
// which asks the restrict procedure; a direct call of Qo_HandleEvent skips both. Qo_HandleEvent
// offers it to the generic handlers, then to focus and pointer filtering, then to the window's
// handlers and bindings. Handlers may remove handlers or destroy windows while lists are being
// walked, so running dispatches are kept on a stack of InProgress records and generic entries are
// flagged before they are freed. That state is per thread; held-back motion, button state and
// error handlers belong to the display.
typedef struct QoEventHandler {
    unsigned long mask;
    Qo_EventProc *proc;
    ClientData clientData;
    struct QoEventHandler *nextPtr;
} QoEventHandler;

// The header has to stay the first member: the queue is given its address, and WindowEventProc
// casts that address back to the whole record.
typedef struct QoQueuedEvent {
    Kel_Event header;
    XEvent event;
} QoQueuedEvent;

// Indexed by event type, so the order of the rows is fixed by the X type numbers: KeyPress is 2
// and finds KeyPressMask in the third row. A zero row means that no window handler can select the
// type; Qo_HandleEvent then tries the selection and client-message branches.
const unsigned long qoEventMasks[QO_LASTEVENT] = {
    0,
    0,
    KeyPressMask,
    KeyReleaseMask,
    ButtonPressMask,
    ButtonReleaseMask,
    PointerMotionMask | PointerMotionHintMask | ButtonMotionMask | Button1MotionMask |
        Button2MotionMask | Button3MotionMask | Button4MotionMask | Button5MotionMask,
    EnterWindowMask,
    LeaveWindowMask,
    FocusChangeMask,
    FocusChangeMask,
    KeymapStateMask,
    ExposureMask,
    ExposureMask,
    ExposureMask,
    VisibilityChangeMask,
    SubstructureNotifyMask,
    StructureNotifyMask,
    StructureNotifyMask,
    StructureNotifyMask,
    SubstructureRedirectMask,
    StructureNotifyMask,
    StructureNotifyMask,
    SubstructureRedirectMask,
    StructureNotifyMask,
    ResizeRedirectMask,
    StructureNotifyMask,
    SubstructureRedirectMask,
    PropertyChangeMask,
    0,
    0,
    0,
    ColormapChangeMask,
    0,
    0,
    0, /* GenericEvent of the X headers: the toolkit's own types follow it */
    VirtualEventMask,
    ActivateMask,
    ActivateMask,
    MouseWheelMask,
};

} // extern "C"

namespace {

// Used for both the generic and the client-message list. In the latter, proc holds a
// Qo_ClientMessageProc in disguise, which must be cast back before it is called.
struct GenericHandler {
    Qo_GenericProc *proc;
    ClientData clientData;
    // Non-zero means the entry is no longer called, though it stays linked until no handler from
    // either list is running.
    int deleteFlag;
    GenericHandler *nextPtr;
};

// One record per running Qo_HandleEvent call, kept in that call's stack frame. Nested dispatches
// link to the outer ones, so code that removes handlers or windows can correct them all.
struct InProgress {
    XEvent *eventPtr;
    // Set to NULL by QoEventDeadWindow when the window goes away in mid-dispatch, which tells
    // Qo_HandleEvent to leave the bindings alone.
    QoWindow *winPtr;
    QoEventHandler *nextHandler;
    InProgress *nextPtr;
};

struct EventThreadData {
    // Counts running calls from both generic lists together, nested ones included. Entries may be
    // freed only while it is zero.
    int handlersActive;
    InProgress *pendingPtr;
    // The tail pointer has meaning only while its head is not NULL; AppendGeneric therefore tests
    // the head first.
    GenericHandler *genericList, *lastGenericPtr;
    GenericHandler *cmList, *lastCmPtr;
    Qo_RestrictProc *restrictProc;
    ClientData restrictArg;
};

Kel_ThreadDataKey eventDataKey;

EventThreadData *EventData() {
    return (EventThreadData *)Kel_GetThreadData(&eventDataKey, sizeof(EventThreadData));
}

/* Calls the live entries of a generic list in order until one answers non-zero, unlinking
 * entries deleted while no call runs. */
template <typename Call>
int RunGenericList(EventThreadData *tsdPtr, GenericHandler **headPtr, GenericHandler **tailPtr,
                   Call call) {
    GenericHandler *prevPtr = NULL;
    for (GenericHandler *curPtr = *headPtr; curPtr != NULL;) {
        if (curPtr->deleteFlag) {
            // With a call still running, an outer loop further up the stack may be standing on
            // this very entry, so it is only skipped. A handler that deletes itself is thus freed
            // on a later pass, not on return from its call.
            if (tsdPtr->handlersActive == 0) {
                GenericHandler *tmpPtr = curPtr->nextPtr;
                if (prevPtr == NULL) {
                    *headPtr = tmpPtr;
                } else {
                    prevPtr->nextPtr = tmpPtr;
                }
                // Removing the last entry moves the tail back, or to NULL for an empty list.
                // Otherwise the next append would write into freed memory.
                if (tmpPtr == NULL) {
                    *tailPtr = prevPtr;
                }
                Kel_Free((char *)curPtr);
                curPtr = tmpPtr;
                continue;
            }
        } else {
            // The count is held across the call so that a nested dispatch or QoEventInit leaves
            // this entry allocated. Its nextPtr is read after the call, so a handler appended
            // during the call is still reached in this pass.
            tsdPtr->handlersActive++;
            int done = call(curPtr);
            tsdPtr->handlersActive--;
            if (done) {
                return 1;
            }
        }
        // A flagged entry that could not be freed also becomes the predecessor, because it is
        // still linked.
        prevPtr = curPtr;
        curPtr = curPtr->nextPtr;
    }
    return 0;
}

// Adds at the tail, so handlers run in the order of registration. Duplicates are not looked for:
// the same pair registered twice is called twice.
void AppendGeneric(GenericHandler **headPtr, GenericHandler **tailPtr, Qo_GenericProc *proc,
                   ClientData clientData) {
    GenericHandler *handlerPtr = (GenericHandler *)Kel_Alloc(sizeof(GenericHandler));
    handlerPtr->proc = proc;
    handlerPtr->clientData = clientData;
    handlerPtr->deleteFlag = 0;
    handlerPtr->nextPtr = NULL;
    if (*headPtr == NULL) {
        *headPtr = handlerPtr;
    } else {
        (*tailPtr)->nextPtr = handlerPtr;
    }
    *tailPtr = handlerPtr;
}

// Idle callback that releases the held-back motion event once the queue has gone quiet. It is
// scheduled exactly when delayedMotionPtr is set and cancelled when Qo_QueueWindowEvent releases
// the event earlier, so finding NULL here means that pairing was broken.
void DelayedMotionProc(ClientData clientData) {
    QoDisplay *dispPtr = (QoDisplay *)clientData;
    if (dispPtr->delayedMotionPtr == NULL) {
        Kel_Panic("DelayedMotionProc found no delayed mouse motion event");
        return;
    }
    // The pointer is cleared right after queueing, so that a later motion event starts a new
    // record and does not overwrite one already in the queue.
    Kel_QueueEvent(&dispPtr->delayedMotionPtr->header, KEL_QUEUE_TAIL);
    dispPtr->delayedMotionPtr = NULL;
}

// Answers 1 when the event is finished with and 0 when it must stay queued, either because window
// events were not asked for or because the restrict procedure defers it.
int WindowEventProc(Kel_Event *evPtr, int flags) {
    if (!(flags & KEL_WINDOW_EVENTS)) {
        return 0;
    }
    QoQueuedEvent *qePtr = (QoQueuedEvent *)evPtr;
    EventThreadData *tsdPtr = EventData();
    if (tsdPtr->restrictProc != NULL) {
        Qo_RestrictAction result = tsdPtr->restrictProc(tsdPtr->restrictArg, &qePtr->event);
        if (result == QO_DEFER_EVENT) {
            return 0;
        }
        // A discarded event counts as handled although nobody sees it, so it leaves the queue.
        if (result == QO_DISCARD_EVENT) {
            return 1;
        }
    }
    Qo_HandleEvent(&qePtr->event);
    return 1;
}

// Process-wide, like the Xlib error handler it remembers, and set once by the first
// Qo_CreateErrorHandler call.
XErrorHandler defaultHandler = NULL;
bool errorHandlerInstalled = false;

int ErrorHandlerDispatchProc(Display *display, XErrorEvent *errEventPtr) {
    QoDisplay *dispPtr = QoGetDisplay(display);
    if (dispPtr == NULL) {
        return 0;
    }
    // The newest handler comes first, since creation adds at the head. A match without a
    // procedure, or whose procedure answers 0, ends the search; a non-zero answer passes the error
    // on to older handlers.
    for (QoErrorHandler *errorPtr = dispPtr->errorPtr; errorPtr != NULL;
         errorPtr = errorPtr->nextPtr) {
        // A handler covers a range of request serials, and -1 in a code field matches any value.
        // One created when the last request was 100 and deleted at 105 covers serials 101 to 105.
        if (errorPtr->firstRequest > errEventPtr->serial ||
            (errorPtr->error != -1 && errorPtr->error != errEventPtr->error_code) ||
            (errorPtr->request != -1 && errorPtr->request != errEventPtr->request_code) ||
            (errorPtr->minorCode != -1 && errorPtr->minorCode != errEventPtr->minor_code) ||
            (errorPtr->lastRequest != (unsigned long)-1 &&
             errorPtr->lastRequest < errEventPtr->serial)) {
            continue;
        }
        if (errorPtr->errorProc == NULL ||
            errorPtr->errorProc(errorPtr->clientData, errEventPtr) == 0) {
            return 0;
        }
    }
    // Requests reach the server asynchronously, so a window can vanish between sending and
    // processing. BadWindow for a window still known here or recently deleted is therefore dropped
    // quietly.
    if (errEventPtr->error_code == BadWindow) {
        Window w = (Window)errEventPtr->resourceid;
        if (Qo_IdToWindow(display, w) != NULL || QopWindowWasRecentlyDeleted(w, dispPtr)) {
            return 0;
        }
    }
    if (defaultHandler != NULL) {
        return defaultHandler(display, errEventPtr);
    }
    return 0;
}

} // namespace

extern "C" {

/* Forgets the thread's generic and client-message handlers and the restrict procedure. While
 * handler calls run (a handler that made an application) the entries are only flagged, for
 * the running loops to unlink; dispatches in progress keep their records. */
void QoEventInit(void) {
    EventThreadData *tsdPtr = EventData();
    // Pairs each head with its tail so that one loop can empty both lists.
    GenericHandler **lists[2][2] = {{&tsdPtr->genericList, &tsdPtr->lastGenericPtr},
                                    {&tsdPtr->cmList, &tsdPtr->lastCmPtr}};
    for (auto &list : lists) {
        if (tsdPtr->handlersActive == 0) {
            while (*list[0] != NULL) {
                GenericHandler *handlerPtr = *list[0];
                *list[0] = handlerPtr->nextPtr;
                Kel_Free((char *)handlerPtr);
            }
            *list[1] = NULL;
        } else {
            // The tail is left in place here, because the flagged entries remain linked and new
            // handlers must still be appended behind them.
            for (GenericHandler *h = *list[0]; h != NULL; h = h->nextPtr) {
                h->deleteFlag = 1;
            }
        }
    }
    tsdPtr->restrictProc = NULL;
    tsdPtr->restrictArg = NULL;
}

// A handler is identified by proc and clientData together. Registering the same pair again
// replaces its mask and keeps its place in the list: ExposureMask followed by StructureNotifyMask
// leaves only StructureNotifyMask.
void Qo_CreateEventHandler(Qo_Window qowin, unsigned long mask, Qo_EventProc *proc,
                           ClientData clientData) {
    QoWindow *winPtr = (QoWindow *)qowin;
    bool found = false;
    QoEventHandler *lastPtr = NULL;
    for (QoEventHandler *handlerPtr = winPtr->handlerList; handlerPtr != NULL;
         handlerPtr = handlerPtr->nextPtr) {
        if (handlerPtr->proc == proc && handlerPtr->clientData == clientData) {
            handlerPtr->mask = mask;
            found = true;
        }
        lastPtr = handlerPtr;
    }
    if (found) {
        return;
    }
    QoEventHandler *handlerPtr = (QoEventHandler *)Kel_Alloc(sizeof(QoEventHandler));
    handlerPtr->mask = mask;
    handlerPtr->proc = proc;
    handlerPtr->clientData = clientData;
    handlerPtr->nextPtr = NULL;
    // New handlers go to the end and so run after the older ones.
    if (lastPtr == NULL) {
        winPtr->handlerList = handlerPtr;
    } else {
        lastPtr->nextPtr = handlerPtr;
    }
}

// The mask must equal the one currently stored, not merely overlap it. Without an exact match
// nothing happens.
void Qo_DeleteEventHandler(Qo_Window qowin, unsigned long mask, Qo_EventProc *proc,
                           ClientData clientData) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoEventHandler *prevPtr = NULL;
    QoEventHandler *handlerPtr;
    for (handlerPtr = winPtr->handlerList;; prevPtr = handlerPtr, handlerPtr = handlerPtr->nextPtr) {
        if (handlerPtr == NULL) {
            return;
        }
        if (handlerPtr->mask == mask && handlerPtr->proc == proc &&
            handlerPtr->clientData == clientData) {
            break;
        }
    }
    // A dispatch may have this handler lined up as its next one. Moving it on to the successor
    // before the record is freed lets the loop in Qo_HandleEvent continue with the remaining
    // handlers.
    for (InProgress *ipPtr = EventData()->pendingPtr; ipPtr != NULL; ipPtr = ipPtr->nextPtr) {
        if (ipPtr->nextHandler == handlerPtr) {
            ipPtr->nextHandler = handlerPtr->nextPtr;
        }
    }
    if (prevPtr == NULL) {
        winPtr->handlerList = handlerPtr->nextPtr;
    } else {
        prevPtr->nextPtr = handlerPtr->nextPtr;
    }
    Kel_Free((char *)handlerPtr);
}

void Qo_CreateGenericHandler(Qo_GenericProc *proc, ClientData clientData) {
    EventThreadData *tsdPtr = EventData();
    AppendGeneric(&tsdPtr->genericList, &tsdPtr->lastGenericPtr, proc, clientData);
}

// Only flags the matching entries, duplicates included, so it may be called from inside a handler.
// RunGenericList unlinks them later.
void Qo_DeleteGenericHandler(Qo_GenericProc *proc, ClientData clientData) {
    for (GenericHandler *handler = EventData()->genericList; handler; handler = handler->nextPtr) {
        if (handler->proc == proc && handler->clientData == clientData) {
            handler->deleteFlag = 1;
        }
    }
}

void Qo_CreateClientMessageHandler(Qo_ClientMessageProc *proc) {
    EventThreadData *tsdPtr = EventData();
    // These procedures take a window and an event and no client data, hence the cast and the NULL.
    AppendGeneric(&tsdPtr->cmList, &tsdPtr->lastCmPtr, (Qo_GenericProc *)(void *)proc, NULL);
}

void Qo_DeleteClientMessageHandler(Qo_ClientMessageProc *proc) {
    for (GenericHandler *handler = EventData()->cmList; handler; handler = handler->nextPtr) {
        if (handler->proc == (Qo_GenericProc *)(void *)proc) {
            handler->deleteFlag = 1;
        }
    }
}

// Frees the handlers of a dying window and detaches it from dispatches in progress, so that none
// of them touches the handlers or runs bindings afterwards.
void QoEventDeadWindow(QoWindow *winPtr) {
    EventThreadData *tsdPtr = EventData();
    while (winPtr->handlerList != NULL) {
        QoEventHandler *handlerPtr = winPtr->handlerList;
        winPtr->handlerList = handlerPtr->nextPtr;
        for (InProgress *ipPtr = tsdPtr->pendingPtr; ipPtr != NULL; ipPtr = ipPtr->nextPtr) {
            if (ipPtr->nextHandler == handlerPtr) {
                ipPtr->nextHandler = NULL;
            }
            if (ipPtr->winPtr == winPtr) {
                ipPtr->winPtr = NULL;
            }
        }
        Kel_Free((char *)handlerPtr);
    }
    // Needed as well as the inner loop above, which never runs for a window that had no handlers.
    for (InProgress *ipPtr = tsdPtr->pendingPtr; ipPtr != NULL; ipPtr = ipPtr->nextPtr) {
        if (ipPtr->winPtr == winPtr) {
            ipPtr->winPtr = NULL;
        }
    }
}

// Takes the time from the innermost event being dispatched if its type carries one, and otherwise
// the display's last recorded event time. Outer dispatches are not consulted.
Time QoCurrentTime(QoDisplay *dispPtr) {
    InProgress *ipPtr = EventData()->pendingPtr;
    if (ipPtr != NULL) {
        XEvent *eventPtr = ipPtr->eventPtr;
        switch (eventPtr->type) {
        case ButtonPress:
        case ButtonRelease:
            return eventPtr->xbutton.time;
        case KeyPress:
        case KeyRelease:
            return eventPtr->xkey.time;
        case MotionNotify:
            return eventPtr->xmotion.time;
        case EnterNotify:
        case LeaveNotify:
            return eventPtr->xcrossing.time;
        case PropertyNotify:
            return eventPtr->xproperty.time;
        }
    }
    return dispPtr->lastEventTime;
}

// Runs in stages, each of which can end the dispatch: button state is corrected, then come generic
// handlers, keyboard mapping, window lookup, focus and pointer filters, window handlers and
// finally bindings. It may be entered again from any handler it calls.
void Qo_HandleEvent(XEvent *eventPtr) {
    EventThreadData *tsdPtr = EventData();
    QoDisplay *dispPtr = QoGetDisplay(eventPtr->xany.display);
    if (dispPtr != NULL) {
        if (eventPtr->type == ButtonPress) {
            /* A press handled again (redirected under a grab) still shows its own button up. */
            unsigned int own = 0;
            if (eventPtr->xbutton.button >= Button1 && eventPtr->xbutton.button <= Button3) {
                // Shifting from Button1Mask gives the mask of buttons 1 to 3; button 3 shifts by
                // two and yields Button3Mask. Other buttons leave own at 0 and are not tracked.
                own = Button1Mask << (eventPtr->xbutton.button - Button1);
            }
            // With button 1 held, a press of button 3 gains Button1Mask in its state, while
            // mouseButtonState afterwards holds both.
            eventPtr->xbutton.state |= dispPtr->mouseButtonState & ~own;
            dispPtr->mouseButtonState |= own;
        } else if (eventPtr->type == ButtonRelease) {
            if (eventPtr->xbutton.button >= Button1 && eventPtr->xbutton.button <= Button3) {
                // Cleared before the state is merged below, so the merge adds only the buttons
                // that remain down.
                dispPtr->mouseButtonState &=
                    ~(unsigned int)(Button1Mask << (eventPtr->xbutton.button - Button1));
            }
            eventPtr->xbutton.state |= dispPtr->mouseButtonState;
        } else if (eventPtr->type == MotionNotify) {
            eventPtr->xmotion.state |= dispPtr->mouseButtonState;
        }
    }
    // Generic handlers see the event before the window is looked up, so events for unknown windows
    // reach them too. A non-zero answer consumes the event.
    if (RunGenericList(tsdPtr, &tsdPtr->genericList, &tsdPtr->lastGenericPtr,
                       [&](GenericHandler *h) { return h->proc(h->clientData, eventPtr); })) {
        return;
    }
    if (eventPtr->type == MappingNotify) {
        XRefreshKeyboardMapping(&eventPtr->xmapping);
        if (dispPtr != NULL) {
            dispPtr->bindInfoStale = 1;
        }
        return;
    }
    // Guards the table lookup below against types outside qoEventMasks.
    if (eventPtr->type < 0 || eventPtr->type >= QO_LASTEVENT) {
        return;
    }
    // The test below reads the xmap member for each StructureNotify type, since these events share
    // the position of event and window. A parent told of a child's change has two different ids
    // there and gets the substructure mask.
    unsigned long mask = qoEventMasks[eventPtr->type];
    /* xany.window is the event window of structure events. */
    if (mask == StructureNotifyMask && eventPtr->xmap.event != eventPtr->xmap.window) {
        mask = SubstructureNotifyMask;
    }
    QoWindow *winPtr = (QoWindow *)Qo_IdToWindow(eventPtr->xany.display, eventPtr->xany.window);
    if (winPtr == NULL) {
        return;
    }
    // A window being destroyed still receives its DestroyNotify, but nothing else.
    if ((winPtr->flags & QO_ALREADY_DEAD) && eventPtr->type != DestroyNotify) {
        return;
    }
    Kel_Interp *interp = NULL;
    if (winPtr->mainPtr != NULL) {
        interp = winPtr->mainPtr->interp;
        // Handlers may delete the application, so the interpreter is held until the dispatch ends.
        // Each return after this point must release it.
        Kel_Preserve((ClientData)interp);
        /* Focus, key redirection to the focus window, and grabs decide whether it goes on. */
        bool dispatch = true;
        if (mask & (FocusChangeMask | EnterWindowMask | LeaveWindowMask)) {
            dispatch = QoFocusFilterEvent(winPtr, eventPtr) != 0;
        }
        if (dispatch && (mask & (KeyPressMask | KeyReleaseMask | MouseWheelMask))) {
            winPtr->dispPtr->lastEventTime = eventPtr->xkey.time;
            // May hand back another window, which then receives the event, or NULL to drop it.
            winPtr = QoFocusKeyEvent(winPtr, eventPtr);
            dispatch = winPtr != NULL;
        }
        if (dispatch && (mask & (ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                 EnterWindowMask | LeaveWindowMask))) {
            // Motion and crossing events keep their time at the same offset as button events, so
            // xbutton.time serves them all.
            winPtr->dispPtr->lastEventTime = eventPtr->xbutton.time;
            dispatch = QoPointerEvent(eventPtr, winPtr) != 0;
        }
        if (!dispatch) {
            Kel_Release((ClientData)interp);
            return;
        }
    }
    if (eventPtr->type == PropertyNotify) {
        winPtr->dispPtr->lastEventTime = eventPtr->xproperty.time;
    }
    InProgress ip;
    ip.eventPtr = eventPtr;
    ip.winPtr = winPtr;
    ip.nextHandler = NULL;
    ip.nextPtr = tsdPtr->pendingPtr;
    // From here until the record is popped, Qo_DeleteEventHandler and QoEventDeadWindow can reach
    // this dispatch. There must be no return in between, since the record lives in this stack
    // frame.
    tsdPtr->pendingPtr = &ip;
    if (mask != 0) {
        ip.nextHandler = winPtr->handlerList;
        while (ip.nextHandler != NULL) {
            QoEventHandler *handlerPtr = ip.nextHandler;
            // Advanced before the call, because the handler may delete itself. If it deletes the
            // following one instead, Qo_DeleteEventHandler corrects this field.
            ip.nextHandler = handlerPtr->nextPtr;
            if (handlerPtr->mask & mask) {
                handlerPtr->proc(handlerPtr->clientData, eventPtr);
            }
        }
        /* A handler may have destroyed the window: then its bindings are not run. */
        if (ip.winPtr != NULL && mask != SubstructureNotifyMask) {
            QoBindEventProc(winPtr, eventPtr);
        }
    } else if (eventPtr->type == SelectionClear || eventPtr->type == SelectionRequest ||
               eventPtr->type == SelectionNotify) {
        QoSelEventProc((Qo_Window)winPtr, eventPtr);
    } else if (eventPtr->type == ClientMessage &&
               eventPtr->xclient.message_type ==
                   Qo_InternAtom((Qo_Window)winPtr, "WM_PROTOCOLS")) {
        QoWmProtocolEventProc(winPtr, eventPtr);
    } else if (eventPtr->type == ClientMessage) {
        RunGenericList(tsdPtr, &tsdPtr->cmList, &tsdPtr->lastCmPtr, [&](GenericHandler *h) {
            return ((Qo_ClientMessageProc *)(void *)h->proc)((Qo_Window)winPtr, eventPtr);
        });
    }
    // Pops the record before the frame disappears; otherwise QoCurrentTime would read a dead one.
    tsdPtr->pendingPtr = ip.nextPtr;
    if (interp != NULL) {
        Kel_Release((ClientData)interp);
    }
}

// Queues a copy of the event, holding back motion at the tail so that a burst collapses into its
// latest position. Motions at x 10, 11 and 12 in one window, with nothing in between, leave only
// 12.
void Qo_QueueWindowEvent(XEvent *eventPtr, Kel_QueuePosition position) {
    QoDisplay *dispPtr = QoGetDisplay(eventPtr->xany.display);
    if (dispPtr == NULL) {
        return;
    }
    if (dispPtr->delayedMotionPtr != NULL && position == KEL_QUEUE_TAIL) {
        if (eventPtr->type == MotionNotify &&
            eventPtr->xmotion.window == dispPtr->delayedMotionPtr->event.xmotion.window) {
            dispPtr->delayedMotionPtr->event = *eventPtr;
            return;
        }
        // Another kind of event, or motion in another window, first pushes the held motion into
        // the queue to keep their order. The exposure types are let past without releasing it.
        if (eventPtr->type != Expose && eventPtr->type != GraphicsExpose &&
            eventPtr->type != NoExpose) {
            Kel_QueueEvent(&dispPtr->delayedMotionPtr->header, KEL_QUEUE_TAIL);
            dispPtr->delayedMotionPtr = NULL;
            // The idle call must go together with the held event, or DelayedMotionProc would
            // panic.
            Kel_CancelIdleCall(DelayedMotionProc, (ClientData)dispPtr);
        }
    }
    QoQueuedEvent *qePtr = (QoQueuedEvent *)Kel_Alloc(sizeof(QoQueuedEvent));
    qePtr->header.proc = WindowEventProc;
    qePtr->header.nextPtr = NULL;
    qePtr->event = *eventPtr;
    if (eventPtr->type == MotionNotify && position == KEL_QUEUE_TAIL) {
        // Cannot hold if the steps above worked: motion at the tail has either replaced the held
        // event or released it.
        if (dispPtr->delayedMotionPtr != NULL) {
            Kel_Panic("Qo_QueueWindowEvent found unexpected delayed motion event");
        }
        dispPtr->delayedMotionPtr = qePtr;
        Kel_DoWhenIdle(DelayedMotionProc, (ClientData)dispPtr);
    } else {
        // Events for the head or mark are queued at once and leave any held motion alone.
        Kel_QueueEvent(&qePtr->header, position);
    }
}

// Queues the event for a window and then for its descendants, stopping at top-level children. One
// record is reused with its window rewritten, which works because Qo_QueueWindowEvent copies it;
// the caller's event is changed on return.
void QoQueueEventForAllChildren(QoWindow *winPtr, XEvent *eventPtr) {
    eventPtr->xany.window = winPtr->window;
    Qo_QueueWindowEvent(eventPtr, KEL_QUEUE_TAIL);
    for (QoWindow *childPtr = winPtr->childList; childPtr != NULL; childPtr = childPtr->nextPtr) {
        if (!(childPtr->flags & QO_TOP_LEVEL)) {
            QoQueueEventForAllChildren(childPtr, eventPtr);
        }
    }
}

// Returns the previous procedure and argument so that the caller can nest restrictions and put the
// old one back. NULL lifts the restriction.
Qo_RestrictProc *Qo_RestrictEvents(Qo_RestrictProc *proc, ClientData arg,
                                   ClientData *prevArgPtr) {
    EventThreadData *tsdPtr = EventData();
    Qo_RestrictProc *prev = tsdPtr->restrictProc;
    *prevArgPtr = tsdPtr->restrictArg;
    tsdPtr->restrictProc = proc;
    tsdPtr->restrictArg = arg;
    return prev;
}

void Qo_MainLoop(void) {
    while (Qo_GetNumMainWindows() > 0) {
        Kel_DoOneEvent(0);
    }
}

// Covers requests sent after this call. The new handler goes to the head, so the innermost of
// several nested handlers is asked first.
Qo_ErrorHandler Qo_CreateErrorHandler(Display *display, int error, int request, int minorCode,
                                      Qo_ErrorProc *errorProc, ClientData clientData) {
    QoDisplay *dispPtr = QoGetDisplay(display);
    if (dispPtr == NULL) {
        Kel_Panic("Unknown display passed to Qo_CreateErrorHandler");
        return NULL;
    }
    QoErrorHandler *errorPtr = (QoErrorHandler *)Kel_Alloc(sizeof(QoErrorHandler));
    errorPtr->dispPtr = dispPtr;
    errorPtr->firstRequest = display->request + 1;
    // The largest unsigned value marks the range as still open; Qo_DeleteErrorHandler replaces it
    // with a real serial.
    errorPtr->lastRequest = (unsigned long)-1;
    errorPtr->error = error;
    errorPtr->request = request;
    errorPtr->minorCode = minorCode;
    errorPtr->errorProc = errorProc;
    errorPtr->clientData = clientData;
    errorPtr->nextPtr = dispPtr->errorPtr;
    dispPtr->errorPtr = errorPtr;
    // Installed once only. A second installation would return ErrorHandlerDispatchProc itself as
    // the default, and unmatched errors would then call it without end.
    if (!errorHandlerInstalled) {
        errorHandlerInstalled = true;
        defaultHandler = XSetErrorHandler(ErrorHandlerDispatchProc);
    }
    return (Qo_ErrorHandler)errorPtr;
}

// Closes the handler's serial range and leaves the record linked. Every tenth deletion on a
// display sweeps the list, so the handle must not be used again after this call.
void Qo_DeleteErrorHandler(Qo_ErrorHandler handler) {
    QoErrorHandler *errorPtr = (QoErrorHandler *)handler;
    QoDisplay *dispPtr = errorPtr->dispPtr;
    errorPtr->lastRequest = dispPtr->display->request;
    dispPtr->deleteCount += 1;
    if (dispPtr->deleteCount < 10) {
        return;
    }
    dispPtr->deleteCount = 0;
    unsigned long lastSerial = dispPtr->display->request;
    QoErrorHandler *prevPtr = NULL;
    for (errorPtr = dispPtr->errorPtr; errorPtr != NULL;) {
        // Read before the record may be freed.
        QoErrorHandler *nextPtr = errorPtr->nextPtr;
        if (errorPtr->lastRequest != (unsigned long)-1 && errorPtr->lastRequest <= lastSerial) {
            if (prevPtr == NULL) {
                dispPtr->errorPtr = nextPtr;
            } else {
                prevPtr->nextPtr = nextPtr;
            }
            Kel_Free((char *)errorPtr);
        } else {
            prevPtr = errorPtr;
        }
        errorPtr = nextPtr;
    }
}

} // extern "C"
