/* The exit command: finalises the library and ends the process with the status given
 * (0 by default). */
#include "kelInt.h"

int Kel_ExitObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 1 && objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "?returnCode?");
        return KEL_ERROR;
    }
    int value = 0;
    if (objc == 2 && Kel_GetIntFromObj(interp, objv[1], &value) != KEL_OK) {
        return KEL_ERROR;
    }
    Kel_Exit(value);
    /* Not reached: Kel_Exit ends the process. */
    return KEL_OK;
}
