/* The placer: slaves at fixed or relative positions and sizes inside their masters, the place
 * command, and passes that hold their records and stop when the master goes away. */
#include "qoGeomWalk.h"
#include "qoInt.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The place command turns its options into a slave record, found by window in a per-display table,
// and links it to a master record. Configuring stores values and queues one idle pass per master;
// RecomputePlacement then walks the master's list, and PlaceSlave works out and applies each
// geometry. The same pass is queued when the master is configured or mapped, or when a slave asks
// for a new size. InitTables must run before the tables are used. Window-system calls can drop
// records in the middle of a pass, so a dropped record gets a NULL window and is freed through
// Kel_EventuallyFree.
struct QoPlaceMaster;

// One window's placement settings. The record lives from the first configure until the window is
// destroyed, forgotten or taken by another manager.
struct QoPlaceSlave {
    Qo_Window window;
    // NULL until the first link and again after the master is destroyed; PlaceSlave also compares
    // it with the pass's master to notice a lost link.
    QoPlaceMaster *masterPtr;
    QoPlaceSlave *nextPtr;
    int x, y;
    // Fractions of the master's area, added to x and y. They are not limited to 0..1, so -0.5 or 2
    // places the slave outside the master.
    float relX, relY;
    // Outer sizes, border included: a width of 50 with a border of 2 gives a window 46 wide. They
    // count only while the matching CHILD_ bit is set.
    int width, height;
    float relWidth, relHeight;
    Qo_Anchor anchor;
    int borderMode;
    // CHILD_ bits telling which sizes were given; a dimension with neither of its bits set follows
    // the size the slave requests.
    int flags;
};

// Made when a window first gets a slave and kept until that window is destroyed, even if its list
// becomes empty.
struct QoPlaceMaster {
    Qo_Window window;
    QoPlaceSlave *slavePtr;
    int flags;
};

// The mode picks the offset b in PlaceSlave: inside starts within the master's internal border,
// outside at the outer edge of its X border, ignore at the plain window origin.
const int BM_INSIDE = 0;
const int BM_OUTSIDE = 1;
const int BM_IGNORE = 2;

// Separate bits, because a fixed and a relative size may both be given and are then added
// together.
const int CHILD_WIDTH = 1;
const int CHILD_REL_WIDTH = 2;
const int CHILD_HEIGHT = 4;
const int CHILD_REL_HEIGHT = 8;

// Set in the master's flags exactly while an idle call to RecomputePlacement is queued for it.
const int PARENT_RECONFIG_PENDING = 1;

void PlaceRequestProc(ClientData clientData, Qo_Window qowin);
void PlaceLostSlaveProc(ClientData clientData, Qo_Window qowin);
void SlaveStructureProc(ClientData clientData, XEvent *eventPtr);
void MasterStructureProc(ClientData clientData, XEvent *eventPtr);
void RecomputePlacement(ClientData clientData);

// Both callbacks receive the slave record that FindSlave hands over as client data when it claims
// the window.
const Qo_GeomMgr placerType = {"place", PlaceRequestProc, PlaceLostSlaveProc};

// The flag makes repeated calls harmless; initializing again would lose the records already in the
// tables.
void InitTables(QoDisplay *dispPtr) {
    if (!dispPtr->placeInit) {
        dispPtr->placeInit = 1;
        Kel_InitHashTable(&dispPtr->placeMasterTable, KEL_ONE_WORD_KEYS);
        Kel_InitHashTable(&dispPtr->placeSlaveTable, KEL_ONE_WORD_KEYS);
    }
}

QoDisplay *DisplayOf(Qo_Window qowin) { return ((QoWindow *)qowin)->dispPtr; }

/* The window's record, made on first use; NULL, with the error in interp, when handing the window
 * over from its old manager destroyed it (the record went with the window). */
