// The button control (WC_BUTTON): push buttons drawn in the system's look, user buttons drawn
// by their owner (BN_PAINT), check boxes and radio buttons; clicks by the mouse, Space and
// BM_CLICK, told to the owner as WM_COMMAND (push buttons) or WM_CONTROL notifications.
#include "pmControls.h"
#include "pmWindow.h"

namespace {

// Messages enter through ButtonWindowProc, which attaches a ButtonState to the window at WM_CREATE
// and sends everything to the default procedure while there is none. The mouse, Space and BM_CLICK
// paths all end in Click, which updates the check state and tells the owner. Highlight changes
// pass through SetHilite and are drawn at once, while check changes only invalidate the window and
// show at the next WM_PAINT; both routes meet in Draw. Kind, default and disabled status are not
// kept here but read from the window style each time. Helpers look the state up again by handle,
// because messages sent in between can run other code.
struct ButtonState : host::pm::ControlState {
    bool hilite = false;
    USHORT check = 0;
    bool pressed = false;    // button 1 went down on it and the capture is ours
    bool spaceDown = false;  // Space went down on it
};

// Gives null both for a handle without a window and for a window whose control data is not a
// ButtonState, so callers need just one test.
ButtonState *State(HWND hwnd) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    return window != nullptr ? dynamic_cast<ButtonState *>(window->control.get()) : nullptr;
}

ULONG Style(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE); }
// The mask leaves the kind alone, so it can be compared with ==; flags such as BS_DEFAULT must be
// tested on Style instead.
ULONG Kind(HWND hwnd) { return Style(hwnd) & BS_PRIMARYSTYLES; }
bool Enabled(HWND hwnd) { return (Style(hwnd) & WS_DISABLED) == 0; }
USHORT Id(HWND hwnd) { return WinQueryWindowUShort(hwnd, QWS_ID); }
HWND Owner(HWND hwnd) { return WinQueryWindow(hwnd, QW_OWNER); }

