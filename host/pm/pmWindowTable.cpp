// The process-wide window table: handles of live windows, counted up from above 0x10000 and
// never reused, the desktop window, and the count of tree changes.
#include "pmVisRegion.h"
#include "pmWindow.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>

namespace {

// Maps handles to live windows in two structures that change together under the tree lock: a map
// that owns the windows and a vector of plain pointers for quick lookup. The desktop and the
// object window are made together on first use, and lookups and EnterWindow see to that first.
// FindLocked gives a plain pointer for use under the lock, FindWindow a shared one that outlasts
// it.
constexpr HWND kDesktopHandle = 0x10001;
constexpr HWND kObjectHandle = 0x10002;
constexpr HWND kFirstHandle = 0x10003;
constexpr HWND kHandleLimit = 0x80000000UL; // handles stay below 2^31

HWND nextHandle = kFirstHandle; // guarded by the tree lock
std::atomic<ULONG> generation{1};

// The live windows by handle, the desktop included.
std::unordered_map<HWND, host::pm::WindowPtr> &Table() {
    // Never deleted, so the table can still be used while static objects are destroyed at exit.
    static auto *table = new std::unordered_map<HWND, host::pm::WindowPtr>();
    return *table;
}

host::pm::WindowPtr desktopWindow; // guarded by the tree lock; made once
host::pm::WindowPtr objectWindow;  // parent of object windows

// Fast lookup: slot hwnd - kDesktopHandle holds the live window of that handle or null.
std::vector<host::pm::Window *> &Index() {
    static auto *index = new std::vector<host::pm::Window *>();
    return *index;
}

host::pm::Window *Lookup(HWND hwnd) {
    size_t slot = hwnd - kDesktopHandle;
    if (hwnd < kDesktopHandle || slot >= Index().size()) {
        return nullptr;
    }
    return Index()[slot];
}

// Handle 0x10003 has slot 2. As handles are not reused, emptied slots stay and the vector grows
// with every handle given out.
void SetIndex(HWND hwnd, host::pm::Window *window) {
    size_t slot = hwnd - kDesktopHandle;
    if (Index().size() <= slot) {
        Index().resize(slot + 1, nullptr);
    }
    Index()[slot] = window;
}

} // namespace

namespace host {
namespace pm {

std::recursive_mutex &TreeLock() {
    static auto *lock = new std::recursive_mutex();
    return *lock;
}

WindowPtr Desktop() {
    // The lock is recursive because FindWindow and EnterWindow call this while holding it.
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    if (desktopWindow == nullptr) {
        auto desktop = std::make_shared<Window>();
        desktop->hwnd = kDesktopHandle;
        desktop->className = "#32766";
        desktop->style = WS_VISIBLE | WS_CLIPCHILDREN;
        desktop->cx = ScreenWidth();
        desktop->cy = ScreenHeight();
        Table()[kDesktopHandle] = desktop;
        SetIndex(kDesktopHandle, desktop.get());
        desktopWindow = desktop;
        auto object = std::make_shared<Window>();
        object->hwnd = kObjectHandle;
        object->className = "#32767";
        Table()[kObjectHandle] = object;
        SetIndex(kObjectHandle, object.get());
        objectWindow = object;
    }
    return desktopWindow;
}

HWND RealHandle(HWND hwnd) {
    return hwnd == HWND_DESKTOP ? kDesktopHandle : hwnd == HWND_OBJECT ? kObjectHandle : hwnd;
}

HWND ObjectWindow() { return kObjectHandle; }

Window *FindLocked(HWND hwnd) {
    hwnd = RealHandle(hwnd);
    if (desktopWindow == nullptr) {
        Desktop();
    }
    Window *window = Lookup(hwnd);
    // A window marked destroyed counts as gone even while it is still in the table.
    return window != nullptr && !window->destroyed ? window : nullptr;
}

WindowPtr FindWindow(HWND hwnd) {
    if (hwnd == HWND_DESKTOP || hwnd == kDesktopHandle) {
        return Desktop();
    }
    hwnd = RealHandle(hwnd);
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    if (desktopWindow == nullptr) {
        Desktop();
    }
    Window *window = Lookup(hwnd);
    if (window == nullptr || window->destroyed) {
        return nullptr;
    }
    // The shared pointer is made before the lock is released, so a RemoveWindow on another thread
    // can't free the record in between.
    return window->shared_from_this();
}

HWND EnterWindow(const WindowPtr &window) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    Desktop();
    if (nextHandle >= kHandleLimit) {
        return NULLHANDLE; // every handle below 2^31 was given out
    }
    window->hwnd = nextHandle++;
    Table()[window->hwnd] = window;
    SetIndex(window->hwnd, window.get());
    TreeChanged();
    return window->hwnd;
}

void RemoveWindow(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    if (hwnd != kDesktopHandle && hwnd != kObjectHandle) {
        Table().erase(hwnd);
        // Only a slot in use is cleared, as SetIndex would otherwise grow the vector for a handle
        // that was never given out.
        if (Lookup(hwnd) != nullptr) {
            SetIndex(hwnd, nullptr);
        }
    }
    TreeChanged();
}

// Relaxed order is enough for a bare count; the tree's data is ordered by the lock, not by this
// number.
void TreeChanged() { generation.fetch_add(1, std::memory_order_relaxed); }

ULONG TreeGeneration() { return generation.load(std::memory_order_relaxed); }

// Compares with the real handle, so parent must never be stored as HWND_DESKTOP.
bool IsTopLevel(const Window &window) { return window.parent == kDesktopHandle; }

// The right and top edges are exclusive: x = 10 with cx = 100 gives xRight = 110.
RECTL WindowRect(const Window &window) {
    return RECTL{window.x, window.y, window.x + window.cx, window.y + window.cy};
}

} // namespace pm
} // namespace host

extern "C" {

HWND WinQueryDesktopWindow(HAB hab, HDC hdc) {
    (void)hab;
    (void)hdc;
    return host::pm::Desktop()->hwnd;
}

BOOL WinIsWindow(HAB hab, HWND hwnd) {
    (void)hab;
    return host::pm::FindWindow(hwnd) != nullptr ? TRUE : FALSE;
}

} // extern "C"
