/* Math functions of expressions: the built-in table run by index from compiled code, the call
 * of functions registered by name, argument checks and the per-thread in-progress count. */
#include "kelExecOps.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Runs math functions in two ways, both with their arguments and result on the evaluation stack. A
// table handler pops its own arguments, computes and pushes one object; the library function it
// wraps arrives through its ClientData. ExprCallMathFunc looks a function up by name, copies the
// arguments into plain values and pops them once the function has succeeded. Arguments go through
// VerifyMathArgNumeric first, because later reads go straight to the internal representation. The
// random functions share a seed and a flag kept in the interpreter.
Kel_ThreadDataKey mathDataKey;

const char *const INT_TOO_LARGE = "integer value too large to represent";

/* A double that is not a number or lies beyond the largest finite value. */
inline bool IsBadDouble(double d) { return d != d || d > DBL_MAX || d < -DBL_MAX; }

// Leaves the message as the result and sets a three-part error code; the caller still has to
// return KEL_ERROR.
void SetIntOverflow(Kel_Interp *interp)
{
    Kel_ResetResult(interp);
    Kel_AppendToObj(Kel_GetObjResult(interp), INT_TOO_LARGE, -1);
    Kel_SetErrorCode(interp, "ARITH", "IOVERFLOW", INT_TOO_LARGE, (char *)NULL);
}

/* Pops and releases the n top values of the stack. */
void PopArgs(ExecEnv *eePtr, int n)
{
    Kel_Obj **stackPtr = eePtr->stackPtr;
    for (int i = 0; i < n; i++) {
        // The slot is given up before the release, so the stack no longer covers an object that
        // the release may free.
        Kel_Obj *objPtr = stackPtr[eePtr->stackTop--];
        Kel_DecrRefCount(objPtr);
    }
}

/* Pushes a new result object. */
void PushResult(ExecEnv *eePtr, Kel_Obj *objPtr)
{
    // The stack owns one reference per slot. There must be room above stackTop, since nothing here
    // grows the stack.
    Kel_IncrRefCount(objPtr);
    eePtr->stackPtr[++eePtr->stackTop] = objPtr;
}

/* The value of an argument that passed VerifyMathArgNumeric, as a double. */
inline double ArgAsDouble(Kel_Obj *objPtr)
{
    // Whatever is not an int is read as a double, so an object that skipped the check would be
    // read through the wrong member.
    if (objPtr->typePtr == &kelIntType) {
        return (double)objPtr->internalRep.longValue;
    }
    return objPtr->internalRep.doubleValue;
}

/* The one argument of a math function, taken off the stack: an int or a double. */
struct MathArg {
    bool isInt;
    long intValue;
    double doubleValue; /* the int's value as a double too */
};

/* Pops the one argument; an error when it is not numeric. */
int PopOneArg(Kel_Interp *interp, ExecEnv *eePtr, MathArg *argPtr)
{
    Kel_Obj *valuePtr = eePtr->stackPtr[eePtr->stackTop];
    int result = VerifyMathArgNumeric(interp, valuePtr);
    if (result == KEL_OK) {
        // The value is copied out before the pop, which may free the object. On an error the
        // argument is popped all the same, but argPtr stays unfilled.
        argPtr->isInt = valuePtr->typePtr == &kelIntType;
        argPtr->intValue = argPtr->isInt ? valuePtr->internalRep.longValue : 0;
        argPtr->doubleValue = ArgAsDouble(valuePtr);
    }
    PopArgs(eePtr, 1);
    return result;
}

/* Pushes a double result, or reports it when errno or the value tells of a failure. */
int PushDoubleChecked(Kel_Interp *interp, ExecEnv *eePtr, double d)
{
    // The caller must clear errno before it computes, or a value left by an earlier call would
    // turn a good result into an error.
    if (errno != 0 || IsBadDouble(d)) {
        KelExprFloatError(interp, d);
        return KEL_ERROR;
    }
    PushResult(eePtr, Kel_NewDoubleObj(d));
    return KEL_OK;
}

