/* Services of the canvas for its items: coordinate conversion, stipple origins, the -tags,
 * -dash and -smooth option kinds, smoothing methods and outlines with their GC values. */
#include "qoCanvInt.h"

#include <cmath>
#include <cstring>

namespace {

/* A dash length as a byte: within 1..255 whatever the width. */
char DashByte(long long length) {
    // Lengths below 1 are raised because X rejects a zero in a dash list.
    if (length < 1) {
        length = 1;
    } else if (length > 255) {
        length = 255;
    }
    // The cast through unsigned char keeps the bit pattern of lengths above 127. Readers must cast
    // back to unsigned char, since plain char may be signed and 200 would then read as -56.
    return (char)(unsigned char)length;
}

// Half is added before the conversion to int, so a width of 2.6 goes in as 3.1.
int DashWidth(double width) {
    return QoCanvInt(width + 0.5);
}

// Finds the bytes of a dash. The sign of number tells the kind: positive for a list of lengths,
// negative for a pattern of characters such as "-.". Its magnitude is the byte count in both
// cases. Up to sizeof(char *) bytes live inside the union itself and longer ones on the heap, so
// each writer of a Qo_Dash must use this same limit.
const char *DashBytes(const Qo_Dash *dash) {
    int n = dash->number < 0 ? -dash->number : dash->number;
    return n > (int)sizeof(char *) ? dash->pattern.pt : dash->pattern.array;
}

/* The state-dependent parts of an outline for the item's current state. */
struct OutlineChoice {
    double width;
    Qo_Dash *dash;
    XColor *color;
    Pixmap stipple;
};

/* disabledLarger: a disabled item takes its width only when larger than the normal one. */
bool ChooseOutline(Qo_Canvas canvas, Qo_Item *item, Qo_Outline *outline, bool disabledLarger,
                   OutlineChoice *c) {
    QoCanvas *canvasPtr = (QoCanvas *)canvas;
    Qo_State state = item->state;
    // Negative widths are corrected in the outline itself, not just in the result, and this
    // happens even for a hidden item.
    if (outline->width < 0.0) outline->width = 0.0;
    if (outline->activeWidth < 0.0) outline->activeWidth = 0.0;
    if (outline->disabledWidth < 0.0) outline->disabledWidth = 0.0;
    // False means there is nothing to draw. The callers then return 0 without reading c, which is
    // not filled in on this path.
    if (state == QO_STATE_HIDDEN) {
        return false;
    }
    c->width = outline->width;
    // Lines are drawn at least one pixel wide, so a configured width of 0 gives 1. The active and
    // disabled widths below are compared with or replace this raised value.
    if (c->width < 1.0) {
        c->width = 1.0;
    }
    c->dash = &outline->dash;
    // An item without a state of its own follows the canvas.
    if (state == QO_STATE_NULL) {
        state = canvasPtr->canvas_state;
    }
    // The current item takes the active variants even when it is disabled, the same precedence as
    // in QoCanvChooseByState. A variant dash counts only when it is set, so otherwise the normal
    // dash stays in force.
    if (canvasPtr->currentItemPtr == item) {
        if (outline->activeWidth > c->width) {
            c->width = outline->activeWidth;
        }
        if (outline->activeDash.number != 0) {
            c->dash = &outline->activeDash;
        }
    } else if (state == QO_STATE_DISABLED) {
        if (disabledLarger ? outline->disabledWidth > c->width : outline->disabledWidth > 0) {
            c->width = outline->disabledWidth;
        }
        if (outline->disabledDash.number != 0) {
            c->dash = &outline->disabledDash;
        }
    }
    // The order normal, active, disabled is the index order that QoCanvChooseByState relies on.
    XColor *const colors[3] = {outline->color, outline->activeColor, outline->disabledColor};
    const Pixmap stipples[3] = {outline->stipple, outline->activeStipple,
                                outline->disabledStipple};
    QoCanvChooseByState(canvasPtr, item, colors, stipples, &c->color, &c->stipple);
    // An outline without a colour is not drawn, so it is reported like a hidden item.
    return c->color != NULL;
}

struct SmoothNode {
    SmoothNode *next;
    Qo_SmoothMethod method;
};

// Frees the whole list of registered methods. It is handed to Kel_SetAssocData together with the
// list head.
void SmoothMethodCleanupProc(ClientData clientData, Kel_Interp *) {
    for (SmoothNode *node = (SmoothNode *)clientData; node != NULL;) {
        // The link is read before the node is freed, because it lies inside the node.
        SmoothNode *next = node->next;
        ckfree(node);
        node = next;
    }
}

} // namespace

