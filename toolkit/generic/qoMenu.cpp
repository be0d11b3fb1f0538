/* Menus: the option tables, the `menu` command and the widget command, entry indices, entry
 * creation, configuration, variables and invocation. */
#include "qoMenu.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// Byte offsets into the records, as the option tables below need them. A row gives two offsets:
// one for the slot that keeps the option's value object and one for the slot that keeps the parsed
// value, with -1 where that form is not stored.
#define MOFF(field) ((int)offsetof(QoMenu, field))
#define EOFF(field) ((int)offsetof(QoMenuEntry, field))

extern "C" {

// The position of a word is the number stored in an entry's `state`, which is compared with
// constants such as QO_ENTRY_DISABLED. The order here must therefore match those constants.
const char *qoMenuStateStrings[] = {"active", "normal", "disabled", NULL};

}

namespace {

// MenuCmd compares a position in this list with QO_MENUBAR, so the order is tied to the menu type
// constants.
const char *menuTypeStrings[] = {"normal", "tearoff", "menubar", NULL};
// A word's position is used directly as the entry's type and as the index into entryOptionTables:
// "radiobutton" is 3 in both. Tear-off entries have no word here, so `add` and `insert` cannot
// create one and the `type` subcommand names them separately.
const char *menuEntryTypeStrings[] = {"cascade", "checkbutton", "command", "radiobutton",
                                      "separator", NULL};

// Closes each option table; the scan of a table has no other way to know where its rows stop.
#define ENTRY_END {QO_OPTION_END, NULL, NULL, NULL, NULL, 0, 0, 0, NULL, 0}

/* The rows every entry kind but separators and tear-offs shares, at the end of its table. */
#define COMMAND_ROWS                                                                           \
    {QO_OPTION_BORDER, "-activebackground", NULL, NULL, NULL, EOFF(activeBorderPtr), -1,       \
     QO_OPTION_NULL_OK, NULL, 0},                                                              \
        {QO_OPTION_COLOR, "-activeforeground", NULL, NULL, NULL, EOFF(activeFgPtr), -1,        \
         QO_OPTION_NULL_OK, NULL, 0},                                                          \
        {QO_OPTION_STRING, "-accelerator", NULL, NULL, NULL, EOFF(accelPtr), -1,               \
         QO_OPTION_NULL_OK, NULL, 0},                                                          \
        {QO_OPTION_BORDER, "-background", NULL, NULL, NULL, EOFF(borderPtr), -1,               \
         QO_OPTION_NULL_OK, NULL, 0},                                                          \
        {QO_OPTION_BITMAP, "-bitmap", NULL, NULL, NULL, EOFF(bitmapPtr), -1,                   \
         QO_OPTION_NULL_OK, NULL, 0},                                                          \
        {QO_OPTION_BOOLEAN, "-columnbreak", NULL, NULL, "0", -1, EOFF(columnBreak), 0, NULL,   \
         0},                                                                                   \
        {QO_OPTION_STRING, "-command", NULL, NULL, NULL, EOFF(commandPtr), -1,                 \
         QO_OPTION_NULL_OK, NULL, 0},                                                          \
        {QO_OPTION_FONT, "-font", NULL, NULL, NULL, EOFF(fontPtr), -1, QO_OPTION_NULL_OK,      \
         NULL, 0},                                                                             \
        {QO_OPTION_COLOR, "-foreground", NULL, NULL, NULL, EOFF(fgPtr), -1,                    \
         QO_OPTION_NULL_OK, NULL, 0},                                                          \
        {QO_OPTION_BOOLEAN, "-hidemargin", NULL, NULL, "0", -1, EOFF(hideMargin), 0, NULL,     \
         0},                                                                                   \
        {QO_OPTION_STRING, "-image", NULL, NULL, NULL, EOFF(imagePtr), -1, QO_OPTION_NULL_OK,  \
         NULL, 0},                                                                             \
        {QO_OPTION_STRING, "-label", NULL, NULL, NULL, EOFF(labelPtr), -1, 0, NULL, 0},        \
        {QO_OPTION_STRING_TABLE, "-state", NULL, NULL, "normal", -1, EOFF(state), 0,           \
         (ClientData)qoMenuStateStrings, 0},                                                   \
        {QO_OPTION_INT, "-underline", NULL, NULL, "-1", -1, EOFF(underline), 0, NULL, 0}

} // namespace

