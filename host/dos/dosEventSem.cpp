// Event semaphores: a post releases every thread waiting at that moment and leaves the
// semaphore posted until it is reset; the post count records posts since the last reset.
#include "dosSemTable.h"

#include <chrono>

namespace {

// Apart from creation, the calls turn a handle into a locked semaphore record through Lock, work
// on it under that lock, and release it when their guard leaves scope. The post count decides
// whether a wait returns at once, while the generation number, raised by the first post after a
// reset, is what sleeping threads watch. The waiters count links the calls: a post notifies, and a
// close is refused, while it is above zero.
constexpr ULONG kMaxPosts = 0xFFFF;

/* The record of a live event semaphore, locked, or null. */
host::Semaphore *Lock(HEV hev, std::unique_lock<std::mutex> &guard) {
    host::Semaphore *sem = host::SemLookup(hev, host::SemKind::Event);
    if (sem == nullptr) {
        return nullptr;
    }
    // Another thread may close the semaphore between the lookup and this lock, so the handle is
    // compared again once the lock is held. On success the caller's guard keeps the lock.
    guard = std::unique_lock<std::mutex>(sem->lock);
    if (sem->handle.load(std::memory_order_relaxed) != hev) {
        guard.unlock();
        return nullptr;
    }
    return sem;
}

} // namespace

extern "C" {

APIRET DosCreateEventSem(PCSZ pszName, PHEV phev, ULONG flAttr, BOOL32 fState) {
    if (phev == nullptr || (flAttr & ~static_cast<ULONG>(DC_SEM_SHARED)) != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    if (pszName != nullptr) {
        return ERROR_INVALID_NAME; /* named semaphores are not offered by this host */
    }
    HEV handle;
    host::Semaphore *sem = host::SemCreate(host::SemKind::Event, &handle);
    if (sem == nullptr) {
        return ERROR_TOO_MANY_HANDLES;
    }
    // The generation stays as it is: the caller has no handle yet, so no thread can be waiting for
    // this first post.
    if (fState) {
        std::lock_guard<std::mutex> guard(sem->lock);
        sem->postCount = 1;
    }
    host::SemPublish(sem, handle);
    *phev = handle;
    return NO_ERROR;
}

APIRET DosPostEventSem(HEV hev) {
    std::unique_lock<std::mutex> guard;
    host::Semaphore *sem = Lock(hev, guard);
    if (sem == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    // Tested before the increment, so the count stops at 65535 and a further post changes nothing.
    if (sem->postCount >= kMaxPosts) {
        return ERROR_TOO_MANY_POSTS;
    }
    // A repeated post is still counted although it returns an error; just the step from 0 to 1
    // goes on to release waiters.
    if (sem->postCount++ > 0) {
        return ERROR_ALREADY_POSTED;
    }
    sem->generation++;
    if (sem->waiters > 0) {
        sem->wake.notify_all();
    }
    return NO_ERROR;
}

APIRET DosResetEventSem(HEV hev, PULONG pulPostCt) {
    std::unique_lock<std::mutex> guard;
    host::Semaphore *sem = Lock(hev, guard);
    if (sem == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (pulPostCt != nullptr) {
        *pulPostCt = sem->postCount;
    }
    if (sem->postCount == 0) {
        return ERROR_ALREADY_RESET;
    }
    sem->postCount = 0;
    return NO_ERROR;
}

APIRET DosWaitEventSem(HEV hev, ULONG ulTimeout) {
    std::unique_lock<std::mutex> guard;
    host::Semaphore *sem = Lock(hev, guard);
    if (sem == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (sem->postCount > 0) {
        return NO_ERROR;
    }
    if (ulTimeout == SEM_IMMEDIATE_RETURN) {
        return ERROR_TIMEOUT;
    }
    // Waiters compare generations, not the post count, because a reset may run before they wake.
    // With start 4, a post makes it 5 and a reset clears the count, yet 5 != 4 still releases the
    // thread.
    unsigned long start = sem->generation;
    auto released = [&] { return sem->handle.load(std::memory_order_relaxed) != hev || sem->generation != start; };
    sem->waiters++;
    bool woken = true;
    if (host::IsIndefinite(ulTimeout)) {
        sem->wake.wait(guard, released);
    } else {
        // On timeout wait_for returns the predicate's value, so a post that arrives just as the
        // time runs out counts as success.
        woken = sem->wake.wait_for(guard, std::chrono::milliseconds(ulTimeout), released);
    }
    sem->waiters--;
    if (!woken) {
        return ERROR_TIMEOUT;
    }
    return sem->handle.load(std::memory_order_relaxed) != hev ? ERROR_INVALID_HANDLE : NO_ERROR;
}

APIRET DosQueryEventSem(HEV hev, PULONG pulPostCt) {
    if (pulPostCt == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::unique_lock<std::mutex> guard;
    host::Semaphore *sem = Lock(hev, guard);
    if (sem == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    *pulPostCt = sem->postCount;
    return NO_ERROR;
}

APIRET DosCloseEventSem(HEV hev) {
    std::unique_lock<std::mutex> guard;
    host::Semaphore *sem = Lock(hev, guard);
    if (sem == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (sem->waiters > 0) {
        return ERROR_SEM_BUSY;
    }
    // The guard unlocks sem->lock after this call, so the record's memory must outlive SemClose.
    host::SemClose(sem);
    return NO_ERROR;
}

} // extern "C"
