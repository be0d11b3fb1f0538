/* The arc item type: a section of the ellipse inscribed in a rectangle, drawn as a pie slice,
 * a chord or an open arc, with a fill and an outline that have active and disabled variants. */
#include "qoCanvInt.h"

#include <cmath>
#include <cstring>

namespace {

// PIESLICE_STYLE is the fallback: an empty -style, a bad one and a newly created item all end up
// with it, and StylePrintProc prints any value it doesn't know as pieslice.
enum Style { PIESLICE_STYLE, CHORD_STYLE, ARC_STYLE };

const double kPi = 3.14159265358979323846;

// The record of one arc. The header must stay the first member, because every item procedure gets
// a Qo_Item pointer and casts it to ArcItem, and the option table counts its offsets from the same
// address.
struct ArcItem {
    Qo_Item header;
    Qo_Outline outline;
    // Two corners as x1, y1, x2, y2. Coordinates, scaling or options may leave them in either
    // order; ComputeArcBbox sorts them for a visible item, so that index 0 and 1 hold the smaller
    // values.
    double bbox[4];
    // Degrees from the three o'clock direction, counter-clockwise on the screen. NormaliseAngles
    // brings it into range after each configure.
    double start;
    // Signed sweep in degrees from start: positive runs counter-clockwise, negative clockwise.
    // Tests on it therefore need a separate case for each sign.
    double extent;
    // Owned buffer for the polygons of the straight parts, allocated by the first
    // ComputeArcOutline and freed by DeleteArc. A chord uses 7 points from index 0; a pie slice
    // uses 6 points from index 0 and 7 more from index 12. An open arc leaves it unwritten.
    double *outlinePtr;
    // Used as the mark that outlinePtr is allocated; zero means no buffer yet. The readers of the
    // buffer pass their own fixed point counts of 6 and 7.
    int numOutlinePoints;
    Qo_TSOffset tsoffset;
    XColor *fillColor;
    XColor *activeFillColor;
    XColor *disabledFillColor;
    Pixmap fillStipple;
    Pixmap activeFillStipple;
    Pixmap disabledFillStipple;
    int style;
    // None when the item has no fill. The hit tests and the PostScript output read it as the
    // answer to whether the arc is filled.
    GC fillGC;
    // The two ends of the curve, at start and at start + extent, on the oval itself, which is the
    // middle of the outline and not its outer edge.
    double center1[2];
    double center2[2];
};

// Room for the larger layout, the pie slice: 6 + 7 points of two doubles each, 13 * 2 = 26.
const int kOutlineDoubles = 26;

// Sets the style from an unambiguous beginning of its name. The comparison runs over the length of
// the given value, so "a", "ch" and "pie" are accepted, while "arcs" fails because its fourth
// character meets the end of "arc". A bad value leaves an error message and still stores a valid
// style.
int StyleParseProc(ClientData, Kel_Interp *interp, Qo_Window, const char *value, char *widgRec,
                   int offset) {
    int *stylePtr = (int *)(widgRec + offset);
    if (value == NULL || *value == 0) {
        *stylePtr = PIESLICE_STYLE;
        return KEL_OK;
    }
    size_t length = strlen(value);
    if (value[0] == 'a' && strncmp(value, "arc", length) == 0) {
        *stylePtr = ARC_STYLE;
        return KEL_OK;
    }
    if (value[0] == 'c' && strncmp(value, "chord", length) == 0) {
        *stylePtr = CHORD_STYLE;
        return KEL_OK;
    }
    if (value[0] == 'p' && strncmp(value, "pieslice", length) == 0) {
        *stylePtr = PIESLICE_STYLE;
        return KEL_OK;
    }
    Kel_AppendResult(interp, "bad -style option \"", value,
                     "\": must be arc, chord, or pieslice", (char *)NULL);
    *stylePtr = PIESLICE_STYLE;
    return KEL_ERROR;
}

// The strings returned are literals, so the free procedure is left unset and the caller has
// nothing to release.
const char *StylePrintProc(ClientData, Qo_Window, char *widgRec, int offset,
                           Kel_FreeProc **) {
    switch (*(int *)(widgRec + offset)) {
    case ARC_STYLE:
        return "arc";
    case CHORD_STYLE:
        return "chord";
    default:
        return "pieslice";
    }
}

Qo_CustomOption stateOption = {QoStateParseProc, QoStatePrintProc, (ClientData)2};
Qo_CustomOption styleOption = {StyleParseProc, StylePrintProc, NULL};
Qo_CustomOption tagsOption = {Qo_CanvasTagsParseProc, Qo_CanvasTagsPrintProc, NULL};
Qo_CustomOption dashOption = {QoCanvasDashParseProc, QoCanvasDashPrintProc, NULL};
Qo_CustomOption offsetOption = {QoOffsetParseProc, QoOffsetPrintProc,
                                (ClientData)QO_OFFSET_RELATIVE};
Qo_CustomOption pixelOption = {QoPixelParseProc, QoPixelPrintProc, NULL};

// Offsets are relative to ArcItem, which matches the record address that ConfigureArc hands to
// Qo_ConfigureWidget.
#define OFF(field) ((int)offsetof(ArcItem, field))
#define NUL QO_CONFIG_NULL_OK
#define DSD QO_CONFIG_DONT_SET_DEFAULT
// Entries flagged DSD don't have their default stored, so the field must already hold a value:
// CreateArc sets start to 0 and extent to 90, the same as the texts given here. Change both places
// together. The QO_CONFIG_END entry closes the table and must stay last.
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
    {QO_CONFIG_DOUBLE, "-extent", NULL, NULL, "90", OFF(extent), DSD, NULL},
    {QO_CONFIG_COLOR, "-fill", NULL, NULL, NULL, OFF(fillColor), NUL, NULL},
    {QO_CONFIG_CUSTOM, "-offset", NULL, NULL, "0,0", OFF(tsoffset), DSD, &offsetOption},
    {QO_CONFIG_COLOR, "-outline", NULL, NULL, "black", OFF(outline.color), NUL, NULL},
    {QO_CONFIG_CUSTOM, "-outlineoffset", NULL, NULL, "0,0", OFF(outline.tsoffset), DSD,
     &offsetOption},
    {QO_CONFIG_BITMAP, "-outlinestipple", NULL, NULL, NULL, OFF(outline.stipple), NUL, NULL},
    {QO_CONFIG_DOUBLE, "-start", NULL, NULL, "0", OFF(start), DSD, NULL},
    {QO_CONFIG_CUSTOM, "-state", NULL, NULL, NULL, OFF(header.state), NUL, &stateOption},
    {QO_CONFIG_BITMAP, "-stipple", NULL, NULL, NULL, OFF(fillStipple), NUL, NULL},
    {QO_CONFIG_CUSTOM, "-style", NULL, NULL, NULL, OFF(style), DSD, &styleOption},
    {QO_CONFIG_CUSTOM, "-tags", NULL, NULL, NULL, 0, NUL, &tagsOption},
    {QO_CONFIG_CUSTOM, "-width", NULL, NULL, "1.0", OFF(outline.width), DSD, &pixelOption},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL}};
