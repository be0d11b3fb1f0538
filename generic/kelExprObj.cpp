/* Expression entry points: an expression value compiled once and run from its cache while
 * the interpreter and compile epoch hold, and the forms that give a long, double, boolean or
 * string. */
#include "kelCompile.h"
#include "kelExecOps.h"

namespace {

/* The value of the trivial expressions "0", "1", "!0" and "!1", or -1. */
int TrivialValue(const char *string, int length)
{
    // Both tests need an exact length, so "01" or " 1" goes on to the compiler.
    if (length == 1 && (string[0] == '0' || string[0] == '1')) {
        return string[0] - '0';
    }
    if (length == 2 && string[0] == '!' && (string[1] == '0' || string[1] == '1')) {
        // Subtracting from '1' negates the digit: "!0" gives 1 and "!1" gives 0.
        return '1' - string[1];
    }
    return -1;
}

/* Compiles the expression into the object's internal form. */
int CompileExprObj(Kel_Interp *interp, Kel_Obj *objPtr, const char *string, int length)
{
    CompileEnv compEnv;
    KelInitCompileEnv(interp, &compEnv, string, length);
    int result = KelCompileExpr(interp, string, length, &compEnv);
    if (result != KEL_OK) {
        // No ByteCode was made to take over the literals and auxiliary data gathered so far, so
        // they are released here. An item may have no type or no freeProc, and is then passed
        // over.
        for (int i = 0; i < compEnv.numLiterals; i++) {
            KelReleaseLiteral(interp, compEnv.literals[i].objPtr);
        }
        for (int i = 0; i < compEnv.numAuxDataItems; i++) {
            AuxData *auxDataPtr = &compEnv.auxData[i];
            if (auxDataPtr->type != NULL && auxDataPtr->type->freeProc != NULL) {
                auxDataPtr->type->freeProc(auxDataPtr->clientData);
            }
        }
    } else {
        // An expression that produced no instructions still has to leave a value for INST_DONE, so
        // "0" is pushed.
        if (compEnv.codeNext == compEnv.codeStart) {
            KelEmitPush(KelRegisterLiteral(&compEnv, (char *)"0", 1, 0), &compEnv);
        }
        KelEmitInst(INST_DONE, &compEnv);
        KelInitByteCodeObj(objPtr, &compEnv);
    }
    // The bucket array starts as storage inside compEnv and is on the heap only when it has been
    // replaced, so only then may it be freed.
    if (compEnv.localLitTable.buckets != compEnv.localLitTable.staticBuckets) {
        Kel_Free((char *)compEnv.localLitTable.buckets);
    }
    KelFreeCompileEnv(&compEnv);
    return result;
}

/* Copies the object result's string into the string result after a failure. */
void CopyErrorToStringResult(Kel_Interp *interp)
{
    Kel_SetResult(interp, Kel_GetString(Kel_GetObjResult(interp)), KEL_VOLATILE);
}

} // namespace

