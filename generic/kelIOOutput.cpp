/* Channel output: buffering with line-end translation and encoding, synchronous and
 * background flushing, and closing of channels with every layer of their stack. */
#include "kelIO.h"

#include <cerrno>
#include <cstring>

static_assert(EAGAIN == 11 && EINTR == 4 && EACCES == 13 && EBUSY == 16 && EINVAL == 22,
              "errno values of the channel system match the runtime's numbering");

namespace {

/* Translates line ends of S source bytes into a window of D bytes. With crlf a newline at
 * the end of the window may put its "\n" one byte beyond it; the caller carries it over.
 * Returns whether a newline was seen; the counts come back through the pointers. */
int TranslateOutputEol(ChannelState *statePtr, char *dst, const char *src, int *dstLenPtr,
                       int *srcLenPtr) {
    int srcLen = *srcLenPtr;
    int dstLen = *dstLenPtr;
    int newlineFound = 0;
    switch (statePtr->outputTranslation) {
    case KEL_TRANSLATE_LF:
    case KEL_TRANSLATE_CR: {
        int n = srcLen < dstLen ? srcLen : dstLen;
        for (int i = 0; i < n; i++) {
            char c = src[i];
            if (c == '\n') {
                newlineFound = 1;
                if (statePtr->outputTranslation == KEL_TRANSLATE_CR) {
                    c = '\r';
                }
            }
            dst[i] = c;
        }
        *srcLenPtr = n;
        *dstLenPtr = n;
        break;
    }
    case KEL_TRANSLATE_CRLF: {
        /* Each source byte takes one byte of the window and each newline one more, as long
         * as the window allows; the last pair may end one byte beyond it. */
        char *dstStart = dst;
        char *dstMax = dst + dstLen;
        char *dstEnd = dst + (srcLen < dstLen ? srcLen : dstLen);
        const char *srcStart = src;
        while (dst < dstEnd) {
            if (*src == '\n') {
                newlineFound = 1;
                *dst++ = '\r';
                if (dstEnd < dstMax) {
                    dstEnd++;
                }
            }
            *dst++ = *src++;
        }
        *srcLenPtr = (int)(src - srcStart);
        *dstLenPtr = (int)(dst - dstStart);
        break;
    }
    default:
        break;
    }
    return newlineFound;
}

/* Marks the buffer ready when it is full, or at a newline in line mode, or always without
 * buffering, and flushes a ready buffer. 0, or -1 with errno set. */
int CheckFlush(Channel *chanPtr, ChannelBuffer *bufPtr, int newlineFlag) {
    ChannelState *statePtr = chanPtr->state;
    if (!(statePtr->flags & BUFFER_READY)) {
        if (IsBufferFull(bufPtr)) {
            statePtr->flags |= BUFFER_READY;
        } else if ((statePtr->flags & CHANNEL_LINEBUFFERED) && newlineFlag) {
            statePtr->flags |= BUFFER_READY;
        } else if (statePtr->flags & CHANNEL_UNBUFFERED) {
            statePtr->flags |= BUFFER_READY;
        }
    }
    if (statePtr->flags & BUFFER_READY) {
        if (kelio::FlushChannel(NULL, chanPtr, 0) != 0) {
            return -1;
        }
    }
    return 0;
}

ChannelBuffer *CurrentOutputBuffer(ChannelState *statePtr) {
    if (statePtr->curOutPtr == nullptr) {
        statePtr->curOutPtr = kelio::AllocChannelBuffer(statePtr->bufSize);
    }
    return statePtr->curOutPtr;
}

/* Bytes of a binary channel: line-end translation, no encoding. The number of bytes
 * placed in buffers, or -1. */
int WriteBytes(Channel *chanPtr, const char *src, int srcLen) {
    ChannelState *statePtr = chanPtr->state;
    int total = 0;
    int carriedLF = 0;
    while (srcLen + carriedLF > 0) {
        ChannelBuffer *bufPtr = CurrentOutputBuffer(statePtr);
        char *dst = bufPtr->buf + bufPtr->nextAdded;
        int dstMax = SpaceLeft(bufPtr);
        int dstLen = dstMax;
        int sawLF = 0;
        if (carriedLF) {
            *dst++ = '\n';
            dstLen--;
            sawLF = 1;
        }
        int toWrite = srcLen < dstLen ? srcLen : dstLen;
        sawLF |= TranslateOutputEol(statePtr, dst, src, &dstLen, &toWrite);
        dstLen += carriedLF;
        carriedLF = 0;
        if (dstLen > dstMax) {
            /* The "\n" of a pair that ended beyond the buffer starts the next one. */
            carriedLF = 1;
            dstLen = dstMax;
        }
        bufPtr->nextAdded += dstLen;
        if (CheckFlush(chanPtr, bufPtr, sawLF) != 0) {
            return -1;
        }
        total += dstLen;
        src += toWrite;
        srcLen -= toWrite;
    }
    return total;
}

/* UTF-8 text of a channel with an encoding: translated for line ends into the output
 * stage, one buffer size at a time, then converted into the output buffers. Conversion may
 * run into the reserve behind a buffer; the excess starts the next buffer. The number of
 * encoded bytes, or -1. */
int WriteEncodedChars(Channel *chanPtr, const char *src, int srcLen) {
    ChannelState *statePtr = chanPtr->state;
    Kel_Encoding encoding = statePtr->encoding;
    if (statePtr->outputStage == nullptr) {
        statePtr->outputStage = Kel_Alloc(static_cast<unsigned int>(statePtr->bufSize + 2));
    }
    int total = 0;
    int carriedLF = 0;
    char saved[BUFFER_PADDING];
    int savedLen = 0;
    bool consumedSomething = true;
    /* Each call is one conversion unit: it starts with the state's flags and ends with
     * KEL_ENCODING_END on its last stage. */
    int callFlags = statePtr->outputEncodingFlags;
    while (consumedSomething && srcLen + carriedLF > 0) {
        consumedSomething = false;
        char *stage = statePtr->outputStage;
        int stageMax = statePtr->bufSize;
        int stageLen = stageMax;
        int sawLF = 0;
        char *stageWrite = stage;
        if (carriedLF) {
            *stageWrite++ = '\n';
            stageLen--;
            sawLF = 1;
        }
        int toWrite = srcLen < stageLen ? srcLen : stageLen;
        sawLF |= TranslateOutputEol(statePtr, stageWrite, src, &stageLen, &toWrite);
        stageLen += carriedLF;
        carriedLF = 0;
        if (stageLen > stageMax) {
            carriedLF = 1;
            stageLen = stageMax;
        }
        src += toWrite;
        srcLen -= toWrite;

        bool lastStage = srcLen == 0 && !carriedLF;

        while (stageLen + savedLen > 0) {
            ChannelBuffer *bufPtr = CurrentOutputBuffer(statePtr);
            char *dst = bufPtr->buf + bufPtr->nextAdded;
            int dstLen = SpaceLeft(bufPtr);
            if (savedLen > 0) {
                /* Bytes that ran beyond the previous buffer start this one. */
                int n = savedLen < dstLen ? savedLen : dstLen;
                memcpy(dst, saved, (size_t)n);
                memmove(saved, saved + n, (size_t)(savedLen - n));
                savedLen -= n;
                bufPtr->nextAdded += n;
                dst += n;
                dstLen -= n;
                total += n;
                if (savedLen > 0 || dstLen == 0 || stageLen == 0) {
                    if (CheckFlush(chanPtr, bufPtr, sawLF) != 0) {
                        return -1;
                    }
                    consumedSomething = true;
                    continue;
                }
            }
            int flags = callFlags | (lastStage ? KEL_ENCODING_END : 0);
            int stageRead = 0;
            int dstWrote = 0;
            Kel_UtfToExternal(NULL, encoding, stage, stageLen, flags,
                              &statePtr->outputEncodingState, dst, dstLen + BUFFER_PADDING,
                              &stageRead, &dstWrote, NULL);
            callFlags &= ~KEL_ENCODING_START;
            if (stageRead == 0 && dstWrote == 0) {
                /* A character cut at the end of the stage: give its bytes back to the
                 * source so that the next stage starts with them. */
                if (!carriedLF) {
                    src -= stageLen;
                    srcLen += stageLen;
                }
                stageLen = 0;
                if (CheckFlush(chanPtr, bufPtr, sawLF) != 0) {
                    return -1;
                }
                break;
            }
            bufPtr->nextAdded += dstWrote;
            if (bufPtr->nextAdded > bufPtr->bufLength) {
                savedLen = bufPtr->nextAdded - bufPtr->bufLength;
                memcpy(saved, bufPtr->buf + bufPtr->bufLength, (size_t)savedLen);
                bufPtr->nextAdded = bufPtr->bufLength;
                dstWrote -= savedLen;
            }
            if (CheckFlush(chanPtr, bufPtr, sawLF) != 0) {
                return -1;
            }
            total += dstWrote;
            stage += stageRead;
            stageLen -= stageRead;
            sawLF = 0;
            consumedSomething = true;
        }
    }
    return total;
}

/* Frees the records of a state whose last layer has been closed. */
void FreeState(ChannelState *statePtr) {
    if (statePtr->channelName != nullptr) {
        Kel_Free(statePtr->channelName);
        statePtr->channelName = nullptr;
    }
    Kel_FreeEncoding(statePtr->encoding);
    statePtr->encoding = nullptr;
    if (statePtr->outputStage != nullptr) {
        Kel_Free(statePtr->outputStage);
        statePtr->outputStage = nullptr;
    }
}

/* Finishes the close of a layer whose output has drained: frees its buffers, writes the
 * output EOF character, closes the driver, and continues with the layer below. Returns an
 * errno value, 0 on success. */
int CloseChannelState(Kel_Interp *interp, Channel *chanPtr, int errorCode) {
    IoThreadData *tsdPtr = kelio::ThreadData();
    ChannelState *statePtr = chanPtr->state;

    kelio::DiscardInputQueued(statePtr, 1);
    if (statePtr->curOutPtr != nullptr) {
        Kel_Free(reinterpret_cast<char *>(statePtr->curOutPtr));
        statePtr->curOutPtr = nullptr;
    }
    if (statePtr->outQueueHead != nullptr) {
        Kel_Panic("KelFlush, closed channel: queued output left");
    }

    /* The output EOF character ends the data once, through the top layer. */
    if (statePtr->outEofChar != 0 && (statePtr->flags & KEL_WRITABLE)) {
        char c = (char)statePtr->outEofChar;
        int dummy;
        chanPtr->typePtr->outputProc(chanPtr->instanceData, &c, 1, &dummy);
        statePtr->outEofChar = 0;
    }

    ChannelState **linkPtr = &tsdPtr->firstCSPtr;
    while (*linkPtr != nullptr && *linkPtr != statePtr) {
        linkPtr = &(*linkPtr)->nextCSPtr;
    }
    if (*linkPtr == nullptr) {
        Kel_Panic("FlushChannel: damaged channel list");
    }
    *linkPtr = statePtr->nextCSPtr;

    int result = kelio::CloseDriver(chanPtr, interp);
    if (chanPtr == statePtr->bottomChanPtr) {
        FreeState(statePtr);
    }

    if (statePtr->unreportedError != 0) {
        errorCode = statePtr->unreportedError;
        statePtr->unreportedError = 0;
        Kel_SetErrno(errorCode);
    }
    if (errorCode == 0) {
        errorCode = result;
        if (errorCode != 0) {
            Kel_SetErrno(errorCode);
        }
    }

    if (statePtr->timer != nullptr) {
        Kel_DeleteTimerHandler(statePtr->timer);
        statePtr->timer = nullptr;
    }

    Channel *downChanPtr = chanPtr->downChanPtr;
    if (downChanPtr != nullptr) {
        statePtr->nextCSPtr = tsdPtr->firstCSPtr;
        tsdPtr->firstCSPtr = statePtr;
        statePtr->topChanPtr = downChanPtr;
        downChanPtr->upChanPtr = nullptr;
        chanPtr->typePtr = nullptr;
        Kel_EventuallyFree(chanPtr, KEL_DYNAMIC);
        return Kel_Close(interp, reinterpret_cast<Kel_Channel>(downChanPtr));
    }
    chanPtr->typePtr = nullptr;
    Kel_EventuallyFree(statePtr, KEL_DYNAMIC);
    Kel_EventuallyFree(chanPtr, KEL_DYNAMIC);
    return errorCode;
}

/* A channel whose driver went away at thread exit: its records are freed without the
 * driver, and it leaves the thread's list if it is still there. */
int CloseDeadChannel(Channel *chanPtr) {
    IoThreadData *tsdPtr = kelio::ThreadData();
    ChannelState *statePtr = chanPtr->state;
    kelio::DiscardInputQueued(statePtr, 1);
    if (statePtr->curOutPtr != nullptr) {
        Kel_Free(reinterpret_cast<char *>(statePtr->curOutPtr));
        statePtr->curOutPtr = nullptr;
    }
    kelio::DiscardOutputQueued(statePtr);
    for (ChannelState **linkPtr = &tsdPtr->firstCSPtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextCSPtr) {
        if (*linkPtr == statePtr) {
            *linkPtr = statePtr->nextCSPtr;
            break;
        }
    }
    if (statePtr->timer != nullptr) {
        Kel_DeleteTimerHandler(statePtr->timer);
        statePtr->timer = nullptr;
    }
    FreeState(statePtr);
    for (Channel *layerPtr = statePtr->topChanPtr; layerPtr != nullptr;) {
        Channel *downPtr = layerPtr->downChanPtr;
        layerPtr->typePtr = nullptr;
        Kel_EventuallyFree(layerPtr, KEL_DYNAMIC);
        layerPtr = downPtr;
    }
    Kel_EventuallyFree(statePtr, KEL_DYNAMIC);
    Kel_SetErrno(EINVAL);
    return KEL_ERROR;
}

} // namespace

