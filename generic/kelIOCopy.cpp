/* Copies between channels, to completion or step by step from the event loop with a
 * completion script, and the fcopy command in front of them. */
#include "kelIO.h"

#include <cerrno>

namespace {

// Declared ahead because the two functions refer to each other: the event procedure runs a step,
// and a step registers or removes the event procedure.
int CopyData(CopyState *csPtr, int mask);

// The handler for both channels. This procedure together with the copy record is the key by which
// the handler is found again, so creating and deleting must pass the same pair.
void CopyEventProc(ClientData clientData, int mask) {
    CopyData(static_cast<CopyState *>(clientData), mask);
}

// Builds the message while errno still holds the failure, so it has to be called before anything
// else can change errno. The value is returned without a reference: CopyData puts it into a list
// or the result, or frees it.
Kel_Obj *IoError(Kel_Interp *interp, const char *what, Channel *chanPtr) {
    Kel_Obj *errObj = Kel_NewObj();
    Kel_AppendStringsToObj(errObj, what, Kel_GetChannelName(reinterpret_cast<Kel_Channel>(chanPtr)),
                           "\": ", kelio::PosixError(interp), (char *)NULL);
    return errObj;
}

/* One step of a copy: in the background one buffer, or a wait for readiness; in the
 * foreground everything. mask is 0 for the first step, else the event's mask. */
int CopyData(CopyState *csPtr, int mask) {
    Kel_Interp *interp = csPtr->interp;
    Channel *inPtr = csPtr->readPtr;
    Channel *outPtr = csPtr->writePtr;
    ChannelState *inStatePtr = inPtr->state;
    ChannelState *outStatePtr = outPtr->state;
    Kel_Channel inChan = reinterpret_cast<Kel_Channel>(inPtr);
    Kel_Channel outChan = reinterpret_cast<Kel_Channel>(outPtr);
    Kel_Obj *errObj = nullptr;

    // toRead is -1 for a copy up to end of file, which the loop leaves by a break, or else the
    // amount still to move. A size of 0 skips the loop, so a background copy of nothing runs its
    // script before fcopy returns.
    while (csPtr->toRead != 0) {
        // An error kept in the channel's state from earlier work is reported before more data is
        // moved. It goes back into errno for the message and is cleared, so that it is reported
        // once.
        if (inStatePtr->unreportedError != 0) {
            Kel_SetErrno(inStatePtr->unreportedError);
            inStatePtr->unreportedError = 0;
            errObj = IoError(interp, "error reading \"", inPtr);
            break;
        }
        if (outStatePtr->unreportedError != 0) {
            Kel_SetErrno(outStatePtr->unreportedError);
            outStatePtr->unreportedError = 0;
            errObj = IoError(interp, "error writing \"", outPtr);
            break;
        }

        int size = csPtr->bufSize;
        // The last piece is cut to what is still wanted. With a buffer of 4096 and a size of 5000
        // the first round asks for 4096 and the second for 904.
        if (csPtr->toRead != -1 && csPtr->toRead < size) {
            size = csPtr->toRead;
        }
        size = kelio::ReadBytesTranslated(inStatePtr->topChanPtr, csPtr->buffer, size);
        if (size < 0) {
            errObj = IoError(interp, "error reading \"", inPtr);
            break;
        }
        // Zero bytes can mean the end of the input or nothing to read yet. The end leaves the loop
        // and finishes normally, even if fewer bytes than requested were copied.
        if (size == 0) {
            if (Kel_Eof(inChan)) {
                break;
            }
            /* Would block: wait until the input is readable. */
            if (!(mask & KEL_READABLE)) {
                // The mask is taken as the sign of which handler is in place: 0 for none yet,
                // writable for the one on the output. That one is removed before the readable one
                // is set, or it would keep firing while there is nothing to write.
                if (mask & KEL_WRITABLE) {
                    Kel_DeleteChannelHandler(outChan, CopyEventProc, csPtr);
                }
                Kel_CreateChannelHandler(inChan, KEL_READABLE, CopyEventProc, csPtr);
            }
            return KEL_OK;
        }

        size = kelio::WriteBytesTranslated(outStatePtr->topChanPtr, csPtr->buffer, size);
        if (size < 0) {
            errObj = IoError(interp, "error writing \"", outPtr);
            break;
        }
        if (csPtr->toRead != -1) {
            // Progress is counted by what the write returned, not by what was read. The -1 of an
            // unlimited copy must not be counted down, since it would lose its meaning.
            csPtr->toRead -= size;
        }
        csPtr->total += size;

        /* The output holds data it could not write yet: wait until it is writable. */
        if (outStatePtr->flags & BG_FLUSH_SCHEDULED) {
            if (!(mask & KEL_WRITABLE)) {
                // The mirror of the wait for input: the readable handler goes, so that no further
                // data is read and piled up behind output that is still waiting.
                if (mask & KEL_READABLE) {
                    Kel_DeleteChannelHandler(inChan, CopyEventProc, csPtr);
                }
                Kel_CreateChannelHandler(outChan, KEL_WRITABLE, CopyEventProc, csPtr);
            }
            return KEL_OK;
        }

        /* A background copy moves one buffer per event. */
        if (csPtr->cmdPtr != nullptr) {
            // The first step has no handler yet, so one is set on the output to bring on the next
            // step. On later steps the handler that caused this call stays and does the same,
            // whether it is the readable or the writable one.
            if (mask == 0) {
                Kel_CreateChannelHandler(outChan, KEL_WRITABLE, CopyEventProc, csPtr);
            }
            return KEL_OK;
        }
    }

    // Saved now because StopCopy frees the record, and the total is needed after that.
    int total = csPtr->total;
    int result = KEL_OK;
    if (csPtr->cmdPtr != nullptr) {
        // The script is copied because words are appended to it, which must not change the
        // caller's value. The copy also outlives the reference that StopCopy drops.
        Kel_Obj *cmdPtr = Kel_DuplicateObj(csPtr->cmdPtr);
        Kel_IncrRefCount(cmdPtr);
        // The copy is ended before the script runs, so the channels are no longer busy and have
        // their modes back. The script may then start another copy on them at once.
        kelio::StopCopy(csPtr);
        Kel_Preserve(interp);
        // The total is the first added word and an error message, if there is one, the second. The
        // script "done" is called as "done 8192" after success, and with the message as a further
        // word after a failure.
        Kel_ListObjAppendElement(interp, cmdPtr, Kel_NewIntObj(total));
        if (errObj != nullptr) {
            Kel_ListObjAppendElement(interp, cmdPtr, errObj);
        }
        if (Kel_EvalObjEx(interp, cmdPtr, KEL_EVAL_GLOBAL) != KEL_OK) {
            Kel_BackgroundError(interp);
            result = KEL_ERROR;
        }
        Kel_DecrRefCount(cmdPtr);
        Kel_Release(interp);
    } else {
        kelio::StopCopy(csPtr);
        if (interp != nullptr) {
            if (errObj != nullptr) {
                Kel_SetObjResult(interp, errObj);
            } else {
                Kel_SetObjResult(interp, Kel_NewIntObj(total));
            }
        } else if (errObj != nullptr) {
            // With no interpreter to take the message it still has a count of zero. Raising and
            // lowering the count is what frees it.
            Kel_IncrRefCount(errObj);
            Kel_DecrRefCount(errObj);
        }
        if (errObj != nullptr) {
            result = KEL_ERROR;
        }
    }
    return result;
}

} // namespace

