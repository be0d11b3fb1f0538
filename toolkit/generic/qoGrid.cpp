/* The gridder: slaves in the cells of a master's columns and rows, slot constraints and
 * weights, the layout that sizes and distributes the slots, and the grid command. */
#include "qoGeomWalk.h"
#include "qoInt.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Slot indices run from 0 to 9999 on each axis. A master starts with room for 25 slots per axis,
// and a larger index remakes the array with that index plus 10 slots, so asking for slot 30 gives
// room for 40.
const int MAX_ELEMENT = 10000;
const int PREALLOC = 25;
const int GROW = 10;

// The first three fields are the user's constraints and survive every layout. The offset is the
// far edge of the slot measured from the start of the grid, so a slot's size is the difference
// between neighbours: offsets 40 and 100 mean slots of 40 and 60.
struct QoGridSlot {
    int minSize;
    int weight;
    int pad;
    int offset;
    // Scratch for the shrinking loop in DistributeGridSpace: the slot's weight while it can still
    // shrink, else 0.
    int temp;
};

// Each axis keeps three counts. The End count is how far the slaves reach, the Max count is how
// far the configured constraints reach, and the Space count is how many slots are allocated. The
// grid's size on an axis is the larger of End and Max, and Space has to cover both.
struct QoGridMaster {
    QoGridSlot *columnPtr;
    QoGridSlot *rowPtr;
    int columnEnd, columnMax, columnSpace;
    int rowEnd, rowMax, rowSpace;
    int startX, startY;
};

// One record serves a window in both roles. As a slave it uses masterPtr, nextPtr and the
// placement fields; as a master it uses slavePtr, masterDataPtr, abortPtr and the flags. A window
// nested in two grids uses both sets at once.
struct QoGridder {
    Qo_Window window;
    QoGridder *masterPtr;
    QoGridder *nextPtr;
    QoGridder *slavePtr;
    QoGridMaster *masterDataPtr;
    int column, row;
    int numCols, numRows;
    // Padding is stored for both sides together: the options double the given distance, the layout
    // halves it to shift the slave, and the info subcommand halves it for display.
    int padX, padY;
    int iPadX, iPadY;
    int sticky;
    int doubleBw;
    // Points at a local variable of a running ArrangeGridProc, and is NULL outside a layout.
    // Setting the variable through it makes that layout stop before it touches another slave.
    int *abortPtr;
    int flags;
    // This link and the size below are scratch for ComputeSlotOffsets. They are rewritten for each
    // axis, so they mean nothing once that call has returned.
    QoGridder *binNextPtr;
    long long size;
};

// Set exactly while an idle call to ArrangeGridProc is queued for this record; whoever cancels the
// call has to clear the bit as well, or no later request would queue a new one.
const int REQUESTED_RELAYOUT = 1;
const int DONT_PROPAGATE = 2;

const int STICK_NORTH = 1;
const int STICK_EAST = 2;
const int STICK_SOUTH = 4;
const int STICK_WEST = 8;

enum SlotType { COLUMN, ROW };
// CHECK_ONLY tests a slot against the configured count and changes nothing. CHECK_ALLOC makes room
// and raises that count. CHECK_SPACE makes room but leaves the count alone, which suits slots that
// are occupied by slaves without having constraints.
enum CheckMode { CHECK_ONLY, CHECK_ALLOC, CHECK_SPACE };

void GridRequestProc(ClientData clientData, Qo_Window qowin);
void GridLostSlaveProc(ClientData clientData, Qo_Window qowin);
void GridStructureEventProc(ClientData clientData, XEvent *eventPtr);
void ArrangeGridProc(ClientData clientData);

// Both callbacks cast their client data to the slave's record, so the table must be registered
// together with that record, as ConfigureGridSlaves does.
const Qo_GeomMgr gridMgrType = {"grid", GridRequestProc, GridLostSlaveProc};

// Finds the record of a window or makes one, keyed by the window pointer in a table that each
// display sets up on first use. Asking about a window is enough to create its record, and the
// record then lives until the window's DestroyNotify.
QoGridder *GetGridder(Qo_Window qowin) {
    QoDisplay *dispPtr = ((QoWindow *)qowin)->dispPtr;
    if (!dispPtr->gridInit) {
        dispPtr->gridInit = 1;
        Kel_InitHashTable(&dispPtr->gridHashTable, KEL_ONE_WORD_KEYS);
    }
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&dispPtr->gridHashTable, (char *)qowin, &isNew);
    if (!isNew) {
        return (QoGridder *)Kel_GetHashValue(hPtr);
    }
    QoGridder *gridPtr = (QoGridder *)Kel_Alloc(sizeof(QoGridder));
    memset(gridPtr, 0, sizeof(*gridPtr));
    gridPtr->window = qowin;
    // A column or row of -1 means not placed yet, which is how ConfigureGridSlaves knows to pick a
    // default. Zero would not do, since it is a real slot.
    gridPtr->column = gridPtr->row = -1;
    gridPtr->numCols = gridPtr->numRows = 1;
    gridPtr->doubleBw = QoClampWide(2LL * Qo_Changes(qowin)->border_width);
    Kel_SetHashValue(hPtr, gridPtr);
    Qo_CreateEventHandler(qowin, StructureNotifyMask, GridStructureEventProc,
                          (ClientData)gridPtr);
    return gridPtr;
}

// Creates the slot arrays on first need, so a window that is only a slave goes without them. The
// zero fill matters: an unconfigured slot must read as no minimum size, no pad and no weight.
void EnsureGridSlots(QoGridder *masterPtr) {
    if (masterPtr->masterDataPtr != NULL) {
        return;
    }
    QoGridMaster *m = (QoGridMaster *)Kel_Alloc(sizeof(QoGridMaster));
    memset(m, 0, sizeof(*m));
    size_t size = sizeof(QoGridSlot) * PREALLOC;
    m->columnPtr = (QoGridSlot *)Kel_Alloc((unsigned int)size);
    memset(m->columnPtr, 0, size);
    m->rowPtr = (QoGridSlot *)Kel_Alloc((unsigned int)size);
    memset(m->rowPtr, 0, size);
    m->columnSpace = m->rowSpace = PREALLOC;
    masterPtr->masterDataPtr = m;
}

// Growing replaces the array, so a slot pointer taken before this call may dangle afterwards.
// Callers fetch the array from the master data again once it returns.
int CheckSlotIndex(QoGridder *masterPtr, int slot, SlotType slotType, CheckMode mode) {
    if (slot < 0 || slot >= MAX_ELEMENT) {
        return KEL_ERROR;
    }
    if (mode == CHECK_ONLY) {
        QoGridMaster *m = masterPtr->masterDataPtr;
        if (m == NULL) {
            return KEL_ERROR;
        }
        // The test is against the configured count rather than the allocated space, so a slot that
        // merely has storage is reported as not configured.
        return slot < (slotType == COLUMN ? m->columnMax : m->rowMax) ? KEL_OK : KEL_ERROR;
    }
    EnsureGridSlots(masterPtr);
    QoGridMaster *m = masterPtr->masterDataPtr;
    QoGridSlot **arrayPtr = slotType == COLUMN ? &m->columnPtr : &m->rowPtr;
    int *spacePtr = slotType == COLUMN ? &m->columnSpace : &m->rowSpace;
    int *maxPtr = slotType == COLUMN ? &m->columnMax : &m->rowMax;
    if (slot >= *spacePtr) {
        int newSpace = slot + GROW;
        size_t newSize = sizeof(QoGridSlot) * (size_t)newSpace;
        QoGridSlot *newPtr = (QoGridSlot *)Kel_Alloc((unsigned int)newSize);
        memset(newPtr, 0, newSize);
        // The new space exceeds the old by at least 10 slots, since growth happens only when the
        // index is at or past the old space. The copy therefore fits, and the slots after it keep
        // their zeros.
        memcpy(newPtr, *arrayPtr, sizeof(QoGridSlot) * (size_t)*spacePtr);
        Kel_Free((char *)*arrayPtr);
        *arrayPtr = newPtr;
        *spacePtr = newSpace;
    }
    if (mode == CHECK_ALLOC && slot >= *maxPtr) {
        *maxPtr = slot + 1;
    }
    return KEL_OK;
}

// Recomputes how far the slaves reach on both axes by walking the whole list, so the extent can
// shrink as well as grow. A slave in column 2 spanning 3 columns gives a columnEnd of 5. It may
// replace the slot arrays, so read their pointers after the call.
void UpdateGridExtent(QoGridder *masterPtr) {
    int maxX = 0, maxY = 0;
    for (QoGridder *slavePtr = masterPtr->slavePtr; slavePtr != NULL;
         slavePtr = slavePtr->nextPtr) {
        if (slavePtr->column + slavePtr->numCols > maxX) {
            maxX = slavePtr->column + slavePtr->numCols;
        }
        if (slavePtr->row + slavePtr->numRows > maxY) {
            maxY = slavePtr->row + slavePtr->numRows;
        }
    }
    EnsureGridSlots(masterPtr);
    QoGridMaster *m = masterPtr->masterDataPtr;
    m->columnEnd = maxX;
    m->rowEnd = maxY;
    /* Slaves never reach past the last slot, so room for that slot covers every extent. */
    CheckSlotIndex(masterPtr, maxX < MAX_ELEMENT ? maxX : MAX_ELEMENT - 1, COLUMN, CHECK_SPACE);
    CheckSlotIndex(masterPtr, maxY < MAX_ELEMENT ? maxY : MAX_ELEMENT - 1, ROW, CHECK_SPACE);
}

