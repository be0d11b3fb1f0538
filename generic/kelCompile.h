/* The compiled form of scripts and expressions: instruction set and operand encoding, the
 * ByteCode block, exception ranges, aux data, the compile environment and the compiler calls. */
#ifndef KEL_COMPILE_H
#define KEL_COMPILE_H

#include "kelInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- debug tracing */

/* Compile tracing level, linked to the script variable kel_traceCompile. */
extern int kelTraceCompile;

/* ---------------------------------------------------------------- instruction set */

/* pops the result of the code into the interpreter's result and ends execution */
#define INST_DONE 0
/* u1 literal index: pushes the literal */
#define INST_PUSH1 1
/* u4 literal index: pushes the literal */
#define INST_PUSH4 2
/* pops and releases the top */
#define INST_POP 3
/* pushes an unshared duplicate of the top */
#define INST_DUP 4
/* u1 count n: pops n values, pushes one new string object with their string forms joined
 * without separator */
#define INST_CONCAT1 5
/* u1 word count n: invokes the command whose n words are the top n values (first word deepest);
 * pops them, pushes the command's result */
#define INST_INVOKE_STK1 6
/* u4 word count: as "invokeStk1" */
#define INST_INVOKE_STK4 7
/* pops a script, evaluates it, pushes the result */
#define INST_EVAL_STK 8
/* pops an expression, evaluates it, pushes the value */
#define INST_EXPR_STK 9

/* u1 local index: pushes the value of a compiled local scalar */
#define INST_LOAD_SCALAR1 10
/* u4 local index: as above */
#define INST_LOAD_SCALAR4 11
/* pops a variable name, pushes its value */
#define INST_LOAD_SCALAR_STK 12
/* u1 local index: pops an element name, pushes that element of a compiled local array */
#define INST_LOAD_ARRAY1 13
/* u4 local index: as above */
#define INST_LOAD_ARRAY4 14
/* pops element name and array name, pushes the element's value */
#define INST_LOAD_ARRAY_STK 15
/* pops a name that may denote an array element (array name, open parenthesis, element name,
 * close parenthesis), pushes its value */
#define INST_LOAD_STK 16

/* u1 local index: pops a value, stores it in a compiled local scalar, pushes the stored value */
#define INST_STORE_SCALAR1 17
/* u4 local index: as above */
#define INST_STORE_SCALAR4 18
/* pops value and name, stores, pushes the stored value */
#define INST_STORE_SCALAR_STK 19
/* u1 local index: pops value and element name, stores into a compiled local array, pushes the
 * stored value */
#define INST_STORE_ARRAY1 20
/* u4 local index: as above */
#define INST_STORE_ARRAY4 21
/* pops value, element name and array name, stores, pushes the stored value */
#define INST_STORE_ARRAY_STK 22
/* pops value and a name that may denote an element, stores, pushes the stored value */
#define INST_STORE_STK 23

/* u1 local index: pops an increment, adds it to a compiled local scalar, pushes the new value */
#define INST_INCR_SCALAR1 24
/* pops increment and name, increments, pushes the new value */
#define INST_INCR_SCALAR_STK 25
/* u1 local index: pops increment and element name, increments an element of a compiled local
 * array */
#define INST_INCR_ARRAY1 26
/* pops increment, element name and array name, increments */
#define INST_INCR_ARRAY_STK 27
/* pops increment and a name that may denote an element, increments */
#define INST_INCR_STK 28
/* u1 local index, s1 amount: adds the amount to a compiled local scalar, pushes the new value */
#define INST_INCR_SCALAR1_IMM 29
/* s1 amount: pops a name, adds the amount */
#define INST_INCR_SCALAR_STK_IMM 30
/* u1 local index, s1 amount: pops an element name, adds the amount to that element */
#define INST_INCR_ARRAY1_IMM 31
/* s1 amount: pops element name and array name, adds the amount */
#define INST_INCR_ARRAY_STK_IMM 32
/* s1 amount: pops a name that may denote an element, adds the amount */
#define INST_INCR_STK_IMM 33

