// Tests of the exit command, each in a child process: the status it ends the process with
// and the exit handlers it runs on the way.
#include <gtest/gtest.h>

#include "kelInt.h"

#include <cstdio>
#include <string>

namespace {

// Evaluates exit scripts in child processes through EXPECT_EXIT, since a working exit would end
// the test program itself. Each child makes its own interpreter and reaches _exit(99) only when
// the script returns, so an exit that does not happen shows up as a wrong status.
struct ExitCase {
    const char *script;
    int status;
};

class ExitCmdDeathTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCmdDeathTest, EndsTheProcessWithTheStatus)
{
    const ExitCase &c = GetParam();
    EXPECT_EXIT(
        {
            Kel_Interp *interp = Kel_CreateInterp();
            Kel_Eval(interp, c.script);
            fprintf(stderr, "exit returned: %s\n", Kel_GetStringResult(interp));
            _exit(99);
        },
        testing::ExitedWithCode(c.status), "");
}

// A process status keeps only its low eight bits, so -1 arrives as 255. In the script with three
// commands, going on past exit would end in 99, not 2.
INSTANTIATE_TEST_SUITE_P(Statuses, ExitCmdDeathTest,
                         ::testing::Values(ExitCase{"exit", 0}, ExitCase{"exit 0", 0},
                                           ExitCase{"exit 5", 5}, ExitCase{"exit 0x10", 16},
                                           ExitCase{"set a 1; exit 2; set a 3", 2},
                                           ExitCase{"exit -1", 255}));

TEST(ExitCmdHandlersDeathTest, RunsTheExitHandlers)
{
    EXPECT_EXIT(
        {
            Kel_Interp *interp = Kel_CreateInterp();
            Kel_CreateExitHandler([](ClientData) { fprintf(stderr, "handler ran\n"); },
                                  nullptr);
            Kel_Eval(interp, "exit 4");
            _exit(99);
        },
        testing::ExitedWithCode(4), "handler ran");
}

} // namespace
