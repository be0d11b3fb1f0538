// Text cursors: one per message queue, blinking at the cursor rate of the layer's clock, and
// the shown ones as the compositor puts them over the pels (never into a surface).
#include "os2pmsvc.h"
#include "pmState.h"
#include "pmVisRegion.h"
#include "pmWindow.h"

#include <map>
#include <mutex>

namespace {

struct Cursor {
    CURSORINFO info{};
    // Tells a caller's clip from the window-sized one WinCreateCursor fills in for queries;
    // ShownCursors applies only the former.
    bool clipGiven = false;
    // Starting at 1 keeps a new cursor hidden until WinShowCursor is called with TRUE.
    int hides = 1;          // shown when 0
    long long since = 0;    // the blink phase starts here
};

std::mutex cursorLock;
// Callers hold cursorLock while they use the map. It is never deleted, so it stays usable while
// static objects are destroyed at exit.
std::map<HMQ, Cursor> &Cursors() {
    static auto *cursors = new std::map<HMQ, Cursor>();
    return *cursors;
}

// The queue of the calling thread, NULLHANDLE when it has none.
HMQ CallerQueue() {
    host::pm::Anchor *anchor = host::pm::CurrentAnchor();
    return anchor != nullptr && anchor->queue ? anchor->queue->hmq : NULLHANDLE;
}

} // namespace

namespace host {
namespace pm {

void ForgetCursor(HMQ hmq) {
    std::lock_guard<std::mutex> guard(cursorLock);
    Cursors().erase(hmq);
}

std::vector<ShownCursor> ShownCursors() {
    std::vector<Cursor> all;
    {
        // The cursors are copied under the lock and looked at after it is released, so the window
        // and region calls below run without holding it.
        std::lock_guard<std::mutex> guard(cursorLock);
        for (const auto &c : Cursors()) {
            all.push_back(c.second);
        }
    }
    long long now = NowMillis();
    LONG rate = WinQuerySysValue(HWND_DESKTOP, SV_CURSORRATE);
    std::vector<ShownCursor> shown;
    for (const Cursor &c : all) {
        // Phases alternate from since: at a rate of 500 the cursor is on for 0 to 499 ms, off for
        // 500 to 999, then on again. A rate of zero or less means no blinking, and the test also
        // avoids dividing by zero.
        if (c.hides != 0 || (rate > 0 && ((now - c.since) / rate) % 2 != 0) || !IsShowing(c.info.hwnd)) {
            continue;
        }
        POINTL origin;
        if (!WindowSurfaceOrigin(c.info.hwnd, &origin)) {
            continue;
        }
        RECTL clip = c.info.rclClip;
        Region area;
        area.Add(RECTL{c.info.x, c.info.y, c.info.x + c.info.cx, c.info.y + c.info.cy});
        // The clip is in window coordinates, so it must be applied before the offset; the visible
        // region is intersected after it, in surface coordinates.
        if (c.clipGiven) {
            area.Intersect(clip);
        }
        area.Offset(origin.x, origin.y);
        area.Intersect(VisibleRegion(c.info.hwnd));
        if (area.Rects().empty()) {
            continue;
        }
        ShownCursor s;
        s.topLevel = TopLevelOf(c.info.hwnd);
        // Unlike area, this rectangle isn't clipped. CursorCovers measures the frame from it, so a
        // clipped cursor gets no false edge along the cut.
        s.rect = RECTL{c.info.x + origin.x, c.info.y + origin.y, c.info.x + origin.x + c.info.cx,
                       c.info.y + origin.y + c.info.cy};
        s.fs = c.info.fs;
        s.area = area;
        shown.push_back(s);
    }
    return shown;
}

bool CursorCovers(const ShownCursor &cursor, LONG x, LONG y) {
    if (!cursor.area.Contains(x, y)) {
        return false;
    }
    if ((cursor.fs & CURSOR_FRAME) != 0) {
        LONG bx = WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER), by = WinQuerySysValue(HWND_DESKTOP, SV_CYBORDER);
        // Right and top are exclusive: with a border of 1, a cursor from x 10 to 20 has its side
        // edges at 10 and 19.
        bool edge = x < cursor.rect.xLeft + bx || x >= cursor.rect.xRight - bx || y < cursor.rect.yBottom + by ||
                    y >= cursor.rect.yTop - by;
        if (!edge) {
            return false;
        }
    }
    // Halftone keeps the pels whose x + y is even, a checkerboard: (4,4) is covered, (5,4) is not.
    return (cursor.fs & CURSOR_HALFTONE) == 0 || ((x + y) & 1) == 0;
}

} // namespace pm
} // namespace host

