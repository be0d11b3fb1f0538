/* The bitmap item type, a two-colour bitmap placed at an anchor point, and the helpers that
 * the bitmap, image and window items share: point coordinates, anchored boxes, box tests. */
#include "qoCanvInt.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

extern "C" {

// The formatted text is appended to the interpreter's result, so successive calls build up one
// PostScript stream in call order. The buffer holds 399 characters plus the terminator and
// vsnprintf cuts off the rest without notice, so keep each piece short and split longer output
// over several calls.
void QoCanvPsPrintf(Kel_Interp *interp, const char *format, ...) {
    char buf[400];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    Kel_AppendResult(interp, buf, (char *)NULL);
}

// Reads or sets the coordinates of an item that has a fixed number of them. With no words the
// result becomes a list of the current values; otherwise the new ones are parsed and stored in
// values. They may come as separate words or as one list: for a count of 2, both the two words 3
// and 4 and the single word "3 4" are accepted. The count must not exceed 4, the size of the
// parsed array.
int QoCanvFixedCoords(Kel_Interp *interp, Qo_Canvas canvas, int objc, Kel_Obj *const objv[],
                      int count, double *values) {
    if (objc == 0) {
        Kel_Obj *list = Kel_NewListObj(0, NULL);
        for (int i = 0; i < count; i++) {
            Kel_ListObjAppendElement(NULL, list, Kel_NewDoubleObj(values[i]));
        }
        Kel_SetObjResult(interp, list);
        return KEL_OK;
    }
    char buf[80];
    Kel_Obj **words = (Kel_Obj **)objv;
    if (objc == 1) {
        // This overwrites objc with the list's length and words with its elements, so the loop
        // below handles both forms alike.
        if (Kel_ListObjGetElements(interp, objv[0], &objc, &words) != KEL_OK) {
            return KEL_ERROR;
        }
        if (objc != count) {
            snprintf(buf, sizeof(buf), "wrong # coordinates: expected %d, got %d", count, objc);
            // The message lives in a local buffer that is gone after the return, hence
            // KEL_VOLATILE.
            Kel_SetResult(interp, buf, KEL_VOLATILE);
            return KEL_ERROR;
        }
    } else if (objc != count) {
        snprintf(buf, sizeof(buf), "wrong # coordinates: expected 0 or %d, got %d", count,
                 objc);
        Kel_SetResult(interp, buf, KEL_VOLATILE);
        return KEL_ERROR;
    }
    /* All are read before any is stored: a bad value changes nothing. */
    double parsed[4];
    for (int i = 0; i < count; i++) {
        if (Qo_CanvasGetCoordFromObj(interp, canvas, words[i], &parsed[i]) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    memcpy(values, parsed, (size_t)count * sizeof(double));
    return KEL_OK;
}

// Each case moves the top left corner so that the named point of the box lands on x, y; a compass
// case that leaves out a direction needs no shift there. Halves are whole pixels rounded down: a 5
// by 5 box centred on 10, 10 starts at 8, 8 and ends at 13, 13. The right and bottom edges lie one
// past the last pixel, as the box tests expect.
void QoCanvAnchorBox(Qo_Item *itemPtr, Qo_Anchor anchor, double x, double y, int width,
                     int height) {
    int left = QoCanvRound(x), top = QoCanvRound(y);
    switch (anchor) {
    case QO_ANCHOR_N:
        left = QoCanvAddInt(left, -(width / 2));
        break;
    case QO_ANCHOR_NE:
        left = QoCanvAddInt(left, -width);
        break;
    case QO_ANCHOR_E:
        left = QoCanvAddInt(left, -width);
        top = QoCanvAddInt(top, -(height / 2));
        break;
    case QO_ANCHOR_SE:
        left = QoCanvAddInt(left, -width);
        top = QoCanvAddInt(top, -height);
        break;
    case QO_ANCHOR_S:
        left = QoCanvAddInt(left, -(width / 2));
        top = QoCanvAddInt(top, -height);
        break;
    case QO_ANCHOR_SW:
        top = QoCanvAddInt(top, -height);
        break;
    case QO_ANCHOR_W:
        top = QoCanvAddInt(top, -(height / 2));
        break;
    case QO_ANCHOR_NW:
        break;
    case QO_ANCHOR_CENTER:
        left = QoCanvAddInt(left, -(width / 2));
        top = QoCanvAddInt(top, -(height / 2));
        break;
    }
    itemPtr->x1 = left;
    itemPtr->y1 = top;
    itemPtr->x2 = QoCanvAddInt(left, width);
    itemPtr->y2 = QoCanvAddInt(top, height);
}

// Turns the anchor point into the lower left corner of the box, so the cases mirror those of
// QoCanvAnchorBox: here the southern anchors need no vertical shift and the northern ones need the
// full height. With wholeHalves set, odd sizes split as on the screen. For a height of 5, the
// screen puts 2 rows above a centred point and 3 below, so y drops by 3 instead of 2.5.
void QoCanvPsAnchor(Qo_Anchor anchor, int w, int h, int wholeHalves, double *xPtr,
                    double *yPtr) {
    double width = w, height = h;
    double halfWidth = wholeHalves ? (double)(w / 2) : width / 2;
    /* The screen box's rows below the anchor's point (y grows upwards here). */
    double halfHeight = wholeHalves ? (double)(h - h / 2) : height / 2;
    switch (anchor) {
    case QO_ANCHOR_N:
        *xPtr -= halfWidth;
        *yPtr -= height;
        break;
    case QO_ANCHOR_NE:
        *xPtr -= width;
        *yPtr -= height;
        break;
    case QO_ANCHOR_E:
        *xPtr -= width;
        *yPtr -= halfHeight;
        break;
    case QO_ANCHOR_SE:
        *xPtr -= width;
        break;
    case QO_ANCHOR_S:
        *xPtr -= halfWidth;
        break;
    case QO_ANCHOR_SW:
        break;
    case QO_ANCHOR_W:
        *yPtr -= halfHeight;
        break;
    case QO_ANCHOR_NW:
        *yPtr -= height;
        break;
    case QO_ANCHOR_CENTER:
        *xPtr -= halfWidth;
        *yPtr -= halfHeight;
        break;
    }
}

// Gives the distance from a point to the box, 0 when the point is inside. The box is half open, so
// a point on x2 or y2 counts as outside, and rightInset is added to the distance past either of
// those edges. With x2 at 10 and a point at x 10, an inset of 0 gives 0 and an inset of 1 gives 1.
double QoCanvBoxToPoint(Qo_Item *itemPtr, double *pointPtr, double rightInset) {
    // An empty box, such as that of a hidden bitmap item, has no pixels to be near to, so it
    // reports a huge distance.
    if (itemPtr->x1 >= itemPtr->x2 || itemPtr->y1 >= itemPtr->y2) {
        return 1.0e36;
    }
    double x1 = itemPtr->x1, y1 = itemPtr->y1, x2 = itemPtr->x2, y2 = itemPtr->y2;
    double xDiff = 0.0, yDiff = 0.0;
    if (pointPtr[0] < x1) {
        xDiff = x1 - pointPtr[0];
    } else if (pointPtr[0] >= x2) {
        xDiff = pointPtr[0] + rightInset - x2;
    }
    if (pointPtr[1] < y1) {
        yDiff = y1 - pointPtr[1];
    } else if (pointPtr[1] >= y2) {
        yDiff = pointPtr[1] + rightInset - y2;
    }
    return hypot(xDiff, yDiff);
}

// Returns -1 when the box is outside the area, 1 when it is wholly inside and 0 when they overlap
// in part. Merely touching an edge counts as outside, and so does an empty box, even if its point
// lies within the area.
int QoCanvBoxToArea(Qo_Item *itemPtr, double *rectPtr) {
    if (itemPtr->x1 >= itemPtr->x2 || itemPtr->y1 >= itemPtr->y2 ||
        rectPtr[2] <= itemPtr->x1 || rectPtr[0] >= itemPtr->x2 || rectPtr[3] <= itemPtr->y1 ||
        rectPtr[1] >= itemPtr->y2) {
        return -1;
    }
    if (rectPtr[0] <= itemPtr->x1 && rectPtr[1] <= itemPtr->y1 && rectPtr[2] >= itemPtr->x2 &&
        rectPtr[3] >= itemPtr->y2) {
        return 1;
    }
    return 0;
}

} // extern "C"

namespace {

struct BitmapItem {
    // Must stay the first member: the item procedures cast the Qo_Item pointer they receive to
    // BitmapItem.
    Qo_Item header;
    double xy[2];
    Qo_Anchor anchor;
    Pixmap bitmap;
    Pixmap activeBitmap;
    Pixmap disabledBitmap;
    XColor *fgColor;
    XColor *activeFgColor;
    XColor *disabledFgColor;
    XColor *bgColor;
    XColor *activeBgColor;
    XColor *disabledBgColor;
    GC gc;
};

Qo_CustomOption stateOption = {QoStateParseProc, QoStatePrintProc, (ClientData)2};
Qo_CustomOption tagsOption = {Qo_CanvasTagsParseProc, Qo_CanvasTagsPrintProc, NULL};

#define OFF(field) ((int)offsetof(BitmapItem, field))
#define NUL QO_CONFIG_NULL_OK
#define DSD QO_CONFIG_DONT_SET_DEFAULT
// Options marked NUL may leave their field NULL or None, which the code reads as "use the normal
// variant" or "not present". -foreground lacks the mark because ConfigureBitmap reads the colour's
// pixel without a test. -anchor is marked DSD, so its starting value comes from CreateBitmap.
Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_COLOR, "-activebackground", NULL, NULL, NULL, OFF(activeBgColor), NUL, NULL},
    {QO_CONFIG_BITMAP, "-activebitmap", NULL, NULL, NULL, OFF(activeBitmap), NUL, NULL},
    {QO_CONFIG_COLOR, "-activeforeground", NULL, NULL, NULL, OFF(activeFgColor), NUL, NULL},
    {QO_CONFIG_ANCHOR, "-anchor", NULL, NULL, "center", OFF(anchor), DSD, NULL},
    {QO_CONFIG_COLOR, "-background", NULL, NULL, NULL, OFF(bgColor), NUL, NULL},
    {QO_CONFIG_BITMAP, "-bitmap", NULL, NULL, NULL, OFF(bitmap), NUL, NULL},
    {QO_CONFIG_COLOR, "-disabledbackground", NULL, NULL, NULL, OFF(disabledBgColor), NUL,
     NULL},
    {QO_CONFIG_BITMAP, "-disabledbitmap", NULL, NULL, NULL, OFF(disabledBitmap), NUL, NULL},
    {QO_CONFIG_COLOR, "-disabledforeground", NULL, NULL, NULL, OFF(disabledFgColor), NUL,
     NULL},
    {QO_CONFIG_COLOR, "-foreground", NULL, NULL, "black", OFF(fgColor), 0, NULL},
    {QO_CONFIG_CUSTOM, "-state", NULL, NULL, NULL, OFF(header.state), NUL, &stateOption},
    {QO_CONFIG_CUSTOM, "-tags", NULL, NULL, NULL, 0, NUL, &tagsOption},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL}};