extern "C" {

// The table for plain command entries, which have the shared rows and nothing of their own.
const Qo_OptionSpec qoBasicMenuEntryConfigSpecs[] = {COMMAND_ROWS, ENTRY_END};

// Without -variable the slot stays NULL here and PostProcessEntry later fills it with a copy of
// the label. The on and off values default to "1" and "0", so a check button labelled "Wrap" with
// no other options toggles the global variable Wrap between those two.
const Qo_OptionSpec qoCheckButtonEntryConfigSpecs[] = {
    {QO_OPTION_BOOLEAN, "-indicatoron", NULL, NULL, "1", -1, EOFF(indicatorOn), 0, NULL, 0},
    {QO_OPTION_STRING, "-offvalue", NULL, NULL, "0", EOFF(offValuePtr), -1, 0, NULL, 0},
    {QO_OPTION_STRING, "-onvalue", NULL, NULL, "1", EOFF(onValuePtr), -1, 0, NULL, 0},
    {QO_OPTION_COLOR, "-selectcolor", NULL, NULL, NULL, EOFF(indicatorFgPtr), -1,
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_STRING, "-selectimage", NULL, NULL, NULL, EOFF(selectImagePtr), -1,
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_STRING, "-variable", NULL, NULL, NULL, EOFF(namePtr), -1, QO_OPTION_NULL_OK,
     NULL, 0},
    COMMAND_ROWS,
    ENTRY_END};

// The defaults are the reverse of a check button's: -variable has one, -value has none and falls
// back to the label. Radio buttons that name no variable all share selectedButton and so act as
// one group, each standing for its own label.
const Qo_OptionSpec qoRadioButtonEntryConfigSpecs[] = {
    {QO_OPTION_BOOLEAN, "-indicatoron", NULL, NULL, "1", -1, EOFF(indicatorOn), 0, NULL, 0},
    {QO_OPTION_COLOR, "-selectcolor", NULL, NULL, NULL, EOFF(indicatorFgPtr), -1,
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_STRING, "-selectimage", NULL, NULL, NULL, EOFF(selectImagePtr), -1,
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_STRING, "-value", NULL, NULL, NULL, EOFF(onValuePtr), -1, QO_OPTION_NULL_OK,
     NULL, 0},
    {QO_OPTION_STRING, "-variable", NULL, NULL, "selectedButton", EOFF(namePtr), -1, 0, NULL,
     0},
    COMMAND_ROWS,
    ENTRY_END};

// The submenu's path goes into `namePtr`, the same field that holds the variable name in check and
// radio buttons. Code that reads the field must look at the entry's type first.
const Qo_OptionSpec qoCascadeEntryConfigSpecs[] = {
    {QO_OPTION_STRING, "-menu", NULL, NULL, NULL, EOFF(namePtr), -1, QO_OPTION_NULL_OK, NULL,
     0},
    COMMAND_ROWS,
    ENTRY_END};

// There is no -state or -underline row, so separators keep the values QoMenuNewEntry puts in those
// fields before the options are initialised.
const Qo_OptionSpec qoSeparatorEntryConfigSpecs[] = {
    {QO_OPTION_BORDER, "-background", NULL, NULL, NULL, EOFF(borderPtr), -1, QO_OPTION_NULL_OK,
     NULL, 0},
    ENTRY_END};

// With -state a tear-off entry can be disabled, and QoInvokeMenu then ignores it like other
// disabled entries.
const Qo_OptionSpec qoTearoffEntryConfigSpecs[] = {
    {QO_OPTION_BORDER, "-background", NULL, NULL, NULL, EOFF(borderPtr), -1, QO_OPTION_NULL_OK,
     NULL, 0},
    {QO_OPTION_STRING_TABLE, "-state", NULL, NULL, "normal", -1, EOFF(state), 0,
     (ClientData)qoMenuStateStrings, 0},
    ENTRY_END};

// Options of the menu itself, as opposed to its entries. Unlike the entry rows, these carry
// database names and classes, so defaults can come from the option database. Synonym rows store
// nothing: they name the real option in the client data, as -bd does with -borderwidth. A new menu
// has -tearoff on unless told otherwise.
const Qo_OptionSpec qoMenuConfigSpecs[] = {
    {QO_OPTION_BORDER, "-activebackground", "activeBackground", "Foreground", "SystemHighlight",
     MOFF(activeBorderPtr), -1, 0, (ClientData) "Black", 0},
    {QO_OPTION_PIXELS, "-activeborderwidth", "activeBorderWidth", "BorderWidth", "0",
     MOFF(activeBorderWidthPtr), -1, 0, NULL, 0},
    {QO_OPTION_COLOR, "-activeforeground", "activeForeground", "Background",
     "SystemHighlightText", MOFF(activeFgPtr), -1, 0, (ClientData) "White", 0},
    {QO_OPTION_BORDER, "-background", "background", "Background", "SystemMenu", MOFF(borderPtr),
     -1, 0, (ClientData) "White", 0},
    {QO_OPTION_SYNONYM, "-bd", NULL, NULL, NULL, 0, -1, 0, (ClientData) "-borderwidth", 0},
    {QO_OPTION_SYNONYM, "-bg", NULL, NULL, NULL, 0, -1, 0, (ClientData) "-background", 0},
    {QO_OPTION_PIXELS, "-borderwidth", "borderWidth", "BorderWidth", "0", MOFF(borderWidthPtr),
     -1, 0, NULL, 0},
    {QO_OPTION_CURSOR, "-cursor", "cursor", "Cursor", "arrow", MOFF(cursorPtr), -1,
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_COLOR, "-disabledforeground", "disabledForeground", "DisabledForeground",
     "SystemDisabledText", MOFF(disabledFgPtr), -1, QO_OPTION_NULL_OK, (ClientData) "", 0},
    {QO_OPTION_SYNONYM, "-fg", NULL, NULL, NULL, 0, -1, 0, (ClientData) "-foreground", 0},
    {QO_OPTION_FONT, "-font", "font", "Font", "WarpSans 9 normal", MOFF(fontPtr), -1, 0, NULL,
     0},
    {QO_OPTION_COLOR, "-foreground", "foreground", "Foreground", "SystemMenuText", MOFF(fgPtr),
     -1, 0, NULL, 0},
    {QO_OPTION_STRING, "-postcommand", "postCommand", "Command", "", MOFF(postCommandPtr), -1,
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_RELIEF, "-relief", "relief", "Relief", "flat", MOFF(reliefPtr), -1, 0, NULL, 0},
    {QO_OPTION_COLOR, "-selectcolor", "selectColor", "Background", "SystemMenuText",
     MOFF(indicatorFgPtr), -1, 0, (ClientData) "Black", 0},
    {QO_OPTION_STRING, "-takefocus", "takeFocus", "TakeFocus", "0", MOFF(takeFocusPtr), -1,
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_BOOLEAN, "-tearoff", "tearOff", "TearOff", "1", -1, MOFF(tearoff), 0, NULL, 0},
    {QO_OPTION_STRING, "-tearoffcommand", "tearOffCommand", "TearOffCommand", NULL,
     MOFF(tearoffCommandPtr), -1, QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_STRING, "-title", "title", "Title", "", MOFF(titlePtr), -1, QO_OPTION_NULL_OK,
     NULL, 0},
    {QO_OPTION_STRING_TABLE, "-type", "type", "Type", "normal", MOFF(menuTypePtr), -1,
     QO_OPTION_NULL_OK, (ClientData)menuTypeStrings, 0},
    ENTRY_END};

} // extern "C"

namespace {

// Setting and removing a trace must use the same flags, procedure and client data, or the removal
// finds no match and the trace outlives its entry. Keeping the flags in one constant ensures the
// first of these.
const int traceFlags = KEL_GLOBAL_ONLY | KEL_TRACE_WRITES | KEL_TRACE_UNSETS;

const char *MenuVarProc(ClientData clientData, Kel_Interp *interp, const char *name1,
                        const char *name2, int flags);
int MenuWidgetObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                     Kel_Obj *const objv[]);

// Compares by byte length and content, so values with embedded zero bytes work and "1" differs
// from "01". A NULL object counts as an empty string, which lets a missing variable match an empty
// on-value.
bool ObjEquals(Kel_Obj *a, Kel_Obj *b) {
    int la = 0, lb = 0;
    const char *sa = a != NULL ? Kel_GetStringFromObj(a, &la) : "";
    const char *sb = b != NULL ? Kel_GetStringFromObj(b, &lb) : "";
    return la == lb && memcmp(sa, sb, (size_t)la) == 0;
}

bool IsCheckOrRadio(const QoMenuEntry *mePtr) {
    return mePtr->type == QO_CHECK_BUTTON_ENTRY || mePtr->type == QO_RADIO_BUTTON_ENTRY;
}

// Works from the current `namePtr`, so it must run before that field is changed or released;
// afterwards the old variable's name is no longer known.
void UntraceEntry(QoMenuEntry *mePtr) {
    if (IsCheckOrRadio(mePtr) && mePtr->namePtr != NULL) {
        Kel_UntraceVar(mePtr->menuPtr->interp, Kel_GetString(mePtr->namePtr), traceFlags,
                       MenuVarProc, (ClientData)mePtr);
    }
}

// The entry itself is the client data, which means the trace must be removed before the entry's
// memory goes. Entries that have no variable are skipped here and in UntraceEntry alike.
void TraceEntry(QoMenuEntry *mePtr) {
    if (IsCheckOrRadio(mePtr) && mePtr->namePtr != NULL) {
        Kel_TraceVar(mePtr->menuPtr->interp, Kel_GetString(mePtr->namePtr), traceFlags,
                     MenuVarProc, (ClientData)mePtr);
    }
}

/* Parses "y" or "x,y" after an "@" (C notation integers); false when malformed. */
bool ParseAtPoint(const char *text, bool *hasX, int *x, int *y) {
    char *end;
    // strtol reports a value out of range through errno alone and does not clear it on success, so
    // it is zeroed beforehand. The one reset covers both calls, as the first has to leave it at 0
    // to get further.
    errno = 0;
    long first = strtol(text, &end, 0);
    if (end == text || errno != 0) {
        return false;
    }
    // A single number is the y coordinate: "5" gives y 5 and no x, whereas "10,0x20" gives x 10
    // and y 32.
    if (*end == '\0') {
        *hasX = false;
        *y = (int)first;
        return true;
    }
    if (*end != ',') {
        return false;
    }
    // The second number must exist and reach the end of the text, so "10," and "10,20z" are
    // refused. The outputs are then left as they were, and QoGetMenuIndex goes on to try the whole
    // string as a label pattern.
    const char *rest = end + 1;
    long second = strtol(rest, &end, 0);
    if (end == rest || *end != '\0' || errno != 0) {
        return false;
    }
    *hasX = true;
    *x = (int)first;
    *y = (int)second;
    return true;
}

// Yields 0 for a missing object, a window that is gone, or a value that does not parse. Passing no
// interpreter keeps a parse failure from leaving an error message.
int PixelsOf(QoMenu *menuPtr, Kel_Obj *objPtr) {
    int pixels = 0;
    if (objPtr != NULL && menuPtr->qowin != NULL) {
        Qo_GetPixelsFromObj(NULL, menuPtr->qowin, objPtr, &pixels);
    }
    return pixels;
}

/* ---------------------------------------------------------------- entries */

