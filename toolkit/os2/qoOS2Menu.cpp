/* Native menus: every menu instance as a PM menu window, rebuilt at idle time, posted as a PM
 * popup, menubars on frames with the system menu merged, and PM's menu messages turned back
 * into invocation, activation, post commands and <<MenuSelect>>. */
#include "qoOS2Int.h"
#include "qoMenu.h"
#include "qoBind.h"

#include "os2pmctl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Gives menu instances a PM menu window and turns PM's menu messages into toolkit actions. Two
// per-thread tables join both sides: one leads from a command id to its entry, the other from a
// menu window to its menu. Changes to entries only queue ReconfigureMenu, which refills the PM
// menu at idle time; posting or opening a menu runs a queued rebuild at once. Tracking starts with
// WM_INITMENU, which raises the service mode and notes the open menu, and finishes in EndTracking,
// which restores the mode and clears the active entries.
extern "C" MRESULT EXPENTRY QopMenuWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
extern "C" void QoOS2MenuReadDefaults(HWND hwnd);
extern "C" int QoOS2MenuCheckWidth(void);

namespace {

const USHORT kMenuWindowId = 0x8005;
const USHORT kLastCommandId = 0x7FFF;
// The first eight positions of a system menu, 0 to 7, are PM's own. Rebuilding and destroying
// touch only the positions from 8 on.
const int kSystemItems = 8;

// One block per thread. ThreadData relies on initialized being zero in a new block to know that
// the tables still have to be made.
typedef struct MenuThreadData {
    int initialized;
    Kel_HashTable commandTable; /* command id -> entry */
    // The id given out last, 0 before the first one. Searching onward from here delays the reuse
    // of a freed id until the numbers wrap round.
    USHORT lastCommandId;
    // Nonzero from QopPostMenu until the WM_MENUEND of the popup. It tells WM_INITMENU that the
    // post commands have run already, so they do not run twice for one posting.
    int inPostMenu;
    HWND menuOwner;             /* the hidden window that owns every popup */
    int oldServiceMode;
    int modeSaved;              /* oldServiceMode holds the mode before a menu came up */
    // WM_INITMENU overwrites this when a cascade opens, so it names the menu opened last.
    // QopDestroyMenu clears it, which keeps EndTracking from walking a destroyed menu.
    QoMenu *modalMenuPtr;       /* the menu being tracked */
    Kel_HashTable winMenuTable; /* PM menu window -> menu */
} MenuThreadData;

Kel_ThreadDataKey dataKey;
// The menu class's own procedure, stored by the first subclassing and shared by the whole process.
// Messages that the toolkit does not handle are passed on to it.
PFNWP oldMenuProc = NULL;

// Creates the tables on a thread's first call. DestroyMenuOwner resets the flag, so a later call
// would start with new, empty tables.
MenuThreadData *ThreadData() {
    MenuThreadData *tsdPtr = (MenuThreadData *)Kel_GetThreadData(&dataKey, (int)sizeof(MenuThreadData));
    if (!tsdPtr->initialized) {
        Kel_InitHashTable(&tsdPtr->commandTable, KEL_ONE_WORD_KEYS);
        Kel_InitHashTable(&tsdPtr->winMenuTable, KEL_ONE_WORD_KEYS);
        tsdPtr->initialized = 1;
    }
    return tsdPtr;
}

void ReconfigureMenu(ClientData clientData);

/* A menu without a PM window (never made, or already destroyed) has nothing to rebuild: its
 * record may be gone before the idle call would run. */
void ScheduleMenuReconfigure(QoMenu *menuPtr) {
    // The flag keeps at most one idle call pending per menu, so ten changes in a row cost one
    // rebuild.
    if (!menuPtr->platformData.rebuildQueued && menuPtr->platformData.hwnd != NULLHANDLE) {
        menuPtr->platformData.rebuildQueued = 1;
        Kel_DoWhenIdle(ReconfigureMenu, (ClientData)menuPtr);
    }
}

// Does nothing unless a rebuild is queued. The idle call is cancelled first, otherwise it would
// rebuild the same menu a second time.
void RebuildNow(QoMenu *menuPtr) {
    if (menuPtr->platformData.rebuildQueued) {
        Kel_CancelIdleCall(ReconfigureMenu, (ClientData)menuPtr);
        ReconfigureMenu((ClientData)menuPtr);
    }
}

// The window handle itself is the key. Entering a handle that is already in the table replaces its
// menu, so the last caller wins.
void EnterWindow(HWND hwnd, QoMenu *menuPtr) {
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&ThreadData()->winMenuTable, (char *)hwnd, &isNew);
    Kel_SetHashValue(hPtr, menuPtr);
}

// Must be called before a menu gives up its window; a left-over entry would make MenuOfWindow
// return a menu that no longer belongs to the handle. Unknown handles are ignored.
void ForgetWindow(HWND hwnd) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&ThreadData()->winMenuTable, (char *)hwnd);
    if (hPtr != NULL) {
        Kel_DeleteHashEntry(hPtr);
    }
}

QoMenu *MenuOfWindow(HWND hwnd) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&ThreadData()->winMenuTable, (char *)hwnd);
    return hPtr != NULL ? (QoMenu *)Kel_GetHashValue(hPtr) : NULL;
}

// Returns NULL for an id that is not assigned at present, which includes the commands of PM's own
// system menu, as they lie above kLastCommandId.
QoMenuEntry *EntryOfCommand(USHORT id) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&ThreadData()->commandTable, (char *)(uintptr_t)id);
    return hPtr != NULL ? (QoMenuEntry *)Kel_GetHashValue(hPtr) : NULL;
}

/* The next free command id after the last one, 1 to 0x7FFF: 0 means none, 0xFFFF ends a
 * selection and the system menu's commands start at 0x8000. */
