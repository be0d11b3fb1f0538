/* Configuration specs: string values applied to widget records by spec arrays, defaults from
 * the option database, configure and cget answers, and the four custom option kinds. */
#include "qoInt.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Applies textual option values to the fields of a widget record, steered by an array of
// Qo_ConfigSpec rows that give a name, a type and an offset. Qo_ConfigureWidget finds the row for
// each name in argv and converts its value through DoConfig, then fills the options not named from
// the option database or the row's default. Answers go the other way, from field to text, through
// FormatConfigValue, and Qo_FreeOptions gives back resources the fields hold. Rows keep state in
// specFlags, so the arrays must be writable. The parse and print procs at the end serve custom
// rows.
const int OPTION_UNIQUE = 0x20;

// All the need flags must be present, while a single hate flag hides the row. With needFlags 0 the
// first test passes for each row.
bool RowVisible(const Qo_ConfigSpec *specPtr, int needFlags, int hateFlags) {
    return (specPtr->specFlags & needFlags) == needFlags && (specPtr->specFlags & hateFlags) == 0;
}

// Depth 1 hides the colour-only rows and a greater depth the mono-only ones, so a table can list
// an option twice with different defaults and still have one visible row.
int HateFlags(Qo_Window qowin) {
    return Qo_Depth(qowin) <= 1 ? QO_CONFIG_COLOR_ONLY : QO_CONFIG_MONO_ONLY;
}

// Two NULLs count as the same name; a NULL and a text do not.
bool SameName(const char *a, const char *b) {
    return a == b || (a != NULL && b != NULL && strcmp(a, b) == 0);
}

// Accepts a unique abbreviation: with -width and -wrap in the table, "-wi" finds the first and
// "-w" is ambiguous. A synonym is followed to its real row, so callers never get a synonym back.
// On failure it returns NULL and leaves a message in the interpreter.
Qo_ConfigSpec *FindConfigSpec(Kel_Interp *interp, Qo_ConfigSpec *specs, const char *argvName,
                              int needFlags, int hateFlags) {
    // The character after the dash is a cheap filter ahead of strncmp. An empty name has no such
    // character, hence the guard.
    char c = argvName[0] != '\0' ? argvName[1] : '\0';
    size_t length = strlen(argvName);
    Qo_ConfigSpec *matchPtr = NULL;
    for (Qo_ConfigSpec *specPtr = specs; specPtr->type != QO_CONFIG_END; specPtr++) {
        if (specPtr->argvName == NULL || specPtr->argvName[1] != c ||
            strncmp(specPtr->argvName, argvName, length) != 0 ||
            !RowVisible(specPtr, needFlags, hateFlags)) {
            continue;
        }
        // The prefix already agrees, so a row name that ends here is an exact match. It replaces
        // an abbreviation noted earlier: "-bg" is found even if -bgstipple stands before it.
        if (specPtr->argvName[length] == '\0') {
            matchPtr = specPtr;
            goto gotMatch;
        }
        if (matchPtr != NULL) {
            Kel_AppendResult(interp, "ambiguous option \"", argvName, "\"", (char *)NULL);
            return NULL;
        }
        matchPtr = specPtr;
    }
    if (matchPtr == NULL) {
        Kel_AppendResult(interp, "unknown option \"", argvName, "\"", (char *)NULL);
        return NULL;
    }
gotMatch:
    if (matchPtr->type == QO_CONFIG_SYNONYM) {
        // The target is the visible row with the same dbName that is not a synonym itself. The
        // search starts from the top, as that row may stand before the synonym.
        for (Qo_ConfigSpec *specPtr = specs;; specPtr++) {
            if (specPtr->type == QO_CONFIG_END) {
                Kel_AppendResult(interp, "couldn't find synonym for option \"", argvName, "\"",
                                 (char *)NULL);
                return NULL;
            }
            if (SameName(specPtr->dbName, matchPtr->dbName) &&
                specPtr->type != QO_CONFIG_SYNONYM && RowVisible(specPtr, needFlags, hateFlags)) {
                return specPtr;
            }
        }
    }
    return matchPtr;
}

// Spares the table lookup for values that are Uids already, as in the second pass of
// Qo_ConfigureWidget.
const char *UidOf(const char *value, int valueIsUid) {
    return valueIsUid ? value : Qo_GetUid(value);
}

// The text is built on the stack, hence KEL_VOLATILE.
void BadType(Kel_Interp *interp, int type) {
    char buf[64];
    snprintf(buf, sizeof(buf), "bad config table: unknown type %d", type);
    Kel_SetResult(interp, buf, KEL_VOLATILE);
}

