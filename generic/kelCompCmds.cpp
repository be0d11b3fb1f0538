/* Inline compilers of the commands break, catch, continue, expr, for, foreach, if, incr, set
 * and while: each emits code for its command or declines, leaving it to an ordinary invocation. */
#include "kelCompile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

/* ---------------------------------------------------------------- shared helpers */

/* The word after the one at tokenPtr. */
static Kel_Token *NextWord(Kel_Token *tokenPtr) { return tokenPtr + tokenPtr->numComponents + 1; }

/* Word number index of the command (word 0 is the command name). */
static Kel_Token *WordAt(Kel_Parse *parsePtr, int index)
{
    // A word token is followed by the tokens of its parts, which numComponents counts and NextWord
    // skips. For "set a $b", word 0 has one component, so word 1 is at token 2 and word 2 at token
    // 4. The index must be below numWords, since the walk itself does not look at it.
    Kel_Token *tokenPtr = parsePtr->tokenPtr;
    for (int i = 0; i < index; i++) {
        tokenPtr = NextWord(tokenPtr);
    }
    return tokenPtr;
}

// The text of a simple word is its single component, so callers that pass this test read it
// directly from tokenPtr[1].
static int IsSimpleWord(const Kel_Token *tokenPtr) { return tokenPtr->type == KEL_TOKEN_SIMPLE_WORD; }

/* 1 when the simple word at tokenPtr is exactly the text word. */
static int SimpleWordIs(const Kel_Token *tokenPtr, const char *word)
{
    int length = (int)strlen(word);
    // Comparing sizes first keeps memcmp inside the word and tells "else" from "elseif". The token
    // text points into the script and has no terminator of its own.
    return IsSimpleWord(tokenPtr) && tokenPtr[1].size == length &&
           memcmp(tokenPtr[1].start, word, (size_t)length) == 0;
}

/* Sets a compile error message after resetting the result. */
static int CompileError(Kel_Interp *interp, const char *message)
{
    // Text already in the result would otherwise stay in front of the message, as the next call
    // appends.
    Kel_ResetResult(interp);
    Kel_AppendToObj(Kel_GetObjResult(interp), message, -1);
    return KEL_ERROR;
}

/* Adds an error trace line when the failing code is an error; the format may use errorLine. */
static void AddErrorTrace(Kel_Interp *interp, int code, const char *format)
{
    // KEL_OUT_LINE_COMPILE also arrives here. It means that the command is left to ordinary
    // invocation, so it must not add to the error trace.
    if (code != KEL_ERROR) {
        return;
    }
    char buffer[120];
    snprintf(buffer, sizeof(buffer), format, interp->errorLine);
    Kel_AddObjErrorInfo(interp, buffer, -1);
}

/* At most maxBytes of the source from start, not beyond the end of the parsed text. */
static int SourceBytes(Kel_Parse *parsePtr, const char *start, int maxBytes)
{
    // The result serves as the precision of a "%.*s" format, which keeps error messages short and
    // within the script.
    int available = (int)(parsePtr->end - start);
    int n = 0;
    while (n < maxBytes && n < available && start[n] != '\0') {
        n++;
    }
    return n;
}

// Each call must be matched by one decrement of exceptDepth on every way out, which is why the
// callers leave through their done label afterwards. The maximum is kept because it is later
// copied into the ByteCode block.
static void RaiseExceptDepth(CompileEnv *envPtr)
{
    envPtr->exceptDepth++;
    envPtr->maxExceptDepth = std::max(envPtr->exceptDepth, envPtr->maxExceptDepth);
}

// Returns the one stack slot that the pushed value takes, so that callers can assign it or add it
// to their depth count.
static int PushLiteral(CompileEnv *envPtr, const char *bytes, int length)
{
    KelEmitPush(KelRegisterLiteral(envPtr, (char *)bytes, length, 0), envPtr);
    return 1;
}

static int HasNamespaceQualifier(const char *name, int length)
{
    // Stopping one short of the end keeps name[i + 1] inside the name. An empty or one-character
    // name therefore has no qualifier.
    for (int i = 0; i + 1 < length; i++) {
        if (name[i] == ':' && name[i + 1] == ':') {
            return 1;
        }
    }
    return 0;
}

/* Emits a backward jump of distance bytes: four-byte form beyond 120. */
static void EmitJumpBack(CompileEnv *envPtr, int distance)
{
    // The one-byte form stops at 120 so that RewriteJumpBack can add 3 without changing the
    // instruction's length: 120 becomes 123, which a signed byte still holds.
    if (distance > 120) {
        KelEmitInstInt4(INST_JUMP4, -distance, envPtr);
    } else {
        KelEmitInstInt1(INST_JUMP1, -distance, envPtr);
    }
}

/* Rewrites the backward jump at jumpOffset after the code before its target moved up by 3. */
static void RewriteJumpBack(CompileEnv *envPtr, int jumpOffset, int distance)
{
    // The form was chosen when the jump was emitted and its length must stay as it is, so the
    // opcode in place decides how wide the new operand is. The operand starts one byte after the
    // opcode.
    unsigned char *jumpPc = envPtr->codeStart + jumpOffset;
    if (*jumpPc == INST_JUMP4) {
        KelStoreInt4AtPtr(-distance, jumpPc + 1);
    } else {
        KelStoreInt1AtPtr(-distance, jumpPc + 1);
    }
}

/*
 * Compiles the element text of an array reference, parsed as the contents of a double-quoted
 * word. The parse works on a copy in quotes whose tokens are moved back onto the source text,
 * so that nested commands are located in the script being compiled.
 */
static int CompileElementText(Kel_Interp *interp, const char *name, int nameChars,
                              const char *elName, int elNameChars, CompileEnv *envPtr,
                              int *depthPtr)
{
    // Three extra bytes hold the two quotes and the terminator. The quotes make the parser take
    // blanks in the element text as part of one word while it still finds substitutions.
    std::vector<char> copy((size_t)elNameChars + 3);
    copy[0] = '"';
    memcpy(copy.data() + 1, elName, (size_t)elNameChars);
    copy[(size_t)elNameChars + 1] = '"';
    copy[(size_t)elNameChars + 2] = '\0';

    Kel_Parse elemParse;
    int code = Kel_ParseCommand(interp, copy.data(), elNameChars + 2, 0, &elemParse);
    // A successful parse with too many words is refused as well. Its tokens must be freed here,
    // whereas a failed parse is left without a call to Kel_FreeParse.
    if (code != KEL_OK || elemParse.numWords > 1) {
        if (code == KEL_OK) {
            Kel_FreeParse(&elemParse);
        }
        char buffer[160];
        // The name is cut to 100 characters so that the message, with its fixed text, fits the
        // buffer.
        snprintf(buffer, sizeof(buffer), "\n    (parsing index for array \"%.*s\")",
                 std::min(nameChars, 100), name);
        Kel_AddObjErrorInfo(interp, buffer, -1);
        return KEL_ERROR;
    }

    // The element text starts at offset 1 in the copy, behind the added quote, so the matching
    // source base is one byte before elName. A token at copy offset 4 thus maps to elName + 3.
    const char *sourceBase = elName - 1;
    for (int i = 0; i < elemParse.numTokens; i++) {
        Kel_Token *tokenPtr = &elemParse.tokenPtr[i];
        tokenPtr->start = sourceBase + (tokenPtr->start - copy.data());
    }

    if (elemParse.numWords == 1) {
        // The first token is the word itself; its components, which are what gets compiled, start
        // one further on.
        code = KelCompileTokens(interp, elemParse.tokenPtr + 1, elemParse.tokenPtr->numComponents,
                                envPtr);
        *depthPtr = envPtr->maxStackDepth;
    } else {
        *depthPtr = PushLiteral(envPtr, "", 0);
    }
    Kel_FreeParse(&elemParse);
    return code;
}