typedef double(UnaryFunc)(double);
typedef double(BinaryFunc)(double, double);

// The ClientData is cast back to the function type that FuncData took. For sqrt, an int argument
// 16 is passed as 16.0 and 4.0 is pushed.
int UnaryMathFuncProc(Kel_Interp *interp, ExecEnv *eePtr, ClientData clientData)
{
    MathArg arg;
    int result = PopOneArg(interp, eePtr, &arg);
    if (result != KEL_OK) {
        return result;
    }
    double d = arg.doubleValue;
    UnaryFunc *func = reinterpret_cast<UnaryFunc *>(clientData);
    errno = 0;
    double dResult = func(d);
    return PushDoubleChecked(interp, eePtr, dResult);
}

// The first argument lies one slot below the top. Both are checked before either is popped, and a
// failed check still removes both. For pow, 2 and 10 become func(2.0, 10.0), and 1024.0 takes
// their place.
int BinaryMathFuncProc(Kel_Interp *interp, ExecEnv *eePtr, ClientData clientData)
{
    Kel_Obj **stackPtr = eePtr->stackPtr;
    Kel_Obj *valuePtr = stackPtr[eePtr->stackTop - 1];
    Kel_Obj *value2Ptr = stackPtr[eePtr->stackTop];
    int result = VerifyMathArgNumeric(interp, valuePtr);
    if (result == KEL_OK) {
        result = VerifyMathArgNumeric(interp, value2Ptr);
    }
    if (result != KEL_OK) {
        PopArgs(eePtr, 2);
        return result;
    }
    double d1 = ArgAsDouble(valuePtr);
    double d2 = ArgAsDouble(value2Ptr);
    PopArgs(eePtr, 2);
    BinaryFunc *func = reinterpret_cast<BinaryFunc *>(clientData);
    errno = 0;
    double dResult = func(d1, d2);
    return PushDoubleChecked(interp, eePtr, dResult);
}

// Keeps the type of its argument: the int -5 gives the int 5, and -2.5 gives 2.5.
int AbsMathFunc(Kel_Interp *interp, ExecEnv *eePtr, ClientData)
{
    MathArg arg;
    int result = PopOneArg(interp, eePtr, &arg);
    if (result != KEL_OK) {
        return result;
    }
    if (arg.isInt) {
        long i = arg.intValue;
        if (i < 0) {
            // -2147483648 has no positive counterpart in 32 bits and is reported as an overflow;
            // -2147483647 still gives 2147483647.
            if (i == -2147483647L - 1) {
                SetIntOverflow(interp);
                return KEL_ERROR;
            }
            i = -i;
        }
        PushResult(eePtr, Kel_NewLongObj(i));
        return KEL_OK;
    }
    double d = arg.doubleValue;
    // No library function runs here, so errno is cleared only to keep an old value from failing
    // the check.
    errno = 0;
    return PushDoubleChecked(interp, eePtr, d < 0.0 ? -d : d);
}

// PopOneArg fills doubleValue for both types, so an int 3 comes out as 3.0 without a separate
// branch.
int DoubleMathFunc(Kel_Interp *interp, ExecEnv *eePtr, ClientData)
{
    MathArg arg;
    int result = PopOneArg(interp, eePtr, &arg);
    if (result != KEL_OK) {
        return result;
    }
    PushResult(eePtr, Kel_NewDoubleObj(arg.doubleValue));
    return KEL_OK;
}

// The cast truncates toward zero: 3.9 gives 3 and -3.9 gives -3. An int passes through unchanged.
int IntMathFunc(Kel_Interp *interp, ExecEnv *eePtr, ClientData)
{
    MathArg arg;
    int result = PopOneArg(interp, eePtr, &arg);
    if (result != KEL_OK) {
        return result;
    }
    if (arg.isInt) {
        PushResult(eePtr, Kel_NewLongObj(arg.intValue));
        return KEL_OK;
    }
    double d = arg.doubleValue;
    // The range is tested before the cast, because converting a double that does not fit is
    // undefined in C++. Infinities end here too; a NaN fails both comparisons and is caught by the
    // next test.
    if (d < -2147483648.0 || d > 2147483647.0) {
        SetIntOverflow(interp);
        return KEL_ERROR;
    }
    if (IsBadDouble(d)) {
        KelExprFloatError(interp, d);
        return KEL_ERROR;
    }
    PushResult(eePtr, Kel_NewLongObj((long)d));
    return KEL_OK;
}

