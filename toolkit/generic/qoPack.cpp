/* The packer: slaves carved in order off the sides of a master's cavity, the pack command,
 * and the hand-over of slaves to and from other geometry managers. */
#include "qoGeomWalk.h"
#include "qoInt.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Lays out slave windows by cutting strips in list order off the sides of what is left of a master
// window. One record per window serves both as slave (its options and place in a list) and as
// master (its list head and layout state). The command and the event handlers only edit records
// and lists, then queue ArrangePacking as an idle call; that pass first settles the size the
// master asks for and places slaves once it agrees. Calls made by a running pass can change the
// list, so whoever changes it raises the abort flag that the pass tests after each slave.
struct QoPacker {
    Qo_Window window;
    // NULL means the window is not packed; ConfigureSlaves, PackedWindow and Forget all decide on
    // this field alone.
    QoPacker *masterPtr;
    QoPacker *nextPtr;
    // Head of the list of slaves packed in this window, linked through their nextPtr. List order
    // is packing order, so moving a record changes the layout.
    QoPacker *slavePtr;
    int side;
    Qo_Anchor anchor;
    // These hold the total for both sides of the window, not one side: "-padx 5" is stored as 10
    // and ArrangePacking halves it again when placing.
    int padX, padY;
    int iPadX, iPadY;
    // Both borders of the window together. It is cached so that PackStructureProc can tell a
    // border change from other configure events.
    int doubleBw;
    // Points at a local variable of the ArrangePacking call now running for this master and is
    // NULL at other times; it must never outlive that call.
    int *abortPtr;
    int flags;
};

// The values index sideNames, both when -side is parsed and when "info" prints, so the two lists
// must keep the same order.
enum { TOP, BOTTOM, LEFT, RIGHT };
const char *const sideNames[] = {"top", "bottom", "left", "right"};

// Set while an ArrangePacking idle call is pending for this master, so that there is at most one.
const int REQUESTED_REPACK = 1;
// FILLX and FILLY must stay adjacent bits with FILLX the lower one: "info" divides the masked
// flags by FILLX to get an index from 0 to 3 into its fill names.
const int FILLX = 2;
const int FILLY = 4;
const int EXPAND = 8;
// Set by PackAfter and cleared by ConfigureSlaves; it makes external padding part of the area that
// the slave may fill.
const int OLD_STYLE = 16;
// Belongs to the window as master: its own requested size is then left alone, and slaves are
// fitted into whatever size it has.
const int DONT_PROPAGATE = 32;

void PackReqProc(ClientData clientData, Qo_Window qowin);
void PackLostSlaveProc(ClientData clientData, Qo_Window qowin);
void PackStructureProc(ClientData clientData, XEvent *eventPtr);
void ArrangePacking(ClientData clientData);

const Qo_GeomMgr packerType = {"pack", PackReqProc, PackLostSlaveProc};

bool Vertical(const QoPacker *p) { return p->side == TOP || p->side == BOTTOM; }

// Finds the record for a window and creates it on first use, so even a plain query such as "info"
// leaves a record behind. A fresh record has no master, no slaves and no flags, and its structure
// handler stays responsible for it until the window is destroyed.
QoPacker *GetPacker(Qo_Window qowin) {
    QoDisplay *dispPtr = ((QoWindow *)qowin)->dispPtr;
    if (!dispPtr->packInit) {
        dispPtr->packInit = 1;
        Kel_InitHashTable(&dispPtr->packerHashTable, KEL_ONE_WORD_KEYS);
    }
    int isNew;
    // The window's address is the key, which is why the destroy handler must delete the entry: a
    // later window at the same address would otherwise find the old record.
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&dispPtr->packerHashTable, (char *)qowin, &isNew);
    if (!isNew) {
        return (QoPacker *)Kel_GetHashValue(hPtr);
    }
    QoPacker *packPtr = (QoPacker *)Kel_Alloc(sizeof(QoPacker));
    memset(packPtr, 0, sizeof(*packPtr));
    packPtr->window = qowin;
    packPtr->side = TOP;
    packPtr->anchor = QO_ANCHOR_CENTER;
    packPtr->doubleBw = QoClampWide(2LL * Qo_Changes(qowin)->border_width);
    Kel_SetHashValue(hPtr, packPtr);
    Qo_CreateEventHandler(qowin, StructureNotifyMask, PackStructureProc, (ClientData)packPtr);
    return packPtr;
}

// Many changes in a row cost one layout, since the flag suppresses further idle calls until
// ArrangePacking clears it.
void RequestLayout(QoPacker *masterPtr) {
    if (!(masterPtr->flags & REQUESTED_REPACK)) {
        masterPtr->flags |= REQUESTED_REPACK;
        Kel_DoWhenIdle(ArrangePacking, (ClientData)masterPtr);
    }
}

// Tells a pass in progress for this master to stop before it follows a list that has changed. It
// queues nothing itself, so callers that want a new layout pair it with RequestLayout.
void AbortLayout(QoPacker *masterPtr) {
    if (masterPtr->abortPtr != NULL) {
        *masterPtr->abortPtr = 1;
    }
}

// Takes a slave out of its master's list, queues a new layout for the slaves that remain and stops
// a running one. A window that is not packed is left as it is. The slave's nextPtr keeps its old
// value, which LinkAfter overwrites on the next packing.
void Unlink(QoPacker *packPtr) {
    QoPacker *masterPtr = packPtr->masterPtr;
    if (masterPtr == NULL) {
        return;
    }
    if (masterPtr->slavePtr == packPtr) {
        masterPtr->slavePtr = packPtr->nextPtr;
    } else {
        QoPacker *prevPtr = masterPtr->slavePtr;
        while (true) {
            if (prevPtr == NULL) {
                // A slave whose masterPtr is set must be in that master's list; reaching the end
                // without meeting it means the links are corrupt.
                Kel_Panic("Unlink couldn't find previous window");
            }
            if (prevPtr->nextPtr == packPtr) {
                prevPtr->nextPtr = packPtr->nextPtr;
                break;
            }
            prevPtr = prevPtr->nextPtr;
        }
    }
    RequestLayout(masterPtr);
    AbortLayout(masterPtr);
    packPtr->masterPtr = NULL;
}

