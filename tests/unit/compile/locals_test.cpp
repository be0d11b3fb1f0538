/* Tests of compiled locals: finding and adding them at compile time, and the set-up of a
 * procedure frame's local variables with compiled-variable resolvers. */
#include "compileFixture.h"

#include <string>

namespace {

TEST_F(CompileTest, FindCompiledLocal)
{
    InProc({"a"});
    EXPECT_EQ(0, KelFindCompiledLocal("a", 1, 0, 0, &proc));
    // Without the create argument an unknown name gives -1 and adds nothing.
    EXPECT_EQ(-1, KelFindCompiledLocal("b", 1, 0, 0, &proc));
    /* Only the given number of bytes is the name. */
    EXPECT_EQ(0, KelFindCompiledLocal("ab", 1, 0, 0, &proc));
    EXPECT_EQ(-1, KelFindCompiledLocal("ab", 2, 0, 0, &proc));
    // With the create argument set, a missing name is added at the next frame index. Only "b" is
    // taken from "bc", so the following call with "bxyz" finds index 1 and adds no duplicate.
    EXPECT_EQ(1, KelFindCompiledLocal("bc", 1, 1, VAR_SCALAR, &proc));
    EXPECT_EQ(1, KelFindCompiledLocal("bxyz", 1, 1, VAR_SCALAR, &proc));
    /* Temporaries have no name and are never found by one. */
    EXPECT_EQ(2, KelFindCompiledLocal(NULL, 0, 1, VAR_SCALAR, &proc));
    // An empty name must not match a temporary either, although one exists by now.
    EXPECT_EQ(-1, KelFindCompiledLocal("", 0, 0, 0, &proc));
    EXPECT_EQ(-1, KelFindCompiledLocal(NULL, 0, 0, 0, &proc));
    // The argument a, the local b and one temporary, which Locals shows as #.
    EXPECT_EQ(3, proc.numCompiledLocals);
    EXPECT_EQ("a b #", Locals());
    CompiledLocal *localPtr = proc.lastLocalPtr;
    EXPECT_EQ(VAR_SCALAR | VAR_TEMPORARY, localPtr->flags);
    EXPECT_EQ(2, localPtr->frameIndex);
    EXPECT_EQ(NULL, localPtr->defValuePtr);
    EXPECT_EQ(NULL, localPtr->resolveInfo);
}

// The fetch procedure reads this pointer each time it is called, so the test has to set it before
// any frame is set up.
Var *resolvedTarget = NULL;
int nsResolverCalls = 0;
int schemeResolverCalls = 0;

Kel_Var FetchTarget(Kel_Interp *, Kel_ResolvedVarInfo *) { return (Kel_Var)resolvedTarget; }
// Returning null stands for a name that a resolver claimed but for which no variable exists at
// call time.
Kel_Var FetchNothing(Kel_Interp *, Kel_ResolvedVarInfo *) { return NULL; }
Kel_ResolvedVarInfo targetInfo = {FetchTarget, NULL};
Kel_ResolvedVarInfo nothingInfo = {FetchNothing, NULL};

// Claims only the name b. KEL_CONTINUE passes any other name on to the next resolver, which is
// what makes the call counts below differ. The name is read by its length and not up to a null.
int NsResolver(Kel_Interp *, const char *name, int length, Kel_Namespace *,
               Kel_ResolvedVarInfo **rPtr)
{
    nsResolverCalls++;
    if (std::string(name, (size_t)length) == "b") {
        *rPtr = &targetInfo;
        return KEL_OK;
    }
    return KEL_CONTINUE;
}

// Claims only c, with an info whose fetch finds nothing.
int SchemeResolver(Kel_Interp *, const char *name, int length, Kel_Namespace *,
                   Kel_ResolvedVarInfo **rPtr)
{
    schemeResolverCalls++;
    if (std::string(name, (size_t)length) == "c") {
        *rPtr = &nothingInfo;
        return KEL_OK;
    }
    return KEL_CONTINUE;
}

TEST_F(CompileTest, FrameLocalsWithoutResolvers)
{
    InProc({"a"});
    KelFindCompiledLocal("b", 1, 1, VAR_ARRAY, &proc);
    KelFindCompiledLocal(NULL, 0, 1, VAR_SCALAR, &proc);
    CallFrame frame = CallFrame();
    // The array is not cleared, so the checks below show that the set-up itself writes these
    // fields.
    Var vars[3];
    frame.procPtr = &proc;
    // The count has to match both the procedure's locals and the size of vars, because the set-up
    // fills the caller's array.
    frame.numCompiledLocals = 3;
    frame.compiledLocals = vars;
    KelInitCompiledLocals(interp, &frame, (Namespace *)iPtr->globalNsPtr);
    // Each local gets the flags recorded at compile time, with VAR_UNDEFINED added because it has
    // no value yet.
    EXPECT_EQ(VAR_SCALAR | VAR_ARGUMENT | VAR_UNDEFINED, vars[0].flags);
    EXPECT_EQ(VAR_ARRAY | VAR_UNDEFINED, vars[1].flags);
    EXPECT_EQ(VAR_SCALAR | VAR_TEMPORARY | VAR_UNDEFINED, vars[2].flags);
    EXPECT_STREQ("b", vars[1].name);
    for (const Var &v : vars) {
        EXPECT_EQ(NULL, v.value.objPtr);
        EXPECT_EQ(NULL, v.nsPtr);
        EXPECT_EQ(NULL, v.hPtr);
        EXPECT_EQ(0, v.refCount);
        EXPECT_EQ(NULL, v.tracePtr);
        EXPECT_EQ(NULL, v.searchPtr);
    }
}

TEST_F(CompileTest, FrameLocalsAskTheResolvers)
{
    Kel_SetVar(interp, "target", "1", KEL_GLOBAL_ONLY);
    resolvedTarget = (Var *)Kel_FindNamespaceVar(interp, "target", NULL, KEL_GLOBAL_ONLY);
    ASSERT_NE(nullptr, resolvedTarget);
    int targetRefs = resolvedTarget->refCount;
    Namespace *nsPtr = (Namespace *)iPtr->globalNsPtr;
    // The namespace's resolver is asked before those of the interpreter.
    Kel_SetNamespaceResolvers((Kel_Namespace *)nsPtr, NULL, NULL, NsResolver);
    Kel_AddInterpResolvers(interp, "scheme", NULL, NULL, SchemeResolver);

    InProc({"a"});
    KelFindCompiledLocal("b", 1, 1, VAR_SCALAR, &proc);
    KelFindCompiledLocal("c", 1, 1, VAR_SCALAR, &proc);
    KelFindCompiledLocal(NULL, 0, 1, VAR_SCALAR, &proc);
    CallFrame frame = CallFrame();
    Var vars[4];
    frame.procPtr = &proc;
    frame.numCompiledLocals = 4;
    frame.compiledLocals = vars;

    nsResolverCalls = schemeResolverCalls = 0;
    KelInitCompiledLocals(interp, &frame, nsPtr);
    /* Formals and temporaries are not offered; b stops at the namespace's resolver. */
    EXPECT_EQ(2, nsResolverCalls);
    EXPECT_EQ(1, schemeResolverCalls);
    // A fetched variable turns the local into a link, and the link holds a reference on its
    // target.
    EXPECT_EQ(VAR_LINK, vars[1].flags);
    EXPECT_EQ(resolvedTarget, vars[1].value.linkPtr);
    EXPECT_EQ(targetRefs + 1, resolvedTarget->refCount);
    /* c was resolved, but its fetch found nothing: an ordinary undefined local. */
    EXPECT_EQ(VAR_SCALAR | VAR_RESOLVED | VAR_UNDEFINED, vars[2].flags);
    EXPECT_EQ(VAR_SCALAR | VAR_TEMPORARY | VAR_UNDEFINED, vars[3].flags);

    /* Resolved locals are not offered again; their fetch runs at every call. */
    KelInitCompiledLocals(interp, &frame, nsPtr);
    EXPECT_EQ(2, nsResolverCalls);
    EXPECT_EQ(1, schemeResolverCalls);
    EXPECT_EQ(targetRefs + 2, resolvedTarget->refCount);

    // No frame is torn down here, so the two references of the links are taken back by hand.
    resolvedTarget->refCount = targetRefs;
    // The infos are static objects of this file; clearing the pointers keeps later clean-up of the
    // procedure away from them.
    for (CompiledLocal *l = proc.firstLocalPtr; l != NULL; l = l->nextPtr) {
        l->resolveInfo = NULL;
    }
    // The resolvers are taken out again so that later lookups in this interpreter do not reach
    // them.
    Kel_SetNamespaceResolvers((Kel_Namespace *)nsPtr, NULL, NULL, NULL);
    Kel_RemoveInterpResolvers(interp, "scheme");
}

} // namespace