// Halves go away from zero: the value is moved outward by 0.5 and then truncated, so 2.5 becomes
// 3.0 and gives 3, and -2.5 becomes -3.0 and gives -3.
int RoundMathFunc(Kel_Interp *interp, ExecEnv *eePtr, ClientData)
{
    MathArg arg;
    int result = PopOneArg(interp, eePtr, &arg);
    if (result != KEL_OK) {
        return result;
    }
    if (arg.isInt) {
        PushResult(eePtr, Kel_NewLongObj(arg.intValue));
        return KEL_OK;
    }
    double d = arg.doubleValue;
    long i;
    if (d < 0.0) {
        // The limit takes the added half into account: -2147483648.25 moves to -2147483648.75 and
        // is cut to -2147483648, which fits, while -2147483648.5 would reach -2147483649.
        if (d <= -2147483648.5) {
            SetIntOverflow(interp);
            return KEL_ERROR;
        }
        i = (long)(d - 0.5);
    } else if (d >= 0.0) {
        // In the same way 2147483647.25 is cut back to 2147483647, while 2147483647.5 would reach
        // 2147483648.
        if (d >= 2147483647.5) {
            SetIntOverflow(interp);
            return KEL_ERROR;
        }
        i = (long)(d + 0.5);
    } else {
        /* Not a number: neither below nor at or above 0. */
        KelExprFloatError(interp, d);
        return KEL_ERROR;
    }
    PushResult(eePtr, Kel_NewLongObj(i));
    return KEL_OK;
}

/* A seed of 0 or 2^31-1 would make the generator stick. */
inline long FixSeed(long seed)
{
    // Zero would yield zero again at each step, and 2^31-1 is the modulus itself. The exclusive-or
    // turns 0 into 123459876.
    if (seed == 0 || seed == 0x7FFFFFFF) {
        seed ^= 123459876;
    }
    return seed;
}

/* Park-Miller minimal standard generator, computed with Schrage's method. */
int RandMathFunc(Kel_Interp *interp, ExecEnv *eePtr, ClientData)
{
    const long RAND_IA = 16807;
    const long RAND_IM = 2147483647;
    const long RAND_IQ = 127773;
    const long RAND_IR = 2836;

    Interp *iPtr = (Interp *)interp;
    // Without an earlier srand the first call takes its seed from the clock, cut to 31 bits. The
    // flag keeps later calls from seeding again.
    if (!(iPtr->flags & RAND_SEED_INITIALIZED)) {
        iPtr->flags |= RAND_SEED_INITIALIZED;
        iPtr->randSeed = FixSeed((long)(KelpGetClicks() & 0x7FFFFFFF));
    }
    long seed = iPtr->randSeed;
    // Splitting the seed keeps the product within 32 bits. Seed 127773 gives tmp 1 and remainder
    // 0, so the new seed is 0 - 2836, and adding the modulus makes it 2147480811, the same as
    // 16807 * 127773.
    long tmp = seed / RAND_IQ;
    seed = RAND_IA * (seed - tmp * RAND_IQ) - RAND_IR * tmp;
    if (seed < 0) {
        seed += RAND_IM;
    }
    iPtr->randSeed = seed;
    // A seed from 1 to 2147483646 gives a value strictly between 0 and 1. Nothing was popped
    // before this push, so the stack must have a free slot.
    PushResult(eePtr, Kel_NewDoubleObj((double)seed * (1.0 / (double)RAND_IM)));
    return KEL_OK;
}

