/* Channel events: handlers and the driver's watch mask, readiness carried up through the
 * layers of a stack, readable events by timer for buffered input, and the fileevent command. */
#include "kelIO.h"

namespace {

/* Readable events for input that is already buffered, delivered while it lasts. */
void ChannelTimerProc(ClientData clientData) {
    auto *chanPtr = static_cast<Channel *>(clientData);
    ChannelState *statePtr = chanPtr->state;
    if (!(statePtr->flags & CHANNEL_NEED_MORE_DATA) && (statePtr->interestMask & KEL_READABLE) &&
        statePtr->inQueueHead != nullptr && !IsBufferEmpty(statePtr->inQueueHead)) {
        /* The next event is queued first: the handlers may read it all, or nothing. */
        statePtr->timer = Kel_CreateTimerHandler(0, ChannelTimerProc, chanPtr);
        // Set for a channel that is non-blocking by its flag while its driver has no procedure to
        // switch modes. The flag marks the events made by this timer for the time of the
        // notification, and it is cleared straight afterwards.
        bool fakeEvent = (statePtr->flags & CHANNEL_NONBLOCKING) &&
                         Kel_ChannelBlockModeProc(chanPtr->typePtr) == nullptr;
        if (fakeEvent) {
            statePtr->flags |= CHANNEL_TIMER_FEV;
        }
        // A handler may close the channel, and the flag is still cleared in the state after the
        // call, so the state's memory has to be held until then.
        Kel_Preserve(statePtr);
        Kel_NotifyChannel(reinterpret_cast<Kel_Channel>(chanPtr), KEL_READABLE);
        statePtr->flags &= ~CHANNEL_TIMER_FEV;
        Kel_Release(statePtr);
    } else {
        // The timer is marked as gone before UpdateInterest is called, since that creates a new
        // one when the field is null. With the buffer used up, it hands the wait for readable
        // input back to the driver.
        statePtr->timer = nullptr;
        kelio::UpdateInterest(chanPtr);
    }
}

// The interest is gathered anew from the whole list, because a bit may be dropped just when no
// other handler wants it. If one of two readable handlers goes, the readable bit stays.
void RecomputeInterest(ChannelState *statePtr) {
    int mask = 0;
    for (ChannelHandler *chPtr = statePtr->chanHandlerPtr; chPtr != nullptr; chPtr = chPtr->nextPtr) {
        mask |= chPtr->mask;
    }
    statePtr->interestMask = mask;
}

/* ---------------------------------------------------------------- fileevent scripts */

void DeleteScriptRecord(Kel_Interp *interp, Channel *chanPtr, int mask) {
    ChannelState *statePtr = chanPtr->state;
    for (EventScriptRecord **linkPtr = &statePtr->scriptRecordPtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        EventScriptRecord *esPtr = *linkPtr;
        // A channel holds at most one record for a pair of interpreter and event, since
        // CreateScriptRecord replaces a matching one. The search can therefore stop after the
        // first hit.
        if (esPtr->interp == interp && esPtr->mask == mask) {
            *linkPtr = esPtr->nextPtr;
            // The handler carries the record as its client data and is matched by it, so it is
            // removed before the record is freed.
            Kel_DeleteChannelHandler(reinterpret_cast<Kel_Channel>(chanPtr),
                                     KelChannelEventScriptInvoker, esPtr);
            Kel_DecrRefCount(esPtr->scriptPtr);
            Kel_Free(reinterpret_cast<char *>(esPtr));
            return;
        }
    }
}

void CreateScriptRecord(Kel_Interp *interp, Channel *chanPtr, int mask, Kel_Obj *scriptPtr) {
    ChannelState *statePtr = chanPtr->state;
    // The new script's reference is taken before an old one is dropped. If the same value is set
    // again, dropping first could free it while it is about to be stored.
    Kel_IncrRefCount(scriptPtr);
    for (EventScriptRecord *esPtr = statePtr->scriptRecordPtr; esPtr != nullptr;
         esPtr = esPtr->nextPtr) {
        if (esPtr->interp == interp && esPtr->mask == mask) {
            Kel_DecrRefCount(esPtr->scriptPtr);
            // Replacing the script leaves the record and its channel handler as they are, so there
            // is no need to register anything again.
            esPtr->scriptPtr = scriptPtr;
            return;
        }
    }
    auto *esPtr = reinterpret_cast<EventScriptRecord *>(Kel_Alloc(sizeof(EventScriptRecord)));
    esPtr->chanPtr = chanPtr;
    esPtr->interp = interp;
    esPtr->mask = mask;
    esPtr->scriptPtr = scriptPtr;
    esPtr->nextPtr = statePtr->scriptRecordPtr;
    statePtr->scriptRecordPtr = esPtr;
    Kel_CreateChannelHandler(reinterpret_cast<Kel_Channel>(chanPtr), mask,
                             KelChannelEventScriptInvoker, esPtr);
}

} // namespace

