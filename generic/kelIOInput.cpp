/* Channel input: filling the input queue from the driver, line-end translation and the
 * input EOF character, line reads, byte and character reads, raw reads and push-back. */
#include "kelIO.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

/* Text converted from a buffer gets at most this many characters per step of a line read. */
const int ENCODING_LINESIZE = 50;

/* Expected growth from raw bytes to UTF-8, in 1024ths. */
const int UTF_EXPANSION_FACTOR = 1024;

/* The reserve a conversion needs beyond its text: one character and the terminator. */
const int CONVERT_RESERVE = KEL_UTF_MAX + 1;

/* Copies n bytes to a place at or before their own (the same place too). */
inline void CopyBytes(char *dst, const char *src, int n) {
    if (dst != src && n > 0) {
        memmove(dst, src, (size_t)n);
    }
}

/* Copies the bytes before the next "\r" whole, as far as both windows reach. True when the
 * copy ended at a window's end (no "\r" within reach), false when *src is a "\r" with room
 * left for what it becomes. */
inline bool CopyUpToCR(char **dstPtr, const char *dstEnd, const char **srcPtr,
                       const char *srcEnd) {
    const char *src = *srcPtr;
    long room = srcEnd - src < dstEnd - *dstPtr ? srcEnd - src : dstEnd - *dstPtr;
    const char *cr = static_cast<const char *>(memchr(src, '\r', (size_t)room));
    int run = (int)(cr != nullptr ? cr - src : room);
    CopyBytes(*dstPtr, src, run);
    *dstPtr += run;
    *srcPtr = src + run;
    return cr == nullptr;
}

/* Translates line ends of S raw bytes into a window of D bytes (which may be the source
 * itself). Returns 1 when the input EOF character ended the data; the counts of source
 * bytes used and bytes produced come back through the pointers. */
int TranslateInputEol(ChannelState *statePtr, char *dstStart, const char *srcStart,
                      int *dstLenPtr, int *srcLenPtr) {
    int srcLen = *srcLenPtr;
    int dstLen = *dstLenPtr;
    int eofLen = -1;
    if (statePtr->inEofChar != 0) {
        const void *eofPtr = memchr(srcStart, statePtr->inEofChar, (size_t)srcLen);
        if (eofPtr != nullptr) {
            eofLen = (int)(static_cast<const char *>(eofPtr) - srcStart);
            srcLen = eofLen;
            if (dstLen > srcLen) {
                dstLen = srcLen;
            }
        }
    }
    const char *src = srcStart;
    const char *srcEnd = srcStart + srcLen;
    char *dst = dstStart;
    char *dstEnd = dstStart + dstLen;

    switch (statePtr->inputTranslation) {
    case KEL_TRANSLATE_LF:
    case KEL_TRANSLATE_CR: {
        int n = srcLen < dstLen ? srcLen : dstLen;
        CopyBytes(dst, src, n);
        if (statePtr->inputTranslation == KEL_TRANSLATE_CR) {
            for (char *p = dst, *end = dst + n;
                 (p = static_cast<char *>(memchr(p, '\r', (size_t)(end - p)))) != nullptr; p++) {
                *p = '\n';
            }
        }
        src += n;
        dst += n;
        break;
    }
    case KEL_TRANSLATE_CRLF:
        while (src < srcEnd && dst < dstEnd) {
            if (CopyUpToCR(&dst, dstEnd, &src, srcEnd)) {
                continue;
            }
            if (*src == '\r') {
                src++;
                if (src >= srcEnd) {
                    if (eofLen >= 0) {
                        /* Nothing can follow a "\r" before the EOF character. */
                        *dst++ = '\r';
                    } else {
                        statePtr->flags |= INPUT_NEED_NL;
                    }
                } else if (*src == '\n') {
                    *dst++ = *src++;
                } else {
                    *dst++ = '\r';
                }
            } else {
                *dst++ = *src++;
            }
        }
        break;
    case KEL_TRANSLATE_AUTO:
        if ((statePtr->flags & INPUT_SAW_CR) && src < srcEnd) {
            if (*src == '\n') {
                src++;
            }
            statePtr->flags &= ~INPUT_SAW_CR;
        }
        while (src < srcEnd && dst < dstEnd) {
            if (CopyUpToCR(&dst, dstEnd, &src, srcEnd)) {
                continue;
            }
            if (*src == '\r') {
                src++;
                if (src >= srcEnd) {
                    statePtr->flags |= INPUT_SAW_CR;
                } else if (*src == '\n') {
                    src++;
                }
                *dst++ = '\n';
            } else {
                *dst++ = *src++;
            }
        }
        break;
    default:
        Kel_Panic("unknown eol translation mode");
    }

    *srcLenPtr = (int)(src - srcStart);
    *dstLenPtr = (int)(dst - dstStart);
    if (eofLen >= 0 && src == srcEnd) {
        statePtr->flags |= CHANNEL_EOF | CHANNEL_STICKY_EOF;
        statePtr->inputEncodingFlags |= KEL_ENCODING_END;
        statePtr->flags &= ~(INPUT_SAW_CR | INPUT_NEED_NL);
        return 1;
    }
    return 0;
}

/* Makes room for `needed` more bytes behind `used` in an object whose length serves as its
 * capacity during a read: grown to used + needed when used is smaller, else to twice used,
 * plus `extra`. Returns the object's bytes. */
char *GrowString(Kel_Obj *objPtr, int used, int needed, int extra) {
    if (objPtr->length - used - extra < needed) {
        long length = used < needed ? (long)used + needed : 2L * used;
        length += extra;
        Kel_SetObjLength(objPtr, (int)length);
    }
    return objPtr->bytes;
}

/* Removes an emptied head buffer of the state's queue. */
void RecycleEmptyHead(ChannelState *statePtr) {
    ChannelBuffer *bufPtr = statePtr->inQueueHead;
    if (bufPtr != nullptr && IsBufferEmpty(bufPtr)) {
        ChannelBuffer *nextPtr = bufPtr->nextPtr;
        kelio::RecycleBuffer(statePtr, bufPtr, 0);
        statePtr->inQueueHead = nextPtr;
        if (nextPtr == nullptr) {
            statePtr->inQueueTail = nullptr;
        }
    }
}

/* Bytes of a binary channel into a byte array: line ends translated, no encoding. The
 * byte count, or -1 when nothing is available. */
