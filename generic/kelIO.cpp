/* Channel records: creation, stacking and unstacking of layers, the per-thread list of
 * channels and the standard channels, close callbacks, registration in interpreters. */
#include "kelIO.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Key to the per-thread record with the list of channels and the three standard slots. Each thread
// sees its own.
Kel_ThreadDataKey dataKey;

/* Counts the changes of every interpreter's channel table (made, entry added or removed,
 * deleted): a channel found by name in a value holds while the count is the same. */
std::atomic<unsigned long long> channelTableEpoch{0};

// Relaxed order is enough because the counter only has to differ after a change. It does not
// publish any other data between threads.
void ChannelTablesChanged() { channelTableEpoch.fetch_add(1, std::memory_order_relaxed); }

/* The interpreter's channel table, "kelIO": channel name to bottom layer. */
void DeleteInterpChannelTable(ClientData clientData, Kel_Interp *interp);

// Returns the interpreter's table, making it on first use. Asking for it can therefore register
// the standard channels and raise the epoch.
Kel_HashTable *GetChannelTable(Kel_Interp *interp) {
    auto *hTblPtr = static_cast<Kel_HashTable *>(Kel_GetAssocData(interp, "kelIO", NULL));
    if (hTblPtr == nullptr) {
        hTblPtr = reinterpret_cast<Kel_HashTable *>(Kel_Alloc(sizeof(Kel_HashTable)));
        Kel_InitHashTable(hTblPtr, KEL_STRING_KEYS);
        // The table has to be attached before the standard channels are registered:
        // Kel_RegisterChannel calls back into this function and would otherwise find no table and
        // make another.
        Kel_SetAssocData(interp, "kelIO", DeleteInterpChannelTable, hTblPtr);
        ChannelTablesChanged();

        /* A trusted interpreter sees the standard channels from the start. */
        if (!(reinterpret_cast<Interp *>(interp)->flags & SAFE_INTERP)) {
            const int types[] = {KEL_STDIN, KEL_STDOUT, KEL_STDERR};
            for (int type : types) {
                Kel_Channel stdChan = Kel_GetStdChannel(type);
                if (stdChan != nullptr) {
                    Kel_RegisterChannel(interp, stdChan);
                }
            }
        }
    }
    return hTblPtr;
}

/* Drops one reference of a channel and closes it when that was the last; a pending
 * background flush finishes the close once the output is written. An unregistration also
 * lets a standard channel go that only the standard slot still holds; an interpreter that is
 * deleted leaves the standard channels to the other holders. */
int DropReference(Kel_Interp *interp, Channel *chanPtr, bool releaseStdSlot) {
    ChannelState *statePtr = chanPtr->state;
    // The caller's reference goes first, so that ReleaseStdChannelRef can recognise a count of 1
    // as the slot's own. A standard channel held by one interpreter goes from 2 to 1 here, then to
    // 0 there, and is closed below.
    statePtr->refCount--;
    if (releaseStdSlot) {
        kelio::ReleaseStdChannelRef(reinterpret_cast<Kel_Channel>(chanPtr));
    }
    if (statePtr->refCount > 0) {
        return KEL_OK;
    }
    // Output waiting in a partly filled buffer is flagged before the close begins. The record is
    // not touched after Kel_Close, which may have released it.
    if (statePtr->curOutPtr != nullptr && BytesLeft(statePtr->curOutPtr) > 0) {
        statePtr->flags |= BUFFER_READY;
    }
    statePtr->flags |= CHANNEL_CLOSED;
    return Kel_Close(interp, reinterpret_cast<Kel_Channel>(chanPtr));
}

void DeleteInterpChannelTable(ClientData clientData, Kel_Interp *interp) {
    auto *hTblPtr = static_cast<Kel_HashTable *>(clientData);
    ChannelTablesChanged();
    Kel_HashSearch search;
    // The search starts over after every deletion instead of stepping on, because dropping a
    // reference can close the channel and run callbacks, and a saved successor might no longer
    // exist by then.
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(hTblPtr, &search); hPtr != nullptr;
         hPtr = Kel_FirstHashEntry(hTblPtr, &search)) {
        auto *chanPtr = static_cast<Channel *>(Kel_GetHashValue(hPtr));
        // The scripts this interpreter set on the channel are removed while the channel is certain
        // to exist. DropReference may close it.
        kelio::CleanupChannelScripts(interp, chanPtr);
        Kel_DeleteHashEntry(hPtr);
        DropReference(interp, chanPtr, false);
    }
    Kel_DeleteHashTable(hTblPtr);
    Kel_Free(reinterpret_cast<char *>(hTblPtr));
}