/* ---------------------------------------------------------------- helpers of the channel files */

namespace kelio {

void UpdateInterest(Channel *chanPtr) {
    ChannelState *statePtr = chanPtr->state;
    // A channel without a driver type, or one marked dead, has nothing left to watch, and its
    // driver must not be called.
    if (chanPtr->typePtr == nullptr || (statePtr->flags & CHANNEL_DEAD)) {
        return;
    }
    int mask = statePtr->interestMask;
    // A pending background flush needs writable events even if no handler asks for them. The bit
    // is added to the local mask and not to interestMask, so it goes away by itself once the flush
    // is done.
    if (statePtr->flags & BG_FLUSH_SCHEDULED) {
        mask |= KEL_WRITABLE;
    }
    /* Buffered input is announced by a timer, not by the driver, unless a line read waits
     * for more of it. */
    if ((mask & KEL_READABLE) && !(statePtr->flags & CHANNEL_NEED_MORE_DATA) &&
        statePtr->inQueueHead != nullptr && !IsBufferEmpty(statePtr->inQueueHead)) {
        mask &= ~KEL_READABLE;
        // One timer per channel state is enough. It queues its own successor while data lasts, so
        // a second would announce the same input twice.
        if (statePtr->timer == nullptr) {
            statePtr->timer = Kel_CreateTimerHandler(0, ChannelTimerProc, chanPtr);
        }
    }
    if (chanPtr->typePtr->watchProc != nullptr) {
        // The driver gets the complete mask on each update, including 0 when nothing is wanted any
        // more, so that an earlier request does not stay in force.
        chanPtr->typePtr->watchProc(chanPtr->instanceData, mask);
    }
}

// Removes the scripts of one interpreter and leaves those of others on the same channel. After a
// removal linkPtr stays where it is, since the link it points to already holds the next record. It
// moves on just past records that are kept.
void CleanupChannelScripts(Kel_Interp *interp, Channel *chanPtr) {
    ChannelState *statePtr = chanPtr->state;
    EventScriptRecord **linkPtr = &statePtr->scriptRecordPtr;
    while (*linkPtr != nullptr) {
        EventScriptRecord *esPtr = *linkPtr;
        if (esPtr->interp == interp) {
            *linkPtr = esPtr->nextPtr;
            // The channel comes from the record because handlers are matched by the exact channel
            // they were created with, which in a stack may be another layer than the one passed
            // in.
            Kel_DeleteChannelHandler(reinterpret_cast<Kel_Channel>(esPtr->chanPtr),
                                     KelChannelEventScriptInvoker, esPtr);
            Kel_DecrRefCount(esPtr->scriptPtr);
            Kel_Free(reinterpret_cast<char *>(esPtr));
        } else {
            linkPtr = &esPtr->nextPtr;
        }
    }
}

// Frees both lists directly, without working out the interest again or calling the driver. The
// heads are cleared first, so the state does not point at memory being freed.
void FreeChannelHandlers(ChannelState *statePtr) {
    ChannelHandler *chPtr = statePtr->chanHandlerPtr;
    statePtr->chanHandlerPtr = nullptr;
    while (chPtr != nullptr) {
        ChannelHandler *nextPtr = chPtr->nextPtr;
        Kel_Free(reinterpret_cast<char *>(chPtr));
        chPtr = nextPtr;
    }
    EventScriptRecord *esPtr = statePtr->scriptRecordPtr;
    statePtr->scriptRecordPtr = nullptr;
    while (esPtr != nullptr) {
        EventScriptRecord *nextPtr = esPtr->nextPtr;
        Kel_DecrRefCount(esPtr->scriptPtr);
        Kel_Free(reinterpret_cast<char *>(esPtr));
        esPtr = nextPtr;
    }
}

} // namespace kelio

/* ---------------------------------------------------------------- channel handlers */