namespace kelio {

void StopCopy(CopyState *csPtr) {
    if (csPtr == nullptr) {
        return;
    }
    Channel *inPtr = csPtr->readPtr;
    Channel *outPtr = csPtr->writePtr;
    ChannelState *inStatePtr = inPtr->state;
    ChannelState *outStatePtr = outPtr->state;

    /* Both channels get their own modes back. */
    int nonBlocking = csPtr->readFlags & CHANNEL_NONBLOCKING;
    // The mode is set again just when it differs from the saved one. No interpreter is passed, so
    // a failure here cannot overwrite the result of the copy.
    if (nonBlocking != (inStatePtr->flags & CHANNEL_NONBLOCKING)) {
        SetBlockMode(NULL, inPtr, nonBlocking ? KEL_MODE_NONBLOCKING : KEL_MODE_BLOCKING);
    }
    // When a channel is copied to itself, or both ends belong to one stack, the state is shared
    // and the block mode has been restored already.
    if (outStatePtr != inStatePtr) {
        nonBlocking = csPtr->writeFlags & CHANNEL_NONBLOCKING;
        if (nonBlocking != (outStatePtr->flags & CHANNEL_NONBLOCKING)) {
            SetBlockMode(NULL, outPtr, nonBlocking ? KEL_MODE_NONBLOCKING : KEL_MODE_BLOCKING);
        }
    }
    // Just the two buffering bits are taken from the saved flags. Putting the whole word back
    // would undo changes made to other flags during the copy, such as a background flush that has
    // been scheduled.
    outStatePtr->flags &= ~(CHANNEL_LINEBUFFERED | CHANNEL_UNBUFFERED);
    outStatePtr->flags |= csPtr->writeFlags & (CHANNEL_LINEBUFFERED | CHANNEL_UNBUFFERED);

    // A copy with a script may have its handler on either channel. Both are asked to delete it,
    // which does nothing where it is not found, and this must happen before the record they point
    // to is freed.
    if (csPtr->cmdPtr != nullptr) {
        Kel_DeleteChannelHandler(reinterpret_cast<Kel_Channel>(inPtr), CopyEventProc, csPtr);
        if (outPtr != inPtr) {
            Kel_DeleteChannelHandler(reinterpret_cast<Kel_Channel>(outPtr), CopyEventProc, csPtr);
        }
        Kel_DecrRefCount(csPtr->cmdPtr);
    }
    // The pointers in the states are what mark the channels as busy, so they are cleared before
    // the record goes.
    inStatePtr->csPtr = nullptr;
    outStatePtr->csPtr = nullptr;
    Kel_Free(reinterpret_cast<char *>(csPtr));
}

} // namespace kelio

