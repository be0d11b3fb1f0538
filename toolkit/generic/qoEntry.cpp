/* The entry widget: a one-line text field with an insertion cursor, a selection exported as
 * PRIMARY, a text variable, horizontal scrolling and validation of every change by a script. */
#include "qoInt.h"
#include "qoColorInt.h"

#include <X11/Xatom.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The record of one entry. Positions are counted in characters, not bytes, and run from 0 to
// numChars. The string, the display string and the layout must stay in step, so a change of text
// or options ends in EntryComputeGeometry.
typedef struct QoEntry {
    Qo_Window qowin;
    Display *display;
    Kel_Interp *interp;
    Kel_Command widgetCmd;
    Qo_OptionTable optionTable;
    // Owned by the record and never NULL once the widget is set up. ReplaceString swaps it and
    // brings both counts up to date.
    char *string;
    int insertPos;
    // The selection covers selectFirst up to, but not including, selectLast; both are -1 when
    // there is none. With 2 and 5, characters 2, 3 and 4 are selected.
    int selectFirst, selectLast;
    // The fixed end of a selection being extended. It can lie beyond numChars after the variable
    // sets a shorter text, so its users cut it to the length first.
    int selectAnchor;
    // The pointer position and left index at the last scan mark; EntryScanTo measures its drag
    // from them.
    int scanMarkX, scanMarkIndex;
    Qo_3DBorder normalBorder;
    int borderWidth;
    Qo_Cursor cursor;
    int exportSelection;
    Qo_Font qofont;
    XColor *fgColorPtr;
    XColor *highlightBgColorPtr;
    XColor *highlightColorPtr;
    int highlightWidth;
    Qo_3DBorder insertBorder;
    int insertBorderWidth;
    int insertOffTime;
    int insertOnTime;
    int insertWidth;
    int justify;
    int relief;
    Qo_3DBorder selBorder;
    int selBorderWidth;
    XColor *selFgColorPtr;
    char *showChar;
    int state;
    char *textVarName;
    char *takeFocus;
    int prefWidth;
    char *scrollCmd;
    int numBytes, numChars;
    // Either the same pointer as string or, with -show, a separate buffer of repeated mask
    // characters. The pointers are compared before it is freed, since the shared case has only one
    // buffer.
    char *displayString;
    int numDisplayBytes;
    // The space on each side taken by the highlight ring, the border and one more pixel. A ring of
    // 1 and a border of 2 give 4.
    int inset;
    Qo_TextLayout textLayout;
    // The window position of the layout's origin. When the text is scrolled, layoutX lies left of
    // the window's visible area and can be negative.
    int layoutX, layoutY;
    // The window x at which character leftIndex is drawn.
    int leftX;
    int leftIndex;
    Kel_TimerToken insertBlinkHandler;
    GC textGC;
    GC selTextGC;
    // The width of "0" in the current font, at least 1, because scrolling divides by it.
    int avgWidth;
    int flags;
    char *validateCmd;
    int validate;
    char *invalidCmd;
} QoEntry;

/* flags */
#define REDRAW_PENDING 0x1
#define BORDER_NEEDED 0x2
// The phase of the blinking insertion cursor: set while it is drawn, cleared while it is hidden.
#define CURSOR_ON 0x4
#define GOT_FOCUS 0x8
// The view may have changed. The scroll command isn't run at once but by the next redraw, so
// several changes cause one call.
#define UPDATE_SCROLLBAR 0x10
#define GOT_SELECTION 0x20
// Set once at DestroyNotify and not cleared again. The record can outlive its window while someone
// preserves it, so code that ran a script tests this before it goes on.
#define ENTRY_DELETED 0x40
// Set while a validation script runs, so that a change made by the script is noticed instead of
// starting another validation.
#define VALIDATING 0x80
// Set while EntrySetValue validates a text; a second EntrySetValue during that time recognizes it
// is nested.
#define VALIDATE_VAR 0x100
// Tells the outer EntrySetValue to drop its text, because a nested call has already set a newer
// one or the window is gone.
#define VALIDATE_ABORT 0x200

/* -state values, in the order of their keyword list. */
#define STATE_DISABLED 0
#define STATE_NORMAL 1

/* -validate values, in the order of their keyword list. */
enum { VALIDATE_ALL, VALIDATE_KEY, VALIDATE_FOCUS, VALIDATE_FOCUSIN, VALIDATE_FOCUSOUT,
       VALIDATE_NONE };

/* The kinds of a validation. */
enum { VALIDATE_FOCUSIN_TYPE = 3, VALIDATE_FOCUSOUT_TYPE = 4, VALIDATE_FORCED = 6,
       VALIDATE_DELETE = 7, VALIDATE_INSERT = 8 };

// Qo_SetOptions stores the position of the keyword, so the order must match the STATE_ values:
// "disabled" is 0 and "normal" is 1.
const char *stateStrings[] = {"disabled", "normal", NULL};
// The order must match the VALIDATE_ enumeration above; ExpandPercents also uses this list to turn
// the stored number back into a word for %v.
const char *validateStrings[] = {"all", "key", "focus", "focusin", "focusout", "none", NULL};

#define OFF(field) ((int)offsetof(QoEntry, field))

// Each row ties an option to a field of the record by its offset. Synonym rows have offset -1 and
// name the real option instead, so a value is stored in one place whichever spelling is used.
const Qo_OptionSpec optionSpecs[] = {
    {QO_OPTION_BORDER, "-background", "background", "Background", "SystemWindow", -1,
     OFF(normalBorder), 0, (ClientData) "White", 0},
    {QO_OPTION_SYNONYM, "-bd", NULL, NULL, NULL, 0, -1, 0, (ClientData) "-borderwidth", 0},
    {QO_OPTION_SYNONYM, "-bg", NULL, NULL, NULL, 0, -1, 0, (ClientData) "-background", 0},
    {QO_OPTION_PIXELS, "-borderwidth", "borderWidth", "BorderWidth", "2", -1, OFF(borderWidth),
     0, NULL, 0},
    {QO_OPTION_CURSOR, "-cursor", "cursor", "Cursor", "xterm", -1, OFF(cursor),
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_BOOLEAN, "-exportselection", "exportSelection", "ExportSelection", "1", -1,
     OFF(exportSelection), 0, NULL, 0},
    {QO_OPTION_SYNONYM, "-fg", "foreground", NULL, NULL, 0, -1, 0, (ClientData) "-foreground",
     0},
    {QO_OPTION_FONT, "-font", "font", "Font", "WarpSans 9 normal", -1, OFF(qofont), 0, NULL, 0},
    {QO_OPTION_COLOR, "-foreground", "foreground", "Foreground", "SystemWindowText", -1,
     OFF(fgColorPtr), 0, NULL, 0},
    {QO_OPTION_COLOR, "-highlightbackground", "highlightBackground", "HighlightBackground",
     "SystemButtonFace", -1, OFF(highlightBgColorPtr), 0, NULL, 0},
    {QO_OPTION_COLOR, "-highlightcolor", "highlightColor", "HighlightColor",
     "SystemWindowFrame", -1, OFF(highlightColorPtr), 0, NULL, 0},
    {QO_OPTION_PIXELS, "-highlightthickness", "highlightThickness", "HighlightThickness", "0",
     -1, OFF(highlightWidth), 0, NULL, 0},
    {QO_OPTION_BORDER, "-insertbackground", "insertBackground", "Foreground",
     "SystemWindowText", -1, OFF(insertBorder), 0, NULL, 0},
    {QO_OPTION_PIXELS, "-insertborderwidth", "insertBorderWidth", "BorderWidth", "0", -1,
     OFF(insertBorderWidth), 0, NULL, 0},
    {QO_OPTION_INT, "-insertofftime", "insertOffTime", "OffTime", "300", -1,
     OFF(insertOffTime), 0, NULL, 0},
    {QO_OPTION_INT, "-insertontime", "insertOnTime", "OnTime", "600", -1, OFF(insertOnTime), 0,
     NULL, 0},
    {QO_OPTION_PIXELS, "-insertwidth", "insertWidth", "InsertWidth", "2", -1,
     OFF(insertWidth), 0, NULL, 0},
    {QO_OPTION_STRING, "-invalidcommand", "invalidCommand", "InvalidCommand", "", -1,
     OFF(invalidCmd), QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_SYNONYM, "-invcmd", NULL, NULL, NULL, 0, -1, 0, (ClientData) "-invalidcommand",
     0},
    {QO_OPTION_JUSTIFY, "-justify", "justify", "Justify", "left", -1, OFF(justify), 0, NULL, 0},
    {QO_OPTION_RELIEF, "-relief", "relief", "Relief", "sunken", -1, OFF(relief), 0, NULL, 0},
    {QO_OPTION_BORDER, "-selectbackground", "selectBackground", "Foreground",
     "SystemHighlight", -1, OFF(selBorder), 0, (ClientData) "Black", 0},
    {QO_OPTION_PIXELS, "-selectborderwidth", "selectBorderWidth", "BorderWidth", "0", -1,
     OFF(selBorderWidth), 0, NULL, 0},
    {QO_OPTION_COLOR, "-selectforeground", "selectForeground", "Background",
     "SystemHighlightText", -1, OFF(selFgColorPtr), 0, (ClientData) "White", 0},
    {QO_OPTION_STRING, "-show", "show", "Show", NULL, -1, OFF(showChar), QO_OPTION_NULL_OK, NULL,
     0},
    {QO_OPTION_STRING_TABLE, "-state", "state", "State", "normal", -1, OFF(state), 0,
     (ClientData)stateStrings, 0},
    {QO_OPTION_STRING, "-takefocus", "takeFocus", "TakeFocus", NULL, -1, OFF(takeFocus),
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_STRING, "-textvariable", "textVariable", "Variable", "", -1, OFF(textVarName),
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_STRING_TABLE, "-validate", "validate", "Validate", "none", -1, OFF(validate), 0,
     (ClientData)validateStrings, 0},
    {QO_OPTION_STRING, "-validatecommand", "validateCommand", "ValidateCommand", NULL, -1,
     OFF(validateCmd), QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_SYNONYM, "-vcmd", NULL, NULL, NULL, 0, -1, 0, (ClientData) "-validatecommand",
     0},
    {QO_OPTION_INT, "-width", "width", "Width", "20", -1, OFF(prefWidth), 0, NULL, 0},
    {QO_OPTION_STRING, "-xscrollcommand", "xScrollCommand", "ScrollCommand", "", -1,
     OFF(scrollCmd), QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_END, NULL, NULL, NULL, NULL, 0, -1, 0, NULL, 0},
};

