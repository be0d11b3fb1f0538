// An interpreter with the test commands, for tests that mix scripts with C calls (traces,
// the interfaces of arrays, export and import).
#ifndef VARCMDS_SCRIPT_CASE_H
#define VARCMDS_SCRIPT_CASE_H

#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelTestCommands.h"

#include <string>

namespace varcmds_test {

class ScriptInterp {
  public:
    ScriptInterp() : interp_(Kel_CreateInterp()) { kel_test::RegisterCommands(interp_); }
    ~ScriptInterp() { Kel_DeleteInterp(interp_); }
    ScriptInterp(const ScriptInterp &) = delete;
    ScriptInterp &operator=(const ScriptInterp &) = delete;

    int Eval(const std::string &script)
    {
        return Kel_EvalEx(interp_, script.data(), (int)script.size(), 0);
    }
    std::string Result() { return Kel_GetString(Kel_GetObjResult(interp_)); }
    operator Kel_Interp *() const { return interp_; }

  private:
    Kel_Interp *interp_;
};

} // namespace varcmds_test

#endif
