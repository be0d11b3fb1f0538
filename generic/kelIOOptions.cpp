/* Channel options: the generic options and the driver's own, blocking modes of every layer,
 * seek and tell, and the status of a channel (EOF, blocked, buffered bytes, buffer size). */
#include "kelIO.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Reads and changes the settings and position of a channel whose layers share one ChannelState:
// options, blocking mode, byte position, end of input and buffer size. An option name is tried
// against the generic options first and then handed to the driver of the top layer, which rejects
// what it doesn't know or, lacking an option procedure, leaves that to Kel_BadChannelOption. Seek
// and tell reconcile the driver's position with the bytes still held in buffers, so they count
// those bytes before anything is discarded or flushed. A background copy in progress blocks option
// changes, while queries report the flags it saved.
static_assert(EFAULT == 14, "errno values of the channel system match the runtime's numbering");

namespace {

/* An option name matches when it is at least minLength long, its second character is the
 * option's first letter, and it is a prefix of the full name. */
bool OptionMatches(const char *name, size_t length, const char *full, size_t minLength) {
    // The length test comes first, so name[1] exists for the minimums used here, which are all 2
    // or more. The minimum also settles shared prefixes: "-buffer" has 7 characters and matches
    // neither -buffering nor -buffersize, which need 8, while "-buffers" picks the second. An
    // exact name longer than the option fails in strncmp at the terminating null.
    return length >= minLength && name[1] == full[1] && strncmp(name, full, length) == 0;
}

// The default branch also covers KEL_TRANSLATE_AUTO, so each mode without a case of its own reads
// back as "auto".
const char *TranslationName(Kel_EolTranslation translation) {
    switch (translation) {
    case KEL_TRANSLATE_CR:
        return "cr";
    case KEL_TRANSLATE_LF:
        return "lf";
    case KEL_TRANSLATE_CRLF:
        return "crlf";
    default:
        return "auto";
    }
}

// Zero means that no end-of-file character is set. It becomes an empty element rather than no
// element, so a two-way list keeps its read and write places.
void AppendEofChar(Kel_DString *dsPtr, int eofChar) {
    if (eofChar == 0) {
        Kel_DStringAppendElement(dsPtr, "");
    } else {
        char buf[4];
        snprintf(buf, sizeof(buf), "%c", eofChar);
        Kel_DStringAppendElement(dsPtr, buf);
    }
}

/* After a change of buffer size or encoding: spare buffers of the old size go, and the
 * output stage fits the new size. */
void ResetBuffers(ChannelState *statePtr) {
    // The saved buffer was kept for reuse and has the old capacity, so it can't serve once bufSize
    // has changed.
    if (statePtr->saveInBufPtr != nullptr) {
        Kel_Free(reinterpret_cast<char *>(statePtr->saveInBufPtr));
        statePtr->saveInBufPtr = nullptr;
    }
    ChannelBuffer *headPtr = statePtr->inQueueHead;
    // A queued buffer may go when it is the sole one and holds no bytes. With unread data in the
    // queue nothing is touched, since freeing it would lose input.
    if (headPtr != nullptr && headPtr->nextPtr == nullptr && IsBufferEmpty(headPtr)) {
        Kel_Free(reinterpret_cast<char *>(headPtr));
        statePtr->inQueueHead = nullptr;
        statePtr->inQueueTail = nullptr;
    }
    if (statePtr->outputStage != nullptr) {
        Kel_Free(statePtr->outputStage);
        statePtr->outputStage = nullptr;
    }
    // The stage exists only for a writable channel with an encoding. The caller must therefore
    // have stored the new bufSize or encoding before calling.
    if (statePtr->encoding != nullptr && (statePtr->flags & KEL_WRITABLE)) {
        statePtr->outputStage = Kel_Alloc(static_cast<unsigned int>(statePtr->bufSize + 2));
    }
}

/* Parses a translation word of one direction; false for a word that is none of them. */
bool ParseTranslation(const char *value, bool output, Kel_EolTranslation *resultPtr,
                      bool *binaryPtr) {
    *binaryPtr = false;
    // The direction matters for "auto" alone: input keeps it as a mode that recognizes line ends,
    // while output needs one definite line end and gets CRLF. "binary" gives LF and sets the extra
    // flag, by which the caller also drops the encoding and the end-of-file character.
    if (strcmp(value, "auto") == 0) {
        *resultPtr = output ? KEL_TRANSLATE_CRLF : KEL_TRANSLATE_AUTO;
    } else if (strcmp(value, "binary") == 0) {
        *resultPtr = KEL_TRANSLATE_LF;
        *binaryPtr = true;
    } else if (strcmp(value, "lf") == 0) {
        *resultPtr = KEL_TRANSLATE_LF;
    } else if (strcmp(value, "cr") == 0) {
        *resultPtr = KEL_TRANSLATE_CR;
    } else if (strcmp(value, "crlf") == 0 || strcmp(value, "platform") == 0) {
        *resultPtr = KEL_TRANSLATE_CRLF;
    } else {
        return false;
    }
    return true;
}

// Takes over argv from SetTranslation and frees it, so the caller must return at once without
// touching the list again.
int BadTranslation(Kel_Interp *interp, char **argv) {
    if (interp != nullptr) {
        Kel_AppendResult(interp,
                         "bad value for -translation: must be one of auto, binary, cr, lf, "
                         "crlf, or platform",
                         (char *)NULL);
    }
    Kel_Free(reinterpret_cast<char *>(argv));
    return KEL_ERROR;
}

// Splits the value into one word for both directions or a read word and a write word, then applies
// each to its side. The split list has to be freed on every way out after a successful split, and
// both mode pointers point into it, so that free comes last.
int SetTranslation(Kel_Interp *interp, Channel *chanPtr, const char *newValue) {
    ChannelState *statePtr = chanPtr->state;
    int argc;
    char **argv;
    if (Kel_SplitList(interp, newValue, &argc, &argv) != KEL_OK) {
        return KEL_ERROR;
    }
    const char *readMode = nullptr;
    const char *writeMode = nullptr;
    // A word for a direction the channel isn't open for becomes null and is skipped without being
    // parsed. For "lf crlf" on a write-only channel, "lf" is ignored and output becomes CRLF.
    if (argc == 1) {
        readMode = (statePtr->flags & KEL_READABLE) ? argv[0] : nullptr;
        writeMode = (statePtr->flags & KEL_WRITABLE) ? argv[0] : nullptr;
    } else if (argc == 2) {
        readMode = (statePtr->flags & KEL_READABLE) ? argv[0] : nullptr;
        writeMode = (statePtr->flags & KEL_WRITABLE) ? argv[1] : nullptr;
    } else {
        if (interp != nullptr) {
            Kel_AppendResult(interp, "bad value for -translation: must be a one or two element list",
                             (char *)NULL);
        }
        Kel_Free(reinterpret_cast<char *>(argv));
        return KEL_ERROR;
    }

    if (readMode != nullptr) {
        Kel_EolTranslation translation = statePtr->inputTranslation;
        bool binary = false;
        // An empty word leaves the current mode alone, because translation was preset to it. That
        // lets a caller change one side, as in "{} lf".
        if (*readMode != '\0' && !ParseTranslation(readMode, false, &translation, &binary)) {
            return BadTranslation(interp, argv);
        }
        // A null encoding means that bytes pass unconverted. The state holds one encoding for both
        // directions, so asking for binary on one side takes the conversion away from the other
        // too.
        if (binary) {
            statePtr->inEofChar = 0;
            Kel_FreeEncoding(statePtr->encoding);
            statePtr->encoding = nullptr;
        }
        // Setting the same mode again keeps the line-end state of a read in progress. A real
        // change drops it, since a remembered CR has meaning under the old mode only, and lets the
        // channel work out anew which events it waits for.
        if (translation != statePtr->inputTranslation) {
            statePtr->inputTranslation = translation;
            statePtr->flags &= ~(INPUT_SAW_CR | INPUT_NEED_NL | CHANNEL_NEED_MORE_DATA);
            kelio::UpdateInterest(chanPtr);
        }
    }
    if (writeMode != nullptr && *writeMode != '\0') {
        Kel_EolTranslation translation;
        bool binary = false;
        if (!ParseTranslation(writeMode, true, &translation, &binary)) {
            return BadTranslation(interp, argv);
        }
        statePtr->outputTranslation = translation;
        if (binary) {
            statePtr->outEofChar = 0;
            Kel_FreeEncoding(statePtr->encoding);
            statePtr->encoding = nullptr;
        }
    }
    Kel_Free(reinterpret_cast<char *>(argv));
    return KEL_OK;
}

// Accepts an empty list, which turns both characters off, one element for each open direction, or
// a read element followed by a write element. The first byte of an element counts and the rest is
// ignored; an empty element gives byte 0, which turns that side off.
int SetEofChar(Kel_Interp *interp, ChannelState *statePtr, const char *newValue) {
    int argc;
    char **argv;
    if (Kel_SplitList(interp, newValue, &argc, &argv) != KEL_OK) {
        return KEL_ERROR;
    }
    if (argc == 0) {
        statePtr->inEofChar = 0;
        statePtr->outEofChar = 0;
    } else if (argc == 1) {
        if (statePtr->flags & KEL_WRITABLE) {
            // The cast keeps bytes above 127 positive, so 0xFF is stored as 255 and not as -1.
            statePtr->outEofChar = (unsigned char)argv[0][0];
        }
        if (statePtr->flags & KEL_READABLE) {
            statePtr->inEofChar = (unsigned char)argv[0][0];
        }
    } else if (argc == 2) {
        if (statePtr->flags & KEL_READABLE) {
            statePtr->inEofChar = (unsigned char)argv[0][0];
        }
        if (statePtr->flags & KEL_WRITABLE) {
            statePtr->outEofChar = (unsigned char)argv[1][0];
        }
    } else {
        if (interp != nullptr) {
            Kel_AppendResult(interp,
                             "bad value for -eofchar: should be a list of zero, one, or two "
                             "elements",
                             (char *)NULL);
        }
        Kel_Free(reinterpret_cast<char *>(argv));
        return KEL_ERROR;
    }
    Kel_Free(reinterpret_cast<char *>(argv));
    return KEL_OK;
}

/* Bytes waiting for the driver, marking a current buffer with data ready. */
int OutputBuffered(ChannelState *statePtr) {
    int outputBuffered = 0;
    for (ChannelBuffer *bufPtr = statePtr->outQueueHead; bufPtr != nullptr; bufPtr = bufPtr->nextPtr) {
        outputBuffered += BytesLeft(bufPtr);
    }
    // The buffer being filled isn't in the output queue yet, so it is counted apart. Marking it
    // ready is a side effect that Kel_Seek and Kel_Tell both cause, and in Kel_Seek it happens
    // before FlushChannel is called.
    if (statePtr->curOutPtr != nullptr && BytesLeft(statePtr->curOutPtr) > 0) {
        statePtr->flags |= BUFFER_READY;
        outputBuffered += BytesLeft(statePtr->curOutPtr);
    }
    return outputBuffered;
}

int QueueBytes(const ChannelBuffer *bufPtr) {
    int n = 0;
    for (; bufPtr != nullptr; bufPtr = bufPtr->nextPtr) {
        n += BytesLeft(bufPtr);
    }
    return n;
}

/* The common checks of seek and tell; the top layer, or NULL with errno set. */
Channel *SeekableTop(ChannelState *statePtr) {
    // The access check runs before the top layer is looked at. Passing both direction bits lets
    // callers accept a channel without naming a single direction.
    if (kelio::CheckChannelAccess(statePtr, KEL_READABLE | KEL_WRITABLE) != 0) {
        return nullptr;
    }
    Channel *chanPtr = statePtr->topChanPtr;
    if (kelio::CheckChannelValid(NULL, chanPtr) != 0) {
        return nullptr;
    }
    if (chanPtr->typePtr->seekProc == nullptr) {
        Kel_SetErrno(EINVAL);
        return nullptr;
    }
    return chanPtr;
}

} // namespace

