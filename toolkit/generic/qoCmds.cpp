/* The general toolkit commands bell, bind, bindtags, destroy, lower, raise, qo, qowait, update
 * and winfo, the default binding tags and the procedure that runs a window's bindings. */
#include "qoBind.h"
#include "qoValuesInt.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Number of tags QoBindEventProc can hold in its stack array. A window with 20 tags still fits,
// and the 21st makes it take a heap array instead. The default tags need at most four slots.
const int MAX_OBJS = 20;

// One inch is 25.4 mm or 72 points, and 25.4 / 72 gives this value. The scaling option of
// Qo_QoObjCmd uses it in both directions, so a factor that is set and then read back agrees up to
// the rounding to whole millimetres.
const double MM_PER_POINT = 0.35277777777777775;

// Climbs the parent chain starting with the window itself, so a top-level window is its own
// answer. The result is NULL when the chain ends without a window flagged QO_TOP_LEVEL, and
// callers have to test for that.
QoWindow *GetToplevel(QoWindow *winPtr) {
    while (winPtr != NULL && !(winPtr->flags & QO_TOP_LEVEL)) {
        winPtr = winPtr->parentPtr;
    }
    return winPtr;
}

// Turns the first argument of bind into the key its bindings are stored under. A name that starts
// with a dot must be an existing window and gives that window's own pathName pointer. Other names
// give their Uid, which is one shared pointer per distinct text. QoBindEventProc builds its keys
// from the same pointers, and that is what lets an event find the binding. NULL means the window
// was not found.
ClientData ObjectOf(QoWindow *mainWin, const char *name) {
    if (name[0] == '.') {
        QoWindow *winPtr = (QoWindow *)Qo_NameToWindow(mainWin->mainPtr->interp, name,
                                                         (Qo_Window)mainWin);
        if (winPtr == NULL) {
            return NULL;
        }
        return (ClientData)winPtr->pathName;
    }
    return (ClientData)Qo_GetUid(name);
}

// The Screen belongs to the display connection and is shared by its windows, so sizes stored there
// by the scaling option also show up in the winfo screen options.
Screen *ScreenOf(QoWindow *winPtr) { return ScreenOfDisplay(winPtr->display, winPtr->screenNum); }

// Maps the X visual class numbers to the lower case words that winfo returns for visual,
// screenvisual and visualsavailable. Scripts compare these words, so they are part of the
// command's interface.
const char *VisualClassName(int c_class) {
    switch (c_class) {
    case DirectColor:
        return "directcolor";
    case GrayScale:
        return "grayscale";
    case PseudoColor:
        return "pseudocolor";
    case StaticColor:
        return "staticcolor";
    case StaticGray:
        return "staticgray";
    case TrueColor:
        return "truecolor";
    }
    return "unknown";
}

/* A colour in "#" form with 1 to 4 hex digits a component, shifted up to 16 bits. */
void SetIntResult(Kel_Interp *interp, long value) {
    Kel_SetIntObj(Kel_GetObjResult(interp), (int)value);
}

// Trace callback for qowait variable. It raises the int that clientData points to, which is a
// local of the waiting Qo_QowaitCmd call, so the trace must be removed before that call returns.
const char *WaitVariableProc(ClientData clientData, Kel_Interp *, const char *, const char *, int) {
    *(int *)clientData = 1;
    return NULL;
}

// Shared between the wait loop in Qo_QowaitCmd and its event handler. It lives on the stack of the
// waiting call.
struct VisibilityWait {
    // Zero means still waiting, and any other value ends the loop.
    int done; /* 1 visibility changed, 2 destroyed */
};

// Handler for qowait visibility. Destruction outranks a visibility change: 2 is stored whatever
// was there, while 1 is stored only over 0. If both events arrive before the loop looks again, the
// caller therefore sees that the window is gone and does not touch it.
void WaitVisibilityProc(ClientData clientData, XEvent *eventPtr) {
    VisibilityWait *waitPtr = (VisibilityWait *)clientData;
    if (eventPtr->type == VisibilityNotify) {
        if (waitPtr->done == 0) {
            waitPtr->done = 1;
        }
    }
    if (eventPtr->type == DestroyNotify) {
        waitPtr->done = 2;
    }
}

// Handler for qowait window. The structure mask also delivers moves, resizes and mapping, so the
// type test is needed to keep those from ending the wait.
void WaitWindowProc(ClientData clientData, XEvent *eventPtr) {
    if (eventPtr->type == DestroyNotify) {
        *(int *)clientData = 1;
    }
}

} // namespace

