/* The per-display cursor caches: cursors shared by description, by source data and by id, the
 * "cursor" value type that caches them in objects, and their printable names. */
#include "qoInt.h"

#include <stdio.h>
#include <string.h>

namespace {

/* The data key: every field whole (pointers are 8 bytes here), zeroed so padding compares. */
typedef struct DataKey {
    // The key holds addresses, not contents: the same bits at two addresses make two cursors, and
    // bits changed in place still find the cursor made from the old ones. The color names fg and
    // bg are compared by address as well.
    const char *source;
    const char *mask;
    int width, height;
    int xHot, yHot;
    Qo_Uid fg, bg;
    // Keeps the same bitmap used on two displays under separate keys.
    Display *display;
} DataKey;

// The data table takes its key size in ints. With 8-byte pointers and 4-byte ints the struct is 56
// bytes, so the key is 14 words.
const int DATA_KEY_WORDS = (int)(sizeof(DataKey) / sizeof(int));
static_assert(sizeof(DataKey) % sizeof(int) == 0, "the key is whole words");

// Declared ahead because the type record below needs their addresses while their bodies use that
// record or the cache.
void FreeCursorObjProc(Kel_Obj *objPtr);
void DupCursorObjProc(Kel_Obj *srcPtr, Kel_Obj *dupPtr);
int SetCursorFromAny(Kel_Interp *interp, Kel_Obj *objPtr);

// The empty slot means no procedure rebuilds a string from a cached cursor. An object of this type
// must therefore keep its string, and SetCursorFromAny secures it before the old form goes.
Kel_ObjType cursorObjType = {"cursor", FreeCursorObjProc, DupCursorObjProc, NULL,
                             SetCursorFromAny};

// May be called before each lookup, since the flag makes repeated calls do nothing. Code that must
// not create the tables tests cursorInit itself before it searches them.
void CursorInit(QoDisplay *dispPtr) {
    if (!dispPtr->cursorInit) {
        dispPtr->cursorInit = 1;
        Kel_InitHashTable(&dispPtr->cursorNameTable, KEL_STRING_KEYS);
        Kel_InitHashTable(&dispPtr->cursorDataTable, DATA_KEY_WORDS);
        Kel_InitHashTable(&dispPtr->cursorIdTable, KEL_ONE_WORD_KEYS);
    }
}

// Returns the record for this description on the window's display with one more resource
// reference, or NULL on failure. A record already in the chain is reused; otherwise a new one is
// entered in both the name table and the id table.
QoCursor *GetCursor(Kel_Interp *interp, Qo_Window qowin, const char *string) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoDisplay *dispPtr = winPtr->dispPtr;
    CursorInit(dispPtr);
    int isNew;
    // The entry is made before the cursor exists and has no record yet. Every way out from here
    // must either give it one or, if it is new, remove it.
    Kel_HashEntry *hashPtr = Kel_CreateHashEntry(&dispPtr->cursorNameTable, string, &isNew);
    QoCursor *existingPtr = NULL;
    if (!isNew) {
        existingPtr = (QoCursor *)Kel_GetHashValue(hashPtr);
        for (QoCursor *p = existingPtr; p != NULL; p = p->nextPtr) {
            if (p->display == winPtr->display) {
                p->resourceRefCount++;
                return p;
            }
        }
    }
    QoCursor *cursorPtr = QoGetCursorByName(interp, qowin, string);
    if (cursorPtr == NULL) {
        // An entry that was already there heads a chain for other displays and has to stay; only
        // an entry made by this call is taken back.
        if (isNew) {
            Kel_DeleteHashEntry(hashPtr);
        }
        return NULL;
    }
    cursorPtr->display = winPtr->display;
    cursorPtr->resourceRefCount = 1;
    cursorPtr->objRefCount = 0;
    cursorPtr->otherTable = &dispPtr->cursorNameTable;
    cursorPtr->hashPtr = hashPtr;
    // The new record becomes the head of the chain. If the entry held A for one display, adding B
    // for another gives entry, B, A.
    cursorPtr->nextPtr = existingPtr;
    // The id itself is the key, cast to a pointer. This overwrites isNew, so its earlier answer
    // about the name table can't be used below this point.
    cursorPtr->idHashPtr =
        Kel_CreateHashEntry(&dispPtr->cursorIdTable, (char *)cursorPtr->cursor, &isNew);
    // An id that is already present would give two records one key, and a later free by id could
    // reach only one of them.
    if (!isNew) {
        Kel_Panic("cursor already registered in Qo_GetCursor");
    }
    Kel_SetHashValue(hashPtr, cursorPtr);
    Kel_SetHashValue(cursorPtr->idHashPtr, cursorPtr);
    return cursorPtr;
}