void Kel_CreateChannelHandler(Kel_Channel chan, int mask, Kel_ChannelProc *proc,
                              ClientData clientData) {
    // Channel, procedure and client data together identify a handler. A second call with the same
    // three replaces the mask and adds nothing, so changing from readable to writable does not
    // leave the old interest behind.
    auto *chanPtr = reinterpret_cast<Channel *>(chan);
    ChannelState *statePtr = chanPtr->state;
    ChannelHandler *chPtr = statePtr->chanHandlerPtr;
    while (chPtr != nullptr &&
           !(chPtr->chanPtr == chanPtr && chPtr->proc == proc && chPtr->clientData == clientData)) {
        chPtr = chPtr->nextPtr;
    }
    if (chPtr == nullptr) {
        chPtr = reinterpret_cast<ChannelHandler *>(Kel_Alloc(sizeof(ChannelHandler)));
        chPtr->chanPtr = chanPtr;
        chPtr->proc = proc;
        chPtr->clientData = clientData;
        // New handlers go to the front and so are called first. One added by a handler during a
        // notification is not reached in that pass, since the loop is already beyond the head.
        chPtr->nextPtr = statePtr->chanHandlerPtr;
        statePtr->chanHandlerPtr = chPtr;
    }
    chPtr->mask = mask;
    RecomputeInterest(statePtr);
    // The handlers of all layers share one list in the state, so the watch mask is set through the
    // top channel, whichever layer was named.
    kelio::UpdateInterest(statePtr->topChanPtr);
}

void Kel_DeleteChannelHandler(Kel_Channel chan, Kel_ChannelProc *proc, ClientData clientData) {
    auto *chanPtr = reinterpret_cast<Channel *>(chan);
    ChannelState *statePtr = chanPtr->state;
    ChannelHandler **linkPtr = &statePtr->chanHandlerPtr;
    while (*linkPtr != nullptr && !((*linkPtr)->chanPtr == chanPtr && (*linkPtr)->proc == proc &&
                                    (*linkPtr)->clientData == clientData)) {
        linkPtr = &(*linkPtr)->nextPtr;
    }
    ChannelHandler *chPtr = *linkPtr;
    if (chPtr == nullptr) {
        return;
    }
    /* A loop that was to call this handler next moves on to the one after it. */
    for (NextChannelHandler *nhPtr = kelio::ThreadData()->nestedHandlerPtr; nhPtr != nullptr;
         nhPtr = nhPtr->nestedHandlerPtr) {
        // With handlers A, B and C, where A is running and deletes B, the loop's next pointer is
        // moved from B to C before B is freed. Outer loops are corrected too, since a handler may
        // itself have started a further notification.
        if (nhPtr->nextHandlerPtr == chPtr) {
            nhPtr->nextHandlerPtr = chPtr->nextPtr;
        }
    }
    *linkPtr = chPtr->nextPtr;
    Kel_Free(reinterpret_cast<char *>(chPtr));
    RecomputeInterest(statePtr);
    kelio::UpdateInterest(statePtr->topChanPtr);
}

void Kel_NotifyChannel(Kel_Channel channel, int mask) {
    auto *chanPtr = reinterpret_cast<Channel *>(channel);
    ChannelState *statePtr = chanPtr->state;

    /* Each layer above may change what is passed on. */
    while (mask != 0 && chanPtr->upChanPtr != nullptr) {
        Channel *upChanPtr = chanPtr->upChanPtr;
        // A layer of another version, or one without a handler procedure, is passed by and leaves
        // the mask as it is. A layer that returns 0 has used up the event, which ends the climb
        // and the notification.
        if (upChanPtr->typePtr != nullptr &&
            Kel_ChannelVersion(upChanPtr->typePtr) == KEL_CHANNEL_VERSION_2 &&
            upChanPtr->typePtr->handlerProc != nullptr) {
            mask = upChanPtr->typePtr->handlerProc(upChanPtr->instanceData, mask);
        }
        chanPtr = upChanPtr;
    }
    if (mask == 0) {
        return;
    }

    // Handlers may close the channel while it is being notified. Holding both the channel and its
    // state keeps them readable until the end of this function.
    Kel_Preserve(chanPtr);
    Kel_Preserve(statePtr);

    // The writable event is spent on the waiting output and its bit removed, so the handlers do
    // not see it this time. Those waiting to write get their turn from a later event.
    if ((statePtr->flags & BG_FLUSH_SCHEDULED) && (mask & KEL_WRITABLE)) {
        kelio::FlushChannel(NULL, chanPtr, 1);
        mask &= ~KEL_WRITABLE;
    }

    IoThreadData *tsdPtr = kelio::ThreadData();
    NextChannelHandler nh;
    // This loop's position is put on the thread's chain so that Kel_DeleteChannelHandler can find
    // and correct it. The entry lives on the stack, so the function must not return before taking
    // it off again.
    nh.nextHandlerPtr = nullptr;
    nh.nestedHandlerPtr = tsdPtr->nestedHandlerPtr;
    tsdPtr->nestedHandlerPtr = &nh;

    ChannelHandler *chPtr = mask != 0 ? statePtr->chanHandlerPtr : nullptr;
    while (chPtr != nullptr) {
        if (chPtr->mask & mask) {
            // The next handler is noted before the call and read back after it, as the called one
            // may delete itself or its neighbour. chPtr must not be used in between. The procedure
            // receives the whole mask, not just the bits it asked for.
            nh.nextHandlerPtr = chPtr->nextPtr;
            chPtr->proc(chPtr->clientData, mask);
            chPtr = nh.nextHandlerPtr;
        } else {
            chPtr = chPtr->nextPtr;
        }
    }

    // A handler may have closed the channel, which then has no type. Otherwise the watch is set
    // anew, because reading, writing or flushing may have changed what there is to wait for.
    if (chanPtr->typePtr != nullptr) {
        kelio::UpdateInterest(chanPtr);
    }

    tsdPtr = kelio::ThreadData();
    // The enclosing loop becomes the innermost again, which takes the entry on this stack frame
    // off the chain before the frame ends.
    tsdPtr->nestedHandlerPtr = nh.nestedHandlerPtr;
    Kel_Release(statePtr);
    Kel_Release(chanPtr);
}

