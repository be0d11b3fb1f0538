/* The polygon item type: a closed, optionally smoothed figure with a fill and an outline,
 * and QoFillPolygon, which line arrowheads use too. */
#include "qoCanvInt.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Holds one polygon's state. Most functions below work from numPoints, autoClosed and coordPtr:
// the user's own points number numPoints - autoClosed, and index arithmetic and coordinate queries
// go by that count, while drawing and hit tests go by numPoints. The two GCs double as switches: a
// fillGC or outline.gc of None means that part is not painted. Any change to coordinates, options
// or GCs has to end in ComputePolygonBbox, which refreshes both the bounding box and the stipple
// offsets.
struct PolygonItem {
    // Must stay the first member, because the item procedures cast a Qo_Item pointer straight to
    // PolygonItem.
    Qo_Item header;
    Qo_Outline outline;
    int numPoints;       /* the closing point included when it was added */
    int pointsAllocated;
    double *coordPtr;    /* room for one point more than given */
    int joinStyle;
    // For the index and side forms, x and y are derived values that ComputePolygonBbox works out
    // again whenever the figure changes.
    Qo_TSOffset tsoffset;
    XColor *fillColor;
    XColor *activeFillColor;
    XColor *disabledFillColor;
    Pixmap fillStipple;
    Pixmap activeFillStipple;
    Pixmap disabledFillStipple;
    GC fillGC;
    // NULL means straight edges.
    const Qo_SmoothMethod *smooth;
    // ConfigurePolygon holds this within 1 to 100.
    int splineSteps;
    // Exactly 0 or 1, since it is subtracted from numPoints. It is 0 when the user's last point
    // already equals the first, or when there are fewer than two points.
    int autoClosed;
};

Qo_CustomOption stateOption = {QoStateParseProc, QoStatePrintProc, (ClientData)2};
Qo_CustomOption tagsOption = {Qo_CanvasTagsParseProc, Qo_CanvasTagsPrintProc, NULL};
Qo_CustomOption dashOption = {QoCanvasDashParseProc, QoCanvasDashPrintProc, NULL};
Qo_CustomOption offsetOption = {QoOffsetParseProc, QoOffsetPrintProc,
                                (ClientData)(QO_OFFSET_RELATIVE | QO_OFFSET_INDEX)};
Qo_CustomOption pixelOption = {QoPixelParseProc, QoPixelPrintProc, NULL};
Qo_CustomOption smoothOption = {QoSmoothParseProc, QoSmoothPrintProc, NULL};

#define OFF(field) ((int)offsetof(PolygonItem, field))
#define NUL QO_CONFIG_NULL_OK
#define DSD QO_CONFIG_DONT_SET_DEFAULT
// The "12" and "round" defaults flagged DSD repeat what CreatePolygon stores by hand in
// splineSteps and joinStyle, so a change to one needs the same change to the other.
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
    {QO_CONFIG_COLOR, "-fill", NULL, NULL, "black", OFF(fillColor), NUL, NULL},
    {QO_CONFIG_JOIN_STYLE, "-joinstyle", NULL, NULL, "round", OFF(joinStyle), DSD, NULL},
    {QO_CONFIG_CUSTOM, "-offset", NULL, NULL, "0,0", OFF(tsoffset), 0, &offsetOption},
    {QO_CONFIG_COLOR, "-outline", NULL, NULL, NULL, OFF(outline.color), NUL, NULL},
    {QO_CONFIG_CUSTOM, "-outlineoffset", NULL, NULL, "0,0", OFF(outline.tsoffset), 0,
     &offsetOption},
    {QO_CONFIG_BITMAP, "-outlinestipple", NULL, NULL, NULL, OFF(outline.stipple), NUL, NULL},
    {QO_CONFIG_CUSTOM, "-smooth", NULL, NULL, "0", OFF(smooth), DSD, &smoothOption},
    {QO_CONFIG_INT, "-splinesteps", NULL, NULL, "12", OFF(splineSteps), DSD, NULL},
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

// The bounding box, display, hit tests and PostScript all take their width from here, so that they
// agree on the outline for the item's present state.
double StateWidth(Qo_Canvas canvas, PolygonItem *p) {
    return QoCanvStateWidth(CanvasOf(canvas), &p->header, &p->outline);
}

// Both arrays run normal, active, disabled. ChooseOutline uses the same order, and colour and
// stipple must keep it in step because QoCanvChooseByState gets them side by side.
void ChooseFill(Qo_Canvas canvas, PolygonItem *p, XColor **colorPtr, Pixmap *stipplePtr) {
    XColor *const colors[3] = {p->fillColor, p->activeFillColor, p->disabledFillColor};
    const Pixmap stipples[3] = {p->fillStipple, p->activeFillStipple, p->disabledFillStipple};
    QoCanvChooseByState(CanvasOf(canvas), &p->header, colors, stipples, colorPtr, stipplePtr);
}

void ChooseOutline(Qo_Canvas canvas, PolygonItem *p, XColor **colorPtr, Pixmap *stipplePtr) {
    XColor *const colors[3] = {p->outline.color, p->outline.activeColor,
                               p->outline.disabledColor};
    const Pixmap stipples[3] = {p->outline.stipple, p->outline.activeStipple,
                                p->outline.disabledStipple};
    QoCanvChooseByState(CanvasOf(canvas), &p->header, colors, stipples, colorPtr, stipplePtr);
}

/* Resolves a stipple offset: in the index form the point at that coordinate index, reduced
 * modulo the given count ("end" being that count); side forms from the item's box. */
