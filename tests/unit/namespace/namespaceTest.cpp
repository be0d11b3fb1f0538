// Tests of namespaces: creation and its refusals, deletion with children and commands,
// deletion while call frames use a namespace, lookups, shadowing epochs and resolvers.
#include "kelTestLiveInterp.h"
#include "kelTestPanic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Log of the delete callbacks in the order they ran. The vector is a function-local static, so it
// outlives each test and that test's interpreter; entries stay until somebody clears them.
std::vector<std::string> &Events() {
    static std::vector<std::string> events;
    return events;
}

// Delete callback shared by namespaces and commands. The client data is read as a C string at the
// time of the deletion, so it must still be valid then. The tests pass string literals, which also
// covers deletions that happen only when the fixture's interpreter goes away after the test body.
void NoteDeleted(ClientData clientData) {
    Events().push_back(std::string("deleted ") + static_cast<const char *>(clientData));
}

// Does nothing but succeed: these tests look commands up and delete them, and never depend on what
// running one does.
int NoCommand(ClientData, Kel_Interp *, int, Kel_Obj *const[]) { return KEL_OK; }

// A compile procedure that always declines.
int NoCompile(Kel_Interp *, struct Kel_Parse *, struct CompileEnv *) { return 5; }

// Views the public handle as the internal record, to reach fields such as flags, refCount, nsId
// and the epochs. It is a bare cast with no check, so a null handle stays null and must be ruled
// out before a field is read.
Namespace *Ns(Kel_Namespace *nsPtr) { return reinterpret_cast<Namespace *>(nsPtr); }

// The test framework builds a new fixture object for each test, so namespaces and commands made in
// one test are not seen by the next. The event log is the exception, being shared by the whole
// process.
class NamespaceTest : public ::testing::Test {
  protected:
    // Runs after the interpreter was built and drops what the teardown of an earlier test's
    // interpreter may have logged.
    void SetUp() override { Events().clear(); }
    LiveInterp interp;
};

TEST_F(NamespaceTest, CreationAndFullNames) {
    // ::x does not exist yet, so this one call has to make both levels. The lookup of ::x below
    // shows that the missing parent became a real namespace and is the same record that parentPtr
    // refers to.
    Kel_Namespace *nsPtr = Kel_CreateNamespace(interp, "::x::y", nullptr, nullptr);
    ASSERT_NE(nsPtr, nullptr);
    EXPECT_STREQ(nsPtr->fullName, "::x::y");
    EXPECT_STREQ(nsPtr->name, "y");
    Kel_Namespace *xPtr = Kel_FindNamespace(interp, "::x", nullptr, 0);
    ASSERT_NE(xPtr, nullptr);
    EXPECT_EQ(nsPtr->parentPtr, xPtr);
    EXPECT_EQ(xPtr->parentPtr, Kel_GetGlobalNamespace(interp));
    EXPECT_STREQ(Kel_GetGlobalNamespace(interp)->fullName, "::");
    EXPECT_STREQ(Kel_GetGlobalNamespace(interp)->name, "");

    // A trailing qualifier names the (existing or new) namespace itself.
    EXPECT_EQ(Kel_CreateNamespace(interp, "x::y::", nullptr, nullptr), nsPtr);

    // Relative names are created in the current namespace.
    Kel_CallFrame frame;
    // Makes ::x the current namespace, so that the unqualified "z" becomes ::x::z and not ::z. The
    // frame is a local variable linked into the interpreter, so it must be popped before this
    // function returns.
    Kel_PushCallFrame(interp, &frame, xPtr, 0);
    Kel_Namespace *zPtr = Kel_CreateNamespace(interp, "z", nullptr, nullptr);
    Kel_PopCallFrame(interp);
    EXPECT_STREQ(zPtr->fullName, "::x::z");
    // Siblings under one parent still get different ids.
    EXPECT_NE(Ns(zPtr)->nsId, Ns(nsPtr)->nsId);
}

TEST_F(NamespaceTest, CreationRefusals) {
    EXPECT_EQ(Kel_CreateNamespace(interp, "", nullptr, nullptr), nullptr);
    EXPECT_EQ(interp.Result(),
              "can't create namespace \"\": only global namespace can have empty name");
    // Empties the result, so that the text compared below comes from the duplicate alone.
    Kel_ResetResult(interp);
    Kel_CreateNamespace(interp, "::dup", nullptr, nullptr);
    EXPECT_EQ(Kel_CreateNamespace(interp, "::dup", nullptr, nullptr), nullptr);
    EXPECT_EQ(interp.Result(), "can't create namespace \"::dup\": already exists");
}