/* Compiles a loop's script word as the code of exception range `range`; its value is popped. */
static int CompileRangeScript(Kel_Interp *interp, Kel_Token *tokenPtr, int range,
                              const char *traceFormat, CompileEnv *envPtr, int *maxDepthPtr)
{
    // The range starts exactly at the script's first instruction, so a break or continue raised in
    // the script is found in this range.
    envPtr->exceptRanges[range].codeOffset = KelCurrCodeOffset(envPtr);
    int code = KelCompileCmdWord(interp, tokenPtr + 1, tokenPtr->numComponents, envPtr);
    if (code != KEL_OK) {
        AddErrorTrace(interp, code, traceFormat);
        return code;
    }
    *maxDepthPtr = std::max(envPtr->maxStackDepth, *maxDepthPtr);
    // The length is taken before the pop is emitted, so the range covers the script alone. The
    // caller must add 3 to codeOffset if the false jump in front of the script grows later, but
    // the length stays right because the script moves as a whole.
    envPtr->exceptRanges[range].numCodeBytes =
        KelCurrCodeOffset(envPtr) - envPtr->exceptRanges[range].codeOffset;
    // The value of each pass is dropped, so the stack has the same height at every return to the
    // loop top.
    KelEmitInst(INST_POP, envPtr);
    return KEL_OK;
}

/* Closes a loop: the jump back to loopTopOffset, then the loop's false jump fixed up to land
 * here. True when that jump grew to four bytes, moving the code after it by 3: the caller then
 * moves its ranges' offsets. */
static bool CloseLoopJumps(CompileEnv *envPtr, int loopTopOffset, JumpFixup *jumpFalsePtr)
{
    // Both values are noted before the jump is emitted, since the rewrite below needs the place
    // where the jump starts.
    int jumpBackOffset = KelCurrCodeOffset(envPtr);
    int jumpBackDist = jumpBackOffset - loopTopOffset;
    EmitJumpBack(envPtr, jumpBackDist);
    // The false jump must pass over the backward jump too, so it is resolved after that one is
    // emitted. Take the loop top at 0, the false jump at 10 and the backward jump at 140: the
    // latter needs five bytes and ends at 145, so the false jump spans 135, exceeds 127 and is
    // widened.
    if (KelFixupForwardJump(envPtr, jumpFalsePtr,
                            KelCurrCodeOffset(envPtr) - jumpFalsePtr->codeOffset, 127)) {
        // The widened jump lies between the loop top and the backward jump, so the latter both
        // moves and has further to go. In the example above it moves from 140 to 143 and now jumps
        // back 143 bytes.
        RewriteJumpBack(envPtr, jumpBackOffset + 3, jumpBackDist + 3);
        return true;
    }
    return false;
}

/* ---------------------------------------------------------------- break, continue, expr */

/* break and continue take no argument and compile to their one instruction. */
static int CompileLoopJump(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr,
                           const char *usage, unsigned char instruction)
{
    // Compilers report the stack slots they need through maxStackDepth. It is cleared before the
    // arguments are checked, so an early return reports 0, and a bare jump instruction pushes
    // nothing.
    envPtr->maxStackDepth = 0;
    if (parsePtr->numWords != 1) {
        return CompileError(interp, usage);
    }
    // No target is encoded here. The loop compilers record breakOffset and continueOffset in their
    // exception ranges instead, so the instruction need not know which loop encloses it.
    KelEmitInst(instruction, envPtr);
    return KEL_OK;
}

int KelCompileBreakCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr)
{
    return CompileLoopJump(interp, parsePtr, envPtr, "wrong # args: should be \"break\"",
                           INST_BREAK);
}

int KelCompileContinueCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr)
{
    return CompileLoopJump(interp, parsePtr, envPtr, "wrong # args: should be \"continue\"",
                           INST_CONTINUE);
}

// Hands all words after the command name to the expression compiler, which also sets
// maxStackDepth. A call without arguments is refused first, so at least one word is passed on.
int KelCompileExprCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr)
{
    envPtr->maxStackDepth = 0;
    if (parsePtr->numWords == 1) {
        return CompileError(interp, "wrong # args: should be \"expr arg ?arg ...?\"");
    }
    return KelCompileExprWords(interp, WordAt(parsePtr, 1), parsePtr->numWords - 1, envPtr);
}

/* ---------------------------------------------------------------- catch */

int KelCompileCatchCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr)
{
    // The code has two ends that meet at one INST_END_CATCH: the normal end stores the result and
    // pushes "0", and the exception end stores the result and pushes the return code. Either way,
    // one value is left on the stack.
    Proc *procPtr = envPtr->procPtr;
    int localIndex = -1;
    int maxDepth = 0;
    int code = KEL_OK;
    JumpFixup jumpFixup;

    envPtr->maxStackDepth = 0;
    if (parsePtr->numWords != 2 && parsePtr->numWords != 3) {
        return CompileError(interp, "wrong # args: should be \"catch command ?varName?\"");
    }

    Kel_Token *cmdTokenPtr = WordAt(parsePtr, 1);
    if (parsePtr->numWords == 3) {
        // The variable is stored through a local index, which exists only inside a procedure.
        // These checks come before the depth is raised and before any code is emitted, so they can
        // return directly.
        if (procPtr == NULL) {
            return KEL_OUT_LINE_COMPILE;
        }
        Kel_Token *nameTokenPtr = NextWord(cmdTokenPtr);
        // An array element or a name built by substitution has no fixed scalar slot, so the whole
        // command is declined.
        if (!IsSimpleWord(nameTokenPtr) ||
            !KelIsLocalScalar(nameTokenPtr[1].start, nameTokenPtr[1].size)) {
            return KEL_OUT_LINE_COMPILE;
        }
        // The 1 asks for the local to be created when the procedure does not have it yet, which
        // gives both stores below an index.
        localIndex = KelFindCompiledLocal(nameTokenPtr[1].start, nameTokenPtr[1].size, 1,
                                          VAR_SCALAR, procPtr);
    }

    RaiseExceptDepth(envPtr);
    int range = KelCreateExceptRange(CATCH_EXCEPTION_RANGE, envPtr);
    KelEmitInstUInt4(INST_BEGIN_CATCH4, (unsigned int)range, envPtr);
    // Taken after INST_BEGIN_CATCH4, so the protected range holds the body and not the instruction
    // that sets up the catch.
    int startOffset = KelCurrCodeOffset(envPtr);
    envPtr->exceptRanges[range].codeOffset = startOffset;

    /* A body that does not compile is left to the command, so its error arises at run time. */
    code = KelCompileCmdWord(interp, cmdTokenPtr + 1, cmdTokenPtr->numComponents, envPtr);
    if (code != KEL_OK) {
        // The code is replaced even when it was KEL_ERROR, because an error in the body is
        // something the command has to catch at run time and must not stop the compilation around
        // it.
        code = KEL_OUT_LINE_COMPILE;
        goto done;
    }
    maxDepth = envPtr->maxStackDepth;
    envPtr->exceptRanges[range].numCodeBytes = KelCurrCodeOffset(envPtr) - startOffset;

    /* Normal end: the result goes to the variable, the command yields 0. */
    if (localIndex != -1) {
        // The store leaves its value on the stack, so one pop serves both cases, with and without
        // a variable.
        KelEmitInstIndex(INST_STORE_SCALAR1, INST_STORE_SCALAR4, localIndex, envPtr);
    }
    KelEmitInst(INST_POP, envPtr);
    PushLiteral(envPtr, "0", 1);
    maxDepth = std::max(maxDepth, 1);
    // Skips the exception end, which normal execution must not enter.
    KelEmitForwardJump(envPtr, KEL_UNCONDITIONAL_JUMP, &jumpFixup);

    /* Exception end: the result goes to the variable, the command yields the code. */
    envPtr->exceptRanges[range].catchOffset = KelCurrCodeOffset(envPtr);
    if (localIndex != -1) {
        // After an exception the body's value is not on the stack, so the interpreter's result is
        // pushed to be stored. The pop then balances that push.
        KelEmitInst(INST_PUSH_RESULT, envPtr);
        KelEmitInstIndex(INST_STORE_SCALAR1, INST_STORE_SCALAR4, localIndex, envPtr);
        KelEmitInst(INST_POP, envPtr);
    }
    KelEmitInst(INST_PUSH_RETURN_CODE, envPtr);

    {
        // At most four short instructions lie between the jump and this point, far below 127
        // bytes. Growth is treated as an internal error because catchOffset is already recorded
        // and would be off by 3.
        int jumpDist = KelCurrCodeOffset(envPtr) - jumpFixup.codeOffset;
        if (KelFixupForwardJump(envPtr, &jumpFixup, jumpDist, 127)) {
            Kel_Panic("KelCompileCatchCmd: bad jump distance %d\n", jumpDist);
        }
    }
    // Both ends run through this instruction, so it closes the catch whichever way the body
    // finished.
    KelEmitInst(INST_END_CATCH, envPtr);

done:
    // Reached by success and by a failed body alike; both have raised the depth by one.
    envPtr->exceptDepth--;
    envPtr->maxStackDepth = maxDepth;
    return code;
}

/* ---------------------------------------------------------------- for */

int KelCompileForCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr)
{
    // The code runs in the order start, test, false jump, body, next, jump back to the test, and
    // then an empty result. Apart from that last push, each script's value is popped as soon as it
    // is made.
    int maxDepth = 0;
    int code;
    JumpFixup jumpFalseFixup;

    envPtr->maxStackDepth = 0;
    if (parsePtr->numWords != 5) {
        return CompileError(interp, "wrong # args: should be \"for start test next command\"");
    }
    Kel_Token *startTokenPtr = WordAt(parsePtr, 1);
    Kel_Token *testTokenPtr = NextWord(startTokenPtr);
    Kel_Token *nextTokenPtr = NextWord(testTokenPtr);
    Kel_Token *bodyTokenPtr = NextWord(nextTokenPtr);
    // A test with substitutions is declined before a range exists or code is emitted, so nothing
    // has to be undone here.
    if (!IsSimpleWord(testTokenPtr)) {
        return KEL_OUT_LINE_COMPILE;
    }

    RaiseExceptDepth(envPtr);
    // Body and loop-end script get separate ranges because a continue has a different meaning in
    // each, while a break leaves the same loop from both.
    int bodyRange = KelCreateExceptRange(LOOP_EXCEPTION_RANGE, envPtr);
    int nextRange = KelCreateExceptRange(LOOP_EXCEPTION_RANGE, envPtr);
    // Declared without a value ahead of the first goto, since C++ does not let a jump to done pass
    // an initialised declaration in the same scope.
    int testCodeOffset;

    code = KelCompileCmdWord(interp, startTokenPtr + 1, startTokenPtr->numComponents, envPtr);
    if (code != KEL_OK) {
        AddErrorTrace(interp, code, "\n    (\"for\" initial command)");
        goto done;
    }
    maxDepth = envPtr->maxStackDepth;
    // The start script runs once for its effects. Its value is dropped before the loop top, so it
    // does not stay below the loop's own values.
    KelEmitInst(INST_POP, envPtr);

    // This is the target of the backward jump. It lies before the false jump, so it stays valid
    // even if that jump is widened.
    testCodeOffset = KelCurrCodeOffset(envPtr);
    code = KelCompileExprWords(interp, testTokenPtr, 1, envPtr);
    if (code != KEL_OK) {
        AddErrorTrace(interp, code, "\n    (\"for\" test expression)");
        goto done;
    }
    maxDepth = std::max(envPtr->maxStackDepth, maxDepth);
    // The distance is not known until the body and loop-end script are compiled; CloseLoopJumps
    // fills it in.
    KelEmitForwardJump(envPtr, KEL_FALSE_JUMP, &jumpFalseFixup);

    code = CompileRangeScript(interp, bodyTokenPtr, bodyRange, "\n    (\"for\" body line %d)",
                              envPtr, &maxDepth);
    if (code != KEL_OK) {
        goto done;
    }

    /* The loop-end script: continue lands here; a continue inside it goes outward. */
    envPtr->exceptRanges[bodyRange].continueOffset = KelCurrCodeOffset(envPtr);
    code = CompileRangeScript(interp, nextTokenPtr, nextRange,
                              "\n    (\"for\" loop-end command)", envPtr, &maxDepth);
    if (code != KEL_OK) {
        goto done;
    }

    // Both scripts follow the false jump, so three recorded offsets move with them. The two
    // breakOffset values are set afterwards and need no correction.
    if (CloseLoopJumps(envPtr, testCodeOffset, &jumpFalseFixup)) {
        envPtr->exceptRanges[bodyRange].codeOffset += 3;
        envPtr->exceptRanges[bodyRange].continueOffset += 3;
        envPtr->exceptRanges[nextRange].codeOffset += 3;
    }

    // A break skips the backward jump and lands on the push of the empty string, just as a false
    // test does, so every way out leaves one value.
    envPtr->exceptRanges[bodyRange].breakOffset = KelCurrCodeOffset(envPtr);
    envPtr->exceptRanges[nextRange].breakOffset = KelCurrCodeOffset(envPtr);
    PushLiteral(envPtr, "", 0);
    maxDepth = std::max(maxDepth, 1);

done:
    envPtr->exceptDepth--;
    envPtr->maxStackDepth = maxDepth;
    return code;
}

