// Tests of how procedure bodies are compiled: in the procedure's namespace with its locals,
// again when the compile epoch or the namespace changes, the resolvers asked again when the
// namespace's resolver epoch changes, the compile trace, and precompiled bodies.
#include <gtest/gtest.h>

#include "kelCompile.h"
#include "kelTestCommands.h"

#include <string>

namespace {

class ProcCompileTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        interp = Kel_CreateInterp();
        // The same interpreter seen as its internal structure, which gives the tests the compile
        // epoch and the procedure being compiled.
        iPtr = (Interp *)interp;
        kel_test::RegisterCommands(interp);
    }
    void TearDown() override
    {
        if (interp != nullptr) {
            Kel_DeleteInterp(interp);
        }
    }
    int Eval(const std::string &script)
    {
        return Kel_EvalEx(interp, script.data(), (int)script.size(), 0);
    }
    std::string Result() { return Kel_GetString(Kel_GetObjResult(interp)); }
    // Null until the body has been compiled, because the object has no bytecode type before then.
    // The pointer belongs to the body object, so it must be fetched again after a call that may
    // recompile.
    ByteCode *BodyCode(Proc *procPtr)
    {
        Kel_Obj *bodyPtr = procPtr->bodyPtr;
        if (bodyPtr->typePtr != &kelByteCodeType) {
            return nullptr;
        }
        return (ByteCode *)bodyPtr->internalRep.otherValuePtr;
    }

    // The named (not temporary) compiled local, or NULL.
    static CompiledLocal *FindLocal(Proc *procPtr, const char *name)
    {
        for (CompiledLocal *localPtr = procPtr->firstLocalPtr; localPtr != nullptr;
             localPtr = localPtr->nextPtr) {
            // Temporaries are passed over before the name is compared.
            if (!(localPtr->flags & VAR_TEMPORARY) && strcmp(localPtr->name, name) == 0) {
                return localPtr;
            }
        }
        return nullptr;
    }

    Kel_Interp *interp = nullptr;
    Interp *iPtr = nullptr;
};

TEST_F(ProcCompileTest, BodyIsCompiledOnTheFirstCallInTheProcedureNamespace)
{
    ASSERT_EQ(Eval("namespace eval ns {proc p {a} {foreach b $a {append b x}; set b}}"), KEL_OK);
    Proc *procPtr = KelFindProc(iPtr, "ns::p");
    ASSERT_NE(procPtr, nullptr);
    EXPECT_EQ(BodyCode(procPtr), nullptr);
    // Defining the procedure records only the formal a; the loop variable b becomes known when the
    // body is compiled.
    EXPECT_EQ(procPtr->numCompiledLocals, 1);

    ASSERT_EQ(Eval("ns::p 1"), KEL_OK);
    // The loop sets b to "1", append makes it "1x", and the last command returns it.
    EXPECT_EQ(Result(), "1x");
    ByteCode *codePtr = BodyCode(procPtr);
    ASSERT_NE(codePtr, nullptr);
    EXPECT_EQ(codePtr->nsPtr, procPtr->cmdPtr->nsPtr);
    EXPECT_STREQ(codePtr->nsPtr->fullName, "::ns");
    EXPECT_EQ(codePtr->procPtr, procPtr);
    EXPECT_EQ(codePtr->compileEpoch, iPtr->compileEpoch);
    // The procedure is recorded in the interpreter only while its body is being compiled, and must
    // be cleared again afterwards.
    EXPECT_EQ(iPtr->compiledProcPtr, nullptr);

    // The compiler added the loop variable and its temporaries after the formal.
    int numLocals = procPtr->numCompiledLocals;
    // More than 2 means a, b and at least one temporary for the loop.
    EXPECT_GT(numLocals, 2);
    CompiledLocal *localPtr = procPtr->firstLocalPtr->nextPtr;
    bool found = false;
    // Index 0 is the formal, which was skipped above. The list must be in frame order, because
    // each entry's place in it has to equal its frameIndex.
    for (int i = 1; localPtr != nullptr; localPtr = localPtr->nextPtr, i++) {
        EXPECT_EQ(localPtr->frameIndex, i);
        EXPECT_FALSE(localPtr->flags & VAR_ARGUMENT);
        if (!(localPtr->flags & VAR_TEMPORARY) && strcmp(localPtr->name, "b") == 0) {
            found = true;
        }
    }
    EXPECT_TRUE(found);

    // Later calls reuse the code.
    ASSERT_EQ(Eval("ns::p 2"), KEL_OK);
    EXPECT_EQ(Result(), "2x");
    EXPECT_EQ(BodyCode(procPtr), codePtr);
    // An unchanged count shows that the second call did not add the locals again.
    EXPECT_EQ(procPtr->numCompiledLocals, numLocals);
}

