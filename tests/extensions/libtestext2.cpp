/* Test extension whose package name is guessed from its file name: Testext, with both
 * initialisation procedures; each notes its call in a variable and adds a command. */
#include "kel.h"

namespace {

int HelloCmd(ClientData clientData, Kel_Interp *interp, int, Kel_Obj *const *)
{
    Kel_SetResult(interp, (char *)clientData, KEL_STATIC);
    return KEL_OK;
}

} // namespace

extern "C" {

int Testext_Init(Kel_Interp *interp)
{
    Kel_SetVar(interp, "testext_inits", "init", KEL_GLOBAL_ONLY | KEL_APPEND_VALUE | KEL_LIST_ELEMENT);
    Kel_CreateObjCommand(interp, "testext_hello", HelloCmd, (ClientData) "hello", NULL);
    return Kel_PkgProvide(interp, "Testext", "1.0");
}

int Testext_SafeInit(Kel_Interp *interp)
{
    Kel_SetVar(interp, "testext_inits", "safe", KEL_GLOBAL_ONLY | KEL_APPEND_VALUE | KEL_LIST_ELEMENT);
    Kel_CreateObjCommand(interp, "testext_hello", HelloCmd, (ClientData) "safe hello", NULL);
    return Kel_PkgProvide(interp, "Testext", "1.0");
}

} // extern "C"