/* Drops one resource reference; at none the platform cursor goes, and the record unless an
 * object still holds it. */
void FreeCursor(QoCursor *cursorPtr) {
    if (--cursorPtr->resourceRefCount > 0) {
        return;
    }
    // The id entry goes first, while the record that points to it still exists, so no search by id
    // can find a cursor that is being freed.
    Kel_DeleteHashEntry(cursorPtr->idHashPtr);
    QoCursor *prevPtr = (QoCursor *)Kel_GetHashValue(cursorPtr->hashPtr);
    // The head of the chain is the hash entry's value, so removing it means changing the entry.
    // With no other display left the entry itself goes; otherwise an entry without a record would
    // remain.
    if (prevPtr == cursorPtr) {
        if (cursorPtr->nextPtr == NULL) {
            Kel_DeleteHashEntry(cursorPtr->hashPtr);
        } else {
            Kel_SetHashValue(cursorPtr->hashPtr, cursorPtr->nextPtr);
        }
    } else {
        // The walk has no end test: it relies on the record being in the chain its own hashPtr
        // names.
        while (prevPtr->nextPtr != cursorPtr) {
            prevPtr = prevPtr->nextPtr;
        }
        prevPtr->nextPtr = cursorPtr->nextPtr;
    }
    // The platform cursor is released while the record is still whole. The record then lives on
    // with a zero count if objects point to it, and they recognize it as dead by that count.
    QopFreeCursor(cursorPtr);
    if (cursorPtr->objRefCount == 0) {
        Kel_Free((char *)cursorPtr);
    }
}

// Gives up the object's hold on its record. The type is left as it is, so CacheCursor can call
// this and then store another record in the same object.
void FreeCursorObjProc(Kel_Obj *objPtr) {
    QoCursor *cursorPtr = (QoCursor *)objPtr->internalRep.twoPtrValue.ptr1;
    if (cursorPtr != NULL) {
        cursorPtr->objRefCount--;
        // The record is freed here only when both counts are zero. While resource references
        // remain, the tables still point to it and FreeCursor frees it later.
        if (cursorPtr->objRefCount == 0 && cursorPtr->resourceRefCount == 0) {
            Kel_Free((char *)cursorPtr);
        }
        objPtr->internalRep.twoPtrValue.ptr1 = NULL;
    }
}

// The copy points to the same record and counts as one more object holding it. The resource count
// stays as it was, because a copied object doesn't own a use of the cursor.
void DupCursorObjProc(Kel_Obj *srcPtr, Kel_Obj *dupPtr) {
    QoCursor *cursorPtr = (QoCursor *)srcPtr->internalRep.twoPtrValue.ptr1;
    dupPtr->typePtr = srcPtr->typePtr;
    dupPtr->internalRep.twoPtrValue.ptr1 = cursorPtr;
    if (cursorPtr != NULL) {
        cursorPtr->objRefCount++;
    }
}

int SetCursorFromAny(Kel_Interp *, Kel_Obj *objPtr) {
    (void)Kel_GetString(objPtr);
    // The string was fetched just before because it may exist only in the old internal form, which
    // is released here.
    if (objPtr->typePtr != NULL && objPtr->typePtr->freeIntRepProc != NULL) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->typePtr = &cursorObjType;
    // NULL means not looked up yet. There is no window here to tell the display, so the search
    // waits for a caller that has one.
    objPtr->internalRep.twoPtrValue.ptr1 = NULL;
    return KEL_OK;
}

