/* The script compiler: a value's script into its cached ByteCode, commands into pushes and
 * invocations or inline code, words with substitutions, script and expression words. */
#include "kelCompile.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// Scripts are compiled in one pass by recursive functions that append instructions, literals and
// command locations to a shared CompileEnv. KelSetByteCodeFromAny sets up that environment, runs
// KelCompileScript over the whole text and turns the outcome into a ByteCode value.
// KelCompileScript handles commands, passing words with substitutions to KelCompileTokens, which
// calls back for bracketed commands. Each successful piece leaves one value on the run-time stack
// and reports its own peak in maxStackDepth, which the caller must read before compiling the next
// piece and add to what it already holds there.
int kelTraceCompile = 0;

/* The first compilation of the process links kel_traceCompile to kelTraceCompile. */
static std::atomic<int> traceInitialized{0};

/* Scripts being compiled by this thread inside one another (bodies, bracketed commands); the
 * compiler recurses for each, so the depth is bounded like the parser's. */
static thread_local int compileDepth = 0;

namespace {

// Counts one level of KelCompileScript for as long as the object lives, so each return path,
// errors included, gives the level back. Copying is deleted because a copy would be counted down
// without having been counted up.
class CompileLevel {
  public:
    CompileLevel() { compileDepth++; }
    ~CompileLevel() { compileDepth--; }
    CompileLevel(const CompileLevel &) = delete;
    CompileLevel &operator=(const CompileLevel &) = delete;
    bool TooDeep() const
    {
        // The outermost script is exempt from the stack space check; only nested ones are tested
        // for it. A depth equal to KEL_MAX_PARSE_DEPTH is still accepted.
        return compileDepth > KEL_MAX_PARSE_DEPTH || (compileDepth > 1 && !KelpCheckStackSpace());
    }
};

} // namespace

/* Joins the top numValues values: groups of 255 while more are pending, then the rest. */
static void EmitConcat(int numValues, CompileEnv *envPtr)
{
    // Each group of 255 values is replaced by one joined value, so the count falls by 254. With
    // 300 values, the first instruction leaves 46 and the second joins those. A single value needs
    // no instruction.
    while (numValues > 255) {
        KelEmitInstUInt1(INST_CONCAT1, 255, envPtr);
        numValues -= 254;
    }
    if (numValues > 1) {
        KelEmitInstUInt1(INST_CONCAT1, (unsigned int)numValues, envPtr);
    }
}

int KelSetByteCodeFromAny(Kel_Interp *interp, Kel_Obj *objPtr, KelSetByteCodeHookProc *hookProc,
                          ClientData clientData)
{
    Interp *iPtr = (Interp *)interp;

    if (traceInitialized.exchange(1) == 0) {
        if (Kel_LinkVar(interp, "kel_traceCompile", (char *)&kelTraceCompile, KEL_LINK_INT) !=
            KEL_OK) {
            Kel_Panic("SetByteCodeFromAny: unable to create link for kel_traceCompile variable");
        }
    }

    int length;
    const char *string = Kel_GetStringFromObj(objPtr, &length);
    CompileEnv compEnv;
    KelInitCompileEnv(interp, &compEnv, string, length);
    int result = KelCompileScript(interp, string, length, iPtr->evalFlags & KEL_BRACKET_TERM,
                                  &compEnv);

    if (result == KEL_OK) {
        // KelCompileScript leaves in termOffset how far it got, so this must be read before other
        // compiling or evaluation changes it.
        compEnv.numSrcBytes = iPtr->termOffset;
        KelEmitInst(INST_DONE, &compEnv);
        // The hook runs after the final instruction is emitted but before the ByteCode is built,
        // while the environment is still complete.
        if (hookProc != NULL) {
            result = hookProc(interp, &compEnv, clientData);
        }
        KelInitByteCodeObj(objPtr, &compEnv);
    } else {
        // No ByteCode is built on this path to take over the literals and auxiliary data, so they
        // are given up here. Auxiliary items without a type or a freeProc have nothing to release.
        for (int i = 0; i < compEnv.numLiterals; i++) {
            KelReleaseLiteral(interp, compEnv.literals[i].objPtr);
        }
        for (int i = 0; i < compEnv.numAuxDataItems; i++) {
            AuxData *auxDataPtr = &compEnv.auxData[i];
            if (auxDataPtr->type != NULL && auxDataPtr->type->freeProc != NULL) {
                auxDataPtr->type->freeProc(auxDataPtr->clientData);
            }
        }
    }

    LiteralTable *localTablePtr = &compEnv.localLitTable;
    // The bucket array starts inside the environment structure and is heap memory only if the
    // table has grown, so only then may it be freed.
    if (localTablePtr->buckets != localTablePtr->staticBuckets) {
        Kel_Free((char *)localTablePtr->buckets);
    }
    KelFreeCompileEnv(&compEnv);
    return result;
}

