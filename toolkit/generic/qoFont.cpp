/* The application's font cache and named fonts: descriptions turned into shared fonts cached in
 * their value objects, derived metrics, the redraw pass after a named font changes. */
#include "qoInt.h"
#include "qoFontInt.h"
#include "qoBind.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One per application, reached from a window through InfoOf. Each fontCache value heads a chain
// linked by nextPtr, holding one QoFont per screen for the same description. updatePending is 1
// while a TheWorldHasChanged call is queued, so a burst of font changes leads to a single redraw
// pass.
struct FontInfo {
    Kel_HashTable fontCache; /* description -> chain of QoFont */
    Kel_HashTable namedTable; /* name -> NamedFont */
    QoMainInfo *mainPtr;
    int updatePending;
};

// refCount counts the QoFont records built from this named font, not the users of those records.
// deletePending is set just when such records remain, so a pending entry stays in namedTable until
// Qo_FreeFont drops the last one. Until then commands treat the name as absent, though
// CreateNamedFont can revive it.
struct NamedFont {
    int refCount;
    int deletePending;
    QoFontAttributes fa;
};

FontInfo *InfoOf(Qo_Window qowin) { return (FontInfo *)((QoWindow *)qowin)->mainPtr->fontInfoPtr; }

void FreeFontObjRep(Kel_Obj *objPtr);
void DupFontObjRep(Kel_Obj *srcPtr, Kel_Obj *copyPtr);
int SetFontFromAny(Kel_Interp *interp, Kel_Obj *objPtr);

// Value type that lets a description remember its font. ptr1 holds the QoFont or NULL when none
// has been looked up yet. The string-update slot is NULL, so a value of this type must already
// have its string, which SetFontFromAny sees to.
Kel_ObjType fontObjType = {"font", FreeFontObjRep, DupFontObjRep, NULL, SetFontFromAny};

QoFont *ObjFont(Kel_Obj *objPtr) { return (QoFont *)objPtr->internalRep.twoPtrValue.ptr1; }

// Drops this value's hold on the font. The record is freed here only if its last user has gone
// too; while resourceRefCount is above zero, Qo_FreeFont does the freeing. Clearing ptr1 makes a
// second call harmless and leaves the value typed as a font with nothing cached.
void FreeFontObjRep(Kel_Obj *objPtr) {
    QoFont *fontPtr = ObjFont(objPtr);
    if (fontPtr != NULL) {
        fontPtr->objRefCount--;
        if (fontPtr->resourceRefCount == 0 && fontPtr->objRefCount == 0) {
            Kel_Free((char *)fontPtr);
        }
        objPtr->internalRep.twoPtrValue.ptr1 = NULL;
    }
}

// The copy points at the same record, so it must be counted in objRefCount; otherwise the record
// could be freed while the copy still refers to it. No user is added: resourceRefCount is
// untouched.
void DupFontObjRep(Kel_Obj *srcPtr, Kel_Obj *copyPtr) {
    QoFont *fontPtr = ObjFont(srcPtr);
    copyPtr->internalRep.twoPtrValue.ptr1 = fontPtr;
    copyPtr->typePtr = srcPtr->typePtr;
    if (fontPtr != NULL) {
        fontPtr->objRefCount++;
    }
}

// Converts any value and returns KEL_OK, because nothing is parsed here. A font depends on a
// window's screen, which is not known at this point, so the real lookup waits for
// Qo_AllocFontFromObj or Qo_GetFontFromObj.
int SetFontFromAny(Kel_Interp *, Kel_Obj *objPtr) {
    // The string must be generated before the old representation is freed, since afterwards it is
    // the sole record of the value.
    Kel_GetString(objPtr);
    if (objPtr->typePtr != NULL && objPtr->typePtr->freeIntRepProc != NULL) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->typePtr = &fontObjType;
    objPtr->internalRep.twoPtrValue.ptr1 = NULL;
    objPtr->internalRep.twoPtrValue.ptr2 = NULL;
    return KEL_OK;
}

// The NULL row ends the table and carries the answer for an unknown word. Here that is an explicit
// unknown code, which ConfigAttributesObj turns into an error and ParseShortList takes as a cue to
// try the next table.
const QoStateMap weightMap[] = {{QO_FW_NORMAL, "normal"}, {QO_FW_BOLD, "bold"}, {QO_FW_UNKNOWN, NULL}};
const QoStateMap slantMap[] = {{QO_FS_ROMAN, "roman"}, {QO_FS_ITALIC, "italic"}, {QO_FS_UNKNOWN, NULL}};
const QoStateMap underlineMap[] = {{1, "underline"}, {0, NULL}};
const QoStateMap overstrikeMap[] = {{1, "overstrike"}, {0, NULL}};
// Unlike weightMap, this table ends in a usable default: an unrecognised XLFD weight counts as
// normal instead of failing the parse. Several words share one code, so "demi" and "bold" both
// give QO_FW_BOLD.
const QoStateMap xlfdWeightMap[] = {{QO_FW_NORMAL, "normal"}, {QO_FW_NORMAL, "medium"},
                                    {QO_FW_NORMAL, "book"},   {QO_FW_NORMAL, "light"},
                                    {QO_FW_BOLD, "bold"},     {QO_FW_BOLD, "demi"},
                                    {QO_FW_BOLD, "demibold"}, {QO_FW_NORMAL, NULL}};
// Keeps oblique apart from italic for the XLFD attributes; QoFontParseXLFD folds the two together
// in the general attributes. An unknown letter counts as roman.
const QoStateMap xlfdSlantMap[] = {{QO_FS_ROMAN, "r"}, {QO_FS_ITALIC, "i"}, {QO_FS_OBLIQUE, "o"},
                                   {QO_FS_ROMAN, NULL}};
const QoStateMap xlfdSetwidthMap[] = {{QO_SW_NORMAL, "normal"},
                                      {QO_SW_CONDENSE, "narrow"},
                                      {QO_SW_CONDENSE, "semicondensed"},
                                      {QO_SW_CONDENSE, "condensed"},
                                      {QO_SW_UNKNOWN, NULL}};

// The order must match the enum below, because the index found in this array is used directly as a
// FONT_ constant and as a loop position in GetAttributeInfoObj.
const char *fontOpt[] = {"-family", "-size", "-weight", "-slant", "-underline", "-overstrike", NULL};
enum { FONT_FAMILY, FONT_SIZE, FONT_WEIGHT, FONT_SLANT, FONT_UNDERLINE, FONT_OVERSTRIKE, FONT_NUMFIELDS };

