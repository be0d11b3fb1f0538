/* Records of the text widget's display: the view, display lines, chunks and shared styles,
 * and the calls its layout, redisplay, view and embedded-object modules share. */
#ifndef QO_TEXT_DISP_H
#define QO_TEXT_DISP_H

#include "qoText.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The values that make a style; the whole record is the style table's key. */
typedef struct QoTextStyleValues {
    Qo_3DBorder border;
    int borderWidth;
    int relief;
    Pixmap bgStipple;
    XColor *fgColor;
    Qo_Font qofont;
    Pixmap fgStipple;
    int justify;
    int lMargin1;
    int lMargin2;
    int offset;
    int overstrike;
    int rMargin;
    int spacing1;
    int spacing2;
    int spacing3;
    QoTextTabList *tabArrayPtr;
    int underline;
    int elide;
    int wrapMode;
} QoTextStyleValues;

typedef struct QoTextStyle {
    int refCount;
    GC bgGC;
    GC fgGC;
    QoTextStyleValues *sValuePtr;
    Kel_HashEntry *hPtr;
} QoTextStyle;

typedef void(QoTextChunkDisplayProc)(struct QoTextDispChunk *chunkPtr, int x, int y, int height,
                                     int baseline, Display *display, Drawable dst, int screenY);
typedef void(QoTextChunkUndisplayProc)(QoText *textPtr, struct QoTextDispChunk *chunkPtr);
typedef int(QoTextChunkMeasureProc)(struct QoTextDispChunk *chunkPtr, int x);
typedef void(QoTextChunkBboxProc)(struct QoTextDispChunk *chunkPtr, int index, int y,
                                  int lineHeight, int baseline, int *xPtr, int *yPtr,
                                  int *widthPtr, int *heightPtr);

typedef struct QoTextDispChunk {
    int x;
    struct QoTextDispChunk *nextPtr;
    QoTextStyle *stylePtr;
    QoTextChunkDisplayProc *displayProc;
    QoTextChunkUndisplayProc *undisplayProc;
    QoTextChunkMeasureProc *measureProc;
    QoTextChunkBboxProc *bboxProc;
    int numBytes;
    int minAscent;
    int minDescent;
    int minHeight;
    int width;
    int breakIndex;
    ClientData clientData;
} QoTextDispChunk;

#define QO_TEXT_HAS_3D_BORDER 1
#define QO_TEXT_NEW_LAYOUT 2
#define QO_TEXT_TOP_LINE 4
#define QO_TEXT_BOTTOM_LINE 8
/* Holds an embedded window: moved, it must be drawn so that the window moves with it. */
#define QO_TEXT_HAS_WINDOWS 16

typedef struct QoTextDLine {
    QoTextIndex index;
    int byteCount;
    int y;
    int oldY;
    int height;
    int baseline;
    int spaceAbove;
    int spaceBelow;
    int length;
    QoTextDispChunk *chunkPtr;
    struct QoTextDLine *nextPtr;
    int flags;
} QoTextDLine;

#define QO_TEXT_DINFO_OUT_OF_DATE 1
#define QO_TEXT_REDRAW_PENDING 2
#define QO_TEXT_REDRAW_BORDERS 4
#define QO_TEXT_REPICK_NEEDED 8

typedef struct QoTextDInfo {
    Kel_HashTable styleTable;
    QoTextDLine *dLinePtr;
    GC copyGC;
    GC scrollGC;
    int x, y, maxX, maxY;
    int topOfEof;
    int newByteOffset;
    int curPixelOffset;
    int maxLength;
    double xScrollFirst, xScrollLast;
    double yScrollFirst, yScrollLast;
    int scanMarkIndex;
    int scanMarkX;
    int scanTotalScroll;
    int scanMarkY;
    int dLinesInvalidated;
    int flags;
    /* While a redisplay runs, lines that are dropped wait here and are freed at its end, so
     * that the line being drawn never goes away under it. */
    int displayDepth;
    QoTextDLine *doomedPtr;
    /* Lines on the screen dropped because their text changed, kept until the next update: a
     * line laid out again exactly as one of them was, at its place, needs no drawing. */
    QoTextDLine *recycledPtr;
    /* Set when a script run during layout changed the text: the layout starts over. */
    int layoutAbandoned;
} QoTextDInfo;

