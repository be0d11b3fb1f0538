/* The channel commands that need no platform channel: puts, flush, gets, read, seek, tell,
 * close, fconfigure, eof and fblocked. */
#include "kelIO.h"

#include <cstdio>
#include <cstring>

namespace {

/* A channel found for a name, which must be open in the direction asked for. */
Kel_Channel CheckDirection(Kel_Interp *interp, Kel_Channel chan, int mode, const char *name,
                           int direction) {
    // A lookup that found nothing passes straight through with no text added here, so whatever the
    // lookup left in the result is what the caller's KEL_ERROR returns with.
    if (chan == nullptr) {
        return nullptr;
    }
    // The mode is a set of bits, and a direction of 0 asks for no particular one: seek, tell,
    // close, fconfigure and eof pass 0 and so accept a channel opened either way.
    if (direction != 0 && !(mode & direction)) {
        Kel_AppendResult(interp, "channel \"", name,
                         direction == KEL_WRITABLE ? "\" wasn't opened for writing"
                                                   : "\" wasn't opened for reading",
                         (char *)NULL);
        return nullptr;
    }
    return chan;
}

/* The channel named by a word, which must be open in the direction asked for. */
Kel_Channel ChannelFor(Kel_Interp *interp, const char *name, int direction) {
    int mode = 0;
    Kel_Channel chan = Kel_GetChannel(interp, name, &mode);
    // The mode starts at 0 and is filled by the lookup. Arguments are evaluated before the call,
    // so the null test in CheckDirection comes before the mode has any meaning.
    return CheckDirection(interp, chan, mode, name, direction);
}

/* The same for a word given as a value, which keeps the channel found. */
Kel_Channel ChannelFor(Kel_Interp *interp, Kel_Obj *nameObjPtr, int direction) {
    int mode = 0;
    Kel_Channel chan = kelio::GetChannelFromObj(interp, nameObjPtr, &mode);
    return CheckDirection(interp, chan, mode, Kel_GetString(nameObjPtr), direction);
}

// Turns a failed channel operation into an error result. The prefix passed in ends with an open
// quote which this closes after the name, so "error writing \"" and stdout give: error writing
// "stdout": followed by the system's reason. The reset comes first so that text left by the failed
// call is not mixed in.
int IoFailure(Kel_Interp *interp, const char *what, const char *name) {
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, what, name, "\": ", Kel_PosixError(interp), (char *)NULL);
    return KEL_ERROR;
}

/* The one argument "channelId" of tell, close, eof and the like: the channel, or NULL with
 * an error when the count is wrong or no such channel is open in the mode. */
Kel_Channel SoleChannelArgument(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int mode) {
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "channelId");
        return nullptr;
    }
    return ChannelFor(interp, objv[1], mode);
}

} // namespace

