// The "pipe" channel: a reader thread that reads one byte ahead and a writer thread for
// non-blocking output, the thread's event source, and closing with the children's status.
#include "kelOS2ChanThreads.h"

#include <sys/eventfd.h>

#include <cstdio>
#include <new>

namespace {

// Carries data between pipe handles and a channel with the help of two threads. The reader fetches
// one byte ahead, so readiness can be known without blocking; input hands out that byte and then
// whatever else is waiting. The writer takes over non-blocking output, while blocking output is
// written by the caller once the writer is idle. Each thread lists its pipes, and the setup and
// check procedures walk that list, shorten the wait and queue events that PipeEventProc turns into
// channel notifications. Closing a side stops its helper thread before the file goes, and a full
// close also collects the children's status.
constexpr int kEventPending = 1;
constexpr int kNonBlocking = 2;
// This bit and the next live in readFlags, which the reader thread changes as well. The two above
// belong to flags.
constexpr int kReadEof = 4;
constexpr int kReadHeld = 8;

/* The reader reads one byte ahead when asked; the writer writes out what a non-blocking
 * output call handed over. The fields below the base are guarded by its lock too. */
struct PipeInfo : KelChanThreads {
    PipeInfo *nextPtr = nullptr;
    Kel_Channel channel = nullptr;
    // The directions still open. Closing a side clears its bit, and watchMask is kept within this
    // mask.
    int validMask = 0;
    int watchMask = 0;
    int flags = 0;
    KelFile readFile = nullptr;
    KelFile writeFile = nullptr;
    KelFile errorFile = nullptr;
    int numPids = 0;
    // The array belongs to the channel and is freed at the full close, or earlier when the
    // children are detached.
    Kel_Pid *pidPtr = nullptr;