/* ---------------------------------------------------------------- blocking modes */

namespace kelio {

// Walks from the top layer down, whichever layer the caller passes in. Layers without a type or
// without a blocking procedure are passed over and count as success. The first failing layer ends
// the walk, and its code is both returned and put in errno, where SetBlockMode picks it up for its
// message.
int StackSetBlockMode(Channel *chanPtr, int mode) {
    for (Channel *layerPtr = chanPtr->state->topChanPtr; layerPtr != nullptr;
         layerPtr = layerPtr->downChanPtr) {
        if (layerPtr->typePtr == nullptr) {
            continue;
        }
        Kel_DriverBlockModeProc *blockModeProc = Kel_ChannelBlockModeProc(layerPtr->typePtr);
        if (blockModeProc != nullptr) {
            int result = blockModeProc(layerPtr->instanceData, mode);
            if (result != 0) {
                Kel_SetErrno(result);
                return result;
            }
        }
    }
    return 0;
}

int SetBlockMode(Kel_Interp *interp, Channel *chanPtr, int mode) {
    ChannelState *statePtr = chanPtr->state;
    if (StackSetBlockMode(chanPtr, mode) != 0) {
        if (interp != nullptr) {
            Kel_AppendResult(interp, "error setting blocking mode: ", Kel_PosixError(interp),
                             (char *)NULL);
        }
        return KEL_ERROR;
    }
    // The flags change only after the drivers have accepted the mode, so a failure leaves the
    // recorded mode as it was. Blocking mode also drops the mark of a scheduled background flush.
    if (mode == KEL_MODE_BLOCKING) {
        statePtr->flags &= ~(CHANNEL_NONBLOCKING | BG_FLUSH_SCHEDULED);
    } else {
        statePtr->flags |= CHANNEL_NONBLOCKING;
    }
    return KEL_OK;
}

} // namespace kelio