QoPlaceSlave *FindSlave(Kel_Interp *interp, Qo_Window qowin) {
    int isNew;
    Kel_HashEntry *hPtr =
        Kel_CreateHashEntry(&DisplayOf(qowin)->placeSlaveTable, (char *)qowin, &isNew);
    if (!isNew) {
        return (QoPlaceSlave *)Kel_GetHashValue(hPtr);
    }
    // Zero filling leaves the slave without a master or size bits, so by default it sits at offset
    // 0,0 with its requested size.
    QoPlaceSlave *slavePtr = (QoPlaceSlave *)Kel_Alloc(sizeof(QoPlaceSlave));
    memset(slavePtr, 0, sizeof(*slavePtr));
    slavePtr->window = qowin;
    slavePtr->anchor = QO_ANCHOR_NW;
    slavePtr->borderMode = BM_INSIDE;
    Kel_SetHashValue(hPtr, slavePtr);
    // The handler goes in before the claim, so that a window destroyed during the claim still has
    // its record dropped by SlaveStructureProc.
    Qo_CreateEventHandler(qowin, StructureNotifyMask, SlaveStructureProc, (ClientData)slavePtr);
    if (QoClaimGeometry(interp, qowin, NULL, &placerType, (ClientData)slavePtr) != KEL_OK) {
        // slavePtr must not be touched here, as the record may already be freed.
        return NULL;
    }
    return slavePtr;
}

// Unlike FindSlave this creates nothing and claims nothing, so info and forget can ask about a
// window without putting it under the placer.
QoPlaceSlave *LookupSlave(Qo_Window qowin) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&DisplayOf(qowin)->placeSlaveTable, (char *)qowin);
    return hPtr != NULL ? (QoPlaceSlave *)Kel_GetHashValue(hPtr) : NULL;
}

// Creates the record on first use. The event handler is installed only then, so each master has
// one handler however many slaves it gains.
QoPlaceMaster *FindMaster(Qo_Window qowin) {
    int isNew;
    Kel_HashEntry *hPtr =
        Kel_CreateHashEntry(&DisplayOf(qowin)->placeMasterTable, (char *)qowin, &isNew);
    if (!isNew) {
        return (QoPlaceMaster *)Kel_GetHashValue(hPtr);
    }
    QoPlaceMaster *masterPtr = (QoPlaceMaster *)Kel_Alloc(sizeof(QoPlaceMaster));
    memset(masterPtr, 0, sizeof(*masterPtr));
    masterPtr->window = qowin;
    Kel_SetHashValue(hPtr, masterPtr);
    Qo_CreateEventHandler(qowin, StructureNotifyMask, MasterStructureProc, (ClientData)masterPtr);
    return masterPtr;
}

// Merges requests: ten configure calls before the next idle moment lead to a single pass, because
// the flag stays set until RecomputePlacement starts.
void RequestPlacement(QoPlaceMaster *masterPtr) {
    if (!(masterPtr->flags & PARENT_RECONFIG_PENDING)) {
        masterPtr->flags |= PARENT_RECONFIG_PENDING;
        Kel_DoWhenIdle(RecomputePlacement, (ClientData)masterPtr);
    }
}

// The list is singly linked, so the predecessor has to be searched for. Calling this without a
// master does nothing, but a slave with a master that is missing from its list is a broken
// invariant and panics. nextPtr keeps its old value; LinkSlave overwrites it.
void UnlinkSlave(QoPlaceSlave *slavePtr) {
    QoPlaceMaster *masterPtr = slavePtr->masterPtr;
    if (masterPtr == NULL) {
        return;
    }
    if (masterPtr->slavePtr == slavePtr) {
        masterPtr->slavePtr = slavePtr->nextPtr;
    } else {
        for (QoPlaceSlave *prevPtr = masterPtr->slavePtr;; prevPtr = prevPtr->nextPtr) {
            if (prevPtr == NULL) {
                Kel_Panic("UnlinkSlave couldn't find slave to unlink");
            }
            if (prevPtr->nextPtr == slavePtr) {
                prevPtr->nextPtr = slavePtr->nextPtr;
                break;
            }
        }
    }
    slavePtr->masterPtr = NULL;
}

// The slave must not be on a list already. It goes in at the head, so the most recently linked
// slave is placed first and listed first.
void LinkSlave(QoPlaceSlave *slavePtr, QoPlaceMaster *masterPtr) {
    slavePtr->masterPtr = masterPtr;
    slavePtr->nextPtr = masterPtr->slavePtr;
    masterPtr->slavePtr = slavePtr;
}

// Undoes the Qo_MaintainGeometry call that PlaceSlave makes when the master is not the slave's
// parent. It needs the old link, so it must run before UnlinkSlave or DropSlave.
void UnmaintainFromMaster(QoPlaceSlave *slavePtr) {
    if (slavePtr->masterPtr != NULL &&
        slavePtr->masterPtr->window != Qo_Parent(slavePtr->window)) {
        Qo_UnmaintainGeometry(slavePtr->window, slavePtr->masterPtr->window);
    }
}

