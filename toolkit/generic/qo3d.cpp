/* The per-display 3-D border cache (a background colour with its shadows and GCs, shared by
 * name and cached in value objects) and the drawing of bevelled rectangles and polygons. */
#include "qoInt.h"

#include <string.h>

namespace {

void FreeBorderObjProc(Kel_Obj *objPtr);
void DupBorderObjProc(Kel_Obj *srcPtr, Kel_Obj *dupPtr);
// Finding a border takes a window for its screen and colormap, which this signature lacks, so
// generic conversion reports an error and ObjBorder switches the type by hand.
int NoBorderFromAny(Kel_Interp *, Kel_Obj *) { return KEL_ERROR; }

// In a value of this type, ptr1 is a QoBorder counted in its objRefCount, or NULL when nothing is
// cached; ptr2 stays NULL.
Kel_ObjType borderObjType = {"border", FreeBorderObjProc, DupBorderObjProc, NULL, NoBorderFromAny};

QoBorder *BorderOf(Qo_3DBorder border) { return (QoBorder *)border; }

// Turns the value into a border value if needed and returns what it has cached, which is NULL
// after a fresh conversion. The result may be a border whose resources are already released, so
// callers test resourceRefCount before using it.
QoBorder *ObjBorder(Kel_Obj *objPtr) {
    if (objPtr->typePtr != &borderObjType) {
        (void)Kel_GetString(objPtr);
        // The string was fetched first, while the old representation could still supply it; the
        // later lookups by name depend on it.
        if (objPtr->typePtr != NULL && objPtr->typePtr->freeIntRepProc != NULL) {
            objPtr->typePtr->freeIntRepProc(objPtr);
        }
        objPtr->typePtr = &borderObjType;
        objPtr->internalRep.twoPtrValue.ptr1 = NULL;
        objPtr->internalRep.twoPtrValue.ptr2 = NULL;
    }
    return (QoBorder *)objPtr->internalRep.twoPtrValue.ptr1;
}

// Drops the value's hold on its border. The structure goes away when both counts are zero: users
// of the colours and GCs count in resourceRefCount, caching values in objRefCount. Clearing ptr1
// makes a second call harmless and leaves the slot ready for CacheInObj.
void FreeBorderObjProc(Kel_Obj *objPtr) {
    QoBorder *borderPtr = (QoBorder *)objPtr->internalRep.twoPtrValue.ptr1;
    if (borderPtr != NULL) {
        borderPtr->objRefCount--;
        if (borderPtr->objRefCount == 0 && borderPtr->resourceRefCount == 0) {
            Kel_Free((char *)borderPtr);
        }
        objPtr->internalRep.twoPtrValue.ptr1 = NULL;
    }
}

// The copy shares the border and so adds its own objRefCount, but takes no resource reference: a
// cached pointer does not keep the colours and GCs alive.
void DupBorderObjProc(Kel_Obj *srcPtr, Kel_Obj *dupPtr) {
    QoBorder *borderPtr = (QoBorder *)srcPtr->internalRep.twoPtrValue.ptr1;
    dupPtr->typePtr = srcPtr->typePtr;
    dupPtr->internalRep.twoPtrValue.ptr1 = borderPtr;
    dupPtr->internalRep.twoPtrValue.ptr2 = NULL;
    if (borderPtr != NULL) {
        borderPtr->objRefCount++;
    }
}

// Overwrites the slot without releasing what was there, so the caller must have emptied it with
// FreeBorderObjProc or found it NULL. A NULL border, from a failed allocation, is stored
// uncounted.
void CacheInObj(Kel_Obj *objPtr, QoBorder *borderPtr) {
    objPtr->internalRep.twoPtrValue.ptr1 = borderPtr;
    if (borderPtr != NULL) {
        borderPtr->objRefCount++;
    }
}

bool SamePlace(QoBorder *borderPtr, Qo_Window qowin) {
    return borderPtr->screen == Qo_Screen(qowin) && borderPtr->colormap == Qo_Colormap(qowin);
}

QoBorder *FindInChain(QoBorder *borderPtr, Qo_Window qowin) {
    for (; borderPtr != NULL; borderPtr = borderPtr->nextPtr) {
        if (SamePlace(borderPtr, qowin)) {
            return borderPtr;
        }
    }
    return NULL;
}

// A lightGC of None marks shadows not made yet. They are put off until a drawing call needs them,
// so a border used just for its flat background does not pay for them.
void MakeShadows(QoBorder *borderPtr, Qo_Window qowin) {
    if (borderPtr->lightGC == None) {
        QopGetShadows(borderPtr, qowin);
    }
}

struct PolygonTarget {
    Display *display;
    Drawable drawable;
    GC lightGC, darkGC;
};

// Callback that paints one four-cornered piece of a polygon's bevel. Convex is a promise to the X
// server about the shape; a quad that broke it would give undefined results.
void FillQuad(ClientData clientData, XPoint *quad, int useLight) {
    PolygonTarget *targetPtr = (PolygonTarget *)clientData;
    XFillPolygon(targetPtr->display, targetPtr->drawable,
                 useLight ? targetPtr->lightGC : targetPtr->darkGC, quad, 4, Convex,
                 CoordModeOrigin);
}

} // namespace

