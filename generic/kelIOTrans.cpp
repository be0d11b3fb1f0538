/* The transform channel: a layer stacked on a channel that passes every byte written and
 * read through a script, a command prefix called with an operation and the data. */
#include "kelIO.h"

#include <cerrno>
#include <cstring>

namespace {

/* Bytes the script produced for reading that the caller has not taken yet. */
struct ResultBuffer {
    // Heap block owned by this record. It is null until ResultAdd first needs room, and
    // ResultClear frees it.
    unsigned char *buf;
    // Size of buf in bytes. ResultAdd keeps used at or below it, and ResultCopy leaves it
    // unchanged, so the room is reused.
    int allocated;
    // The unread bytes sit at buf[0] to buf[used - 1]; ResultCopy closes the gap at the front
    // after each take.
    int used;
};

// Bit in TransformChannelData.flags, set while the channel is nonblocking. TransformInputProc then
// reports EAGAIN instead of a plain 0 when nothing is there yet.
#define CHANNEL_ASYNC (1 << 0)

// State of one transform layer, handed to each driver procedure as its instance data.
// KelChannelTransform allocates it and TransformCloseProc frees it, so no timer may be left
// holding its address after the close.
struct TransformChannelData {
    Kel_Channel self;
    // Set once the script has been asked for "flush/read", so that it is asked once per end of
    // file; a real seek sets it back to 0.
    int readIsFlushed;
    int flags;
    // The last mask given to TransformWatchProc. The timer procedure checks it again, as interest
    // can differ from when the timer was set.
    int watchMask;
    // KEL_READABLE and KEL_WRITABLE bits of the channel; they decide which of the read and write
    // operations the script is called with.
    int mode;
    // The pending timer for buffered input, or null. It must be null whenever no timer is pending,
    // because the code tests it before deleting or creating one.
    Kel_TimerToken timer;
    // The script's latest answer to "query/maxRead", a limit on the next raw read. A negative
    // value means no limit, and a failed call leaves the former value in place.
    int maxRead;
    Kel_Interp *interp;
    // The command prefix, held with a reference of its own until close.
    Kel_Obj *command;
    ResultBuffer result;
};

/* Where the script's result goes. */
enum Transmit { TRANSMIT_DONT, TRANSMIT_DOWN, TRANSMIT_IBUF, TRANSMIT_NUM };

const int FLUSH_DELAY = 5;

void ResultInit(ResultBuffer *r) {
    r->buf = nullptr;
    r->allocated = 0;
    r->used = 0;
}

void ResultClear(ResultBuffer *r) {
    if (r->buf != nullptr) {
        Kel_Free(reinterpret_cast<char *>(r->buf));
    }
    ResultInit(r);
}

// Appends the bytes after the unread ones. Growth adds the needed size and 512 spare bytes, so
// small additions seldom reallocate: from empty, adding 100 allocates 612; adding 600 more needs
// 700, so the block becomes 612 + 600 + 512 = 1724. A length of zero or less changes nothing.
void ResultAdd(ResultBuffer *r, const unsigned char *buf, int toWrite) {
    if (toWrite <= 0) {
        return;
    }
    if (r->used + toWrite > r->allocated) {
        int allocated = r->allocated + toWrite + 512;
        if (r->allocated == 0) {
            allocated = toWrite + 512;
        }
        char *grown = r->buf == nullptr
                          ? Kel_Alloc(static_cast<unsigned int>(allocated))
                          : Kel_Realloc(reinterpret_cast<char *>(r->buf),
                                        static_cast<unsigned int>(allocated));
        r->buf = reinterpret_cast<unsigned char *>(grown);
        r->allocated = allocated;
    }
    memcpy(r->buf + r->used, buf, (size_t)toWrite);
    r->used += toWrite;
}

// Moves up to toRead bytes to the caller and returns how many. With 10 bytes held and 4 wanted, it
// copies 4, shifts the other 6 to the front and leaves used at 6.
int ResultCopy(ResultBuffer *r, unsigned char *buf, int toRead) {
    if (r->used == 0 || toRead <= 0) {
        return 0;
    }
    int n = toRead < r->used ? toRead : r->used;
    memcpy(buf, r->buf, (size_t)n);
    // Source and target overlap when less than half is taken, which memmove allows and memcpy does
    // not.
    memmove(r->buf, r->buf + n, (size_t)(r->used - n));
    r->used -= n;
    return n;
}

/* Writes all of the bytes raw to the layer below, as far as it takes them. */
void WriteDown(TransformChannelData *dataPtr, const unsigned char *buf, int length) {
    Kel_Channel downChan = Kel_GetStackedChannel(dataPtr->self);
    const char *p = reinterpret_cast<const char *>(buf);
    while (length > 0) {
        int n = Kel_WriteRaw(downChan, p, length);
        if (n <= 0) {
            break;
        }
        p += n;
        length -= n;
    }
}

/* Calls the script with the operation and the bytes and passes its result on. The
 * record's interpreter keeps its own result when preserve is set. */
int ExecuteCallback(TransformChannelData *dataPtr, Kel_Interp *interp, const char *op,
                    const unsigned char *buf, int bufLen, Transmit transmit, int preserve) {
    Kel_Interp *eval = dataPtr->interp;
    // The operation and data are appended to a private copy, so the stored prefix stays as it was
    // for the next call. A prefix "p x" is run as "p x write DATA".
    Kel_Obj *command = Kel_DuplicateObj(dataPtr->command);
    Kel_IncrRefCount(command);
    Kel_SavedResult saved;
    if (preserve) {
        // Calls made on behalf of close, seek or a limit query must not disturb the result of
        // whatever the interpreter is running, so it is put aside here and restored at the end.
        Kel_SaveResult(eval, &saved);
    }
    int res = Kel_ListObjAppendElement(eval, command, Kel_NewStringObj(op, -1));
    if (res == KEL_OK) {
        // A byte array keeps the data binary. Operations without data pass length 0, so the script
        // still receives an argument, an empty one.
        res = Kel_ListObjAppendElement(eval, command, Kel_NewByteArrayObj(buf, bufLen));
    }
    if (res == KEL_OK) {
        // The script may delete its own interpreter; this hold keeps the structure usable until
        // the evaluation has returned.
        Kel_Preserve(eval);
        res = Kel_EvalObjEx(eval, command, KEL_EVAL_GLOBAL);
        Kel_Release(eval);
    }
    Kel_DecrRefCount(command);

    if (res != KEL_OK && interp != nullptr && interp != eval && !preserve) {
        Kel_SetObjResult(interp, Kel_GetObjResult(eval));
        return res;
    }
    /* Only a result of success is data; an error message never enters the stream. */
    if (res == KEL_OK) {
        int resLen;
        unsigned char *resBuf;
        switch (transmit) {
        case TRANSMIT_DONT:
            break;
        case TRANSMIT_DOWN:
            resBuf = Kel_GetByteArrayFromObj(Kel_GetObjResult(eval), &resLen);
            WriteDown(dataPtr, resBuf, resLen);
            break;
        case TRANSMIT_IBUF:
            resBuf = Kel_GetByteArrayFromObj(Kel_GetObjResult(eval), &resLen);
            ResultAdd(&dataPtr->result, resBuf, resLen);
            break;
        // No bytes move in this case; the result is read as a number that TransformInputProc uses
        // for its next raw read.
        case TRANSMIT_NUM:
            Kel_GetIntFromObj(eval, Kel_GetObjResult(eval), &dataPtr->maxRead);
            break;
        }
    }
    // This comes after the switch because resBuf points at bytes of the result object, which must
    // be used before the result is cleared.
    Kel_ResetResult(eval);
    if (preserve) {
        Kel_RestoreResult(eval, &saved);
    }
    return res;
}

/* End of file of the layer below as the layer itself sees it: its own buffered input,
 * not the shared queue of the layers above, decides. */
bool BelowAtEof(Kel_Channel downChan) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(downChan)->state;
    if (statePtr->flags & CHANNEL_STICKY_EOF) {
        return true;
    }
    // Bytes still buffered below have to be read and transformed first; otherwise "flush/read"
    // would reach the script before the last data.
    return (statePtr->flags & CHANNEL_EOF) && Kel_ChannelBuffered(downChan) == 0;
}

