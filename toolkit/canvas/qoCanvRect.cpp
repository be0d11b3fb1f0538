/* The rectangle and oval item types: two corners, a fill and an outline, each with active
 * and disabled variants; one record and one option table for both. */
#include "qoCanvInt.h"

#include <cmath>
#include <cstring>

namespace {

// One record serves both item types, and the code tells them apart by header.typePtr. The header
// has to stay first, because each callback receives a Qo_Item pointer and casts it to this type.
struct RectOvalItem {
    Qo_Item header;
    Qo_Outline outline;
    // Left, top, right, bottom in canvas units, without the outline's width. ComputeRectOvalBbox
    // puts the corners in this order, but not while the item is hidden.
    double bbox[4];
    Qo_TSOffset tsoffset;
    XColor *fillColor;
    XColor *activeFillColor;
    XColor *disabledFillColor;
    Pixmap fillStipple;
    Pixmap activeFillStipple;
    Pixmap disabledFillStipple;
    // None means no fill: drawing skips the interior, and the hit tests treat the item as hollow
    // if it has an outline.
    GC fillGC;
};

Qo_CustomOption stateOption = {QoStateParseProc, QoStatePrintProc, (ClientData)2};
Qo_CustomOption tagsOption = {Qo_CanvasTagsParseProc, Qo_CanvasTagsPrintProc, NULL};
Qo_CustomOption dashOption = {QoCanvasDashParseProc, QoCanvasDashPrintProc, NULL};
Qo_CustomOption offsetOption = {QoOffsetParseProc, QoOffsetPrintProc,
                                (ClientData)QO_OFFSET_RELATIVE};
Qo_CustomOption pixelOption = {QoPixelParseProc, QoPixelPrintProc, NULL};

// Byte offset of a field in the record; the option parser is handed the record's start as a char
// pointer and stores values at these offsets.
#define OFF(field) ((int)offsetof(RectOvalItem, field))
#define NUL QO_CONFIG_NULL_OK
#define DSD QO_CONFIG_DONT_SET_DEFAULT
// Only -outline has a default colour and no fill does, so an item made without options is a hollow
// black outline of width 1. The -tags entry has offset 0 because its field belongs to the generic
// item header, which starts the record.
Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_CUSTOM, "-activedash", NULL, NULL, NULL, OFF(outline.activeDash), NUL,
     &dashOption},
    {QO_CONFIG_COLOR, "-activefill", NULL, NULL, NULL, OFF(activeFillColor), NUL, NULL},
    {QO_CONFIG_COLOR, "-activeoutline", NULL, NULL, NULL, OFF(outline.activeColor), NUL, NULL},
    {QO_CONFIG_BITMAP, "-activeoutlinestipple", NULL, NULL, NULL, OFF(outline.activeStipple),
     NUL, NULL},
    {QO_CONFIG_BITMAP, "-activestipple", NULL, NULL, NULL, OFF(activeFillStipple), NUL, NULL},
    {QO_CONFIG_CUSTOM, "-activewidth", NULL, NULL, "0.0", OFF(outline.activeWidth), DSD,
     &pixelOption},
    {QO_CONFIG_CUSTOM, "-dash", NULL, NULL, NULL, OFF(outline.dash), NUL, &dashOption},
    {QO_CONFIG_PIXELS, "-dashoffset", NULL, NULL, "0", OFF(outline.offset), DSD, NULL},
    {QO_CONFIG_CUSTOM, "-disableddash", NULL, NULL, NULL, OFF(outline.disabledDash), NUL,
     &dashOption},
    {QO_CONFIG_COLOR, "-disabledfill", NULL, NULL, NULL, OFF(disabledFillColor), NUL, NULL},
    {QO_CONFIG_COLOR, "-disabledoutline", NULL, NULL, NULL, OFF(outline.disabledColor), NUL,
     NULL},
    {QO_CONFIG_BITMAP, "-disabledoutlinestipple", NULL, NULL, NULL,
     OFF(outline.disabledStipple), NUL, NULL},
    {QO_CONFIG_BITMAP, "-disabledstipple", NULL, NULL, NULL, OFF(disabledFillStipple), NUL,
     NULL},
    {QO_CONFIG_CUSTOM, "-disabledwidth", NULL, NULL, "0.0", OFF(outline.disabledWidth), DSD,
     &pixelOption},
    {QO_CONFIG_COLOR, "-fill", NULL, NULL, NULL, OFF(fillColor), NUL, NULL},
    {QO_CONFIG_CUSTOM, "-offset", NULL, NULL, "0,0", OFF(tsoffset), DSD, &offsetOption},
    {QO_CONFIG_COLOR, "-outline", NULL, NULL, "black", OFF(outline.color), NUL, NULL},
    {QO_CONFIG_CUSTOM, "-outlineoffset", NULL, NULL, "0,0", OFF(outline.tsoffset), DSD,
     &offsetOption},
    {QO_CONFIG_BITMAP, "-outlinestipple", NULL, NULL, NULL, OFF(outline.stipple), NUL, NULL},
    {QO_CONFIG_CUSTOM, "-state", NULL, NULL, NULL, OFF(header.state), NUL, &stateOption},
    {QO_CONFIG_BITMAP, "-stipple", NULL, NULL, NULL, OFF(fillStipple), NUL, NULL},
    {QO_CONFIG_CUSTOM, "-tags", NULL, NULL, NULL, 0, NUL, &tagsOption},
    {QO_CONFIG_CUSTOM, "-width", NULL, NULL, "1.0", OFF(outline.width), DSD, &pixelOption},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL}};
