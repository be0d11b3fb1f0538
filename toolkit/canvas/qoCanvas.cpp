/* The canvas widget: its options, the class and widget commands, redisplay at idle time
 * through an off-screen pixmap, window events and scrolling. */
#include "qoCanvInt.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

Qo_CustomOption stateOption = {QoStateParseProc, QoStatePrintProc, (ClientData)0};
Qo_CustomOption offsetOption = {QoOffsetParseProc, QoOffsetPrintProc,
                                (ClientData)QO_OFFSET_RELATIVE};

#define OFF(field) ((int)offsetof(QoCanvas, field))
// Options listed twice have one entry for colour and one for monochrome screens. The -offset and
// -state entries do not apply their defaults, so Qo_CanvasObjCmd sets those fields, and
// -scrollregion is stored as text that ConfigureCanvas parses into the four scroll fields.
Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_BORDER, "-background", "background", "Background", "SystemButtonFace",
     OFF(bgBorder), QO_CONFIG_COLOR_ONLY, NULL},
    {QO_CONFIG_BORDER, "-background", "background", "Background", "White", OFF(bgBorder),
     QO_CONFIG_MONO_ONLY, NULL},
    {QO_CONFIG_SYNONYM, "-bd", "borderWidth", NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_SYNONYM, "-bg", "background", NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_PIXELS, "-borderwidth", "borderWidth", "BorderWidth", "0", OFF(borderWidth), 0,
     NULL},
    {QO_CONFIG_DOUBLE, "-closeenough", "closeEnough", "CloseEnough", "1", OFF(closeEnough), 0,
     NULL},
    {QO_CONFIG_BOOLEAN, "-confine", "confine", "Confine", "1", OFF(confine), 0, NULL},
    {QO_CONFIG_ACTIVE_CURSOR, "-cursor", "cursor", "Cursor", "", OFF(cursor),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_PIXELS, "-height", "height", "Height", "7c", OFF(height), 0, NULL},
    {QO_CONFIG_COLOR, "-highlightbackground", "highlightBackground", "HighlightBackground",
     "SystemButtonFace", OFF(highlightBgColorPtr), 0, NULL},
    {QO_CONFIG_COLOR, "-highlightcolor", "highlightColor", "HighlightColor",
     "SystemWindowFrame", OFF(highlightColorPtr), 0, NULL},
    {QO_CONFIG_PIXELS, "-highlightthickness", "highlightThickness", "HighlightThickness", "2",
     OFF(highlightWidth), 0, NULL},
    {QO_CONFIG_BORDER, "-insertbackground", "insertBackground", "Foreground",
     "SystemButtonText", OFF(textInfo.insertBorder), 0, NULL},
    {QO_CONFIG_PIXELS, "-insertborderwidth", "insertBorderWidth", "BorderWidth", "0",
     OFF(textInfo.insertBorderWidth), QO_CONFIG_COLOR_ONLY, NULL},
    {QO_CONFIG_PIXELS, "-insertborderwidth", "insertBorderWidth", "BorderWidth", "0",
     OFF(textInfo.insertBorderWidth), QO_CONFIG_MONO_ONLY, NULL},
    {QO_CONFIG_INT, "-insertofftime", "insertOffTime", "OffTime", "300", OFF(insertOffTime), 0,
     NULL},
    {QO_CONFIG_INT, "-insertontime", "insertOnTime", "OnTime", "600", OFF(insertOnTime), 0,
     NULL},
    {QO_CONFIG_PIXELS, "-insertwidth", "insertWidth", "InsertWidth", "2",
     OFF(textInfo.insertWidth), 0, NULL},
    {QO_CONFIG_CUSTOM, "-offset", "offset", "Offset", "0,0", OFF(tsoffset),
     QO_CONFIG_DONT_SET_DEFAULT, &offsetOption},
    {QO_CONFIG_RELIEF, "-relief", "relief", "Relief", "flat", OFF(relief), 0, NULL},
    {QO_CONFIG_STRING, "-scrollregion", "scrollRegion", "ScrollRegion", "", OFF(regionString),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_BORDER, "-selectbackground", "selectBackground", "Foreground", "SystemHighlight",
     OFF(textInfo.selBorder), QO_CONFIG_COLOR_ONLY, NULL},
    {QO_CONFIG_BORDER, "-selectbackground", "selectBackground", "Foreground", "Black",
     OFF(textInfo.selBorder), QO_CONFIG_MONO_ONLY, NULL},
    {QO_CONFIG_PIXELS, "-selectborderwidth", "selectBorderWidth", "BorderWidth", "1",
     OFF(textInfo.selBorderWidth), QO_CONFIG_COLOR_ONLY, NULL},
    {QO_CONFIG_PIXELS, "-selectborderwidth", "selectBorderWidth", "BorderWidth", "0",
     OFF(textInfo.selBorderWidth), QO_CONFIG_MONO_ONLY, NULL},
    {QO_CONFIG_COLOR, "-selectforeground", "selectForeground", "Background",
     "SystemHighlightText", OFF(textInfo.selFgColorPtr), QO_CONFIG_COLOR_ONLY, NULL},
    {QO_CONFIG_COLOR, "-selectforeground", "selectForeground", "Background", "White",
     OFF(textInfo.selFgColorPtr), QO_CONFIG_MONO_ONLY, NULL},
    {QO_CONFIG_CUSTOM, "-state", "state", "State", "normal", OFF(canvas_state),
     QO_CONFIG_DONT_SET_DEFAULT, &stateOption},
    {QO_CONFIG_STRING, "-takefocus", "takeFocus", "TakeFocus", NULL, OFF(takeFocus),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_PIXELS, "-width", "width", "Width", "10c", OFF(width), 0, NULL},
    {QO_CONFIG_STRING, "-xscrollcommand", "xScrollCommand", "ScrollCommand", "",
     OFF(xScrollCmd), QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_PIXELS, "-xscrollincrement", "xScrollIncrement", "ScrollIncrement", "0",
     OFF(xScrollIncrement), 0, NULL},
    {QO_CONFIG_STRING, "-yscrollcommand", "yScrollCommand", "ScrollCommand", "",
     OFF(yScrollCmd), QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_PIXELS, "-yscrollincrement", "yScrollIncrement", "ScrollIncrement", "0",
     OFF(yScrollIncrement), 0, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL}};
#undef OFF

void DisplayCanvas(ClientData clientData);

// Asks for the whole view, in canvas coordinates, to be drawn again. It reads the window's size,
// so the window must still exist.
void RedrawVisible(QoCanvas *canvasPtr) {
    Qo_CanvasEventuallyRedraw((Qo_Canvas)canvasPtr, canvasPtr->xOrigin, canvasPtr->yOrigin,
                              canvasPtr->xOrigin + Qo_Width(canvasPtr->qowin),
                              canvasPtr->yOrigin + Qo_Height(canvasPtr->qowin));
}

// REDRAW_PENDING keeps at most one idle call queued however many changes come in. DisplayCanvas
// clears it when it finishes, and CanvasEventProc uses it to know whether there is a call to
// cancel.
void ScheduleDisplay(QoCanvas *canvasPtr) {
    if (!(canvasPtr->flags & REDRAW_PENDING)) {
        Kel_DoWhenIdle(DisplayCanvas, (ClientData)canvasPtr);
        canvasPtr->flags |= REDRAW_PENDING;
    }
}

