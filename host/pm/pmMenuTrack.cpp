// Menu mode: a popup menu (WinPopupMenu) or a menubar follows the pointer and the keys in the
// caller's own message loop (the root menu holds the capture and takes the keys), opens
// cascades, and ends with a choice (WM_COMMAND or WM_SYSCOMMAND posted to the owner), Esc or a
// click outside; the owner is told by WM_INITMENU, WM_MENUSELECT and WM_MENUEND.
#include "pmMenu.h"
#include "pmVisRegion.h"

#include <atomic>
#include <cctype>

namespace {

using host::pm::menu::Item;
using host::pm::menu::MenuState;
using host::pm::menu::StateOf;

// Runs one menu mode per thread as a stack of open menus, the root at level 0. Begin starts it,
// for WinPopupMenu or StartBarTracking; TrackMessage then hands input to Mouse and Key, which move
// the hilite with Hilite, open and close levels with OpenSub and CloseAfter and take an item with
// Activate. Finish ends the mode and reports to the owner, while Forget ends it silently. Messages
// sent to the owner run its code before they return, and that code can end the mode or change a
// menu, so session.active and the items are looked at again afterwards.
constexpr USHORT kSelectionEnds = 0xFFFF;

// State of one menu mode. chain and hilite run in parallel, with the level as index, so they are
// pushed and popped together. Ending the mode only clears active and leaves the other fields
// filled, which is why active has to be tested before they are trusted.
struct Session {
    bool active = false;
    HWND root = NULLHANDLE;
    HWND owner = NULLHANDLE;
    bool bar = false;   // the root is a menubar or title button
    bool popup = false; // the root was shown by WinPopupMenu and is hidden at the end
    std::vector<HWND> chain; // the open menus, the root first
    std::vector<int> hilite; // the hilited item of each, -1 for none
    // Uses the values ButtonBit returns: 1, 2 and 4 for buttons 1, 2 and 3. A popup that takes
    // choices from buttons 1 and 3 holds 5.
    ULONG buttons = 0;       // bit n: button n chooses
    // Passed on in the WM_COMMAND or WM_SYSCOMMAND of a choice, so each input path sets it before
    // it can reach Finish.
    bool pointer = false;    // the last step came from the pointer
};

// Each thread has a menu mode of its own and needs no lock for it; keyWindow below is shared by
// all threads and is atomic for that reason.
thread_local Session session;
// The menu that takes the keys while menu mode runs (read by the input routing).
std::atomic<HWND> keyWindow{NULLHANDLE};

// Position of a menu in the open chain, -1 when it is not open. The active test matters because
// the chain keeps its old windows after menu mode ends.
int Level(HWND hwnd) {
    if (!session.active) {
        return -1;
    }
    for (size_t i = 0; i < session.chain.size(); i++) {
        if (session.chain[i] == hwnd) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

USHORT MenuId(HWND hwnd) { return WinQueryWindowUShort(hwnd, QWS_ID); }

// Null for index -1, an index past the end, or a window that is no longer a menu. The pointer
// leads into the menu's own vector, so callers copy what they need before they send a message or
// redraw, as either can run code that changes the items.
const Item *ItemOf(size_t level, int index) {
    if (level >= session.chain.size() || index < 0) {
        return nullptr;
    }
    MenuState *state = StateOf(session.chain[level]);
    if (state == nullptr || static_cast<size_t>(index) >= state->items.size()) {
        return nullptr;
    }
    return &state->items[static_cast<size_t>(index)];
}

void Unhilite(size_t level) {
    int old = session.hilite[level];
    // Cleared before the redraw, so that code reached through SetAttr already finds no hilited
    // item here.
    session.hilite[level] = -1;
    if (old >= 0) {
        host::pm::menu::SetAttr(session.chain[level], static_cast<size_t>(old), MIA_HILITED, 0, session.owner);
    }
}

// Closes the menus opened below `level`.
void CloseAfter(size_t level) {
    // Closes from the deepest menu up. With three menus open and level 0, level 2 goes first, then
    // level 1, and the root stays. The pop comes last because Unhilite and the hiding still look
    // the window up by its level.
    while (session.chain.size() > level + 1) {
        size_t last = session.chain.size() - 1;
        Unhilite(last);
        WinShowWindow(session.chain[last], FALSE);
        session.chain.pop_back();
        session.hilite.pop_back();
    }
}

// Moves the hilite of one level and tells the owner. Asking for the item already hilited does
// nothing, so pointer moves within an item send no repeated WM_MENUSELECT. Index -1 only clears
// the hilite and sends nothing. Menus opened below the level are not closed here; callers do that
// first.
void Hilite(size_t level, int index) {
    if (!session.active || level >= session.chain.size() || session.hilite[level] == index) {
        return;
    }
    HWND menu = session.chain[level];
    Unhilite(level);
    session.hilite[level] = index;
    const Item *item = ItemOf(level, index);
    if (item == nullptr) {
        session.hilite[level] = -1;
        return;
    }
    // Copied now, because SetAttr may draw through the owner and the item pointer may not survive
    // that.
    USHORT id = item->id;
    host::pm::menu::SetAttr(menu, static_cast<size_t>(index), MIA_HILITED, MIA_HILITED, session.owner);
    WinSendMsg(session.owner, WM_MENUSELECT, MPFROM2SHORT(id, FALSE), MPFROMHWND(menu));
}

// Opens the submenu of the hilited item of `level`, beside it (below it in a bar).
void OpenSub(size_t level) {
    // Nothing opens for a disabled item, for a handle that is no menu, or for a submenu already in
    // the chain, which would otherwise be entered twice.
    const Item *item = ItemOf(level, session.hilite[level]);
    if (item == nullptr || item->sub == NULLHANDLE || (item->attr & MIA_DISABLED) != 0 || StateOf(item->sub) == nullptr ||
        Level(item->sub) >= 0) {
        return;
    }
    // Window, id and rectangle are copied before the messages below, which may change the vector
    // that item points into.
    HWND menu = session.chain[level], sub = item->sub;
    USHORT id = item->id;
    RECTL at = item->rect;
    CloseAfter(level);
    WinSendMsg(session.owner, WM_INITMENU, MPFROMSHORT(id), MPFROMHWND(sub));
    // The owner can fill, destroy or cancel menus while it handles WM_INITMENU, so both the mode
    // and the submenu are checked again.
    if (!session.active || StateOf(sub) == nullptr) {
        return;
    }
    // The submenu has to be a child of the desktop: it is placed in screen coordinates and may
    // reach beyond the window that holds the parent menu.
    if (WinQueryWindow(sub, QW_PARENT) != WinQueryDesktopWindow(NULLHANDLE, NULLHANDLE)) {
        WinSetParent(sub, HWND_DESKTOP, FALSE);
    }
    // Entered in the chain before it is laid out and shown, so MessageOwner already answers with
    // the session's owner for it.
    session.chain.push_back(sub);
    session.hilite.push_back(-1);
    // Gives the popup its size, which the placement below reads back through WinQueryWindowPos.
    host::pm::menu::LayOutItems(sub, session.owner);
    // A RECTL is mapped as two points, its lower left and upper right corners.
    WinMapWindowPoints(menu, HWND_DESKTOP, reinterpret_cast<PPOINTL>(&at), 2);
    SWP swp;
    WinQueryWindowPos(sub, &swp);
    LONG x = session.bar && level == 0 ? at.xLeft : at.xRight;
    // Coordinates grow upwards and a window is placed by its lower left corner, so the height is
    // subtracted to hang the menu from its top edge. Under a bar item whose bottom is at 700, a
    // menu 120 high goes to y 580.
    LONG y = (session.bar && level == 0 ? at.yBottom : at.yTop) - swp.cy;
    // Keeps the menu on the screen: at x 900, a menu 200 wide on a screen 1024 wide moves to 824.
    // The maximum with 0 is applied last, so a menu larger than the screen starts at the edge.
    x = std::max(0L, std::min(x, host::pm::ScreenWidth() - swp.cx));
    y = std::max(0L, std::min(y, host::pm::ScreenHeight() - swp.cy));
    WinSetWindowPos(sub, HWND_TOP, x, y, 0, 0, SWP_MOVE | SWP_ZORDER | SWP_SHOW);
}

// Ends menu mode: the menus close, the owner hears the end, a choice is posted.
void Finish(bool chosen, USHORT id, bool sysCommand) {
    // CloseAfter empties the chain down to the root, but WM_MENUEND is due for each menu open at
    // this point, so the list is saved first.
    std::vector<HWND> chain = session.chain;
    CloseAfter(0);
    Unhilite(0);
    // The rest works from this copy. With active already false, an owner that starts another menu
    // mode from one of the messages below does not have its new session disturbed.
    Session done = session;
    session.active = false;
    keyWindow.store(NULLHANDLE);
    // Released only while the root still holds it; another window may have taken the capture in
    // the meantime.
    if (WinQueryCapture(HWND_DESKTOP) == done.root) {
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    }
    if (done.popup) {
        WinShowWindow(done.root, FALSE);
    }
    // kSelectionEnds stands in place of an item id to say that no item is selected any more.
    WinSendMsg(done.owner, WM_MENUSELECT, MPFROM2SHORT(kSelectionEnds, FALSE), MPFROMHWND(done.root));
    // Deepest menu first, the root last.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        WinSendMsg(done.owner, WM_MENUEND, MPFROMSHORT(MenuId(*it)), MPFROMHWND(*it));
    }
    if (chosen) {
        // Posted, not sent, so the command is handled after the menus are gone and this call has
        // returned.
        WinPostMsg(done.owner, sysCommand ? WM_SYSCOMMAND : WM_COMMAND, MPFROMSHORT(id),
                   MPFROM2SHORT(CMDSRC_MENU, done.pointer ? TRUE : FALSE));
    }
}

void Cancel() {
    if (session.active) {
        Finish(false, 0, false);
    }
}

// The hilited item of `level` is taken: its submenu opens, or it is chosen.
void Activate(size_t level) {
    const Item *item = ItemOf(level, session.hilite[level]);
    if (item == nullptr || !host::pm::menu::Selectable(*item) || (item->attr & MIA_DISABLED) != 0) {
        return;
    }
    if (item->sub != NULLHANDLE) {
        OpenSub(level);
        return;
    }
    // Taken before the message, after which the item pointer may no longer hold.
    USHORT id = item->id;
    bool sys = (item->style & MIS_SYSCOMMAND) != 0;
    WinSendMsg(session.owner, WM_MENUSELECT, MPFROM2SHORT(id, TRUE), MPFROMHWND(session.chain[level]));
    // The owner may have ended menu mode while it handled WM_MENUSELECT; in that case no command
    // is posted.
    if (session.active) {
        Finish(true, id, sys);
    }
}

// A mode still running on this thread is cancelled first, and its owner gets the closing messages.
// WM_INITMENU goes out last, with the session complete, and its handler may end the mode again, so
// callers test session.active after this returns.
void Begin(HWND root, HWND owner, bool bar, bool popup, ULONG buttons) {
    Cancel();
    session = Session();
    session.active = true;
    session.root = root;
    session.owner = owner;
    session.bar = bar;
    session.popup = popup;
    session.chain = {root};
    session.hilite = {-1};
    session.buttons = buttons;
    // With the capture the root receives the mouse messages even when the pointer is over a
    // submenu or outside all menus; Mouse then finds the right menu by screen position.
    WinSetCapture(HWND_DESKTOP, root);
    keyWindow.store(root);
    WinSendMsg(owner, WM_INITMENU, MPFROMSHORT(MenuId(root)), MPFROMHWND(root));
}

// The next selectable item from `from` in direction step (wrapping), -1 when none.
int NextItem(size_t level, int from, int step) {
    MenuState *state = StateOf(session.chain[level]);
    if (state == nullptr || state->items.empty()) {
        return -1;
    }
    int n = static_cast<int>(state->items.size());
    int i = from;
    for (int tries = 0; tries < n; tries++) {
        i = ((i < 0 && step < 0 ? 0 : i) + step + n) % n;
        const Item &item = state->items[static_cast<size_t>(i)];
        if (host::pm::menu::Selectable(item) && (item.attr & MIA_DISABLED) == 0) {
            return i;
        }
    }
    return -1;
}

// The deepest open menu under a screen point and the item there (-1 for none).
int MenuAt(POINTL screen, int *index) {
    // Searched from the deepest level because a submenu can cover part of its parent. A level with
    // index -1 means the point is in a menu but on no item, while level -1 means it is outside
    // them all.
    for (int level = static_cast<int>(session.chain.size()) - 1; level >= 0; level--) {
        HWND menu = session.chain[static_cast<size_t>(level)];
        RECTL r;
        if (!host::pm::WindowScreenRect(menu, &r) || !WinIsWindowVisible(menu)) {
            continue;
        }
        if (screen.x >= r.xLeft && screen.x < r.xRight && screen.y >= r.yBottom && screen.y < r.yTop) {
            *index = host::pm::menu::ItemAt(menu, screen.x - r.xLeft, screen.y - r.yBottom);
            return level;
        }
    }
    *index = -1;
    return -1;
}

// A bar's hilite moves to another item; its submenu opens when one was open.
void MoveOnBar(int step) {
    // Read before CloseAfter, which shortens the chain.
    bool open = session.chain.size() > 1;
    int next = NextItem(0, session.hilite[0], step);
    if (next < 0) {
        return;
    }
    CloseAfter(0);
    Hilite(0, next);
    if (open) {
        OpenSub(0);
    }
}

// Position of the first selectable item whose underlined letter matches, ignoring case. A disabled
// item matches too; Key then hilites it and Activate leaves it alone.
int Mnemonic(size_t level, char c) {
    MenuState *state = StateOf(session.chain[level]);
    if (state == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < state->items.size(); i++) {
        const Item &item = state->items[i];
        host::pm::ctl::Label label = host::pm::ctl::ParseLabel(item.text);
        if (host::pm::menu::Selectable(item) && label.underline >= 0 &&
            tolower(static_cast<unsigned char>(label.text[static_cast<size_t>(label.underline)])) ==
                tolower(static_cast<unsigned char>(c))) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Key(MPARAM mp1, MPARAM mp2) {
    ULONG fs = SHORT1FROMMP(mp1);
    if ((fs & KC_KEYUP) != 0) {
        return;
    }
    USHORT vk = (fs & KC_VIRTUALKEY) != 0 ? SHORT2FROMMP(mp2) : 0;
    // Keys act on the deepest open menu. The chain holds at least the root, since TrackMessage
    // calls this only for a menu in an active session.
    size_t level = session.chain.size() - 1;
    bool onBar = session.bar && level == 0;
    session.pointer = false;
    switch (vk) {
    case VK_ESC:
        // Esc goes back one menu at a time and ends menu mode only at the root.
        if (level > 0) {
            CloseAfter(level - 1);
        } else {
            Cancel();
        }
        return;
    case VK_UP:
    case VK_DOWN:
        if (onBar) {
            OpenSub(0);
            // OpenSub may have opened nothing, for an item without a submenu for instance, so
            // level 1 is touched only if it exists.
            if (session.chain.size() > 1) {
                Hilite(1, NextItem(1, -1, 1));
            }
        } else {
            Hilite(level, NextItem(level, session.hilite[level], vk == VK_DOWN ? 1 : -1));
        }
        return;
    case VK_RIGHT:
    case VK_LEFT: {
        bool right = vk == VK_RIGHT;
        const Item *item = ItemOf(level, session.hilite[level]);
        if (!onBar && right && item != nullptr && item->sub != NULLHANDLE) {
            OpenSub(level);
            if (session.chain.size() > level + 1) {
                Hilite(level + 1, NextItem(level + 1, -1, 1));
            }
        } else if (!onBar && !right && level > (session.bar ? 1u : 0u)) {
            // Left closes one cascade. The first menu under a bar, level 1, is exempt: there Left
            // goes on to MoveOnBar, which closes it and opens the neighbour's.
            CloseAfter(level - 1);
        } else if (session.bar) {
            MoveOnBar(right ? 1 : -1);
        }
        return;
    }
    case VK_ENTER:
    case VK_NEWLINE:
        Activate(level);
        return;
    default:
        break;
    }
    // Only single-byte characters can be mnemonics.
    if ((fs & KC_CHAR) != 0 && SHORT1FROMMP(mp2) != 0 && SHORT1FROMMP(mp2) < 0x100) {
        int index = Mnemonic(level, static_cast<char>(SHORT1FROMMP(mp2)));
        if (index >= 0) {
            Hilite(level, index);
            Activate(level);
        }
    }
}

// Button presses and moves give 0, so an item is chosen when a button is released, not when it
// goes down.
ULONG ButtonBit(ULONG msg) {
    switch (msg) {
    case WM_BUTTON1UP:
        return 1;
    case WM_BUTTON2UP:
        return 2;
    case WM_BUTTON3UP:
        return 4;
    default:
        return 0;
    }
}

void Mouse(HWND hwnd, ULONG msg, MPARAM mp1) {
    // Under capture the point can lie left of or below the window. The cast to SHORT keeps the
    // sign: 0xFFFB becomes -5, not 65531.
    POINTL pt{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))};
    WinMapWindowPoints(hwnd, HWND_DESKTOP, &pt, 1);
    int index = -1;
    int found = MenuAt(pt, &index);
    bool down = msg == WM_BUTTON1DOWN || msg == WM_BUTTON2DOWN || msg == WM_BUTTON3DOWN ||
                msg == WM_BUTTON1DBLCLK || msg == WM_BUTTON2DBLCLK || msg == WM_BUTTON3DBLCLK;
    if (found < 0) {
        // Only a press ends the mode. A release outside is ignored, so letting go of the button
        // that brought up a popup does not close it.
        if (down) {
            Cancel(); // a click outside ends menu mode; the click itself is spent
        }
        return;
    }
    auto level = static_cast<size_t>(found);
    const Item *item = ItemOf(level, index);
    if (item == nullptr || !host::pm::menu::Selectable(*item)) {
        return;
    }
    session.pointer = true;
    // Returning to the item already hilited leaves its submenu open.
    if (session.hilite[level] != index) {
        CloseAfter(level);
        Hilite(level, index);
    }
    if (!session.active) {
        return;
    }
    // Looked up again, because Hilite has sent the owner a message.
    item = ItemOf(level, index);
    // A submenu opens as soon as the pointer reaches its item, without a click. A chain that ends
    // at this level shows that it is not open yet.
    if (item != nullptr && item->sub != NULLHANDLE && session.chain.size() == level + 1) {
        OpenSub(level);
        return;
    }
    ULONG bit = ButtonBit(msg);
    if (bit != 0 && (session.buttons & bit) != 0) {
        Activate(level);
    }
}

} // namespace

namespace host {
namespace pm {

HWND MenuKeyWindow() {
    HWND hwnd = keyWindow.load();
    // The stored window may have been destroyed since, so it is looked up before it is handed out.
    return hwnd != NULLHANDLE && FindWindow(hwnd) != nullptr ? hwnd : NULLHANDLE;
}

namespace menu {

HWND MessageOwner(HWND hwnd) {
    return Level(hwnd) >= 0 ? session.owner : WinQueryWindow(hwnd, QW_OWNER);
}

void StartBarTracking(HWND bar, int index, bool showSubmenu, bool byPointer) {
    Begin(bar, WinQueryWindow(bar, QW_OWNER), true, false, 1);
    // Set after Begin, which resets the whole session.
    session.pointer = byPointer;
    MenuState *state = StateOf(bar);
    if (!session.active || state == nullptr || state->items.empty()) {
        return;
    }
    // An index that is negative, out of range or not selectable is replaced by the first enabled
    // item.
    int first = index >= 0 && static_cast<size_t>(index) < state->items.size() &&
                        Selectable(state->items[static_cast<size_t>(index)])
                    ? index
                    : NextItem(0, -1, 1);
    Hilite(0, first);
    if (showSubmenu && session.active) {
        OpenSub(0);
    }
}

void StartBarTrackingAt(HWND bar, int index) {
    StartBarTracking(bar, index, true, false);
    // The item may have no submenu, or the owner may have ended the mode, so level 1 is checked
    // before it is used.
    if (session.active && session.chain.size() > 1) {
        Hilite(1, NextItem(1, -1, 1));
    }
}

bool HiliteInPopup(HWND popup, int index) {
    int level = Level(popup);
    if (level < 0 || (session.bar && level == 0)) {
        return false;
    }
    auto at = static_cast<size_t>(level);
    const Item *item = ItemOf(at, index);
    // Refused before anything is closed, so a bad index leaves the open menus as they were.
    if (index >= 0 && (item == nullptr || !Selectable(*item))) {
        return false;
    }
    CloseAfter(at);
    session.pointer = false;
    if (index < 0) {
        Unhilite(at);
    } else {
        Hilite(at, index);
    }
    return true;
}

bool TrackMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *result) {
    if (Level(hwnd) < 0) {
        return false;
    }
    if (msg >= WM_MOUSEMOVE && msg <= WM_BUTTON3DBLCLK) {
        Mouse(hwnd, msg, mp1);
        // The message is taken here and gets no default handling, so the pointer shape has to be
        // set as well.
        if (msg == WM_MOUSEMOVE) {
            WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
        }
        *result = MRFROMLONG(TRUE);
        return true;
    }
    if (msg == WM_CHAR) {
        Key(mp1, mp2);
        *result = MRFROMLONG(TRUE);
        return true;
    }
    // FALSE says that no accelerator was translated, so the key still arrives as WM_CHAR.
    if (msg == WM_TRANSLATEACCEL) {
        *result = MRFROMLONG(FALSE);
        return true;
    }
    return false;
}

void EndTracking(HWND hwnd) {
    if (Level(hwnd) >= 0) {
        Cancel();
    }
}

void Forget(HWND hwnd) {
    int level = Level(hwnd);
    if (level < 0) {
        return;
    }
    // The menu is going: menu mode stops without drawing or telling through it.
    HWND root = session.root;
    std::vector<HWND> others(session.chain.begin() + level + 1, session.chain.end());
    // Cleared before the calls below, so messages they cause find no menu mode running.
    session.active = false;
    keyWindow.store(NULLHANDLE);
    if (WinQueryCapture(HWND_DESKTOP) == root) {
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    }
    for (HWND other : others) {
        WinShowWindow(other, FALSE);
    }
}

} // namespace menu
} // namespace pm
} // namespace host