/* The end-of-file and blocked flags that raw reads below set in the shared state describe
 * the layer below; the read of the layers above sets its own from what this layer returns. */
int Deliver(TransformChannelData *dataPtr, int result) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(dataPtr->self)->state;
    statePtr->flags &= ~CHANNEL_BLOCKED;
    // A result of 0 leaves the end-of-file flag alone, since 0 is how the end is reported. Bytes
    // or an error clear it, as the script may hold more data after the layer below has ended. A
    // sticky end of file is kept in either case.
    if (result != 0 && !(statePtr->flags & CHANNEL_STICKY_EOF)) {
        statePtr->flags &= ~CHANNEL_EOF;
    }
    return result;
}

int TransformBlockModeProc(ClientData instanceData, int mode) {
    auto *dataPtr = static_cast<TransformChannelData *>(instanceData);
    if (mode == KEL_MODE_NONBLOCKING) {
        dataPtr->flags |= CHANNEL_ASYNC;
    } else {
        dataPtr->flags &= ~CHANNEL_ASYNC;
    }
    return 0;
}

// Runs the script's closing operations in a fixed order: both flushes come before both deletes, so
// the script still has its state when asked for its remaining bytes. Written leftovers go to the
// layer below, while leftovers for reading enter the result buffer and are dropped with it.
int TransformCloseProc(ClientData instanceData, Kel_Interp *) {
    auto *dataPtr = static_cast<TransformChannelData *>(instanceData);
    // The timer holds dataPtr as its client data, so it has to go before the record is freed.
    if (dataPtr->timer != nullptr) {
        Kel_DeleteTimerHandler(dataPtr->timer);
        dataPtr->timer = nullptr;
    }
    if (dataPtr->mode & KEL_WRITABLE) {
        ExecuteCallback(dataPtr, NULL, "flush/write", NULL, 0, TRANSMIT_DOWN, 1);
    }
    if ((dataPtr->mode & KEL_READABLE) && !dataPtr->readIsFlushed) {
        dataPtr->readIsFlushed = 1;
        ExecuteCallback(dataPtr, NULL, "flush/read", NULL, 0, TRANSMIT_IBUF, 1);
    }
    if (dataPtr->mode & KEL_WRITABLE) {
        ExecuteCallback(dataPtr, NULL, "delete/write", NULL, 0, TRANSMIT_DONT, 1);
    }
    if (dataPtr->mode & KEL_READABLE) {
        ExecuteCallback(dataPtr, NULL, "delete/read", NULL, 0, TRANSMIT_DONT, 1);
    }
    ResultClear(&dataPtr->result);
    Kel_DecrRefCount(dataPtr->command);
    Kel_Free(reinterpret_cast<char *>(dataPtr));
    return 0;
}