/* Rounds an origin to the scroll increment, with the inset on the multiple (64 bits). */
long long AlignToIncrement(long long x, long long increment, long long inset) {
    // No increment means the origin may be any pixel.
    if (increment <= 0) {
        return x;
    }
    // Adding half an increment and cutting down to the grid rounds to the nearest step. With
    // increment 10 and inset 2, 12 becomes 8 and 13 becomes 18, and both plus the inset are
    // multiples of 10.
    if (x >= 0) {
        x += increment / 2;
        x -= (x + inset) % increment;
    } else {
        // The remainder takes the sign of its dividend in C++, so a negative origin is mirrored,
        // rounded and mirrored back: with the same numbers, -13 becomes -12, which plus the inset
        // is -10.
        long long t = increment / 2 - x;
        x = ((t - inset) % increment) - t;
    }
    return x;
}

/* The confinement of one axis: how far the origin moves so the region fills the view. */
long long ConfineDelta(long long origin, long long inset, long long size, long long region1,
                       long long region2, long long increment) {
    // Both values are the region's surplus beyond the view on each side, and negative where the
    // view reaches past the region. The inset is left out since borders cover it.
    long long left = origin + inset - region1;
    long long right = region2 - (origin + size - inset);
    long long delta = 0;
    // The view moves right by the smaller of the overhang and the room on the other side. With a
    // left of -30 and a right of 430 it moves 30; with a right of 10 it moves only 10, so that the
    // far edge is not overrun.
    if (left < 0 && right > 0) {
        delta = right > -left ? -left : right;
        if (increment > 0) {
            // Only whole increments are moved, so an origin that was aligned stays aligned, even
            // if a part of the overhang remains.
            delta -= delta % increment;
        }
    } else if (right < 0 && left > 0) {
        // The mirror case: a left of 50 and a right of -20 give a distance of 20, made negative
        // below to move the view left. If the view overhangs on both sides, neither case applies
        // and the origin stays.
        delta = left > -right ? -right : left;
        if (increment > 0) {
            delta -= delta % increment;
        }
        delta = -delta;
    }
    return delta;
}

// All scrolling ends here. The order is fixed: first limit the value to the int range, then align,
// then confine in whole increments, then limit again. Callers may pass the current origin just to
// have the rules applied after a change of size or options.
void CanvasSetOrigin(QoCanvas *canvasPtr, long long xOrigin, long long yOrigin) {
    xOrigin = QoCanvInt((double)xOrigin);
    yOrigin = QoCanvInt((double)yOrigin);
    xOrigin = AlignToIncrement(xOrigin, canvasPtr->xScrollIncrement, canvasPtr->inset);
    yOrigin = AlignToIncrement(yOrigin, canvasPtr->yScrollIncrement, canvasPtr->inset);
    // Without a region string the scroll fields are all zero and do not describe a region, so
    // nothing is confined.
    if (canvasPtr->confine && canvasPtr->regionString != NULL) {
        xOrigin += ConfineDelta(xOrigin, canvasPtr->inset, Qo_Width(canvasPtr->qowin),
                                canvasPtr->scrollX1, canvasPtr->scrollX2,
                                canvasPtr->xScrollIncrement);
        yOrigin += ConfineDelta(yOrigin, canvasPtr->inset, Qo_Height(canvasPtr->qowin),
                                canvasPtr->scrollY1, canvasPtr->scrollY2,
                                canvasPtr->yScrollIncrement);
    }
    int x = QoCanvInt((double)xOrigin), y = QoCanvInt((double)yOrigin);
    // An unchanged origin requests neither a redraw nor a scrollbar update; callers that need
    // those set the flags themselves.
    if (x == canvasPtr->xOrigin && y == canvasPtr->yOrigin) {
        return;
    }
    // Requested before and after the move so that the damaged area covers the old and the new
    // view. Going from origin 0 to 50 in a window 200 wide damages 0 to 250, so window items left
    // behind are told to unmap.
    RedrawVisible(canvasPtr);
    canvasPtr->xOrigin = x;
    canvasPtr->yOrigin = y;
    canvasPtr->flags |= UPDATE_SCROLLBARS;
    RedrawVisible(canvasPtr);
}

void ScrollFractions(int screen1, int screen2, int object1, int object2, char *buf) {
    // The arithmetic is in doubles because the difference of two ints may overflow. A view of 250
    // to 500 over a region of 0 to 1000 gives "0.25 0.5".
    double range = (double)object2 - (double)object1;
    double f1, f2;
    // An empty region, as when none is set, counts as entirely visible.
    if (range <= 0) {
        f1 = 0;
        f2 = 1.0;
    } else {
        f1 = (screen1 - (double)object1) / range;
        if (f1 < 0) {
            f1 = 0.0;
        }
        f2 = (screen2 - (double)object1) / range;
        if (f2 > 1.0) {
            f2 = 1.0;
        }
        // A view wholly before the region would end ahead of its start: for -200 to -100 over 0 to
        // 100, the first fraction is raised to 0 and the second is -1, so it is set to 0 as well.
        if (f2 < f1) {
            f2 = f1;
        }
    }
    // The size is fixed, so each caller must pass a buffer of 64 bytes.
    snprintf(buf, 64, "%g %g", f1, f2);
}

/* Runs the scroll commands from values captured first: a command may destroy the canvas. */
void CanvasUpdateScrollbars(QoCanvas *canvasPtr) {
    Kel_Interp *interp = canvasPtr->interp;
    std::string xCmd = canvasPtr->xScrollCmd != NULL ? canvasPtr->xScrollCmd : "";
    std::string yCmd = canvasPtr->yScrollCmd != NULL ? canvasPtr->yScrollCmd : "";
    // Kept apart from the copies, which cannot tell an unset command from an empty one.
    bool haveX = canvasPtr->xScrollCmd != NULL, haveY = canvasPtr->yScrollCmd != NULL;
    int xOrigin = canvasPtr->xOrigin, yOrigin = canvasPtr->yOrigin;
    int inset = canvasPtr->inset;
    int width = Qo_Width(canvasPtr->qowin), height = Qo_Height(canvasPtr->qowin);
    int x1 = canvasPtr->scrollX1, y1 = canvasPtr->scrollY1;
    int x2 = canvasPtr->scrollX2, y2 = canvasPtr->scrollY2;
    // Cleared before the commands run, so that a scroll made by one of them sets the flag again
    // and gets its own update.
    canvasPtr->flags &= ~UPDATE_SCROLLBARS;
    // The interpreter is used after each command, and a command may delete it.
    Kel_Preserve((ClientData)interp);
    char buf[64];
    if (haveX) {
        ScrollFractions(xOrigin + inset, xOrigin + width - inset, x1, x2, buf);
        if (Kel_VarEval(interp, xCmd.c_str(), " ", buf, (char *)NULL) != KEL_OK) {
            // This is run from an idle call, so there is no caller to return an error to; it goes
            // to the background error handler, and the result is cleared for the next command.
            Kel_BackgroundError(interp);
        }
        Kel_ResetResult(interp);
    }
    if (haveY) {
        ScrollFractions(yOrigin + inset, yOrigin + height - inset, y1, y2, buf);
        if (Kel_VarEval(interp, yCmd.c_str(), " ", buf, (char *)NULL) != KEL_OK) {
            Kel_BackgroundError(interp);
        }
        Kel_ResetResult(interp);
    }
    Kel_Release((ClientData)interp);
}