int ReadBinaryBytes(ChannelState *statePtr, Kel_Obj *objPtr, int bytesToRead, int *offsetPtr) {
    ChannelBuffer *bufPtr = statePtr->inQueueHead;
    const char *src = bufPtr->buf + bufPtr->nextRemoved;
    int srcLen = BytesLeft(bufPtr);
    if (srcLen == 0) {
        return -1;
    }
    int toRead = (bytesToRead < 0 || bytesToRead > srcLen) ? srcLen : bytesToRead;
    int offset = *offsetPtr;

    int length;
    unsigned char *bytes = Kel_GetByteArrayFromObj(objPtr, &length);
    if (toRead > length - offset - 1) {
        long newLength = offset < toRead ? (long)offset + toRead + 1 : 2L * offset;
        bytes = Kel_SetByteArrayLength(objPtr, (int)newLength);
    }
    char *dst = reinterpret_cast<char *>(bytes) + offset;

    if (statePtr->flags & INPUT_NEED_NL) {
        /* A "\r" ended the previous buffer: it was half of a pair or a "\r" of its own. */
        statePtr->flags &= ~INPUT_NEED_NL;
        if (*src != '\n') {
            *dst = '\r';
            *offsetPtr += 1;
            return 1;
        }
        *dst = '\n';
        bufPtr->nextRemoved++;
        *offsetPtr += 1;
        return 1;
    }

    int srcRead = srcLen;
    int dstWrote = toRead;
    if (TranslateInputEol(statePtr, dst, src, &dstWrote, &srcRead) != 0 && dstWrote == 0) {
        return -1;
    }
    bufPtr->nextRemoved += srcRead;
    *offsetPtr += dstWrote;
    return dstWrote;
}

/* Characters of a channel with an encoding into an object's string: converted and
 * translated for line ends. The character count, or -1 when nothing could be converted. */
/* The head buffer holds only part of a character: its bytes move in front of the next
 * buffer's data and the emptied head is recycled. False, with CHANNEL_NEED_MORE_DATA set,
 * when there is no next buffer to take them. */
bool MoveCutCharacter(ChannelState *statePtr, ChannelBuffer *bufPtr) {
    const char *src = bufPtr->buf + bufPtr->nextRemoved;
    int srcLen = BytesLeft(bufPtr);
    ChannelBuffer *nextPtr = bufPtr->nextPtr;
    if (nextPtr == nullptr || srcLen > nextPtr->nextRemoved) {
        statePtr->flags |= CHANNEL_NEED_MORE_DATA;
        return false;
    }
    nextPtr->nextRemoved -= srcLen;
    memcpy(nextPtr->buf + nextPtr->nextRemoved, src, (size_t)srcLen);
    bufPtr->nextRemoved = bufPtr->nextAdded;
    kelio::RecycleBuffer(statePtr, bufPtr, 0);
    statePtr->inQueueHead = nextPtr;
    return true;
}

int ReadEncodedChars(ChannelState *statePtr, Kel_Obj *objPtr, int toRead, int *offsetPtr,
                     int *factorPtr) {
    for (;;) {
        ChannelBuffer *bufPtr = statePtr->inQueueHead;
        const char *src = bufPtr->buf + bufPtr->nextRemoved;
        int srcLen = BytesLeft(bufPtr);
        if (srcLen == 0) {
            return -1;
        }
        int wanted = (toRead < 0 || toRead > srcLen) ? srcLen : toRead;
        int factor = *factorPtr;
        int offset = *offsetPtr;
        int dstNeeded = (int)((long)wanted * factor / UTF_EXPANSION_FACTOR);
        if (dstNeeded < 1) {
            dstNeeded = 1;
        }
        char *bytes = GrowString(objPtr, offset, dstNeeded, CONVERT_RESERVE);
        int spaceLeft = objPtr->length - offset - CONVERT_RESERVE;
        char *dst = bytes + offset;

        if (statePtr->flags & INPUT_NEED_NL) {
            /* A "\r" ended the previous buffer: a "\n" now completes the pair. */
            statePtr->flags &= ~INPUT_NEED_NL;
            Kel_EncodingState state = statePtr->inputEncodingState;
            char tmp[KEL_UTF_MAX + 1];
            int srcRead = 0;
            int dstWrote = 0;
            Kel_ExternalToUtf(NULL, statePtr->encoding, src, srcLen, statePtr->inputEncodingFlags,
                              &state, tmp, KEL_UTF_MAX + 1, &srcRead, &dstWrote, NULL);
            if (dstWrote == 0) {
                /* No character yet: what follows the "\r" is still undecided. Bytes that made
                 * no text (a shift sequence) are used up; a cut character waits for the rest
                 * of its bytes. */
                statePtr->flags |= INPUT_NEED_NL;
                if (srcRead > 0) {
                    statePtr->inputEncodingState = state;
                    statePtr->inputEncodingFlags &= ~KEL_ENCODING_START;
                    bufPtr->nextRemoved += srcRead;
                    if (BytesLeft(bufPtr) == 0) {
                        return -1;
                    }
                    continue;
                }
                if (!MoveCutCharacter(statePtr, bufPtr)) {
                    return -1;
                }
                continue;
            }
            if (tmp[0] == '\n') {
                statePtr->inputEncodingState = state;
                statePtr->inputEncodingFlags &= ~KEL_ENCODING_START;
                bufPtr->nextRemoved += srcRead;
                *dst = '\n';
            } else {
                *dst = '\r';
            }
            *offsetPtr += 1;
            return 1;
        }

        Kel_EncodingState oldState = statePtr->inputEncodingState;
        int oldFlags = statePtr->flags & (INPUT_SAW_CR | INPUT_NEED_NL);
        int limit = (srcLen <= wanted ? spaceLeft : dstNeeded) + KEL_UTF_MAX;
        int srcRead = 0;
        int dstWrote = 0;
        int numChars = 0;
        Kel_ExternalToUtf(NULL, statePtr->encoding, src, srcLen, statePtr->inputEncodingFlags,
                          &statePtr->inputEncodingState, dst, limit, &srcRead, &dstWrote,
                          &numChars);

        if (srcRead == 0) {
            /* Only part of a character is left in this buffer: it moves in front of the
             * next buffer's data, or waits for more input. */
            statePtr->inputEncodingState = oldState;
            if (!MoveCutCharacter(statePtr, bufPtr)) {
                return -1;
            }
            continue;
        }

        int dstRead = dstWrote;
        if (TranslateInputEol(statePtr, dst, dst, &dstWrote, &dstRead) != 0) {
            if (dstWrote == 0) {
                statePtr->inputEncodingState = oldState;
                return -1;
            }
            /* The EOF character cut the text: convert only the bytes before it. */
            statePtr->inputEncodingState = oldState;
            statePtr->flags = (statePtr->flags & ~(INPUT_SAW_CR | INPUT_NEED_NL)) | oldFlags;
            Kel_ExternalToUtf(NULL, statePtr->encoding, src, srcLen, statePtr->inputEncodingFlags,
                              &statePtr->inputEncodingState, dst, dstRead + KEL_UTF_MAX,
                              &srcRead, &dstWrote, &numChars);
            dstRead = dstWrote;
            TranslateInputEol(statePtr, dst, dst, &dstWrote, &dstRead);
        }
        numChars -= dstRead - dstWrote;

        if (toRead >= 0 && numChars > toRead) {
            /* More characters than wanted: convert only the bytes of the wanted ones. */
            const char *end = Kel_UtfAtIndex(dst, toRead);
            int endLen = (int)(end - dst);
            statePtr->inputEncodingState = oldState;
            statePtr->flags = (statePtr->flags & ~(INPUT_SAW_CR | INPUT_NEED_NL)) | oldFlags;
            Kel_ExternalToUtf(NULL, statePtr->encoding, src, srcLen, statePtr->inputEncodingFlags,
                              &statePtr->inputEncodingState, dst, endLen + KEL_UTF_MAX,
                              &srcRead, &dstWrote, &numChars);
            dstRead = dstWrote;
            TranslateInputEol(statePtr, dst, dst, &dstWrote, &dstRead);
            numChars -= dstRead - dstWrote;
        }

        statePtr->inputEncodingFlags &= ~KEL_ENCODING_START;
        bufPtr->nextRemoved += srcRead;
        if (srcRead > 0 && dstWrote > srcRead + 1) {
            *factorPtr = (int)((long)dstWrote * UTF_EXPANSION_FACTOR / srcRead);
        }
        *offsetPtr += dstWrote;
        return numChars;
    }
}