void FreeRecord(char *memPtr) { Kel_Free(memPtr); }

/* Takes a slave record out of the table and its window's handlers, and frees it. */
void DropSlave(QoPlaceSlave *slavePtr) {
    // Unlinking, the table lookup and the handler removal all come before window is cleared, since
    // the last two need it.
    UnlinkSlave(slavePtr);
    Kel_HashEntry *hPtr =
        Kel_FindHashEntry(&DisplayOf(slavePtr->window)->placeSlaveTable, (char *)slavePtr->window);
    if (hPtr != NULL) {
        Kel_DeleteHashEntry(hPtr);
    }
    // With the handler left in place, a later DestroyNotify would reach a freed record.
    Qo_DeleteEventHandler(slavePtr->window, StructureNotifyMask, SlaveStructureProc,
                          (ClientData)slavePtr);
    slavePtr->window = NULL;
    // RecomputePlacement may be holding this record, so the memory must last until its
    // Kel_Release.
    Kel_EventuallyFree((ClientData)slavePtr, FreeRecord);
}

void PlaceRequestProc(ClientData clientData, Qo_Window) {
    QoPlaceSlave *slavePtr = (QoPlaceSlave *)clientData;
    // A new requested size matters only if a dimension depends on it. With just -width given the
    // height still follows the request, so a pass is needed; with -width and -relheight both are
    // settled and the request is ignored.
    if (((slavePtr->flags & (CHILD_WIDTH | CHILD_REL_WIDTH)) &&
         (slavePtr->flags & (CHILD_HEIGHT | CHILD_REL_HEIGHT))) ||
        slavePtr->masterPtr == NULL) {
        return;
    }
    RequestPlacement(slavePtr->masterPtr);
}

void PlaceLostSlaveProc(ClientData clientData, Qo_Window qowin) {
    QoPlaceSlave *slavePtr = (QoPlaceSlave *)clientData;
    UnmaintainFromMaster(slavePtr);
    /* Dropped before the unmap: a script run by it may destroy the window and its record. */
    DropSlave(slavePtr);
    Qo_UnmapWindow(qowin);
}

void SlaveStructureProc(ClientData clientData, XEvent *eventPtr) {
    if (eventPtr->type == DestroyNotify) {
        DropSlave((QoPlaceSlave *)clientData);
    }
}

void MasterStructureProc(ClientData clientData, XEvent *eventPtr) {
    QoPlaceMaster *masterPtr = (QoPlaceMaster *)clientData;
    switch (eventPtr->type) {
    case ConfigureNotify:
    case MapNotify:
        // A master that has lost its slaves keeps its handler, so an empty list is normal here and
        // needs no pass.
        if (masterPtr->slavePtr != NULL) {
            RequestPlacement(masterPtr);
        }
        break;
    case UnmapNotify:
        QoUnmapSlaves(masterPtr);
        break;
    case DestroyNotify: {
        QoPlaceSlave *nextPtr;
        for (QoPlaceSlave *slavePtr = masterPtr->slavePtr; slavePtr != NULL; slavePtr = nextPtr) {
            // The slaves outlive their master: they keep their records and settings without a
            // link, and the next configure attaches them to their parent unless -in names another
            // master.
            slavePtr->masterPtr = NULL;
            // Saved before the link is cleared, or the loop could not move on.
            nextPtr = slavePtr->nextPtr;
            slavePtr->nextPtr = NULL;
        }
        masterPtr->slavePtr = NULL;
        Kel_HashEntry *hPtr = Kel_FindHashEntry(&DisplayOf(masterPtr->window)->placeMasterTable,
                                                (char *)masterPtr->window);
        if (hPtr != NULL) {
            // The table is keyed by the window pointer, so a leftover entry could match a later
            // window at the same address.
            Kel_DeleteHashEntry(hPtr);
        }
        if (masterPtr->flags & PARENT_RECONFIG_PENDING) {
            // The queued call carries this pointer and would otherwise run after the record is
            // freed.
            Kel_CancelIdleCall(RecomputePlacement, (ClientData)masterPtr);
            masterPtr->flags &= ~PARENT_RECONFIG_PENDING;
        }
        // Tells a pass in progress that the master is gone; PlaceSlave and RecomputePlacement both
        // test it.
        masterPtr->window = NULL;
        Kel_EventuallyFree((ClientData)masterPtr, FreeRecord);
        break;
    }
    default:
        break;
    }
}

