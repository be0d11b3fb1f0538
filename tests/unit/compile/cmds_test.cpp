/* Tests of the command compilers: the inline code of each of the ten commands at global level
 * and in a procedure, every rule by which they decline, their errors and trace lines, and the
 * widening of their jumps with the exception ranges and command map behind them. */
#include "compileFixture.h"

#include <string>

namespace {

// A script and the listing expected for its code. The number after an arrow is the offset of the
// target from the start of the code, so a change in one instruction's length shifts the targets
// behind it. To check a row by hand, count 2 bytes for push1, jump1 and invokeStk1, 1 for pop and
// loadScalarStk, and 5 for beginCatch4.
struct CodeCase {
    const char *script;
    const char *code;
};

// Googletest finds this by the argument's type and prints the script in place of the raw bytes of
// the struct. It has to stand in the namespace of CodeCase.
void PrintTo(const CodeCase &c, std::ostream *os) { *os << c.script; }

// Compiles without a procedure, so there are no local slots and variables are reached by a name on
// the stack.
class GlobalCode : public CompileTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(GlobalCode, Instructions) { EXPECT_EQ(GetParam().code, Code(GetParam().script)); }

// Shows where the forms part. Increments from -127 to 127 go into the instruction, while 128, -128
// and 1e2 are pushed as words. A name known at compile time gives the Scalar or Array form; an
// element name in braces, or a name taken from a variable, gets the plain Stk form and is sorted
// out at run time. In the "while" row the test fills bytes 0 to 7, the body 8 to 12 and the jump
// back 13 and 14, so the exit goes to 15.
const CodeCase globalCases[] = {
    {"break", "break; done"},
    {"continue", "continue; done"},
    {"expr {$x > 1}", "push1 \"x\"; loadScalarStk; push1 \"1\"; gt; done"},
    {"expr 1 + $x", "push1 \"1\"; push1 \" \"; push1 \"+\"; push1 \" \"; push1 \"x\"; "
                    "loadScalarStk; concat1 5; exprStk; done"},
    {"set a", "push1 \"a\"; loadScalarStk; done"},
    {"set a 1", "push1 \"a\"; push1 \"1\"; storeScalarStk; done"},
    {"set a(b) 1", "push1 \"a\"; push1 \"b\"; push1 \"1\"; storeArrayStk; done"},
    {"set a() 2", "push1 \"a\"; push1 \"\"; push1 \"2\"; storeArrayStk; done"},
    {"set a($i) $v", "push1 \"a\"; push1 \"i\"; loadScalarStk; push1 \"v\"; loadScalarStk; "
                     "storeArrayStk; done"},
    {"set \"a($i)\" 1", "push1 \"a\"; push1 \"i\"; loadScalarStk; push1 \"1\"; storeArrayStk; "
                        "done"},
    {"set a(b", "push1 \"a(b\"; loadScalarStk; done"},
    {"set \"a(\" 1", "push1 \"a(\"; push1 \"1\"; storeScalarStk; done"},
    {"set {a(b)} 1", "push1 \"a(b)\"; push1 \"1\"; storeStk; done"},
    {"set $n 1", "push1 \"n\"; loadScalarStk; push1 \"1\"; storeStk; done"},
    /* An element text holding a double quote leaves the name to run time. */
    {"set a(x\"y) 1", "push1 \"a(x\"y)\"; push1 \"1\"; storeStk; done"},
    {"set \"a(x\\\"y)\" 1", "push1 \"a(x\"y)\"; push1 \"1\"; storeStk; done"},
    {"set ::ns::x 1", "push1 \"::ns::x\"; push1 \"1\"; storeScalarStk; done"},
    {"incr x", "push1 \"x\"; incrScalarStkImm 1; done"},
    {"incr x 127", "push1 \"x\"; incrScalarStkImm 127; done"},
    {"incr x -127", "push1 \"x\"; incrScalarStkImm -127; done"},
    {"incr x 0x10", "push1 \"x\"; incrScalarStkImm 16; done"},
    {"incr x 128", "push1 \"x\"; push1 \"128\"; incrScalarStk; done"},
    {"incr x -128", "push1 \"x\"; push1 \"-128\"; incrScalarStk; done"},
    {"incr x 1e2", "push1 \"x\"; push1 \"1e2\"; incrScalarStk; done"},
    {"incr x $d", "push1 \"x\"; push1 \"d\"; loadScalarStk; incrScalarStk; done"},
    {"incr a(b)", "push1 \"a\"; push1 \"b\"; incrArrayStkImm 1; done"},
    {"incr a(b) $d", "push1 \"a\"; push1 \"b\"; push1 \"d\"; loadScalarStk; incrArrayStk; done"},
    {"incr {a(b)} 3", "push1 \"a(b)\"; incrStkImm 3; done"},
    {"incr $n", "push1 \"n\"; loadScalarStk; incrStkImm 1; done"},
    {"incr $n 300", "push1 \"n\"; loadScalarStk; push1 \"300\"; incrStk; done"},
    {"catch {puts}", "beginCatch4 0; push1 \"puts\"; invokeStk1 1; pop; push1 \"0\"; jump1 ->15; "
                     "pushReturnCode; endCatch; done"},
    {"while {$i < 3} {incr i}", "push1 \"i\"; loadScalarStk; push1 \"3\"; lt; jumpFalse1 ->15; "
                                "push1 \"i\"; incrScalarStkImm 1; pop; jump1 ->0; push1 \"\"; "
                                "done"},
    {"for {set i 0} {$i < 3} {incr i} {puts}",
     "push1 \"i\"; push1 \"0\"; storeScalarStk; pop; push1 \"i\"; loadScalarStk; push1 \"3\"; lt; "
     "jumpFalse1 ->26; push1 \"puts\"; invokeStk1 1; pop; push1 \"i\"; incrScalarStkImm 1; pop; "
     "jump1 ->6; push1 \"\"; done"},
    {"if 1 {puts}", "push1 \"1\"; tryCvtToNumeric; jumpFalse1 ->11; push1 \"puts\"; invokeStk1 1; "
                    "jump1 ->13; push1 \"\"; done"},
    {"if 1 then {puts} else {puts b}",
     "push1 \"1\"; tryCvtToNumeric; jumpFalse1 ->11; push1 \"puts\"; invokeStk1 1; jump1 ->17; "
     "push1 \"puts\"; push1 \"b\"; invokeStk1 2; done"},
    {"if 1 {puts} elseif 2 {puts b} else {puts c}",
     "push1 \"1\"; tryCvtToNumeric; jumpFalse1 ->11; push1 \"puts\"; invokeStk1 1; jump1 ->30; "
     "push1 \"2\"; tryCvtToNumeric; jumpFalse1 ->24; push1 \"puts\"; push1 \"b\"; invokeStk1 2; "
     "jump1 ->30; push1 \"puts\"; push1 \"c\"; invokeStk1 2; done"},
    /* Without "else" the word after a body is the else body. */
    {"if 1 {a} b", "push1 \"1\"; tryCvtToNumeric; jumpFalse1 ->11; push1 \"a\"; invokeStk1 1; "
                   "jump1 ->15; push1 \"b\"; invokeStk1 1; done"},
    {"if 1 $body", "push1 \"if\"; push1 \"1\"; push1 \"body\"; loadScalarStk; invokeStk1 3; done"},
    {"if 1 then $body", "push1 \"1\"; tryCvtToNumeric; jumpFalse1 ->11; push1 \"body\"; "
                        "loadScalarStk; evalStk; jump1 ->13; push1 \"\"; done"},
};

INSTANTIATE_TEST_SUITE_P(Cases, GlobalCode, ::testing::ValuesIn(globalCases));

class ProcCode : public CompileTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ProcCode, Instructions)
{
    // x takes slot 0 and a slot 1, so the first local a script adds gets slot 2.
    InProc({"x", "a"});
    EXPECT_EQ(GetParam().code, Code(GetParam().script));
}

