// Host-internal state of the window layer: the anchor block and message queue of each thread,
// the process-wide queue table that posting from other threads goes through, and the clock.
#ifndef HOST_PM_STATE_H
#define HOST_PM_STATE_H

#include "os2pm.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace host {
namespace pm {

// Lock order: the input lock (system queue), the tree lock, the queue table's lock, a queue's
// lock. Window procedures and the graphics layer's hooks run with none of them held.

// A timer of a queue (hwnd 0) or of a window: due from `due` on (clock milliseconds) and, once
// its message is taken, due again `interval` milliseconds later.
struct QueueTimer {
    HWND hwnd;
    ULONG id;
    ULONG interval;
    long long due;
};

struct MsgQueue;

// A message sent from another thread: the receiver runs it and marks it done.
struct SentMessage {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    MRESULT result = nullptr;
    bool done = false;                 // guarded by the sender's wake lock
    std::shared_ptr<MsgQueue> sender;  // woken when done (null: wakes `doneWake`)
    std::mutex doneLock;
    std::condition_variable doneWake;
};

struct MsgQueue {
    HMQ hmq = NULLHANDLE;
    HAB hab = NULLHANDLE;
    size_t limit = 0;
    std::mutex lock; // guards everything below
    std::condition_variable wake;
    std::deque<QMSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<QueueTimer> timers;
    ULONG nextTimerId = 1;
    bool paintPending = false; // a window of the queue may have an update region
    bool inputPending = false; // the system queue may hold input for a window of the queue
    bool destroyed = false;
    unsigned long changes = 0; // counts everything that may make a message ready
};

// Marks a sent message answered and wakes its sender.
void CompleteSent(SentMessage &sent, MRESULT result);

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
// Empties the queue, answers the messages sent to it with 0, marks it destroyed and removes it
// from the table and from its anchor.
void DestroyQueue(Anchor *anchor);
// The calling thread's queue goes: its text cursor goes, and a clipboard it holds open is
// closed (QueueEnds); ForgetCursor drops a queue's cursor.
void QueueEnds(HMQ hmq);
void ForgetCursor(HMQ hmq);
// Wakes every queue (input arrived at the system queue).
void WakeAllQueues();

// The clock: real milliseconds, or the test's fake clock once set.
long long NowMillis();
bool FakeClockOn();
// With the fake clock on, moves it to `when` if that is later (a wait found nothing ready).
void JumpClockTo(long long when);

// Runs the messages sent to the calling thread's queue; caller does not hold its lock.
void ServeSent(MsgQueue &queue);
// Removes the timers of a window from its queue.
void DropWindowTimers(HMQ hmq, HWND hwnd);

// The focus window, NULLHANDLE when none.
HWND FocusWindow();

} // namespace pm
} // namespace host

#endif
