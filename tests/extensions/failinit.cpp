/* Test extension whose initialisation fails with a message and error information. */
#include "kel.h"

extern "C" int Failinit_Init(Kel_Interp *interp)
{
    Kel_SetResult(interp, (char *)"init failed", KEL_STATIC);
    Kel_AddErrorInfo(interp, "\n    (in Failinit_Init)");
    return KEL_ERROR;
}