#undef OFF
#undef NUL
#undef DSD

QoCanvas *CanvasOf(Qo_Canvas canvas) {
    return (QoCanvas *)canvas;
}

/* 0 normal, 1 active (the current item), 2 disabled. */
int Variant(Qo_Canvas canvas, BitmapItem *b) {
    // Tested first, so a disabled item that is also the current one takes its active variants.
    if (CanvasOf(canvas)->currentItemPtr == &b->header) {
        return 1;
    }
    return QoCanvItemState(CanvasOf(canvas), &b->header) == QO_STATE_DISABLED ? 2 : 0;
}

// The box, the graphics context and the drawing all take their bitmap from here, so they follow
// the same choice. A variant that was not given falls back to the normal bitmap, which may itself
// be None.
Pixmap ShownBitmap(Qo_Canvas canvas, BitmapItem *b) {
    int which = Variant(canvas, b);
    if (which == 1 && b->activeBitmap != None) {
        return b->activeBitmap;
    }
    if (which == 2 && b->disabledBitmap != None) {
        return b->disabledBitmap;
    }
    return b->bitmap;
}

void ComputeBitmapBbox(Qo_Canvas canvas, BitmapItem *b) {
    Pixmap bitmap = ShownBitmap(canvas, b);
    // Nothing to show still leaves a box, an empty one at the anchor point, which the box tests
    // treat as missing and DisplayBitmap skips.
    if (QoCanvItemHidden(CanvasOf(canvas), &b->header) || bitmap == None) {
        int x = QoCanvRound(b->xy[0]), y = QoCanvRound(b->xy[1]);
        b->header.x1 = b->header.x2 = x;
        b->header.y1 = b->header.y2 = y;
        return;
    }
    int width = 0, height = 0;
    Qo_SizeOfBitmap(Qo_Display(Qo_CanvasQowin(canvas)), bitmap, &width, &height);
    QoCanvAnchorBox(&b->header, b->anchor, b->xy[0], b->xy[1], width, height);
}

