/* The listbox widget: a scrollable list of text items with a selection exported as PRIMARY,
 * an active item, per-item colours and an optional list variable holding the items. */
#include "qoInt.h"
#include "qoColorInt.h"
#include "qoListbox.h"

#include <X11/Xatom.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Per-item colours, allocated on demand by ListboxGetItemAttributes and kept as values of
// itemAttrTable. A NULL field means the item has no colour of its own there, and DisplayListbox
// then uses the widget's colour or leaves the plain background showing.
typedef struct QoListboxItem {
    Qo_3DBorder border;
    Qo_3DBorder selBorder;
    XColor *fgColor;
    XColor *selFgColor;
} QoListboxItem;

// One record per widget. The option tables write straight into it through field offsets, so option
// fields must keep the C types that their option kinds expect. It outlives its window:
// DestroyNotify frees the window-bound parts, and DestroyListbox frees the record once no
// Kel_Preserve holds it.
typedef struct QoListbox {
    Qo_Window qowin;
    Display *display;
    Kel_Interp *interp;
    Kel_Command widgetCmd;
    Qo_OptionTable optionTable;
    Qo_OptionTable itemAttrOptionTable;
    // NULL when no list variable is set. While it is set, a trace on this name calls
    // ListboxListVarProc, so the trace has to be removed before the option code may replace or
    // free the string.
    char *listVarName;
    // The items, as a list object on which the record holds one reference. With a list variable it
    // may be the very object stored in the variable, so UnshareList must run before it is changed
    // in place.
    Kel_Obj *listObj;
    // Cached length of listObj. It has to be refreshed after each change to the list, and the code
    // that shifts or drops keyed entries relies on still having the old length at that moment.
    int nElements;
    // The set of selected indices: a key that is present is selected, and its value stays NULL.
    // Keys are positions and not items, so inserting and deleting must re-key them.
    Kel_HashTable *selection;
    // Maps an item index to its QoListboxItem. Items that no itemcget or itemconfigure has touched
    // have no entry. The records are owned by this table and go through FreeItem.
    Kel_HashTable *itemAttrTable;
    Qo_3DBorder normalBorder;
    int borderWidth;
    int relief;
    int highlightWidth;
    XColor *highlightBgColorPtr;
    XColor *highlightColorPtr;
    // Highlight width plus border width, the distance from the window edge to the rows. With a
    // highlight of 1 and a border of 2 it is 3. ApplyListboxOptions derives it again at each
    // configuration.
    int inset;
    Qo_Font qofont;
    XColor *fgColorPtr;
    GC textGC;
    Qo_3DBorder selBorder;
    int selBorderWidth;
    XColor *selFgColorPtr;
    GC selTextGC;
    int width;
    int height;
    // Pixel height of a row, derived from the font and selBorderWidth. Scrolling, hit testing and
    // the resize code divide by it, so it must not be zero.
    int lineHeight;
    // Index of the item in the first visible row. ChangeListboxView keeps it between 0 and
    // nElements - fullLines; code that sets it directly must do its own clamping.
    int topIndex;
    // Number of rows that fit completely, worked out from the window height on ConfigureNotify.
    // The scroll limits and the page size depend on it.
    int fullLines;
    // 1 when a cut-off row shows below the full ones, else 0. It counts for drawing, bbox and hit
    // testing but not for the scroll limits, so the last item can be scrolled fully into view.
    int partialLine;
    int setGrid;
    // Pixel width of the widest item. Inserting can only raise it, while deleting an item of this
    // width calls for a new scan of the list.
    int maxWidth;
    // Width of the character "0", the horizontal scroll step. It is forced to at least 1 because
    // offsets and widths are divided by it.
    int xScrollUnit;
    // Pixels scrolled off at the left, kept a multiple of xScrollUnit by ChangeListboxOffset.
    int xOffset;
    char *selectMode;
    // Must equal the number of entries in the selection table, so every place that adds or removes
    // a selection entry adjusts it too. The step from 0 to more is what triggers the claim on
    // PRIMARY.
    int numSelected;
    int selectAnchor;
    int exportSelection;
    int active;
    // The four scan fields hold the pointer position and the view at the time of "scan mark".
    // ListboxScanSubCmd computes each drag from them and moves them when the view hits a limit.
    int scanMarkX;
    int scanMarkY;
    int scanMarkXOffset;
    int scanMarkYIndex;
    Qo_Cursor cursor;
    char *takeFocus;
    char *yScrollCmd;
    char *xScrollCmd;
    int flags;
} QoListbox;

/* flags */
#define REDRAW_PENDING 1
// The scroll flags record that the view's fractions changed. DisplayListbox turns them into one
// call of each scroll command, however many changes came before it.
#define UPDATE_V_SCROLLBAR 2
#define UPDATE_H_SCROLLBAR 4
#define GOT_FOCUS 8
// Set when the list variable replaced the items. The costly measuring of all items is put off
// until DisplayListbox runs, so a burst of variable writes costs one scan.
#define MAXWIDTH_IS_STALE 0x10
// Set once, on DestroyNotify. After it the window, the GCs and the option values are gone, so code
// that has just run a script or a trace must test it before touching them.
#define LISTBOX_DELETED 0x20

// Byte offsets that let the option code reach a field of the record; the second macro does the
// same for the per-item record.
#define OFF(field) ((int)offsetof(QoListbox, field))
#define ITEM(field) ((int)offsetof(QoListboxItem, field))

// Options of the widget itself. A synonym entry has no field and names its target option in the
// client data slot. Entries with QO_OPTION_NULL_OK may leave their field NULL, so code reading
// those fields has to test for it.
const Qo_OptionSpec optionSpecs[] = {
    {QO_OPTION_BORDER, "-background", "background", "Background", "SystemButtonFace", -1,
     OFF(normalBorder), 0, (ClientData) "White", 0},
    {QO_OPTION_SYNONYM, "-bd", NULL, NULL, NULL, 0, -1, 0, (ClientData) "-borderwidth", 0},
    {QO_OPTION_SYNONYM, "-bg", NULL, NULL, NULL, 0, -1, 0, (ClientData) "-background", 0},
    {QO_OPTION_PIXELS, "-borderwidth", "borderWidth", "BorderWidth", "2", -1, OFF(borderWidth), 0,
     NULL, 0},
    {QO_OPTION_CURSOR, "-cursor", "cursor", "Cursor", "", -1, OFF(cursor), QO_OPTION_NULL_OK,
     NULL, 0},
    {QO_OPTION_BOOLEAN, "-exportselection", "exportSelection", "ExportSelection", "1", -1,
     OFF(exportSelection), 0, NULL, 0},
    {QO_OPTION_SYNONYM, "-fg", "foreground", NULL, NULL, 0, -1, 0, (ClientData) "-foreground", 0},
    {QO_OPTION_FONT, "-font", "font", "Font", "WarpSans 9 normal", -1, OFF(qofont), 0, NULL, 0},
    {QO_OPTION_COLOR, "-foreground", "foreground", "Foreground", "SystemButtonText", -1,
     OFF(fgColorPtr), 0, NULL, 0},
    {QO_OPTION_INT, "-height", "height", "Height", "10", -1, OFF(height), 0, NULL, 0},
    {QO_OPTION_COLOR, "-highlightbackground", "highlightBackground", "HighlightBackground",
     "SystemButtonFace", -1, OFF(highlightBgColorPtr), 0, NULL, 0},
    {QO_OPTION_COLOR, "-highlightcolor", "highlightColor", "HighlightColor", "SystemWindowFrame",
     -1, OFF(highlightColorPtr), 0, NULL, 0},
    {QO_OPTION_PIXELS, "-highlightthickness", "highlightThickness", "HighlightThickness", "1", -1,
     OFF(highlightWidth), 0, NULL, 0},
    {QO_OPTION_RELIEF, "-relief", "relief", "Relief", "sunken", -1, OFF(relief), 0, NULL, 0},
    {QO_OPTION_BORDER, "-selectbackground", "selectBackground", "Foreground", "SystemHighlight",
     -1, OFF(selBorder), 0, (ClientData) "Black", 0},
    {QO_OPTION_PIXELS, "-selectborderwidth", "selectBorderWidth", "BorderWidth", "1", -1,
     OFF(selBorderWidth), 0, NULL, 0},
    {QO_OPTION_COLOR, "-selectforeground", "selectForeground", "Background",
     "SystemHighlightText", -1, OFF(selFgColorPtr), 0, (ClientData) "White", 0},
    {QO_OPTION_STRING, "-selectmode", "selectMode", "SelectMode", "browse", -1, OFF(selectMode),
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_BOOLEAN, "-setgrid", "setGrid", "SetGrid", "0", -1, OFF(setGrid), 0, NULL, 0},
    {QO_OPTION_STRING, "-takefocus", "takeFocus", "TakeFocus", NULL, -1, OFF(takeFocus),
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_INT, "-width", "width", "Width", "20", -1, OFF(width), 0, NULL, 0},
    {QO_OPTION_STRING, "-xscrollcommand", "xScrollCommand", "ScrollCommand", "", -1,
     OFF(xScrollCmd), QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_STRING, "-yscrollcommand", "yScrollCommand", "ScrollCommand", "", -1,
     OFF(yScrollCmd), QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_STRING, "-listvariable", "listVariable", "Variable", "", -1, OFF(listVarName),
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_END, NULL, NULL, NULL, NULL, 0, -1, 0, NULL, 0},
};

// Options of a single item. The colour options have a NULL default and accept NULL, which is how
// an item falls back to the widget's colours.
const Qo_OptionSpec itemAttrOptionSpecs[] = {
    {QO_OPTION_BORDER, "-background", "background", "Background", NULL, -1, ITEM(border),
     QO_OPTION_NULL_OK, (ClientData) "White", 0},
    {QO_OPTION_SYNONYM, "-bg", NULL, NULL, NULL, 0, -1, 0, (ClientData) "-background", 0},
    {QO_OPTION_SYNONYM, "-fg", "foreground", NULL, NULL, 0, -1, 0, (ClientData) "-foreground", 0},
    {QO_OPTION_COLOR, "-foreground", "foreground", "Foreground", NULL, -1, ITEM(fgColor),
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_BORDER, "-selectbackground", "selectBackground", "Foreground", NULL, -1,
     ITEM(selBorder), QO_OPTION_NULL_OK, (ClientData) "Black", 0},
    {QO_OPTION_COLOR, "-selectforeground", "selectForeground", "Background", NULL, -1,
     ITEM(selFgColor), QO_OPTION_NULL_OK, (ClientData) "White", 0},
    {QO_OPTION_END, NULL, NULL, NULL, NULL, 0, -1, 0, NULL, 0},
};

#undef OFF
#undef ITEM

/* The interpreter's pair of compiled tables. */
typedef struct ListboxOptionTables {
    // Both tables are made once per interpreter, on the first call of Qo_ListboxObjCmd, and are
    // then shared by the listboxes of that interpreter.
    Qo_OptionTable listboxOptionTable;
    Qo_OptionTable itemAttrOptionTable;
} ListboxOptionTables;

// The position of a name in this array is the value of the matching Command constant, so the two
// must be changed together and in the same order. The closing NULL ends the lookup.
const char *commandNames[] = {"activate", "bbox",      "cget",          "configure", "curselection",
                              "delete",   "get",       "index",         "insert",    "itemcget",
                              "itemconfigure", "nearest", "scan",       "see",       "selection",
                              "size",     "xview",     "yview",         NULL};
