/* Laying out the text widget's display lines: shared display styles from the tags, the chunks of
 * characters and of the insertion cursor, tab stops, wrapping, justification and spacing. */
#include "qoTextDisp.h"

#include <climits>
#include <cstring>

namespace {

/* The bytes of a character chunk; the count leaves out a final newline. */
struct CharInfo {
    // The chunk's own numBytes still includes the newline: for "ab\n" the chunk says 3 and this
    // field 2. Drawing uses this count, index arithmetic the chunk's.
    int numBytes;
    // Allocated past its declared size to hold the bytes and a closing NUL. It is a copy, so
    // drawing does not read the segment again.
    char chars[1];
};

// Declared ahead of its body because the tab code above it compares displayProc with this address
// to recognise chunks of characters.
void CharDisplayProc(QoTextDispChunk *chunkPtr, int x, int y, int, int baseline,
                     Display *display, Drawable dst, int);
// Frees the byte copy made by QoTextCharLayoutProc. The layout also calls this directly when it
// cuts a chunk shorter, and there the chunk record itself lives on.
void CharUndisplayProc(QoText *, QoTextDispChunk *chunkPtr) {
    Kel_Free((char *)chunkPtr->clientData);
    chunkPtr->clientData = NULL;
}
int CharMeasureProc(QoTextDispChunk *chunkPtr, int x);
void CharBboxProc(QoTextDispChunk *chunkPtr, int index, int y, int, int baseline, int *xPtr,
                  int *yPtr, int *widthPtr, int *heightPtr);

// An elided chunk has no width, so whatever x is asked for maps to its first byte.
int ElideMeasureProc(QoTextDispChunk *, int) { return 0; }

// Gives an empty box at the chunk's place, whichever of the hidden bytes is asked for.
void ElideBboxProc(QoTextDispChunk *chunkPtr, int, int y, int, int, int *xPtr, int *yPtr,
                   int *widthPtr, int *heightPtr) {
    *xPtr = chunkPtr->x;
    *yPtr = y;
    *widthPtr = *heightPtr = 0;
}

// Nothing to release, since the cursor chunk's clientData is the widget itself. The address also
// matters: QoTextLayoutDLine compares with it so that a cursor does not mark the line as holding
// windows.
void InsertUndisplayProc(QoText *, QoTextDispChunk *) {}

// The least room a tab gets, measured in the widget's font even where a tag sets another.
int BlankWidth(QoText *textPtr) { return Qo_TextWidth(textPtr->qofont, " ", 1); }

/* The first tab stop of the default series right of x: eight widths of "0" apart. */
int NextTabStop(Qo_Font qofont, int x, int tabOrigin) {
    long long tabWidth = 8LL * Qo_TextWidth(qofont, "0", 1);
    // Keeps the division below from dividing by zero when the font reports no width for "0".
    if (tabWidth <= 0) {
        tabWidth = 1;
    }
    long long rel = (long long)x - tabOrigin;
    // The stop is strictly right of x: with stops 56 apart and origin 0, x = 60 gives 112, and x =
    // 56 also gives 112, not 56.
    long long stop = (rel < 0 ? 0 : (rel / tabWidth + 1) * tabWidth) + tabOrigin;
    if (rel < 0) {
        stop = tabOrigin;
        while (stop <= x) {
            stop += tabWidth;
        }
    }
    return QoClampWide(stop);
}

/* The location and alignment of a listed stop, extrapolated past the end of the list. */
void TabStop(QoTextTabList *tabArrayPtr, int index, int *locPtr, QoTextTabAlign *alignPtr) {
    // The list must hold at least one stop, as the last one is read below; both callers handle an
    // empty list themselves.
    int n = tabArrayPtr->numTabs;
    if (index < n) {
        *locPtr = tabArrayPtr->tabs[index].location;
        *alignPtr = tabArrayPtr->tabs[index].alignment;
        return;
    }
    long long last = tabArrayPtr->tabs[n - 1].location;
    // Stops past the list repeat the last gap: with stops at 100 and 150, index 3 gives 150 + 2 *
    // 50 = 250. A single stop has no gap, so later tabs get that same location.
    long long step = n > 1 ? last - tabArrayPtr->tabs[n - 2].location : 0;
    *locPtr = QoClampWide(last + (long long)(index + 1 - n) * step);
    *alignPtr = tabArrayPtr->tabs[n - 1].alignment;
}

// Estimates how much of the line a tab will use before the text after it is known.
// QoTextLayoutDLine uses this to limit that text; the final place comes from AdjustForTab. With a
// negative maxX the caller ignores the result.
int SizeOfTab(QoText *textPtr, QoTextTabList *tabArrayPtr, int index, int x, int maxX) {
    long long result;
    if (tabArrayPtr == NULL || tabArrayPtr->numTabs == 0) {
        result = (long long)NextTabStop(textPtr->qofont, x, 0) - x;
    } else {
        int tabX;
        QoTextTabAlign alignment;
        TabStop(tabArrayPtr, index, &tabX, &alignment);
        if (alignment == QO_TEXT_CENTER) {
            // Centred text can spread to both sides of the stop by no more than the nearer limit.
            // With x = 20, a stop at 100 and maxX = 130, the right side has 30, so the text may
            // take 60 and the tab keeps 110 - 60 = 50.
            if ((long long)maxX - tabX < (long long)tabX - x) {
                result = ((long long)maxX - x) - 2LL * ((long long)maxX - tabX);
            } else {
                // Here the left side is the nearer limit, so the text may grow back until the tab
                // is down to one blank.
                result = 0;
            }
        } else if (alignment == QO_TEXT_RIGHT) {
            // Right-aligned text grows leftwards from the stop and may use up the tab's room, down
            // to the blank enforced below.
            result = 0;
        } else {
            // Left and numeric stops both reserve the plain distance to the stop; a stop already
            // passed reserves nothing beyond the blank.
            result = tabX > x ? (long long)tabX - x : 0;
        }
    }
    int blank = BlankWidth(textPtr);
    return result < blank ? blank : QoClampWide(result);
}

/* The width of a chunk's bytes before the given offset, or -1 for chunks without bytes. */
int CharsWidth(QoTextDispChunk *chunkPtr, int numBytes) {
    // Cursor, embedded and elided chunks keep something other than a CharInfo in clientData, or
    // nothing, so it must not be read for them.
    if (chunkPtr->displayProc != CharDisplayProc) {
        return -1;
    }
    CharInfo *ciPtr = (CharInfo *)chunkPtr->clientData;
    int nextX;
    // Starting at 0 with no limit makes the end position equal to the width. Tabs add nothing
    // here.
    QoTextMeasureChars(chunkPtr->stylePtr->sValuePtr->qofont, ciPtr->chars, numBytes, 0, -1, 0,
                       &nextX);
    return nextX;
}

/* Places the chunks that follow a tab chunk at the tab's stop, widening the tab chunk. */
void AdjustForTab(QoText *textPtr, QoTextTabList *tabArrayPtr, int index,
                  QoTextDispChunk *chunkPtr) {
    QoTextDispChunk *nextPtr = chunkPtr->nextPtr;
    // With no chunk after it there is nothing to place, and the tab keeps zero width.
    if (nextPtr == NULL) {
        return;
    }
    // The next chunk still sits directly after the tab chunk, so this is also where the tab
    // begins.
    int x = nextPtr->x;
    long long desired;
    if (tabArrayPtr == NULL || tabArrayPtr->numTabs == 0) {
        desired = NextTabStop(textPtr->qofont, x, 0);
    } else {
        int tabX;
        QoTextTabAlign alignment;
        TabStop(tabArrayPtr, index, &tabX, &alignment);
        long long width = 0;
        // The text belonging to this tab is whatever has been linked after it so far. That is why
        // the layout calls this function as soon as the next tab is linked, and again at the end
        // of the line.
        for (QoTextDispChunk *p = nextPtr; p != NULL; p = p->nextPtr) {
            width += p->width;
        }
        if (alignment == QO_TEXT_LEFT) {
            desired = tabX;
        } else if (alignment == QO_TEXT_RIGHT) {
            desired = tabX - width;
        } else if (alignment == QO_TEXT_CENTER) {
            desired = tabX - width / 2;
        } else {
            /* Numeric: the last separator before the first byte after a digit that is
             * neither a digit nor a separator (that byte when no separator came first). */
            QoTextDispChunk *pointChunk = NULL;
            // Both survive from chunk to chunk, so a number split by a tag is still read as one.
            // In "1,234.5 kg" the space ends the scan and the point at byte 5 is used; in "$42 "
            // the space itself, at byte 3, becomes the point.
            int pointByte = 0, gotDigit = 0;
            for (QoTextDispChunk *p = nextPtr; p != NULL; p = p->nextPtr) {
                if (p->displayProc != CharDisplayProc) {
                    // A cursor, an embedded item or elided text inside a number does not end it.
                    continue;
                }
                CharInfo *ciPtr = (CharInfo *)p->clientData;
                int i;
                for (i = 0; i < ciPtr->numBytes; i++) {
                    char c = ciPtr->chars[i];
                    if (c >= '0' && c <= '9') {
                        gotDigit = 1;
                    } else if (c == '.' || c == ',') {
                        pointChunk = p;
                        pointByte = i;
                    } else if (gotDigit) {
                        if (pointChunk == NULL) {
                            pointChunk = p;
                            pointByte = i;
                        }
                        break;
                    }
                }
                // The inner loop stopped early, which means the end of the number was found; later
                // chunks must not move the point.
                if (i < ciPtr->numBytes) {
                    break;
                }
            }
            if (pointChunk != NULL) {
                // The distance from the start of the text to the point, including the chunks in
                // between. The text is then placed so that the point falls on the stop.
                long long upTo = (long long)pointChunk->x - x + CharsWidth(pointChunk, pointByte);
                desired = tabX - upTo;
            } else {
                // No separator and no byte after the digits, as in "42" alone: the end of the text
                // is put at the stop, as for right alignment.
                desired = tabX - width;
            }
        }
    }
    long long delta = desired - x;
    int blank = BlankWidth(textPtr);
    // Text too wide for its stop, or already past it, still stays one blank away from what
    // precedes the tab.
    if (delta < blank) {
        delta = blank;
    }
    int shift = QoClampWide(delta);
    // Moving the chunks and widening the tab chunk by the same amount keeps the rule that a
    // chunk's x plus its width is the x of the next one.
    for (QoTextDispChunk *p = nextPtr; p != NULL; p = p->nextPtr) {
        p->x = QoClampWide((long long)p->x + shift);
    }
    chunkPtr->width = QoClampWide((long long)chunkPtr->width + shift);
}

// Releases what the chunk holds, then its style reference, then the record. The undisplay
// procedure has to come first because it works on the chunk. The caller must already have saved
// nextPtr.
void FreeChunk(QoText *textPtr, QoTextDispChunk *chunkPtr) {
    if (chunkPtr->undisplayProc != NULL) {
        chunkPtr->undisplayProc(textPtr, chunkPtr);
    }
    QoTextFreeStyle(textPtr, chunkPtr->stylePtr);
    Kel_Free((char *)chunkPtr);
}

// Clearing the record also leaves displayProc NULL, which is how the layout recognises an elided
// chunk. Old clientData is overwritten, not freed, so the caller has to release it before. The
// style reference passes to the chunk.
void ResetChunk(QoTextDispChunk *chunkPtr, int x, QoTextStyle *stylePtr) {
    memset(chunkPtr, 0, sizeof(QoTextDispChunk));
    chunkPtr->x = x;
    chunkPtr->stylePtr = stylePtr;
    chunkPtr->breakIndex = -1;
}

/* Whether every segment from the start of the line to its end stays elided. */
int LineWhollyElided(QoText *textPtr, QoTextIndex *indexPtr, int *bytesPtr) {
    // Only the start of a text line qualifies, and the cheap tests come before the walk over the
    // segments. The byte count is written only when the walk reaches the end of the line.
    if (indexPtr->byteIndex != 0 || textPtr->numElideTags == 0 ||
        !QoTextIsElided(textPtr, indexPtr)) {
        return 0;
    }
    int elide = 1, bytes = 0;
    for (QoTextSegment *segPtr = indexPtr->linePtr->segPtr; segPtr != NULL;
         segPtr = segPtr->nextPtr) {
        if (segPtr->typePtr == &qoTextToggleOnType || segPtr->typePtr == &qoTextToggleOffType) {
            QoTextTag *tagPtr = segPtr->body.toggle.tagPtr;
            // The selection tag counts only while the widget has the focus, the same rule
            // QoTextGetStyle applies.
            if (tagPtr->elideString != NULL &&
                (tagPtr != textPtr->selTagPtr || (textPtr->flags & QO_TEXT_GOT_FOCUS))) {
                // The latest toggle decides, without weighing priorities. Starting an eliding tag
                // or ending a tag that sets elide off gives 1; the two opposite cases give 0.
                elide = (segPtr->typePtr == &qoTextToggleOnType) == (tagPtr->elide != 0);
            }
        }
        // One visible byte settles it. Segments of size zero, such as toggles, do not make the
        // line visible.
        if (segPtr->size > 0 && !elide) {
            return 0;
        }
        bytes += segPtr->size;
    }
    *bytesPtr = bytes;
    return elide;
}

} // namespace

