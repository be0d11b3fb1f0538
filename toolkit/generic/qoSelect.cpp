/* Selections: handlers per window and target, owners per display, retrieval in chunks, the
 * built-in targets, the loss of ownership and the clean-up when windows die. */
#include "qoSelect.h"

#include <cstdio>
#include <cstring>

namespace {

// Keeps two linked lists, handlers per window and ownership records per display, and answers
// requests for a selection from them. A retrieval looks up the ownership record first: if there is
// none it goes to the platform, otherwise it runs the owner's matching handler chunk by chunk, or
// the built-in targets when no handler matches. Retrievals in progress form a per-thread stack,
// through which deleting a handler tells a running loop to stop. Lost-ownership callbacks run only
// after the lists are up to date, since they may call back into this code.
Kel_ThreadDataKey inProgressKey;

struct InProgressData {
    QoSelInProgress *pendingPtr;
};

InProgressData *ThreadData() {
    return (InProgressData *)Kel_GetThreadData(&inProgressKey, sizeof(InProgressData));
}

// The MULTIPLE atom stands for the whole set: while it is None, none of the display's selection
// atoms are taken as interned, and QoSelInit fills in all of them together.
void EnsureAtoms(Qo_Window qowin) {
    if (((QoWindow *)qowin)->dispPtr->multipleAtom == None) {
        QoSelInit(qowin);
    }
}

// On a match, *prevPtrPtr receives the preceding record, or NULL for the list head, which is the
// form UnlinkInfo expects. When nothing matches it is left untouched, so callers initialise it
// themselves.
QoSelectionInfo *FindInfo(QoDisplay *dispPtr, Atom selection, QoSelectionInfo **prevPtrPtr) {
    QoSelectionInfo *prevPtr = NULL;
    for (QoSelectionInfo *infoPtr = dispPtr->selectionInfoPtr; infoPtr != NULL;
         prevPtr = infoPtr, infoPtr = infoPtr->nextPtr) {
        if (infoPtr->selection == selection) {
            if (prevPtrPtr != NULL) {
                *prevPtrPtr = prevPtr;
            }
            return infoPtr;
        }
    }
    return NULL;
}

// Only takes the record out of the list; the caller still owns it and must free it. prevPtr must
// be the direct predecessor, with NULL meaning that the record is the head.
void UnlinkInfo(QoDisplay *dispPtr, QoSelectionInfo *infoPtr, QoSelectionInfo *prevPtr) {
    if (prevPtr == NULL) {
        dispPtr->selectionInfoPtr = infoPtr->nextPtr;
    } else {
        prevPtr->nextPtr = infoPtr->nextPtr;
    }
}

/* A handler is gone: no retrieval of this thread may call it again, and a script handler's
 * record outlives it only as long as a running call holds it. */
void FreeHandler(QoSelHandler *selPtr) {
    // Nested retrievals can be using the same handler, so the walk covers the whole stack instead
    // of stopping at the first match. Callers unlink the handler from its window before coming
    // here, so no new retrieval can find it.
    for (QoSelInProgress *ipPtr = QoSelGetInProgress(); ipPtr != NULL; ipPtr = ipPtr->nextPtr) {
        if (ipPtr->selPtr == selPtr) {
            ipPtr->selPtr = NULL;
        }
    }
    if (selPtr->proc == QoSelHandleKelCommand) {
        QoSelReleaseCommandInfo(selPtr->clientData);
    }
    Kel_Free((char *)selPtr);
}

// Appends to the interpreter's result and does not set a return code; callers return KEL_ERROR
// themselves.
void SelectionError(Kel_Interp *interp, Qo_Window qowin, Atom selection, Atom target) {
    Kel_AppendResult(interp, Qo_GetAtomName(qowin, selection),
                     " selection doesn't exist or form \"", Qo_GetAtomName(qowin, target),
                     "\" not defined", (char *)NULL);
}

} // namespace