/* Copies buffered bytes into the caller's space, translating line ends; the EOF character
 * ends the data. Returns the bytes produced. Its translation is not TranslateInputEol's: raw
 * reads look for the EOF character in the translated bytes, and settle a "\r" held back at
 * the end of one buffer at the start of the next. */
int CopyAndTranslateBuffer(ChannelState *statePtr, char *result, int space) {
    while (statePtr->inQueueHead != nullptr && IsBufferEmpty(statePtr->inQueueHead) &&
           statePtr->inQueueHead->nextPtr != nullptr) {
        RecycleEmptyHead(statePtr);
    }
    ChannelBuffer *bufPtr = statePtr->inQueueHead;
    int bytesInBuffer = bufPtr != nullptr ? BytesLeft(bufPtr) : 0;
    if (bytesInBuffer == 0) {
        /* A "\r" held back at the end of the data is a "\r" of its own. */
        if (statePtr->inputTranslation == KEL_TRANSLATE_CRLF && space > 0 &&
            (statePtr->flags & (INPUT_NEED_NL | CHANNEL_EOF)) == (INPUT_NEED_NL | CHANNEL_EOF)) {
            result[0] = '\r';
            statePtr->flags &= ~INPUT_NEED_NL;
            return 1;
        }
        return 0;
    }
    const char *src = bufPtr->buf + bufPtr->nextRemoved;
    const char *srcEnd = src + bytesInBuffer;
    char *dst = result;
    char *dstEnd = result + space;

    switch (statePtr->inputTranslation) {
    case KEL_TRANSLATE_LF:
    case KEL_TRANSLATE_CR: {
        int n = space < bytesInBuffer ? space : bytesInBuffer;
        for (int i = 0; i < n; i++) {
            char c = src[i];
            if (c == '\r' && statePtr->inputTranslation == KEL_TRANSLATE_CR) {
                c = '\n';
            }
            dst[i] = c;
        }
        src += n;
        dst += n;
        break;
    }
    case KEL_TRANSLATE_CRLF:
        /* A "\r" that ended the previous buffer waits in INPUT_NEED_NL, as for character
         * reads. */
        if ((statePtr->flags & INPUT_NEED_NL) && dst < dstEnd) {
            statePtr->flags &= ~INPUT_NEED_NL;
            if (*src == '\n') {
                *dst++ = *src++;
            } else {
                *dst++ = '\r';
            }
        }
        while (src < srcEnd && dst < dstEnd) {
            if (*src == '\r') {
                if (src + 1 >= srcEnd) {
                    statePtr->flags |= INPUT_NEED_NL;
                    src++;
                } else if (src[1] == '\n') {
                    *dst++ = '\n';
                    src += 2;
                } else {
                    *dst++ = *src++;
                }
            } else {
                *dst++ = *src++;
            }
        }
        break;
    case KEL_TRANSLATE_AUTO:
        if (statePtr->flags & INPUT_SAW_CR) {
            statePtr->flags &= ~INPUT_SAW_CR;
            if (*src == '\n') {
                src++;
            }
        }
        while (src < srcEnd && dst < dstEnd) {
            if (*src == '\r') {
                *dst++ = '\n';
                src++;
                if (src >= srcEnd) {
                    statePtr->flags |= INPUT_SAW_CR;
                } else if (*src == '\n') {
                    src++;
                }
            } else {
                *dst++ = *src++;
            }
        }
        break;
    default:
        Kel_Panic("unknown eol translation mode");
    }
    bufPtr->nextRemoved += (int)(src - (bufPtr->buf + bufPtr->nextRemoved));
    int copied = (int)(dst - result);

    if (statePtr->inEofChar != 0) {
        const void *eofPtr = memchr(result, statePtr->inEofChar, (size_t)copied);
        if (eofPtr != nullptr) {
            copied = (int)(static_cast<const char *>(eofPtr) - result);
            statePtr->flags |= CHANNEL_EOF | CHANNEL_STICKY_EOF;
            statePtr->inputEncodingFlags |= KEL_ENCODING_END;
            statePtr->flags &= ~(INPUT_SAW_CR | INPUT_NEED_NL);
        }
    }
    RecycleEmptyHead(statePtr);
    return copied;
}

/* ---------------------------------------------------------------- line reads */

/* The scan of one line read: the converted text of the current chunk of a buffer begins at
 * `dstOffset` of the object; `rawRead` raw bytes of `bufPtr` from its read position made
 * `bytesWrote` bytes and `charsWrote` characters of it. */
struct GetsState {
    Kel_Obj *objPtr;
    int dstOffset;
    Kel_Encoding encoding;
    ChannelBuffer *bufPtr;
    Kel_EncodingState state; /* the input encoding state before the current chunk */
    int rawRead;
    int bytesWrote;
    int charsWrote;
    int totalChars;
    /* The encoding writes every byte below 0x80 as itself and no "\n" byte is part of
     * another character: a conversion may stop after the first "\n" of the input. */
    bool stopAtNewline;
};

/* Whether an encoding takes the input a line at a time: UTF-8 and ISO 8859-1. */
bool StopsAtNewline(Kel_Encoding encoding) {
    const char *name = Kel_GetEncodingName(encoding);
    return strcmp(name, "utf-8") == 0 || strcmp(name, "iso8859-1") == 0;
}

/* Consumes the current chunk and converts the next raw bytes behind it, reading more input
 * when the buffers are used up. 0, or -1 when no input could be had (errno set). */
