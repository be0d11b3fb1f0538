/* Multi-line text layout: a string cut into measured chunks wrapped at a width, with tabs and
 * justification, and the hit tests and PostScript strings that work on the chunks. */
#include "qoInt.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Qo_ComputeTextLayout walks the string once and records each run of text, tab and newline as a
// chunk holding its position, byte and character counts and widths, all in one growable heap block
// behind the opaque handle. The drawing, hit test and PostScript functions then walk that chunk
// array in text order, subtracting or adding character counts to map between string indices and
// pixels. The layout keeps the caller's font and string pointers and copies neither, so both must
// stay valid and unchanged until Qo_FreeTextLayout. Coordinates are relative to the layout's top
// left corner.
struct LayoutChunk {
    const char *start;
    int numBytes;
    // Includes blanks swallowed at a line end, whereas numDisplayChars leaves them out. Index
    // arithmetic must therefore use this count and drawing the other.
    int numChars;
    int numDisplayChars; /* -1 for a tab or newline chunk */
    int x;
    // Baseline of the line, not its top. Chunks on one line share the same value, and later code
    // detects a line change by comparing it.
    int y;
    // Used for hit tests and covers swallowed blanks; displayWidth covers only what is drawn.
    int totalWidth;
    int displayWidth;
};

struct TextLayout {
    Qo_Font font;
    const char *string;
    // Widest line, without blanks swallowed at line ends. Hit tests clip to it.
    int width;
    int numChunks;
    // Really a variable-length array: the block is allocated with room for more entries past this
    // one.
    LayoutChunk chunks[1];
};

TextLayout *LayoutOf(Qo_TextLayout layout) { return (TextLayout *)layout; }

// The struct already contains one chunk, so room for 4 adds three more. room must be at least 1.
size_t LayoutSize(int room) { return sizeof(TextLayout) + (size_t)(room - 1) * sizeof(LayoutChunk); }

/* Appends a chunk, doubling the record's room when full. */
LayoutChunk *NewChunk(TextLayout **layoutPtrPtr, int *maxPtr, const char *start, int numBytes,
                      int curX, int newX, int y) {
    TextLayout *layoutPtr = *layoutPtrPtr;
    if (layoutPtr->numChunks == *maxPtr) {
        *maxPtr *= 2;
        // The block may move, so any LayoutChunk pointer obtained before this call is stale
        // afterwards. The new address goes back through layoutPtrPtr.
        layoutPtr = (TextLayout *)Kel_Realloc((char *)layoutPtr, (unsigned)LayoutSize(*maxPtr));
        *layoutPtrPtr = layoutPtr;
    }
    int numChars = Kel_NumUtfChars(start, numBytes);
    LayoutChunk *chunkPtr = &layoutPtr->chunks[layoutPtr->numChunks];
    chunkPtr->start = start;
    chunkPtr->numBytes = numBytes;
    chunkPtr->numChars = numChars;
    chunkPtr->numDisplayChars = numChars;
    chunkPtr->x = curX;
    chunkPtr->y = y;
    chunkPtr->totalWidth = newX - curX;
    // Equal to totalWidth at first; Qo_ComputeTextLayout later widens only totalWidth when blanks
    // are swallowed.
    chunkPtr->displayWidth = newX - curX;
    layoutPtr->numChunks++;
    return chunkPtr;
}

// Callers add in long long and pin the result here, so a huge text sticks at INT_MAX instead of
// overflowing a signed int.
int ClampSum(long long v) { return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : (int)v); }

} // namespace

