/* The per-display colour cache: colours shared by name or by RGB value, cached in value
 * objects, with a count of holders and a count of objects; a GC per colour on demand. */
#include "qoInt.h"

#include <stdio.h>
#include <string.h>

namespace {

// Shares colours among their holders: a request by name or by RGB value looks in one of two
// per-display hash tables, raises a count on a hit and asks the platform for a new record on a
// miss. Records of one name that differ in screen or colormap form a chain behind a single name
// entry. Value objects cache a record under a count of their own, so its memory stays until both
// the holders and the objects have let go. Callers get the XColor at the head of the record, and
// the casts between the two rely on that position.
void FreeColorObjProc(Kel_Obj *objPtr);
void DupColorObjProc(Kel_Obj *srcPtr, Kel_Obj *dupPtr);
// Refuses conversion: a colour depends on a window, which this signature doesn't supply, so
// ObjColor sets the type by hand.
int NoColorFromAny(Kel_Interp *, Kel_Obj *) { return KEL_ERROR; }

Kel_ObjType colorObjType = {"color", FreeColorObjProc, DupColorObjProc, NULL, NoColorFromAny};

// Scratch text for Qo_NameOfColor: a '#', three groups of four hex digits and the terminator take
// 14 bytes.
struct ColorThreadData {
    char nameBuffer[20];
};
Kel_ThreadDataKey colorDataKey;

void InitTables(QoDisplay *dispPtr) {
    if (!dispPtr->colorInit) {
        Kel_InitHashTable(&dispPtr->colorNameTable, KEL_STRING_KEYS);
        Kel_InitHashTable(&dispPtr->colorValueTable, sizeof(QoColorValueKey) / sizeof(int));
        dispPtr->colorInit = 1;
    }
}

/* The object's cached record; an object of another type first gets the colour type with no
 * record, its string kept. */
QoColor *ObjColor(Kel_Obj *objPtr) {
    if (objPtr->typePtr != &colorObjType) {
        (void)Kel_GetString(objPtr);
        // The former type's data goes before the fields are overwritten, or what it owned would
        // leak. The string was fetched first, while that data was still there.
        if (objPtr->typePtr != NULL && objPtr->typePtr->freeIntRepProc != NULL) {
            objPtr->typePtr->freeIntRepProc(objPtr);
        }
        objPtr->typePtr = &colorObjType;
        objPtr->internalRep.twoPtrValue.ptr1 = NULL;
        objPtr->internalRep.twoPtrValue.ptr2 = NULL;
    }
    return (QoColor *)objPtr->internalRep.twoPtrValue.ptr1;
}

/* Drops the object's hold on its record; a record nobody holds any more is freed. */
void FreeColorObjProc(Kel_Obj *objPtr) {
    QoColor *colorPtr = (QoColor *)objPtr->internalRep.twoPtrValue.ptr1;
    if (colorPtr != NULL) {
        colorPtr->objRefCount--;
        // A resourceRefCount of 0 means Qo_FreeColor has already taken the record out of its
        // table, so only the memory is left to release.
        if (colorPtr->objRefCount == 0 && colorPtr->resourceRefCount == 0) {
            Kel_Free((char *)colorPtr);
        }
        objPtr->internalRep.twoPtrValue.ptr1 = NULL;
    }
}

// A copy counts as one more object but not as a holder: it keeps the record's memory, not the
// allocated colour.
void DupColorObjProc(Kel_Obj *srcPtr, Kel_Obj *dupPtr) {
    QoColor *colorPtr = (QoColor *)srcPtr->internalRep.twoPtrValue.ptr1;
    dupPtr->typePtr = srcPtr->typePtr;
    dupPtr->internalRep.twoPtrValue.ptr1 = colorPtr;
    dupPtr->internalRep.twoPtrValue.ptr2 = NULL;
    if (colorPtr != NULL) {
        colorPtr->objRefCount++;
    }
}

/* Caches the record in the object (which holds no record now). */
void CacheInObj(Kel_Obj *objPtr, QoColor *colorPtr) {
    objPtr->internalRep.twoPtrValue.ptr1 = colorPtr;
    if (colorPtr != NULL) {
        colorPtr->objRefCount++;
    }
}

// A pixel value has meaning only within its colormap, so a matching name alone does not make a
// record usable for a window.
bool SamePlace(QoColor *colorPtr, QoWindow *winPtr) {
    return colorPtr->screen == Qo_Screen((Qo_Window)winPtr) &&
           colorPtr->colormap == Qo_Colormap((Qo_Window)winPtr);
}

QoColor *FindInChain(QoColor *colorPtr, QoWindow *winPtr) {
    for (; colorPtr != NULL; colorPtr = colorPtr->nextPtr) {
        if (SamePlace(colorPtr, winPtr)) {
            return colorPtr;
        }
    }
    return NULL;
}

// Sets the shared fields of a new record and leaves color as the platform made it. The caller is
// its first holder and must still store the record in entryPtr.
void FillRecord(QoColor *colorPtr, QoWindow *winPtr, int type, Kel_HashEntry *entryPtr,
                QoColor *nextPtr) {
    Qo_Window qowin = (Qo_Window)winPtr;
    colorPtr->magic = QO_COLOR_MAGIC;
    colorPtr->gc = None;
    colorPtr->screen = Qo_Screen(qowin);
    colorPtr->colormap = Qo_Colormap(qowin);
    colorPtr->visual = Qo_Visual(qowin);
    colorPtr->resourceRefCount = 1;
    colorPtr->objRefCount = 0;
    colorPtr->type = type;
    colorPtr->hashEntry = entryPtr;
    colorPtr->nextPtr = nextPtr;
}

} // namespace

