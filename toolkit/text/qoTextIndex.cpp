/* Text indices: making, printing, comparing and moving positions by bytes, characters and
 * lines, and parsing index strings with their modifiers. */
#include "qoText.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

/* The number of UTF-8 continuation bytes (10xxxxxx) among eight. */
static inline int ContinuationBytes(uint64_t w) {
    // Shifting left by one brings each byte's bit 6 under its bit 7, so the mask keeps a mark just
    // where bit 7 is set and bit 6 clear. For C3 A9 the first byte gives 0 and the second 1.
    uint64_t marks = ((w & ~(w << 1)) & 0x8080808080808080ULL) >> 7;
    // The multiplication adds all eight marks into the top byte. The sum is at most 8, so it
    // cannot overflow that byte, and as a plain count it does not depend on the machine's byte
    // order.
    return (int)((marks * 0x0101010101010101ULL) >> 56);
}

extern "C" {

int QoTextCountChars(const char *p, int numBytes) {
    const unsigned char *u = (const unsigned char *)p;
    int count = 0, i = 0;
    /* Eight bytes at a time: a byte starts a character unless its top bits are 10. */
    for (; i + 8 <= numBytes; i += 8) {
        uint64_t w;
        // The copy lets the eight bytes start at any address; reading them through a uint64_t
        // pointer would need alignment and break the aliasing rules.
        memcpy(&w, u + i, 8);
        count += 8 - ContinuationBytes(w);
    }
    // The tail of fewer than eight bytes is counted singly, so nothing beyond numBytes is read.
    for (; i < numBytes; i++) {
        count += (u[i] & 0xC0) != 0x80;
    }
    return count;
}

/* The byte offset of the numChars'th character in p (at most numBytes); *charsLeftPtr gets
 * the characters that did not fit. */
int QoTextCharsToBytes(const char *p, int numBytes, int numChars, int *charsLeftPtr) {
    const unsigned char *u = (const unsigned char *)p;
    int i = 0;
    // Whole words are taken only while at least 8 characters are wanted, since a word can hold up
    // to 8 starts. A word may end in the middle of a character; the byte loop below then passes
    // the remaining continuation bytes.
    while (i + 8 <= numBytes && numChars >= 8) {
        uint64_t w;
        memcpy(&w, u + i, 8);
        int starts = 8 - ContinuationBytes(w);
        if (starts > numChars) {
            break;
        }
        numChars -= starts;
        i += 8;
    }
    // The stop comes at the next character start after the count reaches 0, not at once, so the
    // last counted character is passed whole. For 61 C3 A9 62 and numChars 2, the count is 0 after
    // byte 1, byte 2 is skipped as a continuation, and the result is 3.
    while (i < numBytes) {
        if ((u[i] & 0xC0) != 0x80) {
            if (numChars == 0) {
                break;
            }
            numChars--;
        }
        i++;
    }
    *charsLeftPtr = numChars;
    return i;
}

/* Moves a walk's start past its segment when that segment's characters are counted and at
 * most maxChars. */
static void PassCounted(QoTextSegPos *posPtr, int maxChars) {
    if (posPtr->endChar >= 0 && posPtr->endChar <= maxChars) {
        posPtr->byteIndex += posPtr->segPtr->size;
        posPtr->charIndex = posPtr->endChar;
        posPtr->prevPtr = posPtr->segPtr;
        posPtr->segPtr = posPtr->segPtr->nextPtr;
        // The walk now stands before another segment, whose end has not been counted, so the old
        // value must not be used for it.
        posPtr->endChar = -1;
    }
}

/* The bytes of a line and, with charsPtr, its characters, counted on from the line's last
 * checkpoint. */
static int LineBytes(QoBTree tree, QoTextLine *linePtr, int *charsPtr = NULL) {
    QoTextSegPos pos;
    // No line reaches byte INT_MAX, so the seek goes as far along the line as it can and only the
    // segments from there on need adding up.
    QoTextSegSeek(tree, linePtr, QO_TEXT_SEEK_BYTE, INT_MAX, &pos);
    if (charsPtr != NULL) {
        QoTextSegPosEndChar(&pos);
        PassCounted(&pos, INT_MAX);
    }
    int bytes = pos.byteIndex, chars = pos.charIndex;
    for (const QoTextSegment *segPtr = pos.segPtr; segPtr != NULL; segPtr = segPtr->nextPtr) {
        bytes += segPtr->size;
        if (charsPtr != NULL) {
            // Only character segments can have fewer characters than bytes; in other segments each
            // byte of size counts as one character.
            chars += segPtr->typePtr == &qoTextCharType
                         ? QoTextCountChars(segPtr->body.chars, segPtr->size)
                         : segPtr->size;
        }
    }
    if (charsPtr != NULL) {
        *charsPtr = chars;
    }
    return bytes;
}

// Clamps instead of failing: a negative line gives the start of the text, a line past the end
// gives byte 0 of the line numbered QoBTreeNumLines, and a byte past the line's end gives the
// line's last byte. A byte inside a character moves forward to the next character start.
QoTextIndex *QoTextMakeByteIndex(QoBTree tree, int lineIndex, int byteIndex,
                                 QoTextIndex *indexPtr) {
    indexPtr->tree = tree;
    if (lineIndex < 0) {
        lineIndex = 0;
        byteIndex = 0;
    }
    if (byteIndex < 0) {
        byteIndex = 0;
    }
    indexPtr->linePtr = QoBTreeFindLine(tree, lineIndex);
    if (indexPtr->linePtr == NULL) {
        indexPtr->linePtr = QoBTreeFindLine(tree, QoBTreeNumLines(tree));
        byteIndex = 0;
    }
    if (byteIndex == 0) {
        indexPtr->byteIndex = 0;
        return indexPtr;
    }
    QoTextSegPos pos;
    QoTextSegSeek(tree, indexPtr->linePtr, QO_TEXT_SEEK_BYTE, byteIndex, &pos);
    int index = pos.byteIndex;
    for (QoTextSegment *segPtr = pos.segPtr;; segPtr = segPtr->nextPtr) {
        if (segPtr == NULL) {
            // The walk ran off the line, so index is the line's full length and its last byte is
            // one less.
            indexPtr->byteIndex = index - 1;
            return indexPtr;
        }
        if (index + segPtr->size > byteIndex) {
            indexPtr->byteIndex = byteIndex;
            if (segPtr->typePtr == &qoTextCharType) {
                int off = byteIndex - index;
                // In a segment holding 61 C3 A9 62, byte 2 is the second half of a character and
                // moves on to 3. If the segment ends first, the index becomes the start of the
                // next segment, or the last byte when there is none.
                while (off < segPtr->size &&
                       !QoTextCharStart((unsigned char)segPtr->body.chars[off])) {
                    off++;
                }
                indexPtr->byteIndex = index + off;
                if (off == segPtr->size && segPtr->nextPtr == NULL) {
                    indexPtr->byteIndex = index + off - 1;
                }
            }
            return indexPtr;
        }
        index += segPtr->size;
    }
}

// Character counterpart of QoTextMakeByteIndex with the same clamping of lines. It turns charIndex
// into a count relative to its starting place and uses that up segment by segment; a charIndex
// beyond the line ends at the line's last byte.
QoTextIndex *QoTextMakeCharIndex(QoBTree tree, int lineIndex, int charIndex,
                                 QoTextIndex *indexPtr) {
    indexPtr->tree = tree;
    if (lineIndex < 0) {
        lineIndex = 0;
        charIndex = 0;
    }
    if (charIndex < 0) {
        charIndex = 0;
    }
    indexPtr->linePtr = QoBTreeFindLine(tree, lineIndex);
    if (indexPtr->linePtr == NULL) {
        indexPtr->linePtr = QoBTreeFindLine(tree, QoBTreeNumLines(tree));
        charIndex = 0;
    }
    /* Counting starts at the line's last checkpoint before the place, or at the remembered
     * place of this line when that is nearer. */
    const int wanted = charIndex;
    QoTextSegPos pos;
    QoTextSegSeek(tree, indexPtr->linePtr, QO_TEXT_SEEK_CHAR, charIndex, &pos);
    PassCounted(&pos, charIndex);
    int startByte = pos.byteIndex;
    // The remembered place holds only for the same line and an unchanged contentCount, and only
    // helps when it lies at or before the wanted character and beyond the checkpoint. With a
    // checkpoint at character 64 and a remembered character 100 at byte 120, a request for 105
    // counts just 5 characters from byte 120.
    if (tree->cacheLinePtr == indexPtr->linePtr && tree->cacheCount == tree->contentCount &&
        charIndex >= tree->cacheChar && tree->cacheChar > pos.charIndex) {
        startByte = tree->cacheByte;
        charIndex -= tree->cacheChar;
        // The seek may land in front of startByte, so the loop below passes segments that end by
        // then and enters the next one at offset from. Character counting must not include those
        // bytes, as charIndex is already relative to startByte.
        QoTextSegSeek(tree, indexPtr->linePtr, QO_TEXT_SEEK_BYTE, startByte, &pos);
    } else {
        charIndex -= pos.charIndex;
    }
    int index = pos.byteIndex;
    for (QoTextSegment *segPtr = pos.segPtr; segPtr != NULL; segPtr = segPtr->nextPtr) {
        if (index + segPtr->size <= startByte) {
            index += segPtr->size;
            continue;
        }
        int from = startByte > index ? startByte - index : 0;
        if (segPtr->typePtr == &qoTextCharType) {
            int left;
            int bytes = from + QoTextCharsToBytes(segPtr->body.chars + from, segPtr->size - from,
                                                  charIndex, &left);
            if (bytes < segPtr->size) {
                indexPtr->byteIndex = index + bytes;
                tree->cacheLinePtr = indexPtr->linePtr;
                tree->cacheCount = tree->contentCount;
                // The original argument is stored because charIndex has been reduced on the way
                // here.
                tree->cacheChar = wanted;
                tree->cacheByte = indexPtr->byteIndex;
                return indexPtr;
            }
            // When the wanted place is exactly the segment's end, left is 0 and the next segment
            // with any bytes supplies the index, so the result never points past a segment's last
            // byte.
            charIndex = left;
        } else if (charIndex < segPtr->size - from) {
            indexPtr->byteIndex = index;
            return indexPtr;
        } else {
            charIndex -= segPtr->size - from;
        }
        index += segPtr->size;
    }
    indexPtr->byteIndex = index - 1;
    return indexPtr;
}

// Finds the segment holding the index's byte. The byte index must be less than the line's length,
// because the walk has no check for the end of the list. Empty segments are stepped over, since an
// offset of 0 is not less than their size.
QoTextSegment *QoTextIndexToSeg(const QoTextIndex *indexPtr, int *offsetPtr) {
    QoTextSegPos pos;
    QoTextSegSeek(indexPtr->tree, indexPtr->linePtr, QO_TEXT_SEEK_BYTE, indexPtr->byteIndex, &pos);
    QoTextSegment *segPtr = pos.segPtr;
    int offset = indexPtr->byteIndex - pos.byteIndex;
    while (offset >= segPtr->size) {
        offset -= segPtr->size;
        segPtr = segPtr->nextPtr;
    }
    if (offsetPtr != NULL) {
        *offsetPtr = offset;
    }
    return segPtr;
}

int QoTextLineBytes(QoBTree tree, QoTextLine *linePtr) { return LineBytes(tree, linePtr); }

int QoTextLineChars(QoBTree tree, QoTextLine *linePtr) {
    int chars;
    LineBytes(tree, linePtr, &chars);
    return chars;
}

int QoTextSegToOffset(QoBTree tree, const QoTextSegment *segPtr, QoTextLine *linePtr) {
    // A negative offset means there is no direct answer, and the line is then walked from its
    // first segment. The segment must belong to linePtr, or that walk would not meet it.
    int offset = QoTextSegIndexOffset(tree, linePtr, segPtr);
    if (offset >= 0) {
        return offset;
    }
    offset = 0;
    for (const QoTextSegment *s = linePtr->segPtr; s != segPtr; s = s->nextPtr) {
        offset += s->size;
    }
    return offset;
}

// Counts the characters of the line in front of byteIndex, the reverse of QoTextMakeCharIndex, and
// shares its remembered place. Counting begins at the farther of the checkpoint and the remembered
// place, provided that place is not beyond byteIndex.
static int CharsBefore(QoBTree tree, QoTextLine *linePtr, int byteIndex) {
    QoTextSegPos pos;
    QoTextSegSeek(tree, linePtr, QO_TEXT_SEEK_BYTE, byteIndex, &pos);
    QoTextSegPosEndChar(&pos);
    PassCounted(&pos, INT_MAX);
    int chars = pos.charIndex, startByte = pos.byteIndex;
    if (tree->cacheLinePtr == linePtr && tree->cacheCount == tree->contentCount &&
        byteIndex >= tree->cacheByte && tree->cacheByte > startByte) {
        chars = tree->cacheChar;
        startByte = tree->cacheByte;
    }
    int offset = pos.byteIndex;
    for (const QoTextSegment *segPtr = pos.segPtr; segPtr != NULL && offset < byteIndex;
         segPtr = segPtr->nextPtr) {
        int end = offset + segPtr->size;
        if (end > startByte) {
            // Only the part of the segment between startByte and byteIndex is counted: the first
            // segment may be entered midway and the last left midway.
            int from = startByte > offset ? startByte : offset;
            int to = byteIndex < end ? byteIndex : end;
            if (segPtr->typePtr == &qoTextCharType) {
                chars += QoTextCountChars(segPtr->body.chars + (from - offset), to - from);
            } else {
                chars += to - from;
            }
        }
        offset = end;
    }
    // Byte 0 is not remembered, as it would save no counting and would displace a place that does.
    if (byteIndex > 0) {
        tree->cacheLinePtr = linePtr;
        tree->cacheCount = tree->contentCount;
        tree->cacheChar = chars;
        tree->cacheByte = byteIndex;
    }
    return chars;
}

// Lines are printed from 1 and characters from 0, the form QoTextGetIndex reads back. The caller's
// buffer must hold two decimal ints, the point and the terminator.
char *QoTextPrintIndex(const QoTextIndex *indexPtr, char *string) {
    sprintf(string, "%d.%d", QoBTreeLineIndex(indexPtr->linePtr) + 1,
            CharsBefore(indexPtr->tree, indexPtr->linePtr, indexPtr->byteIndex));
    return string;
}

// Indices on one line are compared by byte without asking the tree; otherwise the line numbers
// decide. Both must belong to the same text for the order to mean anything.
int QoTextIndexCmp(const QoTextIndex *index1Ptr, const QoTextIndex *index2Ptr) {
    if (index1Ptr->linePtr == index2Ptr->linePtr) {
        if (index1Ptr->byteIndex < index2Ptr->byteIndex) {
            return -1;
        }
        return index1Ptr->byteIndex > index2Ptr->byteIndex ? 1 : 0;
    }
    int line1 = QoBTreeLineIndex(index1Ptr->linePtr);
    int line2 = QoBTreeLineIndex(index2Ptr->linePtr);
    return line1 < line2 ? -1 : (line1 > line2 ? 1 : 0);
}

void QoTextIndexForwBytes(const QoTextIndex *srcPtr, int count, QoTextIndex *dstPtr) {
    if (count < 0) {
        // INT_MIN has no positive counterpart in an int, so INT_MAX stands in for it; the other
        // moving functions do the same.
        QoTextIndexBackBytes(srcPtr, count == INT_MIN ? INT_MAX : -count, dstPtr);
        return;
    }
    *dstPtr = *srcPtr;
    // The sum is kept in 64 bits because index plus count can exceed an int. From byte 3 of a
    // 5-byte line, a count of 4 gives 7, and taking off 5 leaves byte 2 of the next line.
    long long byte = (long long)dstPtr->byteIndex + count;
    while (1) {
        int lineLength = LineBytes(dstPtr->tree, dstPtr->linePtr);
        if (byte < lineLength) {
            dstPtr->byteIndex = (int)byte;
            return;
        }
        byte -= lineLength;
        QoTextLine *linePtr = QoBTreeNextLine(dstPtr->linePtr);
        if (linePtr == NULL) {
            // There is no further line, so the move stops on the last byte of the last one.
            dstPtr->byteIndex = lineLength - 1;
            return;
        }
        dstPtr->linePtr = linePtr;
    }
}

void QoTextIndexBackBytes(const QoTextIndex *srcPtr, int count, QoTextIndex *dstPtr) {
    if (count < 0) {
        QoTextIndexForwBytes(srcPtr, count == INT_MIN ? INT_MAX : -count, dstPtr);
        return;
    }
    *dstPtr = *srcPtr;
    long long byte = (long long)dstPtr->byteIndex - count;
    // A negative byte is measured back from the start of the current line, so adding the previous
    // line's length makes it relative to that line: byte 2 less 4 is -2, and a previous line of 5
    // bytes gives 3.
    while (byte < 0) {
        QoTextLine *linePtr = QoBTreePreviousLine(dstPtr->linePtr);
        if (linePtr == NULL) {
            dstPtr->byteIndex = 0;
            return;
        }
        dstPtr->linePtr = linePtr;
        byte += LineBytes(dstPtr->tree, linePtr);
    }
    dstPtr->byteIndex = (int)byte;
}

// Moves by characters, carrying the uncounted rest from segment to segment and line to line. The
// source and destination may be the same index, as ForwBack passes them.
void QoTextIndexForwChars(const QoTextIndex *srcPtr, int count, QoTextIndex *dstPtr) {
    if (count < 0) {
        QoTextIndexBackChars(srcPtr, count == INT_MIN ? INT_MAX : -count, dstPtr);
        return;
    }
    *dstPtr = *srcPtr;
    int byte = dstPtr->byteIndex;
    while (1) {
        QoTextSegPos pos;
        QoTextSegSeek(dstPtr->tree, dstPtr->linePtr, QO_TEXT_SEEK_BYTE, byte, &pos);
        int offset = pos.byteIndex;
        for (QoTextSegment *segPtr = pos.segPtr; segPtr != NULL; segPtr = segPtr->nextPtr) {
            int size = segPtr->size;
            if (offset + size <= byte) {
                offset += size;
                continue;
            }
            int start = byte > offset ? byte - offset : 0;
            if (segPtr->typePtr == &qoTextCharType) {
                int left;
                int n = QoTextCharsToBytes(segPtr->body.chars + start, size - start, count, &left);
                if (start + n < size) {
                    dstPtr->byteIndex = offset + start + n;
                    return;
                }
                count = left;
            } else if (count < size - start) {
                dstPtr->byteIndex = offset + start + count;
                return;
            } else {
                count -= size - start;
            }
            offset += size;
        }
        QoTextLine *linePtr = QoBTreeNextLine(dstPtr->linePtr);
        if (linePtr == NULL) {
            dstPtr->byteIndex = 0;
            return;
        }
        dstPtr->linePtr = linePtr;
        dstPtr->byteIndex = 0;
        byte = 0;
        // Byte 0 of the last line is the limit for a move that crosses into it, so any count still
        // left is dropped.
        if (QoBTreeNextLine(linePtr) == NULL) {
            return;
        }
    }
}

void QoTextIndexBackChars(const QoTextIndex *srcPtr, int count, QoTextIndex *dstPtr) {
    if (count < 0) {
        QoTextIndexForwChars(srcPtr, count == INT_MIN ? INT_MAX : -count, dstPtr);
        return;
    }
    *dstPtr = *srcPtr;
    // From here on, before is the number of characters in front of the current place on its line,
    // which tells whether the target is on this line without walking backwards.
    int before = CharsBefore(dstPtr->tree, dstPtr->linePtr, dstPtr->byteIndex);
    while (1) {
        if (count <= before) {
            int lineIndex = QoBTreeLineIndex(dstPtr->linePtr);
            QoTextMakeCharIndex(srcPtr->tree, lineIndex, before - count, dstPtr);
            return;
        }
        // The extra 1 is the step onto the previous line's last character. From character 2 with a
        // count of 4, 1 remains; if the previous line has 5 characters, before becomes 4 and the
        // target is its character 3.
        count -= before + 1;
        QoTextLine *linePtr = QoBTreePreviousLine(dstPtr->linePtr);
        if (linePtr == NULL) {
            dstPtr->byteIndex = 0;
            return;
        }
        dstPtr->linePtr = linePtr;
        dstPtr->byteIndex = LineBytes(dstPtr->tree, linePtr, &before) - 1;
        before--;
    }
}

} // extern "C"

