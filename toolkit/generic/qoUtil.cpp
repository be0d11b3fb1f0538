/* Parsers and printers of the toolkit's small values: anchors, justifications, line styles,
 * screen distances and their cached object forms, state tables, view arguments and anchoring. */
#include "qoInt.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* Millimetres per unit letter c, i, m, p. */
const double unitFactors[] = {10.0, 25.4, 1.0, 0.35277777777777775};

// The result is an index into unitFactors, so the cases here and the rows there must keep the same
// order. Any other character gives -2, which ParseDistance turns into a refusal.
int UnitIndex(char c) {
    switch (c) {
    case 'c':
        return 0;
    case 'i':
        return 1;
    case 'm':
        return 2;
    case 'p':
        return 3;
    default:
        return -2;
    }
}

// The cast to unsigned char matters: isspace is undefined for negative values, which bytes above
// 127 have where char is signed.
const char *SkipSpace(const char *p) {
    while (*p != '\0' && isspace((unsigned char)*p)) {
        p++;
    }
    return p;
}

// The scale comes from the width of the screen alone, so vertical distances use it too: 1280
// pixels across 320 mm make 4 pixels per millimetre. Both macros give integers, hence the casts
// before the division.
double PixelsPerMM(Qo_Window qowin) {
    Screen *screen = Qo_Screen(qowin);
    return (double)WidthOfScreen(screen) / (double)WidthMMOfScreen(screen);
}

// The inverse of PixelsPerMM, 0.25 for the same screen. It serves bare numbers, which count
// pixels, when millimetres are wanted.
double MMPerPixel(Qo_Window qowin) {
    Screen *screen = Qo_Screen(qowin);
    return (double)WidthMMOfScreen(screen) / (double)WidthOfScreen(screen);
}

/* Reads "number [unit]"; strict refuses anything after the unit letter. Answers the unit
 * index, -1 for none, or -2 when the text is no distance. */
int ParseDistance(const char *string, double *valuePtr, bool strict) {
    char *end;
    double d = strtod(string, &end);
    // strtod leaves end at the start when it finds no number, so "" and "abc" are refused here.
    if (end == string) {
        return -2;
    }
    const char *p = SkipSpace(end);
    // Trailing white space still counts as a bare number. The value is stored on success alone, so
    // after -2 the caller's variable is unset.
    if (*p == '\0') {
        *valuePtr = d;
        return -1;
    }
    int units = UnitIndex(*p);
    // A single letter is the whole unit: "2.5 c" stores 2.5 and answers 0, while "3x" is refused.
    if (units < 0) {
        return -2;
    }
    if (strict && *SkipSpace(p + 1) != '\0') {
        return -2;
    }
    *valuePtr = d;
    return units;
}

// Callers that want just the status pass a NULL interp and get no message.
void BadDistance(Kel_Interp *interp, const char *string) {
    if (interp != NULL) {
        Kel_AppendResult(interp, "bad screen distance \"", string, "\"", (char *)NULL);
    }
}

// The empty string needs its own test, since comparing zero characters would match any word.
bool IsPrefix(const char *string, const char *word) {
    size_t length = strlen(string);
    return length > 0 && length <= strlen(word) && strncmp(string, word, length) == 0;
}

/* ---------------------------------------------------------------- "pixel" and "mm" types */

typedef struct PixelRep {
    // The number as written, before its unit is applied, so that the result can be worked out
    // again for another window.
    double value;
    // An index into unitFactors, or -1 for a bare number of pixels.
    int units;
    // The window that result was worked out for; NULL until the first conversion.
    Qo_Window qowin;
    int result;
} PixelRep;

// Laid out like PixelRep, but the result stays a double, so nothing is rounded or clamped.
typedef struct MMRep {
    double value;
    int units;
    Qo_Window qowin;
    double result;
} MMRep;

