/* The frame and toplevel widgets: one record, one option table and one widget command for
 * both; the same creation code makes the application's main window. */
#include "qoInt.h"

#include <cstring>

namespace {

// Builds frame and toplevel windows and keeps each in step with a Frame record. CreateFrame
// settles class, embedding, visual and colormap before it allocates the record, then attaches the
// widget command and event handler and passes the options to ConfigureFrame. Later configure calls
// and window events queue DisplayFrame as an idle call, so a burst of changes leads to one redraw.
// Teardown may start at the window or at the command; whichever comes first sets qowin to NULL,
// which stops the other from repeating it. The DestroyNotify branch of FrameEventProc then hands
// the record over to be freed.
const int FRAME = QO_CONFIG_USER_BIT;
const int TOPLEVEL = QO_CONFIG_USER_BIT << 1;
// Marks table entries shared by both kinds. A record's own mask holds just one of the two bits.
const int BOTH = FRAME | TOPLEVEL;

// Set while a DisplayFrame idle call is queued, so that a second one is not added and teardown
// knows to cancel it.
const int REDRAW_PENDING = 1;
// Tracks keyboard focus for the choice of highlight colour in DisplayFrame.
const int GOT_FOCUS = 4;

// Per-widget state, zeroed at creation and then filled from configSpecs. It can outlive its
// window, so code that may run late must test qowin first.
struct Frame {
    // NULL once teardown has begun, from either the window or the command side.
    Qo_Window qowin;
    // Kept apart from qowin because DestroyFrameRecord needs it after qowin has been cleared.
    Display *display;
    Kel_Interp *interp;
    Kel_Command widgetCmd;
    char *className;
    // FRAME or TOPLEVEL; selects the usable entries of configSpecs and must accompany each call
    // that takes that table.
    int mask;
    char *screenName;
    char *visualName;
    char *colormapName;
    // Name of the menu used as menubar. DropMenubar resets it to NULL, so a second teardown pass
    // finds nothing to undo.
    char *menuName;
    // Colormap obtained during creation and released with the record, or None if creation obtained
    // none.
    Colormap colormap;
    Qo_3DBorder border;
    int borderWidth;
    int relief;
    int highlightWidth;
    XColor *highlightBgColorPtr;
    XColor *highlightColorPtr;
    int width;
    int height;
    Qo_Cursor cursor;
    char *takeFocus;
    int isContainer;
    char *useThis;
    int flags;
};

#define OFF(field) ((int)offsetof(Frame, field))

// Where an option appears twice, the flags pick the entry: colour or mono for -background, frame
// or toplevel for -class. Entries marked TOPLEVEL alone, such as -menu and -use, do not exist for
// frames.
Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_BORDER, "-background", "background", "Background", "SystemButtonFace",
     OFF(border), BOTH | QO_CONFIG_COLOR_ONLY | QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_BORDER, "-background", "background", "Background", "White", OFF(border),
     BOTH | QO_CONFIG_MONO_ONLY | QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_SYNONYM, "-bd", "borderWidth", NULL, NULL, 0, BOTH, NULL},
    {QO_CONFIG_SYNONYM, "-bg", "background", NULL, NULL, 0, BOTH, NULL},
    {QO_CONFIG_PIXELS, "-borderwidth", "borderWidth", "BorderWidth", "0", OFF(borderWidth),
     BOTH, NULL},
    {QO_CONFIG_STRING, "-class", "class", "Class", "Frame", OFF(className), FRAME, NULL},
    {QO_CONFIG_STRING, "-class", "class", "Class", "Toplevel", OFF(className), TOPLEVEL, NULL},
    {QO_CONFIG_STRING, "-colormap", "colormap", "Colormap", "", OFF(colormapName),
     BOTH | QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_BOOLEAN, "-container", "container", "Container", "0", OFF(isContainer), BOTH,
     NULL},
    {QO_CONFIG_ACTIVE_CURSOR, "-cursor", "cursor", "Cursor", "", OFF(cursor),
     BOTH | QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_PIXELS, "-height", "height", "Height", "0", OFF(height), BOTH, NULL},
    {QO_CONFIG_COLOR, "-highlightbackground", "highlightBackground", "HighlightBackground",
     "SystemButtonFace", OFF(highlightBgColorPtr), BOTH, NULL},
    {QO_CONFIG_COLOR, "-highlightcolor", "highlightColor", "HighlightColor",
     "SystemWindowFrame", OFF(highlightColorPtr), BOTH, NULL},
    {QO_CONFIG_PIXELS, "-highlightthickness", "highlightThickness", "HighlightThickness", "0",
     OFF(highlightWidth), BOTH, NULL},
    {QO_CONFIG_STRING, "-menu", "menu", "Menu", "", OFF(menuName),
     TOPLEVEL | QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_RELIEF, "-relief", "relief", "Relief", "flat", OFF(relief), BOTH, NULL},
    {QO_CONFIG_STRING, "-screen", "screen", "Screen", "", OFF(screenName),
     TOPLEVEL | QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_STRING, "-takefocus", "takeFocus", "TakeFocus", "0", OFF(takeFocus),
     BOTH | QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_STRING, "-use", "use", "Use", "", OFF(useThis), TOPLEVEL | QO_CONFIG_NULL_OK,
     NULL},
    {QO_CONFIG_STRING, "-visual", "visual", "Visual", "", OFF(visualName),
     BOTH | QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_PIXELS, "-width", "width", "Width", "0", OFF(width), BOTH, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL}};