/* ---------------------------------------------------------------- foreach */

int KelCompileForeachCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr)
{
    // The value lists are evaluated once into unnamed locals. Each pass then runs a step
    // instruction that takes its layout from a ForeachInfo record kept as auxiliary data, and a
    // false jump ends the loop.
    Proc *procPtr = envPtr->procPtr;
    int numWords = parsePtr->numWords;
    int maxDepth = 0;
    int code = KEL_OK;
    // Several checks jump to done before the exception depth is raised, so this flag tells the
    // cleanup whether there is anything to lower.
    int raisedDepth = 0;
    JumpFixup jumpFalseFixup;

    envPtr->maxStackDepth = 0;
    // Loop variables and temporaries are all procedure locals, so outside a procedure there is no
    // place for them.
    if (procPtr == NULL) {
        return KEL_OUT_LINE_COMPILE;
    }
    // The command name, the body and pairs of words in between make an even count of at least 4.
    // Six words, for example, mean two pairs, and numLists becomes (6 - 2) / 2 = 2.
    if (numWords < 4 || (numWords % 2) != 0) {
        return CompileError(interp,
                            "wrong # args: should be \"foreach varList list ?varList list ...? "
                            "command\"");
    }

    int numLists = (numWords - 2) / 2;
    std::vector<int> varcList((size_t)numLists, 0);
    // Null marks the lists that have not been split, so the cleanup frees exactly those that were,
    // wherever the checks stop.
    std::vector<char **> varvList((size_t)numLists, nullptr);
    Kel_Token *bodyTokenPtr = WordAt(parsePtr, numWords - 1);

    /* Every variable list must be a constant list of names that can be local scalars. */
    {
        Kel_Token *tokenPtr = WordAt(parsePtr, 1);
        // NextWord is applied twice to pass over the value list between two variable lists.
        for (int i = 0; i < numLists; i++, tokenPtr = NextWord(NextWord(tokenPtr))) {
            if (!IsSimpleWord(tokenPtr)) {
                code = KEL_OUT_LINE_COMPILE;
                goto done;
            }
            Kel_DString varList;
            Kel_DStringInit(&varList);
            // The splitter takes a terminated string, but the word's text is a piece of the
            // script, so it is copied first.
            Kel_DStringAppend(&varList, tokenPtr[1].start, tokenPtr[1].size);
            int varc;
            char **varv;
            code = Kel_SplitList(interp, Kel_DStringValue(&varList), &varc, &varv);
            Kel_DStringFree(&varList);
            if (code != KEL_OK) {
                goto done;
            }
            // Stored before the checks below, so that a jump to done from any of them still frees
            // the split names.
            varcList[(size_t)i] = varc;
            varvList[(size_t)i] = varv;
            /* An empty list is the command's error at run time (the loop would never end). */
            if (varc == 0) {
                code = KEL_OUT_LINE_COMPILE;
                goto done;
            }
            for (int j = 0; j < varc; j++) {
                if (!KelIsLocalScalar(varv[j], (int)strlen(varv[j]))) {
                    code = KEL_OUT_LINE_COMPILE;
                    goto done;
                }
            }
        }
    }

    {
        /* Temporaries for the value lists and the iteration counter, and the loop's aux data. */
        int firstValueTemp = -1;
        // The later stores and the run-time record know just the first index and add the list
        // number, so these temporaries must have consecutive indexes. Nothing else may create a
        // local inside this loop.
        for (int i = 0; i < numLists; i++) {
            int tempVar = KelFindCompiledLocal(NULL, 0, 1, VAR_SCALAR, procPtr);
            if (i == 0) {
                firstValueTemp = tempVar;
            }
        }
        int loopCtTemp = KelFindCompiledLocal(NULL, 0, 1, VAR_SCALAR, procPtr);

        // ForeachInfo already has room for one list pointer, so space is added for numLists - 1.
        // The word count check ensures at least one list.
        size_t infoSize = sizeof(ForeachInfo) + (size_t)(numLists - 1) * sizeof(ForeachVarIndices *);
        ForeachInfo *infoPtr = (ForeachInfo *)Kel_Alloc((unsigned int)infoSize);
        infoPtr->numLists = numLists;
        infoPtr->firstValueTemp = firstValueTemp;
        infoPtr->loopCounterTemp = loopCtTemp;
        for (int i = 0; i < numLists; i++) {
            int numVars = varcList[(size_t)i];
            // Sized in the same way, with one index built in. Empty lists were declined above, so
            // numVars - 1 cannot be negative.
            size_t listSize = sizeof(ForeachVarIndices) + (size_t)(numVars - 1) * sizeof(int);
            ForeachVarIndices *varListPtr = (ForeachVarIndices *)Kel_Alloc((unsigned int)listSize);
            varListPtr->numVars = numVars;
            for (int j = 0; j < numVars; j++) {
                const char *varName = varvList[(size_t)i][j];
                // The loop variables become locals here, after all lists have passed their checks,
                // so a declined command does not add them to the procedure.
                varListPtr->varIndexes[j] =
                    KelFindCompiledLocal(varName, (int)strlen(varName), 1, VAR_SCALAR, procPtr);
            }
            infoPtr->varLists[i] = varListPtr;
        }
        // From here the compile environment holds the record, which is why the cleanup at done
        // does not free it even if a later step fails.
        int infoIndex = KelCreateAuxData((ClientData)infoPtr, &kelForeachInfoType, envPtr);

        RaiseExceptDepth(envPtr);
        raisedDepth = 1;
        int range = KelCreateExceptRange(LOOP_EXCEPTION_RANGE, envPtr);

        /* The value lists into their temporaries. */
        Kel_Token *tokenPtr = WordAt(parsePtr, 2);
        for (int i = 0; i < numLists; i++, tokenPtr = NextWord(NextWord(tokenPtr))) {
            // The components are compiled as a plain value and not as a script, because this word
            // is a list.
            code = KelCompileTokens(interp, tokenPtr + 1, tokenPtr->numComponents, envPtr);
            if (code != KEL_OK) {
                goto done;
            }
            maxDepth = std::max(envPtr->maxStackDepth, maxDepth);
            // Storing in the temporary and popping right away keeps the stack flat, so the depth
            // is the largest need of one list and not the sum of all.
            KelEmitInstIndex(INST_STORE_SCALAR1, INST_STORE_SCALAR4, firstValueTemp + i, envPtr);
            KelEmitInst(INST_POP, envPtr);
        }

        // Stands outside the loop, so it runs once on entry; the step instruction after it is what
        // each pass returns to.
        KelEmitInstUInt4(INST_FOREACH_START4, (unsigned int)infoIndex, envPtr);
        // Serves as both the target of continue and the loop top, so a continue moves on to the
        // next values.
        envPtr->exceptRanges[range].continueOffset = KelCurrCodeOffset(envPtr);
        KelEmitInstUInt4(INST_FOREACH_STEP4, (unsigned int)infoIndex, envPtr);
        KelEmitForwardJump(envPtr, KEL_FALSE_JUMP, &jumpFalseFixup);

        code = CompileRangeScript(interp, bodyTokenPtr, range,
                                  "\n    (\"foreach\" body line %d)", envPtr, &maxDepth);
        if (code != KEL_OK) {
            goto done;
        }

        // The loop top lies before the false jump and stays where it is, so the body's codeOffset
        // is the one value to correct here.
        if (CloseLoopJumps(envPtr, envPtr->exceptRanges[range].continueOffset, &jumpFalseFixup)) {
            envPtr->exceptRanges[range].codeOffset += 3;
        }

        envPtr->exceptRanges[range].breakOffset = KelCurrCodeOffset(envPtr);
        PushLiteral(envPtr, "", 0);
        maxDepth = std::max(maxDepth, 1);
    }

done:
    for (int i = 0; i < numLists; i++) {
        // The names and their pointer array are released with a single call per list.
        if (varvList[(size_t)i] != nullptr) {
            Kel_Free((char *)varvList[(size_t)i]);
        }
    }
    // Every failure after the raise also passes here, so the surrounding command gets its depth
    // back unchanged.
    if (raisedDepth) {
        envPtr->exceptDepth--;
    }
    envPtr->maxStackDepth = maxDepth;
    return code;
}

