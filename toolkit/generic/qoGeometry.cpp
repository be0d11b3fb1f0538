/* Geometry-manager glue: manager assignment, size requests, internal borders and slaves kept
 * in place inside masters that are not their parents. */
#include "qoInt.h"

#include <string>

namespace {

// One slave placed against a master that is not its parent. The record hangs on the list of its
// MaintainMaster and is also the client data of the slave's event handler, so that handler must be
// deleted before the record is freed.
struct MaintainSlave {
    QoWindow *slave;
    QoWindow *master;
    // x and y are relative to the master, inside its border; SlaveOffset turns them into
    // coordinates of the slave's parent.
    int x, y, width, height;
    MaintainSlave *nextPtr;
};

// One record for each master with such slaves, found in the display's maintainHashTable by the
// master window. It is made with the first slave and freed with the last.
struct MaintainMaster {
    // The first window, going up from the master, that has no MaintainMasterEventProc yet. With
    // master .a.b.c and a slave whose parent is .a, the handlers sit on .a.b.c and .a.b, and this
    // is .a.
    QoWindow *ancestor;
    // Set while MaintainCheckProc waits as an idle call, so that a burst of events leads to one
    // pass.
    int checkScheduled;
    MaintainSlave *slavePtr;
};

void MaintainCheckProc(ClientData clientData);
void MaintainMasterEventProc(ClientData clientData, XEvent *eventPtr);

// Qo_UnmaintainGeometry frees slavePtr, so nothing may read it after the call.
void MaintainSlaveEventProc(ClientData clientData, XEvent *eventPtr) {
    MaintainSlave *slavePtr = (MaintainSlave *)clientData;
    if (eventPtr->type == DestroyNotify) {
        Qo_UnmaintainGeometry((Qo_Window)slavePtr->slave, (Qo_Window)slavePtr->master);
    }
}

void EnsureTable(QoDisplay *dispPtr) {
    if (!dispPtr->geomInit) {
        dispPtr->geomInit = 1;
        Kel_InitHashTable(&dispPtr->maintainHashTable, KEL_ONE_WORD_KEYS);
    }
}

/* Offset of the master inside the slave's parent, and whether every window on the way is
 * mapped. */
void SlaveOffset(MaintainSlave *slavePtr, int *xPtr, int *yPtr, bool *mappedPtr) {
    // The parent must be an ancestor of the master, or the walk would run off the top of the tree.
    // For x 5 in a master at x 10 with a border of 2, directly inside the parent, the result is 5
    // + 10 + 2 = 17.
    int x = slavePtr->x, y = slavePtr->y;
    bool map = true;
    QoWindow *parent = slavePtr->slave->parentPtr;
    for (QoWindow *ancestor = slavePtr->master; ancestor != parent;
         ancestor = ancestor->parentPtr) {
        x += ancestor->changes.x + ancestor->changes.border_width;
        y += ancestor->changes.y + ancestor->changes.border_width;
        if (!(ancestor->flags & QO_MAPPED)) {
            map = false;
        }
    }
    *xPtr = x;
    *yPtr = y;
    *mappedPtr = map;
}

// Runs for the master and for the windows between it and the slaves' parents, since moving or
// unmapping one of them shifts or hides the master without any X event for the slaves.
void MaintainMasterEventProc(ClientData clientData, XEvent *eventPtr) {
    MaintainMaster *masterPtr = (MaintainMaster *)clientData;
    if (eventPtr->type == ConfigureNotify || eventPtr->type == MapNotify ||
        eventPtr->type == UnmapNotify) {
        if (!masterPtr->checkScheduled) {
            masterPtr->checkScheduled = 1;
            Kel_DoWhenIdle(MaintainCheckProc, (ClientData)masterPtr);
        }
    } else if (eventPtr->type == DestroyNotify) {
        /* Each call may free the master record with its last slave. */
        MaintainSlave *slavePtr;
        while ((slavePtr = masterPtr->slavePtr) != NULL) {
            // The last slave is recognised before the call, because that call frees masterPtr and
            // the loop condition could not be read again.
            if (slavePtr->nextPtr == NULL) {
                Qo_UnmaintainGeometry((Qo_Window)slavePtr->slave, (Qo_Window)slavePtr->master);
                break;
            }
            Qo_UnmaintainGeometry((Qo_Window)slavePtr->slave, (Qo_Window)slavePtr->master);
        }
    }
}

void MaintainCheckProc(ClientData clientData) {
    MaintainMaster *masterPtr = (MaintainMaster *)clientData;
    // Cleared before the pass, so that an event that arrives during it can schedule another one.
    masterPtr->checkScheduled = 0;
    for (MaintainSlave *slavePtr = masterPtr->slavePtr; slavePtr != NULL;
         slavePtr = slavePtr->nextPtr) {
        int x, y;
        bool map;
        SlaveOffset(slavePtr, &x, &y, &map);
        if (x != slavePtr->slave->changes.x || y != slavePtr->slave->changes.y) {
            Qo_MoveWindow((Qo_Window)slavePtr->slave, x, y);
        }
        // In X the slave is not inside the master and does not disappear with it, so its mapping
        // has to follow the master's by hand.
        if (map) {
            Qo_MapWindow((Qo_Window)slavePtr->slave);
        } else {
            Qo_UnmapWindow((Qo_Window)slavePtr->slave);
        }
    }
}

} // namespace

