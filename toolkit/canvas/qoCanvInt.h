/* Internal records of the canvas widget: the canvas record, tag searches and expressions, and
 * the calls its files share. */
#ifndef QO_CANV_INT_H
#define QO_CANV_INT_H

#include "qoInt.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct TagSearchExpr;

/* One canvas widget. */
typedef struct QoCanvas {
    Qo_Window qowin;
    Display *display;
    Kel_Interp *interp;
    Kel_Command widgetCmd;
    Qo_Item *firstItemPtr;
    Qo_Item *lastItemPtr;
    int borderWidth;
    Qo_3DBorder bgBorder;
    int relief;
    int highlightWidth;
    XColor *highlightBgColorPtr;
    XColor *highlightColorPtr;
    int inset;
    GC pixmapGC;
    int width, height;
    int redrawX1, redrawY1;
    int redrawX2, redrawY2;
    int confine;
    Qo_CanvasTextInfo textInfo;
    int insertOnTime;
    int insertOffTime;
    Kel_TimerToken insertBlinkHandler;
    int xOrigin, yOrigin;
    int drawableXOrigin, drawableYOrigin;
    Qo_BindingTable bindingTable;
    Qo_Item *currentItemPtr;
    Qo_Item *newCurrentPtr;
    double closeEnough;
    XEvent pickEvent;
    int state;
    char *xScrollCmd;
    char *yScrollCmd;
    int scrollX1, scrollY1, scrollX2, scrollY2;
    char *regionString;
    int xScrollIncrement;
    int yScrollIncrement;
    int scanX, scanXOrigin;
    int scanY, scanYOrigin;
    Qo_Item *hotPtr;
    Qo_Item *hotPrevPtr;
    Qo_Cursor cursor;
    char *takeFocus;
    double pixelsPerMM;
    int flags;
    int nextId;
    void *psInfo;
    Kel_HashTable idTable;
    void *reserved1;
    Qo_State canvas_state;
    void *reserved2;
    void *reserved3;
    Qo_TSOffset tsoffset;
    struct TagSearchExpr *bindTagExprs;
    /* Walks over the items: their depth, the items deleted during them (freed when the
     * outermost ends) and a counter of display-list changes. */
    int walkDepth;
    Qo_Item **deadItems;
    int numDeadItems;
    int deadSpace;
    unsigned long listChanges;
} QoCanvas;

/* Canvas flags. */
#define REDRAW_PENDING 0x1
#define REDRAW_BORDERS 0x2
#define REPICK_NEEDED 0x4
#define UPDATE_SCROLLBARS 0x20
#define LEFT_GRABBED_ITEM 0x40
#define REPICK_IN_PROGRESS 0x100
#define BBOX_NOT_EMPTY 0x200

/* Redraw flags of an item: 0x8 force redraw; 0x40 the item is deleted, waiting for the end of
 * the walks. */
#define FORCE_REDRAW 8
#define ITEM_DELETED 0x40

/* A compiled tag expression. */
typedef struct TagSearchExpr {
    struct TagSearchExpr *next;
    Qo_Uid uid;
    Qo_Uid *uids;
    int allocated;
    int length;
    int index;
    int match;
} TagSearchExpr;

/* The state of one tag-or-id search. */
typedef struct TagSearch {
    QoCanvas *canvasPtr;
    Qo_Item *currentPtr;
    Qo_Item *lastPtr;
    int searchOver;
    int type;
    unsigned long id;
    const char *string;
    int stringIndex;
    int stringLength;
    char *rewriteBuffer;
    unsigned int rewriteBufferAllocated;
    TagSearchExpr *expr;
} TagSearch;

#define SEARCH_TYPE_EMPTY 0
#define SEARCH_TYPE_ID 1
#define SEARCH_TYPE_ALL 2
#define SEARCH_TYPE_TAG 3
#define SEARCH_TYPE_EXPR 4

/* The unique strings of the tag language. */
typedef struct QoCanvasUids {
    Qo_Uid allUid, currentUid, andUid, orUid, xorUid, parenUid, endparenUid, negparenUid,
        tagvalUid, negtagvalUid;
} QoCanvasUids;
const QoCanvasUids *QoCanvUids(void);

/* Every double that becomes an int goes through this: finite values within +-2^30, so a box
 * grown by its bloat or one unit still fits an int; NaN becomes 0. */
static inline int QoCanvInt(double value) {
    if (!(value == value)) {
        return 0;
    }
    if (value > 1073741824.0) {
        return 1073741824;
    }
    if (value < -1073741824.0) {
        return -1073741824;
    }
    return (int)value;
}
static inline double QoCanvClamp(double value) {
    if (!(value == value)) {
        return 0.0;
    }
    return value > 1073741824.0 ? 1073741824.0 : (value < -1073741824.0 ? -1073741824.0 : value);
}
/* Rounds half away from zero, then clamps. */
static inline int QoCanvRound(double value) {
    return QoCanvInt(value >= 0 ? value + 0.5 : value - 0.5);
}
static inline int QoCanvAddInt(int a, long long b) {
    return QoCanvInt((double)((long long)a + b));
}