/* ---------------------------------------------------------------- options */

int Kel_BadChannelOption(Kel_Interp *interp, const char *optionName, const char *optionList) {
    if (interp != nullptr) {
        Kel_DString ds;
        Kel_DStringInit(&ds);
        Kel_DStringAppend(&ds, "blocking buffering buffersize encoding eofchar translation", -1);
        if (optionList != nullptr && *optionList != '\0') {
            Kel_DStringAppend(&ds, " ", 1);
            Kel_DStringAppend(&ds, optionList, -1);
        }
        int argc;
        char **argv;
        if (Kel_SplitList(NULL, Kel_DStringValue(&ds), &argc, &argv) != KEL_OK) {
            // A list that can't be split is a mistake in the driver and not in user input, hence
            // the panic instead of an error result.
            Kel_Panic("malformed option list in channel driver");
        }
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "bad option \"", optionName, "\": should be one of ", (char *)NULL);
        int i;
        for (i = 0; i < argc - 1; i++) {
            Kel_AppendResult(interp, "-", argv[i], ", ", (char *)NULL);
        }
        // The loop stops one short so that the last name gets "or". The six generic names
        // guarantee that argv[i] exists here.
        Kel_AppendResult(interp, "or -", argv[i], (char *)NULL);
        Kel_DStringFree(&ds);
        Kel_Free(reinterpret_cast<char *>(argv));
    }
    Kel_SetErrno(EINVAL);
    return KEL_ERROR;
}

