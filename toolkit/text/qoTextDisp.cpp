/* The text widget's display entry points while the text is not laid out: nothing is shown,
 * so redraws do nothing, no character has a box and every point names the first character. */
#include "qoText.h"

#include <cstring>

extern "C" {

void QoTextCreateDInfo(QoText *textPtr) { textPtr->dInfoPtr = NULL; }

void QoTextFreeDInfo(QoText *textPtr) { textPtr->dInfoPtr = NULL; }

void QoTextChanged(QoText *, QoTextIndex *, QoTextIndex *) {}

void QoTextRedrawTag(QoText *, QoTextIndex *, QoTextIndex *, QoTextTag *, int) {}

void QoTextRelayoutWindow(QoText *) {}

void QoTextEventuallyRepick(QoText *) {}

void QoTextRedrawRegion(QoText *, int, int, int, int) {}

void QoTextSetYView(QoText *textPtr, QoTextIndex *indexPtr, int) {
    textPtr->topIndex = *indexPtr;
}

void QoTextPixelIndex(QoText *textPtr, int, int, QoTextIndex *indexPtr) {
    QoTextMakeByteIndex(textPtr->tree, 0, 0, indexPtr);
}

int QoTextCharBbox(QoText *, QoTextIndex *, int *, int *, int *, int *) { return -1; }

int QoTextDLineInfo(QoText *, QoTextIndex *, int *, int *, int *, int *, int *) { return -1; }

int QoTextCharLayoutProc(QoText *, QoTextIndex *, QoTextSegment *, int, int, int, int, int,
                         QoTextDispChunk *) {
    return -1;
}

int QoTextSeeCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    if (argc != 3) {
        QoTextWrongArgs(interp, argv[0], " see index");
        return KEL_ERROR;
    }
    QoTextIndex index;
    return QoTextGetIndex(interp, textPtr, argv[2], &index);
}

static int ViewCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv,
                   const char *which) {
    if (argc == 2) {
        Kel_SetResult(interp, (char *)"0 1", KEL_STATIC);
        return KEL_OK;
    }
    if (argc == 3 && which[0] == 'y') {
        QoTextIndex index;
        return QoTextGetIndex(interp, textPtr, argv[2], &index);
    }
    double fraction;
    int count;
    int type = Qo_GetScrollInfo(interp, argc, argv, &fraction, &count);
    return type == QO_SCROLL_ERROR ? KEL_ERROR : KEL_OK;
}

int QoTextXviewCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    return ViewCmd(textPtr, interp, argc, argv, "x");
}

int QoTextYviewCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    if (argc > 2 && argv[2][0] == '-' && argv[2][1] == 'p') {
        if (argc != 4) {
            QoTextWrongArgs(interp, argv[0], " yview -pickplace lineNum|index");
            return KEL_ERROR;
        }
        QoTextIndex index;
        return QoTextGetIndex(interp, textPtr, argv[3], &index);
    }
    return ViewCmd(textPtr, interp, argc, argv, "y");
}

int QoTextScanCmd(QoText *, Kel_Interp *interp, int argc, const char **argv) {
    if (argc != 5) {
        QoTextWrongArgs(interp, argv[0], " scan mark|dragto x y");
        return KEL_ERROR;
    }
    int x, y;
    if (Kel_GetInt(interp, argv[3], &x) != KEL_OK || Kel_GetInt(interp, argv[4], &y) != KEL_OK) {
        return KEL_ERROR;
    }
    size_t length = strlen(argv[2]);
    if ((argv[2][0] == 'm' && strncmp(argv[2], "mark", length) == 0) ||
        (argv[2][0] == 'd' && strncmp(argv[2], "dragto", length) == 0)) {
        return KEL_OK;
    }
    Kel_AppendResult(interp, "bad scan option \"", argv[2], "\": must be mark or dragto",
                     (char *)NULL);
    return KEL_ERROR;
}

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