// Converts one value into the field of this row and of the rows right after it that have no
// argvName, so one option can fill several fields. Where a field owns a resource, the new one is
// obtained before the old one is released, so a bad value leaves that field as it was. If a later
// row of the group fails, the earlier ones keep their new values.
int DoConfig(Kel_Interp *interp, Qo_Window qowin, Qo_ConfigSpec *specPtr, const char *value,
             int valueIsUid, char *widgRec) {
    do {
        char *ptr = widgRec + specPtr->offset;
        // With QO_CONFIG_NULL_OK an empty value stands for "none" in the types that hold a pointer
        // or a resource. The number types don't look at this and pass the empty text to their
        // parser.
        bool nullValue = value[0] == '\0' && (specPtr->specFlags & QO_CONFIG_NULL_OK);
        switch (specPtr->type) {
        case QO_CONFIG_BOOLEAN:
            if (Kel_GetBoolean(interp, value, (int *)ptr) != KEL_OK) {
                return KEL_ERROR;
            }
            break;
        case QO_CONFIG_INT:
            if (Kel_GetInt(interp, value, (int *)ptr) != KEL_OK) {
                return KEL_ERROR;
            }
            break;
        case QO_CONFIG_DOUBLE:
            if (Kel_GetDouble(interp, value, (double *)ptr) != KEL_OK) {
                return KEL_ERROR;
            }
            break;
        case QO_CONFIG_STRING: {
            char *newStr = NULL;
            if (!nullValue) {
                size_t length = strlen(value);
                // The record gets its own copy, terminator included, so "abc" takes 4 bytes.
                // Copying before the old string is freed also covers a value that points into that
                // string.
                newStr = Kel_Alloc((unsigned int)length + 1);
                memcpy(newStr, value, length + 1);
            }
            char *oldStr = *(char **)ptr;
            *(char **)ptr = newStr;
            if (oldStr != NULL) {
                Kel_Free(oldStr);
            }
            break;
        }
        // The field borrows the Uid, so the old one is overwritten without being released.
        case QO_CONFIG_UID:
            *(Qo_Uid *)ptr = nullValue ? NULL : UidOf(value, valueIsUid);
            break;
        case QO_CONFIG_COLOR: {
            XColor *newPtr = NULL;
            if (!nullValue) {
                // The order also matters when the colour stays the same: its count goes from 1 to
                // 2 and back, instead of reaching 0 and having the colour released and allocated
                // again.
                newPtr = Qo_GetColor(interp, qowin, UidOf(value, valueIsUid));
                if (newPtr == NULL) {
                    return KEL_ERROR;
                }
            }
            XColor *oldPtr = *(XColor **)ptr;
            if (oldPtr != NULL) {
                Qo_FreeColor(oldPtr);
            }
            *(XColor **)ptr = newPtr;
            break;
        }
        case QO_CONFIG_FONT: {
            Qo_Font newFont = NULL;
            if (!nullValue) {
                newFont = Qo_GetFont(interp, qowin, value);
                if (newFont == NULL) {
                    return KEL_ERROR;
                }
            }
            Qo_Font oldFont = *(Qo_Font *)ptr;
            if (oldFont != NULL) {
                Qo_FreeFont(oldFont);
            }
            *(Qo_Font *)ptr = newFont;
            break;
        }
        case QO_CONFIG_BITMAP: {
            Pixmap newBitmap = None;
            if (!nullValue) {
                newBitmap = Qo_GetBitmap(interp, qowin, UidOf(value, valueIsUid));
                if (newBitmap == None) {
                    return KEL_ERROR;
                }
            }
            Pixmap oldBitmap = *(Pixmap *)ptr;
            if (oldBitmap != None) {
                Qo_FreeBitmap(Qo_Display(qowin), oldBitmap);
            }
            *(Pixmap *)ptr = newBitmap;
            break;
        }
        case QO_CONFIG_BORDER: {
            Qo_3DBorder newBorder = NULL;
            if (!nullValue) {
                newBorder = Qo_Get3DBorder(interp, qowin, UidOf(value, valueIsUid));
                if (newBorder == NULL) {
                    return KEL_ERROR;
                }
            }
            Qo_3DBorder oldBorder = *(Qo_3DBorder *)ptr;
            if (oldBorder != NULL) {
                Qo_Free3DBorder(oldBorder);
            }
            *(Qo_3DBorder *)ptr = newBorder;
            break;
        }
        case QO_CONFIG_CURSOR:
        case QO_CONFIG_ACTIVE_CURSOR: {
            Qo_Cursor newCursor = None;
            if (!nullValue) {
                newCursor = Qo_GetCursor(interp, qowin, UidOf(value, valueIsUid));
                if (newCursor == None) {
                    return KEL_ERROR;
                }
            }
            Qo_Cursor oldCursor = *(Qo_Cursor *)ptr;
            if (oldCursor != None) {
                Qo_FreeCursor(Qo_Display(qowin), oldCursor);
            }
            *(Qo_Cursor *)ptr = newCursor;
            // The active kind also puts the cursor on the window at once; an empty value passes
            // None.
            if (specPtr->type == QO_CONFIG_ACTIVE_CURSOR) {
                Qo_DefineCursor(qowin, newCursor);
            }
            break;
        }
        // From here to the anchor, style and distance types, the parser writes the field itself,
        // and there is no old resource to release.
        case QO_CONFIG_RELIEF:
            if (Qo_GetRelief(interp, UidOf(value, valueIsUid), (int *)ptr) != KEL_OK) {
                return KEL_ERROR;
            }
            break;
        case QO_CONFIG_JUSTIFY:
            if (Qo_GetJustify(interp, UidOf(value, valueIsUid), (Qo_Justify *)ptr) != KEL_OK) {
                return KEL_ERROR;
            }
            break;
        case QO_CONFIG_ANCHOR:
            if (Qo_GetAnchor(interp, UidOf(value, valueIsUid), (Qo_Anchor *)ptr) != KEL_OK) {
                return KEL_ERROR;
            }
            break;
        case QO_CONFIG_CAP_STYLE:
            if (Qo_GetCapStyle(interp, UidOf(value, valueIsUid), (int *)ptr) != KEL_OK) {
                return KEL_ERROR;
            }
            break;
        case QO_CONFIG_JOIN_STYLE:
            if (Qo_GetJoinStyle(interp, UidOf(value, valueIsUid), (int *)ptr) != KEL_OK) {
                return KEL_ERROR;
            }
            break;
        case QO_CONFIG_PIXELS:
            if (Qo_GetPixels(interp, qowin, value, (int *)ptr) != KEL_OK) {
                return KEL_ERROR;
            }
            break;
        case QO_CONFIG_MM:
            if (Qo_GetScreenMM(interp, qowin, value, (double *)ptr) != KEL_OK) {
                return KEL_ERROR;
            }
            break;
        // The field just refers to the window: nothing is released for the old one, here or in
        // Qo_FreeOptions.
        case QO_CONFIG_WINDOW: {
            Qo_Window found = NULL;
            if (!nullValue) {
                found = Qo_NameToWindow(interp, value, qowin);
                if (found == NULL) {
                    return KEL_ERROR;
                }
            }
            *(Qo_Window *)ptr = found;
            break;
        }
        // The parse proc gets the record and the offset, not the field's address. Handling an
        // empty value and releasing the old one are left to it.
        case QO_CONFIG_CUSTOM:
            if (specPtr->customPtr->parseProc(specPtr->customPtr->clientData, interp, qowin, value,
                                              widgRec, specPtr->offset) != KEL_OK) {
                return KEL_ERROR;
            }
            break;
        default:
            BadType(interp, specPtr->type);
            return KEL_ERROR;
        }
        // Steps to a possible companion row. The end row is tested by type because its argvName
        // may be NULL too.
        specPtr++;
    } while (specPtr->argvName == NULL && specPtr->type != QO_CONFIG_END);
    return KEL_OK;
}

