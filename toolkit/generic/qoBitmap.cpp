/* The per-display bitmap caches: depth-1 pixmaps shared by name, by pixmap and by source data,
 * the "bitmap" value type that caches them in objects, and bitmap files. */
#include "qoInt.h"

#include <stdio.h>
#include <string.h>

namespace {

// One record per pixmap, reached by pixmap through the id table and by name through a list of
// records that share a name. Two counts decide its life: the resource count keeps the pixmap and
// the table entries, the object count keeps only the memory. A record whose resource count is 0 is
// dead: it is in no table, and its hash and next pointers must not be followed.
typedef struct QoBitmap {
    Pixmap bitmap;
    int width, height;
    Display *display;
    int screenNum;
    int resourceRefCount;
    int objRefCount;
    // Entry in the display's name table; its value is the head of the list linked through nextPtr.
    Kel_HashEntry *nameHashPtr;
    Kel_HashEntry *idHashPtr;
    struct QoBitmap *nextPtr;
} QoBitmap;

/* The data key: the source pointer whole, then the size; zeroed so padding compares. */
typedef struct DataKey {
    const char *source;
    int width, height;
} DataKey;

// The hash table takes an array key's length in ints. With 8-byte pointers and 4-byte ints the key
// is 8 + 4 + 4 = 16 bytes, so 4 words.
const int DATA_KEY_WORDS = (int)(sizeof(DataKey) / sizeof(int));
static_assert(sizeof(DataKey) % sizeof(int) == 0, "the key is whole words");

void FreeBitmapObjProc(Kel_Obj *objPtr);
void DupBitmapObjProc(Kel_Obj *srcPtr, Kel_Obj *dupPtr);
int SetBitmapFromAny(Kel_Interp *interp, Kel_Obj *objPtr);

Kel_ObjType bitmapObjType = {"bitmap", FreeBitmapObjProc, DupBitmapObjProc, NULL,
                             SetBitmapFromAny};

// Every path that adds to the tables calls this first. The flag also tells lookups elsewhere
// whether the tables exist at all, so it must change together with them.
void BitmapInit(QoDisplay *dispPtr) {
    (void)QoGetBitmapPredefTable();
    if (!dispPtr->bitmapInit) {
        dispPtr->bitmapInit = 1;
        Kel_InitHashTable(&dispPtr->bitmapNameTable, KEL_STRING_KEYS);
        Kel_InitHashTable(&dispPtr->bitmapIdTable, KEL_ONE_WORD_KEYS);
        Kel_InitHashTable(&dispPtr->bitmapDataTable, DATA_KEY_WORDS);
    }
}

QoDisplay *DisplayOf(Qo_Window qowin) { return ((QoWindow *)qowin)->dispPtr; }

// Returns a record with one more resource reference, or NULL with the name table as it was before
// the call. A string starting with '@' names a file; others are looked up among the defined
// bitmaps.
QoBitmap *GetBitmap(Kel_Interp *interp, Qo_Window qowin, const char *string) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoDisplay *dispPtr = winPtr->dispPtr;
    BitmapInit(dispPtr);
    int isNew;
    // The entry is made before the bitmap is known to exist, so a new one holds no record until
    // the end. Each failure must therefore go through the error label.
    Kel_HashEntry *nameHashPtr = Kel_CreateHashEntry(&dispPtr->bitmapNameTable, string, &isNew);
    QoBitmap *existingPtr = NULL;
    if (!isNew) {
        existingPtr = (QoBitmap *)Kel_GetHashValue(nameHashPtr);
        for (QoBitmap *p = existingPtr; p != NULL; p = p->nextPtr) {
            // A pixmap is reusable only on the screen it was made for, so one name may own several
            // records, one for each display and screen pair.
            if (p->display == winPtr->display && p->screenNum == winPtr->screenNum) {
                p->resourceRefCount++;
                return p;
            }
        }
    }
    Pixmap pixmap = None;
    int width = 0, height = 0;
    Window root = RootWindow(winPtr->display, winPtr->screenNum);
    if (*string == '@') {
        Kel_DString buffer;
        // The refusal comes before the name is translated, so there is no buffer to free on this
        // path.
        if (interp != NULL && Kel_IsSafe(interp)) {
            Kel_AppendResult(interp, "can't specify bitmap with '@' in a safe interpreter",
                             (char *)NULL);
            goto error;
        }
        const char *name = Kel_TranslateFileName(interp, string + 1, &buffer);
        if (name == NULL) {
            goto error;
        }
        unsigned int w, h;
        int dummy2;
        // The hot spot is not kept, so one dummy serves for both coordinates.
        if (QoReadBitmapFile(winPtr->display, root, name, &w, &h, &pixmap, &dummy2, &dummy2) !=
            0) {
            // The translated name may lie in the buffer, so the message is built before the buffer
            // is freed.
            if (interp != NULL) {
                Kel_AppendResult(interp, "error reading bitmap file \"", name, "\"",
                                 (char *)NULL);
            }
            Kel_DStringFree(&buffer);
            goto error;
        }
        width = (int)w;
        height = (int)h;
        Kel_DStringFree(&buffer);
    } else {
        Kel_HashEntry *predefHashPtr = Kel_FindHashEntry(QoGetBitmapPredefTable(), string);
        if (predefHashPtr == NULL) {
            if (interp != NULL) {
                Kel_AppendResult(interp, "bitmap \"", string, "\" not defined", (char *)NULL);
            }
            goto error;
        }
        QoPredefBitmap *predefPtr = (QoPredefBitmap *)Kel_GetHashValue(predefHashPtr);
        width = predefPtr->width;
        height = predefPtr->height;
        if (predefPtr->native) {
            Kel_Panic("native bitmap creation failed");
        }
        pixmap = XCreateBitmapFromData(winPtr->display, root, predefPtr->source,
                                       (unsigned)width, (unsigned)height);
        if (pixmap == None) {
            goto error;
        }
    }
    {
        QoBitmap *bitmapPtr = (QoBitmap *)Kel_Alloc(sizeof(QoBitmap));
        bitmapPtr->bitmap = pixmap;
        bitmapPtr->width = width;
        bitmapPtr->height = height;
        bitmapPtr->display = winPtr->display;
        bitmapPtr->screenNum = winPtr->screenNum;
        bitmapPtr->resourceRefCount = 1;
        bitmapPtr->objRefCount = 0;
        bitmapPtr->nameHashPtr = nameHashPtr;
        // This reuses isNew, which is possible only because no jump to the error label follows;
        // that label needs the answer from the name table.
        bitmapPtr->idHashPtr =
            Kel_CreateHashEntry(&dispPtr->bitmapIdTable, (char *)bitmapPtr->bitmap, &isNew);
        if (!isNew) {
            Kel_Panic("bitmap already registered in Qo_GetBitmap");
        }
        // The new record goes to the head of the list. If a name is used on screen 0 and then on
        // screen 1, the entry points to the record for screen 1, whose next is the one for screen
        // 0.
        bitmapPtr->nextPtr = existingPtr;
        Kel_SetHashValue(nameHashPtr, bitmapPtr);
        Kel_SetHashValue(bitmapPtr->idHashPtr, bitmapPtr);
        return bitmapPtr;
    }

error:
    // An entry that was already there still heads a list of live records for other screens, so
    // only an entry made by this call is removed.
    if (isNew) {
        Kel_DeleteHashEntry(nameHashPtr);
    }
    return NULL;
}