// Seeds the generator and returns its first number, so the same argument gives the same value
// again. The pop has already freed the slot that RandMathFunc pushes into.
int SrandMathFunc(Kel_Interp *interp, ExecEnv *eePtr, ClientData clientData)
{
    Interp *iPtr = (Interp *)interp;
    MathArg arg;
    int result = PopOneArg(interp, eePtr, &arg);
    if (result != KEL_OK) {
        return result;
    }
    if (!arg.isInt) {
        Kel_ResetResult(interp);
        Kel_AppendToObj(Kel_GetObjResult(interp),
                        "can't use floating-point value as argument to srand", -1);
        return KEL_ERROR;
    }
    iPtr->flags |= RAND_SEED_INITIALIZED;
    // The mask makes negative seeds usable: -1 becomes 0x7FFFFFFF, which FixSeed then changes to
    // 2024023771.
    iPtr->randSeed = FixSeed(arg.intValue & 0x7FFFFFFF);
    return RandMathFunc(interp, eePtr, clientData);
}

// Naming the function type in the template argument selects the double version of overloaded names
// such as acos, and gives the handlers the exact type to cast back to.
template <typename F> ClientData FuncData(F *func) { return reinterpret_cast<ClientData>(func); }

// Short names for the argument types in the table rows, undefined again right after the table.
#define D KEL_DOUBLE
#define E KEL_EITHER
#define I KEL_INT

} // namespace

