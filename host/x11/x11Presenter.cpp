// The X11 presenter's connection and thread: it opens the display when one is to be used, runs
// one thread that waits for X events and for drawing to show, and answers the window layer's
// hooks and the test interface's HostPmPresenterSync.
#include "x11State.h"

#include "os2pmtest.h"

#include "../pm/pmModal.h"
#include "../pm/pmPresent.h"
#include "../pm/pmState.h"
#include "../pm/pmWindow.h"

#include <xcb/shm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace host {
namespace x11 {

namespace {

// The visual the surfaces' 0x00RRGGBB pels go to without conversion.
bool FitsSurfaces(const xcb_setup_t *setup, xcb_screen_t *screen, uint8_t *depthOut) {
    // The uploads copy surface pels into requests or shared memory as they lie in memory, with no
    // byte swapping, so a server that wants the other byte order is refused.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            // The presenter's windows are made with the root visual, so that one alone decides;
            // the answer for it is final, whether it fits or not.
            if (v.data->visual_id != screen->root_visual) {
                continue;
            }
            *depthOut = d.data->depth;
            return (d.data->depth == 24 || d.data->depth == 32) &&
                   v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000 &&
                   v.data->green_mask == 0xFF00 && v.data->blue_mask == 0xFF;
        }
    }
    return false;
}

// A depth of 24 does not say how pels are stored: a server may pack them in 3 bytes or pad them to
// 4. Uploads send 4 bytes a pel, so a format of 32 bits is required; a depth the server lists no
// format for gives false.
bool FormatIs32(const xcb_setup_t *setup, uint8_t depth) {
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == depth) {
            return f.data->bits_per_pixel == 32;
        }
    }
    return false;
}

// Ends the process with _exit because Round calls this while it holds the work mutex: exit would
// run AtExit, which locks the same mutex and would hang. _exit does not flush stdio, hence the
// fflush.
[[noreturn]] void Lost() {
    const char *name = getenv("DISPLAY");
    fprintf(stderr, "PM: the connection to the X display \"%s\" was lost\n", name != nullptr ? name : "");
    fflush(stderr);
    _exit(1);
}

