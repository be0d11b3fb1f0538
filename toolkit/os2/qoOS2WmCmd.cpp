/* The wm command: titles, geometry, size limits, gridding, states, transients, protocols,
 * colormap windows and the hints an X window manager would read, on the toolkit's records. */
#include "qoOS2Wm.h"

#include "os2pmsvc.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

/* The event-mask bit an icon window loses while it is one. */
const long ICON_EVENT_BIT = 4;

// The parsed call that every subcommand procedure takes by reference. argv is the whole command
// line, so argv[2] is the window and a subcommand's own arguments start at argv[3]. Qo_WmCmd fills
// in winPtr, wmPtr and usage before it dispatches through the table, so those procedures use wmPtr
// without a null test; for tracing, wmPtr stays NULL and winPtr is the window from the client
// data.
struct WmArgs {
    Kel_Interp *interp;
    QoWindow *winPtr;
    QoWmInfo *wmPtr;
    int argc;
    const char **argv;
    const char *usage;
};

// Signature shared by the table entries. The return value is KEL_OK or KEL_ERROR, and on KEL_ERROR
// the message is already in the interpreter's result.
typedef int(WmSubProc)(WmArgs &a);

// Builds the message from a.usage, so the caller must have set usage for the subcommand being run.
// It returns KEL_ERROR so that callers can return its value directly.
int WrongArgs(WmArgs &a) {
    Kel_AppendResult(a.interp, "wrong # arguments: must be \"", a.argv[0], " ", a.usage, "\"",
                     (char *)NULL);
    return KEL_ERROR;
}

// True when value is a non-empty abbreviation of word: "act" fits "active", while "actives" fails
// at the terminating null of word. The empty string is refused, because strncmp over zero
// characters would otherwise match every keyword.
bool IsPrefixOf(const char *value, const char *word) {
    size_t length = strlen(value);
    return length > 0 && strncmp(value, word, length) == 0;
}

// Joins the numbers with single spaces, as in "4 3 16 9". count must be from 1 to 4: with 32-bit
// ints, four values need at most 4 * 11 digits and signs, 3 spaces and a null, 48 bytes of the 64.
// KEL_VOLATILE makes the interpreter copy buf, which dies on return.
void SetIntsResult(Kel_Interp *interp, int count, const int *values) {
    char buf[4 * 16];
    char *p = buf;
    for (int i = 0; i < count; i++) {
        p += sprintf(p, i == 0 ? "%d" : " %d", values[i]);
    }
    Kel_SetResult(interp, buf, KEL_VOLATILE);
}