/* ---------------------------------------------------------------- helpers of the channel files */

namespace kelio {

int WriteBytesTranslated(Channel *chanPtr, const char *src, int srcLen) {
    ChannelState *statePtr = chanPtr->state;
    int totalDestCopied = 0;
    int carriedLF = 0; /* the "\n" of a crlf pair whose "\r" ended the previous buffer */
    while (srcLen > 0 || carriedLF) {
        ChannelBuffer *bufPtr = CurrentOutputBuffer(statePtr);
        char *destPtr = bufPtr->buf + bufPtr->nextAdded;
        int destCopied = SpaceLeft(bufPtr);
        int srcCopied = 0;
        bool foundNewline = false;
        switch (statePtr->outputTranslation) {
        case KEL_TRANSLATE_LF:
        case KEL_TRANSLATE_CR:
            if (destCopied > srcLen) {
                destCopied = srcLen;
            }
            for (int i = 0; i < destCopied; i++) {
                char c = src[i];
                if (c == '\n') {
                    foundNewline = true;
                    if (statePtr->outputTranslation == KEL_TRANSLATE_CR) {
                        c = '\r';
                    }
                }
                destPtr[i] = c;
            }
            srcCopied = destCopied;
            break;
        case KEL_TRANSLATE_CRLF: {
            int room = destCopied;
            int d = 0;
            if (carriedLF && d < room) {
                destPtr[d++] = '\n';
                carriedLF = 0;
                foundNewline = true;
            }
            while (d < room && srcCopied < srcLen) {
                char c = src[srcCopied++];
                if (c == '\n') {
                    foundNewline = true;
                    destPtr[d++] = '\r';
                    if (d < room) {
                        destPtr[d++] = '\n';
                    } else {
                        carriedLF = 1;
                    }
                } else {
                    destPtr[d++] = c;
                }
            }
            destCopied = d;
            break;
        }
        case KEL_TRANSLATE_AUTO:
            Kel_Panic("Kel_Write: AUTO output translation mode not supported");
            break;
        default:
            Kel_Panic("Kel_Write: unknown output translation mode");
            break;
        }
        bufPtr->nextAdded += destCopied;
        if (!(statePtr->flags & BUFFER_READY)) {
            if (IsBufferFull(bufPtr)) {
                statePtr->flags |= BUFFER_READY;
            } else if ((statePtr->flags & CHANNEL_LINEBUFFERED) && foundNewline) {
                statePtr->flags |= BUFFER_READY;
            } else if (statePtr->flags & CHANNEL_UNBUFFERED) {
                statePtr->flags |= BUFFER_READY;
            }
        }
        totalDestCopied += srcCopied;
        src += srcCopied;
        srcLen -= srcCopied;
        if (statePtr->flags & BUFFER_READY) {
            if (FlushChannel(NULL, chanPtr, 0) != 0) {
                return -1;
            }
        }
    }
    return totalDestCopied;
}

int FlushChannel(Kel_Interp *interp, Channel *chanPtr, int calledFromAsyncFlush) {
    ChannelState *statePtr = chanPtr->state;
    int errorCode = 0;
    bool wroteSome = false;
    if (CheckChannelValid(interp, chanPtr) != 0) {
        return -1;
    }

    for (;;) {
        /* A full or ready current buffer joins the queue. */
        ChannelBuffer *curPtr = statePtr->curOutPtr;
        if (curPtr != nullptr &&
            (IsBufferFull(curPtr) || ((statePtr->flags & BUFFER_READY) &&
                                      statePtr->outQueueHead == nullptr))) {
            statePtr->flags &= ~BUFFER_READY;
            curPtr->nextPtr = nullptr;
            if (statePtr->outQueueHead == nullptr) {
                statePtr->outQueueHead = curPtr;
            } else {
                statePtr->outQueueTail->nextPtr = curPtr;
            }
            statePtr->outQueueTail = curPtr;
            statePtr->curOutPtr = nullptr;
        }

        /* The background flush owns the queue while it is scheduled and output is left in
         * it; once everything has been handed to the driver nothing needs to wait for it, so
         * a close finishes now and reports the driver's result instead of depending on
         * whether the writable event that ends the background flush came first. */
        if (!calledFromAsyncFlush && (statePtr->flags & BG_FLUSH_SCHEDULED) &&
            statePtr->outQueueHead != nullptr) {
            return 0;
        }
        ChannelBuffer *bufPtr = statePtr->outQueueHead;
        if (bufPtr == nullptr) {
            break;
        }

        int toWrite = BytesLeft(bufPtr);
        if (toWrite > 0) {
            int written = chanPtr->typePtr->outputProc(chanPtr->instanceData,
                                                       bufPtr->buf + bufPtr->nextRemoved,
                                                       toWrite, &errorCode);
            if (written < 0) {
                if (errorCode == EINTR) {
                    errorCode = 0;
                    continue;
                }
                if (errorCode == EAGAIN || errorCode == EWOULDBLOCK) {
                    if (!(statePtr->flags & BG_FLUSH_SCHEDULED)) {
                        statePtr->flags |= BG_FLUSH_SCHEDULED;
                        UpdateInterest(chanPtr);
                    }
                    errorCode = 0;
                    break;
                }
                if (calledFromAsyncFlush) {
                    if (statePtr->unreportedError == 0) {
                        statePtr->unreportedError = errorCode;
                    }
                } else {
                    Kel_SetErrno(errorCode);
                    if (interp != nullptr) {
                        Kel_SetObjResult(interp, Kel_NewStringObj(Kel_PosixError(interp), -1));
                    }
                }
                DiscardOutputQueued(statePtr);
                continue;
            }
            if (written == 0) {
                /* The driver takes nothing and reports no error (a reader that has gone):
                 * the queued output is dropped rather than offered again for ever. */
                DiscardOutputQueued(statePtr);
                continue;
            }
            wroteSome = true;
            bufPtr->nextRemoved += written;
        }
        if (IsBufferEmpty(bufPtr)) {
            statePtr->outQueueHead = bufPtr->nextPtr;
            if (statePtr->outQueueHead == nullptr) {
                statePtr->outQueueTail = nullptr;
            }
            RecycleBuffer(statePtr, bufPtr, 0);
        }
    }

    if (statePtr->flags & BG_FLUSH_SCHEDULED) {
        if (wroteSome) {
            return errorCode;
        }
        if (statePtr->outQueueHead == nullptr) {
            statePtr->flags &= ~BG_FLUSH_SCHEDULED;
            if (chanPtr->typePtr->watchProc != nullptr) {
                chanPtr->typePtr->watchProc(chanPtr->instanceData, statePtr->interestMask);
            }
        }
    }

    if ((statePtr->flags & CHANNEL_CLOSED) && statePtr->refCount <= 0 &&
        statePtr->outQueueHead == nullptr &&
        (statePtr->curOutPtr == nullptr || IsBufferEmpty(statePtr->curOutPtr))) {
        return CloseChannelState(interp, chanPtr, errorCode);
    }
    return errorCode;
}

} // namespace kelio