// The words are sorted out by count: after an optional leading -nonewline, i is the first word
// left and remaining is how many there are. One is the string, two are channel and string, three
// add the old trailing word.
int Kel_PutsObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    int newline = 1;
    int i = 1;
    // A leading -nonewline is taken as the option even when it is the sole word, so "puts
    // -nonewline" leaves remaining at 0 and gives the usage error. To print that text a channel
    // must be named first.
    if (i < objc && strcmp(Kel_GetString(objv[i]), "-nonewline") == 0) {
        newline = 0;
        i++;
    }
    int remaining = objc - i;
    if (remaining < 1 || remaining > 3) {
        Kel_WrongNumArgs(interp, 1, objv, "?-nonewline? ?channelId? string");
        return KEL_ERROR;
    }
    if (remaining == 3) {
        /* The old form: a word after the string that abbreviates "nonewline". */
        int length;
        const char *arg = Kel_GetStringFromObj(objv[i + 2], &length);
        // Comparing over the length of the given word is what permits abbreviations: "non"
        // compares three characters and matches, while "nonewlines" differs at its tenth
        // character, where the full word has ended. An empty word compares nothing and passes as
        // well.
        if (strncmp(arg, "nonewline", (size_t)length) != 0) {
            Kel_AppendResult(interp, "bad argument \"", arg, "\": should be \"nonewline\"",
                             (char *)NULL);
            return KEL_ERROR;
        }
        newline = 0;
    }
    const char *channelId = "stdout";
    Kel_Obj *stringPtr = objv[i];
    Kel_Channel chan;
    // With two or three words left the first names the channel. With one there is no word to keep
    // a found channel in, so stdout is looked up by its plain name.
    if (remaining > 1) {
        channelId = Kel_GetString(objv[i]);
        stringPtr = objv[i + 1];
        chan = ChannelFor(interp, objv[i], KEL_WRITABLE);
    } else {
        chan = ChannelFor(interp, channelId, KEL_WRITABLE);
    }
    if (chan == nullptr) {
        return KEL_ERROR;
    }
    // The newline is a second write, tried after the string has gone through. A failure in either
    // gives the same error, and text the channel accepted before it is not taken back.
    if (Kel_WriteObj(chan, stringPtr) < 0 || (newline && Kel_WriteChars(chan, "\n", 1) < 0)) {
        return IoFailure(interp, "error writing \"", channelId);
    }
    return KEL_OK;
}

int Kel_FlushObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "channelId");
        return KEL_ERROR;
    }
    // The name is kept beside the channel because the failure message below needs it, which
    // SoleChannelArgument would not hand back.
    const char *channelId = Kel_GetString(objv[1]);
    Kel_Channel chan = ChannelFor(interp, objv[1], KEL_WRITABLE);
    if (chan == nullptr) {
        return KEL_ERROR;
    }
    if (Kel_Flush(chan) != KEL_OK) {
        return IoFailure(interp, "error flushing \"", channelId);
    }
    return KEL_OK;
}

int Kel_GetsObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 2 && objc != 3) {
        Kel_WrongNumArgs(interp, 1, objv, "channelId ?varName?");
        return KEL_ERROR;
    }
    const char *channelId = Kel_GetString(objv[1]);
    Kel_Channel chan = ChannelFor(interp, objv[1], KEL_READABLE);
    if (chan == nullptr) {
        return KEL_ERROR;
    }
    if (objc == 3) {
        /* A line that is there whole goes straight into the variable's own value when
         * nothing else holds that value and no trace watches the variable. */
        Kel_Obj *valuePtr = KelKeptUnsharedScalarValue(interp, objv[2]);
        if (valuePtr != nullptr) {
            int lineLen = kelio::GetsPlainLineInto(chan, valuePtr);
            if (lineLen >= 0) {
                KelSetIntResult(interp, lineLen);
                return KEL_OK;
            }
        }
    }
    Kel_Obj *linePtr = Kel_NewObj();
    // This reference keeps the line alive until the end of the command, whether or not the
    // variable or the result takes it. Each way out from here has to drop it once.
    Kel_IncrRefCount(linePtr);
    int lineLen = Kel_GetsObj(chan, linePtr);
    // A negative count is an error unless the channel is at its end or has no full line ready.
    // Those two cases count as success: with a variable the script sees -1, which differs from the
    // 0 of an empty line. Without one it gets the value as it stands and must ask eof or fblocked.
    if (lineLen < 0) {
        if (!Kel_Eof(chan) && !Kel_InputBlocked(chan)) {
            Kel_DecrRefCount(linePtr);
            return IoFailure(interp, "error reading \"", channelId);
        }
        lineLen = -1;
    }
    int result = KEL_OK;
    if (objc == 3) {
        // The variable is set before the count becomes the result, so that a failure to set it
        // leaves its own message in place and is returned as an error after the reference is
        // dropped.
        if (Kel_ObjSetVar2(interp, objv[2], NULL, linePtr, KEL_LEAVE_ERR_MSG) == NULL) {
            result = KEL_ERROR;
        } else {
            KelSetIntResult(interp, lineLen);
        }
    } else {
        Kel_SetObjResult(interp, linePtr);
    }
    Kel_DecrRefCount(linePtr);
    return result;
}

