/* The expression compiler: walks the token tree of a parsed expression and emits operand
 * pushes, operator instructions, short-circuit jumps and math-function calls. */
#include "kelCompile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

// Turns a parsed expression into stack code by recursion over its tokens. KelCompileExpr prepares
// the operator lookup, parses the text and passes the root token to CompileSubExpr, which emits
// operands before their operator and hands left-nested chains, && and ||, ?: and math functions to
// routines of their own. The stack need of a compiled piece comes back in envPtr->maxStackDepth
// and must be read before the next piece overwrites it. A shared ExprCompileInfo carries findings
// back up, such as whether a final numeric conversion is due. An operand count of 0 in this table
// marks an operator that needs its own treatment.
OperatorDesc operatorTable[] = {
    {"*", 2, INST_MULT},    {"/", 2, INST_DIV},     {"%", 2, INST_MOD},    {"+", 0, 0},
    {"-", 0, 0},            {"<<", 2, INST_LSHIFT}, {">>", 2, INST_RSHIFT}, {"<", 2, INST_LT},
    {">", 2, INST_GT},      {"<=", 2, INST_LE},     {">=", 2, INST_GE},    {"==", 2, INST_EQ},
    {"!=", 2, INST_NEQ},    {"&", 2, INST_BITAND},  {"^", 2, INST_BITXOR}, {"|", 2, INST_BITOR},
    {"&&", 0, 0},           {"||", 0, 0},           {"?", 0, 0},           {"!", 1, INST_LNOT},
    {"~", 1, INST_BITNOT},  {NULL, 0, 0},
};

/* Rows of operatorTable that need particular treatment or tests. */
enum {
    // These numbers are positions in operatorTable and must change along with it. Rows 7 to 12
    // must stay a block holding just the six comparisons, because a range test from OP_LESS to
    // OP_NEQ sets exprIsComparison.
    OP_PLUS = 3,
    OP_MINUS = 4,
    OP_LESS = 7,
    OP_NEQ = 12,
    OP_LAND = 16,
    OP_LOR = 17,
    OP_QUESTY = 18
};

/* The operator hash table: operator text to row, built on first use. */
static Kel_Mutex opMutex;
static Kel_HashTable opHashTable;
// Becomes 1 only after the table is filled. A thread that reads 1 with acquire ordering sees the
// finished table and can search it without the mutex.
static std::atomic<int> opTableInitialized{0};

// State shared by the routines that compile one expression. An operator sets the flags after its
// operands have been compiled, so the outermost operation has the last word.
typedef struct ExprCompileInfo {
    Kel_Interp *interp;
    Kel_Parse *parsePtr;
    // Bounds of the whole expression, used to quote it in a syntax error; nested sub-expressions
    // do not narrow them.
    const char *exprStart;
    const char *exprEnd;
    // Left at 0, it makes the caller emit a numeric conversion of the value. The ?: code restarts
    // it for each branch.
    int hasOperators;
    // Starts at 1 and is cleared by literals, words, commands, operators and function calls, so it
    // survives for an expression such as $x.
    int exprIsJustVarRef;
    int exprIsComparison;
} ExprCompileInfo;

static int CompileSubExpr(Kel_Token *exprTokenPtr, ExprCompileInfo *infoPtr, CompileEnv *envPtr);
static int CompileLandOrLorExpr(Kel_Token *exprTokenPtr, int opIndex, ExprCompileInfo *infoPtr,
                                CompileEnv *envPtr, Kel_Token **endPtrPtr);
static int CompileLandOrLorRest(int opIndex, Kel_Token *tokenPtr, ExprCompileInfo *infoPtr,
                                CompileEnv *envPtr, int *maxDepthPtr);
static int CompileTernaryExpr(Kel_Token *exprTokenPtr, ExprCompileInfo *infoPtr,
                              CompileEnv *envPtr, Kel_Token **endPtrPtr);
static int CompileFunctionCallExpr(Kel_Token *exprTokenPtr, const char *funcName,
                                   ExprCompileInfo *infoPtr, CompileEnv *envPtr,
                                   Kel_Token **endPtrPtr);