/* ---------------------------------------------------------------- writing */

int Kel_Write(Kel_Channel chan, const char *src, int srcLen) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    Channel *chanPtr = statePtr->topChanPtr;
    if (kelio::CheckChannelAccess(statePtr, KEL_WRITABLE) != 0) {
        return -1;
    }
    if (srcLen < 0) {
        srcLen = (int)strlen(src);
    }
    return kelio::WriteBytesTranslated(chanPtr, src, srcLen);
}

int Kel_WriteRaw(Kel_Channel chan, const char *src, int srcLen) {
    auto *chanPtr = reinterpret_cast<Channel *>(chan);
    ChannelState *statePtr = chanPtr->state;
    if (kelio::CheckChannelAccess(statePtr, KEL_WRITABLE | CHANNEL_RAW_MODE) != 0) {
        return -1;
    }
    if (kelio::CheckChannelValid(NULL, chanPtr) != 0) {
        return -1;
    }
    if (srcLen < 0) {
        srcLen = (int)strlen(src);
    }
    int errorCode = 0;
    int nwritten = chanPtr->typePtr->outputProc(chanPtr->instanceData, src, srcLen, &errorCode);
    if (nwritten < 0) {
        Kel_SetErrno(errorCode);
    }
    return nwritten;
}

/* Writes text through the channel's encoding, or as bytes (the low eight bits of each
 * character) on a binary channel. */