/* Layout (qoTextDispLayout.cpp). */
QoTextStyle *QoTextGetStyle(QoText *textPtr, QoTextIndex *indexPtr);
void QoTextFreeStyle(QoText *textPtr, QoTextStyle *stylePtr);
QoTextDLine *QoTextLayoutDLine(QoText *textPtr, QoTextIndex *indexPtr);
void QoTextInsertLayout(QoText *textPtr, QoTextDispChunk *chunkPtr);
int QoTextSameChunks(QoTextDispChunk *a, QoTextDispChunk *b);
int QoTextMeasureChars(Qo_Font qofont, const char *source, int maxBytes, int startX, int maxX,
                       int tabOrigin, int *nextXPtr);

/* Redisplay (qoTextDisp.cpp). */
void QoTextFreeDLines(QoText *textPtr, QoTextDLine *firstPtr, QoTextDLine *lastPtr,
                      int unlink);
void QoTextUpdateDisplayInfo(QoText *textPtr);
void QoTextScheduleRedisplay(QoText *textPtr, int flags);
QoTextDLine *QoTextFindDLine(QoTextDLine *dlPtr, QoTextIndex *indexPtr);
void QoTextInvalidateRegion(QoText *textPtr, int x, int y, int width, int height);

/* Views (qoTextDispView.cpp). */
void QoTextMeasureUp(QoText *textPtr, QoTextIndex *srcPtr, int distance, QoTextIndex *dstPtr);
void QoTextScrollByLines(QoText *textPtr, int offset);
void QoTextUpdateScrollbars(QoText *textPtr);

/* Embedded images and windows: segment bodies. The first three fields are those of
 * QoTextEmbedded (the name is the image's unique name or the window's path name). */
#define QO_TEXT_ALIGN_BOTTOM 0
#define QO_TEXT_ALIGN_CENTER 1
#define QO_TEXT_ALIGN_TOP 2
#define QO_TEXT_ALIGN_BASELINE 3

typedef struct QoTextEmbImage {
    QoText *textPtr;
    QoTextLine *linePtr;
    char *name;
    char *imageString;
    char *imageName;
    Qo_Image image;
    int align;
    int padX, padY;
    int chunkCount;
} QoTextEmbImage;

typedef struct QoTextEmbWindow {
    QoText *textPtr;
    QoTextLine *linePtr;
    char *name;
    Qo_Window qowin;
    char *create;
    int align;
    int padX, padY;
    int stretch;
    int chunkCount;
    int displayed;
    /* The segment left the text; chunks that still show it keep the record alive. */
    int deleted;
    int unmapPending;
} QoTextEmbWindow;

extern Qo_CustomOption qoTextAlignOption;
void QoTextEmbIndex(QoText *textPtr, QoTextSegment *segPtr, QoTextIndex *indexPtr);
/* An embedded segment of the type, its body zeroed but for its text and line, linked at the
 * index (at most before the final newline); NULL, with the error, on a bad index. */
QoTextSegment *QoTextNewEmbSegment(Kel_Interp *interp, QoText *textPtr, const char *indexString,
                                   const QoTextSegType *typePtr, unsigned bodySize);
/* Takes an embedded segment out of the text again. */
void QoTextRemoveEmbSegment(QoText *textPtr, QoTextSegment *segPtr);
/* The top of an embedded item of the given height in a line, by its alignment. */
int QoTextEmbAlignY(int align, int y, int lineHeight, int baseline, int height, int padY);

/* Windows of deleted segments wait for destruction until the tree is consistent again. */
void QoTextDestroyQueuedWindows(QoText *textPtr);

#ifdef __cplusplus
}
#endif

#endif /* QO_TEXT_DISP_H */