extern "C" {

XColor *Qo_GetColor(Kel_Interp *interp, Qo_Window qowin, Qo_Uid name) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoDisplay *dispPtr = winPtr->dispPtr;
    InitTables(dispPtr);
    int isNew;
    Kel_HashEntry *entryPtr = Kel_CreateHashEntry(&dispPtr->colorNameTable, name, &isNew);
    // A new entry has no value yet, so it is treated as an empty chain.
    QoColor *headPtr = isNew ? NULL : (QoColor *)Kel_GetHashValue(entryPtr);
    QoColor *colorPtr = FindInChain(headPtr, winPtr);
    if (colorPtr != NULL) {
        colorPtr->resourceRefCount++;
        return &colorPtr->color;
    }
    colorPtr = QopGetColor(qowin, name);
    if (colorPtr == NULL) {
        if (interp != NULL) {
            Kel_AppendResult(interp, *name == '#' ? "invalid color name \"" : "unknown color name \"",
                             name, "\"", (char *)NULL);
        }
        // Only an entry made by this call is removed; an older one still carries records for other
        // screens or colormaps.
        if (isNew) {
            Kel_DeleteHashEntry(entryPtr);
        }
        return NULL;
    }
    // The record goes in front of the chain, so the old head becomes its successor.
    FillRecord(colorPtr, winPtr, QO_COLOR_BY_NAME, entryPtr, headPtr);
    Kel_SetHashValue(entryPtr, colorPtr);
    return &colorPtr->color;
}

// The colormap and display are part of the key, so one entry has one record and nextPtr stays
// NULL. Give the result back with Qo_FreeColor.
XColor *Qo_GetColorByValue(Qo_Window qowin, XColor *colorPtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoDisplay *dispPtr = winPtr->dispPtr;
    InitTables(dispPtr);
    QoColorValueKey key;
    memset(&key, 0, sizeof(key));
    key.red = colorPtr->red;
    key.green = colorPtr->green;
    key.blue = colorPtr->blue;
    key.colormap = Qo_Colormap(qowin);
    key.display = Qo_Display(qowin);
    int isNew;
    Kel_HashEntry *entryPtr = Kel_CreateHashEntry(&dispPtr->colorValueTable, (char *)&key, &isNew);
    if (!isNew) {
        QoColor *found = (QoColor *)Kel_GetHashValue(entryPtr);
        found->resourceRefCount++;
        return &found->color;
    }
    QoColor *newPtr = QopGetColorByValue(qowin, colorPtr);
    FillRecord(newPtr, winPtr, QO_COLOR_BY_VALUE, entryPtr, NULL);
    Kel_SetHashValue(entryPtr, newPtr);
    return &newPtr->color;
}

