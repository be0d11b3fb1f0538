/* Bridges between the two kinds of command procedure: a command that has only a string
 * procedure gets an object procedure that calls it, and the other way round. */
#include "kelInt.h"

/* Argument vectors up to this size live on the stack. */
static const int NUM_ARGS = 20;

int KelInvokeStringCommand(ClientData clientData, Kel_Interp *interp, int objc,
                           Kel_Obj *const objv[])
{
    Command *cmdPtr = (Command *)clientData;
    const char *argStorage[NUM_ARGS];
    const char **argv = argStorage;
    if (objc + 1 > NUM_ARGS) {
        argv = (const char **)Kel_Alloc((unsigned int)((objc + 1) * sizeof(char *)));
    }
    for (int i = 0; i < objc; i++) {
        argv[i] = Kel_GetString(objv[i]);
    }
    argv[objc] = NULL;

    int result = cmdPtr->proc(cmdPtr->clientData, interp, objc, argv);

    if (argv != argStorage) {
        Kel_Free((char *)argv);
    }
    return result;
}

int KelInvokeObjectCommand(ClientData clientData, Kel_Interp *interp, int argc,
                           const char *argv[])
{
    Command *cmdPtr = (Command *)clientData;
    Kel_Obj *objStorage[NUM_ARGS];
    Kel_Obj **objv = objStorage;
    if (argc + 1 > NUM_ARGS) {
        objv = (Kel_Obj **)Kel_Alloc((unsigned int)((argc + 1) * sizeof(Kel_Obj *)));
    }
    for (int i = 0; i < argc; i++) {
        objv[i] = Kel_NewStringObj(argv[i], -1);
        Kel_IncrRefCount(objv[i]);
    }
    objv[argc] = NULL;

    int result = cmdPtr->objProc(cmdPtr->objClientData, interp, argc, objv);

    /* The caller reads the string result. */
    Kel_SetResult(interp, Kel_GetString(Kel_GetObjResult(interp)), KEL_VOLATILE);

    for (int i = 0; i < argc; i++) {
        Kel_DecrRefCount(objv[i]);
    }
    if (objv != objStorage) {
        Kel_Free((char *)objv);
    }
    return result;
}
