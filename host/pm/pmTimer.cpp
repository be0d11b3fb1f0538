// Timers of a thread's message queue: started with a NULLHANDLE window they get a fresh
// identifier and produce WM_TIMER messages every interval until they are stopped.
#include "pmState.h"

extern "C" {

ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
    (void)idTimer;
    host::pm::Anchor *anchor = host::pm::ThreadAnchor(hab);
    if (anchor == nullptr || !anchor->queue || hwnd != NULLHANDLE) {
        return 0; /* timers of windows come with the windows */
    }
    host::pm::MsgQueue &queue = *anchor->queue;
    std::lock_guard<std::mutex> guard(queue.lock);
    ULONG id = queue.nextTimerId++;
    if (queue.nextTimerId == 0) {
        queue.nextTimerId = 1;
    }
    queue.timers.push_back(host::pm::QueueTimer{
        id, dtTimeout, host::pm::Clock::now() + std::chrono::milliseconds(dtTimeout)});
    queue.wake.notify_all();
    return id;
}

BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer) {
    host::pm::Anchor *anchor = host::pm::ThreadAnchor(hab);
    if (anchor == nullptr || !anchor->queue || hwnd != NULLHANDLE) {
        return FALSE;
    }
    host::pm::MsgQueue &queue = *anchor->queue;
    std::lock_guard<std::mutex> guard(queue.lock);
    for (auto it = queue.timers.begin(); it != queue.timers.end(); ++it) {
        if (it->id == idTimer) {
            queue.timers.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

} // extern "C"