// Alternates between taking transformed bytes from the result buffer and feeding raw ones to the
// script. If 100 are wanted, maxRead is 50 and the buffer is empty, 50 raw bytes are read; if the
// script turns them into 60, the next round copies 60 and goes on for the other 40. Each return
// after the first test passes through Deliver to set the shared flags right.
int TransformInputProc(ClientData instanceData, char *buf, int toRead, int *errorCodePtr) {
    auto *dataPtr = static_cast<TransformChannelData *>(instanceData);
    if (toRead == 0) {
        return 0;
    }
    Kel_Channel downChan = Kel_GetStackedChannel(dataPtr->self);
    int gotBytes = 0;
    while (toRead > 0) {
        int copied = ResultCopy(&dataPtr->result, reinterpret_cast<unsigned char *>(buf), toRead);
        toRead -= copied;
        buf += copied;
        gotBytes += copied;
        if (toRead == 0) {
            return Deliver(dataPtr, gotBytes);
        }

        // Asked anew in each round, so a script can vary its limit, for example to stop exactly at
        // the end of its own data. An answer of 0 ends the read with what has been gathered.
        ExecuteCallback(dataPtr, NULL, "query/maxRead", NULL, 0, TRANSMIT_NUM, 1);
        int read = toRead;
        if (dataPtr->maxRead >= 0 && dataPtr->maxRead < read) {
            read = dataPtr->maxRead;
        }
        if (read == 0) {
            return Deliver(dataPtr, gotBytes);
        }

        // The caller's buffer doubles as scratch space for the raw bytes. They lie at the current
        // buf, past the bytes already delivered, and the next ResultCopy writes over them.
        read = Kel_ReadRaw(downChan, buf, read);
        if (read < 0) {
            int err = Kel_GetErrno();
            // Bytes already gathered are returned as a success; reporting the blocked state now
            // would lose them.
            if ((err == EAGAIN || err == EWOULDBLOCK) && gotBytes > 0) {
                return Deliver(dataPtr, gotBytes);
            }
            *errorCodePtr = err;
            return Deliver(dataPtr, -1);
        }
        if (read == 0) {
            if (BelowAtEof(downChan)) {
                if (!dataPtr->readIsFlushed) {
                    /* The end below: the script gives what it still holds. */
                    dataPtr->readIsFlushed = 1;
                    ExecuteCallback(dataPtr, NULL, "flush/read", NULL, 0, TRANSMIT_IBUF, 0);
                    if (dataPtr->result.used == 0) {
                        return Deliver(dataPtr, gotBytes);
                    }
                    // Goes back to the top so that ResultCopy can hand out the flushed bytes. If
                    // these don't fill the request, the next read of 0 finds readIsFlushed set and
                    // ends the loop.
                    continue;
                }
                return Deliver(dataPtr, gotBytes);
            }
            // A 0 would look like end of file to the caller, so a nonblocking channel with nothing
            // gathered reports EAGAIN instead.
            if (gotBytes == 0 && (dataPtr->flags & CHANNEL_ASYNC)) {
                *errorCodePtr = EAGAIN;
                return Deliver(dataPtr, -1);
            }
            return Deliver(dataPtr, gotBytes);
        }

        if (ExecuteCallback(dataPtr, NULL, "read", reinterpret_cast<unsigned char *>(buf), read,
                            TRANSMIT_IBUF, 0) != KEL_OK) {
            *errorCodePtr = EINVAL;
            return Deliver(dataPtr, -1);
        }
    }
    return Deliver(dataPtr, gotBytes);
}

