/* The menubutton's platform half: its record, its requested size with the indicator measured
 * in millimetres of the screen, and its drawing through an off-screen pixmap. */
#include "qoOS2Int.h"
#include "qoMenubutton.h"

#include <cstring>

extern "C" {

// Computes the size a menubutton asks for and paints it, picture or text first, then the indicator
// bar, relief and focus ring. Sizing must run before painting: it leaves the inset, text layout
// and indicator size in the record, and painting only reads them. Painting goes to a pixmap that
// is copied to the window in one step, so no half-drawn state shows.
QoClassProcs qopMenubuttonClass = {NULL, QoMenuButtonWorldChanged, NULL};

QoMenuButton *QopCreateMenuButton(Qo_Window) {
    QoMenuButton *mbPtr = (QoMenuButton *)Kel_Alloc(sizeof(QoMenuButton));
    // Zeroing matters: the first geometry pass tests textLayout and would otherwise free a garbage
    // pointer.
    memset(mbPtr, 0, sizeof(QoMenuButton));
    return mbPtr;
}

void QopDestroyMenuButton(QoMenuButton *) {}

// Takes the size of picture or text, lets the width and height options override it, adds the
// indicator, and requests the result plus the inset on each side.
void QopComputeMenuButtonGeometry(QoMenuButton *mbPtr) {
    Qo_Window qowin = mbPtr->qowin;
    mbPtr->inset = mbPtr->borderWidth + mbPtr->highlightWidth;
    int width, height;
    if (mbPtr->image != NULL || mbPtr->bitmap != None) {
        if (mbPtr->image != NULL) {
            Qo_SizeOfImage(mbPtr->image, &width, &height);
        } else {
            Qo_SizeOfBitmap(mbPtr->display, mbPtr->bitmap, &width, &height);
        }
        // For a picture the options count pixels; for text, below, they count "0" characters and
        // lines.
        if (mbPtr->width > 0) {
            width = mbPtr->width;
        }
        if (mbPtr->height > 0) {
            height = mbPtr->height;
        }
    } else {
        // Each pass builds a new layout, so the previous one is freed first and the record owns
        // just one.
        if (mbPtr->textLayout != NULL) {
            Qo_FreeTextLayout(mbPtr->textLayout);
        }
        mbPtr->textLayout = Qo_ComputeTextLayout(
            mbPtr->qofont, mbPtr->text != NULL ? mbPtr->text : "", -1, mbPtr->wrapLength,
            (Qo_Justify)mbPtr->justify, 0, &mbPtr->textWidth, &mbPtr->textHeight);
        width = mbPtr->textWidth;
        height = mbPtr->textHeight;
        if (mbPtr->width > 0) {
            width = mbPtr->width * Qo_TextWidth(mbPtr->qofont, "0", 1);
        }
        if (mbPtr->height > 0) {
            Qo_FontMetrics fm;
            Qo_GetFontMetrics(mbPtr->qofont, &fm);
            height = mbPtr->height * fm.linespace;
        }
        // Padding applies to text only; QopDisplayMenuButton likewise anchors pictures with no
        // padding.
        width += 2 * mbPtr->padX;
        height += 2 * mbPtr->padY;
    }
    if (mbPtr->indicatorOn) {
        Screen *screen = Qo_Screen(qowin);
        int pixels = WidthOfScreen(screen);
        int mm = WidthMMOfScreen(screen);
        // Guards the divisions below against a screen that reports no physical width.
        if (mm <= 0) {
            mm = 1;
        }
        // The bar is 1.7 mm high and 4 mm wide, with its height as a margin on either side. At
        // 1024 pixels over 271 mm that is 6 high and 15 + 12 = 27 wide.
        mbPtr->indicatorHeight = pixels * 17 / (mm * 10);
        mbPtr->indicatorWidth = pixels * 40 / (mm * 10) + 2 * mbPtr->indicatorHeight;
        width += mbPtr->indicatorWidth;
    } else {
        mbPtr->indicatorHeight = 0;
        mbPtr->indicatorWidth = 0;
    }
    Qo_GeometryRequest(qowin, width + 2 * mbPtr->inset, height + 2 * mbPtr->inset);
    Qo_SetInternalBorder(qowin, mbPtr->inset);
}

void QopDisplayMenuButton(ClientData clientData) {
    QoMenuButton *mbPtr = (QoMenuButton *)clientData;
    Qo_Window qowin = mbPtr->qowin;
    // Cleared before the early return, so an unmapped button doesn't keep a stale pending mark.
    mbPtr->flags &= ~QO_MENUBUTTON_REDRAW_PENDING;
    if (qowin == NULL || !Qo_IsMapped(qowin)) {
        return;
    }
    Qo_3DBorder border = mbPtr->normalBorder;
    GC gc = mbPtr->normalTextGC;
    if (mbPtr->state == QO_MENUBUTTON_DISABLED && mbPtr->disabledFg != NULL) {
        gc = mbPtr->disabledGC;
    } else if (mbPtr->state == QO_MENUBUTTON_ACTIVE && !Qo_StrictMotif(qowin)) {
        gc = mbPtr->activeTextGC;
        border = mbPtr->activeBorder;
    }
    int winWidth = Qo_Width(qowin), winHeight = Qo_Height(qowin);
    Pixmap pixmap =
        Qo_GetPixmap(mbPtr->display, Qo_WindowId(qowin), winWidth, winHeight, Qo_Depth(qowin));
    Qo_Fill3DRectangle(qowin, pixmap, border, 0, 0, winWidth, winHeight, 0, QO_RELIEF_FLAT);

    int x, y;
    if (mbPtr->image != NULL || mbPtr->bitmap != None) {
        int width, height;
        if (mbPtr->image != NULL) {
            Qo_SizeOfImage(mbPtr->image, &width, &height);
        } else {
            Qo_SizeOfBitmap(mbPtr->display, mbPtr->bitmap, &width, &height);
        }
        // The indicator's width is included so that picture and indicator are anchored as one
        // block.
        QoComputeAnchor((Qo_Anchor)mbPtr->anchor, qowin, 0, 0, width + mbPtr->indicatorWidth,
                        height, &x, &y);
        if (mbPtr->image != NULL) {
            Qo_RedrawImage(mbPtr->image, 0, 0, width, height, pixmap, x, y);
        } else {
            // A clip mask in the GC has to line up with the picture; the origin is put back
            // afterwards because the GC is used for other drawing.
            XSetClipOrigin(mbPtr->display, gc, x, y);
            XCopyPlane(mbPtr->display, mbPtr->bitmap, pixmap, gc, 0, 0, (unsigned)width,
                       (unsigned)height, x, y, 1);
            XSetClipOrigin(mbPtr->display, gc, 0, 0);
        }
    } else {
        QoComputeAnchor((Qo_Anchor)mbPtr->anchor, qowin, mbPtr->padX, mbPtr->padY,
                        mbPtr->textWidth + mbPtr->indicatorWidth, mbPtr->textHeight, &x, &y);
        Qo_DrawTextLayout(mbPtr->display, pixmap, gc, mbPtr->textLayout, x, y, 0, -1);
        Qo_UnderlineTextLayout(mbPtr->display, pixmap, gc, mbPtr->textLayout, x, y,
                               mbPtr->underline);
    }
    int inset = mbPtr->inset;
    // Without a disabled foreground everything inside the inset is filled over, and with one only
    // an image button is. The size tests keep the unsigned width and height from wrapping in a
    // tiny window.
    if (mbPtr->state == QO_MENUBUTTON_DISABLED &&
        (mbPtr->disabledFg == NULL || mbPtr->image != NULL) && winWidth > 2 * inset &&
        winHeight > 2 * inset) {
        XFillRectangle(mbPtr->display, pixmap, mbPtr->disabledGC, inset, inset,
                       (unsigned)(winWidth - 2 * inset), (unsigned)(winHeight - 2 * inset));
    }
    if (mbPtr->indicatorOn) {
        int h = mbPtr->indicatorHeight;
        // The bar's border is about a third of its height: 2 for a height of 6, and at least 1.
        int bw = (h + 1) / 3;
        if (bw < 1) {
            bw = 1;
        }
        // In a window 120 wide with inset 3, the 27 wide indicator puts its bar at 96 to 111,
        // leaving 6 before the inset.
        Qo_Fill3DRectangle(qowin, pixmap, border, winWidth - inset - mbPtr->indicatorWidth + h,
                           (winHeight - h) / 2, mbPtr->indicatorWidth - 2 * h, h, bw,
                           QO_RELIEF_RAISED);
    }
    // Drawn after the disabled fill and inside the focus ring's width, so neither covers the
    // other.
    if (mbPtr->relief != QO_RELIEF_FLAT) {
        int hw = mbPtr->highlightWidth;
        Qo_Draw3DRectangle(qowin, pixmap, border, hw, hw, winWidth - 2 * hw, winHeight - 2 * hw,
                           mbPtr->borderWidth, mbPtr->relief);
    }
    if (mbPtr->highlightWidth != 0) {
        XColor *colorPtr = (mbPtr->flags & QO_MENUBUTTON_GOT_FOCUS) ? mbPtr->highlightColorPtr
                                                                    : mbPtr->highlightBgColorPtr;
        Qo_DrawFocusHighlight(qowin, Qo_GCForColor(colorPtr, pixmap), mbPtr->highlightWidth,
                              pixmap);
    }
    XCopyArea(mbPtr->display, pixmap, Qo_WindowId(qowin), mbPtr->normalTextGC, 0, 0,
              (unsigned)winWidth, (unsigned)winHeight, 0, 0);
    Qo_FreePixmap(mbPtr->display, pixmap);
}

} // extern "C"
