/* The text widget's view: which text stands at the top, horizontal scrolling, see, xview, yview
 * and scan, the fractions told to scrollbars, and converting between points and indices. */
#include "qoTextDisp.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// The result is the unit for the distances in QoTextSetYView, for the overlap between pages and
// for the vertical scan rate.
int LineSpace(QoText *textPtr) {
    Qo_FontMetrics fm;
    Qo_GetFontMetrics(textPtr->qofont, &fm);
    return fm.linespace;
}

// Line numbers start at 0, so asking for the number of lines gives the line just past the last one
// of the text. Code in this file uses it as an end mark and keeps it from becoming the top line.
QoTextLine *DummyLine(QoText *textPtr) {
    return QoBTreeFindLine(textPtr->tree, QoBTreeNumLines(textPtr->tree));
}

// Used when the top of the view may have moved. Purely horizontal changes call
// QoTextScheduleRedisplay with the out-of-date flag alone.
void Reschedule(QoText *textPtr) {
    QoTextScheduleRedisplay(textPtr, QO_TEXT_DINFO_OUT_OF_DATE | QO_TEXT_REPICK_NEEDED);
}

/* Lays out one text line from its start, bottom-most display line first, up to (and
 * including) the line holding the byte limit; null when a script changed the text. */
QoTextDLine *LayoutLineUpwards(QoText *textPtr, int lineNum, long long *bytesToCountPtr) {
    // Callers pass the byte index plus one, so that the display line holding that byte is
    // included. With display lines of 40 bytes and byte 40, the count goes 41, 1, -39 and the
    // second line is laid out too; a count of 40 would stop after the first. The caller owns the
    // returned list and must free it.
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    QoTextIndex index;
    QoTextMakeByteIndex(textPtr->tree, lineNum, 0, &index);
    QoTextDLine *lowestPtr = NULL;
    do {
        // The flag must be cleared before each layout, or an earlier abandoned layout would be
        // taken for this one.
        dInfoPtr->layoutAbandoned = 0;
        QoTextDLine *dlPtr = QoTextLayoutDLine(textPtr, &index);
        // A script run during layout has changed the text, so the lines gathered so far can't be
        // relied on. Both the new line and the list are freed here, and the caller has nothing to
        // release.
        if (dInfoPtr->layoutAbandoned) {
            QoTextFreeDLines(textPtr, dlPtr, NULL, 0);
            QoTextFreeDLines(textPtr, lowestPtr, NULL, 0);
            return NULL;
        }
        // Putting each line in front reverses the order, which lets callers walk upwards by
        // following nextPtr.
        dlPtr->nextPtr = lowestPtr;
        lowestPtr = dlPtr;
        // A display line without bytes wouldn't move the index, and the loop would never end.
        if (dlPtr->byteCount == 0) {
            break;
        }
        QoTextIndexForwBytes(&index, dlPtr->byteCount, &index);
        *bytesToCountPtr -= dlPtr->byteCount;
    } while (*bytesToCountPtr > 0 && index.linePtr == lowestPtr->index.linePtr);
    return lowestPtr;
}

/* Sets the fractions as the result, or hands them to a scroll command when they changed. */
void ReportView(Kel_Interp *interp, double first, double last, int report, double *firstPtr,
                double *lastPtr, const char *command, const char *what) {
    char buffer[2 * KEL_DOUBLE_SPACE + 2];
    sprintf(buffer, "%g %g", first, last);
    // A query leaves the stored fractions alone, so it can't suppress the next report to the
    // scroll command.
    if (!report) {
        Kel_SetResult(interp, buffer, KEL_VOLATILE);
        return;
    }
    // The exact comparison keeps an unchanged view from calling the script again. The new values
    // are stored before the script runs, so a nested report of the same view stops here as well.
    if (first == *firstPtr && last == *lastPtr) {
        return;
    }
    *firstPtr = first;
    *lastPtr = last;
    Kel_DString script;
    Kel_DStringInit(&script);
    Kel_DStringAppend(&script, command, -1);
    Kel_DStringAppend(&script, " ", 1);
    Kel_DStringAppend(&script, buffer, -1);
    // There is no caller to hand a script error to, so it is reported in the background.
    if (Kel_GlobalEval(interp, Kel_DStringValue(&script)) != KEL_OK) {
        Kel_AddErrorInfo(interp, what);
        Kel_BackgroundError(interp);
    }
    Kel_DStringFree(&script);
    // Whatever the scroll command left as its result must not show up as the result of the command
    // that led to this update.
    Kel_ResetResult(interp);
}

