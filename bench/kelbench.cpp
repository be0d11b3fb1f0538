// Script runner for the benchmarks: creates an interpreter, evaluates one script file through
// the compiling evaluator and reports a failure with its errorInfo.
#include "kel.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// "puts string": writes one line to the process's standard output directly, so that the
// benchmarks do not depend on which channel drivers the build has.
int PutsCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "string");
        return KEL_ERROR;
    }
    int length;
    const char *text = Kel_GetStringFromObj(objv[1], &length);
    fwrite(text, 1, (size_t)length, stdout);
    fputc('\n', stdout);
    return KEL_OK;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s script.kel\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string script = text.str();

    Kel_FindExecutable(argv[0]);
    Kel_Interp *interp = Kel_CreateInterp();
    Kel_CreateObjCommand(interp, "puts", PutsCmd, NULL, NULL);
    Kel_Obj *scriptPtr = Kel_NewStringObj(script.data(), (int)script.size());
    Kel_IncrRefCount(scriptPtr);
    int code = Kel_EvalObjEx(interp, scriptPtr, KEL_EVAL_GLOBAL);
    Kel_DecrRefCount(scriptPtr);
    int status = 0;
    if (code != KEL_OK) {
        const char *info = Kel_GetVar2(interp, "errorInfo", NULL, KEL_GLOBAL_ONLY);
        fprintf(stderr, "%s\n", info != NULL ? info : Kel_GetStringResult(interp));
        status = 1;
    }
    fflush(stdout);
    Kel_DeleteInterp(interp);
    return status;
}
