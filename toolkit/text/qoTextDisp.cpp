/* Redisplay of the text widget: the list of display lines kept up to date, lines moved by
 * scrolling the window, changed lines drawn through a pixmap with their 3-D backgrounds. */
#include "qoTextDisp.h"
#include "qoColorInt.h"
#include "qoDrawInt.h"

#include <climits>
#include <cstring>

namespace {

void DisplayText(ClientData clientData);

// Each undisplayProc runs while its chunk and the line are still whole, before the style and the
// memory go. The next pointer is read first because the chunk holding it is freed.
void FreeOneLine(QoText *textPtr, QoTextDLine *dlPtr) {
    for (QoTextDispChunk *chunkPtr = dlPtr->chunkPtr; chunkPtr != NULL;) {
        QoTextDispChunk *nextPtr = chunkPtr->nextPtr;
        if (chunkPtr->undisplayProc != NULL) {
            chunkPtr->undisplayProc(textPtr, chunkPtr);
        }
        QoTextFreeStyle(textPtr, chunkPtr->stylePtr);
        Kel_Free((char *)chunkPtr);
        chunkPtr = nextPtr;
    }
    Kel_Free((char *)dlPtr);
}

// Frees the lines that QoTextFreeDLines parked while displayDepth was above 0. Each line is taken
// off the list before it is freed, so the list head stays valid if an undisplayProc gets back into
// this code.
void FreeDoomed(QoText *textPtr) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    while (dInfoPtr->doomedPtr != NULL) {
        QoTextDLine *dlPtr = dInfoPtr->doomedPtr;
        dInfoPtr->doomedPtr = dlPtr->nextPtr;
        FreeOneLine(textPtr, dlPtr);
    }
}

// The list is detached first and then passed with unlink 0, because these lines are no longer in
// dLinePtr. Going through QoTextFreeDLines parks them while a display or layout runs, and it also
// sets dLinesInvalidated even when the list is empty.
void FreeRecycled(QoText *textPtr) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    QoTextDLine *dlPtr = dInfoPtr->recycledPtr;
    dInfoPtr->recycledPtr = NULL;
    QoTextFreeDLines(textPtr, dlPtr, NULL, 0);
}

/* A new line that draws exactly as a dropped one did at the same place is already shown. */
void Recycle(QoText *textPtr, QoTextDLine *dlPtr) {
    for (QoTextDLine *oldPtr = textPtr->dInfoPtr->recycledPtr; oldPtr != NULL;
         oldPtr = oldPtr->nextPtr) {
        // The old line must stand where the new one will and have the same measures and chunks.
        // Bordered lines are left out because their bevels also depend on the lines above and
        // below, which this test does not look at.
        if (oldPtr->oldY == dlPtr->y && oldPtr->height == dlPtr->height &&
            oldPtr->baseline == dlPtr->baseline && oldPtr->spaceAbove == dlPtr->spaceAbove &&
            oldPtr->spaceBelow == dlPtr->spaceBelow && !(dlPtr->flags & QO_TEXT_HAS_3D_BORDER) &&
            QoTextSameChunks(oldPtr->chunkPtr, dlPtr->chunkPtr)) {
            // oldY is the place in the window where a line's pixels now stand, or -1 when it has
            // to be drawn. Making it equal to y lets DisplayText skip the line, and -1 on the old
            // line keeps it from matching a second new line.
            dlPtr->oldY = dlPtr->y;
            oldPtr->oldY = -1;
            return;
        }
    }
}

// Values pile up as list elements in a global variable, which DisplayText empties at the start of
// a pass, so the variable traces what one pass laid out or drew.
void AppendDebug(QoText *textPtr, const char *var, const char *value) {
    Kel_SetVar2(textPtr->interp, var, NULL, value,
                KEL_GLOBAL_ONLY | KEL_APPEND_VALUE | KEL_LIST_ELEMENT);
}

void AppendDebugIndex(QoText *textPtr, const char *var, QoTextIndex *indexPtr) {
    char buffer[QO_TEXT_INDEX_SPACE];
    QoTextPrintIndex(indexPtr, buffer);
    AppendDebug(textPtr, var, buffer);
}

// Only what shows in the background is compared. Styles that differ in font or foreground count as
// equal here, which lets neighbouring chunks be filled and bevelled as one run.
int SameBackground(QoTextStyle *s1, QoTextStyle *s2) {
    QoTextStyleValues *a = s1->sValuePtr, *b = s2->sValuePtr;
    return a->border == b->border && a->borderWidth == b->borderWidth &&
           a->relief == b->relief && a->bgStipple == b->bgStipple;
}

/* The right edge of a chunk for backgrounds: the last chunk reaches at least to limit. */
int ChunkRight(QoTextDispChunk *chunkPtr, int limit) {
    int right = chunkPtr->x + chunkPtr->width;
    // A last chunk with x 40 and width 30 ends at 200 when limit is 200, while the same chunk with
    // a follower ends at 70. A last chunk that already passes limit keeps its own edge.
    if (chunkPtr->nextPtr == NULL && right < limit) {
        right = limit;
    }
    return right;
}

/* The bevels along the top (top != 0) or bottom edge of a line, against the line above or
 * below: where the neighbour has another background the edge shows. */