/* Tag searches (qoCanvTag.cpp). */
int QoTagSearchScan(QoCanvas *canvasPtr, Kel_Obj *tagObj, TagSearch **searchPtrPtr);
Qo_Item *QoTagSearchFirst(TagSearch *searchPtr);
Qo_Item *QoTagSearchNext(TagSearch *searchPtr);
void QoTagSearchDestroy(TagSearch *searchPtr);
int QoTagSearchEvalExpr(TagSearchExpr *expr, Qo_Item *itemPtr);
void QoTagSearchExprDestroy(TagSearchExpr *expr);
/* Compiles a tag expression for the fuzzer and tests: returns the error text or NULL. */
int QoTagExprCompile(Kel_Interp *interp, const char *string, TagSearchExpr **exprPtr);

/* The sub-commands of the widget command, in the order of their names. */
enum QoCanvasOption {
    CANV_ADDTAG, CANV_BBOX, CANV_BIND, CANV_CANVASX, CANV_CANVASY, CANV_CGET, CANV_CONFIGURE,
    CANV_COORDS, CANV_CREATE, CANV_DCHARS, CANV_DELETE, CANV_DTAG, CANV_FIND, CANV_FOCUS,
    CANV_GETTAGS, CANV_ICURSOR, CANV_INDEX, CANV_INSERT, CANV_ITEMCGET, CANV_ITEMCONFIGURE,
    CANV_LOWER, CANV_MOVE, CANV_POSTSCRIPT, CANV_RAISE, CANV_SCALE, CANV_SCAN, CANV_SELECT,
    CANV_TYPE, CANV_XVIEW, CANV_YVIEW
};

/* Items, searches and the display list (qoCanvItem.cpp, qoCanvFind.cpp). */
void QoCanvLinkTypes(void);
/* The item sub-commands; the word count has been checked. */
int QoCanvItemCmd(QoCanvas *canvasPtr, Kel_Interp *interp, int index, int objc,
                  Kel_Obj *const objv[], TagSearch **searchPtrPtr);
int QoCanvFindItems(Kel_Interp *interp, QoCanvas *canvasPtr, int objc, Kel_Obj *const objv[],
                    Kel_Obj *newTag, int first, TagSearch **searchPtrPtr);
int QoCanvRelink(QoCanvas *canvasPtr, Kel_Interp *interp, int lower, int objc,
                 Kel_Obj *const objv[], TagSearch **searchPtrPtr);
void QoCanvDoItem(Qo_Item *itemPtr, Qo_Uid tag);
void QoCanvUnlinkItem(QoCanvas *canvasPtr, Qo_Item *itemPtr);
void QoCanvDeleteItem(QoCanvas *canvasPtr, Qo_Item *itemPtr);
void QoCanvFreeItem(QoCanvas *canvasPtr, Qo_Item *itemPtr);
int QoCanvItemHidden(QoCanvas *canvasPtr, Qo_Item *itemPtr);
Qo_State QoCanvItemState(QoCanvas *canvasPtr, Qo_Item *itemPtr);
void QoCanvReconfigureAll(QoCanvas *canvasPtr);
void QoCanvReconfigureItem(QoCanvas *canvasPtr, Qo_Item *itemPtr);
void QoCanvWalkBegin(QoCanvas *canvasPtr);
void QoCanvWalkEnd(QoCanvas *canvasPtr);

/* The widget (qoCanvas.cpp). */
void QoCanvEventuallyRedrawItem(QoCanvas *canvasPtr, Qo_Item *itemPtr);
void QoCanvRequestRepick(QoCanvas *canvasPtr);
void QoCanvRedrawBorders(QoCanvas *canvasPtr);

/* Picking, bindings, focus and selection (qoCanvPick.cpp). */
void QoCanvBindProc(ClientData clientData, XEvent *eventPtr);
void QoCanvPickCurrentItem(QoCanvas *canvasPtr, XEvent *eventPtr);
void QoCanvFocusProc(QoCanvas *canvasPtr, int gotFocus);
int QoCanvBindCmd(QoCanvas *canvasPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[],
                  TagSearch **searchPtrPtr);
int QoCanvFocusCmd(QoCanvas *canvasPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[],
                   TagSearch **searchPtrPtr);
int QoCanvSelectCmd(QoCanvas *canvasPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[],
                    TagSearch **searchPtrPtr);
void QoCanvSelInit(QoCanvas *canvasPtr);
int QoCanvFetchSelection(ClientData clientData, int offset, char *buffer, int maxBytes);