/* Releases a slave from its master: the other half of every way a slave stops being packed. */
void ReleaseSlave(QoPacker *slavePtr) {
    // This has to come before Unlink, which clears the masterPtr needed here. Only slaves whose
    // master is not their parent were handed to Qo_MaintainGeometry, so only they have to be
    // withdrawn.
    if (slavePtr->masterPtr != NULL &&
        slavePtr->masterPtr->window != Qo_Parent(slavePtr->window)) {
        Qo_UnmaintainGeometry(slavePtr->window, slavePtr->masterPtr->window);
    }
    Unlink(slavePtr);
    Qo_UnmapWindow(slavePtr->window);
}

// Reached through packerType with the slave's record. The slave's own size is decided by the
// master's layout, so the answer to a request is to lay out the whole master again.
void PackReqProc(ClientData clientData, Qo_Window) {
    QoPacker *packPtr = (QoPacker *)clientData;
    if (packPtr->masterPtr != NULL) {
        RequestLayout(packPtr->masterPtr);
    }
}

// Reached through packerType when the slave is no longer ours. Unlike Forget it does not call
// Qo_ManageGeometry, because clearing the manager here could undo the claim of the one taking
// over.
void PackLostSlaveProc(ClientData clientData, Qo_Window) {
    ReleaseSlave((QoPacker *)clientData);
}

void DestroyPacker(char *memPtr) { Kel_Free(memPtr); }

void PackStructureProc(ClientData clientData, XEvent *eventPtr) {
    QoPacker *packPtr = (QoPacker *)clientData;
    switch (eventPtr->type) {
    case ConfigureNotify: {
        // Here the window acts as master: its size may have changed, and the cavity is derived
        // from that size.
        if (packPtr->slavePtr != NULL) {
            RequestLayout(packPtr);
        }
        int doubleBw = QoClampWide(2LL * Qo_Changes(packPtr->window)->border_width);
        // Here the window acts as slave: its border counts towards the outer size it takes from
        // the cavity, so a new border width calls for a layout of its master.
        if (packPtr->doubleBw != doubleBw && packPtr->masterPtr != NULL &&
            !(packPtr->masterPtr->flags & REQUESTED_REPACK)) {
            packPtr->doubleBw = doubleBw;
            RequestLayout(packPtr->masterPtr);
        }
        break;
    }
    case DestroyNotify: {
        if (packPtr->masterPtr != NULL) {
            Unlink(packPtr);
        }
        // A pass running for this window would go on using the window and the list that are
        // dismantled below.
        AbortLayout(packPtr);
        /* Each slave leaves the list before its unmap runs scripts, which may destroy it or
         * other slaves. */
        while (packPtr->slavePtr != NULL) {
            QoPacker *slavePtr = packPtr->slavePtr;
            packPtr->slavePtr = slavePtr->nextPtr;
            slavePtr->masterPtr = NULL;
            slavePtr->nextPtr = NULL;
            Qo_ManageGeometry(slavePtr->window, NULL, NULL);
            Qo_UnmapWindow(slavePtr->window);
        }
        QoDisplay *dispPtr = ((QoWindow *)packPtr->window)->dispPtr;
        Kel_HashEntry *hPtr = Kel_FindHashEntry(&dispPtr->packerHashTable, (char *)packPtr->window);
        if (hPtr != NULL) {
            Kel_DeleteHashEntry(hPtr);
        }
        // This follows the loop above because the scripts run by the unmaps may have queued a
        // layout as well; a pending idle call must not be left holding a record about to be freed.
        if (packPtr->flags & REQUESTED_REPACK) {
            Kel_CancelIdleCall(ArrangePacking, (ClientData)packPtr);
            packPtr->flags &= ~REQUESTED_REPACK;
        }
        // ArrangePacking reads this NULL after its geometry request to learn that the master died
        // meanwhile. The release goes through Kel_EventuallyFree because such a pass may still
        // hold the record with Kel_Preserve.
        packPtr->window = NULL;
        Kel_EventuallyFree((ClientData)packPtr, DestroyPacker);
        break;
    }
    case MapNotify:
        // QoArrangeSlave does not map child slaves while the master is unmapped, so a layout is
        // needed now to bring them up.
        if (packPtr->slavePtr != NULL) {
            RequestLayout(packPtr);
        }
        break;
    case UnmapNotify:
        QoUnmapSlaves(packPtr);
        break;
    default:
        break;
    }
}

/* The outer size a slave asks for along one axis. */
long long OuterWidth(const QoPacker *p) {
    return (long long)Qo_ReqWidth(p->window) + p->doubleBw + p->padX + p->iPadX;
}
long long OuterHeight(const QoPacker *p) {
    return (long long)Qo_ReqHeight(p->window) + p->doubleBw + p->padY + p->iPadY;
}

/* The extra width an expanding left or right slave gets, shared with the later expanders. */
long long XExpansion(QoPacker *slavePtr, long long cavityWidth) {
    long long minExpand = cavityWidth;
    int numExpand = 0;
    for (; slavePtr != NULL; slavePtr = slavePtr->nextPtr) {
        long long childWidth = OuterWidth(slavePtr);
        if (Vertical(slavePtr)) {
            // Slaves that come before any expander set no limit, and the test also keeps the
            // division from running with zero.
            if (numExpand > 0) {
                long long curExpand = (cavityWidth - childWidth) / numExpand;
                if (curExpand < minExpand) {
                    minExpand = curExpand;
                }
            }
        } else {
            cavityWidth -= childWidth;
            if (slavePtr->flags & EXPAND) {
                numExpand++;
            }
        }
    }
    if (numExpand > 0) {
        long long curExpand = cavityWidth / numExpand;
        if (curExpand < minExpand) {
            minExpand = curExpand;
        }
    }
    // When the slaves want more than the cavity holds the limits turn negative; the answer is then
    // 0, so expansion never shrinks a slave.
    return minExpand < 0 ? 0 : minExpand;
}