static void ReportExprSyntaxError(ExprCompileInfo *infoPtr);

// Several threads may compile their first expression at once. The first test avoids the mutex once
// the table exists; the second, made under the mutex, stops a thread that had to wait from filling
// the table again.
static void BuildOperatorTable(void)
{
    if (opTableInitialized.load(std::memory_order_acquire)) {
        return;
    }
    Kel_MutexLock(&opMutex);
    if (!opTableInitialized.load(std::memory_order_relaxed)) {
        Kel_InitHashTable(&opHashTable, KEL_STRING_KEYS);
        for (int i = 0; operatorTable[i].name != NULL; i++) {
            int isNew;
            Kel_HashEntry *hPtr = Kel_CreateHashEntry(&opHashTable, operatorTable[i].name, &isNew);
            if (isNew) {
                // The row number itself is stored as the value, so the entries own no memory that
                // would need freeing.
                Kel_SetHashValue(hPtr, (ClientData)(intptr_t)i);
            }
        }
        opTableInitialized.store(1, std::memory_order_release);
    }
    Kel_MutexUnlock(&opMutex);
}

// Resetting the flag lets a later KelCompileExpr build the table again. Lookups do not take the
// mutex, so no expression may be in the middle of compilation while this runs.
void KelFinalizeCompilation(void)
{
    Kel_MutexLock(&opMutex);
    if (opTableInitialized.load(std::memory_order_relaxed)) {
        Kel_DeleteHashTable(&opHashTable);
        opTableInitialized.store(0, std::memory_order_release);
    }
    Kel_MutexUnlock(&opMutex);
}

// Emits code that leaves the value of the expression on the stack. A negative numBytes means that
// script is NUL-terminated. On failure maxStackDepth is set to 0, but code already emitted is not
// withdrawn here.
int KelCompileExpr(Kel_Interp *interp, const char *script, int numBytes, CompileEnv *envPtr)
{
    if (numBytes < 0) {
        numBytes = (script != NULL) ? (int)strlen(script) : 0;
    }
    if (script == NULL) {
        script = "";
    }
    BuildOperatorTable();

    Kel_Parse parse;
    ExprCompileInfo info;
    info.interp = interp;
    info.parsePtr = &parse;
    info.exprStart = script;
    info.exprEnd = script + numBytes;
    info.hasOperators = 0;
    info.exprIsJustVarRef = 1;
    info.exprIsComparison = 0;

    int maxDepth = 0;
    int code = Kel_ParseExpr(interp, script, numBytes, &parse);
    if (code == KEL_OK) {
        code = CompileSubExpr(parse.tokenPtr, &info, envPtr);
        if (code == KEL_OK) {
            // A lone operand such as $x has met no operator instruction, so a conversion to a
            // number is tried on it. For $x+1 the flag is 1 and nothing is added.
            if (!info.hasOperators) {
                KelEmitInst(INST_TRY_CVT_TO_NUMERIC, envPtr);
            }
            maxDepth = envPtr->maxStackDepth;
        }
        Kel_FreeParse(&parse);
    }

    envPtr->maxStackDepth = maxDepth;
    envPtr->exprIsJustVarRef = info.exprIsJustVarRef;
    envPtr->exprIsComparison = info.exprIsComparison;
    return code;
}

/* The sub-expression token just after the one at tokenPtr and all its components. */
static Kel_Token *NextToken(Kel_Token *tokenPtr) { return tokenPtr + tokenPtr->numComponents + 1; }

/* The row of the operator of a sub-expression that is a binary operation compiled as its first
 * operand followed by code that does not depend on it (one instruction after the second
 * operand, or the short-circuit code of && and ||), or -1 for any other sub-expression. */