extern "C" {

QoSelInProgress *QoSelGetInProgress(void) { return ThreadData()->pendingPtr; }

void QoSelSetInProgress(QoSelInProgress *pendingPtr) { ThreadData()->pendingPtr = pendingPtr; }

void QoSelInit(Qo_Window qowin) {
    QoDisplay *dispPtr = ((QoWindow *)qowin)->dispPtr;
    dispPtr->multipleAtom = Qo_InternAtom(qowin, "MULTIPLE");
    dispPtr->incrAtom = Qo_InternAtom(qowin, "INCR");
    dispPtr->targetsAtom = Qo_InternAtom(qowin, "TARGETS");
    dispPtr->timestampAtom = Qo_InternAtom(qowin, "TIMESTAMP");
    dispPtr->textAtom = Qo_InternAtom(qowin, "TEXT");
    dispPtr->compoundTextAtom = Qo_InternAtom(qowin, "COMPOUND_TEXT");
    dispPtr->applicationAtom = Qo_InternAtom(qowin, "QO_APPLICATION");
    dispPtr->windowAtom = Qo_InternAtom(qowin, "QO_WINDOW");
    dispPtr->clipboardAtom = Qo_InternAtom(qowin, "CLIPBOARD");
}

// There is at most one handler per window, selection and target, so a second call for the same
// pair replaces the first.
void Qo_CreateSelHandler(Qo_Window qowin, Atom selection, Atom target, Qo_SelectionProc *proc,
                         ClientData clientData, Atom format) {
    QoWindow *winPtr = (QoWindow *)qowin;
    EnsureAtoms(qowin);
    QoSelHandler *selPtr;
    for (selPtr = winPtr->selHandlerList; selPtr != NULL; selPtr = selPtr->nextPtr) {
        if (selPtr->selection == selection && selPtr->target == target) {
            /* A running call may still hold the old script record: it is let go, not freed
             * under it. */
            if (selPtr->proc == QoSelHandleKelCommand && selPtr->clientData != clientData) {
                // With the same clientData the record is about to be installed again, so releasing
                // it would leave the handler with a record it no longer holds.
                QoSelReleaseCommandInfo(selPtr->clientData);
            }
            break;
        }
    }
    if (selPtr == NULL) {
        selPtr = (QoSelHandler *)Kel_Alloc(sizeof(QoSelHandler));
        selPtr->nextPtr = winPtr->selHandlerList;
        winPtr->selHandlerList = selPtr;
    }
    // A replaced handler keeps its address and list position. A retrieval that is between chunks
    // therefore stays valid and asks the new proc for the next offset.
    selPtr->selection = selection;
    selPtr->target = target;
    selPtr->format = format;
    selPtr->proc = proc;
    selPtr->clientData = clientData;
    // The size follows the format, not the target: a STRING target delivered in another format
    // still gets 32.
    selPtr->size = format == XA_STRING ? 8 : 32;
}

void Qo_DeleteSelHandler(Qo_Window qowin, Atom selection, Atom target) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoSelHandler *prevPtr = NULL;
    for (QoSelHandler *selPtr = winPtr->selHandlerList; selPtr != NULL;
         prevPtr = selPtr, selPtr = selPtr->nextPtr) {
        if (selPtr->selection == selection && selPtr->target == target) {
            if (prevPtr == NULL) {
                winPtr->selHandlerList = selPtr->nextPtr;
            } else {
                prevPtr->nextPtr = selPtr->nextPtr;
            }
            FreeHandler(selPtr);
            return;
        }
    }
}

void Qo_OwnSelection(Qo_Window qowin, Atom selection, Qo_LostSelProc *proc,
                     ClientData clientData) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoDisplay *dispPtr = winPtr->dispPtr;
    EnsureAtoms(qowin);
    // The window must exist before its X id is passed to XSetSelectionOwner, and before the serial
    // is taken, as creating it may issue requests of its own.
    Qo_MakeWindowExist(qowin);
    Qo_LostSelProc *clearProc = NULL;
    ClientData clearData = NULL;
    QoSelectionInfo *infoPtr = FindInfo(dispPtr, selection, NULL);
    if (infoPtr == NULL) {
        infoPtr = (QoSelectionInfo *)Kel_Alloc(sizeof(QoSelectionInfo));
        infoPtr->selection = selection;
        infoPtr->nextPtr = dispPtr->selectionInfoPtr;
        dispPtr->selectionInfoPtr = infoPtr;
    } else if (infoPtr->owner != qowin) {
        // Another window of this display loses the selection. Its callback is saved now because
        // the record is overwritten below.
        clearProc = infoPtr->clearProc;
        clearData = infoPtr->clearData;
    } else if (infoPtr->clearProc == QoSelLostSelection && infoPtr->clearData != clientData) {
        // The same window claims the selection again, so nothing is lost and the old script is
        // discarded without being run. If clientData is unchanged the record is kept, as it is
        // stored again below.
        QoSelFreeLostSelection(infoPtr->clearData);
    }
    infoPtr->owner = qowin;
    // NextRequest gives the number that the XSetSelectionOwner call below will carry, so no other
    // X request may come between them. QoSelClearSelection compares against it: with serial 120, a
    // clear event stamped 118 is ignored and one stamped 125 is honoured.
    infoPtr->serial = NextRequest(winPtr->display);
    infoPtr->clearProc = proc;
    infoPtr->clearData = clientData;
    infoPtr->time = 0;
    XSetSelectionOwner(winPtr->display, selection, winPtr->window, 0);
    // Runs last because the callback may claim or clear selections itself; infoPtr must not be
    // used after it.
    if (clearProc != NULL) {
        clearProc(clearData);
    }
}