// Each callback carries its own label, so one comparison of the log checks three things: that each
// callback ran, that none ran twice, and in which order.
TEST_F(NamespaceTest, DeletionTearsDownChildrenCommandsAndVariables) {
    Kel_Namespace *aPtr =
        Kel_CreateNamespace(interp, "::a", const_cast<char *>("::a"), NoteDeleted);
    Kel_CreateNamespace(interp, "::a::child", const_cast<char *>("::a::child"), NoteDeleted);
    // The command and the variable live in ::a itself, so the deletion has a child, a command and
    // a variable to take down.
    AddTestCommand(aPtr, "cmd", NoCommand, const_cast<char *>("cmd"), NoteDeleted);
    Kel_SetVar(interp, "::a::v", "1", 0);

    Kel_DeleteNamespace(aPtr);
    // The child goes first, then the command, and the callback of ::a runs last, when its contents
    // are already gone.
    EXPECT_EQ(Events(), (std::vector<std::string>{"deleted ::a::child", "deleted cmd",
                                                  "deleted ::a"}));
    EXPECT_EQ(Kel_FindNamespace(interp, "::a", nullptr, 0), nullptr);
    EXPECT_EQ(Kel_FindNamespace(interp, "::a::child", nullptr, 0), nullptr);
    EXPECT_EQ(VarText(interp, "::a::v"), "<none>");
}

// Deleting a namespace in use happens in two steps. The call itself unlinks the name, and the
// teardown with its callback waits for the last frame. With two frames, the log stays empty after
// the delete and after the first pop, and gets its entry at the second.
TEST_F(NamespaceTest, DeletionWhileFramesAreActive) {
    Kel_Namespace *nsPtr =
        Kel_CreateNamespace(interp, "::busy", const_cast<char *>("::busy"), NoteDeleted);
    Kel_CallFrame outer, inner;
    // Two frames on the same namespace, so that a teardown at the first pop would be noticed.
    Kel_PushCallFrame(interp, &outer, nsPtr, 0);
    Kel_PushCallFrame(interp, &inner, nsPtr, 0);
    // Both frames are pushed with a last argument of 0, and the unqualified "v" is set while
    // ::busy is current.
    Kel_SetVar(interp, "v", "still here", 0);

    Kel_DeleteNamespace(nsPtr);
    // Gone by name at once, but usable by the frames that are running in it.
    EXPECT_EQ(Kel_FindNamespace(interp, "::busy", nullptr, 0), nullptr);
    // NS_DYING marks the state between the request and the teardown. The parent link is already
    // cut, so the record can't be reached by walking down from the global namespace.
    EXPECT_TRUE(Ns(nsPtr)->flags & NS_DYING);
    EXPECT_EQ(nsPtr->parentPtr, nullptr);
    EXPECT_EQ(VarText(interp, "v"), "still here");
    EXPECT_TRUE(Events().empty());

    // Ends the inner frame. The outer one still runs in the namespace, so the callback must not
    // have run yet.
    Kel_PopCallFrame(interp);
    EXPECT_TRUE(Events().empty());
    // The last frame leaves and the postponed teardown takes place inside this pop. nsPtr is not
    // used after it.
    Kel_PopCallFrame(interp);
    EXPECT_EQ(Events(), (std::vector<std::string>{"deleted ::busy"}));
    // A new namespace may take the name.
    EXPECT_NE(Kel_CreateNamespace(interp, "::busy", nullptr, nullptr), nullptr);
}

