// Mutex semaphores: owned by one thread at a time, requested again by their owner without
// blocking (each request needs its own release), with an optional time limit on the wait.
#include "dosSemTable.h"
#include "dosThread.h"

#include <chrono>
#include <unistd.h>

namespace {

constexpr ULONG kMaxNesting = 0xFFFF;

/* Owner of a closed record, so that no request can take it until it is reused. */
constexpr TID kClosed = ~static_cast<TID>(0);

bool Valid(host::Semaphore *sem, HMTX hmtx) { return sem->handle.load() == hmtx; }

/* Hands the semaphore on: wakes the waiting threads, which race for it again. */
void Wake(host::Semaphore *sem) {
    if (sem->requesters.load() > 0) {
        std::lock_guard<std::mutex> guard(sem->lock);
        sem->wake.notify_all();
    }
}

bool TryTake(host::Semaphore *sem, TID self) {
    TID expected = 0;
    return sem->owner.compare_exchange_strong(expected, self);
}

/* Owner of a semaphore it took through a stale handle: give it back. */
APIRET Undo(host::Semaphore *sem) {
    sem->owner.store(0);
    Wake(sem);
    return ERROR_INVALID_HANDLE;
}

APIRET Wait(host::Semaphore *sem, HMTX hmtx, TID self, ULONG ulTimeout) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(host::IsIndefinite(ulTimeout) ? 0 : ulTimeout);
    std::unique_lock<std::mutex> guard(sem->lock);
    sem->requesters++;
    APIRET rc;
    for (;;) {
        if (!Valid(sem, hmtx)) {
            rc = ERROR_INVALID_HANDLE;
            break;
        }
        if (TryTake(sem, self)) {
            rc = NO_ERROR;
            break;
        }
        if (host::IsIndefinite(ulTimeout)) {
            sem->wake.wait(guard);
        } else if (sem->wake.wait_until(guard, deadline) == std::cv_status::timeout) {
            rc = TryTake(sem, self) ? NO_ERROR : ERROR_TIMEOUT;
            break;
        }
    }
    sem->requesters--;
    guard.unlock();
    if (rc == NO_ERROR) {
        if (!Valid(sem, hmtx)) {
            return Undo(sem);
        }
        sem->count.store(1);
    }
    return rc;
}

} // namespace

extern "C" {

APIRET DosCreateMutexSem(PCSZ pszName, PHMTX phmtx, ULONG flAttr, BOOL32 fState) {
    if (phmtx == nullptr || (flAttr & ~static_cast<ULONG>(DC_SEM_SHARED)) != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    if (pszName != nullptr) {
        return ERROR_INVALID_NAME; /* named semaphores are not offered by this host */
    }
    HMTX handle;
    host::Semaphore *sem = host::SemCreate(host::SemKind::Mutex, &handle);
    if (sem == nullptr) {
        return ERROR_TOO_MANY_HANDLES;
    }
    /* A closed record keeps its closed owner until here, so a stale request cannot take it. */
    sem->count.store(fState ? 1 : 0);
    sem->owner.store(fState ? host::CurrentTid() : 0);
    host::SemPublish(sem, handle);
    *phmtx = handle;
    return NO_ERROR;
}

APIRET DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout) {
    host::Semaphore *sem = host::SemLookup(hmtx, host::SemKind::Mutex);
    if (sem == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    TID self = host::CurrentTid();
    /* A semaphore this thread owns cannot be closed, so the handle is still good. */
    if (sem->owner.load() == self) {
        ULONG count = sem->count.load();
        if (count >= kMaxNesting) {
            return ERROR_TOO_MANY_SEM_REQUESTS;
        }
        sem->count.store(count + 1);
        return NO_ERROR;
    }
    if (TryTake(sem, self)) {
        if (!Valid(sem, hmtx)) {
            return Undo(sem);
        }
        sem->count.store(1);
        return NO_ERROR;
    }
    if (ulTimeout == SEM_IMMEDIATE_RETURN) {
        return Valid(sem, hmtx) ? ERROR_TIMEOUT : ERROR_INVALID_HANDLE;
    }
    return Wait(sem, hmtx, self, ulTimeout);
}

APIRET DosReleaseMutexSem(HMTX hmtx) {
    host::Semaphore *sem = host::SemLookup(hmtx, host::SemKind::Mutex);
    if (sem == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (sem->owner.load() != host::CurrentTid()) {
        return ERROR_NOT_OWNER;
    }
    ULONG count = sem->count.load() - 1;
    sem->count.store(count);
    if (count == 0) {
        sem->owner.store(0);
        Wake(sem);
    }
    return NO_ERROR;
}

APIRET DosCloseMutexSem(HMTX hmtx) {
    host::Semaphore *sem = host::SemLookup(hmtx, host::SemKind::Mutex);
    if (sem == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> guard(sem->lock);
    if (!Valid(sem, hmtx)) {
        return ERROR_INVALID_HANDLE;
    }
    TID expected = 0;
    if (!sem->owner.compare_exchange_strong(expected, kClosed)) {
        return ERROR_SEM_BUSY;
    }
    host::SemClose(sem);
    return NO_ERROR;
}

APIRET DosQueryMutexSem(HMTX hmtx, PPID ppid, PTID ptid, PULONG pulCount) {
    host::Semaphore *sem = host::SemLookup(hmtx, host::SemKind::Mutex);
    if (sem == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    TID owner = sem->owner.load();
    if (owner == kClosed) {
        return ERROR_INVALID_HANDLE;
    }
    if (ppid != nullptr) {
        *ppid = owner != 0 ? static_cast<PID>(getpid()) : 0;
    }
    if (ptid != nullptr) {
        *ptid = owner;
    }
    if (pulCount != nullptr) {
        *pulCount = owner != 0 ? sem->count.load() : 0;
    }
    return NO_ERROR;
}

} // extern "C"
