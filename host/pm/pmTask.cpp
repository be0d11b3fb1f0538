// The task list: one entry per window that asked for one (frames with FCF_TASKLIST), its
// title cut to 63 bytes; and the cascading position the shell gives new top-level windows.
#include "os2pmsvc.h"
#include "pmWindow.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

// Keeps a process-wide map from switch handle to a stored copy of the caller's SWCNTRL, and hands
// out window positions that step down the screen. Copies enter through WinAddSwitch, are replaced
// or read by handle, and leave through WinRemoveSwitchEntry. One lock guards the map, the handle
// counter and the cascade. It is not recursive, so AddTaskEntry and RemoveTaskEntry call the
// exported functions without holding it.
std::mutex taskLock;
// Built on first use and never deleted, so the map still exists while static objects are destroyed
// at exit.
std::map<HSWITCH, SWCNTRL> &Entries() {
    static auto *entries = new std::map<HSWITCH, SWCNTRL>();
    return *entries;
}
// Starts at 1 because 0 is NULLHANDLE, the failure result of WinAddSwitch.
HSWITCH nextSwitch = 1;
int cascade = 0; // guarded by taskLock

constexpr ULONG kTitleMax = MAXNAMEL + 3; // bytes of a title without its NUL

// The entry as stored: a title without NUL in its field keeps its first 63 bytes.
SWCNTRL Stored(const SWCNTRL &given, HWND hwnd) {
    SWCNTRL entry = given;
    entry.hwnd = hwnd;
    size_t length = strnlen(given.szSwtitle, sizeof given.szSwtitle);
    if (length > kTitleMax) {
        length = kTitleMax;
    }
    // Clearing the whole field first gives a title cut to 63 bytes its NUL and drops whatever
    // followed the NUL of a shorter one.
    std::memset(entry.szSwtitle, 0, sizeof entry.szSwtitle);
    std::memcpy(entry.szSwtitle, given.szSwtitle, length);
    return entry;
}

} // namespace

namespace host {
namespace pm {

void AddTaskEntry(HWND frame, const std::string &title) {
    SWCNTRL entry{};
    entry.hwnd = frame;
    entry.idProcess = static_cast<PID>(getpid());
    entry.uchVisibility = SWL_VISIBLE;
    entry.fbJump = SWL_JUMPABLE;
    std::strncpy(entry.szSwtitle, title.c_str(), kTitleMax);
    WinAddSwitch(frame, &entry);
}

void RemoveTaskEntry(HWND frame) {
    if (HSWITCH h = WinQuerySwitchHandle(frame, 0)) {
        WinRemoveSwitchEntry(h);
    }
}

} // namespace pm
} // namespace host

extern "C" {

HSWITCH WinAddSwitch(HWND hwnd, PSWCNTRL pswctl) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || pswctl == nullptr) {
        return NULLHANDLE;
    }
    std::lock_guard<std::mutex> guard(taskLock);
    for (const auto &e : Entries()) {
        // A window has at most one entry: a second add gives NULLHANDLE and leaves the first
        // unchanged.
        if (e.second.hwnd == window->hwnd) {
            return NULLHANDLE;
        }
    }
    HSWITCH h = nextSwitch++;
    Entries()[h] = Stored(*pswctl, window->hwnd);
    return h;
}

ULONG WinChangeSwitchEntry(HSWITCH hswitch, PSWCNTRL pswctl) {
    std::lock_guard<std::mutex> guard(taskLock);
    auto it = Entries().find(hswitch);
    if (it == Entries().end() || pswctl == nullptr) {
        return 1;
    }
    // The hwnd in the caller's block is ignored: an entry stays bound to the window it was added
    // for.
    it->second = Stored(*pswctl, it->second.hwnd);
    return 0;
}

ULONG WinQuerySwitchEntry(HSWITCH hswitch, PSWCNTRL pswctl) {
    std::lock_guard<std::mutex> guard(taskLock);
    auto it = Entries().find(hswitch);
    if (it == Entries().end() || pswctl == nullptr) {
        return 1;
    }
    *pswctl = it->second;
    return 0;
}

ULONG WinRemoveSwitchEntry(HSWITCH hswitch) {
    std::lock_guard<std::mutex> guard(taskLock);
    return Entries().erase(hswitch) == 1 ? 0 : 1;
}

HSWITCH WinQuerySwitchHandle(HWND hwnd, PID idProcess) {
    (void)idProcess;
    std::lock_guard<std::mutex> guard(taskLock);
    for (const auto &e : Entries()) {
        if (e.second.hwnd == hwnd && hwnd != NULLHANDLE) {
            return e.first;
        }
    }
    return NULLHANDLE;
}

ULONG WinQueryTaskSizePos(HAB hab, ULONG ulReserved, PSWP pswp) {
    (void)hab;
    (void)ulReserved;
    if (pswp == nullptr) {
        return 1;
    }
    LONG width = host::pm::ScreenWidth(), height = host::pm::ScreenHeight();
    LONG step = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    LONG cx = width * 5 / 8, cy = height * 5 / 8;
    LONG margin = step * 2;
    int n;
    {
        std::lock_guard<std::mutex> guard(taskLock);
        // On a 1024 x 768 screen with a step of 20, cx is 640, cy 480 and margin 40, so room is
        // min(384, 288) - 40 = 248 and there are 12 + 1 = 13 steps. The last, n = 12, gives x =
        // 280 and y = 8, still on the screen; the next call starts again at 0. Without positive
        // room every call gets n = 0.
        LONG room = std::min(width - cx, height - cy) - margin;
        int steps = step > 0 && room > 0 ? static_cast<int>(room / step) + 1 : 1;
        n = cascade % steps;
        cascade = n + 1;
    }
    *pswp = SWP{};
    pswp->fl = SWP_MOVE | SWP_SIZE;
    pswp->cx = cx;
    pswp->cy = cy;
    pswp->x = margin + n * step;
    pswp->y = height - margin - cy - n * step;
    return 0;
}

} // extern "C"
