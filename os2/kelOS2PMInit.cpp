// PM mode: the process-wide use-PM flag, each thread's anchor block and message queue, and
// the platform exit that gives the desktop its pointer back.
#include "kelOS2Int.h"
#include "kelOS2.h"

#include <os2pm.h>

#include <cstdlib>

namespace {

// Keeps one use-PM flag for the process, behind the globals lock, and an anchor block with a
// message queue for each thread that initializes PM. KelOS2PMInitialize fills the calling thread's
// record, the HAB and HMQ getters only look at it, and KelOS2PMShutdown empties it so that the
// thread can initialize again.
int usePm = 1; /* guarded by the globals lock */

struct PMThreadData {
    HAB hab;
    HMQ hmq;
    int initialized;
};

Kel_ThreadDataKey dataKey;

constexpr LONG kQueueSize = 64;

PMThreadData *PeekPMData() { return static_cast<PMThreadData *>(KelThreadDataKeyGet(&dataKey)); }

} // namespace

extern "C" {

void KelOS2SetUsePm(int flag) {
    KelOS2GlobalsLock();
    usePm = flag;
    KelOS2GlobalsUnlock();
}

int KelOS2GetUsePm(void) {
    KelOS2GlobalsLock();
    int flag = usePm;
    KelOS2GlobalsUnlock();
    return flag;
}

int KelOS2PMInitialize(void) {
    auto *tsdPtr = static_cast<PMThreadData *>(Kel_GetThreadData(&dataKey, sizeof(PMThreadData)));
    if (tsdPtr->initialized) {
        return 1;
    }
    tsdPtr->initialized = 1;
    // With PM switched off this still counts as success, and both handles stay null.
    if (!KelOS2GetUsePm()) {
        return 1;
    }
    tsdPtr->hab = WinInitialize(0);
    if (tsdPtr->hab == NULLHANDLE) {
        return 0;
    }
    tsdPtr->hmq = WinCreateMsgQueue(tsdPtr->hab, kQueueSize);
    if (tsdPtr->hmq != NULLHANDLE) {
        return 1;
    }
    // An anchor block without a queue is not kept, so the thread has both handles or neither.
    WinTerminate(tsdPtr->hab);
    tsdPtr->hab = NULLHANDLE;
    return 0;
}

void KelOS2PMShutdown(void) {
    PMThreadData *tsdPtr = PeekPMData();
    if (KelOS2GetUsePm()) {
        WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
        if (tsdPtr != nullptr) {
            // The queue was created on the anchor block, so it goes first. Clearing both handles
            // keeps a second shutdown from destroying them twice.
            if (tsdPtr->hmq != NULLHANDLE) {
                WinDestroyMsgQueue(tsdPtr->hmq);
            }
            if (tsdPtr->hab != NULLHANDLE) {
                WinTerminate(tsdPtr->hab);
            }
            tsdPtr->hmq = NULLHANDLE;
            tsdPtr->hab = NULLHANDLE;
        }
    }
    if (tsdPtr != nullptr) {
        tsdPtr->initialized = 0;
    }
}

unsigned long KelOS2GetHAB(void) {
    PMThreadData *tsdPtr = PeekPMData();
    return tsdPtr != nullptr ? tsdPtr->hab : NULLHANDLE;
}

unsigned long KelOS2GetHMQ(void) {
    PMThreadData *tsdPtr = PeekPMData();
    return tsdPtr != nullptr ? tsdPtr->hmq : NULLHANDLE;
}

void KelPlatformExit(int status) {
    if (KelOS2GetUsePm()) {
        WinShowPointer(HWND_DESKTOP, TRUE);
        // The flag is cleared before the globals are closed, because reading and setting it take
        // the globals lock.
        KelOS2SetUsePm(0);
    }
    KelOS2GlobalsClose();
    exit(status);
}

} // extern "C"