int GetNewID(QoMenuEntry *mePtr, USHORT *idPtr) {
    MenuThreadData *tsdPtr = ThreadData();
    USHORT start = tsdPtr->lastCommandId;
    USHORT id = start;
    // The search wraps from 0x7FFF to 1 and stops once it is back at the start. With a start of 0
    // it would never come back there, because 0 is not tried, so reaching 0x7FFF ends that first
    // round instead.
    do {
        id = id >= kLastCommandId ? 1 : (USHORT)(id + 1);
        int isNew;
        // Creating the entry is test and claim in one: isNew is zero when another entry already
        // holds the id, and the search goes on.
        Kel_HashEntry *hPtr = Kel_CreateHashEntry(&tsdPtr->commandTable, (char *)(uintptr_t)id, &isNew);
        if (isNew) {
            Kel_SetHashValue(hPtr, mePtr);
            tsdPtr->lastCommandId = id;
            *idPtr = id;
            return KEL_OK;
        }
    } while (id != start && !(start == 0 && id == kLastCommandId));
    return KEL_ERROR;
}

void FreeID(USHORT id) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&ThreadData()->commandTable, (char *)(uintptr_t)id);
    if (hPtr != NULL) {
        Kel_DeleteHashEntry(hPtr);
    }
}

/* The PM text of an entry: "~" before the underlined character, every "~" of the label
 * doubled, the accelerator after a tab. */
std::string ItemText(QoMenuEntry *mePtr) {
    // The placeholders are checked in order of precedence, so an image hides a bitmap and a bitmap
    // hides the label. An empty label still gives a nonempty text.
    if (mePtr->type == QO_TEAROFF_ENTRY) {
        return "(Tear-off)";
    }
    if (mePtr->imagePtr != NULL) {
        return "(Image)";
    }
    if (mePtr->bitmapPtr != NULL) {
        return "(Pixmap)";
    }
    if (mePtr->labelPtr == NULL || mePtr->labelLength == 0) {
        return "( )";
    }
    std::string text;
    const char *label = Kel_GetString(mePtr->labelPtr);
    const char *p = label;
    int ch = 0;
    // The underline index counts characters, not bytes, hence the walk with Kel_UtfNext. "Save"
    // with underline 2 becomes "Sa~ve", and "A~B" with underline 1 becomes "A~~~B": one marker and
    // the doubled tilde. An index of -1 matches no character and adds no marker.
    while (*p != '\0') {
        const char *next = Kel_UtfNext(p);
        if (ch == mePtr->underline) {
            text += '~';
        }
        for (const char *q = p; q < next; q++) {
            text += *q;
            if (*q == '~') {
                text += '~';
            }
        }
        p = next;
        ch++;
    }
    if (mePtr->accelPtr != NULL && mePtr->accelLength > 0) {
        text += '\t';
        for (const char *q = Kel_GetString(mePtr->accelPtr); *q != '\0'; q++) {
            text += *q;
            if (*q == '~') {
                text += '~';
            }
        }
    }
    return text;
}

std::string ToSystem(const std::string &utf) {
    Kel_DString ds;
    Kel_DStringInit(&ds);
    Kel_UtfToExternalDString(NULL, utf.c_str(), (int)utf.size(), &ds);
    std::string out(Kel_DStringValue(&ds), (size_t)Kel_DStringLength(&ds));
    Kel_DStringFree(&ds);
    return out;
}

