/* The event command: virtual-event definitions, their listing, and events made up by a
 * script and delivered to a window as if the window system had sent them. */
#include "qoBind.h"

#include <cctype>
#include <cstring>

namespace {

/* A keyword table: rows of number and word, ended by a null word. */
struct StateWord {
    int number;
    // A null word ends the table. The number in that last row is never tested, so -1 or -2 there
    // is mere filler.
    const char *word;
};

const StateWord notifyMode[] = {{NotifyNormal, "NotifyNormal"},
                                {NotifyGrab, "NotifyGrab"},
                                {NotifyUngrab, "NotifyUngrab"},
                                {NotifyWhileGrabbed, "NotifyWhileGrabbed"},
                                {-1, NULL}};
const StateWord notifyDetail[] = {{NotifyAncestor, "NotifyAncestor"},
                                  {NotifyVirtual, "NotifyVirtual"},
                                  {NotifyInferior, "NotifyInferior"},
                                  {NotifyNonlinear, "NotifyNonlinear"},
                                  {NotifyNonlinearVirtual, "NotifyNonlinearVirtual"},
                                  {NotifyPointer, "NotifyPointer"},
                                  {NotifyPointerRoot, "NotifyPointerRoot"},
                                  {NotifyDetailNone, "NotifyDetailNone"},
                                  {-1, NULL}};
const StateWord circPlace[] = {{PlaceOnTop, "PlaceOnTop"}, {PlaceOnBottom, "PlaceOnBottom"},
                               {-1, NULL}};
const StateWord visNotify[] = {{VisibilityUnobscured, "VisibilityUnobscured"},
                               {VisibilityPartiallyObscured, "VisibilityPartiallyObscured"},
                               {VisibilityFullyObscured, "VisibilityFullyObscured"},
                               {-1, NULL}};
// The -1 for "now" is no queue position: HandleEventGenerate reads it as immediate delivery and
// passes only the other numbers on to the queue.
const StateWord queuePosition[] = {{-1, "now"},
                                   {KEL_QUEUE_HEAD, "head"},
                                   {KEL_QUEUE_MARK, "mark"},
                                   {KEL_QUEUE_TAIL, "tail"},
                                   {-2, NULL}};

// Looks for an exact, case-sensitive match and stores its number. On failure numPtr is left
// untouched and the error message lists the accepted words.
int FindState(Kel_Interp *interp, const StateWord *table, const char *option, const char *value,
              int *numPtr) {
    for (const StateWord *p = table; p->word != NULL; p++) {
        if (strcmp(p->word, value) == 0) {
            *numPtr = p->number;
            return KEL_OK;
        }
    }
    // Adding 1 to option skips its dash. For -when with the value x the message reads: bad when
    // value "x": must be now, head, mark, or tail.
    Kel_AppendResult(interp, "bad ", option + 1, " value \"", value, "\": must be ", (char *)NULL);
    int count = 0;
    while (table[count].word != NULL) {
        count++;
    }
    for (int i = 0; i < count; i++) {
        Kel_AppendResult(interp, i == 0 ? "" : (i == count - 1 ? ", or " : ", "), table[i].word,
                         (char *)NULL);
    }
    return KEL_ERROR;
}

// The order must match fieldStrings row for row, because the index found in that table is used
// directly as one of these values; "-x" is at index 25, which is EVENT_X. A new option needs its
// entry at the same place in both.
enum {
    EVENT_WHEN, EVENT_ABOVE, EVENT_BORDER, EVENT_BUTTON, EVENT_COUNT, EVENT_DELTA, EVENT_DETAIL,
    EVENT_FOCUS, EVENT_HEIGHT, EVENT_KEYCODE, EVENT_KEYSYM, EVENT_MODE, EVENT_OVERRIDE,
    EVENT_PLACE, EVENT_ROOT, EVENT_ROOTX, EVENT_ROOTY, EVENT_SEND, EVENT_SERIAL, EVENT_STATE,
    EVENT_SUBWINDOW, EVENT_TIME, EVENT_WARP, EVENT_WIDTH, EVENT_WINDOW, EVENT_X, EVENT_Y
};
const char *fieldStrings[] = {"-when",     "-above",     "-borderwidth", "-button", "-count",
                              "-delta",    "-detail",    "-focus",       "-height", "-keycode",
                              "-keysym",   "-mode",      "-override",    "-place",  "-root",
                              "-rootx",    "-rooty",     "-sendevent",   "-serial", "-state",
                              "-subwindow", "-time",     "-warp",        "-width",  "-window",
                              "-x",        "-y",         NULL};

/* The event classes each option applies to. */
int OptionClasses(int field, int type) {
    const int KBMV = QO_KEY_BUTTON_MOTION_VIRTUAL;
    switch (field) {
    case EVENT_WHEN:
    case EVENT_SEND:
    case EVENT_SERIAL:
        // All bits set means accepted for every event. HandleEventGenerate tests for this value
        // separately, so it holds even for a type whose class has no bits.
        return ~0;
    case EVENT_ABOVE:
        return QO_CONFIG;
    case EVENT_BORDER:
        return QO_CREATE | QO_CONFIG;
    case EVENT_BUTTON:
        return QO_BUTTON;
    case EVENT_COUNT:
        return QO_EXPOSE;
    case EVENT_DELTA:
        // A wheel event belongs to the key class, so the type itself has to separate the two:
        // -delta is taken for the wheel only, -keycode and -keysym for the other key events only.
        return type == MouseWheelEvent ? QO_KEY : 0;
    case EVENT_DETAIL:
        return QO_FOCUS | QO_CROSSING;
    case EVENT_FOCUS:
        return QO_CROSSING;
    case EVENT_HEIGHT:
        return QO_EXPOSE | QO_CONFIG;
    case EVENT_KEYCODE:
    case EVENT_KEYSYM:
        return type == MouseWheelEvent ? 0 : QO_KEY;
    case EVENT_MODE:
        return QO_CROSSING | QO_FOCUS;
    case EVENT_OVERRIDE:
        return QO_CREATE | QO_MAP | QO_REPARENT | QO_CONFIG;
    case EVENT_PLACE:
        return QO_CIRC;
    case EVENT_ROOT:
    case EVENT_ROOTX:
    case EVENT_ROOTY:
    case EVENT_SUBWINDOW:
        return KBMV | QO_CROSSING;
    case EVENT_STATE:
        return KBMV | QO_CROSSING | QO_VISIBILITY;
    case EVENT_TIME:
        return KBMV | QO_CROSSING | QO_PROP;
    case EVENT_WARP:
        return KBMV;
    case EVENT_WIDTH:
        return QO_EXPOSE | QO_CREATE | QO_CONFIG;
    case EVENT_WINDOW:
        return QO_CREATE | QO_DESTROY | QO_UNMAP | QO_MAP | QO_REPARENT | QO_CONFIG | QO_GRAVITY |
               QO_CIRC;
    case EVENT_X:
    case EVENT_Y:
        return KBMV | QO_CROSSING | QO_EXPOSE | QO_CREATE | QO_CONFIG | QO_GRAVITY | QO_REPARENT;
    }
    // A field without a case belongs to no class and is refused.
    return 0;
}

/* A window argument: a path name or a native id of this application. */
int NameToWindow(Kel_Interp *interp, Qo_Window mainWin, const char *name, Qo_Window *qowinPtr) {
    if (name[0] == '.') {
        *qowinPtr = Qo_NameToWindow(interp, name, mainWin);
        // No message is added here on failure, unlike in the id branch below.
        return *qowinPtr != NULL ? KEL_OK : KEL_ERROR;
    }
    Window id;
    Qo_Window qowin = NULL;
    // No interpreter is passed, so text that is not a number and an id that is not known both end
    // in the one message below.
    if (QopScanWindowId(NULL, name, &id) == KEL_OK) {
        qowin = Qo_IdToWindow(((QoWindow *)mainWin)->display, id);
    }
    if (qowin == NULL) {
        Kel_AppendResult(interp, "bad window name/identifier \"", name, "\"", (char *)NULL);
        return KEL_ERROR;
    }
    // The id lookup goes by display, and one display may serve several applications, so a window
    // that is found still has to share this one's mainPtr.
    if (((QoWindow *)qowin)->mainPtr != ((QoWindow *)mainWin)->mainPtr) {
        Kel_AppendResult(interp, "window id \"", name, "\" doesn't exist in this application",
                         (char *)NULL);
        return KEL_ERROR;
    }
    *qowinPtr = qowin;
    return KEL_OK;
}

// Idle callback that moves the pointer to the position last stored by HandleEventGenerate. It runs
// after the command has returned, so the window may be gone by then.
void DoWarp(ClientData clientData) {
    QoDisplay *dispPtr = (QoDisplay *)clientData;
    /* The native id, not the window record: a window destroyed meanwhile is ignored. */
    if (dispPtr->warpWindow != None &&
        Qo_IdToWindow(dispPtr->display, dispPtr->warpWindow) != NULL) {
        // With None as the source window the pointer moves from wherever it is; the target
        // coordinates are relative to warpWindow.
        XWarpPointer(dispPtr->display, None, dispPtr->warpWindow, 0, 0, 0, 0, dispPtr->warpX,
                     dispPtr->warpY);
    }
    // Cleared even when the window no longer exists. If it stayed set, HandleEventGenerate would
    // never schedule another warp on this display.
    dispPtr->warpInProgress = 0;
}

// Builds an event from its pattern and then from the options in order, so that later options
// overwrite earlier ones, and delivers it at once or through the queue. objv holds the window, the
// pattern and option-value pairs; the caller has made sure that the first two are there. An error
// in any option returns before delivery, so nothing is sent half filled.
int HandleEventGenerate(Kel_Interp *interp, Qo_Window mainWin, int objc, Kel_Obj *const objv[]) {
    const char *name = Kel_GetString(objv[0]);
    Qo_Window qowin;
    bool toRoot = false;
    // An empty name addresses the root window of the main window's screen. The main window still
    // stands in for distances, root coordinates and key lookup.
    if (name[0] == '\0') {
        qowin = mainWin;
        toRoot = true;
    } else if (NameToWindow(interp, mainWin, name, &qowin) != KEL_OK) {
        return KEL_ERROR;
    }
    QoWindow *winPtr = (QoWindow *)qowin;
    XEvent event;
    // Fields that neither the pattern nor an option sets are therefore zero, which includes the
    // coordinates used for a warp.
    memset(&event, 0, sizeof(event));
    unsigned int mods;
    ClientData detail;
    int count, extra;
    if (QoParseOneEvent(interp, Kel_GetString(objv[1]), &event, &mods, &detail, &count,
                        &extra) != KEL_OK) {
        return KEL_ERROR;
    }
    // A repeated click is a pattern to be matched across several events and cannot be expressed by
    // the single one sent here.
    if (count != 1) {
        Kel_SetResult(interp, (char *)"Double or Triple modifier not allowed", KEL_STATIC);
        return KEL_ERROR;
    }
    if (extra) {
        Kel_SetResult(interp, (char *)"only one event specification allowed", KEL_STATIC);
        return KEL_ERROR;
    }
    // The class bits decide which options are accepted and which member of the XEvent union each
    // of them writes.
    int cls = QoEventClass(event.type);
    // Gives the event the serial of the next request, a plausible current value, unless -serial
    // replaces it.
    event.xany.serial = NextRequest(winPtr->display);
    event.xany.send_event = False;
    event.xany.display = winPtr->display;
    event.xany.window = toRoot ? RootWindow(winPtr->display, winPtr->screenNum) : winPtr->window;
    if (cls & QO_KEY_BUTTON_MOTION_VIRTUAL) {
        event.xkey.state = mods;
        // The wheel is left out because its keycode field carries the delta and not a key.
        if ((cls & QO_KEY) && event.type != MouseWheelEvent) {
            QopSetKeycodeAndState(qowin, (KeySym)detail, &event);
        }
    }
    if (cls & (QO_CREATE | QO_DESTROY | QO_UNMAP | QO_MAP | QO_REPARENT | QO_CONFIG |
               QO_GRAVITY | QO_CIRC)) {
        // These events hold a second window id, the subject of the change, which starts out as the
        // receiving window. If -window names another one, Qo_HandleEvent treats a StructureNotify
        // event as substructure news and runs no bindings for it.
        event.xcreatewindow.window = event.xany.window;
    }
    // Window and pattern make two, so complete pairs keep the count even. A window, a pattern and
    // a lone -x make three, and the last word is the one without a value.
    if (objc & 1) {
        Kel_AppendResult(interp, "value for \"", Kel_GetString(objv[objc - 1]), "\" missing",
                         (char *)NULL);
        return KEL_ERROR;
    }
    // Without -when the event is handled immediately; pos matters only once synch has been
    // cleared.
    int synch = 1, warp = 0;
    Kel_QueuePosition pos = KEL_QUEUE_TAIL;
    for (int i = 2; i < objc; i += 2) {
        int index;
        // KEL_EXACT asks for the full option name, which keeps -root from being confused with
        // -rootx.
        if (Kel_GetIndexFromObj(interp, objv[i], fieldStrings, "option", KEL_EXACT, &index) !=
            KEL_OK) {
            return KEL_ERROR;
        }
        const char *option = fieldStrings[index];
        Kel_Obj *valuePtr = objv[i + 1];
        const char *value = Kel_GetString(valuePtr);
        int classes = OptionClasses(index, event.type);
        // The class 0 that OptionClasses returns for a misplaced option has no bit in common with
        // any event and ends in the error below.
        if (classes != ~0 && !(classes & cls)) {
            goto badopt;
        }
        {
            // The block around these variables is needed: C++ does not allow the jump to badopt to
            // pass an initialised variable that is still in scope at the label.
            int number = 0;
            Qo_Window other;
            switch (index) {
            case EVENT_WHEN:
                if (FindState(interp, queuePosition, option, value, &number) != KEL_OK) {
                    return KEL_ERROR;
                }
                // Recomputed for each -when, so a later "now" undoes an earlier "tail".
                synch = (number == -1);
                if (!synch) {
                    pos = (Kel_QueuePosition)number;
                }
                break;
            case EVENT_ABOVE:
            case EVENT_ROOT:
            case EVENT_SUBWINDOW:
            case EVENT_WINDOW:
                if (NameToWindow(interp, mainWin, value, &other) != KEL_OK) {
                    return KEL_ERROR;
                }
                // A window record may not have a native window yet, and its id would then be None.
                // Creating it first gives the event a real id.
                Qo_MakeWindowExist(other);
                if (index == EVENT_ABOVE) {
                    event.xconfigure.above = Qo_WindowId(other);
                } else if (index == EVENT_ROOT) {
                    // Key, button, motion and crossing events have the same layout up to the root
                    // coordinates, so root, subwindow, time and positions can be written through
                    // xkey for all of them.
                    event.xkey.root = Qo_WindowId(other);
                } else if (index == EVENT_SUBWINDOW) {
                    event.xkey.subwindow = Qo_WindowId(other);
                } else {
                    // The subject window sits at the same place in each of the event types that
                    // accept -window.
                    event.xcreatewindow.window = Qo_WindowId(other);
                }
                break;
            case EVENT_BORDER:
            case EVENT_HEIGHT:
            case EVENT_WIDTH:
            case EVENT_ROOTX:
            case EVENT_ROOTY:
            case EVENT_X:
            case EVENT_Y:
                // Distances are converted for the target window, so units other than pixels follow
                // its screen.
                if (QoInputGetPixels(interp, qowin, value, &number) != KEL_OK) {
                    return KEL_ERROR;
                }
                if (index == EVENT_BORDER) {
                    // Create and configure events are different structures, so the class chooses
                    // the member.
                    if (cls & QO_CREATE) {
                        event.xcreatewindow.border_width = number;
                    } else {
                        event.xconfigure.border_width = number;
                    }
                } else if (index == EVENT_HEIGHT || index == EVENT_WIDTH) {
                    bool h = index == EVENT_HEIGHT;
                    // Exposures are tested first; what remains after the create test is the
                    // configure class.
                    if (cls & QO_EXPOSE) {
                        (h ? event.xexpose.height : event.xexpose.width) = number;
                    } else if (cls & QO_CREATE) {
                        (h ? event.xcreatewindow.height : event.xcreatewindow.width) = number;
                    } else {
                        (h ? event.xconfigure.height : event.xconfigure.width) = number;
                    }
                } else if (index == EVENT_ROOTX) {
                    event.xkey.x_root = number;
                } else if (index == EVENT_ROOTY) {
                    event.xkey.y_root = number;
                } else if (cls & (QO_KEY_BUTTON_MOTION_VIRTUAL | QO_CROSSING)) {
                    int rootX, rootY;
                    // Setting a window coordinate also derives the root one: for a window at root
                    // x 100, -x 10 gives x_root 110. A -rootx placed after -x overrides this,
                    // while one placed before it is lost.
                    Qo_GetRootCoords(qowin, &rootX, &rootY);
                    if (index == EVENT_X) {
                        event.xkey.x = number;
                        event.xkey.x_root = number + rootX;
                    } else {
                        event.xkey.y = number;
                        event.xkey.y_root = number + rootY;
                    }
                } else {
                    // These classes carry no root position, so only the window coordinate is
                    // stored. OptionClasses leaves reparent events for the last branch.
                    bool isX = index == EVENT_X;
                    if (cls & QO_EXPOSE) {
                        (isX ? event.xexpose.x : event.xexpose.y) = number;
                    } else if (cls & QO_CREATE) {
                        (isX ? event.xcreatewindow.x : event.xcreatewindow.y) = number;
                    } else if (cls & QO_CONFIG) {
                        (isX ? event.xconfigure.x : event.xconfigure.y) = number;
                    } else if (cls & QO_GRAVITY) {
                        (isX ? event.xgravity.x : event.xgravity.y) = number;
                    } else {
                        (isX ? event.xreparent.x : event.xreparent.y) = number;
                    }
                }
                break;
            case EVENT_BUTTON:
            case EVENT_COUNT:
            case EVENT_DELTA:
            case EVENT_KEYCODE:
            case EVENT_SERIAL:
            case EVENT_TIME:
                if (Kel_GetIntFromObj(interp, valuePtr, &number) != KEL_OK) {
                    return KEL_ERROR;
                }
                if (index == EVENT_BUTTON) {
                    event.xbutton.button = (unsigned int)number;
                } else if (index == EVENT_COUNT) {
                    event.xexpose.count = number;
                } else if (index == EVENT_DELTA || index == EVENT_KEYCODE) {
                    // Wheel events use the key layout with the delta in keycode. A delta of -120
                    // is stored as the unsigned number with the same bits, and a reader gets -120
                    // back by converting to int.
                    event.xkey.keycode = (unsigned int)number;
                } else if (index == EVENT_SERIAL) {
                    // Going through unsigned int prevents sign extension where long has 64 bits:
                    // -1 becomes 4294967295 and not a value with all 64 bits set. The times below
                    // are treated alike.
                    event.xany.serial = (unsigned long)(unsigned int)number;
                } else if (cls & QO_PROP) {
                    // A property event keeps its time at another offset than the input events do.
                    event.xproperty.time = (Time)(unsigned int)number;
                } else {
                    event.xkey.time = (Time)(unsigned int)number;
                }
                break;
            case EVENT_DETAIL:
            case EVENT_MODE:
            case EVENT_PLACE:
                if (FindState(interp,
                              index == EVENT_DETAIL ? notifyDetail
                              : index == EVENT_MODE ? notifyMode
                                                    : circPlace,
                              option, value, &number) != KEL_OK) {
                    return KEL_ERROR;
                }
                if (index == EVENT_PLACE) {
                    event.xcirculate.place = number;
                } else if (cls & QO_FOCUS) {
                    (index == EVENT_DETAIL ? event.xfocus.detail : event.xfocus.mode) = number;
                } else {
                    (index == EVENT_DETAIL ? event.xcrossing.detail : event.xcrossing.mode) =
                        number;
                }
                break;
            case EVENT_FOCUS:
            case EVENT_OVERRIDE:
            case EVENT_WARP:
                if (Kel_GetBooleanFromObj(interp, valuePtr, &number) != KEL_OK) {
                    return KEL_ERROR;
                }
                if (index == EVENT_FOCUS) {
                    event.xcrossing.focus = number;
                } else if (index == EVENT_WARP) {
                    // Only noted here, because the coordinates may come from options that follow;
                    // the warp is arranged after delivery.
                    warp = number;
                } else if (cls & QO_CREATE) {
                    event.xcreatewindow.override_redirect = number;
                } else if (cls & QO_MAP) {
                    event.xmap.override_redirect = number;
                } else if (cls & QO_REPARENT) {
                    event.xreparent.override_redirect = number;
                } else {
                    event.xconfigure.override_redirect = number;
                }
                break;
            case EVENT_KEYSYM: {
                KeySym keysym = QoStringToKeysym(value);
                if (keysym == NoSymbol) {
                    Kel_AppendResult(interp, "unknown keysym \"", value, "\"", (char *)NULL);
                    return KEL_ERROR;
                }
                // Replaces the key that the pattern supplied. Since this call works on the event's
                // state as well, a -state meant to have the last word should come after -keysym.
                QopSetKeycodeAndState(qowin, keysym, &event);
                // Keycode 0 is never a real key in X, so here it means that the current keyboard
                // cannot produce the keysym.
                if (event.xkey.keycode == 0) {
                    Kel_AppendResult(interp, "no keycode for keysym \"", value, "\"",
                                     (char *)NULL);
                    return KEL_ERROR;
                }
                break;
            }
            case EVENT_SEND:
                // A number is kept as it is, so 2 stays 2 in the event; words such as true go
                // through the boolean conversion.
                if (isdigit((unsigned char)value[0])) {
                    if (Kel_GetIntFromObj(interp, valuePtr, &number) != KEL_OK) {
                        return KEL_ERROR;
                    }
                } else if (Kel_GetBooleanFromObj(interp, valuePtr, &number) != KEL_OK) {
                    return KEL_ERROR;
                }
                event.xany.send_event = number;
                break;
            case EVENT_STATE:
                // For visibility events the state is one of three named conditions and not a mask
                // of modifiers and buttons.
                if (cls & QO_VISIBILITY) {
                    if (FindState(interp, visNotify, option, value, &number) != KEL_OK) {
                        return KEL_ERROR;
                    }
                    event.xvisibility.state = number;
                } else {
                    if (Kel_GetIntFromObj(interp, valuePtr, &number) != KEL_OK) {
                        return KEL_ERROR;
                    }
                    // Crossing events place mode, detail and focus before their state, so from
                    // there on the layout no longer agrees with xkey.
                    if (cls & QO_CROSSING) {
                        event.xcrossing.state = (unsigned int)number;
                    } else {
                        event.xkey.state = (unsigned int)number;
                    }
                }
                break;
            }
        }
        // Keeps an accepted option from falling into the error code, which is reached by the jump
        // alone.
        continue;
    badopt:
        Kel_AppendResult(interp, QoEventTypeName(event.type), " event doesn't accept \"", option,
                         "\" option", (char *)NULL);
        return KEL_ERROR;
    }
    /* Events go only to windows that exist natively. */
    if (event.xany.window != None) {
        // Immediate handling runs handlers and bindings before this command returns, and it passes
        // by the restrict procedure, which is asked only for queued events.
        if (synch) {
            Qo_HandleEvent(&event);
        } else {
            Qo_QueueWindowEvent(&event, pos);
        }
    }
    if (warp && (winPtr->flags & QO_MAPPED) && winPtr->window != None) {
        QoDisplay *dispPtr = winPtr->dispPtr;
        // One idle call per display is enough. Further requests before it runs only overwrite the
        // target below, so the last one wins.
        if (!dispPtr->warpInProgress) {
            Kel_DoWhenIdle(DoWarp, (ClientData)dispPtr);
            dispPtr->warpInProgress = 1;
        }
        dispPtr->warpWindow = winPtr->window;
        // The position comes from the event, so -warp with -x 10 and -y 20 moves the pointer to
        // that point inside the window; a coordinate left out is 0.
        dispPtr->warpX = event.xkey.x;
        dispPtr->warpY = event.xkey.y;
    }
    // Drops whatever the handlers or bindings left in the interpreter, so that a successful call
    // has an empty result.
    Kel_ResetResult(interp);
    return KEL_OK;
}

} // namespace