#undef OFF

/* No class procedures; the record marks a window as a frame's. */
QoClassProcs frameClassProcs = {NULL, NULL, NULL};

void DisplayFrame(ClientData clientData);
void FrameEventProc(ClientData clientData, XEvent *eventPtr);
void MapToplevelIdleProc(ClientData clientData);

// Runs through Kel_EventuallyFree, when no caller still holds the record preserved. The window is
// gone by then, so only the saved display is used.
void DestroyFrameRecord(char *memPtr) {
    Frame *framePtr = (Frame *)memPtr;
    Qo_FreeOptions(configSpecs, memPtr, framePtr->display, framePtr->mask);
    if (framePtr->colormap != None) {
        Qo_FreeColormap(framePtr->display, framePtr->colormap);
    }
    Kel_Free(memPtr);
}

// Detaches the menubar and forgets its name. It has to run while qowin is still set, because the
// detaching call needs the window; clearing the name makes repeated calls harmless.
void DropMenubar(Frame *framePtr) {
    if (framePtr->menuName != NULL) {
        QoSetWindowMenuBar(framePtr->interp, framePtr->qowin, framePtr->menuName, NULL);
        Kel_Free(framePtr->menuName);
        framePtr->menuName = NULL;
    }
}

// Compares menu names where NULL means no menu: two NULLs are equal, and NULL differs from every
// string, even an empty one.
bool SameMenu(const char *a, const char *b) {
    if (a == NULL || b == NULL) {
        return a == b;
    }
    return strcmp(a, b) == 0;
}

