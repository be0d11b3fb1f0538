// Threads and the process-wide locks: thread start, end and identity, the init and master
// locks, and the allocator's mutex, which exists before any allocation can be made.
#include "kelOS2Int.h"

#include <emxthread.h>

#include <mutex>

namespace {

HMTX initLock;
HMTX masterLock;
std::once_flag locksCreated;

Kel_Mutex_ allocMutexRecord;
Kel_Mutex allocMutex;
std::once_flag allocMutexCreated;

constexpr unsigned kDefaultStackSize = 0x30000;

void CreateLocks() {
    if (DosCreateMutexSem(nullptr, &initLock, DC_SEM_SHARED, FALSE) != NO_ERROR) {
        Kel_Panic("Can't create the init Lock in KelpInitLock");
    }
    if (DosCreateMutexSem(nullptr, &masterLock, DC_SEM_SHARED, FALSE) != NO_ERROR) {
        Kel_Panic("Can't create the master Lock in KelpInitLock");
    }
}

} // namespace

extern "C" {

int Kel_CreateThread(Kel_ThreadId *idPtr, Kel_ThreadCreateProc *proc, ClientData clientData,
                     int stackSize, int flags) {
    (void)flags;
    unsigned size = stackSize > 0 ? static_cast<unsigned>(stackSize) : kDefaultStackSize;
    int tid = _beginthread(proc, nullptr, size, clientData);
    if (tid == -1) {
        return KEL_ERROR;
    }
    if (idPtr != nullptr) {
        *idPtr = static_cast<Kel_ThreadId>(tid);
    }
    return KEL_OK;
}

void KelpThreadExit(int status) {
    (void)status;
    _endthread();
}

Kel_ThreadId Kel_GetCurrentThread(void) {
    PTIB tib;
    DosGetInfoBlocks(&tib, nullptr);
    return static_cast<Kel_ThreadId>(tib->tib_ptib2->tib2_ultid);
}

void KelpInitLock(void) {
    std::call_once(locksCreated, CreateLocks);
    DosRequestMutexSem(initLock, SEM_INDEFINITE_WAIT);
}

void KelpInitUnlock(void) { DosReleaseMutexSem(initLock); }

void KelpMasterLock(void) {
    std::call_once(locksCreated, CreateLocks);
    DosRequestMutexSem(masterLock, SEM_INDEFINITE_WAIT);
}

void KelpMasterUnlock(void) { DosReleaseMutexSem(masterLock); }

/* When the semaphore cannot be made the word stays empty, and the first lock creates one. */
Kel_Mutex *Kel_GetAllocMutex(void) {
    std::call_once(allocMutexCreated, [] {
        if (DosCreateMutexSem(nullptr, &allocMutexRecord.hmtx, DC_SEM_SHARED, FALSE) == NO_ERROR) {
            KelOS2AtomicWord(&allocMutex).store(&allocMutexRecord);
        }
    });
    return &allocMutex;
}

} // extern "C"
