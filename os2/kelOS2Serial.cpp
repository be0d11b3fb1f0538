// The "serial" channel type over COM ports: reads and writes through the port, readiness
// polled from its queue counts and comm error word, and the options -mode, -pollinterval and
// -lasterror.
#include "kelOS2Int.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Drives a COM port as a channel whose readiness is found by polling. KelOS2OpenSerialChannel
// installs the thread's event source and creates the channel around a SerialInfo record, which
// SerialWatchProc links into a per-thread list. For the listed ports the setup step limits how
// long the notifier sleeps, the check step queries the port and queues an event, and
// SerialEventProc passes the readiness to the channel. Comm errors fetched while polling are kept
// in the record until a read reports them.
constexpr int kEventPending = 1;
constexpr int kNonBlocking = 2;
// Set by a write and cleared once the check step has seen the output drain, so that one drain
// raises writable once.
constexpr int kOutputWritten = 0x20;
constexpr USHORT kCommErrorBits = 0x000F;

// Instance data of one channel, freed in SerialCloseProc. commError gathers the words fetched by
// polling that no read has reported yet, while lastError keeps the latest word with an error for
// -lasterror. The two ready fields are set by the check step and consumed by the event.
struct SerialInfo {
    HFILE handle;
    SerialInfo *nextPtr;
    Kel_Channel channel;
    int validMask;
    int watchMask;
    int flags;
    int writableReady;
    int readableReady;
    int pollInterval;
    USHORT commError;
    USHORT lastError;
    // Nonzero while the record is on the thread's list; it prevents linking the record twice,
    // which would make the list circular.
    int watched;
};

// The header must stay the first member, because SerialEventProc casts the Kel_Event pointer back
// to this type.
struct SerialEvent {
    Kel_Event header;
    SerialInfo *infoPtr;
};

struct ThreadSpecificData {
    int initialized;
    SerialInfo *firstSerialPtr; /* the watched records */
};

Kel_ThreadDataKey dataKey;

ThreadSpecificData *GetData() {
    return static_cast<ThreadSpecificData *>(Kel_GetThreadData(&dataKey, sizeof(ThreadSpecificData)));
}

int ErrnoOf(APIRET rc) {
    KelOS2ConvertError(rc);
    return errno;
}

// Sends only a data packet, for functions that return something; Set is the counterpart that sends
// only a parameter packet.
APIRET Query(HFILE handle, ULONG function, void *data, ULONG size) {
    ULONG length = size;
    return KelOS2KeepRc(DosDevIOCtl(handle, IOCTL_ASYNC, function, nullptr, 0, nullptr, data, size,
                                    &length));
}

APIRET Set(HFILE handle, ULONG function, void *params, ULONG size) {
    ULONG length = size;
    return KelOS2KeepRc(DosDevIOCtl(handle, IOCTL_ASYNC, function, params, size, &length, nullptr,
                                    0, nullptr));
}

// A failed query yields a count of 0, so callers that ignore the result treat the queue as empty.
APIRET QueueCount(HFILE handle, ULONG function, USHORT *countPtr) {
    RXQUEUE queue;
    APIRET rc = Query(handle, function, &queue, sizeof(queue));
    *countPtr = rc == NO_ERROR ? queue.cch : 0;
    return rc;
}

/* The device control block with the timeout bits and timeouts of the blocking mode. */
APIRET SetTimeouts(HFILE handle, bool nonBlocking) {
    // The block is read first and written back whole, so that settings other than the timeouts
    // survive.
    DCBINFO dcb;
    APIRET rc = Query(handle, ASYNC_GETDCBINFO, &dcb, sizeof(dcb));
    if (rc != NO_ERROR) {
        return rc;
    }
    if (nonBlocking) {
        // Clearing the low three bits removes the timeout choices of the previous mode before the
        // new ones are set; the higher bits are kept.
        dcb.fbTimeout = static_cast<BYTE>((dcb.fbTimeout & ~7) | MODE_NOWAIT_READ_TIMEOUT);
        dcb.usWriteTimeout = 0;
    } else {
        dcb.fbTimeout = static_cast<BYTE>((dcb.fbTimeout & ~7) | MODE_NO_WRITE_TIMEOUT | MODE_READ_TIMEOUT);
        dcb.usReadTimeout = 0xFFFF;
    }
    return Set(handle, ASYNC_SETDCBINFO, &dcb, sizeof(dcb));
}