// Kel_GetIndexFromObj returns a position in commandNames, which ListboxWidgetObjCmd casts to this
// type for its switch.
enum Command {
    COMMAND_ACTIVATE, COMMAND_BBOX, COMMAND_CGET, COMMAND_CONFIGURE, COMMAND_CURSELECTION,
    COMMAND_DELETE, COMMAND_GET, COMMAND_INDEX, COMMAND_INSERT, COMMAND_ITEMCGET,
    COMMAND_ITEMCONFIGURE, COMMAND_NEAREST, COMMAND_SCAN, COMMAND_SEE, COMMAND_SELECTION,
    COMMAND_SIZE, COMMAND_XVIEW, COMMAND_YVIEW
};
// Paired by position with the enum that follows, just as the scan names below are with theirs.
const char *selCommandNames[] = {"anchor", "clear", "includes", "set", NULL};
enum { SELECTION_ANCHOR, SELECTION_CLEAR, SELECTION_INCLUDES, SELECTION_SET };
const char *scanCommandNames[] = {"mark", "dragto", NULL};
enum { SCAN_MARK, SCAN_DRAGTO };

// Setting and removing the trace must use the same flags, procedure and client data to name the
// same trace, hence one shared constant.
const int traceFlags = KEL_GLOBAL_ONLY | KEL_TRACE_WRITES | KEL_TRACE_UNSETS;

void DisplayListbox(ClientData clientData);
void ListboxWorldChanged(ClientData instanceData);
const char *ListboxListVarProc(ClientData clientData, Kel_Interp *interp, const char *name1,
                               const char *name2, int flags);
void ListboxLostSelection(ClientData clientData);

// Registered for each listbox window so that the toolkit can call ListboxWorldChanged when
// something outside the widget, such as a font, changes.
QoClassProcs listboxClass = {NULL, ListboxWorldChanged, NULL};

// The tables use one-word keys, so the index itself is stored in the pointer and nothing is
// allocated. It takes a long long so that an index plus an offset can be formed without int
// overflow.
inline char *Key(long long index) { return (char *)(intptr_t)index; }

/* An int result of 64-bit arithmetic, cut to the int range. */
inline int Cut(long long value) {
    // A product such as 3000000000 becomes 2147483647 here instead of wrapping to a negative size.
    return value > 2147483647LL ? 2147483647 : (value < -2147483647LL - 1 ? -2147483647 - 1 : (int)value);
}

// Queues at most one idle redraw: REDRAW_PENDING stays set until DisplayListbox starts. An
// unmapped window queues nothing, since the Expose event that follows mapping asks for the redraw.
// Callers may set scrollbar flags after this call, because the drawing runs later from the event
// loop.
void EventuallyRedrawListbox(QoListbox *listPtr) {
    if ((listPtr->flags & (REDRAW_PENDING | LISTBOX_DELETED)) || listPtr->qowin == NULL ||
        !Qo_IsMapped(listPtr->qowin)) {
        return;
    }
    listPtr->flags |= REDRAW_PENDING;
    Kel_DoWhenIdle(DisplayListbox, (ClientData)listPtr);
}

// Frees just the record holding the two table handles. It is registered through Kel_SetAssocData
// and so is tied to the interpreter, not to a single widget.
void DestroyListboxOptionTables(ClientData clientData, Kel_Interp *) {
    Kel_Free((char *)clientData);
}

// Measures with the current font, so results from before and after a font change can't be
// compared; ListboxWorldChanged rescans the items for that reason.
int ItemWidth(QoListbox *listPtr, Kel_Obj *objPtr) {
    int length;
    const char *text = Kel_GetStringFromObj(objPtr, &length);
    return Qo_TextWidth(listPtr->qofont, text, length);
}

/* Re-keys the entries of a table keyed by index first..last by offset, leaving the other keys
 * alone; walks the table rather than the range when the table is the smaller. */
void MigrateListboxEntries(Kel_HashTable *table, int first, int last, int offset) {
    // Covers an insertion at the very end too, where first is nElements and last is nElements - 1:
    // there are no entries to move.
    if (offset == 0 || table->numEntries == 0 || last < first) {
        return;
    }
    // The entries are first taken out and then put back under their new keys. Moving them one at a
    // time would collide: with keys 2 and 3 and an offset of 1, entry 2 would land on key 3 before
    // that one had moved.
    std::vector<std::pair<int, ClientData>> moved;
    // Picks the cheaper walk. With 3 entries and a range of 10000 indices it visits the 3 entries;
    // with 500 entries and a range of 20 it looks up the 20 keys.
    if ((long long)table->numEntries < (long long)last - first + 1) {
        Kel_HashSearch search;
        for (Kel_HashEntry *e = Kel_FirstHashEntry(table, &search); e != NULL;
             e = Kel_NextHashEntry(&search)) {
            long long key = (long long)(intptr_t)Kel_GetHashKey(table, e);
            if (key >= first && key <= last) {
                moved.push_back({(int)key, Kel_GetHashValue(e)});
            }
        }
        // Deletion waits until the search has finished, so the table isn't altered while it is
        // being walked.
        for (auto &m : moved) {
            Kel_DeleteHashEntry(Kel_FindHashEntry(table, Key(m.first)));
        }
    } else {
        for (int i = first; i <= last; i++) {
            Kel_HashEntry *e = Kel_FindHashEntry(table, Key(i));
            if (e != NULL) {
                moved.push_back({i, Kel_GetHashValue(e)});
                Kel_DeleteHashEntry(e);
            }
        }
    }
    for (auto &m : moved) {
        int isNew;
        // The new key must be free or itself belong to the moved range. ListboxDeleteSubCmd
        // ensures this by removing the doomed entries first, otherwise an item's attribute record
        // would be overwritten and lost.
        Kel_HashEntry *e = Kel_CreateHashEntry(table, Key((long long)m.first + offset), &isNew);
        Kel_SetHashValue(e, m.second);
    }
}

// An index outside the list simply has no entry and counts as not selected, so callers need no
// range check.
bool IsSelected(QoListbox *listPtr, int index) {
    return Kel_FindHashEntry(listPtr->selection, Key(index)) != NULL;
}

// Looks up without creating, unlike ListboxGetItemAttributes. NULL tells the drawing code that the
// item has the widget's plain look.
QoListboxItem *ItemAttrs(QoListbox *listPtr, int index) {
    Kel_HashEntry *e = Kel_FindHashEntry(listPtr->itemAttrTable, Key(index));
    return e != NULL ? (QoListboxItem *)Kel_GetHashValue(e) : NULL;
}

// Releases the colours and then the record. It needs the window, so it must run before the window
// is gone, and the caller still has to remove the table entry or empty the table.
void FreeItem(QoListbox *listPtr, QoListboxItem *itemPtr) {
    Qo_FreeConfigOptions((char *)itemPtr, listPtr->itemAttrOptionTable, listPtr->qowin);
    Kel_Free((char *)itemPtr);
}

// Derives the row height and asks the toolkit for a window size. The items are measured again only
// when the font or the widest item changed; otherwise maxWidth is taken as it stands, which keeps
// an insertion from costing a walk over the whole list.
void ListboxComputeGeometry(QoListbox *listPtr, bool fontChanged, bool maxIsStale,
                            bool updateGrid) {
    if (fontChanged || maxIsStale) {
        listPtr->xScrollUnit = Qo_TextWidth(listPtr->qofont, "0", 1);
        if (listPtr->xScrollUnit == 0) {
            listPtr->xScrollUnit = 1;
        }
        listPtr->maxWidth = 0;
        int count;
        Kel_Obj **elems;
        Kel_ListObjGetElements(NULL, listPtr->listObj, &count, &elems);
        for (int i = 0; i < count; i++) {
            int w = ItemWidth(listPtr, elems[i]);
            if (w > listPtr->maxWidth) {
                listPtr->maxWidth = w;
            }
        }
    }
    Qo_FontMetrics fm;
    Qo_GetFontMetrics(listPtr->qofont, &fm);
    // With a linespace of 15 and a selection border of 1 this is 15 + 1 + 2 = 18: the text, one
    // spare pixel and the border above and below.
    listPtr->lineHeight = fm.linespace + 1 + 2 * listPtr->selBorderWidth;
    int width = listPtr->width;
    if (width <= 0) {
        // A width of zero or less means "fit the widest item", rounded up to whole units. For a
        // maxWidth of 95 and a unit of 10 it gives (95 + 9) / 10 = 10 characters. An empty list
        // gives 0, which is raised to 1.
        width = (listPtr->maxWidth + listPtr->xScrollUnit - 1) / listPtr->xScrollUnit;
        if (width < 1) {
            width = 1;
        }
    }
    // The arithmetic is 64-bit, as a huge -width option could overflow an int. For 10 characters
    // of 10 pixels, an inset of 3 and a selection border of 1 the request is 100 + 6 + 2 = 108.
    int pixelWidth = Cut((long long)width * listPtr->xScrollUnit + 2LL * listPtr->inset +
                         2LL * listPtr->selBorderWidth);
    int height = listPtr->height;
    if (height <= 0) {
        // A height of zero or less means one row per item, with at least one row for an empty
        // list.
        height = listPtr->nElements;
        if (height < 1) {
            height = 1;
        }
    }
    int pixelHeight = Cut((long long)height * listPtr->lineHeight + 2LL * listPtr->inset);
    Qo_GeometryRequest(listPtr->qowin, pixelWidth, pixelHeight);
    Qo_SetInternalBorder(listPtr->qowin, listPtr->inset);
    if (updateGrid) {
        if (listPtr->setGrid) {
            Qo_SetGrid(listPtr->qowin, width, height, listPtr->xScrollUnit, listPtr->lineHeight);
        } else {
            Qo_UnsetGrid(listPtr->qowin);
        }
    }
}

// Takes a wanted top index and cuts it to the range that keeps the window filled. With 100 items
// and 10 full lines a request for 95 becomes 90; with 5 items the limit is negative and the result
// is 0. The index is 64-bit so callers can pass an unclamped sum.
void ChangeListboxView(QoListbox *listPtr, long long index) {
    long long limit = (long long)listPtr->nElements - listPtr->fullLines;
    if (index > limit) {
        index = limit;
    }
    if (index < 0) {
        index = 0;
    }
    // An unchanged top index asks for no redraw and no scroll command, which also stops a
    // scrollbar and the listbox from calling each other without end.
    if (listPtr->topIndex != (int)index) {
        listPtr->topIndex = (int)index;
        EventuallyRedrawListbox(listPtr);
        listPtr->flags |= UPDATE_V_SCROLLBAR;
    }
}

int VisibleWidth(QoListbox *listPtr) {
    return Qo_Width(listPtr->qowin) - 2 * listPtr->inset - 2 * listPtr->selBorderWidth;
}

void ChangeListboxOffset(QoListbox *listPtr, long long offset) {
    // The added xScrollUnit - 1 makes up for the rounding down below. With maxWidth 205, 100
    // visible pixels and a unit of 10 the limit is 114, which rounds to 110 and reveals the last
    // pixels; a limit of 105 would round to 100 and hide five of them.
    long long maxOffset = (long long)listPtr->maxWidth - VisibleWidth(listPtr) +
                          listPtr->xScrollUnit - 1;
    if (offset > maxOffset) {
        offset = maxOffset;
    }
    // Runs after the upper cut because the limit is negative when the content is narrower than the
    // window.
    if (offset < 0) {
        offset = 0;
    }
    // Snaps to a whole unit, so a request for 37 with a unit of 10 scrolls to 30.
    offset -= offset % listPtr->xScrollUnit;
    if (offset != listPtr->xOffset) {
        listPtr->xOffset = (int)offset;
        listPtr->flags |= UPDATE_H_SCROLLBAR;
        EventuallyRedrawListbox(listPtr);
    }
}

// Maps a window y to an item index. Positions above the rows give the top item, positions below
// them the last visible row. An empty list gives -1, which callers must expect.
int NearestListboxElement(QoListbox *listPtr, int y) {
    int index = (y - listPtr->inset) / listPtr->lineHeight;
    // Limits the row to those on screen. With 10 full rows and a partial one the highest row is
    // 10, counted from 0.
    if (index >= listPtr->fullLines + listPtr->partialLine) {
        index = listPtr->fullLines + listPtr->partialLine - 1;
    }
    if (index < 0) {
        index = 0;
    }
    long long result = (long long)index + listPtr->topIndex;
    if (result >= listPtr->nElements) {
        result = listPtr->nElements - 1;
    }
    return (int)result;
}