// The record returned may be dead (resourceRefCount 0) or belong to another display, so callers
// check both before they use it.
QoCursor *CachedCursor(Kel_Obj *objPtr) {
    if (objPtr->typePtr != &cursorObjType) {
        SetCursorFromAny(NULL, objPtr);
    }
    return (QoCursor *)objPtr->internalRep.twoPtrValue.ptr1;
}

void CacheCursor(Kel_Obj *objPtr, QoCursor *cursorPtr) {
    // Besides saving work, this keeps the record alive: dropping the object's reference first
    // could free the very record about to be stored.
    if ((QoCursor *)objPtr->internalRep.twoPtrValue.ptr1 == cursorPtr) {
        return;
    }
    FreeCursorObjProc(objPtr);
    objPtr->internalRep.twoPtrValue.ptr1 = cursorPtr;
    if (cursorPtr != NULL) {
        cursorPtr->objRefCount++;
    }
}

// Finds a cursor that is already allocated and adds no resource reference. It tries the object's
// cached record first, then the name table, and caches what the table yields.
QoCursor *GetCursorFromObj(Qo_Window qowin, Kel_Obj *objPtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoCursor *cursorPtr = CachedCursor(objPtr);
    if (cursorPtr != NULL && cursorPtr->resourceRefCount > 0 &&
        cursorPtr->display == winPtr->display) {
        return cursorPtr;
    }
    if (winPtr->dispPtr->cursorInit) {
        Kel_HashEntry *hashPtr =
            Kel_FindHashEntry(&winPtr->dispPtr->cursorNameTable, Kel_GetString(objPtr));
        if (hashPtr != NULL) {
            for (QoCursor *p = (QoCursor *)Kel_GetHashValue(hashPtr); p != NULL;
                 p = p->nextPtr) {
                if (p->display == winPtr->display) {
                    CacheCursor(objPtr, p);
                    return p;
                }
            }
        }
    }
    Kel_Panic("GetCursorFromObj called with non-existent cursor!");
    return NULL;
}

} // namespace

extern "C" {

Qo_Cursor Qo_GetCursor(Kel_Interp *interp, Qo_Window qowin, const char *string) {
    QoCursor *cursorPtr = GetCursor(interp, qowin, string);
    return cursorPtr != NULL ? cursorPtr->cursor : None;
}

Qo_Cursor Qo_AllocCursorFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoCursor *cursorPtr = CachedCursor(objPtr);
    if (cursorPtr != NULL) {
        // The platform cursor is gone and only objects kept the record. The object lets go of it,
        // and a fresh cursor is made below.
        if (cursorPtr->resourceRefCount == 0) {
            CacheCursor(objPtr, NULL);
            cursorPtr = NULL;
        } else if (cursorPtr->display == winPtr->display) {
            cursorPtr->resourceRefCount++;
            return cursorPtr->cursor;
        } else {
            // The cached record serves another display but is alive, so its hashPtr leads to the
            // chain for the same description. A match there saves the search by string.
            for (QoCursor *p = (QoCursor *)Kel_GetHashValue(cursorPtr->hashPtr); p != NULL;
                 p = p->nextPtr) {
                if (p->display == winPtr->display) {
                    p->resourceRefCount++;
                    CacheCursor(objPtr, p);
                    return p->cursor;
                }
            }
        }
    }
    cursorPtr = GetCursor(interp, qowin, Kel_GetString(objPtr));
    CacheCursor(objPtr, cursorPtr);
    return cursorPtr != NULL ? cursorPtr->cursor : None;
}

Qo_Cursor Qo_GetCursorFromObj(Qo_Window qowin, Kel_Obj *objPtr) {
    QoCursor *cursorPtr = GetCursorFromObj(qowin, objPtr);
    return cursorPtr != NULL ? cursorPtr->cursor : None;
}

