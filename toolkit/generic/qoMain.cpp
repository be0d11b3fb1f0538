/* The main program of a windowing application: command line to script variables, the
 * application's initialisation, the script file or the standard-input reader, the main loop. */
#include "kelInt.h"
#include "qoInt.h"

#include <cstdlib>
#include <cstring>

namespace {

// Per-thread state shared by Qo_MainEx, which fills it in, and StdinProc, which reads it. The
// `command` string collects input lines across several calls until they form a complete command;
// `line` holds just the latest read.
struct MainThreadData {
    Kel_Interp *interp;
    Kel_DString command;
    Kel_DString line;
    int tty;
};

Kel_ThreadDataKey mainDataKey;
int partialFlag = 0;

MainThreadData *MainData() {
    return (MainThreadData *)Kel_GetThreadData(&mainDataKey, sizeof(MainThreadData));
}

// The variable kel_prompt1, or kel_prompt2 while a command is unfinished, holds a script that is
// expected to print its own prompt. If it is unset or fails, "% " is written for a new command,
// while a continuation line gets no prompt text.
void Prompt(Kel_Interp *interp, int partial) {
    const char *promptCmd =
        Kel_GetVar(interp, partial ? "kel_prompt2" : "kel_prompt1", KEL_GLOBAL_ONLY);
    Kel_Channel outChannel = Kel_GetChannel(interp, "stdout", NULL);
    bool defaultPrompt = (promptCmd == NULL);
    if (promptCmd != NULL && Kel_Eval(interp, promptCmd) != KEL_OK) {
        Kel_AddErrorInfo(interp, "\n    (script that generates prompt)");
        Kel_Channel errChannel = Kel_GetChannel(interp, "stderr", NULL);
        if (errChannel != NULL) {
            Kel_WriteObj(errChannel, Kel_GetObjResult(interp));
            Kel_WriteChars(errChannel, "\n", 1);
        }
        defaultPrompt = true;
    }
    if (defaultPrompt && !partial && outChannel != NULL) {
        Kel_WriteChars(outChannel, "% ", 2);
    }
    // A prompt does not end in a newline, so it has to be flushed to appear before the user types.
    if (outChannel != NULL) {
        Kel_Flush(outChannel);
    }
}

void StdinProc(ClientData clientData, int) {
    MainThreadData *tsdPtr = MainData();
    Kel_Interp *interp = tsdPtr->interp;
    Kel_Channel chan = (Kel_Channel)clientData;
    int count = Kel_Gets(chan, &tsdPtr->line);
    if (count < 0 && !partialFlag) {
        if (tsdPtr->tty) {
            Kel_Exit(0);
        }
        Kel_DeleteChannelHandler(chan, StdinProc, (ClientData)chan);
        return;
    }
    // The newline that ended the line goes back in, so a command spread over lines, such as "if
    // {1} {" and its body, keeps its line structure.
    Kel_DStringAppend(&tsdPtr->command, Kel_DStringValue(&tsdPtr->line), -1);
    const char *cmd = Kel_DStringAppend(&tsdPtr->command, "\n", -1);
    Kel_DStringFree(&tsdPtr->line);
    if (!Kel_CommandComplete(cmd)) {
        partialFlag = 1;
    } else {
        partialFlag = 0;
        // A mask of 0 silences this handler while the command runs. If the command enters the
        // event loop itself, StdinProc would otherwise be re-entered and append to the very buffer
        // being evaluated.
        Kel_CreateChannelHandler(chan, 0, StdinProc, (ClientData)chan);
        int code = Kel_RecordAndEval(interp, cmd, KEL_EVAL_GLOBAL);
        // The command may have closed or replaced standard input, so the channel is fetched anew
        // and the handler goes on whatever is there now.
        chan = Kel_GetStdChannel(KEL_STDIN);
        if (chan != NULL) {
            Kel_CreateChannelHandler(chan, KEL_READABLE, StdinProc, (ClientData)chan);
        }
        Kel_DStringFree(&tsdPtr->command);
        const char *result = Kel_GetStringResult(interp);
        // Errors are printed in either mode, ordinary results just in terminal mode, and empty
        // results not at all.
        if (*result != '\0' && (code != KEL_OK || tsdPtr->tty)) {
            Kel_Channel outChannel = Kel_GetStdChannel(KEL_STDOUT);
            if (outChannel != NULL) {
                Kel_WriteObj(outChannel, Kel_GetObjResult(interp));
                Kel_WriteChars(outChannel, "\n", 1);
            }
        }
    }
    if (tsdPtr->tty) {
        Prompt(interp, partialFlag);
    }
    Kel_ResetResult(interp);
}

/* Sets a global variable to text in the system encoding, converted to UTF-8. */
void SetExternalVar(Kel_Interp *interp, const char *varName, const char *text) {
    Kel_DString ds;
    Kel_ExternalToUtfDString(NULL, text, -1, &ds);
    Kel_SetVar(interp, varName, Kel_DStringValue(&ds), KEL_GLOBAL_ONLY);
    Kel_DStringFree(&ds);
}

} // namespace