#undef OFF

// Setting and removing the trace use the same flags, procedure and client data, which is what lets
// the removal find the trace.
const int traceFlags = KEL_GLOBAL_ONLY | KEL_TRACE_WRITES | KEL_TRACE_UNSETS;

void DisplayEntryProc(ClientData clientData);
void EntryWorldChangedProc(ClientData instanceData);
void EntryComputeGeometry(QoEntry *entryPtr);
int ConfigureEntry(Kel_Interp *interp, QoEntry *entryPtr, int objc, Kel_Obj *const objv[]);
void EntryEventProc(ClientData clientData, XEvent *eventPtr);
void EntryCmdDeletedProc(ClientData clientData);
int EntryWidgetCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int EntrySelectionFetchProc(ClientData clientData, int offset, char *buffer, int maxBytes);
void EntrySelectionLostProc(ClientData clientData);
const char *EntryTextVarProc(ClientData clientData, Kel_Interp *interp, const char *name1,
                             const char *name2, int flags);
void EntryBlinkProc(ClientData clientData);
int EntryValidateChange(QoEntry *entryPtr, const char *change, const char *newValue, int index,
                        int type);
void EntrySetValue(QoEntry *entryPtr, const char *value);

// Hands the toolkit the procedure that rebuilds everything derived from fonts and colors.
// ConfigureEntry calls the same procedure directly after an option change.
QoClassProcs entryClass = {NULL, EntryWorldChangedProc, NULL};

// Copies length bytes and adds the terminator, so the value need not end there. DeleteChars uses
// this to cut the deleted characters out of the middle of the text. The caller owns the copy.
char *CopyString(const char *value, int length) {
    char *copy = Kel_Alloc((unsigned int)length + 1);
    memcpy(copy, value, (size_t)length);
    copy[length] = '\0';
    return copy;
}

/* Cuts a 64-bit result to the int range [low, high] (high may lie below low: high wins). */
int ClampIndex(long long value, int low, int high) {
    if (value < low) {
        value = low;
    }
    if (value > high) {
        value = high;
    }
    return (int)value;
}

// Asks for one redraw at idle time, however many changes come before it. A deleted or unmapped
// entry asks for none; mapping brings an Expose event that does.
void EventuallyRedraw(QoEntry *entryPtr) {
    if ((entryPtr->flags & ENTRY_DELETED) || !Qo_IsMapped(entryPtr->qowin)) {
        return;
    }
    if (!(entryPtr->flags & REDRAW_PENDING)) {
        entryPtr->flags |= REDRAW_PENDING;
        Kel_DoWhenIdle(DisplayEntryProc, (ClientData)entryPtr);
    }
}

/* The x of a character's left edge in the window. */
int CharX(QoEntry *entryPtr, int index) {
    int x = 0;
    // Qo_CharBbox answers in layout coordinates, so layoutX turns the result into a window
    // position. With the character at 30 and layoutX at -27, the result is 3.
    Qo_CharBbox(entryPtr->textLayout, index, &x, NULL, NULL, NULL);
    return x + entryPtr->layoutX;
}

/* ---------------------------------------------------------------- indices */

int GetEntryIndex(Kel_Interp *interp, QoEntry *entryPtr, const char *string, int *indexPtr) {
    // A word may be shortened, since only the given length is compared: "e" means "end". An empty
    // string matches no case, fails as a number and ends in the error below.
    size_t length = strlen(string);
    switch (string[0]) {
    case 'a':
        if (strncmp(string, "anchor", length) == 0) {
            /* A shorter text set through the variable leaves the anchor where it was: the
             * index names at most the end. */
            *indexPtr = entryPtr->selectAnchor > entryPtr->numChars ? entryPtr->numChars
                                                                     : entryPtr->selectAnchor;
            return KEL_OK;
        }
        break;
    case 'e':
        if (strncmp(string, "end", length) == 0) {
            *indexPtr = entryPtr->numChars;
            return KEL_OK;
        }
        break;
    case 'i':
        if (strncmp(string, "insert", length) == 0) {
            *indexPtr = entryPtr->insertPos;
            return KEL_OK;
        }
        break;
    case 's':
        // Tested before the rest of the word, so without a selection any index that starts with s
        // gives this message.
        if (entryPtr->selectFirst < 0) {
            Kel_SetResult(interp, (char *)"selection isn't in entry", KEL_STATIC);
            return KEL_ERROR;
        }
        // The two names differ first at their fifth character, so "sel.f" and "sel.l" are the
        // shortest forms that tell them apart.
        if (length >= 5) {
            if (strncmp(string, "sel.first", length) == 0) {
                *indexPtr = entryPtr->selectFirst;
                return KEL_OK;
            }
            if (strncmp(string, "sel.last", length) == 0) {
                *indexPtr = entryPtr->selectLast;
                return KEL_OK;
            }
        }
        break;
    case '@': {
        int x;
        if (Kel_GetInt(interp, string + 1, &x) != KEL_OK) {
            break;
        }
        int width = Qo_Width(entryPtr->qowin);
        bool roundUp = false;
        // A point left of the text area counts as its first pixel, which names the leftmost
        // visible character.
        if (x < entryPtr->inset) {
            x = entryPtr->inset;
        }
        // A point at or past the right edge counts as the last pixel, and the index found is
        // raised by one. Dragging past the edge can thus reach the position after the last visible
        // character.
        if (x >= width - entryPtr->inset) {
            x = width - entryPtr->inset - 1;
            roundUp = true;
        }
        *indexPtr = Qo_PointToChar(entryPtr->textLayout, x - entryPtr->layoutX, 0);
        if (roundUp && *indexPtr < entryPtr->numChars) {
            *indexPtr += 1;
        }
        return KEL_OK;
    }
    default: {
        int value;
        if (Kel_GetInt(interp, string, &value) != KEL_OK) {
            break;
        }
        *indexPtr = value < 0 ? 0 : value > entryPtr->numChars ? entryPtr->numChars : value;
        return KEL_OK;
    }
    }
    // Drops the message Kel_GetInt may have left, so the result holds only the one about the
    // index.
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "bad entry index \"", string, "\"", (char *)NULL);
    return KEL_ERROR;
}

/* ---------------------------------------------------------------- validation */

/* Appends the value of one percent sequence, quoted as one list element. */
void AppendQuoted(Kel_DString *dsPtr, const char *value) {
    int length = (int)strlen(value);
    int flags;
    // The scan gives an upper bound for the quoted length. The string grows by that much, the
    // conversion writes in place, and the last call cuts it to the bytes really used.
    int size = Kel_ScanCountedElement(value, length, &flags);
    int start = Kel_DStringLength(dsPtr);
    Kel_DStringSetLength(dsPtr, start + size);
    // Backslashes are used instead of braces because the value may land in the middle of a word of
    // the script, where a brace wouldn't quote.
    int used = Kel_ConvertCountedElement(value, length, Kel_DStringValue(dsPtr) + start,
                                         flags | KEL_DONT_USE_BRACES);
    Kel_DStringSetLength(dsPtr, start + used);
}

/* Copies a script with its percent sequences replaced by the values of one validation. */
void ExpandPercents(QoEntry *entryPtr, const char *script, const char *change,
                    const char *newValue, int index, int type, Kel_DString *dsPtr) {
    char number[32];
    while (*script != '\0') {
        const char *percent = strchr(script, '%');
        if (percent == NULL) {
            Kel_DStringAppend(dsPtr, script, -1);
            break;
        }
        if (percent != script) {
            Kel_DStringAppend(dsPtr, script, (int)(percent - script));
        }
        script = percent + 1;
        const char *value;
        char single[8];
        Kel_UniChar ch = '%';
        // A sequence is a whole UTF-8 character, which may take several bytes. A percent sign at
        // the very end of the script stands for itself.
        if (*script != '\0') {
            int size = Kel_UtfToUniChar(script, &ch);
            memcpy(single, script, (size_t)size);
            single[size] = '\0';
            script += size;
        } else {
            strcpy(single, "%");
        }
        switch (ch) {
        case 'd':
            // The number tells the script what happens: 1 for an insertion, 0 for a deletion, -1
            // for focus, forced and variable checks.
            snprintf(number, sizeof(number), "%d",
                     type == VALIDATE_INSERT ? 1 : type == VALIDATE_DELETE ? 0 : -1);
            value = number;
            break;
        case 'i':
            snprintf(number, sizeof(number), "%d", index);
            value = number;
            break;
        case 'P':
            // The text as it would be after the change, while %s below gives the text as it is
            // now.
            value = newValue;
            break;
        case 's':
            value = entryPtr->string;
            break;
        case 'S':
            value = change != NULL ? change : "";
            break;
        case 'v':
            value = validateStrings[entryPtr->validate];
            break;
        case 'V':
            value = type == VALIDATE_INSERT || type == VALIDATE_DELETE ? "key"
                    : type == VALIDATE_FOCUSIN_TYPE                    ? "focusin"
                    : type == VALIDATE_FOCUSOUT_TYPE                   ? "focusout"
                                                                       : "forced";
            break;
        case 'W':
            value = Qo_PathName(entryPtr->qowin);
            break;
        default:
            // An unknown letter stands for itself without the percent sign, so "%%" gives a single
            // "%".
            value = single;
            break;
        }
        AppendQuoted(dsPtr, value);
    }
}

/* Runs one validation script at global level: 0 accepted, 3 refused, 1 failed (reported as a
 * background error with the given trailer). */