/* A script value as a single-precision fraction: beyond float's range the nearest limit,
 * NaN as 0, so that the conversion is always defined. */
float ClampToFloat(double d) {
    if (std::isnan(d)) {
        return 0.0f;
    }
    // Infinity also ends here: both 1e39 and infinity become FLT_MAX.
    if (d > FLT_MAX) {
        return FLT_MAX;
    }
    if (d < -FLT_MAX) {
        return -FLT_MAX;
    }
    return (float)d;
}

/* Places one slave; answers false when the pass must stop (the master or the slave's link to
 * it went away while a window-system call ran). */
bool PlaceSlave(QoPlaceMaster *masterPtr, QoPlaceSlave *slavePtr) {
    Qo_Window master = masterPtr->window;
    Qo_Window slave = slavePtr->window;
    long long b;
    switch (slavePtr->borderMode) {
    case BM_INSIDE:
        b = Qo_InternalBorderWidth(master);
        break;
    case BM_OUTSIDE:
        // Negative, which widens the area: a master 100 wide with a border of 3 gives b = -3 and
        // mw = 106, starting at -3.
        b = -(long long)Qo_Changes(master)->border_width;
        break;
    default:
        b = 0;
        break;
    }
    // The area that fractions refer to. A master 204 wide with b = 2 gives mw = 200; x = 10 and
    // relX = 0.5 then give x1 = 10 + 2 + 100 = 112. Doubles keep large options from overflowing
    // int.
    double mw = (double)Qo_Width(master) - 2.0 * (double)b;
    double mh = (double)Qo_Height(master) - 2.0 * (double)b;
    double x1 = (double)slavePtr->x + (double)b + (double)slavePtr->relX * mw;
    double y1 = (double)slavePtr->y + (double)b + (double)slavePtr->relY * mh;
    long long x = QoRoundToInt(x1), y = QoRoundToInt(y1);
    long long width, height;
    // Both borders together. Sizes include them until after anchoring, because the anchor refers
    // to the slave's outer box.
    int bw2 = QoClampWide(2LL * Qo_Changes(slave)->border_width);
    if (slavePtr->flags & (CHILD_WIDTH | CHILD_REL_WIDTH)) {
        width = 0;
        if (slavePtr->flags & CHILD_WIDTH) {
            width += slavePtr->width;
        }
        if (slavePtr->flags & CHILD_REL_WIDTH) {
            // The far edge is rounded and x subtracted, rather than rounding the width itself, so
            // that neighbours meet exactly. Three slaves of a third each in a width of 100 start
            // at 0, 33 and 67 and get widths 33, 34 and 33, with no gap or overlap.
            width += QoRoundToInt(x1 + (double)slavePtr->relWidth * mw) - x;
        }
    } else {
        // The requested size excludes the border, so it is added here and taken off again below: a
        // request of 50 with a border of 2 anchors as 54 and ends as 50.
        width = (long long)Qo_ReqWidth(slave) + bw2;
    }
    if (slavePtr->flags & (CHILD_HEIGHT | CHILD_REL_HEIGHT)) {
        height = 0;
        if (slavePtr->flags & CHILD_HEIGHT) {
            height += slavePtr->height;
        }
        if (slavePtr->flags & CHILD_REL_HEIGHT) {
            height += QoRoundToInt(y1 + (double)slavePtr->relHeight * mh) - y;
        }
    } else {
        height = (long long)Qo_ReqHeight(slave) + bw2;
    }
    // x1 and y1 locate the anchor point; each case shifts back to the top-left corner. A slave 54
    // wide at x = 112 starts at 58 with ne and at 85 with n.
    switch (slavePtr->anchor) {
    case QO_ANCHOR_N:
        x -= width / 2;
        break;
    case QO_ANCHOR_NE:
        x -= width;
        break;
    case QO_ANCHOR_E:
        x -= width;
        y -= height / 2;
        break;
    case QO_ANCHOR_SE:
        x -= width;
        y -= height;
        break;
    case QO_ANCHOR_S:
        x -= width / 2;
        y -= height;
        break;
    case QO_ANCHOR_SW:
        y -= height;
        break;
    case QO_ANCHOR_W:
        y -= height / 2;
        break;
    case QO_ANCHOR_NW:
        break;
    case QO_ANCHOR_CENTER:
        x -= width / 2;
        y -= height / 2;
        break;
    }
    width -= bw2;
    height -= bw2;
    // X rejects windows of zero width or height, and a small -width can fall to zero or below once
    // the border is taken off.
    if (width <= 0) {
        width = 1;
    }
    if (height <= 0) {
        height = 1;
    }
    int ix = QoClampWide(x), iy = QoClampWide(y);
    int iw = QoClampWide(width), ih = QoClampWide(height);
    // A child moves along with its parent, so plain parent coordinates are enough; other masters
    // go through Qo_MaintainGeometry.
    if (master == Qo_Parent(slave)) {
        // An unchanged geometry causes no window-system call.
        if (ix != Qo_X(slave) || iy != Qo_Y(slave) || iw != Qo_Width(slave) ||
            ih != Qo_Height(slave)) {
            Qo_MoveResizeWindow(slave, ix, iy, iw, ih);
            // Checked before mapping, since slave and master are local copies that may now name
            // destroyed windows. The records can still be read because the caller preserves both.
            if (masterPtr->window == NULL || slavePtr->masterPtr != masterPtr) {
                return false;
            }
        }
        if (Qo_IsMapped(master)) {
            Qo_MapWindow(slave);
        }
    } else {
        Qo_MaintainGeometry(slave, master, ix, iy, iw, ih);
    }
    return masterPtr->window != NULL && slavePtr->masterPtr == masterPtr;
}