// The reverse of DoConfig for a single row. The text may lie in buffer, in the record, in a cache
// or in memory from a print proc, so use it before any of these change, then release it as
// *freeProcPtr says; NULL there means nothing to free. The buffer must hold KEL_RESULT_SIZE bytes.
const char *FormatConfigValue(Kel_Interp *interp, Qo_Window qowin, Qo_ConfigSpec *specPtr,
                              char *widgRec, char *buffer, Kel_FreeProc **freeProcPtr) {
    *freeProcPtr = NULL;
    char *ptr = widgRec + specPtr->offset;
    const char *result = "";
    switch (specPtr->type) {
    case QO_CONFIG_BOOLEAN:
        result = *(int *)ptr ? "1" : "0";
        break;
    case QO_CONFIG_INT:
    case QO_CONFIG_PIXELS:
        snprintf(buffer, KEL_RESULT_SIZE, "%d", *(int *)ptr);
        result = buffer;
        break;
    case QO_CONFIG_DOUBLE:
    case QO_CONFIG_MM:
        Kel_PrintDouble(interp, *(double *)ptr, buffer);
        result = buffer;
        break;
    case QO_CONFIG_STRING:
    case QO_CONFIG_UID:
        result = *(const char **)ptr;
        break;
    /* format cases */
    case QO_CONFIG_BORDER:
        if (*(Qo_3DBorder *)ptr != NULL) {
            result = Qo_NameOf3DBorder(*(Qo_3DBorder *)ptr);
        }
        break;
    case QO_CONFIG_COLOR:
        if (*(XColor **)ptr != NULL) {
            result = Qo_NameOfColor(*(XColor **)ptr);
        }
        break;
    case QO_CONFIG_CURSOR:
    case QO_CONFIG_ACTIVE_CURSOR:
        if (*(Qo_Cursor *)ptr != None) {
            result = Qo_NameOfCursor(Qo_Display(qowin), *(Qo_Cursor *)ptr);
        }
        break;
    case QO_CONFIG_BITMAP:
        if (*(Pixmap *)ptr != None) {
            result = Qo_NameOfBitmap(Qo_Display(qowin), *(Pixmap *)ptr);
        }
        break;
    case QO_CONFIG_FONT:
        if (*(Qo_Font *)ptr != NULL) {
            result = Qo_NameOfFont(*(Qo_Font *)ptr);
        }
        break;
    case QO_CONFIG_RELIEF:
        result = Qo_NameOfRelief(*(int *)ptr);
        break;
    case QO_CONFIG_JUSTIFY:
        result = Qo_NameOfJustify(*(Qo_Justify *)ptr);
        break;
    case QO_CONFIG_ANCHOR:
        result = Qo_NameOfAnchor(*(Qo_Anchor *)ptr);
        break;
    case QO_CONFIG_CAP_STYLE:
        result = Qo_NameOfCapStyle(*(int *)ptr);
        break;
    case QO_CONFIG_JOIN_STYLE:
        result = Qo_NameOfJoinStyle(*(int *)ptr);
        break;
    case QO_CONFIG_WINDOW: {
        Qo_Window win = *(Qo_Window *)ptr;
        result = win != NULL ? Qo_PathName(win) : "";
        break;
    }
    case QO_CONFIG_CUSTOM:
        // The one case that can set *freeProcPtr; for the other types it stays NULL.
        result = specPtr->customPtr->printProc(specPtr->customPtr->clientData, qowin, widgRec,
                                               specPtr->offset, freeProcPtr);
        break;
    default:
        result = "?? unknown type ??";
        break;
    }
    // Turns a string or Uid field that is NULL, or a NULL from a print proc, into empty text, so
    // callers need no check.
    return result != NULL ? result : "";
}

