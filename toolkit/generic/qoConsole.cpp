/* The console of a windowing application: the standard channels as "console" channels whose
 * output goes to a second interpreter running the console script, and the two commands that
 * join the interpreters. */
#include "qoInt.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Joins an application's interpreter to a second interpreter that shows its console, sharing one
// counted record between the commands and the event handler. Text written to the standard channels
// goes to the interpreter remembered for the current thread, whose "console" command leads to that
// record and so to the console interpreter, where a script displays it. In the other direction,
// the console script reaches the application through "consoleinterp". Output is dropped until a
// console window has been created in the thread. Deleting the "console" command deletes the
// console interpreter, while destroying the main window asks the console script to exit.
struct ConsoleInfo {
    Kel_Interp *consoleInterp;
    Kel_Interp *interp;
    int users; /* the console command and the main window's handler: freed when both are gone */
};

// Drops one use. With a main window the count starts at 2: its destruction leaves 1 and deletion
// of the command leaves 0, or the reverse. The caller must not touch info afterwards.
void ReleaseInfo(ConsoleInfo *info) {
    if (--info->users == 0) {
        Kel_Free((char *)info);
    }
}

struct ConsoleThreadData {
    // The application's interpreter, not the console's: QoConsolePrint looks up the "console"
    // command in it.
    Kel_Interp *gStdoutInterp;
};

Kel_ThreadDataKey consoleDataKey;
// Guards consoleInitialized, which is shared by the whole process, unlike the per-thread data
// above.
Kel_Mutex consoleMutex;
int consoleInitialized = 0;

ConsoleThreadData *ConsoleData() {
    return (ConsoleThreadData *)Kel_GetThreadData(&consoleDataKey, sizeof(ConsoleThreadData));
}

// Reports the whole buffer as written even when there is no interpreter to print to, so writers
// see no error and the text is discarded.
int ConsoleOutput(ClientData instanceData, const char *buf, int toWrite, int *errorCode) {
    *errorCode = 0;
    Kel_SetErrno(0);
    ConsoleThreadData *tsdPtr = ConsoleData();
    if (tsdPtr->gStdoutInterp != NULL) {
        // The instance data is the channel kind itself, cast to a pointer when the channel was
        // created, so nothing has to be allocated or freed for it.
        QoConsolePrint(tsdPtr->gStdoutInterp, (int)(intptr_t)instanceData, buf, toWrite);
    }
    return toWrite;
}

// Returns zero bytes at once: typed commands reach the application through "consoleinterp", not
// through this channel.
int ConsoleInput(ClientData, char *, int, int *) { return 0; }

int ConsoleClose(ClientData, Kel_Interp *) {
    // One slot serves the channels of a thread, so closing any of them stops console output for
    // that thread.
    ConsoleData()->gStdoutInterp = NULL;
    return 0;
}

void ConsoleWatch(ClientData, int) {}

int ConsoleHandle(ClientData, int, ClientData *) { return KEL_ERROR; }

Kel_ChannelType consoleChannelType = {
    "console",          KEL_CHANNEL_VERSION_2, ConsoleClose, ConsoleInput, ConsoleOutput,
    NULL,               NULL,                  NULL,         ConsoleWatch, ConsoleHandle,
    NULL,               NULL,                  NULL,         NULL,
};

/* Evaluates a script in an interpreter kept preserved meanwhile. */
int PreservedEval(Kel_Interp *interp, const char *script) {
    Kel_Preserve((ClientData)interp);
    // The code is saved before the release, which may free an interpreter that the script deleted.
    int code = Kel_Eval(interp, script);
    Kel_Release((ClientData)interp);
    return code;
}

/* Gives interp the result of the other interpreter. A script run there may have reached
 * back into interp and left a result in it, which must not be kept in front. */
void ReplaceResult(Kel_Interp *interp, Kel_Interp *otherInterp) {
    // The copy is taken before the reset, so the text survives even if both arguments are the same
    // interpreter.
    Kel_DString ds;
    Kel_DStringInit(&ds);
    Kel_DStringAppend(&ds, Kel_GetStringResult(otherInterp), -1);
    Kel_ResetResult(interp);
    Kel_DStringResult(interp, &ds);
}

int ConsoleCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv) {
    ConsoleInfo *info = (ConsoleInfo *)clientData;
    if (argc < 2) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0],
                         " option ?arg arg ...?\"", (char *)NULL);
        return KEL_ERROR;
    }
    char c = argv[1][0];
    size_t length = strlen(argv[1]);
    int result = KEL_OK;
    // The script run below may delete the "console" command, which clears info->consoleInterp. The
    // local copy keeps the preserve and release calls on the same interpreter.
    Kel_Interp *consoleInterp = info->consoleInterp;
    Kel_Preserve((ClientData)consoleInterp);
    // Abbreviations match because the comparison stops at the typed length: "ti" selects title,
    // but "titles" does not. An empty word would match every name over zero characters, so the
    // first-character test is what rejects it.
    if (c == 't' && strncmp(argv[1], "title", length) == 0) {
        Kel_DString ds;
        Kel_DStringInit(&ds);
        Kel_DStringAppend(&ds, "wm title .", -1);
        if (argc == 3) {
            // Appended as a list element, so a title with spaces stays one argument. Without a
            // title the script remains "wm title .".
            Kel_DStringAppendElement(&ds, argv[2]);
        }
        Kel_Eval(consoleInterp, Kel_DStringValue(&ds));
        Kel_DStringFree(&ds);
    } else if (c == 'h' && strncmp(argv[1], "hide", length) == 0) {
        Kel_Eval(consoleInterp, "wm withdraw . ");
    } else if (c == 's' && strncmp(argv[1], "show", length) == 0) {
        Kel_Eval(consoleInterp, "wm deiconify . ");
    } else if (c == 'e' && strncmp(argv[1], "eval", length) == 0) {
        if (argc == 3) {
            // The script's return code is passed on too, so an error in the console interpreter
            // becomes an error of this command.
            result = Kel_Eval(consoleInterp, argv[2]);
            ReplaceResult(interp, consoleInterp);
        } else {
            Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " eval command\"",
                             (char *)NULL);
            result = KEL_ERROR;
        }
    } else {
        Kel_AppendResult(interp, "bad option \"", argv[1],
                         "\": should be hide, show, or title", (char *)NULL);
        result = KEL_ERROR;
    }
    Kel_Release((ClientData)consoleInterp);
    return result;
}

// The reverse of ConsoleCmd: it runs in the console interpreter and acts on the application's.
int InterpreterCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv) {
    ConsoleInfo *info = (ConsoleInfo *)clientData;
    if (argc < 2) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0],
                         " option ?arg arg ...?\"", (char *)NULL);
        return KEL_ERROR;
    }
    char c = argv[1][0];
    size_t length = strlen(argv[1]);
    Kel_Interp *otherInterp = info->interp;
    int result = KEL_OK;
    Kel_Preserve((ClientData)otherInterp);
    // The argument count is part of these tests, so a known option with the wrong count falls
    // through to the third branch and gets the usage message instead of "bad option".
    if (c == 'e' && strncmp(argv[1], "eval", length) == 0 && argc == 3) {
        // Evaluated at global level, so typed commands see global variables even if the
        // application is inside a procedure.
        result = Kel_GlobalEval(otherInterp, argv[2]);
        ReplaceResult(interp, otherInterp);
    } else if (c == 'r' && strncmp(argv[1], "record", length) == 0 && argc == 3) {
        // KEL_NO_EVAL adds the script to the history without running it.
        Kel_RecordAndEval(otherInterp, argv[2], KEL_NO_EVAL);
        ReplaceResult(interp, otherInterp);
    } else if ((c == 'e' && strncmp(argv[1], "eval", length) == 0) ||
               (c == 'r' && strncmp(argv[1], "record", length) == 0)) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " ", argv[1],
                         " script\"", (char *)NULL);
        result = KEL_ERROR;
    } else {
        Kel_AppendResult(interp, "bad option \"", argv[1], "\": should be eval or record",
                         (char *)NULL);
        result = KEL_ERROR;
    }
    Kel_Release((ClientData)otherInterp);
    return result;
}

void ConsoleCmdDeletedProc(ClientData clientData) {
    ConsoleInfo *info = (ConsoleInfo *)clientData;
    if (info->consoleInterp != NULL) {
        Kel_DeleteInterp(info->consoleInterp);
    }
    // Cleared because the record may outlive the command: the window's handler and QoConsolePrint
    // test this field before using the interpreter.
    info->consoleInterp = NULL;
    ReleaseInfo(info);
}

void ConsoleEventProc(ClientData clientData, XEvent *eventPtr) {
    ConsoleInfo *info = (ConsoleInfo *)clientData;
    /* While the process exits, or the main interpreter is deleted on the way to its own exit,
     * the console's exit would replace the exit status. */
    if (eventPtr->type == DestroyNotify && info->consoleInterp != NULL &&
        !QoGetThreadData()->exiting && !Kel_InterpDeleted(info->interp)) {
        PreservedEval(info->consoleInterp, "qoConsoleExit");
    }
    if (eventPtr->type == DestroyNotify) {
        // Released after the evaluation, since the exit script may delete the "console" command
        // and drop its use. The handler's own use keeps info allocated until here.
        ReleaseInfo(info);
    }
}

} // namespace