extern "C" {

// Checks the argument count for each subcommand before it touches objv. clientData is the
// application's main window, through which the virtual events in its mainPtr are reached.
int Qo_EventObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *optionStrings[] = {"add", "delete", "generate", "info", NULL};
    enum { EVENT_ADD, EVENT_DELETE, EVENT_GENERATE, EVENT_INFO };
    Qo_Window mainWin = (Qo_Window)clientData;
    QoMainInfo *mainPtr = ((QoWindow *)mainWin)->mainPtr;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], optionStrings, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    switch (index) {
    case EVENT_ADD:
        if (objc < 4) {
            Kel_WrongNumArgs(interp, 2, objv, "virtual sequence ?sequence ...?");
            return KEL_ERROR;
        }
        // Sequences are added one by one and nothing is rolled back: if the third is malformed,
        // the first two stay defined.
        for (int i = 3; i < objc; i++) {
            if (QoCreateVirtualEvent(interp, mainPtr, Kel_GetString(objv[2]),
                                     Kel_GetString(objv[i])) != KEL_OK) {
                return KEL_ERROR;
            }
        }
        break;
    case EVENT_DELETE:
        if (objc < 3) {
            Kel_WrongNumArgs(interp, 2, objv, "virtual ?sequence sequence ...?");
            return KEL_ERROR;
        }
        // Without a sequence NULL is passed in its place, and the result of that single call is
        // the result of the command.
        if (objc == 3) {
            return QoDeleteVirtualEvent(interp, mainPtr, Kel_GetString(objv[2]), NULL);
        }
        // As with add, an error stops the loop and earlier deletions remain in effect.
        for (int i = 3; i < objc; i++) {
            if (QoDeleteVirtualEvent(interp, mainPtr, Kel_GetString(objv[2]),
                                     Kel_GetString(objv[i])) != KEL_OK) {
                return KEL_ERROR;
            }
        }
        break;
    case EVENT_GENERATE:
        if (objc < 4) {
            Kel_WrongNumArgs(interp, 2, objv, "window event ?options?");
            return KEL_ERROR;
        }
        // Skips the command and subcommand words, so that index 0 is the window. Removing two
        // words leaves the parity unchanged, on which the missing-value test relies.
        return HandleEventGenerate(interp, mainWin, objc - 2, objv + 2);
    case EVENT_INFO:
        if (objc == 2) {
            QoGetAllVirtualEvents(interp, mainPtr);
        } else if (objc == 3) {
            return QoGetVirtualEvent(interp, mainPtr, Kel_GetString(objv[2]));
        } else {
            Kel_WrongNumArgs(interp, 2, objv, "?virtual?");
            return KEL_ERROR;
        }
        break;
    }
    return KEL_OK;
}

} // extern "C"