int EntryValidate(QoEntry *entryPtr, const char *script, const char *trailer, bool wantBool) {
    Kel_Interp *interp = entryPtr->interp;
    int code = Kel_EvalEx(interp, script, -1, KEL_EVAL_GLOBAL | KEL_EVAL_DIRECT);
    // A script that ends with a plain return counts as finished normally, and its value is then
    // read as the answer.
    if (code != KEL_OK && code != KEL_RETURN) {
        Kel_AddErrorInfo(interp, trailer);
        Kel_BackgroundError(interp);
        return 1;
    }
    // The invalid command is run for its effect, so whatever it returns is cleared and not
    // checked.
    if (!wantBool) {
        Kel_ResetResult(interp);
        return 0;
    }
    int valid;
    if (Kel_GetBooleanFromObj(interp, Kel_GetObjResult(interp), &valid) != KEL_OK) {
        Kel_AddErrorInfo(interp, "\nvalid boolean not returned by validation command");
        Kel_BackgroundError(interp);
        return 1;
    }
    Kel_ResetResult(interp);
    // Refusal has its own code, so the caller can tell a "no" from the script, which runs the
    // invalid command, from a broken script, which turns validation off.
    return valid ? 0 : 3;
}

// Returns 0 if the change may go ahead. Other values refuse it, except that EntrySetValue ignores
// the result and looks at the flags. A validation that fails or is disturbed sets -validate to
// none, so the same trouble doesn't return with each key.
int EntryValidateChange(QoEntry *entryPtr, const char *change, const char *newValue, int index,
                        int type) {
    int varValidate = entryPtr->flags & VALIDATE_VAR;
    if (entryPtr->validateCmd == NULL || entryPtr->validate == VALIDATE_NONE) {
        return varValidate ? 1 : 0;
    }
    // Reached when a validation script itself changes the entry. The inner change isn't validated,
    // and the value none tells the outer call below that its text is out of date.
    if (entryPtr->flags & VALIDATING) {
        entryPtr->validate = VALIDATE_NONE;
        return varValidate ? 1 : 0;
    }
    // The script may destroy the entry. The record must stay readable until the flags have been
    // tested after it.
    Kel_Preserve((ClientData)entryPtr);
    entryPtr->flags |= VALIDATING;
    Kel_DString script;
    Kel_DStringInit(&script);
    ExpandPercents(entryPtr, entryPtr->validateCmd, change, newValue, index, type, &script);
    int code = EntryValidate(entryPtr, Kel_DStringValue(&script),
                             "\n\t(in validation command executed by entry)", true);
    Kel_DStringFree(&script);
    if (!(entryPtr->flags & ENTRY_DELETED)) {
        // While the script ran, validation was turned off, by a nested change or by configuration.
        // The proposed text was built from the older state, so the result becomes a failure.
        if (entryPtr->validate == VALIDATE_NONE ||
            (!varValidate && (entryPtr->flags & VALIDATE_VAR))) {
            code = 1;
        }
    }
    // The window is gone and options may no longer be touched, so the call gives back its hold and
    // refuses the change.
    if (entryPtr->flags & ENTRY_DELETED) {
        Kel_Release((ClientData)entryPtr);
        return 1;
    }
    if (code == 1) {
        entryPtr->validate = VALIDATE_NONE;
    } else if (code == 3) {
        // A value that comes from the variable is kept even if the script refuses it. Validation
        // is switched off instead of running the invalid command, since the variable already has
        // that value.
        if (varValidate) {
            entryPtr->validate = VALIDATE_NONE;
        } else if (entryPtr->invalidCmd != NULL) {
            Kel_DStringInit(&script);
            ExpandPercents(entryPtr, entryPtr->invalidCmd, change, newValue, index, type,
                           &script);
            // A failing invalid command is treated like a failing validation command: the change
            // is refused and validation is turned off.
            if (EntryValidate(entryPtr, Kel_DStringValue(&script),
                              "\n\t(in invalidcommand executed by entry)", false) != 0) {
                code = 1;
                if (!(entryPtr->flags & ENTRY_DELETED)) {
                    entryPtr->validate = VALIDATE_NONE;
                }
            }
            Kel_DStringFree(&script);
            if (entryPtr->flags & ENTRY_DELETED) {
                Kel_Release((ClientData)entryPtr);
                return 1;
            }
        }
    }
    // Cleared only after the invalid command too, so a change made by either script is seen as
    // nested.
    entryPtr->flags &= ~VALIDATING;
    Kel_Release((ClientData)entryPtr);
    return code;
}

/* ---------------------------------------------------------------- changes of the text */

void EntryValueChanged(QoEntry *entryPtr) {
    const char *newValue = NULL;
    if (entryPtr->textVarName != NULL) {
        // The entry's own trace fires during this write but finds the same text and returns at
        // once. Other traces on the variable may change the value or destroy the entry, hence the
        // two tests that follow.
        newValue = Kel_SetVar(entryPtr->interp, entryPtr->textVarName, entryPtr->string,
                              KEL_GLOBAL_ONLY);
    }
    if (entryPtr->flags & ENTRY_DELETED) {
        return;
    }
    // A trace of another owner stored a different value. The variable wins, and EntrySetValue does
    // the geometry and redraw for it.
    if (newValue != NULL && strcmp(newValue, entryPtr->string) != 0) {
        EntrySetValue(entryPtr, newValue);
    } else {
        entryPtr->flags |= UPDATE_SCROLLBAR;
        EntryComputeGeometry(entryPtr);
        EventuallyRedraw(entryPtr);
    }
}

// Takes over newString and frees the old text. The caller must have allocated it and must not free
// it afterwards.
void ReplaceString(QoEntry *entryPtr, char *newString) {
    // Without -show both pointers name one buffer, so both must move before it is freed. A
    // separate mask buffer is left alone; EntryComputeGeometry rebuilds it for the new length.
    if (entryPtr->displayString == entryPtr->string) {
        entryPtr->displayString = newString;
        entryPtr->numDisplayBytes = (int)strlen(newString);
    }
    Kel_Free(entryPtr->string);
    entryPtr->string = newString;
    entryPtr->numBytes = (int)strlen(newString);
    entryPtr->numChars = Kel_NumUtfChars(newString, entryPtr->numBytes);
}

// Sets the whole text from the variable. The value is validated first, but a refusal doesn't stop
// it: only a newer nested value or the end of the window does. The positions are then cut to the
// new length.
void EntrySetValue(QoEntry *entryPtr, const char *value) {
    // Equal text ends here. This also stops the circle of EntryValueChanged writing the variable
    // and the trace calling back.
    if (strcmp(value, entryPtr->string) == 0) {
        return;
    }
    // The value may point into the variable, which the validation script can change or unset, so
    // the copy is made before the script runs.
    char *copy = CopyString(value, (int)strlen(value));
    // A nested call, made while the outer one validates. It stores its own text without validation
    // and has the outer call throw its text away, so the latest value stays.
    if (entryPtr->flags & VALIDATE_VAR) {
        entryPtr->flags |= VALIDATE_ABORT;
    } else {
        Kel_Preserve((ClientData)entryPtr);
        entryPtr->flags |= VALIDATE_VAR;
        EntryValidateChange(entryPtr, NULL, copy, -1, VALIDATE_FORCED);
        entryPtr->flags &= ~VALIDATE_VAR;
        // Read into a local variable because the release below may free the record.
        bool stop = (entryPtr->flags & (VALIDATE_ABORT | ENTRY_DELETED)) != 0;
        entryPtr->flags &= ~VALIDATE_ABORT;
        Kel_Release((ClientData)entryPtr);
        if (stop) {
            Kel_Free(copy);
            return;
        }
    }
    ReplaceString(entryPtr, copy);
    if (entryPtr->selectFirst >= 0) {
        // A selection that starts at or past the new end has no characters left and is dropped;
        // one that only reaches past it is cut. With 4 characters, 2 to 7 becomes 2 to 4, and 5 to
        // 7 goes.
        if (entryPtr->selectFirst >= entryPtr->numChars) {
            entryPtr->selectFirst = entryPtr->selectLast = -1;
        } else if (entryPtr->selectLast > entryPtr->numChars) {
            entryPtr->selectLast = entryPtr->numChars;
        }
    }
    if (entryPtr->leftIndex >= entryPtr->numChars) {
        // The left index names a character that exists, so it stops at the last one, or at 0 for
        // an empty text.
        entryPtr->leftIndex = entryPtr->numChars > 0 ? entryPtr->numChars - 1 : 0;
    }
    if (entryPtr->insertPos > entryPtr->numChars) {
        entryPtr->insertPos = entryPtr->numChars;
    }
    entryPtr->flags |= UPDATE_SCROLLBAR;
    EntryComputeGeometry(entryPtr);
    EventuallyRedraw(entryPtr);
}

// Builds the complete new text first, because the validation script must see it, and installs it
// only if accepted. The index counts characters and must lie between 0 and numChars.
void InsertChars(QoEntry *entryPtr, int index, const char *value) {
    int addBytes = (int)strlen(value);
    if (addBytes == 0) {
        return;
    }
    // The index counts characters while memcpy counts bytes, so the position is converted by
    // walking the UTF-8 text.
    int byteIndex = (int)(Kel_UtfAtIndex(entryPtr->string, index) - entryPtr->string);
    int newBytes = entryPtr->numBytes + addBytes;
    char *newString = Kel_Alloc((unsigned int)newBytes + 1);
    memcpy(newString, entryPtr->string, (size_t)byteIndex);
    memcpy(newString + byteIndex, value, (size_t)addBytes);
    // Copies the tail with its terminator, which is the extra byte.
    memcpy(newString + byteIndex + addBytes, entryPtr->string + byteIndex,
           (size_t)(entryPtr->numBytes - byteIndex) + 1);
    if ((entryPtr->validate == VALIDATE_KEY || entryPtr->validate == VALIDATE_ALL) &&
        EntryValidateChange(entryPtr, value, newString, index, VALIDATE_INSERT) != 0) {
        Kel_Free(newString);
        return;
    }
    int oldChars = entryPtr->numChars;
    ReplaceString(entryPtr, newString);
    // The characters added are measured from the two counts, not from addBytes, since a character
    // may take several bytes.
    int n = entryPtr->numChars - oldChars;
    // Positions after the insertion move with their characters. With 1 to 3 selected, two
    // characters put in at 2 make it 1 to 5, at 1 make it 3 to 5, and at 3 leave it alone, so text
    // added at either end stays outside.
    if (entryPtr->selectFirst >= index) {
        entryPtr->selectFirst += n;
    }
    if (entryPtr->selectLast > index) {
        entryPtr->selectLast += n;
    }
    if (entryPtr->selectAnchor > index || entryPtr->selectFirst >= index) {
        entryPtr->selectAnchor += n;
    }
    /* An empty selection at the insertion point would end before it starts. */
    if (entryPtr->selectFirst > entryPtr->selectLast) {
        entryPtr->selectFirst = entryPtr->selectLast = -1;
    }
    // The comparison is strict, so text inserted exactly at the left edge comes into view instead
    // of pushing the view along.
    if (entryPtr->leftIndex > index) {
        entryPtr->leftIndex += n;
    }
    // An insertion at the cursor leaves the cursor after the new text, as typing needs.
    if (entryPtr->insertPos >= index) {
        entryPtr->insertPos += n;
    }
    EntryValueChanged(entryPtr);
}

