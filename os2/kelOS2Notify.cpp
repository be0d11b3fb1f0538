// The OS/2 notifier: per-thread file handlers, the wait in the PM message loop or on the
// thread's condition, and the notifier thread that watches the waiting threads' descriptors.
#include "kelOS2Int.h"
#include "kelOS2.h"

#include <os2pm.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

/* The masks hold one bit per descriptor (d at bit d mod 32 of word d div 32) and grow with
 * the highest descriptor watched, so every descriptor the process can hold can be waited for. */
constexpr int kMinMaskWords = 8;

enum MaskKind { kReadable, kWritable, kException, kMaskKinds };
constexpr int kKindBits[kMaskKinds] = {KEL_READABLE, KEL_WRITABLE, KEL_EXCEPTION};

constexpr unsigned kPollWant = 1;
constexpr unsigned kPollDone = 2;

constexpr ULONG kPmTimerId = 32766;

struct FileHandler {
    int fd;
    int mask;      /* interest: KEL_READABLE, KEL_WRITABLE, KEL_EXCEPTION */
    int readyMask; /* non-zero while a file event is queued */
    Kel_FileProc *proc;
    ClientData clientData;
    FileHandler *nextPtr;
};

struct FileHandlerEvent {
    Kel_Event header;
    int fd;
};

struct NotifierThreadData {
    FileHandler *firstFileHandlerPtr;
    /* The check masks of the three kinds, then the ready masks of the three kinds, each
     * numMaskWords words long; none until the first handler. */
    uint32_t *maskWords;
    int numMaskWords;
    int numFdBits; /* highest watched descriptor + 1 */
    int onList;
    unsigned pollState;
    NotifierThreadData *nextPtr;
    NotifierThreadData *prevPtr;
    Kel_Condition waitCV;
    int eventReady;
    HWND hwnd; /* the PM timer's window: none, so the timer belongs to the queue */
    ULONG timeout;
    int timerActive;
    ULONG timerId;
    int alertExpected; /* a source's setup said an alert will come (see KelOS2ExpectAlert) */
};

Kel_ThreadDataKey dataKey;

/* Guarded by notifierMutex. */
Kel_Mutex notifierMutex;
int notifierCount;
Kel_ThreadId notifierThread;
int triggerPipe = -1;
int pendingReceive = -1; /* the pipe while no notifier thread runs */
int pendingTrigger = -1;
NotifierThreadData *waitingListPtr;
Kel_Condition notifierCV;
HEV notifierEnded; /* posted by the notifier thread as it ends */

NotifierThreadData *GetData() {
    return static_cast<NotifierThreadData *>(Kel_GetThreadData(&dataKey, sizeof(NotifierThreadData)));
}

uint32_t *CheckMask(NotifierThreadData *tsdPtr, int kind) {
    return tsdPtr->maskWords + kind * tsdPtr->numMaskWords;
}
uint32_t *ReadyMask(NotifierThreadData *tsdPtr, int kind) {
    return tsdPtr->maskWords + (kMaskKinds + kind) * tsdPtr->numMaskWords;
}

/* Makes the masks large enough for fd, keeping their bits; under the notifier mutex, as the
 * notifier thread reads them. */
void GrowMasks(NotifierThreadData *tsdPtr, int fd) {
    if (fd / 32 < tsdPtr->numMaskWords) {
        return;
    }
    int numWords = tsdPtr->numMaskWords > 0 ? tsdPtr->numMaskWords : kMinMaskWords;
    while (fd / 32 >= numWords) {
        numWords *= 2;
    }
    size_t bytes = sizeof(uint32_t) * static_cast<size_t>(2 * kMaskKinds * numWords);
    auto *words = reinterpret_cast<uint32_t *>(Kel_Alloc(static_cast<unsigned int>(bytes)));
    memset(words, 0, bytes);
    for (int mask = 0; mask < 2 * kMaskKinds && tsdPtr->maskWords != nullptr; mask++) {
        memcpy(words + mask * numWords, tsdPtr->maskWords + mask * tsdPtr->numMaskWords,
               sizeof(uint32_t) * static_cast<size_t>(tsdPtr->numMaskWords));
    }
    Kel_MutexLock(&notifierMutex);
    uint32_t *old = tsdPtr->maskWords;
    tsdPtr->maskWords = words;
    tsdPtr->numMaskWords = numWords;
    Kel_MutexUnlock(&notifierMutex);
    if (old != nullptr) {
        Kel_Free(reinterpret_cast<char *>(old));
    }
}