extern "C" {

// Finds or makes the border for this colour name on the window's screen and colormap, and takes
// one resource reference that Qo_Free3DBorder must give back. Returns NULL if the colour cannot be
// had.
Qo_3DBorder Qo_Get3DBorder(Kel_Interp *interp, Qo_Window qowin, Qo_Uid colorName) {
    QoDisplay *dispPtr = ((QoWindow *)qowin)->dispPtr;
    if (!dispPtr->borderInit) {
        Kel_InitHashTable(&dispPtr->borderTable, KEL_STRING_KEYS);
        dispPtr->borderInit = 1;
    }
    int isNew;
    Kel_HashEntry *entryPtr = Kel_CreateHashEntry(&dispPtr->borderTable, colorName, &isNew);
    QoBorder *headPtr = isNew ? NULL : (QoBorder *)Kel_GetHashValue(entryPtr);
    QoBorder *borderPtr = FindInChain(headPtr, qowin);
    if (borderPtr != NULL) {
        borderPtr->resourceRefCount++;
        return (Qo_3DBorder)borderPtr;
    }
    XColor *bgColorPtr = Qo_GetColor(interp, qowin, colorName);
    if (bgColorPtr == NULL) {
        // A new entry has no border behind it yet and must go, since other code takes the value of
        // an existing entry to be a chain head. An older entry still serves its other borders and
        // stays.
        if (isNew) {
            Kel_DeleteHashEntry(entryPtr);
        }
        return NULL;
    }
    borderPtr = QopGetBorder();
    borderPtr->screen = Qo_Screen(qowin);
    borderPtr->visual = Qo_Visual(qowin);
    borderPtr->depth = Qo_Depth(qowin);
    borderPtr->colormap = Qo_Colormap(qowin);
    borderPtr->resourceRefCount = 1;
    borderPtr->objRefCount = 0;
    borderPtr->bgColorPtr = bgColorPtr;
    borderPtr->darkColorPtr = NULL;
    borderPtr->lightColorPtr = NULL;
    borderPtr->shadow = None;
    borderPtr->bgGC = None;
    borderPtr->darkGC = None;
    borderPtr->lightGC = None;
    borderPtr->hashEntry = entryPtr;
    // New borders go to the front of the chain, so the entry's value has to be updated along with
    // nextPtr.
    borderPtr->nextPtr = headPtr;
    Kel_SetHashValue(entryPtr, borderPtr);
    XGCValues gcValues;
    gcValues.foreground = bgColorPtr->pixel;
    borderPtr->bgGC = Qo_GetGC(qowin, GCForeground, &gcValues);
    return (Qo_3DBorder)borderPtr;
}

// Like Qo_Get3DBorder, but tries the value's cached border first, then the rest of that border's
// chain, and last the lookup by name. On success the value caches the result and one resource
// reference is taken.
Qo_3DBorder Qo_Alloc3DBorderFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr) {
    QoBorder *borderPtr = ObjBorder(objPtr);
    if (borderPtr != NULL) {
        // The border was released while this value still pointed at it. Its hashEntry is NULL by
        // now, so it must be dropped before the chain is looked at.
        if (borderPtr->resourceRefCount <= 0) {
            FreeBorderObjProc(objPtr);
        } else if (SamePlace(borderPtr, qowin)) {
            borderPtr->resourceRefCount++;
            return (Qo_3DBorder)borderPtr;
        } else {
            // Right colour name but another screen or colormap. The chain head is read before the
            // value lets go of the border that leads to it.
            QoBorder *headPtr = (QoBorder *)Kel_GetHashValue(borderPtr->hashEntry);
            FreeBorderObjProc(objPtr);
            QoBorder *found = FindInChain(headPtr, qowin);
            if (found != NULL) {
                found->resourceRefCount++;
                CacheInObj(objPtr, found);
                return (Qo_3DBorder)found;
            }
        }
    }
    Qo_3DBorder border = Qo_Get3DBorder(interp, qowin, Qo_GetUid(Kel_GetString(objPtr)));
    CacheInObj(objPtr, BorderOf(border));
    return border;
}

