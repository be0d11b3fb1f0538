// The scroll bar control (WC_SCROLLBAR): range, slider position and thumb size, painting, and
// the tracking loop a button-1 press runs before it returns: arrows and shaft repeat by a
// timer, the thumb follows the pointer; WM_VSCROLL / WM_HSCROLL tell the owner each step.
#include "os2pmtest.h"
#include "pmControls.h"
#include "pmModal.h"
#include "pmWindow.h"

#include <algorithm>

namespace {

// The window timer of the repeat (arrows and shaft).
constexpr ULONG kRepeatTimer = 0xFFF0;

// The parts are listed in their order along the bar from the first end. kNone stands both for no
// part held and for a point outside the bar.
enum Part { kNone, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

// The bar's values; the tracking loop holds it so that it outlives the window.
struct Bar {
    SHORT first = 0, last = 100, pos = 0;
    SHORT visible = 0, total = 0;
    Part pressed = kNone;  // the part held down during tracking
    bool over = false;     // the pointer is over the pressed part
    bool tracking = false; // the thumb is dragged; trackPos is where
    SHORT trackPos = 0;
};

struct ScrollbarState : host::pm::ControlState {
    std::shared_ptr<Bar> bar = std::make_shared<Bar>();
};

// Gives null when the window is gone or has no scroll bar state yet, as before WM_CREATE has run.
// Callers get a share in the Bar, not a bare pointer into the window.
std::shared_ptr<Bar> BarOf(HWND hwnd) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    auto *state = window != nullptr ? dynamic_cast<ScrollbarState *>(window->control.get()) : nullptr;
    return state != nullptr ? state->bar : nullptr;
}

bool Vertical(HWND hwnd) { return (WinQueryWindowULong(hwnd, QWL_STYLE) & SBS_VERT) != 0; }

// The bar measured along its length from the first end (top or left).
struct Layout {
    LONG length = 0, across = 0;
    LONG arrow = 0;                      // each arrow's length
    LONG thumbStart = 0, thumbLength = 0; // from the first end
    LONG Shaft() const { return length - 2 * arrow; }
};

// Painting and hit testing both measure through here, so they cannot disagree. With length 200,
// arrows of 16, visible 25 of total 100 and a smaller minimum, the shaft is 168 and the thumb 42,
// which leaves 126 of room. Position 50 in 0 to 100 then gives offset 63 and thumbStart 79.
Layout LayOut(HWND hwnd, const Bar &bar) {
    Layout lay;
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    bool vertical = Vertical(hwnd);
    lay.length = vertical ? r.yTop : r.xRight;
    lay.across = vertical ? r.xRight : r.yTop;
    lay.arrow = WinQuerySysValue(HWND_DESKTOP, vertical ? SV_CYVSCROLLARROW : SV_CXHSCROLLARROW);
    // On a short bar the arrows share the length, so the shaft never goes negative: length 20 with
    // arrows of 16 gives two arrows of 10 and a shaft of 0.
    lay.arrow = std::min(lay.arrow, lay.length / 2);
    LONG shaft = lay.Shaft();
    LONG minimum = WinQuerySysValue(HWND_DESKTOP, vertical ? SV_CYVSLIDER : SV_CXHSLIDER);
    LONG thumb = minimum;
    if (bar.total > 0 && bar.visible > 0) {
        thumb = static_cast<LONG>(static_cast<long long>(shaft) * std::min(bar.visible, bar.total) / bar.total);
    }
    // The minimum is applied first and the shaft's length last, so in a shaft shorter than the
    // minimum the thumb fills it and room becomes 0.
    lay.thumbLength = std::max(0L, std::min(shaft, std::max(thumb, minimum)));
    LONG room = shaft - lay.thumbLength;
    LONG range = bar.last - bar.first;
    // During a drag the thumb is drawn at trackPos, while pos keeps the old value until the button
    // is released.
    SHORT pos = bar.tracking ? bar.trackPos : bar.pos;
    LONG offset = range > 0 ? static_cast<LONG>(static_cast<long long>(room) * (pos - bar.first) / range) : 0;
    lay.thumbStart = lay.arrow + std::max(0L, std::min(room, offset));
    return lay;
}

// Distance along the bar from its first end, and across it, of a window point.
void Along(HWND hwnd, const Layout &lay, LONG x, LONG y, LONG *along, LONG *across) {
    // Window y grows upward but a vertical bar is measured from the top, so the top pel, y =
    // length - 1, becomes 0.
    if (Vertical(hwnd)) {
        *along = lay.length - 1 - y;
        *across = x;
    } else {
        *along = x;
        *across = y;
    }
}

// The tests run from the outside in and each relies on those before it: the page and thumb tests
// are right only once both arrows are ruled out.
Part HitPart(HWND hwnd, const Bar &bar, LONG x, LONG y) {
    Layout lay = LayOut(hwnd, bar);
    LONG t, a;
    Along(hwnd, lay, x, y, &t, &a);
    if (a < 0 || a >= lay.across || t < 0 || t >= lay.length) {
        return kNone;
    }
    if (t < lay.arrow) {
        return kLineUp;
    }
    if (t >= lay.length - lay.arrow) {
        return kLineDown;
    }
    if (t < lay.thumbStart) {
        return kPageUp;
    }
    if (t < lay.thumbStart + lay.thumbLength) {
        return kThumb;
    }
    return kPageDown;
}

// A rectangle of the window from along-bar bounds [from, to) over the full width.
RECTL Span(HWND hwnd, const Layout &lay, LONG from, LONG to) {
    // Turns bounds measured from the top into window coordinates: in a vertical bar of length 200,
    // the span 0 to 16 becomes y 184 to 200.
    if (Vertical(hwnd)) {
        return RECTL{0, lay.length - to, lay.across, lay.length - from};
    }
    return RECTL{from, 0, to, lay.across};
}

// A filled triangle pointing to the first end (up or left) or the other, centred in r.
void Arrow(HPS hps, HWND hwnd, const RECTL &r, bool toFirst, LONG color) {
    LONG cx = r.xRight - r.xLeft, cy = r.yTop - r.yBottom;
    // A quarter of the shorter side, at least 1 so that a tiny arrow still shows. A 16 by 16 box
    // gives four rows, 1, 3, 5 and 7 pels wide.
    LONG size = std::max(1L, std::min(cx, cy) / 4);
    LONG mx = r.xLeft + cx / 2, my = r.yBottom + cy / 2;
    for (LONG i = 0; i < size; i++) {
        // Rows are drawn starting at the first end. An arrow pointing there starts with its tip,
        // the other with its base, so the same loop draws both.
        LONG half = toFirst ? i : size - 1 - i; // half width of row i, from the tip side
        if (Vertical(hwnd)) {
            LONG y = my + size / 2 - i; // rows from the top down
            host::pm::ctl::Fill(hps, mx - half, y, mx + half + 1, y + 1, color);
        } else {
            LONG x = mx - size / 2 + i; // columns from the left
            host::pm::ctl::Fill(hps, x, my - half, x + 1, my + half + 1, color);
        }
    }
}

void Paint(HWND hwnd, HPS hps, const Bar &bar) {
    namespace ctl = host::pm::ctl;
    Layout lay = LayOut(hwnd, bar);
    // A bar with an empty range is painted like a disabled one, with grey arrows and no thumb;
    // Track refuses a press under the same condition.
    bool enabled = (WinQueryWindowULong(hwnd, QWL_STYLE) & WS_DISABLED) == 0 && bar.last > bar.first;
    LONG glyph = enabled ? SYSCLR_WINDOWTEXT : SYSCLR_MENUDISABLEDTEXT;
    RECTL shaft = Span(hwnd, lay, lay.arrow, lay.length - lay.arrow);
    WinFillRect(hps, &shaft, SYSCLR_SCROLLBAR);
    if (bar.over && (bar.pressed == kPageUp || bar.pressed == kPageDown)) {
        RECTL held = bar.pressed == kPageUp ? Span(hwnd, lay, lay.arrow, lay.thumbStart)
                                            : Span(hwnd, lay, lay.thumbStart + lay.thumbLength, lay.length - lay.arrow);
        WinFillRect(hps, &held, SYSCLR_BUTTONDARK);
    }
    for (Part part : {kLineUp, kLineDown}) {
        RECTL r = part == kLineUp ? Span(hwnd, lay, 0, lay.arrow) : Span(hwnd, lay, lay.length - lay.arrow, lay.length);
        WinFillRect(hps, &r, SYSCLR_BUTTONMIDDLE);
        ctl::Bevel(hps, r, !(bar.over && bar.pressed == part));
        Arrow(hps, hwnd, r, part == kLineUp, glyph);
    }
    if (enabled && lay.thumbLength > 0) {
        RECTL thumb = Span(hwnd, lay, lay.thumbStart, lay.thumbStart + lay.thumbLength);
        WinFillRect(hps, &thumb, SYSCLR_BUTTONMIDDLE);
        ctl::Bevel(hps, thumb, true);
    }
}

void Repaint(HWND hwnd, const Bar &bar) {
    host::pm::ctl::DrawNow(hwnd, [hwnd, &bar](HPS hps) { Paint(hwnd, hps, bar); });
}

// Takes a LONG so that a computed position is limited before it is narrowed: in the range 0 to
// 100, 40000 becomes 100 and does not wrap. Ordering the two ends first keeps the result inside a
// reversed range too.
SHORT Clamp(const Bar &bar, LONG pos) {
    LONG lo = std::min(bar.first, bar.last), hi = std::max(bar.first, bar.last);
    return static_cast<SHORT>(std::max(lo, std::min(hi, pos)));
}

// Tells the owner (whoever it is now; none after a move to the desktop) a step.
void Notify(HWND hwnd, bool vertical, USHORT id, SHORT pos, USHORT code) {
    HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    if (owner != NULLHANDLE) {
        WinSendMsg(owner, vertical ? WM_VSCROLL : WM_HSCROLL, MPFROMSHORT(id), MPFROM2SHORT(pos, code));
    }
}

// The thumb has no code here because Track sends SB_SLIDERTRACK and SB_SLIDERPOSITION for it
// directly.
USHORT CodeOf(Part part) {
    switch (part) {
    case kLineUp:
        return SB_LINEUP;
    case kLineDown:
        return SB_LINEDOWN;
    case kPageUp:
        return SB_PAGEUP;
    case kPageDown:
        return SB_PAGEDOWN;
    default:
        return 0;
    }
}

// The tracking of a button-1 press at (x, y): runs until the button is released, the capture
// is lost or the window is destroyed, dispatching what else comes meanwhile.
void Track(HWND hwnd, LONG x, LONG y) {
    std::shared_ptr<Bar> bar = BarOf(hwnd);
    // Owner code and dispatched messages can bring another press while this one is tracked; a
    // pressed part already set turns it away, so two loops never share one Bar.
    if (bar == nullptr || bar->pressed != kNone ||
        (WinQueryWindowULong(hwnd, QWL_STYLE) & WS_DISABLED) != 0 || bar->last <= bar->first) {
        return;
    }
    Part part = HitPart(hwnd, *bar, x, y);
    if (part == kNone) {
        return;
    }
    HAB hab = WinQueryAnchorBlock(hwnd);
    bool vertical = Vertical(hwnd);
    USHORT id = WinQueryWindowUShort(hwnd, QWS_ID);
    auto alive = [hwnd] { return WinIsWindow(NULLHANDLE, hwnd) != FALSE; };
    // With the capture, moves outside the window still come here. Losing it to another window is
    // also one of the ways the loop ends.
    WinSetCapture(HWND_DESKTOP, hwnd);
    bar->pressed = part;
    bar->over = true;
    LONG grab = 0;
    bool repeating = part != kThumb;
    if (part == kThumb) {
        Layout lay = LayOut(hwnd, *bar);
        LONG t, a;
        Along(hwnd, lay, x, y, &t, &a);
        // Remembers where inside the thumb the press fell, so the thumb does not jump under the
        // pointer: a press at 85 with thumbStart 79 gives 6, which is taken off each later pointer
        // position.
        grab = t - lay.thumbStart;
        bar->tracking = true;
        bar->trackPos = bar->pos;
        Repaint(hwnd, *bar);
    } else {
        Repaint(hwnd, *bar);
        // The first step is sent at once; the timer only adds the repeats. It is started
        // afterwards, and only if the owner left the window alive.
        Notify(hwnd, vertical, id, bar->pos, CodeOf(part));
        if (alive()) {
            WinStartTimer(hab, hwnd, kRepeatTimer, static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_FIRSTSCROLLRATE)));
        }
    }
    bool quit = false;
    QMSG q;
    while (alive() && WinQueryCapture(HWND_DESKTOP) == hwnd) {
        // Peeking first shows whether the queue is empty without blocking, which a headless drag
        // needs because it has no timer to wake it. Arrow and shaft presses can block in
        // WinGetMsg, since their repeat timer ends the wait.
        if (!WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
            if (!repeating && !host::pm::PresenterActive()) {
                // Nothing can come but from outside: headless, the test's modal procedure
                // answers whether to wait on (a presenter's real input is waited for).
                if (!host::pm::RunModal(HOSTPM_MODAL_SCROLLTRACK, hwnd, nullptr)) {
                    break;
                }
                // Goes back to the loop condition before peeking again, because the modal
                // procedure may have destroyed the window or moved the capture.
                continue;
            }
            if (!WinGetMsg(hab, &q, NULLHANDLE, 0, 0) && q.msg == WM_QUIT) {
                quit = true;
                break;
            }
        }
        // WM_QUIT can also be taken by the peek above, so it needs this second test. Dispatching
        // it would lose it for the caller's message loop.
        if (q.msg == WM_QUIT) {
            quit = true;
            break;
        }
        if (q.msg == WM_BUTTON1UP) {
            break;
        }
        if (q.msg == WM_MOUSEMOVE && q.hwnd == hwnd) {
            // The halves are read as signed because a captured pointer can be left of or below the
            // window: 0xFFFB means -5.
            LONG mx = static_cast<SHORT>(SHORT1FROMMP(q.mp1)), my = static_cast<SHORT>(SHORT2FROMMP(q.mp1));
            if (part == kThumb) {
                Layout lay = LayOut(hwnd, *bar);
                LONG t, a;
                Along(hwnd, lay, mx, my, &t, &a);
                LONG room = lay.Shaft() - lay.thumbLength;
                LONG offset = std::max(0L, std::min(room, t - grab - lay.arrow));
                LONG range = bar->last - bar->first;
                // The reverse of the offset in LayOut, with half of room added to round to the
                // nearest position. With room 126 and range 100, offset 64 gives (6400 + 63) / 126
                // = 51, where plain division would give 50. With no room to move, the position
                // stays at first, which also avoids dividing by zero.
                SHORT pos = room > 0 ? Clamp(*bar, bar->first + (static_cast<long long>(offset) * range + room / 2) / room)
                                     : bar->first;
                // Several pels can map to one position, so the owner hears only of real changes.
                if (pos != bar->trackPos) {
                    bar->trackPos = pos;
                    Repaint(hwnd, *bar);
                    Notify(hwnd, vertical, id, pos, SB_SLIDERTRACK);
                }
            } else {
                // Leaving the held part only changes its look here. The repeat timer goes on and
                // sends no steps until the pointer is back.
                bool over = HitPart(hwnd, *bar, mx, my) == part;
                if (over != bar->over) {
                    bar->over = over;
                    Repaint(hwnd, *bar);
                }
            }
            continue;
        }
        if (q.msg == WM_TIMER && q.hwnd == hwnd && LONGFROMMP(q.mp1) == kRepeatTimer) {
            if ((WinGetKeyState(HWND_DESKTOP, VK_BUTTON1) & 0x8000) == 0) {
                break; // the release went elsewhere
            }
            // Starting the same timer id again replaces the longer first delay with the repeat
            // rate.
            WinStartTimer(hab, hwnd, kRepeatTimer, static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_SCROLLRATE)));
            POINTL ptr;
            WinQueryPointerPos(HWND_DESKTOP, &ptr);
            WinMapWindowPoints(HWND_DESKTOP, hwnd, &ptr, 1);
            // Tested afresh on each tick because the thumb may have moved under a still pointer.
            // When paging brings the thumb to the pointer, the hit becomes kThumb and the steps
            // stop.
            bar->over = HitPart(hwnd, *bar, ptr.x, ptr.y) == part;
            if (bar->over) {
                // pos is sent as it stands: the loop does not move it for arrows and shaft. The
                // owner answers with SBM_SETPOS, and the next tick sees the result.
                Notify(hwnd, vertical, id, bar->pos, CodeOf(part));
            }
            continue;
        }
        if (q.msg >= WM_MOUSEMOVE && q.msg <= WM_BUTTON3DBLCLK) {
            continue; // the pointer is ours while tracking
        }
        // Everything else, such as paints and other windows' timers, still runs. It may destroy
        // this window, which is why the loop condition asks again each time round.
        WinDispatchMsg(hab, &q);
    }
    // Reset even when the window is gone; the local shared_ptr keeps the Bar valid. It comes
    // before the last repaint so that the part is drawn released.
    bar->pressed = kNone;
    bar->over = false;
    if (alive()) {
        WinStopTimer(hab, hwnd, kRepeatTimer);
        // Released only if still held here, since otherwise the capture would be taken from the
        // window that has it now.
        if (WinQueryCapture(HWND_DESKTOP) == hwnd) {
            WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        }
        if (bar->tracking) {
            bar->tracking = false;
            // The position is stored before the notice, so an owner that answers SB_SLIDERPOSITION
            // with SBM_QUERYPOS reads the new value. During the drag the same query gives the old
            // one.
            bar->pos = bar->trackPos;
            Repaint(hwnd, *bar);
            Notify(hwnd, vertical, id, bar->pos, SB_SLIDERPOSITION);
        } else {
            Repaint(hwnd, *bar);
        }
        // The notice just sent may have destroyed the window, so it is checked once more before
        // SB_ENDSCROLL.
        if (alive()) {
            Notify(hwnd, vertical, id, bar->pos, SB_ENDSCROLL);
        }
    }
    if (quit) {
        // Posted again with its own parameters, so that the message loop outside the tracking ends
        // as well.
        WinPostQueueMsg(NULLHANDLE, WM_QUIT, q.mp1, q.mp2);
    }
}