static int PlainBinaryOperator(Kel_Token *exprTokenPtr)
{
    Kel_Token *opPtr = exprTokenPtr + 1;
    // No operator in the table is longer than two bytes, so a longer token is a function name. The
    // limit also guarantees that name has room for the text and its NUL.
    if (opPtr->type != KEL_TOKEN_OPERATOR || opPtr->size > 2) {
        return -1;
    }
    char name[3];
    memcpy(name, opPtr->start, (size_t)opPtr->size);
    name[opPtr->size] = '\0';
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&opHashTable, name);
    if (hPtr == NULL) {
        return -1;
    }
    int opIndex = (int)(intptr_t)Kel_GetHashValue(hPtr);
    if (operatorTable[opIndex].numOperands == 2 || opIndex == OP_LAND || opIndex == OP_LOR) {
        return opIndex;
    }
    // Plus and minus take one or two operands. If the first operand ends where the whole
    // sub-expression ends, the sign is unary: -a yields -1 here, a-b yields the row of the minus.
    if ((opIndex == OP_PLUS || opIndex == OP_MINUS) &&
        NextToken(exprTokenPtr + 2) != NextToken(exprTokenPtr)) {
        return opIndex;
    }
    return -1;
}

/* A binary operation whose left operand is one too, and so on down: such chains (a+b+c...)
 * nest one level per operator, so they are compiled walking down the left operands with a
 * stack of their own, leftmost operand first, then each right operand and its instruction. */
static int CompileBinaryChain(Kel_Token *exprTokenPtr, ExprCompileInfo *infoPtr,
                              CompileEnv *envPtr)
{
    std::vector<Kel_Token *> chain;
    Kel_Token *tokenPtr = exprTokenPtr;
    // For a+b+c the chain receives the whole sum and then a+b, and the walk stops at a. The loop
    // further down takes the entries from the back, giving a, b, INST_ADD, c, INST_ADD.
    while (PlainBinaryOperator(tokenPtr) >= 0) {
        chain.push_back(tokenPtr);
        // Steps over the sub-expression token and its operator token to the left operand.
        tokenPtr += 2;
    }
    // The walk ended on something other than a plain binary operation, so this call cannot return
    // to the chain code with the same token.
    int code = CompileSubExpr(tokenPtr, infoPtr, envPtr);
    int maxDepth = envPtr->maxStackDepth;
    for (size_t i = chain.size(); code == KEL_OK && i-- > 0;) {
        Kel_Token *operationPtr = chain[i];
        int opIndex = PlainBinaryOperator(operationPtr);
        Kel_Token *rightPtr = NextToken(operationPtr + 2);
        if (opIndex == OP_LAND || opIndex == OP_LOR) {
            code = CompileLandOrLorRest(opIndex, rightPtr, infoPtr, envPtr, &maxDepth);
        } else {
            code = CompileSubExpr(rightPtr, infoPtr, envPtr);
            // The left value lies beneath the right operand while that is computed, hence the
            // extra slot. For a+b+c with simple operands the depth goes 1, then max(1+1, 1) = 2,
            // then max(1+1, 2) = 2.
            maxDepth = std::max(envPtr->maxStackDepth + 1, maxDepth);
        }
        if (code != KEL_OK) {
            break;
        }
        // The right operand must end exactly where its operation ends; otherwise the operation has
        // more components than two operands account for.
        if (NextToken(rightPtr) != NextToken(operationPtr)) {
            ReportExprSyntaxError(infoPtr);
            code = KEL_ERROR;
            break;
        }
        if (opIndex == OP_LAND || opIndex == OP_LOR) {
            infoPtr->exprIsComparison = 0;
        } else if (opIndex == OP_PLUS || opIndex == OP_MINUS) {
            KelEmitInst((opIndex == OP_PLUS) ? INST_ADD : INST_SUB, envPtr);
            infoPtr->exprIsComparison = 0;
        } else {
            KelEmitInst(operatorTable[opIndex].instruction, envPtr);
            // The last operator emitted is the outermost one and decides: a+b<c ends with 1,
            // a<b&&c with 0.
            infoPtr->exprIsComparison = (opIndex >= OP_LESS && opIndex <= OP_NEQ);
        }
        infoPtr->hasOperators = 1;
        infoPtr->exprIsJustVarRef = 0;
    }
    envPtr->maxStackDepth = (code == KEL_OK) ? maxDepth : 0;
    return code;
}