void LineEdge(QoText *textPtr, QoTextDLine *dlPtr, QoTextDLine *otherPtr, Drawable pixmap,
              int xOffset, int maxX, int top) {
    Qo_Window qowin = textPtr->qowin;
    QoTextDispChunk *chunkPtr = dlPtr->chunkPtr, *chunkPtr2 = NULL, *nextPtr2 = NULL;
    // Two chunk lists are walked side by side by x: rightX ends the current chunk of this line,
    // rightX2 the current chunk of the neighbour. leftX is where the edge not yet drawn begins,
    // and leftXIn gives the slant of its left end. The neighbour's last chunk counts as endless,
    // as its background runs on to the right.
    int leftX = 0, leftXIn = top ? 1 : 0;
    int rightX = ChunkRight(chunkPtr, maxX), rightX2 = INT_MAX;
    if (otherPtr != NULL && otherPtr->chunkPtr != NULL) {
        chunkPtr2 = otherPtr->chunkPtr;
        nextPtr2 = chunkPtr2->nextPtr;
        rightX2 = nextPtr2 == NULL ? INT_MAX : chunkPtr2->x + chunkPtr2->width;
        // Chunks of the neighbour that end at or before 0 take no part in the edge.
        while (rightX2 <= leftX && chunkPtr2 != NULL) {
            chunkPtr2 = nextPtr2;
            if (chunkPtr2 == NULL) {
                break;
            }
            nextPtr2 = chunkPtr2->nextPtr;
            rightX2 = nextPtr2 == NULL ? INT_MAX : chunkPtr2->x + chunkPtr2->width;
        }
    }
    while (leftX < maxX) {
        // With the same background on both sides the two lines look like one raised or sunken
        // area, so no bevel is drawn between them.
        int matchLeft = chunkPtr2 != NULL && SameBackground(chunkPtr2->stylePtr, chunkPtr->stylePtr);
        QoTextStyleValues *sv = chunkPtr->stylePtr->sValuePtr;
        int bw = sv->borderWidth;
        // The bevel band lies inside the line: with height 20 and border width 2 the bottom band
        // starts at 18.
        int y = top ? 0 : dlPtr->height - bw;
        if (rightX <= rightX2) {
            // This line's chunk ends first, or both end together. If the next chunk has the same
            // background, leftX stays where it is, so that one bevel later covers the whole run.
            if (chunkPtr->nextPtr == NULL ||
                !SameBackground(chunkPtr->stylePtr, chunkPtr->nextPtr->stylePtr)) {
                if (!matchLeft && sv->relief != QO_RELIEF_FLAT) {
                    Qo_3DHorizontalBevel(qowin, pixmap, sv->border, leftX + xOffset, y,
                                         rightX - leftX, bw, leftXIn, top ? 1 : 0, top ? 1 : 0,
                                         sv->relief);
                }
                leftX = rightX;
                leftXIn = top ? 1 : 0;
                // Both chunks end at the same x, so the neighbour must advance too. Otherwise it
                // would be compared with a chunk it does not touch.
                if (rightX == rightX2 && chunkPtr2 != NULL) {
                    goto nextChunk2;
                }
            }
            chunkPtr = chunkPtr->nextPtr;
            if (chunkPtr == NULL) {
                break;
            }
            rightX = ChunkRight(chunkPtr, maxX);
            continue;
        }
        {
            // The neighbour's chunk ends inside this one. Only a change between matching and not
            // matching needs work here; if both sides match or neither does, the edge simply goes
            // on.
            int matchRight =
                nextPtr2 != NULL && SameBackground(nextPtr2->stylePtr, chunkPtr->stylePtr);
            // The edge starts here and needs a corner. With rightX2 50 and border width 2, the
            // short vertical piece covers 48 to 50 and the horizontal edge drawn later starts at
            // 48.
            if (matchLeft && !matchRight) {
                if (sv->relief != QO_RELIEF_FLAT) {
                    Qo_3DVerticalBevel(qowin, pixmap, sv->border, rightX2 - bw + xOffset, y, bw,
                                       bw, 0, sv->relief);
                }
                leftX = rightX2 - bw;
                leftXIn = top ? 0 : 1;
            } else if (!matchLeft && matchRight && sv->relief != QO_RELIEF_FLAT) {
                // The edge ends here. With leftX 10, rightX2 50 and border width 2, the corner
                // piece covers 50 to 52 and the horizontal bevel runs from 10 to 52. leftX can
                // stay, since the next neighbour chunk matches and nothing is drawn until a later
                // step moves it.
                Qo_3DVerticalBevel(qowin, pixmap, sv->border, rightX2 + xOffset, y, bw, bw, 1,
                                   sv->relief);
                Qo_3DHorizontalBevel(qowin, pixmap, sv->border, leftX + xOffset, y,
                                     rightX2 + bw - leftX, bw, leftXIn, top ? 0 : 1, top ? 1 : 0,
                                     sv->relief);
            }
        }
    nextChunk2:
        chunkPtr2 = nextPtr2;
        if (chunkPtr2 == NULL) {
            rightX2 = INT_MAX;
        } else {
            nextPtr2 = chunkPtr2->nextPtr;
            rightX2 = nextPtr2 == NULL ? INT_MAX : chunkPtr2->x + chunkPtr2->width;
        }
    }
}

void DisplayLineBackground(QoText *textPtr, QoTextDLine *dlPtr, QoTextDLine *prevPtr,
                           Drawable pixmap) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    Qo_Window qowin = textPtr->qowin;
    // Chunk positions count from the start of the unscrolled line. With x 5, maxX 205 and a scroll
    // of 30 pixels, xOffset is -25 and the right limit in line coordinates becomes 230.
    int xOffset = dInfoPtr->x - dInfoPtr->curPixelOffset;
    int maxX = dInfoPtr->maxX - dInfoPtr->x + dInfoPtr->curPixelOffset;
    int leftX = 0;
    for (QoTextDispChunk *chunkPtr = dlPtr->chunkPtr; chunkPtr != NULL && leftX < maxX;
         chunkPtr = chunkPtr->nextPtr) {
        // leftX is not moved here, so the fill that ends the run starts at the run's first chunk
        // and there are no inner vertical bevels.
        if (chunkPtr->nextPtr != NULL &&
            SameBackground(chunkPtr->nextPtr->stylePtr, chunkPtr->stylePtr)) {
            continue;
        }
        QoTextStyleValues *sv = chunkPtr->stylePtr->sValuePtr;
        int rightX = ChunkRight(chunkPtr, maxX);
        // Without a bgGC the widget's own background, filled in by DisplayDLine, shows through.
        // leftX still moves on below, so the next run starts in the right place.
        if (chunkPtr->stylePtr->bgGC != None && rightX > leftX) {
            XFillRectangle(textPtr->display, pixmap, chunkPtr->stylePtr->bgGC, leftX + xOffset, 0,
                           (unsigned)(rightX - leftX), (unsigned)dlPtr->height);
            if (sv->relief != QO_RELIEF_FLAT) {
                Qo_3DVerticalBevel(qowin, pixmap, sv->border, leftX + xOffset, 0, sv->borderWidth,
                                   dlPtr->height, 1, sv->relief);
                Qo_3DVerticalBevel(qowin, pixmap, sv->border, rightX - sv->borderWidth + xOffset,
                                   0, sv->borderWidth, dlPtr->height, 0, sv->relief);
            }
        }
        leftX = rightX;
    }
    // The horizontal edges come after every fill of the line, or a fill would paint over them. The
    // lines above and below are passed because they decide where an edge shows.
    LineEdge(textPtr, dlPtr, prevPtr, pixmap, xOffset, maxX, 1);
    LineEdge(textPtr, dlPtr, dlPtr->nextPtr, pixmap, xOffset, maxX, 0);
}

