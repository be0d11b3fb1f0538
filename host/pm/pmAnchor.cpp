// Anchor blocks, one per thread, and the process-wide table of message queues through which
// any thread can post to a queue.
#include "pmState.h"
#include "../gpi/fontCatalog.h"
#include "pmVisRegion.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>

namespace {

std::atomic<LHANDLE> nextAnchor{0x30001};
std::atomic<LHANDLE> nextQueue{0x40001};

std::mutex tableLock;
std::unordered_map<HMQ, std::shared_ptr<host::pm::MsgQueue>> &Queues() {
    static auto *queues = new std::unordered_map<HMQ, std::shared_ptr<host::pm::MsgQueue>>();
    return *queues;
}

// Set once the thread's PM state is gone: libraries that end their use of PM while the process
// exits run after it, and must find no anchor block rather than a destroyed one.
thread_local bool threadPmEnded = false;

// The thread's anchor block; a thread that ends without terminating it loses its queue.
struct ThreadPm {
    std::unique_ptr<host::pm::Anchor> anchor;
    ~ThreadPm() {
        if (anchor && anchor->queue) {
            host::pm::DestroyQueue(anchor.get());
        }
        threadPmEnded = true;
    }
};
thread_local ThreadPm threadPm;

} // namespace

namespace host {
namespace pm {

Anchor *CurrentAnchor() { return threadPmEnded ? nullptr : threadPm.anchor.get(); }

Anchor *ThreadAnchor(HAB hab) {
    Anchor *anchor = CurrentAnchor();
    if (anchor == nullptr || hab == NULLHANDLE || anchor->hab != hab) {
        return nullptr;
    }
    return anchor;
}

Anchor *NewAnchor() {
    if (threadPmEnded || threadPm.anchor) {
        return nullptr;
    }
    threadPm.anchor = std::make_unique<Anchor>();
    threadPm.anchor->hab = nextAnchor.fetch_add(1);
    return threadPm.anchor.get();
}

void EndAnchor() {
    if (!threadPmEnded) {
        threadPm.anchor.reset();
    }
}

HMQ EnterQueue(std::shared_ptr<MsgQueue> queue) {
    HMQ hmq = nextQueue.fetch_add(1);
    queue->hmq = hmq;
    std::lock_guard<std::mutex> guard(tableLock);
    Queues()[hmq] = std::move(queue);
    return hmq;
}

std::shared_ptr<MsgQueue> FindQueue(HMQ hmq) {
    std::lock_guard<std::mutex> guard(tableLock);
    auto it = Queues().find(hmq);
    return it == Queues().end() ? nullptr : it->second;
}

void RemoveQueue(HMQ hmq) {
    std::lock_guard<std::mutex> guard(tableLock);
    Queues().erase(hmq);
}

void DestroyQueue(Anchor *anchor) {
    std::shared_ptr<MsgQueue> queue = std::move(anchor->queue);
    RemoveQueue(queue->hmq);
    QueueEnds(queue->hmq);
    std::deque<std::shared_ptr<SentMessage>> unanswered;
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->destroyed = true;
        queue->posted.clear();
        queue->timers.clear();
        unanswered.swap(queue->sent);
    }
    for (auto &sent : unanswered) {
        CompleteSent(*sent, nullptr); // a queue that is gone answers 0
    }
}

void WakeAllQueues() {
    std::vector<std::shared_ptr<MsgQueue>> all;
    {
        std::lock_guard<std::mutex> guard(tableLock);
        for (auto &entry : Queues()) {
            all.push_back(entry.second);
        }
    }
    for (auto &queue : all) {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->inputPending = true;
        queue->changes++;
        queue->wake.notify_all();
    }
}

} // namespace pm
} // namespace host

extern "C" {

HAB WinInitialize(ULONG flOptions) {
    (void)flOptions;
    if (!host::pm::QueryScreenProfile(nullptr)) {
        return NULLHANDLE; // the screen profile is bad (the message is out)
    }
    if (!host::gpi::FontCatalogueReady()) {
        return NULLHANDLE;
    }
    host::pm::Anchor *anchor = host::pm::NewAnchor();
    return anchor != nullptr ? anchor->hab : NULLHANDLE;
}

BOOL WinTerminate(HAB hab) {
    host::pm::Anchor *anchor = host::pm::ThreadAnchor(hab);
    if (anchor == nullptr) {
        return FALSE;
    }
    if (anchor->queue) {
        host::pm::DestroyQueue(anchor);
    }
    host::pm::EndAnchor();
    return TRUE;
}

ULONG WinGetCurrentTime(HAB hab) {
    (void)hab;
    return static_cast<ULONG>(host::pm::NowMillis());
}

} // extern "C"