/* s1 offset: continues at the instruction offset bytes away */
#define INST_JUMP1 34
/* s4 offset: as above */
#define INST_JUMP4 35
/* s1 offset: pops a condition; jumps when it is true */
#define INST_JUMP_TRUE1 36
/* s4 offset: as above */
#define INST_JUMP_TRUE4 37
/* s1 offset: pops a condition; jumps when it is false */
#define INST_JUMP_FALSE1 38
/* s4 offset: as above */
#define INST_JUMP_FALSE4 39

/* pops two values, pushes 1 when either is true, else 0 */
#define INST_LOR 40
/* pops two values, pushes 1 when both are true, else 0 */
#define INST_LAND 41
/* integer operator, bitwise or */
#define INST_BITOR 42
/* integer operator, bitwise exclusive or */
#define INST_BITXOR 43
/* integer operator, bitwise and */
#define INST_BITAND 44
/* comparison == */
#define INST_EQ 45
/* comparison != */
#define INST_NEQ 46
/* comparison < */
#define INST_LT 47
/* comparison > */
#define INST_GT 48
/* comparison <= */
#define INST_LE 49
/* comparison >= */
#define INST_GE 50
/* integer operator << */
#define INST_LSHIFT 51
/* integer operator >> */
#define INST_RSHIFT 52
/* arithmetic + */
#define INST_ADD 53
/* arithmetic - */
#define INST_SUB 54
/* arithmetic * */
#define INST_MULT 55
/* arithmetic / */
#define INST_DIV 56
/* integer operator % */
#define INST_MOD 57
/* unary + */
#define INST_UPLUS 58
/* unary - */
#define INST_UMINUS 59
/* unary ~ */
#define INST_BITNOT 60
/* unary ! */
#define INST_LNOT 61
/* u1 built-in function index: calls a built-in math function on its arguments on the stack */
#define INST_CALL_BUILTIN_FUNC1 62
/* u1 count n: calls the math function named by the value n deep, with the n-1 values above it
 * as arguments */
#define INST_CALL_FUNC1 63
/* converts the top value to a number when it looks like one */
#define INST_TRY_CVT_TO_NUMERIC 64

/* raises a break */
#define INST_BREAK 65
/* raises a continue */
#define INST_CONTINUE 66

/* u4 aux data index: sets a foreach loop's iteration counter to -1 */
#define INST_FOREACH_START4 67
/* u4 aux data index: advances a foreach loop; pushes 1 when an iteration follows, else 0 */
#define INST_FOREACH_STEP4 68

/* u4 exception range index: records the current stack level for the catch range */
#define INST_BEGIN_CATCH4 69
/* drops the innermost recorded catch level */
#define INST_END_CATCH 70
/* pushes the interpreter's result object */
#define INST_PUSH_RESULT 71
/* pushes the current completion code as an integer */
#define INST_PUSH_RETURN_CODE 72

#define LAST_INST_OPCODE 72

/* Operand kinds of the instruction table. */
typedef enum InstOperandType {
    OPERAND_NONE = 0,
    OPERAND_INT1 = 1,  /* signed one byte */
    OPERAND_INT4 = 2,  /* signed four bytes, most significant first */
    OPERAND_UINT1 = 3, /* unsigned one byte */
    OPERAND_UINT4 = 4  /* unsigned four bytes, most significant first */
} InstOperandType;

#define MAX_INSTRUCTION_OPERANDS 2

/* One row of the instruction table: name, total size, operand count and kinds. */
typedef struct InstructionInfo {
    const char *name;
    int numBytes;
    int numOperands;
    InstOperandType opTypes[MAX_INSTRUCTION_OPERANDS];
} InstructionInfo;

/* 73 rows indexed by opcode, then a row of zeros. */
extern InstructionInfo instructionTable[];
InstructionInfo *KelGetInstructionTable(void);

/* Operand access: four-byte operands are big-endian whatever the host's byte order. */
static inline int KelGetInt1AtPtr(const unsigned char *p) { return (int)(signed char)p[0]; }
static inline unsigned int KelGetUInt1AtPtr(const unsigned char *p) { return p[0]; }
static inline unsigned int KelGetUInt4AtPtr(const unsigned char *p)
{
    return ((unsigned int)p[0] << 24) | ((unsigned int)p[1] << 16) | ((unsigned int)p[2] << 8) |
           (unsigned int)p[3];
}
static inline int KelGetInt4AtPtr(const unsigned char *p)
{
    return (int)(int32_t)KelGetUInt4AtPtr(p);
}
static inline void KelStoreInt1AtPtr(int value, unsigned char *p)
{
    p[0] = (unsigned char)(value & 0xff);
}
static inline void KelStoreInt4AtPtr(int value, unsigned char *p)
{
    uint32_t u = (uint32_t)value;
    p[0] = (unsigned char)(u >> 24);
    p[1] = (unsigned char)(u >> 16);
    p[2] = (unsigned char)(u >> 8);
    p[3] = (unsigned char)u;
}

