/* Graphics contexts of the emulated Xlib: creation with X's defaults, the value setters, dash
 * lists and clip masks (a pixmap or a region, held in the GC's clip record). */
#include "qoOS2Int.h"

#include <string.h>

// Keeps each graphics context as a QoXGC record in memory; the setters only store into it and draw
// nothing. XCreateGC fills in defaults and then, like XChangeGC, lets CopyValues overwrite the
// fields named in the mask. Clipping uses one separately allocated record, made or reused by
// ClipRecord and released by DropClip, and a NULL pointer to it means that no clip is set. The
// checks below stop the build if a listed field is not at the offset it has in XGCValues.
#define QO_SAME_OFFSET(field)                                                                  \
    static_assert(offsetof(QoXGC, field) == offsetof(XGCValues, field), #field)
QO_SAME_OFFSET(function);
QO_SAME_OFFSET(foreground);
QO_SAME_OFFSET(arc_mode);
QO_SAME_OFFSET(stipple);
QO_SAME_OFFSET(font);
QO_SAME_OFFSET(clip_mask);
QO_SAME_OFFSET(dash_offset);
// XGCValues has a single char here, while QoXGC has an array that starts at the same place.
QO_SAME_OFFSET(dashes);
#undef QO_SAME_OFFSET

namespace {

// Clears the whole list before storing the length, since a zero byte ends it: 4 gives 4, 0, 0 and
// so on.
void SetOneDash(QoXGC *gcPtr, char dash) {
    memset(gcPtr->dashes, 0, sizeof(gcPtr->dashes));
    gcPtr->dashes[0] = dash;
}

/* Copies the fields that the mask names; the clip mask and the dash list are the caller's. */
void CopyValues(QoXGC *gcPtr, unsigned long mask, const XGCValues *v) {
    if (mask & GCFunction) gcPtr->function = v->function;
    if (mask & GCPlaneMask) gcPtr->plane_mask = v->plane_mask;
    if (mask & GCForeground) gcPtr->foreground = v->foreground;
    if (mask & GCBackground) gcPtr->background = v->background;
    if (mask & GCLineWidth) gcPtr->line_width = v->line_width;
    if (mask & GCLineStyle) gcPtr->line_style = v->line_style;
    if (mask & GCCapStyle) gcPtr->cap_style = v->cap_style;
    if (mask & GCJoinStyle) gcPtr->join_style = v->join_style;
    if (mask & GCFillStyle) gcPtr->fill_style = v->fill_style;
    if (mask & GCFillRule) gcPtr->fill_rule = v->fill_rule;
    if (mask & GCArcMode) gcPtr->arc_mode = v->arc_mode;
    if (mask & GCTile) gcPtr->tile = v->tile;
    if (mask & GCStipple) gcPtr->stipple = v->stipple;
    if (mask & GCTileStipXOrigin) gcPtr->ts_x_origin = v->ts_x_origin;
    if (mask & GCTileStipYOrigin) gcPtr->ts_y_origin = v->ts_y_origin;
    if (mask & GCFont) gcPtr->font = v->font;
    if (mask & GCSubwindowMode) gcPtr->subwindow_mode = v->subwindow_mode;
    if (mask & GCGraphicsExposures) gcPtr->graphics_exposures = v->graphics_exposures;
    if (mask & GCClipXOrigin) gcPtr->clip_x_origin = v->clip_x_origin;
    if (mask & GCClipYOrigin) gcPtr->clip_y_origin = v->clip_y_origin;
    if (mask & GCDashOffset) gcPtr->dash_offset = v->dash_offset;
    // XGCValues carries one dash length only, so this replaces any longer list set by XSetDashes.
    if (mask & GCDashList) SetOneDash(gcPtr, v->dashes);
}

/* Makes the GC's clip record (or reuses it) of the given kind. */
QoClipMask *ClipRecord(QoXGC *gcPtr, int type) {
    if (gcPtr->clip_mask == NULL) {
        gcPtr->clip_mask = (QoClipMask *)Kel_Alloc(sizeof(QoClipMask));
    }
    // A reused record may change kind here, so the caller must store the matching value member
    // straight after.
    gcPtr->clip_mask->type = type;
    return gcPtr->clip_mask;
}

// Frees the record only, not the pixmap or region it refers to. Clearing the pointer makes a
// second call harmless and lets ClipRecord allocate afresh.
void DropClip(QoXGC *gcPtr) {
    if (gcPtr->clip_mask != NULL) {
        Kel_Free((char *)gcPtr->clip_mask);
        gcPtr->clip_mask = NULL;
    }
}

} // namespace

extern "C" {

GC XCreateGC(Display *, Drawable, unsigned long mask, XGCValues *values) {
    QoXGC *gcPtr = (QoXGC *)Kel_Alloc(sizeof(QoXGC));
    if (gcPtr == NULL) {
        return NULL;
    }
    // Zeroing comes first because ClipRecord tests clip_mask, and because fields without a default
    // below, such as line_width and the origins, must start at 0.
    memset(gcPtr, 0, sizeof(*gcPtr));
    gcPtr->function = GXcopy;
    gcPtr->plane_mask = ~0UL;
    gcPtr->foreground = 0;
    gcPtr->background = 0xffffff;
    gcPtr->line_style = LineSolid;
    gcPtr->cap_style = CapNotLast;
    gcPtr->join_style = JoinMiter;
    gcPtr->fill_style = FillSolid;
    gcPtr->fill_rule = WindingRule;
    gcPtr->arc_mode = ArcPieSlice;
    gcPtr->graphics_exposures = True;
    SetOneDash(gcPtr, 4);
    // Without values the mask is ignored and the defaults stand.
    if (values != NULL) {
        CopyValues(gcPtr, mask, values);
        if ((mask & GCClipMask) && values->clip_mask != None) {
            ClipRecord(gcPtr, QOCLIP_PIXMAP)->value.pixmap = values->clip_mask;
        }
    }
    return (GC)gcPtr;
}

// The values pointer must be valid whenever the mask names a field, since it is read directly. The
// clip mask goes through XSetClipMask, so that None releases the old record.
int XChangeGC(Display *display, GC gc, unsigned long mask, XGCValues *values) {
    QoXGC *gcPtr = QoGCOf(gc);
    CopyValues(gcPtr, mask, values);
    if (mask & GCClipMask) {
        XSetClipMask(display, gc, values->clip_mask);
    }
    return 0;
}

int XFreeGC(Display *, GC gc) {
    if (gc != NULL) {
        // The clip record goes first, since the pointer to it lies inside the GC.
        DropClip(QoGCOf(gc));
        Kel_Free((char *)gc);
    }
    return 0;
}

// Like the setters below, stores the value as given and returns 0 whatever it was.
int XSetForeground(Display *, GC gc, unsigned long foreground) {
    QoGCOf(gc)->foreground = foreground;
    return 0;
}

int XSetBackground(Display *, GC gc, unsigned long background) {
    QoGCOf(gc)->background = background;
    return 0;
}

int XSetFunction(Display *, GC gc, int function) {
    QoGCOf(gc)->function = function;
    return 0;
}

int XSetFillRule(Display *, GC gc, int fillRule) {
    QoGCOf(gc)->fill_rule = fillRule;
    return 0;
}

int XSetFillStyle(Display *, GC gc, int fillStyle) {
    QoGCOf(gc)->fill_style = fillStyle;
    return 0;
}

int XSetFont(Display *, GC gc, Font font) {
    QoGCOf(gc)->font = font;
    return 0;
}

int XSetArcMode(Display *, GC gc, int arcMode) {
    QoGCOf(gc)->arc_mode = arcMode;
    return 0;
}

int XSetStipple(Display *, GC gc, Pixmap stipple) {
    QoGCOf(gc)->stipple = stipple;
    return 0;
}

int XSetTSOrigin(Display *, GC gc, int x, int y) {
    QoGCOf(gc)->ts_x_origin = x;
    QoGCOf(gc)->ts_y_origin = y;
    return 0;
}

int XSetClipOrigin(Display *, GC gc, int x, int y) {
    QoGCOf(gc)->clip_x_origin = x;
    QoGCOf(gc)->clip_y_origin = y;
    return 0;
}

int XSetLineAttributes(Display *, GC gc, unsigned int width, int lineStyle, int capStyle,
                       int joinStyle) {
    QoXGC *gcPtr = QoGCOf(gc);
    gcPtr->line_width = (int)width;
    gcPtr->line_style = lineStyle;
    gcPtr->cap_style = capStyle;
    gcPtr->join_style = joinStyle;
    return 0;
}

/* Keeps the first ten lengths; a zero byte ends the list. */
int XSetDashes(Display *, GC gc, int dashOffset, _Xconst char *dashList, int n) {
    QoXGC *gcPtr = QoGCOf(gc);
    gcPtr->dash_offset = dashOffset;
    // Without the clearing a shorter list would keep the old tail: 6, 3 set over 4, 2, 4, 2 would
    // read 6, 3, 4, 2.
    memset(gcPtr->dashes, 0, sizeof(gcPtr->dashes));
    // A count of zero or less copies nothing and leaves the list empty.
    int count = n < QO_MAX_DASHES ? n : QO_MAX_DASHES;
    for (int i = 0; i < count; i++) {
        gcPtr->dashes[i] = dashList[i];
    }
    return 0;
}

// A pixmap replaces a region set earlier, and the other way round, because the GC has one clip
// record for both.
int XSetClipMask(Display *, GC gc, Pixmap pixmap) {
    QoXGC *gcPtr = QoGCOf(gc);
    if (pixmap == None) {
        DropClip(gcPtr);
    } else {
        ClipRecord(gcPtr, QOCLIP_PIXMAP)->value.pixmap = pixmap;
    }
    return 0;
}

// Keeps r itself and makes no copy, so the region must stay valid while the GC uses it; DropClip
// does not release it.
void QoSetRegion(Display *, GC gc, QoRegion r) {
    QoXGC *gcPtr = QoGCOf(gc);
    if (r == NULL) {
        DropClip(gcPtr);
    } else {
        ClipRecord(gcPtr, QOCLIP_REGION)->value.region = r;
    }
}

// Gives 0 for every GC, so the result cannot tell one GC from another.
GContext XGContextFromGC(GC) { return 0; }

} // extern "C"