// Applies options and then pushes the results to the window. Creation passes flags 0, so defaults
// and the option database fill in what was not given; the configure subcommand passes
// QO_CONFIG_ARGV_ONLY, which touches just the options given.
int ConfigureFrame(Kel_Interp *interp, Frame *framePtr, int objc, Kel_Obj *const objv[],
                   int flags) {
    // Configuring may replace the menuName string, so a private copy is needed to compare with
    // afterwards and to name the menu being detached.
    char *oldMenuName = framePtr->menuName != NULL ? Kel_Alloc((unsigned)strlen(framePtr->menuName) + 1)
                                                   : NULL;
    if (oldMenuName != NULL) {
        strcpy(oldMenuName, framePtr->menuName);
    }
    if (Qo_ConfigureWidget(interp, framePtr->qowin, configSpecs, objc, (const char **)objv,
                           (char *)framePtr, flags | framePtr->mask | QO_CONFIG_OBJS) !=
        KEL_OK) {
        if (oldMenuName != NULL) {
            Kel_Free(oldMenuName);
        }
        return KEL_ERROR;
    }
    // The menubar is exchanged only on a real change, so configuring an unrelated option leaves it
    // alone.
    if (!SameMenu(oldMenuName, framePtr->menuName)) {
        QoSetWindowMenuBar(interp, framePtr->qowin, oldMenuName, framePtr->menuName);
    }
    if (oldMenuName != NULL) {
        Kel_Free(oldMenuName);
    }
    if (framePtr->border != NULL) {
        Qo_SetBackgroundFromBorder(framePtr->qowin, framePtr->border);
    } else {
        // An empty -background yields a NULL border, and the window then gets no background to
        // paint.
        Qo_SetWindowBackgroundPixmap(framePtr->qowin, None);
    }
    // Clamped before the sum below and before DisplayFrame uses it as an inset.
    if (framePtr->highlightWidth < 0) {
        framePtr->highlightWidth = 0;
    }
    // Reserves room for both rings around the children: a border of 2 and a highlight of 1 give an
    // internal border of 3.
    Qo_SetInternalBorder(framePtr->qowin, framePtr->borderWidth + framePtr->highlightWidth);
    // With both sizes at 0 no request is made, so a new toplevel keeps the 200 by 200 that
    // CreateFrame asked for.
    if (framePtr->width > 0 || framePtr->height > 0) {
        Qo_GeometryRequest(framePtr->qowin, framePtr->width, framePtr->height);
    }
    // An unmapped window needs no redraw here, since mapping it brings its own Expose event.
    if (Qo_IsMapped(framePtr->qowin) && !(framePtr->flags & REDRAW_PENDING)) {
        Kel_DoWhenIdle(DisplayFrame, (ClientData)framePtr);
        framePtr->flags |= REDRAW_PENDING;
    }
    return KEL_OK;
}

// Idle callback that paints the border area first and the highlight ring around it.
void DisplayFrame(ClientData clientData) {
    Frame *framePtr = (Frame *)clientData;
    Qo_Window qowin = framePtr->qowin;
    // Cleared ahead of the early return; otherwise a skipped redraw would block later ones from
    // being queued.
    framePtr->flags &= ~REDRAW_PENDING;
    // A container is left unpainted because its area belongs to the embedded window.
    if (qowin == NULL || !Qo_IsMapped(qowin) || Qo_IsContainer(qowin)) {
        return;
    }
    int hw = framePtr->highlightWidth;
    if (framePtr->border != NULL) {
        // The fill is inset by the highlight ring on all sides: a 100 by 80 window with hw 2 is
        // filled from (2,2) with size 96 by 76.
        Qo_Fill3DRectangle(qowin, Qo_WindowId(qowin), framePtr->border, hw, hw,
                           Qo_Width(qowin) - 2 * hw, Qo_Height(qowin) - 2 * hw,
                           framePtr->borderWidth, framePtr->relief);
    }
    if (hw > 0) {
        GC bgGC = Qo_GCForColor(framePtr->highlightBgColorPtr, Qo_WindowId(qowin));
        // Without focus the ring takes the background highlight colour, so it keeps its space but
        // does not stand out.
        GC fgGC = (framePtr->flags & GOT_FOCUS)
                      ? Qo_GCForColor(framePtr->highlightColorPtr, Qo_WindowId(qowin))
                      : bgGC;
        QopDrawHighlightBorder(qowin, fgGC, bgGC, hw, Qo_WindowId(qowin));
    }
}

// Unlike the test in ConfigureFrame, this does not ask whether the window is mapped; DisplayFrame
// checks that when it runs.
void ScheduleRedraw(Frame *framePtr) {
    if (framePtr->qowin != NULL && !(framePtr->flags & REDRAW_PENDING)) {
        Kel_DoWhenIdle(DisplayFrame, (ClientData)framePtr);
        framePtr->flags |= REDRAW_PENDING;
    }
}