extern "C" {

/* ---------------------------------------------------------------- styles */

QoTextStyle *QoTextGetStyle(QoText *textPtr, QoTextIndex *indexPtr) {
    // Merges the tags at the index into one set of values and returns the shared style for it,
    // adding a reference that the caller must give back with QoTextFreeStyle.
    int numTags;
    QoTextTag **tagPtrs = QoBTreeGetTagSet(indexPtr, &numTags);
    QoTextStyleValues sv;
    // The whole record is the hash key, padding included. Without clearing it, equal values could
    // differ in stray bytes and fail to share a style.
    memset(&sv, 0, sizeof(sv));
    sv.relief = QO_RELIEF_FLAT;
    sv.fgColor = textPtr->fgColor;
    sv.qofont = textPtr->qofont;
    sv.justify = QO_JUSTIFY_LEFT;
    sv.spacing1 = textPtr->spacing1;
    sv.spacing2 = textPtr->spacing2;
    sv.spacing3 = textPtr->spacing3;
    sv.tabArrayPtr = textPtr->tabArrayPtr;
    sv.wrapMode = textPtr->wrapMode;
    enum { BORDER, BW, RELIEF, BGST, FG, FONT, FGST, JUST, LM1, LM2, OFF, OVER, RM, SP1, SP2,
           SP3, TABS, UNDER, ELIDE, WRAP, NUM };
    // The priority of the tag that supplied each value so far. Starting at -1 lets a tag of
    // priority 0 replace the widget's default.
    int prio[NUM];
    for (int i = 0; i < NUM; i++) {
        prio[i] = -1;
    }
    int reliefSet = 0;
    for (int i = 0; i < numTags; i++) {
        QoTextTag *t = tagPtrs[i];
        int p = t->priority;
        // Without the focus the selection tag is left out entirely, so selected text gets the
        // style of its other tags.
        if (t == textPtr->selTagPtr && !(textPtr->flags & QO_TEXT_GOT_FOCUS)) {
            continue;
        }
#define QO_TAKE(which, cond, assign) \
    if ((cond) && p > prio[which]) { \
        assign; \
        prio[which] = p; \
    }
        // Each option is settled on its own. If a tag of priority 2 sets font and colour and one
        // of priority 5 only colour, the font comes from the first and the colour from the second.
        // Where a string field exists it tells whether the option was given, since 0 is a valid
        // value.
        QO_TAKE(BORDER, t->border != NULL, sv.border = t->border)
        QO_TAKE(BW, t->bdString != NULL, sv.borderWidth = t->borderWidth)
        QO_TAKE(RELIEF, t->reliefString != NULL, (sv.relief = t->relief, reliefSet = 1))
        QO_TAKE(BGST, t->bgStipple != None, sv.bgStipple = t->bgStipple)
        QO_TAKE(FG, t->fgColor != NULL, sv.fgColor = t->fgColor)
        QO_TAKE(FONT, t->qofont != NULL, sv.qofont = t->qofont)
        QO_TAKE(FGST, t->fgStipple != None, sv.fgStipple = t->fgStipple)
        QO_TAKE(JUST, t->justifyString != NULL, sv.justify = t->justify)
        QO_TAKE(LM1, t->lMargin1String != NULL, sv.lMargin1 = t->lMargin1)
        QO_TAKE(LM2, t->lMargin2String != NULL, sv.lMargin2 = t->lMargin2)
        QO_TAKE(OFF, t->offsetString != NULL, sv.offset = t->offset)
        QO_TAKE(OVER, t->overstrikeString != NULL, sv.overstrike = t->overstrike)
        QO_TAKE(RM, t->rMarginString != NULL, sv.rMargin = t->rMargin)
        QO_TAKE(SP1, t->spacing1String != NULL, sv.spacing1 = t->spacing1)
        QO_TAKE(SP2, t->spacing2String != NULL, sv.spacing2 = t->spacing2)
        QO_TAKE(SP3, t->spacing3String != NULL, sv.spacing3 = t->spacing3)
        QO_TAKE(TABS, t->tabString != NULL, sv.tabArrayPtr = t->tabArrayPtr)
        QO_TAKE(UNDER, t->underlineString != NULL, sv.underline = t->underline)
        QO_TAKE(ELIDE, t->elideString != NULL, sv.elide = t->elide)
        QO_TAKE(WRAP, t->wrapMode != QO_TEXT_WRAPMODE_NULL, sv.wrapMode = t->wrapMode)
#undef QO_TAKE
    }
    if (tagPtrs != NULL) {
        Kel_Free((char *)tagPtrs);
    }
    /* A relief without a border of its own is drawn in the widget's background. */
    if (reliefSet && sv.border == NULL) {
        sv.border = textPtr->border;
    }
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&dInfoPtr->styleTable, (char *)&sv, &isNew);
    // Equal values share one record, so comparing style pointers compares styles; QoTextSameChunks
    // depends on this.
    if (!isNew) {
        QoTextStyle *stylePtr = (QoTextStyle *)Kel_GetHashValue(hPtr);
        stylePtr->refCount++;
        return stylePtr;
    }
    QoTextStyle *stylePtr = (QoTextStyle *)Kel_Alloc(sizeof(QoTextStyle));
    stylePtr->refCount = 1;
    XGCValues gcValues;
    unsigned long mask;
    if (sv.border != NULL) {
        gcValues.foreground = Qo_3DBorderColor(sv.border)->pixel;
        mask = GCForeground;
        if (sv.bgStipple != None) {
            gcValues.stipple = sv.bgStipple;
            gcValues.fill_style = FillStippled;
            mask |= GCStipple | GCFillStyle;
        }
        stylePtr->bgGC = Qo_GetGC(textPtr->qowin, mask, &gcValues);
    } else {
        // Without a border there is no background to paint, and None records that for
        // QoTextFreeStyle.
        stylePtr->bgGC = None;
    }
    gcValues.font = Qo_FontId(sv.qofont);
    gcValues.foreground = sv.fgColor->pixel;
    // The mask is started afresh, so a stipple left in gcValues by the background does not reach
    // the text's context.
    mask = GCFont | GCForeground;
    if (sv.fgStipple != None) {
        gcValues.stipple = sv.fgStipple;
        gcValues.fill_style = FillStippled;
        mask |= GCStipple | GCFillStyle;
    }
    stylePtr->fgGC = Qo_GetGC(textPtr->qowin, mask, &gcValues);
    // Points at the key kept in the table, not at the local sv, which is gone after the return.
    // The values therefore last as long as the entry.
    stylePtr->sValuePtr = (QoTextStyleValues *)Kel_GetHashKey(&dInfoPtr->styleTable, hPtr);
    stylePtr->hPtr = hPtr;
    Kel_SetHashValue(hPtr, stylePtr);
    return stylePtr;
}

