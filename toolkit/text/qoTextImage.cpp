/* Embedded images and windows in the text: placeholders until they are built, so the text
 * holds none and the sub-commands say so. */
#include "qoText.h"

#include <cstring>

extern "C" {

/* Embedded images and windows come later; until then the text holds none. */
static int EmbeddedCmd(Kel_Interp *interp, int argc, const char **argv, const char *what) {
    if (argc < 3) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " ", what,
                         " option ?arg arg ...?\"", (char *)NULL);
        return KEL_ERROR;
    }
    size_t length = strlen(argv[2]);
    if (argv[2][0] == 'n' && strncmp(argv[2], "names", length) == 0) {
        return KEL_OK;
    }
    Kel_AppendResult(interp, "embedded ", what, "s are not available", (char *)NULL);
    return KEL_ERROR;
}

int QoTextImageCmd(QoText *, Kel_Interp *interp, int argc, const char **argv) {
    return EmbeddedCmd(interp, argc, argv, "image");
}

int QoTextWindowCmd(QoText *, Kel_Interp *interp, int argc, const char **argv) {
    return EmbeddedCmd(interp, argc, argv, "window");
}

int QoTextWindowIndex(QoText *textPtr, const char *name, QoTextIndex *indexPtr) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&textPtr->windowTable, name);
    if (hPtr == NULL) {
        return 0;
    }
    QoTextSegment *segPtr = (QoTextSegment *)Kel_GetHashValue(hPtr);
    indexPtr->tree = textPtr->tree;
    indexPtr->linePtr = segPtr->body.ew.linePtr;
    indexPtr->byteIndex = QoTextSegToOffset(segPtr, indexPtr->linePtr);
    return 1;
}

int QoTextImageIndex(QoText *textPtr, const char *name, QoTextIndex *indexPtr) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&textPtr->imageTable, name);
    if (hPtr == NULL) {
        return 0;
    }
    QoTextSegment *segPtr = (QoTextSegment *)Kel_GetHashValue(hPtr);
    indexPtr->tree = textPtr->tree;
    indexPtr->linePtr = segPtr->body.ew.linePtr;
    indexPtr->byteIndex = QoTextSegToOffset(segPtr, indexPtr->linePtr);
    return 1;
}

} // extern "C"

/* Segment types of embedded images and windows: one byte position each. */
namespace {

int EmbDeleteProc(QoTextSegment *segPtr, QoTextLine *, int) {
    Kel_Free((char *)segPtr);
    return 0;
}

QoTextSegment *EmbCleanupProc(QoTextSegment *segPtr, QoTextLine *linePtr) {
    segPtr->body.ew.linePtr = linePtr;
    return segPtr;
}

void EmbCheckProc(QoTextSegment *segPtr, QoTextLine *) {
    if (segPtr->nextPtr == NULL) {
        Kel_Panic("EmbCheckProc: embedded segment is last in line");
    }
    if (segPtr->size != 1) {
        Kel_Panic("EmbCheckProc: embedded segment has size %d", segPtr->size);
    }
}

} // namespace

extern "C" {
const QoTextSegType qoTextImageSegType = {"image", 0, NULL, EmbDeleteProc, EmbCleanupProc,
                                          NULL, NULL, EmbCheckProc};
const QoTextSegType qoTextWindowSegType = {"window", 0, NULL, EmbDeleteProc, EmbCleanupProc,
                                           NULL, NULL, EmbCheckProc};
}
