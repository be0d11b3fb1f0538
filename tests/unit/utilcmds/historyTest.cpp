// Tests of the history entry points: the command goes to "history add" at global level and
// is then evaluated (or not, when only recording), with the result in both forms.
#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelTestCommands.h"

#include <string>
#include <vector>

namespace {

// Runs commands through Kel_RecordAndEval and Kel_RecordAndEvalObj and compares what a test
// history command logged with what was evaluated. Each test gets a new interpreter from SetUp, and
// must call AddHistoryCommand before the call under test if it wants the log filled. The log lives
// in the fixture, which HistoryCmd reaches through its client data.
class HistoryTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        interp = Kel_CreateInterp();
        kel_test::RegisterCommands(interp);
    }
    void TearDown() override { Kel_DeleteInterp(interp); }

    void AddHistoryCommand()
    {
        // The fixture can be passed as a bare pointer because TearDown deletes the interpreter
        // before the fixture is destroyed.
        Kel_CreateObjCommand(interp, "history", HistoryCmd, this, NULL);
    }

    // history add command: remembers the words and whether it ran at global level.
    static int HistoryCmd(ClientData clientData, Kel_Interp *interp, int objc,
                          Kel_Obj *const objv[])
    {
        HistoryTest *self = (HistoryTest *)clientData;
        std::string call;
        // Starts at 1 to leave out the command's own name. The bar shows word boundaries: "add|set
        // b 1" means that the whole command came as a single word.
        for (int i = 1; i < objc; i++) {
            call += (i > 1 ? "|" : "");
            call += Kel_GetString(objv[i]);
        }
        self->recorded.push_back(call);
        // With no variable frame in use, variables resolve at global level.
        self->recordedAtGlobal.push_back(((Interp *)interp)->varFramePtr == NULL);
        // A distinct result, so that a test can tell whether the evaluated command replaced it.
        Kel_SetObjResult(interp, Kel_NewStringObj("from history", -1));
        return KEL_OK;
    }

    std::string ObjResult() { return Kel_GetString(Kel_GetObjResult(interp)); }
    std::string StringResult() { return Kel_GetStringResult(interp); }
    std::string GlobalVar(const char *name)
    {
        const char *value = Kel_GetVar(interp, name, KEL_GLOBAL_ONLY);
        // A std::string must not be built from null, and the marker keeps an unset variable apart
        // from an empty one.
        return value ? value : "<unset>";
    }

    Kel_Interp *interp = nullptr;
    std::vector<std::string> recorded;
    std::vector<bool> recordedAtGlobal;
};

TEST_F(HistoryTest, RecordsAndEvaluates)
{
    AddHistoryCommand();
    EXPECT_EQ(KEL_OK, Kel_RecordAndEval(interp, "set a 1; test_echo done", 0));
    // Not "from history": the evaluation came after the recording and replaced its result.
    EXPECT_EQ("done", StringResult());
    EXPECT_EQ("done", ObjResult());
    EXPECT_EQ("1", GlobalVar("a"));
    ASSERT_EQ(1u, recorded.size());
    EXPECT_EQ("add|set a 1; test_echo done", recorded[0]);
}

TEST_F(HistoryTest, RecordOnlyDoesNotEvaluate)
{
    AddHistoryCommand();
    EXPECT_EQ(KEL_OK, Kel_RecordAndEval(interp, "set b 1", KEL_NO_EVAL));
    EXPECT_EQ("<unset>", GlobalVar("b"));
    ASSERT_EQ(1u, recorded.size());
    EXPECT_EQ("add|set b 1", recorded[0]);
    // The result is what recording left.
    EXPECT_EQ("from history", StringResult());
}