namespace {

// Segments other than characters count as part of a word. In text only ASCII letters, digits and
// the underscore do, so the bytes of a multibyte character end a word.
int IsWordByte(const QoTextSegment *segPtr, int offset) {
    if (segPtr->typePtr != &qoTextCharType) {
        return 1;
    }
    unsigned char c = (unsigned char)segPtr->body.chars[offset];
    return c < 0x80 && (isalnum(c) || c == '_');
}

long StrToLong(const char *p, char **endPtr) {
    // Base 0 also accepts the prefixes 0x for hexadecimal and 0 for octal, and strtol limits
    // values out of range instead of wrapping.
    long value = strtol(p, endPtr, 0);
    return value;
}

int ClampInt(long long value) {
    return value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : (int)value);
}

/* Applies one "+N unit" or "-N unit" modifier; the result points past it, or NULL. */
const char *ForwBack(const char *string, QoTextIndex *indexPtr) {
    const char *p = string + 1;
    while (isspace((unsigned char)*p)) {
        p++;
    }
    char *end;
    // The number may have a sign of its own: "+-3 chars" passes -3 to the forward move, which
    // turns it into a backward one.
    long long count = StrToLong(p, &end);
    if (end == p) {
        return NULL;
    }
    p = end;
    while (isspace((unsigned char)*p)) {
        p++;
    }
    const char *units = p;
    // A sign ends the unit as a space does, so modifiers can be run together, as in "+1c-2l".
    while (*p != '\0' && !isspace((unsigned char)*p) && *p != '+' && *p != '-') {
        p++;
    }
    size_t length = (size_t)(p - units);
    if (length == 0) {
        return NULL;
    }
    // Comparing only length characters admits any abbreviation from "c" up, while a longer word
    // fails against the terminator of "chars".
    if (*units == 'c' && strncmp(units, "chars", length) == 0) {
        int n = ClampInt(count);
        if (*string == '+') {
            QoTextIndexForwChars(indexPtr, n, indexPtr);
        } else {
            QoTextIndexBackChars(indexPtr, n, indexPtr);
        }
    } else if (*units == 'l' && strncmp(units, "lines", length) == 0) {
        /* Line numbers fit in 31 bits: a count beyond that range reaches a limit anyway. */
        if (count > INT_MAX) {
            count = INT_MAX;
        } else if (count < -(long long)INT_MAX) {
            count = -(long long)INT_MAX;
        }
        long long lineIndex = QoBTreeLineIndex(indexPtr->linePtr);
        if (*string == '+') {
            lineIndex += count;
        } else {
            lineIndex -= count;
        }
        // The line is raised to 0 here because QoTextMakeByteIndex would otherwise also reset the
        // byte; going up too far thus keeps the place within the line.
        if (lineIndex < 0) {
            lineIndex = 0;
        }
        QoTextMakeByteIndex(indexPtr->tree, ClampInt(lineIndex), indexPtr->byteIndex, indexPtr);
    } else {
        return NULL;
    }
    return p;
}