/* The length of a parsed command without its terminator, as shown in messages and the map. */
static int CommandLength(const Kel_Parse *parsePtr, const char *script, int numBytes, int nested)
{
    int commandLength = parsePtr->commandSize;
    char prev = (commandLength > 0) ? parsePtr->commandStart[commandLength - 1] : '\0';
    // In "set a 1", a newline, "set b 2", the first command has size 8 with its newline and is
    // shown as 7 bytes. The second ends with the script and has no terminator, so its 7 bytes stay
    // as they are.
    if (parsePtr->commandStart + commandLength != script + numBytes || prev == '\n' ||
        (nested && prev == ']')) {
        commandLength--;
    }
    return commandLength;
}

static void AppendCompileErrorTrace(Kel_Interp *interp, const char *script, const char *command,
                                    int length)
{
    Interp *iPtr = (Interp *)interp;
    if (iPtr->flags & ERR_ALREADY_LOGGED) {
        return;
    }

    int line = 1;
    // Lines are counted from the start of the script passed in, so an error in a nested script
    // gets a line number relative to that script.
    for (const char *p = script; p < command; p++) {
        if (*p == '\n') {
            line++;
        }
    }
    iPtr->errorLine = line;

    int numBytes = (length < 0) ? 0 : length;
    const char *ellipsis = "";
    // The cut at 150 bytes leaves room in the 200-byte buffer for the fixed text, the ellipsis and
    // the closing quote.
    if (numBytes > 150) {
        numBytes = 150;
        ellipsis = "...";
    }
    char buffer[200];
    snprintf(buffer, sizeof(buffer), "\n    while compiling\n\"%.*s%s\"", numBytes, command,
             ellipsis);
    Kel_AddErrorInfo(interp, buffer);
}

/* The command named by a simple first word, looked up as the compiled code will see it. */
static Command *LookupCommand(Kel_Interp *interp, CompileEnv *envPtr, Kel_Token *textPtr)
{
    Namespace *cmdNsPtr = NULL;
    // Inside a procedure, the lookup starts from the namespace of the procedure's command, not
    // from the one active during compilation.
    if (envPtr->procPtr != NULL && envPtr->procPtr->cmdPtr != NULL) {
        cmdNsPtr = envPtr->procPtr->cmdPtr->nsPtr;
    }
    Kel_DString name;
    Kel_DStringInit(&name);
    // The token points into the script and has no terminating zero, so the name is copied before
    // the lookup.
    Kel_DStringAppend(&name, textPtr->start, textPtr->size);
    Command *cmdPtr = (Command *)Kel_FindCommand(interp, Kel_DStringValue(&name),
                                                 (Kel_Namespace *)cmdNsPtr, 0);
    Kel_DStringFree(&name);
    return cmdPtr;
}

