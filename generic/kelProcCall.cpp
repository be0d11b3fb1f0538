/* Calling a procedure: its frame and locals, binding the call's words to the formals, running
 * the body and turning return, break and continue into the procedure's own completion. */
#include "kelCompile.h"

#include <cstdio>
#include <cstring>

namespace {

/* Locals up to this count live on the invocation's own stack. */
const int NUM_STATIC_LOCALS = 20;

/* Arguments up to this count are converted on the string procedure's stack. */
const int NUM_ARGS = 20;

/* Bytes of a procedure name shown in error trailers and compile traces. */
const int MAX_PROC_NAME = 60;
const int MAX_TRACED_NAME = 50;

/* Forgets what the resolvers said about each compiled local, so that they are asked again. */
void ResetResolvedLocals(Proc *procPtr)
{
    for (CompiledLocal *localPtr = procPtr->firstLocalPtr; localPtr != NULL;
         localPtr = localPtr->nextPtr) {
        localPtr->flags &= ~VAR_RESOLVED;
        Kel_ResolvedVarInfo *resVarInfo = localPtr->resolveInfo;
        if (resVarInfo != NULL) {
            if (resVarInfo->deleteProc != NULL) {
                resVarInfo->deleteProc(resVarInfo);
            } else {
                Kel_Free((char *)resVarInfo);
            }
            localPtr->resolveInfo = NULL;
        }
    }
    procPtr->callFlags &= ~PROC_RESOLVED_LOCALS;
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
        if (iPtr->returnCode != KEL_ERROR) {
            /* What KelUpdateReturnInfo does for a code that is not an error. */
            code = iPtr->returnCode;
            iPtr->returnCode = KEL_OK;
            return code;
        }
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

/* Whether a body's compiled code may run as it is in the namespace. */
inline bool IsBodyCurrent(Interp *iPtr, const Kel_Obj *bodyPtr, const Namespace *nsPtr)
{
    if (bodyPtr->typePtr != &kelByteCodeType) {
        return false;
    }
    const ByteCode *codePtr = (const ByteCode *)bodyPtr->internalRep.otherValuePtr;
    return codePtr->interpHandle->object == (void *)iPtr &&
           codePtr->compileEpoch == iPtr->compileEpoch && codePtr->nsPtr == nsPtr &&
           codePtr->nsEpoch == nsPtr->resolverEpoch;
}

/* Runs a body whose code is current, once the nesting, deletion and stack checks have passed:
 * the same steps as the general evaluation of a script value. The body needs no hold of its
 * own: the procedure's record, held by the call, holds it. The short path knows the
 * instruction trace is off and, when the engine calls it, that the result is reset already. */
template <bool ShortPath = false, bool ResultReset = false>
__attribute__((always_inline)) inline int RunBody(Interp *iPtr, Kel_Obj *bodyPtr)
{
    ByteCode *codePtr = (ByteCode *)bodyPtr->internalRep.otherValuePtr;
    int oldCount = iPtr->cmdCount;
    CallFrame *savedVarFramePtr = iPtr->varFramePtr;
    if (!ResultReset) {
        KelResetResult(iPtr);
    }
    iPtr->numLevels++;
    int evalFlags = iPtr->evalFlags;
    iPtr->evalFlags = 0;
    int sourceLength;
    int code = KelRunCurrentCode(iPtr, codePtr, &sourceLength, ShortPath);
    if (iPtr->cmdCount == oldCount && KelAsyncReady()) {
        code = Kel_AsyncInvoke((Kel_Interp *)iPtr, code);
    }
    if (code == KEL_ERROR || iPtr->numLevels == 1) {
        code = KelFinishScriptRun(iPtr, bodyPtr, code, evalFlags, sourceLength);
    } else {
        iPtr->termOffset = sourceLength;
        iPtr->flags &= ~ERR_ALREADY_LOGGED;
    }
    iPtr->varFramePtr = savedVarFramePtr;
    iPtr->numLevels--;
    return code;
}

/* Sets up a local that no resolver ties to a variable: its value (NULL while undefined) and
 * flags. */
inline void InitPlainLocal(Var *varPtr, const CompiledLocal *localPtr, Kel_Obj *valuePtr,
                           int flags)
{
    varPtr->value.objPtr = valuePtr;
    varPtr->name = (char *)localPtr->name;
    varPtr->nsPtr = NULL;
    varPtr->hPtr = NULL;
    varPtr->tracePtr = NULL;
    varPtr->searchPtr = NULL;
    varPtr->refCount = 0;
    varPtr->flags = flags;
}

/* Pushes the frame of a call of the procedure, its locals in compiledLocals (not set up). */
inline void PushProcFrame(Interp *iPtr, CallFrame *framePtr, Namespace *nsPtr, Proc *procPtr,
                          int objc, Kel_Obj *const objv[], Var *compiledLocals)
{
    KelPushCallFrame(iPtr, framePtr, nsPtr, 1);
    framePtr->objc = objc;
    framePtr->objv = objv;
    framePtr->procPtr = procPtr;
    framePtr->numCompiledLocals = procPtr->numCompiledLocals;
    framePtr->compiledLocals = compiledLocals;
}

/* Pops a procedure's frame: in line when it has no variable table and its locals are plain
 * scalars (no link, array, namespace tie or trace), which only drop their values. */
inline void PopProcFrame(Interp *iPtr, CallFrame *framePtr)
{
    Var *const localsPtr = framePtr->compiledLocals;
    Var *const localsEnd = localsPtr + framePtr->numCompiledLocals;
    if (framePtr->varTablePtr != NULL || iPtr->framePtr != framePtr) {
        Kel_PopCallFrame((Kel_Interp *)iPtr);
        return;
    }
    for (Var *varPtr = localsPtr; varPtr < localsEnd; varPtr++) {
        if ((varPtr->flags & (VAR_LINK | VAR_ARRAY | VAR_NAMESPACE_VAR)) != 0 ||
            varPtr->tracePtr != NULL) {
            Kel_PopCallFrame((Kel_Interp *)iPtr);
            return;
        }
    }
    iPtr->framePtr = framePtr->callerPtr;
    iPtr->varFramePtr = framePtr->callerVarPtr;
    /* The locals die with the frame: only their values are dropped. */
    for (Var *varPtr = localsPtr; varPtr < localsEnd; varPtr++) {
        Kel_Obj *valuePtr = varPtr->value.objPtr;
        if ((varPtr->flags & VAR_SCALAR) && valuePtr != NULL) {
            KelReleaseValue(iPtr->execEnvPtr, valuePtr);
        }
    }
    Namespace *nsPtr = framePtr->nsPtr;
    nsPtr->activationCount--;
    if ((nsPtr->flags & NS_DYING) && nsPtr->activationCount == 0) {
        Kel_DeleteNamespace((Kel_Namespace *)nsPtr);
    }
}

} // namespace

int KelProcCompileProc(Kel_Interp *interp, Proc *procPtr, Kel_Obj *bodyPtr, Namespace *nsPtr,
                       const char *description, const char *procName)
{
    Interp *iPtr = (Interp *)interp;

    if (bodyPtr->typePtr == &kelByteCodeType) {
        ByteCode *codePtr = (ByteCode *)bodyPtr->internalRep.otherValuePtr;
        Interp *codeInterp = (Interp *)codePtr->interpHandle->object;
        if (codeInterp != iPtr || codePtr->compileEpoch != iPtr->compileEpoch ||
            codePtr->nsPtr != nsPtr) {
            if (codePtr->flags & KEL_BYTECODE_PRECOMPILED) {
                if (codeInterp != iPtr) {
                    Kel_AppendResult(interp, "a precompiled script jumped interps",
                                     (char *)NULL);
                    return KEL_ERROR;
                }
                codePtr->compileEpoch = iPtr->compileEpoch;
                codePtr->nsPtr = nsPtr;
            } else {
                bodyPtr->typePtr->freeIntRepProc(bodyPtr);
                bodyPtr->typePtr = NULL;
            }
        }
    }

    if (bodyPtr->typePtr == &kelByteCodeType) {
        ByteCode *codePtr = (ByteCode *)bodyPtr->internalRep.otherValuePtr;
        if (codePtr->nsEpoch != nsPtr->resolverEpoch) {
            ResetResolvedLocals(procPtr);
        }
        return KEL_OK;
    }

    int nameLength = (int)strlen(procName);
    const char *ellipsis = "";
    if (kelTraceCompile >= 1) {
        int shown = nameLength;
        if (shown > MAX_TRACED_NAME) {
            shown = MAX_TRACED_NAME;
            ellipsis = "...";
        }
        fprintf(stdout, "Compiling %s \"%.*s%s\"\n", description, shown, procName, ellipsis);
        fflush(stdout);
    }

    /* The body is compiled in the procedure's namespace, with its locals. */
    Proc *saveProcPtr = iPtr->compiledProcPtr;
    iPtr->compiledProcPtr = procPtr;
    Kel_CallFrame frame;
    Kel_PushCallFrame(interp, &frame, (Kel_Namespace *)nsPtr, 0);
    int result = kelByteCodeType.setFromAnyProc(interp, bodyPtr);
    Kel_PopCallFrame(interp);
    iPtr->compiledProcPtr = saveProcPtr;

    if (result == KEL_ERROR) {
        ellipsis = "";
        if (nameLength > MAX_TRACED_NAME) {
            nameLength = MAX_TRACED_NAME;
            ellipsis = "...";
        }
        char buf[MAX_TRACED_NAME + 200];
        snprintf(buf, sizeof(buf), "\n    (compiling %s \"%.*s%s\", line %d)", description,
                 nameLength, procName, ellipsis, iPtr->errorLine);
        Kel_AddObjErrorInfo(interp, buf, -1);
    }
    return result;
}

namespace {

/* A call in full: compiling the body if needed, resolvers, every way of binding the words,
 * traces and the general evaluation of the body. */
__attribute__((noinline)) int CallProc(Interp *iPtr, Proc *procPtr, Namespace *nsPtr, int objc,
                                       Kel_Obj *const objv[])
{
    Kel_Interp *interp = (Kel_Interp *)iPtr;

    /* Compiled code that is current needs no look from the compiler. */
    Kel_Obj *bodyPtr = procPtr->bodyPtr;
    const bool enteredCurrent = IsBodyCurrent(iPtr, bodyPtr, nsPtr);
    if (!enteredCurrent) {
        int code = KelProcCompileProc(interp, procPtr, bodyPtr, nsPtr, "body of proc",
                                      Kel_GetString(objv[0]));
        if (code != KEL_OK) {
            return code;
        }
    }

    int numLocals = procPtr->numCompiledLocals;
    Var staticLocals[NUM_STATIC_LOCALS];
    Var *compiledLocals = staticLocals;
    if (numLocals > NUM_STATIC_LOCALS) {
        compiledLocals = (Var *)Kel_Alloc((unsigned int)(numLocals * sizeof(Var)));
    }

    if (nsPtr->flags & NS_DEAD) {
        Kel_Panic("Trying to push call frame for dead namespace");
    }
    CallFrame frame;
    PushProcFrame(iPtr, &frame, nsPtr, procPtr, objc, objv, compiledLocals);
    /* Code that was current on entry stays so when no resolver runs before the body. */
    const bool knownCurrent =
        enteredCurrent && nsPtr->compiledVarResProc == NULL && iPtr->resolverPtr == NULL;
    if (knownCurrent) {
        Var *varPtr = compiledLocals;
        for (CompiledLocal *localPtr = procPtr->firstLocalPtr; localPtr != NULL;
             localPtr = localPtr->nextPtr, varPtr++) {
            KelInitCompiledLocal(interp, varPtr, localPtr);
        }
    } else {
        KelInitCompiledLocals(interp, &frame, nsPtr);
    }

    /* The procedure may be redefined or deleted while its body runs. Its record stays until
     * the frame is gone, since the locals' names and the unset traces of the locals still
     * read it. */
    procPtr->refCount++;
    int code = BindFormals(interp, procPtr, &frame, objc, objv);
    if (code == KEL_OK) {
        if (kelTraceExec >= 1) {
            int nameLength;
            const char *name = Kel_GetStringFromObj(objv[0], &nameLength);
            fprintf(stdout, "Calling proc %.*s\n", nameLength, name);
            fflush(stdout);
        }
        iPtr->returnCode = KEL_OK;
        bodyPtr = procPtr->bodyPtr;
        if (!(iPtr->flags & USE_EVAL_DIRECT) &&
            (knownCurrent || IsBodyCurrent(iPtr, bodyPtr, nsPtr)) &&
            iPtr->numLevels < iPtr->maxNestingDepth && !(iPtr->flags & DELETED) &&
            KelStackHasRoom()) {
            code = RunBody(iPtr, bodyPtr);
        } else {
            /* The general evaluation, which also reports the nesting limit. */
            code = KelEvalProcBody(interp, bodyPtr);
        }
        code = ProcCompletion(iPtr, code, objv[0]);
    }

    PopProcFrame(iPtr, &frame);
    if (compiledLocals != staticLocals) {
        Kel_Free((char *)compiledLocals);
    }
    procPtr->refCount--;
    if (procPtr->refCount <= 0) {
        KelProcCleanupProc(procPtr);
    }
    return code;
}

/* Locals up to this count live on the stack of a call on the short path. */
const int NUM_PLAIN_LOCALS = 8;

/* Whether a call may take the short path: its body is compiled and current, no resolver,
 * trace, default, "args" or error can take part in it, and the body runs directly. Only reads,
 * so a call that fails here runs in full from the start. */
inline bool IsPlainCall(Interp *iPtr, const Proc *procPtr, const Namespace *nsPtr, int objc)
{
    return procPtr->callFlags == 0 && objc == procPtr->numArgs + 1 &&
           procPtr->numCompiledLocals <= NUM_PLAIN_LOCALS && kelTraceExec == 0 &&
           !(iPtr->flags & (USE_EVAL_DIRECT | DELETED)) && !(nsPtr->flags & NS_DEAD) &&
           nsPtr->compiledVarResProc == NULL && iPtr->resolverPtr == NULL &&
           iPtr->numLevels < iPtr->maxNestingDepth &&
           IsBodyCurrent(iPtr, procPtr->bodyPtr, nsPtr) && KelStackHasRoom();
}

/* The short path of a call, the same steps as CallProc takes for it: frame, locals with the
 * words bound, the body run, completion, pop. */
template <bool ResultReset>
__attribute__((always_inline)) inline int CallPlainProc(Interp *iPtr, Proc *procPtr,
                                                        Namespace *nsPtr, int objc,
                                                        Kel_Obj *const objv[])
{
    int numLocals = procPtr->numCompiledLocals;
    Var locals[NUM_PLAIN_LOCALS];
    CallFrame frame;
    PushProcFrame(iPtr, &frame, nsPtr, procPtr, objc, objv, locals);

    /* Formals hold their words; the other locals start undefined. */
    CompiledLocal *localPtr = procPtr->firstLocalPtr;
    Var *varPtr = locals;
    Var *const formalsEnd = locals + (objc - 1);
    Var *const localsEnd = locals + numLocals;
    Kel_Obj *const *wordPtr = objv + 1;
    while (varPtr < formalsEnd) {
        Kel_Obj *valuePtr = *wordPtr++;
        Kel_IncrRefCount(valuePtr);
        InitPlainLocal(varPtr++, localPtr, valuePtr, localPtr->flags & ~VAR_UNDEFINED);
        localPtr = localPtr->nextPtr;
    }
    while (varPtr < localsEnd) {
        InitPlainLocal(varPtr++, localPtr, NULL, localPtr->flags | VAR_UNDEFINED);
        localPtr = localPtr->nextPtr;
    }

    /* The record stays while the body runs (see CallProc), and with it the body. */
    procPtr->refCount++;
    iPtr->returnCode = KEL_OK;
    int code = RunBody<true, ResultReset>(iPtr, procPtr->bodyPtr);
    if (code == KEL_RETURN && iPtr->returnCode == KEL_OK) {
        /* A plain return: what ProcCompletion makes of it. */
        code = KEL_OK;
    } else if (code != KEL_OK) {
        code = ProcCompletion(iPtr, code, objv[0]);
    }

    PopProcFrame(iPtr, &frame);
    procPtr->refCount--;
    if (procPtr->refCount <= 0) {
        KelProcCleanupProc(procPtr);
    }
    return code;
}

template <bool ResultReset>
__attribute__((always_inline)) inline int InterpProc(ClientData clientData, Kel_Interp *interp,
                                                     int objc, Kel_Obj *const objv[])
{
    Interp *iPtr = (Interp *)interp;
    Proc *procPtr = (Proc *)clientData;
    Namespace *nsPtr = procPtr->cmdPtr->nsPtr;
    if (IsPlainCall(iPtr, procPtr, nsPtr, objc)) {
        return CallPlainProc<ResultReset>(iPtr, procPtr, nsPtr, objc, objv);
    }
    return CallProc(iPtr, procPtr, nsPtr, objc, objv);
}

} // namespace

int KelObjInterpProc(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    return InterpProc<false>(clientData, interp, objc, objv);
}

int KelObjInterpProcAfterReset(ClientData clientData, Kel_Interp *interp, int objc,
                               Kel_Obj *const objv[])
{
    return InterpProc<true>(clientData, interp, objc, objv);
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
