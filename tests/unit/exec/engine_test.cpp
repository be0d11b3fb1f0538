// Tests of the execution engine on hand-assembled code: pushes and concatenation, command
// invocation with the unknown fall-back, break, continue and catch through exception ranges,
// conditional jumps, variables and increments, foreach loops, stack growth and tracing.
#include "execFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs small hand-written byte code sequences through the execution engine and checks the
// completion code, the interpreter's result and the height of the evaluation stack. A test chains
// instructions and operands in a code builder, adds exception ranges or auxiliary data where
// needed, and runs it in the fixture's interpreter. Two helper commands make invocations visible:
// one logs its words here, the other completes with a chosen code. Jump distances and ranges are
// byte offsets, so changing an instruction shifts those after it. The log is shared by the whole
// file and cleared before each test.
std::vector<std::string> calls;

// rec ?word ...?: records its words; the result is their count.
int RecordCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    std::string line;
    for (int i = 1; i < objc; i++) {
        if (i > 1) {
            line += ' ';
        }
        line += Kel_GetString(objv[i]);
    }
    calls.push_back(line);
    // The command name is not counted: rec a b gives 2. Tests use this number as a value on the
    // stack.
    Kel_SetObjResult(interp, Kel_NewIntObj(objc - 1));
    return KEL_OK;
}

// code n ?result?: completes with code n.
int CodeCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    int code = 0;
    Kel_GetIntFromObj(nullptr, objv[1], &code);
    // Without a third word the interpreter's result is left as it is.
    if (objc > 2) {
        Kel_SetObjResult(interp, objv[2]);
    }
    return code;
}

// Gives each test a new interpreter with both helper commands and an empty log.
class Engine : public ::testing::Test {
  protected:
    void SetUp() override
    {
        calls.clear();
        Kel_CreateObjCommand(interp, "rec", RecordCmd, nullptr, nullptr);
        Kel_CreateObjCommand(interp, "code", CodeCmd, nullptr, nullptr);
    }
    // The index of the topmost value; -1 means an empty stack, the state each finished execution
    // has to restore, whether it succeeded or failed.
    int StackTop() { return interp.iPtr()->execEnvPtr->stackTop; }

    LiveInterp interp;
};

TEST_F(Engine, PushAndDone)
{
    CodeBuilder code;
    code.Push("hello").Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "hello");
    EXPECT_EQ(StackTop(), -1);
}

TEST_F(Engine, DoneDropsValuesLeftBelowTheResult)
{
    CodeBuilder code;
    // The last value becomes the result; the two below it must go too, or the stack would grow
    // with each execution.
    code.Push("left").Push("over").Push("result").Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "result");
    EXPECT_EQ(StackTop(), -1);
}

TEST_F(Engine, WideLiteralIndex)
{
    CodeBuilder code;
    // These 300 literals take the indexes 0 to 299, so the next one lies beyond 255 and no longer
    // fits a one-byte operand.
    for (int i = 0; i < 300; i++) {
        code.AddLiteral(Kel_NewIntObj(i));
    }
    code.Push("three hundred").Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "three hundred");
}

TEST_F(Engine, ConcatJoinsInStackOrder)
{
    CodeBuilder code;
    // The operand 4 is the number of values to join. The prefix i: makes an integer literal, whose
    // text 12 appears in the result; the empty string adds nothing.
    code.Push("a").Push("").Push("i:12").Push("bc").Op(INST_CONCAT1).U1(4).Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "a12bc");

    CodeBuilder empty;
    empty.Push("").Push("").Op(INST_CONCAT1).U1(2).Op(INST_DONE);
    EXPECT_EQ(empty.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "");
}

TEST_F(Engine, DupGivesAnUnsharedCopy)
{
    CodeBuilder code;
    // Both operands of the concatenation come from one value, so joining must not alter one while
    // the other is still being read.
    code.Push("x").Op(INST_DUP).Op(INST_CONCAT1).U1(2).Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "xx");
}

TEST_F(Engine, InvokePassesTheWordsAndPushesTheResult)
{
    CodeBuilder code;
    code.Push("rec").Push("a").Push("b c").Invoke(3);
    // The same invocation with a four-byte word count. Both calls return 2, the first for a and b
    // c, the second for 1 and 2, and the addition gives 4.
    code.Push("rec").Push("i:1").Push("2").Op(INST_INVOKE_STK4).U4(3).Op(INST_ADD).Op(INST_DONE);
    int before = interp.iPtr()->cmdCount;
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "4");
    EXPECT_EQ(calls, (std::vector<std::string>{"a b c", "1 2"}));
    // The two invocations count as commands; the addition does not.
    EXPECT_EQ(interp.iPtr()->cmdCount, before + 2);
}

TEST_F(Engine, InvalidCommandName)
{
    CodeBuilder code;
    // No unknown command is defined here, so the failed lookup ends in an error instead of a
    // second call.
    code.Push("nosuch").Push("a").Invoke(2).Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "invalid command name \"nosuch\"");
    EXPECT_EQ(StackTop(), -1);
}

