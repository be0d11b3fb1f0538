/* The commands that raise and catch exceptional completions: catch, error, and return with
 * the code, errorInfo and errorCode it leaves for the procedure machinery. */
#include "kelInt.h"

#include <cstring>

namespace {

/* A copy of a value's string in memory of the allocator. */
char *CopyString(Kel_Obj *objPtr)
{
    int length;
    const char *bytes = Kel_GetStringFromObj(objPtr, &length);
    char *copy = (char *)Kel_Alloc((unsigned int)length + 1);
    memcpy(copy, bytes, (size_t)length);
    copy[length] = '\0';
    return copy;
}

/* The completion code named by a return option value: 0 and the code, or -1. */
int ParseCompletionCode(Kel_Obj *objPtr, int *codePtr)
{
    // The position in this table is the completion code itself, so the order must not change:
    // "break" is found at index 3 and yields 3.
    static const char *names[] = {"ok", "error", "return", "break", "continue"};
    const char *value = Kel_GetString(objPtr);
    for (int i = 0; i < 5; i++) {
        if (strcmp(value, names[i]) == 0) {
            *codePtr = i;
            return 0;
        }
    }
    // Anything else must be an integer. No interpreter is passed, as the caller writes its own
    // message on failure.
    return (Kel_GetIntFromObj(NULL, objPtr, codePtr) == KEL_OK) ? 0 : -1;
}

} // namespace

// Turns whatever completion the script had into a normal one: the code becomes the result, and the
// script's own result goes to the variable if one was named. Only a wrong argument count or a
// failed variable write makes catch itself fail.
int Kel_CatchObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2 && objc != 3) {
        Kel_WrongNumArgs(interp, 1, objv, "command ?varName?");
        return KEL_ERROR;
    }
    Kel_Obj *varNamePtr = (objc == 3) ? objv[2] : NULL;

    int code = Kel_EvalObjEx(interp, objv[1], 0);

    if (varNamePtr != NULL) {
        // The script's result has to be saved before the reset below discards it.
        if (Kel_ObjSetVar2(interp, varNamePtr, NULL, Kel_GetObjResult(interp), 0) == NULL) {
            Kel_ResetResult(interp);
            Kel_AppendToObj(Kel_GetObjResult(interp), "couldn't save command result in variable",
                            -1);
            return KEL_ERROR;
        }
    }

    Kel_ResetResult(interp);
    Kel_SetObjResult(interp, Kel_NewIntObj(code));
    return KEL_OK;
}

int Kel_ErrorObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    Interp *iPtr = (Interp *)interp;
    if (objc < 2 || objc > 4) {
        Kel_WrongNumArgs(interp, 1, objv, "message ?errorInfo? ?errorCode?");
        return KEL_ERROR;
    }

    if (objc >= 3) {
        int infoLength;
        const char *info = Kel_GetStringFromObj(objv[2], &infoLength);
        // An empty errorInfo argument counts as not given, so a caller can supply an errorCode
        // alone.
        if (infoLength > 0) {
            Kel_AddObjErrorInfo(interp, info, infoLength);
            // Marks the trace as already started, with the supplied text as its beginning.
            iPtr->flags |= ERR_ALREADY_LOGGED;
        }
    }

    if (objc == 4) {
        Kel_SetVar2Ex(interp, "errorCode", NULL, objv[3], KEL_GLOBAL_ONLY);
        iPtr->flags |= ERROR_CODE_SET;
    }

    // The message is set last and KEL_ERROR is returned on purpose: raising the error is this
    // command's successful outcome.
    Kel_SetObjResult(interp, objv[1]);
    return KEL_ERROR;
}

int Kel_ReturnObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    Interp *iPtr = (Interp *)interp;
    // A single argument is taken as the value even if it looks like an option, so "return -code"
    // returns the text "-code".
    if (objc == 2) {
        return KelReturnValue(iPtr, objv[1]);
    }

    // Options left by an earlier return must not leak into this one.
    KelClearReturnOptions(iPtr);
    int code = KEL_OK;

    // Consumes option and value pairs while at least two words remain; a single word left over is
    // the result. For "return -code break x" the count goes from 3 to 1 and x remains, while
    // "return -code break" ends at 0 and leaves the result unchanged.
    for (objv++, objc--; objc > 1; objv += 2, objc -= 2) {
        const char *option = Kel_GetString(objv[0]);
        if (strcmp(option, "-code") == 0) {
            if (ParseCompletionCode(objv[1], &code) != 0) {
                Kel_ResetResult(interp);
                Kel_AppendResult(interp, "bad completion code \"", Kel_GetString(objv[1]),
                                 "\": must be ok, error, return, break, continue, or an integer",
                                 (char *)NULL);
                return KEL_ERROR;
            }
        } else if (strcmp(option, "-errorinfo") == 0) {
            // The interpreter owns this string, so an earlier copy is freed first. When the option
            // is repeated, the last one wins.
            if (iPtr->errorInfo != NULL) {
                Kel_Free(iPtr->errorInfo);
            }
            iPtr->errorInfo = CopyString(objv[1]);
        } else if (strcmp(option, "-errorcode") == 0) {
            if (iPtr->errorCode != NULL) {
                Kel_Free(iPtr->errorCode);
            }
            iPtr->errorCode = CopyString(objv[1]);
        } else {
            Kel_AppendResult(interp, "bad option \"", option,
                             "\": must be -code, -errorcode, or -errorinfo", (char *)NULL);
            return KEL_ERROR;
        }
    }

    if (objc == 1) {
        Kel_SetObjResult(interp, objv[0]);
    }
    // The requested code is stored only after every option has parsed. The command itself
    // completes with KEL_RETURN, whatever code was asked for.
    iPtr->returnCode = code;
    return KEL_RETURN;
}
