/* Window records: creation and naming, the window tree, deferred geometry and attributes,
 * mapping, restacking and destruction, and the displays of a thread. */
#include "qoInt.h"
#include "qoMenu.h"
#include "qoBind.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps a QoWindow record for each widget window, separate from the native X window, which is made
// later by Qo_MakeWindowExist. Until then the setters store values and dirty bits in the record;
// afterwards they store the value and also call Xlib. Records hang in parent and child lists,
// where a later sibling is stacked higher, and are found by path in the application's nameTable
// and by X id in the display's winTable. Displays and applications are listed per thread.
// Qo_DestroyWindow undoes these links, children first, and drops the application record with its
// last window.
Kel_ThreadDataKey threadDataKey;

// Position 0,0, size 1x1, no border, no sibling. The size starts at 1 because X rejects a window
// of zero width or height.
const XWindowChanges defaultChanges = {0, 0, 1, 1, 0, None, Above};

// Starting attribute values for a new record. They reach the X server only as far as dirtyAtts
// marks them or a later setter passes them on.
XSetWindowAttributes DefaultAttributes() {
    XSetWindowAttributes atts;
    memset(&atts, 0, sizeof(atts));
    atts.background_pixmap = None;
    // X can copy the border from the parent only when both windows have the same depth, which is
    // why CreateTopLevelWindow and Qo_SetWindowVisual mark a border pixel instead.
    atts.border_pixmap = CopyFromParent;
    atts.bit_gravity = NorthWestGravity;
    atts.win_gravity = NorthWestGravity;
    atts.backing_store = NotUseful;
    atts.backing_planes = ~0UL;
    atts.save_under = False;
    // StructureNotifyMask is absent, so by default the server does not report map, unmap,
    // configure or destroy. This code builds those events itself and passes them to
    // Qo_HandleEvent.
    atts.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                      EnterWindowMask | LeaveWindowMask | PointerMotionMask | ExposureMask |
                      VisibilityChangeMask | PropertyChangeMask | ColormapChangeMask;
    atts.override_redirect = False;
    atts.cursor = None;
    return atts;
}

// Tears down the calling thread's state: applications first, because destroying windows still
// needs the display connections, then the displays.
void DeleteWindowsExitProc(ClientData) {
    QoThreadData *tsdPtr = QoGetThreadData();
    tsdPtr->exiting = 1;
    while (tsdPtr->mainWindowList != NULL) {
        Kel_Interp *interp = tsdPtr->mainWindowList->interp;
        // Destroying the main window may lead to the interpreter being deleted, so it is held
        // until Qo_DestroyWindow has returned.
        Kel_Preserve((ClientData)interp);
        // Qo_DestroyWindow takes the application out of mainWindowList near its start, and that is
        // what lets this loop end.
        Qo_DestroyWindow((Qo_Window)tsdPtr->mainWindowList->winPtr);
        Kel_Release((ClientData)interp);
    }
    /* The process is ending: the displays go with it, so their memory is given back. */
    while (tsdPtr->displayList != NULL) {
        QoDisplay *dispPtr = tsdPtr->displayList;
        // The head moves on before the record is freed, so the list does not point at a display
        // that is being torn down.
        tsdPtr->displayList = dispPtr->nextPtr;
        QoDisplayFree(dispPtr);
    }
    QoOS2WindowMapFree();
    // Clearing the record also resets initialized and the list heads, so a second run of this
    // handler in the same thread finds both lists empty.
    memset(tsdPtr, 0, sizeof(*tsdPtr));
}

/* The display record of a screen name, opened on first use. */
QoDisplay *GetScreen(Kel_Interp *interp, const char *screenName, int *screenPtr) {
    screenName = QoGetDefaultScreenName(interp, screenName);
    if (screenName == NULL) {
        Kel_SetResult(interp, (char *)"no display name and no $DISPLAY environment variable",
                      KEL_STATIC);
        return NULL;
    }
    size_t length = strlen(screenName);
    int screenId = 0;
    const char *p = screenName + length - 1;
    // Steps back over trailing digits; p ends on the last character that is not a digit, or before
    // the start if there is none.
    while (p >= screenName && isdigit((unsigned char)*p)) {
        p--;
    }
    // The suffix counts as a screen number only if a dot precedes it and at least one digit
    // follows. For "host:0.1" p stops at index 6, so length becomes 6 and atoi reads "1".
    if (p >= screenName && p < screenName + length - 1 && *p == '.') {
        length = (size_t)(p - screenName);
        screenId = atoi(p + 1);
    }
    QoThreadData *tsdPtr = QoGetThreadData();
    QoDisplay *dispPtr;
    for (dispPtr = tsdPtr->displayList; dispPtr != NULL; dispPtr = dispPtr->nextPtr) {
        // The stored name must end exactly at length; otherwise a search for "host:1" would also
        // match a display named "host:10".
        if (strncmp(dispPtr->name, screenName, length) == 0 && dispPtr->name[length] == '\0') {
            break;
        }
    }
    if (dispPtr == NULL) {
        // The display part needs its own terminated copy, since screenName may continue with the
        // screen suffix.
        char *displayName = (char *)Kel_Alloc((int)length + 1);
        memcpy(displayName, screenName, length);
        displayName[length] = '\0';
        dispPtr = QopOpenDisplay(displayName);
        if (dispPtr == NULL) {
            Kel_AppendResult(interp, "couldn't connect to display \"", displayName, "\"",
                             (char *)NULL);
            Kel_Free(displayName);
            return NULL;
        }
        // QoDisplayInit makes its own copy of the name, so the temporary one can be freed right
        // after.
        QoDisplayInit(dispPtr, displayName);
        Kel_Free(displayName);
        dispPtr->nextPtr = tsdPtr->displayList;
        tsdPtr->displayList = dispPtr;
    }
    // Checked for reused and newly opened displays alike. A display opened just above stays in the
    // list even if the screen number is refused.
    if (screenId >= ScreenCount(dispPtr->display)) {
        char buf[64];
        snprintf(buf, sizeof(buf), "bad screen number \"%d\"", screenId);
        Kel_SetResult(interp, buf, KEL_VOLATILE);
        return NULL;
    }
    *screenPtr = screenId;
    return dispPtr;
}

