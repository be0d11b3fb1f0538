/* Embedded images in the text: the image segment type, its chunk, the alignment option shared
 * with embedded windows, the image sub-command and the unique names of embedded images. */
#include "qoTextDisp.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

#define IMG_OFF(field) ((int)offsetof(QoTextEmbImage, field))

// Only full names match, and a failed parse leaves the stored alignment as it was.
int AlignParseProc(ClientData, Kel_Interp *interp, Qo_Window, const char *value, char *widgRec,
                   int offset) {
    int *alignPtr = (int *)(widgRec + offset);
    static const struct {
        const char *name;
        int value;
    } aligns[] = {{"baseline", QO_TEXT_ALIGN_BASELINE},
                  {"bottom", QO_TEXT_ALIGN_BOTTOM},
                  {"center", QO_TEXT_ALIGN_CENTER},
                  {"top", QO_TEXT_ALIGN_TOP}};
    for (const auto &a : aligns) {
        if (value != NULL && strcmp(value, a.name) == 0) {
            *alignPtr = a.value;
            return KEL_OK;
        }
    }
    Kel_AppendResult(interp, "bad alignment \"", value != NULL ? value : "",
                     "\": must be baseline, bottom, center, or top", (char *)NULL);
    return KEL_ERROR;
}

const char *AlignPrintProc(ClientData, Qo_Window, char *widgRec, int offset, Kel_FreeProc **) {
    switch (*(int *)(widgRec + offset)) {
    case QO_TEXT_ALIGN_BASELINE:
        return "baseline";
    case QO_TEXT_ALIGN_BOTTOM:
        return "bottom";
    case QO_TEXT_ALIGN_CENTER:
        return "center";
    case QO_TEXT_ALIGN_TOP:
        return "top";
    default:
        return "??";
    }
}

} // namespace

extern "C" {
Qo_CustomOption qoTextAlignOption = {AlignParseProc, AlignPrintProc, NULL};
}