    // Holds a byte to deliver only while kReadHeld is set in readFlags.
    char extraByte = 0;
    int writeError = 0; /* errno of the write that failed; the writer has ended */
};

struct PipeEvent {
    Kel_Event header;
    // The pipe may be closed and freed while the event waits in the queue, so this pointer is
    // compared with the thread's list before it is used.
    PipeInfo *infoPtr;
};

struct ThreadSpecificData {
    PipeInfo *firstPipePtr;
    int initialized;
};

Kel_ThreadDataKey dataKey;

ThreadSpecificData *GetData() {
    return static_cast<ThreadSpecificData *>(Kel_GetThreadData(&dataKey, sizeof(ThreadSpecificData)));
}

// errno belongs to the thread that sets it. Returning the value lets a helper thread store it in
// the shared record, where the channel's thread can find it.
int ErrnoOf(APIRET rc) {
    KelOS2ConvertError(rc);
    return errno;
}

/* Any failure of the read-ahead ends the reader; a waiting read learns of it. */
void PipeReaderThread(PipeInfo *infoPtr) {
    char byte = 0;
    infoPtr->RunReader(
        static_cast<int>(infoPtr->readFile->handle),
        [&](int ready, short, ULONG *count) {
            // A negative ready value is passed on as an invalid handle, without trying a read.
            return ready < 0 ? ERROR_INVALID_HANDLE
                             : DosRead(infoPtr->readFile->handle, &byte, 1, count);
        },
        [&](APIRET rc, ULONG count) {
            // One byte read is held for the channel and the reader goes on. A successful read of 0
            // bytes, like a broken pipe, means the end of the data; other codes are kept as an
            // errno. Returning true ends the reader.
            if (rc == NO_ERROR && count == 1) {
                infoPtr->extraByte = byte;
                infoPtr->readFlags |= kReadHeld;
                return false;
            }
            if (rc == NO_ERROR || rc == ERROR_BROKEN_PIPE) {
                infoPtr->readFlags |= kReadEof;
            } else {
                infoPtr->readerError = ErrnoOf(rc);
            }
            return true;
        });
}

/* A failed write ends the writer: its error stands for every later write. */
void PipeWriterThread(PipeInfo *infoPtr) {
    infoPtr->RunWriter(
        [&] {
            ULONG written;
            return DosWrite(infoPtr->writeFile->handle, infoPtr->writeBuf,
                            static_cast<ULONG>(infoPtr->toWrite), &written);
        },
        [&](APIRET rc) {
            if (rc != NO_ERROR) {
                infoPtr->writeError = ErrnoOf(rc);
                return true;
            }
            return false;
        });
}

/* 1 when a byte, the end of the data or a reader failure is there to take; -1 with EAGAIN
 * when not blocking and the reader has nothing yet (it is then reading ahead). */
int PipeWaitForRead(PipeInfo *infoPtr, bool blocking) {
    return infoPtr->WaitForRead(blocking, kReadHeld | kReadEof);
}

// Only the flag changes. Input and output test it on each call, so the new mode counts from the
// next call on.
int PipeBlockModeProc(ClientData instanceData, int mode) {
    PipeInfo *infoPtr = static_cast<PipeInfo *>(instanceData);
    if (mode == KEL_MODE_NONBLOCKING) {
        infoPtr->flags |= kNonBlocking;
    } else {
        infoPtr->flags &= ~kNonBlocking;
    }
    return 0;
}

// The held byte goes into buf[0] and a direct read fills the rest. With "hello" in the pipe and
// room enough, the reader has already taken "h", the direct read brings 4 more bytes, and the
// result is 5.
int PipeInputProc(ClientData instanceData, char *buf, int bufSize, int *errorCode) {
    PipeInfo *infoPtr = static_cast<PipeInfo *>(instanceData);
    *errorCode = 0;
    if (PipeWaitForRead(infoPtr, !(infoPtr->flags & kNonBlocking)) < 0) {
        *errorCode = EAGAIN;
        return -1;
    }
    {
        std::lock_guard<std::mutex> hold(infoPtr->lock);
        // A held byte is delivered before the end of the data or a reader error is reported.
        // Without one, the end gives 0 and an error gives -1.
        if (!(infoPtr->readFlags & kReadHeld)) {
            if (infoPtr->readFlags & kReadEof) {
                return 0;
            }
            *errorCode = infoPtr->readerError != 0 ? infoPtr->readerError : EBADF;
            return -1;
        }
        buf[0] = infoPtr->extraByte;
        infoPtr->readFlags &= ~kReadHeld;
    }
    if (bufSize <= 1) {
        return 1;
    }
    /* The reader is idle now; take only what is already there, so that a child that wrote
     * a single byte does not hold up the caller. */
    int fd = static_cast<int>(infoPtr->readFile->handle);
    pollfd pfd = {fd, POLLIN, 0};
    // The zero timeout makes this a mere look. A hangup counts as readable as well, because the
    // read then returns either remaining data or the end.
    if (poll(&pfd, 1, 0) <= 0 || !(pfd.revents & (POLLIN | POLLHUP))) {
        return 1;
    }
    ULONG count = 0;
    APIRET rc = DosRead(infoPtr->readFile->handle, buf + 1, static_cast<ULONG>(bufSize - 1), &count);
    // The byte in buf[0] has already left the pipe and must not be lost, so the call returns 1 and
    // leaves the end of the data in readFlags for the next one. Other read errors below also
    // return 1.
    if (rc == ERROR_BROKEN_PIPE) {
        std::lock_guard<std::mutex> hold(infoPtr->lock);
        infoPtr->readFlags |= kReadEof;
        return 1;
    }
    if (rc != NO_ERROR) {
        return 1;
    }
    return static_cast<int>(count) + 1;
}

// Non-blocking output gives the whole buffer to the writer and reports it as written at once, so a
// failure shows up only on a later call. Blocking output writes here and returns the count
// DosWrite gives.
int PipeOutputProc(ClientData instanceData, const char *buf, int toWrite, int *errorCode) {
    PipeInfo *infoPtr = static_cast<PipeInfo *>(instanceData);
    *errorCode = 0;
    std::unique_lock<std::mutex> hold(infoPtr->lock);
    if (infoPtr->flags & kNonBlocking) {
        // The writer holds one buffer at a time. Until it is done, the caller is told to try
        // again.
        if (!infoPtr->writerIdle) {
            *errorCode = EAGAIN;
            return -1;
        }
    } else {
        // A buffer handed over earlier in non-blocking mode must go out first, or the bytes would
        // change order. The error test follows this wait because the writer may fail on that very
        // buffer.
        infoPtr->changed.wait(hold, [&] { return infoPtr->writerIdle; });
    }
    /* A writer that failed has ended: its error stands for every later write. */
    if (infoPtr->writeError != 0) {
        *errorCode = infoPtr->writeError;
        return -1;
    }
    if (infoPtr->flags & kNonBlocking) {
        infoPtr->HandToWriter(buf, toWrite);
        return toWrite;
    }
    // DosWrite can block for long on a full pipe, so the lock is not held across it. The writer is
    // idle and gets work only from this procedure.
    hold.unlock();
    if (infoPtr->writeFile == nullptr) {
        *errorCode = ErrnoOf(ERROR_INVALID_HANDLE);
        return -1;
    }
    ULONG written;
    APIRET rc = DosWrite(infoPtr->writeFile->handle, buf, static_cast<ULONG>(toWrite), &written);
    if (rc != NO_ERROR) {
        *errorCode = ErrnoOf(rc);
        return -1;
    }
    return static_cast<int>(written);
}

/* Which of the watched kinds are ready; starts a read-ahead when the reader is idle. */
int ReadyMask(PipeInfo *infoPtr) {
    int mask = 0;
    if (infoPtr->watchMask & KEL_WRITABLE) {
        std::lock_guard<std::mutex> hold(infoPtr->lock);
        if (infoPtr->writerIdle) {
            mask |= KEL_WRITABLE;
        }
    }
    if ((infoPtr->watchMask & KEL_READABLE) && PipeWaitForRead(infoPtr, false) >= 0) {
        mask |= KEL_READABLE;
    }
    return mask;
}

// Runs before the thread waits. One ready pipe is enough to set the wait to zero, so the walk
// stops there. For pipes that are not ready, ReadyMask has started a read-ahead whose end can wake
// the thread.
void PipeSetupProc(ClientData, int flags) {
    if (!(flags & KEL_FILE_EVENTS)) {
        return;
    }
    for (PipeInfo *infoPtr = GetData()->firstPipePtr; infoPtr != nullptr; infoPtr = infoPtr->nextPtr) {
        if (infoPtr->watchMask != 0) {
            /* The reader and writer threads alert this thread when a watched pipe is ready. */
            KelOS2ExpectAlert();
        }
        if (ReadyMask(infoPtr) != 0) {
            Kel_Time blockTime = {0, 0};
            Kel_SetMaxBlockTime(&blockTime);
            return;
        }
    }
}

int PipeEventProc(Kel_Event *evPtr, int flags) {
    if (!(flags & KEL_FILE_EVENTS)) {
        return 0;
    }
    // Closing a pipe does not take its events out of the queue. The target is therefore looked up
    // by address, and an event whose pipe has gone is dropped as handled.
    PipeInfo *target = reinterpret_cast<PipeEvent *>(evPtr)->infoPtr;
    PipeInfo *infoPtr = GetData()->firstPipePtr;
    while (infoPtr != nullptr && infoPtr != target) {
        infoPtr = infoPtr->nextPtr;
    }
    if (infoPtr == nullptr) {
        return 1;
    }
    // Cleared before the notification, so that PipeCheckProc can queue the next event for this
    // pipe.
    infoPtr->flags &= ~kEventPending;
    int mask = 0;
    {
        std::lock_guard<std::mutex> hold(infoPtr->lock);
        if (infoPtr->writerIdle) {
            mask |= KEL_WRITABLE;
        }
    }
    // Readiness is worked out afresh, since the data seen when the event was queued may have been
    // read by now.
    if ((infoPtr->watchMask & KEL_READABLE) && PipeWaitForRead(infoPtr, false) >= 0) {
        std::lock_guard<std::mutex> hold(infoPtr->lock);
        // At the end of the data only readable is reported, even when the writer is idle.
        mask = (infoPtr->readFlags & kReadEof) ? KEL_READABLE : mask | KEL_READABLE;
    }
    // A channel handler may close the pipe and free the record, so infoPtr is not touched after
    // this call.
    Kel_NotifyChannel(infoPtr->channel, mask & infoPtr->watchMask);
    return 1;
}

void PipeCheckProc(ClientData, int flags) {
    if (!(flags & KEL_FILE_EVENTS)) {
        return;
    }
    for (PipeInfo *infoPtr = GetData()->firstPipePtr; infoPtr != nullptr; infoPtr = infoPtr->nextPtr) {
        // The pending flag limits each pipe to one queued event, however often this procedure runs
        // before the event is served.
        if ((infoPtr->flags & kEventPending) || ReadyMask(infoPtr) == 0) {
            continue;
        }
        infoPtr->flags |= kEventPending;
        PipeEvent *evPtr = reinterpret_cast<PipeEvent *>(Kel_Alloc(sizeof(PipeEvent)));
        evPtr->header.proc = PipeEventProc;
        evPtr->infoPtr = infoPtr;
        Kel_QueueEvent(&evPtr->header, KEL_QUEUE_TAIL);
    }
}

void PipeExitHandler(ClientData) { Kel_DeleteEventSource(PipeSetupProc, PipeCheckProc, nullptr); }

void PipeWatchProc(ClientData instanceData, int mask) {
    PipeInfo *infoPtr = static_cast<PipeInfo *>(instanceData);
    // Watching both directions of a read-only pipe leaves just KEL_READABLE. The zero block time
    // below makes the event loop look at the pipe without waiting first.
    infoPtr->watchMask = mask & infoPtr->validMask;
    if (infoPtr->watchMask != 0) {
        Kel_Time blockTime = {0, 0};
        Kel_SetMaxBlockTime(&blockTime);
    }
}

int PipeGetHandleProc(ClientData instanceData, int direction, ClientData *handlePtr) {
    PipeInfo *infoPtr = static_cast<PipeInfo *>(instanceData);
    // Exactly one direction must be asked for. Both together, or a side already closed, give no
    // file and so KEL_ERROR.
    KelFile file = direction == KEL_READABLE ? infoPtr->readFile
                   : direction == KEL_WRITABLE ? infoPtr->writeFile
                                               : nullptr;
    if (file == nullptr) {
        return KEL_ERROR;
    }
    *handlePtr = reinterpret_cast<ClientData>(static_cast<uintptr_t>(file->handle));
    return KEL_OK;
}

/* One side's file; a handle that the other side still uses (a read-write pipe
   handle wrapped in both directions) is left open for it. */
void CloseSideFile(KelFile file, KelFile otherFile, int &result) {
    // Say both records wrap handle 7. Closing the read side frees only its record and sets
    // readFile to null; the write side then finds no other user and really closes 7.
    if (otherFile != nullptr && otherFile->handle == file->handle) {
        KelOS2ReleaseFile(file);
        return;
    }
    // Only the first failure is kept, so a later one does not hide it.
    if (KelpCloseFile(file) < 0 && result == 0) {
        result = errno;
    }
}

void CloseReadSide(PipeInfo *infoPtr, int &result) {
    // The reader thread uses readFile and its handle, so it must have stopped before either goes
    // away. CloseWriteSide keeps the same order for the writer.
    infoPtr->StopReader();
    CloseSideFile(infoPtr->readFile, infoPtr->writeFile, result);
    infoPtr->readFile = nullptr;
    infoPtr->validMask &= ~KEL_READABLE;
}

void CloseWriteSide(PipeInfo *infoPtr, int &result) {
    infoPtr->StopWriter();
    CloseSideFile(infoPtr->writeFile, infoPtr->readFile, result);
    infoPtr->writeFile = nullptr;
    infoPtr->validMask &= ~KEL_WRITABLE;
}

// With flags 0 both sides are closed and the record is freed. With KEL_CLOSE_READ or
// KEL_CLOSE_WRITE only that side goes, and the record stays in the list for the other one.
int PipeClose2Proc(ClientData instanceData, Kel_Interp *interp, int flags) {
    PipeInfo *infoPtr = static_cast<PipeInfo *>(instanceData);
    int result = 0;
    if ((flags == 0 || flags == KEL_CLOSE_READ) && infoPtr->readFile != nullptr) {
        CloseReadSide(infoPtr, result);
    }
    if ((flags == 0 || flags == KEL_CLOSE_WRITE) && infoPtr->writeFile != nullptr) {
        CloseWriteSide(infoPtr, result);
    }
    infoPtr->watchMask &= infoPtr->validMask;
    if (flags != 0) {
        return result;
    }

    ThreadSpecificData *tsdPtr = GetData();
    // linkPtr points at the link that leads to each entry, so the first entry needs no special
    // case. Once unlinked, the pipe is no longer found by events still in the queue.
    for (PipeInfo **linkPtr = &tsdPtr->firstPipePtr; *linkPtr != nullptr; linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == infoPtr) {
            *linkPtr = infoPtr->nextPtr;
            break;
        }
    }
    Kel_Channel errChan = nullptr;
    if (infoPtr->errorFile != nullptr) {
        /* The error output is read only to report it in an interpreter; without one (a close
         * at exit) no channel is made for it, as none could be cleaned up any more. */
        if (interp != nullptr) {
            errChan = Kel_MakeFileChannel(
                reinterpret_cast<ClientData>(static_cast<uintptr_t>(infoPtr->errorFile->handle)),
                KEL_READABLE);
        }
        // A channel made above now owns the handle, and only the file record is released. Without
        // a channel, the handle has to be closed here.
        if (errChan == nullptr) {
            DosClose(infoPtr->errorFile->handle);
        }
        KelOS2ReleaseFile(infoPtr->errorFile);
        infoPtr->errorFile = nullptr;
    }
    // The pipe sides are closed by now, so a child that reads its input to the end can finish
    // before its status is collected.
    int childResult = KelCleanupChildren(interp, infoPtr->numPids, infoPtr->pidPtr, errChan);
    if (infoPtr->pidPtr != nullptr) {
        Kel_Free(reinterpret_cast<char *>(infoPtr->pidPtr));
    }
    if (infoPtr->writeBuf != nullptr) {
        Kel_Free(infoPtr->writeBuf);
    }
    // The record was built by placement new in Kel_Alloc memory, so its destructor is called by
    // hand and the memory goes back through Kel_Free, not delete.
    infoPtr->~PipeInfo();
    Kel_Free(reinterpret_cast<char *>(infoPtr));
    // An error from closing the pipe itself takes precedence over the children's result.
    return result != 0 ? result : childResult;
}