TEST_F(NamespaceTest, DeadNamespaceKeptWhileReferenced) {
    Kel_Namespace *nsPtr = Kel_CreateNamespace(interp, "::held", nullptr, nullptr);
    // Stands in for a value that caches the namespace. It has to be set before the deletion,
    // because this count is what keeps the record readable for the checks that follow.
    Ns(nsPtr)->refCount = 1;
    Kel_DeleteNamespace(nsPtr);
    // With no frame active the teardown is done at once, so the flag is NS_DEAD here and not
    // NS_DYING as in the test above.
    EXPECT_TRUE(Ns(nsPtr)->flags & NS_DEAD);
    EXPECT_EQ(Ns(nsPtr)->nsId, 0);
    {
        // Records panics for the length of this block, so the push below reports its message and
        // returns instead of ending the process.
        PanicRecorder recorder;
        Kel_CallFrame frame;
        Kel_PushCallFrame(interp, &frame, nsPtr, 0);
        // Checked with ASSERT because the next line reads the first message, which would be out of
        // range in an empty list.
        ASSERT_EQ(PanicRecorder::Messages().size(), 1u);
        EXPECT_EQ(PanicRecorder::Messages()[0], "Trying to push call frame for dead namespace");
        // The push went through in spite of the panic, so the frame has to be taken off again
        // before it goes out of scope.
        Kel_PopCallFrame(interp);
    }
    // The reference was counted by hand, so nothing else will release the record. This comes after
    // the pop, since the frame referred to the namespace.
    KelNamespaceFree(Ns(nsPtr));
}

// A namespace whose deletion is requested again by a trace while it is being torn down.
const char *DeleteAgain(ClientData clientData, Kel_Interp *, const char *, const char *, int) {
    // The client data is the outer namespace, not the one that holds the traced variable.
    Kel_DeleteNamespace(static_cast<Kel_Namespace *>(clientData));
    // A null return tells the variable code that the trace had no error.
    return nullptr;
}

// The traced variable belongs to ::twice::inner, so its unset trace fires while ::twice is already
// being torn down on account of its child. The trace then asks for ::twice to be deleted again. If
// that request were acted on, "deleted ::twice" could appear twice or too early in the log.
TEST_F(NamespaceTest, NestedDeletionRequestIsIgnored) {
    Kel_Namespace *nsPtr =
        Kel_CreateNamespace(interp, "::twice", const_cast<char *>("::twice"), NoteDeleted);
    Kel_CreateNamespace(interp, "::twice::inner", const_cast<char *>("inner"), NoteDeleted);
    Kel_SetVar(interp, "::twice::inner::v", "1", 0);
    // Only unsetting fires this trace, and nothing here unsets the variable by hand, so it is the
    // deletion that sets it off.
    Kel_TraceVar(interp, "::twice::inner::v", KEL_TRACE_UNSETS, DeleteAgain, nsPtr);
    Kel_DeleteNamespace(nsPtr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"deleted inner", "deleted ::twice"}));
}