// Queues at most one idle layout per master however many changes arrive in the meantime, so a
// burst of configuration costs one pass.
void RequestLayout(QoGridder *masterPtr) {
    if (!(masterPtr->flags & REQUESTED_RELAYOUT)) {
        masterPtr->flags |= REQUESTED_RELAYOUT;
        Kel_DoWhenIdle(ArrangeGridProc, (ClientData)masterPtr);
    }
}

// Tells a layout already running further up the stack that its slave list or sizes are out of
// date. It does nothing when no layout runs, and it is paired with RequestLayout so that the
// abandoned work is redone.
void AbortLayout(QoGridder *masterPtr) {
    if (masterPtr->abortPtr != NULL) {
        *masterPtr->abortPtr = 1;
    }
}

// Takes a slave out of its master's list and schedules the remaining slaves to be laid out again.
// It returns at once for a slave without a master. Placement options are left as they are, so a
// window gridded again without options can return to its old cell.
void Unlink(QoGridder *slavePtr) {
    QoGridder *masterPtr = slavePtr->masterPtr;
    if (masterPtr == NULL) {
        return;
    }
    if (masterPtr->slavePtr == slavePtr) {
        masterPtr->slavePtr = slavePtr->nextPtr;
    } else {
        for (QoGridder *prevPtr = masterPtr->slavePtr;; prevPtr = prevPtr->nextPtr) {
            if (prevPtr == NULL) {
                Kel_Panic("Unlink couldn't find previous window");
            }
            if (prevPtr->nextPtr == slavePtr) {
                prevPtr->nextPtr = slavePtr->nextPtr;
                break;
            }
        }
    }
    RequestLayout(masterPtr);
    AbortLayout(masterPtr);
    // The extent is recomputed after the list has changed, so a column or row held open only by
    // this slave disappears.
    UpdateGridExtent(masterPtr);
    slavePtr->masterPtr = NULL;
}

void ReleaseSlave(QoGridder *slavePtr) {
    // This test has to come before Unlink, which clears the master pointer. Geometry maintenance
    // is ended only for a master that is not the slave's own parent.
    if (slavePtr->masterPtr != NULL &&
        slavePtr->masterPtr->window != Qo_Parent(slavePtr->window)) {
        Qo_UnmaintainGeometry(slavePtr->window, slavePtr->masterPtr->window);
    }
    Unlink(slavePtr);
    Qo_UnmapWindow(slavePtr->window);
}

// A slave's new size request affects the slots it shares with others, so the whole master is laid
// out again rather than the slave alone.
void GridRequestProc(ClientData clientData, Qo_Window) {
    QoGridder *gridPtr = (QoGridder *)clientData;
    if (gridPtr->masterPtr != NULL) {
        RequestLayout(gridPtr->masterPtr);
    }
}

// Keeps the placement fields, unlike the forget subcommand, because ReleaseSlave only unlinks and
// unmaps.
void GridLostSlaveProc(ClientData clientData, Qo_Window) {
    ReleaseSlave((QoGridder *)clientData);
}

// Runs through Kel_EventuallyFree rather than being called directly. By then the window is gone,
// so only memory is released here.
void DestroyGridder(char *memPtr) {
    QoGridder *gridPtr = (QoGridder *)memPtr;
    if (gridPtr->masterDataPtr != NULL) {
        Kel_Free((char *)gridPtr->masterDataPtr->columnPtr);
        Kel_Free((char *)gridPtr->masterDataPtr->rowPtr);
        Kel_Free((char *)gridPtr->masterDataPtr);
    }
    Kel_Free(memPtr);
}

// Registered for every record, so it reacts for a window in its role as slave and in its role as
// master.
void GridStructureEventProc(ClientData clientData, XEvent *eventPtr) {
    QoGridder *gridPtr = (QoGridder *)clientData;
    switch (eventPtr->type) {
    case ConfigureNotify: {
        // Queued even for a window without slaves, for which ArrangeGridProc returns early.
        RequestLayout(gridPtr);
        int doubleBw = QoClampWide(2LL * Qo_Changes(gridPtr->window)->border_width);
        if (gridPtr->doubleBw != doubleBw && gridPtr->masterPtr != NULL &&
            !(gridPtr->masterPtr->flags & REQUESTED_RELAYOUT)) {
            gridPtr->doubleBw = doubleBw;
            RequestLayout(gridPtr->masterPtr);
        }
        break;
    }
    case DestroyNotify: {
        // Leaving the master first gets the remaining slaves a new layout and stops a running one
        // from visiting this record again.
        if (gridPtr->masterPtr != NULL) {
            Unlink(gridPtr);
        }
        AbortLayout(gridPtr);
        /* Each slave leaves the list before its unmap runs scripts, which may destroy it or
         * other slaves. */
        while (gridPtr->slavePtr != NULL) {
            QoGridder *slavePtr = gridPtr->slavePtr;
            gridPtr->slavePtr = slavePtr->nextPtr;
            slavePtr->masterPtr = NULL;
            slavePtr->nextPtr = NULL;
            Qo_UnmapWindow(slavePtr->window);
        }
        // Once the entry is deleted, a later GetGridder for a window at the same address makes a
        // fresh record instead of finding this dying one.
        QoDisplay *dispPtr = ((QoWindow *)gridPtr->window)->dispPtr;
        Kel_HashEntry *hPtr = Kel_FindHashEntry(&dispPtr->gridHashTable, (char *)gridPtr->window);
        if (hPtr != NULL) {
            Kel_DeleteHashEntry(hPtr);
        }
        // The idle call holds a pointer to this record, so it is cancelled before the record can
        // be freed.
        if (gridPtr->flags & REQUESTED_RELAYOUT) {
            Kel_CancelIdleCall(ArrangeGridProc, (ClientData)gridPtr);
            gridPtr->flags &= ~REQUESTED_RELAYOUT;
        }
        // A NULL window marks the record as dead for code that still holds it through
        // Kel_Preserve. ArrangeGridProc and GridLocation both test for this after calls that may
        // have destroyed the window.
        gridPtr->window = NULL;
        Kel_EventuallyFree((ClientData)gridPtr, DestroyGridder);
        break;
    }
    // A master that becomes visible is laid out again, which places its slaves; when it is
    // unmapped, the case below deals with the slaves.
    case MapNotify:
        RequestLayout(gridPtr);
        break;
    case UnmapNotify:
        QoUnmapSlaves(gridPtr);
        break;
    default:
        break;
    }
}

/* ---------------------------------------------------------------- layout */

struct LayoutSlot {
    // Entry 0 stands for the leading edge of the grid and slot n uses entry n + 1. The extra entry
    // lets the passes read the entry before the first slot without a special case. The link heads
    // the list of slaves whose span ends in this slot.
    QoGridder *binNextPtr;
    long long minSize;
    long long pad;
    long long weight;
    // The nearest and farthest positions the far edge of the slot can take without making the grid
    // larger than required. Where the two are equal the edge is fixed; where they differ, weights
    // decide.
    long long minOffset;
    long long maxOffset;
};

/* Sizes the slots of one axis from the slaves and the constraints; answers the grid's
 * required size and writes every slot's offset. Sums are 64-bit, stored values clamped. */