void DestroyMenuEntryNow(QoMenuEntry *mePtr) {
    QoMenu *menuPtr = mePtr->menuPtr;
    if (menuPtr->postedCascade == mePtr) {
        /* The cascade that goes must not stay posted. */
        QoPostSubmenu(menuPtr->interp, menuPtr, NULL);
    }
    if (mePtr->type == QO_CASCADE_ENTRY) {
        QoUnhookCascadeEntry(mePtr);
    }
    if (mePtr->image != NULL) {
        Qo_FreeImage(mePtr->image);
        mePtr->image = NULL;
    }
    if (mePtr->selectImage != NULL) {
        Qo_FreeImage(mePtr->selectImage);
        mePtr->selectImage = NULL;
    }
    // Must come before Qo_FreeConfigOptions, which releases the variable name that the trace is
    // looked up by.
    UntraceEntry(mePtr);
    QopDestroyMenuEntry(mePtr);
    QoMenuEntryFreeDrawOptions(mePtr);
    Qo_FreeConfigOptions((char *)mePtr, mePtr->optionTable, menuPtr->qowin);
    Kel_Free((char *)mePtr);
}

/* A label or on-value that was never given takes a copy of the label. */
void DefaultFromLabel(QoMenuEntry *mePtr, Kel_Obj **slotPtr) {
    if (*slotPtr == NULL && mePtr->labelPtr != NULL) {
        *slotPtr = Kel_DuplicateObj(mePtr->labelPtr);
        // The slot owns a reference just as if the option had been given, and Qo_FreeConfigOptions
        // later drops it in the same way.
        Kel_IncrRefCount(*slotPtr);
    }
}

// Derives everything that depends on option values: cached lengths, the link to a submenu, images,
// and the selected state with its trace. QoConfigureMenuEntry calls it after each change, and once
// more after restoring old options, so it must cope with fields that are already filled. The trace
// is expected to be off on entry. An error returns before the trace is set.
int PostProcessEntry(QoMenuEntry *mePtr) {
    QoMenu *menuPtr = mePtr->menuPtr;
    Kel_Interp *interp = menuPtr->interp;
    mePtr->labelLength = 0;
    if (mePtr->labelPtr != NULL) {
        Kel_GetStringFromObj(mePtr->labelPtr, &mePtr->labelLength);
    }
    mePtr->accelLength = 0;
    if (mePtr->accelPtr != NULL) {
        Kel_GetStringFromObj(mePtr->accelPtr, &mePtr->accelLength);
    }
    if (mePtr->type == QO_CASCADE_ENTRY && mePtr->namePtr != NULL) {
        const char *name = Kel_GetString(mePtr->namePtr);
        // The reference record is kept in a hash table under the submenu's path, so the old name
        // is read back from its key. An unchanged name keeps the existing link; a changed one is
        // unhooked, and the test below then links the entry to the new record.
        if (mePtr->childMenuRefPtr != NULL) {
            const char *oldName = (const char *)Kel_GetHashKey(QoGetMenuHashTable(interp),
                                                               mePtr->childMenuRefPtr->hashEntryPtr);
            if (strcmp(oldName, name) != 0) {
                QoUnhookCascadeEntry(mePtr);
            }
        }
        if (mePtr->childMenuRefPtr == NULL) {
            // A record is made even if no menu with that path exists yet. The entry waits in its
            // list, and MenuCmd finds it there once the menu is created.
            QoMenuReferences *refPtr = QoCreateMenuReferences(interp, name);
            mePtr->childMenuRefPtr = refPtr;
            bool present = false;
            // Adding an entry that is already in the list would make the chain point back at
            // itself and loop forever.
            for (QoMenuEntry *p = refPtr->parentEntryPtr; p != NULL; p = p->nextCascadePtr) {
                if (p == mePtr) {
                    present = true;
                    break;
                }
            }
            if (!present) {
                mePtr->nextCascadePtr = refPtr->parentEntryPtr;
                refPtr->parentEntryPtr = mePtr;
            }
        }
    } else if (mePtr->type == QO_CASCADE_ENTRY && mePtr->childMenuRefPtr != NULL) {
        QoUnhookCascadeEntry(mePtr);
    }
    if (QoMenuConfigureEntryDrawOptions(mePtr, mePtr->index) != KEL_OK ||
        QopConfigureMenuEntry(mePtr) != KEL_OK) {
        return KEL_ERROR;
    }
    struct {
        Kel_Obj *namePtr;
        Qo_Image *imagePtr;
        Qo_ImageChangedProc *proc;
    } images[] = {{mePtr->imagePtr, &mePtr->image, QoMenuImageProc},
                  {mePtr->selectImagePtr, &mePtr->selectImage, QoMenuSelectImageProc}};
    // The new image is obtained before the old one is freed. If the name is unknown the old image
    // stays in place, and if both names are the same the image never loses its last user in
    // between.
    for (auto &im : images) {
        Qo_Image image = NULL;
        if (im.namePtr != NULL) {
            image = Qo_GetImage(interp, menuPtr->qowin, Kel_GetString(im.namePtr), im.proc,
                                (ClientData)mePtr);
            if (image == NULL) {
                return KEL_ERROR;
            }
        }
        if (*im.imagePtr != NULL) {
            Qo_FreeImage(*im.imagePtr);
        }
        *im.imagePtr = image;
    }
    if (IsCheckOrRadio(mePtr)) {
        DefaultFromLabel(mePtr, &mePtr->namePtr);
        DefaultFromLabel(mePtr, &mePtr->onValuePtr);
        // The flag is worked out afresh from the variable, since the name, the on-value or the
        // variable's contents may have changed while no trace was set.
        mePtr->entryFlags &= ~QO_ENTRY_SELECTED;
        if (mePtr->namePtr != NULL) {
            Kel_Obj *valuePtr = Kel_ObjGetVar2(interp, mePtr->namePtr, NULL, KEL_GLOBAL_ONLY);
            if (valuePtr != NULL) {
                if (mePtr->onValuePtr != NULL && ObjEquals(valuePtr, mePtr->onValuePtr)) {
                    mePtr->entryFlags |= QO_ENTRY_SELECTED;
                }
            } else {
                Kel_Obj *initPtr = mePtr->type == QO_CHECK_BUTTON_ENTRY && mePtr->offValuePtr != NULL
                                       ? mePtr->offValuePtr
                                       : Kel_NewObj();
                // Holding a reference across the call frees a new object if the variable could not
                // be set, and leaves a shared off-value with its old count.
                Kel_IncrRefCount(initPtr);
                Kel_ObjSetVar2(interp, mePtr->namePtr, NULL, initPtr, KEL_GLOBAL_ONLY);
                Kel_DecrRefCount(initPtr);
            }
            // Set after the variable may have been initialised above, so the entry is not called
            // back for its own write. Other entries on the same variable do see that write.
            TraceEntry(mePtr);
        }
    }
    return KEL_OK;
}

/* Removes the entries first..last from one instance. */
void DeleteInstanceEntries(QoMenu *menuPtr, int first, int last) {
    int count = last + 1 - first;
    for (int i = last; i >= first; i--) {
        // An entry that some caller has preserved, such as one in the middle of QoInvokeMenu, is
        // destroyed when that caller releases it.
        Kel_EventuallyFree((ClientData)menuPtr->entries[i], QoMenuDestroyEntry);
    }
    // Entries behind the gap move down and get their new index. Deleting 1..2 of five entries
    // moves those at 3 and 4 to 1 and 2.
    for (int i = last + 1; i < menuPtr->numEntries; i++) {
        menuPtr->entries[i - count] = menuPtr->entries[i];
        menuPtr->entries[i - count]->index = i - count;
    }
    menuPtr->numEntries -= count;
    // An empty menu has a NULL array, and QoMenuNewEntry relies on that when it decides whether
    // there is an old array to free.
    if (menuPtr->numEntries == 0) {
        Kel_Free((char *)menuPtr->entries);
        menuPtr->entries = NULL;
    }
    // The active index follows its entry. After deleting 1..2, an active entry 4 becomes 2, an
    // active entry 2 becomes -1 for none, and an active entry 0 is unaffected.
    if (menuPtr->active >= first && menuPtr->active <= last) {
        menuPtr->active = -1;
    } else if (menuPtr->active > last) {
        menuPtr->active -= count;
    }
    QoEventuallyRecomputeMenu(menuPtr);
}

