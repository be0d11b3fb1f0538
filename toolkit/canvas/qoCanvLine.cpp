/* The line item type: a polyline, optionally smoothed, with caps, joins, dashes, stipples and
 * arrowheads, whose points can be edited through coordinate indices. */
#include "qoCanvInt.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// The values are bits, so ARROWS_BOTH is ARROWS_FIRST | ARROWS_LAST and each end is tested with a
// mask. They are also indices into arrowNames, so the two must change together.
enum { ARROWS_NONE = 0, ARROWS_FIRST = 1, ARROWS_LAST = 2, ARROWS_BOTH = 3 };

// The record of one line item. header has to stay the first member: the item procedures receive a
// Qo_Item pointer and cast it to LineItem, and others go back through &l->header.
struct LineItem {
    Qo_Item header;
    Qo_Outline outline;
    // Kept in the record because ParseArrowShape receives the record but no canvas, and needs one
    // to convert distances.
    Qo_Canvas canvas;
    int numPoints;
    // Holds 2 * numPoints doubles as x, y pairs, owned by the item, or NULL before any point
    // exists. While an end has an arrowhead, its pair here is the pulled-back end of the stroke,
    // not the point the user gave; that one is at the start of firstArrowPtr or lastArrowPtr.
    double *coordPtr;
    int capStyle;
    int joinStyle;
    // Like the outline's GC but with line width 0, used to fill the arrowheads. None when the
    // outline yields no GC.
    GC arrowGC;
    int arrow;
    // Distance from the tip, along the line, to the notch at the back of the arrowhead.
    float arrowShapeA;
    // Distance from the tip, along the line, to the two outer back corners.
    float arrowShapeB;
    // Distance of those corners from the edge of the stroke, so ConfigureArrows adds half the line
    // width to measure from its centre.
    float arrowShapeC;
    // Either NULL or an owned array of PTS_IN_ARROW points whose first pair is the true first
    // point of the line. Freeing it without RestoreTips loses that point, unless the coordinates
    // are being replaced as well.
    double *firstArrowPtr;
    double *lastArrowPtr;
    // NULL means straight segments. Drawing and PostScript output also ignore it for lines of one
    // or two points.
    const Qo_SmoothMethod *smooth;
    int splineSteps;
};

// Five corners plus a repeat of the tip, which closes the polygon for the distance and area tests.
// An arrowhead array therefore has 12 doubles.
#define PTS_IN_ARROW 6

const char *const arrowNames[] = {"none", "first", "last", "both"};

// Stores the index of the matching name, which equals its ARROWS_ value. An abbreviation is
// accepted: "f" gives ARROWS_FIRST. The four names start with different letters, so a prefix
// cannot be ambiguous.
int ArrowParseProc(ClientData, Kel_Interp *interp, Qo_Window, const char *value, char *widgRec,
                   int offset) {
    int *arrowPtr = (int *)(widgRec + offset);
    // A missing or empty value counts as "none" rather than as an error.
    if (value == NULL || *value == '\0') {
        *arrowPtr = ARROWS_NONE;
        return KEL_OK;
    }
    size_t length = strlen(value);
    for (int i = 0; i < 4; i++) {
        // Comparing over the length of value lets it be shorter than the name. A longer one such
        // as "firsts" still fails, since its last letter is compared with the name's terminating
        // null.
        if (value[0] == arrowNames[i][0] && strncmp(value, arrowNames[i], length) == 0) {
            *arrowPtr = i;
            return KEL_OK;
        }
    }
    Kel_AppendResult(interp, "bad arrow spec \"", value,
                     "\": must be none, first, last, or both", (char *)NULL);
    *arrowPtr = ARROWS_NONE;
    return KEL_ERROR;
}

// Returns a string constant, hence the NULL free procedure. A field outside 0 to 3 prints as
// "none" instead of indexing past the table.
const char *ArrowPrintProc(ClientData, Qo_Window, char *widgRec, int offset,
                           Kel_FreeProc **freeProcPtr) {
    int arrow = *(int *)(widgRec + offset);
    *freeProcPtr = NULL;
    return arrowNames[arrow >= 0 && arrow <= 3 ? arrow : 0];
}

// Parses a list of three distances into arrowShapeA, arrowShapeB and arrowShapeC. They are
// collected in locals and stored together at the end, so a bad third number leaves the old shape
// whole.
int ParseArrowShape(ClientData, Kel_Interp *interp, Qo_Window, const char *value,
                    char *widgRec, int offset) {
    LineItem *linePtr = (LineItem *)widgRec;
    // The three fields are written through linePtr and not through offset, so the option is valid
    // only when its table entry names arrowShapeA.
    if (offset != (int)offsetof(LineItem, arrowShapeA)) {
        Kel_Panic("ParseArrowShape received bogus offset");
    }
    int argc;
    // Starts as NULL so that the error path can tell whether there is a list to free.
    char **argv = NULL;
    double a, b, c;
    // The order of the tests matters: argc and argv are read only once the split has succeeded,
    // and the elements only once there are known to be three.
    if (Kel_SplitList(interp, value, &argc, &argv) != KEL_OK || argc != 3 ||
        Qo_CanvasGetCoord(interp, linePtr->canvas, argv[0], &a) != KEL_OK ||
        Qo_CanvasGetCoord(interp, linePtr->canvas, argv[1], &b) != KEL_OK ||
        Qo_CanvasGetCoord(interp, linePtr->canvas, argv[2], &c) != KEL_OK) {
        // Drops whatever message the failed step left, so that the user sees the one about the
        // whole shape.
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "bad arrow shape \"", value,
                         "\": must be list with three numbers", (char *)NULL);
        if (argv != NULL) {
            ckfree(argv);
        }
        return KEL_ERROR;
    }
    linePtr->arrowShapeA = (float)QoCanvClamp(a);
    linePtr->arrowShapeB = (float)QoCanvClamp(b);
    linePtr->arrowShapeC = (float)QoCanvClamp(c);
    ckfree(argv);
    return KEL_OK;
}

// Formats the three numbers as ParseArrowShape reads them; the default shape prints as "8 10 3".
// The string is on the heap, and KEL_DYNAMIC makes the caller free it.
const char *PrintArrowShape(ClientData, Qo_Window, char *widgRec, int,
                            Kel_FreeProc **freeProcPtr) {
    LineItem *linePtr = (LineItem *)widgRec;
    char *buffer = Kel_Alloc(120);
    snprintf(buffer, 120, "%.5g %.5g %.5g", (double)linePtr->arrowShapeA,
             (double)linePtr->arrowShapeB, (double)linePtr->arrowShapeC);
    *freeProcPtr = KEL_DYNAMIC;
    return buffer;
}

Qo_CustomOption stateOption = {QoStateParseProc, QoStatePrintProc, (ClientData)2};
Qo_CustomOption tagsOption = {Qo_CanvasTagsParseProc, Qo_CanvasTagsPrintProc, NULL};
Qo_CustomOption dashOption = {QoCanvasDashParseProc, QoCanvasDashPrintProc, NULL};
Qo_CustomOption offsetOption = {QoOffsetParseProc, QoOffsetPrintProc,
                                (ClientData)(QO_OFFSET_RELATIVE | QO_OFFSET_INDEX)};
Qo_CustomOption pixelOption = {QoPixelParseProc, QoPixelPrintProc, NULL};
Qo_CustomOption smoothOption = {QoSmoothParseProc, QoSmoothPrintProc, NULL};
Qo_CustomOption arrowOption = {ArrowParseProc, ArrowPrintProc, NULL};
Qo_CustomOption arrowShapeOption = {ParseArrowShape, PrintArrowShape, NULL};