/* ---------------------------------------------------------------- exception ranges and aux data */

typedef enum ExceptionRangeType {
    LOOP_EXCEPTION_RANGE = 0,
    CATCH_EXCEPTION_RANGE = 1
} ExceptionRangeType;

/* The code of one compiled loop or catch; offsets are -1 until the command compiler fills them. */
typedef struct ExceptionRange {
    int32_t type;
    int32_t nestingLevel;
    int32_t codeOffset;
    int32_t numCodeBytes;
    int32_t breakOffset;
    int32_t continueOffset;
    int32_t catchOffset;
} ExceptionRange;

typedef ClientData(AuxDataDupProc)(ClientData clientData);
typedef void(AuxDataFreeProc)(ClientData clientData);

/* A kind of auxiliary data item, registered process-wide by name. */
typedef struct AuxDataType {
    const char *name;
    AuxDataDupProc *dupProc;
    AuxDataFreeProc *freeProc;
} AuxDataType;

typedef struct AuxData {
    AuxDataType *type;
    ClientData clientData;
} AuxData;

/* The compiled-local indices of the loop variables of one value list of a foreach. */
typedef struct ForeachVarIndices {
    int numVars;
    int varIndexes[1]; /* numVars entries */
} ForeachVarIndices;

/* The aux data of one compiled foreach. */
typedef struct ForeachInfo {
    int numLists;
    int firstValueTemp;
    int loopCounterTemp;
    ForeachVarIndices *varLists[1]; /* numLists entries */
} ForeachInfo;

extern AuxDataType kelForeachInfoType;

void KelRegisterAuxDataType(AuxDataType *typePtr);
AuxDataType *KelGetAuxDataType(const char *typeName);
void KelInitAuxDataTypeTable(void);
void KelFinalizeAuxDataTypeTable(void);

/* ---------------------------------------------------------------- the ByteCode block */

/* ByteCode flags: built outside the compiler; its literals are plain object references. */
#define KEL_BYTECODE_PRECOMPILED 0x0001

/* One allocation: this header, then the code, the literal pointers, the exception ranges, the
 * aux data items and the four command-location streams, each array on an 8-byte boundary. */
typedef struct ByteCode {
    KelHandle interpHandle;
    int compileEpoch;
    Namespace *nsPtr;
    int nsEpoch;
    int refCount;
    unsigned int flags;
    const char *source;
    Proc *procPtr;
    int numCommands;
    int numSrcBytes;
    int numCodeBytes;
    int numLiterals;
    int numExceptRanges;
    int numAuxDataItems;
    int numCmdLocBytes;
    int maxExceptDepth;
    int maxStackDepth;
    unsigned char *codeStart;
    Kel_Obj **literals;
    ExceptionRange *exceptRanges;
    AuxData *auxData;
    unsigned char *codeDeltaStart;
    unsigned char *codeLengthStart;
    unsigned char *srcDeltaStart;
    unsigned char *srcLengthStart;
} ByteCode;

extern Kel_ObjType kelByteCodeType;

void KelCleanupByteCode(ByteCode *codePtr);

/* The innermost exception range around the instruction at pc (only catch ranges when catchOnly),
 * or NULL. */
ExceptionRange *FindExceptionRangeForPc(const unsigned char *pc, int catchOnly,
                                        ByteCode *codePtr);
/* The source text of the innermost command whose code contains pc, and its length, or NULL. */
const char *GetCommandSourceForPc(const unsigned char *pc, ByteCode *codePtr, int *lengthPtr);

/* ---------------------------------------------------------------- the compile environment */

/* One command of the command-location map, offsets from the code start and from the source. */
typedef struct CmdLocation {
    int codeOffset;
    int numCodeBytes;
    int srcOffset;
    int numSrcBytes;
} CmdLocation;