// Turns window events into redraws, focus state, menubar changes and teardown.
void FrameEventProc(ClientData clientData, XEvent *eventPtr) {
    Frame *framePtr = (Frame *)clientData;
    switch (eventPtr->type) {
    case Expose:
        // A count above 0 announces more Expose events of the same series, so only the last one
        // queues a redraw.
        if (eventPtr->xexpose.count == 0) {
            ScheduleRedraw(framePtr);
        }
        break;
    case ConfigureNotify:
        ScheduleRedraw(framePtr);
        break;
    case FocusIn:
    case FocusOut:
        // NotifyInferior means focus moved between this window and one of its descendants, which
        // leaves the highlight as it was.
        if (eventPtr->xfocus.detail != NotifyInferior) {
            if (eventPtr->type == FocusIn) {
                framePtr->flags |= GOT_FOCUS;
            } else {
                framePtr->flags &= ~GOT_FOCUS;
            }
            if (framePtr->highlightWidth > 0) {
                ScheduleRedraw(framePtr);
            }
        }
        break;
    // Selected for toplevels only, through ActivateMask in CreateFrame.
    case ActivateNotify:
        QopSetMainMenubar(framePtr->interp, framePtr->qowin, framePtr->menuName);
        break;
    case DestroyNotify:
        // Comes before qowin is cleared, as detaching the menubar needs the window. If the command
        // was deleted first, the name is already NULL and this does nothing.
        DropMenubar(framePtr);
        if (framePtr->qowin != NULL) {
            // The mask repeats the one built in CreateFrame, ActivateMask for toplevels included;
            // change the two together.
            Qo_DeleteEventHandler(framePtr->qowin,
                                  ExposureMask | StructureNotifyMask | FocusChangeMask |
                                      ((framePtr->mask & TOPLEVEL) ? ActivateMask : 0),
                                  FrameEventProc, (ClientData)framePtr);
            // Cleared before the command is deleted, because that deletion calls
            // FrameCmdDeletedProc, which would otherwise destroy the window again.
            framePtr->qowin = NULL;
            Kel_DeleteCommandFromToken(framePtr->interp, framePtr->widgetCmd);
        }
        // Both idle calls carry a pointer to the record, so they must be cancelled before it can
        // be freed.
        if (framePtr->flags & REDRAW_PENDING) {
            Kel_CancelIdleCall(DisplayFrame, (ClientData)framePtr);
        }
        Kel_CancelIdleCall(MapToplevelIdleProc, (ClientData)framePtr);
        // Freeing waits for matching Kel_Release calls, so a FrameWidgetCmd or MapToplevelIdleProc
        // still on the stack keeps a valid record.
        Kel_EventuallyFree((ClientData)framePtr, (Kel_FreeProc *)DestroyFrameRecord);
        break;
    default:
        break;
    }
}

// Handles deletion of the widget command, by a script or from the DestroyNotify branch. In the
// latter case qowin is already NULL and nothing is left to do.
void FrameCmdDeletedProc(ClientData clientData) {
    Frame *framePtr = (Frame *)clientData;
    Qo_Window qowin = framePtr->qowin;
    DropMenubar(framePtr);
    if (qowin != NULL) {
        // Cleared before the window is destroyed so that the resulting DestroyNotify does not
        // delete this command a second time. That event still cancels idle calls and releases the
        // record.
        framePtr->qowin = NULL;
        Qo_DestroyWindow(qowin);
    }
}

// Maps a new toplevel only after other idle work, such as pending geometry calculations, has
// finished, so it appears in its settled size.
void MapToplevelIdleProc(ClientData clientData) {
    Frame *framePtr = (Frame *)clientData;
    Kel_Preserve((ClientData)framePtr);
    while (Kel_DoOneEvent(KEL_IDLE_EVENTS | KEL_DONT_WAIT)) {
    }
    // The idle handlers just run may have destroyed the window; the Kel_Preserve above keeps the
    // record readable for this test.
    if (framePtr->qowin != NULL) {
        Qo_MapWindow(framePtr->qowin);
    }
    Kel_Release((ClientData)framePtr);
}

