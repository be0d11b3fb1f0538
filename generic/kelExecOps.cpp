/* The operator instructions of compiled expressions: operand conversion, logical, bitwise,
 * comparison and arithmetic operators, unary operators, numeric conversion and operand errors. */
#include "kelCompile.h"
#include "kelExecOps.h"

#include <cerrno>
#include <cfloat>
#include <cstring>

namespace {

/* Operator text of each instruction that can report a bad operand, by opcode. */
const char *OperatorText(unsigned int opCode)
{
    // Used in the message of IllegalOperandTypeError. Binary and unary plus share their text, as
    // do the two kinds of minus.
    switch (opCode) {
    case INST_LOR: return "||";
    case INST_LAND: return "&&";
    case INST_BITOR: return "|";
    case INST_BITXOR: return "^";
    case INST_BITAND: return "&";
    case INST_EQ: return "==";
    case INST_NEQ: return "!=";
    case INST_LT: return "<";
    case INST_GT: return ">";
    case INST_LE: return "<=";
    case INST_GE: return ">=";
    case INST_LSHIFT: return "<<";
    case INST_RSHIFT: return ">>";
    case INST_ADD: return "+";
    case INST_SUB: return "-";
    case INST_MULT: return "*";
    case INST_DIV: return "/";
    case INST_MOD: return "%";
    case INST_UPLUS: return "+";
    case INST_UMINUS: return "-";
    case INST_BITNOT: return "~";
    case INST_LNOT: return "!";
    case INST_CALL_BUILTIN_FUNC1: return "BUILTIN FUNCTION";
    case INST_CALL_FUNC1: return "FUNCTION";
    default: return "";
    }
}

// A NaN is the only value unequal to itself; the other two comparisons catch the infinities.
inline bool IsBadDouble(double d) { return d != d || d > DBL_MAX || d < -DBL_MAX; }

inline bool IsInt(const Kel_Obj *objPtr) { return objPtr->typePtr == &kelIntType; }

inline bool IsDouble(const Kel_Obj *objPtr) { return objPtr->typePtr == &kelDoubleType; }

/* A double whose value is the whole story (no string form that might read as an integer). */
inline bool IsPureDouble(const Kel_Obj *objPtr)
{
    return objPtr->typePtr == &kelDoubleType && objPtr->bytes == NULL;
}

/* Parses an operand's string as an integer when it looks like one, else as a double, without
 * interpreter; on success the object has the "int" or "double" type. */
int ParseNumeric(Kel_Obj *objPtr)
{
    int length;
    const char *string = Kel_GetStringFromObj(objPtr, &length);
    // A string that looks like an integer but fails to convert, for instance because it is too
    // large, is an error and is not tried again as a double.
    if (KelLooksLikeInt(string, length)) {
        long i;
        return Kel_GetLongFromObj(NULL, objPtr, &i);
    }
    double d;
    return Kel_GetDoubleFromObj(NULL, objPtr, &d);
}

/* Makes an arithmetic operand numeric: an "int" or a pure "double" as it is, anything else
 * through its string. */
inline int ArithOperand(Kel_Obj *objPtr)
{
    // A double with a string form is read again from that string: an object of type double whose
    // string is "10" becomes the int 10, so dividing it by 4 is an integer division and not 2.5.
    if (IsInt(objPtr) || IsPureDouble(objPtr)) {
        return KEL_OK;
    }
    return ParseNumeric(objPtr);
}

/* An integer operand: its long when "int", else the string converted without interpreter. */
inline int IntOperand(Kel_Obj *objPtr, long *valuePtr)
{
    if (IsInt(objPtr)) {
        *valuePtr = objPtr->internalRep.longValue;
        return KEL_OK;
    }
    return Kel_GetLongFromObj(NULL, objPtr, valuePtr);
}

/* Truth of an operand of "||" and "&&". */
int TruthOperand(Kel_Obj *objPtr, int *truthPtr)
{
    Kel_ObjType *typePtr = objPtr->typePtr;
    // Both types keep their value in longValue, so one test serves them.
    if (typePtr == &kelIntType || typePtr == &kelBooleanType) {
        *truthPtr = objPtr->internalRep.longValue != 0;
        return KEL_OK;
    }
    if (typePtr == &kelDoubleType) {
        *truthPtr = objPtr->internalRep.doubleValue != 0.0;
        return KEL_OK;
    }
    int length;
    const char *string = Kel_GetStringFromObj(objPtr, &length);
    if (KelLooksLikeInt(string, length)) {
        long i;
        int result = Kel_GetLongFromObj(NULL, objPtr, &i);
        if (result == KEL_OK) {
            *truthPtr = i != 0;
        }
        return result;
    }
    // Gets what does not look like an integer, such as "yes" or "0.5".
    return Kel_GetBooleanFromObj(NULL, objPtr, truthPtr);
}

/* An operand of a comparison that counts as empty. */
bool IsEmptyOperand(Kel_Obj *objPtr)
{
    // An existing string decides by its length. An int or double without one is never empty, so no
    // string has to be made for it; for other types the string must be generated to find out.
    if (objPtr->bytes != NULL) {
        return objPtr->length == 0;
    }
    if (objPtr->typePtr == NULL) {
        return true;
    }
    if (IsInt(objPtr) || IsDouble(objPtr)) {
        return false;
    }
    int length;
    Kel_GetStringFromObj(objPtr, &length);
    return length == 0;
}

/* Stores an integer result in place of the operand in *slotPtr: an unshared operand is
 * reused, a shared one replaced by a new object. */
void SetLongResult(Kel_Obj **slotPtr, long value)
{
    Kel_Obj *objPtr = *slotPtr;
    // With fewer than two references the slot is the only holder, so the object can be overwritten
    // without changing a value seen elsewhere.
    if (objPtr->refCount < 2) {
        Kel_SetLongObj(objPtr, value);
    } else {
        Kel_Obj *newPtr = Kel_NewLongObj(value);
        // The new object is counted and stored before the old reference is dropped, so the slot
        // does not point to a freed object in between.
        Kel_IncrRefCount(newPtr);
        *slotPtr = newPtr;
        Kel_DecrRefCount(objPtr);
    }
}

// Works as SetLongResult does. An int operand that is reused here changes its type to double, as
// when 1 + 0.5 is stored over the 1.
void SetDoubleResult(Kel_Obj **slotPtr, double value)
{
    Kel_Obj *objPtr = *slotPtr;
    if (objPtr->refCount < 2) {
        Kel_SetDoubleObj(objPtr, value);
    } else {
        Kel_Obj *newPtr = Kel_NewDoubleObj(value);
        Kel_IncrRefCount(newPtr);
        *slotPtr = newPtr;
        Kel_DecrRefCount(objPtr);
    }
}

/* Stores the result of a binary operator, whose operands are tosPtr[-1] and tosPtr[0], in
 * tosPtr[-1]: an operand that nobody else holds (the left one first) takes the value, and the
 * other operand is released. */
template <typename Set> void BinaryResult(Kel_Obj **tosPtr, Set set)
{
    Kel_Obj *leftPtr = tosPtr[-1];
    Kel_Obj *rightPtr = tosPtr[0];
    // Taking over the right object saves an allocation when the left one is shared. If both are
    // shared, the setter puts a new object in the left slot. In each case tosPtr[0] no longer owns
    // a reference afterwards, and the caller must drop that slot without releasing it.
    if (leftPtr->refCount >= 2 && rightPtr->refCount < 2) {
        tosPtr[-1] = rightPtr;
        set(&tosPtr[-1]);
        Kel_DecrRefCount(leftPtr);
    } else {
        set(&tosPtr[-1]);
        Kel_DecrRefCount(rightPtr);
    }
}

void BinaryLongResult(Kel_Obj **tosPtr, long value)
{
    // The value was computed beforehand and is captured by copy, so overwriting an operand cannot
    // disturb it.
    BinaryResult(tosPtr, [value](Kel_Obj **slotPtr) { SetLongResult(slotPtr, value); });
}

void BinaryDoubleResult(Kel_Obj **tosPtr, double value)
{
    BinaryResult(tosPtr, [value](Kel_Obj **slotPtr) { SetDoubleResult(slotPtr, value); });
}

/* Gives a numeric operand its canonical string: an unshared one loses its string form, a
 * shared one with a string form is replaced by a new object of the same value. */
void CanonicalNumber(Kel_Obj **slotPtr, bool replaceOnlyWithString)
{
    Kel_Obj *objPtr = *slotPtr;
    // Without its old string the number is printed afresh from its value: 0x1F reads 31 from then
    // on.
    if (objPtr->refCount < 2) {
        Kel_InvalidateStringRep(objPtr);
        return;
    }
    // A shared number without a string has no odd spelling to lose, so it can stay. Passing false
    // replaces each shared operand instead.
    if (replaceOnlyWithString && objPtr->bytes == NULL) {
        return;
    }
    Kel_Obj *newPtr = IsInt(objPtr) ? Kel_NewLongObj(objPtr->internalRep.longValue)
                                    : Kel_NewDoubleObj(objPtr->internalRep.doubleValue);
    Kel_IncrRefCount(newPtr);
    *slotPtr = newPtr;
    Kel_DecrRefCount(objPtr);
}

// Sets message and error code only; callers return KEL_ERROR themselves and leave their operands
// in place.
void DivideByZero(Kel_Interp *interp)
{
    Kel_ResetResult(interp);
    Kel_AppendToObj(Kel_GetObjResult(interp), "divide by zero", -1);
    Kel_SetErrorCode(interp, "ARITH", "DIVZERO", "divide by zero", (char *)NULL);
}

/* Reports a double result that is not a number or out of range. */
void FloatResultError(Kel_Interp *interp, double d)
{
    // The plain operators do not set errno, so an old value is cleared before the error is worded.
    errno = 0;
    KelExprFloatError(interp, d);
}

/* "||" and "&&". */
int ExecLogical(Kel_Interp *interp, unsigned int opCode, Kel_Obj **tosPtr)
{
    Kel_Obj *valuePtr = tosPtr[-1];
    Kel_Obj *value2Ptr = tosPtr[0];
    int b1, b2;
    // Both operands are tested even when the first decides the outcome, so 1 || "abc" is still an
    // error at this point.
    if (TruthOperand(valuePtr, &b1) != KEL_OK) {
        IllegalOperandTypeError(interp, opCode, valuePtr);
        return KEL_ERROR;
    }
    if (TruthOperand(value2Ptr, &b2) != KEL_OK) {
        IllegalOperandTypeError(interp, opCode, value2Ptr);
        return KEL_ERROR;
    }
    // The result is 1 or 0 and not one of the operands: 5 && 3 gives 1.
    int iResult = (opCode == INST_LOR) ? (b1 || b2) : (b1 && b2);
    BinaryLongResult(tosPtr, iResult);
    return KEL_OK;
}

/* "|", "^", "&", "<<", ">>" and "%". */
int ExecIntegerOp(Kel_Interp *interp, unsigned int opCode, Kel_Obj **tosPtr)
{
    Kel_Obj *valuePtr = tosPtr[-1];
    Kel_Obj *value2Ptr = tosPtr[0];
    long i, i2;
    // There is no fallback to double, so 3.5 % 2 is reported as a floating-point operand and is
    // not truncated.
    if (IntOperand(valuePtr, &i) != KEL_OK) {
        IllegalOperandTypeError(interp, opCode, valuePtr);
        return KEL_ERROR;
    }
    if (IntOperand(value2Ptr, &i2) != KEL_OK) {
        IllegalOperandTypeError(interp, opCode, value2Ptr);
        return KEL_ERROR;
    }
    long iResult;
    switch (opCode) {
    case INST_BITOR: iResult = i | i2; break;
    case INST_BITXOR: iResult = i ^ i2; break;
    case INST_BITAND: iResult = i & i2; break;
    case INST_LSHIFT: iResult = KelIntLeftShift(i, i2); break;
    case INST_RSHIFT: iResult = KelIntRightShift(i, i2); break;
    default: /* INST_MOD */
        // Zero is refused before KelIntMod is called, since an integer remainder by zero is
        // undefined in C++.
        if (i2 == 0) {
            DivideByZero(interp);
            return KEL_ERROR;
        }
        iResult = KelIntMod(i, i2);
        break;
    }
    BinaryLongResult(tosPtr, iResult);
    return KEL_OK;
}

/* Applies a comparison operator to two values of one ordered type. */
template <typename T> int Compare(unsigned int opCode, T a, T b)
{
    // Also serves string comparison, where a is the result of strcmp and b is 0.
    switch (opCode) {
    case INST_EQ: return a == b;
    case INST_NEQ: return a != b;
    case INST_LT: return a < b;
    case INST_GT: return a > b;
    case INST_LE: return a <= b;
    default: return a >= b; /* INST_GE */
    }
}

/* "==", "!=", "<", ">", "<=" and ">=". */
int ExecComparison(unsigned int opCode, Kel_Obj **tosPtr)
{
    Kel_Obj *valuePtr = tosPtr[-1];
    Kel_Obj *value2Ptr = tosPtr[0];
    // Parsing is tried only when neither side is empty. A failure is ignored, because a side that
    // stays non-numeric simply leads to the string comparison below.
    if (!IsEmptyOperand(valuePtr) && !IsEmptyOperand(value2Ptr)) {
        if (!IsInt(valuePtr) && !IsDouble(valuePtr)) {
            (void)ParseNumeric(valuePtr);
        }
        if (!IsInt(value2Ptr) && !IsDouble(value2Ptr)) {
            (void)ParseNumeric(value2Ptr);
        }
    }
    int iResult;
    // Numbers are compared as numbers only if both sides are numeric: "9" < "10" holds, but "9" <
    // "1a" is decided by strcmp and does not.
    if (!(IsInt(valuePtr) || IsDouble(valuePtr)) || !(IsInt(value2Ptr) || IsDouble(value2Ptr))) {
        int diff = strcmp(Kel_GetString(valuePtr), Kel_GetString(value2Ptr));
        iResult = Compare(opCode, diff, 0);
    } else if (IsDouble(valuePtr) || IsDouble(value2Ptr)) {
        double d1 = IsDouble(valuePtr) ? valuePtr->internalRep.doubleValue
                                       : (double)valuePtr->internalRep.longValue;
        double d2 = IsDouble(value2Ptr) ? value2Ptr->internalRep.doubleValue
                                        : (double)value2Ptr->internalRep.longValue;
        iResult = Compare(opCode, d1, d2);
    } else {
        iResult = Compare(opCode, valuePtr->internalRep.longValue, value2Ptr->internalRep.longValue);
    }
    BinaryLongResult(tosPtr, iResult);
    return KEL_OK;
}

/* "+", "-", "*" and "/". */
int ExecArithmetic(Kel_Interp *interp, unsigned int opCode, Kel_Obj **tosPtr)
{
    Kel_Obj *valuePtr = tosPtr[-1];
    Kel_Obj *value2Ptr = tosPtr[0];
    // Both operands are made numeric before anything is computed, so the code below can read
    // internalRep directly.
    if (ArithOperand(valuePtr) != KEL_OK) {
        IllegalOperandTypeError(interp, opCode, valuePtr);
        return KEL_ERROR;
    }
    if (ArithOperand(value2Ptr) != KEL_OK) {
        IllegalOperandTypeError(interp, opCode, value2Ptr);
        return KEL_ERROR;
    }
    // One double makes the whole operation floating-point: 7 / 2.0 gives 3.5, while 7 / 2 goes to
    // the integer branch.
    if (IsDouble(valuePtr) || IsDouble(value2Ptr)) {
        double d1 = IsDouble(valuePtr) ? valuePtr->internalRep.doubleValue
                                       : (double)valuePtr->internalRep.longValue;
        double d2 = IsDouble(value2Ptr) ? value2Ptr->internalRep.doubleValue
                                        : (double)value2Ptr->internalRep.longValue;
        double dResult;
        switch (opCode) {
        case INST_ADD: dResult = d1 + d2; break;
        case INST_SUB: dResult = d1 - d2; break;
        case INST_MULT: dResult = d1 * d2; break;
        default: /* INST_DIV */
            // Tested in advance, so that 1 / 0.0 is reported as a division by zero and not as an
            // infinite result.
            if (d2 == 0.0) {
                DivideByZero(interp);
                return KEL_ERROR;
            }
            dResult = d1 / d2;
            break;
        }
        // Catches overflow after the fact: 1e308 * 10 becomes infinite and is reported instead of
        // being stored.
        if (IsBadDouble(dResult)) {
            FloatResultError(interp, dResult);
            return KEL_ERROR;
        }
        BinaryDoubleResult(tosPtr, dResult);
    } else {
        long i = valuePtr->internalRep.longValue;
        long i2 = value2Ptr->internalRep.longValue;
        long iResult;
        switch (opCode) {
        case INST_ADD: iResult = KelIntAdd(i, i2); break;
        case INST_SUB: iResult = KelIntSub(i, i2); break;
        case INST_MULT: iResult = KelIntMult(i, i2); break;
        default: /* INST_DIV */
            // An integer division by zero is undefined in C++ and has to be stopped before
            // KelIntDiv.
            if (i2 == 0) {
                DivideByZero(interp);
                return KEL_ERROR;
            }
            iResult = KelIntDiv(i, i2);
            break;
        }
        BinaryLongResult(tosPtr, iResult);
    }
    return KEL_OK;
}

// Does no arithmetic, but requires a number and normalises its spelling: +0x1F gives 31. A shared
// operand is replaced, so other holders keep theirs.
int ExecUnaryPlus(Kel_Interp *interp, Kel_Obj **tosPtr)
{
    Kel_Obj *valuePtr = *tosPtr;
    if (ArithOperand(valuePtr) != KEL_OK) {
        IllegalOperandTypeError(interp, INST_UPLUS, valuePtr);
        return KEL_ERROR;
    }
    CanonicalNumber(tosPtr, false);
    return KEL_OK;
}

/* "-" and "!" of one operand. */
int ExecNegation(Kel_Interp *interp, unsigned int opCode, Kel_Obj **tosPtr)
{
    Kel_Obj *valuePtr = *tosPtr;
    // A boolean without a string keeps its 0 or 1 in longValue, so changing the type pointer is
    // enough to make it an int.
    if (valuePtr->typePtr == &kelBooleanType && valuePtr->bytes == NULL) {
        valuePtr->typePtr = &kelIntType;
    } else if (!IsInt(valuePtr) && !IsPureDouble(valuePtr)) {
        int result = ParseNumeric(valuePtr);
        // Only "!" accepts words such as "yes". The call is made for its effect of giving the
        // object a boolean value, which is read from longValue below; b itself is not used.
        if (result != KEL_OK && opCode == INST_LNOT) {
            int b;
            result = Kel_GetBooleanFromObj(NULL, valuePtr, &b);
        }
        if (result != KEL_OK) {
            IllegalOperandTypeError(interp, opCode, valuePtr);
            return KEL_ERROR;
        }
    }
    if (IsDouble(valuePtr)) {
        double d = valuePtr->internalRep.doubleValue;
        // "-" keeps the type of its operand, while "!" yields an int 1 or 0 for a double too: !0.0
        // gives 1.
        if (opCode == INST_UMINUS) {
            SetDoubleResult(tosPtr, -d);
        } else {
            SetLongResult(tosPtr, d == 0.0);
        }
    } else {
        /* An "int", or a "boolean" that counts as one. */
        long i = valuePtr->internalRep.longValue;
        if (opCode == INST_UMINUS) {
            SetLongResult(tosPtr, KelIntNeg(i));
        } else {
            SetLongResult(tosPtr, i == 0);
        }
    }
    return KEL_OK;
}

// Takes integers only; ~5 gives -6. The result goes through SetLongResult, so a shared operand
// keeps its value.
int ExecBitNot(Kel_Interp *interp, Kel_Obj **tosPtr)
{
    Kel_Obj *valuePtr = *tosPtr;
    long i;
    if (IntOperand(valuePtr, &i) != KEL_OK) {
        IllegalOperandTypeError(interp, INST_BITNOT, valuePtr);
        return KEL_ERROR;
    }
    SetLongResult(tosPtr, ~i);
    return KEL_OK;
}

// Turns a value into a number where possible and is content where it is not, so an expression may
// also yield a plain string.
int ExecTryCvtToNumeric(Kel_Interp *interp, Kel_Obj **tosPtr)
{
    Kel_Obj *valuePtr = *tosPtr;
    if (!IsInt(valuePtr) && !IsPureDouble(valuePtr)) {
        // Like ExecNegation, this retags a boolean without a string as an int; no parsing is
        // needed.
        if (valuePtr->typePtr == &kelBooleanType && valuePtr->bytes == NULL) {
            valuePtr->typePtr = &kelIntType;
        } else {
            (void)ParseNumeric(valuePtr);
        }
    }
    // Text that did not parse stays as it was and counts as success, not as an error.
    if (!IsInt(valuePtr) && !IsDouble(valuePtr)) {
        return KEL_OK;
    }
    CanonicalNumber(tosPtr, true);
    // CanonicalNumber may have put another object in the slot and released this one, so the
    // pointer is read again before use.
    valuePtr = *tosPtr;
    if (IsDouble(valuePtr) && IsBadDouble(valuePtr->internalRep.doubleValue)) {
        FloatResultError(interp, valuePtr->internalRep.doubleValue);
        return KEL_ERROR;
    }
    return KEL_OK;
}

} // namespace