int FilterInputBytes(Channel *chanPtr, GetsState *gsPtr) {
    ChannelState *statePtr = chanPtr->state;
    ChannelBuffer *bufPtr = gsPtr->bufPtr;
    if (bufPtr != nullptr) {
        bufPtr->nextRemoved += gsPtr->rawRead;
    }
    gsPtr->totalChars += gsPtr->charsWrote;
    gsPtr->dstOffset += gsPtr->bytesWrote;
    gsPtr->rawRead = 0;
    gsPtr->bytesWrote = 0;
    gsPtr->charsWrote = 0;

    bool needInput = false;
    for (;;) {
        if (!needInput) {
            if (bufPtr == nullptr) {
                bufPtr = statePtr->inQueueHead;
            }
            while (bufPtr != nullptr && IsBufferEmpty(bufPtr) && bufPtr->nextPtr != nullptr) {
                bufPtr = bufPtr->nextPtr;
            }
        }
        if (needInput || bufPtr == nullptr || IsBufferEmpty(bufPtr)) {
            /* The buffers are used up and no line end was found: more input. */
            needInput = false;
            if (statePtr->flags & CHANNEL_BLOCKED) {
                if (statePtr->flags & CHANNEL_NONBLOCKING) {
                    return -1;
                }
                statePtr->flags &= ~CHANNEL_BLOCKED;
            }
            if (kelio::FillInputBuffer(chanPtr) != 0) {
                return -1;
            }
            if (bufPtr == nullptr) {
                bufPtr = statePtr->inQueueHead;
            } else if (IsBufferEmpty(bufPtr) && bufPtr->nextPtr != nullptr) {
                bufPtr = bufPtr->nextPtr;
            }
            if (bufPtr == nullptr) {
                return 0;
            }
        }
        gsPtr->bufPtr = bufPtr;
        if (IsBufferEmpty(bufPtr)) {
            /* End of the data. */
            return 0;
        }

        const char *raw = bufPtr->buf + bufPtr->nextRemoved;
        int rawLen = BytesLeft(bufPtr);
        int toRead = rawLen < ENCODING_LINESIZE ? rawLen : ENCODING_LINESIZE;
        int dstNeeded = toRead * KEL_UTF_MAX + 1;
        char *bytes = GrowString(gsPtr->objPtr, gsPtr->dstOffset, dstNeeded, CONVERT_RESERVE);
        int spaceLeft = gsPtr->objPtr->length - gsPtr->dstOffset - CONVERT_RESERVE;

        gsPtr->state = statePtr->inputEncodingState;
        /* Only the text up to the next "\n" is wanted now: the conversion stops a character's
         * length after it, so that every character up to it is read as from the whole input,
         * and what follows stays raw for the next read. At the end of the data the input is
         * converted whole: there a character cut by the stop would be read differently. */
        int convertLen = rawLen;
        if (gsPtr->stopAtNewline && spaceLeft > 0 &&
            !(statePtr->inputEncodingFlags & KEL_ENCODING_END)) {
            const void *newline =
                memchr(raw, '\n', (size_t)(rawLen < spaceLeft ? rawLen : spaceLeft));
            if (newline != nullptr) {
                long stop = (static_cast<const char *>(newline) - raw) + KEL_UTF_MAX;
                if (stop < rawLen) {
                    convertLen = (int)stop;
                }
            }
        }
        int result = Kel_ExternalToUtf(NULL, gsPtr->encoding, raw, convertLen,
                                       statePtr->inputEncodingFlags,
                                       &statePtr->inputEncodingState, bytes + gsPtr->dstOffset,
                                       spaceLeft, &gsPtr->rawRead, &gsPtr->bytesWrote,
                                       &gsPtr->charsWrote);
        statePtr->inputEncodingFlags &= ~KEL_ENCODING_START;
        if (result == KEL_CONVERT_MULTIBYTE && convertLen < rawLen) {
            /* A character cut by the stop, after the "\n": it is read with the rest. */
            result = KEL_OK;
        }

        if (result == KEL_CONVERT_MULTIBYTE && gsPtr->rawRead < rawLen) {
            /* The buffer ends inside a character. */
            if (bufPtr->nextAdded < bufPtr->bufLength) {
                if (gsPtr->rawRead > 0) {
                    /* The text converted so far may hold the line end. */
                } else if (statePtr->flags & CHANNEL_EOF) {
                    /* A cut character at the end of the data: nothing more comes. */
                    bufPtr->nextRemoved = bufPtr->nextAdded;
                } else {
                    /* Read more into the same buffer and convert again. */
                    statePtr->inputEncodingState = gsPtr->state;
                    gsPtr->rawRead = 0;
                    gsPtr->bytesWrote = 0;
                    gsPtr->charsWrote = 0;
                    needInput = true;
                    continue;
                }
            } else {
                /* A full buffer: the cut character moves in front of the next buffer's
                 * data, where the rest of it will be. */
                ChannelBuffer *nextPtr = bufPtr->nextPtr;
                if (nextPtr == nullptr) {
                    nextPtr = kelio::AllocChannelBuffer(statePtr->bufSize);
                    bufPtr->nextPtr = nextPtr;
                    statePtr->inQueueTail = nextPtr;
                }
                int extra = rawLen - gsPtr->rawRead;
                nextPtr->nextRemoved -= extra;
                memcpy(nextPtr->buf + nextPtr->nextRemoved, raw + gsPtr->rawRead, (size_t)extra);
                bufPtr->nextAdded -= extra;
            }
        }
        return 0;
    }
}

/* The input read so far ends on a "\r": converts what follows without waiting, when more
 * input may be there. The end of the converted text comes back through dstEndPtr. */
void PeekAhead(Channel *chanPtr, int *dstEndPtr, GetsState *gsPtr) {
    ChannelState *statePtr = chanPtr->state;
    ChannelBuffer *bufPtr = gsPtr->bufPtr;
    bool switched = false;
    if (bufPtr->nextPtr == nullptr) {
        int bytesLeft = bufPtr->nextAdded - (bufPtr->nextRemoved + gsPtr->rawRead);
        if (bytesLeft == 0) {
            bool mayHaveMore = bufPtr->nextAdded >= bufPtr->bufLength;
            if (mayHaveMore && !(statePtr->flags & CHANNEL_NONBLOCKING)) {
                if (Kel_ChannelBlockModeProc(chanPtr->typePtr) == nullptr) {
                    mayHaveMore = false;
                } else {
                    kelio::StackSetBlockMode(chanPtr, KEL_MODE_NONBLOCKING);
                    switched = true;
                }
            }
            if (!mayHaveMore) {
                /* The last read was short or cannot be tried without blocking. */
                bufPtr->nextRemoved += gsPtr->rawRead;
                gsPtr->totalChars += gsPtr->charsWrote;
                gsPtr->dstOffset += gsPtr->bytesWrote;
                gsPtr->rawRead = 0;
                gsPtr->bytesWrote = 0;
                gsPtr->charsWrote = 0;
                return;
            }
        }
    }
    if (FilterInputBytes(chanPtr, gsPtr) == 0) {
        *dstEndPtr = gsPtr->dstOffset + gsPtr->bytesWrote;
    }
    if (switched) {
        kelio::StackSetBlockMode(chanPtr, KEL_MODE_BLOCKING);
    }
}

/* Ends the converted text at the first input EOF character at or after `from`. */
void ScanForEofChar(ChannelState *statePtr, Kel_Obj *objPtr, int from, int *dstEndPtr,
                    int *eofPtr) {
    if (statePtr->inEofChar == 0 || *eofPtr >= 0) {
        return;
    }
    if (from >= *dstEndPtr) {
        return;
    }
    const void *found = memchr(objPtr->bytes + from, (unsigned char)statePtr->inEofChar,
                               (size_t)(*dstEndPtr - from));
    if (found != nullptr) {
        int i = (int)(static_cast<const char *>(found) - objPtr->bytes);
        *dstEndPtr = i;
        *eofPtr = i;
    }
}

/* Bytes of a cut character that moved in front of a following buffer and were not read go
 * back to the end of the buffer they came from (where they still are), so that a later
 * change of encoding sees the original bytes. */
