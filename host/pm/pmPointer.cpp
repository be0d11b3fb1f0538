// The mouse pointer of the headless desktop: the system pointers, the pointer set on the
// desktop and its hide count.
#include "os2pm.h"
#include "pmPresent.h"

#include <mutex>

namespace {

// Keeps one pointer handle and one hide count for the whole process behind a mutex. A call that
// changes either takes a snapshot under the lock, releases it, and then passes the handle and
// visibility to the presenter if one is running. System pointer handles are computed from their
// number and touch none of this state.
constexpr HPOINTER kSysPointerBase = 0x50000;
constexpr LONG kLastSysPointer = 22;

std::mutex pointerLock;
HPOINTER currentPointer = kSysPointerBase + SPTR_ARROW;
long hideCount = 0;

} // namespace

extern "C" {

HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fCopy) {
    (void)fCopy;
    if (hwndDesktop != HWND_DESKTOP || iptr < 1 || iptr > kLastSysPointer) {
        return NULLHANDLE;
    }
    // Number 22 gives 0x50016, while 0 and 23 were refused above.
    return kSysPointerBase + static_cast<HPOINTER>(iptr);
}

BOOL WinSetPointer(HWND hwndDesktop, HPOINTER hptrNew) {
    if (hwndDesktop != HWND_DESKTOP) {
        return FALSE;
    }
    bool shown;
    {
        std::lock_guard<std::mutex> guard(pointerLock);
        currentPointer = hptrNew;
        shown = hideCount <= 0;
    }
    if (host::pm::Presenting()) {
        host::pm::PresenterPointerChanged(hptrNew, shown);
    }
    return TRUE;
}

HPOINTER WinQueryPointer(HWND hwndDesktop) {
    if (hwndDesktop != HWND_DESKTOP) {
        return NULLHANDLE;
    }
    std::lock_guard<std::mutex> guard(pointerLock);
    return currentPointer;
}

BOOL WinShowPointer(HWND hwndDesktop, BOOL fShow) {
    if (hwndDesktop != HWND_DESKTOP) {
        return FALSE;
    }
    HPOINTER now;
    bool shown;
    {
        std::lock_guard<std::mutex> guard(pointerLock);
        // Hides nest: after two hides, one show leaves the count at 1 and the pointer still
        // hidden.
        hideCount += fShow ? -1 : 1;
        now = currentPointer;
        shown = hideCount <= 0;
    }
    if (host::pm::Presenting()) {
        host::pm::PresenterPointerChanged(now, shown);
    }
    return TRUE;
}

} // extern "C"