// Reads count integers from argv[first] on and stops at the first bad one, leaving Kel_GetInt's
// message as the result. values may then be partly filled, so callers read into locals and store
// to the record after success.
int GetInts(WmArgs &a, int first, int count, int *values) {
    for (int i = 0; i < count; i++) {
        if (Kel_GetInt(a.interp, a.argv[first + i], &values[i]) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

// Returns a Kel_Alloc copy that the caller owns and releases with Kel_Free. Arguments in argv
// belong to the caller of the command, so strings kept in the record go through here.
char *CopyString(const char *s) {
    char *copy = Kel_Alloc((unsigned)strlen(s) + 1);
    strcpy(copy, s);
    return copy;
}

// Climbs the parent chain until a window with QO_TOP_LEVEL is found. A toplevel yields itself;
// NULL comes back for a NULL argument or a chain that ends without one.
QoWindow *ToplevelOf(QoWindow *winPtr) {
    while (winPtr != NULL && !(winPtr->flags & QO_TOP_LEVEL)) {
        winPtr = winPtr->parentPtr;
    }
    return winPtr;
}

// Requires wmPtr->iconFor to be non-NULL, since its path goes into the message. what is a verb
// phrase that fits after "can't", such as "change state of".
int IconOwnerError(WmArgs &a, const char *what) {
    Kel_AppendResult(a.interp, "can't ", what, " ", a.argv[2], ": it is an icon for ",
                     a.wmPtr->iconFor->pathName, (char *)NULL);
    return KEL_ERROR;
}

int EmbeddedError(WmArgs &a, const char *what) {
    Kel_AppendResult(a.interp, "can't ", what, " ", a.winPtr->pathName,
                     ": it is an embedded window", (char *)NULL);
    return KEL_ERROR;
}

// Tells whether a change of style or master has to be carried to the frame through
// QoWmUpdateWrapper. It holds for a toplevel that has been mapped once and for an embedded one;
// for the rest, changing the record is enough at this point.
bool HasFrameToRecreate(WmArgs &a) {
    return !(a.wmPtr->flags & WM_NEVER_MAPPED) || (a.winPtr->flags & QO_EMBEDDED);
}

// Replaces the whole event mask, so callers pass the window's current mask with one bit added or
// removed. The rest of atts is left unset, and CWEventMask says that event_mask is the one field
// to read.
void SetEventMask(QoWindow *winPtr, long mask) {
    XSetWindowAttributes atts;
    atts.event_mask = mask;
    Qo_ChangeWindowAttributes((Qo_Window)winPtr, CWEventMask, &atts);
}

// With no numbers, reports the four aspect terms if the hint is on, else leaves the result empty.
// Setting takes four words even to clear the hint: an empty first word drops it and the other
// three are not looked at.
int WmAspect(WmArgs &a) {
    if (a.argc != 3 && a.argc != 7) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    if (a.argc == 3) {
        if (wmPtr->sizeHintsFlags & QO_P_ASPECT) {
            int v[4] = {wmPtr->minAspect.x, wmPtr->minAspect.y, wmPtr->maxAspect.x,
                        wmPtr->maxAspect.y};
            SetIntsResult(a.interp, 4, v);
        }
        return KEL_OK;
    }
    if (a.argv[3][0] == '\0') {
        wmPtr->sizeHintsFlags &= ~QO_P_ASPECT;
    } else {
        int v[4];
        if (GetInts(a, 3, 4, v) != KEL_OK) {
            return KEL_ERROR;
        }
        // Zero is refused along with negatives because the terms form ratios, such as 4 3 16 9 for
        // limits of 4:3 and 16:9. All four are checked before any is stored, so a bad call leaves
        // the old limits standing.
        for (int i = 0; i < 4; i++) {
            if (v[i] <= 0) {
                Kel_SetResult(a.interp, (char *)"aspect number can't be <= 0", KEL_STATIC);
                return KEL_ERROR;
            }
        }
        wmPtr->minAspect.x = v[0];
        wmPtr->minAspect.y = v[1];
        wmPtr->maxAspect.x = v[2];
        wmPtr->maxAspect.y = v[3];
        wmPtr->sizeHintsFlags |= QO_P_ASPECT;
    }
    QoWmScheduleUpdate(wmPtr);
    return KEL_OK;
}

// Keeps the client machine name as an owned string, with NULL standing for none. The old copy is
// freed and nulled first, so an empty argument simply leaves the field NULL.
int WmClient(WmArgs &a) {
    if (a.argc != 3 && a.argc != 4) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    if (a.argc == 3) {
        if (wmPtr->clientMachine != NULL) {
            Kel_SetResult(a.interp, wmPtr->clientMachine, KEL_VOLATILE);
        }
        return KEL_OK;
    }
    if (wmPtr->clientMachine != NULL) {
        Kel_Free(wmPtr->clientMachine);
        wmPtr->clientMachine = NULL;
    }
    if (a.argv[3][0] != '\0') {
        wmPtr->clientMachine = CopyString(a.argv[3]);
    }
    return KEL_OK;
}

// Reads or replaces the list of windows whose colormaps count for this toplevel. The stored list
// includes the toplevel itself, appended at the end if the script left it out, and
// WM_ADDED_TOPLEVEL_COLORMAP remembers that it was appended.
int WmColormapwindows(WmArgs &a) {
    if (a.argc != 3 && a.argc != 4) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    Qo_MakeWindowExist((Qo_Window)a.winPtr);
    if (a.argc == 3) {
        for (int i = 0; i < wmPtr->cmapCount; i++) {
            // An appended toplevel is the last entry, so the loop stops before it and the script
            // reads back exactly what it set.
            if (i == wmPtr->cmapCount - 1 && (wmPtr->flags & WM_ADDED_TOPLEVEL_COLORMAP)) {
                break;
            }
            Kel_AppendElement(a.interp, wmPtr->cmapList[i]->pathName);
        }
        return KEL_OK;
    }
    int count;
    const char **names;
    if (Kel_SplitList(a.interp, a.argv[3], &count, (char ***)&names) != KEL_OK) {
        return KEL_ERROR;
    }
    // One slot more than the script's count leaves room for the toplevel that may be appended
    // below.
    QoWindow **list = (QoWindow **)Kel_Alloc((unsigned)((count + 1) * sizeof(QoWindow *)));
    bool gotToplevel = false;
    for (int i = 0; i < count; i++) {
        // A name that can't be resolved frees both arrays and returns before the record is
        // touched, so the previous list stays in force. Windows named earlier in the list have
        // been created by then.
        QoWindow *w = (QoWindow *)Qo_NameToWindow(a.interp, names[i], (Qo_Window)a.winPtr);
        if (w == NULL) {
            Kel_Free((char *)list);
            Kel_Free((char *)names);
            return KEL_ERROR;
        }
        Qo_MakeWindowExist((Qo_Window)w);
        if (w == a.winPtr) {
            gotToplevel = true;
        }
        list[i] = w;
    }
    // The record keeps window pointers rather than names, so the split list can go as soon as the
    // loop is done.
    Kel_Free((char *)names);
    if (!gotToplevel) {
        list[count++] = a.winPtr;
        wmPtr->flags |= WM_ADDED_TOPLEVEL_COLORMAP;
    } else {
        wmPtr->flags &= ~WM_ADDED_TOPLEVEL_COLORMAP;
    }
    // Marks the list as chosen by a script. From here the record owns list, and the old array is
    // released just before its pointer is overwritten.
    wmPtr->flags |= WM_COLORMAPS_EXPLICIT;
    if (wmPtr->cmapList != NULL) {
        Kel_Free((char *)wmPtr->cmapList);
    }
    wmPtr->cmapList = list;
    wmPtr->cmapCount = count;
    if (wmPtr->wrapper != NULLHANDLE && !(a.winPtr->flags & QO_EMBEDDED)) {
        QoWmInstallColormaps(wmPtr->wrapper, 0);
    }
    return KEL_OK;
}

// Stores the command line as split words and gives it back merged into one list. cmdArgv and
// cmdArgc change together: clearing sets them to NULL and 0.
int WmCommand(WmArgs &a) {
    if (a.argc != 3 && a.argc != 4) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    if (a.argc == 3) {
        if (wmPtr->cmdArgv != NULL) {
            char *merged = Kel_Merge(wmPtr->cmdArgc, wmPtr->cmdArgv);
            // KEL_DYNAMIC hands the merged string to the interpreter, which frees it later; it
            // must not be freed here.
            Kel_SetResult(a.interp, merged, KEL_DYNAMIC);
        }
        return KEL_OK;
    }
    if (a.argv[3][0] == '\0') {
        if (wmPtr->cmdArgv != NULL) {
            Kel_Free((char *)wmPtr->cmdArgv);
            wmPtr->cmdArgv = NULL;
            wmPtr->cmdArgc = 0;
        }
        return KEL_OK;
    }
    int count;
    const char **words;
    // The split is done before the old words are released, so a malformed list leaves the old
    // command in place.
    if (Kel_SplitList(a.interp, a.argv[3], &count, (char ***)&words) != KEL_OK) {
        return KEL_ERROR;
    }
    if (wmPtr->cmdArgv != NULL) {
        Kel_Free((char *)wmPtr->cmdArgv);
    }
    wmPtr->cmdArgc = count;
    // The array from Kel_SplitList is kept as it is and becomes the record's property. One
    // Kel_Free of cmdArgv releases it, so its strings must not be freed one by one.
    wmPtr->cmdArgv = (char **)words;
    return KEL_OK;
}

// Refuses icon windows and embedded windows, then shows the toplevel, raises it and gives it the
// focus.
int WmDeiconify(WmArgs &a) {
    if (a.argc != 3) {
        return WrongArgs(a);
    }
    if (a.wmPtr->iconFor != NULL) {
        return IconOwnerError(a, "deiconify");
    }
    if (a.winPtr->flags & QO_EMBEDDED) {
        return EmbeddedError(a, "deiconify");
    }
    // A geometry change that is still waiting is applied first, so that the window appears with
    // its new size and place instead of jumping after it is shown.
    if (a.wmPtr->flags & WM_UPDATE_PENDING) {
        QoWmUpdateGeometryNow(a.winPtr);
    }
    // A toplevel recorded as zoomed stays zoomed; any other recorded state goes to normal.
    QopWmSetState(a.winPtr,
                  a.wmPtr->hints.initial_state == QO_ZOOM_STATE ? QO_ZOOM_STATE : NormalState);
    QoWmRestackToplevel(a.winPtr, Above, NULL);
    // Override-redirect windows, typically menus and popups, are raised without taking the focus
    // away from where it is.
    if (!a.winPtr->atts.override_redirect) {
        QoSetFocusWin(a.winPtr, 1);
    }
    return KEL_OK;
}

// The model is held in hints.input: True is "passive" and False is "active". Abbreviations are
// accepted, so "p" is enough for passive.
int WmFocusmodel(WmArgs &a) {
    if (a.argc != 3 && a.argc != 4) {
        return WrongArgs(a);
    }
    if (a.argc == 3) {
        Kel_SetResult(a.interp, (char *)(a.wmPtr->hints.input ? "passive" : "active"),
                      KEL_STATIC);
        return KEL_OK;
    }
    if (IsPrefixOf(a.argv[3], "active")) {
        a.wmPtr->hints.input = False;
    } else if (IsPrefixOf(a.argv[3], "passive")) {
        a.wmPtr->hints.input = True;
    } else {
        Kel_AppendResult(a.interp, "bad argument \"", a.argv[3], "\": must be active or passive",
                         (char *)NULL);
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Answers with the handle of the wrapper in hexadecimal. The window is made to exist first, since
// a handle can be asked for before the toplevel was ever shown.
int WmFrame(WmArgs &a) {
    if (a.argc != 3) {
        return WrongArgs(a);
    }
    Qo_MakeWindowExist((Qo_Window)a.winPtr);
    unsigned long hwnd = QoOS2GetWrapperWindow(a.winPtr);
    // Room for "0x", two hex digits for each byte of an unsigned long, and the null.
    char buf[2 + 2 * sizeof(unsigned long) + 1];
    sprintf(buf, "0x%lx", hwnd);
    Kel_SetResult(a.interp, buf, KEL_VOLATILE);
    return KEL_OK;
}

// Reports the geometry as WIDTHxHEIGHT followed by signed offsets, or changes it. The size comes
// from the window's current size, the offsets from the record, where the sign is kept as a flag
// apart from the number.
int WmGeometry(WmArgs &a) {
    if (a.argc != 3 && a.argc != 4) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    QoWindow *winPtr = a.winPtr;
    if (a.argc == 3) {
        int width = winPtr->changes.width, height = winPtr->changes.height;
        // For a gridded window the size is converted from pixels to grid units relative to the
        // requested size. With reqWidth 400, reqGridWidth 40 and widthInc 10, a width of 420 gives
        // (420 - 400) / 10 + 40 = 42. An increment of 0, which WmGrid accepts, counts as 1 to
        // avoid dividing by zero.
        if (wmPtr->gridWin != NULL && (wmPtr->sizeHintsFlags & QO_P_BASE_SIZE)) {
            int wInc = wmPtr->widthInc > 0 ? wmPtr->widthInc : 1;
            int hInc = wmPtr->heightInc > 0 ? wmPtr->heightInc : 1;
            width = (width - winPtr->reqWidth) / wInc + wmPtr->reqGridWidth;
            height = (height - winPtr->reqHeight) / hInc + wmPtr->reqGridHeight;
        }
        char buf[4 * 16];
        sprintf(buf, "%dx%d%c%d%c%d", width, height, (wmPtr->flags & WM_NEGATIVE_X) ? '-' : '+',
                wmPtr->x, (wmPtr->flags & WM_NEGATIVE_Y) ? '-' : '+', wmPtr->y);
        Kel_SetResult(a.interp, buf, KEL_VOLATILE);
        return KEL_OK;
    }
    if (a.argv[3][0] == '\0') {
        // A size of -1 means that no explicit size is set, so an empty geometry drops the user's
        // size. The offsets are left as they were.
        wmPtr->width = -1;
        wmPtr->height = -1;
        QoWmScheduleUpdate(wmPtr);
        return KEL_OK;
    }
    return QoWmParseGeometry(a.interp, a.argv[3], winPtr);
}

// Turns gridding on through Qo_SetGrid or off with an empty first word; all four words are needed
// either way. Reading gives an empty result while the window is not gridded.
int WmGrid(WmArgs &a) {
    if (a.argc != 3 && a.argc != 7) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    if (a.argc == 3) {
        if (wmPtr->sizeHintsFlags & QO_P_BASE_SIZE) {
            int v[4] = {wmPtr->reqGridWidth, wmPtr->reqGridHeight, wmPtr->widthInc,
                        wmPtr->heightInc};
            SetIntsResult(a.interp, 4, v);
        }
        return KEL_OK;
    }
    if (a.argv[3][0] == '\0') {
        wmPtr->sizeHintsFlags &= ~(QO_P_BASE_SIZE | QO_P_RESIZE_INC);
        // An explicit size on a gridded window is held in grid units and must become pixels when
        // the grid goes: with reqWidth 400, reqGridWidth 40 and widthInc 10, a width of 42 becomes
        // 400 + (42 - 40) * 10 = 420. This has to come before the increments are reset to 1 below.
        // A width of -1 has nothing to convert.
        if (wmPtr->width != -1) {
            int wInc = wmPtr->widthInc > 0 ? wmPtr->widthInc : 1;
            int hInc = wmPtr->heightInc > 0 ? wmPtr->heightInc : 1;
            wmPtr->width = a.winPtr->reqWidth + (wmPtr->width - wmPtr->reqGridWidth) * wInc;
            wmPtr->height = a.winPtr->reqHeight + (wmPtr->height - wmPtr->reqGridHeight) * hInc;
        }
        wmPtr->widthInc = 1;
        wmPtr->heightInc = 1;
    } else {
        int v[4];
        if (GetInts(a, 3, 4, v) != KEL_OK) {
            return KEL_ERROR;
        }
        // Indexed by argument position, so the order must match baseWidth, baseHeight, widthInc,
        // heightInc. Zero passes the check.
        static const char *const messages[4] = {
            "baseWidth can't be < 0", "baseHeight can't be < 0", "widthInc can't be < 0",
            "heightInc can't be < 0"};
        for (int i = 0; i < 4; i++) {
            if (v[i] < 0) {
                Kel_SetResult(a.interp, (char *)messages[i], KEL_STATIC);
                return KEL_ERROR;
            }
        }
        Qo_SetGrid((Qo_Window)a.winPtr, v[0], v[1], v[2], v[3]);
    }
    QoWmScheduleUpdate(wmPtr);
    return KEL_OK;
}

// Records a group leader both as a window id in the hints and as the path name the script gave.
// The name is what a query returns, provided WindowGroupHint is still set.
int WmGroup(WmArgs &a) {
    if (a.argc != 3 && a.argc != 4) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    if (a.argc == 3) {
        if ((wmPtr->hints.flags & WindowGroupHint) && wmPtr->leaderName != NULL) {
            Kel_SetResult(a.interp, wmPtr->leaderName, KEL_VOLATILE);
        }
        return KEL_OK;
    }
    if (a.argv[3][0] == '\0') {
        wmPtr->hints.flags &= ~WindowGroupHint;
        if (wmPtr->leaderName != NULL) {
            Kel_Free(wmPtr->leaderName);
            wmPtr->leaderName = NULL;
        }
        return KEL_OK;
    }
    QoWindow *w = (QoWindow *)Qo_NameToWindow(a.interp, a.argv[3], (Qo_Window)a.winPtr);
    if (w == NULL) {
        return KEL_ERROR;
    }
    // The leader must exist before its window id is read, since a window that was not yet created
    // has no id to store.
    Qo_MakeWindowExist((Qo_Window)w);
    wmPtr->hints.window_group = w->window;
    if (wmPtr->leaderName != NULL) {
        Kel_Free(wmPtr->leaderName);
    }
    wmPtr->leaderName = CopyString(a.argv[3]);
    wmPtr->hints.flags |= WindowGroupHint;
    return KEL_OK;
}

// Reports or clears the icon bitmap. The last argument is the image whether or not "-default"
// comes before it, so the test for an empty name looks at argv[argc - 1].
int WmIconbitmap(WmArgs &a) {
    if (a.argc < 3 || a.argc > 5) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    if (a.argc == 3) {
        if (wmPtr->hints.flags & IconPixmapHint) {
            const char *name = Qo_NameOfBitmap(a.winPtr->display, wmPtr->hints.icon_pixmap);
            Kel_SetResult(a.interp, (char *)name, KEL_VOLATILE);
        }
        return KEL_OK;
    }
    if (a.argc == 5 && strcmp(a.argv[3], "-default") != 0) {
        Kel_AppendResult(a.interp, "illegal option \"", a.argv[3], " must be \"-default\"",
                         (char *)NULL);
        return KEL_ERROR;
    }
    if (a.argv[a.argc - 1][0] == '\0') {
        // The hint flag is tested first because icon_pixmap means something only while
        // IconPixmapHint is set. Resetting it to None after the release prevents a second release.
        if ((wmPtr->hints.flags & IconPixmapHint) && wmPtr->hints.icon_pixmap != None) {
            Qo_FreeBitmap(a.winPtr->display, wmPtr->hints.icon_pixmap);
            wmPtr->hints.icon_pixmap = None;
        }
        wmPtr->hints.flags &= ~IconPixmapHint;
    }
    return KEL_OK;
}

// Four kinds of window are turned away before the state changes: override-redirect windows,
// transients, icon windows and embedded ones. WmState repeats these tests for "iconic", so a new
// restriction belongs in both places.
int WmIconify(WmArgs &a) {
    if (a.argc != 3) {
        return WrongArgs(a);
    }
    if (a.winPtr->atts.override_redirect) {
        Kel_AppendResult(a.interp, "can't iconify \"", a.winPtr->pathName,
                         "\": override-redirect flag is set", (char *)NULL);
        return KEL_ERROR;
    }
    if (a.wmPtr->masterPtr != NULL) {
        Kel_AppendResult(a.interp, "can't iconify \"", a.winPtr->pathName,
                         "\": it is a transient", (char *)NULL);
        return KEL_ERROR;
    }
    if (a.wmPtr->iconFor != NULL) {
        return IconOwnerError(a, "iconify");
    }
    if (a.winPtr->flags & QO_EMBEDDED) {
        return EmbeddedError(a, "iconify");
    }
    QopWmSetState(a.winPtr, IconicState);
    return KEL_OK;
}

// Works like the other bitmap hint, with the bitmap held in hints.icon_mask while IconMaskHint is
// set.
int WmIconmask(WmArgs &a) {
    if (a.argc != 3 && a.argc != 4) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    if (a.argc == 3) {
        if (wmPtr->hints.flags & IconMaskHint) {
            Kel_SetResult(a.interp,
                          (char *)Qo_NameOfBitmap(a.winPtr->display, wmPtr->hints.icon_mask),
                          KEL_VOLATILE);
        }
        return KEL_OK;
    }
    if (a.argv[3][0] == '\0') {
        if ((wmPtr->hints.flags & IconMaskHint) && wmPtr->hints.icon_mask != None) {
            Qo_FreeBitmap(a.winPtr->display, wmPtr->hints.icon_mask);
            wmPtr->hints.icon_mask = None;
        }
        wmPtr->hints.flags &= ~IconMaskHint;
        return KEL_OK;
    }
    // The new bitmap is obtained before the old one is released, so an unknown name reports its
    // error and leaves the present mask in use.
    Pixmap pixmap = Qo_GetBitmap(a.interp, (Qo_Window)a.winPtr, a.argv[3]);
    if (pixmap == None) {
        return KEL_ERROR;
    }
    if ((wmPtr->hints.flags & IconMaskHint) && wmPtr->hints.icon_mask != None) {
        Qo_FreeBitmap(a.winPtr->display, wmPtr->hints.icon_mask);
    }
    wmPtr->hints.icon_mask = pixmap;
    wmPtr->hints.flags |= IconMaskHint;
    return KEL_OK;
}

// The name is kept as a Qo_Uid and not as an owned copy, so replacing it frees nothing and a query
// can return it with KEL_STATIC.
int WmIconname(WmArgs &a) {
    if (a.argc != 3 && a.argc != 4) {
        return WrongArgs(a);
    }
    if (a.argc == 3) {
        if (a.wmPtr->iconName != NULL) {
            Kel_SetResult(a.interp, (char *)a.wmPtr->iconName, KEL_STATIC);
        }
        return KEL_OK;
    }
    a.wmPtr->iconName = Qo_GetUid(a.argv[3]);
    return KEL_OK;
}

// Clearing also takes two words, of which the first must be empty; a single word is an argument
// error. The old coordinates stay in the record but are not reported while IconPositionHint is
// off.
int WmIconposition(WmArgs &a) {
    if (a.argc != 3 && a.argc != 5) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    if (a.argc == 3) {
        if (wmPtr->hints.flags & IconPositionHint) {
            int v[2] = {wmPtr->hints.icon_x, wmPtr->hints.icon_y};
            SetIntsResult(a.interp, 2, v);
        }
        return KEL_OK;
    }
    if (a.argv[3][0] == '\0') {
        wmPtr->hints.flags &= ~IconPositionHint;
        return KEL_OK;
    }
    int v[2];
    if (GetInts(a, 3, 2, v) != KEL_OK) {
        return KEL_ERROR;
    }
    wmPtr->hints.icon_x = v[0];
    wmPtr->hints.icon_y = v[1];
    wmPtr->hints.flags |= IconPositionHint;
    return KEL_OK;
}

/* The previous icon window of a toplevel becomes an ordinary toplevel again. */
void ReleaseIconWindow(QoWmInfo *wmPtr) {
    // Does nothing when there is no icon window. Otherwise it undoes what WmIconwindow set up: the
    // event bit comes back and the links are cut on both sides, with the back link skipped if the
    // icon window has no record any more.
    QoWindow *oldPtr = wmPtr->iconWinPtr;
    if (oldPtr == NULL) {
        return;
    }
    SetEventMask(oldPtr, oldPtr->atts.event_mask | ICON_EVENT_BIT);
    if (oldPtr->wmInfoPtr != NULL) {
        oldPtr->wmInfoPtr->iconFor = NULL;
    }
    wmPtr->iconWinPtr = NULL;
}

// Links two toplevels: iconWinPtr points from the owner to its icon and iconFor points back. The
// two must change together, because the state subcommands refuse to act on a window whose iconFor
// is set.
int WmIconwindow(WmArgs &a) {
    if (a.argc != 3 && a.argc != 4) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    if (a.argc == 3) {
        if (wmPtr->iconWinPtr != NULL) {
            Kel_SetResult(a.interp, wmPtr->iconWinPtr->pathName, KEL_VOLATILE);
        }
        return KEL_OK;
    }
    if (a.argv[3][0] == '\0') {
        wmPtr->hints.flags &= ~IconWindowHint;
        // ReleaseIconWindow clears wmPtr->iconWinPtr, so the pointer is saved here for the step
        // after it.
        QoWindow *oldPtr = wmPtr->iconWinPtr;
        ReleaseIconWindow(wmPtr);
        if (oldPtr != NULL && oldPtr->wmInfoPtr != NULL) {
            // The former icon window is recorded as withdrawn, so a later state query on it
            // answers "withdrawn" until a script shows it.
            oldPtr->wmInfoPtr->hints.initial_state = WithdrawnState;
        }
        return KEL_OK;
    }
    QoWindow *iconPtr = (QoWindow *)Qo_NameToWindow(a.interp, a.argv[3], (Qo_Window)a.winPtr);
    if (iconPtr == NULL) {
        return KEL_ERROR;
    }
    if (!(iconPtr->flags & QO_TOP_LEVEL) || iconPtr->wmInfoPtr == NULL) {
        Kel_AppendResult(a.interp, "can't use ", a.argv[3], " as icon window: not at top level",
                         (char *)NULL);
        return KEL_ERROR;
    }
    QoWmInfo *iconWmPtr = iconPtr->wmInfoPtr;
    // A toplevel can be the icon of one owner at a time. Naming the same owner's present icon
    // again is allowed and just sets the link up afresh.
    if (iconWmPtr->iconFor != NULL && iconWmPtr->iconFor != a.winPtr) {
        Kel_AppendResult(a.interp, a.argv[3], " is already an icon for ",
                         iconWmPtr->iconFor->pathName, (char *)NULL);
        return KEL_ERROR;
    }
    // The old icon is released before the new links are written. When both are the same window,
    // the reverse order would wipe out the iconFor just set.
    ReleaseIconWindow(wmPtr);
    SetEventMask(iconPtr, iconPtr->atts.event_mask & ~ICON_EVENT_BIT);
    Qo_MakeWindowExist((Qo_Window)iconPtr);
    wmPtr->hints.icon_window = iconPtr->window;
    wmPtr->hints.flags |= IconWindowHint;
    wmPtr->iconWinPtr = iconPtr;
    iconWmPtr->iconFor = a.winPtr;
    // An icon window that has been on the screen as a toplevel is taken off it; one that was never
    // mapped needs no state change.
    if (!(iconWmPtr->flags & WM_NEVER_MAPPED)) {
        QopWmSetState(iconPtr, WithdrawnState);
    }
    return KEL_OK;
}

// Common body of maxsize and minsize. A query goes through QoWmGetMaxSize or QoWmGetMinSize
// instead of reading the fields, so the answer may differ from the numbers last stored. New values
// are stored as given and take effect with the scheduled update.
int WmSizeLimit(WmArgs &a, bool isMax) {
    if (a.argc != 3 && a.argc != 5) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    if (a.argc == 3) {
        int v[2];
        if (isMax) {
            QoWmGetMaxSize(wmPtr, &v[0], &v[1]);
        } else {
            QoWmGetMinSize(wmPtr, &v[0], &v[1]);
        }
        SetIntsResult(a.interp, 2, v);
        return KEL_OK;
    }
    int v[2];
    if (GetInts(a, 3, 2, v) != KEL_OK) {
        return KEL_ERROR;
    }
    if (isMax) {
        wmPtr->maxWidth = v[0];
        wmPtr->maxHeight = v[1];
    } else {
        wmPtr->minWidth = v[0];
        wmPtr->minHeight = v[1];
    }
    QoWmScheduleUpdate(wmPtr);
    return KEL_OK;
}

int WmMaxsize(WmArgs &a) { return WmSizeLimit(a, true); }

int WmMinsize(WmArgs &a) { return WmSizeLimit(a, false); }

// Sets the attribute on the window and has the frame rebuilt if there is one.
int WmOverrideredirect(WmArgs &a) {
    if (a.argc != 3 && a.argc != 4) {
        return WrongArgs(a);
    }
    if (a.argc == 3) {
        Kel_SetObjResult(a.interp, Kel_NewBooleanObj(a.winPtr->atts.override_redirect ? 1 : 0));
        return KEL_OK;
    }
    int value;
    if (Kel_GetBoolean(a.interp, a.argv[3], &value) != KEL_OK) {
        return KEL_ERROR;
    }
    // Both sides are reduced to true or false before comparing, so setting the value it already
    // has costs no rebuild of the frame.
    if ((value != 0) != (a.winPtr->atts.override_redirect != 0)) {
        XSetWindowAttributes atts;
        atts.override_redirect = value ? True : False;
        Qo_ChangeWindowAttributes((Qo_Window)a.winPtr, CWOverrideRedirect, &atts);
        if (HasFrameToRecreate(a)) {
            QoWmUpdateWrapper(a.winPtr);
        }
    }
    return KEL_OK;
}

// Shared by positionfrom and sizefrom, which pass their own pair of flag bits. Setting one bit
// clears the other, and an empty word clears both. If both bits are set, the answer is "user": for
// the position flags 0x1 and 0x4, a value of 0x5 reads as "user", and setting "program" leaves
// 0x4.
int WmFrom(WmArgs &a, long userFlag, long programFlag) {
    if (a.argc != 3 && a.argc != 4) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    if (a.argc == 3) {
        const char *answer = (wmPtr->sizeHintsFlags & userFlag)      ? "user"
                             : (wmPtr->sizeHintsFlags & programFlag) ? "program"
                                                                     : "";
        Kel_SetResult(a.interp, (char *)answer, KEL_STATIC);
        return KEL_OK;
    }
    if (a.argv[3][0] == '\0') {
        wmPtr->sizeHintsFlags &= ~(userFlag | programFlag);
    } else if (IsPrefixOf(a.argv[3], "user")) {
        wmPtr->sizeHintsFlags = (wmPtr->sizeHintsFlags & ~programFlag) | userFlag;
    } else if (IsPrefixOf(a.argv[3], "program")) {
        wmPtr->sizeHintsFlags = (wmPtr->sizeHintsFlags & ~userFlag) | programFlag;
    } else {
        Kel_AppendResult(a.interp, "bad argument \"", a.argv[3], "\": must be program or user",
                         (char *)NULL);
        return KEL_ERROR;
    }
    QoWmScheduleUpdate(wmPtr);
    return KEL_OK;
}

int WmPositionfrom(WmArgs &a) { return WmFrom(a, QO_US_POSITION, QO_P_POSITION); }

int WmSizefrom(WmArgs &a) { return WmFrom(a, QO_US_SIZE, QO_P_SIZE); }

// Manages the list of handler scripts: no name lists the protocols, a name alone returns its
// script, and a name with a script installs it. An unknown name with no script gives an empty
// result and no error.
int WmProtocol(WmArgs &a) {
    if (a.argc < 3 || a.argc > 5) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    Qo_Window qowin = (Qo_Window)a.winPtr;
    if (a.argc == 3) {
        for (QoProtocolHandler *p = wmPtr->protPtr; p != NULL; p = p->nextPtr) {
            Kel_AppendElement(a.interp, Qo_GetAtomName(qowin, p->protocol));
        }
        return KEL_OK;
    }
    Atom protocol = Qo_InternAtom(qowin, a.argv[3]);
    if (a.argc == 4) {
        for (QoProtocolHandler *p = wmPtr->protPtr; p != NULL; p = p->nextPtr) {
            if (p->protocol == protocol) {
                Kel_SetResult(a.interp, p->command, KEL_VOLATILE);
                break;
            }
        }
        return KEL_OK;
    }
    QoProtocolHandler *prevPtr = NULL;
    // The old handler is unlinked before the new one is added, which keeps at most one per
    // protocol. prevPtr trails by one node so that the head of the list can be told from the
    // middle.
    for (QoProtocolHandler *p = wmPtr->protPtr; p != NULL; prevPtr = p, p = p->nextPtr) {
        if (p->protocol == protocol) {
            if (prevPtr == NULL) {
                wmPtr->protPtr = p->nextPtr;
            } else {
                prevPtr->nextPtr = p->nextPtr;
            }
            // Kel_EventuallyFree puts off the release while the handler is held by code that is
            // running it, so a script may replace or remove its own handler.
            Kel_EventuallyFree((ClientData)p, KEL_DYNAMIC);
            break;
        }
    }
    const char *cmd = a.argv[4];
    size_t length = strlen(cmd);
    // An empty script adds nothing, so by now the protocol is simply without a handler.
    if (length > 0) {
        QoProtocolHandler *p =
            (QoProtocolHandler *)Kel_Alloc((unsigned)QO_PROTOCOL_HANDLER_SIZE(length));
        p->protocol = protocol;
        p->interp = a.interp;
        memcpy(p->command, cmd, length + 1);
        p->nextPtr = wmPtr->protPtr;
        wmPtr->protPtr = p;
    }
    return KEL_OK;
}

// The flags hold the negative sense, so a set bit is reported as 0. With both flags clear the
// answer is "1 1".
int WmResizable(WmArgs &a) {
    if (a.argc != 3 && a.argc != 5) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    if (a.argc == 3) {
        int v[2] = {(wmPtr->flags & WM_WIDTH_NOT_RESIZABLE) ? 0 : 1,
                    (wmPtr->flags & WM_HEIGHT_NOT_RESIZABLE) ? 0 : 1};
        SetIntsResult(a.interp, 2, v);
        return KEL_OK;
    }
    int width, height;
    // Both words are parsed before either flag changes, so a bad second word does not leave the
    // window half changed.
    if (Kel_GetBoolean(a.interp, a.argv[3], &width) != KEL_OK ||
        Kel_GetBoolean(a.interp, a.argv[4], &height) != KEL_OK) {
        return KEL_ERROR;
    }
    if (width) {
        wmPtr->flags &= ~WM_WIDTH_NOT_RESIZABLE;
    } else {
        wmPtr->flags |= WM_WIDTH_NOT_RESIZABLE;
    }
    if (height) {
        wmPtr->flags &= ~WM_HEIGHT_NOT_RESIZABLE;
    } else {
        wmPtr->flags |= WM_HEIGHT_NOT_RESIZABLE;
    }
    // The frame is rebuilt for the changed flags and the geometry update is then scheduled, in
    // that order.
    if (HasFrameToRecreate(a)) {
        QoWmUpdateWrapper(a.winPtr);
    }
    QoWmScheduleUpdate(wmPtr);
    return KEL_OK;
}

// hints.initial_state doubles as the recorded state, and is what a query translates into a word.
// An icon window answers "icon" whatever its recorded state is, and attempts to change it are
// refused.
int WmState(WmArgs &a) {
    if (a.argc != 3 && a.argc != 4) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    if (a.argc == 3) {
        const char *answer = "normal";
        if (wmPtr->iconFor != NULL) {
            answer = "icon";
        } else {
            switch (wmPtr->hints.initial_state) {
            case WithdrawnState:
                answer = "withdrawn";
                break;
            case IconicState:
                answer = "iconic";
                break;
            case QO_ZOOM_STATE:
                answer = "zoomed";
                break;
            default:
                break;
            }
        }
        Kel_SetResult(a.interp, (char *)answer, KEL_STATIC);
        return KEL_OK;
    }
    if (wmPtr->iconFor != NULL) {
        return IconOwnerError(a, "change state of");
    }
    if (a.winPtr->flags & QO_EMBEDDED) {
        return EmbeddedError(a, "change state of");
    }
    const char *value = a.argv[3];
    // One letter is enough, as the four keywords begin with different letters. The empty string
    // matches none of them and ends in the error branch.
    if (IsPrefixOf(value, "normal")) {
        QopWmSetState(a.winPtr, NormalState);
    } else if (IsPrefixOf(value, "iconic")) {
        if (a.winPtr->atts.override_redirect) {
            Kel_AppendResult(a.interp, "can't iconify \"", a.winPtr->pathName,
                             "\": override-redirect flag is set", (char *)NULL);
            return KEL_ERROR;
        }
        if (wmPtr->masterPtr != NULL) {
            Kel_AppendResult(a.interp, "can't iconify \"", a.winPtr->pathName,
                             "\": it is a transient", (char *)NULL);
            return KEL_ERROR;
        }
        QopWmSetState(a.winPtr, IconicState);
    } else if (IsPrefixOf(value, "withdrawn")) {
        QopWmSetState(a.winPtr, WithdrawnState);
    } else if (IsPrefixOf(value, "zoomed")) {
        QopWmSetState(a.winPtr, QO_ZOOM_STATE);
    } else {
        Kel_AppendResult(a.interp, "bad argument \"", value,
                         "\": must be normal, iconic, withdrawn or zoomed", (char *)NULL);
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Without a title of its own, a toplevel reports its window name, or an empty string if that is
// missing too.
int WmTitle(WmArgs &a) {
    if (a.argc != 3 && a.argc != 4) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    if (a.argc == 3) {
        const char *title = wmPtr->title != NULL ? wmPtr->title : a.winPtr->nameUid;
        Kel_SetResult(a.interp, (char *)(title != NULL ? title : ""), KEL_VOLATILE);
        return KEL_OK;
    }
    wmPtr->title = Qo_GetUid(a.argv[3]);
    // The title goes to the screen at once if the toplevel has been mapped, has a wrapper and is
    // not embedded. In the other cases the record alone is updated.
    if (!(wmPtr->flags & WM_NEVER_MAPPED) && wmPtr->wrapper != NULLHANDLE &&
        !(a.winPtr->flags & QO_EMBEDDED)) {
        QoWmSetTitle(wmPtr);
    }
    return KEL_OK;
}

// The one subcommand without a window argument, which is why its counts are one lower and the
// boolean is argv[2]. The setting belongs to the display, so it is shared by the windows on it.
int WmTracing(WmArgs &a) {
    if (a.argc != 2 && a.argc != 3) {
        return WrongArgs(a);
    }
    QoDisplay *dispPtr = ((QoWindow *)a.winPtr)->dispPtr;
    if (a.argc == 2) {
        Kel_SetResult(a.interp, (char *)(dispPtr->wmTracing ? "on" : "off"), KEL_STATIC);
        return KEL_OK;
    }
    int value;
    if (Kel_GetBoolean(a.interp, a.argv[2], &value) != KEL_OK) {
        return KEL_ERROR;
    }
    dispPtr->wmTracing = value;
    return KEL_OK;
}

// Ties the toplevel to a master or, with an empty name, frees it. Three things move together:
// masterPtr here, numTransients in the master's record, and a visibility handler on the master
// that carries this window as its client data.
int WmTransient(WmArgs &a) {
    if (a.argc != 3 && a.argc != 4) {
        return WrongArgs(a);
    }
    QoWmInfo *wmPtr = a.wmPtr;
    QoWindow *winPtr = a.winPtr;
    if (a.argc == 3) {
        if (wmPtr->masterPtr != NULL) {
            Kel_SetResult(a.interp, wmPtr->masterPtr->pathName, KEL_VOLATILE);
        }
        return KEL_OK;
    }
    QoWindow *masterPtr = NULL;
    if (a.argv[3][0] != '\0') {
        QoWindow *w = (QoWindow *)Qo_NameToWindow(a.interp, a.argv[3], (Qo_Window)winPtr);
        if (w == NULL) {
            return KEL_ERROR;
        }
        // Any window may be named, and its toplevel becomes the master. A name inside the window
        // itself leads back to winPtr, which is taken as no master, so a toplevel can't be its own
        // master.
        masterPtr = ToplevelOf(w);
        if (masterPtr == winPtr) {
            masterPtr = NULL;
        }
        // Naming the present master again stops here, so neither the count nor the handler is
        // touched and the frame is not rebuilt.
        if (masterPtr != NULL && masterPtr == wmPtr->masterPtr) {
            return KEL_OK;
        }
        Qo_MakeWindowExist((Qo_Window)w);
    } else if (wmPtr->masterPtr == NULL) {
        return KEL_OK;
    }
    if (wmPtr->masterPtr != NULL) {
        // The old master is let go before the new one is attached. Its record can already be gone,
        // hence the test before counting down.
        if (wmPtr->masterPtr->wmInfoPtr != NULL) {
            wmPtr->masterPtr->wmInfoPtr->numTransients--;
        }
        // A handler is found by its mask, procedure and client data, so these must stay the same
        // as in the Qo_CreateEventHandler call below.
        Qo_DeleteEventHandler((Qo_Window)wmPtr->masterPtr, VisibilityChangeMask,
                              QoWmWaitVisibilityProc, (ClientData)winPtr);
    }
    wmPtr->masterPtr = masterPtr;
    if (masterPtr != NULL && masterPtr->wmInfoPtr != NULL) {
        masterPtr->wmInfoPtr->numTransients++;
        Qo_CreateEventHandler((Qo_Window)masterPtr, VisibilityChangeMask,
                              QoWmWaitVisibilityProc, (ClientData)winPtr);
    }
    if (HasFrameToRecreate(a)) {
        QoWmUpdateWrapper(winPtr);
    }
    return KEL_OK;
}

// Hides the toplevel through the same state call as WmState uses. Icon windows are refused because
// their display belongs to their owner.
int WmWithdraw(WmArgs &a) {
    if (a.argc != 3) {
        return WrongArgs(a);
    }
    if (a.wmPtr->iconFor != NULL) {
        return IconOwnerError(a, "withdraw");
    }
    QopWmSetState(a.winPtr, WithdrawnState);
    return KEL_OK;
}

// One row of the dispatch table. minLength is the shortest abbreviation accepted, and usage is the
// text WrongArgs prints after the command name.
struct SubCommand {
    const char *name;
    size_t minLength;
    const char *usage;
    WmSubProc *proc;
};

// Searched from the top, and the first match wins. minLength must be long enough to tell names
// with a common start apart: "gri" and "gro" need 3 letters, the icon names need 5, as in "iconb"
// and "iconi". A new name that shares a beginning with an existing one may call for a higher
// number in both rows.
const SubCommand subCommands[] = {
    {"aspect", 1, "aspect window ?minNumer minDenom maxNumer maxDenom?", WmAspect},
    {"client", 2, "client window ?name?", WmClient},
    {"colormapwindows", 3, "colormapwindows window ?windowList?", WmColormapwindows},
    {"command", 3, "command window ?value?", WmCommand},
    {"deiconify", 1, "deiconify window", WmDeiconify},
    {"focusmodel", 2, "focusmodel window ?active|passive?", WmFocusmodel},
    {"frame", 2, "frame window", WmFrame},
    {"geometry", 2, "geometry window ?newGeometry?", WmGeometry},
    {"grid", 3, "grid window ?baseWidth baseHeight widthInc heightInc?", WmGrid},
    {"group", 3, "group window ?pathName?", WmGroup},
    {"iconbitmap", 5, "iconbitmap window ?-default? ?image?", WmIconbitmap},
    {"iconify", 5, "iconify window", WmIconify},
    {"iconmask", 5, "iconmask window ?bitmap?", WmIconmask},
    {"iconname", 5, "iconname window ?newName?", WmIconname},
    {"iconposition", 5, "iconposition window ?x y?", WmIconposition},
    {"iconwindow", 5, "iconwindow window ?pathName?", WmIconwindow},
    {"maxsize", 2, "maxsize window ?width height?", WmMaxsize},
    {"minsize", 2, "minsize window ?width height?", WmMinsize},
    {"overrideredirect", 1, "overrideredirect window ?boolean?", WmOverrideredirect},
    {"positionfrom", 2, "positionfrom window ?user/program?", WmPositionfrom},
    {"protocol", 2, "protocol window ?name? ?command?", WmProtocol},
    {"resizable", 1, "resizable window ?width height?", WmResizable},
    {"sizefrom", 2, "sizefrom window ?user|program?", WmSizefrom},
    {"state", 2, "state window ?state?", WmState},
    {"title", 2, "title window ?newTitle?", WmTitle},
    {"transient", 3, "transient window ?master?", WmTransient},
    {"withdraw", 1, "withdraw window", WmWithdraw},
};

// The length test comes first, so an empty word fails there. A word longer than name fails in
// strncmp at the null of name; "col" with a minLength of 3 matches "colormapwindows", while "co"
// does not.
bool Matches(const char *word, size_t length, const char *name, size_t minLength) {
    return length >= minLength && word[0] == name[0] && strncmp(word, name, length) == 0;
}

} // namespace

extern "C" {

// Puts the title in the window list and on the frame itself. wmPtr->title must be set, as WmTitle
// does before calling; the name a query falls back on is not used here.
void QoWmSetTitle(QoWmInfo *wmPtr) {
    Kel_DString ds;
    Kel_DStringInit(&ds);
    // The title is converted from UTF-8 to the system encoding, which the NULL encoding selects;
    // -1 means up to the null. The buffer is freed after both uses.
    Kel_UtfToExternalDString(NULL, wmPtr->title, -1, &ds);
    HWND frame = wmPtr->wrapper;
    HSWITCH entry = WinQuerySwitchHandle(frame, 0);
    SWCNTRL control;
    // The existing entry is read first so that its other fields go back unchanged with the new
    // title. A frame without an entry, or a failed query, skips this step and still gets its
    // window text.
    if (entry != NULLHANDLE && WinQuerySwitchEntry(entry, &control) == 0) {
        // A longer title is cut to MAXNAMEL + 3 bytes for the list. strncpy writes no null in that
        // case, so the last byte is set by hand; the window text below is given in full.
        strncpy(control.szSwtitle, Kel_DStringValue(&ds), MAXNAMEL + 3);
        control.szSwtitle[MAXNAMEL + 3] = '\0';
        WinChangeSwitchEntry(entry, &control);
    }
    WinSetWindowText(frame, Kel_DStringValue(&ds));
    Kel_DStringFree(&ds);
}

// Entry point of the command. It picks the subcommand by abbreviation, resolves the window and
// checks that it is a toplevel, then leaves argument counts beyond that to the chosen procedure.
int Qo_WmCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv) {
    if (argc < 2) {
    wrongArgs:
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0],
                         " option window ?arg ...?\"", (char *)NULL);
        return KEL_ERROR;
    }
    const char *word = argv[1];
    size_t length = strlen(word);
    WmArgs a = {interp, (QoWindow *)clientData, NULL, argc, argv, "tracing ?boolean?"};
    // Tested ahead of the window lookup because its argument is a boolean. It also comes before
    // the table, so "tra" means tracing and transient needs at least "tran".
    if (Matches(word, length, "tracing", 3)) {
        return WmTracing(a);
    }
    const SubCommand *subPtr = NULL;
    for (const SubCommand &sub : subCommands) {
        if (Matches(word, length, sub.name, sub.minLength)) {
            subPtr = &sub;
            break;
        }
    }
    if (subPtr == NULL) {
        Kel_AppendResult(interp, "unknown or ambiguous option \"", word,
                         "\": must be aspect, client, command, deiconify, focusmodel, frame, "
                         "geometry, grid, group, iconbitmap, iconify, iconmask, iconname, "
                         "iconposition, iconwindow, maxsize, minsize, overrideredirect, "
                         "positionfrom, protocol, resizable, sizefrom, state, title, "
                         "transient, or withdraw",
                         (char *)NULL);
        return KEL_ERROR;
    }
    // The subcommand is looked up before this test, so an unknown word is reported as such even
    // when the window is missing. From here on argv[2] exists.
    if (argc < 3) {
        goto wrongArgs;
    }
    // The path is resolved relative to the window in the client data, and a failed lookup leaves
    // its own message in the result.
    QoWindow *winPtr = (QoWindow *)Qo_NameToWindow(interp, argv[2], (Qo_Window)clientData);
    if (winPtr == NULL) {
        return KEL_ERROR;
    }
    // This is the guarantee the subcommands build on: winPtr is a toplevel and its record is not
    // NULL.
    if (!(winPtr->flags & QO_TOP_LEVEL) || winPtr->wmInfoPtr == NULL) {
        Kel_AppendResult(interp, "window \"", winPtr->pathName, "\" isn't a top-level window",
                         (char *)NULL);
        return KEL_ERROR;
    }
    a.winPtr = winPtr;
    a.wmPtr = winPtr->wmInfoPtr;
    a.usage = subPtr->usage;
    return subPtr->proc(a);
}

} // extern "C"