/* Case-insensitive ASCII comparison. */
int CaseCompare(const char *a, const char *b) {
    // Bytes outside A to Z are compared unchanged, so multibyte names match only when identical. A
    // string that is a prefix of the other sorts first: "Times" against "Times New Roman" stops at
    // 0 against a space and returns -32.
    for (;; a++, b++) {
        int ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        // Testing ca alone for the end is enough: if just one string has ended, the bytes already
        // differ.
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
}

/* Looks a word up in a state table without a message; the table's end answer when unknown. */
int FindState(const QoStateMap *mapPtr, const char *word) {
    // The match is exact in case, which is why QoFontParseXLFD lower-cases its text before
    // searching. After the loop mapPtr stands on the NULL row, whose numKey is the fallback
    // answer.
    for (; mapPtr->strKey != NULL; mapPtr++) {
        if (strcmp(mapPtr->strKey, word) == 0) {
            return mapPtr->numKey;
        }
    }
    return mapPtr->numKey;
}

/* Applies option/value pairs to the attributes; values set before an error stay set. */
int ConfigAttributesObj(Kel_Interp *interp, int objc, Kel_Obj *const objv[], QoFontAttributes *faPtr) {
    for (int i = 0; i < objc; i += 2) {
        Kel_Obj *optionPtr = objv[i];
        int index;
        // The option name is checked before its value is looked for, so an unknown last word is
        // reported as a bad option rather than as a missing value.
        if (Kel_GetIndexFromObj(interp, optionPtr, fontOpt, "option", 1, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        if (i + 1 >= objc) {
            if (interp != NULL) {
                Kel_AppendResult(interp, "value for \"", Kel_GetString(optionPtr), "\" option missing",
                                 (char *)NULL);
            }
            return KEL_ERROR;
        }
        Kel_Obj *valuePtr = objv[i + 1];
        int n;
        switch (index) {
        case FONT_FAMILY:
            faPtr->family = Qo_GetUid(Kel_GetString(valuePtr));
            break;
        case FONT_SIZE:
            if (Kel_GetIntFromObj(interp, valuePtr, &n) != KEL_OK) {
                return KEL_ERROR;
            }
            faPtr->size = n;
            break;
        case FONT_WEIGHT:
            // The unknown code from the end of weightMap doubles as the failure signal, so it is
            // tested before the attribute is written and the old weight survives a bad word.
            n = QoFindStateNumObj(interp, optionPtr, weightMap, valuePtr);
            if (n == QO_FW_UNKNOWN) {
                return KEL_ERROR;
            }
            faPtr->weight = n;
            break;
        case FONT_SLANT:
            n = QoFindStateNumObj(interp, optionPtr, slantMap, valuePtr);
            if (n == QO_FS_UNKNOWN) {
                return KEL_ERROR;
            }
            faPtr->slant = n;
            break;
        case FONT_UNDERLINE:
            if (Kel_GetBooleanFromObj(interp, valuePtr, &n) != KEL_OK) {
                return KEL_ERROR;
            }
            faPtr->underline = n;
            break;
        case FONT_OVERSTRIKE:
            if (Kel_GetBooleanFromObj(interp, valuePtr, &n) != KEL_OK) {
                return KEL_ERROR;
            }
            faPtr->overstrike = n;
            break;
        }
    }
    return KEL_OK;
}

/* The actual attributes as option/value pairs, or one value when an option is given. */
int GetAttributeInfoObj(Kel_Interp *interp, const QoFontAttributes *faPtr, Kel_Obj *objPtr) {
    // The default range covers every option. A given option narrows it to one position: "-weight"
    // has index 2, so the loop runs for i = 2 alone.
    int start = 0, end = FONT_NUMFIELDS;
    if (objPtr != NULL) {
        int index;
        if (Kel_GetIndexFromObj(interp, objPtr, fontOpt, "option", KEL_EXACT, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        start = index;
        end = index + 1;
    }
    Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
    Kel_Obj *valuePtr = NULL;
    for (int i = start; i < end; i++) {
        switch (i) {
        case FONT_FAMILY:
            // Attributes start out zeroed, so family is NULL until something sets it; the script
            // then sees an empty string.
            valuePtr = Kel_NewStringObj(faPtr->family != NULL ? faPtr->family : "", -1);
            break;
        case FONT_SIZE:
            valuePtr = Kel_NewIntObj(faPtr->size);
            break;
        case FONT_WEIGHT:
            valuePtr = Kel_NewStringObj(QoFindStateString(weightMap, faPtr->weight), -1);
            break;
        case FONT_SLANT:
            valuePtr = Kel_NewStringObj(QoFindStateString(slantMap, faPtr->slant), -1);
            break;
        case FONT_UNDERLINE:
            valuePtr = Kel_NewBooleanObj(faPtr->underline);
            break;
        case FONT_OVERSTRIKE:
            valuePtr = Kel_NewBooleanObj(faPtr->overstrike);
            break;
        }
        // With a single option the bare value is the result. The list made above has no owner yet,
        // so releasing it here is what frees it.
        if (objPtr != NULL) {
            Kel_DecrRefCount(listPtr);
            Kel_SetObjResult(interp, valuePtr);
            return KEL_OK;
        }
        Kel_ListObjAppendElement(NULL, listPtr, Kel_NewStringObj(fontOpt[i], -1));
        Kel_ListObjAppendElement(NULL, listPtr, valuePtr);
    }
    Kel_SetObjResult(interp, listPtr);
    return KEL_OK;
}

/* Tab stops and underline placement of a newly filled font. */
void ComputeDerivedMetrics(QoFont *fontPtr, Qo_Window qowin) {
    // The width of "0" is the unit for tabs. It is measured through the font itself, so the
    // platform layer must have filled the record before this runs. A font that reports zero width
    // for the digit falls back to its widest character.
    int width = Qo_TextWidth((Qo_Font)fontPtr, "0", 1);
    if (width == 0) {
        width = fontPtr->fm.maxWidth;
    }
    // Eight digit widths per tab stop, so a digit 7 pixels wide gives 56. The product is formed in
    // a wider type because it can exceed an int, then held between 1 and INT_MAX so that tabWidth
    // is positive.
    long long tab = (long long)width * 8;
    fontPtr->tabWidth = tab > INT_MAX ? INT_MAX : (tab < 1 ? 1 : (int)tab);
    int descent = fontPtr->fm.descent;
    // The underline starts halfway into the descent and is a tenth of the pixel size thick, at
    // least 1. With descent 4 and a 20 pixel font it starts at 2 and is 2 thick, which just fits.
    fontPtr->underlinePos = descent / 2;
    fontPtr->underlineHeight = QoFontGetPixels(qowin, fontPtr->fa.size) / 10;
    if (fontPtr->underlineHeight == 0) {
        fontPtr->underlineHeight = 1;
    }
    // Keeps the underline inside the descent by thinning it. With descent 3 and a 40 pixel font,
    // position 1 plus thickness 4 is too deep, so the thickness becomes 2. With descent 0 nothing
    // is left, so the line moves up to -1 and is 1 thick.
    if (fontPtr->underlinePos + fontPtr->underlineHeight > descent) {
        fontPtr->underlineHeight = descent - fontPtr->underlinePos;
        if (fontPtr->underlineHeight == 0) {
            fontPtr->underlinePos--;
            fontPtr->underlineHeight = 1;
        }
    }
}

void TheWorldHasChanged(ClientData clientData);

/* Re-makes every cached font of a named font and schedules the one redraw pass. */
void UpdateDependentFonts(FontInfo *fiPtr, Qo_Window qowin, Kel_HashEntry *namedHashPtr) {
    NamedFont *nfPtr = (NamedFont *)Kel_GetHashValue(namedHashPtr);
    // No records were built from this named font, so nothing on screen can depend on it and no
    // redraw is scheduled.
    if (nfPtr->refCount == 0) {
        return;
    }
    Kel_HashSearch search;
    for (Kel_HashEntry *cacheHashPtr = Kel_FirstHashEntry(&fiPtr->fontCache, &search);
         cacheHashPtr != NULL; cacheHashPtr = Kel_NextHashEntry(&search)) {
        for (QoFont *fontPtr = (QoFont *)Kel_GetHashValue(cacheHashPtr); fontPtr != NULL;
             fontPtr = fontPtr->nextPtr) {
            // Entries are compared by address, so the fonts affected are those built through this
            // table entry, whatever screen chain they sit in.
            if (fontPtr->namedEntry == namedHashPtr) {
                // Passing the existing record makes the platform layer refill it in place. Its
                // address stays the same, so widgets and values holding the font need no change.
                // The metrics derived from the old contents are then stale and must be computed
                // again.
                QopGetFontFromAttributes(fontPtr, qowin, &nfPtr->fa);
                ComputeDerivedMetrics(fontPtr, qowin);
            }
        }
    }
    // The redraw is left to idle time, so several configure calls in a row share one pass over the
    // windows.
    if (!fiPtr->updatePending) {
        fiPtr->updatePending = 1;
        Kel_DoWhenIdle(TheWorldHasChanged, (ClientData)fiPtr);
    }
}

// Walks the window tree depth first, telling a window before its children. Windows whose class has
// no worldChangedProc are passed over, but their children are still visited.
void RecomputeWidgets(QoWindow *winPtr) {
    if (winPtr->classProcsPtr != NULL && winPtr->classProcsPtr->worldChangedProc != NULL) {
        winPtr->classProcsPtr->worldChangedProc(winPtr->instanceData);
    }
    for (winPtr = winPtr->childList; winPtr != NULL; winPtr = winPtr->nextPtr) {
        RecomputeWidgets(winPtr);
    }
}

void TheWorldHasChanged(ClientData clientData) {
    FontInfo *fiPtr = (FontInfo *)clientData;
    // Cleared before the walk, so a font change made by one of the callbacks can queue a further
    // pass instead of being taken as already covered.
    fiPtr->updatePending = 0;
    RecomputeWidgets(fiPtr->mainPtr->winPtr);
}

// Adds a named font, or brings back one whose deletion is pending. A live font of the same name is
// an error, and then the stored attributes are left alone. The attributes are copied, so the
// caller may pass a local variable.
int CreateNamedFont(Kel_Interp *interp, Qo_Window qowin, const char *name, const QoFontAttributes *faPtr) {
    FontInfo *fiPtr = InfoOf(qowin);
    int isNew;
    Kel_HashEntry *namedHashPtr = Kel_CreateHashEntry(&fiPtr->namedTable, name, &isNew);
    if (!isNew) {
        NamedFont *nfPtr = (NamedFont *)Kel_GetHashValue(namedHashPtr);
        if (!nfPtr->deletePending) {
            if (interp != NULL) {
                Kel_ResetResult(interp);
                Kel_AppendResult(interp, "named font \"", name, "\" already exists", (char *)NULL);
            }
            return KEL_ERROR;
        }
        // A pending entry still has cached fonts built from it, as deletion is deferred just for
        // that case. They keep their link to the entry, so giving it new attributes also restyles
        // the fonts already in use.
        nfPtr->fa = *faPtr;
        nfPtr->deletePending = 0;
        UpdateDependentFonts(fiPtr, qowin, namedHashPtr);
        return KEL_OK;
    }
    NamedFont *nfPtr = (NamedFont *)Kel_Alloc(sizeof(NamedFont));
    nfPtr->refCount = 0;
    nfPtr->deletePending = 0;
    nfPtr->fa = *faPtr;
    Kel_SetHashValue(namedHashPtr, nfPtr);
    return KEL_OK;
}

// Deleting a named font that is in use just marks it: the cached fonts hold its hash entry, which
// must stay valid until Qo_FreeFont releases the last of them. An unused one is removed at once.
void DeleteNamedFont(Kel_HashEntry *namedHashPtr) {
    NamedFont *nfPtr = (NamedFont *)Kel_GetHashValue(namedHashPtr);
    if (nfPtr->refCount != 0) {
        nfPtr->deletePending = 1;
    } else {
        Kel_DeleteHashEntry(namedHashPtr);
        Kel_Free((char *)nfPtr);
    }
}

/* The short list form {family ?size? ?styles?}; a list or empty-list error is "doesn't exist". */
int ParseShortList(Kel_Interp *interp, Kel_Obj *objPtr, QoFontAttributes *faPtr) {
    const char *string = Kel_GetString(objPtr);
    int objc;
    Kel_Obj **objv;
    if (Kel_ListObjGetElements(NULL, objPtr, &objc, &objv) != KEL_OK || objc < 1) {
        if (interp != NULL) {
            Kel_AppendResult(interp, "font \"", string, "\" doesn't exist", (char *)NULL);
        }
        return KEL_ERROR;
    }
    // Fields are filled as they are read, so a later error leaves a partly set result; callers
    // must check the return code before using it. A list with one element sets the family and
    // leaves size and styles at zero.
    faPtr->family = Qo_GetUid(Kel_GetString(objv[0]));
    if (objc > 1) {
        int size;
        if (Kel_GetIntFromObj(interp, objv[1], &size) != KEL_OK) {
            return KEL_ERROR;
        }
        faPtr->size = size;
    }
    // Styles may be separate words or one nested list. "times 12 bold italic" has four elements,
    // so n is 2 and stylev starts at "bold". "times 12 {bold italic}" has three, and the third is
    // split into the same two words. With one element n is -1 and the loop does not run.
    int n = objc - 2;
    Kel_Obj **stylev = objv + 2;
    if (objc == 3 && Kel_ListObjGetElements(interp, objv[2], &n, &stylev) != KEL_OK) {
        return KEL_ERROR;
    }
    for (int i = 0; i < n; i++) {
        const char *style = Kel_GetString(stylev[i]);
        // The tables are tried in turn, and each word sets one attribute. Repeated or conflicting
        // words are accepted and the last one wins, so "bold normal" ends as normal.
        int v = FindState(weightMap, style);
        if (v != QO_FW_UNKNOWN) {
            faPtr->weight = v;
            continue;
        }
        v = FindState(slantMap, style);
        if (v != QO_FS_UNKNOWN) {
            faPtr->slant = v;
            continue;
        }
        if (FindState(underlineMap, style) != 0) {
            faPtr->underline = 1;
            continue;
        }
        if (FindState(overstrikeMap, style) != 0) {
            faPtr->overstrike = 1;
            continue;
        }
        if (interp != NULL) {
            Kel_AppendResult(interp, "unknown font style \"", style, "\"", (char *)NULL);
        }
        return KEL_ERROR;
    }
    return KEL_OK;
}

/* Copies a C string into a buffer, lower-casing ASCII letters. */
void LowerCopy(char *dst, const char *src) {
    for (; *src != '\0'; src++, dst++) {
        *dst = (*src >= 'A' && *src <= 'Z') ? (char)(*src + ('a' - 'A')) : *src;
    }
    *dst = '\0';
}

/* Reads an XLFD size field: "[n ..." gives the leading decimal n, else an integer, divided. */
int XLFDSize(const char *field, int divisor, int *sizePtr) {
    if (*field == '[') {
        // In the bracketed form the divisor is not applied, so "[12 0 0 12]" gives 12 even for the
        // points field, where a plain "120" divided by 10 also gives 12. Values beyond the range
        // of an int are clamped to it.
        long v = strtol(field + 1, NULL, 10);
        *sizePtr = v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : (int)v);
        return KEL_OK;
    }
    int v;
    if (Kel_GetInt(NULL, field, &v) != KEL_OK) {
        return KEL_ERROR;
    }
    *sizePtr = v / divisor;
    return KEL_OK;
}

} // namespace

extern "C" {

// Sets up the font state of one application. It must run before any font call on its windows,
// since InfoOf reads fontInfoPtr without a check. The pointer is stored before the platform setup
// is called, so that step can already reach the tables.
void QoFontPkgInit(QoMainInfo *mainPtr) {
    FontInfo *fiPtr = (FontInfo *)Kel_Alloc(sizeof(FontInfo));
    Kel_InitHashTable(&fiPtr->fontCache, KEL_STRING_KEYS);
    Kel_InitHashTable(&fiPtr->namedTable, KEL_STRING_KEYS);
    fiPtr->mainPtr = mainPtr;
    fiPtr->updatePending = 0;
    mainPtr->fontInfoPtr = fiPtr;
    QopFontPkgInit(mainPtr);
}

// Tears down the state that QoFontPkgInit built; a NULL pointer means there is nothing to do. All
// fonts must have been released with Qo_FreeFont by now. Any left are listed first, so the panic
// that follows comes with their names.
void QoFontPkgFree(QoMainInfo *mainPtr) {
    FontInfo *fiPtr = (FontInfo *)mainPtr->fontInfoPtr;
    if (fiPtr == NULL) {
        return;
    }
    int found = 0;
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&fiPtr->fontCache, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        found = 1;
        fprintf(stderr, "Font %s still in cache.\n", Kel_GetHashKey(&fiPtr->fontCache, hPtr));
    }
    if (found) {
        Kel_Panic("QoFontPkgFree: all fonts should have been freed already");
    }
    Kel_DeleteHashTable(&fiPtr->fontCache);
    // With the cache empty no QoFont refers to a named font any more, so the records can be freed
    // without looking at their counts.
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&fiPtr->namedTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        Kel_Free((char *)Kel_GetHashValue(hPtr));
    }
    Kel_DeleteHashTable(&fiPtr->namedTable);
    // A queued redraw holds fiPtr as its argument and would otherwise run on freed memory.
    if (fiPtr->updatePending) {
        Kel_CancelIdleCall(TheWorldHasChanged, (ClientData)fiPtr);
    }
    Kel_Free((char *)fiPtr);
    mainPtr->fontInfoPtr = NULL;
}

// String front end to Qo_AllocFontFromObj. The temporary value goes away at the end, but the font
// stays because the user count taken for the caller is separate from the value count. The caller
// gives it back with Qo_FreeFont.
Qo_Font Qo_GetFont(Kel_Interp *interp, Qo_Window qowin, const char *string) {
    Kel_Obj *strPtr = Kel_NewStringObj(string, -1);
    Kel_IncrRefCount(strPtr);
    Qo_Font font = Qo_AllocFontFromObj(interp, qowin, strPtr);
    Kel_DecrRefCount(strPtr);
    return font;
}

// Returns a font for the description and adds one user, to be matched by one Qo_FreeFont. It tries
// the font remembered in the value, then the cached chain for the same text, and only then builds
// a new one. NULL means the description could not be parsed.
Qo_Font Qo_AllocFontFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr) {
    FontInfo *fiPtr = InfoOf(qowin);
    if (objPtr->typePtr != &fontObjType) {
        SetFontFromAny(interp, objPtr);
    }
    QoFont *oldFontPtr = ObjFont(objPtr);
    Kel_HashEntry *cacheHashPtr = NULL;
    int isNew = 0;
    if (oldFontPtr != NULL) {
        // A record with no users has been closed and taken out of the cache; it survives just
        // because values still point to it. This value lets go, which may free the record, so the
        // local pointer is cleared as well.
        if (oldFontPtr->resourceRefCount == 0) {
            FreeFontObjRep(objPtr);
            oldFontPtr = NULL;
        } else if (oldFontPtr->screen == Qo_Screen(qowin)) {
            oldFontPtr->resourceRefCount++;
            return (Qo_Font)oldFontPtr;
        }
    }
    if (oldFontPtr != NULL) {
        // The remembered font is in use but belongs to another screen. Its cache entry heads the
        // chain for this same text, so a second hash lookup is avoided.
        cacheHashPtr = oldFontPtr->cacheEntry;
        FreeFontObjRep(objPtr);
    } else {
        cacheHashPtr = Kel_CreateHashEntry(&fiPtr->fontCache, Kel_GetString(objPtr), &isNew);
    }
    QoFont *firstFontPtr = (QoFont *)Kel_GetHashValue(cacheHashPtr);
    for (QoFont *fontPtr = firstFontPtr; fontPtr != NULL; fontPtr = fontPtr->nextPtr) {
        // A match made through the chain raises both counts: one for the new user and one for this
        // value, which now points at the font. The earlier shortcut raised just the user count
        // because the value was already counted.
        if (fontPtr->screen == Qo_Screen(qowin)) {
            fontPtr->resourceRefCount++;
            fontPtr->objRefCount++;
            objPtr->internalRep.twoPtrValue.ptr1 = fontPtr;
            return (Qo_Font)fontPtr;
        }
    }

    QoFont *fontPtr;
    // Named fonts come first, so a name defined by a script hides a platform font called the same.
    // The platform's own names are tried next, and the description is parsed last.
    Kel_HashEntry *namedHashPtr = Kel_FindHashEntry(&fiPtr->namedTable, Kel_GetString(objPtr));
    if (namedHashPtr != NULL) {
        NamedFont *nfPtr = (NamedFont *)Kel_GetHashValue(namedHashPtr);
        // Counted once per record built, so later users who share the record through the cache do
        // not add to it. Qo_FreeFont takes the count back when the record closes.
        nfPtr->refCount++;
        fontPtr = QopGetFontFromAttributes(NULL, qowin, &nfPtr->fa);
    } else {
        fontPtr = QopGetNativeFont(qowin, Kel_GetString(objPtr));
        if (fontPtr == NULL) {
            QoFontAttributes fa;
            // Parsing may turn the value into a list, which would discard its font representation
            // while this function still needs to store a pointer there. The work is therefore done
            // on a copy.
            Kel_Obj *dupObjPtr = Kel_DuplicateObj(objPtr);
            Kel_IncrRefCount(dupObjPtr);
            int code = QoFontParseDescription(interp, dupObjPtr, &fa);
            Kel_DecrRefCount(dupObjPtr);
            if (code != KEL_OK) {
                // An entry made by this call has no fonts yet and must go, since other code takes
                // an entry in the cache to have at least one; QoDebugFont panics on an empty one.
                // An entry that existed before holds fonts for other screens and stays.
                if (isNew) {
                    Kel_DeleteHashEntry(cacheHashPtr);
                }
                return NULL;
            }
            fontPtr = QopGetFontFromAttributes(NULL, qowin, &fa);
        }
    }
    fontPtr->resourceRefCount = 1;
    fontPtr->objRefCount = 1;
    fontPtr->cacheEntry = cacheHashPtr;
    fontPtr->namedEntry = namedHashPtr;
    fontPtr->screen = Qo_Screen(qowin);
    // The new font goes to the front of the chain. For a new description firstFontPtr is NULL,
    // which ends the chain.
    fontPtr->nextPtr = firstFontPtr;
    Kel_SetHashValue(cacheHashPtr, fontPtr);
    ComputeDerivedMetrics(fontPtr, qowin);
    objPtr->internalRep.twoPtrValue.ptr1 = fontPtr;
    return (Qo_Font)fontPtr;
}

// Finds a font that is already allocated for this screen and adds no user, so the result lasts
// just as long as someone else's allocation. The value may be re-pointed at another record on the
// way, with objRefCount kept in step. Calling it for a font nobody has allocated panics.
Qo_Font Qo_GetFontFromObj(Qo_Window qowin, Kel_Obj *objPtr) {
    FontInfo *fiPtr = InfoOf(qowin);
    if (objPtr->typePtr != &fontObjType) {
        SetFontFromAny(NULL, objPtr);
    }
    QoFont *fontPtr = ObjFont(objPtr);
    if (fontPtr != NULL) {
        if (fontPtr->resourceRefCount == 0) {
            FreeFontObjRep(objPtr);
            fontPtr = NULL;
        } else if (fontPtr->screen == Qo_Screen(qowin)) {
            return (Qo_Font)fontPtr;
        }
    }
    Kel_HashEntry *hashPtr;
    if (fontPtr != NULL) {
        // The chain is read from the remembered font before the value lets it go.
        hashPtr = fontPtr->cacheEntry;
        FreeFontObjRep(objPtr);
    } else {
        hashPtr = Kel_FindHashEntry(&fiPtr->fontCache, Kel_GetString(objPtr));
    }
    if (hashPtr != NULL) {
        for (fontPtr = (QoFont *)Kel_GetHashValue(hashPtr); fontPtr != NULL;
             fontPtr = fontPtr->nextPtr) {
            if (fontPtr->screen == Qo_Screen(qowin)) {
                fontPtr->objRefCount++;
                objPtr->internalRep.twoPtrValue.ptr1 = fontPtr;
                return (Qo_Font)fontPtr;
            }
        }
    }
    Kel_Panic("Qo_GetFontFromObj called with non-existent font!");
    return NULL;
}

// Gives back one use; NULL is accepted. At the last use the font leaves its named font, then the
// cache chain, and its platform resources are released. The record itself may outlive this call if
// values still point to it.
void Qo_FreeFont(Qo_Font font) {
    QoFont *fontPtr = (QoFont *)font;
    if (fontPtr == NULL) {
        return;
    }
    fontPtr->resourceRefCount--;
    if (fontPtr->resourceRefCount > 0) {
        return;
    }
    if (fontPtr->namedEntry != NULL) {
        NamedFont *nfPtr = (NamedFont *)Kel_GetHashValue(fontPtr->namedEntry);
        nfPtr->refCount--;
        // This was the last font built from a named font whose deletion was put off, so the
        // deletion is finished now.
        if (nfPtr->refCount == 0 && nfPtr->deletePending != 0) {
            Kel_DeleteHashEntry(fontPtr->namedEntry);
            Kel_Free((char *)nfPtr);
        }
        fontPtr->namedEntry = NULL;
    }
    QoFont *prevPtr = (QoFont *)Kel_GetHashValue(fontPtr->cacheEntry);
    // Unlinks the font from its chain. At the head, the entry takes the next font, or is deleted
    // if there is none, which keeps empty entries out of the cache. Elsewhere the walk looks for
    // the predecessor and relies on the font being in the chain.
    if (prevPtr == fontPtr) {
        if (fontPtr->nextPtr == NULL) {
            Kel_DeleteHashEntry(fontPtr->cacheEntry);
        } else {
            Kel_SetHashValue(fontPtr->cacheEntry, fontPtr->nextPtr);
        }
    } else {
        while (prevPtr->nextPtr != fontPtr) {
            prevPtr = prevPtr->nextPtr;
        }
        prevPtr->nextPtr = fontPtr->nextPtr;
    }
    fontPtr->cacheEntry = NULL;
    QopDeleteFont(fontPtr);
    // If values still refer to the record it stays allocated with resourceRefCount 0, the mark by
    // which the lookup functions recognise it as closed. FreeFontObjRep frees it when the last
    // such value lets go.
    if (fontPtr->objRefCount == 0) {
        Kel_Free((char *)fontPtr);
    }
}

// Releases the use taken for this value on the window's screen. The window must be on the same
// screen as when the font was allocated, otherwise the lookup finds another font or panics.
void Qo_FreeFontFromObj(Qo_Window qowin, Kel_Obj *objPtr) {
    Qo_FreeFont(Qo_GetFontFromObj(qowin, objPtr));
}

// The name is the cache key, that is, the description the font was first requested with. The
// string belongs to the hash table and lasts while the font is cached; a closed font gives an
// empty string.
const char *Qo_NameOfFont(Qo_Font font) {
    QoFont *fontPtr = (QoFont *)font;
    if (fontPtr->cacheEntry == NULL) {
        return "";
    }
    return fontPtr->cacheEntry->key.string;
}

Font Qo_FontId(Qo_Font font) { return ((QoFont *)font)->fid; }

void Qo_GetFontMetrics(Qo_Font font, Qo_FontMetrics *fmPtr) {
    QoFont *fontPtr = (QoFont *)font;
    fmPtr->ascent = fontPtr->fm.ascent;
    fmPtr->descent = fontPtr->fm.descent;
    fmPtr->linespace = fontPtr->fm.ascent + fontPtr->fm.descent;
}

int QoFontTabWidth(Qo_Font font) { return ((QoFont *)font)->tabWidth; }

// A negative length means the whole string up to its terminator. Lengths are in bytes, not
// characters.
int Qo_TextWidth(Qo_Font font, const char *string, int numBytes) {
    if (numBytes < 0) {
        numBytes = (int)strlen(string);
    }
    int width;
    Qo_MeasureChars(font, string, numBytes, -1, 0, &width);
    return width;
}

// Underlines the bytes from firstByte up to but not including lastByte. Both edges are measured
// from the start of the string, and the rectangle is their difference. That width is converted to
// unsigned, so lastByte must not come before firstByte. The line is placed relative to y with the
// values from ComputeDerivedMetrics.
void Qo_UnderlineChars(Display *display, Drawable drawable, GC gc, Qo_Font font,
                       const char *string, int x, int y, int firstByte, int lastByte) {
    QoFont *fontPtr = (QoFont *)font;
    int startX, endX;
    Qo_MeasureChars(font, string, firstByte, -1, 0, &startX);
    Qo_MeasureChars(font, string, lastByte, -1, 0, &endX);
    XFillRectangle(display, drawable, gc, x + startX, y + fontPtr->underlinePos,
                   (unsigned int)(endX - startX), (unsigned int)fontPtr->underlineHeight);
}

// Accepts three notations: option/value pairs, an XLFD name, and the short list of family, size
// and styles. The first characters choose which is tried. Attributes not mentioned stay zero, and
// on an error the contents of faPtr are not to be used.
int QoFontParseDescription(Kel_Interp *interp, Kel_Obj *objPtr, QoFontAttributes *faPtr) {
    memset(faPtr, 0, sizeof(*faPtr));
    const char *string = Kel_GetString(objPtr);
    if (*string == '-') {
        if (string[1] != '*') {
            const char *dash = strchr(string + 1, '-');
            // Tells options from an XLFD name by the second dash. In "-family times -size 12" a
            // space comes before it, so this is an option list; in "-adobe-times-medium" a letter
            // does, so it is an XLFD. With no second dash, as in "-family times", it is again an
            // option list.
            if (dash == NULL || Kel_UniCharIsSpace((unsigned char)dash[-1])) {
                int objc;
                Kel_Obj **objv;
                if (Kel_ListObjGetElements(interp, objPtr, &objc, &objv) != KEL_OK) {
                    return KEL_ERROR;
                }
                return ConfigAttributesObj(interp, objc, objv, faPtr);
            }
        }
        if (QoFontParseXLFD(string, faPtr, NULL) == KEL_OK) {
            return KEL_OK;
        }
    } else if (*string == '*') {
        if (QoFontParseXLFD(string, faPtr, NULL) == KEL_OK) {
            return KEL_OK;
        }
    }
    // A failed XLFD attempt may have set some fields, so they are wiped before the text is read as
    // a short list. That attempt leaves no message, so any error reported comes from the list
    // parser.
    memset(faPtr, 0, sizeof(*faPtr));
    return ParseShortList(interp, objPtr, faPtr);
}

// Splits the name at its dashes and fills the general attributes, and the extra XLFD ones if xaPtr
// is given. It fails when there is no separator after the optional leading dash or when a size is
// not a number. The leading dash is skipped so that the foundry is field 0.
int QoFontParseXLFD(const char *string, QoFontAttributes *faPtr, QoXLFDAttributes *xaPtr) {
    QoXLFDAttributes xa;
    if (xaPtr == NULL) {
        xaPtr = &xa;
    }
    memset(faPtr, 0, sizeof(*faPtr));
    memset(xaPtr, 0, sizeof(*xaPtr));
    if (*string == '-') {
        string++;
    }
    // The split writes terminators into the text, so it works on a private copy. Strings that
    // outlive this function go through Qo_GetUid, since the copy is freed at the end.
    char *copy = (char *)Kel_Alloc(strlen(string) + 1);
    LowerCopy(copy, string);
    enum { FOUNDRY, FAMILY, WEIGHT, SLANT, SETWIDTH, ADD_STYLE, PIXELS, POINTS, RESX, RESY,
           SPACING, AVG_WIDTH, CHARSET, NUMFIELDS };
    // Two extra slots: one for the place the charset's inner dash would start, which the loop
    // leaves NULL, and one for text after a further dash, which ends the scan.
    char *field[NUMFIELDS + 2];
    memset(field, 0, sizeof(field));
    /* i counts the separators; the one that would end the charset keeps "registry-encoding". */
    int i = 0;
    field[0] = copy;
    for (char *p = copy; *p != '\0'; p++) {
        if (*p == '-') {
            i++;
            if (i == NUMFIELDS) {
                continue;
            }
            *p = '\0';
            field[i] = p + 1;
            if (i > NUMFIELDS) {
                break;
            }
        }
    }
    // A non-zero number in the add-style place is taken as the pixel size. In
    // "-adobe-times-medium-r-normal-12-120" field 5 reads "12"; after the shift it is NULL, PIXELS
    // is "12" and POINTS is "120". The copy runs from the end so that no field is overwritten
    // before it has moved.
    if (i > ADD_STYLE && field[ADD_STYLE][0] != '*' && field[ADD_STYLE][0] != '?' &&
        strtol(field[ADD_STYLE], NULL, 10) != 0) {
        /* The add-style field was left out: what follows moves up one place. */
        for (int j = NUMFIELDS - 1; j >= ADD_STYLE; j--) {
            field[j + 1] = field[j];
        }
        field[ADD_STYLE] = NULL;
        i++;
    }
    // A field counts as given unless it is absent or begins with a wildcard. An empty field does
    // count, so an empty size reaches the number parser.
    auto specified = [&](int k) {
        return field[k] != NULL && field[k][0] != '*' && field[k][0] != '?';
    };
    int code = KEL_OK;
    if (i < FAMILY) {
        code = KEL_ERROR;
    } else {
        if (specified(FOUNDRY)) {
            xaPtr->foundry = Qo_GetUid(field[FOUNDRY]);
        }
        if (specified(FAMILY)) {
            faPtr->family = Qo_GetUid(field[FAMILY]);
        }
        if (specified(WEIGHT)) {
            faPtr->weight = FindState(xlfdWeightMap, field[WEIGHT]);
        }
        if (specified(SLANT)) {
            xaPtr->slant = FindState(xlfdSlantMap, field[SLANT]);
            // The general attributes know roman and italic here, so oblique becomes italic; the
            // exact slant stays in the XLFD attributes.
            faPtr->slant = xaPtr->slant == QO_FS_ROMAN ? QO_FS_ROMAN : QO_FS_ITALIC;
        }
        if (specified(SETWIDTH)) {
            xaPtr->setwidth = FindState(xlfdSetwidthMap, field[SETWIDTH]);
        }
        // Both sizes may be given; pixels are read second and so replace points. Points are in
        // tenths: with "*" for pixels and "120" for points the size is 12. With neither, it stays
        // 12.
        faPtr->size = 12;
        if (specified(POINTS)) {
            code = XLFDSize(field[POINTS], 10, &faPtr->size);
        }
        if (code == KEL_OK && specified(PIXELS)) {
            code = XLFDSize(field[PIXELS], 1, &faPtr->size);
        }
        // Negative sizes mean pixels to QoFontGetPixels, so the number is stored negated, 12
        // becoming -12. INT_MIN has no positive counterpart in an int and maps to INT_MAX.
        faPtr->size = faPtr->size == INT_MIN ? INT_MAX : -faPtr->size;
        xaPtr->charset = Qo_GetUid(specified(CHARSET) ? field[CHARSET] : "iso8859-1");
    }
    xaPtr->fa = *faPtr;
    Kel_Free(copy);
    return code;
}

// Turns a stored size into pixels. Negative sizes already are pixels, and the rest are points at
// 72 to the inch, scaled by the screen's width in pixels and millimetres. On a screen 960 pixels
// and 254 mm wide, 12 points are 4.233 mm, or 16 pixels. Adding 0.5 is for rounding to nearest.
int QoFontGetPixels(Qo_Window qowin, int size) {
    if (size < 0) {
        return size == INT_MIN ? INT_MAX : -size;
    }
    Screen *screen = Qo_Screen(qowin);
    double d = size * 25.4 / 72.0;
    d *= WidthOfScreen(screen);
    d /= WidthMMOfScreen(screen);
    return QoClampToInt(d + 0.5);
}

// The reverse of QoFontGetPixels: sizes of zero or more are points already and pass through. On a
// screen 960 pixels and 254 mm wide, -16 gives 12. The conversion to double comes before the
// negation, so INT_MIN does not overflow.
int QoFontGetPoints(Qo_Window qowin, int size) {
    if (size >= 0) {
        return size;
    }
    Screen *screen = Qo_Screen(qowin);
    double d = -(double)size * 72.0 / 25.4;
    d *= WidthMMOfScreen(screen);
    d /= WidthOfScreen(screen);
    return QoClampToInt(d + 0.5);
}

// Shows the reference counts for one description as a list of {resourceRefCount objRefCount}
// pairs, one per screen in chain order. An uncached name gives an empty list.
Kel_Obj *QoDebugFont(Qo_Window qowin, const char *name) {
    Kel_Obj *resultPtr = Kel_NewListObj(0, NULL);
    Kel_HashEntry *hashPtr = Kel_FindHashEntry(&InfoOf(qowin)->fontCache, name);
    if (hashPtr != NULL) {
        QoFont *fontPtr = (QoFont *)Kel_GetHashValue(hashPtr);
        if (fontPtr == NULL) {
            Kel_Panic("QoDebugFont found empty hash table entry");
        }
        for (; fontPtr != NULL; fontPtr = fontPtr->nextPtr) {
            Kel_Obj *objPtr = Kel_NewListObj(0, NULL);
            Kel_ListObjAppendElement(NULL, objPtr, Kel_NewIntObj(fontPtr->resourceRefCount));
            Kel_ListObjAppendElement(NULL, objPtr, Kel_NewIntObj(fontPtr->objRefCount));
            Kel_ListObjAppendElement(NULL, resultPtr, objPtr);
        }
    }
    return resultPtr;
}

// The script command for fonts. The branches for actual, measure and metrics borrow a font and
// must free it on each path after the allocation succeeds. The branches for named fonts work on
// namedTable directly and pass over entries whose deletion is pending.
int Qo_FontObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    Qo_Window qowin = (Qo_Window)clientData;
    FontInfo *fiPtr = InfoOf(qowin);
    static const char *optionStrings[] = {"actual", "configure", "create",  "delete",
                                          "families", "measure", "metrics", "names", NULL};
    enum { FONT_ACTUAL, FONT_CONFIGURE, FONT_CREATE, FONT_DELETE, FONT_FAMILIES, FONT_MEASURE,
           FONT_METRICS, FONT_NAMES };
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], optionStrings, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    switch (index) {
    case FONT_ACTUAL: {
        // skip is the number of words taken up by -displayof, and qowin is switched to the window
        // it names. In "font actual f -displayof w -size" there are six words and skip is 2,
        // leaving the four allowed, and the option is objv[5].
        int skip = QoGetDisplayOf(interp, objc - 3, objv + 3, &qowin);
        if (skip < 0) {
            return KEL_ERROR;
        }
        if (objc < 3 || objc - skip > 4) {
            Kel_WrongNumArgs(interp, 2, objv, "font ?-displayof window? ?option?");
            return KEL_ERROR;
        }
        Qo_Font font = Qo_AllocFontFromObj(interp, qowin, objv[2]);
        if (font == NULL) {
            return KEL_ERROR;
        }
        Kel_Obj *optionPtr = objc - skip == 4 ? objv[3 + skip] : NULL;
        // The attributes are read from the font record, so the font is freed after this call and
        // not before.
        int code = GetAttributeInfoObj(interp, &((QoFont *)font)->fa, optionPtr);
        Qo_FreeFont(font);
        return code;
    }
    case FONT_CONFIGURE: {
        if (objc < 3) {
            Kel_WrongNumArgs(interp, 2, objv, "fontname ?options?");
            return KEL_ERROR;
        }
        const char *string = Kel_GetString(objv[2]);
        Kel_HashEntry *namedHashPtr = Kel_FindHashEntry(&fiPtr->namedTable, string);
        NamedFont *nfPtr = namedHashPtr != NULL ? (NamedFont *)Kel_GetHashValue(namedHashPtr) : NULL;
        if (nfPtr == NULL || nfPtr->deletePending) {
            Kel_AppendResult(interp, "named font \"", string, "\" doesn't exist", (char *)NULL);
            return KEL_ERROR;
        }
        // Three words ask for all attributes and four for one; anything longer sets them.
        if (objc == 3) {
            return GetAttributeInfoObj(interp, &nfPtr->fa, NULL);
        }
        if (objc == 4) {
            return GetAttributeInfoObj(interp, &nfPtr->fa, objv[3]);
        }
        int code = ConfigAttributesObj(interp, objc - 3, objv + 3, &nfPtr->fa);
        // Runs even when an option was bad, because the pairs before it have already been stored
        // and the cached fonts must match what is stored.
        UpdateDependentFonts(fiPtr, qowin, namedHashPtr);
        return code;
    }
    case FONT_CREATE: {
        int skip = 3;
        const char *name = NULL;
        char buf[16 + 24];
        if (objc < 3) {
            name = NULL;
        } else {
            name = Kel_GetString(objv[2]);
            // A first argument with a leading dash is an option, not a name, so a name is
            // generated and the options start at word 2 instead of 3.
            if (name[0] == '-') {
                name = NULL;
            }
        }
        if (name == NULL) {
            for (int i = 1;; i++) {
                snprintf(buf, sizeof(buf), "font%d", i);
                // The first free number is used. A font awaiting deletion is still in the table,
                // so its name counts as taken and is not revived by accident.
                if (Kel_FindHashEntry(&fiPtr->namedTable, buf) == NULL) {
                    break;
                }
            }
            name = buf;
            skip = 2;
        }
        QoFontAttributes fa;
        memset(&fa, 0, sizeof(fa));
        if (ConfigAttributesObj(interp, objc - skip, objv + skip, &fa) != KEL_OK) {
            return KEL_ERROR;
        }
        if (CreateNamedFont(interp, qowin, name, &fa) != KEL_OK) {
            return KEL_ERROR;
        }
        Kel_AppendResult(interp, name, (char *)NULL);
        return KEL_OK;
    }
    case FONT_DELETE: {
        if (objc < 3) {
            Kel_WrongNumArgs(interp, 2, objv, "fontname ?fontname ...?");
            return KEL_ERROR;
        }
        // Names are handled one by one, so when one is missing those before it have already been
        // deleted.
        for (int i = 2; i < objc; i++) {
            const char *string = Kel_GetString(objv[i]);
            Kel_HashEntry *namedHashPtr = Kel_FindHashEntry(&fiPtr->namedTable, string);
            if (namedHashPtr == NULL ||
                ((NamedFont *)Kel_GetHashValue(namedHashPtr))->deletePending) {
                Kel_AppendResult(interp, "named font \"", string, "\" doesn't exist", (char *)NULL);
                return KEL_ERROR;
            }
            DeleteNamedFont(namedHashPtr);
        }
        return KEL_OK;
    }
    case FONT_FAMILIES: {
        int skip = QoGetDisplayOf(interp, objc - 2, objv + 2, &qowin);
        if (skip < 0) {
            return KEL_ERROR;
        }
        if (objc - skip != 2) {
            Kel_WrongNumArgs(interp, 2, objv, "?-displayof window?");
            return KEL_ERROR;
        }
        QopGetFontFamilies(interp, qowin);
        return KEL_OK;
    }
    case FONT_MEASURE: {
        int skip = QoGetDisplayOf(interp, objc - 3, objv + 3, &qowin);
        if (skip < 0) {
            return KEL_ERROR;
        }
        if (objc - skip != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "font ?-displayof window? text");
            return KEL_ERROR;
        }
        Qo_Font font = Qo_AllocFontFromObj(interp, qowin, objv[2]);
        if (font == NULL) {
            return KEL_ERROR;
        }
        int length;
        // The byte length is taken along with the text, so the measurement does not depend on
        // finding a terminator.
        const char *string = Kel_GetStringFromObj(objv[3 + skip], &length);
        int width = Qo_TextWidth(font, string, length);
        Qo_FreeFont(font);
        Kel_SetObjResult(interp, Kel_NewIntObj(width));
        return KEL_OK;
    }
    case FONT_METRICS: {
        static const char *switches[] = {"-ascent", "-descent", "-linespace", "-fixed", NULL};
        int skip = QoGetDisplayOf(interp, objc - 3, objv + 3, &qowin);
        if (skip < 0) {
            return KEL_ERROR;
        }
        if (objc < 3 || objc - skip > 4) {
            Kel_WrongNumArgs(interp, 2, objv, "font ?-displayof window? ?option?");
            return KEL_ERROR;
        }
        Qo_Font font = Qo_AllocFontFromObj(interp, qowin, objv[2]);
        if (font == NULL) {
            return KEL_ERROR;
        }
        const QoFontMetrics *fmPtr = &((QoFont *)font)->fm;
        int code = KEL_OK;
        if (objc - skip == 3) {
            char buf[64 + 24 * 4];
            snprintf(buf, sizeof(buf), "-ascent %d -descent %d -linespace %d -fixed %d",
                     fmPtr->ascent, fmPtr->descent, fmPtr->ascent + fmPtr->descent, fmPtr->fixed);
            Kel_SetResult(interp, buf, KEL_VOLATILE);
        } else {
            int which;
            if (Kel_GetIndexFromObj(interp, objv[3 + skip], switches, "metric", 0, &which) != KEL_OK) {
                code = KEL_ERROR;
            } else {
                // The order must match the switches array, because the index found there picks the
                // value.
                int values[4] = {fmPtr->ascent, fmPtr->descent, fmPtr->ascent + fmPtr->descent,
                                 fmPtr->fixed};
                Kel_SetObjResult(interp, Kel_NewIntObj(values[which]));
            }
        }
        Qo_FreeFont(font);
        return code;
    }
    case FONT_NAMES: {
        if (objc != 2) {
            Kel_WrongNumArgs(interp, 1, objv, "names");
            return KEL_ERROR;
        }
        Kel_HashSearch search;
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&fiPtr->namedTable, &search); hPtr != NULL;
             hPtr = Kel_NextHashEntry(&search)) {
            // A font whose deletion is pending is still in the table for the sake of its cached
            // fonts, but scripts no longer see it.
            if (((NamedFont *)Kel_GetHashValue(hPtr))->deletePending == 0) {
                Kel_AppendElement(interp, Kel_GetHashKey(&fiPtr->namedTable, hPtr));
            }
        }
        return KEL_OK;
    }
    }
    return KEL_OK;
}

