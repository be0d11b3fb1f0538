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
void QoSetPixmapColormap(Pixmap pixmap, Colormap colormap);
XImage *XGetImageZPixmap(Display *display, Drawable d, int x, int y, unsigned int width,
                         unsigned int height, unsigned long planeMask, int format);
char *QoAlignImageData(XImage *image, int alignment, int bitOrder);
/* Rows of an image in reverse order, as bottom-up PM bitmaps hold them. */
char *QoOS2ReverseImageLines(XImage *image, int height);
void QoPutImage(unsigned long *colors, int ncolors, Display *display, Drawable d, GC gc,
                XImage *image, int srcX, int srcY, int destX, int destY, unsigned int width,
                unsigned int height);
int QoScrollWindow(Qo_Window qowin, GC gc, int x, int y, int width, int height, int dx, int dy,
                   QoRegion damageRgn);

/* Bitmap files and the caches' counts. */
int QoReadBitmapFile(Display *display, Drawable d, const char *fileName,
                     unsigned int *widthPtr, unsigned int *heightPtr, Pixmap *bitmapPtr,
                     int *hotXPtr, int *hotYPtr);
Kel_Obj *QoDebugBitmap(Qo_Window qowin, const char *name);

/* Cursors: the record the platform allocates (and may extend) for every cursor. */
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

/* Xlib's internal image set-up, a no-op here. */
int _XInitImageFuncPtrs(XImage *image);

/* Platform hooks of small generic calls. */
Kel_Obj *QopGetSystemDefault(Qo_Window qowin, const char *dbName, const char *className);
int QoGetInterpNames(Kel_Interp *interp, Qo_Window qowin);

#ifdef __cplusplus
}
#endif

#endif /* QO_DRAW_INT_H */