/* Drops one resource reference; at none the pixmap goes, and the record unless an object
 * still holds it. */
void FreeBitmap(QoBitmap *bitmapPtr) {
    // With a count of 2 this leaves 1 and returns; with a count of 1 it reaches 0 and the teardown
    // below runs.
    if (--bitmapPtr->resourceRefCount > 0) {
        return;
    }
    Qo_FreePixmap(bitmapPtr->display, bitmapPtr->bitmap);
    Kel_DeleteHashEntry(bitmapPtr->idHashPtr);
    // The record must leave the list before its memory can go. A head with no successor takes the
    // name entry with it, so a name stays in the table only while it has a live record.
    QoBitmap *prevPtr = (QoBitmap *)Kel_GetHashValue(bitmapPtr->nameHashPtr);
    if (prevPtr == bitmapPtr) {
        if (bitmapPtr->nextPtr == NULL) {
            Kel_DeleteHashEntry(bitmapPtr->nameHashPtr);
        } else {
            Kel_SetHashValue(bitmapPtr->nameHashPtr, bitmapPtr->nextPtr);
        }
    } else {
        // The walk has no end test: it relies on each live record being in the list of its own
        // name entry.
        while (prevPtr->nextPtr != bitmapPtr) {
            prevPtr = prevPtr->nextPtr;
        }
        prevPtr->nextPtr = bitmapPtr->nextPtr;
    }
    // A record still cached by an object stays allocated with a resource count of 0, which tells
    // that object that its pixmap is gone.
    if (bitmapPtr->objRefCount == 0) {
        Kel_Free((char *)bitmapPtr);
    }
}

