/* Public interface of the canvas widget for item types: the item header and type record, the
 * shared text-selection record, outlines, dashes, smoothing methods and coordinate helpers. */
#ifndef QO_CANVAS_H
#define QO_CANVAS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Sets out the contract between a canvas and the kinds of item it can hold. A type supplies one
   Qo_ItemType record of procedures and each item points to its type's record, so an operation goes
   from the item through typePtr to a procedure, which gets the canvas and the item back as
   arguments. The procedures can then call the canvas's services for coordinates, redraws, outlines
   and PostScript. There are no include lines here, so Qo_Uid, Qo_State, Qo_3DBorder, Qo_ConfigSpec
   and the X and Kel types must be declared first. */
typedef struct Qo_Canvas_ *Qo_Canvas;
struct Qo_ItemType;

/* The header that begins every item record. */
typedef struct Qo_Item {
    int id;
    struct Qo_Item *nextPtr;
    /* Room for three tags inside the record. The current array is found through tagPtr, with
       tagSpace as its capacity and numTags as the part in use, so a loop runs to numTags and not
       to 3. */
    Qo_Uid staticTagSpace[3];
    Qo_Uid *tagPtr;
    int tagSpace;
    int numTags;
    struct Qo_ItemType *typePtr;
    /* Integers, while the item procedures work with double coordinates, so storing a position here
       drops its fraction; a box that must cover the drawing has to be rounded outwards. */
    int x1, y1, x2, y2;
    struct Qo_Item *prevPtr;
    /* QO_STATE_NULL is -1, so a record cleared to zero bytes reads as QO_STATE_ACTIVE; an unset
       state has to be stored explicitly. */
    Qo_State state;
    char *reserved1;
    int redraw_flags;
} Qo_Item;

#define QO_ITEM_STATE_DEPENDANT 1
#define QO_ITEM_DONT_REDRAW 2

typedef int(Qo_ItemCreateProc)(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                               Kel_Obj *const objv[]);
typedef int(Qo_ItemConfigureProc)(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr,
                                  int objc, Kel_Obj *const objv[], int flags);
typedef int(Qo_ItemCoordProc)(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                              Kel_Obj *const objv[]);
typedef void(Qo_ItemDeleteProc)(Qo_Canvas canvas, Qo_Item *itemPtr, Display *display);
typedef void(Qo_ItemDisplayProc)(Qo_Canvas canvas, Qo_Item *itemPtr, Display *display,
                                 Drawable dst, int x, int y, int width, int height);
typedef double(Qo_ItemPointProc)(Qo_Canvas canvas, Qo_Item *itemPtr, double *pointPtr);
typedef int(Qo_ItemAreaProc)(Qo_Canvas canvas, Qo_Item *itemPtr, double *rectPtr);
typedef int(Qo_ItemPostscriptProc)(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr,
                                   int prepass);
/* The two axes scale independently about one origin: with originX 10 and scaleX 2, an x of 15
   becomes 20, while y follows originY and scaleY. */
typedef void(Qo_ItemScaleProc)(Qo_Canvas canvas, Qo_Item *itemPtr, double originX,
                               double originY, double scaleX, double scaleY);
typedef void(Qo_ItemTranslateProc)(Qo_Canvas canvas, Qo_Item *itemPtr, double deltaX,
                                   double deltaY);
typedef int(Qo_ItemIndexProc)(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr,
                              Kel_Obj *indexObj, int *indexPtr);
typedef void(Qo_ItemCursorProc)(Qo_Canvas canvas, Qo_Item *itemPtr, int index);
typedef int(Qo_ItemSelectionProc)(Qo_Canvas canvas, Qo_Item *itemPtr, int offset, char *buffer,
                                  int maxBytes);
typedef void(Qo_ItemInsertProc)(Qo_Canvas canvas, Qo_Item *itemPtr, int beforeThis,
                                Kel_Obj *stringObj);
typedef void(Qo_ItemDCharsProc)(Qo_Canvas canvas, Qo_Item *itemPtr, int first, int last);