namespace {

// EmbImageConfigure reads these with QO_CONFIG_ARGV_ONLY, so the defaults listed here do not fill
// a new image. Its starting values come from the zeroed segment and from the alignment set in the
// create branch.
Qo_ConfigSpec imageSpecs[] = {
    {QO_CONFIG_CUSTOM, "-align", NULL, NULL, "center", IMG_OFF(align), QO_CONFIG_DONT_SET_DEFAULT,
     &qoTextAlignOption},
    {QO_CONFIG_PIXELS, "-padx", NULL, NULL, "0", IMG_OFF(padX), QO_CONFIG_DONT_SET_DEFAULT, NULL},
    {QO_CONFIG_PIXELS, "-pady", NULL, NULL, "0", IMG_OFF(padY), QO_CONFIG_DONT_SET_DEFAULT, NULL},
    {QO_CONFIG_STRING, "-image", NULL, NULL, NULL, IMG_OFF(imageString),
     QO_CONFIG_DONT_SET_DEFAULT | QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_STRING, "-name", NULL, NULL, NULL, IMG_OFF(imageName),
     QO_CONFIG_DONT_SET_DEFAULT | QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};

// Views the segment's body as an image record. Its leading fields must agree with body.ew, since
// QoTextNewEmbSegment fills in the widget and line through that view and they are read here
// through this one.
QoTextEmbImage *Body(QoTextSegment *segPtr) { return (QoTextEmbImage *)&segPtr->body; }

/* The unique names in use, indexed by every "#" in them: the text before it and the number
 * after it, so that the next name for a base is found without scanning all names. */
typedef std::map<std::string, std::multiset<long long>> NameIndex;
// A widget has an entry here only while at least one of its names contains a "#".
std::map<QoText *, NameIndex> nameIndexes;

// Reading stops at the first character that is not part of the number, and text without digits
// gives 0. The result depends on the name alone, so adding and removing a name reach the same
// entry.
long long NumberAfter(const char *p) {
    long long value = strtoll(p, NULL, 10);
    return value;
}

// Adds the name to the index or takes it out, once for each "#", because a base may itself contain
// one. "a#b#3" puts 0 under "a" and 3 under "a#b". Calls must pair up: one add when the name is
// given, one removal when the segment is deleted.
void IndexName(QoText *textPtr, const char *name, int add) {
    NameIndex &index = nameIndexes[textPtr];
    for (const char *p = strchr(name, '#'); p != NULL; p = strchr(p + 1, '#')) {
        std::string before(name, (size_t)(p - name));
        long long number = NumberAfter(p + 1);
        if (add) {
            index[before].insert(number);
        } else {
            auto it = index.find(before);
            if (it != index.end()) {
                auto num = it->second.find(number);
                if (num != it->second.end()) {
                    // Erasing through the iterator takes out one occurrence. Erasing by value
                    // would drop equal numbers that belong to other names.
                    it->second.erase(num);
                }
                if (it->second.empty()) {
                    index.erase(it);
                }
            }
        }
    }
    // Drops the widget's entry with its last number, so that no entry stays behind under a pointer
    // that may later belong to another widget.
    if (index.empty()) {
        nameIndexes.erase(textPtr);
    }
}

// Gives the base itself if it is free, otherwise the base with one more than the largest number in
// use after it. With "pic", "pic#1" and "pic#4" taken the answer is "pic#5"; gaps are not filled.
// Starting from 0 makes the first duplicate "#1".
std::string NextName(QoText *textPtr, const char *base) {
    if (Kel_FindHashEntry(&textPtr->imageTable, base) == NULL) {
        return base;
    }
    long long largest = 0;
    auto widget = nameIndexes.find(textPtr);
    if (widget != nameIndexes.end()) {
        auto it = widget->second.find(base);
        if (it != widget->second.end() && !it->second.empty() && *it->second.rbegin() > largest) {
            largest = *it->second.rbegin();
        }
    }
    char number[32];
    snprintf(number, sizeof(number), "#%lld", largest + 1);
    return std::string(base) + number;
}

// Called by the image code with the segment as client data. The image instance must therefore be
// freed before the segment, as EmbImageDeleteProc does.
void EmbImageProc(ClientData clientData, int, int, int, int, int, int) {
    QoTextSegment *segPtr = (QoTextSegment *)clientData;
    QoText *textPtr = Body(segPtr)->textPtr;
    QoTextIndex index;
    QoTextEmbIndex(textPtr, segPtr, &index);
    QoTextChanged(textPtr, &index, &index);
}

// Serves both create and configure. The image is looked up on each call, but the name is settled
// only once, in the first call that gets that far.
int EmbImageConfigure(QoText *textPtr, QoTextSegment *segPtr, int argc, const char **argv) {
    QoTextEmbImage *body = Body(segPtr);
    if (Qo_ConfigureWidget(textPtr->interp, textPtr->qowin, imageSpecs, argc, argv, (char *)body,
                           QO_CONFIG_ARGV_ONLY) != KEL_OK) {
        return KEL_ERROR;
    }
    Qo_Image image = NULL;
    // A missing or empty image string is allowed and leaves the segment without an image, which
    // then measures 0 by 0 plus its padding.
    if (body->imageString != NULL && body->imageString[0] != '\0') {
        image = Qo_GetImage(textPtr->interp, textPtr->qowin, body->imageString, EmbImageProc,
                            (ClientData)segPtr);
        if (image == NULL) {
            return KEL_ERROR;
        }
    }
    /* The old instance goes only now, so that an unchanged image keeps its master. */
    if (body->image != NULL) {
        Qo_FreeImage(body->image);
    }
    body->image = image;
    // A segment that has its name keeps it. Setting -name later changes the stored option but
    // neither the table entry nor the name reported by a dump.
    if (body->name != NULL) {
        return KEL_OK;
    }
    // The -name value comes first and the image string stands in for it, so one of the two must be
    // non-empty when the segment is created.
    const char *base = body->imageName;
    if (base == NULL || base[0] == '\0') {
        base = body->imageString;
    }
    if (base == NULL || base[0] == '\0') {
        Kel_SetResult(textPtr->interp,
                      (char *)"Either a \"-name\" or a \"-image\" argument must be provided to "
                              "the \"image create\" subcommand.",
                      KEL_STATIC);
        return KEL_ERROR;
    }
    std::string name = NextName(textPtr, base);
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&textPtr->imageTable, name.c_str(), &isNew);
    // The table leads from the name to the segment, and QoTextImageIndex uses it to turn a name
    // into a position.
    Kel_SetHashValue(hPtr, segPtr);
    // The segment owns this copy, and EmbImageDeleteProc frees it. NextName may have added a
    // number, so it can differ from the -name option.
    body->name = (char *)Kel_Alloc((unsigned)name.size() + 1);
    strcpy(body->name, name.c_str());
    IndexName(textPtr, body->name, 1);
    Kel_AppendResult(textPtr->interp, body->name, (char *)NULL);
    return KEL_OK;
}

// Also has to cope with a segment whose configuration failed half way, hence the tests for a
// missing name and image. Everything reached through the body is released before the segment
// itself.
int EmbImageDeleteProc(QoTextSegment *segPtr, QoTextLine *, int) {
    QoTextEmbImage *body = Body(segPtr);
    QoText *textPtr = body->textPtr;
    if (body->name != NULL) {
        Kel_HashEntry *hPtr = Kel_FindHashEntry(&textPtr->imageTable, body->name);
        if (hPtr != NULL && Kel_GetHashValue(hPtr) == (ClientData)segPtr) {
            Kel_DeleteHashEntry(hPtr);
        }
        // Must come before the name is freed, because the index entries are found again from its
        // text.
        IndexName(textPtr, body->name, 0);
        Kel_Free(body->name);
    }
    if (body->image != NULL) {
        Qo_FreeImage(body->image);
    }
    Qo_FreeOptions(imageSpecs, (char *)body, textPtr->display, 0);
    Kel_Free((char *)segPtr);
    return 0;
}

// Records the line that now holds the segment. QoTextEmbIndex relies on this pointer, so a stale
// one would give wrong positions for redisplay and for lookups by name.
QoTextSegment *EmbImageCleanupProc(QoTextSegment *segPtr, QoTextLine *linePtr) {
    Body(segPtr)->linePtr = linePtr;
    return segPtr;
}

// An image can't end a line, as another segment must follow it, and it takes exactly one byte. The
// layout, the removal and the dump all count on that size.
void EmbImageCheckProc(QoTextSegment *segPtr, QoTextLine *) {
    if (segPtr->nextPtr == NULL) {
        Kel_Panic("EmbImageCheckProc: embedded image is last segment in line");
    }
    if (segPtr->size != 1) {
        Kel_Panic("EmbImageCheckProc: embedded image has size %d", segPtr->size);
    }
}

// Gives the box of the image without its padding, with x measured in the line's coordinates rather
// than the drawable's.
void EmbImageBboxProc(QoTextDispChunk *chunkPtr, int, int y, int lineHeight, int baseline,
                      int *xPtr, int *yPtr, int *widthPtr, int *heightPtr) {
    QoTextEmbImage *body = Body((QoTextSegment *)chunkPtr->clientData);
    int width = 0, height = 0;
    if (body->image != NULL) {
        Qo_SizeOfImage(body->image, &width, &height);
    }
    *widthPtr = width;
    *heightPtr = height;
    *xPtr = chunkPtr->x + body->padX;
    *yPtr = QoTextEmbAlignY(body->align, y, lineHeight, baseline, height, body->padY);
}

void EmbImageDisplayProc(QoTextDispChunk *chunkPtr, int x, int y, int lineHeight, int baseline,
                         Display *, Drawable dst, int) {
    QoTextEmbImage *body = Body((QoTextSegment *)chunkPtr->clientData);
    // Nothing is drawn if the chunk lies wholly left of the drawable. The sum is widened so that a
    // large x can't overflow.
    if (body->image == NULL || (long long)x + chunkPtr->width <= 0) {
        return;
    }
    int lineX, imageY, width, height;
    EmbImageBboxProc(chunkPtr, 0, y, lineHeight, baseline, &lineX, &imageY, &width, &height);
    // Moves the box from line to drawable coordinates. With the chunk at 40, padx 3 and x 10,
    // lineX is 43 and the image is drawn at 10 + 43 - 40 = 13.
    Qo_RedrawImage(body->image, 0, 0, width, height, dst, x + lineX - chunkPtr->x, imageY);
}

int EmbImageLayoutProc(QoText *textPtr, QoTextIndex *, QoTextSegment *segPtr, int offset,
                       int maxX, int, int noCharsYet, int, QoTextDispChunk *chunkPtr) {
    if (offset != 0) {
        Kel_Panic("Non-zero offset in EmbImageLayoutProc");
    }
    QoTextEmbImage *body = Body(segPtr);
    int width = 0, height = 0;
    if (body->image != NULL) {
        Qo_SizeOfImage(body->image, &width, &height);
    }
    width += 2 * body->padX;
    height += 2 * body->padY;
    // Returning 0 refuses the image when it is too wide for the rest of the line: with maxX 200
    // and the chunk at 180, a width of 32 exceeds the 20 left. The first item on a line is
    // accepted however wide it is, otherwise no line could ever take it.
    if ((long long)width > (long long)maxX - chunkPtr->x && !noCharsYet &&
        textPtr->wrapMode != QO_TEXT_WRAPMODE_NONE) {
        return 0;
    }
    chunkPtr->displayProc = EmbImageDisplayProc;
    chunkPtr->undisplayProc = NULL;
    chunkPtr->measureProc = NULL;
    chunkPtr->bboxProc = EmbImageBboxProc;
    chunkPtr->numBytes = 1;
    // Only baseline alignment makes demands above and below the baseline. An image 20 high with
    // pady 4 has height 28 here and asks for ascent 24 and descent 4. The others ask for the total
    // height alone and find their place in QoTextEmbAlignY once the line's height is known.
    if (body->align == QO_TEXT_ALIGN_BASELINE) {
        chunkPtr->minAscent = height - body->padY;
        chunkPtr->minDescent = body->padY;
        chunkPtr->minHeight = 0;
    } else {
        chunkPtr->minAscent = chunkPtr->minDescent = 0;
        chunkPtr->minHeight = height;
    }
    chunkPtr->width = width;
    chunkPtr->breakIndex = 1;
    // The display and bbox procedures get the segment back from here.
    chunkPtr->clientData = (ClientData)segPtr;
    body->chunkCount++;
    return 1;
}

} // namespace