void GetXView(Kel_Interp *interp, QoText *textPtr, int report) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    double first, last;
    if (dInfoPtr->maxLength > 0) {
        first = (double)dInfoPtr->curPixelOffset / dInfoPtr->maxLength;
        last = first + (double)(dInfoPtr->maxX - dInfoPtr->x) / dInfoPtr->maxLength;
        // The window may reach past the end of the longest line.
        if (last > 1.0) {
            last = 1.0;
        }
    } else {
        first = 0;
        last = 1.0;
    }
    ReportView(interp, first, last, report, &dInfoPtr->xScrollFirst, &dInfoPtr->xScrollLast,
               textPtr->xScrollCmd, "\n    (horizontal scrolling command executed by text)");
}

double LineFraction(QoTextIndex *indexPtr, long long extraBytes) {
    int bytes = QoTextLineBytes(indexPtr->tree, indexPtr->linePtr);
    return QoBTreeLineIndex(indexPtr->linePtr) +
           (bytes > 0 ? (double)(indexPtr->byteIndex + extraBytes) / bytes : 0.0);
}

// Works from the display lines as they stand, so callers that need current figures must update the
// layout first. Without display lines or text the range stays 0 to 1.
void GetYView(Kel_Interp *interp, QoText *textPtr, int report) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    double numLines = QoBTreeNumLines(textPtr->tree);
    double first = 0, last = 1.0;
    QoTextDLine *dlPtr = dInfoPtr->dLinePtr;
    if (dlPtr != NULL && numLines > 0) {
        first = LineFraction(&dlPtr->index, 0) / numLines;
        for (;; dlPtr = dlPtr->nextPtr) {
            // A display line cut off by the bottom edge doesn't count as seen, so the range ends
            // where that line starts.
            if (dlPtr->y + dlPtr->height > dInfoPtr->maxY) {
                last = LineFraction(&dlPtr->index, 0) / numLines;
                break;
            }
            // All the display lines fit, so the range ends after the bytes of the last one.
            if (dlPtr->nextPtr == NULL) {
                last = LineFraction(&dlPtr->index, dlPtr->byteCount) / numLines;
                break;
            }
        }
    }
    ReportView(interp, first, last, report, &dInfoPtr->yScrollFirst, &dInfoPtr->yScrollLast,
               textPtr->yScrollCmd, "\n    (vertical scrolling command executed by text)");
}

// Code that reads the display line list, maxLength or curPixelOffset calls this first, since a
// scheduled redisplay may not have run yet.
void UpdateIfNeeded(QoText *textPtr) {
    if (textPtr->dInfoPtr->flags & QO_TEXT_DINFO_OUT_OF_DATE) {
        QoTextUpdateDisplayInfo(textPtr);
    }
}

/* The chunk of a display line holding a byte offset from the line's start. */
QoTextDispChunk *ChunkAt(QoTextDLine *dlPtr, int *byteIndexPtr) {
    // The offset is reduced on the way and ends up relative to the chunk found. With chunks of 5
    // and 10 bytes, offset 7 gives the second chunk and offset 2. Chunks without bytes are passed
    // over.
    for (QoTextDispChunk *chunkPtr = dlPtr->chunkPtr; chunkPtr != NULL;
         chunkPtr = chunkPtr->nextPtr) {
        if (*byteIndexPtr < chunkPtr->numBytes) {
            return chunkPtr;
        }
        *byteIndexPtr -= chunkPtr->numBytes;
    }
    return NULL;
}

// The chunk is told the area between the spacing above and below, with the baseline counted from
// the top of that area. The y that comes back is in window coordinates, while x still counts from
// the start of the line, so callers must allow for the horizontal scroll offset.
void ChunkBbox(QoTextDLine *dlPtr, QoTextDispChunk *chunkPtr, int byteIndex, int *xPtr,
               int *yPtr, int *widthPtr, int *heightPtr) {
    chunkPtr->bboxProc(chunkPtr, byteIndex, dlPtr->y + dlPtr->spaceAbove,
                       dlPtr->height - dlPtr->spaceAbove - dlPtr->spaceBelow,
                       dlPtr->baseline - dlPtr->spaceAbove, xPtr, yPtr, widthPtr, heightPtr);
}

long long Clamp64(long long value, long long lo, long long hi) {
    return value < lo ? lo : value > hi ? hi : value;
}

} // namespace

extern "C" {

void QoTextUpdateScrollbars(QoText *textPtr) {
    if (textPtr->yScrollCmd != NULL && textPtr->yScrollCmd[0] != '\0') {
        GetYView(textPtr->interp, textPtr, 1);
    }
    // The vertical scroll command is a script and can change the widget, so the window and display
    // info are tested after it has run and before the horizontal report uses them.
    if (textPtr->qowin == NULL || textPtr->dInfoPtr == NULL) {
        return;
    }
    if (textPtr->xScrollCmd != NULL && textPtr->xScrollCmd[0] != '\0') {
        GetXView(textPtr->interp, textPtr, 1);
    }
}

} // extern "C"

