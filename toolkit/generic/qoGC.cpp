/* The shared graphics-context cache: one reference-counted GC per distinct set of values,
 * screen and depth, found by a key of the whole filled value record. */
#include "qoInt.h"

#include <string.h>

namespace {

/* The key, zeroed as a whole so that padding compares equal; pointers and 8-byte fields
 * are kept whole because the key is counted in int words of the record's full size. */
typedef struct ValueKey {
    XGCValues values;
    Display *display;
    // A GC may be used only with drawables of the screen and depth it was made for, so windows
    // that want the same values on another screen or depth get another key.
    int screenNum;
    int depth;
} ValueKey;

// The key length in ints: with 4-byte ints, a 160-byte key would count as 40 words.
const int VALUE_KEY_WORDS = (int)(sizeof(ValueKey) / sizeof(int));
static_assert(sizeof(ValueKey) % sizeof(int) == 0, "the key is whole words");

typedef struct QoGC {
    GC gc;
    Display *display;
    int refCount;
    // The entry in gcValueTable, kept so that Qo_FreeGC can delete it without building the key
    // again.
    Kel_HashEntry *valueHashPtr;
} QoGC;

void GCInit(QoDisplay *dispPtr) {
    if (!dispPtr->gcInit) {
        dispPtr->gcInit = 1;
        Kel_InitHashTable(&dispPtr->gcValueTable, VALUE_KEY_WORDS);
        Kel_InitHashTable(&dispPtr->gcIdTable, KEL_ONE_WORD_KEYS);
    }
}

/* Every field from the caller when its bit is set, else the cache's default. */
void FillValues(unsigned long mask, const XGCValues *v, XGCValues *out) {
// v is read only for bits set in mask, so a mask of 0 never touches it. A caller who sets
// GCLineWidth to 0 and one who leaves it out get the same key and share a GC.
#define QO_FIELD(bit, field, dflt) out->field = (mask & (bit)) ? v->field : (dflt)
    QO_FIELD(GCFunction, function, GXcopy);
    QO_FIELD(GCPlaneMask, plane_mask, ~0UL);
    QO_FIELD(GCForeground, foreground, 0);
    QO_FIELD(GCBackground, background, 1);
    QO_FIELD(GCLineWidth, line_width, 0);
    QO_FIELD(GCLineStyle, line_style, LineSolid);
    QO_FIELD(GCCapStyle, cap_style, CapButt);
    QO_FIELD(GCJoinStyle, join_style, JoinMiter);
    QO_FIELD(GCFillStyle, fill_style, FillSolid);
    QO_FIELD(GCFillRule, fill_rule, EvenOddRule);
    QO_FIELD(GCArcMode, arc_mode, ArcPieSlice);
    QO_FIELD(GCTile, tile, None);
    QO_FIELD(GCStipple, stipple, None);
    QO_FIELD(GCTileStipXOrigin, ts_x_origin, 0);
    QO_FIELD(GCTileStipYOrigin, ts_y_origin, 0);
    QO_FIELD(GCFont, font, None);
    QO_FIELD(GCSubwindowMode, subwindow_mode, ClipByChildren);
    QO_FIELD(GCGraphicsExposures, graphics_exposures, True);
    QO_FIELD(GCClipXOrigin, clip_x_origin, 0);
    QO_FIELD(GCClipYOrigin, clip_y_origin, 0);
    QO_FIELD(GCClipMask, clip_mask, None);
    QO_FIELD(GCDashOffset, dash_offset, 0);
    QO_FIELD(GCDashList, dashes, 4);
#undef QO_FIELD
}

} // namespace