// A pixel object holding a plain integer has no record, so ptr1 may be NULL. Clearing it
// afterwards keeps a second call from freeing the same block.
void FreeRecordRep(Kel_Obj *objPtr) {
    if (objPtr->internalRep.twoPtrValue.ptr1 != NULL) {
        Kel_Free((char *)objPtr->internalRep.twoPtrValue.ptr1);
    }
    objPtr->internalRep.twoPtrValue.ptr1 = NULL;
}

// Copying the whole union first carries over the plain integer that a pixel object may keep in
// ptr2. A record is then duplicated, because each object frees its own.
template <typename Rep> void DupRecordRep(Kel_Obj *srcPtr, Kel_Obj *copyPtr) {
    copyPtr->typePtr = srcPtr->typePtr;
    copyPtr->internalRep = srcPtr->internalRep;
    if (srcPtr->internalRep.twoPtrValue.ptr1 != NULL) {
        Rep *copy = (Rep *)Kel_Alloc(sizeof(Rep));
        *copy = *(Rep *)srcPtr->internalRep.twoPtrValue.ptr1;
        copyPtr->internalRep.twoPtrValue.ptr1 = copy;
    }
}

// Generic conversion to these types is refused; objects receive them through ReplaceRep in the
// functions below.
int NoSetFromAny(Kel_Interp *, Kel_Obj *) { return KEL_ERROR; }

Kel_ObjType pixelType = {"pixel", FreeRecordRep, DupRecordRep<PixelRep>, NULL, NoSetFromAny};
Kel_ObjType mmType = {"mm", FreeRecordRep, DupRecordRep<MMRep>, NULL, NoSetFromAny};
// This type and the next own no memory: one holds window pointers, the other a table pointer and a
// number. Neither therefore needs a function to free or duplicate it.
Kel_ObjType windowType = {"window", NULL, NULL, NULL, NoSetFromAny};
Kel_ObjType stateKeyType = {"statekey", NULL, NULL, NULL, NoSetFromAny};

// The string is asked for first, because it may have to be made from the representation about to
// be freed. Both pointers end up NULL, and the caller fills in what its type needs.
void ReplaceRep(Kel_Obj *objPtr, Kel_ObjType *typePtr) {
    (void)Kel_GetString(objPtr);
    if (objPtr->typePtr != NULL && objPtr->typePtr->freeIntRepProc != NULL) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->typePtr = typePtr;
    objPtr->internalRep.twoPtrValue.ptr1 = NULL;
    objPtr->internalRep.twoPtrValue.ptr2 = NULL;
}

int SetPixelFromAny(Kel_Interp *interp, Kel_Obj *objPtr) {
    const char *string = Kel_GetString(objPtr);
    double d;
    // Parsing comes before ReplaceRep, so a bad string leaves the object with its former type and
    // representation.
    int units = ParseDistance(string, &d, false);
    if (units == -2) {
        if (interp != NULL) {
            char buf[100];
            // The precision cuts the quoted text to 50 bytes, so the message takes at most 72
            // characters and fits buf.
            snprintf(buf, sizeof(buf), "bad screen distance \"%.50s\"", string);
            Kel_ResetResult(interp);
            Kel_AppendResult(interp, buf, (char *)NULL);
        }
        return KEL_ERROR;
    }
    ReplaceRep(objPtr, &pixelType);
    // Whole pixel counts within int go straight into ptr2, and the NULL ptr1 marks that form. "12"
    // takes this path; "12.5", "12m" and "1e12" need a record, since a fraction or an out-of-range
    // number does not survive the trip through the clamp.
    if (units == -1 && d == (double)(int)QoClampToInt(d)) {
        objPtr->internalRep.twoPtrValue.ptr2 = (void *)(intptr_t)QoClampToInt(d);
    } else {
        PixelRep *rep = (PixelRep *)Kel_Alloc(sizeof(PixelRep));
        rep->value = d;
        rep->units = units;
        // With no window recorded, the first request for a real window makes Qo_GetPixelsFromObj
        // do the conversion.
        rep->qowin = NULL;
        rep->result = QoClampToInt(d);
        objPtr->internalRep.twoPtrValue.ptr1 = rep;
    }
    return KEL_OK;
}