extern "C" {

void QoConsolePrint(Kel_Interp *interp, int devId, const char *buffer, long size) {
    if (interp == NULL) {
        return;
    }
    Kel_CommandInfo cmdInfo;
    // Once the command is deleted this lookup fails, and later output is silently dropped.
    if (!Kel_GetCommandInfo(interp, "console", &cmdInfo)) {
        return;
    }
    ConsoleInfo *info = (ConsoleInfo *)cmdInfo.clientData;
    if (info == NULL || info->consoleInterp == NULL) {
        return;
    }
    Kel_DString command, output;
    Kel_DStringInit(&command);
    Kel_DStringAppend(&command,
                      devId == KEL_STDERR ? "qoConsoleOutput stderr" : "qoConsoleOutput stdout",
                      -1);
    Kel_DStringInit(&output);
    // The buffer comes with a length and need not end in a null byte, so it is copied into a
    // terminated string before being quoted as one list element. Output such as "a b" thus reaches
    // qoConsoleOutput as a single argument after the stream name.
    Kel_DStringAppend(&output, buffer, (int)size);
    Kel_DStringAppendElement(&command, Kel_DStringValue(&output));
    Kel_DStringFree(&output);
    PreservedEval(info->consoleInterp, Kel_DStringValue(&command));
    Kel_DStringFree(&command);
}

void Qo_InitConsoleChannels(Kel_Interp *interp) {
    if (Kel_InitStubs(interp, "8.3", 1) == NULL) {
        return;
    }
    Kel_MutexLock(&consoleMutex);
    // The channels are made once per process; later calls, from any thread, change nothing.
    if (!consoleInitialized) {
        consoleInitialized = 1;
        static const struct {
            const char *name;
            int kind;
            int mode;
        } channels[] = {
            {"console0", KEL_STDIN, KEL_READABLE},
            {"console1", KEL_STDOUT, KEL_WRITABLE},
            {"console2", KEL_STDERR, KEL_WRITABLE},
        };
        /* Line buffering hands each line to the console in one piece, newline included. */
        for (const auto &c : channels) {
            Kel_Channel chan = Kel_CreateChannel(&consoleChannelType, c.name,
                                                 (ClientData)(intptr_t)c.kind, c.mode);
            if (chan != NULL) {
                Kel_SetChannelOption(NULL, chan, "-translation", "lf");
                Kel_SetChannelOption(NULL, chan, "-buffering", c.kind == KEL_STDIN ? "none" : "line");
                Kel_SetChannelOption(NULL, chan, "-encoding", "utf-8");
            }
            Kel_SetStdChannel(chan, c.kind);
        }
    }
    Kel_MutexUnlock(&consoleMutex);
}

int Qo_CreateConsoleWindow(Kel_Interp *interp) {
    Kel_Interp *consoleInterp = Kel_CreateInterp();
    if (consoleInterp == NULL) {
        return KEL_ERROR;
    }
    if (Kel_Init(consoleInterp) != KEL_OK || Qo_Init(consoleInterp) != KEL_OK) {
        Kel_DeleteInterp(consoleInterp);
        return KEL_ERROR;
    }
    // Set after both initializations succeed, so a failed call leaves the thread's previous output
    // target in place.
    ConsoleData()->gStdoutInterp = interp;
    ConsoleInfo *info = (ConsoleInfo *)Kel_Alloc(sizeof(ConsoleInfo));
    info->consoleInterp = consoleInterp;
    info->interp = interp;
    // This first use belongs to the "console" command and is given up in ConsoleCmdDeletedProc.
    info->users = 1;
    Kel_CreateCommand(interp, "console", ConsoleCmd, (ClientData)info, ConsoleCmdDeletedProc);
    // Registered without a delete procedure, so this command takes no part in the use count.
    Kel_CreateCommand(consoleInterp, "consoleinterp", InterpreterCmd, (ClientData)info, NULL);
    Qo_Window mainWindow = Qo_MainWindow(interp);
    if (mainWindow != NULL) {
        // Counted only when a handler is really installed; otherwise no DestroyNotify would arrive
        // to release it.
        info->users++;
        Qo_CreateEventHandler(mainWindow, StructureNotifyMask, ConsoleEventProc, (ClientData)info);
    }
    Kel_Preserve((ClientData)consoleInterp);
    // Sourced last, because the script may call "consoleinterp" or produce output that needs the
    // "console" command. A failure is printed, but the commands stay and the call still returns
    // KEL_OK.
    if (Kel_Eval(consoleInterp, "source $qo_library/console.kel") == KEL_ERROR) {
        printf("Eval error: %s", Kel_GetStringResult(consoleInterp));
        fflush(stdout);
    }
    Kel_Release((ClientData)consoleInterp);
    return KEL_OK;
}

} // extern "C"
