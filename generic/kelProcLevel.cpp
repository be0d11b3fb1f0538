/* The level syntax shared by uplevel and upvar: "#N" is an absolute level, a number a level
 * relative to the current one; finds the call frame that a level names. */
#include "kelInt.h"

int KelGetFrame(Kel_Interp *interp, const char *string, CallFrame **framePtrPtr)
{
    Interp *iPtr = (Interp *)interp;
    int curLevel = (iPtr->varFramePtr == NULL) ? 0 : iPtr->varFramePtr->level;
    int level;
    int result = 1;

    if (*string == '#') {
        if (Kel_GetInt(interp, string + 1, &level) != KEL_OK) {
            return -1;
        }
        if (level < 0) {
            goto levelError;
        }
    } else if ((unsigned char)*string >= '0' && (unsigned char)*string <= '9') {
        if (Kel_GetInt(interp, string, &level) != KEL_OK) {
            return -1;
        }
        level = (int)KelWrap32((long)curLevel - (long)level);
    } else {
        level = curLevel - 1;
        result = 0;
    }

    {
        CallFrame *framePtr = NULL;
        if (level != 0) {
            for (framePtr = iPtr->varFramePtr; framePtr != NULL;
                 framePtr = framePtr->callerVarPtr) {
                if (framePtr->level == level) {
                    break;
                }
            }
            if (framePtr == NULL) {
                goto levelError;
            }
        }
        *framePtrPtr = framePtr;
        return result;
    }

levelError:
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "bad level \"", string, "\"", (char *)NULL);
    return -1;
}