/* ---------------------------------------------------------------- if */

/* Compiles the script of an "if" clause, stepping over its optional "then" or "else" word.
 * A script word with substitutions is left to the command (KEL_OUT_LINE_COMPILE). */
static int CompileIfClause(Kel_Interp *interp, const char *keyword, Kel_Token **tokenPtrPtr,
                           int *wordIdxPtr, int numWords, CompileEnv *envPtr, int *maxDepthPtr)
{
    Kel_Token *tokenPtr = *tokenPtrPtr;
    // This check sees the word before the keyword is skipped, so a keyword itself has to be a
    // simple word to be recognised.
    if (!IsSimpleWord(tokenPtr)) {
        return KEL_OUT_LINE_COMPILE;
    }
    if (SimpleWordIs(tokenPtr, keyword)) {
        tokenPtr = NextWord(tokenPtr);
        // The index moves together with the token pointer. On success both stand on the script
        // word, and the caller steps over it.
        ++*wordIdxPtr;
        if (*wordIdxPtr >= numWords) {
            char message[64];
            snprintf(message, sizeof(message), "wrong # args: no script following \"%s\" argument",
                     keyword);
            return CompileError(interp, message);
        }
    }
    *tokenPtrPtr = tokenPtr;
    int code = KelCompileCmdWord(interp, tokenPtr + 1, tokenPtr->numComponents, envPtr);
    if (code != KEL_OK) {
        char format[64];
        // The doubled percent sign survives this first formatting as "%d", which AddErrorTrace
        // then fills with the line. The keyword is named even when the command left it out.
        snprintf(format, sizeof(format), "\n    (\"if\" %s script line %%d)", keyword);
        AddErrorTrace(interp, code, format);
        return code;
    }
    *maxDepthPtr = std::max(envPtr->maxStackDepth, *maxDepthPtr);
    return KEL_OK;
}

int KelCompileIfCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr)
{
    // Each clause is compiled as test, false jump to the next clause, body, and jump to the end.
    // The false jumps are resolved as soon as their body is done, the end jumps after all clauses,
    // and a widening in either group shifts positions the other depends on.
    JumpFixupArray jumpFalseFixupArray; /* the jump after each test */
    JumpFixupArray jumpEndFixupArray;   /* the jump to the end after each body */
    int numWords = parsePtr->numWords;
    int maxDepth = 0;
    int code = KEL_OK;
    char buffer[120];

    envPtr->maxStackDepth = 0;
    // Both arrays are set up before the first goto, because the cleanup frees them on every path.
    KelInitJumpFixupArray(&jumpFalseFixupArray);
    KelInitJumpFixupArray(&jumpEndFixupArray);

    Kel_Token *tokenPtr = parsePtr->tokenPtr;
    int wordIdx = 0;
    // For "if a {x} elseif b {y} else {z}" there are 8 words. The first pass uses words 0 to 2,
    // the second words 3 to 5, and the loop stops at word 6 because "else" is not "elseif".
    while (wordIdx < numWords) {
        /* A clause starts at the command name or at "elseif". */
        if (wordIdx != 0 && !SimpleWordIs(tokenPtr, "elseif")) {
            // The word stays unconsumed, so the code after the loop can take it as the else
            // clause.
            break;
        }
        Kel_Token *clauseTokenPtr = tokenPtr;
        tokenPtr = NextWord(tokenPtr);
        wordIdx++;
        if (wordIdx >= numWords) {
            // The clause word is quoted from the source, at most 30 bytes of it, so the message
            // shows the word after which the command ended.
            snprintf(buffer, sizeof(buffer), "wrong # args: no expression after \"%.*s\" argument",
                     SourceBytes(parsePtr, clauseTokenPtr->start, 30), clauseTokenPtr->start);
            code = CompileError(interp, buffer);
            goto done;
        }

        Kel_Token *testTokenPtr = tokenPtr;
        code = KelCompileExprWords(interp, testTokenPtr, 1, envPtr);
        if (code != KEL_OK) {
            AddErrorTrace(interp, code, "\n    (\"if\" test expression)");
            goto done;
        }
        maxDepth = std::max(envPtr->maxStackDepth, maxDepth);
        // Room is made before the entry's address is taken, since growing the array may move its
        // entries.
        if (jumpFalseFixupArray.next >= jumpFalseFixupArray.end) {
            KelExpandJumpFixupArray(&jumpFalseFixupArray);
        }
        int jumpIndex = jumpFalseFixupArray.next;
        jumpFalseFixupArray.next++;
        KelEmitForwardJump(envPtr, KEL_FALSE_JUMP, &jumpFalseFixupArray.fixup[jumpIndex]);

        /* The optional "then". */
        tokenPtr = NextWord(testTokenPtr);
        wordIdx++;
        if (wordIdx >= numWords) {
            snprintf(buffer, sizeof(buffer), "wrong # args: no script following \"%.*s\" argument",
                     SourceBytes(parsePtr, testTokenPtr->start, 20), testTokenPtr->start);
            code = CompileError(interp, buffer);
            goto done;
        }
        // Advances tokenPtr and wordIdx over an optional "then", so the steps after the clause can
        // treat both spellings alike.
        code = CompileIfClause(interp, "then", &tokenPtr, &wordIdx, numWords, envPtr, &maxDepth);
        if (code != KEL_OK) {
            goto done;
        }

        /* Both fix-up arrays are indexed by jumpIndex. */
        if (jumpEndFixupArray.next >= jumpEndFixupArray.end) {
            KelExpandJumpFixupArray(&jumpEndFixupArray);
        }
        jumpEndFixupArray.next++;
        // Emitted for the last clause too, because an else body or the push of an empty string
        // always follows.
        KelEmitForwardJump(envPtr, KEL_UNCONDITIONAL_JUMP, &jumpEndFixupArray.fixup[jumpIndex]);

        /* A four-byte jump beyond 120 leaves room to move its target by 3 later. */
        {
            JumpFixup *falsePtr = &jumpFalseFixupArray.fixup[jumpIndex];
            // The distance reaches past the end jump just emitted, so a false test lands on the
            // first instruction of the next clause.
            int jumpDist = KelCurrCodeOffset(envPtr) - falsePtr->codeOffset;
            // With a limit of 120, a jump that stays short can still take the 3 bytes added at the
            // end: 120 becomes 123 and fits. Widening pushes the end jump behind it up by 3, so
            // that jump's recorded offset follows.
            if (KelFixupForwardJump(envPtr, falsePtr, jumpDist, 120)) {
                jumpEndFixupArray.fixup[jumpIndex].codeOffset += 3;
            }
        }

        tokenPtr = NextWord(tokenPtr);
        wordIdx++;
    }

    if (wordIdx < numWords) {
        /* An else clause; a word with substitutions here is left to the command. */
        code = CompileIfClause(interp, "else", &tokenPtr, &wordIdx, numWords, envPtr, &maxDepth);
        if (code != KEL_OK) {
            goto done;
        }
        // Counts the script word just compiled; any word still left over is an error.
        wordIdx++;
        if (wordIdx < numWords) {
            code = CompileError(interp,
                                "wrong # args: extra words after \"else\" clause in \"if\" command");
            goto done;
        }
    } else {
        // Without an else clause, a run in which all tests fail would leave nothing on the stack,
        // so an empty string stands in as the result.
        PushLiteral(envPtr, "", 0);
        maxDepth = std::max(maxDepth, 1);
    }

    /* The jumps to the end, closest first; a widened one moves its test's jump target by 3. */
    for (int j = jumpEndFixupArray.next; j > 0; j--) {
        int jumpIndex = j - 1;
        JumpFixup *endPtr = &jumpEndFixupArray.fixup[jumpIndex];
        int jumpDist = KelCurrCodeOffset(envPtr) - endPtr->codeOffset;
        if (KelFixupForwardJump(envPtr, endPtr, jumpDist, 127)) {
            // The false jump of the same clause aims just behind this end jump, so its distance
            // grows by 3. Other false jumps either end before this point or move together with
            // their targets.
            unsigned char *ifFalsePc =
                envPtr->codeStart + jumpFalseFixupArray.fixup[jumpIndex].codeOffset;
            // The operand is changed in the form it already has. No bytes are inserted, so no
            // further offsets shift.
            if (*ifFalsePc == INST_JUMP_FALSE1) {
                KelStoreInt1AtPtr(KelGetInt1AtPtr(ifFalsePc + 1) + 3, ifFalsePc + 1);
            } else if (*ifFalsePc == INST_JUMP_FALSE4) {
                KelStoreInt4AtPtr(KelGetInt4AtPtr(ifFalsePc + 1) + 3, ifFalsePc + 1);
            } else {
                Kel_Panic("KelCompileIfCmd: unexpected opcode updating ifFalse jump");
            }
        }
    }

done:
    KelFreeJumpFixupArray(&jumpFalseFixupArray);
    KelFreeJumpFixupArray(&jumpEndFixupArray);
    envPtr->maxStackDepth = maxDepth;
    return code;
}

/* ---------------------------------------------------------------- incr */

int KelCompileIncrCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr)
{
    // The variable is addressed by a local index where possible, otherwise by a name on the stack,
    // with an element text above it for arrays. The increment is either part of the instruction or
    // pushed last, and the final branches pick the instruction for that combination.
    Proc *procPtr = envPtr->procPtr;
    int maxDepth = 0;
    int code = KEL_OK;

    envPtr->maxStackDepth = 0;
    if (parsePtr->numWords != 2 && parsePtr->numWords != 3) {
        return CompileError(interp, "wrong # args: should be \"incr varName ?increment?\"");
    }

    Kel_Token *varTokenPtr = WordAt(parsePtr, 1);
    int simpleVarName = 0;
    const char *name = NULL;
    int nameChars = 0;
    const char *elName = NULL;
    int elNameChars = 0;
    int localIndex = -1;

    // The word's start includes an opening brace, whereas its text component does not. A braced
    // name goes to the other branch, where it is pushed whole and handled by the general stack
    // form.
    if (IsSimpleWord(varTokenPtr) && varTokenPtr->start[0] != '{') {
        simpleVarName = 1;
        name = varTokenPtr[1].start;
        nameChars = varTokenPtr[1].size;
        for (int i = 0; i < nameChars; i++) {
            if (name[i] == '(') {
                const char *openParen = name + i;
                const char *last = name + nameChars - 1;
                // Only a name that ends in ")" is split. For "a(b)" the parenthesis is at 1 and
                // the last character at 3, so nameChars becomes 1 and the element is "b" with
                // length (3 - 2) = 1.
                if (last != openParen && *last == ')') {
                    nameChars = (int)(openParen - name);
                    elName = openParen + 1;
                    elNameChars = (int)(last - elName);
                }
                break;
            }
        }

        if (procPtr != NULL) {
            // The lookup passes 0, so it does not create a local; a name not found is pushed and
            // resolved when the code runs.
            localIndex = KelFindCompiledLocal(name, nameChars, 0, 0, procPtr);
            // The indexed instructions used below carry a one-byte index. A local beyond 255 is
            // therefore addressed by name.
            if (localIndex > 255) {
                localIndex = -1;
            }
        }
        if (localIndex < 0) {
            maxDepth = PushLiteral(envPtr, name, nameChars);
        }
        if (elName != NULL) {
            int depth = 0;
            // The element text goes on top of the name, if one was pushed, so their depths add up.
            code = CompileElementText(interp, name, nameChars, elName, elNameChars, envPtr, &depth);
            if (code != KEL_OK) {
                goto done;
            }
            maxDepth += depth;
        }
    } else {
        code = KelCompileTokens(interp, varTokenPtr + 1, varTokenPtr->numComponents, envPtr);
        if (code != KEL_OK) {
            goto done;
        }
        // The depth of a substituted name is known only after its compilation, so it is read back
        // from the environment.
        maxDepth = envPtr->maxStackDepth;
    }

    {
        // An increment from -127 to 127 is placed in the instruction's signed byte. Without a
        // third word, the default of 1 takes the same route.
        int haveImmValue = 0;
        long immValue = 1;
        if (parsePtr->numWords == 3) {
            Kel_Token *incrTokenPtr = NextWord(varTokenPtr);
            if (IsSimpleWord(incrTokenPtr)) {
                const char *word = incrTokenPtr[1].start;
                int numBytes = incrTokenPtr[1].size;
                if (KelLooksLikeInt(word, numBytes)) {
                    // The word is a slice of the script, so it is copied to get the terminator
                    // that KelGetLong needs.
                    std::string text(word, (size_t)numBytes);
                    long n;
                    // A null interpreter keeps a failed conversion from leaving an error message.
                    // Failure just means that the word is pushed and judged at run time.
                    if (KelGetLong(NULL, text.c_str(), &n) == KEL_OK && n >= -127 && n <= 127) {
                        haveImmValue = 1;
                        immValue = n;
                    }
                }
                if (!haveImmValue) {
                    // Takes in larger integers such as 300 as well as words that are not integers.
                    // The value lies above the name and element, so its slot is added.
                    maxDepth += PushLiteral(envPtr, word, numBytes);
                }
            } else {
                code = KelCompileTokens(interp, incrTokenPtr + 1, incrTokenPtr->numComponents,
                                        envPtr);
                if (code != KEL_OK) {
                    AddErrorTrace(interp, code, "\n    (increment expression)");
                    goto done;
                }
                maxDepth += envPtr->maxStackDepth;
            }
        } else {
            haveImmValue = 1;
        }

        int amount = (int)immValue;
        if (!simpleVarName) {
            if (haveImmValue) {
                KelEmitInstInt1(INST_INCR_STK_IMM, amount, envPtr);
            } else {
                KelEmitInst(INST_INCR_STK, envPtr);
            }
        } else if (elName == NULL) {
            // A negative index means that the name was pushed above, so the choice here must
            // follow the same test as that push. Otherwise the instruction would find the wrong
            // number of operands.
            if (localIndex >= 0) {
                if (haveImmValue) {
                    KelEmitInstUInt1Int1(INST_INCR_SCALAR1_IMM, (unsigned int)localIndex, amount,
                                         envPtr);
                } else {
                    KelEmitInstUInt1(INST_INCR_SCALAR1, (unsigned int)localIndex, envPtr);
                }
            } else if (haveImmValue) {
                KelEmitInstInt1(INST_INCR_SCALAR_STK_IMM, amount, envPtr);
            } else {
                KelEmitInst(INST_INCR_SCALAR_STK, envPtr);
            }
        } else {
            if (localIndex >= 0) {
                if (haveImmValue) {
                    KelEmitInstUInt1Int1(INST_INCR_ARRAY1_IMM, (unsigned int)localIndex, amount,
                                         envPtr);
                } else {
                    KelEmitInstUInt1(INST_INCR_ARRAY1, (unsigned int)localIndex, envPtr);
                }
            } else if (haveImmValue) {
                KelEmitInstInt1(INST_INCR_ARRAY_STK_IMM, amount, envPtr);
            } else {
                KelEmitInst(INST_INCR_ARRAY_STK, envPtr);
            }
        }
        /* The new value takes a slot even when nothing else was pushed. */
        maxDepth = std::max(maxDepth, 1);
    }

done:
    envPtr->maxStackDepth = maxDepth;
    return code;
}

/* ---------------------------------------------------------------- set */

int KelCompileSetCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr)
{
    // Operands are produced in the order name, element, new value, where the name is left out if a
    // local index is used. The instruction is then chosen by the same conditions that decided what
    // was pushed.
    Proc *procPtr = envPtr->procPtr;
    int maxDepth = 0;
    int code = KEL_OK;

    envPtr->maxStackDepth = 0;
    if (parsePtr->numWords != 2 && parsePtr->numWords != 3) {
        return CompileError(interp, "wrong # args: should be \"set varName ?newValue?\"");
    }
    // The two-word form reads the variable and the three-word form stores to it; both leave the
    // variable's value as the result.
    int isAssignment = (parsePtr->numWords == 3);

    Kel_Token *varTokenPtr = WordAt(parsePtr, 1);
    int simpleVarName = 0;
    const char *name = NULL;
    int nameChars = 0;
    const char *elName = NULL;
    int elNameChars = 0;
    int localIndex = -1;

    if (IsSimpleWord(varTokenPtr) && varTokenPtr->start[0] != '{') {
        simpleVarName = 1;
        name = varTokenPtr[1].start;
        nameChars = varTokenPtr[1].size;
        // The closing parenthesis is checked first. For "a(b)" with nameChars 4 and the opening
        // one at 1, the element length is 4 - 1 - 2 = 1.
        if (nameChars > 0 && name[nameChars - 1] == ')') {
            for (int i = 0; i < nameChars; i++) {
                if (name[i] == '(') {
                    elName = name + i + 1;
                    elNameChars = nameChars - i - 2;
                    nameChars = i;
                    break;
                }
            }
        }
    } else if (varTokenPtr->numComponents >= 2 && varTokenPtr[1].type == KEL_TOKEN_TEXT &&
               varTokenPtr[varTokenPtr->numComponents].type == KEL_TOKEN_TEXT) {
        /* The name in the first text component, the element across the components up to the
         * final ")". */
        Kel_Token *firstPtr = varTokenPtr + 1;
        // For "a(x$i)" the first component is "a(x" and the last is ")". The name is then "a", and
        // the element covers the source text "x$i", which is parsed again as a whole so that its
        // substitution is compiled.
        Kel_Token *lastPtr = varTokenPtr + varTokenPtr->numComponents;
        // Text behind the parenthesis, as in "a($i)b", means the word is not an element reference,
        // and it is compiled as one computed name.
        if (lastPtr->size > 0 && lastPtr->start[lastPtr->size - 1] == ')') {
            for (int i = 0; i < firstPtr->size; i++) {
                if (firstPtr->start[i] == '(') {
                    simpleVarName = 1;
                    name = firstPtr->start;
                    nameChars = i;
                    elName = firstPtr->start + i + 1;
                    // Measured between source positions, since the components between the first
                    // and last one are contiguous in the script.
                    elNameChars = (int)((lastPtr->start + lastPtr->size - 1) - elName);
                    break;
                }
            }
        }
    }
    // CompileElementText wraps the element in double quotes, and a quote inside it would end that
    // word early. Such a name is compiled as a whole instead.
    if (simpleVarName && elName != NULL && memchr(elName, '"', (size_t)elNameChars) != NULL) {
        simpleVarName = 0;
    }

    if (simpleVarName) {
        // A qualified name refers to a namespace variable, so it must not become a local of the
        // procedure.
        if (procPtr != NULL && !HasNamespaceQualifier(name, nameChars)) {
            // An assignment may create the local, whereas a read passes 0 and falls back to
            // pushing the name. The flag makes a new local a scalar or an array to match the
            // reference.
            localIndex = KelFindCompiledLocal(name, nameChars, isAssignment,
                                              (elName == NULL) ? VAR_SCALAR : VAR_ARRAY, procPtr);
        }
        if (localIndex < 0) {
            // Assigned and not added, because the name is the first thing on the stack.
            maxDepth = PushLiteral(envPtr, name, nameChars);
        }
        if (elName != NULL) {
            int depth = 0;
            code = CompileElementText(interp, name, nameChars, elName, elNameChars, envPtr, &depth);
            if (code != KEL_OK) {
                goto done;
            }
            maxDepth += depth;
        }
    } else {
        code = KelCompileTokens(interp, varTokenPtr + 1, varTokenPtr->numComponents, envPtr);
        if (code != KEL_OK) {
            goto done;
        }
        maxDepth = envPtr->maxStackDepth;
    }

    if (isAssignment) {
        Kel_Token *valueTokenPtr = NextWord(varTokenPtr);
        if (IsSimpleWord(valueTokenPtr)) {
            // A constant value needs no token compilation and takes one slot above the name and
            // element.
            maxDepth += PushLiteral(envPtr, valueTokenPtr[1].start, valueTokenPtr[1].size);
        } else {
            code = KelCompileTokens(interp, valueTokenPtr + 1, valueTokenPtr->numComponents, envPtr);
            if (code != KEL_OK) {
                goto done;
            }
            // Added because the name and element stay on the stack while the value is computed.
            maxDepth += envPtr->maxStackDepth;
        }
    }

    if (!simpleVarName) {
        KelEmitInst(isAssignment ? INST_STORE_STK : INST_LOAD_STK, envPtr);
    } else if (elName == NULL) {
        if (localIndex >= 0) {
            if (isAssignment) {
                // KelEmitInstIndex gets both operand widths, so unlike incr this command keeps
                // using the index when it is above 255.
                KelEmitInstIndex(INST_STORE_SCALAR1, INST_STORE_SCALAR4, localIndex, envPtr);
            } else {
                KelEmitInstIndex(INST_LOAD_SCALAR1, INST_LOAD_SCALAR4, localIndex, envPtr);
            }
        } else {
            KelEmitInst(isAssignment ? INST_STORE_SCALAR_STK : INST_LOAD_SCALAR_STK, envPtr);
        }
    } else {
        if (localIndex >= 0) {
            if (isAssignment) {
                KelEmitInstIndex(INST_STORE_ARRAY1, INST_STORE_ARRAY4, localIndex, envPtr);
            } else {
                KelEmitInstIndex(INST_LOAD_ARRAY1, INST_LOAD_ARRAY4, localIndex, envPtr);
            }
        } else {
            KelEmitInst(isAssignment ? INST_STORE_ARRAY_STK : INST_LOAD_ARRAY_STK, envPtr);
        }
    }
    /* The value the command leaves takes a slot even when nothing else was pushed. */
    maxDepth = std::max(maxDepth, 1);

done:
    envPtr->maxStackDepth = maxDepth;
    return code;
}

/* ---------------------------------------------------------------- while */

int KelCompileWhileCmd(Kel_Interp *interp, Kel_Parse *parsePtr, CompileEnv *envPtr)
{
    // The code is test, false jump, body and a jump back to the test, followed by an empty string
    // as the result. It needs one range, since there is no loop-end script.
    int maxDepth = 0;
    int code;
    JumpFixup jumpFalseFixup;

    envPtr->maxStackDepth = 0;
    if (parsePtr->numWords != 3) {
        return CompileError(interp, "wrong # args: should be \"while test command\"");
    }
    Kel_Token *testTokenPtr = WordAt(parsePtr, 1);
    Kel_Token *bodyTokenPtr = NextWord(testTokenPtr);
    // As in "for", declining comes before the depth is raised, so a direct return is enough.
    if (!IsSimpleWord(testTokenPtr)) {
        return KEL_OUT_LINE_COMPILE;
    }

    RaiseExceptDepth(envPtr);
    int range = KelCreateExceptRange(LOOP_EXCEPTION_RANGE, envPtr);
    int testCodeOffset = KelCurrCodeOffset(envPtr);
    // A continue goes straight to the test. The offset lies before the false jump, so it needs no
    // correction when that jump grows.
    envPtr->exceptRanges[range].continueOffset = testCodeOffset;

    code = KelCompileExprWords(interp, testTokenPtr, 1, envPtr);
    if (code != KEL_OK) {
        AddErrorTrace(interp, code, "\n    (\"while\" test expression)");
        // The failed test has already raised the depth, so it leaves through done like a failed
        // body.
        goto done;
    }
    maxDepth = envPtr->maxStackDepth;
    KelEmitForwardJump(envPtr, KEL_FALSE_JUMP, &jumpFalseFixup);

    code = CompileRangeScript(interp, bodyTokenPtr, range, "\n    (\"while\" body line %d)",
                              envPtr, &maxDepth);
    if (code != KEL_OK) {
        goto done;
    }

    // Only the body lies between the false jump and the backward jump, so its start is the single
    // offset to move.
    if (CloseLoopJumps(envPtr, testCodeOffset, &jumpFalseFixup)) {
        envPtr->exceptRanges[range].codeOffset += 3;
    }

    // Set after the jumps have their final sizes. A break and a false test both arrive here and
    // leave the empty string as the loop's value.
    envPtr->exceptRanges[range].breakOffset = KelCurrCodeOffset(envPtr);
    PushLiteral(envPtr, "", 0);
    maxDepth = std::max(maxDepth, 1);

done:
    envPtr->exceptDepth--;
    envPtr->maxStackDepth = maxDepth;
    return code;
}