// The flag changes even if the port refuses the new timeouts. SerialInputProc depends on it to
// choose between waiting and EAGAIN.
int SerialBlockModeProc(ClientData instanceData, int mode) {
    auto *infoPtr = static_cast<SerialInfo *>(instanceData);
    bool nonBlocking = mode == KEL_MODE_NONBLOCKING;
    if (nonBlocking) {
        infoPtr->flags |= kNonBlocking;
    } else {
        infoPtr->flags &= ~kNonBlocking;
    }
    APIRET rc = SetTimeouts(infoPtr->handle, nonBlocking);
    return rc == NO_ERROR ? 0 : ErrnoOf(rc);
}

/* Moves comm errors of the word into the last error word; true when there were any. */
bool TakeCommErrors(SerialInfo *infoPtr, USHORT word) {
    if (!(word & kCommErrorBits)) {
        return false;
    }
    infoPtr->lastError = word;
    infoPtr->commError = 0;
    return true;
}

int SerialInputProc(ClientData instanceData, char *buf, int bufSize, int *errorCode) {
    auto *infoPtr = static_cast<SerialInfo *>(instanceData);
    *errorCode = 0;
    // Errors saved by the check step come first, since the port no longer holds them. Each batch
    // fails one read with EIO, and the following read can deliver data again.
    if (TakeCommErrors(infoPtr, infoPtr->commError)) {
        *errorCode = EIO;
        return -1;
    }
    USHORT word = 0;
    if (Query(infoPtr->handle, ASYNC_GETCOMMERROR, &word, sizeof(word)) == NO_ERROR) {
        if (TakeCommErrors(infoPtr, word)) {
            *errorCode = EIO;
            return -1;
        }
        USHORT queued = 0;
        QueueCount(infoPtr->handle, ASYNC_GETINQUECOUNT, &queued);
        if (queued == 0 && (infoPtr->flags & kNonBlocking)) {
            errno = EAGAIN;
            *errorCode = EAGAIN;
            return -1;
        }
        // The request is cut to what is queued, so that a blocking read does not wait to fill the
        // buffer: with 12 bytes queued and room for 4096 it asks for 12. With nothing queued it
        // asks for one byte and returns when that arrives. If the comm error query fails, the full
        // size is requested.
        if (queued == 0) {
            bufSize = bufSize > 0 ? 1 : 0; /* waits as the read timeout says */
        } else if (bufSize > queued) {
            bufSize = queued;
        }
    }
    if (bufSize == 0) {
        return 0;
    }
    ULONG count = 0;
    APIRET rc = KelOS2KeepRc(DosRead(infoPtr->handle, buf, static_cast<ULONG>(bufSize), &count));
    if (rc == NO_ERROR || rc == ERROR_MORE_DATA) {
        return static_cast<int>(count);
    }
    *errorCode = ErrnoOf(rc);
    return -1;
}

int SerialOutputProc(ClientData instanceData, const char *buf, int toWrite, int *errorCode) {
    auto *infoPtr = static_cast<SerialInfo *>(instanceData);
    *errorCode = 0;
    // Marked before the write, so the check step can report writable once the output queue has
    // emptied.
    if (toWrite > 0) {
        infoPtr->flags |= kOutputWritten;
    }
    ULONG count = 0;
    APIRET rc = KelOS2KeepRc(DosWrite(infoPtr->handle, buf, static_cast<ULONG>(toWrite), &count));
    if (rc == NO_ERROR || rc == ERROR_MORE_DATA) {
        return static_cast<int>(count);
    }
    *errorCode = ErrnoOf(rc);
    return -1;
}