TEST_F(Engine, UnknownGetsEveryWord)
{
    Kel_CreateObjCommand(interp, "unknown", RecordCmd, nullptr, nullptr);
    CodeBuilder code;
    code.Push("nosuch").Push("a").Push("b").Invoke(3).Op(INST_DONE);
    // The stack is exactly full: "unknown" needs one more slot than the code asked for.
    EXPECT_EQ(KelExecuteByteCode(interp, code.Build(3)), KEL_OK);
    // The original command name becomes the first argument of unknown, so three words are recorded
    // and the result is 3.
    EXPECT_EQ(calls, (std::vector<std::string>{"nosuch a b"}));
    EXPECT_EQ(interp.Result(), "3");
}

TEST_F(Engine, UnknownFallbackAtTheEndOfAFullStack)
{
    Kel_CreateObjCommand(interp, "unknown", RecordCmd, nullptr, nullptr);
    ExecEnv *eePtr = interp.iPtr()->execEnvPtr;
    int slots = eePtr->stackEnd + 1;
    CodeBuilder code;
    // With slots - 2 fillers and the two words of the call, the whole stack is in use. Inserting
    // unknown then needs one slot more than exists, and the stack has to grow in the middle of the
    // invocation.
    for (int i = 0; i < slots - 2; i++) {
        code.Push("filler");
    }
    code.Push("nosuch").Push("word").Invoke(2).Op(INST_DONE);
    // The fillers are still on the stack when the code finishes, so the check for -1 below also
    // covers dropping them from the enlarged stack.
    EXPECT_EQ(KelExecuteByteCode(interp, code.Build(slots)), KEL_OK);
    EXPECT_EQ(calls, (std::vector<std::string>{"nosuch word"}));
    EXPECT_GT(eePtr->stackEnd + 1, slots);
    EXPECT_EQ(StackTop(), -1);
}

TEST_F(Engine, StringResultMovesIntoTheObjectResult)
{
    // A command of the older kind leaves its result as a C string. The engine has to turn it into
    // an object before pushing it, or the concatenation would miss the text.
    Kel_CreateCommand(
        interp, "strres",
        [](ClientData, Kel_Interp *i, int, const char **) {
            Kel_SetResult(i, (char *)"from string", KEL_STATIC);
            return KEL_OK;
        },
        nullptr, nullptr);
    CodeBuilder code;
    code.Push("strres").Invoke(1).Push("!").Op(INST_CONCAT1).U1(2).Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "from string!");
}

TEST_F(Engine, DeletedInterpreterRefusesInvocations)
{
    Kel_CreateObjCommand(
        interp, "selfdelete",
        [](ClientData, Kel_Interp *i, int, Kel_Obj *const[]) {
            Kel_DeleteInterp(i);
            return KEL_OK;
        },
        nullptr, nullptr);
    Kel_Interp *raw = interp.get();
    // Holds the interpreter's memory across its own deletion, because the result and error code
    // are read from it afterwards. The matching release must come last.
    Kel_Preserve((ClientData)raw);
    CodeBuilder code;
    // The command that deletes the interpreter still completes normally and its result is popped;
    // the next invocation is the one refused, before rec can run.
    code.Push("selfdelete").Invoke(1).Op(INST_POP).Push("rec").Invoke(1).Op(INST_DONE);
    EXPECT_EQ(code.Run(raw), KEL_ERROR);
    EXPECT_EQ(std::string(Kel_GetStringResult(raw)), "attempt to call eval in deleted interpreter");
    EXPECT_EQ(ErrorCode(raw), "CORE IDELETE {attempt to call eval in deleted interpreter}");
    EXPECT_TRUE(calls.empty());
    interp.Delete();
    Kel_Release((ClientData)raw);
}

TEST_F(Engine, ErrorWithoutCatchReturnsTheCode)
{
    CodeBuilder code;
    // The x below the call is never consumed, so it shows that an uncaught error also clears
    // values outside the failing command.
    code.Push("x").Push("code").Push("1").Push("failed").Invoke(3).Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "failed");
    EXPECT_EQ(StackTop(), -1);
}

TEST_F(Engine, OtherCodesPassThrough)
{
    CodeBuilder code;
    // 17 is no standard completion code. With no range to handle it, it comes back to the caller
    // unchanged, together with the result.
    code.Push("code").Push("17").Push("odd").Invoke(3).Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), 17);
    EXPECT_EQ(interp.Result(), "odd");
    CodeBuilder ret;
    ret.Push("code").Push("2").Invoke(2).Op(INST_DONE);
    EXPECT_EQ(ret.Run(interp), KEL_RETURN);
}

// beginCatch records the level; an error unwinds to it and the handler sees the code.
TEST_F(Engine, CatchUnwindsAndSeesTheCode)
{
    CodeBuilder code;
    // Pushed before the catch begins, so it lies below the recorded level and must survive, while
    // junk and junk2 above that level are dropped.
    code.Push("below");
    int rangeStart = code.Here();
    // The operand 0 is the index of the exception range added below, not a stack level; the level
    // is taken from the stack at run time.
    code.Op(INST_BEGIN_CATCH4).U4(0);
    code.Push("junk").Push("junk2").Push("code").Push("1").Push("boom").Invoke(3);
    code.Op(INST_END_CATCH).Push("no error").Op(INST_DONE);
    int handler = code.Here();
    // The handler pushes the code 1 and the message boom above below, and closing the catch leaves
    // them in place. Concatenating three values gives below1boom.
    code.Op(INST_PUSH_RETURN_CODE).Op(INST_PUSH_RESULT).Op(INST_END_CATCH);
    code.Op(INST_CONCAT1).U1(3).Op(INST_DONE);
    // The arguments are the kind of range, nesting depth, first offset, length, then the break,
    // continue and catch targets, with -1 for none. Here the range covers offsets 2 to 22 and the
    // handler is at 23.
    code.AddRange(CATCH_EXCEPTION_RANGE, 0, rangeStart, handler - rangeStart, -1, -1, handler);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    // "below" survived the unwinding; the return code and the message follow it.
    EXPECT_EQ(interp.Result(), "below1boom");
    EXPECT_EQ(StackTop(), -1);
}