// A menu and its clones form a chain that starts at the master, and a deletion applies to all of
// them. Instances can differ in length, so the end of the range is clipped for each one and an
// instance too short to reach `first` is skipped.
void DeleteMenuEntries(QoMenu *menuPtr, int first, int last) {
    for (QoMenu *p = menuPtr->masterMenuPtr; p != NULL; p = p->nextInstancePtr) {
        if (first < p->numEntries) {
            DeleteInstanceEntries(p, first, last < p->numEntries ? last : p->numEntries - 1);
        }
    }
}

/* A cascade added to another instance than the one the command ran on gets its own clone of
 * the submenu. */
int CloneCascadeForInstance(Kel_Interp *interp, QoMenu *instancePtr, QoMenuEntry *mePtr);

// Serves both `add`, with no index object, and `insert`. The entry is created and configured in
// each instance in turn, starting from the master, so that clones stay in step. `objv` starts at
// the type word, followed by the options.
int MenuAddOrInsert(Kel_Interp *interp, QoMenu *menuPtr, Kel_Obj *indexPtr, int objc,
                    Kel_Obj *const objv[]) {
    int index;
    if (indexPtr != NULL) {
        // Here "end" may mean the position after the last entry, which is a valid place to insert
        // although no entry is there.
        if (QoGetMenuIndex(interp, menuPtr, indexPtr, 1, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        if (index < 0) {
            Kel_AppendResult(interp, "bad index \"", Kel_GetString(indexPtr), "\"", (char *)NULL);
            return KEL_ERROR;
        }
    } else {
        index = menuPtr->numEntries;
    }
    // The tear-off entry must remain first, so an insertion at 0 goes to position 1.
    if (menuPtr->tearoff && index == 0) {
        index = 1;
    }
    if (objc < 1) {
        Kel_WrongNumArgs(interp, 1, objv - 1, NULL);
        return KEL_ERROR;
    }
    int type;
    if (Kel_GetIndexFromObj(interp, objv[0], menuEntryTypeStrings, "menu entry type", 0, &type) !=
        KEL_OK) {
        return KEL_ERROR;
    }
    for (QoMenu *p = menuPtr->masterMenuPtr; p != NULL; p = p->nextInstancePtr) {
        // A shorter instance gets the entry at its end; with index 5 and three entries the new one
        // lands at 3.
        int at = index <= p->numEntries ? index : p->numEntries;
        QoMenuEntry *mePtr = QoMenuNewEntry(p, at, type);
        if (mePtr == NULL || QoConfigureMenuEntry(mePtr, objc - 1, objv + 1) != KEL_OK) {
            if (mePtr == NULL) {
                Kel_SetResult(interp, (char *)"couldn't create menu entry", KEL_STATIC);
            } else {
                /* Keep the message while the new entry goes from every instance that got it. */
                Kel_Obj *errPtr = Kel_GetObjResult(interp);
                Kel_IncrRefCount(errPtr);
                for (QoMenu *q = menuPtr->masterMenuPtr; q != NULL; q = q->nextInstancePtr) {
                    // Finds the same spot as `at` above. The count now includes the new entry, so
                    // in a menu that had three entries an index of 5 becomes 3.
                    int i = index <= q->numEntries - 1 ? index : q->numEntries - 1;
                    if (i >= 0) {
                        DeleteInstanceEntries(q, i, i);
                    }
                    // Instances after `p` have not received the entry yet, and deleting from them
                    // would remove an older one.
                    if (q == p) {
                        break;
                    }
                }
                Kel_SetObjResult(interp, errPtr);
                Kel_DecrRefCount(errPtr);
            }
            return KEL_ERROR;
        }
        // The instance the command ran on keeps the submenu it was given. The others need separate
        // copies, as each menu on screen posts its own submenu.
        if (type == QO_CASCADE_ENTRY && p != menuPtr && mePtr->namePtr != NULL) {
            CloneCascadeForInstance(interp, p, mePtr);
        }
    }
    return KEL_OK;
}

// Layout is brought up to date first because the `y` fields are filled by it. An index that
// resolves to no entry reports 0.
int MenuDoYPosition(Kel_Interp *interp, QoMenu *menuPtr, Kel_Obj *objPtr) {
    QoRecomputeMenu(menuPtr);
    int index;
    if (QoGetMenuIndex(interp, menuPtr, objPtr, 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    Kel_ResetResult(interp);
    Kel_SetObjResult(interp, Kel_NewIntObj(index < 0 ? 0 : menuPtr->entries[index]->y));
    return KEL_OK;
}

// Builds a menu in stages: window, zeroed record, widget command, default options, platform menu,
// event handler, then the caller's options. The stage reached decides how a failure is undone. At
// the end, entries and toplevels that already refer to this path are connected.
int MenuCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    QoMenuOptionTables *tablesPtr = (QoMenuOptionTables *)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "pathName ?options?");
        return KEL_ERROR;
    }
    QoMenuInit();
    bool toplevel = true;
    // Whether the window is a toplevel must be settled before it is created, which is before
    // options are parsed, so the words are searched for -type in advance. An abbreviation of at
    // least two characters is accepted, and the first hit ends the search.
    for (int i = 2; i < objc - 1; i++) {
        int length;
        const char *word = Kel_GetStringFromObj(objv[i], &length);
        if (length >= 2 && strncmp(word, "-type", (size_t)length) == 0) {
            int t;
            // With no interpreter a bad type leaves no message here; QoConfigureMenu parses the
            // same words later and reports it.
            if (Kel_GetIndexFromObj(NULL, objv[i + 1], menuTypeStrings, NULL, 0, &t) == KEL_OK &&
                t == QO_MENUBAR) {
                toplevel = false;
            }
            break;
        }
    }
    Qo_Window mainWin = Qo_MainWindow(interp);
    if (mainWin == NULL) {
        return KEL_ERROR;
    }
    // An empty screen name asks for a toplevel on the parent's screen, while NULL asks for an
    // ordinary child window, which is what a menubar needs.
    Qo_Window qowin = Qo_CreateWindowFromPath(interp, mainWin, Kel_GetString(objv[1]),
                                              toplevel ? "" : NULL);
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    QoMenu *menuPtr = (QoMenu *)Kel_Alloc(sizeof(QoMenu));
    // Option slots and pointers must start as NULL, because both the option code and the undo path
    // treat what they find there as owned values.
    memset(menuPtr, 0, sizeof(QoMenu));
    menuPtr->qowin = qowin;
    menuPtr->display = Qo_Display(qowin);
    menuPtr->interp = interp;
    menuPtr->widgetCmd = Kel_CreateObjCommand(interp, Qo_PathName(qowin), MenuWidgetObjCmd,
                                              (ClientData)menuPtr, QoMenuCmdDeletedProc);
    menuPtr->active = -1;
    menuPtr->menuType = QO_UNKNOWN_MENU;
    // A menu starts as its own master with no further instances, so loops over the instance chain
    // also work for a menu that was never cloned.
    menuPtr->masterMenuPtr = menuPtr;
    menuPtr->optionTablesPtr = tablesPtr;
    QoMenuInitializeDrawingFields(menuPtr);
    Qo_SetClass(qowin, "Menu");
    QoSetClassProcs(qowin, &qoMenuClass, (ClientData)menuPtr);
    /* Before the event handler exists the record goes here; the widget command must not
     * destroy the window a second time. */
    auto undo = [&](QoMenuReferences *refPtr) {
        if (refPtr != NULL) {
            refPtr->menuPtr = NULL;
            QoFreeMenuReferences(refPtr);
        }
        // Deleting the command and destroying the window can replace the interpreter's result, so
        // the original error is held and put back at the end.
        Kel_Obj *errPtr = Kel_GetObjResult(interp);
        Kel_IncrRefCount(errPtr);
        menuPtr->qowin = NULL;
        Kel_DeleteCommandFromToken(interp, menuPtr->widgetCmd);
        Qo_FreeConfigOptions((char *)menuPtr, tablesPtr->menuOptionTable, qowin);
        QoSetClassProcs(qowin, NULL, NULL);
        Kel_Free((char *)menuPtr);
        Qo_DestroyWindow(qowin);
        Kel_SetObjResult(interp, errPtr);
        Kel_DecrRefCount(errPtr);
        return KEL_ERROR;
    };
    if (Qo_InitOptions(interp, (char *)menuPtr, tablesPtr->menuOptionTable, qowin) != KEL_OK) {
        return undo(NULL);
    }
    QoMenuReferences *refPtr = QoCreateMenuReferences(interp, Qo_PathName(qowin));
    menuPtr->menuRefPtr = refPtr;
    refPtr->menuPtr = menuPtr;
    // The platform menu is made after the default options are in place and the record can be found
    // by its path.
    if (QopNewMenu(menuPtr) != KEL_OK) {
        return undo(refPtr);
    }
    Qo_CreateEventHandler(qowin, ExposureMask | StructureNotifyMask | ActivateMask,
                          QoMenuEventProc, (ClientData)menuPtr);
    // Once the event handler is in place, failure is handled by destroying the window instead of
    // calling `undo`; doing both would release the record twice.
    if (QoConfigureMenu(interp, menuPtr, objc - 2, objv + 2) != KEL_OK) {
        Qo_DestroyWindow(menuPtr->qowin);
        return KEL_ERROR;
    }
    /* Cascades and toplevels that named this path before it existed connect now. */
    refPtr = QoFindMenuReferences(interp, Qo_PathName(qowin));
    if (refPtr != NULL && refPtr->parentEntryPtr != NULL) {
        Kel_Obj *pathPtr = Kel_NewStringObj(Qo_PathName(qowin), -1);
        Kel_IncrRefCount(pathPtr);
        /* The chain changes while entries are reconfigured: walk a copy. */
        int n = 0;
        for (QoMenuEntry *p = refPtr->parentEntryPtr; p != NULL; p = p->nextCascadePtr) {
            n++;
        }
        QoMenuEntry **list = (QoMenuEntry **)Kel_Alloc((unsigned)(n * (int)sizeof(QoMenuEntry *)));
        n = 0;
        for (QoMenuEntry *p = refPtr->parentEntryPtr; p != NULL; p = p->nextCascadePtr) {
            list[n++] = p;
            // Reconfiguring one entry can lead to another in the list being deleted. The hold
            // keeps its memory readable until its turn comes.
            Kel_Preserve((ClientData)p);
        }
        for (int i = 0; i < n; i++) {
            QoMenuEntry *cascadePtr = list[i];
            QoMenu *parentPtr = cascadePtr->menuPtr;
            if (parentPtr != NULL && parentPtr->qowin != NULL) {
                // A clone's cascade must not point straight at a master menu, so that one case
                // gets its own copy of the new menu. In the other combinations the entry can use
                // the new menu directly.
                if (menuPtr->masterMenuPtr != menuPtr || parentPtr->masterMenuPtr == parentPtr) {
                    Kel_Obj *words[2] = {Kel_NewStringObj("-menu", -1), pathPtr};
                    Kel_IncrRefCount(words[0]);
                    // The name does not change, but setting it again runs PostProcessEntry, and
                    // the platform side then sees a submenu that exists.
                    QoConfigureMenuEntry(cascadePtr, 2, words);
                    Kel_DecrRefCount(words[0]);
                } else {
                    CloneCascadeForInstance(interp, parentPtr, cascadePtr);
                }
            }
            Kel_Release((ClientData)cascadePtr);
        }
        Kel_Free((char *)list);
        Kel_DecrRefCount(pathPtr);
    }
    // Looked up again because the reconfiguring above can unhook entries, and the record may have
    // been released with them.
    refPtr = QoFindMenuReferences(interp, Qo_PathName(qowin));
    if (refPtr != NULL && refPtr->topLevelListPtr != NULL) {
        std::string path = Qo_PathName(qowin);
        QoMenuTopLevelList *next;
        for (QoMenuTopLevelList *p = refPtr->topLevelListPtr; p != NULL; p = next) {
            // Setting the menubar relinks this toplevel's list element, so the successor is read
            // first. The reference record is looked up after each round for the same reason, and
            // the walk stops if it is gone.
            next = p->nextPtr;
            QoSetWindowMenuBar(interp, p->qowin, path.c_str(), path.c_str());
            refPtr = QoFindMenuReferences(interp, path.c_str());
            if (refPtr == NULL) {
                break;
            }
        }
    }
    Kel_SetObjResult(interp, Kel_NewStringObj(Qo_PathName(qowin), -1));
    return KEL_OK;
}

// Dispatches the subcommands of one menu. Cases leave the switch by `break`, even on errors, so
// the release at the end is reached; `result` carries the outcome. A return from inside a case
// would leave the record held for good.
int MenuWidgetObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                     Kel_Obj *const objv[]) {
    QoMenu *menuPtr = (QoMenu *)clientData;
    static const char *commands[] = {
        "activate", "add",    "cget",  "clone",       "configure", "delete", "entrycget",
        "entryconfigure", "index", "insert", "invoke", "post", "postcascade", "type",
        "unpost",   "yposition", NULL};
    // These values are positions in `commands`, so the two lists must be changed together and in
    // the same order.
    enum {
        ACTIVATE, ADD, CGET, CLONE, CONFIGURE, DELETE, ENTRYCGET, ENTRYCONFIGURE, INDEX, INSERT,
        INVOKE, POST, POSTCASCADE, TYPE, UNPOST, YPOSITION
    };
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }
    int option;
    if (Kel_GetIndexFromObj(interp, objv[1], commands, "option", 0, &option) != KEL_OK) {
        return KEL_ERROR;
    }
    int result = KEL_OK;
    Kel_Preserve((ClientData)menuPtr);
    auto usage = [&](const char *text) {
        Kel_WrongNumArgs(interp, 1, objv, text);
        result = KEL_ERROR;
    };
    // Sets `result` as well as returning success, so a case can just break when this fails.
    // Success does not imply an entry: the index may be -1, and each case has to deal with that
    // before using it.
    auto entryIndex = [&](Kel_Obj *objPtr, int *indexPtr) {
        result = QoGetMenuIndex(interp, menuPtr, objPtr, 0, indexPtr);
        return result == KEL_OK;
    };
    int index;
    switch (option) {
    case ACTIVATE:
        if (objc != 3) {
            usage("activate index");
            break;
        }
        if (!entryIndex(objv[2], &index) || menuPtr->active == index) {
            break;
        }
        // Separators and disabled entries cannot be active; naming one clears the active entry
        // instead.
        if (index >= 0 && (menuPtr->entries[index]->type == QO_SEPARATOR_ENTRY ||
                           menuPtr->entries[index]->state == QO_ENTRY_DISABLED)) {
            index = -1;
        }
        result = QoActivateMenuEntry(menuPtr, index);
        if (result == KEL_OK) {
            QopShowActiveMenuEntry(menuPtr, index);
        }
        break;
    case ADD:
        if (objc < 3) {
            usage("add type ?options?");
            break;
        }
        result = MenuAddOrInsert(interp, menuPtr, NULL, objc - 2, objv + 2);
        break;
    case CGET: {
        if (objc != 3) {
            usage("cget option");
            break;
        }
        Kel_Obj *objPtr = Qo_GetOptionValue(interp, (char *)menuPtr,
                                            menuPtr->optionTablesPtr->menuOptionTable, objv[2],
                                            menuPtr->qowin);
        if (objPtr == NULL) {
            result = KEL_ERROR;
        } else {
            Kel_SetObjResult(interp, objPtr);
        }
        break;
    }
    case CLONE:
        if (objc < 3 || objc > 4) {
            usage("clone newMenuName ?menuType?");
            break;
        }
        result = QoCloneMenu(menuPtr, objv[2], objc == 3 ? NULL : objv[3]);
        break;
    case CONFIGURE:
        // With no option, or just a name, this is a query: every option's description or that
        // one's. From four words on it sets values.
        if (objc <= 3) {
            Kel_Obj *objPtr = Qo_GetOptionInfo(interp, (char *)menuPtr,
                                               menuPtr->optionTablesPtr->menuOptionTable,
                                               objc == 3 ? objv[2] : NULL, menuPtr->qowin);
            if (objPtr == NULL) {
                result = KEL_ERROR;
            } else {
                Kel_SetObjResult(interp, objPtr);
            }
        } else {
            result = QoConfigureMenu(interp, menuPtr, objc - 2, objv + 2);
        }
        break;
    case DELETE: {
        if (objc != 3 && objc != 4) {
            usage("delete first ?last?");
            break;
        }
        int first, last;
        if (!entryIndex(objv[2], &first)) {
            break;
        }
        /* The tear-off entry stays: a first of 0 means the entry after it. */
        if (menuPtr->tearoff && first == 0) {
            first = 1;
        }
        // With "delete 0" on a menu that has a tear-off, both ends become 1, so the first real
        // entry goes. With "delete 0 0" the start is 1 and the end 0, and the range test below
        // rejects it without an error.
        if (objc == 3) {
            last = first;
        } else if (!entryIndex(objv[3], &last)) {
            break;
        }
        if (first < 0 || last < first) {
            break;
        }
        DeleteMenuEntries(menuPtr, first, last);
        break;
    }
    case ENTRYCGET: {
        if (objc != 4) {
            usage("entrycget index option");
            break;
        }
        // An index such as "none" is not an error here: the command succeeds with nothing to
        // report.
        if (!entryIndex(objv[2], &index) || index < 0) {
            break;
        }
        QoMenuEntry *mePtr = menuPtr->entries[index];
        Kel_Preserve((ClientData)mePtr);
        Kel_Obj *objPtr = Qo_GetOptionValue(interp, (char *)mePtr, mePtr->optionTable, objv[3],
                                            menuPtr->qowin);
        Kel_Release((ClientData)mePtr);
        if (objPtr == NULL) {
            result = KEL_ERROR;
        } else {
            Kel_SetObjResult(interp, objPtr);
        }
        break;
    }
    case ENTRYCONFIGURE: {
        if (objc < 3) {
            usage("entryconfigure index ?option value ...?");
            break;
        }
        if (!entryIndex(objv[2], &index) || index < 0) {
            break;
        }
        QoMenuEntry *mePtr = menuPtr->entries[index];
        Kel_Preserve((ClientData)mePtr);
        // The word count includes the index, so four words still ask about one option. Five or
        // more set values, and those go through the clone-aware routine so that matching entries
        // in other instances change too.
        if (objc <= 4) {
            Kel_Obj *objPtr = Qo_GetOptionInfo(interp, (char *)mePtr, mePtr->optionTable,
                                               objc == 4 ? objv[3] : NULL, menuPtr->qowin);
            if (objPtr == NULL) {
                result = KEL_ERROR;
            } else {
                Kel_SetObjResult(interp, objPtr);
            }
        } else {
            result = QoConfigureMenuCloneEntries(interp, menuPtr, index, objc - 3, objv + 3);
        }
        Kel_Release((ClientData)mePtr);
        break;
    }
    case INDEX:
        if (objc != 3) {
            usage("index string");
            break;
        }
        if (!entryIndex(objv[2], &index)) {
            break;
        }
        if (index < 0) {
            Kel_SetResult(interp, (char *)"none", KEL_STATIC);
        } else {
            Kel_SetObjResult(interp, Kel_NewIntObj(index));
        }
        break;
    case INSERT:
        if (objc < 4) {
            usage("insert index type ?options?");
            break;
        }
        result = MenuAddOrInsert(interp, menuPtr, objv[2], objc - 3, objv + 3);
        break;
    case INVOKE:
        if (objc != 3) {
            usage("invoke index");
            break;
        }
        if (!entryIndex(objv[2], &index) || index < 0) {
            break;
        }
        result = QoInvokeMenu(interp, menuPtr, index);
        break;
    case POST: {
        if (objc != 4) {
            usage("post x y");
            break;
        }
        int x, y;
        if (Kel_GetIntFromObj(interp, objv[2], &x) != KEL_OK ||
            Kel_GetIntFromObj(interp, objv[3], &y) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        Kel_ResetResult(interp);
        // A torn-off menu is a window of its own and is placed by generic code, while other menus
        // are handed to the platform.
        if (menuPtr->menuType == QO_TEAROFF_MENU) {
            result = QoPostTearoffMenu(interp, menuPtr, x, y);
        } else {
            result = QopPostMenu(interp, menuPtr, x, y);
        }
        break;
    }
    case POSTCASCADE:
        if (objc != 3) {
            usage("postcascade index");
            break;
        }
        if (!entryIndex(objv[2], &index)) {
            break;
        }
        // Posting "none" or an entry that is not a cascade takes down whatever submenu is
        // currently posted.
        if (index < 0 || menuPtr->entries[index]->type != QO_CASCADE_ENTRY) {
            result = QoPostSubmenu(interp, menuPtr, NULL);
        } else {
            result = QoPostSubmenu(interp, menuPtr, menuPtr->entries[index]);
        }
        break;
    case TYPE:
        if (objc != 3) {
            usage("type index");
            break;
        }
        if (!entryIndex(objv[2], &index) || index < 0) {
            break;
        }
        // This type lies past the end of menuEntryTypeStrings' words, where the lookup would find
        // the terminating NULL.
        if (menuPtr->entries[index]->type == QO_TEAROFF_ENTRY) {
            Kel_SetResult(interp, (char *)"tearoff", KEL_STATIC);
        } else {
            Kel_SetResult(interp, (char *)menuEntryTypeStrings[menuPtr->entries[index]->type],
                          KEL_STATIC);
        }
        break;
    case UNPOST:
        if (objc != 2) {
            usage("unpost");
            break;
        }
        // The menu's own window goes first, then any submenu it had posted.
        if (menuPtr->qowin != NULL) {
            Qo_UnmapWindow(menuPtr->qowin);
        }
        result = QoPostSubmenu(interp, menuPtr, NULL);
        break;
    case YPOSITION:
        if (objc != 3) {
            usage("yposition index");
            break;
        }
        result = MenuDoYPosition(interp, menuPtr, objv[2]);
        break;
    }
    // The subcommand may have destroyed the menu, and this is where its memory can then go.
    // Nothing after this line may touch the record.
    Kel_Release((ClientData)menuPtr);
    return result;
}