int BitmapCoords(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                 Kel_Obj *const objv[]) {
    BitmapItem *b = (BitmapItem *)itemPtr;
    if (QoCanvFixedCoords(interp, canvas, objc, objv, 2, b->xy) != KEL_OK) {
        return KEL_ERROR;
    }
    // Without words the call was a query, so the point and the box are unchanged.
    if (objc != 0) {
        ComputeBitmapBbox(canvas, b);
    }
    return KEL_OK;
}

// Applies the options, then rebuilds what depends on them: the redraw flag, the graphics context
// and the box. The words are objects passed through a string pointer type, so QO_CONFIG_OBJS has
// to be among the flags.
int ConfigureBitmap(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                    Kel_Obj *const objv[], int flags) {
    BitmapItem *b = (BitmapItem *)itemPtr;
    Qo_Window qowin = Qo_CanvasQowin(canvas);
    if (Qo_ConfigureWidget(interp, qowin, configSpecs, objc, (const char **)objv, (char *)b,
                           flags | QO_CONFIG_OBJS) != KEL_OK) {
        return KEL_ERROR;
    }
    // The flag marks items that look different while current. It is cleared again when a later
    // call removes the last active variant.
    if (b->activeFgColor != NULL || b->activeBgColor != NULL || b->activeBitmap != None) {
        itemPtr->redraw_flags |= QO_ITEM_STATE_DEPENDANT;
    } else {
        itemPtr->redraw_flags &= ~QO_ITEM_STATE_DEPENDANT;
    }
    /* A disabled item gets the context of its disabled variants, so that display always has
     * one for the bitmap it shows; only a hidden item keeps the old one. */
    if (!QoCanvItemHidden(CanvasOf(canvas), itemPtr)) {
        int which = Variant(canvas, b);
        XColor *fg = b->fgColor, *bg = b->bgColor;
        XColor *const fgs[3] = {b->fgColor, b->activeFgColor, b->disabledFgColor};
        XColor *const bgs[3] = {b->bgColor, b->activeBgColor, b->disabledBgColor};
        // Foreground and background fall back separately: an active item with just an active
        // foreground keeps its normal background.
        if (which != 0 && fgs[which] != NULL) {
            fg = fgs[which];
        }
        if (which != 0 && bgs[which] != NULL) {
            bg = bgs[which];
        }
        Pixmap bitmap = ShownBitmap(canvas, b);
        if (bitmap != None) {
            XGCValues gcValues;
            unsigned long mask = GCForeground;
            gcValues.foreground = fg->pixel;
            if (bg != NULL) {
                gcValues.background = bg->pixel;
                mask |= GCBackground;
            } else {
                // Without a background the bitmap is its own clip mask, so its clear bits leave
                // the canvas below untouched. The mask has to be lined up with the drawn position,
                // which DisplayBitmap does through the clip origin.
                gcValues.clip_mask = bitmap;
                mask |= GCClipMask;
            }
            GC newGC = Qo_GetGC(qowin, mask, &gcValues);
            if (b->gc != None) {
                Qo_FreeGC(Qo_Display(qowin), b->gc);
            }
            b->gc = newGC;
        }
    }
    ComputeBitmapBbox(canvas, b);
    return KEL_OK;
}