extern "C" {

// The built-in method is static and not part of the registered list, so the cleanup above does not
// free it.
Qo_SmoothMethod qoBezierSmoothMethod = {"bezier", QoMakeBezierCurve, QoMakeBezierPostscript};

Qo_Window Qo_CanvasQowin(Qo_Canvas canvas) {
    return ((QoCanvas *)canvas)->qowin;
}

Qo_CanvasTextInfo *Qo_CanvasGetTextInfo(Qo_Canvas canvas) {
    return &((QoCanvas *)canvas)->textInfo;
}

// Rounds to the nearest integer with halves away from zero, then clamps to the range of X
// coordinates: 2.5 becomes 3, -2.5 becomes -3 and 40000 becomes 32767. The clamp comes before the
// cast, as converting a double that does not fit is undefined in C++.
static void ToShort(double value, short *out) {
    value = value > 0 ? value + 0.5 : value - 0.5;
    // Only NaN differs from itself. It would pass both range tests below and reach the cast, so it
    // is turned into 0 first.
    if (!(value == value)) {
        value = 0;
    }
    if (value > 32767.0) {
        *out = 32767;
    } else if (value < -32768.0) {
        *out = -32768;
    } else {
        *out = (short)value;
    }
}

// Converts to the drawable being painted, whose origin can differ from the window's. With a
// drawable origin of 100, canvas x 130.4 becomes 30. Drawing code needs this one, while
// Qo_CanvasWindowCoords gives positions relative to the window origin.
void Qo_CanvasDrawableCoords(Qo_Canvas canvas, double x, double y, short *drawableXPtr,
                             short *drawableYPtr) {
    QoCanvas *canvasPtr = (QoCanvas *)canvas;
    ToShort(x - canvasPtr->drawableXOrigin, drawableXPtr);
    ToShort(y - canvasPtr->drawableYOrigin, drawableYPtr);
}

void Qo_CanvasWindowCoords(Qo_Canvas canvas, double x, double y, short *screenXPtr,
                           short *screenYPtr) {
    QoCanvas *canvasPtr = (QoCanvas *)canvas;
    ToShort(x - canvasPtr->xOrigin, screenXPtr);
    ToShort(y - canvasPtr->yOrigin, screenYPtr);
}

int Qo_CanvasGetCoord(Kel_Interp *interp, Qo_Canvas canvas, const char *string,
                      double *doublePtr) {
    QoCanvas *canvasPtr = (QoCanvas *)canvas;
    // The distance is read in millimetres and scaled by the canvas's own pixelsPerMM, so the
    // result follows that factor. On failure the scaling is skipped and the message is left to the
    // parser.
    if (Qo_GetScreenMM(interp, canvasPtr->qowin, string, doublePtr) != KEL_OK) {
        return KEL_ERROR;
    }
    *doublePtr *= canvasPtr->pixelsPerMM;
    return KEL_OK;
}

int Qo_CanvasGetCoordFromObj(Kel_Interp *interp, Qo_Canvas canvas, Kel_Obj *obj,
                             double *doublePtr) {
    QoCanvas *canvasPtr = (QoCanvas *)canvas;
    if (Qo_GetMMFromObj(interp, canvasPtr->qowin, obj, doublePtr) != KEL_OK) {
        return KEL_ERROR;
    }
    *doublePtr *= canvasPtr->pixelsPerMM;
    return KEL_OK;
}

// Anchors the stipple at canvas point (0,0): with a drawable origin of 120, that point lies at
// -120 in the drawable. The pattern thus stays in place on the canvas whichever part is being
// redrawn.
void Qo_CanvasSetStippleOrigin(Qo_Canvas canvas, GC gc) {
    QoCanvas *canvasPtr = (QoCanvas *)canvas;
    XSetTSOrigin(canvasPtr->display, gc, -canvasPtr->drawableXOrigin,
                 -canvasPtr->drawableYOrigin);
}

// Like Qo_CanvasSetStippleOrigin, but shifted by the item's own offset. A null offset counts as no
// shift and no flags.
void Qo_CanvasSetOffset(Qo_Canvas canvas, GC gc, Qo_TSOffset *offset) {
    QoCanvas *canvasPtr = (QoCanvas *)canvas;
    int flags = 0;
    int x = -canvasPtr->drawableXOrigin;
    int y = -canvasPtr->drawableYOrigin;
    if (offset != NULL) {
        flags = offset->flags;
        // The sum goes through QoCanvAddInt because the offset is a configured value and a plain
        // signed addition that overflows is undefined.
        x = QoCanvAddInt(x, offset->x);
        y = QoCanvAddInt(y, offset->y);
    }
    // The low two flag bits select the reference point. They are consulted only without
    // QO_OFFSET_INDEX; with that flag the origin stays relative to the canvas.
    if ((flags & QO_OFFSET_INDEX) == 0 && (flags & 3) == QO_OFFSET_RELATIVE) {
        Qo_SetTSOrigin(canvasPtr->qowin, gc, x - canvasPtr->xOrigin, y - canvasPtr->yOrigin);
    } else {
        XSetTSOrigin(canvasPtr->display, gc, x, y);
    }
}

/* ---------------------------------------------------------------- -tags */

int Qo_CanvasTagsParseProc(ClientData, Kel_Interp *interp, Qo_Window, const char *value,
                           char *widgRec, int) {
    Qo_Item *itemPtr = (Qo_Item *)widgRec;
    int argc = 0;
    char **argv = NULL;
    // A null value is read as an empty list and leaves the item without tags. A malformed list
    // returns before the item is touched, so the old tags survive.
    if (Kel_SplitList(interp, value != NULL ? value : "", &argc, &argv) != KEL_OK) {
        return KEL_ERROR;
    }
    // The array only grows: tagSpace is its capacity and numTags the part in use, so a shorter
    // list reuses the space.
    if (itemPtr->tagSpace < argc) {
        Qo_Uid *newPtr = (Qo_Uid *)ckalloc((unsigned)(argc * sizeof(Qo_Uid)));
        for (int i = itemPtr->numTags - 1; i >= 0; i--) {
            newPtr[i] = itemPtr->tagPtr[i];
        }
        // The first array is embedded in the item and must not be passed to ckfree. Only a
        // replacement from an earlier growth is on the heap.
        if (itemPtr->tagPtr != itemPtr->staticTagSpace) {
            ckfree(itemPtr->tagPtr);
        }
        itemPtr->tagPtr = newPtr;
        itemPtr->tagSpace = argc;
    }
    itemPtr->numTags = argc;
    for (int i = 0; i < argc; i++) {
        // The array keeps what Qo_GetUid returns, not pointers into argv, which is freed below.
        itemPtr->tagPtr[i] = Qo_GetUid(argv[i]);
    }
    ckfree(argv);
    return KEL_OK;
}

const char *Qo_CanvasTagsPrintProc(ClientData, Qo_Window, char *widgRec, int,
                                   Kel_FreeProc **freeProcPtr) {
    Qo_Item *itemPtr = (Qo_Item *)widgRec;
    *freeProcPtr = NULL;
    if (itemPtr->numTags == 0) {
        return "";
    }
    // A single tag is returned without a copy, so freeProcPtr stays NULL and the caller must not
    // free it. With two or more tags Kel_Merge builds a new string, which is handed over with
    // KEL_DYNAMIC.
    if (itemPtr->numTags == 1) {
        return itemPtr->tagPtr[0];
    }
    *freeProcPtr = KEL_DYNAMIC;
    return Kel_Merge(itemPtr->numTags, (const char *const *)itemPtr->tagPtr);
}

/* ---------------------------------------------------------------- dashes */

void QoCanvFreeDash(Qo_Dash *dash) {
    int n = dash->number < 0 ? -dash->number : dash->number;
    if (n > (int)sizeof(char *)) {
        ckfree(dash->pattern.pt);
    }
    dash->number = 0;
}

// Expands a character pattern into dash and gap lengths in l and returns their count. Each symbol
// gives two bytes, so l needs room for 2 * n; with l null the pattern is only checked and counted.
// A negative n means that p ends with a zero byte. At width 2 "-." gives 12 8 4 8. The result is
// -1 for an unknown character and 0 for a leading space.
int QoCanvDashConvert(char *l, const char *p, int n, double width) {
    int result = 0;
    int intWidth = DashWidth(width);
    if (intWidth < 1) {
        intWidth = 1;
    }
    // The products are formed in long long because 8 times a large int width could overflow an
    // int. DashByte then limits them, so '_' at width 40 gives 255 and not 320.
    long long w = intWidth;
    if (n < 0) {
        n = (int)strlen(p);
    }
    while (n-- && *p) {
        long long size;
        switch (*p++) {
        case ' ':
            // A space adds no pair but widens the gap before it by the width plus one: "- " at
            // width 2 gives 12 11. It needs a preceding symbol, because l[-1] would otherwise lie
            // before the buffer.
            if (result) {
                if (l) {
                    l[-1] = DashByte((unsigned char)l[-1] + w + 1);
                }
                continue;
            }
            return 0;
        case '_':
            size = 8;
            break;
        case '-':
            size = 6;
            break;
        case ',':
            size = 4;
            break;
        case '.':
            size = 2;
            break;
        default:
            return -1;
        }
        if (l) {
            *l++ = DashByte(size * w);
            *l++ = DashByte(4 * w);
        }
        result += 2;
    }
    return result;
}

// Replaces a dash from its option string, either a pattern or a list of integers. The previous
// contents are freed, so the dash must be initialised before the first call. An empty value or an
// error leaves a solid line; the old dash is not kept on failure.
int Qo_GetDash(Kel_Interp *interp, const char *value, Qo_Dash *dash) {
    if (value == NULL || *value == '\0') {
        QoCanvFreeDash(dash);
        return KEL_OK;
    }
    if (*value == '.' || *value == ',' || *value == '-' || *value == '_') {
        int n = (int)strlen(value);
        // A trial run without a buffer checks the characters. The width does not matter here, as
        // the pattern is stored as text and expanded at the real width when the line is drawn.
        if (QoCanvDashConvert(NULL, value, n, 1) <= 0) {
            Kel_AppendResult(interp, "bad dash list \"", value,
                             "\": must be a list of integers or a format like \"-..\"",
                             (char *)NULL);
            QoCanvFreeDash(dash);
            return KEL_ERROR;
        }
        QoCanvFreeDash(dash);
        char *dst = dash->pattern.array;
        if (n > (int)sizeof(char *)) {
            dash->pattern.pt = dst = (char *)ckalloc((unsigned)n);
        }
        // The characters are copied without a terminating zero, so readers must go by the count:
        // "-.." is stored as three bytes with number -3.
        memcpy(dst, value, (size_t)n);
        dash->number = -n;
        return KEL_OK;
    }
    int argc;
    char **largv;
    if (Kel_SplitList(interp, value, &argc, &largv) != KEL_OK) {
        // The list parser's own message is dropped in favour of one that names both accepted
        // forms.
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "bad dash list \"", value,
                         "\": must be a list of integers or a format like \"-..\"",
                         (char *)NULL);
        QoCanvFreeDash(dash);
        return KEL_ERROR;
    }
    QoCanvFreeDash(dash);
    char *pt = dash->pattern.array;
    if (argc > (int)sizeof(char *)) {
        dash->pattern.pt = pt = (char *)ckalloc((unsigned)argc);
    }
    // The count is set before the elements are checked, because QoCanvFreeDash in the error path
    // needs it to know whether pattern.pt was allocated.
    dash->number = argc;
    for (int i = 0; i < argc; i++) {
        int v;
        // The range is that of a nonzero byte, as each length is stored in one.
        if (Kel_GetInt(interp, largv[i], &v) != KEL_OK || v < 1 || v > 255) {
            Kel_ResetResult(interp);
            Kel_AppendResult(interp, "expected integer in the range 1..255 but got \"", largv[i],
                             "\"", (char *)NULL);
            QoCanvFreeDash(dash);
            ckfree(largv);
            return KEL_ERROR;
        }
        pt[i] = (char)v;
    }
    ckfree(largv);
    return KEL_OK;
}

