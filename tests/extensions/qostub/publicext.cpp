/* Test extension built from the installed headers and table bindings alone: it reaches the
 * toolkit through the public and platform tables. */
#include "qoOS2.h"

namespace {

/* qopublic path: the path name of the window found again from its PM window */
int QopublicObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "path");
        return KEL_ERROR;
    }
    Qo_Window qowin = Qo_NameToWindow(interp, Kel_GetString(objv[1]), Qo_MainWindow(interp));
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    Qo_MakeWindowExist(qowin);
    Qo_Window found = Qo_HWNDToWindow(Qo_GetHWND(Qo_WindowId(qowin)));
    Kel_SetResult(interp, found != NULL ? Qo_PathName(found) : (char *)"", KEL_VOLATILE);
    return KEL_OK;
}

} // namespace

extern "C" int Qopublic_Init(Kel_Interp *interp) {
    if (Kel_InitStubs(interp, "8.3", 0) == NULL || Qo_InitStubs(interp, "8.3", 0) == NULL) {
        return KEL_ERROR;
    }
    Kel_CreateObjCommand(interp, "qopublic", QopublicObjCmd, NULL, NULL);
    return Kel_PkgProvide(interp, "Qopublic", "1.0");
}
