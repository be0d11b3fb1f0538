// The list box control: text items in rows of the font's height, one of them selected; keys
// and the mouse move the selection (LN_SELECT), Enter and double clicks tell LN_ENTER.
#include "os2gpi.h"
#include "os2gpifont.h"
#include "os2pmdlg.h"
#include "pmFrameParts.h"
#include "pmWindow.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each list box keeps its items, selected index and first shown row in a state object made at
// WM_CREATE and looked up again through StateOf for later messages. ListBoxWindowProc turns keys,
// clicks and LM_ messages into changes. Keys, clicks and LM_SELECTITEM go through Select, which
// scrolls, repaints and tells the owner; inserting and deleting correct the selected index
// silently. Paint lays rows downward from the top edge, and RowAt undoes the same arithmetic for
// clicks, so the two must change together.
struct ListState : host::pm::ControlState {
    std::vector<std::string> items;
    LONG selected = LIT_NONE;
    // Index of the item drawn in the first row.
    LONG top = 0;
};

// Null when the window is gone or its control data isn't a ListState, so callers have to check.
ListState *StateOf(HWND hwnd) {
    host::pm::WindowPtr w = host::pm::FindWindow(hwnd);
    return w != nullptr ? dynamic_cast<ListState *>(w->control.get()) : nullptr;
}

// Falls back to 16 when the font query fails or gives no positive height, so the result can be
// divided by.
LONG RowHeight(HWND hwnd) {
    FONTMETRICS fm{};
    HPS hps = WinGetPS(hwnd);
    LONG h = GpiQueryFontMetrics(hps, sizeof fm, &fm) ? fm.lMaxBaselineExt : 16;
    WinReleasePS(hps);
    return h > 0 ? h : 16;
}

LONG VisibleRows(HWND hwnd) {
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    // The 2 leaves a pel for the outline at top and bottom. A height of 100 with rows of 16 gives
    // 98 / 16 = 6 whole rows; a very low window still counts as one.
    return std::max<LONG>(1, (r.yTop - 2) / RowHeight(hwnd));
}

void Notify(HWND hwnd, USHORT code) {
    HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    if (owner != NULLHANDLE) {
        // Sent, not posted: the owner has handled the notification before this returns.
        WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(WinQueryWindowUShort(hwnd, QWS_ID), code), MPFROMHWND(hwnd));
    }
}

void Select(HWND hwnd, LONG index, bool tell) {
    ListState *st = StateOf(hwnd);
    if (st == nullptr) {
        return;
    }
    LONG count = static_cast<LONG>(st->items.size());
    // An index outside the list, including any index into an empty one, means no selection.
    // Choosing what is already selected ends here, without a repaint or notification.
    LONG want = index >= 0 && index < count ? index : LIT_NONE;
    if (want == st->selected) {
        return;
    }
    st->selected = want;
    LONG rows = VisibleRows(hwnd);
    if (want != LIT_NONE && want < st->top) {
        st->top = want;
    } else if (want != LIT_NONE && want >= st->top + rows) {
        // Scrolls just far enough to make the item the last full row: with 6 rows and item 8
        // wanted, top becomes 3 and rows 3 to 8 show.
        st->top = want - rows + 1;
    }
    WinInvalidateRect(hwnd, nullptr, FALSE);
    // Comes last because the owner's handler may change or destroy the list; st must not be used
    // after it.
    if (tell) {
        Notify(hwnd, LN_SELECT);
    }
}

void Paint(HWND hwnd) {
    RECTL update;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    if (hps == NULLHANDLE) {
        return;
    }
    ListState *st = StateOf(hwnd);
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    WinFillRect(hps, &r, SYSCLR_ENTRYFIELD);
    if (st != nullptr) {
        FONTMETRICS fm{};
        GpiQueryFontMetrics(hps, sizeof fm, &fm);
        LONG h = RowHeight(hwnd);
        GpiSetBackMix(hps, BM_LEAVEALONE);
        for (LONG i = st->top; i < static_cast<LONG>(st->items.size()); ++i) {
            // y grows upward, so later rows lie lower. In a window 100 high with rows of 16, the
            // first row spans 83 to 99.
            LONG yTop = r.yTop - 1 - (i - st->top) * h;
            // A row that would be cut off at the bottom isn't drawn.
            if (yTop - h < 0) {
                break;
            }
            RECTL row{1, yTop - h, r.xRight - 1, yTop};
            bool sel = i == st->selected;
            if (sel) {
                WinFillRect(hps, &row, SYSCLR_HILITEBACKGROUND);
            }
            GpiSetColor(hps, sel ? SYSCLR_HILITEFOREGROUND : SYSCLR_WINDOWTEXT);
            const std::string &text = st->items[static_cast<size_t>(i)];
            // The baseline is raised by the largest descender so that letters such as g stay
            // inside the row.
            POINTL at{4, yTop - h + fm.lMaxDescender};
            if (!text.empty()) {
                GpiCharStringAt(hps, &at, static_cast<LONG>(text.size()), const_cast<PCH>(text.data()));
            }
        }
    }
    host::pm::OutlineRect(hps, r, SYSCLR_BUTTONDARK);
    WinEndPaint(hps);
}

