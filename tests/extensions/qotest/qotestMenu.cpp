/* `qotest menu`: the PM menus a test can see (open popups, a toplevel's menubar and system
 * menu button, whose one item holds the system menu), their items as lists, item rectangles, and a pick with the pointer as a user makes it. */
#include "qoInt.h"

#include "os2pmctl.h"
#include "os2pmtest.h"

#include <cstring>
#include <string>

// Lets a script find PM menus, read them and click in them. Window handles travel as plain
// integers: open, bar and sys hand them out, as does the last element of each entry from items,
// and the other options take them back through GetHandle, which refuses a window that is not a
// menu. PM counts y upward from the bottom of the screen while scripts get it downward from the
// top, so rect and box flip it on the way out and pick flips it back before moving the pointer.
void QotestPump();

namespace {

// PM reports its built-in window classes as a number sign and a number, and #4 is the menu class.
// A longer class name is cut to fit the buffer but still cannot compare equal.
bool IsMenu(HWND hwnd) {
    char name[16] = {0};
    WinQueryClassName(hwnd, sizeof(name), name);
    return strcmp(name, "#4") == 0;
}

// Lists the names whose bits are set, in table order. names and values run in parallel and n must
// not exceed the length of either.
Kel_Obj *Words(USHORT bits, const char *const names[], const USHORT values[], int n) {
    Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
    for (int i = 0; i < n; i++) {
        if (bits & values[i]) {
            Kel_ListObjAppendElement(NULL, listPtr, Kel_NewStringObj(names[i], -1));
        }
    }
    return listPtr;
}

/* The toplevel's PM frame: the parent of its client window. */
HWND FrameOf(Kel_Interp *interp, Kel_Obj *pathPtr) {
    Qo_Window qowin = Qo_NameToWindow(interp, Kel_GetString(pathPtr), Qo_MainWindow(interp));
    // A window that has not been made yet has no PM window, so there is no parent to ask for.
    if (qowin == NULL || Qo_WindowId(qowin) == None) {
        return NULLHANDLE;
    }
    return WinQueryWindow(Qo_GetHWND(Qo_WindowId(qowin)), QW_PARENT);
}

// Stores the handle only when the value is a number and names a menu window; on failure it leaves
// an error message and does not touch *hwndPtr.
int GetHandle(Kel_Interp *interp, Kel_Obj *objPtr, HWND *hwndPtr) {
    long value;
    if (Kel_GetLongFromObj(interp, objPtr, &value) != KEL_OK) {
        return KEL_ERROR;
    }
    if (!IsMenu((HWND)value)) {
        Kel_AppendResult(interp, "not a menu window: ", Kel_GetString(objPtr), (char *)NULL);
        return KEL_ERROR;
    }
    *hwndPtr = (HWND)value;
    return KEL_OK;
}

/* The item's rectangle in screen coordinates from the top-left: x y width height. */
bool ItemRect(HWND menu, USHORT id, int out[4]) {
    RECTL r;
    // FALSE keeps the search to this menu, leaving out its submenus. The message answers zero when
    // the menu has no such item.
    if (!WinSendMsg(menu, MM_QUERYITEMRECT, MPFROM2SHORT(id, FALSE), MPFROMP(&r))) {
        return false;
    }
    // A RECTL is laid out as two points, so both corners are mapped in one call.
    WinMapWindowPoints(menu, HWND_DESKTOP, (PPOINTL)&r, 2);
    LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    out[0] = (int)r.xLeft;
    // The upper edge in PM terms becomes the distance from the top. On a screen 768 high, yBottom
    // 680 and yTop 700 give y = 68 and a height of 20.
    out[1] = (int)(screenHeight - r.yTop);
    out[2] = (int)(r.xRight - r.xLeft);
    out[3] = (int)(r.yTop - r.yBottom);
    return true;
}

} // namespace

