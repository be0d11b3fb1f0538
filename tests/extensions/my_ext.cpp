/* Test extension named with an underscore (package My_ext), without a safe initialisation
 * procedure. */
#include "kel.h"

extern "C" int My_ext_Init(Kel_Interp *interp)
{
    Kel_SetVar(interp, "my_ext_loaded", "1", KEL_GLOBAL_ONLY);
    return KEL_OK;
}
