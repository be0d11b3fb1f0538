// The entry field control: one line of text edited at an insertion point shown by the text
// cursor while the field has the focus; changes are told to the owner as EN_CHANGE.
#include "os2gpi.h"
#include "os2gpifont.h"
#include "os2pmdlg.h"
#include "os2pmsvc.h"
#include "pmFrameParts.h"
#include "pmWindow.h"

#include <string>

namespace {

// The field's own state, owned by the window through its control pointer; the text itself stays in
// the window.
struct EntryState : host::pm::ControlState {
    // Position of the insertion point, from 0 before the first character to the text's size after
    // the last.
    size_t caret = 0;
    // Checked only when a character is typed; text set by the program may be longer.
    size_t limit = 32;
    // Set by each edit and cleared when EM_QUERYCHANGED reads it.
    bool changed = false;
};

// NULL when the window is gone or has no entry field state yet, so callers test it. The pointer
// belongs to the window and must not be kept.
EntryState *StateOf(HWND hwnd) {
    host::pm::WindowPtr w = host::pm::FindWindow(hwnd);
    return w != nullptr ? dynamic_cast<EntryState *>(w->control.get()) : nullptr;
}

// Returns a copy, which Key can edit freely before SetText stores it.
std::string TextOf(HWND hwnd) {
    host::pm::WindowPtr w = host::pm::FindWindow(hwnd);
    return w != nullptr ? w->text : std::string();
}

// Sends the field's id and the code in mp1 and its handle in mp2. Without an owner nothing is
// sent.
void Notify(HWND hwnd, USHORT code) {
    HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    if (owner != NULLHANDLE) {
        WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(WinQueryWindowUShort(hwnd, QWS_ID), code), MPFROMHWND(hwnd));
    }
}

// TXTBOX_CONCAT is the point where a following string would start, so spaces at the end count
// towards the width.
LONG TextWidth(HPS hps, const std::string &text) {
    if (text.empty()) {
        return 0;
    }
    POINTL box[TXTBOX_COUNT];
    GpiQueryTextBox(hps, static_cast<LONG>(text.size()), const_cast<PCH>(text.data()), TXTBOX_COUNT, box);
    return box[TXTBOX_CONCAT].x;
}

// Shared by Paint and PlaceCursor; the cursor would stand beside its character if they used
// different margins.
constexpr LONG kMargin = 3;

// The caret's place: the text cursor follows it while the field has the focus.
void PlaceCursor(HWND hwnd, bool create) {
    EntryState *st = StateOf(hwnd);
    // A field without the focus must not touch the text cursor, which may belong to another
    // window.
    if (st == nullptr || WinQueryFocus(HWND_DESKTOP) != hwnd) {
        return;
    }
    HPS hps = WinGetPS(hwnd);
    // caret must not be past the end here, because substr throws then; WM_SETWINDOWPARAMS cuts it
    // back when the text gets shorter.
    LONG x = kMargin + TextWidth(hps, TextOf(hwnd).substr(0, st->caret));
    WinReleasePS(hps);
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    if (create) {
        // 2 wide, starting 2 above the bottom and ending 2 below the top: a field 22 high gets a
        // cursor of 18.
        WinCreateCursor(hwnd, x, 2, 0, r.yTop - 4, CURSOR_SOLID | CURSOR_FLASH, nullptr);
        WinShowCursor(hwnd, TRUE);
    } else {
        WinCreateCursor(hwnd, x, 2, 0, 0, CURSOR_SETPOS, nullptr);
    }
}

void Paint(HWND hwnd) {
    RECTL update;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    if (hps == NULLHANDLE) {
        return;
    }
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    WinFillRect(hps, &r, SYSCLR_ENTRYFIELD);
    host::pm::OutlineRect(hps, r, SYSCLR_BUTTONDARK);
    std::string text = TextOf(hwnd);
    if (!text.empty()) {
        FONTMETRICS fm{};
        GpiQueryFontMetrics(hps, sizeof fm, &fm);
        // The point is on the baseline. With a height of 22, a line of 16 and a descender of 4 it
        // is (22 - 16) / 2 + 4 = 7.
        POINTL at{kMargin, (r.yTop - fm.lMaxBaselineExt) / 2 + fm.lMaxDescender};
        GpiSetColor(hps, SYSCLR_WINDOWTEXT);
        GpiSetBackMix(hps, BM_LEAVEALONE);
        GpiCharStringAt(hps, &at, static_cast<LONG>(text.size()), const_cast<PCH>(text.data()));
    }
    WinEndPaint(hps);
}