// Builds the line in the pixmap with its top at 0 and copies it to the window in one step at the
// end, so half-drawn states stay off the screen. prevPtr is the line above, or NULL for the first
// line, and is used for the top bevels.
void DisplayDLine(QoText *textPtr, QoTextDLine *dlPtr, QoTextDLine *prevPtr, Pixmap pixmap) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    Display *display = textPtr->display;
    if (dlPtr->chunkPtr == NULL) {
        return;
    }
    // The pixmap is shared by all lines of a pass, so what the previous line left in it must be
    // covered first.
    Qo_Fill3DRectangle(textPtr->qowin, pixmap, textPtr->border, 0, 0, Qo_Width(textPtr->qowin),
                       dlPtr->height, 0, QO_RELIEF_FLAT);
    DisplayLineBackground(textPtr, dlPtr, prevPtr, pixmap);
    // Chunks get the area without the spacing. With height 20, 3 above, 2 below and baseline 14,
    // they see y 3, height 15 and baseline 11. screenY is the same top edge in window coordinates.
    int y = dlPtr->spaceAbove;
    int height = dlPtr->height - dlPtr->spaceAbove - dlPtr->spaceBelow;
    int baseline = dlPtr->baseline - dlPtr->spaceAbove;
    int screenY = dlPtr->y + dlPtr->spaceAbove;
    int xOffset = dInfoPtr->x - dInfoPtr->curPixelOffset;
    // The insertion cursor is drawn before the other chunks so that it lies beneath the text. It
    // is left out unless the widget's state is normal.
    if (textPtr->state == QO_STATE_NORMAL) {
        for (QoTextDispChunk *chunkPtr = dlPtr->chunkPtr; chunkPtr != NULL;
             chunkPtr = chunkPtr->nextPtr) {
            if (chunkPtr->displayProc == QoTextInsertDisplayProc) {
                chunkPtr->displayProc(chunkPtr, chunkPtr->x + xOffset, y, height, baseline,
                                      display, pixmap, screenY);
            }
        }
    }
    for (QoTextDispChunk *chunkPtr = dlPtr->chunkPtr; chunkPtr != NULL;
         chunkPtr = chunkPtr->nextPtr) {
        if (chunkPtr->displayProc == NULL || chunkPtr->displayProc == QoTextInsertDisplayProc) {
            continue;
        }
        // The sum is made in a wider type because chunk positions in a long line and a large
        // scroll offset need not fit an int together.
        long long x = (long long)chunkPtr->x + xOffset;
        if (x + chunkPtr->width <= dInfoPtr->x || x >= dInfoPtr->maxX) {
            // A chunk out of view is still called, with an x that puts it wholly to the left: one
            // of width 40 gets -40. Its displayProc thus learns on each draw that the chunk is not
            // visible.
            chunkPtr->displayProc(chunkPtr, -chunkPtr->width, y, height, baseline, display,
                                  pixmap, screenY);
        } else {
            chunkPtr->displayProc(chunkPtr, (int)x, y, height, baseline, display, pixmap,
                                  screenY);
        }
        // A displayProc may have dropped lines, this one included. The half-built pixmap is then
        // not copied, and DisplayText sees the same condition and ends its pass.
        if (dInfoPtr->dLinesInvalidated || textPtr->qowin == NULL) {
            return;
        }
    }
    int copyHeight = dlPtr->height;
    // The last line may reach past the text area. With y 90, height 20 and maxY 100 only 10 rows
    // are copied, which keeps the padding and border below intact.
    if (dlPtr->y + copyHeight > dInfoPtr->maxY) {
        copyHeight = dInfoPtr->maxY - dlPtr->y;
    }
    XCopyArea(display, pixmap, Qo_WindowId(textPtr->qowin), dInfoPtr->copyGC, dInfoPtr->x, 0,
              (unsigned)(dInfoPtr->maxX - dInfoPtr->x), (unsigned)copyHeight, dInfoPtr->x,
              dlPtr->y);
}

void DrawBorders(QoText *textPtr) {
    Qo_Window qowin = textPtr->qowin;
    Drawable win = Qo_WindowId(qowin);
    int hw = textPtr->highlightWidth, bw = textPtr->borderWidth;
    int width = Qo_Width(qowin), height = Qo_Height(qowin);
    Qo_Draw3DRectangle(qowin, win, textPtr->border, hw, hw, width - 2 * hw, height - 2 * hw, bw,
                       textPtr->relief);
    if (hw > 0) {
        GC bgGC = Qo_GCForColor(textPtr->highlightBgColorPtr, win);
        // Without the focus both colours of the highlight ring are the background colour, which
        // wipes out a ring drawn earlier.
        GC fgGC = (textPtr->flags & QO_TEXT_GOT_FOCUS)
                      ? Qo_GCForColor(textPtr->highlightColorPtr, win)
                      : bgGC;
        QopDrawHighlightBorder(qowin, fgGC, bgGC, hw, win);
    }
    int inset = hw + bw;
    int innerW = width - 2 * inset, innerH = height - 2 * inset;
    if (innerW <= 0 || innerH <= 0) {
        return;
    }
    int px = textPtr->padX, py = textPtr->padY;
    // The four strips of padding overlap in the corners, which does no harm as they have one
    // colour. They must be painted here because DisplayDLine copies only what lies between x and
    // maxX.
    Qo_Fill3DRectangle(qowin, win, textPtr->border, inset, inset, innerW, py, 0, QO_RELIEF_FLAT);
    Qo_Fill3DRectangle(qowin, win, textPtr->border, inset, height - inset - py, innerW, py, 0,
                       QO_RELIEF_FLAT);
    Qo_Fill3DRectangle(qowin, win, textPtr->border, inset, inset, px, innerH, 0, QO_RELIEF_FLAT);
    Qo_Fill3DRectangle(qowin, win, textPtr->border, width - inset - px, inset, px, innerH, 0,
                       QO_RELIEF_FLAT);
}

/* Moves runs of lines whose place changed by scrolling the window. */
void ScrollMovedLines(QoText *textPtr) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    for (QoTextDLine *dlPtr = dInfoPtr->dLinePtr; dlPtr != NULL; dlPtr = dlPtr->nextPtr) {
        // Lines with embedded windows are drawn afresh when they move, so that their chunks'
        // displayProc is called with the new place. Copying pixels would not do that.
        if ((dlPtr->flags & QO_TEXT_HAS_WINDOWS) && dlPtr->oldY != dlPtr->y) {
            dlPtr->oldY = -1;
        }
    }
    for (QoTextDLine *dlPtr = dInfoPtr->dLinePtr; dlPtr != NULL; dlPtr = dlPtr->nextPtr) {
        // Lines already due for drawing, or in place, need no move. A line that was cut off at the
        // bottom has no complete pixels to copy, so it is drawn instead.
        if (dlPtr->oldY == -1 || dlPtr->y == dlPtr->oldY ||
            dlPtr->oldY + dlPtr->height > dInfoPtr->maxY) {
            continue;
        }
        int offset = dlPtr->y - dlPtr->oldY;
        int height = dlPtr->height, y = dlPtr->y;
        QoTextDLine *dlPtr2;
        // Following lines that moved by the same distance join the run, so one copy serves them
        // all. The first line that breaks the pattern is left in dlPtr2 and ends the run.
        for (dlPtr2 = dlPtr->nextPtr; dlPtr2 != NULL; dlPtr2 = dlPtr2->nextPtr) {
            if (dlPtr2->oldY == -1 || dlPtr2->oldY + offset != dlPtr2->y ||
                dlPtr2->oldY + dlPtr2->height > dInfoPtr->maxY) {
                break;
            }
            height += dlPtr2->height;
        }
        if (y + height > dInfoPtr->maxY) {
            height = dInfoPtr->maxY - y;
        }
        // The old place is saved now because the loop below overwrites oldY. That loop marks the
        // run as shown and leaves dlPtr on its last line, so the outer loop continues behind the
        // run.
        int oldY = dlPtr->oldY;
        while (1) {
            dlPtr->oldY = dlPtr->y;
            if (dlPtr->nextPtr == dlPtr2) {
                break;
            }
            dlPtr = dlPtr->nextPtr;
        }
        /* Lines below that the copy lands on must be drawn again. */
        for (QoTextDLine *p = dlPtr2; p != NULL; p = p->nextPtr) {
            if (p->oldY != -1 && p->oldY + p->height > y && p->oldY < y + height) {
                p->oldY = -1;
            }
        }
        if (height <= 0) {
            continue;
        }
        /* The window scroll keeps its results inside the rectangle it moves: the rectangle
         * spans the lines' old and new places, and what it uncovers comes back as damage. */
        int top = oldY < y ? oldY : y;
        int span = height + (oldY < y ? y - oldY : oldY - y);
        QoRegion damageRgn = QoCreateRegion();
        if (QoScrollWindow(textPtr->qowin, dInfoPtr->scrollGC, dInfoPtr->x, top,
                           dInfoPtr->maxX - dInfoPtr->x, span, 0, y - oldY, damageRgn)) {
            XRectangle box = {0, 0, 0, 0};
            QoClipBox(damageRgn, &box);
            // This must follow the update of oldY above, since it puts -1 back on lines whose new
            // place is damaged, even lines just moved. The box may be larger than the damage,
            // which costs some extra drawing but misses nothing.
            QoTextInvalidateRegion(textPtr, box.x, box.y, box.width, box.height);
        }
        QoDestroyRegion(damageRgn);
    }
}