// Redraws the canvas from the idle queue: first pending repicks and item changes, which can still
// enlarge the damaged area, then the items into a pixmap, the borders, and last the scroll
// commands. Scripts may run at several of these points, so the window is checked again after those
// that can destroy it.
void DisplayCanvas(ClientData clientData) {
    QoCanvas *canvasPtr = (QoCanvas *)clientData;
    Qo_Window qowin = canvasPtr->qowin;
    if (qowin == NULL) {
        return;
    }
    Kel_Preserve(clientData);
    QoCanvWalkBegin(canvasPtr);
    bool aborted = false;
    if (Qo_IsMapped(qowin)) {
        // Picking may run binding scripts that ask for another pick, so the flag is cleared first
        // and tested again until it stays clear.
        while (canvasPtr->flags & REPICK_NEEDED) {
            canvasPtr->flags &= ~REPICK_NEEDED;
            QoCanvPickCurrentItem(canvasPtr, &canvasPtr->pickEvent);
            if (canvasPtr->qowin == NULL) {
                goto release;
            }
        }
        for (Qo_Item *itemPtr = canvasPtr->firstItemPtr; itemPtr != NULL;
             itemPtr = itemPtr->nextPtr) {
            if (itemPtr->redraw_flags & FORCE_REDRAW) {
                // QoCanvEventuallyRedrawItem adds an item's box only while this mark is off.
                // Clearing it first therefore brings the present box into the damaged area, next
                // to the one recorded when the item was marked; the call sets the mark again,
                // hence the second clearing.
                itemPtr->redraw_flags &= ~FORCE_REDRAW;
                QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
                itemPtr->redraw_flags &= ~FORCE_REDRAW;
            }
        }
        if (canvasPtr->flags & BBOX_NOT_EMPTY) {
            // The part to draw is the damaged area cut to the view inside the borders. With origin
            // 100, inset 2 and width 200 the view is 102 to 298, so damage from 150 to 400 leaves
            // 150 to 298.
            int inset = canvasPtr->inset;
            int screenX1 = canvasPtr->xOrigin + inset;
            int screenY1 = canvasPtr->yOrigin + inset;
            int screenX2 = canvasPtr->xOrigin + Qo_Width(qowin) - inset;
            int screenY2 = canvasPtr->yOrigin + Qo_Height(qowin) - inset;
            if (canvasPtr->redrawX1 > screenX1) screenX1 = canvasPtr->redrawX1;
            if (canvasPtr->redrawY1 > screenY1) screenY1 = canvasPtr->redrawY1;
            if (canvasPtr->redrawX2 < screenX2) screenX2 = canvasPtr->redrawX2;
            if (canvasPtr->redrawY2 < screenY2) screenY2 = canvasPtr->redrawY2;
            if (screenX1 < screenX2 && screenY1 < screenY2) {
                Display *display = canvasPtr->display;
                // The pixmap has a margin of 30 pixels on every side: a part from 150 to 298
                // starts it at 120 and makes it 208 wide. Only the inner 148 pixels are cleared
                // and later copied.
                canvasPtr->drawableXOrigin = screenX1 - 30;
                canvasPtr->drawableYOrigin = screenY1 - 30;
                Pixmap pixmap = Qo_GetPixmap(display, Qo_WindowId(qowin),
                                             screenX2 + 30 - canvasPtr->drawableXOrigin,
                                             screenY2 + 30 - canvasPtr->drawableYOrigin,
                                             Qo_Depth(qowin));
                int width = screenX2 - screenX1, height = screenY2 - screenY1;
                XFillRectangle(display, pixmap, canvasPtr->pixmapGC,
                               screenX1 - canvasPtr->drawableXOrigin,
                               screenY1 - canvasPtr->drawableYOrigin, (unsigned)width,
                               (unsigned)height);
                // Display procedures may run scripts that add, delete or reorder items. A changed
                // count means that the next pointer can no longer be relied on to reach the rest
                // of the list.
                unsigned long changes = canvasPtr->listChanges;
                for (Qo_Item *itemPtr = canvasPtr->firstItemPtr; itemPtr != NULL;
                     itemPtr = itemPtr->nextPtr) {
                    // Items outside the part being drawn are skipped, except always redrawn ones
                    // that touch the whole damaged area. That area may include the view from
                    // before a scroll, which is where windows have to be unmapped.
                    if (itemPtr->x1 >= screenX2 || itemPtr->y1 >= screenY2 ||
                        itemPtr->x2 < screenX1 || itemPtr->y2 < screenY1) {
                        if (!(itemPtr->typePtr->alwaysRedraw & QO_ITEM_ALWAYS_REDRAW) ||
                            itemPtr->x1 >= canvasPtr->redrawX2 ||
                            itemPtr->y1 >= canvasPtr->redrawY2 ||
                            itemPtr->x2 < canvasPtr->redrawX1 ||
                            itemPtr->y2 < canvasPtr->redrawY1) {
                            continue;
                        }
                    }
                    /* Hidden items draw nothing, but those always redrawn (windows) are
                     * told, so that they can unmap what they show. */
                    if (QoCanvItemHidden(canvasPtr, itemPtr) &&
                        !(itemPtr->typePtr->alwaysRedraw & QO_ITEM_ALWAYS_REDRAW)) {
                        continue;
                    }
                    itemPtr->typePtr->displayProc((Qo_Canvas)canvasPtr, itemPtr, display,
                                                  pixmap, screenX1, screenY1, width, height);
                    // The display pointer was copied earlier because the pixmap must be freed even
                    // though the window is gone. All later steps need the window and are skipped.
                    if (canvasPtr->qowin == NULL) {
                        Qo_FreePixmap(display, pixmap);
                        goto release;
                    }
                    if (canvasPtr->listChanges != changes) {
                        /* A display procedure changed the list: draw it all again later. */
                        aborted = true;
                        break;
                    }
                }
                // After an abort the pixmap holds only some of the items, so the old picture stays
                // on the screen until the next pass.
                if (!aborted) {
                    // The source position is relative to the pixmap, which is the 30 pixel margin,
                    // and the target is relative to the window, which is the canvas coordinate
                    // less the origin.
                    XCopyArea(display, pixmap, Qo_WindowId(qowin), canvasPtr->pixmapGC,
                              screenX1 - canvasPtr->drawableXOrigin,
                              screenY1 - canvasPtr->drawableYOrigin, (unsigned)width,
                              (unsigned)height, screenX1 - canvasPtr->xOrigin,
                              screenY1 - canvasPtr->yOrigin);
                }
                Qo_FreePixmap(display, pixmap);
            }
        }
        // Borders go straight to the window, after the copy, as the pixmap part never covers the
        // inset. While the canvas is unmapped the flag stays set.
        if (canvasPtr->flags & REDRAW_BORDERS) {
            canvasPtr->flags &= ~REDRAW_BORDERS;
            int hw = canvasPtr->highlightWidth;
            if (canvasPtr->borderWidth > 0) {
                Qo_Draw3DRectangle(qowin, Qo_WindowId(qowin), canvasPtr->bgBorder, hw, hw,
                                   Qo_Width(qowin) - 2 * hw, Qo_Height(qowin) - 2 * hw,
                                   canvasPtr->borderWidth, canvasPtr->relief);
            }
            if (hw != 0) {
                GC bgGC = Qo_GCForColor(canvasPtr->highlightBgColorPtr, Qo_WindowId(qowin));
                // Without the focus the highlight ring is painted in its background colour, which
                // covers a ring drawn earlier.
                GC fgGC = canvasPtr->textInfo.gotFocus
                              ? Qo_GCForColor(canvasPtr->highlightColorPtr, Qo_WindowId(qowin))
                              : bgGC;
                QopDrawHighlightBorder(qowin, fgGC, bgGC, hw, Qo_WindowId(qowin));
            }
        }
    }
    if (aborted) {
        /* The whole damaged area again, which may reach beyond the view (a scroll's old
         * view), so that window items there still hear of it. */
        canvasPtr->flags &= ~REDRAW_PENDING;
        // REDRAW_PENDING has to be off by now, or no new idle call would be queued. BBOX_NOT_EMPTY
        // is still set, so the view is joined to the old area and does not replace it.
        RedrawVisible(canvasPtr);
    } else {
        // Also reached when the canvas is not mapped. Its damage is dropped then, because mapping
        // brings Expose events that request the drawing again.
        canvasPtr->flags &= ~(REDRAW_PENDING | BBOX_NOT_EMPTY);
        canvasPtr->redrawX1 = canvasPtr->redrawX2 = 0;
        canvasPtr->redrawY1 = canvasPtr->redrawY2 = 0;
    }
    // Left to the end because a scroll command may destroy the canvas, and nothing after it needs
    // the window.
    if (canvasPtr->flags & UPDATE_SCROLLBARS) {
        CanvasUpdateScrollbars(canvasPtr);
    }
release:
    // The walk is ended while the canvas is still held, as the release may free the record.
    QoCanvWalkEnd(canvasPtr);
    Kel_Release(clientData);
}