// Walks the links rather than the records, so the head needs no special case. It searches the
// calling thread's list, so it must run in the thread that watched the port.
void Unwatch(SerialInfo *infoPtr) {
    for (SerialInfo **linkPtr = &GetData()->firstSerialPtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == infoPtr) {
            *linkPtr = infoPtr->nextPtr;
            break;
        }
    }
    infoPtr->watched = 0;
}

int SerialCloseProc(ClientData instanceData, Kel_Interp *) {
    auto *infoPtr = static_cast<SerialInfo *>(instanceData);
    infoPtr->validMask = 0;
    int errorCode = 0;
    // During exit, handles 0 to 2 stay open for output that may still come; at other times they
    // are closed like the rest.
    if (infoPtr->handle != 0 && (!KelInExit() || infoPtr->handle > 2)) {
        APIRET rc = KelOS2KeepRc(DosClose(infoPtr->handle));
        if (rc != NO_ERROR) {
            errorCode = ErrnoOf(rc);
        }
    }
    infoPtr->watchMask &= infoPtr->validMask;
    // The record must leave the list before it is freed, or the next poll would follow a dangling
    // pointer.
    if (infoPtr->watched) {
        Unwatch(infoPtr);
    }
    Kel_Free(reinterpret_cast<char *>(infoPtr));
    return errorCode;
}

int SerialGetHandleProc(ClientData instanceData, int, ClientData *handlePtr) {
    auto *infoPtr = static_cast<SerialInfo *>(instanceData);
    *handlePtr = reinterpret_cast<ClientData>(static_cast<uintptr_t>(infoPtr->handle));
    return KEL_OK;
}

// Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
Kel_Time PollTime(int milliseconds) {
    Kel_Time blockTime = {milliseconds / 1000, (milliseconds % 1000) * 1000};
    return blockTime;
}

void SerialWatchProc(ClientData instanceData, int mask) {
    auto *infoPtr = static_cast<SerialInfo *>(instanceData);
    // Directions the channel was not opened for are dropped, so they are never polled.
    infoPtr->watchMask = mask & infoPtr->validMask;
    if (infoPtr->watchMask != 0) {
        if (!infoPtr->watched) {
            ThreadSpecificData *tsdPtr = GetData();
            infoPtr->nextPtr = tsdPtr->firstSerialPtr;
            tsdPtr->firstSerialPtr = infoPtr;
            infoPtr->watched = 1;
        }
        // Limits the coming wait at once, so a port watched after the setup step has run is still
        // polled within its interval.
        Kel_Time blockTime = PollTime(infoPtr->pollInterval);
        Kel_SetMaxBlockTime(&blockTime);
    } else if (infoPtr->watched) {
        Unwatch(infoPtr);
    }
}

void SerialSetupProc(ClientData, int flags) {
    if (!(flags & KEL_FILE_EVENTS)) {
        return;
    }
    // Finds the shortest interval among the watched ports. With none watched it stays -1 and the
    // notifier's block time is left alone.
    int interval = -1;
    for (SerialInfo *infoPtr = GetData()->firstSerialPtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (interval < 0 || infoPtr->pollInterval < interval) {
            interval = infoPtr->pollInterval;
        }
    }
    if (interval >= 0) {
        Kel_Time blockTime = PollTime(interval);
        Kel_SetMaxBlockTime(&blockTime);
    }
}

