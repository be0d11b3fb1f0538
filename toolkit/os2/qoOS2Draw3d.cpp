/* 3-D borders on PM: the border record with its two extra edge colours, the shadow colours
 * and GCs, and the straight bevels drawn as solid rectangles on the drawable's space. */
#include "qoOS2Int.h"

#include <string.h>

namespace {

/* The platform border: the generic record, then the inner light and outer dark colours. */
typedef struct QoOS2Border {
    // The generic record has to stay first: QopGetBorder hands out its address, and the other
    // functions cast that QoBorder pointer back to reach the two extra colours.
    QoBorder info;
    XColor *light2ColorPtr;
    XColor *dark2ColorPtr;
} QoOS2Border;

/* Pixel selectors of QoOS2GetBorderPixels. */
enum { kBackground = 1, kLight = 2, kDark = 3, kLight2 = 4, kDark2 = 5 };

/* The two colours of each half of a bevel, by relief: top and left bevels (outer, inner),
 * then bottom and right bevels (inner, outer). */
void ReliefColors(int relief, int topOrLeft, int *firstPtr, int *secondPtr) {
    switch (relief) {
    case QO_RELIEF_FLAT:
        *firstPtr = *secondPtr = kBackground;
        return;
    // One pair serves both halves here. The order is outer to inner on top and left but inner to
    // outer on bottom and right, so the dark line is outermost above and the light line outermost
    // below.
    case QO_RELIEF_GROOVE:
        *firstPtr = kDark;
        *secondPtr = kLight;
        return;
    // A raised top edge is kLight outside and kLight2 inside; its bottom edge is kDark inside and
    // kDark2 outside.
    case QO_RELIEF_RAISED:
        *firstPtr = topOrLeft ? kLight : kDark;
        *secondPtr = topOrLeft ? kLight2 : kDark2;
        return;
    case QO_RELIEF_RIDGE:
        *firstPtr = kLight;
        *secondPtr = kDark;
        return;
    case QO_RELIEF_SUNKEN:
        *firstPtr = topOrLeft ? kDark2 : kLight2;
        *secondPtr = topOrLeft ? kDark : kLight;
        return;
    // Selector 0 matches no case in QoOS2GetBorderPixels, so an unknown relief ends up as pixel 0.
    default:
        *firstPtr = *secondPtr = 0;
        return;
    }
}

// The mask names the foreground alone, so the fields of gcValues left unset are not looked at.
GC SolidGC(Qo_Window qowin, unsigned long pixel) {
    XGCValues gcValues;
    gcValues.foreground = pixel;
    return Qo_GetGC(qowin, GCForeground, &gcValues);
}

unsigned short Clamp16(long v) { return (unsigned short)(v > 65535 ? 65535 : v < 0 ? 0 : v); }

/* The pixels of a bevel's two halves, the shadows made first when they are missing. */
void BevelPixels(Qo_Window qowin, Qo_3DBorder border, int relief, int topOrLeft,
                 unsigned long *firstPtr, unsigned long *secondPtr) {
    if (relief == QO_RELIEF_FLAT) {
        /* Flat edges never make the shadows. */
        *firstPtr = *secondPtr = ((QoBorder *)border)->bgColorPtr->pixel;
        return;
    }
    int first, second;
    ReliefColors(relief, topOrLeft, &first, &second);
    *firstPtr = QoOS2GetBorderPixels(qowin, border, first);
    *secondPtr = QoOS2GetBorderPixels(qowin, border, second);
}

} // namespace