extern "C" {

// A queue has one cursor, so making another replaces it, whichever window it was for. Without a
// queue or a known window nothing is stored, so no entry ever has a null queue as its key.
BOOL WinCreateCursor(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy, ULONG fs, PRECTL prclClip) {
    HMQ hmq = CallerQueue();
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (hmq == NULLHANDLE || window == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(cursorLock);
    auto &cursors = Cursors();
    // CURSOR_SETPOS only moves the existing cursor, and only if it belongs to this window. Size,
    // clip and hide count stay; the blink phase restarts, so a shown cursor is visible right after
    // the move.
    if ((fs & CURSOR_SETPOS) != 0) {
        auto it = cursors.find(hmq);
        if (it == cursors.end() || it->second.info.hwnd != window->hwnd) {
            return FALSE;
        }
        it->second.info.x = x;
        it->second.info.y = y;
        it->second.since = host::pm::NowMillis();
        return TRUE;
    }
    Cursor c;
    c.info.hwnd = window->hwnd;
    c.info.x = x;
    c.info.y = y;
    // A width or height of zero or less becomes the system border size, so the cursor isn't empty.
    c.info.cx = cx > 0 ? cx : WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
    c.info.cy = cy > 0 ? cy : WinQuerySysValue(HWND_DESKTOP, SV_CYBORDER);
    c.info.fs = fs & (CURSOR_HALFTONE | CURSOR_FRAME | CURSOR_FLASH);
    if (prclClip != nullptr) {
        c.info.rclClip = *prclClip;
        c.clipGiven = true;
    } else {
        c.info.rclClip = RECTL{0, 0, window->cx, window->cy};
    }
    c.since = host::pm::NowMillis();
    // The fresh entry also resets the hide count to 1, so a cursor that was shown must be shown
    // again after being remade.
    cursors[hmq] = c;
    return TRUE;
}

// Hides are counted: after two hides of a shown cursor, two shows are needed. Extra shows stop at
// 0 and aren't saved up against later hides. Only the step to 0 restarts the blink, and the answer
// is TRUE even if the cursor is still hidden.
BOOL WinShowCursor(HWND hwnd, BOOL fShow) {
    HMQ hmq = CallerQueue();
    std::lock_guard<std::mutex> guard(cursorLock);
    auto it = Cursors().find(hmq);
    if (it == Cursors().end() || it->second.info.hwnd != host::pm::RealHandle(hwnd)) {
        return FALSE;
    }
    Cursor &c = it->second;
    if (fShow) {
        if (c.hides > 0 && --c.hides == 0) {
            c.since = host::pm::NowMillis();
        }
    } else {
        ++c.hides;
    }
    return TRUE;
}

// Only the calling queue's own cursor can be removed, and only by naming its window; otherwise it
// stays and the answer is FALSE.
BOOL WinDestroyCursor(HWND hwnd) {
    HMQ hmq = CallerQueue();
    std::lock_guard<std::mutex> guard(cursorLock);
    auto it = Cursors().find(hmq);
    if (it == Cursors().end() || it->second.info.hwnd != host::pm::RealHandle(hwnd)) {
        return FALSE;
    }
    Cursors().erase(it);
    return TRUE;
}

BOOL WinQueryCursorInfo(HWND hwndDesktop, PCURSORINFO pCursorInfo) {
    (void)hwndDesktop;
    HMQ hmq = CallerQueue();
    std::lock_guard<std::mutex> guard(cursorLock);
    auto it = Cursors().find(hmq);
    if (it == Cursors().end() || pCursorInfo == nullptr) {
        return FALSE;
    }
    if (host::pm::FindWindow(it->second.info.hwnd) == nullptr) {
        Cursors().erase(it); // its window is gone
        return FALSE;
    }
    *pCursorInfo = it->second.info;
    return TRUE;
}

} // extern "C"