/* ---------------------------------------------------------------- fileevent */

void KelChannelEventScriptInvoker(ClientData clientData, int mask) {
    (void)mask;
    // The fields are copied out first because the record may be freed while the script runs. From
    // the evaluation on, just these copies are used.
    auto *esPtr = static_cast<EventScriptRecord *>(clientData);
    Channel *chanPtr = esPtr->chanPtr;
    Kel_Interp *interp = esPtr->interp;
    int recordMask = esPtr->mask;
    Kel_Obj *scriptPtr = esPtr->scriptPtr;

    /* The script may replace or delete its own record, or close the channel. */
    Kel_Preserve(interp);
    Kel_Preserve(chanPtr);
    // The record's own reference disappears if the script replaces or deletes it, so the running
    // script needs one of its own.
    Kel_IncrRefCount(scriptPtr);
    int result = Kel_EvalObjEx(interp, scriptPtr, KEL_EVAL_GLOBAL);
    Kel_DecrRefCount(scriptPtr);
    // A script that fails is removed, so that it does not fail again on the next event. The record
    // is searched for by interpreter and event and not through esPtr, which may be gone, and is
    // left alone if the channel has been closed.
    if (result == KEL_ERROR) {
        if (chanPtr->typePtr != nullptr) {
            DeleteScriptRecord(interp, chanPtr, recordMask);
        }
        Kel_BackgroundError(interp);
    }
    Kel_Release(chanPtr);
    Kel_Release(interp);
}

int Kel_FileEventObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *modeOptions[] = {"readable", "writable", NULL};
    // Positions match the names above: "writable" has index 1 and picks KEL_WRITABLE.
    static const int maskArray[] = {KEL_READABLE, KEL_WRITABLE};

    if (objc != 3 && objc != 4) {
        Kel_WrongNumArgs(interp, 1, objv, "channelId event ?script?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[2], modeOptions, "event name", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    int mask = maskArray[index];
    Kel_Channel chan = Kel_GetChannel(interp, Kel_GetString(objv[1]), NULL);
    if (chan == nullptr) {
        return KEL_ERROR;
    }
    auto *chanPtr = reinterpret_cast<Channel *>(chan);
    ChannelState *statePtr = chanPtr->state;
    // The state's flags carry the open modes in the same bits as the event masks, so one test
    // tells whether the event can occur on this channel.
    if ((statePtr->flags & mask) == 0) {
        Kel_AppendResult(interp, "channel is ",
                         mask == KEL_READABLE ? "not readable" : "not writable", (char *)NULL);
        return KEL_ERROR;
    }

    // Without a script argument the command is a query for this interpreter's own script. If there
    // is none the result is left untouched, and that is not an error.
    if (objc == 3) {
        for (EventScriptRecord *esPtr = statePtr->scriptRecordPtr; esPtr != nullptr;
             esPtr = esPtr->nextPtr) {
            if (esPtr->interp == interp && esPtr->mask == mask) {
                Kel_SetObjResult(interp, esPtr->scriptPtr);
                break;
            }
        }
        return KEL_OK;
    }

    // An empty script means removal, and removing one that does not exist also succeeds. An empty
    // script is therefore not stored.
    if (*Kel_GetString(objv[3]) == '\0') {
        DeleteScriptRecord(interp, chanPtr, mask);
        return KEL_OK;
    }
    CreateScriptRecord(interp, chanPtr, mask, objv[3]);
    return KEL_OK;
}