bool IsCheck(ULONG kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}
bool IsRadio(ULONG kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

ULONG UserState(HWND hwnd, bool hilite) {
    ULONG style = Style(hwnd);
    return (hilite ? BDS_HILITED : 0) | ((style & WS_DISABLED) != 0 ? BDS_DISABLED : 0) |
           ((style & BS_DEFAULT) != 0 ? BDS_DEFAULT : 0);
}

// Sent, not posted: the owner has finished with mp2 when this returns, which lets Draw pass the
// address of a local USERBUTTON.
void Notify(HWND hwnd, USHORT code, MPARAM mp2) {
    WinSendMsg(Owner(hwnd), WM_CONTROL, MPFROM2SHORT(Id(hwnd), code), mp2);
}

void DrawPush(HWND hwnd, HPS hps, const ButtonState &state) {
    namespace ctl = host::pm::ctl;
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    ULONG style = Style(hwnd);
    WinFillRect(hps, &r, SYSCLR_BUTTONMIDDLE);
    RECTL face = r;
    // The default frame takes one pel on each side and pushes the rest inward: an 80 x 24 button
    // has its face at 1,1 to 79,23 and its bevel at 2,2 to 78,22.
    if ((style & BS_DEFAULT) != 0) {
        ctl::Frame(hps, r, SYSCLR_BUTTONDEFAULT);
        face = RECTL{r.xLeft + 1, r.yBottom + 1, r.xRight - 1, r.yTop - 1};
    }
    if ((style & BS_NOBORDER) == 0) {
        ctl::Frame(hps, face, SYSCLR_WINDOWFRAME);
        RECTL inner{face.xLeft + 1, face.yBottom + 1, face.xRight - 1, face.yTop - 1};
        ctl::Bevel(hps, inner, !state.hilite);
    }
    RECTL text = r;
    // The label moves one pel right and one down (y grows upward), so that it seems to sink with
    // the bevel.
    if (state.hilite) {
        text.xLeft += 1;
        text.xRight += 1;
        text.yBottom -= 1;
        text.yTop -= 1;
    }
    LONG color = (style & WS_DISABLED) != 0 ? SYSCLR_MENUDISABLEDTEXT : SYSCLR_WINDOWTEXT;
    ctl::DrawLabel(hps, text, ctl::ParseLabel(host::pm::ctl::WindowText(hwnd)), color, true);
}

void DrawIndicator(HWND hwnd, HPS hps, const ButtonState &state) {
    namespace ctl = host::pm::ctl;
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    WinFillRect(hps, &r, SYSCLR_DIALOGBACKGROUND);
    constexpr LONG kBox = 13;
    // Centres the box vertically: in a window 20 pels high y is (20 - 13) / 2 = 3, so the box
    // spans 3 to 16 and its mark 6 to 13.
    LONG y = (r.yTop - kBox) / 2;
    RECTL box{0, y, kBox, y + kBox};
    ctl::Fill(hps, box.xLeft, box.yBottom, box.xRight, box.yTop, state.hilite ? SYSCLR_BUTTONMIDDLE : SYSCLR_ENTRYFIELD);
    ctl::Bevel(hps, box, false);
    bool enabled = (Style(hwnd) & WS_DISABLED) == 0;
    LONG mark = enabled ? SYSCLR_WINDOWTEXT : SYSCLR_MENUDISABLEDTEXT;
    if (state.check == 1) {
        ctl::Fill(hps, 3, y + 3, kBox - 3, y + kBox - 3, mark);
    } else if (state.check == 2) {
        ctl::Fill(hps, 3, y + 3, kBox - 3, y + kBox - 3, SYSCLR_BUTTONDARK);
    }
    RECTL text{kBox + 4, r.yBottom, r.xRight, r.yTop};
    ctl::DrawLabel(hps, text, ctl::ParseLabel(host::pm::ctl::WindowText(hwnd)), mark, false);
}

// Draws the button into hps: the owner for user buttons (BN_PAINT with the states before and
// now), else in the system's look.
void Draw(HWND hwnd, HPS hps, bool hiliteBefore) {
    ButtonState *state = State(hwnd);
    if (state == nullptr) {
        return;
    }
    ULONG kind = Kind(hwnd);
    if (kind == BS_USERBUTTON) {
        // The present state is read from the control and the earlier one comes from the caller, so
        // the owner can tell a highlight change from a plain repaint, where both are equal.
        USERBUTTON ub{hwnd, hps, UserState(hwnd, state->hilite), UserState(hwnd, hiliteBefore)};
        Notify(hwnd, BN_PAINT, MPFROMP(&ub));
    } else if (IsCheck(kind) || IsRadio(kind)) {
        DrawIndicator(hwnd, hps, *state);
    } else {
        DrawPush(hwnd, hps, *state);
    }
}

void SetHilite(HWND hwnd, bool on) {
    ButtonState *state = State(hwnd);
    // An unchanged highlight draws nothing, which keeps mouse moves within a pressed button from
    // redrawing it each time.
    if (state == nullptr || state->hilite == on) {
        return;
    }
    bool before = state->hilite;
    // Stored before drawing, since Draw takes the new highlight from the state and only the old
    // one as an argument.
    state->hilite = on;
    host::pm::ctl::DrawNow(hwnd, [hwnd, before](HPS hps) { Draw(hwnd, hps, before); });
}

// A click: auto check boxes and radio buttons change their state; the owner is told.
void Click(HWND hwnd, bool pointer) {
    if (!Enabled(hwnd) || State(hwnd) == nullptr) {
        return;
    }
    ULONG kind = Kind(hwnd);
    ButtonState *state = State(hwnd);
    if (kind == BS_AUTOCHECKBOX) {
        // A value of 2, which BM_SETCHECK can set, also becomes 1 here.
        state->check = state->check == 1 ? 0 : 1;
        WinInvalidateRect(hwnd, nullptr, FALSE);
    } else if (kind == BS_AUTO3STATE) {
        // Cycles 0, 1, 2 and back to 0.
        state->check = static_cast<USHORT>((state->check + 1) % 3);
        WinInvalidateRect(hwnd, nullptr, FALSE);
    } else if (kind == BS_AUTORADIOBUTTON) {
        // Only this button is changed; other radio buttons are not touched here.
        state->check = 1;
        WinInvalidateRect(hwnd, nullptr, FALSE);
    }
    // A push button's message is posted, so the owner acts on it later; the other kinds notify by
    // a send, after the check has changed, so an owner asking BM_QUERYCHECK gets the new value.
    // BS_SYSCOMMAND wins over BS_HELP when both are set.
    if (kind == BS_PUSHBUTTON) {
        ULONG style = Style(hwnd);
        ULONG msg = (style & BS_SYSCOMMAND) != 0 ? WM_SYSCOMMAND : (style & BS_HELP) != 0 ? WM_HELP : WM_COMMAND;
        WinPostMsg(Owner(hwnd), msg, MPFROMSHORT(Id(hwnd)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, pointer ? TRUE : FALSE));
    } else {
        Notify(hwnd, BN_CLICKED, MPFROMHWND(hwnd));
    }
}

bool Inside(HWND hwnd, MPARAM mp1) {
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    // The capture also delivers positions outside the window, which can be negative: -5 arrives as
    // 65531 in the unsigned half, and the cast to SHORT restores it.
    LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1));
    LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
    return x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop;
}