// Also runs after a failed create, when some fields may still be empty, so the background colours
// and the context are tested before release and cleared after it.
void DeleteBitmap(Qo_Canvas, Qo_Item *itemPtr, Display *display) {
    BitmapItem *b = (BitmapItem *)itemPtr;
    Pixmap *bitmaps[3] = {&b->bitmap, &b->activeBitmap, &b->disabledBitmap};
    XColor **fgs[3] = {&b->fgColor, &b->activeFgColor, &b->disabledFgColor};
    XColor **bgs[3] = {&b->bgColor, &b->activeBgColor, &b->disabledBgColor};
    QoCanvFreeVariants(display, fgs, bitmaps);
    for (XColor **color : bgs) {
        if (*color != NULL) {
            Qo_FreeColor(*color);
            *color = NULL;
        }
    }
    if (b->gc != None) {
        Qo_FreeGC(display, b->gc);
        b->gc = None;
    }
}

int CreateBitmap(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                 Kel_Obj *const objv[]) {
    BitmapItem *b = (BitmapItem *)itemPtr;
    // The result is the number of leading coordinate words; the options start at that index. On
    // failure no field has been set yet, so there is nothing to release.
    int i = QoCanvCoordWords(interp, canvas, itemPtr, objc, objv, 2, "x y ?options?");
    if (i < 0) {
        return KEL_ERROR;
    }
    // Every resource field needs an empty value before the first step that can fail, since
    // DeleteBitmap inspects them all. The anchor is needed by the first box computation too.
    b->xy[0] = b->xy[1] = 0;
    b->anchor = QO_ANCHOR_CENTER;
    b->bitmap = b->activeBitmap = b->disabledBitmap = None;
    b->fgColor = b->activeFgColor = b->disabledFgColor = NULL;
    b->bgColor = b->activeBgColor = b->disabledBgColor = NULL;
    b->gc = None;
    if (BitmapCoords(interp, canvas, itemPtr, i, objv) != KEL_OK ||
        ConfigureBitmap(interp, canvas, itemPtr, objc - i, objv + i, 0) != KEL_OK) {
        DeleteBitmap(canvas, itemPtr, Qo_Display(Qo_CanvasQowin(canvas)));
        return KEL_ERROR;
    }
    return KEL_OK;
}

