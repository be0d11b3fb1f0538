// Timer handlers and idle callbacks of each thread: the timer event source that queues one
// timer event when the earliest timer is due, and the idle queue run by KelServiceIdle.
#include "kelInt.h"

#include <cstdint>
#include <set>
#include <unordered_map>

namespace {

// Gives each thread a queue of timers and a list of idle callbacks. For timers, the setup
// procedure limits how long the event loop may block, the check procedure queues one event once
// the first timer is due, and that event's procedure runs the due timers. Idle callbacks wait in a
// linked list until KelServiceIdle runs them. Entry points go through InitTimer, which makes the
// thread's record and registers the event source and exit handler on first use; since the state is
// per thread, no lock is taken.
struct TimerHandler {
    Kel_Time time; /* when the handler is due */
    Kel_TimerProc *proc;
    ClientData clientData;
    Kel_TimerToken token;
    uint64_t order; /* creation order, which decides between equal times */
};

// Equal times are not later. The comparison relies on usec lying between 0 and 999999, which the
// code that builds due times ensures.
bool IsLater(const Kel_Time &a, const Kel_Time &b) {
    return a.sec > b.sec || (a.sec == b.sec && a.usec > b.usec);
}

// The creation order breaks ties, so two different timers never count as equal and the set cannot
// refuse one. The time and order of a timer must not change while it is in the set.
struct DueFirst {
    bool operator()(const TimerHandler *a, const TimerHandler *b) const {
        if (IsLater(b->time, a->time)) {
            return true;
        }
        return !IsLater(a->time, b->time) && a->order < b->order;
    }
};

/* The thread's pending timers, by due time (equal times in creation order) and by token, so
 * that making, finding and removing one costs log n however many are pending. */
struct TimerQueue {
    std::set<TimerHandler *, DueFirst> byTime;
    std::unordered_map<intptr_t, TimerHandler *> byToken;
    uint64_t created = 0;
};

struct IdleHandler {
    Kel_IdleProc *proc;
    ClientData clientData;
    // The value of idleGeneration when the callback was queued, by which KelServiceIdle tells old
    // entries from new.
    int generation;
    IdleHandler *nextPtr;
};

// Lives in a zeroed block from Kel_GetThreadData and has no constructor run on it, which is why
// the queue is held by pointer and made with new.
struct TimerThreadData {
    TimerQueue *timers; /* made on first use */
    int lastTimerId;
    int timerPending; /* a timer event sits in the queue */
    IdleHandler *idleList;
    // Null whenever the list is empty; it lets a callback be appended without walking the list.
    IdleHandler *lastIdlePtr;
    int idleGeneration;
    int afterId;
};

Kel_ThreadDataKey dataKey;

void TimerSetupProc(ClientData clientData, int flags);
void TimerCheckProc(ClientData clientData, int flags);

void TimerExitProc(ClientData clientData) {
    (void)clientData;
    Kel_DeleteEventSource(TimerSetupProc, TimerCheckProc, nullptr);
    // Looks the record up without InitTimer, which would create a record and register the source
    // again in a thread that is ending.
    auto *tsdPtr = static_cast<TimerThreadData *>(KelThreadDataKeyGet(&dataKey));
    if (tsdPtr == nullptr) {
        return;
    }
    if (tsdPtr->timers != nullptr) {
        // Both containers hold the same pointers, so walking one of them frees each timer once.
        for (TimerHandler *timerPtr : tsdPtr->timers->byTime) {
            Kel_Free(reinterpret_cast<char *>(timerPtr));
        }
        delete tsdPtr->timers;
        tsdPtr->timers = nullptr;
    }
    while (tsdPtr->idleList != nullptr) {
        IdleHandler *idlePtr = tsdPtr->idleList;
        tsdPtr->idleList = idlePtr->nextPtr;
        Kel_Free(reinterpret_cast<char *>(idlePtr));
    }
    tsdPtr->lastIdlePtr = nullptr;
}

/* The thread's record; its first use creates the timer event source. */
TimerThreadData *InitTimer() {
    auto *tsdPtr = static_cast<TimerThreadData *>(KelThreadDataKeyGet(&dataKey));
    // A missing record marks the thread's first use, so the source and the exit handler are
    // registered once for it.
    if (tsdPtr == nullptr) {
        tsdPtr = static_cast<TimerThreadData *>(Kel_GetThreadData(&dataKey, sizeof(TimerThreadData)));
        Kel_CreateEventSource(TimerSetupProc, TimerCheckProc, nullptr);
        Kel_CreateThreadExitHandler(TimerExitProc, nullptr);
    }
    return tsdPtr;
}

/* The earliest pending timer, or none. */
TimerHandler *FirstTimer(const TimerThreadData *tsdPtr) {
    if (tsdPtr->timers == nullptr || tsdPtr->timers->byTime.empty()) {
        return nullptr;
    }
    return *tsdPtr->timers->byTime.begin();
}

/* Takes a timer out of the queue; the caller frees it. */
void RemoveTimer(TimerThreadData *tsdPtr, TimerHandler *timerPtr) {
    // Both erasures read the timer's fields, so the timer must not be freed before this returns.
    tsdPtr->timers->byTime.erase(timerPtr);
    tsdPtr->timers->byToken.erase(reinterpret_cast<intptr_t>(timerPtr->token));
}

/* The time until the first timer is due, at least zero. */
Kel_Time RemainingTime(const TimerHandler *timerPtr) {
    Kel_Time now;
    KelpGetTime(&now);
    Kel_Time remaining;
    remaining.sec = timerPtr->time.sec - now.sec;
    remaining.usec = timerPtr->time.usec - now.usec;
    // Borrows a second: due at 10 s 200000 us and now 9 s 700000 us gives 1 s and -500000 us,
    // which becomes 0 s 500000 us.
    if (remaining.usec < 0) {
        remaining.usec += 1000000;
        remaining.sec -= 1;
    }
    // After the borrow, negative seconds mean the due time has passed.
    if (remaining.sec < 0) {
        remaining.sec = 0;
        remaining.usec = 0;
    }
    return remaining;
}

intptr_t TokenNumber(Kel_TimerToken token) { return reinterpret_cast<intptr_t>(token); }

int TimerHandlerEventProc(Kel_Event *evPtr, int flags);

void TimerSetupProc(ClientData clientData, int flags) {
    (void)clientData;
    TimerThreadData *tsdPtr = InitTimer();
    Kel_Time blockTime;
    // Idle callbacks or an event already queued are work that is ready, so the loop must not sleep
    // at all.
    if (((flags & KEL_IDLE_EVENTS) && tsdPtr->idleList != nullptr) ||
        ((flags & KEL_TIMER_EVENTS) && tsdPtr->timerPending)) {
        blockTime.sec = 0;
        blockTime.usec = 0;
    } else if ((flags & KEL_TIMER_EVENTS) && FirstTimer(tsdPtr) != nullptr) {
        blockTime = RemainingTime(FirstTimer(tsdPtr));
    } else {
        // With nothing to wait for, the block time set by others is left alone.
        return;
    }
    Kel_SetMaxBlockTime(&blockTime);
}

void TimerCheckProc(ClientData clientData, int flags) {
    (void)clientData;
    TimerThreadData *tsdPtr = InitTimer();
    if (!(flags & KEL_TIMER_EVENTS) || FirstTimer(tsdPtr) == nullptr) {
        return;
    }
    Kel_Time remaining = RemainingTime(FirstTimer(tsdPtr));
    // timerPending keeps this to one queued event however often the check runs; the event's
    // procedure clears it.
    if (remaining.sec == 0 && remaining.usec == 0 && !tsdPtr->timerPending) {
        tsdPtr->timerPending = 1;
        auto *timerEvPtr = reinterpret_cast<Kel_Event *>(Kel_Alloc(sizeof(Kel_Event)));
        timerEvPtr->proc = TimerHandlerEventProc;
        Kel_QueueEvent(timerEvPtr, KEL_QUEUE_TAIL);
    }
}

/* Runs the due timers that existed when the event began; timers made by their procedures
 * wait for the next timer event. */
int TimerHandlerEventProc(Kel_Event *evPtr, int flags) {
    (void)evPtr;
    // Returning here leaves timerPending set, since the event has not been handled.
    if (!(flags & KEL_TIMER_EVENTS)) {
        return 0;
    }
    TimerThreadData *tsdPtr = InitTimer();
    // Cleared before any procedure runs, so an event loop entered from one of them can queue a
    // timer event of its own.
    tsdPtr->timerPending = 0;
    int currentTimerId = tsdPtr->lastTimerId;
    Kel_Time now;
    KelpGetTime(&now);
    while (true) {
        // The first timer is fetched anew each time round, because the procedure just run may have
        // created or deleted timers.
        TimerHandler *timerPtr = FirstTimer(tsdPtr);
        if (timerPtr == nullptr || IsLater(timerPtr->time, now)) {
            break;
        }
        // The unsigned difference read as signed still works after the counter wraps. With
        // currentTimerId 5, token 4 gives -1 and runs, while token 6 gives 1 and ends the loop.
        int32_t ahead = static_cast<int32_t>(static_cast<uint32_t>(TokenNumber(timerPtr->token)) -
                                             static_cast<uint32_t>(currentTimerId));
        if (ahead > 0) {
            break;
        }
        // Taken out before the call, so a procedure that deletes its own token finds nothing and
        // the timer is not freed twice.
        RemoveTimer(tsdPtr, timerPtr);
        timerPtr->proc(timerPtr->clientData);
        Kel_Free(reinterpret_cast<char *>(timerPtr));
    }
    // Timers left in the queue need a block time again, or the loop could sleep past them.
    TimerSetupProc(nullptr, KEL_TIMER_EVENTS);
    return 1;
}

} // namespace

