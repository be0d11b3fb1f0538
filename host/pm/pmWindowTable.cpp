// The process-wide window table: handles of live windows, the desktop window, and the
// queries that walk the window tree.
#include "pmWindow.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>

namespace {

constexpr HWND kDesktopHandle = 0x80000001;
std::atomic<HWND> nextHandle{0x80000002};

std::unordered_map<HWND, host::pm::WindowPtr> &Table() {
    static auto *table = new std::unordered_map<HWND, host::pm::WindowPtr>();
    return *table;
}

} // namespace

namespace host {
namespace pm {

std::recursive_mutex &TreeLock() {
    static auto *lock = new std::recursive_mutex();
    return *lock;
}

WindowPtr Desktop() {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    auto it = Table().find(kDesktopHandle);
    if (it != Table().end()) {
        return it->second;
    }
    auto desktop = std::make_shared<Window>();
    desktop->hwnd = kDesktopHandle;
    desktop->className = "#32766";
    desktop->style = WS_VISIBLE;
    desktop->cx = kScreenWidth;
    desktop->cy = kScreenHeight;
    Table()[kDesktopHandle] = desktop;
    return desktop;
}

HWND RealHandle(HWND hwnd) { return hwnd == HWND_DESKTOP ? Desktop()->hwnd : hwnd; }

WindowPtr FindWindow(HWND hwnd) {
    if (hwnd == HWND_DESKTOP) {
        return Desktop();
    }
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    auto it = Table().find(hwnd);
    if (it == Table().end() || it->second->destroyed) {
        return nullptr;
    }
    return it->second;
}

HWND EnterWindow(const WindowPtr &window) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    window->hwnd = nextHandle.fetch_add(1);
    Table()[window->hwnd] = window;
    return window->hwnd;
}

void RemoveWindow(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    Table().erase(hwnd);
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
