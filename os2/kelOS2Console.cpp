// The "console" channel type over keyboard and screen handles: a reader thread that reads
// ahead when asked, a writer thread for non-blocking output, and the thread's event source.
#include "kelOS2Int.h"

#include <os2cp.h>

#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kEventPending = 1;
constexpr int kNonBlocking = 2;
constexpr int kReadEof = 4;
constexpr int kReadData = 8;
constexpr int kReadEofUnreported = 0x10; /* the end the reader saw, not yet returned */
constexpr int kReadBufferSize = 8192;

/* The owner hands the read buffer to the reader and the write buffer to the writer through
 * the flags below, all guarded by lock; changed tells every waiting side. */
struct ConsoleInfo {
    HFILE handle = 0;
    ConsoleInfo *nextPtr = nullptr;
    Kel_Channel channel = nullptr;
    int validMask = 0;
    int watchMask = 0;
    int flags = 0;
    bool watched = false;
    Kel_ThreadId threadId = 0;

    std::mutex lock;
    std::condition_variable changed;

    std::thread reader;
    int stopFd = -1; /* wakes a reader that waits for input */
    bool readerReady = true;
    bool readerStart = false;
    bool readerStop = false;
    bool readerEnded = false;
    int readerError = 0; /* errno of the last failed read, reported by the next input call */
    int readFlags = 0;
    int bytesRead = 0;
    int offset = 0;
    char buffer[kReadBufferSize];

    std::thread writer;
    bool hasWriter = false;
    bool writerIdle = true;
    bool writerStart = false;
    bool writerStop = false;
    APIRET writeError = 0;
    char *writeBuf = nullptr;
    int writeBufLen = 0;
    int toWrite = 0;
};

struct ConsoleEvent {
    Kel_Event header;
    ConsoleInfo *infoPtr;
};

struct ThreadSpecificData {
    int initialized;
    ConsoleInfo *firstConsolePtr; /* the watched records */
};

Kel_ThreadDataKey dataKey;

ThreadSpecificData *GetData() {
    return static_cast<ThreadSpecificData *>(Kel_GetThreadData(&dataKey, sizeof(ThreadSpecificData)));
}

int ErrnoOf(APIRET rc) {
    KelOS2KeepRc(rc);
    KelOS2ConvertError(rc);
    return errno;
}

void ConsoleReaderThread(ConsoleInfo *infoPtr) {
    int fd = static_cast<int>(infoPtr->handle);
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(infoPtr->lock);
            infoPtr->changed.wait(hold, [&] { return infoPtr->readerStart || infoPtr->readerStop; });
            if (infoPtr->readerStop) {
                break;
            }
            infoPtr->readerStart = false;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {infoPtr->stopFd, POLLIN, 0}};
        int ready = poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) {
            std::lock_guard<std::mutex> hold(infoPtr->lock);
            infoPtr->readerStart = true;
            continue;
        }
        if (ready > 0 && fds[1].revents != 0) {
            break;
        }
        ULONG count = 0;
        APIRET rc = (ready > 0 && (fds[0].revents & POLLNVAL))
                        ? ERROR_INVALID_HANDLE
                        : DosRead(infoPtr->handle, infoPtr->buffer, kReadBufferSize, &count);
        bool last = false;
        {
            std::lock_guard<std::mutex> hold(infoPtr->lock);
            if (rc == NO_ERROR && count > 0) {
                infoPtr->readFlags |= kReadData;
                infoPtr->bytesRead = static_cast<int>(count);
                infoPtr->offset = 0;
            } else if (rc == NO_ERROR) {
                infoPtr->readFlags = kReadEof | kReadEofUnreported;
            } else {
                /* The next input call reports the failure; a handle that is gone ends the
                 * reader, and waiting reads learn of it. */
                infoPtr->readerError = ErrnoOf(rc);
                last = rc == ERROR_INVALID_HANDLE;
            }
            infoPtr->readerReady = true;
        }
        infoPtr->changed.notify_all();
        Kel_ThreadAlert(infoPtr->threadId);
        if (last) {
            break;
        }
    }
    {
        std::lock_guard<std::mutex> hold(infoPtr->lock);
        infoPtr->readerEnded = true;
        infoPtr->readerReady = true;
    }
    infoPtr->changed.notify_all();
}

