// The life cycle of the library: once-per-process and once-per-thread start-up, process and
// thread exit handlers, finalisation of every subsystem, and Kel_Exit.
#include "kelInt.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// One pending call in an exit list. Records are pushed at the head and taken from the head, so
// handlers run in the reverse of their creation: with A created and then B, B runs first. The
// process-wide list and the per-thread lists share this layout.
struct ExitHandlerRecord {
    Kel_ExitProc *proc;
    ClientData clientData;
    ExitHandlerRecord *nextPtr;
};

// Per-thread state found through dataKey. Its fields are read with no set-up here, so the code
// relies on a new block starting out zeroed.
struct FinalizeThreadData {
    ExitHandlerRecord *firstExitPtr;
    int inExit;
    // Holds one reference, given up when the path is replaced or the thread is finalised.
    Kel_Obj *libraryPath;
};

Kel_ThreadDataKey dataKey;

ExitHandlerRecord *firstExitPtr; /* guarded by exitMutex */
Kel_Mutex exitMutex;

/* Set under the init lock as initialisation begins, so that a nested call does not start it
 * again; subsystemsReady is set once it is complete and lets other threads pass unlocked. */
std::atomic<int> subsystemsInitialized{0};
std::atomic<int> subsystemsReady{0};
std::atomic<int> inFinalize{0};
std::atomic<int> outputLost{0};

/* The text of the library path most recently set by any thread, a heap copy so that it
 * outlives the setting thread; threads without a path of their own start from it. */
char *libraryPathText;
Kel_Mutex libraryPathMutex;

// Creates the block when the thread has none; callers that must notice its absence use
// KelThreadDataKeyGet instead.
FinalizeThreadData *GetFinalizeThreadData() {
    return static_cast<FinalizeThreadData *>(Kel_GetThreadData(&dataKey, sizeof(FinalizeThreadData)));
}

ExitHandlerRecord *NewExitHandler(Kel_ExitProc *proc, ClientData clientData, ExitHandlerRecord *nextPtr) {
    auto *exitPtr = reinterpret_cast<ExitHandlerRecord *>(Kel_Alloc(sizeof(ExitHandlerRecord)));
    exitPtr->proc = proc;
    exitPtr->clientData = clientData;
    exitPtr->nextPtr = nextPtr;
    return exitPtr;
}

/* Unlinks and frees the first record of the list that matches both arguments. */
void DeleteExitHandler(ExitHandlerRecord **listPtr, Kel_ExitProc *proc, ClientData clientData) {
    // linkPtr addresses the link to the current record, so the head and later records are unlinked
    // alike. With A, B, C and B matching, it is the address of A's nextPtr, which then receives C.
    // The loop must end after the free, because its step would read the freed record.
    for (ExitHandlerRecord **linkPtr = listPtr; *linkPtr != nullptr; linkPtr = &(*linkPtr)->nextPtr) {
        ExitHandlerRecord *exitPtr = *linkPtr;
        if (exitPtr->proc == proc && exitPtr->clientData == clientData) {
            *linkPtr = exitPtr->nextPtr;
            Kel_Free(reinterpret_cast<char *>(exitPtr));
            return;
        }
    }
}

} // namespace