// With a null or empty name, appends name and value pairs for all options; with a name, appends
// just that option's value and returns. The result goes to dsPtr, while errors go to interp.
int Kel_GetChannelOption(Kel_Interp *interp, Kel_Channel chan, const char *optionName,
                         Kel_DString *dsPtr) {
    auto *chanPtr = reinterpret_cast<Channel *>(chan);
    ChannelState *statePtr = chanPtr->state;

    /* A copy's temporary changes are not shown. */
    int flags = statePtr->flags;
    if (statePtr->csPtr != nullptr) {
        // When one state serves as both source and target of the copy, the read side's saved flags
        // are used.
        flags = statePtr->csPtr->readPtr->state == statePtr ? statePtr->csPtr->readFlags
                                                             : statePtr->csPtr->writeFlags;
    }
    size_t len = optionName != nullptr ? strlen(optionName) : 0;
    bool all = len == 0;
    int direction = flags & (KEL_READABLE | KEL_WRITABLE);
    bool both = direction == (KEL_READABLE | KEL_WRITABLE);

    if (all || OptionMatches(optionName, len, "-blocking", 3)) {
        if (all) {
            Kel_DStringAppendElement(dsPtr, "-blocking");
        }
        Kel_DStringAppendElement(dsPtr, (flags & CHANNEL_NONBLOCKING) ? "0" : "1");
        if (!all) {
            return KEL_OK;
        }
    }
    if (all || OptionMatches(optionName, len, "-buffering", 8)) {
        if (all) {
            Kel_DStringAppendElement(dsPtr, "-buffering");
        }
        const char *value = "full";
        // The two buffering flags exclude each other, and neither being set means full buffering.
        if (flags & CHANNEL_LINEBUFFERED) {
            value = "line";
        } else if (flags & CHANNEL_UNBUFFERED) {
            value = "none";
        }
        Kel_DStringAppendElement(dsPtr, value);
        if (!all) {
            return KEL_OK;
        }
    }
    if (all || OptionMatches(optionName, len, "-buffersize", 8)) {
        if (all) {
            Kel_DStringAppendElement(dsPtr, "-buffersize");
        }
        char buf[24];
        snprintf(buf, sizeof(buf), "%d", statePtr->bufSize);
        Kel_DStringAppendElement(dsPtr, buf);
        if (!all) {
            return KEL_OK;
        }
    }
    if (all || OptionMatches(optionName, len, "-encoding", 3)) {
        if (all) {
            Kel_DStringAppendElement(dsPtr, "-encoding");
        }
        Kel_DStringAppendElement(dsPtr, statePtr->encoding == nullptr
                                            ? "binary"
                                            : Kel_GetEncodingName(statePtr->encoding));
        if (!all) {
            return KEL_OK;
        }
    }
    if (all || OptionMatches(optionName, len, "-eofchar", 3)) {
        if (all) {
            Kel_DStringAppendElement(dsPtr, "-eofchar");
            // In the full listing each name must be followed by exactly one element, so two
            // directions are wrapped in a sublist. For a single option the two values are appended
            // directly, since dsPtr is then itself the list; this is why the return below comes
            // before the sublist is closed.
            if (both) {
                Kel_DStringStartSublist(dsPtr);
            }
        }
        if (flags & KEL_READABLE) {
            AppendEofChar(dsPtr, statePtr->inEofChar);
        }
        if (flags & KEL_WRITABLE) {
            AppendEofChar(dsPtr, statePtr->outEofChar);
        }
        // A channel open in neither direction still needs a value, or the pairs of the full
        // listing would shift.
        if (direction == 0) {
            Kel_DStringAppendElement(dsPtr, "");
        }
        if (!all) {
            return KEL_OK;
        }
        if (both) {
            Kel_DStringEndSublist(dsPtr);
        }
    }
    if (all || OptionMatches(optionName, len, "-translation", 2)) {
        if (all) {
            Kel_DStringAppendElement(dsPtr, "-translation");
            if (both) {
                Kel_DStringStartSublist(dsPtr);
            }
        }
        if (flags & KEL_READABLE) {
            Kel_DStringAppendElement(dsPtr, TranslationName(statePtr->inputTranslation));
        }
        if (flags & KEL_WRITABLE) {
            Kel_DStringAppendElement(dsPtr, TranslationName(statePtr->outputTranslation));
        }
        if (direction == 0) {
            Kel_DStringAppendElement(dsPtr, "auto");
        }
        if (!all) {
            return KEL_OK;
        }
        if (both) {
            Kel_DStringEndSublist(dsPtr);
        }
    }

    Channel *topPtr = statePtr->topChanPtr;
    // The driver receives the original name, so a null or empty one asks it to append its own
    // pairs after the generic ones. A dead channel's driver isn't called; the full listing then
    // ends successfully with the generic options.
    if (topPtr->typePtr != nullptr && topPtr->typePtr->getOptionProc != nullptr &&
        !(statePtr->flags & CHANNEL_DEAD)) {
        return topPtr->typePtr->getOptionProc(topPtr->instanceData, interp, optionName, dsPtr);
    }
    if (all) {
        return KEL_OK;
    }
    return Kel_BadChannelOption(interp, optionName, NULL);
}