// The idle callback queued by QoTextScheduleRedisplay. It works in a fixed order: pick, layout,
// scroll, borders, changed lines, the area below the text, scrollbars. Each step relies on the
// places and oldY values the earlier ones left.
void DisplayText(ClientData clientData) {
    QoText *textPtr = (QoText *)clientData;
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    if (textPtr->qowin == NULL || dInfoPtr == NULL) {
        return;
    }
    Kel_Interp *interp = textPtr->interp;
    Kel_Preserve((ClientData)interp);
    Kel_Preserve((ClientData)textPtr);
    // While the depth is above 0, dropped lines go to the doomed list instead of being freed, so
    // line pointers held during the pass stay readable. The matching decrement is at the end
    // label, which is why later exits jump there.
    dInfoPtr->displayDepth++;
    if (qoTextDebug) {
        Kel_SetVar(interp, "qo_textRelayout", "", KEL_GLOBAL_ONLY);
    }
    Qo_Window qowin = textPtr->qowin;
    // With nothing to draw on, the layout is still brought up to date, because the scrollbars
    // report from it.
    if (!Qo_IsMapped(qowin) || dInfoPtr->maxX <= dInfoPtr->x || dInfoPtr->maxY <= dInfoPtr->y) {
        QoTextUpdateDisplayInfo(textPtr);
        dInfoPtr->flags &= ~QO_TEXT_REDRAW_PENDING;
        if (dInfoPtr->layoutAbandoned) {
            QoTextScheduleRedisplay(textPtr, QO_TEXT_DINFO_OUT_OF_DATE);
            goto end;
        }
        goto doScrollbars;
    }
    if (qoTextDebug) {
        Kel_SetVar(interp, "qo_textRedraw", "", KEL_GLOBAL_ONLY);
    }
    // The flag is cleared before the call, so a pick that asks for another one causes a further
    // round. Picking may also destroy the window, hence the test after each round.
    while (dInfoPtr->flags & QO_TEXT_REPICK_NEEDED) {
        dInfoPtr->flags &= ~QO_TEXT_REPICK_NEEDED;
        QoTextPickCurrent(textPtr, &textPtr->pickEvent);
        if (textPtr->qowin == NULL) {
            goto end;
        }
    }
    QoTextUpdateDisplayInfo(textPtr);
    // Layout frees lines itself and so sets this flag. Clearing it after the layout makes it mean,
    // from here on, that lines were dropped while drawing.
    dInfoPtr->dLinesInvalidated = 0;
    if (textPtr->qowin == NULL) {
        goto end;
    }
    if (dInfoPtr->layoutAbandoned) {
        // The pending bit has to go first, or the schedule call would set flags without queueing a
        // new idle call. The out-of-date flag is passed again because the abandoned layout had
        // already cleared it.
        dInfoPtr->flags &= ~QO_TEXT_REDRAW_PENDING;
        QoTextScheduleRedisplay(textPtr, QO_TEXT_DINFO_OUT_OF_DATE);
        goto end;
    }
    ScrollMovedLines(textPtr);
    // Up to this point new requests just add their flags to the running pass. From here on they
    // queue another one, since the steps they need may already be over.
    dInfoPtr->flags &= ~QO_TEXT_REDRAW_PENDING;
    if (dInfoPtr->flags & QO_TEXT_REDRAW_BORDERS) {
        if (qoTextDebug) {
            AppendDebug(textPtr, "qo_textRedraw", "borders");
        }
        DrawBorders(textPtr);
        dInfoPtr->flags &= ~QO_TEXT_REDRAW_BORDERS;
    }
    {
        // One pixmap, as tall as the tallest line to be drawn, serves the whole pass. If each line
        // is already in place maxHeight stays -1 and no pixmap is made.
        int maxHeight = -1;
        for (QoTextDLine *dlPtr = dInfoPtr->dLinePtr; dlPtr != NULL; dlPtr = dlPtr->nextPtr) {
            if (dlPtr->oldY != dlPtr->y && dlPtr->height > maxHeight) {
                maxHeight = dlPtr->height;
            }
        }
        if (maxHeight > dInfoPtr->maxY) {
            maxHeight = dInfoPtr->maxY;
        }
        if (maxHeight > 0) {
            Display *display = textPtr->display;
            Pixmap pixmap = Qo_GetPixmap(display, Qo_WindowId(qowin), Qo_Width(qowin), maxHeight,
                                         Qo_Depth(qowin));
            QoTextDLine *prevPtr = NULL;
            // prevPtr moves in the loop's step expression, so it follows the list even when a line
            // is skipped. A drawn line thus compares its top edge with its true neighbour.
            for (QoTextDLine *dlPtr = dInfoPtr->dLinePtr;
                 dlPtr != NULL && dlPtr->y < dInfoPtr->maxY;
                 prevPtr = dlPtr, dlPtr = dlPtr->nextPtr) {
                if (dlPtr->chunkPtr == NULL || dlPtr->oldY == dlPtr->y) {
                    continue;
                }
                if (qoTextDebug) {
                    AppendDebugIndex(textPtr, "qo_textRedraw", &dlPtr->index);
                }
                DisplayDLine(textPtr, dlPtr, prevPtr, pixmap);
                // The walk cannot go on over a list that changed under it. The lines not reached
                // keep their oldY, so a later pass still finds them to be drawn.
                if (dInfoPtr->dLinesInvalidated || textPtr->qowin == NULL) {
                    Qo_FreePixmap(display, pixmap);
                    goto end;
                }
                dlPtr->oldY = dlPtr->y;
                dlPtr->flags &= ~QO_TEXT_NEW_LAYOUT;
            }
            Qo_FreePixmap(display, pixmap);
        }
    }
    {
        // topOfEof is how far down old contents may still show below the text. If lines used to
        // end at 180 and now end at 120, the band from 120 to 180 is filled and topOfEof becomes
        // 120. When the text grew there is nothing to clear.
        if (dInfoPtr->topOfEof > dInfoPtr->maxY) {
            dInfoPtr->topOfEof = dInfoPtr->maxY;
        }
        int bottomY = dInfoPtr->y;
        for (QoTextDLine *dlPtr = dInfoPtr->dLinePtr; dlPtr != NULL; dlPtr = dlPtr->nextPtr) {
            bottomY = dlPtr->y + dlPtr->height;
        }
        if (bottomY < dInfoPtr->topOfEof) {
            if (qoTextDebug) {
                AppendDebug(textPtr, "qo_textRedraw", "eof");
            }
            int left = dInfoPtr->x - textPtr->padX;
            Qo_Fill3DRectangle(qowin, Qo_WindowId(qowin), textPtr->border, left, bottomY,
                               dInfoPtr->maxX - left, dInfoPtr->topOfEof - bottomY, 0,
                               QO_RELIEF_FLAT);
        }
        dInfoPtr->topOfEof = bottomY;
    }
doScrollbars:
    if (textPtr->flags & QO_TEXT_UPDATE_SCROLLBARS) {
        // Cleared before the call so that a request made during the update is kept.
        textPtr->flags &= ~QO_TEXT_UPDATE_SCROLLBARS;
        QoTextUpdateScrollbars(textPtr);
    }
end:
    dInfoPtr->displayDepth--;
    // Display and layout can be nested, so lines are freed when the outermost of them ends.
    if (dInfoPtr->displayDepth == 0) {
        FreeDoomed(textPtr);
    }
    Kel_Release((ClientData)textPtr);
    Kel_Release((ClientData)interp);
}

} // namespace