int QoCanvasDashParseProc(ClientData, Kel_Interp *interp, Qo_Window, const char *value,
                          char *widgRec, int offset) {
    return Qo_GetDash(interp, value, (Qo_Dash *)(widgRec + offset));
}

const char *QoCanvasDashPrintProc(ClientData, Qo_Window, char *widgRec, int offset,
                                  Kel_FreeProc **freeProcPtr) {
    Qo_Dash *dash = (Qo_Dash *)(widgRec + offset);
    int n = dash->number;
    const char *p = DashBytes(dash);
    // A pattern is returned as it was typed. The copy is needed to add the zero byte that the
    // stored form lacks.
    if (n < 0) {
        char *buffer = ckalloc((unsigned)(1 - n));
        memcpy(buffer, p, (size_t)-n);
        buffer[-n] = '\0';
        *freeProcPtr = KEL_DYNAMIC;
        return buffer;
    }
    if (n == 0) {
        *freeProcPtr = NULL;
        return "";
    }
    // Four bytes per number are enough: up to three digits and a separating space, where the first
    // number's missing space leaves room for the final zero. Two lengths of 255 print as "255
    // 255", seven characters plus the zero in eight bytes.
    char *buffer = ckalloc((unsigned)(4 * n));
    char *q = buffer;
    for (int i = 0; i < n; i++) {
        q += snprintf(q, 5, i == 0 ? "%d" : " %d", (unsigned char)p[i]);
    }
    *freeProcPtr = KEL_DYNAMIC;
    return buffer;
}