// Gives up the object's hold without touching the pixmap. The memory is freed here only if the
// resource count has already reached 0; otherwise the tables still point to the record.
void FreeBitmapObjProc(Kel_Obj *objPtr) {
    QoBitmap *bitmapPtr = (QoBitmap *)objPtr->internalRep.twoPtrValue.ptr1;
    if (bitmapPtr != NULL) {
        bitmapPtr->objRefCount--;
        if (bitmapPtr->objRefCount == 0 && bitmapPtr->resourceRefCount == 0) {
            Kel_Free((char *)bitmapPtr);
        }
        objPtr->internalRep.twoPtrValue.ptr1 = NULL;
    }
}

// Both objects share one record, and only the object count rises. The copy does not keep the
// pixmap alive.
void DupBitmapObjProc(Kel_Obj *srcPtr, Kel_Obj *dupPtr) {
    QoBitmap *bitmapPtr = (QoBitmap *)srcPtr->internalRep.twoPtrValue.ptr1;
    dupPtr->typePtr = srcPtr->typePtr;
    dupPtr->internalRep.twoPtrValue.ptr1 = bitmapPtr;
    if (bitmapPtr != NULL) {
        bitmapPtr->objRefCount++;
    }
}

/* Objects keep their string; the old internal form goes. */
int SetBitmapFromAny(Kel_Interp *, Kel_Obj *objPtr) {
    (void)Kel_GetString(objPtr);
    if (objPtr->typePtr != NULL && objPtr->typePtr->freeIntRepProc != NULL) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->typePtr = &bitmapObjType;
    // Cleared only after the old type's free procedure has run, as that procedure may still need
    // the old contents.
    objPtr->internalRep.twoPtrValue.ptr1 = NULL;
    return KEL_OK;
}

// The result may be NULL, a dead record or one for another display or screen, so callers check it
// before use.
QoBitmap *CachedBitmap(Kel_Obj *objPtr) {
    if (objPtr->typePtr != &bitmapObjType) {
        SetBitmapFromAny(NULL, objPtr);
    }
    return (QoBitmap *)objPtr->internalRep.twoPtrValue.ptr1;
}

// The object must already have the bitmap type, because its old pointer is released as a record.
// Both callers ensure this by calling CachedBitmap first.
void CacheBitmap(Kel_Obj *objPtr, QoBitmap *bitmapPtr) {
    QoBitmap *oldPtr = (QoBitmap *)objPtr->internalRep.twoPtrValue.ptr1;
    if (oldPtr == bitmapPtr) {
        return;
    }
    FreeBitmapObjProc(objPtr);
    objPtr->internalRep.twoPtrValue.ptr1 = bitmapPtr;
    if (bitmapPtr != NULL) {
        bitmapPtr->objRefCount++;
    }
}