int Kel_SetChannelOption(Kel_Interp *interp, Kel_Channel chan, const char *optionName,
                         const char *newValue) {
    auto *chanPtr = reinterpret_cast<Channel *>(chan);
    ChannelState *statePtr = chanPtr->state;
    // The copy has changed the channel's flags for its own use and keeps the former ones aside, so
    // an option set now would mix with those temporary settings.
    if (statePtr->csPtr != nullptr) {
        if (interp != nullptr) {
            Kel_AppendResult(interp, "unable to set channel options: background copy in progress",
                             (char *)NULL);
        }
        return KEL_ERROR;
    }
    if (kelio::CheckChannelValid(interp, chanPtr) != 0) {
        return KEL_ERROR;
    }
    size_t len = strlen(optionName);

    if (OptionMatches(optionName, len, "-blocking", 3)) {
        int newMode;
        if (Kel_GetBoolean(interp, newValue, &newMode) != KEL_OK) {
            return KEL_ERROR;
        }
        return kelio::SetBlockMode(interp, chanPtr,
                                   newMode ? KEL_MODE_BLOCKING : KEL_MODE_NONBLOCKING);
    }
    if (OptionMatches(optionName, len, "-buffering", 8)) {
        size_t valueLen = strlen(newValue);
        // Prefixes are accepted, so "l" is enough for line. The length test is needed because
        // strncmp with length 0 would match an empty value.
        if (valueLen > 0 && newValue[0] == 'f' && strncmp(newValue, "full", valueLen) == 0) {
            statePtr->flags &= ~(CHANNEL_UNBUFFERED | CHANNEL_LINEBUFFERED);
        } else if (valueLen > 0 && newValue[0] == 'l' && strncmp(newValue, "line", valueLen) == 0) {
            statePtr->flags &= ~CHANNEL_UNBUFFERED;
            statePtr->flags |= CHANNEL_LINEBUFFERED;
        } else if (valueLen > 0 && newValue[0] == 'n' && strncmp(newValue, "none", valueLen) == 0) {
            statePtr->flags &= ~CHANNEL_LINEBUFFERED;
            statePtr->flags |= CHANNEL_UNBUFFERED;
        } else if (interp != nullptr) {
            Kel_AppendResult(interp, "bad value for -buffering: must be one of full, line, or none",
                             (char *)NULL);
            return KEL_ERROR;
        }
        return KEL_OK;
    }
    if (OptionMatches(optionName, len, "-buffersize", 8)) {
        long size = strtol(newValue, NULL, 10);
        // A size out of range is replaced by the default instead of being refused, unlike in
        // Kel_SetChannelBufferSize, which ignores it. The range test runs on the long, before the
        // value is narrowed to int.
        if (size < CHANNELBUFFER_MIN_SIZE || size > CHANNELBUFFER_MAX_SIZE) {
            size = CHANNELBUFFER_DEFAULT_SIZE;
        }
        statePtr->bufSize = (int)size;
        ResetBuffers(statePtr);
        return KEL_OK;
    }
    if (OptionMatches(optionName, len, "-encoding", 3)) {
        Kel_Encoding encoding = nullptr;
        if (newValue[0] != '\0' && strcmp(newValue, "binary") != 0) {
            // The new encoding is obtained before the old one is released, so an unknown name
            // leaves the channel as it was.
            encoding = Kel_GetEncoding(interp, newValue);
            if (encoding == nullptr) {
                return KEL_ERROR;
            }
        }
        Kel_FreeEncoding(statePtr->encoding);
        statePtr->encoding = encoding;
        // Conversion state belongs to the encoding that made it. Both directions therefore start
        // afresh, and the flag for an incomplete character is cleared because the bytes at hand
        // may be enough for the new encoding.
        statePtr->inputEncodingState = nullptr;
        statePtr->inputEncodingFlags = KEL_ENCODING_START;
        statePtr->outputEncodingState = nullptr;
        statePtr->outputEncodingFlags = KEL_ENCODING_START;
        statePtr->flags &= ~CHANNEL_NEED_MORE_DATA;
        kelio::UpdateInterest(chanPtr);
        ResetBuffers(statePtr);
        return KEL_OK;
    }
    if (OptionMatches(optionName, len, "-eofchar", 3)) {
        return SetEofChar(interp, statePtr, newValue);
    }
    if (OptionMatches(optionName, len, "-translation", 2)) {
        return SetTranslation(interp, chanPtr, newValue);
    }

    Channel *topPtr = statePtr->topChanPtr;
    // Reached only by names that matched no generic option, so a driver can't redefine one of
    // those.
    if (topPtr->typePtr->setOptionProc != nullptr) {
        return topPtr->typePtr->setOptionProc(topPtr->instanceData, interp, optionName, newValue);
    }
    return Kel_BadChannelOption(interp, optionName, NULL);
}

