/* The incr command: adds an integer increment (1 by default) to a variable's integer value,
 * with 32-bit wrap-around, and returns the new value. */
#include "kelInt.h"

int Kel_IncrObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2 && objc != 3) {
        Kel_WrongNumArgs(interp, 1, objv, "varName ?increment?");
        return KEL_ERROR;
    }
    long incrAmount = 1;
    if (objc == 3) {
        if (Kel_GetLongFromObj(interp, objv[2], &incrAmount) != KEL_OK) {
            Kel_AddErrorInfo(interp, "\n    (reading increment)");
            return KEL_ERROR;
        }
    }
    Kel_Obj *newValuePtr = KelIncrVar2(interp, objv[1], NULL, incrAmount, KEL_LEAVE_ERR_MSG);
    if (newValuePtr == NULL) {
        return KEL_ERROR;
    }
    Kel_SetObjResult(interp, newValuePtr);
    return KEL_OK;
}