int KelCompileScript(Kel_Interp *interp, const char *script, int numBytes, int nested,
                     CompileEnv *envPtr)
{
    Interp *iPtr = (Interp *)interp;
    Kel_Parse parse;
    int gotParse = 0;
    int maxDepth = 0;
    int lastTopLevelCmdIndex = -1;
    int startCodeOffset = -1;
    int endedAtBracket = 0;
    int code = KEL_OK;
    // Comparing later offsets with this one shows whether this call has emitted anything, even
    // when the environment already holds code from an enclosing script.
    int entryCodeOffset = KelCurrCodeOffset(envPtr);
    CompileLevel level;

    Kel_ResetResult(interp);
    if (numBytes < 0) {
        numBytes = (int)strlen(script);
    }
    const char *p = script;
    int bytesLeft = numBytes;

    if (level.TooDeep()) {
        Kel_SetResult(interp, (char *)"too many nested scripts to compile", KEL_STATIC);
        iPtr->termOffset = 0;
        envPtr->maxStackDepth = 0;
        return KEL_ERROR;
    }

    do {
        if (Kel_ParseCommand(interp, p, bytesLeft, nested, &parse) != KEL_OK) {
            code = KEL_ERROR;
            gotParse = 1;
            goto error;
        }
        gotParse = 1;

        if (parse.numWords > 0) {
            /* The previous command's result is discarded; a top-level command's code covers
             * the pop that follows it. */
            if (KelCurrCodeOffset(envPtr) > entryCodeOffset) {
                KelEmitInst(INST_POP, envPtr);
                if (!nested) {
                    // Code beyond the entry offset can only come from an earlier command of this
                    // loop, which has set lastTopLevelCmdIndex, so the index is not -1 here.
                    envPtr->cmdMap[lastTopLevelCmdIndex].numCodeBytes =
                        KelCurrCodeOffset(envPtr) - envPtr->cmdMap[lastTopLevelCmdIndex].codeOffset;
                }
            }

            int commandLength = CommandLength(&parse, script, numBytes, nested);

            if (kelTraceCompile >= 1 && !nested && envPtr->procPtr == NULL) {
                fprintf(stdout, "  Compiling: ");
                KelPrintSource(stdout, parse.commandStart, std::min(commandLength, 55));
                fprintf(stdout, "\n");
            }

            envPtr->numCommands++;
            int currCmdIndex = envPtr->numCommands - 1;
            if (!nested) {
                lastTopLevelCmdIndex = currCmdIndex;
            }
            // Taken after the pop has been emitted, so that the pop counts towards the previous
            // command and not this one.
            startCodeOffset = KelCurrCodeOffset(envPtr);
            EnterCmdStartData(envPtr, currCmdIndex, (int)(parse.commandStart - envPtr->source),
                              startCodeOffset);

            Kel_Token *tokenPtr = parse.tokenPtr;
            int wordIdx;
            for (wordIdx = 0; wordIdx < parse.numWords;
                 wordIdx++, tokenPtr += tokenPtr->numComponents + 1) {
                if (tokenPtr->type != KEL_TOKEN_SIMPLE_WORD) {
                    code = KelCompileTokens(interp, tokenPtr + 1, tokenPtr->numComponents, envPtr);
                    if (code != KEL_OK) {
                        goto error;
                    }
                    // The words before this one are already on the stack. For the third word of
                    // "set x $y", two values lie below the one that loading y needs, giving a
                    // depth of 3.
                    maxDepth = std::max(wordIdx + envPtr->maxStackDepth, maxDepth);
                    continue;
                }

                Command *cmdPtr = NULL;
                if (wordIdx == 0) {
                    cmdPtr = LookupCommand(interp, envPtr, tokenPtr + 1);
                    // Only the first word can select inline compilation. The compileProc receives
                    // the whole parse and takes over the remaining words too, which is why success
                    // jumps past the invoke instruction.
                    if (cmdPtr != NULL && cmdPtr->compileProc != NULL &&
                        !(iPtr->flags & DONT_COMPILE_CMDS_INLINE)) {
                        int savedCodeOffset = KelCurrCodeOffset(envPtr);
                        int savedNumCmds = envPtr->numCommands;
                        code = cmdPtr->compileProc(interp, &parse, envPtr);
                        if (code == KEL_OK) {
                            maxDepth = std::max(envPtr->maxStackDepth, maxDepth);
                            goto finishCommand;
                        } else if (code == KEL_OUT_LINE_COMPILE) {
                            // The command's compileProc has declined, so whatever code it emitted
                            // is dropped and commands it counted are forgotten. The loop then goes
                            // on to push the words for an ordinary invocation.
                            envPtr->codeNext = envPtr->codeStart + savedCodeOffset;
                            envPtr->numCommands = savedNumCmds;
                            code = KEL_OK;
                        } else {
                            envPtr->numCommands--;
                            goto error;
                        }
                    }
                }

                int objIndex = KelRegisterLiteral(envPtr, (char *)tokenPtr[1].start,
                                                  tokenPtr[1].size, 0);
                if (cmdPtr != NULL) {
                    // The command already found is attached to the name's literal. Later words
                    // have cmdPtr NULL and stay plain literals.
                    KelSetCmdNameObj(interp, envPtr->literals[objIndex].objPtr, cmdPtr);
                }
                KelEmitPush(objIndex, envPtr);
                maxDepth = std::max(wordIdx + 1, maxDepth);
            }

            // After the loop wordIdx equals the number of words, so the instruction takes the
            // command name and its arguments together.
            KelEmitInstIndex(INST_INVOKE_STK1, INST_INVOKE_STK4, wordIdx, envPtr);

        finishCommand:
            EnterCmdExtentData(envPtr, currCmdIndex, commandLength,
                               KelCurrCodeOffset(envPtr) - startCodeOffset);
        }

        // This must be worked out before Kel_FreeParse, while the parse is still in use.
        endedAtBracket = nested && parse.term < parse.end && *parse.term == ']';
        {
            const char *next = parse.commandStart + parse.commandSize;
            // The command's size includes its terminator, and next - p also covers what the parser
            // skipped before the command, such as blank space or comments.
            bytesLeft -= (int)(next - p);
            p = next;
        }
        Kel_FreeParse(&parse);
        gotParse = 0;
        if (endedAtBracket) {
            break;
        }
    } while (bytesLeft > 0);

    // A script without commands, for instance one holding only comments, still has to leave one
    // value, so an empty literal is pushed.
    if (KelCurrCodeOffset(envPtr) == entryCodeOffset) {
        KelEmitPush(KelRegisterLiteral(envPtr, (char *)"", 0, 0), envPtr);
        maxDepth = 1;
    }

    // With a closing bracket, p is already one past it and the offset must name the bracket
    // itself: for "foo]bar", p stands at 4 and termOffset becomes 3.
    iPtr->termOffset = endedAtBracket ? (int)(p - 1 - script) : (int)(p - script);
    envPtr->maxStackDepth = maxDepth;
    return KEL_OK;

error:
    {
        int commandLength = CommandLength(&parse, script, numBytes, nested);
        AppendCompileErrorTrace(interp, script, parse.commandStart, commandLength);
        // On failure the offset marks the start of the failing command rather than the end of what
        // was compiled.
        iPtr->termOffset = (int)(parse.commandStart - script);
    }
    if (gotParse) {
        Kel_FreeParse(&parse);
    }
    envPtr->maxStackDepth = maxDepth;
    return code;
}