void ResolveOffset(Qo_TSOffset *o, const Qo_Item *box, const double *coords, int modulus) {
    if (o->flags & QO_OFFSET_INDEX) {
        if (coords == NULL) {
            return;
        }
        long long index = 0;
        if (modulus > 0) {
            // With a modulus of 8, index 5 stays 5 and is then rounded down to 4, giving the point
            // at coords[4] and coords[5]. "end" becomes 8, which wraps to 0, the first point. A
            // modulus of 0 leaves the index at 0, so a lone point still resolves.
            index = o->flags == INT_MAX ? (long long)modulus
                                        : (long long)(o->flags & ~QO_OFFSET_INDEX);
            index %= modulus;
            if (index < 0) {
                index += modulus;
            }
            index &= ~1LL;
        }
        o->x = QoCanvInt(coords[index] + 0.5);
        o->y = QoCanvInt(coords[index + 1] + 0.5);
        return;
    }
    // The side forms read the item's box, so the caller must have put the points into it first.
    QoCanvSideOffset(o, box);
}

// A corner too sharp for a mitre makes QoGetMiterPoints return 0, and then the box is left as it
// is. WalkEdges treats such a corner as a bevel.
void IncludeMiter(Qo_Item *itemPtr, double *p1, double *p2, double *p3, double width) {
    double miter[4];
    if (QoGetMiterPoints(p1, p2, p3, width, miter, miter + 2)) {
        QoIncludePoint(itemPtr, miter);
        QoIncludePoint(itemPtr, miter + 2);
    }
}

// The order matters. The box is first built from the bare points, the stipple offsets are resolved
// against it, and only then is it widened for the outline and mitres; resolving later would shift
// side-anchored stipples with the line width. It reads outline.gc, so the GC must be up to date
// before the call.
void ComputePolygonBbox(Qo_Canvas canvas, PolygonItem *p) {
    Qo_Item *itemPtr = &p->header;
    if (p->coordPtr == NULL || p->numPoints < 1 ||
        QoCanvItemHidden(CanvasOf(canvas), itemPtr)) {
        // A hidden or empty item gets -1 in all four edges rather than a stale box.
        itemPtr->x1 = itemPtr->y1 = itemPtr->x2 = itemPtr->y2 = -1;
        return;
    }
    double width = StateWidth(canvas, p);
    double *coords = p->coordPtr;
    QoCanvStartBox(itemPtr, coords);
    // The last point is left out because PolygonCoords and PolygonInsert make it a repeat of the
    // first, which already started the box.
    for (int i = 1; i < p->numPoints - 1; i++) {
        QoIncludePoint(itemPtr, coords + 2 * i);
    }
    // The added closing point is not counted: a triangle given as three points has numPoints 4 and
    // autoClosed 1, so indices wrap at 6.
    int count = 2 * (p->numPoints - p->autoClosed);
    ResolveOffset(&p->tsoffset, itemPtr, coords, count < 0 ? 0 : count);
    if (p->outline.gc != None) {
        ResolveOffset(&p->outline.tsoffset, itemPtr, coords, 2 * (p->numPoints - 1));
        QoCanvGrowBox(itemPtr, QoCanvInt((width + 1.5) / 2));
        if (p->joinStyle == JoinMiter) {
            int n = p->numPoints;
            // The corner at point 0 joins the last edge to the first, so its neighbour is point n
            // - 2, the one before the closing point. For a triangle with n at 4 that is point 2.
            // The loop below then covers corners 1 to n - 2.
            if (n > 3) {
                IncludeMiter(itemPtr, coords + 2 * n - 4, coords, coords + 2, width);
            }
            for (int i = 1; i < n - 1; i++) {
                IncludeMiter(itemPtr, coords + 2 * i - 2, coords + 2 * i, coords + 2 * i + 2,
                             width);
            }
        }
    }
    QoCanvGrowBox(itemPtr, 1);
}

/* Reads coordinate words into a new array with room for the closing point. */
int PolygonCoords(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                  Kel_Obj *const objv[]) {
    PolygonItem *p = (PolygonItem *)itemPtr;
    if (objc == 0) {
        Kel_Obj *list = Kel_NewListObj(0, NULL);
        // Only the user's own coordinates are reported, so reading them and setting them again
        // does not turn the added point into a given one.
        for (int i = 0; i < 2 * (p->numPoints - p->autoClosed); i++) {
            Kel_ListObjAppendElement(NULL, list, Kel_NewDoubleObj(p->coordPtr[i]));
        }
        Kel_SetObjResult(interp, list);
        return KEL_OK;
    }
    Kel_Obj **words = (Kel_Obj **)objv;
    // A single word is taken as a list, and objc and words are redirected to its elements. An
    // empty list therefore passes through with objc at 0 and leaves an item without points, unlike
    // a call without words, which is a query.
    if (objc == 1 && Kel_ListObjGetElements(interp, objv[0], &objc, &words) != KEL_OK) {
        return KEL_ERROR;
    }
    if (objc & 1) {
        Kel_SetResult(interp, (char *)"odd number of coordinates specified for polygon",
                      KEL_STATIC);
        return KEL_ERROR;
    }
    /* Read into a new array first, so that a bad value changes nothing. */
    double *coords = (double *)ckalloc((unsigned)(objc + 2) * sizeof(double));
    for (int i = objc - 1; i >= 0; i--) {
        if (Qo_CanvasGetCoordFromObj(interp, canvas, words[i], &coords[i]) != KEL_OK) {
            ckfree(coords);
            return KEL_ERROR;
        }
    }
    if (p->coordPtr != NULL) {
        ckfree(p->coordPtr);
    }
    p->coordPtr = coords;
    p->pointsAllocated = objc / 2 + 1;
    p->numPoints = objc / 2;
    p->autoClosed = 0;
    // Given 0 0 10 0 10 10, the last point differs from the first, so 0 0 is appended, numPoints
    // becomes 4 and autoClosed 1. Given 0 0 10 0 10 10 0 0, nothing is added: numPoints is also 4
    // but autoClosed stays 0. Two distinct points become three, so a line counts as a figure of 3
    // points, while two equal points stay at 2 and are treated as a dot.
    if (p->numPoints >= 2 &&
        (coords[objc - 2] != coords[0] || coords[objc - 1] != coords[1])) {
        p->autoClosed = 1;
        p->numPoints++;
        coords[objc] = coords[0];
        coords[objc + 1] = coords[1];
    }
    ComputePolygonBbox(canvas, p);
    return KEL_OK;
}