int SetMMFromAny(Kel_Interp *interp, Kel_Obj *objPtr) {
    const char *string = Kel_GetString(objPtr);
    double d;
    int units = ParseDistance(string, &d, false);
    if (units == -2) {
        BadDistance(interp, string);
        return KEL_ERROR;
    }
    ReplaceRep(objPtr, &mmType);
    // A record is made even for whole numbers, because a bare number means pixels and its length
    // in millimetres depends on the screen.
    MMRep *rep = (MMRep *)Kel_Alloc(sizeof(MMRep));
    rep->value = d;
    rep->units = units;
    rep->qowin = NULL;
    rep->result = d;
    objPtr->internalRep.twoPtrValue.ptr1 = rep;
    return KEL_OK;
}

// The position of a word is cast to Qo_Anchor and Qo_NameOfAnchor subscripts the table with the
// enum, so the order must follow the enum's values.
const char *anchorWords[] = {"n", "ne", "e", "se", "s", "sw", "w", "nw", "center", NULL};
// Positions are cast to Qo_Justify, so this order must match that enum as well.
const char *justifyWords[] = {"left", "right", "center", NULL};

/* A keyword list: words told apart by their first letter, with the text that lists them. */
typedef struct Keyword {
    const char *word;
    int code;
} Keyword;
typedef struct KeywordList {
    // The loops over a list visit all three entries without looking for an end mark, so each list
    // must fill them.
    Keyword words[3];
    const char *choices;
} KeywordList;

const KeywordList justifyKeywords = {
    {{"left", QO_JUSTIFY_LEFT}, {"right", QO_JUSTIFY_RIGHT}, {"center", QO_JUSTIFY_CENTER}},
    "left, right, or center"};
const KeywordList joinKeywords = {
    {{"bevel", JoinBevel}, {"miter", JoinMiter}, {"round", JoinRound}},
    "bevel, miter, or round"};
const KeywordList capKeywords = {
    {{"butt", CapButt}, {"projecting", CapProjecting}, {"round", CapRound}},
    "butt, projecting, or round"};

/* The value must be a non-empty prefix of one of the words. */
int ParseKeyword(Kel_Interp *interp, const char *string, const KeywordList &list,
                 const char *what, int *codePtr) {
    // Within a list the first letters differ, so at most one word can match and no test for
    // ambiguity is needed. "b" finds bevel and "mit" finds miter, but "mitre" fails. An empty
    // string fails the first-letter comparison.
    for (const Keyword &k : list.words) {
        if (string[0] == k.word[0] && IsPrefix(string, k.word)) {
            *codePtr = k.code;
            return KEL_OK;
        }
    }
    if (interp != NULL) {
        Kel_AppendResult(interp, "bad ", what, " \"", string, "\": must be ", list.choices,
                         (char *)NULL);
    }
    return KEL_ERROR;
}

/* The last word of "scroll number units|pages". */
int ScrollWhat(Kel_Interp *interp, const char *what) {
    if (what[0] == 'p' && IsPrefix(what, "pages")) {
        return QO_SCROLL_PAGES;
    }
    if (what[0] == 'u' && IsPrefix(what, "units")) {
        return QO_SCROLL_UNITS;
    }
    Kel_AppendResult(interp, "bad argument \"", what, "\": must be units or pages",
                     (char *)NULL);
    return QO_SCROLL_ERROR;
}

int UnknownScroll(Kel_Interp *interp, const char *word) {
    Kel_AppendResult(interp, "unknown option \"", word, "\": must be moveto or scroll",
                     (char *)NULL);
    return QO_SCROLL_ERROR;
}

// An unlisted code yields the caller's fallback text instead of NULL, so the answer can be printed
// without a test.
const char *NameOfKeyword(const KeywordList &list, int code, const char *unknown) {
    for (const Keyword &k : list.words) {
        if (k.code == code) {
            return k.word;
        }
    }
    return unknown;
}

} // namespace