TEST_F(Engine, CatchSeesBreakAndReturn)
{
    // The catch must take any code other than success, the standard ones as well as the arbitrary
    // 7.
    for (int c : {KEL_RETURN, KEL_BREAK, KEL_CONTINUE, 7}) {
        CodeBuilder code;
        int rangeStart = code.Here();
        code.Op(INST_BEGIN_CATCH4).U4(0).Push("code").Push(std::to_string(c)).Invoke(2);
        code.Op(INST_END_CATCH).Push("none").Op(INST_DONE);
        int handler = code.Here();
        code.Op(INST_PUSH_RETURN_CODE).Op(INST_END_CATCH).Op(INST_DONE);
        code.AddRange(CATCH_EXCEPTION_RANGE, 0, rangeStart, handler - rangeStart, -1, -1, handler);
        EXPECT_EQ(code.Run(interp), KEL_OK);
        EXPECT_EQ(interp.Result(), std::to_string(c));
    }
}

TEST_F(Engine, OperatorErrorCaught)
{
    CodeBuilder code;
    int rangeStart = code.Here();
    // The error comes from an instruction and not from a command, and must reach the catch handler
    // by the same route.
    code.Op(INST_BEGIN_CATCH4).U4(0).Push("1").Push("0").Op(INST_DIV).Op(INST_END_CATCH);
    code.Op(INST_DONE);
    int handler = code.Here();
    code.Op(INST_PUSH_RESULT).Op(INST_END_CATCH).Op(INST_DONE);
    code.AddRange(CATCH_EXCEPTION_RANGE, 0, rangeStart, handler - rangeStart, -1, -1, handler);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "divide by zero");
}

TEST_F(Engine, BreakOutsideAnyRange)
{
    CodeBuilder code;
    // With no range to send the break to, the execution ends with that code, and the pushed x must
    // still be removed.
    code.Push("x").Op(INST_BREAK).Push("after").Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_BREAK);
    EXPECT_EQ(StackTop(), -1);
    CodeBuilder cont;
    cont.Op(INST_CONTINUE).Op(INST_DONE);
    EXPECT_EQ(cont.Run(interp), KEL_CONTINUE);
}

TEST_F(Engine, BreakAndContinueInALoopRange)
{
    // 0: push; 2: break or continue; 3: push "fell through"; 5: done
    // 6: push "continued"; 8: done; 9: push "broke"; 11: done
    for (unsigned int op : {INST_BREAK, INST_CONTINUE}) {
        CodeBuilder code;
        code.Push("x").Op(op).Push("fell through").Op(INST_DONE);
        code.Push("continued").Op(INST_DONE).Push("broke").Op(INST_DONE);
        // The range covers offsets 0 to 5, with the break target at 9 and the continue target at
        // 6. The x pushed first stays below whichever text is pushed at the target and goes when
        // the code finishes.
        code.AddRange(LOOP_EXCEPTION_RANGE, 0, 0, 6, 9, 6, -1);
        EXPECT_EQ(code.Run(interp), KEL_OK);
        EXPECT_EQ(interp.Result(), op == INST_BREAK ? "broke" : "continued");
        EXPECT_EQ(StackTop(), -1);
    }
}

TEST_F(Engine, ContinueWithoutTargetPassesOutward)
{
    CodeBuilder code;
    code.Op(INST_CONTINUE).Push("fell through").Op(INST_DONE).Push("broke").Op(INST_DONE);
    // The loop range covers offsets 0 to 3 and has a break target at 4 but -1 for continue, so it
    // cannot take the continue and the code leaves the execution.
    code.AddRange(LOOP_EXCEPTION_RANGE, 0, 0, 4, 4, -1, -1);
    EXPECT_EQ(code.Run(interp), KEL_CONTINUE);

    // A catch around the loop receives it.
    CodeBuilder caught;
    caught.Op(INST_BEGIN_CATCH4).U4(0);
    int loopStart = caught.Here();
    caught.Push("code").Push("4").Invoke(2).Op(INST_DONE);
    int handler = caught.Here();
    caught.Op(INST_PUSH_RETURN_CODE).Op(INST_END_CATCH).Op(INST_DONE);
    caught.AddRange(CATCH_EXCEPTION_RANGE, 0, 0, handler, -1, -1, handler);
    // The loop lies inside the catch at depth 1 and covers offsets 5 to 11, again without a
    // continue target. The search goes on to the enclosing catch, whose handler at 12 pushes the
    // code 4.
    caught.AddRange(LOOP_EXCEPTION_RANGE, 1, loopStart, handler - loopStart, handler, -1, -1);
    EXPECT_EQ(caught.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "4");
}

