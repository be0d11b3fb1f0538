/* Xlib drawing on GPI: borrowed presentation spaces, the GC's line and area attributes, fills,
 * lines, polygons, arcs, stipples, area and plane copies, images into pixmaps and scrolling. */
#include "qoOS2Int.h"

#include "os2pmsvc.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

extern "C" {

// Indexed by X's GC function code, so the order is fixed by X: GXcopy is 3 and finds FM_OVERPAINT,
// GXxor is 6 and finds FM_XOR. These mixes serve drawing calls; blits take their code from the
// table below.
const int qopOS2MixModes[16] = {
    FM_ZERO,         FM_AND,        FM_MASKSRCNOT, FM_OVERPAINT,  FM_SUBTRACT,    FM_LEAVEALONE,
    FM_XOR,          FM_OR,         FM_NOTMERGESRC, FM_NOTXORSRC, FM_INVERT,      FM_MERGESRCNOT,
    FM_NOTCOPYSRC,   FM_MERGENOTSRC, FM_NOTMASKSRC, FM_ONE};

// The same sixteen functions in the same order, as raster operations for GpiBitBlt. A change to
// one table needs the matching change in the other.
const int qopOS2RasterOps[16] = {0x00, 0x88, 0x44, 0xCC, 0x22, 0xAA, 0x66, 0xEE,
                                 0x11, 0x99, 0x55, 0xDD, 0x33, 0xBB, 0x77, 0xFF};

} // extern "C"