int ConfigurePolygon(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                     Kel_Obj *const objv[], int flags) {
    PolygonItem *p = (PolygonItem *)itemPtr;
    Qo_Window qowin = Qo_CanvasQowin(canvas);
    if (Qo_ConfigureWidget(interp, qowin, configSpecs, objc, (const char **)objv, (char *)p,
                           flags | QO_CONFIG_OBJS) != KEL_OK) {
        return KEL_ERROR;
    }
    // An active width counts only when it exceeds the normal one: with -width 3, an -activewidth
    // of 2 does not set the flag, but 4 does.
    if (p->outline.activeWidth > p->outline.width || p->outline.activeDash.number != 0 ||
        p->outline.activeColor != NULL || p->outline.activeStipple != None ||
        p->activeFillColor != NULL || p->activeFillStipple != None) {
        itemPtr->redraw_flags |= QO_ITEM_STATE_DEPENDANT;
    } else {
        itemPtr->redraw_flags &= ~QO_ITEM_STATE_DEPENDANT;
    }
    // While the item is hidden its GCs are left as they were; the box below is still recomputed
    // and comes out as -1.
    if (!QoCanvItemHidden(CanvasOf(canvas), itemPtr)) {
        XGCValues gcValues;
        unsigned long mask = (unsigned long)Qo_ConfigOutlineGC(&gcValues, canvas, itemPtr,
                                                               &p->outline);
        GC newGC = None;
        // A zero mask means there is no outline to draw, and newGC stays None. The cap and join
        // bits may only be added after this test, or every polygon would get an outline GC.
        if (mask) {
            gcValues.cap_style = CapRound;
            gcValues.join_style = p->joinStyle;
            mask |= GCCapStyle | GCJoinStyle;
            newGC = Qo_GetGC(qowin, mask, &gcValues);
        }
        if (p->outline.gc != None) {
            Qo_FreeGC(Qo_Display(qowin), p->outline.gc);
        }
        p->outline.gc = newGC;
        XColor *color;
        Pixmap stipple;
        ChooseFill(canvas, p, &color, &stipple);
        newGC = QoCanvFillGC(qowin, color, stipple);
        if (p->fillGC != None) {
            Qo_FreeGC(Qo_Display(qowin), p->fillGC);
        }
        p->fillGC = newGC;
    }
    if (p->splineSteps < 1) {
        p->splineSteps = 1;
    } else if (p->splineSteps > 100) {
        p->splineSteps = 100;
    }
    ComputePolygonBbox(canvas, p);
    return KEL_OK;
}

// CreatePolygon also calls this on an item that is only partly set up, so it copes with a NULL
// coordPtr and a fillGC of None, and resets both after freeing them.
void DeletePolygon(Qo_Canvas, Qo_Item *itemPtr, Display *display) {
    PolygonItem *p = (PolygonItem *)itemPtr;
    Qo_DeleteOutline(display, &p->outline);
    if (p->coordPtr != NULL) {
        ckfree(p->coordPtr);
        p->coordPtr = NULL;
    }
    XColor **colors[3] = {&p->fillColor, &p->activeFillColor, &p->disabledFillColor};
    Pixmap *stipples[3] = {&p->fillStipple, &p->activeFillStipple, &p->disabledFillStipple};
    QoCanvFreeVariants(display, colors, stipples);
    if (p->fillGC != None) {
        Qo_FreeGC(display, p->fillGC);
        p->fillGC = None;
    }
}