/* ---------------------------------------------------------------- smoothing */

void Qo_CreateSmoothMethod(Kel_Interp *interp, Qo_SmoothMethod *method) {
    SmoothNode *head = (SmoothNode *)Kel_GetAssocData(interp, "smoothMethod", NULL);
    // Walking with a pointer to the link lets the first entry be removed like the others, with
    // head updated in place.
    for (SmoothNode **pp = &head; *pp != NULL; pp = &(*pp)->next) {
        if (strcmp((*pp)->method.name, method->name) == 0) {
            SmoothNode *dead = *pp;
            *pp = dead->next;
            ckfree(dead);
            break;
        }
    }
    SmoothNode *node = (SmoothNode *)ckalloc(sizeof(SmoothNode));
    // The structure is copied, but its name is still the caller's string and must outlive the
    // registration.
    node->method = *method;
    node->next = head;
    Kel_SetAssocData(interp, "smoothMethod", SmoothMethodCleanupProc, (ClientData)node);
}

// Turns the option value into a method pointer, where NULL means no smoothing. Registered methods
// are tried first, then the built-in one, then a boolean, so a registered name can take precedence
// over "bezier" or over a word such as "true". On an error the old setting is kept.
int QoSmoothParseProc(ClientData, Kel_Interp *interp, Qo_Window, const char *value,
                      char *widgRec, int offset) {
    Qo_SmoothMethod **smoothPtr = (Qo_SmoothMethod **)(widgRec + offset);
    if (value == NULL || *value == '\0') {
        *smoothPtr = NULL;
        return KEL_OK;
    }
    size_t length = strlen(value);
    Qo_SmoothMethod *found = NULL;
    for (SmoothNode *node = (SmoothNode *)Kel_GetAssocData(interp, "smoothMethod", NULL);
         node != NULL; node = node->next) {
        // Comparing only the length of the value accepts abbreviations, which is why the search
        // goes on after a hit: a second match makes the value ambiguous.
        if (strncmp(node->method.name, value, length) == 0) {
            if (found != NULL) {
                Kel_AppendResult(interp, "ambigeous smooth method \"", value, "\"",
                                 (char *)NULL);
                return KEL_ERROR;
            }
            found = &node->method;
        }
    }
    if (found != NULL) {
        *smoothPtr = found;
        return KEL_OK;
    }
    // Abbreviations work here too, so "bez" selects the built-in method.
    if (strncmp(value, qoBezierSmoothMethod.name, length) == 0) {
        *smoothPtr = &qoBezierSmoothMethod;
        return KEL_OK;
    }
    int b;
    if (Kel_GetBoolean(interp, value, &b) != KEL_OK) {
        return KEL_ERROR;
    }
    *smoothPtr = b ? &qoBezierSmoothMethod : NULL;
    return KEL_OK;
}