Qo_Cursor Qo_GetCursorFromData(Kel_Interp *interp, Qo_Window qowin, const char *source,
                               const char *mask, int width, int height, int xHot, int yHot,
                               Qo_Uid fg, Qo_Uid bg) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoDisplay *dispPtr = winPtr->dispPtr;
    CursorInit(dispPtr);
    DataKey key;
    memset(&key, 0, sizeof(key));
    key.source = source;
    key.mask = mask;
    key.width = width;
    key.height = height;
    key.xHot = xHot;
    key.yHot = yHot;
    key.fg = fg;
    key.bg = bg;
    key.display = winPtr->display;
    int isNew;
    Kel_HashEntry *dataHashPtr = Kel_CreateHashEntry(&dispPtr->cursorDataTable, &key, &isNew);
    if (!isNew) {
        QoCursor *cursorPtr = (QoCursor *)Kel_GetHashValue(dataHashPtr);
        cursorPtr->resourceRefCount++;
        return cursorPtr->cursor;
    }
    XColor fgColor, bgColor;
    Colormap cmap = Qo_Colormap(qowin);
    const char *bad = NULL;
    // The second color is parsed only if the first is valid, so the message names the first bad
    // one.
    if (XParseColor(winPtr->display, cmap, fg, &fgColor) == 0) {
        bad = fg;
    } else if (XParseColor(winPtr->display, cmap, bg, &bgColor) == 0) {
        bad = bg;
    }
    if (bad != NULL) {
        if (interp != NULL) {
            Kel_AppendResult(interp, "invalid color name \"", bad, "\"", (char *)NULL);
        }
        // The new entry has no record yet. Left in the table, it would make the next call with
        // this key read a record that isn't there.
        Kel_DeleteHashEntry(dataHashPtr);
        return None;
    }
    QoCursor *cursorPtr = QoCreateCursorFromData(qowin, source, mask, width, height, xHot, yHot,
                                                 fgColor, bgColor);
    if (cursorPtr == NULL) {
        Kel_DeleteHashEntry(dataHashPtr);
        return None;
    }
    cursorPtr->display = winPtr->display;
    cursorPtr->resourceRefCount = 1;
    cursorPtr->objRefCount = 0;
    cursorPtr->otherTable = &dispPtr->cursorDataTable;
    cursorPtr->hashPtr = dataHashPtr;
    // The display is part of the data key, so each entry holds one record and the chain stays
    // empty.
    cursorPtr->nextPtr = NULL;
    cursorPtr->idHashPtr =
        Kel_CreateHashEntry(&dispPtr->cursorIdTable, (char *)cursorPtr->cursor, &isNew);
    if (!isNew) {
        Kel_Panic("cursor already registered in Qo_GetCursorFromData");
    }
    Kel_SetHashValue(dataHashPtr, cursorPtr);
    Kel_SetHashValue(cursorPtr->idHashPtr, cursorPtr);
    return cursorPtr->cursor;
}

/* The description of a named cursor; otherwise its whole id, every bit of the address. */
const char *Qo_NameOfCursor(Display *display, Qo_Cursor cursor) {
    QoDisplay *dispPtr = QoGetDisplay(display);
    if (dispPtr == NULL) {
        return "";
    }
    if (dispPtr->cursorInit) {
        Kel_HashEntry *idHashPtr = Kel_FindHashEntry(&dispPtr->cursorIdTable, (char *)cursor);
        if (idHashPtr != NULL) {
            QoCursor *cursorPtr = (QoCursor *)Kel_GetHashValue(idHashPtr);
            if (cursorPtr->otherTable == &dispPtr->cursorNameTable) {
                // The text is the table's own key, so it lasts only as long as the name entry,
                // which goes with the last cursor of that description.
                return Kel_GetHashKey(cursorPtr->otherTable, cursorPtr->hashPtr);
            }
        }
    }
    // Cursors made from data and unknown ids get this form, such as "cursor id 0x1f40". The buffer
    // belongs to the display, and the next such call overwrites it.
    snprintf(dispPtr->cursorString, sizeof(dispPtr->cursorString), "cursor id 0x%llx",
             (unsigned long long)cursor);
    return dispPtr->cursorString;
}