// KEL_DYNAMIC is singled out by comparison, so it is never called as a function here.
void ReleasePrinted(const char *text, Kel_FreeProc *freeProc) {
    if (freeProc == NULL) {
        return;
    }
    if (freeProc == KEL_DYNAMIC || freeProc == (Kel_FreeProc *)free) {
        Kel_Free((char *)text);
    } else {
        freeProc((char *)text);
    }
}

// Builds a list of name, database name, class, default and current value, such as "-width width
// Width 10 25". A synonym gives only its name and the database name it stands for. The caller owns
// the list.
char *FormatConfigInfo(Kel_Interp *interp, Qo_Window qowin, Qo_ConfigSpec *specPtr,
                       char *widgRec) {
    const char *argv[6];
    argv[0] = specPtr->argvName;
    argv[1] = specPtr->dbName != NULL ? specPtr->dbName : "";
    if (specPtr->type == QO_CONFIG_SYNONYM) {
        return Kel_Merge(2, argv);
    }
    // Missing parts become empty elements, so the default and the value keep their positions.
    argv[2] = specPtr->dbClass != NULL ? specPtr->dbClass : "";
    argv[3] = specPtr->defValue != NULL ? specPtr->defValue : "";
    char buffer[KEL_RESULT_SIZE];
    Kel_FreeProc *freeProc;
    argv[4] = FormatConfigValue(interp, qowin, specPtr, widgRec, buffer, &freeProc);
    char *list = Kel_Merge(5, argv);
    // Must come after the merge, which still reads this text.
    ReleasePrinted(argv[4], freeProc);
    return list;
}

} // namespace