// A break from a command inside a catch nested in a loop is caught; outside the catch it
// breaks the loop.
TEST_F(Engine, InnermostRangeDecides)
{
    CodeBuilder code;
    code.Op(INST_BEGIN_CATCH4).U4(0);                  // 0
    code.Push("code").Push("3").Invoke(2);             // 5..10
    code.Op(INST_END_CATCH).Push("no").Op(INST_DONE);  // 11..14
    code.Op(INST_PUSH_RETURN_CODE).Op(INST_END_CATCH); // 15: handler
    code.Push("code").Push("3").Invoke(2);             // 17..22
    code.Op(INST_CONCAT1).U1(2).Op(INST_DONE);         // 23..25
    code.Push("broke").Op(INST_DONE);                  // 26: break target
    // The first break, at offset 9, lies in both ranges, and the deeper catch takes it. The
    // second, at 21, is past the catch, which ends at 14, so the loop sends it to 26. The 3 pushed
    // by the handler is still on the stack then and is dropped at the end.
    code.AddRange(LOOP_EXCEPTION_RANGE, 0, 0, 26, 26, -1, -1);
    code.AddRange(CATCH_EXCEPTION_RANGE, 1, 0, 15, -1, -1, 15);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "broke");
    EXPECT_EQ(StackTop(), -1);
}

TEST_F(Engine, RepeatedContinueFromInsideACommandKeepsRoom)
{
    // Each pass leaves the "word" pushed before the command on the stack; the engine keeps
    // room for a whole execution above it, and "done" drops what is left.
    LocalsFrame frame(interp, {"i"});
    CodeBuilder code;
    code.Push("i:0").Op(INST_STORE_SCALAR1).U1(0).Op(INST_POP);  // 0..4
    int top = code.Here();                                       // 5
    code.Op(INST_INCR_SCALAR1_IMM).U1(0).S1(1);                  // 5..7
    code.Push("i:5000").Op(INST_LT);                             // 8..10
    // Jumps are measured from their own opcode: 11 plus 10 is 21, the end of the loop.
    code.Op(INST_JUMP_FALSE1).S1(10);                            // 11..12 -> 21
    code.Push("word").Push("code").Push("4").Invoke(2);          // 13..20
    code.Push("end").Op(INST_DONE);                              // 21..23
    code.AddRange(LOOP_EXCEPTION_RANGE, 0, 13, 8, 21, top, -1);
    // The counter goes from 1 to 5000 and the body runs for 1 to 4999, so 4999 leftover words pile
    // up although the code declares only four slots. Without a new check for room after each
    // continue they would run past the end of the stack.
    EXPECT_EQ(KelExecuteByteCode(interp, code.Build(4)), KEL_OK);
    EXPECT_EQ(interp.Result(), "end");
    EXPECT_EQ(frame.Value(0), "5000");
    EXPECT_EQ(StackTop(), -1);
}

// One jump to try: the literal used as condition, the jump instruction, the expected completion
// code and the expected result or error message.
struct JumpCase {
    const char *condition;
    unsigned int op;
    int code;
    const char *result;
};

TEST_F(Engine, ConditionalJumps)
{
    // The conditions mix boolean words, numeric strings, integers and doubles, because each has to
    // be accepted as a truth value. The last is none of these and must fail before a jump is
    // chosen.
    JumpCase cases[] = {
        {"yes", INST_JUMP_TRUE1, 0, "jumped"},  {"no", INST_JUMP_TRUE1, 0, "stayed"},
        {"0", INST_JUMP_FALSE1, 0, "jumped"},   {"i:3", INST_JUMP_FALSE1, 0, "stayed"},
        {"d:0.0", INST_JUMP_FALSE4, 0, "jumped"}, {"d:0.5", INST_JUMP_TRUE4, 0, "jumped"},
        {"2.5", INST_JUMP_TRUE4, 0, "jumped"},  {"off", INST_JUMP_TRUE4, 0, "stayed"},
        {"xyz", INST_JUMP_TRUE1, 1, "expected boolean value but got \"xyz\""},
    };
    for (const JumpCase &c : cases) {
        CodeBuilder code;
        code.Push(c.condition);
        bool wide = (c.op == INST_JUMP_TRUE4 || c.op == INST_JUMP_FALSE4);
        // The distance starts at the jump's opcode and skips a push of two bytes and a one-byte
        // done. The narrow jump takes two bytes, giving 5; the wide one takes five, giving 8.
        if (wide) {
            code.Op(c.op).S4(8);
        } else {
            code.Op(c.op).S1(5);
        }
        code.Push("stayed").Op(INST_DONE).Push("jumped").Op(INST_DONE);
        EXPECT_EQ(code.Run(interp), c.code) << c.condition;
        EXPECT_EQ(interp.Result(), c.result) << c.condition;
        EXPECT_EQ(StackTop(), -1);
    }
}