const char *QoSmoothPrintProc(ClientData, Qo_Window, char *widgRec, int offset,
                              Kel_FreeProc **freeProcPtr) {
    Qo_SmoothMethod *smooth = *(Qo_SmoothMethod **)(widgRec + offset);
    *freeProcPtr = NULL;
    // The word "0" stands for no smoothing, and the boolean branch of QoSmoothParseProc reads it
    // back as such.
    return smooth != NULL ? smooth->name : "0";
}

/* ---------------------------------------------------------------- create words */

int QoCanvCoordWords(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                     Kel_Obj *const objv[], int numCoords, const char *usage) {
    int i = numCoords;
    if (objc == 1) {
        i = 1;
    } else if (objc > 1) {
        const char *arg = Kel_GetString(objv[1]);
        // A letter must follow the dash, so a negative coordinate such as "-5" is not taken for an
        // option.
        if (arg[0] == '-' && arg[1] >= 'a' && arg[1] <= 'z') {
            i = 1;
        }
    }
    if (objc < i) {
        Kel_AppendResult(interp, "wrong # args: should be \"",
                         Qo_PathName(Qo_CanvasQowin(canvas)), " create ",
                         itemPtr->typePtr->name, " ", usage, "\"", (char *)NULL);
        return -1;
    }
    return i;
}

