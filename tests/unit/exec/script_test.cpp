// Tests of compiled scripts run by the engine: loops, conditionals, catch, break and continue
// through the inline-compiled commands, procedure bodies with compiled locals, unknown
// commands, error information and the execution traces.
#include "execFixture.h"

#include <gtest/gtest.h>

namespace {

// Written by `RecordCmd` and read by the tests to see which commands ran and in what order. It
// outlives each fixture, so `SetUp` has to empty it.
std::vector<std::string> recorded;

// Joins the words after the command name with single blanks, stores the line and also returns it
// as the result. Grouping is lost: an argument {b c} is recorded as b c.
int RecordCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    std::string line;
    for (int i = 1; i < objc; i++) {
        line += (i > 1 ? " " : "") + std::string(Kel_GetString(objv[i]));
    }
    recorded.push_back(line);
    Kel_SetObjResult(interp, Kel_NewStringObj(line.c_str(), -1));
    return KEL_OK;
}

// Returns whatever completion code its first argument names, which lets a script raise an error, a
// return, a break or any other code at will. It needs at least that one argument. Without a second
// argument it leaves the interpreter's result alone.
int CodeCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    int code = 0;
    Kel_GetIntFromObj(nullptr, objv[1], &code);
    if (objc > 2) {
        Kel_SetObjResult(interp, objv[2]);
    }
    return code;
}