TEST_F(HistoryTest, EmptyCommandIsNeitherRecordedNorEvaluated)
{
    AddHistoryCommand();
    // Leaves an old result behind, so the empty one expected below proves that the call clears it
    // even though nothing runs.
    Kel_SetResult(interp, (char *)"stale", KEL_STATIC);
    EXPECT_EQ(KEL_OK, Kel_RecordAndEval(interp, "", 0));
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ("", StringResult());
}

TEST_F(HistoryTest, WithoutHistoryCommandTheCommandStillRuns)
{
    EXPECT_EQ(KEL_OK, Kel_RecordAndEval(interp, "set c 3", 0));
    EXPECT_EQ("3", StringResult());
    EXPECT_EQ("3", GlobalVar("c"));
}

TEST_F(HistoryTest, WithoutHistoryCommandRecordOnlyIsStillOk)
{
    EXPECT_EQ(KEL_OK, Kel_RecordAndEval(interp, "set d 4", KEL_NO_EVAL));
    EXPECT_EQ("<unset>", GlobalVar("d"));
}

TEST_F(HistoryTest, ErrorsOfTheCommandAreReturned)
{
    AddHistoryCommand();
    EXPECT_EQ(KEL_ERROR, Kel_RecordAndEval(interp, "test_error failed", 0));
    EXPECT_EQ("failed", StringResult());
    EXPECT_EQ("failed", ObjResult());
    // The entry stays although the command failed, because recording comes before evaluation.
    EXPECT_EQ(1u, recorded.size());
}

// The command runs at top level, where a break becomes an error.
TEST_F(HistoryTest, TopLevelRulesApplyToTheCommand)
{
    Kel_Obj *cmdPtr = Kel_NewStringObj("test_code 3", -1);
    // The test keeps a reference of its own, so the object outlives the call and is released at
    // the end.
    Kel_IncrRefCount(cmdPtr);
    EXPECT_EQ(KEL_ERROR, Kel_RecordAndEvalObj(interp, cmdPtr, 0));
    EXPECT_EQ("invoked \"break\" outside of a loop", ObjResult());
    Kel_DecrRefCount(cmdPtr);
}

// The record goes to the global level always; the evaluation only with the flag.
TEST_F(HistoryTest, GlobalFlagSelectsTheLevelOfEvaluation)
{
    AddHistoryCommand();
    Kel_CallFrame frame;
    // Makes the current level differ from the global one. The frame is a local variable, so it has
    // to be popped before the test returns.
    Kel_PushCallFrame(interp, &frame, NULL, 1);
    EXPECT_EQ(KEL_OK, Kel_RecordAndEval(interp, "set local 1", 0));
    EXPECT_EQ(KEL_OK, Kel_RecordAndEval(interp, "set global 2", KEL_EVAL_GLOBAL));
    EXPECT_EQ("1", std::string(Kel_GetVar(interp, "local", 0)));
    Kel_PopCallFrame(interp);
    EXPECT_EQ("<unset>", GlobalVar("local"));
    EXPECT_EQ("2", GlobalVar("global"));
    ASSERT_EQ(2u, recordedAtGlobal.size());
    // The first command set its variable in the pushed frame, yet its record was still made at
    // global level.
    EXPECT_TRUE(recordedAtGlobal[0]);
    EXPECT_TRUE(recordedAtGlobal[1]);
}

TEST_F(HistoryTest, ObjectEntryKeepsTheCommandObject)
{
    AddHistoryCommand();
    Kel_Obj *cmdPtr = Kel_NewStringObj("test_echo obj", -1);
    Kel_IncrRefCount(cmdPtr);
    EXPECT_EQ(KEL_OK, Kel_RecordAndEvalObj(interp, cmdPtr, 0x1));
    EXPECT_EQ("obj", ObjResult());
    EXPECT_EQ("test_echo obj", std::string(Kel_GetString(cmdPtr)));
    // Only the test's own reference is left, so any taken during the call were given back.
    EXPECT_EQ(1, cmdPtr->refCount);
    Kel_DecrRefCount(cmdPtr);
}

} // namespace
