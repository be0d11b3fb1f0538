/* The bytecode interpreter: runs one ByteCode on the interpreter's evaluation stack, with
 * command invocation, variable access, jumps, operators, math functions, loops and catches. */
#include "kelCompile.h"
#include "kelExecOps.h"

#include <cfloat>
#include <cstring>

namespace {

/* Entries of the catch stack kept inside the execution's own frame. */
const int STATIC_CATCH_STACK_SIZE = 4;

// The four kind bits are compared as a group, so a scalar that is also marked undefined fails the
// test just as an array or a link does. When it holds, value.objPtr can be used directly, because
// there is no read trace to run and no link to follow.
inline bool IsPlainScalar(const Var *varPtr)
{
    return (varPtr->flags & (VAR_SCALAR | VAR_ARRAY | VAR_LINK | VAR_UNDEFINED)) == VAR_SCALAR &&
           varPtr->tracePtr == NULL;
}

/* A local that a plain write may store into without the general path: no array, link or
 * hash-table variable, and no traces. */
inline bool IsPlainStoreTarget(const Var *varPtr)
{
    // VAR_UNDEFINED is not among the rejected bits: the first write to an unset local may take the
    // quick path too, and STORE_SCALAR then clears that bit and sets VAR_SCALAR.
    return (varPtr->flags & (VAR_ARRAY | VAR_LINK | VAR_IN_HASHTABLE)) == 0 &&
           varPtr->tracePtr == NULL;
}

/* Gives an unshared object an integer value. */
inline void SetIntInPlace(Kel_Obj *objPtr, long value)
{
    // An object that is already an integer keeps its type, and only a string form, which would
    // still show the old number, has to go before the value changes. Other types go through the
    // general setter.
    if (objPtr->typePtr == &kelIntType) {
        if (objPtr->bytes != NULL) {
            Kel_InvalidateStringRep(objPtr);
        }
        objPtr->internalRep.longValue = value;
    } else {
        Kel_SetLongObj(objPtr, value);
    }
}

/* Gives an unshared object a double value. */
inline void SetDoubleInPlace(Kel_Obj *objPtr, double value)
{
    // Integers and doubles both keep their number directly in internalRep, so one can be
    // overwritten by the other with nothing to free. The string form is dropped first because it
    // describes the old value.
    if (objPtr->typePtr == &kelIntType || objPtr->typePtr == &kelDoubleType) {
        Kel_InvalidateStringRep(objPtr);
        objPtr->internalRep.doubleValue = value;
        objPtr->typePtr = &kelDoubleType;
    } else {
        Kel_SetDoubleObj(objPtr, value);
    }
}

/* Number objects that executions released, kept in the environment for the next numeric
 * results so that the temporaries of loops and calls do not go back and forth through the
 * shared object pool. They hold no reference and no string form; whatever is left returns to
 * the pool when the environment is deleted. Nested executions share them. */
class SpareNumbers {
  public:
    // Only the environment pointer is kept here; the array and its count live in the ExecEnv, so
    // what one instance puts back another can take out.
    explicit SpareNumbers(ExecEnv *eePtr)
        : eePtr_(eePtr)
    {
    }
    SpareNumbers(const SpareNumbers &) = delete;
    SpareNumbers &operator=(const SpareNumbers &) = delete;

    /* New objects without references. */
    Kel_Obj *New(long value)
    {
        // The spares work as a stack: with a count of 3, the object at index 2 is taken and the
        // count becomes 2. The caller must take a reference, since the object comes without one.
        if (eePtr_->numSpareNumbers > 0) {
            Kel_Obj *objPtr = eePtr_->spareNumbers[--eePtr_->numSpareNumbers];
            // The type is written together with the value because the spare may last have been a
            // double. No string form needs dropping, since spares are kept without one.
            objPtr->internalRep.longValue = value;
            objPtr->typePtr = &kelIntType;
            return objPtr;
        }
        return Kel_NewLongObj(value);
    }
    Kel_Obj *NewDouble(double value)
    {
        // Same stock as New: an object that last served as an integer can come back as a double,
        // so here too the type is set along with the value.
        if (eePtr_->numSpareNumbers > 0) {
            Kel_Obj *objPtr = eePtr_->spareNumbers[--eePtr_->numSpareNumbers];
            objPtr->internalRep.doubleValue = value;
            objPtr->typePtr = &kelDoubleType;
            return objPtr;
        }
        return Kel_NewDoubleObj(value);
    }

    /* Drops one reference, as Kel_DecrRefCount does. The usual case, a value that someone
     * else still holds, is one subtract in memory; a count that reaches zero is put back so
     * that the release of the last reference runs as everywhere else. */
    __attribute__((always_inline)) void Release(Kel_Obj *objPtr)
    {
        // The caller must own the reference it gives up. A count of 3 becomes 2 and the work is
        // done; a count of 1 becomes 0, is set back to 1, and KelReleaseValue drops that last
        // reference itself.
        if (--objPtr->refCount != 0) {
            return;
        }
        objPtr->refCount = 1;
        KelReleaseValue(eePtr_, objPtr);
    }

    /* Stores an integer result in the slot of a unary operator's operand: an unshared operand
     * is reused, a shared one replaced by a new object. */
    void SetResult(Kel_Obj **slotPtr, long value)
    {
        Kel_Obj *objPtr = *slotPtr;
        // A count below 2 means that the stack slot is the only holder, so nobody else can see the
        // object change. Otherwise the replacement gets its reference and its place in the slot
        // before the old object is let go.
        if (objPtr->refCount < 2) {
            SetIntInPlace(objPtr, value);
        } else {
            Kel_Obj *newPtr = New(value);
            Kel_IncrRefCount(newPtr);
            *slotPtr = newPtr;
            Release(objPtr);
        }
    }

    /* Stores the result of a binary operator whose operands are sp[-2] and sp[-1] in sp[-2],
     * reusing whichever operand nobody else holds, and releases the other one. */
    __attribute__((always_inline)) void SetBinaryResult(Kel_Obj **sp, long value)
    {
        // The value must be computed before this call, because BinaryTarget may free either
        // operand or leave it to be overwritten. Afterwards sp[-1] no longer holds a reference,
        // and the caller must lower sp by one without releasing that slot.
        Kel_Obj *targetPtr = BinaryTarget(sp);
        if (targetPtr != NULL) {
            SetIntInPlace(targetPtr, value);
        } else {
            // Both operands were shared and are released by now, which leaves sp[-2] stale until
            // the new object is stored there.
            Kel_Obj *newPtr = New(value);
            Kel_IncrRefCount(newPtr);
            sp[-2] = newPtr;
        }
    }
    void SetBinaryDoubleResult(Kel_Obj **sp, double value)
    {
        // Works as SetBinaryResult does, but the reused operand may be an integer that becomes a
        // double: for 1 + 2.5 with an unshared 1, the left object itself turns into 3.5.
        Kel_Obj *targetPtr = BinaryTarget(sp);
        if (targetPtr != NULL) {
            SetDoubleInPlace(targetPtr, value);
        } else {
            Kel_Obj *newPtr = NewDouble(value);
            Kel_IncrRefCount(newPtr);
            sp[-2] = newPtr;
        }
    }

  private:
    /* The operand that takes a binary result, moved to sp[-2], with the other one released;
     * NULL when both are shared (both released then). */
    __attribute__((always_inline)) Kel_Obj *BinaryTarget(Kel_Obj **sp)
    {
        // If both slots hold the same object, its count is at least 2, so neither test accepts it
        // and both references are dropped. In an expression such as $x * 2 + 1, the product is
        // usually an unshared temporary and is reused for the sum.
        Kel_Obj *leftPtr = sp[-2];
        Kel_Obj *rightPtr = sp[-1];
        if (leftPtr->refCount < 2) {
            Release(rightPtr);
            return leftPtr;
        }
        // The right operand's reference moves with it to sp[-2], so its count does not change;
        // only the left operand's reference is given up.
        if (rightPtr->refCount < 2) {
            sp[-2] = rightPtr;
            Release(leftPtr);
            return rightPtr;
        }
        Release(leftPtr);
        Release(rightPtr);
        return NULL;
    }

