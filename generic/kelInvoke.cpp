/* Direct invocation of a global or hidden command from words, without evaluating a script:
 * the "unknown" fall-back and the "while invoking" line of errorInfo. */
#include "kelInt.h"

/* Word vectors up to this size live on the stack. */
static const int NUM_STATIC_ARGS = 20;

/* Characters of the invoked words shown in errorInfo. */
static const int MAX_LOGGED_CHARS = 100;

/* Adds the words of a failed invocation to errorInfo, cut when the text grows too long. */
static void LogInvocation(Interp *iPtr, int objc, Kel_Obj *const objv[])
{
    Kel_DString ds;
    Kel_DStringInit(&ds);
    // The first line depends on whether an error is already being traced: the innermost failure
    // says "while invoking", the ones around it "invoked from within".
    Kel_DStringAppend(&ds,
                      (iPtr->flags & ERR_IN_PROGRESS) ? "\n    invoked from within\n\""
                                                      : "\n    while invoking\n\"",
                      -1);
    for (int i = 0; i < objc; i++) {
        int length;
        const char *bytes = Kel_GetStringFromObj(objv[i], &length);
        Kel_DStringAppend(&ds, bytes, length);
        if (i < objc - 1) {
            // The length is tested only once the last word is in. The count takes in the lead-in,
            // so after the 21 characters of the "while invoking" form, 79 characters of the words
            // remain.
            Kel_DStringAppend(&ds, " ", 1);
        } else if (Kel_NumUtfChars(Kel_DStringValue(&ds), Kel_DStringLength(&ds)) >
                   MAX_LOGGED_CHARS) {
            // The cut is found by character and then turned into a byte length, so a multi-byte
            // character is not split.
            const char *cut = Kel_UtfAtIndex(Kel_DStringValue(&ds), MAX_LOGGED_CHARS);
            Kel_DStringSetLength(&ds, (int)(cut - Kel_DStringValue(&ds)));
            Kel_DStringAppend(&ds, "...", 3);
        }
    }
    Kel_DStringAppend(&ds, "\"", 1);
    Kel_AddObjErrorInfo((Kel_Interp *)iPtr, Kel_DStringValue(&ds), Kel_DStringLength(&ds));
    Kel_DStringFree(&ds);
    // With the flag clear, an enclosing invocation that fails in turn can add its own words.
    iPtr->flags &= ~ERR_ALREADY_LOGGED;
}

