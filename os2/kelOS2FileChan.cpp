// The "file" channel type over OS/2 handles of files and devices other than the console and
// COM ports: its driver, its per-thread records and event source, and the flush to disk.
#include "kelOS2Int.h"

#include <emxerrno.h>

#include <cerrno>
#include <cstdio>

namespace {

// Each channel has a FileInfo record on a list of the thread that opened it; KelOS2OpenFileChannel
// adds it and FileCloseProc removes it. Files count as ready at all times: while a channel is
// watched, the event source forbids waiting, FileCheckProc queues an event, and FileEventProc
// passes it to the channel. Successful writes mark the record dirty until KelOS2FlushDirtyChannels
// empties the system's buffers. The list is found through ThreadData, so a channel has to be used
// and closed in its own thread.
constexpr int kFileEventPending = 1;
constexpr int kFileNonBlocking = 2;
// Has FileOutputProc move to the end of the file before each write.
constexpr int kFileAppend = 4;

struct FileInfo {
    Kel_Channel channel;
    // The directions the channel was opened for; they bound what can be watched and which handle
    // requests succeed.
    int validMask;
    // A subset of validMask; 0 means that no events are wanted.
    int watchMask;
    int flags;
    HFILE handle;
    FileInfo *nextPtr;
    // 1 from a successful write until the next flush.
    int dirty;
};

// header has to come first: FileEventProc receives a pointer to it and casts that back to the
// whole event.
struct FileEvent {
    Kel_Event header;
    FileInfo *infoPtr;
};

// KelOS2FlushDirtyChannels can read the list before FileThreadInit has run in a thread, so a new
// block must start out zeroed.
struct ThreadSpecificData {
    int initialized;
    FileInfo *firstFilePtr;
};

Kel_ThreadDataKey dataKey;

ThreadSpecificData *ThreadData() {
    return static_cast<ThreadSpecificData *>(Kel_GetThreadData(&dataKey, sizeof(ThreadSpecificData)));
}

// Records an OS/2 code and returns the errno value it converts to, the form in which the driver
// reports errors.
int Fail(unsigned long rc) {
    kelOS2LastRc = rc;
    KelOS2ConvertError(rc);
    return errno;
}

void FileSetupProc(ClientData, int flags) {
    if (!(flags & KEL_FILE_EVENTS)) {
        return;
    }
    for (FileInfo *infoPtr = ThreadData()->firstFilePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        // One watched channel is enough: a block time of zero makes the notifier poll instead of
        // sleep.
        if (infoPtr->watchMask != 0) {
            Kel_Time blockTime = {0, 0};
            Kel_SetMaxBlockTime(&blockTime);
            return;
        }
    }
}

// Returns 0 when file events are not being served, so that the event stays queued, and 1 once it
// is dealt with, even if its channel has closed meanwhile.
int FileEventProc(Kel_Event *evPtr, int flags) {
    if (!(flags & KEL_FILE_EVENTS)) {
        return 0;
    }
    FileInfo *target = reinterpret_cast<FileEvent *>(evPtr)->infoPtr;
    for (FileInfo *infoPtr = ThreadData()->firstFilePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        // The record may have been freed since the event was queued, so target is only compared
        // with live records, not followed.
        if (infoPtr == target) {
            // Cleared before the notification, whose handlers may close the channel and free the
            // record; for the same reason the loop is left without reading nextPtr.
            infoPtr->flags &= ~kFileEventPending;
            Kel_NotifyChannel(infoPtr->channel, infoPtr->watchMask);
            break;
        }
    }
    return 1;
}

void FileCheckProc(ClientData, int flags) {
    if (!(flags & KEL_FILE_EVENTS)) {
        return;
    }
    for (FileInfo *infoPtr = ThreadData()->firstFilePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        // The flag allows one queued event per channel; without it each pass would add another
        // before the first is served.
        if (infoPtr->watchMask != 0 && !(infoPtr->flags & kFileEventPending)) {
            infoPtr->flags |= kFileEventPending;
            auto *evPtr = reinterpret_cast<FileEvent *>(Kel_Alloc(sizeof(FileEvent)));
            evPtr->header.proc = FileEventProc;
            evPtr->infoPtr = infoPtr;
            Kel_QueueEvent(&evPtr->header, KEL_QUEUE_TAIL);
        }
    }
}

void FileChannelExitHandler(ClientData) {
    Kel_DeleteEventSource(FileSetupProc, FileCheckProc, nullptr);
    // Lets a later FileThreadInit in this thread register the event source again.
    ThreadData()->initialized = 0;
}

ThreadSpecificData *FileThreadInit() {
    ThreadSpecificData *tsdPtr = ThreadData();
    if (!tsdPtr->initialized) {
        tsdPtr->initialized = 1;
        tsdPtr->firstFilePtr = nullptr;
        Kel_CreateEventSource(FileSetupProc, FileCheckProc, nullptr);
        Kel_CreateThreadExitHandler(FileChannelExitHandler, nullptr);
    }
    return tsdPtr;
}

int FileBlockModeProc(ClientData instanceData, int mode) {
    auto *infoPtr = static_cast<FileInfo *>(instanceData);
    if (mode == KEL_MODE_NONBLOCKING) {
        infoPtr->flags |= kFileNonBlocking;
    } else {
        infoPtr->flags &= ~kFileNonBlocking;
    }
    return 0;
}

int FileCloseProc(ClientData instanceData, Kel_Interp *) {
    auto *infoPtr = static_cast<FileInfo *>(instanceData);
    infoPtr->watchMask = 0;
    int errorCode = 0;
    // During exit the standard handles 0 to 2 stay open; at other times whatever handle the
    // channel has is closed.
    if (!KelInExit() || infoPtr->handle > 2) {
        APIRET rc = DosClose(infoPtr->handle);
        kelOS2LastRc = rc;
        if (rc != NO_ERROR) {
            errorCode = Fail(rc);
        }
    }
    // Unlinking comes before freeing, and happens even if DosClose failed, so a queued event no
    // longer finds the record. Walking the links themselves spares a special case for the head.
    for (FileInfo **linkPtr = &ThreadData()->firstFilePtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == infoPtr) {
            *linkPtr = infoPtr->nextPtr;
            break;
        }
    }
    Kel_Free(reinterpret_cast<char *>(infoPtr));
    return errorCode;
}

