/* Tests of the fatal errors of the compiler's own records: each is reported through the panic
 * procedure and leaves the records untouched. */
#include "compileFixture.h"
#include "kelTestPanic.h"

#include <string>

namespace {

TEST_F(CompileTest, CommandMapInconsistenciesPanic)
{
    CompileEnv env;
    KelInitCompileEnv(interp, &env, "", 0);
    // While the recorder exists, a panic is stored as a message and the call returns, so several
    // can be provoked in a row.
    PanicRecorder recorder;
    // No command has been counted yet, so even index 0 is out of range.
    EnterCmdStartData(&env, 0, 0, 0);
    env.numCommands = 2;
    // This call is valid and leaves no message. It sets code offset 10, so the next call with
    // offset 4 breaks the ascending order.
    EnterCmdStartData(&env, 0, 0, 10);
    EnterCmdStartData(&env, 1, 5, 4);
    // With two commands the valid indexes are 0 and 1; 2 is the first one past the end.
    EnterCmdExtentData(&env, 2, 1, 1);
    EnterCmdExtentData(&env, -1, 1, 1);
    std::vector<std::string> expected = {
        "EnterCmdStartData: bad command index 0\n",
        "EnterCmdStartData: cmd map not sorted by code offset",
        "EnterCmdExtentData: bad command index 2\n",
        "EnterCmdExtentData: bad command index -1\n",
    };
    EXPECT_EQ(expected, PanicRecorder::Messages());
    EXPECT_EQ(10, env.cmdMap[0].codeOffset);
    KelFreeCompileEnv(&env);
}

TEST_F(CompileTest, WideningPanicsOnABadRangeType)
{
    CompileEnv env;
    KelInitCompileEnv(interp, &env, "", 0);
    JumpFixup fixup;
    KelEmitForwardJump(&env, KEL_TRUE_JUMP, &fixup);
    int range = KelCreateExceptRange(LOOP_EXCEPTION_RANGE, &env);
    // Widening a jump moves the code behind it and so has to adjust the exception ranges there,
    // which depends on their type.
    env.exceptRanges[range].type = 7;
    PanicRecorder recorder;
    // The distance 200 is above the threshold 127, so the short jump is replaced by the four-byte
    // form and 1 is returned.
    EXPECT_EQ(1, KelFixupForwardJump(&env, &fixup, 200, 127));
    ASSERT_EQ(1u, PanicRecorder::Messages().size());
    EXPECT_EQ("KelFixupForwardJump: bad ExceptionRange type 7\n", PanicRecorder::Messages()[0]);
    EXPECT_EQ(INST_JUMP_TRUE4, env.codeStart[0]);
    // The jump grew from 2 to 5 bytes, so its target moved by 3: 200 + 3 = 203. The panic did not
    // stop the widening.
    EXPECT_EQ(203, KelGetInt4AtPtr(env.codeStart + 1));
    KelFreeCompileEnv(&env);
}

TEST_F(CompileTest, JumpFixupArrayGrowsByDoubling)
{
    JumpFixupArray fixups;
    KelInitJumpFixupArray(&fixups);
    EXPECT_EQ(9, fixups.end);
    EXPECT_EQ(0, fixups.fixupMalloced);
    for (int i = 0; i < 25; i++) {
        // The caller has to make room before it writes an entry.
        if (fixups.next >= fixups.end) {
            KelExpandJumpFixupArray(&fixups);
        }
        fixups.fixup[fixups.next].codeOffset = i;
        fixups.next++;
    }
    EXPECT_EQ(1, fixups.fixupMalloced);
    // The sizes follow 2 * (end + 1): 9 gives 20 and 20 gives 42, so 25 entries take two growths.
    EXPECT_EQ(42, fixups.end);
    for (int i = 0; i < 25; i++) {
        EXPECT_EQ(i, fixups.fixup[i].codeOffset);
    }
    KelFreeJumpFixupArray(&fixups);
}

TEST_F(CompileTest, ArraysOfTheEnvironmentGrow)
{
    CompileEnv env;
    KelInitCompileEnv(interp, &env, "", 0);
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(i, KelCreateExceptRange(CATCH_EXCEPTION_RANGE, &env));
    }
    EXPECT_EQ(1, env.exceptRangesMalloced);
    EXPECT_EQ(20, env.exceptRangesEnd);
    for (int i = 0; i < 600; i++) {
        KelEmitInst(INST_POP, &env);
    }
    EXPECT_EQ(1, env.codeMalloced);
    EXPECT_EQ(600, KelCurrCodeOffset(&env));
    EXPECT_EQ(1000, (int)(env.codeEnd - env.codeStart));
    // The count is raised first, because an index at or above numCommands is rejected.
    env.numCommands = 100;
    for (int i = 0; i < 100; i++) {
        EnterCmdStartData(&env, i, i, i);
    }
    EXPECT_EQ(1, env.cmdMapMalloced);
    EXPECT_EQ(99, env.cmdMap[99].srcOffset);
    // The extent stays -1 until EnterCmdExtentData fills it in.
    EXPECT_EQ(-1, env.cmdMap[99].numCodeBytes);
    KelFreeCompileEnv(&env);
}

} // namespace