// Finds the command, runs its object procedure and returns that procedure's code. The words in
// objv stay the caller's, who must keep them alive during the call.
int KelObjInvoke(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int flags)
{
    Interp *iPtr = (Interp *)interp;
    if (interp == NULL) {
        return KEL_ERROR;
    }
    if (objc < 1 || objv == NULL) {
        Kel_AppendToObj(Kel_GetObjResult(interp), "illegal argument vector", -1);
        return KEL_ERROR;
    }

    const char *cmdName = Kel_GetString(objv[0]);
    Command *cmdPtr = NULL;
    Kel_Obj *staticObjv[NUM_STATIC_ARGS];
    Kel_Obj **localObjv = NULL;

    // Hidden commands are looked up only in their own table, and a miss does not fall back to
    // "unknown".
    if (flags & KEL_INVOKE_HIDDEN) {
        Kel_HashEntry *hPtr = NULL;
        if (iPtr->hiddenCmdTablePtr != NULL) {
            hPtr = Kel_FindHashEntry(iPtr->hiddenCmdTablePtr, cmdName);
        }
        if (hPtr == NULL) {
            Kel_ResetResult(interp);
            Kel_AppendStringsToObj(Kel_GetObjResult(interp), "invalid hidden command name \"",
                                   cmdName, "\"", (char *)NULL);
            return KEL_ERROR;
        }
        cmdPtr = (Command *)Kel_GetHashValue(hPtr);
    } else {
        cmdPtr = (Command *)Kel_FindCommand(interp, cmdName, NULL, KEL_GLOBAL_ONLY);
        if (cmdPtr == NULL && !(flags & KEL_INVOKE_NO_UNKNOWN)) {
            cmdPtr = (Command *)Kel_FindCommand(interp, "unknown", NULL, KEL_GLOBAL_ONLY);
            if (cmdPtr != NULL) {
                // The extra word counts towards the limit: 19 words still fit on the stack, while
                // 20 need an allocated array. "foo a b" becomes "unknown foo a b".
                localObjv = (objc + 1 > NUM_STATIC_ARGS)
                                ? (Kel_Obj **)Kel_Alloc((unsigned int)((objc + 1) *
                                                                       sizeof(Kel_Obj *)))
                                : staticObjv;
                localObjv[0] = Kel_NewStringObj("unknown", -1);
                // Only the added word gets a reference here, since the others are borrowed. That
                // is why the end of the method releases element 0 alone.
                Kel_IncrRefCount(localObjv[0]);
                for (int i = 0; i < objc; i++) {
                    localObjv[i + 1] = objv[i];
                }
                objc++;
                objv = localObjv;
            }
        }
        if (cmdPtr == NULL) {
            Kel_ResetResult(interp);
            Kel_AppendStringsToObj(Kel_GetObjResult(interp), "invalid command name \"", cmdName,
                                   "\"", (char *)NULL);
            return KEL_ERROR;
        }
    }

    /* The record stays while it runs, even when the command deletes itself. */
    cmdPtr->refCount++;
    Kel_ResetResult(interp);
    iPtr->cmdCount++;
    int result = cmdPtr->objProc(cmdPtr->objClientData, interp, objc, objv);
    // Gives back the reference taken above; cmdPtr must not be used after this.
    KelCleanupCommand(cmdPtr);

    // This has to precede the release below, because objv may point to the local array. A failure
    // that was already logged is not logged twice.
    if (result == KEL_ERROR && !(flags & KEL_INVOKE_NO_TRACEBACK) &&
        !(iPtr->flags & ERR_ALREADY_LOGGED)) {
        LogInvocation(iPtr, objc, objv);
    }

    if (localObjv != NULL) {
        Kel_DecrRefCount(localObjv[0]);
        if (localObjv != staticObjv) {
            Kel_Free((char *)localObjv);
        }
    }
    return result;
}

int KelInvoke(Kel_Interp *interp, int argc, const char *argv[], int flags)
{
    if (interp == NULL) {
        return KEL_ERROR;
    }
    // Bad arguments give a count of 0, so nothing is converted or released. The original argc and
    // a NULL vector still go to KelObjInvoke, which reports the illegal vector.
    int count = (argv == NULL || argc < 0) ? 0 : argc;
    Kel_Obj *staticObjv[NUM_STATIC_ARGS] = {};
    Kel_Obj **objv = staticObjv;
    // No word is added here, so exactly 20 words still fit on the stack.
    if (count > NUM_STATIC_ARGS) {
        objv = (Kel_Obj **)Kel_Alloc((unsigned int)(count * sizeof(Kel_Obj *)));
    }
    for (int i = 0; i < count; i++) {
        objv[i] = Kel_NewStringObj(argv[i], -1);
        Kel_IncrRefCount(objv[i]);
    }

    int result = KelObjInvoke(interp, argc, (argv == NULL) ? NULL : objv, flags);

    /* Callers of this form read the string result. */
    Kel_SetResult(interp, Kel_GetString(Kel_GetObjResult(interp)), KEL_VOLATILE);
    for (int i = 0; i < count; i++) {
        Kel_DecrRefCount(objv[i]);
    }
    if (objv != staticObjv) {
        Kel_Free((char *)objv);
    }
    return result;
}

int KelObjInvokeGlobal(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int flags)
{
    Interp *iPtr = (Interp *)interp;
    CallFrame *savedVarFramePtr = iPtr->varFramePtr;
    // With no variable frame set, the command works on global variables even when a procedure is
    // active. The saved frame is put back whether or not the command succeeds.
    iPtr->varFramePtr = NULL;
    int result = KelObjInvoke(interp, objc, objv, flags);
    iPtr->varFramePtr = savedVarFramePtr;
    return result;
}

int KelGlobalInvoke(Kel_Interp *interp, int argc, const char *argv[], int flags)
{
    Interp *iPtr = (Interp *)interp;
    CallFrame *savedVarFramePtr = iPtr->varFramePtr;
    // The same switch to the global level as in KelObjInvokeGlobal, for words given as strings.
    iPtr->varFramePtr = NULL;
    int result = KelInvoke(interp, argc, argv, flags);
    iPtr->varFramePtr = savedVarFramePtr;
    return result;
}