// Removes count characters from index on. The count may reach past the end and is cut; if nothing
// is left to remove, no validation runs and the variable isn't written.
void DeleteChars(QoEntry *entryPtr, int index, int count) {
    if (count > entryPtr->numChars - index) {
        count = entryPtr->numChars - index;
    }
    if (count < 1) {
        return;
    }
    const char *first = Kel_UtfAtIndex(entryPtr->string, index);
    const char *last = Kel_UtfAtIndex(first, count);
    int byteIndex = (int)(first - entryPtr->string);
    int delBytes = (int)(last - first);
    // The script gets the deleted characters as %S. They need a copy of their own because in the
    // text they aren't followed by a terminator.
    char *deleted = CopyString(first, delBytes);
    int newBytes = entryPtr->numBytes - delBytes;
    char *newString = Kel_Alloc((unsigned int)newBytes + 1);
    memcpy(newString, entryPtr->string, (size_t)byteIndex);
    memcpy(newString + byteIndex, last, (size_t)(entryPtr->numBytes - byteIndex - delBytes) + 1);
    if ((entryPtr->validate == VALIDATE_KEY || entryPtr->validate == VALIDATE_ALL) &&
        EntryValidateChange(entryPtr, deleted, newString, index, VALIDATE_DELETE) != 0) {
        Kel_Free(newString);
        Kel_Free(deleted);
        return;
    }
    Kel_Free(deleted);
    ReplaceString(entryPtr, newString);
    int *positions[] = {&entryPtr->selectFirst, &entryPtr->selectLast, &entryPtr->selectAnchor,
                        &entryPtr->insertPos};
    for (int *p : positions) {
        // A position after the deleted range moves back by count, and one inside it falls to the
        // start. Deleting 3 at index 2 takes 7 to 4 and 3 to 2 and leaves 1. A missing selection,
        // -1, lies below any index and stays.
        if (*p >= index) {
            *p = *p >= index + count ? *p - count : index;
        }
    }
    if (entryPtr->leftIndex > index) {
        entryPtr->leftIndex =
            entryPtr->leftIndex >= index + count ? entryPtr->leftIndex - count : index;
    }
    // If all selected characters were deleted, both ends fell on the same index, which is turned
    // into the form for no selection.
    if (entryPtr->selectFirst >= entryPtr->selectLast) {
        entryPtr->selectFirst = entryPtr->selectLast = -1;
    }
    EntryValueChanged(entryPtr);
}

/* ---------------------------------------------------------------- selection */

void ClaimSelection(QoEntry *entryPtr) {
    // Owns the selection only if -exportselection asks for it and it isn't owned yet. The flag
    // saves asking again at each step of a drag.
    if (!(entryPtr->flags & GOT_SELECTION) && entryPtr->exportSelection) {
        Qo_OwnSelection(entryPtr->qowin, XA_PRIMARY, EntrySelectionLostProc,
                        (ClientData)entryPtr);
        entryPtr->flags |= GOT_SELECTION;
    }
}

// Selects from the anchor to index, whichever comes first. With the anchor at 5, index 8 gives 5
// to 8 and index 2 gives 2 to 5.
void EntrySelectTo(QoEntry *entryPtr, int index) {
    ClaimSelection(entryPtr);
    if (entryPtr->selectAnchor > entryPtr->numChars) {
        entryPtr->selectAnchor = entryPtr->numChars;
    }
    int newFirst, newLast;
    if (entryPtr->selectAnchor <= index) {
        newFirst = entryPtr->selectAnchor;
        newLast = index;
    } else {
        newFirst = index;
        newLast = entryPtr->selectAnchor;
        if (newLast < 0) {
            newFirst = newLast = -1;
        }
    }
    // While the pointer stays over one character, the range doesn't change and no redraw is asked
    // for.
    if (entryPtr->selectFirst == newFirst && entryPtr->selectLast == newLast) {
        return;
    }
    entryPtr->selectFirst = newFirst;
    entryPtr->selectLast = newLast;
    EventuallyRedraw(entryPtr);
}

// Hands out the selection in pieces: offset is in bytes from its start. The result is the number
// of bytes stored, 0 past the end, or -1 if there is nothing to export. The buffer needs room for
// maxBytes and a terminator.
int EntrySelectionFetchProc(ClientData clientData, int offset, char *buffer, int maxBytes) {
    QoEntry *entryPtr = (QoEntry *)clientData;
    if (entryPtr->selectFirst < 0 || !entryPtr->exportSelection) {
        return -1;
    }
    // Taken from the displayed text, so with -show other programs receive the mask characters and
    // not the real ones.
    const char *selStart = Kel_UtfAtIndex(entryPtr->displayString, entryPtr->selectFirst);
    const char *selEnd = Kel_UtfAtIndex(selStart, entryPtr->selectLast - entryPtr->selectFirst);
    long long count = (long long)(selEnd - selStart) - offset;
    if (count > maxBytes) {
        count = maxBytes;
    }
    if (count <= 0) {
        return 0;
    }
    memcpy(buffer, selStart + offset, (size_t)count);
    buffer[count] = '\0';
    return (int)count;
}

void EntrySelectionLostProc(ClientData clientData) {
    QoEntry *entryPtr = (QoEntry *)clientData;
    // Only the ownership is given up. The selected range stays, and the next ClaimSelection asks
    // for ownership again.
    entryPtr->flags &= ~GOT_SELECTION;
}

/* ---------------------------------------------------------------- view */

void EntryVisibleRange(QoEntry *entryPtr, double *firstPtr, double *lastPtr) {
    // An empty text counts as completely visible, which also avoids dividing by zero.
    if (entryPtr->numChars == 0) {
        *firstPtr = 0.0;
        *lastPtr = 1.0;
        return;
    }
    int chars = Qo_PointToChar(entryPtr->textLayout,
                               Qo_Width(entryPtr->qowin) - entryPtr->inset -
                                   entryPtr->layoutX - 1,
                               0);
    // Turns the index of the last visible character into the position after it, unless the point
    // already lies behind the text.
    if (chars < entryPtr->numChars) {
        chars++;
    }
    chars -= entryPtr->leftIndex;
    // In a window too narrow for one character, at least one still counts as visible, so the range
    // isn't empty.
    if (chars < 1) {
        chars = 1;
    }
    *firstPtr = (double)entryPtr->leftIndex / entryPtr->numChars;
    *lastPtr = (double)(entryPtr->leftIndex + chars) / entryPtr->numChars;
}

// Appends the two fractions to the scroll command and runs it. An error goes to the background
// handler, as no caller waits for it. The script can destroy the entry, so DisplayEntryProc, which
// calls this, tests for that afterwards.
void EntryUpdateScrollbar(QoEntry *entryPtr) {
    if (entryPtr->scrollCmd == NULL) {
        return;
    }
    Kel_Interp *interp = entryPtr->interp;
    // The script may delete the interpreter, which is still needed afterwards for the error and
    // the result.
    Kel_Preserve((ClientData)interp);
    double first, last;
    EntryVisibleRange(entryPtr, &first, &last);
    char args[2 * KEL_DOUBLE_SPACE + 4];
    snprintf(args, sizeof(args), " %g %g", first, last);
    /* The command is copied: the script may reconfigure or destroy the entry. */
    char *command = CopyString(entryPtr->scrollCmd, (int)strlen(entryPtr->scrollCmd));
    int code = Kel_VarEval(interp, command, args, (char *)NULL);
    Kel_Free(command);
    if (code != KEL_OK) {
        Kel_AddErrorInfo(interp, "\n    (horizontal scrolling command executed by entry)");
        Kel_BackgroundError(interp);
    }
    Kel_ResetResult(interp);
    Kel_Release((ClientData)interp);
}

// Scrolls so that index becomes the left character. The wide type lets the caller pass sums and
// products that don't fit an int. EntryComputeGeometry may then lower the index further, so the
// view doesn't run past the end.
void SetLeftIndex(QoEntry *entryPtr, long long index) {
    int newLeft = ClampIndex(index, 0, INT_MAX);
    if (newLeft >= entryPtr->numChars) {
        newLeft = entryPtr->numChars - 1;
    }
    if (newLeft < 0) {
        newLeft = 0;
    }
    entryPtr->leftIndex = newLeft;
    entryPtr->flags |= UPDATE_SCROLLBAR;
    EntryComputeGeometry(entryPtr);
    EventuallyRedraw(entryPtr);
}