// The same rule as XExpansion with the axes swapped: top and bottom slaves use up height, left and
// right ones limit it. With a cavity of 100, an expanding top slave of 20 and a left slave of 50,
// the limits are 80 - 50 = 30 and 80, so the top slave grows by 30.
long long YExpansion(QoPacker *slavePtr, long long cavityHeight) {
    long long minExpand = cavityHeight;
    int numExpand = 0;
    for (; slavePtr != NULL; slavePtr = slavePtr->nextPtr) {
        long long childHeight = OuterHeight(slavePtr);
        if (!Vertical(slavePtr)) {
            if (numExpand > 0) {
                long long curExpand = (cavityHeight - childHeight) / numExpand;
                if (curExpand < minExpand) {
                    minExpand = curExpand;
                }
            }
        } else {
            cavityHeight -= childHeight;
            if (slavePtr->flags & EXPAND) {
                numExpand++;
            }
        }
    }
    if (numExpand > 0) {
        long long curExpand = cavityHeight / numExpand;
        if (curExpand < minExpand) {
            minExpand = curExpand;
        }
    }
    return minExpand < 0 ? 0 : minExpand;
}

// Runs as an idle call for one master, in two stages. If the size its slaves need differs from the
// size the master last requested, it asks for the new size, queues itself again and places
// nothing; otherwise it cuts a frame for each slave and positions the slave inside it.
void ArrangePacking(ClientData clientData) {
    QoPacker *masterPtr = (QoPacker *)clientData;
    // Cleared before any work, so that a change made while the pass runs can queue the next one.
    masterPtr->flags &= ~REQUESTED_REPACK;
    // A master without slaves keeps the size it last requested; emptying it does not collapse it.
    if (masterPtr->slavePtr == NULL || masterPtr->window == NULL) {
        return;
    }
    // An outer pass for the same master may be on the stack, since window calls can lead back
    // here. It must be told now, because its flag can no longer be reached once abortPtr is
    // replaced.
    AbortLayout(masterPtr);
    int abort = 0;
    masterPtr->abortPtr = &abort;
    Kel_Preserve((ClientData)masterPtr);

    Qo_Window master = masterPtr->window;
    long long b = Qo_InternalBorderWidth(master);
    // width and height hold what the slaves so far have used up; a slave across the other axis
    // needs that plus its own size. With border 2, a top slave of 100x20 and then a left one of
    // 50x30, width and height start at 4, the top slave gives maxWidth 104 and height 24, and the
    // left one gives maxHeight 54, so the request is 104x54.
    long long width = 2 * b, height = 2 * b, maxWidth = 2 * b, maxHeight = 2 * b;
    for (QoPacker *slavePtr = masterPtr->slavePtr; slavePtr != NULL;
         slavePtr = slavePtr->nextPtr) {
        if (Vertical(slavePtr)) {
            long long w = OuterWidth(slavePtr) + width;
            if (w > maxWidth) {
                maxWidth = w;
            }
            height += OuterHeight(slavePtr);
        } else {
            long long h = OuterHeight(slavePtr) + height;
            if (h > maxHeight) {
                maxHeight = h;
            }
            width += OuterWidth(slavePtr);
        }
    }
    // The loop compares only the cross axis of each slave, so the plain sums still have to be
    // compared, as when all slaves sit on the left.
    if (width > maxWidth) {
        maxWidth = width;
    }
    if (height > maxHeight) {
        maxHeight = height;
    }
    int reqWidth = QoClampWide(maxWidth), reqHeight = QoClampWide(maxHeight);
    if ((reqWidth != Qo_ReqWidth(master) || reqHeight != Qo_ReqHeight(master)) &&
        !(masterPtr->flags & DONT_PROPAGATE)) {
        Qo_GeometryRequest(master, reqWidth, reqHeight);
        // The request may change the master's size, so placing now could be wasted work; it may
        // also have destroyed the window, in which case no further pass may be queued.
        if (masterPtr->window != NULL) {
            RequestLayout(masterPtr);
        }
        goto done;
    }

    {
        long long cavityX = b, cavityY = b;
        // The cavity comes from the master's actual size, not the size just computed: with
        // DONT_PROPAGATE or a size forced from outside the two differ.
        long long cavityWidth = Qo_Width(master) - 2 * b;
        long long cavityHeight = Qo_Height(master) - 2 * b;
        for (QoPacker *slavePtr = masterPtr->slavePtr; slavePtr != NULL;
             slavePtr = slavePtr->nextPtr) {
            long long frameX, frameY, frameWidth, frameHeight;
            if (Vertical(slavePtr)) {
                frameWidth = cavityWidth;
                frameHeight = OuterHeight(slavePtr);
                if (slavePtr->flags & EXPAND) {
                    // Recomputed for each expander from the cavity then left, so rounding
                    // remainders are not lost. Three top slaves of 20 in a cavity of 160 have 100
                    // to share and grow by 33, 33 and 34.
                    frameHeight += YExpansion(slavePtr, cavityHeight);
                }
                cavityHeight -= frameHeight;
                // The last strip is cut down to what remains: a top slave of 20 in a cavity of 15
                // gets a frame of 15. Frames after it are empty, and their slaves end up with no
                // positive size, which makes QoArrangeSlave unmap them.
                if (cavityHeight < 0) {
                    frameHeight += cavityHeight;
                    cavityHeight = 0;
                }
                frameX = cavityX;
                if (slavePtr->side == TOP) {
                    frameY = cavityY;
                    cavityY += frameHeight;
                } else {
                    // cavityHeight has already been reduced, so this is the far edge of what
                    // remains: in a cavity from 0 to 100, a bottom frame of 20 starts at 80. The
                    // origin moves only for TOP, and likewise for LEFT below.
                    frameY = cavityY + cavityHeight;
                }
            } else {
                frameHeight = cavityHeight;
                frameWidth = OuterWidth(slavePtr);
                if (slavePtr->flags & EXPAND) {
                    frameWidth += XExpansion(slavePtr, cavityWidth);
                }
                cavityWidth -= frameWidth;
                if (cavityWidth < 0) {
                    frameWidth += cavityWidth;
                    cavityWidth = 0;
                }
                frameY = cavityY;
                if (slavePtr->side == LEFT) {
                    frameX = cavityX;
                    cavityX += frameWidth;
                } else {
                    frameX = cavityX + cavityWidth;
                }
            }

            long long borderX = 0, borderY = 0;
            // Borders stay out of reach of filling and clipping. For OLD_STYLE slaves they are
            // zero, so the padding still enlarges the frame through OuterHeight and OuterWidth but
            // a filling slave covers it.
            if (!(slavePtr->flags & OLD_STYLE)) {
                borderX = slavePtr->padX;
                borderY = slavePtr->padY;
            }
            long long w = (long long)Qo_ReqWidth(slavePtr->window) + slavePtr->doubleBw +
                          slavePtr->iPadX;
            // A slave that wants more than its frame is clipped even when it does not fill; one
            // that wants less keeps its own size.
            if ((slavePtr->flags & FILLX) || w > frameWidth - borderX) {
                w = frameWidth - borderX;
            }
            long long h = (long long)Qo_ReqHeight(slavePtr->window) + slavePtr->doubleBw +
                          slavePtr->iPadY;
            if ((slavePtr->flags & FILLY) || h > frameHeight - borderY) {
                h = frameHeight - borderY;
            }
            // From here on the borders mean one side only, which is what the anchor positions
            // need.
            borderX /= 2;
            borderY /= 2;

            long long centreX = frameX + (frameWidth - w) / 2;
            long long centreY = frameY + (frameHeight - h) / 2;
            // With frameX 0, a frame 100 wide, a slave 40 wide and padX 10, borderX is 5: the east
            // anchors give x 55, the west ones 5 and the centred ones 30.
            long long right = frameX + frameWidth - w - borderX;
            long long bottom = frameY + frameHeight - h - borderY;
            long long x, y;
            switch (slavePtr->anchor) {
            case QO_ANCHOR_N:
                x = centreX;
                y = frameY + borderY;
                break;
            case QO_ANCHOR_NE:
                x = right;
                y = frameY + borderY;
                break;
            case QO_ANCHOR_E:
                x = right;
                y = centreY;
                break;
            case QO_ANCHOR_SE:
                x = right;
                y = bottom;
                break;
            case QO_ANCHOR_S:
                x = centreX;
                y = bottom;
                break;
            case QO_ANCHOR_SW:
                x = frameX + borderX;
                y = bottom;
                break;
            case QO_ANCHOR_W:
                x = frameX + borderX;
                y = centreY;
                break;
            case QO_ANCHOR_NW:
                x = frameX + borderX;
                y = frameY + borderY;
                break;
            case QO_ANCHOR_CENTER:
                x = centreX;
                y = centreY;
                break;
            default:
                Kel_Panic("bad frame factor in ArrangePacking");
                x = y = 0;
            }
            // Up to here w and h included the window's border, while X takes sizes without it.
            w -= slavePtr->doubleBw;
            h -= slavePtr->doubleBw;

            QoArrangeSlave(master, slavePtr->window, x, y, w, h, &abort);
            // The slave's record or its links may be gone by now, so the loop must not go on to
            // read nextPtr.
            if (abort) {
                goto done;
            }
        }
    }
done:
    masterPtr->abortPtr = NULL;
    Kel_Release((ClientData)masterPtr);
}