extern "C" {

// Adds nothing to Qo_GetPixels, so the accepted spellings and the error messages are the ones from
// there. The status is KEL_OK or an error, and the pixel count goes to intPtr.
int QoInputGetPixels(Kel_Interp *interp, Qo_Window qowin, const char *string, int *intPtr) {
    return Qo_GetPixels(interp, qowin, string, intPtr);
}

// Parses an optional leading "-displayof window" pair. The return value is the number of arguments
// used: 0 when the option is absent, 2 when it was read, and -1 on an error with the message left
// in interp. On entry *qowinPtr must hold a valid window, since the name is resolved relative to
// it. It is replaced only when 2 is returned.
int QoGetDisplayOf(Kel_Interp *interp, int objc, Kel_Obj *const objv[], Qo_Window *qowinPtr) {
    if (objc < 1) {
        return 0;
    }
    int length;
    const char *string = Kel_GetStringFromObj(objv[0], &length);
    // Any abbreviation of two or more characters counts, so "-d" and "-disp" are accepted. A lone
    // "-" is left for the caller to treat as an ordinary argument.
    if (length >= 2 && strncmp(string, "-displayof", (size_t)length) == 0) {
        if (objc < 2) {
            Kel_SetResult(interp, (char *)"value for \"-displayof\" missing", KEL_STATIC);
            return -1;
        }
        Qo_Window qowin = Qo_NameToWindow(interp, Kel_GetString(objv[1]), *qowinPtr);
        if (qowin == NULL) {
            return -1;
        }
        *qowinPtr = qowin;
        return 2;
    }
    return 0;
}

// Drops the window's own tag list and puts it back on the default tags, because numTags of 0 is
// what QoBindEventProc and Qo_BindtagsCmd take to mean default.
void QoFreeBindingTags(QoWindow *winPtr) {
    for (int i = 0; i < winPtr->numTags; i++) {
        const char *p = (const char *)winPtr->tagPtr[i];
        // The first character also tells who owns the string. Qo_BindtagsCmd allocates a private
        // copy for tags that start with a dot, and these are freed here. The others are shared
        // Uids and must not be freed.
        if (p[0] == '.') {
            Kel_Free((char *)p);
        }
    }
    Kel_Free((char *)winPtr->tagPtr);
    winPtr->numTags = 0;
    winPtr->tagPtr = NULL;
}

// Builds the list of binding keys for the window and hands the event to Qo_BindEvent. The order of
// the list is the order of the tags. Without a main window record or a binding table there is
// nothing to run, so the event is dropped.
void QoBindEventProc(QoWindow *winPtr, XEvent *eventPtr) {
    if (winPtr->mainPtr == NULL || winPtr->mainPtr->bindingTable == NULL) {
        return;
    }
    ClientData objects[MAX_OBJS];
    ClientData *objPtr = objects;
    int count;
    if (winPtr->numTags != 0) {
        if (winPtr->numTags > MAX_OBJS) {
            objPtr = (ClientData *)Kel_Alloc((unsigned)(winPtr->numTags * sizeof(ClientData)));
        }
        // Window tags are stored as text and looked up again for each event, so a tag may name a
        // window that is created later or has been destroyed. The key must be the window's own
        // pathName pointer and not the text copy held in tagPtr, because bindings are stored under
        // the former.
        for (int i = 0; i < winPtr->numTags; i++) {
            const char *p = (const char *)winPtr->tagPtr[i];
            if (p[0] == '.') {
                Kel_HashEntry *hPtr = Kel_FindHashEntry(&winPtr->mainPtr->nameTable, p);
                /* A window that does not exist gives a tag that cannot match. */
                objPtr[i] = hPtr != NULL ? (ClientData)((QoWindow *)Kel_GetHashValue(hPtr))->pathName
                                         : NULL;
            } else {
                objPtr[i] = (ClientData)p;
            }
        }
        count = winPtr->numTags;
    } else {
        // Default order: the window itself, its class, its top level, then "all". For a button
        // .f.b in the main window this gives four keys. For a top-level window the third would
        // repeat the first and run its bindings twice, so it is left out and three remain.
        objPtr[0] = (ClientData)winPtr->pathName;
        objPtr[1] = (ClientData)winPtr->classUid;
        QoWindow *topPtr = GetToplevel(winPtr);
        count = 2;
        if (topPtr != NULL && topPtr != winPtr) {
            objPtr[count++] = (ClientData)topPtr->pathName;
        }
        objPtr[count++] = (ClientData)Qo_GetUid("all");
    }
    Qo_BindEvent((Qo_BindingTable)winPtr->mainPtr->bindingTable, eventPtr, (Qo_Window)winPtr,
                 count, objPtr);
    // Only the local array is used after the binding call. The bindings may have destroyed the
    // window, so winPtr must not be read from here on.
    if (objPtr != objects) {
        Kel_Free((char *)objPtr);
    }
}

// Rings the bell on the display of the main window, or of the window named after -displayof. With
// exactly two words the option would lack its value, so only one or three are accepted.
int Qo_BellObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *bellOptions[] = {"-displayof", NULL};
    Qo_Window qowin = (Qo_Window)clientData;
    if (objc != 1 && objc != 3) {
        Kel_WrongNumArgs(interp, 1, objv, "?-displayof window?");
        return KEL_ERROR;
    }
    if (objc == 3) {
        int index;
        if (Kel_GetIndexFromObj(interp, objv[1], bellOptions, "option", 0, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        qowin = Qo_NameToWindow(interp, Kel_GetString(objv[2]), qowin);
        if (qowin == NULL) {
            return KEL_ERROR;
        }
    }
    // The percentage is relative to the keyboard's base volume, so 0 rings at the volume the user
    // has set.
    XBell(((QoWindow *)qowin)->display, 0);
    Kel_ResetResult(interp);
    return KEL_OK;
}

// The argument count picks the action: two words list the patterns bound to the object, three
// return one script, and four create, extend or delete a binding.
int Qo_BindCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv) {
    QoWindow *mainWin = (QoWindow *)clientData;
    if (argc < 2 || argc > 4) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0],
                         " window ?pattern? ?command?\"", (char *)NULL);
        return KEL_ERROR;
    }
    ClientData object = ObjectOf(mainWin, argv[1]);
    if (object == NULL) {
        return KEL_ERROR;
    }
    Qo_BindingTable table = (Qo_BindingTable)mainWin->mainPtr->bindingTable;
    if (argc == 4) {
        // An empty script deletes the binding. This test comes before the plus sign is looked at,
        // so "+" alone is not a deletion but appends an empty script.
        if (argv[3][0] == '\0') {
            return Qo_DeleteBinding(interp, table, object, argv[2]);
        }
        int append = 0;
        const char *command = argv[3];
        // A leading plus asks for the script to be added to the existing one. For "+foo" the plus
        // is skipped, leaving "foo" with append set to 1.
        if (command[0] == '+') {
            command++;
            append = 1;
        }
        if (Qo_CreateBinding(interp, table, object, argv[2], command, append) == 0) {
            return KEL_ERROR;
        }
    } else if (argc == 3) {
        const char *command = Qo_GetBinding(interp, table, object, argv[2]);
        // A pattern without a binding is not an error for the script. The result is cleared so
        // that whatever message the lookup left there does not come back as the answer.
        if (command == NULL) {
            Kel_ResetResult(interp);
            return KEL_OK;
        }
        Kel_SetResult(interp, (char *)command, KEL_VOLATILE);
    } else {
        Qo_GetAllBindings(interp, table, object);
    }
    return KEL_OK;
}

