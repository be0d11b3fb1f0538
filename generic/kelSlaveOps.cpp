/* What an interpreter may do to one of its slaves through the interp and slave commands:
 * evaluate, hide and expose commands, list and invoke hidden commands, mark it trusted. */
#include "kelSlave.h"

extern "C" {

// Carries out what interp asks of slaveInterp, leaving results and error messages in interp.
// Evaluation and hidden invocation share one sequence: the slave is preserved, exceptions are
// allowed, the code runs, KelTransferResult moves the outcome over, and only then is the slave
// released. Hiding, exposing, hidden invocation and marking trusted are refused when the calling
// interp is itself safe; the slave's own status is not consulted. Evaluating and listing hidden
// names have no such test.
int KelSlaveEval(Kel_Interp *interp, Kel_Interp *slaveInterp, int objc, Kel_Obj *const objv[])
{
    // The script may delete slaveInterp while it runs; this hold keeps the structure in memory
    // until its result has been transferred below.
    Kel_Preserve((ClientData)slaveInterp);
    Kel_AllowExceptions(slaveInterp);
    // A single word is evaluated as the object itself, while several are joined into a new one.
    // The reference taken next keeps either alive during the evaluation and lets the later release
    // free a joined script.
    Kel_Obj *scriptPtr = (objc == 1) ? objv[0] : Kel_ConcatObj(objc, objv);
    Kel_IncrRefCount(scriptPtr);
    int result = Kel_EvalObjEx(slaveInterp, scriptPtr, 0);
    Kel_DecrRefCount(scriptPtr);
    KelTransferResult(slaveInterp, result, interp);
    Kel_Release((ClientData)slaveInterp);
    return result;
}

int KelSlaveHide(Kel_Interp *interp, Kel_Interp *slaveInterp, Kel_Obj *cmdNamePtr,
                 Kel_Obj *hiddenNamePtr)
{
    if (Kel_IsSafe(interp)) {
        Kel_AppendResult(interp, "permission denied: safe interpreter cannot hide commands",
                         (char *)NULL);
        return KEL_ERROR;
    }
    // Without a separate hidden name the command is hidden under its own name.
    if (hiddenNamePtr == NULL) {
        hiddenNamePtr = cmdNamePtr;
    }
    if (Kel_HideCommand(slaveInterp, Kel_GetString(cmdNamePtr), Kel_GetString(hiddenNamePtr)) !=
        KEL_OK) {
        KelTransferResult(slaveInterp, KEL_ERROR, interp);
        return KEL_ERROR;
    }
    return KEL_OK;
}

int KelSlaveExpose(Kel_Interp *interp, Kel_Interp *slaveInterp, Kel_Obj *hiddenNamePtr,
                   Kel_Obj *cmdNamePtr)
{
    if (Kel_IsSafe(interp)) {
        Kel_AppendResult(interp, "permission denied: safe interpreter cannot expose commands",
                         (char *)NULL);
        return KEL_ERROR;
    }
    if (cmdNamePtr == NULL) {
        cmdNamePtr = hiddenNamePtr;
    }
    if (Kel_ExposeCommand(slaveInterp, Kel_GetString(hiddenNamePtr), Kel_GetString(cmdNamePtr)) !=
        KEL_OK) {
        KelTransferResult(slaveInterp, KEL_ERROR, interp);
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Returns a new list of the table's keys in hash order; a NULL table gives an empty list. The keys
// must be strings, since each is read up to its terminator.
Kel_Obj *KelTableKeyList(Kel_HashTable *tablePtr)
{
    Kel_Obj *listPtr = Kel_NewObj();
    if (tablePtr != NULL) {
        Kel_HashSearch search;
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(tablePtr, &search); hPtr != NULL;
             hPtr = Kel_NextHashEntry(&search)) {
            Kel_ListObjAppendElement(
                NULL, listPtr, Kel_NewStringObj((const char *)Kel_GetHashKey(tablePtr, hPtr), -1));
        }
    }
    return listPtr;
}

int KelSlaveHidden(Kel_Interp *interp, Kel_Interp *slaveInterp)
{
    Kel_SetObjResult(interp, KelTableKeyList(((Interp *)slaveInterp)->hiddenCmdTablePtr));
    return KEL_OK;
}

int KelSlaveInvokeHidden(Kel_Interp *interp, Kel_Interp *slaveInterp, int objc,
                         Kel_Obj *const objv[], int first, const char *usage)
{
    static const char *options[] = {"-global", "--", NULL};
    enum { OPT_GLOBAL, OPT_LAST };
    int global = 0;
    int i;
    // With the words -global -- -x 1 the loop sets global, steps past -- and leaves i at -x, so a
    // hidden command whose name begins with a dash can still be called.
    for (i = first; i < objc; i++) {
        if (Kel_GetString(objv[i])[0] != '-') {
            break;
        }
        int index;
        if (Kel_GetIndexFromObj(interp, objv[i], options, "option", 0, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        if (index == OPT_GLOBAL) {
            global = 1;
        } else {
            i++;
            break;
        }
    }
    if (i >= objc) {
        Kel_WrongNumArgs(interp, 2, objv, usage);
        return KEL_ERROR;
    }
    if (Kel_IsSafe(interp)) {
        Kel_SetObjResult(interp,
                         Kel_NewStringObj(
                             "not allowed to invoke hidden commands from safe interpreter", -1));
        return KEL_ERROR;
    }

    Kel_Preserve((ClientData)slaveInterp);
    Kel_AllowExceptions(slaveInterp);
    int result = global ? KelObjInvokeGlobal(slaveInterp, objc - i, objv + i, KEL_INVOKE_HIDDEN)
                        : KelObjInvoke(slaveInterp, objc - i, objv + i, KEL_INVOKE_HIDDEN);
    KelTransferResult(slaveInterp, result, interp);
    Kel_Release((ClientData)slaveInterp);
    return result;
}

// Clears the flag alone; commands hidden earlier are not exposed by this.
int KelSlaveMarkTrusted(Kel_Interp *interp, Kel_Interp *slaveInterp)
{
    if (Kel_IsSafe(interp)) {
        Kel_AppendResult(interp, "permission denied: safe interpreter cannot mark trusted",
                         (char *)NULL);
        return KEL_ERROR;
    }
    ((Interp *)slaveInterp)->flags &= ~SAFE_INTERP;
    return KEL_OK;
}

} // extern "C"
