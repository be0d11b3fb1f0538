// Host-internal state of the X11 presenter: the connection, the X window of each top-level with
// the copy of the pels the server shows, and the work the presenter hands to PM threads.
#ifndef HOST_X11_STATE_H
#define HOST_X11_STATE_H

#include "x11Present.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <string>
#include <map>
#include <mutex>
#include <unordered_map>

namespace host {
namespace x11 {

// Pels as the server shows them, top-down, in memory shared with the server when it can.
struct Shown {
    uint32_t *px = nullptr;
    int32_t width = 0, height = 0;
    size_t capacity = 0; // pels
    std::vector<uint32_t> heap;
    int shmId = -1;
    uint32_t seg = 0; // MIT-SHM segment, 0 for none
};

struct Geometry {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Geometry &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

struct XWin {
    HWND hwnd = NULLHANDLE;
    xcb_window_t id = 0;
    bool override = false;
    bool mapped = false;   // asked to be mapped
    bool viewable = false; // MapNotify seen
    Geometry geometry;     // what the window has (as set by us or by others)
    std::deque<Geometry> asked; // configurations sent, not yet seen back
    std::string title;
    HWND owner = NULLHANDLE;
    bool skipTaskbar = false;
    Shown shown;
    std::vector<Rect> exposed;
};

struct Presenter {
    xcb_connection_t *c = nullptr;
    xcb_screen_t *screen = nullptr;
    xcb_visualid_t visual = 0;
    uint8_t depth = 24;
    xcb_key_symbols_t *keys = nullptr;
    int wakeRead = -1, wakeWrite = -1;
    bool shm = false;
    bool shmOff = false; // the test switch
    uint32_t maxRequestBytes = 0;
    LONG screenCx = 0, screenCy = 0;
    ULONG codePage = 850;

    // Atoms.
    xcb_atom_t wmProtocols = 0, wmDelete = 0, netWmName = 0, utf8String = 0, motifHints = 0,
               netWmState = 0, netSkipTaskbar = 0, clipboard = 0, targets = 0, incr = 0,
               property = 0;

    // Held while the presenter thread works with the window and drawing layers; taken for good
    // when the process exits.
    std::mutex work;
    bool stopping = false;

    // Guards what follows.
    std::mutex lock;
    std::condition_variable done;
    uint64_t asked = 0, completed = 0;
    std::atomic<bool> flushAsked{false};
    std::map<HMQ, std::vector<std::function<void()>>> actions;
    std::map<HWND, XWin> windows; // written by the presenter thread only
    std::unordered_map<xcb_window_t, HWND> byId;

    // Presenter thread only.
    std::vector<xcb_window_t> stack; // bottom first, as last set
    HWND lastActive = NULLHANDLE;
    uint8_t buttons = 0;
    xcb_generic_event_t *pushedBack = nullptr;
    bool pointerOff = true;
    LONG warpX = 0, warpY = 0;
    std::atomic<bool> warpAsked{false};
    std::atomic<bool> bellAsked{false};
    std::atomic<uint32_t> cursorAsked{0}; // HPOINTER + 1 << 31 when hidden; changes counted
    std::atomic<uint32_t> cursorChanges{0};
    uint32_t cursorSeen = 0;
    std::chrono::steady_clock::time_point cursorsSeen; // text cursors were last shown then
};

// How long poll may wait while text cursors blink (-1: no limit).
int CursorTimeout();

Presenter &P();
xcb_atom_t Atom(const char *name);
// Wakes the presenter thread.
void Wake();
// Queues work for the thread of queue hmq and wakes it.
void PostAction(HMQ hmq, std::function<void()> fn);
// Presenter thread: brings the X windows in line with the top-level windows, then uploads
// what changed; handles the events that arrived.
void SyncWindows();
void Upload();
void HandleEvents();
void ApplyCursor();
// The cursor the X windows show (0 until a pointer was set).
xcb_cursor_t CurrentCursor();
// Presenter thread: selection requests and answers of the clipboard bridge, what PM threads
// asked of it, and how long poll may wait before a transfer from another client times out
// (-1: no limit).
void HandleSelectionEvent(xcb_generic_event_t *ev);
void ClipboardRound();
int ClipboardTimeout();
// Makes the window that owns the selection and receives other clients' text.
void ClipboardStart();
// Frees what the X window of a top-level holds.
void DropShown(Shown &s);

// The calls the window layer makes of the presenter (handed over by HostX11PresenterCalls).
bool PresenterStart(LONG *cx, LONG *cy);
void PresenterBeforeWait(HMQ hmq);
void PresenterWarpPointer(LONG x, LONG y);
void PresenterBell();
void PresenterPointerChanged(HPOINTER hptr, bool shown);
void PresenterClipboardSet(bool hasText, const std::string &text);
int PresenterClipboardForeign(std::string *text);
void PresenterSync();

} // namespace x11
} // namespace host

#endif