// Looks up a border that must already be allocated for this window; no resource reference is
// taken, so the caller must not free the result on its own account. A miss is a programming error
// and panics.
Qo_3DBorder Qo_Get3DBorderFromObj(Qo_Window qowin, Kel_Obj *objPtr) {
    QoBorder *borderPtr = ObjBorder(objPtr);
    if (borderPtr != NULL && borderPtr->resourceRefCount > 0 && SamePlace(borderPtr, qowin)) {
        return (Qo_3DBorder)borderPtr;
    }
    QoDisplay *dispPtr = ((QoWindow *)qowin)->dispPtr;
    Kel_HashEntry *entryPtr =
        dispPtr->borderInit ? Kel_FindHashEntry(&dispPtr->borderTable, Kel_GetString(objPtr))
                            : NULL;
    if (entryPtr != NULL) {
        QoBorder *found = FindInChain((QoBorder *)Kel_GetHashValue(entryPtr), qowin);
        if (found != NULL) {
            FreeBorderObjProc(objPtr);
            CacheInObj(objPtr, found);
            return (Qo_3DBorder)found;
        }
    }
    Kel_Panic("Qo_Get3DBorderFromObj called with non-existent border!");
    return NULL;
}

// Gives back one resource reference. After two allocations of the same border the first call just
// lowers the count to 1 and returns; the second releases the resources and unlinks the border.
void Qo_Free3DBorder(Qo_3DBorder border) {
    QoBorder *borderPtr = BorderOf(border);
    Display *display = DisplayOfScreen(borderPtr->screen);
    borderPtr->resourceRefCount--;
    if (borderPtr->resourceRefCount > 0) {
        return;
    }
    // Runs while the colours, bitmap and GCs are still held, so the platform part sees a complete
    // border.
    QopFreeBorder(borderPtr);
    if (borderPtr->bgColorPtr != NULL) {
        Qo_FreeColor(borderPtr->bgColorPtr);
    }
    if (borderPtr->darkColorPtr != NULL) {
        Qo_FreeColor(borderPtr->darkColorPtr);
    }
    if (borderPtr->lightColorPtr != NULL) {
        Qo_FreeColor(borderPtr->lightColorPtr);
    }
    if (borderPtr->shadow != None) {
        Qo_FreeBitmap(display, borderPtr->shadow);
    }
    if (borderPtr->bgGC != None) {
        Qo_FreeGC(display, borderPtr->bgGC);
    }
    if (borderPtr->darkGC != None) {
        Qo_FreeGC(display, borderPtr->darkGC);
    }
    if (borderPtr->lightGC != None) {
        Qo_FreeGC(display, borderPtr->lightGC);
    }
    // Unlinking has three cases: a sole border takes the hash entry with it, a head hands the
    // entry to its successor, and one further down is bypassed by its predecessor.
    QoBorder *headPtr = (QoBorder *)Kel_GetHashValue(borderPtr->hashEntry);
    if (headPtr == borderPtr) {
        if (borderPtr->nextPtr == NULL) {
            Kel_DeleteHashEntry(borderPtr->hashEntry);
        } else {
            Kel_SetHashValue(borderPtr->hashEntry, borderPtr->nextPtr);
        }
    } else {
        while (headPtr->nextPtr != borderPtr) {
            headPtr = headPtr->nextPtr;
        }
        headPtr->nextPtr = borderPtr->nextPtr;
    }
    borderPtr->hashEntry = NULL;
    // Values may still cache this border. The bare structure then stays, with a zero
    // resourceRefCount to mark it dead, until FreeBorderObjProc drops the last of them.
    if (borderPtr->objRefCount == 0) {
        Kel_Free((char *)borderPtr);
    }
}

