// Benchmarks of the execution engine: compiled expressions run from their cache, and loops in
// procedure bodies with compiled locals, command invocations and foreach.
#include "kelCompile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Each benchmark builds its own BenchInterp, prepares variables or a procedure through MustEval,
// and then runs one Kel_Obj repeatedly inside the timed loop. RunExpr passes that object to
// Kel_ExprObj, while RunProc and the foreach benchmark pass a call of procedure p to
// Kel_EvalObjEx. The object is referenced for the whole loop, so what was compiled for it can be
// used again. A failing script marks the benchmark as skipped with the interpreter's message.
int NoopCmd(ClientData, Kel_Interp *, int, Kel_Obj *const[]) { return KEL_OK; }

// Stands in for a command the interpreter lacks. Reaching it means the command was invoked instead
// of compiled inline, so the run fails with a message rather than timing the wrong path.
int NotCompiledCmd(ClientData, Kel_Interp *interp, int, Kel_Obj *const objv[])
{
    // The cast matters because the argument list is variadic: a bare NULL may be passed as an
    // integer instead of a pointer.
    Kel_AppendStringsToObj(Kel_GetObjResult(interp), "not compiled: ", Kel_GetString(objv[0]),
                           (char *)NULL);
    return KEL_ERROR;
}

// An interpreter with the inline-compiled commands the benchmarks use and a no-op command.
class BenchInterp {
  public:
    BenchInterp() : interp_(Kel_CreateInterp())
    {
        static const struct {
            const char *name;
            CompileProc *compileProc;
        } commands[] = {
            {"expr", KelCompileExprCmd}, {"for", KelCompileForCmd},
            {"if", KelCompileIfCmd},     {"while", KelCompileWhileCmd},
            {"set", KelCompileSetCmd},   {"incr", KelCompileIncrCmd},
            {"foreach", KelCompileForeachCmd},
        };
        for (const auto &c : commands) {
            // A command that already exists keeps its own procedure and only has its compileProc
            // replaced. This happens in the constructor, before any benchmark script can be
            // compiled.
            Command *cmdPtr = (Command *)Kel_FindCommand(interp_, c.name, NULL, KEL_GLOBAL_ONLY);
            if (cmdPtr == NULL) {
                cmdPtr = (Command *)Kel_CreateObjCommand(interp_, c.name, NotCompiledCmd, NULL,
                                                         NULL);
            }
            cmdPtr->compileProc = c.compileProc;
        }
        Kel_CreateObjCommand(interp_, "noop", NoopCmd, NULL, NULL);
    }
    ~BenchInterp() { Kel_DeleteInterp(interp_); }
    operator Kel_Interp *() const { return interp_; }

    // For set-up only: a failure ends the whole process, since timing without the variables or the
    // procedure would mean nothing.
    void MustEval(const char *script)
    {
        if (Kel_Eval(interp_, script) != KEL_OK) {
            fprintf(stderr, "benchmark set-up failed: %s\n", Kel_GetStringResult(interp_));
            abort();
        }
    }

  private:
    Kel_Interp *interp_;
};

// Evaluates one expression value again and again; it compiles on the first run.
void RunExpr(benchmark::State &state, const char *expression)
{
    BenchInterp interp;
    interp.MustEval("set a 17; set b 42; set x 2.5");
    Kel_Obj *exprPtr = Kel_NewStringObj(expression, -1);
    Kel_IncrRefCount(exprPtr);
    for (auto _ : state) {
        Kel_Obj *valuePtr;
        if (Kel_ExprObj(interp, exprPtr, &valuePtr) != KEL_OK) {
            state.SkipWithError(Kel_GetStringResult(interp));
            // SkipWithError does not leave the loop by itself; the break also leads to the release
            // of exprPtr below.
            break;
        }
        benchmark::DoNotOptimize(valuePtr);
        // The caller owns a reference to each result, so it is dropped in every iteration to keep
        // memory from growing.
        Kel_DecrRefCount(valuePtr);
    }
    Kel_DecrRefCount(exprPtr);
    state.SetItemsProcessed(state.iterations());
}

