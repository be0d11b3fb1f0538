// Dialogs: templates from a module's resources laid out in dialog units of the default font,
// the modal loop of WinProcessDlg, WinDismissDlg and the default dialog procedure.
#include "os2gpifont.h"
#include "os2pmdlg.h"
#include "os2pmtest.h"
#include "os2res.h"
#include "pmModal.h"
#include "pmState.h"
#include "pmWindow.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

constexpr const char *kPushButtonClass = "#3"; // WC_BUTTON
constexpr ULONG kButtonKindMask = 0x000F; // BS_PUSHBUTTON is kind 0
constexpr ULONG kButtonDefault = 0x0400;  // BS_DEFAULT

// Pels per 4 x units and per 8 y units: the default font's average width and height.
void DialogUnits(LONG *cx4, LONG *cy8) {
    // Measured once and kept for the process, so WinLoadDlg and WinMapDlgPoints use the same
    // scale; width 0 means not measured yet. If the font can't be queried, 6 by 16 is kept
    // instead.
    static LONG width = 0, height = 0;
    if (width == 0) {
        FONTMETRICS fm{};
        HPS hps = WinGetPS(HWND_DESKTOP);
        if (hps != NULLHANDLE && GpiQueryFontMetrics(hps, sizeof fm, &fm) && fm.lAveCharWidth > 0) {
            width = fm.lAveCharWidth;
            height = fm.lMaxBaselineExt;
        } else {
            width = 6;
            height = 16;
        }
        if (hps != NULLHANDLE) {
            WinReleasePS(hps);
        }
    }
    *cx4 = width;
    *cy8 = height;
}

// Multiplying before dividing keeps the fraction until the end, where it is cut off: with 6 pels
// per 4 units, 10 units give 15 pels and 5 units give 7.
LONG UnitsToPels(LONG v, LONG per, LONG units) { return v * per / units; }

// An item's control data, when present, is read as a ULONG of frame flags; the border bits of its
// style are added to them.
ULONG FrameFlagsOf(const DLGTITEM &item) {
    ULONG fcf = item.pCtlData != nullptr ? *static_cast<const ULONG *>(item.pCtlData) : 0;
    if ((item.flStyle & FS_DLGBORDER) != 0) {
        fcf |= FCF_DLGBORDER;
    }
    if ((item.flStyle & FS_BORDER) != 0) {
        fcf |= FCF_BORDER;
    }
    if ((item.flStyle & FS_SIZEBORDER) != 0) {
        fcf |= FCF_SIZEBORDER;
    }
    return fcf;
}

// Makes the items from `index` on that are children of parent; false when one cannot be made.
// `next` gets the index after them.
bool MakeItems(const DLGTEMPLATE &t, ULONG index, ULONG count, HWND parent, HWND dialog,
               std::vector<HWND> *made, ULONG *next) {
    LONG cx4, cy8;
    DialogUnits(&cx4, &cy8);
    for (ULONG n = 0; n < count; ++n) {
        // Stops a child count from running past the table, even though TemplateWhole has already
        // checked the tree.
        if (index >= t.cItems) {
            return false;
        }
        const DLGTITEM &item = t.adlgti[index];
        // Each item goes to the bottom of its siblings, so a walk from QW_TOP by QW_NEXT meets
        // them in template order, which tabbing and the button searches rely on. The dialog owns
        // nested items too, though their parent is the item around them.
        HWND hwnd = WinCreateWindow(parent, item.pszClass, item.pszText, item.flStyle,
                                    UnitsToPels(item.x, cx4, 4), UnitsToPels(item.y, cy8, 8),
                                    UnitsToPels(item.cx, cx4, 4), UnitsToPels(item.cy, cy8, 8), dialog,
                                    HWND_BOTTOM, item.id, item.pCtlData, nullptr);
        // Windows already made are left alone here; WinLoadDlg destroys the dialog, and they go
        // with it.
        if (hwnd == NULLHANDLE) {
            return false;
        }
        // Added before its children, so the list keeps table order. The frame isn't in it:
        // template item k is found at k - 1.
        made->push_back(hwnd);
        // The table lists a parent, then all its descendants. The call reads from index + 1 and
        // writes back the index after the subtree: if item 1 has children 2 and 3, index comes
        // back as 4. With no children it simply moves on by one, so this is also the loop's step.
        if (!MakeItems(t, index + 1, item.cChildren, hwnd, dialog, made, &index)) {
            return false;
        }
    }
    *next = index;
    return true;
}