void Qo_ClearSelection(Qo_Window qowin, Atom selection) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoDisplay *dispPtr = winPtr->dispPtr;
    EnsureAtoms(qowin);
    Qo_LostSelProc *clearProc = NULL;
    ClientData clearData = NULL;
    QoSelectionInfo *prevPtr = NULL;
    // The record is found by selection alone, so qowin need not be the owner; it supplies the
    // display.
    QoSelectionInfo *infoPtr = FindInfo(dispPtr, selection, &prevPtr);
    if (infoPtr != NULL) {
        clearProc = infoPtr->clearProc;
        clearData = infoPtr->clearData;
        UnlinkInfo(dispPtr, infoPtr, prevPtr);
        Kel_Free((char *)infoPtr);
    }
    // Sent even when no record was found, so an owner outside this display's list is displaced
    // too.
    XSetSelectionOwner(winPtr->display, selection, None, 0);
    if (clearProc != NULL) {
        clearProc(clearData);
    }
}

void QoSelClearSelection(Qo_Window qowin, XEvent *eventPtr) {
    QoDisplay *dispPtr = ((QoWindow *)qowin)->dispPtr;
    QoSelectionInfo *prevPtr = NULL;
    QoSelectionInfo *infoPtr = FindInfo(dispPtr, eventPtr->xselectionclear.selection, &prevPtr);
    /* An event older than the present ownership is about an earlier one. */
    if (infoPtr == NULL || infoPtr->owner != qowin ||
        eventPtr->xselectionclear.serial < infoPtr->serial) {
        return;
    }
    // The callback is copied out before the record is freed, and called once the list no longer
    // shows the old owner.
    Qo_LostSelProc *clearProc = infoPtr->clearProc;
    ClientData clearData = infoPtr->clearData;
    UnlinkInfo(dispPtr, infoPtr, prevPtr);
    Kel_Free((char *)infoPtr);
    if (clearProc != NULL) {
        clearProc(clearData);
    }
}

int Qo_GetSelection(Kel_Interp *interp, Qo_Window qowin, Atom selection, Atom target,
                    Qo_GetSelProc *proc, ClientData clientData) {
    QoDisplay *dispPtr = ((QoWindow *)qowin)->dispPtr;
    EnsureAtoms(qowin);
    QoSelectionInfo *infoPtr = FindInfo(dispPtr, selection, NULL);
    if (infoPtr == NULL) {
        return QoSelGetSelection(interp, qowin, selection, target, proc, clientData);
    }
    // The extra byte leaves room for the NUL written at buffer[count] when a chunk is completely
    // full.
    char buffer[QO_SEL_CHUNK + 1];
    QoSelHandler *selPtr;
    for (selPtr = ((QoWindow *)infoPtr->owner)->selHandlerList; selPtr != NULL;
         selPtr = selPtr->nextPtr) {
        if (selPtr->selection == selection && selPtr->target == target) {
            break;
        }
    }
    if (selPtr == NULL) {
        Atom type;
        int count = QoSelDefaultSelection(infoPtr, target, buffer, QO_SEL_CHUNK, &type);
        if (count > QO_SEL_CHUNK) {
            Kel_Panic("selection handler returned too many bytes");
        }
        if (count >= 0) {
            buffer[count] = '\0';
            return proc(clientData, interp, buffer);
        }
        SelectionError(interp, qowin, selection, target);
        return KEL_ERROR;
    }
    QoSelInProgress ip;
    // The stack entry lives in this call's frame, so each way out of the loop below has to restore
    // ip.nextPtr.
    ip.selPtr = selPtr;
    ip.nextPtr = QoSelGetInProgress();
    QoSelSetInProgress(&ip);
    int offset = 0;
    for (;;) {
        // Asks for successive pieces until one comes back short. For 9000 bytes the offsets are 0,
        // 4000 and 8000 with counts 4000, 4000 and 1000. For exactly 8000 bytes a third call
        // returns 0, and proc receives an empty string.
        int count = ip.selPtr->proc(ip.selPtr->clientData, offset, buffer, QO_SEL_CHUNK);
        // The handler may have been deleted during its own call, which clears ip.selPtr; that
        // piece is dropped and the retrieval fails.
        if (count < 0 || ip.selPtr == NULL) {
            break;
        }
        if (count > QO_SEL_CHUNK) {
            Kel_Panic("selection handler returned too many bytes");
        }
        buffer[count] = '\0';
        int result = proc(clientData, interp, buffer);
        // proc may delete the handler as well. The loop then ends with proc's own result, because
        // there is nothing left to ask for more.
        if (result != KEL_OK || count < QO_SEL_CHUNK || ip.selPtr == NULL) {
            QoSelSetInProgress(ip.nextPtr);
            return result;
        }
        offset += count;
    }
    QoSelSetInProgress(ip.nextPtr);
    SelectionError(interp, qowin, selection, target);
    return KEL_ERROR;
}

