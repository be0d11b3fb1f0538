// Event semaphores: a post releases every thread waiting at that moment and leaves the
// semaphore posted until it is reset; the post count records posts since the last reset.
#include "dosSemTable.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr ULONG kMaxPosts = 0xFFFF;

struct EventSem : host::Semaphore {
    EventSem() : Semaphore(Kind::Event) {}
    std::mutex lock;
    std::condition_variable posted;
    ULONG postCount = 0;
    unsigned long generation = 0; /* raised by every post, so a post then reset still wakes */
    ULONG waiters = 0;
    bool closed = false;
};

std::shared_ptr<EventSem> Find(HEV hev) {
    return std::static_pointer_cast<EventSem>(host::SemLookup(hev, host::Semaphore::Kind::Event));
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
    auto sem = std::make_shared<EventSem>();
    sem->postCount = fState ? 1 : 0;
    HEV handle = host::SemEnter(sem);
    if (handle == 0) {
        return ERROR_TOO_MANY_HANDLES;
    }
    *phev = handle;
    return NO_ERROR;
}

APIRET DosPostEventSem(HEV hev) {
    std::shared_ptr<EventSem> sem = Find(hev);
    if (!sem) {
        return ERROR_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> guard(sem->lock);
    if (sem->postCount >= kMaxPosts) {
        return ERROR_TOO_MANY_POSTS;
    }
    if (sem->postCount++ > 0) {
        return ERROR_ALREADY_POSTED;
    }
    sem->generation++;
    sem->posted.notify_all();
    return NO_ERROR;
}

APIRET DosResetEventSem(HEV hev, PULONG pulPostCt) {
    std::shared_ptr<EventSem> sem = Find(hev);
    if (!sem) {
        return ERROR_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> guard(sem->lock);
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
    std::shared_ptr<EventSem> sem = Find(hev);
    if (!sem) {
        return ERROR_INVALID_HANDLE;
    }
    std::unique_lock<std::mutex> guard(sem->lock);
    if (sem->postCount > 0) {
        return NO_ERROR;
    }
    unsigned long start = sem->generation;
    auto released = [&] { return sem->closed || sem->generation != start; };
    sem->waiters++;
    bool woken = true;
    if (host::IsIndefinite(ulTimeout)) {
        sem->posted.wait(guard, released);
    } else {
        woken = sem->posted.wait_for(guard, std::chrono::milliseconds(ulTimeout), released);
    }
    sem->waiters--;
    if (!woken) {
        return ERROR_TIMEOUT;
    }
    return sem->closed ? ERROR_INVALID_HANDLE : NO_ERROR;
}

APIRET DosQueryEventSem(HEV hev, PULONG pulPostCt) {
    std::shared_ptr<EventSem> sem = Find(hev);
    if (!sem) {
        return ERROR_INVALID_HANDLE;
    }
    if (pulPostCt == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> guard(sem->lock);
    *pulPostCt = sem->postCount;
    return NO_ERROR;
}

APIRET DosCloseEventSem(HEV hev) {
    std::shared_ptr<EventSem> sem = Find(hev);
    if (!sem) {
        return ERROR_INVALID_HANDLE;
    }
    {
        std::lock_guard<std::mutex> guard(sem->lock);
        if (sem->waiters > 0) {
            return ERROR_SEM_BUSY;
        }
        sem->closed = true;
    }
    host::SemRemove(hev);
    return NO_ERROR;
}

} // extern "C"
