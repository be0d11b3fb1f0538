// The platform's start-up: standard handles kept open, and the globals lock that guards the
// use-PM flag, made by the platform initialisation or by its first use, whichever comes first.
#include "kelOS2Int.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

HMTX globalsLock;
std::once_flag globalsLockCreated;
bool globalsLockMade;

void CreateGlobalsLock() {
    globalsLockMade = DosCreateMutexSem(nullptr, &globalsLock, DC_SEM_SHARED, FALSE) == NO_ERROR;
}

/* A standard handle the process was started without is opened on the null device, so that no
 * file the script opens later takes its number and receives the interpreter's own output or
 * error messages. */
void OpenClosedStandardHandles() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        int nullFd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (nullFd >= 0 && nullFd != fd) {
            dup2(nullFd, fd);
            close(nullFd);
        }
    }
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
    OpenClosedStandardHandles();
    std::call_once(globalsLockCreated, CreateGlobalsLock);
    if (!globalsLockMade) {
        Kel_Panic("Can't create the globals Lock in KelpInitPlatform");
    }
}
