/* The selection command: clearing, retrieving, owning with lost-selection scripts, and
 * script handlers that serve a selection in chunks, carrying a cut UTF-8 character over. */
#include "qoSelect.h"

#include <cstdio>
#include <cstring>

namespace {

/* The client data of a script handler; freed through Kel_EventuallyFree. */
struct CommandInfo {
    // The handler reads this before running its script and again afterwards, because the script
    // may itself cause the handler to be released.
    Kel_Interp *interp; /* NULL once the handler is deleted */
    int cmdLength;
    // A cut character counts here as delivered even though its tail still waits in buffer, so the
    // next script call starts after it.
    int charOffset;     /* characters already delivered */
    int byteOffset;     /* bytes already delivered */
    // Two bytes and a terminator: a three-byte character cut after its first byte leaves two to
    // hold.
    char buffer[3];     /* the rest of a character cut at the end of the last chunk */
    char command[1];    /* actually cmdLength + 1 bytes */
};

/* A lost-selection script, run once. */
struct LostCommand {
    Kel_Interp *interp;
    char command[1];
};

// Qo_GetSelection hands over the selection piece by piece; each piece must end in a null byte,
// since the length -1 makes the append measure it. Returning KEL_OK asks for the next piece.
int AppendPortion(ClientData clientData, Kel_Interp *, char *portion) {
    Kel_DStringAppend((Kel_DString *)clientData, portion, -1);
    return KEL_OK;
}

/* The option words: each is recognised by its second character and any prefix of its name. */
struct Option {
    const char *name;
    const char **valuePtr;
};

/* Reads the options of a sub-command; on return *argcPtr and *argvPtr hold what follows. */
int ParseOptions(Kel_Interp *interp, int *argcPtr, const char ***argvPtr, const Option *options) {
    int count = *argcPtr;
    const char **args = *argvPtr;
    // Options are read in name and value pairs until a word without a leading dash. A repeated
    // option overwrites the earlier value, and an option that is absent leaves the caller's NULL
    // in place.
    for (; count > 0 && args[0][0] == '-'; count -= 2, args += 2) {
        const char *word = args[0];
        if (count < 2) {
            Kel_AppendResult(interp, "value for \"", word, "\" missing", (char *)NULL);
            return KEL_ERROR;
        }
        size_t length = strlen(word);
        const Option *optPtr;
        // The first name that fits wins, and the NULL name closes the list. Comparing the second
        // character as well rejects a bare "-", which as a one-character prefix would otherwise
        // fit each name.
        for (optPtr = options; optPtr->name != NULL; optPtr++) {
            if (word[1] == optPtr->name[1] && strncmp(word, optPtr->name, length) == 0) {
                break;
            }
        }
        if (optPtr->name == NULL) {
            Kel_AppendResult(interp, "unknown option \"", word, "\"", (char *)NULL);
            return KEL_ERROR;
        }
        *optPtr->valuePtr = args[1];
    }
    *argcPtr = count;
    *argvPtr = args;
    return KEL_OK;
}

/* The window a name gives, or the main window when there is none. */
Qo_Window WindowOf(Kel_Interp *interp, const char *path, Qo_Window mainWin) {
    return path == NULL ? mainWin : Qo_NameToWindow(interp, path, mainWin);
}

Atom AtomOf(Qo_Window qowin, const char *name, Atom fallback) {
    return name == NULL ? fallback : Qo_InternAtom(qowin, name);
}

/* The number of characters that start within the first count bytes of text. */
int CharsStartingWithin(const char *text, int count, const char **endPtr) {
    // A character that begins before the limit is counted whole, so *endPtr can pass the limit;
    // the distance is the part cut off. For the bytes 61 E2 82 AC and count 2 the result is 2
    // characters, with *endPtr at offset 4.
    const char *p = text;
    const char *end = text + count;
    int chars = 0;
    while (p < end) {
        p = Kel_UtfNext(p);
        chars++;
    }
    *endPtr = p;
    return chars;
}

} // namespace