void Qo_Free3DBorderFromObj(Qo_Window qowin, Kel_Obj *objPtr) {
    Qo_Free3DBorder(Qo_Get3DBorderFromObj(qowin, objPtr));
    FreeBorderObjProc(objPtr);
    // With the slot emptied the value becomes untyped, and the next use starts again from its
    // string.
    objPtr->typePtr = NULL;
}

const char *Qo_NameOf3DBorder(Qo_3DBorder border) {
    return Qo_NameOfColor(BorderOf(border)->bgColorPtr);
}

XColor *Qo_3DBorderColor(Qo_3DBorder border) { return BorderOf(border)->bgColorPtr; }

GC Qo_3DBorderGC(Qo_Window qowin, Qo_3DBorder border, int which) {
    QoBorder *borderPtr = BorderOf(border);
    // The flat GC exists from creation, so asking for it does not force the shadows to be made.
    if (borderPtr->lightGC == None && which != QO_3D_FLAT_GC) {
        QopGetShadows(borderPtr, qowin);
    }
    switch (which) {
    case QO_3D_FLAT_GC:
        return borderPtr->bgGC;
    case QO_3D_LIGHT_GC:
        return borderPtr->lightGC;
    case QO_3D_DARK_GC:
        return borderPtr->darkGC;
    default:
        Kel_Panic("bogus \"which\" value in Qo_3DBorderGC");
        return None;
    }
}

void Qo_SetBackgroundFromBorder(Qo_Window qowin, Qo_3DBorder border) {
    Qo_SetWindowBackground(qowin, BorderOf(border)->bgColorPtr->pixel);
}

void Qo_Draw3DRectangle(Qo_Window qowin, Drawable drawable, Qo_3DBorder border, int x, int y,
                        int width, int height, int borderWidth, int relief) {
    if (width < 2 * borderWidth) {
        borderWidth = width / 2;
    }
    // Tests the width already reduced above, so both limits hold. A 5 by 3 rectangle with
    // borderWidth 4 gets 2 from its width, then 1 from its height.
    if (height < 2 * borderWidth) {
        borderWidth = height / 2;
    }
    Qo_3DVerticalBevel(qowin, drawable, border, x, y, borderWidth, height, 1, relief);
    Qo_3DVerticalBevel(qowin, drawable, border, x + width - borderWidth, y, borderWidth, height, 0,
                       relief);
    Qo_3DHorizontalBevel(qowin, drawable, border, x, y, width, borderWidth, 1, 1, 1, relief);
    Qo_3DHorizontalBevel(qowin, drawable, border, x, y + height - borderWidth, width, borderWidth,
                         0, 0, 0, relief);
}

void Qo_Fill3DRectangle(Qo_Window qowin, Drawable drawable, Qo_3DBorder border, int x, int y,
                        int width, int height, int borderWidth, int relief) {
    if (relief == QO_RELIEF_FLAT) {
        borderWidth = 0;
    } else {
        if (width < 2 * borderWidth) {
            borderWidth = width / 2;
        }
        if (height < 2 * borderWidth) {
            borderWidth = height / 2;
        }
    }
    // Fills just the area inside the bevel: 20 by 10 with borderWidth 2 gives 16 by 6 at an offset
    // of 2. The test also keeps a zero or negative size from reaching the unsigned casts.
    if (width > 2 * borderWidth && height > 2 * borderWidth) {
        XFillRectangle(Qo_Display(qowin), drawable, BorderOf(border)->bgGC, x + borderWidth,
                       y + borderWidth, (unsigned)(width - 2 * borderWidth),
                       (unsigned)(height - 2 * borderWidth));
    }
    if (borderWidth != 0) {
        Qo_Draw3DRectangle(qowin, drawable, border, x, y, width, height, borderWidth, relief);
    }
}