// Commands and variables follow the same search: the given namespace first, then the global one,
// unless a flag narrows it. A null context means the current namespace, which is the global one
// here as no frame is pushed.
TEST_F(NamespaceTest, FindCommandAndVariable) {
    Kel_Namespace *aPtr = Kel_CreateNamespace(interp, "::a", nullptr, nullptr);
    Command *globalCmd =
        AddTestCommand(Kel_GetGlobalNamespace(interp), "g", NoCommand, nullptr, nullptr);
    Command *localCmd = AddTestCommand(aPtr, "l", NoCommand, nullptr, nullptr);
    // A command whose name is the empty string. A name with a trailing qualifier, such as "a::",
    // leaves an empty last part and so finds this one.
    Command *emptyCmd = AddTestCommand(aPtr, "", NoCommand, nullptr, nullptr);

    EXPECT_EQ(Kel_FindCommand(interp, "::a::l", nullptr, 0), (Kel_Command)localCmd);
    EXPECT_EQ(Kel_FindCommand(interp, "l", aPtr, 0), (Kel_Command)localCmd);
    // ::a has no "g", so the answer comes from the global namespace.
    EXPECT_EQ(Kel_FindCommand(interp, "g", aPtr, 0), (Kel_Command)globalCmd);
    EXPECT_EQ(Kel_FindCommand(interp, "a::", nullptr, 0), (Kel_Command)emptyCmd);
    // KEL_GLOBAL_ONLY overrides the context: although aPtr is passed, ::a is not searched and its
    // "l" is not found.
    EXPECT_EQ(Kel_FindCommand(interp, "l", aPtr, KEL_GLOBAL_ONLY), nullptr);
    EXPECT_EQ(Kel_FindCommand(interp, "l", nullptr, KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "unknown command \"l\"");

    Kel_SetVar(interp, "::a::v", "1", 0);
    Kel_SetVar(interp, "gv", "1", 0);
    EXPECT_NE(Kel_FindNamespaceVar(interp, "v", aPtr, 0), nullptr);
    // Variables fall back to the global namespace just as commands do.
    EXPECT_NE(Kel_FindNamespaceVar(interp, "gv", aPtr, 0), nullptr);
    // The fallback works in one direction only: from the global namespace, the "v" of ::a stays
    // hidden unless it is qualified.
    EXPECT_EQ(Kel_FindNamespaceVar(interp, "v", nullptr, KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "unknown variable \"v\"");
}

// Deletion and release are separate. Deleting takes the command out of its namespace and runs its
// callback, while the record itself lasts as long as someone still counts a reference to it.
TEST_F(NamespaceTest, DeletingACommandRecord) {
    Command *cmdPtr = AddTestCommand(Kel_GetGlobalNamespace(interp), "c", NoCommand,
                                     const_cast<char *>("c"), NoteDeleted,
                                     NoCompile);
    cmdPtr->refCount++; // a cached reference keeps the record
    int epoch = interp.iPtr()->compileEpoch;
    EXPECT_EQ(Kel_DeleteCommandFromToken(interp, (Kel_Command)cmdPtr), 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"deleted c"}));
    // The command was added with a compile procedure, and deleting it raises the interpreter's
    // compileEpoch by exactly one.
    EXPECT_EQ(interp.iPtr()->compileEpoch, epoch + 1);
    // A cleared hPtr means the record no longer has a table entry, so the later lookup by name
    // fails even though the record still exists.
    EXPECT_EQ(cmdPtr->hPtr, nullptr);
    EXPECT_EQ(cmdPtr->objProc, nullptr);
    // A holder that noted the earlier cmdEpoch can tell from the changed value that its cached
    // command is no longer good.
    EXPECT_EQ(cmdPtr->cmdEpoch, 1);
    EXPECT_EQ(Kel_FindCommand(interp, "c", nullptr, 0), nullptr);
    // Gives back the reference taken above. cmdPtr must not be used after this.
    KelCleanupCommand(cmdPtr);
}

// Neither command is a true import; the link between them is made by hand, so the test covers just
// the walk over the importers.
TEST_F(NamespaceTest, DeletingARealCommandDeletesItsImporters) {
    Kel_Namespace *srcPtr = Kel_CreateNamespace(interp, "::src", nullptr, nullptr);
    Kel_Namespace *dstPtr = Kel_CreateNamespace(interp, "::dst", nullptr, nullptr);
    Command *realPtr = AddTestCommand(srcPtr, "f", NoCommand, const_cast<char *>("real"),
                                      NoteDeleted);
    Command *importPtr = AddTestCommand(dstPtr, "f", NoCommand, const_cast<char *>("import"),
                                        NoteDeleted);
    // A list with one importer and no next entry. It lives on the stack, which works because the
    // importer's delete callback is NoteDeleted, and that does nothing with the list.
    ImportRef ref = {importPtr, nullptr};
    realPtr->importRefPtr = &ref;
    Kel_DeleteCommandFromToken(interp, (Kel_Command)realPtr);
    // The real command's callback runs before its importer's.
    EXPECT_EQ(Events(), (std::vector<std::string>{"deleted real", "deleted import"}));
    EXPECT_EQ(Kel_FindCommand(interp, "::dst::f", nullptr, 0), nullptr);
}