void UndoCharacterMoves(ChannelState *statePtr) {
    for (ChannelBuffer *bufPtr = statePtr->inQueueHead; bufPtr != nullptr; bufPtr = bufPtr->nextPtr) {
        ChannelBuffer *nextPtr = bufPtr->nextPtr;
        if (nextPtr == nullptr) {
            break;
        }
        int moved = BUFFER_PADDING - nextPtr->nextRemoved;
        if (moved > 0 && bufPtr->nextAdded + moved <= bufPtr->bufLength) {
            bufPtr->nextAdded += moved;
            nextPtr->nextRemoved = BUFFER_PADDING;
        }
    }
}

/* After a line read: used-up head buffers are recycled and moved bytes put back. */
void CommonGetsCleanup(ChannelState *statePtr) {
    ChannelBuffer *bufPtr = statePtr->inQueueHead;
    while (bufPtr != nullptr && IsBufferEmpty(bufPtr)) {
        ChannelBuffer *nextPtr = bufPtr->nextPtr;
        kelio::RecycleBuffer(statePtr, bufPtr, 0);
        statePtr->inQueueHead = nextPtr;
        if (nextPtr == nullptr) {
            statePtr->inQueueTail = nullptr;
        }
        bufPtr = nextPtr;
    }
    UndoCharacterMoves(statePtr);
}

/* Whether the first `length` bytes are each one character of the same value in UTF-8 (1 to
 * 0x7F) and none of them is a "\r" (when noCR) or the byte `stop` (when not 0): eight at a
 * time, then one by one. */
bool IsPlainLine(const char *text, int length, bool noCR, unsigned char stop) {
    const uint64_t ones = 0x0101010101010101ULL;
    const uint64_t highs = 0x8080808080808080ULL;
    const uint64_t crs = noCR ? 0x0D0D0D0D0D0D0D0DULL : 0;
    const uint64_t stops = ones * stop;
    auto plainWord = [&](const char *at) {
        uint64_t word;
        memcpy(&word, at, sizeof(word));
        /* A zero byte in word, word ^ crs or word ^ stops; for an absent test that is word
         * again. */
        uint64_t x = word ^ crs;
        uint64_t y = word ^ stops;
        uint64_t bad = word | ((word - ones) & ~word) | ((x - ones) & ~x) | ((y - ones) & ~y);
        return (bad & highs) == 0;
    };
    int i = 0;
    if (length >= 8) {
        /* The last eight bytes overlap the ones before. */
        for (; i + 8 < length; i += 8) {
            if (!plainWord(text + i)) {
                return false;
            }
        }
        return plainWord(text + length - 8);
    }
    for (; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c == 0 || c >= 0x80 || (noCR && c == '\r') || c == stop) {
            return false;
        }
    }
    return true;
}

/* A line read in the usual case, without the general scan: UTF-8 input, line ends "\n" (lf
 * or auto) or "\r" (cr), nothing pending from an earlier read, and the head buffer holding a
 * whole line of bytes that convert to themselves, none of them the EOF character. The line
 * is then exactly those bytes, with what the general read leaves behind. Its character
 * count, or -1 (nothing done) when the general read must do it. */
int GetsPlainLine(ChannelState *statePtr, Kel_Obj *objPtr, bool replace) {
    ChannelBuffer *bufPtr = statePtr->inQueueHead;
    if (bufPtr == nullptr || (statePtr->flags & (INPUT_SAW_CR | INPUT_NEED_NL)) ||
        !KelEncodingIsUtf8(statePtr->encoding)) {
        return -1;
    }
    char eolChar;
    bool autoMode = false;
    switch (statePtr->inputTranslation) {
    case KEL_TRANSLATE_AUTO:
        autoMode = true;
        eolChar = '\n';
        break;
    case KEL_TRANSLATE_LF:
        eolChar = '\n';
        break;
    case KEL_TRANSLATE_CR:
        eolChar = '\r';
        break;
    default:
        return -1;
    }
    const char *raw = bufPtr->buf + bufPtr->nextRemoved;
    const void *eolPtr = memchr(raw, eolChar, (size_t)BytesLeft(bufPtr));
    if (eolPtr == nullptr) {
        return -1;
    }
    int length = (int)(static_cast<const char *>(eolPtr) - raw);
    /* The EOF character would end the data before the line end. */
    unsigned char eofChar = (unsigned char)statePtr->inEofChar;
    if (eofChar == (unsigned char)eolChar || !IsPlainLine(raw, length, autoMode, eofChar)) {
        return -1;
    }
    int oldLength = 0;
    if (!replace) {
        Kel_GetStringFromObj(objPtr, &oldLength);
    }
    if (replace || (oldLength == 0 && objPtr->typePtr == nullptr && !Kel_IsShared(objPtr))) {
        /* The value takes the line as its string alone. */
        KelSetUnsharedString(objPtr, raw, length);
    } else {
        Kel_SetObjLength(objPtr, oldLength + length);
        memcpy(objPtr->bytes + oldLength, raw, (size_t)length);
    }
    bufPtr->nextRemoved += length + 1;
    statePtr->inputEncodingFlags &= ~KEL_ENCODING_START;
    CommonGetsCleanup(statePtr);
    statePtr->flags &= ~CHANNEL_BLOCKED;
    return length;
}

} // namespace

/* ---------------------------------------------------------------- helpers of the channel files */