extern "C" {

/* Rows 0 to 18 carry the runtime library's function of the same name. */
BuiltinFunc builtinFuncTable[NUM_BUILTIN_FUNCS + 1] = {
    {"acos", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(acos)},
    {"asin", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(asin)},
    {"atan", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(atan)},
    {"atan2", 2, {D, D}, BinaryMathFuncProc, FuncData<BinaryFunc>(atan2)},
    {"ceil", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(ceil)},
    {"cos", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(cos)},
    {"cosh", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(cosh)},
    {"exp", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(exp)},
    {"floor", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(floor)},
    {"fmod", 2, {D, D}, BinaryMathFuncProc, FuncData<BinaryFunc>(fmod)},
    {"hypot", 2, {D, D}, BinaryMathFuncProc, FuncData<BinaryFunc>(hypot)},
    {"log", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(log)},
    {"log10", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(log10)},
    {"pow", 2, {D, D}, BinaryMathFuncProc, FuncData<BinaryFunc>(pow)},
    {"sin", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(sin)},
    {"sinh", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(sinh)},
    {"sqrt", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(sqrt)},
    {"tan", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(tan)},
    {"tanh", 1, {D}, UnaryMathFuncProc, FuncData<UnaryFunc>(tanh)},
    {"abs", 1, {E}, AbsMathFunc, NULL},
    {"double", 1, {E}, DoubleMathFunc, NULL},
    {"int", 1, {E}, IntMathFunc, NULL},
    {"rand", 0, {}, RandMathFunc, NULL},
    {"round", 1, {E}, RoundMathFunc, NULL},
    {"srand", 1, {I}, SrandMathFunc, NULL},
    {NULL, 0, {}, NULL, NULL},
};

#undef D
#undef E
#undef I

// Converts in place: after success the object is an int or a double that can be read directly.
// With a NULL interp only the return code tells of a failure.
int VerifyMathArgNumeric(Kel_Interp *interp, Kel_Obj *objPtr)
{
    if (objPtr->typePtr == &kelIntType || objPtr->typePtr == &kelDoubleType) {
        return KEL_OK;
    }
    int length;
    const char *string = Kel_GetStringFromObj(objPtr, &length);
    int result;
    if (KelLooksLikeInt(string, length)) {
        long i;
        result = Kel_GetLongFromObj(NULL, objPtr, &i);
    } else {
        double d;
        result = Kel_GetDoubleFromObj(NULL, objPtr, &d);
    }
    // The conversions run without interpreter, so this message is the one that is set.
    // KelCheckBadOctal singles out strings such as 09.
    if (result != KEL_OK && interp != NULL) {
        Kel_ResetResult(interp);
        Kel_AppendToObj(Kel_GetObjResult(interp),
                        KelCheckBadOctal(NULL, string)
                            ? "argument to math function was an invalid octal number"
                            : "argument to math function didn't have numeric value",
                        -1);
    }
    return result;
}

// The count belongs to the thread, not to an interpreter, so interpreters on one thread share it.
int *KelMathInProgressCounter(void)
{
    return (int *)Kel_GetThreadData(&mathDataKey, (int)sizeof(int));
}

int KelMathInProgress(void) { return *KelMathInProgressCounter(); }

// objv[0] is the function's name and the arguments follow. On success the objc top slots give way
// to one result; an unknown name, a bad argument or a failing function leaves them on the stack.
int ExprCallMathFunc(Kel_Interp *interp, ExecEnv *eePtr, int objc, Kel_Obj **objv)
{
    Interp *iPtr = (Interp *)interp;
    Kel_ResetResult(interp);

    const char *funcName = Kel_GetString(objv[0]);
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&iPtr->mathFuncTable, funcName);
    if (hPtr == NULL) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "unknown math function \"", funcName,
                               "\"", (char *)NULL);
        return KEL_ERROR;
    }
    MathFunc *mathFuncPtr = (MathFunc *)Kel_GetHashValue(hPtr);
    // A wrong count is a panic and not a script error, so it must be settled before this call. A
    // function of two arguments needs objc 3.
    if (mathFuncPtr->numArgs != objc - 1) {
        Kel_Panic("ExprCallMathFunc: expected number of args %d != actual number %d",
                  mathFuncPtr->numArgs, objc);
    }

    Kel_Value args[MAX_MATH_ARGS];
    for (int k = 1; k < objc; k++) {
        Kel_Obj *valuePtr = objv[k];
        int result = VerifyMathArgNumeric(interp, valuePtr);
        if (result != KEL_OK) {
            return result;
        }
        Kel_Value *argPtr = &args[k - 1];
        Kel_ValueType declared = mathFuncPtr->argTypes[k - 1];
        if (valuePtr->typePtr == &kelIntType) {
            long i = valuePtr->internalRep.longValue;
            // A value is converted only if the declared type demands it: an int 2 goes to a
            // KEL_DOUBLE parameter as 2.0. Under KEL_EITHER it keeps its own type, which the
            // function learns from the type field.
            if (declared == KEL_DOUBLE) {
                argPtr->type = KEL_DOUBLE;
                argPtr->doubleValue = (double)i;
            } else {
                argPtr->type = KEL_INT;
                argPtr->intValue = i;
            }
        } else {
            double d = valuePtr->internalRep.doubleValue;
            if (declared == KEL_INT) {
                argPtr->type = KEL_INT;
                argPtr->intValue = KelDoubleToLong(d);
            } else {
                argPtr->type = KEL_DOUBLE;
                argPtr->doubleValue = d;
            }
        }
    }

    Kel_Value funcResult;
    memset(&funcResult, 0, sizeof(funcResult));
    int *counterPtr = KelMathInProgressCounter();
    (*counterPtr)++;
    // The count is lowered before the result is examined, so a failing function leaves it
    // balanced. A nested call on the same thread raises it further.
    int result = mathFuncPtr->proc(mathFuncPtr->clientData, interp, args, &funcResult);
    (*counterPtr)--;
    if (result != KEL_OK) {
        return result;
    }

    // PopArgs reads stackPtr afresh, so this also works if the stack was moved during the call.
    PopArgs(eePtr, objc);
    if (funcResult.type == KEL_INT) {
        PushResult(eePtr, Kel_NewLongObj(funcResult.intValue));
    } else {
        double d = funcResult.doubleValue;
        // By now the arguments are gone, so this error, unlike the earlier ones, leaves neither
        // arguments nor a result.
        if (IsBadDouble(d)) {
            KelExprFloatError(interp, d);
            return KEL_ERROR;
        }
        PushResult(eePtr, Kel_NewDoubleObj(d));
    }
    return KEL_OK;
}

} // extern "C"