#define OFF(field) ((int)offsetof(LineItem, field))
#define NUL QO_CONFIG_NULL_OK
#define DSD QO_CONFIG_DONT_SET_DEFAULT
// The options and the fields they set. Entries with DSD do not have their default applied, so the
// text in the table is only a description and the real starting value comes from CreateLine or
// Qo_CreateOutline. Change a default in both places: "8 10 3" here goes with 8, 10 and 3 there.
Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_CUSTOM, "-activedash", NULL, NULL, NULL, OFF(outline.activeDash), NUL,
     &dashOption},
    {QO_CONFIG_COLOR, "-activefill", NULL, NULL, NULL, OFF(outline.activeColor), NUL, NULL},
    {QO_CONFIG_BITMAP, "-activestipple", NULL, NULL, NULL, OFF(outline.activeStipple), NUL,
     NULL},
    {QO_CONFIG_CUSTOM, "-activewidth", NULL, NULL, "0.0", OFF(outline.activeWidth), DSD,
     &pixelOption},
    {QO_CONFIG_CUSTOM, "-arrow", NULL, NULL, "none", OFF(arrow), DSD, &arrowOption},
    {QO_CONFIG_CUSTOM, "-arrowshape", NULL, NULL, "8 10 3", OFF(arrowShapeA), DSD,
     &arrowShapeOption},
    {QO_CONFIG_CAP_STYLE, "-capstyle", NULL, NULL, "butt", OFF(capStyle), DSD, NULL},
    {QO_CONFIG_COLOR, "-fill", NULL, NULL, "black", OFF(outline.color), NUL, NULL},
    {QO_CONFIG_CUSTOM, "-dash", NULL, NULL, NULL, OFF(outline.dash), NUL, &dashOption},
    {QO_CONFIG_PIXELS, "-dashoffset", NULL, NULL, "0", OFF(outline.offset), DSD, NULL},
    {QO_CONFIG_CUSTOM, "-disableddash", NULL, NULL, NULL, OFF(outline.disabledDash), NUL,
     &dashOption},
    {QO_CONFIG_COLOR, "-disabledfill", NULL, NULL, NULL, OFF(outline.disabledColor), NUL, NULL},
    {QO_CONFIG_BITMAP, "-disabledstipple", NULL, NULL, NULL, OFF(outline.disabledStipple), NUL,
     NULL},
    {QO_CONFIG_CUSTOM, "-disabledwidth", NULL, NULL, "0.0", OFF(outline.disabledWidth), DSD,
     &pixelOption},
    {QO_CONFIG_JOIN_STYLE, "-joinstyle", NULL, NULL, "round", OFF(joinStyle), DSD, NULL},
    {QO_CONFIG_CUSTOM, "-offset", NULL, NULL, "0,0", OFF(outline.tsoffset), DSD,
     &offsetOption},
    {QO_CONFIG_CUSTOM, "-smooth", NULL, NULL, "0", OFF(smooth), DSD, &smoothOption},
    {QO_CONFIG_INT, "-splinesteps", NULL, NULL, "12", OFF(splineSteps), DSD, NULL},
    {QO_CONFIG_CUSTOM, "-state", NULL, NULL, NULL, OFF(header.state), NUL, &stateOption},
    {QO_CONFIG_BITMAP, "-stipple", NULL, NULL, NULL, OFF(outline.stipple), NUL, NULL},
    {QO_CONFIG_CUSTOM, "-tags", NULL, NULL, NULL, 0, NUL, &tagsOption},
    {QO_CONFIG_CUSTOM, "-width", NULL, NULL, "1.0", OFF(outline.width), DSD, &pixelOption},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL}};
#undef OFF
#undef NUL
#undef DSD

QoCanvas *CanvasOf(Qo_Canvas canvas) {
    return (QoCanvas *)canvas;
}

bool IsCurrent(Qo_Canvas canvas, LineItem *l) {
    return CanvasOf(canvas)->currentItemPtr == &l->header;
}

bool IsDisabled(Qo_Canvas canvas, LineItem *l) {
    return QoCanvItemState(CanvasOf(canvas), &l->header) == QO_STATE_DISABLED;
}

// The width that applies in the item's present state. Arrowheads, hit tests and PostScript output
// use it, so they follow the active and disabled widths.
double StateWidth(Qo_Canvas canvas, LineItem *l) {
    return QoCanvStateWidth(CanvasOf(canvas), &l->header, &l->outline);
}

/* Puts the arrowheads' tips back into the end points. */
void RestoreTips(LineItem *l) {
    // Needed before points are inserted, removed or scaled: otherwise a pulled-back end would be
    // taken for a real point, and the line would get shorter with each edit. The arrowhead arrays
    // stay allocated, so that callers can still add their old outline to a redraw box.
    if (l->numPoints < 1) {
        return;
    }
    if (l->firstArrowPtr != NULL) {
        l->coordPtr[0] = l->firstArrowPtr[0];
        l->coordPtr[1] = l->firstArrowPtr[1];
    }
    if (l->lastArrowPtr != NULL) {
        l->coordPtr[2 * l->numPoints - 2] = l->lastArrowPtr[0];
        l->coordPtr[2 * l->numPoints - 1] = l->lastArrowPtr[1];
    }
}

// Frees the arrowheads without putting the tips back. Call RestoreTips first if the current points
// are to be kept.
void DiscardArrows(LineItem *l) {
    if (l->firstArrowPtr != NULL) {
        ckfree(l->firstArrowPtr);
        l->firstArrowPtr = NULL;
    }
    if (l->lastArrowPtr != NULL) {
        ckfree(l->lastArrowPtr);
        l->lastArrowPtr = NULL;
    }
}

/* Builds one arrowhead whose tip is poly[0]; ref is the line's neighbouring point; the end
 * point is pulled back into the arrowhead. */
void BuildArrow(double *poly, const double *ref, double *end, double shapeA, double shapeB,
                double shapeC, double fracHeight, double backup) {
    // Worked example, leaving out the 0.001 margins: tip (100,0), ref (0,0), width 2 and shape 8
    // 10 3. ConfigureArrows passes shapeC 4, fracHeight 0.25 and backup 5.5. The notch is at
    // (92,0), the back corners at (90,-4) and (90,4), the neck points at (91.5,-1) and (91.5,1),
    // and the stroke now ends at (94.5,0).
    double dx = poly[0] - ref[0], dy = poly[1] - ref[1];
    double length = hypot(dx, dy);
    double sinTheta = 0, cosTheta = 0;
    // When the tip and ref coincide there is no direction. Both factors stay 0, every corner falls
    // on the tip, and the end point does not move.
    if (length != 0) {
        cosTheta = dx / length;
        sinTheta = dy / length;
    }
    double vertX = poly[0] - shapeA * cosTheta;
    double vertY = poly[1] - shapeA * sinTheta;
    // The two back corners lie shapeB behind the tip and shapeC to either side; the second is
    // found by crossing the axis by twice shapeC.
    poly[2] = poly[0] - shapeB * cosTheta + shapeC * sinTheta;
    poly[3] = poly[1] - shapeB * sinTheta - shapeC * cosTheta;
    poly[8] = poly[2] - 2 * shapeC * sinTheta;
    poly[9] = poly[3] + 2 * shapeC * cosTheta;
    // The neck points lie on the edges from the corners to the notch, weighted by fracHeight. That
    // puts them shapeC * fracHeight from the axis, which is half the line width, so the head meets
    // the stroke at its edges.
    poly[4] = poly[2] * fracHeight + vertX * (1.0 - fracHeight);
    poly[5] = poly[3] * fracHeight + vertY * (1.0 - fracHeight);
    poly[6] = poly[8] * fracHeight + vertX * (1.0 - fracHeight);
    poly[7] = poly[9] * fracHeight + vertY * (1.0 - fracHeight);
    poly[10] = poly[0];
    poly[11] = poly[1];
    // The stroke stops inside the head. If it ran to the tip, its square end would show on both
    // sides of the point.
    end[0] = poly[0] - backup * cosTheta;
    end[1] = poly[1] - backup * sinTheta;
}

