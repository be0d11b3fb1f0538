// The generic notifier: each thread's event queue and event sources, servicing one event,
// Kel_DoOneEvent and Kel_ServiceAll, and queueing events for and alerting other threads.
#include "kelInt.h"

#include <cstring>

namespace {

// One registered pair of callbacks. Either callback may be null, in which case the pass that would
// call it skips the source.
struct EventSource {
    Kel_EventSetupProc *setupProc;
    Kel_EventCheckProc *checkProc;
    ClientData clientData;
    EventSource *nextPtr;
};

// One record per thread, reached through GetState. Other threads find it through the process-wide
// list and touch its event pointers only under queueMutex, while the source list and the timing
// fields are used by the owning thread without a lock.
struct EventQueueState {
    Kel_Event *firstEventPtr;
    Kel_Event *lastEventPtr;
    // The event most recently queued with KEL_QUEUE_MARK, or its nearest surviving predecessor
    // once it has been removed. Null means the next marked event goes to the front.
    Kel_Event *markerEventPtr;
    Kel_Mutex queueMutex; /* guards the three event pointers */
    int serviceMode;
    int blockTimeSet;
    Kel_Time blockTime;
    // Set while setup procedures run, and through the whole of Kel_ServiceAll's pass. It makes
    // Kel_SetMaxBlockTime only record the time instead of setting the timer at once.
    int inTraversal;
    EventSource *firstEventSourcePtr;
    Kel_ThreadId threadId;
    ClientData clientData; /* the platform notifier's record */
    int initialized;       /* linked into the process-wide list */
    EventQueueState *nextPtr;
};

Kel_ThreadDataKey dataKey;

EventQueueState *firstNotifierPtr; /* guarded by listLock */
Kel_Mutex listLock;

EventQueueState *GetState() {
    return static_cast<EventQueueState *>(Kel_GetThreadData(&dataKey, sizeof(EventQueueState)));
}

/* Caller holds the list lock. */
EventQueueState *FindThread(Kel_ThreadId threadId) {
    for (EventQueueState *tsdPtr = firstNotifierPtr; tsdPtr != nullptr; tsdPtr = tsdPtr->nextPtr) {
        if (tsdPtr->threadId == threadId) {
            return tsdPtr;
        }
    }
    return nullptr;
}

void QueueEvent(EventQueueState *tsdPtr, Kel_Event *evPtr, Kel_QueuePosition position) {
    Kel_MutexLock(&tsdPtr->queueMutex);
    // Appending must clear the link first, because a null nextPtr is how the other functions
    // recognise the last event.
    if (position == KEL_QUEUE_TAIL) {
        evPtr->nextPtr = nullptr;
        if (tsdPtr->firstEventPtr == nullptr) {
            tsdPtr->firstEventPtr = evPtr;
        } else {
            tsdPtr->lastEventPtr->nextPtr = evPtr;
        }
        tsdPtr->lastEventPtr = evPtr;
    } else if (position == KEL_QUEUE_HEAD) {
        evPtr->nextPtr = tsdPtr->firstEventPtr;
        // On an empty queue the new event is also the last one. The marker stays where it is, so
        // later marked events still follow the earlier marked ones and not this event.
        if (tsdPtr->firstEventPtr == nullptr) {
            tsdPtr->lastEventPtr = evPtr;
        }
        tsdPtr->firstEventPtr = evPtr;
    } else if (position == KEL_QUEUE_MARK) {
        // Marked events go ahead of the ordinary ones yet keep their own order. With X, Y queued
        // and no marker, marking A gives A, X, Y, and then marking B gives A, B, X, Y with the
        // marker on B.
        if (tsdPtr->markerEventPtr == nullptr) {
            evPtr->nextPtr = tsdPtr->firstEventPtr;
            tsdPtr->firstEventPtr = evPtr;
        } else {
            evPtr->nextPtr = tsdPtr->markerEventPtr->nextPtr;
            tsdPtr->markerEventPtr->nextPtr = evPtr;
        }
        tsdPtr->markerEventPtr = evPtr;
        if (evPtr->nextPtr == nullptr) {
            tsdPtr->lastEventPtr = evPtr;
        }
    }
    Kel_MutexUnlock(&tsdPtr->queueMutex);
}

/* Caller holds the queue mutex. Unlinks the event when it is still queued; false when not. */
bool UnlinkEvent(EventQueueState *tsdPtr, Kel_Event *evPtr) {
    // The event's own fields are read only after its address has been found in the queue, so a
    // pointer to an event that was already freed is compared but not followed.
    if (tsdPtr->firstEventPtr == evPtr) {
        tsdPtr->firstEventPtr = evPtr->nextPtr;
        if (evPtr->nextPtr == nullptr) {
            tsdPtr->lastEventPtr = nullptr;
        }
        if (tsdPtr->markerEventPtr == evPtr) {
            tsdPtr->markerEventPtr = nullptr;
        }
        return true;
    }
    for (Kel_Event *prevPtr = tsdPtr->firstEventPtr; prevPtr != nullptr; prevPtr = prevPtr->nextPtr) {
        if (prevPtr->nextPtr == evPtr) {
            prevPtr->nextPtr = evPtr->nextPtr;
            if (evPtr->nextPtr == nullptr) {
                tsdPtr->lastEventPtr = prevPtr;
            }
            // Moving the marker back to the predecessor keeps the insertion point: in A, B, X with
            // the marker on B, removing B leaves it on A, and the next marked event lands between
            // A and X.
            if (tsdPtr->markerEventPtr == evPtr) {
                tsdPtr->markerEventPtr = prevPtr;
            }
            return true;
        }
    }
    return false;
}

/* Caller holds the queue mutex. */
bool IsQueued(EventQueueState *tsdPtr, Kel_Event *evPtr) {
    // Compares addresses only, so the caller may ask about an event that has been freed in the
    // meantime.
    for (Kel_Event *ptr = tsdPtr->firstEventPtr; ptr != nullptr; ptr = ptr->nextPtr) {
        if (ptr == evPtr) {
            return true;
        }
    }
    return false;
}

/* The next source is read before each call, so a procedure may delete its own source. */
void RunSetupProcs(EventQueueState *tsdPtr, int flags) {
    for (EventSource *sourcePtr = tsdPtr->firstEventSourcePtr; sourcePtr != nullptr;) {
        EventSource *nextPtr = sourcePtr->nextPtr;
        if (sourcePtr->setupProc != nullptr) {
            sourcePtr->setupProc(sourcePtr->clientData, flags);
        }
        sourcePtr = nextPtr;
    }
}

// Reads the next source before each call for the same reason as RunSetupProcs.
void RunCheckProcs(EventQueueState *tsdPtr, int flags) {
    for (EventSource *sourcePtr = tsdPtr->firstEventSourcePtr; sourcePtr != nullptr;) {
        EventSource *nextPtr = sourcePtr->nextPtr;
        if (sourcePtr->checkProc != nullptr) {
            sourcePtr->checkProc(sourcePtr->clientData, flags);
        }
        sourcePtr = nextPtr;
    }
}

// Flags that name no kind of event mean every kind, while other bits such as KEL_DONT_WAIT are
// kept. This is why Kel_ServiceAll can pass 0 to Kel_ServiceEvent.
int NormalizeFlags(int flags) {
    if ((flags & KEL_ALL_EVENTS) == 0) {
        flags |= KEL_ALL_EVENTS;
    }
    return flags;
}

} // namespace