// Keeps the selected flag of a check or radio button in step with its variable. This callback, and
// not QoInvokeMenu, changes the flag after an invocation, so clicks and script writes take the
// same path. It returns NULL throughout, which tells the interpreter that the access may proceed.
const char *MenuVarProc(ClientData clientData, Kel_Interp *interp, const char *, const char *,
                        int flags) {
    QoMenuEntry *mePtr = (QoMenuEntry *)clientData;
    QoMenu *menuPtr = mePtr->menuPtr;
    if (mePtr->namePtr == NULL) {
        return NULL;
    }
    if (flags & KEL_TRACE_UNSETS) {
        mePtr->entryFlags &= ~QO_ENTRY_SELECTED;
        // Unsetting a variable also removes its traces, so the trace is set again to catch the
        // variable's return. While the interpreter itself is being deleted this must not be done.
        if ((flags & KEL_TRACE_DESTROYED) && !(flags & KEL_INTERP_DESTROYED)) {
            Kel_TraceVar(interp, Kel_GetString(mePtr->namePtr), traceFlags, MenuVarProc,
                         clientData);
        }
        QopConfigureMenuEntry(mePtr);
        QoEventuallyRedrawMenu(menuPtr, NULL);
        return NULL;
    }
    if (mePtr->onValuePtr == NULL) {
        return NULL;
    }
    Kel_Obj *valuePtr = Kel_ObjGetVar2(interp, mePtr->namePtr, NULL, KEL_GLOBAL_ONLY);
    bool selected = ObjEquals(valuePtr, mePtr->onValuePtr);
    // Redraws are limited to entries whose state changes. If a radio group's variable goes from
    // "a" to "b", the entries for "a" and "b" continue, while the one for "c" returns here.
    if (selected == ((mePtr->entryFlags & QO_ENTRY_SELECTED) != 0)) {
        return NULL;
    }
    if (selected) {
        mePtr->entryFlags |= QO_ENTRY_SELECTED;
    } else {
        mePtr->entryFlags &= ~QO_ENTRY_SELECTED;
    }
    QopConfigureMenuEntry(mePtr);
    QoEventuallyRedrawMenu(menuPtr, mePtr);
    return NULL;
}

} // namespace