// A result of TRUE from WM_CREATE stops the window's creation and FALSE lets it go on.
MRESULT Create(HWND hwnd, MPARAM mp1) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr) {
        return MRFROMLONG(TRUE);
    }
    auto state = std::make_unique<ScrollbarState>();
    auto *data = static_cast<PSBCDATA>(PVOIDFROMMP(mp1));
    // The creation data is optional; without it, or with a block that is too short, the bar keeps
    // its range of 0 to 100. The range is set before the position because Clamp reads it.
    if (data != nullptr && data->cb >= sizeof(SBCDATA)) {
        Bar &bar = *state->bar;
        bar.first = data->posFirst;
        bar.last = data->posLast;
        bar.pos = Clamp(bar, data->posThumb);
        bar.visible = data->cVisible;
        bar.total = data->cTotal;
    }
    window->control = std::move(state);
    return MRFROMLONG(FALSE);
}

} // namespace

namespace host {
namespace pm {

MRESULT EXPENTRY ScrollbarWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE) {
        return Create(hwnd, mp1);
    }
    std::shared_ptr<Bar> bar = BarOf(hwnd);
    if (bar == nullptr) {
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    switch (msg) {
    case WM_PAINT:
        return ctl::PaintWith(hwnd, [hwnd, &bar](HPS hps) { Paint(hwnd, hps, *bar); });
    case WM_ENABLE:
    case WM_SIZE:
        return ctl::DefAndRepaint(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
    // The second of two quick presses arrives as a double click. Treating it as a press keeps fast
    // clicking on an arrow from losing every other step.
    case WM_BUTTON1DBLCLK:
        Track(hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1)));
        return MRFROMLONG(TRUE);
    case SBM_SETSCROLLBAR:
        bar->first = static_cast<SHORT>(SHORT1FROMMP(mp2));
        bar->last = static_cast<SHORT>(SHORT2FROMMP(mp2));
        bar->pos = Clamp(*bar, static_cast<SHORT>(SHORT1FROMMP(mp1)));
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    case SBM_SETPOS:
        // During a drag this changes pos but not the thumb shown, which follows trackPos; the
        // release then overwrites pos with trackPos.
        bar->pos = Clamp(*bar, static_cast<SHORT>(SHORT1FROMMP(mp1)));
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    case SBM_QUERYPOS:
        return MRFROMSHORT(bar->pos);
    case SBM_QUERYRANGE:
        return MRFROM2SHORT(bar->first, bar->last);
    case SBM_SETTHUMBSIZE:
        bar->visible = static_cast<SHORT>(SHORT1FROMMP(mp1));
        bar->total = static_cast<SHORT>(SHORT2FROMMP(mp1));
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace pm
} // namespace host
