// The platform's start-up: the globals lock that guards the use-PM flag, made by the platform
// initialisation or by its first use, whichever comes first.
#include "kelOS2Int.h"

#include <mutex>

namespace {

HMTX globalsLock;
std::once_flag globalsLockCreated;
bool globalsLockMade;

void CreateGlobalsLock() {
    globalsLockMade = DosCreateMutexSem(nullptr, &globalsLock, DC_SEM_SHARED, FALSE) == NO_ERROR;
}

} // namespace

void KelOS2GlobalsLock(void) {
    std::call_once(globalsLockCreated, CreateGlobalsLock);
    DosRequestMutexSem(globalsLock, SEM_INDEFINITE_WAIT);
}

void KelOS2GlobalsUnlock(void) { DosReleaseMutexSem(globalsLock); }

void KelOS2GlobalsClose(void) {
    std::call_once(globalsLockCreated, CreateGlobalsLock);
    DosCloseMutexSem(globalsLock);
}

extern "C" void KelpInitPlatform(void) {
    std::call_once(globalsLockCreated, CreateGlobalsLock);
    if (!globalsLockMade) {
        Kel_Panic("Can't create the globals Lock in KelpInitPlatform");
    }
}
