/* The scale's platform half: its record, the idle redraw through an off-screen pixmap (ticks,
 * value, trough, slider, label, border and focus ring), -command at redraw, the hit test. */
#include "qoOS2Int.h"
#include "qoScale.h"

#include <cmath>
#include <cstring>

namespace {

// Draws a scale widget and tells which of its parts a point lies in. QopDisplayScale is the redraw
// handler: it first runs a -command that is due, then lets DisplayVertical or DisplayHorizontal
// paint into the pixmap, adds the frames and copies the reported area to the window. The record's
// flags steer this: they tell whether a command is due and whether the whole widget or just its
// value, trough and slider are repainted. QopScaleElement relies on the same trough origin and
// value-to-pixel mapping as the drawing, so both must change together.
void FreeScaleRecord(char *memPtr) { Kel_Free(memPtr); }

/* The number of tick values one redraw draws at most, whatever the range and interval. */
const int maxTicks = 100000;

/* A value text right-aligned at rightEdge, level with the value's slider position. */
void DisplayVerticalValue(QoScale *scalePtr, Drawable drawable, double value, int rightEdge) {
    Qo_Window qowin = scalePtr->qowin;
    Qo_FontMetrics fm;
    Qo_GetFontMetrics(scalePtr->qofont, &fm);
    // Text is placed by its baseline, so half an ascent is added to bring the digits level with
    // the slider's centre: pixel 100 and ascent 12 give a baseline of 106.
    int y = QoScaleValueToPixel(scalePtr, value) + fm.ascent / 2;
    Kel_DString ds;
    // ds is handed over uninitialised; the formatter sets it up, and the free at the end of the
    // function belongs to it.
    QoScaleFormatValue(scalePtr, value, &ds);
    int length = Kel_DStringLength(&ds);
    int width = Qo_TextWidth(scalePtr->qofont, Kel_DStringValue(&ds), length);
    // Near the ends the text is pushed inwards to stay two pixels clear of the inset. With inset 4
    // and ascent 12, a baseline of 10 becomes 18. The lower limit is tested last, so it wins in a
    // window too short for both.
    if (y - fm.ascent < scalePtr->inset + 2) {
        y = scalePtr->inset + 2 + fm.ascent;
    }
    if (y + fm.descent > Qo_Height(qowin) - scalePtr->inset - 2) {
        y = Qo_Height(qowin) - scalePtr->inset - 2 - fm.descent;
    }
    Qo_DrawChars(scalePtr->display, drawable, scalePtr->textGC, scalePtr->qofont,
                 Kel_DStringValue(&ds), length, rightEdge - width, y);
    Kel_DStringFree(&ds);
}

/* A value text centred on the value's slider position, in the row starting at top. */
void DisplayHorizontalValue(QoScale *scalePtr, Drawable drawable, double value, int top) {
    Qo_Window qowin = scalePtr->qowin;
    Qo_FontMetrics fm;
    Qo_GetFontMetrics(scalePtr->qofont, &fm);
    Kel_DString ds;
    QoScaleFormatValue(scalePtr, value, &ds);
    int length = Kel_DStringLength(&ds);
    int width = Qo_TextWidth(scalePtr->qofont, Kel_DStringValue(&ds), length);
    int x = QoScaleValueToPixel(scalePtr, value) - width / 2;
    // top is the upper edge of the row, while the text call wants a baseline.
    int y = top + fm.ascent;
    if (x < scalePtr->inset + 2) {
        x = scalePtr->inset + 2;
    }
    if (x > Qo_Width(qowin) - scalePtr->inset) {
        x = Qo_Width(qowin) - scalePtr->inset - width - 2;
    }
    Qo_DrawChars(scalePtr->display, drawable, scalePtr->textGC, scalePtr->qofont,
                 Kel_DStringValue(&ds), length, x, y);
    Kel_DStringFree(&ds);
}

/* The tick values from -from past -to, fewer when more than fit (room texts) would crowd. */
void DisplayTicks(QoScale *scalePtr, Drawable drawable, double room, bool vertical) {
    double from = scalePtr->fromValue, to = scalePtr->toValue;
    double interval = scalePtr->tickInterval;
    double n = fabs((to - from) / interval);
    // n counts the steps between the two ends. Stretching by n / room leaves just room steps and
    // keeps the interval's sign: 0 to 100 by 5 is 20 steps, and with room for 10 the interval
    // grows to 10.
    if (n > room) {
        interval *= n / room;
    }
    double previous = 0;
    int count = 0;
    for (double tick = from;; tick += interval) {
        // The rounded value is also the start of the next step, and the end test below sees the
        // value that would be drawn. If rounding brings a step back to the tick just drawn, the
        // repeat test ends the loop.
        tick = QoRoundToResolution(scalePtr, tick);
        // The comparison follows the direction of the range, and a tick exactly on the end value
        // is still drawn.
        if (to >= from ? tick > to : tick < to) {
            break;
        }
        /* Past the double's precision the steps stop moving the value: the ticks end there. */
        if (!std::isfinite(tick) || (count > 0 && tick == previous) || count >= maxTicks) {
            break;
        }
        if (vertical) {
            DisplayVerticalValue(scalePtr, drawable, tick, scalePtr->vertTickRightX);
        } else {
            DisplayHorizontalValue(scalePtr, drawable, tick, scalePtr->horizTickY);
        }
        previous = tick;
        count++;
    }
}

/* The slider: a raised (or -sliderrelief) rectangle across the trough and its two halves. */
void DisplaySlider(QoScale *scalePtr, Drawable drawable, bool vertical, int troughStart) {
    Qo_Window qowin = scalePtr->qowin;
    Qo_3DBorder border =
        scalePtr->state == QO_SCALE_ACTIVE ? scalePtr->activeBorder : scalePtr->bgBorder;
    int bw = scalePtr->borderWidth, w = scalePtr->width;
    int h = scalePtr->sliderLength / 2;
    // The slider's bevel is half the widget's border, but at least one pixel, so the slider keeps
    // an edge with a border of 0 or 1.
    int s = bw / 2;
    if (s < 1) {
        s = 1;
    }
    int centre = QoScaleValueToPixel(scalePtr, scalePtr->value);
    int relief = scalePtr->sliderRelief;
    if (vertical) {
        int x = troughStart + bw, y = centre - h;
        Qo_Draw3DRectangle(qowin, drawable, border, x, y, w, 2 * h, s, relief);
        // The two halves lie inside the outline and meet at the centre, where their bevels mark
        // the value. With centre 100, h 15 and s 1, the outline runs from 85 to 115 and the halves
        // from 86 to 100 and from 100 to 114.
        x += s;
        y += s;
        Qo_Fill3DRectangle(qowin, drawable, border, x, y, w - 2 * s, h - s, s, relief);
        Qo_Fill3DRectangle(qowin, drawable, border, x, y + h - s, w - 2 * s, h - s, s, relief);
    } else {
        // The same layout with the axes swapped: the centre now lies along x and the trough's
        // thickness w along y.
        int x = centre - h, y = troughStart + bw;
        Qo_Draw3DRectangle(qowin, drawable, border, x, y, 2 * h, w, s, relief);
        x += s;
        y += s;
        Qo_Fill3DRectangle(qowin, drawable, border, x, y, h - s, w - 2 * s, s, relief);
        Qo_Fill3DRectangle(qowin, drawable, border, x + h - s, y, h - s, w - 2 * s, s, relief);
    }
}

// Skips empty areas. The sizes are cast to unsigned, so a negative one, from a window smaller than
// its borders, would turn into a huge rectangle.
void FillRect(QoScale *scalePtr, Drawable drawable, GC gc, int x, int y, int width, int height) {
    if (width > 0 && height > 0) {
        XFillRectangle(scalePtr->display, drawable, gc, x, y, (unsigned)width, (unsigned)height);
    }
}

/* Draws into the pixmap; returns the area drawn, to be copied to the window. */
void DisplayVertical(QoScale *scalePtr, Drawable drawable, XRectangle *area) {
    Qo_Window qowin = scalePtr->qowin;
    int winHeight = Qo_Height(qowin);
    int bw = scalePtr->borderWidth, w = scalePtr->width, inset = scalePtr->inset;
    bool all = (scalePtr->flags & QO_SCALE_REDRAW_OTHER) != 0;
    int x = 0, y = 0, width = Qo_Width(qowin), height = winHeight;
    // A partial redraw covers the strip from the right edge of the tick column to the far edge of
    // the trough. Ticks and label are not drawn then, and the window keeps what it shows outside
    // the strip.
    if (!all) {
        x = scalePtr->vertTickRightX;
        y = inset;
        width = scalePtr->vertTroughX + w + 2 * bw - x;
        height = winHeight - 2 * inset;
    }
    area->x = (short)x;
    area->y = (short)y;
    // XRectangle sizes are unsigned, so negative results are stored as 0, which makes
    // QopDisplayScale skip the copy.
    area->width = (unsigned short)(width > 0 ? width : 0);
    area->height = (unsigned short)(height > 0 ? height : 0);
    // A new pixmap has undefined contents, so the background must cover the whole area before
    // anything else is drawn.
    Qo_Fill3DRectangle(qowin, drawable, scalePtr->bgBorder, x, y, width, height, 0,
                       QO_RELIEF_FLAT);
    if (all && scalePtr->tickInterval != 0) {
        // The room is the number of text lines that fit in the height: 200 pixels with a font
        // height of 16 give 12.5.
        DisplayTicks(scalePtr, drawable, (double)winHeight / scalePtr->fontHeight, true);
    }
    if (scalePtr->showValue) {
        DisplayVerticalValue(scalePtr, drawable, scalePtr->value, scalePtr->vertValueRightX);
    }
    Qo_Draw3DRectangle(qowin, drawable, scalePtr->bgBorder, scalePtr->vertTroughX, inset,
                       w + 2 * bw, winHeight - 2 * inset, bw, QO_RELIEF_SUNKEN);
    FillRect(scalePtr, drawable, scalePtr->troughGC, scalePtr->vertTroughX + bw, inset + bw, w,
             winHeight - 2 * inset - 2 * bw);
    // The slider overlaps the trough, so it has to be painted after it.
    DisplaySlider(scalePtr, drawable, true, scalePtr->vertTroughX);
    if (all && scalePtr->labelLength != 0) {
        Qo_FontMetrics fm;
        Qo_GetFontMetrics(scalePtr->qofont, &fm);
        Qo_DrawChars(scalePtr->display, drawable, scalePtr->textGC, scalePtr->qofont,
                     scalePtr->label, scalePtr->labelLength, scalePtr->vertLabelX,
                     inset + 3 * fm.ascent / 2);
    }
}

// The horizontal counterpart of DisplayVertical, painting in the same order. A partial redraw here
// takes the rows from the value text down to the bottom of the trough.
void DisplayHorizontal(QoScale *scalePtr, Drawable drawable, XRectangle *area) {
    Qo_Window qowin = scalePtr->qowin;
    int winWidth = Qo_Width(qowin);
    int bw = scalePtr->borderWidth, w = scalePtr->width, inset = scalePtr->inset;
    bool all = (scalePtr->flags & QO_SCALE_REDRAW_OTHER) != 0;
    int x = 0, y = 0, width = winWidth, height = Qo_Height(qowin);
    if (!all) {
        x = inset;
        y = scalePtr->horizValueY;
        width = winWidth - 2 * inset;
        height = scalePtr->horizTroughY + w + 2 * bw - y;
    }
    area->x = (short)x;
    area->y = (short)y;
    area->width = (unsigned short)(width > 0 ? width : 0);
    area->height = (unsigned short)(height > 0 ? height : 0);
    Qo_Fill3DRectangle(qowin, drawable, scalePtr->bgBorder, x, y, width, height, 0,
                       QO_RELIEF_FLAT);
    if (all && scalePtr->tickInterval != 0) {
        Kel_DString ds;
        QoScaleFormatValue(scalePtr, scalePtr->fromValue, &ds);
        // The text of the from value serves as the measure for the tick texts when working out how
        // many fit side by side. A width of 0 is replaced by 1 to avoid dividing by zero.
        int fromWidth =
            Qo_TextWidth(scalePtr->qofont, Kel_DStringValue(&ds), Kel_DStringLength(&ds));
        Kel_DStringFree(&ds);
        DisplayTicks(scalePtr, drawable, (double)winWidth / (fromWidth > 0 ? fromWidth : 1),
                     false);
    }
    if (scalePtr->showValue) {
        DisplayHorizontalValue(scalePtr, drawable, scalePtr->value, scalePtr->horizValueY);
    }
    Qo_Draw3DRectangle(qowin, drawable, scalePtr->bgBorder, inset, scalePtr->horizTroughY,
                       winWidth - 2 * inset, w + 2 * bw, bw, QO_RELIEF_SUNKEN);
    FillRect(scalePtr, drawable, scalePtr->troughGC, inset + bw, scalePtr->horizTroughY + bw,
             winWidth - 2 * inset - 2 * bw, w);
    DisplaySlider(scalePtr, drawable, false, scalePtr->horizTroughY);
    if (all && scalePtr->labelLength != 0) {
        Qo_FontMetrics fm;
        Qo_GetFontMetrics(scalePtr->qofont, &fm);
        Qo_DrawChars(scalePtr->display, drawable, scalePtr->textGC, scalePtr->qofont,
                     scalePtr->label, scalePtr->labelLength, inset + fm.ascent / 2,
                     scalePtr->horizLabelY + fm.ascent);
    }
}

/* Runs -command with the value, at global level as every widget callback; its failure is a
 * background error. */
void InvokeCommand(QoScale *scalePtr) {
    Kel_Interp *interp = scalePtr->interp;
    Kel_DString value, script;
    QoScaleFormatValue(scalePtr, scalePtr->value, &value);
    /* A copy: the command may reconfigure the scale. */
    Kel_DStringInit(&script);
    // The command goes in unquoted, as script text that may hold several words, and the value
    // follows as one more word.
    Kel_DStringAppend(&script, scalePtr->command, -1);
    Kel_DStringAppend(&script, " ", 1);
    Kel_DStringAppend(&script, Kel_DStringValue(&value), Kel_DStringLength(&value));
    // The script may delete the interpreter, which is still needed afterwards to report an error.
    Kel_Preserve((ClientData)interp);
    int code = Kel_EvalEx(interp, Kel_DStringValue(&script), Kel_DStringLength(&script),
                          KEL_EVAL_GLOBAL);
    if (code != KEL_OK && code != KEL_CONTINUE && code != KEL_BREAK) {
        Kel_AddErrorInfo(interp, "\n    (command executed by scale)");
        Kel_BackgroundError(interp);
    }
    Kel_Release((ClientData)interp);
    Kel_DStringFree(&script);
    Kel_DStringFree(&value);
}

} // namespace