/* The first bitmap of the object's name for the window's display. */
QoBitmap *GetBitmapFromObj(Qo_Window qowin, Kel_Obj *objPtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoBitmap *bitmapPtr = CachedBitmap(objPtr);
    if (bitmapPtr != NULL && bitmapPtr->resourceRefCount > 0 &&
        bitmapPtr->display == winPtr->display) {
        return bitmapPtr;
    }
    Kel_HashEntry *hashPtr = NULL;
    // The saved name entry spares a lookup by string, but it can be followed only while the record
    // is live; a dead one may point to a deleted entry.
    if (bitmapPtr != NULL && bitmapPtr->resourceRefCount > 0) {
        hashPtr = bitmapPtr->nameHashPtr;
    } else if (winPtr->dispPtr->bitmapInit) {
        hashPtr = Kel_FindHashEntry(&winPtr->dispPtr->bitmapNameTable, Kel_GetString(objPtr));
    }
    if (hashPtr != NULL) {
        for (QoBitmap *p = (QoBitmap *)Kel_GetHashValue(hashPtr); p != NULL; p = p->nextPtr) {
            if (p->display == winPtr->display) {
                CacheBitmap(objPtr, p);
                return p;
            }
        }
    }
    Kel_Panic("GetBitmapFromObj called with non-existent bitmap!");
    return NULL;
}

// The pixmap's own value is the key, not a pointer to it. The caller supplies the panic text so
// that it names the public function that was misused.
QoBitmap *FindById(Display *display, Pixmap bitmap, const char *message) {
    QoDisplay *dispPtr = QoGetDisplay(display);
    Kel_HashEntry *idHashPtr = NULL;
    if (dispPtr != NULL && dispPtr->bitmapInit) {
        idHashPtr = Kel_FindHashEntry(&dispPtr->bitmapIdTable, (char *)bitmap);
    }
    if (idHashPtr == NULL) {
        Kel_Panic("%s", message);
        return NULL;
    }
    return (QoBitmap *)Kel_GetHashValue(idHashPtr);
}

} // namespace

extern "C" {

// Each successful call adds a resource reference, which the caller gives back with Qo_FreeBitmap.
Pixmap Qo_GetBitmap(Kel_Interp *interp, Qo_Window qowin, const char *string) {
    QoBitmap *bitmapPtr = GetBitmap(interp, qowin, string);
    return bitmapPtr != NULL ? bitmapPtr->bitmap : None;
}

// Like Qo_GetBitmap, but it tries the object's cached record first, then the other records of the
// same name, and only then the name itself. Each successful call is balanced by one
// Qo_FreeBitmapFromObj.
Pixmap Qo_AllocBitmapFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoBitmap *bitmapPtr = CachedBitmap(objPtr);
    if (bitmapPtr != NULL) {
        if (bitmapPtr->resourceRefCount == 0) {
            /* A dead record: the object lets it go and looks again. */
            CacheBitmap(objPtr, NULL);
            bitmapPtr = NULL;
        } else if (bitmapPtr->display == winPtr->display &&
                   bitmapPtr->screenNum == winPtr->screenNum) {
            bitmapPtr->resourceRefCount++;
            return bitmapPtr->bitmap;
        } else {
            for (QoBitmap *p = (QoBitmap *)Kel_GetHashValue(bitmapPtr->nameHashPtr); p != NULL;
                 p = p->nextPtr) {
                if (p->display == winPtr->display && p->screenNum == winPtr->screenNum) {
                    p->resourceRefCount++;
                    CacheBitmap(objPtr, p);
                    return p->bitmap;
                }
            }
        }
    }
    // Reached with nothing cached, a dead record dropped, or no record for this screen in the
    // cached list. On failure the NULL result also clears the object's cache.
    bitmapPtr = GetBitmap(interp, qowin, Kel_GetString(objPtr));
    CacheBitmap(objPtr, bitmapPtr);
    return bitmapPtr != NULL ? bitmapPtr->bitmap : None;
}

