/* Recording commands in the history before evaluating them: the history itself is the script
 * command "history" of the library; these entry points only call it. */
#include "kelInt.h"

#include <cstring>

int Kel_RecordAndEvalObj(Kel_Interp *interp, Kel_Obj *cmdPtr, int flags)
{
    Kel_Obj *words[3];
    words[0] = Kel_NewStringObj("history", -1);
    words[1] = Kel_NewStringObj("add", -1);
    words[2] = cmdPtr;
    Kel_Obj *listPtr = Kel_NewListObj(3, words);
    Kel_IncrRefCount(listPtr);
    /* Without a history command the command is still evaluated: this failure is dropped. */
    (void)Kel_EvalObjEx(interp, listPtr, KEL_EVAL_GLOBAL);
    Kel_DecrRefCount(listPtr);

    if (flags & KEL_NO_EVAL) {
        return KEL_OK;
    }
    return Kel_EvalObjEx(interp, cmdPtr, flags & KEL_EVAL_GLOBAL);
}

int Kel_RecordAndEval(Kel_Interp *interp, const char *cmd, int flags)
{
    int length = (int)strlen(cmd);
    if (length == 0) {
        Kel_ResetResult(interp);
        return KEL_OK;
    }
    Kel_Obj *cmdPtr = Kel_NewStringObj(cmd, length);
    Kel_IncrRefCount(cmdPtr);
    int result = Kel_RecordAndEvalObj(interp, cmdPtr, flags);
    Kel_SetResult(interp, (char *)Kel_GetString(Kel_GetObjResult(interp)), KEL_VOLATILE);
    Kel_DecrRefCount(cmdPtr);
    return result;
}