long long ComputeSlotOffsets(QoGridder *masterPtr, SlotType slotType) {
    // UpdateGridExtent must have run first, since the slaves' last slots are used as indices into
    // the work array and the results go into the stored slots.
    QoGridMaster *m = masterPtr->masterDataPtr;
    QoGridSlot *slotPtr = slotType == COLUMN ? m->columnPtr : m->rowPtr;
    int constraintCount = slotType == COLUMN ? m->columnMax : m->rowMax;
    int slotCount = slotType == COLUMN ? m->columnEnd : m->rowEnd;
    int gridCount = constraintCount > slotCount ? constraintCount : slotCount;
    if (gridCount == 0) {
        return 0;
    }
    LayoutSlot automatic[PREALLOC + 1];
    std::vector<LayoutSlot> heap;
    LayoutSlot *lp = automatic;
    // Grids of fewer than 25 slots use the array on the stack. Larger ones go to the heap, with
    // one entry more than there are slots for the leading edge.
    if (gridCount >= PREALLOC) {
        heap.resize((size_t)gridCount + 1);
        lp = heap.data();
    }
    memset(lp, 0, sizeof(LayoutSlot) * ((size_t)gridCount + 1));
    for (int slot = 0; slot < constraintCount; slot++) {
        lp[slot + 1].minSize = slotPtr[slot].minSize;
        lp[slot + 1].weight = slotPtr[slot].weight;
        lp[slot + 1].pad = slotPtr[slot].pad;
    }
    for (QoGridder *slavePtr = masterPtr->slavePtr; slavePtr != NULL;
         slavePtr = slavePtr->nextPtr) {
        int first = slotType == COLUMN ? slavePtr->column : slavePtr->row;
        int span = slotType == COLUMN ? slavePtr->numCols : slavePtr->numRows;
        if (slotType == COLUMN) {
            slavePtr->size = (long long)Qo_ReqWidth(slavePtr->window) + slavePtr->padX +
                             slavePtr->iPadX + slavePtr->doubleBw;
        } else {
            slavePtr->size = (long long)Qo_ReqHeight(slavePtr->window) + slavePtr->padY +
                             slavePtr->iPadY + slavePtr->doubleBw;
        }
        int last = first + span; /* entry of the slave's last slot */
        // A slave in a single slot simply raises that slot's minimum, and the slot's pad is added
        // to it here. A request of 30 in a slot with pad 4 needs 34, unless the configured minimum
        // is larger. Spanning slaves do not take the pad into account.
        if (span == 1) {
            LayoutSlot &entry = lp[last];
            if (slavePtr->size + entry.pad > entry.minSize) {
                entry.minSize = slavePtr->size + entry.pad;
            }
        } else {
            // Spanning slaves are filed under their last slot, because the forward pass can only
            // place them once the edge before their first slot is known.
            slavePtr->binNextPtr = lp[last].binNextPtr;
            lp[last].binNextPtr = slavePtr;
        }
    }

    for (int slot = 1; slot <= gridCount; slot++) {
        // Forward pass: each far edge lies as near as the sizes allow. With slots of 30 and 20 and
        // a slave of 80 across both, the edges are 30 and 50, and the spanning slave then pushes
        // the second to 0 + 80 = 80.
        lp[slot].minOffset = lp[slot - 1].minOffset + lp[slot].minSize;
        for (QoGridder *slavePtr = lp[slot].binNextPtr; slavePtr != NULL;
             slavePtr = slavePtr->binNextPtr) {
            int span = slotType == COLUMN ? slavePtr->numCols : slavePtr->numRows;
            long long required = lp[slot - span].minOffset + slavePtr->size;
            if (required > lp[slot].minOffset) {
                lp[slot].minOffset = required;
            }
        }
    }
    // The last edge of the forward pass is the smallest size that satisfies every slot and every
    // span.
    long long requiredSize = lp[gridCount].minOffset;

    for (int slot = 1; slot <= gridCount; slot++) {
        lp[slot].maxOffset = requiredSize;
    }
    // Backward pass: starting from the required size, find how far each edge may move out. In the
    // example of 30, 20 and 80, the first edge may lie at 80 - 20 = 60 at most, so it has room
    // from 30 to 60.
    long long offset = requiredSize;
    for (int slot = gridCount; slot > 0; slot--) {
        for (QoGridder *slavePtr = lp[slot].binNextPtr; slavePtr != NULL;
             slavePtr = slavePtr->binNextPtr) {
            int span = slotType == COLUMN ? slavePtr->numCols : slavePtr->numRows;
            int startSlot = slot - span;
            long long require = offset - slavePtr->size;
            // A span starting at the leading edge of the grid has no earlier edge to limit, hence
            // the test for entry 1 or later.
            if (startSlot >= 1 && require < lp[startSlot].maxOffset) {
                lp[startSlot].maxOffset = require;
            }
        }
        offset -= lp[slot].minSize;
        // The offset is kept equal to the upper limit of the edge about to be visited. If a span
        // has already set a tighter limit, that limit is carried on instead.
        if (offset < lp[slot - 1].maxOffset) {
            lp[slot - 1].maxOffset = offset;
        } else {
            offset = lp[slot - 1].maxOffset;
        }
    }

    // Settles the edges that still have room, one run at a time. The last edge was set to the
    // required size by both passes, so a run begins before it and the end index cannot go past the
    // last slot.
    for (int start = 1; start <= gridCount;) {
        if (lp[start].minOffset == lp[start].maxOffset) {
            start++;
            continue;
        }
        int end = start + 1;
        // The run stretches to the next fixed edge, which anchors its far side; the fixed edge
        // before the start anchors the near side.
        while (end < gridCount && lp[end].minOffset != lp[end].maxOffset) {
            end++;
        }
        long long totalWeight = 0, need = 0;
        for (int slot = start; slot <= end; slot++) {
            totalWeight += lp[slot].weight;
            need += lp[slot].minSize;
        }
        // The space between the two anchors, compared with what the slots need on their own. The
        // difference is the surplus to share out by weight.
        long long have = lp[end].maxOffset - lp[start - 1].minOffset;
        // With no weights in the run, every slot counts as weight 1 and the surplus is shared
        // evenly. This also keeps the divisions below from dividing by zero.
        bool noWeights = totalWeight == 0;
        if (noWeights) {
            totalWeight = end - start + 1;
        }
        long long weight = 0;
        for (int slot = start; slot < end; slot++) {
            // Limits the surplus so that no edge passes its upper limit. With two equal weights, a
            // surplus of 30 and an edge with room for 10, the limit is 10 * 2 / 1 = 20, of which
            // the first slot takes half and lands exactly on its limit. Slots of weight 0 are
            // skipped, because the running weight may still be 0 there.
            long long diff = lp[slot].maxOffset - lp[slot].minOffset;
            weight += noWeights ? 1 : lp[slot].weight;
            if ((noWeights || lp[slot].weight > 0) && diff * totalWeight / weight < have - need) {
                have = diff * totalWeight / weight + need;
            }
        }
        long long before = lp[start].minOffset;
        weight = 0;
        for (int slot = start; slot < end; slot++) {
            weight += noWeights ? 1 : lp[slot].weight;
            // Each edge moves by the share of all weights up to it, rounded from the running total
            // so that rounding errors do not add up. In the example of 30, 20 and 80 without
            // weights, the first edge goes from 30 to 45; if only the second slot has weight, it
            // stays at 30.
            lp[slot].minOffset +=
                (long long)((double)(have - need) * (double)weight / (double)totalWeight + 0.5);
            lp[slot].minSize = lp[slot].minOffset - lp[slot - 1].minOffset;
        }
        lp[end].minSize = lp[end].minOffset - lp[end - 1].minOffset;
        // The new sizes pull the upper limits in. Edges that now meet their limits are passed
        // over, and if the surplus was cut short, the rest of the run is handled on the next turn.
        for (int slot = end; slot > start; slot--) {
            lp[slot - 1].maxOffset = lp[slot].maxOffset - lp[slot].minSize;
        }
        /* A span that cannot move any further is left as it is rather than rescanned. */
        if (lp[start].minOffset == before && lp[start].minOffset != lp[start].maxOffset) {
            start++;
        }
    }

    for (int slot = 0; slot < gridCount; slot++) {
        slotPtr[slot].offset = QoClampWide(lp[slot + 1].minOffset);
    }
    return requiredSize;
}

/* Fits the slots to the master's actual size by weight; answers where the grid starts. */
int DistributeGridSpace(long long size, int slots, QoGridSlot *slotPtr) {
    // The offsets arrive as the natural layout from ComputeSlotOffsets and are changed in place.
    // The result is the leading gap before the first slot, which is nonzero only when the grid is
    // centred.
    if (slots <= 0) {
        return 0;
    }
    long long diff = size - slotPtr[slots - 1].offset;
    if (diff == 0) {
        return 0;
    }
    long long totalWeight = 0;
    for (int slot = 0; slot < slots; slot++) {
        totalWeight += slotPtr[slot].weight;
    }
    // Without weights nothing stretches or shrinks. Spare space centres the grid, so 20 spare
    // units give a start of 10, while a grid that is too large starts at 0 and runs past the far
    // edge.
    if (totalWeight == 0) {
        return diff > 0 ? QoClampWide(diff / 2) : 0;
    }
    // Growing adds to each edge the share of all weights up to it. Offsets 40 and 100 with weights
    // 1 and 2 in a size of 130 become 50 and 130.
    if (diff > 0) {
        long long weight = 0;
        for (int slot = 0; slot < slots; slot++) {
            weight += slotPtr[slot].weight;
            slotPtr[slot].offset = QoClampWide(slotPtr[slot].offset + diff * weight / totalWeight);
        }
        return 0;
    }
    // The smallest size that shrinking can reach: slots with weight go down to their configured
    // minimum, and the others keep their present size. The slaves' own requests no longer protect
    // a slot here.
    long long minSize = 0;
    for (int slot = 0; slot < slots; slot++) {
        long long current = slotPtr[slot].offset - (slot > 0 ? slotPtr[slot - 1].offset : 0);
        minSize += slotPtr[slot].weight > 0 ? slotPtr[slot].minSize : current;
    }
    if (size <= minSize) {
        // The target is at or below that floor, so every slot goes straight to its smallest size.
        // The old edge is remembered in a separate variable because the loop overwrites the
        // offsets it measures from.
        long long offset = 0, prev = 0;
        for (int slot = 0; slot < slots; slot++) {
            long long current = slotPtr[slot].offset - prev;
            prev = slotPtr[slot].offset;
            offset += slotPtr[slot].weight > 0 ? slotPtr[slot].minSize : current;
            slotPtr[slot].offset = QoClampWide(offset);
        }
        return 0;
    }
    // Shrinks in rounds, since a slot that reaches its minimum drops out and leaves the rest to
    // the others. Take offsets 50 and 100, weights 1 and 1, minimums 40 and 0, and a size of 70:
    // the first round removes 20 and gives 40 and 80, and the second takes 10 from the last slot
    // alone and gives 40 and 70.
    while (diff < 0) {
        long long t = 0;
        for (int slot = 0; slot < slots; slot++) {
            long long current = slotPtr[slot].offset - (slot > 0 ? slotPtr[slot - 1].offset : 0);
            slotPtr[slot].temp = current > slotPtr[slot].minSize ? slotPtr[slot].weight : 0;
            t += slotPtr[slot].temp;
        }
        if (t == 0) {
            break;
        }
        // All steps are negative, so the largest is the smallest cut. The round stops where the
        // first slot hits its minimum: in the example, 2 * (40 - 50) / 1 = -20 wins over the -30
        // still to go.
        long long step = diff;
        for (int slot = 0; slot < slots; slot++) {
            if (slotPtr[slot].temp == 0) {
                continue;
            }
            long long current = slotPtr[slot].offset - (slot > 0 ? slotPtr[slot - 1].offset : 0);
            long long maxStep = t * (slotPtr[slot].minSize - current) / slotPtr[slot].temp;
            if (maxStep > step) {
                step = maxStep;
            }
        }
        long long running = 0;
        // The cut is spread by the running weight of the slots still shrinking, so the last edge
        // moves by the whole step and the remaining difference stays exact.
        for (int slot = 0; slot < slots; slot++) {
            running += slotPtr[slot].temp;
            slotPtr[slot].offset = QoClampWide(slotPtr[slot].offset + step * running / t);
        }
        diff -= step;
    }
    return 0;
}

