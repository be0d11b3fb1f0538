/* The final code of a script that ended in a return: the code the return asked for, with the
 * errorCode and errorInfo it stored when that code is an error. */
#include "kelInt.h"

int KelUpdateReturnInfo(Interp *iPtr)
{
    Kel_Interp *interp = (Kel_Interp *)iPtr;
    int code = iPtr->returnCode;
    iPtr->returnCode = KEL_OK;
    if (code == KEL_ERROR) {
        Kel_SetVar2(interp, "errorCode", NULL, (iPtr->errorCode != NULL) ? iPtr->errorCode : "NONE",
                    KEL_GLOBAL_ONLY);
        iPtr->flags |= ERROR_CODE_SET;
        if (iPtr->errorInfo != NULL) {
            Kel_SetVar2(interp, "errorInfo", NULL, iPtr->errorInfo, KEL_GLOBAL_ONLY);
            iPtr->flags |= ERR_IN_PROGRESS;
        }
    }
    return code;
}