TEST_F(Engine, BackwardJumpLoop)
{
    // sum 1..10 in a global variable through the name-based instructions.
    CodeBuilder code;
    code.Push("sum").Push("0").Op(INST_STORE_STK).Op(INST_POP);  // 0..5
    code.Push("n").Push("10").Op(INST_STORE_STK).Op(INST_POP);   // 6..11
    int top = code.Here();                                       // 12
    // The name sum goes first, then the value of n: the increment expects the variable's name
    // below the amount.
    code.Push("sum").Push("n").Op(INST_LOAD_STK);                // 12..16
    code.Op(INST_INCR_STK).Op(INST_POP);                         // 17..18
    // The decremented n stays on the stack as the jump's condition. The loop therefore adds 10, 9
    // and so on down to 1, which makes 55, and stops when n reaches 0.
    code.Push("n").Op(INST_INCR_STK_IMM).S1(-1);                 // 19..22
    // The jump sits at 23 and the loop starts at 12, so the distance is -11.
    int back = top - code.Here();
    code.Op(INST_JUMP_TRUE1).S1(back);                           // 23..24
    code.Push("sum").Op(INST_LOAD_SCALAR_STK).Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "55");
}

TEST_F(Engine, NamedVariablesAndArrays)
{
    CodeBuilder code;
    code.Push("a").Push("k").Push("v1").Op(INST_STORE_ARRAY_STK).Op(INST_POP);
    // Here the array element is given as one string, a(j), which the general instruction has to
    // split itself; the array instructions take name and index as separate values.
    code.Push("a(j)").Push("v2").Op(INST_STORE_STK).Op(INST_POP);
    code.Push("a").Push("k").Op(INST_LOAD_ARRAY_STK);
    code.Push("a(j)").Op(INST_LOAD_STK);
    code.Push("a").Push("n").Push("i:5").Op(INST_STORE_ARRAY_STK);
    code.Push("a").Push("n").Push("2").Op(INST_INCR_ARRAY_STK);
    code.Push("a").Push("n").Op(INST_INCR_ARRAY_STK_IMM).S1(-10);
    code.Push("s").Push("1").Op(INST_STORE_SCALAR_STK);
    code.Push("s").Op(INST_INCR_SCALAR_STK_IMM).S1(1);
    code.Push("s").Push("0x10").Op(INST_INCR_SCALAR_STK);
    // Eight values are left: v1, v2, 5, 7, -3, 1, 2 and 18. The last is 2 plus 0x10, so the amount
    // is read as hexadecimal.
    code.Op(INST_CONCAT1).U1(8).Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_OK) << interp.Result();
    EXPECT_EQ(interp.Result(), "v1v257-312" "18");
    EXPECT_EQ(VarText(interp, "a", "n"), "-3");
}

TEST_F(Engine, VariableErrorsLeaveTheirMessage)
{
    Kel_SetVar2(interp, "arr", "x", "1", 0);
    Kel_SetVar(interp, "str", "abc", 0);
    // Each case appends the instructions that must fail and gives the exact message. In the last
    // one n does not exist, yet the message is about 1.5, so the amount is checked before the
    // variable is read.
    struct Case {
        const char *what;
        std::function<void(CodeBuilder &)> build;
        const char *message;
    } cases[] = {
        {"read missing", [](CodeBuilder &c) { c.Push("nosuch").Op(INST_LOAD_SCALAR_STK); },
         "can't read \"nosuch\": no such variable"},
        {"read array as scalar", [](CodeBuilder &c) { c.Push("arr").Op(INST_LOAD_STK); },
         "can't read \"arr\": variable is array"},
        {"read missing element",
         [](CodeBuilder &c) { c.Push("arr").Push("y").Op(INST_LOAD_ARRAY_STK); },
         "can't read \"arr(y)\": no such element in array"},
        {"write scalar as array",
         [](CodeBuilder &c) { c.Push("str").Push("k").Push("v").Op(INST_STORE_ARRAY_STK); },
         "can't set \"str(k)\": variable isn't array"},
        {"incr non-integer value",
         [](CodeBuilder &c) { c.Push("str").Op(INST_INCR_STK_IMM).S1(1); },
         "expected integer but got \"abc\""},
        {"incr by non-integer",
         [](CodeBuilder &c) { c.Push("n").Push("1.5").Op(INST_INCR_STK); },
         "expected integer but got \"1.5\""},
    };
    for (Case &c : cases) {
        CodeBuilder code;
        // An extra value below the failing instruction, to show that errors raised by instructions
        // also empty the stack.
        code.Push("below");
        c.build(code);
        code.Op(INST_DONE);
        EXPECT_EQ(code.Run(interp), KEL_ERROR) << c.what;
        EXPECT_EQ(interp.Result(), c.message) << c.what;
        EXPECT_EQ(StackTop(), -1);
    }
}