int SerialEventProc(Kel_Event *evPtr, int flags) {
    if (!(flags & KEL_FILE_EVENTS)) {
        return 0;
    }
    SerialInfo *target = reinterpret_cast<SerialEvent *>(evPtr)->infoPtr;
    // The target is only compared by address until it is found on the list, because its port may
    // have been closed and the record freed since the event was queued. An event without a listed
    // record is dropped as handled.
    for (SerialInfo *infoPtr = GetData()->firstSerialPtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (infoPtr != target) {
            continue;
        }
        // Cleared before the notification, so that the port can be polled again even if a handler
        // runs the event loop itself.
        infoPtr->flags &= ~kEventPending;
        int mask = 0;
        if ((infoPtr->watchMask & KEL_WRITABLE) && infoPtr->writableReady) {
            mask |= KEL_WRITABLE;
            infoPtr->writableReady = 0;
        }
        if ((infoPtr->watchMask & KEL_READABLE) && infoPtr->readableReady) {
            mask |= KEL_READABLE;
            infoPtr->readableReady = 0;
        }
        Kel_NotifyChannel(infoPtr->channel, mask & infoPtr->watchMask);
        // The loop must end here: the handler may have closed the channel and freed this record,
        // so nextPtr can't be read any more.
        break;
    }
    return 1;
}

void SerialCheckProc(ClientData, int flags) {
    if (!(flags & KEL_FILE_EVENTS)) {
        return;
    }
    for (SerialInfo *infoPtr = GetData()->firstSerialPtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        // At most one event per port is outstanding; a slow script does not fill the queue with
        // repeats.
        if (infoPtr->flags & kEventPending) {
            continue;
        }
        USHORT word = 0;
        if (Query(infoPtr->handle, ASYNC_GETCOMMERROR, &word, sizeof(word)) != NO_ERROR) {
            continue;
        }
        /* Fetching clears the port's word: the errors stay for the next read. */
        infoPtr->commError = static_cast<USHORT>(infoPtr->commError | word);
        if (infoPtr->watchMask & KEL_WRITABLE) {
            USHORT queued = 0;
            QueueCount(infoPtr->handle, ASYNC_GETOUTQUECOUNT, &queued);
            // Writable needs an earlier write, and then either an empty output queue or bit 0x80
            // in the gathered word. Clearing the flag keeps an idle port from raising it at each
            // poll.
            if ((infoPtr->flags & kOutputWritten) && (queued == 0 || (infoPtr->commError & 0x80))) {
                infoPtr->flags &= ~kOutputWritten;
                infoPtr->writableReady = 1;
            }
        }
        if (infoPtr->watchMask & KEL_READABLE) {
            USHORT queued = 0;
            QueueCount(infoPtr->handle, ASYNC_GETINQUECOUNT, &queued);
            // An error counts as readable even with no data queued, so that the script reads and
            // gets the EIO.
            if (queued != 0 || (infoPtr->commError & kCommErrorBits)) {
                infoPtr->readableReady = 1;
            }
        }
        if (infoPtr->writableReady || infoPtr->readableReady) {
            infoPtr->flags |= kEventPending;
            auto *evPtr = reinterpret_cast<SerialEvent *>(Kel_Alloc(sizeof(SerialEvent)));
            evPtr->header.proc = SerialEventProc;
            evPtr->infoPtr = infoPtr;
            Kel_QueueEvent(&evPtr->header, KEL_QUEUE_TAIL);
        }
    }
}

/* Whether name abbreviates option with at least two characters. */
bool OptionMatches(const char *name, size_t length, const char *option) {
    return length >= 2 && strncmp(name, option, length) == 0;
}

// The first four bytes of bitRate hold the current rate, which is the part the option procedures
// read and replace.
bool GetCommState(HFILE handle, BYTE bitRate[24], LINECONTROL *linePtr) {
    memset(bitRate, 0, 24);
    return Query(handle, ASYNC_EXTGETBAUDRATE, bitRate, 24) == NO_ERROR &&
           Query(handle, ASYNC_GETLINECTRL, linePtr, sizeof(LINECONTROL)) == NO_ERROR;
}

// A missing b or c is a null pointer and ends the argument list early, so one to three pieces can
// be passed. Without an interpreter only the error code is returned.
int ModeError(Kel_Interp *interp, const char *a, const char *b = nullptr, const char *c = nullptr) {
    if (interp != nullptr) {
        Kel_AppendResult(interp, a, b, c, (char *)NULL);
    }
    return KEL_ERROR;
}

