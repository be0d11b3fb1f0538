// Background errors: failures with no caller to report to are queued per interpreter and
// handed to the script command bgerror when the event loop is idle.
#include "kelInt.h"

#include <cstring>

namespace {

// Kel_BackgroundError copies an interpreter's failure into a record, appends it to a queue kept as
// associated data under "kelBgError", and clears the result. The first record of an empty queue
// schedules BgErrorIdleProc, which later restores errorInfo and errorCode, calls bgerror and frees
// records from the head until none is left. Deleting the interpreter runs BgErrorQueueDeleteProc,
// which empties the queue and cancels the idle call. Because that can happen while bgerror runs,
// the idle procedure preserves the queue and reads its head anew after each call.
struct BackgroundErrorRecord {
    Kel_Interp *interp; /* none once the entry has been dropped */
    char *errorMsg;
    char *errorInfo;
    char *errorCode;
    BackgroundErrorRecord *nextPtr;
};

// lastBgPtr has a meaning only while firstBgPtr is not null, which is what appending tests.
struct BackgroundErrorQueue {
    BackgroundErrorRecord *firstBgPtr;
    BackgroundErrorRecord *lastBgPtr;
};

// Compared as a whole with the interpreter's result, so any change in the wording of that message
// makes the longer report appear instead.
const char kInvalidBgerror[] = "\"bgerror\" is an invalid command name or ambiguous abbreviation";

char *CopyText(const char *text) {
    size_t length = strlen(text);
    char *copy = Kel_Alloc(static_cast<unsigned int>(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

void FreeRecord(BackgroundErrorRecord *errPtr) {
    Kel_Free(errPtr->errorMsg);
    Kel_Free(errPtr->errorInfo);
    Kel_Free(errPtr->errorCode);
    Kel_Free(reinterpret_cast<char *>(errPtr));
}

/* A trusted interpreter's failing bgerror is reported on the standard error channel, when
 * there is one. */
void ReportFailedBgerror(Kel_Interp *interp, const BackgroundErrorRecord *errPtr) {
    Kel_Channel errChannel = Kel_GetStdChannel(KEL_STDERR);
    if (errChannel == nullptr) {
        return;
    }
    const char *bgerrorResult = Kel_GetStringResult(interp);
    // When there is no bgerror command to call, the original error's trace is printed by itself;
    // otherwise the original message and bgerror's own are both shown.
    if (strcmp(bgerrorResult, kInvalidBgerror) == 0) {
        Kel_WriteChars(errChannel, errPtr->errorInfo, -1);
        Kel_WriteChars(errChannel, "\n", -1);
    } else {
        Kel_WriteChars(errChannel, "bgerror failed to handle background error.\n", -1);
        Kel_WriteChars(errChannel, "    Original error: ", -1);
        Kel_WriteChars(errChannel, errPtr->errorMsg, -1);
        Kel_WriteChars(errChannel, "\n", -1);
        Kel_WriteChars(errChannel, "    Error in bgerror: ", -1);
        Kel_WriteChars(errChannel, bgerrorResult, -1);
        Kel_WriteChars(errChannel, "\n", -1);
    }
    Kel_Flush(errChannel);
}

void BgErrorIdleProc(ClientData clientData) {
    auto *queuePtr = static_cast<BackgroundErrorQueue *>(clientData);
    Kel_Preserve(queuePtr);

    /* Errors that bgerror itself raises join the end of the queue and are handled here too. */
    while (queuePtr->firstBgPtr != nullptr) {
        BackgroundErrorRecord *errPtr = queuePtr->firstBgPtr;
        Kel_Interp *interp = errPtr->interp;
        if (interp != nullptr) {
            // Commands run since the failure may have changed these variables, so the values saved
            // in the record are put back for bgerror to read.
            Kel_SetVar(interp, "errorInfo", errPtr->errorInfo, KEL_GLOBAL_ONLY);
            Kel_SetVar(interp, "errorCode", errPtr->errorCode, KEL_GLOBAL_ONLY);
            const char *argv[3] = {"bgerror", errPtr->errorMsg, nullptr};
            Kel_AllowExceptions(interp);
            Kel_Preserve(interp);
            int code = KelGlobalInvoke(interp, 2, argv, 0);
            if (code == KEL_ERROR) {
                if (reinterpret_cast<Interp *>(interp)->flags & SAFE_INTERP) {
                    /* A master may have given a safe interpreter a hidden bgerror. */
                    Kel_SavedResult save;
                    Kel_SaveResult(interp, &save);
                    KelGlobalInvoke(interp, 2, argv, KEL_INVOKE_HIDDEN);
                    Kel_RestoreResult(interp, &save);
                } else {
                    ReportFailedBgerror(interp, errPtr);
                }
            } else if (code == KEL_BREAK) {
                /* The remaining errors of this interpreter are dropped unreported. */
                for (BackgroundErrorRecord *p = queuePtr->firstBgPtr; p != nullptr; p = p->nextPtr) {
                    if (p->interp == interp) {
                        // Only the mark changes: the records stay linked, and the outer loop
                        // unlinks and frees them without calling bgerror. The current record is
                        // marked too.
                        p->interp = nullptr;
                    }
                }
            }
        }

        /* The interpreter's deletion may have emptied the queue meanwhile. */
        if (queuePtr->firstBgPtr != nullptr) {
            BackgroundErrorRecord *firstPtr = queuePtr->firstBgPtr;
            queuePtr->firstBgPtr = firstPtr->nextPtr;
            FreeRecord(firstPtr);
        }
        // The local pointer is tested because the record is gone by now and its field may have
        // been cleared by the KEL_BREAK branch.
        if (interp != nullptr) {
            Kel_Release(interp);
        }
    }
    queuePtr->lastBgPtr = nullptr;
    Kel_Release(queuePtr);
}

void BgErrorQueueDeleteProc(ClientData clientData, Kel_Interp *interp) {
    (void)interp;
    auto *queuePtr = static_cast<BackgroundErrorQueue *>(clientData);
    while (queuePtr->firstBgPtr != nullptr) {
        BackgroundErrorRecord *errPtr = queuePtr->firstBgPtr;
        queuePtr->firstBgPtr = errPtr->nextPtr;
        FreeRecord(errPtr);
    }
    queuePtr->lastBgPtr = nullptr;
    // The idle call is withdrawn before the queue is given up, or it would run later with freed
    // memory.
    Kel_CancelIdleCall(BgErrorIdleProc, queuePtr);
    // A BgErrorIdleProc still at work holds the queue through Kel_Preserve, so the memory lasts
    // until its Kel_Release.
    Kel_EventuallyFree(queuePtr, KEL_DYNAMIC);
}

} // namespace

void Kel_BackgroundError(Kel_Interp *interp) {
    Kel_AddErrorInfo(interp, "");

    auto *errPtr = reinterpret_cast<BackgroundErrorRecord *>(Kel_Alloc(sizeof(BackgroundErrorRecord)));
    errPtr->interp = interp;
    // The texts are copied, since the result is reset below and the variables can change before
    // the idle call.
    errPtr->errorMsg = CopyText(Kel_GetString(Kel_GetObjResult(interp)));
    const char *varValue = Kel_GetVar(interp, "errorInfo", KEL_GLOBAL_ONLY);
    errPtr->errorInfo = CopyText(varValue != nullptr ? varValue : errPtr->errorMsg);
    varValue = Kel_GetVar(interp, "errorCode", KEL_GLOBAL_ONLY);
    errPtr->errorCode = CopyText(varValue != nullptr ? varValue : "");
    errPtr->nextPtr = nullptr;

    auto *queuePtr = static_cast<BackgroundErrorQueue *>(Kel_GetAssocData(interp, "kelBgError", NULL));
    if (queuePtr == nullptr) {
        queuePtr = reinterpret_cast<BackgroundErrorQueue *>(Kel_Alloc(sizeof(BackgroundErrorQueue)));
        queuePtr->firstBgPtr = nullptr;
        queuePtr->lastBgPtr = nullptr;
        Kel_SetAssocData(interp, "kelBgError", BgErrorQueueDeleteProc, queuePtr);
    }
    // An empty queue has no idle call pending. While bgerror runs, the record it is handling is
    // still at the head, so a new error is appended without scheduling a second call.
    if (queuePtr->firstBgPtr == nullptr) {
        queuePtr->firstBgPtr = errPtr;
        Kel_DoWhenIdle(BgErrorIdleProc, queuePtr);
    } else {
        queuePtr->lastBgPtr->nextPtr = errPtr;
    }
    queuePtr->lastBgPtr = errPtr;

    Kel_ResetResult(interp);
}