// Builds or refreshes the arrowheads asked for by arrow and pulls the line's ends back under them.
// It can be run again on the same points, since the tip is read from the stored arrowhead after
// the first time. It does not remove an arrowhead that is no longer wanted; ConfigureLine does
// that.
void ConfigureArrows(Qo_Canvas canvas, LineItem *l) {
    // One point gives no direction, so such a line has no arrowheads.
    if (l->numPoints < 2) {
        return;
    }
    double width = StateWidth(canvas, l);
    double shapeA = (double)l->arrowShapeA + 0.001;
    double shapeB = (double)l->arrowShapeB + 0.001;
    // The small margin keeps the divisor below from being zero when both the width and arrowShapeC
    // are 0.
    double shapeC = (double)l->arrowShapeC + width / 2.0 + 0.001;
    double fracHeight = (width / 2.0) / shapeC;
    // A blend by fracHeight of shapeB and half of shapeA. With width 2 and shape 8 10 3 it is 0.25
    // * 10 + 0.75 * 8 / 2 = 5.5, leaving out the margins.
    double backup = fracHeight * shapeB + shapeA * (1.0 - fracHeight) / 2.0;
    double *coords = l->coordPtr;
    if (l->arrow & ARROWS_FIRST) {
        // The tip is copied from the line only when the array is new. Afterwards coords holds the
        // pulled-back end, and copying that would move the tip inwards on each call.
        if (l->firstArrowPtr == NULL) {
            l->firstArrowPtr = (double *)ckalloc(2 * PTS_IN_ARROW * sizeof(double));
            l->firstArrowPtr[0] = coords[0];
            l->firstArrowPtr[1] = coords[1];
        }
        BuildArrow(l->firstArrowPtr, coords + 2, coords, shapeA, shapeB, shapeC, fracHeight,
                   backup);
    }
    if (l->arrow & ARROWS_LAST) {
        double *last = coords + 2 * l->numPoints - 2;
        if (l->lastArrowPtr == NULL) {
            l->lastArrowPtr = (double *)ckalloc(2 * PTS_IN_ARROW * sizeof(double));
            l->lastArrowPtr[0] = last[0];
            l->lastArrowPtr[1] = last[1];
        }
        BuildArrow(l->lastArrowPtr, last - 2, last, shapeA, shapeB, shapeC, fracHeight,
                   backup);
    }
}

void IncludeArrow(Qo_Item *itemPtr, double *arrowPtr) {
    for (int i = 0; i < PTS_IN_ARROW; i++) {
        QoIncludePoint(itemPtr, arrowPtr + 2 * i);
    }
}

// Recomputes the item's box from the points, the arrowheads, the width and any mitres, and
// refreshes the stipple offset on the way. Run it after every change to the points or options, and
// after the arrowheads have been rebuilt, because it reads their corners.
void ComputeLineBbox(Qo_Canvas canvas, LineItem *l) {
    Qo_Item *itemPtr = &l->header;
    if (l->coordPtr == NULL || l->numPoints < 1 || QoCanvItemHidden(CanvasOf(canvas), itemPtr)) {
        // An empty or hidden line gets this fixed box, with no area.
        itemPtr->x1 = itemPtr->y1 = itemPtr->x2 = itemPtr->y2 = -1;
        return;
    }
    double *coords = l->coordPtr;
    QoCanvStartBox(itemPtr, coords);
    for (int i = 1; i < l->numPoints; i++) {
        QoIncludePoint(itemPtr, coords + 2 * i);
    }
    // The stored ends are pulled back, so the tips are added by themselves. This comes before the
    // offset is worked out, so that the offset sees the line's true extent without the width.
    if (l->firstArrowPtr != NULL) {
        QoIncludePoint(itemPtr, l->firstArrowPtr);
    }
    if (l->lastArrowPtr != NULL) {
        QoIncludePoint(itemPtr, l->lastArrowPtr);
    }
    Qo_TSOffset *o = &l->outline.tsoffset;
    if (o->flags & QO_OFFSET_INDEX) {
        int count = 2 * l->numPoints;
        // The offset can name a coordinate index instead of a side of the box. INT_MAX in the
        // flags stands for the end; otherwise the index is what remains once the marker bit is
        // removed.
        long long index = o->flags == INT_MAX ? (long long)count
                                               : (long long)(o->flags & ~QO_OFFSET_INDEX);
        const double *p;
        // At either end the arrowhead's tip is preferred, since the stored end point has been
        // moved.
        if (index <= 0) {
            p = (l->arrow & ARROWS_FIRST) && l->firstArrowPtr != NULL ? l->firstArrowPtr
                                                                       : coords;
        } else if (index >= count) {
            p = (l->arrow & ARROWS_LAST) && l->lastArrowPtr != NULL ? l->lastArrowPtr
                                                                     : coords + count - 2;
        } else {
            // An odd index is rounded down to the x of its pair: 5 becomes 4, the third point.
            p = coords + (index & ~1LL);
        }
        o->x = QoCanvInt(p[0] + 0.5);
        o->y = QoCanvInt(p[1] + 0.5);
    } else {
        QoCanvSideOffset(o, itemPtr);
    }
    double width = l->outline.width;
    if (width < 1.0) {
        width = 1.0;
    }
    // The full width is used, though a stroke reaches half of it to each side. This also covers a
    // projecting cap, whose corner is about 0.71 widths from the end point: 2.83 for a width of 4.
    QoCanvGrowBox(itemPtr, QoCanvInt(width + 0.5));
    // A single point is drawn as a dot one pixel larger than the width, hence the extra growth.
    // Joins and arrowheads need at least two points.
    if (l->numPoints == 1) {
        QoCanvGrowBox(itemPtr, 1);
        return;
    }
    if (l->joinStyle == JoinMiter) {
        for (int i = 1; i < l->numPoints - 1; i++) {
            double miter[4];
            // A zero result means that the corner is too sharp for a mitre. It is then drawn
            // bevelled and stays within the box already grown by the width.
            if (QoGetMiterPoints(coords + 2 * i - 2, coords + 2 * i, coords + 2 * i + 2, width,
                                 miter, miter + 2)) {
                QoIncludePoint(itemPtr, miter);
                QoIncludePoint(itemPtr, miter + 2);
            }
        }
    }
    if (l->firstArrowPtr != NULL) {
        IncludeArrow(itemPtr, l->firstArrowPtr);
    }
    if (l->lastArrowPtr != NULL) {
        IncludeArrow(itemPtr, l->lastArrowPtr);
    }
    QoCanvGrowBox(itemPtr, 1);
}