#undef OFF
#undef NUL
#undef DSD

QoCanvas *CanvasOf(Qo_Canvas canvas) {
    return (QoCanvas *)canvas;
}

// The outline width for the item's present state. The bounding box and the hit tests both take
// their width from here, so they agree on how thick the outline is.
double StateWidth(Qo_Canvas canvas, RectOvalItem *r) {
    return QoCanvStateWidth(CanvasOf(canvas), &r->header, &r->outline);
}

// Both arrays run normal, active, disabled, and the two must stay in step, since one choice by
// state picks from both. Both output pointers are filled.
void ChooseFill(Qo_Canvas canvas, RectOvalItem *r, XColor **colorPtr, Pixmap *stipplePtr) {
    XColor *const colors[3] = {r->fillColor, r->activeFillColor, r->disabledFillColor};
    const Pixmap stipples[3] = {r->fillStipple, r->activeFillStipple, r->disabledFillStipple};
    QoCanvChooseByState(CanvasOf(canvas), &r->header, colors, stipples, colorPtr, stipplePtr);
}

/* A side or corner offset resolved against the corners. */
void ResolveOffset(Qo_TSOffset *o, const double *bbox) {
    // The two axes are handled separately, and on each the first matching flag wins. An axis with
    // no matching flag keeps its stored value. With corners at x 10 and 21, left works from 10.5,
    // centre from (10 + 21 + 1) / 2 = 16 and right from 21.5.
    int flags = o->flags;
    if (flags & QO_OFFSET_LEFT) {
        o->x = QoCanvInt(bbox[0] + 0.5);
    } else if (flags & QO_OFFSET_CENTER) {
        o->x = QoCanvInt((bbox[0] + bbox[2] + 1) / 2);
    } else if (flags & QO_OFFSET_RIGHT) {
        o->x = QoCanvInt(bbox[2] + 0.5);
    }
    if (flags & QO_OFFSET_TOP) {
        o->y = QoCanvInt(bbox[1] + 0.5);
    } else if (flags & QO_OFFSET_MIDDLE) {
        o->y = QoCanvInt((bbox[1] + bbox[3] + 1) / 2);
    } else if (flags & QO_OFFSET_BOTTOM) {
        o->y = QoCanvInt(bbox[3] + 0.5);
    }
}