extern "C" {

// Builds the option tables once per interpreter and registers the `menu` command with them as its
// client data; each menu then keeps a pointer to them. In a safe interpreter the command is hidden
// from scripts.
void QoCreateMenuCmd(Kel_Interp *interp) {
    QoMenuOptionTables *tablesPtr = (QoMenuOptionTables *)Kel_Alloc(sizeof(QoMenuOptionTables));
    tablesPtr->menuOptionTable = Qo_CreateOptionTable(interp, qoMenuConfigSpecs);
    // The order must match the entry type numbers, since QoMenuNewEntry picks a table by type. The
    // first five follow menuEntryTypeStrings and the tear-off comes last.
    const Qo_OptionSpec *entrySpecs[6] = {qoCascadeEntryConfigSpecs,  qoCheckButtonEntryConfigSpecs,
                                          qoBasicMenuEntryConfigSpecs, qoRadioButtonEntryConfigSpecs,
                                          qoSeparatorEntryConfigSpecs, qoTearoffEntryConfigSpecs};
    for (int i = 0; i < 6; i++) {
        tablesPtr->entryOptionTables[i] = Qo_CreateOptionTable(interp, entrySpecs[i]);
    }
    /* The tables live as long as the interpreter: its associated data frees the record. */
    Kel_SetAssocData(interp, "qoMenuTables",
                     [](ClientData clientData, Kel_Interp *) { Kel_Free((char *)clientData); },
                     (ClientData)tablesPtr);
    Kel_CreateObjCommand(interp, "menu", MenuCmd, (ClientData)tablesPtr, NULL);
    if (Kel_IsSafe(interp)) {
        Kel_HideCommand(interp, "menu", "menu");
    }
}

// Turns an index word into a position, or -1 for no entry. The forms are tried in a fixed order:
// keywords, "@" coordinates, numbers, then label patterns. An entry labelled "end" or "3"
// therefore cannot be reached by that exact text. With `lastOK` the result may equal numEntries,
// which callers must not use to read an entry.
int QoGetMenuIndex(Kel_Interp *interp, QoMenu *menuPtr, Kel_Obj *objPtr, int lastOK,
                   int *indexPtr) {
    const char *string = Kel_GetString(objPtr);
    if (strcmp(string, "active") == 0) {
        *indexPtr = menuPtr->active;
        return KEL_OK;
    }
    if (strcmp(string, "last") == 0 || strcmp(string, "end") == 0) {
        *indexPtr = lastOK ? menuPtr->numEntries : menuPtr->numEntries - 1;
        return KEL_OK;
    }
    if (strcmp(string, "none") == 0) {
        *indexPtr = -1;
        return KEL_OK;
    }
    if (string[0] == '@') {
        bool hasX;
        int x = 0, y = 0;
        if (ParseAtPoint(string + 1, &hasX, &x, &y)) {
            // The hit test reads entry positions, which can be out of date after a change until
            // the layout is recomputed.
            QoRecomputeMenu(menuPtr);
            if (!hasX) {
                // With y alone, the point is placed just inside the left border, so it falls in
                // the first column.
                x = PixelsOf(menuPtr, menuPtr->borderWidthPtr);
            }
            *indexPtr = -1;
            for (int i = 0; i < menuPtr->numEntries; i++) {
                QoMenuEntry *mePtr = menuPtr->entries[i];
                // The right and bottom edges are exclusive, so adjoining entries never both match:
                // one at y 20 with height 18 covers 20 to 37. A point outside all entries gives -1
                // and still counts as success.
                if (x >= mePtr->x && y >= mePtr->y && x < mePtr->x + mePtr->width &&
                    y < mePtr->y + mePtr->height) {
                    *indexPtr = i;
                    break;
                }
            }
            return KEL_OK;
        }
    }
    if (isdigit((unsigned char)string[0])) {
        int i;
        if (Kel_GetInt(interp, string, &i) == KEL_OK) {
            // Numbers past the end are pulled back and not refused: with four entries "9" means 3,
            // or 4 with `lastOK`.
            if (i >= menuPtr->numEntries) {
                i = lastOK ? menuPtr->numEntries : menuPtr->numEntries - 1;
            } else if (i < 0) {
                i = -1;
            }
            *indexPtr = i;
            return KEL_OK;
        }
        // Text such as "2nd item" starts with a digit but is no number. The message from that
        // attempt is cleared and the text is tried as a label.
        Kel_SetResult(interp, NULL, KEL_STATIC);
    }
    // The index text is the glob pattern and the label is what it is matched against; the first
    // match wins. Entries with no label, separators among them, are passed over.
    for (int i = 0; i < menuPtr->numEntries; i++) {
        Kel_Obj *labelPtr = menuPtr->entries[i]->labelPtr;
        if (labelPtr != NULL && Kel_StringMatch(Kel_GetString(labelPtr), string)) {
            *indexPtr = i;
            return KEL_OK;
        }
    }
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "bad menu entry index \"", string, "\"", (char *)NULL);
    return KEL_ERROR;
}