/* The postscript sub-command (qoCanvPs.cpp). */
int QoCanvPostscriptCmd(QoCanvas *canvasPtr, Kel_Interp *interp, int objc,
                        Kel_Obj *const objv[]);

/* Helpers of the point-list items (qoCanvPath.cpp). */
/* The number of leading create words that are coordinates: those before the first word
 * that is "-" and a lower-case letter. */
int QoCanvLeadingCoords(int objc, Kel_Obj *const objv[]);
void QoCanvStartBox(Qo_Item *itemPtr, const double *point);
void QoCanvGrowBox(Qo_Item *itemPtr, int by);
/* The points to draw or measure: generated by the smoothing method when there is one and
 * more than 2 points, else the coordinates; free with QoCanvFreePoints. */
int QoCanvSmoothPoints(Qo_Canvas canvas, const Qo_SmoothMethod *smooth, double *coords,
                       int numPoints, int steps, double *stackBuf, int stackPoints,
                       double **pointsPtr);
void QoCanvFreePoints(double *points, double *stackBuf, double *coords);
/* An index word "@x,y": the coordinate index of the nearest point (the first on ties, 0
 * with none); 0 when the word is not of that form. */
int QoCanvNearestIndex(const char *string, const double *coords, int numPoints,
                       int *indexPtr);
/* The outline width for the item's state: the active width when larger, for the current
 * item; the disabled width when set, for a disabled item. */
double QoCanvStateWidth(QoCanvas *canvasPtr, Qo_Item *itemPtr, const Qo_Outline *outline);
/* A fill context of the colour and stipple, or none without a colour. */
GC QoCanvFillGC(Qo_Window qowin, XColor *color, Pixmap stipple);
/* A side or corner stipple offset resolved against the item's box. */
void QoCanvSideOffset(Qo_TSOffset *o, const Qo_Item *box);

/* Outline and dash helpers (qoCanvUtil.cpp). */
int QoCanvDashConvert(char *l, const char *p, int n, double width);
int QoCanvasDashParseProc(ClientData clientData, Kel_Interp *interp, Qo_Window qowin,
                          const char *value, char *widgRec, int offset);
const char *QoCanvasDashPrintProc(ClientData clientData, Qo_Window qowin, char *widgRec,
                                  int offset, Kel_FreeProc **freeProcPtr);
void QoCanvFreeDash(Qo_Dash *dash);
/* The colour and stipple for an item's state from its normal, active and disabled ones. */
void QoCanvChooseByState(QoCanvas *canvasPtr, Qo_Item *itemPtr, XColor *const colors[3],
                         const Pixmap stipples[3], XColor **colorPtr, Pixmap *stipplePtr);
/* How many leading create words are coordinates: numCoords words, or one list word when there
 * is one word or the second is an option; -1 with the wrong-args message when too few. */
int QoCanvCoordWords(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                     Kel_Obj *const objv[], int numCoords, const char *usage);
/* Releases three colours and three stipples and clears their fields. */
void QoCanvFreeVariants(Display *display, XColor **colors[3], Pixmap *stipples[3]);
int QoSmoothParseProc(ClientData clientData, Kel_Interp *interp, Qo_Window qowin,
                      const char *value, char *widgRec, int offset);
const char *QoSmoothPrintProc(ClientData clientData, Qo_Window qowin, char *widgRec, int offset,
                              Kel_FreeProc **freeProcPtr);

/* Items placed at an anchor point (bitmap, image, window), coordinates (qoCanvBmap.cpp). */
/* coords of an item with count (2 or 4) coordinates: no words give them as the result;
 * count words, or one list word of count elements, are read and stored. */
int QoCanvFixedCoords(Kel_Interp *interp, Qo_Canvas canvas, int objc, Kel_Obj *const objv[],
                      int count, double *values);
/* The item's box: width x height with the anchor's point at (x, y) rounded. */
void QoCanvAnchorBox(Qo_Item *itemPtr, Qo_Anchor anchor, double x, double y, int width,
                     int height);
/* Moves a PostScript point (y up) from the anchor's point to the lower-left corner; with
 * wholeHalves the halves are whole units that put the picture where the screen box is. */
void QoCanvPsAnchor(Qo_Anchor anchor, int width, int height, int wholeHalves, double *xPtr,
                    double *yPtr);
/* Distance to the item's box (0 inside); rightInset is added beyond the right and bottom. An
 * empty box (nothing shown) is never near anything and lies outside every area. */
double QoCanvBoxToPoint(Qo_Item *itemPtr, double *pointPtr, double rightInset);
int QoCanvBoxToArea(Qo_Item *itemPtr, double *rectPtr);
/* Appends formatted text (up to 399 characters) to the interpreter's result. */
void QoCanvPsPrintf(Kel_Interp *interp, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif

#endif /* QO_CANV_INT_H */