bool BitSet(const uint32_t *mask, int fd) { return (mask[fd / 32] >> (fd % 32)) & 1u; }
void SetBit(uint32_t *mask, int fd) { mask[fd / 32] |= 1u << (fd % 32); }
void ClearBit(uint32_t *mask, int fd) { mask[fd / 32] &= ~(1u << (fd % 32)); }

void WriteTrigger(const char *byte) {
    if (triggerPipe >= 0) {
        ssize_t written = write(triggerPipe, byte, 1);
        (void)written; /* a full pipe already holds a wake-up */
    }
}

/* Caller holds the notifier mutex. */
void UnlinkWaiter(NotifierThreadData *tsdPtr) {
    if (tsdPtr->prevPtr != nullptr) {
        tsdPtr->prevPtr->nextPtr = tsdPtr->nextPtr;
    } else {
        waitingListPtr = tsdPtr->nextPtr;
    }
    if (tsdPtr->nextPtr != nullptr) {
        tsdPtr->nextPtr->prevPtr = tsdPtr->prevPtr;
    }
    tsdPtr->nextPtr = nullptr;
    tsdPtr->prevPtr = nullptr;
    tsdPtr->onList = 0;
}

int FileHandlerEventProc(Kel_Event *evPtr, int flags) {
    if (!(flags & KEL_FILE_EVENTS)) {
        return 0;
    }
    int fd = reinterpret_cast<FileHandlerEvent *>(evPtr)->fd;
    NotifierThreadData *tsdPtr = GetData();
    for (FileHandler *filePtr = tsdPtr->firstFileHandlerPtr; filePtr != nullptr;
         filePtr = filePtr->nextPtr) {
        if (filePtr->fd != fd) {
            continue;
        }
        int mask = filePtr->readyMask & filePtr->mask;
        filePtr->readyMask = 0;
        if (mask != 0) {
            filePtr->proc(filePtr->clientData, mask);
        }
        break;
    }
    return 1;
}

int SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1) {
        return -1;
    }
    return fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

/* One pass's descriptors: the union of the waiting threads' masks and the receive end. */
struct PollSet {
    std::vector<pollfd> fds;
    std::vector<int> index; /* position in fds of each descriptor, -1 when absent */

    void Clear(int numFds) {
        fds.clear();
        index.assign(static_cast<size_t>(numFds), -1);
    }
    void Add(int fd, short events) {
        int &at = index[static_cast<size_t>(fd)];
        if (at < 0) {
            at = static_cast<int>(fds.size());
            fds.push_back(pollfd{fd, 0, 0});
        }
        fds[static_cast<size_t>(at)].events |= events;
    }
    /* The ready kinds of a descriptor as select reports them: an error or hang-up makes it
     * readable and writable; a descriptor that is not open is ready in every kind, so that
     * its owner wakes and finds out. */
    int Ready(int fd) const {
        if (static_cast<size_t>(fd) >= index.size() || index[static_cast<size_t>(fd)] < 0) {
            return 0;
        }
        return KelOS2PollReadyKinds(fds[static_cast<size_t>(index[static_cast<size_t>(fd)])].revents);
    }
};

/* The notifier's pipe, made when the first thread starts using the notifier (so that it
 * takes the same handles whenever the thread starts) and handed to the thread when it starts;
 * caller holds the notifier mutex. */