// The template is whole: every item's children lie inside the table.
bool TemplateWhole(const DLGTEMPLATE &t) {
    if (t.cItems == 0 || t.adlgti == nullptr) {
        return false;
    }
    // Each item needs its children to follow it; count the items the tree claims.
    std::vector<ULONG> open{1}; // items still expected at each level
    ULONG seen = 0;
    for (ULONG i = 0; i < t.cItems; ++i) {
        // Levels whose items have all been seen are closed, so the next item is counted at the
        // nearest level still expecting one.
        while (!open.empty() && open.back() == 0) {
            open.pop_back();
        }
        if (open.empty()) {
            return false; // more items than the tree holds
        }
        // Takes this item from its level and opens one for its children. Child counts 2, 0, 0 end
        // with every level at 0, which is whole; 3, 0, 0 leave 1 in the second level, a child the
        // table doesn't have.
        --open.back();
        ++seen;
        open.push_back(t.adlgti[i].cChildren);
    }
    for (ULONG left : open) {
        if (left != 0) {
            return false;
        }
    }
    return seen == t.cItems;
}

// Matches every kind of button, check boxes and radio buttons included. A class name too long for
// the buffer is cut off but still can't equal "#3".
bool IsButton(HWND hwnd) {
    char cls[8];
    return WinQueryClassName(hwnd, sizeof cls, cls) > 0 && std::string(cls) == kPushButtonClass;
}

// A disabled button doesn't count, so Enter can't press it either through the focus or as the
// default.
bool IsPushButton(HWND hwnd) {
    return IsButton(hwnd) && (WinQueryWindowULong(hwnd, QWL_STYLE) & kButtonKindMask) == 0 && WinIsWindowEnabled(hwnd);
}

bool IsDefaultPushButton(HWND hwnd) {
    return IsPushButton(hwnd) && (WinQueryWindowULong(hwnd, QWL_STYLE) & kButtonDefault) != 0;
}

// The button Enter presses: the push button with the focus, else the default one.
HWND DefaultButton(HWND dialog) {
    HWND focus = WinQueryFocus(HWND_DESKTOP);
    // Only a direct child of the dialog counts; with the focus on anything else, the first enabled
    // default push button from the top is taken.
    if (focus != NULLHANDLE && WinQueryWindow(focus, QW_PARENT) == dialog && IsPushButton(focus)) {
        return focus;
    }
    for (HWND child = WinQueryWindow(dialog, QW_TOP); child != NULLHANDLE; child = WinQueryWindow(child, QW_NEXT)) {
        if (IsDefaultPushButton(child)) {
            return child;
        }
    }
    return NULLHANDLE;
}

// Tab and Shift+Tab: the focus goes to the next (previous) enabled, visible WS_TABSTOP item,
// in the order the items were made.
void MoveTabFocus(HWND dialog, bool forward) {
    std::vector<HWND> stops;
    for (HWND child = WinQueryWindow(dialog, QW_TOP); child != NULLHANDLE; child = WinQueryWindow(child, QW_NEXT)) {
        if ((WinQueryWindowULong(child, QWL_STYLE) & WS_TABSTOP) != 0 && WinIsWindowVisible(child) &&
            WinIsWindowEnabled(child)) {
            stops.push_back(child);
        }
    }
    if (stops.empty()) {
        return;
    }
    HWND focus = WinQueryFocus(HWND_DESKTOP);
    size_t at = stops.size();
    for (size_t i = 0; i < stops.size(); ++i) {
        // The focus may be in a window inside the stop rather than on the stop itself, and
        // WinIsChild covers both.
        if (WinIsChild(focus, stops[i])) {
            at = i;
        }
    }
    // If no stop has the focus, both directions start at the first one. Otherwise the order wraps:
    // with three stops, forward from 2 gives 0 and back from 0 gives (0 + 2) % 3 = 2. Adding the
    // size first keeps the unsigned value from going below zero.
    size_t next = at == stops.size() ? 0 : forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
    WinSetFocus(HWND_DESKTOP, stops[next]);
}