TEST_F(ProcCompileTest, NewCompileEpochRecompiles)
{
    ASSERT_EQ(Eval("proc p {} {foreach v {1 2} {}; set v}"), KEL_OK);
    Proc *procPtr = KelFindProc(iPtr, "p");
    ASSERT_EQ(Eval("p"), KEL_OK);
    ASSERT_NE(BodyCode(procPtr), nullptr);
    // Makes the existing code stale without touching the procedure, so the next call has to
    // compile the body again.
    iPtr->compileEpoch++;
    ASSERT_EQ(Eval("p"), KEL_OK);
    EXPECT_EQ(Result(), "2");
    ByteCode *codePtr = BodyCode(procPtr);
    ASSERT_NE(codePtr, nullptr);
    EXPECT_EQ(codePtr->compileEpoch, iPtr->compileEpoch);
    // Compiling again must leave the loop variable among the locals.
    EXPECT_NE(FindLocal(procPtr, "v"), nullptr);
}

TEST_F(ProcCompileTest, RenamedIntoAnotherNamespaceRunsAndCompilesThere)
{
    ASSERT_EQ(Eval("namespace eval a {proc p {} {namespace current}};"
                   "namespace eval b {}"),
              KEL_OK);
    ASSERT_EQ(Eval("a::p"), KEL_OK);
    EXPECT_EQ(Result(), "::a");
    Proc *procPtr = KelFindProc(iPtr, "a::p");
    ASSERT_EQ(KelRenameCommand(interp, "a::p", "b::p"), KEL_OK);
    ASSERT_EQ(Eval("b::p"), KEL_OK);
    EXPECT_EQ(Result(), "::b");
    ASSERT_NE(BodyCode(procPtr), nullptr);
    // The same Proc is looked at before and after the rename. Its code was compiled for ::a, so
    // the call under the new name must have replaced it with code for ::b.
    EXPECT_STREQ(BodyCode(procPtr)->nsPtr->fullName, "::b");
}

// A compiled-variable resolver that links the local "linked" to the global "target".
int resolverCalls = 0;

// Runs when a call sets up its locals and supplies the global variable that the local then stands
// for.
Kel_Var FetchTarget(Kel_Interp *interp, Kel_ResolvedVarInfo *)
{
    return Kel_FindNamespaceVar(interp, "::target", NULL, 0);
}

int ResolveLinked(Kel_Interp *, const char *name, int length, Kel_Namespace *,
                  Kel_ResolvedVarInfo **rPtr)
{
    resolverCalls++;
    // The name comes with a length, so both are compared rather than relying on a terminating NUL.
    // KEL_CONTINUE leaves other names to be treated as ordinary locals.
    if (length != 6 || strncmp(name, "linked", 6) != 0) {
        return KEL_CONTINUE;
    }
    Kel_ResolvedVarInfo *infoPtr = (Kel_ResolvedVarInfo *)Kel_Alloc(sizeof(Kel_ResolvedVarInfo));
    infoPtr->fetchProc = FetchTarget;
    infoPtr->deleteProc = NULL;
    *rPtr = infoPtr;
    return KEL_OK;
}