MRESULT Key(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    ULONG fs = SHORT1FROMMP(mp1);
    bool space = ((fs & KC_VIRTUALKEY) != 0 && SHORT2FROMMP(mp2) == VK_SPACE) ||
                 ((fs & KC_CHAR) != 0 && SHORT1FROMMP(mp2) == ' ');
    ButtonState *state = State(hwnd);
    if (!space || state == nullptr || (fs & (KC_CTRL | KC_ALT)) != 0) {
        return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
    }
    if (!Enabled(hwnd)) {
        return MRFROMLONG(TRUE);
    }
    if ((fs & KC_KEYUP) == 0) {
        // Autorepeat presses are swallowed without effect, so holding Space gives one click, at
        // the release.
        if ((fs & KC_PREVDOWN) == 0) {
            state->spaceDown = true;
            SetHilite(hwnd, true);
        }
        return MRFROMLONG(TRUE);
    }
    // A release counts only if the press came here too; Space pressed in another window before the
    // focus moved does not click.
    if (state->spaceDown) {
        state->spaceDown = false;
        SetHilite(hwnd, false);
        Click(hwnd, false);
    }
    return MRFROMLONG(TRUE);
}

} // namespace

namespace host {
namespace pm {

MRESULT EXPENTRY ButtonWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE) {
        if (WindowPtr window = FindWindow(hwnd)) {
            window->control = std::make_unique<ButtonState>();
        }
        return MRFROMLONG(FALSE);
    }
    ButtonState *state = State(hwnd);
    if (state == nullptr) {
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    switch (msg) {
    case WM_PAINT: {
        bool hilite = state->hilite;
        // The current highlight serves as the earlier one as well, because a repaint is no change
        // of state.
        return ctl::PaintWith(hwnd, [hwnd, hilite](HPS hps) { Draw(hwnd, hps, hilite); });
    }
    case WM_SETWINDOWPARAMS:
    case WM_ENABLE:
        return ctl::DefAndRepaint(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
        if (!Enabled(hwnd)) {
            return MRFROMLONG(TRUE);
        }
        // On a push button the second press of a double click acts as an ordinary press, so fast
        // clicking loses none. Other kinds report it and never set pressed, so the release that
        // follows does nothing.
        if (msg == WM_BUTTON1DBLCLK && Kind(hwnd) != BS_PUSHBUTTON) {
            Notify(hwnd, BN_DBLCLICKED, MPFROMHWND(hwnd));
            return MRFROMLONG(TRUE);
        }
        if ((Style(hwnd) & BS_NOPOINTERFOCUS) == 0) {
            WinSetFocus(HWND_DESKTOP, hwnd);
        }
        // Changing the focus sends messages whose handlers may destroy this window, so the old
        // pointer cannot be used further.
        if ((state = State(hwnd)) == nullptr) {
            return MRFROMLONG(TRUE);
        }
        state->pressed = true;
        WinSetCapture(HWND_DESKTOP, hwnd);
        SetHilite(hwnd, true);
        return MRFROMLONG(TRUE);
    case WM_MOUSEMOVE:
        if (state->pressed) {
            // Dragging off the button removes the highlight and dragging back restores it, while
            // pressed stays set.
            SetHilite(hwnd, Inside(hwnd, mp1));
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1UP:
        if (!state->pressed) {
            return MRFROMLONG(TRUE);
        }
        state->pressed = false;
        // Releases the capture only while this window still holds it, so another window's capture
        // is left alone.
        if (WinQueryCapture(HWND_DESKTOP) == hwnd) {
            WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        }
        SetHilite(hwnd, false);
        // Letting go outside the button cancels the click.
        if (Inside(hwnd, mp1)) {
            Click(hwnd, true);
        }
        return MRFROMLONG(TRUE);
    case WM_CHAR:
        return Key(hwnd, mp1, mp2);
    case BM_CLICK:
        Click(hwnd, false);
        return nullptr;
    case BM_QUERYHILITE:
        return MRFROMLONG(state->hilite ? TRUE : FALSE);
    case BM_SETHILITE: {
        BOOL old = state->hilite ? TRUE : FALSE;
        SetHilite(hwnd, SHORT1FROMMP(mp1) != 0);
        return MRFROMLONG(old);
    }
    case BM_QUERYCHECK:
        return MRFROMLONG(state->check);
    case BM_SETCHECK: {
        USHORT old = state->check;
        USHORT check = SHORT1FROMMP(mp1);
        // Values above 2 count as checked: 5 is stored as 1. The owner is not notified, and the
        // previous value is returned.
        state->check = check > 2 ? 1 : check;
        if (state->check != old) {
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return MRFROMLONG(old);
    }
    case BM_SETDEFAULT:
        WinSetWindowBits(hwnd, QWL_STYLE, SHORT1FROMMP(mp1) != 0 ? BS_DEFAULT : 0, BS_DEFAULT);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    case WM_DESTROY:
        // A button destroyed while held down must give up the capture, or mouse input would stay
        // directed at a window that is going away.
        if (WinQueryCapture(HWND_DESKTOP) == hwnd) {
            WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace pm
} // namespace host