// Returns the length without the NUL, or -1 if the target is not built in or does not fit;
// *typePtr is set only on success. The buffer must hold maxBytes + 1 bytes.
int QoSelDefaultSelection(QoSelectionInfo *infoPtr, Atom target, char *buffer, int maxBytes,
                          Atom *typePtr) {
    QoWindow *winPtr = (QoWindow *)infoPtr->owner;
    QoDisplay *dispPtr = winPtr->dispPtr;
    if (target == dispPtr->timestampAtom) {
        if (maxBytes < 20) {
            return -1;
        }
        snprintf(buffer, (size_t)maxBytes + 1, "0x%x", (unsigned int)infoPtr->time);
        *typePtr = XA_INTEGER;
        return (int)strlen(buffer);
    }
    if (target == dispPtr->targetsAtom) {
        static const char fixed[] = "MULTIPLE TARGETS TIMESTAMP QO_APPLICATION QO_WINDOW";
        /* The fixed list and its NUL must fit. */
        if (maxBytes < (int)sizeof(fixed)) {
            return -1;
        }
        memcpy(buffer, fixed, sizeof(fixed));
        size_t length = sizeof(fixed) - 1;
        for (QoSelHandler *selPtr = winPtr->selHandlerList; selPtr != NULL;
             selPtr = selPtr->nextPtr) {
            if (selPtr->selection != infoPtr->selection ||
                selPtr->target == dispPtr->applicationAtom ||
                selPtr->target == dispPtr->windowAtom) {
                continue;
            }
            const char *name = Qo_GetAtomName(infoPtr->owner, selPtr->target);
            size_t nameLength = strlen(name);
            // The index of the new NUL must stay below maxBytes. The fixed list is 51 characters
            // long, so adding STRING gives 51 + 1 + 6 = 58.
            if (length + 1 + nameLength >= (size_t)maxBytes) {
                return -1;
            }
            buffer[length] = ' ';
            memcpy(buffer + length + 1, name, nameLength + 1);
            length += 1 + nameLength;
        }
        *typePtr = XA_ATOM;
        return (int)length;
    }
    const char *text = NULL;
    if (target == dispPtr->applicationAtom) {
        if (winPtr->mainPtr != NULL && winPtr->mainPtr->winPtr != NULL) {
            text = winPtr->mainPtr->winPtr->nameUid;
        }
    } else if (target == dispPtr->windowAtom) {
        text = winPtr->pathName;
    }
    if (text == NULL) {
        return -1;
    }
    size_t length = strlen(text);
    // The text must be strictly shorter than maxBytes: with 4000, a length of 3999 passes and 4000
    // is refused.
    if (length >= (size_t)maxBytes) {
        return -1;
    }
    memcpy(buffer, text, length + 1);
    *typePtr = XA_STRING;
    return (int)length;
}

// Handlers go first, which also stops retrievals that are using them. Ownership records follow
// without their callbacks being called; lost-selection scripts are only freed.
void QoSelDeadWindow(QoWindow *winPtr) {
    while (winPtr->selHandlerList != NULL) {
        QoSelHandler *selPtr = winPtr->selHandlerList;
        winPtr->selHandlerList = selPtr->nextPtr;
        FreeHandler(selPtr);
    }
    QoDisplay *dispPtr = winPtr->dispPtr;
    QoSelectionInfo *prevPtr = NULL;
    QoSelectionInfo *infoPtr = dispPtr->selectionInfoPtr;
    while (infoPtr != NULL) {
        QoSelectionInfo *nextPtr = infoPtr->nextPtr;
        if (infoPtr->owner == (Qo_Window)winPtr) {
            UnlinkInfo(dispPtr, infoPtr, prevPtr);
            if (infoPtr->clearProc == QoSelLostSelection) {
                QoSelFreeLostSelection(infoPtr->clearData);
            }
            Kel_Free((char *)infoPtr);
        } else {
            // prevPtr moves on only past records that stay, so it remains the right predecessor
            // when several in a row are removed.
            prevPtr = infoPtr;
        }
        infoPtr = nextPtr;
    }
    /* The clipboard names the application that last cleared it while that one lives. */
    if (winPtr->mainPtr != NULL && winPtr->mainPtr->winPtr == winPtr &&
        dispPtr->clipboardAppPtr == winPtr->mainPtr) {
        dispPtr->clipboardAppPtr = NULL;
    }
}

} // extern "C"