#undef OFF
#undef NUL
#undef DSD

QoCanvas *CanvasOf(Qo_Canvas canvas) {
    return (QoCanvas *)canvas;
}

bool IsCurrent(Qo_Canvas canvas, ArcItem *a) {
    return CanvasOf(canvas)->currentItemPtr == &a->header;
}

bool IsDisabled(Qo_Canvas canvas, ArcItem *a) {
    return QoCanvItemState(CanvasOf(canvas), &a->header) == QO_STATE_DISABLED;
}

/* The outline width for the item's state: at least minimum, the active width for the current
 * item when larger, the disabled width for a disabled item when set (or, with widerOnly, when
 * larger than the width). */
double StateWidth(Qo_Canvas canvas, ArcItem *a, double minimum, bool widerOnly = false) {
    double width = a->outline.width;
    if (width < minimum) {
        width = minimum;
    }
    // Being the current item takes precedence: the disabled width is looked at only for an item
    // that is not under the pointer.
    if (IsCurrent(canvas, a)) {
        if (a->outline.activeWidth > width) {
            width = a->outline.activeWidth;
        }
    } else if (IsDisabled(canvas, a)) {
        // With width 3 and disabledWidth 1 the result is 1, but 3 when widerOnly is set. A
        // disabledWidth of 0 counts as not set in both cases.
        if (a->outline.disabledWidth > (widerOnly ? width : 0.0)) {
            width = a->outline.disabledWidth;
        }
    }
    return width;
}

// The arrays must keep the order normal, active, disabled, which is also the order ArcToPostscript
// uses for the outline. Configuring and printing both choose the fill here, so they follow the
// same rule.
void ChooseFill(Qo_Canvas canvas, ArcItem *a, XColor **colorPtr, Pixmap *stipplePtr) {
    XColor *const colors[3] = {a->fillColor, a->activeFillColor, a->disabledFillColor};
    const Pixmap stipples[3] = {a->fillStipple, a->activeFillStipple, a->disabledFillStipple};
    QoCanvChooseByState(CanvasOf(canvas), &a->header, colors, stipples, colorPtr, stipplePtr);
}