extern "C" {

// Converting a double outside the range of int is undefined, so the limits are answered before the
// cast. NaN goes first, because it would fail both comparisons and reach the cast. Other values
// are truncated toward zero: -2.7 gives -2.
int QoClampToInt(double d) {
    if (std::isnan(d)) {
        return 0;
    }
    if (d >= (double)INT_MAX) {
        return INT_MAX;
    }
    if (d <= (double)INT_MIN) {
        return INT_MIN;
    }
    return (int)d;
}

// Halves move away from zero: 2.5 becomes 3.0 and gives 3, -2.5 becomes -3.0 and gives -3. The
// sign test is needed because the cast truncates; adding 0.5 to -2.5 would give -2.
int QoRoundToInt(double d) { return QoClampToInt(d < 0 ? d - 0.5 : d + 0.5); }

/* ---------------------------------------------------------------- keywords */

int Qo_GetAnchor(Kel_Interp *interp, const char *string, Qo_Anchor *anchorPtr) {
    int code = -1;
    switch (string[0]) {
    // Here "center" may be shortened, to "c" or "cent", while the compass points must be spelled
    // exactly.
    case 'c':
        if (IsPrefix(string, "center")) {
            code = QO_ANCHOR_CENTER;
        }
        break;
    case 'e':
        if (string[1] == '\0') {
            code = QO_ANCHOR_E;
        }
        break;
    case 'n':
    case 's':
        // string[2] is looked at once string[1] is known not to be the terminator, so short
        // strings are not read past their end. "ne" passes and "nex" fails.
        if (string[1] == '\0') {
            code = string[0] == 'n' ? QO_ANCHOR_N : QO_ANCHOR_S;
        } else if (string[2] == '\0' && string[1] == 'e') {
            code = string[0] == 'n' ? QO_ANCHOR_NE : QO_ANCHOR_SE;
        } else if (string[2] == '\0' && string[1] == 'w') {
            code = string[0] == 'n' ? QO_ANCHOR_NW : QO_ANCHOR_SW;
        }
        break;
    case 'w':
        if (string[1] == '\0') {
            code = QO_ANCHOR_W;
        }
        break;
    }
    if (code < 0) {
        if (interp != NULL) {
            Kel_AppendResult(interp, "bad anchor position \"", string,
                             "\": must be n, ne, e, se, s, sw, w, nw, or center", (char *)NULL);
        }
        return KEL_ERROR;
    }
    *anchorPtr = (Qo_Anchor)code;
    return KEL_OK;
}

int Qo_GetAnchorFromObj(Kel_Interp *interp, Kel_Obj *objPtr, Qo_Anchor *anchorPtr) {
    int index;
    if (Kel_GetIndexFromObj(interp, objPtr, anchorWords, "anchor", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    *anchorPtr = (Qo_Anchor)index;
    return KEL_OK;
}

const char *Qo_NameOfAnchor(Qo_Anchor anchor) {
    // The upper bound relies on QO_ANCHOR_CENTER being the highest value, just as "center" is the
    // last word.
    if ((int)anchor >= 0 && (int)anchor <= QO_ANCHOR_CENTER) {
        return anchorWords[anchor];
    }
    return "unknown anchor position";
}

int Qo_GetJustify(Kel_Interp *interp, const char *string, Qo_Justify *justifyPtr) {
    int code;
    // The code passes through a local int, because ParseKeyword writes an int and the enum need
    // not have that size.
    if (ParseKeyword(interp, string, justifyKeywords, "justification", &code) != KEL_OK) {
        return KEL_ERROR;
    }
    *justifyPtr = (Qo_Justify)code;
    return KEL_OK;
}

int Qo_GetJustifyFromObj(Kel_Interp *interp, Kel_Obj *objPtr, Qo_Justify *justifyPtr) {
    int index;
    if (Kel_GetIndexFromObj(interp, objPtr, justifyWords, "justification", 0, &index) !=
        KEL_OK) {
        return KEL_ERROR;
    }
    *justifyPtr = (Qo_Justify)index;
    return KEL_OK;
}

const char *Qo_NameOfJustify(Qo_Justify justify) {
    return NameOfKeyword(justifyKeywords, (int)justify, "unknown justification style");
}

int Qo_GetJoinStyle(Kel_Interp *interp, const char *string, int *joinPtr) {
    // The codes in the list are the X11 join constants, so the number stored can be used directly
    // in a graphics context.
    return ParseKeyword(interp, string, joinKeywords, "join style", joinPtr);
}

const char *Qo_NameOfJoinStyle(int join) {
    return NameOfKeyword(joinKeywords, join, "unknown join style");
}

int Qo_GetCapStyle(Kel_Interp *interp, const char *string, int *capPtr) {
    return ParseKeyword(interp, string, capKeywords, "cap style", capPtr);
}

const char *Qo_NameOfCapStyle(int cap) {
    return NameOfKeyword(capKeywords, cap, "unknown cap style");
}

/* ---------------------------------------------------------------- screen distances */

int Qo_GetScreenMM(Kel_Interp *interp, Qo_Window qowin, const char *string, double *mmPtr) {
    double d;
    // Strict parsing refuses text such as "2c3". "2i" gives 50.8 on any screen, while a bare "2"
    // means two pixels and depends on the screen's density.
    int units = ParseDistance(string, &d, true);
    if (units == -2) {
        BadDistance(interp, string);
        return KEL_ERROR;
    }
    *mmPtr = units < 0 ? d * MMPerPixel(qowin) : d * unitFactors[units];
    return KEL_OK;
}

int QoGetDoublePixels(Kel_Interp *interp, Qo_Window qowin, const char *string,
                      double *doublePtr) {
    double d;
    // With 4 pixels per millimetre, "2.5c" becomes 2.5 * 10 * 4 = 100. A bare number is already in
    // pixels and stays as it is.
    int units = ParseDistance(string, &d, true);
    if (units == -2) {
        BadDistance(interp, string);
        return KEL_ERROR;
    }
    *doublePtr = units < 0 ? d : d * unitFactors[units] * PixelsPerMM(qowin);
    return KEL_OK;
}

int Qo_GetPixels(Kel_Interp *interp, Qo_Window qowin, const char *string, int *intPtr) {
    double d;
    // Rounding and clamping come after the unit is applied, so "1e12" yields INT_MAX rather than
    // an error.
    if (QoGetDoublePixels(interp, qowin, string, &d) != KEL_OK) {
        return KEL_ERROR;
    }
    *intPtr = QoRoundToInt(d);
    return KEL_OK;
}

int Qo_GetPixelsFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr, int *intPtr) {
    // An object that already has the pixel type skips the parse, whichever window asked before.
    if (objPtr->typePtr != &pixelType && SetPixelFromAny(interp, objPtr) != KEL_OK) {
        return KEL_ERROR;
    }
    PixelRep *rep = (PixelRep *)objPtr->internalRep.twoPtrValue.ptr1;
    // No record means a whole number of pixels, which is the same for any window.
    if (rep == NULL) {
        *intPtr = (int)(intptr_t)objPtr->internalRep.twoPtrValue.ptr2;
        return KEL_OK;
    }
    // The stored result holds for one window. A different one starts again from the number as
    // written, not from the old result, so rounding does not build up.
    if (rep->qowin != qowin) {
        double d = rep->value;
        if (rep->units >= 0) {
            d *= unitFactors[rep->units] * PixelsPerMM(qowin);
        }
        rep->result = QoRoundToInt(d);
        rep->qowin = qowin;
    }
    *intPtr = rep->result;
    return KEL_OK;
}

int Qo_GetMMFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr, double *mmPtr) {
    if (objPtr->typePtr != &mmType && SetMMFromAny(interp, objPtr) != KEL_OK) {
        return KEL_ERROR;
    }
    // No NULL test is needed here, since SetMMFromAny gives each object it converts a record and
    // DupRecordRep copies it.
    MMRep *rep = (MMRep *)objPtr->internalRep.twoPtrValue.ptr1;
    if (rep->qowin != qowin) {
        rep->result = rep->units < 0 ? rep->value * MMPerPixel(qowin)
                                     : rep->value * unitFactors[rep->units];
        rep->qowin = qowin;
    }
    *mmPtr = rep->result;
    return KEL_OK;
}

int QoGetWindowFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr,
                       Qo_Window *windowPtr) {
    // Both pointers are NULL while the lookup runs, so a failed one leaves no window recorded. The
    // string survives, because ReplaceRep asks for it before dropping the old form.
    ReplaceRep(objPtr, &windowType);
    Qo_Window found = Qo_NameToWindow(interp, Kel_GetString(objPtr), qowin);
    if (found == NULL) {
        return KEL_ERROR;
    }
    objPtr->internalRep.twoPtrValue.ptr1 = qowin;
    objPtr->internalRep.twoPtrValue.ptr2 = found;
    *windowPtr = found;
    return KEL_OK;
}

