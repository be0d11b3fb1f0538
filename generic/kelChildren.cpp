/* Waiting for the children of a pipeline and turning their ends into errorCode and messages,
 * and the process-wide list of children nobody waits for. */
#include "kelInt.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Two separate paths share this code. Kel_DetachPids pushes records onto detList and
// Kel_ReapDetachedProcs later polls them, each holding pipeMutex for its whole walk; detaching
// does not reap, so a finished child stays listed until a reap call. KelCleanupChildren uses
// neither the list nor the lock: it blocks on each pid it is given, then reads and closes the
// error channel.
constexpr int kNoHang = 1;

struct DetachedProcRecord {
    Kel_Pid pid;
    DetachedProcRecord *nextPtr;
};

DetachedProcRecord *detList = nullptr;
Kel_Mutex pipeMutex;

} // namespace

void Kel_DetachPids(int numPids, Kel_Pid *pidPtr) {
    Kel_MutexLock(&pipeMutex);
    for (int i = 0; i < numPids; i++) {
        /* From malloc: the list outlives the library's memory when it is finalised. */
        auto *detPtr = static_cast<DetachedProcRecord *>(malloc(sizeof(DetachedProcRecord)));
        if (detPtr == nullptr) {
            continue;
        }
        detPtr->pid = pidPtr[i];
        detPtr->nextPtr = detList;
        detList = detPtr;
    }
    Kel_MutexUnlock(&pipeMutex);
}

void Kel_ReapDetachedProcs(void) {
    Kel_MutexLock(&pipeMutex);
    // linkPtr addresses the link that leads to the current record, so unlinking the head and
    // unlinking a later record are the same assignment.
    DetachedProcRecord **linkPtr = &detList;
    while (*linkPtr != nullptr) {
        DetachedProcRecord *detPtr = *linkPtr;
        int status;
        Kel_Pid pid = Kel_WaitPid(detPtr->pid, &status, kNoHang);
        // A null pid means the child is still running, and an error other than ECHILD may pass, so
        // both keep the record. With ECHILD there is nothing left to wait for, and the record goes
        // just as for a finished child.
        if (pid == nullptr || (pid == reinterpret_cast<Kel_Pid>(-1) && errno != ECHILD)) {
            linkPtr = &detPtr->nextPtr;
            continue;
        }
        *linkPtr = detPtr->nextPtr;
        // Plain free, to match the malloc in Kel_DetachPids.
        free(detPtr);
    }
    Kel_MutexUnlock(&pipeMutex);
}

int KelCleanupChildren(Kel_Interp *interp, int numPids, Kel_Pid *pidPtr, Kel_Channel errorChan) {
    int result = KEL_OK;
    bool abnormalExit = false;
    for (int i = 0; i < numPids; i++) {
        int waitStatus = 0;
        // Blocks until this child ends; a failed wait is reported, and the loop still goes on to
        // the remaining pids.
        Kel_Pid pid = Kel_WaitPid(pidPtr[i], &waitStatus, 0);
        if (pid == reinterpret_cast<Kel_Pid>(-1)) {
            result = KEL_ERROR;
            if (interp != nullptr) {
                const char *msg = Kel_PosixError(interp);
                if (errno == ECHILD) {
                    msg = "child process lost (is SIGCHLD ignored or trapped?)";
                }
                Kel_AppendResult(interp, "error waiting for process to exit: ", msg, (char *)NULL);
            }
            continue;
        }
        // The low byte tells how the child ended and the next byte carries the detail. Exit code 3
        // arrives as 0x0300 (low 0, high 3), signal 9 as 0x0009, and a stop by signal 19 as
        // 0x137f.
        int low = waitStatus & 0xff;
        int high = (waitStatus >> 8) & 0xff;
        if (low == 0 && high == 0) {
            continue;
        }
        result = KEL_ERROR;
        if (interp == nullptr) {
            continue;
        }
        char msg1[32];
        snprintf(msg1, sizeof(msg1), "%lu", KelpGetPid(pid));
        if (low == 0) {
            char msg2[32];
            snprintf(msg2, sizeof(msg2), "%d", high);
            Kel_SetErrorCode(interp, "CHILDSTATUS", msg1, msg2, (char *)NULL);
            abnormalExit = true;
        } else if ((waitStatus & ~0xff) == 0) {
            // Bit 0x80 is the core dump flag, so 0x89 still yields signal 9.
            int sig = waitStatus & 0x7f;
            const char *p = Kel_SignalMsg(sig);
            Kel_SetErrorCode(interp, "CHILDKILLED", msg1, Kel_SignalId(sig), p, (char *)NULL);
            Kel_AppendResult(interp, "child killed: ", p, "\n", (char *)NULL);
        } else if (low == 0x7f) {
            const char *p = Kel_SignalMsg(high);
            Kel_SetErrorCode(interp, "CHILDSUSP", msg1, Kel_SignalId(high), p, (char *)NULL);
            Kel_AppendResult(interp, "child suspended: ", p, "\n", (char *)NULL);
        } else {
            Kel_AppendResult(interp, "child wait status didn't make sense\n", (char *)NULL);
        }
    }

    bool gotError = false;
    if (errorChan != nullptr) {
        if (interp != nullptr) {
            Kel_Seek(errorChan, 0, SEEK_SET);
            Kel_Obj *objPtr = Kel_NewObj();
            // This reference is held across the read and the possible hand-over to the result; the
            // decrement below returns it on every path.
            Kel_IncrRefCount(objPtr);
            int count = Kel_ReadChars(errorChan, objPtr, -1, 0);
            if (count < 0) {
                result = KEL_ERROR;
                Kel_ResetResult(interp);
                Kel_AppendResult(interp, "error reading stderr output file: ", Kel_PosixError(interp),
                                 (char *)NULL);
            } else if (count > 0) {
                // Text in the error channel makes the call fail even if every child exited with 0.
                gotError = true;
                result = KEL_ERROR;
                Kel_SetObjResult(interp, objPtr);
            }
            Kel_DecrRefCount(objPtr);
        }
        Kel_Close(nullptr, errorChan);
    }

    // abnormalExit is set only after the null test on interp, so interp is usable here.
    if (abnormalExit && !gotError) {
        Kel_AppendResult(interp, "child process exited abnormally", (char *)NULL);
    }
    return result;
}
