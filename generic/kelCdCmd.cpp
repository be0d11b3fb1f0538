/* The cd and pwd commands: changing and reading the current directory. */
#include "kelInt.h"

// Without an argument the directory is "~", which goes through the same name translation as a name
// given by the user.
int Kel_CdObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    (void)clientData;
    if (objc > 2) {
        Kel_WrongNumArgs(interp, 1, objv, "?dirName?");
        return KEL_ERROR;
    }
    const char *dirName = objc == 2 ? Kel_GetString(objv[1]) : "~";
    Kel_DString buffer;
    const char *native = Kel_TranslateFileName(interp, dirName, &buffer);
    if (native == NULL) {
        Kel_DStringFree(&buffer);
        return KEL_ERROR;
    }
    int result = KEL_OK;
    // The error message quotes the name as the user typed it, not the translated one.
    if (Kel_Chdir(native) != 0) {
        Kel_AppendResult(interp, "couldn't change working directory to \"", dirName, "\": ",
                         Kel_PosixError(interp), (char *)NULL);
        result = KEL_ERROR;
    }
    // The translated name may live in this buffer, so it is released only after the directory
    // change.
    Kel_DStringFree(&buffer);
    return result;
}

int Kel_PwdObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    (void)clientData;
    if (objc != 1) {
        Kel_WrongNumArgs(interp, 1, objv, NULL);
        return KEL_ERROR;
    }
    Kel_DString ds;
    Kel_DStringInit(&ds);
    if (Kel_GetCwd(interp, &ds) == NULL) {
        Kel_DStringFree(&ds);
        return KEL_ERROR;
    }
    // Hands the path over as the command result, so this path needs no separate free.
    Kel_DStringResult(interp, &ds);
    return KEL_OK;
}
