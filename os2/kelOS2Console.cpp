// The "console" channel type over keyboard and screen handles: a reader thread that reads
// ahead when asked, a writer thread for non-blocking output, and the thread's event source.
#include "kelOS2ChanThreads.h"

#include <os2cp.h>

#include <cstdio>
#include <sys/eventfd.h>

namespace {

// The first two bits live in flags, the three read bits in readFlags. The values don't overlap,
// but the words are separate and must not be mixed.
constexpr int kEventPending = 1;
constexpr int kNonBlocking = 2;
constexpr int kReadEof = 4;
constexpr int kReadData = 8;
constexpr int kReadEofUnreported = 0x10; /* the end the reader saw, not yet returned */
constexpr int kReadBufferSize = 8192;

/* The reader reads a buffer ahead when asked; the writer writes out what a non-blocking
 * output call handed over. The fields below the base are guarded by its lock too. */
struct ConsoleInfo : KelChanThreads {
    HFILE handle = 0;
    ConsoleInfo *nextPtr = nullptr;
    Kel_Channel channel = nullptr;
    int validMask = 0;
    int watchMask = 0;
    // Used by the channel procedures and the event source but not by the reader or writer thread,
    // which is why they test it without the lock.
    int flags = 0;
    bool watched = false;

    // Unread input is buffer[offset] up to buffer[bytesRead - 1], valid while kReadData is set.
    int bytesRead = 0;
    int offset = 0;
    char buffer[kReadBufferSize];