/* ---------------------------------------------------------------- state tables */

const char *QoFindStateString(const QoStateMap *mapPtr, int numKey) {
    // If several rows share a number, the first one supplies the word.
    for (; mapPtr->strKey != NULL; mapPtr++) {
        if (mapPtr->numKey == numKey) {
            return mapPtr->strKey;
        }
    }
    return NULL;
}

int QoFindStateNum(Kel_Interp *interp, const char *option, const QoStateMap *mapPtr,
                   const char *strKey) {
    const QoStateMap *mPtr;
    // mPtr is declared outside the loop because its resting place matters: after a miss it stands
    // on the closing row, whose number is the answer.
    for (mPtr = mapPtr; mPtr->strKey != NULL; mPtr++) {
        if (strcmp(strKey, mPtr->strKey) == 0) {
            return mPtr->numKey;
        }
    }
    if (interp != NULL) {
        Kel_AppendResult(interp, "bad ", option, " value \"", strKey, "\": must be ",
                         mapPtr->strKey, (char *)NULL);
        // Looking one row ahead tells whether a word is the last, so three rows read "a, b, or c".
        // The loop stops on the closing row again, as the return needs.
        for (mPtr = mapPtr + 1; mPtr->strKey != NULL; mPtr++) {
            Kel_AppendResult(interp, (mPtr[1].strKey != NULL) ? ", " : ", or ", mPtr->strKey,
                             (char *)NULL);
        }
    }
    return mPtr->numKey;
}