void MakeNotifierPipe() {
    int fds[2];
    if (pipe(fds) != 0) {
        Kel_Panic("NotifierThreadProc: could not create trigger pipe.");
    }
    fds[0] = KelOS2KeepAboveStd(fds[0]);
    fds[1] = KelOS2KeepAboveStd(fds[1]);
    if (SetNonBlocking(fds[0]) == -1) {
        Kel_Panic("NotifierThreadProc: could not make receive pipe non blocking.");
    }
    if (SetNonBlocking(fds[1]) == -1) {
        Kel_Panic("NotifierThreadProc: could not make trigger pipe non blocking.");
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    pendingReceive = fds[0];
    pendingTrigger = fds[1];
}

void NotifierThreadProc(ClientData clientData);

/* Starts the notifier thread the first time a thread waits for descriptors; caller holds the
 * notifier mutex. */
void StartNotifierThread() {
    if (notifierCount == 0 || triggerPipe >= 0) {
        return;
    }
    /* the semaphore exists from the thread's start until finalisation waits for its end, so
     * a thread already starting is waited for, not started twice */
    if (notifierEnded == 0) {
        if (pendingTrigger < 0) {
            return;
        }
        HEV endedSem = 0;
        DosCreateEventSem(nullptr, &endedSem, 0, FALSE);
        notifierEnded = endedSem;
        if (Kel_CreateThread(&notifierThread, NotifierThreadProc,
                             reinterpret_cast<ClientData>(static_cast<uintptr_t>(endedSem)),
                             KEL_THREAD_STACK_DEFAULT, KEL_THREAD_NOFLAGS) != KEL_OK) {
            Kel_Panic("Kel_InitNotifier: unable to start notifier thread");
        }
    }
    while (triggerPipe < 0) {
        Kel_ConditionWait(&notifierCV, &notifierMutex, nullptr);
    }
}

void NotifierThreadProc(ClientData clientData) {
    HEV endedSem = static_cast<HEV>(reinterpret_cast<uintptr_t>(clientData));
    Kel_MutexLock(&notifierMutex);
    int receivePipe = pendingReceive;
    triggerPipe = pendingTrigger;
    pendingReceive = -1;
    pendingTrigger = -1;
    Kel_ConditionNotify(&notifierCV);
    Kel_MutexUnlock(&notifierMutex);

    static const short kPollEvents[kMaskKinds] = {POLLIN, POLLOUT, POLLPRI};
    auto *set = new PollSet();
    while (true) {
        int timeout = -1;

        Kel_MutexLock(&notifierMutex);
        int numFds = 0;
        for (NotifierThreadData *tsdPtr = waitingListPtr; tsdPtr != nullptr; tsdPtr = tsdPtr->nextPtr) {
            if (tsdPtr->numFdBits > numFds) {
                numFds = tsdPtr->numFdBits;
            }
        }
        set->Clear(numFds);
        for (NotifierThreadData *tsdPtr = waitingListPtr; tsdPtr != nullptr; tsdPtr = tsdPtr->nextPtr) {
            for (int fd = 0; fd < tsdPtr->numFdBits; fd++) {
                for (int kind = 0; kind < kMaskKinds; kind++) {
                    if (BitSet(CheckMask(tsdPtr, kind), fd)) {
                        set->Add(fd, kPollEvents[kind]);
                    }
                }
            }
            if (tsdPtr->pollState & kPollWant) {
                tsdPtr->pollState |= kPollDone;
                timeout = 0;
            }
        }
        Kel_MutexUnlock(&notifierMutex);

        set->fds.push_back(pollfd{receivePipe, POLLIN, 0});
        if (poll(set->fds.data(), set->fds.size(), timeout) == -1) {
            continue;
        }
        short receiveEvents = set->fds.back().revents;
        set->fds.pop_back();

        Kel_MutexLock(&notifierMutex);
        for (NotifierThreadData *tsdPtr = waitingListPtr; tsdPtr != nullptr;) {
            NotifierThreadData *nextPtr = tsdPtr->nextPtr;
            bool found = false;
            for (int fd = 0; fd < tsdPtr->numFdBits; fd++) {
                int ready = set->Ready(fd);
                for (int kind = 0; kind < kMaskKinds; kind++) {
                    if ((ready & kKindBits[kind]) && BitSet(CheckMask(tsdPtr, kind), fd)) {
                        SetBit(ReadyMask(tsdPtr, kind), fd);
                        found = true;
                    }
                }
            }
            if (found || (tsdPtr->pollState & kPollDone)) {
                tsdPtr->eventReady = 1;
                if (tsdPtr->onList) {
                    UnlinkWaiter(tsdPtr);
                    tsdPtr->pollState = 0;
                }
                Kel_ConditionNotify(&tsdPtr->waitCV);
            }
            tsdPtr = nextPtr;
        }
        Kel_MutexUnlock(&notifierMutex);

        if (receiveEvents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[1];
            ssize_t count = read(receivePipe, buf, 1);
            if (count == 0 || (count == 1 && buf[0] == 'q')) {
                break;
            }
        }
    }
    delete set;
    close(receivePipe);

    /* The finalising thread has cleared the trigger pipe already, so that a notifier thread
     * started meanwhile keeps its own. */
    Kel_MutexLock(&notifierMutex);
    Kel_ConditionNotify(&notifierCV);
    Kel_MutexUnlock(&notifierMutex);
    DosPostEventSem(endedSem);
}

/* The console-mode wait; see Kel_WaitForEvent. */
int ConsoleWait(NotifierThreadData *tsdPtr, Kel_Time *timePtr) {
    Kel_MutexLock(&notifierMutex);
    if (tsdPtr->numFdBits > 0) {
        StartNotifierThread();
    }
    bool waitForFiles = tsdPtr->numFdBits > 0;
    Kel_Time *myTimePtr = timePtr;
    if (timePtr != nullptr && timePtr->sec == 0 && timePtr->usec == 0 && triggerPipe >= 0) {
        /* A poll: the notifier thread makes one pass with a zero timeout and wakes us. */
        tsdPtr->pollState = kPollWant;
        waitForFiles = true;
        myTimePtr = nullptr;
    } else {
        tsdPtr->pollState = 0;
    }
    if (triggerPipe < 0) {
        waitForFiles = false; /* no notifier thread runs for this thread */
    }

    if (waitForFiles) {
        tsdPtr->prevPtr = nullptr;
        tsdPtr->nextPtr = waitingListPtr;
        if (waitingListPtr != nullptr) {
            waitingListPtr->prevPtr = tsdPtr;
        }
        waitingListPtr = tsdPtr;
        tsdPtr->onList = 1;
        WriteTrigger("");
    }

    if (tsdPtr->maskWords != nullptr) {
        memset(ReadyMask(tsdPtr, 0), 0, sizeof(uint32_t) * static_cast<size_t>(kMaskKinds * tsdPtr->numMaskWords));
    }
    if (!tsdPtr->eventReady) {
        Kel_ConditionWait(&tsdPtr->waitCV, &notifierMutex, myTimePtr);
    }
    tsdPtr->eventReady = 0;

    if (waitForFiles && tsdPtr->onList) {
        UnlinkWaiter(tsdPtr);
        tsdPtr->pollState = 0;
        WriteTrigger("");
    }

    for (FileHandler *filePtr = tsdPtr->firstFileHandlerPtr; filePtr != nullptr;
         filePtr = filePtr->nextPtr) {
        int mask = 0;
        for (int kind = 0; kind < kMaskKinds; kind++) {
            if (BitSet(ReadyMask(tsdPtr, kind), filePtr->fd)) {
                mask |= kKindBits[kind];
            }
        }
        if (mask == 0) {
            continue;
        }
        if (filePtr->readyMask == 0) {
            auto *fileEvPtr = reinterpret_cast<FileHandlerEvent *>(Kel_Alloc(sizeof(FileHandlerEvent)));
            fileEvPtr->header.proc = FileHandlerEventProc;
            fileEvPtr->fd = filePtr->fd;
            Kel_QueueEvent(&fileEvPtr->header, KEL_QUEUE_TAIL);
        }
        filePtr->readyMask = mask;
    }
    Kel_MutexUnlock(&notifierMutex);
    return 0;
}

/* True when a wait without a time limit could never end: the thread watches no descriptor,
 * no source's setup said an alert will come, no alert is pending, no asynchronous handler
 * can be marked and no other thread runs an event loop that could queue events for it. */
bool NothingCanWake(NotifierThreadData *tsdPtr, bool alertExpected) {
    if (tsdPtr->numFdBits > 0 || alertExpected || KelAsyncHandlersExist()) {
        return false;
    }
    Kel_MutexLock(&notifierMutex);
    bool nothing = !tsdPtr->eventReady && notifierCount <= 1;
    Kel_MutexUnlock(&notifierMutex);
    return nothing;
}

/* The PM-mode wait; see Kel_WaitForEvent. */
int PMWait(NotifierThreadData *tsdPtr, Kel_Time *timePtr) {
    HAB hab = KelOS2GetHAB();
    ULONG timeout = 0;
    if (timePtr != nullptr) {
        long long msec = static_cast<long long>(timePtr->sec) * 1000 + timePtr->usec / 1000;
        timeout = msec <= 0 ? 0 : (msec >= 0xFFFFFFFFLL ? 0xFFFFFFFEUL : static_cast<ULONG>(msec));
    }
    QMSG msg;
    if (timePtr != nullptr && timeout == 0) {
        if (!WinPeekMsg(hab, &msg, NULLHANDLE, 0, 0, PM_NOREMOVE)) {
            if (tsdPtr->numFdBits == 0) {
                return 0;
            }
            return ConsoleWait(tsdPtr, timePtr);
        }
    }
    if (timePtr != nullptr && timeout > 0) {
        tsdPtr->timerId = WinStartTimer(hab, tsdPtr->hwnd, kPmTimerId, timeout);
        tsdPtr->timerActive = 1;
        tsdPtr->timeout = timeout;
    }

    int result;
    BOOL gotMessage = WinGetMsg(hab, &msg, NULLHANDLE, 0, 0);
    if (tsdPtr->timerActive) {
        WinStopTimer(hab, tsdPtr->hwnd, tsdPtr->timerId);
        tsdPtr->timerActive = 0;
    }
    if (!gotMessage) {
        Kel_Exit(0);
    }
    if (msg.msg == WM_TIMER && msg.hwnd == tsdPtr->hwnd) {
        result = 0;
    } else {
        WinDispatchMsg(hab, &msg);
        result = 1;
    }
    return result;
}

} // namespace