/* ---------------------------------------------------------------- state variants */

void QoCanvChooseByState(QoCanvas *canvasPtr, Qo_Item *itemPtr, XColor *const colors[3],
                         const Pixmap stipples[3], XColor **colorPtr, Pixmap *stipplePtr) {
    int which = 0;
    if (canvasPtr->currentItemPtr == itemPtr) {
        which = 1;
    } else if (QoCanvItemState(canvasPtr, itemPtr) == QO_STATE_DISABLED) {
        which = 2;
    }
    *colorPtr = which != 0 && colors[which] != NULL ? colors[which] : colors[0];
    *stipplePtr = which != 0 && stipples[which] != None ? stipples[which] : stipples[0];
}

// Takes pointers to the owner's fields so that each can be cleared once released. Unset entries
// are skipped, and a repeated call finds nothing left to free.
void QoCanvFreeVariants(Display *display, XColor **colors[3], Pixmap *stipples[3]) {
    for (int i = 0; i < 3; i++) {
        if (*colors[i] != NULL) {
            Qo_FreeColor(*colors[i]);
            *colors[i] = NULL;
        }
        if (*stipples[i] != None) {
            Qo_FreeBitmap(display, *stipples[i]);
            *stipples[i] = None;
        }
    }
}

/* ---------------------------------------------------------------- outlines */

void Qo_CreateOutline(Qo_Outline *outline) {
    memset(outline, 0, sizeof(*outline));
    outline->gc = None;
    outline->width = 1.0;
}

void Qo_DeleteOutline(Display *display, Qo_Outline *outline) {
    if (outline->gc != None) {
        Qo_FreeGC(display, outline->gc);
        outline->gc = None;
    }
    QoCanvFreeDash(&outline->dash);
    QoCanvFreeDash(&outline->activeDash);
    QoCanvFreeDash(&outline->disabledDash);
    XColor **colors[3] = {&outline->color, &outline->activeColor, &outline->disabledColor};
    Pixmap *stipples[3] = {&outline->stipple, &outline->activeStipple, &outline->disabledStipple};
    QoCanvFreeVariants(display, colors, stipples);
}

// Fills gcValues for the item's current state and returns the mask of the fields set. A return of
// 0 means there is no outline to draw and gcValues was left alone.
int Qo_ConfigOutlineGC(XGCValues *gcValues, Qo_Canvas canvas, Qo_Item *item,
                       Qo_Outline *outline) {
    OutlineChoice c;
    if (!ChooseOutline(canvas, item, outline, false, &c)) {
        return 0;
    }
    int mask = GCForeground | GCLineWidth;
    gcValues->line_width = DashWidth(c.width);
    gcValues->foreground = c.color->pixel;
    if (c.stipple != None) {
        gcValues->stipple = c.stipple;
        gcValues->fill_style = FillStippled;
        mask |= GCStipple | GCFillStyle;
    }
    // Without a dash the line style stays out of the mask, so the GC gets a solid line by default.
    if (c.dash->number != 0) {
        gcValues->line_style = LineOnOffDash;
        gcValues->dash_offset = outline->offset;
        if (c.dash->number >= 2) {
            gcValues->dashes = 4;
        } else if (c.dash->number > 0) {
            gcValues->dashes = DashBytes(c.dash)[0];
        } else {
            // XGCValues has room for just one length, which X uses for both dash and gap. For a
            // pattern it is four times the width, so width 3 gives 12.
            gcValues->dashes = DashByte((long long)QoCanvInt(4.0 * c.width));
        }
        mask |= GCLineStyle | GCDashList | GCDashOffset;
    }
    return mask;
}