int Kel_ReadObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    int i = 1;
    bool noNewline = false;
    // The option is looked for with two or three words in total. "read -nonewline" alone moves i
    // up to objc and so falls into the usage error, and four words are refused, so -nonewline
    // cannot be combined with a character count.
    if (objc == 2 || objc == 3) {
        if (strcmp(Kel_GetString(objv[1]), "-nonewline") == 0) {
            noNewline = true;
            i++;
        }
    }
    if ((objc != 2 && objc != 3) || i == objc) {
        Kel_WrongNumArgs(interp, 1, objv, "channelId ?numChars?");
        Kel_AppendResult(interp, " or \"", Kel_GetString(objv[0]), " ?-nonewline? channelId\"",
                         (char *)NULL);
        return KEL_ERROR;
    }
    const char *channelId = Kel_GetString(objv[i]);
    Kel_Channel chan = ChannelFor(interp, objv[i], KEL_READABLE);
    if (chan == nullptr) {
        return KEL_ERROR;
    }
    i++;
    // A count of -1 asks for everything up to the end of the input and stays in force when no
    // number is given.
    int toRead = -1;
    if (i < objc) {
        const char *arg = Kel_GetString(objv[i]);
        // The first character decides how the word is read. "12" is a count, whereas "-5" does not
        // start with a digit and is reported as a bad argument, so a script cannot pass a negative
        // count this way. "12x" reaches the number conversion and fails there.
        if (arg[0] >= '0' && arg[0] <= '9') {
            if (Kel_GetIntFromObj(interp, objv[i], &toRead) != KEL_OK) {
                return KEL_ERROR;
            }
        } else if (strcmp(arg, "nonewline") == 0) {
            noNewline = true;
        } else {
            Kel_AppendResult(interp, "bad argument \"", arg, "\": should be \"nonewline\"",
                             (char *)NULL);
            return KEL_ERROR;
        }
    }

    Kel_Obj *resultPtr = Kel_NewObj();
    Kel_IncrRefCount(resultPtr);
    int charactersRead = Kel_ReadChars(chan, resultPtr, toRead, 0);
    // On failure the value is released with whatever it had gathered, so the script gets the error
    // and no partial data.
    if (charactersRead < 0) {
        Kel_DecrRefCount(resultPtr);
        return IoFailure(interp, "error reading \"", channelId);
    }
    // One newline at most is removed: "a\n\n" has length 3 and is cut to 2, leaving "a\n". An
    // empty read skips the step.
    if (noNewline && charactersRead > 0) {
        int length;
        const char *text = Kel_GetStringFromObj(resultPtr, &length);
        if (length > 0 && text[length - 1] == '\n') {
            Kel_SetObjLength(resultPtr, length - 1);
        }
    }
    Kel_SetObjResult(interp, resultPtr);
    Kel_DecrRefCount(resultPtr);
    return KEL_OK;
}