static int WriteText(Channel *chanPtr, const char *src, int srcLen) {
    ChannelState *statePtr = chanPtr->state;
    if (statePtr->encoding != nullptr) {
        return WriteEncodedChars(chanPtr, src, srcLen);
    }
    Kel_Obj *objPtr = Kel_NewStringObj(src, srcLen);
    Kel_IncrRefCount(objPtr);
    int length;
    const char *bytes = reinterpret_cast<const char *>(Kel_GetByteArrayFromObj(objPtr, &length));
    int result = WriteBytes(chanPtr, bytes, length);
    Kel_DecrRefCount(objPtr);
    return result;
}

int Kel_WriteChars(Kel_Channel chan, const char *src, int srcLen) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    if (kelio::CheckChannelAccess(statePtr, KEL_WRITABLE) != 0) {
        return -1;
    }
    if (srcLen < 0) {
        srcLen = (int)strlen(src);
    }
    return WriteText(statePtr->topChanPtr, src, srcLen);
}

int Kel_WriteObj(Kel_Channel chan, Kel_Obj *objPtr) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    Channel *chanPtr = statePtr->topChanPtr;
    if (kelio::CheckChannelAccess(statePtr, KEL_WRITABLE) != 0) {
        return -1;
    }
    int length;
    if (statePtr->encoding == nullptr) {
        const char *bytes = reinterpret_cast<const char *>(Kel_GetByteArrayFromObj(objPtr, &length));
        return WriteBytes(chanPtr, bytes, length);
    }
    const char *src = Kel_GetStringFromObj(objPtr, &length);
    return WriteEncodedChars(chanPtr, src, length);
}