/* Parses a C integer (decimal, 0x hexadecimal, 0 octal) from p, setting end. */
bool ParseCInt(const char *p, const char **endPtr, int *valuePtr) {
    char *end;
    errno = 0;
    long long v = strtoll(p, &end, 0);
    // No character was consumed, so there is no number at p. Text after the number isn't an error
    // here: the caller checks what end points at.
    if (end == p) {
        return false;
    }
    *endPtr = end;
    *valuePtr = (int)(unsigned int)(unsigned long long)v;
    return true;
}

// Turns an index word into a number without checking it against the list: -3 or 9999 pass through,
// and each caller clamps or rejects them as its command needs. On failure the interpreter holds
// the message and indexPtr isn't to be used.
int GetListboxIndex(Kel_Interp *interp, QoListbox *listPtr, Kel_Obj *indexObj, bool endIsSize,
                    int *indexPtr) {
    static const char *keywords[] = {"active", "anchor", "end"};
    const char *text = Kel_GetString(indexObj);
    size_t length = strlen(text);
    int match = -1, matches = 0;
    for (int i = 0; i < 3 && length > 0; i++) {
        // Accepts unique abbreviations. "ac" matches active alone, while "a" matches both active
        // and anchor, so matches is 2 and the word ends up as an error. A longer word such as
        // "ended" fails on the keyword's terminating zero.
        if (strncmp(text, keywords[i], length) == 0) {
            match = i;
            matches++;
        }
    }
    if (matches == 1) {
        switch (match) {
        case 0:
            *indexPtr = listPtr->active;
            break;
        case 1:
            *indexPtr = listPtr->selectAnchor;
            break;
        default:
            *indexPtr = endIsSize ? listPtr->nElements : listPtr->nElements - 1;
            break;
        }
        return KEL_OK;
    }
    if (text[0] == '@') {
        const char *p = text + 1, *end;
        int x, y;
        // Both numbers must parse and nothing may follow them. Just y picks the item, since each
        // item takes a full row; x is checked for form alone.
        if (ParseCInt(p, &end, &x) && *end == ',' && ParseCInt(end + 1, &end, &y) &&
            *end == '\0') {
            (void)x;
            *indexPtr = NearestListboxElement(listPtr, y);
            return KEL_OK;
        }
    } else if (Kel_GetIntFromObj(NULL, indexObj, indexPtr) == KEL_OK) {
        return KEL_OK;
    }
    // Drops whatever an earlier step may have left in the result, so the message starts clean.
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "bad listbox index \"", text,
                     "\": must be active, anchor, end, @x,y, or a number", (char *)NULL);
    return KEL_ERROR;
}