// Reads or replaces the tag list that QoBindEventProc walks. With no list of its own, the window
// reports the same default tags in the same order that the event procedure would use, so the two
// places must be changed together.
int Qo_BindtagsCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv) {
    QoWindow *mainWin = (QoWindow *)clientData;
    if (argc < 2 || argc > 3) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " window ?tags?\"",
                         (char *)NULL);
        return KEL_ERROR;
    }
    QoWindow *winPtr = (QoWindow *)Qo_NameToWindow(interp, argv[1], (Qo_Window)mainWin);
    if (winPtr == NULL) {
        return KEL_ERROR;
    }
    if (argc == 2) {
        if (winPtr->numTags == 0) {
            Kel_AppendElement(interp, winPtr->pathName);
            Kel_AppendElement(interp, winPtr->classUid);
            QoWindow *topPtr = GetToplevel(winPtr);
            if (topPtr != NULL && topPtr != winPtr) {
                Kel_AppendElement(interp, topPtr->pathName);
            }
            Kel_AppendElement(interp, "all");
        } else {
            for (int i = 0; i < winPtr->numTags; i++) {
                Kel_AppendElement(interp, (const char *)winPtr->tagPtr[i]);
            }
        }
        return KEL_OK;
    }
    // The old list goes before the new one is parsed, so a malformed list returns an error and
    // leaves the window on the default tags. The test is on tagPtr and not on numTags, since a
    // list of only blanks can leave an allocated array with a count of 0.
    if (winPtr->tagPtr != NULL) {
        QoFreeBindingTags(winPtr);
    }
    // An empty argument restores the default tags, which freeing the old list has already done.
    if (argv[2][0] == '\0') {
        return KEL_OK;
    }
    int tagArgc;
    char **tagArgv;
    if (Kel_SplitList(interp, argv[2], &tagArgc, &tagArgv) != KEL_OK) {
        return KEL_ERROR;
    }
    winPtr->numTags = tagArgc;
    winPtr->tagPtr = (ClientData *)Kel_Alloc((unsigned)(tagArgc * sizeof(ClientData)));
    for (int i = 0; i < tagArgc; i++) {
        const char *p = tagArgv[i];
        // Window names get a private copy because the strings from Kel_SplitList go away with
        // tagArgv below. Other tags become Uids, which outlive the split. QoFreeBindingTags relies
        // on exactly this division. The named window need not exist yet.
        if (p[0] == '.') {
            size_t length = strlen(p);
            char *copy = Kel_Alloc((unsigned)(length + 1));
            memcpy(copy, p, length + 1);
            winPtr->tagPtr[i] = (ClientData)copy;
        } else {
            winPtr->tagPtr[i] = (ClientData)Qo_GetUid(p);
        }
    }
    Kel_Free((char *)tagArgv);
    return KEL_OK;
}

// Destroys the named windows from left to right. A name that does not resolve is skipped without
// an error, which also covers duplicates and children already gone with their parent: in "destroy
// .a .a.b" the second name is no longer found. No arguments at all is a valid call that does
// nothing.
int Qo_DestroyObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                     Kel_Obj *const objv[]) {
    Qo_Window mainWin = (Qo_Window)clientData;
    for (int i = 1; i < objc; i++) {
        Qo_Window qowin = Qo_NameToWindow(interp, Kel_GetString(objv[i]), mainWin);
        if (qowin == NULL) {
            Kel_ResetResult(interp);
            continue;
        }
        Qo_DestroyWindow(qowin);
        // The remaining names would be resolved relative to the main window, which has just been
        // destroyed, so the loop has to stop here.
        if (qowin == mainWin) {
            break;
        }
    }
    Kel_ResetResult(interp);
    return KEL_OK;
}

// Common body of raise and lower. The X constants Above and Below serve both as the stacking mode
// and as the choice of wording for the messages.
static int RestackCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[],
                      int aboveBelow) {
    Qo_Window mainWin = (Qo_Window)clientData;
    if (objc != 2 && objc != 3) {
        Kel_WrongNumArgs(interp, 1, objv, aboveBelow == Above ? "window ?aboveThis?"
                                                              : "window ?belowThis?");
        return KEL_ERROR;
    }
    Qo_Window qowin = Qo_NameToWindow(interp, Kel_GetString(objv[1]), mainWin);
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    // NULL tells Qo_RestackWindow that no sibling was given.
    Qo_Window other = NULL;
    if (objc == 3) {
        other = Qo_NameToWindow(interp, Kel_GetString(objv[2]), mainWin);
        if (other == NULL) {
            return KEL_ERROR;
        }
    }
    if (Qo_RestackWindow(qowin, aboveBelow, other) != KEL_OK) {
        // Replaces whatever the failed call left with a message in terms of the command, such as
        // can't raise ".a" above ".b".
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, aboveBelow == Above ? "can't raise \"" : "can't lower \"",
                         Kel_GetString(objv[1]),
                         aboveBelow == Above ? "\" above \"" : "\" below \"",
                         objc == 3 ? Kel_GetString(objv[2]) : "", "\"", (char *)NULL);
        return KEL_ERROR;
    }
    Kel_ResetResult(interp);
    return KEL_OK;
}