// With no arguments it returns the coordinates; otherwise it replaces them all, given either as
// separate words or as one list. At least two points are required here, so a one-point line can
// only come from LineInsert or LineDeleteCoords.
int LineCoords(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
               Kel_Obj *const objv[]) {
    LineItem *l = (LineItem *)itemPtr;
    if (objc == 0) {
        Kel_Obj *list = Kel_NewListObj(0, NULL);
        for (int i = 0; i < 2 * l->numPoints; i++) {
            double v = l->coordPtr[i];
            // Reports the tips in place of the pulled-back ends, so that reading the coordinates
            // and setting them again does not change the line.
            if (i < 2 && l->firstArrowPtr != NULL) {
                v = l->firstArrowPtr[i];
            } else if (i >= 2 * l->numPoints - 2 && l->lastArrowPtr != NULL) {
                v = l->lastArrowPtr[i - (2 * l->numPoints - 2)];
            }
            Kel_ListObjAppendElement(NULL, list, Kel_NewDoubleObj(v));
        }
        Kel_SetObjResult(interp, list);
        return KEL_OK;
    }
    Kel_Obj **words = (Kel_Obj **)objv;
    // A single argument is taken as a list, and objc and words then describe its elements. The
    // checks below thus serve both forms.
    if (objc == 1 && Kel_ListObjGetElements(interp, objv[0], &objc, &words) != KEL_OK) {
        return KEL_ERROR;
    }
    if (objc & 1) {
        Kel_SetResult(interp, (char *)"odd number of coordinates specified for line",
                      KEL_STATIC);
        return KEL_ERROR;
    }
    if (objc < 4) {
        Kel_SetResult(interp, (char *)"too few coordinates specified for line", KEL_STATIC);
        return KEL_ERROR;
    }
    /* Read into a new array, so that a bad value changes nothing. */
    double *coords = (double *)ckalloc((unsigned)objc * sizeof(double));
    for (int i = 0; i < objc; i++) {
        if (Qo_CanvasGetCoordFromObj(interp, canvas, words[i], &coords[i]) != KEL_OK) {
            ckfree(coords);
            return KEL_ERROR;
        }
    }
    if (l->coordPtr != NULL) {
        ckfree(l->coordPtr);
    }
    l->coordPtr = coords;
    l->numPoints = objc / 2;
    // No RestoreTips here: the new array already holds the true end points, and the old tips
    // belong to the points just freed.
    DiscardArrows(l);
    if (l->arrow != ARROWS_NONE) {
        ConfigureArrows(canvas, l);
    }
    ComputeLineBbox(canvas, l);
    return KEL_OK;
}

// Applies options, then brings everything derived from them up to date: the redraw flag, both GCs,
// the range of splineSteps, the arrowheads and the box. CreateLine uses it too, after the points
// have been read.
int ConfigureLine(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                  Kel_Obj *const objv[], int flags) {
    LineItem *l = (LineItem *)itemPtr;
    Qo_Window qowin = Qo_CanvasQowin(canvas);
    if (Qo_ConfigureWidget(interp, qowin, configSpecs, objc, (const char **)objv, (char *)l,
                           flags | QO_CONFIG_OBJS) != KEL_OK) {
        return KEL_ERROR;
    }
    // Marks the item when becoming the current item can alter its look. A wider active width
    // counts, but the default of 0.0 does not, as it is no greater than the normal width.
    if (l->outline.activeWidth > l->outline.width || l->outline.activeDash.number != 0 ||
        l->outline.activeColor != NULL || l->outline.activeStipple != None) {
        itemPtr->redraw_flags |= QO_ITEM_STATE_DEPENDANT;
    } else {
        itemPtr->redraw_flags &= ~QO_ITEM_STATE_DEPENDANT;
    }
    XGCValues gcValues;
    unsigned long mask = (unsigned long)Qo_ConfigOutlineGC(&gcValues, canvas, itemPtr,
                                                           &l->outline);
    GC newGC = None, arrowGC = None;
    // A zero mask means that the outline has nothing to draw with. Both GCs then stay None, and
    // DisplayLine returns at once.
    if (mask) {
        // The cap style applies only to lines without arrowheads. Otherwise the ends are covered
        // by the heads, and a longer cap could show beyond them.
        if (l->arrow == ARROWS_NONE) {
            gcValues.cap_style = l->capStyle;
            mask |= GCCapStyle;
        }
        gcValues.join_style = l->joinStyle;
        mask |= GCJoinStyle;
        newGC = Qo_GetGC(qowin, mask, &gcValues);
        // Same settings as the line's GC except for the width, so the arrowheads are filled
        // without a thick border.
        gcValues.line_width = 0;
        arrowGC = Qo_GetGC(qowin, mask, &gcValues);
    }
    // The old GCs are released only now, with the new ones in hand. A failure in the option
    // parsing above returns earlier and leaves the old ones in use.
    if (l->outline.gc != None) {
        Qo_FreeGC(Qo_Display(qowin), l->outline.gc);
    }
    if (l->arrowGC != None) {
        Qo_FreeGC(Qo_Display(qowin), l->arrowGC);
    }
    l->outline.gc = newGC;
    l->arrowGC = arrowGC;
    if (l->splineSteps < 1) {
        l->splineSteps = 1;
    } else if (l->splineSteps > 100) {
        l->splineSteps = 100;
    }
    if (l->numPoints > 0 && !QoCanvItemHidden(CanvasOf(canvas), itemPtr)) {
        // An arrowhead that has been turned off gives its tip back to the line before it is freed.
        // Going from "both" to "last", the first point returns to where the user put it and the
        // last head is simply rebuilt below.
        if (l->firstArrowPtr != NULL && !(l->arrow & ARROWS_FIRST)) {
            l->coordPtr[0] = l->firstArrowPtr[0];
            l->coordPtr[1] = l->firstArrowPtr[1];
            ckfree(l->firstArrowPtr);
            l->firstArrowPtr = NULL;
        }
        if (l->lastArrowPtr != NULL && !(l->arrow & ARROWS_LAST)) {
            l->coordPtr[2 * l->numPoints - 2] = l->lastArrowPtr[0];
            l->coordPtr[2 * l->numPoints - 1] = l->lastArrowPtr[1];
            ckfree(l->lastArrowPtr);
            l->lastArrowPtr = NULL;
        }
        if (l->arrow != ARROWS_NONE) {
            ConfigureArrows(canvas, l);
        }
    }
    ComputeLineBbox(canvas, l);
    return KEL_OK;
}

// Releases what the item owns. CreateLine calls it for a half-built item as well, so each pointer
// is tested before it is freed.
void DeleteLine(Qo_Canvas, Qo_Item *itemPtr, Display *display) {
    LineItem *l = (LineItem *)itemPtr;
    Qo_DeleteOutline(display, &l->outline);
    if (l->coordPtr != NULL) {
        ckfree(l->coordPtr);
        l->coordPtr = NULL;
    }
    if (l->arrowGC != None) {
        Qo_FreeGC(display, l->arrowGC);
        l->arrowGC = None;
    }
    DiscardArrows(l);
}