// Compiles one sub-expression token with its components into code that leaves a single value.
// Along the way tokenPtr moves past whatever has been used, which the check at the end relies on.
static int CompileSubExpr(Kel_Token *exprTokenPtr, ExprCompileInfo *infoPtr, CompileEnv *envPtr)
{
    Kel_Interp *interp = infoPtr->interp;
    int maxDepth = 0;
    int code = KEL_OK;

    if (exprTokenPtr->type != KEL_TOKEN_SUB_EXPR) {
        Kel_Panic("CompileSubExpr: token type %d not KEL_TOKEN_SUB_EXPR\n", exprTokenPtr->type);
    }
    // Nested operands recurse, so the C stack is checked on each entry and very deep input ends in
    // an ordinary error message.
    if (!KelpCheckStackSpace()) {
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "expression nested too deeply", (char *)NULL);
        envPtr->maxStackDepth = 0;
        return KEL_ERROR;
    }
    // The chain code takes over only when the left operand is a plain binary operation too; a
    // single a+b is handled by the switch below.
    if (PlainBinaryOperator(exprTokenPtr) >= 0 && PlainBinaryOperator(exprTokenPtr + 2) >= 0) {
        return CompileBinaryChain(exprTokenPtr, infoPtr, envPtr);
    }

    Kel_Token *tokenPtr = exprTokenPtr + 1;
    switch (tokenPtr->type) {
    case KEL_TOKEN_WORD:
        code = KelCompileTokens(interp, tokenPtr + 1, tokenPtr->numComponents, envPtr);
        if (code != KEL_OK) {
            goto done;
        }
        maxDepth = envPtr->maxStackDepth;
        tokenPtr = NextToken(tokenPtr);
        infoPtr->exprIsJustVarRef = 0;
        break;

    case KEL_TOKEN_TEXT: {
        int objIndex = KelRegisterLiteral(envPtr, (char *)tokenPtr->start, tokenPtr->size, 0);
        KelEmitPush(objIndex, envPtr);
        maxDepth = 1;
        tokenPtr++;
        infoPtr->exprIsJustVarRef = 0;
        break;
    }

    case KEL_TOKEN_BS: {
        char buffer[KEL_UTF_MAX + 1];
        int length = KelUtfBackslashCounted(tokenPtr->start, tokenPtr->start + tokenPtr->size, NULL,
                                            buffer);
        // The backslash sequence is translated now, so the literal holds its result and not the
        // source text.
        KelEmitPush(KelRegisterLiteral(envPtr, buffer, length, 0), envPtr);
        maxDepth = 1;
        tokenPtr++;
        infoPtr->exprIsJustVarRef = 0;
        break;
    }

    case KEL_TOKEN_COMMAND:
        // The token includes the brackets, which are dropped: for [foo], of size 5, the script
        // starts one byte later and has 3 bytes.
        code = KelCompileScript(interp, tokenPtr->start + 1, tokenPtr->size - 2, 1, envPtr);
        if (code != KEL_OK) {
            goto done;
        }
        maxDepth = envPtr->maxStackDepth;
        tokenPtr++;
        infoPtr->exprIsJustVarRef = 0;
        break;

    case KEL_TOKEN_VARIABLE:
        // exprIsJustVarRef is not touched here, so an expression made of one variable keeps its
        // initial 1.
        code = KelCompileTokens(interp, tokenPtr, 1, envPtr);
        if (code != KEL_OK) {
            goto done;
        }
        maxDepth = envPtr->maxStackDepth;
        tokenPtr = NextToken(tokenPtr);
        break;

    case KEL_TOKEN_SUB_EXPR:
        infoPtr->exprIsComparison = 0;
        code = CompileSubExpr(tokenPtr, infoPtr, envPtr);
        if (code != KEL_OK) {
            goto done;
        }
        maxDepth = envPtr->maxStackDepth;
        tokenPtr = NextToken(tokenPtr);
        break;

    case KEL_TOKEN_OPERATOR: {
        Kel_DString opBuf;
        Kel_DStringInit(&opBuf);
        // The token points into the expression text and has no NUL of its own, while the lookup
        // needs a terminated string. Function names may be of any length, hence the growing
        // buffer.
        Kel_DStringAppend(&opBuf, tokenPtr->start, tokenPtr->size);
        Kel_HashEntry *hPtr = Kel_FindHashEntry(&opHashTable, Kel_DStringValue(&opBuf));
        // Operators and function names share one token type, so a name missing from the operator
        // table is treated as a function. An unknown name is then reported by
        // CompileFunctionCallExpr.
        if (hPtr == NULL) {
            code = CompileFunctionCallExpr(exprTokenPtr, Kel_DStringValue(&opBuf), infoPtr, envPtr,
                                           &tokenPtr);
            Kel_DStringFree(&opBuf);
            if (code != KEL_OK) {
                goto done;
            }
            maxDepth = envPtr->maxStackDepth;
            infoPtr->exprIsJustVarRef = 0;
            infoPtr->exprIsComparison = 0;
            break;
        }
        Kel_DStringFree(&opBuf);

        int opIndex = (int)(intptr_t)Kel_GetHashValue(hPtr);
        OperatorDesc *opDescPtr = &operatorTable[opIndex];

        // Operators with a fixed operand count and a single instruction. A binary one arrives here
        // only when its left operand is not itself a plain binary operation.
        if (opDescPtr->numOperands > 0) {
            tokenPtr++;
            code = CompileSubExpr(tokenPtr, infoPtr, envPtr);
            if (code != KEL_OK) {
                goto done;
            }
            maxDepth = envPtr->maxStackDepth;
            tokenPtr = NextToken(tokenPtr);
            if (opDescPtr->numOperands == 2) {
                code = CompileSubExpr(tokenPtr, infoPtr, envPtr);
                if (code != KEL_OK) {
                    goto done;
                }
                maxDepth = std::max(envPtr->maxStackDepth + 1, maxDepth);
                tokenPtr = NextToken(tokenPtr);
            }
            KelEmitInst(opDescPtr->instruction, envPtr);
            infoPtr->hasOperators = 1;
            infoPtr->exprIsJustVarRef = 0;
            infoPtr->exprIsComparison = (opIndex >= OP_LESS && opIndex <= OP_NEQ);
            break;
        }

        switch (opIndex) {
        case OP_PLUS:
        case OP_MINUS: {
            tokenPtr++;
            code = CompileSubExpr(tokenPtr, infoPtr, envPtr);
            if (code != KEL_OK) {
                goto done;
            }
            maxDepth = envPtr->maxStackDepth;
            tokenPtr = NextToken(tokenPtr);

            Kel_Token *afterSubexprPtr = NextToken(exprTokenPtr);
            // There is no second operand, so the sign is unary. Its instruction replaces the value
            // on top of the stack, and the depth stays that of the operand.
            if (tokenPtr == afterSubexprPtr) {
                KelEmitInst((opIndex == OP_PLUS) ? INST_UPLUS : INST_UMINUS, envPtr);
                break;
            }
            code = CompileSubExpr(tokenPtr, infoPtr, envPtr);
            if (code != KEL_OK) {
                goto done;
            }
            maxDepth = std::max(envPtr->maxStackDepth + 1, maxDepth);
            tokenPtr = NextToken(tokenPtr);
            KelEmitInst((opIndex == OP_PLUS) ? INST_ADD : INST_SUB, envPtr);
            break;
        }

        case OP_LAND:
        case OP_LOR:
            code = CompileLandOrLorExpr(exprTokenPtr, opIndex, infoPtr, envPtr, &tokenPtr);
            if (code != KEL_OK) {
                goto done;
            }
            maxDepth = envPtr->maxStackDepth;
            break;

        case OP_QUESTY:
            code = CompileTernaryExpr(exprTokenPtr, infoPtr, envPtr, &tokenPtr);
            if (code != KEL_OK) {
                goto done;
            }
            maxDepth = envPtr->maxStackDepth;
            break;

        default:
            Kel_Panic("CompileSubExpr: unexpected operator %d requiring special treatment\n",
                      opIndex);
        }

        // Shared by the operators of the inner switch. After ?: the flag may have been left at 0
        // by the last branch, but each branch has had its own conversion, so setting it to 1
        // prevents a second one.
        infoPtr->hasOperators = 1;
        infoPtr->exprIsJustVarRef = 0;
        infoPtr->exprIsComparison = 0;
        break;
    }

    default:
        Kel_Panic("CompileSubExpr: unexpected token type %d\n", tokenPtr->type);
    }

    /* The components used must end exactly where this sub-expression's components end. */
    if (tokenPtr != NextToken(exprTokenPtr)) {
        ReportExprSyntaxError(infoPtr);
        code = KEL_ERROR;
    }