extern "C" {

// Words the message from the operand's string: "abc" + 1 reports a non-numeric string as operand
// of "+". It only fills in the interpreter; the caller returns the error.
void IllegalOperandTypeError(Kel_Interp *interp, unsigned int opCode, Kel_Obj *opndPtr)
{
    const char *operatorText = OperatorText(opCode);
    Kel_ResetResult(interp);
    Kel_Obj *resultPtr = Kel_GetObjResult(interp);
    if (opndPtr->bytes == NULL || opndPtr->length == 0) {
        Kel_AppendStringsToObj(resultPtr, "can't use empty string as operand of \"", operatorText,
                               "\"", (char *)NULL);
        return;
    }
    const char *string = opndPtr->bytes;
    const char *description = "non-numeric string";
    // A string that looks like an integer and still failed has either bad octal digits, as in 09,
    // or too large a value. Only the second case sets an error code.
    if (KelLooksLikeInt(string, opndPtr->length)) {
        if (KelCheckBadOctal(NULL, string)) {
            description = "invalid octal number";
        } else {
            description = "integer value too large to represent";
            Kel_SetErrorCode(interp, "ARITH", "IOVERFLOW", "integer value too large to represent",
                             (char *)NULL);
        }
    } else {
        double d;
        // The conversion serves only to choose the wording; a string that parses as a double was
        // refused because the operator needs an integer.
        if (Kel_GetDouble(NULL, string, &d) == KEL_OK) {
            description = "floating-point value";
        }
    }
    Kel_AppendStringsToObj(resultPtr, "can't use ", description, " as operand of \"",
                           operatorText, "\"", (char *)NULL);
}

// tosPtr points to the top of the stack. A binary operator leaves its result in tosPtr[-1] and
// gives up tosPtr[0], so the caller must lower the stack by one; a unary one leaves it in
// tosPtr[0]. On KEL_ERROR no slot is given up, and the operands still have to be released.
int KelExecOperator(Kel_Interp *interp, unsigned int opCode, Kel_Obj **tosPtr)
{
    switch (opCode) {
    case INST_LOR:
    case INST_LAND:
        return ExecLogical(interp, opCode, tosPtr);
    case INST_BITOR:
    case INST_BITXOR:
    case INST_BITAND:
    case INST_LSHIFT:
    case INST_RSHIFT:
    case INST_MOD:
        return ExecIntegerOp(interp, opCode, tosPtr);
    case INST_EQ:
    case INST_NEQ:
    case INST_LT:
    case INST_GT:
    case INST_LE:
    case INST_GE:
        return ExecComparison(opCode, tosPtr);
    case INST_ADD:
    case INST_SUB:
    case INST_MULT:
    case INST_DIV:
        return ExecArithmetic(interp, opCode, tosPtr);
    case INST_UPLUS:
        return ExecUnaryPlus(interp, tosPtr);
    case INST_UMINUS:
    case INST_LNOT:
        return ExecNegation(interp, opCode, tosPtr);
    case INST_BITNOT:
        return ExecBitNot(interp, tosPtr);
    case INST_TRY_CVT_TO_NUMERIC:
        return ExecTryCvtToNumeric(interp, tosPtr);
    default:
        // Reached only when the caller passes an opcode that is not an operator, which is a
        // mistake in the engine and not in a script.
        Kel_Panic("KelExecOperator: not an operator instruction %u", opCode);
        return KEL_ERROR;
    }
}

} // extern "C"