int SerialSetOptionProc(ClientData instanceData, Kel_Interp *interp, const char *optionName,
                        const char *value) {
    auto *infoPtr = static_cast<SerialInfo *>(instanceData);
    size_t length = strlen(optionName);
    if (!OptionMatches(optionName, length, "-mode")) {
        return Kel_BadChannelOption(interp, optionName, "mode");
    }
    BYTE bitRate[24];
    LINECONTROL line;
    // The present settings are the base for the new ones: "9600,e" keeps the data bits, as only
    // two fields are scanned, but sets the stop bits to 1.
    if (!GetCommState(infoPtr->handle, bitRate, &line)) {
        return ModeError(interp, "can't get comm state");
    }
    Kel_DString native;
    Kel_UtfToExternalDString(NULL, value, -1, &native);
    long baud = 0;
    char parity = 0;
    short data = 0;
    float stop = 0;
    int fields = sscanf(Kel_DStringValue(&native), "%ld,%c,%hd,%f", &baud, &parity, &data, &stop);
    Kel_DStringFree(&native);
    if (fields < 1) {
        return ModeError(interp, "bad value for -mode: should be ", "baud,parity,data,stop");
    }
    static const char parityLetters[] = "noems";
    char lower = (parity >= 'A' && parity <= 'Z') ? static_cast<char>(parity - 'A' + 'a') : parity;
    // The test for zero is needed because strchr would otherwise match the string's terminator. A
    // rate alone, such as "9600", passes the field check above but ends here with the parity
    // error.
    const char *letter = fields >= 2 && lower != '\0' ? strchr(parityLetters, lower) : nullptr;
    if (letter == nullptr) {
        return ModeError(interp, "bad parity value for ", " -mode: should be 'n', 'o', 'e', 'm' or ",
                         "'s'");
    }
    ULONG32 rate = static_cast<ULONG32>(baud);
    memcpy(bitRate, &rate, sizeof(rate));
    // The position in the letter string is the port's parity code: 'e' gives 2.
    // SerialGetOptionProc uses the same order to turn the code back into a letter.
    line.bParity = static_cast<BYTE>(letter - parityLetters);
    if (fields >= 3) {
        line.bDataBits = static_cast<BYTE>(data);
    }
    line.bStopBits = 0;
    if (fields >= 4) {
        // Code 1 stands for 1.5 stop bits and 2 for two; any other number given falls back to one
        // stop bit.
        line.bStopBits = stop == 2.0f ? 2 : stop == 1.5f ? 1 : 0;
    }
    if (Set(infoPtr->handle, ASYNC_EXTSETBAUDRATE, bitRate, sizeof(bitRate)) != NO_ERROR ||
        Set(infoPtr->handle, ASYNC_SETLINECTRL, &line, sizeof(line)) != NO_ERROR) {
        return ModeError(interp, "can't set comm state");
    }
    return KEL_OK;
}