extern "C" {

// The old manager is told of its loss only when another manager, or the same one with other data,
// takes over. A NULL mgrPtr just clears the assignment without calling lostSlaveProc.
void Qo_ManageGeometry(Qo_Window qowin, const Qo_GeomMgr *mgrPtr, ClientData clientData) {
    QoWindow *winPtr = (QoWindow *)qowin;
    if (winPtr->geomMgrPtr != NULL && mgrPtr != NULL &&
        (winPtr->geomMgrPtr != mgrPtr || winPtr->geomData != clientData) &&
        winPtr->geomMgrPtr->lostSlaveProc != NULL) {
        /* The old manager unmaps the window, which may run a script that destroys it: a dead
         * window takes no new manager. */
        Kel_Preserve((ClientData)winPtr);
        winPtr->geomMgrPtr->lostSlaveProc(winPtr->geomData, qowin);
        bool dead = (winPtr->flags & QO_ALREADY_DEAD) != 0;
        Kel_Release((ClientData)winPtr);
        if (dead) {
            return;
        }
    }
    winPtr->geomMgrPtr = mgrPtr;
    winPtr->geomData = clientData;
}

// Hands the slave to a new manager and reports whether both windows outlived the old manager's
// lostSlaveProc. On KEL_ERROR the message names the dead window, the slave if both died. The
// master may be NULL.
int QoClaimGeometry(Kel_Interp *interp, Qo_Window slave, Qo_Window master,
                    const Qo_GeomMgr *mgrPtr, ClientData clientData) {
    QoWindow *slavePtr = (QoWindow *)slave, *masterPtr = (QoWindow *)master;
    // The names are copied while the windows are alive, since the message is built after they may
    // have been destroyed.
    std::string slaveName = slavePtr->pathName != NULL ? slavePtr->pathName : "";
    std::string masterName =
        masterPtr != NULL && masterPtr->pathName != NULL ? masterPtr->pathName : "";
    // The flags are read after a call that may destroy either window, so both records are held
    // until the reading is done.
    Kel_Preserve((ClientData)slavePtr);
    if (masterPtr != NULL) {
        Kel_Preserve((ClientData)masterPtr);
    }
    Qo_ManageGeometry(slave, mgrPtr, clientData);
    const std::string *gone = NULL;
    if (slavePtr->flags & QO_ALREADY_DEAD) {
        gone = &slaveName;
    } else if (masterPtr != NULL && (masterPtr->flags & QO_ALREADY_DEAD)) {
        gone = &masterName;
    }
    if (masterPtr != NULL) {
        Kel_Release((ClientData)masterPtr);
    }
    Kel_Release((ClientData)slavePtr);
    if (gone == NULL) {
        return KEL_OK;
    }
    Kel_AppendResult(interp, "bad window path name \"", gone->c_str(), "\"", (char *)NULL);
    return KEL_ERROR;
}

void Qo_GeometryRequest(Qo_Window qowin, int reqWidth, int reqHeight) {
    QoWindow *winPtr = (QoWindow *)qowin;
    // Sizes below 1 become 1 before the comparison, so a repeated request for 0 by 0 matches the
    // stored 1 by 1 and does not call the manager again.
    if (reqWidth <= 0) {
        reqWidth = 1;
    }
    if (reqHeight <= 0) {
        reqHeight = 1;
    }
    if (reqWidth == winPtr->reqWidth && reqHeight == winPtr->reqHeight) {
        return;
    }
    // Stored before requestProc runs, so the manager finds the new size in the window.
    winPtr->reqWidth = reqWidth;
    winPtr->reqHeight = reqHeight;
    if (winPtr->geomMgrPtr != NULL && winPtr->geomMgrPtr->requestProc != NULL) {
        winPtr->geomMgrPtr->requestProc(winPtr->geomData, qowin);
    }
}

void Qo_SetInternalBorder(Qo_Window qowin, int width) {
    QoWindow *winPtr = (QoWindow *)qowin;
    /* Clamped first: a negative width would never match and resize the window each time. */
    if (width < 0) {
        width = 0;
    }
    if (width == winPtr->internalBorderWidth) {
        return;
    }
    winPtr->internalBorderWidth = width;
    // This asks for the size the window already has: the border takes its room inside, so the
    // outer size does not change.
    Qo_ResizeWindow(qowin, winPtr->changes.width, winPtr->changes.height);
}

// A direct child is just moved and mapped, because X carries it along with its parent. Any other
// slave gets a record and is followed until Qo_UnmaintainGeometry; calling again for the same pair
// updates the record and adds no second handler.
void Qo_MaintainGeometry(Qo_Window slave, Qo_Window master, int x, int y, int width,
                         int height) {
    QoWindow *slavePtr = (QoWindow *)slave;
    QoWindow *masterPtr = (QoWindow *)master;
    if (masterPtr == slavePtr->parentPtr) {
        Qo_MoveResizeWindow(slave, x, y, width, height);
        if (masterPtr->flags & QO_MAPPED) {
            Qo_MapWindow(slave);
        }
        return;
    }
    QoDisplay *dispPtr = slavePtr->dispPtr;
    EnsureTable(dispPtr);
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&dispPtr->maintainHashTable, (char *)master, &isNew);
    MaintainMaster *recPtr;
    if (!isNew) {
        recPtr = (MaintainMaster *)Kel_GetHashValue(hPtr);
    } else {
        recPtr = (MaintainMaster *)Kel_Alloc(sizeof(MaintainMaster));
        recPtr->ancestor = masterPtr;
        recPtr->checkScheduled = 0;
        recPtr->slavePtr = NULL;
        Kel_SetHashValue(hPtr, recPtr);
    }
    MaintainSlave *sPtr;
    for (sPtr = recPtr->slavePtr; sPtr != NULL; sPtr = sPtr->nextPtr) {
        if (sPtr->slave == slavePtr) {
            break;
        }
    }
    if (sPtr == NULL) {
        sPtr = (MaintainSlave *)Kel_Alloc(sizeof(MaintainSlave));
        sPtr->slave = slavePtr;
        sPtr->master = masterPtr;
        sPtr->nextPtr = recPtr->slavePtr;
        recPtr->slavePtr = sPtr;
        Qo_CreateEventHandler(slave, StructureNotifyMask, MaintainSlaveEventProc, (ClientData)sPtr);
    }
    // Handlers are added from where earlier slaves left off, so no window gets two. If ancestor is
    // .a and the new slave's parent is the main window, .a gets a handler and ancestor moves up to
    // the main window; a slave whose parent is .a or lower adds nothing.
    for (QoWindow *ancestor = masterPtr; ancestor != slavePtr->parentPtr;
         ancestor = ancestor->parentPtr) {
        if (ancestor == recPtr->ancestor) {
            Qo_CreateEventHandler((Qo_Window)ancestor, StructureNotifyMask,
                                  MaintainMasterEventProc, (ClientData)recPtr);
            recPtr->ancestor = ancestor->parentPtr;
        }
    }
    sPtr->x = x;
    sPtr->y = y;
    sPtr->width = width;
    sPtr->height = height;
    int slaveX, slaveY;
    bool map;
    SlaveOffset(sPtr, &slaveX, &slaveY, &map);
    if (slaveX != slavePtr->changes.x || slaveY != slavePtr->changes.y ||
        width != slavePtr->changes.width || height != slavePtr->changes.height) {
        Qo_MoveResizeWindow(slave, slaveX, slaveY, width, height);
    }
    if (map) {
        Qo_MapWindow(slave);
    } else {
        Qo_UnmapWindow(slave);
    }
}