// The pixmap is lent, not counted: it lasts only as long as an earlier allocation holds it.
Pixmap Qo_GetBitmapFromObj(Qo_Window qowin, Kel_Obj *objPtr) {
    QoBitmap *bitmapPtr = GetBitmapFromObj(qowin, objPtr);
    return bitmapPtr != NULL ? bitmapPtr->bitmap : None;
}

// Turns in-memory data into a named bitmap once, then goes through the name path, so repeated
// calls with the same pointer and size share a pixmap and each add a reference.
Pixmap Qo_GetBitmapFromData(Kel_Interp *interp, Qo_Window qowin, const char *source, int width,
                            int height) {
    QoDisplay *dispPtr = DisplayOf(qowin);
    BitmapInit(dispPtr);
    DataKey key;
    memset(&key, 0, sizeof(key));
    key.source = source;
    key.width = width;
    key.height = height;
    int isNew;
    Kel_HashEntry *dataHashPtr = Kel_CreateHashEntry(&dispPtr->bitmapDataTable, &key, &isNew);
    const char *name;
    if (!isNew) {
        name = (const char *)Kel_GetHashValue(dataHashPtr);
    } else {
        char string[32];
        // The number rises before it is used, so a counter at 4 yields "_qo5".
        dispPtr->bitmapAutoNumber++;
        snprintf(string, sizeof(string), "_qo%d", dispPtr->bitmapAutoNumber);
        if (Qo_DefineBitmap(interp, string, source, width, height) != KEL_OK) {
            // Without this the entry would stay with no name in it, and the next call with the
            // same data would take it for a finished one.
            Kel_DeleteHashEntry(dataHashPtr);
            return None;
        }
        /* The entry keeps the name for as long as it lives: the name table's own key. */
        name = Kel_GetHashKey(QoGetBitmapPredefTable(),
                              Kel_FindHashEntry(QoGetBitmapPredefTable(), string));
        Kel_SetHashValue(dataHashPtr, name);
    }
    return Qo_GetBitmap(interp, qowin, name);
}

// The string belongs to the name table, so it must not be freed by the caller and lasts only while
// that name has a live record.
const char *Qo_NameOfBitmap(Display *display, Pixmap bitmap) {
    QoBitmap *bitmapPtr =
        FindById(display, bitmap, "Qo_NameOfBitmap received unknown bitmap argument");
    return Kel_GetHashKey(&QoGetDisplay(display)->bitmapNameTable, bitmapPtr->nameHashPtr);
}

void Qo_SizeOfBitmap(Display *display, Pixmap bitmap, int *widthPtr, int *heightPtr) {
    QoBitmap *bitmapPtr =
        FindById(display, bitmap, "Qo_SizeOfBitmap received unknown bitmap argument");
    *widthPtr = bitmapPtr->width;
    *heightPtr = bitmapPtr->height;
}

void Qo_FreeBitmap(Display *display, Pixmap bitmap) {
    QoDisplay *dispPtr = QoGetDisplay(display);
    if (dispPtr == NULL || !dispPtr->bitmapInit) {
        Kel_Panic("Qo_FreeBitmap called before Qo_GetBitmap");
        return;
    }
    FreeBitmap(FindById(display, bitmap, "Qo_FreeBitmap received unknown bitmap argument"));
}

// The object keeps its cached pointer even when this drops the last reference; the next
// Qo_AllocBitmapFromObj sees the count of 0 and lets the record go.
void Qo_FreeBitmapFromObj(Qo_Window qowin, Kel_Obj *objPtr) {
    FreeBitmap(GetBitmapFromObj(qowin, objPtr));
}