// The button whose text marks the character as its mnemonic ("~x"; "~~" is a tilde).
HWND MnemonicItem(HWND dialog, char c) {
    // The cast to unsigned char matters because tolower isn't defined for negative values other
    // than EOF.
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (HWND child = WinQueryWindow(dialog, QW_TOP); child != NULLHANDLE; child = WinQueryWindow(child, QW_NEXT)) {
        if (!IsButton(child)) {
            continue;
        }
        char text[256];
        LONG n = WinQueryWindowText(child, sizeof text, text);
        // Stopping one short of the end means a last lone tilde marks nothing and text[i + 1] is
        // always within the text.
        for (LONG i = 0; i + 1 < n; ++i) {
            if (text[i] != '~') {
                continue;
            }
            if (text[i + 1] == '~') {
                ++i;
                continue;
            }
            // A hidden or disabled button with the same mnemonic is passed over, so a later usable
            // one can still answer.
            if (std::tolower(static_cast<unsigned char>(text[i + 1])) == lower && WinIsWindowVisible(child) &&
                WinIsWindowEnabled(child)) {
                return child;
            }
            // Only the first mark in a button's text counts; the search goes on with the next
            // button.
            break;
        }
    }
    return NULLHANDLE;
}

bool Dismissed(HWND dialog) { return (WinQueryWindowUShort(dialog, QWS_FLAGS) & FF_DLGDISMISSED) != 0; }

} // namespace

extern "C" {

// Converts the points in place, either way. Both ways cut off fractions, so a round trip can lose
// a unit: at 6 pels per 4 units, 5 units become 7 pels, which come back as 4.
BOOL WinMapDlgPoints(HWND hwndDlg, PPOINTL prgwptl, ULONG cwpt, BOOL fCalcWindowCoords) {
    if (prgwptl == nullptr || host::pm::FindWindow(hwndDlg) == nullptr) {
        return FALSE;
    }
    LONG cx4, cy8;
    DialogUnits(&cx4, &cy8);
    for (ULONG i = 0; i < cwpt; ++i) {
        if (fCalcWindowCoords) {
            prgwptl[i].x = UnitsToPels(prgwptl[i].x, cx4, 4);
            prgwptl[i].y = UnitsToPels(prgwptl[i].y, cy8, 8);
        } else {
            prgwptl[i].x = prgwptl[i].x * 4 / cx4;
            prgwptl[i].y = prgwptl[i].y * 8 / cy8;
        }
    }
    return TRUE;
}

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams) {
    ULONG cb = 0;
    const void *data = HostFindResource(hmod, RT_DIALOG, idDlg, &cb);
    // The size is checked before the header is read, and the item tree before any window is made,
    // so a bad template leaves nothing to undo.
    if (data == nullptr || cb < sizeof(DLGTEMPLATE)) {
        return NULLHANDLE;
    }
    const DLGTEMPLATE &t = *static_cast<const DLGTEMPLATE *>(data);
    if (!TemplateWhole(t)) {
        return NULLHANDLE;
    }
    const DLGTITEM &frameItem = t.adlgti[0];
    LONG cx4, cy8;
    DialogUnits(&cx4, &cy8);
    FRAMECDATA fcd{};
    fcd.cb = sizeof fcd;
    fcd.flCreateFlags = FrameFlagsOf(frameItem);
    // Item 0 is the dialog frame. It is made without WS_VISIBLE so that it doesn't appear before
    // its items exist and WM_INITDLG has been handled; the style is honoured at the end.
    HWND dialog = WinCreateWindow(hwndParent, WC_FRAME, frameItem.pszText, frameItem.flStyle & ~WS_VISIBLE,
                                  UnitsToPels(frameItem.x, cx4, 4), UnitsToPels(frameItem.y, cy8, 8),
                                  UnitsToPels(frameItem.cx, cx4, 4), UnitsToPels(frameItem.cy, cy8, 8),
                                  hwndOwner, HWND_TOP, frameItem.id, &fcd, nullptr);
    if (dialog == NULLHANDLE) {
        return NULLHANDLE;
    }
    // Installed once the frame exists, so the dialog procedure doesn't get the frame's creation
    // messages, but it is in place before the items are made.
    WinSubclassWindow(dialog, pfnDlgProc != nullptr ? pfnDlgProc : WinDefDlgProc);
    std::vector<HWND> items;
    ULONG next = 1;
    if (!MakeItems(t, 1, frameItem.cChildren, dialog, dialog, &items, &next)) {
        WinDestroyWindow(dialog);
        return NULLHANDLE;
    }
    HWND focus = NULLHANDLE;
    // The focus item is a template index, and 0, the frame, means none is named: 3 picks items[2].
    // Without a usable index the first WS_TABSTOP item is taken.
    if (t.iItemFocus > 0 && t.iItemFocus < t.cItems && t.iItemFocus - 1 < items.size()) {
        focus = items[t.iItemFocus - 1];
    }
    for (size_t i = 0; focus == NULLHANDLE && i < items.size(); ++i) {
        if ((WinQueryWindowULong(items[i], QWL_STYLE) & WS_TABSTOP) != 0) {
            focus = items[i];
        }
    }
    // A zero answer accepts the proposed focus item, which is then remembered for activation. Any
    // other answer means the procedure has dealt with the focus, so lastFocus is left alone.
    if (WinSendMsg(dialog, WM_INITDLG, MPFROMHWND(focus), MPFROMP(pCreateParams)) == nullptr && focus != NULLHANDLE) {
        if (host::pm::WindowPtr window = host::pm::FindWindow(dialog)) {
            window->lastFocus = focus; // activation gives it the focus
        }
    }
    // The dialog procedure may have destroyed the dialog during WM_INITDLG, and then its handle
    // must not be returned.
    if (!WinIsWindow(NULLHANDLE, dialog)) {
        return NULLHANDLE;
    }
    if ((frameItem.flStyle & WS_VISIBLE) != 0) {
        // The zero position and size aren't used, as neither SWP_MOVE nor SWP_SIZE is given.
        WinSetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
    }
    return dialog;
}