int CreateLine(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
               Kel_Obj *const objv[]) {
    LineItem *l = (LineItem *)itemPtr;
    // All fields get a valid value before anything can fail, because DeleteLine examines them on
    // the error path. These values are also the defaults of the options that configSpecs marks as
    // not set from the table.
    Qo_CreateOutline(&l->outline);
    l->canvas = canvas;
    l->numPoints = 0;
    l->coordPtr = NULL;
    l->capStyle = CapButt;
    l->joinStyle = JoinRound;
    l->arrowGC = None;
    l->arrow = ARROWS_NONE;
    l->arrowShapeA = 8.0f;
    l->arrowShapeB = 10.0f;
    l->arrowShapeC = 3.0f;
    l->firstArrowPtr = l->lastArrowPtr = NULL;
    l->smooth = NULL;
    l->splineSteps = 12;
    // The leading arguments that are coordinates go to LineCoords and the rest to ConfigureLine.
    // arrow is still ARROWS_NONE during the first call, so the arrowheads are built once, after
    // the options are known.
    int i = QoCanvLeadingCoords(objc, objv);
    if ((i > 0 && LineCoords(interp, canvas, itemPtr, i, objv) != KEL_OK) ||
        ConfigureLine(interp, canvas, itemPtr, objc - i, objv + i, 0) != KEL_OK) {
        DeleteLine(canvas, itemPtr, Qo_Display(Qo_CanvasQowin(canvas)));
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Gives the points of the line as drawn, smoothed if asked for, and returns their number. The
// result may be in stackBuf, which has to hold stackPoints pairs, or elsewhere; release it with
// FreePoints, passing the same stackBuf.
int LinePoints(Qo_Canvas canvas, LineItem *l, double *stackBuf, int stackPoints,
               double **pointsPtr) {
    return QoCanvSmoothPoints(canvas, l->smooth, l->coordPtr, l->numPoints, l->splineSteps,
                              stackBuf, stackPoints, pointsPtr);
}

void FreePoints(LineItem *l, double *stackBuf, double *points) {
    QoCanvFreePoints(points, stackBuf, l->coordPtr);
}

/* The run of points whose segments come near the area being redrawn, for long undashed
 * lines: a point outside the area grown by the reach of a cap or mitre cannot change its
 * pixels, so the run draws them as the whole line would. Dashes keep the whole line, whose
 * pattern starts at its first point. */
void VisibleRun(Qo_Canvas canvas, LineItem *l, const XPoint *points, int numPoints, double width,
                int x, int y, int areaWidth, int areaHeight, int *firstPtr, int *countPtr) {
    *firstPtr = 0;
    *countPtr = numPoints;
    // Short lines are cheap enough to draw whole. The three dash settings are checked without
    // regard to the state in use.
    if (numPoints < 64 || l->outline.dash.number != 0 || l->outline.activeDash.number != 0 ||
        l->outline.disabledDash.number != 0) {
        return;
    }
    short ax1, ay1, ax2, ay2;
    Qo_CanvasDrawableCoords(canvas, x, y, &ax1, &ay1);
    Qo_CanvasDrawableCoords(canvas, (double)x + areaWidth, (double)y + areaHeight, &ax2, &ay2);
    // How far the ink may lie from the points: more for mitres, whose tips reach well beyond the
    // corner, plus two pixels for rounding.
    double reach = (l->joinStyle == JoinMiter ? 11.0 : 1.0) * (width < 1.0 ? 1.0 : width) + 2.0;
    double x1 = ax1 - reach, y1 = ay1 - reach, x2 = ax2 + reach, y2 = ay2 + reach;
    int first = -1, last = -1;
    for (int i = 0; i + 1 < numPoints; i++) {
        const XPoint &a = points[i], &b = points[i + 1];
        // A segment is skipped only when both its ends are beyond the same side. One that crosses
        // the area with both ends outside is kept, as may be one that merely passes near a corner.
        if ((a.x < x1 && b.x < x1) || (a.x > x2 && b.x > x2) || (a.y < y1 && b.y < y1) ||
            (a.y > y2 && b.y > y2)) {
            continue;
        }
        if (first < 0) {
            first = i;
        }
        // first and last are the starting points of the outermost segments kept. Those between
        // them stay in the run even if they are outside, so the joins in the run are unbroken.
        // With first 10 and last 14 the run is points 10 to 15, a count of 14 + 2 - 10 = 6.
        last = i;
    }
    if (first < 0) {
        *countPtr = 0;
        return;
    }
    *firstPtr = first;
    *countPtr = last + 2 - first;
}

// Converts the points to drawable coordinates, draws the stroke or a dot, then fills the
// arrowheads over its pulled-back ends. The outline's GC is altered for the item's state in
// between and has to be reset before returning.
void DisplayLine(Qo_Canvas canvas, Qo_Item *itemPtr, Display *display, Drawable drawable,
                 int areaX, int areaY, int areaWidth, int areaHeight) {
    LineItem *l = (LineItem *)itemPtr;
    if (l->outline.gc == None || l->numPoints < 1) {
        return;
    }
    double width = l->outline.width;
    if (IsCurrent(canvas, l)) {
        if (l->outline.activeWidth != width) {
            width = l->outline.activeWidth;
        }
    } else if (IsDisabled(canvas, l)) {
        if (l->outline.disabledWidth != width) {
            width = l->outline.disabledWidth;
        }
    }
    XPoint staticPoints[200];
    XPoint *points = staticPoints;
    int numPoints;
    if (l->smooth != NULL && l->numPoints > 2) {
        // The first call passes no points and no output array: its result serves to size the
        // buffer. The second does the conversion and returns the number of points to draw.
        numPoints = l->smooth->coordProc(canvas, NULL, l->numPoints, l->splineSteps, NULL, NULL);
        if (numPoints > 200) {
            points = (XPoint *)ckalloc((unsigned)numPoints * sizeof(XPoint));
        }
        numPoints = l->smooth->coordProc(canvas, l->coordPtr, l->numPoints, l->splineSteps,
                                         points, NULL);
    } else {
        numPoints = l->numPoints;
        if (numPoints > 200) {
            points = (XPoint *)ckalloc((unsigned)numPoints * sizeof(XPoint));
        }
        for (int i = 0; i < numPoints; i++) {
            Qo_CanvasDrawableCoords(canvas, l->coordPtr[2 * i], l->coordPtr[2 * i + 1],
                                    &points[i].x, &points[i].y);
        }
    }
    // The arrowheads use their own GC, so it needs the same stipple offset as the line. It is set
    // back to 0, 0 at the end, when the reset reports that it is needed.
    if (Qo_ChangeOutlineGC(canvas, itemPtr, &l->outline)) {
        Qo_CanvasSetOffset(canvas, l->arrowGC, &l->outline.tsoffset);
    }
    if (numPoints < 2) {
        int w = QoCanvInt(width + 0.5);
        if (w < 1) {
            w = 1;
        }
        // A line of one point has no segment to stroke, so it is shown as a filled circle. X
        // measures arcs in 64ths of a degree, which makes 64 * 360 a full turn.
        XFillArc(display, drawable, l->outline.gc, points[0].x - w / 2, points[0].y - w / 2,
                 (unsigned)(w + 1), (unsigned)(w + 1), 0, 64 * 360);
    } else {
        int first, count;
        VisibleRun(canvas, l, points, numPoints, width, areaX, areaY, areaWidth, areaHeight,
                   &first, &count);
        // A count of 0 means that no segment comes near the area. The arrowheads below are still
        // drawn.
        if (count >= 2) {
            XDrawLines(display, drawable, l->outline.gc, points + first, count, CoordModeOrigin);
        }
    }
    if (points != staticPoints) {
        ckfree(points);
    }
    if (l->firstArrowPtr != NULL) {
        QoFillPolygon(canvas, l->firstArrowPtr, PTS_IN_ARROW, display, drawable, l->arrowGC,
                      None);
    }
    if (l->lastArrowPtr != NULL) {
        QoFillPolygon(canvas, l->lastArrowPtr, PTS_IN_ARROW, display, drawable, l->arrowGC,
                      None);
    }
    if (Qo_ResetOutlineGC(canvas, itemPtr, &l->outline)) {
        XSetTSOrigin(display, l->arrowGC, 0, 0);
    }
}

// Returns the distance from a point to the drawn shape: 0 on it, or 1.0e36 for an empty or hidden
// line. Each segment is treated as a four-cornered polygon, with separate tests for round caps,
// round joins, bevels and arrowheads, and the smallest distance wins. The first hit ends the
// search through done, which frees the points.
double LineToPoint(Qo_Canvas canvas, Qo_Item *itemPtr, double *pointPtr) {
    LineItem *l = (LineItem *)itemPtr;
    double width = StateWidth(canvas, l);
    if (width < 1.0) {
        width = 1.0;
    }
    if (l->numPoints == 0 || itemPtr->state == QO_STATE_HIDDEN) {
        return 1.0e36;
    }
    if (l->numPoints == 1) {
        double dist = hypot(l->coordPtr[0] - pointPtr[0], l->coordPtr[1] - pointPtr[1]) -
                      width / 2.0;
        return dist < 0 ? 0 : dist;
    }
    double stackBuf[400];
    double *linePoints;
    int numPoints = LinePoints(canvas, l, stackBuf, 200, &linePoints);
    double bestDist = 1.0e36;
    /* Keeps the smallest distance; true once the point is on the line. */
    auto Closer = [&bestDist](double dist) {
        if (dist <= 0.0) {
            bestDist = 0.0;
            return true;
        }
        if (dist < bestDist) {
            bestDist = dist;
        }
        return false;
    };
    // The current segment's outline: entries 0 to 3 are its near edge, 4 to 7 its far edge, and 8
    // and 9 repeat the first corner to close it. The far edge is left in place for the next
    // segment, which uses it to form the join.
    double poly[10];
    // Set when a corner is too sharp for a mitre, so that the next segment treats the shared
    // corner as a bevel.
    bool changedMiterToBevel = false;
    int count;
    double *coordPtr;
    for (count = numPoints, coordPtr = linePoints; count >= 2; count--, coordPtr += 2) {
        // A circle of the line's width around the starting point covers the round cap of the first
        // segment and the round join of each later one.
        if ((l->capStyle == CapRound && count == numPoints) ||
            (l->joinStyle == JoinRound && count != numPoints)) {
            double dist = hypot(coordPtr[0] - pointPtr[0], coordPtr[1] - pointPtr[1]) -
                          width / 2.0;
            if (Closer(dist)) {
                goto done;
            }
        }
        if (count == numPoints) {
            QoGetButtPoints(coordPtr + 2, coordPtr, width, l->capStyle == CapProjecting, poly,
                            poly + 2);
        } else if (l->joinStyle == JoinMiter && !changedMiterToBevel) {
            // A mitred corner is shared, so the far edge of the last segment becomes the near edge
            // of this one. The two corners are swapped to keep the outline going round without
            // crossing itself.
            poly[0] = poly[6];
            poly[1] = poly[7];
            poly[2] = poly[4];
            poly[3] = poly[5];
        } else {
            QoGetButtPoints(coordPtr + 2, coordPtr, width, 0, poly, poly + 2);
            if (l->joinStyle == JoinBevel || changedMiterToBevel) {
                // The array now holds this segment's near edge followed by the previous segment's
                // far edge. Closed, these four corners cover the wedge that a bevel fills between
                // the two.
                poly[8] = poly[0];
                poly[9] = poly[1];
                double dist = QoPolygonToPoint(poly, 5, pointPtr);
                if (Closer(dist)) {
                    goto done;
                }
                changedMiterToBevel = false;
            }
        }
        if (count == 2) {
            QoGetButtPoints(coordPtr, coordPtr + 2, width, l->capStyle == CapProjecting,
                            poly + 4, poly + 6);
        } else if (l->joinStyle == JoinMiter) {
            // On failure poly gets a plain square edge instead, and the flag makes the next
            // segment add the bevel.
            if (QoGetMiterPoints(coordPtr, coordPtr + 2, coordPtr + 4, width, poly + 4,
                                 poly + 6) == 0) {
                changedMiterToBevel = true;
                QoGetButtPoints(coordPtr, coordPtr + 2, width, 0, poly + 4, poly + 6);
            }
        } else {
            QoGetButtPoints(coordPtr, coordPtr + 2, width, 0, poly + 4, poly + 6);
        }
        poly[8] = poly[0];
        poly[9] = poly[1];
        double dist = QoPolygonToPoint(poly, 5, pointPtr);
        if (Closer(dist)) {
            goto done;
        }
    }
    // The loop has moved coordPtr on once per segment, so it is now at the last point: with three
    // points, two steps. Its round cap is the one circle not yet tested.
    if (l->capStyle == CapRound) {
        double dist = hypot(coordPtr[0] - pointPtr[0], coordPtr[1] - pointPtr[1]) - width / 2.0;
        if (Closer(dist)) {
            goto done;
        }
    }
    for (double *arrow : {l->firstArrowPtr, l->lastArrowPtr}) {
        if (arrow != NULL) {
            double dist = QoPolygonToPoint(arrow, PTS_IN_ARROW, pointPtr);
            if (Closer(dist)) {
                goto done;
            }
        }
    }
done:
    FreePoints(l, stackBuf, linePoints);
    return bestDist;
}

// Returns -1 when the line is outside the rectangle, 1 when it is inside and 0 when they overlap.
// A hidden or empty line counts as outside.
int LineToArea(Qo_Canvas canvas, Qo_Item *itemPtr, double *rectPtr) {
    LineItem *l = (LineItem *)itemPtr;
    double width = StateWidth(canvas, l);
    // Matches the dot of a one-point line, which DisplayLine draws one pixel larger than the
    // width: 2.5 for a width of 4.
    double radius = (width + 1.0) / 2.0;
    if (QoCanvItemHidden(CanvasOf(canvas), itemPtr) || l->numPoints == 0) {
        return -1;
    }
    if (l->numPoints == 1) {
        double oval[4] = {l->coordPtr[0] - radius, l->coordPtr[1] - radius,
                          l->coordPtr[0] + radius, l->coordPtr[1] + radius};
        return QoOvalToArea(oval, rectPtr);
    }
    double stackBuf[400];
    double *linePoints;
    int numPoints = LinePoints(canvas, l, stackBuf, 200, &linePoints);
    int result = QoThickPolyLineToArea(linePoints, numPoints, width < 1.0 ? 1.0 : width,
                                       l->capStyle, l->joinStyle, rectPtr);
    FreePoints(l, stackBuf, linePoints);
    // An overlap is already final. Otherwise the arrowheads must agree with the stroke: a stroke
    // outside with a head inside, or the reverse, makes the item overlap.
    if (result != 0) {
        for (double *arrow : {l->firstArrowPtr, l->lastArrowPtr}) {
            if (arrow != NULL && QoPolygonToArea(arrow, PTS_IN_ARROW, rectPtr) != result) {
                return 0;
            }
        }
    }
    return result;
}

// Scales the true points about the origin given: with origin 10 and scale 2, a coordinate of 15
// becomes 20. The arrowheads are dropped and built afresh, since their size comes from the options
// and does not scale.
void ScaleLine(Qo_Canvas canvas, Qo_Item *itemPtr, double originX, double originY,
               double scaleX, double scaleY) {
    LineItem *l = (LineItem *)itemPtr;
    RestoreTips(l);
    DiscardArrows(l);
    for (int i = 0; i < l->numPoints; i++) {
        double *p = l->coordPtr + 2 * i;
        p[0] = originX + scaleX * (p[0] - originX);
        p[1] = originY + scaleY * (p[1] - originY);
    }
    if (l->arrow != ARROWS_NONE) {
        ConfigureArrows(canvas, l);
    }
    ComputeLineBbox(canvas, l);
}

// A shift keeps directions and lengths, so the arrowheads are moved along with the points and need
// no rebuilding. The pulled-back ends and the stored tips have to move by the same amount.
void TranslateLine(Qo_Canvas canvas, Qo_Item *itemPtr, double deltaX, double deltaY) {
    LineItem *l = (LineItem *)itemPtr;
    for (int i = 0; i < l->numPoints; i++) {
        l->coordPtr[2 * i] += deltaX;
        l->coordPtr[2 * i + 1] += deltaY;
    }
    for (double *arrow : {l->firstArrowPtr, l->lastArrowPtr}) {
        if (arrow != NULL) {
            for (int i = 0; i < PTS_IN_ARROW; i++) {
                arrow[2 * i] += deltaX;
                arrow[2 * i + 1] += deltaY;
            }
        }
    }
    ComputeLineBbox(canvas, l);
}

// Turns an index into a coordinate position: always even, and from 0 to twice the number of
// points. "end" or a prefix of it gives the upper limit, one past the last pair, which suits an
// insertion; LineDeleteCoords brings it back to the last point.
int GetLineIndex(Kel_Interp *interp, Qo_Canvas, Qo_Item *itemPtr, Kel_Obj *obj,
                 int *indexPtr) {
    LineItem *l = (LineItem *)itemPtr;
    int length;
    const char *string = Kel_GetStringFromObj(obj, &length);
    int count = 2 * l->numPoints;
    if (string[0] == 'e') {
        if (strncmp(string, "end", (size_t)length) == 0) {
            *indexPtr = count;
            return KEL_OK;
        }
    } else if (QoCanvNearestIndex(string, l->coordPtr, l->numPoints, indexPtr)) {
        // Numbers are tried last. They are rounded down to even and then clamped: on a line of
        // three points 5 gives 4, 99 gives 6 and -3 gives 0.
        return KEL_OK;
    } else if (Kel_GetIntFromObj(NULL, obj, indexPtr) == KEL_OK) {
        *indexPtr &= -2;
        if (*indexPtr < 0) {
            *indexPtr = 0;
        } else if (*indexPtr > count) {
            *indexPtr = count;
        }
        return KEL_OK;
    }
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "bad index \"", string, "\"", (char *)NULL);
    return KEL_ERROR;
}

/* The box of points first..last (coordinate indices, inclusive) of an array. */
void StretchBox(Qo_Item *itemPtr, const double *coords, int first, int last) {
    QoCanvStartBox(itemPtr, coords + first);
    for (int i = first + 2; i <= last; i += 2) {
        QoIncludePoint(itemPtr, (double *)coords + i);
    }
}

/* Rebuilds the arrowheads after an edit of the points. With own, the header holds the box of
 * the changed stretch: the new arrowheads asked for join it, and it is redrawn grown by the
 * width. Then the item's box is recomputed. */
void RebuildArrows(Qo_Canvas canvas, LineItem *l, bool own, bool withFirst, bool withLast) {
    Qo_Item *itemPtr = &l->header;
    int x1 = itemPtr->x1, y1 = itemPtr->y1, x2 = itemPtr->x2, y2 = itemPtr->y2;
    // The callers have already put the tips back with RestoreTips, so the arrays can go and the
    // new tips are read from the edited points.
    DiscardArrows(l);
    if (l->arrow != ARROWS_NONE) {
        ConfigureArrows(canvas, l);
    }
    if (own) {
        itemPtr->x1 = x1;
        itemPtr->y1 = y1;
        itemPtr->x2 = x2;
        itemPtr->y2 = y2;
        if (withFirst && l->firstArrowPtr != NULL) {
            IncludeArrow(itemPtr, l->firstArrowPtr);
        }
        if (withLast && l->lastArrowPtr != NULL) {
            IncludeArrow(itemPtr, l->lastArrowPtr);
        }
        int w = QoCanvInt(StateWidth(canvas, l) + 0.5);
        if (w < 1) {
            w = 1;
        }
        QoCanvGrowBox(itemPtr, w);
        // The box at this moment is that of the changed stretch. The redraw has to be requested
        // before ComputeLineBbox replaces it with the box of the whole line.
        Qo_CanvasEventuallyRedraw(canvas, itemPtr->x1, itemPtr->y1, itemPtr->x2, itemPtr->y2);
    }
    ComputeLineBbox(canvas, l);
}

// Inserts a list of coordinates before an index. An empty list, an odd count or a value that is
// not a number leaves the line as it was, without an error. The index is clamped to the array but
// not rounded, so it should be even, as GetLineIndex returns it.
void LineInsert(Qo_Canvas canvas, Qo_Item *itemPtr, int beforeThis, Kel_Obj *obj) {
    LineItem *l = (LineItem *)itemPtr;
    int objc;
    Kel_Obj **objv;
    if (obj == NULL || Kel_ListObjGetElements(NULL, obj, &objc, &objv) != KEL_OK || objc == 0 ||
        (objc & 1)) {
        return;
    }
    /* The numbers are read first: one that does not parse abandons the insertion. */
    double *numbers = (double *)ckalloc((unsigned)objc * sizeof(double));
    for (int i = 0; i < objc; i++) {
        if (Kel_GetDoubleFromObj(NULL, objv[i], &numbers[i]) != KEL_OK) {
            Kel_ResetResult(CanvasOf(canvas)->interp);
            ckfree(numbers);
            return;
        }
    }
    int length = 2 * l->numPoints;
    if (beforeThis < 0) {
        beforeThis = 0;
    } else if (beforeThis > length) {
        beforeThis = length;
    }
    // Has to come before the copy: inserting at an end turns the old end point into an inner one,
    // which must be the true point and not the pulled-back one.
    RestoreTips(l);
    double *newCoords = (double *)ckalloc((unsigned)(length + objc) * sizeof(double));
    if (beforeThis > 0) {
        memcpy(newCoords, l->coordPtr, (size_t)beforeThis * sizeof(double));
    }
    memcpy(newCoords + beforeThis, numbers, (size_t)objc * sizeof(double));
    if (length > beforeThis) {
        memcpy(newCoords + beforeThis + objc, l->coordPtr + beforeThis,
               (size_t)(length - beforeThis) * sizeof(double));
    }
    ckfree(numbers);
    if (l->coordPtr != NULL) {
        ckfree(l->coordPtr);
    }
    int oldPoints = l->numPoints;
    l->coordPtr = newCoords;
    length += objc;
    l->numPoints = length / 2;
    // Only a visible line that already had a segment limits the redraw to the changed stretch.
    bool own = oldPoints >= 2 && !QoCanvItemHidden(CanvasOf(canvas), itemPtr);
    int first = beforeThis, last = beforeThis + objc - 2;
    if (own) {
        itemPtr->redraw_flags |= QO_ITEM_DONT_REDRAW;
        // The stretch is widened by one point on each side, as the segments to both neighbours
        // change, and by two when smoothing spreads the effect further. Inserting one point at
        // index 4 of a five-point line starts as 4 to 4 and becomes 2 to 6.
        for (int pass = 0; pass < (l->smooth != NULL ? 2 : 1); pass++) {
            if (first > 0) {
                first -= 2;
            }
            if (last < length - 2) {
                last += 2;
            }
        }
        StretchBox(itemPtr, newCoords, first, last);
        // These are still the old arrowheads, included so that their former pixels are repainted.
        // RebuildArrows adds the new ones.
        if (first == 0 && l->firstArrowPtr != NULL) {
            IncludeArrow(itemPtr, l->firstArrowPtr);
        }
        if (last == length - 2 && l->lastArrowPtr != NULL) {
            IncludeArrow(itemPtr, l->lastArrowPtr);
        }
    }
    /* An arrowhead is rebuilt from its end's two points: redraw it when the stretch reaches
     * them. */
    RebuildArrows(canvas, l, own, first <= 2, last >= length - 4);
}

// Removes the points from first to last, both included. Odd indices are rounded down to the start
// of their pair and the range is cut to the line. All points may go, leaving an empty line.
void LineDeleteCoords(Qo_Canvas canvas, Qo_Item *itemPtr, int first, int last) {
    LineItem *l = (LineItem *)itemPtr;
    int length = 2 * l->numPoints;
    first &= -2;
    last &= -2;
    if (first < 0) {
        first = 0;
    }
    if (last >= length) {
        last = length - 2;
    }
    // Covers a range that is reversed or wholly outside, and an empty line, for which last has
    // become -2.
    if (first > last) {
        return;
    }
    RestoreTips(l);
    int first1 = first, last1 = last;
    // Widened as in LineInsert, but in the old array: the neighbours on both sides will be joined
    // by a new segment, which lies within the box of those points.
    for (int pass = 0; pass < (l->smooth != NULL ? 2 : 1); pass++) {
        if (first1 > 0) {
            first1 -= 2;
        }
        if (last1 < length - 2) {
            last1 += 2;
        }
    }
    /* A stretch inside the line is redrawn by the item; a deletion that reaches both ends
     * redraws the whole line through the canvas. */
    bool own = (first1 > 0 || last1 < length - 2) && !QoCanvItemHidden(CanvasOf(canvas), itemPtr);
    if (own) {
        itemPtr->redraw_flags |= QO_ITEM_DONT_REDRAW;
        // Measured before the points are removed, since the pixels to repaint are those of the old
        // line.
        StretchBox(itemPtr, l->coordPtr, first1, last1);
        if (l->firstArrowPtr != NULL) {
            IncludeArrow(itemPtr, l->firstArrowPtr);
        }
        if (l->lastArrowPtr != NULL) {
            IncludeArrow(itemPtr, l->lastArrowPtr);
        }
    }
    int removed = last + 2 - first;
    // Closes the gap in place; the array keeps its size and numPoints tells how much is used.
    // Deleting index 4 of five points moves the four numbers from 6 on down to 4 and leaves four
    // points.
    memmove(l->coordPtr + first, l->coordPtr + last + 2,
            (size_t)(length - last - 2) * sizeof(double));
    l->numPoints -= removed / 2;
    // first1, last1 and length all refer to the array as it was before the removal, so they can be
    // compared with each other.
    RebuildArrows(canvas, l, own, first1 < 4, last1 > length - 4);
}

/* Fills the current path, or clips to it and fills it with the stipple. */
int FillOrStipple(Kel_Interp *interp, Qo_Canvas canvas, Pixmap stipple) {
    if (stipple == None) {
        Kel_AppendResult(interp, "fill\n", (char *)NULL);
        return KEL_OK;
    }
    Kel_AppendResult(interp, "clip ", (char *)NULL);
    return Qo_CanvasPsStipple(interp, canvas, stipple);
}

// Appends PostScript for the line to the interpreter's result: the path, then cap and join, then
// the outline's stroke, then each arrowhead as a filled path. An item with no colour in its
// present state, or with no points, produces nothing and succeeds.
int LineToPostscript(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int) {
    LineItem *l = (LineItem *)itemPtr;
    double width = StateWidth(canvas, l);
    XColor *color;
    Pixmap stipple;
    XColor *const colors[3] = {l->outline.color, l->outline.activeColor,
                               l->outline.disabledColor};
    const Pixmap stipples[3] = {l->outline.stipple, l->outline.activeStipple,
                                l->outline.disabledStipple};
    QoCanvChooseByState(CanvasOf(canvas), itemPtr, colors, stipples, &color, &stipple);
    if (color == NULL || l->numPoints < 1 || l->coordPtr == NULL) {
        return KEL_OK;
    }
    char buffer[300];
    if (l->numPoints == 1) {
        // Builds a unit circle under a matrix scaled by half the width, so its diameter is the
        // line width. The saved matrix is put back before the fill, which keeps the scaling away
        // from any stipple pattern.
        snprintf(buffer, sizeof(buffer),
                 "matrix currentmatrix\n%.15g %.15g translate %.15g %.15g scale 1 0 moveto 0 0 1 "
                 "0 360 arc\nsetmatrix\n",
                 l->coordPtr[0], Qo_CanvasPsY(canvas, l->coordPtr[1]), width / 2.0,
                 width / 2.0);
        Kel_AppendResult(interp, buffer, (char *)NULL);
        if (Qo_CanvasPsColor(interp, canvas, color) != KEL_OK) {
            return KEL_ERROR;
        }
        return FillOrStipple(interp, canvas, stipple);
    }
    if (l->smooth != NULL && l->numPoints > 2) {
        // The smoothing method's own PostScript is used when it has one and there is no stipple.
        // Otherwise the curve is written as the same points that the hit tests use.
        if (stipple == None && l->smooth->postscriptProc != NULL) {
            l->smooth->postscriptProc(interp, canvas, l->coordPtr, l->numPoints,
                                      l->splineSteps);
        } else {
            double stackBuf[400];
            double *points;
            int n = LinePoints(canvas, l, stackBuf, 200, &points);
            Qo_CanvasPsPath(interp, canvas, points, n);
            FreePoints(l, stackBuf, points);
        }
    } else {
        Qo_CanvasPsPath(interp, canvas, l->coordPtr, l->numPoints);
    }
    static const char *const caps[] = {"0 setlinecap\n", "1 setlinecap\n", "2 setlinecap\n"};
    static const char *const joins[] = {"0 setlinejoin\n", "1 setlinejoin\n", "2 setlinejoin\n"};
    // PostScript numbers caps 0 butt, 1 round, 2 projecting, and joins 0 mitre, 1 round, 2 bevel.
    // The X cap constants have other values, so they are mapped by name; an unexpected value
    // becomes a butt cap or a round join.
    int cap = l->capStyle == CapRound ? 1 : l->capStyle == CapProjecting ? 2 : 0;
    int join = l->joinStyle == JoinMiter ? 0 : l->joinStyle == JoinBevel ? 2 : 1;
    Kel_AppendResult(interp, caps[cap], joins[join], (char *)NULL);
    if (Qo_CanvasPsOutline(canvas, itemPtr, &l->outline) != KEL_OK) {
        return KEL_ERROR;
    }
    for (double *arrow : {l->firstArrowPtr, l->lastArrowPtr}) {
        if (arrow == NULL) {
            continue;
        }
        if (stipple != None) {
            /* grestore drops the colour that the outline set: set it again. */
            Kel_AppendResult(interp, "grestore gsave\n", (char *)NULL);
            if (Qo_CanvasPsColor(interp, canvas, color) != KEL_OK) {
                return KEL_ERROR;
            }
        }
        Qo_CanvasPsPath(interp, canvas, arrow, PTS_IN_ARROW);
        if (FillOrStipple(interp, canvas, stipple) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

} // namespace

extern "C" {

// The table through which the canvas reaches this item type. Entries are matched by position, so
// their order must follow Qo_ItemType, and NULL stands for an operation that a line does not
// provide. The size given is that of the whole LineItem, not just of its header.
Qo_ItemType qoLineType = {
    "line",          (int)sizeof(LineItem), CreateLine,       configSpecs,
    ConfigureLine,   LineCoords,            DeleteLine,       DisplayLine,
    QO_CONFIG_OBJS,  LineToPoint,           LineToArea,       LineToPostscript,
    ScaleLine,       TranslateLine,         GetLineIndex,     NULL,
    NULL,            LineInsert,            LineDeleteCoords, NULL,
    NULL,            0,                     NULL,             NULL};

} // extern "C"