int TransformOutputProc(ClientData instanceData, const char *buf, int toWrite, int *errorCodePtr) {
    auto *dataPtr = static_cast<TransformChannelData *>(instanceData);
    if (toWrite == 0) {
        return 0;
    }
    if (ExecuteCallback(dataPtr, NULL, "write", reinterpret_cast<const unsigned char *>(buf),
                        toWrite, TRANSMIT_DOWN, 0) != KEL_OK) {
        *errorCodePtr = EINVAL;
        return -1;
    }
    // Counts the caller's bytes given to the script, not those sent below; the script may return
    // more, fewer or none.
    return toWrite;
}

// Offset 0 from SEEK_CUR merely asks for the position, so it leaves script and buffer untouched.
// For other moves the script is flushed before the parent seeks, so that pending output lands at
// the old position, and the buffered input is discarded.
int TransformSeekProc(ClientData instanceData, long offset, int mode, int *errorCodePtr) {
    auto *dataPtr = static_cast<TransformChannelData *>(instanceData);
    Kel_Channel parent = Kel_GetStackedChannel(dataPtr->self);
    Kel_DriverSeekProc *parentSeekProc = Kel_ChannelSeekProc(Kel_GetChannelType(parent));
    if (!(offset == 0 && mode == SEEK_CUR)) {
        /* A real move: what the script holds is for the old position. */
        if (dataPtr->mode & KEL_WRITABLE) {
            ExecuteCallback(dataPtr, NULL, "flush/write", NULL, 0, TRANSMIT_DOWN, 1);
        }
        if (dataPtr->mode & KEL_READABLE) {
            ExecuteCallback(dataPtr, NULL, "clear/read", NULL, 0, TRANSMIT_DONT, 1);
            ResultClear(&dataPtr->result);
            dataPtr->readIsFlushed = 0;
        }
    }
    if (parentSeekProc == nullptr) {
        *errorCodePtr = EINVAL;
        return -1;
    }
    return parentSeekProc(Kel_GetChannelInstanceData(parent), offset, mode, errorCodePtr);
}