// Called through Kel_EventuallyFree once nobody holds the record. The window is gone by then, so
// the saved display pointer is used to free resources.
void DestroyCanvas(char *memPtr) {
    QoCanvas *canvasPtr = (QoCanvas *)memPtr;
    /* Delete procedures may run scripts: the list is taken apart item by item. */
    canvasPtr->walkDepth++;
    // The raised walk depth keeps walks begun and ended inside a delete procedure from counting as
    // the outermost one while the list is being taken apart.
    while (canvasPtr->firstItemPtr != NULL) {
        Qo_Item *itemPtr = canvasPtr->firstItemPtr;
        // The item is unlinked before its delete procedure runs, so a script that looks at the
        // list finds it consistent and without this item.
        canvasPtr->firstItemPtr = itemPtr->nextPtr;
        if (canvasPtr->firstItemPtr == NULL) {
            canvasPtr->lastItemPtr = NULL;
        } else {
            canvasPtr->firstItemPtr->prevPtr = NULL;
        }
        // Tells code entered from the delete procedure that the item is going away; a window item,
        // for instance, then takes no new window.
        itemPtr->redraw_flags |= ITEM_DELETED;
        if (itemPtr->typePtr->deleteProc != NULL) {
            itemPtr->typePtr->deleteProc((Qo_Canvas)canvasPtr, itemPtr, canvasPtr->display);
        }
        // Tags start in the space inside the record, and only an array allocated elsewhere may be
        // freed separately.
        if (itemPtr->tagPtr != itemPtr->staticTagSpace) {
            ckfree(itemPtr->tagPtr);
        }
        ckfree(itemPtr);
    }
    // Set to exactly 1 so that the following call ends the outermost walk, whose end disposes of
    // items deleted during walks.
    canvasPtr->walkDepth = 1;
    QoCanvWalkEnd(canvasPtr);
    Kel_DeleteHashTable(&canvasPtr->idTable);
    if (canvasPtr->pixmapGC != None) {
        Qo_FreeGC(canvasPtr->display, canvasPtr->pixmapGC);
    }
    while (canvasPtr->bindTagExprs != NULL) {
        TagSearchExpr *expr = canvasPtr->bindTagExprs;
        // The next pointer must be read before the expression is destroyed.
        canvasPtr->bindTagExprs = expr->next;
        QoTagSearchExprDestroy(expr);
    }
    if (canvasPtr->insertBlinkHandler != NULL) {
        Kel_DeleteTimerHandler(canvasPtr->insertBlinkHandler);
    }
    if (canvasPtr->bindingTable != NULL) {
        Qo_DeleteBindingTable(canvasPtr->bindingTable);
    }
    // Needs the option fields and the display from the record, so the record itself is freed last.
    Qo_FreeOptions(configSpecs, (char *)canvasPtr, canvasPtr->display, 0);
    ckfree(canvasPtr);
}