int QoFindStateNumObj(Kel_Interp *interp, Kel_Obj *optionPtr, const QoStateMap *mapPtr,
                      Kel_Obj *keyPtr) {
    // The table is part of the cache key, since the same word may stand for another number in a
    // different table.
    if (keyPtr->typePtr == &stateKeyType && keyPtr->internalRep.twoPtrValue.ptr1 == mapPtr) {
        return (int)(intptr_t)keyPtr->internalRep.twoPtrValue.ptr2;
    }
    const char *key = Kel_GetString(keyPtr);
    for (const QoStateMap *mPtr = mapPtr; mPtr->strKey != NULL; mPtr++) {
        if (strcmp(key, mPtr->strKey) == 0) {
            ReplaceRep(keyPtr, &stateKeyType);
            keyPtr->internalRep.twoPtrValue.ptr1 = (void *)mapPtr;
            keyPtr->internalRep.twoPtrValue.ptr2 = (void *)(intptr_t)mPtr->numKey;
            return mPtr->numKey;
        }
    }
    // A miss is not cached. The second search fails as well, and is there for its error message
    // and the closing row's number.
    return QoFindStateNum(interp, Kel_GetString(optionPtr), mapPtr, key);
}

/* ---------------------------------------------------------------- view arguments */

int Qo_GetScrollInfo(Kel_Interp *interp, int argc, const char **argv, double *dblPtr,
                     int *intPtr) {
    // This is read before the count is checked, so callers must pass at least three arguments.
    const char *word = argv[2];
    if (word[0] == 'm' && IsPrefix(word, "moveto")) {
        if (argc != 4) {
            Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " ", argv[1],
                             " moveto fraction\"", (char *)NULL);
            return QO_SCROLL_ERROR;
        }
        // moveto fills *dblPtr and leaves *intPtr alone; scroll does the reverse. The return value
        // tells the caller which one to read.
        if (Kel_GetDouble(interp, argv[3], dblPtr) != KEL_OK) {
            return QO_SCROLL_ERROR;
        }
        return QO_SCROLL_MOVETO;
    }
    if (word[0] == 's' && IsPrefix(word, "scroll")) {
        if (argc != 5) {
            Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " ", argv[1],
                             " scroll number units|pages\"", (char *)NULL);
            return QO_SCROLL_ERROR;
        }
        if (Kel_GetInt(interp, argv[3], intPtr) != KEL_OK) {
            return QO_SCROLL_ERROR;
        }
        return ScrollWhat(interp, argv[4]);
    }
    return UnknownScroll(interp, word);
}