int KelCopyChannel(Kel_Interp *interp, Kel_Channel inChan, Kel_Channel outChan, int toRead,
                   Kel_Obj *cmdPtr) {
    auto *inPtr = reinterpret_cast<Channel *>(inChan);
    auto *outPtr = reinterpret_cast<Channel *>(outChan);
    ChannelState *inStatePtr = inPtr->state;
    ChannelState *outStatePtr = outPtr->state;

    // A channel takes part in one copy at a time, as reader or writer, since its state has room
    // for one copy record. The message names the input if that is busy, else the output.
    if (inStatePtr->csPtr != nullptr || outStatePtr->csPtr != nullptr) {
        if (interp != nullptr) {
            Kel_AppendResult(interp, "channel \"",
                             Kel_GetChannelName(inStatePtr->csPtr != nullptr ? inChan : outChan),
                             "\" is busy", (char *)NULL);
        }
        return KEL_ERROR;
    }

    /* A background copy runs non-blocking, a foreground one blocking. */
    int readFlags = inStatePtr->flags;
    int writeFlags = outStatePtr->flags;
    int nonBlocking = cmdPtr != nullptr ? CHANNEL_NONBLOCKING : 0;
    int mode = nonBlocking ? KEL_MODE_NONBLOCKING : KEL_MODE_BLOCKING;
    bool inSwitched = false;
    // nonBlocking is either 0 or the flag bit itself, so it can be compared directly with the
    // masked flags.
    if (nonBlocking != (readFlags & CHANNEL_NONBLOCKING)) {
        if (kelio::SetBlockMode(interp, inPtr, mode) != KEL_OK) {
            return KEL_ERROR;
        }
        inSwitched = true;
    }
    if (outStatePtr != inStatePtr && nonBlocking != (writeFlags & CHANNEL_NONBLOCKING)) {
        if (kelio::SetBlockMode(interp, outPtr, mode) != KEL_OK) {
            // The input goes back to its former mode here by hand, because no copy record exists
            // yet from which StopCopy could restore it.
            if (inSwitched) {
                kelio::SetBlockMode(NULL, inPtr,
                                    nonBlocking ? KEL_MODE_BLOCKING : KEL_MODE_NONBLOCKING);
                return KEL_ERROR;
            }
            if (interp != nullptr) {
                Kel_ResetResult(interp);
            }
        }
    }

    /* The output passes each buffer on at once. */
    outStatePtr->flags = (outStatePtr->flags & ~CHANNEL_LINEBUFFERED) | CHANNEL_UNBUFFERED;

    // The record and its transfer buffer are one block of memory, freed together. The size is
    // fixed at this point, so a later change of the channel's buffer size does not affect a
    // running copy.
    int bufSize = inStatePtr->bufSize;
    auto *csPtr = reinterpret_cast<CopyState *>(
        Kel_Alloc(static_cast<unsigned int>(sizeof(CopyState) + bufSize)));
    csPtr->bufSize = bufSize;
    csPtr->readPtr = inPtr;
    csPtr->writePtr = outPtr;
    // These are the flags as read before the modes and the buffering were changed above, which is
    // what StopCopy needs to restore them.
    csPtr->readFlags = readFlags;
    csPtr->writeFlags = writeFlags;
    csPtr->toRead = toRead < 0 ? -1 : toRead;
    csPtr->total = 0;
    csPtr->interp = interp;
    csPtr->cmdPtr = cmdPtr;
    if (cmdPtr != nullptr) {
        Kel_IncrRefCount(cmdPtr);
    }
    inStatePtr->csPtr = csPtr;
    outStatePtr->csPtr = csPtr;
    // The first step runs at once with mask 0. The copy may finish inside it and free the record,
    // so nothing may use csPtr after this call.
    return CopyData(csPtr, 0);
}

