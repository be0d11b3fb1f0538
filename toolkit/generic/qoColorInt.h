/* Internal records of the colour and border caches and the colormap list, and the platform
 * calls they make: colour and border allocation, shadows, palettes and pixels. */
#ifndef QO_COLOR_INT_H
#define QO_COLOR_INT_H

#ifdef __cplusplus
extern "C" {
#endif

#define QO_COLOR_MAGIC ((unsigned int)0x46140277)

/* One shared colour; the platform allocates it, with its own fields behind these. */
typedef struct QoColor {
    XColor color;
    unsigned int magic;
    GC gc;
    Screen *screen;
    Colormap colormap;
    Visual *visual;
    int resourceRefCount;
    int objRefCount;
    int type; /* QO_COLOR_BY_NAME or QO_COLOR_BY_VALUE */
    Kel_HashEntry *hashEntry;
    struct QoColor *nextPtr;
} QoColor;

#define QO_COLOR_BY_NAME 1
#define QO_COLOR_BY_VALUE 2

/* Key of the value table: zeroed before filling, so every word of it is defined. */
typedef struct QoColorValueKey {
    int red, green, blue;
    Colormap colormap;
    Display *display;
} QoColorValueKey;

/* One shared 3-D border; the platform allocates it, with its own fields behind these. */
typedef struct QoBorder {
    Screen *screen;
    Visual *visual;
    int depth;
    Colormap colormap;
    int resourceRefCount;
    int objRefCount;
    XColor *bgColorPtr;
    XColor *darkColorPtr;
    XColor *lightColorPtr;
    Pixmap shadow;
    GC bgGC;
    GC darkGC;
    GC lightGC;
    Kel_HashEntry *hashEntry;
    struct QoBorder *nextPtr;
} QoBorder;

/* A colormap the toolkit made for a visual request or a "new" colormap. */
typedef struct QoColormap {
    Colormap colormap;
    Visual *visual;
    int refCount;
    int shareable;
    struct QoColormap *nextPtr;
} QoColormap;

Kel_Obj *QoDebugColor(Qo_Window qowin, const char *name);
Kel_Obj *QoDebugBorder(Qo_Window qowin, const char *name);
void QoDrawInsetFocusHighlight(Qo_Window qowin, GC gc, int width, Drawable drawable,
                               int padding);
/* Frees the display's colour, border and colormap tables (the display is closing). */
void QoColorDisplayFree(struct QoDisplay *dispPtr);

/* ---------------------------------------------------------------- platform half */
QoColor *QopGetColor(Qo_Window qowin, Qo_Uid name);
QoColor *QopGetColorByValue(Qo_Window qowin, XColor *colorPtr);
void QopFreeColor(QoColor *colorPtr);
QoBorder *QopGetBorder(void);
void QopFreeBorder(QoBorder *borderPtr);
void QopGetShadows(QoBorder *borderPtr, Qo_Window qowin);
/* Makes pixels valid GPI colours on the PS: palette mode selects and realizes the colormap's
 * palette (the previous one is returned); RGB mode puts the PS in RGB mode (0 returned). */
unsigned long QoOS2SelectPalette(unsigned long hps, unsigned long hwnd, Colormap colormap);
int QoOS2IndexOfColor(XColor *colorPtr);
/* Palette mode: the RGB values (0xRRGGBB) of a colormap's pixels 0 .. count - 1, its palette's
 * entries; returns how many were filled (the others are 0). RGB mode, where pixels are RGB
 * values themselves: -1. */
int QoOS2ColormapEntries(Colormap colormap, unsigned long *rgb, int count);
unsigned long QoOS2GetBorderPixels(Qo_Window qowin, Qo_3DBorder border, int which);
void QopDrawHighlightBorder(Qo_Window qowin, GC fgGC, GC bgGC, int highlightWidth,
                            Drawable drawable);

#ifdef __cplusplus
}
#endif

#endif /* QO_COLOR_INT_H */