// Hides the dialog and marks it, but doesn't destroy it, so its items can still be queried. The
// flag is what ends the loop in WinProcessDlg; a second call replaces the stored result.
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwndDlg);
    if (window == nullptr) {
        return FALSE;
    }
    window->dismissValue = usResult;
    WinSetWindowBits(hwndDlg, QWS_FLAGS, FF_DLGDISMISSED, FF_DLGDISMISSED);
    WinShowWindow(hwndDlg, FALSE);
    return TRUE;
}

ULONG WinProcessDlg(HWND hwndDlg) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwndDlg);
    host::pm::Anchor *anchor = host::pm::CurrentAnchor();
    if (window == nullptr || anchor == nullptr || !anchor->queue) {
        return DID_ERROR;
    }
    // A dialog dismissed before the loop starts, for instance during WM_INITDLG, gives its result
    // without being shown.
    if (Dismissed(hwndDlg)) {
        return window->dismissValue;
    }
    HWND owner = WinQueryWindow(hwndDlg, QW_OWNER);
    // True only if this call disables the owner. An owner that was already disabled, say by
    // another dialog, must not be enabled at the end.
    bool disabled = owner != NULLHANDLE && owner != host::pm::Desktop()->hwnd && WinIsWindowEnabled(owner);
    if (disabled) {
        WinEnableWindow(owner, FALSE);
    }
    WinSetWindowPos(hwndDlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
    HAB hab = anchor->hab;
    // Both conditions are tested again after each message, since a dispatched one may have
    // dismissed or destroyed the dialog.
    while (WinIsWindow(hab, hwndDlg) && !Dismissed(hwndDlg)) {
        QMSG qmsg;
        bool got = WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE) != FALSE;
        // Waiting messages are handled first. Only with the queue empty does the loop block in
        // WinGetMsg, if a presenter is active, or else ask RunModal for an answer.
        if (!got && host::pm::PresenterActive()) {
            got = true;
            // WinGetMsg returns FALSE for WM_QUIT, so that result is turned back into the message
            // and takes the path below.
            if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
                qmsg.msg = WM_QUIT;
            }
        }
        if (got) {
            if (qmsg.msg == WM_QUIT) {
                // The program is asked to end: the dialog is cancelled and the caller's loop
                // gets the message again.
                WinPostQueueMsg(anchor->queue->hmq, WM_QUIT, qmsg.mp1, qmsg.mp2);
                WinDismissDlg(hwndDlg, DID_CANCEL);
                break;
            }
            WinDispatchMsg(hab, &qmsg);
            continue;
        }
        ULONG answer = DID_CANCEL;
        // When RunModal gives no answer the dialog is cancelled, so the loop still ends.
        if (!host::pm::RunModal(HOSTPM_MODAL_DIALOG, hwndDlg, &answer)) {
            answer = DID_CANCEL;
        }
        // The dialog may have been dismissed or destroyed during RunModal; a result set that way
        // must not be overwritten.
        if (WinIsWindow(hab, hwndDlg) && !Dismissed(hwndDlg)) {
            WinDismissDlg(hwndDlg, answer);
        }
    }
    if (disabled && WinIsWindow(hab, owner)) {
        WinEnableWindow(owner, TRUE);
    }
    // If the handle is no longer known, the result is read from the window object held since the
    // start, so it outlives a dialog destroyed in the loop.
    host::pm::WindowPtr still = host::pm::FindWindow(hwndDlg);
    return still != nullptr ? still->dismissValue : window->dismissValue;
}