// The transform has no options of its own: both option procedures hand the request to the driver
// directly below, with that driver's instance data.
int TransformSetOptionProc(ClientData instanceData, Kel_Interp *interp, const char *optionName,
                           const char *value) {
    auto *dataPtr = static_cast<TransformChannelData *>(instanceData);
    Kel_Channel downChan = Kel_GetStackedChannel(dataPtr->self);
    Kel_DriverSetOptionProc *setOptionProc = Kel_ChannelSetOptionProc(Kel_GetChannelType(downChan));
    if (setOptionProc != nullptr) {
        return setOptionProc(Kel_GetChannelInstanceData(downChan), interp, optionName, value);
    }
    return Kel_BadChannelOption(interp, optionName, NULL);
}

int TransformGetOptionProc(ClientData instanceData, Kel_Interp *interp, const char *optionName,
                           Kel_DString *dsPtr) {
    auto *dataPtr = static_cast<TransformChannelData *>(instanceData);
    Kel_Channel downChan = Kel_GetStackedChannel(dataPtr->self);
    Kel_DriverGetOptionProc *getOptionProc = Kel_ChannelGetOptionProc(Kel_GetChannelType(downChan));
    if (getOptionProc != nullptr) {
        return getOptionProc(Kel_GetChannelInstanceData(downChan), interp, optionName, dsPtr);
    }
    // Without a particular name the caller wants a list of options, and this layer has none to
    // add, so that is no error.
    if (optionName == nullptr || optionName[0] == '\0') {
        return KEL_OK;
    }
    return Kel_BadChannelOption(interp, optionName, NULL);
}

void TransformChannelTimerProc(ClientData clientData) {
    auto *dataPtr = static_cast<TransformChannelData *>(clientData);
    // The timer has fired, so its token is dead. It is cleared before the notification because
    // handlers run from there can reach TransformWatchProc, which sets a new timer only when this
    // field is null.
    dataPtr->timer = nullptr;
    if ((dataPtr->watchMask & KEL_READABLE) && dataPtr->result.used > 0) {
        Kel_NotifyChannel(dataPtr->self, KEL_READABLE);
    }
}

// Passes the interest down, then brings the timer into line: it exists while reading is watched
// and bytes are buffered. A timer already pending under those conditions is left to run.
void TransformWatchProc(ClientData instanceData, int mask) {
    auto *dataPtr = static_cast<TransformChannelData *>(instanceData);
    dataPtr->watchMask = mask;
    Kel_Channel downChan = Kel_GetStackedChannel(dataPtr->self);
    Kel_DriverWatchProc *watchProc = Kel_ChannelWatchProc(Kel_GetChannelType(downChan));
    if (watchProc != nullptr) {
        watchProc(Kel_GetChannelInstanceData(downChan), mask);
    }
    /* Data the script gave for reading is announced by a timer; the layer below knows
     * nothing of it. */
    if (dataPtr->timer != nullptr && (!(mask & KEL_READABLE) || dataPtr->result.used == 0)) {
        Kel_DeleteTimerHandler(dataPtr->timer);
        dataPtr->timer = nullptr;
    }
    if (dataPtr->timer == nullptr && (mask & KEL_READABLE) && dataPtr->result.used > 0) {
        dataPtr->timer = Kel_CreateTimerHandler(FLUSH_DELAY, TransformChannelTimerProc, dataPtr);
    }
}

int TransformGetHandleProc(ClientData instanceData, int direction, ClientData *handlePtr) {
    auto *dataPtr = static_cast<TransformChannelData *>(instanceData);
    return Kel_GetChannelHandle(Kel_GetStackedChannel(dataPtr->self), direction, handlePtr);
}

