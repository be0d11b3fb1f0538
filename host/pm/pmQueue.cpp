// Message queues: creation and destruction, posting from any thread, and retrieval by the
// owning thread: sent messages are served first, then posted messages in order, input from the
// system queue, due timers, and WM_PAINT for a window with an update region.
#include "os2pmtest.h"
#include "pmInput.h"
#include "pmPresent.h"
#include "pmWindow.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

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

void Stamp(QMSG *qmsg) {
    qmsg->time = static_cast<ULONG>(host::pm::NowMillis());
    host::pm::PointerPos(&qmsg->ptl);
}

BOOL Post(MsgQueue &queue, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    QMSG qmsg{};
    qmsg.hwnd = hwnd;
    qmsg.msg = msg;
    qmsg.mp1 = mp1;
    qmsg.mp2 = mp2;
    Stamp(&qmsg);
    std::lock_guard<std::mutex> guard(queue.lock);
    if (queue.destroyed || queue.posted.size() >= queue.limit) {
        return FALSE;
    }
    queue.posted.push_back(qmsg);
    queue.changes++;
    queue.wake.notify_all();
    return TRUE;
}

// Caller holds the queue's lock. The earliest due timer that passes the filter.
host::pm::QueueTimer *DueTimer(MsgQueue &queue, long long now, HWND hwndFilter, ULONG first,
                               ULONG last) {
    host::pm::QueueTimer *due = nullptr;
    for (auto &timer : queue.timers) {
        if (timer.due <= now && Matches(timer.hwnd, WM_TIMER, hwndFilter, first, last) &&
            (due == nullptr || timer.due < due->due)) {
            due = &timer;
        }
    }
    return due;
}

// Takes (or, without remove, looks at) the next message of the queue; with wait, blocks until
// there is one. Serves sent messages meanwhile.
bool Retrieve(MsgQueue &queue, PQMSG pqmsg, HWND hwndFilter, ULONG first, ULONG last,
              bool remove, bool wait) {
    for (;;) {
        unsigned long seen;
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            seen = queue.changes;
        }
        host::pm::ServeSent(queue);
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
                if (Matches(it->hwnd, it->msg, hwndFilter, first, last)) {
                    *pqmsg = *it;
                    if (remove) {
                        queue.posted.erase(it);
                    }
                    return true;
                }
            }
        }
        if (host::pm::TakeInput(queue, pqmsg, hwndFilter, first, last, remove)) {
            return true;
        }
        long long now = host::pm::NowMillis();
        long long nextDue = -1;
        bool timerTaken = false;
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            if (host::pm::QueueTimer *timer = DueTimer(queue, now, hwndFilter, first, last)) {
                *pqmsg = QMSG{};
                pqmsg->hwnd = timer->hwnd;
                pqmsg->msg = WM_TIMER;
                pqmsg->mp1 = reinterpret_cast<MPARAM>(static_cast<uintptr_t>(timer->id));
                if (remove) {
                    timer->due = now + timer->interval;
                }
                pqmsg->time = static_cast<ULONG>(now);
                timerTaken = true;
            }
            for (const auto &timer : queue.timers) {
                if (!timerTaken && Matches(timer.hwnd, WM_TIMER, hwndFilter, first, last) &&
                    (nextDue < 0 || timer.due < nextDue)) {
                    nextDue = timer.due;
                }
            }
        }
        if (timerTaken) {
            host::pm::PointerPos(&pqmsg->ptl); // the input lock is never taken under a queue's
            return true;
        }
        if (Matches(hwndFilter != NULLHANDLE ? hwndFilter : 0, WM_PAINT, hwndFilter, first, last)) {
            bool look;
            {
                std::lock_guard<std::mutex> guard(queue.lock);
                look = queue.paintPending;
                queue.paintPending = false;
            }
            if (look) {
                HWND hwnd = host::pm::NextPaintWindow(queue.hmq, hwndFilter);
                if (hwnd != NULLHANDLE) {
                    {
                        std::lock_guard<std::mutex> guard(queue.lock);
                        queue.paintPending = true; // others may still wait
                    }
                    *pqmsg = QMSG{};
                    pqmsg->hwnd = hwnd;
                    pqmsg->msg = WM_PAINT;
                    Stamp(pqmsg);
                    return true;
                }
            }
        }
        if (!wait) {
            return false;
        }
        if (host::pm::Presenting()) {
            host::pm::PresenterBeforeWait(queue.hmq);
        }
        std::unique_lock<std::mutex> guard(queue.lock);
        if (queue.changes != seen || !queue.sent.empty()) {
            continue;
        }
        if (nextDue >= 0 && host::pm::FakeClockOn()) {
            guard.unlock();
            host::pm::JumpClockTo(nextDue); // nothing else is ready: the clock runs to the timer
            continue;
        }
        if (nextDue >= 0) {
            long long delay = nextDue - host::pm::NowMillis();
            if (delay > 0) {
                queue.wake.wait_for(guard, std::chrono::milliseconds(delay));
            }
        } else {
            queue.wake.wait(guard);
        }
    }
}

