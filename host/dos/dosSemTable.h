// Host-internal table of semaphore handles shared by mutex and event semaphores: a handle
// names one live semaphore of one kind, and a closed handle names nothing.
#ifndef HOST_DOS_SEM_TABLE_H
#define HOST_DOS_SEM_TABLE_H

#include "os2.h"

#include <memory>

namespace host {

struct Semaphore {
    enum class Kind { Mutex, Event };
    explicit Semaphore(Kind k) : kind(k) {}
    virtual ~Semaphore() = default;
    const Kind kind;
};

// A wait limit this long means no limit (the indefinite wait of 32-bit callers included).
inline bool IsIndefinite(ULONG timeout) { return timeout >= 0xFFFFFFFFUL; }

// Enters the semaphore and returns its handle, or 0 when the table is full.
LHANDLE SemEnter(std::shared_ptr<Semaphore> sem);

// The semaphore of that handle and kind, or null.
std::shared_ptr<Semaphore> SemLookup(LHANDLE handle, Semaphore::Kind kind);

// Removes the handle from the table.
void SemRemove(LHANDLE handle);

} // namespace host

#endif