// Appends the PostScript name to whatever dsPtr already holds and returns the stored size, which
// is negative when given in pixels. The family is settled first, then a suffix is chosen from
// weight and slant. Bold italic Arial gives "Helvetica-BoldOblique" and plain Times New Roman
// gives "Times-Roman".
int Qo_PostscriptFontName(Qo_Font font, Kel_DString *dsPtr) {
    QoFont *fontPtr = (QoFont *)font;
    const char *family = fontPtr->fa.family != NULL ? fontPtr->fa.family : "";
    if (Kel_UtfNcasecmp(family, "itc ", 4) == 0) {
        family += 4;
    }
    // Marks where this name begins in the buffer. Pointers to the name are worked out again from
    // it after appending, since the buffer may have moved.
    int len = Kel_DStringLength(dsPtr);
    if (CaseCompare(family, "Arial") == 0 || CaseCompare(family, "Geneva") == 0) {
        family = "Helvetica";
    } else if (CaseCompare(family, "Times New Roman") == 0 || CaseCompare(family, "New York") == 0) {
        family = "Times";
    } else if (CaseCompare(family, "Courier New") == 0 || CaseCompare(family, "Monaco") == 0) {
        family = "Courier";
    } else if (CaseCompare(family, "AvantGarde") == 0) {
        family = "AvantGarde";
    } else if (CaseCompare(family, "ZapfChancery") == 0) {
        family = "ZapfChancery";
    } else if (CaseCompare(family, "ZapfDingbats") == 0) {
        family = "ZapfDingbats";
    } else {
        /* Words capitalised, white space removed. */
        int upper = 1;
        for (const char *p = family; *p != '\0';) {
            Kel_UniChar ch;
            // Steps by whole characters, so multibyte letters are changed in case as a unit. "new
            // century schoolbook" becomes "NewCenturySchoolbook".
            int n = Kel_UtfToUniChar(p, &ch);
            if (Kel_UniCharIsSpace(ch)) {
                upper = 1;
                p += n;
                continue;
            }
            char buf[KEL_UTF_MAX + 1];
            memcpy(buf, p, (size_t)n);
            buf[n] = '\0';
            if (upper) {
                Kel_UtfToUpper(buf);
            } else {
                Kel_UtfToLower(buf);
            }
            Kel_DStringAppend(dsPtr, buf, -1);
            upper = 0;
            p += n;
        }
        family = Kel_DStringValue(dsPtr) + len;
    }
    // The general rule has already written the name into the buffer, and then family points there.
    // Otherwise it points at a fixed string that still has to be appended.
    if (family != Kel_DStringValue(dsPtr) + len) {
        Kel_DStringAppend(dsPtr, family, -1);
        family = Kel_DStringValue(dsPtr) + len;
    }
    // PostScript uses a shortened spelling for this face, so the name just written is cut off and
    // replaced, leaving earlier buffer contents alone.
    if (CaseCompare(family, "NewCenturySchoolbook") == 0) {
        Kel_DStringSetLength(dsPtr, len);
        Kel_DStringAppend(dsPtr, "NewCenturySchlbk", -1);
        family = Kel_DStringValue(dsPtr) + len;
    }
    /* The family tests below are exact; copy it, appends may move the buffer. */
    Kel_DString famDs;
    Kel_DStringInit(&famDs);
    Kel_DStringAppend(&famDs, family, -1);
    const char *fam = Kel_DStringValue(&famDs);
    const char *weightString = NULL;
    // Any weight other than normal takes the bold form. Some families also have a word for their
    // normal weight, so plain Bookman becomes "Bookman-Light"; for the rest weightString stays
    // NULL.
    if (fontPtr->fa.weight != QO_FW_NORMAL) {
        weightString = (strcmp(fam, "Bookman") == 0 || strcmp(fam, "AvantGarde") == 0) ? "Demi" : "Bold";
    } else if (strcmp(fam, "Bookman") == 0) {
        weightString = "Light";
    } else if (strcmp(fam, "AvantGarde") == 0) {
        weightString = "Book";
    } else if (strcmp(fam, "ZapfChancery") == 0) {
        weightString = "Medium";
    }
    const char *slantString = NULL;
    if (fontPtr->fa.slant != QO_FS_ROMAN) {
        slantString = (strcmp(fam, "Helvetica") == 0 || strcmp(fam, "Courier") == 0 ||
                       strcmp(fam, "AvantGarde") == 0)
                          ? "Oblique"
                          : "Italic";
    }
    // One dash introduces both parts, so it is written once if either is present. With neither,
    // the three families tested below take "-Roman" and others stay bare, as in "Helvetica".
    if (weightString != NULL || slantString != NULL) {
        Kel_DStringAppend(dsPtr, "-", 1);
        if (weightString != NULL) {
            Kel_DStringAppend(dsPtr, weightString, -1);
        }
        if (slantString != NULL) {
            Kel_DStringAppend(dsPtr, slantString, -1);
        }
    } else if (strcmp(fam, "Times") == 0 || strcmp(fam, "NewCenturySchlbk") == 0 ||
               strcmp(fam, "Palatino") == 0) {
        Kel_DStringAppend(dsPtr, "-Roman", -1);
    }
    Kel_DStringFree(&famDs);
    return fontPtr->fa.size;
}