void QoTextFreeStyle(QoText *textPtr, QoTextStyle *stylePtr) {
    // NULL is accepted because the layout clears a chunk's style after giving up its reference.
    if (stylePtr == NULL || --stylePtr->refCount > 0) {
        return;
    }
    if (stylePtr->bgGC != None) {
        Qo_FreeGC(textPtr->display, stylePtr->bgGC);
    }
    if (stylePtr->fgGC != None) {
        Qo_FreeGC(textPtr->display, stylePtr->fgGC);
    }
    // This also ends the life of the values behind sValuePtr, so nothing may read them afterwards.
    Kel_DeleteHashEntry(stylePtr->hPtr);
    Kel_Free((char *)stylePtr);
}

/* ---------------------------------------------------------------- measuring characters */

int QoTextMeasureChars(Qo_Font qofont, const char *source, int maxBytes, int startX, int maxX,
                       int, int *nextXPtr) {
    // Returns how many bytes fit before maxX and stores the x reached; a negative maxX means no
    // limit. A tab is counted as a byte but adds no width: "ab\tcd" without a limit gives 5 bytes
    // and the width of "abcd".
    long long curX = startX;
    const char *start = source, *end = source + maxBytes;
    while (start < end) {
        if (maxX >= 0 && curX >= maxX) {
            break;
        }
        /* Runs are measured in pieces, so that a long line costs what fits, not its length. */
        const char *limit = end;
        if (maxX >= 0 && limit - start > 512) {
            limit = start + 512;
            // Steps back to the start of a character so that a multi-byte one is not split between
            // two pieces, while keeping at least one byte so that the loop advances.
            while (limit > start + 1 && !QoTextCharStart((unsigned char)*limit)) {
                limit--;
            }
        }
        const char *special = start;
        while (special < limit && *special != '\t' && *special != '\n') {
            special++;
        }
        int runBytes = (int)(special - start);
        if (runBytes > 0) {
            int width;
            int room = maxX < 0 ? -1 : QoClampWide((long long)maxX - curX);
            int bytes = Qo_MeasureChars(qofont, start, runBytes, room, 0, &width);
            curX += width;
            start += bytes;
            // Part of the run did not fit, so the limit is reached.
            if (bytes < runBytes) {
                break;
            }
        }
        // A newline is not counted. Callers that want it on the line must add it themselves, as
        // QoTextCharLayoutProc does.
        if (start >= end || *start == '\n') {
            break;
        }
        if (start == special && *start == '\t') {
            start++; /* a tab: its room comes from the tab stops */
        }
    }
    *nextXPtr = QoClampWide(curX);
    return (int)(start - source);
}

