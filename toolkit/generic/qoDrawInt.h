/* Internal calls of the toolkit's shared graphics resources: regions, pixmaps, images, the
 * shared GC, bitmap and cursor caches, and the platform's cursor and scrolling hooks. */
#ifndef QO_DRAW_INT_H
#define QO_DRAW_INT_H

#ifdef __cplusplus
extern "C" {
#endif

/* A region of the platform (screen coordinates, PM y from the bottom of the screen). */
typedef struct QoRegion_ *QoRegion;

QoRegion QoCreateRegion(void);
void QoDestroyRegion(QoRegion r);
void QoClipBox(QoRegion r, XRectangle *rectPtr);
void QoIntersectRegion(QoRegion a, QoRegion b, QoRegion result);
void QoUnionRectWithRegion(XRectangle *rectPtr, QoRegion src, QoRegion result);
int QoRectInRegion(QoRegion r, int x, int y, unsigned int width, unsigned int height);
void QoSetRegion(Display *display, GC gc, QoRegion r);

/* Pixmaps and images. */
Pixmap Qo_GetPixmap(Display *display, Drawable d, int width, int height, int depth);
void Qo_FreePixmap(Display *display, Pixmap pixmap);
void QoSetPixmapColormap(Pixmap pixmap, Colormap colormap);
XImage *XGetImageZPixmap(Display *display, Drawable d, int x, int y, unsigned int width,
                         unsigned int height, unsigned long planeMask, int format);
char *QoAlignImageData(XImage *image, int alignment, int bitOrder);
void QoPutImage(unsigned long *colors, int ncolors, Display *display, Drawable d, GC gc,
                XImage *image, int srcX, int srcY, int destX, int destY, unsigned int width,
                unsigned int height);
int QoScrollWindow(Qo_Window qowin, GC gc, int x, int y, int width, int height, int dx, int dy,
                   QoRegion damageRgn);

/* The shared GC cache. */
GC Qo_GetGC(Qo_Window qowin, unsigned long valueMask, XGCValues *valuePtr);
void Qo_FreeGC(Display *display, GC gc);

/* Bitmaps: per-display caches of depth-1 pixmaps by name and by source data. */
Pixmap Qo_GetBitmap(Kel_Interp *interp, Qo_Window qowin, const char *name);
Pixmap Qo_AllocBitmapFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr);
Pixmap Qo_GetBitmapFromObj(Qo_Window qowin, Kel_Obj *objPtr);
Pixmap Qo_GetBitmapFromData(Kel_Interp *interp, Qo_Window qowin, const char *source, int width,
                            int height);
const char *Qo_NameOfBitmap(Display *display, Pixmap bitmap);
void Qo_SizeOfBitmap(Display *display, Pixmap bitmap, int *widthPtr, int *heightPtr);
void Qo_FreeBitmap(Display *display, Pixmap bitmap);
void Qo_FreeBitmapFromObj(Qo_Window qowin, Kel_Obj *objPtr);
int QoReadBitmapFile(Display *display, Drawable d, const char *fileName,
                     unsigned int *widthPtr, unsigned int *heightPtr, Pixmap *bitmapPtr,
                     int *hotXPtr, int *hotYPtr);
Kel_Obj *QoDebugBitmap(Qo_Window qowin, const char *name);

/* Cursors: the record the platform allocates (and may extend) for every cursor. */
typedef XID Qo_Cursor;
typedef struct QoCursor {
    Qo_Cursor cursor;          /* the record's own address */
    Display *display;
    int resourceRefCount;
    int objRefCount;
    Kel_HashTable *otherTable; /* name table or data table */
    Kel_HashEntry *hashPtr;
    Kel_HashEntry *idHashPtr;
    struct QoCursor *nextPtr;  /* same description, another display */
} QoCursor;

Qo_Cursor Qo_GetCursor(Kel_Interp *interp, Qo_Window qowin, const char *string);
Qo_Cursor Qo_AllocCursorFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr);
Qo_Cursor Qo_GetCursorFromObj(Qo_Window qowin, Kel_Obj *objPtr);
Qo_Cursor Qo_GetCursorFromData(Kel_Interp *interp, Qo_Window qowin, const char *source,
                               const char *mask, int width, int height, int xHot, int yHot,
                               Qo_Uid fg, Qo_Uid bg);
const char *Qo_NameOfCursor(Display *display, Qo_Cursor cursor);
void Qo_FreeCursor(Display *display, Qo_Cursor cursor);
void Qo_FreeCursorFromObj(Qo_Window qowin, Kel_Obj *objPtr);
Kel_Obj *QoDebugCursor(Qo_Window qowin, const char *name);
QoCursor *QoGetCursorByName(Kel_Interp *interp, Qo_Window qowin, const char *name);
QoCursor *QoCreateCursorFromData(Qo_Window qowin, const char *source, const char *mask,
                                 int width, int height, int xHot, int yHot, XColor fg,
                                 XColor bg);
void QopFreeCursor(QoCursor *cursorPtr);
void QopSetCursor(QoCursor *cursorPtr);

/* The caches' tables at the display's close. */
void QoGCCacheFree(QoDisplay *dispPtr);
void QoBitmapCacheFree(QoDisplay *dispPtr);
void QoCursorCacheFree(QoDisplay *dispPtr);

/* Platform hooks of small generic calls. */
Kel_Obj *QopGetSystemDefault(Qo_Window qowin, const char *dbName, const char *className);
int QoGetInterpNames(Kel_Interp *interp, Qo_Window qowin);

#ifdef __cplusplus
}
#endif

#endif /* QO_DRAW_INT_H */