// Empties the PM menu and fills it again from the entry array, either as an idle call or through
// RebuildNow. It has to cope with a menu whose window has gone in the meantime.
void ReconfigureMenu(ClientData clientData) {
    QoMenu *menuPtr = (QoMenu *)clientData;
    // Cleared before the work starts, so that a change made during the rebuild can queue another
    // one.
    menuPtr->platformData.rebuildQueued = 0;
    HWND hMenu = (HWND)menuPtr->platformData.hwnd;
    if (hMenu == NULLHANDLE || menuPtr->qowin == NULL) {
        return;
    }
    Kel_Interp *interp = menuPtr->interp;
    Qo_Window topLevel = menuPtr->parentTopLevelPtr;
    bool bar = menuPtr->menuType == QO_MENUBAR;
    int width = 0, height = 0;
    // The top-level's size is noted before the menubar changes and requested again once the frame
    // has been updated.
    if (bar && topLevel != NULL) {
        width = Qo_Width(topLevel);
        height = Qo_Height(topLevel);
    }
    int keep = menuPtr->platformData.systemMenu ? kSystemItems : 0;
    LONG count = LONGFROMMR(WinSendMsg(hMenu, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
    for (LONG i = keep; i < count; i++) {
        // The position asked for is always keep, not i, since each removal moves the following
        // items up. A system menu with 10 items takes two passes, both at position 8.
        LONG id = LONGFROMMR(WinSendMsg(hMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(keep), MPVOID));
        if (id == MIT_ERROR) {
            break;
        }
        /* Submenus are menus of their own and must survive the item. */
        MENUITEM mi;
        memset(&mi, 0, sizeof(mi));
        if (WinSendMsg(hMenu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi)) &&
            mi.hwndSubMenu != NULLHANDLE) {
            WinSendMsg(hMenu, MM_REMOVEITEM, MPFROM2SHORT(id, FALSE), MPVOID);
        } else {
            WinSendMsg(hMenu, MM_DELETEITEM, MPFROM2SHORT(id, FALSE), MPVOID);
        }
    }
    // PM draws menubar and system menu items itself, so they need text in the system encoding.
    // Items of other menus are drawn by the toolkit through WM_DRAWITEM.
    bool textItems = bar || menuPtr->platformData.systemMenu;
    for (int i = 0; i < menuPtr->numEntries; i++) {
        QoMenuEntry *mePtr = menuPtr->entries[i];
        if (bar && mePtr->type == QO_TEAROFF_ENTRY) {
            continue;
        }
        MENUITEM mi;
        memset(&mi, 0, sizeof(mi));
        mi.iPosition = MIT_END;
        // The command id leads WM_COMMAND and WM_MENUSELECT back to the entry through
        // EntryOfCommand. It does not depend on the position, which can differ from the entry
        // index.
        mi.id = mePtr->platformEntryData.commandId;
        std::string text = ItemText(mePtr);
        if (textItems) {
            mi.afStyle = MIS_TEXT;
            text = ToSystem(text);
        } else {
            mi.afStyle = MIS_OWNERDRAW;
            // WM_MEASUREITEM and WM_DRAWITEM take the entry straight from this field, without a
            // table lookup.
            mi.hItem = (ULONG)(uintptr_t)mePtr;
        }
        if (mePtr->state == QO_ENTRY_DISABLED) {
            mi.afAttribute |= MIA_DISABLED;
        }
        if ((mePtr->type == QO_CHECK_BUTTON_ENTRY || mePtr->type == QO_RADIO_BUTTON_ENTRY) &&
            (mePtr->entryFlags & QO_ENTRY_SELECTED)) {
            mi.afAttribute |= MIA_CHECKED;
        }
        if (mePtr->type == QO_SEPARATOR_ENTRY) {
            mi.afStyle |= MIS_SEPARATOR;
        }
        if (mePtr->columnBreak) {
            mi.afStyle |= MIS_BREAK;
        }
        if (mePtr->type == QO_CASCADE_ENTRY && mePtr->childMenuRefPtr != NULL &&
            mePtr->childMenuRefPtr->menuPtr != NULL) {
            QoMenu *subPtr = mePtr->childMenuRefPtr->menuPtr;
            // Only a submenu that has not yet taken over the system menu is examined, so the
            // takeover happens once. For a master menubar named ".m" the name looked up is
            // ".m.system". Comparing the masters recognizes the menu even though the cascade shows
            // a clone.
            if (bar && topLevel != NULL && !subPtr->platformData.systemMenu) {
                /* The menubar is a clone: its ".system" menu is named after the master, and
                 * the cascade shows a clone of that menu. */
                std::string sysName =
                    std::string(Qo_PathName(menuPtr->masterMenuPtr->qowin)) + ".system";
                QoMenuReferences *sysRef = QoFindMenuReferences(interp, sysName.c_str());
                if (sysRef != NULL && sysRef->menuPtr != NULL &&
                    sysRef->menuPtr->masterMenuPtr == subPtr->masterMenuPtr) {
                    HWND frame = (HWND)QoOS2GetWrapperWindow((QoWindow *)topLevel);
                    // The frame's system menu is a bar with one item, SC_SYSMENU; the pull-down
                    // that receives the entries is that item's submenu, so it has to be queried
                    // first.
                    HWND sysMenu = WinWindowFromID(frame, FID_SYSMENU);
                    MENUITEM sys;
                    memset(&sys, 0, sizeof(sys));
                    if (sysMenu == NULLHANDLE ||
                        !WinSendMsg(sysMenu, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, TRUE), MPFROMP(&sys)) ||
                        sys.hwndSubMenu == NULLHANDLE) {
                        /* Without the system menu the rest waits for the next rebuild. */
                        break;
                    }
                    // The submenu drops its own window and adopts PM's pull-down. The old handle
                    // leaves the table before the window is destroyed, and systemMenu is set so
                    // that later rebuilds keep the first eight items.
                    if (subPtr->platformData.hwnd != NULLHANDLE) {
                        ForgetWindow((HWND)subPtr->platformData.hwnd);
                        WinDestroyWindow((HWND)subPtr->platformData.hwnd);
                    }
                    subPtr->platformData.systemMenu = 1;
                    subPtr->platformData.hwnd = sys.hwndSubMenu;
                    EnterWindow(sys.hwndSubMenu, subPtr);
                    // The adopted pull-down holds only PM's items so far; this queues the rebuild
                    // that appends the menu's entries behind them.
                    ScheduleMenuReconfigure(subPtr);
                }
            }
            // A cascade merged into the system menu gets no item of its own in this menu.
            if (subPtr->platformData.systemMenu) {
                continue;
            }
            // A cascade whose menu has no PM window goes in as a plain item without a submenu.
            if (subPtr->platformData.hwnd != NULLHANDLE) {
                mi.afStyle |= MIS_SUBMENU;
                mi.hwndSubMenu = (HWND)subPtr->platformData.hwnd;
            }
        }
        WinSendMsg(hMenu, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(text.c_str()));
    }
    if (bar && topLevel != NULL) {
        HWND frame = (HWND)QoOS2GetWrapperWindow((QoWindow *)topLevel);
        if (frame != NULLHANDLE) {
            // FCF_MENU tells the frame that its menu changed, so that it lays out its controls
            // again with the new menubar.
            WinSendMsg(frame, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
        }
        Qo_GeometryRequest(topLevel, width, height);
    }
}

/* Deactivates a menu and every menu its cascades show, each one telling <<MenuSelect>>
 * once (cascades may form cycles). */
void RecursivelyClearActiveMenu(QoMenu *menuPtr, std::vector<QoMenu *> &visited);

// Builds a <<MenuSelect>> event for the menu's window and puts it at the tail of the queue;
// bindings run later, when the queue is serviced. The window is made to exist first because the
// event needs its id.
void QueueMenuSelect(QoMenu *menuPtr) {
    Qo_Window qowin = menuPtr->qowin;
    if (qowin == NULL) {
        return;
    }
    Qo_MakeWindowExist(qowin);
    QoVirtualEvent event;
    memset(&event, 0, sizeof(event));
    XKeyEvent *keyPtr = &event.header;
    keyPtr->type = VirtualEvent;
    keyPtr->serial = NextRequest(Qo_Display(qowin));
    keyPtr->send_event = 0;
    keyPtr->display = Qo_Display(qowin);
    keyPtr->window = Qo_WindowId(qowin);
    keyPtr->root = RootWindow(Qo_Display(qowin), Qo_ScreenNumber(qowin));
    keyPtr->subwindow = None;
    keyPtr->time = QopGetMS();
    POINTL pos;
    WinQueryPointerPos(HWND_DESKTOP, &pos);
    keyPtr->x_root = (int)pos.x;
    // PM counts y upwards from the bottom of the screen, X downwards from the top: with a height
    // of 768, PM's 700 becomes 68.
    keyPtr->y_root = (int)(qoOS2PM.screenHeight - pos.y);
    keyPtr->state = QoOS2GetModifierState();
    keyPtr->same_screen = 1;
    event.name = Qo_GetUid("MenuSelect");
    Qo_QueueWindowEvent((XEvent *)&event, KEL_QUEUE_TAIL);
}

void RecursivelyClearActiveMenu(QoMenu *menuPtr, std::vector<QoMenu *> &visited) {
    if (menuPtr->qowin == NULL ||
        std::find(visited.begin(), visited.end(), menuPtr) != visited.end()) {
        return;
    }
    // Recorded before descending, so that a cascade leading back to this menu stops at the check
    // above.
    visited.push_back(menuPtr);
    QoActivateMenuEntry(menuPtr, -1);
    QueueMenuSelect(menuPtr);
    for (int i = 0; i < menuPtr->numEntries; i++) {
        QoMenuEntry *mePtr = menuPtr->entries[i];
        if (mePtr->type == QO_CASCADE_ENTRY && mePtr->childMenuRefPtr != NULL &&
            mePtr->childMenuRefPtr->menuPtr != NULL) {
            RecursivelyClearActiveMenu(mePtr->childMenuRefPtr->menuPtr, visited);
        }
    }
}

// Both the closing WM_MENUSELECT and WM_MENUEND end up here, so it may run twice for one menu.
// modeSaved and modalMenuPtr are reset on the first run, which keeps the second from restoring the
// mode or clearing the menus again.
void EndTracking(MenuThreadData *tsdPtr) {
    if (tsdPtr->modeSaved) {
        tsdPtr->modeSaved = 0;
        Kel_SetServiceMode(tsdPtr->oldServiceMode);
    }
    /* The menu held the mouse while it was up: a button released meanwhile never reached the
     * pointer emulation, whose implicit grab would swallow the next press. It learns the
     * buttons' state now. */
    POINTL pos;
    if (WinQueryPointerPos(HWND_DESKTOP, &pos)) {
        Qo_PointerEvent(NULLHANDLE, (int)pos.x, (int)pos.y);
    }
    if (tsdPtr->modalMenuPtr != NULL) {
        QoMenu *menuPtr = tsdPtr->modalMenuPtr;
        tsdPtr->modalMenuPtr = NULL;
        std::vector<QoMenu *> visited;
        RecursivelyClearActiveMenu(menuPtr, visited);
        /* PM closed the menu: a toolkit-drawn menu (a tear-off) that posted it as its cascade
         * no longer has it posted. */
        QoMenuReferences *refPtr =
            menuPtr->qowin != NULL ? QoFindMenuReferences(menuPtr->interp, Qo_PathName(menuPtr->qowin)) : NULL;
        for (QoMenuEntry *p = refPtr != NULL ? refPtr->parentEntryPtr : NULL; p != NULL; p = p->nextCascadePtr) {
            if (p->menuPtr->postedCascade == p) {
                p->menuPtr->postedCascade = NULL;
                QoEventuallyRedrawMenu(p->menuPtr, p);
            }
        }
    }
}

// The window has to go before the tables: its procedure calls ThreadData for the messages of its
// own destruction, and with initialized already cleared that would create the tables anew.
void DestroyMenuOwner(ClientData) {
    MenuThreadData *tsdPtr = ThreadData();
    if (tsdPtr->menuOwner != NULLHANDLE) {
        WinDestroyWindow(tsdPtr->menuOwner);
        tsdPtr->menuOwner = NULLHANDLE;
    }
    /* The tables' grown bucket arrays would outlive the thread's data. */
    Kel_DeleteHashTable(&tsdPtr->commandTable);
    Kel_DeleteHashTable(&tsdPtr->winMenuTable);
    tsdPtr->initialized = 0;
}

// The text also decides the owner: menus pass an empty text and are owned by the desktop, while
// the hidden owner window passes a name and has no owner.
HWND CreateMenuWindow(const char *text, LONG cx, LONG cy) {
    return WinCreateWindow(HWND_DESKTOP, WC_MENU, (PCSZ)text, WS_CLIPSIBLINGS | WS_SAVEBITS, 0, 0,
                           cx, cy, text[0] == '\0' ? HWND_DESKTOP : NULLHANDLE, HWND_BOTTOM,
                           kMenuWindowId, NULL, NULL);
}

} // namespace