extern "C" {

// Each call takes one reference, to be given back with one Qo_FreeGC. Callers must not change the
// GC they get, since others who asked for the same values draw with it.
GC Qo_GetGC(Qo_Window qowin, unsigned long valueMask, XGCValues *valuePtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoDisplay *dispPtr = winPtr->dispPtr;
    GCInit(dispPtr);
    ValueKey key;
    memset(&key, 0, sizeof(key));
    FillValues(valueMask, valuePtr, &key.values);
    key.display = winPtr->display;
    key.screenNum = winPtr->screenNum;
    key.depth = winPtr->depth;
    int isNew;
    Kel_HashEntry *valueHashPtr = Kel_CreateHashEntry(&dispPtr->gcValueTable, &key, &isNew);
    if (!isNew) {
        QoGC *gcPtr = (QoGC *)Kel_GetHashValue(valueHashPtr);
        gcPtr->refCount++;
        return gcPtr->gc;
    }
    // XCreateGC needs a drawable of the right screen and depth, and the window may not exist in X
    // yet. The root serves when the depths match; otherwise a 1 by 1 pixmap of the window's depth
    // is made for this call and freed below.
    Drawable d;
    Pixmap temp = None;
    if (winPtr->window != None) {
        d = winPtr->window;
    } else if (winPtr->depth == ScreenOfDisplay(winPtr->display, winPtr->screenNum)->root_depth) {
        d = RootWindow(winPtr->display, winPtr->screenNum);
    } else {
        temp = Qo_GetPixmap(winPtr->display, RootWindow(winPtr->display, winPtr->screenNum), 1,
                            1, winPtr->depth);
        d = temp;
    }
    QoGC *gcPtr = (QoGC *)Kel_Alloc(sizeof(QoGC));
    // The caller's own mask goes out, not a full one: fillers such as a tile of None serve the key
    // and are not meant for the server.
    gcPtr->gc = XCreateGC(winPtr->display, d, valueMask, &key.values);
    gcPtr->display = winPtr->display;
    gcPtr->refCount = 1;
    gcPtr->valueHashPtr = valueHashPtr;
    // The second table leads from the GC back to its record, because Qo_FreeGC is given no values
    // to build a key from.
    Kel_HashEntry *idHashPtr = Kel_CreateHashEntry(&dispPtr->gcIdTable, gcPtr->gc, &isNew);
    if (!isNew) {
        Kel_Panic("GC already registered in Qo_GetGC");
    }
    Kel_SetHashValue(valueHashPtr, gcPtr);
    Kel_SetHashValue(idHashPtr, gcPtr);
    if (temp != None) {
        Qo_FreePixmap(winPtr->display, temp);
    }
    return gcPtr->gc;
}

void Qo_FreeGC(Display *display, GC gc) {
    QoDisplay *dispPtr = QoGetDisplay(display);
    if (dispPtr == NULL || !dispPtr->gcInit) {
        Kel_Panic("Qo_FreeGC called before Qo_GetGC");
        return;
    }
    Kel_HashEntry *idHashPtr = Kel_FindHashEntry(&dispPtr->gcIdTable, gc);
    if (idHashPtr == NULL) {
        Kel_Panic("Qo_FreeGC received unknown gc argument");
        return;
    }
    QoGC *gcPtr = (QoGC *)Kel_GetHashValue(idHashPtr);
    if (--gcPtr->refCount == 0) {
        // The id is read out of the GC, so this must come before XFreeGC, which frees that
        // structure.
        Qo_FreeXId(gcPtr->display, (XID)XGContextFromGC(gcPtr->gc));
        XFreeGC(gcPtr->display, gcPtr->gc);
        // Both entries go with the record; a value entry left behind would hand the next Qo_GetGC
        // a freed one.
        Kel_DeleteHashEntry(gcPtr->valueHashPtr);
        Kel_DeleteHashEntry(idHashPtr);
        Kel_Free((char *)gcPtr);
    }
}

/* The display's GC tables, at its close; GCs still shared go with them. */
void QoGCCacheFree(QoDisplay *dispPtr) {
    if (!dispPtr->gcInit) {
        return;
    }
    Kel_HashSearch search;
    // The id table holds one entry for each record, so each GC is freed once, whatever its
    // refCount.
    for (Kel_HashEntry *h = Kel_FirstHashEntry(&dispPtr->gcIdTable, &search); h != NULL;
         h = Kel_NextHashEntry(&search)) {
        QoGC *gcPtr = (QoGC *)Kel_GetHashValue(h);
        XFreeGC(gcPtr->display, gcPtr->gc);
        Kel_Free((char *)gcPtr);
    }
    Kel_DeleteHashTable(&dispPtr->gcValueTable);
    Kel_DeleteHashTable(&dispPtr->gcIdTable);
    // With the flag down, a later GCInit builds both tables anew.
    dispPtr->gcInit = 0;
}

} // extern "C"
