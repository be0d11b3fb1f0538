/* Cursors of the PM layer: system pointers by name, the toolkit's pointer resources (shipped
 * in this library's resource table), and the pointer shown over the toolkit's windows. */
#include "qoOS2Int.h"

#include "os2res.h"

#include <string.h>

#include "qoOS2Pointers.h"

namespace {

// The generic part comes first so that the QoCursor pointer given out can be cast back. The system
// flag records who owns hPtr: a system pointer belongs to PM, a loaded one to this record.
typedef struct QoOS2Cursor {
    QoCursor info;
    HPOINTER hPtr;
    int system;
} QoOS2Cursor;

// Several names share one pointer. This table is searched before the resources, so a name in both,
// such as "watch" or "xterm", normally gets the system pointer.
const struct {
    const char *name;
    LONG id;
} systemPointers[] = {
    {"arrow", SPTR_ARROW},          {"double_arrow", SPTR_SIZEWE},
    {"fleur", SPTR_MOVE},           {"ibeam", SPTR_TEXT},
    {"left_ptr", SPTR_ARROW},       {"left_side", SPTR_SIZEWE},
    {"left_tee", SPTR_SIZEWE},      {"no", SPTR_ILLEGAL},
    {"sb_h_double_arrow", SPTR_SIZEWE}, {"sb_v_double_arrow", SPTR_SIZENS},
    {"size_nw_se", SPTR_SIZENWSE},  {"size_ne_sw", SPTR_SIZENESW},
    {"size", SPTR_MOVE},            {"starting", SPTR_WAIT},
    {"uparrow", SPTR_SIZENS},       {"watch", SPTR_WAIT},
    {"wait", SPTR_WAIT},            {"xterm", SPTR_TEXT},
};

/* The cursor-font names in order, from resource 12289; "qo" is the toolkit's pointer. */
const char *const resourceNames[] = {
    "X_cursor", "arrow", "based_arrow_down", "based_arrow_up", "boat", "bogosity",
    "bottom_left_corner", "bottom_right_corner", "bottom_side", "bottom_tee", "box_spiral",
    "center_ptr", "circle", "clock", "coffee_mug", "cross", "cross_reverse", "crosshair",
    "diamond_cross", "dot", "dotbox", "double_arrow", "draft_large", "draft_small",
    "draped_box", "exchange", "fleur", "gobbler", "gumby", "hand1", "hand2", "heart", "icon",
    "iron_cross", "left_ptr", "left_side", "left_tee", "leftbutton", "ll_angle", "lr_angle",
    "man", "middlebutton", "mouse", "pencil", "pirate", "plus", "question_arrow", "right_ptr",
    "right_side", "right_tee", "rightbutton", "rtl_logo", "sailboat", "sb_down_arrow",
    "sb_h_double_arrow", "sb_left_arrow", "sb_right_arrow", "sb_up_arrow", "sb_v_double_arrow",
    "shuttle", "sizing", "spider", "spraycan", "star", "target", "tcross", "top_left_arrow",
    "top_left_corner", "top_right_corner", "top_side", "top_tee", "trek", "ul_angle",
    "umbrella", "ur_angle", "watch", "xterm",
};
// The id is this number plus the position in resourceNames: "X_cursor" is 12289 and "boat", at
// position 4, is 12293. Reordering or inserting names would therefore give them the wrong shapes.
const ULONG FIRST_FONT_POINTER = 12289;
const ULONG QO_POINTER = 1;

/* The id of a resource pointer's name, 0 when it has none. */
ULONG ResourceIdOf(const char *name) {
    // This name is not in the list and has an id outside its range, so it is tested separately.
    if (strcmp(name, "qo") == 0) {
        return QO_POINTER;
    }
    for (size_t i = 0; i < sizeof(resourceNames) / sizeof(resourceNames[0]); i++) {
        if (strcmp(name, resourceNames[i]) == 0) {
            return FIRST_FONT_POINTER + (ULONG)i;
        }
    }
    return 0;
}

const size_t POINTER_COUNT = sizeof(qoOS2Pointers) / sizeof(qoOS2Pointers[0]);
// Breaks the build when the pointer data no longer has one entry for each of the 77 names plus
// "qo".
static_assert(sizeof(qoOS2Pointers) / sizeof(qoOS2Pointers[0]) == 78, "77 shapes and ours");
HOSTRESOURCE pointerResources[sizeof(qoOS2Pointers) / sizeof(qoOS2Pointers[0])];
// Fills the table that HOST_RESOURCE_TABLE points to; until it has run, the entries are zero. It
// returns a value only so that it can initialize a static variable.
bool MakeResources() {
    for (size_t i = 0; i < POINTER_COUNT; i++) {
        pointerResources[i].ulType = RT_POINTER;
        pointerResources[i].ulId = (ULONG)qoOS2Pointers[i].id;
        // The terminating zero is counted in. The text is referred to and not copied, so it has to
        // live as long as the table.
        pointerResources[i].cbData = (ULONG)strlen(qoOS2Pointers[i].text) + 1;
        pointerResources[i].pData = qoOS2Pointers[i].text;
    }
    return true;
}

// The arrow shown when no cursor is given, queried on first use by QopSetCursor and kept from then
// on.
HPOINTER defaultPointer = NULLHANDLE;

} // namespace