// Carries out what choosing an entry does: a tear-off runs its script command, a check or radio
// button first sets its variable, and then the entry's own command runs. Out-of-range and disabled
// entries succeed without doing anything.
int QoInvokeMenu(Kel_Interp *interp, QoMenu *menuPtr, int index) {
    if (index < 0 || index >= menuPtr->numEntries) {
        return KEL_OK;
    }
    QoMenuEntry *mePtr = menuPtr->entries[index];
    if (mePtr->state == QO_ENTRY_DISABLED) {
        return KEL_OK;
    }
    /* Traces and scripts may destroy the menu and its entries: both stay until the end. */
    Kel_Preserve((ClientData)menuPtr);
    Kel_Preserve((ClientData)mePtr);
    int result = KEL_OK;
    if (mePtr->type == QO_TEAROFF_ENTRY) {
        Kel_Obj *words[2] = {Kel_NewStringObj("qoTearOffMenu", -1),
                             Kel_NewStringObj(Qo_PathName(menuPtr->qowin), -1)};
        for (Kel_Obj *w : words) {
            Kel_IncrRefCount(w);
        }
        result = Kel_EvalObjv(interp, 2, words, 0);
        for (Kel_Obj *w : words) {
            Kel_DecrRefCount(w);
        }
    } else {
        if (IsCheckOrRadio(mePtr) && mePtr->namePtr != NULL) {
            Kel_Obj *valuePtr;
            if (mePtr->type == QO_CHECK_BUTTON_ENTRY) {
                // The current flag selects the opposite value. With values 1 and 0, a selected
                // button writes 0 and an unselected one writes 1; a radio button writes its own
                // value even if it is already selected.
                valuePtr = (mePtr->entryFlags & QO_ENTRY_SELECTED) ? mePtr->offValuePtr
                                                                   : mePtr->onValuePtr;
            } else {
                valuePtr = mePtr->onValuePtr;
            }
            if (valuePtr == NULL) {
                valuePtr = Kel_NewObj();
            }
            Kel_IncrRefCount(valuePtr);
            Kel_Obj *namePtr = mePtr->namePtr;
            // The write fires traces that may reconfigure this entry and drop its option values,
            // so the name and value are held until the call returns.
            Kel_IncrRefCount(namePtr);
            if (Kel_ObjSetVar2(interp, namePtr, NULL, valuePtr,
                               KEL_GLOBAL_ONLY | KEL_LEAVE_ERR_MSG) == NULL) {
                result = KEL_ERROR;
            }
            Kel_DecrRefCount(namePtr);
            Kel_DecrRefCount(valuePtr);
        }
        // Runs after the variable is set, so the script sees the new value. It is skipped if the
        // write failed, or if a trace has emptied the menu or cleared the entry's command in the
        // meantime.
        if (result == KEL_OK && menuPtr->numEntries != 0 && mePtr->commandPtr != NULL &&
            mePtr->menuPtr != NULL) {
            Kel_Obj *commandPtr = mePtr->commandPtr;
            Kel_IncrRefCount(commandPtr);
            result = Kel_EvalObjEx(interp, commandPtr, KEL_EVAL_GLOBAL);
            Kel_DecrRefCount(commandPtr);
        }
    }
    Kel_Release((ClientData)mePtr);
    Kel_Release((ClientData)menuPtr);
    return result;
}