/* Pushes the text collected so far as one literal, when there is any. */
static void FlushText(Kel_DString *textPtr, int *numValuesPtr, int *maxDepthPtr, CompileEnv *envPtr)
{
    // Must run before code for a command or variable is emitted, because the values are joined in
    // the order they were pushed. The buffer is emptied afterwards so the same text is not pushed
    // twice.
    if (Kel_DStringLength(textPtr) > 0) {
        int literal = KelRegisterLiteral(envPtr, Kel_DStringValue(textPtr),
                                         Kel_DStringLength(textPtr), 0);
        KelEmitPush(literal, envPtr);
        (*numValuesPtr)++;
        *maxDepthPtr = std::max(*numValuesPtr, *maxDepthPtr);
        Kel_DStringFree(textPtr);
    }
}

int KelCompileTokens(Kel_Interp *interp, Kel_Token *tokenPtr, int count, CompileEnv *envPtr)
{
    Kel_DString textBuffer;
    int numObjsToConcat = 0;
    int maxDepth = 0;
    int code = KEL_OK;
    int entryCodeOffset = KelCurrCodeOffset(envPtr);

    Kel_DStringInit(&textBuffer);
    for (; count > 0; count--, tokenPtr++) {
        switch (tokenPtr->type) {
        case KEL_TOKEN_TEXT:
            Kel_DStringAppend(&textBuffer, tokenPtr->start, tokenPtr->size);
            break;

        case KEL_TOKEN_BS: {
            char buffer[KEL_UTF_MAX + 1];
            // The backslash sequence is replaced at compile time and joins the surrounding text,
            // so "a\tb" becomes one literal and needs no concatenation.
            int length = KelUtfBackslashCounted(tokenPtr->start, tokenPtr->start + tokenPtr->size,
                                                NULL, buffer);
            Kel_DStringAppend(&textBuffer, buffer, length);
            break;
        }

        case KEL_TOKEN_COMMAND:
            FlushText(&textBuffer, &numObjsToConcat, &maxDepth, envPtr);
            // The token includes both brackets; for "[foo]", 5 bytes long, the 3 bytes after the
            // first one are compiled. The script is marked as nested.
            code = KelCompileScript(interp, tokenPtr->start + 1, tokenPtr->size - 2, 1, envPtr);
            if (code != KEL_OK) {
                goto error;
            }
            // The command runs on top of the parts already pushed, so its peak is added to their
            // number before its own result is counted.
            maxDepth = std::max(numObjsToConcat + envPtr->maxStackDepth, maxDepth);
            numObjsToConcat++;
            break;

        case KEL_TOKEN_VARIABLE: {
            FlushText(&textBuffer, &numObjsToConcat, &maxDepth, envPtr);

            const char *name = tokenPtr[1].start;
            int nameBytes = tokenPtr[1].size;
            int hasNsQualifiers = 0;
            // A name containing "::" is never matched with a local slot and is loaded by name at
            // run time.
            for (int i = 0; i + 1 < nameBytes; i++) {
                if (name[i] == ':' && name[i + 1] == ':') {
                    hasNsQualifiers = 1;
                    break;
                }
            }

            int localVar = -1;
            if (envPtr->procPtr != NULL && !hasNsQualifiers) {
                // Lookup does not create a slot here. A name the procedure does not know yet gives
                // -1 and is handled by name instead.
                localVar = KelFindCompiledLocal(name, nameBytes, 0, 0, envPtr->procPtr);
            }
            int partDepth = 0;
            if (localVar < 0) {
                // The name must lie below the array index on the stack, so it is pushed before the
                // index is compiled.
                KelEmitPush(KelRegisterLiteral(envPtr, (char *)name, nameBytes, 0), envPtr);
                partDepth = 1;
            }

            if (tokenPtr->numComponents == 1) {
                if (localVar < 0) {
                    KelEmitInst(INST_LOAD_SCALAR_STK, envPtr);
                } else {
                    KelEmitInstIndex(INST_LOAD_SCALAR1, INST_LOAD_SCALAR4, localVar, envPtr);
                }
                partDepth = 1;
            } else {
                // The first component is the name and the rest form the index, which may itself
                // contain substitutions and is compiled as a word of its own.
                code = KelCompileTokens(interp, tokenPtr + 2, tokenPtr->numComponents - 1, envPtr);
                if (code != KEL_OK) {
                    char buffer[160];
                    snprintf(buffer, sizeof(buffer), "\n    (parsing index for array \"%.*s\")",
                             std::min(nameBytes, 100), name);
                    Kel_AddErrorInfo(interp, buffer);
                    goto error;
                }
                if (localVar < 0) {
                    KelEmitInst(INST_LOAD_ARRAY_STK, envPtr);
                } else {
                    KelEmitInstIndex(INST_LOAD_ARRAY1, INST_LOAD_ARRAY4, localVar, envPtr);
                }
                partDepth += envPtr->maxStackDepth;
            }
            maxDepth = std::max(numObjsToConcat + partDepth, maxDepth);
            numObjsToConcat++;
            // Together with the loop's own step, this passes over the variable token and its
            // components. For $a(b), with a name and one index part, three tokens are consumed.
            count -= tokenPtr->numComponents;
            tokenPtr += tokenPtr->numComponents;
            break;
        }

        default:
            Kel_Panic("Unexpected token type in KelCompileTokens");
        }
    }

    FlushText(&textBuffer, &numObjsToConcat, &maxDepth, envPtr);
    EmitConcat(numObjsToConcat, envPtr);
    // A word that produced no code, such as an empty quoted one, must still supply a value to the
    // instruction that uses it.
    if (KelCurrCodeOffset(envPtr) == entryCodeOffset) {
        KelEmitPush(KelRegisterLiteral(envPtr, (char *)"", 0, 0), envPtr);
        maxDepth = 1;
    }
    envPtr->maxStackDepth = maxDepth;
    Kel_DStringFree(&textBuffer);
    return KEL_OK;

error:
    envPtr->maxStackDepth = maxDepth;
    Kel_DStringFree(&textBuffer);
    return code;
}