// The entries are positional, and nullptr marks an operation that pipes do not offer. The address
// of this table also identifies pipe channels in KelGetAndDetachPids and Kel_PidObjCmd.
Kel_ChannelType pipeChannelType = {
    "pipe",
    KEL_CHANNEL_VERSION_2,
    KEL_CLOSE2PROC,
    PipeInputProc,
    PipeOutputProc,
    nullptr,
    nullptr,
    nullptr,
    PipeWatchProc,
    PipeGetHandleProc,
    PipeClose2Proc,
    PipeBlockModeProc,
    nullptr,
    nullptr,
};

} // namespace

// Called for each new pipe, but the event source and the exit handler are installed once per
// thread.
void KelOS2PipeThreadInit(void) {
    ThreadSpecificData *tsdPtr = GetData();
    if (!tsdPtr->initialized) {
        tsdPtr->initialized = 1;
        tsdPtr->firstPipePtr = nullptr;
        Kel_CreateEventSource(PipeSetupProc, PipeCheckProc, nullptr);
        Kel_CreateThreadExitHandler(PipeExitHandler, nullptr);
    }
}

// The channel takes over the file records and the pid array. It joins the list of the calling
// thread, which is also the thread that serves its events.
Kel_Channel KelpCreateCommandChannel(KelFile readFile, KelFile writeFile, KelFile errorFile,
                                     int numPids, Kel_Pid *pidPtr) {
    KelOS2PipeThreadInit();
    PipeInfo *infoPtr = new (Kel_Alloc(sizeof(PipeInfo))) PipeInfo;
    infoPtr->readFile = readFile;
    infoPtr->writeFile = writeFile;
    infoPtr->errorFile = errorFile;
    KelOS2TakeTempFile(errorFile);
    infoPtr->numPids = numPids;
    infoPtr->pidPtr = pidPtr;
    // Set before either helper thread starts, because they use it to alert the channel's thread.
    infoPtr->threadId = Kel_GetCurrentThread();

    if (readFile != nullptr) {
        infoPtr->stopFd = KelOS2KeepAboveStd(eventfd(0, EFD_CLOEXEC));
        // Without a stop descriptor or a thread, the reader is marked as ended with EAGAIN, so
        // that a read reports an error instead of waiting for a byte that cannot come. The writer
        // below is treated alike.
        if (infoPtr->stopFd < 0 || !KelStartChanThread(infoPtr->reader, PipeReaderThread, infoPtr)) {
            infoPtr->readerEnded = true;
            infoPtr->readerError = EAGAIN;
        }
        infoPtr->validMask |= KEL_READABLE;
    }
    if (writeFile != nullptr) {
        if (!KelStartChanThread(infoPtr->writer, PipeWriterThread, infoPtr)) {
            infoPtr->writerEnded = true;
            infoPtr->writeError = EAGAIN;
        }
        infoPtr->validMask |= KEL_WRITABLE;
    }

    // The channel is named after the first file present, in the order read, write, error. Handle 7
    // gives "file7", and with no file at all the name is "file0".
    KelFile named = readFile != nullptr ? readFile : writeFile != nullptr ? writeFile : errorFile;
    char channelName[40];
    snprintf(channelName, sizeof(channelName), "file%d",
             named != nullptr ? static_cast<int>(named->handle) : 0);
    infoPtr->channel = Kel_CreateChannel(&pipeChannelType, channelName, infoPtr, infoPtr->validMask);
    ThreadSpecificData *tsdPtr = GetData();
    infoPtr->nextPtr = tsdPtr->firstPipePtr;
    tsdPtr->firstPipePtr = infoPtr;

    Kel_SetChannelOption(nullptr, infoPtr->channel, "-translation", "auto");
    Kel_SetChannelOption(nullptr, infoPtr->channel, "-eofchar", "\032 {}");
    return infoPtr->channel;
}

