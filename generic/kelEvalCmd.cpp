/* The eval command: evaluates its argument, or the concatenation of its arguments, and marks
 * an error with the line of the body where it arose. */
#include "kelInt.h"

#include <cstdio>

int Kel_EvalObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "arg ?arg ...?");
        return KEL_ERROR;
    }
    int result;
    if (objc == 2) {
        result = Kel_EvalObjEx(interp, objv[1], KEL_EVAL_DIRECT);
    } else {
        /* A fresh value: the evaluation holds the only reference and frees it. */
        result = Kel_EvalObjEx(interp, Kel_ConcatObj(objc - 1, objv + 1), KEL_EVAL_DIRECT);
    }
    if (result == KEL_ERROR) {
        char msg[60];
        snprintf(msg, sizeof(msg), "\n    (\"eval\" body line %d)", interp->errorLine);
        Kel_AddObjErrorInfo(interp, msg, -1);
    }
    return result;
}
