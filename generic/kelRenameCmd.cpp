/* The rename command: gives a command a new name, or deletes it when the new name is
 * empty. */
#include "kelInt.h"

int Kel_RenameObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 1, objv, "oldName newName");
        return KEL_ERROR;
    }
    return KelRenameCommand(interp, Kel_GetString(objv[1]), Kel_GetString(objv[2]));
}