extern "C" {

// Many requests share one idle call: the first queues DisplayText and the others add their flags
// to it. Callers can therefore schedule first and change the line list afterwards.
void QoTextScheduleRedisplay(QoText *textPtr, int flags) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    if (dInfoPtr == NULL) {
        return;
    }
    if (!(dInfoPtr->flags & QO_TEXT_REDRAW_PENDING)) {
        Kel_DoWhenIdle(DisplayText, (ClientData)textPtr);
    }
    dInfoPtr->flags |= flags | QO_TEXT_REDRAW_PENDING;
}

void QoTextCreateDInfo(QoText *textPtr) {
    QoTextDInfo *dInfoPtr = (QoTextDInfo *)Kel_Alloc(sizeof(QoTextDInfo));
    memset(dInfoPtr, 0, sizeof(QoTextDInfo));
    // The key is the whole style value struct counted in ints, so its size must be a multiple of
    // an int.
    Kel_InitHashTable(&dInfoPtr->styleTable, (int)(sizeof(QoTextStyleValues) / sizeof(int)));
    XGCValues gcValues;
    // Scrolling copies from the window itself, where the source may be covered, so this GC asks
    // for exposure events. copyGC stays None until QoTextRelayoutWindow makes it.
    gcValues.graphics_exposures = True;
    dInfoPtr->copyGC = None;
    dInfoPtr->scrollGC = Qo_GetGC(textPtr->qowin, GCGraphicsExposures, &gcValues);
    dInfoPtr->xScrollFirst = dInfoPtr->xScrollLast = -1;
    dInfoPtr->yScrollFirst = dInfoPtr->yScrollLast = -1;
    // Marks the empty list as stale without queueing a redisplay, so the first
    // QoTextUpdateDisplayInfo builds it.
    dInfoPtr->flags = QO_TEXT_DINFO_OUT_OF_DATE;
    textPtr->dInfoPtr = dInfoPtr;
}

void QoTextFreeDInfo(QoText *textPtr) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    if (dInfoPtr == NULL) {
        return;
    }
    // With the depth at 0 the lines below are freed at once instead of being parked. The doomed
    // list is then emptied for lines parked earlier.
    dInfoPtr->displayDepth = 0;
    QoTextFreeDLines(textPtr, dInfoPtr->dLinePtr, NULL, 1);
    FreeRecycled(textPtr);
    FreeDoomed(textPtr);
    // Freeing lines gives back their styles, so the style table has to outlive them.
    Kel_DeleteHashTable(&dInfoPtr->styleTable);
    if (dInfoPtr->copyGC != None) {
        Qo_FreeGC(textPtr->display, dInfoPtr->copyGC);
    }
    Qo_FreeGC(textPtr->display, dInfoPtr->scrollGC);
    // A queued DisplayText would otherwise run later with this textPtr.
    if (dInfoPtr->flags & QO_TEXT_REDRAW_PENDING) {
        Kel_CancelIdleCall(DisplayText, (ClientData)textPtr);
    }
    Kel_Free((char *)dInfoPtr);
    textPtr->dInfoPtr = NULL;
}

// Drops the lines from firstPtr up to, but not including, lastPtr; a NULL lastPtr means to the
// end. unlink must be nonzero for lines in dLinePtr and 0 for lines outside it, such as new or
// recycled ones.
void QoTextFreeDLines(QoText *textPtr, QoTextDLine *firstPtr, QoTextDLine *lastPtr,
                      int unlink) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    if (unlink) {
        if (dInfoPtr->dLinePtr == firstPtr) {
            dInfoPtr->dLinePtr = lastPtr;
        } else {
            QoTextDLine *prevPtr = dInfoPtr->dLinePtr;
            while (prevPtr != NULL && prevPtr->nextPtr != firstPtr) {
                prevPtr = prevPtr->nextPtr;
            }
            if (prevPtr != NULL) {
                prevPtr->nextPtr = lastPtr;
            }
        }
    }
    while (firstPtr != lastPtr && firstPtr != NULL) {
        QoTextDLine *nextPtr = firstPtr->nextPtr;
        // Parking reuses nextPtr for the doomed list, which is why the successor was read
        // beforehand.
        if (dInfoPtr->displayDepth > 0) {
            firstPtr->nextPtr = dInfoPtr->doomedPtr;
            dInfoPtr->doomedPtr = firstPtr;
        } else {
            FreeOneLine(textPtr, firstPtr);
        }
        firstPtr = nextPtr;
    }
    // Set even when the range was empty, so a caller that watches the flag must clear it after its
    // own calls.
    dInfoPtr->dLinesInvalidated = 1;
}

// Gives the display line that holds the index, or the next one after it if its text line has none.
// An index above the first display line gives that first line, and one past the last gives NULL.
QoTextDLine *QoTextFindDLine(QoTextDLine *dlPtr, QoTextIndex *indexPtr) {
    if (dlPtr == NULL) {
        return NULL;
    }
    if (dlPtr->index.linePtr != indexPtr->linePtr &&
        QoBTreeLineIndex(indexPtr->linePtr) < QoBTreeLineIndex(dlPtr->index.linePtr)) {
        return dlPtr;
    }
    /* Text lines and display lines are walked together: a text line whose display lines were
     * dropped gives the first display line after it. */
    QoTextLine *linePtr = dlPtr->index.linePtr;
    while (linePtr != indexPtr->linePtr) {
        while (dlPtr->index.linePtr == linePtr) {
            dlPtr = dlPtr->nextPtr;
            if (dlPtr == NULL) {
                return NULL;
            }
        }
        linePtr = QoBTreeNextLine(linePtr);
        if (linePtr == NULL) {
            Kel_Panic("FindDLine reached end of text");
        }
    }
    if (dlPtr->index.linePtr != indexPtr->linePtr) {
        return dlPtr;
    }
    // A wrapped text line has several display lines. With starts at 0, 40 and 80, byte 55 gives
    // the one at 40, the last that starts at or before it.
    while (dlPtr->nextPtr != NULL && dlPtr->nextPtr->index.linePtr == indexPtr->linePtr &&
           dlPtr->nextPtr->index.byteIndex <= indexPtr->byteIndex) {
        dlPtr = dlPtr->nextPtr;
    }
    return dlPtr;
}