extern "C" {

// Each pass of the main loop takes at most one text run and the tab or newline right after it,
// then either stays on the line or closes it. A negative numChars means the whole string, and a
// wrapLength of zero or less means no wrapping. The caller owns the result and releases it with
// Qo_FreeTextLayout.
Qo_TextLayout Qo_ComputeTextLayout(Qo_Font font, const char *string, int numChars,
                                   int wrapLength, Qo_Justify justify, int flags, int *widthPtr,
                                   int *heightPtr) {
    // The out values are still set, so a caller can use the size without checking for a NULL
    // layout.
    if (font == NULL || string == NULL) {
        if (widthPtr != NULL) *widthPtr = 0;
        if (heightPtr != NULL) *heightPtr = 0;
        return NULL;
    }
    QoFont *fontPtr = (QoFont *)font;
    int ascent = fontPtr->fm.ascent;
    int h = fontPtr->fm.ascent + fontPtr->fm.descent;
    if (numChars < 0) {
        numChars = Kel_NumUtfChars(string, -1);
    }
    // Zero has to become negative because the remaining width is passed on as wrapLength - curX,
    // where 0 would mean no room left.
    if (wrapLength == 0) {
        wrapLength = -1;
    }
    int maxChunks = 1;
    TextLayout *layoutPtr = (TextLayout *)Kel_Alloc((unsigned)LayoutSize(maxChunks));
    layoutPtr->font = font;
    layoutPtr->string = string;
    layoutPtr->numChunks = 0;
    int baseline = ascent;
    int maxWidth = 0;
    std::vector<int> lineLengths;
    const char *end = Kel_UtfAtIndex(string, numChars);
    // Only these two flags are taken from the caller; word wrapping and forced progress are
    // decided here.
    flags &= QO_IGNORE_TABS | QO_IGNORE_NEWLINES;
    flags |= QO_WHOLE_WORDS | QO_AT_LEAST_ONE;
    int curX = 0;
    const char *special = string;
    LayoutChunk *chunkPtr = NULL;
    for (const char *start = string; start < end;) {
        // special marks the next tab or newline, or end. It is searched for again only once start
        // reaches it, so a long paragraph wrapped into many lines is not rescanned for each one.
        // Scanning bytes works because UTF-8 multibyte sequences contain no ASCII bytes.
        if (start >= special) {
            for (special = start; special < end; special++) {
                if (!(flags & QO_IGNORE_NEWLINES) && (*special == '\n' || *special == '\r')) {
                    break;
                }
                if (!(flags & QO_IGNORE_TABS) && *special == '\t') {
                    break;
                }
            }
        }
        chunkPtr = NULL;
        if (start < special) {
            int newX;
            int bytesThisChunk = Qo_MeasureChars(font, start, (int)(special - start),
                                                 wrapLength - curX, flags, &newX);
            newX = ClampSum((long long)newX + curX);
            // Only the first chunk on a line is forced to take a character. Later ones may take
            // none, which ends the line and moves the text to the next.
            flags &= ~QO_AT_LEAST_ONE;
            if (bytesThisChunk > 0) {
                chunkPtr = NewChunk(&layoutPtr, &maxChunks, start, bytesThisChunk, curX, newX,
                                    baseline);
                start += bytesThisChunk;
                curX = newX;
            }
        }
        bool endLine = false, lineDone = false;
        if (start == special && special < end) {
            // This text chunk is no longer the last on its line, so later blanks must not be added
            // to it. NewChunk below could also leave the pointer stale.
            chunkPtr = NULL;
            if (*special == '\t') {
                int tabWidth = fontPtr->tabWidth;
                // Moves to the next multiple of tabWidth. With a width of 64, curX 70 gives 134 -
                // 6 = 128, and curX 64 gives 128, so a tab at a stop still advances.
                int newX = ClampSum((long long)curX + tabWidth);
                newX -= newX % tabWidth;
                NewChunk(&layoutPtr, &maxChunks, start, 1, curX, newX, baseline)->numDisplayChars = -1;
                start++;
                // Staying on the line needs more text and a stop within the wrap width. A stop
                // exactly at the wrap width passes; the next text run then finds no room and
                // wraps.
                if (start < end && (wrapLength <= 0 || newX <= wrapLength)) {
                    curX = newX;
                    flags &= ~QO_AT_LEAST_ONE;
                    continue;
                }
                endLine = true; /* the tab's width is not counted in the line width */
            } else {
                NewChunk(&layoutPtr, &maxChunks, start, 1, curX, curX, baseline)->numDisplayChars = -1;
                start++;
                // Leaves endLine false, so blanks after a newline are kept and the next line's
                // indentation survives.
                lineDone = true;
            }
        } else {
            endLine = true;
        }
        if (endLine) {
            /* Blanks after the line's last chunk belong to it and are not drawn. */
            const char *p = start;
            // The 0x80 test keeps isspace away from bytes of multibyte characters, which some
            // locales would class as blanks.
            while (p < end && (unsigned char)*p < 0x80 && isspace((unsigned char)*p)) {
                if (!(flags & QO_IGNORE_NEWLINES) && (*p == '\n' || *p == '\r')) {
                    break;
                }
                if (!(flags & QO_IGNORE_TABS) && *p == '\t') {
                    break;
                }
                p++;
            }
            if (chunkPtr != NULL && p > start) {
                int width;
                Qo_MeasureChars(font, start, (int)(p - start), -1, 0, &width);
                /* totalWidth runs from the chunk's left edge over the skipped blanks */
                chunkPtr->totalWidth = ClampSum((long long)width + curX - chunkPtr->x);
                // Counting the blanks here keeps string indices aligned with chunks, although
                // displayWidth and numDisplayChars stay as they were.
                chunkPtr->numBytes += (int)(p - start);
                chunkPtr->numChars += Kel_NumUtfChars(start, (int)(p - start));
                start = p;
            } else if (p > start) {
                start = p;
            }
        }
        (void)lineDone;
        // The next line must take at least one character even if it is wider than wrapLength;
        // otherwise start would not advance and the loop would not end.
        flags |= QO_AT_LEAST_ONE;
        if (curX > maxWidth) {
            maxWidth = curX;
        }
        lineLengths.push_back(curX);
        curX = 0;
        baseline = ClampSum((long long)baseline + h);
    }
    // Text ending in a newline gets an empty last line, so "ab\n" has a height of two lines and a
    // place for the insertion point after the newline.
    if (layoutPtr->numChunks > 0 && !(flags & QO_IGNORE_NEWLINES)) {
        LayoutChunk *last = &layoutPtr->chunks[layoutPtr->numChunks - 1];
        if (*last->start == '\n') {
            NewChunk(&layoutPtr, &maxChunks, end, 0, curX, curX, baseline)->numDisplayChars = -1;
            lineLengths.push_back(curX);
            baseline = ClampSum((long long)baseline + h);
        }
    }
    layoutPtr->width = maxWidth;
    // baseline has already moved past the last line, so the difference is the number of lines
    // times h.
    int layoutHeight = baseline - ascent;
    // Empty text gets one placeholder chunk and the height of one line. Functions that read
    // chunks[0] or step back from the end rely on there being at least one chunk.
    if (layoutPtr->numChunks == 0) {
        layoutHeight = h;
        layoutPtr->numChunks = 1;
        LayoutChunk *c = &layoutPtr->chunks[0];
        c->start = string;
        c->numBytes = 0;
        c->numChars = 0;
        c->numDisplayChars = -1;
        c->x = 0;
        c->y = ascent;
        c->totalWidth = 0;
        c->displayWidth = 0;
    }
    // Shifting has to wait until all lines are measured, since it depends on the widest. For a
    // widest line of 100, a line of 60 moves by 20 when centered and by 40 when right justified.
    if (justify != QO_JUSTIFY_LEFT) {
        int lineNum = 0;
        int y = layoutPtr->chunks[0].y;
        for (int i = 0; i < layoutPtr->numChunks; i++) {
            LayoutChunk *c = &layoutPtr->chunks[i];
            if (c->y != y) {
                lineNum++;
                y = c->y;
            }
            int lineWidth = lineNum < (int)lineLengths.size() ? lineLengths[(size_t)lineNum] : 0;
            int extra = maxWidth - lineWidth;
            if (justify == QO_JUSTIFY_CENTER) {
                c->x += extra / 2;
            } else if (justify == QO_JUSTIFY_RIGHT) {
                c->x += extra;
            }
        }
    }
    if (widthPtr != NULL) *widthPtr = layoutPtr->width;
    if (heightPtr != NULL) *heightPtr = layoutHeight;
    return (Qo_TextLayout)layoutPtr;
}

// Chunks live inside the same block, so one free releases everything. The string and font belong
// to the caller and are left alone.
void Qo_FreeTextLayout(Qo_TextLayout layout) {
    if (layout != NULL) {
        Kel_Free((char *)layout);
    }
}

// firstChar is inclusive and lastChar exclusive; both are made relative to each chunk in turn.
// With chunks of 5 and 3 characters and a range of 6 to 8, the first is skipped and the range
// becomes 1 to 3 in the second. A negative lastChar draws to the end.
void Qo_DrawTextLayout(Display *display, Drawable drawable, GC gc, Qo_TextLayout layout, int x,
                       int y, int firstChar, int lastChar) {
    TextLayout *layoutPtr = LayoutOf(layout);
    if (layoutPtr == NULL) {
        return;
    }
    if (lastChar < 0) {
        lastChar = 100000000;
    }
    for (int i = 0; i < layoutPtr->numChunks; i++) {
        LayoutChunk *c = &layoutPtr->chunks[i];
        if (c->numDisplayChars > 0 && firstChar < c->numDisplayChars) {
            const char *firstByte = c->start;
            int drawX = 0;
            if (firstChar > 0) {
                firstByte = Kel_UtfAtIndex(c->start, firstChar);
                // Measures the skipped characters so that a partial draw starts where those
                // characters would have ended.
                Qo_MeasureChars(layoutPtr->font, c->start, (int)(firstByte - c->start), -1, 0,
                                &drawX);
            }
            int numDisplayChars = lastChar < c->numDisplayChars ? lastChar : c->numDisplayChars;
            const char *lastByte = Kel_UtfAtIndex(c->start, numDisplayChars);
            Qo_DrawChars(display, drawable, gc, layoutPtr->font, firstByte,
                         (int)(lastByte - firstByte), x + c->x + drawX, y + c->y);
        }
        // Subtracts numChars, not numDisplayChars, because swallowed blanks still occupy indices.
        firstChar -= c->numChars;
        lastChar -= c->numChars;
        if (lastChar <= 0) {
            break;
        }
    }
}

void Qo_UnderlineTextLayout(Display *display, Drawable drawable, GC gc, Qo_TextLayout layout,
                            int x, int y, int underline) {
    TextLayout *layoutPtr = LayoutOf(layout);
    if (layoutPtr == NULL) {
        return;
    }
    QoFont *fontPtr = (QoFont *)layoutPtr->font;
    int xx, yy, width, height;
    // A zero width means there is nothing to underline, as for a newline or a blank clipped at the
    // right edge. yy is the top of the line, so the ascent is added back to reach the baseline.
    if (Qo_CharBbox(layout, underline, &xx, &yy, &width, &height) != 0 && width != 0) {
        XFillRectangle(display, drawable, gc, x + xx,
                       y + yy + fontPtr->fm.ascent + fontPtr->underlinePos, (unsigned int)width,
                       (unsigned int)fontPtr->underlineHeight);
    }
}

// Finds the first line whose bottom lies below y, then the chunk on it that spans x. Points above
// the layout give 0 and points below it give the total character count.
int Qo_PointToChar(Qo_TextLayout layout, int x, int y) {
    TextLayout *layoutPtr = LayoutOf(layout);
    if (y < 0) {
        return 0;
    }
    QoFont *fontPtr = (QoFont *)layoutPtr->font;
    LayoutChunk *chunkPtr = layoutPtr->chunks;
    LayoutChunk *last = layoutPtr->chunks + layoutPtr->numChunks;
    int numChars = 0;
    for (int i = 0; i < layoutPtr->numChunks; i++) {
        if (y < chunkPtr->y + fontPtr->fm.descent) {
            // Left of a line shifted by justification, the answer is the line's first character.
            if (x < chunkPtr->x) {
                return numChars;
            }
            // Pushes x past the chunks on the line, so a point right of the layout selects the
            // line's end rather than a swallowed blank.
            if (x >= layoutPtr->width) {
                x = INT_MAX;
            }
            LayoutChunk *lastPtr = chunkPtr;
            while (lastPtr < last && lastPtr->y == chunkPtr->y) {
                if ((long long)x < (long long)lastPtr->x + lastPtr->totalWidth) {
                    if (lastPtr->numDisplayChars < 0) {
                        return numChars;
                    }
                    int dummy;
                    int n = Qo_MeasureChars(layoutPtr->font, lastPtr->start, lastPtr->numBytes,
                                            x - lastPtr->x, 0, &dummy);
                    return numChars + Kel_NumUtfChars(lastPtr->start, n);
                }
                numChars += lastPtr->numChars;
                lastPtr++;
            }
            if (lastPtr >= last) {
                return numChars;
            }
            // Past the end of a line that is not the last, this gives the line's final character,
            // not the first of the next. For "ab\ncd", a point right of the first line gives 3 - 1
            // = 2, the newline.
            return numChars - 1;
        }
        numChars += chunkPtr->numChars;
        chunkPtr++;
    }
    return numChars;
}

// Returns 1 with the box of the character at index, or 0 if there is none. The index just past the
// text is accepted and gives a box of zero width at the end.
int Qo_CharBbox(Qo_TextLayout layout, int index, int *xPtr, int *yPtr, int *widthPtr,
                int *heightPtr) {
    TextLayout *layoutPtr = LayoutOf(layout);
    QoFont *fontPtr = (QoFont *)layoutPtr->font;
    if (index < 0) {
        return 0;
    }
    LayoutChunk *chunkPtr = layoutPtr->chunks;
    int x = 0, w = 0;
    bool found = false;
    for (int i = 0; i < layoutPtr->numChunks; i++, chunkPtr++) {
        if (chunkPtr->numDisplayChars < 0) {
            // Tab and newline chunks hold one character, and the empty end chunks none, so only a
            // remaining index of 0 can match.
            if (index == 0) {
                x = chunkPtr->x;
                w = chunkPtr->totalWidth;
                found = true;
                break;
            }
        } else if (index < chunkPtr->numChars) {
            const char *end = Kel_UtfAtIndex(chunkPtr->start, index);
            if (xPtr != NULL) {
                Qo_MeasureChars(layoutPtr->font, chunkPtr->start, (int)(end - chunkPtr->start), -1,
                                0, &x);
                x += chunkPtr->x;
            }
            if (widthPtr != NULL) {
                Qo_MeasureChars(layoutPtr->font, end, (int)(Kel_UtfNext(end) - end), -1, 0, &w);
            }
            found = true;
            break;
        }
        index -= chunkPtr->numChars;
    }
    if (!found) {
        if (index != 0) {
            return 0;
        }
        // The loop left chunkPtr one past the array; step back to the last chunk to use its right
        // edge.
        chunkPtr--;
        x = chunkPtr->x + chunkPtr->totalWidth;
        w = 0;
    }
    // Swallowed blanks and a tab ending a line can reach beyond the layout width. With a width of
    // 50, a blank at 50 gets width 0, and a tab from 30 to 64 is cut to 20.
    if (x > layoutPtr->width) {
        x = layoutPtr->width;
    }
    if ((long long)x + w > layoutPtr->width) {
        w = layoutPtr->width - x;
    }
    if (xPtr != NULL) *xPtr = x;
    if (yPtr != NULL) *yPtr = chunkPtr->y - fontPtr->fm.ascent;
    if (widthPtr != NULL) *widthPtr = w;
    if (heightPtr != NULL) *heightPtr = fontPtr->fm.ascent + fontPtr->fm.descent;
    return 1;
}

// Returns 0 for a point inside a chunk's displayed box, otherwise the rounded-down distance to the
// nearest box.
int Qo_DistanceToTextLayout(Qo_TextLayout layout, int x, int y) {
    TextLayout *layoutPtr = LayoutOf(layout);
    QoFont *fontPtr = (QoFont *)layoutPtr->font;
    int minDist = 0;
    for (int i = 0; i < layoutPtr->numChunks; i++) {
        LayoutChunk *c = &layoutPtr->chunks[i];
        if (c->start[0] == '\n') {
            continue;
        }
        long long x1 = c->x, x2 = (long long)c->x + c->displayWidth;
        long long y1 = (long long)c->y - fontPtr->fm.ascent, y2 = (long long)c->y + fontPtr->fm.descent;
        // Boxes exclude their right and bottom edges, hence the + 1: for a box from 0 to 10, x =
        // 10 is at distance 1 and x = -3 at distance 3.
        long long xDiff = x < x1 ? x1 - x : (x >= x2 ? x - x2 + 1 : 0);
        long long yDiff = y < y1 ? y1 - y : (y >= y2 ? y - y2 + 1 : 0);
        if (xDiff == 0 && yDiff == 0) {
            return 0;
        }
        int dist = QoClampToInt(std::floor(std::hypot((double)xDiff, (double)yDiff)));
        // Zero can stand for "none yet" because a point outside a box is at least 1 away from it.
        if (dist < minDist || minDist == 0) {
            minDist = dist;
        }
    }
    return minDist;
}

// Returns 1 if the chunks lie inside the rectangle, -1 if they lie outside, and 0 for an overlap
// or a mixture of both.
int Qo_IntersectTextLayout(Qo_TextLayout layout, int x, int y, int width, int height) {
    TextLayout *layoutPtr = LayoutOf(layout);
    QoFont *fontPtr = (QoFont *)layoutPtr->font;
    long long right = (long long)x + width, bottom = (long long)y + height;
    // Zero means no chunk has been judged yet. After that, result holds the verdict shared so far,
    // and the first chunk that disagrees ends the search with 0.
    int result = 0;
    for (int i = 0; i < layoutPtr->numChunks; i++) {
        LayoutChunk *c = &layoutPtr->chunks[i];
        if (c->start[0] == '\n') {
            continue;
        }
        long long x1 = c->x, x2 = (long long)c->x + c->displayWidth;
        long long y1 = (long long)c->y - fontPtr->fm.ascent, y2 = (long long)c->y + fontPtr->fm.descent;
        if (right < x1 || x >= x2 || bottom < y1 || y >= y2) {
            if (result == 1) {
                return 0;
            }
            // The inside test is strict on the right and bottom: a chunk from 0 to 10 needs a
            // rectangle starting at 0 to be at least 11 wide.
            result = -1;
        } else if (x1 < x || x2 >= right || y1 < y || y2 >= bottom) {
            return 0;
        } else if (result == -1) {
            return 0;
        } else {
            result = 1;
        }
    }
    return result;
}

// Appends one parenthesized string per line to the interpreter's result, so "a(b\nc" becomes
// (a\050b) and (c), each followed by a newline.
void Qo_TextLayoutToPostscript(Kel_Interp *interp, Qo_TextLayout layout) {
    TextLayout *layoutPtr = LayoutOf(layout);
    const int maxUsed = 128;
    // The slack matters because flushing happens only after a write: from 127 bytes, a line break
    // adds 3 and an escape 4 plus the terminator.
    char buf[maxUsed + 20];
    int used = 0;
    buf[used++] = '(';
    int lineY = layoutPtr->chunks[0].y;
    for (int i = 0; i < layoutPtr->numChunks; i++) {
        LayoutChunk *c = &layoutPtr->chunks[i];
        if (lineY != c->y) {
            buf[used++] = ')';
            buf[used++] = '\n';
            buf[used++] = '(';
            lineY = c->y;
        }
        // Newline chunks write nothing here; the change of y above starts the new string.
        if (c->numDisplayChars <= 0) {
            if (c->numBytes > 0 && c->start[0] == '\t') {
                buf[used++] = '\\';
                buf[used++] = 't';
            }
        } else {
            const char *p = c->start;
            for (int j = 0; j < c->numDisplayChars; j++) {
                Kel_UniChar ch;
                p += Kel_UtfToUniChar(p, &ch);
                int b = ch & 0xff;
                // The gaps in these ranges are the parentheses and the backslash, which have
                // meaning inside a PostScript string and so take the octal form.
                if ((b >= 0x20 && b <= 0x27) || (b >= 0x2a && b <= 0x5b) || (b >= 0x5d && b <= 0x7e)) {
                    buf[used++] = (char)b;
                } else {
                    snprintf(buf + used, 5, "\\%03o", b);
                    used += 4;
                }
                if (used >= maxUsed) {
                    buf[used] = '\0';
                    Kel_AppendResult(interp, buf, (char *)NULL);
                    used = 0;
                }
            }
        }
        if (used >= maxUsed) {
            buf[used] = '\0';
            Kel_AppendResult(interp, buf, (char *)NULL);
            used = 0;
        }
    }
    buf[used++] = ')';
    buf[used++] = '\n';
    buf[used] = '\0';
    Kel_AppendResult(interp, buf, (char *)NULL);
}

} // extern "C"
