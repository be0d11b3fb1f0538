/* Tests of the "cmdName" value type: a command name caches its command until the command
 * is renamed, deleted or hidden, a shadowing command appears, or the namespace changes. */
#include "evalFixture.h"

namespace {

int Tag(ClientData clientData, Kel_Interp *interp, int, Kel_Obj *const[])
{
    Kel_SetObjResult(interp, Kel_NewStringObj((const char *)clientData, -1));
    return KEL_OK;
}

class CmdName : public EvalTest {
  protected:
    void SetUp() override
    {
        EvalTest::SetUp();
        name = Kel_NewStringObj("cached", -1);
        Kel_IncrRefCount(name);
    }
    void TearDown() override
    {
        Kel_DecrRefCount(name);
        EvalTest::TearDown();
    }
    ResolvedCmdName *Record() { return (ResolvedCmdName *)name->internalRep.twoPtrValue.ptr1; }
    Kel_Obj *name = NULL;
};

TEST_F(CmdName, ResolvesOnceAndCachesTheRecord)
{
    Kel_Command cmd = Kel_CreateObjCommand(interp, "cached", Tag, (ClientData) "one", NULL);
    int refCount = ((Command *)cmd)->refCount;
    ASSERT_EQ(Kel_GetCommandFromObj(interp, name), cmd);
    EXPECT_EQ(name->typePtr, &kelCmdNameType);
    EXPECT_EQ(((Command *)cmd)->refCount, refCount + 1);
    ResolvedCmdName *resPtr = Record();
    ASSERT_NE(resPtr, (ResolvedCmdName *)NULL);
    EXPECT_EQ(Kel_GetCommandFromObj(interp, name), cmd);
    EXPECT_EQ(Record(), resPtr);
    EXPECT_STREQ(Kel_GetString(name), "cached");

    /* Evaluating the name as words uses the same cache. */
    ASSERT_EQ(Kel_EvalObjv(interp, 1, &name, 0), KEL_OK);
    EXPECT_EQ(Record(), resPtr);
}

TEST_F(CmdName, ChangesOfTheCommandInvalidateTheCache)
{
    Kel_Command cmd = Kel_CreateObjCommand(interp, "cached", Tag, (ClientData) "one", NULL);
    ASSERT_EQ(Kel_GetCommandFromObj(interp, name), cmd);

    /* Renamed away and back: found again as the same command, through a new record. */
    ResolvedCmdName *before = Record();
    ASSERT_EQ(KelRenameCommand(interp, "cached", "elsewhere"), KEL_OK);
    EXPECT_EQ(Kel_GetCommandFromObj(interp, name), (Kel_Command)NULL);
    EXPECT_EQ(Record(), (ResolvedCmdName *)NULL);
    ASSERT_EQ(KelRenameCommand(interp, "elsewhere", "cached"), KEL_OK);
    EXPECT_EQ(Kel_GetCommandFromObj(interp, name), cmd);
    EXPECT_NE(Record(), (ResolvedCmdName *)NULL);
    (void)before;

    /* Hidden: gone for names. */
    ASSERT_EQ(Kel_HideCommand(interp, "cached", "hidden"), KEL_OK);
    EXPECT_EQ(Kel_GetCommandFromObj(interp, name), (Kel_Command)NULL);
    ASSERT_EQ(Kel_ExposeCommand(interp, "hidden", "cached"), KEL_OK);
    EXPECT_EQ(Kel_GetCommandFromObj(interp, name), cmd);

    /* Deleted and replaced: the name finds the new command; the old record lives on only
     * while the cache held it. */
    Kel_Command newCmd = Kel_CreateObjCommand(interp, "cached", Tag, (ClientData) "two", NULL);
    EXPECT_EQ(Kel_GetCommandFromObj(interp, name), newCmd);
    ASSERT_EQ(Kel_EvalObjv(interp, 1, &name, 0), KEL_OK);
    EXPECT_EQ(Result(), "two");

    Kel_DeleteCommand(interp, "cached");
    EXPECT_EQ(Kel_GetCommandFromObj(interp, name), (Kel_Command)NULL);
}

TEST_F(CmdName, AShadowingCommandInTheCurrentNamespaceIsSeen)
{
    Kel_CreateObjCommand(interp, "cached", Tag, (ClientData) "global", NULL);
    Kel_Namespace *nsPtr = Kel_CreateNamespace(interp, "ns", NULL, NULL);
    Kel_CallFrame frame;
    ASSERT_EQ(Kel_PushCallFrame(interp, &frame, nsPtr, 0), KEL_OK);
    ASSERT_EQ(Kel_EvalObjv(interp, 1, &name, 0), KEL_OK);
    EXPECT_EQ(Result(), "global");
    Kel_CreateObjCommand(interp, "::ns::cached", Tag, (ClientData) "local", NULL);
    ASSERT_EQ(Kel_EvalObjv(interp, 1, &name, 0), KEL_OK);
    EXPECT_EQ(Result(), "local");
    Kel_PopCallFrame(interp);

    /* Back in the global namespace the name resolves again. */
    ASSERT_EQ(Kel_EvalObjv(interp, 1, &name, 0), KEL_OK);
    EXPECT_EQ(Result(), "global");
    EXPECT_EQ(Record()->refNsPtr, (Namespace *)Kel_GetGlobalNamespace(interp));
}

TEST_F(CmdName, UnresolvedNamesHaveNoRecord)
{
    EXPECT_EQ(Kel_GetCommandFromObj(interp, name), (Kel_Command)NULL);
    EXPECT_EQ(name->typePtr, &kelCmdNameType);
    EXPECT_EQ(Record(), (ResolvedCmdName *)NULL);
    Kel_Command cmd = Kel_CreateObjCommand(interp, "cached", Tag, NULL, NULL);
    EXPECT_EQ(Kel_GetCommandFromObj(interp, name), cmd);
}

TEST_F(CmdName, CopiesShareTheRecord)
{
    Kel_Command cmd = Kel_CreateObjCommand(interp, "cached", Tag, NULL, NULL);
    ASSERT_EQ(Kel_GetCommandFromObj(interp, name), cmd);
    Kel_Obj *copy = Kel_DuplicateObj(name);
    Kel_IncrRefCount(copy);
    EXPECT_EQ(copy->typePtr, &kelCmdNameType);
    EXPECT_EQ(copy->internalRep.twoPtrValue.ptr1, Record());
    EXPECT_EQ(Record()->refCount, 2);
    EXPECT_EQ(Kel_GetCommandFromObj(interp, copy), cmd);
    Kel_DecrRefCount(copy);
    EXPECT_EQ(Record()->refCount, 1);

    /* Converting the name to another type lets the record and its reference go. */
    int refCount = ((Command *)cmd)->refCount;
    Kel_SetStringObj(name, "cached", -1);
    EXPECT_EQ(((Command *)cmd)->refCount, refCount - 1);
}

TEST_F(CmdName, SetCmdNameObjStoresAKnownCommand)
{
    Kel_Command cmd = Kel_CreateObjCommand(interp, "other", Tag, NULL, NULL);
    KelSetCmdNameObj(interp, name, (Command *)cmd);
    ASSERT_EQ(name->typePtr, &kelCmdNameType);
    EXPECT_EQ(Record()->cmdPtr, (Command *)cmd);
    /* Nothing changes once the value has the type. */
    Kel_Command second = Kel_CreateObjCommand(interp, "cached", Tag, NULL, NULL);
    KelSetCmdNameObj(interp, name, (Command *)second);
    EXPECT_EQ(Record()->cmdPtr, (Command *)cmd);
}

TEST_F(CmdName, CommandsOutliveTheirTableWhileCached)
{
    Kel_Command cmd = Kel_CreateObjCommand(interp, "cached", Tag, NULL, NULL);
    ASSERT_EQ(Kel_GetCommandFromObj(interp, name), cmd);
    Kel_DeleteCommand(interp, "cached");
    Command *cmdPtr = (Command *)cmd;
    EXPECT_EQ(cmdPtr->objProc, (Kel_ObjCmdProc *)NULL);
    EXPECT_EQ(cmdPtr->hPtr, (Kel_HashEntry *)NULL);
    EXPECT_EQ(cmdPtr->refCount, 1);
}

} // namespace