extern "C" {

void QoSelWrongArgs(Kel_Interp *interp, const char *cmd, const char *form) {
    Kel_AppendResult(interp, "wrong # args: should be \"", cmd, " ", form, "\"", (char *)NULL);
}

void QoSelReleaseCommandInfo(ClientData clientData) {
    ((CommandInfo *)clientData)->interp = NULL;
    // The block outlives this call while a running handler holds it through Kel_Preserve; clearing
    // interp first tells that handler not to update its offsets.
    Kel_EventuallyFree(clientData, KEL_DYNAMIC);
}

// Serves one chunk by running the script with a character offset and a byte limit appended. It
// returns the number of bytes stored, or -1 when the handler is deleted or the script fails. The
// buffer needs room for maxBytes plus a terminator.
int QoSelHandleKelCommand(ClientData clientData, int offset, char *buffer, int maxBytes) {
    CommandInfo *infoPtr = (CommandInfo *)clientData;
    Kel_Interp *interp = infoPtr->interp;
    if (interp == NULL) {
        return -1;
    }
    // The script can delete the handler or the interpreter, and both are still used after it
    // returns.
    Kel_Preserve(clientData);
    Kel_Preserve((ClientData)interp);
    int charOffset;
    int carried = 0;
    // Equality means this chunk continues the last one. The bytes held back go first and reduce
    // what the script may add; otherwise the transfer starts over at character 0.
    if (offset == infoPtr->byteOffset) {
        charOffset = infoPtr->charOffset;
        carried = (int)strlen(infoPtr->buffer);
        memcpy(buffer, infoPtr->buffer, (size_t)carried);
        maxBytes -= carried;
    } else {
        infoPtr->byteOffset = 0;
        infoPtr->charOffset = 0;
        infoPtr->buffer[0] = '\0';
        charOffset = 0;
    }
    char staticSpace[100];
    // The 31 extra bytes cover two spaces, two integers of up to 11 characters and the terminator.
    // A command of 69 characters thus still fits the 100 bytes on the stack.
    char *command = infoPtr->cmdLength > 69 ? Kel_Alloc(infoPtr->cmdLength + 31) : staticSpace;
    snprintf(command, (size_t)(infoPtr->cmdLength > 69 ? infoPtr->cmdLength + 31 : 100),
             "%s %d %d", infoPtr->command, charOffset, maxBytes);
    Kel_SavedResult savedResult;
    // Selection requests can arrive while other script code is at work, so its result is set aside
    // and put back on success and failure alike.
    Kel_SaveResult(interp, &savedResult);
    int length = -1;
    if (QoCopyAndGlobalEval(interp, command) == KEL_OK) {
        const char *result = Kel_GetStringResult(interp);
        int resultLength = (int)strlen(result);
        int copied = resultLength < maxBytes ? resultLength : maxBytes;
        memcpy(buffer + carried, result, (size_t)copied);
        buffer[carried + copied] = '\0';
        if (infoPtr->interp != NULL) {
            if (copied == resultLength) {
                infoPtr->charOffset += Kel_NumUtfChars(result, -1);
                infoPtr->buffer[0] = '\0';
            } else {
                const char *end;
                // With maxBytes 4 and the result "ab" E2 82 AC "c", four bytes are copied, three
                // characters are counted, and AC is kept. The next call at byte 4 sends AC first
                // and asks the script for character 3 onwards.
                infoPtr->charOffset += CharsStartingWithin(result, copied, &end);
                size_t rest = (size_t)(end - (result + copied));
                if (rest > sizeof(infoPtr->buffer) - 1) {
                    rest = sizeof(infoPtr->buffer) - 1;
                }
                memcpy(infoPtr->buffer, result + copied, rest);
                infoPtr->buffer[rest] = '\0';
            }
            infoPtr->byteOffset += copied + carried;
        }
        length = copied + carried;
    }
    Kel_RestoreResult(interp, &savedResult);
    if (command != staticSpace) {
        Kel_Free(command);
    }
    Kel_Release(clientData);
    Kel_Release((ClientData)interp);
    return length;
}

// Takes over the block allocated by the own branch and frees it after the script has run, so it
// must be called at most once for each block.
void QoSelLostSelection(ClientData clientData) {
    LostCommand *lostPtr = (LostCommand *)clientData;
    Kel_Interp *interp = lostPtr->interp;
    Kel_Preserve((ClientData)interp);
    Kel_SavedResult savedResult;
    Kel_SaveResult(interp, &savedResult);
    if (QoCopyAndGlobalEval(interp, lostPtr->command) != KEL_OK) {
        // The error is reported before the saved result replaces the one left by the script.
        Kel_BackgroundError(interp);
    }
    Kel_RestoreResult(interp, &savedResult);
    Kel_Release((ClientData)interp);
    Kel_Free((char *)lostPtr);
}

// Disposes of a lost-selection block without running its script.
void QoSelFreeLostSelection(ClientData clientData) { Kel_Free((char *)clientData); }

// Chooses a branch by the first letter and any prefix of the sub-command name, so "g" means get.
// An empty word fits no branch and ends in the error at the bottom.
int Qo_SelectionCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv) {
    Qo_Window mainWin = (Qo_Window)clientData;
    if (argc < 2) {
        QoSelWrongArgs(interp, argv[0], "option ?arg arg ...?");
        return KEL_ERROR;
    }
    const char *sub = argv[1];
    size_t length = strlen(sub);
    int count = argc - 2;
    const char **args = argv + 2;
    const char *path = NULL;
    const char *selName = NULL;
    const char *targetName = NULL;
    const char *formatName = NULL;
    const char *script = NULL;

    if (sub[0] == 'c' && strncmp(sub, "clear", length) == 0) {
        const Option options[] = {{"-displayof", &path}, {"-selection", &selName}, {NULL, NULL}};
        if (ParseOptions(interp, &count, &args, options) != KEL_OK) {
            return KEL_ERROR;
        }
        if (count > 1) {
            QoSelWrongArgs(interp, argv[0], "clear ?options?");
            return KEL_ERROR;
        }
        // The trailing window argument overrides -displayof.
        if (count == 1) {
            path = args[0];
        }
        Qo_Window qowin = WindowOf(interp, path, mainWin);
        if (qowin == NULL) {
            return KEL_ERROR;
        }
        Qo_ClearSelection(qowin, AtomOf(qowin, selName, XA_PRIMARY));
        return KEL_OK;
    }
    if (sub[0] == 'g' && strncmp(sub, "get", length) == 0) {
        const Option options[] = {{"-displayof", &path},
                                  {"-selection", &selName},
                                  {"-type", &targetName},
                                  {NULL, NULL}};
        if (ParseOptions(interp, &count, &args, options) != KEL_OK) {
            return KEL_ERROR;
        }
        if (count > 1) {
            QoSelWrongArgs(interp, argv[0], "get ?options?");
            return KEL_ERROR;
        }
        if (count == 1) {
            targetName = args[0];
        }
        Qo_Window qowin = WindowOf(interp, path, mainWin);
        if (qowin == NULL) {
            return KEL_ERROR;
        }
        Kel_DString selBytes;
        Kel_DStringInit(&selBytes);
        // AppendPortion gathers the pieces in selBytes. They become the command result only on
        // success, so a failure part way returns no partial text.
        int result = Qo_GetSelection(interp, qowin, AtomOf(qowin, selName, XA_PRIMARY),
                                     AtomOf(qowin, targetName, XA_STRING), AppendPortion,
                                     (ClientData)&selBytes);
        if (result == KEL_OK) {
            Kel_DStringResult(interp, &selBytes);
        } else {
            Kel_DStringFree(&selBytes);
        }
        return result;
    }
    if (sub[0] == 'h' && strncmp(sub, "handle", length) == 0) {
        const Option options[] = {{"-selection", &selName},
                                  {"-type", &targetName},
                                  {"-format", &formatName},
                                  {NULL, NULL}};
        if (ParseOptions(interp, &count, &args, options) != KEL_OK) {
            return KEL_ERROR;
        }
        if (count < 2 || count > 4) {
            QoSelWrongArgs(interp, argv[0], "handle ?options? window command");
            return KEL_ERROR;
        }
        Qo_Window qowin = Qo_NameToWindow(interp, args[0], mainWin);
        if (qowin == NULL) {
            return KEL_ERROR;
        }
        // The positional type and format take precedence over -type and -format, as they are read
        // later.
        if (count > 2) {
            targetName = args[2];
        }
        if (count > 3) {
            formatName = args[3];
        }
        Atom selection = AtomOf(qowin, selName, XA_PRIMARY);
        Atom target = AtomOf(qowin, targetName, XA_STRING);
        Atom format = AtomOf(qowin, formatName, XA_STRING);
        int cmdLength = (int)strlen(args[1]);
        // An empty command removes the handler for this selection and target instead of creating
        // one.
        if (cmdLength == 0) {
            Qo_DeleteSelHandler(qowin, selection, target);
            return KEL_OK;
        }
        // CommandInfo already contains one byte of command, which leaves room for the terminator
        // on top of cmdLength.
        CommandInfo *infoPtr =
            (CommandInfo *)Kel_Alloc((int)(sizeof(CommandInfo) + (size_t)cmdLength));
        infoPtr->interp = interp;
        infoPtr->cmdLength = cmdLength;
        infoPtr->charOffset = 0;
        infoPtr->byteOffset = 0;
        infoPtr->buffer[0] = '\0';
        memcpy(infoPtr->command, args[1], (size_t)cmdLength + 1);
        Qo_CreateSelHandler(qowin, selection, target, QoSelHandleKelCommand,
                            (ClientData)infoPtr, format);
        return KEL_OK;
    }
    if (sub[0] == 'o' && strncmp(sub, "own", length) == 0) {
        const Option options[] = {{"-command", &script},
                                  {"-displayof", &path},
                                  {"-selection", &selName},
                                  {NULL, NULL}};
        if (ParseOptions(interp, &count, &args, options) != KEL_OK) {
            return KEL_ERROR;
        }
        if (count > 2) {
            QoSelWrongArgs(interp, argv[0], "own ?options? ?window?");
            return KEL_ERROR;
        }
        // Without a window argument the branch only reports the owner. The result stays empty
        // unless the selection has an owner within the same application.
        if (count == 0) {
            Qo_Window qowin = WindowOf(interp, path, mainWin);
            if (qowin == NULL) {
                return KEL_ERROR;
            }
            QoWindow *winPtr = (QoWindow *)qowin;
            Atom selection = AtomOf(qowin, selName, XA_PRIMARY);
            for (QoSelectionInfo *infoPtr = winPtr->dispPtr->selectionInfoPtr; infoPtr != NULL;
                 infoPtr = infoPtr->nextPtr) {
                QoWindow *ownerPtr = (QoWindow *)infoPtr->owner;
                if (infoPtr->selection == selection) {
                    // Owners in another application, the clipboard window and windows without a
                    // path name are not reported.
                    if (ownerPtr->mainPtr == winPtr->mainPtr &&
                        ownerPtr != winPtr->dispPtr->clipWindow && ownerPtr->pathName != NULL) {
                        Kel_SetResult(interp, ownerPtr->pathName, KEL_VOLATILE);
                    }
                    break;
                }
            }
            return KEL_OK;
        }
        Qo_Window qowin = Qo_NameToWindow(interp, args[0], mainWin);
        if (qowin == NULL) {
            return KEL_ERROR;
        }
        if (count == 2) {
            script = args[1];
        }
        Atom selection = AtomOf(qowin, selName, XA_PRIMARY);
        // NULL means no script was given; an empty script is not NULL and still gets a
        // LostCommand.
        if (script == NULL) {
            Qo_OwnSelection(qowin, selection, NULL, NULL);
            return KEL_OK;
        }
        size_t scriptLength = strlen(script);
        LostCommand *lostPtr = (LostCommand *)Kel_Alloc((int)(sizeof(LostCommand) + scriptLength));
        lostPtr->interp = interp;
        memcpy(lostPtr->command, script, scriptLength + 1);
        Qo_OwnSelection(qowin, selection, QoSelLostSelection, (ClientData)lostPtr);
        return KEL_OK;
    }
    Kel_AppendResult(interp, "bad option \"", sub, "\": must be clear, get, handle, or own",
                     (char *)NULL);
    return KEL_ERROR;
}

} // extern "C"