extern "C" {

// The address of this record identifies image segments, both in the dump and in the image
// sub-command.
const QoTextSegType qoTextImageSegType = {"image", 0, NULL, EmbImageDeleteProc,
                                          EmbImageCleanupProc, NULL, EmbImageLayoutProc,
                                          EmbImageCheckProc};

// Returns the top of the item itself, not of its padding. With y 100, line height 40, baseline 30,
// height 20 and padY 4, bottom gives 116, center 110, top 104 and baseline 110. Centering needs no
// padding term because it is equal on both sides.
int QoTextEmbAlignY(int align, int y, int lineHeight, int baseline, int height, int padY) {
    switch (align) {
    case QO_TEXT_ALIGN_BOTTOM:
        return y + (lineHeight - height - padY);
    case QO_TEXT_ALIGN_CENTER:
        return y + (lineHeight - height) / 2;
    case QO_TEXT_ALIGN_TOP:
        return y + padY;
    default:
        return y + (baseline - height);
    }
}

void QoTextEmbIndex(QoText *textPtr, QoTextSegment *segPtr, QoTextIndex *indexPtr) {
    indexPtr->tree = textPtr->tree;
    indexPtr->linePtr = segPtr->body.ew.linePtr;
    indexPtr->byteIndex = QoTextSegToOffset(textPtr->tree, segPtr, indexPtr->linePtr);
}

QoTextSegment *QoTextNewEmbSegment(Kel_Interp *interp, QoText *textPtr, const char *indexString,
                                   const QoTextSegType *typePtr, unsigned bodySize) {
    QoTextIndex index;
    if (QoTextGetIndex(interp, textPtr, indexString, &index) != KEL_OK) {
        return NULL;
    }
    // The line without a successor takes no embedded segment, so an index there is moved to the
    // end of the line before; INT_MAX stands for a byte beyond any line's length.
    if (QoBTreeNextLine(index.linePtr) == NULL) {
        QoTextMakeByteIndex(textPtr->tree, QoBTreeLineIndex(index.linePtr) - 1, INT_MAX, &index);
    }
    unsigned size = QO_TEXT_SEG_HEADER + bodySize;
    QoTextSegment *segPtr = (QoTextSegment *)Kel_Alloc(size);
    // The zeros matter: name and image start as NULL, which is what the configure and delete
    // procedures test for.
    memset(segPtr, 0, size);
    segPtr->typePtr = typePtr;
    segPtr->size = 1;
    segPtr->body.ew.textPtr = textPtr;
    segPtr->body.ew.linePtr = index.linePtr;
    // Reported before the segment is linked, while the index still describes the text as it was.
    QoTextChanged(textPtr, &index, &index);
    QoBTreeLinkSegment(segPtr, &index);
    return segPtr;
}

// Deletes the single byte the segment occupies. The segment is freed with it, so the caller's
// pointer must not be used afterwards.
void QoTextRemoveEmbSegment(QoText *textPtr, QoTextSegment *segPtr) {
    QoTextIndex index, index2;
    QoTextEmbIndex(textPtr, segPtr, &index);
    QoTextIndexForwBytes(&index, 1, &index2);
    QoBTreeDeleteChars(&index, &index2);
}

// Returns 0 and leaves the index untouched if no image has that name.
int QoTextImageIndex(QoText *textPtr, const char *name, QoTextIndex *indexPtr) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&textPtr->imageTable, name);
    if (hPtr == NULL) {
        return 0;
    }
    QoTextEmbIndex(textPtr, (QoTextSegment *)Kel_GetHashValue(hPtr), indexPtr);
    return 1;
}

int QoTextImageCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    if (argc < 3) {
        QoTextWrongArgs(interp, argv[0], " image option ?arg arg ...?");
        return KEL_ERROR;
    }
    const char *opt = argv[2];
    size_t length = strlen(opt);
    QoTextIndex index;
    // The first two branches only check the word count and go on to the shared lookup below, while
    // create and names return from their own. Two letters are needed because "c" alone would fit
    // three options.
    if (length >= 2 && strncmp(opt, "cget", length) == 0) {
        if (argc != 5) {
            QoTextWrongArgs(interp, argv[0], " image cget index option");
            return KEL_ERROR;
        }
    } else if (length >= 2 && strncmp(opt, "configure", length) == 0) {
        if (argc < 4) {
            QoTextWrongArgs(interp, argv[0], " image configure index ?option value ...?");
            return KEL_ERROR;
        }
    } else if (length >= 2 && strncmp(opt, "create", length) == 0) {
        if (argc < 4) {
            QoTextWrongArgs(interp, argv[0], " image create index ?option value ...?");
            return KEL_ERROR;
        }
        QoTextSegment *segPtr = QoTextNewEmbSegment(interp, textPtr, argv[3], &qoTextImageSegType,
                                                    (unsigned)sizeof(QoTextEmbImage));
        if (segPtr == NULL) {
            return KEL_ERROR;
        }
        // Set before the options are read, so that an -align argument can still replace it.
        Body(segPtr)->align = QO_TEXT_ALIGN_CENTER;
        if (EmbImageConfigure(textPtr, segPtr, argc - 4, argv + 4) != KEL_OK) {
            // Takes the half-made segment out again, so a failed create leaves no image in the
            // text.
            QoTextRemoveEmbSegment(textPtr, segPtr);
            return KEL_ERROR;
        }
        return KEL_OK;
    } else if (opt[0] == 'n' && strncmp(opt, "names", length) == 0) {
        if (argc != 3) {
            QoTextWrongArgs(interp, argv[0], " image names");
            return KEL_ERROR;
        }
        Kel_HashSearch search;
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&textPtr->imageTable, &search);
             hPtr != NULL; hPtr = Kel_NextHashEntry(&search)) {
            Kel_AppendElement(interp, Kel_GetHashKey(&textPtr->imageTable, hPtr));
        }
        return KEL_OK;
    } else {
        Kel_AppendResult(interp, "bad image option \"", opt,
                         "\": must be cget, configure, create, or names", (char *)NULL);
        return KEL_ERROR;
    }
    /* cget and configure: the segment at the index. */
    if (QoTextGetIndex(interp, textPtr, argv[3], &index) != KEL_OK) {
        return KEL_ERROR;
    }
    int offset;
    QoTextSegment *segPtr = QoTextIndexToSeg(&index, &offset);
    if (segPtr->typePtr != &qoTextImageSegType) {
        Kel_AppendResult(interp, "no embedded image at index \"", argv[3], "\"", (char *)NULL);
        return KEL_ERROR;
    }
    QoTextEmbImage *body = Body(segPtr);
    // Only cget and configure get here, and their second letter tells them apart even when
    // shortened to "cg" or "co".
    if (opt[1] == 'g') {
        return Qo_ConfigureValue(interp, textPtr->qowin, imageSpecs, (char *)body, argv[4], 0);
    }
    // Four words list all options and five describe one. Only from six words on is anything
    // changed.
    if (argc == 4) {
        return Qo_ConfigureInfo(interp, textPtr->qowin, imageSpecs, (char *)body, NULL, 0);
    }
    if (argc == 5) {
        return Qo_ConfigureInfo(interp, textPtr->qowin, imageSpecs, (char *)body, argv[4], 0);
    }
    QoTextChanged(textPtr, &index, &index);
    return EmbImageConfigure(textPtr, segPtr, argc - 4, argv + 4);
}

} // extern "C"
