// Mutexes and conditions on OS/2 semaphores: zero-filled words that get their semaphores on
// first use; a condition wakes all its waiters, each waiting on its own event semaphore.
#include "kelOS2Int.h"

#include <cstdlib>

namespace {

// One waiter record per thread, so a thread can stand in the list of one condition at a time.
Kel_ThreadDataKey waiterKey;

// Returns zeroed memory and never null; the abort covers a Kel_Panic that comes back.
template <typename T> T *AllocRecord() {
    T *record = static_cast<T *>(calloc(1, sizeof(T)));
    if (record == nullptr) {
        Kel_Panic("unable to alloc %d bytes", static_cast<int>(sizeof(T)));
        abort();
    }
    return record;
}

// Null waits without limit. Fractions of a millisecond are dropped: 2 s and 500999 us give 2500,
// while 0 s and 999 us give 0, which does not block.
ULONG TimeoutOf(const Kel_Time *timePtr) {
    if (timePtr == nullptr) {
        return SEM_INDEFINITE_WAIT;
    }
    long long msec = static_cast<long long>(timePtr->sec) * 1000 + timePtr->usec / 1000;
    if (msec < 0) {
        return 0;
    }
    // SEM_INDEFINITE_WAIT is 0xFFFFFFFF, so long times stop one below it: 5000000 s would be
    // 5000000000 ms and becomes 0xFFFFFFFE, still a finite wait.
    if (msec >= 0xFFFFFFFFLL) {
        return 0xFFFFFFFEUL;
    }
    return static_cast<ULONG>(msec);
}

// Once the state is WAITER_FINALIZED, a later Kel_ConditionWait on this thread returns at once
// instead of using the closed semaphore.
void ConditionThreadCleanup(ClientData clientData) {
    auto *waiter = static_cast<ConditionWaiter *>(clientData);
    waiter->state = WAITER_FINALIZED;
    DosCloseEventSem(waiter->hev);
}

} // namespace