/* ---------------------------------------------------------------- the command */

int PadValue(Kel_Interp *interp, Qo_Window qowin, const char *value, int *padPtr, int factor) {
    int pad;
    if (Qo_GetPixels(interp, qowin, value, &pad) != KEL_OK || pad < 0) {
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "bad pad value \"", value,
                         "\": must be positive screen distance", (char *)NULL);
        return KEL_ERROR;
    }
    *padPtr = QoClampWide((long long)factor * pad);
    return KEL_OK;
}

// Restores the packing defaults. REQUESTED_REPACK and DONT_PROPAGATE are kept on purpose, since
// they describe the window in its role as master.
void ResetSlave(QoPacker *slavePtr) {
    slavePtr->side = TOP;
    slavePtr->anchor = QO_ANCHOR_CENTER;
    slavePtr->padX = slavePtr->padY = 0;
    slavePtr->iPadX = slavePtr->iPadY = 0;
    slavePtr->flags &= ~(FILLX | FILLY | EXPAND);
}

/* Links a slave into a master's list after prevPtr (at the head when there is none). On
 * KEL_ERROR the hand-over from the old manager destroyed the slave or master, and with it
 * their records. */
int LinkAfter(Kel_Interp *interp, QoPacker *slavePtr, QoPacker *masterPtr, QoPacker *prevPtr) {
    // The slave must be out of any list already, normally through Detach, or the old list would
    // run on into this one. The links are complete before QoClaimGeometry runs, because the
    // hand-over can call back into this packer; after an error the callers touch neither record
    // again.
    slavePtr->masterPtr = masterPtr;
    if (prevPtr == NULL) {
        slavePtr->nextPtr = masterPtr->slavePtr;
        masterPtr->slavePtr = slavePtr;
    } else {
        slavePtr->nextPtr = prevPtr->nextPtr;
        prevPtr->nextPtr = slavePtr;
    }
    return QoClaimGeometry(interp, slavePtr->window, masterPtr->window, &packerType,
                           (ClientData)slavePtr);
}

/* Moves a packed slave out of its old master when it changes masters. */
void Detach(QoPacker *slavePtr, QoPacker *masterPtr) {
    if (slavePtr->masterPtr != NULL) {
        if (slavePtr->masterPtr != masterPtr &&
            slavePtr->masterPtr->window != Qo_Parent(slavePtr->window)) {
            Qo_UnmaintainGeometry(slavePtr->window, slavePtr->masterPtr->window);
        }
        Unlink(slavePtr);
    }
}

// Answers NULL for a master without slaves, which LinkAfter takes as "insert at the head", so both
// cases append correctly.
QoPacker *LastSlave(QoPacker *masterPtr) {
    QoPacker *prevPtr = masterPtr->slavePtr;
    while (prevPtr != NULL && prevPtr->nextPtr != NULL) {
        prevPtr = prevPtr->nextPtr;
    }
    return prevPtr;
}

/* Answers whether the master can hold the slave: the master lies at or below the slave's
 * parent without a top level on the way. */