extern "C" {

// A negative delay gives a time in the past, so the timer is due at once but still runs from the
// event loop, not from here.
Kel_TimerToken Kel_CreateTimerHandler(int milliseconds, Kel_TimerProc *proc,
                                      ClientData clientData) {
    TimerThreadData *tsdPtr = InitTimer();
    auto *timerPtr = reinterpret_cast<TimerHandler *>(Kel_Alloc(sizeof(TimerHandler)));

    Kel_Time time;
    KelpGetTime(&time);
    time.sec += milliseconds / 1000;
    // 1500 ms added to 10 s 700000 us gives 11 s 1200000 us, carried to 12 s 200000 us. A negative
    // delay has a negative remainder, which the second branch borrows for.
    time.usec += (milliseconds % 1000) * 1000;
    if (time.usec >= 1000000) {
        time.usec -= 1000000;
        time.sec += 1;
    } else if (time.usec < 0) {
        time.usec += 1000000;
        time.sec -= 1;
    }
    timerPtr->time = time;
    timerPtr->proc = proc;
    timerPtr->clientData = clientData;
    // The first token is 1, as null means no timer to Kel_DeleteTimerHandler. Adding in unsigned
    // makes the counter wrap where signed overflow would be undefined.
    tsdPtr->lastTimerId = static_cast<int>(static_cast<uint32_t>(tsdPtr->lastTimerId) + 1u);
    timerPtr->token = reinterpret_cast<Kel_TimerToken>(static_cast<intptr_t>(tsdPtr->lastTimerId));

    if (tsdPtr->timers == nullptr) {
        tsdPtr->timers = new TimerQueue();
    }
    timerPtr->order = tsdPtr->timers->created++;
    tsdPtr->timers->byTime.insert(timerPtr);
    tsdPtr->timers->byToken[TokenNumber(timerPtr->token)] = timerPtr;

    // Sets the block time right away, so a timer made after the source's setup step still limits
    // the coming wait.
    TimerSetupProc(nullptr, KEL_ALL_EVENTS);
    return timerPtr->token;
}

// A token that is not pending, such as that of a timer already run, is ignored. Tokens are counted
// per thread, so one has meaning just in the thread that created it.
void Kel_DeleteTimerHandler(Kel_TimerToken token) {
    if (token == nullptr) {
        return;
    }
    TimerThreadData *tsdPtr = InitTimer();
    if (tsdPtr->timers == nullptr) {
        return;
    }
    auto found = tsdPtr->timers->byToken.find(TokenNumber(token));
    if (found != tsdPtr->timers->byToken.end()) {
        TimerHandler *timerPtr = found->second;
        RemoveTimer(tsdPtr, timerPtr);
        Kel_Free(reinterpret_cast<char *>(timerPtr));
    }
}

// Appends at the tail, so callbacks run in the order they were queued, and the same pair may be
// queued more than once.
void Kel_DoWhenIdle(Kel_IdleProc *proc, ClientData clientData) {
    TimerThreadData *tsdPtr = InitTimer();
    auto *idlePtr = reinterpret_cast<IdleHandler *>(Kel_Alloc(sizeof(IdleHandler)));
    idlePtr->proc = proc;
    idlePtr->clientData = clientData;
    idlePtr->generation = tsdPtr->idleGeneration;
    idlePtr->nextPtr = nullptr;
    if (tsdPtr->lastIdlePtr == nullptr) {
        tsdPtr->idleList = idlePtr;
    } else {
        tsdPtr->lastIdlePtr->nextPtr = idlePtr;
    }
    tsdPtr->lastIdlePtr = idlePtr;

    Kel_Time blockTime = {0, 0};
    Kel_SetMaxBlockTime(&blockTime);
}

// Removes every entry that matches both the procedure and its data, not just the first.
void Kel_CancelIdleCall(Kel_IdleProc *proc, ClientData clientData) {
    TimerThreadData *tsdPtr = InitTimer();
    IdleHandler *prevPtr = nullptr;
    IdleHandler *idlePtr = tsdPtr->idleList;
    while (idlePtr != nullptr) {
        if (idlePtr->proc == proc && idlePtr->clientData == clientData) {
            IdleHandler *nextPtr = idlePtr->nextPtr;
            Kel_Free(reinterpret_cast<char *>(idlePtr));
            if (prevPtr == nullptr) {
                tsdPtr->idleList = nextPtr;
            } else {
                prevPtr->nextPtr = nextPtr;
            }
            // The removed entry was the last, so the tail moves back to the one before it, or to
            // null when the list is now empty.
            if (nextPtr == nullptr) {
                tsdPtr->lastIdlePtr = prevPtr;
            }
            idlePtr = nextPtr;
        } else {
            prevPtr = idlePtr;
            idlePtr = idlePtr->nextPtr;
        }
    }
}

// Ids start at 0 in each thread, so two threads can hand out the same number.
int KelNextAfterId(void) {
    TimerThreadData *tsdPtr = InitTimer();
    int id = tsdPtr->afterId;
    tsdPtr->afterId = static_cast<int>(static_cast<uint32_t>(id) + 1u);
    return id;
}

// Returns 1 when callbacks were waiting and 0 when there were none. Only those queued before the
// call are run.
int KelServiceIdle(void) {
    TimerThreadData *tsdPtr = InitTimer();
    if (tsdPtr->idleList == nullptr) {
        return 0;
    }
    int oldGeneration = tsdPtr->idleGeneration;
    // Raised before the first callback runs: if the old value is 3, waiting entries differ from it
    // by at most 0 and run, while new ones carry 4, differ by 1 and end the loop.
    tsdPtr->idleGeneration = static_cast<int>(static_cast<uint32_t>(oldGeneration) + 1u);

    /* Callbacks queued from here on carry a newer generation and wait for the next call. */
    while (tsdPtr->idleList != nullptr &&
           static_cast<int32_t>(static_cast<uint32_t>(tsdPtr->idleList->generation) -
                                static_cast<uint32_t>(oldGeneration)) <= 0) {
        // Unlinked before the call, so the callback can queue, cancel or service idle work on a
        // consistent list without meeting itself.
        IdleHandler *idlePtr = tsdPtr->idleList;
        tsdPtr->idleList = idlePtr->nextPtr;
        if (tsdPtr->idleList == nullptr) {
            tsdPtr->lastIdlePtr = nullptr;
        }
        idlePtr->proc(idlePtr->clientData);
        Kel_Free(reinterpret_cast<char *>(idlePtr));
    }
    // What remains was queued by the callbacks; a zero block time brings the loop back to it
    // without sleeping.
    if (tsdPtr->idleList != nullptr) {
        Kel_Time blockTime = {0, 0};
        Kel_SetMaxBlockTime(&blockTime);
    }
    return 1;
}

} // extern "C"