void RecomputePlacement(ClientData clientData) {
    QoPlaceMaster *masterPtr = (QoPlaceMaster *)clientData;
    // Cleared before the work, so a request made during the pass queues another one instead of
    // being swallowed.
    masterPtr->flags &= ~PARENT_RECONFIG_PENDING;
    Kel_Preserve((ClientData)masterPtr);
    for (QoPlaceSlave *slavePtr = masterPtr->slavePtr; slavePtr != NULL;) {
        Kel_Preserve((ClientData)slavePtr);
        bool goOn = PlaceSlave(masterPtr, slavePtr);
        // Read after placing, so that changes to the list are seen, and before the release, which
        // may free the record.
        QoPlaceSlave *nextPtr = slavePtr->nextPtr;
        Kel_Release((ClientData)slavePtr);
        // A slave moved to another master has a nextPtr into that master's list, so following it
        // would place the wrong slaves.
        if (!goOn) {
            /* The list changed under the pass: the rest waits for a fresh one. */
            if (masterPtr->window != NULL) {
                RequestPlacement(masterPtr);
            }
            break;
        }
        slavePtr = nextPtr;
    }
    Kel_Release((ClientData)masterPtr);
}

/* ---------------------------------------------------------------- the command */

int ConfigureSlave(Kel_Interp *interp, QoPlaceSlave *slavePtr, int argc, const char **argv) {
    Qo_Window slave = slavePtr->window;
    if (Qo_IsTopLevel(slave)) {
        Kel_AppendResult(interp, "can't use placer on top-level window \"", Qo_PathName(slave),
                         "\"; use wm command instead", (char *)NULL);
        return KEL_ERROR;
    }
    int result = KEL_OK;
    // Options take effect as they are read and are not rolled back: in "-x 5 -y junk" the new x
    // stays although the command fails.
    for (; argc > 0; argc -= 2, argv += 2) {
        const char *opt = argv[0];
        if (argc < 2) {
            Kel_AppendResult(interp, "extra option \"", opt, "\" (option with no value?)",
                             (char *)NULL);
            result = KEL_ERROR;
            break;
        }
        const char *value = argv[1];
        size_t length = strlen(opt);
        // A lone "-" or an empty option yields a zero character and falls through to the error.
        char c = length >= 2 ? opt[1] : '\0';
        double d;
        if (c == 'a' && strncmp(opt, "-anchor", length) == 0) {
            if (Qo_GetAnchor(interp, value, &slavePtr->anchor) != KEL_OK) {
                result = KEL_ERROR;
                break;
            }
        } else if (c == 'b' && strncmp(opt, "-bordermode", length) == 0) {
            size_t vlen = strlen(value);
            // At least two characters are required, because "i" alone fits both ignore and inside;
            // "o" is enough for outside.
            if (value[0] == 'i' && vlen >= 2 && strncmp(value, "ignore", vlen) == 0) {
                slavePtr->borderMode = BM_IGNORE;
            } else if (value[0] == 'i' && vlen >= 2 && strncmp(value, "inside", vlen) == 0) {
                slavePtr->borderMode = BM_INSIDE;
            } else if (value[0] == 'o' && strncmp(value, "outside", vlen) == 0) {
                slavePtr->borderMode = BM_OUTSIDE;
            } else {
                Kel_AppendResult(interp, "bad border mode \"", value,
                                 "\": must be ignore, inside, or outside", (char *)NULL);
                result = KEL_ERROR;
                break;
            }
        } else if (c == 'h' && strncmp(opt, "-height", length) == 0) {
            // An empty value withdraws the fixed height. The stored number remains but is unused
            // while the bit is clear.
            if (value[0] == '\0') {
                slavePtr->flags &= ~CHILD_HEIGHT;
            } else {
                if (Qo_GetPixels(interp, slave, value, &slavePtr->height) != KEL_OK) {
                    result = KEL_ERROR;
                    break;
                }
                slavePtr->flags |= CHILD_HEIGHT;
            }
        } else if (c == 'i' && strncmp(opt, "-in", length) == 0) {
            Qo_Window master = Qo_NameToWindow(interp, value, slave);
            if (master == NULL) {
                result = KEL_ERROR;
                break;
            }
            bool reaches = true;
            // The master must be the slave's parent or lie below it without a top-level in
            // between. For .a.b both .a and .a.c.d are accepted, while .x climbs past without
            // meeting .a. The parent is compared first, so a parent that is itself a top-level is
            // accepted.
            for (Qo_Window ancestor = master; ancestor != Qo_Parent(slave);
                 ancestor = Qo_Parent(ancestor)) {
                if (ancestor == NULL || Qo_IsTopLevel(ancestor)) {
                    reaches = false;
                    break;
                }
            }
            if (!reaches) {
                Kel_AppendResult(interp, "can't place ", Qo_PathName(slave), " relative to ",
                                 Qo_PathName(master), (char *)NULL);
                result = KEL_ERROR;
                break;
            }
            // A slave passes the walk above as its own master, since its parent is one step up, so
            // this case needs its own test.
            if (slave == master) {
                Kel_AppendResult(interp, "can't place ", Qo_PathName(slave),
                                 " relative to itself", (char *)NULL);
                result = KEL_ERROR;
                break;
            }
            // Keeping the existing link preserves the slave's position in the list.
            if (slavePtr->masterPtr != NULL && slavePtr->masterPtr->window == master) {
                continue;
            }
            // The old master's tie must be undone while masterPtr still points to it.
            UnmaintainFromMaster(slavePtr);
            UnlinkSlave(slavePtr);
            LinkSlave(slavePtr, FindMaster(master));
        } else if (c == 'r' && length >= 5 && strncmp(opt, "-relheight", length) == 0) {
            if (value[0] == '\0') {
                slavePtr->flags &= ~CHILD_REL_HEIGHT;
            } else {
                if (Kel_GetDouble(interp, value, &d) != KEL_OK) {
                    result = KEL_ERROR;
                    break;
                }
                slavePtr->relHeight = ClampToFloat(d);
                slavePtr->flags |= CHILD_REL_HEIGHT;
            }
        } else if (c == 'r' && length >= 5 && strncmp(opt, "-relwidth", length) == 0) {
            if (value[0] == '\0') {
                slavePtr->flags &= ~CHILD_REL_WIDTH;
            } else {
                if (Kel_GetDouble(interp, value, &d) != KEL_OK) {
                    result = KEL_ERROR;
                    break;
                }
                slavePtr->relWidth = ClampToFloat(d);
                slavePtr->flags |= CHILD_REL_WIDTH;
            }
        } else if (c == 'r' && length >= 5 && strncmp(opt, "-relx", length) == 0) {
            if (Kel_GetDouble(interp, value, &d) != KEL_OK) {
                result = KEL_ERROR;
                break;
            }
            slavePtr->relX = ClampToFloat(d);
        } else if (c == 'r' && length >= 5 && strncmp(opt, "-rely", length) == 0) {
            if (Kel_GetDouble(interp, value, &d) != KEL_OK) {
                result = KEL_ERROR;
                break;
            }
            slavePtr->relY = ClampToFloat(d);
        } else if (c == 'w' && strncmp(opt, "-width", length) == 0) {
            if (value[0] == '\0') {
                slavePtr->flags &= ~CHILD_WIDTH;
            } else {
                if (Qo_GetPixels(interp, slave, value, &slavePtr->width) != KEL_OK) {
                    result = KEL_ERROR;
                    break;
                }
                slavePtr->flags |= CHILD_WIDTH;
            }
        } else if (c == 'x' && strncmp(opt, "-x", length) == 0) {
            if (Qo_GetPixels(interp, slave, value, &slavePtr->x) != KEL_OK) {
                result = KEL_ERROR;
                break;
            }
        } else if (c == 'y' && strncmp(opt, "-y", length) == 0) {
            if (Qo_GetPixels(interp, slave, value, &slavePtr->y) != KEL_OK) {
                result = KEL_ERROR;
                break;
            }
        } else {
            Kel_AppendResult(interp, "unknown or ambiguous option \"", opt,
                             "\": must be -anchor, -bordermode, -height, ",
                             "-in, -relheight, -relwidth, -relx, -rely, -width, ",
                             "-x, or -y", (char *)NULL);
            result = KEL_ERROR;
            break;
        }
    }
    // Without -in the parent is the master. This also runs after a failed option, so
    // RequestPlacement below has a master to work on.
    if (slavePtr->masterPtr == NULL) {
        LinkSlave(slavePtr, FindMaster(Qo_Parent(slave)));
    }
    // Queued even after an error, so that the options already stored become visible.
    RequestPlacement(slavePtr->masterPtr);
    return result;
}

