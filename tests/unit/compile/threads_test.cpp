/* Tests of the process-wide state of the compiler under concurrent compilations: the operator
 * table and the aux data registry are built once while interpreters in several threads compile. */
#include <gtest/gtest.h>

#include "kelCompile.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

int NoopCmd(ClientData, Kel_Interp *, int, Kel_Obj *const[]) { return KEL_OK; }

TEST(CompileThreads, InterpretersCompileConcurrently)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&failures, t]() {
            Kel_Interp *interp = Kel_CreateInterp();
            Command *cmdPtr = (Command *)Kel_CreateObjCommand(interp, "expr", NoopCmd, NULL, NULL);
            cmdPtr->compileProc = KelCompileExprCmd;
            for (int i = 0; i < 200; i++) {
                std::string script = "expr {(" + std::to_string(t) + " + $x) * " +
                                     std::to_string(i) + " && $y}";
                Kel_Obj *objPtr = Kel_NewStringObj(script.data(), (int)script.size());
                Kel_IncrRefCount(objPtr);
                if (KelSetByteCodeFromAny(interp, objPtr, NULL, NULL) != KEL_OK ||
                    KelGetAuxDataType("ForeachInfo") != &kelForeachInfoType) {
                    failures++;
                }
                Kel_DecrRefCount(objPtr);
            }
            Kel_DeleteInterp(interp);
            Kel_FinalizeThread();
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, failures.load());
}

} // namespace