// Scrolls ten times as fast as the pointer moves, in the opposite direction. With the mark at x
// 100 and index 20, a move to 106 with avgWidth 6 gives 20 - 60 / 6 = 10.
void EntryScanTo(QoEntry *entryPtr, int x) {
    long long newLeft = (long long)entryPtr->scanMarkIndex -
                        (10LL * ((long long)x - entryPtr->scanMarkX)) / entryPtr->avgWidth;
    // At either end the mark is moved to the current point. Otherwise a drag back would first have
    // to make up the distance the pointer went too far.
    if (newLeft >= entryPtr->numChars) {
        newLeft = entryPtr->numChars - 1;
        entryPtr->scanMarkIndex = (int)newLeft;
        entryPtr->scanMarkX = x;
    }
    if (newLeft < 0) {
        newLeft = 0;
        entryPtr->scanMarkIndex = 0;
        entryPtr->scanMarkX = x;
    }
    if (newLeft != entryPtr->leftIndex) {
        entryPtr->leftIndex = (int)newLeft;
        entryPtr->flags |= UPDATE_SCROLLBAR;
        EntryComputeGeometry(entryPtr);
        // The geometry stopped the view before the wanted index, so the mark is set to the index
        // really reached, for the same reason as at the ends.
        if (newLeft != entryPtr->leftIndex) {
            entryPtr->scanMarkIndex = entryPtr->leftIndex;
            entryPtr->scanMarkX = x;
        }
        EventuallyRedraw(entryPtr);
    }
}

/* ---------------------------------------------------------------- geometry and display */

void EntryComputeGeometry(QoEntry *entryPtr) {
    // Frees the old mask buffer and goes back to the real text; a new mask is built below only if
    // -show still asks for it.
    if (entryPtr->displayString != entryPtr->string) {
        Kel_Free(entryPtr->displayString);
        entryPtr->displayString = entryPtr->string;
        entryPtr->numDisplayBytes = entryPtr->numBytes;
    }
    if (entryPtr->showChar != NULL && entryPtr->showChar[0] != '\0') {
        // Only the first character of -show is used, and it may take several bytes. Repeating it
        // once per character keeps the indices of both strings equal.
        int size = (int)(Kel_UtfNext(entryPtr->showChar) - entryPtr->showChar);
        long long bytes = (long long)entryPtr->numChars * size;
        char *p = Kel_Alloc((unsigned int)bytes + 1);
        entryPtr->displayString = p;
        for (int i = 0; i < entryPtr->numChars; i++, p += size) {
            memcpy(p, entryPtr->showChar, (size_t)size);
        }
        *p = '\0';
        entryPtr->numDisplayBytes = (int)bytes;
    }
    if (entryPtr->textLayout != NULL) {
        Qo_FreeTextLayout(entryPtr->textLayout);
    }
    int totalLength, height;
    entryPtr->textLayout = Qo_ComputeTextLayout(entryPtr->qofont, entryPtr->displayString,
                                                entryPtr->numChars, 0,
                                                (Qo_Justify)entryPtr->justify,
                                                QO_IGNORE_NEWLINES, &totalLength, &height);
    Qo_Window qowin = entryPtr->qowin;
    int width = Qo_Width(qowin);
    entryPtr->layoutY = (Qo_Height(qowin) - height) / 2;
    // The number of pixels by which the text is too long for the area between the insets. Zero or
    // less means it fits.
    long long overflow = (long long)totalLength + 2LL * entryPtr->inset - width;
    if (overflow > 0) {
        // Finds the largest useful left index, the first character whose left edge is at or past
        // the overflow. With 6-pixel characters and an overflow of 26, character 4 starts at 24,
        // which is less, so the limit is 5.
        int maxOffScreen = Qo_PointToChar(entryPtr->textLayout, (int)overflow, 0);
        int rightX = 0;
        Qo_CharBbox(entryPtr->textLayout, maxOffScreen, &rightX, NULL, NULL, NULL);
        if (rightX < overflow) {
            maxOffScreen++;
        }
        if (entryPtr->leftIndex > maxOffScreen) {
            entryPtr->leftIndex = maxOffScreen;
        }
        Qo_CharBbox(entryPtr->textLayout, entryPtr->leftIndex, &rightX, NULL, NULL, NULL);
        entryPtr->leftX = entryPtr->inset;
        // Shifts the layout so that character leftIndex lands on the inset. If it starts at 30 and
        // the inset is 3, layoutX is -27.
        entryPtr->layoutX = entryPtr->leftX - rightX;
    } else {
        // Text that fits is never scrolled, and justification matters only here, where there is
        // space to spare.
        entryPtr->leftIndex = 0;
        switch (entryPtr->justify) {
        case QO_JUSTIFY_RIGHT:
            entryPtr->leftX = width - entryPtr->inset - totalLength;
            break;
        case QO_JUSTIFY_CENTER:
            entryPtr->leftX = (width - totalLength) / 2;
            break;
        default:
            entryPtr->leftX = entryPtr->inset;
            break;
        }
        entryPtr->layoutX = entryPtr->leftX;
    }
    Qo_FontMetrics fm;
    Qo_GetFontMetrics(entryPtr->qofont, &fm);
    long long reqHeight = fm.linespace + 2LL * entryPtr->inset;
    long long reqWidth;
    // A positive -width counts average characters: 20 at 6 pixels with an inset of 3 asks for 126.
    // Otherwise the entry asks for the width of its text, or of one average character if it is
    // empty.
    if (entryPtr->prefWidth > 0) {
        reqWidth = (long long)entryPtr->prefWidth * entryPtr->avgWidth + 2LL * entryPtr->inset;
    } else if (totalLength == 0) {
        reqWidth = entryPtr->avgWidth + 2LL * entryPtr->inset;
    } else {
        reqWidth = totalLength + 2LL * entryPtr->inset;
    }
    // The sums are made in 64 bits and cut here, so a huge -width can't wrap to a negative
    // request.
    Qo_GeometryRequest(qowin, ClampIndex(reqWidth, 0, INT_MAX),
                       ClampIndex(reqHeight, 0, INT_MAX));
}

// The idle call that paints the entry. It runs a pending scroll command first, then draws
// everything into a pixmap and copies that to the window in one step, so no half-drawn state
// shows.
void DisplayEntryProc(ClientData clientData) {
    QoEntry *entryPtr = (QoEntry *)clientData;
    Qo_Window qowin = entryPtr->qowin;
    // Cleared first, so that a change made by the scroll command below can ask for another redraw.
    entryPtr->flags &= ~REDRAW_PENDING;
    if ((entryPtr->flags & ENTRY_DELETED) || !Qo_IsMapped(qowin)) {
        return;
    }
    if (entryPtr->flags & UPDATE_SCROLLBAR) {
        // Cleared before the command runs, because the script may scroll the entry and set the
        // flag again for the next redraw.
        entryPtr->flags &= ~UPDATE_SCROLLBAR;
        Kel_Preserve((ClientData)entryPtr);
        EntryUpdateScrollbar(entryPtr);
        // Read before the release, which may free the record if the script destroyed the window.
        bool gone = (entryPtr->flags & ENTRY_DELETED) || !Qo_IsMapped(qowin);
        Kel_Release((ClientData)entryPtr);
        if (gone) {
            return;
        }
    }
    int width = Qo_Width(qowin), height = Qo_Height(qowin);
    if (width <= 0 || height <= 0) {
        return;
    }
    Pixmap pixmap = Qo_GetPixmap(entryPtr->display, Qo_WindowId(qowin), width, height,
                                 Qo_Depth(qowin));
    Qo_Fill3DRectangle(qowin, pixmap, entryPtr->normalBorder, 0, 0, width, height, 0,
                       QO_RELIEF_FLAT);
    Qo_FontMetrics fm;
    Qo_GetFontMetrics(entryPtr->qofont, &fm);
    // Centers the line: with height 20, ascent 11 and descent 3 the baseline is at 14, so the
    // characters take up 3 to 17.
    int baseY = (height + fm.ascent - fm.descent) / 2;
    // The selection is painted only while the entry has the focus and some of it lies right of the
    // left edge.
    bool showSelection = (entryPtr->flags & GOT_FOCUS) && entryPtr->selectFirst >= 0 &&
                         entryPtr->selectLast > entryPtr->leftIndex;
    if (showSelection) {
        // If the selection starts at or before the left edge of the view, its background begins
        // with the first visible character.
        int selStartX = entryPtr->selectFirst <= entryPtr->leftIndex
                            ? entryPtr->leftX
                            : CharX(entryPtr, entryPtr->selectFirst);
        if (selStartX - entryPtr->selBorderWidth < width - entryPtr->inset) {
            int selEndX = CharX(entryPtr, entryPtr->selectLast);
            Qo_Fill3DRectangle(qowin, pixmap, entryPtr->selBorder,
                               selStartX - entryPtr->selBorderWidth,
                               baseY - fm.ascent - entryPtr->selBorderWidth,
                               (selEndX - selStartX) + 2 * entryPtr->selBorderWidth,
                               fm.ascent + fm.descent + 2 * entryPtr->selBorderWidth,
                               entryPtr->selBorderWidth, QO_RELIEF_RAISED);
        }
    }
    if (entryPtr->insertPos >= entryPtr->leftIndex && entryPtr->state == STATE_NORMAL &&
        (entryPtr->flags & GOT_FOCUS)) {
        // The cursor is centered on the left edge of the character at insertPos, half its width to
        // each side.
        int cursorX = CharX(entryPtr, entryPtr->insertPos) - entryPtr->insertWidth / 2;
        if (cursorX < width - entryPtr->inset) {
            if (entryPtr->flags & CURSOR_ON) {
                Qo_Fill3DRectangle(qowin, pixmap, entryPtr->insertBorder, cursorX,
                                   baseY - fm.ascent, entryPtr->insertWidth,
                                   fm.ascent + fm.descent, entryPtr->insertBorderWidth,
                                   QO_RELIEF_RAISED);
            } else if (entryPtr->insertBorder == entryPtr->selBorder) {
                Qo_Fill3DRectangle(qowin, pixmap, entryPtr->normalBorder, cursorX,
                                   baseY - fm.ascent, entryPtr->insertWidth,
                                   fm.ascent + fm.descent, 0, QO_RELIEF_FLAT);
            }
        }
    }
    // Text comes after the backgrounds so that they don't cover it.
    Qo_DrawTextLayout(entryPtr->display, pixmap, entryPtr->textGC, entryPtr->textLayout,
                      entryPtr->layoutX, entryPtr->layoutY, entryPtr->leftIndex,
                      entryPtr->numChars);
    // The selected characters are drawn a second time in their own color, from the first one in
    // view on.
    if (showSelection && entryPtr->selTextGC != entryPtr->textGC) {
        int first = entryPtr->selectFirst > entryPtr->leftIndex ? entryPtr->selectFirst
                                                                : entryPtr->leftIndex;
        Qo_DrawTextLayout(entryPtr->display, pixmap, entryPtr->selTextGC, entryPtr->textLayout,
                          entryPtr->layoutX, entryPtr->layoutY, first, entryPtr->selectLast);
    }
    int hw = entryPtr->highlightWidth;
    // The border is drawn after the text because characters cut by the view can reach into it.
    if (entryPtr->relief != QO_RELIEF_FLAT) {
        Qo_Draw3DRectangle(qowin, pixmap, entryPtr->normalBorder, hw, hw, width - 2 * hw,
                           height - 2 * hw, entryPtr->borderWidth, entryPtr->relief);
    }
    if (hw != 0) {
        GC bgGC = Qo_GCForColor(entryPtr->highlightBgColorPtr, pixmap);
        // Without the focus the ring is drawn in the background color on both parts, so it keeps
        // its space but doesn't stand out.
        GC fgGC = (entryPtr->flags & GOT_FOCUS)
                      ? Qo_GCForColor(entryPtr->highlightColorPtr, pixmap)
                      : bgGC;
        QopDrawHighlightBorder(qowin, fgGC, bgGC, hw, pixmap);
    }
    XCopyArea(entryPtr->display, pixmap, Qo_WindowId(qowin), entryPtr->textGC, 0, 0,
              (unsigned)width, (unsigned)height, 0, 0);
    Qo_FreePixmap(entryPtr->display, pixmap);
    entryPtr->flags &= ~BORDER_NEEDED;
}