namespace kelio {

int FillInputBuffer(Channel *chanPtr) {
    ChannelState *statePtr = chanPtr->state;
    if (statePtr->flags & CHANNEL_DEAD) {
        Kel_SetErrno(EINVAL);
        return EINVAL;
    }

    /* Input handed down to this layer when another was stacked on it and taken off again. */
    if (chanPtr->inQueueHead != nullptr) {
        if (statePtr->inQueueHead == nullptr) {
            statePtr->inQueueHead = chanPtr->inQueueHead;
        } else {
            statePtr->inQueueTail->nextPtr = chanPtr->inQueueHead;
        }
        statePtr->inQueueTail = chanPtr->inQueueTail;
        chanPtr->inQueueHead = nullptr;
        chanPtr->inQueueTail = nullptr;
        return 0;
    }

    ChannelBuffer *bufPtr = statePtr->inQueueTail;
    int toRead;
    if (bufPtr != nullptr && bufPtr->nextAdded < bufPtr->bufLength) {
        toRead = bufPtr->bufLength - bufPtr->nextAdded;
    } else {
        bufPtr = statePtr->saveInBufPtr;
        statePtr->saveInBufPtr = nullptr;
        if (bufPtr != nullptr && bufPtr->bufLength - BUFFER_PADDING < statePtr->bufSize) {
            Kel_Free(reinterpret_cast<char *>(bufPtr));
            bufPtr = nullptr;
        }
        if (bufPtr == nullptr) {
            bufPtr = AllocChannelBuffer(statePtr->bufSize);
        }
        bufPtr->nextPtr = nullptr;
        toRead = statePtr->bufSize;
        if (statePtr->inQueueTail == nullptr) {
            statePtr->inQueueHead = bufPtr;
        } else {
            statePtr->inQueueTail->nextPtr = bufPtr;
        }
        statePtr->inQueueTail = bufPtr;
    }

    if (statePtr->flags & CHANNEL_EOF) {
        return 0;
    }

    int nread;
    int result = 0;
    if ((statePtr->flags & CHANNEL_NONBLOCKING) && (statePtr->flags & CHANNEL_TIMER_FEV)) {
        nread = -1;
        result = EAGAIN;
    } else {
        nread = chanPtr->typePtr->inputProc(chanPtr->instanceData, bufPtr->buf + bufPtr->nextAdded,
                                            toRead, &result);
    }
    if (nread > 0) {
        bufPtr->nextAdded += nread;
        if (nread < toRead) {
            statePtr->flags |= CHANNEL_BLOCKED;
        }
    } else if (nread == 0) {
        statePtr->flags |= CHANNEL_EOF;
        statePtr->inputEncodingFlags |= KEL_ENCODING_END;
    } else {
        if (result == EWOULDBLOCK || result == EAGAIN) {
            statePtr->flags |= CHANNEL_BLOCKED;
            result = EAGAIN;
        }
        Kel_SetErrno(result);
        return result;
    }
    return 0;
}

int ReadBytesTranslated(Channel *chanPtr, char *bufPtr, int toRead) {
    ChannelState *statePtr = chanPtr->state;
    if (!(statePtr->flags & CHANNEL_STICKY_EOF)) {
        statePtr->flags &= ~CHANNEL_EOF;
    }
    statePtr->flags &= ~(CHANNEL_BLOCKED | CHANNEL_NEED_MORE_DATA);
    int copied = 0;
    while (copied < toRead) {
        int copiedNow = CopyAndTranslateBuffer(statePtr, bufPtr + copied, toRead - copied);
        if (copiedNow == 0) {
            if (statePtr->flags & CHANNEL_EOF) {
                UpdateInterest(chanPtr);
                return copied;
            }
            if (statePtr->flags & CHANNEL_BLOCKED) {
                if (statePtr->flags & CHANNEL_NONBLOCKING) {
                    UpdateInterest(chanPtr);
                    return copied;
                }
                statePtr->flags &= ~CHANNEL_BLOCKED;
            }
            int result = FillInputBuffer(chanPtr);
            if (result != 0) {
                if (result == EAGAIN) {
                    UpdateInterest(chanPtr);
                    return copied;
                }
                return -1;
            }
        }
        copied += copiedNow;
    }
    statePtr->flags &= ~CHANNEL_BLOCKED;
    UpdateInterest(chanPtr);
    return copied;
}

} // namespace kelio

/* ---------------------------------------------------------------- reading */

int Kel_GetsObj(Kel_Channel chan, Kel_Obj *objPtr) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    Channel *chanPtr = statePtr->topChanPtr;
    if (kelio::CheckChannelAccess(statePtr, KEL_READABLE) != 0) {
        kelio::UpdateInterest(chanPtr);
        return -1;
    }
    int plainChars = GetsPlainLine(statePtr, objPtr, false);
    if (plainChars >= 0) {
        kelio::UpdateInterest(chanPtr);
        return plainChars;
    }

    /* A binary channel reads its bytes as characters of the same value. */
    Kel_Encoding ownEncoding = nullptr;
    Kel_Encoding encoding = statePtr->encoding;
    if (encoding == nullptr) {
        ownEncoding = Kel_GetEncoding(NULL, "iso8859-1");
        encoding = ownEncoding;
    }

    int oldLength;
    Kel_GetStringFromObj(objPtr, &oldLength);
    int oldFlags = statePtr->inputEncodingFlags;
    int oldSawCR = statePtr->flags & INPUT_SAW_CR;
    Kel_EncodingState oldState = statePtr->inputEncodingState;
    ChannelBuffer *headPtr = statePtr->inQueueHead;
    int oldRemoved = headPtr != nullptr ? headPtr->nextRemoved : BUFFER_PADDING;

    GetsState gs;
    gs.objPtr = objPtr;
    gs.dstOffset = oldLength;
    gs.encoding = encoding;
    gs.bufPtr = headPtr;
    gs.state = oldState;
    gs.rawRead = 0;
    gs.bytesWrote = 0;
    gs.charsWrote = 0;
    gs.totalChars = 0;
    gs.stopAtNewline = StopsAtNewline(encoding);

    int dst = oldLength;    /* start of the text not yet examined */
    int dstEnd = oldLength; /* end of the converted text */

    /* A crlf "\r" that an earlier read took from the end of the input, undecided: it starts
     * this line's text, with no raw bytes of its own. */
    int pendingCR = 0;
    if (statePtr->inputTranslation == KEL_TRANSLATE_CRLF && (statePtr->flags & INPUT_NEED_NL)) {
        statePtr->flags &= ~INPUT_NEED_NL;
        pendingCR = INPUT_NEED_NL;
        GrowString(objPtr, oldLength, 1, CONVERT_RESERVE)[oldLength] = '\r';
        gs.dstOffset = oldLength + 1;
        gs.totalChars = 1;
        dstEnd = oldLength + 1;
    }
    int eof = -1;           /* position of the EOF character */
    int eol = -1;           /* end of the line */
    int skip = 0;           /* bytes of the line end */
    int copiedTotal = -1;
    bool found = false;

    while (!found) {
        if (dst >= dstEnd) {
            if (FilterInputBytes(chanPtr, &gs) != 0) {
                goto restore;
            }
            dst = gs.dstOffset;
            dstEnd = dst + gs.bytesWrote;
        }
        char *bytes = objPtr->bytes;

        /* The line may end before the EOF character, so the search continues past it. */
        ScanForEofChar(statePtr, objPtr, dst, &dstEnd, &eof);

        switch (statePtr->inputTranslation) {
        case KEL_TRANSLATE_LF:
            for (eol = dst; eol < dstEnd; eol++) {
                if (bytes[eol] == '\n') {
                    skip = 1;
                    found = true;
                    break;
                }
            }
            break;
        case KEL_TRANSLATE_CR:
            for (eol = dst; eol < dstEnd; eol++) {
                if (bytes[eol] == '\r') {
                    skip = 1;
                    found = true;
                    break;
                }
            }
            break;
        case KEL_TRANSLATE_CRLF:
            for (eol = dst; eol < dstEnd; eol++) {
                if (objPtr->bytes[eol] != '\r') {
                    continue;
                }
                if (eol + 1 >= dstEnd) {
                    /* Convert more to see what follows the "\r", unless that is the EOF
                     * character: the data ends there. */
                    if (eof < 0) {
                        dst = dstEnd;
                        if (FilterInputBytes(chanPtr, &gs) != 0) {
                            goto restore;
                        }
                        dstEnd = gs.dstOffset + gs.bytesWrote;
                        ScanForEofChar(statePtr, objPtr, eol + 1, &dstEnd, &eof);
                    }
                    if (eol + 1 >= dstEnd) {
                        /* Nothing follows: the "\r" is part of the line. */
                        eol = eol + 1;
                        skip = 0;
                        found = true;
                        break;
                    }
                }
                if (objPtr->bytes[eol + 1] == '\n') {
                    skip = 2;
                    found = true;
                    break;
                }
            }
            break;
        case KEL_TRANSLATE_AUTO:
            if ((statePtr->flags & INPUT_SAW_CR) && dst < dstEnd) {
                statePtr->flags &= ~INPUT_SAW_CR;
                if (bytes[dst] == '\n') {
                    /* The "\n" of a "\r\n" whose "\r" ended the previous line: its raw
                     * bytes are consumed and it leaves the converted text. */
                    char tmp[KEL_UTF_MAX + 1];
                    int rawRead = 0;
                    ChannelBuffer *bufPtr = gs.bufPtr;
                    Kel_ExternalToUtf(NULL, gs.encoding, bufPtr->buf + bufPtr->nextRemoved,
                                      gs.rawRead, statePtr->inputEncodingFlags, &gs.state, tmp,
                                      KEL_UTF_MAX + 1, &rawRead, NULL, NULL);
                    bufPtr->nextRemoved += rawRead;
                    gs.rawRead -= rawRead;
                    gs.bytesWrote--;
                    gs.charsWrote--;
                    memmove(bytes + dst, bytes + dst + 1, (size_t)(dstEnd - dst - 1));
                    dstEnd--;
                    if (eof >= 0) {
                        eof--;
                    }
                }
            }
            for (eol = dst; eol < dstEnd; eol++) {
                if (objPtr->bytes[eol] == '\n') {
                    skip = 1;
                    found = true;
                    break;
                }
                if (objPtr->bytes[eol] != '\r') {
                    continue;
                }
                skip = 1;
                if (eol + 1 >= dstEnd) {
                    /* A "\r" at the end of what is there: look for a "\n" after it, unless
                     * the EOF character follows: the data ends there. */
                    if (eof < 0) {
                        dst = dstEnd;
                        PeekAhead(chanPtr, &dstEnd, &gs);
                        ScanForEofChar(statePtr, objPtr, eol + 1, &dstEnd, &eof);
                    }
                    if (eol + 1 >= dstEnd) {
                        statePtr->flags |= INPUT_SAW_CR;
                        found = true;
                        break;
                    }
                }
                if (objPtr->bytes[eol + 1] == '\n') {
                    skip = 2;
                }
                found = true;
                break;
            }
            break;
        default:
            Kel_Panic("unknown eol translation mode");
        }
        if (found) {
            break;
        }

        if (eof >= 0) {
            /* The EOF character stays unread; the data ends before it. */
            dstEnd = eof;
            statePtr->flags |= CHANNEL_EOF | CHANNEL_STICKY_EOF;
            statePtr->inputEncodingFlags |= KEL_ENCODING_END;
        }
        if (statePtr->flags & CHANNEL_EOF) {
            skip = 0;
            eol = dstEnd;
            if (eol == oldLength) {
                /* Nothing at all before the end of the data. */
                Kel_SetObjLength(objPtr, oldLength);
                CommonGetsCleanup(statePtr);
                copiedTotal = -1;
                goto done;
            }
            found = true;
            break;
        }
        dst = dstEnd;
    }

    {
        /* Consume exactly the raw bytes of the line and its line end: convert the current
         * chunk again from its starting state, limited to that text. The conversion sees all
         * the unread bytes, as the first one did: cut short at the chunk's end, a malformed
         * lead byte near that end would look like a cut character and nothing would be
         * consumed. */
        ChannelBuffer *bufPtr = gs.bufPtr;
        int chunkStart = gs.dstOffset;
        int rawRead = 0;
        int charsWrote = 0;
        if (bufPtr != nullptr && gs.rawRead > 0) {
            /* A cut character moved in front of the next buffer is still here behind the
             * chunk's data: it is seen again too. */
            int srcLen = BytesLeft(bufPtr);
            ChannelBuffer *nextPtr = bufPtr->nextPtr;
            if (nextPtr != nullptr) {
                int moved = BUFFER_PADDING - nextPtr->nextRemoved;
                if (moved > 0 && bufPtr->nextAdded + moved <= bufPtr->bufLength) {
                    srcLen += moved;
                }
            }
            statePtr->inputEncodingState = gs.state;
            Kel_ExternalToUtf(NULL, gs.encoding, bufPtr->buf + bufPtr->nextRemoved,
                              srcLen, statePtr->inputEncodingFlags,
                              &statePtr->inputEncodingState,
                              objPtr->bytes + chunkStart, eol - chunkStart + skip + KEL_UTF_MAX,
                              &rawRead, NULL, &charsWrote);
            bufPtr->nextRemoved += rawRead;
        }
        Kel_SetObjLength(objPtr, eol);
        CommonGetsCleanup(statePtr);
        statePtr->flags &= ~CHANNEL_BLOCKED;
        copiedTotal = gs.totalChars + charsWrote - skip;
        goto done;
    }

