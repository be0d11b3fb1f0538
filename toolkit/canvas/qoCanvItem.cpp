/* Canvas items: the type registry, creation and deletion with the walks that defer freeing,
 * and the generic item sub-commands of the widget command. */
#include "qoCanvInt.h"

#include <cstring>
#include <vector>

namespace {

// Head of a list chained through nextPtr. NULL means that the built-in types have not been linked
// yet, which LinkBuiltins uses as its test.
Qo_ItemType *typeList = NULL;
Kel_Mutex typeMutex;

/* The built-in types, linked once, in their registry order. */
void LinkBuiltins(void) {
    // The caller holds typeMutex, so two threads cannot both find the list empty and link the
    // records twice.
    if (typeList != NULL) {
        return;
    }
    Qo_ItemType *builtins[] = {&qoRectangleType, &qoTextType,   &qoLineType,
                               &qoPolygonType,   &qoImageType,  &qoOvalType,
                               &qoBitmapType,    &qoArcType,    &qoWindowType};
    Qo_ItemType *next = NULL;
    // Going from last to first lets each type point at the one after it: qoWindowType ends the
    // chain with NULL and qoRectangleType becomes the head.
    for (int i = (int)(sizeof(builtins) / sizeof(builtins[0])) - 1; i >= 0; i--) {
        builtins[i]->nextPtr = next;
        next = builtins[i];
    }
    typeList = next;
    QoCanvUids();
}

/* Calls a procedure that takes words as objects or, for older types, as strings. */
struct Words {
    // For a type without QO_CONFIG_OBJS, objv points into this vector's buffer, so the Words
    // object must stay alive until the called procedure returns.
    std::vector<const char *> strings;
    Kel_Obj *const *objv;
    Words(Qo_ItemType *typePtr, int objc, Kel_Obj *const objv_[]) : objv(objv_) {
        if (!(typePtr->alwaysRedraw & QO_CONFIG_OBJS)) {
            for (int i = 0; i < objc; i++) {
                strings.push_back(Kel_GetString(objv_[i]));
            }
            strings.push_back(NULL);
            // The pointer is taken after the last push_back, since growing the vector may move its
            // buffer. The closing NULL ends the array in the manner of argv, and the cast is
            // undone by the older procedure, which reads the entries as strings.
            objv = (Kel_Obj *const *)strings.data();
        }
    }
};

// The form of the words and the flag are decided by the same test, so the type's procedure is
// never told to expect objects while receiving strings.
int Configure(Kel_Interp *interp, QoCanvas *canvasPtr, Qo_Item *itemPtr, int objc,
              Kel_Obj *const objv[], int flags) {
    Qo_ItemType *typePtr = itemPtr->typePtr;
    Words words(typePtr, objc, objv);
    if (typePtr->alwaysRedraw & QO_CONFIG_OBJS) {
        flags |= QO_CONFIG_OBJS;
    }
    return typePtr->configProc(interp, (Qo_Canvas)canvasPtr, itemPtr, objc, words.objv, flags);
}

// For configure calls without words, where no Words object is needed but the type still expects
// its flag.
int ConfigFlags(Qo_Item *itemPtr) {
    return (itemPtr->typePtr->alwaysRedraw & QO_CONFIG_OBJS) ? QO_CONFIG_OBJS : 0;
}

// Falls back to the space for three tags inside the record, which must not be passed to ckfree.
// The tag fields stay usable afterwards, so a second call does no harm.
void FreeTags(Qo_Item *itemPtr) {
    if (itemPtr->tagPtr != itemPtr->staticTagSpace) {
        ckfree(itemPtr->tagPtr);
        itemPtr->tagPtr = itemPtr->staticTagSpace;
        itemPtr->tagSpace = 3;
    }
    itemPtr->numTags = 0;
}

// A NULL window marks a destroyed canvas. Callers ask after each call into a type procedure that
// may have run a script, before they touch the canvas again.
bool Gone(QoCanvas *canvasPtr) {
    return canvasPtr->qowin == NULL;
}

int GetCoord(Kel_Interp *interp, QoCanvas *canvasPtr, Kel_Obj *obj, double *d) {
    return Qo_CanvasGetCoordFromObj(interp, (Qo_Canvas)canvasPtr, obj, d);
}

void SetIntResult(Kel_Interp *interp, int value) {
    Kel_SetObjResult(interp, Kel_NewIntObj(value));
}

// A NULL result has two meanings, told apart by the code: KEL_OK when nothing matches, an error
// when the tag word could not be scanned. The search stays in *searchPtrPtr for QoTagSearchNext
// and is not destroyed here.
Qo_Item *First(QoCanvas *canvasPtr, Kel_Obj *tagObj, TagSearch **searchPtrPtr, int *codePtr) {
    *codePtr = QoTagSearchScan(canvasPtr, tagObj, searchPtrPtr);
    if (*codePtr != KEL_OK) {
        return NULL;
    }
    return QoTagSearchFirst(*searchPtrPtr);
}

/* dchars and insert: both redraw the old and the new box unless the item redrew itself. */
int EditChars(QoCanvas *canvasPtr, Kel_Interp *interp, bool insert, int objc,
              Kel_Obj *const objv[], TagSearch **searchPtrPtr) {
    int code;
    for (Qo_Item *itemPtr = First(canvasPtr, objv[2], searchPtrPtr, &code); itemPtr != NULL;
         itemPtr = QoTagSearchNext(*searchPtrPtr)) {
        Qo_ItemType *typePtr = itemPtr->typePtr;
        // Types that cannot index or edit text are passed over, so a tag shared by text and image
        // items still edits the text items.
        if (typePtr->indexProc == NULL ||
            (insert ? typePtr->insertProc == NULL : typePtr->dCharsProc == NULL)) {
            continue;
        }
        int first, last;
        if (typePtr->indexProc(interp, (Qo_Canvas)canvasPtr, itemPtr, objv[3], &first) !=
            KEL_OK) {
            return KEL_ERROR;
        }
        // dchars with a single index removes just that character, because the range then starts
        // and ends at first.
        last = first;
        if (!insert && objc == 5 &&
            typePtr->indexProc(interp, (Qo_Canvas)canvasPtr, itemPtr, objv[4], &last) !=
                KEL_OK) {
            return KEL_ERROR;
        }
        // The edit may change the box in place, so the old one is copied first for the redraw
        // below.
        int x1 = itemPtr->x1, y1 = itemPtr->y1, x2 = itemPtr->x2, y2 = itemPtr->y2;
        // Clearing the flag before the call makes it tell, afterwards, whether this edit redrew
        // the item itself. It is cleared again at the end so that it does not carry over.
        itemPtr->redraw_flags &= ~QO_ITEM_DONT_REDRAW;
        if (insert) {
            typePtr->insertProc((Qo_Canvas)canvasPtr, itemPtr, first, objv[4]);
        } else {
            typePtr->dCharsProc((Qo_Canvas)canvasPtr, itemPtr, first, last);
        }
        if (Gone(canvasPtr)) {
            break;
        }
        if (!(itemPtr->redraw_flags & QO_ITEM_DONT_REDRAW)) {
            Qo_CanvasEventuallyRedraw((Qo_Canvas)canvasPtr, x1, y1, x2, y2);
            QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
        }
        itemPtr->redraw_flags &= ~QO_ITEM_DONT_REDRAW;
    }
    return code;
}

int CreateItem(QoCanvas *canvasPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    int length;
    const char *arg = Kel_GetStringFromObj(objv[2], &length);
    Qo_ItemType *matchPtr = NULL;
    for (Qo_ItemType *typePtr = Qo_GetItemTypes(); typePtr != NULL; typePtr = typePtr->nextPtr) {
        // A type may be shortened to a prefix that fits one name, so "im" finds "image" if no
        // other type starts that way. A second match resets matchPtr and stops, which makes an
        // ambiguous word fail like an unknown one.
        if (arg[0] == typePtr->name[0] && strncmp(arg, typePtr->name, (size_t)length) == 0) {
            if (matchPtr != NULL) {
                matchPtr = NULL;
                break;
            }
            matchPtr = typePtr;
        }
    }
    if (matchPtr == NULL || length == 0) {
        Kel_AppendResult(interp, "unknown or ambiguous item type \"", arg, "\"", (char *)NULL);
        return KEL_ERROR;
    }
    Qo_ItemType *typePtr = matchPtr;
    Qo_Item *itemPtr = (Qo_Item *)ckalloc((unsigned)typePtr->itemSize);
    // Zeroed memory gives the type's own fields, beyond the common header, a known start before
    // the create procedure runs.
    memset(itemPtr, 0, (size_t)typePtr->itemSize);
    // The number is taken before the create procedure runs, so a failed create leaves a gap in the
    // ids.
    itemPtr->id = canvasPtr->nextId++;
    itemPtr->tagPtr = itemPtr->staticTagSpace;
    itemPtr->tagSpace = 3;
    itemPtr->numTags = 0;
    itemPtr->typePtr = typePtr;
    // The null state means that the item follows the canvas's own state; QoCanvItemState resolves
    // it.
    itemPtr->state = QO_STATE_NULL;
    itemPtr->redraw_flags = 0;
    Words words(typePtr, objc - 3, objv + 3);
    // On failure only the tags and the record are freed here, because the create procedure must
    // already have released what it obtained, as CreateImage does.
    if (typePtr->createProc(interp, (Qo_Canvas)canvasPtr, itemPtr, objc - 3, words.objv) !=
        KEL_OK) {
        FreeTags(itemPtr);
        ckfree(itemPtr);
        return KEL_ERROR;
    }
    if (Gone(canvasPtr)) {
        /* The create procedure's script destroyed the canvas: the item goes with it. */
        if (typePtr->deleteProc != NULL) {
            typePtr->deleteProc((Qo_Canvas)canvasPtr, itemPtr, canvasPtr->display);
        }
        FreeTags(itemPtr);
        ckfree(itemPtr);
        Kel_SetResult(interp, (char *)"canvas was destroyed", KEL_STATIC);
        return KEL_ERROR;
    }
    int isNew;
    // The item enters the id table and the display list only after its creation has succeeded, so
    // a script run by the create procedure cannot find a half-built item there.
    Kel_HashEntry *entryPtr =
        Kel_CreateHashEntry(&canvasPtr->idTable, (char *)(intptr_t)itemPtr->id, &isNew);
    Kel_SetHashValue(entryPtr, itemPtr);
    itemPtr->nextPtr = NULL;
    // The pair holds an item and its predecessor in the display list, so it is filled in before
    // lastItemPtr moves on to the new item. QoCanvDeleteItem clears both together.
    canvasPtr->hotPtr = itemPtr;
    canvasPtr->hotPrevPtr = canvasPtr->lastItemPtr;
    if (canvasPtr->lastItemPtr == NULL) {
        canvasPtr->firstItemPtr = itemPtr;
    } else {
        canvasPtr->lastItemPtr->nextPtr = itemPtr;
    }
    // A new item joins at the end of the list. On an empty canvas prevPtr becomes NULL, which is
    // how QoCanvUnlinkItem recognises the first item.
    itemPtr->prevPtr = canvasPtr->lastItemPtr;
    canvasPtr->lastItemPtr = itemPtr;
    canvasPtr->listChanges++;
    itemPtr->redraw_flags |= FORCE_REDRAW;
    QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
    QoCanvRequestRepick(canvasPtr);
    SetIntResult(interp, itemPtr->id);
    return KEL_OK;
}

/* Moves or scales every matching item: redraw, change, redraw, repick. */
template <typename F>
int EachItem(QoCanvas *canvasPtr, Kel_Obj *tagObj, TagSearch **searchPtrPtr, F change) {
    int code;
    for (Qo_Item *itemPtr = First(canvasPtr, tagObj, searchPtrPtr, &code); itemPtr != NULL;
         itemPtr = QoTagSearchNext(*searchPtrPtr)) {
        // The first call queues the box as it was and the one after the change queues the new box;
        // without both, the place the item left or the place it reached would not be repainted.
        QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
        change(itemPtr);
        // If the change destroyed the canvas, the loop ends without touching the item or the
        // canvas again, and the scan's KEL_OK is returned.
        if (Gone(canvasPtr)) {
            break;
        }
        QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
        QoCanvRequestRepick(canvasPtr);
    }
    return code;
}

} // namespace