// Stores an edit. The caret is set after the text, because setting the text can cut the old caret
// back; typing at the end of "ab" moves it from 2 to 3. The owner is told last, so it finds the
// new text already in place.
void SetText(HWND hwnd, const std::string &text, size_t caret) {
    EntryState *st = StateOf(hwnd);
    WinSetWindowText(hwnd, text.c_str());
    if (st != nullptr) {
        st->caret = caret;
        st->changed = true;
    }
    WinInvalidateRect(hwnd, nullptr, FALSE);
    PlaceCursor(hwnd, false);
    Notify(hwnd, EN_CHANGE);
}

// The keys the field edits with; false for others (they go on to the owner).
bool Key(HWND hwnd, ULONG fs, USHORT chr, USHORT vk) {
    EntryState *st = StateOf(hwnd);
    if (st == nullptr || (fs & KC_KEYUP) != 0) {
        return false;
    }
    std::string text = TextOf(hwnd);
    // Edits work from a position inside the text even if the stored one lies past its end.
    size_t caret = st->caret > text.size() ? text.size() : st->caret;
    if ((fs & KC_VIRTUALKEY) != 0) {
        switch (vk) {
        case VK_BACKSPACE:
            // At the start there is nothing to erase, but the key still counts as used and is not
            // passed on; Delete at the end does the same.
            if (caret > 0) {
                SetText(hwnd, text.erase(caret - 1, 1), caret - 1);
            }
            return true;
        case VK_DELETE:
            if (caret < text.size()) {
                SetText(hwnd, text.erase(caret, 1), caret);
            }
            return true;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_HOME:
        case VK_END:
            // Home goes to 0 and End to the size; Left stops at 0 and Right at the size.
            st->caret = vk == VK_HOME ? 0 : vk == VK_END ? text.size() : vk == VK_LEFT ? (caret > 0 ? caret - 1 : 0)
                                                                                      : std::min(caret + 1, text.size());
            PlaceCursor(hwnd, false);
            return true;
        default:
            break;
        }
    }
    // Control characters and keys held with Ctrl or Alt are not inserted. A virtual key not
    // handled above can still arrive here with a character.
    if ((fs & KC_CHAR) != 0 && chr >= 0x20 && chr != 0x7F && (fs & (KC_CTRL | KC_ALT)) == 0) {
        // In a full field the character is dropped, yet the key counts as used.
        if (text.size() < st->limit) {
            SetText(hwnd, text.insert(caret, 1, static_cast<char>(chr)), caret + 1);
        }
        return true;
    }
    return false;
}

} // namespace

namespace host {
namespace pm {

MRESULT EXPENTRY EntryFieldWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE:
        if (WindowPtr w = FindWindow(hwnd)) {
            auto st = std::make_unique<EntryState>();
            // The caret starts behind any text the window was created with.
            st->caret = w->text.size();
            w->control = std::move(st);
        }
        return nullptr;
    case WM_PAINT:
        Paint(hwnd);
        return nullptr;
    case WM_SETFOCUS:
        // The low word of mp2 tells whether the focus is gained or lost. The cursor is made on
        // gaining it and destroyed on losing it.
        if (SHORT1FROMMP(mp2) != FALSE) {
            PlaceCursor(hwnd, true);
            Notify(hwnd, EN_SETFOCUS);
        } else {
            WinDestroyCursor(hwnd);
            Notify(hwnd, EN_KILLFOCUS);
        }
        return nullptr;
    case WM_DESTROY:
        WinDestroyCursor(hwnd);
        break;
    case WM_BUTTON1DOWN:
        WinSetFocus(HWND_DESKTOP, hwnd);
        return MRFROMLONG(TRUE);
    case WM_CHAR:
        // Keys the field does not use go to the default procedure.
        if (Key(hwnd, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2))) {
            return MRFROMLONG(TRUE);
        }
        break;
    case WM_SETWINDOWPARAMS: {
        // The default procedure stores the new text first, and only then can the caret be held to
        // its size: a caret at 10 with a new text of 4 characters becomes 4.
        MRESULT result = WinDefWindowProc(hwnd, msg, mp1, mp2);
        if (EntryState *st = StateOf(hwnd)) {
            st->caret = std::min(st->caret, TextOf(hwnd).size());
        }
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }
    case EM_SETTEXTLIMIT:
        if (EntryState *st = StateOf(hwnd)) {
            // Text already longer than the new limit is kept; only further typing is stopped.
            st->limit = SHORT1FROMMP(mp1);
            return MRFROMLONG(TRUE);
        }
        return MRFROMLONG(FALSE);
    case EM_QUERYCHANGED:
        if (EntryState *st = StateOf(hwnd)) {
            // Reading clears the flag, so a second query without an edit in between answers FALSE.
            bool changed = st->changed;
            st->changed = false;
            return MRFROMLONG(changed ? TRUE : FALSE);
        }
        return MRFROMLONG(FALSE);
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace pm
} // namespace host