// Puts into the GC what Qo_ConfigOutlineGC cannot express: a full dash list and the stipple
// origin. It is called before drawing and Qo_ResetOutlineGC after it, with the item's state and
// the outline unchanged in between, so that both choose the same dash and stipple. It returns 1
// when the stipple origin was set.
int Qo_ChangeOutlineGC(Qo_Canvas canvas, Qo_Item *item, Qo_Outline *outline) {
    QoCanvas *canvasPtr = (QoCanvas *)canvas;
    OutlineChoice c;
    if (!ChooseOutline(canvas, item, outline, true, &c)) {
        return 0;
    }
    const char *p = DashBytes(c.dash);
    if (c.dash->number < -1 || (c.dash->number == -1 && p[1] != ',')) {
        int n = -c.dash->number;
        char stackBuf[64];
        // Each character can yield two bytes, so patterns of up to 32 characters fit on the stack
        // and longer ones are allocated.
        char *q = 2 * n <= (int)sizeof(stackBuf) ? stackBuf : ckalloc((unsigned)(2 * n));
        int i = QoCanvDashConvert(q, p, n, c.width);
        // An empty result is not passed on, because X reports an error for a dash list without
        // elements.
        if (i > 0) {
            XSetDashes(canvasPtr->display, outline->gc, outline->offset, q, i);
        }
        if (q != stackBuf) {
            ckfree(q);
        }
    } else if (c.dash->number > 2 || (c.dash->number == 2 && p[0] != p[1])) {
        XSetDashes(canvasPtr->display, outline->gc, outline->offset, p, c.dash->number);
    }
    if (c.stipple != None) {
        int w = 0, h = 0;
        int flags = outline->tsoffset.flags;
        // Centring moves the origin back by half the bitmap in the directions asked for. A 16 by 8
        // stipple with both flags is shifted by 8 and 4; with QO_OFFSET_CENTER alone, by 8 and 0.
        if (!(flags & QO_OFFSET_INDEX) && (flags & (QO_OFFSET_CENTER | QO_OFFSET_MIDDLE))) {
            Qo_SizeOfBitmap(canvasPtr->display, c.stipple, &w, &h);
            if (flags & QO_OFFSET_CENTER) {
                w /= 2;
            } else {
                w = 0;
            }
            if (flags & QO_OFFSET_MIDDLE) {
                h /= 2;
            } else {
                h = 0;
            }
        }
        // The shift is applied to the outline's own offset only for the call and then undone.
        // Without the restoring lines the pattern would creep at each redraw.
        outline->tsoffset.x -= w;
        outline->tsoffset.y -= h;
        Qo_CanvasSetOffset(canvas, outline->gc, &outline->tsoffset);
        outline->tsoffset.x += w;
        outline->tsoffset.y += h;
        return 1;
    }
    return 0;
}

// Run after drawing to take back the temporary settings in outline->gc. It repeats the choice made
// by Qo_ChangeOutlineGC instead of remembering it.
int Qo_ResetOutlineGC(Qo_Canvas canvas, Qo_Item *item, Qo_Outline *outline) {
    QoCanvas *canvasPtr = (QoCanvas *)canvas;
    OutlineChoice c;
    if (!ChooseOutline(canvas, item, outline, true, &c)) {
        return 0;
    }
    const char *p = DashBytes(c.dash);
    if (c.dash->number < -1 || (c.dash->number == -1 && p[1] != ',')) {
        // A list of one length makes X use it for both dashes and gaps.
        char dashList = DashByte((long long)QoCanvInt(4.0 * c.width + 0.5));
        XSetDashes(canvasPtr->display, outline->gc, outline->offset, &dashList, 1);
    } else if (c.dash->number > 2 || (c.dash->number == 2 && p[0] != p[1])) {
        char dashList = c.dash->number == 2 ? p[0] : 4;
        XSetDashes(canvasPtr->display, outline->gc, outline->offset, &dashList, 1);
    }
    if (c.stipple != None) {
        XSetTSOrigin(canvasPtr->display, outline->gc, 0, 0);
        return 1;
    }
    return 0;
}

