/* The toolkit's test harness, loaded as an extension: bare windows standing in for widgets,
 * made-up events queued or dispatched, a log of delivered events, and the host's state. */
#include "qoInt.h"

#include "os2pmctl.h"
#include "os2pmmsgbox.h"
#include "os2gpitest.h"
#include "os2pmtest.h"
#include "qotestSnapshot.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Registers the command qotest, through which scripts create windows, feed them events or host
// input and read back what happened. QotestObjCmd matches its first argument against the option
// table, resolves the window path for the options that name one there, and then runs the option's
// case. Event, handler and geometry callbacks run later, from the toolkit, and leave their
// findings in the shared state, which options such as log and managerlog hand over and empty.
// Qotest_Init has to bind the stub tables and set the state pointer before the command exists,
// because the callbacks use that pointer unchecked.
int QotestMenu(Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
void QotestPump();

namespace {

/* Names of the event types, by number. */
const char *const eventNames[] = {
    "",           "",           "KeyPress",       "KeyRelease",       "ButtonPress",
    "ButtonRelease", "MotionNotify", "EnterNotify", "LeaveNotify",    "FocusIn",
    "FocusOut",   "KeymapNotify", "Expose",       "GraphicsExpose",   "NoExpose",
    "VisibilityNotify", "CreateNotify", "DestroyNotify", "UnmapNotify", "MapNotify",
    "MapRequest", "ReparentNotify", "ConfigureNotify", "ConfigureRequest", "GravityNotify",
    "ResizeRequest", "CirculateNotify", "CirculateRequest", "PropertyNotify", "SelectionClear",
    "SelectionRequest", "SelectionNotify", "ColormapNotify", "ClientMessage", "MappingNotify",
    "VirtualEvent", "ActivateNotify", "DeactivateNotify", "MouseWheel",
};
// The table's position is the event type number, so a name belongs at the index of its constant.
// With the present 39 entries the last valid type is 38, MouseWheel; Describe and EventType both
// take their bound from here and follow when names are appended.
const int numEventNames = (int)(sizeof(eventNames) / sizeof(eventNames[0]));

/* A script run for events of a window or for every event. */
struct ScriptHandler {
    // The script runs in this interpreter, which is the one that executed the add command.
    Kel_Interp *interp;
    std::string name;
    std::string script;
    // NULL for a generic handler, which belongs to no window. For a window handler the delete verb
    // passes this window and the mask back to Qo_DeleteEventHandler to name the registration.
    Qo_Window qowin;
    unsigned long mask;
};

// Gathers what the callbacks record and what the handler options own. Both maps hold plain
// pointers to heap objects; the delete verb moves a pointer from its map to the retired list, so
// the destructor does not meet it twice.
struct State {
    // One Describe line per event seen by LogEventProc, in order of delivery, until the log option
    // reads and empties it.
    std::vector<std::string> log;
    std::map<std::string, ScriptHandler *> handlers;
    std::map<std::string, ScriptHandler *> generics;
    // The word last given to the restrict option. RestrictProc looks at it on each call, so it
    // decides the fate of an event at the time the event is filtered, not when the filter was
    // installed.
    std::string restrictMode;
    std::vector<std::string> managerLog;
    std::vector<ScriptHandler *> retired; /* deleted; a lazy removal may still look at them */
    /* The library's unloading at finalisation takes the handlers with it. */
    ~State() {
        // Destroying a map of plain pointers would not free the handlers they point to, so they
        // are deleted by hand here.
        for (auto &entry : handlers) {
            delete entry.second;
        }
        for (auto &entry : generics) {
            delete entry.second;
        }
        for (ScriptHandler *h : retired) {
            delete h;
        }
    }
};

// Stays NULL until the first Qotest_Init. The callbacks dereference it without a test, which works
// because they are registered by the qotest command, and that command is created after the pointer
// is set.
State *state = NULL;

/* A window that holds a font through the cache, as a widget does, and counts the world-changed
 * calls it gets. */
struct FontWindow {
    // Holds the reference obtained by Qo_AllocFontFromObj in the window option;
    // FontWindowEventProc gives it back when the window is destroyed.
    Qo_Font font;
    int worldChanged;
};
// Lets the worldchanged option get from a window to its record. An entry is made by the window
// option when -font is given and erased on DestroyNotify, so a destroyed window is not left behind
// as a key.
std::map<Qo_Window, FontWindow *> fontWindows;

// The client data is the record that the window option passed to QoSetClassProcs, so the count
// belongs to one window. The worldchanged option reports it and does not reset it.
void FontWindowChanged(ClientData clientData) { ((FontWindow *)clientData)->worldChanged++; }

// One table serves all the font windows, since what differs between them travels as client data.
// Only the second slot has a procedure.
QoClassProcs fontWindowProcs = {NULL, FontWindowChanged, NULL};

// Ends the life of a FontWindow record. StructureNotifyMask also brings map, unmap and configure
// events, so all but DestroyNotify are turned away first; then the handler, the map entry, the
// font reference and the record go, in that order.
void FontWindowEventProc(ClientData clientData, XEvent *eventPtr) {
    if (eventPtr->type != DestroyNotify) {
        return;
    }
    FontWindow *fwPtr = (FontWindow *)clientData;
    // The client data carries the record and not the window, so the map is searched by value to
    // find the key.
    for (auto it = fontWindows.begin(); it != fontWindows.end(); ++it) {
        if (it->second == fwPtr) {
            // The handler is withdrawn with the same mask, procedure and client data it was
            // created with, and before the record is deleted, so that no later event arrives with
            // a dangling pointer. The window is read through the iterator, which the erase on the
            // following line makes invalid; hence also the break.
            Qo_DeleteEventHandler(it->first, StructureNotifyMask, FontWindowEventProc, clientData);
            fontWindows.erase(it);
            break;
        }
    }
    Qo_FreeFont(fwPtr->font);
    delete fwPtr;
}

// Gives "?" both for an id that maps to no toolkit window and for a window without a path name.
// Describe builds a std::string straight from the answer, and that must not be NULL.
const char *PathOf(Display *display, Window window) {
    Qo_Window qowin = Qo_IdToWindow(display, window);
    return qowin != NULL && Qo_PathName(qowin) != NULL ? Qo_PathName(qowin) : "?";
}

// Builds the line used by the log and by %E: path, type name, then the fields chosen for that
// type. Button 1 pressed in .b at 5,7 with no modifiers gives ".b ButtonPress 1 0x0 5 7". A type
// without a case below yields the path and name alone.
std::string Describe(XEvent *eventPtr) {
    std::string text = PathOf(eventPtr->xany.display, eventPtr->xany.window);
    text += " ";
    // The range test protects the table lookup, because -serial and the like can be anything but a
    // type may also come from outside the table; 39 or more prints as "?".
    text += (eventPtr->type >= 0 && eventPtr->type < numEventNames) ? eventNames[eventPtr->type]
                                                                    : "?";
    char buf[160];
    // Types that have no case below still reach the final concatenation, so the buffer has to be a
    // valid empty string beforehand.
    buf[0] = '\0';
    switch (eventPtr->type) {
    case ButtonPress:
    case ButtonRelease:
        snprintf(buf, sizeof(buf), " %u 0x%x %d %d", eventPtr->xbutton.button,
                 eventPtr->xbutton.state, eventPtr->xbutton.x, eventPtr->xbutton.y);
        break;
    case MotionNotify:
        snprintf(buf, sizeof(buf), " %d %d 0x%x", eventPtr->xmotion.x, eventPtr->xmotion.y,
                 eventPtr->xmotion.state);
        break;
    case KeyPress:
    case KeyRelease:
        snprintf(buf, sizeof(buf), " %u", eventPtr->xkey.keycode);
        break;
    case Expose:
        snprintf(buf, sizeof(buf), " %d %d %d %d %d", eventPtr->xexpose.x, eventPtr->xexpose.y,
                 eventPtr->xexpose.width, eventPtr->xexpose.height, eventPtr->xexpose.count);
        break;
    case ConfigureNotify:
        snprintf(buf, sizeof(buf), " %d %d %d %d %d", eventPtr->xconfigure.x,
                 eventPtr->xconfigure.y, eventPtr->xconfigure.width, eventPtr->xconfigure.height,
                 eventPtr->xconfigure.border_width);
        break;
    case VisibilityNotify:
        snprintf(buf, sizeof(buf), " %d", eventPtr->xvisibility.state);
        break;
    case MapNotify:
    case UnmapNotify:
    case DestroyNotify:
        // These events can be reported to a parent about its child, in which case the two window
        // fields differ. The child is then named as well, for example ". MapNotify of .a"; an
        // event a window gets about itself has no such addition.
        if (eventPtr->xmap.event != eventPtr->xmap.window) {
            snprintf(buf, sizeof(buf), " of %s",
                     PathOf(eventPtr->xany.display, eventPtr->xmap.window));
        }
        break;
    }
    return text + buf;
}

// Needs no client data, because the window is found from the event itself and the lines of all
// watched windows go into one log, which preserves their order relative to each other.
void LogEventProc(ClientData, XEvent *eventPtr) { state->log.push_back(Describe(eventPtr)); }

/* Runs a handler's script with %E replaced by the event's description. */
int RunScript(ScriptHandler *h, XEvent *eventPtr) {
    std::string script;
    for (size_t i = 0; i < h->script.size(); i++) {
        // Only a percent sign directly followed by E is replaced; others are copied unchanged,
        // also one at the very end. There is no escape: "%%E" keeps its first percent sign, and
        // the second one with the E becomes the description.
        if (h->script[i] == '%' && i + 1 < h->script.size() && h->script[i + 1] == 'E') {
            Kel_DString ds;
            Kel_DStringInit(&ds);
            // A description contains spaces, so it is quoted as a list element and reaches the
            // script as one word: .b ButtonPress 1 0x0 5 7 is inserted as {.b ButtonPress 1 0x0 5
            // 7}.
            Kel_DStringAppendElement(&ds, Describe(eventPtr).c_str());
            script += Kel_DStringValue(&ds);
            Kel_DStringFree(&ds);
            i++;
        } else {
            script += h->script[i];
        }
    }
    // Events may be delivered while some procedure is running, so the script is evaluated at
    // global level and does not see that procedure's local variables.
    int code = Kel_GlobalEval(h->interp, script.c_str());
    // An event callback has no caller in the script that could receive the error, so it is
    // reported in the background. Other codes, such as break, are just returned.
    if (code == KEL_ERROR) {
        Kel_BackgroundError(h->interp);
    }
    return code;
}

// Drops the completion code, since an ordinary event handler has no return value to pass it on
// with; an error has already been reported by RunScript.
void ScriptEventProc(ClientData clientData, XEvent *eventPtr) {
    RunScript((ScriptHandler *)clientData, eventPtr);
}

// Turns the script's result into the generic handler's return value. A script ending in 1 or "yes"
// claims the event; one that fails or ends with break, continue or a similar code returns 0 before
// its result is looked at.
int ScriptGenericProc(ClientData clientData, XEvent *eventPtr) {
    ScriptHandler *h = (ScriptHandler *)clientData;
    if (RunScript(h, eventPtr) != KEL_OK) {
        return 0;
    }
    // Starts at 0 because Kel_GetBoolean's own return code is not examined: a result that is no
    // boolean, such as the empty string, leaves the event unclaimed.
    int handled = 0;
    Kel_GetBoolean(h->interp, Kel_GetStringResult(h->interp), &handled);
    // Clears the script's answer, or the message left by a failed conversion, so that it does not
    // linger as the interpreter's result after event processing.
    Kel_ResetResult(h->interp);
    return handled;
}

// Chooses by the current restrictMode. The word "process", and any word other than defer and
// discard, ends at the last return and lets the event through.
Qo_RestrictAction RestrictProc(ClientData, XEvent *) {
    if (state->restrictMode == "defer") {
        return QO_DEFER_EVENT;
    }
    if (state->restrictMode == "discard") {
        return QO_DISCARD_EVENT;
    }
    return QO_PROCESS_EVENT;
}

void ManagerRequestProc(ClientData clientData, Qo_Window qowin) {
    state->managerLog.push_back(std::string("request ") + (const char *)clientData + " " +
                                Qo_PathName(qowin) + " " + std::to_string(Qo_ReqWidth(qowin)) +
                                " " + std::to_string(Qo_ReqHeight(qowin)));
}

// Logs when a window is taken from its manager, for example "lost A .f". It shares the list with
// the requests, so a script can check the order of the two kinds.
void ManagerLostProc(ClientData clientData, Qo_Window qowin) {
    state->managerLog.push_back(std::string("lost ") + (const char *)clientData + " " +
                                Qo_PathName(qowin));
}

// Two managers with the same procedures but different addresses and names, so that a script can
// pass a window from one to the other. Log lines tell them apart by the client data, not by the
// manager.
const Qo_GeomMgr managers[2] = {
    {"qotestA", ManagerRequestProc, ManagerLostProc},
    {"qotestB", ManagerRequestProc, ManagerLostProc},
};

int EventType(Kel_Interp *interp, const char *name) {
    // Starts at 2 because slots 0 and 1 hold empty strings, which an empty type name would
    // otherwise match.
    for (int i = 2; i < numEventNames; i++) {
        if (strcmp(eventNames[i], name) == 0) {
            return i;
        }
    }
    Kel_AppendResult(interp, "unknown event type \"", name, "\"", (char *)NULL);
    return -1;
}

// The main window serves as the starting point for resolving the path. On NULL the calling option
// returns KEL_ERROR without adding a message of its own.
Qo_Window FindWindow(Kel_Interp *interp, Kel_Obj *pathObj) {
    Qo_Window mainWin = Qo_MainWindow(interp);
    if (mainWin == NULL) {
        return NULL;
    }
    return Qo_NameToWindow(interp, Kel_GetString(pathObj), mainWin);
}

/* Builds an event for a window from "type ?-when pos? ?-field value ...?". */
int BuildEvent(Kel_Interp *interp, Qo_Window qowin, int objc, Kel_Obj *const objv[],
               XEvent *eventPtr, Kel_QueuePosition *posPtr) {
    int type = EventType(interp, Kel_GetString(objv[0]));
    if (type < 0) {
        return KEL_ERROR;
    }
    // The window id and the fields copied below are taken from a created window; without this call
    // a window not yet realised would give None as its id.
    Qo_MakeWindowExist(qowin);
    // Only the fields that are named get a value, so the rest of the union is zeroed instead of
    // carrying whatever was on the stack.
    memset(eventPtr, 0, sizeof(*eventPtr));
    eventPtr->type = type;
    eventPtr->xany.display = Qo_Display(qowin);
    eventPtr->xany.window = Qo_WindowId(qowin);
    // The default serial is the display's current request number; a -serial field processed below
    // replaces it, for instance to make an event look old.
    eventPtr->xany.serial = Qo_Display(qowin)->request;
    // For these structure events the second window field starts as the event window itself, so
    // Describe prints no "of" part unless -window names another window.
    if (type >= DestroyNotify && type <= CirculateRequest) {
        eventPtr->xmap.window = Qo_WindowId(qowin);
    }
    if (type == ButtonPress || type == ButtonRelease) {
        eventPtr->xbutton.button = 1;
    }
    // Walks over field and value pairs after the type in objv[0]. Pairs are applied in the order
    // given, so a repeated field ends with its last value.
    for (int i = 1; i + 1 < objc; i += 2) {
        const char *field = Kel_GetString(objv[i]);
        const char *text = Kel_GetString(objv[i + 1]);
        if (strcmp(field, "-when") == 0) {
            if (strcmp(text, "head") == 0) {
                *posPtr = KEL_QUEUE_HEAD;
            } else if (strcmp(text, "mark") == 0) {
                *posPtr = KEL_QUEUE_MARK;
            } else {
                *posPtr = KEL_QUEUE_TAIL;
            }
            continue;
        }
        if (strcmp(field, "-window") == 0) {
            Qo_Window other = FindWindow(interp, objv[i + 1]);
            if (other == NULL) {
                return KEL_ERROR;
            }
            eventPtr->xmap.window = Qo_WindowId(other);
            continue;
        }
        if (strcmp(field, "-selection") == 0) {
            eventPtr->xselectionclear.selection = Qo_InternAtom(qowin, text);
            continue;
        }
        if (strcmp(field, "-atom") == 0) {
            eventPtr->xclient.message_type = Qo_InternAtom(qowin, text);
            continue;
        }
        // The remaining fields take an integer. Those whose values are words have been dealt with
        // above and left through continue, as their text would fail the conversion here.
        int value;
        if (Kel_GetInt(interp, text, &value) != KEL_OK) {
            return KEL_ERROR;
        }
        // Key, button, motion and crossing events have x at the same place in their layouts, so
        // one store through xbutton serves them. Expose and ConfigureNotify keep theirs elsewhere
        // and get a store of their own; -y works the same way.
        if (strcmp(field, "-x") == 0) {
            eventPtr->xbutton.x = value;
            if (type == Expose) eventPtr->xexpose.x = value;
            if (type == ConfigureNotify) eventPtr->xconfigure.x = value;
        } else if (strcmp(field, "-y") == 0) {
            eventPtr->xbutton.y = value;
            if (type == Expose) eventPtr->xexpose.y = value;
            if (type == ConfigureNotify) eventPtr->xconfigure.y = value;
        } else if (strcmp(field, "-button") == 0) {
            eventPtr->xbutton.button = (unsigned)value;
        } else if (strcmp(field, "-state") == 0) {
            if (type == MotionNotify) {
                eventPtr->xmotion.state = (unsigned)value;
            } else {
                eventPtr->xbutton.state = (unsigned)value;
            }
        } else if (strcmp(field, "-time") == 0) {
            eventPtr->xbutton.time = (Time)(unsigned)value;
            // A property event has its time at another offset than the pointer and key events, so
            // it is stored through its own member.
            if (type == PropertyNotify) eventPtr->xproperty.time = (Time)(unsigned)value;
        } else if (strcmp(field, "-width") == 0) {
            if (type == Expose) eventPtr->xexpose.width = value;
            if (type == ConfigureNotify) eventPtr->xconfigure.width = value;
        } else if (strcmp(field, "-height") == 0) {
            if (type == Expose) eventPtr->xexpose.height = value;
            if (type == ConfigureNotify) eventPtr->xconfigure.height = value;
        } else if (strcmp(field, "-serial") == 0) {
            eventPtr->xany.serial = (unsigned long)(unsigned)value;
        } else if (strcmp(field, "-count") == 0) {
            eventPtr->xexpose.count = value;
        } else if (strcmp(field, "-detail") == 0 || strcmp(field, "-mode") == 0) {
            // The field is already known to be -detail or -mode, so the letter after the dash is
            // enough to tell them apart. Focus and crossing events hold the two values at
            // different offsets, hence the choice of member below.
            bool detail = field[1] == 'd';
            if (type == FocusIn || type == FocusOut) {
                (detail ? eventPtr->xfocus.detail : eventPtr->xfocus.mode) = value;
            } else {
                (detail ? eventPtr->xcrossing.detail : eventPtr->xcrossing.mode) = value;
            }
        } else {
            Kel_AppendResult(interp, "unknown field \"", field, "\"", (char *)NULL);
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

// Alternates between the host's messages and the toolkit's events, because handling one kind can
// produce the other. It returns only after a round in which neither side had anything to do, so a
// handler that keeps creating new work also keeps this loop running.
void Pump() {
    for (;;) {
        ULONG count = HostPmPump(NULL);
        while (Kel_DoOneEvent(KEL_DONT_WAIT | KEL_ALL_EVENTS)) {
            count++;
        }
        if (count == 0) {
            return;
        }
    }
}

// Writes one line per window, children below their parent and indented by two spaces per level,
// siblings from the top of the stacking order down. A window at depth 1 may read "  .a 10 20 100
// 50 shown"; y is PM's, counted from the bottom. Windows the toolkit does not know appear as "-".
void DumpTree(HWND parent, int depth, std::string &text) {
    for (HWND hwnd = WinQueryWindow(parent, QW_TOP); hwnd != NULLHANDLE;
         hwnd = WinQueryWindow(hwnd, QW_NEXT)) {
        SWP pos;
        WinQueryWindowPos(hwnd, &pos);
        Qo_Window qowin = Qo_HWNDToWindow(hwnd);
        char buf[200];
        snprintf(buf, sizeof(buf), "%*s%s %ld %ld %ld %ld %s\n", depth * 2, "",
                 qowin != NULL ? Qo_PathName(qowin) : "-", pos.x, pos.y, pos.cx, pos.cy,
                 WinIsWindowVisible(hwnd) ? "shown" : "hidden");
        text += buf;
        DumpTree(hwnd, depth + 1, text);
    }
}

// Hands the lines over as a list and empties the vector, so each reading returns only what was
// added since the previous one.
void SetLines(Kel_Interp *interp, std::vector<std::string> &lines) {
    Kel_Obj *list = Kel_NewListObj(0, NULL);
    for (const std::string &line : lines) {
        Kel_ListObjAppendElement(NULL, list, Kel_NewStringObj(line.c_str(), -1));
    }
    lines.clear();
    Kel_SetObjResult(interp, list);
}

/* ---------------------------------------------------------------- user input
 * Input as a user makes it, at the host's system queue: the pointer, keys, typed text,
 * activation of a top level by a click, and the host's fake clock. */

const struct {
    const char *name;
    USHORT vk;
    // The character sent together with the virtual key, 0 where the key has none. NEWLINE and
    // ENTER share 13 and differ only in their virtual key.
    USHORT chr;
} virtualKeys[] = {
    {"BREAK", VK_BREAK, 0},         {"BACKSPACE", VK_BACKSPACE, 8}, {"TAB", VK_TAB, 9},
    {"BACKTAB", VK_BACKTAB, 0},     {"NEWLINE", VK_NEWLINE, 13},    {"SHIFT", VK_SHIFT, 0},
    {"CTRL", VK_CTRL, 0},           {"ALT", VK_ALT, 0},             {"ALTGRAF", VK_ALTGRAF, 0},
    {"PAUSE", VK_PAUSE, 0},         {"CAPSLOCK", VK_CAPSLOCK, 0},   {"ESC", VK_ESC, 27},
    {"SPACE", VK_SPACE, ' '},       {"PAGEUP", VK_PAGEUP, 0},       {"PAGEDOWN", VK_PAGEDOWN, 0},
    {"END", VK_END, 0},             {"HOME", VK_HOME, 0},           {"LEFT", VK_LEFT, 0},
    {"UP", VK_UP, 0},               {"RIGHT", VK_RIGHT, 0},         {"DOWN", VK_DOWN, 0},
    {"PRINTSCRN", VK_PRINTSCRN, 0}, {"INSERT", VK_INSERT, 0},       {"DELETE", VK_DELETE, 0},
    {"SCRLLOCK", VK_SCRLLOCK, 0},   {"NUMLOCK", VK_NUMLOCK, 0},     {"ENTER", VK_ENTER, 13},
    {"SYSRQ", VK_SYSRQ, 0},
};

/* A key given as one character, a virtual key name (SHIFT, F1, ...) or a virtual key number. */
int KeyOf(Kel_Interp *interp, const char *name, USHORT *vkPtr, USHORT *chrPtr) {
    *vkPtr = 0;
    *chrPtr = 0;
    // This test comes first, so a single digit is a character and not a key number: "5" sends the
    // character 5 with vk 0, while "65" goes on to the numeric case at the end.
    if (name[0] != '\0' && name[1] == '\0') {
        *chrPtr = (unsigned char)name[0];
        return KEL_OK;
    }
    for (const auto &key : virtualKeys) {
        if (strcmp(key.name, name) == 0) {
            *vkPtr = key.vk;
            *chrPtr = key.chr;
            return KEL_OK;
        }
    }
    int number;
    // F1 maps to VK_F1 itself and F24 to VK_F1 + 23. The conversion gets no interpreter, so a name
    // that merely starts with F leaves no stray message before the other forms are tried.
    if (name[0] == 'F' && Kel_GetInt(NULL, name + 1, &number) == KEL_OK && number >= 1 &&
        number <= 24) {
        *vkPtr = (USHORT)(VK_F1 + number - 1);
        return KEL_OK;
    }
    // The number must lie between 1 and 65; anything outside is reported as an unknown key.
    if (Kel_GetInt(NULL, name, &number) == KEL_OK && number > 0 && number <= 0x41) {
        *vkPtr = (USHORT)number;
        return KEL_OK;
    }
    Kel_AppendResult(interp, "unknown key \"", name, "\"", (char *)NULL);
    return KEL_ERROR;
}

// The argument which is the option's distance from POINTER, so the cases 0 to 4 stand for pointer,
// key, type, activate and clock in the order of QotestObjCmd's enum. Changing that order there
// means changing the case numbers here. Of the five, only activate is given a window.
int UserInput(Kel_Interp *interp, int which, Qo_Window qowin, int objc, Kel_Obj *const objv[]) {
    LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    switch (which) {
    case 0: { /* pointer x y ?buttons?: root coordinates, the X buttons held */
        int x, y;
        if (objc != 4 && objc != 5) {
            Kel_WrongNumArgs(interp, 2, objv, "x y ?buttons?");
            return KEL_ERROR;
        }
        if (Kel_GetIntFromObj(interp, objv[2], &x) != KEL_OK ||
            Kel_GetIntFromObj(interp, objv[3], &y) != KEL_OK) {
            return KEL_ERROR;
        }
        ULONG buttons = 0;
        int count = 0;
        Kel_Obj **elems = NULL;
        // The list is read only when the fifth word is present; otherwise count stays 0, the loop
        // does nothing and the pointer moves with no button held.
        if (objc == 5 && Kel_ListObjGetElements(interp, objv[4], &count, &elems) != KEL_OK) {
            return KEL_ERROR;
        }
        for (int i = 0; i < count; i++) {
            int b;
            if (Kel_GetIntFromObj(interp, elems[i], &b) != KEL_OK) {
                return KEL_ERROR;
            }
            /* The host counts PM's buttons: its second is X's third, its third the middle. */
            static const ULONG bits[] = {0, 1, 4, 2};
            // Guards the lookup in bits, whose slot 0 is just filler so that button numbers can
            // index it directly. The list {1 3} gives 1 | 2 = 3, and button 2 gives 4.
            if (b < 1 || b > 3) {
                Kel_SetResult(interp, (char *)"buttons are 1, 2 and 3", KEL_STATIC);
                return KEL_ERROR;
            }
            buttons |= bits[b];
        }
        // Scripts count y from the top and PM from the bottom. On a screen 768 high, y 0 becomes
        // 767 and y 767 becomes 0.
        HostPmMouse(x, screenHeight - 1 - y, buttons);
        return KEL_OK;
    }
    case 1: { /* key ?-up? char|vk ?flags? */
        // Marks the first word after the option name and moves on by one if -up is there, so the
        // count checks below hold with and without it.
        int i = 2;
        ULONG fl = 0;
        if (i < objc && strcmp(Kel_GetString(objv[i]), "-up") == 0) {
            fl |= KC_KEYUP;
            i++;
        }
        if (objc - i != 1 && objc - i != 2) {
            Kel_WrongNumArgs(interp, 2, objv, "?-up? char|vk ?flags?");
            return KEL_ERROR;
        }
        USHORT vk, chr;
        if (KeyOf(interp, Kel_GetString(objv[i]), &vk, &chr) != KEL_OK) {
            return KEL_ERROR;
        }
        if (objc - i == 2) {
            int flags;
            if (Kel_GetIntFromObj(interp, objv[i + 1], &flags) != KEL_OK) {
                return KEL_ERROR;
            }
            // Combined with what is already set, so explicit flags add to -up and do not cancel
            // it.
            fl |= (ULONG)flags;
        }
        HostPmKey(vk, chr, 0, fl);
        return KEL_OK;
    }
    case 2: { /* type text: each character pressed and released */
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "text");
            return KEL_ERROR;
        }
        Kel_DString ds;
        // The text is converted from the interpreter's form first, and the loop then sends one
        // press and one release for each byte of the converted string.
        Kel_UtfToExternalDString(NULL, Kel_GetString(objv[2]), -1, &ds);
        const char *text = Kel_DStringValue(&ds);
        for (int i = 0; i < Kel_DStringLength(&ds); i++) {
            USHORT chr = (unsigned char)text[i], vk = 0;
            // Both line endings become the newline key with character 13, as in the NEWLINE row of
            // virtualKeys. Tab and backspace need only the virtual key, since their character
            // codes already agree with that table.
            if (chr == '\n' || chr == '\r') {
                vk = VK_NEWLINE;
                chr = 13;
            } else if (chr == '\t') {
                vk = VK_TAB;
            } else if (chr == '\b') {
                vk = VK_BACKSPACE;
            } else if (chr == ' ') {
                vk = VK_SPACE; /* as the keyboard's space bar */
            }
            HostPmKey(vk, chr, 0, 0);
            HostPmKey(vk, chr, 0, KC_KEYUP);
        }
        // The loop reads directly from this buffer, so it is released only after the last key has
        // been sent.
        Kel_DStringFree(&ds);
        return KEL_OK;
    }
    case 3: /* activate path */
        // Activation works on the PM handle, which is obtained from the window id and so needs the
        // window created first.
        Qo_MakeWindowExist(qowin);
        Kel_SetObjResult(interp, Kel_NewBooleanObj(HostPmActivate(Qo_GetHWND(Qo_WindowId(qowin)))));
        return KEL_OK;
    default: { /* clock set|advance ms */
        int ms;
        // With a wrong number of words the verb becomes an empty string, which fails both
        // comparisons; a single usage message thus covers a bad count and a bad verb, and objv[3]
        // is not touched.
        const char *verb = objc == 4 ? Kel_GetString(objv[2]) : "";
        if ((strcmp(verb, "set") != 0 && strcmp(verb, "advance") != 0)) {
            Kel_WrongNumArgs(interp, 2, objv, "set|advance ms");
            return KEL_ERROR;
        }
        if (Kel_GetIntFromObj(interp, objv[3], &ms) != KEL_OK) {
            return KEL_ERROR;
        }
        // The verb is known to be set or advance by now, so its first letter decides.
        if (verb[0] == 's') {
            HostPmSetClock((ULONG)(unsigned)ms);
        } else {
            HostPmAdvanceClock((ULONG)(unsigned)ms);
        }
        return KEL_OK;
    }
    }
}

/* clipboard ?text?: the host clipboard's text read or set as another program does. */
int HostClipboard(Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    // The count includes "qotest clipboard", so two words mean reading and three mean setting the
    // text.
    if (objc > 3) {
        Kel_WrongNumArgs(interp, 2, objv, "?text?");
        return KEL_ERROR;
    }
    if (objc == 3) {
        if (!HostPmClipboardSetText(Kel_GetString(objv[2]))) {
            Kel_SetResult(interp, (char *)"the clipboard took no text", KEL_STATIC);
            return KEL_ERROR;
        }
        return KEL_OK;
    }
    // The first call passes no buffer and only asks for the length; a negative answer means there
    // is no text, while 0 is valid and returns an empty string. The second call gets one byte more
    // than the length, for the terminating null.
    LONG length = HostPmClipboardText(NULL, 0);
    if (length < 0) {
        Kel_SetResult(interp, (char *)"the clipboard holds no text", KEL_STATIC);
        return KEL_ERROR;
    }
    std::vector<char> text((size_t)length + 1);
    HostPmClipboardText(text.data(), length + 1);
    Kel_SetObjResult(interp, Kel_NewStringObj(text.data(), (int)length));
    return KEL_OK;
}

/* control path what: talks to a window's native control as PM does. clicked and dblclicked
 * send the parent WM_CONTROL with that notification, which the parent routes by the id;
 * id, parent, check and hilite report the control's id, its parent's PM handle and its
 * answers to BM_QUERYCHECK and BM_QUERYHILITE. */
int NativeControl(Kel_Interp *interp, Qo_Window qowin, int objc, Kel_Obj *const objv[]) {
    // The enum below has to keep the order of these names, because the index found in this table
    // is used as an enum value.
    static const char *whats[] = {"clicked", "dblclicked", "id", "parent", "check", "hilite", NULL};
    enum { CLICKED, DBLCLICKED, CID, PARENT, CHECK, HILITE };
    int what;
    if (objc != 4) {
        Kel_WrongNumArgs(interp, 2, objv, "path what");
        return KEL_ERROR;
    }
    if (Kel_GetIndexFromObj(interp, objv[3], whats, "what", 0, &what) != KEL_OK) {
        return KEL_ERROR;
    }
    // A window that has not been created has None as its id. Here that is reported and the window
    // is not brought into existence, so asking about a control does not change it.
    if (Qo_WindowId(qowin) == None) {
        Kel_SetResult(interp, (char *)"the window has no native control", KEL_STATIC);
        return KEL_ERROR;
    }
    HWND hwnd = Qo_GetHWND(Qo_WindowId(qowin));
    USHORT id = WinQueryWindowUShort(hwnd, QWS_ID);
    HWND parent = WinQueryWindow(hwnd, QW_PARENT);
    long answer = 0;
    switch (what) {
    case CLICKED:
    case DBLCLICKED:
        // Follows the form of WM_CONTROL: the id in the low half of the first parameter, the
        // notification code in the high half, and the control's handle in the second. WinSendMsg
        // waits for the parent's answer, so its handling is over when the command returns.
        WinSendMsg(parent, WM_CONTROL, MPFROM2SHORT(id, what == CLICKED ? BN_CLICKED : BN_DBLCLICKED),
                   MPFROMHWND(hwnd));
        return KEL_OK;
    case CID:
        answer = id;
        break;
    case PARENT:
        answer = (long)parent;
        break;
    case CHECK:
        answer = (long)WinSendMsg(hwnd, BM_QUERYCHECK, MPVOID, MPVOID);
        break;
    case HILITE:
        answer = (long)WinSendMsg(hwnd, BM_QUERYHILITE, MPVOID, MPVOID);
        break;
    }
    Kel_SetObjResult(interp, Kel_NewLongObj(answer));
    return KEL_OK;
}

int QotestObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    // The enum below must list the options in the same order, because the index found here is used
    // as its value; a new option goes into both at the same place. POINTER to CLOCK must also stay
    // adjacent, as UserInput is passed their offset.
    static const char *options[] = {
        "pump",      "window",   "events",    "log",     "queue",     "handle",   "tree",
        "box",       "destroy",  "map",       "unmap",   "move",      "resize",   "restack",
        "handler",   "generic",  "restrict",  "info",    "request",   "manage",   "managerlog",
        "maintain",  "unmaintain", "atom",    "atomname", "id",       "scanid",   "rootcoords",
        "border",    "class",    "exists",    "panic",    "paint",    "clear",    "pixel",    "png",      "alarms",
        "pointer",   "key",      "type",      "activate", "clock",    "worldchanged", "snapshot",
        "refs",      "clipboard", "control", "pels", "menu", NULL};
    enum {
        PUMP, WINDOW, EVENTS, LOG, QUEUE, HANDLE, TREE, BOX, DESTROY, MAP, UNMAP, MOVE, RESIZE,
        RESTACK, HANDLER, GENERIC, RESTRICT, INFO, REQUEST, MANAGE, MANAGERLOG, MAINTAIN,
        UNMAINTAIN, ATOM, ATOMNAME, ID, SCANID, ROOTCOORDS, BORDER, CLASS, EXISTS, PANIC, PAINT, CLEAR, PIXEL, PNG, ALARMS,
        POINTER, KEY, TYPE, ACTIVATE, CLOCK, WORLDCHANGED, SNAPSHOT, REFS, CLIPBOARD, CONTROL, PELS, MENU
    };
    int index;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return KEL_ERROR;
    }
    if (Kel_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    // Window paths are resolved relative to the main window, so without one no option is carried
    // out.
    Qo_Window mainWin = Qo_MainWindow(interp);
    if (mainWin == NULL) {
        return KEL_ERROR;
    }
    Qo_Window qowin = NULL;
    // These options carry their path in objv[2]. It is resolved once here, so their cases below
    // can rely on a window. Options that have the path elsewhere, such as handler and refs, or
    // that must treat a missing window differently, such as window and exists, do their own
    // lookup.
    switch (index) {
    case EVENTS: case QUEUE: case HANDLE: case DESTROY: case MAP: case UNMAP: case MOVE:
    case RESIZE: case RESTACK: case INFO: case REQUEST: case MANAGE: case ID: case ROOTCOORDS:
    case BORDER: case CLASS: case ATOM: case ATOMNAME: case PAINT: case CLEAR: case PIXEL: case PNG:
    case ACTIVATE: case WORLDCHANGED: case SNAPSHOT: case CONTROL: case PELS:
        if (objc < 3) {
            Kel_WrongNumArgs(interp, 2, objv, "path ?arg ...?");
            return KEL_ERROR;
        }
        qowin = FindWindow(interp, objv[2]);
        if (qowin == NULL) {
            return KEL_ERROR;
        }
        break;
    default:
        break;
    }
    int a[4] = {0, 0, 0, 0};
    // Reads exactly count integers from objv[first] on into a, and demands that nothing follows
    // them. "qotest move .a 10 20" has five words, matching 3 + 2, and gives a[0] = 10 and a[1] =
    // 20. The array has four places, which limits count.
    auto ints = [&](int first, int count) {
        if (objc != first + count) {
            Kel_WrongNumArgs(interp, 2, objv, "path value ...");
            return KEL_ERROR;
        }
        for (int i = 0; i < count; i++) {
            if (Kel_GetIntFromObj(interp, objv[first + i], &a[i]) != KEL_OK) {
                return KEL_ERROR;
            }
        }
        return KEL_OK;
    };
    switch (index) {
    case PUMP:
        Pump();
        return KEL_OK;
    case WINDOW: {
        // Three fixed words followed by pairs make an odd total, so an even count means an option
        // without its value.
        if (objc < 3 || objc % 2 == 0) {
            Kel_WrongNumArgs(interp, 2, objv, "path ?-width w? ?-height h? ?-class c? ?-bd n? ?-screen s? ?-font f?");
            return KEL_ERROR;
        }
        // A width or height of 0 stands for "not given", but a border of 0 is a real value, so -1
        // marks the border as absent.
        int width = 0, height = 0, bd = -1;
        const char *className = "Qotest";
        const char *screenName = NULL;
        Kel_Obj *fontObj = NULL;
        for (int i = 3; i < objc; i += 2) {
            const char *opt = Kel_GetString(objv[i]);
            if (strcmp(opt, "-font") == 0) {
                fontObj = objv[i + 1];
                continue;
            }
            if (strcmp(opt, "-class") == 0) {
                className = Kel_GetString(objv[i + 1]);
                continue;
            }
            if (strcmp(opt, "-screen") == 0) {
                screenName = Kel_GetString(objv[i + 1]);
                continue;
            }
            int value;
            if (Kel_GetIntFromObj(interp, objv[i + 1], &value) != KEL_OK) {
                return KEL_ERROR;
            }
            if (strcmp(opt, "-width") == 0) {
                width = value;
            } else if (strcmp(opt, "-height") == 0) {
                height = value;
            } else if (strcmp(opt, "-bd") == 0) {
                bd = value;
            } else {
                Kel_AppendResult(interp, "bad option \"", opt, "\"", (char *)NULL);
                return KEL_ERROR;
            }
        }
        // Comes after the whole option list has been read, so a bad option or number is reported
        // without leaving a window behind.
        qowin = Qo_CreateWindowFromPath(interp, mainWin, Kel_GetString(objv[2]), screenName);
        if (qowin == NULL) {
            return KEL_ERROR;
        }
        Qo_SetClass(qowin, className);
        if (fontObj != NULL) {
            // The font is looked up for the new window and so can fail only after the window
            // exists; the window is then destroyed again, and the command fails as if nothing had
            // been created.
            Qo_Font font = Qo_AllocFontFromObj(interp, qowin, fontObj);
            if (font == NULL) {
                Qo_DestroyWindow(qowin);
                return KEL_ERROR;
            }
            FontWindow *fwPtr = new FontWindow{font, 0};
            // The same record goes to the map, the class procedures and the event handler. The
            // last of these releases it, so all three have to be set up together.
            fontWindows[qowin] = fwPtr;
            QoSetClassProcs(qowin, &fontWindowProcs, fwPtr);
            Qo_CreateEventHandler(qowin, StructureNotifyMask, FontWindowEventProc, fwPtr);
        }
        // If just one dimension is given, the request carries 0 for the other, but the resize uses
        // 1: with -width 40 alone the window asks for 40 by 0 and is sized 40 by 1.
        if (width > 0 || height > 0) {
            Qo_GeometryRequest(qowin, width, height);
            Qo_ResizeWindow(qowin, width > 0 ? width : 1, height > 0 ? height : 1);
        }
        if (bd >= 0) {
            Qo_SetWindowBorderWidth(qowin, bd);
        }
        Kel_SetResult(interp, Qo_PathName(qowin), KEL_VOLATILE);
        return KEL_OK;
    }
    case EVENTS:
        // The mask has all its bits set, so no type of event is left out by selection; what
        // arrives is kept for the log option.
        Qo_CreateEventHandler(qowin, ~0UL, LogEventProc, NULL);
        return KEL_OK;
    case LOG:
        SetLines(interp, state->log);
        return KEL_OK;
    case QUEUE:
    case HANDLE: {
        if (objc < 4) {
            Kel_WrongNumArgs(interp, 2, objv, "path type ?field value ...?");
            return KEL_ERROR;
        }
        XEvent event;
        Kel_QueuePosition pos = KEL_QUEUE_TAIL;
        // The three leading words are skipped, so that BuildEvent finds the event type in its
        // objv[0] and the field pairs after it.
        if (BuildEvent(interp, qowin, objc - 3, objv + 3, &event, &pos) != KEL_OK) {
            return KEL_ERROR;
        }
        // A queued event waits until events are serviced, at the position chosen by -when. With
        // handle it is dispatched before the command returns, and the position has no effect.
        if (index == QUEUE) {
            Qo_QueueWindowEvent(&event, pos);
        } else {
            Qo_HandleEvent(&event);
        }
        return KEL_OK;
    }
    case TREE: {
        std::string text;
        // The walk starts below the desktop, whose own line is therefore not part of the output.
        DumpTree(WinQueryDesktopWindow(0, NULLHANDLE), 0, text);
        Kel_SetResult(interp, (char *)text.c_str(), KEL_VOLATILE);
        return KEL_OK;
    }
    case BOX: {
        char text[1024], title[256];
        ULONG style = 0;
        // The result is a list of count, title and text. When the count is 0 the two buffers are
        // not read, and empty strings take their place.
        ULONG count = HostPmQueryMessageBox(text, sizeof(text), title, sizeof(title), &style);
        Kel_Obj *list = Kel_NewListObj(0, NULL);
        Kel_ListObjAppendElement(NULL, list, Kel_NewIntObj((int)count));
        Kel_ListObjAppendElement(NULL, list, Kel_NewStringObj(count ? title : "", -1));
        Kel_ListObjAppendElement(NULL, list, Kel_NewStringObj(count ? text : "", -1));
        Kel_SetObjResult(interp, list);
        return KEL_OK;
    }
    case DESTROY:
        Qo_DestroyWindow(qowin);
        return KEL_OK;
    case MAP:
        Qo_MapWindow(qowin);
        return KEL_OK;
    case UNMAP:
        Qo_UnmapWindow(qowin);
        return KEL_OK;
    case MOVE:
        if (ints(3, 2) != KEL_OK) return KEL_ERROR;
        Qo_MoveWindow(qowin, a[0], a[1]);
        return KEL_OK;
    case RESIZE:
        if (ints(3, 2) != KEL_OK) return KEL_ERROR;
        Qo_ResizeWindow(qowin, a[0], a[1]);
        return KEL_OK;
    case BORDER:
        if (ints(3, 1) != KEL_OK) return KEL_ERROR;
        Qo_SetInternalBorder(qowin, a[0]);
        return KEL_OK;
    case CLASS:
        if (objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "path class");
            return KEL_ERROR;
        }
        Qo_SetClass(qowin, Kel_GetString(objv[3]));
        return KEL_OK;
    case RESTACK: {
        if (objc != 4 && objc != 5) {
            Kel_WrongNumArgs(interp, 2, objv, "path above|below ?other?");
            return KEL_ERROR;
        }
        Qo_Window other = NULL;
        if (objc == 5 && (other = FindWindow(interp, objv[4])) == NULL) {
            return KEL_ERROR;
        }
        // Any word other than "above" counts as below. Without a fifth word, other stays NULL and
        // no sibling is named. The toolkit's code becomes the result and not an error, so a script
        // can examine it.
        int code = Qo_RestackWindow(
            qowin, strcmp(Kel_GetString(objv[3]), "above") == 0 ? Above : Below, other);
        Kel_SetObjResult(interp, Kel_NewIntObj(code));
        return KEL_OK;
    }
    case HANDLER:
    case GENERIC: {
        /* handler add path name mask script | handler delete name;
         * generic add name script | generic delete name */
        if (objc < 4) {
            Kel_WrongNumArgs(interp, 2, objv, "add|delete ...");
            return KEL_ERROR;
        }
        // Window handlers and generic handlers are kept apart, so the same name can be used once
        // in each table.
        auto &table = (index == HANDLER) ? state->handlers : state->generics;
        const char *verb = Kel_GetString(objv[2]);
        if (strcmp(verb, "delete") == 0) {
            auto it = table.find(Kel_GetString(objv[3]));
            // Deleting an unknown name succeeds silently, so a script can clean up without knowing
            // what was added.
            if (it == table.end()) {
                return KEL_OK;
            }
            ScriptHandler *h = it->second;
            if (index == HANDLER) {
                Qo_DeleteEventHandler(h->qowin, h->mask, ScriptEventProc, (ClientData)h);
            } else {
                Qo_DeleteGenericHandler(ScriptGenericProc, (ClientData)h);
            }
            state->retired.push_back(h);
            table.erase(it);
            return KEL_OK;
        }
        /* Adding a handler name again creates the same procedure and client data anew. */
        auto existing = table.find(objc > 4 ? Kel_GetString(objv[4]) : "");
        ScriptHandler *h = (index == HANDLER && existing != table.end()) ? existing->second
                                                                        : new ScriptHandler;
        // Tells the error paths below whether they may delete the object. A reused one is still in
        // the table and would leave a dangling pointer there. Generic handlers are not reused, so
        // theirs is a new object each time.
        bool fresh = !(index == HANDLER && existing != table.end());
        h->interp = interp;
        if (index == HANDLER) {
            if (objc != 7) {
                if (fresh) {
                    delete h;
                }
                Kel_WrongNumArgs(interp, 2, objv, "add path name mask script");
                return KEL_ERROR;
            }
            h->qowin = FindWindow(interp, objv[3]);
            int mask;
            if (h->qowin == NULL || Kel_GetIntFromObj(interp, objv[5], &mask) != KEL_OK) {
                if (fresh) {
                    delete h;
                }
                return KEL_ERROR;
            }
            h->name = Kel_GetString(objv[4]);
            h->mask = (unsigned long)(unsigned int)mask;
            h->script = Kel_GetString(objv[6]);
            Qo_CreateEventHandler(h->qowin, h->mask, ScriptEventProc, (ClientData)h);
        } else {
            if (objc != 5) {
                delete h;
                Kel_WrongNumArgs(interp, 2, objv, "add name script");
                return KEL_ERROR;
            }
            h->qowin = NULL;
            h->mask = 0;
            h->name = Kel_GetString(objv[3]);
            h->script = Kel_GetString(objv[4]);
            Qo_CreateGenericHandler(ScriptGenericProc, (ClientData)h);
        }
        table[h->name] = h;
        return KEL_OK;
    }
    case RESTRICT: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "defer|process|discard|none");
            return KEL_ERROR;
        }
        // Stored before the filter is installed, because RestrictProc reads it as soon as it is
        // called. The word "none" passes NULL in place of the procedure and so takes the filter
        // away.
        state->restrictMode = Kel_GetString(objv[2]);
        ClientData prevArg;
        Qo_RestrictEvents(state->restrictMode == "none" ? NULL : RestrictProc, NULL, &prevArg);
        return KEL_OK;
    }
    case INFO: {
        char buf[256];
        // The flags are not available through the public accessors used for the rest, so the
        // window is viewed as the internal structure. A missing class or name is printed as an
        // empty string, since %s must not be given NULL.
        snprintf(buf, sizeof(buf), "%d %d %d %d req %d %d flags 0x%x class %s name %s",
                 Qo_X(qowin), Qo_Y(qowin), Qo_Width(qowin), Qo_Height(qowin),
                 Qo_ReqWidth(qowin), Qo_ReqHeight(qowin), ((QoWindow *)qowin)->flags,
                 Qo_Class(qowin) ? Qo_Class(qowin) : "", Qo_Name(qowin) ? Qo_Name(qowin) : "");
        Kel_SetResult(interp, buf, KEL_VOLATILE);
        return KEL_OK;
    }
    case REQUEST:
        if (ints(3, 2) != KEL_OK) return KEL_ERROR;
        Qo_GeometryRequest(qowin, a[0], a[1]);
        return KEL_OK;
    case MANAGE: {
        /* manage path A|B|none ?data? */
        if (objc != 4 && objc != 5) {
            Kel_WrongNumArgs(interp, 2, objv, "path A|B|none ?data?");
            return KEL_ERROR;
        }
        const char *which = Kel_GetString(objv[3]);
        // Every word other than A and B gives NULL, which leaves the window without a manager.
        const Qo_GeomMgr *mgr = strcmp(which, "A") == 0 ? &managers[0]
                                : strcmp(which, "B") == 0 ? &managers[1] : NULL;
        // The manager procedures read this string later, when the arguments of the present command
        // may be gone, so the string from Qo_GetUid is passed and not the argument's own. Without
        // a data word the manager's letter is used, which is why log lines then read "request A
        // ...".
        const char *data = objc == 5 ? Qo_GetUid(Kel_GetString(objv[4])) : Qo_GetUid(which);
        Qo_ManageGeometry(qowin, mgr, (ClientData)data);
        return KEL_OK;
    }
    case MANAGERLOG:
        SetLines(interp, state->managerLog);
        return KEL_OK;
    case MAINTAIN:
    case UNMAINTAIN: {
        if (objc < 4) {
            Kel_WrongNumArgs(interp, 2, objv, "slave master ?x y width height?");
            return KEL_ERROR;
        }
        Qo_Window slave = FindWindow(interp, objv[2]);
        Qo_Window master = FindWindow(interp, objv[3]);
        if (slave == NULL || master == NULL) {
            return KEL_ERROR;
        }
        // Leaves before the four numbers are read, as ending the arrangement needs only the two
        // windows; for maintain they are required, making eight words in all.
        if (index == UNMAINTAIN) {
            Qo_UnmaintainGeometry(slave, master);
            return KEL_OK;
        }
        if (ints(4, 4) != KEL_OK) return KEL_ERROR;
        Qo_MaintainGeometry(slave, master, a[0], a[1], a[2], a[3]);
        return KEL_OK;
    }
    case ATOM:
        if (objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "path name");
            return KEL_ERROR;
        }
        Kel_SetObjResult(interp, Kel_NewIntObj((int)Qo_InternAtom(qowin, Kel_GetString(objv[3]))));
        return KEL_OK;
    case ATOMNAME: {
        int atom;
        if (objc != 4 || Kel_GetIntFromObj(interp, objv[3], &atom) != KEL_OK) {
            // Only a wrong count gets the usage message; a malformed number keeps the message that
            // the conversion has already left.
            return objc != 4 ? (Kel_WrongNumArgs(interp, 2, objv, "path atom"), KEL_ERROR)
                             : KEL_ERROR;
        }
        Kel_SetResult(interp, (char *)Qo_GetAtomName(qowin, (Atom)(unsigned)atom), KEL_VOLATILE);
        return KEL_OK;
    }
    case ID: {
        char buf[32];
        QopPrintWindowId(buf, Qo_WindowId(qowin));
        Kel_SetResult(interp, buf, KEL_VOLATILE);
        return KEL_OK;
    }
    case SCANID: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "id");
            return KEL_ERROR;
        }
        Window window;
        if (QopScanWindowId(interp, Kel_GetString(objv[2]), &window) != KEL_OK) {
            return KEL_ERROR;
        }
        // The id None and an id no window owns both give an empty result; only text that cannot be
        // read as an id is an error.
        Qo_Window found = window != None ? Qo_IdToWindow(Qo_Display(mainWin), window) : NULL;
        Kel_SetResult(interp, found ? Qo_PathName(found) : (char *)"", KEL_VOLATILE);
        return KEL_OK;
    }
    case ROOTCOORDS: {
        int x, y;
        Qo_GetRootCoords(qowin, &x, &y);
        char buf[64];
        snprintf(buf, sizeof(buf), "%d %d", x, y);
        Kel_SetResult(interp, buf, KEL_VOLATILE);
        return KEL_OK;
    }
    case PAINT:
        /* A paint request sent to the window's procedure, as PM sends it. */
        Qo_MakeWindowExist(qowin);
        // Sent and not posted, so the window procedure has finished with the request when the
        // command returns.
        WinSendMsg(Qo_GetHWND(Qo_WindowId(qowin)), WM_PAINT, MPVOID, MPVOID);
        return KEL_OK;
    case CLEAR:
        /* clear path pixel: sets the background and clears the window with it */
        if (ints(3, 1) != KEL_OK) return KEL_ERROR;
        // The background is set before the clearing, which fills the window with it.
        Qo_SetWindowBackground(qowin, (unsigned long)(unsigned int)a[0]);
        Qo_MakeWindowExist(qowin);
        XClearWindow(Qo_Display(qowin), Qo_WindowId(qowin));
        return KEL_OK;
    case PELS: {
        /* pels path x y w h: the pels of a box (y from the top), row by row, as #rrggbb,
         * read at once */
        if (ints(3, 4) != KEL_OK) return KEL_ERROR;
        // The sums may equal the window's size but not exceed it: in a window 100 wide, x 90 with
        // width 10 is accepted and width 11 is not.
        if (a[2] <= 0 || a[3] <= 0 || a[0] < 0 || a[1] < 0 || a[0] + a[2] > Qo_Width(qowin) ||
            a[1] + a[3] > Qo_Height(qowin)) {
            Kel_SetResult(interp, (char *)"the box is not inside the window", KEL_STATIC);
            return KEL_ERROR;
        }
        HWND hwnd = Qo_GetHWND(Qo_WindowId(qowin));
        // Turns a box measured from the top into PM's rectangle measured from the bottom, whose
        // right and top edges are exclusive. In a window 100 high, y 10 with height 20 becomes
        // bottom 70 and top 90.
        RECTL rect = {a[0], Qo_Height(qowin) - a[1] - a[3], a[0] + a[2], Qo_Height(qowin) - a[1]};
        std::vector<ULONG> pels((size_t)a[2] * (size_t)a[3]);
        // Anything but the full number of pels counts as a failure, so a partly filled vector is
        // not reported.
        if (HostPmReadPixels(hwnd, &rect, pels.data()) != (LONG)pels.size()) {
            Kel_SetResult(interp, (char *)"cannot read the pels", KEL_STATIC);
            return KEL_ERROR;
        }
        Kel_Obj *list = Kel_NewListObj(0, NULL);
        /* The host gives the rows from the bottom up. */
        for (int row = a[3] - 1; row >= 0; row--) {
            // With the last buffer row taken first, the list runs from the top of the box down. A
            // box of 2 by 2 is listed from the indexes 2, 3, 0, 1. The mask keeps the low 24 bits,
            // so each entry has exactly six digits.
            for (int col = 0; col < a[2]; col++) {
                char buf[16];
                snprintf(buf, sizeof(buf), "#%06lx", (unsigned long)(pels[(size_t)row * (size_t)a[2] + (size_t)col] & 0xFFFFFF));
                Kel_ListObjAppendElement(NULL, list, Kel_NewStringObj(buf, -1));
            }
        }
        Kel_SetObjResult(interp, list);
        return KEL_OK;
    }
    case PIXEL: {
        /* pixel path x y: the pel the window shows there (y from the top), as #rrggbb */
        if (ints(3, 2) != KEL_OK) return KEL_ERROR;
        HWND hwnd = Qo_GetHWND(Qo_WindowId(qowin));
        // A rectangle of one pel: in a window 100 high, y 0 gives bottom 99 and top 100, the
        // uppermost row.
        RECTL rect = {a[0], Qo_Height(qowin) - 1 - a[1], a[0] + 1, Qo_Height(qowin) - a[1]};
        ULONG pel = 0;
        if (HostPmReadPixels(hwnd, &rect, &pel) != 1) {
            Kel_SetResult(interp, (char *)"cannot read the pel", KEL_STATIC);
            return KEL_ERROR;
        }
        char buf[16];
        snprintf(buf, sizeof(buf), "#%06lx", pel & 0xFFFFFF);
        Kel_SetResult(interp, buf, KEL_VOLATILE);
        return KEL_OK;
    }
    case PNG: {
        /* png path file ?frame?: saves what the window's top level holds; with "frame", the
         * whole top-level window around it (a frame's title bar, menu bar and borders too) */
        if ((objc != 4 && objc != 5) || (objc == 5 && strcmp(Kel_GetString(objv[4]), "frame") != 0)) {
            Kel_WrongNumArgs(interp, 2, objv, "path file ?frame?");
            return KEL_ERROR;
        }
        Qo_MakeWindowExist(qowin);
        HWND hwnd = Qo_GetHWND(Qo_WindowId(qowin));
        HWND desktop = WinQueryDesktopWindow(NULLHANDLE, NULLHANDLE);
        // Climbs until the parent is the desktop, which makes hwnd the top-level window with its
        // frame. Without the word "frame" the loop is skipped; the test for NULLHANDLE ends the
        // climb if a window has no parent.
        while (objc == 5 && hwnd != NULLHANDLE && WinQueryWindow(hwnd, QW_PARENT) != desktop) {
            hwnd = WinQueryWindow(hwnd, QW_PARENT);
        }
        if (!HostPmSavePng(hwnd, Kel_GetString(objv[3]))) {
            Kel_SetResult(interp, (char *)"cannot save the image", KEL_STATIC);
            return KEL_ERROR;
        }
        return KEL_OK;
    }
    case SNAPSHOT:
        /* snapshot path file: saves the pels the window itself shows */
        if (objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "path file");
            return KEL_ERROR;
        }
        Qo_MakeWindowExist(qowin);
        if (!QotestSavePels(Qo_GetHWND(Qo_WindowId(qowin)), Qo_Width(qowin), Qo_Height(qowin),
                            Kel_GetString(objv[3]))) {
            Kel_SetResult(interp, (char *)"cannot save the image", KEL_STATIC);
            return KEL_ERROR;
        }
        return KEL_OK;
    case REFS: {
        /* refs color|border|bitmap|cursor|font path name: {resourceRefCount objRefCount} per
         * record of the name */
        static const char *kinds[] = {"color", "border", "bitmap", "cursor", "font", NULL};
        // Parallel to kinds: the index found there selects the procedure here, so both tables must
        // keep the same order.
        static Kel_Obj *(*const debugProcs[])(Qo_Window, const char *) = {
            QoDebugColor, QoDebugBorder, QoDebugBitmap, QoDebugCursor, QoDebugFont};
        int kind;
        if (objc != 5) {
            Kel_WrongNumArgs(interp, 2, objv, "kind path name");
            return KEL_ERROR;
        }
        if (Kel_GetIndexFromObj(interp, objv[2], kinds, "kind", 0, &kind) != KEL_OK) {
            return KEL_ERROR;
        }
        // The path is the fourth word here, after the kind, so this option cannot use the common
        // lookup above.
        qowin = FindWindow(interp, objv[3]);
        if (qowin == NULL) {
            return KEL_ERROR;
        }
        const char *name = Kel_GetString(objv[4]);
        Kel_SetObjResult(interp, debugProcs[kind](qowin, name));
        return KEL_OK;
    }
    case WORLDCHANGED: {
        // Only windows made with -font have an entry. For them the result is a list of the number
        // of world-changed calls and the font's name.
        auto it = fontWindows.find(qowin);
        if (it == fontWindows.end()) {
            Kel_AppendResult(interp, "window \"", Qo_PathName(qowin), "\" holds no font",
                             (char *)NULL);
            return KEL_ERROR;
        }
        Kel_Obj *list = Kel_NewListObj(0, NULL);
        Kel_ListObjAppendElement(NULL, list, Kel_NewIntObj(it->second->worldChanged));
        Kel_ListObjAppendElement(NULL, list, Kel_NewStringObj(Qo_NameOfFont(it->second->font), -1));
        Kel_SetObjResult(interp, list);
        return KEL_OK;
    }
    case ALARMS:
        /* the number of note alarms the host has sounded */
        Kel_SetObjResult(interp, Kel_NewIntObj((int)HostPmAlarmCount(WA_NOTE)));
        return KEL_OK;
    case POINTER:
    case KEY:
    case TYPE:
    case ACTIVATE:
    case CLOCK:
        // The subtraction turns the option into UserInput's case number, from 0 for pointer to 4
        // for clock. The window is NULL except for activate.
        return UserInput(interp, index - POINTER, qowin, objc, objv);
    case PANIC:
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "message");
            return KEL_ERROR;
        }
        // The message is passed as an argument to "%s", so percent signs in it are not taken as
        // conversions. The return after it matters only if the panic procedure comes back.
        Kel_Panic("%s", Kel_GetString(objv[2]));
        return KEL_ERROR;
    case CLIPBOARD:
        return HostClipboard(interp, objc, objv);
    case MENU:
        return QotestMenu(interp, objc, objv);
    case CONTROL:
        return NativeControl(interp, qowin, objc, objv);
    case EXISTS:
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "path");
            return KEL_ERROR;
        }
        // Looks the path up without an interpreter, so a missing window gives the answer 0 and
        // leaves no error message.
        Kel_SetObjResult(interp, Kel_NewBooleanObj(
            Qo_NameToWindow(NULL, Kel_GetString(objv[2]), mainWin) != NULL));
        return KEL_OK;
    }
    return KEL_OK;
}

} // namespace

/* Host input and the toolkit's events until both are quiet (for the other harness files). */
void QotestPump() { Pump(); }

void QotestImageInit(Kel_Interp *interp);
extern "C" void QotestItemInit(void);

extern "C" int Qotest_Init(Kel_Interp *interp) {
    // Both stub tables are bound before anything else, since the calls that follow go through
    // them.
    if (Kel_InitStubs(interp, "8.3", 0) == NULL || Qo_InitStubs(interp, "8.3", 0) == NULL) {
        return KEL_ERROR;
    }
    // The pointer is set once per loaded library, so several interpreters that load the harness
    // share the same logs and handler tables.
    if (state == NULL) {
        /* The harness's state lives in the library itself: the interpreter's finalisation may
         * unload the library, and a heap block reachable only from it would then be lost. */
        static State storage;
        state = &storage;
    }
    Kel_CreateObjCommand(interp, "qotest", QotestObjCmd, NULL, NULL);
    QotestImageInit(interp);
    QotestItemInit();
    return Kel_PkgProvide(interp, "Qotest", "1.0");
}