/* ---------------------------------------------------------------- character chunks */

int QoTextCharLayoutProc(QoText *, QoTextIndex *, QoTextSegment *segPtr, int byteOffset,
                         int maxX, int maxBytes, int noCharsYet, int wrapMode,
                         QoTextDispChunk *chunkPtr) {
    // Fills the chunk with as many of the offered bytes as fit from chunkPtr->x. Returns 1, or 0
    // with the chunk left unfilled when nothing fits, which tells QoTextLayoutDLine to end the
    // line.
    const char *p = segPtr->body.chars + byteOffset;
    QoTextStyle *stylePtr = chunkPtr->stylePtr;
    Qo_Font qofont = stylePtr->sValuePtr->qofont;
    int nextX;
    int bytesThatFit = QoTextMeasureChars(qofont, p, maxBytes, chunkPtr->x, maxX, 0, &nextX);
    if (bytesThatFit < maxBytes) {
        if (bytesThatFit == 0 && noCharsYet) {
            /* The first character of a line goes on it whatever its width. */
            int n = 1;
            // Counts the bytes of the whole first character, so that the forced one is not cut in
            // the middle.
            while (n < maxBytes && !QoTextCharStart((unsigned char)p[n])) {
                n++;
            }
            bytesThatFit = QoTextMeasureChars(qofont, p, n, chunkPtr->x, -1, 0, &nextX);
            // The first character is a newline, which measuring does not count; it still has to be
            // taken or the line would stay empty.
            if (bytesThatFit == 0) {
                bytesThatFit = n;
            }
        }
        // A blank that crosses the right edge stays on this line, cut to the room left, so that
        // the next line does not begin with it. Only one blank is taken this way.
        if (bytesThatFit < maxBytes && nextX < maxX &&
            (p[bytesThatFit] == ' ' || p[bytesThatFit] == '\t')) {
            nextX = maxX;
            bytesThatFit++;
        }
        // A newline needs no room and goes with the text before it, even on a full line.
        if (bytesThatFit < maxBytes && p[bytesThatFit] == '\n') {
            bytesThatFit++;
        }
        if (bytesThatFit == 0) {
            return 0;
        }
    }
    Qo_FontMetrics fm;
    Qo_GetFontMetrics(qofont, &fm);
    int offset = stylePtr->sValuePtr->offset;
    chunkPtr->displayProc = CharDisplayProc;
    chunkPtr->undisplayProc = CharUndisplayProc;
    chunkPtr->measureProc = CharMeasureProc;
    chunkPtr->bboxProc = CharBboxProc;
    chunkPtr->numBytes = bytesThatFit;
    // A positive offset raises the text: ascent 12, descent 3 and offset 4 become 16 and -1. The
    // line's own maxima start at 0, so a negative descent does not shrink it.
    chunkPtr->minAscent = fm.ascent + offset;
    chunkPtr->minDescent = fm.descent - offset;
    chunkPtr->minHeight = 0;
    chunkPtr->width = nextX - chunkPtr->x;
    CharInfo *ciPtr = (CharInfo *)Kel_Alloc((unsigned)(offsetof(CharInfo, chars) + bytesThatFit + 1));
    chunkPtr->clientData = (ClientData)ciPtr;
    ciPtr->numBytes = bytesThatFit;
    memcpy(ciPtr->chars, p, (size_t)bytesThatFit);
    ciPtr->chars[bytesThatFit] = '\0';
    // Takes the newline out of the bytes to draw while chunkPtr->numBytes keeps it, so that the
    // line's byte count stays right.
    if (p[bytesThatFit - 1] == '\n') {
        ciPtr->numBytes--;
    }
    // Outside word wrapping the line may end after whatever character fitted last.
    if (wrapMode != QO_TEXT_WRAPMODE_WORD) {
        chunkPtr->breakIndex = chunkPtr->numBytes;
    } else {
        chunkPtr->breakIndex = -1;
        // The break comes after the last white space: "foo bar" gives 4. With none the index stays
        // -1, and the layout falls back on a break in an earlier chunk.
        for (int i = bytesThatFit - 1; i >= 0; i--) {
            char c = p[i];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                chunkPtr->breakIndex = i + 1;
                break;
            }
        }
        // A word that runs up to an embedded item may also break there. Segments of size zero in
        // between are passed over, while character segments continue the word and allow no break.
        if (byteOffset + bytesThatFit == segPtr->size) {
            QoTextSegment *nextPtr = segPtr->nextPtr;
            while (nextPtr != NULL && nextPtr->size == 0) {
                nextPtr = nextPtr->nextPtr;
            }
            if (nextPtr != NULL && nextPtr->typePtr != &qoTextCharType) {
                chunkPtr->breakIndex = chunkPtr->numBytes;
            }
        }
    }
    return 1;
}

} // extern "C"