// A WM_CHAR about to be dispatched is offered for accelerator translation to its window (which
// passes it up to its frame); a translated message comes back changed.
void TranslateAccel(PQMSG pqmsg) {
    if (pqmsg->msg == WM_CHAR && pqmsg->hwnd != NULLHANDLE) {
        QMSG copy = *pqmsg;
        if (WinSendMsg(pqmsg->hwnd, WM_TRANSLATEACCEL, MPFROMP(&copy), MPVOID) != nullptr) {
            *pqmsg = copy;
        }
    }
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

void WakePainter(const Window &window) {
    std::shared_ptr<MsgQueue> queue = FindQueue(window.hmq);
    if (queue) {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->paintPending = true;
        queue->changes++;
        queue->wake.notify_all();
    }
}

} // namespace pm
} // namespace host

namespace {
// The pointer position of the message the thread dispatched last (WinQueryMsgPos).
thread_local POINTL dispatchedPos{0, 0};
} // namespace

extern "C" {

BOOL WinQueryMsgPos(HAB hab, PPOINTL pptl) {
    if (host::pm::ThreadAnchor(hab) == nullptr || pptl == nullptr) {
        return FALSE;
    }
    *pptl = dispatchedPos;
    return TRUE;
}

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
    std::shared_ptr<MsgQueue> queue = anchor->queue;
    Retrieve(*queue, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, true, true);
    TranslateAccel(pqmsg);
    return pqmsg->msg != WM_QUIT;
}

BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast,
                ULONG fl) {
    host::pm::Anchor *anchor = host::pm::ThreadAnchor(hab);
    if (anchor == nullptr || !anchor->queue || pqmsg == nullptr) {
        return FALSE;
    }
    std::shared_ptr<MsgQueue> queue = anchor->queue;
    bool remove = (fl & PM_REMOVE) != 0;
    if (!Retrieve(*queue, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, remove, false)) {
        return FALSE;
    }
    if (remove) {
        TranslateAccel(pqmsg);
    }
    return TRUE;
}

MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg) {
    (void)hab;
    if (pqmsg == nullptr || pqmsg->hwnd == NULLHANDLE) {
        return nullptr; /* messages for no window have no procedure to go to */
    }
    dispatchedPos = pqmsg->ptl;
    if (pqmsg->msg != WM_PAINT) {
        return WinSendMsg(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
    }
    // A procedure that leaves its update region as it was would get WM_PAINT for ever.
    host::pm::WindowPtr window = host::pm::FindWindow(pqmsg->hwnd);
    if (window == nullptr) {
        return nullptr;
    }
    ULONG before;
    {
        std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
        before = window->updateChanges;
    }
    MRESULT result = WinSendMsg(pqmsg->hwnd, WM_PAINT, pqmsg->mp1, pqmsg->mp2);
    std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
    if (!window->destroyed && window->updateChanges == before && !window->update.Empty()) {
        window->update.Clear();
        window->updateChanges++;
    }
    return result;
}

} // extern "C"
