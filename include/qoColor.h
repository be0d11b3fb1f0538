/* Public colour and border interfaces of the toolkit: shared colours, 3-D borders and their
 * drawing, visuals and colormaps, and the focus ring. */
#ifndef QO_COLOR_H
#define QO_COLOR_H

#ifdef __cplusplus
extern "C" {
#endif

/* Hands out colours and borders as shared handles: a caller asks by name, by value or through a
   value object, draws with what it gets, and gives it back with the matching free function. The
   border handle is opaque, so its colour, name and GCs are reached through functions. The drawing
   calls take a drawable besides the window, so the target can be an off-screen pixmap. Nothing is
   included here, so the X, Kel and window types must be declared first. */
typedef struct Qo_3DBorder_ *Qo_3DBorder;

/* Which GC of a border Qo_3DBorderGC gives. */
#define QO_3D_FLAT_GC 1
/* The values are a choice and not bits: 3 selects the dark GC and does not mean 1 | 2. */
#define QO_3D_LIGHT_GC 2
#define QO_3D_DARK_GC 3

XColor *Qo_GetColor(Kel_Interp *interp, Qo_Window qowin, Qo_Uid name);
XColor *Qo_GetColorByValue(Qo_Window qowin, XColor *colorPtr);
XColor *Qo_AllocColorFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr);
/* Takes no interpreter, so it cannot leave an error message there; Qo_AllocColorFromObj is the
   form that can, and is the one to call first on an object. */
XColor *Qo_GetColorFromObj(Qo_Window qowin, Kel_Obj *objPtr);
const char *Qo_NameOfColor(XColor *colorPtr);
GC Qo_GCForColor(XColor *colorPtr, Drawable drawable);
void Qo_FreeColor(XColor *colorPtr);
void Qo_FreeColorFromObj(Qo_Window qowin, Kel_Obj *objPtr);

Qo_3DBorder Qo_Get3DBorder(Kel_Interp *interp, Qo_Window qowin, Qo_Uid colorName);
Qo_3DBorder Qo_Alloc3DBorderFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr);
Qo_3DBorder Qo_Get3DBorderFromObj(Qo_Window qowin, Kel_Obj *objPtr);
void Qo_Free3DBorder(Qo_3DBorder border);
void Qo_Free3DBorderFromObj(Qo_Window qowin, Kel_Obj *objPtr);
const char *Qo_NameOf3DBorder(Qo_3DBorder border);
XColor *Qo_3DBorderColor(Qo_3DBorder border);
GC Qo_3DBorderGC(Qo_Window qowin, Qo_3DBorder border, int which);
void Qo_SetBackgroundFromBorder(Qo_Window qowin, Qo_3DBorder border);
void Qo_Draw3DRectangle(Qo_Window qowin, Drawable drawable, Qo_3DBorder border, int x, int y,
                        int width, int height, int borderWidth, int relief);
void Qo_Fill3DRectangle(Qo_Window qowin, Drawable drawable, Qo_3DBorder border, int x, int y,
                        int width, int height, int borderWidth, int relief);
void Qo_Draw3DPolygon(Qo_Window qowin, Drawable drawable, Qo_3DBorder border, XPoint *pointPtr,
                      int numPoints, int borderWidth, int leftRelief);
void Qo_Fill3DPolygon(Qo_Window qowin, Drawable drawable, Qo_3DBorder border, XPoint *pointPtr,
                      int numPoints, int borderWidth, int leftRelief);
void Qo_3DVerticalBevel(Qo_Window qowin, Drawable drawable, Qo_3DBorder border, int x, int y,
                        int width, int height, int leftBevel, int relief);
void Qo_3DHorizontalBevel(Qo_Window qowin, Drawable drawable, Qo_3DBorder border, int x, int y,
                          int width, int height, int leftIn, int rightIn, int topBevel,
                          int relief);

/* X refuses to create a window whose depth or colormap does not fit its visual, so the three are
   delivered together and belong in the same window. */
Visual *Qo_GetVisual(Kel_Interp *interp, Qo_Window qowin, const char *string, int *depthPtr,
                     Colormap *colormapPtr);
Colormap Qo_GetColormap(Kel_Interp *interp, Qo_Window qowin, const char *string);
void Qo_FreeColormap(Display *display, Colormap colormap);
void Qo_PreserveColormap(Display *display, Colormap colormap);

void Qo_DrawFocusHighlight(Qo_Window qowin, GC gc, int width, Drawable drawable);

#ifdef __cplusplus
}
#endif

#endif /* QO_COLOR_H */