int FileInputProc(ClientData instanceData, char *buf, int toRead, int *errorCodePtr) {
    auto *infoPtr = static_cast<FileInfo *>(instanceData);
    *errorCodePtr = 0;
    ULONG got = 0;
    APIRET rc = DosRead(infoPtr->handle, buf, static_cast<ULONG>(toRead), &got);
    kelOS2LastRc = rc;
    if (rc == NO_ERROR) {
        // At the end of the file DosRead succeeds with a count of 0, which is passed on as end of
        // file.
        return static_cast<int>(got);
    }
    *errorCodePtr = Fail(rc);
    if (*errorCodePtr == EMX_EPIPE) {
        *errorCodePtr = 0;
        return 0; /* the writer has gone: end of file */
    }
    return -1;
}

int FileOutputProc(ClientData instanceData, const char *buf, int toWrite, int *errorCodePtr) {
    auto *infoPtr = static_cast<FileInfo *>(instanceData);
    *errorCodePtr = 0;
    if (infoPtr->flags & kFileAppend) {
        // Done for each write, since the file may have grown through another handle since the last
        // one.
        ULONG position;
        kelOS2LastRc = DosSetFilePtr(infoPtr->handle, 0, FILE_END, &position);
    }
    ULONG put = 0;
    APIRET rc = DosWrite(infoPtr->handle, buf, static_cast<ULONG>(toWrite), &put);
    kelOS2LastRc = rc;
    if (rc == NO_ERROR) {
        infoPtr->dirty = 1;
        return static_cast<int>(put);
    }
    /* A reader that has gone is an error too: counting it as nothing written would have the
     * flush try again for ever. */
    *errorCodePtr = Fail(rc);
    return -1;
}