bool MasterReachesParent(Qo_Window master, Qo_Window slave) {
    // Climbs from the master towards the slave's parent. When the master is the slave itself the
    // climb succeeds at the first step up, so callers have to test for that case separately.
    for (Qo_Window ancestor = master; ancestor != Qo_Parent(slave);
         ancestor = Qo_Parent(ancestor)) {
        if (ancestor == NULL || Qo_IsTopLevel(ancestor)) {
            return false;
        }
    }
    return true;
}

// Handles leading window names followed by option pairs that apply to each of them. Windows are
// completed one at a time, so an error at a later one leaves the earlier ones packed and the
// options already read in force.
int ConfigureSlaves(Kel_Interp *interp, Qo_Window mainWin, int argc, const char **argv) {
    int numWindows = 0;
    while (numWindows < argc && argv[numWindows][0] == '.') {
        numWindows++;
    }
    /* A position given for the first window carries the later ones along right after it. */
    QoPacker *masterPtr = NULL, *prevPtr = NULL;
    bool positionGiven = false;
    for (int j = 0; j < numWindows; j++) {
        Qo_Window slave = Qo_NameToWindow(interp, argv[j], mainWin);
        if (slave == NULL) {
            return KEL_ERROR;
        }
        if (Qo_IsTopLevel(slave)) {
            Kel_AppendResult(interp, "can't pack \"", argv[j], "\": it's a top-level window",
                             (char *)NULL);
            return KEL_ERROR;
        }
        QoPacker *slavePtr = GetPacker(slave);
        slavePtr->flags &= ~OLD_STYLE;
        // Only a window that is not packed starts from the defaults; a packed one keeps the
        // options not named in this call.
        if (slavePtr->masterPtr == NULL) {
            ResetSlave(slavePtr);
        }
        for (int i = numWindows; i < argc; i += 2) {
            const char *opt = argv[i];
            if (i + 1 >= argc) {
                Kel_AppendResult(interp, "extra option \"", opt, "\" (option with no value?)",
                                 (char *)NULL);
                return KEL_ERROR;
            }
            const char *value = argv[i + 1];
            size_t length = strlen(opt);
            char c = length >= 2 ? opt[1] : '\0';
            if (length < 2) {
                goto badOption;
            }
            // Options match by prefix in the order tested, so "-a" means -after and -anchor needs
            // at least "-an". The -in and padding options must be written in full.
            if (c == 'a' && strncmp(opt, "-after", length) == 0) {
                // Position options count only for the first window. Applying them again for the
                // next one would move prevPtr back and break the order in which the windows were
                // named.
                if (j == 0) {
                    Qo_Window other = Qo_NameToWindow(interp, value, mainWin);
                    if (other == NULL) {
                        return KEL_ERROR;
                    }
                    prevPtr = GetPacker(other);
                    if (prevPtr->masterPtr == NULL) {
                        Kel_AppendResult(interp, "window \"", value, "\" isn't packed",
                                         (char *)NULL);
                        return KEL_ERROR;
                    }
                    masterPtr = prevPtr->masterPtr;
                    positionGiven = true;
                }
            } else if (c == 'a' && strncmp(opt, "-anchor", length) == 0) {
                if (Qo_GetAnchor(interp, value, &slavePtr->anchor) != KEL_OK) {
                    return KEL_ERROR;
                }
            } else if (c == 'b' && strncmp(opt, "-before", length) == 0) {
                if (j == 0) {
                    Qo_Window other = Qo_NameToWindow(interp, value, mainWin);
                    if (other == NULL) {
                        return KEL_ERROR;
                    }
                    QoPacker *otherPtr = GetPacker(other);
                    if (otherPtr->masterPtr == NULL) {
                        Kel_AppendResult(interp, "window \"", value, "\" isn't packed",
                                         (char *)NULL);
                        return KEL_ERROR;
                    }
                    masterPtr = otherPtr->masterPtr;
                    // The list has only forward links, so the predecessor is found by walking from
                    // the head; NULL stands for insertion at the head.
                    prevPtr = masterPtr->slavePtr;
                    if (prevPtr == otherPtr) {
                        prevPtr = NULL;
                    } else {
                        while (prevPtr->nextPtr != otherPtr) {
                            prevPtr = prevPtr->nextPtr;
                        }
                    }
                    positionGiven = true;
                }
            } else if (c == 'e' && strncmp(opt, "-expand", length) == 0) {
                int expand;
                if (Kel_GetBoolean(interp, value, &expand) != KEL_OK) {
                    return KEL_ERROR;
                }
                slavePtr->flags = expand ? (slavePtr->flags | EXPAND) : (slavePtr->flags & ~EXPAND);
            } else if (c == 'f' && strncmp(opt, "-fill", length) == 0) {
                int fill;
                if (strcmp(value, "none") == 0) {
                    fill = 0;
                } else if (strcmp(value, "x") == 0) {
                    fill = FILLX;
                } else if (strcmp(value, "y") == 0) {
                    fill = FILLY;
                } else if (strcmp(value, "both") == 0) {
                    fill = FILLX | FILLY;
                } else {
                    Kel_AppendResult(interp, "bad fill style \"", value,
                                     "\": must be none, x, y, or both", (char *)NULL);
                    return KEL_ERROR;
                }
                slavePtr->flags = (slavePtr->flags & ~(FILLX | FILLY)) | fill;
            } else if (c == 'i' && strcmp(opt, "-in") == 0) {
                if (j == 0) {
                    Qo_Window other = Qo_NameToWindow(interp, value, mainWin);
                    if (other == NULL) {
                        return KEL_ERROR;
                    }
                    masterPtr = GetPacker(other);
                    prevPtr = LastSlave(masterPtr);
                    positionGiven = true;
                }
            } else if (strcmp(opt, "-ipadx") == 0) {
                if (PadValue(interp, slave, value, &slavePtr->iPadX, 2) != KEL_OK) {
                    return KEL_ERROR;
                }
            } else if (strcmp(opt, "-ipady") == 0) {
                if (PadValue(interp, slave, value, &slavePtr->iPadY, 2) != KEL_OK) {
                    return KEL_ERROR;
                }
            } else if (strcmp(opt, "-padx") == 0) {
                if (PadValue(interp, slave, value, &slavePtr->padX, 2) != KEL_OK) {
                    return KEL_ERROR;
                }
            } else if (strcmp(opt, "-pady") == 0) {
                if (PadValue(interp, slave, value, &slavePtr->padY, 2) != KEL_OK) {
                    return KEL_ERROR;
                }
            } else if (c == 's' && strncmp(opt, "-side", length) == 0) {
                int side;
                for (side = 0; side < 4; side++) {
                    if (strcmp(value, sideNames[side]) == 0) {
                        break;
                    }
                }
                if (side == 4) {
                    Kel_AppendResult(interp, "bad side \"", value,
                                     "\": must be top, bottom, left, or right", (char *)NULL);
                    return KEL_ERROR;
                }
                slavePtr->side = side;
            } else {
            badOption:
                Kel_AppendResult(interp, "unknown or ambiguous option \"", opt,
                                 "\": must be -after, -anchor, -before, ",
                                 "-expand, -fill, -in, -ipadx, -ipady, -padx, ",
                                 "-pady, or -side", (char *)NULL);
                return KEL_ERROR;
            }
        }

        // Without a position option, an already packed slave keeps its master and place; only its
        // new options need a layout.
        if (!positionGiven && slavePtr->masterPtr != NULL) {
            masterPtr = slavePtr->masterPtr;
            goto scheduleLayout;
        }
        // The slave is already where it was asked to go, for example "-after" itself or "-in" a
        // master whose last slave it is. Relinking would unlink the very record it is to follow.
        if (positionGiven && prevPtr == slavePtr) {
            masterPtr = slavePtr->masterPtr;
            goto scheduleLayout;
        }
        // By default an unpacked window goes at the end of its own parent's list, worked out for
        // each window separately.
        if (!positionGiven) {
            masterPtr = GetPacker(Qo_Parent(slave));
            prevPtr = LastSlave(masterPtr);
        }
        if (!MasterReachesParent(masterPtr->window, slave)) {
            Kel_AppendResult(interp, "can't pack ", argv[j], " inside ",
                             Qo_PathName(masterPtr->window), (char *)NULL);
            return KEL_ERROR;
        }
        if (slave == masterPtr->window) {
            Kel_AppendResult(interp, "can't pack ", argv[j], " inside itself", (char *)NULL);
            return KEL_ERROR;
        }
        Detach(slavePtr, masterPtr);
        if (prevPtr == slavePtr) {
            prevPtr = NULL;
        }
        if (LinkAfter(interp, slavePtr, masterPtr, prevPtr) != KEL_OK) {
            return KEL_ERROR;
        }
        // The next window is linked behind this one, which keeps the named order when a position
        // was given.
        prevPtr = slavePtr;
    scheduleLayout:
        // A pass in progress may already have placed this slave with its old options, so it is
        // stopped and a new one queued.
        AbortLayout(masterPtr);
        RequestLayout(masterPtr);
    }
    return KEL_OK;
}