int Qo_GetScrollInfoObj(Kel_Interp *interp, int objc, Kel_Obj *const objv[], double *dblPtr,
                        int *intPtr) {
    // The same steps as Qo_GetScrollInfo, with the same need for at least three arguments; a
    // change to one parser belongs in the other too.
    const char *word = Kel_GetString(objv[2]);
    if (word[0] == 'm' && IsPrefix(word, "moveto")) {
        if (objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "moveto fraction");
            return QO_SCROLL_ERROR;
        }
        if (Kel_GetDoubleFromObj(interp, objv[3], dblPtr) != KEL_OK) {
            return QO_SCROLL_ERROR;
        }
        return QO_SCROLL_MOVETO;
    }
    if (word[0] == 's' && IsPrefix(word, "scroll")) {
        if (objc != 5) {
            Kel_WrongNumArgs(interp, 2, objv, "scroll number units|pages");
            return QO_SCROLL_ERROR;
        }
        if (Kel_GetIntFromObj(interp, objv[3], intPtr) != KEL_OK) {
            return QO_SCROLL_ERROR;
        }
        return ScrollWhat(interp, Kel_GetString(objv[4]));
    }
    return UnknownScroll(interp, word);
}

/* ---------------------------------------------------------------- anchoring */

void QoComputeAnchor(Qo_Anchor anchor, Qo_Window qowin, int padX, int padY, int innerWidth,
                     int innerHeight, int *xPtr, int *yPtr) {
    int width = Qo_Width(qowin), height = Qo_Height(qowin);
    int border = Qo_InternalBorderWidth(qowin);
    // Padding and border count at the edges but not in the middle. With width 100, border 2, padX
    // 3 and innerWidth 20, the west side gives 5, the middle 40 and the east side, the default
    // case, 75. Content wider than the window gives a negative middle position.
    switch (anchor) {
    case QO_ANCHOR_NW:
    case QO_ANCHOR_W:
    case QO_ANCHOR_SW:
        *xPtr = border + padX;
        break;
    case QO_ANCHOR_N:
    case QO_ANCHOR_S:
    case QO_ANCHOR_CENTER:
        *xPtr = (width - innerWidth) / 2;
        break;
    default:
        *xPtr = width - border - padX - innerWidth;
        break;
    }
    // The same choice for the vertical axis, where the default case takes the three southern
    // anchors.
    switch (anchor) {
    case QO_ANCHOR_NW:
    case QO_ANCHOR_N:
    case QO_ANCHOR_NE:
        *yPtr = border + padY;
        break;
    case QO_ANCHOR_W:
    case QO_ANCHOR_E:
    case QO_ANCHOR_CENTER:
        *yPtr = (height - innerHeight) / 2;
        break;
    default:
        *yPtr = height - border - padY - innerHeight;
        break;
    }
}

} // extern "C"
