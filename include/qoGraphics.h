/* Public interface of the toolkit's shared graphics resources: pixmaps, the shared GC cache,
 * bitmaps by name or data, and cursors by description. */
#ifndef QO_GRAPHICS_H
#define QO_GRAPHICS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Declares how callers obtain and release pixmaps, graphics contexts, bitmaps and cursors.
   Resources travel as plain X handles that don't record their display, so callers must keep the
   display to hand for the release calls, except where a bitmap or cursor is released through its
   window and object. */
typedef XID Qo_Cursor;

Pixmap Qo_GetPixmap(Display *display, Drawable d, int width, int height, int depth);
void Qo_FreePixmap(Display *display, Pixmap pixmap);

/* valueMask tells which fields of valuePtr count. Because the GC is shared, altering it with
   XChangeGC would change the drawing of its other holders too. */
GC Qo_GetGC(Qo_Window qowin, unsigned long valueMask, XGCValues *valuePtr);
void Qo_FreeGC(Display *display, GC gc);

Pixmap Qo_GetBitmap(Kel_Interp *interp, Qo_Window qowin, const char *name);
Pixmap Qo_AllocBitmapFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr);
Pixmap Qo_GetBitmapFromObj(Qo_Window qowin, Kel_Obj *objPtr);
/* source carries no length of its own, so width and height must describe the data exactly. */
Pixmap Qo_GetBitmapFromData(Kel_Interp *interp, Qo_Window qowin, const char *source, int width,
                            int height);
const char *Qo_NameOfBitmap(Display *display, Pixmap bitmap);
void Qo_SizeOfBitmap(Display *display, Pixmap bitmap, int *widthPtr, int *heightPtr);
void Qo_FreeBitmap(Display *display, Pixmap bitmap);
void Qo_FreeBitmapFromObj(Qo_Window qowin, Kel_Obj *objPtr);

Qo_Cursor Qo_GetCursor(Kel_Interp *interp, Qo_Window qowin, const char *string);
Qo_Cursor Qo_AllocCursorFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr);
Qo_Cursor Qo_GetCursorFromObj(Qo_Window qowin, Kel_Obj *objPtr);
/* source and mask share a single width and height, so both images must have the same size. */
Qo_Cursor Qo_GetCursorFromData(Kel_Interp *interp, Qo_Window qowin, const char *source,
                               const char *mask, int width, int height, int xHot, int yHot,
                               Qo_Uid fg, Qo_Uid bg);
const char *Qo_NameOfCursor(Display *display, Qo_Cursor cursor);
void Qo_FreeCursor(Display *display, Qo_Cursor cursor);
void Qo_FreeCursorFromObj(Qo_Window qowin, Kel_Obj *objPtr);

#ifdef __cplusplus
}
#endif

#endif /* QO_GRAPHICS_H */