#define COMPILEENV_INIT_CODE_BYTES 250
#define COMPILEENV_INIT_NUM_OBJECTS 60
#define COMPILEENV_INIT_EXCEPT_RANGES 5
#define COMPILEENV_INIT_CMD_MAP_SIZE 40
#define COMPILEENV_INIT_AUX_DATA_SIZE 5

typedef struct CompileEnv {
    Kel_Interp *interp;
    const char *source;
    int numSrcBytes;
    Proc *procPtr;
    int numCommands;
    int exceptDepth;
    int maxExceptDepth;
    int maxStackDepth;
    LiteralTable localLitTable;
    int exprIsJustVarRef;
    int exprIsComparison;
    unsigned char *codeStart;
    unsigned char *codeNext;
    unsigned char *codeEnd;
    int codeMalloced;
    LiteralEntry *literals;
    int numLiterals;
    int literalsEnd;
    int literalsMalloced;
    ExceptionRange *exceptRanges;
    int numExceptRanges;
    int exceptRangesEnd;
    int exceptRangesMalloced;
    CmdLocation *cmdMap;
    int cmdMapEnd;
    int cmdMapMalloced;
    AuxData *auxData;
    int numAuxDataItems;
    int auxDataEnd;
    int auxDataMalloced;
    unsigned char staticCodeSpace[COMPILEENV_INIT_CODE_BYTES];
    LiteralEntry staticLiteralSpace[COMPILEENV_INIT_NUM_OBJECTS];
    ExceptionRange staticExceptArraySpace[COMPILEENV_INIT_EXCEPT_RANGES];
    CmdLocation staticCmdMapSpace[COMPILEENV_INIT_CMD_MAP_SIZE];
    AuxData staticAuxDataArraySpace[COMPILEENV_INIT_AUX_DATA_SIZE];
} CompileEnv;

/* Forward jumps and their later fix-up. */
typedef enum KelJumpType {
    KEL_UNCONDITIONAL_JUMP = 0,
    KEL_TRUE_JUMP = 1,
    KEL_FALSE_JUMP = 2
} KelJumpType;

typedef struct JumpFixup {
    KelJumpType jumpType;
    int codeOffset;
    int cmdIndex;
    int exceptIndex;
} JumpFixup;

#define JUMPFIXUP_INIT_ENTRIES 10

typedef struct JumpFixupArray {
    JumpFixup *fixup;
    int next;
    int end;
    int fixupMalloced;
    JumpFixup staticFixupSpace[JUMPFIXUP_INIT_ENTRIES];
} JumpFixupArray;

/* Called after a successful compilation, before the ByteCode is built. */
typedef int(KelSetByteCodeHookProc)(Kel_Interp *interp, CompileEnv *envPtr,
                                    ClientData clientData);

void KelInitCompileEnv(Kel_Interp *interp, CompileEnv *envPtr, const char *string,
                       int numBytes);
void KelFreeCompileEnv(CompileEnv *envPtr);
int KelSetByteCodeFromAny(Kel_Interp *interp, Kel_Obj *objPtr, KelSetByteCodeHookProc *hookProc,
                          ClientData clientData);
int KelCompileScript(Kel_Interp *interp, const char *script, int numBytes, int nested,
                     CompileEnv *envPtr);
int KelCompileTokens(Kel_Interp *interp, Kel_Token *tokenPtr, int count, CompileEnv *envPtr);
int KelCompileCmdWord(Kel_Interp *interp, Kel_Token *tokenPtr, int count, CompileEnv *envPtr);
int KelCompileExprWords(Kel_Interp *interp, Kel_Token *tokenPtr, int numWords,
                        CompileEnv *envPtr);
int KelCompileExpr(Kel_Interp *interp, const char *script, int numBytes, CompileEnv *envPtr);

/* One row of the expression operators: text, operand count (0 when it needs code of its own)
 * and instruction; 21 rows and a row without text. */
typedef struct OperatorDesc {
    const char *name;
    int numOperands;
    unsigned char instruction;
} OperatorDesc;

extern OperatorDesc operatorTable[];
void KelFinalizeCompilation(void);