done:
    envPtr->maxStackDepth = maxDepth;
    return code;
}

// Patches a jump that has to fit the short form, whose signed byte reaches 127. Widening would
// shift code whose offset another fixup may already have noted, so it counts as an internal error
// and panics.
static void FixShortJump(CompileEnv *envPtr, JumpFixup *fixupPtr, const char *who)
{
    int dist = KelCurrCodeOffset(envPtr) - fixupPtr->codeOffset;
    if (KelFixupForwardJump(envPtr, fixupPtr, dist, 127)) {
        Kel_Panic("%s: bad jump distance %d\n", who, dist);
    }
}

// Serves && and || when the first operand is not a plain binary operation. A chain compiles its
// first operand itself and calls CompileLandOrLorRest directly.
static int CompileLandOrLorExpr(Kel_Token *exprTokenPtr, int opIndex, ExprCompileInfo *infoPtr,
                                CompileEnv *envPtr, Kel_Token **endPtrPtr)
{
    int maxDepth = 0;
    int code;

    /* The first operand, then the rest. */
    Kel_Token *tokenPtr = exprTokenPtr + 2;
    code = CompileSubExpr(tokenPtr, infoPtr, envPtr);
    if (code != KEL_OK) {
        envPtr->maxStackDepth = 0;
        return code;
    }
    maxDepth = envPtr->maxStackDepth;
    tokenPtr = NextToken(tokenPtr);
    code = CompileLandOrLorRest(opIndex, tokenPtr, infoPtr, envPtr, &maxDepth);
    envPtr->maxStackDepth = (code == KEL_OK) ? maxDepth : 0;
    if (code == KEL_OK) {
        *endPtrPtr = NextToken(tokenPtr);
    }
    return code;
}