restore:
    /* No complete line: everything goes back as it was, to be read again. */
    UndoCharacterMoves(statePtr);
    headPtr = statePtr->inQueueHead;
    if (headPtr != nullptr) {
        headPtr->nextRemoved = oldRemoved;
        for (ChannelBuffer *bufPtr = headPtr->nextPtr; bufPtr != nullptr; bufPtr = bufPtr->nextPtr) {
            bufPtr->nextRemoved = BUFFER_PADDING;
        }
    }
    CommonGetsCleanup(statePtr);
    statePtr->inputEncodingState = oldState;
    statePtr->inputEncodingFlags = oldFlags;
    statePtr->flags = (statePtr->flags & ~INPUT_SAW_CR) | oldSawCR | pendingCR;
    Kel_SetObjLength(objPtr, oldLength);
    statePtr->flags |= CHANNEL_NEED_MORE_DATA;
    copiedTotal = -1;

done:
    Kel_FreeEncoding(ownEncoding);
    kelio::UpdateInterest(chanPtr);
    return copiedTotal;
}

int kelio::GetsPlainLineInto(Kel_Channel chan, Kel_Obj *objPtr) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    /* The entry check must pass, as it does then in the general read too. */
    if (statePtr->unreportedError != 0 || (statePtr->flags & CHANNEL_CLOSED) ||
        !(statePtr->flags & KEL_READABLE) || statePtr->csPtr != nullptr) {
        return -2;
    }
    kelio::CheckChannelAccess(statePtr, KEL_READABLE);
    int chars = GetsPlainLine(statePtr, objPtr, true);
    if (chars >= 0) {
        kelio::UpdateInterest(statePtr->topChanPtr);
        return chars;
    }
    return -2;
}

int Kel_Gets(Kel_Channel chan, Kel_DString *dsPtr) {
    Kel_Obj *objPtr = Kel_NewObj();
    Kel_IncrRefCount(objPtr);
    int charsStored = Kel_GetsObj(chan, objPtr);
    if (charsStored > 0) {
        int length;
        const char *string = Kel_GetStringFromObj(objPtr, &length);
        Kel_DStringAppend(dsPtr, string, length);
    }
    Kel_DecrRefCount(objPtr);
    return charsStored;
}

int Kel_Read(Kel_Channel chan, char *bufPtr, int toRead) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    if (kelio::CheckChannelAccess(statePtr, KEL_READABLE) != 0) {
        return -1;
    }
    return kelio::ReadBytesTranslated(statePtr->topChanPtr, bufPtr, toRead);
}

