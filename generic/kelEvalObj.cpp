/* Evaluation of script values: the direct path for pure lists and text, and the full path with
 * the nesting limit, top-level completion codes and the errorInfo line of the whole script. */
#include "kelCompile.h"

#include <cstring>

/* Bytes of a script's text shown in errorInfo. */
static const int MAX_LOGGED_SCRIPT = 150;

/* Element vectors up to this size are copied on the stack. */
static const int NUM_STATIC_OBJS = 20;

/* Invokes a pure list as one command. The elements are held for the duration of the call,
 * since the command may change the list value or its type. */
static int EvalPureList(Kel_Interp *interp, Kel_Obj *listPtr, int flags)
{
    ListRep *listRepPtr = KEL_LIST_REP(listPtr);
    int objc = listRepPtr->elemCount;
    Kel_Obj *staticObjv[NUM_STATIC_OBJS] = {};
    Kel_Obj **objv = staticObjv;
    if (objc > NUM_STATIC_OBJS) {
        objv = (Kel_Obj **)Kel_Alloc((unsigned int)(objc * sizeof(Kel_Obj *)));
    }
    for (int i = 0; i < objc; i++) {
        objv[i] = listRepPtr->elements[i];
        Kel_IncrRefCount(objv[i]);
    }
    int code = Kel_EvalObjv(interp, objc, objv, flags);
    for (int i = 0; i < objc; i++) {
        Kel_DecrRefCount(objv[i]);
    }
    if (objv != staticObjv) {
        Kel_Free((char *)objv);
    }
    return code;
}

/* Whether a value's compiled code may run as it is: same interpreter, compile epoch,
 * namespace and resolver epoch of that namespace. */
static inline bool IsCodeCurrent(Interp *iPtr, const ByteCode *codePtr, const Namespace *nsPtr)
{
    return codePtr->interpHandle->object == (void *)iPtr &&
           codePtr->compileEpoch == iPtr->compileEpoch && codePtr->nsPtr == nsPtr &&
           codePtr->nsEpoch == nsPtr->resolverEpoch;
}

/*
 * Runs the script held by a value once the frame, nesting and deletion checks are done, and
 * stores in *sourceLengthPtr how many bytes of its text the run covered. The script is
 * compiled once into bytecode cached in the value and run from there while it stays
 * current. The one-shot evaluation flags are seen by the compiler only.
 */
static int RunScriptValue(Interp *iPtr, Kel_Obj *objPtr, int evalFlags, int *sourceLengthPtr)
{
    Kel_Interp *interp = (Kel_Interp *)iPtr;
    Namespace *nsPtr = (iPtr->varFramePtr != NULL) ? iPtr->varFramePtr->nsPtr : iPtr->globalNsPtr;

    if (objPtr->typePtr == &kelByteCodeType) {
        ByteCode *codePtr = (ByteCode *)objPtr->internalRep.otherValuePtr;
        if (!IsCodeCurrent(iPtr, codePtr, nsPtr)) {
            if (codePtr->flags & KEL_BYTECODE_PRECOMPILED) {
                if (codePtr->interpHandle->object != (void *)iPtr) {
                    Kel_Panic("Kel_EvalObj: compiled script jumped interps");
                }
                codePtr->compileEpoch = iPtr->compileEpoch;
            } else {
                objPtr->typePtr->freeIntRepProc(objPtr);
                objPtr->typePtr = NULL;
            }
        }
    }
    if (objPtr->typePtr != &kelByteCodeType) {
        iPtr->errorLine = 1;
        iPtr->evalFlags = evalFlags;
        int result = kelByteCodeType.setFromAnyProc(interp, objPtr);
        iPtr->evalFlags = 0;
        if (result != KEL_OK) {
            /* A compile error ends the evaluation: the compiler's trace stands. */
            *sourceLengthPtr = -1;
            return result;
        }
    }
    return KelRunCurrentCode(iPtr, (ByteCode *)objPtr->internalRep.otherValuePtr, sourceLengthPtr);
}

/* Turns a code that must not leave the top level into an error. */
static int TopLevelCode(Interp *iPtr, int code, int evalFlags)
{
    Kel_Interp *interp = (Kel_Interp *)iPtr;
    if (code == KEL_RETURN) {
        code = KelUpdateReturnInfo(iPtr);
    }
    if (code == KEL_OK || code == KEL_ERROR || (evalFlags & KEL_ALLOW_EXCEPTIONS)) {
        return code;
    }
    Kel_ResetResult(interp);
    if (code == KEL_BREAK) {
        Kel_AppendToObj(Kel_GetObjResult(interp), "invoked \"break\" outside of a loop", -1);
    } else if (code == KEL_CONTINUE) {
        Kel_AppendToObj(Kel_GetObjResult(interp), "invoked \"continue\" outside of a loop", -1);
    } else {
        char buf[50];
        snprintf(buf, sizeof(buf), "command returned bad code: %d", code);
        Kel_AppendToObj(Kel_GetObjResult(interp), buf, -1);
    }
    return KEL_ERROR;
}

