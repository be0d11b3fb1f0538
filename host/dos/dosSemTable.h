// Host-internal table of semaphore handles shared by mutex and event semaphores: a handle
// names one live semaphore of one kind, and a closed handle names nothing.
#ifndef HOST_DOS_SEM_TABLE_H
#define HOST_DOS_SEM_TABLE_H

#include "os2.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace host {

enum class SemKind { Mutex, Event };

// The record of one semaphore. Records are never freed: a closed one serves a later
// semaphore under a new handle, so a thread holding a stale handle finds the handle changed
// (checked under the record's lock) instead of freed memory.
struct Semaphore {
    std::atomic<LHANDLE> handle{0}; /* 0 while closed */
    std::mutex lock;
    std::condition_variable wake;
    /* mutex semaphores: the owner is taken by compare-and-swap; the lock and the condition
     * serve only threads that must wait */
    std::atomic<TID> owner{0};
    std::atomic<ULONG> count{0}; /* changed by the owner only */
    std::atomic<ULONG> requesters{0};
    /* event semaphores */
    ULONG postCount = 0;
    unsigned long generation = 0; /* raised by every post, so a post then reset still wakes */
    ULONG waiters = 0;
};

// A record for a new semaphore of that kind with its event state reset (the mutex calls set
// the mutex state), and its handle through handlePtr; null when the table is full. The
// handle names the record once published.
Semaphore *SemCreate(SemKind kind, LHANDLE *handlePtr);

// Makes the handle name the record; called when the caller has set the initial state.
void SemPublish(Semaphore *sem, LHANDLE handle);

// The record a handle of that kind names, or null. The caller checks again under the
// record's lock that sem->handle still equals the handle.
Semaphore *SemLookup(LHANDLE handle, SemKind kind);

// Closes the record: the handle names nothing from now on. Caller holds the record's lock.
void SemClose(Semaphore *sem);

// A wait limit this long means no limit (the indefinite wait of 32-bit callers included).
inline bool IsIndefinite(ULONG timeout) { return timeout >= 0xFFFFFFFFUL; }

} // namespace host

#endif