int Kel_Flush(Kel_Channel chan) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    Channel *chanPtr = statePtr->topChanPtr;
    if (kelio::CheckChannelAccess(statePtr, KEL_WRITABLE) != 0) {
        return -1;
    }
    if (statePtr->curOutPtr != nullptr) {
        statePtr->flags |= BUFFER_READY;
    }
    if (kelio::FlushChannel(NULL, chanPtr, 0) != 0) {
        return KEL_ERROR;
    }
    return KEL_OK;
}

/* ---------------------------------------------------------------- closing */

int Kel_Close(Kel_Interp *interp, Kel_Channel chan) {
    if (chan == nullptr) {
        return KEL_OK;
    }
    IoThreadData *tsdPtr = kelio::ThreadData();
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    Channel *chanPtr = statePtr->topChanPtr;

    kelio::ReleaseStdChannelRef(chan);
    if (statePtr->refCount > 0) {
        Kel_Panic("called Kel_Close on channel with refCount > 0");
    }

    /* Handler loops about to call a handler of this channel stop there. */
    for (NextChannelHandler *nhPtr = tsdPtr->nestedHandlerPtr; nhPtr != nullptr;
         nhPtr = nhPtr->nestedHandlerPtr) {
        if (nhPtr->nextHandlerPtr != nullptr && nhPtr->nextHandlerPtr->chanPtr->state == statePtr) {
            nhPtr->nextHandlerPtr = nullptr;
        }
    }
    kelio::FreeChannelHandlers(statePtr);
    kelio::StopCopy(statePtr->csPtr);
    statePtr->interestMask = 0;

    /* Newest first; a callback may add or remove others. */
    while (statePtr->closeCbPtr != nullptr) {
        CloseCallback *cbPtr = statePtr->closeCbPtr;
        statePtr->closeCbPtr = cbPtr->nextPtr;
        cbPtr->proc(cbPtr->clientData);
        Kel_Free(reinterpret_cast<char *>(cbPtr));
    }

    if (statePtr->flags & CHANNEL_DEAD) {
        return CloseDeadChannel(chanPtr);
    }

    if (statePtr->curOutPtr != nullptr && BytesLeft(statePtr->curOutPtr) > 0) {
        statePtr->flags |= BUFFER_READY;
    }

    int result = 0;
    if (chanPtr->typePtr->closeProc == KEL_CLOSE2PROC) {
        result = chanPtr->typePtr->close2Proc(chanPtr->instanceData, interp, KEL_CLOSE_READ);
    }

    statePtr->flags |= CHANNEL_CLOSED;
    int flushCode = kelio::FlushChannel(interp, chanPtr, 0);
    if (flushCode != 0) {
        return KEL_ERROR;
    }
    if (result != 0) {
        Kel_SetErrno(result);
        return KEL_ERROR;
    }
    return KEL_OK;
}