// A new command can change what a relative name means in the namespaces above it. Take code in ::a
// that calls b::foo: with no ::a::b::foo, the name falls back to ::b::foo. Once ::a::b::foo
// exists, a cached answer would be stale, so the epoch of ::a has to move.
TEST_F(NamespaceTest, ShadowingRaisesEpochs) {
    Kel_Namespace *aPtr = Kel_CreateNamespace(interp, "::a", nullptr, nullptr);
    Kel_Namespace *abPtr = Kel_CreateNamespace(interp, "::a::b", nullptr, nullptr);
    Kel_Namespace *bPtr = Kel_CreateNamespace(interp, "::b", nullptr, nullptr);
    AddTestCommand(bPtr, "foo", NoCommand, nullptr, nullptr,
                   NoCompile);
    AddTestCommand(Kel_GetGlobalNamespace(interp), "bar", NoCommand, nullptr, nullptr);

    // Noted after the setup is complete, so that the differences below come from the new commands
    // alone.
    int aEpoch = Ns(aPtr)->cmdRefEpoch, aResolver = Ns(aPtr)->resolverEpoch;
    int abEpoch = Ns(abPtr)->cmdRefEpoch;
    Command *newPtr = AddTestCommand(abPtr, "foo", NoCommand, nullptr, nullptr);
    // Called by hand after the command is in its table. It works from the command's own namespace
    // upwards.
    KelResetShadowedCmdRefs(interp, newPtr);
    // ::a::b::foo hides ::b::foo for code running in ::a.
    EXPECT_EQ(Ns(aPtr)->cmdRefEpoch, aEpoch + 1);
    // The hidden ::b::foo was added with a compile procedure, and here resolverEpoch goes up
    // together with cmdRefEpoch.
    EXPECT_EQ(Ns(aPtr)->resolverEpoch, aResolver + 1);
    // For code in ::a::b the name is plain foo, and there is no global foo it could have meant
    // before, so this epoch stays.
    EXPECT_EQ(Ns(abPtr)->cmdRefEpoch, abEpoch);

    // ::a::b::bar hides the global bar for code in ::a::b.
    Command *barPtr = AddTestCommand(abPtr, "bar", NoCommand, nullptr, nullptr);
    KelResetShadowedCmdRefs(interp, barPtr);
    // Here the command's own namespace is affected: plain bar meant the global bar until now.
    EXPECT_EQ(Ns(abPtr)->cmdRefEpoch, abEpoch + 1);
    // Still only the one step from foo. For ::a the name would be b::bar, and there is no ::b::bar
    // to hide.
    EXPECT_EQ(Ns(aPtr)->cmdRefEpoch, aEpoch + 1);
}

TEST_F(NamespaceTest, DeepShadowingTrail) {
    // More than five levels make the trail grow.
    std::string name;
    // Builds ::n0::n1 and so on down to ::n7, eight levels deep.
    for (int i = 0; i < 8; i++) {
        name += "::n" + std::to_string(i);
    }
    Kel_Namespace *deepPtr = Kel_CreateNamespace(interp, name.c_str(), nullptr, nullptr);
    ASSERT_NE(deepPtr, nullptr);
    // The same path without its first level. From ::n0, the name n1::n2::n3::n4::n5::n6::n7::cmd
    // falls back to this one until the deep command exists. That trail has seven names, n1 to n7.
    std::string shadow = "::n1::n2::n3::n4::n5::n6::n7";
    Kel_Namespace *shadowPtr = Kel_CreateNamespace(interp, shadow.c_str(), nullptr, nullptr);
    AddTestCommand(shadowPtr, "cmd", NoCommand, nullptr, nullptr);
    Kel_Namespace *n0Ptr = Kel_FindNamespace(interp, "::n0", nullptr, 0);
    int epoch = Ns(n0Ptr)->cmdRefEpoch;
    Command *cmdPtr = AddTestCommand(deepPtr, "cmd", NoCommand, nullptr, nullptr);
    KelResetShadowedCmdRefs(interp, cmdPtr);
    // A trail cut short or put together in the wrong order would miss the hidden command and leave
    // the epoch of ::n0 as it was.
    EXPECT_EQ(Ns(n0Ptr)->cmdRefEpoch, epoch + 1);
}

// The frame holds a local variable, so the pop has something to clean up while the error bit is
// set. Losing the bit there would make the interpreter forget that an error is being unwound.
TEST_F(NamespaceTest, PoppedFrameKeepsTheErrorInProgressBit) {
    Kel_CallFrame frame;
    Kel_PushCallFrame(interp, &frame, nullptr, 1);
    Kel_SetVar(interp, "loc", "1", 0);
    interp.iPtr()->flags |= ERR_IN_PROGRESS;
    Kel_PopCallFrame(interp);
    EXPECT_TRUE(interp.iPtr()->flags & ERR_IN_PROGRESS);
    // With the only frame gone, both pointers are null again, which is how the top level looks.
    EXPECT_EQ(interp.iPtr()->framePtr, nullptr);
    EXPECT_EQ(interp.iPtr()->varFramePtr, nullptr);
}