void QoTextChanged(QoText *textPtr, QoTextIndex *index1Ptr, QoTextIndex *index2Ptr) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    if (dInfoPtr == NULL) {
        return;
    }
    // Scheduled before the search, so the redisplay comes even when the change touches no display
    // line.
    QoTextScheduleRedisplay(textPtr, QO_TEXT_DINFO_OUT_OF_DATE | QO_TEXT_REPICK_NEEDED);
    QoTextIndex rounded = *index1Ptr;
    // Text wraps from the start of its line, so a change in the middle can alter display lines
    // before it as well. The range is therefore widened to whole text lines.
    rounded.byteIndex = 0;
    QoTextDLine *firstPtr = QoTextFindDLine(dInfoPtr->dLinePtr, &rounded);
    if (firstPtr == NULL) {
        return;
    }
    QoTextDLine *lastPtr = NULL;
    QoTextLine *nextLinePtr = QoBTreeNextLine(index2Ptr->linePtr);
    if (nextLinePtr != NULL) {
        rounded.linePtr = nextLinePtr;
        rounded.byteIndex = 0;
        lastPtr = QoTextFindDLine(firstPtr, &rounded);
        if (lastPtr == firstPtr && lastPtr->index.linePtr != nextLinePtr) {
            lastPtr = NULL;
        }
    }
    /* Lines on the screen wait to be compared with their new layout. */
    QoTextDLine **tailPtr = &dInfoPtr->recycledPtr;
    while (*tailPtr != NULL) {
        tailPtr = &(*tailPtr)->nextPtr;
    }
    QoTextDLine *beforePtr = NULL;
    for (QoTextDLine *dlPtr = dInfoPtr->dLinePtr; dlPtr != firstPtr; dlPtr = dlPtr->nextPtr) {
        beforePtr = dlPtr;
    }
    QoTextDLine *prevPtr = beforePtr;
    QoTextDLine *dlPtr = firstPtr;
    while (dlPtr != lastPtr) {
        QoTextDLine *nextPtr = dlPtr->nextPtr;
        // Only a line whose pixels stand at its own place can be compared later by Recycle.
        // Bordered lines could not match there, and during a display or layout nothing is set
        // aside.
        if (dlPtr->oldY != -1 && dlPtr->oldY == dlPtr->y &&
            !(dlPtr->flags & QO_TEXT_HAS_3D_BORDER) && dInfoPtr->displayDepth == 0) {
            if (prevPtr == NULL) {
                dInfoPtr->dLinePtr = nextPtr;
            } else {
                prevPtr->nextPtr = nextPtr;
            }
            dlPtr->nextPtr = NULL;
            *tailPtr = dlPtr;
            tailPtr = &dlPtr->nextPtr;
        } else {
            prevPtr = dlPtr;
        }
        dlPtr = nextPtr;
    }
    /* What is left of the range goes. */
    QoTextDLine *restPtr = beforePtr == NULL ? dInfoPtr->dLinePtr : beforePtr->nextPtr;
    if (restPtr != lastPtr) {
        QoTextFreeDLines(textPtr, restPtr, lastPtr, 1);
    }
    // Needed here as well: when all lines of the range were set aside, QoTextFreeDLines was not
    // called and did not set it.
    dInfoPtr->dLinesInvalidated = 1;
}

void QoTextRedrawTag(QoText *textPtr, QoTextIndex *index1Ptr, QoTextIndex *index2Ptr,
                     QoTextTag *tagPtr, int withTag) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    if (dInfoPtr == NULL || dInfoPtr->dLinePtr == NULL) {
        return;
    }
    /* A tag's look changed: kept lines must not lend their styles, which may hold a font or
     * colour the tag just let go, to lines laid out now. */
    FreeRecycled(textPtr);
    QoTextDLine *dlPtr = dInfoPtr->dLinePtr;
    QoTextIndex first, last;
    // Text above the first display line needs no redraw, so the range starts at that line at the
    // earliest. A NULL index1Ptr means from there, and a NULL index2Ptr means to the end of the
    // text.
    if (index1Ptr == NULL || QoTextIndexCmp(index1Ptr, &dlPtr->index) < 0) {
        first = dlPtr->index;
    } else {
        first = *index1Ptr;
    }
    if (index2Ptr == NULL) {
        QoTextMakeByteIndex(textPtr->tree, QoBTreeNumLines(textPtr->tree), 0, &last);
    } else {
        last = *index2Ptr;
    }
    if (QoTextIndexCmp(&first, &last) >= 0) {
        return;
    }
    QoTextSearch search;
    QoBTreeStartSearch(&first, &last, tagPtr, &search);
    /* The ranges redrawn are those whose state is withTag: callers pass 1 to redraw where the
     * tag is and 0 (before adding it) where it is not yet. */
    QoTextIndex start = first;
    // The search stops where the tag switches on or off. With the tag on 10 to 20 and a start at
    // 0, withTag 1 skips to 10 and redraws 10 to 20, while withTag 0 begins at 0 and stops at 10.
    if (QoBTreeCharTagged(&first, tagPtr) != withTag) {
        if (!QoBTreeNextTag(&search)) {
            return;
        }
        start = search.curIndex;
    }
    QoTextScheduleRedisplay(textPtr, QO_TEXT_DINFO_OUT_OF_DATE | QO_TEXT_REPICK_NEEDED);
    while (1) {
        QoTextIndex end = last;
        int more = QoBTreeNextTag(&search);
        if (more) {
            end = search.curIndex;
        }
        /* From the start of the range's text line: a word that shrinks (or loses characters
         * to elision) may now fit on any display line before it, not only on the one holding
         * the character before the range. */
        QoTextIndex from = start;
        from.byteIndex = 0;
        dlPtr = QoTextFindDLine(dInfoPtr->dLinePtr, &from);
        if (dlPtr == NULL) {
            break;
        }
        QoTextDLine *endPtr = QoTextFindDLine(dlPtr, &end);
        // A line that starts before end still holds part of the range and must go too. With end at
        // 55, a line starting at 40 is dropped; with end at 40 it is kept.
        if (endPtr != NULL && QoTextIndexCmp(&endPtr->index, &end) < 0) {
            endPtr = endPtr->nextPtr;
        }
        QoTextFreeDLines(textPtr, dlPtr, endPtr, 1);
        // Switches alternate: the one read above closed this range, and the one read here opens
        // the next.
        if (!more || !QoBTreeNextTag(&search)) {
            break;
        }
        start = search.curIndex;
    }
}

// Marks what lies in the rectangle for drawing but schedules nothing. ScrollMovedLines calls it
// inside a pass that draws right afterwards; other callers can use QoTextRedrawRegion.
void QoTextInvalidateRegion(QoText *textPtr, int x, int y, int width, int height) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    long long bottom = (long long)y + height;
    for (QoTextDLine *dlPtr = dInfoPtr->dLinePtr; dlPtr != NULL; dlPtr = dlPtr->nextPtr) {
        if (dlPtr->oldY != -1 && dlPtr->y < bottom && dlPtr->y + dlPtr->height > y) {
            dlPtr->oldY = -1;
        }
    }
    for (QoTextDLine *dlPtr = dInfoPtr->recycledPtr; dlPtr != NULL; dlPtr = dlPtr->nextPtr) {
        // Recycled lines are tested at oldY, where their pixels stand. Damaged ones must not match
        // in Recycle, or a new line would count as shown over spoilt pixels.
        if (dlPtr->oldY != -1 && dlPtr->oldY < bottom && dlPtr->oldY + dlPtr->height > y) {
            dlPtr->oldY = -1;
        }
    }
    // Moves the limit down so that DisplayText also clears the damaged part below the last line.
    if (dInfoPtr->topOfEof < bottom) {
        dInfoPtr->topOfEof = QoClampWide(bottom);
    }
    if (textPtr->qowin == NULL) {
        return;
    }
    int inset = textPtr->borderWidth + textPtr->highlightWidth;
    if (x < inset + textPtr->padX || y < inset + textPtr->padY ||
        (long long)x + width > Qo_Width(textPtr->qowin) - inset - textPtr->padX ||
        bottom > Qo_Height(textPtr->qowin) - inset - textPtr->padY) {
        dInfoPtr->flags |= QO_TEXT_REDRAW_BORDERS;
    }
}

