// The console shells' main program: the arguments as script variables, the script file or the
// interactive command loop, the main-loop hook and the standard-input handler used under it.
#include "kelOS2Int.h"
#include "kelOS2.h"

#include <os2pmmsgbox.h>

#include <unistd.h>

#include <cstdio>

namespace {

// Runs a shell from its command line to the end of the process. Kel_Main publishes the arguments
// as script variables, calls the application's initialisation, then evaluates a script file, hands
// over to a PM console or enters CommandLoop. Once a command has installed a hook through
// Kel_SetMainLoop, CommandLoop registers StdinLineHandler and calls the hook, whose event loop
// then delivers input to that handler. The per-thread record carries the interpreter and half-read
// text from one handler call to the next, so Kel_Main fills in the interpreter before any input is
// read.
struct MainLoopThreadData {
    Kel_Interp *interp;
    Kel_DString command; /* the command being assembled under a main-loop hook */
    Kel_DString line;    /* the line being read */
    int tty;             /* standard input is a terminal */
};

Kel_ThreadDataKey dataKey;

// Holds the caller's pointer, not a copy, so the string must outlive its use by Kel_Main.
const char *startupScriptFileName = nullptr;
// Cleared just before it is called, so an installed hook runs once, and one that it installs while
// running is still seen afterwards.
Kel_MainLoopProc *mainLoopProc = nullptr;
/* A command of the standard-input handler is still incomplete. */
int gotPartial = 0;

/* Starts the add-on console: the statically loaded packages are required again, by name and
 * version, in the console's working interpreter "slave". Loading qoConInit starts it. */
const char qoConStartScript[] =
    "set kel_staticPkgs {}\n"
    "foreach kel_pkg [info loaded {}] {\n"
    "    if {[lindex $kel_pkg 0] == \"\"} {\n"
    "        lappend kel_staticPkgs [lindex $kel_pkg 1]\n"
    "    }\n"
    "}\n"
    "if {![auto_load qoConInit]} {\n"
    "    unset kel_staticPkgs kel_pkg\n"
    "    error \"cannot start qocon\"\n"
    "}\n"
    "foreach kel_pkg $kel_staticPkgs {\n"
    "    set kel_pkgVersion [package require $kel_pkg]\n"
    "    interp eval slave [list package require $kel_pkg $kel_pkgVersion]\n"
    "}\n"
    "unset kel_staticPkgs kel_pkg\n"
    "if {[info exists kel_pkgVersion]} {\n"
    "    unset kel_pkgVersion\n"
    "}\n";

MainLoopThreadData *ThreadData() {
    return static_cast<MainLoopThreadData *>(Kel_GetThreadData(&dataKey, sizeof(MainLoopThreadData)));
}

void WriteLine(Kel_Channel chan, Kel_Obj *objPtr) {
    if (chan != nullptr) {
        Kel_WriteObj(chan, objPtr);
        Kel_WriteChars(chan, "\n", 1);
    }
}

void WriteText(Kel_Channel chan, const char *text) {
    if (chan != nullptr) {
        Kel_WriteChars(chan, text, -1);
    }
}

/* A global variable set from text in the system encoding. */
void SetConvertedVar(Kel_Interp *interp, const char *name, const char *text) {
    Kel_DString utf;
    Kel_ExternalToUtfDString(nullptr, text, -1, &utf);
    Kel_SetVar(interp, name, Kel_DStringValue(&utf), KEL_GLOBAL_ONLY);
    Kel_DStringFree(&utf);
}

/* A break, continue or other code left over from the script file's top level is an error
 * with its own message, so that the failure is shown rather than an empty line. */
int ScriptFileCode(Kel_Interp *interp, int code) {
    if (code == KEL_OK || code == KEL_ERROR) {
        return code;
    }
    // The result the script left has to go first, because the message is appended to it.
    Kel_ResetResult(interp);
    if (code == KEL_BREAK) {
        Kel_AppendResult(interp, "invoked \"break\" outside of a loop", (char *)nullptr);
    } else if (code == KEL_CONTINUE) {
        Kel_AppendResult(interp, "invoked \"continue\" outside of a loop", (char *)nullptr);
    } else {
        char buf[50];
        snprintf(buf, sizeof(buf), "command returned bad code: %d", code);
        Kel_AppendResult(interp, buf, (char *)nullptr);
    }
    return KEL_ERROR;
}

/* Evaluates kel_prompt1 or kel_prompt2 when set; without one, or after its error, the default
 * prompt for a new command. */
void ShowPrompt(Kel_Interp *interp, int partial) {
    const char *promptCmd =
        Kel_GetVar(interp, partial ? "kel_prompt2" : "kel_prompt1", KEL_GLOBAL_ONLY);
    bool useDefault = promptCmd == nullptr;
    if (!useDefault && Kel_Eval(interp, promptCmd) != KEL_OK) {
        Kel_AddErrorInfo(interp, "\n    (script that generates prompt)");
        Kel_Obj *resultPtr = Kel_GetObjResult(interp);
        Kel_IncrRefCount(resultPtr);
        WriteLine(Kel_GetChannel(interp, "stderr", nullptr), resultPtr);
        Kel_DecrRefCount(resultPtr);
        useDefault = true;
    }
    // Looked up after the prompt script, which may have closed or redirected stdout. The flush
    // below does not depend on which prompt was written: a prompt usually ends without a newline
    // and could otherwise stay in the buffer.
    Kel_Channel outChannel = Kel_GetChannel(interp, "stdout", nullptr);
    if (useDefault && !partial && outChannel != nullptr) {
        Kel_WriteChars(outChannel, "% ", 2);
    }
    if (outChannel != nullptr) {
        Kel_Flush(outChannel);
    }
}

/* Reads standard input line by line while a main-loop hook runs the event loop. */
void StdinLineHandler(ClientData clientData, int) {
    MainLoopThreadData *tsdPtr = ThreadData();
    Kel_Interp *interp = tsdPtr->interp;
    Kel_Channel chan = static_cast<Kel_Channel>(clientData);

    // Kel_Gets appends to the line buffer, so a line that arrives in pieces is put together over
    // several calls.
    int count = Kel_Gets(chan, &tsdPtr->line);
    if (count < 0) {
        if (Kel_InputBlocked(chan) && !Kel_Eof(chan)) {
            return; /* only part of a line so far */
        }
        /* End of input or an error: a half-typed command is dropped and reading stops. */
        Kel_DStringFree(&tsdPtr->line);
        Kel_DStringFree(&tsdPtr->command);
        gotPartial = 0;
        // At a terminal the end of input ends the program. Otherwise only the handler is removed:
        // the hook's event loop may have other work, and a channel at its end stays readable and
        // would call the handler again and again.
        if (tsdPtr->tty) {
            Kel_Exit(0);
        }
        Kel_DeleteChannelHandler(chan, StdinLineHandler, clientData);
        return;
    }

    // Lines collect until they form a complete command: after "if 1 {" the text is kept and
    // gotPartial is 1, and a later "}" completes it. The newline that Kel_Gets removed is put
    // back, since it separates commands.
    Kel_DStringAppend(&tsdPtr->command, Kel_DStringValue(&tsdPtr->line), -1);
    char *cmd = Kel_DStringAppend(&tsdPtr->command, "\n", -1);
    Kel_DStringFree(&tsdPtr->line);
    if (!Kel_CommandComplete(cmd)) {
        gotPartial = 1;
    } else {
        gotPartial = 0;
        /* Nested event loops of the command must not read standard input meanwhile. */
        Kel_CreateChannelHandler(chan, 0, StdinLineHandler, clientData);
        int code = Kel_RecordAndEval(interp, cmd, KEL_EVAL_GLOBAL);
        // The command may have closed or replaced standard input, so the handler goes on the
        // channel that is current now, with that channel as its client data. If there is none,
        // reading stops.
        chan = Kel_GetStdChannel(KEL_STDIN);
        if (chan != nullptr) {
            Kel_CreateChannelHandler(chan, KEL_READABLE, StdinLineHandler, chan);
        }
        // cmd points into this buffer, so it can be released only after the evaluation.
        Kel_DStringFree(&tsdPtr->command);
        const char *result = Kel_GetStringResult(interp);
        if (result[0] != '\0' && (code != KEL_OK || tsdPtr->tty)) {
            Kel_Channel outChannel = Kel_GetStdChannel(KEL_STDOUT);
            if (outChannel != nullptr) {
                Kel_WriteChars(outChannel, result, -1);
                Kel_WriteChars(outChannel, "\n", 1);
            }
        }
    }
    if (tsdPtr->tty) {
        ShowPrompt(interp, gotPartial);
    }
    Kel_ResetResult(interp);
}

/* The console command loop; returns when input ends or a main-loop hook has taken over. */
void CommandLoop(Kel_Interp *interp, MainLoopThreadData *tsdPtr) {
    Kel_Obj *commandPtr = Kel_NewObj();
    Kel_IncrRefCount(commandPtr);
    int partial = 0;
    Kel_Channel inChannel = Kel_GetStdChannel(KEL_STDIN);
    Kel_Channel outChannel = Kel_GetStdChannel(KEL_STDOUT);
    Kel_Channel errChannel = Kel_GetStdChannel(KEL_STDERR);
    for (;;) {
        if (tsdPtr->tty) {
            Kel_Obj *promptCmdPtr =
                Kel_GetVar2Ex(interp, partial ? "kel_prompt2" : "kel_prompt1", nullptr, KEL_GLOBAL_ONLY);
            bool useDefault = promptCmdPtr == nullptr;
            if (!useDefault) {
                int code = Kel_EvalObjEx(interp, promptCmdPtr, 0);
                // A script can redirect the standard channels, so they are fetched again after
                // each evaluation in this loop.
                inChannel = Kel_GetStdChannel(KEL_STDIN);
                outChannel = Kel_GetStdChannel(KEL_STDOUT);
                errChannel = Kel_GetStdChannel(KEL_STDERR);
                if (code != KEL_OK) {
                    WriteLine(errChannel, Kel_GetObjResult(interp));
                    Kel_AddErrorInfo(interp, "\n    (script that generates prompt)");
                    useDefault = true;
                }
            }
            if (useDefault && !partial) {
                WriteText(outChannel, "% ");
            }
            if (outChannel != nullptr) {
                Kel_Flush(outChannel);
            }
        }
        if (inChannel == nullptr) {
            break;
        }
        int length = Kel_GetsObj(inChannel, commandPtr);
        if (length < 0) {
            break;
        }
        // An empty read at the end of input is not a command of its own, but when a command is
        // half entered it still counts as its next line.
        if (length == 0 && Kel_Eof(inChannel) && !partial) {
            break;
        }

        Kel_AppendToObj(commandPtr, "\n", 1);
        if (!KelObjCommandComplete(commandPtr)) {
            partial = 1;
            continue;
        }
        partial = 0;
        int code = Kel_RecordAndEvalObj(interp, commandPtr, 0);
        inChannel = Kel_GetStdChannel(KEL_STDIN);
        outChannel = Kel_GetStdChannel(KEL_STDOUT);
        errChannel = Kel_GetStdChannel(KEL_STDERR);
        // The history or the command itself may still refer to the old object, so the next command
        // starts in a new one rather than in the same one emptied.
        Kel_DecrRefCount(commandPtr);
        commandPtr = Kel_NewObj();
        Kel_IncrRefCount(commandPtr);
        if (code != KEL_OK) {
            WriteLine(errChannel, Kel_GetObjResult(interp));
        } else if (tsdPtr->tty) {
            Kel_Obj *resultPtr = Kel_GetObjResult(interp);
            int resultLength;
            Kel_GetStringFromObj(resultPtr, &resultLength);
            if (resultLength > 0) {
                WriteLine(outChannel, resultPtr);
            }
        }

        // Tested only after a complete command: a hook installed earlier, for instance by the
        // initialisation, waits for the first one, and Kel_Main runs it if input ends before that.
        if (mainLoopProc != nullptr) {
            if (inChannel != nullptr) {
                Kel_CreateChannelHandler(inChannel, KEL_READABLE, StdinLineHandler, inChannel);
            }
            if (tsdPtr->tty) {
                ShowPrompt(interp, 0);
            }
            // The handler appends to both buffers, so they have to be initialised before the
            // hook's event loop can call it.
            Kel_DStringInit(&tsdPtr->command);
            Kel_DStringInit(&tsdPtr->line);
            Kel_MainLoopProc *proc = mainLoopProc;
            mainLoopProc = nullptr;
            proc();
            break;
        }
    }
    Kel_DecrRefCount(commandPtr);
}

} // namespace