namespace {

/* Local identifier of a stipple registered as a pattern set. */
const LONG STIPPLE_LCID = 254;
/* The pattern where the stipple's bits are set, the target elsewhere; and the reverse. */
const LONG ROP_STIPPLE_SET = 0xCA;
// A raster operation is a truth table over pattern, source and target. 0xCA gives the source where
// the pattern is 1 and the target where it is 0; 0xAC swaps the two cases. Together the two passes
// of an opaque stipple therefore reach each pel exactly once.
const LONG ROP_STIPPLE_CLEAR = 0xAC;

// The mask keeps the index within the sixteen entries, whatever the GC holds.
int MixOf(int function) { return qopOS2MixModes[function & 15]; }
LONG RopOf(int function) { return qopOS2RasterOps[function & 15]; }

/* The converted points of the last polyline or polygon of this thread. */
typedef struct PointBuffer {
    // Belongs to the thread and is reused by later calls, so a pointer from Points is good until a
    // call that asks for more points than capacity.
    POINTL *points;
    int capacity;
} PointBuffer;

Kel_ThreadDataKey pointKey;

void FreePointBuffer(ClientData) {
    // Runs as the thread's exit handler. Pointer and capacity are cleared together, so a later
    // Points call in the same thread would allocate afresh and register the handler again.
    PointBuffer *bufPtr = (PointBuffer *)Kel_GetThreadData(&pointKey, sizeof(PointBuffer));
    if (bufPtr->points != NULL) {
        Kel_Free((char *)bufPtr->points);
        bufPtr->points = NULL;
    }
    bufPtr->capacity = 0;
}

POINTL *Points(int count) {
    PointBuffer *bufPtr = (PointBuffer *)Kel_GetThreadData(&pointKey, sizeof(PointBuffer));
    // Growing frees the old array without copying it, so the contents are lost. A second call with
    // the same or a smaller count returns the same array untouched, which RenderPoly uses to fetch
    // the points that ConvertPoints has just stored.
    if (count > bufPtr->capacity) {
        if (bufPtr->points != NULL) {
            Kel_Free((char *)bufPtr->points);
        } else {
            // Registered when there is no array yet, so later growth does not add further
            // handlers.
            Kel_CreateThreadExitHandler(FreePointBuffer, NULL);
        }
        bufPtr->points = (POINTL *)Kel_Alloc((unsigned int)((size_t)count * sizeof(POINTL)));
        bufPtr->capacity = count;
    }
    return bufPtr->points;
}

/* The stipple of a GC when its fill style uses one, else NULL. */
QoOS2Drawable *StippleOf(QoXGC *gcPtr) {
    // Callers take NULL to mean plain drawing. A stippled fill style without a stipple pixmap thus
    // falls back to a solid fill.
    if ((gcPtr->fill_style != FillStippled && gcPtr->fill_style != FillOpaqueStippled) ||
        gcPtr->stipple == None) {
        return NULL;
    }
    QoOS2Drawable *stipplePtr = QoOS2DrawableOf(gcPtr->stipple);
    // The stipple's own PS and bitmap handle are used later by QoOS2SetStipple, and a window has
    // no bitmap to register as a pattern.
    if (stipplePtr->kind != QO_PIXMAP) {
        Kel_Panic("unexpected drawable type in stipple");
    }
    return stipplePtr;
}

// CapNotLast is drawn like CapButt, with flat ends; values without a case, CapProjecting among
// them, get square ends.
LONG LineEndOf(int capStyle) {
    switch (capStyle) {
    case CapNotLast:
    case CapButt:
        return LINEEND_FLAT;
    case CapRound:
        return LINEEND_ROUND;
    default:
        return LINEEND_SQUARE;
    }
}

// Styles other than mitre and round become bevels.
LONG LineJoinOf(int joinStyle) {
    switch (joinStyle) {
    case JoinMiter:
        return LINEJOIN_MITRE;
    case JoinRound:
        return LINEJOIN_ROUND;
    default:
        return LINEJOIN_BEVEL;
    }
}

/* The dash type of arcs and bundles, chosen from the dash list's shape. */
LONG DashTypeOf(QoXGC *gcPtr) {
    // LineDoubleDash counts as solid here, whereas PolylineTypeOf draws it dashed.
    if (gcPtr->line_style != LineOnOffDash) {
        return LINETYPE_SOLID;
    }
    // Dash lengths are bytes; read as signed char, a length above 127 would be negative and fail
    // the comparisons below.
    const unsigned char *d = (const unsigned char *)gcPtr->dashes;
    // Three or more leading lengths mean a dash-dot pattern. Exactly four, as in {8, 3, 2, 3},
    // give DASHDOT; three, or five and more, give DASHDOUBLEDOT.
    if (d[0] != 0 && d[1] != 0 && d[2] != 0) {
        return (d[3] != 0 && d[4] == 0) ? LINETYPE_DASHDOT : LINETYPE_DASHDOUBLEDOT;
    }
    // With shorter lists the first dash is measured against the line width. At width 2 a dash of
    // 17 or more is long, 9 to 16 is short and 8 or less is a dot.
    if (d[0] > 8 * gcPtr->line_width) {
        return LINETYPE_LONGDASH;
    }
    if (d[0] > 4 * gcPtr->line_width) {
        return LINETYPE_SHORTDASH;
    }
    return LINETYPE_DOT;
}

/* Polylines take their type from the line style alone. */
LONG PolylineTypeOf(int lineStyle) {
    return lineStyle == LineSolid ? LINETYPE_SOLID : LINETYPE_SHORTDASH;
}

/* The line and area bundles of a PS, saved around a drawing call. */
typedef struct SavedBundles {
    // Filled by SaveBundles and given back by RestoreBundles with the same masks; the drawing code
    // between them may change the attributes in those masks freely.
    LINEBUNDLE line;
    AREABUNDLE area;
} SavedBundles;

// These masks have to cover what SetGCAttributes and the shape procedures change, or a pixmap's
// PS, which lives on between calls, would carry one call's attributes into the next.
const ULONG LINE_ATTRS =
    LBB_COLOR | LBB_BACK_COLOR | LBB_MIX_MODE | LBB_BACK_MIX_MODE | LBB_GEOM_WIDTH | LBB_TYPE |
    LBB_END | LBB_JOIN;
const ULONG AREA_ATTRS = ABB_COLOR | ABB_BACK_COLOR | ABB_MIX_MODE | ABB_BACK_MIX_MODE |
                         ABB_SET | ABB_SYMBOL | ABB_REF_POINT;

void SaveBundles(HPS hps, SavedBundles *savedPtr) {
    GpiQueryAttrs(hps, PRIM_LINE, LINE_ATTRS, (PBUNDLE)&savedPtr->line);
    GpiQueryAttrs(hps, PRIM_AREA, AREA_ATTRS, (PBUNDLE)&savedPtr->area);
}

void RestoreBundles(HPS hps, SavedBundles *savedPtr) {
    GpiSetAttrs(hps, PRIM_LINE, LINE_ATTRS, 0, (PBUNDLE)&savedPtr->line);
    GpiSetAttrs(hps, PRIM_AREA, AREA_ATTRS, 0, (PBUNDLE)&savedPtr->area);
}

/* Sets the line and area attributes made from a GC, with the given line type. */
void SetGCAttributes(HPS hps, QoXGC *gcPtr, LONG lineType) {
    // GPI reads just the fields named in the mask, so the others may stay zero.
    LINEBUNDLE line;
    memset(&line, 0, sizeof(line));
    line.lColor = (LONG)gcPtr->foreground;
    line.lBackColor = (LONG)gcPtr->background;
    line.usMixMode = (USHORT)MixOf(gcPtr->function);
    line.usBackMixMode = BM_LEAVEALONE;
    line.lGeomWidth = gcPtr->line_width;
    line.usType = (USHORT)lineType;
    line.usEnd = (USHORT)LineEndOf(gcPtr->cap_style);
    line.usJoin = (USHORT)LineJoinOf(gcPtr->join_style);
    GpiSetAttrs(hps, PRIM_LINE,
                LBB_COLOR | LBB_BACK_COLOR | LBB_MIX_MODE | LBB_GEOM_WIDTH | LBB_TYPE |
                    LBB_END | LBB_JOIN,
                0, (PBUNDLE)&line);
    // Areas start with the solid symbol; a stipple is not set here but comes in through
    // PaintStippled.
    AREABUNDLE area;
    memset(&area, 0, sizeof(area));
    area.lColor = (LONG)gcPtr->foreground;
    area.lBackColor = (LONG)gcPtr->background;
    area.usMixMode = (USHORT)MixOf(gcPtr->function);
    area.usSymbol = PATSYM_SOLID;
    GpiSetAttrs(hps, PRIM_AREA, ABB_COLOR | ABB_BACK_COLOR | ABB_MIX_MODE | ABB_SYMBOL, 0,
                (PBUNDLE)&area);
}

/* A memory presentation space with a colour bitmap at the screen's depth. */
typedef struct MemorySpace {
    // The PS is associated with the memory device context and the bitmap is selected into the PS,
    // so CloseMemorySpace takes them apart in the reverse order.
    HDC hdc;
    HPS hps;
    HBITMAP bitmap;
    HPAL oldPalette;
} MemorySpace;

// On failure, what was already created is released and false is returned, so CloseMemorySpace must
// be called after a true result and not otherwise.
bool OpenMemorySpace(MemorySpace *memPtr, LONG width, LONG height, Colormap colormap) {
    memset(memPtr, 0, sizeof(*memPtr));
    PSZ data[4] = {NULL, (PSZ) "DISPLAY", NULL, NULL};
    memPtr->hdc =
        DevOpenDC((HAB)qoOS2PM.hab, OD_MEMORY, "*", 4, (PDEVOPENDATA)data, NULLHANDLE);
    if (memPtr->hdc == NULLHANDLE) {
        return false;
    }
    // A zero size asks GPI for its default page; with PU_PELS the coordinates are then device
    // pels, as in the target.
    SIZEL size = {0, 0};
    memPtr->hps = GpiCreatePS((HAB)qoOS2PM.hab, memPtr->hdc, &size, PU_PELS | GPIA_ASSOC);
    if (memPtr->hps == NULLHANDLE) {
        DevCloseDC(memPtr->hdc);
        return false;
    }
    // The palette is selected before the bitmap is created and drawn to, so that pixel values mean
    // the same colours here as in the target's colormap.
    memPtr->oldPalette = QoOS2SelectPalette(memPtr->hps, (HWND)1, colormap);
    BITMAPINFOHEADER2 header;
    memset(&header, 0, sizeof(header));
    // Sixteen bytes cover the header up to cBitCount; GPI takes defaults for the fields beyond
    // that length.
    header.cbFix = 16;
    // A bitmap needs at least one pel each way, so an empty box still gets a 1 by 1 bitmap.
    header.cx = (ULONG)(width > 0 ? width : 1);
    header.cy = (ULONG)(height > 0 ? height : 1);
    header.cPlanes = 1;
    header.cBitCount = (USHORT)(qoOS2PM.caps[CAPS_COLOR_PLANES] *
                                qoOS2PM.caps[CAPS_COLOR_BITCOUNT]);
    memPtr->bitmap = GpiCreateBitmap(memPtr->hps, &header, 0, NULL, NULL);
    if (memPtr->bitmap == NULLHANDLE || memPtr->bitmap == HBM_ERROR) {
        GpiDestroyPS(memPtr->hps);
        DevCloseDC(memPtr->hdc);
        return false;
    }
    GpiSetBitmap(memPtr->hps, memPtr->bitmap);
    return true;
}

void CloseMemorySpace(MemorySpace *memPtr) {
    // A bitmap cannot be deleted while it is selected into a PS, so it is taken out first.
    GpiSetBitmap(memPtr->hps, NULLHANDLE);
    GpiDeleteBitmap(memPtr->bitmap);
    GpiDestroyPS(memPtr->hps);
    DevCloseDC(memPtr->hdc);
}

/* Copies a box of the target into the memory bitmap, whose origin is the box's corner. */
void CopyIn(MemorySpace *memPtr, HPS target, const RECTL *box) {
    // GpiBitBlt with three points copies without scaling: the target's bottom left, its top right,
    // then the source's bottom left. A box from (10, 20) to (30, 50) lands in the memory bitmap at
    // (0, 0) to (20, 30).
    POINTL pts[3] = {{0, 0}, {box->xRight - box->xLeft, box->yTop - box->yBottom},
                     {box->xLeft, box->yBottom}};
    GpiBitBlt(memPtr->hps, target, 3, pts, ROP_SRCCOPY, BBO_IGNORE);
}

void CopyOut(MemorySpace *memPtr, HPS target, const RECTL *box, LONG rop) {
    // The reverse of CopyIn. The operation is a parameter because the two stipple passes differ in
    // which pels they write back.
    POINTL pts[3] = {{box->xLeft, box->yBottom}, {box->xRight, box->yTop}, {0, 0}};
    GpiBitBlt(target, memPtr->hps, 3, pts, rop, BBO_IGNORE);
}

/* Draws a shape into the memory space; the points are relative to the box's corner. */
typedef void(ShapeProc)(HPS hps, void *clientData, LONG color);

/* Paints a shape through the stipple, the way X's stippled fill styles do: inside the shape,
 * set stipple bits get the foreground (under the GC's function) and clear bits the
 * background (opaque stipple) or nothing. Each pass draws the shape over a copy of the target
 * and blits it back through the stipple pattern. */
void PaintStippled(HPS target, int height, QoXGC *gcPtr, QoOS2Drawable *stipplePtr,
                  const RECTL *box, Colormap colormap, ShapeProc *proc, void *clientData) {
    MemorySpace mem;
    // If no memory space can be had, nothing is drawn and the target stays as it was.
    if (!OpenMemorySpace(&mem, box->xRight - box->xLeft, box->yTop - box->yBottom, colormap)) {
        return;
    }
    LONG oldSet;
    POINTL oldRef;
    // The pattern's origin is the stipple origin turned into PM coordinates, measured from the
    // drawable's bottom. It does not depend on the box, so neighbouring shapes drawn with one GC
    // continue the same pattern.
    QoOS2SetStipple(target, (HPS)stipplePtr->hps, (HBITMAP)stipplePtr->handle,
                    gcPtr->ts_x_origin, height - gcPtr->ts_y_origin, &oldSet, &oldRef);
    /* The memory space draws with the GC's line width, ends and joins as the target would. */
    SetGCAttributes(mem.hps, gcPtr, LINETYPE_SOLID);
    // The shape is mixed with the copied target pels in memory, and this is where the GC's
    // function takes effect; the blit back just selects pels.
    GpiSetMix(mem.hps, MixOf(gcPtr->function));
    GpiSetBackMix(mem.hps, BM_LEAVEALONE);
    GpiSetPattern(mem.hps, PATSYM_SOLID);
    CopyIn(&mem, target, box);
    proc(mem.hps, clientData, (LONG)gcPtr->foreground);
    CopyOut(&mem, target, box, ROP_STIPPLE_SET);
    if (gcPtr->fill_style == FillOpaqueStippled) {
        // The target is copied in again because the memory bitmap still holds the shape in the
        // foreground. With a function such as GXxor, the background would otherwise be combined
        // with that foreground instead of the target's pels.
        CopyIn(&mem, target, box);
        proc(mem.hps, clientData, (LONG)gcPtr->background);
        CopyOut(&mem, target, box, ROP_STIPPLE_CLEAR);
    }
    // Must precede further use of the stipple pixmap, whose bitmap is out of its own PS until
    // then.
    QoOS2UnsetStipple(target, (HPS)stipplePtr->hps, (HBITMAP)stipplePtr->handle, oldSet,
                      &oldRef);
    CloseMemorySpace(&mem);
}

Colormap ColormapOfDrawable(Display *display, Drawable d) {
    QoOS2Drawable *drawPtr = QoOS2DrawableOf(d);
    // The owner field depends on the kind: for a pixmap it holds the colormap itself, for a window
    // the QoWindow. Testing the kind first is what makes the casts valid.
    if (drawPtr->kind == QO_PIXMAP) {
        return (Colormap)drawPtr->owner;
    }
    if (drawPtr->kind == QO_WINDOW && drawPtr->owner != NULL) {
        QoWindow *winPtr = (QoWindow *)drawPtr->owner;
        if (winPtr->atts.colormap != None) {
            return winPtr->atts.colormap;
        }
    }
    // Reached for windows without an owner or colormap of their own, and for a plain PS.
    return DefaultColormap(display, DefaultScreen(display));
}

/* Makes a region the target's clip for a copy: a copy of the region moved from screen
 * coordinates to the drawable's (its height) and by the clip origin. */
HRGN SetRegionClip(HPS hps, QoXGC *gcPtr, int height, HRGN *oldPtr) {
    // The GC's region is copied because the offset below would otherwise shift the GC's own clip a
    // little further with each drawing call.
    HRGN clip = GpiCreateRegion(hps, 0, NULL);
    if (clip == NULLHANDLE) {
        return NULLHANDLE;
    }
    GpiCombineRegion(hps, clip, (HRGN)gcPtr->clip_mask->value.region, NULLHANDLE, CRGN_COPY);
    // Regions are kept as if the drawable were as high as the screen. With a screen of 768 and a
    // drawable of 100 the offset is -668, so the top row moves from y 767 to 99. The clip's y
    // origin points down in X and is therefore subtracted.
    POINTL offset = {gcPtr->clip_x_origin,
                     height - (LONG)qoOS2PM.screenHeight - gcPtr->clip_y_origin};
    GpiOffsetRegion(hps, clip, &offset);
    GpiSetClipRegion(hps, clip, oldPtr);
    return clip;
}

void UnsetRegionClip(HPS hps, HRGN clip, HRGN old) {
    // A NULLHANDLE means that no clip was set, so callers may call this without a test. The old
    // region goes back first, because a region in use as the clip cannot be destroyed.
    if (clip != NULLHANDLE) {
        GpiSetClipRegion(hps, old, NULL);
        GpiDestroyRegion(hps, clip);
    }
}

bool HasRegionClip(QoXGC *gcPtr) {
    // False for a clip mask that is a pixmap; XCopyPlane handles that kind in a branch of its own.
    return gcPtr->clip_mask != NULL && gcPtr->clip_mask->type == QOCLIP_REGION &&
           gcPtr->clip_mask->value.region != NULL;
}

/* ---------------------------------------------------------------- lines and polygons */

/* X points into PM points: X pel (x, y) is PM pel (x, H - 1 - y). The box gets the bounds
 * (right and top exclusive). */
int ConvertPoints(XPoint *points, int npoints, int mode, int height, RECTL *box) {
    // Expects at least one point, since the box starts from the first; RenderPoly has checked
    // this.
    POINTL *pm = Points(npoints);
    for (int i = 0; i < npoints; i++) {
        // The first point is absolute in both modes. Later points in relative mode add to the
        // point before, with y subtracted because PM counts upwards. In a drawable 100 high, X y
        // 10 becomes 89, and a step of +5 gives 84.
        if (mode == CoordModeOrigin || i == 0) {
            pm[i].x = points[i].x;
            pm[i].y = height - 1 - points[i].y;
        } else {
            pm[i].x = pm[i - 1].x + points[i].x;
            pm[i].y = pm[i - 1].y - points[i].y;
        }
        if (i == 0) {
            box->xLeft = box->xRight = pm[i].x;
            box->yBottom = box->yTop = pm[i].y;
        } else {
            if (pm[i].x < box->xLeft) box->xLeft = pm[i].x;
            if (pm[i].x > box->xRight) box->xRight = pm[i].x;
            if (pm[i].y < box->yBottom) box->yBottom = pm[i].y;
            if (pm[i].y > box->yTop) box->yTop = pm[i].y;
        }
    }
    // The bounds so far include their last pels. Adding one makes them exclusive, as blits expect,
    // and gives a single point a box of 1 by 1.
    box->xRight++;
    box->yTop++;
    return npoints;
}

// Describes one polyline or polygon to DrawPoly. The offsets dx and dy are zero for drawing on the
// target and the box's corner for drawing in a memory space.
typedef struct PolyShape {
    POINTL *points;
    int count;
    int polygon;     /* 1 polygon, 0 line */
    ULONG fillRule;  /* polygon options */
    LONG dx, dy;     /* offset of the drawing space's origin */
    LONG lineType;
} PolyShape;

void DrawPoly(HPS hps, void *clientData, LONG color) {
    PolyShape *shape = (PolyShape *)clientData;
    // Works on a copy because an opaque stipple calls this twice with the same shape; moving the
    // points in place would shift the second pass twice.
    POINTL *pts = (POINTL *)Kel_Alloc((unsigned int)((size_t)shape->count * sizeof(POINTL)));
    for (int i = 0; i < shape->count; i++) {
        pts[i].x = shape->points[i].x - shape->dx;
        pts[i].y = shape->points[i].y - shape->dy;
    }
    GpiSetColor(hps, color);
    GpiSetPattern(hps, PATSYM_SOLID);
    // The first point is the current position and the calls below take the remaining count - 1
    // points, which is why they start at pts + 1.
    GpiMove(hps, &pts[0]);
    if (shape->polygon) {
        POLYGON poly = {(ULONG)(shape->count - 1), pts + 1};
        GpiPolygons(hps, 1, &poly, shape->fillRule, POLYGON_EXCL);
    } else {
        GpiSetLineType(hps, shape->lineType);
        // The line is stroked as a path because GPI applies the geometric width, the line ends and
        // the joins to stroked paths, not to plain lines.
        GpiBeginPath(hps, 1);
        GpiPolyLine(hps, shape->count - 1, pts + 1);
        GpiEndPath(hps);
        GpiStrokePath(hps, 1, 0);
    }
    Kel_Free((char *)pts);
}

// Common path of the line and polygon calls: borrow the PS, save its bundles, convert the points,
// draw directly or through the stipple, then restore and release in reverse order. An early return
// is possible just before the PS is taken.
void RenderPoly(Display *display, Drawable d, GC gc, XPoint *points, int npoints, int mode,
                int polygon) {
    if (d == None || npoints <= 0) {
        return;
    }
    QoXGC *gcPtr = QoGCOf(gc);
    QoOS2PSState state;
    HPS hps = QoOS2GetDrawablePS(display, d, &state);
    int height = QoOS2DrawableHeight(d);
    SavedBundles saved;
    SaveBundles(hps, &saved);
    // A polygon's outline is invisible, so the fill alone decides which pels change.
    LONG lineType = polygon ? LINETYPE_INVISIBLE : PolylineTypeOf(gcPtr->line_style);
    SetGCAttributes(hps, gcPtr, lineType);
    RECTL box;
    ConvertPoints(points, npoints, mode, height, &box);
    // Points returns the array that ConvertPoints filled a line earlier, since the count is the
    // same. No other Points call may come between this and the drawing.
    PolyShape shape = {Points(npoints), npoints, polygon,
                       (ULONG)(gcPtr->fill_rule != EvenOddRule ? POLYGON_WINDING : 0), 0, 0,
                       lineType};
    QoOS2Drawable *stipplePtr = StippleOf(gcPtr);
    if (polygon) {
        /* Polygons follow X's pixel-centre rule: the edges' PM y is one above the pels'. */
        for (int i = 0; i < npoints; i++) {
            // In a drawable 100 high, X y 0 and 10 were converted to 99 and 89 and now become 100
            // and 90, so the edges are ten rows apart as in X. The box moves with them to go on
            // enclosing the shape.
            shape.points[i].y += 1;
        }
        box.yBottom += 1;
        box.yTop += 1;
    }
    if (stipplePtr == NULL) {
        if (polygon) {
            // Same drawing as in DrawPoly, but with no offset to apply the points can be used as
            // they are, without a copy.
            POINTL *pts = shape.points;
            GpiSetColor(hps, (LONG)gcPtr->foreground);
            GpiSetPattern(hps, PATSYM_SOLID);
            GpiMove(hps, &pts[0]);
            POLYGON poly = {(ULONG)(npoints - 1), pts + 1};
            GpiPolygons(hps, 1, &poly, shape.fillRule, POLYGON_EXCL);
        } else {
            DrawPoly(hps, &shape, (LONG)gcPtr->foreground);
        }
    } else {
        /* The memory bitmap holds the whole stroke: a mitre reaches up to half the width over
         * sin(5.5 degrees) from its corner (sharper corners are bevelled, as X does). */
        LONG grow = gcPtr->line_width + 1;
        if (!polygon && npoints > 2 && gcPtr->join_style == JoinMiter) {
            // For width 4 this is 4 / (2 * 0.0958), about 20.9, rounded up to 21 and then 22,
            // against 5 without a mitre. A line of two points has no corner, hence the test for
            // more than two.
            grow = (LONG)ceil(gcPtr->line_width / (2 * sin(5.5 * M_PI / 180))) + 1;
        }
        box.xLeft -= grow;
        box.yBottom -= grow;
        box.xRight += grow;
        box.yTop += grow;
        // Set after the box has grown, since the memory bitmap's origin is the corner of the
        // enlarged box.
        shape.dx = box.xLeft;
        shape.dy = box.yBottom;
        PaintStippled(hps, height, gcPtr, stipplePtr, &box, ColormapOfDrawable(display, d),
                     DrawPoly, &shape);
    }
    RestoreBundles(hps, &saved);
    QoOS2ReleaseDrawablePS(d, hps, &state);
}

/* ---------------------------------------------------------------- arcs */

typedef struct ArcShape {
    // Carries an arc to DrawArcShape in whole degrees and PM coordinates. A negative q makes GPI
    // run the ellipse clockwise, and dx and dy move the shape into a memory space as for polygons.
    int filled;
    int arcMode;
    LONG p, q;           /* arc parameters */
    POINTL centre;
    POINTL start;
    LONG startDeg, sweepDeg;
    LONG dashType;
    LONG dx, dy;
} ArcShape;

void DrawArcShape(HPS hps, void *clientData, LONG color) {
    ArcShape *a = (ArcShape *)clientData;
    // The arc parameters are p and q with no shear, so the ellipse's axes stay parallel to the
    // coordinate axes; the multiplier of 1 below keeps them at that size.
    ARCPARAMS params = {a->p, a->q, 0, 0};
    GpiSetArcParams(hps, &params);
    GpiSetColor(hps, color);
    GpiSetPattern(hps, PATSYM_SOLID);
    POINTL centre = {a->centre.x - a->dx, a->centre.y - a->dy};
    POINTL start = {a->start.x - a->dx, a->start.y - a->dy};
    FIXED mult = MAKEFIXED(1, 0);
    FIXED s = MAKEFIXED(a->startDeg, 0);
    FIXED e = MAKEFIXED(a->sweepDeg, 0);
    if (!a->filled) {
        // Set here although RenderArc has set it on the target, because a memory space prepared by
        // PaintStippled starts with solid lines.
        GpiSetLineType(hps, a->dashType);
        // GpiPartialArc first draws a line from the current position to the arc's start. Standing
        // on the start already avoids a stray line in the outline.
        GpiMove(hps, &start);
        GpiBeginPath(hps, 1);
        GpiPartialArc(hps, &centre, mult, s, e);
        GpiEndPath(hps);
        GpiStrokePath(hps, 1, 0);
    } else if (a->arcMode == ArcChord) {
        // The invisible arc serves to move the current position to the arc's end. The arc inside
        // the area then begins with a line from that end to the start, which is the chord, and the
        // area is closed.
        GpiMove(hps, &start);
        GpiSetLineType(hps, LINETYPE_INVISIBLE);
        GpiPartialArc(hps, &centre, mult, s, e);
        GpiSetLineType(hps, LINETYPE_SOLID);
        GpiBeginArea(hps, BA_EXCL);
        GpiPartialArc(hps, &centre, mult, s, e);
        GpiEndArea(hps);
    } else if (a->arcMode == ArcPieSlice) {
        // Starting at the centre, the arc's leading line becomes the first radius and the GpiLine
        // back to the centre the second.
        GpiMove(hps, &centre);
        GpiBeginArea(hps, BA_EXCL);
        GpiPartialArc(hps, &centre, mult, s, e);
        GpiLine(hps, &centre);
        GpiEndArea(hps);
    }
}

void RenderArc(Display *display, Drawable d, GC gc, int x, int y, unsigned int width,
               unsigned int height, int start, int extent, int filled) {
    QoNextRequest(display);
    if (d == None) {
        return;
    }
    QoXGC *gcPtr = QoGCOf(gc);
    ArcShape a;
    memset(&a, 0, sizeof(a));
    a.filled = filled;
    a.arcMode = gcPtr->arc_mode;
    // X gives angles in 64ths of a degree; the division keeps whole degrees, so 5790 (90.47
    // degrees) becomes 90.
    a.startDeg = labs((long)(start / 64));
    a.sweepDeg = labs((long)(extent / 64));
    int dir = 1;
    // With q negative, GPI's angles run clockwise, so the start is mirrored as well. Start 90 and
    // extent -90 degrees become start 270 and sweep 90: at 270 the mirrored ellipse is at its top,
    // and the sweep ends at the right, as X asks.
    if (extent < 0) {
        dir = -1;
        a.startDeg = 360 - a.startDeg;
    }
    // The start point uses the unmirrored angle with its fraction, as it is computed directly and
    // not through the arc parameters.
    double angle = start / 64.0 * M_PI / 180.0;
    a.p = (LONG)(width / 2);
    a.q = dir * (LONG)(height / 2);
    a.dashType = DashTypeOf(gcPtr);

    QoOS2PSState state;
    HPS hps = QoOS2GetDrawablePS(display, d, &state);
    int h = QoOS2DrawableHeight(d);
    SavedBundles saved;
    SaveBundles(hps, &saved);
    SetGCAttributes(hps, gcPtr, a.dashType);
    ARCPARAMS oldParams;
    // Arc parameters are not part of the line and area bundles, so they are saved and restored
    // separately.
    GpiQueryArcParams(hps, &oldParams);

    /* Outlines run through pel centres like X's; filled arcs cover the pels inside. */
    double cx = x + width * 0.5;
    // In a drawable 100 high, an arc at y 10 with height 20 has its centre at 80 when filled. As
    // an outline it is at 79.5, cut to 79, which lies midway between the pels 89 and 69 of X rows
    // 10 and 30.
    double cy = (h - y) - height * 0.5 - (filled ? 0.0 : 0.5);
    a.centre.x = (LONG)cx;
    a.centre.y = (LONG)cy;
    a.start.x = (LONG)(cx + width * 0.5 * cos(angle));
    a.start.y = (LONG)(cy + height * 0.5 * sin(angle));
    QoOS2Drawable *stipplePtr = StippleOf(gcPtr);
    if (stipplePtr == NULL) {
        DrawArcShape(hps, &a, (LONG)gcPtr->foreground);
    } else {
        LONG lw = gcPtr->line_width;
        // The box allows for half the line width on each side and a pel or two for rounding. It
        // also serves filled arcs, where it is larger than needed.
        RECTL box = {x - lw / 2 - 1, h - y - (LONG)height - lw / 2 - 1,
                     x + (LONG)width + 2 + lw / 2, h - y + 2 + lw / 2};
        a.dx = box.xLeft;
        a.dy = box.yBottom;
        PaintStippled(hps, h, gcPtr, stipplePtr, &box, ColormapOfDrawable(display, d),
                     DrawArcShape, &a);
    }
    GpiSetArcParams(hps, &oldParams);
    RestoreBundles(hps, &saved);
    QoOS2ReleaseDrawablePS(d, hps, &state);
}

/* ---------------------------------------------------------------- fills */

typedef struct RectShape {
    // A rectangle needs just its size, because it is drawn from the memory space's origin.
    LONG width, height;
} RectShape;

void DrawRectShape(HPS hps, void *clientData, LONG color) {
    RectShape *r = (RectShape *)clientData;
    GpiSetColor(hps, color);
    POINTL corner = {0, 0};
    GpiMove(hps, &corner);
    // GpiBox includes both corners, so the far one is at width - 1 and height - 1.
    corner.x = r->width - 1;
    corner.y = r->height - 1;
    GpiBox(hps, DRO_FILL, &corner, 0, 0);
}

/* The target's blit through a pattern set: a colour memory bitmap onto the target rectangle
 * where the mask bitmap's bits are set; refX and refY place the mask's bottom-left pel. */
void MaskedBlit(HPS target, MemorySpace *memPtr, const RECTL *box, QoOS2Drawable *maskPtr,
                LONG refX, LONG refY) {
    LONG oldSet;
    POINTL oldRef;
    // The mask is used as a pattern without repeating as long as the box stays within the mask's
    // extent; pels of the target where the mask is clear are left alone.
    QoOS2SetStipple(target, (HPS)maskPtr->hps, (HBITMAP)maskPtr->handle, refX, refY, &oldSet,
                    &oldRef);
    CopyOut(memPtr, target, box, ROP_STIPPLE_SET);
    QoOS2UnsetStipple(target, (HPS)maskPtr->hps, (HBITMAP)maskPtr->handle, oldSet, &oldRef);
}

int BitmapHeightOf(QoOS2Drawable *drawPtr) {
    BITMAPINFOHEADER2 header;
    memset(&header, 0, sizeof(header));
    header.cbFix = 16;
    // A height of 0 stands for a pixmap without a bitmap and for a failed query alike.
    if (drawPtr->handle == NULLHANDLE ||
        !GpiQueryBitmapInfoHeader((HBITMAP)drawPtr->handle, &header)) {
        return 0;
    }
    return (int)header.cy;
}

} // namespace