// Applies options and derives everything that depends on them. It is called with no flags at
// creation, so that defaults apply, and with QO_CONFIG_ARGV_ONLY later, so that only the options
// given change.
int ConfigureCanvas(Kel_Interp *interp, QoCanvas *canvasPtr, int objc, Kel_Obj *const objv[],
                    int flags) {
    if (Qo_ConfigureWidget(interp, canvasPtr->qowin, configSpecs, objc, (const char **)objv,
                           (char *)canvasPtr, flags | QO_CONFIG_OBJS) != KEL_OK) {
        return KEL_ERROR;
    }
    Qo_Window qowin = canvasPtr->qowin;
    Qo_SetBackgroundFromBorder(qowin, canvasPtr->bgBorder);
    // Corrected before the inset is computed from it, since the drawing and scrolling code counts
    // on the inset.
    if (canvasPtr->highlightWidth < 0) {
        canvasPtr->highlightWidth = 0;
    }
    canvasPtr->inset = canvasPtr->borderWidth + canvasPtr->highlightWidth;
    XGCValues gcValues;
    gcValues.function = GXcopy;
    // The GC copies from a pixmap to the window; with this off, X sends no exposure events for
    // each copy.
    gcValues.graphics_exposures = False;
    // The foreground is the canvas background, because DisplayCanvas uses this GC to clear the
    // pixmap before the items are drawn.
    gcValues.foreground = Qo_3DBorderColor(canvasPtr->bgBorder)->pixel;
    GC newGC = Qo_GetGC(qowin, GCFunction | GCGraphicsExposures | GCForeground, &gcValues);
    if (canvasPtr->pixmapGC != None) {
        Qo_FreeGC(canvasPtr->display, canvasPtr->pixmapGC);
    }
    canvasPtr->pixmapGC = newGC;
    // The -width and -height options mean the inner area: 300 with a border of 2 and a highlight
    // of 2 has an inset of 4 and requests 308.
    Qo_GeometryRequest(qowin, canvasPtr->width + 2 * canvasPtr->inset,
                       canvasPtr->height + 2 * canvasPtr->inset);
    // Applies the focus state again so that changed insertion cursor options take effect at once.
    if (canvasPtr->textInfo.gotFocus) {
        QoCanvFocusProc(canvasPtr, 1);
    }
    // Reset first, so that removing the region leaves zeros, which ScrollFractions reports as
    // fully visible.
    canvasPtr->scrollX1 = canvasPtr->scrollY1 = 0;
    canvasPtr->scrollX2 = canvasPtr->scrollY2 = 0;
    if (canvasPtr->regionString != NULL) {
        int argc2;
        char **argv2;
        int *fields[] = {&canvasPtr->scrollX1, &canvasPtr->scrollY1, &canvasPtr->scrollX2,
                         &canvasPtr->scrollY2};
        if (Kel_SplitList(canvasPtr->interp, canvasPtr->regionString, &argc2, &argv2) !=
            KEL_OK) {
            goto badRegion;
        }
        if (argc2 != 4) {
            Kel_AppendResult(interp, "bad scrollRegion \"", canvasPtr->regionString, "\"",
                             (char *)NULL);
            ckfree(argv2);
            goto badRegion;
        }
        for (int i = 0; i < 4; i++) {
            // Each element may be any screen distance, as in "0 0 10c 500".
            if (Qo_GetPixels(canvasPtr->interp, qowin, argv2[i], fields[i]) != KEL_OK) {
                ckfree(argv2);
                // Some fields may already be filled in, and half a region must not remain.
                canvasPtr->scrollX1 = canvasPtr->scrollY1 = 0;
                canvasPtr->scrollX2 = canvasPtr->scrollY2 = 0;
                goto badRegion;
            }
        }
        ckfree(argv2);
    }
    {
        // A named position is turned into pixels from the current size, so it has to be worked out
        // at every configure: the center of a width of 301 is 150. Offsets given as numbers match
        // none of these flags and are kept.
        int flags2 = canvasPtr->tsoffset.flags;
        if (flags2 & QO_OFFSET_LEFT) {
            canvasPtr->tsoffset.x = 0;
        } else if (flags2 & QO_OFFSET_CENTER) {
            canvasPtr->tsoffset.x = canvasPtr->width / 2;
        } else if (flags2 & QO_OFFSET_RIGHT) {
            canvasPtr->tsoffset.x = canvasPtr->width;
        }
        if (flags2 & QO_OFFSET_TOP) {
            canvasPtr->tsoffset.y = 0;
        } else if (flags2 & QO_OFFSET_MIDDLE) {
            canvasPtr->tsoffset.y = canvasPtr->height / 2;
        } else if (flags2 & QO_OFFSET_BOTTOM) {
            canvasPtr->tsoffset.y = canvasPtr->height;
        }
    }
    // The same origin is passed on purpose: increments, inset, confinement or region may have
    // changed, and the origin has to fit them.
    CanvasSetOrigin(canvasPtr, canvasPtr->xOrigin, canvasPtr->yOrigin);
    // Set here regardless, as the call above returns early when the origin does not move.
    canvasPtr->flags |= UPDATE_SCROLLBARS | REDRAW_BORDERS;
    RedrawVisible(canvasPtr);
    return KEL_OK;
badRegion:
    // The text is dropped together with the zeroed fields, since CanvasSetOrigin takes a non-NULL
    // string as proof of a valid region. Other options from the same call stay applied.
    ckfree(canvasPtr->regionString);
    canvasPtr->regionString = NULL;
    return KEL_ERROR;
}

void CanvasEventProc(ClientData clientData, XEvent *eventPtr) {
    QoCanvas *canvasPtr = (QoCanvas *)clientData;
    if (eventPtr->type == DestroyNotify) {
        if (canvasPtr->qowin != NULL) {
            // Cleared before the command is deleted, because CanvasCmdDeletedProc would otherwise
            // destroy the window a second time. If the command went first, the field is already
            // NULL and this part is skipped.
            canvasPtr->qowin = NULL;
            Kel_DeleteCommandFromToken(canvasPtr->interp, canvasPtr->widgetCmd);
        }
        // The queued call carries a bare pointer to the canvas, which may be freed soon after.
        if (canvasPtr->flags & REDRAW_PENDING) {
            Kel_CancelIdleCall(DisplayCanvas, (ClientData)canvasPtr);
            canvasPtr->flags &= ~REDRAW_PENDING;
        }
        if (canvasPtr->insertBlinkHandler != NULL) {
            Kel_DeleteTimerHandler(canvasPtr->insertBlinkHandler);
            canvasPtr->insertBlinkHandler = NULL;
        }
        // Code further up the stack, such as a widget command whose script destroyed the canvas,
        // may still hold the record; it is freed when the last holder lets go.
        Kel_EventuallyFree((ClientData)canvasPtr, DestroyCanvas);
        return;
    }
    Qo_Window qowin = canvasPtr->qowin;
    if (qowin == NULL) {
        return;
    }
    switch (eventPtr->type) {
    case Expose: {
        // The event gives window coordinates, while damage is recorded in canvas coordinates.
        int x = eventPtr->xexpose.x + canvasPtr->xOrigin;
        int y = eventPtr->xexpose.y + canvasPtr->yOrigin;
        Qo_CanvasEventuallyRedraw((Qo_Canvas)canvasPtr, x, y, x + eventPtr->xexpose.width,
                                  y + eventPtr->xexpose.height);
        // The borders are redrawn only if the exposed rectangle reaches into the inset: with an
        // inset of 4 and a width of 200, anything left of 4 or past 196.
        if (eventPtr->xexpose.x < canvasPtr->inset || eventPtr->xexpose.y < canvasPtr->inset ||
            eventPtr->xexpose.x + eventPtr->xexpose.width > Qo_Width(qowin) - canvasPtr->inset ||
            eventPtr->xexpose.y + eventPtr->xexpose.height >
                Qo_Height(qowin) - canvasPtr->inset) {
            canvasPtr->flags |= REDRAW_BORDERS;
            ScheduleDisplay(canvasPtr);
        }
        break;
    }
    case ConfigureNotify:
        // The visible fractions change with the size, even when the origin stays where it is.
        canvasPtr->flags |= UPDATE_SCROLLBARS;
        CanvasSetOrigin(canvasPtr, canvasPtr->xOrigin, canvasPtr->yOrigin);
        RedrawVisible(canvasPtr);
        canvasPtr->flags |= REDRAW_BORDERS;
        ScheduleDisplay(canvasPtr);
        break;
    case UnmapNotify: {
        // Window items get a call although nothing is drawn, because their windows may belong to
        // an ancestor and so do not disappear with the canvas. The walk keeps each record, and
        // with it the next pointer, in place if a script deletes the item.
        Kel_Preserve(clientData);
        QoCanvWalkBegin(canvasPtr);
        for (Qo_Item *itemPtr = canvasPtr->firstItemPtr;
             itemPtr != NULL && canvasPtr->qowin != NULL; itemPtr = itemPtr->nextPtr) {
            if ((itemPtr->typePtr->alwaysRedraw & QO_ITEM_ALWAYS_REDRAW) &&
                !(itemPtr->redraw_flags & ITEM_DELETED)) {
                itemPtr->typePtr->displayProc((Qo_Canvas)canvasPtr, itemPtr, canvasPtr->display,
                                              None, 0, 0, 0, 0);
            }
        }
        QoCanvWalkEnd(canvasPtr);
        Kel_Release(clientData);
        break;
    }
    case FocusIn:
    case FocusOut:
        // With NotifyInferior the focus moves between the canvas and a window inside it, which is
        // not treated as a change for the canvas.
        if (eventPtr->xfocus.detail != NotifyInferior) {
            QoCanvFocusProc(canvasPtr, eventPtr->type == FocusIn);
        }
        break;
    default:
        break;
    }
}