/* One item type; the canvas calls every item operation through it and never copies it. */
typedef struct Qo_ItemType {
    const char *name;
    /* The size of the type's whole record, not only of the Qo_Item header that begins it; too
       small a value would put the type's own fields outside the item's memory. */
    int itemSize;
    Qo_ItemCreateProc *createProc;
    Qo_ConfigSpec *configSpecs;
    Qo_ItemConfigureProc *configProc;
    Qo_ItemCoordProc *coordProc;
    Qo_ItemDeleteProc *deleteProc;
    Qo_ItemDisplayProc *displayProc;
    /* Despite the name this is a word of bits: a type that always redraws and takes value objects
       holds 1 | 0x80 = 0x81, so a comparison with 1 would miss it. */
    int alwaysRedraw;
    Qo_ItemPointProc *pointProc;
    Qo_ItemAreaProc *areaProc;
    Qo_ItemPostscriptProc *postscriptProc;
    Qo_ItemScaleProc *scaleProc;
    Qo_ItemTranslateProc *translateProc;
    Qo_ItemIndexProc *indexProc;
    Qo_ItemCursorProc *icursorProc;
    Qo_ItemSelectionProc *selectionProc;
    Qo_ItemInsertProc *insertProc;
    Qo_ItemDCharsProc *dCharsProc;
    struct Qo_ItemType *nextPtr;
    char *reserved1;
    int reserved2;
    char *reserved3;
    char *reserved4;
} Qo_ItemType;

/* Bits of the type record's flags word (alwaysRedraw); 0x80 (QO_CONFIG_OBJS) says that the
 * procedures take value objects. */
#define QO_ITEM_ALWAYS_REDRAW 1

/* The selection, focus and insertion cursor that text-like items share with their canvas. */
typedef struct Qo_CanvasTextInfo {
    Qo_3DBorder selBorder;
    int selBorderWidth;
    XColor *selFgColorPtr;
    /* One record serves the canvas, so a text item compares this pointer with itself before it
       uses selectFirst and selectLast, which say nothing about other items. */
    Qo_Item *selItemPtr;
    int selectFirst;
    int selectLast;
    Qo_Item *anchorItemPtr;
    int selectAnchor;
    Qo_3DBorder insertBorder;
    int insertWidth;
    int insertBorderWidth;
    Qo_Item *focusItemPtr;
    int gotFocus;
    int cursorOn;
} Qo_CanvasTextInfo;

/* A dash list (count > 0), a pattern string (count < 0) or none (0). */
typedef struct Qo_Dash {
    int number;
    /* Short data fits in array and longer data needs pt: with 8-byte pointers a length of 8 fits
       and 9 does not. No field marks which member is in use, so writing, reading and freeing must
       all make the same length test. */
    union {
        char *pt;
        char array[sizeof(char *)];
    } pattern;
} Qo_Dash;

/* The outline of line, polygon, arc, rectangle and oval items. */
typedef struct Qo_Outline {
    GC gc;
    /* Widths, dashes, colours and stipples each come in three forms, normal, active and disabled,
       while gc, offset and tsoffset exist once; drawing has to pick the form that suits the item's
       state. */
    double width;
    double activeWidth;
    double disabledWidth;
    int offset;
    Qo_Dash dash;
    Qo_Dash activeDash;
    Qo_Dash disabledDash;
    void *reserved1;
    void *reserved2;
    void *reserved3;
    Qo_TSOffset tsoffset;
    XColor *color;
    XColor *activeColor;
    XColor *disabledColor;
    Pixmap stipple;
    Pixmap activeStipple;
    Pixmap disabledStipple;
} Qo_Outline;

/* A line-smoothing method. */
typedef int(Qo_SmoothCoordProc)(Qo_Canvas canvas, double *pointPtr, int numPoints, int numSteps,
                                XPoint xPoints[], double dblPoints[]);
typedef void(Qo_SmoothPostscriptProc)(Kel_Interp *interp, Qo_Canvas canvas, double *coordPtr,
                                      int numPoints, int numSteps);
typedef struct Qo_SmoothMethod {
    const char *name;
    Qo_SmoothCoordProc *coordProc;
    Qo_SmoothPostscriptProc *postscriptProc;
} Qo_SmoothMethod;

/* ---------------------------------------------------------------- the widget's services */
int Qo_CanvasObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
void Qo_CreateItemType(Qo_ItemType *typePtr);
Qo_ItemType *Qo_GetItemTypes(void);
Qo_Window Qo_CanvasQowin(Qo_Canvas canvas);
Qo_CanvasTextInfo *Qo_CanvasGetTextInfo(Qo_Canvas canvas);
void Qo_CanvasEventuallyRedraw(Qo_Canvas canvas, int x1, int y1, int x2, int y2);
/* Results are shorts, as in X's own point records, so a drawable position must lie between -32768
   and 32767 however large the canvas coordinates are. */
void Qo_CanvasDrawableCoords(Qo_Canvas canvas, double x, double y, short *drawableXPtr,
                             short *drawableYPtr);