// A null namespace stands for the current one, so both frames count as activations of the global
// namespace. The first frame has level 1, the second level 2.
TEST_F(NamespaceTest, FrameLevels) {
    Kel_CallFrame f1, f2;
    Kel_PushCallFrame(interp, &f1, nullptr, 1);
    Kel_PushCallFrame(interp, &f2, nullptr, 0);
    CallFrame *p2 = reinterpret_cast<CallFrame *>(&f2);
    EXPECT_EQ(p2->level, 2);
    EXPECT_EQ(p2->callerPtr, reinterpret_cast<CallFrame *>(&f1));
    EXPECT_EQ(Kel_GetCurrentNamespace(interp), Kel_GetGlobalNamespace(interp));
    // One activation for each push. A namespace counts as busy while this is above zero, so pushes
    // and pops have to balance.
    EXPECT_EQ(Ns(Kel_GetGlobalNamespace(interp))->activationCount, 2);
    // Frames come off in reverse order: f2 first, then f1.
    Kel_PopCallFrame(interp);
    Kel_PopCallFrame(interp);
    EXPECT_EQ(Ns(Kel_GetGlobalNamespace(interp))->activationCount, 0);
}

// ---------------------------------------------------------------- resolvers

Var *resolvedVar = nullptr;

// Shows the three answers a variable resolver can give: KEL_OK with the variable stored in rPtr,
// KEL_ERROR to end the search with no variable, and KEL_CONTINUE to leave the name to the next
// scheme or the normal rules.
int ResolveAllVars(Kel_Interp *, const char *name, Kel_Namespace *, int, Kel_Var *rPtr) {
    // resolvedVar must be set before "magic" is looked up, since it is handed out as it is.
    if (std::strcmp(name, "magic") == 0) {
        *rPtr = reinterpret_cast<Kel_Var>(resolvedVar);
        return KEL_OK;
    }
    if (std::strcmp(name, "forbidden") == 0) {
        return KEL_ERROR;
    }
    return KEL_CONTINUE;
}

// Declines each name, so that commands are found as if no resolver were there. It lets a test see
// the effect of registering a resolver apart from the effect of its answers.
int PassCommands(Kel_Interp *, const char *, Kel_Namespace *, int, Kel_Command *) {
    return KEL_CONTINUE;
}

// KEL_BREAK is neither success nor "go on", so the search ends without a command even if the
// namespace has one by that name.
int DenyCommands(Kel_Interp *, const char *, Kel_Namespace *, int, Kel_Command *) {
    return KEL_BREAK;
}

// Declines as well, and fills in no variable info.
int CompiledVars(Kel_Interp *, const char *, int, Kel_Namespace *, Kel_ResolvedVarInfo **) {
    return KEL_CONTINUE;
}