void CanvasCmdDeletedProc(ClientData clientData) {
    QoCanvas *canvasPtr = (QoCanvas *)clientData;
    Qo_Window qowin = canvasPtr->qowin;
    if (qowin != NULL) {
        // Cleared first so that the DestroyNotify handler does not delete the command again. That
        // handler also arranges for the record to be freed.
        canvasPtr->qowin = NULL;
        Qo_DestroyWindow(qowin);
    }
}

void CanvasWorldChanged(ClientData instanceData) {
    QoCanvas *canvasPtr = (QoCanvas *)instanceData;
    Kel_Preserve(instanceData);
    // Reconfiguring items may run scripts, so the canvas and its items are held, and the window is
    // checked afterwards.
    QoCanvWalkBegin(canvasPtr);
    QoCanvReconfigureAll(canvasPtr);
    if (canvasPtr->qowin != NULL) {
        // The items' boxes may have changed, so a different item may now be under the pointer.
        canvasPtr->flags |= REPICK_NEEDED;
        RedrawVisible(canvasPtr);
    }
    QoCanvWalkEnd(canvasPtr);
    Kel_Release(instanceData);
}

QoClassProcs canvasClass = {NULL, CanvasWorldChanged, NULL};

/* canvasx and canvasy: window coordinate to canvas coordinate, aligned to a grid. */
int CanvasCoordCmd(QoCanvas *canvasPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[],
                   bool isX) {
    int screen;
    double grid = 0.0;
    if (Qo_GetPixelsFromObj(interp, canvasPtr->qowin, objv[2], &screen) != KEL_OK) {
        return KEL_ERROR;
    }
    if (objc == 4 &&
        Qo_CanvasGetCoordFromObj(interp, (Qo_Canvas)canvasPtr, objv[3], &grid) != KEL_OK) {
        return KEL_ERROR;
    }
    // Added as doubles, since a large origin plus the distance may not fit an int.
    double value = (double)screen + (isX ? canvasPtr->xOrigin : canvasPtr->yOrigin);
    // Rounds to the nearest grid multiple, and negative values as mirror images: with a grid of
    // 10, 37 becomes 40 and -37 becomes -40. A grid of zero or less leaves the value alone.
    if (grid > 0) {
        if (value >= 0) {
            value = grid * QoCanvInt(0.5 + value / grid);
        } else {
            value = grid * -QoCanvInt(0.5 - value / grid);
        }
    }
    char buf[KEL_DOUBLE_SPACE];
    Kel_PrintDouble(interp, value, buf);
    Kel_SetResult(interp, buf, KEL_VOLATILE);
    return KEL_OK;
}

// Serves both axes by first picking the fields for one of them. Without further words it reports
// the visible fractions; otherwise it computes a new origin and leaves aligning and confining to
// CanvasSetOrigin.
int ViewCmd(QoCanvas *canvasPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[],
            bool isX) {
    Qo_Window qowin = canvasPtr->qowin;
    int inset = canvasPtr->inset;
    int origin = isX ? canvasPtr->xOrigin : canvasPtr->yOrigin;
    int size = isX ? Qo_Width(qowin) : Qo_Height(qowin);
    int region1 = isX ? canvasPtr->scrollX1 : canvasPtr->scrollY1;
    int region2 = isX ? canvasPtr->scrollX2 : canvasPtr->scrollY2;
    int increment = isX ? canvasPtr->xScrollIncrement : canvasPtr->yScrollIncrement;
    if (objc == 2) {
        char buf[64];
        ScrollFractions(origin + inset, origin + size - inset, region1, region2, buf);
        Kel_SetResult(interp, buf, KEL_VOLATILE);
        return KEL_OK;
    }
    double fraction;
    int count;
    double newOrigin;
    switch (Qo_GetScrollInfoObj(interp, objc, objv, &fraction, &count)) {
    case QO_SCROLL_MOVETO:
        // The inset is subtracted so that the chosen point lies just inside the border. For a
        // region of 0 to 999, inset 2 and fraction 0.25, the offset is 250 and the origin 248.
        newOrigin = (double)region1 - inset +
                    QoCanvInt(fraction * ((double)region2 - region1) + 0.5);
        break;
    case QO_SCROLL_PAGES:
        // A page is nine tenths of the inner size, so some of the old view remains: with a size of
        // 204 and inset 2, one page is 180 pixels.
        newOrigin = QoCanvInt(origin + count * 0.9 * (size - 2 * inset));
        break;
    case QO_SCROLL_UNITS:
        // A unit is one scroll increment if there is one, otherwise a tenth of the inner size, 20
        // pixels with the same numbers.
        if (increment > 0) {
            newOrigin = (double)origin + (double)count * increment;
        } else {
            newOrigin = QoCanvInt(origin + count * 0.1 * (size - 2 * inset));
        }
        break;
    default:
        return KEL_ERROR;
    }
    long long value = QoCanvInt(newOrigin);
    if (isX) {
        CanvasSetOrigin(canvasPtr, value, canvasPtr->yOrigin);
    } else {
        CanvasSetOrigin(canvasPtr, canvasPtr->xOrigin, value);
    }
    return KEL_OK;
}