// Links the new window into its parent as the topmost child and registers its path. Linking and
// counting come before the checks, so that on KEL_ERROR the caller can pass the half-made window
// to Qo_DestroyWindow, which undoes both. Its pathName is then still NULL, which tells
// Qo_DestroyWindow to skip DestroyNotify and the name table.
int NameWindow(Kel_Interp *interp, QoWindow *winPtr, QoWindow *parentPtr, const char *name) {
    winPtr->parentPtr = parentPtr;
    if (parentPtr->childList == NULL) {
        parentPtr->childList = winPtr;
    } else {
        parentPtr->lastChildPtr->nextPtr = winPtr;
    }
    parentPtr->lastChildPtr = winPtr;
    winPtr->mainPtr = parentPtr->mainPtr;
    // Each window of the application holds one reference on the QoMainInfo; Qo_DestroyWindow gives
    // it back.
    winPtr->mainPtr->refCount++;
    winPtr->nameUid = Qo_GetUid(name);
    if (isupper((unsigned char)name[0])) {
        Kel_AppendResult(interp, "window name starts with an upper-case letter: \"", name, "\"",
                         (char *)NULL);
        return KEL_ERROR;
    }
    Kel_DString path;
    Kel_DStringInit(&path);
    const char *parentPath = parentPtr->pathName;
    // The main window's path is "." and must not be doubled: child "a" of "." becomes ".a", while
    // child "b" of ".a" becomes ".a.b".
    if (!(parentPath[0] == '.' && parentPath[1] == '\0')) {
        Kel_DStringAppend(&path, parentPath, -1);
    }
    Kel_DStringAppend(&path, ".", 1);
    Kel_DStringAppend(&path, name, -1);
    int isNew;
    Kel_HashEntry *hPtr =
        Kel_CreateHashEntry(&parentPtr->mainPtr->nameTable, Kel_DStringValue(&path), &isNew);
    Kel_DStringFree(&path);
    // The entry belongs to the window that already has this path, so its value is left as it was.
    if (!isNew) {
        Kel_AppendResult(interp, "window name \"", name, "\" already exists in parent",
                         (char *)NULL);
        return KEL_ERROR;
    }
    Kel_SetHashValue(hPtr, winPtr);
    // pathName points at the key held by the table entry, not at memory of its own. It is valid
    // only while the entry exists, so Qo_DestroyWindow clears it on deleting the entry.
    winPtr->pathName = Kel_GetHashKey(&parentPtr->mainPtr->nameTable, hPtr);
    return KEL_OK;
}

// Takes the window out of its parent's child list and keeps lastChildPtr right. The window's own
// parentPtr and nextPtr stay as they were, so a caller that reinserts it must set nextPtr again.
void UnlinkWindow(QoWindow *winPtr) {
    QoWindow *parentPtr = winPtr->parentPtr;
    if (parentPtr == NULL) {
        return;
    }
    QoWindow *prevPtr = parentPtr->childList;
    if (prevPtr == winPtr) {
        parentPtr->childList = winPtr->nextPtr;
        if (winPtr->nextPtr == NULL) {
            parentPtr->lastChildPtr = NULL;
        }
        return;
    }
    while (prevPtr != NULL && prevPtr->nextPtr != winPtr) {
        prevPtr = prevPtr->nextPtr;
    }
    // A window with a parent must be in that parent's list; not finding it means the tree is
    // corrupt.
    if (prevPtr == NULL) {
        Kel_Panic("UnlinkWindow couldn't find child in parent");
        return;
    }
    prevPtr->nextPtr = winPtr->nextPtr;
    if (winPtr->nextPtr == NULL) {
        parentPtr->lastChildPtr = prevPtr;
    }
}

/* Restacks an existing native window just below its first later sibling that has one. */
void RestackNative(QoWindow *winPtr, bool aboveIfNone) {
    QoWindow *sibPtr;
    for (sibPtr = winPtr->nextPtr; sibPtr != NULL; sibPtr = sibPtr->nextPtr) {
        if (sibPtr->window != None && !(sibPtr->flags & (QO_TOP_LEVEL | QO_WIN_REPARENTED))) {
            break;
        }
    }
    XWindowChanges changes;
    if (sibPtr != NULL) {
        changes.sibling = sibPtr->window;
        changes.stack_mode = Below;
        XConfigureWindow(winPtr->display, winPtr->window, CWSibling | CWStackMode, &changes);
    } else if (aboveIfNone) {
        changes.stack_mode = Above;
        XConfigureWindow(winPtr->display, winPtr->window, CWStackMode, &changes);
    }
}

// Builds a MapNotify or UnmapNotify and hands it directly to Qo_HandleEvent, so its handlers have
// run by the time this returns.
void SendStructureEvent(QoWindow *winPtr, int type) {
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.type = type;
    event.xany.serial = winPtr->display->request;
    event.xany.send_event = False;
    event.xany.display = winPtr->display;
    // XMapEvent and XUnmapEvent place their event and window fields alike, so filling them through
    // xmap serves both types.
    event.xmap.event = winPtr->window;
    event.xmap.window = winPtr->window;
    if (type == MapNotify) {
        event.xmap.override_redirect = winPtr->atts.override_redirect;
    } else if (type == UnmapNotify) {
        event.xunmap.from_configure = False;
    }
    Qo_HandleEvent(&event);
}

// Reports new geometry at once if the native window exists. Otherwise it records the changed
// fields and sets one flag, so a move followed by a resize before creation yields a single
// ConfigureNotify with the final values.
void ConfigureChanged(QoWindow *winPtr, unsigned int dirty) {
    if (winPtr->window != None) {
        QoDoConfigureNotify(winPtr);
    } else {
        winPtr->dirtyChanges |= dirty;
        winPtr->flags |= QO_NEED_CONFIG_NOTIFY;
    }
}

// Makes a top-level record, either the main window (parent NULL) or a named child. For the main
// window the name is not used here: QoCreateMainWindow registers its path once the application
// record exists.
Qo_Window CreateTopLevelWindow(Kel_Interp *interp, Qo_Window parent, const char *name,
                               const char *screenName) {
    QoThreadData *tsdPtr = QoGetThreadData();
    // The thread's record starts out zeroed, so this block runs on the first top-level window of a
    // thread, before any display is opened for it here.
    if (!tsdPtr->initialized) {
        tsdPtr->initialized = 1;
        QoImageThreadInit();
        Kel_CreateExitHandler(DeleteWindowsExitProc, NULL);
        /* A thread that ends before the process gives back its own displays and windows
         * (its applications may be gone already: the frame widget destroys "." with its
         * interpreter). */
        Kel_CreateThreadExitHandler(DeleteWindowsExitProc, NULL);
    }
    QoWindow *parentPtr = (QoWindow *)parent;
    QoDisplay *dispPtr;
    int screenId;
    // An empty screen name means the parent's own display and screen; anything else is looked up,
    // and opened if necessary, by GetScreen.
    if (parentPtr != NULL && screenName != NULL && screenName[0] == '\0') {
        dispPtr = parentPtr->dispPtr;
        screenId = parentPtr->screenNum;
    } else {
        dispPtr = GetScreen(interp, screenName, &screenId);
        if (dispPtr == NULL) {
            return NULL;
        }
    }
    QoWindow *winPtr = QoAllocWindow(dispPtr, screenId, parentPtr);
    // A top-level's native parent is the root window, whose depth may differ. An explicit border
    // pixel avoids the BadMatch error X gives when a border pixmap is copied across depths.
    winPtr->dirtyAtts |= CWBorderPixel;
    winPtr->flags |= QO_TOP_LEVEL;
    if (parentPtr != NULL) {
        if (NameWindow(interp, winPtr, parentPtr, name) != KEL_OK) {
            Qo_DestroyWindow((Qo_Window)winPtr);
            return NULL;
        }
    }
    QoWmNewWindow(winPtr);
    return (Qo_Window)winPtr;
}

} // namespace

