/* Safe interpreters: the safe flag, and making an interpreter safe by hiding its unsafe
 * commands and taking away the variables and standard channels that reveal the host. */
#include "kelInt.h"

extern "C" {

int Kel_IsSafe(Kel_Interp *interp)
{
    if (interp == NULL) {
        return 0;
    }
    return (((Interp *)interp)->flags & SAFE_INTERP) ? 1 : 0;
}

int Kel_MakeSafe(Kel_Interp *interp)
{
    KelHideUnsafeCommands(interp);
    ((Interp *)interp)->flags |= SAFE_INTERP;

    Kel_UnsetVar(interp, "env", KEL_GLOBAL_ONLY);
    static const char *const platformElements[] = {"os", "osVersion", "machine", "user"};
    for (const char *element : platformElements) {
        Kel_UnsetVar2(interp, "kel_platform", element, KEL_GLOBAL_ONLY);
    }
    static const char *const variables[] = {"kelDefaultLibrary", "kel_library", "kel_pkgPath"};
    for (const char *name : variables) {
        Kel_UnsetVar(interp, name, KEL_GLOBAL_ONLY);
    }

    static const int stdTypes[] = {KEL_STDIN, KEL_STDOUT, KEL_STDERR};
    for (int type : stdTypes) {
        Kel_Channel chan = Kel_GetStdChannel(type);
        if (chan != NULL) {
            Kel_UnregisterChannel(interp, chan);
        }
    }
    return KEL_OK;
}

} // extern "C"