// Empties the wake pipe, so that many wakes cost one round. The read end is non-blocking, so the
// loop ends when nothing is left; on a blocking pipe it would hang here.
void Drain(int fd) {
    char buf[64];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

// Runs the pending work for one wake: events, windows, uploads, and the syncs asked for; true
// when events wait already, so that the thread must not block before the next round.
bool Round() {
    Presenter &p = P();
    std::lock_guard<std::mutex> work(p.work);
    if (p.stopping) {
        for (;;) {
            pause(); // the process is exiting
        }
    }
    HandleEvents();
    uint64_t target;
    {
        // The number of syncs asked for is taken before the windows are brought up to date. A sync
        // asked for later in the round gets a higher number and is left for the next round, which
        // its own wake brings about.
        std::lock_guard<std::mutex> guard(p.lock);
        target = p.asked;
    }
    // The flag is cleared before the work, not after it: drawing that finishes during the upload
    // sets it again and is not lost.
    bool flush = p.flushAsked.exchange(false);
    if (flush || target > p.completed) {
        SyncWindows();
        Upload();
    }
    // PM counts y from the bottom of the screen and X from the top: on a screen 768 high, PM row 0
    // becomes X row 767.
    if (p.warpAsked.exchange(false)) {
        xcb_warp_pointer(p.c, XCB_NONE, p.screen->root, 0, 0, 0, 0, static_cast<int16_t>(p.warpX),
                         static_cast<int16_t>(p.screenCy - 1 - p.warpY));
    }
    if (p.bellAsked.exchange(false)) {
        xcb_bell(p.c, 0);
    }
    ApplyCursor();
    ClipboardRound();
    if (target > p.completed) {
        // Everything sent before this answer is on the server, and every event it made for us
        // before it has arrived.
        free(xcb_get_input_focus_reply(p.c, xcb_get_input_focus(p.c), nullptr));
        HandleEvents();
        {
            std::lock_guard<std::mutex> guard(p.lock);
            // One round can answer several callers: with asked at 5 and completed at 3, this sets
            // 5, and the waiters with tickets 4 and 5 both go on.
            p.completed = target;
        }
        p.done.notify_all();
    }
    xcb_flush(p.c);
    if (xcb_connection_has_error(p.c)) {
        Lost();
    }
    // The replies this round waited for (uploads through MIT-SHM, a new window's shared memory,
    // the clipboard) read the events that came before them off the socket into the
    // connection's queue, where poll does not see them.
    if (p.pushedBack == nullptr) {
        // The event taken off the queue is kept in pushedBack, since it cannot be put back into
        // the connection. An event already held there is not overwritten, as it would be lost.
        p.pushedBack = xcb_poll_for_queued_event(p.c);
    }
    return p.pushedBack != nullptr;
}

void Run() {
    Presenter &p = P();
    pollfd fds[2] = {{xcb_get_file_descriptor(p.c), POLLIN, 0}, {p.wakeRead, POLLIN, 0}};
    for (;;) {
        if (Round()) {
            continue;
        }
        fds[0].revents = fds[1].revents = 0;
        int clip = ClipboardTimeout(), blink = CursorTimeout();
        // A negative timeout means no limit, so the smaller value counts only when both are set:
        // -1 and 125 give 125, 500 and -1 give 500, and -1 twice blocks until an event or a wake.
        int n = poll(fds, 2, clip < 0 ? blink : blink < 0 ? clip : std::min(clip, blink));
        if (n == 0 && blink >= 0) {
            p.flushAsked.store(true); // a text cursor's blink phase may have changed
        }
        if (n < 0 && errno != EINTR) {
            Lost();
        }
        if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
            Lost();
        }
        // The pipe is emptied before the next Round reads the flags. A request that comes after
        // the drain leaves a new byte, so poll returns at once for it.
        if ((fds[1].revents & POLLIN) != 0) {
            Drain(p.wakeRead);
        }
    }
}

// Taking the work mutex waits for a running round to end and, as it is not released, keeps the
// next one from starting.
void AtExit() {
    Presenter &p = P();
    // The window and drawing layers go away after this; the presenter thread stops touching them.
    p.work.lock();
    p.stopping = true;
}