extern "C" {

Kel_NotifierProcs kelNotifierProcs = {Kel_SetTimer, Kel_WaitForEvent, Kel_CreateFileHandler,
                                      Kel_DeleteFileHandler};

// Adds the calling thread to the list that Kel_ThreadQueueEvent and Kel_ThreadAlert search. A
// repeated call returns early, since linking the same record twice would corrupt the list.
void KelInitNotifier(void) {
    EventQueueState *tsdPtr = GetState();
    if (tsdPtr->initialized) {
        return;
    }
    Kel_MutexLock(&listLock);
    tsdPtr->threadId = Kel_GetCurrentThread();
    // The platform record is made before the thread is linked in, all under listLock, so
    // Kel_ThreadAlert cannot find a thread whose clientData is not yet set.
    tsdPtr->clientData = Kel_InitNotifier();
    tsdPtr->initialized = 1;
    tsdPtr->nextPtr = firstNotifierPtr;
    firstNotifierPtr = tsdPtr;
    Kel_MutexUnlock(&listLock);
}

void KelFinalizeNotifier(void) {
    auto *tsdPtr = static_cast<EventQueueState *>(KelThreadDataKeyGet(&dataKey));
    if (tsdPtr == nullptr) {
        return;
    }
    if (tsdPtr->initialized) {
        Kel_MutexLock(&listLock);
        // Holding listLock from here until the record is unlinked keeps another thread from
        // alerting a platform record that is already finalised, or from queueing to this thread
        // halfway through.
        Kel_FinalizeNotifier(tsdPtr->clientData);
        for (EventQueueState **linkPtr = &firstNotifierPtr; *linkPtr != nullptr;
             linkPtr = &(*linkPtr)->nextPtr) {
            if (*linkPtr == tsdPtr) {
                *linkPtr = tsdPtr->nextPtr;
                break;
            }
        }
        tsdPtr->initialized = 0;
        tsdPtr->clientData = nullptr;
        Kel_MutexUnlock(&listLock);
    }
    Kel_MutexFinalize(&tsdPtr->queueMutex);

    /* Nothing can reach the queue any more: what is left in it goes with the thread. */
    while (tsdPtr->firstEventPtr != nullptr) {
        // Leftover events are freed without running their procedures. The link is saved first
        // because it lies inside the block being freed.
        Kel_Event *evPtr = tsdPtr->firstEventPtr;
        tsdPtr->firstEventPtr = evPtr->nextPtr;
        Kel_Free(reinterpret_cast<char *>(evPtr));
    }
    tsdPtr->lastEventPtr = nullptr;
    tsdPtr->markerEventPtr = nullptr;
    while (tsdPtr->firstEventSourcePtr != nullptr) {
        EventSource *sourcePtr = tsdPtr->firstEventSourcePtr;
        tsdPtr->firstEventSourcePtr = sourcePtr->nextPtr;
        Kel_Free(reinterpret_cast<char *>(sourcePtr));
    }
}

// Copies the four pointers, so the caller's structure need not outlive the call.
void Kel_SetNotifier(Kel_NotifierProcs *notifierProcPtr) {
    kelNotifierProcs.createFileHandlerProc = notifierProcPtr->createFileHandlerProc;
    kelNotifierProcs.deleteFileHandlerProc = notifierProcPtr->deleteFileHandlerProc;
    kelNotifierProcs.setTimerProc = notifierProcPtr->setTimerProc;
    kelNotifierProcs.waitForEventProc = notifierProcPtr->waitForEventProc;
}

void Kel_CreateEventSource(Kel_EventSetupProc *setupProc, Kel_EventCheckProc *checkProc,
                           ClientData clientData) {
    EventQueueState *tsdPtr = GetState();
    auto *sourcePtr = reinterpret_cast<EventSource *>(Kel_Alloc(sizeof(EventSource)));
    sourcePtr->setupProc = setupProc;
    sourcePtr->checkProc = checkProc;
    sourcePtr->clientData = clientData;
    // New sources go to the front, so the newest one is called first. Registering the same triple
    // twice makes two records, and both are called.
    sourcePtr->nextPtr = tsdPtr->firstEventSourcePtr;
    tsdPtr->firstEventSourcePtr = sourcePtr;
}

void Kel_DeleteEventSource(Kel_EventSetupProc *setupProc, Kel_EventCheckProc *checkProc,
                           ClientData clientData) {
    EventQueueState *tsdPtr = GetState();
    for (EventSource **linkPtr = &tsdPtr->firstEventSourcePtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        EventSource *sourcePtr = *linkPtr;
        // All three values must match. Only the first match is removed, which is the newest, so a
        // source registered twice has to be deleted twice. No match leaves the list unchanged.
        if (sourcePtr->setupProc == setupProc && sourcePtr->checkProc == checkProc &&
            sourcePtr->clientData == clientData) {
            *linkPtr = sourcePtr->nextPtr;
            Kel_Free(reinterpret_cast<char *>(sourcePtr));
            return;
        }
    }
}

// The queue takes over the event, which must be a block that Kel_Free can release: it is freed
// after servicing, by Kel_DeleteEvents, or when the thread's notifier is finalised.
void Kel_QueueEvent(Kel_Event *evPtr, Kel_QueuePosition position) {
    QueueEvent(GetState(), evPtr, position);
}

void Kel_ThreadQueueEvent(Kel_ThreadId threadId, Kel_Event *evPtr, Kel_QueuePosition position) {
    // listLock stays held while queueing so that the target thread cannot unlink its record and
    // finalise its mutex meanwhile. The lock order is listLock first, then queueMutex. Queueing
    // does not wake the target; that is left to Kel_ThreadAlert.
    Kel_MutexLock(&listLock);
    EventQueueState *tsdPtr = FindThread(threadId);
    if (tsdPtr != nullptr) {
        QueueEvent(tsdPtr, evPtr, position);
    }
    Kel_MutexUnlock(&listLock);
}

void Kel_ThreadAlert(Kel_ThreadId threadId) {
    Kel_MutexLock(&listLock);
    EventQueueState *tsdPtr = FindThread(threadId);
    if (tsdPtr != nullptr) {
        Kel_AlertNotifier(tsdPtr->clientData);
    }
    Kel_MutexUnlock(&listLock);
}

void Kel_DeleteEvents(Kel_EventDeleteProc *proc, ClientData clientData) {
    EventQueueState *tsdPtr = GetState();
    Kel_MutexLock(&tsdPtr->queueMutex);
    Kel_Event *prevPtr = nullptr;
    Kel_Event *evPtr = tsdPtr->firstEventPtr;
    while (evPtr != nullptr) {
        // The callback runs with the queue mutex held and also sees events whose procedures are
        // still running. Only a return of exactly 1 deletes the event; any other value keeps it.
        if (proc(evPtr, clientData) == 1) {
            Kel_Event *hold = evPtr;
            if (prevPtr == nullptr) {
                tsdPtr->firstEventPtr = evPtr->nextPtr;
            } else {
                prevPtr->nextPtr = evPtr->nextPtr;
            }
            if (evPtr->nextPtr == nullptr) {
                tsdPtr->lastEventPtr = prevPtr;
            }
            if (tsdPtr->markerEventPtr == evPtr) {
                tsdPtr->markerEventPtr = prevPtr;
            }
            // Step on before freeing, since the link is part of the block. prevPtr stays put
            // because it now precedes the next event.
            evPtr = evPtr->nextPtr;
            Kel_Free(reinterpret_cast<char *>(hold));
        } else {
            prevPtr = evPtr;
            evPtr = evPtr->nextPtr;
        }
    }
    Kel_MutexUnlock(&tsdPtr->queueMutex);
}

// Runs at most one event to completion and returns 1 if it did, or if asynchronous handlers ran
// instead. An event whose procedure returns 0 stays queued in its place and the walk moves on to
// the next: if A declines and B accepts, B is removed and A is kept.
int Kel_ServiceEvent(int flags) {
    if (Kel_AsyncReady()) {
        Kel_AsyncInvoke(nullptr, KEL_OK);
        return 1;
    }
    EventQueueState *tsdPtr = GetState();
    flags = NormalizeFlags(flags);

    Kel_MutexLock(&tsdPtr->queueMutex);
    Kel_Event *evPtr = tsdPtr->firstEventPtr;
    while (evPtr != nullptr) {
        Kel_EventProc *proc = evPtr->proc;
        if (proc == nullptr) {
            /* Being handled further up the stack. */
            evPtr = evPtr->nextPtr;
            continue;
        }
        // A null proc marks the event as being handled, so a nested call skips it. The mutex is
        // released for the call so that the procedure can queue, delete or service events itself.
        evPtr->proc = nullptr;
        Kel_MutexUnlock(&tsdPtr->queueMutex);
        int result = proc(evPtr, flags);
        Kel_MutexLock(&tsdPtr->queueMutex);

        if (result) {
            // The procedure may have deleted its own event through Kel_DeleteEvents, which already
            // freed it. Freeing only what is still queued prevents a double free.
            if (UnlinkEvent(tsdPtr, evPtr)) {
                Kel_Free(reinterpret_cast<char *>(evPtr));
            }
            Kel_MutexUnlock(&tsdPtr->queueMutex);
            return 1;
        }
        // Restoring proc makes the event available again, but it may be written only if the event
        // still exists.
        if (IsQueued(tsdPtr, evPtr)) {
            evPtr->proc = proc;
            evPtr = evPtr->nextPtr;
        } else {
            /* Deleted while its procedure ran: the walk starts again from the head. */
            evPtr = tsdPtr->firstEventPtr;
        }
    }
    Kel_MutexUnlock(&tsdPtr->queueMutex);
    return 0;
}

int Kel_GetServiceMode(void) { return GetState()->serviceMode; }

int Kel_SetServiceMode(int mode) {
    EventQueueState *tsdPtr = GetState();
    int oldMode = tsdPtr->serviceMode;
    tsdPtr->serviceMode = mode;
    // The hook runs after the mode is stored, so code it calls already sees the new mode.
    Kel_ServiceModeHook(mode);
    return oldMode;
}

void Kel_SetMaxBlockTime(Kel_Time *timePtr) {
    EventQueueState *tsdPtr = GetState();
    // Keeps the shortest request, comparing seconds before microseconds. With 2 s stored, 1 s
    // 500000 us replaces it and 3 s is ignored. The stored limit lasts until Kel_DoOneEvent or
    // Kel_ServiceAll resets it.
    if (!tsdPtr->blockTimeSet || timePtr->sec < tsdPtr->blockTime.sec ||
        (timePtr->sec == tsdPtr->blockTime.sec && timePtr->usec < tsdPtr->blockTime.usec)) {
        tsdPtr->blockTime = *timePtr;
        tsdPtr->blockTimeSet = 1;
    }
    if (!tsdPtr->inTraversal) {
        Kel_SetTimer(tsdPtr->blockTimeSet ? &tsdPtr->blockTime : nullptr);
    }
}

int Kel_DoOneEvent(int flags) {
    if (Kel_AsyncReady()) {
        Kel_AsyncInvoke(nullptr, KEL_OK);
        return 1;
    }
    EventQueueState *tsdPtr = GetState();
    flags = NormalizeFlags(flags);

    int oldMode = tsdPtr->serviceMode;
    // Makes any Kel_ServiceAll reached during this call return 0 at once. Every exit after this
    // point must leave through the end of the loop so that the old mode is restored.
    tsdPtr->serviceMode = KEL_SERVICE_NONE;
    int result = 0;
    int waitResult = 0;

    while (true) {
        // A request for idle work alone skips the queue and the wait. Adding KEL_DONT_WAIT ends
        // the loop after one pass, even when no idle handler was ready.
        bool idleOnly = (flags & ~KEL_DONT_WAIT) == KEL_IDLE_EVENTS;
        if (idleOnly) {
            flags = KEL_IDLE_EVENTS | KEL_DONT_WAIT;
        } else {
            if (Kel_ServiceEvent(flags)) {
                result = 1;
                break;
            }
            if (flags & KEL_DONT_WAIT) {
                // A zero limit is stored before the setup procedures run, so a longer time
                // requested by one of them does not replace it.
                tsdPtr->blockTime.sec = 0;
                tsdPtr->blockTime.usec = 0;
                tsdPtr->blockTimeSet = 1;
            } else {
                tsdPtr->blockTimeSet = 0;
            }

            tsdPtr->inTraversal = 1;
            RunSetupProcs(tsdPtr, flags);
            tsdPtr->inTraversal = 0;

            // Null is passed only when waiting is allowed and no setup procedure asked for a
            // limit.
            Kel_Time *timePtr =
                ((flags & KEL_DONT_WAIT) || tsdPtr->blockTimeSet) ? &tsdPtr->blockTime : nullptr;
            waitResult = Kel_WaitForEvent(timePtr);
            // A negative result ends the call with 0, skipping the check procedures and idle work.
            if (waitResult < 0) {
                result = 0;
                break;
            }
            result = waitResult;

            RunCheckProcs(tsdPtr, flags);

            // Check procedures may have queued events for what the wait turned up, so the queue is
            // tried again before idle work gets a turn.
            if (Kel_ServiceEvent(flags)) {
                result = 1;
                break;
            }
        }

        if ((flags & KEL_IDLE_EVENTS) && KelServiceIdle()) {
            result = 1;
            break;
        }
        if (flags & KEL_DONT_WAIT) {
            break;
        }
        // A wait that returned 1 ends the call even though no queued event was completed;
        // otherwise the loop goes round and waits again.
        if (waitResult == 1) {
            result = 1;
            break;
        }
    }

    tsdPtr->serviceMode = oldMode;
    return result;
}

int Kel_ServiceAll(void) {
    EventQueueState *tsdPtr = GetState();
    // Stops recursion: an event procedure that calls back in here, or a call made inside
    // Kel_DoOneEvent, finds KEL_SERVICE_NONE and returns.
    if (tsdPtr->serviceMode == KEL_SERVICE_NONE) {
        return 0;
    }
    tsdPtr->serviceMode = KEL_SERVICE_NONE;
    if (Kel_AsyncReady()) {
        Kel_AsyncInvoke(nullptr, KEL_OK);
    }

    // The flag stays set until the timer is set below, so block times requested by sources and
    // event procedures are gathered first and the timer is set once with the shortest.
    tsdPtr->inTraversal = 1;
    tsdPtr->blockTimeSet = 0;
    RunSetupProcs(tsdPtr, KEL_ALL_EVENTS);
    RunCheckProcs(tsdPtr, KEL_ALL_EVENTS);

    int result = 0;
    // Drains the queue, including events added by the procedures it runs, until a pass completes
    // none. Events that keep declining stay queued and do not hold the loop.
    while (Kel_ServiceEvent(0)) {
        result = 1;
    }
    if (KelServiceIdle()) {
        result = 1;
    }

    Kel_SetTimer(tsdPtr->blockTimeSet ? &tsdPtr->blockTime : nullptr);
    tsdPtr->inTraversal = 0;
    tsdPtr->serviceMode = KEL_SERVICE_ALL;
    return result;
}

} // extern "C"