int Kel_ReadChars(Kel_Channel chan, Kel_Obj *objPtr, int toRead, int appendFlag) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    Channel *chanPtr = statePtr->topChanPtr;
    if (kelio::CheckChannelAccess(statePtr, KEL_READABLE) != 0) {
        kelio::UpdateInterest(chanPtr);
        return -1;
    }
    bool binary = statePtr->encoding == nullptr;
    int offset = 0;
    if (binary) {
        if (!appendFlag) {
            Kel_SetByteArrayLength(objPtr, 0);
        }
        Kel_GetByteArrayFromObj(objPtr, &offset);
    } else {
        if (!appendFlag) {
            Kel_SetObjLength(objPtr, 0);
        }
        Kel_GetStringFromObj(objPtr, &offset);
    }

    bool readAll = toRead < 0;
    int factor = UTF_EXPANSION_FACTOR;
    int copied = 0;
    while (readAll || toRead > 0) {
        while (statePtr->inQueueHead != nullptr && IsBufferEmpty(statePtr->inQueueHead) &&
               statePtr->inQueueHead->nextPtr != nullptr) {
            RecycleEmptyHead(statePtr);
        }
        int copiedNow = -1;
        if (statePtr->inQueueHead != nullptr) {
            if (binary) {
                copiedNow = ReadBinaryBytes(statePtr, objPtr, readAll ? -1 : toRead, &offset);
            } else {
                copiedNow = ReadEncodedChars(statePtr, objPtr, readAll ? -1 : toRead, &offset,
                                             &factor);
            }
            RecycleEmptyHead(statePtr);
        }
        if (copiedNow < 0) {
            if (statePtr->flags & CHANNEL_EOF) {
                if (statePtr->flags & INPUT_NEED_NL) {
                    /* A "\r" that ended the data is a "\r" of its own. */
                    statePtr->flags &= ~INPUT_NEED_NL;
                    if (binary) {
                        Kel_SetByteArrayLength(objPtr, offset + 1)[offset] = '\r';
                    } else {
                        GrowString(objPtr, offset, 1, CONVERT_RESERVE)[offset] = '\r';
                    }
                    offset++;
                    copied++;
                }
                break;
            }
            if (statePtr->flags & CHANNEL_BLOCKED) {
                if (statePtr->flags & CHANNEL_NONBLOCKING) {
                    break;
                }
                statePtr->flags &= ~CHANNEL_BLOCKED;
            }
            int result = kelio::FillInputBuffer(chanPtr);
            if (result != 0) {
                if (result == EAGAIN) {
                    break;
                }
                copied = -1;
                break;
            }
        } else {
            copied += copiedNow;
            if (!readAll) {
                toRead -= copiedNow;
            }
        }
    }

    statePtr->flags &= ~CHANNEL_BLOCKED;
    if (binary) {
        Kel_SetByteArrayLength(objPtr, offset);
    } else {
        Kel_SetObjLength(objPtr, offset);
    }
    kelio::UpdateInterest(chanPtr);
    return copied;
}

int Kel_ReadRaw(Kel_Channel chan, char *bufPtr, int bytesToRead) {
    auto *chanPtr = reinterpret_cast<Channel *>(chan);
    ChannelState *statePtr = chanPtr->state;
    if (kelio::CheckChannelAccess(statePtr, KEL_READABLE | CHANNEL_RAW_MODE) != 0) {
        return -1;
    }
    if (kelio::CheckChannelValid(NULL, chanPtr) != 0) {
        return -1;
    }
    int copied = 0;
    while (copied < bytesToRead) {
        /* Input of this layer that a layer above it left unread. */
        while (chanPtr->inQueueHead != nullptr && copied < bytesToRead) {
            ChannelBuffer *qPtr = chanPtr->inQueueHead;
            int n = BytesLeft(qPtr);
            if (n > bytesToRead - copied) {
                n = bytesToRead - copied;
            }
            memcpy(bufPtr + copied, qPtr->buf + qPtr->nextRemoved, (size_t)n);
            qPtr->nextRemoved += n;
            copied += n;
            if (IsBufferEmpty(qPtr)) {
                chanPtr->inQueueHead = qPtr->nextPtr;
                if (chanPtr->inQueueHead == nullptr) {
                    chanPtr->inQueueTail = nullptr;
                }
                Kel_Free(reinterpret_cast<char *>(qPtr));
            }
        }
        if (copied == bytesToRead) {
            break;
        }
        if (statePtr->flags & CHANNEL_EOF) {
            break;
        }
        if (statePtr->flags & CHANNEL_BLOCKED) {
            if (statePtr->flags & CHANNEL_NONBLOCKING) {
                break;
            }
            statePtr->flags &= ~CHANNEL_BLOCKED;
        }
        int nread;
        int result = 0;
        int want = bytesToRead - copied;
        if ((statePtr->flags & CHANNEL_NONBLOCKING) && (statePtr->flags & CHANNEL_TIMER_FEV)) {
            nread = -1;
            result = EAGAIN;
        } else {
            nread = chanPtr->typePtr->inputProc(chanPtr->instanceData, bufPtr + copied, want,
                                                &result);
        }
        if (nread > 0) {
            if (nread < want) {
                statePtr->flags |= CHANNEL_BLOCKED;
            }
            copied += nread;
            break;
        }
        if (nread == 0) {
            statePtr->flags |= CHANNEL_EOF;
            statePtr->inputEncodingFlags |= KEL_ENCODING_END;
            break;
        }
        if (result == EWOULDBLOCK || result == EAGAIN) {
            if (copied > 0) {
                return copied;
            }
            statePtr->flags |= CHANNEL_BLOCKED;
            result = EAGAIN;
        }
        Kel_SetErrno(result);
        return -1;
    }
    return copied;
}

int Kel_Ungets(Kel_Channel chan, const char *str, int len, int atEnd) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    Channel *chanPtr = statePtr->topChanPtr;
    int flags = statePtr->flags;
    if (kelio::CheckChannelAccess(statePtr, KEL_READABLE) != 0) {
        kelio::UpdateInterest(chanPtr);
        return -1;
    }
    statePtr->flags = flags;
    if (len < 0) {
        len = (int)strlen(str);
    }
    if (!(statePtr->flags & CHANNEL_STICKY_EOF)) {
        statePtr->flags &= ~(CHANNEL_BLOCKED | CHANNEL_EOF);
        ChannelBuffer *bufPtr = kelio::AllocChannelBuffer(len);
        memcpy(bufPtr->buf + bufPtr->nextAdded, str, (size_t)len);
        bufPtr->nextAdded += len;
        if (statePtr->inQueueHead == nullptr) {
            bufPtr->nextPtr = nullptr;
            statePtr->inQueueHead = bufPtr;
            statePtr->inQueueTail = bufPtr;
        } else if (atEnd) {
            bufPtr->nextPtr = nullptr;
            statePtr->inQueueTail->nextPtr = bufPtr;
            statePtr->inQueueTail = bufPtr;
        } else {
            bufPtr->nextPtr = statePtr->inQueueHead;
            statePtr->inQueueHead = bufPtr;
        }
    }
    kelio::UpdateInterest(chanPtr);
    return len;
}
