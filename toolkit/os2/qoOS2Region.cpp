/* Regions of the PM layer: GPI regions in screen coordinates (PM y counted from the bottom of
 * the screen), with the rectangle conversions of the toolkit's top-down y. */
#include "qoOS2Int.h"

namespace {

/* A toolkit rectangle as a PM rectangle in screen coordinates. */
RECTL ScreenRect(int x, int y, int width, int height) {
    LONG h = (LONG)qoOS2PM.screenHeight;
    RECTL rect = {x, h - y - height, x + width, h - y};
    return rect;
}

} // namespace

extern "C" {

QoRegion QoCreateRegion(void) {
    HPS hps = WinGetPS(HWND_DESKTOP);
    HRGN hrgn = GpiCreateRegion(hps, 0, NULL);
    WinReleasePS(hps);
    return (QoRegion)hrgn;
}

void QoDestroyRegion(QoRegion r) {
    HPS hps = WinGetPS(HWND_DESKTOP);
    GpiDestroyRegion(hps, (HRGN)r);
    WinReleasePS(hps);
}

void QoClipBox(QoRegion r, XRectangle *rectPtr) {
    HPS hps = WinGetPS(HWND_DESKTOP);
    RECTL box;
    if (GpiQueryRegionBox(hps, (HRGN)r, &box) != RGN_ERROR) {
        rectPtr->x = (short)box.xLeft;
        rectPtr->y = (short)(qoOS2PM.screenHeight - box.yTop);
        rectPtr->width = (unsigned short)(box.xRight - box.xLeft);
        rectPtr->height = (unsigned short)(box.yTop - box.yBottom);
    }
    WinReleasePS(hps);
}

void QoIntersectRegion(QoRegion a, QoRegion b, QoRegion result) {
    HPS hps = WinGetPS(HWND_DESKTOP);
    GpiCombineRegion(hps, (HRGN)result, (HRGN)a, (HRGN)b, CRGN_AND);
    WinReleasePS(hps);
}

void QoUnionRectWithRegion(XRectangle *rectPtr, QoRegion src, QoRegion result) {
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    RECTL rect = ScreenRect(rectPtr->x, rectPtr->y, rectPtr->width, rectPtr->height);
    HRGN temp = GpiCreateRegion(hps, 1, &rect);
    GpiCombineRegion(hps, (HRGN)result, (HRGN)src, temp, CRGN_OR);
    GpiDestroyRegion(hps, temp);
    WinReleasePS(hps);
}

int QoRectInRegion(QoRegion r, int x, int y, unsigned int width, unsigned int height) {
    HPS hps = WinGetPS(HWND_DESKTOP);
    RECTL rect = ScreenRect(x, y, (int)width, (int)height);
    LONG in = GpiRectInRegion(hps, (HRGN)r, &rect);
    WinReleasePS(hps);
    return in == RRGN_INSIDE ? RectangleIn : in == RRGN_PARTIAL ? RectanglePart : RectangleOut;
}

} // extern "C"
