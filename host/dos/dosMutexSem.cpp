// Mutex semaphores: owned by one thread at a time, requested again by their owner without
// blocking (each request needs its own release), with an optional time limit on the wait.
#include "dosSemTable.h"
#include "dosThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unistd.h>

namespace {

constexpr ULONG kMaxNesting = 0xFFFF;

struct MutexSem : host::Semaphore {
    MutexSem() : Semaphore(Kind::Mutex) {}
    std::mutex lock;
    std::condition_variable freed;
    TID owner = 0;
    ULONG count = 0;
    bool closed = false;
};

std::shared_ptr<MutexSem> Find(HMTX hmtx) {
    return std::static_pointer_cast<MutexSem>(host::SemLookup(hmtx, host::Semaphore::Kind::Mutex));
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
    auto sem = std::make_shared<MutexSem>();
    if (fState) {
        sem->owner = host::CurrentTid();
        sem->count = 1;
    }
    HMTX handle = host::SemEnter(sem);
    if (handle == 0) {
        return ERROR_TOO_MANY_HANDLES;
    }
    *phmtx = handle;
    return NO_ERROR;
}

APIRET DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout) {
    std::shared_ptr<MutexSem> sem = Find(hmtx);
    if (!sem) {
        return ERROR_INVALID_HANDLE;
    }
    TID self = host::CurrentTid();
    std::unique_lock<std::mutex> guard(sem->lock);
    if (sem->owner == self) {
        if (sem->count >= kMaxNesting) {
            return ERROR_TOO_MANY_SEM_REQUESTS;
        }
        sem->count++;
        return NO_ERROR;
    }
    auto available = [&] { return sem->closed || sem->owner == 0; };
    if (host::IsIndefinite(ulTimeout)) {
        sem->freed.wait(guard, available);
    } else if (!sem->freed.wait_for(guard, std::chrono::milliseconds(ulTimeout), available)) {
        return ERROR_TIMEOUT;
    }
    if (sem->closed) {
        return ERROR_INVALID_HANDLE;
    }
    sem->owner = self;
    sem->count = 1;
    return NO_ERROR;
}

APIRET DosReleaseMutexSem(HMTX hmtx) {
    std::shared_ptr<MutexSem> sem = Find(hmtx);
    if (!sem) {
        return ERROR_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> guard(sem->lock);
    if (sem->owner != host::CurrentTid()) {
        return ERROR_NOT_OWNER;
    }
    if (--sem->count == 0) {
        sem->owner = 0;
        sem->freed.notify_one();
    }
    return NO_ERROR;
}

APIRET DosCloseMutexSem(HMTX hmtx) {
    std::shared_ptr<MutexSem> sem = Find(hmtx);
    if (!sem) {
        return ERROR_INVALID_HANDLE;
    }
    {
        std::lock_guard<std::mutex> guard(sem->lock);
        if (sem->owner != 0) {
            return ERROR_SEM_BUSY;
        }
        sem->closed = true;
        sem->freed.notify_all();
    }
    host::SemRemove(hmtx);
    return NO_ERROR;
}

APIRET DosQueryMutexSem(HMTX hmtx, PPID ppid, PTID ptid, PULONG pulCount) {
    std::shared_ptr<MutexSem> sem = Find(hmtx);
    if (!sem) {
        return ERROR_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> guard(sem->lock);
    if (ppid != nullptr) {
        *ppid = sem->owner != 0 ? static_cast<PID>(getpid()) : 0;
    }
    if (ptid != nullptr) {
        *ptid = sem->owner;
    }
    if (pulCount != nullptr) {
        *pulCount = sem->count;
    }
    return NO_ERROR;
}

} // extern "C"
