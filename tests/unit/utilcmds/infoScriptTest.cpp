// Tests of info script: it reports the interpreter's record of the file being evaluated, and
// nothing when no file is.
#include <gtest/gtest.h>

#include "kelInt.h"

#include <string>

namespace {

std::string InfoScript(Kel_Interp *interp)
{
    EXPECT_EQ(KEL_OK, Kel_Eval(interp, "info script"));
    return Kel_GetStringResult(interp);
}

TEST(InfoScriptTest, ReportsTheFileBeingEvaluated)
{
    Kel_Interp *interp = Kel_CreateInterp();
    Interp *iPtr = (Interp *)interp;
    EXPECT_EQ("", InfoScript(interp));

    char name[] = "C:/scripts/start.kel";
    iPtr->scriptFile = name;
    EXPECT_EQ("C:/scripts/start.kel", InfoScript(interp));
    // Read from a procedure as well: the record belongs to the interpreter, not the frame.
    ASSERT_EQ(KEL_OK, Kel_Eval(interp, "proc p {} {info script}; p"));
    EXPECT_EQ("C:/scripts/start.kel", std::string(Kel_GetStringResult(interp)));

    iPtr->scriptFile = NULL;
    EXPECT_EQ("", InfoScript(interp));
    Kel_DeleteInterp(interp);
}

} // namespace
