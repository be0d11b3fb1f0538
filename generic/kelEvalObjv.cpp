/* Invocation of one command from its words: the nesting limit, the "unknown" fall-back,
 * command traces, the call itself and the asynchronous handlers that are ready after it. */
#include "kelInt.h"

#include <cstring>

/* Argument vectors up to this size live on the stack. */
static const int NUM_STATIC_ARGS = 20;

/* Calls the traces that cover the current nesting depth, building the command text and the
 * word strings they receive once, on the first trace that fires. */
static void RunCommandTraces(Interp *iPtr, Command *cmdPtr, int objc, Kel_Obj *const objv[],
                             const char *command, int length)
{
    Kel_Interp *interp = (Kel_Interp *)iPtr;
    char *commandCopy = NULL;
    const char *staticArgv[NUM_STATIC_ARGS];
    const char **argv = staticArgv;

    Trace *nextPtr;
    for (Trace *tracePtr = iPtr->tracePtr; tracePtr != NULL; tracePtr = nextPtr) {
        nextPtr = tracePtr->nextPtr;
        if (iPtr->numLevels > tracePtr->level) {
            continue;
        }
        if (commandCopy == NULL) {
            if (command == NULL) {
                command = "";
                length = 0;
            } else if (length < 0) {
                length = (int)strlen(command);
            }
            commandCopy = Kel_Alloc((unsigned int)length + 1);
            memcpy(commandCopy, command, (size_t)length);
            commandCopy[length] = '\0';
            if (objc + 1 > NUM_STATIC_ARGS) {
                argv = (const char **)Kel_Alloc((unsigned int)((objc + 1) * sizeof(char *)));
            }
            for (int i = 0; i < objc; i++) {
                argv[i] = Kel_GetString(objv[i]);
            }
            argv[objc] = NULL;
        }
        tracePtr->proc(tracePtr->clientData, interp, iPtr->numLevels, commandCopy, cmdPtr->proc,
                       cmdPtr->clientData, objc, argv);
    }
    if (commandCopy != NULL) {
        Kel_Free(commandCopy);
        if (argv != staticArgv) {
            Kel_Free((char *)argv);
        }
    }
}

/* Reports a missing command, or runs "unknown" with the words after its name. */
static int InvokeUnknown(Interp *iPtr, int objc, Kel_Obj *const objv[], const char *command,
                         int length)
{
    Kel_Interp *interp = (Kel_Interp *)iPtr;
    Kel_Obj *staticObjv[NUM_STATIC_ARGS];
    Kel_Obj **newObjv = staticObjv;
    if (objc + 1 > NUM_STATIC_ARGS) {
        newObjv = (Kel_Obj **)Kel_Alloc((unsigned int)((objc + 1) * sizeof(Kel_Obj *)));
    }
    for (int i = objc - 1; i >= 0; i--) {
        newObjv[i + 1] = objv[i];
    }
    newObjv[0] = Kel_NewStringObj("unknown", -1);
    Kel_IncrRefCount(newObjv[0]);

    int code;
    if (Kel_GetCommandFromObj(interp, newObjv[0]) == NULL) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "invalid command name \"",
                               Kel_GetString(objv[0]), "\"", (char *)NULL);
        code = KEL_ERROR;
    } else {
        code = KelEvalObjvInternal(interp, objc + 1, newObjv, command, length, 0);
    }

    Kel_DecrRefCount(newObjv[0]);
    if (newObjv != staticObjv) {
        Kel_Free((char *)newObjv);
    }
    return code;
}

int KelEvalObjvInternal(Kel_Interp *interp, int objc, Kel_Obj *const objv[], const char *command,
                        int length, int flags)
{
    Interp *iPtr = (Interp *)interp;

    Kel_ResetResult(interp);
    if (objc == 0) {
        return KEL_OK;
    }
    if (iPtr->flags & DELETED) {
        const char *msg = "attempt to call eval in deleted interpreter";
        Kel_AppendToObj(Kel_GetObjResult(interp), msg, -1);
        Kel_SetErrorCode(interp, "CORE", "IDELETE", msg, (char *)NULL);
        return KEL_ERROR;
    }
    if (iPtr->numLevels >= iPtr->maxNestingDepth || !KelpCheckStackSpace()) {
        Kel_SetResult(interp, (char *)"too many nested calls to Kel_Eval (infinite loop?)",
                      KEL_STATIC);
        return KEL_ERROR;
    }

    iPtr->numLevels++;
    int code;
    Command *cmdPtr = (Command *)Kel_GetCommandFromObj(interp, objv[0]);
    if (cmdPtr == NULL) {
        code = InvokeUnknown(iPtr, objc, objv, command, length);
        iPtr->numLevels--;
        return code;
    }

    /* The record stays while it runs, even when a trace or the command deletes it. */
    cmdPtr->refCount++;
    if (iPtr->tracePtr != NULL) {
        RunCommandTraces(iPtr, cmdPtr, objc, objv, command, length);
    }
    if (cmdPtr->objProc == NULL) {
        /* A trace deleted the command. */
        Kel_ResetResult(interp);
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "invalid command name \"",
                               Kel_GetString(objv[0]), "\"", (char *)NULL);
        code = KEL_ERROR;
    } else {
        iPtr->cmdCount++;
        CallFrame *savedVarFramePtr = iPtr->varFramePtr;
        if (flags & KEL_EVAL_GLOBAL) {
            iPtr->varFramePtr = NULL;
        }
        code = cmdPtr->objProc(cmdPtr->objClientData, interp, objc, objv);
        iPtr->varFramePtr = savedVarFramePtr;
    }
    KelCleanupCommand(cmdPtr);

    if (KelAsyncReady()) {
        code = Kel_AsyncInvoke(interp, code);
    }
    /* A string result moves into the object result. */
    if (*iPtr->result != '\0') {
        (void)Kel_GetObjResult(interp);
    }
    iPtr->numLevels--;
    return code;
}

int Kel_EvalObjv(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int flags)
{
    Interp *iPtr = (Interp *)interp;
    Kel_DString cmdBuf;
    bool haveText = false;

    /* Traces that will fire need the command's text: the words as a proper list. */
    for (Trace *tracePtr = iPtr->tracePtr; tracePtr != NULL; tracePtr = tracePtr->nextPtr) {
        if (tracePtr->level > iPtr->numLevels) {
            Kel_DStringInit(&cmdBuf);
            for (int i = 0; i < objc; i++) {
                Kel_DStringAppendElement(&cmdBuf, Kel_GetString(objv[i]));
            }
            haveText = true;
            break;
        }
    }

    int code = KelEvalObjvInternal(interp, objc, objv, haveText ? Kel_DStringValue(&cmdBuf) : NULL,
                                   haveText ? Kel_DStringLength(&cmdBuf) : 0, flags);

    if (code == KEL_ERROR) {
        if (!haveText) {
            Kel_DStringInit(&cmdBuf);
            for (int i = 0; i < objc; i++) {
                Kel_DStringAppendElement(&cmdBuf, Kel_GetString(objv[i]));
            }
            haveText = true;
        }
        Kel_LogCommandInfo(interp, Kel_DStringValue(&cmdBuf), Kel_DStringValue(&cmdBuf),
                           Kel_DStringLength(&cmdBuf));
    }
    if (haveText) {
        Kel_DStringFree(&cmdBuf);
    }
    return code;
}