TEST_F(ProcCompileTest, ResolverEpochChangeAsksTheResolversAgain)
{
    ASSERT_EQ(Eval("set target old; namespace eval rs {proc p {} {foreach linked new {}}}"), KEL_OK);
    Kel_Namespace *nsPtr = Kel_FindNamespace(interp, "::rs", NULL, 0);
    ASSERT_NE(nsPtr, nullptr);
    // Installed after the procedure is defined but before its first call, so the resolver is in
    // place when the body is compiled.
    Kel_SetNamespaceResolvers(nsPtr, NULL, NULL, ResolveLinked);
    resolverCalls = 0;

    ASSERT_EQ(Eval("rs::p"), KEL_OK);
    // The loop assigns "new" to its local; finding it in the global shows that the local was
    // linked.
    EXPECT_EQ(Kel_GetVar(interp, "target", KEL_GLOBAL_ONLY), std::string("new"));
    EXPECT_EQ(resolverCalls, 1);
    Proc *procPtr = KelFindProc(iPtr, "rs::p");
    CompiledLocal *localPtr = FindLocal(procPtr, "linked");
    ASSERT_NE(localPtr, nullptr);
    EXPECT_TRUE(localPtr->flags & VAR_RESOLVED);
    ASSERT_NE(localPtr->resolveInfo, nullptr);

    // Resolved once: the next call does not ask again.
    ASSERT_EQ(Eval("set target old; rs::p"), KEL_OK);
    EXPECT_EQ(resolverCalls, 1);
    EXPECT_EQ(Kel_GetVar(interp, "target", KEL_GLOBAL_ONLY), std::string("new"));

    // Setting the resolvers again raises the namespace's resolver epoch: the answers are
    // forgotten and the resolvers asked again.
    Kel_SetNamespaceResolvers(nsPtr, NULL, NULL, ResolveLinked);
    ASSERT_EQ(Eval("set target old; rs::p"), KEL_OK);
    EXPECT_EQ(resolverCalls, 2);
    EXPECT_EQ(Kel_GetVar(interp, "target", KEL_GLOBAL_ONLY), std::string("new"));
}

TEST_F(ProcCompileTest, AResolvedLocalStaysLinkedAfterItsInterpResolverIsRemoved)
{
    // An interpreter's scheme only raises the compile epoch when it goes: the body is
    // compiled again, but the local keeps the answer it was given and its fetch still runs.
    ASSERT_EQ(Eval("set target old; proc rp {a} {foreach linked $a {}}"), KEL_OK);
    Kel_AddInterpResolvers(interp, "scheme", NULL, NULL, ResolveLinked);
    resolverCalls = 0;
    ASSERT_EQ(Eval("rp one"), KEL_OK);
    // The formal a is a local too, but the resolver is asked about "linked" alone.
    EXPECT_EQ(resolverCalls, 1);
    EXPECT_EQ(Kel_GetVar(interp, "target", KEL_GLOBAL_ONLY), std::string("one"));

    ASSERT_EQ(Kel_RemoveInterpResolvers(interp, "scheme"), 1);
    ASSERT_EQ(Eval("rp two"), KEL_OK);
    // The removed resolver cannot be asked again, so the count stays at 1 while the link still
    // carries "two" to the global.
    EXPECT_EQ(resolverCalls, 1);
    EXPECT_EQ(Kel_GetVar(interp, "target", KEL_GLOBAL_ONLY), std::string("two"));
    ASSERT_EQ(Eval("rp three; rp four"), KEL_OK);
    EXPECT_EQ(Kel_GetVar(interp, "target", KEL_GLOBAL_ONLY), std::string("four"));
}

TEST_F(ProcCompileTest, CompileTraceNamesTheProcedure)
{
    // At 55 characters the name is over the 50 that the trace prints, so it must appear cut and
    // followed by dots.
    std::string longName(55, 'n');
    ASSERT_EQ(Eval("proc p {} {}; proc " + longName + " {} {}"), KEL_OK);
    int saved = kelTraceCompile;
    kelTraceCompile = 1;
    testing::internal::CaptureStdout();
    // p is called twice but traced once, since its second call reuses the code.
    int code = Eval("p; p; " + longName);
    std::string output = testing::internal::GetCapturedStdout();
    // Put back before the assertions, so that a failure cannot leave the trace on for the tests
    // that follow.
    kelTraceCompile = saved;
    ASSERT_EQ(code, KEL_OK);
    EXPECT_EQ(output, "Compiling body of proc \"p\"\nCompiling body of proc \"" +
                          std::string(50, 'n') + "...\"\n");
}

TEST_F(ProcCompileTest, ExecTraceNamesEachCall)
{
    // The closing call of outer compiles both bodies before the trace starts.
    ASSERT_EQ(Eval("proc inner {a} {}; proc outer {} {inner 1; inner 2}; outer"), KEL_OK);
    int saved = kelTraceExec;
    kelTraceExec = 1;
    testing::internal::CaptureStdout();
    // outer calls inner twice, which gives three lines. The bare inner lacks its argument and
    // fails before it would be traced, hence the error code and no fourth line.
    int code = Eval("outer; inner");
    std::string output = testing::internal::GetCapturedStdout();
    kelTraceExec = saved;
    EXPECT_EQ(code, KEL_ERROR);
    // A call whose words do not bind is not traced.
    EXPECT_EQ(output, "Calling proc outer\nCalling proc inner\nCalling proc inner\n");
}