// Turns a cell into the slave's own rectangle, changing the four values in place. For a cell of
// 100 with 5 units of padding on each side and a natural width of 60, 90 are usable and 30 are
// left over. Unstuck, the slave moves by 5 + 15; stuck east by 5 + 30; stuck east and west it
// stays at 5 and is 90 wide.
void FitSlaveToCell(QoGridder *slavePtr, long long *xPtr, long long *yPtr, long long *widthPtr,
                    long long *heightPtr) {
    long long diffx = 0, diffy = 0;
    *xPtr += slavePtr->padX / 2;
    *widthPtr -= slavePtr->padX;
    *yPtr += slavePtr->padY / 2;
    *heightPtr -= slavePtr->padY;
    // Internal padding belongs to the slave's natural size, unlike the outer padding, which was
    // taken from the cell above. In a cell smaller than this the slave gets the cell's size and
    // there is nothing left to share.
    long long natWidth = (long long)Qo_ReqWidth(slavePtr->window) + slavePtr->iPadX;
    long long natHeight = (long long)Qo_ReqHeight(slavePtr->window) + slavePtr->iPadY;
    if (*widthPtr > natWidth) {
        diffx = *widthPtr - natWidth;
        *widthPtr = natWidth;
    }
    if (*heightPtr > natHeight) {
        diffy = *heightPtr - natHeight;
        *heightPtr = natHeight;
    }
    int sticky = slavePtr->sticky;
    if ((sticky & STICK_EAST) && (sticky & STICK_WEST)) {
        *widthPtr += diffx;
    }
    if ((sticky & STICK_NORTH) && (sticky & STICK_SOUTH)) {
        *heightPtr += diffy;
    }
    // A slave stuck west stays at the near side whether or not it is also stuck east. Otherwise
    // the leftover goes entirely in front of it when stuck east, or half in front of it when stuck
    // to neither.
    if (!(sticky & STICK_WEST)) {
        *xPtr += (sticky & STICK_EAST) ? diffx : diffx / 2;
    }
    if (!(sticky & STICK_NORTH)) {
        *yPtr += (sticky & STICK_SOUTH) ? diffy : diffy / 2;
    }
}

// The idle handler that does the layout. If the grid's size differs from what the master requests,
// it asks for the new size and places nothing in that pass; otherwise it fits the slots to the
// actual size and places the slaves.
void ArrangeGridProc(ClientData clientData) {
    QoGridder *masterPtr = (QoGridder *)clientData;
    // Cleared first, so that a change arriving while this layout runs can queue another one.
    masterPtr->flags &= ~REQUESTED_RELAYOUT;
    if (masterPtr->slavePtr == NULL || masterPtr->masterDataPtr == NULL ||
        masterPtr->window == NULL) {
        return;
    }
    // A layout of the same master may already be running further up the stack. It is told to stop
    // before its flag pointer is replaced by the one of this call.
    AbortLayout(masterPtr);
    int abort = 0;
    masterPtr->abortPtr = &abort;
    // Geometry calls below may destroy the master. The hold keeps the record's memory until the
    // release at the end, which all paths after this point must reach.
    Kel_Preserve((ClientData)masterPtr);

    Qo_Window master = masterPtr->window;
    QoGridMaster *m = masterPtr->masterDataPtr;
    long long b = Qo_InternalBorderWidth(master);
    UpdateGridExtent(masterPtr);
    long long width = ComputeSlotOffsets(masterPtr, COLUMN) + 2 * b;
    long long height = ComputeSlotOffsets(masterPtr, ROW) + 2 * b;
    // The clamped sizes are compared, because those are the ones requested. Comparing the full
    // sums would find a difference on every pass once a sum exceeds the clamp.
    int reqWidth = QoClampWide(width), reqHeight = QoClampWide(height);
    if ((reqWidth != Qo_ReqWidth(master) || reqHeight != Qo_ReqHeight(master)) &&
        !(masterPtr->flags & DONT_PROPAGATE)) {
        // The request may change the master's size or destroy it, so the window is tested again
        // before another layout is queued.
        Qo_GeometryRequest(master, reqWidth, reqHeight);
        if (width > 1 && height > 1 && masterPtr->window != NULL) {
            RequestLayout(masterPtr);
        }
        goto done;
    }

    {
        int columns = m->columnEnd > m->columnMax ? m->columnEnd : m->columnMax;
        int rows = m->rowEnd > m->rowMax ? m->rowEnd : m->rowMax;
        // The slots share only the space inside the border on both sides; the border is then added
        // back to get the start within the window. A master 200 wide with a border of 5 gives 190
        // to its columns.
        m->startX = QoClampWide(DistributeGridSpace(Qo_Width(master) - 2 * b, columns,
                                                    m->columnPtr) + b);
        m->startY = QoClampWide(DistributeGridSpace(Qo_Height(master) - 2 * b, rows,
                                                    m->rowPtr) + b);
        for (QoGridder *slavePtr = masterPtr->slavePtr; slavePtr != NULL;
             slavePtr = slavePtr->nextPtr) {
            int col = slavePtr->column, row = slavePtr->row;
            // A cell begins where the previous slot ends. With offsets 40, 90 and 150, a slave in
            // column 1 spanning 2 columns starts at 40 and is 150 - 40 = 110 wide.
            long long x = col > 0 ? m->columnPtr[col - 1].offset : 0;
            long long y = row > 0 ? m->rowPtr[row - 1].offset : 0;
            long long w = m->columnPtr[col + slavePtr->numCols - 1].offset - x;
            long long h = m->rowPtr[row + slavePtr->numRows - 1].offset - y;
            x += m->startX;
            y += m->startY;
            FitSlaveToCell(slavePtr, &x, &y, &w, &h);
            QoArrangeSlave(master, slavePtr->window, x, y, w, h, &abort);
            // The test comes before the loop reads the next link, since an abort means that the
            // list may have changed and that this slave may have left it.
            if (abort) {
                break;
            }
        }
    }
done:
    // The flag is a local variable, so the pointer to it has to be cleared before this function
    // returns.
    masterPtr->abortPtr = NULL;
    Kel_Release((ClientData)masterPtr);
}

/* ---------------------------------------------------------------- the command */

int ParseStickyFlags(const char *string) {
    int sticky = 0;
    for (const char *p = string; *p != '\0'; p++) {
        switch (*p) {
        case 'n':
        case 'N':
            sticky |= STICK_NORTH;
            break;
        case 'e':
        case 'E':
            sticky |= STICK_EAST;
            break;
        case 's':
        case 'S':
            sticky |= STICK_SOUTH;
            break;
        case 'w':
        case 'W':
            sticky |= STICK_WEST;
            break;
        case ' ':
        case ',':
        case '\t':
        case '\r':
        case '\n':
            break;
        default:
            return -1;
        }
    }
    return sticky;
}

// Writes at most four letters and a terminator, so the caller's buffer needs 5 bytes.
void StickyFlagsToString(int flags, char *buffer) {
    char *p = buffer;
    if (flags & STICK_NORTH) {
        *p++ = 'n';
    }
    if (flags & STICK_EAST) {
        *p++ = 'e';
    }
    if (flags & STICK_SOUTH) {
        *p++ = 's';
    }
    if (flags & STICK_WEST) {
        *p++ = 'w';
    }
    // The text is appended as it is to the info result, where an empty value would leave the last
    // option without an element. The braces stand for an empty one.
    if (p == buffer) {
        *p++ = '{';
        *p++ = '}';
    }
    *p = '\0';
}

int RefuseValue(Kel_Interp *interp, const char *what, const char *value, const char *must) {
    // Clears whatever message the failed parse has left, so that the result holds only this one.
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "bad ", what, " value \"", value, "\": must be ", must,
                     (char *)NULL);
    return KEL_ERROR;
}