namespace {

void CharDisplayProc(QoTextDispChunk *chunkPtr, int x, int y, int, int baseline,
                     Display *display, Drawable dst, int) {
    // The chunk ends at or left of the drawable's edge, so nothing of it would show.
    if ((long long)x + chunkPtr->width <= 0) {
        return;
    }
    CharInfo *ciPtr = (CharInfo *)chunkPtr->clientData;
    QoTextStyle *stylePtr = chunkPtr->stylePtr;
    QoTextStyleValues *sValuePtr = stylePtr->sValuePtr;
    int offsetBytes = 0, offsetX = x;
    if (x < 0) {
        // Skips characters that lie wholly left of 0. With characters 10 wide and x = -25, two are
        // skipped and drawing starts at -5, with the third one partly visible.
        offsetBytes = QoTextMeasureChars(sValuePtr->qofont, ciPtr->chars, ciPtr->numBytes, x, 0, x,
                                         &offsetX);
    }
    if (sValuePtr->elide || stylePtr->fgGC == None) {
        return;
    }
    int numBytes = ciPtr->numBytes;
    // The layout ends a chunk after a tab in left-justified text; that tab is empty room, not a
    // glyph.
    if (numBytes > 0 && ciPtr->chars[numBytes - 1] == '\t') {
        numBytes--;
    }
    if (numBytes <= offsetBytes) {
        return;
    }
    const char *start = ciPtr->chars + offsetBytes;
    int count = numBytes - offsetBytes;
    // Undoes the offset added to the ascent, so raised text sits above the line's common baseline.
    int baseY = y + baseline - sValuePtr->offset;
    Qo_DrawChars(display, dst, stylePtr->fgGC, sValuePtr->qofont, start, count, offsetX, baseY);
    if (sValuePtr->underline) {
        Qo_UnderlineChars(display, dst, stylePtr->fgGC, sValuePtr->qofont, start, offsetX, baseY,
                          0, count);
    }
    if (sValuePtr->overstrike) {
        Qo_FontMetrics fm;
        Qo_GetFontMetrics(sValuePtr->qofont, &fm);
        // The strike is an underline moved up by the descent and three tenths of the ascent: with
        // ascent 12 and descent 3 that is 3 + 3 = 6 pixels.
        Qo_UnderlineChars(display, dst, stylePtr->fgGC, sValuePtr->qofont, start, offsetX,
                          baseY - fm.descent - (fm.ascent * 3) / 10, 0, count);
    }
}

// Offers one byte less than the chunk has, so a point right of the chunk gives its last byte and
// not one past it. For "abc" with characters 10 wide from 0, x = 25 and x = 40 both give 2.
int CharMeasureProc(QoTextDispChunk *chunkPtr, int x) {
    CharInfo *ciPtr = (CharInfo *)chunkPtr->clientData;
    int endX;
    return QoTextMeasureChars(chunkPtr->stylePtr->sValuePtr->qofont, ciPtr->chars,
                              chunkPtr->numBytes - 1, chunkPtr->x, x, 0, &endX);
}

void CharBboxProc(QoTextDispChunk *chunkPtr, int index, int y, int, int baseline, int *xPtr,
                  int *yPtr, int *widthPtr, int *heightPtr) {
    CharInfo *ciPtr = (CharInfo *)chunkPtr->clientData;
    Qo_Font qofont = chunkPtr->stylePtr->sValuePtr->qofont;
    QoTextMeasureChars(qofont, ciPtr->chars, index, chunkPtr->x, -1, 0, xPtr);
    int chunkEnd = chunkPtr->x + chunkPtr->width;
    // A newline or a closing tab measures as zero, so it gets the rest of the chunk. For a tab
    // that is the room AdjustForTab added.
    if (index >= ciPtr->numBytes ||
        (ciPtr->chars[index] == '\t' && index == ciPtr->numBytes - 1)) {
        *widthPtr = chunkEnd - *xPtr;
    } else {
        int n = 1;
        while (index + n < ciPtr->numBytes &&
               !QoTextCharStart((unsigned char)ciPtr->chars[index + n])) {
            n++;
        }
        int nextX;
        QoTextMeasureChars(qofont, ciPtr->chars + index, n, *xPtr, -1, 0, &nextX);
        // A blank squeezed in at the right edge is wider than the room it was given; its box ends
        // with the chunk.
        if (nextX > chunkEnd) {
            nextX = chunkEnd;
        }
        *widthPtr = nextX - *xPtr;
    }
    *yPtr = y + baseline - chunkPtr->minAscent;
    *heightPtr = chunkPtr->minAscent + chunkPtr->minDescent;
}

} // namespace