// The shadows must exist before the target is filled in, because it copies the GC handles. The
// target lives on the stack, so it is valid just for the duration of the QoBevelPolygon call.
void Qo_Draw3DPolygon(Qo_Window qowin, Drawable drawable, Qo_3DBorder border, XPoint *pointPtr,
                      int numPoints, int borderWidth, int leftRelief) {
    QoBorder *borderPtr = BorderOf(border);
    MakeShadows(borderPtr, qowin);
    PolygonTarget target = {Qo_Display(qowin), drawable, borderPtr->lightGC, borderPtr->darkGC};
    QoBevelPolygon(pointPtr, numPoints, borderWidth, leftRelief, FillQuad, (ClientData)&target);
}

void Qo_Fill3DPolygon(Qo_Window qowin, Drawable drawable, Qo_3DBorder border, XPoint *pointPtr,
                      int numPoints, int borderWidth, int leftRelief) {
    // Complex lets the caller's outline be concave or cross itself. The bevel is drawn afterwards
    // so that it lies on top of the fill.
    XFillPolygon(Qo_Display(qowin), drawable, BorderOf(border)->bgGC, pointPtr, numPoints,
                 Complex, CoordModeOrigin);
    if (leftRelief != QO_RELIEF_FLAT) {
        Qo_Draw3DPolygon(qowin, drawable, border, pointPtr, numPoints, borderWidth, leftRelief);
    }
}

// Returns a list of pairs, resourceRefCount then objRefCount, one for each border of that name,
// newest first. An unknown name gives an empty result.
Kel_Obj *QoDebugBorder(Qo_Window qowin, const char *name) {
    QoDisplay *dispPtr = ((QoWindow *)qowin)->dispPtr;
    Kel_Obj *resultPtr = Kel_NewObj();
    Kel_HashEntry *entryPtr =
        dispPtr->borderInit ? Kel_FindHashEntry(&dispPtr->borderTable, name) : NULL;
    if (entryPtr != NULL) {
        QoBorder *borderPtr = (QoBorder *)Kel_GetHashValue(entryPtr);
        if (borderPtr == NULL) {
            Kel_Panic("QoDebugBorder found empty hash table entry");
        }
        for (; borderPtr != NULL; borderPtr = borderPtr->nextPtr) {
            Kel_Obj *pair = Kel_NewObj();
            Kel_ListObjAppendElement(NULL, pair, Kel_NewIntObj(borderPtr->resourceRefCount));
            Kel_ListObjAppendElement(NULL, pair, Kel_NewIntObj(borderPtr->objRefCount));
            Kel_ListObjAppendElement(NULL, resultPtr, pair);
        }
    }
    return resultPtr;
}

/* A rectangle side, kept inside what an XRectangle holds (a too small window draws nothing). */
static unsigned short Side(int v) { return (unsigned short)(v < 0 ? 0 : v > 65535 ? 65535 : v); }

/* Four rectangles just inside the window's edge, padding pels in, of the given width. */
void QoDrawInsetFocusHighlight(Qo_Window qowin, GC gc, int width, Drawable drawable,
                               int padding) {
    // For a 100 by 50 window with width 2 and padding 3, the top and bottom strips are 94 by 2 at
    // y 3 and 45, and the side strips 2 by 40 at x 3 and 95, starting at y 5. The sides fit
    // between the other two, so no pixel is painted twice, which matters for a GC whose drawing
    // function combines with what is there.
    int w = Qo_Width(qowin), h = Qo_Height(qowin);
    XRectangle rects[4];
    rects[0].x = (short)padding;
    rects[0].y = (short)padding;
    rects[0].width = Side(w - 2 * padding);
    rects[0].height = Side(width);
    rects[1].x = (short)padding;
    rects[1].y = (short)(h - width - padding);
    rects[1].width = Side(w - 2 * padding);
    rects[1].height = Side(width);
    rects[2].x = (short)padding;
    rects[2].y = (short)(width + padding);
    rects[2].width = Side(width);
    rects[2].height = Side(h - 2 * width - 2 * padding);
    rects[3].x = (short)(w - width - padding);
    rects[3].y = (short)(width + padding);
    rects[3].width = Side(width);
    rects[3].height = Side(h - 2 * width - 2 * padding);
    XFillRectangles(Qo_Display(qowin), drawable, gc, rects, 4);
}

void Qo_DrawFocusHighlight(Qo_Window qowin, GC gc, int width, Drawable drawable) {
    QoDrawInsetFocusHighlight(qowin, gc, width, drawable, 0);
}

} // extern "C"