LONG Insert(ListState &st, LONG where, const char *text) {
    std::string item = text != nullptr ? text : "";
    LONG count = static_cast<LONG>(st.items.size());
    LONG at = where;
    if (where == LIT_SORTASCENDING) {
        // The binary search needs items already in ascending order. Equal texts go after the
        // existing ones, and the comparison is by bytes, so in ASCII capitals come before small
        // letters.
        at = static_cast<LONG>(std::upper_bound(st.items.begin(), st.items.end(), item) - st.items.begin());
    } else if (where == LIT_END || where > count || where < 0) {
        at = count;
    }
    st.items.insert(st.items.begin() + at, item);
    // Keeps the selection on the same item: with 2 selected, an insert at 1 makes it 3. LIT_NONE
    // is negative and never moves.
    if (st.selected >= at) {
        ++st.selected;
    }
    return at;
}

LONG RowAt(HWND hwnd, const ListState &st, LONG y) {
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    // With a height of 100, rows of 16 and top 3, y 50 gives 49 / 16 = 3, plus 3, so item 6. A
    // point past the last item gives LIT_NONE, so clicking there clears the selection.
    LONG row = (r.yTop - 1 - y) / RowHeight(hwnd) + st.top;
    return row >= 0 && row < static_cast<LONG>(st.items.size()) ? row : LIT_NONE;
}

} // namespace

