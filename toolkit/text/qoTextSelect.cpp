/* The text widget's PRIMARY selection handler: the characters tagged "sel", fetched in parts,
 * with the abort flag that any change of the text or of the selection raises. */
#include "qoText.h"

#include <cstring>

// Copies up to maxBytes of the selected text into buffer and returns the count; buffer needs one
// byte more for the terminator. selIndex keeps the place between calls, so a call with offset 0
// starts at the top of the text, and later calls go on from there whatever offset they pass.
// Returns -1 when the selection isn't exported or when the first call finds nothing tagged.
extern "C" int QoTextFetchSelection(ClientData clientData, int offset, char *buffer,
                                    int maxBytes) {
    QoText *textPtr = (QoText *)clientData;
    if (!textPtr->exportSelection) {
        return -1;
    }
    if (offset == 0) {
        QoTextMakeByteIndex(textPtr->tree, 0, 0, &textPtr->selIndex);
        textPtr->abortSelections = 0;
    } else if (textPtr->abortSelections) {
        return 0;
    }
    QoTextIndex eof;
    QoTextMakeByteIndex(textPtr->tree, QoBTreeNumLines(textPtr->tree), 0, &eof);
    QoTextTag *selPtr = textPtr->selTagPtr;
    int count = 0;
    int anyRange = 0;
    while (count < maxBytes) {
        QoTextSearch search;
        if (!QoBTreeCharTagged(&textPtr->selIndex, selPtr)) {
            QoBTreeStartSearch(&textPtr->selIndex, &eof, selPtr, &search);
            if (!QoBTreeNextTag(&search)) {
                if (offset == 0 && !anyRange) {
                    return -1;
                }
                break;
            }
            textPtr->selIndex = search.curIndex;
        }
        anyRange = 1;
        QoBTreeStartSearch(&textPtr->selIndex, &eof, selPtr, &search);
        if (!QoBTreeNextTag(&search)) {
            Kel_Panic("TextFetchSelection couldn't find end of range");
        }
        QoTextIndex rangeEnd = search.curIndex;
        while (count < maxBytes && QoTextIndexCmp(&textPtr->selIndex, &rangeEnd) < 0) {
            int segOffset;
            QoTextSegment *segPtr = QoTextIndexToSeg(&textPtr->selIndex, &segOffset);
            // chunk ends up as the smallest of three limits: the rest of the segment, the rest of
            // the range if it ends on this line, and the room left. With 40 bytes left in the
            // segment, a range end 12 bytes on and room for 8, it is 8.
            int chunk = segPtr->size - segOffset;
            if (textPtr->selIndex.linePtr == rangeEnd.linePtr &&
                rangeEnd.byteIndex - textPtr->selIndex.byteIndex < chunk) {
                chunk = rangeEnd.byteIndex - textPtr->selIndex.byteIndex;
            }
            if (chunk > maxBytes - count) {
                chunk = maxBytes - count;
            }
            // Segments of other types and elided text add nothing to the buffer, but selIndex
            // still has to move past them for the loop to end.
            if (segPtr->typePtr == &qoTextCharType &&
                !QoTextIsElided(textPtr, &textPtr->selIndex)) {
                memcpy(buffer + count, segPtr->body.chars + segOffset, (size_t)chunk);
                count += chunk;
            }
            QoTextIndexForwBytes(&textPtr->selIndex, chunk, &textPtr->selIndex);
        }
    }
    buffer[count] = '\0';
    return count;
}
