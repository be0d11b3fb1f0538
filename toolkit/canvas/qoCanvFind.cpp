/* Searches of the canvas (find and addtag: above, all, below, closest, enclosed, overlapping,
 * withtag) and the display-list moves of raise and lower. */
#include "qoCanvInt.h"

namespace {

/* What a search does with each selected item: list its id or give it the new tag. */
struct Collector {
    // Exactly one of list and tag is set by QoCanvFindItems, and Add picks its branch by testing
    // tag alone.
    Kel_Obj *list;
    Qo_Uid tag;
    void Add(Qo_Item *itemPtr) {
        if (tag != NULL) {
            QoCanvDoItem(itemPtr, tag);
        } else {
            Kel_ListObjAppendElement(NULL, list, Kel_NewIntObj(itemPtr->id));
        }
    }
};

// Item procedures may delete items while a search is running, so results are tested with this flag
// again after such a call.
bool Live(Qo_Item *itemPtr) {
    return !(itemPtr->redraw_flags & ITEM_DELETED);
}

// Walks the display list once round from the start item and keeps the nearest item seen. On a tie
// the one visited last wins: with A, B and C all at distance 0, a start at A gives C, while a
// start at B visits B, C, A and gives A.
int Closest(Kel_Interp *interp, QoCanvas *canvasPtr, int objc, Kel_Obj *const objv[], int first,
            TagSearch **searchPtrPtr, Collector *out) {
    Qo_Canvas canvas = (Qo_Canvas)canvasPtr;
    double coords[2], halo = 0.0;
    if (Qo_CanvasGetCoordFromObj(interp, canvas, objv[first + 1], &coords[0]) != KEL_OK ||
        Qo_CanvasGetCoordFromObj(interp, canvas, objv[first + 2], &coords[1]) != KEL_OK) {
        return KEL_ERROR;
    }
    if (objc > first + 3) {
        if (Qo_CanvasGetCoordFromObj(interp, canvas, objv[first + 3], &halo) != KEL_OK) {
            return KEL_ERROR;
        }
        if (halo < 0.0) {
            Kel_AppendResult(interp, "can't have negative halo value \"",
                             Kel_GetString(objv[first + 3]), "\"", (char *)NULL);
            return KEL_ERROR;
        }
    }
    Qo_Item *startPtr = canvasPtr->firstItemPtr;
    if (objc > first + 4) {
        if (QoTagSearchScan(canvasPtr, objv[first + 4], searchPtrPtr) != KEL_OK) {
            return KEL_ERROR;
        }
        Qo_Item *itemPtr = QoTagSearchFirst(*searchPtrPtr);
        if (itemPtr != NULL) {
            startPtr = itemPtr;
        }
    }
    Qo_Item *itemPtr = startPtr;
    // The first candidate must be visible because its distance seeds the comparison. If none is
    // found the result is empty and the call still succeeds.
    while (itemPtr != NULL && QoCanvItemHidden(canvasPtr, itemPtr)) {
        itemPtr = itemPtr->nextPtr;
    }
    if (itemPtr == NULL) {
        return KEL_OK;
    }
    // Taken before the first point procedure runs, so that a change made by that call is noticed
    // too.
    unsigned long changes = canvasPtr->listChanges;
    // The halo is taken off the distance and the rest is kept from going below zero: with a halo
    // of 5, items 3 and 5 away both count as 0 and then tie.
    double closestDist = itemPtr->typePtr->pointProc(canvas, itemPtr, coords) - halo;
    if (closestDist < 0.0) {
        closestDist = 0.0;
    }
    Qo_Item *closestPtr = itemPtr;
    while (true) {
        // A better item must come within closestDist plus halo of the point, so items whose boxes
        // miss this square are skipped without calling their point procedure. At coordinate 100,
        // distance 8 and halo 2 the square runs from 89 to 111. It is worked out again for each
        // new closest item and never grows.
        int x1 = QoCanvInt(coords[0] - closestDist - halo - 1);
        int y1 = QoCanvInt(coords[1] - closestDist - halo - 1);
        int x2 = QoCanvInt(coords[0] + closestDist + halo + 1);
        int y2 = QoCanvInt(coords[1] + closestDist + halo + 1);
        while (true) {
            // This test comes before itemPtr is followed to its neighbour, since that item may be
            // gone after the call.
            if (canvasPtr->listChanges != changes || canvasPtr->qowin == NULL) {
                /* A point procedure changed the display list: the walk cannot go on. */
                if (Live(closestPtr)) {
                    out->Add(closestPtr);
                }
                return KEL_OK;
            }
            itemPtr = itemPtr->nextPtr;
            if (itemPtr == NULL) {
                itemPtr = canvasPtr->firstItemPtr;
            }
            if (itemPtr == startPtr) {
                out->Add(closestPtr);
                return KEL_OK;
            }
            if (QoCanvItemHidden(canvasPtr, itemPtr)) {
                continue;
            }
            if (itemPtr->x1 >= x2 || itemPtr->x2 <= x1 || itemPtr->y1 >= y2 ||
                itemPtr->y2 <= y1) {
                continue;
            }
            double newDist = itemPtr->typePtr->pointProc(canvas, itemPtr, coords) - halo;
            if (newDist < 0.0) {
                newDist = 0.0;
            }
            if (newDist <= closestDist) {
                closestDist = newDist;
                closestPtr = itemPtr;
                break;
            }
        }
    }
}

int Area(Kel_Interp *interp, QoCanvas *canvasPtr, Kel_Obj *const objv[], int enclosed,
         Collector *out) {
    Qo_Canvas canvas = (Qo_Canvas)canvasPtr;
    double rect[4];
    for (int i = 0; i < 4; i++) {
        if (Qo_CanvasGetCoordFromObj(interp, canvas, objv[i], &rect[i]) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    if (rect[0] > rect[2]) {
        double t = rect[0];
        rect[0] = rect[2];
        rect[2] = t;
    }
    if (rect[1] > rect[3]) {
        double t = rect[1];
        rect[1] = rect[3];
        rect[3] = t;
    }
    // One unit of slack on each side keeps items that just touch the rectangle in play: a
    // rectangle from 10 to 20 is compared as 9 to 21. The box test only rules items out; the area
    // procedure decides.
    int x1 = QoCanvInt(rect[0] - 1.0), y1 = QoCanvInt(rect[1] - 1.0);
    int x2 = QoCanvInt(rect[2] + 1.0), y2 = QoCanvInt(rect[3] + 1.0);
    for (Qo_Item *itemPtr = canvasPtr->firstItemPtr; itemPtr != NULL;
         itemPtr = itemPtr->nextPtr) {
        if (!Live(itemPtr) || QoCanvItemHidden(canvasPtr, itemPtr)) {
            continue;
        }
        if (itemPtr->x1 >= x2 || itemPtr->x2 <= x1 || itemPtr->y1 >= y2 || itemPtr->y2 <= y1) {
            continue;
        }
        int result = itemPtr->typePtr->areaProc(canvas, itemPtr, rect);
        if (canvasPtr->qowin == NULL) {
            break;
        }
        // The comparison relies on answers of -1 for outside, 0 for overlapping and 1 for inside.
        // With enclosed at 1 only inside passes, with 0 both overlapping and inside do.
        if (result >= enclosed && Live(itemPtr)) {
            out->Add(itemPtr);
        }
    }
    return KEL_OK;
}

} // namespace

extern "C" {

int QoCanvFindItems(Kel_Interp *interp, QoCanvas *canvasPtr, int objc, Kel_Obj *const objv[],
                    Kel_Obj *newTag, int first, TagSearch **searchPtrPtr) {
    static const char *optionStrings[] = {"above",       "all",     "below", "closest",
                                          "enclosed",    "overlapping", "withtag", NULL};
    // The enumerators index optionStrings, wordsAfter and usage alike, so a new command must take
    // the same place in all four.
    enum { ABOVE, ALL, BELOW, CLOSEST, ENCLOSED, OVERLAPPING, WITHTAG };
    int index;
    if (Kel_GetIndexFromObj(interp, objv[first], optionStrings, "search command", 0, &index) !=
        KEL_OK) {
        return KEL_ERROR;
    }
    static const int wordsAfter[] = {1, 0, 1, -1, 4, 4, 1};
    static const char *usage[] = {"tagOrId",     NULL,          "tagOrId", "x y ?halo? ?start?",
                                  "x1 y1 x2 y2", "x1 y1 x2 y2", "tagOrId"};
    // Counts the words behind the command name. The -1 marks closest, whose halo and start are
    // optional, giving 2 to 4 words. Later code reads objv at fixed offsets and depends on this
    // check.
    int after = objc - first - 1;
    if (wordsAfter[index] >= 0 ? after != wordsAfter[index] : (after < 2 || after > 4)) {
        Kel_WrongNumArgs(interp, first + 1, objv, usage[index]);
        return KEL_ERROR;
    }
    Collector out;
    out.tag = newTag != NULL ? Qo_GetUid(Kel_GetString(newTag)) : NULL;
    out.list = newTag != NULL ? NULL : Kel_NewListObj(0, NULL);
    if (out.list != NULL) {
        Kel_IncrRefCount(out.list);
    }
    int code = KEL_OK;
    switch (index) {
    case ABOVE: {
        // Takes the item behind the last one the search yields. If the tag yields A and then B in
        // the list A, B, C, the result is C; if the last match ends the list, nothing is collected
        // and the code stays KEL_OK.
        Qo_Item *lastPtr = NULL;
        if ((code = QoTagSearchScan(canvasPtr, objv[first + 1], searchPtrPtr)) == KEL_OK) {
            for (Qo_Item *itemPtr = QoTagSearchFirst(*searchPtrPtr); itemPtr != NULL;
                 itemPtr = QoTagSearchNext(*searchPtrPtr)) {
                lastPtr = itemPtr;
            }
        }
        if (lastPtr != NULL && lastPtr->nextPtr != NULL) {
            out.Add(lastPtr->nextPtr);
        }
        break;
    }
    case ALL:
        for (Qo_Item *itemPtr = canvasPtr->firstItemPtr; itemPtr != NULL;
             itemPtr = itemPtr->nextPtr) {
            out.Add(itemPtr);
        }
        break;
    case BELOW:
        if ((code = QoTagSearchScan(canvasPtr, objv[first + 1], searchPtrPtr)) == KEL_OK) {
            Qo_Item *itemPtr = QoTagSearchFirst(*searchPtrPtr);
            if (itemPtr != NULL && itemPtr->prevPtr != NULL) {
                out.Add(itemPtr->prevPtr);
            }
        }
        break;
    case CLOSEST:
        code = Closest(interp, canvasPtr, objc, objv, first, searchPtrPtr, &out);
        break;
    case ENCLOSED:
    case OVERLAPPING:
        code = Area(interp, canvasPtr, objv + first + 1, index == ENCLOSED ? 1 : 0, &out);
        break;
    case WITHTAG:
        if ((code = QoTagSearchScan(canvasPtr, objv[first + 1], searchPtrPtr)) == KEL_OK) {
            for (Qo_Item *itemPtr = QoTagSearchFirst(*searchPtrPtr); itemPtr != NULL;
                 itemPtr = QoTagSearchNext(*searchPtrPtr)) {
                out.Add(itemPtr);
            }
        }
        break;
    }
    if (out.list != NULL) {
        // The list becomes the result only on success, so that an error message left by a failed
        // step is kept. A tagging search sets no result here.
        if (code == KEL_OK) {
            Kel_SetObjResult(interp, out.list);
        }
        Kel_DecrRefCount(out.list);
    }
    return code;
}

// Works in three steps: find prevPtr, the item the moved ones shall follow, with NULL meaning the
// front of the list; take the matches out and chain them in the order found; splice the chain in
// behind prevPtr. In the list A, B, C, D, raising A above C gives B, C, A, D, and lowering D below
// B gives A, D, B, C.
int QoCanvRelink(QoCanvas *canvasPtr, Kel_Interp *interp, int lower, int objc,
                 Kel_Obj *const objv[], TagSearch **searchPtrPtr) {
    Qo_Item *prevPtr;
    if (!lower) {
        if (objc == 3) {
            prevPtr = canvasPtr->lastItemPtr;
        } else {
            prevPtr = NULL;
            // Both searches share *searchPtrPtr, so the reference must be reduced to a plain item
            // pointer before the items to move are looked up.
            if (QoTagSearchScan(canvasPtr, objv[3], searchPtrPtr) != KEL_OK) {
                return KEL_ERROR;
            }
            for (Qo_Item *itemPtr = QoTagSearchFirst(*searchPtrPtr); itemPtr != NULL;
                 itemPtr = QoTagSearchNext(*searchPtrPtr)) {
                prevPtr = itemPtr;
            }
            if (prevPtr == NULL) {
                Kel_AppendResult(interp, "tagOrId \"", Kel_GetString(objv[3]),
                                 "\" doesn't match any items", (char *)NULL);
                return KEL_ERROR;
            }
        }
    } else if (objc == 3) {
        prevPtr = NULL;
    } else {
        if (QoTagSearchScan(canvasPtr, objv[3], searchPtrPtr) != KEL_OK) {
            return KEL_ERROR;
        }
        Qo_Item *itemPtr = QoTagSearchFirst(*searchPtrPtr);
        if (itemPtr == NULL) {
            Kel_AppendResult(interp, "tag \"", Kel_GetString(objv[3]),
                             "\" doesn't match any items", (char *)NULL);
            return KEL_ERROR;
        }
        prevPtr = itemPtr->prevPtr;
    }
    if (QoTagSearchScan(canvasPtr, objv[2], searchPtrPtr) != KEL_OK) {
        return KEL_ERROR;
    }
    Qo_Item *firstMovePtr = NULL, *lastMovePtr = NULL;
    for (Qo_Item *itemPtr = QoTagSearchFirst(*searchPtrPtr); itemPtr != NULL;
         itemPtr = QoTagSearchNext(*searchPtrPtr)) {
        // The reference item itself may be among those moved. Stepping back must happen before the
        // unlinking, because the item's prevPtr is overwritten afterwards. Raising B above B in A,
        // B, C falls back to A, and B returns to its old place.
        if (itemPtr == prevPtr) {
            prevPtr = prevPtr->prevPtr;
        }
        QoCanvUnlinkItem(canvasPtr, itemPtr);
        QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
        if (firstMovePtr == NULL) {
            itemPtr->prevPtr = NULL;
            firstMovePtr = itemPtr;
        } else {
            itemPtr->prevPtr = lastMovePtr;
            lastMovePtr->nextPtr = itemPtr;
        }
        lastMovePtr = itemPtr;
    }
    if (firstMovePtr == NULL) {
        return KEL_OK;
    }
    if (prevPtr == NULL) {
        lastMovePtr->nextPtr = canvasPtr->firstItemPtr;
        if (canvasPtr->firstItemPtr != NULL) {
            canvasPtr->firstItemPtr->prevPtr = lastMovePtr;
        }
        canvasPtr->firstItemPtr = firstMovePtr;
    } else {
        lastMovePtr->nextPtr = prevPtr->nextPtr;
        if (prevPtr->nextPtr != NULL) {
            prevPtr->nextPtr->prevPtr = lastMovePtr;
        }
        prevPtr->nextPtr = firstMovePtr;
        firstMovePtr->prevPtr = prevPtr;
    }
    if (canvasPtr->lastItemPtr == prevPtr || lastMovePtr->nextPtr == NULL) {
        canvasPtr->lastItemPtr = lastMovePtr;
    }
    // Closest compares this count to learn that its walk through the list can no longer go on.
    canvasPtr->listChanges++;
    QoCanvRequestRepick(canvasPtr);
    return KEL_OK;
}

} // extern "C"