// Appends the PostScript that strokes the current path to the interpreter's result: width, dash,
// colour and then the stroke itself. The path must already have been written, and the settings
// must precede the stroke, as PostScript paints with those in force at that moment.
int Qo_CanvasPsOutline(Qo_Canvas canvas, Qo_Item *item, Qo_Outline *outline) {
    QoCanvas *canvasPtr = (QoCanvas *)canvas;
    Kel_Interp *interp = canvasPtr->interp;
    double width = outline->width;
    Qo_Dash *dash = &outline->dash;
    if (canvasPtr->currentItemPtr == item) {
        if (outline->activeWidth > width) {
            width = outline->activeWidth;
        }
        if (outline->activeDash.number > 0) {
            dash = &outline->activeDash;
        }
    } else if (QoCanvItemState(canvasPtr, item) == QO_STATE_DISABLED) {
        if (outline->disabledWidth > 0) {
            width = outline->disabledWidth;
        }
        if (outline->disabledDash.number > 0) {
            dash = &outline->disabledDash;
        }
    }
    XColor *color;
    Pixmap stipple;
    XColor *const colors[3] = {outline->color, outline->activeColor, outline->disabledColor};
    const Pixmap stipples[3] = {outline->stipple, outline->activeStipple,
                                outline->disabledStipple};
    QoCanvChooseByState(canvasPtr, item, colors, stipples, &color, &stipple);
    char buf[64];
    snprintf(buf, sizeof(buf), "%.15g setlinewidth\n", width);
    Kel_AppendResult(interp, buf, (char *)NULL);
    /* The lengths as PostScript numbers: a list written twice when its count is odd, so
     * that the array's length is even; a pattern converted at this width. */
    const unsigned char *lengths = (const unsigned char *)DashBytes(dash);
    int count = dash->number;
    char *converted = NULL;
    if (count < 0) {
        // Two bytes per character hold the longest expansion, and the extra one keeps the size
        // above zero.
        converted = (char *)ckalloc((unsigned)(2 * -count + 1));
        count = QoCanvDashConvert(converted, (const char *)lengths, -count, width);
        lengths = (const unsigned char *)converted;
    }
    if (count > 0) {
        Kel_DString ds;
        Kel_DStringInit(&ds);
        Kel_DStringAppend(&ds, "[", 1);
        // The lengths 5 3 2 are written as [5 3 2 5 3 2]. A converted pattern consists of pairs,
        // so its count is even and one pass is enough.
        int passes = (dash->number > 0 && (count & 1)) ? 2 : 1;
        for (int pass = 0; pass < passes; pass++) {
            for (int i = 0; i < count; i++) {
                snprintf(buf, sizeof(buf), "%s%d", (pass == 0 && i == 0) ? "" : " ",
                         lengths[i]);
                Kel_DStringAppend(&ds, buf, -1);
            }
        }
        snprintf(buf, sizeof(buf), "] %d setdash\n", outline->offset);
        Kel_DStringAppend(&ds, buf, -1);
        Kel_AppendResult(interp, Kel_DStringValue(&ds), (char *)NULL);
        Kel_DStringFree(&ds);
    } else {
        // An empty array makes the line solid and cancels a dash left over from an earlier item.
        Kel_AppendResult(interp, "[] 0 setdash\n", (char *)NULL);
    }
    // The buffer is freed before the calls below, which can return early.
    if (converted != NULL) {
        ckfree(converted);
    }
    if (Qo_CanvasPsColor(interp, canvas, color) != KEL_OK) {
        return KEL_ERROR;
    }
    // A stippled line becomes a clip area that is then filled with the pattern, so this branch
    // issues no plain stroke.
    if (stipple != None) {
        Kel_AppendResult(interp, "StrokeClip ", (char *)NULL);
        if (Qo_CanvasPsStipple(interp, canvas, stipple) != KEL_OK) {
            return KEL_ERROR;
        }
    } else {
        Kel_AppendResult(interp, "stroke\n", (char *)NULL);
    }
    return KEL_OK;
}

} // extern "C"
