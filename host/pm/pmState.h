// Host-internal state of the window layer: the anchor block and message queue of each thread,
// the process-wide queue table that posting from other threads goes through, and the clock.
#ifndef HOST_PM_STATE_H
#define HOST_PM_STATE_H

#include "os2pm.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace host {
namespace pm {

using Clock = std::chrono::steady_clock;

// A timer of a queue: it is due from `due` on and, once its message is taken, due again
// `interval` milliseconds later.
struct QueueTimer {
    ULONG id;
    ULONG interval;
    Clock::time_point due;
};

struct MsgQueue {
    HMQ hmq = NULLHANDLE;
    HAB hab = NULLHANDLE;
    size_t limit = 0;
    std::mutex lock; // guards everything below
    std::condition_variable wake;
    std::deque<QMSG> posted;
    std::deque<QMSG> input; // keyboard input, for the focus window at the time it is taken
    std::vector<QueueTimer> timers;
    ULONG nextTimerId = 1;
    bool destroyed = false;
};

// A thread's anchor block and its message queue, if it made one.
struct Anchor {
    HAB hab = NULLHANDLE;
    std::shared_ptr<MsgQueue> queue;
};
// The calling thread's anchor block when hab is its handle, else null.
Anchor *ThreadAnchor(HAB hab);
// The calling thread's anchor block, whatever its handle; null when it has none.
Anchor *CurrentAnchor();
// Creates the calling thread's anchor block; null when it already has one.
Anchor *NewAnchor();
// Ends the calling thread's anchor block (its queue must be gone).
void EndAnchor();

// Queue table: posting from any thread finds the queue here.
HMQ EnterQueue(std::shared_ptr<MsgQueue> queue);
std::shared_ptr<MsgQueue> FindQueue(HMQ hmq);
void RemoveQueue(HMQ hmq);
// Empties the queue, marks it destroyed and removes it from the table and from its anchor.
void DestroyQueue(Anchor *anchor);

ULONG NowMillis();

// Appends an input message (no size limit) to the calling thread's queue.
BOOL PostInput(ULONG msg, MPARAM mp1, MPARAM mp2);
// The focus window, NULLHANDLE when none.
HWND FocusWindow();

} // namespace pm
} // namespace host

#endif