int Kel_FcopyObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *switches[] = {"-size", "-command", NULL};
    enum { FcopySize, FcopyCommand };

    // Switches come with a value, so three, five or seven words are valid. That is what makes
    // objv[i + 1] in the loop below exist.
    if (objc < 3 || objc > 7 || objc == 4 || objc == 6) {
        Kel_WrongNumArgs(interp, 1, objv, "input output ?-size size? ?-command callback?");
        return KEL_ERROR;
    }
    int mode;
    const char *inName = Kel_GetString(objv[1]);
    Kel_Channel inChan = Kel_GetChannel(interp, inName, &mode);
    if (inChan == nullptr) {
        return KEL_ERROR;
    }
    if (!(mode & KEL_READABLE)) {
        Kel_AppendResult(interp, "channel \"", inName, "\" wasn't opened for reading", (char *)NULL);
        return KEL_ERROR;
    }
    const char *outName = Kel_GetString(objv[2]);
    Kel_Channel outChan = Kel_GetChannel(interp, outName, &mode);
    if (outChan == nullptr) {
        return KEL_ERROR;
    }
    if (!(mode & KEL_WRITABLE)) {
        Kel_AppendResult(interp, "channel \"", outName, "\" wasn't opened for writing", (char *)NULL);
        return KEL_ERROR;
    }

    int toRead = -1;
    Kel_Obj *cmdPtr = nullptr;
    // A switch given twice is accepted and the later value counts. A negative size is turned into
    // "up to end of file" by KelCopyChannel.
    for (int i = 3; i < objc; i += 2) {
        int index;
        if (Kel_GetIndexFromObj(interp, objv[i], switches, "switch", 0, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        if (index == FcopySize) {
            if (Kel_GetIntFromObj(interp, objv[i + 1], &toRead) != KEL_OK) {
                return KEL_ERROR;
            }
        } else {
            cmdPtr = objv[i + 1];
        }
    }
    // Without -command cmdPtr is still null, so the copy runs in the foreground and its total
    // becomes the result of the command.
    return KelCopyChannel(interp, inChan, outChan, toRead, cmdPtr);
}