/* True when word is a prefix of option of at least minLength characters. */
bool IsPrefix(const char *word, size_t length, const char *option, size_t minLength) {
    // A word longer than the option fails too: "-classy" differs from "-class" at the seventh
    // character, where the option has its terminator.
    return length >= minLength && strncmp(word, option, length) == 0;
}

// Carries out cget and configure. The record stays preserved throughout, since configuring can run
// code that destroys the widget.
int FrameWidgetCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *options[] = {"cget", "configure", NULL};
    Frame *framePtr = (Frame *)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    Kel_Preserve((ClientData)framePtr);
    int result = KEL_OK;
    // A widget already being torn down accepts the call and does nothing.
    if (framePtr->qowin == NULL) {
        Kel_Release((ClientData)framePtr);
        return KEL_OK;
    }
    if (index == 0) {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "option");
            result = KEL_ERROR;
        } else {
            result = Qo_ConfigureValue(interp, framePtr->qowin, configSpecs, (char *)framePtr,
                                       Kel_GetString(objv[2]), framePtr->mask);
        }
    } else if (objc == 2) {
        result = Qo_ConfigureInfo(interp, framePtr->qowin, configSpecs, (char *)framePtr, NULL,
                                  framePtr->mask);
    } else if (objc == 3) {
        result = Qo_ConfigureInfo(interp, framePtr->qowin, configSpecs, (char *)framePtr,
                                  Kel_GetString(objv[2]), framePtr->mask);
    } else {
        // Checks the words before anything is applied, so a refused option leaves the whole widget
        // unchanged.
        for (int i = 2; i < objc; i++) {
            int length;
            const char *arg = Kel_GetStringFromObj(objv[i], &length);
            if (length < 2) {
                continue;
            }
            size_t len = (size_t)length;
            bool refused = false;
            // These shape the window at creation and cannot change later, and abbreviations count
            // as well: "-co" has 3 characters and matches "-container", while "-cur" matches
            // neither and goes through.
            if (arg[1] == 'c' && (IsPrefix(arg, len, "-class", 2) ||
                                  IsPrefix(arg, len, "-container", 3))) {
                refused = true;
            } else if (framePtr->mask & TOPLEVEL) {
                refused = (arg[1] == 'c' && IsPrefix(arg, len, "-colormap", 3)) ||
                          (arg[1] == 's' && IsPrefix(arg, len, "-screen", 2)) ||
                          (arg[1] == 'u' && IsPrefix(arg, len, "-use", 2)) ||
                          (arg[1] == 'v' && IsPrefix(arg, len, "-visual", 2));
            }
            if (refused) {
                Kel_AppendResult(interp, "can't modify ", arg, " option after widget is created",
                                 (char *)NULL);
                result = KEL_ERROR;
                break;
            }
        }
        if (result == KEL_OK) {
            // Skips the widget name and the subcommand, leaving option and value pairs.
            result = ConfigureFrame(interp, framePtr, objc - 2, objv + 2, QO_CONFIG_ARGV_ONLY);
        }
    }
    Kel_Release((ClientData)framePtr);
    return result;
}

/* The value of an option that must be known before the window exists: given, else from the
 * option database. */
const char *EarlyOption(Qo_Window qowin, const char *given, const char *name,
                        const char *className) {
    // An empty string counts as given, so an explicit empty -visual overrides a value in the
    // option database.
    if (given != NULL) {
        return given;
    }
    Qo_Uid value = Qo_GetOption(qowin, name, className);
    return value;
}