void Qo_CanvasWindowCoords(Qo_Canvas canvas, double x, double y, short *screenXPtr,
                           short *screenYPtr);
int Qo_CanvasGetCoord(Kel_Interp *interp, Qo_Canvas canvas, const char *string,
                      double *doublePtr);
int Qo_CanvasGetCoordFromObj(Kel_Interp *interp, Qo_Canvas canvas, Kel_Obj *obj,
                             double *doublePtr);
void Qo_CanvasSetStippleOrigin(Qo_Canvas canvas, GC gc);
void Qo_CanvasSetOffset(Qo_Canvas canvas, GC gc, Qo_TSOffset *offset);
/* Matches Qo_OptionParseProc, as the next function matches Qo_OptionPrintProc, so the two can fill
   a Qo_CustomOption for a tags option in an item type's configSpecs. */
int Qo_CanvasTagsParseProc(ClientData clientData, Kel_Interp *interp, Qo_Window qowin,
                           const char *value, char *widgRec, int offset);
const char *Qo_CanvasTagsPrintProc(ClientData clientData, Qo_Window qowin, char *widgRec,
                                   int offset, Kel_FreeProc **freeProcPtr);
int Qo_GetDash(Kel_Interp *interp, const char *value, Qo_Dash *dash);
void Qo_CreateSmoothMethod(Kel_Interp *interp, Qo_SmoothMethod *method);
void Qo_CreateOutline(Qo_Outline *outline);
void Qo_DeleteOutline(Display *display, Qo_Outline *outline);
int Qo_ConfigOutlineGC(XGCValues *gcValues, Qo_Canvas canvas, Qo_Item *item,
                       Qo_Outline *outline);
int Qo_ChangeOutlineGC(Qo_Canvas canvas, Qo_Item *item, Qo_Outline *outline);
int Qo_ResetOutlineGC(Qo_Canvas canvas, Qo_Item *item, Qo_Outline *outline);

/* ---------------------------------------------------------------- PostScript output */
/* The canvas's wrappers pass the job of the running postscript command. */
int Qo_CanvasPsColor(Kel_Interp *interp, Qo_Canvas canvas, XColor *colorPtr);
int Qo_CanvasPsFont(Kel_Interp *interp, Qo_Canvas canvas, Qo_Font font);
int Qo_CanvasPsBitmap(Kel_Interp *interp, Qo_Canvas canvas, Pixmap bitmap, int x, int y,
                      int width, int height);
int Qo_CanvasPsStipple(Kel_Interp *interp, Qo_Canvas canvas, Pixmap bitmap);
/* PostScript's y axis points up and a window's points down, so a y coordinate goes through this
   before it is written out. */
double Qo_CanvasPsY(Qo_Canvas canvas, double y);
void Qo_CanvasPsPath(Kel_Interp *interp, Qo_Canvas canvas, double *coordPtr, int numPoints);
int Qo_CanvasPsOutline(Qo_Canvas canvas, Qo_Item *item, Qo_Outline *outline);
/* From here on the functions take the job itself in place of a canvas, so other code than the
   canvas can use them. The bitmap and stipple functions also need a window, which they could
   otherwise get from the canvas. */
int Qo_PostscriptColor(Kel_Interp *interp, Qo_PostscriptInfo psInfo, XColor *colorPtr);
int Qo_PostscriptFont(Kel_Interp *interp, Qo_PostscriptInfo psInfo, Qo_Font font);
int Qo_PostscriptBitmap(Kel_Interp *interp, Qo_Window qowin, Qo_PostscriptInfo psInfo,
                        Pixmap bitmap, int startX, int startY, int width, int height);
int Qo_PostscriptStipple(Kel_Interp *interp, Qo_Window qowin, Qo_PostscriptInfo psInfo,
                         Pixmap bitmap);
double Qo_PostscriptY(double y, Qo_PostscriptInfo psInfo);
void Qo_PostscriptPath(Kel_Interp *interp, Qo_PostscriptInfo psInfo, double *coordPtr,
                       int numPoints);

/* Not const, since each record carries a nextPtr link that has to be written when the type is put
   on a list; one record can therefore be on just one list. */
extern Qo_ItemType qoRectangleType, qoOvalType, qoTextType;
extern Qo_ItemType qoArcType, qoBitmapType, qoImageType, qoWindowType;
extern Qo_ItemType qoLineType, qoPolygonType;
extern Qo_SmoothMethod qoBezierSmoothMethod;

#ifdef __cplusplus
}
#endif

#endif /* QO_CANVAS_H */
