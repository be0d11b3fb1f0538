/* The executable's full name as recorded at start-up, for scripts (info nameofexecutable)
 * and extensions. */
#include "kelInt.h"

const char *Kel_GetNameOfExecutable(void)
{
    return kelExecutableName;
}
