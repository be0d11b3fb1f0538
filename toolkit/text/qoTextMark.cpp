/* Text marks: named zero-size segments with left or right gravity, the "insert" and
 * "current" marks, and the mark sub-command. */
#include "qoTextDisp.h"

#include <cstring>

namespace {

// Frees nothing and returns 1 in every case, so the mark's memory and its markTable entry outlive
// a deletion of the text around it.
int MarkDeleteProc(QoTextSegment *, QoTextLine *, int) { return 1; }

// Records the line the mark now stands on and hands back the same segment. A stale
// body.mark.linePtr would send QoTextMarkSegToIndex and the unlink calls to the wrong line.
QoTextSegment *MarkCleanupProc(QoTextSegment *segPtr, QoTextLine *linePtr) {
    segPtr->body.mark.linePtr = linePtr;
    return segPtr;
}

/* Only the insertion cursor shows: as a chunk of no width. */
int MarkLayoutProc(QoText *textPtr, QoTextIndex *, QoTextSegment *segPtr, int, int, int, int,
                   int, QoTextDispChunk *chunkPtr) {
    if (segPtr != textPtr->insertMarkPtr) {
        return -1;
    }
    QoTextInsertLayout(textPtr, chunkPtr);
    return 1;
}

void MarkCheckProc(QoTextSegment *segPtr, QoTextLine *linePtr) {
    if (segPtr->body.mark.linePtr != linePtr) {
        Kel_Panic("MarkCheckProc: markPtr->body.mark.linePtr bogus");
    }
    QoText *textPtr = segPtr->body.mark.textPtr;
    Kel_HashEntry *hPtr = segPtr->body.mark.hPtr;
    // The lookup goes from the entry to its name and back and compares entry pointers, so another
    // entry under the same name is caught too.
    if (hPtr == NULL ||
        Kel_FindHashEntry(&textPtr->markTable, Kel_GetHashKey(&textPtr->markTable, hPtr)) != hPtr) {
        Kel_Panic("MarkCheckProc couldn't find hash table entry for mark");
    }
}

// The name is not stored in the mark: it is the key of its hash entry and belongs to the table, so
// it must be copied before the entry goes away.
const char *MarkName(QoText *textPtr, QoTextSegment *segPtr) {
    return (const char *)Kel_GetHashKey(&textPtr->markTable, segPtr->body.mark.hPtr);
}

int IsMark(const QoTextSegment *segPtr) {
    return segPtr->typePtr == &qoTextRightMarkType || segPtr->typePtr == &qoTextLeftMarkType;
}

/* The first mark at or after segPtr (on linePtr and the lines after it). */
QoTextSegment *MarkFrom(QoTextLine *linePtr, QoTextSegment *segPtr) {
    while (1) {
        for (; segPtr != NULL; segPtr = segPtr->nextPtr) {
            if (IsMark(segPtr)) {
                return segPtr;
            }
        }
        linePtr = QoBTreeNextLine(linePtr);
        if (linePtr == NULL) {
            return NULL;
        }
        segPtr = linePtr->segPtr;
    }
}

/* The last mark before the segment stopPtr of linePtr (NULL: the whole line), then on the
 * lines before it. */
QoTextSegment *MarkBefore(QoTextLine *linePtr, QoTextSegment *stopPtr) {
    while (linePtr != NULL) {
        QoTextSegment *foundPtr = NULL;
        // The scan follows nextPtr up to stopPtr and remembers the latest mark seen. stopPtr must
        // be NULL or on this line, or the loop would run off the end.
        for (QoTextSegment *segPtr = linePtr->segPtr; segPtr != stopPtr; segPtr = segPtr->nextPtr) {
            if (IsMark(segPtr)) {
                foundPtr = segPtr;
            }
        }
        if (foundPtr != NULL) {
            return foundPtr;
        }
        linePtr = QoBTreePreviousLine(linePtr);
        stopPtr = NULL;
    }
    return NULL;
}

/* The first segment of the line that starts at or after the index's byte. */
QoTextSegment *SegAtOrAfter(QoTextIndex *indexPtr) {
    // With segments of 5, 0 and 3 bytes, byte 5 gives the zero-size segment, as the offset reaches
    // 5 after the first. A mark exactly at the index is therefore found by next and passed over by
    // previous.
    int offset = 0;
    QoTextSegment *segPtr = indexPtr->linePtr->segPtr;
    while (segPtr != NULL && offset < indexPtr->byteIndex) {
        offset += segPtr->size;
        segPtr = segPtr->nextPtr;
    }
    return segPtr;
}

// Tries string as a mark name before reading it as an index. Several marks can share one byte, and
// starting from the mark's own segment lets repeated calls step through them one at a time.
int MarkNextPrev(QoText *textPtr, Kel_Interp *interp, const char *string, int next) {
    QoTextLine *linePtr;
    QoTextSegment *segPtr;
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&textPtr->markTable, string);
    if (hPtr != NULL) {
        QoTextSegment *markPtr = (QoTextSegment *)Kel_GetHashValue(hPtr);
        linePtr = markPtr->body.mark.linePtr;
        segPtr = next ? markPtr->nextPtr : markPtr;
    } else {
        QoTextIndex index;
        if (QoTextGetIndex(interp, textPtr, string, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        linePtr = index.linePtr;
        segPtr = SegAtOrAfter(&index);
    }
    QoTextSegment *foundPtr = next ? MarkFrom(linePtr, segPtr) : MarkBefore(linePtr, segPtr);
    if (foundPtr != NULL) {
        Kel_SetResult(interp, (char *)MarkName(textPtr, foundPtr), KEL_VOLATILE);
    }
    return KEL_OK;
}

} // namespace

extern "C" {

// The two types share their name and procedures and differ in the second field, 0 here and 1 for
// left gravity. They are told apart by address, so a mark's gravity is its typePtr.
const QoTextSegType qoTextRightMarkType = {"mark", 0,
                                           NULL, MarkDeleteProc,
                                           MarkCleanupProc, NULL,
                                           MarkLayoutProc, MarkCheckProc};
const QoTextSegType qoTextLeftMarkType = {"mark", 1,
                                          NULL, MarkDeleteProc,
                                          MarkCleanupProc, NULL,
                                          MarkLayoutProc, MarkCheckProc};

// Creates the named mark or moves the existing one. A move reuses the same segment, so pointers
// such as insertMarkPtr stay good, and the mark keeps its gravity.
QoTextSegment *QoTextSetMark(QoText *textPtr, const char *name, QoTextIndex *indexPtr) {
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&textPtr->markTable, name, &isNew);
    QoTextSegment *markPtr = (QoTextSegment *)Kel_GetHashValue(hPtr);
    QoTextIndex index = *indexPtr;
    if (!isNew) {
        // The cursor's old place is reported as changed, one character wide, while the mark is
        // still linked and its offset can be worked out.
        if (markPtr == textPtr->insertMarkPtr) {
            QoTextIndex index1, index2;
            QoTextMarkSegToIndex(textPtr, markPtr, &index1);
            QoTextIndexForwChars(&index1, 1, &index2);
            QoTextChanged(textPtr, &index1, &index2);
        }
        QoBTreeUnlinkSegment(textPtr->tree, markPtr, markPtr->body.mark.linePtr);
    } else {
        markPtr = (QoTextSegment *)Kel_Alloc(QO_TEXT_SEG_SIZE(QoTextMark));
        markPtr->typePtr = &qoTextRightMarkType;
        markPtr->size = 0;
        markPtr->nextPtr = NULL;
        markPtr->body.mark.textPtr = textPtr;
        markPtr->body.mark.linePtr = index.linePtr;
        markPtr->body.mark.hPtr = hPtr;
        Kel_SetHashValue(hPtr, markPtr);
    }
    // The name is compared as well, because a mark being created now cannot be the one
    // insertMarkPtr already holds.
    int isInsert = (markPtr == textPtr->insertMarkPtr || strcmp(name, "insert") == 0);
    // The insertion mark is kept off the line that has no successor: from its byte 0, one
    // character back lands at the end of the line before. Other marks may stay there.
    if (isInsert && QoBTreeNextLine(index.linePtr) == NULL) {
        QoTextIndexBackChars(&index, 1, &index);
    }
    QoBTreeLinkSegment(markPtr, &index);
    if (isInsert) {
        QoTextIndex index2;
        QoTextIndexForwChars(&index, 1, &index2);
        QoTextChanged(textPtr, &index, &index2);
    }
    return markPtr;
}

// The byte offset is worked out afresh from the segment's place in its line, so edits before the
// mark leave nothing to update. The mark must be linked.
void QoTextMarkSegToIndex(QoText *textPtr, QoTextSegment *markPtr, QoTextIndex *indexPtr) {
    indexPtr->tree = textPtr->tree;
    indexPtr->linePtr = markPtr->body.mark.linePtr;
    indexPtr->byteIndex = QoTextSegToOffset(textPtr->tree, markPtr, indexPtr->linePtr);
}

int QoTextMarkNameToIndex(QoText *textPtr, const char *name, QoTextIndex *indexPtr) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&textPtr->markTable, name);
    if (hPtr == NULL) {
        return KEL_ERROR;
    }
    QoTextMarkSegToIndex(textPtr, (QoTextSegment *)Kel_GetHashValue(hPtr), indexPtr);
    return KEL_OK;
}

int QoTextMarkCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    if (argc < 3) {
        QoTextWrongArgs(interp, argv[0], " mark option ?arg arg ...?");
        return KEL_ERROR;
    }
    char c = argv[2][0];
    size_t length = strlen(argv[2]);
    // Options may be shortened, and the order of the tests settles ties: "n" compares one byte and
    // is taken as names, while "ne" fails against names and reaches next. An empty word ends as a
    // bad option.
    if (c == 'g' && strncmp(argv[2], "gravity", length) == 0) {
        if (argc < 4 || argc > 5) {
            QoTextWrongArgs(interp, argv[0], " mark gravity markName ?gravity?");
            return KEL_ERROR;
        }
        Kel_HashEntry *hPtr = Kel_FindHashEntry(&textPtr->markTable, argv[3]);
        if (hPtr == NULL) {
            Kel_AppendResult(interp, "there is no mark named \"", argv[3], "\"", (char *)NULL);
            return KEL_ERROR;
        }
        QoTextSegment *markPtr = (QoTextSegment *)Kel_GetHashValue(hPtr);
        if (argc == 4) {
            Kel_SetResult(interp,
                          (char *)(markPtr->typePtr == &qoTextRightMarkType ? "right" : "left"),
                          KEL_STATIC);
            return KEL_OK;
        }
        size_t l = strlen(argv[4]);
        // The new gravity is checked before the mark is touched, so a bad or empty word leaves it
        // as it was.
        const QoTextSegType *newTypePtr;
        if (argv[4][0] == 'l' && strncmp(argv[4], "left", l) == 0) {
            newTypePtr = &qoTextLeftMarkType;
        } else if (argv[4][0] == 'r' && strncmp(argv[4], "right", l) == 0) {
            newTypePtr = &qoTextRightMarkType;
        } else {
            Kel_AppendResult(interp, "bad mark gravity \"", argv[4],
                             "\": must be left or right", (char *)NULL);
            return KEL_ERROR;
        }
        QoTextIndex index;
        // The position has to be taken while the mark is linked. The type changes between
        // unlinking and linking, so that the mark goes back in with its new gravity in force.
        QoTextMarkSegToIndex(textPtr, markPtr, &index);
        QoBTreeUnlinkSegment(textPtr->tree, markPtr, markPtr->body.mark.linePtr);
        markPtr->typePtr = newTypePtr;
        QoBTreeLinkSegment(markPtr, &index);
    } else if (c == 'n' && strncmp(argv[2], "names", length) == 0) {
        if (argc != 3) {
            QoTextWrongArgs(interp, argv[0], " mark names");
            return KEL_ERROR;
        }
        Kel_HashSearch search;
        // Names come in hash table order, not in text order.
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&textPtr->markTable, &search); hPtr != NULL;
             hPtr = Kel_NextHashEntry(&search)) {
            Kel_AppendElement(interp, (char *)Kel_GetHashKey(&textPtr->markTable, hPtr));
        }
    } else if (c == 'n' && strncmp(argv[2], "next", length) == 0) {
        if (argc != 4) {
            QoTextWrongArgs(interp, argv[0], " mark next index");
            return KEL_ERROR;
        }
        return MarkNextPrev(textPtr, interp, argv[3], 1);
    } else if (c == 'p' && strncmp(argv[2], "previous", length) == 0) {
        if (argc != 4) {
            QoTextWrongArgs(interp, argv[0], " mark previous index");
            return KEL_ERROR;
        }
        return MarkNextPrev(textPtr, interp, argv[3], 0);
    } else if (c == 's' && strncmp(argv[2], "set", length) == 0) {
        if (argc != 5) {
            QoTextWrongArgs(interp, argv[0], " mark set markName index");
            return KEL_ERROR;
        }
        QoTextIndex index;
        // The index is resolved first: a bad one creates no mark, and one given relative to the
        // same mark is read before it moves.
        if (QoTextGetIndex(interp, textPtr, argv[4], &index) != KEL_OK) {
            return KEL_ERROR;
        }
        QoTextSetMark(textPtr, argv[3], &index);
    } else if (c == 'u' && strncmp(argv[2], "unset", length) == 0) {
        for (int i = 3; i < argc; i++) {
            Kel_HashEntry *hPtr = Kel_FindHashEntry(&textPtr->markTable, argv[i]);
            if (hPtr == NULL) {
                continue;
            }
            QoTextSegment *markPtr = (QoTextSegment *)Kel_GetHashValue(hPtr);
            // The widget keeps direct pointers to these two, so they are skipped silently, as
            // unknown names are, rather than freed.
            if (markPtr == textPtr->insertMarkPtr || markPtr == textPtr->currentMarkPtr) {
                continue;
            }
            // The segment leaves the line and the table before its memory goes, because both hold
            // pointers to it.
            QoBTreeUnlinkSegment(textPtr->tree, markPtr, markPtr->body.mark.linePtr);
            Kel_DeleteHashEntry(hPtr);
            Kel_Free((char *)markPtr);
        }
    } else {
        Kel_AppendResult(interp, "bad mark option \"", argv[2],
                         "\": must be gravity, names, next, previous, set, or unset",
                         (char *)NULL);
        return KEL_ERROR;
    }
    return KEL_OK;
}

} // extern "C"