namespace host {
namespace pm {

MRESULT EXPENTRY ListBoxWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    ListState *st = msg == WM_CREATE ? nullptr : StateOf(hwnd);
    switch (msg) {
    case WM_CREATE:
        if (WindowPtr w = FindWindow(hwnd)) {
            w->control = std::make_unique<ListState>();
        }
        return nullptr;
    case WM_PAINT:
        Paint(hwnd);
        return nullptr;
    case WM_SETFOCUS:
        Notify(hwnd, SHORT1FROMMP(mp2) != FALSE ? LN_SETFOCUS : LN_KILLFOCUS);
        return nullptr;
    case WM_BUTTON1DOWN:
        WinSetFocus(HWND_DESKTOP, hwnd);
        if (st != nullptr) {
            Select(hwnd, RowAt(hwnd, *st, static_cast<SHORT>(SHORT2FROMMP(mp1))), true);
        }
        return MRFROMLONG(TRUE);
    case WM_BUTTON1DBLCLK:
        // The first press of the pair has already moved the selection, so only LN_ENTER is left to
        // send.
        if (st != nullptr && st->selected != LIT_NONE) {
            Notify(hwnd, LN_ENTER);
        }
        return MRFROMLONG(TRUE);
    case WM_CHAR: {
        ULONG fs = SHORT1FROMMP(mp1);
        USHORT vk = SHORT2FROMMP(mp2);
        if (st == nullptr || (fs & KC_KEYUP) != 0 || (fs & KC_VIRTUALKEY) == 0) {
            break;
        }
        LONG count = static_cast<LONG>(st->items.size());
        LONG cur = st->selected;
        switch (vk) {
        case VK_UP:
            // Without a selection, Up and Down both start at the first item.
            Select(hwnd, cur == LIT_NONE ? 0 : std::max<LONG>(0, cur - 1), true);
            return MRFROMLONG(TRUE);
        case VK_DOWN:
            Select(hwnd, cur == LIT_NONE ? 0 : std::min(count - 1, cur + 1), true);
            return MRFROMLONG(TRUE);
        case VK_HOME:
            Select(hwnd, 0, true);
            return MRFROMLONG(TRUE);
        case VK_END:
            // In an empty list this is -1, which Select treats as no selection.
            Select(hwnd, count - 1, true);
            return MRFROMLONG(TRUE);
        case VK_NEWLINE:
        case VK_ENTER:
            if (cur != LIT_NONE) {
                Notify(hwnd, LN_ENTER);
                return MRFROMLONG(TRUE);
            }
            // Enter without a selection goes on to WinDefWindowProc instead of being used up here.
            break;
        default:
            break;
        }
        break;
    }
    case LM_QUERYITEMCOUNT:
        return MRFROMLONG(st != nullptr ? st->items.size() : 0);
    case LM_INSERTITEM:
        if (st == nullptr) {
            return MRFROMLONG(LIT_ERROR);
        }
        {
            // The cast to SHORT restores the sign of special positions: 0xFFFF in the low word
            // becomes -1.
            LONG at = Insert(*st, static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<const char *>(PVOIDFROMMP(mp2)));
            WinInvalidateRect(hwnd, nullptr, FALSE);
            return MRFROMLONG(at);
        }
    case LM_DELETEITEM: {
        LONG i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (st == nullptr || i < 0 || i >= static_cast<LONG>(st->items.size())) {
            // A bad index deletes nothing and returns the unchanged count.
            return MRFROMLONG(st != nullptr ? st->items.size() : 0);
        }
        st->items.erase(st->items.begin() + i);
        // With 3 selected, deleting 1 makes it 2 and deleting 3 leaves no selection. The owner
        // isn't told.
        st->selected = st->selected == i ? LIT_NONE : st->selected > i ? st->selected - 1 : st->selected;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(st->items.size());
    }
    case LM_DELETEALL:
        if (st != nullptr) {
            st->items.clear();
            st->selected = LIT_NONE;
            st->top = 0;
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return MRFROMLONG(TRUE);
    case LM_SELECTITEM: {
        LONG i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (st == nullptr || (i != LIT_NONE && (i < 0 || i >= static_cast<LONG>(st->items.size())))) {
            return MRFROMLONG(FALSE);
        }
        // When mp2 is FALSE the selection is cleared. The owner gets LN_SELECT here too if the
        // selection changes.
        Select(hwnd, LONGFROMMP(mp2) != FALSE ? i : LIT_NONE, true);
        return MRFROMLONG(TRUE);
    }
    case LM_QUERYSELECTION:
        // Narrowed to 16 bits, no selection is returned as 0xFFFF, which reads as LIT_NONE again
        // in a SHORT.
        return MRFROMLONG(st != nullptr ? static_cast<ULONG>(static_cast<USHORT>(st->selected)) : LIT_NONE);
    case LM_QUERYITEMTEXTLENGTH: {
        LONG i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (st == nullptr || i < 0 || i >= static_cast<LONG>(st->items.size())) {
            return MRFROMLONG(static_cast<USHORT>(LIT_ERROR));
        }
        return MRFROMLONG(st->items[static_cast<size_t>(i)].size());
    }
    case LM_QUERYITEMTEXT: {
        LONG i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        LONG cb = SHORT2FROMMP(mp1);
        if (st == nullptr || i < 0 || i >= static_cast<LONG>(st->items.size()) || cb <= 0) {
            return MRFROMLONG(0);
        }
        const std::string &text = st->items[static_cast<size_t>(i)];
        // cb counts the terminating zero, so "Hello" with cb 4 copies "Hel" and returns 3.
        LONG n = std::min<LONG>(static_cast<LONG>(text.size()), cb - 1);
        CopyText(text.substr(0, static_cast<size_t>(n)), static_cast<PCH>(PVOIDFROMMP(mp2)), cb);
        return MRFROMLONG(n);
    }
    case LM_SETTOPINDEX:
        if (st != nullptr) {
            // The upper limit is applied first: in an empty list it is -1, which the outer max
            // lifts to 0. With 3 items, a request for 9 gives 2.
            st->top = std::max<LONG>(0, std::min<LONG>(static_cast<SHORT>(SHORT1FROMMP(mp1)),
                                                      static_cast<LONG>(st->items.size()) - 1));
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return MRFROMLONG(TRUE);
    case LM_QUERYTOPINDEX:
        return MRFROMLONG(st != nullptr ? st->top : 0);
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace pm
} // namespace host