/* ---------------------------------------------------------------- seek and tell */

int Kel_Seek(Kel_Channel chan, int offset, int mode) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    Channel *chanPtr = SeekableTop(statePtr);
    if (chanPtr == nullptr) {
        return -1;
    }
    int inputBuffered = Kel_InputBuffered(chan);
    int outputBuffered = OutputBuffered(statePtr);
    // Unread input puts the driver ahead of the caller and unwritten output puts it behind. With
    // both present there is no single current position to start from.
    if (inputBuffered != 0 && outputBuffered != 0) {
        Kel_SetErrno(EFAULT);
        return -1;
    }
    if (mode == SEEK_CUR) {
        // The driver has already read past the caller by the buffered bytes. If it stands at 4096
        // with 3096 bytes unread, the caller is at 1000; a seek by 10 becomes 10 - 3096 = -3086
        // and lands on 1010. Absolute and end-based offsets need no correction.
        offset -= inputBuffered;
    }

    /* Buffered input is gone, and with it whatever a line end left pending. */
    kelio::DiscardInputQueued(statePtr, 0);
    // The top layer has an input queue of its own beside the one in the shared state, and
    // Kel_InputBuffered counted both. Bytes left here would be read after the seek as if they came
    // from the new position.
    while (chanPtr->inQueueHead != nullptr) {
        ChannelBuffer *bufPtr = chanPtr->inQueueHead;
        chanPtr->inQueueHead = bufPtr->nextPtr;
        Kel_Free(reinterpret_cast<char *>(bufPtr));
    }
    chanPtr->inQueueTail = nullptr;
    statePtr->flags &=
        ~(CHANNEL_EOF | CHANNEL_STICKY_EOF | CHANNEL_BLOCKED | INPUT_SAW_CR | INPUT_NEED_NL);

    /* The flush and the seek run in blocking mode. */
    bool wasAsync = (statePtr->flags & CHANNEL_NONBLOCKING) != 0;
    if (wasAsync) {
        if (kelio::StackSetBlockMode(chanPtr, KEL_MODE_BLOCKING) != 0) {
            return -1;
        }
        // The flag follows the drivers, so that FlushChannel finds the channel marked as blocking.
        statePtr->flags &= ~(CHANNEL_NONBLOCKING | BG_FLUSH_SCHEDULED);
    }

    int curPos;
    // If the flush fails the driver isn't moved, since output meant for the old position is still
    // pending.
    if (kelio::FlushChannel(NULL, chanPtr, 0) != 0) {
        curPos = -1;
    } else {
        int result = 0;
        curPos = chanPtr->typePtr->seekProc(chanPtr->instanceData, (long)offset, mode, &result);
        if (curPos == -1) {
            // The driver reports its error through result, which counts only when the position is
            // -1.
            Kel_SetErrno(result);
        }
    }

    if (wasAsync) {
        // Switching the mode back may overwrite errno, so the error of the flush or seek is kept
        // across it.
        int err = errno;
        statePtr->flags |= CHANNEL_NONBLOCKING;
        if (kelio::StackSetBlockMode(chanPtr, KEL_MODE_NONBLOCKING) != 0) {
            return -1;
        }
        errno = err;
    }
    return curPos;
}

