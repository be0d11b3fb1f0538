// The static control (WC_STATIC): texts aligned by DT_* style bits with mnemonic marks, group
// boxes, filled and framed rectangles, and a handle kept for icon and bitmap kinds.
#include "pmControls.h"
#include "pmWindow.h"

namespace {

struct StaticState : host::pm::ControlState {
    ULONG handle = 0;
};

// Null when the window is gone or WM_CREATE has not yet given it its state, so each caller has to
// check.
StaticState *State(HWND hwnd) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    return window != nullptr ? dynamic_cast<StaticState *>(window->control.get()) : nullptr;
}

void Paint(HWND hwnd, HPS hps) {
    namespace ctl = host::pm::ctl;
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
    bool enabled = (style & WS_DISABLED) == 0;
    LONG textColor = enabled ? SYSCLR_WINDOWSTATICTEXT : SYSCLR_MENUDISABLEDTEXT;
    // The low seven bits choose the kind. The DT_ and WS_ bits share the same word and must be
    // masked off before the comparison.
    switch (style & 0x7F) {
    case SS_FGNDRECT:
        WinFillRect(hps, &r, SYSCLR_WINDOWFRAME);
        break;
    case SS_HALFTONERECT:
        WinFillRect(hps, &r, SYSCLR_BUTTONDARK);
        break;
    case SS_FGNDFRAME:
    case SS_HALFTONEFRAME:
    case SS_BKGNDFRAME:
        WinFillRect(hps, &r, SYSCLR_DIALOGBACKGROUND);
        // The three frames differ only in colour. A background frame is drawn in the colour of its
        // own fill, so it covers what was there but shows no line.
        ctl::Frame(hps, r, (style & 0x7F) == SS_FGNDFRAME    ? SYSCLR_WINDOWFRAME
                           : (style & 0x7F) == SS_BKGNDFRAME ? SYSCLR_DIALOGBACKGROUND
                                                             : SYSCLR_BUTTONDARK);
        break;
    case SS_GROUPBOX: {
        WinFillRect(hps, &r, SYSCLR_DIALOGBACKGROUND);
        ctl::Label label = ctl::ParseLabel(host::pm::ctl::WindowText(hwnd), (style & DT_MNEMONIC) != 0);
        ctl::TextSize size = ctl::Measure(hps, label.text);
        LONG half = (size.ascent + size.descent) / 2;
        // The box is lowered by half the text height so that its top line runs through the middle
        // of the title. With height 100, ascent 12 and descent 4, the line is at 92 and the title
        // fills 84 to 100.
        RECTL box{r.xLeft, r.yBottom, r.xRight, r.yTop - half};
        ctl::Bevel(hps, box, false);
        if (!label.text.empty()) {
            // Wipes the line behind the title, with 2 pels to spare on each side of the text. It
            // has to come after the bevel and before the text.
            ctl::Fill(hps, r.xLeft + 4, r.yTop - size.ascent - size.descent, r.xLeft + 8 + size.width, r.yTop,
                      SYSCLR_DIALOGBACKGROUND);
            ctl::DrawText(hps, r.xLeft + 6, r.yTop - size.ascent, label.text, textColor, label.underline);
        }
        break;
    }
    case SS_TEXT: {
        WinFillRect(hps, &r, SYSCLR_DIALOGBACKGROUND);
        ctl::Label label = ctl::ParseLabel(host::pm::ctl::WindowText(hwnd), (style & DT_MNEMONIC) != 0);
        ctl::TextSize size = ctl::Measure(hps, label.text);
        LONG x = r.xLeft;
        // DT_CENTER wins when both bits are set, and with neither the text starts at the left. A
        // text wider than the window gets a negative x when centred and loses both ends.
        if ((style & DT_CENTER) != 0) {
            x = (r.xRight - size.width) / 2;
        } else if ((style & DT_RIGHT) != 0) {
            x = r.xRight - size.width;
        }
        // y is the baseline and not the top of the text, so text at the top sits one ascent below
        // the edge.
        LONG y = r.yTop - size.ascent;
        if ((style & DT_VCENTER) != 0) {
            // Centres the full text height, then goes up by the descent to the baseline: height
            // 40, ascent 12 and descent 4 give 12 + 4 = 16, and the text fills 12 to 28.
            y = (r.yTop - size.ascent - size.descent) / 2 + size.descent;
        } else if ((style & DT_BOTTOM) != 0) {
            // One descent above the bottom edge, so that letters reaching below the baseline are
            // not cut off.
            y = size.descent;
        }
        ctl::DrawText(hps, x, y, label.text, textColor, label.underline);
        break;
    }
    default:
        // Every kind without a case above gets the plain background, which also clears what was
        // drawn there before.
        WinFillRect(hps, &r, SYSCLR_DIALOGBACKGROUND);
        break;
    }
}

} // namespace

namespace host {
namespace pm {

MRESULT EXPENTRY StaticWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE: {
        WindowPtr window = FindWindow(hwnd);
        if (window != nullptr) {
            window->control = std::make_unique<StaticState>();
        }
        return MRFROMLONG(FALSE);
    }
    case WM_PAINT:
        return ctl::PaintWith(hwnd, [hwnd](HPS hps) { Paint(hwnd, hps); });
    // Both messages change what Paint shows, the text or its colour, so default handling alone
    // would leave the old picture on the screen.
    case WM_SETWINDOWPARAMS:
    case WM_ENABLE:
        return ctl::DefAndRepaint(hwnd, msg, mp1, mp2);
    case SM_SETHANDLE:
        // The answer tells the caller whether the handle was kept: FALSE means the window has no
        // static state to hold it.
        if (StaticState *state = State(hwnd)) {
            state->handle = LONGFROMMP(mp1);
            WinInvalidateRect(hwnd, nullptr, FALSE);
            return MRFROMLONG(TRUE);
        }
        return MRFROMLONG(FALSE);
    case SM_QUERYHANDLE: {
        StaticState *state = State(hwnd);
        // 0 stands both for no handle set and for no state.
        return MRFROMLONG(state != nullptr ? state->handle : 0);
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace pm
} // namespace host