int FileSeekProc(ClientData instanceData, long offset, int mode, int *errorCodePtr) {
    auto *infoPtr = static_cast<FileInfo *>(instanceData);
    *errorCodePtr = 0;
    // A mode other than SEEK_SET and SEEK_CUR counts from the end of the file.
    ULONG method = mode == SEEK_SET ? FILE_BEGIN : mode == SEEK_CUR ? FILE_CURRENT : FILE_END;
    ULONG position = 0;
    APIRET rc = DosSetFilePtr(infoPtr->handle, offset, method, &position);
    kelOS2LastRc = rc;
    if (rc != NO_ERROR) {
        *errorCodePtr = Fail(rc);
        return -1;
    }
    // The new position from the start of the file, so an offset of 0 with SEEK_CUR tells where the
    // channel stands.
    return static_cast<int>(position);
}

void FileWatchProc(ClientData instanceData, int mask) {
    auto *infoPtr = static_cast<FileInfo *>(instanceData);
    // Directions the channel was not opened for drop out: watching a write-only channel for
    // reading leaves 0 and causes no events.
    infoPtr->watchMask = mask & infoPtr->validMask;
    if (infoPtr->watchMask != 0) {
        Kel_Time blockTime = {0, 0};
        Kel_SetMaxBlockTime(&blockTime);
    }
}

int FileGetHandleProc(ClientData instanceData, int direction, ClientData *handlePtr) {
    auto *infoPtr = static_cast<FileInfo *>(instanceData);
    if (direction & infoPtr->validMask) {
        *handlePtr = reinterpret_cast<ClientData>(static_cast<uintptr_t>(infoPtr->handle));
        return KEL_OK;
    }
    return KEL_ERROR;
}

// The entries stand in the field order of Kel_ChannelType; a null pointer marks an operation this
// driver does not supply.
Kel_ChannelType fileChannelType = {
    "file",
    KEL_CHANNEL_VERSION_2,
    FileCloseProc,
    FileInputProc,
    FileOutputProc,
    FileSeekProc,
    nullptr,
    nullptr,
    FileWatchProc,
    FileGetHandleProc,
    nullptr,
    FileBlockModeProc,
    nullptr,
    nullptr,
};

} // namespace

void KelOS2SetChannelDefaults(Kel_Channel chan) {
    Kel_SetChannelOption(NULL, chan, "-translation", "auto");
    // A list of two: Ctrl-Z (octal 032) ends input, and the empty second element means that none
    // is written on output.
    Kel_SetChannelOption(NULL, chan, "-eofchar", "\032 {}");
}

// A handle already on this thread's list gets no second record: the existing channel is returned
// if the permissions are the same, otherwise null. In both cases channelName is left unwritten and
// appendFlag has no effect.
extern "C" Kel_Channel KelOS2OpenFileChannel(HFILE handle, char *channelName, int permissions,
                                             int appendFlag) {
    ThreadSpecificData *tsdPtr = FileThreadInit();
    for (FileInfo *infoPtr = tsdPtr->firstFilePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (infoPtr->handle == handle) {
            return infoPtr->validMask == permissions ? infoPtr->channel : nullptr;
        }
    }
    auto *infoPtr = reinterpret_cast<FileInfo *>(Kel_Alloc(sizeof(FileInfo)));
    infoPtr->nextPtr = tsdPtr->firstFilePtr;
    tsdPtr->firstFilePtr = infoPtr;
    infoPtr->validMask = permissions;
    infoPtr->watchMask = 0;
    infoPtr->flags = appendFlag ? kFileAppend : 0;
    infoPtr->handle = handle;
    infoPtr->dirty = 0;
    // The record's address makes the name unique among open channels: a record at 0x5a10 gives
    // "file5a10". The caller's buffer must hold 40 bytes.
    snprintf(channelName, 40, "file%lx", reinterpret_cast<unsigned long>(infoPtr));
    infoPtr->channel = Kel_CreateChannel(&fileChannelType, channelName, infoPtr, permissions);
    KelOS2SetChannelDefaults(infoPtr->channel);
    return infoPtr->channel;
}

// Covers the calling thread's channels only. DosResetBuffer writes out the data and updates the
// directory entry, from which sizes are read; clean records are passed over to spare the disk.
extern "C" void KelOS2FlushDirtyChannels(void) {
    for (FileInfo *infoPtr = ThreadData()->firstFilePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (infoPtr->dirty) {
            kelOS2LastRc = DosResetBuffer(infoPtr->handle);
            infoPtr->dirty = 0;
        }
    }
}