void ConsoleWriterThread(ConsoleInfo *infoPtr) {
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(infoPtr->lock);
            infoPtr->changed.wait(hold, [&] { return infoPtr->writerStart || infoPtr->writerStop; });
            if (!infoPtr->writerStart) {
                break;
            }
            infoPtr->writerStart = false;
        }
        int done = 0;
        APIRET rc = NO_ERROR;
        while (done < infoPtr->toWrite) {
            ULONG written = 0;
            rc = DosWrite(infoPtr->handle, infoPtr->writeBuf + done,
                          static_cast<ULONG>(infoPtr->toWrite - done), &written);
            if (rc != NO_ERROR) {
                break;
            }
            done += static_cast<int>(written);
        }
        {
            std::lock_guard<std::mutex> hold(infoPtr->lock);
            if (rc != NO_ERROR) {
                infoPtr->writeError = rc;
            }
            infoPtr->toWrite = 0;
            infoPtr->writerIdle = true;
        }
        infoPtr->changed.notify_all();
        Kel_ThreadAlert(infoPtr->threadId);
    }
}

/* 1 when buffered data, the end of the input or a failed read is there to take; -1 with
 * errno set (EAGAIN while the reader is still busy and the call may not wait). */
int ConsoleWaitForRead(ConsoleInfo *infoPtr, bool blocking) {
    std::unique_lock<std::mutex> hold(infoPtr->lock);
    for (;;) {
        if (blocking) {
            infoPtr->changed.wait(hold, [&] { return infoPtr->readerReady; });
        } else if (!infoPtr->readerReady) {
            errno = EAGAIN;
            return -1;
        }
        if (infoPtr->readFlags & (kReadData | kReadEof)) {
            return 1;
        }
        if (infoPtr->readerError != 0 || infoPtr->readerEnded) {
            return 1;
        }
        infoPtr->readerReady = false;
        infoPtr->readerStart = true;
        infoPtr->changed.notify_all();
    }
}

int ConsoleInputProc(ClientData instanceData, char *buf, int bufSize, int *errorCode) {
    auto *infoPtr = static_cast<ConsoleInfo *>(instanceData);
    *errorCode = 0;
    if (ConsoleWaitForRead(infoPtr, !(infoPtr->flags & kNonBlocking)) < 0) {
        *errorCode = errno;
        return -1;
    }
    {
        std::lock_guard<std::mutex> hold(infoPtr->lock);
        if (infoPtr->readFlags & kReadData) {
            int remaining = infoPtr->bytesRead - infoPtr->offset;
            if (bufSize < remaining) {
                memcpy(buf, infoPtr->buffer + infoPtr->offset, static_cast<size_t>(bufSize));
                infoPtr->offset += bufSize;
                return bufSize;
            }
            memcpy(buf, infoPtr->buffer + infoPtr->offset, static_cast<size_t>(remaining));
            infoPtr->readFlags &= ~kReadData;
            infoPtr->offset = 0;
            return remaining;
        }
        if (infoPtr->readFlags & kReadEofUnreported) {
            /* The read that met the end consumed it: it is returned once from here. */
            infoPtr->readFlags &= ~kReadEofUnreported;
            return 0;
        }
        if (!(infoPtr->readFlags & kReadEof)) {
            /* A failed read: reported once; the next call reads again unless the handle is gone. */
            *errorCode = infoPtr->readerError != 0 ? infoPtr->readerError : EBADF;
            if (!infoPtr->readerEnded) {
                infoPtr->readerError = 0;
            }
            return -1;
        }
    }
    /* After the end of the input the reader is idle: read directly, without waiting when the
     * channel does not block. */
    if ((infoPtr->flags & kNonBlocking) &&
        KelOS2WaitForFile(static_cast<int>(infoPtr->handle), KEL_READABLE, 0) == 0) {
        *errorCode = EAGAIN;
        return -1;
    }
    ULONG count = 0;
    APIRET rc = DosRead(infoPtr->handle, buf, static_cast<ULONG>(bufSize), &count);
    if (rc != NO_ERROR) {
        *errorCode = ErrnoOf(rc);
        return -1;
    }
    return static_cast<int>(count);
}

int ConsoleOutputProc(ClientData instanceData, const char *buf, int toWrite, int *errorCode) {
    auto *infoPtr = static_cast<ConsoleInfo *>(instanceData);
    *errorCode = 0;
    std::unique_lock<std::mutex> hold(infoPtr->lock);
    if (infoPtr->flags & kNonBlocking) {
        if (!infoPtr->writerIdle) {
            *errorCode = EAGAIN;
            return -1;
        }
    } else {
        infoPtr->changed.wait(hold, [&] { return infoPtr->writerIdle; });
    }
    if (infoPtr->writeError != 0) {
        *errorCode = ErrnoOf(infoPtr->writeError);
        infoPtr->writeError = 0;
        return -1;
    }
    if ((infoPtr->flags & kNonBlocking) && infoPtr->hasWriter) {
        if (toWrite > infoPtr->writeBufLen) {
            if (infoPtr->writeBuf != nullptr) {
                Kel_Free(infoPtr->writeBuf);
            }
            infoPtr->writeBufLen = toWrite;
            infoPtr->writeBuf = Kel_Alloc(static_cast<unsigned int>(toWrite));
        }
        memcpy(infoPtr->writeBuf, buf, static_cast<size_t>(toWrite));
        infoPtr->toWrite = toWrite;
        infoPtr->writerIdle = false;
        infoPtr->writerStart = true;
        infoPtr->changed.notify_all();
        return toWrite;
    }
    hold.unlock();
    ULONG written = 0;
    APIRET rc = DosWrite(infoPtr->handle, buf, static_cast<ULONG>(toWrite), &written);
    if (rc != NO_ERROR) {
        *errorCode = ErrnoOf(rc);
        return -1;
    }
    return static_cast<int>(written);
}