void EntryWorldChangedProc(ClientData instanceData) {
    QoEntry *entryPtr = (QoEntry *)instanceData;
    entryPtr->avgWidth = Qo_TextWidth(entryPtr->qofont, "0", 1);
    // A font may report a width of 0 for "0"; the scrolling code divides by this value.
    if (entryPtr->avgWidth == 0) {
        entryPtr->avgWidth = 1;
    }
    Qo_SetBackgroundFromBorder(entryPtr->qowin, entryPtr->normalBorder);
    XGCValues gcValues;
    memset(&gcValues, 0, sizeof(gcValues));
    gcValues.foreground = entryPtr->fgColorPtr->pixel;
    gcValues.font = Qo_FontId(entryPtr->qofont);
    // The text GC also copies the pixmap to the window in DisplayEntryProc. With exposures on,
    // each copy would make the X server send an event.
    gcValues.graphics_exposures = False;
    // The new GC is fetched before the old one is given back, so the field doesn't name a released
    // GC in between.
    GC gc = Qo_GetGC(entryPtr->qowin, GCForeground | GCFont | GCGraphicsExposures, &gcValues);
    if (entryPtr->textGC != None) {
        Qo_FreeGC(entryPtr->display, entryPtr->textGC);
    }
    entryPtr->textGC = gc;
    gcValues.foreground = entryPtr->selFgColorPtr->pixel;
    gc = Qo_GetGC(entryPtr->qowin, GCForeground | GCFont, &gcValues);
    if (entryPtr->selTextGC != None) {
        Qo_FreeGC(entryPtr->display, entryPtr->selTextGC);
    }
    entryPtr->selTextGC = gc;
    EntryComputeGeometry(entryPtr);
    entryPtr->flags |= UPDATE_SCROLLBAR;
    EventuallyRedraw(entryPtr);
}

/* ---------------------------------------------------------------- focus and blinking */

void EntryFocusProc(QoEntry *entryPtr, bool gotFocus) {
    // The old timer goes first; a second FocusIn would otherwise leave two timers running, and the
    // cursor would blink unevenly.
    Kel_DeleteTimerHandler(entryPtr->insertBlinkHandler);
    entryPtr->insertBlinkHandler = NULL;
    Kel_Preserve((ClientData)entryPtr);
    if (gotFocus) {
        entryPtr->flags |= GOT_FOCUS | CURSOR_ON;
        // An off time of 0 means a steady cursor: it is switched on and no timer is needed.
        if (entryPtr->insertOffTime != 0) {
            entryPtr->insertBlinkHandler = Kel_CreateTimerHandler(
                entryPtr->insertOnTime, EntryBlinkProc, (ClientData)entryPtr);
        }
        if (entryPtr->validate == VALIDATE_ALL || entryPtr->validate == VALIDATE_FOCUS ||
            entryPtr->validate == VALIDATE_FOCUSIN) {
            // The text itself doesn't change, so there is no inserted or deleted part, the index
            // is -1, and the result isn't used.
            EntryValidateChange(entryPtr, NULL, entryPtr->string, -1, VALIDATE_FOCUSIN_TYPE);
        }
    } else {
        entryPtr->flags &= ~(GOT_FOCUS | CURSOR_ON);
        if (entryPtr->validate == VALIDATE_ALL || entryPtr->validate == VALIDATE_FOCUS ||
            entryPtr->validate == VALIDATE_FOCUSOUT) {
            EntryValidateChange(entryPtr, NULL, entryPtr->string, -1, VALIDATE_FOCUSOUT_TYPE);
        }
    }
    EventuallyRedraw(entryPtr);
    Kel_Release((ClientData)entryPtr);
}

void EntryBlinkProc(ClientData clientData) {
    QoEntry *entryPtr = (QoEntry *)clientData;
    // Blinking ends when the entry is disabled, loses the focus or has no off time. The timer that
    // called this is spent, so its token is cleared.
    if (entryPtr->state == STATE_DISABLED || !(entryPtr->flags & GOT_FOCUS) ||
        entryPtr->insertOffTime == 0) {
        entryPtr->insertBlinkHandler = NULL;
        return;
    }
    // Each phase starts the timer for its own length. With the default times the cursor shows for
    // 600 milliseconds and hides for 300.
    if (entryPtr->flags & CURSOR_ON) {
        entryPtr->flags &= ~CURSOR_ON;
        entryPtr->insertBlinkHandler = Kel_CreateTimerHandler(
            entryPtr->insertOffTime, EntryBlinkProc, (ClientData)entryPtr);
    } else {
        entryPtr->flags |= CURSOR_ON;
        entryPtr->insertBlinkHandler = Kel_CreateTimerHandler(
            entryPtr->insertOnTime, EntryBlinkProc, (ClientData)entryPtr);
    }
    EventuallyRedraw(entryPtr);
}

/* ---------------------------------------------------------------- configuration */

