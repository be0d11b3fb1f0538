// X events into PM input: keys and buttons at the system queue (the test interface's path),
// pointer motion and crossing, focus as activation, close requests as WM_CLOSE, window-manager
// moves and sizes as WinSetWindowPos, exposures answered from the pels the server was sent.
#include "x11State.h"

#include "os2pmtest.h"

#include "../pm/pmWindow.h"

#include <cstdlib>

namespace host {
namespace x11 {

namespace {

constexpr uint16_t kStateMod2 = 0x0010; // Num Lock

// The event held back by the key release look-ahead in Dispatch goes out first, so events keep
// their order. One slot is enough: it is emptied here before the next event is dispatched. The
// caller owns the event and frees it; null means nothing is waiting.
xcb_generic_event_t *NextEvent() {
    Presenter &p = P();
    if (p.pushedBack != nullptr) {
        xcb_generic_event_t *e = p.pushedBack;
        p.pushedBack = nullptr;
        return e;
    }
    return xcb_poll_for_event(p.c);
}

// Goes from the X id to the key of `windows`, then to the entry. A miss in either map gives null,
// and the callers then ignore the event. The result points into the map, so it must not be kept
// for a posted action.
XWin *Find(xcb_window_t id) {
    Presenter &p = P();
    auto it = p.byId.find(id);
    if (it == p.byId.end()) {
        return nullptr;
    }
    auto w = p.windows.find(it->second);
    return w != p.windows.end() ? &w->second : nullptr;
}

HMQ QueueOf(HWND hwnd) {
    pm::WindowPtr w = pm::FindWindow(hwnd);
    return w != nullptr ? w->hmq : NULLHANDLE;
}

// X counts rows down from the top, PM up from the bottom: with 768 rows, X row 0 is PM row 767 and
// X row 767 is PM row 0.
LONG PmY(int16_t rootY) { return P().screenCy - 1 - rootY; }

// 0xF7 is the division sign, which has no case. 0xDF and 0xFF stay out because Latin-1 has no
// capital for them.
bool IsLatinLower(uint32_t ks) { return (ks >= 'a' && ks <= 'z') || (ks >= 0xE0 && ks <= 0xFE && ks != 0xF7); }

// Chooses between the unshifted (k0) and shifted (k1) keysym of the key, so the modifiers are
// already applied when TranslateKey gets the result.
uint32_t Keysym(uint8_t keycode, uint16_t state) {
    Presenter &p = P();
    xcb_keysym_t k0 = xcb_key_symbols_get_keysym(p.keys, keycode, 0);
    xcb_keysym_t k1 = xcb_key_symbols_get_keysym(p.keys, keycode, 1);
    // A key with a single keysym gives the same one with and without Shift.
    if (k1 == XCB_NO_SYMBOL) {
        k1 = k0;
    }
    bool shift = (state & kStateShift) != 0;
    // Keypad digits sit in the shifted column, hence the test on k1. Num Lock reverses Shift here:
    // the 7 key gives 7 alone and Home with Shift.
    if (xcb_is_keypad_key(k1) && (state & kStateMod2) != 0) {
        return shift ? k0 : k1;
    }
    // Caps Lock reverses Shift for letters only: 'a' becomes 'A', Shift with it gives 'a' again,
    // and '1' stays '1'.
    if ((state & kStateLock) != 0 && IsLatinLower(k0)) {
        shift = !shift;
    }
    return shift ? k1 : k0;
}

void Key(const xcb_key_press_event_t *e, bool up) {
    KeyFields f;
    if (!TranslateKey(Keysym(e->detail, e->state), e->state, e->detail, P().codePage, &f)) {
        return;
    }
    HostPmKey(f.vk, f.chr, f.scan, up ? KC_KEYUP : 0);
}

// PM gets the whole button mask with each position, so p.buttons must be up to date before this
// call.
void Mouse(int16_t rootX, int16_t rootY) { HostPmMouse(rootX, PmY(rootY), P().buttons); }

// X calls the middle button 2 and the right one 3, the reverse of PM's numbering. The result is a
// bit of p.buttons; 0 makes Dispatch ignore the event.
uint8_t ButtonBit(uint8_t detail) {
    switch (detail) {
    case 1:
        return 1; // PM button 1
    case 3:
        return 2; // PM button 2
    case 2:
        return 4; // PM button 3
    default:
        return 0; // wheels and others
    }
}

void Activate(HWND top) {
    // This runs later, as a posted action: by then the window may be destroyed or already active.
    if (WinQueryActiveWindow(HWND_DESKTOP) != top && WinIsWindow(NULLHANDLE, top)) {
        WinSetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
    }
}

void Deactivate(HWND top) {
    // If another window became active before this action ran, its activation must stand.
    if (WinQueryActiveWindow(HWND_DESKTOP) == top) {
        WinFocusChange(HWND_DESKTOP, NULLHANDLE, 0); // focus left for another client
    }
}

// True only for a window in byId. None and PointerRoot count as not ours, so a FocusOut towards
// them deactivates the PM window.
bool OursOrNone(xcb_window_t focus) {
    Presenter &p = P();
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT) {
        return false;
    }
    return p.byId.count(focus) != 0;
}

void Configured(const xcb_configure_notify_event_t *e) {
    Presenter &p = P();
    XWin *xw = Find(e->window);
    // Only the report made on the window itself counts, not one delivered through its parent.
    if (xw == nullptr || e->event != e->window) {
        return;
    }
    Geometry g{e->x, e->y, e->width, e->height};
    // The high bit marks an event sent by a client, such as the window manager; its position is
    // already relative to the root. If the query fails, the event's own position stays.
    if ((e->response_type & 0x80) == 0) {
        // A reparented window reports its place in the parent: find it on the root.
        xcb_translate_coordinates_reply_t *t = xcb_translate_coordinates_reply(
            p.c, xcb_translate_coordinates(p.c, e->window, p.screen->root, 0, 0), nullptr);
        if (t != nullptr) {
            g.x = t->dst_x;
            g.y = t->dst_y;
            free(t);
        }
    }
    for (size_t i = 0; i < xw->asked.size(); i++) {
        if (xw->asked[i] == g) {
            // Requests older than the match go too, since the server handles them in order: with
            // A, B and C asked, a report of B leaves only C waiting.
            xw->asked.erase(xw->asked.begin(), xw->asked.begin() + static_cast<long>(i) + 1);
            return; // our own configuration coming back
        }
    }
    // The same geometry may be reported more than once; only a real change reaches PM.
    if (g == xw->geometry) {
        return;
    }
    xw->geometry = g;
    // The action captures copies, because xw may no longer exist when it runs.
    HWND hwnd = xw->hwnd;
    LONG screenCy = p.screenCy;
    PostAction(QueueOf(hwnd), [hwnd, g, screenCy] {
        // PM wants the bottom edge counted from the bottom of the screen: a window at y 100 with
        // height 200 on 768 rows lands at 468.
        WinSetWindowPos(hwnd, NULLHANDLE, g.x, screenCy - (g.y + g.h), g.w, g.h, SWP_MOVE | SWP_SIZE);
    });
}

void Dispatch(xcb_generic_event_t *ev) {
    Presenter &p = P();
    // Masks off the sent-by-client bit, so sent events take the same case as the server's own. The
    // event still belongs to HandleEvents, which frees it after this returns.
    switch (ev->response_type & 0x7F) {
    case XCB_EXPOSE: {
        auto *e = reinterpret_cast<xcb_expose_event_t *>(ev);
        if (XWin *xw = Find(e->window)) {
            // Nothing is drawn here: the rectangle is stored and a flush is asked for.
            xw->exposed.push_back(Rect{e->x, e->y, e->width, e->height});
            p.flushAsked.store(true);
        }
        break;
    }
    case XCB_KEY_PRESS:
        Key(reinterpret_cast<xcb_key_press_event_t *>(ev), false);
        break;
    case XCB_KEY_RELEASE: {
        auto *e = reinterpret_cast<xcb_key_release_event_t *>(ev);
        // Autorepeat: a release followed at once by a press of the same key at the same time is
        // no release at all; the press then counts as a repeat.
        xcb_generic_event_t *next = xcb_poll_for_queued_event(p.c);
        if (next == nullptr) {
            // The queued poll sees only what has already been read from the connection. This round
            // trip brings in whatever the server sent before its reply, so the press of an
            // autorepeat pair can be found; the reply itself is not needed.
            free(xcb_get_input_focus_reply(p.c, xcb_get_input_focus(p.c), nullptr));
            next = xcb_poll_for_queued_event(p.c);
        }
        if (next != nullptr && (next->response_type & 0x7F) == XCB_KEY_PRESS) {
            auto *n = reinterpret_cast<xcb_key_press_event_t *>(next);
            if (n->detail == e->detail && n->time == e->time) {
                // The release is dropped and the press is handled on the next turn.
                p.pushedBack = next;
                break;
            }
        }
        // An event that was only looked at must not be lost: NextEvent returns it next. Null
        // leaves the slot empty.
        p.pushedBack = next;
        Key(e, true);
        break;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        auto *e = reinterpret_cast<xcb_button_press_event_t *>(ev);
        uint8_t bit = ButtonBit(e->detail);
        if (bit == 0) {
            break;
        }
        // The mask changes before Mouse is called, so PM sees the buttons as they are after this
        // event.
        if ((ev->response_type & 0x7F) == XCB_BUTTON_PRESS) {
            p.buttons |= bit;
        } else {
            p.buttons &= static_cast<uint8_t>(~bit);
        }
        Mouse(e->root_x, e->root_y);
        break;
    }
    case XCB_MOTION_NOTIFY: {
        auto *e = reinterpret_cast<xcb_motion_notify_event_t *>(ev);
        Mouse(e->root_x, e->root_y);
        break;
    }
    case XCB_ENTER_NOTIFY: {
        auto *e = reinterpret_cast<xcb_enter_notify_event_t *>(ev);
        p.pointerOff = false;
        Mouse(e->root_x, e->root_y);
        break;
    }
    case XCB_LEAVE_NOTIFY: {
        auto *e = reinterpret_cast<xcb_leave_notify_event_t *>(ev);
        // Crossings caused by grabs and moves into a child do not count as leaving. With a button
        // held the drag goes on, and motion still arrives from outside the window.
        if (e->mode == XCB_NOTIFY_MODE_NORMAL && e->detail != XCB_NOTIFY_DETAIL_INFERIOR && p.buttons == 0) {
            // Off our windows: the pointer is nowhere PM has a window.
            p.pointerOff = true;
            HostPmMouse(-1, -1, p.buttons);
        }
        break;
    }
    case XCB_FOCUS_IN: {
        auto *e = reinterpret_cast<xcb_focus_in_event_t *>(ev);
        XWin *xw = Find(e->event);
        // Grabs move the focus only for a while, and the pointer detail reports focus that merely
        // follows the pointer. Neither should change PM's activation.
        if (xw == nullptr || e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB ||
            e->detail == XCB_NOTIFY_DETAIL_POINTER) {
            break;
        }
        HWND top = xw->hwnd;
        p.lastActive = top;
        PostAction(QueueOf(top), [top] { Activate(top); });
        break;
    }
    case XCB_FOCUS_OUT: {
        auto *e = reinterpret_cast<xcb_focus_out_event_t *>(ev);
        XWin *xw = Find(e->event);
        if (xw == nullptr || e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB ||
            e->detail == XCB_NOTIFY_DETAIL_INFERIOR || e->detail == XCB_NOTIFY_DETAIL_POINTER) {
            break;
        }
        // FocusOut does not say where the focus went, so the server is asked. A failed reply
        // counts as no focus and leads to deactivation.
        xcb_get_input_focus_reply_t *f = xcb_get_input_focus_reply(p.c, xcb_get_input_focus(p.c), nullptr);
        xcb_window_t now = f != nullptr ? f->focus : XCB_NONE;
        free(f);
        if (OursOrNone(now)) {
            break; // another of our windows has it: its FocusIn activates it
        }
        // PM still has the frame active until the action runs: the focus must not be taken back.
        HWND top = xw->hwnd;
        p.lastActive = top;
        PostAction(QueueOf(top), [top] { Deactivate(top); });
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        auto *e = reinterpret_cast<xcb_client_message_event_t *>(ev);
        XWin *xw = Find(e->window);
        // data32 is meaningful only in format 32, so that is tested before the protocol atom is
        // read. The X window is not destroyed here; the PM window gets WM_CLOSE and decides.
        if (xw != nullptr && e->type == p.wmProtocols && e->format == 32 && e->data.data32[0] == p.wmDelete) {
            WinPostMsg(xw->hwnd, WM_CLOSE, MPVOID, MPVOID);
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY:
        Configured(reinterpret_cast<xcb_configure_notify_event_t *>(ev));
        break;
    case XCB_MAP_NOTIFY: {
        auto *e = reinterpret_cast<xcb_map_notify_event_t *>(ev);
        if (XWin *xw = Find(e->window)) {
            xw->viewable = true;
            // X refuses the input focus to a window that is not viewable, so this mark is cleared
            // only once the window is mapped.
            if (p.lastActive == xw->hwnd) {
                p.lastActive = NULLHANDLE; // the focus can go to it now
            }
            p.flushAsked.store(true);
        }
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        auto *e = reinterpret_cast<xcb_unmap_notify_event_t *>(ev);
        if (XWin *xw = Find(e->window)) {
            xw->viewable = false;
        }
        break;
    }
    case XCB_MAPPING_NOTIFY: {
        auto *e = reinterpret_cast<xcb_mapping_notify_event_t *>(ev);
        // p.keys caches the keyboard map; without the refresh Keysym would go on using the old
        // layout.
        xcb_refresh_keyboard_mapping(p.keys, e);
        break;
    }
    default:
        HandleSelectionEvent(ev);
        break;
    }
}

} // namespace

// Runs until NextEvent has nothing more, then returns without waiting for new events.
void HandleEvents() {
    while (xcb_generic_event_t *e = NextEvent()) {
        Dispatch(e);
        free(e);
    }
}

} // namespace x11
} // namespace host
