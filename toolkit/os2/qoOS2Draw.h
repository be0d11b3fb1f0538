/* The emulated GC record and the presentation-space calls of the PM drawing layer: borrowing a
 * drawable's space, solid fills, stipples as patterns, the mix and raster-operation tables. */
#ifndef QO_OS2_DRAW_H
#define QO_OS2_DRAW_H

#ifdef __cplusplus
extern "C" {
#endif

#define QOCLIP_PIXMAP 0
#define QOCLIP_REGION 1

/* A GC's clip: a depth-1 pixmap or a region, owned by the GC. */
typedef struct QoClipMask {
    int type;
    union {
        Pixmap pixmap;
        QoRegion region;
    } value;
} QoClipMask;

#define QO_MAX_DASHES 10

/* What a GC handle points to: the fields of XGCValues in their order (the clip mask as the
 * clip record), then the dash list, ended by a zero byte. */
typedef struct QoXGC {
    int function;
    unsigned long plane_mask;
    unsigned long foreground;
    unsigned long background;
    int line_width;
    int line_style;
    int cap_style;
    int join_style;
    int fill_style;
    int fill_rule;
    int arc_mode;
    Pixmap tile;
    Pixmap stipple;
    int ts_x_origin;
    int ts_y_origin;
    Font font;
    int subwindow_mode;
    Bool graphics_exposures;
    int clip_x_origin;
    int clip_y_origin;
    QoClipMask *clip_mask;
    int dash_offset;
    char dashes[QO_MAX_DASHES + 1];
} QoXGC;

#define QoGCOf(gc) ((QoXGC *)(gc))

/* What QoOS2GetDrawablePS saved, for QoOS2ReleaseDrawablePS to put back. */
typedef struct QoOS2PSState {
    HPAL palette;
    LONG backMix;
} QoOS2PSState;

extern const int qopOS2MixModes[16];
extern const int qopOS2RasterOps[16];

HPS QoOS2GetDrawablePS(Display *display, Drawable d, QoOS2PSState *state);
void QoOS2ReleaseDrawablePS(Drawable d, HPS hps, QoOS2PSState *state);
void QoOS2FillRect(HPS hps, int x, int y, int width, int height, unsigned long pixel);
void QoOS2SetStipple(HPS hps, HPS bmps, HBITMAP bmap, LONG x, LONG y, LONG *oldPatternSet,
                     POINTL *oldRefPoint);
void QoOS2UnsetStipple(HPS hps, HPS bmps, HBITMAP bmap, LONG oldPatternSet,
                       POINTL *oldRefPoint);
/* Palette selection of the colour code: the palette selected before, or 0 in RGB mode. */
HPAL QoOS2SelectPalette(HPS hps, HWND hwnd, Colormap colormap);
/* The drawable's height in pels (a pixmap's bitmap height, a window's height). */
int QoOS2DrawableHeight(Drawable d);

#ifdef __cplusplus
}
#endif

#endif /* QO_OS2_DRAW_H */