/* The ids of a pipe channel's children as list elements of the result, detached from it. */
void KelGetAndDetachPids(Kel_Interp *interp, Kel_Channel chan) {
    if (Kel_GetChannelType(chan) != &pipeChannelType) {
        return;
    }
    PipeInfo *infoPtr = static_cast<PipeInfo *>(Kel_GetChannelInstanceData(chan));
    for (int i = 0; i < infoPtr->numPids; i++) {
        char buf[32];
        snprintf(buf, sizeof(buf), "%lu", KelpGetPid(infoPtr->pidPtr[i]));
        Kel_AppendElement(interp, buf);
    }
    // After this the channel has no children: the null pointer and the count of 0 keep the close
    // from waiting for them or freeing the array twice.
    Kel_DetachPids(infoPtr->numPids, infoPtr->pidPtr);
    if (infoPtr->pidPtr != nullptr) {
        Kel_Free(reinterpret_cast<char *>(infoPtr->pidPtr));
        infoPtr->pidPtr = nullptr;
    }
    infoPtr->numPids = 0;
}

// Without an argument the result is the id of this process, and with a pipe channel a list of its
// children's ids. Another kind of channel succeeds without setting a result, and a pipe whose
// children were detached gives an empty list.
int Kel_PidObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc > 2) {
        Kel_WrongNumArgs(interp, 1, objv, "?channelId?");
        return KEL_ERROR;
    }
    char buf[32];
    if (objc == 1) {
        PTIB tib;
        PPIB pib;
        DosGetInfoBlocks(&tib, &pib);
        snprintf(buf, sizeof(buf), "%lu", pib->pib_ulpid);
        Kel_SetObjResult(interp, Kel_NewStringObj(buf, -1));
        return KEL_OK;
    }
    Kel_Channel chan = Kel_GetChannel(interp, Kel_GetString(objv[1]), nullptr);
    if (chan == nullptr) {
        return KEL_ERROR;
    }
    if (Kel_GetChannelType(chan) != &pipeChannelType) {
        return KEL_OK;
    }
    PipeInfo *infoPtr = static_cast<PipeInfo *>(Kel_GetChannelInstanceData(chan));
    Kel_Obj *listPtr = Kel_NewListObj(0, nullptr);
    for (int i = 0; i < infoPtr->numPids; i++) {
        Kel_ListObjAppendElement(nullptr, listPtr, Kel_NewLongObj(static_cast<long>(KelpGetPid(infoPtr->pidPtr[i]))));
    }
    Kel_SetObjResult(interp, listPtr);
    return KEL_OK;
}