void KelExpandCodeArray(CompileEnv *envPtr);
void EnterCmdStartData(CompileEnv *envPtr, int cmdIndex, int srcOffset, int codeOffset);
void EnterCmdExtentData(CompileEnv *envPtr, int cmdIndex, int numSrcBytes, int numCodeBytes);
int KelCreateExceptRange(ExceptionRangeType type, CompileEnv *envPtr);
int KelCreateAuxData(ClientData clientData, AuxDataType *typePtr, CompileEnv *envPtr);

void KelInitJumpFixupArray(JumpFixupArray *fixupArrayPtr);
void KelExpandJumpFixupArray(JumpFixupArray *fixupArrayPtr);
void KelFreeJumpFixupArray(JumpFixupArray *fixupArrayPtr);
void KelEmitForwardJump(CompileEnv *envPtr, KelJumpType jumpType, JumpFixup *jumpFixupPtr);
int KelFixupForwardJump(CompileEnv *envPtr, JumpFixup *jumpFixupPtr, int jumpDist,
                        int distThreshold);

int KelFindCompiledLocal(const char *name, int nameBytes, int create, int flags, Proc *procPtr);
void KelInitCompiledLocals(Kel_Interp *interp, CallFrame *framePtr, Namespace *nsPtr);

/* Sets up one local of a frame from its compiled record, linked to the variable its resolver
 * information fetches, if any. */
static inline void KelInitCompiledLocal(Kel_Interp *interp, Var *varPtr, CompiledLocal *localPtr)
{
    Var *resolvedVarPtr = NULL;
    if (localPtr->resolveInfo != NULL && localPtr->resolveInfo->fetchProc != NULL) {
        resolvedVarPtr = (Var *)localPtr->resolveInfo->fetchProc(interp, localPtr->resolveInfo);
    }
    if (resolvedVarPtr != NULL) {
        varPtr->value.linkPtr = resolvedVarPtr;
        varPtr->flags = VAR_LINK;
        resolvedVarPtr->refCount++;
    } else {
        varPtr->value.objPtr = NULL;
        varPtr->flags = localPtr->flags | VAR_UNDEFINED;
    }
    varPtr->name = localPtr->name;
    varPtr->nsPtr = NULL;
    varPtr->hPtr = NULL;
    varPtr->refCount = 0;
    varPtr->tracePtr = NULL;
    varPtr->searchPtr = NULL;
}

/* Runs compiled code that is current and stores in *sourceLengthPtr how many bytes of its
 * text the run covers; untraced when the caller knows kel_traceExec is 0. */
static inline int KelRunCurrentCode(Interp *iPtr, ByteCode *codePtr, int *sourceLengthPtr,
                                    bool untraced = false)
{
    *sourceLengthPtr = codePtr->numSrcBytes;
    if (codePtr->numSrcBytes == 0 && !(codePtr->flags & KEL_BYTECODE_PRECOMPILED)) {
        return KEL_OK;
    }
    codePtr->refCount++;
    int code = untraced ? KelExecuteUntracedByteCode((Kel_Interp *)iPtr, codePtr)
                        : KelExecuteByteCode((Kel_Interp *)iPtr, codePtr);
    codePtr->refCount--;
    if (codePtr->refCount <= 0) {
        /* The value dropped its cached code while the code ran. */
        KelCleanupByteCode(codePtr);
    }
    return code;
}

/* The end of a script value's run (code is its completion after asynchronous handlers):
 * top-level codes, the errorInfo line of the script, termOffset. */
int KelFinishScriptRun(Interp *iPtr, Kel_Obj *objPtr, int code, int evalFlags, int sourceLength);
void KelInitByteCodeObj(Kel_Obj *objPtr, CompileEnv *envPtr);

int KelPrintInstruction(ByteCode *codePtr, const unsigned char *pc);
void KelPrintObject(FILE *outFile, Kel_Obj *objPtr, int maxChars);
void KelPrintSource(FILE *outFile, const char *string, int maxChars);

/* ---------------------------------------------------------------- emitting instructions */

static inline void KelEmitInst(unsigned char op, CompileEnv *envPtr)
{
    if (envPtr->codeNext == envPtr->codeEnd) {
        KelExpandCodeArray(envPtr);
    }
    *envPtr->codeNext++ = op;
}