extern "C" {

// Each thread gets its own record, so display and application lists are not shared between
// threads.
QoThreadData *QoGetThreadData(void) {
    return (QoThreadData *)Kel_GetThreadData(&threadDataKey, sizeof(QoThreadData));
}

QoDisplay *QoGetDisplayList(void) { return QoGetThreadData()->displayList; }
QoMainInfo *QoGetMainInfoList(void) { return QoGetThreadData()->mainWindowList; }

// Searches the calling thread's displays only; a connection opened by another thread gives NULL.
QoDisplay *QoGetDisplay(Display *display) {
    for (QoDisplay *dispPtr = QoGetThreadData()->displayList; dispPtr != NULL;
         dispPtr = dispPtr->nextPtr) {
        if (dispPtr->display == display) {
            return dispPtr;
        }
    }
    return NULL;
}

// Sets the starting state of a newly opened display and stores a private copy of its name. The
// window table is keyed by the X window id itself, hence one-word keys.
void QoDisplayInit(QoDisplay *dispPtr, const char *screenName) {
    size_t length = strlen(screenName);
    dispPtr->name = (char *)Kel_Alloc((int)length + 1);
    memcpy(dispPtr->name, screenName, length + 1);
    dispPtr->lastEventTime = CurrentTime;
    // Marks the modifier data as not yet worked out; the masks and key code list below are empty
    // until then.
    dispPtr->bindInfoStale = 1;
    dispPtr->modeModMask = 0;
    dispPtr->metaModMask = 0;
    dispPtr->altModMask = 0;
    dispPtr->numModKeyCodes = 0;
    dispPtr->modKeyCodes = NULL;
    dispPtr->errorPtr = NULL;
    dispPtr->deleteCount = 0;
    dispPtr->delayedMotionPtr = NULL;
    dispPtr->mouseButtonState = 0;
    dispPtr->atomInit = 0;
    dispPtr->geomInit = 0;
    dispPtr->destroyCount = 0;
    dispPtr->lastDestroyRequest = 0;
    dispPtr->refCount = 0;
    dispPtr->warpInProgress = 0;
    dispPtr->useInputMethods = 0;
    Kel_InitHashTable(&dispPtr->winTable, KEL_ONE_WORD_KEYS);
}

void QoDisplayFree(QoDisplay *dispPtr) {
    QoClipDisplayFree(dispPtr);
    // atomInit and geomInit start at 0, so these tables are deleted only if something set them up.
    // Deleting one that was not initialised would work on meaningless contents.
    if (dispPtr->atomInit) {
        Kel_DeleteHashTable(&dispPtr->nameTable);
        Kel_DeleteHashTable(&dispPtr->atomTable);
    }
    if (dispPtr->geomInit) {
        Kel_DeleteHashTable(&dispPtr->maintainHashTable);
    }
    if (dispPtr->packInit) {
        Kel_DeleteHashTable(&dispPtr->packerHashTable);
    }
    if (dispPtr->placeInit) {
        Kel_DeleteHashTable(&dispPtr->placeMasterTable);
        Kel_DeleteHashTable(&dispPtr->placeSlaveTable);
    }
    if (dispPtr->gridInit) {
        Kel_DeleteHashTable(&dispPtr->gridHashTable);
    }
    Kel_DeleteHashTable(&dispPtr->winTable);
    if (dispPtr->modKeyCodes != NULL) {
        Kel_Free((char *)dispPtr->modKeyCodes);
        dispPtr->modKeyCodes = NULL;
    }
    while (dispPtr->errorPtr != NULL) {
        QoErrorHandler *errorPtr = dispPtr->errorPtr;
        // The next handler is read before its predecessor is freed.
        dispPtr->errorPtr = errorPtr->nextPtr;
        Kel_Free((char *)errorPtr);
    }
    if (dispPtr->delayedMotionPtr != NULL) {
        Kel_Free((char *)dispPtr->delayedMotionPtr);
        dispPtr->delayedMotionPtr = NULL;
    }
    QoColorDisplayFree(dispPtr);
    QoCursorCacheFree(dispPtr);
    QoBitmapCacheFree(dispPtr);
    QoGCCacheFree(dispPtr);
    // Closing the connection comes last, because the cleanup calls above still work on this
    // display.
    QopCloseDisplay(dispPtr);
}

// Returns a zeroed record with defaults filled in. It makes no native window and does not link the
// record anywhere: parentPtr is used only as a source of visual settings, and NameWindow does the
// linking.
QoWindow *QoAllocWindow(QoDisplay *dispPtr, int screenNum, QoWindow *parentPtr) {
    QoWindow *winPtr = (QoWindow *)Kel_Alloc(sizeof(QoWindow));
    memset(winPtr, 0, sizeof(*winPtr));
    winPtr->display = dispPtr->display;
    winPtr->dispPtr = dispPtr;
    winPtr->screenNum = screenNum;
    Screen *screen = ScreenOfDisplay(dispPtr->display, screenNum);
    winPtr->changes = defaultChanges;
    // The full starting geometry counts as pending, as no native window has received it yet.
    winPtr->dirtyChanges = CWX | CWY | CWWidth | CWHeight | CWBorderWidth;
    winPtr->atts = DefaultAttributes();
    winPtr->dirtyAtts = CWEventMask | CWColormap | CWBitGravity;
    // Visual, depth and colormap belong to one screen, so they are inherited only from a parent on
    // the same display and screen. Otherwise the screen's defaults apply.
    if (parentPtr != NULL && parentPtr->display == winPtr->display &&
        parentPtr->screenNum == winPtr->screenNum) {
        winPtr->visual = parentPtr->visual;
        winPtr->depth = parentPtr->depth;
        winPtr->atts.colormap = parentPtr->atts.colormap;
    } else {
        winPtr->visual = DefaultVisualOfScreen(screen);
        winPtr->depth = DefaultDepthOfScreen(screen);
        winPtr->atts.colormap = DefaultColormapOfScreen(screen);
    }
    winPtr->optionLevel = -1;
    winPtr->reqWidth = 1;
    winPtr->reqHeight = 1;
    return winPtr;
}

// Creates the "." window and the application record that its descendants share, then installs the
// commands and version variables. Returns NULL with a message in interp if the display or screen
// cannot be used; nothing has been added to the application list by then.
Qo_Window QoCreateMainWindow(Kel_Interp *interp, const char *screenName, const char *baseName) {
    Qo_Window qowin = CreateTopLevelWindow(interp, NULL, baseName, screenName);
    if (qowin == NULL) {
        return NULL;
    }
    QoWindow *winPtr = (QoWindow *)qowin;
    QoMainInfo *mainPtr = (QoMainInfo *)Kel_Alloc(sizeof(QoMainInfo));
    memset(mainPtr, 0, sizeof(*mainPtr));
    // This first reference stands for the main window itself, which does not go through
    // NameWindow.
    mainPtr->refCount = 1;
    mainPtr->winPtr = winPtr;
    mainPtr->interp = interp;
    Kel_InitHashTable(&mainPtr->nameTable, KEL_STRING_KEYS);
    QoEventInit();
    QoBindInit(mainPtr);
    QoFontPkgInit(mainPtr);
    Kel_InitHashTable(&mainPtr->imageTable, KEL_STRING_KEYS);
    mainPtr->strictMotif = 0;
    if (Kel_LinkVar(interp, "qo_strictMotif", (char *)&mainPtr->strictMotif,
                    KEL_LINK_BOOLEAN) != KEL_OK) {
        // A failed link is tolerated: the message is dropped, and the main window is still
        // created.
        Kel_ResetResult(interp);
    }
    QoThreadData *tsdPtr = QoGetThreadData();
    mainPtr->nextPtr = tsdPtr->mainWindowList;
    tsdPtr->mainWindowList = mainPtr;
    // NameWindow reads the application record from the parent, so this must be set before a child
    // can be created.
    winPtr->mainPtr = mainPtr;
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&mainPtr->nameTable, ".", &isNew);
    Kel_SetHashValue(hPtr, winPtr);
    winPtr->pathName = Kel_GetHashKey(&mainPtr->nameTable, hPtr);
    // Counts applications on the display; Qo_DestroyWindow lowers it when the main window goes.
    winPtr->dispPtr->refCount++;
    // The window takes the name that Qo_SetAppName returns, rather than baseName as it was passed
    // in.
    winPtr->nameUid = Qo_GetUid(Qo_SetAppName(qowin, baseName));
    QoCreateBuiltinCommands(interp, qowin);
    QoCreateMenuCmd(interp);
    Kel_SetVar(interp, "qo_patchLevel", QO_PATCH_LEVEL, KEL_GLOBAL_ONLY);
    Kel_SetVar(interp, "qo_version", QO_VERSION, KEL_GLOBAL_ONLY);
    tsdPtr->numMainWindows++;
    return qowin;
}

