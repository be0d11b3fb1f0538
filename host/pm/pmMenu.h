// Host-internal records of the menu control: a menu window's items and their layout, shared
// by the item messages and painting (pmMenu.cpp) and the tracking of menu mode (pmMenuTrack.cpp).
#ifndef HOST_PM_MENU_H
#define HOST_PM_MENU_H

#include "pmControls.h"
#include "pmWindow.h"

#include <vector>

namespace host {
namespace pm {
namespace menu {

struct Item {
    USHORT style = 0;
    USHORT attr = 0;
    USHORT id = 0;
    HWND sub = NULLHANDLE;
    ULONG hItem = 0;
    std::string text;
    RECTL rect{}; // window coordinates, from the last layout
};

struct MenuState : ControlState {
    std::vector<Item> items;
};

// The items of a menu window; null when hwnd is no menu.
MenuState *StateOf(HWND hwnd);
// Menubars (and title buttons) lay out in lines; popup menus in columns.
bool IsBar(HWND hwnd);
// Finds an item by id in the menu or, with deep, in its submenus: the menu holding it and the
// position there; false when none has it.
bool FindItem(HWND hwnd, USHORT id, bool deep, HWND *holder, size_t *pos);
// Lays out the items (owner-drawn ones measured by `owner`); for popups the window takes the
// size the items need, for bars the items wrap at the window's width.
void LayOutItems(HWND hwnd, HWND owner);
// The item index at a window point, -1 when none.
int ItemAt(HWND hwnd, LONG x, LONG y);
// Sets the item's attributes under the mask and redraws it when they changed (owner-drawn items
// through `owner`).
void SetAttr(HWND hwnd, size_t index, USHORT mask, USHORT value, HWND owner);
// An item can be hilited by the pointer or keys.
bool Selectable(const Item &item);

// Tracking (pmMenuTrack.cpp): the window whose owner gets a menu's messages now: the owner of
// the menu mode the menu takes part in, else its own owner.
HWND MessageOwner(HWND hwnd);
// Starts menu mode on a menubar or title button at its item `index` (-1: none hilited).
void StartBarTracking(HWND bar, int index, bool showSubmenu, bool byPointer);
// Starts keyboard menu mode on a bar at item `index` with its submenu open and the submenu's
// first enabled item hilited.
void StartBarTrackingAt(HWND bar, int index);
// A popup in menu mode hilites its item `index` (-1: none), closing the menus opened below it;
// false when the popup takes no part in menu mode.
bool HiliteInPopup(HWND popup, int index);
// The menu window procedure's share of input while menu mode runs; true when it took the
// message (answer in *result).
bool TrackMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *result);
// Ends menu mode as cancelled (Esc, MM_ENDMENUMODE) when hwnd takes part in it.
void EndTracking(HWND hwnd);
// A menu window goes away: menu mode it takes part in ends quietly.
void Forget(HWND hwnd);

} // namespace menu
} // namespace pm
} // namespace host

#endif