namespace {

/* MeasureUp for two distances in one walk up the text. */
void MeasureUpTwice(QoText *textPtr, QoTextIndex *srcPtr, const int distance[2],
                    QoTextIndex *dstPtr[2]) {
    long long bytesToCount = (long long)srcPtr->byteIndex + 1;
    long long used = 0;
    QoTextIndex best;
    int haveBest = 0, done[2] = {dstPtr[0] == NULL, dstPtr[1] == NULL};
    for (int lineNum = QoBTreeLineIndex(srcPtr->linePtr); lineNum >= 0; lineNum--) {
        QoTextDLine *lowestPtr = LayoutLineUpwards(textPtr, lineNum, &bytesToCount);
        // Layout was abandoned, so results not yet found fall back to the present top, while those
        // already found are kept.
        if (lowestPtr == NULL) {
            for (int k = 0; k < 2; k++) {
                if (!done[k]) {
                    *dstPtr[k] = textPtr->topIndex;
                }
            }
            return;
        }
        for (QoTextDLine *dlPtr = lowestPtr; dlPtr != NULL; dlPtr = dlPtr->nextPtr) {
            used += dlPtr->height;
            for (int k = 0; k < 2; k++) {
                // The line that overshoots is rejected in favour of the one below it, which was
                // saved as best in the previous round.
                if (!done[k] && used > distance[k]) {
                    *dstPtr[k] = haveBest ? best : dlPtr->index;
                    done[k] = 1;
                }
            }
            if (done[0] && done[1]) {
                QoTextFreeDLines(textPtr, lowestPtr, NULL, 0);
                return;
            }
            best = dlPtr->index;
            haveBest = 1;
        }
        QoTextFreeDLines(textPtr, lowestPtr, NULL, 0);
        // The byte limit applies only to the source's own text line. Lines above it are laid out
        // whole.
        bytesToCount = LLONG_MAX;
    }
    // The start of the text was reached before the distance was used up.
    for (int k = 0; k < 2; k++) {
        if (!done[k]) {
            QoTextMakeByteIndex(textPtr->tree, 0, 0, dstPtr[k]);
        }
    }
}

} // namespace

extern "C" {

void QoTextMeasureUp(QoText *textPtr, QoTextIndex *srcPtr, int distance, QoTextIndex *dstPtr) {
    const int distances[2] = {distance, 0};
    // A null result slot counts as done from the start, so the walk ends as soon as the one
    // distance is met.
    QoTextIndex *results[2] = {dstPtr, NULL};
    MeasureUpTwice(textPtr, srcPtr, distances, results);
}

void QoTextScrollByLines(QoText *textPtr, int offset) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    if (offset < 0) {
        // For an offset of -1 the count starts at -2, becomes -1 on the top's own display line and
        // 0 on the line above it, which is the new top. The wider type keeps the subtraction from
        // overflowing.
        long long count = (long long)offset - 1; /* the top's own line is passed first */
        long long bytesToCount = (long long)textPtr->topIndex.byteIndex + 1;
        int done = 0;
        for (int lineNum = QoBTreeLineIndex(textPtr->topIndex.linePtr); lineNum >= 0 && !done;
             lineNum--) {
            QoTextDLine *lowestPtr = LayoutLineUpwards(textPtr, lineNum, &bytesToCount);
            // The top stays where it was, but a redisplay is still scheduled.
            if (lowestPtr == NULL) {
                goto schedule;
            }
            for (QoTextDLine *dlPtr = lowestPtr; dlPtr != NULL; dlPtr = dlPtr->nextPtr) {
                count++;
                if (count == 0) {
                    textPtr->topIndex = dlPtr->index;
                    done = 1;
                    break;
                }
            }
            QoTextFreeDLines(textPtr, lowestPtr, NULL, 0);
            bytesToCount = LLONG_MAX;
        }
        // There were fewer display lines above than asked for, so the view goes to the start of
        // the text.
        if (!done) {
            QoTextMakeByteIndex(textPtr->tree, 0, 0, &textPtr->topIndex);
        }
    } else if (offset > 0) {
        QoTextLine *lastLinePtr = DummyLine(textPtr);
        for (long long i = 0; i < offset; i++) {
            dInfoPtr->layoutAbandoned = 0;
            QoTextDLine *dlPtr = QoTextLayoutDLine(textPtr, &textPtr->topIndex);
            if (dInfoPtr->layoutAbandoned) {
                QoTextFreeDLines(textPtr, dlPtr, NULL, 0);
                break;
            }
            // A display line with neither length nor height shows nothing, so passing it doesn't
            // use up a step.
            if (dlPtr->length == 0 && dlPtr->height == 0) {
                i--;
            }
            QoTextIndex next;
            QoTextIndexForwBytes(&textPtr->topIndex, dlPtr->byteCount, &next);
            QoTextFreeDLines(textPtr, dlPtr, NULL, 0);
            // The last display line of the text may be the top, but nothing beyond it.
            if (next.linePtr == lastLinePtr) {
                break;
            }
            textPtr->topIndex = next;
        }
    }
schedule:
    Reschedule(textPtr);
}