// A NULL screenName makes an ordinary child inside the parent, which must then not be NULL. A name
// that is not NULL, even an empty one, makes a top-level window.
Qo_Window Qo_CreateWindow(Kel_Interp *interp, Qo_Window parent, const char *name,
                          const char *screenName) {
    QoWindow *parentPtr = (QoWindow *)parent;
    // Qo_DestroyWindow works through the child list after setting this flag, so a child added
    // later could be left without a parent.
    if (parentPtr != NULL && (parentPtr->flags & QO_ALREADY_DEAD)) {
        Kel_AppendResult(interp, "can't create window: parent has been destroyed", (char *)NULL);
        return NULL;
    }
    if (parentPtr != NULL && (parentPtr->flags & QO_CONTAINER)) {
        Kel_AppendResult(interp, "can't create window: its parent has -container = yes",
                         (char *)NULL);
        return NULL;
    }
    if (screenName == NULL) {
        QoWindow *winPtr =
            QoAllocWindow(parentPtr->dispPtr, parentPtr->screenNum, parentPtr);
        if (NameWindow(interp, winPtr, parentPtr, name) != KEL_OK) {
            Qo_DestroyWindow((Qo_Window)winPtr);
            return NULL;
        }
        return (Qo_Window)winPtr;
    }
    return CreateTopLevelWindow(interp, parent, name, screenName);
}

// Splits the path at its last dot: ".a.b" gives parent ".a" and name "b". For ".a" the parent part
// is empty and stands for the main window ".". The parent must exist already; missing ancestors
// are not created.
Qo_Window Qo_CreateWindowFromPath(Kel_Interp *interp, Qo_Window qowin, const char *pathName,
                                  const char *screenName) {
    const char *p = strrchr(pathName, '.');
    if (p == NULL) {
        Kel_AppendResult(interp, "bad window path name \"", pathName, "\"", (char *)NULL);
        return NULL;
    }
    size_t numChars = (size_t)(p - pathName);
    Kel_DString parentPath;
    Kel_DStringInit(&parentPath);
    if (numChars == 0) {
        Kel_DStringAppend(&parentPath, ".", 1);
    } else {
        Kel_DStringAppend(&parentPath, pathName, (int)numChars);
    }
    Qo_Window parent = Qo_NameToWindow(interp, Kel_DStringValue(&parentPath), qowin);
    Kel_DStringFree(&parentPath);
    if (parent == NULL) {
        return NULL;
    }
    return Qo_CreateWindow(interp, parent, p + 1, screenName);
}

// qowin may be any window of the application, since they share one nameTable. With a NULL interp
// the lookup fails silently, which suits callers that only test for existence.
Qo_Window Qo_NameToWindow(Kel_Interp *interp, const char *pathName, Qo_Window qowin) {
    if (qowin == NULL) {
        if (interp != NULL) {
            Kel_SetResult(interp, (char *)"NULL main window", KEL_STATIC);
        }
        return NULL;
    }
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&((QoWindow *)qowin)->mainPtr->nameTable, pathName);
    if (hPtr == NULL) {
        if (interp != NULL) {
            Kel_AppendResult(interp, "bad window path name \"", pathName, "\"", (char *)NULL);
        }
        return NULL;
    }
    return (Qo_Window)Kel_GetHashValue(hPtr);
}