/* What follows the first operand of && or ||, whose value is on the stack: it is normalised
 * to 0 or 1, the second operand is skipped when the first decides, and the two are joined.
 * *maxDepthPtr is raised to the stack the second operand needs. */
static int CompileLandOrLorRest(int opIndex, Kel_Token *tokenPtr, ExprCompileInfo *infoPtr,
                                CompileEnv *envPtr, int *maxDepthPtr)
{
    int code;
    JumpFixup lhsTrueFixup, lhsEndFixup, shortCircuitFixup;

    // A first operand of 5 takes this jump and has "1" pushed in its place; a 0 falls through,
    // pushes "0" and jumps over the other push. Either way the operand is consumed and one literal
    // replaces it.
    KelEmitForwardJump(envPtr, KEL_TRUE_JUMP, &lhsTrueFixup);
    KelEmitPush(KelRegisterLiteral(envPtr, (char *)"0", 1, 0), envPtr);
    KelEmitForwardJump(envPtr, KEL_UNCONDITIONAL_JUMP, &lhsEndFixup);
    FixShortJump(envPtr, &lhsTrueFixup, "CompileLandOrLorExpr");
    KelEmitPush(KelRegisterLiteral(envPtr, (char *)"1", 1, 0), envPtr);
    FixShortJump(envPtr, &lhsEndFixup, "CompileLandOrLorExpr");

    /* The duplicate is consumed by the short-circuit jump; the normalised value stays. */
    KelEmitInst(INST_DUP, envPtr);
    // A 0 decides && and a 1 decides ||. If the jump is taken, the normalised value still on the
    // stack is the result.
    KelEmitForwardJump(envPtr, (opIndex == OP_LAND) ? KEL_FALSE_JUMP : KEL_TRUE_JUMP,
                       &shortCircuitFixup);

    code = CompileSubExpr(tokenPtr, infoPtr, envPtr);
    if (code != KEL_OK) {
        return code;
    }
    *maxDepthPtr = std::max(envPtr->maxStackDepth + 1, *maxDepthPtr);

    // Reached only when the second operand was evaluated; it merges that operand with the
    // normalised first value.
    KelEmitInst((opIndex == OP_LAND) ? INST_LAND : INST_LOR, envPtr);
    // The target is the code right after INST_LAND or INST_LOR. A long second operand may force
    // the wide form, but no offset beyond the jump is held here, so the return value is not
    // needed.
    KelFixupForwardJump(envPtr, &shortCircuitFixup,
                        KelCurrCodeOffset(envPtr) - shortCircuitFixup.codeOffset, 127);
    return KEL_OK;
}