void QoTextSetYView(QoText *textPtr, QoTextIndex *indexPtr, int pickPlace) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    QoTextIndex index = *indexPtr;
    // The end mark can't be shown, so its last preceding character is used instead. The work is
    // done on a copy, and the caller's index doesn't change.
    if (index.linePtr == DummyLine(textPtr)) {
        QoTextIndexBackChars(&index, 1, &index);
    }
    if (!pickPlace || dInfoPtr == NULL) {
        // The top should be the start of a display line. Byte 0 always is one; other positions
        // need a measurement to find where their display line begins, which can't be done without
        // display info, so then the index is stored as given.
        if (index.byteIndex == 0 || dInfoPtr == NULL) {
            textPtr->topIndex = index;
        } else {
            QoTextMeasureUp(textPtr, &index, 0, &textPtr->topIndex);
        }
        Reschedule(textPtr);
        return;
    }
    UpdateIfNeeded(textPtr);
    QoTextDLine *dlPtr = QoTextFindDLine(dInfoPtr->dLinePtr, &index);
    if (dlPtr != NULL) {
        if (dlPtr->y + dlPtr->height > dInfoPtr->maxY) {
            /* Hanging off the bottom counts as below the window. */
            dlPtr = NULL;
        } else if (dlPtr->index.linePtr == index.linePtr &&
                   dlPtr->index.byteIndex <= index.byteIndex) {
            return;
        }
    }
    int ls = LineSpace(textPtr);
    int bottomY = (dInfoPtr->y + dInfoPtr->maxY + ls) / 2;
    int close = (dInfoPtr->maxY - dInfoPtr->y) / 3;
    if (close < 3 * ls) {
        close = 3 * ls;
    }
    // The measurement counts its starting line too, so one line is added to make up for it. In a
    // window 400 high with spacing 20, close is 133 and then 153, enough for the starting line and
    // six more.
    close += ls;
    QoTextIndex tmp;
    if (dlPtr != NULL) {
        /* Above the top: when close to it, the index's line becomes the top line. */
        QoTextMeasureUp(textPtr, &textPtr->topIndex, close, &tmp);
        // The walk from the present top got as far as the index or beyond it, so the index is
        // near.
        if (QoTextIndexCmp(&tmp, &index) <= 0) {
            QoTextMeasureUp(textPtr, &index, 0, &textPtr->topIndex);
            Reschedule(textPtr);
            return;
        }
    } else {
        /* Below the bottom: when close to it, the line goes to the bottom. Both distances
         * are measured in one walk. */
        QoTextIndex atBottom;
        // The second distance is the full window height. The line found that far up becomes the
        // top that leaves the index's line whole at the bottom.
        const int distances[2] = {close, dInfoPtr->maxY - dInfoPtr->y};
        QoTextIndex *results[2] = {&tmp, &atBottom};
        MeasureUpTwice(textPtr, &index, distances, results);
        // If a walk of the close distance up from the index gets back to the shown lines, the
        // index is just below them.
        if (QoTextFindDLine(dInfoPtr->dLinePtr, &tmp) != NULL) {
            textPtr->topIndex = atBottom;
            Reschedule(textPtr);
            return;
        }
    }
    // The index is far from the view, so its line is placed near the middle, with context on both
    // sides.
    QoTextMeasureUp(textPtr, &index, bottomY, &textPtr->topIndex);
    Reschedule(textPtr);
}

int QoTextSeeCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    if (argc != 3) {
        QoTextWrongArgs(interp, argv[0], " see index");
        return KEL_ERROR;
    }
    QoTextIndex index;
    if (QoTextGetIndex(interp, textPtr, argv[2], &index) != KEL_OK) {
        return KEL_ERROR;
    }
    // QoTextSetYView makes the same move on its own copy, but the horizontal part below needs the
    // adjusted index too.
    if (index.linePtr == DummyLine(textPtr)) {
        QoTextIndexBackChars(&index, 1, &index);
    }
    QoTextSetYView(textPtr, &index, 1);
    // The vertical move may only have scheduled new layout. The display lines must be current
    // before the index is looked up in them.
    UpdateIfNeeded(textPtr);
    int lineWidth = dInfoPtr->maxX - dInfoPtr->x;
    // The longest line is narrower than the window, so no horizontal move is needed.
    if (dInfoPtr->maxLength < lineWidth) {
        return KEL_OK;
    }
    QoTextDLine *dlPtr = QoTextFindDLine(dInfoPtr->dLinePtr, &index);
    if (dlPtr == NULL) {
        return KEL_OK;
    }
    int byteIndex = index.byteIndex - dlPtr->index.byteIndex;
    QoTextDispChunk *chunkPtr = byteIndex >= 0 ? ChunkAt(dlPtr, &byteIndex) : NULL;
    if (chunkPtr != NULL && chunkPtr->bboxProc != NULL) {
        int x, y, width, height;
        ChunkBbox(dlPtr, chunkPtr, byteIndex, &x, &y, &width, &height);
        long long cw = textPtr->charWidth > 0 ? textPtr->charWidth : 1;
        // This is the character's distance from the left edge of the visible part; a negative
        // value means it is hidden on the left.
        long long delta = (long long)x - dInfoPtr->curPixelOffset;
        long long oneThird = lineWidth / 3;
        long long newOffset;
        // When the character is less than a third of the window away, the view moves only as far
        // as needed, rounded up to whole units of charWidth. A delta of -10 with a charWidth of 7
        // moves 2 units left. From further off, the character is centred.
        if (delta < 0 && delta >= -oneThird) {
            newOffset = dInfoPtr->newByteOffset - (-delta + cw - 1) / cw;
        } else if (delta >= 0) {
            // From here delta is how far the character sticks out past the right edge; zero or
            // less means it is fully visible.
            delta -= lineWidth - width;
            if (delta <= 0) {
                return KEL_OK;
            }
            if (delta <= oneThird) {
                newOffset = dInfoPtr->newByteOffset + (delta + cw - 1) / cw;
            } else {
                newOffset = ((long long)x - lineWidth / 2) / cw;
            }
        } else {
            newOffset = ((long long)x - lineWidth / 2) / cw;
        }
        // Centring a character near the start of a line gives a negative offset, which becomes 0.
        dInfoPtr->newByteOffset = (int)Clamp64(newOffset, 0, INT_MAX);
    }
    QoTextScheduleRedisplay(textPtr, QO_TEXT_DINFO_OUT_OF_DATE);
    return KEL_OK;
}

int QoTextXviewCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    UpdateIfNeeded(textPtr);
    if (argc == 2) {
        GetXView(interp, textPtr, 0);
        return KEL_OK;
    }
    long long newOffset = dInfoPtr->newByteOffset;
    long long cw = textPtr->charWidth > 0 ? textPtr->charWidth : 1;
    double fraction;
    int count;
    switch (Qo_GetScrollInfo(interp, argc, argv, &fraction, &count)) {
    case QO_SCROLL_ERROR:
        return KEL_ERROR;
    case QO_SCROLL_MOVETO:
        if (fraction > 1.0) {
            fraction = 1.0;
        }
        if (fraction < 0) {
            fraction = 0;
        }
        // newByteOffset counts units of charWidth, not pixels, so the pixel position is divided
        // and rounded to the nearest unit. A fraction of 0.5 with a maxLength of 700 and a
        // charWidth of 7 gives 50.
        newOffset = (long long)(fraction * dInfoPtr->maxLength / cw + 0.5);
        break;
    case QO_SCROLL_PAGES: {
        // Two units stay in view from one page to the next: a window 210 wide with a charWidth of
        // 7 moves by 28. A very narrow window still moves by 1.
        long long perPage = (dInfoPtr->maxX - dInfoPtr->x) / cw - 2;
        if (perPage < 1) {
            perPage = 1;
        }
        newOffset += perPage * count;
        break;
    }
    case QO_SCROLL_UNITS:
        newOffset += count;
        break;
    }
    dInfoPtr->newByteOffset = (int)Clamp64(newOffset, 0, INT_MAX);
    QoTextScheduleRedisplay(textPtr, QO_TEXT_DINFO_OUT_OF_DATE);
    return KEL_OK;
}

int QoTextYviewCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    UpdateIfNeeded(textPtr);
    if (argc == 2) {
        GetYView(interp, textPtr, 0);
        return KEL_OK;
    }
    int pickPlace = 0;
    if (argv[2][0] == '-') {
        size_t length = strlen(argv[2]);
        // Abbreviations are accepted down to one letter after the dash; a lone dash is not.
        if (length >= 2 && strncmp(argv[2], "-pickplace", length) == 0) {
            pickPlace = 1;
            if (argc != 4) {
                QoTextWrongArgs(interp, argv[0], " yview -pickplace lineNum|index");
                return KEL_ERROR;
            }
        }
    }
    QoTextIndex index;
    if (argc == 3 || pickPlace) {
        int lineNum;
        // A plain integer is taken as a line number starting at 0 and goes to the top of the
        // window, even with -pickplace. Anything else is tried as an index.
        if (Kel_GetInt(interp, argv[2 + pickPlace], &lineNum) == KEL_OK) {
            QoTextMakeByteIndex(textPtr->tree, lineNum, 0, &index);
            QoTextSetYView(textPtr, &index, 0);
            return KEL_OK;
        }
        // The failed integer conversion may have left an error message, which must go before the
        // argument is tried as an index.
        Kel_ResetResult(interp);
        if (QoTextGetIndex(interp, textPtr, argv[2 + pickPlace], &index) != KEL_OK) {
            return KEL_ERROR;
        }
        QoTextSetYView(textPtr, &index, pickPlace);
        return KEL_OK;
    }
    double fraction;
    int count;
    switch (Qo_GetScrollInfo(interp, argc, argv, &fraction, &count)) {
    case QO_SCROLL_ERROR:
        return KEL_ERROR;
    case QO_SCROLL_MOVETO: {
        if (fraction > 1.0) {
            fraction = 1.0;
        }
        if (fraction < 0) {
            fraction = 0;
        }
        fraction *= QoBTreeNumLines(textPtr->tree);
        int lineNum = (int)fraction;
        QoTextMakeByteIndex(textPtr->tree, lineNum, 0, &index);
        int bytesInLine = QoTextLineBytes(textPtr->tree, index.linePtr);
        index.byteIndex = (int)((fraction - lineNum) * bytesInLine + 0.5);
        // Rounding can land just past the line's last byte: 0.99 of 40 bytes rounds to 40. The
        // position is then the start of the next line.
        if (index.byteIndex >= bytesInLine) {
            QoTextMakeByteIndex(textPtr->tree, lineNum + 1, 0, &index);
        }
        QoTextSetYView(textPtr, &index, 0);
        break;
    }
    case QO_SCROLL_PAGES: {
        int ls = LineSpace(textPtr);
        long long page = (long long)dInfoPtr->maxY - dInfoPtr->y - 2LL * ls;
        if (count < 0) {
            // One line spacing is added because the measurement counts the top's own line. In a
            // window 400 high with spacing 20, a page is 360 and the distance 380, which is 19
            // lines of 20, or 18 lines up.
            long long dist = ls + (-(long long)count) * page;
            QoTextIndex newTop;
            QoTextMeasureUp(textPtr, &textPtr->topIndex, (int)Clamp64(dist, INT_MIN, INT_MAX),
                            &newTop);
            // A tall line or a very short window can leave the top where it was. Moving by one
            // display line makes sure that paging up still gets somewhere.
            if (QoTextIndexCmp(&newTop, &textPtr->topIndex) == 0) {
                QoTextScrollByLines(textPtr, -1);
            } else {
                textPtr->topIndex = newTop;
            }
        } else {
            long long pixels = page * count;
            QoTextLine *lastLinePtr = DummyLine(textPtr);
            // The body runs before the test, so the view can move down a line even when the page
            // height comes out as zero or less.
            do {
                dInfoPtr->layoutAbandoned = 0;
                QoTextDLine *dlPtr = QoTextLayoutDLine(textPtr, &textPtr->topIndex);
                if (dInfoPtr->layoutAbandoned) {
                    QoTextFreeDLines(textPtr, dlPtr, NULL, 0);
                    break;
                }
                QoTextIndex next;
                QoTextIndexForwBytes(&textPtr->topIndex, dlPtr->byteCount, &next);
                pixels -= dlPtr->height;
                QoTextFreeDLines(textPtr, dlPtr, NULL, 0);
                if (next.linePtr == lastLinePtr) {
                    break;
                }
                textPtr->topIndex = next;
            } while (pixels > 0);
        }
        Reschedule(textPtr);
        break;
    }
    case QO_SCROLL_UNITS:
        QoTextScrollByLines(textPtr, count);
        break;
    }
    return KEL_OK;
}

int QoTextScanCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    if (argc != 5 && argc != 6) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " scan mark x y\" or \"",
                         argv[0], " scan dragto x y ?gain?\"", (char *)NULL);
        return KEL_ERROR;
    }
    int x, y, gain = 10;
    if (Kel_GetInt(interp, argv[3], &x) != KEL_OK || Kel_GetInt(interp, argv[4], &y) != KEL_OK) {
        return KEL_ERROR;
    }
    if (argc == 6 && Kel_GetInt(interp, argv[5], &gain) != KEL_OK) {
        return KEL_ERROR;
    }
    size_t length = strlen(argv[2]);
    char c = argv[2][0];
    if (c == 'd' && strncmp(argv[2], "dragto", length) == 0) {
        long long cw = textPtr->charWidth > 0 ? textPtr->charWidth : 1;
        // The offset is worked out from the mark, not from the last drag. Dragging from 100 to 90
        // with gain 10 and a charWidth of 7 moves 14 units right.
        long long newByte =
            dInfoPtr->scanMarkIndex + ((long long)dInfoPtr->scanMarkX - x) * gain / cw;
        // The hidden width is rounded up to whole units and one is added: a maxLength of 700 in a
        // window 210 wide gives 71. Text narrower than the window can make this negative, which
        // the clamps below turn into 0.
        long long maxByte =
            1 + ((long long)dInfoPtr->maxLength - (dInfoPtr->maxX - dInfoPtr->x) + cw - 1) / cw;
        // At either end the mark is moved to the present pointer position, so that dragging back
        // takes effect at once instead of first making up the overshoot.
        if (newByte < 0) {
            newByte = 0;
            dInfoPtr->scanMarkIndex = 0;
            dInfoPtr->scanMarkX = x;
        } else if (newByte > maxByte) {
            newByte = maxByte;
            dInfoPtr->scanMarkIndex = (int)Clamp64(maxByte, 0, INT_MAX);
            dInfoPtr->scanMarkX = x;
        }
        dInfoPtr->newByteOffset = (int)Clamp64(newByte, 0, INT_MAX);
        int ls = LineSpace(textPtr);
        long long total = ((long long)dInfoPtr->scanMarkY - y) * gain / (ls > 0 ? ls : 1);
        // Half the integer range is the limit so that the difference of two such totals still fits
        // in an int.
        int totalScroll = (int)Clamp64(total, INT_MIN / 2, INT_MAX / 2);
        if (totalScroll != dInfoPtr->scanTotalScroll) {
            QoTextIndex index = textPtr->topIndex;
            // The total is counted from the mark, so only the part not yet scrolled is passed on.
            // If the total goes from 30 to 45, this scrolls 15 lines.
            QoTextScrollByLines(textPtr, totalScroll - dInfoPtr->scanTotalScroll);
            dInfoPtr->scanTotalScroll = totalScroll;
            // The top didn't move, which happens at the ends of the text, so the vertical mark
            // starts afresh from here.
            if (QoTextIndexCmp(&index, &textPtr->topIndex) == 0) {
                dInfoPtr->scanTotalScroll = 0;
                dInfoPtr->scanMarkY = y;
            }
        }
        QoTextScheduleRedisplay(textPtr, QO_TEXT_DINFO_OUT_OF_DATE);
    } else if (c == 'm' && strncmp(argv[2], "mark", length) == 0) {
        dInfoPtr->scanMarkIndex = dInfoPtr->newByteOffset;
        dInfoPtr->scanMarkX = x;
        dInfoPtr->scanTotalScroll = 0;
        dInfoPtr->scanMarkY = y;
    } else {
        Kel_AppendResult(interp, "bad scan option \"", argv[2], "\": must be mark or dragto",
                         (char *)NULL);
        return KEL_ERROR;
    }
    return KEL_OK;
}

void QoTextPixelIndex(QoText *textPtr, int x, int y, QoTextIndex *indexPtr) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    if (dInfoPtr == NULL) {
        QoTextMakeByteIndex(textPtr->tree, 0, 0, indexPtr);
        return;
    }
    UpdateIfNeeded(textPtr);
    // A point above the text area counts as its top left corner.
    if (y < dInfoPtr->y) {
        y = dInfoPtr->y;
        x = dInfoPtr->x;
    }
    if (x >= dInfoPtr->maxX) {
        x = dInfoPtr->maxX - 1;
    }
    if (x < dInfoPtr->x) {
        x = dInfoPtr->x;
    }
    QoTextDLine *dlPtr = dInfoPtr->dLinePtr;
    if (dlPtr == NULL) {
        *indexPtr = textPtr->topIndex;
        return;
    }
    // Display lines without chunks have no characters to point at, so the last line passed that
    // has some is remembered as a stand-by.
    QoTextDLine *validPtr = dlPtr;
    for (; (long long)y >= (long long)dlPtr->y + dlPtr->height; dlPtr = dlPtr->nextPtr) {
        if (dlPtr->chunkPtr != NULL) {
            validPtr = dlPtr;
        }
        // A point below the last display line counts as being at its right edge, which leads to
        // its last character.
        if (dlPtr->nextPtr == NULL) {
            x = dInfoPtr->maxX - 1;
            break;
        }
    }
    if (dlPtr->chunkPtr == NULL) {
        dlPtr = validPtr;
    }
    *indexPtr = dlPtr->index;
    if (dlPtr->chunkPtr == NULL) {
        return;
    }
    // Chunk positions count from the start of the unscrolled line, so the window position is
    // converted to match.
    long long lx = (long long)x - dInfoPtr->x + dInfoPtr->curPixelOffset;
    QoTextDispChunk *chunkPtr = dlPtr->chunkPtr;
    for (; lx >= (long long)chunkPtr->x + chunkPtr->width; chunkPtr = chunkPtr->nextPtr) {
        // Right of the last chunk, the index goes to the chunk's end and back one character.
        // Stepping by characters, not bytes, keeps it on a character boundary.
        if (chunkPtr->nextPtr == NULL) {
            indexPtr->byteIndex += chunkPtr->numBytes;
            QoTextIndexBackChars(indexPtr, 1, indexPtr);
            return;
        }
        indexPtr->byteIndex += chunkPtr->numBytes;
    }
    // A chunk of at most one byte has just one possible answer, its start, so it needs no
    // measuring.
    if (chunkPtr->numBytes > 1 && chunkPtr->measureProc != NULL) {
        indexPtr->byteIndex += chunkPtr->measureProc(chunkPtr, (int)Clamp64(lx, INT_MIN, INT_MAX));
    }
}

