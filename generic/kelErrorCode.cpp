/* Error codes: setting the global variable errorCode from strings or a value, and moving a
 * result with its error information from one interpreter to another. */
#include "kelInt.h"

void Kel_SetErrorCode(Kel_Interp *interp, ...)
{
    va_list argList;
    va_start(argList, interp);
    Kel_SetErrorCodeVA(interp, argList);
    va_end(argList);
}

void Kel_SetErrorCodeVA(Kel_Interp *interp, va_list argList)
{
    /* The first string replaces the old value; each further one is appended. */
    int flags = KEL_GLOBAL_ONLY | KEL_LIST_ELEMENT;
    for (;;) {
        const char *string = va_arg(argList, const char *);
        if (string == NULL) {
            break;
        }
        Kel_SetVar2(interp, "errorCode", NULL, string, flags);
        flags |= KEL_APPEND_VALUE;
    }
    ((Interp *)interp)->flags |= ERROR_CODE_SET;
}

void Kel_SetObjErrorCode(Kel_Interp *interp, Kel_Obj *errorObjPtr)
{
    /* A new value is freed when errorCode cannot be set. */
    Kel_IncrRefCount(errorObjPtr);
    Kel_SetVar2Ex(interp, "errorCode", NULL, errorObjPtr, KEL_GLOBAL_ONLY);
    Kel_DecrRefCount(errorObjPtr);
    ((Interp *)interp)->flags |= ERROR_CODE_SET;
}

void KelTransferResult(Kel_Interp *sourceInterp, int result, Kel_Interp *targetInterp)
{
    if (sourceInterp == targetInterp) {
        return;
    }
    Interp *sourcePtr = (Interp *)sourceInterp;
    Interp *targetPtr = (Interp *)targetInterp;

    if (result == KEL_ERROR) {
        if (!(sourcePtr->flags & ERR_ALREADY_LOGGED)) {
            Kel_AddErrorInfo(sourceInterp, "");
        }
        sourcePtr->flags &= ~ERR_ALREADY_LOGGED;
        Kel_ResetResult(targetInterp);
        Kel_Obj *objPtr = Kel_GetVar2Ex(sourceInterp, "errorInfo", NULL, KEL_GLOBAL_ONLY);
        if (objPtr != NULL) {
            Kel_SetVar2Ex(targetInterp, "errorInfo", NULL, objPtr, KEL_GLOBAL_ONLY);
        }
        objPtr = Kel_GetVar2Ex(sourceInterp, "errorCode", NULL, KEL_GLOBAL_ONLY);
        if (objPtr != NULL) {
            Kel_SetVar2Ex(targetInterp, "errorCode", NULL, objPtr, KEL_GLOBAL_ONLY);
        }
        targetPtr->flags |= ERR_IN_PROGRESS | ERROR_CODE_SET;
    }

    targetPtr->returnCode = sourcePtr->returnCode;
    Kel_SetObjResult(targetInterp, Kel_GetObjResult(sourceInterp));
    Kel_ResetResult(sourceInterp);
}