// Shared by the widget commands and QoCreateFrame. A NULL clientData asks for the application's
// main window and then requires appName; otherwise clientData is the window from which the path is
// resolved.
int CreateFrame(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[],
                int toplevel, const char *appName) {
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "pathName ?options?");
        return KEL_ERROR;
    }
    const char *className = NULL, *colormapName = NULL, *screenName = NULL;
    const char *visualName = NULL, *useOption = NULL;
    // Picks out early the options that window creation needs; ConfigureFrame parses the full list
    // later. The bound keeps objv[i + 1] valid: with objc 5 only the pair at 2 and 3 is read, and
    // the lone word at 4 is left to ConfigureFrame.
    for (int i = 2; i < objc - 1; i += 2) {
        int length;
        const char *arg = Kel_GetStringFromObj(objv[i], &length);
        if (length < 2) {
            continue;
        }
        size_t len = (size_t)length;
        char c = arg[1];
        if (c == 'c' && IsPrefix(arg, len, "-class", 3)) {
            className = Kel_GetString(objv[i + 1]);
        } else if (c == 'c' && IsPrefix(arg, len, "-colormap", 2)) {
            colormapName = Kel_GetString(objv[i + 1]);
        } else if (c == 's' && toplevel && IsPrefix(arg, len, "-screen", 2)) {
            screenName = Kel_GetString(objv[i + 1]);
        } else if (c == 'u' && toplevel && IsPrefix(arg, len, "-use", 2)) {
            useOption = Kel_GetString(objv[i + 1]);
        } else if (c == 'v' && IsPrefix(arg, len, "-visual", 2)) {
            visualName = Kel_GetString(objv[i + 1]);
        }
    }
    if (toplevel && screenName == NULL) {
        // A non-NULL screen name is what requests a toplevel below, so an unspecified screen
        // becomes an empty string.
        screenName = "";
    }
    Qo_Window qowin;
    if (clientData != NULL) {
        qowin = Qo_CreateWindowFromPath(interp, (Qo_Window)clientData, Kel_GetString(objv[1]),
                                        toplevel ? screenName : NULL);
    } else {
        if (appName == NULL) {
            Kel_Panic("QoCreateFrame didn't get application name");
        }
        qowin = QoCreateMainWindow(interp, screenName, appName);
    }
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    if (className == NULL) {
        // The class comes from the argument, then the option database, then a built-in name. It is
        // set before the remaining options are looked up.
        className = Qo_GetOption(qowin, "class", "Class");
        if (className == NULL) {
            className = toplevel ? "Toplevel" : "Frame";
        }
    }
    Qo_SetClass(qowin, className);
    useOption = EarlyOption(qowin, useOption, "use", "Use");
    if (useOption != NULL && useOption[0] != '\0') {
        if (QopUseWindow(interp, qowin, useOption) != KEL_OK) {
            // Up to the allocation of the record no handler is attached, so failures here destroy
            // the window directly and have no Frame to clean up.
            Qo_DestroyWindow(qowin);
            return KEL_ERROR;
        }
    }
    visualName = EarlyOption(qowin, visualName, "visual", "Visual");
    colormapName = EarlyOption(qowin, colormapName, "colormap", "Colormap");
    Colormap colormap = None;
    if (visualName != NULL && visualName[0] != '\0') {
        int depth;
        // A colormap is requested along with the visual only when none was named; a named one is
        // fetched separately below.
        bool wantColormap = colormapName == NULL || colormapName[0] == '\0';
        Visual *visual = Qo_GetVisual(interp, qowin, visualName, &depth,
                                      wantColormap ? &colormap : NULL);
        if (visual == NULL) {
            Qo_DestroyWindow(qowin);
            return KEL_ERROR;
        }
        Qo_SetWindowVisual(qowin, visual, depth, colormap);
    }
    if (colormapName != NULL && colormapName[0] != '\0') {
        colormap = Qo_GetColormap(interp, qowin, colormapName);
        if (colormap == None) {
            Qo_DestroyWindow(qowin);
            return KEL_ERROR;
        }
        Qo_SetWindowColormap(qowin, colormap);
    }
    if (toplevel) {
        // Initial size for a toplevel; ConfigureFrame replaces it if a width or height above 0 is
        // set.
        Qo_GeometryRequest(qowin, 200, 200);
    }
    Frame *framePtr = (Frame *)Kel_Alloc(sizeof(Frame));
    // ConfigureFrame reads menuName and the flags before they are first assigned, so the record
    // must start with NULL pointers and no flags.
    memset(framePtr, 0, sizeof(*framePtr));
    framePtr->qowin = qowin;
    framePtr->display = Qo_Display(qowin);
    framePtr->interp = interp;
    framePtr->mask = toplevel ? TOPLEVEL : FRAME;
    // From here the record owns the colormap, and DestroyFrameRecord releases it.
    framePtr->colormap = colormap;
    framePtr->widgetCmd = Kel_CreateObjCommand(interp, Qo_PathName(qowin), FrameWidgetCmd,
                                               (ClientData)framePtr, FrameCmdDeletedProc);
    QoSetClassProcs(qowin, &frameClassProcs, (ClientData)framePtr);
    unsigned long mask = ExposureMask | StructureNotifyMask | FocusChangeMask;
    if (toplevel) {
        mask |= ActivateMask;
    }
    // Attached before the options are applied, so that destroying the window after a failed
    // configure also cleans up the record and the command.
    Qo_CreateEventHandler(qowin, mask, FrameEventProc, (ClientData)framePtr);
    if (ConfigureFrame(interp, framePtr, objc - 2, objv + 2, 0) != KEL_OK) {
        goto error;
    }
    // Tested after ConfigureFrame because either option may come from the option database and not
    // from the arguments.
    if (framePtr->isContainer) {
        if (framePtr->useThis != NULL && framePtr->useThis[0] != '\0') {
            Kel_SetResult(interp,
                          (char *)"A window cannot have both the -use and the -container option set.",
                          KEL_STATIC);
            goto error;
        }
        QopMakeContainer(qowin);
    }
    if (toplevel) {
        // Deferred so that a script can fill and configure the toplevel before it appears.
        Kel_DoWhenIdle(MapToplevelIdleProc, (ClientData)framePtr);
    }
    Kel_SetResult(interp, Qo_PathName(qowin), KEL_VOLATILE);
    return KEL_OK;