extern "C" {

// The record starts zeroed, so qowin is NULL until it is set, and QopDisplayScale takes that as
// nothing to draw.
QoScale *QopCreateScale(Qo_Window) {
    QoScale *scalePtr = (QoScale *)Kel_Alloc(sizeof(QoScale));
    memset(scalePtr, 0, sizeof(QoScale));
    return scalePtr;
}

// Frees the record at once, or at the last Kel_Release if a redraw is holding it, as when -command
// destroys the widget.
void QopDestroyScale(QoScale *scalePtr) {
    Kel_EventuallyFree((ClientData)scalePtr, FreeScaleRecord);
}

void QopDisplayScale(ClientData clientData) {
    QoScale *scalePtr = (QoScale *)clientData;
    Qo_Window qowin = scalePtr->qowin;
    // Cleared before the command runs, so that a change made by the command can schedule a new
    // redraw.
    scalePtr->flags &= ~QO_SCALE_REDRAW_PENDING;
    if (qowin == NULL || !Qo_IsMapped(qowin)) {
        scalePtr->flags &= ~QO_SCALE_REDRAW_ALL;
        return;
    }
    Kel_Preserve((ClientData)scalePtr);
    if (scalePtr->flags & QO_SCALE_INVOKE_COMMAND) {
        // Cleared before the call, so that a request for another call made by the script is not
        // lost.
        scalePtr->flags &= ~QO_SCALE_INVOKE_COMMAND;
        if (scalePtr->command != NULL && scalePtr->command[0] != '\0') {
            InvokeCommand(scalePtr);
        }
    }
    // The command may have destroyed the widget, so the window is read again and the deleted flag
    // tested before drawing. The sizes are read after this too, since the script can change them.
    qowin = scalePtr->qowin;
    if ((scalePtr->flags & QO_SCALE_DELETED) || qowin == NULL) {
        Kel_Release((ClientData)scalePtr);
        return;
    }
    int winWidth = Qo_Width(qowin), winHeight = Qo_Height(qowin);
    Pixmap pixmap = Qo_GetPixmap(scalePtr->display, Qo_WindowId(qowin), winWidth, winHeight,
                                 Qo_Depth(qowin));
    XRectangle area;
    if (scalePtr->orient == QO_SCALE_VERTICAL) {
        DisplayVertical(scalePtr, pixmap, &area);
    } else {
        DisplayHorizontal(scalePtr, pixmap, &area);
    }
    if (scalePtr->flags & QO_SCALE_REDRAW_OTHER) {
        int hw = scalePtr->highlightWidth;
        if (scalePtr->relief != QO_RELIEF_FLAT) {
            // The border lies inside the focus ring: with hw 2, a window 100 wide gets a border 96
            // wide starting at 2.
            Qo_Draw3DRectangle(qowin, pixmap, scalePtr->bgBorder, hw, hw, winWidth - 2 * hw,
                               winHeight - 2 * hw, scalePtr->borderWidth, scalePtr->relief);
        }
        if (hw != 0) {
            XColor *colorPtr = (scalePtr->flags & QO_SCALE_GOT_FOCUS)
                                   ? scalePtr->highlightColor
                                   : Qo_3DBorderColor(scalePtr->highlightBorder);
            Qo_DrawFocusHighlight(qowin, Qo_GCForColor(colorPtr, pixmap), hw, pixmap);
        }
    }
    if (area.width > 0 && area.height > 0) {
        XCopyArea(scalePtr->display, pixmap, Qo_WindowId(qowin), scalePtr->copyGC, area.x,
                  area.y, area.width, area.height, area.x, area.y);
    }
    Qo_FreePixmap(scalePtr->display, pixmap);
    // The drawing functions and the frame code read these flags, so they can be cleared no earlier
    // than here.
    scalePtr->flags &= ~QO_SCALE_REDRAW_ALL;
    Kel_Release((ClientData)scalePtr);
}

// Finds the part of the scale under a window point. The point is split into a position along the
// scale and one across it, so one set of tests serves both orientations.
int QopScaleElement(QoScale *scalePtr, int x, int y) {
    int bw = scalePtr->borderWidth, w = scalePtr->width;
    int along, across, troughStart, size;
    if (scalePtr->orient == QO_SCALE_VERTICAL) {
        along = y;
        across = x;
        troughStart = scalePtr->vertTroughX;
        size = Qo_Height(scalePtr->qowin);
    } else {
        along = x;
        across = y;
        troughStart = scalePtr->horizTroughY;
        size = Qo_Width(scalePtr->qowin);
    }
    if (across < troughStart || across >= troughStart + 2 * bw + w ||
        along < scalePtr->inset || along >= size - scalePtr->inset) {
        return QO_SCALE_OTHER;
    }
    // With the value at pixel 100 and a slider length of 30, first is 85: 84 is the first trough
    // part, 85 to 114 the slider, and 115 the second trough part.
    int first = QoScaleValueToPixel(scalePtr, scalePtr->value) - scalePtr->sliderLength / 2;
    if (along < first) {
        return QO_SCALE_TROUGH1;
    }
    if (along < first + scalePtr->sliderLength) {
        return QO_SCALE_SLIDER;
    }
    return QO_SCALE_TROUGH2;
}

} // extern "C"