// Since dismissing only hides the dialog, it is destroyed here, after the result has been taken. A
// dialog that can't be loaded gives DID_ERROR.
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams) {
    HWND dialog = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
    if (dialog == NULLHANDLE) {
        return DID_ERROR;
    }
    ULONG result = WinProcessDlg(dialog);
    WinDestroyWindow(dialog);
    return result;
}

MRESULT EXPENTRY WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        // FALSE lets WinLoadDlg keep the focus item it chose.
        return MRFROMLONG(FALSE);
    case WM_COMMAND:
        // The command's id becomes the dialog's result, so by default any command closes it. A
        // procedure that wants to stay open must handle WM_COMMAND itself and not pass it here.
        WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
        return nullptr;
    case WM_CLOSE:
        // Sent as a command rather than dismissed directly, so the program's own procedure sees
        // closing and Esc the same way as a cancel button.
        WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return nullptr;
    case WM_CHAR: {
        ULONG fs = SHORT1FROMMP(mp1);
        USHORT vk = SHORT2FROMMP(mp2);
        if ((fs & KC_KEYUP) == 0 && (fs & KC_VIRTUALKEY) != 0) {
            if (vk == VK_ESC) {
                WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
                return MRFROMLONG(TRUE);
            }
            if (vk == VK_TAB || vk == VK_BACKTAB) {
                MoveTabFocus(hwndDlg, vk == VK_TAB);
                return MRFROMLONG(TRUE);
            }
            if (vk == VK_NEWLINE || vk == VK_ENTER) {
                HWND button = DefaultButton(hwndDlg);
                // With no push button to press, Enter acts as DID_OK, and the source is given as
                // an accelerator instead of a button.
                USHORT id = button != NULLHANDLE ? WinQueryWindowUShort(button, QWS_ID) : DID_OK;
                WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(id),
                           MPFROM2SHORT(button != NULLHANDLE ? CMDSRC_PUSHBUTTON : CMDSRC_ACCELERATOR, FALSE));
                return MRFROMLONG(TRUE);
            }
        }
        // A character no item took: the button it is the mnemonic of; a push button is pressed,
        // another button gets the focus.
        USHORT chr = SHORT1FROMMP(mp2);
        // Only printable ASCII above the space can be a mnemonic, so the narrowing to char below
        // loses nothing.
        if ((fs & KC_KEYUP) == 0 && (fs & KC_CHAR) != 0 && chr > ' ' && chr < 0x80) {
            if (HWND item = MnemonicItem(hwndDlg, static_cast<char>(chr))) {
                // The command carries the button's own id, as if it had been pressed, but the
                // focus doesn't move to it.
                if (IsPushButton(item)) {
                    WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(WinQueryWindowUShort(item, QWS_ID)),
                               MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
                } else {
                    WinSetFocus(HWND_DESKTOP, item);
                }
                return MRFROMLONG(TRUE);
            }
        }
        break;
    }
    default:
        break;
    }
    // Keys not used above and all other messages get the frame's normal handling.
    return host::pm::FrameWindowProc(hwndDlg, msg, mp1, mp2);
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
    HWND item = WinWindowFromID(hwndDlg, idItem);
    return item != NULLHANDLE ? WinSetWindowText(item, pszText) : FALSE;
}

// A missing item gives length 0 and an empty string, so the caller's buffer doesn't keep old
// contents; nothing is written if it has no room.
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText) {
    HWND item = WinWindowFromID(hwndDlg, idItem);
    if (item == NULLHANDLE) {
        if (pszText != nullptr && lMaxText > 0) {
            pszText[0] = '\0';
        }
        return 0;
    }
    return static_cast<ULONG>(WinQueryWindowText(item, lMaxText, pszText));
}

// A missing item answers null, which can't be told from an item that answers zero.
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
    HWND item = WinWindowFromID(hwndDlg, idItem);
    return item != NULLHANDLE ? WinSendMsg(item, msg, mp1, mp2) : nullptr;
}

} // extern "C"