void QoTextRedrawRegion(QoText *textPtr, int x, int y, int width, int height) {
    if (textPtr->dInfoPtr == NULL) {
        return;
    }
    QoTextInvalidateRegion(textPtr, x, y, width, height);
    // No flags are needed: the layout is still good, and the oldY marks decide what is drawn.
    QoTextScheduleRedisplay(textPtr, 0);
}

void QoTextRelayoutWindow(QoText *textPtr) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    Qo_Window qowin = textPtr->qowin;
    if (dInfoPtr == NULL || qowin == NULL) {
        return;
    }
    QoTextScheduleRedisplay(textPtr, QO_TEXT_DINFO_OUT_OF_DATE | QO_TEXT_REDRAW_BORDERS |
                                         QO_TEXT_REPICK_NEEDED);
    XGCValues gcValues;
    // Lines are copied from a pixmap, which no other window can cover, so exposure events would
    // serve no purpose.
    gcValues.graphics_exposures = False;
    GC newGC = Qo_GetGC(qowin, GCGraphicsExposures, &gcValues);
    if (dInfoPtr->copyGC != None) {
        Qo_FreeGC(textPtr->display, dInfoPtr->copyGC);
    }
    dInfoPtr->copyGC = newGC;
    QoTextFreeDLines(textPtr, dInfoPtr->dLinePtr, NULL, 1);
    dInfoPtr->dLinePtr = NULL;
    FreeRecycled(textPtr);
    if (textPtr->highlightWidth < 0) {
        textPtr->highlightWidth = 0;
    }
    // The insets are summed in a wider type and clamped, so very large widths or padding cannot
    // overflow.
    long long insetX = (long long)textPtr->highlightWidth + textPtr->borderWidth + textPtr->padX;
    long long insetY = (long long)textPtr->highlightWidth + textPtr->borderWidth + textPtr->padY;
    dInfoPtr->x = QoClampWide(insetX);
    dInfoPtr->y = QoClampWide(insetY);
    long long maxX = Qo_Width(qowin) - insetX, maxY = Qo_Height(qowin) - insetY;
    // The text area keeps at least one pixel each way. With a window 10 wide and an inset of 6,
    // maxX would be 4 and becomes 7.
    if (maxX <= dInfoPtr->x) {
        maxX = (long long)dInfoPtr->x + 1;
    }
    if (maxY <= dInfoPtr->y) {
        maxY = (long long)dInfoPtr->y + 1;
    }
    dInfoPtr->maxX = QoClampWide(maxX);
    dInfoPtr->maxY = QoClampWide(maxY);
    // Treats the whole text area as possibly holding old contents, so whatever the new layout
    // leaves free is cleared.
    dInfoPtr->topOfEof = dInfoPtr->maxY;
    // A new width can wrap the text elsewhere, so the top index is moved back to the start of the
    // display line that now holds it.
    if (textPtr->topIndex.byteIndex != 0) {
        QoTextMeasureUp(textPtr, &textPtr->topIndex, 0, &textPtr->topIndex);
    }
    dInfoPtr->xScrollFirst = dInfoPtr->xScrollLast = -1;
    dInfoPtr->yScrollFirst = dInfoPtr->yScrollLast = -1;
}

void QoTextEventuallyRepick(QoText *textPtr) {
    QoTextScheduleRedisplay(textPtr, QO_TEXT_REPICK_NEEDED);
}

/* ---------------------------------------------------------------- the line list */