bool Open() {
    const char *display = getenv("DISPLAY");
    if (display == nullptr || *display == '\0' || getenv("OS2PM_HEADLESS") != nullptr) {
        return false;
    }
    Presenter &p = P();
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(display, &screenNumber);
    if (c == nullptr || xcb_connection_has_error(c)) {
        fprintf(stderr, "PM: cannot open the X display \"%s\"; running without a display\n", display);
        if (c != nullptr) {
            xcb_disconnect(c);
        }
        return false;
    }
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // The connection gives the number of the default screen, but the setup lists screens only
    // through an iterator, so it is stepped that many times. Running off the end leaves rem at 0,
    // which is tested next.
    for (int i = 0; i < screenNumber && it.rem; i++) {
        xcb_screen_next(&it);
    }
    uint8_t depth = 0;
    // The order of the tests matters: the screen must exist before it is looked at, and
    // FitsSurfaces fills in the depth that FormatIs32 needs.
    if (it.rem == 0 || !FitsSurfaces(setup, it.data, &depth) || !FormatIs32(setup, depth)) {
        fprintf(stderr, "PM: the X display \"%s\" is not TrueColor of depth 24 or 32; running without a display\n",
                display);
        xcb_disconnect(c);
        return false;
    }
    int pipeFds[2];
    // Non-blocking on both ends: Drain relies on it to stop, and Wake to return when the pipe is
    // full.
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        xcb_disconnect(c);
        return false;
    }
    p.c = c;
    p.screen = it.data;
    p.visual = it.data->root_visual;
    p.depth = depth;
    p.wakeRead = pipeFds[0];
    p.wakeWrite = pipeFds[1];
    p.screenCx = it.data->width_in_pixels;
    p.screenCy = it.data->height_in_pixels;
    // The server gives the limit in units of 4 bytes: 65535 units are 262140 bytes. Put cuts its
    // bands by it.
    p.maxRequestBytes = xcb_get_maximum_request_length(c) * 4;
    p.keys = xcb_key_symbols_alloc(c);
    p.codePage = ProcessCodePage();
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_shm_id);
    // The extension data belongs to the connection and is not freed, unlike the version reply.
    // Even with MIT-SHM present, FitShown may turn shm off when an attach fails.
    if (ext != nullptr && ext->present) {
        xcb_shm_query_version_reply_t *v = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
        p.shm = v != nullptr;
        free(v);
    }
    // Atom uses the connection in P(), so these calls must follow the assignment of p.c. Each
    // waits for an answer, which is why they are made once and kept.
    p.wmProtocols = Atom("WM_PROTOCOLS");
    p.wmDelete = Atom("WM_DELETE_WINDOW");
    p.netWmName = Atom("_NET_WM_NAME");
    p.utf8String = Atom("UTF8_STRING");
    p.motifHints = Atom("_MOTIF_WM_HINTS");
    p.netWmState = Atom("_NET_WM_STATE");
    p.netSkipTaskbar = Atom("_NET_WM_STATE_SKIP_TASKBAR");
    p.clipboard = Atom("CLIPBOARD");
    p.targets = Atom("TARGETS");
    p.incr = Atom("INCR");
    p.property = Atom("OS2PM_SELECTION");
    ClipboardStart();
    atexit(AtExit);
    pm::presenting.store(true);
    pm::SetPresenterActive(true); // modal loops and dialogs wait for the user's input
    // Started last, so that the thread finds the connection, the atoms and the pipe filled in
    // without taking a lock. It is detached and runs until the process ends.
    std::thread(Run).detach();
    return true;
}

} // namespace

// Poll needs a limit only while text cursors were shown within the last three blink periods. At a
// rate of 500 ms, that is 1500 ms, and poll waits 125 ms, a quarter period; the floor of 10 ms
// keeps a very short rate from spinning the thread.
int CursorTimeout() {
    LONG rate = WinQuerySysValue(HWND_DESKTOP, SV_CURSORRATE);
    auto since = std::chrono::steady_clock::now() - P().cursorsSeen;
    if (rate <= 0 || since > std::chrono::milliseconds(3 * rate)) {
        return -1;
    }
    return static_cast<int>(std::max<LONG>(rate / 4, 10));
}

// Made on first use and never deleted: the detached thread still uses its mutexes while static
// objects are destroyed at exit.
Presenter &P() {
    static auto *presenter = new Presenter();
    return *presenter;
}

// Interns the name, creating the atom if the server lacks it, and waits for the answer. A failed
// request gives XCB_ATOM_NONE.
xcb_atom_t Atom(const char *name) {
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
        P().c, xcb_intern_atom(P().c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    xcb_atom_t atom = r != nullptr ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(r);
    return atom;
}

void Wake() {
    char b = 1;
    ssize_t n = write(P().wakeWrite, &b, 1);
    (void)n; // a full pipe already wakes the thread
}

void PostAction(HMQ hmq, std::function<void()> fn) {
    Presenter &p = P();
    {
        // The action is stored before the queue is woken, so the woken thread finds it. The two
        // locks are taken one after the other, never nested.
        std::lock_guard<std::mutex> guard(p.lock);
        p.actions[hmq].push_back(std::move(fn));
    }
    if (std::shared_ptr<pm::MsgQueue> q = pm::FindQueue(hmq)) {
        std::lock_guard<std::mutex> guard(q->lock);
        // The count changes under the queue's lock, so that a thread about to wait on it can tell
        // that something happened.
        q->changes++;
        q->wake.notify_all();
    }
}

bool Running() { return pm::Presenting(); }

uint32_t WindowOf(HWND topLevel) {
    Presenter &p = P();
    std::lock_guard<std::mutex> guard(p.lock);
    auto it = p.windows.find(topLevel);
    return it != p.windows.end() && it->second.mapped ? it->second.id : 0;
}

bool UsingShm() { return P().shm && !P().shmOff; }
void DisableShm(bool off) {
    // Taking work keeps the switch from changing in the middle of a round; the next Upload sees
    // the difference and refits each shown window's memory.
    std::lock_guard<std::mutex> work(P().work);
    P().shmOff = off;
}

namespace {

void RunActions(HMQ hmq) {
    Presenter &p = P();
    std::vector<std::function<void()>> todo;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        auto it = p.actions.find(hmq);
        if (it == p.actions.end()) {
            return;
        }
        // The actions are moved out under the lock and run without it, since one may call
        // PostAction, which takes the same lock. What is added meanwhile waits for the next call.
        todo.swap(it->second);
        p.actions.erase(it);
    }
    for (auto &fn : todo) {
        fn();
    }
}

} // namespace