// Registering a scheme must outdate cached answers that it could change. A scheme with only a
// variable procedure moves no epoch here, while one with a command and a compiled-variable
// procedure moves the command epochs and compileEpoch.
TEST_F(NamespaceTest, InterpResolverSchemes) {
    Kel_SetVar(interp, "target", "resolved value", 0);
    // The variable has to exist first, because the resolver gives out this very record: reading
    // "magic" then yields the value of "target".
    resolvedVar = reinterpret_cast<Var *>(Kel_FindNamespaceVar(interp, "target", nullptr, 0));
    Namespace *globalPtr = Ns(Kel_GetGlobalNamespace(interp));
    Kel_Namespace *childPtr = Kel_CreateNamespace(interp, "::child", nullptr, nullptr);
    int cmdEpoch = globalPtr->cmdRefEpoch, childEpoch = Ns(childPtr)->cmdRefEpoch;
    int compileEpoch = interp.iPtr()->compileEpoch;

    Kel_AddInterpResolvers(interp, "vars", nullptr, ResolveAllVars, nullptr);
    EXPECT_EQ(globalPtr->cmdRefEpoch, cmdEpoch);
    EXPECT_EQ(interp.iPtr()->compileEpoch, compileEpoch);
    EXPECT_EQ(VarText(interp, "magic"), "resolved value");
    // "target" is unknown to the resolver, so KEL_CONTINUE lets the normal lookup find it.
    EXPECT_EQ(VarText(interp, "target"), "resolved value");
    // A refusal leaves the message to the resolver. This one writes none, so the result stays
    // empty even though an error message was asked for.
    EXPECT_EQ(Kel_GetVar(interp, "forbidden", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "");

    Kel_AddInterpResolvers(interp, "cmds", PassCommands, nullptr, CompiledVars);
    EXPECT_EQ(globalPtr->cmdRefEpoch, cmdEpoch + 1);
    // The scheme belongs to the whole interpreter, so child namespaces are outdated too, not just
    // the global one.
    EXPECT_EQ(Ns(childPtr)->cmdRefEpoch, childEpoch + 1);
    EXPECT_EQ(interp.iPtr()->compileEpoch, compileEpoch + 1);
    // Newest first; replacing a scheme keeps its place.
    EXPECT_STREQ(interp.iPtr()->resolverPtr->name, "cmds");
    // Adding under a known name replaces the procedures in place. Had it been put in as a new
    // entry, "vars" would now be at the front.
    Kel_AddInterpResolvers(interp, "vars", nullptr, ResolveAllVars, nullptr);
    EXPECT_STREQ(interp.iPtr()->resolverPtr->name, "cmds");
    EXPECT_STREQ(interp.iPtr()->resolverPtr->nextPtr->name, "vars");

    Kel_ResolverInfo info;
    // Returns 1 and fills in the structure when the scheme exists, and 0 for an unknown name.
    EXPECT_EQ(Kel_GetInterpResolvers(interp, "cmds", &info), 1);
    EXPECT_EQ(info.cmdResProc, PassCommands);
    EXPECT_EQ(info.compiledVarResProc, CompiledVars);
    EXPECT_EQ(Kel_GetInterpResolvers(interp, "none", &info), 0);

    AddTestCommand(Kel_GetGlobalNamespace(interp), "c", NoCommand, nullptr, nullptr);
    // PassCommands is asked and declines, so the normal lookup still finds the command.
    EXPECT_NE(Kel_FindCommand(interp, "c", nullptr, 0), nullptr);

    // Read again, since the calls in between may have moved it.
    cmdEpoch = globalPtr->cmdRefEpoch;
    // Removing an unknown scheme reports 0 and must not outdate anything.
    EXPECT_EQ(Kel_RemoveInterpResolvers(interp, "none"), 0);
    EXPECT_EQ(globalPtr->cmdRefEpoch, cmdEpoch);
    EXPECT_EQ(Kel_RemoveInterpResolvers(interp, "cmds"), 1);
    EXPECT_EQ(globalPtr->cmdRefEpoch, cmdEpoch + 1);
    EXPECT_EQ(Kel_GetInterpResolvers(interp, "cmds", &info), 0);
}

// The same idea for a resolver tied to one namespace: setting it outdates only cached answers
// through that namespace's own epochs.
TEST_F(NamespaceTest, NamespaceResolvers) {
    Kel_Namespace *nsPtr = Kel_CreateNamespace(interp, "::r", nullptr, nullptr);
    Kel_ResolverInfo info;
    EXPECT_EQ(Kel_GetNamespaceResolvers(nsPtr, &info), 0);
    int cmdEpoch = Ns(nsPtr)->cmdRefEpoch, resolverEpoch = Ns(nsPtr)->resolverEpoch;
    Kel_SetNamespaceResolvers(nsPtr, DenyCommands, nullptr, nullptr);
    EXPECT_EQ(Ns(nsPtr)->cmdRefEpoch, cmdEpoch + 1);
    EXPECT_EQ(Ns(nsPtr)->resolverEpoch, resolverEpoch + 1);
    EXPECT_EQ(Kel_GetNamespaceResolvers(nsPtr, &info), 1);
    EXPECT_EQ(info.cmdResProc, DenyCommands);

    // The command does exist in ::r, so the failed lookup below can only be the work of
    // DenyCommands.
    AddTestCommand(nsPtr, "c", NoCommand, nullptr, nullptr);
    EXPECT_EQ(Kel_FindCommand(interp, "c", nsPtr, KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "");
    // Setting again replaces the earlier procedure, and the command becomes visible.
    Kel_SetNamespaceResolvers(nsPtr, PassCommands, nullptr, nullptr);
    EXPECT_NE(Kel_FindCommand(interp, "c", nsPtr, 0), nullptr);
    // Three null procedures mean that no resolver is set, and the query returns 0 again.
    Kel_SetNamespaceResolvers(nsPtr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Kel_GetNamespaceResolvers(nsPtr, &info), 0);
}

} // namespace