// Makes room at `index`, which must lie within 0..numEntries, and fills it with an entry that has
// default options. The caller configures it afterwards. On failure it returns NULL with the menu's
// array, count and indices as they were.
QoMenuEntry *QoMenuNewEntry(QoMenu *menuPtr, int index, int type) {
    QoMenuEntry **newEntries =
        (QoMenuEntry **)Kel_Alloc((unsigned)((menuPtr->numEntries + 1) * (int)sizeof(QoMenuEntry *)));
    for (int i = 0; i < index; i++) {
        newEntries[i] = menuPtr->entries[i];
    }
    for (int i = index; i < menuPtr->numEntries; i++) {
        newEntries[i + 1] = menuPtr->entries[i];
        newEntries[i + 1]->index = i + 1;
    }
    // The old array is kept until the entry is complete, so a failure can simply put it back.
    QoMenuEntry **oldEntries = menuPtr->entries;
    menuPtr->entries = newEntries;
    menuPtr->numEntries++;
    QoMenuEntry *mePtr = (QoMenuEntry *)Kel_Alloc(sizeof(QoMenuEntry));
    memset(mePtr, 0, sizeof(QoMenuEntry));
    menuPtr->entries[index] = mePtr;
    mePtr->type = type;
    mePtr->menuPtr = menuPtr;
    mePtr->optionTable = menuPtr->optionTablesPtr->entryOptionTables[type];
    // Set by hand because some option tables have no -underline or -state row, and the zero from
    // memset would mean something else: an underline of 0 is the first character.
    mePtr->underline = -1;
    mePtr->state = QO_ENTRY_NORMAL;
    mePtr->index = index;
    bool failed = Qo_InitOptions(menuPtr->interp, (char *)mePtr, mePtr->optionTable,
                                 menuPtr->qowin) != KEL_OK;
    if (!failed) {
        QoMenuInitializeEntryDrawingFields(mePtr);
        failed = QopMenuNewEntry(mePtr) != KEL_OK;
        if (failed) {
            Qo_FreeConfigOptions((char *)mePtr, mePtr->optionTable, menuPtr->qowin);
        }
    }
    if (failed) {
        Kel_Free((char *)mePtr);
        // Undoes the renumbering. If the new entry was to go at 1 among three, the old entries 1
        // and 2 had become 2 and 3. The count is still one too high here, hence the -1.
        for (int i = index; i < menuPtr->numEntries - 1; i++) {
            oldEntries[i]->index = i;
        }
        menuPtr->entries = oldEntries;
        menuPtr->numEntries--;
        Kel_Free((char *)newEntries);
        return NULL;
    }
    if (oldEntries != NULL) {
        Kel_Free((char *)oldEntries);
    }
    return mePtr;
}

// Applies options to this one entry, either completely or not at all. QoConfigureMenuCloneEntries
// is the route for changing matching entries in all instances.
int QoConfigureMenuEntry(QoMenuEntry *mePtr, int objc, Kel_Obj *const objv[]) {
    QoMenu *menuPtr = mePtr->menuPtr;
    Kel_Interp *interp = menuPtr->interp;
    // The options may replace the variable name, so the trace comes off while the old name is
    // known. PostProcessEntry sets it again under the name then in force.
    UntraceEntry(mePtr);
    int result = KEL_OK;
    if (menuPtr->qowin != NULL) {
        Qo_SavedOptions saved;
        if (Qo_SetOptions(interp, (char *)mePtr, mePtr->optionTable, objc, objv, menuPtr->qowin,
                          &saved, NULL) != KEL_OK) {
            // A rejected option leaves the previous values in force, so the trace goes back on the
            // previous variable.
            TraceEntry(mePtr);
            return KEL_ERROR;
        }
        if (PostProcessEntry(mePtr) != KEL_OK) {
            Kel_Obj *errPtr = Kel_GetObjResult(interp);
            Kel_IncrRefCount(errPtr);
            UntraceEntry(mePtr);
            Qo_RestoreSavedOptions(&saved);
            // Lengths, links, images and the trace are derived from options, so after the old
            // values return they are derived again. Its own result is not needed; the first error
            // is the one reported, which is why it was saved.
            PostProcessEntry(mePtr);
            Kel_SetObjResult(interp, errPtr);
            Kel_DecrRefCount(errPtr);
            result = KEL_ERROR;
        } else {
            Qo_FreeSavedOptions(&saved);
        }
    }
    QoEventuallyRecomputeMenu(menuPtr);
    return result;
}

// Has the signature Kel_EventuallyFree expects, so destruction can wait until the last hold on the
// entry is released.
void QoMenuDestroyEntry(char *memPtr) { DestroyMenuEntryNow((QoMenuEntry *)memPtr); }

} // extern "C"

namespace {

// Clones the submenu that a clone's cascade entry names and points the entry at the copy. The
// entry must have a submenu name. The interpreter's result is cleared at the end whatever
// happened, so failure shows in the return code alone.
int CloneCascadeForInstance(Kel_Interp *interp, QoMenu *instancePtr, QoMenuEntry *mePtr) {
    QoMenuReferences *refPtr = QoFindMenuReferencesObj(interp, mePtr->namePtr);
    // The submenu does not exist yet. The entry stays linked to the path, and MenuCmd comes back
    // to it when the menu is created.
    if (refPtr == NULL || refPtr->menuPtr == NULL) {
        return KEL_OK;
    }
    QoMenu *subMaster = refPtr->menuPtr->masterMenuPtr;
    // The entry leads back to its own menu. Cloning that would add another instance with the same
    // cascade in it, so the entry is left as it is.
    if (subMaster == instancePtr->masterMenuPtr) {
        return KEL_OK;
    }
    Kel_Obj *newNamePtr = QoNewMenuName(interp, Kel_NewStringObj(Qo_PathName(instancePtr->qowin), -1),
                                        subMaster);
    Kel_IncrRefCount(newNamePtr);
    Kel_Obj *typePtr = Kel_NewStringObj("normal", -1);
    Kel_IncrRefCount(typePtr);
    Kel_Preserve((ClientData)mePtr);
    int code = QoCloneMenuOnPath(instancePtr->masterMenuPtr, subMaster, newNamePtr, typePtr);
    QoMenuReferences *cloneRefPtr = QoFindMenuReferencesObj(interp, newNamePtr);
    // Cloning can run scripts, so both the entry and the new menu are checked again before they
    // are joined.
    if (code == KEL_OK && mePtr->menuPtr != NULL && cloneRefPtr != NULL &&
        cloneRefPtr->menuPtr != NULL) {
        Kel_Obj *words[2] = {Kel_NewStringObj("-menu", -1), newNamePtr};
        Kel_IncrRefCount(words[0]);
        QoConfigureMenuEntry(mePtr, 2, words);
        Kel_DecrRefCount(words[0]);
    }
    Kel_Release((ClientData)mePtr);
    Kel_DecrRefCount(typePtr);
    Kel_DecrRefCount(newNamePtr);
    Kel_ResetResult(interp);
    return code;
}

} // namespace
