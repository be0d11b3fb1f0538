/* Toplevels embedded in containers: the per-thread container records, the four messages the
 * embedded side sends to its container and the clean-up when either side goes. */
#include "qoOS2Wm.h"

#include <cstdint>
#include <cstring>

namespace {

// A record links the two halves of one embedding. It lives as long as at least one half is a
// toolkit window of this thread: EmbedWindowDeleted clears the pointer of the half that went and
// frees the record once both pointers are NULL.
struct Container {
    HWND parentHWnd;       /* the container's PM window */
    QoWindow *parentPtr;   /* its toolkit window; NULL when foreign or destroyed */
    HWND embedHWnd;        /* the embedded toplevel's window, 0 until announced */
    QoWindow *embeddedPtr; /* the embedded toplevel; NULL when foreign or destroyed */
    Container *nextPtr;
};

struct EmbedThreadData {
    Container *firstContainerPtr;
    int exitHandlerSet;
};

Kel_ThreadDataKey embedDataKey;

// NewContainer reads exitHandlerSet without setting it first, so the block has to start out
// zeroed.
EmbedThreadData *EmbedState() {
    return (EmbedThreadData *)Kel_GetThreadData(&embedDataKey, sizeof(EmbedThreadData));
}

// Unlinks each record before freeing it, so the list head never points at freed memory. Clearing
// exitHandlerSet lets a later NewContainer in this thread register the handler again.
void EmbedExitProc(ClientData) {
    EmbedThreadData *tsdPtr = EmbedState();
    while (tsdPtr->firstContainerPtr != NULL) {
        Container *containerPtr = tsdPtr->firstContainerPtr;
        tsdPtr->firstContainerPtr = containerPtr->nextPtr;
        Kel_Free((char *)containerPtr);
    }
    tsdPtr->exitHandlerSet = 0;
}

// New records go to the front of the list, so a search by parentHWnd meets the newest record for a
// window first. The embedded half starts out zero and is filled in later by QopUseWindow or the
// announce message.
Container *NewContainer(HWND parent, QoWindow *parentPtr) {
    EmbedThreadData *tsdPtr = EmbedState();
    if (!tsdPtr->exitHandlerSet) {
        tsdPtr->exitHandlerSet = 1;
        Kel_CreateThreadExitHandler(EmbedExitProc, NULL);
    }
    Container *containerPtr = (Container *)Kel_Alloc(sizeof(Container));
    memset(containerPtr, 0, sizeof(*containerPtr));
    containerPtr->parentHWnd = parent;
    containerPtr->parentPtr = parentPtr;
    containerPtr->nextPtr = tsdPtr->firstContainerPtr;
    tsdPtr->firstContainerPtr = containerPtr;
    return containerPtr;
}

// Serves both halves: winPtr may be the embedded toplevel or the container. A window on no record
// is a panic, so a record must still name the window when its DestroyNotify comes.
void EmbedWindowDeleted(QoWindow *winPtr) {
    EmbedThreadData *tsdPtr = EmbedState();
    Container *prevPtr = NULL;
    Container *containerPtr = tsdPtr->firstContainerPtr;
    while (true) {
        if (containerPtr == NULL) {
            Kel_Panic("EmbedWindowDeleted couldn't find window");
        }
        if (containerPtr->embeddedPtr == winPtr) {
            // The announced handle goes with the pointer, so FillContainer no longer moves a dead
            // window and a later QO_EMBED_ANNOUNCE is accepted.
            containerPtr->embedHWnd = NULLHANDLE;
            containerPtr->embeddedPtr = NULL;
            break;
        }
        if (containerPtr->parentPtr == winPtr) {
            containerPtr->parentPtr = NULL;
            break;
        }
        prevPtr = containerPtr;
        containerPtr = containerPtr->nextPtr;
    }
    // prevPtr still names the record before this one, because both breaks leave the loop before it
    // advances; NULL means the record is the list head. With a foreign container parentPtr was
    // NULL from the start, so the end of the embedded toplevel alone frees the record.
    if (containerPtr->embeddedPtr == NULL && containerPtr->parentPtr == NULL) {
        if (prevPtr == NULL) {
            tsdPtr->firstContainerPtr = containerPtr->nextPtr;
        } else {
            prevPtr->nextPtr = containerPtr->nextPtr;
        }
        Kel_Free((char *)containerPtr);
    }
}

void EmbeddedWindowEventProc(ClientData clientData, XEvent *eventPtr) {
    if (eventPtr->type == DestroyNotify) {
        EmbedWindowDeleted((QoWindow *)clientData);
    }
}

/* Puts the embedded window at the container's top-left corner with the container's size. */
void FillContainer(Container *containerPtr) {
    QoWindow *parentPtr = containerPtr->parentPtr;
    // A foreign container has no toolkit window to read a size from, and before the announce there
    // is no window to place.
    if (parentPtr == NULL || containerPtr->embedHWnd == NULLHANDLE) {
        return;
    }
    WinSetWindowPos(containerPtr->embedHWnd, NULLHANDLE, 0, 0, parentPtr->changes.width,
                    parentPtr->changes.height, SWP_SIZE | SWP_MOVE);
}

void ContainerEventProc(ClientData clientData, XEvent *eventPtr) {
    QoWindow *winPtr = (QoWindow *)clientData;
    if (eventPtr->type == ConfigureNotify) {
        for (Container *containerPtr = EmbedState()->firstContainerPtr; containerPtr != NULL;
             containerPtr = containerPtr->nextPtr) {
            if (containerPtr->parentPtr == winPtr) {
                if (containerPtr->embeddedPtr != NULL) {
                    FillContainer(containerPtr);
                }
                break;
            }
        }
    } else if (eventPtr->type == DestroyNotify) {
        EmbedWindowDeleted(winPtr);
    }
}

} // namespace