/* The index at objv[at] and the one after it when given, else the same again. */
int GetIndexPair(Kel_Interp *interp, QoListbox *listPtr, int objc, Kel_Obj *const objv[], int at,
                 int *firstPtr, int *lastPtr) {
    if (GetListboxIndex(interp, listPtr, objv[at], false, firstPtr) != KEL_OK) {
        return KEL_ERROR;
    }
    *lastPtr = *firstPtr;
    // The second index is parsed only when it was given, so a lone index yields a range of one
    // item.
    if (objc > at + 1 && GetListboxIndex(interp, listPtr, objv[at + 1], false, lastPtr) != KEL_OK) {
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Sets or clears a range whose ends may come in either order and may lie outside the list.
// Selecting an already selected item changes nothing, so the count stays equal to the table size
// and no needless redraw is queued.
void ListboxSelect(QoListbox *listPtr, int first, int last, bool select) {
    if (last < first) {
        std::swap(first, last);
    }
    // Tested before the clamping: a range entirely outside the list must not be pulled onto its
    // first or last item.
    if (last < 0 || first >= listPtr->nElements) {
        return;
    }
    if (first < 0) {
        first = 0;
    }
    if (last >= listPtr->nElements) {
        last = listPtr->nElements - 1;
    }
    int oldCount = listPtr->numSelected;
    bool changed = false;
    for (int i = first; i <= last; i++) {
        Kel_HashEntry *e = Kel_FindHashEntry(listPtr->selection, Key(i));
        if (e != NULL) {
            if (!select) {
                Kel_DeleteHashEntry(e);
                listPtr->numSelected--;
                changed = true;
            }
        } else if (select) {
            int isNew;
            e = Kel_CreateHashEntry(listPtr->selection, Key(i), &isNew);
            Kel_SetHashValue(e, NULL);
            listPtr->numSelected++;
            changed = true;
        }
    }
    if (changed) {
        EventuallyRedrawListbox(listPtr);
    }
    // Ownership of PRIMARY is claimed only when the selection goes from empty to non-empty. Later
    // additions are served by the same claim, because ListboxFetchSelection reads the selection
    // afresh on each request.
    if (oldCount == 0 && listPtr->numSelected > 0 && listPtr->exportSelection) {
        Qo_OwnSelection(listPtr->qowin, XA_PRIMARY, ListboxLostSelection, (ClientData)listPtr);
    }
}

// Serves one chunk of the exported selection: the selected items in list order, joined by
// newlines. The whole text is built anew for each call and offset picks the part wanted. It
// returns the bytes copied, or -1 when there is nothing to export.
int ListboxFetchSelection(ClientData clientData, int offset, char *buffer, int maxBytes) {
    QoListbox *listPtr = (QoListbox *)clientData;
    if (!listPtr->exportSelection) {
        return -1;
    }
    Kel_DString selection;
    Kel_DStringInit(&selection);
    // Puts the newline between items and not after the last. Selecting "a" and "b" exports "a\nb",
    // three bytes.
    bool needNewline = false;
    for (int i = 0; i < listPtr->nElements; i++) {
        if (!IsSelected(listPtr, i)) {
            continue;
        }
        if (needNewline) {
            Kel_DStringAppend(&selection, "\n", 1);
        }
        Kel_Obj *objPtr;
        Kel_ListObjIndex(listPtr->interp, listPtr->listObj, i, &objPtr);
        int length;
        const char *text = Kel_GetStringFromObj(objPtr, &length);
        Kel_DStringAppend(&selection, text, length);
        needNewline = true;
    }
    int length = Kel_DStringLength(&selection);
    if (length == 0) {
        Kel_DStringFree(&selection);
        return -1;
    }
    // With a text of 10 bytes, an offset of 8 and room for 4, count is 2. An offset at or past the
    // end gives an empty chunk and the value 0, which is distinct from the -1 above.
    int count = length - offset;
    if (count <= 0) {
        count = 0;
    } else {
        if (count > maxBytes) {
            count = maxBytes;
        }
        memcpy(buffer, Kel_DStringValue(&selection) + offset, (size_t)count);
    }
    // The terminator goes after the data, so buffer needs room for maxBytes + 1 bytes.
    buffer[count] = '\0';
    Kel_DStringFree(&selection);
    return count;
}

// Called when another owner takes PRIMARY. It clears the selection, which brings numSelected to 0
// so that the next selection claims PRIMARY again. Without -exportselection the listbox keeps its
// selection, as it is then private to the widget.
void ListboxLostSelection(ClientData clientData) {
    QoListbox *listPtr = (QoListbox *)clientData;
    if (listPtr->exportSelection && listPtr->nElements > 0) {
        ListboxSelect(listPtr, 0, listPtr->nElements - 1, false);
    }
}

/* Sets the list variable to the items; a failing write leaves its message. */
int SetListVar(QoListbox *listPtr) {
    if (listPtr->listVarName == NULL) {
        return KEL_OK;
    }
    // Stores listObj itself, so that ListboxListVarProc can tell this write from a foreign one by
    // comparing pointers. Other traces on the variable may run scripts in here, including one that
    // destroys the widget, so callers test LISTBOX_DELETED afterwards.
    Kel_Obj *result = Kel_SetVar2Ex(listPtr->interp, listPtr->listVarName, NULL,
                                    listPtr->listObj, KEL_GLOBAL_ONLY | KEL_LEAVE_ERR_MSG);
    return result == NULL ? KEL_ERROR : KEL_OK;
}

/* The items, unshared, ready to change. */
void UnshareList(QoListbox *listPtr) {
    // The list variable or a script may hold the same object, and changing it in place would alter
    // their value too. The copy gets its reference before the old object loses one, and array
    // pointers obtained from the old list must not be used after this.
    if (Kel_IsShared(listPtr->listObj)) {
        Kel_Obj *copy = Kel_DuplicateObj(listPtr->listObj);
        Kel_IncrRefCount(copy);
        Kel_DecrRefCount(listPtr->listObj);
        listPtr->listObj = copy;
    }
}

int ListboxInsertSubCmd(QoListbox *listPtr, int index, int objc, Kel_Obj *const objv[]) {
    /* Beyond the ends the insertion lands at an end; the walk of the keyed entries then
     * stays within the items. */
    if (index < 0) {
        index = 0;
    }
    if (index > listPtr->nElements) {
        index = listPtr->nElements;
    }
    // Remembered to find out whether the new items widened the content, which decides if the
    // horizontal scrollbar needs an update.
    int oldMaxWidth = listPtr->maxWidth;
    for (int i = 0; i < objc; i++) {
        int w = ItemWidth(listPtr, objv[i]);
        if (w > listPtr->maxWidth) {
            listPtr->maxWidth = w;
        }
    }
    // Must run while nElements is still the old length. Inserting 2 items at index 1 of a 4-item
    // list moves keys 1..3 to 3..5, so selection and colours stay with their items.
    MigrateListboxEntries(listPtr->selection, index, listPtr->nElements - 1, objc);
    MigrateListboxEntries(listPtr->itemAttrTable, index, listPtr->nElements - 1, objc);
    UnshareList(listPtr);
    int result = Kel_ListObjReplace(listPtr->interp, listPtr->listObj, index, 0, objc, objv);
    if (result != KEL_OK) {
        return result;
    }
    Kel_ListObjLength(NULL, listPtr->listObj, &listPtr->nElements);
    result = SetListVar(listPtr);
    // The write to the variable may have destroyed the widget. The fields below, the geometry
    // request and the redraw would then work on a window that is gone.
    if (listPtr->flags & LISTBOX_DELETED) {
        return result;
    }
    if (listPtr->selectAnchor >= index) {
        listPtr->selectAnchor += objc;
    }
    // Strictly greater, unlike the other two tests: items inserted exactly at the top row become
    // visible, while those inserted above it push the index along and leave the visible rows as
    // they were.
    if (listPtr->topIndex > index) {
        listPtr->topIndex += objc;
    }
    // The active mark follows its item. In an empty list active is 0 without an item behind it, so
    // inserting 3 items moves it to 3, and the cut below brings it back to 2.
    if (listPtr->active >= index) {
        listPtr->active += objc;
        if (listPtr->active >= listPtr->nElements && listPtr->nElements > 0) {
            listPtr->active = listPtr->nElements - 1;
        }
    }
    listPtr->flags |= UPDATE_V_SCROLLBAR;
    if (listPtr->maxWidth != oldMaxWidth) {
        listPtr->flags |= UPDATE_H_SCROLLBAR;
    }
    // The items need no new measuring, as maxWidth was raised above. The call still matters when
    // -width or -height is zero or less, because the requested size then follows the content.
    ListboxComputeGeometry(listPtr, false, false, false);
    EventuallyRedrawListbox(listPtr);
    return result;
}

// Removes first..last, both included, along with their selection entries and colours. The steps
// depend on order: doomed entries go first, then later ones are re-keyed, then the list shrinks,
// and last the saved positions are corrected.
int ListboxDeleteSubCmd(QoListbox *listPtr, int first, int last) {
    if (first < 0) {
        first = 0;
    }
    if (last >= listPtr->nElements) {
        last = listPtr->nElements - 1;
    }
    // Deleting 2..4 gives a count of 3. A range that is reversed or empty after the clamping is no
    // error and does nothing.
    int count = last + 1 - first;
    if (count <= 0) {
        return KEL_OK;
    }
    bool widestDeleted = false;
    // When both tables are empty the two lookups per item are skipped for the whole range.
    int numEntries = listPtr->selection->numEntries + listPtr->itemAttrTable->numEntries;
    Kel_Obj **elems;
    int n;
    Kel_ListObjGetElements(NULL, listPtr->listObj, &n, &elems);
    for (int i = first; i <= last; i++) {
        if (numEntries > 0) {
            Kel_HashEntry *e = Kel_FindHashEntry(listPtr->selection, Key(i));
            if (e != NULL) {
                listPtr->numSelected--;
                Kel_DeleteHashEntry(e);
            }
            e = Kel_FindHashEntry(listPtr->itemAttrTable, Key(i));
            if (e != NULL) {
                FreeItem(listPtr, (QoListboxItem *)Kel_GetHashValue(e));
                Kel_DeleteHashEntry(e);
            }
        }
        // Measuring stops at the first deleted item as wide as maxWidth. Another item of the same
        // width may remain, in which case the later rescan just finds the same maximum.
        if (!widestDeleted && ItemWidth(listPtr, elems[i]) == listPtr->maxWidth) {
            widestDeleted = true;
        }
    }
    // Deleting 1..2 from a 6-item list moves keys 3..5 down to 1..3. The upper bound is the old
    // length, so this must stay ahead of the update of nElements.
    MigrateListboxEntries(listPtr->selection, last + 1, listPtr->nElements - 1, -count);
    MigrateListboxEntries(listPtr->itemAttrTable, last + 1, listPtr->nElements - 1, -count);
    UnshareList(listPtr);
    int result = Kel_ListObjReplace(listPtr->interp, listPtr->listObj, first, count, 0, NULL);
    if (result != KEL_OK) {
        return result;
    }
    Kel_ListObjLength(NULL, listPtr->listObj, &listPtr->nElements);
    result = SetListVar(listPtr);
    if (listPtr->flags & LISTBOX_DELETED) {
        return result;
    }
    // An anchor behind the range slides down with its item: 5 becomes 3 after deleting 2..3. An
    // anchor inside the range lands on first, the item that took the gap's place.
    if (listPtr->selectAnchor >= first) {
        listPtr->selectAnchor -= count;
        if (listPtr->selectAnchor < first) {
            listPtr->selectAnchor = first;
        }
    }
    if (listPtr->topIndex >= first) {
        listPtr->topIndex -= count;
        if (listPtr->topIndex < first) {
            listPtr->topIndex = first;
        }
    }
    // Fewer items may leave blank rows at the bottom, so the top index is pulled back to the last
    // position that fills the window.
    if (listPtr->topIndex > listPtr->nElements - listPtr->fullLines) {
        listPtr->topIndex = listPtr->nElements - listPtr->fullLines;
        if (listPtr->topIndex < 0) {
            listPtr->topIndex = 0;
        }
    }
    if (listPtr->active > last) {
        listPtr->active -= count;
    } else if (listPtr->active >= first) {
        listPtr->active = first;
        if (listPtr->active >= listPtr->nElements && listPtr->nElements > 0) {
            listPtr->active = listPtr->nElements - 1;
        }
    }
    listPtr->flags |= UPDATE_V_SCROLLBAR;
    // Rescans the list only if an item of the maximum width went away; other deletions leave
    // maxWidth correct.
    ListboxComputeGeometry(listPtr, false, widestDeleted, false);
    if (widestDeleted) {
        listPtr->flags |= UPDATE_H_SCROLLBAR;
        /* A narrower widest item shrinks the range: the offset keeps inside it. */
        ChangeListboxOffset(listPtr, listPtr->xOffset);
    }
    EventuallyRedrawListbox(listPtr);
    return result;
}

void YviewFractions(QoListbox *listPtr, double *firstPtr, double *lastPtr) {
    // Guards the division. An empty list reports the whole range, 0 to 1, as visible.
    if (listPtr->nElements == 0) {
        *firstPtr = 0.0;
        *lastPtr = 1.0;
        return;
    }
    *firstPtr = listPtr->topIndex / (double)listPtr->nElements;
    *lastPtr = ((double)listPtr->topIndex + listPtr->fullLines) / listPtr->nElements;
    // The window may have more full lines than there are items left, which would put the end of
    // the view past the list. With 100 items, 10 full lines and a top index of 20 the pair is 0.2
    // and 0.3.
    if (*lastPtr > 1.0) {
        *lastPtr = 1.0;
    }
}

void XviewFractions(QoListbox *listPtr, double *firstPtr, double *lastPtr) {
    if (listPtr->maxWidth == 0) {
        *firstPtr = 0.0;
        *lastPtr = 1.0;
        return;
    }
    // Pixels available for text. With 200 of them, a maxWidth of 400 and an offset of 100 the pair
    // is 0.25 and 0.75.
    int w = Qo_Width(listPtr->qowin) - 2 * (listPtr->inset + listPtr->selBorderWidth);
    *firstPtr = listPtr->xOffset / (double)listPtr->maxWidth;
    *lastPtr = ((double)listPtr->xOffset + w) / listPtr->maxWidth;
    if (*lastPtr > 1.0) {
        *lastPtr = 1.0;
    }
}

void SetFractionsResult(Kel_Interp *interp, double first, double last) {
    char buffer[64];
    // The %g format keeps six significant digits, so a third is reported as 0.333333.
    snprintf(buffer, sizeof(buffer), "%g %g", first, last);
    Kel_SetResult(interp, buffer, KEL_VOLATILE);
}

/* A moveto fraction cut to the view; a NaN is the start. */
double CutFraction(double fraction) {
    // Both comparisons are false for a NaN, which therefore falls through to 0.0. Testing for
    // fraction < 0.0 instead would let a NaN through to the conversion to an integer, whose result
    // is undefined.
    return fraction > 1.0 ? 1.0 : (fraction >= 0.0 ? fraction : 0.0);
}

// Without arguments it reports the visible fractions; with one it puts that item at the top; with
// more it takes the moveto and scroll forms used by scrollbars. The target may lie outside the
// list, since ChangeListboxView does the clamping.
int ListboxYviewSubCmd(Kel_Interp *interp, QoListbox *listPtr, int objc, Kel_Obj *const objv[]) {
    if (objc == 2) {
        double first, last;
        YviewFractions(listPtr, &first, &last);
        SetFractionsResult(interp, first, last);
        return KEL_OK;
    }
    long long index;
    if (objc == 3) {
        int i;
        if (GetListboxIndex(interp, listPtr, objv[2], false, &i) != KEL_OK) {
            return KEL_ERROR;
        }
        index = i;
    } else {
        double fraction;
        int count;
        switch (Qo_GetScrollInfoObj(interp, objc, objv, &fraction, &count)) {
        case QO_SCROLL_MOVETO:
            // Adding 0.5 rounds to the nearest item: 0.25 of 50 items is 12.5 and gives index 13.
            index = (long long)(listPtr->nElements * CutFraction(fraction) + 0.5);
            break;
        case QO_SCROLL_PAGES:
            // A page is two lines short of the window, so some context stays visible: with 10 full
            // lines one page moves 8. In a window of two lines or fewer that step would be zero or
            // negative, so it moves one line instead.
            if (listPtr->fullLines > 2) {
                index = listPtr->topIndex + (long long)count * (listPtr->fullLines - 2);
            } else {
                index = (long long)listPtr->topIndex + count;
            }
            break;
        case QO_SCROLL_UNITS:
            index = (long long)listPtr->topIndex + count;
            break;
        default:
            return KEL_ERROR;
        }
    }
    ChangeListboxView(listPtr, index);
    return KEL_OK;
}

// The horizontal counterpart of ListboxYviewSubCmd, working in pixels. Units and pages are turned
// into multiples of xScrollUnit, and ChangeListboxOffset cuts the result to the content.
int ListboxXviewSubCmd(Kel_Interp *interp, QoListbox *listPtr, int objc, Kel_Obj *const objv[]) {
    int windowWidth = Qo_Width(listPtr->qowin) - 2 * (listPtr->inset + listPtr->selBorderWidth);
    if (objc == 2) {
        double first, last;
        XviewFractions(listPtr, &first, &last);
        SetFractionsResult(interp, first, last);
        return KEL_OK;
    }
    long long offset;
    if (objc == 3) {
        int units;
        if (Kel_GetIntFromObj(interp, objv[2], &units) != KEL_OK) {
            return KEL_ERROR;
        }
        offset = (long long)units * listPtr->xScrollUnit;
    } else {
        double fraction;
        int count;
        switch (Qo_GetScrollInfoObj(interp, objc, objv, &fraction, &count)) {
        case QO_SCROLL_MOVETO:
            offset = (long long)(CutFraction(fraction) * listPtr->maxWidth + 0.5);
            break;
        case QO_SCROLL_PAGES: {
            // A page leaves two characters of overlap: 200 pixels and a unit of 8 give 25 - 2 = 23
            // characters. A narrow window still moves by at least one.
            int perPage = windowWidth / listPtr->xScrollUnit - 2;
            if (perPage < 1) {
                perPage = 1;
            }
            offset = listPtr->xOffset + (long long)count * perPage * listPtr->xScrollUnit;
            break;
        }
        case QO_SCROLL_UNITS:
            offset = listPtr->xOffset + (long long)count * listPtr->xScrollUnit;
            break;
        default:
            return KEL_ERROR;
        }
    }
    ChangeListboxOffset(listPtr, offset);
    return KEL_OK;
}

// Scrolls as little as is needed to show an item. One that is already fully visible moves nothing,
// a near one is brought to the closest edge, and a far one is placed about the middle.
void ListboxSee(QoListbox *listPtr, int index) {
    if (index >= listPtr->nElements) {
        index = listPtr->nElements - 1;
    }
    if (index < 0) {
        index = 0;
    }
    int fullLines = listPtr->fullLines;
    if (index < listPtr->topIndex) {
        // With 10 full lines "near" means up to 3 rows. From top index 50, item 48 becomes the new
        // top row, while item 20 is 30 rows off and the view moves to 20 - 4 = 16.
        if (listPtr->topIndex - index <= fullLines / 3) {
            ChangeListboxView(listPtr, index);
        } else {
            ChangeListboxView(listPtr, index - (fullLines - 1) / 2);
        }
        return;
    }
    // How many rows the item lies below the last full row. With a top index of 0 and 10 full
    // lines, item 12 gives 3, and scrolling by 3 puts it in the bottom row. A merely partial row
    // counts as not visible.
    long long diff = (long long)index + 1 - listPtr->topIndex - fullLines;
    if (diff > 0) {
        if (diff <= fullLines / 3) {
            ChangeListboxView(listPtr, listPtr->topIndex + diff);
        } else {
            ChangeListboxView(listPtr, index - (fullLines - 1) / 2);
        }
    }
}

void ListboxScanSubCmd(QoListbox *listPtr, int command, int x, int y) {
    if (command == SCAN_MARK) {
        listPtr->scanMarkX = x;
        listPtr->scanMarkY = y;
        listPtr->scanMarkXOffset = listPtr->xOffset;
        listPtr->scanMarkYIndex = listPtr->topIndex;
        return;
    }
    // The view moves ten times as far as the pointer and against it. With rows of 18 pixels,
    // dragging up by 36 gives -360 / 18 = -20, so the top index is the marked one plus 20.
    long long newTop = listPtr->scanMarkYIndex -
                       (10LL * ((long long)y - listPtr->scanMarkY)) / listPtr->lineHeight;
    long long maxTop = (long long)listPtr->nElements - listPtr->fullLines;
    // On reaching a limit the mark moves to the current pointer position. Otherwise the pointer
    // would have to travel back over the whole overshoot before the view followed it again.
    if (newTop > maxTop) {
        newTop = maxTop;
        listPtr->scanMarkYIndex = (int)newTop;
        listPtr->scanMarkY = y;
    } else if (newTop < 0) {
        newTop = 0;
        listPtr->scanMarkYIndex = 0;
        listPtr->scanMarkY = y;
    }
    ChangeListboxView(listPtr, newTop);
    long long offset = listPtr->scanMarkXOffset - 10LL * ((long long)x - listPtr->scanMarkX);
    long long maxOffset = (long long)listPtr->maxWidth + 2LL * listPtr->xScrollUnit - 1 -
                          (Qo_Width(listPtr->qowin) - 2 * listPtr->inset -
                           2 * listPtr->selBorderWidth);
    if (offset > maxOffset) {
        offset = maxOffset;
        listPtr->scanMarkXOffset = (int)offset;
        listPtr->scanMarkX = x;
    } else if (offset < 0) {
        offset = 0;
        listPtr->scanMarkXOffset = 0;
        listPtr->scanMarkX = x;
    }
    // The limits above serve to reset the mark; the final cut and the rounding to whole units
    // happen in this call.
    ChangeListboxOffset(listPtr, offset);
}

/* Runs a scroll command with the view's fractions; errors go to the background. */
void RunScrollCommand(QoListbox *listPtr, const char *command, bool vertical) {
    double first, last;
    if (vertical) {
        YviewFractions(listPtr, &first, &last);
    } else {
        XviewFractions(listPtr, &first, &last);
    }
    char buffer[64];
    // The leading blank separates the numbers from the command they are appended to: "sb set"
    // becomes "sb set 0.2 0.3".
    snprintf(buffer, sizeof(buffer), " %g %g", first, last);
    Kel_Interp *interp = listPtr->interp;
    // The command may delete the interpreter, which is still needed below for reporting an error.
    Kel_Preserve((ClientData)interp);
    int code = Kel_VarEval(interp, command, buffer, (char *)NULL);
    if (code != KEL_OK) {
        Kel_AddErrorInfo(interp, vertical
                                     ? "\n    (vertical scrolling command executed by listbox)"
                                     : "\n    (horizontal scrolling command executed by listbox)");
        Kel_BackgroundError(interp);
    }
    Kel_Release((ClientData)interp);
}

// The idle callback queued by EventuallyRedrawListbox. It first settles the geometry and runs the
// scroll commands, which may change or destroy the widget, and then draws the rows into a pixmap
// and copies that to the window in one step.
void DisplayListbox(ClientData clientData) {
    QoListbox *listPtr = (QoListbox *)clientData;
    Qo_Window qowin = listPtr->qowin;
    // Cleared before anything else so that a change made by the scroll commands can queue a new
    // redraw.
    listPtr->flags &= ~REDRAW_PENDING;
    if (listPtr->flags & LISTBOX_DELETED) {
        return;
    }
    // The measuring put off by ListboxListVarProc happens here, before the scroll commands report
    // fractions of maxWidth. The offset is then applied again, as the new content may be narrower
    // than the place scrolled to.
    if (listPtr->flags & MAXWIDTH_IS_STALE) {
        ListboxComputeGeometry(listPtr, false, true, false);
        listPtr->flags &= ~MAXWIDTH_IS_STALE;
        listPtr->flags |= UPDATE_H_SCROLLBAR;
        ChangeListboxOffset(listPtr, listPtr->xOffset);
    }
    // A scroll command is a script and may destroy the widget. The hold keeps the record readable
    // so that the flag can be tested after each command.
    Kel_Preserve((ClientData)listPtr);
    if ((listPtr->flags & UPDATE_V_SCROLLBAR) && listPtr->yScrollCmd != NULL) {
        RunScrollCommand(listPtr, listPtr->yScrollCmd, true);
    }
    // Checked again after the first command: running the second one would read option strings that
    // are freed along with the widget.
    if ((listPtr->flags & (LISTBOX_DELETED)) || !Qo_IsMapped(qowin)) {
        Kel_Release((ClientData)listPtr);
        return;
    }
    if ((listPtr->flags & UPDATE_H_SCROLLBAR) && listPtr->xScrollCmd != NULL) {
        RunScrollCommand(listPtr, listPtr->xScrollCmd, false);
    }
    /* A redraw the commands asked for stays pending (and cancellable) as it is. */
    listPtr->flags &= ~(UPDATE_V_SCROLLBAR | UPDATE_H_SCROLLBAR);
    if ((listPtr->flags & LISTBOX_DELETED) || !Qo_IsMapped(qowin)) {
        Kel_Release((ClientData)listPtr);
        return;
    }
    Kel_Release((ClientData)listPtr);

    Display *display = listPtr->display;
    int winWidth = Qo_Width(qowin), winHeight = Qo_Height(qowin);
    // Drawing off screen avoids flicker, since the window sees only the finished picture.
    Pixmap pixmap = Qo_GetPixmap(display, Qo_WindowId(qowin), winWidth, winHeight, Qo_Depth(qowin));
    Qo_Fill3DRectangle(qowin, pixmap, listPtr->normalBorder, 0, 0, winWidth, winHeight, 0,
                       QO_RELIEF_FLAT);
    Qo_FontMetrics fm;
    Qo_GetFontMetrics(listPtr->qofont, &fm);
    int width = winWidth - 2 * listPtr->inset;
    int sbw = listPtr->selBorderWidth;
    // When content is scrolled off at a side, the selection's bevel is drawn past that edge so
    // that it seems to go on. With a border of 1 it reaches 2 pixels beyond, and the vertical edge
    // on that side is left out.
    int left = listPtr->xOffset > 0 ? sbw + 1 : 0;
    // With a maxWidth of 400, an offset of 100 and 200 visible pixels, 300 pixels remain from the
    // left edge, so text is hidden at the right.
    int right = listPtr->maxWidth - listPtr->xOffset > winWidth - 2 * (listPtr->inset + sbw)
                    ? sbw + 1
                    : 0;
    // Includes the partial row: a top index of 20, 10 full lines and a partial one end at item 30.
    int lastShown = listPtr->topIndex + listPtr->fullLines + listPtr->partialLine - 1;
    if (lastShown >= listPtr->nElements) {
        lastShown = listPtr->nElements - 1;
    }
    Kel_Obj **elems;
    int count;
    Kel_ListObjGetElements(NULL, listPtr->listObj, &count, &elems);
    int x = listPtr->inset;
    // Looks at the item just above the view, so that a selected block starting off screen isn't
    // drawn with a top edge in the first row.
    bool prevSelected = listPtr->topIndex > 0 && IsSelected(listPtr, listPtr->topIndex - 1);
    for (int i = listPtr->topIndex; i <= lastShown && i < count; i++) {
        int y = listPtr->inset + (i - listPtr->topIndex) * listPtr->lineHeight;
        QoListboxItem *itemPtr = ItemAttrs(listPtr, i);
        bool selected = IsSelected(listPtr, i);
        bool nextSelected = i + 1 < listPtr->nElements && IsSelected(listPtr, i + 1);
        GC gc;
        bool ownGC = false;
        XGCValues values;
        memset(&values, 0, sizeof(values));
        if (selected) {
            Qo_3DBorder bg = itemPtr != NULL && itemPtr->selBorder != NULL ? itemPtr->selBorder
                                                                             : listPtr->selBorder;
            gc = listPtr->selTextGC;
            // An item with its own record gets its own GC even if it has no selection colour, in
            // which case the widget's colour is filled in.
            if (itemPtr != NULL) {
                XColor *fg = itemPtr->selFgColor != NULL ? itemPtr->selFgColor
                                                          : listPtr->selFgColorPtr;
                values.foreground = fg->pixel;
                values.font = Qo_FontId(listPtr->qofont);
                values.graphics_exposures = False;
                gc = Qo_GetGC(qowin, GCForeground | GCFont | GCGraphicsExposures, &values);
                ownGC = true;
            }
            Qo_Fill3DRectangle(qowin, pixmap, bg, x, y, width, listPtr->lineHeight, 0,
                               QO_RELIEF_FLAT);
            if (sbw > 0) {
                if (left == 0) {
                    Qo_3DVerticalBevel(qowin, pixmap, bg, x, y, sbw, listPtr->lineHeight, 1,
                                       QO_RELIEF_RAISED);
                }
                if (right == 0) {
                    Qo_3DVerticalBevel(qowin, pixmap, bg, x + width - sbw, y, sbw,
                                       listPtr->lineHeight, 0, QO_RELIEF_RAISED);
                }
                // The top and bottom edges are drawn only at the ends of a selected block, so
                // neighbours look like one raised area. With rows 3 to 5 selected, row 3 gets the
                // top edge and row 5 the bottom one.
                if (!prevSelected) {
                    Qo_3DHorizontalBevel(qowin, pixmap, bg, x - left, y, width + left + right,
                                         sbw, 1, 1, 1, QO_RELIEF_RAISED);
                }
                if (!nextSelected) {
                    Qo_3DHorizontalBevel(qowin, pixmap, bg, x - left,
                                         y + listPtr->lineHeight - sbw, width + left + right, sbw,
                                         0, 0, 0, QO_RELIEF_RAISED);
                }
            }
        } else {
            gc = listPtr->textGC;
            if (itemPtr != NULL) {
                // The pixmap already has the widget's background, so a row is filled only when the
                // item has a background of its own.
                if (itemPtr->border != NULL) {
                    Qo_Fill3DRectangle(qowin, pixmap, itemPtr->border, x, y, width,
                                       listPtr->lineHeight, 0, QO_RELIEF_FLAT);
                }
                if (itemPtr->fgColor != NULL) {
                    values.foreground = itemPtr->fgColor->pixel;
                    values.font = Qo_FontId(listPtr->qofont);
                    values.graphics_exposures = False;
                    gc = Qo_GetGC(qowin, GCForeground | GCFont | GCGraphicsExposures, &values);
                    ownGC = true;
                }
            }
        }
        int length;
        const char *text = Kel_GetStringFromObj(elems[i], &length);
        // Goes negative when scrolled: an inset of 3, a border of 1 and an offset of 30 start the
        // text at -26. What spills into the inset is covered later by the border.
        int textX = listPtr->inset + sbw - listPtr->xOffset;
        int baseline = y + sbw + fm.ascent;
        Qo_DrawChars(display, pixmap, gc, listPtr->qofont, text, length, textX, baseline);
        // The active item is marked by underlining its text, and only while the widget has the
        // focus.
        if (i == listPtr->active && (listPtr->flags & GOT_FOCUS)) {
            Qo_UnderlineChars(display, pixmap, gc, listPtr->qofont, text, textX, baseline, 0,
                              length);
        }
        // Only the GCs obtained for this row are released; the two shared ones belong to the
        // record.
        if (ownGC) {
            Qo_FreeGC(display, gc);
        }
        prevSelected = selected;
    }
    int hw = listPtr->highlightWidth;
    // Drawn after the rows so that the border and the highlight ring cover text and bevels that
    // reach into the inset.
    Qo_Draw3DRectangle(qowin, pixmap, listPtr->normalBorder, hw, hw, winWidth - 2 * hw,
                       winHeight - 2 * hw, listPtr->borderWidth, listPtr->relief);
    if (hw > 0) {
        GC fgGC = Qo_GCForColor((listPtr->flags & GOT_FOCUS) ? listPtr->highlightColorPtr
                                                              : listPtr->highlightBgColorPtr,
                                pixmap);
        GC bgGC = Qo_GCForColor(listPtr->highlightBgColorPtr, pixmap);
        QopDrawHighlightBorder(qowin, fgGC, bgGC, hw, pixmap);
    }
    // The text GC has graphics exposures turned off, so this copy doesn't make the X server send
    // an event for each redraw.
    XCopyArea(display, pixmap, Qo_WindowId(qowin), listPtr->textGC, 0, 0, (unsigned)winWidth,
              (unsigned)winHeight, 0, 0);
    Qo_FreePixmap(display, pixmap);
}

/* Frees what needs the window while it still exists: the variable trace, the items'
 * attributes, the GCs and the options. Code still running on the record checks the deleted
 * flag and touches none of them. */
void FreeListboxResources(QoListbox *listPtr) {
    if (listPtr->listVarName != NULL) {
        // Must come before the options are freed, because listVarName is one of them.
        Kel_UntraceVar(listPtr->interp, listPtr->listVarName, traceFlags, ListboxListVarProc,
                       (ClientData)listPtr);
    }
    Kel_HashSearch search;
    for (Kel_HashEntry *e = Kel_FirstHashEntry(listPtr->itemAttrTable, &search); e != NULL;
         e = Kel_NextHashEntry(&search)) {
        FreeItem(listPtr, (QoListboxItem *)Kel_GetHashValue(e));
    }
    // The records were freed in the walk above, so the table would hold dangling pointers. It is
    // made empty and usable again, which lets later lookups find nothing and lets DestroyListbox
    // delete it in the normal way.
    Kel_DeleteHashTable(listPtr->itemAttrTable);
    Kel_InitHashTable(listPtr->itemAttrTable, KEL_ONE_WORD_KEYS);
    if (listPtr->textGC != None) {
        Qo_FreeGC(listPtr->display, listPtr->textGC);
        // Reset so that the handle isn't freed a second time.
        listPtr->textGC = None;
    }
    if (listPtr->selTextGC != None) {
        Qo_FreeGC(listPtr->display, listPtr->selTextGC);
        listPtr->selTextGC = None;
    }
    Qo_FreeConfigOptions((char *)listPtr, listPtr->optionTable, listPtr->qowin);
}

// The last step, run through Kel_EventuallyFree once no Kel_Preserve holds the record. It needs no
// window: what did was released by FreeListboxResources, and the selection entries carry no memory
// of their own.
void DestroyListbox(char *memPtr) {
    QoListbox *listPtr = (QoListbox *)memPtr;
    if (listPtr->listObj != NULL) {
        Kel_DecrRefCount(listPtr->listObj);
        listPtr->listObj = NULL;
    }
    Kel_DeleteHashTable(listPtr->selection);
    Kel_Free((char *)listPtr->selection);
    Kel_DeleteHashTable(listPtr->itemAttrTable);
    Kel_Free((char *)listPtr->itemAttrTable);
    Kel_Free((char *)listPtr);
}

/* Steps after the options are set: background, inset, the export claim, the list variable. */
int ApplyListboxOptions(Kel_Interp *interp, QoListbox *listPtr, int oldExport) {
    Qo_SetBackgroundFromBorder(listPtr->qowin, listPtr->normalBorder);
    if (listPtr->highlightWidth < 0) {
        listPtr->highlightWidth = 0;
    }
    /* A negative selection border could leave lines of no height, which the views divide by. */
    if (listPtr->selBorderWidth < 0) {
        listPtr->selBorderWidth = 0;
    }
    // Computed after the highlight width was corrected, as the geometry and drawing code take it
    // as it is.
    listPtr->inset = listPtr->highlightWidth + listPtr->borderWidth;
    /* Taking PRIMARY and the variable's traces may run scripts that destroy the widget:
     * then nothing more is done. */
    if (listPtr->exportSelection && !oldExport && listPtr->numSelected != 0) {
        Qo_OwnSelection(listPtr->qowin, XA_PRIMARY, ListboxLostSelection, (ClientData)listPtr);
        if (listPtr->flags & LISTBOX_DELETED) {
            return KEL_OK;
        }
    }
    if (listPtr->listVarName != NULL) {
        Kel_Obj *listVarObj = Kel_GetVar2Ex(interp, listPtr->listVarName, NULL, KEL_GLOBAL_ONLY);
        if (listPtr->flags & LISTBOX_DELETED) {
            return KEL_OK;
        }
        // The variable doesn't exist yet: it is created with the current items, or with an empty
        // list for a new widget.
        if (listVarObj == NULL) {
            Kel_Obj *valuePtr = listPtr->listObj != NULL ? listPtr->listObj : Kel_NewObj();
            // Holds the value during the write. A fresh object has no other owner, and the write
            // may fail.
            Kel_IncrRefCount(valuePtr);
            listVarObj = Kel_SetVar2Ex(interp, listPtr->listVarName, NULL, valuePtr,
                                       KEL_GLOBAL_ONLY | KEL_LEAVE_ERR_MSG);
            Kel_DecrRefCount(valuePtr);
            if (listPtr->flags & LISTBOX_DELETED) {
                return KEL_OK;
            }
            if (listVarObj == NULL) {
                return KEL_ERROR;
            }
        }
        int dummy;
        // The variable's content must be a valid list before it is taken over. On failure listObj
        // is still the old one, so the widget keeps its items.
        if (Kel_ListObjLength(interp, listVarObj, &dummy) != KEL_OK) {
            Kel_AppendResult(interp, ": invalid -listvariable value", (char *)NULL);
            return KEL_ERROR;
        }
        // Taken before the old reference is dropped, because both may be the same object.
        Kel_IncrRefCount(listVarObj);
        if (listPtr->listObj != NULL) {
            Kel_DecrRefCount(listPtr->listObj);
        }
        listPtr->listObj = listVarObj;
        // Traced last, after the variable may have been created above, so that creating it doesn't
        // call back into ListboxListVarProc.
        Kel_TraceVar(interp, listPtr->listVarName, traceFlags, ListboxListVarProc,
                     (ClientData)listPtr);
    } else if (listPtr->listObj == NULL) {
        listPtr->listObj = Kel_NewObj();
        Kel_IncrRefCount(listPtr->listObj);
    }
    return KEL_OK;
}

// Applies options as a whole or not at all. If setting or applying them fails, the old values are
// restored and applied again, and the first error message is reported. The list variable's trace
// is off meanwhile and comes back in ApplyListboxOptions.
int ConfigureListbox(Kel_Interp *interp, QoListbox *listPtr, int objc, Kel_Obj *const objv[]) {
    if (listPtr->listVarName != NULL) {
        Kel_UntraceVar(interp, listPtr->listVarName, traceFlags, ListboxListVarProc,
                       (ClientData)listPtr);
    }
    // Kept because the claim on PRIMARY depends on the option going from off to on.
    int oldExport = listPtr->exportSelection;
    Qo_SavedOptions savedOptions;
    Kel_Obj *errorResult = NULL;
    int error;
    // Pass 0 tries the new options, and a continue leads to pass 1, which brings back the saved
    // ones. A successful pass 0 leaves the loop with error still 0; leaving from pass 1 keeps it
    // at 1, which selects the error return below.
    for (error = 0; error <= 1; error++) {
        if (!error) {
            if (Qo_SetOptions(interp, (char *)listPtr, listPtr->optionTable, objc, objv,
                              listPtr->qowin, &savedOptions, NULL) != KEL_OK) {
                continue;
            }
        } else {
            // Applying the old options again may overwrite the interpreter's result, so the
            // message is held on to and put back at the end.
            errorResult = Kel_GetObjResult(interp);
            Kel_IncrRefCount(errorResult);
            Qo_RestoreSavedOptions(&savedOptions);
        }
        int code = ApplyListboxOptions(interp, listPtr, oldExport);
        // A trace or the claim on PRIMARY destroyed the widget. The saved options or the held
        // message are still released, but nothing of the widget is touched.
        if (listPtr->flags & LISTBOX_DELETED) {
            if (!error) {
                Qo_FreeSavedOptions(&savedOptions);
            } else {
                Kel_DecrRefCount(errorResult);
            }
            return KEL_OK;
        }
        if (code != KEL_OK) {
            if (!error) {
                continue;
            }
            break;
        }
        if (!error) {
            Qo_FreeSavedOptions(&savedOptions);
        }
        break;
    }
    // If the list variable was rejected while a new widget was being set up, there may be no list
    // yet, and the code below needs one.
    if (listPtr->listObj == NULL) {
        listPtr->listObj = Kel_NewObj();
        Kel_IncrRefCount(listPtr->listObj);
    }
    Kel_ListObjLength(NULL, listPtr->listObj, &listPtr->nElements);
    if (error) {
        Kel_SetObjResult(interp, errorResult);
        Kel_DecrRefCount(errorResult);
        return KEL_ERROR;
    }
    // The GCs, the row height and the requested size depend on the options, so they are rebuilt
    // before the next redraw.
    ListboxWorldChanged((ClientData)listPtr);
    return KEL_OK;
}

int ConfigureListboxItem(Kel_Interp *interp, QoListbox *listPtr, QoListboxItem *itemPtr,
                         int objc, Kel_Obj *const objv[]) {
    Qo_SavedOptions savedOptions;
    if (Qo_SetOptions(interp, (char *)itemPtr, listPtr->itemAttrOptionTable, objc, objv,
                      listPtr->qowin, &savedOptions, NULL) != KEL_OK) {
        // Puts back the item's old colours, so a wrong option leaves the item as it was.
        Qo_RestoreSavedOptions(&savedOptions);
        return KEL_ERROR;
    }
    Qo_FreeSavedOptions(&savedOptions);
    ListboxWorldChanged((ClientData)listPtr);
    return KEL_OK;
}

// Finds the item's record or creates it. The caller must have checked the index, as an entry
// outside the list would belong to no item. Reading an option creates a record too, which changes
// nothing visible while its colours are NULL.
QoListboxItem *ListboxGetItemAttributes(Kel_Interp *interp, QoListbox *listPtr, int index) {
    int isNew;
    Kel_HashEntry *e = Kel_CreateHashEntry(listPtr->itemAttrTable, Key(index), &isNew);
    if (isNew) {
        QoListboxItem *itemPtr = (QoListboxItem *)Kel_Alloc(sizeof(QoListboxItem));
        // Cleared first so that the option code and FreeItem find NULL and not random pointers.
        memset(itemPtr, 0, sizeof(*itemPtr));
        Qo_InitOptions(interp, (char *)itemPtr, listPtr->itemAttrOptionTable, listPtr->qowin);
        Kel_SetHashValue(e, itemPtr);
    }
    return (QoListboxItem *)Kel_GetHashValue(e);
}

// Handles the window's events. A resize recomputes how many rows fit, and DestroyNotify takes the
// widget apart in an order that matters.
void ListboxEventProc(ClientData clientData, XEvent *eventPtr) {
    QoListbox *listPtr = (QoListbox *)clientData;
    switch (eventPtr->type) {
    case Expose:
        EventuallyRedrawListbox(listPtr);
        break;
    case ConfigureNotify: {
        int vertSpace = Qo_Height(listPtr->qowin) - 2 * listPtr->inset;
        // With a height of 190 and an inset of 3 there are 184 pixels for rows. Rows of 18 give 10
        // full ones taking 180, and the 4 left over make a partial row.
        listPtr->fullLines = vertSpace / listPtr->lineHeight;
        listPtr->partialLine = listPtr->fullLines * listPtr->lineHeight < vertSpace ? 1 : 0;
        listPtr->flags |= UPDATE_V_SCROLLBAR | UPDATE_H_SCROLLBAR;
        // A larger window lowers the scroll limits, so the current view is passed through the
        // clamping again to avoid blank space at the end.
        ChangeListboxView(listPtr, listPtr->topIndex);
        ChangeListboxOffset(listPtr, listPtr->xOffset);
        EventuallyRedrawListbox(listPtr);
        break;
    }
    case FocusIn:
    case FocusOut:
        // A focus change with this detail goes to or from a child window and leaves the focus
        // within the listbox, so it is ignored.
        if (eventPtr->xfocus.detail != NotifyInferior) {
            if (eventPtr->type == FocusIn) {
                listPtr->flags |= GOT_FOCUS;
            } else {
                listPtr->flags &= ~GOT_FOCUS;
            }
            EventuallyRedrawListbox(listPtr);
        }
        break;
    case DestroyNotify:
        if (!(listPtr->flags & LISTBOX_DELETED)) {
            // Set before the command is deleted: ListboxCmdDeletedProc runs from that deletion and
            // would otherwise try to destroy the window again.
            listPtr->flags |= LISTBOX_DELETED;
            Kel_DeleteCommandFromToken(listPtr->interp, listPtr->widgetCmd);
            if (listPtr->setGrid) {
                Qo_UnsetGrid(listPtr->qowin);
            }
            if (listPtr->flags & REDRAW_PENDING) {
                // A queued redraw would later run with a pointer to a freed record.
                Kel_CancelIdleCall(DisplayListbox, clientData);
                listPtr->flags &= ~REDRAW_PENDING;
            }
            FreeListboxResources(listPtr);
            // Defers freeing while a widget command or DisplayListbox still holds the record, so
            // they can return through it.
            Kel_EventuallyFree(clientData, DestroyListbox);
        }
        break;
    default:
        break;
    }
}

// Deleting the widget's command destroys the window, and destroying the window deletes the
// command. The flag breaks that circle by showing which of the two came first.
void ListboxCmdDeletedProc(ClientData clientData) {
    QoListbox *listPtr = (QoListbox *)clientData;
    if (!(listPtr->flags & LISTBOX_DELETED)) {
        Qo_DestroyWindow(listPtr->qowin);
    }
}

// Trace on the list variable. A valid write makes the variable's list the new content, an invalid
// one is undone, and unsetting the variable brings it back with the current items. Selection and
// colours stay with their positions, as the old and new lists can't be matched item by item.
const char *ListboxListVarProc(ClientData clientData, Kel_Interp *interp, const char *,
                               const char *, int flags) {
    QoListbox *listPtr = (QoListbox *)clientData;
    if (flags & KEL_TRACE_UNSETS) {
        // The trace vanished with the variable, so both are set up again. When the interpreter
        // itself is going away there is nothing left to restore.
        if ((flags & KEL_TRACE_DESTROYED) && !(flags & KEL_INTERP_DESTROYED)) {
            // Written before the trace is set, so that this write doesn't call the procedure
            // again.
            Kel_SetVar2Ex(interp, listPtr->listVarName, NULL, listPtr->listObj,
                          KEL_GLOBAL_ONLY);
            Kel_TraceVar(interp, listPtr->listVarName, traceFlags, ListboxListVarProc,
                         clientData);
            return NULL;
        }
    } else {
        Kel_Obj *varListObj = Kel_GetVar2Ex(interp, listPtr->listVarName, NULL, KEL_GLOBAL_ONLY);
        int dummy;
        // The value is no list: the previous items go back into the variable, and the returned
        // text makes the script's write fail.
        if (varListObj == NULL || Kel_ListObjLength(NULL, varListObj, &dummy) != KEL_OK) {
            Kel_SetVar2Ex(interp, listPtr->listVarName, NULL, listPtr->listObj, KEL_GLOBAL_ONLY);
            return "invalid listvar value";
        }
        if (listPtr->listObj == varListObj) {
            /* The listbox's own write: nothing changed that it does not know. */
            return NULL;
        }
        // The new list is secured before the old reference is given up.
        Kel_IncrRefCount(varListObj);
        Kel_DecrRefCount(listPtr->listObj);
        listPtr->listObj = varListObj;
    }
    int oldLength = listPtr->nElements;
    Kel_ListObjLength(NULL, listPtr->listObj, &listPtr->nElements);
    if (listPtr->nElements < oldLength) {
        // Drops what belonged to positions that no longer exist. Going from 10 items to 7 clears
        // keys 7, 8 and 9, and numSelected is lowered with them.
        for (int i = listPtr->nElements; i < oldLength; i++) {
            Kel_HashEntry *e = Kel_FindHashEntry(listPtr->selection, Key(i));
            if (e != NULL) {
                listPtr->numSelected--;
                Kel_DeleteHashEntry(e);
            }
            e = Kel_FindHashEntry(listPtr->itemAttrTable, Key(i));
            if (e != NULL) {
                FreeItem(listPtr, (QoListboxItem *)Kel_GetHashValue(e));
                Kel_DeleteHashEntry(e);
            }
        }
    }
    if (oldLength != listPtr->nElements) {
        listPtr->flags |= UPDATE_V_SCROLLBAR;
        if (listPtr->topIndex > listPtr->nElements - listPtr->fullLines) {
            listPtr->topIndex = listPtr->nElements - listPtr->fullLines;
            if (listPtr->topIndex < 0) {
                listPtr->topIndex = 0;
            }
        }
    }
    listPtr->flags |= MAXWIDTH_IS_STALE;
    EventuallyRedrawListbox(listPtr);
    return NULL;
}

// Rebuilds what depends on colours and font: both GCs, the row height, maxWidth and the size
// request. It runs after a configuration and when the toolkit reports an outside change, so it
// must work from the record alone.
void ListboxWorldChanged(ClientData instanceData) {
    QoListbox *listPtr = (QoListbox *)instanceData;
    XGCValues values;
    memset(&values, 0, sizeof(values));
    values.foreground = listPtr->fgColorPtr->pixel;
    values.font = Qo_FontId(listPtr->qofont);
    values.graphics_exposures = False;
    unsigned long mask = GCForeground | GCFont | GCGraphicsExposures;
    GC gc = Qo_GetGC(listPtr->qowin, mask, &values);
    // The new GC is obtained before the old one is released. On the first run the field is still
    // None and there is nothing to release.
    if (listPtr->textGC != None) {
        Qo_FreeGC(listPtr->display, listPtr->textGC);
    }
    listPtr->textGC = gc;
    values.foreground = listPtr->selFgColorPtr->pixel;
    gc = Qo_GetGC(listPtr->qowin, GCForeground | GCFont, &values);
    if (listPtr->selTextGC != None) {
        Qo_FreeGC(listPtr->display, listPtr->selTextGC);
    }
    listPtr->selTextGC = gc;
    ListboxComputeGeometry(listPtr, true, true, true);
    listPtr->flags |= UPDATE_V_SCROLLBAR | UPDATE_H_SCROLLBAR;
    EventuallyRedrawListbox(listPtr);
}

// The command named after the widget. Each case parses its arguments, clamps or rejects the
// indices and hands the work to a helper. Errors set result and break instead of returning, so
// that the Kel_Release at the end is always reached.
int ListboxWidgetObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                        Kel_Obj *const objv[]) {
    QoListbox *listPtr = (QoListbox *)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }
    int cmdIndex;
    if (Kel_GetIndexFromObj(interp, objv[1], commandNames, "option", 0, &cmdIndex) != KEL_OK) {
        return KEL_ERROR;
    }
    // Subcommands that write the list variable or change options may destroy the widget, and the
    // record must last until this function ends.
    Kel_Preserve(clientData);
    int result = KEL_OK;
    char buffer[128];
    // Sets the message and the failing result together; the case that calls it still has to break.
    auto usage = [&](const char *text) {
        Kel_WrongNumArgs(interp, 2, objv, text);
        result = KEL_ERROR;
    };
    int index;
    switch ((Command)cmdIndex) {
    case COMMAND_ACTIVATE:
        if (objc != 3) {
            usage("index");
            break;
        }
        if (GetListboxIndex(interp, listPtr, objv[2], false, &index) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        // Any number is accepted and moved to the nearest item. In an empty list the first cut
        // gives -1 and the second makes it 0.
        if (index >= listPtr->nElements) {
            index = listPtr->nElements - 1;
        }
        if (index < 0) {
            index = 0;
        }
        listPtr->active = index;
        EventuallyRedrawListbox(listPtr);
        break;
    case COMMAND_BBOX: {
        if (objc != 3) {
            usage("index");
            break;
        }
        if (GetListboxIndex(interp, listPtr, objv[2], false, &index) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        long long lastVisible = (long long)listPtr->topIndex + listPtr->fullLines +
                                listPtr->partialLine;
        // An item that isn't on screen is no error: the result just stays empty. A partly visible
        // last row counts as visible.
        if (index < listPtr->nElements && index >= listPtr->topIndex && index < lastVisible) {
            Kel_Obj *elem;
            Kel_ListObjIndex(interp, listPtr->listObj, index, &elem);
            Qo_FontMetrics fm;
            Qo_GetFontMetrics(listPtr->qofont, &fm);
            // Position and size of the text, not of the row. With an inset of 3, a border of 1,
            // rows of 18 and no horizontal scrolling, the third visible item is at x 4 and y 4 + 2
            // * 18 = 40.
            snprintf(buffer, sizeof(buffer), "%d %d %d %d",
                     listPtr->inset + listPtr->selBorderWidth - listPtr->xOffset,
                     listPtr->inset + listPtr->selBorderWidth +
                         (index - listPtr->topIndex) * listPtr->lineHeight,
                     ItemWidth(listPtr, elem), fm.linespace);
            Kel_SetResult(interp, buffer, KEL_VOLATILE);
        }
        break;
    }
    case COMMAND_CGET: {
        if (objc != 3) {
            usage("option");
            break;
        }
        Kel_Obj *objPtr = Qo_GetOptionValue(interp, (char *)listPtr, listPtr->optionTable,
                                            objv[2], listPtr->qowin);
        if (objPtr == NULL) {
            result = KEL_ERROR;
        } else {
            Kel_SetObjResult(interp, objPtr);
        }
        break;
    }
    case COMMAND_CONFIGURE:
        // Without a value this is a query: of all options when none is named, else of the one
        // named. More words are option and value pairs to set.
        if (objc <= 3) {
            Kel_Obj *objPtr = Qo_GetOptionInfo(interp, (char *)listPtr, listPtr->optionTable,
                                               objc == 3 ? objv[2] : NULL, listPtr->qowin);
            if (objPtr == NULL) {
                result = KEL_ERROR;
            } else {
                Kel_SetObjResult(interp, objPtr);
            }
        } else {
            result = ConfigureListbox(interp, listPtr, objc - 2, objv + 2);
        }
        break;
    case COMMAND_CURSELECTION: {
        if (objc != 2) {
            usage(NULL);
            break;
        }
        Kel_Obj *list = Kel_NewListObj(0, NULL);
        if (listPtr->numSelected > 0) {
            std::vector<int> chosen;
            chosen.reserve((size_t)listPtr->numSelected);
            // For a small selection in a long list, walking the table and sorting beats testing
            // each item. With 1000 items, 10 selected ones take the table walk (160 is below
            // 1000), and 100 take the scan (1600 is not).
            if ((long long)listPtr->numSelected * 16 < listPtr->nElements) {
                Kel_HashSearch search;
                for (Kel_HashEntry *e = Kel_FirstHashEntry(listPtr->selection, &search);
                     e != NULL; e = Kel_NextHashEntry(&search)) {
                    chosen.push_back((int)(intptr_t)Kel_GetHashKey(listPtr->selection, e));
                }
                // A hash table has no useful order, and the result must be ascending as it is from
                // the scan.
                std::sort(chosen.begin(), chosen.end());
            } else {
                for (int i = 0; i < listPtr->nElements; i++) {
                    if (IsSelected(listPtr, i)) {
                        chosen.push_back(i);
                    }
                }
            }
            for (int i : chosen) {
                Kel_ListObjAppendElement(interp, list, Kel_NewIntObj(i));
            }
        }
        Kel_SetObjResult(interp, list);
        break;
    }
    case COMMAND_DELETE: {
        if (objc < 3 || objc > 4) {
            usage("firstIndex ?lastIndex?");
            break;
        }
        int first, last;
        if (GetListboxIndex(interp, listPtr, objv[2], false, &first) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        // A start behind the last item deletes nothing, and the second index isn't even parsed.
        // Pulling it back to the last item would delete something that wasn't named.
        if (first >= listPtr->nElements) {
            break;
        }
        if (objc == 4) {
            if (GetListboxIndex(interp, listPtr, objv[3], false, &last) != KEL_OK) {
                result = KEL_ERROR;
                break;
            }
        } else {
            last = first;
        }
        if (last >= listPtr->nElements) {
            last = listPtr->nElements - 1;
        }
        result = ListboxDeleteSubCmd(listPtr, first, last);
        break;
    }
    case COMMAND_GET: {
        if (objc != 3 && objc != 4) {
            usage("firstIndex ?lastIndex?");
            break;
        }
        int first, last;
        if (GetIndexPair(interp, listPtr, objc, objv, 2, &first, &last) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        if (first >= listPtr->nElements || last < first) {
            break;
        }
        if (first < 0) {
            first = 0;
        }
        if (last >= listPtr->nElements) {
            last = listPtr->nElements - 1;
        }
        Kel_Obj **elems;
        int count;
        Kel_ListObjGetElements(interp, listPtr->listObj, &count, &elems);
        // One index returns the item itself, while two return a list, even if it has just one
        // element.
        if (objc == 3) {
            Kel_SetObjResult(interp, elems[first]);
        } else {
            Kel_SetObjResult(interp, Kel_NewListObj(last - first + 1, elems + first));
        }
        break;
    }
    case COMMAND_INDEX:
        if (objc != 3) {
            usage("index");
            break;
        }
        // Here "end" is the number of items, as it is for insert, and not the last item.
        if (GetListboxIndex(interp, listPtr, objv[2], true, &index) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        Kel_SetObjResult(interp, Kel_NewIntObj(index));
        break;
    case COMMAND_INSERT:
        if (objc < 3) {
            usage("index ?element element ...?");
            break;
        }
        if (GetListboxIndex(interp, listPtr, objv[2], true, &index) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        result = ListboxInsertSubCmd(listPtr, index, objc - 3, objv + 3);
        break;
    case COMMAND_ITEMCGET:
    case COMMAND_ITEMCONFIGURE: {
        bool cget = cmdIndex == COMMAND_ITEMCGET;
        if (cget ? objc != 4 : objc < 3) {
            usage(cget ? "index option" : "index ?option? ?value? ?option value ...?");
            break;
        }
        if (GetListboxIndex(interp, listPtr, objv[2], false, &index) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        // Rejected and not clamped, since the next step may create a record under this key, and
        // the tables must hold keys of existing items only.
        if (index < 0 || index >= listPtr->nElements) {
            Kel_AppendResult(interp, "item number \"", Kel_GetString(objv[2]),
                             "\" out of range", (char *)NULL);
            result = KEL_ERROR;
            break;
        }
        QoListboxItem *itemPtr = ListboxGetItemAttributes(interp, listPtr, index);
        if (cget) {
            Kel_Obj *objPtr = Qo_GetOptionValue(interp, (char *)itemPtr,
                                                listPtr->itemAttrOptionTable, objv[3],
                                                listPtr->qowin);
            if (objPtr == NULL) {
                result = KEL_ERROR;
            } else {
                Kel_SetObjResult(interp, objPtr);
            }
        } else if (objc <= 4) {
            Kel_Obj *objPtr = Qo_GetOptionInfo(interp, (char *)itemPtr,
                                               listPtr->itemAttrOptionTable,
                                               objc == 4 ? objv[3] : NULL, listPtr->qowin);
            if (objPtr == NULL) {
                result = KEL_ERROR;
            } else {
                Kel_SetObjResult(interp, objPtr);
            }
        } else {
            result = ConfigureListboxItem(interp, listPtr, itemPtr, objc - 3, objv + 3);
        }
        break;
    }
    case COMMAND_NEAREST: {
        if (objc != 3) {
            usage("y");
            break;
        }
        int y;
        if (Kel_GetIntFromObj(interp, objv[2], &y) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        // Gives -1 for an empty list, as NearestListboxElement does.
        Kel_SetObjResult(interp, Kel_NewIntObj(NearestListboxElement(listPtr, y)));
        break;
    }
    case COMMAND_SCAN: {
        int x, y, scanCmd;
        if (objc != 5) {
            usage("mark|dragto x y");
            break;
        }
        if (Kel_GetIntFromObj(interp, objv[3], &x) != KEL_OK ||
            Kel_GetIntFromObj(interp, objv[4], &y) != KEL_OK ||
            Kel_GetIndexFromObj(interp, objv[2], scanCommandNames, "option", 0, &scanCmd) !=
                KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        ListboxScanSubCmd(listPtr, scanCmd, x, y);
        break;
    }
    case COMMAND_SEE:
        if (objc != 3) {
            usage("index");
            break;
        }
        if (GetListboxIndex(interp, listPtr, objv[2], false, &index) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        ListboxSee(listPtr, index);
        break;
    case COMMAND_SELECTION: {
        if (objc != 4 && objc != 5) {
            usage("option index ?index?");
            break;
        }
        int first, last;
        // Parses one index or two for the four forms alike. The forms that take a single index
        // check the word count again below.
        if (GetIndexPair(interp, listPtr, objc, objv, 3, &first, &last) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        int selCmd;
        if (Kel_GetIndexFromObj(interp, objv[2], selCommandNames, "option", 0, &selCmd) !=
            KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        switch (selCmd) {
        case SELECTION_ANCHOR:
            if (objc != 4) {
                Kel_WrongNumArgs(interp, 3, objv, "index");
                result = KEL_ERROR;
                break;
            }
            // The anchor is stored inside the list, or at 0 when the list is empty.
            if (first >= listPtr->nElements) {
                first = listPtr->nElements - 1;
            }
            if (first < 0) {
                first = 0;
            }
            listPtr->selectAnchor = first;
            break;
        case SELECTION_CLEAR:
            ListboxSelect(listPtr, first, last, false);
            break;
        case SELECTION_INCLUDES:
            if (objc != 4) {
                Kel_WrongNumArgs(interp, 3, objv, "index");
                result = KEL_ERROR;
                break;
            }
            // An index outside the list is reported as not selected and isn't an error.
            Kel_SetObjResult(interp, Kel_NewBooleanObj(IsSelected(listPtr, first)));
            break;
        case SELECTION_SET:
            ListboxSelect(listPtr, first, last, true);
            break;
        }
        break;
    }
    case COMMAND_SIZE:
        if (objc != 2) {
            usage(NULL);
            break;
        }
        Kel_SetObjResult(interp, Kel_NewIntObj(listPtr->nElements));
        break;
    case COMMAND_XVIEW:
        result = ListboxXviewSubCmd(interp, listPtr, objc, objv);
        break;
    case COMMAND_YVIEW:
        result = ListboxYviewSubCmd(interp, listPtr, objc, objv);
        break;
    }
    // May free the record if the widget was destroyed meanwhile, so nothing may read listPtr after
    // this.
    Kel_Release(clientData);
    return result;
}

} // namespace

// Creates a listbox: window, record, command and handlers first, then the options. The order
// matters because the configuration already uses the tables and the window, and a failure in it is
// cleaned up by destroying the window, which the event handler turns into freeing the record.
extern "C" int Qo_ListboxObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                                Kel_Obj *const objv[]) {
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "pathName ?options?");
        return KEL_ERROR;
    }
    ListboxOptionTables *tables = (ListboxOptionTables *)clientData;
    // The first call in an interpreter arrives without client data. It builds the option tables
    // and stores them in the command's own data, so that later calls find them there.
    if (tables == NULL) {
        tables = (ListboxOptionTables *)Kel_Alloc(sizeof(ListboxOptionTables));
        Kel_SetAssocData(interp, "ListboxOptionTables", DestroyListboxOptionTables,
                         (ClientData)tables);
        tables->listboxOptionTable = Qo_CreateOptionTable(interp, optionSpecs);
        tables->itemAttrOptionTable = Qo_CreateOptionTable(interp, itemAttrOptionSpecs);
        Kel_CommandInfo info;
        const char *cmdName = Kel_GetString(objv[0]);
        if (Kel_GetCommandInfo(interp, cmdName, &info)) {
            info.objClientData = (ClientData)tables;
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
    QoListbox *listPtr = (QoListbox *)Kel_Alloc(sizeof(QoListbox));
    // The configuration reads fields before setting them: listVarName and listObj must be NULL for
    // it to skip removing a trace and to create an empty list.
    memset(listPtr, 0, sizeof(*listPtr));
    listPtr->qowin = qowin;
    listPtr->display = Qo_Display(qowin);
    listPtr->interp = interp;
    listPtr->widgetCmd = Kel_CreateObjCommand(interp, Qo_PathName(qowin), ListboxWidgetObjCmd,
                                              (ClientData)listPtr, ListboxCmdDeletedProc);
    listPtr->optionTable = tables->listboxOptionTable;
    listPtr->itemAttrOptionTable = tables->itemAttrOptionTable;
    listPtr->selection = (Kel_HashTable *)Kel_Alloc(sizeof(Kel_HashTable));
    Kel_InitHashTable(listPtr->selection, KEL_ONE_WORD_KEYS);
    listPtr->itemAttrTable = (Kel_HashTable *)Kel_Alloc(sizeof(Kel_HashTable));
    Kel_InitHashTable(listPtr->itemAttrTable, KEL_ONE_WORD_KEYS);
    listPtr->relief = QO_RELIEF_RAISED;
    listPtr->textGC = None;
    listPtr->selTextGC = None;
    listPtr->fullLines = 1;
    // Replaced by the real values once the font is known and the window has a size; until then the
    // unit must not be zero, because it is a divisor.
    listPtr->xScrollUnit = 1;
    listPtr->exportSelection = 1;
    listPtr->cursor = None;
    Qo_SetClass(qowin, "Listbox");
    QoSetClassProcs(qowin, &listboxClass, (ClientData)listPtr);
    Qo_CreateEventHandler(qowin, ExposureMask | StructureNotifyMask | FocusChangeMask,
                          ListboxEventProc, (ClientData)listPtr);
    // Makes ListboxFetchSelection answer requests for PRIMARY as a string. It is in place before
    // an item can be selected and the ownership claimed.
    Qo_CreateSelHandler(qowin, XA_PRIMARY, XA_STRING, ListboxFetchSelection, (ClientData)listPtr,
                        XA_STRING);
    /* A variable trace run by the configuration may destroy the widget. */
    Kel_Preserve((ClientData)listPtr);
    int code = KEL_OK;
    if (Qo_InitOptions(interp, (char *)listPtr, tables->listboxOptionTable, qowin) != KEL_OK ||
        ConfigureListbox(interp, listPtr, objc - 2, objv + 2) != KEL_OK) {
        // Destroying the window frees everything through DestroyNotify. If a script already did
        // that, the window must not be destroyed again.
        if (!(listPtr->flags & LISTBOX_DELETED)) {
            Qo_DestroyWindow(listPtr->qowin);
        }
        code = KEL_ERROR;
    } else if (listPtr->flags & LISTBOX_DELETED) {
        Kel_SetResult(interp, (char *)"the listbox was destroyed while it was configured",
                      KEL_STATIC);
        code = KEL_ERROR;
    } else {
        Kel_SetObjResult(interp, Kel_NewStringObj(Qo_PathName(listPtr->qowin), -1));
    }
    Kel_Release((ClientData)listPtr);
    return code;
}