/* Applies one word modifier (lineend, linestart, wordend, wordstart); NULL when unknown. */
const char *StartEnd(const char *string, QoTextIndex *indexPtr) {
    const char *end = string;
    while (isalnum((unsigned char)*end)) {
        end++;
    }
    size_t length = (size_t)(end - string);
    // Five letters are the fewest that tell the forms apart, as "linee" from "lines" and "worde"
    // from "words".
    if (length < 5) {
        return NULL;
    }
    if (*string == 'l' && strncmp(string, "lineend", length) == 0) {
        indexPtr->byteIndex = LineBytes(indexPtr->tree, indexPtr->linePtr) - 1;
    } else if (*string == 'l' && strncmp(string, "linestart", length) == 0) {
        indexPtr->byteIndex = 0;
    } else if (*string == 'w' && strncmp(string, "wordend", length) == 0) {
        int offset;
        int first = 1;
        QoTextSegment *segPtr = QoTextIndexToSeg(indexPtr, &offset);
        while (segPtr != NULL && IsWordByte(segPtr, offset)) {
            first = 0;
            offset++;
            // Going byte by byte is enough in text, since the word characters there are one byte
            // each.
            indexPtr->byteIndex++;
            if (offset >= segPtr->size) {
                segPtr = segPtr->nextPtr;
                offset = 0;
                while (segPtr != NULL && segPtr->size == 0) {
                    segPtr = segPtr->nextPtr;
                }
            }
        }
        // Not on a word character, the index still moves on by one character.
        if (first) {
            QoTextIndexForwChars(indexPtr, 1, indexPtr);
        }
    } else if (*string == 'w' && strncmp(string, "wordstart", length) == 0) {
        int offset;
        int first = 1;
        QoTextSegment *segPtr = QoTextIndexToSeg(indexPtr, &offset);
        while (1) {
            if (!IsWordByte(segPtr, offset)) {
                if (!first) {
                    // The walk has gone one byte too far, onto the byte in front of the word. In
                    // "foo bar" from byte 5 it stops at the space, byte 3, and returns to 4. An
                    // index that began off a word stays where it was.
                    indexPtr->byteIndex++;
                }
                break;
            }
            first = 0;
            if (indexPtr->byteIndex == 0) {
                break;
            }
            indexPtr->byteIndex--;
            offset--;
            if (offset < 0) {
                // Segments are followed only forwards, so the one before is found afresh from the
                // byte index.
                segPtr = QoTextIndexToSeg(indexPtr, &offset);
            }
        }
    } else {
        return NULL;
    }
    return end;
}

} // namespace