error:
    if (framePtr->qowin != NULL) {
        // Destroying the window delivers DestroyNotify to FrameEventProc, which deletes the
        // command and releases the record, so nothing is freed here.
        Qo_DestroyWindow(framePtr->qowin);
    }
    return KEL_ERROR;
}

} // namespace

extern "C" {

// Passes no application name, so clientData must be an existing window.
int Qo_FrameObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    return CreateFrame(clientData, interp, objc, objv, 0, NULL);
}

int Qo_ToplevelObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                      Kel_Obj *const objv[]) {
    return CreateFrame(clientData, interp, objc, objv, 1, NULL);
}

// String-argument entry that, unlike the two commands above, can supply an application name and so
// create the main window.
int QoCreateFrame(ClientData clientData, Kel_Interp *interp, int argc, const char **argv,
                  int toplevel, const char *appName) {
    // One slot more than argc holds the closing NULL.
    Kel_Obj **objv = (Kel_Obj **)Kel_Alloc((unsigned)((argc + 1) * sizeof(Kel_Obj *)));
    for (int i = 0; i < argc; i++) {
        objv[i] = Kel_NewStringObj(argv[i], -1);
        // CreateFrame keeps plain pointers into these strings while it works, so each object is
        // held until it returns.
        Kel_IncrRefCount(objv[i]);
    }
    objv[argc] = NULL;
    int result = CreateFrame(clientData, interp, argc, objv, toplevel, appName);
    for (int i = 0; i < argc; i++) {
        Kel_DecrRefCount(objv[i]);
    }
    Kel_Free((char *)objv);
    return result;
}

void QoInstallFrameMenu(Qo_Window qowin) {
    QoWindow *winPtr = (QoWindow *)qowin;
    /* Toplevels that are not frame widgets (menus, the test harness's) carry no menubar. */
    if (winPtr->mainPtr != NULL && winPtr->classProcsPtr == &frameClassProcs) {
        Frame *framePtr = (Frame *)winPtr->instanceData;
        if (framePtr == NULL) {
            Kel_Panic("QoInstallFrameMenu couldn't get frame pointer");
        }
        // A frame without a menu passes NULL as the name.
        QopMenuNotifyToplevelCreate(framePtr->interp, framePtr->menuName);
    }
}

} // extern "C"
