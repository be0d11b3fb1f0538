// Script cases for the variable and namespace commands: each case runs in a new interpreter
// that has the test commands, and compares the completion code and the result.
#ifndef VARCMDS_SCRIPT_CASE_H
#define VARCMDS_SCRIPT_CASE_H

#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelTestCommands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace varcmds_test {

struct ScriptCase {
    const char *script;
    int code;
    const char *result;
};

// test_proc script: runs the script in a procedure-like frame of the current namespace
// (variables are its locals), as a procedure body would run.
inline int ProcFrameCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "script");
        return KEL_ERROR;
    }
    Kel_CallFrame frame;
    Kel_PushCallFrame(interp, &frame, NULL, 1);
    int code = Kel_EvalObjEx(interp, objv[1], 0);
    Kel_PopCallFrame(interp);
    return code;
}

// test_catch script: the completion code and result of the script, as a two-element list.
inline int CatchCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "script");
        return KEL_ERROR;
    }
    int code = Kel_EvalObjEx(interp, objv[1], 0);
    Kel_Obj *pair[2] = {Kel_NewIntObj(code), Kel_GetObjResult(interp)};
    Kel_SetObjResult(interp, Kel_NewListObj(2, pair));
    return KEL_OK;
}

// test_sorted list: the elements in byte order, for results in hash-table order.
inline int SortedCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "list");
        return KEL_ERROR;
    }
    int count;
    Kel_Obj **elems;
    if (Kel_ListObjGetElements(interp, objv[1], &count, &elems) != KEL_OK) {
        return KEL_ERROR;
    }
    std::vector<Kel_Obj *> sorted(elems, elems + count);
    std::sort(sorted.begin(), sorted.end(), [](Kel_Obj *a, Kel_Obj *b) {
        return strcmp(Kel_GetString(a), Kel_GetString(b)) < 0;
    });
    Kel_SetObjResult(interp, Kel_NewListObj(count, sorted.data()));
    return KEL_OK;
}

// The command that test_makecmd creates: appends its name and words to the global list
// "calls" and returns them; made with the word "error" it fails with them instead.
inline int MadeCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    const char *name = (const char *)clientData;
    bool fails = (name[0] == '!');
    if (fails) {
        name++;
    }
    Kel_Obj *callPtr = Kel_NewStringObj(name, -1);
    for (int i = 1; i < objc; i++) {
        Kel_AppendToObj(callPtr, " ", 1);
        Kel_AppendObjToObj(callPtr, objv[i]);
    }
    Kel_IncrRefCount(callPtr);
    Kel_SetVar2Ex(interp, "calls", NULL, callPtr,
                  KEL_GLOBAL_ONLY | KEL_APPEND_VALUE | KEL_LIST_ELEMENT);
    Kel_SetObjResult(interp, callPtr);
    Kel_DecrRefCount(callPtr);
    return fails ? KEL_ERROR : KEL_OK;
}

inline void FreeMadeName(ClientData clientData) { free(clientData); }

// test_makecmd name ?error?: creates a command under the (qualified) name.
inline int MakeCmdCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2 && objc != 3) {
        Kel_WrongNumArgs(interp, 1, objv, "name ?error?");
        return KEL_ERROR;
    }
    std::string name = (objc == 3) ? "!" : "";
    name += Kel_GetString(objv[1]);
    char *data = strdup(name.c_str());
    if (Kel_CreateObjCommand(interp, Kel_GetString(objv[1]), MadeCmd, data, FreeMadeName) ==
        NULL) {
        free(data);
    }
    return KEL_OK;
}

class ScriptInterp {
  public:
    ScriptInterp() : interp_(Kel_CreateInterp())
    {
        kel_test::RegisterCommands(interp_);
        Kel_CreateObjCommand(interp_, "test_proc", ProcFrameCmd, NULL, NULL);
        Kel_CreateObjCommand(interp_, "test_catch", CatchCmd, NULL, NULL);
        Kel_CreateObjCommand(interp_, "test_sorted", SortedCmd, NULL, NULL);
        Kel_CreateObjCommand(interp_, "test_makecmd", MakeCmdCmd, NULL, NULL);
    }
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

// Runs each case in a fresh interpreter.
template <size_t N> void RunCases(const ScriptCase (&cases)[N])
{
    for (const ScriptCase &c : cases) {
        ScriptInterp interp;
        int code = interp.Eval(c.script);
        EXPECT_EQ(code, c.code) << c.script << "\n -> " << interp.Result();
        EXPECT_EQ(interp.Result(), c.result) << c.script;
    }
}

} // namespace varcmds_test

#endif