Qo_Window Qo_IdToWindow(Display *display, Window window) {
    QoDisplay *dispPtr = QoGetDisplay(display);
    if (dispPtr == NULL) {
        return NULL;
    }
    // Only windows that have a native counterpart are in winTable; Qo_MakeWindowExist adds them
    // and Qo_DestroyWindow removes them.
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&dispPtr->winTable, (char *)window);
    return hPtr ? (Qo_Window)Kel_GetHashValue(hPtr) : NULL;
}

const char *Qo_DisplayName(Qo_Window qowin) { return ((QoWindow *)qowin)->dispPtr->name; }

// Finds the interpreter's application in this thread. An application whose main window is being
// destroyed has already left the list and is not found.
Qo_Window Qo_MainWindow(Kel_Interp *interp) {
    for (QoMainInfo *mainPtr = QoGetThreadData()->mainWindowList; mainPtr != NULL;
         mainPtr = mainPtr->nextPtr) {
        if (mainPtr->interp == interp) {
            return (Qo_Window)mainPtr->winPtr;
        }
    }
    Kel_SetResult(interp, (char *)"this isn't a Qo application", KEL_STATIC);
    return NULL;
}

// strictMotif is linked to the script variable qo_strictMotif, so this reads the value scripts
// have set.
int Qo_StrictMotif(Qo_Window qowin) { return ((QoWindow *)qowin)->mainPtr->strictMotif; }

int Qo_GetNumMainWindows(void) { return QoGetThreadData()->numMainWindows; }

// Creates the native window on demand, ancestors first up to the nearest top-level, and registers
// its id. Does nothing if it exists. It may deliver a ConfigureNotify before returning, and the
// handlers of that event can destroy the window.
void Qo_MakeWindowExist(Qo_Window qowin) {
    QoWindow *winPtr = (QoWindow *)qowin;
    if (winPtr->window != None) {
        return;
    }
    Window parent;
    // A top-level hangs from the root window natively, although its record has a parent in the
    // tree.
    if (winPtr->parentPtr == NULL || (winPtr->flags & QO_TOP_LEVEL)) {
        parent = XRootWindow(winPtr->display, winPtr->screenNum);
    } else {
        if (winPtr->parentPtr->window == None) {
            Qo_MakeWindowExist((Qo_Window)winPtr->parentPtr);
        }
        parent = winPtr->parentPtr->window;
    }
    // A widget class may supply its own creation procedure; it receives the instanceData stored by
    // QoSetClassProcs.
    if (winPtr->classProcsPtr != NULL && winPtr->classProcsPtr->createProc != NULL) {
        winPtr->window = winPtr->classProcsPtr->createProc(qowin, parent, winPtr->instanceData);
    } else {
        winPtr->window = QopMakeWindow(qowin, parent);
    }
    int isNew;
    Kel_HashEntry *hPtr =
        Kel_CreateHashEntry(&winPtr->dispPtr->winTable, (char *)winPtr->window, &isNew);
    Kel_SetHashValue(hPtr, winPtr);
    // Nothing is pending from here on: with window set, the setters call Xlib directly.
    winPtr->dirtyAtts = 0;
    winPtr->dirtyChanges = 0;
    if (!(winPtr->flags & QO_TOP_LEVEL)) {
        // X puts a new window on top of its siblings, so it has to move only if a later sibling
        // already exists natively. No raise is needed otherwise, hence false.
        RestackNative(winPtr, false);
        // A colormap that differs from the parent's must be announced to the window manager. The
        // flag makes Qo_DestroyWindow withdraw it again.
        if (winPtr->parentPtr != NULL && winPtr->atts.colormap != winPtr->parentPtr->atts.colormap) {
            QoWmAddToColormapWindows(winPtr);
            winPtr->flags |= QO_WM_COLORMAP_WINDOW;
        }
    }
    // Delivers the geometry change that ConfigureChanged postponed. Dead windows are left out
    // because Qo_DestroyWindow calls this function just to get an id for its DestroyNotify.
    if ((winPtr->flags & QO_NEED_CONFIG_NOTIFY) && !(winPtr->flags & QO_ALREADY_DEAD)) {
        winPtr->flags &= ~QO_NEED_CONFIG_NOTIFY;
        QoDoConfigureNotify(winPtr);
    }
}

void Qo_MapWindow(Qo_Window qowin) {
    QoWindow *winPtr = (QoWindow *)qowin;
    if (winPtr->flags & QO_MAPPED) {
        return;
    }
    if (winPtr->window == None) {
        /* Making the window exist delivers its pending ConfigureNotify, whose handlers may
         * destroy it: then there is nothing left to map. */
        Kel_Preserve((ClientData)winPtr);
        // The hold keeps the record's memory readable, so the dead flag can still be tested after
        // handlers have destroyed the window.
        Qo_MakeWindowExist(qowin);
        bool dead = (winPtr->flags & QO_ALREADY_DEAD) != 0;
        Kel_Release((ClientData)winPtr);
        if (dead) {
            return;
        }
    }
    // Top-levels are handed to the window manager code; this function neither sets QO_MAPPED nor
    // sends the event for them.
    if (winPtr->flags & QO_TOP_LEVEL) {
        QoWmMapWindow(winPtr);
        return;
    }
    // The flag is set before the event goes out, so a handler already sees the window as mapped
    // and a nested Qo_MapWindow returns at once.
    winPtr->flags |= QO_MAPPED;
    XMapWindow(winPtr->display, winPtr->window);
    SendStructureEvent(winPtr, MapNotify);
}

void Qo_UnmapWindow(Qo_Window qowin) {
    QoWindow *winPtr = (QoWindow *)qowin;
    // A dying window is left alone; its native window goes away with Qo_DestroyWindow.
    if (!(winPtr->flags & QO_MAPPED) || (winPtr->flags & QO_ALREADY_DEAD)) {
        return;
    }
    if (winPtr->flags & QO_TOP_LEVEL) {
        QoWmUnmapWindow(winPtr);
        return;
    }
    winPtr->flags &= ~QO_MAPPED;
    XUnmapWindow(winPtr->display, winPtr->window);
    SendStructureEvent(winPtr, UnmapNotify);
}

