/* The expr command: evaluates its argument, or its arguments joined by spaces, as an
 * expression and returns the value. */
#include "kelInt.h"

int Kel_ExprObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "arg ?arg ...?");
        return KEL_ERROR;
    }
    Kel_Obj *resultPtr;
    int result;
    if (objc == 2) {
        result = Kel_ExprObj(interp, objv[1], &resultPtr);
    } else {
        Kel_Obj *exprPtr = Kel_NewObj();
        Kel_IncrRefCount(exprPtr);
        for (int i = 1; i < objc; i++) {
            if (i > 1) {
                Kel_AppendToObj(exprPtr, " ", 1);
            }
            int length;
            const char *bytes = Kel_GetStringFromObj(objv[i], &length);
            Kel_AppendToObj(exprPtr, bytes, length);
        }
        result = Kel_ExprObj(interp, exprPtr, &resultPtr);
        Kel_DecrRefCount(exprPtr);
    }
    if (result == KEL_OK) {
        Kel_SetObjResult(interp, resultPtr);
        Kel_DecrRefCount(resultPtr);
    }
    return result;
}