// Finds a base position, then applies the modifiers after it. The forms are tried in order: the
// whole string as a mark, tag.first or tag.last, @x,y, line.char, and a word. On failure indexPtr
// may already have been changed, so it has meaning only with KEL_OK.
extern "C" int QoTextGetIndex(Kel_Interp *interp, QoText *textPtr, const char *string,
                              QoTextIndex *indexPtr) {
    QoBTree tree = textPtr->tree;
    // Trying the whole string first lets a mark's name contain spaces, signs or points that the
    // parsing below would split.
    if (QoTextMarkNameToIndex(textPtr, string, indexPtr) == KEL_OK) {
        return KEL_OK;
    }
    // The last point is taken so that a tag's name may itself contain points. If no such tag
    // exists, the string goes on to the other forms.
    const char *p = strrchr(string, '.');
    const char *rest = NULL;
    if (p != NULL) {
        if (strncmp(p + 1, "first", 5) == 0) {
            rest = p + 6;
        } else if (strncmp(p + 1, "last", 4) == 0) {
            rest = p + 5;
        }
    }
    if (rest != NULL) {
        size_t nameLength = (size_t)(p - string);
        char small[200];
        char *name = nameLength < sizeof(small) ? small : (char *)Kel_Alloc((unsigned)nameLength + 1);
        memcpy(name, string, nameLength);
        name[nameLength] = '\0';
        Kel_HashEntry *hPtr = Kel_FindHashEntry(&textPtr->tagTable, name);
        if (hPtr != NULL) {
            QoTextTag *tagPtr = (QoTextTag *)Kel_GetHashValue(hPtr);
            QoTextIndex first, last;
            QoTextMakeByteIndex(tree, 0, 0, &first);
            QoTextMakeByteIndex(tree, QoBTreeNumLines(tree), 0, &last);
            QoTextSearch search;
            int found;
            if (p[1] == 'f') {
                QoBTreeStartSearch(&first, &last, tagPtr, &search);
                // The first character is tested on its own, and the search advances only if that
                // character lacks the tag.
                found = QoBTreeCharTagged(&first, tagPtr) || QoBTreeNextTag(&search);
            } else {
                QoBTreeStartSearchBack(&last, &first, tagPtr, &search);
                found = QoBTreePrevTag(&search);
            }
            if (!found) {
                Kel_ResetResult(interp);
                Kel_AppendResult(interp, "text doesn't contain any characters tagged with \"",
                                 name, "\"", (char *)NULL);
                // The name may be freed only now, after the message has been built from it.
                if (name != small) {
                    Kel_Free(name);
                }
                return KEL_ERROR;
            }
            if (name != small) {
                Kel_Free(name);
            }
            *indexPtr = search.curIndex;
            if (p[1] == 'f' && search.segPtr == NULL) {
                *indexPtr = first;
            }
            p = rest;
            goto gotBase;
        }
        if (name != small) {
            Kel_Free(name);
        }
    }
    if (string[0] == '@') {
        char *end;
        long x = strtol(string + 1, &end, 0);
        if (end == string + 1 || *end != ',') {
            goto error;
        }
        const char *yStart = end + 1;
        long y = strtol(yStart, &end, 0);
        if (end == yStart) {
            goto error;
        }
        QoTextPixelIndex(textPtr, ClampInt(x), ClampInt(y), indexPtr);
        p = end;
        goto gotBase;
    }
    if (isdigit((unsigned char)string[0]) || string[0] == '-') {
        char *end;
        long long lineIndex = strtoll(string, &end, 0);
        if (end == string || *end != '.') {
            goto error;
        }
        p = end + 1;
        long long charIndex;
        if (*p == 'e' && strncmp(p, "end", 3) == 0) {
            // More characters than a line can have, so QoTextMakeCharIndex settles on the line's
            // last byte.
            charIndex = INT_MAX;
            p += 3;
        } else {
            charIndex = strtoll(p, &end, 0);
            if (end == p) {
                goto error;
            }
            p = end;
        }
        QoTextMakeCharIndex(tree, ClampInt(ClampInt(lineIndex) - 1LL), ClampInt(charIndex), indexPtr);
        goto gotBase;
    }
    {
        const char *end = string;
        while (*end != '\0' && !isspace((unsigned char)*end) && *end != '+' && *end != '-') {
            end++;
        }
        size_t length = (size_t)(end - string);
        char small[200];
        char *word = length < sizeof(small) ? small : (char *)Kel_Alloc((unsigned)length + 1);
        memcpy(word, string, length);
        word[length] = '\0';
        int ok = 0;
        if (word[0] == '.' && QoTextWindowIndex(textPtr, word, indexPtr)) {
            // Abbreviations of "end" are accepted and come before mark names, and marks before
            // images.
            ok = 1;
        } else if (word[0] == 'e' && strncmp(word, "end", length) == 0) {
            QoTextMakeByteIndex(tree, QoBTreeNumLines(tree), 0, indexPtr);
            ok = 1;
        } else if (QoTextMarkNameToIndex(textPtr, word, indexPtr) == KEL_OK) {
            ok = 1;
        } else if (QoTextImageIndex(textPtr, word, indexPtr)) {
            ok = 1;
        }
        if (word != small) {
            Kel_Free(word);
        }
        if (!ok) {
            goto error;
        }
        p = end;
    }
gotBase:
    // Modifiers work from left to right, each on the result of the one before, so "lineend -1c"
    // and "-1c lineend" can differ.
    while (1) {
        while (isspace((unsigned char)*p)) {
            p++;
        }
        if (*p == '\0') {
            break;
        }
        if (*p == '+' || *p == '-') {
            p = ForwBack(p, indexPtr);
        } else {
            p = StartEnd(p, indexPtr);
        }
        if (p == NULL) {
            goto error;
        }
    }
    return KEL_OK;
error:
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "bad text index \"", string, "\"", (char *)NULL);
    return KEL_ERROR;
}