// The code is laid out as test, jump if false to the else part, then part, jump to the end, else
// part. Only one branch runs and the test has already been popped, so the depths combine as a
// plain maximum with no extra slot.
static int CompileTernaryExpr(Kel_Token *exprTokenPtr, ExprCompileInfo *infoPtr,
                              CompileEnv *envPtr, Kel_Token **endPtrPtr)
{
    int maxDepth = 0;
    int code;
    JumpFixup jumpAroundThenFixup, jumpAroundElseFixup;
    int elseCodeOffset;

    Kel_Token *tokenPtr = exprTokenPtr + 2;
    code = CompileSubExpr(tokenPtr, infoPtr, envPtr);
    if (code != KEL_OK) {
        goto done;
    }
    maxDepth = envPtr->maxStackDepth;
    tokenPtr = NextToken(tokenPtr);
    KelEmitForwardJump(envPtr, KEL_FALSE_JUMP, &jumpAroundThenFixup);

    // Each branch is judged by itself, since one may be a bare operand while the other has
    // operators. In $a ? $b : $c+1, the value of $b gets a conversion and the sum does not.
    infoPtr->hasOperators = 0;
    code = CompileSubExpr(tokenPtr, infoPtr, envPtr);
    if (code != KEL_OK) {
        goto done;
    }
    maxDepth = std::max(envPtr->maxStackDepth, maxDepth);
    tokenPtr = NextToken(tokenPtr);
    if (!infoPtr->hasOperators) {
        KelEmitInst(INST_TRY_CVT_TO_NUMERIC, envPtr);
    }
    KelEmitForwardJump(envPtr, KEL_UNCONDITIONAL_JUMP, &jumpAroundElseFixup);

    elseCodeOffset = KelCurrCodeOffset(envPtr);
    infoPtr->hasOperators = 0;
    code = CompileSubExpr(tokenPtr, infoPtr, envPtr);
    if (code != KEL_OK) {
        goto done;
    }
    maxDepth = std::max(envPtr->maxStackDepth, maxDepth);
    tokenPtr = NextToken(tokenPtr);
    if (!infoPtr->hasOperators) {
        KelEmitInst(INST_TRY_CVT_TO_NUMERIC, envPtr);
    }

    // The later jump is fixed first. If it widens, the else part moves by 3, and the target of the
    // first jump must follow, say from 150 to 153. Widening the first jump afterwards moves the
    // second jump and its target together, so the distance stored in it still holds.
    if (KelFixupForwardJump(envPtr, &jumpAroundElseFixup,
                            KelCurrCodeOffset(envPtr) - jumpAroundElseFixup.codeOffset, 127)) {
        elseCodeOffset += 3;
    }
    KelFixupForwardJump(envPtr, &jumpAroundThenFixup,
                        elseCodeOffset - jumpAroundThenFixup.codeOffset, 127);
    *endPtrPtr = tokenPtr;

done:
    envPtr->maxStackDepth = maxDepth;
    return code;
}