extern "C" {

// Returns as soon as the popup is shown; the choice comes later as a posted message. FALSE means
// that a window was not valid or that the owner ended the mode during WM_INITMENU.
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs) {
    if (host::pm::menu::StateOf(hwndMenu) == nullptr || host::pm::FindWindow(hwndParent) == nullptr) {
        return FALSE;
    }
    ULONG buttons = ((fs & PU_MOUSEBUTTON1) != 0 ? 1 : 0) | ((fs & PU_MOUSEBUTTON2) != 0 ? 2 : 0) |
                    ((fs & PU_MOUSEBUTTON3) != 0 ? 4 : 0);
    if (WinQueryWindow(hwndMenu, QW_PARENT) != WinQueryDesktopWindow(NULLHANDLE, NULLHANDLE)) {
        WinSetParent(hwndMenu, HWND_DESKTOP, FALSE);
    }
    WinSetOwner(hwndMenu, hwndOwner);
    // Without a PU_MOUSEBUTTON flag, button 1 chooses.
    Begin(hwndMenu, hwndOwner, false, true, buttons != 0 ? buttons : 1);
    if (!session.active || host::pm::menu::StateOf(hwndMenu) == nullptr) {
        return FALSE;
    }
    // Done after Begin, so changes the owner makes to the items during WM_INITMENU count in the
    // layout.
    host::pm::menu::LayOutItems(hwndMenu, hwndOwner);
    POINTL at{x, y};
    WinMapWindowPoints(hwndParent, HWND_DESKTOP, &at, 1);
    HWND holder;
    size_t pos = 0;
    bool hasItem = idItem >= 0 && host::pm::menu::FindItem(hwndMenu, static_cast<USHORT>(idItem), false, &holder, &pos);
    if (hasItem && (fs & PU_POSITIONONITEM) != 0) {
        // Shifts the window so that the item's lower left corner falls on the given point: for
        // point (300, 200) and an item at (2, 40) the menu goes to (298, 160).
        const RECTL &r = host::pm::menu::StateOf(hwndMenu)->items[pos].rect;
        at.x -= r.xLeft;
        at.y -= r.yBottom;
    }
    SWP swp;
    WinQueryWindowPos(hwndMenu, &swp);
    // A popup stays on the screen (the constrain flags only ask for what is done anyway).
    at.x = std::max(0L, std::min(at.x, host::pm::ScreenWidth() - swp.cx));
    at.y = std::max(0L, std::min(at.y, host::pm::ScreenHeight() - swp.cy));
    WinSetWindowPos(hwndMenu, HWND_TOP, at.x, at.y, 0, 0, SWP_MOVE | SWP_ZORDER | SWP_SHOW);
    if (hasItem && (fs & PU_SELECTITEM) != 0) {
        Hilite(0, static_cast<int>(pos));
    }
    return TRUE;
}

} // extern "C"