// Returns 0 when at least part of the character's box is in view, otherwise -1. The output values
// may already have been written when -1 is returned, so callers must test the result before using
// them.
int QoTextCharBbox(QoText *textPtr, QoTextIndex *indexPtr, int *xPtr, int *yPtr, int *widthPtr,
                   int *heightPtr) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    if (dInfoPtr == NULL) {
        return -1;
    }
    UpdateIfNeeded(textPtr);
    QoTextDLine *dlPtr = QoTextFindDLine(dInfoPtr->dLinePtr, indexPtr);
    // A display line that starts after the index means that the index isn't shown.
    if (dlPtr == NULL || QoTextIndexCmp(&dlPtr->index, indexPtr) > 0) {
        return -1;
    }
    int byteIndex = indexPtr->byteIndex - dlPtr->index.byteIndex;
    QoTextDispChunk *chunkPtr = ChunkAt(dlPtr, &byteIndex);
    if (chunkPtr == NULL || chunkPtr->bboxProc == NULL) {
        return -1;
    }
    ChunkBbox(dlPtr, chunkPtr, byteIndex, xPtr, yPtr, widthPtr, heightPtr);
    *xPtr = *xPtr + dInfoPtr->x - dInfoPtr->curPixelOffset;
    // The last character of a display line is given all the space up to the right edge. ChunkAt
    // has already made byteIndex relative to the chunk, so it can be compared with numBytes.
    if (byteIndex == chunkPtr->numBytes - 1 && chunkPtr->nextPtr == NULL) {
        if (*xPtr > dInfoPtr->maxX) {
            *xPtr = dInfoPtr->maxX;
        }
        *widthPtr = dInfoPtr->maxX - *xPtr;
    }
    // The box ends at or before the left edge. A box that is only partly hidden on the left is
    // kept whole, so x can lie outside the text area.
    if ((long long)*xPtr + *widthPtr <= dInfoPtr->x) {
        return -1;
    }
    if ((long long)*xPtr + *widthPtr > dInfoPtr->maxX) {
        *widthPtr = dInfoPtr->maxX - *xPtr;
        if (*widthPtr <= 0) {
            return -1;
        }
    }
    // A box crossing the bottom edge is cut to its visible height, and one with nothing left
    // counts as not visible.
    if ((long long)*yPtr + *heightPtr > dInfoPtr->maxY) {
        *heightPtr = dInfoPtr->maxY - *yPtr;
        if (*heightPtr <= 0) {
            return -1;
        }
    }
    return 0;
}

int QoTextDLineInfo(QoText *textPtr, QoTextIndex *indexPtr, int *xPtr, int *yPtr,
                    int *widthPtr, int *heightPtr, int *basePtr) {
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    if (dInfoPtr == NULL) {
        return -1;
    }
    UpdateIfNeeded(textPtr);
    QoTextDLine *dlPtr = QoTextFindDLine(dInfoPtr->dLinePtr, indexPtr);
    if (dlPtr == NULL || QoTextIndexCmp(&dlPtr->index, indexPtr) > 0) {
        return -1;
    }
    // The first chunk may start away from the left margin, while length counts from the margin.
    // With a start of 20 and a length of 120, x moves right by 20 and the width is 100.
    int firstX = dlPtr->chunkPtr != NULL ? dlPtr->chunkPtr->x : 0;
    *xPtr = dInfoPtr->x - dInfoPtr->curPixelOffset + firstX;
    *widthPtr = dlPtr->length - firstX;
    *yPtr = dlPtr->y;
    *heightPtr = dlPtr->height;
    // Only the height is cut at the bottom edge. The baseline is given as laid out and can exceed
    // the reduced height.
    if (dlPtr->y + dlPtr->height > dInfoPtr->maxY) {
        *heightPtr = dInfoPtr->maxY - dlPtr->y;
    }
    *basePtr = dlPtr->baseline;
    return 0;
}

} // extern "C"
