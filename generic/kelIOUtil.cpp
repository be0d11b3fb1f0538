/* Routines the channel commands share with other parts: access modes of open, evaluation of
 * script files and the source command, and the port and buffer helpers of sockets. */
#include "kelIO.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Turns an access string into KEL_O_ flags, or returns -1 with a message if interp is given. A
// first letter from a to z selects the short form for good: "rb" is an error and is not tried as a
// list. The seek flag tells the caller to start at the end of the file.
int KelGetOpenMode(Kel_Interp *interp, const char *string, int *seekFlagPtr) {
    *seekFlagPtr = 0;
    int mode = 0;

    /* The short forms: r, w, a, each with an optional "+". */
    if (string[0] >= 'a' && string[0] <= 'z') {
        switch (string[0]) {
        case 'r':
            mode = KEL_O_RDONLY;
            break;
        case 'w':
            mode = KEL_O_WRONLY | KEL_O_CREAT | KEL_O_TRUNC;
            break;
        case 'a':
            mode = KEL_O_WRONLY | KEL_O_CREAT;
            *seekFlagPtr = 1;
            break;
        default:
            goto illegal;
        }
        if (string[1] == '+') {
            // Swaps just the access part and keeps the rest, so "w+" becomes RDWR with CREAT and
            // TRUNC, while "r+" neither creates nor truncates.
            mode = (mode & ~KEL_O_ACCMODE) | KEL_O_RDWR;
            if (string[2] != '\0') {
                goto illegal;
            }
        } else if (string[1] != '\0') {
            goto illegal;
        }
        return mode;

    illegal:
        if (interp != nullptr) {
            Kel_AppendResult(interp, "illegal access mode \"", string, "\"", (char *)NULL);
        }
        return -1;
    }

    /* A list of flag words. */
    int modeArgc;
    char **modeArgv;
    if (Kel_SplitList(interp, string, &modeArgc, &modeArgv) != KEL_OK) {
        if (interp != nullptr) {
            Kel_AddErrorInfo(interp, "\n    while processing open access modes \"");
            Kel_AddErrorInfo(interp, string);
            Kel_AddErrorInfo(interp, "\"");
        }
        return -1;
    }
    // Kept apart from mode because O_RDONLY is commonly 0: after the word RDONLY, mode may look
    // the same as when no access word was given.
    bool gotRW = false;
    for (int i = 0; i < modeArgc; i++) {
        const char *flag = modeArgv[i];
        if (strcmp(flag, "RDONLY") == 0) {
            // The access bits are cleared first, so the last access word wins: "RDONLY WRONLY"
            // gives WRONLY. The other words add their bits and can come in any order.
            mode = (mode & ~KEL_O_ACCMODE) | KEL_O_RDONLY;
            gotRW = true;
        } else if (strcmp(flag, "WRONLY") == 0) {
            mode = (mode & ~KEL_O_ACCMODE) | KEL_O_WRONLY;
            gotRW = true;
        } else if (strcmp(flag, "RDWR") == 0) {
            mode = (mode & ~KEL_O_ACCMODE) | KEL_O_RDWR;
            gotRW = true;
        } else if (strcmp(flag, "APPEND") == 0) {
            mode |= KEL_O_APPEND;
            *seekFlagPtr = 1;
        } else if (strcmp(flag, "CREAT") == 0) {
            mode |= KEL_O_CREAT;
        } else if (strcmp(flag, "EXCL") == 0) {
            mode |= KEL_O_EXCL;
        } else if (strcmp(flag, "NOCTTY") == 0) {
            mode |= KEL_O_NOCTTY;
        } else if (strcmp(flag, "NONBLOCK") == 0) {
            mode |= KEL_O_NONBLOCK;
        } else if (strcmp(flag, "TRUNC") == 0) {
            mode |= KEL_O_TRUNC;
        } else {
            if (interp != nullptr) {
                Kel_AppendResult(interp, "invalid access mode \"", flag,
                                 "\": must be RDONLY, WRONLY, RDWR, APPEND, CREAT EXCL, NOCTTY, "
                                 "NONBLOCK, or TRUNC",
                                 (char *)NULL);
            }
            // flag points into the split list, so the list is freed after the message has been
            // built.
            Kel_Free(reinterpret_cast<char *>(modeArgv));
            return -1;
        }
    }
    Kel_Free(reinterpret_cast<char *>(modeArgv));
    if (!gotRW) {
        if (interp != nullptr) {
            Kel_AppendResult(interp, "access mode must include either RDONLY, WRONLY, or RDWR",
                             (char *)NULL);
        }
        return -1;
    }
    return mode;
}

// Builds the message from the error number Kel_PosixError finds, so callers must have that number
// set before they come here. It returns KEL_ERROR.
static int CouldNotRead(Kel_Interp *interp, const char *fileName) {
    Kel_AppendResult(interp, "couldn't read file \"", fileName, "\": ", Kel_PosixError(interp),
                     (char *)NULL);
    return KEL_ERROR;
}