extern "C" {

// The zeroed record matters: a lightGC of None tells QopGetShadows that nothing is made yet, and
// the NULL colours tell QopFreeBorder that there is nothing to give back.
QoBorder *QopGetBorder(void) {
    QoOS2Border *borderPtr = (QoOS2Border *)Kel_Alloc(sizeof(QoOS2Border));
    memset(borderPtr, 0, sizeof(*borderPtr));
    return &borderPtr->info;
}

// Gives back just the two platform colours and clears their pointers, so a repeated call frees
// nothing twice. The record itself and the generic colours and GCs are left alone.
void QopFreeBorder(QoBorder *borderPtr) {
    QoOS2Border *os2Ptr = (QoOS2Border *)borderPtr;
    if (os2Ptr->light2ColorPtr != NULL) {
        Qo_FreeColor(os2Ptr->light2ColorPtr);
        os2Ptr->light2ColorPtr = NULL;
    }
    if (os2Ptr->dark2ColorPtr != NULL) {
        Qo_FreeColor(os2Ptr->dark2ColorPtr);
        os2Ptr->dark2ColorPtr = NULL;
    }
}

// Fills in the shadow colours and GCs once per border, with lightGC as the marker that it is done;
// every path below must therefore set it. The choice is between system colours, stipples on
// shallow displays and colours computed from the background.
void QopGetShadows(QoBorder *borderPtr, Qo_Window qowin) {
    QoOS2Border *os2Ptr = (QoOS2Border *)borderPtr;
    if (borderPtr->lightGC != None) {
        return;
    }
    XColor *bgPtr = borderPtr->bgColorPtr;
    int index = QoOS2IndexOfColor(bgPtr);
    if (index == -16 || index == -20) {
        /* On PM's window and title colours the edges are PM's own button colours. */
        borderPtr->darkColorPtr = Qo_GetColor(NULL, qowin, Qo_GetUid("SystemButtonShadow"));
        borderPtr->lightColorPtr = Qo_GetColor(NULL, qowin, Qo_GetUid("SystemButtonHighlight"));
        os2Ptr->dark2ColorPtr = Qo_GetColor(NULL, qowin, Qo_GetUid("System3dDarkShadow"));
        os2Ptr->light2ColorPtr = Qo_GetColor(NULL, qowin, Qo_GetUid("System3dLight"));
        borderPtr->darkGC = SolidGC(qowin, borderPtr->darkColorPtr->pixel);
        borderPtr->lightGC = SolidGC(qowin, borderPtr->lightColorPtr->pixel);
        return;
    }
    XColor black;
    memset(&black, 0, sizeof(black));
    // Both extra colours are made before the depth test, so shallow displays have them too: black
    // for the outer dark edge and the background's own colour for the inner light one.
    os2Ptr->dark2ColorPtr = Qo_GetColorByValue(qowin, &black);
    os2Ptr->light2ColorPtr = Qo_GetColorByValue(qowin, bgPtr);

    Screen *screen = borderPtr->screen;
    // Below six planes the shades are imitated with a stipple. This path sets no darkColorPtr or
    // lightColorPtr, which is why QoOS2GetBorderPixels has black and white to fall back on.
    if (borderPtr->depth < 6) {
        borderPtr->shadow = Qo_GetBitmap(NULL, qowin, Qo_GetUid("gray50"));
        if (borderPtr->shadow == None) {
            Kel_Panic("QopGetShadows couldn't allocate bitmap for border");
        }
        XGCValues gcValues;
        unsigned long mask = GCForeground | GCBackground | GCStipple | GCFillStyle;
        gcValues.stipple = borderPtr->shadow;
        gcValues.fill_style = FillOpaqueStippled;
        // With more than two colours, the dark shade mixes background with black and the light
        // shade mixes white with background.
        if (borderPtr->visual->map_entries > 2) {
            gcValues.foreground = bgPtr->pixel;
            gcValues.background = BlackPixelOfScreen(screen);
            borderPtr->darkGC = Qo_GetGC(qowin, mask, &gcValues);
            gcValues.foreground = WhitePixelOfScreen(screen);
            gcValues.background = bgPtr->pixel;
            borderPtr->lightGC = Qo_GetGC(qowin, mask, &gcValues);
        } else {
            gcValues.foreground = WhitePixelOfScreen(screen);
            gcValues.background = BlackPixelOfScreen(screen);
            borderPtr->lightGC = Qo_GetGC(qowin, mask, &gcValues);
            // On two colours the black and white mix must differ from the background: it is the
            // light shade on white, with solid black as the dark one, and otherwise the dark
            // shade, with solid white as the light one.
            if (bgPtr->pixel == WhitePixelOfScreen(screen)) {
                borderPtr->darkGC = SolidGC(qowin, BlackPixelOfScreen(screen));
            } else {
                // The mixed GC has to move to darkGC before lightGC is overwritten, or it would be
                // lost.
                borderPtr->darkGC = borderPtr->lightGC;
                borderPtr->lightGC = SolidGC(qowin, WhitePixelOfScreen(screen));
            }
        }
        return;
    }

    long r = bgPtr->red, g = bgPtr->green, b = bgPtr->blue;
    XColor dark, light;
    memset(&dark, 0, sizeof(dark));
    memset(&light, 0, sizeof(light));
    // The squares are taken in double because 65535 squared does not fit a 32-bit long. Green
    // weighs most; for an equal grey the limit falls just under 10984.
    if ((double)r * r * 0.5 + (double)g * g + (double)b * b * 0.28 < 214741811.25) {
        /* A very dark background gets shadows lighter than itself. */
        dark.red = Clamp16((3 * r + 65535) / 4);
        dark.green = Clamp16((3 * g + 65535) / 4);
        dark.blue = Clamp16((3 * b + 65535) / 4);
    } else {
        // The usual dark shadow is 60 percent of each component, so 40000 becomes 24000.
        dark.red = Clamp16(r * 60 / 100);
        dark.green = Clamp16(g * 60 / 100);
        dark.blue = Clamp16(b * 60 / 100);
    }
    // With green above 95 percent of full there is little room for a lighter shade, so the light
    // shadow is darkened to 90 percent instead: 65535 gives 58981.
    if ((double)g > 62258.25) {
        light.red = Clamp16(r * 90 / 100);
        light.green = Clamp16(g * 90 / 100);
        light.blue = Clamp16(b * 90 / 100);
    } else {
        long c[3] = {r, g, b}, out[3];
        for (int i = 0; i < 3; i++) {
            // Each component takes the larger of 140 percent, capped at 65535, and the midpoint to
            // full. 20000 gives 28000 against 42767, so 42767; 60000 gives 65535 against 62767, so
            // 65535. The midpoint also lifts a zero component, which scaling alone would leave at
            // zero.
            long brighter = c[i] * 14 / 10 > 65535 ? 65535 : c[i] * 14 / 10;
            long halfway = (c[i] + 65535) / 2;
            out[i] = brighter > halfway ? brighter : halfway;
        }
        light.red = Clamp16(out[0]);
        light.green = Clamp16(out[1]);
        light.blue = Clamp16(out[2]);
    }
    borderPtr->darkColorPtr = Qo_GetColorByValue(qowin, &dark);
    borderPtr->lightColorPtr = Qo_GetColorByValue(qowin, &light);
    borderPtr->darkGC = SolidGC(qowin, borderPtr->darkColorPtr->pixel);
    borderPtr->lightGC = SolidGC(qowin, borderPtr->lightColorPtr->pixel);
}

// Returns a plain pixel for a selector, making the shadows on first use. A colour that was not
// allocated falls back to the screen's white for light edges and black for dark ones.
unsigned long QoOS2GetBorderPixels(Qo_Window qowin, Qo_3DBorder border, int which) {
    QoBorder *borderPtr = (QoBorder *)border;
    QoOS2Border *os2Ptr = (QoOS2Border *)border;
    if (borderPtr->lightGC == None) {
        QopGetShadows(borderPtr, qowin);
    }
    Screen *screen = borderPtr->screen;
    switch (which) {
    case kBackground:
        return borderPtr->bgColorPtr->pixel;
    case kLight:
        return borderPtr->lightColorPtr != NULL ? borderPtr->lightColorPtr->pixel
                                                : WhitePixelOfScreen(screen);
    case kDark:
        return borderPtr->darkColorPtr != NULL ? borderPtr->darkColorPtr->pixel
                                               : BlackPixelOfScreen(screen);
    case kLight2:
        return os2Ptr->light2ColorPtr != NULL ? os2Ptr->light2ColorPtr->pixel
                                              : WhitePixelOfScreen(screen);
    case kDark2:
        return os2Ptr->dark2ColorPtr != NULL ? os2Ptr->dark2ColorPtr->pixel
                                             : BlackPixelOfScreen(screen);
    default:
        return 0;
    }
}

void Qo_3DVerticalBevel(Qo_Window qowin, Drawable drawable, Qo_3DBorder border, int x, int y,
                        int width, int height, int leftBevel, int relief) {
    if (width <= 0 || height <= 0) {
        return;
    }
    unsigned long left, right;
    BevelPixels(qowin, border, relief, leftBevel, &left, &right);
    QoOS2PSState state;
    HPS hps = QoOS2GetDrawablePS(Qo_Display(qowin), drawable, &state);
    int H = QoOS2DrawableHeight(drawable);
    // An odd pel goes to the outer half: width 5 splits 3 and 2 on a left bevel, 2 and 3 on a
    // right one.
    int leftWidth = (leftBevel && (width & 1)) ? width / 2 + 1 : width / 2;
    // Callers count y down from the top, while PM counts up from the bottom, so the rectangle's
    // lower edge is H - y - height. With H 100, y 10 and height 20 that is 70.
    QoOS2FillRect(hps, x, H - y - height, leftWidth, height, left);
    QoOS2FillRect(hps, x + leftWidth, H - y - height, width - leftWidth, height, right);
    QoOS2ReleaseDrawablePS(drawable, hps, &state);
}

void Qo_3DHorizontalBevel(Qo_Window qowin, Drawable drawable, Qo_3DBorder border, int x, int y,
                          int width, int height, int leftIn, int rightIn, int topBevel,
                          int relief) {
    if (width <= 0 || height <= 0) {
        return;
    }
    unsigned long upper, lower;
    BevelPixels(qowin, border, relief, topBevel, &upper, &lower);
    QoOS2PSState state;
    HPS hps = QoOS2GetDrawablePS(Qo_Display(qowin), drawable, &state);
    int H = QoOS2DrawableHeight(drawable);
    // The ends are mitred by moving one pel per row, inwards where leftIn or rightIn is set and
    // outwards otherwise. With x 0, width 20, height 3 and both set, the rows cover 1 to 18, 2 to
    // 17 and 3 to 16.
    int x1 = leftIn ? x + 1 : x + height - 1;
    int x2 = rightIn ? x + width - 1 : x + width - height;
    int x1Delta = leftIn ? 1 : -1;
    int x2Delta = rightIn ? -1 : 1;
    // As in the vertical bevel, an odd row joins the outer half: of 3 rows, a top bevel paints 2
    // in the upper colour and a bottom bevel 1.
    int split = y + height / 2 + ((topBevel && (height & 1)) ? 1 : 0);
    for (int i = y; i < y + height; i++, x1 += x1Delta, x2 += x2Delta) {
        // On a bevel that is short for its height the two slanted ends can meet or cross; such
        // rows have nothing to fill.
        if (x1 < x2) {
            QoOS2FillRect(hps, x1, H - i - 1, x2 - x1, 1, i < split ? upper : lower);
        }
    }
    QoOS2ReleaseDrawablePS(drawable, hps, &state);
}

/* The focus ring of a widget, in the foreground GC. */
void QopDrawHighlightBorder(Qo_Window qowin, GC fgGC, GC, int highlightWidth, Drawable drawable) {
    QoDrawInsetFocusHighlight(qowin, fgGC, highlightWidth, drawable, 0);
}

} // extern "C"