extern "C" {

// Options are applied in argv order and not rolled back: if the third of four fails, the first two
// stay applied, and neither the fourth nor the defaults are tried. Besides the behaviour bits,
// flags carries the caller's own bits that rows must have.
int Qo_ConfigureWidget(Kel_Interp *interp, Qo_Window qowin, Qo_ConfigSpec *specs, int argc,
                       const char **argv, char *widgRec, int flags) {
    if (qowin == NULL) {
        Kel_SetResult(interp, (char *)"NULL main window", KEL_STATIC);
        return KEL_ERROR;
    }
    // Drops the bits below QO_CONFIG_USER_BIT. If that bit were 0x100, flags of 0x301 would leave
    // 0x300.
    int needFlags = flags & ~(QO_CONFIG_USER_BIT - 1);
    int hateFlags = HateFlags(qowin);

    for (Qo_ConfigSpec *specPtr = specs; specPtr->type != QO_CONFIG_END; specPtr++) {
        // A table's strings are interned once; OPTION_UNIQUE stays in the row, so later calls skip
        // this. The default pass depends on it, as it hands defValue to DoConfig as a Uid.
        if (!(specPtr->specFlags & OPTION_UNIQUE) && specPtr->argvName != NULL) {
            if (specPtr->dbName != NULL) {
                specPtr->dbName = Qo_GetUid(specPtr->dbName);
            }
            if (specPtr->dbClass != NULL) {
                specPtr->dbClass = Qo_GetUid(specPtr->dbClass);
            }
            if (specPtr->defValue != NULL) {
                specPtr->defValue = Qo_GetUid(specPtr->defValue);
            }
        }
        // The specified mark is cleared on each call, so afterwards it tells which options this
        // call named.
        specPtr->specFlags = (specPtr->specFlags & ~QO_CONFIG_OPTION_SPECIFIED) | OPTION_UNIQUE;
    }

    for (; argc > 0; argc -= 2, argv += 2) {
        // With QO_CONFIG_OBJS the array really holds Kel_Obj pointers, so names and values are
        // both read through their strings.
        const char *arg = (flags & QO_CONFIG_OBJS) ? Kel_GetString((Kel_Obj *)argv[0]) : argv[0];
        Qo_ConfigSpec *specPtr = FindConfigSpec(interp, specs, arg, needFlags, hateFlags);
        if (specPtr == NULL) {
            return KEL_ERROR;
        }
        // Tested after the lookup, so a lone unknown name is reported as unknown rather than as
        // lacking a value.
        if (argc < 2) {
            Kel_AppendResult(interp, "value for \"", arg, "\" missing", (char *)NULL);
            return KEL_ERROR;
        }
        const char *value =
            (flags & QO_CONFIG_OBJS) ? Kel_GetString((Kel_Obj *)argv[1]) : argv[1];
        if (DoConfig(interp, qowin, specPtr, value, 0, widgRec) != KEL_OK) {
            char msg[100];
            snprintf(msg, sizeof(msg), "\n    (processing \"%.40s\" option)", specPtr->argvName);
            Kel_AddErrorInfo(interp, msg);
            return KEL_ERROR;
        }
        // The mark goes on the row that was found, so an option set through a synonym counts as
        // set for its real row and the pass below leaves it alone.
        specPtr->specFlags |= QO_CONFIG_OPTION_SPECIFIED;
    }

    // Without this flag, a call that changes one option would also put the unnamed ones back to
    // their database or default values.
    if (flags & QO_CONFIG_ARGV_ONLY) {
        return KEL_OK;
    }
    for (Qo_ConfigSpec *specPtr = specs; specPtr->type != QO_CONFIG_END; specPtr++) {
        // Rows without a name are filled by DoConfig together with the named row before them, and
        // a synonym has no value of its own to set.
        if ((specPtr->specFlags & QO_CONFIG_OPTION_SPECIFIED) || specPtr->argvName == NULL ||
            specPtr->type == QO_CONFIG_SYNONYM || !RowVisible(specPtr, needFlags, hateFlags)) {
            continue;
        }
        const char *value = NULL;
        const char *source = NULL;
        if (specPtr->dbName != NULL) {
            value = Qo_GetOption(qowin, specPtr->dbName, specPtr->dbClass);
            source = "database entry for";
        }
        // The database wins over the default. QO_CONFIG_DONT_SET_DEFAULT holds back only the
        // default; a database value is still applied.
        if (value == NULL && specPtr->defValue != NULL &&
            !(specPtr->specFlags & QO_CONFIG_DONT_SET_DEFAULT)) {
            value = specPtr->defValue;
            source = "default value for";
        }
        // With no value from either source the field keeps its contents, so the record must be
        // initialised before the first call. DoConfig would also release any non-NULL pointer it
        // finds there.
        if (value == NULL) {
            continue;
        }
        if (DoConfig(interp, qowin, specPtr, value, 1, widgRec) != KEL_OK) {
            char msg[200];
            // Names where the bad value came from, since it was not among the caller's arguments.
            snprintf(msg, sizeof(msg), "\n    (%s \"%.50s\" in widget \"%.50s\")", source,
                     specPtr->dbName != NULL ? specPtr->dbName : "", Qo_PathName(qowin));
            Kel_AddErrorInfo(interp, msg);
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

// Answers for one option, or for the visible rows if argvName is NULL. Asking by a synonym gives
// the real option's five elements, while the full listing shows the synonym's own two.
int Qo_ConfigureInfo(Kel_Interp *interp, Qo_Window qowin, Qo_ConfigSpec *specs, char *widgRec,
                     const char *argvName, int flags) {
    int needFlags = flags & ~(QO_CONFIG_USER_BIT - 1);
    int hateFlags = HateFlags(qowin);
    Kel_ResetResult(interp);
    if (argvName != NULL) {
        Qo_ConfigSpec *specPtr = FindConfigSpec(interp, specs, argvName, needFlags, hateFlags);
        if (specPtr == NULL) {
            return KEL_ERROR;
        }
        // The list passes to the interpreter with KEL_DYNAMIC; the loop below only appends its
        // text and so frees each list itself.
        Kel_SetResult(interp, FormatConfigInfo(interp, qowin, specPtr, widgRec), KEL_DYNAMIC);
        return KEL_OK;
    }
    // Changes after the first entry, so the result reads "{...} {...}" with no space in front.
    const char *leader = "{";
    for (Qo_ConfigSpec *specPtr = specs; specPtr->type != QO_CONFIG_END; specPtr++) {
        if (specPtr->argvName == NULL || !RowVisible(specPtr, needFlags, hateFlags)) {
            continue;
        }
        char *list = FormatConfigInfo(interp, qowin, specPtr, widgRec);
        Kel_AppendResult(interp, leader, list, "}", (char *)NULL);
        Kel_Free(list);
        leader = " {";
    }
    return KEL_OK;
}

// Gives just the current value, without the names and default that Qo_ConfigureInfo adds.
int Qo_ConfigureValue(Kel_Interp *interp, Qo_Window qowin, Qo_ConfigSpec *specs,
                      char *widgRec, const char *argvName, int flags) {
    int needFlags = flags & ~(QO_CONFIG_USER_BIT - 1);
    int hateFlags = HateFlags(qowin);
    Qo_ConfigSpec *specPtr = FindConfigSpec(interp, specs, argvName, needFlags, hateFlags);
    if (specPtr == NULL) {
        return KEL_ERROR;
    }
    char buffer[KEL_RESULT_SIZE];
    Kel_FreeProc *freeProc;
    const char *text = FormatConfigValue(interp, qowin, specPtr, widgRec, buffer, &freeProc);
    Kel_ResetResult(interp);
    // Text with a release proc is handed over together with it. Other text may lie in the local
    // buffer, which ends with this call, hence KEL_VOLATILE.
    Kel_SetResult(interp, (char *)text, freeProc != NULL ? freeProc : KEL_VOLATILE);
    return KEL_OK;
}

// Releases what the fields own and clears them, so a second call finds nothing to free. Clearing
// matters within one call too: depth is not considered here, so a colour row and a mono row for
// the same offset are both visited, and the second must find the field empty.
void Qo_FreeOptions(Qo_ConfigSpec *specs, char *widgRec, [[maybe_unused]] Display *display,
                    int needFlags) {
    for (Qo_ConfigSpec *specPtr = specs; specPtr->type != QO_CONFIG_END; specPtr++) {
        if ((specPtr->specFlags & needFlags) != needFlags) {
            continue;
        }
        char *ptr = widgRec + specPtr->offset;
        switch (specPtr->type) {
        case QO_CONFIG_STRING:
            if (*(char **)ptr != NULL) {
                Kel_Free(*(char **)ptr);
                *(char **)ptr = NULL;
            }
            break;
        /* free cases */
        case QO_CONFIG_BORDER:
            if (*(Qo_3DBorder *)ptr != NULL) {
                Qo_Free3DBorder(*(Qo_3DBorder *)ptr);
                *(Qo_3DBorder *)ptr = NULL;
            }
            break;
        case QO_CONFIG_COLOR:
            if (*(XColor **)ptr != NULL) {
                Qo_FreeColor(*(XColor **)ptr);
                *(XColor **)ptr = NULL;
            }
            break;
        case QO_CONFIG_CURSOR:
        case QO_CONFIG_ACTIVE_CURSOR:
            if (*(Qo_Cursor *)ptr != None) {
                Qo_FreeCursor(display, *(Qo_Cursor *)ptr);
                *(Qo_Cursor *)ptr = None;
            }
            break;
        case QO_CONFIG_BITMAP:
            if (*(Pixmap *)ptr != None) {
                Qo_FreeBitmap(display, *(Pixmap *)ptr);
                *(Pixmap *)ptr = None;
            }
            break;
        case QO_CONFIG_FONT:
            if (*(Qo_Font *)ptr != NULL) {
                Qo_FreeFont(*(Qo_Font *)ptr);
                *(Qo_Font *)ptr = NULL;
            }
            break;
        // Numbers, Uids and windows need no release. Custom fields are left alone as well, so
        // whatever a parse proc stored has to be released elsewhere.
        default:
            break;
        }
    }
}

/* ---------------------------------------------------------------- custom kinds */

int QoStateParseProc(ClientData clientData, Kel_Interp *interp, Qo_Window, const char *value,
                     char *widgRec, int offset) {
    // Bit 1 permits "active", bit 2 permits "hidden", and bit 4 only changes the wording of the
    // error.
    int flags = (int)(intptr_t)clientData;
    int *statePtr = (int *)(widgRec + offset);
    // An empty value is accepted and stored as a state of its own, which QoStatePrintProc gives
    // back as empty text.
    if (value == NULL || *value == '\0') {
        *statePtr = QO_STATE_NULL;
        return KEL_OK;
    }
    size_t length = strlen(value);
    char c = value[0];
    // Comparing over the length of value accepts abbreviations such as "norm" but refuses
    // "normally", which runs past the end of the word.
    if (c == 'n' && strncmp(value, "normal", length) == 0) {
        *statePtr = QO_STATE_NORMAL;
        return KEL_OK;
    }
    if (c == 'd' && strncmp(value, "disabled", length) == 0) {
        *statePtr = QO_STATE_DISABLED;
        return KEL_OK;
    }
    // Without its bit the word falls through to the error, as an unknown one does.
    if ((flags & 1) && c == 'a' && strncmp(value, "active", length) == 0) {
        *statePtr = QO_STATE_ACTIVE;
        return KEL_OK;
    }
    if ((flags & 2) && c == 'h' && strncmp(value, "hidden", length) == 0) {
        *statePtr = QO_STATE_HIDDEN;
        return KEL_OK;
    }
    *statePtr = QO_STATE_NORMAL;
    // A bad value still leaves the field at normal. The list of choices follows the bits: 0 gives
    // "must be normal or disabled", 1 gives "must be normal, active, or disabled".
    Kel_AppendResult(interp, "bad ", (flags & 4) ? "-default" : "state", " value \"", value,
                     "\": must be normal", (char *)NULL);
    if (flags & 1) {
        Kel_AppendResult(interp, ", active", (char *)NULL);
    }
    if (flags & 2) {
        Kel_AppendResult(interp, ", hidden", (char *)NULL);
    }
    if (flags & 3) {
        Kel_AppendResult(interp, ",", (char *)NULL);
    }
    Kel_AppendResult(interp, " or disabled", (char *)NULL);
    return KEL_ERROR;
}

// Returns literals and leaves the release proc alone; FormatConfigValue has already set it to
// NULL.
const char *QoStatePrintProc(ClientData, Qo_Window, char *widgRec, int offset,
                             Kel_FreeProc **) {
    switch (*(int *)(widgRec + offset)) {
    case QO_STATE_NORMAL:
        return "normal";
    case QO_STATE_DISABLED:
        return "disabled";
    case QO_STATE_HIDDEN:
        return "hidden";
    case QO_STATE_ACTIVE:
        return "active";
    default:
        return "";
    }
}

// Stores 0 for horizontal and 1 for vertical, and takes abbreviations such as "v". Empty text
// means horizontal; a bad value also stores 0 but reports an error.
int QoOrientParseProc(ClientData, Kel_Interp *interp, Qo_Window, const char *value,
                      char *widgRec, int offset) {
    int *orientPtr = (int *)(widgRec + offset);
    if (value == NULL || *value == '\0') {
        *orientPtr = 0;
        return KEL_OK;
    }
    size_t length = strlen(value);
    if (value[0] == 'h' && strncmp(value, "horizontal", length) == 0) {
        *orientPtr = 0;
        return KEL_OK;
    }
    if (value[0] == 'v' && strncmp(value, "vertical", length) == 0) {
        *orientPtr = 1;
        return KEL_OK;
    }
    *orientPtr = 0;
    Kel_AppendResult(interp, "bad orientation \"", value, "\": must be vertical or horizontal",
                     (char *)NULL);
    return KEL_ERROR;
}

// Whatever is not 1 reads as horizontal.
const char *QoOrientPrintProc(ClientData, Qo_Window, char *widgRec, int offset,
                              Kel_FreeProc **) {
    return *(int *)(widgRec + offset) == 1 ? "vertical" : "horizontal";
}

// Reads a compass point, "x,y", "#x,y", an index or "end". The bits in clientData say whether the
// '#' form and a plain index are permitted. The result is built in a local and copied out only on
// success, so an error leaves the field unchanged.
int QoOffsetParseProc(ClientData clientData, Kel_Interp *interp, Qo_Window qowin,
                      const char *value, char *widgRec, int offset) {
    int allowed = (int)(intptr_t)clientData;
    Qo_TSOffset tsoffset = {0, 0, 0};
    const char *p = value;
    if (value == NULL || *value == '\0') {
        tsoffset.flags = QO_OFFSET_CENTER | QO_OFFSET_MIDDLE;
        goto good;
    }
    switch (value[0]) {
    case '#':
        if (!(allowed & QO_OFFSET_RELATIVE)) {
            goto bad;
        }
        // Past the '#', the rest is read like a plain "x,y".
        tsoffset.flags = QO_OFFSET_RELATIVE;
        p++;
        break;
    case 'e':
        if (value[1] == '\0') {
            tsoffset.flags = QO_OFFSET_RIGHT | QO_OFFSET_MIDDLE;
            goto good;
        }
        // INT_MAX marks "end"; QoOffsetPrintProc tests for that exact value.
        if (strcmp(value, "end") == 0) {
            tsoffset.flags = INT_MAX;
            goto good;
        }
        goto bad;
    case 'w':
        if (value[1] != '\0') {
            goto bad;
        }
        tsoffset.flags = QO_OFFSET_LEFT | QO_OFFSET_MIDDLE;
        goto good;
    case 'n':
    case 's': {
        int row = value[0] == 'n' ? QO_OFFSET_TOP : QO_OFFSET_BOTTOM;
        // The third character is looked at only if the second is not the terminator. "ne" passes
        // and "new" is refused.
        if (value[1] != '\0' && value[2] != '\0') {
            goto bad;
        }
        switch (value[1]) {
        case '\0':
            tsoffset.flags = row | QO_OFFSET_CENTER;
            goto good;
        case 'w':
            tsoffset.flags = row | QO_OFFSET_LEFT;
            goto good;
        case 'e':
            tsoffset.flags = row | QO_OFFSET_RIGHT;
            goto good;
        default:
            goto bad;
        }
    }
    case 'c':
        // Accepts abbreviations from "c" up to the full word.
        if (strncmp(value, "center", strlen(value)) != 0) {
            goto bad;
        }
        tsoffset.flags = QO_OFFSET_CENTER | QO_OFFSET_MIDDLE;
        goto good;
    default:
        break;
    }
    {
        const char *comma = strchr(p, ',');
        // Without a comma the text can only be an index, stored in flags itself along with
        // QO_OFFSET_INDEX.
        if (comma == NULL) {
            if (allowed & QO_OFFSET_INDEX) {
                if (Kel_GetInt(interp, p, &tsoffset.flags) != KEL_OK) {
                    // Drops the integer parser's message, so the offset message is the only one
                    // left.
                    Kel_ResetResult(interp);
                    goto bad;
                }
                tsoffset.flags |= QO_OFFSET_INDEX;
                goto good;
            }
            goto bad;
        }
        // For "12,5" this holds "12", and comma + 1 points at "5". The enclosing block matters: a
        // goto may not jump over the initialisation of a variable that is in scope at its label.
        std::string xPart(p, (size_t)(comma - p));
        // A bad distance returns at once, so the message of Qo_GetPixels stands instead of "bad
        // offset".
        if (Qo_GetPixels(interp, qowin, xPart.c_str(), &tsoffset.x) != KEL_OK ||
            Qo_GetPixels(interp, qowin, comma + 1, &tsoffset.y) != KEL_OK) {
            return KEL_ERROR;
        }
    }
good:
    memcpy(widgRec + offset, &tsoffset, sizeof(tsoffset));
    return KEL_OK;
bad:
    Kel_AppendResult(interp, "bad offset \"", value, "\": expected \"x,y\"", (char *)NULL);
    if (allowed & QO_OFFSET_RELATIVE) {
        Kel_AppendResult(interp, ", \"#x,y\"", (char *)NULL);
    }
    if (allowed & QO_OFFSET_INDEX) {
        Kel_AppendResult(interp, ", <index>", (char *)NULL);
    }
    Kel_AppendResult(interp, ", n, ne, e, se, s, sw, w, nw, or center", (char *)NULL);
    return KEL_ERROR;
}

const char *QoOffsetPrintProc(ClientData, Qo_Window, char *widgRec, int offset,
                              Kel_FreeProc **freeProcPtr) {
    Qo_TSOffset *offsetPtr = (Qo_TSOffset *)(widgRec + offset);
    int flags = offsetPtr->flags;
    // The index test comes before the compass tests because INT_MAX has their bits set too, and
    // "end" would print as a compass point.
    if (flags & QO_OFFSET_INDEX) {
        if (flags == INT_MAX) {
            return "end";
        }
        char *text = Kel_Alloc(32);
        snprintf(text, 32, "%d", flags & ~QO_OFFSET_INDEX);
        *freeProcPtr = KEL_DYNAMIC;
        return text;
    }
    if (flags & QO_OFFSET_TOP) {
        if (flags & QO_OFFSET_LEFT) {
            return "nw";
        } else if (flags & QO_OFFSET_CENTER) {
            return "n";
        } else if (flags & QO_OFFSET_RIGHT) {
            return "ne";
        }
    } else if (flags & QO_OFFSET_MIDDLE) {
        if (flags & QO_OFFSET_LEFT) {
            return "w";
        } else if (flags & QO_OFFSET_CENTER) {
            return "center";
        } else if (flags & QO_OFFSET_RIGHT) {
            return "e";
        }
    } else if (flags & QO_OFFSET_BOTTOM) {
        if (flags & QO_OFFSET_LEFT) {
            return "sw";
        } else if (flags & QO_OFFSET_CENTER) {
            return "s";
        } else if (flags & QO_OFFSET_RIGHT) {
            return "se";
        }
    }
    // Reached when no compass point fits. A '#', two numbers of up to 11 characters, the comma and
    // the terminator need 25 bytes at most.
    char *text = Kel_Alloc(32);
    snprintf(text, 32, "%s%d,%d", (flags & QO_OFFSET_RELATIVE) ? "#" : "", offsetPtr->x,
             offsetPtr->y);
    *freeProcPtr = KEL_DYNAMIC;
    return text;
}

int QoPixelParseProc(ClientData clientData, Kel_Interp *interp, Qo_Window qowin,
                     const char *value, char *widgRec, int offset) {
    double d;
    if (QoGetDoublePixels(interp, qowin, value, &d) != KEL_OK) {
        return KEL_ERROR;
    }
    // A NULL clientData forbids negative distances, so "-3" is refused; any other clientData lets
    // it through. The field is written only after this check.
    if (clientData == NULL && d < 0.0) {
        Kel_AppendResult(interp, "bad screen distance \"", value, "\"", (char *)NULL);
        return KEL_ERROR;
    }
    *(double *)(widgRec + offset) = d;
    return KEL_OK;
}

/* The text holds the longest number Kel_PrintDouble writes. */
const char *QoPixelPrintProc(ClientData, Qo_Window, char *widgRec, int offset,
                             Kel_FreeProc **freeProcPtr) {
    // Allocated because the text outlives this call; KEL_DYNAMIC leaves its release to the caller.
    char *text = Kel_Alloc(KEL_DOUBLE_SPACE);
    Kel_PrintDouble(NULL, *(double *)(widgRec + offset), text);
    *freeProcPtr = KEL_DYNAMIC;
    return text;
}

} // extern "C"