static inline void KelEmitByte(unsigned char byte, CompileEnv *envPtr)
{
    KelEmitInst(byte, envPtr);
}

static inline void KelEmitInstInt1(unsigned char op, int operand, CompileEnv *envPtr)
{
    while (envPtr->codeNext + 2 > envPtr->codeEnd) {
        KelExpandCodeArray(envPtr);
    }
    envPtr->codeNext[0] = op;
    KelStoreInt1AtPtr(operand, envPtr->codeNext + 1);
    envPtr->codeNext += 2;
}

static inline void KelEmitInstInt4(unsigned char op, int operand, CompileEnv *envPtr)
{
    while (envPtr->codeNext + 5 > envPtr->codeEnd) {
        KelExpandCodeArray(envPtr);
    }
    envPtr->codeNext[0] = op;
    KelStoreInt4AtPtr(operand, envPtr->codeNext + 1);
    envPtr->codeNext += 5;
}

static inline void KelEmitInstUInt1(unsigned char op, unsigned int operand, CompileEnv *envPtr)
{
    KelEmitInstInt1(op, (int)operand, envPtr);
}

static inline void KelEmitInstUInt4(unsigned char op, unsigned int operand, CompileEnv *envPtr)
{
    KelEmitInstInt4(op, (int)operand, envPtr);
}

/* An instruction with a one-byte and a signed one-byte operand ("incrScalar1Imm" and kin). */
static inline void KelEmitInstUInt1Int1(unsigned char op, unsigned int operand1, int operand2,
                                        CompileEnv *envPtr)
{
    while (envPtr->codeNext + 3 > envPtr->codeEnd) {
        KelExpandCodeArray(envPtr);
    }
    envPtr->codeNext[0] = op;
    KelStoreInt1AtPtr((int)operand1, envPtr->codeNext + 1);
    KelStoreInt1AtPtr(operand2, envPtr->codeNext + 2);
    envPtr->codeNext += 3;
}

/* Pushes literal objIndex with "push1" up to 255, else "push4". */
static inline void KelEmitPush(int objIndex, CompileEnv *envPtr)
{
    if (objIndex <= 255) {
        KelEmitInstUInt1(INST_PUSH1, (unsigned int)objIndex, envPtr);
    } else {
        KelEmitInstUInt4(INST_PUSH4, (unsigned int)objIndex, envPtr);
    }
}

/* Emits the one-byte form of op for an operand up to 255, else the four-byte form op4. */
static inline void KelEmitInstIndex(unsigned char op1, unsigned char op4, int index,
                                    CompileEnv *envPtr)
{
    if (index <= 255) {
        KelEmitInstUInt1(op1, (unsigned int)index, envPtr);
    } else {
        KelEmitInstUInt4(op4, (unsigned int)index, envPtr);
    }
}

static inline int KelCurrCodeOffset(CompileEnv *envPtr)
{
    return (int)(envPtr->codeNext - envPtr->codeStart);
}

/* ---------------------------------------------------------------- literal table */

void KelInitLiteralTable(LiteralTable *tablePtr);
void KelDeleteLiteralTable(Kel_Interp *interp, LiteralTable *tablePtr);
int KelRegisterLiteral(CompileEnv *envPtr, char *bytes, int length, int onHeap);
LiteralEntry *KelLookupLiteralEntry(Kel_Interp *interp, Kel_Obj *objPtr);
int KelAddLiteralObj(CompileEnv *envPtr, Kel_Obj *objPtr, LiteralEntry **litPtrPtr);
void KelHideLiteral(Kel_Interp *interp, CompileEnv *envPtr, int index);
void KelReleaseLiteral(Kel_Interp *interp, Kel_Obj *objPtr);

/* ---------------------------------------------------------------- command compilers */

int KelCompileBreakCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr);
int KelCompileCatchCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr);
int KelCompileContinueCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr);
int KelCompileExprCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr);
int KelCompileForCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr);
int KelCompileForeachCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr);
int KelCompileIfCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr);
int KelCompileIncrCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr);
int KelCompileSetCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr);
int KelCompileWhileCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr);

/* The code by which a compile procedure declines: the command is compiled as an invocation. */
#define KEL_OUT_LINE_COMPILE 5

#ifdef __cplusplus
}
#endif

#endif /* KEL_COMPILE_H */