// Storing creates a missing local. foreach claims hidden slots before its variables: with one
// list, slot 2 holds the list, 3 the loop counter and 4 the variable i. In "catch {puts} v" a
// normal end pushes 0 and jumps to endCatch at 21. An error lands on pushResult at 16, stores the
// result in v and pushes the return code, so both ways leave one value on the stack.
const CodeCase procCases[] = {
    {"set x", "loadScalar1 0; done"},
    {"set x 1", "push1 \"1\"; storeScalar1 0; done"},
    {"set a(b) 1", "push1 \"b\"; push1 \"1\"; storeArray1 1; done"},
    {"set a(b)", "push1 \"b\"; loadArray1 1; done"},
    {"set y 2; set y", "push1 \"2\"; storeScalar1 2; pop; loadScalar1 2; done"},
    /* Reading does not create a local. */
    {"set z; set z(b)", "push1 \"z\"; loadScalarStk; pop; push1 \"z\"; push1 \"b\"; loadArrayStk; "
                        "done"},
    {"set ::g 1", "push1 \"::g\"; push1 \"1\"; storeScalarStk; done"},
    {"set q::r 1", "push1 \"q::r\"; push1 \"1\"; storeScalarStk; done"},
    {"puts $x $a(1) $w", "push1 \"puts\"; loadScalar1 0; push1 \"1\"; loadArray1 1; push1 \"w\"; "
                         "loadScalarStk; invokeStk1 4; done"},
    {"puts $::x", "push1 \"puts\"; push1 \"::x\"; loadScalarStk; invokeStk1 2; done"},
    {"incr x", "incrScalar1Imm 0 1; done"},
    {"incr x 5", "incrScalar1Imm 0 5; done"},
    {"incr x $d", "push1 \"d\"; loadScalarStk; incrScalar1 0; done"},
    {"incr a(b) 2", "push1 \"b\"; incrArray1Imm 1 2; done"},
    {"incr a(b) 200", "push1 \"b\"; push1 \"200\"; incrArray1 1; done"},
    /* incr looks locals up without creating them. */
    {"incr u", "push1 \"u\"; incrScalarStkImm 1; done"},
    {"catch {puts} v", "beginCatch4 0; push1 \"puts\"; invokeStk1 1; storeScalar1 2; pop; "
                       "push1 \"0\"; jump1 ->21; pushResult; storeScalar1 2; pop; pushReturnCode; "
                       "endCatch; done"},
    {"catch {expr 1} x", "beginCatch4 0; push1 \"1\"; tryCvtToNumeric; storeScalar1 0; pop; "
                         "push1 \"0\"; jump1 ->20; pushResult; storeScalar1 0; pop; "
                         "pushReturnCode; endCatch; done"},
    {"foreach i {1 2 3} {puts $i}",
     "push1 \"1 2 3\"; storeScalar1 2; pop; foreach_start4 0; foreach_step4 0; jumpFalse1 ->26; "
     "push1 \"puts\"; loadScalar1 4; invokeStk1 2; pop; jump1 ->10; push1 \"\"; done"},
    {"foreach {i j} $l k {4 5} {puts}",
     "push1 \"l\"; loadScalarStk; storeScalar1 2; pop; push1 \"4 5\"; storeScalar1 3; pop; "
     "foreach_start4 0; foreach_step4 0; jumpFalse1 ->30; push1 \"puts\"; invokeStk1 1; pop; "
     "jump1 ->16; push1 \"\"; done"},
    {"foreach \"x y\" {1 2} $b",
     "push1 \"1 2\"; storeScalar1 2; pop; foreach_start4 0; foreach_step4 0; jumpFalse1 ->24; "
     "push1 \"b\"; loadScalarStk; evalStk; pop; jump1 ->10; push1 \"\"; done"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProcCode, ::testing::ValuesIn(procCases));

TEST_F(CompileTest, CompiledLocalsCreatedByTheCompilers)
{
    InProc({"x"});
    ASSERT_NE(nullptr, Compile("set y 1; set a(1) 2; catch {} c; foreach {p q} {1} r {2} {}; "
                               "set ::g 3; set n::m 4"));
    // Slots are handed out in order of first need. The three shown as # are the two value lists
    // and the loop counter of foreach, and they come before p, q and r. Names with a namespace,
    // ::g and n::m, get no slot.
    EXPECT_EQ("x y a c # # # p q r", Locals());
    CompiledLocal *localPtr = proc.firstLocalPtr->nextPtr->nextPtr;
    EXPECT_EQ(VAR_ARRAY, localPtr->flags);
    EXPECT_EQ(2, localPtr->frameIndex);
    // Two further on from a, past c, stands the first unnamed slot.
    EXPECT_EQ(VAR_SCALAR | VAR_TEMPORARY, localPtr->nextPtr->nextPtr->flags);
}

TEST_F(CompileTest, ForeachAuxDataNamesTheLocals)
{
    InProc({"x"});
    ByteCode *codePtr = Compile("foreach {p q} {1 2} x {3} {}");
    ASSERT_NE(nullptr, codePtr);
    ASSERT_EQ(1, codePtr->numAuxDataItems);
    EXPECT_EQ(&kelForeachInfoType, codePtr->auxData[0].type);
    ForeachInfo *infoPtr = (ForeachInfo *)codePtr->auxData[0].clientData;
    EXPECT_EQ(2, infoPtr->numLists);
    // Slot 0 is x. The two lists take slots 1 and 2, the counter 3, and p and q get 4 and 5; the x
    // in the second list is found as a local and keeps slot 0.
    EXPECT_EQ(1, infoPtr->firstValueTemp);
    EXPECT_EQ(3, infoPtr->loopCounterTemp);
    EXPECT_EQ(2, infoPtr->varLists[0]->numVars);
    EXPECT_EQ(4, infoPtr->varLists[0]->varIndexes[0]);
    EXPECT_EQ(5, infoPtr->varLists[0]->varIndexes[1]);
    EXPECT_EQ(1, infoPtr->varLists[1]->numVars);
    EXPECT_EQ(0, infoPtr->varLists[1]->varIndexes[0]);
    // The fields are kind, nesting level, first byte + length, then the break, continue and catch
    // offsets, with -1 for none. The empty body is one push of 2 bytes at 22. continue goes to the
    // step at 15, and break goes to 27, past the jump back.
    EXPECT_EQ("loop 1 22+2 b27 c15 k-1", Ranges(codePtr)) << Disasm(codePtr, true);
}

TEST_F(CompileTest, WideLocalIndices)
{
    std::vector<std::string> formals;
    // 300 formals carry the indices past 255, the highest a one-byte operand can hold. Beyond it
    // the four-byte load and store forms are needed.
    for (int i = 0; i < 300; i++) {
        formals.push_back("v" + std::to_string(i));
    }
    InProc(formals);
    EXPECT_EQ("push1 \"1\"; storeScalar4 299; done", Code("set v299 1"));
    EXPECT_EQ("push1 \"puts\"; loadScalar4 280; invokeStk1 2; done", Code("puts $v280"));
    /* incr has only one-byte local forms: a local beyond 255 is reached by name. */
    EXPECT_EQ("push1 \"v299\"; incrScalarStkImm 1; done", Code("incr v299"));
    EXPECT_EQ("incrScalar1Imm 255 1; done", Code("incr v255"));
}

// inProc tells whether the script is compiled with a procedure's locals. Rows that set it show
// that the decline comes from the words of the command and not from a lack of locals.
struct DeclineCase {
    const char *script;
    bool inProc;
};

void PrintTo(const DeclineCase &c, std::ostream *os) { *os << c.script; }

class Declines : public CompileTest, public ::testing::WithParamInterface<DeclineCase> {};

TEST_P(Declines, CompiledAsAnInvocation)
{
    const DeclineCase &c = GetParam();
    if (c.inProc) {
        InProc({"x"});
    }
    ByteCode *codePtr = Compile(c.script);
    ASSERT_NE(nullptr, codePtr) << Result();
    std::string code = Disasm(codePtr);
    std::string name(c.script, strcspn(c.script, " "));
    // A declined command is compiled as an ordinary call, so its code opens by pushing the
    // command's name. The checks below make sure that no inline code or aux data is left from the
    // attempt.
    EXPECT_EQ(0u, code.find("push1 \"" + name + "\"")) << code;
    EXPECT_NE(std::string::npos, code.find("invokeStk1")) << code;
    EXPECT_EQ(std::string::npos, code.find("beginCatch4")) << code;
    EXPECT_EQ(std::string::npos, code.find("foreach_start4")) << code;
    EXPECT_EQ(std::string::npos, code.find("jumpFalse")) << code;
    EXPECT_EQ(0, codePtr->numAuxDataItems);
}

// Reasons to decline: a catch or foreach variable that is not a plain local scalar, an empty
// variable list, a catch body that does not compile (its error must come at run time, where catch
// can trap it), and a word of "if" that could turn out to be a keyword such as "then". A quoted
// test like "$i < 3" is substituted once, before "while" starts, so compiling it as a test made
// anew in each pass would change what the loop does.
const DeclineCase declineCases[] = {
    {"catch {puts} v", false},
    {"catch {puts} $v", true},
    {"catch {puts} [v]", true},
    {"catch {puts} a(b)", true},
    {"catch {puts} n::v", true},
    {"catch {set}", true},
    {"catch {puts {}x}", false},
    {"for {} \"$i\" {} {}", false},
    {"for {} [t] {} {}", true},
    {"foreach i {1 2} {puts}", false},
    {"foreach $v {1 2} {puts}", true},
    {"foreach {a(1)} {1 2} {puts}", true},
    {"foreach {i n::j} {1 2} {puts}", true},
    {"foreach {i} {1} $j {2} {puts}", true},
    {"foreach {} {1 2} {puts}", true},
    {"foreach i {1} {} {2} {puts}", true},
    {"if 1 $body", false},
    {"if 1 {puts} $x", false},
    {"if 1 {puts} elseif 2 {puts} [e] {puts}", false},
    {"while \"$i < 3\" {incr i}", false},
    {"while [t] {}", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, Declines, ::testing::ValuesIn(declineCases));

TEST_F(CompileTest, DeclinedCodeIsDropped)
{
    InProc({"x"});
    /* The catch emitted its beginning before its body failed; none of it stays. */
    ByteCode *codePtr = Compile("puts a; catch {set} v; puts b");
    ASSERT_NE(nullptr, codePtr);
    EXPECT_EQ("push1 \"puts\"; push1 \"a\"; invokeStk1 2; pop; push1 \"catch\"; push1 \"set\"; "
              "push1 \"v\"; invokeStk1 3; pop; push1 \"puts\"; push1 \"b\"; invokeStk1 2; done",
              Disasm(codePtr));
    // Only the three commands of the script count, not the "set" tried inside the catch.
    EXPECT_EQ(3, codePtr->numCommands);
    // Each entry is code offset + length @ source offset + length. The 7 bytes of the first
    // command are 6 for the call and 1 for the pop behind it; the last command has no pop.
    EXPECT_EQ("0+7@0+6 7+9@8+13 16+6@23+6", CmdMap(codePtr));
}

struct ErrorCase {
    const char *script;
    bool inProc;
    const char *message;
    const char *trace; /* errorInfo after the message; "" for the plain compile trace */
};

void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.script; }

class CompileErrors : public CompileTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CompileErrors, MessageAndTrace)
{
    const ErrorCase &c = GetParam();
    if (c.inProc) {
        InProc({"x"});
    }
    EXPECT_EQ(c.message, CompileFails(c.script));
    // errorInfo grows from the inside out: the message, the trace of the nested script or
    // expression if there is one, and at the end the whole script.
    std::string expected = std::string(c.message) + c.trace + "\n    while compiling\n\"" +
                           c.script + "\"";
    EXPECT_EQ(expected, ErrorInfo());
}

