// The presenter's X windows: one per showing top-level window, placed, stacked and named as
// the window layer has it, and the upload of what changed in each surface by put_image (through
// MIT-SHM when the server has it).
#include "x11State.h"

#include "../gpi/gpiSurface.h"
#include "../pm/pmVisRegion.h"
#include "../pm/pmWindow.h"

#include "os2pmsvc.h"

#include <xcb/shm.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace host {
namespace x11 {

namespace {

// Besides input, this asks for exposures and for structure changes; the latter bring the MapNotify
// that SyncWindows needs before it may set the focus.
constexpr uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                                XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                                XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

// A copy of what one round needs to know of a top-level window. The strings are copied under the
// tree lock, so that SyncWindows can send requests without holding it.
struct TopInfo {
    HWND hwnd;
    Geometry g;
    bool override;
    HWND owner;
    std::string title;
    std::string className;
    bool skipTaskbar;
};

// What the presenter shows of a top-level window; false when it is not showing.
bool Describe(HWND hwnd, TopInfo *out) {
    RECTL r;
    if (!pm::IsShowing(hwnd) || !pm::WindowScreenRect(hwnd, &r)) {
        return false;
    }
    out->hwnd = hwnd;
    out->g.x = r.xLeft;
    // The top edge counted from the bottom becomes a distance from the top: on a screen 768 high,
    // yTop 700 gives y 68.
    out->g.y = static_cast<int32_t>(P().screenCy - r.yTop);
    // X refuses a window of width or height 0, so an empty PM window still gets one pel.
    out->g.w = std::max<int32_t>(1, r.xRight - r.xLeft);
    out->g.h = std::max<int32_t>(1, r.yTop - r.yBottom);
    constexpr ULONG kDecorations = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON |
                                   FCF_SIZEBORDER | FCF_DLGBORDER | FCF_BORDER;
    // Under the tree lock a window found is not destroyed meanwhile (its title is written under
    // the lock too).
    std::lock_guard<std::recursive_mutex> guard(pm::TreeLock());
    pm::Window *w = pm::FindLocked(hwnd);
    // The window was showing before the lock was taken and may have been destroyed since, so it is
    // looked up again.
    if (w == nullptr) {
        return false;
    }
    out->title = w->text;
    out->owner = w->owner;
    out->className = w->className;
    // Class "#4", and class "#1" without any of the decoration flags, bypass the window manager,
    // which then neither places nor stacks them. Other windows stay managed.
    out->override = w->className == "#4" ||
                    (w->className == "#1" && (pm::FrameCreateFlags(hwnd) & kDecorations) == 0);
    out->skipTaskbar = w->owner != NULLHANDLE;
    return true;
}

// An invisible task-list entry keeps the window off the desktop's task bar too.
bool InvisibleEntry(HWND hwnd) {
    SWCNTRL entry{};
    HSWITCH sw = WinQuerySwitchHandle(hwnd, 0);
    // A window without a switch entry, or whose entry cannot be read, counts as visible.
    return sw != NULLHANDLE && WinQuerySwitchEntry(sw, &entry) == 0 && entry.uchVisibility == SWL_INVISIBLE;
}

std::string Utf8Title(const std::string &text) {
    // The conversion drops the CR of each CR LF first, so a line break in a title turns into one
    // space, not two.
    std::string utf8 = ClipboardTextToUtf8(text, P().codePage);
    std::replace(utf8.begin(), utf8.end(), '\n', ' ');
    return utf8;
}

std::string Latin1Title(const std::string &utf8) {
    // WM_NAME as STRING: Latin-1, other characters as '?'.
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        uint32_t code = b;
        size_t len = 1;
        // A two-byte sequence is decoded, as it may fall within Latin-1: C3 A9 gives 0xE9 and is
        // kept, C4 80 gives 0x100 and becomes '?'.
        if (b >= 0xC0 && b < 0xE0 && i + 1 < utf8.size()) {
            code = ((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            len = 2;
        } else if (b >= 0xE0) {
            // Longer sequences lie outside Latin-1 and give a single '?' each. The step may pass
            // the end of a cut-off sequence, which just ends the loop.
            len = b < 0xF0 ? 3 : 4;
            code = '?';
        }
        out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
        i += len;
    }
    return out;
}

void SetTitle(XWin &xw, const std::string &title) {
    Presenter &p = P();
    std::string utf8 = Utf8Title(title);
    std::string latin = Latin1Title(utf8);
    xcb_change_property(p.c, XCB_PROP_MODE_REPLACE, xw.id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(latin.size()), latin.data());
    xcb_change_property(p.c, XCB_PROP_MODE_REPLACE, xw.id, p.netWmName, p.utf8String, 8,
                        static_cast<uint32_t>(utf8.size()), utf8.data());
    // The PM text is kept, not the converted one, because SyncWindows compares it with the
    // window's text to see whether the title changed.
    xw.title = title;
}

std::string ProgramName() {
    char path[4096];
    // readlink does not end the text with a NUL, so one byte is left free for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "os2pm";
    }
    path[n] = '\0';
    const char *base = strrchr(path, '/');
    return base != nullptr ? base + 1 : path;
}

// Makes the X window and its properties but does not map it; SyncWindows maps it once owner and
// task bar state are set, too.
void Create(XWin &xw, const TopInfo &info) {
    Presenter &p = P();
    xw.hwnd = info.hwnd;
    xw.id = xcb_generate_id(p.c);
    xw.override = info.override;
    // The values must stand in the order of their mask bits, lowest first. Without a background,
    // the server does not paint the window before the first upload, which avoids a flash.
    uint32_t values[4] = {XCB_BACK_PIXMAP_NONE, 0, info.override ? 1u : 0u, kEventMask};
    xcb_create_window(p.c, XCB_COPY_FROM_PARENT, xw.id, p.screen->root, static_cast<int16_t>(info.g.x),
                      static_cast<int16_t>(info.g.y), static_cast<uint16_t>(info.g.w),
                      static_cast<uint16_t>(info.g.h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, p.visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    xw.geometry = info.g;
    if (xcb_cursor_t cursor = CurrentCursor()) {
        xcb_change_window_attributes(p.c, xw.id, XCB_CW_CURSOR, &cursor);
    }
    SetTitle(xw, info.title);
    std::string name = ProgramName();
    std::string cls = name;
    if (!cls.empty()) {
        cls[0] = static_cast<char>(toupper(static_cast<unsigned char>(cls[0])));
    }
    // WM_CLASS holds two strings, each ended by a NUL: a program "demo" gives "demo", NUL, "Demo",
    // NUL, 10 bytes. The NULs are appended as characters, so the string keeps them and size()
    // counts them.
    std::string wmClass = name + '\0' + cls + '\0';
    xcb_change_property(p.c, XCB_PROP_MODE_REPLACE, xw.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(wmClass.size()), wmClass.data());
    xcb_change_property(p.c, XCB_PROP_MODE_REPLACE, xw.id, p.wmProtocols, XCB_ATOM_ATOM, 32, 1, &p.wmDelete);
    // Managed but undecorated: the host draws title bar and borders itself.
    uint32_t motif[5] = {2, 0, 0, 0, 0};
    xcb_change_property(p.c, XCB_PROP_MODE_REPLACE, xw.id, p.motifHints, p.motifHints, 32, 5, motif);
    xcb_size_hints_t hints{};
    // The 1 marks position and size as chosen by the user, which asks window managers to keep them
    // rather than place the window themselves.
    xcb_icccm_size_hints_set_position(&hints, 1, info.g.x, info.g.y);
    xcb_icccm_size_hints_set_size(&hints, 1, info.g.w, info.g.h);
    xcb_icccm_set_wm_normal_hints(p.c, xw.id, &hints);
    {
        // byId is guarded by the lock, which this function takes itself; its caller must not hold
        // it.
        std::lock_guard<std::mutex> guard(p.lock);
        p.byId[xw.id] = info.hwnd;
    }
}

void SetOwner(XWin &xw, HWND owner) {
    Presenter &p = P();
    xw.owner = owner;
    // The PM owner can be a window inside a frame, while X needs a top-level window, so the
    // owner's top-level is looked up. Where that has no X window, or is this very window, the
    // property is removed.
    HWND top = owner != NULLHANDLE ? pm::TopLevelOf(owner) : NULLHANDLE;
    auto it = top != NULLHANDLE ? p.windows.find(top) : p.windows.end();
    if (it != p.windows.end() && it->second.id != xw.id) {
        xcb_window_t w = it->second.id;
        xcb_change_property(p.c, XCB_PROP_MODE_REPLACE, xw.id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &w);
    } else {
        xcb_delete_property(p.c, xw.id, XCB_ATOM_WM_TRANSIENT_FOR);
    }
}

void Configure(XWin &xw, const Geometry &g) {
    Presenter &p = P();
    uint32_t values[4] = {static_cast<uint32_t>(g.x), static_cast<uint32_t>(g.y), static_cast<uint32_t>(g.w),
                          static_cast<uint32_t>(g.h)};
    xcb_configure_window(p.c, xw.id,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    // Recorded at once, without waiting for the server, so that the next round does not send the
    // same change again.
    xw.geometry = g;
    xw.asked.push_back(g);
    // The list is bounded at 32 entries in case the answers do not come; the oldest is dropped
    // first.
    if (xw.asked.size() > 32) {
        xw.asked.pop_front();
    }
    // Override-redirect windows are not managed, so the hints for the window manager are updated
    // for the others alone.
    if (!xw.override) {
        xcb_size_hints_t hints{};
        xcb_icccm_size_hints_set_position(&hints, 1, g.x, g.y);
        xcb_icccm_size_hints_set_size(&hints, 1, g.w, g.h);
        xcb_icccm_set_wm_normal_hints(p.c, xw.id, &hints);
    }
}

// Memory for the pels of a window of the given size, shared with the server when it can be.
void FitShown(Shown &s, int32_t w, int32_t h) {
    Presenter &p = P();
    size_t need = static_cast<size_t>(w) * static_cast<size_t>(h);
    bool wantShm = p.shm && !p.shmOff;
    // Memory is kept when it is large enough and of the wanted kind: going from 800 x 600 (480000
    // pels) to 640 x 480 (307200) only changes the sizes. Turning shared memory on or off forces
    // new memory, even at the same size.
    if (need <= s.capacity && (s.seg != 0) == wantShm) {
        s.width = w;
        s.height = h;
        return;
    }
    // This leaves px null and capacity 0, which is how the heap fallback below knows whether the
    // shared memory worked.
    DropShown(s);
    if (wantShm && need > 0) {
        int id = shmget(IPC_PRIVATE, need * 4, IPC_CREAT | 0600);
        void *addr = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void *>(-1);
        if (addr != reinterpret_cast<void *>(-1)) {
            uint32_t seg = xcb_generate_id(p.c);
            // The checked request waits for the server's verdict, so the segment is marked for
            // removal only after the server had its chance to attach. Marking it then means that
            // no segment is left behind if the process dies.
            xcb_generic_error_t *err =
                xcb_request_check(p.c, xcb_shm_attach_checked(p.c, seg, static_cast<uint32_t>(id), 0));
            shmctl(id, IPC_RMID, nullptr); // freed once both sides let go of it
            if (err == nullptr) {
                s.px = static_cast<uint32_t *>(addr);
                s.shmId = id;
                s.seg = seg;
                s.capacity = need;
            } else {
                free(err);
                shmdt(addr);
                p.shm = false; // the server cannot reach our memory (another machine)
            }
        } else if (id >= 0) {
            shmctl(id, IPC_RMID, nullptr);
        }
    }
    // Reached without shared memory or when any step of it failed. px points into the heap vector,
    // so that vector must not be resized while px is in use.
    if (s.px == nullptr) {
        s.heap.assign(need, 0);
        s.px = s.heap.data();
        s.capacity = need;
    }
    std::fill(s.px, s.px + need, 0);
    s.width = w;
    s.height = h;
}

// One graphics context, made on first use, serves all windows, which works because they share the
// root's depth.
xcb_gcontext_t Gc() {
    static xcb_gcontext_t gc = 0;
    if (gc == 0) {
        gc = xcb_generate_id(P().c);
        uint32_t noExposures = 0;
        xcb_create_gc(P().c, gc, P().screen->root, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    }
    return gc;
}

// Sends a rectangle of what the window shows to its X window; true when it went by MIT-SHM.
bool Put(XWin &xw, const Rect &r) {
    Presenter &p = P();
    Shown &s = xw.shown;
    // The rectangle is cut to the pels there are: x -5 with width 20 becomes 0 to 15. One that
    // lies outside is skipped, so the code below has at least one row and column.
    int32_t x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    int32_t x1 = std::min(r.x + r.w, s.width), y1 = std::min(r.y + r.h, s.height);
    if (x1 <= x0 || y1 <= y0) {
        return false;
    }
    int32_t w = x1 - x0;
    if (s.seg != 0) {
        // This only queues a request: the server reads the segment later, so the pels must not
        // change until Upload has waited for an answer.
        xcb_shm_put_image(p.c, xw.id, Gc(), static_cast<uint16_t>(s.width), static_cast<uint16_t>(s.height),
                          static_cast<uint16_t>(x0), static_cast<uint16_t>(y0), static_cast<uint16_t>(w),
                          static_cast<uint16_t>(y1 - y0), static_cast<int16_t>(x0), static_cast<int16_t>(y0),
                          p.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, s.seg, 0);
        return true;
    }
    // Bands of whole rows, each within the server's request limit.
    size_t rowBytes = static_cast<size_t>(w) * 4;
    // The 64 bytes leave room for the request's header. With a limit of 262140 and a width of
    // 1000, a row takes 4000 bytes and a band has 65 rows. At least one row is sent each time, or
    // the loop would not advance.
    size_t room = p.maxRequestBytes > 64 ? p.maxRequestBytes - 64 : rowBytes;
    int32_t band = static_cast<int32_t>(std::max<size_t>(1, room / rowBytes));
    std::vector<uint32_t> buf;
    for (int32_t y = y0; y < y1; y += band) {
        int32_t rows = std::min(band, y1 - y);
        buf.resize(static_cast<size_t>(w) * rows);
        for (int32_t k = 0; k < rows; k++) {
            // The request has no row pitch of its own, so the rows are packed together without the
            // pels left and right of the rectangle.
            memcpy(buf.data() + static_cast<size_t>(k) * w, s.px + static_cast<size_t>(y + k) * s.width + x0, rowBytes);
        }
        xcb_put_image(p.c, XCB_IMAGE_FORMAT_Z_PIXMAP, xw.id, Gc(), static_cast<uint16_t>(w),
                      static_cast<uint16_t>(rows), static_cast<int16_t>(x0), static_cast<int16_t>(y), 0, p.depth,
                      static_cast<uint32_t>(buf.size() * 4), reinterpret_cast<const uint8_t *>(buf.data()));
    }
    return false;
}

// The X windows in stacking order (bottom first) that the window layer's order asks for.
void Restack(const std::vector<xcb_window_t> &order) {
    Presenter &p = P();
    // Nothing is sent when the order is the one last set, as this runs with every round that
    // syncs.
    if (order == p.stack) {
        return;
    }
    // Each window goes directly above the one before it: for a, b, c, first b above a, then c
    // above b. The bottom one is the anchor and is not moved.
    for (size_t i = 1; i < order.size(); i++) {
        uint32_t values[2] = {order[i - 1], XCB_STACK_MODE_ABOVE};
        xcb_configure_window(p.c, order[i], XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    // A lone window has no sibling to be placed against, so it is raised to the top.
    if (order.size() == 1) {
        uint32_t mode = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(p.c, order[0], XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    }
    p.stack = order;
}

} // namespace

void DropShown(Shown &s) {
    Presenter &p = P();
    if (s.seg != 0) {
        xcb_shm_detach(p.c, s.seg);
        // The wait must come before shmdt and the reuse of the segment's number: uploads queued
        // earlier may still read from it until the server has handled the detach.
        free(xcb_get_input_focus_reply(p.c, xcb_get_input_focus(p.c), nullptr)); // the server let go
        shmdt(s.px);
    }
    s = Shown();
}

void SyncWindows() {
    Presenter &p = P();
    std::vector<HWND> tops = pm::TopLevelWindows();
    std::vector<TopInfo> showing;
    for (HWND h : tops) {
        TopInfo info;
        if (Describe(h, &info)) {
            showing.push_back(info);
        }
    }
    // Windows that no longer show are unmapped; dead ones go.
    std::vector<HWND> gone;
    for (auto &[hwnd, xw] : p.windows) {
        bool shows = std::any_of(showing.begin(), showing.end(), [&](const TopInfo &t) { return t.hwnd == hwnd; });
        // An unmapped window keeps its X window and pels, so showing it again needs no new one.
        if (!shows && xw.mapped) {
            xcb_unmap_window(p.c, xw.id);
            std::lock_guard<std::mutex> guard(p.lock); // WindowOf reads it
            xw.mapped = false;
        }
        if (!WinIsWindow(NULLHANDLE, hwnd)) {
            // Collected here and erased afterwards, because erasing from the map inside this loop
            // would invalidate its iterator.
            gone.push_back(hwnd);
        }
    }
    for (HWND hwnd : gone) {
        XWin &xw = p.windows[hwnd];
        DropShown(xw.shown);
        xcb_destroy_window(p.c, xw.id);
        std::lock_guard<std::mutex> guard(p.lock);
        // byId goes first: xw refers into p.windows, so its id cannot be read once the entry is
        // erased.
        p.byId.erase(xw.id);
        p.windows.erase(hwnd);
    }
    std::vector<xcb_window_t> order;
    // Walked from the back so that order comes out bottom first, as Restack needs it.
    for (auto it = showing.rbegin(); it != showing.rend(); ++it) {
        const TopInfo &info = *it;
        auto found = p.windows.find(info.hwnd);
        if (found == p.windows.end()) {
            XWin fresh;
            // Made outside the lock, since Create takes p.lock and the mutex is not recursive. The
            // lock is then held for the insertion, because WindowOf searches the map from other
            // threads.
            Create(fresh, info);
            std::lock_guard<std::mutex> guard(p.lock);
            found = p.windows.emplace(info.hwnd, std::move(fresh)).first;
        }
        XWin &xw = found->second;
        if (xw.override != info.override) {
            uint32_t value = info.override ? 1 : 0;
            xcb_change_window_attributes(p.c, xw.id, XCB_CW_OVERRIDE_REDIRECT, &value);
            xw.override = info.override;
        }
        if (!(xw.geometry == info.g)) {
            Configure(xw, info.g);
        }
        if (xw.title != info.title) {
            SetTitle(xw, info.title);
        }
        if (xw.owner != info.owner) {
            SetOwner(xw, info.owner);
        }
        bool skip = info.skipTaskbar || InvisibleEntry(info.hwnd);
        if (skip != xw.skipTaskbar) {
            // Set before mapping, as window managers read it then.
            if (skip) {
                xcb_change_property(p.c, XCB_PROP_MODE_REPLACE, xw.id, p.netWmState, XCB_ATOM_ATOM, 32, 1,
                                    &p.netSkipTaskbar);
            } else {
                xcb_delete_property(p.c, xw.id, p.netWmState);
            }
            xw.skipTaskbar = skip;
        }
        // Mapping comes after all the properties, so that a window manager sees the final title,
        // owner and hints when it first meets the window.
        if (!xw.mapped) {
            std::lock_guard<std::mutex> guard(p.lock);
            xcb_map_window(p.c, xw.id);
            xw.mapped = true;
        }
        order.push_back(xw.id);
    }
    Restack(order);
    // The active PM frame has the keyboard focus of the display.
    HWND active = WinQueryActiveWindow(HWND_DESKTOP);
    if (active != p.lastActive) {
        auto it = p.windows.find(active);
        // X refuses the focus for a window that is not viewable yet. lastActive is left unchanged
        // then, so a later round tries again; an active window without an X window is recorded, as
        // there is nothing to retry.
        if (it != p.windows.end() && it->second.viewable) {
            xcb_set_input_focus(p.c, XCB_INPUT_FOCUS_PARENT, it->second.id, XCB_CURRENT_TIME);
            p.lastActive = active;
        } else if (it == p.windows.end()) {
            p.lastActive = active;
        }
    }
}

namespace {

// The surface's pels with the shown text cursors inverted over them, as captures show them.
void WithCursors(gpi::Pixels &px, const std::vector<pm::ShownCursor> &cursors) {
    for (const pm::ShownCursor &cursor : cursors) {
        for (const RECTL &r : cursor.area.Rects()) {
            // The loops are cut to the surface, with the right and top edges left out, so a cursor
            // partly outside it writes no pel beyond the data.
            for (LONG y = std::max<LONG>(r.yBottom, 0); y < std::min<LONG>(r.yTop, px.height); ++y) {
                for (LONG x = std::max<LONG>(r.xLeft, 0); x < std::min<LONG>(r.xRight, px.width); ++x) {
                    if (pm::CursorCovers(cursor, x, y)) {
                        // Exclusive-or with all ones inverts the pel, which keeps the cursor
                        // visible on light and dark ground.
                        px.Row(y)[x] ^= px.Ones();
                    }
                }
            }
        }
    }
}

} // namespace

void Upload() {
    Presenter &p = P();
    bool shared = false;
    std::vector<pm::ShownCursor> cursors = pm::ShownCursors();
    if (!cursors.empty()) {
        // CursorTimeout measures from this moment, so poll keeps a limit for a while after the
        // last cursor was seen and the hidden phase of a blink is not missed.
        p.cursorsSeen = std::chrono::steady_clock::now();
    }
    for (auto &[hwnd, xw] : p.windows) {
        if (!xw.mapped) {
            continue;
        }
        std::vector<pm::ShownCursor> mine;
        for (const pm::ShownCursor &c : cursors) {
            if (c.topLevel == hwnd) {
                mine.push_back(c);
            }
        }
        std::vector<Rect> damage;
        {
            // The surface lock covers the comparison but not the sending: Put reads the
            // presenter's own copy, so drawing threads do not wait for the server.
            std::lock_guard<std::recursive_mutex> guard(gpi::Lock());
            std::shared_ptr<gpi::Pixels> s = gpi::SurfaceOf(hwnd);
            if (!s || s->width <= 0 || s->height <= 0) {
                // The exposed rectangles are left in place here and are sent in a later round,
                // once there is a surface.
                continue;
            }
            gpi::Pixels withCursors;
            if (!mine.empty()) {
                // The cursors are inverted in a copy; in the surface itself, they would become
                // part of the drawing.
                withCursors = *s;
                WithCursors(withCursors, mine);
                // This pointer has no owner and deletes nothing, so it may point to a local. It is
                // valid only within this block.
                s = std::shared_ptr<gpi::Pixels>(std::shared_ptr<gpi::Pixels>(), &withCursors);
            }
            if (xw.shown.width != s->width || xw.shown.height != s->height || xw.shown.px == nullptr ||
                (xw.shown.seg != 0) != (p.shm && !p.shmOff)) {
                FitShown(xw.shown, static_cast<int32_t>(s->width), static_cast<int32_t>(s->height));
                // New or resized memory says nothing about what the X window shows, so the whole
                // of it is sent, even where the comparison finds no difference.
                xw.exposed.push_back(Rect{0, 0, xw.shown.width, xw.shown.height});
            }
            DiffRows(s->data.data(), xw.shown.px, xw.shown.width, xw.shown.height, damage,
                     p.depth == 32 ? 0xFF000000u : 0);
        }
        for (const Rect &r : xw.exposed) {
            // Exposed parts are sent although their pels did not change, as the server has lost
            // them.
            AddDamage(damage, r);
        }
        xw.exposed.clear();
        for (const Rect &r : damage) {
            // The operator does not short-circuit, so Put runs for each rectangle even after one
            // went through shared memory.
            shared |= Put(xw, r);
        }
    }
    // One answer covers all windows, since the server handles requests in order. Without it, the
    // next DiffRows could change pels the server is still to read. Uploads from the heap carry
    // their own copy and need no wait.
    if (shared) {
        // The server has read the shared pels before they change again.
        free(xcb_get_input_focus_reply(p.c, xcb_get_input_focus(p.c), nullptr));
    }
}

} // namespace x11
} // namespace host