// Each field gets a definite value before anything can fail, because the error path runs
// DeletePolygon on the item and the parsing leaves some defaults to be set here. The leading words
// that look like coordinates go to PolygonCoords and the rest to ConfigurePolygon, which
// recomputes the box once the options are known.
int CreatePolygon(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                  Kel_Obj *const objv[]) {
    PolygonItem *p = (PolygonItem *)itemPtr;
    Qo_CreateOutline(&p->outline);
    p->numPoints = p->pointsAllocated = 0;
    p->coordPtr = NULL;
    p->joinStyle = JoinRound;
    p->tsoffset.flags = 0;
    p->tsoffset.x = p->tsoffset.y = 0;
    p->fillColor = p->activeFillColor = p->disabledFillColor = NULL;
    p->fillStipple = p->activeFillStipple = p->disabledFillStipple = None;
    p->fillGC = None;
    p->smooth = NULL;
    p->splineSteps = 12;
    p->autoClosed = 0;
    int i = QoCanvLeadingCoords(objc, objv);
    // With no leading coordinates PolygonCoords must be skipped, as it would take a count of 0 for
    // a query and write a list into the result.
    if ((i > 0 && PolygonCoords(interp, canvas, itemPtr, i, objv) != KEL_OK) ||
        ConfigurePolygon(interp, canvas, itemPtr, objc - i, objv + i, 0) != KEL_OK) {
        DeletePolygon(canvas, itemPtr, Qo_Display(Qo_CanvasQowin(canvas)));
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Gives the points of the figure as drawn, smoothed if need be. The result may not be the caller's
// own to free, so it goes back through FreePoints with the same stackBuf. stackPoints counts
// points, not doubles: the callers' 400 doubles are 200 points.
int FigurePoints(Qo_Canvas canvas, PolygonItem *p, double *stackBuf, int stackPoints,
                 double **pointsPtr) {
    return QoCanvSmoothPoints(canvas, p->smooth, p->coordPtr, p->numPoints, p->splineSteps,
                              stackBuf, stackPoints, pointsPtr);
}

void FreePoints(PolygonItem *p, double *stackBuf, double *points) {
    QoCanvFreePoints(points, stackBuf, p->coordPtr);
}

// Chooses between three ways of drawing: a dot for one or two points, straight edges through
// QoFillPolygon, and a smoothed figure. Offsets put into the GCs for this item are taken out again
// at the end, so every path must reach the closing lines.
void DisplayPolygon(Qo_Canvas canvas, Qo_Item *itemPtr, Display *display, Drawable drawable,
                    int, int, int, int) {
    PolygonItem *p = (PolygonItem *)itemPtr;
    // A dot is drawn with the outline GC, so with fewer than three points a fill alone shows
    // nothing.
    if ((p->fillGC == None && p->outline.gc == None) || p->numPoints < 1 ||
        (p->numPoints < 3 && p->outline.gc == None)) {
        return;
    }
    double width = StateWidth(canvas, p);
    XColor *color;
    Pixmap stipple;
    ChooseFill(canvas, p, &color, &stipple);
    bool stippled = stipple != None && p->fillGC != None;
    if (stippled) {
        int w = 0, h = 0;
        int flags = p->tsoffset.flags;
        // The centre and middle anchors name where the bitmap's middle goes, so its origin moves
        // back by half its size: a 16 pixel wide bitmap centred on 100 starts at 92. The index
        // form is not shifted.
        if (!(flags & QO_OFFSET_INDEX) && (flags & (QO_OFFSET_CENTER | QO_OFFSET_MIDDLE))) {
            Qo_SizeOfBitmap(display, stipple, &w, &h);
            w = (flags & QO_OFFSET_CENTER) ? w / 2 : 0;
            h = (flags & QO_OFFSET_MIDDLE) ? h / 2 : 0;
        }
        p->tsoffset.x -= w;
        p->tsoffset.y -= h;
        Qo_CanvasSetOffset(canvas, p->fillGC, &p->tsoffset);
        // The shift served only this call. Left in place, it would push the stipple further with
        // each redraw.
        p->tsoffset.x += w;
        p->tsoffset.y += h;
    }
    // Paired with Qo_ResetOutlineGC below; the drawing in between must not return early.
    Qo_ChangeOutlineGC(canvas, itemPtr, &p->outline);
    if (p->numPoints < 3) {
        short x, y;
        int w = QoCanvInt(width + 0.5);
        if (w < 1) {
            w = 1;
        }
        Qo_CanvasDrawableCoords(canvas, p->coordPtr[0], p->coordPtr[1], &x, &y);
        // X measures arcs in 64ths of a degree, so 64 * 360 is a full circle. With w at 5, the dot
        // starts 2 pixels left of and above the point and is 6 across.
        XFillArc(display, drawable, p->outline.gc, x - w / 2, y - w / 2, (unsigned)(w + 1),
                 (unsigned)(w + 1), 0, 64 * 360);
    } else if (p->smooth == NULL || p->numPoints < 4) {
        // Smoothing needs at least 4 points, which is a triangle with its closing point; anything
        // smaller is drawn straight.
        QoFillPolygon(canvas, p->coordPtr, p->numPoints, display, drawable, p->fillGC,
                      p->outline.gc);
    } else {
        XPoint staticPoints[200];
        // Called without coordinates or output arrays, coordProc just reports how many points to
        // make room for. The second call fills the array and returns the count to draw, which
        // replaces the first.
        int n = p->smooth->coordProc(canvas, NULL, p->numPoints, p->splineSteps, NULL, NULL);
        XPoint *points =
            n <= 200 ? staticPoints : (XPoint *)ckalloc((unsigned)n * sizeof(XPoint));
        n = p->smooth->coordProc(canvas, p->coordPtr, p->numPoints, p->splineSteps, points,
                                 NULL);
        if (p->fillGC != None) {
            XFillPolygon(display, drawable, p->fillGC, points, n, Complex, CoordModeOrigin);
        }
        if (p->outline.gc != None) {
            XDrawLines(display, drawable, p->outline.gc, points, n, CoordModeOrigin);
        }
        if (points != staticPoints) {
            ckfree(points);
        }
    }
    Qo_ResetOutlineGC(canvas, itemPtr, &p->outline);
    if (stippled) {
        // Clears the tile origin set above, so that this item's offset does not linger in the GC.
        XSetTSOrigin(display, p->fillGC, 0, 0);
    }
}

/* The state of a walk along a wide outline: the current edge's quadrilateral (corners 0 to 3
 * and corner 0 again) and whether the last mitre was refused. */
struct EdgeWalk {
    // Corners 0 and 1 stand at the edge's start, 2 and 3 at its end. The values carry over from
    // one edge to the next, and WalkEdges relies on that for mitres and wedges.
    double poly[10];
    bool changedMiterToBevel;
};

/* Builds the quadrilateral of the edge from coordPtr; first and last say which edge it is.
 * When a bevel wedge precedes it, *wedge is set and the wedge stands in poly. The callback
 * classifies each shape; a non-zero return from it ends the walk. */
template <typename Test>
int WalkEdges(double *points, int n, double width, int joinStyle, double radius, Test test) {
    EdgeWalk w;
    w.changedMiterToBevel = false;
    double *coordPtr = points;
    // Here count is the number of points left, the edge's start included: it equals n on the first
    // edge and 2 on the last, giving n - 1 edges.
    for (int count = n; count >= 2; count--, coordPtr += 2) {
        // Round joins are covered by a circle at the start of each edge. The final point gets none
        // of its own, since in a closed figure it repeats the first.
        if (joinStyle == JoinRound) {
            double oval[4] = {coordPtr[0] - radius, coordPtr[1] - radius, coordPtr[0] + radius,
                              coordPtr[1] + radius};
            int r = test(oval, true);
            if (r) {
                return r;
            }
        }
        double *poly = w.poly;
        if (count == n) {
            QoGetButtPoints(coordPtr + 2, coordPtr, width, 0, poly, poly + 2);
        } else if (joinStyle == JoinMiter && !w.changedMiterToBevel) {
            // The mitred end of the last edge is the start of this one. The two corners swap
            // places, 3 to 0 and 2 to 1, because the shape is traced around its rim and would
            // otherwise cross itself.
            poly[0] = poly[6];
            poly[1] = poly[7];
            poly[2] = poly[4];
            poly[3] = poly[5];
        } else {
            QoGetButtPoints(coordPtr + 2, coordPtr, width, 0, poly, poly + 2);
            if (joinStyle == JoinBevel || w.changedMiterToBevel) {
                // At this moment poly holds the new edge's start corners in 0 to 3 and still has
                // the previous edge's end corners in 4 to 7, and together they bound the bevel
                // wedge. It must be tested before the code below overwrites the end corners.
                poly[8] = poly[0];
                poly[9] = poly[1];
                int r = test(poly, false);
                if (r) {
                    return r;
                }
                // The refusal concerned one corner only; with the flag cleared, the next corner
                // may be mitred again.
                w.changedMiterToBevel = false;
            }
        }
        if (count == 2) {
            QoGetButtPoints(coordPtr, coordPtr + 2, width, 0, poly + 4, poly + 6);
        } else if (joinStyle == JoinMiter) {
            // Reading coordPtr + 4 is in bounds because the last edge, with count at 2, took the
            // branch above.
            if (QoGetMiterPoints(coordPtr, coordPtr + 2, coordPtr + 4, width, poly + 4,
                                 poly + 6) == 0) {
                w.changedMiterToBevel = true;
                QoGetButtPoints(coordPtr, coordPtr + 2, width, 0, poly + 4, poly + 6);
            }
        } else {
            QoGetButtPoints(coordPtr, coordPtr + 2, width, 0, poly + 4, poly + 6);
        }
        poly[8] = poly[0];
        poly[9] = poly[1];
        int r = test(poly, false);
        if (r) {
            return r;
        }
    }
    return 0;
}

// Measures to the figure first, then lets the outline bring the distance down, to 0 at the least.
// The fill GC is not consulted, so a polygon without a fill is measured like a filled one.
double PolygonToPoint(Qo_Canvas canvas, Qo_Item *itemPtr, double *pointPtr) {
    PolygonItem *p = (PolygonItem *)itemPtr;
    if (p->numPoints < 1 || p->coordPtr == NULL) {
        // A huge distance, so that an item without points does not win a search for the nearest.
        return 1.0e36;
    }
    double width = StateWidth(canvas, p);
    double radius = width / 2.0;
    double stackBuf[400];
    double *points;
    int n = FigurePoints(canvas, p, stackBuf, 200, &points);
    double bestDist = QoPolygonToPoint(points, n, pointPtr);
    bool outline = p->outline.gc != None;
    if (bestDist > 0.0 && outline) {
        if (p->joinStyle == JoinRound) {
            // A round-joined outline reaches out by half the width all along the figure: at
            // distance 7 with width 4 the result is 5, and at distance 1 it would be -1 and is
            // raised to 0.
            bestDist -= radius;
            if (bestDist < 0.0) {
                bestDist = 0.0;
            }
        }
    }
    // An outline no wider than 1 is not walked.
    if (bestDist > 0.0 && outline && width > 1) {
        WalkEdges(points, n, width, p->joinStyle, radius, [&](double *shape, bool circle) {
            double dist;
            if (circle) {
                // The circle arrives as its bounding box, so adding the radius to the top left
                // corner gives back the centre.
                dist = hypot(shape[0] + radius - pointPtr[0], shape[1] + radius - pointPtr[1]) -
                       radius;
            } else {
                dist = QoPolygonToPoint(shape, 5, pointPtr);
            }
            if (dist <= 0.0) {
                bestDist = 0.0;
                // Nothing can be nearer than 0, so the walk stops here.
                return 1;
            }
            if (dist < bestDist) {
                bestDist = dist;
            }
            return 0;
        });
    }
    FreePoints(p, stackBuf, points);
    return bestDist;
}

// Returns -1 when the item is wholly outside the rectangle, 1 when wholly inside and 0 when they
// overlap. A first verdict comes from the figure, and then each piece of the outline has to agree
// with it.
int PolygonToArea(Qo_Canvas canvas, Qo_Item *itemPtr, double *rectPtr) {
    PolygonItem *p = (PolygonItem *)itemPtr;
    double width = StateWidth(canvas, p);
    double radius = width / 2.0;
    if (QoCanvItemHidden(CanvasOf(canvas), itemPtr) || p->numPoints < 2) {
        return -1;
    }
    if (p->numPoints < 3) {
        double oval[4] = {p->coordPtr[0] - radius, p->coordPtr[1] - radius,
                          p->coordPtr[0] + radius, p->coordPtr[1] + radius};
        return QoOvalToArea(oval, rectPtr);
    }
    double stackBuf[400];
    double *points;
    int n = FigurePoints(canvas, p, stackBuf, 200, &points);
    int inside;
    if (p->fillGC == None) {
        // Without a fill only the outline counts, so the first point alone gives the provisional
        // verdict. A rectangle lying in the hollow middle thus starts at -1 and stays there if no
        // edge touches it.
        inside = (points[0] >= rectPtr[0] && points[0] <= rectPtr[2] &&
                  points[1] >= rectPtr[1] && points[1] <= rectPtr[3])
                     ? 1
                     : -1;
    } else {
        inside = QoPolygonToArea(points, n, rectPtr);
    }
    if (inside != 0 && p->outline.gc != None) {
        if (WalkEdges(points, n, width, p->joinStyle, radius, [&](double *shape, bool circle) {
                int r = circle ? QoOvalToArea(shape, rectPtr) : QoPolygonToArea(shape, 5, rectPtr);
                // One piece that disagrees means an overlap, which ends the walk; a verdict that
                // is already 0 skips it.
                return r != inside ? 1 : 0;
            })) {
            inside = 0;
        }
    }
    FreePoints(p, stackBuf, points);
    return inside;
}

void ScalePolygon(Qo_Canvas canvas, Qo_Item *itemPtr, double originX, double originY,
                  double scaleX, double scaleY) {
    PolygonItem *p = (PolygonItem *)itemPtr;
    // The closing point is moved too, so it stays equal to the first. With an origin of 10 and a
    // scale of 2, 15 becomes 20. The outline width is not scaled.
    for (int i = 0; i < p->numPoints; i++) {
        double *c = p->coordPtr + 2 * i;
        c[0] = originX + scaleX * (c[0] - originX);
        c[1] = originY + scaleY * (c[1] - originY);
    }
    ComputePolygonBbox(canvas, p);
}

void TranslatePolygon(Qo_Canvas canvas, Qo_Item *itemPtr, double deltaX, double deltaY) {
    PolygonItem *p = (PolygonItem *)itemPtr;
    for (int i = 0; i < p->numPoints; i++) {
        p->coordPtr[2 * i] += deltaX;
        p->coordPtr[2 * i + 1] += deltaY;
    }
    ComputePolygonBbox(canvas, p);
}

// Turns an index description into an even offset into the coordinates. The result may be negative,
// or equal to the count to mean the place after the last point; PolygonInsert and
// PolygonDeleteCoords do their own wrapping.
int GetPolygonIndex(Kel_Interp *interp, Qo_Canvas, Qo_Item *itemPtr, Kel_Obj *obj,
                    int *indexPtr) {
    PolygonItem *p = (PolygonItem *)itemPtr;
    int length;
    const char *string = Kel_GetStringFromObj(obj, &length);
    int count = 2 * (p->numPoints - p->autoClosed);
    if (string[0] == 'e') {
        // Comparing only the given length accepts "e" and "en" as short forms.
        if (strncmp(string, "end", (size_t)length) == 0) {
            *indexPtr = count;
            return KEL_OK;
        }
    } else if (QoCanvNearestIndex(string, p->coordPtr, p->numPoints - 1, indexPtr)) {
        return KEL_OK;
    } else {
        int value;
        if (Kel_GetIntFromObj(NULL, obj, &value) == KEL_OK) {
            // Clearing the low bit moves an odd index to the x of its point: 5 becomes 4, and -3
            // becomes -4. The wider type allows the most negative int to be negated below.
            long long n = (long long)value & ~1LL;
            // Positive indices wrap into 2 to count, not 0 to count - 2, so that inserting at the
            // end stays possible: with a count of 6, 6 stays 6 and 8 becomes 2. Negative ones keep
            // their sign, so -8 becomes -2.
            if (count == 0) {
                *indexPtr = 0;
            } else if (n > 0) {
                *indexPtr = (int)((n - 2) % count + 2);
            } else {
                *indexPtr = (int)-((-n) % count);
            }
            return KEL_OK;
        }
    }
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "bad index \"", string, "\"", (char *)NULL);
    return KEL_ERROR;
}

// Builds a fresh array from the old coordinates and the new ones, works out the closing point
// again and asks for a redraw of just the part around the change. It has no way to report an
// error, so an empty, odd or unreadable list leaves the item untouched.
void PolygonInsert(Qo_Canvas canvas, Qo_Item *itemPtr, int beforeThis, Kel_Obj *obj) {
    PolygonItem *p = (PolygonItem *)itemPtr;
    int objc;
    Kel_Obj **objv;
    if (obj == NULL || Kel_ListObjGetElements(NULL, obj, &objc, &objv) != KEL_OK || objc == 0 ||
        (objc & 1)) {
        return;
    }
    double *numbers = (double *)ckalloc((unsigned)objc * sizeof(double));
    for (int i = 0; i < objc; i++) {
        if (Kel_GetDoubleFromObj(NULL, objv[i], &numbers[i]) != KEL_OK) {
            Kel_ResetResult(CanvasOf(canvas)->interp);
            ckfree(numbers);
            return;
        }
    }
    int length = 2 * (p->numPoints - p->autoClosed);
    // With a length of 6, -2 becomes 4 and 8 becomes 2, while 6 is kept and appends. An empty item
    // takes the points at 0.
    if (length == 0) {
        beforeThis = 0;
    } else if (beforeThis < 0) {
        beforeThis %= length;
        if (beforeThis < 0) {
            beforeThis += length;
        }
    } else if (beforeThis > length) {
        beforeThis %= length;
    }
    double *newCoords = (double *)ckalloc((unsigned)(length + objc + 2) * sizeof(double));
    if (beforeThis > 0) {
        memcpy(newCoords, p->coordPtr, (size_t)beforeThis * sizeof(double));
    }
    memcpy(newCoords + beforeThis, numbers, (size_t)objc * sizeof(double));
    if (length > beforeThis) {
        memcpy(newCoords + beforeThis + objc, p->coordPtr + beforeThis,
               (size_t)(length - beforeThis) * sizeof(double));
    }
    ckfree(numbers);
    // Kept for the redraw test below, since numPoints is about to be replaced.
    int oldPoints = p->numPoints;
    if (p->coordPtr != NULL) {
        ckfree(p->coordPtr);
    }
    p->coordPtr = newCoords;
    int real = (length + objc) / 2;
    p->pointsAllocated = real + 1;
    double *last = newCoords + 2 * real - 2;
    // Closing is decided afresh because the new points can change it: appending 0 0 to 0 0 10 0 10
    // 10 supplies the closing point by hand, so autoClosed drops to 0 and numPoints is 4 as
    // before.
    p->autoClosed = (real >= 2 && (last[0] != newCoords[0] || last[1] != newCoords[1])) ? 1 : 0;
    p->numPoints = real + p->autoClosed;
    newCoords[2 * real] = newCoords[0];
    newCoords[2 * real + 1] = newCoords[1];
    // The item's box is borrowed here to gather the damaged area, and the ComputePolygonBbox call
    // at the end puts the true box back.
    if (oldPoints >= 2 && !QoCanvItemHidden(CanvasOf(canvas), itemPtr)) {
        itemPtr->redraw_flags |= QO_ITEM_DONT_REDRAW;
        int newLength = 2 * real;
        // Counted in doubles: an inserted point affects one neighbour on each side with straight
        // edges, but two on each side when smoothed.
        int around = p->smooth != NULL ? 4 : 2;
        QoCanvStartBox(itemPtr, newCoords + beforeThis);
        // The walk wraps around the figure. Inserting one point at 0 into three others gives a
        // newLength of 8, and with around at 2, j runs -2, 0, 2 and picks the points at 6, 0 and
        // 2.
        for (int j = beforeThis - around; j <= beforeThis + objc + around - 2; j += 2) {
            int k = j % newLength;
            if (k < 0) {
                k += newLength;
            }
            QoIncludePoint(itemPtr, newCoords + k);
        }
        QoCanvGrowBox(itemPtr, QoCanvInt(StateWidth(canvas, p)));
        Qo_CanvasEventuallyRedraw(canvas, itemPtr->x1, itemPtr->y1, itemPtr->x2, itemPtr->y2);
    }
    ComputePolygonBbox(canvas, p);
}

// Removes the points from first to last, both included, wrapping past the end when last comes
// before first. The array is closed up in place.
void PolygonDeleteCoords(Qo_Canvas canvas, Qo_Item *itemPtr, int first, int last) {
    PolygonItem *p = (PolygonItem *)itemPtr;
    int length = 2 * (p->numPoints - p->autoClosed);
    if (length <= 0) {
        return;
    }
    first %= length;
    if (first < 0) {
        first += length;
    }
    last %= length;
    if (last < 0) {
        last += length;
    }
    first &= -2;
    last &= -2;
    // With a length of 8, 2 to 4 gives 4 numbers; 6 to 0 gives -4, which becomes 4, the points at
    // 6 and 0. A range of 4 to 2 gives 0, which becomes 8 and so empties the item.
    int count = last + 2 - first;
    if (count <= 0) {
        count += length;
    }
    if (count >= length) {
        p->numPoints = 0;
        p->autoClosed = 0;
        if (p->coordPtr != NULL) {
            ckfree(p->coordPtr);
            p->coordPtr = NULL;
        }
        p->pointsAllocated = 0;
        ComputePolygonBbox(canvas, p);
        return;
    }
    double *c = p->coordPtr;
    // A plain range pulls down what follows it. A wrapped one keeps only the stretch between last
    // and first, which moves to the front: for 6 to 0 of 8, the four numbers from index 2.
    if (last >= first) {
        memmove(c + first, c + last + 2, (size_t)(length - last - 2) * sizeof(double));
    } else {
        memmove(c, c + last + 2, (size_t)(first - last - 2) * sizeof(double));
    }
    int kept = length - count;
    // Point 0 may be a different one now, so the closing point is written again right after the
    // kept points. With autoClosed set, numPoints still counts it, so cutting a figure down to one
    // point leaves numPoints at 2, a dot.
    c[kept] = c[0];
    c[kept + 1] = c[1];
    p->numPoints -= count / 2;
    ComputePolygonBbox(canvas, p);
}

int PolygonToPostscript(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int) {
    PolygonItem *p = (PolygonItem *)itemPtr;
    if (p->numPoints < 2 || p->coordPtr == NULL) {
        return KEL_OK;
    }
    double width = StateWidth(canvas, p);
    XColor *color, *fillColor;
    Pixmap stipple, fillStipple;
    ChooseOutline(canvas, p, &color, &stipple);
    ChooseFill(canvas, p, &fillColor, &fillStipple);
    if (p->numPoints == 2) {
        if (color == NULL) {
            return KEL_OK;
        }
        char buffer[300];
        // The unit circle is built under a scaled matrix, and the old matrix is restored before
        // painting. The path keeps its shape, as PostScript transforms points when they are added.
        snprintf(buffer, sizeof(buffer),
                 "matrix currentmatrix\n%.15g %.15g translate %.15g %.15g scale 1 0 moveto 0 0 1 "
                 "0 360 arc\nsetmatrix\n",
                 p->coordPtr[0], Qo_CanvasPsY(canvas, p->coordPtr[1]), width / 2.0,
                 width / 2.0);
        Kel_AppendResult(interp, buffer, (char *)NULL);
        if (Qo_CanvasPsColor(interp, canvas, color) != KEL_OK) {
            return KEL_ERROR;
        }
        if (stipple != None) {
            Kel_AppendResult(interp, "clip ", (char *)NULL);
            return Qo_CanvasPsStipple(interp, canvas, stipple);
        }
        Kel_AppendResult(interp, "fill\n", (char *)NULL);
        return KEL_OK;
    }
    // Emitted separately for fill and outline, because eofill uses up the current path.
    auto path = [&]() {
        if (p->smooth != NULL && p->smooth->postscriptProc != NULL) {
            p->smooth->postscriptProc(interp, canvas, p->coordPtr, p->numPoints,
                                      p->splineSteps);
        } else {
            Qo_CanvasPsPath(interp, canvas, p->coordPtr, p->numPoints);
        }
    };
    // More than 3 points means at least a closed triangle, the same limit QoFillPolygon applies.
    if (fillColor != NULL && p->numPoints > 3) {
        path();
        if (Qo_CanvasPsColor(interp, canvas, fillColor) != KEL_OK) {
            return KEL_ERROR;
        }
        if (fillStipple != None) {
            Kel_AppendResult(interp, "eoclip ", (char *)NULL);
            if (Qo_CanvasPsStipple(interp, canvas, fillStipple) != KEL_OK) {
                return KEL_ERROR;
            }
            if (color != NULL) {
                // The stipple was painted through a clip that would also cut off the outline.
                // Dropping it this way relies on a gsave already being open around the item, and
                // the new gsave keeps the nesting level unchanged.
                Kel_AppendResult(interp, "grestore gsave\n", (char *)NULL);
            }
        } else {
            Kel_AppendResult(interp, "eofill\n", (char *)NULL);
        }
    }
    if (color != NULL) {
        path();
        // PostScript's join codes are 0 for mitre, 1 for round and 2 for bevel. The cap of 1 is
        // round, matching the CapRound set in ConfigurePolygon.
        const char *join = p->joinStyle == JoinMiter ? "0" : p->joinStyle == JoinBevel ? "2" : "1";
        Kel_AppendResult(interp, join, " setlinejoin 1 setlinecap\n", (char *)NULL);
        if (Qo_CanvasPsOutline(canvas, itemPtr, &p->outline) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

} // namespace

extern "C" {

// The entries are matched to the fields of Qo_ItemType by position, so the NULLs and the 0 are
// needed to keep later ones in place.
Qo_ItemType qoPolygonType = {
    "polygon",        (int)sizeof(PolygonItem), CreatePolygon,       configSpecs,
    ConfigurePolygon, PolygonCoords,            DeletePolygon,       DisplayPolygon,
    QO_CONFIG_OBJS,   PolygonToPoint,           PolygonToArea,       PolygonToPostscript,
    ScalePolygon,     TranslatePolygon,         GetPolygonIndex,     NULL,
    NULL,             PolygonInsert,            PolygonDeleteCoords, NULL,
    NULL,             0,                        NULL,                NULL};

// Draws a straight-edged figure, filling it first so that the outline lies on top. The caller must
// supply the closing point itself, because XDrawLines does not join the last point to the first.
// Either GC may be None to leave out its part.
void QoFillPolygon(Qo_Canvas canvas, double *coordPtr, int numPoints, Display *display,
                   Drawable drawable, GC gc, GC outlineGC) {
    if (numPoints <= 0) {
        return;
    }
    XPoint staticPoints[200];
    XPoint *points = numPoints <= 200 ? staticPoints
                                      : (XPoint *)ckalloc((unsigned)numPoints * sizeof(XPoint));
    for (int i = 0; i < numPoints; i++) {
        Qo_CanvasDrawableCoords(canvas, coordPtr[2 * i], coordPtr[2 * i + 1], &points[i].x,
                                &points[i].y);
    }
    // Complex tells the X server that the edges may cross, which user-supplied points can always
    // do.
    if (gc != None && numPoints > 3) {
        XFillPolygon(display, drawable, gc, points, numPoints, Complex, CoordModeOrigin);
    }
    if (outlineGC != None) {
        XDrawLines(display, drawable, outlineGC, points, numPoints, CoordModeOrigin);
    }
    if (points != staticPoints) {
        ckfree(points);
    }
}

} // extern "C"