extern "C" {

void Kel_MutexLock(Kel_Mutex *mutexPtr) {
    std::atomic<Kel_Mutex_ *> &word = KelOS2AtomicWord(mutexPtr);
    Kel_Mutex_ *record = word.load();
    if (record == nullptr) {
        KelpMasterLock();
        // Another thread may have stored a record between the first load and the master lock.
        record = word.load();
        if (record == nullptr) {
            record = AllocRecord<Kel_Mutex_>();
            DosCreateMutexSem(nullptr, &record->hmtx, DC_SEM_SHARED, FALSE);
            // Stored after the semaphore exists, because a thread that sees a non-null word skips
            // the master lock and requests hmtx directly.
            word.store(record);
            KelRememberMutex(mutexPtr);
        }
        KelpMasterUnlock();
    }
    DosRequestMutexSem(record->hmtx, SEM_INDEFINITE_WAIT);
}

void Kel_MutexUnlock(Kel_Mutex *mutexPtr) {
    Kel_Mutex_ *record = KelOS2AtomicWord(mutexPtr).load();
    if (record != nullptr) {
        DosReleaseMutexSem(record->hmtx);
    }
}

// No thread may hold or await the mutex here. The word goes back to null, so a second call does
// nothing and a later lock builds a new record.
void KelpFinalizeMutex(Kel_Mutex *mutexPtr) {
    std::atomic<Kel_Mutex_ *> &word = KelOS2AtomicWord(mutexPtr);
    Kel_Mutex_ *record = word.load();
    if (record != nullptr) {
        DosCloseMutexSem(record->hmtx);
        free(record);
        word.store(nullptr);
    }
}

// The caller holds mutexPtr and holds it again on return. Nothing tells a timeout from a
// notification, so callers must recheck what they wait for.
void Kel_ConditionWait(Kel_Condition *condPtr, Kel_Mutex *mutexPtr, Kel_Time *timePtr) {
    auto *waiter = static_cast<ConditionWaiter *>(Kel_GetThreadData(&waiterKey, sizeof(ConditionWaiter)));
    if (waiter->state == WAITER_FINALIZED) {
        return;
    }
    if (waiter->state == WAITER_UNINITIALIZED) {
        bool setUp = false;
        KelpMasterLock();
        if (waiter->state == WAITER_UNINITIALIZED) {
            DosCreateEventSem(nullptr, &waiter->hev, 0, FALSE);
            waiter->nextPtr = nullptr;
            waiter->prevPtr = nullptr;
            waiter->state = WAITER_IDLE;
            setUp = true;
        }
        KelpMasterUnlock();
        if (setUp) {
            Kel_CreateThreadExitHandler(ConditionThreadCleanup, waiter);
        }
    }

    std::atomic<Kel_Condition_ *> &word = KelOS2AtomicWord(condPtr);
    Kel_Condition_ *cond = word.load();
    if (cond == nullptr) {
        KelpMasterLock();
        cond = word.load();
        if (cond == nullptr) {
            cond = AllocRecord<Kel_Condition_>();
            DosCreateMutexSem(nullptr, &cond->condHmtx, DC_SEM_SHARED, FALSE);
            cond->firstWaiter = nullptr;
            cond->lastWaiter = nullptr;
            word.store(cond);
            KelRememberCondition(condPtr);
        }
        KelpMasterUnlock();
    }

    ULONG timeout = TimeoutOf(timePtr);

    waiter->state = WAITER_WAITING;
    waiter->nextPtr = nullptr;
    DosRequestMutexSem(cond->condHmtx, SEM_INDEFINITE_WAIT);
    waiter->prevPtr = cond->lastWaiter;
    if (cond->lastWaiter != nullptr) {
        cond->lastWaiter->nextPtr = waiter;
    } else {
        cond->firstWaiter = waiter;
    }
    cond->lastWaiter = waiter;
    // Released while condHmtx is still held: a thread that now takes the mutex and notifies blocks
    // until this waiter is queued and its event reset, so the wake-up is not lost.
    Kel_MutexUnlock(mutexPtr);

    APIRET rc = NO_ERROR;
    // The state decides, not the event. Reset and post both happen under condHmtx, so a post that
    // comes after the release below ends the wait at once.
    while (waiter->state == WAITER_WAITING) {
        ULONG postCount;
        DosResetEventSem(waiter->hev, &postCount);
        DosReleaseMutexSem(cond->condHmtx);
        rc = DosWaitEventSem(waiter->hev, timeout);
        DosRequestMutexSem(cond->condHmtx, SEM_INDEFINITE_WAIT);
        if (rc == ERROR_TIMEOUT) {
            break;
        }
    }

    // A notifier can get in between the timeout and regaining condHmtx; it has then unlinked the
    // waiter and set WAITER_IDLE. Unlinking again with both links null would empty the list and
    // lose newer waiters.
    if (rc == ERROR_TIMEOUT && waiter->state != WAITER_IDLE) {
        if (waiter->prevPtr != nullptr) {
            waiter->prevPtr->nextPtr = waiter->nextPtr;
        } else {
            cond->firstWaiter = waiter->nextPtr;
        }
        if (waiter->nextPtr != nullptr) {
            waiter->nextPtr->prevPtr = waiter->prevPtr;
        } else {
            cond->lastWaiter = waiter->prevPtr;
        }
        waiter->nextPtr = nullptr;
        waiter->prevPtr = nullptr;
        waiter->state = WAITER_IDLE;
    }

    // Given up before the mutex is requested, since a notifier may hold that mutex while it waits
    // for condHmtx; the other order could deadlock.
    DosReleaseMutexSem(cond->condHmtx);
    Kel_MutexLock(mutexPtr);
}

void Kel_ConditionNotify(Kel_Condition *condPtr) {
    if (condPtr == nullptr) {
        return;
    }
    Kel_Condition_ *cond = KelOS2AtomicWord(condPtr).load();
    if (cond == nullptr) {
        return;
    }
    DosRequestMutexSem(cond->condHmtx, SEM_INDEFINITE_WAIT);
    ConditionWaiter *waiter = cond->firstWaiter;
    while (waiter != nullptr) {
        // Read before the links are cleared below.
        ConditionWaiter *next = waiter->nextPtr;
        waiter->state = WAITER_IDLE;
        waiter->nextPtr = nullptr;
        waiter->prevPtr = nullptr;
        DosPostEventSem(waiter->hev);
        waiter = next;
    }
    cond->firstWaiter = nullptr;
    cond->lastWaiter = nullptr;
    DosReleaseMutexSem(cond->condHmtx);
}

// Waiter records belong to their threads and are not freed here. No thread may still be waiting,
// as it would request condHmtx again on waking.
void KelpFinalizeCondition(Kel_Condition *condPtr) {
    std::atomic<Kel_Condition_ *> &word = KelOS2AtomicWord(condPtr);
    Kel_Condition_ *cond = word.load();
    if (cond != nullptr) {
        DosCloseMutexSem(cond->condHmtx);
        free(cond);
        word.store(nullptr);
    }
}

} // extern "C"