void Qo_FreeCursor(Display *display, Qo_Cursor cursor) {
    QoDisplay *dispPtr = QoGetDisplay(display);
    if (dispPtr == NULL || !dispPtr->cursorInit) {
        Kel_Panic("Qo_FreeCursor called before Qo_GetCursor");
        return;
    }
    Kel_HashEntry *idHashPtr = Kel_FindHashEntry(&dispPtr->cursorIdTable, (char *)cursor);
    if (idHashPtr == NULL) {
        Kel_Panic("Qo_FreeCursor received unknown cursor argument");
        return;
    }
    FreeCursor((QoCursor *)Kel_GetHashValue(idHashPtr));
}

void Qo_FreeCursorFromObj(Qo_Window qowin, Kel_Obj *objPtr) {
    QoCursor *cursorPtr = GetCursorFromObj(qowin, objPtr);
    FreeCursor(cursorPtr);
    // This has to follow FreeCursor: the object's reference keeps the record in memory through
    // that call, and dropping it here frees the record if no other use or object remains.
    CacheCursor(objPtr, NULL);
}

// Returns one pair per display that has the named cursor: resource references, then object
// references. A cursor allocated once and cached by two objects gives {1 2}; an unknown name gives
// an empty list.
Kel_Obj *QoDebugCursor(Qo_Window qowin, const char *name) {
    QoDisplay *dispPtr = ((QoWindow *)qowin)->dispPtr;
    Kel_Obj *resultPtr = Kel_NewListObj(0, NULL);
    if (!dispPtr->cursorInit) {
        return resultPtr;
    }
    Kel_HashEntry *hashPtr = Kel_FindHashEntry(&dispPtr->cursorNameTable, name);
    if (hashPtr != NULL) {
        QoCursor *cursorPtr = (QoCursor *)Kel_GetHashValue(hashPtr);
        if (cursorPtr == NULL) {
            Kel_Panic("QoDebugCursor found empty hash table entry");
        }
        for (; cursorPtr != NULL; cursorPtr = cursorPtr->nextPtr) {
            Kel_Obj *pair = Kel_NewListObj(0, NULL);
            Kel_ListObjAppendElement(NULL, pair, Kel_NewIntObj(cursorPtr->resourceRefCount));
            Kel_ListObjAppendElement(NULL, pair, Kel_NewIntObj(cursorPtr->objRefCount));
            Kel_ListObjAppendElement(NULL, resultPtr, pair);
        }
    }
    return resultPtr;
}

/* The display's cursor tables, at its close: platform cursors still shared go with them. */
void QoCursorCacheFree(QoDisplay *dispPtr) {
    if (!dispPtr->cursorInit) {
        return;
    }
    Kel_HashSearch search;
    // The id table is walked because named cursors and data cursors are both entered there, each
    // under its own id.
    for (Kel_HashEntry *h = Kel_FirstHashEntry(&dispPtr->cursorIdTable, &search); h != NULL;
         h = Kel_NextHashEntry(&search)) {
        QoCursor *cursorPtr = (QoCursor *)Kel_GetHashValue(h);
        QopFreeCursor(cursorPtr);
        // A zero count marks the record dead for the objects that still hold it. The last of them
        // frees it in FreeCursorObjProc.
        cursorPtr->resourceRefCount = 0;
        if (cursorPtr->objRefCount == 0) {
            Kel_Free((char *)cursorPtr);
        }
    }
    Kel_DeleteHashTable(&dispPtr->cursorNameTable);
    Kel_DeleteHashTable(&dispPtr->cursorDataTable);
    Kel_DeleteHashTable(&dispPtr->cursorIdTable);
    dispPtr->cursorInit = 0;
}

} // extern "C"