/* The family lists handed to the platform's face matcher. */
static const char *timesAliases[] = {"Times", "Times New Roman", "New York", NULL};
static const char *helveticaAliases[] = {"Helvetica", "Arial", "Geneva", NULL};
static const char *courierAliases[] = {"Courier", "Courier New", NULL};
static const char *minchoAliases[] = {"mincho", "ＭＳ 明朝", "本明朝−Ｍ", NULL};
static const char *gothicAliases[] = {"gothic", "ＭＳ ゴシック", "丸ゴシック−Ｍ", NULL};
static const char *dingbatsAliases[] = {"dingbats", "zapfdingbats", "itc zapfdingbats", "zapf dingbats",
                                        NULL};
static const char **fontAliases[] = {timesAliases, helveticaAliases, courierAliases, minchoAliases,
                                     gothicAliases, dingbatsAliases, NULL};

// Lists of substitute families, each ended by NULL. A name may be in more than one, as "gothic" is
// in the sans and mono lists.
static const char *systemFallback[] = {"fixed", "chicago", "osaka", "sistemny", NULL};
static const char *serifFallback[] = {"times", "palatino", "mincho", "song ti", "ms serif",
                                      "simplified arabic", "latinski", NULL};
static const char *sansFallback[] = {"helvetica", "gothic", "ms sans serif", "traditional arabic",
                                     "bastion", NULL};