// Emits the arguments from left to right and then the call. The function must be in the
// interpreter's mathFuncTable when the expression is compiled, and the argument count is checked
// against numArgs at that time too.
static int CompileFunctionCallExpr(Kel_Token *exprTokenPtr, const char *funcName,
                                   ExprCompileInfo *infoPtr, CompileEnv *envPtr,
                                   Kel_Token **endPtrPtr)
{
    Kel_Interp *interp = infoPtr->interp;
    Interp *iPtr = (Interp *)interp;
    int maxDepth = 0;
    int numPushed = 0;
    int code = KEL_OK;

    Kel_HashEntry *hPtr = Kel_FindHashEntry(&iPtr->mathFuncTable, funcName);
    if (hPtr == NULL) {
        Kel_AppendResult(interp, "unknown math function \"", funcName, "\"", (char *)NULL);
        envPtr->maxStackDepth = 0;
        return KEL_ERROR;
    }
    MathFunc *mathFuncPtr = (MathFunc *)Kel_GetHashValue(hPtr);

    /* A function added later is called by name: the name goes below its arguments. */
    if (mathFuncPtr->builtinFuncIndex < 0) {
        KelEmitPush(KelRegisterLiteral(envPtr, (char *)funcName, -1, 0), envPtr);
        numPushed = 1;
        maxDepth = 1;
    }

    Kel_Token *tokenPtr = exprTokenPtr + 2;
    Kel_Token *afterSubexprPtr = NextToken(exprTokenPtr);
    for (int i = 0; i < mathFuncPtr->numArgs; i++) {
        // Arguments are consecutive sub-expressions, so reaching the end of the call here means
        // that none is left for this parameter.
        if (tokenPtr == afterSubexprPtr) {
            Kel_ResetResult(interp);
            Kel_AppendResult(interp, "too few arguments for math function", (char *)NULL);
            code = KEL_ERROR;
            goto done;
        }
        infoPtr->exprIsComparison = 0;
        code = CompileSubExpr(tokenPtr, infoPtr, envPtr);
        if (code != KEL_OK) {
            goto done;
        }
        // Earlier arguments, and the name if it was pushed, stay beneath the one being compiled. A
        // function called by name with two simple arguments gives 1 for the name, then 1+1 = 2,
        // then 2+1 = 3.
        maxDepth = std::max(numPushed + envPtr->maxStackDepth, maxDepth);
        numPushed++;
        tokenPtr = NextToken(tokenPtr);
    }
    if (tokenPtr != afterSubexprPtr) {
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "too many arguments for math function", (char *)NULL);
        code = KEL_ERROR;
        goto done;
    }

    if (mathFuncPtr->builtinFuncIndex >= 0) {
        KelEmitInstUInt1(INST_CALL_BUILTIN_FUNC1, (unsigned int)mathFuncPtr->builtinFuncIndex,
                         envPtr);
    } else {
        // The count includes the name lying below the arguments, so a function of two arguments
        // passes 3.
        KelEmitInstUInt1(INST_CALL_FUNC1, (unsigned int)(mathFuncPtr->numArgs + 1), envPtr);
    }
    /* The result takes a slot even for a function of no arguments. */
    maxDepth = std::max(std::max(numPushed, 1), maxDepth);
    *endPtrPtr = afterSubexprPtr;

done:
    envPtr->maxStackDepth = maxDepth;
    return code;
}

// Quotes at most the first 60 bytes of the expression. The fixed text takes 29 bytes and the NUL
// one, so no more than 90 of the 100 are used. Only the message is produced here; the callers set
// KEL_ERROR themselves.
static void ReportExprSyntaxError(ExprCompileInfo *infoPtr)
{
    int numBytes = (int)(infoPtr->exprEnd - infoPtr->exprStart);
    char buffer[100];
    snprintf(buffer, sizeof(buffer), "syntax error in expression \"%.*s\"",
             std::min(numBytes, 60), infoPtr->exprStart);
    Kel_AppendResult(infoPtr->interp, buffer, (char *)NULL);
}