extern "C" {

void Kel_CreateExitHandler(Kel_ExitProc *proc, ClientData clientData) {
    Kel_MutexLock(&exitMutex);
    // The old head is read and the new one stored under one hold of exitMutex; otherwise two
    // threads could link to the same head and one record would be lost.
    firstExitPtr = NewExitHandler(proc, clientData, firstExitPtr);
    Kel_MutexUnlock(&exitMutex);
}

void Kel_DeleteExitHandler(Kel_ExitProc *proc, ClientData clientData) {
    Kel_MutexLock(&exitMutex);
    DeleteExitHandler(&firstExitPtr, proc, clientData);
    Kel_MutexUnlock(&exitMutex);
}

void Kel_CreateThreadExitHandler(Kel_ExitProc *proc, ClientData clientData) {
    // No lock is taken, since the list belongs to the calling thread.
    FinalizeThreadData *tsdPtr = GetFinalizeThreadData();
    tsdPtr->firstExitPtr = NewExitHandler(proc, clientData, tsdPtr->firstExitPtr);
}

void Kel_DeleteThreadExitHandler(Kel_ExitProc *proc, ClientData clientData) {
    FinalizeThreadData *tsdPtr = GetFinalizeThreadData();
    DeleteExitHandler(&tsdPtr->firstExitPtr, proc, clientData);
}

void KelInitSubsystems(void) {
    if (inFinalize.load()) {
        Kel_Panic("KelInitSubsystems called while finalizing");
        return;
    }
    // Looked up without creating the block, so that the last test can tell a thread without one.
    auto *tsdPtr = static_cast<FinalizeThreadData *>(KelThreadDataKeyGet(&dataKey));
    if (!subsystemsReady.load()) {
        // A nested call made during initialisation finds subsystemsReady still 0 and comes here
        // too, so its holder must be able to take this lock again.
        KelpInitLock();
        if (!subsystemsInitialized.load()) {
            subsystemsInitialized = 1;
            kelExecutableName = nullptr;
            KelInitAlloc();
            KelpInitPlatform();
            KelInitObjSubsystem();
            KelInitIOSubsystem();
            KelInitEncodingSubsystem();
            KelInitNamespaceSubsystem();
            // Stored last, because a thread that sees it set skips the lock and uses the
            // subsystems at once.
            subsystemsReady = 1;
        }
        KelpInitUnlock();
    }
    if (tsdPtr == nullptr) {
        GetFinalizeThreadData();
        KelInitNotifier();
    }
}

void Kel_Finalize(void) {
    KelpInitLock();
    // A second call, such as Kel_Exit after an explicit Kel_Finalize, ends here.
    if (!subsystemsInitialized.load()) {
        KelpInitUnlock();
        return;
    }
    subsystemsInitialized = 0;
    subsystemsReady = 0;
    // Kel_FinalizeThread returns at once for a thread without a block, so one is made sure of
    // here.
    GetFinalizeThreadData();

    Kel_MutexLock(&exitMutex);
    inFinalize = 1;
    // Each record is unlinked and the mutex released before its handler runs, so a handler may
    // create or delete exit handlers. The head is read afresh each time round, so one added
    // meanwhile runs too.
    while (firstExitPtr != nullptr) {
        ExitHandlerRecord *exitPtr = firstExitPtr;
        firstExitPtr = exitPtr->nextPtr;
        Kel_MutexUnlock(&exitMutex);
        exitPtr->proc(exitPtr->clientData);
        Kel_Free(reinterpret_cast<char *>(exitPtr));
        Kel_MutexLock(&exitMutex);
    }
    firstExitPtr = nullptr;
    Kel_MutexUnlock(&exitMutex);

    Kel_FinalizeThread();
    KelFinalizeCompExecEnv();
    KelFinalizeEnvironment();
    KelFinalizeEncodingSubsystem();

    if (kelExecutableName != nullptr) {
        Kel_Free(kelExecutableName);
        kelExecutableName = nullptr;
    }
    KelpFreeExecutableName();
    KelFreeDefaultEncodingDir();
    Kel_MutexLock(&libraryPathMutex);
    if (libraryPathText != nullptr) {
        Kel_Free(libraryPathText);
        libraryPathText = nullptr;
    }
    Kel_MutexUnlock(&libraryPathMutex);
    KelFinalizePreserve();

    Kel_SetPanicProc(nullptr);
    KelFinalizeSynchronization();
    KelFinalizeLoad();
    KelFinalizeMemorySubsystem();

    inFinalize = 0;
    KelpInitUnlock();
}

void Kel_FinalizeThread(void) {
    auto *tsdPtr = static_cast<FinalizeThreadData *>(KelThreadDataKeyGet(&dataKey));
    if (tsdPtr == nullptr) {
        return;
    }
    // Set before the handlers run, so that KelInExit already reports the exit to them.
    tsdPtr->inExit = 1;
    if (tsdPtr->libraryPath != nullptr) {
        Kel_DecrRefCount(tsdPtr->libraryPath);
        tsdPtr->libraryPath = nullptr;
    }
    while (tsdPtr->firstExitPtr != nullptr) {
        ExitHandlerRecord *exitPtr = tsdPtr->firstExitPtr;
        tsdPtr->firstExitPtr = exitPtr->nextPtr;
        exitPtr->proc(exitPtr->clientData);
        Kel_Free(reinterpret_cast<char *>(exitPtr));
    }
    KelFinalizeIOSubsystem();
    KelFinalizeNotifier();
    KelFinalizeAsync();
    KelFinalizeThreadData();
}

void Kel_Exit(int status) {
    KelAllocProcessEnding();
    Kel_Finalize();
    // Tested after Kel_Finalize, so losses noted during finalisation count. A status of 0 becomes
    // 1, while a status such as 3 is kept.
    if (status == 0 && outputLost.load()) {
        status = 1;
    }
    exit(status);
}

void KelNoteLostOutput(void) { outputLost = 1; }

int KelInExit(void) {
    auto *tsdPtr = static_cast<FinalizeThreadData *>(KelThreadDataKeyGet(&dataKey));
    // The thread's own flag decides when it has a block; the process-wide flag serves only threads
    // without one.
    if (tsdPtr != nullptr) {
        return tsdPtr->inExit;
    }
    return inFinalize.load();
}

void KelSetLibraryPath(Kel_Obj *pathPtr) {
    FinalizeThreadData *tsdPtr = GetFinalizeThreadData();
    // The new reference is taken before the old one is dropped, so setting the same object again
    // cannot free it.
    Kel_IncrRefCount(pathPtr);
    if (tsdPtr->libraryPath != nullptr) {
        Kel_DecrRefCount(tsdPtr->libraryPath);
    }
    tsdPtr->libraryPath = pathPtr;

    int length;
    const char *text = Kel_GetStringFromObj(pathPtr, &length);
    char *copy = Kel_Alloc((unsigned int)length + 1);
    // The extra byte carries the terminator: a path of 4 bytes copies 5.
    memcpy(copy, text, (size_t)length + 1);
    Kel_MutexLock(&libraryPathMutex);
    char *old = libraryPathText;
    libraryPathText = copy;
    Kel_MutexUnlock(&libraryPathMutex);
    // The old text can be freed outside the lock, because KelGetLibraryPath reads the shared
    // pointer only while holding it.
    if (old != nullptr) {
        Kel_Free(old);
    }
}

Kel_Obj *KelGetLibraryPath(void) {
    FinalizeThreadData *tsdPtr = GetFinalizeThreadData();
    // The shared text is consulted only while the thread has no path, so later changes by other
    // threads do not replace one already held. The result is null when no path has been set, and
    // its reference stays with the thread.
    if (tsdPtr->libraryPath == nullptr) {
        Kel_MutexLock(&libraryPathMutex);
        if (libraryPathText != nullptr) {
            tsdPtr->libraryPath = Kel_NewStringObj(libraryPathText, -1);
            Kel_IncrRefCount(tsdPtr->libraryPath);
        }
        Kel_MutexUnlock(&libraryPathMutex);
    }
    return tsdPtr->libraryPath;
}

} // extern "C"