char *CopyString(const char *text) {
    size_t length = strlen(text);
    char *copy = Kel_Alloc(static_cast<unsigned int>(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

/* The standard slot of a type: the channel and its initialised flag. */
bool StdSlot(IoThreadData *tsdPtr, int type, Kel_Channel **chanPtrPtr, int **initPtrPtr) {
    // For an unknown type the output pointers are left as they were, so callers must test the
    // result or pass only the three known types.
    switch (type) {
    case KEL_STDIN:
        *chanPtrPtr = &tsdPtr->stdinChannel;
        *initPtrPtr = &tsdPtr->stdinInitialized;
        return true;
    case KEL_STDOUT:
        *chanPtrPtr = &tsdPtr->stdoutChannel;
        *initPtrPtr = &tsdPtr->stdoutInitialized;
        return true;
    case KEL_STDERR:
        *chanPtrPtr = &tsdPtr->stderrChannel;
        *initPtrPtr = &tsdPtr->stderrInitialized;
        return true;
    default:
        return false;
    }
}

// Compares states rather than channel pointers, so a standard channel is still recognised when the
// slot and the caller hold different layers of one stack.
bool IsStateOf(Kel_Channel chan, const ChannelState *statePtr) {
    return chan != nullptr && reinterpret_cast<Channel *>(chan)->state == statePtr;
}

/* The name scripts know a channel by: the standard channels are stdin, stdout and stderr. */
const char *ScriptName(const IoThreadData *tsdPtr, const ChannelState *statePtr) {
    if (IsStateOf(tsdPtr->stdinChannel, statePtr)) {
        return "stdin";
    }
    if (IsStateOf(tsdPtr->stdoutChannel, statePtr)) {
        return "stdout";
    }
    if (IsStateOf(tsdPtr->stderrChannel, statePtr)) {
        return "stderr";
    }
    return statePtr->channelName;
}

} // namespace

/* ---------------------------------------------------------------- helpers of the channel files */

namespace kelio {

IoThreadData *ThreadData() {
    return static_cast<IoThreadData *>(Kel_GetThreadData(&dataKey, sizeof(IoThreadData)));
}

// Makes an empty buffer with a padding area on both sides of the data. For length 100 the block
// holds the header, 100 bytes and two paddings. Data starts after the first, and bufLength,
// counted from the start of the first, ends where the second begins.
ChannelBuffer *AllocChannelBuffer(int length) {
    size_t n = CHANNELBUFFER_HEADER_SIZE + (size_t)length + 2 * BUFFER_PADDING;
    auto *bufPtr = reinterpret_cast<ChannelBuffer *>(Kel_Alloc(static_cast<unsigned int>(n)));
    bufPtr->nextAdded = BUFFER_PADDING;
    bufPtr->nextRemoved = BUFFER_PADDING;
    bufPtr->bufLength = length + BUFFER_PADDING;
    bufPtr->nextPtr = nullptr;
    return bufPtr;
}

// Takes over the buffer: it is either kept by the channel for reuse or freed, and the caller must
// not use it afterwards. The places tried in turn are an empty input queue, the spare input slot
// and the current output buffer.
void RecycleBuffer(ChannelState *statePtr, ChannelBuffer *bufPtr, int mustDiscard) {
    // A buffer smaller than the channel's present buffer size is not worth keeping. One allocated
    // for 100 bytes is freed once bufSize has been raised to 200, while one of 300 is still
    // accepted.
    if (!mustDiscard && bufPtr->bufLength - BUFFER_PADDING >= statePtr->bufSize) {
        bool kept = false;
        if (statePtr->flags & KEL_READABLE) {
            if (statePtr->inQueueHead == nullptr) {
                statePtr->inQueueHead = bufPtr;
                statePtr->inQueueTail = bufPtr;
                kept = true;
            } else if (statePtr->saveInBufPtr == nullptr) {
                statePtr->saveInBufPtr = bufPtr;
                kept = true;
            }
        }
        if (!kept && (statePtr->flags & KEL_WRITABLE) && statePtr->curOutPtr == nullptr) {
            statePtr->curOutPtr = bufPtr;
            kept = true;
        }
        if (kept) {
            // A kept buffer is made to look empty, and its link is cut so that it does not drag
            // its old queue along.
            bufPtr->nextRemoved = BUFFER_PADDING;
            bufPtr->nextAdded = BUFFER_PADDING;
            bufPtr->nextPtr = nullptr;
            return;
        }
    }
    Kel_Free(reinterpret_cast<char *>(bufPtr));
}

// Drops unread input. With discardSavedBuffers 0 up to two empty buffers can stay behind for
// reuse, one as the queue and one in saveInBufPtr; otherwise those are freed too.
void DiscardInputQueued(ChannelState *statePtr, int discardSavedBuffers) {
    ChannelBuffer *bufPtr = statePtr->inQueueHead;
    // The queue is detached first, since RecycleBuffer puts a buffer into it when it finds it
    // empty. The old chain is then walked through local pointers.
    statePtr->inQueueHead = nullptr;
    statePtr->inQueueTail = nullptr;
    while (bufPtr != nullptr) {
        ChannelBuffer *nextPtr = bufPtr->nextPtr;
        RecycleBuffer(statePtr, bufPtr, 0);
        bufPtr = nextPtr;
    }
    /* A recycled buffer may have become the (empty) queue again: that is fine. */
    if (discardSavedBuffers) {
        if (statePtr->saveInBufPtr != nullptr) {
            Kel_Free(reinterpret_cast<char *>(statePtr->saveInBufPtr));
            statePtr->saveInBufPtr = nullptr;
        }
        if (statePtr->inQueueHead != nullptr) {
            Kel_Free(reinterpret_cast<char *>(statePtr->inQueueHead));
            statePtr->inQueueHead = nullptr;
            statePtr->inQueueTail = nullptr;
        }
    }
}

void DiscardOutputQueued(ChannelState *statePtr) {
    while (statePtr->outQueueHead != nullptr) {
        ChannelBuffer *bufPtr = statePtr->outQueueHead;
        // The head moves on before the buffer is recycled, because RecycleBuffer clears nextPtr or
        // frees the block.
        statePtr->outQueueHead = bufPtr->nextPtr;
        RecycleBuffer(statePtr, bufPtr, 0);
    }
    statePtr->outQueueHead = nullptr;
    statePtr->outQueueTail = nullptr;
}

// Entry check for reading or writing: returns 0 or -1 with errno set. The order matters, as an
// error left by earlier background work is reported before anything else.
int CheckChannelAccess(ChannelState *statePtr, int flags) {
    if (statePtr->unreportedError != 0) {
        Kel_SetErrno(statePtr->unreportedError);
        // The stored error is handed out once. The next call goes on to the other tests.
        statePtr->unreportedError = 0;
        return -1;
    }
    // Raw mode passes both this test and the one for a running copy, so that internal work can
    // still reach a channel that is closing or being copied.
    if ((statePtr->flags & CHANNEL_CLOSED) && !(flags & CHANNEL_RAW_MODE)) {
        Kel_SetErrno(EACCES);
        return -1;
    }
    // Fails when the channel was not opened for the requested direction. If both directions are
    // asked for, having one of them is enough.
    if ((statePtr->flags & flags & (KEL_READABLE | KEL_WRITABLE)) == 0) {
        Kel_SetErrno(EACCES);
        return -1;
    }
    if (statePtr->csPtr != nullptr && !(flags & CHANNEL_RAW_MODE)) {
        Kel_SetErrno(EBUSY);
        return -1;
    }
    // A new read starts with the earlier end-of-file, blocked and need-more-data marks cleared, so
    // it tries the device again. A sticky end of file stays in force.
    if (flags & KEL_READABLE) {
        if (!(statePtr->flags & CHANNEL_STICKY_EOF)) {
            statePtr->flags &= ~CHANNEL_EOF;
        }
        statePtr->flags &= ~(CHANNEL_BLOCKED | CHANNEL_NEED_MORE_DATA);
    }
    return 0;
}

int CheckChannelValid(Kel_Interp *interp, Channel *chanPtr) {
    // Dead channels are those whose driver KelFinalizeIOSubsystem closed while interpreters still
    // held them. Their records remain, but there is no device behind them.
    if (chanPtr->state->flags & CHANNEL_DEAD) {
        Kel_SetErrno(EINVAL);
        if (interp != nullptr) {
            Kel_AppendResult(interp, "unable to access channel: invalid channel", (char *)NULL);
        }
        return -1;
    }
    return 0;
}

// Called after a reference was dropped. If the channel fills a standard slot and at most the
// slot's own reference is left, the count becomes 0 and the slot is emptied, which lets the caller
// close it. The initialised flag stays set, so the next channel created takes the slot.
void ReleaseStdChannelRef(Kel_Channel chan) {
    IoThreadData *tsdPtr = ThreadData();
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    const int types[] = {KEL_STDIN, KEL_STDOUT, KEL_STDERR};
    for (int type : types) {
        Kel_Channel *slotPtr = nullptr;
        int *initPtr = nullptr;
        StdSlot(tsdPtr, type, &slotPtr, &initPtr);
        if (*initPtr && IsStateOf(*slotPtr, statePtr)) {
            if (statePtr->refCount < 2) {
                statePtr->refCount = 0;
                *slotPtr = nullptr;
            }
            return;
        }
    }
}

// A driver whose closeProc holds the marker KEL_CLOSE2PROC is closed through close2Proc, where
// flags of 0 mean both directions. The marker is not a function and must not be called.
int CloseDriver(Channel *chanPtr, Kel_Interp *interp) {
    if (chanPtr->typePtr->closeProc == KEL_CLOSE2PROC) {
        return chanPtr->typePtr->close2Proc(chanPtr->instanceData, interp, 0);
    }
    return chanPtr->typePtr->closeProc(chanPtr->instanceData, interp);
}

const char *PosixError(Kel_Interp *interp) {
    if (interp != nullptr) {
        return Kel_PosixError(interp);
    }
    return Kel_ErrnoMsg(errno);
}

} // namespace kelio

/* ---------------------------------------------------------------- creation and stacking */

Kel_Channel Kel_CreateChannel(Kel_ChannelType *typePtr, const char *chanName,
                              ClientData instanceData, int mask) {
    IoThreadData *tsdPtr = kelio::ThreadData();
    if (chanName == nullptr) {
        Kel_Panic("Kel_CreateChannel: NULL channel name");
        return nullptr;
    }
    auto *chanPtr = reinterpret_cast<Channel *>(Kel_Alloc(sizeof(Channel)));
    auto *statePtr = reinterpret_cast<ChannelState *>(Kel_Alloc(sizeof(ChannelState)));
    // Fields that are not set below rely on this zeroing, among them the queues, the close
    // callbacks and the links between layers.
    memset(chanPtr, 0, sizeof(Channel));
    memset(statePtr, 0, sizeof(ChannelState));

    statePtr->channelName = CopyString(chanName);
    statePtr->flags = mask & (KEL_READABLE | KEL_WRITABLE);

    /* The system encoding, unless it is the binary one. */
    Kel_Encoding encoding = Kel_GetEncoding(NULL, NULL);
    // A null encoding stands for binary data in the record. The reference just obtained is given
    // back, as nothing will hold it.
    if (encoding != nullptr && strcmp(Kel_GetEncodingName(encoding), "binary") == 0) {
        Kel_FreeEncoding(encoding);
        encoding = nullptr;
    }
    statePtr->encoding = encoding;
    statePtr->inputEncodingState = nullptr;
    statePtr->inputEncodingFlags = KEL_ENCODING_START;
    statePtr->outputEncodingState = nullptr;
    statePtr->outputEncodingFlags = KEL_ENCODING_START;
    statePtr->inputTranslation = KEL_TRANSLATE_AUTO;
    statePtr->outputTranslation = KEL_TRANSLATE_CRLF;
    statePtr->inEofChar = 0;
    statePtr->outEofChar = 0;
    statePtr->unreportedError = 0;
    statePtr->refCount = 0;
    statePtr->bufSize = CHANNELBUFFER_DEFAULT_SIZE;
    statePtr->timer = nullptr;
    statePtr->csPtr = nullptr;
    // The staging area for encoded output is needed only if the channel can be written and has an
    // encoding.
    if (statePtr->encoding != nullptr && (statePtr->flags & KEL_WRITABLE)) {
        statePtr->outputStage = Kel_Alloc(static_cast<unsigned int>(statePtr->bufSize + 2));
    }

    chanPtr->state = statePtr;
    chanPtr->instanceData = instanceData;
    chanPtr->typePtr = typePtr;
    // A new channel is a stack of one layer: top and bottom are the same until Kel_StackChannel
    // adds another.
    statePtr->topChanPtr = chanPtr;
    statePtr->bottomChanPtr = chanPtr;

    // Puts the state at the head of this thread's list, where Kel_StackChannel and
    // KelFinalizeIOSubsystem look for it.
    statePtr->nextCSPtr = tsdPtr->firstCSPtr;
    tsdPtr->firstCSPtr = statePtr;

    /* A standard channel that was closed is replaced by the next channel made. */
    Kel_Channel chan = reinterpret_cast<Kel_Channel>(chanPtr);
    // An empty slot counts as closed only if it was initialised before; an untouched one is left
    // for Kel_GetStdChannel to fill. One channel fills at most one slot, in the order stdin,
    // stdout, stderr. Registering without an interpreter gives the slot its own reference.
    if (tsdPtr->stdinChannel == nullptr && tsdPtr->stdinInitialized) {
        Kel_SetStdChannel(chan, KEL_STDIN);
        Kel_RegisterChannel(NULL, chan);
    } else if (tsdPtr->stdoutChannel == nullptr && tsdPtr->stdoutInitialized) {
        Kel_SetStdChannel(chan, KEL_STDOUT);
        Kel_RegisterChannel(NULL, chan);
    } else if (tsdPtr->stderrChannel == nullptr && tsdPtr->stderrInitialized) {
        Kel_SetStdChannel(chan, KEL_STDERR);
        Kel_RegisterChannel(NULL, chan);
    }
    return chan;
}

/* Flushes the channel synchronously for stacking or unstacking, with a copy in progress set
 * aside so that the entry check lets the flush through. */
static int FlushAside(Kel_Interp *interp, ChannelState *statePtr) {
    // The copy state is put back on failure as well as on success, so a copy in progress carries
    // on either way.
    CopyState *csPtr = statePtr->csPtr;
    statePtr->csPtr = nullptr;
    int result = Kel_Flush(reinterpret_cast<Kel_Channel>(statePtr->topChanPtr));
    statePtr->csPtr = csPtr;
    if (result != KEL_OK) {
        if (interp != nullptr) {
            Kel_AppendResult(interp, "could not flush channel \"", statePtr->channelName, "\"",
                             (char *)NULL);
        }
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Adds a layer on top of the stack that prevChan belongs to, whichever of its layers is passed.
// Returns the new top, or NULL with a message if interp is given. The state is shared by all
// layers, so name, flags and reference count stay as they are.
Kel_Channel Kel_StackChannel(Kel_Interp *interp, Kel_ChannelType *typePtr,
                             ClientData instanceData, int mask, Kel_Channel prevChan) {
    IoThreadData *tsdPtr = kelio::ThreadData();
    auto *prevChanPtr = reinterpret_cast<Channel *>(prevChan);
    ChannelState *statePtr = tsdPtr->firstCSPtr;
    // Only the calling thread's list is searched, so a channel of another thread is refused here.
    while (statePtr != nullptr && statePtr->topChanPtr != prevChanPtr->state->topChanPtr) {
        statePtr = statePtr->nextCSPtr;
    }
    if (statePtr == nullptr) {
        if (interp != nullptr) {
            Kel_AppendResult(interp, "couldn't find state for channel \"",
                             Kel_GetChannelName(prevChan), "\"", (char *)NULL);
        }
        return nullptr;
    }
    // The new layer must share at least one direction with the channel. Stacking a write-only
    // layer on a read-only channel fails.
    if ((mask & (statePtr->flags & (KEL_READABLE | KEL_WRITABLE))) == 0) {
        if (interp != nullptr) {
            Kel_AppendResult(interp, "reading and writing both disallowed for channel \"",
                             Kel_GetChannelName(prevChan), "\"", (char *)NULL);
        }
        return nullptr;
    }
    // Output written so far belongs to the old top. It has to leave before the new layer is in
    // place, or it would be passed through a transformation it was not meant for.
    if ((mask & KEL_WRITABLE) && FlushAside(interp, statePtr) != KEL_OK) {
        return nullptr;
    }

    Channel *oldTopPtr = statePtr->topChanPtr;

    /* Input already buffered was read below the new layer: it is the old top's own input
     * now, to be read through the new layer. */
    if ((mask & KEL_READABLE) && statePtr->inQueueHead != nullptr) {
        // The shared queue goes in front of what the old top had already set aside, by joining its
        // tail to that older queue. The tail is changed only if the older queue was empty, since
        // otherwise its last buffer remains the last.
        statePtr->inQueueTail->nextPtr = oldTopPtr->inQueueHead;
        if (oldTopPtr->inQueueHead == nullptr) {
            oldTopPtr->inQueueTail = statePtr->inQueueTail;
        }
        oldTopPtr->inQueueHead = statePtr->inQueueHead;
        statePtr->inQueueHead = nullptr;
        statePtr->inQueueTail = nullptr;
    }

    auto *chanPtr = reinterpret_cast<Channel *>(Kel_Alloc(sizeof(Channel)));
    memset(chanPtr, 0, sizeof(Channel));
    chanPtr->state = statePtr;
    chanPtr->instanceData = instanceData;
    chanPtr->typePtr = typePtr;
    chanPtr->downChanPtr = oldTopPtr;
    chanPtr->upChanPtr = nullptr;
    oldTopPtr->upChanPtr = chanPtr;
    statePtr->topChanPtr = chanPtr;
    return reinterpret_cast<Kel_Channel>(chanPtr);
}

// Frees the buffers a layer keeps for itself. They are not offered to RecycleBuffer, because the
// layer is about to go.
static void FreeLayerQueue(Channel *chanPtr) {
    while (chanPtr->inQueueHead != nullptr) {
        ChannelBuffer *bufPtr = chanPtr->inQueueHead;
        chanPtr->inQueueHead = bufPtr->nextPtr;
        Kel_Free(reinterpret_cast<char *>(bufPtr));
    }
    chanPtr->inQueueTail = nullptr;
}

// Removes the top layer, whichever layer is passed. With only the base layer left nothing is
// removed, and the channel is closed only if nobody holds a reference to it.
int Kel_UnstackChannel(Kel_Interp *interp, Kel_Channel chan) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    Channel *chanPtr = statePtr->topChanPtr;
    if (chanPtr->downChanPtr == nullptr) {
        if (statePtr->refCount <= 0 && Kel_Close(interp, chan) != KEL_OK) {
            return KEL_ERROR;
        }
        return KEL_OK;
    }
    // The layer must write out its output while it is still on top. If that fails the stack is
    // left unchanged.
    if ((statePtr->flags & KEL_WRITABLE) && FlushAside(interp, statePtr) != KEL_OK) {
        return KEL_ERROR;
    }
    /* What the layer made of its input is not valid below it. */
    if (statePtr->flags & KEL_READABLE) {
        kelio::DiscardInputQueued(statePtr, 0);
        FreeLayerQueue(chanPtr);
    }
    /* The readable timer names the layer that goes. */
    if (statePtr->timer != nullptr) {
        Kel_DeleteTimerHandler(statePtr->timer);
        statePtr->timer = nullptr;
    }
    Channel *downChanPtr = chanPtr->downChanPtr;
    // The layer is taken out of the stack before its driver is closed, so code run by the driver's
    // close already finds the lower layer on top.
    statePtr->topChanPtr = downChanPtr;
    downChanPtr->upChanPtr = nullptr;

    int result = kelio::CloseDriver(chanPtr, interp);
    // A cleared type marks the layer as having no driver any more. The memory goes through
    // Kel_EventuallyFree because callers further up may still be preserving it.
    chanPtr->typePtr = nullptr;
    Kel_EventuallyFree(chanPtr, KEL_DYNAMIC);
    // The lower layer is now the one that faces the users of the channel, so the events it watches
    // for are worked out again.
    kelio::UpdateInterest(downChanPtr);
    if (result != 0) {
        Kel_SetErrno(result);
        return KEL_ERROR;
    }
    return KEL_OK;
}

/* ---------------------------------------------------------------- accessors */

Kel_Channel Kel_GetStackedChannel(Kel_Channel chan) {
    // Gives the next layer down, or NULL for the base layer.
    return reinterpret_cast<Kel_Channel>(reinterpret_cast<Channel *>(chan)->downChanPtr);
}

Kel_Channel Kel_GetTopChannel(Kel_Channel chan) {
    return reinterpret_cast<Kel_Channel>(reinterpret_cast<Channel *>(chan)->state->topChanPtr);
}

ClientData Kel_GetChannelInstanceData(Kel_Channel chan) {
    return reinterpret_cast<Channel *>(chan)->instanceData;
}

Kel_ChannelType *Kel_GetChannelType(Kel_Channel chan) {
    return reinterpret_cast<Channel *>(chan)->typePtr;
}

int Kel_GetChannelMode(Kel_Channel chan) {
    return reinterpret_cast<Channel *>(chan)->state->flags & (KEL_READABLE | KEL_WRITABLE);
}

const char *Kel_GetChannelName(Kel_Channel chan) {
    return reinterpret_cast<Channel *>(chan)->state->channelName;
}

// The handle comes from the bottom layer, the one next to the device, even if a higher layer is
// passed. Without a driver or a getHandleProc the result is KEL_ERROR and *handlePtr is not
// written.
int Kel_GetChannelHandle(Kel_Channel chan, int direction, ClientData *handlePtr) {
    Channel *chanPtr = reinterpret_cast<Channel *>(chan)->state->bottomChanPtr;
    if (chanPtr->typePtr == nullptr || chanPtr->typePtr->getHandleProc == nullptr) {
        return KEL_ERROR;
    }
    ClientData handle = nullptr;
    int result = chanPtr->typePtr->getHandleProc(chanPtr->instanceData, direction, &handle);
    if (handlePtr != nullptr) {
        *handlePtr = handle;
    }
    return result;
}

const char *Kel_ChannelName(Kel_ChannelType *chanTypePtr) { return chanTypePtr->typeName; }

Kel_ChannelTypeVersion Kel_ChannelVersion(Kel_ChannelType *chanTypePtr) {
    // Any version value other than KEL_CHANNEL_VERSION_2 counts as version 1, because in such a
    // type the field holds something else, as Kel_ChannelBlockModeProc shows.
    return chanTypePtr->version == KEL_CHANNEL_VERSION_2 ? KEL_CHANNEL_VERSION_2
                                                         : KEL_CHANNEL_VERSION_1;
}

static bool IsVersion2(Kel_ChannelType *chanTypePtr) {
    return chanTypePtr->version == KEL_CHANNEL_VERSION_2;
}

Kel_DriverBlockModeProc *Kel_ChannelBlockModeProc(Kel_ChannelType *chanTypePtr) {
    if (IsVersion2(chanTypePtr)) {
        return chanTypePtr->blockModeProc;
    }
    // A version 1 type has its block mode procedure in the place where later types keep the
    // version, so the field is read as a function pointer.
    return reinterpret_cast<Kel_DriverBlockModeProc *>(chanTypePtr->version);
}

Kel_DriverCloseProc *Kel_ChannelCloseProc(Kel_ChannelType *chanTypePtr) {
    return chanTypePtr->closeProc;
}

Kel_DriverClose2Proc *Kel_ChannelClose2Proc(Kel_ChannelType *chanTypePtr) {
    return chanTypePtr->close2Proc;
}

Kel_DriverInputProc *Kel_ChannelInputProc(Kel_ChannelType *chanTypePtr) {
    return chanTypePtr->inputProc;
}

Kel_DriverOutputProc *Kel_ChannelOutputProc(Kel_ChannelType *chanTypePtr) {
    return chanTypePtr->outputProc;
}

Kel_DriverSeekProc *Kel_ChannelSeekProc(Kel_ChannelType *chanTypePtr) {
    return chanTypePtr->seekProc;
}

Kel_DriverSetOptionProc *Kel_ChannelSetOptionProc(Kel_ChannelType *chanTypePtr) {
    return chanTypePtr->setOptionProc;
}

Kel_DriverGetOptionProc *Kel_ChannelGetOptionProc(Kel_ChannelType *chanTypePtr) {
    return chanTypePtr->getOptionProc;
}

Kel_DriverWatchProc *Kel_ChannelWatchProc(Kel_ChannelType *chanTypePtr) {
    return chanTypePtr->watchProc;
}

Kel_DriverGetHandleProc *Kel_ChannelGetHandleProc(Kel_ChannelType *chanTypePtr) {
    return chanTypePtr->getHandleProc;
}

Kel_DriverFlushProc *Kel_ChannelFlushProc(Kel_ChannelType *chanTypePtr) {
    // Version 1 types have no flush or handler procedure. The fields are not read for them, since
    // the structure they supply may end earlier.
    return IsVersion2(chanTypePtr) ? chanTypePtr->flushProc : nullptr;
}

Kel_DriverHandlerProc *Kel_ChannelHandlerProc(Kel_ChannelType *chanTypePtr) {
    return IsVersion2(chanTypePtr) ? chanTypePtr->handlerProc : nullptr;
}

/* ---------------------------------------------------------------- standard channels */

void Kel_SetStdChannel(Kel_Channel channel, int type) {
    // Only the slot is changed here: no reference is counted for the new channel and none is
    // dropped for the old one. Callers that want the slot to hold the channel register it with a
    // NULL interpreter, as Kel_CreateChannel does.
    Kel_Channel *slotPtr = nullptr;
    int *initPtr = nullptr;
    if (StdSlot(kelio::ThreadData(), type, &slotPtr, &initPtr)) {
        *slotPtr = channel;
        *initPtr = 1;
    }
}

Kel_Channel Kel_GetStdChannel(int type) {
    Kel_Channel *slotPtr = nullptr;
    int *initPtr = nullptr;
    if (!StdSlot(kelio::ThreadData(), type, &slotPtr, &initPtr)) {
        return nullptr;
    }
    // The default is made once per thread. If it turns out NULL the slot is still marked
    // initialised, so it is not tried again, and the next channel created will fill it.
    if (!*initPtr) {
        /* Marked initialised only afterwards: the channel made here must not take the slot
         * over as a replacement of a closed standard channel. */
        Kel_Channel chan = KelpGetDefaultStdChannel(type);
        StdSlot(kelio::ThreadData(), type, &slotPtr, &initPtr);
        *slotPtr = chan;
        *initPtr = 1;
        if (chan != nullptr) {
            Kel_RegisterChannel(NULL, chan);
        }
    }
    return *slotPtr;
}

/* ---------------------------------------------------------------- close callbacks */

void Kel_CreateCloseHandler(Kel_Channel chan, Kel_CloseProc *proc, ClientData clientData) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    auto *cbPtr = reinterpret_cast<CloseCallback *>(Kel_Alloc(sizeof(CloseCallback)));
    cbPtr->proc = proc;
    cbPtr->clientData = clientData;
    // New callbacks go to the head of the list, so the latest one added comes first.
    cbPtr->nextPtr = statePtr->closeCbPtr;
    statePtr->closeCbPtr = cbPtr;
}

void Kel_DeleteCloseHandler(Kel_Channel chan, Kel_CloseProc *proc, ClientData clientData) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    for (CloseCallback **linkPtr = &statePtr->closeCbPtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        CloseCallback *cbPtr = *linkPtr;
        // Procedure and client data must both match. One registration is removed per call, the
        // most recent one if the same pair was added twice; an unknown pair is ignored.
        if (cbPtr->proc == proc && cbPtr->clientData == clientData) {
            *linkPtr = cbPtr->nextPtr;
            Kel_Free(reinterpret_cast<char *>(cbPtr));
            return;
        }
    }
}

/* ---------------------------------------------------------------- registration */

void Kel_RegisterChannel(Kel_Interp *interp, Kel_Channel chan) {
    // The table stores the bottom layer, which stays the same while layers are stacked and
    // unstacked above it. Any layer may be passed in.
    Channel *chanPtr = reinterpret_cast<Channel *>(chan)->state->bottomChanPtr;
    ChannelState *statePtr = chanPtr->state;
    if (statePtr->channelName == nullptr) {
        Kel_Panic("Kel_RegisterChannel: channel without name");
        return;
    }
    if (interp != nullptr) {
        Kel_HashTable *hTblPtr = GetChannelTable(interp);
        int isNew;
        Kel_HashEntry *hPtr = Kel_CreateHashEntry(hTblPtr, statePtr->channelName, &isNew);
        if (!isNew) {
            // Registering a channel again in the same interpreter does nothing, so each
            // interpreter holds at most one reference. A different channel under the same name is
            // a fatal error.
            if (Kel_GetHashValue(hPtr) == chanPtr) {
                return;
            }
            Kel_Panic("Kel_RegisterChannel: duplicate channel names");
            return;
        }
        Kel_SetHashValue(hPtr, chanPtr);
        ChannelTablesChanged();
    }
    // Reached once for each new table entry and on every call with a NULL interpreter. Those calls
    // are not remembered anywhere, so each needs its own matching release.
    statePtr->refCount++;
}

int Kel_UnregisterChannel(Kel_Interp *interp, Kel_Channel chan) {
    Channel *chanPtr = reinterpret_cast<Channel *>(chan)->state->bottomChanPtr;
    ChannelState *statePtr = chanPtr->state;
    if (interp != nullptr) {
        // Reads the table without making one. A channel that this interpreter has not registered
        // is passed over with KEL_OK, and its reference count stays as it is.
        auto *hTblPtr = static_cast<Kel_HashTable *>(Kel_GetAssocData(interp, "kelIO", NULL));
        if (hTblPtr == nullptr || statePtr->channelName == nullptr) {
            return KEL_OK;
        }
        Kel_HashEntry *hPtr = Kel_FindHashEntry(hTblPtr, statePtr->channelName);
        if (hPtr == nullptr || Kel_GetHashValue(hPtr) != chanPtr) {
            return KEL_OK;
        }
        // The entry is removed before the reference is dropped, so that scripts run by the close
        // can no longer find the channel by name.
        Kel_DeleteHashEntry(hPtr);
        ChannelTablesChanged();
        kelio::CleanupChannelScripts(interp, chanPtr);
    }
    // A failed close may yield some other nonzero code, so the result is reduced to KEL_OK or
    // KEL_ERROR.
    return DropReference(interp, chanPtr, true) == KEL_OK ? KEL_OK : KEL_ERROR;
}

namespace {

/* A standard channel's name: it stands for whichever channel fills the slot now. */
Kel_Channel StdChannelNamed(const char *chanName) {
    // Quick way out: names that do not begin with "s" need neither the thread data nor the
    // comparisons.
    if (chanName[0] != 's') {
        return nullptr;
    }
    IoThreadData *tsdPtr = kelio::ThreadData();
    if (strcmp(chanName, "stdin") == 0) {
        return tsdPtr->stdinChannel;
    }
    if (strcmp(chanName, "stdout") == 0) {
        return tsdPtr->stdoutChannel;
    }
    if (strcmp(chanName, "stderr") == 0) {
        return tsdPtr->stderrChannel;
    }
    return nullptr;
}

/* The channel of a name in an interpreter's table, or NULL with the error message. Whether
 * the name was a standard channel's comes back through stdPtr. */
Channel *LookUpChannel(Kel_Interp *interp, const char *chanName, bool *stdPtr) {
    Kel_HashTable *hTblPtr = GetChannelTable(interp);
    const char *name = chanName;
    Kel_Channel stdChan = StdChannelNamed(chanName);
    *stdPtr = stdChan != nullptr;
    if (stdChan != nullptr) {
        // The table is keyed by the channel's own name, so a standard name is translated first. If
        // a file channel has taken over the stdout slot, "stdout" is looked up under that file
        // channel's name. It is still found only if this interpreter has registered it.
        name = reinterpret_cast<Channel *>(stdChan)->state->channelName;
    }
    Kel_HashEntry *hPtr = Kel_FindHashEntry(hTblPtr, name);
    if (hPtr == nullptr) {
        // The message quotes the name the script used, not the translated one.
        Kel_AppendResult(interp, "can not find channel named \"", chanName, "\"", (char *)NULL);
        return nullptr;
    }
    return static_cast<Channel *>(Kel_GetHashValue(hPtr));
}

/* The "channel" value type: a channel name with the channel it was last found to be, in the
 * interpreter and at the table epoch it was found. */
struct ChannelNameRep {
    Kel_Interp *interp;
    unsigned long long epoch;
    Channel *chanPtr;
};

void FreeChannelNameRep(Kel_Obj *objPtr) {
    Kel_Free(static_cast<char *>(objPtr->internalRep.otherValuePtr));
    objPtr->typePtr = nullptr;
}

/* A copy is a plain name again. */
void DupChannelNameRep(Kel_Obj *, Kel_Obj *) {}

Kel_ObjType channelNameType = {
    "channel",
    FreeChannelNameRep,
    DupChannelNameRep,
    nullptr, /* the value keeps its string form */
    nullptr,
};

} // namespace

Kel_Channel Kel_GetChannel(Kel_Interp *interp, const char *chanName, int *modePtr) {
    bool isStd;
    Channel *chanPtr = LookUpChannel(interp, chanName, &isStd);
    if (chanPtr == nullptr) {
        return nullptr;
    }
    if (modePtr != nullptr) {
        *modePtr = chanPtr->state->flags & (KEL_READABLE | KEL_WRITABLE);
    }
    return reinterpret_cast<Kel_Channel>(chanPtr);
}

Kel_Channel kelio::GetChannelFromObj(Kel_Interp *interp, Kel_Obj *nameObjPtr, int *modePtr) {
    Channel *chanPtr;
    if (nameObjPtr->typePtr == &channelNameType) {
        auto *repPtr = static_cast<ChannelNameRep *>(nameObjPtr->internalRep.otherValuePtr);
        // The remembered pointer may be used only in the same interpreter and while no channel
        // table has changed since. Any registration or removal, in any interpreter, forces a new
        // lookup.
        if (repPtr->interp == interp &&
            repPtr->epoch == channelTableEpoch.load(std::memory_order_relaxed)) {
            chanPtr = repPtr->chanPtr;
            goto found;
        }
    }
    {
        bool isStd;
        const char *chanName = Kel_GetString(nameObjPtr);
        /* The table may be made now: the epoch is read after that. */
        chanPtr = LookUpChannel(interp, chanName, &isStd);
        if (chanPtr == nullptr) {
            return nullptr;
        }
        /* A standard name follows its slot, which no epoch covers; a value of another type
         * keeps its own form. */
        if (!isStd && (nameObjPtr->typePtr == nullptr || nameObjPtr->typePtr == &channelNameType)) {
            ChannelNameRep *repPtr;
            if (nameObjPtr->typePtr == &channelNameType) {
                repPtr = static_cast<ChannelNameRep *>(nameObjPtr->internalRep.otherValuePtr);
            } else {
                repPtr = reinterpret_cast<ChannelNameRep *>(Kel_Alloc(sizeof(ChannelNameRep)));
                nameObjPtr->internalRep.otherValuePtr = repPtr;
                nameObjPtr->typePtr = &channelNameType;
            }
            repPtr->interp = interp;
            repPtr->epoch = channelTableEpoch.load(std::memory_order_relaxed);
            repPtr->chanPtr = chanPtr;
        }
    }
found:
    if (modePtr != nullptr) {
        *modePtr = chanPtr->state->flags & (KEL_READABLE | KEL_WRITABLE);
    }
    return reinterpret_cast<Kel_Channel>(chanPtr);
}

int Kel_GetChannelNames(Kel_Interp *interp) { return Kel_GetChannelNamesEx(interp, NULL); }

// Appends the names to the interpreter's result. Standard channels appear, and are matched against
// the pattern, under their script names. Without a pattern all are listed.
int Kel_GetChannelNamesEx(Kel_Interp *interp, const char *pattern) {
    if (interp == nullptr) {
        return KEL_OK;
    }
    IoThreadData *tsdPtr = kelio::ThreadData();
    Kel_HashTable *hTblPtr = GetChannelTable(interp);
    Kel_Obj *resultPtr = Kel_GetObjResult(interp);
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(hTblPtr, &search); hPtr != nullptr;
         hPtr = Kel_NextHashEntry(&search)) {
        ChannelState *statePtr = static_cast<Channel *>(Kel_GetHashValue(hPtr))->state;
        const char *name = ScriptName(tsdPtr, statePtr);
        if (pattern != nullptr && !Kel_StringMatch(name, pattern)) {
            continue;
        }
        if (Kel_ListObjAppendElement(interp, resultPtr, Kel_NewStringObj(name, -1)) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

/* ---------------------------------------------------------------- thread start and end */

void KelInitIOSubsystem(void) { kelio::ThreadData(); }

namespace {

/* Writes what a channel still holds as the thread ends. Output that cannot be written (or a
 * background write that failed earlier) is reported on standard error, when that still
 * works, and makes the process's exit status a failure: it is not lost in silence. */
void FlushLeftOutput(const IoThreadData *tsdPtr, Kel_Channel chan, ChannelState *statePtr) {
    /* A channel already being closed (its output still draining) is left to that close: a
     * flush here would end it under the caller's feet. */
    if (!(statePtr->flags & KEL_WRITABLE) || (statePtr->flags & CHANNEL_CLOSED)) {
        return;
    }
    // An error from an earlier background write is remembered first, because the flush may consume
    // it. An error of the flush itself takes precedence.
    int errorCode = statePtr->unreportedError;
    if (Kel_Flush(chan) != KEL_OK) {
        errorCode = Kel_GetErrno();
    } else if (errorCode == 0) {
        // The flush can succeed and still leave an error recorded in the state, so that is looked
        // at once more.
        errorCode = statePtr->unreportedError;
    }
    if (errorCode == 0) {
        return;
    }
    statePtr->unreportedError = 0;
    KelNoteLostOutput();
    // The message goes through the C library's stderr rather than a channel, as the channels are
    // being taken down at this point.
    fprintf(stderr, "error flushing \"%s\": %s\n", ScriptName(tsdPtr, statePtr), Kel_ErrnoMsg(errorCode));
    fflush(stderr);
}

} // namespace

void KelFinalizeIOSubsystem(void) {
    // Looks the thread data up without creating it. A thread that never used channels has none,
    // and there is nothing to finish.
    auto *tsdPtr = static_cast<IoThreadData *>(KelThreadDataKeyGet(&dataKey));
    if (tsdPtr == nullptr) {
        return;
    }
    ChannelState *nextCSPtr;
    for (ChannelState *statePtr = tsdPtr->firstCSPtr; statePtr != nullptr; statePtr = nextCSPtr) {
        // The next state is fetched before the close, which may release the current one.
        nextCSPtr = statePtr->nextCSPtr;
        Channel *chanPtr = statePtr->topChanPtr;
        Kel_Channel chan = reinterpret_cast<Kel_Channel>(chanPtr);
        if (statePtr->flags & CHANNEL_DEAD) {
            continue;
        }
        // Blocking mode makes the following flush wait for the device, since no event loop will
        // run later to finish a background write.
        Kel_SetChannelOption(NULL, chan, "-blocking", "on");
        FlushLeftOutput(tsdPtr, chan, statePtr);
        if (IsStateOf(tsdPtr->stdinChannel, statePtr) || IsStateOf(tsdPtr->stdoutChannel, statePtr) ||
            IsStateOf(tsdPtr->stderrChannel, statePtr)) {
            // Takes back the reference held by the standard slot, so that a channel nobody else
            // uses reaches 0 and is closed properly.
            statePtr->refCount--;
        }
        if (statePtr->refCount <= 0) {
            Kel_Close(NULL, chan);
        } else {
            /* Interpreters still hold it: the driver goes, the records stay until then. */
            Kel_Flush(chan);
            kelio::CloseDriver(chanPtr, NULL);
            // The driver has closed its instance, so the pointer is cleared. CHANNEL_DEAD then
            // makes CheckChannelValid refuse the channel while interpreters still hold its record.
            chanPtr->instanceData = nullptr;
            statePtr->flags |= CHANNEL_DEAD;
        }
    }
    tsdPtr->stdinChannel = nullptr;
    tsdPtr->stdoutChannel = nullptr;
    tsdPtr->stderrChannel = nullptr;
}