void KelOS2ExpectAlert(void) { GetData()->alertExpected = 1; }

extern "C" {

ClientData Kel_InitNotifier(void) {
    NotifierThreadData *tsdPtr = GetData();
    tsdPtr->eventReady = 0;

    /* The notifier thread starts when some thread first waits for descriptors. */
    Kel_MutexLock(&notifierMutex);
    if (notifierCount == 0 && triggerPipe < 0 && pendingTrigger < 0) {
        MakeNotifierPipe();
    }
    notifierCount++;
    Kel_MutexUnlock(&notifierMutex);
    return tsdPtr;
}

void Kel_FinalizeNotifier(ClientData clientData) {
    auto *tsdPtr = static_cast<NotifierThreadData *>(clientData);
    Kel_MutexLock(&notifierMutex);
    notifierCount--;
    if (notifierCount == 0 && triggerPipe < 0) {
        /* no notifier thread was needed: only its pipe goes */
        if (pendingTrigger >= 0) {
            close(pendingReceive);
            close(pendingTrigger);
            pendingReceive = -1;
            pendingTrigger = -1;
        }
    } else if (notifierCount == 0) {
        WriteTrigger("q");
        close(triggerPipe);
        triggerPipe = -1;
        /* Wait for the thread's end without the mutex, which the thread takes as it ends; the
         * calling thread's condition waits may already be over with its exit handlers. */
        HEV endedSem = notifierEnded;
        notifierEnded = 0;
        Kel_MutexUnlock(&notifierMutex);
        DosWaitEventSem(endedSem, SEM_INDEFINITE_WAIT);
        DosCloseEventSem(endedSem);
        Kel_MutexLock(&notifierMutex);
    }
    if (tsdPtr != nullptr) {
        Kel_ConditionFinalize(&tsdPtr->waitCV);
    }
    Kel_MutexUnlock(&notifierMutex);
    if (tsdPtr != nullptr && tsdPtr->maskWords != nullptr) {
        Kel_Free(reinterpret_cast<char *>(tsdPtr->maskWords));
        tsdPtr->maskWords = nullptr;
        tsdPtr->numMaskWords = 0;
    }
}

void Kel_AlertNotifier(ClientData clientData) {
    auto *tsdPtr = static_cast<NotifierThreadData *>(clientData);
    if (tsdPtr == nullptr) {
        return;
    }
    Kel_MutexLock(&notifierMutex);
    tsdPtr->eventReady = 1;
    Kel_ConditionNotify(&tsdPtr->waitCV);
    Kel_MutexUnlock(&notifierMutex);
}

void Kel_SetTimer(Kel_Time *timePtr) {
    if (kelNotifierProcs.setTimerProc != Kel_SetTimer) {
        kelNotifierProcs.setTimerProc(timePtr);
    }
}

void Kel_ServiceModeHook(int mode) { (void)mode; }

void Kel_Sleep(int milliseconds) { DosSleep(milliseconds > 0 ? static_cast<ULONG>(milliseconds) : 0); }

void Kel_CreateFileHandler(int fd, int mask, Kel_FileProc *proc, ClientData clientData) {
    if (kelNotifierProcs.createFileHandlerProc != Kel_CreateFileHandler) {
        kelNotifierProcs.createFileHandlerProc(fd, mask, proc, clientData);
        return;
    }
    if (fd < 0) {
        errno = EBADF;
        return;
    }
    NotifierThreadData *tsdPtr = GetData();
    GrowMasks(tsdPtr, fd);
    FileHandler *filePtr = tsdPtr->firstFileHandlerPtr;
    while (filePtr != nullptr && filePtr->fd != fd) {
        filePtr = filePtr->nextPtr;
    }
    if (filePtr == nullptr) {
        filePtr = reinterpret_cast<FileHandler *>(Kel_Alloc(sizeof(FileHandler)));
        filePtr->fd = fd;
        filePtr->readyMask = 0;
        filePtr->nextPtr = tsdPtr->firstFileHandlerPtr;
        tsdPtr->firstFileHandlerPtr = filePtr;
    }
    filePtr->proc = proc;
    filePtr->clientData = clientData;
    filePtr->mask = mask;
    for (int kind = 0; kind < kMaskKinds; kind++) {
        if (mask & kKindBits[kind]) {
            SetBit(CheckMask(tsdPtr, kind), fd);
        } else {
            ClearBit(CheckMask(tsdPtr, kind), fd);
        }
    }
    if (tsdPtr->numFdBits <= fd) {
        tsdPtr->numFdBits = fd + 1;
    }
}

void Kel_DeleteFileHandler(int fd) {
    if (kelNotifierProcs.deleteFileHandlerProc != Kel_DeleteFileHandler) {
        kelNotifierProcs.deleteFileHandlerProc(fd);
        return;
    }
    NotifierThreadData *tsdPtr = GetData();
    FileHandler **linkPtr = &tsdPtr->firstFileHandlerPtr;
    while (*linkPtr != nullptr && (*linkPtr)->fd != fd) {
        linkPtr = &(*linkPtr)->nextPtr;
    }
    FileHandler *filePtr = *linkPtr;
    if (filePtr == nullptr) {
        return;
    }
    for (int kind = 0; kind < kMaskKinds; kind++) {
        if (filePtr->mask & kKindBits[kind]) {
            ClearBit(CheckMask(tsdPtr, kind), fd);
        }
    }
    if (fd + 1 == tsdPtr->numFdBits) {
        int numFdBits = 0;
        for (int i = fd - 1; i >= 0; i--) {
            if (BitSet(CheckMask(tsdPtr, kReadable), i) || BitSet(CheckMask(tsdPtr, kWritable), i) ||
                BitSet(CheckMask(tsdPtr, kException), i)) {
                numFdBits = i + 1;
                break;
            }
        }
        tsdPtr->numFdBits = numFdBits;
    }
    *linkPtr = filePtr->nextPtr;
    Kel_Free(reinterpret_cast<char *>(filePtr));
}

int Kel_WaitForEvent(Kel_Time *timePtr) {
    if (kelNotifierProcs.waitForEventProc != Kel_WaitForEvent) {
        return kelNotifierProcs.waitForEventProc(timePtr);
    }
    NotifierThreadData *tsdPtr = GetData();
    bool alertExpected = tsdPtr->alertExpected != 0;
    tsdPtr->alertExpected = 0;
    /* A thread without a message queue cannot wait in the PM message loop. */
    if (KelOS2GetUsePm() && KelOS2GetHMQ() != NULLHANDLE) {
        return PMWait(tsdPtr, timePtr);
    }
    /* Waiting for ever for what cannot come would hang: report that nothing is left. */
    if (timePtr == nullptr && NothingCanWake(tsdPtr, alertExpected)) {
        return -1;
    }
    return ConsoleWait(tsdPtr, timePtr);
}

} // extern "C"
