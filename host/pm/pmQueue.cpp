// Message queues: creation and destruction, posting from any thread, and retrieval by the
// owning thread, posted messages first in order, then the WM_TIMER of a due timer.
#include "os2pmtest.h"
#include "pmWindow.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

using host::pm::Clock;
using host::pm::MsgQueue;

constexpr size_t kDefaultQueueSize = 10;

bool Matches(HWND hwnd, ULONG msg, HWND hwndFilter, ULONG first, ULONG last) {
    if (hwndFilter != NULLHANDLE && hwnd != hwndFilter) {
        return false;
    }
    if (first == 0 && last == 0) {
        return true;
    }
    return msg >= first && msg <= last;
}

// Caller holds the queue's lock. A timer message taken with remove re-arms its timer.
bool TakeMessage(MsgQueue &queue, PQMSG pqmsg, HWND hwndFilter, ULONG first, ULONG last,
                 bool remove) {
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (Matches(it->hwnd, it->msg, hwndFilter, first, last)) {
            *pqmsg = *it;
            if (remove) {
                queue.posted.erase(it);
            }
            return true;
        }
    }
    if (!queue.input.empty()) {
        // Typed ahead while no window has the focus, input waits for one.
        QMSG input = queue.input.front();
        input.hwnd = host::pm::FocusWindow();
        if (input.hwnd != NULLHANDLE && Matches(input.hwnd, input.msg, hwndFilter, first, last)) {
            *pqmsg = input;
            if (remove) {
                queue.input.pop_front();
            }
            return true;
        }
    }
    if (!Matches(NULLHANDLE, WM_TIMER, hwndFilter, first, last)) {
        return false;
    }
    Clock::time_point now = Clock::now();
    host::pm::QueueTimer *dueTimer = nullptr;
    for (auto &timer : queue.timers) {
        if (timer.due <= now && (dueTimer == nullptr || timer.due < dueTimer->due)) {
            dueTimer = &timer;
        }
    }
    if (dueTimer == nullptr) {
        return false;
    }
    *pqmsg = QMSG{};
    pqmsg->hwnd = NULLHANDLE;
    pqmsg->msg = WM_TIMER;
    pqmsg->mp1 = reinterpret_cast<MPARAM>(static_cast<uintptr_t>(dueTimer->id));
    pqmsg->time = host::pm::NowMillis();
    if (remove) {
        dueTimer->due = now + std::chrono::milliseconds(dueTimer->interval);
    }
    return true;
}

BOOL Post(MsgQueue &queue, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    std::lock_guard<std::mutex> guard(queue.lock);
    if (queue.destroyed || queue.posted.size() >= queue.limit) {
        return FALSE;
    }
    QMSG qmsg{};
    qmsg.hwnd = hwnd;
    qmsg.msg = msg;
    qmsg.mp1 = mp1;
    qmsg.mp2 = mp2;
    qmsg.time = host::pm::NowMillis();
    queue.posted.push_back(qmsg);
    queue.wake.notify_all();
    return TRUE;
}

// The keys of OS2PM_TEST_KEYS are typed into the process's first queue, so that a test can
// drive a program from outside.
void TypeStartKeys() {
    static std::atomic<bool> typed{false};
    const char *keys = getenv("OS2PM_TEST_KEYS");
    if (keys != nullptr && !typed.exchange(true)) {
        HostPmTypeText(keys);
    }
}

} // namespace

namespace host {
namespace pm {

BOOL PostToWindow(const WindowPtr &window, ULONG msg, MPARAM mp1, MPARAM mp2) {
    std::shared_ptr<MsgQueue> queue = FindQueue(window->hmq);
    return queue ? Post(*queue, window->hwnd, msg, mp1, mp2) : FALSE;
}

BOOL PostInput(ULONG msg, MPARAM mp1, MPARAM mp2) {
    Anchor *anchor = CurrentAnchor();
    if (anchor == nullptr || !anchor->queue) {
        return FALSE;
    }
    MsgQueue &queue = *anchor->queue;
    std::lock_guard<std::mutex> guard(queue.lock);
    QMSG qmsg{};
    qmsg.msg = msg;
    qmsg.mp1 = mp1;
    qmsg.mp2 = mp2;
    qmsg.time = NowMillis();
    queue.input.push_back(qmsg);
    queue.wake.notify_all();
    return TRUE;
}

} // namespace pm
} // namespace host

extern "C" {

HMQ WinCreateMsgQueue(HAB hab, LONG cmsg) {
    host::pm::Anchor *anchor = host::pm::ThreadAnchor(hab);
    if (anchor == nullptr || anchor->queue || cmsg < 0) {
        return NULLHANDLE;
    }
    auto queue = std::make_shared<MsgQueue>();
    queue->hab = hab;
    queue->limit = cmsg > 0 ? static_cast<size_t>(cmsg) : kDefaultQueueSize;
    anchor->queue = queue;
    HMQ hmq = host::pm::EnterQueue(queue);
    TypeStartKeys();
    return hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
    host::pm::Anchor *anchor = host::pm::CurrentAnchor();
    if (anchor == nullptr || !anchor->queue || anchor->queue->hmq != hmq) {
        return FALSE;
    }
    host::pm::DestroyQueue(anchor);
    return TRUE;
}

BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2) {
    std::shared_ptr<MsgQueue> queue = host::pm::FindQueue(hmq);
    if (!queue) {
        return FALSE;
    }
    return Post(*queue, NULLHANDLE, msg, mp1, mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (hwnd != NULLHANDLE) {
        host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
        return window != nullptr ? host::pm::PostToWindow(window, msg, mp1, mp2) : FALSE;
    }
    host::pm::Anchor *anchor = host::pm::CurrentAnchor();
    if (anchor == nullptr || !anchor->queue) {
        return FALSE;
    }
    return Post(*anchor->queue, NULLHANDLE, msg, mp1, mp2);
}

BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast) {
    host::pm::Anchor *anchor = host::pm::ThreadAnchor(hab);
    if (pqmsg == nullptr) {
        return FALSE;
    }
    if (anchor == nullptr || !anchor->queue) {
        *pqmsg = QMSG{};
        return FALSE;
    }
    MsgQueue &queue = *anchor->queue;
    std::unique_lock<std::mutex> guard(queue.lock);
    while (!TakeMessage(queue, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, true)) {
        if (queue.timers.empty()) {
            queue.wake.wait(guard);
            continue;
        }
        Clock::time_point next = queue.timers.front().due;
        for (const auto &timer : queue.timers) {
            if (timer.due < next) {
                next = timer.due;
            }
        }
        queue.wake.wait_until(guard, next);
    }
    return pqmsg->msg != WM_QUIT;
}

BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast,
                ULONG fl) {
    host::pm::Anchor *anchor = host::pm::ThreadAnchor(hab);
    if (anchor == nullptr || !anchor->queue || pqmsg == nullptr) {
        return FALSE;
    }
    MsgQueue &queue = *anchor->queue;
    std::lock_guard<std::mutex> guard(queue.lock);
    return TakeMessage(queue, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast,
                       (fl & PM_REMOVE) != 0)
               ? TRUE
               : FALSE;
}

MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg) {
    (void)hab;
    if (pqmsg == nullptr || pqmsg->hwnd == NULLHANDLE) {
        return nullptr; /* messages for no window have no procedure to go to */
    }
    return WinSendMsg(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

} // extern "C"
