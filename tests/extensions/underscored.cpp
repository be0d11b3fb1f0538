/* Test extension that exports its initialisation procedure only under the name with a
 * leading underscore. */
#include "kel.h"

extern "C" int _Underscored_Init(Kel_Interp *interp)
{
    Kel_SetVar(interp, "underscored_loaded", "1", KEL_GLOBAL_ONLY);
    return KEL_OK;
}