// Parses a distance for one side and stores it doubled, so 5 is kept as 10. On failure the old
// value stays in place.
int PadOption(Kel_Interp *interp, Qo_Window slave, const char *what, const char *value,
              int *padPtr) {
    int pad;
    if (Qo_GetPixels(interp, slave, value, &pad) != KEL_OK || pad < 0) {
        return RefuseValue(interp, what, value, "positive screen distance");
    }
    *padPtr = QoClampWide(2LL * pad);
    return KEL_OK;
}

// The test for an empty word is needed because strchr also matches the terminator, so an empty
// word would otherwise pass as a shortcut.
bool IsShortcut(const char *word) {
    return word[0] != '\0' && word[1] == '\0' && strchr("x^-", word[0]) != NULL;
}

// Takes the command name separately, because the argument array of ConfigureGridSlaves has been
// moved past it.
int OutOfRange(Kel_Interp *interp, const char *cmd, const char *sub, long long index) {
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%lld", index);
    Kel_AppendResult(interp, cmd, " ", sub, ": \"", buffer, "\" is out of range", (char *)NULL);
    return KEL_ERROR;
}

// Works in three steps: check the shape of the words, configure and link each window from left to
// right, then let each "^" extend a slave above. The options after the windows are applied to
// every window in turn.
int ConfigureGridSlaves(Kel_Interp *interp, Qo_Window mainWin, const char *cmd, int argc,
                        const char **argv) {
    int numWindows;
    for (numWindows = 0; numWindows < argc; numWindows++) {
        const char *word = argv[numWindows];
        if (word[0] == '.') {
            continue;
        }
        if (word[0] == '-' && word[1] != '\0') {
            break;
        }
        if (word[0] != '\0' && word[1] != '\0') {
            Kel_AppendResult(interp, "unexpected parameter, \"", word, "\", in configure list. ",
                             "Should be window name or option", (char *)NULL);
            return KEL_ERROR;
        }
        // A "-" widens the window to its left, so it needs a window or another "-" directly before
        // it. After "x" or "^" there is nothing for it to widen.
        if (word[0] == '-') {
            if (numWindows == 0 || argv[numWindows - 1][0] == 'x' ||
                argv[numWindows - 1][0] == '^') {
                Kel_AppendResult(interp, "Must specify window before shortcut '-'.",
                                 (char *)NULL);
                return KEL_ERROR;
            }
            continue;
        }
        if (!IsShortcut(word)) {
            Kel_AppendResult(interp, "invalid window shortcut, \"", word,
                             "\" should be '-', 'x', or '^'", (char *)NULL);
            return KEL_ERROR;
        }
    }
    if ((argc - numWindows) & 1) {
        Kel_AppendResult(interp, "extra option or", " option with no value", (char *)NULL);
        return KEL_ERROR;
    }

    // Kept from one window to the next, so the master found for the first window also receives the
    // later ones.
    QoGridder *masterPtr = NULL;
    int defaultColumn = 0;
    for (int j = 0; j < numWindows; j++) {
        const char *string = argv[j];
        // Looking at the first character is enough here, because the check above lets only single
        // characters through as shortcuts. Both shortcuts use up one column.
        if (string[0] == 'x' || string[0] == '^') {
            defaultColumn++;
            continue;
        }
        if (string[0] == '-') {
            continue;
        }
        // Counts the "-" words that follow, so ".a - -" makes 3 columns. The words themselves are
        // skipped when the loop comes to them.
        int numCols = 1;
        while (j + numCols < numWindows && strcmp(argv[j + numCols], "-") == 0) {
            numCols++;
        }
        Qo_Window slave = Qo_NameToWindow(interp, string, mainWin);
        if (slave == NULL) {
            return KEL_ERROR;
        }
        if (Qo_IsTopLevel(slave)) {
            Kel_AppendResult(interp, "can't manage \"", string, "\": it's a top-level window",
                             (char *)NULL);
            return KEL_ERROR;
        }
        QoGridder *slavePtr = GetGridder(slave);
        int oldColumn = slavePtr->column, oldRow = slavePtr->row;
        int oldCols = slavePtr->numCols, oldRows = slavePtr->numRows;
        for (int i = numWindows; i < argc; i += 2) {
            const char *opt = argv[i];
            const char *value = argv[i + 1];
            size_t length = strlen(opt);
            char c = length >= 2 ? opt[1] : '\0';
            int n;
            // Options may be shortened, and the order of the tests settles what a short form
            // means: "-c" is -column and "-r" is -row. The longer "-columns" fails against -column
            // at its last letter and goes on to match -columnspan.
            if (length < 2) {
                goto badOption;
            } else if (c == 'c' && strncmp(opt, "-column", length) == 0) {
                if (Kel_GetInt(interp, value, &n) != KEL_OK || n < 0) {
                    return RefuseValue(interp, "column", value, "a non-negative integer");
                }
                slavePtr->column = n;
            } else if (c == 'c' && strncmp(opt, "-columnspan", length) == 0) {
                if (Kel_GetInt(interp, value, &n) != KEL_OK || n <= 0) {
                    return RefuseValue(interp, "columnspan", value, "a positive integer");
                }
                slavePtr->numCols = n;
            } else if (c == 'i' && strncmp(opt, "-in", length) == 0) {
                Qo_Window other = Qo_NameToWindow(interp, value, mainWin);
                if (other == NULL) {
                    return KEL_ERROR;
                }
                if (other == slave) {
                    Kel_SetResult(interp, (char *)"Window can't be managed in itself",
                                  KEL_STATIC);
                    return KEL_ERROR;
                }
                masterPtr = GetGridder(other);
                EnsureGridSlots(masterPtr);
            } else if (c == 'i' && strncmp(opt, "-ipadx", length) == 0) {
                if (PadOption(interp, slave, "ipadx", value, &slavePtr->iPadX) != KEL_OK) {
                    return KEL_ERROR;
                }
            } else if (c == 'i' && strncmp(opt, "-ipady", length) == 0) {
                if (PadOption(interp, slave, "ipady", value, &slavePtr->iPadY) != KEL_OK) {
                    return KEL_ERROR;
                }
            } else if (c == 'p' && strncmp(opt, "-padx", length) == 0) {
                if (PadOption(interp, slave, "padx", value, &slavePtr->padX) != KEL_OK) {
                    return KEL_ERROR;
                }
            } else if (c == 'p' && strncmp(opt, "-pady", length) == 0) {
                if (PadOption(interp, slave, "pady", value, &slavePtr->padY) != KEL_OK) {
                    return KEL_ERROR;
                }
            } else if (c == 'r' && strncmp(opt, "-row", length) == 0) {
                if (Kel_GetInt(interp, value, &n) != KEL_OK || n < 0) {
                    return RefuseValue(interp, "grid", value, "a non-negative integer");
                }
                slavePtr->row = n;
            } else if (c == 'r' && strncmp(opt, "-rowspan", length) == 0) {
                if (Kel_GetInt(interp, value, &n) != KEL_OK || n <= 0) {
                    return RefuseValue(interp, "rowspan", value, "a positive integer");
                }
                slavePtr->numRows = n;
            } else if (c == 's' && strncmp(opt, "-sticky", length) == 0) {
                int sticky = ParseStickyFlags(value);
                if (sticky == -1) {
                    Kel_AppendResult(interp, "bad stickyness value \"", value,
                                     "\": must be a string containing n, e, s, and/or w",
                                     (char *)NULL);
                    return KEL_ERROR;
                }
                slavePtr->sticky = sticky;
            } else {
            badOption:
                Kel_AppendResult(interp, "unknown or ambiguous option \"", opt, "\": must be ",
                                 "-column, -columnspan, -in, -ipadx, -ipady, ",
                                 "-padx, -pady, -row, -rowspan, or -sticky", (char *)NULL);
                return KEL_ERROR;
            }
        }

        // Without -in, a slave keeps its present master, and a slave that has none goes to its
        // parent.
        if (masterPtr == NULL) {
            masterPtr = slavePtr->masterPtr;
        }
        if (masterPtr == NULL) {
            masterPtr = GetGridder(Qo_Parent(slave));
            EnsureGridSlots(masterPtr);
        }

        /* Slot arrays hold 0 to 9999: a slave reaching past them is refused as it stands. */
        {
            // Works out the placement the slave is going to have, with defaults and the "-" words
            // included, before anything is linked. The sums are 64-bit because the options accept
            // any int, and a column near the int limit plus a span would overflow.
            long long column = slavePtr->column >= 0 ? slavePtr->column : defaultColumn;
            long long cols = (long long)slavePtr->numCols + numCols - 1;
            long long row = slavePtr->row >= 0
                                ? slavePtr->row
                                : (masterPtr->masterDataPtr != NULL
                                       ? masterPtr->masterDataPtr->rowEnd
                                       : 0);
            long long last = -1;
            if (column + cols > MAX_ELEMENT) {
                last = column + cols - 1;
            } else if (row + slavePtr->numRows > MAX_ELEMENT) {
                last = row + slavePtr->numRows - 1;
            }
            if (last >= 0) {
                slavePtr->column = oldColumn;
                slavePtr->row = oldRow;
                slavePtr->numCols = oldCols;
                slavePtr->numRows = oldRows;
                return OutOfRange(interp, cmd, "configure", last);
            }
        }

        // A change of master unlinks from the old one first, which also gets the slaves left
        // behind a new layout. Reconfiguring under the same master keeps the slave's position in
        // the list.
        if (slavePtr->masterPtr != NULL && slavePtr->masterPtr != masterPtr) {
            Unlink(slavePtr);
            slavePtr->masterPtr = NULL;
        }
        if (slavePtr->masterPtr == NULL) {
            // New slaves go to the head of the list, so the slaves subcommand names the most
            // recent one first.
            slavePtr->nextPtr = masterPtr->slavePtr;
            slavePtr->masterPtr = masterPtr;
            masterPtr->slavePtr = slavePtr;
        }

        // Climbs from the master towards the top-level window and must meet the slave's parent on
        // the way. The master is therefore the parent itself or a window below it within the same
        // top-level.
        for (Qo_Window parent = masterPtr->window; parent != Qo_Parent(slave);
             parent = Qo_Parent(parent)) {
            if (parent == NULL || Qo_IsTopLevel(parent)) {
                Kel_AppendResult(interp, "can't put ", string, " inside ",
                                 Qo_PathName(masterPtr->window), (char *)NULL);
                Unlink(slavePtr);
                return KEL_ERROR;
            }
        }
        // Climbs the chain of masters to see whether the slave already manages the master,
        // directly or through others. Since the slave is linked by now, a slave that has become
        // its own master is met on the first step.
        for (QoGridder *m2 = masterPtr->masterPtr; m2 != NULL; m2 = m2->masterPtr) {
            if (m2 == slavePtr) {
                Kel_AppendResult(interp, "can't put ", string, " inside ",
                                 Qo_PathName(masterPtr->window),
                                 ", would cause management loop.", (char *)NULL);
                Unlink(slavePtr);
                return KEL_ERROR;
            }
        }

        if (QoClaimGeometry(interp, slave, masterPtr->window, &gridMgrType,
                            (ClientData)slavePtr) != KEL_OK) {
            return KEL_ERROR;
        }
        // Only an unplaced slave takes the default, so a window that was gridded before keeps its
        // column unless one is given.
        if (slavePtr->column == -1) {
            slavePtr->column = defaultColumn;
        }
        slavePtr->numCols += numCols - 1;
        // The extent is refreshed after this loop, so the unplaced windows of one command share a
        // row: with a rowEnd of 3 they all go to row 3.
        if (slavePtr->row == -1) {
            slavePtr->row = masterPtr->masterDataPtr != NULL ? masterPtr->masterDataPtr->rowEnd : 0;
        }
        defaultColumn += slavePtr->numCols;
        AbortLayout(masterPtr);
        RequestLayout(masterPtr);
    }

    /* The "^" pass: each run extends the slave above it downward by one row. */
    QoGridder *lastWindowPtr = NULL;
    for (int j = 0; j < numWindows; j++) {
        const char *string = argv[j];
        if (string[0] == '.') {
            Qo_Window slave = Qo_NameToWindow(interp, string, mainWin);
            if (slave == NULL) {
                return KEL_ERROR;
            }
            lastWindowPtr = GetGridder(slave);
        }
        if (string[0] != '^') {
            continue;
        }
        if (masterPtr == NULL) {
            Kel_AppendResult(interp, "can't use '^', cant find master", (char *)NULL);
            return KEL_ERROR;
        }
        int width = 1;
        while (j + width < numWindows && argv[j + width][0] == '^') {
            width++;
        }
        int matchRow, matchColumn;
        // With no window before the "^" in the command, the search starts at column 0. The last
        // row of the grid is the one being built, so the slave to extend has to end one row above
        // it, at rowEnd - 2.
        if (lastWindowPtr == NULL) {
            if (masterPtr->masterDataPtr != NULL) {
                UpdateGridExtent(masterPtr);
                matchRow = masterPtr->masterDataPtr->rowEnd - 2;
            } else {
                matchRow = -2;
            }
            matchColumn = 0;
        } else {
            // After ".a .b" in row 0 and ".c ^" with .c in row 1, the row to match is 1 + 1 - 2 =
            // 0 and the column is 0 + 1 = 1. That finds .b, which then spans rows 0 and 1.
            matchRow = lastWindowPtr->row + lastWindowPtr->numRows - 2;
            matchColumn = lastWindowPtr->column + lastWindowPtr->numCols;
        }
        bool found = false;
        for (QoGridder *slavePtr = masterPtr->slavePtr; slavePtr != NULL;
             slavePtr = slavePtr->nextPtr) {
            if (slavePtr->column == matchColumn &&
                slavePtr->row + slavePtr->numRows - 1 == matchRow) {
                // A slave of several columns needs at least as many "^" in a row. A longer run is
                // allowed, and the words left over are matched to the next slave on the right.
                if (slavePtr->numCols <= width) {
                    // The row after the slave's last one is the row it would gain, so that index
                    // must still be a valid slot.
                    if (slavePtr->row + slavePtr->numRows >= MAX_ELEMENT) {
                        return OutOfRange(interp, cmd, "configure",
                                          (long long)slavePtr->row + slavePtr->numRows);
                    }
                    slavePtr->numRows++;
                    found = true;
                    // Skips the words this slave has used. It then serves as the left neighbour
                    // for the next "^", and because its row count has just grown, the same formula
                    // gives the same row to match.
                    j += slavePtr->numCols - 1;
                    lastWindowPtr = slavePtr;
                    break;
                }
            }
        }
        if (!found) {
            Kel_AppendResult(interp, "can't find slave to extend with \"^\".", (char *)NULL);
            return KEL_ERROR;
        }
    }
    if (masterPtr == NULL) {
        Kel_AppendResult(interp, "can't determine master window", (char *)NULL);
        return KEL_ERROR;
    }
    // No layout needs to be requested for the "^" changes, since a known master means that the
    // loop over the windows has already queued one.
    UpdateGridExtent(masterPtr);
    return KEL_OK;
}