extern "C" {

int Kel_ExprObj(Kel_Interp *interp, Kel_Obj *objPtr, Kel_Obj **resultPtrPtr)
{
    // On success the caller receives a value with one reference to release, and the interpreter's
    // earlier result is put back. On failure *resultPtrPtr is not set and the error stays as the
    // interpreter's result.
    Interp *iPtr = (Interp *)interp;
    int length;
    const char *string = Kel_GetStringFromObj(objPtr, &length);

    // The constants are answered before any compiling, leaving both the interpreter's result and
    // the object's internal form alone.
    int trivial = TrivialValue(string, length);
    if (trivial >= 0) {
        *resultPtrPtr = Kel_NewLongObj(trivial);
        Kel_IncrRefCount(*resultPtrPtr);
        return KEL_OK;
    }

    if (objPtr->typePtr == &kelByteCodeType) {
        ByteCode *codePtr = (ByteCode *)objPtr->internalRep.otherValuePtr;
        // Cached code is usable only in the interpreter and compile epoch it was made for. Stale
        // code is discarded and compiled again below. Precompiled code is kept instead and stamped
        // with the current epoch, but it cannot move to another interpreter.
        if (codePtr->interpHandle->object != (void *)iPtr ||
            codePtr->compileEpoch != iPtr->compileEpoch) {
            if (codePtr->flags & KEL_BYTECODE_PRECOMPILED) {
                if (codePtr->interpHandle->object != (void *)iPtr) {
                    Kel_Panic("Kel_ExprObj: compiled expression jumped interps");
                }
                codePtr->compileEpoch = iPtr->compileEpoch;
            } else {
                objPtr->typePtr->freeIntRepProc(objPtr);
                // Clearing the type is what sends the object into the compile branch below.
                objPtr->typePtr = NULL;
            }
        }
    }
    if (objPtr->typePtr != &kelByteCodeType) {
        int result = CompileExprObj(interp, objPtr, string, length);
        if (result != KEL_OK) {
            return result;
        }
    }
    ByteCode *codePtr = (ByteCode *)objPtr->internalRep.otherValuePtr;

    // The earlier result is held by a reference of its own, since the reset and the run replace it
    // in the interpreter.
    Kel_Obj *saveObjPtr = Kel_GetObjResult(interp);
    Kel_IncrRefCount(saveObjPtr);
    Kel_ResetResult(interp);

    // The extra reference keeps the code alive if the object loses its internal form during the
    // run. The count then falls to 0 afterwards, and the cleanup falls to this function.
    codePtr->refCount++;
    int result = KelExecuteByteCode(interp, codePtr);
    codePtr->refCount--;
    if (codePtr->refCount <= 0) {
        /* The value dropped its cached code while the code ran. */
        KelCleanupByteCode(codePtr);
    }

    if (result == KEL_OK) {
        *resultPtrPtr = iPtr->objResultPtr;
        // The value needs the caller's reference before the saved result is put back, because that
        // makes the interpreter let go of it.
        Kel_IncrRefCount(iPtr->objResultPtr);
        Kel_SetObjResult(interp, saveObjPtr);
    }
    Kel_DecrRefCount(saveObjPtr);
    return result;
}

/* An int or double result stored as the typed forms want it; false for any other value. */
static bool NumberAsLong(Kel_Obj *valuePtr, long *ptr)
{
    // The test is on the value's type and not its text, so a value held as a string is refused
    // here even if it spells a number.
    if (valuePtr->typePtr == &kelIntType) {
        *ptr = valuePtr->internalRep.longValue;
    } else if (valuePtr->typePtr == &kelDoubleType) {
        *ptr = KelDoubleToLong(valuePtr->internalRep.doubleValue);
    } else {
        return false;
    }
    return true;
}

static bool NumberAsDouble(Kel_Obj *valuePtr, double *ptr)
{
    if (valuePtr->typePtr == &kelIntType) {
        *ptr = (double)valuePtr->internalRep.longValue;
    } else if (valuePtr->typePtr == &kelDoubleType) {
        *ptr = valuePtr->internalRep.doubleValue;
    } else {
        return false;
    }
    return true;
}

static bool NumberAsBoolean(Kel_Obj *valuePtr, int *ptr)
{
    // Compared with zero and not converted to an integer first, so 0.5 is true.
    if (valuePtr->typePtr == &kelIntType) {
        *ptr = valuePtr->internalRep.longValue != 0;
    } else if (valuePtr->typePtr == &kelDoubleType) {
        *ptr = valuePtr->internalRep.doubleValue != 0.0;
    } else {
        return false;
    }
    return true;
}

/* The typed object forms: a result that is not already a number is read from its string. */
extern "C++" {
// Templates cannot have C linkage, hence the C++ block inside the extern "C" one. T is deduced
// from ptr, and both function pointers must agree with it.
template <typename T>
static int ExprObjAs(Kel_Interp *interp, Kel_Obj *objPtr, T *ptr,
                     bool (*asNumber)(Kel_Obj *, T *),
                     int (*fromObj)(Kel_Interp *, Kel_Obj *, T *))
{
    Kel_Obj *resultPtr;
    int result = Kel_ExprObj(interp, objPtr, &resultPtr);
    if (result != KEL_OK) {
        return result;
    }
    if (!asNumber(resultPtr, ptr)) {
        // Runs before the value is released, and its status becomes the caller's, so a string that
        // cannot be read as T fails here.
        result = fromObj(interp, resultPtr, ptr);
    }
    Kel_DecrRefCount(resultPtr);
    return result;
}
}

int Kel_ExprLongObj(Kel_Interp *interp, Kel_Obj *objPtr, long *ptr)
{
    return ExprObjAs(interp, objPtr, ptr, NumberAsLong, Kel_GetLongFromObj);
}

int Kel_ExprDoubleObj(Kel_Interp *interp, Kel_Obj *objPtr, double *ptr)
{
    return ExprObjAs(interp, objPtr, ptr, NumberAsDouble, Kel_GetDoubleFromObj);
}

int Kel_ExprBooleanObj(Kel_Interp *interp, Kel_Obj *objPtr, int *ptr)
{
    return ExprObjAs(interp, objPtr, ptr, NumberAsBoolean, Kel_GetBooleanFromObj);
}

/* Evaluates a string expression for the string forms; NULL with the error copied into the
 * string result on failure. */
static Kel_Obj *EvalExprString(Kel_Interp *interp, const char *string, int *resultPtr)
{
    Kel_Obj *exprPtr = Kel_NewStringObj(string, -1);
    // The reference keeps the expression object, and the code cached in it, in place during
    // evaluation.
    Kel_IncrRefCount(exprPtr);
    Kel_Obj *valuePtr = NULL;
    *resultPtr = Kel_ExprObj(interp, exprPtr, &valuePtr);
    if (*resultPtr != KEL_OK) {
        CopyErrorToStringResult(interp);
        valuePtr = NULL;
    }
    // valuePtr outlives this, as it carries the reference Kel_ExprObj took for the caller.
    Kel_DecrRefCount(exprPtr);
    return valuePtr;
}

static int NotNumeric(Kel_Interp *interp)
{
    Kel_SetResult(interp, (char *)"expression didn't have numeric value", KEL_STATIC);
    return KEL_ERROR;
}

/* The typed string forms: an empty string is 0; a result that is not a number is an error,
 * except that the boolean form reads boolean words. */
extern "C++" {
template <typename T>
static int ExprStringAs(Kel_Interp *interp, const char *string, T *ptr,
                        bool (*asNumber)(Kel_Obj *, T *),
                        int (*otherwise)(Kel_Interp *, Kel_Obj *, T *))
{
    // Answered without evaluation, and the interpreter's result is left as it was. A string
    // holding only a space is not empty and is evaluated.
    if (*string == '\0') {
        *ptr = T(0);
        return KEL_OK;
    }
    int result;
    Kel_Obj *valuePtr = EvalExprString(interp, string, &result);
    // A null value means evaluation failed and its message is already in the string result.
    // Nothing is held, so there is nothing to release.
    if (valuePtr == NULL) {
        return result;
    }
    if (!asNumber(valuePtr, ptr)) {
        // Decides what a value that is neither int nor double means: NotNumericValue refuses it,
        // while BooleanWord tries to read it.
        result = otherwise(interp, valuePtr, ptr);
    }
    Kel_DecrRefCount(valuePtr);
    return result;
}
}

extern "C++" {
// Gives NotNumeric the signature that ExprStringAs expects. The value is ignored and the caller's
// variable is not written.
template <typename T>
static int NotNumericValue(Kel_Interp *interp, Kel_Obj *, T *)
{
    return NotNumeric(interp);
}
}

static int BooleanWord(Kel_Interp *interp, Kel_Obj *valuePtr, int *ptr)
{
    int result = Kel_GetBooleanFromObj(interp, valuePtr, ptr);
    if (result != KEL_OK) {
        // The failed conversion leaves its message in the object result, whereas callers of the
        // string forms look in the string result.
        CopyErrorToStringResult(interp);
    }
    return result;
}

int Kel_ExprLong(Kel_Interp *interp, const char *string, long *ptr)
{
    return ExprStringAs(interp, string, ptr, NumberAsLong, NotNumericValue<long>);
}

int Kel_ExprDouble(Kel_Interp *interp, const char *string, double *ptr)
{
    return ExprStringAs(interp, string, ptr, NumberAsDouble, NotNumericValue<double>);
}

int Kel_ExprBoolean(Kel_Interp *interp, const char *string, int *ptr)
{
    return ExprStringAs(interp, string, ptr, NumberAsBoolean, BooleanWord);
}

int Kel_ExprString(Kel_Interp *interp, const char *string)
{
    // Gives the text "0", matching the zero that the typed string forms store for an empty string.
    if (*string == '\0') {
        Kel_SetResult(interp, (char *)"0", KEL_STATIC);
        return KEL_OK;
    }
    int result;
    Kel_Obj *valuePtr = EvalExprString(interp, string, &result);
    if (valuePtr == NULL) {
        return result;
    }
    // The longest 64-bit long, -9223372036854775808, takes 20 characters and a terminator; the
    // rest of the room is for Kel_PrintDouble, which is given no size. The buffer ends with this
    // call, so both results set from it are passed as KEL_VOLATILE.
    char buf[KEL_DOUBLE_SPACE + 20];
    if (valuePtr->typePtr == &kelIntType) {
        snprintf(buf, sizeof(buf), "%ld", valuePtr->internalRep.longValue);
        Kel_SetResult(interp, buf, KEL_VOLATILE);
    } else if (valuePtr->typePtr == &kelDoubleType) {
        Kel_PrintDouble(interp, valuePtr->internalRep.doubleValue, buf);
        Kel_SetResult(interp, buf, KEL_VOLATILE);
    } else {
        Kel_SetResult(interp, Kel_GetString(valuePtr), KEL_VOLATILE);
    }
    // Released only after the result is set, since in the last branch the text belongs to this
    // value.
    Kel_DecrRefCount(valuePtr);
    return result;
}

} // extern "C"