// Sorts the corners and derives the integer box in the item header from them. It has to run after
// any change to the corners, the outline width or the outline GC, which is why coords, configure,
// scale and translate all end with it.
void ComputeRectOvalBbox(Qo_Canvas canvas, RectOvalItem *r) {
    // A hidden item gets an all -1 box, and its corners stay in the order they were given.
    if (QoCanvItemHidden(CanvasOf(canvas), &r->header)) {
        r->header.x1 = r->header.y1 = r->header.x2 = r->header.y2 = -1;
        return;
    }
    double width = StateWidth(canvas, r);
    // The swap is stored, not just used here: coordinates 50 40 10 20 are kept, and later
    // reported, as 10 20 50 40. A negative scale factor is also put right this way.
    if (r->bbox[1] > r->bbox[3]) {
        double t = r->bbox[3];
        r->bbox[3] = r->bbox[1];
        r->bbox[1] = t;
    }
    if (r->bbox[0] > r->bbox[2]) {
        double t = r->bbox[2];
        r->bbox[2] = r->bbox[0];
        r->bbox[0] = t;
    }
    // Integer division gives the margin on each side: width 1 gives 2 / 2 = 1, width 4 gives 5 / 2
    // = 2. Without an outline GC nothing extends past the corners.
    int bloat = r->outline.gc == None ? 0 : QoCanvInt(width + 1) / 2;
    // A flat item still occupies one unit, in line with the one-pixel minimum in DisplayRectOval.
    // Only these local values are widened; the stored corners keep their zero size.
    double x2 = r->bbox[2] < r->bbox[0] + 1 ? r->bbox[0] + 1 : r->bbox[2];
    double y2 = r->bbox[3] < r->bbox[1] + 1 ? r->bbox[1] + 1 : r->bbox[3];
    r->header.x1 = QoCanvRound(r->bbox[0]) - bloat;
    r->header.y1 = QoCanvRound(r->bbox[1]) - bloat;
    r->header.x2 = QoCanvRound(x2) + bloat;
    r->header.y2 = QoCanvRound(y2) + bloat;
}

