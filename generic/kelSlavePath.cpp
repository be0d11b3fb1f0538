/* Interpreter paths and the safe flag: resolving a path of slave names from an interpreter.
 * No interpreter has slaves until the slave machinery exists, so only the empty path resolves. */
#include "kelInt.h"

extern "C" {

Kel_Interp *Kel_GetSlave(Kel_Interp *interp, const char *slavePath)
{
    int argc;
    char **argv;
    if (Kel_SplitList(interp, slavePath, &argc, &argv) != KEL_OK) {
        return NULL;
    }
    Kel_Free((char *)argv);
    if (argc == 0) {
        return interp;
    }
    Kel_AppendResult(interp, "could not find interpreter \"", slavePath, "\"", (char *)NULL);
    return NULL;
}

int Kel_IsSafe(Kel_Interp *interp)
{
    if (interp == NULL) {
        return 0;
    }
    return (((Interp *)interp)->flags & SAFE_INTERP) ? 1 : 0;
}

} // extern "C"