void Unwatch(ConsoleInfo *infoPtr) {
    for (ConsoleInfo **linkPtr = &GetData()->firstConsolePtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == infoPtr) {
            *linkPtr = infoPtr->nextPtr;
            break;
        }
    }
    infoPtr->watched = false;
}

int ConsoleCloseProc(ClientData instanceData, Kel_Interp *) {
    auto *infoPtr = static_cast<ConsoleInfo *>(instanceData);
    if (infoPtr->reader.joinable()) {
        {
            std::lock_guard<std::mutex> hold(infoPtr->lock);
            infoPtr->readerStop = true;
        }
        infoPtr->changed.notify_all();
        uint64_t one = 1;
        ssize_t put = write(infoPtr->stopFd, &one, sizeof(one));
        (void)put;
        infoPtr->reader.join();
    }
    if (infoPtr->stopFd >= 0) {
        close(infoPtr->stopFd);
    }
    if (infoPtr->writer.joinable()) {
        {
            /* Output handed to the writer is written out first. */
            std::unique_lock<std::mutex> hold(infoPtr->lock);
            infoPtr->changed.wait(hold, [&] { return infoPtr->writerIdle; });
            infoPtr->writerStop = true;
        }
        infoPtr->changed.notify_all();
        infoPtr->writer.join();
    }
    int errorCode = 0;
    if (!KelInExit() || infoPtr->handle > 2) {
        APIRET rc = KelOS2KeepRc(DosClose(infoPtr->handle));
        if (rc != NO_ERROR) {
            errorCode = ErrnoOf(rc);
        }
    }
    if (infoPtr->watched) {
        Unwatch(infoPtr);
    }
    if (infoPtr->writeBuf != nullptr) {
        Kel_Free(infoPtr->writeBuf);
    }
    delete infoPtr;
    return errorCode;
}

int ConsoleBlockModeProc(ClientData instanceData, int mode) {
    auto *infoPtr = static_cast<ConsoleInfo *>(instanceData);
    if (mode == KEL_MODE_NONBLOCKING) {
        infoPtr->flags |= kNonBlocking;
    } else {
        infoPtr->flags &= ~kNonBlocking;
    }
    return 0;
}

int ConsoleGetHandleProc(ClientData instanceData, int, ClientData *handlePtr) {
    auto *infoPtr = static_cast<ConsoleInfo *>(instanceData);
    *handlePtr = reinterpret_cast<ClientData>(static_cast<uintptr_t>(infoPtr->handle));
    return KEL_OK;
}

void ConsoleWatchProc(ClientData instanceData, int mask) {
    auto *infoPtr = static_cast<ConsoleInfo *>(instanceData);
    infoPtr->watchMask = mask & infoPtr->validMask;
    if (infoPtr->watchMask != 0) {
        Kel_Time blockTime = {0, 0};
        Kel_SetMaxBlockTime(&blockTime);
        if (!infoPtr->watched) {
            ThreadSpecificData *tsdPtr = GetData();
            infoPtr->nextPtr = tsdPtr->firstConsolePtr;
            tsdPtr->firstConsolePtr = infoPtr;
            infoPtr->watched = true;
        }
    } else if (infoPtr->watched) {
        Unwatch(infoPtr);
    }
}

bool IsWritable(ConsoleInfo *infoPtr) {
    if (!(infoPtr->watchMask & KEL_WRITABLE)) {
        return false;
    }
    std::lock_guard<std::mutex> hold(infoPtr->lock);
    return infoPtr->writerIdle;
}

bool IsReadable(ConsoleInfo *infoPtr) {
    return (infoPtr->watchMask & KEL_READABLE) && ConsoleWaitForRead(infoPtr, false) >= 0;
}

void ConsoleSetupProc(ClientData, int flags) {
    if (!(flags & KEL_FILE_EVENTS)) {
        return;
    }
    for (ConsoleInfo *infoPtr = GetData()->firstConsolePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        /* The reader and writer threads alert this thread when a watched console is ready. */
        KelOS2ExpectAlert();
        if (IsWritable(infoPtr) || IsReadable(infoPtr)) {
            Kel_Time blockTime = {0, 0};
            Kel_SetMaxBlockTime(&blockTime);
            return;
        }
    }
}

