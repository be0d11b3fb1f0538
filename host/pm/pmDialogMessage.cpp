// The message box as a real dialog of host controls: the text as a static, one push button per
// answer of the style (the default one BS_DEFAULT), Esc answering Cancel where the box has it.
#include "os2gpifont.h"
#include "os2pmmsgbox.h"
#include "pmDialogs.h"
#include "pmWindow.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr ULONG kStaticText = 0x0001 | 0x0100 | 0x4000; // SS_TEXT, DT_CENTER, DT_WORDBREAK
constexpr ULONG kPushDefault = 0x0400;                  // BS_DEFAULT
constexpr USHORT kTextId = 100;

// One push button. The id is both the button's window id and the answer returned for it; the tilde
// in a label marks its mnemonic.
struct Answer {
    ULONG id;
    const char *label;
};

// The low four bits of the style choose the button group, in order from left to right. An unknown
// group gives an empty list, which MessageBoxDialog turns into MBID_ERROR.
std::vector<Answer> ButtonsOf(ULONG style) {
    switch (style & 0x000F) {
    case MB_OK:
        return {{MBID_OK, "~OK"}};
    case MB_OKCANCEL:
        return {{MBID_OK, "~OK"}, {MBID_CANCEL, "Cancel"}};
    case MB_RETRYCANCEL:
        return {{MBID_RETRY, "~Retry"}, {MBID_CANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {{MBID_ABORT, "~Abort"}, {MBID_RETRY, "~Retry"}, {MBID_IGNORE, "~Ignore"}};
    case MB_YESNO:
        return {{MBID_YES, "~Yes"}, {MBID_NO, "~No"}};
    case MB_YESNOCANCEL:
        return {{MBID_YES, "~Yes"}, {MBID_NO, "~No"}, {MBID_CANCEL, "Cancel"}};
    case MB_CANCEL:
        return {{MBID_CANCEL, "Cancel"}};
    case MB_ENTER:
        return {{MBID_ENTER, "~Enter"}};
    case MB_ENTERCANCEL:
        return {{MBID_ENTER, "~Enter"}, {MBID_CANCEL, "Cancel"}};
    default:
        return {};
    }
}

// Asks for the button itself, so the procedure needs no state of its own about the style.
bool HasCancel(HWND dialog) { return WinWindowFromID(dialog, MBID_CANCEL) != NULLHANDLE; }

// Dismisses with the button's answer; Esc (DID_CANCEL) only where the box has Cancel.
MRESULT EXPENTRY MessageBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_COMMAND) {
        USHORT id = SHORT1FROMMP(mp1);
        // Esc arrives as DID_CANCEL, the same value as MBID_CANCEL. On a box such as Yes/No it is
        // swallowed here, and the box stays open.
        if (id == DID_CANCEL && !HasCancel(hwnd)) {
            return nullptr;
        }
        WinDismissDlg(hwnd, id);
        return nullptr;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Measures the desktop's font for the layout. The 7 by 16 fallback is set first and replaced only
// when the query works and gives a positive width; the presentation space is released either way.
void FontSize(LONG *width, LONG *height) {
    FONTMETRICS fm{};
    HPS hps = WinGetPS(HWND_DESKTOP);
    *width = 7;
    *height = 16;
    if (hps != NULLHANDLE && GpiQueryFontMetrics(hps, sizeof fm, &fm) && fm.lAveCharWidth > 0) {
        *width = fm.lAveCharWidth;
        *height = fm.lMaxBaselineExt;
    }
    if (hps != NULLHANDLE) {
        WinReleasePS(hps);
    }
}

} // namespace

namespace host {
namespace pm {

// Sizes the box from the text and the buttons, runs it modally and returns the id of one of its
// buttons, or MBID_ERROR for an unknown group or a window that could not be made.
ULONG MessageBoxDialog(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
    std::vector<Answer> buttons = ButtonsOf(flStyle);
    if (buttons.empty()) {
        return MBID_ERROR;
    }
    // The two flags are 0x0100 and 0x0200, so the shift gives index 1 or 2. An index past the last
    // button, such as the third of two, falls back to the first.
    size_t def = (flStyle & (MB_DEFBUTTON2 | MB_DEFBUTTON3)) >> 8;
    if (def >= buttons.size()) {
        def = 0;
    }
    LONG cw, ch;
    FontSize(&cw, &ch);
    const char *text = pszText != nullptr ? pszText : "";
    // With the 7 by 16 fallback a button is 70 by 26 and the gap 7, so a row of two takes 2 * 77 +
    // 7 = 161.
    LONG buttonCx = 10 * cw, buttonCy = ch + 10, gap = cw;
    LONG rowCx = static_cast<LONG>(buttons.size()) * (buttonCx + gap) + gap;
    // Estimated from the average character width and capped at 60 characters, after which the text
    // wraps.
    LONG textCx = std::min<LONG>(static_cast<LONG>(std::strlen(text)) * cw + 2 * gap, 60 * cw);
    // 100 characters at width 7 are 700 wide; in 420 - 14 = 406 that gives 700 / 406 + 1 = 2
    // lines. The inner max avoids dividing by zero for an empty text, whose width is just the two
    // gaps.
    LONG lines = std::max<LONG>(1, static_cast<LONG>(std::strlen(text)) * cw / std::max<LONG>(1, textCx - 2 * gap) + 1);
    LONG inCx = std::max(rowCx, textCx), inCy = lines * ch + buttonCy + 3 * gap;
    FRAMECDATA fcd{};
    fcd.cb = sizeof fcd;
    fcd.flCreateFlags = FCF_TITLEBAR | FCF_DLGBORDER;
    // A handle that is no longer a window is dropped, and the box runs without an owner.
    HWND owner = hwndOwner != NULLHANDLE && FindWindow(hwndOwner) != nullptr ? hwndOwner : NULLHANDLE;
    // Made with no size, because the size of the frame is worked out from its borders only once it
    // exists.
    HWND dialog = WinCreateWindow(HWND_DESKTOP, WC_FRAME, pszCaption != nullptr ? pszCaption : "", 0, 0, 0, 0, 0,
                                  owner, HWND_TOP, idWindow, &fcd, nullptr);
    if (dialog == NULLHANDLE) {
        return MBID_ERROR;
    }
    WinSubclassWindow(dialog, MessageBoxProc);
    RECTL frame{0, 0, inCx, inCy};
    // FALSE goes from the wanted client area to the frame around it. With the client at 0,0 the
    // frame's left and bottom come out as minus the border widths, and negating them below gives
    // the client's origin in the frame.
    WinCalcFrameRect(dialog, &frame, FALSE);
    LONG fcx = frame.xRight - frame.xLeft, fcy = frame.yTop - frame.yBottom;
    WinSetWindowPos(dialog, NULLHANDLE, (ScreenWidth() - fcx) / 2, (ScreenHeight() - fcy) / 2, fcx, fcy,
                    SWP_MOVE | SWP_SIZE);
    LONG ox = -frame.xLeft, oy = -frame.yBottom;
    WinCreateWindow(dialog, WC_STATIC, text, WS_VISIBLE | kStaticText, ox + gap, oy + buttonCy + 2 * gap, inCx - 2 * gap,
                    lines * ch, dialog, HWND_TOP, kTextId, nullptr, nullptr);
    // Centers the row; rowCx includes a gap at both ends, so the first button starts one gap in.
    LONG x = ox + (inCx - rowCx) / 2 + gap;
    HWND focus = NULLHANDLE;
    for (size_t i = 0; i < buttons.size(); ++i) {
        ULONG style = WS_VISIBLE | WS_TABSTOP | (i == def ? kPushDefault : 0);
        HWND b = WinCreateWindow(dialog, WC_BUTTON, buttons[i].label, style, x, oy + gap, buttonCx, buttonCy, dialog,
                                 HWND_BOTTOM, buttons[i].id, nullptr, nullptr);
        if (i == def) {
            focus = b;
        }
        x += buttonCx + gap;
    }
    if (WindowPtr window = FindWindow(dialog)) {
        window->lastFocus = focus;
    }
    ULONG answer = WinProcessDlg(dialog);
    WinDestroyWindow(dialog);
    // A loop that ended unanswered on a box without Cancel takes the default button.
    bool known = false;
    // Only the id of a button in this box may be returned, whatever value ended the loop.
    for (const Answer &a : buttons) {
        known = known || a.id == answer;
    }
    return known ? answer : buttons[def].id;
}

} // namespace pm
} // namespace host
