/* The concat command: its arguments joined as Kel_ConcatObj joins values, pure lists merged
 * and other values trimmed and separated by blanks. */
#include "kelInt.h"

extern "C" int Kel_ConcatObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc >= 2) {
        Kel_SetObjResult(interp, Kel_ConcatObj(objc - 1, &objv[1]));
    }
    return KEL_OK;
}