int ConfigureEntry(Kel_Interp *interp, QoEntry *entryPtr, int objc, Kel_Obj *const objv[]) {
    // The trace is removed under the old name, before the options can replace it. It also keeps
    // the writes to the variable below from calling back into a half-configured entry.
    if (entryPtr->textVarName != NULL) {
        Kel_UntraceVar(interp, entryPtr->textVarName, traceFlags, EntryTextVarProc,
                       (ClientData)entryPtr);
    }
    int oldExport = entryPtr->exportSelection;
    Qo_SavedOptions savedOptions;
    Kel_Obj *errorResult = NULL;
    if (Qo_SetOptions(interp, (char *)entryPtr, entryPtr->optionTable, objc, objv,
                      entryPtr->qowin, &savedOptions, NULL) != KEL_OK) {
        // Later steps may run scripts that overwrite the interpreter's result, so the message is
        // held by a reference and put back at the end.
        errorResult = Kel_GetObjResult(interp);
        Kel_IncrRefCount(errorResult);
        Qo_RestoreSavedOptions(&savedOptions);
    }
    Qo_SetBackgroundFromBorder(entryPtr->qowin, entryPtr->normalBorder);
    if (entryPtr->insertWidth <= 0) {
        entryPtr->insertWidth = 2;
    }
    // The cursor's two border sides together can't be wider than the cursor: a width of 5 allows a
    // border of 2.
    if (entryPtr->insertBorderWidth > entryPtr->insertWidth / 2) {
        entryPtr->insertBorderWidth = entryPtr->insertWidth / 2;
    }
    if (entryPtr->flags & GOT_FOCUS) {
        // Only the blinking has to restart. The focus hasn't really moved, so validation is off
        // for this call and no focus script runs.
        int oldValidate = entryPtr->validate;
        entryPtr->validate = VALIDATE_NONE;
        EntryFocusProc(entryPtr, true);
        entryPtr->validate = oldValidate;
    }
    // Export was just turned on while characters were selected, so the entry claims the selection
    // now instead of waiting for the next change.
    if (entryPtr->exportSelection && !oldExport && entryPtr->selectFirst != -1 &&
        !(entryPtr->flags & GOT_SELECTION)) {
        Qo_OwnSelection(entryPtr->qowin, XA_PRIMARY, EntrySelectionLostProc,
                        (ClientData)entryPtr);
        entryPtr->flags |= GOT_SELECTION;
    }
    if (entryPtr->highlightWidth < 0) {
        entryPtr->highlightWidth = 0;
    }
    // The highlight width is used only after its negative values were cut, because the border and
    // the inset both add it.
    Qo_SetInternalBorder(entryPtr->qowin, entryPtr->borderWidth + entryPtr->highlightWidth);
    entryPtr->inset = entryPtr->highlightWidth + entryPtr->borderWidth + 1;
    if (errorResult == NULL) {
        Qo_FreeSavedOptions(&savedOptions);
    }
    if (entryPtr->textVarName != NULL) {
        // An existing variable gives the entry its text. A missing one is created with the entry's
        // present text.
        const char *value = Kel_GetVar(interp, entryPtr->textVarName, KEL_GLOBAL_ONLY);
        if (value == NULL) {
            EntryValueChanged(entryPtr);
        } else {
            EntrySetValue(entryPtr, value);
        }
    }
    // A validation script or a trace may have destroyed the entry above. Then neither a trace may
    // be set nor a GC be made for it.
    if (!(entryPtr->flags & ENTRY_DELETED)) {
        if (entryPtr->textVarName != NULL) {
            Kel_TraceVar(interp, entryPtr->textVarName, traceFlags, EntryTextVarProc,
                         (ClientData)entryPtr);
        }
        EntryWorldChangedProc((ClientData)entryPtr);
    }
    if (errorResult != NULL) {
        Kel_SetObjResult(interp, errorResult);
        Kel_DecrRefCount(errorResult);
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Called when the text variable is written or unset. A write is copied into the entry; after an
// unset the variable is made again, so the link outlasts it.
const char *EntryTextVarProc(ClientData clientData, Kel_Interp *interp, const char *,
                             const char *, int flags) {
    QoEntry *entryPtr = (QoEntry *)clientData;
    if (entryPtr->textVarName == NULL || (entryPtr->flags & ENTRY_DELETED)) {
        return NULL;
    }
    if (flags & KEL_TRACE_UNSETS) {
        // The trace disappears with the variable, so both are set up again, unless the whole
        // interpreter is going away.
        if ((flags & KEL_TRACE_DESTROYED) && !(flags & KEL_INTERP_DESTROYED)) {
            Kel_SetVar(interp, entryPtr->textVarName, entryPtr->string, KEL_GLOBAL_ONLY);
            Kel_TraceVar(interp, entryPtr->textVarName, traceFlags, EntryTextVarProc,
                         clientData);
        }
        return NULL;
    }
    const char *value = Kel_GetVar(interp, entryPtr->textVarName, KEL_GLOBAL_ONLY);
    // The validation script inside EntrySetValue can destroy the entry, whose record is still used
    // on the way out.
    Kel_Preserve(clientData);
    EntrySetValue(entryPtr, value != NULL ? value : "");
    Kel_Release(clientData);
    return NULL;
}

/* ---------------------------------------------------------------- life cycle */

void DestroyEntryRecord(char *memPtr) {
    QoEntry *entryPtr = (QoEntry *)memPtr;
    Kel_Free(entryPtr->string);
    if (entryPtr->textVarName != NULL) {
        // The trace has to go before the options are freed, because the variable's name is one of
        // them.
        Kel_UntraceVar(entryPtr->interp, entryPtr->textVarName, traceFlags, EntryTextVarProc,
                       (ClientData)entryPtr);
    }
    if (entryPtr->textGC != None) {
        Qo_FreeGC(entryPtr->display, entryPtr->textGC);
    }
    if (entryPtr->selTextGC != None) {
        Qo_FreeGC(entryPtr->display, entryPtr->selTextGC);
    }
    Kel_DeleteTimerHandler(entryPtr->insertBlinkHandler);
    if (entryPtr->displayString != entryPtr->string) {
        Kel_Free(entryPtr->displayString);
    }
    if (entryPtr->textLayout != NULL) {
        Qo_FreeTextLayout(entryPtr->textLayout);
    }
    // Freeing options such as colors and borders needs the window, which is why creation preserved
    // it; that hold is released only after this call.
    Qo_FreeConfigOptions((char *)entryPtr, entryPtr->optionTable, entryPtr->qowin);
    Kel_Release((ClientData)entryPtr->qowin);
    Kel_Free((char *)entryPtr);
}

void EntryEventProc(ClientData clientData, XEvent *eventPtr) {
    QoEntry *entryPtr = (QoEntry *)clientData;
    switch (eventPtr->type) {
    case Expose:
        EventuallyRedraw(entryPtr);
        entryPtr->flags |= BORDER_NEEDED;
        break;
    case ConfigureNotify:
        Kel_Preserve(clientData);
        // A new size changes which characters are visible, so the scroll bar must hear of it along
        // with the new layout.
        entryPtr->flags |= UPDATE_SCROLLBAR;
        EntryComputeGeometry(entryPtr);
        EventuallyRedraw(entryPtr);
        Kel_Release(clientData);
        break;
    case FocusIn:
    case FocusOut:
        // NotifyInferior means the focus moved between this window and a child of it, which is no
        // change for the entry.
        if (eventPtr->xfocus.detail != NotifyInferior) {
            EntryFocusProc(entryPtr, eventPtr->type == FocusIn);
        }
        break;
    case DestroyNotify:
        if (!(entryPtr->flags & ENTRY_DELETED)) {
            // The flag is set before the command is deleted: that calls EntryCmdDeletedProc, which
            // would otherwise destroy the window a second time.
            entryPtr->flags |= ENTRY_DELETED | VALIDATE_ABORT;
            Kel_DeleteCommandFromToken(entryPtr->interp, entryPtr->widgetCmd);
            if (entryPtr->flags & REDRAW_PENDING) {
                // A waiting redraw would be called with a record that may be freed by then.
                Kel_CancelIdleCall(DisplayEntryProc, clientData);
            }
            Kel_EventuallyFree(clientData, DestroyEntryRecord);
        }
        break;
    default:
        break;
    }
}

// The command can go first, for example when it is renamed to nothing. The window is then
// destroyed, and its DestroyNotify event does the clean-up.
void EntryCmdDeletedProc(ClientData clientData) {
    QoEntry *entryPtr = (QoEntry *)clientData;
    if (!(entryPtr->flags & ENTRY_DELETED)) {
        Qo_DestroyWindow(entryPtr->qowin);
    }
}

/* ---------------------------------------------------------------- widget command */

int EntryWidgetCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    // Kel_GetIndexFromObj returns the position in this list, so the enumeration below must keep
    // the same order.
    static const char *commandNames[] = {"bbox",      "cget",   "configure", "delete",
                                         "get",       "icursor", "index",    "insert",
                                         "scan",      "selection", "validate", "xview",
                                         NULL};
    enum { BBOX, CGET, CONFIGURE, DELETE, GET, ICURSOR, INDEX, INSERT, SCAN, SELECTION,
           VALIDATE, XVIEW };
    QoEntry *entryPtr = (QoEntry *)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }
    int cmdIndex;
    if (Kel_GetIndexFromObj(interp, objv[1], commandNames, "option", 0, &cmdIndex) != KEL_OK) {
        return KEL_ERROR;
    }
    // Scripts run by insert, delete, configure or validate may destroy the entry. Each case
    // therefore leaves by break, to reach the release at the end.
    Kel_Preserve(clientData);
    int result = KEL_OK;
    auto usage = [&](const char *text) {
        Kel_WrongNumArgs(interp, 2, objv, text);
        result = KEL_ERROR;
    };
    // Turns a word into an index and sets the result to an error if that fails; the target is then
    // left as it was. That is why icursor can pass the insertion position itself.
    auto index = [&](Kel_Obj *objPtr, int *indexPtr) {
        if (GetEntryIndex(interp, entryPtr, Kel_GetString(objPtr), indexPtr) != KEL_OK) {
            result = KEL_ERROR;
            return false;
        }
        return true;
    };
    int first, last;
    switch (cmdIndex) {
    case BBOX: {
        if (objc != 3) {
            usage("index");
            break;
        }
        if (!index(objv[2], &first)) {
            break;
        }
        // The end position has no character of its own, so the box of the last one is given.
        if (first == entryPtr->numChars && first > 0) {
            first--;
        }
        int x = 0, y = 0, w = 0, h = 0;
        Qo_CharBbox(entryPtr->textLayout, first, &x, &y, &w, &h);
        char buf[4 * 16 + 4];
        snprintf(buf, sizeof(buf), "%d %d %d %d", x + entryPtr->layoutX, y + entryPtr->layoutY,
                 w, h);
        Kel_SetResult(interp, buf, KEL_VOLATILE);
        break;
    }
    case CGET: {
        if (objc != 3) {
            usage("option");
            break;
        }
        Kel_Obj *objPtr = Qo_GetOptionValue(interp, (char *)entryPtr, entryPtr->optionTable,
                                            objv[2], entryPtr->qowin);
        if (objPtr == NULL) {
            result = KEL_ERROR;
        } else {
            Kel_SetObjResult(interp, objPtr);
        }
        break;
    }
    case CONFIGURE:
        // One option or none asks for information; more words are option and value pairs to set.
        if (objc <= 3) {
            Kel_Obj *objPtr = Qo_GetOptionInfo(interp, (char *)entryPtr, entryPtr->optionTable,
                                               objc == 3 ? objv[2] : NULL, entryPtr->qowin);
            if (objPtr == NULL) {
                result = KEL_ERROR;
            } else {
                Kel_SetObjResult(interp, objPtr);
            }
        } else {
            result = ConfigureEntry(interp, entryPtr, objc - 2, objv + 2);
        }
        break;
    case DELETE:
        if (objc < 3 || objc > 4) {
            usage("firstIndex ?lastIndex?");
            break;
        }
        if (!index(objv[2], &first)) {
            break;
        }
        if (objc == 3) {
            // With one index, a single character is deleted; at the end of the text DeleteChars
            // finds nothing to remove.
            last = first + 1;
        } else if (!index(objv[3], &last)) {
            break;
        }
        // A range that runs backward, or a disabled entry, changes nothing and is not an error.
        if (last >= first && entryPtr->state == STATE_NORMAL) {
            DeleteChars(entryPtr, first, last - first);
        }
        break;
    case GET:
        if (objc != 2) {
            usage(NULL);
            break;
        }
        Kel_SetResult(interp, entryPtr->string, KEL_VOLATILE);
        break;
    case ICURSOR:
        if (objc != 3) {
            usage("pos");
            break;
        }
        if (!index(objv[2], &entryPtr->insertPos)) {
            break;
        }
        EventuallyRedraw(entryPtr);
        break;
    case INDEX:
        if (objc != 3) {
            usage("string");
            break;
        }
        if (index(objv[2], &first)) {
            Kel_SetObjResult(interp, Kel_NewIntObj(first));
        }
        break;
    case INSERT:
        if (objc != 4) {
            usage("index text");
            break;
        }
        if (!index(objv[2], &first)) {
            break;
        }
        if (entryPtr->state == STATE_NORMAL) {
            InsertChars(entryPtr, first, Kel_GetString(objv[3]));
        }
        break;
    case SCAN: {
        if (objc != 4) {
            usage("mark|dragto x");
            break;
        }
        int x;
        if (Kel_GetIntFromObj(interp, objv[3], &x) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        const char *word = Kel_GetString(objv[2]);
        size_t length = strlen(word);
        if (length >= 1 && strncmp(word, "mark", length) == 0) {
            entryPtr->scanMarkX = x;
            entryPtr->scanMarkIndex = entryPtr->leftIndex;
        } else if (length >= 1 && strncmp(word, "dragto", length) == 0) {
            EntryScanTo(entryPtr, x);
        } else {
            Kel_AppendResult(interp, "bad scan option \"", word, "\": must be mark or dragto",
                             (char *)NULL);
            result = KEL_ERROR;
        }
        break;
    }
    case SELECTION: {
        static const char *selNames[] = {"adjust", "clear", "from", "present", "range", "to",
                                         NULL};
        enum { ADJUST, CLEAR, FROM, PRESENT, RANGE, TO };
        if (objc < 3) {
            usage("option ?index?");
            break;
        }
        int selIndex;
        if (Kel_GetIndexFromObj(interp, objv[2], selNames, "selection option", 0, &selIndex) !=
            KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        auto selUsage = [&](const char *text) {
            Kel_WrongNumArgs(interp, 3, objv, text);
            result = KEL_ERROR;
        };
        switch (selIndex) {
        case ADJUST:
            if (objc != 4) {
                selUsage("index");
                break;
            }
            if (!index(objv[3], &first)) {
                break;
            }
            if (entryPtr->selectFirst >= 0) {
                // The anchor becomes the end farther from the index, so the nearer one moves. For
                // 2 to 7 the halves are 4 and 5: index 3 moves the start, index 6 moves the end,
                // and at 4 or 5 the old anchor stays.
                int half1 = (entryPtr->selectFirst + entryPtr->selectLast) / 2;
                int half2 = (entryPtr->selectFirst + entryPtr->selectLast + 1) / 2;
                if (first < half1) {
                    entryPtr->selectAnchor = entryPtr->selectLast;
                } else if (first > half2) {
                    entryPtr->selectAnchor = entryPtr->selectFirst;
                }
            }
            EntrySelectTo(entryPtr, first);
            break;
        case CLEAR:
            if (objc != 3) {
                selUsage(NULL);
                break;
            }
            if (entryPtr->selectFirst >= 0) {
                entryPtr->selectFirst = entryPtr->selectLast = -1;
                EventuallyRedraw(entryPtr);
            }
            break;
        case FROM:
            if (objc != 4) {
                selUsage("index");
                break;
            }
            if (index(objv[3], &first)) {
                // Only the anchor is set; the present selection stays until "to" or "adjust" uses
                // it.
                entryPtr->selectAnchor = first;
            }
            break;
        case PRESENT:
            if (objc != 3) {
                selUsage(NULL);
                break;
            }
            Kel_SetObjResult(interp, Kel_NewBooleanObj(entryPtr->selectFirst >= 0));
            break;
        case RANGE:
            if (objc != 5) {
                selUsage("start end");
                break;
            }
            if (!index(objv[3], &first) || !index(objv[4], &last)) {
                break;
            }
            // A start at or after the end selects nothing, which is stored as -1 in both fields.
            if (first >= last) {
                entryPtr->selectFirst = entryPtr->selectLast = -1;
            } else {
                entryPtr->selectFirst = first;
                entryPtr->selectLast = last;
            }
            ClaimSelection(entryPtr);
            EventuallyRedraw(entryPtr);
            break;
        case TO:
            if (objc != 4) {
                selUsage("index");
                break;
            }
            if (index(objv[3], &first)) {
                EntrySelectTo(entryPtr, first);
            }
            break;
        }
        break;
    }
    case VALIDATE: {
        if (objc != 2) {
            usage(NULL);
            break;
        }
        int oldValidate = entryPtr->validate;
        // The command runs the validation whatever -validate says, so the setting is replaced for
        // the call.
        entryPtr->validate = VALIDATE_ALL;
        int code = EntryValidateChange(entryPtr, NULL, entryPtr->string, -1, VALIDATE_FORCED);
        // The old setting returns unless the validation itself turned it off; a failed or
        // disturbed script thus leaves validation off here too.
        if (!(entryPtr->flags & ENTRY_DELETED) && entryPtr->validate != VALIDATE_NONE) {
            entryPtr->validate = oldValidate;
        }
        Kel_SetObjResult(interp, Kel_NewBooleanObj(code == 0));
        break;
    }
    case XVIEW: {
        if (objc == 2) {
            double fractions[2];
            EntryVisibleRange(entryPtr, &fractions[0], &fractions[1]);
            char buf[2 * KEL_DOUBLE_SPACE + 4];
            snprintf(buf, sizeof(buf), "%g %g", fractions[0], fractions[1]);
            Kel_SetResult(interp, buf, KEL_VOLATILE);
            break;
        }
        long long newLeft;
        if (objc == 3) {
            if (!index(objv[2], &first)) {
                break;
            }
            newLeft = first;
        } else {
            double fraction;
            int count;
            switch (Qo_GetScrollInfoObj(interp, objc, objv, &fraction, &count)) {
            case QO_SCROLL_MOVETO:
                /* A fraction outside 0..1 (or not a number) names an end of the text. */
                if (!(fraction > 0.0)) {
                    fraction = 0.0;
                } else if (fraction > 1.0) {
                    fraction = 1.0;
                }
                // Rounds to the nearest character: 0.25 of 10 characters is 2.5, which gives 3.
                newLeft = (long long)(fraction * entryPtr->numChars + 0.5);
                break;
            case QO_SCROLL_PAGES: {
                // A page is the number of average characters that fit, less two, so some of the
                // old text stays in view. With width 126, inset 3 and avgWidth 6 it is 20 - 2 =
                // 18. A narrow entry still moves by at least one.
                int page = (Qo_Width(entryPtr->qowin) - 2 * entryPtr->inset) /
                               entryPtr->avgWidth -
                           2;
                newLeft = entryPtr->leftIndex + (long long)count * (page < 1 ? 1 : page);
                break;
            }
            case QO_SCROLL_UNITS:
                newLeft = (long long)entryPtr->leftIndex + count;
                break;
            default:
                result = KEL_ERROR;
                newLeft = 0;
                break;
            }
            // This break leaves the whole xview case, so a bad scroll request doesn't move the
            // view.
            if (result != KEL_OK) {
                break;
            }
        }
        SetLeftIndex(entryPtr, newLeft);
        break;
    }
    }
    Kel_Release(clientData);
    return result;
}

} // namespace

// Creates an entry: the window, the record with its default values, the handlers, then the
// options. The result is the path name.
extern "C" int Qo_EntryObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                              Kel_Obj *const objv[]) {
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "pathName ?options?");
        return KEL_ERROR;
    }
    Qo_OptionTable optionTable = (Qo_OptionTable)clientData;
    // The option table is built by the first call and stored as the command's client data, so
    // later calls under that name receive it and don't build it again.
    if (optionTable == NULL) {
        optionTable = Qo_CreateOptionTable(interp, optionSpecs);
        Kel_CommandInfo info;
        const char *cmdName = Kel_GetString(objv[0]);
        if (Kel_GetCommandInfo(interp, cmdName, &info)) {
            info.objClientData = (ClientData)optionTable;
            Kel_SetCommandInfo(interp, cmdName, &info);
        }
    }
    Qo_Window mainWin = Qo_MainWindow(interp);
    if (mainWin == NULL) {
        return KEL_ERROR;
    }
    Qo_Window qowin = Qo_CreateWindowFromPath(interp, mainWin, Kel_GetString(objv[1]), NULL);
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    QoEntry *entryPtr = (QoEntry *)Kel_Alloc(sizeof(QoEntry));
    // Zeroed pointers mark what isn't there yet, such as the layout and the timer, and the
    // clean-up code tests for them. The fields whose empty value isn't zero are set below.
    memset(entryPtr, 0, sizeof(*entryPtr));
    entryPtr->qowin = qowin;
    entryPtr->display = Qo_Display(qowin);
    entryPtr->interp = interp;
    entryPtr->widgetCmd = Kel_CreateObjCommand(interp, Qo_PathName(qowin), EntryWidgetCmd,
                                               (ClientData)entryPtr, EntryCmdDeletedProc);
    entryPtr->optionTable = optionTable;
    // The text must exist before the options are set, because ConfigureEntry compares it with the
    // variable's value.
    entryPtr->string = CopyString("", 0);
    entryPtr->selectFirst = -1;
    entryPtr->selectLast = -1;
    entryPtr->cursor = None;
    entryPtr->exportSelection = 1;
    entryPtr->state = STATE_NORMAL;
    entryPtr->displayString = entryPtr->string;
    entryPtr->inset = 1;
    entryPtr->textGC = None;
    entryPtr->selTextGC = None;
    entryPtr->avgWidth = 1;
    entryPtr->validate = VALIDATE_NONE;
    // Released by DestroyEntryRecord, which still needs the window to free the options.
    Kel_Preserve((ClientData)qowin);
    Qo_SetClass(qowin, "Entry");
    QoSetClassProcs(qowin, &entryClass, (ClientData)entryPtr);
    // Registered before the options are read, so that destroying the window after a bad option
    // reaches EntryEventProc and frees the record.
    Qo_CreateEventHandler(qowin, ExposureMask | StructureNotifyMask | FocusChangeMask,
                          EntryEventProc, (ClientData)entryPtr);
    Qo_CreateSelHandler(qowin, XA_PRIMARY, XA_STRING, EntrySelectionFetchProc,
                        (ClientData)entryPtr, XA_STRING);
    // Configuration may run a validation script that destroys the window. The record must remain
    // until the flag has been tested.
    Kel_Preserve((ClientData)entryPtr);
    if (Qo_InitOptions(interp, (char *)entryPtr, optionTable, qowin) != KEL_OK ||
        ConfigureEntry(interp, entryPtr, objc - 2, objv + 2) != KEL_OK) {
        // A script may already have destroyed the window; otherwise it goes here, and the record
        // follows with the release below.
        if (!(entryPtr->flags & ENTRY_DELETED)) {
            Qo_DestroyWindow(qowin);
        }
        Kel_Release((ClientData)entryPtr);
        return KEL_ERROR;
    }
    /* A validation script may have destroyed the window already: the name comes from the
     * words given. */
    Kel_SetObjResult(interp, objv[1]);
    Kel_Release((ClientData)entryPtr);
    return KEL_OK;
}