void QoTextUpdateDisplayInfo(QoText *textPtr) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    if (!(dInfoPtr->flags & QO_TEXT_DINFO_OUT_OF_DATE)) {
        return;
    }
    // Cleared first, so a change during the layout marks the list stale again. If the layout is
    // abandoned the flag stays cleared, and the caller has to set it again, as DisplayText does.
    dInfoPtr->flags &= ~QO_TEXT_DINFO_OUT_OF_DATE;
    dInfoPtr->layoutAbandoned = 0;
    dInfoPtr->displayDepth++;

    QoTextDLine *dlPtr = QoTextFindDLine(dInfoPtr->dLinePtr, &textPtr->topIndex);
    if (dlPtr != NULL && dlPtr != dInfoPtr->dLinePtr) {
        QoTextFreeDLines(textPtr, dInfoPtr->dLinePtr, dlPtr, 1);
    }
    // This line marks the end of the text; the loop stops on reaching it, so it is not laid out.
    QoTextLine *lastLinePtr = QoBTreeFindLine(textPtr->tree, QoBTreeNumLines(textPtr->tree));
    dlPtr = dInfoPtr->dLinePtr;
    QoTextDLine *prevPtr = NULL;
    QoTextIndex index = textPtr->topIndex;
    int y = dInfoPtr->y, maxY = dInfoPtr->maxY;
    while (index.linePtr != lastLinePtr && y < maxY) {
        while (dlPtr != NULL && dlPtr->index.linePtr == index.linePtr &&
               dlPtr->index.byteIndex < index.byteIndex) {
            /* A stale line that starts before the place: drop it. */
            QoTextDLine *nextPtr = dlPtr->nextPtr;
            QoTextFreeDLines(textPtr, dlPtr, nextPtr, 1);
            dlPtr = nextPtr;
        }
        if (dlPtr == NULL || dlPtr->index.linePtr != index.linePtr ||
            dlPtr->index.byteIndex != index.byteIndex) {
            if (qoTextDebug) {
                AppendDebugIndex(textPtr, "qo_textRelayout", &index);
            }
            QoTextDLine *newPtr = QoTextLayoutDLine(textPtr, &index);
            if (dInfoPtr->layoutAbandoned || textPtr->qowin == NULL) {
                // The new line is not in the list yet, hence unlink 0.
                QoTextFreeDLines(textPtr, newPtr, NULL, 0);
                goto done;
            }
            if (prevPtr == NULL) {
                newPtr->nextPtr = dInfoPtr->dLinePtr;
                dInfoPtr->dLinePtr = newPtr;
            } else {
                newPtr->nextPtr = prevPtr->nextPtr;
                prevPtr->nextPtr = newPtr;
            }
            // The bottom bevels of the line above depend on this new neighbour, so that line is
            // drawn again. The branch below does the same for a kept line under a new one.
            if (prevPtr != NULL && (prevPtr->flags & QO_TEXT_HAS_3D_BORDER)) {
                prevPtr->oldY = -1;
            }
            dlPtr = newPtr;
        } else if ((dlPtr->flags & QO_TEXT_HAS_3D_BORDER) && prevPtr != NULL &&
                   (prevPtr->flags & QO_TEXT_NEW_LAYOUT)) {
            dlPtr->oldY = -1;
        }
        dlPtr->y = y;
        // Recycle compares places, so y has to be set before it is called.
        if (dlPtr->oldY == -1 && dInfoPtr->recycledPtr != NULL) {
            Recycle(textPtr, dlPtr);
        }
        y += dlPtr->height;
        QoTextIndexForwBytes(&index, dlPtr->byteCount, &index);
        prevPtr = dlPtr;
        dlPtr = dlPtr->nextPtr;
        // The layout has passed to another text line, so display lines left over from the previous
        // one are stale. This happens when a line that wrapped three times now wraps twice.
        if (index.linePtr != prevPtr->index.linePtr) {
            while (dlPtr != NULL && dlPtr->index.linePtr == prevPtr->index.linePtr) {
                QoTextDLine *nextPtr = dlPtr->nextPtr;
                QoTextFreeDLines(textPtr, dlPtr, nextPtr, 1);
                dlPtr = nextPtr;
            }
        }
    }
    if (dlPtr != NULL) {
        QoTextFreeDLines(textPtr, dlPtr, NULL, 1);
    }

    /* Room left at the bottom: bring in lines from above the top. */
    if (y < maxY && dInfoPtr->dLinePtr != NULL) {
        int spaceLeft = maxY - y;
        QoTextIndex top = dInfoPtr->dLinePtr->index;
        int lineNum = QoBTreeLineIndex(top.linePtr);
        // If the top starts inside a wrapped text line, say at byte 80, only its first 80 bytes
        // lie above and are laid out. At byte 0 the text line before is taken whole.
        int bytesToCount = top.byteIndex;
        if (bytesToCount == 0) {
            bytesToCount = INT_MAX;
            lineNum--;
        }
        for (; lineNum >= 0 && spaceLeft > 0; lineNum--) {
            QoTextIndex idx;
            QoTextMakeByteIndex(textPtr->tree, lineNum, 0, &idx);
            QoTextDLine *lowestPtr = NULL;
            do {
                QoTextDLine *newPtr = QoTextLayoutDLine(textPtr, &idx);
                if (dInfoPtr->layoutAbandoned || textPtr->qowin == NULL) {
                    QoTextFreeDLines(textPtr, newPtr, NULL, 0);
                    QoTextFreeDLines(textPtr, lowestPtr, NULL, 0);
                    goto done;
                }
                // Layout goes downwards, but each line is pushed on the front, so the list has the
                // lowest line first. That is the order in which lines are added above the top.
                newPtr->nextPtr = lowestPtr;
                lowestPtr = newPtr;
                if (newPtr->length == 0 && newPtr->height == 0) {
                    bytesToCount--;
                    break;
                }
                QoTextIndexForwBytes(&idx, newPtr->byteCount, &idx);
                bytesToCount -= newPtr->byteCount;
            } while (bytesToCount > 0 && idx.linePtr == lowestPtr->index.linePtr);
            while (lowestPtr != NULL) {
                QoTextDLine *nextPtr = lowestPtr->nextPtr;
                spaceLeft -= lowestPtr->height;
                // Only lines that fit completely are added. With 25 pixels left and two lines of
                // 15, the first leaves 10 and the second gives -5, which ends this loop and the
                // outer one.
                if (spaceLeft < 0) {
                    break;
                }
                lowestPtr->nextPtr = dInfoPtr->dLinePtr;
                dInfoPtr->dLinePtr = lowestPtr;
                if (qoTextDebug) {
                    AppendDebugIndex(textPtr, "qo_textRelayout", &lowestPtr->index);
                }
                lowestPtr = nextPtr;
            }
            if (lowestPtr != NULL) {
                QoTextFreeDLines(textPtr, lowestPtr, NULL, 0);
            }
            bytesToCount = INT_MAX;
        }
        // The added lines come first now, so the top index follows them and every line gets a new
        // y.
        textPtr->topIndex = dInfoPtr->dLinePtr->index;
        y = dInfoPtr->y;
        for (QoTextDLine *p = dInfoPtr->dLinePtr; p != NULL; p = p->nextPtr) {
            if (y > maxY) {
                Kel_Panic("Added too many new lines in UpdateDisplayInfo");
            }
            p->y = y;
            y += p->height;
        }
    }

    /* Lines whose 3-D border touched the top or bottom edge, or now does, are drawn again. */
    dlPtr = dInfoPtr->dLinePtr;
    if (dlPtr != NULL) {
        if ((dlPtr->flags & QO_TEXT_HAS_3D_BORDER) && !(dlPtr->flags & QO_TEXT_TOP_LINE)) {
            dlPtr->oldY = -1;
        }
        for (; dlPtr != NULL; dlPtr = dlPtr->nextPtr) {
            if ((dlPtr->flags & QO_TEXT_TOP_LINE) && dlPtr != dInfoPtr->dLinePtr &&
                (dlPtr->flags & QO_TEXT_HAS_3D_BORDER)) {
                dlPtr->oldY = -1;
            }
            if ((dlPtr->flags & QO_TEXT_BOTTOM_LINE) && dlPtr->nextPtr != NULL &&
                (dlPtr->flags & QO_TEXT_HAS_3D_BORDER)) {
                dlPtr->oldY = -1;
            }
            if (dlPtr->nextPtr == NULL) {
                if ((dlPtr->flags & QO_TEXT_HAS_3D_BORDER) &&
                    !(dlPtr->flags & QO_TEXT_BOTTOM_LINE)) {
                    dlPtr->oldY = -1;
                }
                dlPtr->flags &= ~QO_TEXT_TOP_LINE;
                dlPtr->flags |= QO_TEXT_BOTTOM_LINE;
            } else {
                dlPtr->flags &= ~(QO_TEXT_TOP_LINE | QO_TEXT_BOTTOM_LINE);
            }
        }
        // The loop cleared this flag on each line, so it is set on the first one afterwards. A
        // list of one line ends up with both flags.
        dInfoPtr->dLinePtr->flags |= QO_TEXT_TOP_LINE;
    }
    textPtr->flags |= QO_TEXT_UPDATE_SCROLLBARS;

    /* The horizontal offset stays within what the longest line needs. */
    {
        int maxLength = 0;
        for (QoTextDLine *p = dInfoPtr->dLinePtr; p != NULL; p = p->nextPtr) {
            if (p->length > maxLength) {
                maxLength = p->length;
            }
        }
        dInfoPtr->maxLength = maxLength;
        long long cw = textPtr->charWidth > 0 ? textPtr->charWidth : 1;
        // The offset counts in character widths and is rounded up so that the end of the longest
        // line can be reached. With length 500, 200 visible and width 7, it is 306 / 7 = 43. Lines
        // that all fit give a value of 0 or less, and the offset becomes 0.
        long long maxOffset =
            ((long long)maxLength - (dInfoPtr->maxX - dInfoPtr->x) + cw - 1) / cw;
        if (dInfoPtr->newByteOffset > maxOffset) {
            dInfoPtr->newByteOffset = QoClampWide(maxOffset);
        }
        if (dInfoPtr->newByteOffset < 0) {
            dInfoPtr->newByteOffset = 0;
        }
        int pixelOffset = QoClampWide((long long)dInfoPtr->newByteOffset * cw);
        // The pixels on screen stand at the old offset, so no line can be kept or moved by
        // copying.
        if (pixelOffset != dInfoPtr->curPixelOffset) {
            dInfoPtr->curPixelOffset = pixelOffset;
            for (QoTextDLine *p = dInfoPtr->dLinePtr; p != NULL; p = p->nextPtr) {
                p->oldY = -1;
            }
        }
    }
done:
    // Both the normal and the abandoned path end here. Set-aside lines that found no match are of
    // no further use, as the places they stand for may be drawn over next.
    FreeRecycled(textPtr);
    dInfoPtr->displayDepth--;
    if (dInfoPtr->displayDepth == 0) {
        FreeDoomed(textPtr);
    }
}

} // extern "C"
