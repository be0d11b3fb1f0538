/* Test fixture: a created interpreter with the test commands, and helpers that evaluate a
 * script and read the result, errorInfo, errorCode and other variables. */
#ifndef EVAL_FIXTURE_H
#define EVAL_FIXTURE_H

#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelTestCommands.h"

#include <string>

class EvalTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        interp = Kel_CreateInterp();
        iPtr = (Interp *)interp;
        kel_test::RegisterCommands(interp);
    }
    void TearDown() override { Kel_DeleteInterp(interp); }

    int Eval(const std::string &script, int flags = 0)
    {
        return Kel_EvalEx(interp, script.data(), (int)script.size(), flags);
    }
    int EvalObj(const std::string &script, int flags = 0)
    {
        Kel_Obj *objPtr = Kel_NewStringObj(script.data(), (int)script.size());
        Kel_IncrRefCount(objPtr);
        int code = Kel_EvalObjEx(interp, objPtr, flags);
        Kel_DecrRefCount(objPtr);
        return code;
    }
    std::string Result() { return Kel_GetString(Kel_GetObjResult(interp)); }
    std::string Var(const char *name)
    {
        const char *value = Kel_GetVar(interp, name, KEL_GLOBAL_ONLY);
        return value != NULL ? value : "<unset>";
    }
    std::string ErrorInfo() { return Var("errorInfo"); }

    Kel_Interp *interp = NULL;
    Interp *iPtr = NULL;
};

#endif /* EVAL_FIXTURE_H */
