// Timers of a thread's message queue and of its windows: a queue timer gets a fresh
// identifier, a window timer keeps the one given; both make WM_TIMER every interval until
// stopped (a window's timers also stop with the window).
#include "pmWindow.h"

#include <algorithm>

namespace host {
namespace pm {

void DropWindowTimers(HMQ hmq, HWND hwnd) {
    std::shared_ptr<MsgQueue> queue = FindQueue(hmq);
    if (!queue) {
        return;
    }
    std::lock_guard<std::mutex> guard(queue->lock);
    auto &timers = queue->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [hwnd](const QueueTimer &t) { return t.hwnd == hwnd; }),
                 timers.end());
}

} // namespace pm
} // namespace host

namespace {

// The queue a timer of hwnd belongs to: the calling thread's, which must own the window.
std::shared_ptr<host::pm::MsgQueue> TimerQueue(HAB hab, HWND hwnd, HWND *real) {
    host::pm::Anchor *anchor = host::pm::ThreadAnchor(hab);
    if (anchor == nullptr || !anchor->queue) {
        return nullptr;
    }
    *real = NULLHANDLE;
    if (hwnd != NULLHANDLE) {
        host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
        if (window == nullptr || window->hmq != anchor->queue->hmq) {
            return nullptr;
        }
        *real = window->hwnd;
    }
    return anchor->queue;
}

} // namespace

extern "C" {

ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
    HWND real;
    std::shared_ptr<host::pm::MsgQueue> queue = TimerQueue(hab, hwnd, &real);
    if (!queue) {
        return 0;
    }
    long long due = host::pm::NowMillis() + dtTimeout;
    std::lock_guard<std::mutex> guard(queue->lock);
    ULONG id = idTimer;
    if (real == NULLHANDLE) {
        id = queue->nextTimerId++;
        if (queue->nextTimerId == 0) {
            queue->nextTimerId = 1;
        }
    } else {
        for (auto &timer : queue->timers) {
            if (timer.hwnd == real && timer.id == idTimer) {
                timer.interval = dtTimeout;
                timer.due = due;
                queue->changes++;
                queue->wake.notify_all();
                return idTimer;
            }
        }
    }
    queue->timers.push_back(host::pm::QueueTimer{real, id, dtTimeout, due});
    queue->changes++;
    queue->wake.notify_all();
    return id != 0 ? id : 1;
}

BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer) {
    HWND real;
    std::shared_ptr<host::pm::MsgQueue> queue = TimerQueue(hab, hwnd, &real);
    if (!queue) {
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(queue->lock);
    for (auto it = queue->timers.begin(); it != queue->timers.end(); ++it) {
        if (it->hwnd == real && it->id == idTimer) {
            queue->timers.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

} // extern "C"
