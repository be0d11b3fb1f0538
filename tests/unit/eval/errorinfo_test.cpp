/* Tests of error information: the errorInfo trace of nested evaluations, the cut of long
 * commands, errorLine, errorCode and the nesting-limit messages. */
#include "evalFixture.h"

namespace {

struct InfoCase {
    const char *script;
    bool objectPath; /* evaluate as a script value rather than text */
    const char *errorInfo;
    int errorLine;
};

void PrintTo(const InfoCase &c, std::ostream *os) { *os << c.script; }

const InfoCase infoCases[] = {
    {"test_error boom", false, "boom\n    while executing\n\"test_error boom\"", 1},
    {"test_error boom", true, "boom\n    while executing\n\"test_error boom\"", 1},
    /* The terminator of the failing command is not shown; neither is what follows. */
    {"test_echo a\ntest_error boom; test_echo b", false,
     "boom\n    while executing\n\"test_error boom\"", 2},
    /* Comments before the failing command belong to the lines counted. */
    /* The last command of a script keeps its newline. */
    {"# one\n# two\n\n  test_error boom\n", false,
     "boom\n    while executing\n\"test_error boom\n\"", 4},
    {"test_eval {test_error inner}", false,
     "inner\n    while executing\n\"test_error inner\"\n    invoked from within\n"
     "\"test_eval {test_error inner}\"",
     1},
    {"test_echo [test_error sub]", false,
     "sub\n    while executing\n\"test_error sub\"\n    invoked from within\n"
     "\"test_echo [test_error sub]\"",
     1},
    {"test_eval {\n  test_echo x\n  test_evaltext {test_echo y\ntest_error deep}\n}", true,
     "deep\n    while executing\n\"test_error deep\"\n    invoked from within\n"
     "\"test_evaltext {test_echo y\ntest_error deep}\"\n    invoked from within\n"
     "\"test_eval {\n  test_echo x\n  test_evaltext {test_echo y\ntest_error deep}\n}\"",
     1},
    {"nosuch", false, "invalid command name \"nosuch\"\n    while executing\n\"nosuch\"", 1},
    /* A command that does not parse is shown up to where the parse failed. */
    {"test_echo {open", false, "missing close-brace\n    while executing\n\"test_echo\"", 1},
    /* A break turned into an error at top level is shown with the whole script. */
    {"test_echo a; test_code 3", true,
     "invoked \"break\" outside of a loop\n    while executing\n\"test_echo a; test_code 3\"", 1},
};

class ErrorTraces : public EvalTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(ErrorTraces, TraceAndLine)
{
    const InfoCase &c = GetParam();
    int code = c.objectPath ? EvalObj(c.script) : Eval(c.script);
    ASSERT_EQ(code, KEL_ERROR);
    EXPECT_EQ(ErrorInfo(), c.errorInfo);
    EXPECT_EQ(interp->errorLine, c.errorLine);
    EXPECT_EQ(Var("errorCode"), "NONE");
}

INSTANTIATE_TEST_SUITE_P(Eval, ErrorTraces, ::testing::ValuesIn(infoCases));

TEST_F(EvalTest, LongCommandsAreCutAt150Bytes)
{
    std::string word150 = "test_error x " + std::string(137, 'a'); /* 150 bytes */
    ASSERT_EQ(Eval(word150), KEL_ERROR);
    EXPECT_EQ(ErrorInfo(), "x\n    while executing\n\"" + word150 + "\"");

    std::string word151 = word150 + "b";
    ASSERT_EQ(Eval(word151), KEL_ERROR);
    EXPECT_EQ(ErrorInfo(), "x\n    while executing\n\"" + word150 + "...\"");

    /* A whole script logged by the value path is cut with a blank before the dots. */
    std::string script = "test_echo " + std::string(140, 'c') + "; test_code 4";
    ASSERT_EQ(EvalObj(script), KEL_ERROR);
    EXPECT_EQ(ErrorInfo(), "invoked \"continue\" outside of a loop\n    while executing\n\"" +
                               script.substr(0, 150) + " ...\"");
}

TEST_F(EvalTest, ErrorCodeSetByTheFailingCommandStays)
{
    ASSERT_EQ(Eval("test_error msg {POSIX ENOENT x}"), KEL_ERROR);
    EXPECT_EQ(Var("errorCode"), "POSIX ENOENT x");
    EXPECT_EQ(ErrorInfo(), "msg\n    while executing\n\"test_error msg {POSIX ENOENT x}\"");
}

TEST_F(EvalTest, AddErrorInfoStartsWithTheResult)
{
    Kel_SetResult(interp, (char *)"string result", KEL_STATIC);
    Kel_AddErrorInfo(interp, "\n    (first)");
    EXPECT_EQ(ErrorInfo(), "string result\n    (first)");
    EXPECT_EQ(Var("errorCode"), "NONE");
    Kel_AddObjErrorInfo(interp, "\n    (second) and more", 13);
    Kel_AddObjErrorInfo(interp, "ignored", 0);
    EXPECT_EQ(ErrorInfo(), "string result\n    (first)\n    (second)");

    Kel_ResetResult(interp);
    Kel_SetObjResult(interp, Kel_NewStringObj("object result", -1));
    Kel_SetErrorCode(interp, "MY", "CODE", (char *)NULL);
    Kel_AddErrorInfo(interp, "!");
    EXPECT_EQ(ErrorInfo(), "object result!");
    EXPECT_EQ(Var("errorCode"), "MY CODE");
}

TEST_F(EvalTest, LogCommandInfoCountsLinesAndRespectsTheLoggedFlag)
{
    const char *script = "a\nb\nc\nfailing command\n";
    Kel_SetResult(interp, (char *)"err", KEL_STATIC);
    Kel_LogCommandInfo(interp, script, script + 6, 15);
    EXPECT_EQ(interp->errorLine, 4);
    EXPECT_EQ(ErrorInfo(), "err\n    while executing\n\"failing command\"");
    Kel_LogCommandInfo(interp, script, script, 1);
    EXPECT_EQ(ErrorInfo(),
              "err\n    while executing\n\"failing command\"\n    invoked from within\n\"a\"");
    iPtr->flags |= ERR_ALREADY_LOGGED;
    Kel_LogCommandInfo(interp, script, script, 1);
    EXPECT_EQ(interp->errorLine, 1);
    EXPECT_TRUE(iPtr->flags & ERR_ALREADY_LOGGED);
}

TEST_F(EvalTest, NestingLimitOfInvocations)
{
    ASSERT_EQ(Kel_SetRecursionLimit(interp, 0), 1000);
    ASSERT_EQ(Kel_SetRecursionLimit(interp, -5), 1000);
    ASSERT_EQ(Kel_SetRecursionLimit(interp, 3), 1000);

    ASSERT_EQ(Eval("test_evaltext {test_evaltext test_level}"), KEL_OK);
    EXPECT_EQ(Result(), "3");
    ASSERT_EQ(Eval("test_evaltext {test_evaltext {test_evaltext test_level}}"), KEL_ERROR);
    EXPECT_EQ(Result(), "too many nested calls to Kel_Eval (infinite loop?)");

    /* A script value one level too deep is refused before any command runs. */
    ASSERT_EQ(Eval("test_evaltext {test_evaltext {test_eval test_level}}"), KEL_ERROR);
    EXPECT_EQ(Result(), "too many nested calls to Kel_EvalObj (infinite loop?)");
    Kel_SetRecursionLimit(interp, 2);
    ASSERT_EQ(EvalObj("test_eval {test_eval x}"), KEL_ERROR);
    EXPECT_EQ(Result(), "too many nested calls to Kel_EvalObj (infinite loop?)");
    /* The commands of a compiled script value run at the value's own level. */
    Kel_SetRecursionLimit(interp, 1);
    ASSERT_EQ(EvalObj("test_level"), KEL_OK);
    EXPECT_EQ(Result(), "1");
    ASSERT_EQ(Eval("test_level"), KEL_OK);
    EXPECT_EQ(Result(), "1");
    EXPECT_EQ(iPtr->numLevels, 0);
}

int Recurse(ClientData, Kel_Interp *interp, int, Kel_Obj *const[])
{
    return Kel_Eval(interp, "recurse");
}

TEST_F(EvalTest, EndlessRecursionStopsAtTheDefaultDepth)
{
    Kel_CreateObjCommand(interp, "recurse", Recurse, NULL, NULL);
    ASSERT_EQ(Eval("recurse"), KEL_ERROR);
    EXPECT_EQ(Result(), "too many nested calls to Kel_Eval (infinite loop?)");
    EXPECT_EQ(iPtr->numLevels, 0);
    /* The refused command, then one line for each of the 1000 levels that ran. */
    std::string info = ErrorInfo();
    size_t lines = 0;
    for (size_t pos = info.find("invoked from within"); pos != std::string::npos;
         pos = info.find("invoked from within", pos + 1)) {
        lines++;
    }
    EXPECT_EQ(lines, 1000u);
}

} // namespace