void DisplayBitmap(Qo_Canvas canvas, Qo_Item *itemPtr, Display *display, Drawable drawable,
                   int x, int y, int width, int height) {
    BitmapItem *b = (BitmapItem *)itemPtr;
    Pixmap bitmap = ShownBitmap(canvas, b);
    // The context can be missing although a bitmap is set, for instance when the item has been
    // hidden since it was created.
    if (bitmap == None || b->gc == None) {
        return;
    }
    /* The part of the box inside the area, in 64 bits: boxes may lie near the int limits. */
    long long bx1 = itemPtr->x1, by1 = itemPtr->y1, bx2 = itemPtr->x2, by2 = itemPtr->y2;
    long long ax2 = (long long)x + width, ay2 = (long long)y + height;
    // The offsets are the columns and rows of the bitmap left of and above the area. For a box
    // from 10 to 30 and an area starting at 15 with width 10, offX is 5 and copyW is 25 - 15 = 10.
    long long offX = x > bx1 ? x - bx1 : 0, offY = y > by1 ? y - by1 : 0;
    long long copyW = (bx2 < ax2 ? bx2 : ax2) - (bx1 + offX);
    long long copyH = (by2 < ay2 ? by2 : ay2) - (by1 + offY);
    if (copyW <= 0 || copyH <= 0) {
        return;
    }
    short drawableX, drawableY;
    Qo_CanvasDrawableCoords(canvas, (double)(bx1 + offX), (double)(by1 + offY), &drawableX,
                            &drawableY);
    // The clip origin is where the bitmap's own corner would fall, not where the copy starts, so
    // that mask and source bits match when the left or top is cut off. It goes back to 0, 0 after
    // the copy.
    XSetClipOrigin(display, b->gc, drawableX - (int)offX, drawableY - (int)offY);
    XCopyPlane(display, bitmap, drawable, b->gc, (int)offX, (int)offY, (unsigned)copyW,
               (unsigned)copyH, drawableX, drawableY, 1);
    XSetClipOrigin(display, b->gc, 0, 0);
}

double BitmapToPoint(Qo_Canvas, Qo_Item *itemPtr, double *pointPtr) {
    return QoCanvBoxToPoint(itemPtr, pointPtr, 0.0);
}

int BitmapToArea(Qo_Canvas, Qo_Item *itemPtr, double *rectPtr) {
    return QoCanvBoxToArea(itemPtr, rectPtr);
}

