/* The uplevel command: evaluates a script with the variables of a calling procedure (or of
 * the global level) in view. */
#include "kelInt.h"

#include <cstdio>

// Runs a script with iPtr->varFramePtr pointed at the frame KelGetFrame finds, then puts the old
// frame back whether or not the script failed. Several script words are first joined into one.
int Kel_UplevelObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    Interp *iPtr = (Interp *)interp;
    if (objc < 2) {
    uplevelSyntax:
        Kel_WrongNumArgs(interp, 1, objv, "?level? command ?arg ...?");
        return KEL_ERROR;
    }

    CallFrame *framePtr;
    int result = KelGetFrame(interp, Kel_GetString(objv[1]), &framePtr);
    if (result == -1) {
        return KEL_ERROR;
    }
    // result is 1 if objv[1] was a level and 0 if it already belongs to the script: "uplevel 1 set
    // x 5" goes from 5 words to 3.
    objc -= (result + 1);
    if (objc == 0) {
        goto uplevelSyntax;
    }
    // Moved only after the empty check, since the usage message needs the original objv.
    objv += (result + 1);

    CallFrame *savedVarFramePtr = iPtr->varFramePtr;
    iPtr->varFramePtr = framePtr;

    if (objc == 1) {
        result = Kel_EvalObjEx(interp, objv[0], KEL_EVAL_DIRECT);
    } else {
        Kel_Obj *objPtr = Kel_ConcatObj(objc, objv);
        // Our own reference keeps the joined script alive while it runs.
        Kel_IncrRefCount(objPtr);
        result = Kel_EvalObjEx(interp, objPtr, KEL_EVAL_DIRECT);
        Kel_DecrRefCount(objPtr);
    }
    if (result == KEL_ERROR) {
        char msg[60];
        snprintf(msg, sizeof(msg), "\n    (\"uplevel\" body line %d)", interp->errorLine);
        Kel_AddObjErrorInfo(interp, msg, -1);
    }

    iPtr->varFramePtr = savedVarFramePtr;
    return result;
}