// With a = 17 and b = 42 this is 20 * 2 - 10 % 7, that is 40 - 3 = 37.
void BM_ExprIntArith(benchmark::State &state) { RunExpr(state, "($a + 3) * 2 - $b / 4 % 7"); }
BENCHMARK(BM_ExprIntArith);

// Both comparisons hold, so the left side of || already decides the result.
void BM_ExprLogical(benchmark::State &state) { RunExpr(state, "$a < 100 && $b >= 0 || !$a"); }
BENCHMARK(BM_ExprLogical);

void BM_ExprDouble(benchmark::State &state) { RunExpr(state, "sqrt($x * $x + 1.5) * 2.0"); }
BENCHMARK(BM_ExprDouble);

void BM_ExprStrings(benchmark::State &state) { RunExpr(state, "\"abc\" < \"abd\""); }
BENCHMARK(BM_ExprStrings);

// Calls a procedure whose body loops n times; items are loop iterations.
void RunProc(benchmark::State &state, const char *body, int n)
{
    BenchInterp interp;
    // The body is placed between braces, so its own braces must balance. The parameter n is the
    // loop bound the bodies read.
    std::string def = std::string("proc p {n} {") + body + "}";
    interp.MustEval(def.c_str());
    std::string call = "p " + std::to_string(n);
    Kel_Obj *callPtr = Kel_NewStringObj(call.c_str(), -1);
    Kel_IncrRefCount(callPtr);
    for (auto _ : state) {
        if (Kel_EvalObjEx(interp, callPtr, 0) != KEL_OK) {
            state.SkipWithError(Kel_GetStringResult(interp));
            break;
        }
    }
    Kel_DecrRefCount(callPtr);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ForLoopIncr(benchmark::State &state)
{
    // For n = 1000 the sum is 0 + 1 + ... + 999 = 499500.
    RunProc(state, "set s 0; for {set i 0} {$i < $n} {incr i} {incr s $i}; set s", 1000);
}
BENCHMARK(BM_ForLoopIncr);

void BM_WhileLoopExpr(benchmark::State &state)
{
    // The remainder takes effect once: the plain sum would be 3 * 499500 = 1498500, and s ends as
    // 498497.
    RunProc(state,
            "set s 0; set i 0; while {$i < $n} {set s [expr {($s + $i * 3) % 1000003}]; incr i};"
            " set s",
            1000);
}
BENCHMARK(BM_WhileLoopExpr);

void BM_LoopInvokingACommand(benchmark::State &state)
{
    RunProc(state, "for {set i 0} {$i < $n} {incr i} {noop $i x}", 1000);
}
BENCHMARK(BM_LoopInvokingACommand);

void BM_ForeachOverAList(benchmark::State &state)
{
    BenchInterp interp;
    interp.MustEval("proc p {l} {set s 0; foreach v $l {incr s $v}; set s}");
    std::string list;
    for (int i = 0; i < 1000; i++) {
        list += std::to_string(i) + " ";
    }
    // The call reads the list from this global, so the 1000 numbers are not part of the script
    // text being compiled.
    Kel_SetVar(interp, "l", list.c_str(), KEL_GLOBAL_ONLY);
    Kel_Obj *callPtr = Kel_NewStringObj("p $l", -1);
    Kel_IncrRefCount(callPtr);
    for (auto _ : state) {
        if (Kel_EvalObjEx(interp, callPtr, 0) != KEL_OK) {
            state.SkipWithError(Kel_GetStringResult(interp));
            break;
        }
    }
    Kel_DecrRefCount(callPtr);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ForeachOverAList);

void BM_IfChain(benchmark::State &state)
{
    // All three branches are taken about equally: 334 times +1, 333 times +2 and 333 times -1,
    // which leaves c at 667.
    RunProc(state,
            "set c 0; for {set i 0} {$i < $n} {incr i} {if {$i % 3 == 0} {incr c} elseif "
            "{$i % 3 == 1} {incr c 2} else {incr c -1}}; set c",
            1000);
}
BENCHMARK(BM_IfChain);

} // namespace