TEST_F(Engine, CompiledLocals)
{
    // The order of the names fixes the operand of each instruction: x is 0, arr is 1 and y is 2.
    LocalsFrame frame(interp, {"x", "arr", "y"});
    CodeBuilder code;
    code.Push("i:41").Op(INST_STORE_SCALAR1).U1(0);
    code.Op(INST_INCR_SCALAR1_IMM).U1(0).S1(1);
    code.Op(INST_LOAD_SCALAR4).U4(0);
    code.Push("k").Push("v").Op(INST_STORE_ARRAY1).U1(1);
    code.Push("k").Op(INST_LOAD_ARRAY4).U4(1);
    // This result is popped, so the value 7 shows only through the increments that follow: 7 plus
    // 3 is 10, and 10 minus 2 is 8.
    code.Push("n").Push("7").Op(INST_STORE_ARRAY4).U4(1).Op(INST_POP);
    code.Push("n").Push("3").Op(INST_INCR_ARRAY1).U1(1);
    code.Push("n").Op(INST_INCR_ARRAY1_IMM).U1(1).S1(-2);
    code.Push("5").Op(INST_STORE_SCALAR4).U4(2);
    code.Push("-1").Op(INST_INCR_SCALAR1).U1(2);
    // The nine values are 41, 42, 42, v, v, 10, 8, 5 and 4, in the order they were pushed. One and
    // four-byte forms are mixed so that both operand sizes are decoded.
    code.Op(INST_CONCAT1).U1(9).Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_OK) << interp.Result();
    EXPECT_EQ(interp.Result(), "414242vv10854");
    EXPECT_EQ(frame.Value(0), "42");
    EXPECT_EQ(frame.Value(2), "4");
    EXPECT_EQ(VarText(interp, "arr", "n"), "8");
}

// An increment of a value that the stack also holds leaves the held value alone.
TEST_F(Engine, IncrementOfASharedValueCopies)
{
    LocalsFrame frame(interp, {"x"});
    CodeBuilder code;
    // The store leaves its value on the stack as well as in x. If the increment changed that
    // object in place, the result would be 66 instead of 16.
    code.Push("i:1").Op(INST_STORE_SCALAR1).U1(0);
    code.Op(INST_INCR_SCALAR1_IMM).U1(0).S1(5);
    code.Op(INST_CONCAT1).U1(2).Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "16");
    EXPECT_EQ(frame.Value(0), "6");
}

TEST_F(Engine, CompiledLocalErrors)
{
    LocalsFrame frame(interp, {"x", "arr"});
    CodeBuilder read;
    read.Op(INST_LOAD_SCALAR1).U1(0).Op(INST_DONE);
    EXPECT_EQ(read.Run(interp), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "can't read \"x\": no such variable");

    CodeBuilder incr;
    // Incrementing an unset local is an error; it does not create the variable with the amount as
    // its value.
    incr.Op(INST_INCR_SCALAR1_IMM).U1(0).S1(1).Op(INST_DONE);
    EXPECT_EQ(incr.Run(interp), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "can't read \"x\": no such variable");

    CodeBuilder setArr;
    // The element store turns arr into an array, so the plain store that follows in the same code
    // has to be refused.
    setArr.Push("k").Push("v").Op(INST_STORE_ARRAY1).U1(1).Op(INST_POP);
    setArr.Push("1").Op(INST_STORE_SCALAR1).U1(1).Op(INST_DONE);
    EXPECT_EQ(setArr.Run(interp), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "can't set \"arr\": variable is array");
    EXPECT_EQ(StackTop(), -1);
}

// A read trace on a compiled local runs on the general path.
TEST_F(Engine, TracedLocalTakesTheGeneralPath)
{
    LocalsFrame frame(interp, {"x"});
    CodeBuilder code;
    code.Push("1").Op(INST_STORE_SCALAR1).U1(0).Op(INST_POP).Op(INST_LOAD_SCALAR1).U1(0);
    code.Op(INST_DONE);
    // The trace sets x while the load is in progress, so the load must take its value after the
    // trace has run: traced, not 1.
    Kel_TraceVar(
        interp, "x", KEL_TRACE_READS,
        [](ClientData, Kel_Interp *i, const char *, const char *, int) -> const char * {
            Kel_SetVar(i, "x", "traced", 0);
            return nullptr;
        },
        nullptr);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "traced");
}

// ForeachInfo for lists in temporaries 0..numLists-1, the counter in the next one, and the
// loop variables as given.
ForeachInfo *MakeForeachInfo(std::vector<std::vector<int>> varLists)
{
    int numLists = (int)varLists.size();
    // The structure already has room for one list pointer, hence numLists - 1 more. The list of
    // variables below is sized in the same way.
    ForeachInfo *infoPtr = (ForeachInfo *)Kel_Alloc(
        (unsigned int)(sizeof(ForeachInfo) + (numLists - 1) * sizeof(ForeachVarIndices *)));
    infoPtr->numLists = numLists;
    infoPtr->firstValueTemp = 0;
    // For two lists the temporaries 0 and 1 hold the lists and 2 holds the counter, so a frame
    // needs its locals laid out in this order.
    infoPtr->loopCounterTemp = numLists;
    for (int i = 0; i < numLists; i++) {
        int numVars = (int)varLists[i].size();
        ForeachVarIndices *varListPtr = (ForeachVarIndices *)Kel_Alloc(
            (unsigned int)(sizeof(ForeachVarIndices) + (numVars - 1) * sizeof(int)));
        varListPtr->numVars = numVars;
        for (int j = 0; j < numVars; j++) {
            varListPtr->varIndexes[j] = varLists[i][j];
        }
        infoPtr->varLists[i] = varListPtr;
    }
    return infoPtr;
}