int Kel_Tell(Kel_Channel chan) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    Channel *chanPtr = SeekableTop(statePtr);
    if (chanPtr == nullptr) {
        return -1;
    }
    int inputBuffered = QueueBytes(statePtr->inQueueHead);
    int outputBuffered = OutputBuffered(statePtr);
    if (inputBuffered != 0 && outputBuffered != 0) {
        Kel_SetErrno(EFAULT);
        return -1;
    }
    int result = 0;
    // A relative seek by 0 asks the driver for its position without moving it.
    int curPos = chanPtr->typePtr->seekProc(chanPtr->instanceData, 0L, SEEK_CUR, &result);
    if (curPos == -1) {
        Kel_SetErrno(result);
        return -1;
    }
    if (inputBuffered != 0) {
        // Input read ahead is subtracted and output not yet written is added. A driver at 4096
        // with 3096 bytes unread gives 1000; one at 500 with 120 bytes waiting gives 620. The
        // check above ensures that at most one of the counts is nonzero.
        return curPos - inputBuffered;
    }
    return curPos + outputBuffered;
}

/* ---------------------------------------------------------------- status */

int Kel_Eof(Kel_Channel chan) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    if (statePtr->flags & CHANNEL_STICKY_EOF) {
        return 1;
    }
    // A plain end of file is reported after the buffered bytes have been consumed, so a reader
    // doesn't stop before the last data. The sticky one above counts at once, whatever is still
    // buffered.
    return (statePtr->flags & CHANNEL_EOF) && Kel_InputBuffered(chan) == 0 ? 1 : 0;
}