XColor *Qo_AllocColorFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoColor *colorPtr = ObjColor(objPtr);
    if (colorPtr != NULL) {
        if (colorPtr->resourceRefCount <= 0) {
            /* Freed meanwhile: let go of the dead record and allocate anew. */
            FreeColorObjProc(objPtr);
        } else if (SamePlace(colorPtr, winPtr)) {
            colorPtr->resourceRefCount++;
            return &colorPtr->color;
        } else {
            // A count above zero means the record is still in its table, so hashEntry can be used.
            // It is read before the object drops its hold on the record.
            QoColor *headPtr = (QoColor *)Kel_GetHashValue(colorPtr->hashEntry);
            FreeColorObjProc(objPtr);
            QoColor *found = FindInChain(headPtr, winPtr);
            if (found != NULL) {
                found->resourceRefCount++;
                CacheInObj(objPtr, found);
                return &found->color;
            }
        }
    }
    // The object holds no record at this point. If the name fails, NULL is cached and the next
    // call tries again.
    XColor *result = Qo_GetColor(interp, qowin, Qo_GetUid(Kel_GetString(objPtr)));
    CacheInObj(objPtr, (QoColor *)result);
    return result;
}

// Adds no holder, so the colour must already be held, for example through Qo_AllocColorFromObj;
// otherwise this panics.
XColor *Qo_GetColorFromObj(Qo_Window qowin, Kel_Obj *objPtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoColor *colorPtr = ObjColor(objPtr);
    if (colorPtr != NULL && colorPtr->resourceRefCount > 0 && SamePlace(colorPtr, winPtr)) {
        return &colorPtr->color;
    }
    QoDisplay *dispPtr = winPtr->dispPtr;
    Kel_HashEntry *entryPtr =
        dispPtr->colorInit ? Kel_FindHashEntry(&dispPtr->colorNameTable, Kel_GetString(objPtr))
                           : NULL;
    if (entryPtr != NULL) {
        QoColor *found = FindInChain((QoColor *)Kel_GetHashValue(entryPtr), winPtr);
        if (found != NULL) {
            // The old hold goes first because CacheInObj overwrites the pointer without looking at
            // it.
            FreeColorObjProc(objPtr);
            CacheInObj(objPtr, found);
            return &found->color;
        }
    }
    Kel_Panic(" Qo_GetColorFromObj called with non-existent color!");
    return NULL;
}

// A colour got by name returns the table's own key, valid while its entry exists. Others share a
// per-thread buffer that the next such call overwrites: red 65535, green 0, blue 255 gives
// "#ffff000000ff".
const char *Qo_NameOfColor(XColor *xcolorPtr) {
    QoColor *colorPtr = (QoColor *)xcolorPtr;
    if (colorPtr->magic == QO_COLOR_MAGIC && colorPtr->type == QO_COLOR_BY_NAME &&
        colorPtr->hashEntry != NULL) {
        return colorPtr->hashEntry->key.string;
    }
    ColorThreadData *tsdPtr =
        (ColorThreadData *)Kel_GetThreadData(&colorDataKey, sizeof(ColorThreadData));
    snprintf(tsdPtr->nameBuffer, sizeof(tsdPtr->nameBuffer), "#%04x%04x%04x", xcolorPtr->red,
             xcolorPtr->green, xcolorPtr->blue);
    return tsdPtr->nameBuffer;
}

// The GC is made once and kept in the record, so the drawable matters only on the first call. All
// holders share it and Qo_FreeColor frees it, so callers must neither change nor free it.
GC Qo_GCForColor(XColor *xcolorPtr, Drawable drawable) {
    QoColor *colorPtr = (QoColor *)xcolorPtr;
    if (colorPtr->magic != QO_COLOR_MAGIC) {
        Kel_Panic("Qo_GCForColor called with bogus color");
    }
    if (colorPtr->gc == None) {
        XGCValues gcValues;
        gcValues.foreground = colorPtr->color.pixel;
        colorPtr->gc = XCreateGC(DisplayOfScreen(colorPtr->screen), drawable, GCForeground,
                                 &gcValues);
    }
    return colorPtr->gc;
}