int WrongArgs(Kel_Interp *interp, const char *cmd, const char *usage) {
    Kel_AppendResult(interp, "wrong # args: should be \"", cmd, " ", usage, "\"", (char *)NULL);
    return KEL_ERROR;
}

// Passes four numbers whatever the format asks for; arguments beyond those the format names are
// ignored. Each format therefore has to use %lld and no more than four of them.
void SetIntsResult(Kel_Interp *interp, const char *format, long long a, long long b,
                   long long c = 0, long long d = 0) {
    char buffer[128];
    snprintf(buffer, sizeof(buffer), format, a, b, c, d);
    Kel_SetResult(interp, buffer, KEL_VOLATILE);
}

// Reports positions from the last layout and does not run one that is pending. Without cells it
// covers the whole grid, with one pair a single cell, and with two pairs the block between them,
// in either order.
int GridBbox(Kel_Interp *interp, Qo_Window mainWin, int argc, const char **argv) {
    if (argc != 3 && argc != 5 && argc != 7) {
        Kel_AppendResult(interp, "wrong number of arguments: ", "must be \"", argv[0],
                         " bbox master ?column row ?column row??\"", (char *)NULL);
        return KEL_ERROR;
    }
    Qo_Window master = Qo_NameToWindow(interp, argv[2], mainWin);
    if (master == NULL) {
        return KEL_ERROR;
    }
    int column = 0, row = 0, column2 = 0, row2 = 0;
    if (argc > 3) {
        if (Kel_GetInt(interp, argv[3], &column) != KEL_OK ||
            Kel_GetInt(interp, argv[4], &row) != KEL_OK) {
            return KEL_ERROR;
        }
        column2 = column;
        row2 = row;
    }
    if (argc > 5) {
        if (Kel_GetInt(interp, argv[5], &column2) != KEL_OK ||
            Kel_GetInt(interp, argv[6], &row2) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    QoGridder *masterPtr = GetGridder(master);
    QoGridMaster *m = masterPtr->masterDataPtr;
    if (m == NULL) {
        Kel_SetResult(interp, (char *)"0 0 0 0", KEL_STATIC);
        return KEL_OK;
    }
    UpdateGridExtent(masterPtr);
    int endX = m->columnEnd > m->columnMax ? m->columnEnd : m->columnMax;
    int endY = m->rowEnd > m->rowMax ? m->rowEnd : m->rowMax;
    if (endX == 0 || endY == 0) {
        Kel_SetResult(interp, (char *)"0 0 0 0", KEL_STATIC);
        return KEL_OK;
    }
    // The far cell is one past the last slot here, which the lookups below bring back to the last
    // slot.
    if (argc == 3) {
        column = row = 0;
        column2 = endX;
        row2 = endY;
    }
    if (column > column2) {
        int t = column;
        column = column2;
        column2 = t;
    }
    if (row > row2) {
        int t = row;
        row = row2;
        row2 = t;
    }
    // Gives the near edge of a slot, which is the far edge of the one before it. Slots before the
    // grid give 0 and slots past it give the grid's end.
    auto edge = [](QoGridSlot *slots, int index, int end) -> long long {
        if (index <= 0) {
            return 0;
        }
        return index < end ? slots[index - 1].offset : slots[end - 1].offset;
    };
    long long x = edge(m->columnPtr, column, endX);
    // The far edge of the last cell less the near edge of the first. With offsets 50, 120 and 200,
    // column 1 starts at 50 and is 120 - 50 = 70 wide. A block entirely before the grid has width
    // 0.
    long long width = column2 < 0 ? 0 : m->columnPtr[column2 < endX ? column2 : endX - 1].offset - x;
    long long y = edge(m->rowPtr, row, endY);
    long long height = row2 < 0 ? 0 : m->rowPtr[row2 < endY ? row2 : endY - 1].offset - y;
    SetIntsResult(interp, "%lld %lld %lld %lld", x + m->startX, y + m->startY, width, height);
    return KEL_OK;
}

// Answers which cell holds a point. Unlike bbox it first runs any layout that is pending, so the
// answer reflects the current configuration.
int GridLocation(Kel_Interp *interp, Qo_Window mainWin, int argc, const char **argv) {
    if (argc != 5) {
        return WrongArgs(interp, argv[0], "location master x y");
    }
    Qo_Window master = Qo_NameToWindow(interp, argv[2], mainWin);
    if (master == NULL) {
        return KEL_ERROR;
    }
    int x, y;
    if (Qo_GetPixels(interp, master, argv[3], &x) != KEL_OK ||
        Qo_GetPixels(interp, master, argv[4], &y) != KEL_OK) {
        return KEL_ERROR;
    }
    QoGridder *masterPtr = GetGridder(master);
    if (masterPtr->masterDataPtr == NULL) {
        Kel_SetResult(interp, (char *)"-1 -1", KEL_STATIC);
        return KEL_OK;
    }
    Kel_Preserve((ClientData)masterPtr);
    // Takes the layout from the idle queue and runs it now. It repeats because a layout that asks
    // for a new size queues another one to place the slaves.
    while (masterPtr->flags & REQUESTED_RELAYOUT) {
        Kel_CancelIdleCall(ArrangeGridProc, (ClientData)masterPtr);
        ArrangeGridProc((ClientData)masterPtr);
    }
    // Read before the release, because the release may free the record if the layout destroyed the
    // window.
    bool alive = masterPtr->window != NULL;
    Kel_Release((ClientData)masterPtr);
    if (!alive) {
        Kel_SetResult(interp, (char *)"-1 -1", KEL_STATIC);
        return KEL_OK;
    }
    UpdateGridExtent(masterPtr);
    QoGridMaster *m = masterPtr->masterDataPtr;
    // Gives -1 before the grid and the slot count past its end. A far edge belongs to its own
    // slot: with offsets 50 and 120, position 50 is in slot 0, 51 is in slot 1 and 121 gives 2.
    auto find = [](long long pos, long long start, QoGridSlot *slots, int end) -> long long {
        if (pos < start) {
            return -1;
        }
        pos -= start;
        int i;
        for (i = 0; i < end && slots[i].offset < pos; i++) {
        }
        return i;
    };
    int endX = m->columnEnd > m->columnMax ? m->columnEnd : m->columnMax;
    int endY = m->rowEnd > m->rowMax ? m->rowEnd : m->rowMax;
    SetIntsResult(interp, "%lld %lld", find(x, m->startX, m->columnPtr, endX),
                  find(y, m->startY, m->rowPtr, endY));
    return KEL_OK;
}

int GridSlaves(Kel_Interp *interp, Qo_Window mainWin, int argc, const char **argv) {
    if (argc < 3 || (argc % 2) == 0) {
        return WrongArgs(interp, argv[0], "slaves window ?-option value...?");
    }
    // Here -1 means no filter. It cannot clash with a given value, since negative numbers are
    // refused below.
    int column = -1, row = -1;
    for (int i = 3; i < argc; i += 2) {
        const char *opt = argv[i];
        size_t length = strlen(opt);
        if (opt[0] != '-' || length < 2) {
            Kel_AppendResult(interp, "invalid args: should be \"", argv[0],
                             " slaves window ?-option value...?\"", (char *)NULL);
            return KEL_ERROR;
        }
        int value;
        if (Kel_GetInt(interp, argv[i + 1], &value) != KEL_OK) {
            return KEL_ERROR;
        }
        if (value < 0) {
            Kel_AppendResult(interp, opt, " is an invalid value: should NOT be < 0",
                             (char *)NULL);
            return KEL_ERROR;
        }
        if (strncmp(opt, "-column", length) == 0) {
            column = value;
        } else if (strncmp(opt, "-row", length) == 0) {
            row = value;
        } else {
            Kel_AppendResult(interp, opt, " is an invalid option: should be \"",
                             "-row, -column\"", (char *)NULL);
            return KEL_ERROR;
        }
    }
    Qo_Window master = Qo_NameToWindow(interp, argv[2], mainWin);
    if (master == NULL) {
        return KEL_ERROR;
    }
    for (QoGridder *slavePtr = GetGridder(master)->slavePtr; slavePtr != NULL;
         slavePtr = slavePtr->nextPtr) {
        // A slave counts when its span covers the column, not only when it starts there. One in
        // column 1 spanning 2 columns is listed for columns 1 and 2.
        if (column >= 0 && (slavePtr->column > column ||
                            (long long)slavePtr->column + slavePtr->numCols - 1 < column)) {
            continue;
        }
        if (row >= 0 &&
            (slavePtr->row > row || (long long)slavePtr->row + slavePtr->numRows - 1 < row)) {
            continue;
        }
        Kel_AppendElement(interp, Qo_PathName(slavePtr->window));
    }
    return KEL_OK;
}

// With only an index it reports all three constraints, with an option name it reports that one,
// and with pairs it sets them for each index in the list. Four or five words are therefore
// queries, and settings need an even count of six or more.
int GridSlotConfigure(Kel_Interp *interp, Qo_Window mainWin, SlotType slotType, int argc,
                      const char **argv) {
    if (argc != 4 && argc != 5 && (argc < 6 || (argc % 2) == 1)) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " ", argv[1],
                         " master index ?-option value...?\"", (char *)NULL);
        return KEL_ERROR;
    }
    Qo_Window master = Qo_NameToWindow(interp, argv[2], mainWin);
    if (master == NULL) {
        return KEL_ERROR;
    }
    int slotCount;
    char **indices;
    if (Kel_SplitList(interp, argv[3], &slotCount, &indices) != KEL_OK) {
        return KEL_ERROR;
    }
    if (argc <= 5 && slotCount != 1) {
        Kel_AppendResult(interp, argv[3], " must be a single element.", (char *)NULL);
        Kel_Free((char *)indices);
        return KEL_ERROR;
    }
    QoGridder *masterPtr = GetGridder(master);
    bool query = argc <= 5;
    int result = KEL_OK;
    for (int j = 0; j < slotCount; j++) {
        int slot;
        if (Kel_GetInt(interp, indices[j], &slot) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        // A query must not open slots, so it only looks, and an index that is not configured is
        // reported as zeros rather than as an error. Setting makes room for the slot and counts it
        // as configured.
        int ok = CheckSlotIndex(masterPtr, slot, slotType, query ? CHECK_ONLY : CHECK_ALLOC);
        if (ok != KEL_OK && !query) {
            Kel_AppendResult(interp, argv[0], " ", argv[1], ": \"", indices[j],
                             "\" is out of range", (char *)NULL);
            result = KEL_ERROR;
            break;
        }
        QoGridSlot *slotPtr = NULL;
        if (ok == KEL_OK) {
            // The array is read after the check, which may have replaced it for a larger one.
            QoGridMaster *m = masterPtr->masterDataPtr;
            slotPtr = &(slotType == COLUMN ? m->columnPtr : m->rowPtr)[slot];
        }
        if (argc == 4) {
            SetIntsResult(interp, "-minsize %lld -pad %lld -weight %lld",
                          slotPtr != NULL ? slotPtr->minSize : 0, slotPtr != NULL ? slotPtr->pad : 0,
                          slotPtr != NULL ? slotPtr->weight : 0);
            break;
        }
        for (int i = 4; i < argc; i += 2) {
            const char *opt = argv[i];
            size_t length = strlen(opt);
            if (opt[0] != '-' || length < 2) {
                Kel_AppendResult(interp, "invalid arg \"", opt,
                                 "\" :expecting -minsize, -pad, or -weight.", (char *)NULL);
                result = KEL_ERROR;
                goto done;
            }
            enum { MINSIZE, WEIGHT, PAD } kind;
            if (strncmp(opt, "-minsize", length) == 0) {
                kind = MINSIZE;
            } else if (strncmp(opt, "-weight", length) == 0) {
                kind = WEIGHT;
            } else if (strncmp(opt, "-pad", length) == 0) {
                kind = PAD;
            } else {
                Kel_AppendResult(interp, "invalid arg \"", opt,
                                 "\": expecting -minsize, -pad, or -weight.", (char *)NULL);
                result = KEL_ERROR;
                goto done;
            }
            int *fieldPtr = NULL;
            // The field is NULL only in a query. When setting, a failed check has already left the
            // loop, so the assignment at the end has a target.
            if (slotPtr != NULL) {
                fieldPtr = kind == MINSIZE ? &slotPtr->minSize
                                           : (kind == WEIGHT ? &slotPtr->weight : &slotPtr->pad);
            }
            if (argc == 5) {
                SetIntsResult(interp, "%lld", fieldPtr != NULL ? *fieldPtr : 0, 0);
                continue;
            }
            int value;
            // Weights are plain numbers, while the minimum size and the pad are screen distances
            // measured on the master.
            int code = kind == WEIGHT ? Kel_GetInt(interp, argv[i + 1], &value)
                                      : Qo_GetPixels(interp, master, argv[i + 1], &value);
            if (code != KEL_OK) {
                result = KEL_ERROR;
                goto done;
            }
            if (kind != MINSIZE && value < 0) {
                Kel_AppendResult(interp, "invalid arg \"", opt, "\": should be non-negative",
                                 (char *)NULL);
                result = KEL_ERROR;
                goto done;
            }
            *fieldPtr = value;
        }
    }
done:
    Kel_Free((char *)indices);
    // Reached after errors too, because earlier options or slots may already have changed.
    if (!query && masterPtr->masterDataPtr != NULL) {
        QoGridMaster *m = masterPtr->masterDataPtr;
        QoGridSlot *slots = slotType == COLUMN ? m->columnPtr : m->rowPtr;
        int *maxPtr = slotType == COLUMN ? &m->columnMax : &m->rowMax;
        // Drops trailing slots whose constraints are all zero, so clearing the last configured
        // column lets the grid get smaller. It also takes back slots opened above but never given
        // a value. Zero slots before a configured one stay.
        while (*maxPtr > 0 && slots[*maxPtr - 1].weight == 0 && slots[*maxPtr - 1].pad == 0 &&
               slots[*maxPtr - 1].minSize == 0) {
            (*maxPtr)--;
        }
        AbortLayout(masterPtr);
        RequestLayout(masterPtr);
    }
    return result;
}

} // namespace