extern "C" {

// Turning X's y, counted from the top, into PM's, counted from the bottom, depends on this height,
// so drawing calls fetch it for source and target separately.
int QoOS2DrawableHeight(Drawable d) {
    QoOS2Drawable *drawPtr = QoOS2DrawableOf(d);
    if (drawPtr->kind == QO_PIXMAP) {
        return BitmapHeightOf(drawPtr);
    }
    if (drawPtr->kind == QO_WINDOW && drawPtr->handle == HWND_DESKTOP) {
        return (int)qoOS2PM.screenHeight;
    }
    return QoOS2WindowHeight(d);
}

// Lends a PS with the drawable's palette selected and records in state what has to be put back.
// The caller hands the same drawable, PS and state to QoOS2ReleaseDrawablePS.
HPS QoOS2GetDrawablePS(Display *display, Drawable d, QoOS2PSState *state) {
    QoOS2Drawable *drawPtr = QoOS2DrawableOf(d);
    HPS hps;
    state->palette = NULLHANDLE;
    if (drawPtr->kind == QO_WINDOW) {
        // A window record without a PM handle is drawn on the desktop.
        HWND hwnd = drawPtr->handle != NULLHANDLE ? (HWND)drawPtr->handle : HWND_DESKTOP;
        hps = WinGetPS(hwnd);
        state->palette = QoOS2SelectPalette(hps, hwnd, ColormapOfDrawable(display, d));
    } else if (drawPtr->kind == QO_PS) {
        hps = (HPS)drawPtr->handle;
    } else {
        // A pixmap keeps its PS, with the bitmap selected, for as long as it lives, so nothing is
        // created here, and attributes left changed would still be there at the next call.
        hps = (HPS)drawPtr->hps;
        state->palette = QoOS2SelectPalette(hps, (HWND)drawPtr->refWindow,
                                            (Colormap)drawPtr->owner);
    }
    state->backMix = GpiQueryBackMix(hps);
    return hps;
}

void QoOS2ReleaseDrawablePS(Drawable d, HPS hps, QoOS2PSState *state) {
    QoOS2Drawable *drawPtr = QoOS2DrawableOf(d);
    // Restored while the PS is still valid, and for a borrowed PS of kind QO_PS this is the one
    // thing to undo.
    GpiSetBackMix(hps, state->backMix);
    if (drawPtr->kind == QO_WINDOW) {
        // The old palette is selected back before the PS returns to PM, because a palette should
        // not stay selected in a PS that others may get next.
        if (state->palette != NULLHANDLE) {
            GpiSelectPalette(hps, state->palette);
        }
        WinReleasePS(hps);
    } else if (drawPtr->kind == QO_PIXMAP) {
        if (state->palette != NULLHANDLE) {
            GpiSelectPalette(hps, state->palette);
            ULONG changed;
            WinRealizePalette((HWND)drawPtr->refWindow, hps, &changed);
        }
    }
}

void QoOS2FillRect(HPS hps, int x, int y, int width, int height, unsigned long pixel) {
    // Here x and y are the bottom left in PM coordinates, not X's top left; callers have converted
    // already. The right and top edges are exclusive.
    RECTL rect = {x, y, x + width, y + height};
    WinFillRect(hps, &rect, (LONG)pixel);
}

// Makes a 1-bit bitmap the current pattern of a PS. It must be paired with QoOS2UnsetStipple
// before another stipple is set on the same PS, since both would use the one identifier
// STIPPLE_LCID.
void QoOS2SetStipple(HPS hps, HPS bmps, HBITMAP bmap, LONG x, LONG y, LONG *oldPatternSet,
                     POINTL *oldRefPoint) {
    GpiQueryPatternRefPoint(hps, oldRefPoint);
    POINTL ref = {x, y};
    GpiSetPatternRefPoint(hps, &ref);
    *oldPatternSet = GpiQueryPatternSet(hps);
    // GPI refuses to register a bitmap as a pattern while it is selected into a PS, so it is taken
    // out of its own first.
    GpiSetBitmap(bmps, NULLHANDLE);
    GpiSetBitmapId(hps, bmap, STIPPLE_LCID);
    GpiSetPatternSet(hps, STIPPLE_LCID);
}

void QoOS2UnsetStipple(HPS hps, HPS bmps, HBITMAP bmap, LONG oldPatternSet,
                       POINTL *oldRefPoint) {
    // The order matters: the old set is made current before the identifier is deleted, as a set in
    // use cannot be, and the bitmap is selected back into its own PS once it is no longer a
    // pattern.
    GpiSetPatternSet(hps, oldPatternSet);
    GpiSetPatternRefPoint(hps, oldRefPoint);
    GpiDeleteSetId(hps, STIPPLE_LCID);
    GpiSetBitmap(bmps, bmap);
}

int XFillRectangles(Display *display, Drawable d, GC gc, XRectangle *rectangles, int n) {
    if (d == None) {
        return 0;
    }
    QoXGC *gcPtr = QoGCOf(gc);
    QoOS2PSState state;
    HPS hps = QoOS2GetDrawablePS(display, d, &state);
    int height = QoOS2DrawableHeight(d);
    LONG oldMix = GpiQueryMix(hps);
    GpiSetMix(hps, MixOf(gcPtr->function));
    QoOS2Drawable *stipplePtr = StippleOf(gcPtr);
    for (int i = 0; i < n; i++) {
        XRectangle *r = &rectangles[i];
        // Empty rectangles are skipped, so neither path has to deal with a width or height of
        // zero.
        if (r->width == 0 || r->height == 0) {
            continue;
        }
        if (stipplePtr == NULL) {
            // The bottom edge is what PM needs: in a drawable 100 high, y 10 with height 20 gives
            // 70, and the fill covers pels 70 to 89, X rows 29 to 10.
            QoOS2FillRect(hps, r->x, height - r->y - r->height, r->width, r->height,
                          gcPtr->foreground);
        } else {
            RECTL box = {r->x, height - r->y - r->height, r->x + r->width, height - r->y};
            RectShape shape = {r->width, r->height};
            PaintStippled(hps, height, gcPtr, stipplePtr, &box, ColormapOfDrawable(display, d),
                         DrawRectShape, &shape);
        }
    }
    GpiSetMix(hps, oldMix);
    QoOS2ReleaseDrawablePS(d, hps, &state);
    return 0;
}

int XFillRectangle(Display *display, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height) {
    // XRectangle has 16-bit fields, so the arguments must fit in them.
    XRectangle r = {(short)x, (short)y, (unsigned short)width, (unsigned short)height};
    return XFillRectangles(display, d, gc, &r, 1);
}

int XDrawLines(Display *display, Drawable d, GC gc, XPoint *points, int npoints, int mode) {
    RenderPoly(display, d, gc, points, npoints, mode, 0);
    return 0;
}

int XDrawLine(Display *display, Drawable d, GC gc, int x1, int y1, int x2, int y2) {
    XPoint points[2] = {{(short)x1, (short)y1}, {(short)x2, (short)y2}};
    return XDrawLines(display, d, gc, points, 2, CoordModeOrigin);
}

int XDrawPoint(Display *display, Drawable d, GC gc, int x, int y) {
    // A point is a line between two equal points, so it takes its width and line ends from the GC
    // as well.
    return XDrawLine(display, d, gc, x, y, x, y);
}

int XDrawPoints(Display *display, Drawable d, GC gc, XPoint *points, int npoints, int) {
    for (int i = 0; i < npoints; i++) {
        XDrawPoint(display, d, gc, points[i].x, points[i].y);
    }
    return 0;
}

// The unnamed argument is X's hint about the polygon's shape. It is not needed, because the GC's
// fill rule alone selects between winding and alternate filling.
int XFillPolygon(Display *display, Drawable d, GC gc, XPoint *points, int npoints, int,
                 int mode) {
    RenderPoly(display, d, gc, points, npoints, mode, 1);
    return 0;
}

int XDrawRectangle(Display *display, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height) {
    if (d == None) {
        return 0;
    }
    QoXGC *gcPtr = QoGCOf(gc);
    QoOS2PSState state;
    HPS hps = QoOS2GetDrawablePS(display, d, &state);
    int h = QoOS2DrawableHeight(d);
    LINEBUNDLE oldLine;
    // Saves the three attributes it changes with the same mask that restores them below, instead
    // of the full bundles used for polygons and arcs.
    GpiQueryAttrs(hps, PRIM_LINE, LBB_COLOR | LBB_GEOM_WIDTH | LBB_TYPE, (PBUNDLE)&oldLine);
    LINEBUNDLE line;
    memset(&line, 0, sizeof(line));
    line.lColor = (LONG)gcPtr->foreground;
    line.lGeomWidth = gcPtr->line_width;
    line.usType = LINETYPE_SOLID;
    GpiSetAttrs(hps, PRIM_LINE, LBB_COLOR | LBB_GEOM_WIDTH | LBB_TYPE, 0, (PBUNDLE)&line);
    LONG oldPattern = GpiQueryPattern(hps);
    GpiSetPattern(hps, PATSYM_NOSHADE);
    LONG oldMix = GpiQueryMix(hps);
    GpiSetMix(hps, MixOf(gcPtr->function));
    POINTL oldPos;
    // The current position is saved too, since a pixmap's PS survives this call and GpiMove and
    // GpiBox would leave it elsewhere.
    GpiQueryCurrentPosition(hps, &oldPos);
    // An X outline covers width + 1 by height + 1 pels and GpiBox includes both corners, so no pel
    // is taken off. In a drawable 100 high, y 10 with height 5 gives corners at 84 and 89, six
    // rows.
    POINTL corner = {x, h - 1 - y - (LONG)height};
    GpiMove(hps, &corner);
    corner.x = x + (LONG)width;
    corner.y = h - 1 - y;
    GpiBox(hps, DRO_OUTLINE, &corner, 0, 0);
    GpiMove(hps, &oldPos);
    GpiSetMix(hps, oldMix);
    GpiSetPattern(hps, oldPattern);
    GpiSetAttrs(hps, PRIM_LINE, LBB_COLOR | LBB_GEOM_WIDTH | LBB_TYPE, 0, (PBUNDLE)&oldLine);
    QoOS2ReleaseDrawablePS(d, hps, &state);
    return 0;
}

int XDrawArc(Display *display, Drawable d, GC gc, int x, int y, unsigned int width,
             unsigned int height, int start, int extent) {
    RenderArc(display, d, gc, x, y, width, height, start, extent, 0);
    return 0;
}

int XFillArc(Display *display, Drawable d, GC gc, int x, int y, unsigned int width,
             unsigned int height, int start, int extent) {
    RenderArc(display, d, gc, x, y, width, height, start, extent, 1);
    return 0;
}

/* ---------------------------------------------------------------- copies */

int XCopyArea(Display *display, Drawable src, Drawable dest, GC gc, int srcX, int srcY,
              unsigned int width, unsigned int height, int destX, int destY) {
    /* An inverted rectangle would mirror the image: sizes that wrapped draw nothing. */
    if (src == None || dest == None || (int)width <= 0 || (int)height <= 0) {
        return 0;
    }
    QoXGC *gcPtr = QoGCOf(gc);
    QoOS2PSState srcState, dstState;
    HPS srcPS = QoOS2GetDrawablePS(display, src, &srcState);
    HPS dstPS = QoOS2GetDrawablePS(display, dest, &dstState);
    int srcH = QoOS2DrawableHeight(src);
    int dstH = QoOS2DrawableHeight(dest);
    HRGN clip = NULLHANDLE, old = NULLHANDLE;
    if (HasRegionClip(gcPtr)) {
        clip = SetRegionClip(dstPS, gcPtr, dstH, &old);
    }
    // The target's two corners and the source's bottom left, each converted with the height of its
    // own drawable, which usually differ.
    POINTL pts[3] = {{destX, dstH - destY - (LONG)height},
                     {destX + (LONG)width, dstH - destY},
                     {srcX, srcH - srcY - (LONG)height}};
    GpiBitBlt(dstPS, srcPS, 3, pts, RopOf(gcPtr->function), BBO_IGNORE);
    UnsetRegionClip(dstPS, clip, old);
    // Released in the reverse order of borrowing. When a pixmap is copied onto itself both names
    // mean one PS, and the state saved first has to be the one restored last.
    QoOS2ReleaseDrawablePS(dest, dstPS, &dstState);
    QoOS2ReleaseDrawablePS(src, srcPS, &srcState);
    return 0;
}

/* Plane 1 of a bitmap onto a drawable: set bits in the foreground and clear bits in the
 * background; through a clip mask only where the mask is set (a bitmap drawn through itself
 * paints just its set bits). */
int XCopyPlane(Display *display, Drawable src, Drawable dest, GC gc, int srcX, int srcY,
               unsigned int width, unsigned int height, int destX, int destY,
               unsigned long plane) {
    QoNextRequest(display);
    if (plane != 1) {
        Kel_Panic("Unexpected plane specified for XCopyPlane");
    }
    if (src == None || dest == None || (int)width <= 0 || (int)height <= 0) {
        return 0;
    }
    QoXGC *gcPtr = QoGCOf(gc);
    QoOS2PSState srcState, dstState;
    HPS srcPS = QoOS2GetDrawablePS(display, src, &srcState);
    HPS dstPS = QoOS2GetDrawablePS(display, dest, &dstState);
    int srcH = QoOS2DrawableHeight(src);
    int dstH = QoOS2DrawableHeight(dest);
    RECTL box = {destX, dstH - destY - (LONG)height, destX + (LONG)width, dstH - destY};
    POINTL pts[3] = {{box.xLeft, box.yBottom}, {box.xRight, box.yTop},
                     {srcX, srcH - srcY - (LONG)height}};
    QoClipMask *clipPtr = gcPtr->clip_mask;
    // Without a pixmap mask one blit is enough, since GPI turns the two bit values into colours by
    // itself; a region merely limits where it writes.
    if (clipPtr == NULL || clipPtr->type == QOCLIP_REGION) {
        HRGN clip = NULLHANDLE, old = NULLHANDLE;
        if (HasRegionClip(gcPtr)) {
            clip = SetRegionClip(dstPS, gcPtr, dstH, &old);
        }
        LONG color = GpiQueryColor(dstPS), back = GpiQueryBackColor(dstPS);
        LONG mix = GpiQueryMix(dstPS), backMix = GpiQueryBackMix(dstPS);
        /* A 1-bit source's set bits take the target's background colour. */
        GpiSetColor(dstPS, (LONG)gcPtr->background);
        GpiSetBackColor(dstPS, (LONG)gcPtr->foreground);
        GpiBitBlt(dstPS, srcPS, 3, pts, ROP_SRCCOPY, BBO_IGNORE);
        GpiSetColor(dstPS, color);
        GpiSetBackColor(dstPS, back);
        GpiSetMix(dstPS, mix);
        GpiSetBackMix(dstPS, backMix);
        UnsetRegionClip(dstPS, clip, old);
    } else {
        QoOS2Drawable *maskPtr = QoOS2DrawableOf(clipPtr->value.pixmap);
        MemorySpace mem;
        // If the memory space cannot be made, the copy is left out, but both presentation spaces
        // are still released below.
        if (OpenMemorySpace(&mem, (LONG)width, (LONG)height,
                            ColormapOfDrawable(display, dest))) {
            LONG refX, refY;
            if (clipPtr->value.pixmap == src) {
                /* Through its own bits: the foreground where the source is set. */
                RectShape shape = {(LONG)width, (LONG)height};
                GpiSetPattern(mem.hps, PATSYM_SOLID);
                DrawRectShape(mem.hps, &shape, (LONG)gcPtr->foreground);
                // Places the mask so that its pel (srcX, srcY) falls on (destX, destY). With a
                // source 16 high, source origin (0, 0), target height 100 and destination (10,
                // 20), the mask's bottom left is at (10, 64) and its top at 80, which is X row 20.
                refX = destX - srcX;
                refY = dstH - destY + srcY - srcH;
            } else {
                /* The plane's colours, then onto the target where the mask is set. */
                GpiSetColor(mem.hps, (LONG)gcPtr->background);
                GpiSetBackColor(mem.hps, (LONG)gcPtr->foreground);
                POINTL in[3] = {{0, 0}, {(LONG)width, (LONG)height},
                                {srcX, srcH - srcY - (LONG)height}};
                // Must come before MaskedBlit, which uses up the pattern set on the target; the
                // memory bitmap then already holds both colours and the mask just selects among
                // them.
                GpiBitBlt(mem.hps, srcPS, 3, in, ROP_SRCCOPY, BBO_IGNORE);
                refX = gcPtr->clip_x_origin;
                // The mask hangs from the clip origin, which X gives for its top left, so its
                // height is subtracted: 100 - 20 - 16 puts the bottom at 64.
                refY = dstH - gcPtr->clip_y_origin - BitmapHeightOf(maskPtr);
            }
            MaskedBlit(dstPS, &mem, &box, maskPtr, refX, refY);
            CloseMemorySpace(&mem);
        }
    }
    QoOS2ReleaseDrawablePS(dest, dstPS, &dstState);
    QoOS2ReleaseDrawablePS(src, srcPS, &srcState);
    return 0;
}

/* ---------------------------------------------------------------- images and bitmaps */

/* The RGB value of a pixel on a presentation space: its palette entry when a palette is
 * selected, else the pixel itself (RGB mode). */
static ULONG PixelRgbOf(HPS hps, unsigned long pixel) {
    HPAL palette = GpiQueryPalette(hps);
    if (palette != NULLHANDLE && palette != (HPAL)PAL_ERROR) {
        ULONG entry = 0;
        if (GpiQueryPaletteInfo(palette, hps, 0, (ULONG)pixel, 1, &entry) == 1) {
            // The top byte of a palette entry holds flags, not colour, and is cut off. If the
            // lookup fails, the pixel value itself is used as RGB below.
            return entry & 0xFFFFFF;
        }
    }
    return (ULONG)pixel & 0xFFFFFF;
}

/* Writes the rectangle of an image into a deep bitmap as 24-bit rows. Rows the image covers
 * only in part are read first, so the pels around the rectangle stay. 24-bit images hold red,
 * green and blue bytes; 8-bit images index the colour table (pixels of the colormap); 1-bit
 * images draw set bits in the GC's foreground and clear ones in its background. */
static void PutDeepBits(HPS hps, int bitmapWidth, int bitmapHeight, QoXGC *gcPtr,
                 unsigned long *colors, int ncolors, XImage *image, int srcX, int srcY,
                 int destX, int destY, int width, int height) {
    // A negative target position cuts off the image's left part: destX -3 with width 10 becomes
    // destX 0, width 7 and srcX + 3. This precedes the limits below because they depend on the
    // corrected source and target positions.
    if (destX < 0) {
        width += destX;
        srcX -= destX;
        destX = 0;
    }
    if (destY < 0) {
        height += destY;
        srcY -= destY;
        destY = 0;
    }
    if (width > image->width - srcX) {
        width = image->width - srcX;
    }
    if (height > image->height - srcY) {
        height = image->height - srcY;
    }
    if (width > bitmapWidth - destX) {
        width = bitmapWidth - destX;
    }
    if (height > bitmapHeight - destY) {
        height = bitmapHeight - destY;
    }
    // After the clipping, the loops below can index image and rows without further tests. An image
    // wholly outside leaves here before anything is allocated.
    if (width <= 0 || height <= 0 || srcX < 0 || srcY < 0 || image->data == NULL) {
        return;
    }
    // Colours are looked up once per table entry rather than once per pel. The table stays unused
    // for images with 24 or more bits.
    ULONG table[256];
    int tableSize = 0;
    if (image->bits_per_pixel == 1) {
        table[0] = PixelRgbOf(hps, gcPtr->background);
        table[1] = PixelRgbOf(hps, gcPtr->foreground);
        tableSize = 2;
    } else if (image->bits_per_pixel == 8) {
        tableSize = ncolors < 256 ? ncolors : 256;
        for (int i = 0; i < tableSize; i++) {
            table[i] = PixelRgbOf(hps, colors != NULL ? colors[i] : (unsigned long)i);
        }
    }
    // Rows are padded to four bytes: a width of 5 needs 120 bits, and (120 + 31) / 32 * 4 gives 16
    // bytes. The buffer holds whole bitmap rows, but just those the image touches.
    size_t rowBytes = ((size_t)bitmapWidth * 24 + 31) / 32 * 4;
    size_t size = rowBytes * (size_t)height;
    unsigned char *rows = (unsigned char *)Kel_Alloc((unsigned int)(size > 0 ? size : 1));
    BITMAPINFO2 info;
    memset(&info, 0, sizeof(info));
    info.cbFix = 16;
    info.cx = (ULONG)bitmapWidth;
    info.cy = (ULONG)height;
    info.cPlanes = 1;
    info.cBitCount = 24;
    LONG firstScan = bitmapHeight - destY - height;
    if (destX > 0 || width < bitmapWidth) {
        // Needed because GpiSetBitmapBits writes whole rows. If the old bits cannot be read, the
        // rest of these rows becomes zero rather than uninitialised memory.
        if (GpiQueryBitmapBits(hps, firstScan, height, (PBYTE)rows, &info) == GPI_ALTERROR) {
            memset(rows, 0, size);
        }
    }
    int step = image->bits_per_pixel / 8;
    for (int r = 0; r < height; r++) {
        const unsigned char *in = (const unsigned char *)image->data +
                                  (size_t)(srcY + r) * (size_t)image->bytes_per_line;
        // The image runs from top to bottom and the buffer from bottom to top, so image row 0 goes
        // into the last buffer row.
        unsigned char *out = rows + (size_t)(height - 1 - r) * rowBytes + (size_t)destX * 3;
        for (int c = 0; c < width; c++, out += 3) {
            int x = srcX + c;
            ULONG rgb;
            if (image->bits_per_pixel == 1) {
                unsigned byte = in[x >> 3];
                // Pel 10 is in byte 1: with LSBFirst it is bit 2 counted from the low end,
                // otherwise bit 5, which is the third from the high end.
                unsigned bit = image->bitmap_bit_order == LSBFirst ? (byte >> (x & 7)) & 1
                                                                   : (byte >> (7 - (x & 7))) & 1;
                rgb = table[bit];
            } else if (image->bits_per_pixel == 8) {
                // An index beyond the colour table becomes black instead of reading an entry that
                // was not set.
                rgb = in[x] < tableSize ? table[in[x]] : 0;
            } else {
                const unsigned char *p = in + (size_t)x * (size_t)step;
                // Step is 3 or 4 bytes for images of 24 or 32 bits; a fourth byte is passed over.
                rgb = (ULONG)p[0] << 16 | (ULONG)p[1] << 8 | p[2];
            }
            // PM stores the blue byte first, then green and red, the reverse of the image's order.
            out[0] = (unsigned char)rgb;
            out[1] = (unsigned char)(rgb >> 8);
            out[2] = (unsigned char)(rgb >> 16);
        }
    }
    GpiSetBitmapBits(hps, firstScan, height, (PBYTE)rows, &info);
    Kel_Free((char *)rows);
}

// Draws into pixmaps and returns without effect for other kinds. Deep targets go through
// PutDeepBits, which converts each pel; depth-1 targets hand the image's bits to GPI after their
// layout has been adapted.
void QoPutImage(unsigned long *colors, int ncolors, Display *display, Drawable d, GC gc,
                XImage *image, int srcX, int srcY, int destX, int destY, unsigned int width,
                unsigned int height) {
    QoNextRequest(display);
    QoOS2Drawable *drawPtr = QoOS2DrawableOf(d);
    if (drawPtr->kind != QO_PIXMAP || (int)height <= 0 || (int)width <= 0) {
        return;
    }
    QoXGC *gcPtr = QoGCOf(gc);
    QoOS2PSState state;
    HPS hps = QoOS2GetDrawablePS(display, d, &state);
    int h = QoOS2DrawableHeight(d);
    LONG oldMix = GpiQueryMix(hps);
    GpiSetMix(hps, MixOf(gcPtr->function));
    LONG firstScan = h - destY - (LONG)height;
    if (drawPtr->depth != 1) {
        BITMAPINFOHEADER2 header;
        memset(&header, 0, sizeof(header));
        header.cbFix = 16;
        if (GpiQueryBitmapInfoHeader((HBITMAP)drawPtr->handle, &header)) {
            PutDeepBits(hps, (int)header.cx, (int)header.cy, gcPtr, colors, ncolors, image,
                        srcX, srcY, destX, destY, (int)width, (int)height);
        }
    } else {
        /* Depth-1 targets take whole rows of bits. */
        char *data = image->data;
        char *aligned = NULL;
        // GPI wants the leftmost pel in the high bit and rows padded to 32 bits. An image that
        // already has this layout goes to the line reversal instead, as bitmaps are stored from
        // the bottom row up.
        if (image->bitmap_bit_order != MSBFirst || image->bitmap_pad != 32) {
            aligned = QoAlignImageData(image, 4, MSBFirst);
            data = aligned;
        } else {
            aligned = QoOS2ReverseImageLines(image, image->height);
            data = aligned;
        }
        BITMAPINFO2 info;
        memset(&info, 0, sizeof(info));
        info.cbFix = 16;
        info.cx = (ULONG)image->width;
        info.cy = (ULONG)image->height;
        info.cPlanes = 1;
        info.cBitCount = 1;
        // A helper that returns no data leaves the bitmap unchanged. Either helper's buffer is
        // held in aligned too, so that it is freed below and the image's own data is not.
        if (data != NULL) {
            GpiSetBitmapBits(hps, firstScan, (LONG)height, (PBYTE)data, &info);
        }
        if (aligned != NULL) {
            Kel_Free(aligned);
        }
    }
    GpiSetMix(hps, oldMix);
    QoOS2ReleaseDrawablePS(d, hps, &state);
}

// Wraps the caller's bits in a temporary image and draws it through QoPutImage, so that the bit
// order is converted in one place. The pixmap belongs to the caller; the GC is just for this call.
Pixmap XCreateBitmapFromData(Display *display, Drawable d, _Xconst char *data,
                             unsigned int width, unsigned int height) {
    Pixmap pixmap = Qo_GetPixmap(display, d, (int)width, (int)height, 1);
    if (pixmap == None) {
        return None;
    }
    GC gc = XCreateGC(display, pixmap, 0, NULL);
    if (gc == NULL) {
        return None;
    }
    XImage image;
    memset(&image, 0, sizeof(image));
    image.width = (int)width;
    image.height = (int)height;
    image.xoffset = 0;
    image.format = XYBitmap;
    image.data = (char *)data;
    image.byte_order = LSBFirst;
    image.bitmap_unit = 8;
    // X bitmap data has the leftmost pel in the low bit and rows padded to whole bytes, so a width
    // of 10 takes 2 bytes per row. QoPutImage sees LSBFirst and sends the image through
    // QoAlignImageData.
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 8;
    image.depth = 1;
    image.bits_per_pixel = 1;
    image.bytes_per_line = (int)((width + 7) / 8);
    QoPutImage(NULL, 0, display, pixmap, gc, &image, 0, 0, 0, 0, width, height);
    XFreeGC(display, gc);
    return pixmap;
}

/* ---------------------------------------------------------------- scrolling */

int QoScrollWindow(Qo_Window qowin, GC, int x, int y, int width, int height, int dx, int dy,
                   QoRegion damageRgn) {
    HWND hwnd = (HWND)Qo_GetHWND(Qo_WindowId(qowin));
    int h = QoOS2HwndHeight(hwnd);
    // The rectangle is both what is scrolled and the clip, so pels moved beyond it are dropped and
    // nothing outside it changes.
    RECTL rect = {x, h - y - height, x + width, h - y};
    // This PS draws nothing; the region calls need one to work with.
    HPS hps = WinGetPS(HWND_DESKTOP);
    HRGN update = GpiCreateRegion(hps, 0, NULL);
    // The cursor is hidden during the scroll, or its image would be moved along with the window's
    // contents.
    WinShowCursor(hwnd, FALSE);
    // X counts dy downwards and PM upwards, hence the sign. The uncovered part is collected in
    // update and not invalidated, so repainting is left to the caller through damageRgn.
    LONG result = WinScrollWindow(hwnd, dx, -dy, &rect, &rect, update, NULL, 0);
    WinShowCursor(hwnd, TRUE);
    /* The damage joins the region in screen coordinates: from the window's height to the
     * screen's. */
    POINTL offset = {0, (LONG)qoOS2PM.screenHeight - h};
    GpiOffsetRegion(hps, update, &offset);
    GpiCombineRegion(hps, (HRGN)damageRgn, (HRGN)damageRgn, update, CRGN_OR);
    GpiDestroyRegion(hps, update);
    WinReleasePS(hps);
    // Tells the caller whether there is damage to repaint; an empty region and a failed scroll
    // both answer 0.
    return result == RGN_NULL || result == RGN_ERROR ? 0 : 1;
}

} // extern "C"