int Qo_LowerObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    return RestackCmd(clientData, interp, objc, objv, Below);
}

int Qo_RaiseObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    return RestackCmd(clientData, interp, objc, objv, Above);
}

// Handles the application-wide settings. The cases appname and scaling both read and write,
// depending on whether a value follows.
int Qo_QoObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *optionStrings[] = {"appname", "scaling", "useinputmethods", NULL};
    enum { APPNAME, SCALING, USEINPUTMETHODS };
    QoWindow *mainWin = (QoWindow *)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], optionStrings, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    switch (index) {
    case APPNAME: {
        if (objc > 3) {
            Kel_WrongNumArgs(interp, 2, objv, "?newName?");
            return KEL_ERROR;
        }
        if (objc == 3) {
            // The name kept is the one Qo_SetAppName returns, not the one asked for, so the two
            // may differ. It is stored as a Uid so that it stays valid after the argument object
            // is gone.
            const char *name = Qo_SetAppName((Qo_Window)mainWin, Kel_GetString(objv[2]));
            mainWin->nameUid = Qo_GetUid(name);
        }
        Kel_SetStringObj(Kel_GetObjResult(interp), (char *)mainWin->nameUid, -1);
        break;
    }
    case SCALING: {
        Qo_Window qowin = (Qo_Window)mainWin;
        // After this, objc - skip is the word count without the -displayof pair: 2 means read the
        // value and 3 means set it. The value, if present, is at objv[2 + skip].
        int skip = QoGetDisplayOf(interp, objc - 2, objv + 2, &qowin);
        if (skip < 0) {
            return KEL_ERROR;
        }
        Screen *screen = ScreenOf((QoWindow *)qowin);
        if (objc - skip == 2) {
            // Pixels per point, from the width in pixels and in millimetres. A screen 1920 pixels
            // and 508 mm wide gives 0.35278 * 1920 / 508, about 1.333. A width of 0 mm counts as 1
            // to avoid dividing by zero.
            double d = MM_PER_POINT * screen->width / (screen->mwidth > 0 ? screen->mwidth : 1);
            Kel_SetDoubleObj(Kel_GetObjResult(interp), d);
        } else if (objc - skip == 3) {
            double d;
            if (Kel_GetDoubleFromObj(interp, objv[2 + skip], &d) != KEL_OK) {
                return KEL_ERROR;
            }
            /* The sizes stay whole and within [1, INT_MAX]; a factor that is not a number
             * counts as a size of 1. */
            double factor = MM_PER_POINT / d;
            // The factor is not stored itself but turned into a physical screen size, which later
            // conversions start from. Setting 2.0 on a 1920 pixel screen gives 1920 * 0.17639 +
            // 0.5 = 339.17, stored as 339 mm. Reading it back then gives about 1.998.
            double w = screen->width * factor + 0.5, h = screen->height * factor + 0.5;
            // The clamp comes before the cast because converting a double outside the range of int
            // is undefined. A factor of 0 makes the size infinite and ends at INT_MAX, and a
            // negative factor ends at 1.
            w = std::isnan(w) ? 1 : (w < 1 ? 1 : (w > INT_MAX ? INT_MAX : w));
            h = std::isnan(h) ? 1 : (h < 1 ? 1 : (h > INT_MAX ? INT_MAX : h));
            screen->mwidth = (int)w;
            screen->mheight = (int)h;
        } else {
            Kel_WrongNumArgs(interp, 2, objv, "?-displayof window? ?factor?");
            return KEL_ERROR;
        }
        break;
    }
    case USEINPUTMETHODS: {
        Qo_Window qowin = (Qo_Window)mainWin;
        int skip = QoGetDisplayOf(interp, objc - 2, objv + 2, &qowin);
        if (skip < 0) {
            return KEL_ERROR;
        }
        if (objc - skip == 3) {
            int boolVal;
            if (Kel_GetBooleanFromObj(interp, objv[2 + skip], &boolVal) != KEL_OK) {
                return KEL_ERROR;
            }
        } else if (objc - skip != 2) {
            Kel_WrongNumArgs(interp, 2, objv, "?-displayof window? ?boolean?");
            return KEL_ERROR;
        }
        Kel_SetBooleanObj(Kel_GetObjResult(interp), 0);
        break;
    }
    }
    return KEL_OK;
}