    // Stays false when the writer thread could not be started; non-blocking output then writes
    // directly.
    bool hasWriter = false;
    APIRET writeError = 0;
};

// The header must stay first: the queue hands back a Kel_Event pointer, which ConsoleEventProc
// casts to this type.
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

// errno belongs to the calling thread, so the reader stores this result in readerError for the
// owner to pick up.
int ErrnoOf(APIRET rc) {
    KelOS2KeepRc(rc);
    KelOS2ConvertError(rc);
    return errno;
}

/* A failed read is reported by the next input call; only a handle that is gone ends the
 * reader. */
void ConsoleReaderThread(ConsoleInfo *infoPtr) {
    infoPtr->RunReader(
        static_cast<int>(infoPtr->handle),
        [&](int ready, short revents, ULONG *count) {
            // When poll reports that the descriptor is not open, the read is skipped and the
            // matching error is returned, which ends the reader.
            return (ready > 0 && (revents & POLLNVAL))
                       ? ERROR_INVALID_HANDLE
                       : DosRead(infoPtr->handle, infoPtr->buffer, kReadBufferSize, count);
        },
        [&](APIRET rc, ULONG count) {
            if (rc == NO_ERROR && count > 0) {
                infoPtr->readFlags |= kReadData;
                infoPtr->bytesRead = static_cast<int>(count);
                infoPtr->offset = 0;
            } else if (rc == NO_ERROR) {
                // kReadEof is never cleared afterwards, so WaitForRead returns at once from then
                // on and the reader is not started again; later input calls read the handle
                // themselves.
                infoPtr->readFlags = kReadEof | kReadEofUnreported;
            } else {
                infoPtr->readerError = ErrnoOf(rc);
                return rc == ERROR_INVALID_HANDLE;
            }
            return false;
        });
}

/* The writer writes all it was handed; a failure is reported by the next output call. */
void ConsoleWriterThread(ConsoleInfo *infoPtr) {
    infoPtr->RunWriter(
        [&] {
            int done = 0;
            APIRET rc = NO_ERROR;
            // DosWrite may take only part: of 100 bytes with 60 written, the next pass writes 40
            // from position 60. The buffer can be read without the lock because output calls hand
            // over nothing new until writerIdle is true again.
            while (done < infoPtr->toWrite) {
                ULONG written = 0;
                rc = DosWrite(infoPtr->handle, infoPtr->writeBuf + done,
                              static_cast<ULONG>(infoPtr->toWrite - done), &written);
                if (rc != NO_ERROR) {
                    break;
                }
                done += static_cast<int>(written);
            }
            return rc;
        },
        [&](APIRET rc) {
            if (rc != NO_ERROR) {
                infoPtr->writeError = rc;
            }
            // An error does not end the writer; it stays ready for the next buffer until
            // StopWriter.
            return false;
        });
}

/* 1 when buffered data, the end of the input or a failed read is there to take; -1 with
 * errno set (EAGAIN while the reader is still busy and the call may not wait). */
int ConsoleWaitForRead(ConsoleInfo *infoPtr, bool blocking) {
    return infoPtr->WaitForRead(blocking, kReadData | kReadEof);
}

int ConsoleInputProc(ClientData instanceData, char *buf, int bufSize, int *errorCode) {
    auto *infoPtr = static_cast<ConsoleInfo *>(instanceData);
    *errorCode = 0;
    // On a non-blocking channel with an idle reader and nothing buffered, this call starts a
    // read-ahead and fails with EAGAIN; the data is taken by a later call.
    if (ConsoleWaitForRead(infoPtr, !(infoPtr->flags & kNonBlocking)) < 0) {
        *errorCode = errno;
        return -1;
    }
    {
        std::lock_guard<std::mutex> hold(infoPtr->lock);
        if (infoPtr->readFlags & kReadData) {
            int remaining = infoPtr->bytesRead - infoPtr->offset;
            // With 100 bytes buffered and bufSize 40, successive calls return 40, 40 and 20. The
            // call that empties the buffer clears kReadData, which lets the next wait start a new
            // read.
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
            // Once the reader has ended, the error is kept, so every later input call fails with
            // it instead of waiting for a thread that is gone.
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
    // The lock has been released by now, so a read that blocks does not hold up output.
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
        // Waiting for the writer keeps output in order when a channel goes from non-blocking to
        // blocking with a buffer still being written.
        infoPtr->changed.wait(hold, [&] { return infoPtr->writerIdle; });
    }
    // This failure belongs to an earlier buffer. It is reported once, and the bytes of the present
    // call are not written.
    if (infoPtr->writeError != 0) {
        *errorCode = ErrnoOf(infoPtr->writeError);
        infoPtr->writeError = 0;
        return -1;
    }
    // The bytes are copied and the full count is returned before any of them reaches the screen,
    // so a failure can only show up in the next output call.
    if ((infoPtr->flags & kNonBlocking) && infoPtr->hasWriter) {
        infoPtr->HandToWriter(buf, toWrite);
        return toWrite;
    }
    // Released before a write that may block. The writer is idle at this point, so the two don't
    // write at the same time.
    hold.unlock();
    ULONG written = 0;
    APIRET rc = DosWrite(infoPtr->handle, buf, static_cast<ULONG>(toWrite), &written);
    if (rc != NO_ERROR) {
        *errorCode = ErrnoOf(rc);
        return -1;
    }
    return static_cast<int>(written);
}

// Walks the links rather than the records, so the first entry needs no special case. It searches
// the calling thread's list only.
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
    // Both threads use the handle and the record, so they are joined before either goes away.
    // StopWriter also lets output already handed over finish.
    infoPtr->StopReader();
    infoPtr->StopWriter();
    int errorCode = 0;
    // While KelInExit() holds, handles 0 to 2 are left open; higher handles are closed in every
    // case.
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

// Changes only how input and output calls behave; the handle itself keeps its mode, since waiting
// is left to the service threads.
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
        // A zero block time makes the notifier look at its sources straight away, so a console
        // that is already ready is noticed without waiting for an alert.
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

// Asking has a side effect: an idle reader with nothing to hand over is told to read ahead. The
// end of input and a failed read count as readable too, so that the channel comes to collect them.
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
        // When a console is writable, the test stops there and the reader is not started from
        // here; ConsoleEventProc makes both checks and starts it.
        if (IsWritable(infoPtr) || IsReadable(infoPtr)) {
            Kel_Time blockTime = {0, 0};
            Kel_SetMaxBlockTime(&blockTime);
            return;
        }
    }
}