int WrongArgs(Kel_Interp *interp, const char *cmd, const char *usage) {
    Kel_AppendResult(interp, "wrong # args: should be \"", cmd, " ", usage, "\"", (char *)NULL);
    return KEL_ERROR;
}

// Four significant digits are printed, so 0.333333 reads back as 0.3333. A value not given prints
// as {}, the empty list element, which configure accepts as "no size" for the size options.
void AppendFloat(Kel_Interp *interp, const char *name, int given, float value) {
    char buffer[64];
    if (given) {
        snprintf(buffer, sizeof(buffer), " %s %.4g", name, (double)value);
    } else {
        snprintf(buffer, sizeof(buffer), " %s {}", name);
    }
    Kel_AppendResult(interp, buffer, (char *)NULL);
}

// given is a masked flag and so may be 4 or 8; only zero or nonzero matters.
void AppendInt(Kel_Interp *interp, const char *name, int given, int value) {
    char buffer[64];
    if (given) {
        snprintf(buffer, sizeof(buffer), " %s %d", name, value);
    } else {
        snprintf(buffer, sizeof(buffer), " %s {}", name);
    }
    Kel_AppendResult(interp, buffer, (char *)NULL);
}

// Builds a list of options and values that can be passed back to configure. Defaults are partly
// left out: -bordermode when it is inside, and -in when the master is the parent or there is none.
void PlaceInfo(Kel_Interp *interp, QoPlaceSlave *slavePtr) {
    char buffer[64];
    // The first option has no leading space; everything appended later brings its own.
    snprintf(buffer, sizeof(buffer), "-x %d", slavePtr->x);
    Kel_AppendResult(interp, buffer, (char *)NULL);
    AppendFloat(interp, "-relx", 1, slavePtr->relX);
    AppendInt(interp, "-y", 1, slavePtr->y);
    AppendFloat(interp, "-rely", 1, slavePtr->relY);
    AppendInt(interp, "-width", slavePtr->flags & CHILD_WIDTH, slavePtr->width);
    AppendFloat(interp, "-relwidth", slavePtr->flags & CHILD_REL_WIDTH, slavePtr->relWidth);
    AppendInt(interp, "-height", slavePtr->flags & CHILD_HEIGHT, slavePtr->height);
    AppendFloat(interp, "-relheight", slavePtr->flags & CHILD_REL_HEIGHT, slavePtr->relHeight);
    Kel_AppendResult(interp, " -anchor ", Qo_NameOfAnchor(slavePtr->anchor), (char *)NULL);
    if (slavePtr->borderMode == BM_OUTSIDE) {
        Kel_AppendResult(interp, " -bordermode outside", (char *)NULL);
    } else if (slavePtr->borderMode == BM_IGNORE) {
        Kel_AppendResult(interp, " -bordermode ignore", (char *)NULL);
    }
    if (slavePtr->masterPtr != NULL &&
        slavePtr->masterPtr->window != Qo_Parent(slavePtr->window)) {
        Kel_AppendResult(interp, " -in ", Qo_PathName(slavePtr->masterPtr->window),
                         (char *)NULL);
    }
}

} // namespace

