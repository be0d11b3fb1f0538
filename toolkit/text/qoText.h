/* Internal records of the text widget: the widget, its tags and marks, the B-tree of lines and
 * segments, indices and tag searches, and the calls its modules share. */
#ifndef QO_TEXT_H
#define QO_TEXT_H

#include "qoInt.h"

#ifdef __cplusplus
extern "C" {
#endif

struct QoText;
struct QoTextTag;
struct QoTextLine;
struct QoTextSegment;
struct QoTextDispChunk;
struct QoTextDInfo;
typedef struct QoBTree_ *QoBTree;

/* ---------------------------------------------------------------- indices */
typedef struct QoTextIndex {
    QoBTree tree;
    struct QoTextLine *linePtr;
    int byteIndex;
} QoTextIndex;

/* ---------------------------------------------------------------- segments */
typedef struct QoTextSegment *(QoTextSegSplitProc)(struct QoTextSegment *segPtr, int index);
typedef int(QoTextSegDeleteProc)(struct QoTextSegment *segPtr, struct QoTextLine *linePtr,
                                 int treeGone);
typedef struct QoTextSegment *(QoTextSegCleanupProc)(struct QoTextSegment *segPtr,
                                                      struct QoTextLine *linePtr);
typedef void(QoTextSegLineChangeProc)(struct QoTextSegment *segPtr, struct QoTextLine *linePtr);
typedef int(QoTextSegLayoutProc)(struct QoText *textPtr, QoTextIndex *indexPtr,
                                 struct QoTextSegment *segPtr, int offset, int maxX, int maxChars,
                                 int noCharsYet, int wrapMode, struct QoTextDispChunk *chunkPtr);
typedef void(QoTextSegCheckProc)(struct QoTextSegment *segPtr, struct QoTextLine *linePtr);

typedef struct QoTextSegType {
    const char *name;
    int leftGravity;
    QoTextSegSplitProc *splitProc;
    QoTextSegDeleteProc *deleteProc;
    QoTextSegCleanupProc *cleanupProc;
    QoTextSegLineChangeProc *lineChangeProc;
    QoTextSegLayoutProc *layoutProc;
    QoTextSegCheckProc *checkProc;
} QoTextSegType;

typedef struct QoTextToggle {
    struct QoTextTag *tagPtr;
    int inNodeCounts;
} QoTextToggle;

typedef struct QoTextMark {
    struct QoText *textPtr;
    struct QoTextLine *linePtr;
    Kel_HashEntry *hPtr;
} QoTextMark;

/* Embedded images and windows come with their own module; their bodies are kept opaque. */
typedef struct QoTextEmbedded {
    struct QoText *textPtr;
    struct QoTextLine *linePtr;
    char *name;
} QoTextEmbedded;

typedef struct QoTextSegment {
    const QoTextSegType *typePtr;
    struct QoTextSegment *nextPtr;
    int size;
    union {
        char chars[1]; /* a run's bytes and a NUL, as many as the segment was allocated for */
        QoTextToggle toggle;
        QoTextMark mark;
        QoTextEmbedded ew;
    } body;
} QoTextSegment;

#define QO_TEXT_SEG_HEADER ((int)offsetof(QoTextSegment, body))
#define QO_TEXT_SEG_SIZE(bodyType) ((unsigned)(QO_TEXT_SEG_HEADER + sizeof(bodyType)))

extern const QoTextSegType qoTextCharType;
extern const QoTextSegType qoTextToggleOnType;
extern const QoTextSegType qoTextToggleOffType;
extern const QoTextSegType qoTextRightMarkType;
extern const QoTextSegType qoTextLeftMarkType;
extern const QoTextSegType qoTextImageSegType;
extern const QoTextSegType qoTextWindowSegType;

/* ---------------------------------------------------------------- the B-tree */
typedef struct QoTextSummary {
    struct QoTextTag *tagPtr;
    int toggleCount;
    struct QoTextSummary *nextPtr;
} QoTextSummary;

typedef struct QoBTreeNode {
    struct QoBTreeNode *parentPtr;
    struct QoBTreeNode *nextPtr;
    QoTextSummary *summaryPtr;
    int level;
    union {
        struct QoBTreeNode *nodePtr;
        struct QoTextLine *linePtr;
    } children;
    int numChildren;
    int numLines;
} QoBTreeNode;

typedef struct QoTextLine {
    QoBTreeNode *parentPtr;
    struct QoTextLine *nextPtr;
    QoTextSegment *segPtr;
} QoTextLine;

struct QoBTree_ {
    QoBTreeNode *rootPtr;
    struct QoText *textPtr;
    /* Bumped when characters come or go (not by marks or tags), and one remembered place
     * of a line as character and byte, valid while the count stands: indices near the
     * last one need not count the line from its start. */
    unsigned long contentCount;
    unsigned long cacheCount;
    QoTextLine *cacheLinePtr;
    int cacheChar;
    int cacheByte;
    /* Checkpoints along long lines (qoTextSegIndex.cpp). */
    struct QoTextSegIndex *segIndexPtr;
    /* The last line, valid while contentCount stands at lastLineCount (lines come and go
     * only with characters). */
    QoTextLine *lastLinePtr;
    unsigned long lastLineCount;
};

typedef struct QoTextSearch {
    QoTextIndex curIndex;
    QoTextSegment *segPtr;
    QoTextSegment *nextPtr;
    QoTextSegment *lastPtr;
    struct QoTextTag *tagPtr;
    int linesLeft;
    /* Backward searches: the bounds on the first and the last line searched. */
    int firstByte;
    QoTextLine *stopLinePtr;
    int stopByte;
} QoTextSearch;

extern int qoBTreeDebug;
extern int qoTextDebug;

QoBTree QoBTreeCreate(struct QoText *textPtr);
void QoBTreeDestroy(QoBTree tree);
void QoBTreeInsertChars(QoTextIndex *indexPtr, const char *string);
void QoBTreeDeleteChars(QoTextIndex *index1Ptr, QoTextIndex *index2Ptr);
QoTextLine *QoBTreeFindLine(QoBTree tree, int line);
QoTextLine *QoBTreeNextLine(QoTextLine *linePtr);
QoTextLine *QoBTreePreviousLine(QoTextLine *linePtr);
int QoBTreeLineIndex(QoTextLine *linePtr);
int QoBTreeNumLines(QoBTree tree);
int QoBTreeCharsInLine(QoBTree tree, QoTextLine *linePtr);
int QoBTreeBytesInLine(QoBTree tree, QoTextLine *linePtr);
void QoBTreeLinkSegment(QoTextSegment *segPtr, QoTextIndex *indexPtr);
void QoBTreeUnlinkSegment(QoBTree tree, QoTextSegment *segPtr, QoTextLine *linePtr);
void QoBTreeTag(QoTextIndex *index1Ptr, QoTextIndex *index2Ptr, struct QoTextTag *tagPtr,
                int add);
int QoBTreeCharTagged(QoTextIndex *indexPtr, struct QoTextTag *tagPtr);
struct QoTextTag **QoBTreeGetTags(QoTextIndex *indexPtr, int *numTagsPtr);
/* The same tags in no particular order (sort them before use), found from the line's checkpoint
 * before the index. */
struct QoTextTag **QoBTreeGetTagSet(QoTextIndex *indexPtr, int *numTagsPtr);
int QoTextIsElided(struct QoText *textPtr, QoTextIndex *indexPtr);
void QoBTreeStartSearch(QoTextIndex *index1Ptr, QoTextIndex *index2Ptr,
                        struct QoTextTag *tagPtr, QoTextSearch *searchPtr);
void QoBTreeStartSearchBack(QoTextIndex *index1Ptr, QoTextIndex *index2Ptr,
                            struct QoTextTag *tagPtr, QoTextSearch *searchPtr);
int QoBTreeNextTag(QoTextSearch *searchPtr);
int QoBTreePrevTag(QoTextSearch *searchPtr);
void QoBTreeCheck(QoBTree tree);

/* Walks along a line start from its checkpoints when it has many segments (else from its
 * head): a segment, the one before it (NULL: it heads the line), the byte and character
 * offsets where it starts and (odd) the tags toggled an odd number of times before it.
 * Seeking a byte offset gives the last start whose segment ends at or before it, seeking a
 * character offset the last start at or before it.
 * Changes of the tree go between Begin (keep 0: drop every checkpoint) and End, and name
 * the lines they touch, before touching them: Dirty for bytes fromByte - 1 through toByte;
 * bytes that come or go are then told by Linked, Joined or Split, DropLine for any other
 * change. */
typedef struct QoTextSegPos {
    QoTextSegment *prevPtr;
    QoTextSegment *segPtr;
    int byteIndex;
    int charIndex;
    int endChar; /* characters before the segment after it; -1: not counted yet */
    const void *odd;
} QoTextSegPos;
#define QO_TEXT_SEEK_BYTE 0
#define QO_TEXT_SEEK_CHAR 1
extern int qoTextSegIndexSpacing;
void QoTextSegSeek(QoBTree tree, QoTextLine *linePtr, int kind, int value, QoTextSegPos *posPtr);
int QoTextSegPosEndChar(QoTextSegPos *posPtr);
int QoTextSegPosOdd(const QoTextSegPos *posPtr, struct QoTextTag *tagPtr);
int QoTextSegPosOddTags(const QoTextSegPos *posPtr, struct QoTextTag *const **tagsPtr);
void QoTextSegIndexBegin(QoBTree tree, int keep);
void QoTextSegIndexDirty(QoBTree tree, QoTextLine *linePtr, int fromByte, int toByte);
/* The byte offset of a segment of the line from the line's checkpoints, outside a change;
 * -1 when the line has none. */
int QoTextSegIndexOffset(QoBTree tree, QoTextLine *linePtr, const QoTextSegment *segPtr);
/* A segment of non-zero size that is no toggle was linked at the byte of the line (between
 * Begin and End, after Dirty of that byte): the line's checkpoints after it move with it. */
void QoTextSegIndexLinked(QoBTree tree, QoTextLine *linePtr, int byteIndex,
                          const QoTextSegment *segPtr);
/* Bytes fromByte through toByte - 1 went (between Begin and End, after Dirty of them): of
 * one line (line2Ptr == line1Ptr), or line1Ptr's bytes from fromByte on and line2Ptr's
 * before toByte, line2Ptr's others joining line1Ptr at fromByte (line2Ptr then goes). */
void QoTextSegIndexJoined(QoBTree tree, QoTextLine *line1Ptr, int fromByte,
                          QoTextLine *line2Ptr, int toByte);
/* The line's segments from the byte on moved to the new line, where they start at newByte
 * (between Begin and End, after Dirty of that byte). */
void QoTextSegIndexSplit(QoBTree tree, QoTextLine *linePtr, int byteIndex,
                         QoTextLine *newLinePtr, int newByte);
/* Calls proc for every mark and embedded item of the line from segPtr on, passing over the
 * stretches of checkpoints (at or after fromByte) that hold none; during a change. */
void QoTextSegIndexEachBound(QoBTree tree, QoTextLine *linePtr, int fromByte,
                             QoTextSegment *segPtr,
                             void (*proc)(QoTextSegment *segPtr, QoTextLine *linePtr));
void QoTextSegIndexDropLine(QoBTree tree, QoTextLine *linePtr);
void QoTextSegIndexEnd(QoBTree tree);
void QoTextSegIndexFree(QoBTree tree);
void QoTextSegIndexCheck(QoBTree tree);

/* ---------------------------------------------------------------- indices */
QoTextIndex *QoTextMakeByteIndex(QoBTree tree, int lineIndex, int byteIndex,
                                 QoTextIndex *indexPtr);
QoTextIndex *QoTextMakeCharIndex(QoBTree tree, int lineIndex, int charIndex,
                                 QoTextIndex *indexPtr);
QoTextSegment *QoTextIndexToSeg(const QoTextIndex *indexPtr, int *offsetPtr);
int QoTextSegToOffset(QoBTree tree, const QoTextSegment *segPtr, QoTextLine *linePtr);
/* The bytes (characters) of a line, counted on from its last checkpoint. */
int QoTextLineBytes(QoBTree tree, QoTextLine *linePtr);
int QoTextLineChars(QoBTree tree, QoTextLine *linePtr);
char *QoTextPrintIndex(const QoTextIndex *indexPtr, char *string);
int QoTextIndexCmp(const QoTextIndex *index1Ptr, const QoTextIndex *index2Ptr);
void QoTextIndexForwBytes(const QoTextIndex *srcPtr, int count, QoTextIndex *dstPtr);
void QoTextIndexBackBytes(const QoTextIndex *srcPtr, int count, QoTextIndex *dstPtr);
void QoTextIndexForwChars(const QoTextIndex *srcPtr, int count, QoTextIndex *dstPtr);
void QoTextIndexBackChars(const QoTextIndex *srcPtr, int count, QoTextIndex *dstPtr);
int QoTextGetIndex(Kel_Interp *interp, struct QoText *textPtr, const char *string,
                   QoTextIndex *indexPtr);
/* Room for any printed index: two ints, a dot and the NUL. */
#define QO_TEXT_INDEX_SPACE 30

/* UTF-8 helpers shared by the modules: a character starts at every byte that is not a
 * continuation byte. */
static inline int QoTextCharStart(unsigned char c) { return (c & 0xC0) != 0x80; }
int QoTextCountChars(const char *p, int numBytes);
int QoTextCharsToBytes(const char *p, int numBytes, int numChars, int *charsLeftPtr);

/* ---------------------------------------------------------------- tabs */
typedef enum { QO_TEXT_LEFT, QO_TEXT_RIGHT, QO_TEXT_CENTER, QO_TEXT_NUMERIC } QoTextTabAlign;
typedef struct QoTextTab {
    int location;
    QoTextTabAlign alignment;
} QoTextTab;
typedef struct QoTextTabList {
    int numTabs;
    QoTextTab tabs[1];
} QoTextTabList;
QoTextTabList *QoTextGetTabs(Kel_Interp *interp, Qo_Window qowin, const char *string);

/* ---------------------------------------------------------------- tags */
#define QO_TEXT_WRAPMODE_NULL 0
#define QO_TEXT_WRAPMODE_NONE 1
#define QO_TEXT_WRAPMODE_CHAR 2
#define QO_TEXT_WRAPMODE_WORD 3

typedef struct QoTextTag {
    char *name;
    int priority;
    QoBTreeNode *tagRootPtr;
    int toggleCount;
    Qo_3DBorder border;
    char *bdString;
    int borderWidth;
    char *reliefString;
    int relief;
    Pixmap bgStipple;
    XColor *fgColor;
    Qo_Font qofont;
    Pixmap fgStipple;
    char *justifyString;
    Qo_Justify justify;
    char *lMargin1String;
    int lMargin1;
    char *lMargin2String;
    int lMargin2;
    char *offsetString;
    int offset;
    char *overstrikeString;
    int overstrike;
    char *rMarginString;
    int rMargin;
    char *spacing1String;
    int spacing1;
    char *spacing2String;
    int spacing2;
    char *spacing3String;
    int spacing3;
    char *tabString;
    QoTextTabList *tabArrayPtr;
    char *underlineString;
    int underline;
    int wrapMode;
    char *elideString;
    int elide;
    int affectsDisplay;
} QoTextTag;

QoTextTag *QoTextCreateTag(struct QoText *textPtr, const char *tagName);
void QoTextFreeTag(struct QoText *textPtr, QoTextTag *tagPtr);
int QoTextTagCmd(struct QoText *textPtr, Kel_Interp *interp, int argc, const char **argv);
void QoTextSortTags(int numTags, QoTextTag **tagArrayPtr);
void QoTextTagChanged(QoText *textPtr, QoTextTag *tagPtr);
QoTextTag *QoTextFindTag(Kel_Interp *interp, QoText *textPtr, const char *tagName);
void QoTextBindProc(ClientData clientData, XEvent *eventPtr);
void QoTextPickCurrent(struct QoText *textPtr, XEvent *eventPtr);
void QoTextLostSelection(ClientData clientData);
void QoTextClaimSelection(struct QoText *textPtr);
extern Qo_CustomOption textWrapModeOption;

/* ---------------------------------------------------------------- marks */
QoTextSegment *QoTextSetMark(struct QoText *textPtr, const char *name, QoTextIndex *indexPtr);
void QoTextMarkSegToIndex(struct QoText *textPtr, QoTextSegment *markPtr, QoTextIndex *indexPtr);
int QoTextMarkNameToIndex(struct QoText *textPtr, const char *name, QoTextIndex *indexPtr);
int QoTextMarkCmd(struct QoText *textPtr, Kel_Interp *interp, int argc, const char **argv);
void QoTextInsertDisplayProc(struct QoTextDispChunk *chunkPtr, int x, int y, int height,
                             int baseline, Display *display, Drawable dst, int screenY);

/* ---------------------------------------------------------------- the widget */
#define QO_TEXT_GOT_SELECTION 1
#define QO_TEXT_INSERT_ON 2
#define QO_TEXT_GOT_FOCUS 4
#define QO_TEXT_BUTTON_DOWN 8
#define QO_TEXT_UPDATE_SCROLLBARS 16

typedef struct QoText {
    Qo_Window qowin;
    Display *display;
    Kel_Interp *interp;
    Kel_Command widgetCmd;
    QoBTree tree;
    Kel_HashTable tagTable;
    int numTags;
    Kel_HashTable markTable;
    Kel_HashTable windowTable;
    Kel_HashTable imageTable;
    int state;
    Qo_3DBorder border;
    int borderWidth;
    int padX, padY;
    int relief;
    int highlightWidth;
    XColor *highlightBgColorPtr;
    XColor *highlightColorPtr;
    Qo_Cursor cursor;
    XColor *fgColor;
    Qo_Font qofont;
    int charWidth;
    int spacing1;
    int spacing2;
    int spacing3;
    char *tabOptionString;
    QoTextTabList *tabArrayPtr;
    int wrapMode;
    int width, height;
    int setGrid;
    int prevWidth, prevHeight;
    QoTextIndex topIndex;
    struct QoTextDInfo *dInfoPtr;
    QoTextTag *selTagPtr;
    Qo_3DBorder selBorder;
    char *selBdString;
    XColor *selFgColorPtr;
    int exportSelection;
    QoTextIndex selIndex;
    int abortSelections;
    QoTextSegment *insertMarkPtr;
    Qo_3DBorder insertBorder;
    int insertWidth;
    int insertBorderWidth;
    int insertOnTime;
    int insertOffTime;
    Kel_TimerToken insertBlinkHandler;
    Qo_BindingTable bindingTable;
    QoTextSegment *currentMarkPtr;
    XEvent pickEvent;
    int numCurTags;
    QoTextTag **curTagArrayPtr;
    char *takeFocus;
    char *xScrollCmd;
    char *yScrollCmd;
    int flags;
    /* Bumped by every change of the tree, so that code that runs scripts can tell that the
     * segments it looked at may be gone. */
    unsigned long editCount;
    /* Tags that have an elide value, so that elision costs nothing while there are none. */
    int numElideTags;
    /* Scratch counts of QoTextIsElided, by priority; zero between calls. */
    int *elideCounts;
    int *elideTouched;
    QoTextTag **elideTags;
    int elideSpace;
} QoText;

int Qo_TextCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
void QoTextInsertCharsAt(QoText *textPtr, QoTextIndex *indexPtr, const char *string);

/* ---------------------------------------------------------------- display entry points */
void QoTextCreateDInfo(QoText *textPtr);
void QoTextFreeDInfo(QoText *textPtr);
void QoTextChanged(QoText *textPtr, QoTextIndex *index1Ptr, QoTextIndex *index2Ptr);
void QoTextRedrawTag(QoText *textPtr, QoTextIndex *index1Ptr, QoTextIndex *index2Ptr,
                     QoTextTag *tagPtr, int withTag);
void QoTextRelayoutWindow(QoText *textPtr);
void QoTextEventuallyRepick(QoText *textPtr);
void QoTextRedrawRegion(QoText *textPtr, int x, int y, int width, int height);
void QoTextSetYView(QoText *textPtr, QoTextIndex *indexPtr, int pickPlace);
void QoTextPixelIndex(QoText *textPtr, int x, int y, QoTextIndex *indexPtr);
int QoTextCharBbox(QoText *textPtr, QoTextIndex *indexPtr, int *xPtr, int *yPtr, int *widthPtr,
                   int *heightPtr);
int QoTextDLineInfo(QoText *textPtr, QoTextIndex *indexPtr, int *xPtr, int *yPtr,
                    int *widthPtr, int *heightPtr, int *basePtr);
int QoTextSeeCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv);
int QoTextXviewCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv);
int QoTextYviewCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv);
int QoTextScanCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv);
int QoTextCharLayoutProc(QoText *textPtr, QoTextIndex *indexPtr, QoTextSegment *segPtr,
                         int offset, int maxX, int maxChars, int noCharsYet, int wrapMode,
                         struct QoTextDispChunk *chunkPtr);

/* ---------------------------------------------------------------- embedded images, windows */
int QoTextImageCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv);
int QoTextWindowCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv);
int QoTextWindowIndex(QoText *textPtr, const char *name, QoTextIndex *indexPtr);
int QoTextImageIndex(QoText *textPtr, const char *name, QoTextIndex *indexPtr);

/* ---------------------------------------------------------------- search, dump, selection */
int QoTextSearchCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv);
int QoTextDumpCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv);
int QoTextFetchSelection(ClientData clientData, int offset, char *buffer, int maxBytes);

/* ---------------------------------------------------------------- small shared helpers */
void QoTextWrongArgs(Kel_Interp *interp, const char *argv0, const char *usage);

#ifdef __cplusplus
}
#endif

#endif /* QO_TEXT_H */