TEST_F(Engine, ForeachOverTwoLists)
{
    // foreach {a b} {1 2 3} c {x y} { rec $a $b $c }
    LocalsFrame frame(interp, {"%l1", "%l2", "%count", "a", "b", "c"});
    CodeBuilder code;
    // List 0 fills the locals 3 and 4, which are a and b; list 1 fills local 5, which is c.
    int aux = code.AddAux(&kelForeachInfoType, MakeForeachInfo({{3, 4}, {5}}));
    code.Push("1 2 3").Op(INST_STORE_SCALAR1).U1(0).Op(INST_POP);  // 0..4
    code.Push("x y").Op(INST_STORE_SCALAR1).U1(1).Op(INST_POP);    // 5..9
    code.Op(INST_FOREACH_START4).U4((unsigned int)aux);            // 10..14
    int step = code.Here();                                        // 15
    code.Op(INST_FOREACH_STEP4).U4((unsigned int)aux);             // 15..19
    int exitJump = code.Here();
    // The distance is not known yet, so 0 holds its place until the end of the loop has been laid
    // out.
    code.Op(INST_JUMP_FALSE1).S1(0);
    code.Push("rec").Op(INST_LOAD_SCALAR1).U1(3).Op(INST_LOAD_SCALAR1).U1(4);
    code.Op(INST_LOAD_SCALAR1).U1(5).Invoke(4).Op(INST_POP);
    int back = step - code.Here();
    code.Op(INST_JUMP1).S1(back);
    // The operand lies one byte after the opcode, but the distance counts from the opcode itself:
    // the jump at 20 leaves for 35, so 15 is written.
    code.PatchS1(exitJump + 1, code.Here() - exitJump);
    code.Push("end").Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_OK) << interp.Result();
    // Three values for two variables need two passes, and so do two values for one. In the second
    // pass b has no value left and becomes empty, which gives the two spaces in the last entry.
    EXPECT_EQ(calls, (std::vector<std::string>{"1 2 x", "3  y"}));
    EXPECT_EQ(frame.Value(2), "2");
}

TEST_F(Engine, ForeachOverABadList)
{
    LocalsFrame frame(interp, {"%l1", "%count", "a"});
    CodeBuilder code;
    int aux = code.AddAux(&kelForeachInfoType, MakeForeachInfo({{2}}));
    // Storing the malformed text raises no error, because a variable may hold any string; the
    // fault appears once the loop instructions treat it as a list.
    code.Push("{unbalanced").Op(INST_STORE_SCALAR1).U1(0).Op(INST_POP);
    code.Op(INST_FOREACH_START4).U4((unsigned int)aux).Op(INST_FOREACH_STEP4).U4((unsigned int)aux);
    code.Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "unmatched open brace in list");
}

TEST_F(Engine, EvalStkRunsAScriptAndSeesItsBreak)
{
    CodeBuilder code;
    code.Push("rec evaluated").Op(INST_EVAL_STK).Op(INST_POP);
    // The break arises in the evaluated script, not in this code, and still has to be matched
    // against the loop range around the instruction. If it were lost, the result would be the text
    // not broken.
    code.Push("code 3").Op(INST_EVAL_STK).Push("not broken").Op(INST_DONE);
    int target = code.Here();
    code.Push("broken").Op(INST_DONE);
    code.AddRange(LOOP_EXCEPTION_RANGE, 0, 0, target, target, -1, -1);
    // As inside an evaluation, where a script's break is not yet at top level.
    interp.iPtr()->numLevels++;
    int result = code.Run(interp);
    interp.iPtr()->numLevels--;
    EXPECT_EQ(result, KEL_OK);
    EXPECT_EQ(interp.Result(), "broken");
    EXPECT_EQ(calls, (std::vector<std::string>{"evaluated"}));
}

// A nested execution that grows the stack while a command of the outer one runs leaves the
// outer execution working on the moved stack; the command's words stay readable.
int nestedDepth = 0;
int GrowCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    ExecEnv *eePtr = ((Interp *)interp)->execEnvPtr;
    CodeBuilder inner;
    inner.Push("inner").Op(INST_DONE);
    // Asks for as many slots as the whole stack has while the outer execution is already using
    // some, so the stack must grow during this call.
    int result = KelExecuteByteCode(interp, inner.Build(eePtr->stackEnd + 1));
    nestedDepth = eePtr->stackEnd + 1;
    std::string words;
    // The words are read after the growth on purpose: they were passed from the stack as it was
    // before the move.
    for (int i = 0; i < objc; i++) {
        words += Kel_GetString(objv[i]);
    }
    Kel_SetObjResult(interp, Kel_NewStringObj(words.c_str(), -1));
    return result;
}

TEST_F(Engine, NestedGrowthMovesTheStack)
{
    Kel_CreateObjCommand(interp, "grow", GrowCmd, nullptr, nullptr);
    ExecEnv *eePtr = interp.iPtr()->execEnvPtr;
    // Taken before the run, so that the growth to at least twice this size can be checked
    // afterwards.
    int slots = eePtr->stackEnd + 1;
    CodeBuilder code;
    // The a below the call must move along with the stack, and the d is pushed after the move. The
    // result agrowbcd needs values from before, during and after it.
    code.Push("a").Push("grow").Push("b").Push("c").Invoke(3).Push("d");
    code.Op(INST_CONCAT1).U1(3).Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "agrowbcd");
    EXPECT_GE(nestedDepth, 2 * slots);
    // No old stack may still be held back once the outer execution has finished.
    EXPECT_EQ(eePtr->numRetired, 0);
    EXPECT_EQ(StackTop(), -1);
}