// Turns anchor flags into pixel offsets taken from the box. Each axis is settled by itself and the
// first matching flag wins; an axis without a flag keeps the x or y it had. For a box from 10 to
// 20, centring hands (10 + 20 + 1) / 2 = 15.5 to QoCanvInt.
void ResolveOffset(Qo_TSOffset *o, const double *bbox) {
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

/* Angles kept in 0 <= start < 360 and -360 < extent < 360. fmod keeps huge and non-finite
 * values from going through an int. */
void NormaliseAngles(ArcItem *a) {
    // fmod keeps the sign of its argument, so -450 becomes -90 here and then 270 by the addition
    // below. An infinite or NaN value becomes 0.
    double start = std::isfinite(a->start) ? std::fmod(a->start, 360.0) : 0.0;
    if (start < 0) {
        start += 360.0;
    }
    // A tiny negative start such as -1e-20 rounds to exactly 360.0 when 360 is added, which would
    // break the range, so it is folded to 0.
    if (start >= 360.0) {
        start = 0.0;
    }
    a->start = start;
    // The sign, and with it the direction, survives: -450 gives -90. A full turn of 360 gives 0,
    // which the display treats as having no curve to draw.
    a->extent = std::isfinite(a->extent) ? std::fmod(a->extent, 360.0) : 0.0;
}

/* End points of the curved part and the polygons that make wide straight parts. */
void ComputeArcOutline(Qo_Canvas canvas, ArcItem *a) {
    // The buffer has the same size for each style, so it is allocated once and reused when the
    // style or the box changes.
    if (a->numOutlinePoints == 0) {
        a->outlinePtr = (double *)ckalloc(kOutlineDoubles * sizeof(double));
        a->numOutlinePoints = 22;
    }
    double *p = a->outlinePtr;
    double boxWidth = a->bbox[2] - a->bbox[0];
    double boxHeight = a->bbox[3] - a->bbox[1];
    double vertex[2] = {(a->bbox[0] + a->bbox[2]) / 2.0, (a->bbox[1] + a->bbox[3]) / 2.0};
    // The angles are negated because y grows downwards on the canvas while degrees run
    // counter-clockwise. For the box 0,0,100,50 with start 0 and extent 90, the vertex is (50,25),
    // center1 is (100,25) and center2 is (50,0), the top of the oval.
    double angle1 = -a->start * kPi / 180.0;
    double angle2 = angle1 - a->extent * kPi / 180.0;
    double sin1 = sin(angle1), cos1 = cos(angle1);
    double sin2 = sin(angle2), cos2 = cos(angle2);
    a->center1[0] = vertex[0] + cos1 * boxWidth / 2.0;
    a->center1[1] = vertex[1] + sin1 * boxHeight / 2.0;
    a->center2[0] = vertex[0] + cos2 * boxWidth / 2.0;
    a->center2[1] = vertex[1] + sin2 * boxHeight / 2.0;

    double width = StateWidth(canvas, a, 0.0, true);
    double halfWidth = width / 2.0;

    double corner1[2], corner2[2];
    // Finds the outer corner of the curved outline at one end, half a line width away along the
    // normal of the oval. The normal of an ellipse at angle t points along (height * cos t, width
    // * sin t), so it equals the radius direction only when the box is square. With both terms
    // zero there is no direction, and 0 is taken.
    auto cornerAt = [&](double s, double c, const double *end, double *corner) {
        double num = boxWidth * s, den = boxHeight * c;
        double t = (num == 0.0 && den == 0.0) ? 0.0 : atan2(num, den);
        corner[0] = end[0] + cos(t) * halfWidth;
        corner[1] = end[1] + sin(t) * halfWidth;
    };
    cornerAt(sin1, cos1, a->center1, corner1);
    cornerAt(sin2, cos2, a->center2, corner2);

    // A closed band of seven points along the chord. The butt points at center1 are computed once
    // and shifted by center2 - center1 to give the other end. The two corners are added so that
    // the band also covers the wedge up to the outer edge of the curve.
    if (a->style == CHORD_STYLE) {
        p[0] = p[12] = corner1[0];
        p[1] = p[13] = corner1[1];
        QoGetButtPoints(a->center2, a->center1, width, 0, p + 10, p + 2);
        p[4] = a->center2[0] + p[2] - a->center1[0];
        p[5] = a->center2[1] + p[3] - a->center1[1];
        p[6] = corner2[0];
        p[7] = corner2[1];
        p[8] = a->center2[0] + p[10] - a->center1[0];
        p[9] = a->center2[1] + p[11] - a->center1[1];
    } else if (a->style == PIESLICE_STYLE) {
        // First arm, from the centre to center1: two butt points at the vertex, the same two
        // shifted to center1 with the outer corner between them, and the first point again to
        // close the polygon.
        QoGetButtPoints(a->center1, vertex, width, 0, p, p + 2);
        p[4] = a->center1[0] + p[2] - vertex[0];
        p[5] = a->center1[1] + p[3] - vertex[1];
        p[6] = corner1[0];
        p[7] = corner1[1];
        p[8] = a->center1[0] + p[0] - vertex[0];
        p[9] = a->center1[1] + p[1] - vertex[1];
        p[10] = p[0];
        p[11] = p[1];
        // Second arm, from the centre to center2, stored from index 12 on. It has one point more
        // than the first arm, at index 14, between its two butt points at the vertex.
        QoGetButtPoints(a->center2, vertex, width, 0, p + 12, p + 16);
        // The extra point is one of the first arm's two butt points, picked so that the second
        // polygon fills the notch where the arms meet. Which side the notch is on depends on sweep
        // and direction: extents 270 and -90 take p[0], extents 90 and -270 take p[2].
        if (a->extent > 180 || (a->extent < 0 && a->extent > -180)) {
            p[14] = p[0];
            p[15] = p[1];
        } else {
            p[14] = p[2];
            p[15] = p[3];
        }
        p[18] = a->center2[0] + p[16] - vertex[0];
        p[19] = a->center2[1] + p[17] - vertex[1];
        p[20] = corner2[0];
        p[21] = corner2[1];
        p[22] = a->center2[0] + p[12] - vertex[0];
        p[23] = a->center2[1] + p[13] - vertex[1];
        p[24] = p[12];
        p[25] = p[13];
    }
}

/* Whether the box-rule angle (0, 90, 180 or 270) lies within the arc. */
bool AngleIncluded(ArcItem *a, double angle) {
    // For start 300 and extent 90, angle 0 gives -300, then 60, which is below 90, so it is
    // included. For start 90 and extent -120 it gives 270, and 270 - 360 = -90 is above -120, so
    // it is included too. An angle exactly at the end of the sweep is not, but callers add the end
    // points themselves.
    double tmp = angle - a->start;
    if (tmp < 0) {
        tmp += 360.0;
    }
    return tmp < a->extent || (tmp - 360) > a->extent;
}

// Recomputes everything that depends on the box: corner order, end points, outline polygons and
// the header's bounding box. Each change of coordinates, options, scale or position has to end
// here, or drawing and hit tests work with old geometry.
void ComputeArcBbox(Qo_Canvas canvas, ArcItem *a) {
    double width = StateWidth(canvas, a, 1.0);
    // A hidden item gets an empty box at -1 and nothing else is updated: the corners stay unsorted
    // and the polygons stay as they were until a later call finds the item visible.
    if (QoCanvItemHidden(CanvasOf(canvas), &a->header)) {
        a->header.x1 = a->header.y1 = a->header.x2 = a->header.y2 = -1;
        return;
    }
    // The steps below take bbox[1] as the top and bbox[0] as the left side, so the corners are
    // sorted before the outline is computed.
    if (a->bbox[1] > a->bbox[3]) {
        double t = a->bbox[3];
        a->bbox[3] = a->bbox[1];
        a->bbox[1] = t;
    }
    if (a->bbox[0] > a->bbox[2]) {
        double t = a->bbox[2];
        a->bbox[2] = a->bbox[0];
        a->bbox[0] = t;
    }
    // Must run before the lines below, which read center1 and center2.
    ComputeArcOutline(canvas, a);
    // The box starts as the single point center1 and then grows by each further point, so no stale
    // extent is carried over.
    a->header.x1 = a->header.x2 = QoCanvInt(a->center1[0]);
    a->header.y1 = a->header.y2 = QoCanvInt(a->center1[1]);
    QoIncludePoint(&a->header, a->center2);
    double center[2] = {(a->bbox[0] + a->bbox[2]) / 2, (a->bbox[1] + a->bbox[3]) / 2};
    if (a->style == PIESLICE_STYLE) {
        QoIncludePoint(&a->header, center);
    }
    double point[2];
    // The end points alone don't bound a curve that passes an extreme of the oval. In the box
    // 0,0,100,100 with start 45 and extent 90 both ends lie near y = 14.6, and only the test for
    // 90 degrees brings in the top at y = 0.
    if (AngleIncluded(a, 0)) {
        point[0] = a->bbox[2];
        point[1] = center[1];
        QoIncludePoint(&a->header, point);
    }
    if (AngleIncluded(a, 90)) {
        point[0] = center[0];
        point[1] = a->bbox[1];
        QoIncludePoint(&a->header, point);
    }
    if (AngleIncluded(a, 180)) {
        point[0] = a->bbox[0];
        point[1] = center[1];
        QoIncludePoint(&a->header, point);
    }
    if (AngleIncluded(a, 270)) {
        point[0] = center[0];
        point[1] = a->bbox[3];
        QoIncludePoint(&a->header, point);
    }
    // Leaves room for half the outline width plus a margin: width 3 gives (3 + 1) / 2 + 1 = 3
    // pixels on each side. Without an outline one pixel is enough.
    int bloat = a->outline.gc == None ? 1 : QoCanvInt((width + 1) / 2 + 1);
    a->header.x1 = QoCanvAddInt(a->header.x1, -bloat);
    a->header.y1 = QoCanvAddInt(a->header.y1, -bloat);
    a->header.x2 = QoCanvAddInt(a->header.x2, bloat);
    a->header.y2 = QoCanvAddInt(a->header.y2, bloat);
}

int ArcCoords(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
              Kel_Obj *const objv[]) {
    ArcItem *a = (ArcItem *)itemPtr;
    if (QoCanvFixedCoords(interp, canvas, objc, objv, 4, a->bbox) != KEL_OK) {
        return KEL_ERROR;
    }
    // Without coordinate words there is no new box to measure. A failed parse has already
    // returned, with the header's box untouched.
    if (objc != 0) {
        ComputeArcBbox(canvas, a);
    }
    return KEL_OK;
}

// Applies options and derives what depends on them. The order matters: options first, then offsets
// and angles, then the GCs, and the bounding box last, since it reads the normalised angles, the
// style, the widths and whether there is an outline GC.
int ConfigureArc(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                 Kel_Obj *const objv[], int flags) {
    ArcItem *a = (ArcItem *)itemPtr;
    Qo_Window qowin = Qo_CanvasQowin(canvas);
    if (Qo_ConfigureWidget(interp, qowin, configSpecs, objc, (const char **)objv, (char *)a,
                           flags | QO_CONFIG_OBJS) != KEL_OK) {
        return KEL_ERROR;
    }
    // An item with any active variant looks different once it becomes current, so it is flagged as
    // depending on state; the flag is cleared again when the last such option is removed.
    if (a->outline.activeWidth > a->outline.width || a->outline.activeDash.number != 0 ||
        a->outline.activeColor != NULL || a->outline.activeStipple != None ||
        a->activeFillColor != NULL || a->activeFillStipple != None) {
        itemPtr->redraw_flags |= QO_ITEM_STATE_DEPENDANT;
    } else {
        itemPtr->redraw_flags &= ~QO_ITEM_STATE_DEPENDANT;
    }
    ResolveOffset(&a->outline.tsoffset, a->bbox);
    NormaliseAngles(a);

    XGCValues gcValues;
    unsigned long mask = (unsigned long)Qo_ConfigOutlineGC(&gcValues, canvas, itemPtr,
                                                           &a->outline);
    GC newGC = None;
    // A zero mask means there is no outline to draw. The GC then stays None, which the display,
    // the hit tests and the PostScript output take as the sign of a missing outline.
    if (mask) {
        // Butt caps end the curve exactly at its end points, where the separately drawn straight
        // parts join it; other caps would stick out past them.
        gcValues.cap_style = CapButt;
        mask |= GCCapStyle;
        newGC = Qo_GetGC(qowin, mask, &gcValues);
    }
    if (a->outline.gc != None) {
        Qo_FreeGC(Qo_Display(qowin), a->outline.gc);
    }
    a->outline.gc = newGC;

    // The fill GC of a hidden item is left as it is; it is rebuilt by the configure that finds the
    // item visible.
    if (!QoCanvItemHidden(CanvasOf(canvas), itemPtr)) {
        XColor *color;
        Pixmap stipple;
        ChooseFill(canvas, a, &color, &stipple);
        newGC = None;
        // An open arc encloses no area, so it gets no fill GC even when a fill colour is set. For
        // the others arc_mode decides how XFillArc closes the shape: straight across or through
        // the centre.
        if (a->style != ARC_STYLE && color != NULL) {
            gcValues.foreground = color->pixel;
            gcValues.arc_mode = a->style == CHORD_STYLE ? ArcChord : ArcPieSlice;
            mask = GCForeground | GCArcMode;
            if (stipple != None) {
                gcValues.stipple = stipple;
                gcValues.fill_style = FillStippled;
                mask |= GCStipple | GCFillStyle;
            }
            newGC = Qo_GetGC(qowin, mask, &gcValues);
        }
        if (a->fillGC != None) {
            Qo_FreeGC(Qo_Display(qowin), a->fillGC);
        }
        a->fillGC = newGC;
        ResolveOffset(&a->tsoffset, a->bbox);
    }
    ComputeArcBbox(canvas, a);
    return KEL_OK;
}

// Also the clean-up for a failed CreateArc, so it has to cope with an item that never got a
// polygon buffer or a fill GC. Released pointers are reset to their empty values.
void DeleteArc(Qo_Canvas, Qo_Item *itemPtr, Display *display) {
    ArcItem *a = (ArcItem *)itemPtr;
    Qo_DeleteOutline(display, &a->outline);
    if (a->numOutlinePoints != 0) {
        ckfree(a->outlinePtr);
        a->outlinePtr = NULL;
        a->numOutlinePoints = 0;
    }
    XColor **colors[3] = {&a->fillColor, &a->activeFillColor, &a->disabledFillColor};
    Pixmap *stipples[3] = {&a->fillStipple, &a->activeFillStipple, &a->disabledFillStipple};
    QoCanvFreeVariants(display, colors, stipples);
    if (a->fillGC != None) {
        Qo_FreeGC(display, a->fillGC);
        a->fillGC = None;
    }
}

int CreateArc(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
              Kel_Obj *const objv[]) {
    ArcItem *a = (ArcItem *)itemPtr;
    int i = QoCanvCoordWords(interp, canvas, itemPtr, objc, objv, 4, "x1 y1 x2 y2 ?options?");
    // Nothing in the item has been initialised yet, so this failure must return without calling
    // DeleteArc.
    if (i < 0) {
        return KEL_ERROR;
    }
    // From here on all fields that DeleteArc releases must hold empty values before the first call
    // that can fail. ArcCoords also needs start, extent, style and the outline, because it already
    // computes the geometry.
    Qo_CreateOutline(&a->outline);
    a->start = 0;
    a->extent = 90;
    a->outlinePtr = NULL;
    a->numOutlinePoints = 0;
    a->tsoffset.flags = 0;
    a->tsoffset.x = a->tsoffset.y = 0;
    a->fillColor = a->activeFillColor = a->disabledFillColor = NULL;
    a->fillStipple = a->activeFillStipple = a->disabledFillStipple = None;
    a->style = PIESLICE_STYLE;
    a->fillGC = None;
    // Coordinates come before options because ConfigureArc resolves the stipple offsets against
    // the box. The first i words are the coordinates and the remaining objc - i are options.
    if (ArcCoords(interp, canvas, itemPtr, i, objv) != KEL_OK ||
        ConfigureArc(interp, canvas, itemPtr, objc - i, objv + i, 0) != KEL_OK) {
        DeleteArc(canvas, itemPtr, Qo_Display(Qo_CanvasQowin(canvas)));
        return KEL_ERROR;
    }
    return KEL_OK;
}

/* Fills an outline polygon of the wide straight parts. */
void ArcFillPolygon(Qo_Canvas canvas, double *coordPtr, int numPoints, Display *display,
                    Drawable drawable, GC gc, GC) {
    // Sized for the longest polygon in use. numPoints must not exceed 7; the callers pass 6 or 7.
    XPoint points[7];
    for (int i = 0; i < numPoints; i++) {
        Qo_CanvasDrawableCoords(canvas, coordPtr[2 * i], coordPtr[2 * i + 1], &points[i].x,
                                &points[i].y);
    }
    XFillPolygon(display, drawable, gc, points, numPoints, Complex, CoordModeOrigin);
}

/* The width, dash and fill stipple of the item's state, as display uses them. */
void DisplayChoices(Qo_Canvas canvas, ArcItem *a, double *widthPtr, Qo_Dash **dashPtr,
                    Pixmap *stipplePtr) {
    *widthPtr = StateWidth(canvas, a, 1.0);
    *dashPtr = &a->outline.dash;
    *stipplePtr = a->fillStipple;
    // A variant that is not set leaves the normal choice in place, so each property falls back by
    // itself: an item with only an active dash keeps its normal stipple while current.
    if (IsCurrent(canvas, a)) {
        if (a->outline.activeDash.number != 0) {
            *dashPtr = &a->outline.activeDash;
        }
        if (a->activeFillStipple != None) {
            *stipplePtr = a->activeFillStipple;
        }
    } else if (IsDisabled(canvas, a)) {
        if (a->outline.disabledDash.number != 0) {
            *dashPtr = &a->outline.disabledDash;
        }
        if (a->disabledFillStipple != None) {
            *stipplePtr = a->disabledFillStipple;
        }
    }
}

void DisplayArc(Qo_Canvas canvas, Qo_Item *itemPtr, Display *display, Drawable drawable, int,
                int, int, int) {
    ArcItem *a = (ArcItem *)itemPtr;
    double width;
    Qo_Dash *dash;
    Pixmap stipple;
    DisplayChoices(canvas, a, &width, &dash, &stipple);

    short x1, y1, x2, y2;
    Qo_CanvasDrawableCoords(canvas, a->bbox[0], a->bbox[1], &x1, &y1);
    Qo_CanvasDrawableCoords(canvas, a->bbox[2], a->bbox[3], &x2, &y2);
    // Keeps the box at least one pixel wide and high. The sizes are converted to unsigned below,
    // where a negative difference would turn into a huge number.
    if (x2 <= x1) {
        x2 = (short)(x1 + 1);
    }
    if (y2 <= y1) {
        y2 = (short)(y1 + 1);
    }
    // X measures arc angles in 64ths of a degree, so 90 degrees become 5760. Positive angles count
    // counter-clockwise there as well, so no sign change is needed.
    int start = (int)(a->start * 64 + 0.5);
    int extent = (int)(a->extent * 64 + 0.5);
    unsigned boxWidth = (unsigned)(x2 - x1), boxHeight = (unsigned)(y2 - y1);

    if (a->fillGC != None && extent != 0) {
        if (stipple != None) {
            int w = 0, h = 0;
            int flags = a->tsoffset.flags;
            // For a centred pattern the origin is moved back by half the bitmap, so that its
            // middle and not its corner lands on the anchor. The shift is added back after the
            // call; otherwise the stored offset would drift with every redraw.
            if (!(flags & QO_OFFSET_INDEX) && (flags & (QO_OFFSET_CENTER | QO_OFFSET_MIDDLE))) {
                Qo_SizeOfBitmap(display, stipple, &w, &h);
                w = (flags & QO_OFFSET_CENTER) ? w / 2 : 0;
                h = (flags & QO_OFFSET_MIDDLE) ? h / 2 : 0;
            }
            a->tsoffset.x -= w;
            a->tsoffset.y -= h;
            Qo_CanvasSetOffset(canvas, a->fillGC, &a->tsoffset);
            a->tsoffset.x += w;
            a->tsoffset.y += h;
        }
        XFillArc(display, drawable, a->fillGC, x1, y1, boxWidth, boxHeight, start, extent);
        // Puts the stipple origin of the GC back to 0,0, so that the shift made for this item does
        // not affect later drawing with it.
        if (stipple != None) {
            XSetTSOrigin(display, a->fillGC, 0, 0);
        }
    }
    if (a->outline.gc == None) {
        return;
    }
    // Applies the outline settings of the item's state to the GC until Qo_ResetOutlineGC at the
    // end. The early return above comes before this call, so the two stay paired.
    Qo_ChangeOutlineGC(canvas, itemPtr, &a->outline);
    if (extent != 0) {
        XDrawArc(display, drawable, a->outline.gc, x1, y1, boxWidth, boxHeight, start, extent);
    }
    // Thin or dashed straight parts are drawn as lines, since a filled polygon could not show the
    // dashes. From width 1.5 on, solid ones are filled from the polygons computed earlier, which
    // join the curve without gaps.
    if (width < 1.5 || dash->number != 0) {
        short ex1, ey1, ex2, ey2;
        Qo_CanvasDrawableCoords(canvas, a->center1[0], a->center1[1], &ex1, &ey1);
        Qo_CanvasDrawableCoords(canvas, a->center2[0], a->center2[1], &ex2, &ey2);
        if (a->style == CHORD_STYLE) {
            XDrawLine(display, drawable, a->outline.gc, ex1, ey1, ex2, ey2);
        } else if (a->style == PIESLICE_STYLE) {
            short cx, cy;
            Qo_CanvasDrawableCoords(canvas, (a->bbox[0] + a->bbox[2]) / 2.0,
                                    (a->bbox[1] + a->bbox[3]) / 2.0, &cx, &cy);
            XDrawLine(display, drawable, a->outline.gc, cx, cy, ex1, ey1);
            XDrawLine(display, drawable, a->outline.gc, cx, cy, ex2, ey2);
        }
    } else if (a->style == CHORD_STYLE) {
        ArcFillPolygon(canvas, a->outlinePtr, 7, display, drawable, a->outline.gc, None);
    } else if (a->style == PIESLICE_STYLE) {
        ArcFillPolygon(canvas, a->outlinePtr, 6, display, drawable, a->outline.gc, None);
        ArcFillPolygon(canvas, a->outlinePtr + 12, 7, display, drawable, a->outline.gc, None);
    }
    Qo_ResetOutlineGC(canvas, itemPtr, &a->outline);
}

/* Whether the direction (x, y) from the centre lies within the arc's angles. */
bool AngleInRange(double x, double y, double start, double extent) {
    // The centre has no direction and belongs to every sweep.
    if (x == 0.0 && y == 0.0) {
        return true;
    }
    // Straight up is (0, -1): atan2 gives -90 degrees, negated 90, so with start 0 and extent 90
    // it is just within range. Straight down gives -90, then 270, and for extent -90 the test 270
    // - 360 >= -90 holds.
    double diff = -atan2(y, x) * (180.0 / kPi) - start;
    while (diff > 360.0) {
        diff -= 360.0;
    }
    while (diff < 0.0) {
        diff += 360.0;
    }
    if (extent >= 0) {
        return diff <= extent;
    }
    return diff - 360.0 >= extent;
}

// Whether the horizontal segment from x1 to x2 at height y meets the curve. Coordinates are
// relative to the centre of the oval. Dividing by the radii reduces the oval to a unit circle, and
// angles are compared there too, because start and extent are laid out on it.
bool HorizLineToArc(double x1, double x2, double y, double rx, double ry, double start,
                    double extent) {
    double ty = y / ry;
    double t = 1 - ty * ty;
    // The line passes above or below the oval. Otherwise it meets it at two mirrored places: with
    // rx 50, ry 25 and y 15, ty is 0.6, tx is 0.8 and both x = 40 and x = -40 are checked.
    if (t < 0) {
        return false;
    }
    double tx = sqrt(t);
    double x = tx * rx;
    return (x >= x1 && x <= x2 && AngleInRange(tx, ty, start, extent)) ||
           (-x >= x1 && -x <= x2 && AngleInRange(-tx, ty, start, extent));
}

bool VertLineToArc(double x, double y1, double y2, double rx, double ry, double start,
                   double extent) {
    double tx = x / rx;
    double t = 1 - tx * tx;
    if (t < 0) {
        return false;
    }
    double ty = sqrt(t);
    double y = ty * ry;
    // The ends of a vertical side are excluded here, while HorizLineToArc includes its ends, so a
    // curve through a corner of the rectangle is caught by the horizontal sides.
    return (y > y1 && y < y2 && AngleInRange(tx, ty, start, extent)) ||
           (-y > y1 && -y < y2 && AngleInRange(tx, -ty, start, extent));
}

// Distance from a point to the item, 0 when the point is on it. Each style takes the smallest
// distance among its straight parts and its curve, and the curve counts only for points within the
// swept angles.
double ArcToPoint(Qo_Canvas canvas, Qo_Item *itemPtr, double *pointPtr) {
    ArcItem *a = (ArcItem *)itemPtr;
    double width = StateWidth(canvas, a, 0.0);
    double vertex[2] = {(a->bbox[0] + a->bbox[2]) / 2.0, (a->bbox[1] + a->bbox[3]) / 2.0};
    double t1 = a->bbox[3] - a->bbox[1];
    // Dividing by the box height and width measures the angle on a unit circle, in the same way as
    // the end points were placed. In a flat box the plain angle would differ from the one start
    // and extent use. A box of zero size gives 0 and avoids a division by zero.
    t1 = t1 != 0.0 ? (pointPtr[1] - vertex[1]) / t1 : 0.0;
    double t2 = a->bbox[2] - a->bbox[0];
    t2 = t2 != 0.0 ? (pointPtr[0] - vertex[0]) / t2 : 0.0;
    double angle = (t1 == 0.0 && t2 == 0.0) ? 0.0 : -atan2(t1, t2) * 180.0 / kPi;
    double diff = std::fmod(angle - a->start, 360.0);
    if (diff < 0) {
        diff += 360.0;
    }
    // diff is the angle past start, from 0 up to 360. For start 90, extent -120 and a point at
    // angle 0 it is 270: the first test fails, but 270 - 360 = -90 is not below -120, so the point
    // is in range.
    bool angleInRange = diff <= a->extent || (a->extent < 0 && diff - 360.0 >= a->extent);

    if (a->style == ARC_STYLE) {
        if (angleInRange) {
            return QoOvalToPoint(a->bbox, width, 0, pointPtr);
        }
        // Beyond the sweep the nearest part of an open arc is one of its two ends.
        double d1 = hypot(pointPtr[0] - a->center1[0], pointPtr[1] - a->center1[1]);
        double d2 = hypot(pointPtr[0] - a->center2[0], pointPtr[1] - a->center2[1]);
        return d1 < d2 ? d1 : d2;
    }
    // Without an outline the item is tested as filled, even if it has no fill colour either.
    bool filled = a->fillGC != None || a->outline.gc == None;
    if (a->outline.gc == None) {
        width = 0.0;
    }
    double dist;
    if (a->style == PIESLICE_STYLE) {
        if (width > 1.0) {
            dist = QoPolygonToPoint(a->outlinePtr, 6, pointPtr);
            double newDist = QoPolygonToPoint(a->outlinePtr + 12, 7, pointPtr);
            if (newDist < dist) {
                dist = newDist;
            }
        } else {
            dist = QoLineToPoint(vertex, a->center1, pointPtr);
            double newDist = QoLineToPoint(vertex, a->center2, pointPtr);
            if (newDist < dist) {
                dist = newDist;
            }
        }
        if (angleInRange) {
            double newDist = QoOvalToPoint(a->bbox, width, filled, pointPtr);
            if (newDist < dist) {
                dist = newDist;
            }
        }
        return dist;
    }
    if (width > 1.0) {
        dist = QoPolygonToPoint(a->outlinePtr, 7, pointPtr);
    } else {
        dist = QoLineToPoint(a->center1, a->center2, pointPtr);
    }
    // The triangle between the centre and the chord is what separates a pie slice from a chord
    // shape. It lies outside the shape for a sweep up to 180 degrees and inside it for a larger
    // one.
    double poly[6] = {vertex[0], vertex[1], a->center1[0], a->center1[1], a->center2[0],
                      a->center2[1]};
    double polyDist = QoPolygonToPoint(poly, 3, pointPtr);
    bool wide = a->extent < -180.0 || a->extent > 180.0;
    if (angleInRange) {
        // A point within the sweep but inside the triangle of a small arc is on the far side of
        // the chord, so only its distance to the chord counts. Otherwise the curve is compared as
        // well.
        if (wide || polyDist > 0.0) {
            double newDist = QoOvalToPoint(a->bbox, width, filled, pointPtr);
            if (newDist < dist) {
                dist = newDist;
            }
        }
    } else if (wide && filled) {
        // With a sweep above 180 degrees the triangle is part of the filled area although it lies
        // outside the swept angles, so a point within it gets distance 0.
        if (polyDist < dist) {
            dist = polyDist;
        }
    }
    return dist;
}

// Returns 1 when the item lies inside the rectangle, 0 when they overlap and -1 when they are
// apart. It first classifies the outermost points of the shape and looks for crossing edges only
// if none of them is inside.
int ArcToArea(Qo_Canvas canvas, Qo_Item *itemPtr, double *rectPtr) {
    ArcItem *a = (ArcItem *)itemPtr;
    double width = StateWidth(canvas, a, 0.0);
    bool filled = a->fillGC != None || a->outline.gc == None;
    if (a->outline.gc == None) {
        width = 0.0;
    }
    double centerX = (a->bbox[0] + a->bbox[2]) / 2.0;
    double centerY = (a->bbox[1] + a->bbox[3]) / 2.0;
    // The rectangle is moved so that the centre of the oval is at 0,0, as the line tests expect.
    // rectPtr keeps canvas coordinates for the polygon and line helpers.
    double tRect[4] = {rectPtr[0] - centerX, rectPtr[1] - centerY, rectPtr[2] - centerX,
                       rectPtr[3] - centerY};
    double rx = a->bbox[2] - centerX + width / 2.0;
    double ry = a->bbox[3] - centerY + width / 2.0;

    // At most 7 points are stored: two ends, the centre and four extremes, 14 doubles.
    double points[20];
    int numPoints = 0;
    double angle = -a->start * (kPi / 180.0);
    points[numPoints++] = rx * cos(angle);
    points[numPoints++] = ry * sin(angle);
    angle += -a->extent * (kPi / 180.0);
    points[numPoints++] = rx * cos(angle);
    points[numPoints++] = ry * sin(angle);
    // From 180 degrees on the ends and extremes surround the centre, so a rectangle that holds
    // them all holds the centre too.
    if (a->style == PIESLICE_STYLE && a->extent < 180.0) {
        points[numPoints++] = 0.0;
        points[numPoints++] = 0.0;
    }
    // Each row is an angle with the x and y factors of its extreme; 90 degrees has y = -1 because
    // y grows downwards.
    const double extremes[4][3] = {{0, 1, 0}, {90, 0, -1}, {180, -1, 0}, {270, 0, 1}};
    for (const auto &e : extremes) {
        if (AngleIncluded(a, e[0])) {
            points[numPoints++] = e[1] * rx;
            points[numPoints++] = e[2] * ry;
        }
    }
    bool inside = false, outside = false;
    for (int i = 0; i < numPoints; i += 2) {
        if (points[i] > tRect[0] && points[i] < tRect[2] && points[i + 1] > tRect[1] &&
            points[i + 1] < tRect[3]) {
            inside = true;
        } else {
            outside = true;
        }
    }
    // Points on both sides mean that the border of the rectangle cuts the shape.
    if (inside && outside) {
        return 0;
    }
    if (inside) {
        return 1;
    }

    if (a->style == PIESLICE_STYLE) {
        if (width >= 1.0) {
            if (QoPolygonToArea(a->outlinePtr, 6, rectPtr) != -1 ||
                QoPolygonToArea(a->outlinePtr + 12, 7, rectPtr) != -1) {
                return 0;
            }
        } else {
            double vertex[2] = {centerX, centerY};
            if (QoLineToArea(vertex, a->center1, rectPtr) != -1 ||
                QoLineToArea(vertex, a->center2, rectPtr) != -1) {
                return 0;
            }
        }
    } else if (a->style == CHORD_STYLE) {
        if (width >= 1.0) {
            if (QoPolygonToArea(a->outlinePtr, 7, rectPtr) != -1) {
                return 0;
            }
        } else if (QoLineToArea(a->center1, a->center2, rectPtr) != -1) {
            return 0;
        }
    }

    // The first pass tests the outer edge of the outline, the second its inner edge: for a half
    // width of 50 and an outline of 4, rx is 52 and then 48. A filled or thin shape has no inner
    // edge to test.
    for (int pass = 0; pass < 2; pass++) {
        if (HorizLineToArc(tRect[0], tRect[2], tRect[1], rx, ry, a->start, a->extent) ||
            HorizLineToArc(tRect[0], tRect[2], tRect[3], rx, ry, a->start, a->extent) ||
            VertLineToArc(tRect[0], tRect[1], tRect[3], rx, ry, a->start, a->extent) ||
            VertLineToArc(tRect[2], tRect[1], tRect[3], rx, ry, a->start, a->extent)) {
            return 0;
        }
        if (!(width > 1.0 && !filled)) {
            break;
        }
        rx -= width;
        ry -= width;
    }
    // No edge crosses the rectangle, so it lies either wholly within the painted area or wholly
    // outside, and testing its first corner settles which.
    if (ArcToPoint(canvas, itemPtr, rectPtr) == 0.0) {
        return 0;
    }
    return -1;
}

/* Fills the current path with the colour, through the stipple when there is one. */
int PsFillPath(Kel_Interp *interp, Qo_Canvas canvas, XColor *color, Pixmap stipple) {
    if (Qo_CanvasPsColor(interp, canvas, color) != KEL_OK) {
        return KEL_ERROR;
    }
    // Stippling turns the path into a clip region, and that clip stays in force afterwards.
    // Callers that go on drawing must first emit grestore gsave.
    if (stipple != None) {
        Kel_AppendResult(interp, "clip ", (char *)NULL);
        return Qo_CanvasPsStipple(interp, canvas, stipple);
    }
    Kel_AppendResult(interp, "fill\n", (char *)NULL);
    return KEL_OK;
}

int ArcToPostscript(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int) {
    ArcItem *a = (ArcItem *)itemPtr;
    double y1 = Qo_CanvasPsY(canvas, a->bbox[1]);
    double y2 = Qo_CanvasPsY(canvas, a->bbox[3]);
    double ang1 = a->start, ang2 = a->start + a->extent;
    // The PostScript arc operator runs counter-clockwise from the first angle to the second, so a
    // negative sweep is written from its other end: start 90 with extent -60 becomes 30 to 90.
    if (ang2 < ang1) {
        double t = ang1;
        ang1 = ang2;
        ang2 = t;
    }
    XColor *color, *fillColor;
    Pixmap stipple, fillStipple;
    XColor *const colors[3] = {a->outline.color, a->outline.activeColor,
                               a->outline.disabledColor};
    const Pixmap stipples[3] = {a->outline.stipple, a->outline.activeStipple,
                                a->outline.disabledStipple};
    QoCanvChooseByState(CanvasOf(canvas), itemPtr, colors, stipples, &color, &stipple);
    ChooseFill(canvas, a, &fillColor, &fillStipple);
    char transform[300];
    // The oval is written as a unit circle under a scaled matrix. The old matrix is left on the
    // PostScript stack, and the setmatrix after each path restores it, so that the outline is
    // stroked with an even width.
    snprintf(transform, sizeof(transform),
             "matrix currentmatrix\n%.15g %.15g translate %.15g %.15g scale\n",
             (a->bbox[0] + a->bbox[2]) / 2, (y1 + y2) / 2, (a->bbox[2] - a->bbox[0]) / 2,
             (y1 - y2) / 2);
    if (a->fillGC != None) {
        Kel_AppendResult(interp, transform, (char *)NULL);
        QoCanvPsPrintf(interp,
                a->style == CHORD_STYLE
                    ? "0 0 1 %.15g %.15g arc closepath\nsetmatrix\n"
                    : "0 0 moveto 0 0 1 %.15g %.15g arc closepath\nsetmatrix\n",
                ang1, ang2);
        if (PsFillPath(interp, canvas, fillColor, fillStipple) != KEL_OK) {
            return KEL_ERROR;
        }
        // A solid fill uses up its path, but a stippled one leaves its clip behind, which would
        // cut off the outer half of the outline.
        if (fillStipple != None) {
            if (a->outline.gc == None) {
                return KEL_OK;
            }
            Kel_AppendResult(interp, "grestore gsave\n", (char *)NULL);
        }
    }
    if (a->outline.gc == None) {
        return KEL_OK;
    }
    Kel_AppendResult(interp, transform, (char *)NULL);
    QoCanvPsPrintf(interp, "0 0 1 %.15g %.15g", ang1, ang2);
    Kel_AppendResult(interp, " arc\nsetmatrix\n0 setlinecap\n", (char *)NULL);
    if (Qo_CanvasPsOutline(canvas, itemPtr, &a->outline) != KEL_OK) {
        return KEL_ERROR;
    }
    // An open arc is finished once its curve is stroked. The other styles add their straight parts
    // from the same polygons and point counts that DisplayArc uses.
    if (a->style == ARC_STYLE) {
        return KEL_OK;
    }
    Kel_AppendResult(interp, "grestore gsave\n", (char *)NULL);
    if (a->style == CHORD_STYLE) {
        Qo_CanvasPsPath(interp, canvas, a->outlinePtr, 7);
        return PsFillPath(interp, canvas, color, stipple);
    }
    Qo_CanvasPsPath(interp, canvas, a->outlinePtr, 6);
    if (PsFillPath(interp, canvas, color, stipple) != KEL_OK) {
        return KEL_ERROR;
    }
    // Clears any clip left by the first arm's stipple, which would otherwise hide the second arm.
    Kel_AppendResult(interp, "grestore gsave\n", (char *)NULL);
    Qo_CanvasPsPath(interp, canvas, a->outlinePtr + 12, 7);
    return PsFillPath(interp, canvas, color, stipple);
}

// Moves each corner in proportion to its distance from the origin: with origin 10 and factor 2, x
// = 30 becomes 50. A negative factor reverses the corners, which ComputeArcBbox puts back in
// order. Angles and outline width are not scaled.
void ScaleArc(Qo_Canvas canvas, Qo_Item *itemPtr, double originX, double originY,
              double scaleX, double scaleY) {
    ArcItem *a = (ArcItem *)itemPtr;
    a->bbox[0] = originX + scaleX * (a->bbox[0] - originX);
    a->bbox[1] = originY + scaleY * (a->bbox[1] - originY);
    a->bbox[2] = originX + scaleX * (a->bbox[2] - originX);
    a->bbox[3] = originY + scaleY * (a->bbox[3] - originY);
    ComputeArcBbox(canvas, a);
}

// The end points and the polygons are stored in canvas coordinates, so they are recomputed along
// with the header box.
void TranslateArc(Qo_Canvas canvas, Qo_Item *itemPtr, double deltaX, double deltaY) {
    ArcItem *a = (ArcItem *)itemPtr;
    a->bbox[0] += deltaX;
    a->bbox[1] += deltaY;
    a->bbox[2] += deltaX;
    a->bbox[3] += deltaY;
    ComputeArcBbox(canvas, a);
}

} // namespace

extern "C" {

// The entries are matched by position, so a new one must go into its exact slot. The size given is
// that of the whole ArcItem, since the procedures cast the Qo_Item they receive to it. Slots left
// NULL are operations the arc does not provide.
Qo_ItemType qoArcType = {
    "arc",       (int)sizeof(ArcItem), CreateArc, configSpecs, ConfigureArc, ArcCoords,
    DeleteArc,   DisplayArc,           QO_CONFIG_OBJS, ArcToPoint, ArcToArea, ArcToPostscript,
    ScaleArc,    TranslateArc,         NULL,      NULL,        NULL,         NULL,
    NULL,        NULL,                 NULL,      0,           NULL,         NULL};

} // extern "C"