/* Appends the script to errorInfo when no command of it logged the error. */
static void LogScript(Interp *iPtr, Kel_Obj *objPtr, int sourceLength)
{
    int numBytes;
    const char *script = Kel_GetStringFromObj(objPtr, &numBytes);
    if (numBytes > sourceLength) {
        numBytes = sourceLength;
    }
    const char *ellipsis = "";
    if (numBytes > MAX_LOGGED_SCRIPT) {
        numBytes = MAX_LOGGED_SCRIPT;
        ellipsis = " ...";
    }
    Kel_DString buffer;
    Kel_DStringInit(&buffer);
    Kel_DStringAppend(&buffer,
                      (iPtr->flags & ERR_IN_PROGRESS) ? "\n    invoked from within\n\""
                                                      : "\n    while executing\n\"",
                      -1);
    Kel_DStringAppend(&buffer, script, numBytes);
    Kel_DStringAppend(&buffer, ellipsis, -1);
    Kel_DStringAppend(&buffer, "\"", 1);
    Kel_AddObjErrorInfo((Kel_Interp *)iPtr, Kel_DStringValue(&buffer),
                        Kel_DStringLength(&buffer));
    Kel_DStringFree(&buffer);
}

int KelFinishScriptRun(Interp *iPtr, Kel_Obj *objPtr, int code, int evalFlags, int sourceLength)
{
    if (iPtr->numLevels == 1) {
        code = TopLevelCode(iPtr, code, evalFlags);
    }
    if (sourceLength < 0) {
        sourceLength = 0;
    } else if (code == KEL_ERROR && !(iPtr->flags & ERR_ALREADY_LOGGED)) {
        LogScript(iPtr, objPtr, sourceLength);
    }
    iPtr->termOffset = sourceLength;
    iPtr->flags &= ~ERR_ALREADY_LOGGED;
    return code;
}

/* The evaluation of a script value that is not direct: the nesting limit, deletion check,
 * completion codes and errorInfo line around the run. codePtr, when not NULL, is the value's
 * compiled code, known to be current, which then runs without being checked again. */
static int EvalScriptValue(Interp *iPtr, Kel_Obj *objPtr, int flags, ByteCode *codePtr)
{
    Kel_Interp *interp = (Kel_Interp *)iPtr;
    int oldCount = iPtr->cmdCount;
    int code;

    Kel_IncrRefCount(objPtr);
    CallFrame *savedVarFramePtr = iPtr->varFramePtr;
    if (flags & KEL_EVAL_GLOBAL) {
        iPtr->varFramePtr = NULL;
    }
    KelResetResult(iPtr);
    iPtr->numLevels++;

    if (iPtr->numLevels > iPtr->maxNestingDepth || !KelpCheckStackSpace()) {
        Kel_AppendToObj(Kel_GetObjResult(interp),
                        "too many nested calls to Kel_EvalObj (infinite loop?)", -1);
        code = KEL_ERROR;
    } else if (iPtr->flags & DELETED) {
        const char *msg = "attempt to call eval in deleted interpreter";
        Kel_ResetResult(interp);
        Kel_AppendToObj(Kel_GetObjResult(interp), msg, -1);
        Kel_SetErrorCode(interp, "CORE", "IDELETE", msg, (char *)NULL);
        code = KEL_ERROR;
    } else {
        int evalFlags = iPtr->evalFlags;
        iPtr->evalFlags = 0;
        int sourceLength = 0;
        code = (codePtr != NULL) ? KelRunCurrentCode(iPtr, codePtr, &sourceLength)
                                 : RunScriptValue(iPtr, objPtr, evalFlags, &sourceLength);

        if (iPtr->cmdCount == oldCount && KelAsyncReady()) {
            code = Kel_AsyncInvoke(interp, code);
        }
        code = KelFinishScriptRun(iPtr, objPtr, code, evalFlags, sourceLength);
    }

    Kel_DecrRefCount(objPtr);
    iPtr->varFramePtr = savedVarFramePtr;
    iPtr->numLevels--;
    return code;
}

int Kel_EvalObjEx(Kel_Interp *interp, Kel_Obj *objPtr, int flags)
{
    Interp *iPtr = (Interp *)interp;
    if ((iPtr->flags & USE_EVAL_DIRECT) || (flags & KEL_EVAL_DIRECT)) {
        int code;
        Kel_IncrRefCount(objPtr);
        if (!(iPtr->flags & USE_EVAL_DIRECT) && objPtr->typePtr == &kelListType &&
            objPtr->bytes == NULL) {
            code = EvalPureList(interp, objPtr, flags);
        } else {
            int numBytes;
            const char *script = Kel_GetStringFromObj(objPtr, &numBytes);
            code = Kel_EvalEx(interp, script, numBytes, flags);
        }
        Kel_DecrRefCount(objPtr);
        return code;
    }
    return EvalScriptValue(iPtr, objPtr, flags, NULL);
}

int KelEvalProcBody(Kel_Interp *interp, Kel_Obj *bodyPtr)
{
    Interp *iPtr = (Interp *)interp;
    if (!(iPtr->flags & USE_EVAL_DIRECT) && bodyPtr->typePtr == &kelByteCodeType &&
        iPtr->varFramePtr != NULL) {
        ByteCode *codePtr = (ByteCode *)bodyPtr->internalRep.otherValuePtr;
        if (IsCodeCurrent(iPtr, codePtr, iPtr->varFramePtr->nsPtr)) {
            return EvalScriptValue(iPtr, bodyPtr, 0, codePtr);
        }
    }
    return Kel_EvalObjEx(interp, bodyPtr, 0);
}

int Kel_EvalObj(Kel_Interp *interp, Kel_Obj *objPtr)
{
    return Kel_EvalObjEx(interp, objPtr, 0);
}

int Kel_GlobalEvalObj(Kel_Interp *interp, Kel_Obj *objPtr)
{
    return Kel_EvalObjEx(interp, objPtr, KEL_EVAL_GLOBAL);
}