extern "C" {

int QopUseWindow(Kel_Interp *interp, Qo_Window qowin, const char *string) {
    QoWindow *winPtr = (QoWindow *)qowin;
    if (winPtr->window != None) {
        Kel_Panic("QopUseWindow: Already assigned a window");
    }
    /* Handles are read as the unsigned 32-bit values they are, never through a sign. */
    int value;
    if (Kel_GetInt(interp, string, &value) != KEL_OK) {
        return KEL_ERROR;
    }
    HWND hwnd = (HWND)(uint32_t)value;
    if (hwnd == NULLHANDLE || !WinIsWindow((HAB)qoOS2PM.hab, hwnd)) {
        if (interp != NULL) {
            Kel_AppendResult(interp, "window \"", string, "\" doesn't exist", (char *)NULL);
        }
        return KEL_ERROR;
    }
    winPtr->privatePtr = (void *)(uintptr_t)hwnd;
    // From here on a DestroyNotify leads to EmbedWindowDeleted, which panics without a record; the
    // rest of the function makes sure that one names winPtr in embeddedPtr.
    Qo_CreateEventHandler(qowin, StructureNotifyMask, EmbeddedWindowEventProc,
                          (ClientData)winPtr);
    Container *containerPtr;
    for (containerPtr = EmbedState()->firstContainerPtr; containerPtr != NULL;
         containerPtr = containerPtr->nextPtr) {
        if (containerPtr->parentHWnd == hwnd) {
            winPtr->flags |= QO_BOTH_HALVES;
            // parentPtr can be NULL when the record was made by an earlier QopUseWindow for a
            // foreign container.
            if (containerPtr->parentPtr != NULL) {
                containerPtr->parentPtr->flags |= QO_BOTH_HALVES;
            }
            break;
        }
    }
    // No container on this thread's list has that handle, so the new record knows it by handle
    // alone.
    if (containerPtr == NULL) {
        containerPtr = NewContainer(hwnd, NULL);
    }
    containerPtr->embeddedPtr = winPtr;
    // Stays empty until QO_EMBED_ANNOUNCE brings the handle. That message refuses a second handle,
    // so an old one must not linger here.
    containerPtr->embedHWnd = NULLHANDLE;
    winPtr->flags |= QO_EMBEDDED;
    winPtr->flags &= ~QO_MAPPED;
    return KEL_OK;
}

void QopMakeContainer(Qo_Window qowin) {
    QoWindow *winPtr = (QoWindow *)qowin;
    // The record is found by its PM handle, so the window has to exist before the handle can be
    // asked for.
    Qo_MakeWindowExist(qowin);
    NewContainer((HWND)Qo_GetHWND(winPtr->window), winPtr);
    winPtr->flags |= QO_CONTAINER;
    Qo_CreateEventHandler(qowin, StructureNotifyMask, ContainerEventProc, (ClientData)winPtr);
}

// Answers 1 for a message taken and 0 for one refused: an unknown message, a window on no record,
// or a second announce.
int QoOS2EmbeddedEventProc(unsigned long hwnd, unsigned long message, void *param1,
                           void *param2) {
    Container *containerPtr;
    for (containerPtr = EmbedState()->firstContainerPtr; containerPtr != NULL;
         containerPtr = containerPtr->nextPtr) {
        if (containerPtr->parentHWnd == (HWND)hwnd) {
            break;
        }
    }
    if (containerPtr == NULL) {
        return 0;
    }
    switch (message) {
    case QO_EMBED_CLAIM_FOCUS:
        return 1;
    case QO_EMBED_GEOMETRY:
        if (containerPtr->parentPtr != NULL) {
            /* Both sizes come as pointer-sized parameters holding 32-bit values. */
            Qo_GeometryRequest((Qo_Window)containerPtr->parentPtr, (int)(intptr_t)param1,
                               (int)(intptr_t)param2);
            if (containerPtr->embedHWnd != NULLHANDLE) {
                // Idle callbacks run first, so that a new size worked out there is in
                // parentPtr->changes before FillContainer reads it.
                while (Kel_DoOneEvent(KEL_IDLE_EVENTS | KEL_DONT_WAIT)) {
                }
                FillContainer(containerPtr);
            }
        }
        return 1;
    case QO_EMBED_ANNOUNCE:
        // One embedded window at a time: a second announce is refused until EmbedWindowDeleted or
        // QopUseWindow has cleared the handle.
        if (containerPtr->embedHWnd != NULLHANDLE) {
            return 0;
        }
        containerPtr->embedHWnd = (HWND)(uintptr_t)param1;
        /* The window takes the container's place now: a size the container already has
         * would bring no ConfigureNotify to place it later. */
        FillContainer(containerPtr);
        return 1;
    case QO_EMBED_RESERVED:
        return 1;
    default:
        return 0;
    }
}

// Works from either half. The result is NULL when the partner is foreign or destroyed; a window on
// no record panics, so callers must pass one that is embedded or a container.
Qo_Window QopGetOtherWindow(Qo_Window qowin) {
    QoWindow *winPtr = (QoWindow *)qowin;
    for (Container *containerPtr = EmbedState()->firstContainerPtr; containerPtr != NULL;
         containerPtr = containerPtr->nextPtr) {
        if (containerPtr->embeddedPtr == winPtr) {
            return (Qo_Window)containerPtr->parentPtr;
        }
        if (containerPtr->parentPtr == winPtr) {
            return (Qo_Window)containerPtr->embeddedPtr;
        }
    }
    Kel_Panic("QopGetOtherWindow couldn't find window");
    return NULL;
}

void QopClaimFocus(QoWindow *winPtr, int force) {
    if (winPtr->window == None) {
        return;
    }
    // The message goes to the window's PM parent; when that is a container, QoOS2EmbeddedEventProc
    // answers it. WinSendMsg returns after the parent has processed it.
    HWND parent = WinQueryWindow((HWND)Qo_GetHWND(winPtr->window), QW_PARENT);
    if (parent != NULLHANDLE) {
        WinSendMsg(parent, QO_EMBED_CLAIM_FOCUS, MPFROMLONG(force), 0);
    }
}

void QopRedirectKeyEvent(QoWindow *, XEvent *) {}

int QopTestembedCmd(ClientData, Kel_Interp *, int, const char **) { return KEL_OK; }

} // extern "C"