// The mark form records the pointer position and the origin, and dragto scrolls relative to that
// record.
int ScanCmd(QoCanvas *canvasPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *options[] = {"mark", "dragto", NULL};
    // Both forms need at least five words; the exact counts depend on the form and are checked
    // once it is known.
    if (objc < 5) {
        Kel_WrongNumArgs(interp, 2, objv, "mark|dragto x y ?dragGain?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[2], options, "scan option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    if ((index == 0 && objc != 5) || (index == 1 && objc > 6)) {
        Kel_WrongNumArgs(interp, 3, objv, index == 0 ? "x y" : "x y ?gain?");
        return KEL_ERROR;
    }
    int x, y, gain = 10;
    if (Kel_GetIntFromObj(interp, objv[3], &x) != KEL_OK ||
        Kel_GetIntFromObj(interp, objv[4], &y) != KEL_OK ||
        (objc == 6 && Kel_GetIntFromObj(interp, objv[5], &gain) != KEL_OK)) {
        return KEL_ERROR;
    }
    if (index == 0) {
        // Pointer and origin are stored together and dragto does not change them, so each drag is
        // computed from the mark and repeated calls do not add up.
        canvasPtr->scanX = x;
        canvasPtr->scanXOrigin = canvasPtr->xOrigin;
        canvasPtr->scanY = y;
        canvasPtr->scanYOrigin = canvasPtr->yOrigin;
        return KEL_OK;
    }
    /* The gain products in 64 bits, clamped by the origin setter. */
    long long newX =
        (long long)canvasPtr->scanXOrigin - (long long)gain * ((long long)x - canvasPtr->scanX);
    // The picture follows the pointer, multiplied by the gain: marked at 100 with origin 50, a
    // drag to 103 at the default gain of 10 gives 50 - 30 = 20.
    long long newY =
        (long long)canvasPtr->scanYOrigin - (long long)gain * ((long long)y - canvasPtr->scanY);
    CanvasSetOrigin(canvasPtr, newX, newY);
    return KEL_OK;
}

struct SubCommand {
    // The counts include the widget's name and the subcommand, so "canvasx 10" on a canvas has
    // three words.
    int minWords, maxWords; /* maxWords -1: any number */
    // NULL only where two or more words are accepted; the general check for two words has passed
    // by then, so that usage is never printed.
    const char *usage;
};

// Indexed by the position of the name in optionStrings, so both lists and the CANV_ constants must
// keep the same order.
const SubCommand subCommands[] = {
    {4, -1, "tag searchCommand ?arg arg ...?"},        /* addtag */
    {3, -1, "tagOrId ?tagOrId ...?"},                  /* bbox */
    {3, 5, "tagOrId ?sequence? ?command?"},            /* bind */
    {3, 4, "screenx ?gridspacing?"},                   /* canvasx */
    {3, 4, "screeny ?gridspacing?"},                   /* canvasy */
    {3, 3, "option"},                                  /* cget */
    {2, -1, NULL},                                     /* configure */
    {3, -1, "tagOrId ?x y x y ...?"},                  /* coords */
    {3, -1, "type ?arg arg ...?"},                     /* create */
    {4, 5, "tagOrId first ?last?"},                    /* dchars */
    {2, -1, NULL},                                     /* delete */
    {3, 4, "tagOrId ?tagToDelete?"},                   /* dtag */
    {3, -1, "searchCommand ?arg arg ...?"},            /* find */
    {2, 3, "?tagOrId?"},                               /* focus */
    {3, 3, "tagOrId"},                                 /* gettags */
    {4, 4, "tagOrId index"},                           /* icursor */
    {4, 4, "tagOrId string"},                          /* index */
    {5, 5, "tagOrId beforeThis string"},               /* insert */
    {4, 4, "tagOrId option"},                          /* itemcget */
    {3, -1, "tagOrId ?option value ...?"},             /* itemconfigure */
    {3, 4, "tagOrId ?belowThis?"},                     /* lower */
    {5, 5, "tagOrId xAmount yAmount"},                 /* move */
    {2, -1, NULL},                                     /* postscript */
    {3, 4, "tagOrId ?aboveThis?"},                     /* raise */
    {7, 7, "tagOrId xOrigin yOrigin xScale yScale"},   /* scale */
    {2, -1, NULL},                                     /* scan */
    {3, -1, "option ?tagOrId? ?arg?"},                 /* select */
    {3, 3, "tag"},                                     /* type */
    {2, -1, NULL},                                     /* xview */
    {2, -1, NULL},                                     /* yview */
};

int CanvasWidgetCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *optionStrings[] = {
        "addtag",  "bbox",    "bind",     "canvasx",  "canvasy", "cget",       "configure",
        "coords",  "create",  "dchars",   "delete",   "dtag",    "find",       "focus",
        "gettags", "icursor", "index",    "insert",   "itemcget", "itemconfigure", "lower",
        "move",    "postscript", "raise", "scale",    "scan",    "select",     "type",
        "xview",   "yview",   NULL};
    QoCanvas *canvasPtr = (QoCanvas *)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], optionStrings, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    // The counts are checked once here, so the handlers may read the words up to their minimum
    // without testing again.
    const SubCommand &sub = subCommands[index];
    if (objc < sub.minWords || (sub.maxWords >= 0 && objc > sub.maxWords)) {
        Kel_WrongNumArgs(interp, 2, objv, sub.usage);
        return KEL_ERROR;
    }
    // The window may be gone while the command still runs from a script; such a call does nothing
    // and succeeds.
    if (canvasPtr->qowin == NULL) {
        return KEL_OK;
    }
    // A subcommand may run scripts that destroy the canvas or delete items, so both are kept until
    // the command is finished.
    Kel_Preserve(clientData);
    QoCanvWalkBegin(canvasPtr);
    // Filled in by a subcommand that needs a tag search and released once below, whatever path was
    // taken.
    TagSearch *searchPtr = NULL;
    int code = KEL_OK;
    switch (index) {
    case CANV_BIND:
        code = QoCanvBindCmd(canvasPtr, interp, objc, objv, &searchPtr);
        break;
    case CANV_CANVASX:
    case CANV_CANVASY:
        code = CanvasCoordCmd(canvasPtr, interp, objc, objv, index == CANV_CANVASX);
        break;
    case CANV_CGET:
        code = Qo_ConfigureValue(interp, canvasPtr->qowin, configSpecs, (char *)canvasPtr,
                                 Kel_GetString(objv[2]), 0);
        break;
    case CANV_CONFIGURE:
        if (objc == 2) {
            code = Qo_ConfigureInfo(interp, canvasPtr->qowin, configSpecs, (char *)canvasPtr,
                                    NULL, 0);
        } else if (objc == 3) {
            code = Qo_ConfigureInfo(interp, canvasPtr->qowin, configSpecs, (char *)canvasPtr,
                                    Kel_GetString(objv[2]), 0);
        } else {
            // Only the options named in the command are changed; others must not fall back to
            // their defaults.
            code = ConfigureCanvas(interp, canvasPtr, objc - 2, objv + 2, QO_CONFIG_ARGV_ONLY);
        }
        break;
    case CANV_FOCUS:
        code = QoCanvFocusCmd(canvasPtr, interp, objc, objv, &searchPtr);
        break;
    case CANV_POSTSCRIPT:
        code = QoCanvPostscriptCmd(canvasPtr, interp, objc, objv);
        break;
    case CANV_SCAN:
        code = ScanCmd(canvasPtr, interp, objc, objv);
        break;
    case CANV_SELECT:
        code = QoCanvSelectCmd(canvasPtr, interp, objc, objv, &searchPtr);
        break;
    case CANV_XVIEW:
    case CANV_YVIEW:
        code = ViewCmd(canvasPtr, interp, objc, objv, index == CANV_XVIEW);
        break;
    // All remaining subcommands work on items and are told apart by the index.
    default:
        code = QoCanvItemCmd(canvasPtr, interp, index, objc, objv, &searchPtr);
        break;
    }
    // The search goes first, while the items are still kept, then the walk ends, and the canvas is
    // let go last.
    QoTagSearchDestroy(searchPtr);
    QoCanvWalkEnd(canvasPtr);
    Kel_Release(clientData);
    return code;
}

} // namespace