int SerialGetOptionProc(ClientData instanceData, Kel_Interp *interp, const char *optionName,
                        Kel_DString *dsPtr) {
    auto *infoPtr = static_cast<SerialInfo *>(instanceData);
    // Without a name the result alternates option names and values; with a name it holds values
    // only.
    bool all = optionName == nullptr;
    size_t length = all ? 0 : strlen(optionName);
    bool matched = false;
    if (all || OptionMatches(optionName, length, "-mode")) {
        matched = true;
        if (all) {
            Kel_DStringAppendElement(dsPtr, "-mode");
        }
        BYTE bitRate[24];
        LINECONTROL line;
        if (GetCommState(infoPtr->handle, bitRate, &line)) {
            ULONG32 rate;
            memcpy(&rate, bitRate, sizeof(rate));
            static const char parityLetters[] = "noems";
            char parity = line.bParity <= 4 ? parityLetters[line.bParity] : 'n';
            const char *stop = line.bStopBits == 1 ? "1.5" : line.bStopBits == 2 ? "2" : "1";
            char buffer[64];
            snprintf(buffer, sizeof(buffer), "%ld,%c,%d,%s", static_cast<long>(rate), parity,
                     line.bDataBits, stop);
            Kel_DStringAppendElement(dsPtr, buffer);
        } else {
            // An empty value keeps names and values paired when the port can't be queried.
            Kel_DStringAppendElement(dsPtr, "");
        }
    }
    if (all || OptionMatches(optionName, length, "-pollinterval")) {
        matched = true;
        if (all) {
            Kel_DStringAppendElement(dsPtr, "-pollinterval");
        }
        char buffer[16];
        snprintf(buffer, sizeof(buffer), "%d", infoPtr->pollInterval);
        Kel_DStringAppendElement(dsPtr, buffer);
    }
    // Left out of the full listing and returned only when asked for by name. Reading it does not
    // clear the word.
    if (!all && OptionMatches(optionName, length, "-lasterror")) {
        matched = true;
        static const char *const names[] = {"QUE_OVERRUN", "HARDWARE_OVERRUN", "PARITY_ERROR",
                                            "FRAMING_ERROR"};
        for (int bit = 0; bit < 4; bit++) {
            if (infoPtr->lastError & (1 << bit)) {
                Kel_DStringAppendElement(dsPtr, names[bit]);
            }
        }
        // Bits above the four named ones are shown by adding the whole word as a number: 18 gives
        // HARDWARE_OVERRUN and then "18".
        if (infoPtr->lastError > 15) {
            char buffer[16];
            snprintf(buffer, sizeof(buffer), "%d", infoPtr->lastError);
            Kel_DStringAppendElement(dsPtr, buffer);
        }
    }
    if (!matched) {
        return Kel_BadChannelOption(interp, optionName, "mode pollinterval lasterror");
    }
    return KEL_OK;
}

// Resetting the mark lets a later open in the same thread install the event source again.
void SerialExitHandler(ClientData) {
    Kel_DeleteEventSource(SerialSetupProc, SerialCheckProc, nullptr);
    GetData()->initialized = 0;
}

// Runs its body once per thread. It must come before a port is watched, since it empties the list
// and installs the source that polls it.
void SerialThreadInit() {
    ThreadSpecificData *tsdPtr = GetData();
    if (!tsdPtr->initialized) {
        tsdPtr->initialized = 1;
        tsdPtr->firstSerialPtr = nullptr;
        Kel_CreateEventSource(SerialSetupProc, SerialCheckProc, nullptr);
        Kel_CreateThreadExitHandler(SerialExitHandler, nullptr);
    }
}

Kel_ChannelType serialChannelType = {
    "serial",
    KEL_CHANNEL_VERSION_2,
    SerialCloseProc,
    SerialInputProc,
    SerialOutputProc,
    nullptr,
    SerialSetOptionProc,
    SerialGetOptionProc,
    SerialWatchProc,
    SerialGetHandleProc,
    nullptr,
    SerialBlockModeProc,
    nullptr,
    nullptr,
};

} // namespace

// The port starts in blocking mode, which matches the zeroed flags of the new record; a failure to
// set the timeouts does not stop the open. channelName needs room for 40 bytes.
extern "C" Kel_Channel KelOS2OpenSerialChannel(HFILE handle, char *channelName, int permissions) {
    SerialThreadInit();
    SetTimeouts(handle, false);
    auto *infoPtr = reinterpret_cast<SerialInfo *>(Kel_Alloc(sizeof(SerialInfo)));
    memset(infoPtr, 0, sizeof(SerialInfo));
    infoPtr->validMask = permissions;
    infoPtr->handle = handle;
    infoPtr->pollInterval = 10;
    // The record's address makes the name unique among open ports: a record at 0x20a40 gives
    // "file20a40".
    snprintf(channelName, 40, "file%lx", reinterpret_cast<unsigned long>(infoPtr));
    infoPtr->channel = Kel_CreateChannel(&serialChannelType, channelName, infoPtr, permissions);
    KelOS2SetChannelDefaults(infoPtr->channel);
    return infoPtr->channel;
}
