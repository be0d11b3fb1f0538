/* Asynchronous handlers: work that code running at an awkward moment (a signal handler,
 * another thread) asks for, run later between commands by the thread that owns it. */
#include "kelInt.h"

#include <atomic>
#include <new>

std::atomic<int> kelAsyncThreadsReady{0};

namespace {

/* Marking touches only these flags, so they must work without locks in a signal handler. */
static_assert(std::atomic<int>::is_always_lock_free, "async flags must be lock-free");

struct AsyncHandler;

/* Per-thread list of handlers. The list changes only in its own thread, under the mutex;
 * the ready and active flags are also read and set by marking, from anywhere. */
struct ThreadSpecificData {
    AsyncHandler *firstHandler;
    AsyncHandler *lastHandler;
    std::atomic<int> asyncReady;  /* some handler was marked */
    std::atomic<int> asyncActive; /* handlers are running */
    Kel_Mutex asyncMutex;
};

struct AsyncHandler {
    std::atomic<int> ready; /* marked and not yet run */
    AsyncHandler *nextPtr;
    Kel_AsyncProc *proc;
    ClientData clientData;
    ThreadSpecificData *originTsd;
    Kel_ThreadId originThrdId;
};

Kel_ThreadDataKey dataKey;


void SetReady(ThreadSpecificData *tsdPtr)
{
    if (tsdPtr->asyncReady.exchange(1) == 0) {
        kelAsyncThreadsReady.fetch_add(1);
    }
}

void ClearReady(ThreadSpecificData *tsdPtr)
{
    if (tsdPtr->asyncReady.exchange(0) != 0) {
        kelAsyncThreadsReady.fetch_sub(1);
    }
}

/* The calling thread's record, made on first use (zero-filled, which is every flag clear). */
ThreadSpecificData *ThreadData()
{
    return (ThreadSpecificData *)Kel_GetThreadData(&dataKey, (int)sizeof(ThreadSpecificData));
}

/* The first marked handler of the list, with its mark taken away; NULL when none is marked. */
AsyncHandler *TakeMarked(ThreadSpecificData *tsdPtr)
{
    for (AsyncHandler *asyncPtr = tsdPtr->firstHandler; asyncPtr != NULL;
         asyncPtr = asyncPtr->nextPtr) {
        if (asyncPtr->ready.exchange(0) != 0) {
            return asyncPtr;
        }
    }
    return NULL;
}

bool AnyMarked(ThreadSpecificData *tsdPtr)
{
    for (AsyncHandler *asyncPtr = tsdPtr->firstHandler; asyncPtr != NULL;
         asyncPtr = asyncPtr->nextPtr) {
        if (asyncPtr->ready.load() != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

Kel_AsyncHandler Kel_AsyncCreate(Kel_AsyncProc *proc, ClientData clientData)
{
    ThreadSpecificData *tsdPtr = ThreadData();
    KelpAsyncWakeInit();

    AsyncHandler *asyncPtr = new (Kel_Alloc(sizeof(AsyncHandler))) AsyncHandler;
    asyncPtr->ready.store(0);
    asyncPtr->nextPtr = NULL;
    asyncPtr->proc = proc;
    asyncPtr->clientData = clientData;
    asyncPtr->originTsd = tsdPtr;
    asyncPtr->originThrdId = Kel_GetCurrentThread();

    Kel_MutexLock(&tsdPtr->asyncMutex);
    if (tsdPtr->firstHandler == NULL) {
        tsdPtr->firstHandler = asyncPtr;
    } else {
        tsdPtr->lastHandler->nextPtr = asyncPtr;
    }
    tsdPtr->lastHandler = asyncPtr;
    Kel_MutexUnlock(&tsdPtr->asyncMutex);
    return (Kel_AsyncHandler)asyncPtr;
}

/* Safe in a signal handler: it takes no lock, allocates nothing and only sets flags before
 * sending the owner thread its wake-up. */
void Kel_AsyncMark(Kel_AsyncHandler async)
{
    AsyncHandler *asyncPtr = (AsyncHandler *)async;
    ThreadSpecificData *tsdPtr = asyncPtr->originTsd;
    asyncPtr->ready.store(1);
    /* While handlers run, the running invocation finds this mark itself. */
    if (tsdPtr->asyncActive.load() == 0) {
        SetReady(tsdPtr);
        KelpAsyncWake(asyncPtr->originThrdId);
    }
}

int Kel_AsyncInvoke(Kel_Interp *interp, int code)
{
    ThreadSpecificData *tsdPtr = ThreadData();
    Kel_MutexLock(&tsdPtr->asyncMutex);
    if (tsdPtr->asyncReady.load() == 0) {
        Kel_MutexUnlock(&tsdPtr->asyncMutex);
        return code;
    }
    ClearReady(tsdPtr);
    tsdPtr->asyncActive.store(1);
    if (interp == NULL) {
        code = KEL_OK;
    }

    /* The search starts at the head after every call: a handler marked while others run
     * is run in this same invocation. */
    for (;;) {
        AsyncHandler *asyncPtr = TakeMarked(tsdPtr);
        if (asyncPtr == NULL) {
            break;
        }
        Kel_MutexUnlock(&tsdPtr->asyncMutex);
        code = asyncPtr->proc(asyncPtr->clientData, interp, code);
        Kel_MutexLock(&tsdPtr->asyncMutex);
    }

    tsdPtr->asyncActive.store(0);
    /* A mark that saw the active flag just before it was cleared is kept for next time. */
    if (AnyMarked(tsdPtr)) {
        SetReady(tsdPtr);
    }
    Kel_MutexUnlock(&tsdPtr->asyncMutex);
    return code;
}

int Kel_AsyncReady(void)
{
    if (kelAsyncThreadsReady.load() == 0) {
        return 0;
    }
    ThreadSpecificData *tsdPtr = (ThreadSpecificData *)KelThreadDataKeyGet(&dataKey);
    return (tsdPtr != NULL) ? tsdPtr->asyncReady.load() : 0;
}

void Kel_AsyncDelete(Kel_AsyncHandler async)
{
    ThreadSpecificData *tsdPtr = ThreadData();
    AsyncHandler *asyncPtr = (AsyncHandler *)async;

    Kel_MutexLock(&tsdPtr->asyncMutex);
    AsyncHandler *prevPtr = NULL;
    for (AsyncHandler *thisPtr = tsdPtr->firstHandler; thisPtr != NULL;
         prevPtr = thisPtr, thisPtr = thisPtr->nextPtr) {
        if (thisPtr != asyncPtr) {
            continue;
        }
        if (prevPtr == NULL) {
            tsdPtr->firstHandler = asyncPtr->nextPtr;
        } else {
            prevPtr->nextPtr = asyncPtr->nextPtr;
        }
        if (tsdPtr->lastHandler == asyncPtr) {
            tsdPtr->lastHandler = prevPtr;
        }
        break;
    }
    Kel_MutexUnlock(&tsdPtr->asyncMutex);
    asyncPtr->~AsyncHandler();
    Kel_Free((char *)asyncPtr);
}

int KelAsyncHandlersExist(void)
{
    ThreadSpecificData *tsdPtr = (ThreadSpecificData *)KelThreadDataKeyGet(&dataKey);
    return tsdPtr != NULL && tsdPtr->firstHandler != NULL;
}

void KelFinalizeAsync(void)
{
    ThreadSpecificData *tsdPtr = (ThreadSpecificData *)KelThreadDataKeyGet(&dataKey);
    if (tsdPtr != NULL && tsdPtr->asyncMutex != NULL) {
        Kel_MutexFinalize(&tsdPtr->asyncMutex);
    }
}