// Gives back one holder's share; the last one releases the GC and the platform's part while the
// record is whole, then unlinks it.
void Qo_FreeColor(XColor *xcolorPtr) {
    QoColor *colorPtr = (QoColor *)xcolorPtr;
    if (colorPtr->magic != QO_COLOR_MAGIC) {
        Kel_Panic("Qo_FreeColor called with bogus color");
    }
    colorPtr->resourceRefCount--;
    if (colorPtr->resourceRefCount > 0) {
        return;
    }
    if (colorPtr->gc != None) {
        XFreeGC(DisplayOfScreen(colorPtr->screen), colorPtr->gc);
        colorPtr->gc = None;
    }
    QopFreeColor(colorPtr);
    QoColor *headPtr = (QoColor *)Kel_GetHashValue(colorPtr->hashEntry);
    if (headPtr == colorPtr) {
        // The last record takes its entry along, since QoDebugColor panics on an entry without
        // records.
        if (colorPtr->nextPtr == NULL) {
            Kel_DeleteHashEntry(colorPtr->hashEntry);
        } else {
            Kel_SetHashValue(colorPtr->hashEntry, colorPtr->nextPtr);
        }
    } else {
        // Needs no end test, because a live record is in the chain of its own entry.
        while (headPtr->nextPtr != colorPtr) {
            headPtr = headPtr->nextPtr;
        }
        headPtr->nextPtr = colorPtr->nextPtr;
    }
    /* An object may still cache the dead record; it lets go of it later. */
    colorPtr->hashEntry = NULL;
    if (colorPtr->objRefCount == 0) {
        Kel_Free((char *)colorPtr);
    }
}

// Qo_GetColorFromObj leaves the record cached in the object, so its memory outlasts Qo_FreeColor
// and goes, at the earliest, in FreeColorObjProc.
void Qo_FreeColorFromObj(Qo_Window qowin, Kel_Obj *objPtr) {
    Qo_FreeColor(Qo_GetColorFromObj(qowin, objPtr));
    FreeColorObjProc(objPtr);
    objPtr->typePtr = NULL;
}

void QoColorDisplayFree(QoDisplay *dispPtr) {
    if (dispPtr->colorInit) {
        Kel_DeleteHashTable(&dispPtr->colorNameTable);
        Kel_DeleteHashTable(&dispPtr->colorValueTable);
        dispPtr->colorInit = 0;
    }
    if (dispPtr->borderInit) {
        Kel_DeleteHashTable(&dispPtr->borderTable);
        dispPtr->borderInit = 0;
    }
    while (dispPtr->cmapPtr != NULL) {
        QoColormap *cmapPtr = dispPtr->cmapPtr;
        // The list moves on before its head is freed, as nextPtr lies in that memory.
        dispPtr->cmapPtr = cmapPtr->nextPtr;
        XFreeColormap(dispPtr->display, cmapPtr->colormap);
        Kel_Free((char *)cmapPtr);
    }
}

// Lists a pair of counts for each record of the name, newest first: two holders and one caching
// object give {2 1}. An unknown name gives an empty object.
Kel_Obj *QoDebugColor(Qo_Window qowin, const char *name) {
    QoDisplay *dispPtr = ((QoWindow *)qowin)->dispPtr;
    Kel_Obj *resultPtr = Kel_NewObj();
    Kel_HashEntry *entryPtr =
        dispPtr->colorInit ? Kel_FindHashEntry(&dispPtr->colorNameTable, name) : NULL;
    if (entryPtr != NULL) {
        QoColor *colorPtr = (QoColor *)Kel_GetHashValue(entryPtr);
        if (colorPtr == NULL) {
            Kel_Panic("QoDebugColor found empty hash table entry");
        }
        for (; colorPtr != NULL; colorPtr = colorPtr->nextPtr) {
            Kel_Obj *pair = Kel_NewObj();
            Kel_ListObjAppendElement(NULL, pair, Kel_NewIntObj(colorPtr->resourceRefCount));
            Kel_ListObjAppendElement(NULL, pair, Kel_NewIntObj(colorPtr->objRefCount));
            Kel_ListObjAppendElement(NULL, resultPtr, pair);
        }
    }
    return resultPtr;
}

} // extern "C"