// Ends the upkeep of one pair. A direct child is left untouched, mapping included; a pair without
// a record still has its slave unmapped.
void Qo_UnmaintainGeometry(Qo_Window slave, Qo_Window master) {
    QoWindow *slavePtr = (QoWindow *)slave;
    QoWindow *masterPtr = (QoWindow *)master;
    if (masterPtr == slavePtr->parentPtr) {
        return;
    }
    QoDisplay *dispPtr = slavePtr->dispPtr;
    EnsureTable(dispPtr);
    // The unmap comes before the lookup, so no record or entry is held across it. A window already
    // being destroyed is not unmapped.
    if (!(slavePtr->flags & QO_ALREADY_DEAD)) {
        Qo_UnmapWindow(slave);
    }
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&dispPtr->maintainHashTable, (char *)master);
    if (hPtr == NULL) {
        return;
    }
    MaintainMaster *recPtr = (MaintainMaster *)Kel_GetHashValue(hPtr);
    MaintainSlave *prevPtr = NULL, *sPtr;
    for (sPtr = recPtr->slavePtr; sPtr != NULL; prevPtr = sPtr, sPtr = sPtr->nextPtr) {
        if (sPtr->slave == slavePtr) {
            break;
        }
    }
    if (sPtr == NULL) {
        return;
    }
    if (prevPtr == NULL) {
        recPtr->slavePtr = sPtr->nextPtr;
    } else {
        prevPtr->nextPtr = sPtr->nextPtr;
    }
    // The handler is matched by its client data, so it goes while sPtr is still valid.
    Qo_DeleteEventHandler((Qo_Window)sPtr->slave, StructureNotifyMask, MaintainSlaveEventProc,
                          (ClientData)sPtr);
    Kel_Free((char *)sPtr);
    if (recPtr->slavePtr == NULL) {
        // Handlers come off the same stretch they were put on: from the master up to, but not
        // including, ancestor.
        if (recPtr->ancestor != NULL) {
            for (QoWindow *ancestor = masterPtr; ancestor != recPtr->ancestor;
                 ancestor = ancestor->parentPtr) {
                Qo_DeleteEventHandler((Qo_Window)ancestor, StructureNotifyMask,
                                      MaintainMasterEventProc, (ClientData)recPtr);
            }
        }
        // An idle call left pending would run MaintainCheckProc on the freed record.
        if (recPtr->checkScheduled) {
            Kel_CancelIdleCall(MaintainCheckProc, (ClientData)recPtr);
        }
        Kel_DeleteHashEntry(hPtr);
        Kel_Free((char *)recPtr);
    }
}

} // extern "C"

