/* Error information: the global errorInfo trace that each evaluation level extends while an
 * error travels up, and the line of the command that failed. */
#include "kelInt.h"

#include <cstring>

/* Bytes of a command's text shown in errorInfo. */
static const int MAX_LOGGED_COMMAND = 150;

void Kel_AddErrorInfo(Kel_Interp *interp, const char *message)
{
    Kel_AddObjErrorInfo(interp, message, -1);
}

void Kel_AddObjErrorInfo(Kel_Interp *interp, const char *message, int length)
{
    Interp *iPtr = (Interp *)interp;

    /* The first call of an error starts errorInfo with the message itself. */
    if (!(iPtr->flags & ERR_IN_PROGRESS)) {
        iPtr->flags |= ERR_IN_PROGRESS;
        if (*iPtr->result != '\0') {
            Kel_SetVar2(interp, "errorInfo", NULL, iPtr->result, KEL_GLOBAL_ONLY);
        } else {
            Kel_SetVar2Ex(interp, "errorInfo", NULL, iPtr->objResultPtr, KEL_GLOBAL_ONLY);
        }
        if (!(iPtr->flags & ERROR_CODE_SET)) {
            Kel_SetVar2(interp, "errorCode", NULL, "NONE", KEL_GLOBAL_ONLY);
        }
    }

    if (length != 0 && message != NULL) {
        if (length < 0) {
            length = (int)strlen(message);
        }
        Kel_Obj *messagePtr = Kel_NewStringObj(message, length);
        Kel_IncrRefCount(messagePtr);
        Kel_SetVar2Ex(interp, "errorInfo", NULL, messagePtr, KEL_GLOBAL_ONLY | KEL_APPEND_VALUE);
        Kel_DecrRefCount(messagePtr);
    }
}

void Kel_LogCommandInfo(Kel_Interp *interp, const char *script, const char *command, int length)
{
    Interp *iPtr = (Interp *)interp;
    if (iPtr->flags & ERR_ALREADY_LOGGED) {
        return;
    }

    iPtr->errorLine = 1;
    for (const char *p = script; p != NULL && p < command; p++) {
        if (*p == '\n') {
            iPtr->errorLine++;
        }
    }

    if (command == NULL) {
        command = "";
        length = 0;
    } else if (length < 0) {
        length = (int)strlen(command);
    }
    const char *ellipsis = "";
    if (length > MAX_LOGGED_COMMAND) {
        length = MAX_LOGGED_COMMAND;
        ellipsis = "...";
    }

    /* Built byte by byte, so that the command's text is shown whole, NUL bytes included. */
    Kel_DString buffer;
    Kel_DStringInit(&buffer);
    Kel_DStringAppend(&buffer,
                      (iPtr->flags & ERR_IN_PROGRESS) ? "\n    invoked from within\n\""
                                                      : "\n    while executing\n\"",
                      -1);
    Kel_DStringAppend(&buffer, command, length);
    Kel_DStringAppend(&buffer, ellipsis, -1);
    Kel_DStringAppend(&buffer, "\"", 1);
    Kel_AddObjErrorInfo(interp, Kel_DStringValue(&buffer), Kel_DStringLength(&buffer));
    Kel_DStringFree(&buffer);
    iPtr->flags &= ~ERR_ALREADY_LOGGED;
}