int Kel_InputBlocked(Kel_Channel chan) {
    return (reinterpret_cast<Channel *>(chan)->state->flags & CHANNEL_BLOCKED) ? 1 : 0;
}

int Kel_InputBuffered(Kel_Channel chan) {
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    // Adds the shared queue and the top layer's own queue, whichever layer chan refers to.
    // Kel_ChannelBuffered below counts the queue of the given layer alone.
    return QueueBytes(statePtr->inQueueHead) + QueueBytes(statePtr->topChanPtr->inQueueHead);
}

int Kel_ChannelBuffered(Kel_Channel chan) {
    return QueueBytes(reinterpret_cast<Channel *>(chan)->inQueueHead);
}

void Kel_SetChannelBufferSize(Kel_Channel chan, int sz) {
    // A size out of range leaves the channel unchanged, with no error reported.
    if (sz < CHANNELBUFFER_MIN_SIZE || sz > CHANNELBUFFER_MAX_SIZE) {
        return;
    }
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    statePtr->bufSize = sz;
    // The output stage is sized from the buffer size, so it is replaced along with it, under the
    // same conditions as in ResetBuffers.
    if (statePtr->outputStage != nullptr) {
        Kel_Free(statePtr->outputStage);
        statePtr->outputStage = nullptr;
    }
    if (statePtr->encoding != nullptr && (statePtr->flags & KEL_WRITABLE)) {
        statePtr->outputStage = Kel_Alloc(static_cast<unsigned int>(sz + 2));
    }
}

int Kel_GetChannelBufferSize(Kel_Channel chan) {
    return reinterpret_cast<Channel *>(chan)->state->bufSize;
}