// Reads the whole file into an object and evaluates it as a script. Failures after the name
// translation leave through end, which releases the object and the name buffer.
int Kel_EvalFile(Kel_Interp *interp, const char *fileName) {
    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    Kel_DString buffer;
    const char *name = Kel_TranslateFileName(interp, fileName, &buffer);
    if (name == nullptr) {
        Kel_DStringFree(&buffer);
        return KEL_ERROR;
    }

    int result = KEL_ERROR;
    Kel_Obj *objPtr = Kel_NewObj();
    Kel_IncrRefCount(objPtr);
    // Declared here without a value because C++ forbids a goto that jumps into the scope of an
    // initialized variable; the inner block further down serves the same purpose.
    Kel_Channel chan;
    struct stat statBuf;
    if (KelStat(name, &statBuf) == -1) {
        Kel_SetErrno(errno);
        CouldNotRead(interp, fileName);
        goto end;
    }
    chan = Kel_OpenFileChannel(interp, name, "r", 0644);
    if (chan == nullptr) {
        // Drops the message left by the failed open, so that the text appended next stands alone.
        Kel_ResetResult(interp);
        CouldNotRead(interp, fileName);
        goto end;
    }
    if (Kel_ReadChars(chan, objPtr, -1, 0) < 0) {
        // Closing may change errno, so the cause of the failed read is saved first and put back
        // for the message.
        int err = errno;
        Kel_Close(interp, chan);
        Kel_SetErrno(err);
        CouldNotRead(interp, fileName);
        goto end;
    }
    if (Kel_Close(interp, chan) != KEL_OK) {
        goto end;
    }

    {
        // Scripts can source other scripts, so the outer file name is saved and restored whatever
        // the evaluation returns. The field borrows fileName, which must stay valid during the
        // run.
        char *oldScriptFile = iPtr->scriptFile;
        iPtr->scriptFile = const_cast<char *>(fileName);
        int length;
        const char *script = Kel_GetStringFromObj(objPtr, &length);
        result = Kel_EvalEx(interp, script, length, 0);
        iPtr->scriptFile = oldScriptFile;
    }
    if (result == KEL_RETURN) {
        // A return at the top level ends this file and not the caller's script; the pending return
        // information decides the final code.
        result = KelUpdateReturnInfo(iPtr);
    } else if (result == KEL_ERROR) {
        char msg[200];
        // The name is cut to 150 bytes to keep the line number visible: with the fixed text, an
        // int of up to 11 characters and the ending zero, this makes at most 182 of the 200 bytes.
        snprintf(msg, sizeof(msg), "\n    (file \"%.150s\" line %d)", fileName, interp->errorLine);
        Kel_AddErrorInfo(interp, msg);
    }

end:
    Kel_DecrRefCount(objPtr);
    Kel_DStringFree(&buffer);
    return result;
}

int Kel_SourceObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "fileName");
        return KEL_ERROR;
    }
    return Kel_EvalFile(interp, Kel_GetString(objv[1]));
}

// Tries the string as a number, then as a service name for proto. A number such as 65535 passes
// and 65536 is refused with a message.
int KelSockGetPort(Kel_Interp *interp, const char *string, const char *proto, int *portPtr) {
    // No interpreter is passed, so a service name leaves no complaint about a bad integer. The
    // same conversion runs again below with interp, to leave that message when the lookup fails
    // too.
    if (Kel_GetInt(NULL, string, portPtr) != KEL_OK) {
        /* Not a number: perhaps the name of a service. */
        Kel_DString ds;
        const char *native = Kel_UtfToExternalDString(NULL, string, -1, &ds);
        struct servent *sp = getservbyname(native, proto);
        // The converted name is needed for the lookup alone; sp points to storage of the C
        // library, with the port in network byte order.
        Kel_DStringFree(&ds);
        if (sp != nullptr) {
            *portPtr = (int)ntohs((unsigned short)sp->s_port);
            return KEL_OK;
        }
    }
    if (Kel_GetInt(interp, string, portPtr) != KEL_OK) {
        return KEL_ERROR;
    }
    if (*portPtr > 0xFFFF) {
        if (interp != nullptr) {
            Kel_AppendResult(interp, "couldn't open socket: port number too high", (char *)NULL);
        }
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Raises the send and receive buffers to at least size and never shrinks them: with size 65536, a
// buffer of 16384 is raised and one of 100000 is left. This is a best effort, so failed socket
// calls are ignored and the result is KEL_OK.
int KelSockMinimumBuffers(int sock, int size) {
    int current = 0;
    socklen_t len = sizeof(current);
    if (getsockopt(sock, SOL_SOCKET, SO_SNDBUF, &current, &len) == 0 && current < size) {
        setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    }
    current = 0;
    // getsockopt writes the length it used back into len, so it is set again before the second
    // call.
    len = sizeof(current);
    if (getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &current, &len) == 0 && current < size) {
        setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
    return KEL_OK;
}