// Writes the background as a filled rectangle and then paints the set bits over it with imagemask
// in the foreground colour. After QoCanvPsAnchor, x and y are the lower left corner, with y
// growing upwards.
int BitmapToPostscript(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int) {
    BitmapItem *b = (BitmapItem *)itemPtr;
    if (b->bitmap == None) {
        return KEL_OK;
    }
    int width = 0, height = 0;
    Qo_SizeOfBitmap(Qo_Display(Qo_CanvasQowin(canvas)), b->bitmap, &width, &height);
    double x = b->xy[0], y = Qo_CanvasPsY(canvas, b->xy[1]);
    QoCanvPsAnchor(b->anchor, width, height, 1, &x, &y);
    if (b->bgColor != NULL) {
        QoCanvPsPrintf(interp, "%.15g %.15g moveto %d 0 rlineto 0 %d rlineto %d %s\n", x, y,
                       width, height, -width, "0 rlineto closepath");
        if (Qo_CanvasPsColor(interp, canvas, b->bgColor) != KEL_OK) {
            return KEL_ERROR;
        }
        Kel_AppendResult(interp, "fill\n", (char *)NULL);
    }
    if (b->fgColor == NULL) {
        return KEL_OK;
    }
    if (Qo_CanvasPsColor(interp, canvas, b->fgColor) != KEL_OK) {
        return KEL_ERROR;
    }
    if (width > 60000) {
        // Drops the PostScript gathered so far, so that the result holds the error message alone.
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "can't generate Postscript",
                         " for bitmaps more than 60000 pixels wide", (char *)NULL);
        return KEL_ERROR;
    }
    // Must come before the division by width below.
    if (width <= 0 || height <= 0) {
        return KEL_OK;
    }
    // Each band holds at most 60000 pixels. A bitmap 7000 wide gets 8 rows per band, so 20 rows
    // are written as bands of 8, 8 and 4.
    int rowsPerBand = 60000 / width;
    if (rowsPerBand < 1) {
        rowsPerBand = 1;
    }
    // The origin starts at the top edge and each band first moves it down by its own rows. The
    // translations add up, so the bands stack downwards in bitmap row order.
    QoCanvPsPrintf(interp, "%.15g %.15g translate\n", x, y + height);
    for (int row = 0; row < height; row += rowsPerBand) {
        int rows = height - row < rowsPerBand ? height - row : rowsPerBand;
        QoCanvPsPrintf(interp, "0 -%.15g translate\n%d %d true matrix {\n", (double)rows, width,
                       rows);
        if (Qo_CanvasPsBitmap(interp, canvas, b->bitmap, 0, row, width, rows) != KEL_OK) {
            return KEL_ERROR;
        }
        Kel_AppendResult(interp, "\n} imagemask\n", (char *)NULL);
    }
    return KEL_OK;
}

// Scaling moves the anchor point and leaves the bitmap's size as it is. With an origin of 10 and a
// factor of 2, a point at 15 goes to 20.
void ScaleBitmap(Qo_Canvas canvas, Qo_Item *itemPtr, double originX, double originY,
                 double scaleX, double scaleY) {
    BitmapItem *b = (BitmapItem *)itemPtr;
    b->xy[0] = originX + scaleX * (b->xy[0] - originX);
    b->xy[1] = originY + scaleY * (b->xy[1] - originY);
    ComputeBitmapBbox(canvas, b);
}

void TranslateBitmap(Qo_Canvas canvas, Qo_Item *itemPtr, double deltaX, double deltaY) {
    BitmapItem *b = (BitmapItem *)itemPtr;
    b->xy[0] += deltaX;
    b->xy[1] += deltaY;
    // Recomputed from the unrounded point instead of shifting the old box, so that many small
    // fractional moves add up.
    ComputeBitmapBbox(canvas, b);
}

} // namespace

extern "C" {

Qo_ItemType qoBitmapType = {
    "bitmap",        (int)sizeof(BitmapItem), CreateBitmap,  configSpecs,
    ConfigureBitmap, BitmapCoords,            DeleteBitmap,  DisplayBitmap,
    QO_CONFIG_OBJS,  BitmapToPoint,           BitmapToArea,  BitmapToPostscript,
    ScaleBitmap,     TranslateBitmap,         NULL,          NULL,
    NULL,            NULL,                    NULL,          NULL,
    NULL,            0,                       NULL,          NULL};

} // extern "C"