// Copies the fields named in valueMask into the record, then applies them. The record is updated
// before ConfigureChanged because the event it sends takes its geometry from there.
void Qo_ConfigureWindow(Qo_Window qowin, unsigned int valueMask, XWindowChanges *valuePtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    if (valueMask & CWX) winPtr->changes.x = valuePtr->x;
    if (valueMask & CWY) winPtr->changes.y = valuePtr->y;
    if (valueMask & CWWidth) winPtr->changes.width = valuePtr->width;
    if (valueMask & CWHeight) winPtr->changes.height = valuePtr->height;
    if (valueMask & CWBorderWidth) winPtr->changes.border_width = valuePtr->border_width;
    // Stacking must go through Qo_RestackWindow, which keeps the child list in step with the
    // native order.
    if (valueMask & (CWSibling | CWStackMode)) {
        Kel_Panic("Can't set sibling or stack mode from Qo_ConfigureWindow.");
    }
    if (winPtr->window != None) {
        XConfigureWindow(winPtr->display, winPtr->window, valueMask, valuePtr);
    }
    ConfigureChanged(winPtr, valueMask);
}

void Qo_MoveWindow(Qo_Window qowin, int x, int y) {
    QoWindow *winPtr = (QoWindow *)qowin;
    winPtr->changes.x = x;
    winPtr->changes.y = y;
    if (winPtr->window != None) {
        XMoveWindow(winPtr->display, winPtr->window, x, y);
    }
    ConfigureChanged(winPtr, CWX | CWY);
}

void Qo_ResizeWindow(Qo_Window qowin, int width, int height) {
    QoWindow *winPtr = (QoWindow *)qowin;
    winPtr->changes.width = width;
    winPtr->changes.height = height;
    if (winPtr->window != None) {
        XResizeWindow(winPtr->display, winPtr->window, (unsigned)width, (unsigned)height);
    }
    ConfigureChanged(winPtr, CWWidth | CWHeight);
}

void Qo_MoveResizeWindow(Qo_Window qowin, int x, int y, int width, int height) {
    QoWindow *winPtr = (QoWindow *)qowin;
    winPtr->changes.x = x;
    winPtr->changes.y = y;
    winPtr->changes.width = width;
    winPtr->changes.height = height;
    if (winPtr->window != None) {
        XMoveResizeWindow(winPtr->display, winPtr->window, x, y, (unsigned)width,
                          (unsigned)height);
    }
    ConfigureChanged(winPtr, CWX | CWY | CWWidth | CWHeight);
}

void Qo_SetWindowBorderWidth(Qo_Window qowin, int width) {
    QoWindow *winPtr = (QoWindow *)qowin;
    winPtr->changes.border_width = width;
    if (winPtr->window != None) {
        XSetWindowBorderWidth(winPtr->display, winPtr->window, (unsigned)width);
    }
    ConfigureChanged(winPtr, CWBorderWidth);
}

// Stores the masked fields first, so the record holds the requested values whether or not the
// native window exists. Without one, the mask is added to dirtyAtts.
void Qo_ChangeWindowAttributes(Qo_Window qowin, unsigned long valueMask,
                               XSetWindowAttributes *attsPtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    if (valueMask & CWBackPixmap) winPtr->atts.background_pixmap = attsPtr->background_pixmap;
    if (valueMask & CWBackPixel) winPtr->atts.background_pixel = attsPtr->background_pixel;
    if (valueMask & CWBorderPixmap) winPtr->atts.border_pixmap = attsPtr->border_pixmap;
    if (valueMask & CWBorderPixel) winPtr->atts.border_pixel = attsPtr->border_pixel;
    if (valueMask & CWBitGravity) winPtr->atts.bit_gravity = attsPtr->bit_gravity;
    if (valueMask & CWWinGravity) winPtr->atts.win_gravity = attsPtr->win_gravity;
    if (valueMask & CWBackingStore) winPtr->atts.backing_store = attsPtr->backing_store;
    if (valueMask & CWBackingPlanes) winPtr->atts.backing_planes = attsPtr->backing_planes;
    if (valueMask & CWBackingPixel) winPtr->atts.backing_pixel = attsPtr->backing_pixel;
    if (valueMask & CWOverrideRedirect) {
        winPtr->atts.override_redirect = attsPtr->override_redirect;
    }
    if (valueMask & CWSaveUnder) winPtr->atts.save_under = attsPtr->save_under;
    if (valueMask & CWEventMask) winPtr->atts.event_mask = attsPtr->event_mask;
    if (valueMask & CWDontPropagate) {
        winPtr->atts.do_not_propagate_mask = attsPtr->do_not_propagate_mask;
    }
    if (valueMask & CWColormap) winPtr->atts.colormap = attsPtr->colormap;
    if (valueMask & CWCursor) winPtr->atts.cursor = attsPtr->cursor;
    if (winPtr->window != None) {
        XChangeWindowAttributes(winPtr->display, winPtr->window, valueMask, attsPtr);
    } else {
        winPtr->dirtyAtts |= valueMask;
    }
}

void Qo_SetWindowBackground(Qo_Window qowin, unsigned long pixel) {
    QoWindow *winPtr = (QoWindow *)qowin;
    winPtr->atts.background_pixel = pixel;
    if (winPtr->window != None) {
        XSetWindowBackground(winPtr->display, winPtr->window, pixel);
    } else {
        // X lets a background pixel override a background pixmap when both are given. Clearing the
        // other bit here and in Qo_SetWindowBackgroundPixmap makes the latest call win.
        winPtr->dirtyAtts = (winPtr->dirtyAtts & ~(unsigned long)CWBackPixmap) | CWBackPixel;
    }
}

void Qo_SetWindowBackgroundPixmap(Qo_Window qowin, Pixmap pixmap) {
    QoWindow *winPtr = (QoWindow *)qowin;
    winPtr->atts.background_pixmap = pixmap;
    if (winPtr->window != None) {
        XSetWindowBackgroundPixmap(winPtr->display, winPtr->window, pixmap);
    } else {
        winPtr->dirtyAtts = (winPtr->dirtyAtts & ~(unsigned long)CWBackPixel) | CWBackPixmap;
    }
}

void Qo_SetWindowBorder(Qo_Window qowin, unsigned long pixel) {
    QoWindow *winPtr = (QoWindow *)qowin;
    winPtr->atts.border_pixel = pixel;
    if (winPtr->window != None) {
        XSetWindowBorder(winPtr->display, winPtr->window, pixel);
    } else {
        // The border pixel and border pixmap exclude each other in the same way as the two
        // background settings.
        winPtr->dirtyAtts = (winPtr->dirtyAtts & ~(unsigned long)CWBorderPixmap) | CWBorderPixel;
    }
}

void Qo_SetWindowBorderPixmap(Qo_Window qowin, Pixmap pixmap) {
    QoWindow *winPtr = (QoWindow *)qowin;
    winPtr->atts.border_pixmap = pixmap;
    if (winPtr->window != None) {
        XSetWindowBorderPixmap(winPtr->display, winPtr->window, pixmap);
    } else {
        // If the pixel bit stayed set, X would use the pixel and ignore this pixmap at creation.
        winPtr->dirtyAtts = (winPtr->dirtyAtts & ~(unsigned long)CWBorderPixel) | CWBorderPixmap;
    }
}

