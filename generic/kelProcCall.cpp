/* Calling a procedure: its frame and locals, binding the call's words to the formals, running
 * the body and turning return, break and continue into the procedure's own completion. */
#include "kelInt.h"

#include <cstring>

namespace {

/* Locals up to this count live on the invocation's own stack. */
const int NUM_STATIC_LOCALS = 20;

/* Arguments up to this count are converted on the string procedure's stack. */
const int NUM_ARGS = 20;

/* Bytes of a procedure name shown in error trailers. */
const int MAX_PROC_NAME = 60;

/*
 * Makes the frame's compiled-local variables: each starts undefined with its local's name and
 * flags, outside any namespace. Procedure bodies are run from their text, so the locals are
 * exactly the formals and no resolver is asked about them; this is the one step the compiled
 * locals of the bytecode compiler replace.
 */
void InitProcLocals(CallFrame *framePtr, Proc *procPtr)
{
    Var *varPtr = framePtr->compiledLocals;
    for (CompiledLocal *localPtr = procPtr->firstLocalPtr; localPtr != NULL;
         localPtr = localPtr->nextPtr, varPtr++) {
        varPtr->value.objPtr = NULL;
        varPtr->name = localPtr->name;
        varPtr->nsPtr = NULL;
        varPtr->hPtr = NULL;
        varPtr->refCount = 0;
        varPtr->tracePtr = NULL;
        varPtr->searchPtr = NULL;
        varPtr->flags = localPtr->flags | VAR_UNDEFINED;
    }
}

/* Makes a local the defined scalar holding the value. */
void BindLocal(Var *varPtr, Kel_Obj *valuePtr)
{
    varPtr->value.objPtr = valuePtr;
    Kel_IncrRefCount(valuePtr);
    varPtr->flags &= ~VAR_UNDEFINED;
}

/* Binds the words of the call to the formals; the error is left in the result. */
int BindFormals(Kel_Interp *interp, Proc *procPtr, CallFrame *framePtr, int objc,
                Kel_Obj *const objv[])
{
    int numArgs = procPtr->numArgs;
    Var *varPtr = framePtr->compiledLocals;
    CompiledLocal *localPtr = procPtr->firstLocalPtr;
    int argCt = objc;
    int i;
    for (i = 1, argCt -= 1; i <= numArgs; i++, argCt--, varPtr++) {
        if (!(localPtr->flags & VAR_ARGUMENT)) {
            Kel_Panic("KelObjInterpProc: local variable %s is not argument but should be",
                      localPtr->name);
        }
        if (localPtr->flags & VAR_TEMPORARY) {
            Kel_Panic("KelObjInterpProc: local variable %d is temporary but should be an "
                      "argument",
                      i);
        }
        if (i == numArgs && localPtr->name[0] == 'a' && strcmp(localPtr->name, "args") == 0) {
            /* "args" as the last formal takes every remaining word. */
            int count = (argCt > 0) ? argCt : 0;
            BindLocal(varPtr, Kel_NewListObj(count, objv + i));
            argCt = 0;
            break;
        }
        if (argCt > 0) {
            BindLocal(varPtr, objv[i]);
        } else if (localPtr->defValuePtr != NULL) {
            BindLocal(varPtr, localPtr->defValuePtr);
        } else {
            Kel_ResetResult(interp);
            Kel_AppendResult(interp, "no value given for parameter \"", localPtr->name,
                             "\" to \"", Kel_GetString(objv[0]), "\"", (char *)NULL);
            return KEL_ERROR;
        }
        localPtr = localPtr->nextPtr;
    }
    if (argCt > 0) {
        Kel_AppendResult(interp, "called \"", Kel_GetString(objv[0]),
                         "\" with too many arguments", (char *)NULL);
        return KEL_ERROR;
    }
    return KEL_OK;
}

/* Turns the body's completion into the procedure's. */
int ProcCompletion(Interp *iPtr, int code, Kel_Obj *nameObj)
{
    Kel_Interp *interp = (Kel_Interp *)iPtr;
    switch (code) {
    case KEL_OK:
        return code;
    case KEL_RETURN:
        return KelUpdateReturnInfo(iPtr);
    case KEL_ERROR: {
        int nameLength;
        const char *name = Kel_GetStringFromObj(nameObj, &nameLength);
        const char *ellipsis = "";
        if (nameLength > MAX_PROC_NAME) {
            nameLength = MAX_PROC_NAME;
            ellipsis = "...";
        }
        char buf[MAX_PROC_NAME + 80];
        snprintf(buf, sizeof(buf), "\n    (procedure \"%.*s%s\" line %d)", nameLength, name,
                 ellipsis, iPtr->errorLine);
        Kel_AddObjErrorInfo(interp, buf, -1);
        return code;
    }
    case KEL_BREAK:
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "invoked \"break\" outside of a loop", (char *)NULL);
        return KEL_ERROR;
    case KEL_CONTINUE:
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "invoked \"continue\" outside of a loop", (char *)NULL);
        return KEL_ERROR;
    default:
        return code;
    }
}

} // namespace