// With no words it returns the four corners as a list; otherwise it sets them from four words or
// from one word holding a list of four. CreateRectOval uses it too, to store the first
// coordinates.
int RectOvalCoords(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                   Kel_Obj *const objv[]) {
    RectOvalItem *r = (RectOvalItem *)itemPtr;
    if (objc == 0) {
        Kel_Obj *list = Kel_NewListObj(0, NULL);
        for (double v : r->bbox) {
            Kel_ListObjAppendElement(NULL, list, Kel_NewDoubleObj(v));
        }
        Kel_SetObjResult(interp, list);
        return KEL_OK;
    }
    Kel_Obj **words = (Kel_Obj **)objv;
    if (objc == 1) {
        // objc is replaced by the list's length, so the count check below covers both forms and
        // reports the number of elements: a list of three says "got 3".
        if (Kel_ListObjGetElements(interp, objv[0], &objc, &words) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    if (objc != 4) {
        char buf[80];
        snprintf(buf, sizeof(buf), "wrong # coordinates: expected 0 or 4, got %d", objc);
        Kel_SetResult(interp, buf, KEL_VOLATILE);
        return KEL_ERROR;
    }
    /* All four are read before any is stored: a bad value changes nothing. */
    double coords[4];
    for (int i = 0; i < 4; i++) {
        if (Qo_CanvasGetCoordFromObj(interp, canvas, words[i], &coords[i]) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    memcpy(r->bbox, coords, sizeof(coords));
    ComputeRectOvalBbox(canvas, r);
    return KEL_OK;
}

// Parses the options, then rebuilds what depends on them: the state flag, the outline GC, the fill
// GC and finally the bounding box. If parsing fails, it returns before the GCs and the box are
// touched.
int ConfigureRectOval(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                      Kel_Obj *const objv[], int flags) {
    RectOvalItem *r = (RectOvalItem *)itemPtr;
    Qo_Window qowin = Qo_CanvasQowin(canvas);
    // The words are Kel_Obj pointers despite the cast; QO_CONFIG_OBJS tells the parser so and must
    // always be passed with them.
    if (Qo_ConfigureWidget(interp, qowin, configSpecs, objc, (const char **)objv, (char *)r,
                           flags | QO_CONFIG_OBJS) != KEL_OK) {
        return KEL_ERROR;
    }
    // Marks an item whose look changes when it becomes active. An active width counts only if it
    // exceeds the normal width, so the default of 0.0 does not set the flag.
    if (r->outline.activeWidth > r->outline.width || r->outline.activeDash.number != 0 ||
        r->outline.activeColor != NULL || r->outline.activeStipple != None ||
        r->activeFillColor != NULL || r->activeFillStipple != None) {
        itemPtr->redraw_flags |= QO_ITEM_STATE_DEPENDANT;
    } else {
        itemPtr->redraw_flags &= ~QO_ITEM_STATE_DEPENDANT;
    }
    ResolveOffset(&r->outline.tsoffset, r->bbox);
    XGCValues gcValues;
    unsigned long mask = (unsigned long)Qo_ConfigOutlineGC(&gcValues, canvas, itemPtr,
                                                           &r->outline);
    GC newGC = None;
    // An empty mask or a zero width leaves newGC as None, which the drawing and hit-test code
    // reads as "no outline".
    if (mask && r->outline.width != 0.0) {
        gcValues.cap_style = CapProjecting;
        mask |= GCCapStyle;
        newGC = Qo_GetGC(qowin, mask, &gcValues);
    }
    if (r->outline.gc != None) {
        Qo_FreeGC(Qo_Display(qowin), r->outline.gc);
    }
    r->outline.gc = newGC;
    // While the item is hidden the previous fill GC is kept; a later configure of the visible item
    // or DeleteRectOval releases it.
    if (!QoCanvItemHidden(CanvasOf(canvas), itemPtr)) {
        XColor *color;
        Pixmap stipple;
        ChooseFill(canvas, r, &color, &stipple);
        newGC = QoCanvFillGC(qowin, color, stipple);
        if (r->fillGC != None) {
            Qo_FreeGC(Qo_Display(qowin), r->fillGC);
        }
        r->fillGC = newGC;
        ResolveOffset(&r->tsoffset, r->bbox);
    }
    // Comes last because the margin around the corners depends on the outline GC and width set
    // above.
    ComputeRectOvalBbox(canvas, r);
    return KEL_OK;
}

// Also serves as the cleanup for a failed create, so it must cope with a record that is only
// initialised and not yet configured.
void DeleteRectOval(Qo_Canvas, Qo_Item *itemPtr, Display *display) {
    RectOvalItem *r = (RectOvalItem *)itemPtr;
    Qo_DeleteOutline(display, &r->outline);
    XColor **colors[3] = {&r->fillColor, &r->activeFillColor, &r->disabledFillColor};
    Pixmap *stipples[3] = {&r->fillStipple, &r->activeFillStipple, &r->disabledFillStipple};
    QoCanvFreeVariants(display, colors, stipples);
    if (r->fillGC != None) {
        Qo_FreeGC(display, r->fillGC);
        r->fillGC = None;
    }
}

int CreateRectOval(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                   Kel_Obj *const objv[]) {
    RectOvalItem *r = (RectOvalItem *)itemPtr;
    // Yields the number of leading words that are coordinates; the words from i onward are
    // options. On a negative result the record has not been filled in yet, so DeleteRectOval must
    // not be called.
    int i = QoCanvCoordWords(interp, canvas, itemPtr, objc, objv, 4, "x1 y1 x2 y2 ?options?");
    if (i < 0) {
        return KEL_ERROR;
    }
    // Every field that DeleteRectOval reads gets a value before the first step that can fail.
    // RectOvalCoords needs this as well, since the box computation looks at outline.gc.
    Qo_CreateOutline(&r->outline);
    r->tsoffset.flags = 0;
    r->tsoffset.x = r->tsoffset.y = 0;
    r->fillColor = r->activeFillColor = r->disabledFillColor = NULL;
    r->fillStipple = r->activeFillStipple = r->disabledFillStipple = None;
    r->fillGC = None;
    // Coordinates go first because configuring resolves the stipple offsets against the corners.
    if (RectOvalCoords(interp, canvas, itemPtr, i, objv) != KEL_OK ||
        ConfigureRectOval(interp, canvas, itemPtr, objc - i, objv + i, 0) != KEL_OK) {
        DeleteRectOval(canvas, itemPtr, Qo_Display(Qo_CanvasQowin(canvas)));
        return KEL_ERROR;
    }
    return KEL_OK;
}

// The unnamed parameters, the region to redraw, are not used: the whole item is drawn each time,
// fill first so that the outline lies on top.
void DisplayRectOval(Qo_Canvas canvas, Qo_Item *itemPtr, Display *display, Drawable drawable,
                     int, int, int, int) {
    RectOvalItem *r = (RectOvalItem *)itemPtr;
    short sx1, sy1, sx2, sy2;
    Qo_CanvasDrawableCoords(canvas, r->bbox[0], r->bbox[1], &sx1, &sy1);
    Qo_CanvasDrawableCoords(canvas, r->bbox[2], r->bbox[3], &sx2, &sy2);
    int x1 = sx1, y1 = sy1, x2 = sx2, y2 = sy2;
    // X draws nothing for a zero-width fill, so a flat item is widened to one pixel.
    if (x2 <= x1) {
        x2 = x1 + 1;
    }
    if (y2 <= y1) {
        y2 = y1 + 1;
    }
    bool isRect = itemPtr->typePtr == &qoRectangleType;
    if (r->fillGC != None) {
        XColor *color;
        Pixmap stipple;
        ChooseFill(canvas, r, &color, &stipple);
        if (stipple != None) {
            int w = 0, h = 0;
            int flags = r->tsoffset.flags;
            // For a centred offset the stipple's middle, not its top left corner, should fall on
            // the resolved point. With x at 16 and a bitmap 8 wide, w is 4 and the pattern starts
            // at 12.
            if (!(flags & QO_OFFSET_INDEX) && (flags & (QO_OFFSET_CENTER | QO_OFFSET_MIDDLE))) {
                Qo_SizeOfBitmap(display, stipple, &w, &h);
                w = (flags & QO_OFFSET_CENTER) ? w / 2 : 0;
                h = (flags & QO_OFFSET_MIDDLE) ? h / 2 : 0;
            }
            r->tsoffset.x -= w;
            r->tsoffset.y -= h;
            Qo_CanvasSetOffset(canvas, r->fillGC, &r->tsoffset);
            // Undoes the shift, so that repeated redraws do not move the stored offset a little
            // further each time.
            r->tsoffset.x += w;
            r->tsoffset.y += h;
        }
        if (isRect) {
            XFillRectangle(display, drawable, r->fillGC, x1, y1, (unsigned)(x2 - x1),
                           (unsigned)(y2 - y1));
        } else {
            // X measures arc angles in 64ths of a degree, so 360 * 64 is the full ellipse.
            XFillArc(display, drawable, r->fillGC, x1, y1, (unsigned)(x2 - x1),
                     (unsigned)(y2 - y1), 0, 360 * 64);
        }
        // Puts the stipple origin back to zero, so the GC does not carry this item's offset into
        // its next use.
        if (stipple != None) {
            XSetTSOrigin(display, r->fillGC, 0, 0);
        }
    }
    if (r->outline.gc != None) {
        // Adapts the GC to the item's present state; Qo_ResetOutlineGC below must follow on every
        // path to undo it.
        Qo_ChangeOutlineGC(canvas, itemPtr, &r->outline);
        if (isRect) {
            /* A closed line, so that the outline's width, dashes and stipple apply; its
             * projecting caps fill the corners. */
            XPoint corners[5] = {{(short)x1, (short)y1}, {(short)x2, (short)y1},
                                 {(short)x2, (short)y2}, {(short)x1, (short)y2},
                                 {(short)x1, (short)y1}};
            XDrawLines(display, drawable, r->outline.gc, corners, 5, CoordModeOrigin);
        } else {
            XDrawArc(display, drawable, r->outline.gc, x1, y1, (unsigned)(x2 - x1),
                     (unsigned)(y2 - y1), 0, 360 * 64);
        }
        Qo_ResetOutlineGC(canvas, itemPtr, &r->outline);
    }
}

// Returns 0 for a point on the item, otherwise the distance to its nearest painted edge. A point
// in the hole of an unfilled rectangle is measured to the inner edge of the outline.
double RectToPoint(Qo_Canvas canvas, Qo_Item *itemPtr, double *pointPtr) {
    RectOvalItem *r = (RectOvalItem *)itemPtr;
    double width = StateWidth(canvas, r);
    double x1 = r->bbox[0], y1 = r->bbox[1], x2 = r->bbox[2], y2 = r->bbox[3];
    // The outline is centred on the corners' edges, so half its width lies outside them.
    if (r->outline.gc != None) {
        double inc = width / 2.0;
        x1 -= inc;
        y1 -= inc;
        x2 += inc;
        y2 += inc;
    }
    if (pointPtr[0] >= x1 && pointPtr[0] < x2 && pointPtr[1] >= y1 && pointPtr[1] < y2) {
        // An item with neither fill nor outline counts as solid here, so it can still be hit.
        if (r->fillGC != None || r->outline.gc == None) {
            return 0.0;
        }
        // Takes the distance to the nearest outer edge, then subtracts the outline's width. For
        // corners 0 0 100 100, width 4 and point 50,30, the outer top edge is at -2, so 32 - 4 =
        // 28. A negative result means the point is on the outline itself.
        double xDiff = pointPtr[0] - x1;
        double tmp = x2 - pointPtr[0];
        if (tmp < xDiff) xDiff = tmp;
        double yDiff = pointPtr[1] - y1;
        tmp = y2 - pointPtr[1];
        if (tmp < yDiff) yDiff = tmp;
        if (yDiff < xDiff) xDiff = yDiff;
        xDiff -= width;
        return xDiff < 0.0 ? 0.0 : xDiff;
    }
    // An axis on which the point lies within the rectangle's span adds 0, so beside an edge this
    // is the straight distance and off a corner the diagonal one.
    double xDiff = 0, yDiff = 0;
    if (pointPtr[0] < x1) {
        xDiff = x1 - pointPtr[0];
    } else if (pointPtr[0] > x2) {
        xDiff = pointPtr[0] - x2;
    }
    if (pointPtr[1] < y1) {
        yDiff = y1 - pointPtr[1];
    } else if (pointPtr[1] > y2) {
        yDiff = pointPtr[1] - y2;
    }
    return hypot(xDiff, yDiff);
}

double OvalToPoint(Qo_Canvas canvas, Qo_Item *itemPtr, double *pointPtr) {
    RectOvalItem *r = (RectOvalItem *)itemPtr;
    double width = r->outline.gc != None ? StateWidth(canvas, r) : 0.0;
    // As in RectToPoint, an oval without an outline is treated as filled even if it has no fill.
    int filled = r->outline.gc == None || r->fillGC != None;
    return QoOvalToPoint(r->bbox, width, filled, pointPtr);
}

// Returns -1 if the area misses the item, 1 if it encloses it with its outline, and 0 if they
// overlap. Touching edges count as a miss: with a left side at 10 and width 2, an area ending at x
// 9 is outside.
int RectToArea(Qo_Canvas canvas, Qo_Item *itemPtr, double *rectPtr) {
    RectOvalItem *r = (RectOvalItem *)itemPtr;
    double half = r->outline.gc != None ? StateWidth(canvas, r) / 2.0 : 0.0;
    const double *b = r->bbox;
    if (rectPtr[2] <= b[0] - half || rectPtr[0] >= b[2] + half || rectPtr[3] <= b[1] - half ||
        rectPtr[1] >= b[3] + half) {
        return -1;
    }
    // An area lying wholly in the hole of an unfilled rectangle touches nothing painted, so it is
    // outside too.
    if (r->fillGC == None && r->outline.gc != None && rectPtr[0] >= b[0] + half &&
        rectPtr[1] >= b[1] + half && rectPtr[2] <= b[2] - half && rectPtr[3] <= b[3] - half) {
        return -1;
    }
    if (rectPtr[0] <= b[0] - half && rectPtr[1] <= b[1] - half && rectPtr[2] >= b[2] + half &&
        rectPtr[3] >= b[3] + half) {
        return 1;
    }
    return 0;
}

int OvalToArea(Qo_Canvas canvas, Qo_Item *itemPtr, double *rectPtr) {
    RectOvalItem *r = (RectOvalItem *)itemPtr;
    double half = r->outline.gc != None ? StateWidth(canvas, r) / 2.0 : 0.0;
    double oval[4] = {r->bbox[0] - half, r->bbox[1] - half, r->bbox[2] + half,
                      r->bbox[3] + half};
    int result = QoOvalToArea(oval, rectPtr);
    // QoOvalToArea treats the oval as solid, so an overlap with an unfilled one may lie entirely
    // in its hole. An ellipse is convex: if all four corners of the area are within the inner
    // ellipse, the whole area is.
    if (result == 0 && r->outline.gc != None && r->fillGC == None) {
        double cx = (r->bbox[0] + r->bbox[2]) / 2.0, cy = (r->bbox[1] + r->bbox[3]) / 2.0;
        double rx = (r->bbox[2] - r->bbox[0]) / 2.0 - half;
        double ry = (r->bbox[3] - r->bbox[1]) / 2.0 - half;
        const double corners[4][2] = {{rectPtr[0], rectPtr[1]},
                                      {rectPtr[2], rectPtr[1]},
                                      {rectPtr[0], rectPtr[3]},
                                      {rectPtr[2], rectPtr[3]}};
        for (const auto &c : corners) {
            // Scaled to a unit circle. For an oval from 10 to 90 on both axes with width 4, the
            // inner radii are 38; a corner at 70,70 gives 2 * (20 / 38)^2, about 0.55, which is
            // inside.
            double dx = (c[0] - cx) / rx, dy = (c[1] - cy) / ry;
            // Written as a negation so that NaN, which a zero radius can produce, counts as not
            // inside and leaves the result at 0.
            if (!(dx * dx + dy * dy < 1.0)) {
                return 0;
            }
        }
        return -1;
    }
    return result;
}

// Builds the path text once and emits it up to twice, for the fill and for the outline, because
// painting a path in PostScript consumes it.
int RectOvalToPostscript(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int) {
    RectOvalItem *r = (RectOvalItem *)itemPtr;
    double y1 = Qo_CanvasPsY(canvas, r->bbox[1]);
    double y2 = Qo_CanvasPsY(canvas, r->bbox[3]);
    char path[500];
    if (itemPtr->typePtr == &qoRectangleType) {
        snprintf(path, sizeof(path),
                 "%.15g %.15g moveto %.15g 0 rlineto 0 %.15g rlineto %.15g 0 rlineto closepath\n",
                 r->bbox[0], y1, r->bbox[2] - r->bbox[0], y2 - y1, r->bbox[0] - r->bbox[2]);
    } else {
        // Draws a unit circle under a scaled matrix. The old matrix is put back before anything is
        // stroked; otherwise the outline would be stretched along with the circle. The vertical
        // radius is y1 - y2 because Qo_CanvasPsY turns the y axis over.
        snprintf(path, sizeof(path),
                 "matrix currentmatrix\n%.15g %.15g translate %.15g %.15g scale 1 0 moveto 0 0 "
                 "1 0 360 arc\nsetmatrix\n",
                 (r->bbox[0] + r->bbox[2]) / 2, (y1 + y2) / 2, (r->bbox[2] - r->bbox[0]) / 2,
                 (y1 - y2) / 2);
    }
    XColor *color;
    Pixmap stipple;
    XColor *const outlineColors[3] = {r->outline.color, r->outline.activeColor,
                                      r->outline.disabledColor};
    // Only the outline's colour is wanted here; the empty stipples just satisfy the shared
    // chooser, and Qo_CanvasPsOutline receives the whole outline record.
    const Pixmap noStipples[3] = {None, None, None};
    XColor *outlineColor;
    Pixmap unused;
    QoCanvChooseByState(CanvasOf(canvas), itemPtr, outlineColors, noStipples, &outlineColor,
                        &unused);
    ChooseFill(canvas, r, &color, &stipple);
    if (color != NULL) {
        Kel_AppendResult(interp, path, (char *)NULL);
        if (Qo_CanvasPsColor(interp, canvas, color) != KEL_OK) {
            return KEL_ERROR;
        }
        if (stipple != None) {
            Kel_AppendResult(interp, "clip ", (char *)NULL);
            if (Qo_CanvasPsStipple(interp, canvas, stipple) != KEL_OK) {
                return KEL_ERROR;
            }
            // The stipple is painted through a clip to the interior, which would cut off the outer
            // half of the outline. Restoring the graphics state removes that clip; this relies on
            // a gsave already being in effect.
            if (outlineColor != NULL) {
                Kel_AppendResult(interp, "grestore gsave\n", (char *)NULL);
            }
        } else {
            Kel_AppendResult(interp, "fill\n", (char *)NULL);
        }
    }
    if (outlineColor != NULL) {
        // Mitred joins and projecting caps, to match the square corners drawn on the screen.
        Kel_AppendResult(interp, path, "0 setlinejoin 2 setlinecap\n", (char *)NULL);
        if (Qo_CanvasPsOutline(canvas, itemPtr, &r->outline) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

// Moves each corner to the origin plus its scaled distance from it: with origin 10 and factor 2,
// 15 becomes 20. The outline's width is not scaled.
void ScaleRectOval(Qo_Canvas canvas, Qo_Item *itemPtr, double originX, double originY,
                   double scaleX, double scaleY) {
    RectOvalItem *r = (RectOvalItem *)itemPtr;
    r->bbox[0] = originX + scaleX * (r->bbox[0] - originX);
    r->bbox[1] = originY + scaleY * (r->bbox[1] - originY);
    r->bbox[2] = originX + scaleX * (r->bbox[2] - originX);
    r->bbox[3] = originY + scaleY * (r->bbox[3] - originY);
    ComputeRectOvalBbox(canvas, r);
}

void TranslateRectOval(Qo_Canvas canvas, Qo_Item *itemPtr, double deltaX, double deltaY) {
    RectOvalItem *r = (RectOvalItem *)itemPtr;
    r->bbox[0] += deltaX;
    r->bbox[1] += deltaY;
    r->bbox[2] += deltaX;
    r->bbox[3] += deltaY;
    ComputeRectOvalBbox(canvas, r);
}

} // namespace

extern "C" {

// Shares its record, option table and most callbacks with qoOvalType; only the name and the point
// and area tests differ. The shared drawing and PostScript code compares typePtr with this
// record's address to recognise a rectangle.
Qo_ItemType qoRectangleType = {
    "rectangle",     (int)sizeof(RectOvalItem), CreateRectOval,   configSpecs,
    ConfigureRectOval, RectOvalCoords,         DeleteRectOval,   DisplayRectOval,
    QO_CONFIG_OBJS,  RectToPoint,               RectToArea,       RectOvalToPostscript,
    ScaleRectOval,   TranslateRectOval,         NULL,             NULL,
    NULL,            NULL,                      NULL,             NULL,
    NULL,            0,                         NULL,             NULL};

Qo_ItemType qoOvalType = {
    "oval",          (int)sizeof(RectOvalItem), CreateRectOval,   configSpecs,
    ConfigureRectOval, RectOvalCoords,         DeleteRectOval,   DisplayRectOval,
    QO_CONFIG_OBJS,  OvalToPoint,               OvalToArea,       RectOvalToPostscript,
    ScaleRectOval,   TranslateRectOval,         NULL,             NULL,
    NULL,            NULL,                      NULL,             NULL,
    NULL,            0,                         NULL,             NULL};

} // extern "C"