// Blocks the calling script, but not the application, until a variable is written or unset, a
// window's visibility changes, or a window is destroyed. Each branch registers a callback that
// sets a local flag and then runs the event loop until the flag is set. Scripts run from that loop
// may call qowait again, and the inner wait has to end before the outer one can return.
int Qo_QowaitCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv) {
    Qo_Window mainWin = (Qo_Window)clientData;
    if (argc != 3) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0],
                         " variable|visibility|window name\"", (char *)NULL);
        return KEL_ERROR;
    }
    char c = argv[1][0];
    size_t length = strlen(argv[1]);
    // Two letters are the shortest usable form, since "v" alone could be either variable or
    // visibility. It therefore falls through to the bad option message.
    if (c == 'v' && length >= 2 && strncmp(argv[1], "variable", length) == 0) {
        int done = 0;
        if (Kel_TraceVar(interp, argv[2], KEL_GLOBAL_ONLY | KEL_TRACE_WRITES | KEL_TRACE_UNSETS,
                         WaitVariableProc, (ClientData)&done) != KEL_OK) {
            return KEL_ERROR;
        }
        // With no flags the call may sleep until something happens, so this is not a busy loop.
        while (!done) {
            Kel_DoOneEvent(0);
        }
        // The name, flags, procedure and data must be the same as when the trace was set, or it
        // would stay in place and later write to a dead stack slot.
        Kel_UntraceVar(interp, argv[2], KEL_GLOBAL_ONLY | KEL_TRACE_WRITES | KEL_TRACE_UNSETS,
                       WaitVariableProc, (ClientData)&done);
    } else if (c == 'v' && length >= 2 && strncmp(argv[1], "visibility", length) == 0) {
        Qo_Window qowin = Qo_NameToWindow(interp, argv[2], mainWin);
        if (qowin == NULL) {
            return KEL_ERROR;
        }
        VisibilityWait wait = {0};
        // The structure mask is there only for DestroyNotify. Without it the wait would never end
        // if the window were destroyed before becoming visible.
        Qo_CreateEventHandler(qowin, VisibilityChangeMask | StructureNotifyMask,
                              WaitVisibilityProc, (ClientData)&wait);
        while (wait.done == 0) {
            Kel_DoOneEvent(0);
        }
        // The window no longer exists here, so the handler is not removed through qowin and the
        // script gets an error instead.
        if (wait.done == 2) {
            Kel_ResetResult(interp);
            Kel_AppendResult(interp, "window \"", argv[2],
                             "\" was deleted before its visibility changed", (char *)NULL);
            return KEL_ERROR;
        }
        // The window outlives this wait, so the handler must be taken off before its data on the
        // stack disappears.
        Qo_DeleteEventHandler(qowin, VisibilityChangeMask | StructureNotifyMask,
                              WaitVisibilityProc, (ClientData)&wait);
    } else if (c == 'w' && strncmp(argv[1], "window", length) == 0) {
        Qo_Window qowin = Qo_NameToWindow(interp, argv[2], mainWin);
        if (qowin == NULL) {
            return KEL_ERROR;
        }
        int done = 0;
        // This wait ends only with the destruction of the window, so there is no window left to
        // remove the handler from afterwards.
        Qo_CreateEventHandler(qowin, StructureNotifyMask, WaitWindowProc, (ClientData)&done);
        while (!done) {
            Kel_DoOneEvent(0);
        }
    } else {
        Kel_AppendResult(interp, "bad option \"", argv[1],
                         "\": must be variable, visibility, or window", (char *)NULL);
        return KEL_ERROR;
    }
    Kel_ResetResult(interp);
    return KEL_OK;
}