// Serves the older forms "after", "append" and "before", whose arguments are pairs of a window and
// a list of options. Each window is linked behind the previous one, starting after prevPtr, or at
// the head when that is NULL. With no pairs at all it just queues a layout.
int PackAfter(Kel_Interp *interp, QoPacker *prevPtr, QoPacker *masterPtr, int argc,
              const char **argv) {
    for (; argc > 0; argc -= 2, argv += 2) {
        if (argc < 2) {
            Kel_AppendResult(interp, "wrong # args: window \"", argv[0],
                             "\" should be followed by options", (char *)NULL);
            return KEL_ERROR;
        }
        Qo_Window slave = Qo_NameToWindow(interp, argv[0], masterPtr->window);
        if (slave == NULL) {
            return KEL_ERROR;
        }
        if (!MasterReachesParent(masterPtr->window, slave) || Qo_IsTopLevel(slave) ||
            slave == masterPtr->window) {
            Kel_AppendResult(interp, "can't pack ", argv[0], " inside ",
                             Qo_PathName(masterPtr->window), (char *)NULL);
            return KEL_ERROR;
        }
        int optionCount;
        char **options;
        if (Kel_SplitList(interp, argv[1], &optionCount, &options) != KEL_OK) {
            return KEL_ERROR;
        }
        QoPacker *packPtr = GetPacker(slave);
        // Unlike ConfigureSlaves, this form starts from the defaults even for a packed window, so
        // options left out of the list are lost.
        ResetSlave(packPtr);
        packPtr->flags |= OLD_STYLE;
        for (int index = 0; index < optionCount; index++) {
            const char *curOpt = options[index];
            size_t length = strlen(curOpt);
            char c = curOpt[0];
            if (c == 't' && strncmp(curOpt, "top", length) == 0) {
                packPtr->side = TOP;
            } else if (c == 'b' && strncmp(curOpt, "bottom", length) == 0) {
                packPtr->side = BOTTOM;
            } else if (c == 'l' && strncmp(curOpt, "left", length) == 0) {
                packPtr->side = LEFT;
            } else if (c == 'r' && strncmp(curOpt, "right", length) == 0) {
                packPtr->side = RIGHT;
            } else if (c == 'e' && strncmp(curOpt, "expand", length) == 0) {
                // One-word options can be shortened, but the fill and pad options must be exact,
                // and "frame" needs two letters because "f" alone would be unclear.
                packPtr->flags |= EXPAND;
            } else if (c == 'f' && strcmp(curOpt, "fill") == 0) {
                packPtr->flags |= FILLX | FILLY;
            } else if (c == 'f' && strcmp(curOpt, "fillx") == 0) {
                packPtr->flags |= FILLX;
            } else if (c == 'f' && strcmp(curOpt, "filly") == 0) {
                packPtr->flags |= FILLY;
            } else if (c == 'p' && (strcmp(curOpt, "padx") == 0 || strcmp(curOpt, "pady") == 0)) {
                if (index + 1 >= optionCount) {
                    Kel_AppendResult(interp, "wrong # args: \"", curOpt,
                                     "\" option must be followed by screen distance",
                                     (char *)NULL);
                    goto error;
                }
                int pad;
                if (Qo_GetPixels(interp, slave, options[index + 1], &pad) != KEL_OK || pad < 0) {
                    Kel_AppendResult(interp, "bad pad value \"", options[index + 1],
                                     "\": must be positive screen distance", (char *)NULL);
                    goto error;
                }
                if (curOpt[3] == 'x') {
                    // The distance is taken as the total for both sides and not doubled: "padx 10"
                    // here stores the same 10 as "-padx 5", and "info" prints 5 for both.
                    packPtr->padX = pad;
                    packPtr->iPadX = 0;
                } else {
                    packPtr->padY = pad;
                    packPtr->iPadY = 0;
                }
                index++;
            } else if (c == 'f' && length >= 2 && strncmp(curOpt, "frame", length) == 0) {
                if (index + 1 >= optionCount) {
                    Kel_AppendResult(interp, "wrong # args: \"frame\" ",
                                     "option must be followed by anchor point", (char *)NULL);
                    goto error;
                }
                if (Qo_GetAnchor(interp, options[index + 1], &packPtr->anchor) != KEL_OK) {
                    goto error;
                }
                index++;
            } else {
                Kel_AppendResult(interp, "bad option \"", curOpt,
                                 "\": should be top, bottom, left, right, ",
                                 "expand, fill, fillx, filly, padx, pady, or frame",
                                 (char *)NULL);
                goto error;
            }
        }
        // A window named as its own predecessor keeps its place in the list and only takes the new
        // options.
        if (packPtr != prevPtr) {
            Detach(packPtr, masterPtr);
            if (prevPtr == packPtr) {
                prevPtr = NULL;
            }
            if (LinkAfter(interp, packPtr, masterPtr, prevPtr) != KEL_OK) {
                goto error;
            }
            prevPtr = packPtr;
        }
        Kel_Free((char *)options);
        continue;
    error:
        // Every failure after Kel_SplitList has to leave through here, so that the split list is
        // freed.
        Kel_Free((char *)options);
        return KEL_ERROR;
    }
    AbortLayout(masterPtr);
    RequestLayout(masterPtr);
    return KEL_OK;
}