    // Not owned: the environment must outlive the execution that uses this object.
    ExecEnv *eePtr_;
};

/* A value that arithmetic takes by its internal form: an integer, or a double whose string
 * form (if any) would not be read as an integer. */
inline bool IsArithNumber(const Kel_Obj *objPtr)
{
    if (objPtr->typePtr == &kelIntType) {
        return true;
    }
    // A double with a string form that reads as an integer is refused, which sends the operator to
    // the general path. Without a string form the internal value alone decides.
    return objPtr->typePtr == &kelDoubleType &&
           (objPtr->bytes == NULL || !KelLooksLikeInt(objPtr->bytes, objPtr->length));
}

// The caller must have checked that the type is integer or double; with another type the second
// branch would read an unrelated internal form as a double. A 32-bit integer converts exactly.
inline double NumberAsDouble(const Kel_Obj *objPtr)
{
    return (objPtr->typePtr == &kelIntType) ? (double)objPtr->internalRep.longValue
                                            : objPtr->internalRep.doubleValue;
}

/* A finite double in the range of doubles. */
inline bool IsGoodDouble(double d) { return d == d && d <= DBL_MAX && d >= -DBL_MAX; }

/* Calls a command trace with copies of the command's text and of its words' strings. */
void CallCommandTrace(Interp *iPtr, Trace *tracePtr, Command *cmdPtr, const char *command,
                      int numChars, int objc, Kel_Obj *objv[])
{
    // The command is a stretch of a longer source text with no terminator at its end, so the copy
    // has one byte more than numChars to hold it.
    char *commandCopy = Kel_Alloc((unsigned int)numChars + 1);
    memcpy(commandCopy, command, (size_t)numChars);
    commandCopy[numChars] = '\0';
    // One entry more than the word count leaves room for the closing NULL.
    const char **argv = (const char **)Kel_Alloc((unsigned int)((objc + 1) * sizeof(char *)));
    for (int i = 0; i < objc; i++) {
        // The strings stay the property of the word objects. They are only borrowed, so the words
        // must remain held until the trace procedure has returned.
        argv[i] = Kel_GetString(objv[i]);
    }
    argv[objc] = NULL;
    tracePtr->proc(tracePtr->clientData, (Kel_Interp *)iPtr, iPtr->numLevels, commandCopy,
                   cmdPtr->proc, cmdPtr->clientData, objc, argv);
    // Only the pointer array and the command copy were allocated here, so only these two are
    // freed.
    Kel_Free((char *)argv);
    Kel_Free(commandCopy);
}

/* The invocation trace line of kel_traceExec 2 and above. */
__attribute__((noinline, cold)) void TraceInvocation(Interp *iPtr, unsigned int pcOffset,
                                                     Kel_Obj *namePtr)
{
    // The line is flushed at once so that it appears before anything the invoked command prints
    // through another channel.
    printf("%d: (%u) invoking %s\n", iPtr->numLevels, pcOffset, Kel_GetString(namePtr));
    fflush(stdout);
}

void SetInvalidCommandName(Kel_Interp *interp, Kel_Obj *namePtr)
{
    // The old result is cleared first, because the message is appended to the result object. A
    // caller that takes namePtr from the evaluation stack must have reloaded its stack pointer
    // before.
    Kel_ResetResult(interp);
    Kel_AppendStringsToObj(Kel_GetObjResult(interp), "invalid command name \"",
                           Kel_GetString(namePtr), "\"", (char *)NULL);
}

/* The boolean value of a condition of a conditional jump. */
inline int ConditionValue(Kel_Interp *interp, Kel_Obj *objPtr, int *boolPtr)
{
    // Both number types are tested by their internal value without looking at a string form; 0.0
    // and -0.0 are false. Other objects go through the general conversion, whose failure makes the
    // conditional jump fail.
    if (objPtr->typePtr == &kelIntType) {
        *boolPtr = objPtr->internalRep.longValue != 0;
        return KEL_OK;
    }
    if (objPtr->typePtr == &kelDoubleType) {
        *boolPtr = objPtr->internalRep.doubleValue != 0.0;
        return KEL_OK;
    }
    return Kel_GetBooleanFromObj(interp, objPtr, boolPtr);
}

/* The increment of an incr instruction, converted to an integer in place. */
inline int IncrementValue(Kel_Interp *interp, Kel_Obj *objPtr, long *amountPtr)
{
    // The object itself is converted, so the same object used again as an increment, as a literal
    // in a loop is, passes the type test at once. On failure amountPtr is left unset and the
    // caller must not use it.
    if (objPtr->typePtr != &kelIntType) {
        int result = kelIntType.setFromAnyProc(interp, objPtr);
        if (result != KEL_OK) {
            return result;
        }
    }
    *amountPtr = objPtr->internalRep.longValue;
    return KEL_OK;
}

/* Ends one command's hold on the stack; the stacks a nested execution outgrew meanwhile are
 * freed once nobody holds them. */
inline void ReleaseStackHold(ExecEnv *eePtr)
{
    // Holds nest with command invocations. Going from 2 to 1 frees nothing, since an outer command
    // may still be reading its words from a retired array; only the step to 0 lets the old arrays
    // go.
    eePtr->numHolds--;
    if (eePtr->numHolds == 0 && eePtr->numRetired > 0) {
        KelFreeRetiredStacks(eePtr);
    }
}

/* After a command: asynchronous handlers, the end of its hold on the stack, and a result
 * left as a string made an object. Returns the completion code. */
inline int FinishInvocation(Interp *iPtr, ExecEnv *eePtr, int result)
{
    // Handlers run while the hold is still in place, since they may run scripts that grow the
    // stack. They receive the command's completion code and may replace it.
    if (KelAsyncReady()) {
        result = Kel_AsyncInvoke((Kel_Interp *)iPtr, result);
    }
    ReleaseStackHold(eePtr);
    // This is tested after the handlers, so that a string result left by one of them is also
    // turned into an object before the caller pushes objResultPtr.
    if (*iPtr->result != '\0') {
        (void)Kel_GetObjResult((Kel_Interp *)iPtr);
    }
    return result;
}

/* Adds to a compiled local in place when it is a plain scalar whose integer value nobody else
 * holds; NULL when the general path must do it. */
inline Kel_Obj *FastIncrLocal(Var *varPtr, long amount)
{
    // An undefined, linked, array or traced variable needs the general routine.
    if (!IsPlainScalar(varPtr)) {
        return NULL;
    }
    Kel_Obj *valuePtr = varPtr->value.objPtr;
    // With more than one holder the number must not change in place. In "incr i $i" the amount on
    // the stack is the variable's own object, its count is 2, and the general path is taken.
    if (valuePtr->typePtr != &kelIntType || valuePtr->refCount > 1) {
        return NULL;
    }
    // The string form is dropped first, because it shows the number before the addition. The sum
    // wraps: 2147483647 plus 1 becomes -2147483648.
    Kel_InvalidateStringRep(valuePtr);
    valuePtr->internalRep.longValue = KelIntAdd(valuePtr->internalRep.longValue, amount);
    return valuePtr;
}

/* What resetting the result and then "return value" do, in one step for the usual result that
 * is only an object: the old result is let go (a fresh empty one is kept for the next reset,
 * a number goes to the spare numbers), the value becomes the result, no return options. */
inline int ReturnValueAfterReset(Interp *iPtr, ExecEnv *eePtr, Kel_Obj *valuePtr)
{
    // The shortcut holds only if the string result is the interpreter's own buffer and has no free
    // procedure. Any other string result needs the full reset, which deals with its storage.
    if (iPtr->freeProc != KEL_STATIC || iPtr->result != iPtr->resultSpace) {
        KelResetResult(iPtr, true);
        return KelReturnValue(iPtr, valuePtr);
    }
    Kel_Obj *oldPtr = iPtr->objResultPtr;
    // The reference is taken before the old result is let go, so the value survives even if it is
    // the current result itself.
    Kel_IncrRefCount(valuePtr);
    iPtr->objResultPtr = valuePtr;
    iPtr->resultSpace[0] = '\0';
    iPtr->flags &= ~(ERR_ALREADY_LOGGED | ERR_IN_PROGRESS | ERROR_CODE_SET);
    const int capacity = (int)(sizeof(eePtr->spareResults) / sizeof(eePtr->spareResults[0]));
    // An empty, typeless result that nobody else holds is already what a later reset needs. It
    // goes with its one reference to spareResultPtr if that is free, then to the environment's
    // array, and is released only when both are full.
    if (oldPtr->refCount == 1 && oldPtr->bytes == kelEmptyStringRep && oldPtr->typePtr == NULL) {
        if (iPtr->spareResultPtr == NULL) {
            iPtr->spareResultPtr = oldPtr;
        } else if (eePtr->numSpareResults < capacity) {
            eePtr->spareResults[eePtr->numSpareResults++] = oldPtr;
        } else {
            Kel_DecrRefCount(oldPtr);
        }
    } else {
        KelReleaseValue(eePtr, oldPtr);
    }
    // Options of an earlier return must not stick to this one. The returnCode of KEL_OK marks a
    // plain return, while KEL_RETURN is what the running bytecode gets as its completion code.
    KelClearReturnOptions(iPtr);
    iPtr->returnCode = KEL_OK;
    return KEL_RETURN;
}

/* Joins the string forms of n values into a new object. */
Kel_Obj *ConcatValues(Kel_Obj **firstPtr, int n)
{
    // The first pass does two jobs: it adds up the lengths and makes sure that each value has a
    // string form. The second pass relies on that and reads bytes and length directly.
    long totalLen = 0;
    for (int i = 0; i < n; i++) {
        int length;
        (void)Kel_GetStringFromObj(firstPtr[i], &length);
        totalLen += length;
    }
    // The object comes back without a reference. If all the values are empty, or n is 0, it is
    // returned as created, with nothing allocated.
    Kel_Obj *objPtr = Kel_NewObj();
    if (totalLen > 0) {
        // One byte more than the total holds the terminator: "ab", "" and "c" give a total of 3
        // and a block of 4 bytes.
        char *bytes = Kel_Alloc((unsigned int)totalLen + 1);
        char *p = bytes;
        for (int i = 0; i < n; i++) {
            Kel_Obj *valuePtr = firstPtr[i];
            if (valuePtr->length > 0) {
                memcpy(p, valuePtr->bytes, (size_t)valuePtr->length);
                p += valuePtr->length;
            }
        }
        *p = '\0';
        // The block now belongs to the object and is not freed here.
        objPtr->bytes = bytes;
        objPtr->length = (int)totalLen;
    }
    return objPtr;
}

/* The engine proper, compiled twice: with the instruction trace of kel_traceExec 3 before
 * every instruction, and without it, so that the untraced dispatch is a constant table. */
template <bool Traced> int ExecuteByteCode(Kel_Interp *interp, ByteCode *codePtr)
{
    // The handlers below are reached through a table of label addresses. Each one works on pc, sp
    // and localsPtr, and ends with a jump to the next instruction or to one of the shared exits
    // further down.
    Interp *iPtr = (Interp *)interp;
    ExecEnv *eePtr = iPtr->execEnvPtr;
    // The index of the last slot in use on entry. Slots up to it belong to callers and must not be
    // popped here; everything above it is released when the execution ends.
    const int initStackTop = eePtr->stackTop;

    // Room for the code's declared depth is made once here, which is why PUSH does no bounds
    // check. It is a loop because one growth may not be enough for a deep code.
    while (eePtr->stackTop + codePtr->maxStackDepth > eePtr->stackEnd) {
        GrowExecStack(eePtr);
    }

    /* The stack array and sp, the first free slot, live in locals and are written back
     * around every call that may run scripts, then reloaded, since the array may move. */
    Kel_Obj **stackPtr = eePtr->stackPtr;
    // stackTop is the index of the last used slot, while sp points to the first free one. An entry
    // top of 9 therefore gives sp = stackPtr + 10.
    Kel_Obj **sp = stackPtr + initStackTop + 1;
    /* The code's start is read from codePtr where it is needed, keeping a register free. */
    unsigned char *pc = codePtr->codeStart;
    int result = KEL_OK;

    /* The catch stack starts in the frame and moves to the heap when the first catch level
     * beyond its room is entered. */
    int catchStorage[STATIC_CATCH_STACK_SIZE];
    // NULL means that the catch levels are still in catchStorage. CATCH_STACK picks the right
    // array at each use, so the move to the heap needs no other change.
    int *catchHeapPtr = NULL;
#define CATCH_STACK() ((catchHeapPtr != NULL) ? catchHeapPtr : catchStorage)
    // The index of the innermost open catch level; -1 when none is open.
    int catchTop = -1;
    Kel_Obj *const *const literals = codePtr->literals;

    /* The compiled locals of the current frame, reloaded with the stack after every call that
     * may run commands. */
    Var *localsPtr = (iPtr->varFramePtr != NULL) ? iPtr->varFramePtr->compiledLocals : NULL;

    // Cheap to create, since it only wraps the environment pointer; the destructor has nothing to
    // give back.
    SpareNumbers spares(eePtr);
    // Looked up at the first math function and then kept, so that code without such calls does not
    // pay for the lookup.
    int *mathCounterPtr = NULL;
    ExceptionRange *rangePtr = NULL;
    /* The panic text for an exception range of unknown type depends on who met it. */
    const char *badRangeMsg = NULL;
    /* The operand (word count, local index) and size of the instruction being decoded, for the
     * code its handlers share. */
    int invokeObjc = 0;
    int invokeSize = 0;
    // These carry the words and the command found to the shared invocation code. They are declared
    // up here because C++ does not let a goto enter the scope of a variable past its
    // initialization.
    Kel_Obj **invokeObjv = NULL;
    Command *invokeCmdPtr = NULL;

// Publishes the stack top, so that a nested execution starts above the values in use here. Code
// that calls out without it would have its own values overwritten.
#define SYNC() (eePtr->stackTop = (int)(sp - stackPtr) - 1)
// Undoes nothing by itself: sp is taken from stackTop, so changes a callee made to it are adopted.
// Without an earlier SYNC, pushes and pops done since the last one would be lost. Pointers into
// the old array, such as an objv, are stale as far as popping is concerned.
#define RELOAD()                                                                                   \
    do {                                                                                           \
        stackPtr = eePtr->stackPtr;                                                                \
        sp = stackPtr + eePtr->stackTop + 1;                                                       \
        localsPtr = (iPtr->varFramePtr != NULL) ? iPtr->varFramePtr->compiledLocals : NULL;       \
    } while (0)
#define STACK_TOP_INDEX() ((int)(sp - stackPtr) - 1)
// The argument is evaluated once and held before it is stored. The slot must lie within the depth
// reserved on entry.
#define PUSH(objPtr)                                                                               \
    do {                                                                                           \
        Kel_Obj *pushPtr_ = (objPtr);                                                              \
        Kel_IncrRefCount(pushPtr_);                                                                \
        *sp++ = pushPtr_;                                                                          \
    } while (0)
// sp is lowered before the release, so the popped slot is already outside the stack when the
// object goes away.
#define POP_RELEASE() spares.Release(*--sp)
/* Pops n values and pushes objPtr in their place; objPtr is held before they are released. */
#define REPLACE_TOP(n, objPtr)                                                                     \
    do {                                                                                           \
        Kel_Obj *newTopPtr_ = (objPtr);                                                            \
        Kel_IncrRefCount(newTopPtr_);                                                              \
        for (int k_ = 0; k_ < (n); k_++) {                                                         \
            POP_RELEASE();                                                                         \
        }                                                                                          \
        *sp++ = newTopPtr_;                                                                        \
    } while (0)
// Traced is a compile-time constant, so the untraced engine is left with just the indirect jump.
#define DISPATCH()                                                                                 \
    do {                                                                                           \
        if (Traced) {                                                                              \
            goto traceInstruction;                                                                 \
        }                                                                                          \
        goto *mainTable[*pc];                                                                      \
    } while (0)
// The size is evaluated with pc still at the current instruction. Jumps use this too, and pass
// their signed displacement as the size.
#define NEXT(size)                                                                                 \
    do {                                                                                           \
        pc += (size);                                                                              \
        DISPATCH();                                                                                \
    } while (0)
// pc must still be at the failing instruction, because checkForCatch uses it to find both the
// command's source text and the enclosing catch.
#define FAIL()                                                                                     \
    do {                                                                                           \
        result = KEL_ERROR;                                                                        \
        goto checkForCatch;                                                                        \
    } while (0)

// Helpers for the unused part of the table: 64 + 64 + 32 + 8 + 8 + 7 is 183, and together with
// opcodes 0 to 72 this makes 256.
#define B8(x) x, x, x, x, x, x, x, x
#define B32(x) B8(x), B8(x), B8(x), B8(x)
#define B64(x) B32(x), B32(x)
    /* Opcodes 73 to 255: 183 entries. */
#define BAD_OPCODES                                                                                \
    B64(&&badOpcode), B64(&&badOpcode), B32(&&badOpcode), B8(&&badOpcode), B8(&&badOpcode),        \
        &&badOpcode, &&badOpcode, &&badOpcode, &&badOpcode, &&badOpcode, &&badOpcode, &&badOpcode

    // Indexed by the raw opcode byte, so the order must be exactly the numbering of the INST_
    // constants. Every byte value has an entry, which is why dispatch needs no range check.
    static void *const mainTable[256] = {
        &&op_done, &&op_push1, &&op_push4, &&op_pop, &&op_dup, &&op_concat1, &&op_invokeStk1,
        &&op_invokeStk4, &&op_evalStk, &&op_exprStk, &&op_loadScalar1, &&op_loadScalar4,
        &&op_loadScalarStk, &&op_loadArray1, &&op_loadArray4, &&op_loadArrayStk, &&op_loadStk,
        &&op_storeScalar1, &&op_storeScalar4, &&op_storeScalarStk, &&op_storeArray1,
        &&op_storeArray4, &&op_storeArrayStk, &&op_storeStk, &&op_incrScalar1,
        &&op_incrScalarStk, &&op_incrArray1, &&op_incrArrayStk, &&op_incrStk,
        &&op_incrScalar1Imm, &&op_incrScalarStkImm, &&op_incrArray1Imm, &&op_incrArrayStkImm,
        &&op_incrStkImm, &&op_jump1, &&op_jump4, &&op_jumpTrue1, &&op_jumpTrue4, &&op_jumpFalse1,
        &&op_jumpFalse4, &&op_lor, &&op_land, &&op_bitor, &&op_bitxor, &&op_bitand, &&op_eq,
        &&op_neq, &&op_lt, &&op_gt, &&op_le, &&op_ge, &&op_lshift, &&op_rshift, &&op_add,
        &&op_sub, &&op_mult, &&op_div, &&op_mod, &&op_uplus, &&op_uminus, &&op_bitnot, &&op_not,
        &&op_callBuiltinFunc1, &&op_callFunc1, &&op_tryCvtToNumeric, &&op_break, &&op_continue,
        &&op_foreachStart4, &&op_foreachStep4, &&op_beginCatch4, &&op_endCatch,
        &&op_pushResult, &&op_pushReturnCode, BAD_OPCODES};
    static_assert(sizeof(mainTable) / sizeof(mainTable[0]) == 256, "one entry per byte value");

#undef BAD_OPCODES
#undef B64
#undef B32
#undef B8

    DISPATCH();

// Shows the nesting level and the stack top before the instruction runs. It jumps through the
// table itself, because DISPATCH would lead straight back here in the traced engine.
traceInstruction:
    printf("%2d: %2d ", iPtr->numLevels, STACK_TOP_INDEX());
    KelPrintInstruction(codePtr, pc);
    fflush(stdout);
    goto *mainTable[*pc];

badOpcode:
    Kel_Panic("KelExecuteByteCode: unrecognized opCode %u", (unsigned int)*pc);
    goto abnormalReturn;

// The normal end of a code. The value is made the interpreter's result before the stack's
// reference to it is dropped.
op_done: {
    Kel_Obj *valuePtr = *--sp;
    Kel_SetObjResult(interp, valuePtr);
    Kel_DecrRefCount(valuePtr);
    int top = STACK_TOP_INDEX();
    // A top below the entry mark means that values of the caller were consumed. A higher top is
    // legitimate, since a break or continue may have left values of an interrupted command, and
    // the exit releases them.
    if (top < initStackTop) {
        fprintf(stderr,
                "\nKelExecuteByteCode: done instruction at pc %u: stack top %d < entry stack top "
                "%d\n",
                (unsigned int)(pc - codePtr->codeStart), top, initStackTop);
        Kel_Panic("KelExecuteByteCode execution failure: end stack top < start stack top");
    }
    // In spite of the label's name this is also the regular way out: it shares the stack cleanup
    // and returns the current result code.
    goto abnormalReturn;
}

op_push1:
    // The literal itself is pushed, not a copy, so operators must look at the reference count
    // before they write into an operand. This form reaches literals 0 to 255; the four-byte form
    // covers the rest.
    PUSH(literals[KelGetUInt1AtPtr(pc + 1)]);
    NEXT(2);

op_push4:
    PUSH(literals[KelGetUInt4AtPtr(pc + 1)]);
    NEXT(5);

op_pop:
    POP_RELEASE();
    NEXT(1);

op_dup:
    // A separate object is made, not a second reference, so that one copy can be changed in place
    // without the other showing it.
    PUSH(Kel_DuplicateObj(sp[-1]));
    NEXT(1);

op_concat1: {
    int n = (int)KelGetUInt1AtPtr(pc + 1);
    // The values are joined from the deepest slot to the top, in the order in which they were
    // pushed. With n = 3, slots sp[-3] to sp[-1] give way to one object and the stack shrinks by
    // two.
    Kel_Obj *objPtr = ConcatValues(sp - n, n);
    REPLACE_TOP(n, objPtr);
    NEXT(2);
}

op_invokeStk1:
    // The word count includes the command name. The deleted-interpreter test is made here because
    // invokeTwoWords does not repeat it; in that case the general path reports the error.
    if (pc[1] == 2 && !(iPtr->flags & DELETED)) {
        goto invokeTwoWords;
    }
    invokeObjc = (int)KelGetUInt1AtPtr(pc + 1);
    invokeSize = 2;
    goto invokeCommand;

op_invokeStk4:
    invokeObjc = (int)KelGetUInt4AtPtr(pc + 1);
    invokeSize = 5;
    goto invokeCommand;

    /* The most frequent invocation, a command and one argument in a live interpreter, with
     * its word count known; with command traces it goes on as any other. */
invokeTwoWords: {
    // The words are passed to the command where they lie on the stack, without copying them.
    Kel_Obj **objv = sp - 2;
    SYNC();
    Command *cmdPtr = KelGetCommandFromObj(iPtr, objv[0]);
    invokeSize = 2;
    // The result of the lookup is handed on, even if it is NULL, so that the general path does not
    // search again. It also knows how to call "unknown" and the command traces.
    if (cmdPtr == NULL || iPtr->tracePtr != NULL) {
        invokeObjc = 2;
        invokeObjv = objv;
        invokeCmdPtr = cmdPtr;
        goto invokeLookedUp;
    }
    // Comparing the procedure and not the name means that a renamed "return" still takes the short
    // way, and another command called "return" does not.
    if (cmdPtr->objProc == Kel_ReturnObjCmd) {
        goto invokeReturnValue;
    }
    // objv points into the stack array. The hold keeps that array alive if a nested execution
    // replaces it by a larger one while the command runs.
    eePtr->numHolds++;
    KelResetResult(iPtr, true);
    if (kelTraceExec >= 2) {
        TraceInvocation(iPtr, (unsigned int)(pc - codePtr->codeStart), objv[0]);
    }
    iPtr->cmdCount++;
    if (cmdPtr->objProc == KelObjInterpProc) {
        /* A procedure: the result is reset already. */
        result = KelObjInterpProcAfterReset(cmdPtr->objClientData, interp, 2, objv);
    } else {
        result = cmdPtr->objProc(cmdPtr->objClientData, interp, 2, objv);
    }
    // Ends the hold, so objv must not be used after this line.
    result = FinishInvocation(iPtr, eePtr, result);
    // The stack may have moved, so the two words are popped through the reloaded sp, not through
    // objv.
    RELOAD();
    POP_RELEASE();
    POP_RELEASE();
    if (result == KEL_OK) {
        // The words are gone before the result is pushed, so the stack ends one lower than before
        // and needs no extra room.
        PUSH(iPtr->objResultPtr);
        NEXT(2);
    }
    goto invokeDone;
}

    /* "return value" without command traces, its two words at the top of the stack: the
     * command's own effect in line. Only asynchronous handlers may run scripts here, so only
     * they need the words held. */
invokeReturnValue:
    // On arrival the interpreter must have no command traces, and sp[-2] and sp[-1] must be the
    // command name and the value.
    if (kelTraceExec >= 2) {
        TraceInvocation(iPtr, (unsigned int)(pc - codePtr->codeStart), sp[-2]);
    }
    iPtr->cmdCount++;
    // The result takes its own reference to the value, so releasing the two words afterwards
    // cannot free it.
    result = ReturnValueAfterReset(iPtr, eePtr, sp[-1]);
    if (!KelAsyncReady()) {
        POP_RELEASE();
        POP_RELEASE();
        // Without exception ranges the search for a catch would find nothing, so the procedure's
        // most common ending skips it.
        if (codePtr->numExceptRanges == 0) {
            /* No catch can take the return. */
            goto abnormalReturn;
        }
        goto invokeDone;
    }
    eePtr->numHolds++;
    // A handler may turn the return into another completion code, even KEL_OK, so the code is
    // examined again below and not taken for KEL_RETURN.
    result = Kel_AsyncInvoke(interp, result);
    ReleaseStackHold(eePtr);
    if (*iPtr->result != '\0') {
        (void)Kel_GetObjResult(interp);
    }
    RELOAD();
    POP_RELEASE();
    POP_RELEASE();
    if (result == KEL_RETURN && codePtr->numExceptRanges == 0) {
        goto abnormalReturn;
    }
    goto invokeDone;

invokeCommand:
    invokeObjv = sp - invokeObjc;
    // The words stay on the stack when this fails; the catch that takes the error, or the exit,
    // releases them.
    if (iPtr->flags & DELETED) {
        const char *msg = "attempt to call eval in deleted interpreter";
        Kel_ResetResult(interp);
        Kel_AppendToObj(Kel_GetObjResult(interp), msg, -1);
        Kel_SetErrorCode(interp, "CORE", "IDELETE", msg, (char *)NULL);
        FAIL();
    }
    // Published before the lookup, so that anything the lookup runs on the stack starts above the
    // words.
    SYNC();
    invokeCmdPtr = KelGetCommandFromObj(iPtr, invokeObjv[0]);

invokeLookedUp: {
    int objc = invokeObjc;
    Kel_Obj **objv = invokeObjv;
    Command *cmdPtr = invokeCmdPtr;
    if (cmdPtr == NULL) {
        // A name that was not found is passed to the global command "unknown", with the original
        // words as its arguments.
        cmdPtr = (Command *)Kel_FindCommand(interp, "unknown", NULL, KEL_GLOBAL_ONLY);
        if (cmdPtr == NULL) {
            RELOAD();
            SetInvalidCommandName(interp, sp[-objc]);
            FAIL();
        }
        RELOAD();
        // The inserted word is not part of the code's declared depth, so the room reserved on
        // entry may be one slot short.
        if (STACK_TOP_INDEX() + 1 > eePtr->stackEnd) {
            SYNC();
            GrowExecStack(eePtr);
            RELOAD();
        }
        objv = sp - objc;
        // Moved from the last word to the first so that none is overwritten: with two words, slot
        // 1 goes to slot 2, then slot 0 to slot 1. The references move with the pointers and no
        // count changes.
        for (int i = objc - 1; i >= 0; i--) {
            objv[i + 1] = objv[i];
        }
        Kel_Obj *unknownPtr = Kel_NewStringObj("unknown", -1);
        Kel_IncrRefCount(unknownPtr);
        objv[0] = unknownPtr;
        // Only the local count grows. The pops after the call use it, so the inserted word is
        // released with the others.
        objc++;
        sp++;
        SYNC();
    }

    // Catches the two-word "return" that came by a way other than invokeTwoWords, such as the
    // four-byte form of the instruction.
    if (cmdPtr->objProc == Kel_ReturnObjCmd && objc == 2 && iPtr->tracePtr == NULL) {
        goto invokeReturnValue;
    }

    /* The command reads its words from this array: keep it while a nested execution grows
     * the stack. */
    eePtr->numHolds++;

    if (iPtr->tracePtr != NULL) {
        // A trace may delete the command about to run. This reference keeps its structure readable
        // until the check after the loop.
        cmdPtr->refCount++;
        Trace *nextTracePtr;
        for (Trace *tracePtr = iPtr->tracePtr; tracePtr != NULL; tracePtr = nextTracePtr) {
            // Read before the call, because the trace procedure may delete its own entry.
            nextTracePtr = tracePtr->nextPtr;
            // A trace sees only commands down to its own nesting level: one with level 1 is
            // skipped when numLevels is 2.
            if (iPtr->numLevels <= tracePtr->level) {
                int numChars;
                const char *cmd = GetCommandSourceForPc(pc, codePtr, &numChars);
                if (cmd != NULL) {
                    CallCommandTrace(iPtr, tracePtr, cmdPtr, cmd, numChars, objc, objv);
                }
            }
        }
        // A deleted command is recognized by its missing procedure. This must be read before the
        // reference is given back, since KelCleanupCommand may free the structure.
        bool gone = (cmdPtr->objProc == NULL);
        KelCleanupCommand(cmdPtr);
        if (gone) {
            /* A trace deleted the command. */
            ReleaseStackHold(eePtr);
            // The traces may have moved the stack, so the name for the message is taken from the
            // reloaded one.
            RELOAD();
            SetInvalidCommandName(interp, sp[-objc]);
            FAIL();
        }
    }

    // Done after the traces, so that a result left by one of them does not reach the command.
    KelResetResult(iPtr, true);
    if (kelTraceExec >= 2) {
        TraceInvocation(iPtr, (unsigned int)(pc - codePtr->codeStart), objv[0]);
    }
    iPtr->cmdCount++;
    // The hold is still in place, so objv is valid here even if the traces made the stack move.
    result = cmdPtr->objProc(cmdPtr->objClientData, interp, objc, objv);
    result = FinishInvocation(iPtr, eePtr, result);
    RELOAD();
    for (int i = 0; i < objc; i++) {
        POP_RELEASE();
    }
    goto invokeDone;
}

// Common end of an invocation, with its words already released and pc still at the invoke
// instruction. That position is needed both to step over it by invokeSize and to find the ranges
// around it.
invokeDone:
    if (result == KEL_OK) {
        PUSH(iPtr->objResultPtr);
        NEXT(invokeSize);
    }
    if (result == KEL_RETURN && codePtr->numExceptRanges == 0) {
        /* No catch can take it. */
        goto abnormalReturn;
    }
    // Whether the code came from the command "break" or from any other that returned it, the loop
    // or catch around this instruction decides what it means.
    if (result == KEL_BREAK || result == KEL_CONTINUE) {
        badRangeMsg = "KelExecuteByteCode: bad ExceptionRange type\n";
        goto breakOrContinue;
    }
    goto checkForCatch;

op_evalStk: {
    // The script leaves the stack but keeps its reference, so it stays alive while it runs. Its
    // slot is free for the nested execution, and the reference is dropped by hand on both ways
    // out.
    Kel_Obj *objPtr = *--sp;
    SYNC();
    result = Kel_EvalObjEx(interp, objPtr, 0);
    RELOAD();
    if (result == KEL_OK) {
        PUSH(iPtr->objResultPtr);
        Kel_DecrRefCount(objPtr);
        NEXT(1);
    }
    Kel_DecrRefCount(objPtr);
    if (result == KEL_BREAK || result == KEL_CONTINUE) {
        badRangeMsg = "KelExecuteByteCode: unrecognized ExceptionRange type %d\n";
        goto breakOrContinue;
    }
    goto checkForCatch;
}

op_exprStk: {
    Kel_Obj *objPtr = *--sp;
    Kel_Obj *valuePtr = NULL;
    Kel_ResetResult(interp);
    SYNC();
    // On success the value comes with a reference that passes straight to the stack slot, so the
    // slot is filled without PUSH, which would count it twice.
    result = Kel_ExprObj(interp, objPtr, &valuePtr);
    RELOAD();
    Kel_DecrRefCount(objPtr);
    if (result != KEL_OK) {
        goto checkForCatch;
    }
    *sp++ = valuePtr;
    NEXT(1);
}

    /* ------------------------------------------------------------ variables */

    /* The one-byte and four-byte forms each take a plain local at once. */
#define LOAD_SCALAR(indexExpr, size)                                                               \
    do {                                                                                           \
        int index_ = (int)(indexExpr);                                                             \
        Var *varPtr_ = &localsPtr[index_];                                                         \
        if (IsPlainScalar(varPtr_)) {                                                              \
            PUSH(varPtr_->value.objPtr);                                                           \
            NEXT(size);                                                                            \
        }                                                                                          \
        goto loadScalarSlow;                                                                       \
    } while (0)

// The variable's own object is pushed, so variable and stack share it, and an operator that
// follows makes a new object instead of changing the variable. A local that is not plain leaves
// for loadScalarSlow with pc unchanged.
op_loadScalar1:
    LOAD_SCALAR(KelGetUInt1AtPtr(pc + 1), 2);

op_loadScalar4:
    LOAD_SCALAR(KelGetUInt4AtPtr(pc + 1), 5);
#undef LOAD_SCALAR

loadScalarSlow: {
    /* The operand is decoded again here so that the fast paths keep no state for it. */
    const bool wide = (*pc == INST_LOAD_SCALAR4);
    // The size is the opcode plus a one-byte or four-byte index.
    const int instSize = wide ? 5 : 2;
    const int index = (int)(wide ? KelGetUInt4AtPtr(pc + 1) : KelGetUInt1AtPtr(pc + 1));
    SYNC();
    // This may run read traces, so localsPtr and sp are reloaded before the result is used. NULL
    // means that the read failed.
    Kel_Obj *valuePtr = KelGetIndexedScalar(interp, index, 1);
    RELOAD();
    if (valuePtr == NULL) {
        FAIL();
    }
    PUSH(valuePtr);
    NEXT(instSize);
}

op_loadArray1:
op_loadArray4: {
    int instSize = (*pc == INST_LOAD_ARRAY1) ? 2 : 5;
    int index = (int)((instSize == 2) ? KelGetUInt1AtPtr(pc + 1) : KelGetUInt4AtPtr(pc + 1));
    SYNC();
    // The element name stays on the stack, and so stays held, until the call is over; then the
    // value takes its slot.
    Kel_Obj *valuePtr = KelGetElementOfIndexedArray(interp, index, sp[-1], 1);
    RELOAD();
    if (valuePtr == NULL) {
        FAIL();
    }
    REPLACE_TOP(1, valuePtr);
    NEXT(instSize);
}

// Both opcodes take a name from the stack and look the variable up by it. With the second name
// NULL, the one string has to name the whole variable.
op_loadScalarStk:
op_loadStk: {
    SYNC();
    Kel_Obj *valuePtr = Kel_ObjGetVar2(interp, sp[-1], NULL, KEL_LEAVE_ERR_MSG);
    RELOAD();
    if (valuePtr == NULL) {
        FAIL();
    }
    REPLACE_TOP(1, valuePtr);
    NEXT(1);
}

op_loadArrayStk: {
    SYNC();
    // sp[-2] is the array's name and sp[-1] the element's; both are replaced by the one value.
    Kel_Obj *valuePtr = Kel_ObjGetVar2(interp, sp[-2], sp[-1], KEL_LEAVE_ERR_MSG);
    RELOAD();
    if (valuePtr == NULL) {
        FAIL();
    }
    REPLACE_TOP(2, valuePtr);
    NEXT(1);
}

    /* A plain write; the value stays on the stack as the result. */
#define STORE_SCALAR(indexExpr, size)                                                              \
    do {                                                                                           \
        int index_ = (int)(indexExpr);                                                             \
        Kel_Obj *valuePtr_ = sp[-1];                                                               \
        Var *varPtr_ = &localsPtr[index_];                                                         \
        if (IsPlainStoreTarget(varPtr_)) {                                                         \
            Kel_Obj *oldValuePtr_ = (varPtr_->flags & VAR_SCALAR) ? varPtr_->value.objPtr : NULL;  \
            if (valuePtr_ != oldValuePtr_) {                                                       \
                varPtr_->value.objPtr = valuePtr_;                                                 \
                Kel_IncrRefCount(valuePtr_);                                                       \
                if (oldValuePtr_ != NULL) {                                                        \
                    spares.Release(oldValuePtr_);                                                  \
                }                                                                                  \
            }                                                                                      \
            varPtr_->flags = (varPtr_->flags & ~VAR_UNDEFINED) | VAR_SCALAR;                       \
            if (!Traced && pc[size] == INST_POP) {                                                 \
                /* A "set" whose result nobody uses: the pop after it is done here. */             \
                POP_RELEASE();                                                                     \
                NEXT((size) + 1);                                                                  \
            }                                                                                      \
            NEXT(size);                                                                            \
        }                                                                                          \
        goto storeScalarSlow;                                                                      \
    } while (0)

// The new value gets its reference before the old one is released, which matters when the old
// value is a container that held the new one. Storing the same object again changes no count. If a
// pop follows at pc + 2, it is done here and execution goes on at pc + 3.
op_storeScalar1:
    STORE_SCALAR(KelGetUInt1AtPtr(pc + 1), 2);

op_storeScalar4:
    STORE_SCALAR(KelGetUInt4AtPtr(pc + 1), 5);
#undef STORE_SCALAR

// Reached with the value still on the stack for locals that are arrays, links, traced or in a hash
// table.
storeScalarSlow: {
    const bool wide = (*pc == INST_STORE_SCALAR4);
    const int instSize = wide ? 5 : 2;
    const int index = (int)(wide ? KelGetUInt4AtPtr(pc + 1) : KelGetUInt1AtPtr(pc + 1));
    Kel_Obj *valuePtr = sp[-1];
    SYNC();
    Kel_Obj *value2Ptr = KelSetIndexedScalar(interp, index, valuePtr, 1);
    RELOAD();
    if (value2Ptr == NULL) {
        FAIL();
    }
    // What the setter returned is pushed, not the object that was stored, since the two may
    // differ.
    REPLACE_TOP(1, value2Ptr);
    NEXT(instSize);
}

op_storeArray1:
op_storeArray4: {
    int instSize = (*pc == INST_STORE_ARRAY1) ? 2 : 5;
    int index = (int)((instSize == 2) ? KelGetUInt1AtPtr(pc + 1) : KelGetUInt4AtPtr(pc + 1));
    SYNC();
    Kel_Obj *value2Ptr =
        KelSetElementOfIndexedArray(interp, index, sp[-2], sp[-1], KEL_LEAVE_ERR_MSG);
    RELOAD();
    if (value2Ptr == NULL) {
        FAIL();
    }
    REPLACE_TOP(2, value2Ptr);
    NEXT(instSize);
}

// The name lies below the value, because it was pushed first.
op_storeScalarStk:
op_storeStk: {
    SYNC();
    Kel_Obj *value2Ptr = Kel_ObjSetVar2(interp, sp[-2], NULL, sp[-1], KEL_LEAVE_ERR_MSG);
    RELOAD();
    if (value2Ptr == NULL) {
        FAIL();
    }
    REPLACE_TOP(2, value2Ptr);
    NEXT(1);
}

op_storeArrayStk: {
    SYNC();
    // From the deepest slot up: array name, element name, value. All three give way to the
    // resulting value, so the stack shrinks by two.
    Kel_Obj *value2Ptr = Kel_ObjSetVar2(interp, sp[-3], sp[-2], sp[-1], KEL_LEAVE_ERR_MSG);
    RELOAD();
    if (value2Ptr == NULL) {
        FAIL();
    }
    REPLACE_TOP(3, value2Ptr);
    NEXT(1);
}

    /* ------------------------------------------------------------ increments */

op_incrScalar1: {
    long amount;
    // The amount is read into a long first, so it remains usable whatever happens to its object
    // afterwards. If it is no integer, the instruction fails before the variable is touched.
    if (IncrementValue(interp, sp[-1], &amount) != KEL_OK) {
        FAIL();
    }
    int index = (int)KelGetUInt1AtPtr(pc + 1);
    // The quick way returns the object the variable owns, without a reference for the caller;
    // REPLACE_TOP takes the one for the stack.
    Kel_Obj *valuePtr = FastIncrLocal(&localsPtr[index], amount);
    if (valuePtr == NULL) {
        SYNC();
        valuePtr = KelIncrIndexedScalar(interp, index, amount);
        RELOAD();
        if (valuePtr == NULL) {
            FAIL();
        }
    }
    REPLACE_TOP(1, valuePtr);
    NEXT(2);
}

op_incrArray1: {
    long amount;
    if (IncrementValue(interp, sp[-1], &amount) != KEL_OK) {
        FAIL();
    }
    int index = (int)KelGetUInt1AtPtr(pc + 1);
    SYNC();
    // The element name is in sp[-2], below the amount, and the new value replaces both.
    Kel_Obj *valuePtr = KelIncrElementOfIndexedArray(interp, index, sp[-2], amount);
    RELOAD();
    if (valuePtr == NULL) {
        FAIL();
    }
    REPLACE_TOP(2, valuePtr);
    NEXT(2);
}

// The variable is named by sp[-2] and the amount is on top. Since the name is resolved at run
// time, there is no quick path here.
op_incrScalarStk:
op_incrStk: {
    long amount;
    if (IncrementValue(interp, sp[-1], &amount) != KEL_OK) {
        FAIL();
    }
    SYNC();
    Kel_Obj *valuePtr = KelIncrVar2(interp, sp[-2], NULL, amount, KEL_LEAVE_ERR_MSG);
    RELOAD();
    if (valuePtr == NULL) {
        FAIL();
    }
    REPLACE_TOP(2, valuePtr);
    NEXT(1);
}

op_incrArrayStk: {
    long amount;
    if (IncrementValue(interp, sp[-1], &amount) != KEL_OK) {
        FAIL();
    }
    SYNC();
    // Array name, element name and amount are in sp[-3], sp[-2] and sp[-1].
    Kel_Obj *valuePtr = KelIncrVar2(interp, sp[-3], sp[-2], amount, KEL_LEAVE_ERR_MSG);
    RELOAD();
    if (valuePtr == NULL) {
        FAIL();
    }
    REPLACE_TOP(3, valuePtr);
    NEXT(1);
}

op_incrScalar1Imm: {
    int index = (int)KelGetUInt1AtPtr(pc + 1);
    // The amount is a signed byte in the instruction, so this form covers -128 to 127; other
    // amounts come from the stack.
    long amount = KelGetInt1AtPtr(pc + 2);
    Kel_Obj *valuePtr = FastIncrLocal(&localsPtr[index], amount);
    if (valuePtr == NULL) {
        SYNC();
        valuePtr = KelIncrIndexedScalar(interp, index, amount);
        RELOAD();
        if (valuePtr == NULL) {
            FAIL();
        }
    } else if (!Traced && pc[3] == INST_POP) {
        /* An "incr" whose result nobody uses: the local holds the value, nothing to push. */
        NEXT(4);
    }
    // After the general path the value is pushed even if a pop follows, which then removes it as
    // usual.
    PUSH(valuePtr);
    NEXT(3);
}

op_incrArray1Imm: {
    int index = (int)KelGetUInt1AtPtr(pc + 1);
    // The layout is opcode, array index, amount, three bytes in all; only the element name is on
    // the stack.
    long amount = KelGetInt1AtPtr(pc + 2);
    SYNC();
    Kel_Obj *valuePtr = KelIncrElementOfIndexedArray(interp, index, sp[-1], amount);
    RELOAD();
    if (valuePtr == NULL) {
        FAIL();
    }
    REPLACE_TOP(1, valuePtr);
    NEXT(3);
}

op_incrScalarStkImm:
op_incrStkImm: {
    // With no local index in the instruction the amount directly follows the opcode, so the size
    // is 2.
    long amount = KelGetInt1AtPtr(pc + 1);
    SYNC();
    Kel_Obj *valuePtr = KelIncrVar2(interp, sp[-1], NULL, amount, KEL_LEAVE_ERR_MSG);
    RELOAD();
    if (valuePtr == NULL) {
        FAIL();
    }
    REPLACE_TOP(1, valuePtr);
    NEXT(2);
}

op_incrArrayStkImm: {
    long amount = KelGetInt1AtPtr(pc + 1);
    SYNC();
    Kel_Obj *valuePtr = KelIncrVar2(interp, sp[-2], sp[-1], amount, KEL_LEAVE_ERR_MSG);
    RELOAD();
    if (valuePtr == NULL) {
        FAIL();
    }
    REPLACE_TOP(2, valuePtr);
    NEXT(2);
}

    /* ------------------------------------------------------------ jumps */

op_jump1:
    // Displacements count from the jump's own opcode, not from the instruction after it: a jump at
    // offset 20 with operand -8 goes to 12.
    NEXT(KelGetInt1AtPtr(pc + 1));

op_jump4:
    NEXT(KelGetInt4AtPtr(pc + 1));

    /* The truth of the condition on top of the stack, which is popped; one that is not a
     * boolean fails with the condition left for the catch. */
#define POP_CONDITION(truth)                                                                       \
    do {                                                                                           \
        Kel_Obj *condPtr_ = sp[-1];                                                                \
        if (ConditionValue(interp, condPtr_, &(truth)) != KEL_OK) {                                \
            FAIL();                                                                                \
        }                                                                                          \
        sp--;                                                                                      \
        spares.Release(condPtr_);                                                                  \
    } while (0)

// Kept apart from the other conditional jumps, so that its operand size and sense are known
// without tests and its taken side can go through afterFalseJump.
op_jumpFalse1: {
    int b;
    POP_CONDITION(b);
    if (b != 0) {
        NEXT(2);
    }
    pc += KelGetInt1AtPtr(pc + 1);
    goto afterFalseJump;
}

op_jumpTrue1:
op_jumpTrue4:
op_jumpFalse4: {
    // Read once, since it tells both the sense of the jump and the width of its operand.
    unsigned int op = *pc;
    int b;
    POP_CONDITION(b);
    bool jumpWhen = (op == INST_JUMP_TRUE1 || op == INST_JUMP_TRUE4);
    bool wide = (op == INST_JUMP_TRUE4 || op == INST_JUMP_FALSE4);
    // One test serves all three opcodes. For jumpFalse4 jumpWhen is false, so a false condition
    // makes the two sides equal and the jump is taken.
    if ((b != 0) == jumpWhen) {
        NEXT(wide ? KelGetInt4AtPtr(pc + 1) : KelGetInt1AtPtr(pc + 1));
    }
    NEXT(wide ? 5 : 2);
}

    /* ------------------------------------------------------------ operators */

    /* Fast paths for numbers; everything else goes through KelExecOperator. A comparison
     * whose result only feeds the conditional jump after it jumps at once. */
#define INT_OPERANDS() (sp[-2]->typePtr == &kelIntType && sp[-1]->typePtr == &kelIntType)
// The expression is written in terms of a_ and b_, which are copied out first, because storing the
// result may overwrite or free either operand.
#define INT_BINARY_RESULT(expr)                                                                    \
    do {                                                                                           \
        long a_ = sp[-2]->internalRep.longValue;                                                   \
        long b_ = sp[-1]->internalRep.longValue;                                                   \
        (void)a_;                                                                                  \
        (void)b_;                                                                                  \
        long r_ = (expr);                                                                          \
        spares.SetBinaryResult(sp, r_);                                                            \
        sp--;                                                                                      \
        NEXT(1);                                                                                   \
    } while (0)
    /* Arithmetic of two numbers of which one is a double; a division by zero or a result out
     * of range is left to the general path, which reports it. */
#define DOUBLE_BINARY_RESULT(cmpOp)                                                                \
    do {                                                                                           \
        if (IsArithNumber(sp[-2]) && IsArithNumber(sp[-1])) {                                      \
            double d_ = NumberAsDouble(sp[-2]) cmpOp NumberAsDouble(sp[-1]);                       \
            if (IsGoodDouble(d_)) {                                                                \
                spares.SetBinaryDoubleResult(sp, d_);                                              \
                sp--;                                                                              \
                NEXT(1);                                                                           \
            }                                                                                      \
        }                                                                                          \
        goto binaryOperator;                                                                       \
    } while (0)
// Looser than IsArithNumber: a comparison takes a double by its value even if its string form
// reads as an integer.
#define IS_NUMBER(objPtr) ((objPtr)->typePtr == &kelIntType || (objPtr)->typePtr == &kelDoubleType)
// Integers are compared as integers, mixed numbers as doubles. With a conditional jump next, both
// operands are dropped and no truth object is made. The general test relies on the four
// conditional jumps having consecutive opcodes. After a true integer comparison, 3 skips the
// comparison and the two-byte jumpFalse1.
#define COMPARISON(cmpOp)                                                                          \
    do {                                                                                           \
        int truth_;                                                                                \
        if (INT_OPERANDS()) {                                                                      \
            truth_ = sp[-2]->internalRep.longValue cmpOp sp[-1]->internalRep.longValue;           \
            if (!Traced && pc[1] == INST_JUMP_FALSE1) {                                            \
                POP_RELEASE();                                                                     \
                POP_RELEASE();                                                                     \
                if (truth_) {                                                                      \
                    NEXT(3);                                                                       \
                }                                                                                  \
                goto compareJumpFalse1;                                                            \
            }                                                                                      \
        } else if (IS_NUMBER(sp[-2]) && IS_NUMBER(sp[-1])) {                                       \
            truth_ = NumberAsDouble(sp[-2]) cmpOp NumberAsDouble(sp[-1]);                          \
        } else {                                                                                   \
            goto binaryOperator;                                                                   \
        }                                                                                          \
        unsigned int nextOp_ = pc[1];                                                              \
        if (nextOp_ >= INST_JUMP_TRUE1 && nextOp_ <= INST_JUMP_FALSE4 && !Traced) {                \
            POP_RELEASE();                                                                         \
            POP_RELEASE();                                                                         \
            pc++;                                                                                  \
            bool jumpWhen_ = (nextOp_ == INST_JUMP_TRUE1 || nextOp_ == INST_JUMP_TRUE4);           \
            bool wide_ = (nextOp_ == INST_JUMP_TRUE4 || nextOp_ == INST_JUMP_FALSE4);              \
            if ((truth_ != 0) == jumpWhen_) {                                                      \
                NEXT(wide_ ? KelGetInt4AtPtr(pc + 1) : KelGetInt1AtPtr(pc + 1));                   \
            }                                                                                      \
            NEXT(wide_ ? 5 : 2);                                                                   \
        }                                                                                          \
        spares.SetBinaryResult(sp, truth_);                                                        \
        sp--;                                                                                      \
        NEXT(1);                                                                                   \
    } while (0)

// Operands that are not both numbers, strings for example, go to KelExecOperator.
op_eq:
    COMPARISON(==);
op_neq:
    COMPARISON(!=);
op_lt:
    COMPARISON(<);
op_gt:
    COMPARISON(>);
op_le:
    COMPARISON(<=);
op_ge:
    COMPARISON(>=);

op_add:
    if (INT_OPERANDS()) {
        INT_BINARY_RESULT(KelIntAdd(a_, b_));
    }
    // This ends either in the next instruction or in binaryOperator, so control does not fall
    // through to the label below. The same holds for the other handlers in this group.
    DOUBLE_BINARY_RESULT(+);
op_sub:
    if (INT_OPERANDS()) {
        INT_BINARY_RESULT(KelIntSub(a_, b_));
    }
    DOUBLE_BINARY_RESULT(-);
op_mult:
    if (INT_OPERANDS()) {
        // The product of two 32-bit values fits in 64 bits, so it is exact before it wraps: 65536
        // * 65536 gives 0.
        INT_BINARY_RESULT(KelIntMult(a_, b_));
    }
    DOUBLE_BINARY_RESULT(*);
op_div:
    if (INT_OPERANDS()) {
        // KelIntDiv requires a divisor other than 0. Its quotient is rounded down: -7 / 2 is first
        // -3 with remainder -1, which makes it -4.
        if (sp[-1]->internalRep.longValue != 0) {
            INT_BINARY_RESULT(KelIntDiv(a_, b_));
        }
        goto binaryOperator;
    }
    // A zero divisor is sorted out before the division. Here the left operand may be anything,
    // since the general path checks it.
    if (IsArithNumber(sp[-1]) && NumberAsDouble(sp[-1]) == 0.0) {
        goto binaryOperator;
    }
    DOUBLE_BINARY_RESULT(/);
op_mod:
    // The remainder takes the divisor's sign: -7 and 2 give 1, while 7 and -2 give -1. Zero
    // divisors and operands that are not integers go to the general path.
    if (INT_OPERANDS() && sp[-1]->internalRep.longValue != 0) {
        INT_BINARY_RESULT(KelIntMod(a_, b_));
    }
    goto binaryOperator;
op_bitor:
    if (INT_OPERANDS()) {
        // No wrapping is needed here: the operands are sign-extended 32-bit values, and or, xor
        // and and of such values are again in range.
        INT_BINARY_RESULT(a_ | b_);
    }
    goto binaryOperator;
op_bitxor:
    if (INT_OPERANDS()) {
        INT_BINARY_RESULT(a_ ^ b_);
    }
    goto binaryOperator;
op_bitand:
    if (INT_OPERANDS()) {
        INT_BINARY_RESULT(a_ & b_);
    }
    goto binaryOperator;
op_lshift:
    if (INT_OPERANDS()) {
        // Only the low five bits of the count are used, so 1 shifted by 33 is 1 shifted by 1,
        // which is 2.
        INT_BINARY_RESULT(KelIntLeftShift(a_, b_));
    }
    goto binaryOperator;
op_rshift:
    if (INT_OPERANDS()) {
        // For -8 and 1 the complement 7 is shifted to 3, and its complement is -4, so the sign is
        // kept without shifting a negative number.
        INT_BINARY_RESULT(KelIntRightShift(a_, b_));
    }
    goto binaryOperator;
// Both operands are already on the stack by now; these two have no quick path.
op_lor:
op_land:
    goto binaryOperator;

#undef COMPARISON

    /* A comparison of integers that was false, its operands popped, takes the jumpFalse1
     * after it. */
compareJumpFalse1:
    // pc is still at the comparison, so the jump is at pc + 1 and its operand at pc + 2. With the
    // comparison at 10 and an operand of 8, the target is 11 + 8 = 19.
    pc += 1 + KelGetInt1AtPtr(pc + 2);
    goto afterFalseJump;

    /* The false way out of an "if" without "else" pushes the command's empty result, which
     * is popped at once: neither changes anything, so both are passed over. */
afterFalseJump:
    // push1 takes two bytes, so a pop right after it is at pc[2] and the pair is 3 bytes long. The
    // literal's value does not matter. The traced engine runs both so that each is printed.
    if (!Traced && pc[0] == INST_PUSH1 && pc[2] == INST_POP) {
        NEXT(3);
    }
    DISPATCH();

#undef IS_NUMBER
#undef DOUBLE_BINARY_RESULT
#undef INT_BINARY_RESULT
#undef INT_OPERANDS

binaryOperator:
    // The operator gets the address of the top slot, with the instruction's opcode telling it what
    // to do. Nothing is synced or reloaded around this call, so sp must still be valid afterwards.
    result = KelExecOperator(interp, *pc, sp - 1);
    if (result != KEL_OK) {
        goto checkForCatch;
    }
    // The result is in the left operand's slot, so only the right one's slot is given up. After a
    // failure sp is left alone and still covers both.
    sp--;
    NEXT(1);

op_tryCvtToNumeric:
    // Such an integer has nothing left to convert. One that still carries a string form goes to
    // the general path, as everything else does.
    if (sp[-1]->typePtr == &kelIntType && sp[-1]->bytes == NULL) {
        NEXT(1);
    }
    goto unaryOperator;

op_uminus:
    if (sp[-1]->typePtr == &kelIntType) {
        // The most negative value has no positive counterpart and wraps to itself: -(-2147483648)
        // stays -2147483648.
        spares.SetResult(&sp[-1], KelIntNeg(sp[-1]->internalRep.longValue));
        NEXT(1);
    }
    goto unaryOperator;

op_not:
    if (sp[-1]->typePtr == &kelIntType) {
        // The operand becomes 1 if it was 0, and 0 otherwise.
        spares.SetResult(&sp[-1], sp[-1]->internalRep.longValue == 0);
        NEXT(1);
    }
    goto unaryOperator;

op_bitnot:
    if (sp[-1]->typePtr == &kelIntType) {
        // The complement of a sign-extended 32-bit value is in range again, so no wrapping is
        // needed.
        spares.SetResult(&sp[-1], ~sp[-1]->internalRep.longValue);
        NEXT(1);
    }
    goto unaryOperator;

op_uplus:
unaryOperator:
    result = KelExecOperator(interp, *pc, sp - 1);
    if (result != KEL_OK) {
        goto checkForCatch;
    }
    // The operand's slot takes the result, so sp does not move.
    NEXT(1);

    /* ------------------------------------------------------------ math functions */

op_callBuiltinFunc1: {
    int k = (int)KelGetUInt1AtPtr(pc + 1);
    // The code byte indexes builtinFuncTable, so it is checked before use.
    if (k >= NUM_BUILTIN_FUNCS) {
        Kel_Panic("KelExecuteByteCode: unrecognized builtin function code %d", k);
    }
    if (mathCounterPtr == NULL) {
        mathCounterPtr = KelMathInProgressCounter();
    }
    BuiltinFunc *mathFuncPtr = &builtinFuncTable[k];
    (*mathCounterPtr)++;
    // The function finds its arguments through the environment's stack top and leaves its result
    // the same way, so this publishes them and the reload picks up the new top.
    SYNC();
    result = mathFuncPtr->proc(interp, eePtr, mathFuncPtr->clientData);
    RELOAD();
    (*mathCounterPtr)--;
    // Tested only after the counter has been lowered, so that a failed call leaves it balanced
    // too.
    if (result != KEL_OK) {
        goto checkForCatch;
    }
    NEXT(2);
}

op_callFunc1: {
    int objc = (int)KelGetUInt1AtPtr(pc + 1);
    if (mathCounterPtr == NULL) {
        mathCounterPtr = KelMathInProgressCounter();
    }
    (*mathCounterPtr)++;
    SYNC();
    // The objc values on top of the stack are passed where they lie, starting with the deepest. As
    // with the built-in functions, the reload adopts the stack top that the call left.
    result = ExprCallMathFunc(interp, eePtr, objc, sp - objc);
    RELOAD();
    (*mathCounterPtr)--;
    if (result != KEL_OK) {
        goto checkForCatch;
    }
    NEXT(2);
}

    /* ------------------------------------------------------------ break, continue, loops */

op_break:
    // A break carries no value, so whatever the last command left as its result is cleared.
    Kel_ResetResult(interp);
    result = KEL_BREAK;
    badRangeMsg = "KelExecuteByteCode: unrecognized ExceptionRange type %d\n";
    goto breakOrContinue;

op_continue:
    Kel_ResetResult(interp);
    result = KEL_CONTINUE;
    badRangeMsg = "KelExecuteByteCode: unrecognized ExceptionRange type %d\n";
    goto breakOrContinue;

breakOrContinue:
    // With 0 as the second argument loops and catches both count, so the range found decides;
    // checkForCatch passes 1 and goes on to treat what it gets as a catch.
    rangePtr = FindExceptionRangeForPc(pc, 0, codePtr);
    // No loop or catch surrounds the instruction: the break or continue becomes this execution's
    // completion code, for the caller to handle.
    if (rangePtr == NULL) {
        goto abnormalReturn;
    }
    if (rangePtr->type == LOOP_EXCEPTION_RANGE) {
        int target;
        if (result == KEL_BREAK) {
            target = rangePtr->breakOffset;
        } else {
            // An offset of -1 marks a loop range that has no place to continue at. The continue is
            // then offered to a surrounding catch only.
            if (rangePtr->continueOffset == -1) {
                goto checkForCatch;
            }
            target = rangePtr->continueOffset;
        }
        // The loop has dealt with the code, so it must not show up later as a failure or in
        // op_pushReturnCode.
        result = KEL_OK;
        /* Values that the interrupted command had pushed stay until "done"; keep room for a
         * whole execution above them. */
        if (STACK_TOP_INDEX() + codePtr->maxStackDepth > eePtr->stackEnd) {
            // Since each round may leave values behind, the depth reserved on entry may be used up
            // after many rounds.
            SYNC();
            while (eePtr->stackTop + codePtr->maxStackDepth > eePtr->stackEnd) {
                GrowExecStack(eePtr);
            }
            RELOAD();
        }
        // Range offsets count from the start of the code, unlike jump operands, which count from
        // the jump.
        pc = codePtr->codeStart + target;
        DISPATCH();
    }
    // A catch around the instruction takes the break or continue like any other completion code.
    if (rangePtr->type == CATCH_EXCEPTION_RANGE) {
        goto processCatch;
    }
    Kel_Panic(badRangeMsg, rangePtr->type);
    goto abnormalReturn;

op_foreachStart4: {
    ForeachInfo *infoPtr =
        (ForeachInfo *)codePtr->auxData[KelGetUInt4AtPtr(pc + 1)].clientData;
    Var *iterVarPtr = &localsPtr[infoPtr->loopCounterTemp];
    Kel_Obj *oldValuePtr = iterVarPtr->value.objPtr;
    // The counter is a hidden local. On the first run it may have no value yet, and a shared one
    // must not be written to, so both cases get a new object.
    if (oldValuePtr == NULL || Kel_IsShared(oldValuePtr)) {
        Kel_Obj *newPtr = Kel_NewLongObj(-1);
        Kel_IncrRefCount(newPtr);
        iterVarPtr->value.objPtr = newPtr;
        if (oldValuePtr != NULL) {
            Kel_DecrRefCount(oldValuePtr);
        }
    } else {
        // The count starts at -1 because op_foreachStep4 adds one before it looks at the lists, so
        // the first round is number 0.
        Kel_SetLongObj(oldValuePtr, -1);
    }
    iterVarPtr->flags = (iterVarPtr->flags & ~(VAR_ARRAY | VAR_LINK | VAR_UNDEFINED)) | VAR_SCALAR;
    NEXT(5);
}

op_foreachStep4: {
    ForeachInfo *infoPtr =
        (ForeachInfo *)codePtr->auxData[KelGetUInt4AtPtr(pc + 1)].clientData;
    int numLists = infoPtr->numLists;
    Var *iterVarPtr = &localsPtr[infoPtr->loopCounterTemp];
    Kel_Obj *counterPtr = iterVarPtr->value.objPtr;
    // Relies on op_foreachStart4 having run first: the counter is then an unshared integer and can
    // be read and set without checks.
    long iterNum = counterPtr->internalRep.longValue + 1;
    Kel_SetLongObj(counterPtr, iterNum);

    int continueLoop = 0;
    for (int i = 0; i < numLists; i++) {
        ForeachVarIndices *varListPtr = infoPtr->varLists[i];
        Var *listVarPtr = &localsPtr[infoPtr->firstValueTemp + i];
        int listLen;
        if (Kel_ListObjLength(interp, listVarPtr->value.objPtr, &listLen) != KEL_OK) {
            FAIL();
        }
        // The loop goes on while at least one list has an unused element. With 5 elements and 2
        // variables, round 2 runs since 5 > 4, and round 3 does not since 5 is not greater than 6.
        if (listLen > iterNum * varListPtr->numVars) {
            continueLoop = 1;
        }
    }

    if (continueLoop) {
        // Assigning the loop variables may run traces, and these may use or move the stack.
        SYNC();
        for (int i = 0; i < numLists; i++) {
            ForeachVarIndices *varListPtr = infoPtr->varLists[i];
            int numVars = varListPtr->numVars;
            for (int j = 0; j < numVars; j++) {
                /* Fetched afresh each time: a variable trace may have changed the list's
                 * internal form. */
                Kel_Obj *listPtr =
                    iPtr->varFramePtr->compiledLocals[infoPtr->firstValueTemp + i].value.objPtr;
                int listLen;
                Kel_Obj **elements;
                // The element array is used only until the next assignment, which may change the
                // list.
                if (Kel_ListObjGetElements(interp, listPtr, &listLen, &elements) != KEL_OK) {
                    RELOAD();
                    FAIL();
                }
                long valIndex = iterNum * numVars + j;
                Kel_Obj *elemPtr;
                bool isNew = false;
                // A list that runs out early fills its remaining variables with empty values. In
                // round 2 of the example above, index 4 is the last element and index 5 gives an
                // empty one.
                if (valIndex < listLen) {
                    elemPtr = elements[valIndex];
                } else {
                    elemPtr = Kel_NewObj();
                    isNew = true;
                }
                if (KelSetIndexedScalar(interp, varListPtr->varIndexes[j], elemPtr, 1) == NULL) {
                    if (isNew) {
                        // The failed assignment left the new object without a holder. Taking and
                        // dropping one reference frees it; an element of the list still has its
                        // owner and needs nothing.
                        Kel_IncrRefCount(elemPtr);
                        Kel_DecrRefCount(elemPtr);
                    }
                    RELOAD();
                    FAIL();
                }
            }
        }
        RELOAD();
    }
    // 1 if the variables were set for another round, 0 if all lists are used up; a conditional
    // jump can then test it.
    PUSH(spares.New(continueLoop));
    NEXT(5);
}

    /* ------------------------------------------------------------ catch */

op_beginCatch4:
    // The first four levels need no allocation and no check. Beyond them the code's maxExceptDepth
    // is the limit, and the heap array is made that large at once, so it does not grow again.
    if (catchTop + 1 >= STATIC_CATCH_STACK_SIZE) {
        if (catchTop + 1 >= codePtr->maxExceptDepth) {
            Kel_Panic("KelExecuteByteCode: catch nesting deeper than the code's maxExceptDepth");
        }
        if (catchHeapPtr == NULL) {
            catchHeapPtr =
                (int *)Kel_Alloc((unsigned int)(codePtr->maxExceptDepth * sizeof(int)));
            // The levels entered so far must move along, because from here on CATCH_STACK reads
            // only the heap array.
            memcpy(catchHeapPtr, catchStorage, sizeof(catchStorage));
        }
    }
    // The depth is kept as an index, not as a pointer, since the stack array may move before the
    // catch is used.
    CATCH_STACK()[++catchTop] = STACK_TOP_INDEX();
    // The four operand bytes are only skipped: the range that applies is found from pc when
    // something is caught.
    NEXT(5);

op_endCatch:
    // Closes the level that op_beginCatch4 opened, on the normal way and after a caught exception
    // alike. The caught code is forgotten here, so op_pushReturnCode has to come before this
    // instruction.
    catchTop--;
    result = KEL_OK;
    NEXT(1);

op_pushResult:
    PUSH(Kel_GetObjResult(interp));
    NEXT(1);

op_pushReturnCode:
    // After a caught exception result still holds its completion code; if the body ended normally
    // it is KEL_OK.
    PUSH(spares.New(result));
    NEXT(1);

checkForCatch:
    // The flag lets the error be logged once with the command where it arose, and keeps the jumps
    // to this label that follow from adding the same entry again.
    if (result == KEL_ERROR && !(iPtr->flags & ERR_ALREADY_LOGGED)) {
        int numChars;
        const char *cmd = GetCommandSourceForPc(pc, codePtr, &numChars);
        if (cmd != NULL) {
            // Logging calls out of the engine, so the stack is published before and reloaded after
            // it.
            SYNC();
            Kel_LogCommandInfo(interp, codePtr->source, cmd, numChars);
            RELOAD();
            iPtr->flags |= ERR_ALREADY_LOGGED;
        }
    }
    // Besides errors, other completion codes come here, such as a return inside a catch. If no
    // catch surrounds pc, the code goes to the caller.
    rangePtr = FindExceptionRangeForPc(pc, 1, codePtr);
    if (rangePtr == NULL) {
        goto abnormalReturn;
    }

processCatch:
    // A range without an open level has no recorded depth to unwind to, and reading it would go
    // before the start of the array.
    if (catchTop < 0) {
        Kel_Panic("KelExecuteByteCode: catch range entered without its catch level");
    }
    // Drops what the interrupted commands had pushed since the catch began. If the level recorded
    // index 5 and the top is 8, three values are released.
    while (STACK_TOP_INDEX() > CATCH_STACK()[catchTop]) {
        POP_RELEASE();
    }
    // The completion code and the interpreter's result are left as they are, so that the
    // instructions at the target can push them. The level stays open until op_endCatch.
    pc = codePtr->codeStart + rangePtr->catchOffset;
    DISPATCH();

abnormalReturn:
    // Values can be left over after an uncaught error or a return, and also after "done". They are
    // released down to the entry mark.
    while (STACK_TOP_INDEX() > initStackTop) {
        POP_RELEASE();
    }
    // Written even if nothing was popped, because stackTop may still hold the value of the last
    // SYNC.
    eePtr->stackTop = initStackTop;
    if (catchHeapPtr != NULL) {
        Kel_Free((char *)catchHeapPtr);
    }
    return result;

#undef CATCH_STACK
#undef POP_CONDITION
#undef SYNC
#undef RELOAD
#undef STACK_TOP_INDEX
#undef PUSH
#undef POP_RELEASE
#undef REPLACE_TOP
#undef DISPATCH
#undef NEXT
#undef FAIL
}

} // namespace

// Entry point for running a compiled code; the return value is the completion code, and the value
// itself is the interpreter's result. A change of kelTraceExec during the run affects instruction
// tracing only from the next execution on, while the invocation lines follow it at once.
extern "C" int KelExecuteByteCode(Kel_Interp *interp, ByteCode *codePtr)
{
    /* The instruction trace is chosen once, as the execution starts. */
    if (kelTraceExec == 3) {
        return ExecuteByteCode<true>(interp, codePtr);
    }
    return ExecuteByteCode<false>(interp, codePtr);
}

// For callers that do not want the instruction trace even at level 3. The invocation lines of
// level 2 and above are still printed, since both engines test for them.
extern "C" int KelExecuteUntracedByteCode(Kel_Interp *interp, ByteCode *codePtr)
{
    return ExecuteByteCode<false>(interp, codePtr);
}