// Stands for the commands that are always compiled inline in these tests.
int NotCompiledCmd(ClientData, Kel_Interp *interp, int, Kel_Obj *const objv[])
{
    // Reaching this means a command was invoked at run time instead of being compiled inline, and
    // the error names it. The cast on the final NULL matters: a variable argument list needs a
    // terminator of pointer type.
    Kel_AppendStringsToObj(Kel_GetObjResult(interp), "not compiled: ", Kel_GetString(objv[0]),
                           (char *)NULL);
    return KEL_ERROR;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own interpreter and
// its own set of commands. `Run` goes through the normal evaluation, while `RunInProc` compiles
// and executes by hand to supply local variable slots.
class Script : public ::testing::Test {
  protected:
    void SetUp() override
    {
        recorded.clear();
        static const struct {
            const char *name;
            CompileProc *compileProc;
        } commands[] = {
            {"break", KelCompileBreakCmd}, {"catch", KelCompileCatchCmd},
            {"continue", KelCompileContinueCmd}, {"expr", KelCompileExprCmd},
            {"for", KelCompileForCmd},     {"foreach", KelCompileForeachCmd},
            {"if", KelCompileIfCmd},       {"incr", KelCompileIncrCmd},
            {"while", KelCompileWhileCmd},
        };
        // Each command is registered with a body that fails and then given its compile procedure.
        // This must be done before a script is compiled, since the choice between inline code and
        // an invocation is made at that time.
        for (const auto &c : commands) {
            Command *cmdPtr =
                (Command *)Kel_CreateObjCommand(interp, c.name, NotCompiledCmd, NULL, NULL);
            cmdPtr->compileProc = c.compileProc;
        }
        // Unlike the others, `set` is looked up and not replaced. Its ordinary implementation
        // stays behind the compile procedure.
        Command *setPtr = (Command *)Kel_FindCommand(interp, "set", NULL, KEL_GLOBAL_ONLY);
        setPtr->compileProc = KelCompileSetCmd;
        Kel_CreateObjCommand(interp, "rec", RecordCmd, NULL, NULL);
        Kel_CreateObjCommand(interp, "code", CodeCmd, NULL, NULL);
    }

    // Evaluates a script value (compiled on the way).
    int Run(const std::string &script)
    {
        // The compiled code is cached in the value itself, so the reference taken here must be
        // held for the whole evaluation. Giving it up afterwards releases both.
        Kel_Obj *objPtr = Kel_NewStringObj(script.c_str(), (int)script.size());
        Kel_IncrRefCount(objPtr);
        int code = Kel_EvalObjEx(interp, objPtr, 0);
        Kel_DecrRefCount(objPtr);
        return code;
    }

    // Compiles the script as a procedure body and runs it in a frame of its compiled locals.
    int RunInProc(const std::string &script)
    {
        Interp *iPtr = interp.iPtr();
        // Zero-initialized so that the list of locals starts empty. The compiler adds to it, and
        // the loop at the end frees it.
        Proc proc{};
        proc.iPtr = iPtr;
        // This count stands for the function's own hold on `proc`, which lies on the C++ stack and
        // must not be freed by reference counting.
        proc.refCount = 1;
        Kel_Obj *objPtr = Kel_NewStringObj(script.c_str(), (int)script.size());
        Kel_IncrRefCount(objPtr);
        // While this is set, variables in the script get numbered slots in `proc`. It is cleared
        // before the result is looked at, so a failed compilation does not leave the interpreter
        // pointing at a dead stack object.
        iPtr->compiledProcPtr = &proc;
        int code = KelSetByteCodeFromAny(interp, objPtr, NULL, NULL);
        iPtr->compiledProcPtr = NULL;
        if (code == KEL_OK) {
            Kel_CallFrame frame;
            Kel_PushCallFrame(interp, &frame, NULL, 1);
            CallFrame *framePtr = (CallFrame *)&frame;
            // The slots are created only now because their number is known after compilation. The
            // extra element keeps the vector non-empty, so `data()` is a real address even for a
            // script with no locals.
            std::vector<::Var> locals((size_t)proc.numCompiledLocals + 1);
            framePtr->procPtr = &proc;
            framePtr->numCompiledLocals = proc.numCompiledLocals;
            framePtr->compiledLocals = locals.data();
            KelInitCompiledLocals(interp, framePtr, framePtr->nsPtr);
            ByteCode *codePtr = (ByteCode *)objPtr->internalRep.otherValuePtr;
            // The extra count keeps the code alive during execution, even if the script value
            // loses its compiled form meanwhile.
            codePtr->refCount++;
            code = KelExecuteByteCode(interp, codePtr);
            codePtr->refCount--;
            // The frame points into `locals`, so it must be popped before that vector goes out of
            // scope.
            Kel_PopCallFrame(interp);
        }
        Kel_DecrRefCount(objPtr);
        for (CompiledLocal *localPtr = proc.firstLocalPtr; localPtr != NULL;) {
            // The link is read before the record that contains it is freed.
            CompiledLocal *nextPtr = localPtr->nextPtr;
            Kel_Free((char *)localPtr);
            localPtr = nextPtr;
        }
        return code;
    }

    std::string GlobalVar(const char *name) { return VarText(interp, name, nullptr, KEL_GLOBAL_ONLY); }

    LiveInterp interp;
};

// A script with its expected completion code and result text. The same row can be run at global
// level and in a procedure body.
struct ScriptCase {
    const char *script;
    int code;
    const char *result;
};

void PrintTo(const ScriptCase &c, std::ostream *os) { *os << c.script; }

// Takes `WithParamInterface` and not `TestWithParam`, because `Script` already derives from
// `::testing::Test` and a second such base would make the class ambiguous.
class Scripts : public Script, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(Scripts, GlobalLevel)
{
    const ScriptCase &c = GetParam();
    EXPECT_EQ(Run(c.script), c.code);
    EXPECT_EQ(interp.Result(), c.result);
    EXPECT_EQ(interp.iPtr()->execEnvPtr->stackTop, -1);
}

TEST_P(Scripts, InAProcedureBody)
{
    const ScriptCase &c = GetParam();
    int code = RunInProc(c.script);
    // Outside any evaluation a stray break or continue comes back as it is.
    if (c.code == KEL_ERROR && std::string(c.result).find("outside of a loop") !=
                                   std::string::npos) {
        // The stray break and continue rows are recognized by their expected message. `RunInProc`
        // calls the engine directly, without the evaluation layer that turns these codes into that
        // error, so only the raw code is checked.
        EXPECT_TRUE(code == KEL_BREAK || code == KEL_CONTINUE);
    } else {
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(interp.Result(), c.result);
    }
    EXPECT_EQ(interp.iPtr()->execEnvPtr->stackTop, -1);
}

// The results show how far each script got. The squares 0 + 1 + 4 + 9 + 16 give 30, and "01245"
// has 3 skipped by continue and ends at 6 by break. A caught break yields 3 and a continue in the
// step part of a `for` yields 4. A finished loop leaves an empty result, and an error stops the
// commands after it.
const ScriptCase scriptCases[] = {
    {"set s 0; set i 1; while {$i <= 10} {incr s $i; incr i}; set s", 0, "55"},
    {"set s 0; for {set i 0} {$i < 5} {incr i} {set s [expr {$s + $i * $i}]}; set s", 0, "30"},
    {"set s {}; for {set i 0} {$i < 10} {incr i} {if {$i == 3} continue; if {$i == 6} break; "
     "append s $i}; set s",
     0, "01245"},
    {"set n 0; while 1 {incr n; if {$n >= 7} break}; set n", 0, "7"},
    {"set x 5; if {$x > 3} {set r big} elseif {$x > 1} {set r mid} else {set r small}", 0,
     "big"},
    {"set x 2; if {$x > 3} {set r big} elseif {$x > 1} {set r mid} else {set r small}", 0,
     "mid"},
    {"set x 0; if {$x} {set r yes} else {set r no}", 0, "no"},
    {"catch {for {set i 0} {$i < 3} {continue} {}}", 0, "4"},
    {"set r [catch {code 1 plain}]", 0, "1"},
    {"catch {break}", 0, "3"},
    {"set i 0; while {$i < 3} {incr i}", 0, ""},
    {"expr {2147483647 + 1}", 0, "-2147483648"},
    {"expr 7 / -2", 0, "-4"},
    {"expr {[rec x] eq {x}}", 1, "syntax error in expression \"[rec x] eq {x}\""},
    {"set a(k) 5; incr a(k) 2; set a(k)", 0, "7"},
    {"set v abc; incr v", 1, "expected integer but got \"abc\""},
    {"code 1 failed; rec never", 1, "failed"},
    {"break", 1, "invoked \"break\" outside of a loop"},
    {"continue", 1, "invoked \"continue\" outside of a loop"},
    {"nosuch a b", 1, "invalid command name \"nosuch\""},
    {"set x [expr {1 ? 010 : 2}]", 0, "8"},
};

// The suite is named after its script text. The prefix "Compiled" can be used again below because
// GoogleTest joins it with the name of the test class.
INSTANTIATE_TEST_SUITE_P(Compiled, Scripts, ::testing::ValuesIn(scriptCases),
                         [](const auto &info) { return CaseName(info.param.script, info.index); });

// Commands that keep state in compiled locals are compiled inline only in procedure bodies.
class ProcScripts : public Scripts {};

// The tests of `Scripts` are not run again for this class; it has only this one and its own table.
// At global level these scripts would reach `NotCompiledCmd`.
TEST_P(ProcScripts, InAProcedureBody)
{
    const ScriptCase &c = GetParam();
    EXPECT_EQ(RunInProc(c.script), c.code);
    EXPECT_EQ(interp.Result(), c.result);
    EXPECT_EQ(interp.iPtr()->execEnvPtr->stackTop, -1);
}

// In the first row the error strikes after some words of `rec` are already pushed, so catch has to
// drop them. `foreach` runs until its longest list is used up and fills in empty values: five
// elements taken in pairs need three passes, the last giving "5:". The nested loops add (1 + 2 +
// 3) * (10 + 20) = 180.
const ScriptCase procCases[] = {
    {"set r [catch {rec a [code 1 boom] b} msg]; set r2 $msg; append r { } $r2", 0, "1 boom"},
    {"set r [catch {code 3} msg]", 0, "3"},
    {"set r [catch {code 2 back} msg]; append r $msg", 0, "2back"},
    {"catch {expr {1 / 0}} msg; set msg", 0, "divide by zero"},
    {"set r [catch {set nosuch} msg]; append r { } $msg", 0,
     "1 can't read \"nosuch\": no such variable"},
    {"set s {}; foreach {a b} {1 2 3 4 5} {append s $a:$b,}; set s", 0, "1:2,3:4,5:,"},
    {"set s {}; foreach a {x y} b {1 2 3} {append s $a$b.}; set s", 0, "x1.y2.3."},
    {"set s 0; foreach a {1 2 3} {foreach b {10 20} {incr s [expr {$a * $b}]}}; set s", 0,
     "180"},
    {"foreach a {1 2} {}", 0, ""},
    {"set s {}; foreach a {1 2 3 4} {if {$a == 2} continue; if {$a == 4} break; append s $a}; "
     "set s",
     0, "13"},
    {"set i 0; incr i 5; incr i; set i", 0, "6"},
};

INSTANTIATE_TEST_SUITE_P(Compiled, ProcScripts, ::testing::ValuesIn(procCases),
                         [](const auto &info) { return CaseName(info.param.script, info.index); });

TEST_F(Script, UnknownReceivesTheWords)
{
    Kel_CreateObjCommand(interp, "unknown", RecordCmd, NULL, NULL);
    // The command is called as "unknown nosuch a {b c}". `RecordCmd` skips the first word, so the
    // recorded line starts with the missing command's own name. The script then goes on to its
    // next command.
    EXPECT_EQ(Run("nosuch a {b c}; set x done"), KEL_OK);
    EXPECT_EQ(recorded, (std::vector<std::string>{"nosuch a b c"}));
}

TEST_F(Script, ErrorInformationOfACompiledScript)
{
    EXPECT_EQ(Run("rec one\nset x [code 1 boom]\nrec three"), KEL_ERROR);
    // The innermost command is logged; the script around it is not logged again.
    EXPECT_EQ(GlobalVar("errorInfo"), "boom\n    while executing\n\"code 1 boom\"");
    // Lines count from 1, and the failing command stands on the second. The third line is not run,
    // so only "one" is recorded.
    EXPECT_EQ(interp.get()->errorLine, 2);
    EXPECT_EQ(recorded, (std::vector<std::string>{"one"}));
}

TEST_F(Script, ErrorInsideALoopBody)
{
    EXPECT_EQ(Run("set i 0\nwhile {$i < 5} {\n  incr i\n  if {$i == 3} {code 1 three}\n}"),
              KEL_ERROR);
    EXPECT_EQ(interp.Result(), "three");
    EXPECT_EQ(GlobalVar("i"), "3");
    // The expected text is exactly 40 characters long. Cutting there leaves open what is logged
    // after it for the enclosing loop.
    EXPECT_EQ(GlobalVar("errorInfo").substr(0, 40), "three\n    while executing\n\"code 1 three\"");
}

// A script value that changes a command it has compiled away is compiled again next time.
TEST_F(Script, RecompiledAfterTheCompileEpochChanges)
{
    Kel_Obj *objPtr = Kel_NewStringObj("set y 1; incr y", -1);
    Kel_IncrRefCount(objPtr);
    ASSERT_EQ(Kel_EvalObjEx(interp, objPtr, 0), KEL_OK);
    ByteCode *first = (ByteCode *)objPtr->internalRep.otherValuePtr;
    ASSERT_EQ(Kel_EvalObjEx(interp, objPtr, 0), KEL_OK);
    // The same address shows that the second evaluation used the cached code and did not compile
    // again.
    EXPECT_EQ((ByteCode *)objPtr->internalRep.otherValuePtr, first);
    interp.iPtr()->compileEpoch++;
    ASSERT_EQ(Kel_EvalObjEx(interp, objPtr, 0), KEL_OK);
    // The epoch is compared and not the address, because the old code may have been freed and its
    // memory given to the new one.
    EXPECT_EQ(((ByteCode *)objPtr->internalRep.otherValuePtr)->compileEpoch,
              interp.iPtr()->compileEpoch);
    EXPECT_EQ(interp.Result(), "2");
    Kel_DecrRefCount(objPtr);
}

// A script that frees its own cached code while it runs finishes on the code it started.
int ShimmerCmd(ClientData clientData, Kel_Interp *interp, int, Kel_Obj *const[])
{
    Kel_Obj *scriptPtr = (Kel_Obj *)clientData;
    int length;
    // Asking for the length turns the value into a list, which replaces the compiled code it held.
    // The length itself is not needed.
    Kel_ListObjLength(interp, scriptPtr, &length);
    return KEL_OK;
}

TEST_F(Script, CodeFreedByItsValueWhileRunning)
{
    Kel_Obj *objPtr = Kel_NewStringObj("shimmer; rec after; set z done", -1);
    Kel_IncrRefCount(objPtr);
    // The command gets the bare pointer as its client data and takes no reference, so the one
    // taken above must last until the script has finished.
    Kel_CreateObjCommand(interp, "shimmer", ShimmerCmd, objPtr, NULL);
    EXPECT_EQ(Kel_EvalObjEx(interp, objPtr, 0), KEL_OK);
    EXPECT_EQ(interp.Result(), "done");
    // Confirms that the value really became a list during the run. Without this check the test
    // could pass with the code still cached.
    EXPECT_EQ(objPtr->typePtr, &kelListType);
    Kel_DecrRefCount(objPtr);
}

TEST_F(Script, InvocationTraceAtLevelTwo)
{
    kelTraceExec = 2;
    ::testing::internal::CaptureStdout();
    int code = Run("rec a; rec b");
    std::string out = ::testing::internal::GetCapturedStdout();
    // The trace level is a global variable, so it is reset before the expectations and does not
    // leak into later tests.
    kelTraceExec = 0;
    EXPECT_EQ(code, KEL_OK);
    // The numbers in parentheses are code offsets. Two pushes of 2 bytes put the first invocation
    // at 4. With its own 2 bytes, a one-byte pop and two more pushes, the second comes at 11.
    EXPECT_EQ(out, "1: (4) invoking rec\n1: (11) invoking rec\n");
}

// Level 3 is looked at as an execution starts: set during one, it traces the next one.
int TraceOnCmd(ClientData, Kel_Interp *, int, Kel_Obj *const[])
{
    kelTraceExec = 3;
    return KEL_OK;
}

TEST_F(Script, InstructionTraceStartsWithTheNextExecution)
{
    Kel_CreateObjCommand(interp, "traceon", TraceOnCmd, NULL, NULL);
    ::testing::internal::CaptureStdout();
    // The level is raised by the script's first command, when its execution has already begun, so
    // the rest of that script must not be traced by instruction.
    int code1 = Run("traceon; set x 1");
    std::string during = ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    int code2 = Run("set x 2");
    std::string next = ::testing::internal::GetCapturedStdout();
    kelTraceExec = 0;
    EXPECT_EQ(code1, KEL_OK);
    EXPECT_EQ(code2, KEL_OK);
    // Only the invocation lines of level 2 and up appear during the first execution.
    EXPECT_EQ(during.find("push1"), std::string::npos);
    // The first instruction is at offset 0, and -1 is the stack top of an empty stack.
    EXPECT_NE(next.find(" 1: -1 (0) push1 "), std::string::npos) << next;
    // The name and the value take two pushes of 2 bytes each, so the store is at offset 4. At
    // global level there are no local slots, which is why the variable's name comes from the
    // stack.
    EXPECT_NE(next.find("(4) storeScalarStk"), std::string::npos) << next;
    EXPECT_NE(next.find("done"), std::string::npos) << next;
}

} // namespace