int ConsoleEventProc(Kel_Event *evPtr, int flags) {
    if (!(flags & KEL_FILE_EVENTS)) {
        return 0;
    }
    ConsoleInfo *target = reinterpret_cast<ConsoleEvent *>(evPtr)->infoPtr;
    for (ConsoleInfo *infoPtr = GetData()->firstConsolePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (infoPtr != target) {
            continue;
        }
        infoPtr->flags &= ~kEventPending;
        int mask = 0;
        if (IsWritable(infoPtr)) {
            mask = KEL_WRITABLE;
        }
        if (IsReadable(infoPtr)) {
            std::lock_guard<std::mutex> hold(infoPtr->lock);
            mask = (infoPtr->readFlags & kReadEof) ? KEL_READABLE : (mask | KEL_READABLE);
        }
        Kel_NotifyChannel(infoPtr->channel, mask & infoPtr->watchMask);
        break;
    }
    return 1;
}

void ConsoleCheckProc(ClientData, int flags) {
    if (!(flags & KEL_FILE_EVENTS)) {
        return;
    }
    for (ConsoleInfo *infoPtr = GetData()->firstConsolePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (!(infoPtr->flags & kEventPending) && (IsWritable(infoPtr) || IsReadable(infoPtr))) {
            infoPtr->flags |= kEventPending;
            auto *evPtr = reinterpret_cast<ConsoleEvent *>(Kel_Alloc(sizeof(ConsoleEvent)));
            evPtr->header.proc = ConsoleEventProc;
            evPtr->infoPtr = infoPtr;
            Kel_QueueEvent(&evPtr->header, KEL_QUEUE_TAIL);
        }
    }
}

void ConsoleExitHandler(ClientData) {
    Kel_DeleteEventSource(ConsoleSetupProc, ConsoleCheckProc, nullptr);
    GetData()->initialized = 0;
}

void ConsoleThreadInit() {
    ThreadSpecificData *tsdPtr = GetData();
    if (!tsdPtr->initialized) {
        tsdPtr->initialized = 1;
        tsdPtr->firstConsolePtr = nullptr;
        Kel_CreateEventSource(ConsoleSetupProc, ConsoleCheckProc, nullptr);
        Kel_CreateThreadExitHandler(ConsoleExitHandler, nullptr);
    }
}

Kel_ChannelType consoleChannelType = {
    "console",
    KEL_CHANNEL_VERSION_2,
    ConsoleCloseProc,
    ConsoleInputProc,
    ConsoleOutputProc,
    nullptr,
    nullptr,
    nullptr,
    ConsoleWatchProc,
    ConsoleGetHandleProc,
    nullptr,
    ConsoleBlockModeProc,
    nullptr,
    nullptr,
};

/* A service thread; false when the system refuses another thread. */
template <typename Body> bool StartThread(std::thread &thread, Body body, ConsoleInfo *infoPtr) {
    try {
        thread = std::thread(body, infoPtr);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

extern "C" Kel_Channel KelOS2OpenConsoleChannel(HFILE handle, char *channelName, int permissions) {
    ConsoleThreadInit();
    auto *infoPtr = new ConsoleInfo();
    infoPtr->validMask = permissions;
    infoPtr->handle = handle;

    ULONG codePages[1] = {0};
    ULONG length = 0;
    APIRET rc = KelOS2KeepRc(DosQueryCp(sizeof(codePages), codePages, &length));
    ULONG codePage = (rc == NO_ERROR || rc == ERROR_CPLIST_TOO_SMALL) ? codePages[0] : 850;
    char encoding[32];
    KelOS2CodePageEncoding(codePage, encoding, sizeof(encoding));

    snprintf(channelName, 40, "file%d", static_cast<int>(handle));
    infoPtr->channel = Kel_CreateChannel(&consoleChannelType, channelName, infoPtr, permissions);
    infoPtr->threadId = Kel_GetCurrentThread();

    if (permissions & KEL_READABLE) {
        infoPtr->stopFd = KelOS2KeepAboveStd(eventfd(0, EFD_CLOEXEC));
        if (infoPtr->stopFd < 0 || !StartThread(infoPtr->reader, ConsoleReaderThread, infoPtr)) {
            std::lock_guard<std::mutex> hold(infoPtr->lock);
            infoPtr->readerEnded = true;
            infoPtr->readerError = EAGAIN;
        }
    }
    if (permissions & KEL_WRITABLE) {
        infoPtr->hasWriter = StartThread(infoPtr->writer, ConsoleWriterThread, infoPtr);
    }
    KelOS2SetChannelDefaults(infoPtr->channel);
    Kel_SetChannelOption(NULL, infoPtr->channel, "-encoding", encoding);
    return infoPtr->channel;
}