// An event from below goes up with its mask unchanged. It makes a pending timer needless; if bytes
// remain buffered, the next TransformWatchProc call with read interest sets another.
int TransformHandlerProc(ClientData instanceData, int interestMask) {
    auto *dataPtr = static_cast<TransformChannelData *>(instanceData);
    if (dataPtr->timer != nullptr) {
        Kel_DeleteTimerHandler(dataPtr->timer);
        dataPtr->timer = nullptr;
    }
    return interestMask;
}

Kel_ChannelType transformChannelType = {
    "transform",            KEL_CHANNEL_VERSION_2, TransformCloseProc,
    TransformInputProc,     TransformOutputProc,   TransformSeekProc,
    TransformSetOptionProc, TransformGetOptionProc, TransformWatchProc,
    TransformGetHandleProc, NULL,                  TransformBlockModeProc,
    NULL,                   TransformHandlerProc,
};

} // namespace

// Stacks a transform on chan and tells the script of each direction the channel supports,
// "create/write" before "create/read". If the script refuses either, the layer is unstacked and
// KEL_ERROR returned.
int KelChannelTransform(Kel_Interp *interp, Kel_Channel chan, Kel_Obj *cmdObjPtr) {
    if (chan == nullptr || interp == nullptr) {
        return KEL_ERROR;
    }
    auto *dataPtr = reinterpret_cast<TransformChannelData *>(Kel_Alloc(sizeof(TransformChannelData)));
    memset(dataPtr, 0, sizeof(TransformChannelData));

    Kel_DString ds;
    Kel_DStringInit(&ds);
    // The block mode procedure learns of later changes; the mode already in force has to be read
    // here, before stacking.
    Kel_GetChannelOption(interp, chan, "-blocking", &ds);
    dataPtr->readIsFlushed = 0;
    dataPtr->flags = 0;
    if (Kel_DStringValue(&ds)[0] == '0') {
        dataPtr->flags |= CHANNEL_ASYNC;
    }
    Kel_DStringFree(&ds);

    dataPtr->self = chan;
    dataPtr->watchMask = 0;
    dataPtr->mode = Kel_GetChannelMode(chan);
    dataPtr->timer = nullptr;
    dataPtr->maxRead = 4096;
    dataPtr->interp = interp;
    dataPtr->command = cmdObjPtr;
    Kel_IncrRefCount(dataPtr->command);
    ResultInit(&dataPtr->result);

    // The record is filled in before this call because the driver procedures can be used with it
    // from here on. self then changes from chan to the new top layer, from which
    // Kel_GetStackedChannel finds the one below.
    dataPtr->self = Kel_StackChannel(interp, &transformChannelType, dataPtr, dataPtr->mode, chan);
    if (dataPtr->self == nullptr) {
        Kel_AppendResult(interp, "\nfailed to stack channel \"", Kel_GetChannelName(chan), "\"",
                         (char *)NULL);
        // No layer was made, so no close procedure will release the record; the reference and
        // memory are given back by hand.
        Kel_DecrRefCount(dataPtr->command);
        ResultClear(&dataPtr->result);
        Kel_Free(reinterpret_cast<char *>(dataPtr));
        return KEL_ERROR;
    }

    int mode = dataPtr->mode;
    if (mode & KEL_WRITABLE) {
        if (ExecuteCallback(dataPtr, NULL, "create/write", NULL, 0, TRANSMIT_DONT, 0) != KEL_OK) {
            Kel_UnstackChannel(interp, chan);
            return KEL_ERROR;
        }
    }
    if (mode & KEL_READABLE) {
        if (ExecuteCallback(dataPtr, NULL, "create/read", NULL, 0, TRANSMIT_DONT, 0) != KEL_OK) {
            if (mode & KEL_WRITABLE) {
                ExecuteCallback(dataPtr, NULL, "delete/write", NULL, 0, TRANSMIT_DONT, 0);
            }
            Kel_UnstackChannel(interp, chan);
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}
