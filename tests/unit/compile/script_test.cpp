/* Tests of the script compiler: the code of ordinary commands and words with substitutions,
 * the wide instruction forms, the command-location map, compile errors and termOffset. */
#include "compileFixture.h"

#include <string>

namespace {

// One script with the disassembly expected for it, in the text form that the fixture's Code
// returns.
struct CodeCase {
    const char *script;
    const char *code;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its script
// instead of by the raw bytes of the struct.
void PrintTo(const CodeCase &c, std::ostream *os) { *os << c.script; }

class ScriptCode : public CompileTest, public ::testing::WithParamInterface<CodeCase> {};

// Comparing the whole listing catches extra or reordered instructions as well as wrong operands.
TEST_P(ScriptCode, Instructions)
{
    EXPECT_EQ(GetParam().code, Code(GetParam().script));
}

// A script always leaves one result: an empty one pushes the empty string, and the value of each
// command except the last is popped. A word made of several parts pushes them in order and joins
// them, so x$y.z becomes "x", the value of y and ".z" with concat1 3. The dot ends a variable
// name, while :: stays part of it.
const CodeCase scriptCases[] = {
    {"", "push1 \"\"; done"},
    {"# just a comment\n  # and another\n", "push1 \"\"; done"},
    {"puts", "push1 \"puts\"; invokeStk1 1; done"},
    {"puts a b", "push1 \"puts\"; push1 \"a\"; push1 \"b\"; invokeStk1 3; done"},
    {"puts a; puts a", "push1 \"puts\"; push1 \"a\"; invokeStk1 2; pop; push1 \"puts\"; push1 \"a\"; "
                       "invokeStk1 2; done"},
    {"puts {a b} \"c d\"", "push1 \"puts\"; push1 \"a b\"; push1 \"c d\"; invokeStk1 3; done"},
    {"puts a\\tb", "push1 \"puts\"; push1 \"a\tb\"; invokeStk1 2; done"},
    {"puts $x", "push1 \"puts\"; push1 \"x\"; loadScalarStk; invokeStk1 2; done"},
    {"puts $a(b)", "push1 \"puts\"; push1 \"a\"; push1 \"b\"; loadArrayStk; invokeStk1 2; done"},
    {"puts $a($i)", "push1 \"puts\"; push1 \"a\"; push1 \"i\"; loadScalarStk; loadArrayStk; "
                    "invokeStk1 2; done"},
    {"puts x$y.z", "push1 \"puts\"; push1 \"x\"; push1 \"y\"; loadScalarStk; push1 \".z\"; "
                   "concat1 3; invokeStk1 2; done"},
    {"puts [foo a]", "push1 \"puts\"; push1 \"foo\"; push1 \"a\"; invokeStk1 2; invokeStk1 2; "
                     "done"},
    {"puts [foo; bar]", "push1 \"puts\"; push1 \"foo\"; invokeStk1 1; pop; push1 \"bar\"; "
                        "invokeStk1 1; invokeStk1 2; done"},
    {"puts []", "push1 \"puts\"; push1 \"\"; invokeStk1 2; done"},
    {"puts a[]b", "push1 \"puts\"; push1 \"a\"; push1 \"\"; push1 \"b\"; concat1 3; invokeStk1 2; "
                  "done"},
    {"$cmd a", "push1 \"cmd\"; loadScalarStk; push1 \"a\"; invokeStk1 2; done"},
    {"puts $ns::v", "push1 \"puts\"; push1 \"ns::v\"; loadScalarStk; invokeStk1 2; done"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCode, ::testing::ValuesIn(scriptCases));

TEST_F(CompileTest, LiteralIndexAbove255UsesPush4)
{
    std::string script = "puts";
    // With "puts" the command has 301 different words, which take the literal indexes 0 to 300.
    for (int i = 0; i < 300; i++) {
        script += " w" + std::to_string(i);
    }
    ByteCode *codePtr = Compile(script);
    ASSERT_NE(nullptr, codePtr);
    /* Literals 0..255 use push1; the 257th distinct literal is pushed with push4. */
    const unsigned char *pc = codePtr->codeStart;
    int push1 = 0, push4 = 0;
    // The pushes come first, one for each word. The instruction table gives the size of each form,
    // so the walk ends exactly on the invoke.
    while (*pc == INST_PUSH1 || *pc == INST_PUSH4) {
        if (*pc == INST_PUSH1) {
            push1++;
        } else {
            EXPECT_GT(KelGetUInt4AtPtr(pc + 1), 255u);
            push4++;
        }
        pc += instructionTable[*pc].numBytes;
    }
    EXPECT_EQ(256, push1);
    // Indexes 256 to 300 no longer fit in one byte: 301 - 256 = 45.
    EXPECT_EQ(45, push4);
    // The word count 301 is above 255 as well, so the invoke also takes its wide form.
    EXPECT_EQ("invokeStk4 301", Instruction(codePtr, pc));
    EXPECT_EQ(301, codePtr->numLiterals);
    // The words are all on the stack together before the call consumes them.
    EXPECT_EQ(301, codePtr->maxStackDepth);
}

TEST_F(CompileTest, InvokeCountsChooseTheOperandWidth)
{
    struct {
        int words;
        // A one-byte operand holds at most 255, so 255 and 256 words lie on either side of the
        // limit.
        const char *invoke;
    } cases[] = {{255, "invokeStk1 255"}, {256, "invokeStk4 256"}};
    for (const auto &c : cases) {
        std::string script = "puts";
        // The loop starts at 1 because "puts" is already the first word.
        for (int i = 1; i < c.words; i++) {
            script += " x";
        }
        ByteCode *codePtr = Compile(script);
        ASSERT_NE(nullptr, codePtr);
        /* The repeated word is one literal, pushed every time. */
        EXPECT_EQ(2, codePtr->numLiterals);
        // Both literal indexes fit in one byte, so each push takes 2 bytes and the invoke follows
        // at 2 * words, which is 510 for 255 words.
        const unsigned char *pc = codePtr->codeStart + 2 * c.words;
        EXPECT_EQ(c.invoke, Instruction(codePtr, pc)) << c.words;
    }
}

TEST_F(CompileTest, ManySubstitutedPartsAreJoinedInGroups)
{
    std::string word;
    for (int i = 0; i < 150; i++) {
        // Each repetition adds two values, the content of v and the literal comma.
        word += "$v,";
    }
    ByteCode *codePtr = Compile("puts " + word);
    ASSERT_NE(nullptr, codePtr);
    std::string code = Disasm(codePtr);
    /* 300 values: one concat of 255 leaves 46, joined by a second concat. */
    EXPECT_NE(std::string::npos, code.find("concat1 255; concat1 46; invokeStk1 2; done"));
    // The second group counts only what is left plus the first result, 300 - 255 + 1 = 46; a
    // second full group would take values belonging to other words.
    EXPECT_EQ(std::string::npos, code.find("concat1 255; concat1 255"));
}

TEST_F(CompileTest, EmptyScriptStillHasCode)
{
    ByteCode *codePtr = Compile("");
    ASSERT_NE(nullptr, codePtr);
    EXPECT_EQ(0, codePtr->numCommands);
    EXPECT_EQ(1, codePtr->maxStackDepth);
    // push1 with its operand takes 2 bytes and done takes 1.
    EXPECT_EQ(3, codePtr->numCodeBytes);
    EXPECT_EQ(0, codePtr->flags);
    EXPECT_EQ(1, codePtr->refCount);
    EXPECT_EQ(NULL, codePtr->procPtr);
    EXPECT_EQ((Namespace *)iPtr->globalNsPtr, codePtr->nsPtr);
}

TEST_F(CompileTest, HeaderRecordsTheCompileContext)
{
    // An unusual epoch shows that the header copies the interpreter's current value.
    iPtr->compileEpoch = 7;
    Kel_Obj *objPtr = Kel_NewStringObj("puts a", -1);
    Kel_IncrRefCount(objPtr);
    objects.push_back(objPtr);
    ASSERT_EQ(KEL_OK, KelSetByteCodeFromAny(interp, objPtr, NULL, NULL));
    EXPECT_EQ(&kelByteCodeType, objPtr->typePtr);
    ByteCode *codePtr = (ByteCode *)objPtr->internalRep.otherValuePtr;
    EXPECT_EQ(7, codePtr->compileEpoch);
    EXPECT_EQ(interp, (Kel_Interp *)codePtr->interpHandle->object);
    // The code points into the object's own string and keeps no copy, so it relies on that string
    // staying in place.
    EXPECT_EQ(objPtr->bytes, codePtr->source);
    EXPECT_EQ(6, codePtr->numSrcBytes);
    EXPECT_EQ(2, codePtr->numLiterals);
    EXPECT_EQ(0, codePtr->numExceptRanges);
    // Without exception ranges or auxiliary data the pointers are null, so the counts have to be
    // checked before they are followed.
    EXPECT_EQ(NULL, codePtr->exceptRanges);
    EXPECT_EQ(NULL, codePtr->auxData);
    /* Every array of the block starts on an 8-byte boundary. */
    EXPECT_EQ(0u, (uintptr_t)codePtr->codeStart % 8);
    EXPECT_EQ(0u, (uintptr_t)codePtr->literals % 8);
}

TEST_F(CompileTest, CommandNameLiteralCachesTheCommand)
{
    ByteCode *codePtr = Compile("puts a; undefined b");
    ASSERT_NE(nullptr, codePtr);
    // "puts" exists when the script is compiled, so its literal already carries the command type.
    // The argument "a" and the unknown name "undefined" stay plain strings.
    EXPECT_EQ(&kelCmdNameType, codePtr->literals[0]->typePtr);
    EXPECT_EQ(NULL, codePtr->literals[1]->typePtr);
    EXPECT_EQ("undefined", std::string(Kel_GetString(codePtr->literals[2])));
    EXPECT_EQ(NULL, codePtr->literals[2]->typePtr);
}

TEST_F(CompileTest, CommandLocationMap)
{
    // Each entry reads code offset + length @ source offset + length. In the first case two pushes
    // and an invoke make 6 bytes and the pop makes 7, so the second command starts at 7. It has no
    // pop, and the final done belongs to no command.
    struct {
        const char *script;
        const char *map;
    } cases[] = {
        /* Top-level commands cover the pop after them; the terminator is not source. */
        {"puts a\nputs b", "0+7@0+6 7+6@7+6"},
        /* A command that ends the script keeps a final ";" in its source. */
        {"puts a;", "0+6@0+7"},
        {"  puts a  ", "0+6@2+8"},
        /* A nested command is recorded after the one that holds it. */
        {"puts [foo x]", "0+10@0+12 2+6@6+5"},
        {"puts a\n\nputs [foo]\n", "0+7@0+6 7+8@8+10 9+4@14+3"},
    };
    for (const auto &c : cases) {
        ByteCode *codePtr = Compile(c.script);
        ASSERT_NE(nullptr, codePtr) << c.script;
        EXPECT_EQ(c.map, CmdMap(codePtr)) << c.script << ": " << Disasm(codePtr, true);
    }
}

TEST_F(CompileTest, LongCommandsUseFiveByteMapEntries)
{
    std::string longWord(200, 'x');
    // The first command is 5 + 200 = 205 characters long; the newline after it puts the second
    // command at offset 206.
    std::string script = "puts " + longWord + "\nputs b";
    ByteCode *codePtr = Compile(script);
    ASSERT_NE(nullptr, codePtr);
    EXPECT_EQ("0+7@0+205 7+6@206+6", CmdMap(codePtr));
    /* Source length 205 and source delta 206 each take the five-byte form. */
    EXPECT_EQ(0xFF, codePtr->srcDeltaStart[1]);
    EXPECT_EQ(0xFF, codePtr->srcLengthStart[0]);
    // In turn: two one-byte code deltas, two one-byte code lengths, the source deltas 0 and 206,
    // and the source lengths 205 and 6.
    EXPECT_EQ(1 + 1 + 1 + 1 + (1 + 5) + (5 + 1), codePtr->numCmdLocBytes);
}

TEST_F(CompileTest, SourceOfAnInstruction)
{
    const char *script = "puts a\nputs [foo x]";
    ByteCode *codePtr = Compile(script);
    ASSERT_NE(nullptr, codePtr);
    struct {
        int pc;
        // The innermost command wins. Offset 6 is the pop after the first command, 7 pushes the
        // outer "puts", 9 to 14 belong to foo x, and 15 is the outer invoke again.
        const char *source;
    } cases[] = {{0, "puts a"}, {6, "puts a"}, {7, "puts [foo x]"}, {9, "foo x"},
                 {13, "foo x"}, {15, "puts [foo x]"}};
    for (const auto &c : cases) {
        int length = -1;
        const char *src = GetCommandSourceForPc(codePtr->codeStart + c.pc, codePtr, &length);
        ASSERT_NE(nullptr, src) << c.pc;
        // The returned pointer leads into the whole script and is not terminated at the end of the
        // command, so the length is needed.
        EXPECT_EQ(c.source, std::string(src, (size_t)length)) << c.pc;
    }
    // Offsets just past the end and just before the start belong to no command and give null.
    EXPECT_EQ(nullptr, GetCommandSourceForPc(codePtr->codeStart + codePtr->numCodeBytes, codePtr,
                                             NULL));
    EXPECT_EQ(nullptr, GetCommandSourceForPc(codePtr->codeStart - 1, codePtr, NULL));
}

// Holds what a failed compilation leaves behind: the message, the trace in errorInfo and the line
// on which the failing command starts.
struct ErrorCase {
    const char *script;
    const char *message;
    const char *errorInfo;
    int errorLine;
};

void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.script; }

class ScriptErrors : public CompileTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ScriptErrors, MessageAndTrace)
{
    const ErrorCase &c = GetParam();
    // The compilation has to run first, because the trace and the line are read from the
    // interpreter afterwards.
    EXPECT_EQ(c.message, CompileFails(c.script));
    EXPECT_EQ(c.errorInfo, ErrorInfo());
    EXPECT_EQ(c.errorLine, interp->errorLine);
}

const ErrorCase errorCases[] = {
    {"puts a\nputs {b", "missing close-brace",
     "missing close-brace\n    while compiling\n\"puts\"", 2},
    {"puts \"a\"b", "extra characters after close-quote",
     "extra characters after close-quote\n    while compiling\n\"puts \"a\"", 1},
    {"puts a\n\nset", "wrong # args: should be \"set varName ?newValue?\"",
     "wrong # args: should be \"set varName ?newValue?\"\n    while compiling\n\"set\"", 3},
    {"puts [set]", "wrong # args: should be \"set varName ?newValue?\"",
     "wrong # args: should be \"set varName ?newValue?\"\n    while compiling\n\"set\"\n"
     "    while compiling\n\"puts [set]\"",
     1},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScriptErrors, ::testing::ValuesIn(errorCases));

TEST_F(CompileTest, LongFailingCommandIsCutInTheTrace)
{
    // The command has 4 + 200 + 4 = 208 characters, of which the trace quotes the first 150
    // followed by three dots.
    std::string script = "set " + std::string(200, 'a') + " b c";
    CompileFails(script);
    std::string expected = "wrong # args: should be \"set varName ?newValue?\"\n    while compiling\n\"" +
                           script.substr(0, 150) + "...\"";
    EXPECT_EQ(expected, ErrorInfo());
}

TEST_F(CompileTest, TermOffset)
{
    // termOffset tells where compilation stopped. With nested set that is the first closing
    // bracket outside quoting: in "puts {a]}] x" the one at 7 is inside braces, so 9 is reported.
    // Without a bracket it is the end of the script.
    struct {
        const char *script;
        int nested;
        int termOffset;
    } cases[] = {
        {"puts a; puts b", 0, 14},
        {"puts a]; puts b", 1, 6},
        {"puts {a]}] x", 1, 9},
        {"puts a", 1, 6},
        {"", 1, 0},
    };
    for (const auto &c : cases) {
        CompileEnv env;
        KelInitCompileEnv(interp, &env, c.script, (int)strlen(c.script));
        ASSERT_EQ(KEL_OK, KelCompileScript(interp, c.script, -1, c.nested, &env)) << c.script;
        EXPECT_EQ(c.termOffset, iPtr->termOffset) << c.script;
        // No code object is built from this environment, so nothing else takes over the uses of
        // its literals.
        for (int i = 0; i < env.numLiterals; i++) {
            KelReleaseLiteral(interp, env.literals[i].objPtr);
        }
        KelFreeCompileEnv(&env);
    }
}

TEST_F(CompileTest, BracketTermFlagStopsAtTheBracket)
{
    Kel_Obj *objPtr = Kel_NewStringObj("puts a] puts b", -1);
    Kel_IncrRefCount(objPtr);
    objects.push_back(objPtr);
    // The flag is read from the interpreter during compilation and cleared right after, so that
    // later scripts are compiled in full.
    iPtr->evalFlags = KEL_BRACKET_TERM;
    ASSERT_EQ(KEL_OK, KelSetByteCodeFromAny(interp, objPtr, NULL, NULL));
    iPtr->evalFlags = 0;
    ByteCode *codePtr = (ByteCode *)objPtr->internalRep.otherValuePtr;
    // The recorded source ends before the bracket, and the second "puts" leaves no instruction
    // behind.
    EXPECT_EQ(6, codePtr->numSrcBytes);
    EXPECT_EQ("push1 \"puts\"; push1 \"a\"; invokeStk1 2; done", Disasm(codePtr));
}

TEST_F(CompileTest, CommandTracesStopInlineCompilation)
{
    iPtr->flags |= DONT_COMPILE_CMDS_INLINE;
    // With the flag set, even set is compiled as an ordinary call with its name pushed as a word.
    // Once it is cleared, the same script gives a direct store without an invoke.
    EXPECT_EQ("push1 \"set\"; push1 \"a\"; push1 \"1\"; invokeStk1 3; done", Code("set a 1"));
    iPtr->flags &= ~DONT_COMPILE_CMDS_INLINE;
    EXPECT_EQ("push1 \"a\"; push1 \"1\"; storeScalarStk; done", Code("set a 1"));
}

int hookCalls = 0;
// Passes clientData back as its result, so the test chooses the outcome through that argument.
int Hook(Kel_Interp *, CompileEnv *envPtr, ClientData clientData)
{
    hookCalls++;
    // The script is already complete at this point, down to its closing done.
    EXPECT_EQ(INST_DONE, envPtr->codeNext[-1]);
    return (int)(intptr_t)clientData;
}

TEST_F(CompileTest, HookRunsBeforeTheCodeIsBuilt)
{
    Kel_Obj *objPtr = Kel_NewStringObj("puts a", -1);
    Kel_IncrRefCount(objPtr);
    objects.push_back(objPtr);
    hookCalls = 0;
    // The hook returns the 1 given here, and the caller receives that failure.
    EXPECT_EQ(KEL_ERROR, KelSetByteCodeFromAny(interp, objPtr, Hook, (ClientData)(intptr_t)1));
    EXPECT_EQ(1, hookCalls);
    /* The code is built even when the hook fails. */
    EXPECT_EQ(&kelByteCodeType, objPtr->typePtr);
}

TEST_F(CompileTest, CompileTraceShowsTopLevelCommands)
{
    testing::internal::CaptureStdout();
    // The switch is a global variable, so it is set for this one compilation only.
    kelTraceCompile = 1;
    Compile("puts \"a\tb\"\nputs [foo " + std::string(60, 'x') + "]");
    kelTraceCompile = 0;
    std::string out = testing::internal::GetCapturedStdout();
    // Quotes and the tab are printed as escapes. The second command is cut after 10 + 45 = 55
    // characters, and the nested foo gets no line of its own.
    EXPECT_EQ("  Compiling: \"puts \\\"a\\tb\\\"\"\n  Compiling: \"puts [foo " +
                  std::string(45, 'x') + "\"\n",
              out);
}

TEST_F(CompileTest, DeepNestingFailsInsteadOfOverflowing)
{
    std::string script;
    // Each brace body is compiled as a script inside the previous one, so 3000 levels would mean
    // as many nested compilations.
    for (int i = 0; i < 3000; i++) {
        script += "if 1 {";
    }
    script += "puts";
    for (int i = 0; i < 3000; i++) {
        script += "}";
    }
    int code = KEL_OK;
    EXPECT_EQ(nullptr, Compile(script, &code));
    // The depth limit is reported as an ordinary error with a message, and no code comes back.
    EXPECT_EQ(KEL_ERROR, code);
    EXPECT_EQ("too many nested scripts to compile", Result());
}

} // namespace