// The outputs for size and pixmap are set only on success, and the caller then owns the pixmap. No
// interpreter is passed on, so reporting a failure is left to the caller.
int QoReadBitmapFile(Display *display, Drawable d, const char *fileName,
                     unsigned int *widthPtr, unsigned int *heightPtr, Pixmap *bitmapPtr,
                     int *hotXPtr, int *hotYPtr) {
    int width, height;
    char *data = QoGetBitmapData(NULL, NULL, fileName, &width, &height, hotXPtr, hotYPtr);
    if (data == NULL) {
        return BitmapFileInvalid;
    }
    *bitmapPtr = XCreateBitmapFromData(display, d, data, (unsigned)width, (unsigned)height);
    *widthPtr = (unsigned)width;
    *heightPtr = (unsigned)height;
    // The pixmap has its own copy of the bits by now, so the parsed data can go.
    Kel_Free(data);
    return BitmapSuccess;
}

// Returns one pair of resource count and object count for each record of the name, newest first.
// Two allocations through one object give {2 1}; an unknown name gives an empty list.
Kel_Obj *QoDebugBitmap(Qo_Window qowin, const char *name) {
    QoDisplay *dispPtr = DisplayOf(qowin);
    Kel_Obj *resultPtr = Kel_NewListObj(0, NULL);
    if (!dispPtr->bitmapInit) {
        return resultPtr;
    }
    Kel_HashEntry *hashPtr = Kel_FindHashEntry(&dispPtr->bitmapNameTable, name);
    if (hashPtr != NULL) {
        QoBitmap *bitmapPtr = (QoBitmap *)Kel_GetHashValue(hashPtr);
        if (bitmapPtr == NULL) {
            Kel_Panic("QoDebugBitmap found empty hash table entry");
        }
        for (; bitmapPtr != NULL; bitmapPtr = bitmapPtr->nextPtr) {
            Kel_Obj *pair = Kel_NewListObj(0, NULL);
            Kel_ListObjAppendElement(NULL, pair, Kel_NewIntObj(bitmapPtr->resourceRefCount));
            Kel_ListObjAppendElement(NULL, pair, Kel_NewIntObj(bitmapPtr->objRefCount));
            Kel_ListObjAppendElement(NULL, resultPtr, pair);
        }
    }
    return resultPtr;
}

/* The display's bitmap tables, at its close: pixmaps still shared go with them; records
 * that objects hold stay for those objects. */
void QoBitmapCacheFree(QoDisplay *dispPtr) {
    if (!dispPtr->bitmapInit) {
        return;
    }
    Kel_HashSearch search;
    // The id table holds each live record exactly once, so no pixmap is freed twice. Entries are
    // left in place during the walk, and the tables are deleted whole afterwards.
    for (Kel_HashEntry *h = Kel_FirstHashEntry(&dispPtr->bitmapIdTable, &search); h != NULL;
         h = Kel_NextHashEntry(&search)) {
        QoBitmap *bitmapPtr = (QoBitmap *)Kel_GetHashValue(h);
        Qo_FreePixmap(bitmapPtr->display, bitmapPtr->bitmap);
        // Marks the record dead for objects that still cache it; the last of them to let go then
        // frees the memory in FreeBitmapObjProc.
        bitmapPtr->resourceRefCount = 0;
        if (bitmapPtr->objRefCount == 0) {
            Kel_Free((char *)bitmapPtr);
        }
    }
    Kel_DeleteHashTable(&dispPtr->bitmapNameTable);
    Kel_DeleteHashTable(&dispPtr->bitmapIdTable);
    Kel_DeleteHashTable(&dispPtr->bitmapDataTable);
    // Keeps later lookups away from the deleted tables and lets BitmapInit build new ones if the
    // display is used again.
    dispPtr->bitmapInit = 0;
}

} // extern "C"