extern "C" {

/* Whether two chunk lists draw the same: plain characters of one style at the same places.
 * The cursor and embedded items draw by state the chunks do not hold, so they never match. */
int QoTextSameChunks(QoTextDispChunk *a, QoTextDispChunk *b) {
    for (; a != NULL && b != NULL; a = a->nextPtr, b = b->nextPtr) {
        // The cheap fields come first, and the casts below need both chunks to be of the same
        // kind.
        if (a->displayProc != b->displayProc || a->x != b->x || a->width != b->width ||
            a->numBytes != b->numBytes || a->stylePtr != b->stylePtr) {
            return 0;
        }
        if (a->displayProc == CharDisplayProc) {
            CharInfo *ca = (CharInfo *)a->clientData, *cb = (CharInfo *)b->clientData;
            if (ca->numBytes != cb->numBytes ||
                memcmp(ca->chars, cb->chars, (size_t)ca->numBytes) != 0) {
                return 0;
            }
        } else if (a->displayProc != NULL) {
            return 0;
        }
    }
    // One list being the start of the other is not enough; both must end together.
    return a == NULL && b == NULL;
}

/* ---------------------------------------------------------------- the insertion cursor */

void QoTextInsertLayout(QoText *textPtr, QoTextDispChunk *chunkPtr) {
    // The cursor takes no bytes and no width, so it changes neither the line's indices nor its
    // layout. With no measure or bbox procedure, callers must not use those on it.
    chunkPtr->displayProc = QoTextInsertDisplayProc;
    chunkPtr->undisplayProc = InsertUndisplayProc;
    chunkPtr->measureProc = NULL;
    chunkPtr->bboxProc = NULL;
    chunkPtr->numBytes = 0;
    chunkPtr->minAscent = chunkPtr->minDescent = chunkPtr->minHeight = 0;
    chunkPtr->width = 0;
    chunkPtr->breakIndex = -1;
    chunkPtr->clientData = (ClientData)textPtr;
}

void QoTextInsertDisplayProc(QoTextDispChunk *chunkPtr, int x, int y, int height, int,
                             Display *, Drawable dst, int) {
    QoText *textPtr = (QoText *)chunkPtr->clientData;
    int halfWidth = textPtr->insertWidth / 2;
    // The bar is centred on x, so it can still show when x is slightly negative.
    if ((long long)x + halfWidth < 0) {
        return;
    }
    if (textPtr->flags & QO_TEXT_INSERT_ON) {
        Qo_Fill3DRectangle(textPtr->qowin, dst, textPtr->insertBorder, x - halfWidth, y,
                           textPtr->insertWidth, height, textPtr->insertBorderWidth,
                           QO_RELIEF_RAISED);
    } else if (textPtr->selBorder == textPtr->insertBorder) {
        // In the off phase nothing is normally drawn. When cursor and selection share a border, a
        // bar in the widget's background is drawn instead, so that the two phases differ inside
        // selected text.
        Qo_Fill3DRectangle(textPtr->qowin, dst, textPtr->border, x - halfWidth, y,
                           textPtr->insertWidth, height, 0, QO_RELIEF_FLAT);
    }
}

/* ---------------------------------------------------------------- one display line */

QoTextDLine *QoTextLayoutDLine(QoText *textPtr, QoTextIndex *indexPtr) {
    // Builds the line in stages: collect chunks until the width is used up, cut back to the last
    // break, place the last tab's text, then justify and work out heights. The caller owns the
    // result and should check layoutAbandoned, since an abandoned line has no chunks and no bytes.
    QoTextDInfo *dInfoPtr = textPtr->dInfoPtr;
    QoTextDLine *dlPtr = (QoTextDLine *)Kel_Alloc(sizeof(QoTextDLine));
    memset(dlPtr, 0, sizeof(QoTextDLine));
    dlPtr->index = *indexPtr;
    dlPtr->oldY = -1;
    dlPtr->flags = QO_TEXT_NEW_LAYOUT;

    int elidedBytes;
    // A wholly hidden text line becomes a display line with its bytes but no height and no chunks,
    // so readers of chunkPtr must allow for NULL.
    if (LineWhollyElided(textPtr, indexPtr, &elidedBytes)) {
        dlPtr->byteCount = elidedBytes;
        return dlPtr;
    }

    QoTextIndex curIndex = *indexPtr;
    int byteOffset;
    QoTextSegment *segPtr = QoTextIndexToSeg(&curIndex, &byteOffset);
    QoTextDispChunk *lastChunkPtr = NULL, *chunkPtr = NULL, *lastCharChunkPtr = NULL;
    QoTextDispChunk *breakChunkPtr = NULL, *tabChunkPtr = NULL;
    int breakByteOffset = 0, noCharsYet = 1, elide = 0, x = 0, maxX = 0;
    // The tab index is raised before its first use, so -1 makes the first tab take stop 0.
    int tabIndex = -1, tabSize = 0, rMargin = 0;
    int justify = QO_JUSTIFY_LEFT, wrapMode = QO_TEXT_WRAPMODE_NONE;
    QoTextTabList *tabArrayPtr = NULL;
    // Taken before layout procedures run; a different count later means the segment pointers held
    // here may be stale.
    unsigned long editCount = textPtr->editCount;

    while (segPtr != NULL) {
        /* Elided material after an elided chunk joins it. */
        if (elide && lastChunkPtr != NULL && lastChunkPtr->displayProc == NULL) {
            if (segPtr->typePtr == &qoTextToggleOnType ||
                segPtr->typePtr == &qoTextToggleOffType) {
                QoTextTag *tagPtr = segPtr->body.toggle.tagPtr;
                if (tagPtr->elideString != NULL &&
                    (tagPtr != textPtr->selTagPtr || (textPtr->flags & QO_TEXT_GOT_FOCUS))) {
                    elide = (segPtr->typePtr == &qoTextToggleOnType) == (tagPtr->elide != 0);
                }
            }
            if (elide) {
                // Hidden segments add their bytes to the one chunk, whatever their type, so no
                // cursor or embedded item is laid out among them.
                int n = segPtr->size - byteOffset;
                lastChunkPtr->numBytes += n;
                lastChunkPtr->breakIndex = lastChunkPtr->numBytes;
                // The break has to grow with the chunk, or the line would end in the middle of the
                // hidden bytes.
                if (breakChunkPtr == lastChunkPtr) {
                    breakByteOffset = lastChunkPtr->breakIndex;
                }
                curIndex.byteIndex += n;
                byteOffset = 0;
                segPtr = segPtr->nextPtr;
                continue;
            }
        }
        // curIndex is not moved here, so this relies on segments without a layout procedure having
        // size zero.
        if (segPtr->typePtr->layoutProc == NULL) {
            segPtr = segPtr->nextPtr;
            byteOffset = 0;
            continue;
        }
        // A record may be left over from a segment that declined to be laid out, and is used
        // again.
        if (chunkPtr == NULL) {
            chunkPtr = (QoTextDispChunk *)Kel_Alloc(sizeof(QoTextDispChunk));
        }
        ResetChunk(chunkPtr, x, QoTextGetStyle(textPtr, &curIndex));
        QoTextStyleValues *sValuePtr = chunkPtr->stylePtr->sValuePtr;
        elide = sValuePtr->elide;
        // The first chunk with bytes fixes the tabs, justification, margins and wrapping for the
        // whole line. A cursor in front of it sets them only provisionally.
        if (noCharsYet) {
            tabArrayPtr = sValuePtr->tabArrayPtr;
            justify = sValuePtr->justify;
            rMargin = sValuePtr->rMargin;
            wrapMode = sValuePtr->wrapMode;
            // The first margin applies where a text line starts, the second to its wrapped
            // continuations.
            x = dlPtr->index.byteIndex == 0 ? sValuePtr->lMargin1 : sValuePtr->lMargin2;
            chunkPtr->x = x;
            if (wrapMode == QO_TEXT_WRAPMODE_NONE) {
                maxX = -1;
            } else {
                maxX = dInfoPtr->maxX - dInfoPtr->x - rMargin;
                // Margins wider than the window leave no room at all; the line then still gets its
                // forced first character.
                if (maxX < x) {
                    maxX = x;
                }
            }
        }
        int maxBytes = segPtr->size - byteOffset;
        int gotTab = 0;
        // Cuts the chunk just after the tab, "ab\tcd" at 3 bytes, so that what follows is a chunk
        // of its own that can be moved. Under other justifications tabs are not expanded.
        if (justify == QO_JUSTIFY_LEFT && segPtr->typePtr == &qoTextCharType && !elide) {
            const char *p = segPtr->body.chars + byteOffset;
            const char *tab = (const char *)memchr(p, '\t', (size_t)maxBytes);
            if (tab != NULL) {
                maxBytes = (int)(tab - p) + 1;
                gotTab = 1;
            }
        }
        // Skips the segment's layout procedure, which leaves displayProc NULL and the width 0.
        // Later hidden segments recognise the chunk by that and join it.
        if (elide && maxBytes > 0) {
            chunkPtr->numBytes = maxBytes;
            chunkPtr->breakIndex = maxBytes;
            chunkPtr->measureProc = ElideMeasureProc;
            chunkPtr->bboxProc = ElideBboxProc;
        } else {
            // The last tab's room is not yet part of x, so it is taken off the limit: with maxX =
            // 300 and a tab of 50, the text has to end by 250.
            int code = segPtr->typePtr->layoutProc(textPtr, &curIndex, segPtr, byteOffset,
                                                   maxX < 0 ? maxX : maxX - tabSize, maxBytes,
                                                   noCharsYet, wrapMode, chunkPtr);
            if (textPtr->editCount != editCount || textPtr->qowin == NULL) {
                /* A script changed the text under the line or destroyed the widget: drop the
                 * line, lay out again later. */
                dInfoPtr->layoutAbandoned = 1;
                // The chunk is not linked into the line yet, so the clean-up further down would
                // not reach it.
                if (code > 0 && chunkPtr->undisplayProc != NULL) {
                    chunkPtr->undisplayProc(textPtr, chunkPtr);
                }
                QoTextFreeStyle(textPtr, chunkPtr->stylePtr);
                Kel_Free((char *)chunkPtr);
                chunkPtr = NULL;
                break;
            }
            // A negative code means the segment puts nothing on the line and the next one is
            // tried; zero means nothing more fits.
            if (code <= 0) {
                QoTextFreeStyle(textPtr, chunkPtr->stylePtr);
                chunkPtr->stylePtr = NULL;
                if (code < 0) {
                    segPtr = segPtr->nextPtr;
                    byteOffset = 0;
                    continue;
                }
                Kel_Free((char *)chunkPtr);
                chunkPtr = NULL;
                break;
            }
        }
        if (chunkPtr->numBytes > 0) {
            noCharsYet = 0;
            lastCharChunkPtr = chunkPtr;
        }
        if (lastChunkPtr == NULL) {
            dlPtr->chunkPtr = chunkPtr;
        } else {
            lastChunkPtr->nextPtr = chunkPtr;
        }
        lastChunkPtr = chunkPtr;
        x += chunkPtr->width;
        if (chunkPtr->breakIndex > 0) {
            breakByteOffset = chunkPtr->breakIndex;
            breakChunkPtr = chunkPtr;
        }
        // Fewer bytes taken than offered means the line is full. The chunk is already linked, so
        // the pointer is cleared to keep it from being freed after the loop.
        if (chunkPtr->numBytes != maxBytes) {
            chunkPtr = NULL;
            break;
        }
        if (gotTab) {
            // The text after the previous tab is now complete and can be placed. That moves this
            // chunk too, so x is read again before the new tab is sized.
            if (tabChunkPtr != NULL) {
                AdjustForTab(textPtr, tabArrayPtr, tabIndex, tabChunkPtr);
                x = chunkPtr->x + chunkPtr->width;
            }
            tabChunkPtr = chunkPtr;
            tabIndex++;
            tabSize = SizeOfTab(textPtr, tabArrayPtr, tabIndex, x, maxX);
            // The tab fills the rest of the line; the text after it starts the next one.
            if (maxX >= 0 && tabSize >= maxX - x) {
                chunkPtr = NULL;
                byteOffset += maxBytes;
                break;
            }
        }
        curIndex.byteIndex += chunkPtr->numBytes;
        byteOffset += chunkPtr->numBytes;
        if (byteOffset >= segPtr->size) {
            byteOffset = 0;
            segPtr = segPtr->nextPtr;
        }
        chunkPtr = NULL;
    }
    // Left over when the last segment declined to be laid out; it holds neither a style nor data.
    if (chunkPtr != NULL) {
        Kel_Free((char *)chunkPtr);
    }
    // The flag is set here but not cleared, so clearing it before a fresh layout is up to the
    // caller.
    if (dInfoPtr->layoutAbandoned) {
        for (QoTextDispChunk *p = dlPtr->chunkPtr; p != NULL;) {
            QoTextDispChunk *nextPtr = p->nextPtr;
            FreeChunk(textPtr, p);
            p = nextPtr;
        }
        dlPtr->chunkPtr = NULL;
        return dlPtr;
    }
    // A line without bytes would leave the next line starting at the same index.
    if (noCharsYet) {
        Kel_Panic("LayoutDLine couldn't place any characters on a line");
    }

    /* End the line at its last break point; chunks past it go to the next line. */
    if (breakChunkPtr == NULL) {
        // No break point, as with a word wider than the window: the line ends after the last bytes
        // that fitted.
        breakChunkPtr = lastCharChunkPtr;
        breakByteOffset = lastCharChunkPtr->numBytes;
    }
    // Also true when just a cursor follows the break; it is dropped here and gets laid out with
    // the next line.
    if (breakChunkPtr != lastChunkPtr ||
        breakByteOffset != lastChunkPtr->numBytes) {
        QoTextDispChunk *p = breakChunkPtr->nextPtr;
        breakChunkPtr->nextPtr = NULL;
        while (p != NULL) {
            QoTextDispChunk *nextPtr = p->nextPtr;
            // The tab itself moves to the next line, so it must not be adjusted after it is freed.
            if (p == tabChunkPtr) {
                tabChunkPtr = NULL;
            }
            FreeChunk(textPtr, p);
            p = nextPtr;
        }
        lastChunkPtr = breakChunkPtr;
        // The break lies inside the chunk: if "foo ba" fitted and the break is at 4, the chunk is
        // laid out again with just "foo ".
        if (breakByteOffset != breakChunkPtr->numBytes) {
            QoTextIndex breakIndex = dlPtr->index;
            for (QoTextDispChunk *q = dlPtr->chunkPtr; q != breakChunkPtr; q = q->nextPtr) {
                breakIndex.byteIndex += q->numBytes;
            }
            // Has to come before ResetChunk, which would lose the old data. The style is kept, and
            // with it the reference the chunk already holds.
            if (breakChunkPtr->undisplayProc != NULL) {
                breakChunkPtr->undisplayProc(textPtr, breakChunkPtr);
            }
            int offset;
            QoTextSegment *bsegPtr = QoTextIndexToSeg(&breakIndex, &offset);
            ResetChunk(breakChunkPtr, breakChunkPtr->x, breakChunkPtr->stylePtr);
            bsegPtr->typePtr->layoutProc(textPtr, &breakIndex, bsegPtr, offset, maxX,
                                         breakByteOffset, 0, wrapMode, breakChunkPtr);
        }
    }
    // Done after the cut, so right, centred and numeric stops count only the text that stays on
    // the line.
    if (tabChunkPtr != NULL) {
        AdjustForTab(textPtr, tabArrayPtr, tabIndex, tabChunkPtr);
    }

    // Laying out without wrapping used -1 as the limit; justification needs the real right edge.
    if (wrapMode == QO_TEXT_WRAPMODE_NONE) {
        maxX = dInfoPtr->maxX - dInfoPtr->x - rMargin;
    }
    dlPtr->length = lastChunkPtr->x + lastChunkPtr->width;
    int jIndent = 0;
    // With maxX = 300 and a length of 240 the shift is 60 for right and 30 for centre. An
    // unwrapped line longer than the window gets a negative shift.
    if (justify == QO_JUSTIFY_RIGHT) {
        jIndent = maxX - dlPtr->length;
    } else if (justify == QO_JUSTIFY_CENTER) {
        jIndent = (maxX - dlPtr->length) / 2;
    }
    int ascent = 0, descent = 0, height = 0;
    for (QoTextDispChunk *p = dlPtr->chunkPtr; p != NULL; p = p->nextPtr) {
        p->x += jIndent;
        dlPtr->byteCount += p->numBytes;
        if (p->minAscent > ascent) {
            ascent = p->minAscent;
        }
        if (p->minDescent > descent) {
            descent = p->minDescent;
        }
        if (p->minHeight > height) {
            height = p->minHeight;
        }
        QoTextStyleValues *sv = p->stylePtr->sValuePtr;
        if (sv->borderWidth > 0 && sv->relief != QO_RELIEF_FLAT) {
            dlPtr->flags |= QO_TEXT_HAS_3D_BORDER;
        }
        // Whatever has an undisplay procedure other than these two is taken for an embedded item.
        if (p->undisplayProc != NULL && p->undisplayProc != CharUndisplayProc &&
            p->undisplayProc != InsertUndisplayProc) {
            dlPtr->flags |= QO_TEXT_HAS_WINDOWS;
        }
    }
    // A tall item without ascent of its own decides the height, and the spare room is split around
    // the text: ascent 12, descent 4 and height 40 put the baseline at 12 + 24 / 2 = 24.
    if (height < ascent + descent) {
        dlPtr->height = ascent + descent;
        dlPtr->baseline = ascent;
    } else {
        dlPtr->height = height;
        dlPtr->baseline = ascent + (height - ascent - descent) / 2;
    }
    // The first chunk's style sets the spacing for the whole line. The chunk exists, because a
    // line without bytes did not get this far.
    QoTextStyleValues *sv = dlPtr->chunkPtr->stylePtr->sValuePtr;
    if (dlPtr->index.byteIndex == 0) {
        dlPtr->spaceAbove = sv->spacing1;
    } else {
        // The gap between two wrapped lines is shared, with the odd pixel going above: a spacing
        // of 5 gives 2 below one line and 3 above the next.
        dlPtr->spaceAbove = sv->spacing2 - sv->spacing2 / 2;
    }
    // True when this display line reaches the end of its text line, where spacing3 applies instead
    // of half of spacing2.
    int endsLine = dlPtr->index.byteIndex + dlPtr->byteCount >=
                   QoTextLineBytes(textPtr->tree, dlPtr->index.linePtr);
    dlPtr->spaceBelow = endsLine ? sv->spacing3 : sv->spacing2 / 2;
    dlPtr->height += dlPtr->spaceAbove + dlPtr->spaceBelow;
    // The baseline counts from the top of the line, including the space above.
    dlPtr->baseline += dlPtr->spaceAbove;
    // Taken again because justification has moved the chunks since the first time.
    dlPtr->length = lastChunkPtr->x + lastChunkPtr->width;
    return dlPtr;
}

} // extern "C"