int WrongArgs(Kel_Interp *interp, const char *cmd, const char *usage) {
    Kel_AppendResult(interp, "wrong # args: should be \"", cmd, " ", usage, "\"", (char *)NULL);
    return KEL_ERROR;
}

/* Resolves a window that must be packed; answers its record or NULL with the message. */
QoPacker *PackedWindow(Kel_Interp *interp, const char *name, Qo_Window mainWin) {
    Qo_Window qowin = Qo_NameToWindow(interp, name, mainWin);
    if (qowin == NULL) {
        return NULL;
    }
    QoPacker *packPtr = GetPacker(qowin);
    if (packPtr->masterPtr == NULL) {
        Kel_AppendResult(interp, "window \"", name, "\" isn't packed", (char *)NULL);
        return NULL;
    }
    return packPtr;
}

void Forget(Qo_Window slave) {
    QoPacker *slavePtr = GetPacker(slave);
    if (slavePtr->masterPtr != NULL) {
        // The manager is cleared explicitly here because the packer gives the slave up by itself;
        // on the PackLostSlaveProc path another manager is involved. A window that is not packed
        // is passed over in silence.
        Qo_ManageGeometry(slave, NULL, NULL);
        ReleaseSlave(slavePtr);
    }
}

} // namespace

/* Puts a slave where a layout pass computed it: a child of the master is moved, resized and
 * mapped (or unmapped when nothing of it is left), any other slave is kept in place by the
 * geometry glue. The pass's abort flag is checked between the move and the mapping, since
 * window-system calls can run scripts that change the master's slaves. */
extern "C" void QoArrangeSlave(Qo_Window master, Qo_Window slave, long long x, long long y,
                               long long width, long long height, int *abortPtr) {
    int ix = QoClampWide(x), iy = QoClampWide(y);
    int iw = QoClampWide(width), ih = QoClampWide(height);
    if (master == Qo_Parent(slave)) {
        // X does not allow windows of zero size, so a slave squeezed out of the cavity is unmapped
        // instead.
        if (width <= 0 || height <= 0) {
            Qo_UnmapWindow(slave);
            return;
        }
        // Slaves already in place cost no window-system call, which also avoids needless configure
        // events on repeated layouts.
        if (ix != Qo_X(slave) || iy != Qo_Y(slave) || iw != Qo_Width(slave) ||
            ih != Qo_Height(slave)) {
            Qo_MoveResizeWindow(slave, ix, iy, iw, ih);
        }
        // The flag is read first because the move may have destroyed the slave. With the master
        // unmapped nothing is mapped here; its MapNotify queues a layout that does so.
        if (!*abortPtr && Qo_IsMapped(master)) {
            Qo_MapWindow(slave);
        }
    } else if (width <= 0 || height <= 0) {
        Qo_UnmaintainGeometry(slave, master);
        Qo_UnmapWindow(slave);
    } else {
        Qo_MaintainGeometry(slave, master, ix, iy, iw, ih);
    }
}