int QotestMenu(Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    // The order must match the enum below, since the index found in this table is what the switch
    // uses.
    static const char *subs[] = {"open", "bar", "sys", "items", "rect", "pick", "box", NULL};
    enum { OPEN, BAR, SYS, ITEMS, RECT, PICK, BOX };
    int sub;
    if (objc < 3) {
        Kel_WrongNumArgs(interp, 2, objv, "open|bar|sys|items|rect|pick|box ?arg ...?");
        return KEL_ERROR;
    }
    if (Kel_GetIndexFromObj(interp, objv[2], subs, "what", 0, &sub) != KEL_OK) {
        return KEL_ERROR;
    }
    switch (sub) {
    case OPEN: {
        /* The visible menus on the desktop, the topmost (the deepest cascade) first. */
        Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
        // Walks the desktop's children in z-order, from the top one down.
        for (HWND h = WinQueryWindow(HWND_DESKTOP, QW_TOP); h != NULLHANDLE; h = WinQueryWindow(h, QW_NEXT)) {
            if (IsMenu(h) && WinIsWindowVisible(h)) {
                Kel_ListObjAppendElement(NULL, listPtr, Kel_NewLongObj((long)h));
            }
        }
        Kel_SetObjResult(interp, listPtr);
        return KEL_OK;
    }
    case BAR:
    case SYS: {
        if (objc != 4) {
            Kel_WrongNumArgs(interp, 3, objv, "path");
            return KEL_ERROR;
        }
        HWND frame = FrameOf(interp, objv[3]);
        // The menubar and the system menu are children of the frame, found by their standard ids.
        // An unknown path, a window not yet made and a frame without that control all give 0 and
        // no error.
        HWND menu = frame != NULLHANDLE ? WinWindowFromID(frame, sub == BAR ? FID_MENU : FID_SYSMENU) : NULLHANDLE;
        Kel_SetObjResult(interp, Kel_NewLongObj((long)menu));
        return KEL_OK;
    }
    case BOX: {
        /* The menu window's place on the screen from the top-left: x y width height. */
        HWND menu;
        if (objc != 4) {
            Kel_WrongNumArgs(interp, 3, objv, "hwnd");
            return KEL_ERROR;
        }
        if (GetHandle(interp, objv[3], &menu) != KEL_OK) {
            return KEL_ERROR;
        }
        SWP swp;
        WinQueryWindowPos(menu, &swp);
        // The position in swp is relative to the parent, so the menu's own origin, its lower left
        // corner, is mapped to the desktop instead. Only the size is taken from swp.
        POINTL at = {0, 0};
        WinMapWindowPoints(menu, HWND_DESKTOP, &at, 1);
        LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
        // The top edge is the origin plus the height, then flipped: at.y 600 and cy 100 on a
        // screen 768 high give 768 - 700 = 68.
        long values[4] = {at.x, screenHeight - (at.y + swp.cy), swp.cx, swp.cy};
        Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
        for (long v : values) {
            Kel_ListObjAppendElement(NULL, listPtr, Kel_NewLongObj(v));
        }
        Kel_SetObjResult(interp, listPtr);
        return KEL_OK;
    }
    case ITEMS: {
        HWND menu;
        if (objc != 4) {
            Kel_WrongNumArgs(interp, 3, objv, "hwnd");
            return KEL_ERROR;
        }
        if (GetHandle(interp, objv[3], &menu) != KEL_OK) {
            return KEL_ERROR;
        }
        // Each name table pairs by position with the bit table after it. The counts 6 and 3 passed
        // to Words below must change with them.
        static const char *const styleNames[] = {"text", "separator", "ownerdraw", "submenu",
                                                 "syscommand", "break"};
        static const USHORT styleBits[] = {MIS_TEXT, MIS_SEPARATOR, MIS_OWNERDRAW, MIS_SUBMENU,
                                           MIS_SYSCOMMAND, MIS_BREAK};
        static const char *const attrNames[] = {"checked", "disabled", "hilited"};
        static const USHORT attrBits[] = {MIA_CHECKED, MIA_DISABLED, MIA_HILITED};
        Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
        LONG count = LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
        for (LONG i = 0; i < count; i++) {
            // PM looks items up by id, so each position is turned into an id before the item is
            // queried.
            LONG id = LONGFROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(i), MPVOID));
            MENUITEM mi;
            // Zeroed so that an item the query does not fill in shows no styles, no attributes and
            // no submenu.
            memset(&mi, 0, sizeof(mi));
            WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi));
            char text[256] = {0};
            // The buffer size goes along with the id, so a longer text is cut to fit.
            WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof(text)), MPFROMP(text));
            Kel_Obj *itemPtr = Kel_NewListObj(0, NULL);
            Kel_ListObjAppendElement(NULL, itemPtr, Kel_NewIntObj((int)id));
            Kel_ListObjAppendElement(NULL, itemPtr, Kel_NewStringObj(text, -1));
            Kel_ListObjAppendElement(NULL, itemPtr, Words(mi.afStyle, styleNames, styleBits, 6));
            Kel_ListObjAppendElement(NULL, itemPtr, Words(mi.afAttribute, attrNames, attrBits, 3));
            // This is 0 for an item without a submenu; otherwise it can be passed to items again
            // to walk down a cascade.
            Kel_ListObjAppendElement(NULL, itemPtr, Kel_NewLongObj((long)mi.hwndSubMenu));
            Kel_ListObjAppendElement(NULL, listPtr, itemPtr);
        }
        Kel_SetObjResult(interp, listPtr);
        return KEL_OK;
    }
    case RECT:
    case PICK: {
        HWND menu;
        int id;
        if (objc != 5) {
            Kel_WrongNumArgs(interp, 3, objv, "hwnd id");
            return KEL_ERROR;
        }
        if (GetHandle(interp, objv[3], &menu) != KEL_OK || Kel_GetIntFromObj(interp, objv[4], &id) != KEL_OK) {
            return KEL_ERROR;
        }
        int r[4];
        // For pick too, the rectangle is read at the time of the call, so the click goes where the
        // item is now.
        if (!ItemRect(menu, (USHORT)id, r)) {
            Kel_SetResult(interp, (char *)"no such item", KEL_STATIC);
            return KEL_ERROR;
        }
        if (sub == RECT) {
            Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
            for (int v : r) {
                Kel_ListObjAppendElement(NULL, listPtr, Kel_NewIntObj(v));
            }
            Kel_SetObjResult(interp, listPtr);
            return KEL_OK;
        }
        /* Over the item, then button 1 pressed and released there. */
        LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
        // Aims at the middle of the item, back in PM coordinates. The top row is screenHeight - 1:
        // for y 68 and height 20 on a screen 768 high this is 767 - 78 = 689, inside the item's
        // 680 to 699.
        LONG x = r[0] + r[2] / 2, y = screenHeight - 1 - (r[1] + r[3] / 2);
        HostPmMouse(x, y, 0);
        // Pumped after every pointer step, so that the move, the press and the release are each
        // dealt with before the next is sent.
        QotestPump();
        HostPmMouse(x, y, 1);
        QotestPump();
        HostPmMouse(x, y, 0);
        QotestPump();
        return KEL_OK;
    }
    }
    return KEL_OK;
}
