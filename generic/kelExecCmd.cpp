/* The exec command: runs a pipeline, in the background or collecting its output, error
 * output and exit status. */
#include "kelInt.h"

// Hands the words after the switches to a command channel as plain C strings, then reads that
// channel to its end. In the foreground the output is gathered first and the text that closing the
// channel leaves in the interpreter is appended after it, so reading must come before closing. The
// status of the close becomes that of the command. In the background the processes are detached
// and the channel is closed without being read.
int Kel_ExecObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *switches[] = {"-keepnewline", "--", NULL};
    enum { kKeepNewline, kLast };
    bool keepNewline = false;
    int skip;
    // The first word without a dash ends the switches. "--" is itself stepped over, so a program
    // name that begins with a dash can follow it.
    for (skip = 1; skip < objc; skip++) {
        const char *word = Kel_GetString(objv[skip]);
        if (word[0] != '-') {
            break;
        }
        int index;
        if (Kel_GetIndexFromObj(interp, objv[skip], switches, "switch", KEL_EXACT, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        if (index == kKeepNewline) {
            keepNewline = true;
        } else {
            skip++;
            break;
        }
    }
    if (objc <= skip) {
        Kel_WrongNumArgs(interp, 1, objv, "?switches? arg ?arg ...?");
        return KEL_ERROR;
    }

    bool background = false;
    const char *last = Kel_GetString(objv[objc - 1]);
    if (last[0] == '&' && last[1] == '\0') {
        objc--;
        background = true;
    }
    int argc = objc - skip;
    // The extra slot holds the closing NULL. Only the array is allocated, the strings still belong
    // to the word objects, so it can be freed right after the open.
    char **argv = reinterpret_cast<char **>(Kel_Alloc(static_cast<unsigned>((argc + 1) * sizeof(char *))));
    for (int i = 0; i < argc; i++) {
        argv[i] = Kel_GetString(objv[i + skip]);
    }
    argv[argc] = NULL;
    Kel_Channel chan = Kel_OpenCommandChannel(interp, argc, argv, background ? 0 : KEL_STDOUT | KEL_STDERR);
    Kel_Free(reinterpret_cast<char *>(argv));
    if (chan == NULL) {
        return KEL_ERROR;
    }

    if (background) {
        KelGetAndDetachPids(interp, chan);
        return Kel_Close(NULL, chan) == KEL_OK ? KEL_OK : KEL_ERROR;
    }

    Kel_Obj *resultPtr = Kel_NewObj();
    Kel_IncrRefCount(resultPtr);
    if (Kel_GetChannelHandle(chan, KEL_READABLE, NULL) == KEL_OK &&
        Kel_ReadChars(chan, resultPtr, -1, 0) < 0) {
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "error reading output from command: ", Kel_PosixError(interp),
                         (char *)NULL);
        Kel_DecrRefCount(resultPtr);
        Kel_Close(NULL, chan);
        return KEL_ERROR;
    }
    int result = Kel_Close(interp, chan);
    int length;
    const char *text = Kel_GetStringFromObj(Kel_GetObjResult(interp), &length);
    Kel_AppendToObj(resultPtr, text, length);

    if (!keepNewline) {
        text = Kel_GetStringFromObj(resultPtr, &length);
        // One newline at most is dropped: "a\n\n" becomes "a\n".
        if (length > 0 && text[length - 1] == '\n') {
            Kel_SetObjLength(resultPtr, length - 1);
        }
    }
    Kel_SetObjResult(interp, resultPtr);
    Kel_DecrRefCount(resultPtr);
    return result;
}
