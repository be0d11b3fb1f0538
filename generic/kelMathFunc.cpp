/* Registering math functions that expressions call by name; redefining a function that
 * compiled code may call directly makes that code stale. */
#include "kelInt.h"

void Kel_CreateMathFunc(Kel_Interp *interp, const char *name, int numArgs,
                        Kel_ValueType *argTypes, Kel_MathProc *proc, ClientData clientData)
{
    Interp *iPtr = (Interp *)interp;
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&iPtr->mathFuncTable, name, &isNew);
    MathFunc *mathFuncPtr;
    if (isNew) {
        mathFuncPtr = (MathFunc *)Kel_Alloc(sizeof(MathFunc));
        Kel_SetHashValue(hPtr, mathFuncPtr);
    } else {
        mathFuncPtr = (MathFunc *)Kel_GetHashValue(hPtr);
        /* Compiled calls of a built-in function go by index, others check the count. */
        if (mathFuncPtr->builtinFuncIndex >= 0 || mathFuncPtr->numArgs != numArgs) {
            iPtr->compileEpoch++;
        }
    }

    if (numArgs > MAX_MATH_ARGS) {
        numArgs = MAX_MATH_ARGS;
    }
    if (numArgs < 0) {
        numArgs = 0;
    }
    mathFuncPtr->builtinFuncIndex = -1;
    mathFuncPtr->numArgs = numArgs;
    for (int i = 0; i < numArgs; i++) {
        mathFuncPtr->argTypes[i] = argTypes[i];
    }
    mathFuncPtr->proc = proc;
    mathFuncPtr->clientData = clientData;
}