extern "C" void Qo_MainEx(int argc, char **argv, Kel_AppInitProc *appInitProc,
                          Kel_Interp *interp) {
    if (Kel_InitStubs(interp, "8.3", 1) == NULL) {
        abort();
    }
    MainThreadData *tsdPtr = MainData();
    const char *progName = argv[0];
    Kel_FindExecutable(progName);
    tsdPtr->interp = interp;
    Qo_InitConsoleChannels(interp);

    const char *fileName = KelGetStartupScriptFileName();
    if (argc > 1) {
        size_t length = strlen(argv[1]);
        // Comparing over the argument's own length accepts abbreviations from "-f" to "-file",
        // while a lone "-" is left in place. The flag is dropped, so "app -file a.kel x" leaves
        // a.kel as argv[1], which the next test takes as the script, and `argv` becomes "x" with
        // `argc` 1.
        if (length >= 2 && strncmp(argv[1], "-file", length) == 0) {
            argc--;
            argv++;
        }
    }
    // A startup script that was already set wins; the first argument then stays among the script's
    // arguments.
    if (fileName == NULL && argc > 1 && argv[1][0] != '-') {
        fileName = argv[1];
        argc--;
        argv++;
    }
    char *args = Kel_Merge(argc - 1, (const char *const *)argv + 1);
    SetExternalVar(interp, "argv", args);
    Kel_Free(args);
    char buf[32];
    snprintf(buf, sizeof(buf), "%d", argc - 1);
    Kel_SetVar(interp, "argc", buf, KEL_GLOBAL_ONLY);
    SetExternalVar(interp, "argv0", fileName != NULL ? fileName : progName);
    Kel_SetVar(interp, "kel_interactive", fileName == NULL ? "1" : "0", KEL_GLOBAL_ONLY);

    tsdPtr->tty = 1;
    if (appInitProc(interp) != KEL_OK) {
        QopDisplayWarning(Kel_GetStringResult(interp), "Application initialization failed");
    }
    if (fileName != NULL) {
        Kel_ResetResult(interp);
        if (Kel_EvalFile(interp, fileName) != KEL_OK) {
            Kel_AddErrorInfo(interp, "");
            const char *info = Kel_GetVar(interp, "errorInfo", KEL_GLOBAL_ONLY);
            // The text in `info` belongs to the interpreter's variable, so it is shown before the
            // interpreter is deleted.
            QopDisplayWarning(info != NULL ? info : "", "Error in startup script");
            Kel_DeleteInterp(interp);
            Kel_Exit(1);
        }
        tsdPtr->tty = 0;
    } else {
        Kel_SourceRCFile(interp);
        Kel_Channel inChannel = Kel_GetStdChannel(KEL_STDIN);
        if (inChannel != NULL) {
            Kel_CreateChannelHandler(inChannel, KEL_READABLE, StdinProc, (ClientData)inChannel);
        }
        if (tsdPtr->tty) {
            Prompt(interp, 0);
        }
    }
    Kel_Channel outChannel = Kel_GetStdChannel(KEL_STDOUT);
    if (outChannel != NULL) {
        Kel_Flush(outChannel);
    }
    Kel_DStringInit(&tsdPtr->command);
    Kel_DStringInit(&tsdPtr->line);
    Kel_ResetResult(interp);
    Qo_MainLoop();
    Kel_DeleteInterp(interp);
    Kel_Exit(0);
}