bool PresenterStart(LONG *cx, LONG *cy) {
    static std::once_flag once;
    static bool running = false;
    // The display is tried once per process; later calls return the first outcome. On failure cx
    // and cy are left as they were.
    std::call_once(once, [] { running = x11::Open(); });
    if (running) {
        *cx = x11::P().screenCx;
        *cy = x11::P().screenCy;
    }
    return running;
}

void PresenterBeforeWait(HMQ hmq) {
    x11::RunActions(hmq);
    // A flag that is already set means that a wake is under way, so repeated waits do not fill the
    // pipe.
    if (!x11::P().flushAsked.exchange(true)) {
        x11::Wake();
    }
}

void PresenterWarpPointer(LONG x, LONG y) {
    x11::Presenter &p = x11::P();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.warpX = x;
        p.warpY = y;
    }
    p.warpAsked.store(true);
    x11::Wake();
}

void PresenterBell() {
    x11::P().bellAsked.store(true);
    x11::Wake();
}

void PresenterPointerChanged(HPOINTER hptr, bool shown) {
    x11::Presenter &p = x11::P();
    // The top bit marks a hidden pointer, so one atomic holds both facts: pointer 5 hidden is
    // 0x80000005.
    uint32_t asked = static_cast<uint32_t>(hptr & 0x7FFFFFFF) | (shown ? 0 : 0x80000000u);
    // The change count is tested too because cursorAsked starts at 0: a first call for pointer 0,
    // shown, would otherwise look like a repeat.
    if (p.cursorAsked.exchange(asked) == asked && p.cursorChanges.load() != 0) {
        return; // the same pointer again (every mouse move sets it)
    }
    p.cursorChanges++;
    x11::Wake();
}

void PresenterSync() {
    if (!host::pm::Presenting()) {
        return;
    }
    host::x11::Presenter &p = host::x11::P();
    host::pm::Anchor *anchor = host::pm::CurrentAnchor();
    HMQ hmq = anchor != nullptr && anchor->queue ? anchor->queue->hmq : NULLHANDLE;
    // Work already queued for this thread runs before the round is asked for, so that its effects
    // are in what the round shows. The second call below runs what the round itself posted.
    host::x11::RunActions(hmq);
    {
        std::unique_lock<std::mutex> guard(p.lock);
        uint64_t ticket = ++p.asked;
        guard.unlock();
        host::x11::Wake();
        guard.lock();
        // The wait is bounded at ten seconds, so a stuck presenter delays the caller but does not
        // hang it.
        p.done.wait_for(guard, std::chrono::seconds(10), [&] { return p.completed >= ticket; });
    }
    host::x11::RunActions(hmq);
}

} // namespace x11
} // namespace host

extern "C" __attribute__((visibility("default"))) const host::pm::PresenterCalls *
HostX11PresenterCalls(void) {
    using namespace host::x11;
    // The entries are matched by position, so their order must follow the members of
    // PresenterCalls.
    static const host::pm::PresenterCalls calls = {
        PresenterStart,       PresenterBeforeWait,   PresenterWarpPointer,      PresenterBell,
        PresenterPointerChanged, PresenterClipboardSet, PresenterClipboardForeign, PresenterSync,
    };
    return &calls;
}
