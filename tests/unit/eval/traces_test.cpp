/* Tests of command-execution traces: which commands a trace sees, what it is called with,
 * and their effect on inline compilation. */
#include "evalFixture.h"

#include <vector>

namespace {

struct Seen {
    int level;
    std::string command;
    std::vector<std::string> words;
    Kel_CmdProc *proc;
};

std::vector<Seen> seen;

void Record(ClientData clientData, Kel_Interp *, int level, const char *command,
            Kel_CmdProc *proc, ClientData, int argc, const char *argv[])
{
    Seen s;
    s.level = level;
    s.command = std::string((const char *)clientData) + ":" + command;
    for (int i = 0; i < argc; i++) {
        s.words.push_back(argv[i]);
    }
    EXPECT_EQ(argv[argc], (const char *)NULL);
    s.proc = proc;
    seen.push_back(s);
}

class Traces : public EvalTest {
  protected:
    void SetUp() override
    {
        EvalTest::SetUp();
        seen.clear();
    }
};

TEST_F(Traces, ALevelOneTraceSeesOnlyTopLevelCommands)
{
    Kel_Trace trace = Kel_CreateTrace(interp, 1, Record, (ClientData) "t");
    ASSERT_EQ(Eval("test_echo a [test_echo b]\ntest_eval {test_echo c}"), KEL_OK);
    /* A substituted command runs before the command it belongs to, at the same depth; the
     * script of test_eval runs deeper. */
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].command, "t:test_echo b");
    EXPECT_EQ(seen[1].level, 1);
    EXPECT_EQ(seen[1].command, "t:test_echo a [test_echo b]\n");
    EXPECT_EQ(seen[1].words, (std::vector<std::string>{"test_echo", "a", "b"}));
    EXPECT_EQ(seen[2].command, "t:test_eval {test_echo c}");
    Kel_DeleteTrace(interp, trace);
}

TEST_F(Traces, DeeperTracesSeeNestedCommandsInListOrder)
{
    Kel_Trace first = Kel_CreateTrace(interp, 2, Record, (ClientData) "first");
    Kel_Trace second = Kel_CreateTrace(interp, 10, Record, (ClientData) "second");
    ASSERT_EQ(Eval("# note\ntest_eval {test_eval {test_level}}"), KEL_OK);
    EXPECT_EQ(Result(), "3");
    /* Newest first; the comment before the command belongs to its text. Each script value
     * is one level deeper, and the commands of a compiled script run at its level. */
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].command, "second:# note\ntest_eval {test_eval {test_level}}");
    EXPECT_EQ(seen[1].command, "first:# note\ntest_eval {test_eval {test_level}}");
    EXPECT_EQ(seen[2].command, "second:test_eval {test_level}");
    EXPECT_EQ(seen[2].level, 2);
    EXPECT_EQ(seen[3].command, "first:test_eval {test_level}");
    EXPECT_EQ(seen[4].command, "second:test_level");
    EXPECT_EQ(seen[4].level, 3);
    EXPECT_EQ(seen[4].proc, KelInvokeObjectCommand);
    Kel_DeleteTrace(interp, first);
    Kel_DeleteTrace(interp, second);
}

TEST_F(Traces, WordsGivenAsValuesAreShownAsAList)
{
    Kel_Trace trace = Kel_CreateTrace(interp, 5, Record, (ClientData) "v");
    Kel_Obj *words[] = {Kel_NewStringObj("test_echo", -1), Kel_NewStringObj("a b", -1)};
    for (Kel_Obj *w : words) {
        Kel_IncrRefCount(w);
    }
    ASSERT_EQ(Kel_EvalObjv(interp, 2, words, 0), KEL_OK);
    for (Kel_Obj *w : words) {
        Kel_DecrRefCount(w);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].command, "v:test_echo {a b}");
    Kel_DeleteTrace(interp, trace);
}

TEST_F(Traces, TheyStopInlineCompilationWhileTheyExist)
{
    int epoch = iPtr->compileEpoch;
    Kel_Trace a = Kel_CreateTrace(interp, 1, Record, (ClientData) "a");
    EXPECT_EQ(iPtr->compileEpoch, epoch + 1);
    EXPECT_TRUE(iPtr->flags & DONT_COMPILE_CMDS_INLINE);
    Kel_Trace b = Kel_CreateTrace(interp, 1, Record, (ClientData) "b");
    Kel_DeleteTrace(interp, a);
    EXPECT_TRUE(iPtr->flags & DONT_COMPILE_CMDS_INLINE);
    Kel_DeleteTrace(interp, a); /* not in the list any more: nothing happens */
    Kel_DeleteTrace(interp, b);
    EXPECT_FALSE(iPtr->flags & DONT_COMPILE_CMDS_INLINE);
    EXPECT_EQ(iPtr->tracePtr, (Trace *)NULL);
}

Kel_Interp *traceInterp;

void DeleteTraced(ClientData, Kel_Interp *, int, const char *, Kel_CmdProc *, ClientData, int,
                  const char *argv[])
{
    Kel_DeleteCommand(traceInterp, argv[0]);
}

TEST_F(Traces, ACommandDeletedByATraceIsNotCalled)
{
    traceInterp = interp;
    Kel_Trace trace = Kel_CreateTrace(interp, 1, DeleteTraced, NULL);
    EXPECT_EQ(Eval("test_echo x"), KEL_ERROR);
    EXPECT_EQ(Result(), "invalid command name \"test_echo\"");
    Kel_DeleteTrace(interp, trace);
}

} // namespace