TEST_F(Engine, InvocationTraceLine)
{
    CodeBuilder code;
    code.Push("x").Op(INST_POP).Push("rec").Push("a").Invoke(2).Op(INST_DONE);
    kelTraceExec = 2;
    ::testing::internal::CaptureStdout();
    int result = code.Run(interp);
    std::string out = ::testing::internal::GetCapturedStdout();
    // The trace level is global to the process, so it is reset before the checks, where a failure
    // cannot leave later tests printing.
    kelTraceExec = 0;
    EXPECT_EQ(result, KEL_OK);
    // The 7 is the byte offset of the invocation: three bytes for x and its pop, then two pushes
    // of two bytes each. The other instructions print nothing at this level.
    EXPECT_EQ(out, "0: (7) invoking rec\n");
}

// Only the interpreter that sets up the engine in the process gets kel_traceExec; after
// finalisation the next one does again.
TEST(TraceExecVariable, LinkedByTheFirstInterpreter)
{
    // This style runs the test program afresh for the child, so the first interpreter created
    // there really is the first in its process, whatever tests ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The link is proved by writing the script variable and reading the C variable. The child
    // gathers its checks in one flag and reports them through its exit status, because the parent
    // cannot see its variables.
    EXPECT_EXIT(
        {
            Kel_Interp *first = Kel_CreateInterp();
            Kel_Interp *second = Kel_CreateInterp();
            bool ok = VarText(first, "kel_traceExec", nullptr, KEL_GLOBAL_ONLY) == "0" &&
                      VarText(second, "kel_traceExec", nullptr, KEL_GLOBAL_ONLY) == "<none>";
            Kel_SetVar(first, "kel_traceExec", "1", KEL_GLOBAL_ONLY);
            ok = ok && kelTraceExec == 1;
            Kel_SetVar(first, "kel_traceExec", "0", KEL_GLOBAL_ONLY);
            ok = ok && kelTraceExec == 0;
            Kel_DeleteInterp(first);
            Kel_DeleteInterp(second);
            Kel_Finalize();
            Kel_Interp *third = Kel_CreateInterp();
            ok = ok && VarText(third, "kel_traceExec", nullptr, KEL_GLOBAL_ONLY) == "0";
            Kel_DeleteInterp(third);
            exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Command traces see the command's text and words at the levels they cover.
TEST_F(Engine, CommandTraces)
{
    // Static, so that the trace callback, which cannot capture, can reach it; it is cleared
    // because it outlives a single run of the test.
    static std::vector<std::string> seen;
    seen.clear();
    Kel_Trace trace = Kel_CreateTrace(
        interp, 5,
        [](ClientData, Kel_Interp *, int level, const char *command, Kel_CmdProc *, ClientData,
           int argc, const char *argv[]) {
            // An entry reads level, command text, then the words in brackets. The text comes from
            // the source map and the words from the stack, so both sources are checked.
            std::string s = std::to_string(level) + ":" + command + ":";
            for (int i = 0; i < argc; i++) {
                s += std::string("[") + argv[i] + "]";
            }
            seen.push_back(s);
        },
        nullptr);
    CodeBuilder code;
    code.Source("rec a b; rec");
    code.Push("rec").Push("a").Push("b").Invoke(3).Op(INST_POP); // 0..8
    code.Push("rec").Invoke(1).Op(INST_DONE);                    // 9..13
    // The arguments are code offset, code length, source offset and source length. The first
    // command covers code bytes 0 to 8 and the seven characters of rec a b.
    code.Command(0, 9, 0, 7);
    // The second rec starts at character 9, after the semicolon and the space, so neither may
    // appear in the traced text.
    code.Command(9, 5, 9, 3);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    Kel_DeleteTrace(interp, trace);
    EXPECT_EQ(seen, (std::vector<std::string>{"0:rec a b:[rec][a][b]", "0:rec:[rec]"}));
}

TEST_F(Engine, ErrorLogsTheFailingCommand)
{
    CodeBuilder code;
    code.Source("rec ok\ncode 1 failed");
    code.Push("rec").Push("ok").Invoke(2).Op(INST_POP);          // 0..6
    code.Push("code").Push("1").Push("failed").Invoke(3);        // 7..14
    code.Op(INST_DONE);
    code.Command(0, 7, 0, 6);
    // The failing invocation is at offset 13, inside the code range 7 to 14, which selects the 13
    // characters after the newline as the text to log.
    code.Command(7, 8, 7, 13);
    EXPECT_EQ(code.Run(interp), KEL_ERROR);
    EXPECT_EQ(VarText(interp, "errorInfo", nullptr, KEL_GLOBAL_ONLY),
              "failed\n    while executing\n\"code 1 failed\"");
    EXPECT_EQ(interp.iPtr()->errorLine, 2);
    // The flag records that the error has already been written to errorInfo.
    EXPECT_TRUE(interp.iPtr()->flags & ERR_ALREADY_LOGGED);
}

} // namespace