void Qo_DefineCursor(Qo_Window qowin, Cursor cursor) {
    QoWindow *winPtr = (QoWindow *)qowin;
    winPtr->atts.cursor = cursor;
    if (winPtr->window != None) {
        XDefineCursor(winPtr->display, winPtr->window, cursor);
    } else {
        winPtr->dirtyAtts |= CWCursor;
    }
}

void Qo_UndefineCursor(Qo_Window qowin) { Qo_DefineCursor(qowin, None); }

// Changes the colormap now or at creation. For an existing inner window it also announces the
// colormap to the window manager; for a pending one Qo_MakeWindowExist does so if it differs from
// the parent's.
void Qo_SetWindowColormap(Qo_Window qowin, Colormap colormap) {
    QoWindow *winPtr = (QoWindow *)qowin;
    winPtr->atts.colormap = colormap;
    if (winPtr->window != None) {
        XSetWindowColormap(winPtr->display, winPtr->window, colormap);
        if (!(winPtr->flags & QO_TOP_LEVEL)) {
            QoWmAddToColormapWindows(winPtr);
            winPtr->flags |= QO_WM_COLORMAP_WINDOW;
        }
    } else {
        winPtr->dirtyAtts |= CWColormap;
    }
}

// Returns 1 if the change was recorded and 0 if the native window already exists, as X fixes
// visual and depth at creation.
int Qo_SetWindowVisual(Qo_Window qowin, Visual *visual, int depth, Colormap colormap) {
    QoWindow *winPtr = (QoWindow *)qowin;
    if (winPtr->window != None) {
        return 0;
    }
    winPtr->visual = visual;
    winPtr->depth = depth;
    winPtr->atts.colormap = colormap;
    winPtr->dirtyAtts |= CWColormap;
    // A depth unlike the parent's rules out the default copied border, so a pixel is marked unless
    // the caller has chosen a border pixmap.
    if (!(winPtr->dirtyAtts & CWBorderPixmap)) {
        winPtr->dirtyAtts |= CWBorderPixel;
    }
    return 1;
}

void Qo_SetClass(Qo_Window qowin, const char *className) {
    QoWindow *winPtr = (QoWindow *)qowin;
    winPtr->classUid = Qo_GetUid(className);
    // Option lookup depends on the class, so the option code is told after classUid has changed.
    QoOptionClassChanged(winPtr);
    if (winPtr->flags & QO_TOP_LEVEL) {
        QoWmSetClass(winPtr);
    }
}

// Must be called before the native window exists if the class's createProc is to be used. Only the
// pointers are stored, so both must outlive their use by the window.
void QoSetClassProcs(Qo_Window qowin, QoClassProcs *procs, ClientData instanceData) {
    QoWindow *winPtr = (QoWindow *)qowin;
    winPtr->classProcsPtr = procs;
    winPtr->instanceData = instanceData;
}

// Moves a window above or below another in the child list and, if it exists natively, on screen.
// For inner windows a NULL other means the top or the bottom of the siblings.
int Qo_RestackWindow(Qo_Window qowin, int aboveBelow, Qo_Window other) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoWindow *otherPtr = (QoWindow *)other;
    if (winPtr->flags & QO_TOP_LEVEL) {
        // Top-levels are stacked against top-levels, so other is replaced by the one that contains
        // it.
        while (otherPtr != NULL && !(otherPtr->flags & QO_TOP_LEVEL)) {
            otherPtr = otherPtr->parentPtr;
        }
        QoWmRestackToplevel(winPtr, aboveBelow, otherPtr);
        return KEL_OK;
    }
    if (winPtr->parentPtr == NULL) {
        return KEL_OK;
    }
    if (otherPtr == NULL) {
        // The list runs from bottom to top, so the last child is the highest. If the window is
        // already at that end, the equality test below ends the call.
        otherPtr = (aboveBelow == Above) ? winPtr->parentPtr->lastChildPtr
                                         : winPtr->parentPtr->childList;
    } else {
        // Climbs from other to the ancestor that is a sibling of the window: restacking ".a"
        // against ".b.c" compares it with ".b". Reaching a top-level or the root of the tree first
        // means there is no such sibling, and KEL_ERROR is returned.
        while (winPtr->parentPtr != otherPtr->parentPtr) {
            if ((otherPtr->flags & QO_TOP_LEVEL) || otherPtr->parentPtr == NULL) {
                return KEL_ERROR;
            }
            otherPtr = otherPtr->parentPtr;
        }
    }
    if (otherPtr == winPtr) {
        return KEL_OK;
    }
    // Unlinking comes before the insertion reads otherPtr->nextPtr or the list head, which may
    // still point at this window.
    UnlinkWindow(winPtr);
    QoWindow *parentPtr = winPtr->parentPtr;
    if (aboveBelow == Above) {
        winPtr->nextPtr = otherPtr->nextPtr;
        otherPtr->nextPtr = winPtr;
        if (parentPtr->lastChildPtr == otherPtr) {
            parentPtr->lastChildPtr = winPtr;
        }
    } else {
        QoWindow *prevPtr = parentPtr->childList;
        if (prevPtr == otherPtr) {
            parentPtr->childList = winPtr;
        } else {
            // The walk needs no end test: otherPtr has the same parent and is not the window just
            // unlinked, so it is in this list.
            while (prevPtr->nextPtr != otherPtr) {
                prevPtr = prevPtr->nextPtr;
            }
            prevPtr->nextPtr = winPtr;
        }
        winPtr->nextPtr = otherPtr;
    }
    if (winPtr->window != None) {
        // Here true is needed: with no later native sibling the window belongs on top, and unlike
        // a new window it may be lower now.
        RestackNative(winPtr, true);
    }
    return KEL_OK;
}

// Sends a ConfigureNotify built from the record, not from the server's answer, so handlers see the
// requested geometry. Qo_HandleEvent runs before this returns.
void QoDoConfigureNotify(QoWindow *winPtr) {
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.type = ConfigureNotify;
    event.xconfigure.serial = winPtr->display->request;
    event.xconfigure.send_event = False;
    event.xconfigure.display = winPtr->display;
    event.xconfigure.event = winPtr->window;
    event.xconfigure.window = winPtr->window;
    event.xconfigure.x = winPtr->changes.x;
    event.xconfigure.y = winPtr->changes.y;
    event.xconfigure.width = winPtr->changes.width;
    event.xconfigure.height = winPtr->changes.height;
    event.xconfigure.border_width = winPtr->changes.border_width;
    event.xconfigure.above =
        (winPtr->changes.stack_mode == Above) ? winPtr->changes.sibling : None;
    event.xconfigure.override_redirect = winPtr->atts.override_redirect;
    Qo_HandleEvent(&event);
}