int KelProcCompileProc(Kel_Interp *interp, Proc *procPtr, Kel_Obj *bodyPtr, Namespace *nsPtr,
                       const char *description, const char *procName)
{
    /* Bodies are evaluated from their text by the direct evaluator: there is nothing to
     * convert, and the locals are the formals. */
    (void)interp;
    (void)procPtr;
    (void)bodyPtr;
    (void)nsPtr;
    (void)description;
    (void)procName;
    return KEL_OK;
}

int KelObjInterpProc(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    Interp *iPtr = (Interp *)interp;
    Proc *procPtr = (Proc *)clientData;
    Namespace *nsPtr = procPtr->cmdPtr->nsPtr;

    int code = KelProcCompileProc(interp, procPtr, procPtr->bodyPtr, nsPtr, "body of proc",
                                  Kel_GetString(objv[0]));
    if (code != KEL_OK) {
        return code;
    }

    int numLocals = procPtr->numCompiledLocals;
    Var staticLocals[NUM_STATIC_LOCALS];
    Var *compiledLocals = staticLocals;
    if (numLocals > NUM_STATIC_LOCALS) {
        compiledLocals = (Var *)Kel_Alloc((unsigned int)(numLocals * sizeof(Var)));
    }

    Kel_CallFrame frame;
    Kel_PushCallFrame(interp, &frame, (Kel_Namespace *)nsPtr, 1);
    CallFrame *framePtr = (CallFrame *)&frame;
    framePtr->objc = objc;
    framePtr->objv = objv;
    framePtr->procPtr = procPtr;
    framePtr->numCompiledLocals = numLocals;
    framePtr->compiledLocals = compiledLocals;
    InitProcLocals(framePtr, procPtr);

    /* The procedure may be redefined or deleted while its body runs. Its record stays until
     * the frame is gone, since the locals' names and the unset traces of the locals still
     * read it. */
    procPtr->refCount++;
    code = BindFormals(interp, procPtr, framePtr, objc, objv);
    if (code == KEL_OK) {
        iPtr->returnCode = KEL_OK;
        code = Kel_EvalObjEx(interp, procPtr->bodyPtr, 0);
        code = ProcCompletion(iPtr, code, objv[0]);
    }

    Kel_PopCallFrame(interp);
    if (compiledLocals != staticLocals) {
        Kel_Free((char *)compiledLocals);
    }
    procPtr->refCount--;
    if (procPtr->refCount <= 0) {
        KelProcCleanupProc(procPtr);
    }
    return code;
}

int KelProcInterpProc(ClientData clientData, Kel_Interp *interp, int argc, const char *argv[])
{
    Kel_Obj *staticObjv[NUM_ARGS + 1];
    Kel_Obj **objv = staticObjv;
    if (argc + 1 > NUM_ARGS + 1) {
        objv = (Kel_Obj **)Kel_Alloc((unsigned int)((argc + 1) * sizeof(Kel_Obj *)));
    }
    for (int i = 0; i < argc; i++) {
        objv[i] = Kel_NewStringObj(argv[i], -1);
        Kel_IncrRefCount(objv[i]);
    }
    objv[argc] = NULL;

    int code = KelObjInterpProc(clientData, interp, argc, objv);

    Kel_SetResult(interp, (char *)Kel_GetString(Kel_GetObjResult(interp)), KEL_VOLATILE);

    for (int i = 0; i < argc; i++) {
        Kel_DecrRefCount(objv[i]);
    }
    if (objv != staticObjv) {
        Kel_Free((char *)objv);
    }
    return code;
}