extern "C" {

void QoCanvLinkTypes(void) {
    Kel_MutexLock(&typeMutex);
    LinkBuiltins();
    Kel_MutexUnlock(&typeMutex);
}

Qo_ItemType *Qo_GetItemTypes(void) {
    QoCanvLinkTypes();
    return typeList;
}

// The list keeps the pointer itself, so the record must live as long as the registry. A type of
// the same name is replaced, and the new one goes to the head.
void Qo_CreateItemType(Qo_ItemType *typePtr) {
    Kel_MutexLock(&typeMutex);
    // The built-ins must be linked first: a list made non-empty by this type alone would look
    // finished to LinkBuiltins, and they would never be added.
    LinkBuiltins();
    // Walking by the address of each link removes the head and a middle entry in the same way. It
    // also takes out a record registered twice, which would otherwise end up pointing at itself or
    // forming a loop.
    for (Qo_ItemType **pp = &typeList; *pp != NULL; pp = &(*pp)->nextPtr) {
        if (strcmp((*pp)->name, typePtr->name) == 0) {
            *pp = (*pp)->nextPtr;
            break;
        }
    }
    typePtr->nextPtr = typeList;
    typeList = typePtr;
    Kel_MutexUnlock(&typeMutex);
}

Qo_State QoCanvItemState(QoCanvas *canvasPtr, Qo_Item *itemPtr) {
    return itemPtr->state == QO_STATE_NULL ? canvasPtr->canvas_state : itemPtr->state;
}

int QoCanvItemHidden(QoCanvas *canvasPtr, Qo_Item *itemPtr) {
    return QoCanvItemState(canvasPtr, itemPtr) == QO_STATE_HIDDEN;
}

// Walks nest, and each call needs its QoCanvWalkEnd. While the depth is above zero, deleted items
// stay allocated, so a loop standing on one can still read its links.
void QoCanvWalkBegin(QoCanvas *canvasPtr) {
    canvasPtr->walkDepth++;
}

void QoCanvWalkEnd(QoCanvas *canvasPtr) {
    // Only the outermost end frees. A delete inside one running walk goes from depth 1 to 2 and
    // back to 1, so its record waits until that walk ends too.
    if (--canvasPtr->walkDepth > 0) {
        return;
    }
    canvasPtr->walkDepth = 0;
    while (canvasPtr->numDeadItems > 0) {
        Qo_Item *itemPtr = canvasPtr->deadItems[--canvasPtr->numDeadItems];
        ckfree(itemPtr);
    }
    // The array goes as well, and deadSpace returns to 0, so the next delete starts again from a
    // NULL pointer with room for 16.
    if (canvasPtr->deadItems != NULL) {
        ckfree(canvasPtr->deadItems);
        canvasPtr->deadItems = NULL;
        canvasPtr->deadSpace = 0;
    }
}

void QoCanvUnlinkItem(QoCanvas *canvasPtr, Qo_Item *itemPtr) {
    // A missing neighbour means that the item was at that end, so the canvas's own first or last
    // pointer is moved instead. Removing the only item leaves both NULL.
    if (itemPtr->prevPtr == NULL) {
        canvasPtr->firstItemPtr = itemPtr->nextPtr;
    } else {
        itemPtr->prevPtr->nextPtr = itemPtr->nextPtr;
    }
    if (itemPtr->nextPtr == NULL) {
        canvasPtr->lastItemPtr = itemPtr->prevPtr;
    } else {
        itemPtr->nextPtr->prevPtr = itemPtr->prevPtr;
    }
    canvasPtr->listChanges++;
}

/* Takes an item out of the canvas for good: it leaves the id table, the display list and
 * every field that names it before its delete procedure runs (which may run scripts); the
 * record itself is freed when the outermost walk ends. */
void QoCanvDeleteItem(QoCanvas *canvasPtr, Qo_Item *itemPtr) {
    // A script run by the delete procedure may delete the same item again. Without this test the
    // record would be queued twice and freed twice, so the flag is set before anything else
    // happens.
    if (itemPtr->redraw_flags & ITEM_DELETED) {
        return;
    }
    itemPtr->redraw_flags |= ITEM_DELETED;
    Kel_HashEntry *entryPtr =
        Kel_FindHashEntry(&canvasPtr->idTable, (char *)(intptr_t)itemPtr->id);
    if (entryPtr != NULL) {
        Kel_DeleteHashEntry(entryPtr);
    }
    /* The record keeps its old neighbours, so that a walk standing on it can go on. */
    Qo_Item *savedNext = itemPtr->nextPtr, *savedPrev = itemPtr->prevPtr;
    QoCanvUnlinkItem(canvasPtr, itemPtr);
    itemPtr->nextPtr = savedNext;
    itemPtr->prevPtr = savedPrev;
    // The canvas must not keep pointing at a record about to be freed. Losing the current item
    // also asks for a new pick, since another item may now lie under the pointer.
    if (itemPtr == canvasPtr->currentItemPtr) {
        canvasPtr->currentItemPtr = NULL;
        canvasPtr->flags |= REPICK_NEEDED;
    }
    if (itemPtr == canvasPtr->newCurrentPtr) {
        canvasPtr->newCurrentPtr = NULL;
        canvasPtr->flags |= REPICK_NEEDED;
    }
    if (itemPtr == canvasPtr->textInfo.focusItemPtr) {
        canvasPtr->textInfo.focusItemPtr = NULL;
    }
    if (itemPtr == canvasPtr->textInfo.selItemPtr) {
        canvasPtr->textInfo.selItemPtr = NULL;
    }
    if (itemPtr == canvasPtr->textInfo.anchorItemPtr) {
        canvasPtr->textInfo.anchorItemPtr = NULL;
    }
    if (itemPtr == canvasPtr->hotPtr || itemPtr == canvasPtr->hotPrevPtr) {
        canvasPtr->hotPtr = NULL;
        canvasPtr->hotPrevPtr = NULL;
    }
    // Bindings are keyed by the item's address, so they have to go before the record is freed and
    // a later item can receive the same address.
    if (canvasPtr->bindingTable != NULL) {
        Qo_DeleteAllBindings(canvasPtr->bindingTable, (ClientData)itemPtr);
    }
    // This walk of its own keeps the record alive through the delete procedure, even if that
    // deletes further items. When no other walk is running, the QoCanvWalkEnd below frees the
    // record, so itemPtr must not be used after it.
    QoCanvWalkBegin(canvasPtr);
    if (canvasPtr->numDeadItems >= canvasPtr->deadSpace) {
        // The space grows from 0 to 16, then 48, then 112 entries.
        canvasPtr->deadSpace = canvasPtr->deadSpace * 2 + 16;
        canvasPtr->deadItems = (Qo_Item **)ckrealloc(
            canvasPtr->deadItems, (unsigned)(canvasPtr->deadSpace * sizeof(Qo_Item *)));
    }
    canvasPtr->deadItems[canvasPtr->numDeadItems++] = itemPtr;
    if (itemPtr->typePtr->deleteProc != NULL) {
        itemPtr->typePtr->deleteProc((Qo_Canvas)canvasPtr, itemPtr, canvasPtr->display);
    }
    FreeTags(itemPtr);
    QoCanvWalkEnd(canvasPtr);
}

void QoCanvDoItem(Qo_Item *itemPtr, Qo_Uid tag) {
    if (tag == NULL) {
        return;
    }
    // Tags are unique strings, so comparing pointers is enough, and a tag the item already has is
    // not added again.
    for (int i = 0; i < itemPtr->numTags; i++) {
        if (itemPtr->tagPtr[i] == tag) {
            return;
        }
    }
    // The first three tags fit inside the record; a fourth moves them to allocated space for 8,
    // then 13. Only space allocated earlier is freed, never the array in the record.
    if (itemPtr->tagSpace == itemPtr->numTags) {
        itemPtr->tagSpace += 5;
        Qo_Uid *newTagPtr = (Qo_Uid *)ckalloc((unsigned)(itemPtr->tagSpace * sizeof(Qo_Uid)));
        memcpy(newTagPtr, itemPtr->tagPtr, (size_t)itemPtr->numTags * sizeof(Qo_Uid));
        if (itemPtr->tagPtr != itemPtr->staticTagSpace) {
            ckfree(itemPtr->tagPtr);
        }
        itemPtr->tagPtr = newTagPtr;
    }
    itemPtr->tagPtr[itemPtr->numTags++] = tag;
}

int QoCanvItemCmd(QoCanvas *canvasPtr, Kel_Interp *interp, int index, int objc,
                  Kel_Obj *const objv[], TagSearch **searchPtrPtr) {
    int code = KEL_OK;
    Qo_Canvas canvas = (Qo_Canvas)canvasPtr;
    switch (index) {
    case CANV_ADDTAG:
        // The number is the index of the first search word: addtag has the new tag in objv[2] and
        // searches from 3, while find searches from 2.
        return QoCanvFindItems(interp, canvasPtr, objc, objv, objv[2], 3, searchPtrPtr);
    case CANV_FIND:
        return QoCanvFindItems(interp, canvasPtr, objc, objv, NULL, 2, searchPtrPtr);
    case CANV_LOWER:
    case CANV_RAISE:
        return QoCanvRelink(canvasPtr, interp, index == CANV_LOWER, objc, objv, searchPtrPtr);
    case CANV_BBOX: {
        bool gotAny = false;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        for (int i = 2; i < objc; i++) {
            for (Qo_Item *itemPtr = First(canvasPtr, objv[i], searchPtrPtr, &code);
                 itemPtr != NULL; itemPtr = QoTagSearchNext(*searchPtrPtr)) {
                // Items with an empty box, such as a hidden image, do not take part. If no other
                // item matches, the result stays empty and the call still succeeds.
                if (itemPtr->x1 >= itemPtr->x2 || itemPtr->y1 >= itemPtr->y2) {
                    continue;
                }
                // The first box is taken as it is, because merging it with the zeros above would
                // stretch the result to the origin: an item from 50 to 80 would report 0 to 80.
                if (!gotAny) {
                    x1 = itemPtr->x1;
                    y1 = itemPtr->y1;
                    x2 = itemPtr->x2;
                    y2 = itemPtr->y2;
                    gotAny = true;
                } else {
                    x1 = itemPtr->x1 < x1 ? itemPtr->x1 : x1;
                    y1 = itemPtr->y1 < y1 ? itemPtr->y1 : y1;
                    x2 = itemPtr->x2 > x2 ? itemPtr->x2 : x2;
                    y2 = itemPtr->y2 > y2 ? itemPtr->y2 : y2;
                }
            }
            // The loop ends in the same way for a bad tag and for no match, so the code is checked
            // after it.
            if (code != KEL_OK) {
                return code;
            }
        }
        if (gotAny) {
            // Four ints of up to 11 characters, three spaces and the closing zero need 48 bytes.
            // KEL_VOLATILE makes the interpreter copy the text, since buf ends with this block.
            char buf[64];
            snprintf(buf, sizeof(buf), "%d %d %d %d", x1, y1, x2, y2);
            Kel_SetResult(interp, buf, KEL_VOLATILE);
        }
        return KEL_OK;
    }
    case CANV_COORDS: {
        Qo_Item *itemPtr = First(canvasPtr, objv[2], searchPtrPtr, &code);
        if (itemPtr != NULL && itemPtr->typePtr->coordProc != NULL) {
            // Only the first matching item is used. Three words are a query and cause no redraw;
            // with coordinates, the old box is queued here and the new one after the call.
            if (objc != 3) {
                QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
            }
            Words words(itemPtr->typePtr, objc - 3, objv + 3);
            code = itemPtr->typePtr->coordProc(interp, canvas, itemPtr, objc - 3, words.objv);
            if (objc != 3 && !Gone(canvasPtr)) {
                QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
            }
        }
        return code;
    }
    case CANV_CREATE:
        return CreateItem(canvasPtr, interp, objc, objv);
    case CANV_DCHARS:
    case CANV_INSERT:
        return EditChars(canvasPtr, interp, index == CANV_INSERT, objc, objv, searchPtrPtr);
    case CANV_DELETE:
        for (int i = 2; i < objc; i++) {
            for (Qo_Item *itemPtr = First(canvasPtr, objv[i], searchPtrPtr, &code);
                 itemPtr != NULL; itemPtr = QoTagSearchNext(*searchPtrPtr)) {
                // The redraw has to be queued first, while the item still has its box and its
                // place in the canvas.
                QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
                QoCanvDeleteItem(canvasPtr, itemPtr);
                if (Gone(canvasPtr)) {
                    return code;
                }
            }
            if (code != KEL_OK) {
                return code;
            }
        }
        return KEL_OK;
    case CANV_DTAG: {
        // With three words the tag that selects the items is also the one removed; with four,
        // objv[3] is removed from the items that objv[2] selects.
        Qo_Uid tag = Qo_GetUid(Kel_GetString(objv[objc == 4 ? 3 : 2]));
        for (Qo_Item *itemPtr = First(canvasPtr, objv[2], searchPtrPtr, &code); itemPtr != NULL;
             itemPtr = QoTagSearchNext(*searchPtrPtr)) {
            // The last tag fills the gap, so the order is not kept: removing a from a, b, c leaves
            // c, b. Going backwards means that the tag moved in has already been compared.
            for (int i = itemPtr->numTags - 1; i >= 0; i--) {
                if (itemPtr->tagPtr[i] == tag) {
                    itemPtr->tagPtr[i] = itemPtr->tagPtr[itemPtr->numTags - 1];
                    itemPtr->numTags--;
                }
            }
        }
        return code;
    }
    case CANV_GETTAGS: {
        Qo_Item *itemPtr = First(canvasPtr, objv[2], searchPtrPtr, &code);
        if (itemPtr != NULL) {
            for (int i = 0; i < itemPtr->numTags; i++) {
                Kel_AppendElement(interp, itemPtr->tagPtr[i]);
            }
        }
        return code;
    }
    case CANV_ICURSOR:
        for (Qo_Item *itemPtr = First(canvasPtr, objv[2], searchPtrPtr, &code); itemPtr != NULL;
             itemPtr = QoTagSearchNext(*searchPtrPtr)) {
            int cursor;
            if (itemPtr->typePtr->indexProc == NULL || itemPtr->typePtr->icursorProc == NULL) {
                break;
            }
            if (itemPtr->typePtr->indexProc(interp, canvas, itemPtr, objv[3], &cursor) !=
                KEL_OK) {
                return KEL_ERROR;
            }
            itemPtr->typePtr->icursorProc(canvas, itemPtr, cursor);
            // Moving the insertion cursor changes the picture only when the item has the focus and
            // its cursor is in the visible phase of blinking.
            if (itemPtr == canvasPtr->textInfo.focusItemPtr && canvasPtr->textInfo.cursorOn) {
                QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
            }
        }
        return code;
    case CANV_INDEX: {
        Qo_Item *itemPtr;
        // The first matching item that can be indexed gives the answer. The code is tested after
        // the loop so that a bad tag keeps its own message instead of the one below.
        for (itemPtr = First(canvasPtr, objv[2], searchPtrPtr, &code); itemPtr != NULL;
             itemPtr = QoTagSearchNext(*searchPtrPtr)) {
            if (itemPtr->typePtr->indexProc != NULL) {
                break;
            }
        }
        if (code != KEL_OK) {
            return code;
        }
        if (itemPtr == NULL) {
            Kel_AppendResult(interp, "can't find an indexable item \"", Kel_GetString(objv[2]),
                             "\"", (char *)NULL);
            return KEL_ERROR;
        }
        int i;
        if (itemPtr->typePtr->indexProc(interp, canvas, itemPtr, objv[3], &i) != KEL_OK) {
            return KEL_ERROR;
        }
        SetIntResult(interp, i);
        return KEL_OK;
    }
    case CANV_ITEMCGET: {
        Qo_Item *itemPtr = First(canvasPtr, objv[2], searchPtrPtr, &code);
        if (itemPtr != NULL) {
            code = Qo_ConfigureValue(interp, canvasPtr->qowin, itemPtr->typePtr->configSpecs,
                                     (char *)itemPtr, Kel_GetString(objv[3]), 0);
        }
        return code;
    }
    case CANV_ITEMCONFIGURE:
        // Fewer than five words is a query on the first matching item: three words describe all
        // its options, four describe the one named in objv[3].
        if (objc < 5) {
            Qo_Item *itemPtr = First(canvasPtr, objv[2], searchPtrPtr, &code);
            if (itemPtr != NULL) {
                code = Qo_ConfigureInfo(interp, canvasPtr->qowin, itemPtr->typePtr->configSpecs,
                                        (char *)itemPtr,
                                        objc == 4 ? Kel_GetString(objv[3]) : NULL, 0);
            }
            return code;
        }
        for (Qo_Item *itemPtr = First(canvasPtr, objv[2], searchPtrPtr, &code); itemPtr != NULL;
             itemPtr = QoTagSearchNext(*searchPtrPtr)) {
            QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
            // QO_CONFIG_ARGV_ONLY leaves options that are not named at their present values
            // instead of returning them to their defaults.
            code = Configure(interp, canvasPtr, itemPtr, objc - 3, objv + 3,
                             QO_CONFIG_ARGV_ONLY);
            if (Gone(canvasPtr)) {
                break;
            }
            QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
            QoCanvRequestRepick(canvasPtr);
            // The new box is queued before this test because some options may have taken effect
            // before the error. The first failure ends the loop, and items configured earlier keep
            // their changes.
            if (code != KEL_OK) {
                break;
            }
        }
        return code;
    case CANV_MOVE: {
        double dx, dy;
        // Both distances are read before the search begins, so a bad number is reported with no
        // item moved.
        if (GetCoord(interp, canvasPtr, objv[3], &dx) != KEL_OK ||
            GetCoord(interp, canvasPtr, objv[4], &dy) != KEL_OK) {
            return KEL_ERROR;
        }
        return EachItem(canvasPtr, objv[2], searchPtrPtr, [&](Qo_Item *itemPtr) {
            itemPtr->typePtr->translateProc(canvas, itemPtr, dx, dy);
        });
    }
    case CANV_SCALE: {
        double xo, yo, xs, ys;
        if (GetCoord(interp, canvasPtr, objv[3], &xo) != KEL_OK ||
            GetCoord(interp, canvasPtr, objv[4], &yo) != KEL_OK ||
            Kel_GetDoubleFromObj(interp, objv[5], &xs) != KEL_OK ||
            Kel_GetDoubleFromObj(interp, objv[6], &ys) != KEL_OK) {
            return KEL_ERROR;
        }
        // A zero factor would put every coordinate on the origin's line, and no later scale could
        // spread them out again, so it is refused before an item is touched.
        if (xs == 0.0 || ys == 0.0) {
            Kel_SetResult(interp, (char *)"scale factor cannot be zero", KEL_STATIC);
            return KEL_ERROR;
        }
        return EachItem(canvasPtr, objv[2], searchPtrPtr, [&](Qo_Item *itemPtr) {
            itemPtr->typePtr->scaleProc(canvas, itemPtr, xo, yo, xs, ys);
        });
    }
    case CANV_TYPE: {
        Qo_Item *itemPtr = First(canvasPtr, objv[2], searchPtrPtr, &code);
        if (itemPtr != NULL) {
            // KEL_STATIC hands over the pointer without a copy, so a type's name has to outlive
            // the result.
            Kel_SetResult(interp, (char *)itemPtr->typePtr->name, KEL_STATIC);
        }
        return code;
    }
    default:
        return KEL_OK;
    }
}

/* Reconfigures every item with no words, so that resources the world change touched are
 * looked up again; errors are dropped. */
void QoCanvReconfigureAll(QoCanvas *canvasPtr) {
    Qo_Item *itemPtr = canvasPtr->firstItemPtr;
    // A configure procedure may run a script that destroys the canvas, so this is asked again
    // before each item.
    while (itemPtr != NULL && !Gone(canvasPtr)) {
        if (!(itemPtr->redraw_flags & ITEM_DELETED)) {
            // With no words and QO_CONFIG_ARGV_ONLY the options keep their values, but the type
            // still does its work after parsing: for an image, ConfigureImage looks up each name
            // again and recomputes the box.
            int code = itemPtr->typePtr->configProc(canvasPtr->interp, (Qo_Canvas)canvasPtr,
                                                    itemPtr, 0, NULL,
                                                    ConfigFlags(itemPtr) | QO_CONFIG_ARGV_ONLY);
            (void)code;
            // Clearing the result after each item keeps one item's error text from mixing with the
            // next one's.
            Kel_ResetResult(canvasPtr->interp);
        }
        itemPtr = itemPtr->nextPtr;
    }
}

/* The configure call of picking: no words, limited to named options. */
void QoCanvReconfigureItem(QoCanvas *canvasPtr, Qo_Item *itemPtr) {
    // This lets an item adapt when it becomes or stops being the current one. For an image the box
    // is recomputed from ShownImage, so an active image of another size gets a box that fits it.
    itemPtr->typePtr->configProc(canvasPtr->interp, (Qo_Canvas)canvasPtr, itemPtr, 0, NULL,
                                 ConfigFlags(itemPtr) | QO_CONFIG_ARGV_ONLY);
}

} // extern "C"