// Destroys a window and its descendants. The dead flag is set first, so a nested call from an
// event handler returns at once. The order matters: children go first, then DestroyNotify is sent
// while id and path are still valid, then the native window and the links held by other modules
// are removed.
void Qo_DestroyWindow(Qo_Window qowin) {
    QoWindow *winPtr = (QoWindow *)qowin;
    if (winPtr->flags & QO_ALREADY_DEAD) {
        return;
    }
    winPtr->flags |= QO_ALREADY_DEAD;
    QoFocusDeadWindow(winPtr);
    QoThreadData *tsdPtr = QoGetThreadData();
    QoDisplay *dispPtr = winPtr->dispPtr;
    // For a main window the application leaves the thread's list before handlers run, so
    // Qo_MainWindow stops finding it.
    if (winPtr->mainPtr != NULL && winPtr->mainPtr->winPtr == winPtr) {
        // Reaching zero does not close the display here; it stays listed for reuse until
        // DeleteWindowsExitProc frees it.
        dispPtr->refCount--;
        if (tsdPtr->mainWindowList == winPtr->mainPtr) {
            tsdPtr->mainWindowList = winPtr->mainPtr->nextPtr;
        } else {
            QoMainInfo *prevPtr = tsdPtr->mainWindowList;
            while (prevPtr != NULL && prevPtr->nextPtr != winPtr->mainPtr) {
                prevPtr = prevPtr->nextPtr;
            }
            if (prevPtr != NULL) {
                prevPtr->nextPtr = winPtr->mainPtr->nextPtr;
            }
        }
        tsdPtr->numMainWindows--;
    }
    dispPtr->destroyCount++;
    while (winPtr->childList != NULL) {
        QoWindow *childPtr = winPtr->childList;
        childPtr->flags |= QO_PARENT_DESTROYED;
        Qo_DestroyWindow((Qo_Window)childPtr);
        // The child normally unlinks itself, which moves the head on. If it is already being
        // destroyed further up the call stack, the call above returned at once and the child is
        // still the head. Detaching it here stops an endless loop, and its NULL parentPtr turns
        // its own later UnlinkWindow into a no-op.
        if (winPtr->childList == childPtr) {
            winPtr->childList = childPtr->nextPtr;
            childPtr->parentPtr = NULL;
        }
    }
    // A NULL pathName marks a window whose naming failed in NameWindow; it was not announced to
    // anyone, so it gets no DestroyNotify.
    if (winPtr->pathName != NULL) {
        if (winPtr->window == None) {
            // Handlers receive the window by its id, so a native window is made if there was none.
            // The dead flag keeps this from sending a ConfigureNotify.
            Qo_MakeWindowExist(qowin);
        }
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.type = DestroyNotify;
        event.xdestroywindow.serial = winPtr->display->request;
        event.xdestroywindow.send_event = False;
        event.xdestroywindow.display = winPtr->display;
        event.xdestroywindow.event = winPtr->window;
        event.xdestroywindow.window = winPtr->window;
        Qo_HandleEvent(&event);
    }
    if (winPtr->flags & QO_TOP_LEVEL) {
        QoWmDeadWindow(winPtr);
    } else if (winPtr->flags & QO_WM_COLORMAP_WINDOW) {
        QoWmRemoveFromColormapWindows(winPtr);
    }
    if (winPtr->window != None) {
        Window window = winPtr->window;
        XDestroyWindow(winPtr->display, window);
        // After this Qo_IdToWindow no longer finds the window, so late events for the id are not
        // matched to it.
        Kel_HashEntry *hPtr = Kel_FindHashEntry(&dispPtr->winTable, (char *)window);
        if (hPtr != NULL) {
            Kel_DeleteHashEntry(hPtr);
        }
        winPtr->window = None;
    }
    dispPtr->destroyCount--;
    UnlinkWindow(winPtr);
    // These modules drop what they hold on the window while its path and application record are
    // still in place.
    QoEventDeadWindow(winPtr);
    QoBindDeadWindow(winPtr);
    if (winPtr->tagPtr != NULL) {
        QoFreeBindingTags(winPtr);
    }
    QoOptionDeadWindow(winPtr);
    QoSelDeadWindow(winPtr);
    QoGrabDeadWindow(winPtr);
    if (winPtr->mainPtr != NULL) {
        QoMainInfo *mainPtr = winPtr->mainPtr;
        if (winPtr->pathName != NULL) {
            // Bindings on the window are stored under its pathName pointer, so they must go before
            // the name entry that owns this string.
            if (mainPtr->bindingTable != NULL) {
                Qo_DeleteAllBindings((Qo_BindingTable)mainPtr->bindingTable,
                                     (ClientData)winPtr->pathName);
            }
            Kel_HashEntry *hPtr = Kel_FindHashEntry(&mainPtr->nameTable, winPtr->pathName);
            if (hPtr != NULL) {
                Kel_DeleteHashEntry(hPtr);
            }
            winPtr->pathName = NULL;
        }
        // With two children the count is 3: one for the main window and one for each child.
        // Children are destroyed first, so the count normally reaches 0 with the main window. A
        // child still being destroyed further up the call stack keeps the record alive until it
        // finishes.
        mainPtr->refCount--;
        if (mainPtr->refCount == 0) {
            // Both calls work on the interpreter, so they are skipped once it is gone or being
            // deleted. The unlink must precede the free below, because the linked variable refers
            // to mainPtr->strictMotif.
            if (mainPtr->interp != NULL && !Kel_InterpDeleted(mainPtr->interp)) {
                QoDeadAppCmdsInstall(mainPtr);
                Kel_UnlinkVar(mainPtr->interp, "qo_strictMotif");
            }
            Kel_DeleteHashTable(&mainPtr->nameTable);
            QoBindFree(mainPtr);
            QoDeleteAllImages(mainPtr);
            QoFontPkgFree(mainPtr);
            QoFocusFree(mainPtr);
            if (winPtr->flags & QO_EMBEDDED) {
                QoNextRequest(winPtr->display);
            }
            Kel_Free((char *)mainPtr);
        }
    }
    // The memory goes once nobody holds it through Kel_Preserve. Qo_MapWindow relies on this when
    // it reads the flags of a window that died during creation.
    Kel_EventuallyFree((ClientData)winPtr, KEL_DYNAMIC);
}

} // extern "C"