extern "C" int Qo_GridCmd(ClientData clientData, Kel_Interp *interp, int argc,
                          const char **argv) {
    Qo_Window mainWin = (Qo_Window)clientData;
    // A window name or a shortcut in first place stands for configure, so only one word is skipped
    // here, against two for the spelled-out form.
    if (argc >= 2 && (argv[1][0] == '.' || argv[1][0] == 'x' || argv[1][0] == '^')) {
        return ConfigureGridSlaves(interp, mainWin, argv[0], argc - 1, argv + 1);
    }
    if (argc < 3) {
        return WrongArgs(interp, argv[0], "option arg ?arg ...?");
    }
    const char *sub = argv[1];
    size_t length = strlen(sub);
    char c = sub[0];
    // Subcommands may be shortened. The first letter is tested separately because strncmp with
    // length 0 reports a match, and an empty word would otherwise be taken for bbox.
    if (c == 'b' && strncmp(sub, "bbox", length) == 0) {
        return GridBbox(interp, mainWin, argc, argv);
    }
    if (c == 'c' && strncmp(sub, "configure", length) == 0) {
        if (argv[2][0] != '.') {
            Kel_AppendResult(interp, "bad argument \"", argv[2], "\": must be name of window",
                             (char *)NULL);
            return KEL_ERROR;
        }
        return ConfigureGridSlaves(interp, mainWin, argv[0], argc - 2, argv + 2);
    }
    // Both detach the windows. The forget form also resets the placement, while remove keeps it
    // for the next time the window is gridded. Windows not managed by the grid are skipped.
    if ((c == 'f' && strncmp(sub, "forget", length) == 0) ||
        (c == 'r' && strncmp(sub, "remove", length) == 0)) {
        for (int i = 2; i < argc; i++) {
            Qo_Window slave = Qo_NameToWindow(interp, argv[i], mainWin);
            if (slave == NULL) {
                return KEL_ERROR;
            }
            QoGridder *slavePtr = GetGridder(slave);
            if (slavePtr->masterPtr == NULL) {
                continue;
            }
            if (c == 'f') {
                slavePtr->column = slavePtr->row = -1;
                slavePtr->numCols = slavePtr->numRows = 1;
                slavePtr->padX = slavePtr->padY = slavePtr->iPadX = slavePtr->iPadY = 0;
                slavePtr->doubleBw = QoClampWide(2LL * Qo_Changes(slave)->border_width);
                // The flags are about to be cleared, and they are the only record of a queued idle
                // call, so the call is cancelled first.
                if (slavePtr->flags & REQUESTED_RELAYOUT) {
                    Kel_CancelIdleCall(ArrangeGridProc, (ClientData)slavePtr);
                }
                slavePtr->flags = 0;
                slavePtr->sticky = 0;
            }
            // The grid gives up its role as geometry manager before the slave is unlinked and
            // unmapped.
            Qo_ManageGeometry(slave, NULL, NULL);
            ReleaseSlave(slavePtr);
        }
        return KEL_OK;
    }
    if (c == 'i' && strncmp(sub, "info", length) == 0) {
        if (argc != 3) {
            return WrongArgs(interp, argv[0], "info window");
        }
        Qo_Window slave = Qo_NameToWindow(interp, argv[2], mainWin);
        if (slave == NULL) {
            return KEL_ERROR;
        }
        QoGridder *slavePtr = GetGridder(slave);
        // A window outside any grid gives an empty result, not an error.
        if (slavePtr->masterPtr == NULL) {
            return KEL_OK;
        }
        Kel_AppendElement(interp, "-in");
        Kel_AppendElement(interp, Qo_PathName(slavePtr->masterPtr->window));
        char buffer[200], sticky[8];
        StickyFlagsToString(slavePtr->sticky, sticky);
        snprintf(buffer, sizeof(buffer),
                 " -column %d -row %d -columnspan %d -rowspan %d -ipadx %d -ipady %d -padx %d "
                 "-pady %d -sticky %s",
                 slavePtr->column, slavePtr->row, slavePtr->numCols, slavePtr->numRows,
                 slavePtr->iPadX / 2, slavePtr->iPadY / 2, slavePtr->padX / 2,
                 slavePtr->padY / 2, sticky);
        Kel_AppendResult(interp, buffer, (char *)NULL);
        return KEL_OK;
    }
    if (c == 'l' && strncmp(sub, "location", length) == 0) {
        return GridLocation(interp, mainWin, argc, argv);
    }
    if (c == 'p' && strncmp(sub, "propagate", length) == 0) {
        if (argc > 4) {
            return WrongArgs(interp, argv[0], "propagate window ?boolean?");
        }
        Qo_Window master = Qo_NameToWindow(interp, argv[2], mainWin);
        if (master == NULL) {
            return KEL_ERROR;
        }
        QoGridder *masterPtr = GetGridder(master);
        if (argc == 3) {
            Kel_SetResult(interp, (char *)((masterPtr->flags & DONT_PROPAGATE) ? "0" : "1"),
                          KEL_STATIC);
            return KEL_OK;
        }
        int propagate;
        if (Kel_GetBoolean(interp, argv[3], &propagate) != KEL_OK) {
            return KEL_ERROR;
        }
        if (propagate) {
            // Turning propagation on when it is already on changes nothing. When it was off, a new
            // layout is needed so that the master can ask for the size it had been holding back.
            if (masterPtr->flags & DONT_PROPAGATE) {
                masterPtr->flags &= ~DONT_PROPAGATE;
                AbortLayout(masterPtr);
                RequestLayout(masterPtr);
            }
        } else {
            masterPtr->flags |= DONT_PROPAGATE;
            AbortLayout(masterPtr);
            RequestLayout(masterPtr);
        }
        return KEL_OK;
    }
    // A lone "s" could be size or slaves, so at least two letters are required for either.
    if (c == 's' && length >= 2 && strncmp(sub, "size", length) == 0) {
        if (argc != 3) {
            return WrongArgs(interp, argv[0], "size window");
        }
        Qo_Window master = Qo_NameToWindow(interp, argv[2], mainWin);
        if (master == NULL) {
            return KEL_ERROR;
        }
        QoGridder *masterPtr = GetGridder(master);
        if (masterPtr->masterDataPtr == NULL) {
            Kel_SetResult(interp, (char *)"0 0", KEL_STATIC);
            return KEL_OK;
        }
        UpdateGridExtent(masterPtr);
        QoGridMaster *m = masterPtr->masterDataPtr;
        // Counts configured slots as well as occupied ones, so giving column 4 a weight makes the
        // grid 5 columns wide even without slaves there.
        SetIntsResult(interp, "%lld %lld", m->columnEnd > m->columnMax ? m->columnEnd : m->columnMax,
                      m->rowEnd > m->rowMax ? m->rowEnd : m->rowMax);
        return KEL_OK;
    }
    if (c == 's' && length >= 2 && strncmp(sub, "slaves", length) == 0) {
        return GridSlaves(interp, mainWin, argc, argv);
    }
    // Because configure is tested earlier, "c" and "co" mean configure, and this one needs "col"
    // or more. In the same way "r" means remove and "ro" means rowconfigure.
    if (c == 'c' && length >= 3 && strncmp(sub, "columnconfigure", length) == 0) {
        return GridSlotConfigure(interp, mainWin, COLUMN, argc, argv);
    }
    if (c == 'r' && length >= 2 && strncmp(sub, "rowconfigure", length) == 0) {
        return GridSlotConfigure(interp, mainWin, ROW, argc, argv);
    }
    Kel_AppendResult(interp, "bad option \"", sub, "\":  must be bbox, columnconfigure, ",
                     "configure, forget, info, location, propagate, remove, rowconfigure, ",
                     "size, or slaves.", (char *)NULL);
    return KEL_ERROR;
}