TEST_F(ProcCompileTest, CompileErrorNamesTheProcedure)
{
    std::string longName(55, 'q');
    ASSERT_EQ(Eval("proc " + longName + " {} {\n\ntest_echo [\n}"), KEL_OK);
    EXPECT_EQ(Eval(longName), KEL_ERROR);
    const char *info = Kel_GetVar(interp, "errorInfo", KEL_GLOBAL_ONLY);
    ASSERT_NE(info, nullptr);
    std::string trailer = "\n    (compiling body of proc \"" + std::string(50, 'q') + "...\", line 3)";
    EXPECT_NE(std::string(info).find(trailer), std::string::npos) << info;
}

// A second interpreter for bodies that move between interpreters.
class ProcBodyAcrossInterps : public ProcCompileTest {
  protected:
    void SetUp() override
    {
        ProcCompileTest::SetUp();
        other = Kel_CreateInterp();
        // The call makes sure that the body already holds code of the first interpreter when it is
        // handed to the second.
        ASSERT_EQ(Eval("proc orig {a} {set a}; orig 1"), KEL_OK);
        procPtr = KelFindProc(iPtr, "orig");
        ASSERT_NE(BodyCode(procPtr), nullptr);
        bodyObj = KelNewProcBodyObj(procPtr);
        // The fixture keeps its own reference, so the object outlives the variable in the other
        // interpreter and is released only after that interpreter is deleted.
        Kel_IncrRefCount(bodyObj);
        // Passing the object through a variable, rather than its text, lets "moved" take over the
        // existing Proc. Both interpreters then share one body, which is why the tests can inspect
        // it through procPtr.
        Kel_SetVar2Ex(other, "body", NULL, bodyObj, KEL_GLOBAL_ONLY);
        ASSERT_EQ(Kel_Eval(other, "proc moved {a} $body"), KEL_OK);
    }
    void TearDown() override
    {
        Kel_DeleteInterp(other);
        Kel_DecrRefCount(bodyObj);
        ProcCompileTest::TearDown();
    }
    Kel_Interp *other = nullptr;
    Proc *procPtr = nullptr;
    Kel_Obj *bodyObj = nullptr;
};

TEST_F(ProcBodyAcrossInterps, CodeOfAnotherInterpreterIsRecompiled)
{
    EXPECT_EQ(Kel_Eval(other, "moved 7"), KEL_OK);
    EXPECT_STREQ(Kel_GetStringResult(other), "7");
    ByteCode *codePtr = BodyCode(procPtr);
    ASSERT_NE(codePtr, nullptr);
    // The shared body now holds code made for the second interpreter in place of the first one's.
    EXPECT_EQ(codePtr->interpHandle->object, (void *)other);
}

TEST_F(ProcBodyAcrossInterps, PrecompiledCodeMustNotJumpInterpreters)
{
    // The flag is set by hand to make ordinary code count as precompiled. Such code cannot be
    // compiled again from its source, so the call must report an error where the test above
    // recompiled.
    BodyCode(procPtr)->flags |= KEL_BYTECODE_PRECOMPILED;
    EXPECT_EQ(Kel_Eval(other, "moved 7"), KEL_ERROR);
    EXPECT_STREQ(Kel_GetStringResult(other), "a precompiled script jumped interps");
    BodyCode(procPtr)->flags &= ~KEL_BYTECODE_PRECOMPILED;
}

TEST_F(ProcCompileTest, PrecompiledCodeTakesTheCurrentEpochAndNamespace)
{
    ASSERT_EQ(Eval("proc p {} {namespace current}; p"), KEL_OK);
    Proc *procPtr = KelFindProc(iPtr, "p");
    ByteCode *codePtr = BodyCode(procPtr);
    ASSERT_NE(codePtr, nullptr);
    codePtr->flags |= KEL_BYTECODE_PRECOMPILED;
    iPtr->compileEpoch++;
    ASSERT_EQ(Eval("p"), KEL_OK);
    // The same pointer shows that nothing was compiled: the epoch inside the existing code was
    // brought up to date instead.
    EXPECT_EQ(BodyCode(procPtr), codePtr);
    EXPECT_EQ(codePtr->compileEpoch, iPtr->compileEpoch);
    codePtr->flags &= ~KEL_BYTECODE_PRECOMPILED;
}

} // namespace