const ErrorCase errorCases[] = {
    {"break x", false, "wrong # args: should be \"break\"", ""},
    {"continue x", false, "wrong # args: should be \"continue\"", ""},
    {"expr", false, "wrong # args: should be \"expr arg ?arg ...?\"", ""},
    {"catch", false, "wrong # args: should be \"catch command ?varName?\"", ""},
    {"catch a b c", true, "wrong # args: should be \"catch command ?varName?\"", ""},
    {"for a b c", false, "wrong # args: should be \"for start test next command\"", ""},
    {"foreach i {}", true,
     "wrong # args: should be \"foreach varList list ?varList list ...? command\"", ""},
    {"foreach i {} j {}", true,
     "wrong # args: should be \"foreach varList list ?varList list ...? command\"", ""},
    {"foreach {a {b}c} {1} {}", true, "list element in braces followed by \"c\" instead of space",
     ""},
    {"if", false, "wrong # args: no expression after \"if\" argument", ""},
    {"if 1 {} elseif", false, "wrong # args: no expression after \"elseif\" argument", ""},
    {"if 1", false, "wrong # args: no script following \"1\" argument", ""},
    {"if {1} then", false, "wrong # args: no script following \"then\" argument", ""},
    {"if 1 {} else", false, "wrong # args: no script following \"else\" argument", ""},
    {"if 1 {} else {} x", false,
     "wrong # args: extra words after \"else\" clause in \"if\" command", ""},
    {"incr", false, "wrong # args: should be \"incr varName ?increment?\"", ""},
    {"incr a 1 2", false, "wrong # args: should be \"incr varName ?increment?\"", ""},
    {"set", false, "wrong # args: should be \"set varName ?newValue?\"", ""},
    {"set a b c", false, "wrong # args: should be \"set varName ?newValue?\"", ""},
    {"while 1", false, "wrong # args: should be \"while test command\"", ""},
    {"for {set} 1 {} {}", false, "wrong # args: should be \"set varName ?newValue?\"",
     "\n    while compiling\n\"set\"\n    (\"for\" initial command)"},
    {"for {} {1 <} {} {}", false, "syntax error in expression \"1 <\"",
     "\n    (\"for\" test expression)"},
    {"for {} 1 {} {puts\nset}", false, "wrong # args: should be \"set varName ?newValue?\"",
     "\n    while compiling\n\"set\"\n    (\"for\" body line 2)"},
    {"for {} 1 {set} {}", false, "wrong # args: should be \"set varName ?newValue?\"",
     "\n    while compiling\n\"set\"\n    (\"for\" loop-end command)"},
    {"foreach i {} {\n\nset}", true, "wrong # args: should be \"set varName ?newValue?\"",
     "\n    while compiling\n\"set\"\n    (\"foreach\" body line 3)"},
    {"if {1 <} {}", false, "syntax error in expression \"1 <\"", "\n    (\"if\" test expression)"},
    {"if 1 {set}", false, "wrong # args: should be \"set varName ?newValue?\"",
     "\n    while compiling\n\"set\"\n    (\"if\" then script line 1)"},
    {"if 0 {} else {\nset}", false, "wrong # args: should be \"set varName ?newValue?\"",
     "\n    while compiling\n\"set\"\n    (\"if\" else script line 2)"},
    {"while {1 <} {}", false, "syntax error in expression \"1 <\"",
     "\n    (\"while\" test expression)"},
    {"while 1 {set}", false, "wrong # args: should be \"set varName ?newValue?\"",
     "\n    while compiling\n\"set\"\n    (\"while\" body line 1)"},
    {"incr x [set]", false, "wrong # args: should be \"set varName ?newValue?\"",
     "\n    while compiling\n\"set\"\n    (increment expression)"},
    {"incr a(x\"y)", false, "extra characters after close-quote",
     "\n    (parsing index for array \"a\")"},
    {"incr a(\"x)", false, "extra characters after close-quote",
     "\n    (parsing index for array \"a\")"},
    {"puts $a([set])", false, "wrong # args: should be \"set varName ?newValue?\"",
     "\n    while compiling\n\"set\"\n    (parsing index for array \"a\")"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CompileErrors, ::testing::ValuesIn(errorCases));

TEST_F(CompileTest, ClauseMessagesQuoteAtMostTheirLimit)
{
    // The quoted word stops after 20 characters, with the opening brace counted: "{$" and the
    // letters a to r.
    EXPECT_EQ("wrong # args: no script following \"{$abcdefghijklmnopqr\" argument",
              CompileFails("if {$abcdefghijklmnopqrstuvwxyz}"));
    // Inside a nested command the quoted clause word must end with the word itself and not run on
    // into the closing bracket.
    EXPECT_EQ("wrong # args: no expression after \"elseif\" argument",
              CompileFails("puts [if 1 {} elseif]"));
}

/* ---------------------------------------------------------------- exception ranges */

TEST_F(CompileTest, NestedRangesResolveInnermostFirst)
{
    InProc({"x"});
    ByteCode *codePtr = Compile("while 1 {catch {break}; continue}");
    ASSERT_NE(nullptr, codePtr);
    EXPECT_EQ("0:push1 \"1\"; 2:tryCvtToNumeric; 3:jumpFalse1 ->23; 5:beginCatch4 1; 10:break; "
              "11:pop; 12:push1 \"0\"; 14:jump1 ->17; 16:pushReturnCode; 17:endCatch; 18:pop; "
              "19:continue; 20:pop; 21:jump1 ->0; 23:push1 \"\"; 25:done",
              Disasm(codePtr, true));
    EXPECT_EQ(2, codePtr->maxExceptDepth);
    EXPECT_EQ("loop 1 5+15 b23 c0 k-1 | catch 2 10+1 b-1 c-1 k16", Ranges(codePtr));

    ExceptionRange *loopPtr = &codePtr->exceptRanges[0];
    ExceptionRange *catchPtr = &codePtr->exceptRanges[1];
    const unsigned char *start = codePtr->codeStart;
    // Only the one byte of "break" at 10 lies in the catch range. A second argument of 1 asks for
    // catch ranges alone, which makes no difference here, where the innermost range is a catch,
    // but leaves nothing for byte 19, which only the loop surrounds.
    EXPECT_EQ(catchPtr, FindExceptionRangeForPc(start + 10, 0, codePtr));
    EXPECT_EQ(catchPtr, FindExceptionRangeForPc(start + 10, 1, codePtr));
    EXPECT_EQ(loopPtr, FindExceptionRangeForPc(start + 19, 0, codePtr));
    EXPECT_EQ(nullptr, FindExceptionRangeForPc(start + 19, 1, codePtr));
    // The test at 0 and the exit code at 23 lie outside the loop's range of 5 to 19, so an
    // exception raised there does not belong to this loop.
    EXPECT_EQ(nullptr, FindExceptionRangeForPc(start + 0, 0, codePtr));
    EXPECT_EQ(nullptr, FindExceptionRangeForPc(start + 23, 0, codePtr));
}

/* ---------------------------------------------------------------- jump widening */

/* Checks that every jump, map entry and range offset lands on an instruction. */
void ExpectConsistent(ByteCode *codePtr)
{
    // One slot more than there are code bytes, since a range may end just past the last
    // instruction.
    std::vector<bool> starts((size_t)codePtr->numCodeBytes + 1, false);
    const unsigned char *pc = codePtr->codeStart;
    const unsigned char *end = pc + codePtr->numCodeBytes;
    while (pc < end) {
        starts[(size_t)(pc - codePtr->codeStart)] = true;
        pc += instructionTable[*pc].numBytes;
    }
    // The last instruction must end exactly at the end of the code. A failed ASSERT leaves only
    // this function, and the calling test carries on with its own checks.
    ASSERT_EQ(end, pc);
    starts[(size_t)codePtr->numCodeBytes] = true;
    for (pc = codePtr->codeStart; pc < end; pc += instructionTable[*pc].numBytes) {
        long offset = pc - codePtr->codeStart;
        long target = -1;
        switch (*pc) {
        case INST_JUMP1:
        case INST_JUMP_TRUE1:
        case INST_JUMP_FALSE1:
            // Distances count from the jump's opcode, not from the byte after the jump.
            target = offset + KelGetInt1AtPtr(pc + 1);
            break;
        case INST_JUMP4:
        case INST_JUMP_TRUE4:
        case INST_JUMP_FALSE4:
            target = offset + KelGetInt4AtPtr(pc + 1);
            break;
        default:
            // Goes on with the for loop and skips the checks on target, which is still -1 here.
            continue;
        }
        ASSERT_TRUE(target >= 0 && target <= codePtr->numCodeBytes) << offset;
        EXPECT_TRUE(starts[(size_t)target]) << "jump at " << offset << " to " << target;
    }
    for (int i = 0; i < codePtr->numExceptRanges; i++) {
        const ExceptionRange &r = codePtr->exceptRanges[i];
        EXPECT_TRUE(starts[(size_t)r.codeOffset]) << "range " << i;
        EXPECT_TRUE(starts[(size_t)(r.codeOffset + r.numCodeBytes)]) << "range end " << i;
        if (r.type == LOOP_EXCEPTION_RANGE) {
            EXPECT_TRUE(starts[(size_t)r.breakOffset]) << "break " << i;
            // -1 is allowed: the loop-end script of "for" has a range with no continue target.
            if (r.continueOffset != -1) {
                EXPECT_TRUE(starts[(size_t)r.continueOffset]) << "continue " << i;
            }
        } else {
            EXPECT_TRUE(starts[(size_t)r.catchOffset]) << "catch " << i;
        }
    }
    /* Every command of the long bodies begins with the push of its name. */
    std::string map = CompileTest::CmdMap(codePtr);
    size_t pos = 0;
    while (pos < map.size()) {
        // stol stops at the plus sign and so reads just the code offset of an entry such as
        // 7+9@8+13.
        long codeOffset = std::stol(map.substr(pos));
        EXPECT_TRUE(starts[(size_t)codeOffset]) << "command at " << codeOffset;
        pos = map.find(' ', pos);
        if (pos == std::string::npos) {
            break;
        }
        pos++;
    }
}

/* A body of n commands of 7 bytes each ("puts a" and its pop). */
std::string LongBody(int n)
{
    std::string body;
    for (int i = 0; i < n; i++) {
        // The last command keeps its value and has no pop, so 20 commands give 20 * 6 + 19 = 139
        // bytes. That is more than 127, the farthest a one-byte jump reaches forward.
        body += "puts a\n";
    }
    return body;
}

/* The absolute target of the jump at offset. */
long JumpTarget(ByteCode *codePtr, long offset)
{
    const unsigned char *pc = codePtr->codeStart + offset;
    if (*pc == INST_JUMP1 || *pc == INST_JUMP_TRUE1 || *pc == INST_JUMP_FALSE1) {
        return offset + KelGetInt1AtPtr(pc + 1);
    }
    // Anything else is taken for a four-byte jump, so the offset must be that of a jump
    // instruction.
    return offset + KelGetInt4AtPtr(pc + 1);
}

TEST_F(CompileTest, WhileWithALongBodyWidensItsExit)
{
    ByteCode *codePtr = Compile("while 1 {" + LongBody(20) + "}");
    ASSERT_NE(nullptr, codePtr);
    ExpectConsistent(codePtr);
    /* test (3), jumpFalse4 (5), body (20 commands of 6 bytes and 19 pops), pop, jump back. */
    EXPECT_EQ(INST_JUMP_FALSE4, codePtr->codeStart[3]);
    // 3 + 5 + 139, then 1 for the pop and 5 for the jump back, make 153.
    EXPECT_EQ(153, JumpTarget(codePtr, 3));
    // The way back is 148 bytes, too far for a signed byte, which ends at -128.
    EXPECT_EQ(INST_JUMP4, codePtr->codeStart[148]);
    EXPECT_EQ(0, JumpTarget(codePtr, 148));
    EXPECT_EQ("loop 1 8+139 b153 c0 k-1", Ranges(codePtr));
    /* The body's commands moved with the code. */
    EXPECT_EQ(8, std::stoi(CmdMap(codePtr).substr(CmdMap(codePtr).find(' ') + 1)));
}

TEST_F(CompileTest, ForWithALongBodyWidensItsExit)
{
    ByteCode *codePtr = Compile("for {} 1 {puts n} {" + LongBody(20) + "}");
    ASSERT_NE(nullptr, codePtr);
    ExpectConsistent(codePtr);
    /* push "" and pop (3), test (3), jumpFalse4 (5), body (139+1), next (6+1), jump back. */
    EXPECT_EQ(INST_JUMP_FALSE4, codePtr->codeStart[6]);
    EXPECT_EQ(163, JumpTarget(codePtr, 6));
    EXPECT_EQ(3, JumpTarget(codePtr, 158));
    // continue in the body goes to the loop-end script at 151. That script has a range of its own,
    // in which break still leaves the loop at 163 but continue has no target.
    EXPECT_EQ("loop 1 11+139 b163 c151 k-1 | loop 1 151+6 b163 c-1 k-1", Ranges(codePtr));
}

TEST_F(CompileTest, ForeachWithALongBodyWidensItsExit)
{
    InProc();
    ByteCode *codePtr = Compile("foreach i {1} {" + LongBody(20) + "}");
    ASSERT_NE(nullptr, codePtr);
    ExpectConsistent(codePtr);
    /* value list (5), start (5), step at 10, jumpFalse4 at 15, body at 20. */
    EXPECT_EQ(INST_JUMP_FALSE4, codePtr->codeStart[15]);
    EXPECT_EQ("loop 1 20+139 b165 c10 k-1", Ranges(codePtr));
    // The way back goes to the step and not to foreach_start4 at 5, which would begin the lists
    // again.
    EXPECT_EQ(10, JumpTarget(codePtr, 160));
    EXPECT_EQ(165, JumpTarget(codePtr, 15));
}

TEST_F(CompileTest, IfWithLongBodiesGetsFourByteJumps)
{
    ByteCode *codePtr = Compile("if 1 {" + LongBody(20) + "} else {" + LongBody(20) + "}");
    ASSERT_NE(nullptr, codePtr);
    ExpectConsistent(codePtr);
    /* Then body beyond 120 bytes: four-byte jumpFalse; the end jump is widened as well. */
    EXPECT_EQ(INST_JUMP_FALSE4, codePtr->codeStart[3]);
    EXPECT_EQ(INST_JUMP4, codePtr->codeStart[147]);
    // Each branch leaves its value on the stack, so no pop follows it: the then body fills bytes 8
    // to 146 and the end jump 147 to 151.
    EXPECT_EQ(152, JumpTarget(codePtr, 3));
    EXPECT_EQ(152 + 139, JumpTarget(codePtr, 147));
}

TEST_F(CompileTest, IfWithALongElseWidensTheEndJumpOnly)
{
    ByteCode *codePtr = Compile("if 1 {puts} else {" + LongBody(20) + "}");
    ASSERT_NE(nullptr, codePtr);
    ExpectConsistent(codePtr);
    /* The jumpFalse stays short, its target moved by 3 past the widened end jump. */
    EXPECT_EQ(INST_JUMP_FALSE1, codePtr->codeStart[3]);
    EXPECT_EQ(INST_JUMP4, codePtr->codeStart[9]);
    EXPECT_EQ(14, JumpTarget(codePtr, 3));
    EXPECT_EQ(14 + 139, JumpTarget(codePtr, 9));
}

TEST_F(CompileTest, IfChainWithLongBodiesStaysConsistent)
{
    // Bodies of 139, 132 and 174 bytes around a 4-byte one need several jumps widened, and each
    // widening moves the code behind it. No exact offsets are given; only consistency is checked.
    std::string script = "if 1 {" + LongBody(20) + "} elseif 2 {" + LongBody(19) +
                         "} elseif 3 {puts} else {" + LongBody(25) + "}";
    ByteCode *codePtr = Compile(script);
    ASSERT_NE(nullptr, codePtr);
    ExpectConsistent(codePtr);
}

TEST_F(CompileTest, WideningMovesCommandsAndNestedRanges)
{
    InProc();
    // The last 18 commands take 125 bytes. With the nested catch and loop before them the outer
    // body has 157, so the outer jumps are widened while the inner loop keeps its short ones.
    ByteCode *codePtr =
        Compile("while 1 {catch {puts}\nwhile 2 {puts}\n" + LongBody(18) + "}");
    ASSERT_NE(nullptr, codePtr);
    ExpectConsistent(codePtr);
    /* The nested catch and loop were created after the outer exit jump and moved by 3. */
    EXPECT_EQ("loop 1 8+157 b171 c0 k-1 | catch 2 13+4 b-1 c-1 k22 | "
              "loop 2 30+4 b37 c25 k-1",
              Ranges(codePtr));
}

} // namespace

namespace {

TEST_F(CompileTest, LoopEndScriptHasANegativeSourceDelta)
{
    const char *script = "for {} 1 {puts n} {puts b}";
    ByteCode *codePtr = Compile(script);
    ASSERT_NE(nullptr, codePtr);
    /* The body (source 19) is compiled before the loop-end script (source 10). */
    EXPECT_EQ("0+26@0+26 8+6@19+6 15+6@10+6", CmdMap(codePtr));
    // The entry with index 2 is the loop-end command: 10 - 19 = -9, so source deltas have to be
    // read as signed.
    EXPECT_EQ(-9, KelGetInt1AtPtr(codePtr->srcDeltaStart + 2));
    int length = 0;
    // Byte 15 also lies in the whole "for" command, 0+26, but the innermost command is wanted. The
    // end of its text is given by length.
    const char *src = GetCommandSourceForPc(codePtr->codeStart + 15, codePtr, &length);
    EXPECT_EQ("puts n", std::string(src, (size_t)length));
}

} // namespace