int ConsoleEventProc(Kel_Event *evPtr, int flags) {
    if (!(flags & KEL_FILE_EVENTS)) {
        // Returning 0 leaves the event in the queue for a pass that does serve file events.
        return 0;
    }
    ConsoleInfo *target = reinterpret_cast<ConsoleEvent *>(evPtr)->infoPtr;
    // The console may have been closed or unwatched since the event was queued. The target pointer
    // is therefore only compared with the watched records, and the event does nothing when there
    // is no match.
    for (ConsoleInfo *infoPtr = GetData()->firstConsolePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (infoPtr != target) {
            continue;
        }
        // Cleared before the channel is notified, so that a new event can be queued while its
        // handlers run.
        infoPtr->flags &= ~kEventPending;
        int mask = 0;
        if (IsWritable(infoPtr)) {
            mask = KEL_WRITABLE;
        }
        if (IsReadable(infoPtr)) {
            std::lock_guard<std::mutex> hold(infoPtr->lock);
            // At the end of input only readability is reported, even if the console is writable as
            // well.
            mask = (infoPtr->readFlags & kReadEof) ? KEL_READABLE : (mask | KEL_READABLE);
        }
        // Handlers may close the channel and delete the record, so infoPtr is not used after this
        // call.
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
        // The pending bit allows each console one queued event at a time.
        if (!(infoPtr->flags & kEventPending) && (IsWritable(infoPtr) || IsReadable(infoPtr))) {
            infoPtr->flags |= kEventPending;
            auto *evPtr = reinterpret_cast<ConsoleEvent *>(Kel_Alloc(sizeof(ConsoleEvent)));
            evPtr->header.proc = ConsoleEventProc;
            evPtr->infoPtr = infoPtr;
            Kel_QueueEvent(&evPtr->header, KEL_QUEUE_TAIL);
        }
    }
}

// Resetting the mark lets a console opened later in this thread register the event source again.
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

// Entries go by position; the procedure after the empty slot that follows ConsoleGetHandleProc
// sets the blocking mode.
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

} // namespace

// Registers the event source, creates the channel and then starts a thread for each permitted
// direction. A thread that can't be started does not make the open fail.
extern "C" Kel_Channel KelOS2OpenConsoleChannel(HFILE handle, char *channelName, int permissions) {
    ConsoleThreadInit();
    auto *infoPtr = new ConsoleInfo();
    infoPtr->validMask = permissions;
    infoPtr->handle = handle;

    ULONG codePages[1] = {0};
    ULONG length = 0;
    APIRET rc = KelOS2KeepRc(DosQueryCp(sizeof(codePages), codePages, &length));
    // There is room for one code page only. When the system has more to list it returns
    // ERROR_CPLIST_TOO_SMALL but has still filled the first entry, the current one; after any
    // other error 850 is used.
    ULONG codePage = (rc == NO_ERROR || rc == ERROR_CPLIST_TOO_SMALL) ? codePages[0] : 850;
    char encoding[32];
    KelOS2CodePageEncoding(codePage, encoding, sizeof(encoding));

    snprintf(channelName, 40, "file%d", static_cast<int>(handle));
    infoPtr->channel = Kel_CreateChannel(&consoleChannelType, channelName, infoPtr, permissions);
    // Set before the threads start, because they alert this id at the end of each round.
    infoPtr->threadId = Kel_GetCurrentThread();

    if (permissions & KEL_READABLE) {
        infoPtr->stopFd = KelOS2KeepAboveStd(eventfd(0, EFD_CLOEXEC));
        if (infoPtr->stopFd < 0 || !KelStartChanThread(infoPtr->reader, ConsoleReaderThread, infoPtr)) {
            // Without a reader, input is marked as ended with an error, so each input call fails
            // with EAGAIN rather than waiting for a round that nobody would run.
            std::lock_guard<std::mutex> hold(infoPtr->lock);
            infoPtr->readerEnded = true;
            infoPtr->readerError = EAGAIN;
        }
    }
    if (permissions & KEL_WRITABLE) {
        infoPtr->hasWriter = KelStartChanThread(infoPtr->writer, ConsoleWriterThread, infoPtr);
    }
    KelOS2SetChannelDefaults(infoPtr->channel);
    // Applied after the general defaults so that the code page's encoding is the one that stays.
    Kel_SetChannelOption(NULL, infoPtr->channel, "-encoding", encoding);
    return infoPtr->channel;
}