extern "C" {

// On failure the menu keeps no window and the interpreter holds the message. On success the link
// is made both ways, from window to menu in the table and from menu to window in platformData;
// other functions rely on the two agreeing.
int QopNewMenu(QoMenu *menuPtr) {
    HWND hwnd = CreateMenuWindow("", 0, 0);
    if (hwnd == NULLHANDLE) {
        Kel_SetResult(menuPtr->interp, (char *)"No more menus can be allocated.", KEL_STATIC);
        return KEL_ERROR;
    }
    PFNWP old = WinSubclassWindow(hwnd, QopMenuWindowProc);
    if (oldMenuProc == NULL) {
        oldMenuProc = old;
    }
    EnterWindow(hwnd, menuPtr);
    menuPtr->platformData.hwnd = hwnd;
    return KEL_OK;
}

void QopDestroyMenu(QoMenu *menuPtr) {
    MenuThreadData *tsdPtr = ThreadData();
    HWND hwnd = (HWND)menuPtr->platformData.hwnd;
    // A pending idle call holds a bare pointer to the menu and must not outlive it.
    if (menuPtr->platformData.rebuildQueued) {
        Kel_CancelIdleCall(ReconfigureMenu, (ClientData)menuPtr);
        menuPtr->platformData.rebuildQueued = 0;
    }
    if (hwnd != NULLHANDLE) {
        ForgetWindow(hwnd);
        if (!menuPtr->platformData.systemMenu) {
            // A menubar is taken off its frame before its window is destroyed. This is skipped
            // when the top-level is already being destroyed or has no window manager record.
            if (menuPtr->menuType == QO_MENUBAR && menuPtr->parentTopLevelPtr != NULL) {
                QoWindow *topPtr = (QoWindow *)menuPtr->parentTopLevelPtr;
                if (topPtr->wmInfoPtr != NULL && !(topPtr->flags & QO_ALREADY_DEAD)) {
                    QoOS2SetMenu(topPtr, 0);
                }
            }
            WinDestroyWindow(hwnd);
        } else {
            /* PM owns the system menu: only the toolkit's items go. */
            LONG count = LONGFROMMR(WinSendMsg(hwnd, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
            for (LONG i = kSystemItems; i < count; i++) {
                LONG id = LONGFROMMR(WinSendMsg(hwnd, MM_ITEMIDFROMPOSITION, MPFROMSHORT(kSystemItems), MPVOID));
                if (id == MIT_ERROR) {
                    break;
                }
                WinSendMsg(hwnd, MM_REMOVEITEM, MPFROM2SHORT(id, FALSE), MPVOID);
            }
        }
    }
    menuPtr->platformData.hwnd = 0;
    if (tsdPtr->modalMenuPtr == menuPtr) {
        tsdPtr->modalMenuPtr = NULL;
    }
}

// The entry gets its id right away, but its PM item appears only with the queued rebuild. When all
// ids are in use the entry keeps no id and KEL_ERROR is returned.
int QopMenuNewEntry(QoMenuEntry *mePtr) {
    USHORT id;
    if (GetNewID(mePtr, &id) != KEL_OK) {
        return KEL_ERROR;
    }
    mePtr->platformEntryData.commandId = id;
    ScheduleMenuReconfigure(mePtr->menuPtr);
    return KEL_OK;
}

void QopDestroyMenuEntry(QoMenuEntry *mePtr) {
    QoMenu *menuPtr = mePtr->menuPtr;
    if (menuPtr->platformData.hwnd != NULLHANDLE) {
        ScheduleMenuReconfigure(menuPtr);
    }
    // Zeroing the field after the release keeps a second call from freeing an id that may by then
    // belong to another entry.
    if (mePtr->platformEntryData.commandId != 0) {
        FreeID(mePtr->platformEntryData.commandId);
        mePtr->platformEntryData.commandId = 0;
    }
}

// There is no update of single items: a changed option is shown by rebuilding the whole menu.
int QopConfigureMenuEntry(QoMenuEntry *mePtr) {
    ScheduleMenuReconfigure(mePtr->menuPtr);
    return KEL_OK;
}

// Takes X screen coordinates of the menu's top left corner. The order matters: a queued rebuild,
// the post commands, a rebuild for what they changed, and only then the popup. KEL_OK is returned
// even when PM refuses the popup.
int QopPostMenu(Kel_Interp *interp, QoMenu *menuPtr, int x, int y) {
    MenuThreadData *tsdPtr = ThreadData();
    int oldServiceMode = Kel_GetServiceMode();
    tsdPtr->inPostMenu++;
    RebuildNow(menuPtr);
    // Post commands can destroy the menu; this keeps the record readable for the checks that
    // follow.
    Kel_Preserve((ClientData)menuPtr);
    int result = QoPreprocessMenu(menuPtr);
    if (result != KEL_OK || menuPtr->qowin == NULL || menuPtr->platformData.hwnd == NULLHANDLE) {
        tsdPtr->inPostMenu--;
        Kel_Release((ClientData)menuPtr);
        return result;
    }
    (void)interp;
    /* Post commands may have changed this menu or its submenus: their PM menus follow now. */
    RebuildNow(menuPtr);
    Kel_SetServiceMode(KEL_SERVICE_NONE);
    ULONG flags = PU_KEYBOARD | PU_MOUSEBUTTON1;
    // With swapped mouse buttons the button tested is VK_BUTTON1, otherwise VK_BUTTON2. If its
    // state is exactly 0x8000, held down with the toggle bit clear, the popup is operated with
    // button 2 instead of button 1.
    LONG button = WinQuerySysValue(HWND_DESKTOP, SV_SWAPBUTTON) ? VK_BUTTON1 : VK_BUTTON2;
    if ((WinGetKeyState(HWND_DESKTOP, button) & 0xFFFF) == 0x8000) {
        flags = PU_KEYBOARD | PU_MOUSEBUTTON2;
    }
    HWND hMenu = (HWND)menuPtr->platformData.hwnd;
    LONG screenHeight = qoOS2PM.screenHeight;
    SWP swp;
    // The menu's height is not known before PM has laid it out, so it first comes up with its
    // lower edge at the top of the screen, out of sight, and is then moved into place.
    if (!WinPopupMenu(HWND_DESKTOP, tsdPtr->menuOwner, hMenu, x, screenHeight, 0, flags)) {
        tsdPtr->inPostMenu--;
    } else if (WinQueryWindowPos(hMenu, &swp)) {
        // PM positions the lower edge: for a screen of 768, a menu of 200 and y = 100 it goes to
        // 468, which puts the upper edge at 668, 100 below the top.
        WinSetWindowPos(hMenu, HWND_TOP, x, screenHeight - swp.cy - y, 0, 0,
                        SWP_MOVE | SWP_NOADJUST);
    }
    Kel_SetServiceMode(oldServiceMode);
    Kel_Release((ClientData)menuPtr);
    return KEL_OK;
}

// A NULL menu removes the menubar. Otherwise the menu's window is replaced by a new, empty one
// with the id FID_MENU, by which a PM frame finds its menu.
void QopSetWindowMenuBar(Qo_Window qowin, QoMenu *menuPtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    if (menuPtr == NULL) {
        QoOS2SetMenu(winPtr, 0);
        return;
    }
    if (menuPtr->platformData.hwnd != NULLHANDLE) {
        ForgetWindow((HWND)menuPtr->platformData.hwnd);
        WinDestroyWindow((HWND)menuPtr->platformData.hwnd);
    }
    HWND hMenu = WinCreateMenu(HWND_DESKTOP, NULL);
    WinSetWindowUShort(hMenu, QWS_ID, FID_MENU);
    EnterWindow(hMenu, menuPtr);
    menuPtr->platformData.hwnd = hMenu;
    QoOS2SetMenu(winPtr, hMenu);
    // Has to come after hwnd is set, because a menu without a window is not queued. The new
    // menubar stays empty until this rebuild runs.
    ScheduleMenuReconfigure(menuPtr);
}

int QopPostMenubarCascade(QoMenu *menuPtr, QoMenuEntry *mePtr) {
    HWND hMenu = (HWND)menuPtr->platformData.hwnd;
    if (hMenu == NULLHANDLE || mePtr->type != QO_CASCADE_ENTRY) {
        return KEL_OK;
    }
    /* A queued rebuild would replace the items under the open menu. */
    RebuildNow(menuPtr);
    // Selecting the item by its command id makes PM open the submenu attached to it.
    WinSendMsg(hMenu, MM_SELECTITEM, MPFROM2SHORT(mePtr->platformEntryData.commandId, FALSE),
               MPFROM2SHORT(0, FALSE));
    return KEL_OK;
}

void QopShowActiveMenuEntry(QoMenu *menuPtr, int index) {
    HWND hMenu = (HWND)menuPtr->platformData.hwnd;
    if (hMenu == NULLHANDLE || menuPtr->menuType == QO_MENUBAR || !WinIsWindowVisible(hMenu)) {
        return;
    }
    /* The popup answers only while it is tracked; its hilite comes back as WM_MENUSELECT and
     * WM_DRAWITEM, which keep the active entry as set here. */
    USHORT id = MIT_NONE;
    // An index outside the entries, such as -1, leaves MIT_NONE in place and so removes the
    // hilite.
    if (index >= 0 && index < menuPtr->numEntries) {
        id = menuPtr->entries[index]->platformEntryData.commandId;
    }
    WinSendMsg(hMenu, MM_SELECTITEM, MPFROM2SHORT(id, FALSE), MPFROM2SHORT(0, FALSE));
}

void QopSetMainMenubar(Kel_Interp *, Qo_Window, const char *) {}

void QopInitializeMenuBindings(Kel_Interp *, Qo_BindingTable) {}

void QopMenuNotifyToplevelCreate(Kel_Interp *interp, const char *menuName) {
    if (menuName == NULL || menuName[0] == '\0') {
        return;
    }
    QoMenuReferences *refPtr = QoFindMenuReferences(interp, menuName);
    if (refPtr == NULL || refPtr->menuPtr == NULL) {
        return;
    }
    // The menubars shown on top-levels are clones, so the whole chain of instances is walked from
    // the master. Their rebuild can merge the system menu only when the frame is there, hence the
    // new attempt at this point.
    for (QoMenu *p = refPtr->menuPtr->masterMenuPtr; p != NULL; p = p->nextInstancePtr) {
        if (p->menuType == QO_MENUBAR) {
            ScheduleMenuReconfigure(p);
        }
    }
}

// The hidden window owns the popups, so PM sends it their messages; subclassing it brings those to
// QoOS2HandleMenuEvent. The exit handler is registered only when the window could be created.
void QopMenuInit(void) {
    MenuThreadData *tsdPtr = ThreadData();
    tsdPtr->menuOwner = CreateMenuWindow("MenuWindow", 10, 10);
    if (tsdPtr->menuOwner != NULLHANDLE) {
        PFNWP old = WinSubclassWindow(tsdPtr->menuOwner, QopMenuWindowProc);
        if (oldMenuProc == NULL) {
            oldMenuProc = old;
        }
        Kel_CreateExitHandler(DestroyMenuOwner, NULL);
    }
    QoOS2MenuReadDefaults(tsdPtr->menuOwner);
}

void QopMenuThreadInit(void) { ThreadData(); }

// Returns 1 when the message is dealt with and *resultPtr holds the answer, and 0 when the caller
// should go on with it. The handle, message and parameters are only read through their pointers.
int QoOS2HandleMenuEvent(unsigned long *hwndPtr, unsigned long *messagePtr, void **param1Ptr,
                         void **param2Ptr, void **resultPtr) {
    MenuThreadData *tsdPtr = ThreadData();
    HWND hwnd = (HWND)*hwndPtr;
    ULONG msg = (ULONG)*messagePtr;
    MPARAM mp1 = (MPARAM)*param1Ptr, mp2 = (MPARAM)*param2Ptr;
    switch (msg) {
    case WM_COMMAND: {
        USHORT source = SHORT1FROMMP(mp2);
        if (source == CMDSRC_MENU) {
            QoMenuInit();
            QoMenuEntry *mePtr = EntryOfCommand(SHORT1FROMMP(mp1));
            if (mePtr == NULL) {
                return 0;
            }
            QoMenu *menuPtr = mePtr->menuPtr;
            Kel_Interp *interp = menuPtr->interp;
            QoMenuReferences *refPtr = QoFindMenuReferences(interp, Qo_PathName(menuPtr->qowin));
            if (refPtr != NULL) {
                // Several cascades may show the same menu. The first one that names it is
                // activated, unless it is disabled, before the command runs.
                for (QoMenuEntry *p = refPtr->parentEntryPtr; p != NULL; p = p->nextCascadePtr) {
                    if (p->namePtr != NULL && strcmp(Kel_GetString(p->namePtr), Qo_PathName(menuPtr->qowin)) == 0) {
                        if (p->state != QO_ENTRY_DISABLED) {
                            QoActivateMenuEntry(p->menuPtr, p->index);
                        }
                        break;
                    }
                }
            }
            // The invoked command may delete the interpreter, which is still needed for reporting
            // an error. The menu and the entry are not used after the call for the same reason.
            Kel_Preserve((ClientData)interp);
            int code = QoInvokeMenu(interp, menuPtr, mePtr->index);
            // PM has no use for a script error, so it goes to the background error handler. Break
            // and continue count as normal ends of a menu command.
            if (code != KEL_OK && code != KEL_BREAK && code != KEL_CONTINUE) {
                Kel_AddErrorInfo(interp, "\n    (menu invoke)");
                Kel_BackgroundError(interp);
            }
            Kel_Release((ClientData)interp);
            *resultPtr = 0;
            return 1;
        }
        if (source == CMDSRC_PUSHBUTTON) {
            POINTL pos;
            WinQueryMsgPos((HAB)qoOS2PM.hab, &pos);
            HWND target = WinWindowFromPoint(HWND_DESKTOP, &pos, TRUE);
            // The command is passed to the window that was under the pointer when the message was
            // posted. The comparison with hwnd prevents a window from sending the message back to
            // itself.
            if (target != NULLHANDLE && target != hwnd) {
                *resultPtr = (void *)WinSendMsg(target, msg, mp1, mp2);
                return 1;
            }
            return 0;
        }
        if (source == 3) {
            QoMenu *menuPtr = MenuOfWindow(hwnd);
            if (menuPtr == NULL || WinQueryWindowULong(hwnd, 0) == 0) {
                return 0;
            }
            int c = SHORT1FROMMP(mp1) & 0xFF;
            for (int i = 0; i < menuPtr->numEntries; i++) {
                QoMenuEntry *mePtr = menuPtr->entries[i];
                // Entries without a label or with an underline outside it are skipped, so the
                // character lookup below stays within the label.
                if (mePtr->labelPtr == NULL || mePtr->underline < 0 ||
                    mePtr->underline >= Kel_NumUtfChars(Kel_GetString(mePtr->labelPtr), -1)) {
                    continue;
                }
                unsigned char u = (unsigned char)*Kel_UtfAtIndex(Kel_GetString(mePtr->labelPtr), mePtr->underline);
                // Case is ignored and the first matching entry wins. The answer is its index
                // combined with 0x20000, so index 3 gives 0x20003.
                if (tolower(u) == tolower(c)) {
                    *resultPtr = (void *)(uintptr_t)(i | 0x20000);
                    return 1;
                }
            }
            return 0;
        }
        return 0;
    }
    case WM_INITMENU: {
        QoMenuInit();
        QoMenu *menuPtr = MenuOfWindow(HWNDFROMMP(mp2));
        // For a window that is not a toolkit menu the noted menu is dropped, so that EndTracking
        // does not clear a menu from an earlier opening.
        if (menuPtr == NULL) {
            tsdPtr->modalMenuPtr = NULL;
            return 0;
        }
        // Lets toolkit events be serviced while PM tracks the menu.
        int oldMode = Kel_SetServiceMode(KEL_SERVICE_ALL);
        if (!tsdPtr->modeSaved) {
            /* A cascade opening inside the menu keeps the mode from before the menu. */
            tsdPtr->oldServiceMode = oldMode;
            tsdPtr->modeSaved = 1;
        }
        tsdPtr->modalMenuPtr = menuPtr;
        RebuildNow(menuPtr);
        // A menu opened by PM itself, such as a menubar's pull-down, has not run its post commands
        // yet. QopPostMenu has already run them for a popup.
        if (!tsdPtr->inPostMenu) {
            Kel_Interp *interp = menuPtr->interp;
            Kel_Preserve((ClientData)interp);
            Kel_Preserve((ClientData)menuPtr);
            int code = QoPreprocessMenu(menuPtr);
            if (code != KEL_OK) {
                Kel_AddErrorInfo(interp, "\n    (menu preprocess)");
                Kel_BackgroundError(interp);
            }
            /* A post command that changed the menu is shown by this opening already. */
            if (menuPtr->qowin != NULL) {
                RebuildNow(menuPtr);
            }
            Kel_Release((ClientData)menuPtr);
            Kel_Release((ClientData)interp);
        }
        if (menuPtr->qowin != NULL) {
            // The menu opens without an active entry; the hilite messages that follow set it.
            QoActivateMenuEntry(menuPtr, -1);
        }
        *resultPtr = 0;
        return 1;
    }
    case WM_MENUSELECT: {
        USHORT id = SHORT1FROMMP(mp1);
        // The id 0xFFFF reports the end of the selection, not an item.
        if (id == 0xFFFF) {
            EndTracking(tsdPtr);
            *resultPtr = (void *)1;
            return 1;
        }
        QoMenu *menuPtr = MenuOfWindow(HWNDFROMMP(mp2));
        if (menuPtr == NULL) {
            return 0;
        }
        /* The item's entry is found by its command id: a menubar leaves out tear-off entries,
         * so item positions need not be entry indices. */
        QoMenuEntry *mePtr = EntryOfCommand(id);
        // The entry's own menu takes precedence over the window's menu; the latter serves when the
        // id belongs to no entry. A disabled entry leaves the index at -1, yet <<MenuSelect>> is
        // still sent.
        QoMenu *ownerPtr = mePtr != NULL ? mePtr->menuPtr : menuPtr;
        int index = -1;
        if (mePtr != NULL && mePtr->state != QO_ENTRY_DISABLED) {
            index = mePtr->index;
        }
        if (ownerPtr->active != index) {
            QoActivateMenuEntry(ownerPtr, index);
        }
        QueueMenuSelect(ownerPtr);
        // The event just queued is handled now, while the menu is still open.
        Kel_ServiceAll();
        *resultPtr = (void *)1;
        return 1;
    }
    case WM_MENUEND:
        EndTracking(tsdPtr);
        // Returning 0 lets the menu class procedure see the end of the menu as well.
        return 0;
    case WM_DRAWITEM: {
        POWNERITEM itemPtr = (POWNERITEM)PVOIDFROMMP(mp2);
        if (itemPtr == NULL || itemPtr->hItem == 0) {
            return 0;
        }
        QoMenuEntry *mePtr = (QoMenuEntry *)(uintptr_t)itemPtr->hItem;
        QoMenu *menuPtr = mePtr->menuPtr;
        if (menuPtr->qowin == NULL) {
            return 0;
        }
        if (mePtr->state != QO_ENTRY_DISABLED) {
            // Keeps the active entry in step with PM's hilite. The comparisons avoid activating an
            // entry again when QopShowActiveMenuEntry caused the hilite.
            if (itemPtr->fsAttribute & MIA_HILITED) {
                if (menuPtr->active != mePtr->index) {
                    QoActivateMenuEntry(menuPtr, mePtr->index);
                }
            } else if (menuPtr->active == mePtr->index) {
                QoActivateMenuEntry(menuPtr, -1);
            }
        }
        // When only an attribute changed, nothing is drawn here; the answer 0 leaves showing the
        // change to PM.
        if (itemPtr->fsAttribute != itemPtr->fsAttributeOld) {
            *resultPtr = 0;
            return 1;
        }
        // A temporary drawable around PM's presentation space lets the toolkit's normal entry
        // drawing paint the item. It lives on the stack and is valid only during this message.
        QoOS2Drawable drawable;
        memset(&drawable, 0, sizeof(drawable));
        drawable.kind = QO_PS;
        drawable.handle = itemPtr->hps;
        drawable.owner = (void *)(uintptr_t)itemPtr->hwnd;
        QoOS2SelectPalette(itemPtr->hps, itemPtr->hwnd, Qo_Colormap(menuPtr->qowin));
        Qo_Font qofont = Qo_GetFontFromObj(menuPtr->qowin, menuPtr->fontPtr);
        Qo_FontMetrics fm;
        Qo_GetFontMetrics(qofont, &fm);
        SWP swp;
        WinQueryWindowPos(itemPtr->hwnd, &swp);
        const RECTL &r = itemPtr->rclItem;
        // The toolkit expects the upper edge counted from the top: in a menu window 200 high, an
        // item from 160 to 180 is drawn at y = 20 with a height of 20.
        QopDrawMenuEntry(mePtr, (Drawable)&drawable, qofont, &fm, (int)r.xLeft,
                         (int)(swp.cy - r.yTop), (int)(r.xRight - r.xLeft), (int)(r.yTop - r.yBottom),
                         0, 0);
        *resultPtr = (void *)1;
        return 1;
    }
    case WM_MEASUREITEM: {
        POWNERITEM itemPtr = (POWNERITEM)PVOIDFROMMP(mp2);
        if (itemPtr == NULL || itemPtr->hItem == 0) {
            return 0;
        }
        QoMenuEntry *mePtr = (QoMenuEntry *)(uintptr_t)itemPtr->hItem;
        QoMenu *menuPtr = mePtr->menuPtr;
        // The sizes of the entries are brought up to date before width and height are read.
        QoRecomputeMenu(menuPtr);
        itemPtr->rclItem.xLeft = 0;
        itemPtr->rclItem.yBottom = 0;
        itemPtr->rclItem.xRight = mePtr->width;
        itemPtr->rclItem.yTop = mePtr->height;
        if (mePtr->hideMargin) {
            // Without a margin the room for the check mark is taken off: a width of 80 with a
            // check width of 16 becomes 66. Otherwise the active border is added on both sides, so
            // 80 with a border of 2 becomes 84.
            itemPtr->rclItem.xRight += 2 - QoOS2MenuCheckWidth();
        } else {
            int abw = 0;
            if (menuPtr->activeBorderWidthPtr != NULL && menuPtr->qowin != NULL) {
                Qo_GetPixelsFromObj(NULL, menuPtr->qowin, menuPtr->activeBorderWidthPtr, &abw);
            }
            itemPtr->rclItem.xRight += 2 * abw;
        }
        *resultPtr = (void *)(uintptr_t)mePtr->height;
        return 1;
    }
    case 0x4E:
        /* The menu class procedure answers for menu windows; the caller does not offer the
         * message again. */
        if (oldMenuProc != NULL && (MenuOfWindow(hwnd) != NULL || hwnd == tsdPtr->menuOwner)) {
            *resultPtr = (void *)oldMenuProc(hwnd, msg, mp1, mp2);
        }
        return 0;
    default:
        return 0;
    }
}

MRESULT EXPENTRY QopMenuWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // The popup is over, so the next WM_INITMENU runs post commands again. Setting the counter to
    // 0 rather than decreasing it also covers nested postings.
    if (msg == WM_MENUEND) {
        ThreadData()->inPostMenu = 0;
    }
    unsigned long h = hwnd, m = msg;
    void *p1 = mp1, *p2 = mp2, *result = NULL;
    if (QoOS2HandleMenuEvent(&h, &m, &p1, &p2, &result)) {
        return (MRESULT)result;
    }
    // The handler returned 0 here but has already put the class procedure's answer into result;
    // going on would call that procedure a second time.
    if (msg == 0x4E) {
        return (MRESULT)result;
    }
    return oldMenuProc != NULL ? oldMenuProc(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // extern "C"