// A first argument starting with "." is shorthand for "configure". Otherwise the subcommand is
// matched by prefix, and each one has at least one further argument, as argc is checked
// beforehand.
extern "C" int Qo_PackCmd(ClientData clientData, Kel_Interp *interp, int argc,
                          const char **argv) {
    Qo_Window mainWin = (Qo_Window)clientData;
    if (argc >= 2 && argv[1][0] == '.') {
        return ConfigureSlaves(interp, mainWin, argc - 1, argv + 1);
    }
    if (argc < 3) {
        return WrongArgs(interp, argv[0], "option arg ?arg ...?");
    }
    const char *sub = argv[1];
    size_t length = strlen(sub);
    char c = sub[0];
    // "after" and "append" share their first letter, so a lone "a" matches neither and ends in the
    // bad option message.
    if (c == 'a' && length >= 2 && strncmp(sub, "after", length) == 0) {
        QoPacker *prevPtr = PackedWindow(interp, argv[2], mainWin);
        if (prevPtr == NULL) {
            return KEL_ERROR;
        }
        return PackAfter(interp, prevPtr, prevPtr->masterPtr, argc - 3, argv + 3);
    }
    if (c == 'a' && length >= 2 && strncmp(sub, "append", length) == 0) {
        Qo_Window master = Qo_NameToWindow(interp, argv[2], mainWin);
        if (master == NULL) {
            return KEL_ERROR;
        }
        QoPacker *masterPtr = GetPacker(master);
        return PackAfter(interp, LastSlave(masterPtr), masterPtr, argc - 3, argv + 3);
    }
    if (c == 'b' && strncmp(sub, "before", length) == 0) {
        QoPacker *packPtr = PackedWindow(interp, argv[2], mainWin);
        if (packPtr == NULL) {
            return KEL_ERROR;
        }
        QoPacker *masterPtr = packPtr->masterPtr;
        QoPacker *prevPtr = NULL;
        // PackAfter wants the record to insert behind: the predecessor of the named window, or
        // NULL when that window is first in the list.
        if (masterPtr->slavePtr != packPtr) {
            for (prevPtr = masterPtr->slavePtr;; prevPtr = prevPtr->nextPtr) {
                if (prevPtr == NULL) {
                    Kel_Panic("\"pack before\" couldn't find predecessor");
                }
                if (prevPtr->nextPtr == packPtr) {
                    break;
                }
            }
        }
        return PackAfter(interp, prevPtr, masterPtr, argc - 3, argv + 3);
    }
    if (c == 'c' && strncmp(sub, "configure", length) == 0) {
        if (argv[2][0] != '.') {
            Kel_AppendResult(interp, "bad argument \"", argv[2], "\": must be name of window",
                             (char *)NULL);
            return KEL_ERROR;
        }
        return ConfigureSlaves(interp, mainWin, argc - 2, argv + 2);
    }
    if (c == 'f' && strncmp(sub, "forget", length) == 0) {
        // Names that do not resolve to a window are skipped, and the remaining windows are still
        // forgotten.
        for (int i = 2; i < argc; i++) {
            Qo_Window slave = Qo_NameToWindow(interp, argv[i], mainWin);
            if (slave != NULL) {
                Forget(slave);
            }
        }
        return KEL_OK;
    }
    if (c == 'i' && strncmp(sub, "info", length) == 0) {
        if (argc != 3) {
            return WrongArgs(interp, argv[0], "info window");
        }
        QoPacker *slavePtr = PackedWindow(interp, argv[2], mainWin);
        if (slavePtr == NULL) {
            return KEL_ERROR;
        }
        static const char *fillNames[] = {"none", "x", "y", "both"};
        Kel_AppendElement(interp, "-in");
        Kel_AppendElement(interp, Qo_PathName(slavePtr->masterPtr->window));
        Kel_AppendElement(interp, "-anchor");
        Kel_AppendElement(interp, Qo_NameOfAnchor(slavePtr->anchor));
        char buffer[200];
        // Paddings are halved back to the distance per side. The masked fill flags are 0, 2, 4 or
        // 6, and dividing by FILLX turns them into 0 to 3, so 6 prints "both".
        snprintf(buffer, sizeof(buffer),
                 " -expand %d -fill %s -ipadx %d -ipady %d -padx %d -pady %d -side %s",
                 (slavePtr->flags & EXPAND) ? 1 : 0,
                 fillNames[(slavePtr->flags & (FILLX | FILLY)) / FILLX], slavePtr->iPadX / 2,
                 slavePtr->iPadY / 2, slavePtr->padX / 2, slavePtr->padY / 2,
                 sideNames[slavePtr->side]);
        Kel_AppendResult(interp, buffer, (char *)NULL);
        return KEL_OK;
    }
    if (c == 'p' && strncmp(sub, "propagate", length) == 0) {
        if (argc > 4) {
            return WrongArgs(interp, argv[0], "propagate window ?boolean?");
        }
        Qo_Window master = Qo_NameToWindow(interp, argv[2], mainWin);
        if (master == NULL) {
            return KEL_ERROR;
        }
        QoPacker *masterPtr = GetPacker(master);
        if (argc == 3) {
            Kel_SetResult(interp, (char *)((masterPtr->flags & DONT_PROPAGATE) ? "0" : "1"),
                          KEL_STATIC);
            return KEL_OK;
        }
        int propagate;
        if (Kel_GetBoolean(interp, argv[3], &propagate) != KEL_OK) {
            return KEL_ERROR;
        }
        // Turning propagation on queues a layout, so that the master's requested size is worked
        // out from its slaves again. Turning it off needs none: the master just stops asking for
        // new sizes.
        if (propagate) {
            masterPtr->flags &= ~DONT_PROPAGATE;
            AbortLayout(masterPtr);
            RequestLayout(masterPtr);
        } else {
            masterPtr->flags |= DONT_PROPAGATE;
        }
        return KEL_OK;
    }
    if (c == 's' && strncmp(sub, "slaves", length) == 0) {
        if (argc != 3) {
            return WrongArgs(interp, argv[0], "slaves window");
        }
        Qo_Window master = Qo_NameToWindow(interp, argv[2], mainWin);
        if (master == NULL) {
            return KEL_ERROR;
        }
        // Names come out in packing order, the order in which the layout pass serves them.
        for (QoPacker *slavePtr = GetPacker(master)->slavePtr; slavePtr != NULL;
             slavePtr = slavePtr->nextPtr) {
            Kel_AppendElement(interp, Qo_PathName(slavePtr->window));
        }
        return KEL_OK;
    }
    // Does the same as "forget" for a single window, but a name that does not resolve is an error
    // here.
    if (c == 'u' && strncmp(sub, "unpack", length) == 0) {
        if (argc != 3) {
            return WrongArgs(interp, argv[0], "unpack window");
        }
        Qo_Window slave = Qo_NameToWindow(interp, argv[2], mainWin);
        if (slave == NULL) {
            return KEL_ERROR;
        }
        Forget(slave);
        return KEL_OK;
    }
    Kel_AppendResult(interp, "bad option \"", sub, "\": must be configure, forget, info, ",
                     "propagate, or slaves", (char *)NULL);
    return KEL_ERROR;
}