extern "C" int Qo_PlaceCmd(ClientData clientData, Kel_Interp *interp, int argc,
                           const char **argv) {
    Qo_Window mainWin = (Qo_Window)clientData;
    if (argc < 3) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " option|pathName args",
                         (char *)NULL);
        return KEL_ERROR;
    }
    // Window paths begin with a dot and subcommands do not, so "place .a -x 5" is the short form
    // of configure.
    if (argv[1][0] == '.') {
        Qo_Window qowin = Qo_NameToWindow(interp, argv[1], mainWin);
        if (qowin == NULL) {
            return KEL_ERROR;
        }
        InitTables(DisplayOf(qowin));
        QoPlaceSlave *slavePtr = FindSlave(interp, qowin);
        return slavePtr != NULL ? ConfigureSlave(interp, slavePtr, argc - 2, argv + 2)
                                : KEL_ERROR;
    }
    Qo_Window qowin = Qo_NameToWindow(interp, argv[2], mainWin);
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    InitTables(DisplayOf(qowin));
    const char *sub = argv[1];
    size_t length = strlen(sub);
    char c = sub[0];
    // Unique prefixes are accepted, and as the four names start with different letters one letter
    // is enough. Testing c first also keeps an empty word from matching, as strncmp with length 0
    // reports equality.
    if (c == 'c' && strncmp(sub, "configure", length) == 0) {
        if (argc < 5) {
            return WrongArgs(interp, argv[0],
                             "configure pathName option value ?option value ...?");
        }
        QoPlaceSlave *slavePtr = FindSlave(interp, qowin);
        return slavePtr != NULL ? ConfigureSlave(interp, slavePtr, argc - 3, argv + 3)
                                : KEL_ERROR;
    }
    if (c == 'f' && strncmp(sub, "forget", length) == 0) {
        if (argc != 3) {
            return WrongArgs(interp, argv[0], "forget pathName");
        }
        QoPlaceSlave *slavePtr = LookupSlave(qowin);
        // Forgetting a window the placer does not manage succeeds and leaves it mapped.
        if (slavePtr == NULL) {
            return KEL_OK;
        }
        // The record is gone before the window is released and unmapped, so nothing below may use
        // slavePtr; qowin serves instead.
        UnmaintainFromMaster(slavePtr);
        DropSlave(slavePtr);
        Qo_ManageGeometry(qowin, NULL, NULL);
        Qo_UnmapWindow(qowin);
        return KEL_OK;
    }
    if (c == 'i' && strncmp(sub, "info", length) == 0) {
        if (argc != 3) {
            return WrongArgs(interp, argv[0], "info pathName");
        }
        QoPlaceSlave *slavePtr = LookupSlave(qowin);
        // A window without a record gives an empty result, not an error.
        if (slavePtr != NULL) {
            PlaceInfo(interp, slavePtr);
        }
        return KEL_OK;
    }
    if (c == 's' && strncmp(sub, "slaves", length) == 0) {
        if (argc != 3) {
            return WrongArgs(interp, argv[0], "slaves pathName");
        }
        // A plain lookup, because FindMaster would create a record and a handler for a window that
        // has no slaves.
        Kel_HashEntry *hPtr = Kel_FindHashEntry(&DisplayOf(qowin)->placeMasterTable, (char *)qowin);
        if (hPtr != NULL) {
            QoPlaceMaster *masterPtr = (QoPlaceMaster *)Kel_GetHashValue(hPtr);
            for (QoPlaceSlave *slavePtr = masterPtr->slavePtr; slavePtr != NULL;
                 slavePtr = slavePtr->nextPtr) {
                Kel_AppendElement(interp, Qo_PathName(slavePtr->window));
            }
        }
        return KEL_OK;
    }
    Kel_AppendResult(interp, "unknown or ambiguous option \"", sub,
                     "\": must be configure, forget, info, or slaves", (char *)NULL);
    return KEL_ERROR;
}