// Processes pending events until none are left. Plain update takes every kind of event without
// waiting for new ones, while idletasks restricts the loop to idle callbacks.
int Qo_UpdateObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *updateOptions[] = {"idletasks", NULL};
    int flags;
    if (objc == 1) {
        flags = KEL_ALL_EVENTS | KEL_DONT_WAIT;
    } else if (objc == 2) {
        int index;
        if (Kel_GetIndexFromObj(interp, objv[1], updateOptions, "option", 0, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        flags = KEL_IDLE_EVENTS;
    } else {
        Kel_WrongNumArgs(interp, 1, objv, "?idletasks?");
        return KEL_ERROR;
    }
    // Each round empties the queue, visits every open display and then tries once more. If that
    // last try handled an event, more may have followed from it, so the round starts over. The
    // command ends only when nothing was pending after the displays were visited.
    while (1) {
        while (Kel_DoOneEvent(flags) != 0) {
        }
        for (QoDisplay *dispPtr = QoGetDisplayList(); dispPtr != NULL; dispPtr = dispPtr->nextPtr) {
            QoNextRequest(dispPtr->display);
        }
        if (Kel_DoOneEvent(flags) == 0) {
            break;
        }
    }
    Kel_ResetResult(interp);
    return KEL_OK;
}

// Answers queries about windows, screens and displays. The options fall into three groups: those
// that take exactly one window, which is resolved once up front, those that accept -displayof, and
// those that check their own arguments. Where there is nothing to report, as with the parent of
// the main window, several options leave the result empty and still succeed.
int Qo_WinfoObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *optionStrings[] = {
        "cells",        "children",     "class",        "colormapfull", "depth",
        "geometry",     "height",       "id",           "ismapped",     "manager",
        "name",         "parent",       "pointerx",     "pointery",     "pointerxy",
        "reqheight",    "reqwidth",     "rootx",        "rooty",        "screen",
        "screencells",  "screendepth",  "screenheight", "screenwidth",  "screenmmheight",
        "screenmmwidth", "screenvisual", "server",      "toplevel",     "viewable",
        "visual",       "visualid",     "vrootheight",  "vrootwidth",   "vrootx",
        "vrooty",       "width",        "x",            "y",

        "atom",         "atomname",     "containing",   "interps",      "pathname",

        "exists",       "fpixels",      "pixels",       "rgb",          "visualsavailable",
        NULL};
    // The values are indexes into optionStrings, so both lists must keep the same order. The
    // groups matter too: everything before WIN_ATOM takes a single window, and WIN_ATOM to
    // WIN_PATHNAME index the usage tables below.
    enum {
        WIN_CELLS, WIN_CHILDREN, WIN_CLASS, WIN_COLORMAPFULL, WIN_DEPTH, WIN_GEOMETRY,
        WIN_HEIGHT, WIN_ID, WIN_ISMAPPED, WIN_MANAGER, WIN_NAME, WIN_PARENT, WIN_POINTERX,
        WIN_POINTERY, WIN_POINTERXY, WIN_REQHEIGHT, WIN_REQWIDTH, WIN_ROOTX, WIN_ROOTY,
        WIN_SCREEN, WIN_SCREENCELLS, WIN_SCREENDEPTH, WIN_SCREENHEIGHT, WIN_SCREENWIDTH,
        WIN_SCREENMMHEIGHT, WIN_SCREENMMWIDTH, WIN_SCREENVISUAL, WIN_SERVER, WIN_TOPLEVEL,
        WIN_VIEWABLE, WIN_VISUAL, WIN_VISUALID, WIN_VROOTHEIGHT, WIN_VROOTWIDTH, WIN_VROOTX,
        WIN_VROOTY, WIN_WIDTH, WIN_X, WIN_Y,

        WIN_ATOM, WIN_ATOMNAME, WIN_CONTAINING, WIN_INTERPS, WIN_PATHNAME,

        WIN_EXISTS, WIN_FPIXELS, WIN_PIXELS, WIN_RGB, WIN_VISUALSAVAILABLE
    };
    Qo_Window mainWin = (Qo_Window)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], optionStrings, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    Kel_Obj *resultPtr = Kel_GetObjResult(interp);
    char buf[64];
    QoWindow *winPtr = NULL;
    // From here on winPtr is valid for the options of the first group. For the others it stays
    // NULL and must not be used.
    if (index < WIN_ATOM) {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "window");
            return KEL_ERROR;
        }
        winPtr = (QoWindow *)Qo_NameToWindow(interp, Kel_GetString(objv[2]), mainWin);
        if (winPtr == NULL) {
            return KEL_ERROR;
        }
    }
    switch (index) {
    case WIN_CELLS:
        SetIntResult(interp, winPtr->visual->map_entries);
        break;
    case WIN_CHILDREN:
        for (QoWindow *childPtr = winPtr->childList; childPtr != NULL;
             childPtr = childPtr->nextPtr) {
            // Child windows without a path name cannot be named by a script, so they are left out
            // of the list.
            if (childPtr->pathName != NULL) {
                Kel_ListObjAppendElement(NULL, resultPtr, Kel_NewStringObj(childPtr->pathName, -1));
            }
        }
        break;
    case WIN_CLASS:
        Kel_SetStringObj(resultPtr, (char *)(winPtr->classUid ? winPtr->classUid : ""), -1);
        break;
    case WIN_COLORMAPFULL:
        SetIntResult(interp, 0);
        break;
    case WIN_DEPTH:
        SetIntResult(interp, winPtr->depth);
        break;
    case WIN_GEOMETRY:
        // The plus signs are fixed text, so a window at x 10 and y -5 reads as 200x100+10+-5. Four
        // ints of at most 11 characters and three separators fit easily in buf.
        snprintf(buf, sizeof(buf), "%dx%d+%d+%d", winPtr->changes.width, winPtr->changes.height,
                 winPtr->changes.x, winPtr->changes.y);
        Kel_SetStringObj(resultPtr, buf, -1);
        break;
    case WIN_HEIGHT:
        SetIntResult(interp, winPtr->changes.height);
        break;
    case WIN_ID:
        // A window record can exist before its X window does. Creating it first makes sure there
        // is a real id to print.
        Qo_MakeWindowExist((Qo_Window)winPtr);
        QopPrintWindowId(buf, winPtr->window);
        Kel_SetStringObj(resultPtr, buf, -1);
        break;
    case WIN_ISMAPPED:
        SetIntResult(interp, (winPtr->flags & QO_MAPPED) ? 1 : 0);
        break;
    case WIN_MANAGER:
        if (winPtr->geomMgrPtr != NULL) {
            Kel_SetStringObj(resultPtr, (char *)winPtr->geomMgrPtr->name, -1);
        }
        break;
    case WIN_NAME:
        Kel_SetStringObj(resultPtr, (char *)winPtr->nameUid, -1);
        break;
    case WIN_PARENT:
        if (winPtr->parentPtr != NULL && winPtr->parentPtr->pathName != NULL) {
            Kel_SetStringObj(resultPtr, winPtr->parentPtr->pathName, -1);
        }
        break;
    case WIN_POINTERX:
    case WIN_POINTERY:
    case WIN_POINTERXY: {
        // -1 is the answer for both coordinates when no top level is found.
        int x = -1, y = -1;
        if (GetToplevel(winPtr) != NULL) {
            QoGetPointerCoords((Qo_Window)GetToplevel(winPtr), &x, &y);
        }
        if (index == WIN_POINTERXY) {
            snprintf(buf, sizeof(buf), "%d %d", x, y);
            Kel_SetStringObj(resultPtr, buf, -1);
        } else {
            SetIntResult(interp, index == WIN_POINTERX ? x : y);
        }
        break;
    }
    case WIN_REQHEIGHT:
        SetIntResult(interp, winPtr->reqHeight);
        break;
    case WIN_REQWIDTH:
        SetIntResult(interp, winPtr->reqWidth);
        break;
    case WIN_ROOTX:
    case WIN_ROOTY: {
        int x, y;
        Qo_GetRootCoords((Qo_Window)winPtr, &x, &y);
        SetIntResult(interp, index == WIN_ROOTX ? x : y);
        break;
    }
    case WIN_SCREEN:
        snprintf(buf, sizeof(buf), ".%d", winPtr->screenNum);
        Kel_AppendStringsToObj(resultPtr, DisplayString(winPtr->display), buf, (char *)NULL);
        break;
    case WIN_SCREENCELLS:
        SetIntResult(interp, ScreenOf(winPtr)->root_visual->map_entries);
        break;
    case WIN_SCREENDEPTH:
        SetIntResult(interp, ScreenOf(winPtr)->root_depth);
        break;
    case WIN_SCREENHEIGHT:
        SetIntResult(interp, ScreenOf(winPtr)->height);
        break;
    case WIN_SCREENWIDTH:
        SetIntResult(interp, ScreenOf(winPtr)->width);
        break;
    case WIN_SCREENMMHEIGHT:
        SetIntResult(interp, ScreenOf(winPtr)->mheight);
        break;
    case WIN_SCREENMMWIDTH:
        SetIntResult(interp, ScreenOf(winPtr)->mwidth);
        break;
    case WIN_SCREENVISUAL:
        Kel_SetStringObj(resultPtr, (char *)VisualClassName(ScreenOf(winPtr)->root_visual->c_class),
                         -1);
        break;
    case WIN_SERVER:
        QoGetServerInfo(interp, (Qo_Window)winPtr);
        break;
    case WIN_TOPLEVEL: {
        QoWindow *topPtr = GetToplevel(winPtr);
        if (topPtr != NULL) {
            Kel_SetStringObj(resultPtr, topPtr->pathName, -1);
        }
        break;
    }
    case WIN_VIEWABLE: {
        int viewable = 0;
        // Every window from this one up to and including its nearest top level must be mapped. One
        // unmapped ancestor gives 0, even if the window itself is mapped, which is how this
        // differs from ismapped.
        for (QoWindow *w = winPtr;; w = w->parentPtr) {
            if (w == NULL || !(w->flags & QO_MAPPED)) {
                break;
            }
            if (w->flags & QO_TOP_LEVEL) {
                viewable = 1;
                break;
            }
        }
        SetIntResult(interp, viewable);
        break;
    }
    case WIN_VISUAL:
        Kel_SetStringObj(resultPtr, (char *)VisualClassName(winPtr->visual->c_class), -1);
        break;
    case WIN_VISUALID:
        snprintf(buf, sizeof(buf), "0x%x", (unsigned int)winPtr->visual->visualid);
        Kel_SetStringObj(resultPtr, buf, -1);
        break;
    case WIN_VROOTHEIGHT:
    case WIN_VROOTWIDTH:
    case WIN_VROOTX:
    case WIN_VROOTY: {
        int x, y, width, height;
        Qo_GetVRootGeometry((Qo_Window)winPtr, &x, &y, &width, &height);
        SetIntResult(interp, index == WIN_VROOTHEIGHT  ? height
                             : index == WIN_VROOTWIDTH ? width
                             : index == WIN_VROOTX     ? x
                                                       : y);
        break;
    }
    case WIN_WIDTH:
        SetIntResult(interp, winPtr->changes.width);
        break;
    case WIN_X:
        SetIntResult(interp, winPtr->changes.x);
        break;
    case WIN_Y:
        SetIntResult(interp, winPtr->changes.y);
        break;

    case WIN_ATOM:
    case WIN_ATOMNAME:
    case WIN_CONTAINING:
    case WIN_INTERPS:
    case WIN_PATHNAME: {
        static const char *usage[] = {"?-displayof window? name", "?-displayof window? id",
                                      "?-displayof window? rootX rootY", "?-displayof window?",
                                      "?-displayof window? id"};
        // Number of arguments after the optional -displayof pair, in the same order as usage. For
        // "winfo containing -displayof .a 10 20" objc is 6 and skip is 2, so 6 - 2 - 2 matches the
        // 2 wanted.
        static const int wanted[] = {1, 1, 2, 0, 1};
        int k = index - WIN_ATOM;
        Qo_Window qowin = mainWin;
        int skip = QoGetDisplayOf(interp, objc - 2, objv + 2, &qowin);
        if (skip < 0) {
            return KEL_ERROR;
        }
        if (objc - 2 - skip != wanted[k]) {
            Kel_WrongNumArgs(interp, 2, objv, usage[k]);
            return KEL_ERROR;
        }
        Kel_Obj *const *args = objv + 2 + skip;
        if (index == WIN_ATOM) {
            SetIntResult(interp, (long)Qo_InternAtom(qowin, Kel_GetString(args[0])));
        } else if (index == WIN_ATOMNAME) {
            int id;
            if (Kel_GetIntFromObj(interp, args[0], &id) != KEL_OK) {
                return KEL_ERROR;
            }
            const char *name = Qo_GetAtomName(qowin, (Atom)(unsigned int)id);
            // An unknown atom is reported through this special name, not through NULL, so the text
            // has to be compared.
            if (strcmp(name, "?bad atom?") == 0) {
                Kel_AppendStringsToObj(resultPtr, "no atom exists with id \"",
                                       Kel_GetString(args[0]), "\"", (char *)NULL);
                return KEL_ERROR;
            }
            Kel_SetStringObj(resultPtr, (char *)name, -1);
        } else if (index == WIN_CONTAINING) {
            int x, y;
            if (QoInputGetPixels(interp, qowin, Kel_GetString(args[0]), &x) != KEL_OK ||
                QoInputGetPixels(interp, qowin, Kel_GetString(args[1]), &y) != KEL_OK) {
                return KEL_ERROR;
            }
            Qo_Window found = Qo_CoordsToWindow(x, y, qowin);
            // A point that lies over none of the application's windows is not an error and leaves
            // the result empty.
            if (found != NULL) {
                Kel_SetStringObj(resultPtr, ((QoWindow *)found)->pathName, -1);
            }
        } else if (index == WIN_PATHNAME) {
            Window id;
            if (QopScanWindowId(interp, Kel_GetString(args[0]), &id) != KEL_OK) {
                return KEL_ERROR;
            }
            QoWindow *found = (QoWindow *)Qo_IdToWindow(((QoWindow *)qowin)->display, id);
            // The lookup goes by display and may find a window that belongs to another main window
            // in the same process. Comparing mainPtr keeps its path name out, since it would mean
            // nothing in this application.
            if (found == NULL || found->mainPtr != ((QoWindow *)qowin)->mainPtr) {
                Kel_AppendStringsToObj(resultPtr, "window id \"", Kel_GetString(args[0]),
                                       "\" doesn't exist in this application", (char *)NULL);
                return KEL_ERROR;
            }
            Kel_SetStringObj(resultPtr, found->pathName, -1);
        }
        break;
    }

    case WIN_EXISTS: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "window");
            return KEL_ERROR;
        }
        QoWindow *w = (QoWindow *)Qo_NameToWindow(interp, Kel_GetString(objv[2]), mainWin);
        // The failed lookup leaves an error message, which must be cleared because a missing
        // window is a normal answer of 0 here. A window already being destroyed can still be found
        // by name, so its dead flag is tested as well.
        Kel_ResetResult(interp);
        SetIntResult(interp, (w != NULL && !(w->flags & QO_ALREADY_DEAD)) ? 1 : 0);
        break;
    }
    case WIN_FPIXELS:
    case WIN_PIXELS: {
        if (objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "window number");
            return KEL_ERROR;
        }
        QoWindow *w = (QoWindow *)Qo_NameToWindow(interp, Kel_GetString(objv[2]), mainWin);
        if (w == NULL) {
            return KEL_ERROR;
        }
        double d;
        // The distance is parsed as a double for both options. For pixels it is then parsed again
        // by QoInputGetPixels, so that the rounding to a whole number is the same as elsewhere in
        // the toolkit.
        if (QoGetDoublePixels(interp, (Qo_Window)w, Kel_GetString(objv[3]), &d) != KEL_OK) {
            return KEL_ERROR;
        }
        if (index == WIN_FPIXELS) {
            Kel_SetDoubleObj(resultPtr, d);
        } else {
            int pixels;
            if (QoInputGetPixels(interp, (Qo_Window)w, Kel_GetString(objv[3]), &pixels) != KEL_OK) {
                return KEL_ERROR;
            }
            SetIntResult(interp, pixels);
        }
        break;
    }
    case WIN_RGB: {
        if (objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "window colorName");
            return KEL_ERROR;
        }
        QoWindow *w = (QoWindow *)Qo_NameToWindow(interp, Kel_GetString(objv[2]), mainWin);
        if (w == NULL) {
            return KEL_ERROR;
        }
        XColor *colorPtr = Qo_GetColor(interp, (Qo_Window)w, Qo_GetUid(Kel_GetString(objv[3])));
        if (colorPtr == NULL) {
            return KEL_ERROR;
        }
        // X colour components have 16 bits, so white reads as 65535 65535 65535. The values are
        // formatted before the colour is released, as colorPtr must not be read after that.
        snprintf(buf, sizeof(buf), "%d %d %d", colorPtr->red, colorPtr->green, colorPtr->blue);
        Qo_FreeColor(colorPtr);
        Kel_SetStringObj(resultPtr, buf, -1);
        break;
    }
    case WIN_VISUALSAVAILABLE: {
        if (objc != 3 && objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "window ?includeids?");
            return KEL_ERROR;
        }
        int includeIds = 0;
        if (objc == 4) {
            if (strcmp(Kel_GetString(objv[3]), "includeids") != 0) {
                Kel_WrongNumArgs(interp, 2, objv, "window ?includeids?");
                return KEL_ERROR;
            }
            includeIds = 1;
        }
        QoWindow *w = (QoWindow *)Qo_NameToWindow(interp, Kel_GetString(objv[2]), mainWin);
        if (w == NULL) {
            return KEL_ERROR;
        }
        Screen *screen = ScreenOf(w);
        // Only the root visual of the screen is reported, so the list has a single element.
        Visual *visual = screen->root_visual;
        if (visual == NULL) {
            Kel_SetResult(interp, (char *)"can't find any visuals for screen", KEL_STATIC);
            return KEL_ERROR;
        }
        snprintf(buf, sizeof(buf), "%s %d", VisualClassName(visual->c_class), screen->root_depth);
        if (includeIds) {
            char id[24];
            snprintf(id, sizeof(id), " 0x%x", (unsigned int)visual->visualid);
            // The id joins the same list element, giving for example "truecolor 24 0x21". The size
            // passed is the room left in buf less one for the terminator.
            strncat(buf, id, sizeof(buf) - strlen(buf) - 1);
        }
        Kel_ListObjAppendElement(NULL, resultPtr, Kel_NewStringObj(buf, -1));
        break;
    }
    }
    return KEL_OK;
}

} // extern "C"
