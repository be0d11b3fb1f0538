/* The break and continue commands: they end with the completion code that the enclosing loop
 * acts on, leaving the result alone. */
#include "kelInt.h"

int Kel_BreakObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 1) {
        Kel_WrongNumArgs(interp, 1, objv, NULL);
        return KEL_ERROR;
    }
    return KEL_BREAK;
}

int Kel_ContinueObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 1) {
        Kel_WrongNumArgs(interp, 1, objv, NULL);
        return KEL_ERROR;
    }
    return KEL_CONTINUE;
}