static const char *monoFallback[] = {"courier", "gothic", "fangsong ti", "simplified arabic fixed",
                                     "monaco", "pryamoy", NULL};
static const char *symbolFallback[] = {"symbol", "dingbats", "wingdings", NULL};
static const char **fontFallbacks[] = {systemFallback, serifFallback, sansFallback, monoFallback,
                                       symbolFallback, NULL};
static const char *globalFontClass[] = {"symbol", "lucida sans unicode", "bitstream cyberbit",
                                        "chicago", NULL};

// Returns the whole group that contains the name, including the name itself, or NULL if it is in
// none. "arial" gives the Helvetica group. The arrays are static and the const is cast away for
// the return type, so callers must neither change nor free them.
char **QoFontGetAliasList(const char *faceName) {
    for (int i = 0; fontAliases[i] != NULL; i++) {
        for (int j = 0; fontAliases[i][j] != NULL; j++) {
            if (CaseCompare(faceName, fontAliases[i][j]) == 0) {
                return (char **)fontAliases[i];
            }
        }
    }
    return NULL;
}

// An array of lists, with NULL ending both the array and each list. Like the two functions below,
// it returns shared static data.
char ***QoFontGetFallbacks(void) { return (char ***)fontFallbacks; }
char **QoFontGetGlobalClass(void) { return (char **)globalFontClass; }
char **QoFontGetSymbolClass(void) { return (char **)symbolFallback; }

} // extern "C"