extern "C" {

void Qo_CanvasEventuallyRedraw(Qo_Canvas canvas, int x1, int y1, int x2, int y2) {
    QoCanvas *canvasPtr = (QoCanvas *)canvas;
    Qo_Window qowin = canvasPtr->qowin;
    // Empty rectangles and those wholly outside the view are ignored. Others are recorded uncut,
    // and DisplayCanvas trims them to the view.
    if (qowin == NULL || x1 >= x2 || y1 >= y2 || x2 < canvasPtr->xOrigin ||
        y2 < canvasPtr->yOrigin || x1 >= canvasPtr->xOrigin + Qo_Width(qowin) ||
        y1 >= canvasPtr->yOrigin + Qo_Height(qowin)) {
        return;
    }
    // Damage is one rectangle that grows to enclose each new one: 0 to 10 joined with 90 to 100
    // becomes 0 to 100. BBOX_NOT_EMPTY tells whether the stored edges mean anything.
    if (canvasPtr->flags & BBOX_NOT_EMPTY) {
        if (x1 <= canvasPtr->redrawX1) canvasPtr->redrawX1 = x1;
        if (y1 <= canvasPtr->redrawY1) canvasPtr->redrawY1 = y1;
        if (x2 >= canvasPtr->redrawX2) canvasPtr->redrawX2 = x2;
        if (y2 >= canvasPtr->redrawY2) canvasPtr->redrawY2 = y2;
    } else {
        canvasPtr->redrawX1 = x1;
        canvasPtr->redrawY1 = y1;
        canvasPtr->redrawX2 = x2;
        canvasPtr->redrawY2 = y2;
        canvasPtr->flags |= BBOX_NOT_EMPTY;
    }
    ScheduleDisplay(canvasPtr);
}

// Marks an item for redrawing and adds its box to the damage. A caller that changes an item's box
// should call this before the change as well, as the old place is known only then.
void QoCanvEventuallyRedrawItem(QoCanvas *canvasPtr, Qo_Item *itemPtr) {
    Qo_Window qowin = canvasPtr->qowin;
    if (qowin == NULL) {
        return;
    }
    bool visible = itemPtr->x1 < itemPtr->x2 && itemPtr->y1 < itemPtr->y2 &&
                   itemPtr->x2 >= canvasPtr->xOrigin && itemPtr->y2 >= canvasPtr->yOrigin &&
                   itemPtr->x1 < canvasPtr->xOrigin + Qo_Width(qowin) &&
                   itemPtr->y1 < canvasPtr->yOrigin + Qo_Height(qowin);
    // Always redrawn types go on even when out of view, because their display procedure has to
    // hear about it to unmap a window.
    if (!visible && !(itemPtr->typePtr->alwaysRedraw & QO_ITEM_ALWAYS_REDRAW)) {
        return;
    }
    // The box is added only the first time. While the mark is set, later changes need no merging,
    // since DisplayCanvas adds the final box just before drawing.
    if (!(itemPtr->redraw_flags & FORCE_REDRAW)) {
        if (canvasPtr->flags & BBOX_NOT_EMPTY) {
            if (itemPtr->x1 <= canvasPtr->redrawX1) canvasPtr->redrawX1 = itemPtr->x1;
            if (itemPtr->y1 <= canvasPtr->redrawY1) canvasPtr->redrawY1 = itemPtr->y1;
            if (itemPtr->x2 >= canvasPtr->redrawX2) canvasPtr->redrawX2 = itemPtr->x2;
            if (itemPtr->y2 >= canvasPtr->redrawY2) canvasPtr->redrawY2 = itemPtr->y2;
        } else {
            canvasPtr->redrawX1 = itemPtr->x1;
            canvasPtr->redrawY1 = itemPtr->y1;
            canvasPtr->redrawX2 = itemPtr->x2;
            canvasPtr->redrawY2 = itemPtr->y2;
            canvasPtr->flags |= BBOX_NOT_EMPTY;
        }
        itemPtr->redraw_flags |= FORCE_REDRAW;
    }
    ScheduleDisplay(canvasPtr);
}

// Only sets the flag. The pick happens in the next DisplayCanvas that finds the canvas mapped, so
// the caller must see to a redraw if none is due.
void QoCanvRequestRepick(QoCanvas *canvasPtr) {
    canvasPtr->flags |= REPICK_NEEDED;
}

void QoCanvRedrawBorders(QoCanvas *canvasPtr) {
    canvasPtr->flags |= REDRAW_BORDERS;
    // May be called after the window is gone, when no display may be queued any more.
    if (canvasPtr->qowin != NULL) {
        ScheduleDisplay(canvasPtr);
    }
}

int Qo_CanvasObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    Qo_Window mainWin = (Qo_Window)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "pathName ?options?");
        return KEL_ERROR;
    }
    // Comes before any canvas exists, so that the item types are in place when items are created.
    QoCanvLinkTypes();
    Qo_Window qowin = Qo_CreateWindowFromPath(interp, mainWin, Kel_GetString(objv[1]), NULL);
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    QoCanvas *canvasPtr = (QoCanvas *)ckalloc(sizeof(QoCanvas));
    // Zeroed so that list heads, flags, option pointers and scroll fields start empty;
    // ConfigureCanvas and DestroyCanvas both test these fields.
    memset(canvasPtr, 0, sizeof(*canvasPtr));
    canvasPtr->qowin = qowin;
    canvasPtr->display = Qo_Display(qowin);
    canvasPtr->interp = interp;
    // The token is kept so that the command can be deleted along with the window, even if it has
    // been renamed.
    canvasPtr->widgetCmd =
        Kel_CreateObjCommand(interp, Qo_PathName(qowin), CanvasWidgetCmd,
                             (ClientData)canvasPtr, CanvasCmdDeletedProc);
    canvasPtr->textInfo.selectFirst = -1;
    canvasPtr->textInfo.selectLast = -1;
    canvasPtr->nextId = 1;
    canvasPtr->canvas_state = QO_STATE_NORMAL;
    // Starts as if the pointer had left the canvas, until a real event is recorded.
    canvasPtr->pickEvent.type = LeaveNotify;
    // Taken from the screen's size in pixels and millimetres: 1920 pixels over 480 mm gives 4.
    canvasPtr->pixelsPerMM = (double)WidthOfScreen(Qo_Screen(qowin)) /
                             (double)WidthMMOfScreen(Qo_Screen(qowin));
    canvasPtr->pixmapGC = None;
    Kel_InitHashTable(&canvasPtr->idTable, KEL_ONE_WORD_KEYS);
    Qo_SetClass(qowin, "Canvas");
    QoSetClassProcs(qowin, &canvasClass, (ClientData)canvasPtr);
    // StructureNotifyMask is what delivers DestroyNotify, on which all cleanup depends, so the
    // handler must be in place before configuring can fail.
    Qo_CreateEventHandler(qowin, ExposureMask | StructureNotifyMask | FocusChangeMask,
                          CanvasEventProc, (ClientData)canvasPtr);
    Qo_CreateEventHandler(qowin,
                          KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                              EnterWindowMask | LeaveWindowMask | PointerMotionMask |
                              VirtualEventMask,
                          QoCanvBindProc, (ClientData)canvasPtr);
    QoCanvSelInit(canvasPtr);
    if (ConfigureCanvas(interp, canvasPtr, objc - 2, objv + 2, 0) != KEL_OK) {
        // Destroying the window is enough: its DestroyNotify deletes the command and has the
        // record freed, so it must not be freed here too.
        Qo_DestroyWindow(qowin);
        return KEL_ERROR;
    }
    Kel_SetResult(interp, Qo_PathName(qowin), KEL_VOLATILE);
    return KEL_OK;
}

} // extern "C"