extern "C" {

/* The library's resources, found by the host's loader under this name. */
__attribute__((visibility("default"))) HOSTRESOURCETABLE HOST_RESOURCE_TABLE = {
    (ULONG)(sizeof(qoOS2Pointers) / sizeof(qoOS2Pointers[0])), pointerResources};

// Tries the system pointers, then the resources. Returns NULL when neither has the name or the
// pointer cannot be loaded, with a message if there is an interpreter.
QoCursor *QoGetCursorByName(Kel_Interp *interp, Qo_Window, const char *name) {
    static bool made = MakeResources(); /* once, before the first pointer is loaded */
    (void)made;
    QoOS2Cursor *cursorPtr = (QoOS2Cursor *)Kel_Alloc(sizeof(QoOS2Cursor));
    memset(cursorPtr, 0, sizeof(*cursorPtr));
    // The cursor handle is the address of the record itself, so it is valid only as long as the
    // record.
    cursorPtr->info.cursor = (Qo_Cursor)cursorPtr;
    for (size_t i = 0; i < sizeof(systemPointers) / sizeof(systemPointers[0]); i++) {
        if (strcmp(name, systemPointers[i].name) == 0) {
            // FALSE asks for the shared system pointer and not a copy, which is why it must not be
            // destroyed later.
            cursorPtr->hPtr = WinQuerySysPointer(HWND_DESKTOP, systemPointers[i].id, FALSE);
            cursorPtr->system = 1;
            break;
        }
    }
    // Also reached when a system name matched but PM returned no pointer, so names in both tables
    // get a second chance.
    if (cursorPtr->hPtr == NULLHANDLE) {
        ULONG id = ResourceIdOf(name);
        if (id != 0) {
            cursorPtr->hPtr = WinLoadPointer(HWND_DESKTOP, (HMODULE)Qo_GetHMODULE(), id);
            // Reset because a matched system name may have set it above; left at 1, the loaded
            // pointer would never be destroyed.
            cursorPtr->system = 0;
        }
    }
    if (cursorPtr->hPtr == NULLHANDLE) {
        Kel_Free((char *)cursorPtr);
        if (interp != NULL) {
            Kel_AppendResult(interp, "bad cursor spec \"", name, "\"", (char *)NULL);
        }
        return NULL;
    }
    return &cursorPtr->info;
}

/* Cursors from bitmap data are not available on this platform. */
QoCursor *QoCreateCursorFromData(Qo_Window, const char *, const char *, int, int, int, int,
                                 XColor, XColor) {
    return NULL;
}

// Destroys only pointers loaded from resources. The record itself is not freed here.
void QopFreeCursor(QoCursor *cursorPtr) {
    QoOS2Cursor *os2Ptr = (QoOS2Cursor *)cursorPtr;
    if (!os2Ptr->system) {
        WinDestroyPointer(os2Ptr->hPtr);
    }
}

void QopSetCursor(QoCursor *cursorPtr) {
    HPOINTER hPtr;
    if (cursorPtr != NULL) {
        hPtr = ((QoOS2Cursor *)cursorPtr)->hPtr;
    } else {
        if (defaultPointer == NULLHANDLE) {
            defaultPointer = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
        }
        hPtr = defaultPointer;
    }
    // The pointer is set only when it differs from the one shown, so repeated calls with the same
    // cursor change nothing.
    if (WinQueryPointer(HWND_DESKTOP) != hPtr) {
        WinSetPointer(HWND_DESKTOP, hPtr);
    }
}

} // extern "C"