int KelCompileCmdWord(Kel_Interp *interp, Kel_Token *tokenPtr, int count, CompileEnv *envPtr)
{
    // A word made of one plain piece of text is known now and can be compiled in place. In other
    // cases the script exists only at run time, so its value is built on the stack and evaluated
    // there.
    if (count == 1 && tokenPtr->type == KEL_TOKEN_TEXT) {
        return KelCompileScript(interp, tokenPtr->start, tokenPtr->size, 0, envPtr);
    }
    int code = KelCompileTokens(interp, tokenPtr, count, envPtr);
    if (code != KEL_OK) {
        return code;
    }
    KelEmitInst(INST_EVAL_STK, envPtr);
    return KEL_OK;
}

int KelCompileExprWords(Kel_Interp *interp, Kel_Token *tokenPtr, int numWords, CompileEnv *envPtr)
{
    int saveExprIsJustVarRef = envPtr->exprIsJustVarRef;
    int saveExprIsComparison = envPtr->exprIsComparison;

    if (numWords == 1 && tokenPtr->type == KEL_TOKEN_SIMPLE_WORD) {
        // This path returns before the restore at the end, so the two flags reach the caller as
        // KelCompileExpr leaves them.
        return KelCompileExpr(interp, tokenPtr[1].start, tokenPtr[1].size, envPtr);
    }

    // A space goes between neighbouring words, so three words give five values to join.
    int concatItems = 2 * numWords - 1;
    int maxDepth = 0;
    int code = KEL_OK;
    Kel_Token *wordPtr = tokenPtr;
    for (int i = 0; i < numWords; i++) {
        code = KelCompileTokens(interp, wordPtr + 1, wordPtr->numComponents, envPtr);
        if (code != KEL_OK) {
            break;
        }
        // Two values, a word and its space, have been pushed for each earlier word. For the third
        // word i is 2, so four values lie beneath it.
        maxDepth = std::max(2 * i + envPtr->maxStackDepth, maxDepth);
        if (i < numWords - 1) {
            KelEmitPush(KelRegisterLiteral(envPtr, (char *)" ", 1, 0), envPtr);
        }
        wordPtr += wordPtr->numComponents + 1;
    }
    if (code == KEL_OK) {
        EmitConcat(concatItems, envPtr);
        KelEmitInst(INST_EXPR_STK, envPtr);
        // Just before joining, all the words and spaces are on the stack at once.
        maxDepth = std::max(concatItems, maxDepth);
    }

    envPtr->maxStackDepth = maxDepth;
    // Compiling the words may involve nested expressions that change these flags, so the caller's
    // values are put back on success and failure alike.
    envPtr->exprIsJustVarRef = saveExprIsJustVarRef;
    envPtr->exprIsComparison = saveExprIsComparison;
    return code;
}