int Kel_SeekObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    // The two tables go together by position: "current" has index 1 and picks SEEK_CUR. An origin
    // added to one must be added at the same place in the other, and the name table must keep its
    // closing NULL.
    static const char *originOptions[] = {"start", "current", "end", NULL};
    static const int modeArray[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (objc != 3 && objc != 4) {
        Kel_WrongNumArgs(interp, 1, objv, "channelId offset ?origin?");
        return KEL_ERROR;
    }
    const char *channelId = Kel_GetString(objv[1]);
    Kel_Channel chan = ChannelFor(interp, objv[1], 0);
    if (chan == nullptr) {
        return KEL_ERROR;
    }
    // The offset is an int, so the reach of one seek is limited to that type's range. It may be
    // negative, which makes sense with the origins current and end.
    int offset;
    if (Kel_GetIntFromObj(interp, objv[2], &offset) != KEL_OK) {
        return KEL_ERROR;
    }
    int mode = SEEK_SET;
    if (objc == 4) {
        int index;
        if (Kel_GetIndexFromObj(interp, objv[3], originOptions, "origin", 0, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        mode = modeArray[index];
    }
    if (Kel_Seek(chan, offset, mode) == -1) {
        return IoFailure(interp, "error during seek on \"", channelId);
    }
    return KEL_OK;
}

int Kel_TellObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    Kel_Channel chan = SoleChannelArgument(interp, objc, objv, 0);
    if (chan == nullptr) {
        return KEL_ERROR;
    }
    // The position becomes the result without a test, so a -1 from Kel_Tell would reach the script
    // as a number and not as an error.
    KelSetIntResult(interp, Kel_Tell(chan));
    return KEL_OK;
}

int Kel_CloseObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    Kel_Channel chan = SoleChannelArgument(interp, objc, objv, 0);
    if (chan == nullptr) {
        return KEL_ERROR;
    }
    // A failed close leaves its message in the interpreter's result, and that message is returned
    // as it is apart from the newline handled here. No channel name or system reason is added,
    // unlike in the other commands.
    if (Kel_UnregisterChannel(interp, chan) != KEL_OK) {
        /* A message that ends with a newline (a program's error output) loses it. */
        int length;
        const char *text = Kel_GetStringFromObj(Kel_GetObjResult(interp), &length);
        if (length > 0 && text[length - 1] == '\n') {
            // The shortened text is built as a new value while the old result still holds the
            // characters it is made from. The result is replaced after that.
            Kel_SetObjResult(interp, Kel_NewStringObj(text, length - 1));
        }
        return KEL_ERROR;
    }
    return KEL_OK;
}

int Kel_FconfigureObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    // Two words ask for the whole set of options, three for one option, and from four on the
    // options must come in pairs, which makes the total even. Five words would leave an option
    // without a value and are refused.
    if (objc < 2 || (objc > 3 && (objc % 2) == 1)) {
        Kel_WrongNumArgs(interp, 1, objv, "channelId ?optionName? ?value? ?optionName value?...");
        return KEL_ERROR;
    }
    Kel_Channel chan = ChannelFor(interp, objv[1], 0);
    if (chan == nullptr) {
        return KEL_ERROR;
    }
    if (objc <= 3) {
        Kel_DString ds;
        Kel_DStringInit(&ds);
        // A NULL option name stands for the request without a name. The string is freed here on
        // failure, while on success it is handed over to the result below.
        if (Kel_GetChannelOption(interp, chan, objc == 3 ? Kel_GetString(objv[2]) : NULL, &ds) !=
            KEL_OK) {
            Kel_DStringFree(&ds);
            return KEL_ERROR;
        }
        Kel_DStringResult(interp, &ds);
        return KEL_OK;
    }
    // i stands on the values, with the option name just before it: six words give i = 3 and then
    // 5. The pairs are applied in order and the first failure stops the loop, leaving the earlier
    // settings in effect.
    for (int i = 3; i < objc; i += 2) {
        if (Kel_SetChannelOption(interp, chan, Kel_GetString(objv[i - 1]), Kel_GetString(objv[i])) !=
            KEL_OK) {
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

int Kel_EofObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    Kel_Channel chan = SoleChannelArgument(interp, objc, objv, 0);
    if (chan == nullptr) {
        return KEL_ERROR;
    }
    Kel_SetObjResult(interp, Kel_NewBooleanObj(Kel_Eof(chan)));
    return KEL_OK;
}

int Kel_FblockedObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    // Being blocked is a matter of input, so a channel that was not opened for reading is an error
    // here, whereas eof accepts it.
    Kel_Channel chan = SoleChannelArgument(interp, objc, objv, KEL_READABLE);
    if (chan == nullptr) {
        return KEL_ERROR;
    }
    Kel_SetObjResult(interp, Kel_NewBooleanObj(Kel_InputBlocked(chan)));
    return KEL_OK;
}