extern "C" {

void KelSetStartupScriptFileName(const char *fileName) { startupScriptFileName = fileName; }

const char *KelGetStartupScriptFileName(void) { return startupScriptFileName; }

void Kel_SetMainLoop(Kel_MainLoopProc *proc) { mainLoopProc = proc; }

// Normally ends the process instead of returning. The exception is a terminal window that cannot
// be created: PM is shut down and the caller gets control back. A failing appInitProc is reported
// but does not stop the run.
void Kel_Main(int argc, char **argv, Kel_AppInitProc *appInitProc) {
    int usePm = KelOS2GetUsePm();
    Kel_SetPanicProc(PanicMessageBox);
    Kel_FindExecutable(argv[0]);
    Kel_Interp *interp = Kel_CreateInterp();
    MainLoopThreadData *tsdPtr = ThreadData();
    tsdPtr->interp = interp;

    /* A first argument that is not an option is the script file. */
    if (KelGetStartupScriptFileName() == nullptr && argc > 1 && argv[1][0] != '-') {
        // The shift puts the script in the place of argv[0]: "kelsh a.kel x y" leaves argc at 3,
        // and the script sees argv0 as a.kel, argv as "x y" and argc as 2.
        KelSetStartupScriptFileName(argv[1]);
        argc--;
        argv++;
    }
    const char *fileName = KelGetStartupScriptFileName();

    char *args = Kel_Merge(argc - 1, argv + 1);
    SetConvertedVar(interp, "argv", args);
    Kel_Free(args);
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%d", argc - 1);
    Kel_SetVar(interp, "argc", buffer, KEL_GLOBAL_ONLY);
    SetConvertedVar(interp, "argv0", fileName != nullptr ? fileName : argv[0]);
    tsdPtr->tty = isatty(0);
    // Set before appInitProc, so that initialisation scripts can test it. A script file makes the
    // run non-interactive even at a terminal.
    Kel_SetVar(interp, "kel_interactive", (fileName == nullptr && tsdPtr->tty) ? "1" : "0",
               KEL_GLOBAL_ONLY);

    if (appInitProc(interp) != KEL_OK) {
        if (usePm) {
            Kel_DString message;
            Kel_DStringInit(&message);
            Kel_DStringAppend(&message, "application-specific initialization failed: ", -1);
            Kel_DStringAppend(&message, Kel_GetStringResult(interp), -1);
            Kel_DStringAppend(&message, "\n", 1);
            WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, Kel_DStringValue(&message), "Kelsh", 0,
                          MB_OK | MB_WARNING);
            Kel_DStringFree(&message);
        } else {
            Kel_Channel errChannel = Kel_GetStdChannel(KEL_STDERR);
            if (errChannel != nullptr) {
                Kel_WriteChars(errChannel, "application-specific initialization failed: ", -1);
                WriteLine(errChannel, Kel_GetObjResult(interp));
            }
        }
    }

    int exitCode = 0;
    bool runHook = true;
    if (fileName != nullptr) {
        Kel_DString utf;
        Kel_ExternalToUtfDString(nullptr, fileName, -1, &utf);
        int code = ScriptFileCode(interp, Kel_EvalFile(interp, Kel_DStringValue(&utf)));
        Kel_DStringFree(&utf);
        if (code != KEL_OK) {
            if (usePm) {
                Kel_DString message;
                Kel_DStringInit(&message);
                Kel_DStringAppend(&message, Kel_GetStringResult(interp), -1);
                Kel_DStringAppend(&message, "\n", 1);
                WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, Kel_DStringValue(&message), "Kelsh", 0,
                              MB_OK | MB_ERROR);
                Kel_DStringFree(&message);
            } else {
                Kel_Channel errChannel = Kel_GetStdChannel(KEL_STDERR);
                if (errChannel != nullptr) {
                    // Adding an empty text lets errorInfo be set from the result even when
                    // ScriptFileCode made the error itself, after the evaluation had ended.
                    Kel_AddErrorInfo(interp, "");
                    WriteText(errChannel, Kel_GetVar(interp, "errorInfo", KEL_GLOBAL_ONLY));
                    Kel_WriteChars(errChannel, "\n", 1);
                }
            }
            exitCode = 1;
            // A hook installed by a script that then failed is not run; the program goes on to
            // exit with status 1.
            runHook = false;
        }
    } else {
        Kel_SourceRCFile(interp);
        if (usePm) {
            // The start-up file sourced above can set NoQoCon to decline the add-on console. When
            // it is declined, standard input is no terminal or its start script fails, the
            // terminal window is used instead, and the script's error is dropped.
            if (tsdPtr->tty && Kel_GetVar(interp, "NoQoCon", KEL_GLOBAL_ONLY) == nullptr &&
                Kel_EvalEx(interp, qoConStartScript, -1, KEL_EVAL_GLOBAL) == KEL_OK) {
                while (Kel_DoOneEvent(0)) {
                }
            } else {
                Kel_ResetResult(interp);
                if (CreateTerminal(KelOS2GetHAB(), interp) == NULLHANDLE) {
                    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Cannot create Terminal", "Kelsh", 0,
                                  MB_OK | MB_ERROR);
                    KelOS2PMShutdown();
                    return;
                }
                // This loop has no end of its own: the process ends from within an event, for
                // example by an exit command, so the hook and the exit below are not reached from
                // here.
                for (;;) {
                    Kel_DoOneEvent(0);
                }
            }
        } else {
            CommandLoop(interp, tsdPtr);
        }
    }

    // A hook is still pending here when the script file installed one, when input ended before
    // CommandLoop could take it, or when an earlier hook installed another.
    if (runHook && mainLoopProc != nullptr) {
        Kel_MainLoopProc *proc = mainLoopProc;
        mainLoopProc = nullptr;
        proc();
    }

    // Going through the command gives a script that has replaced exit the chance to do its own
    // work first.
    snprintf(buffer, sizeof(buffer), "exit %d", exitCode);
    Kel_Eval(interp, buffer);
    /* An exit command that was replaced and returned still ends the program. */
    Kel_Exit(exitCode);
}

} // extern "C"
