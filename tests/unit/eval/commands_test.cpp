/* Tests of commands: creation and replacement, the bridges between string and object
 * procedures, deletion, renaming, hiding and exposing, command information and names, and
 * the "unknown" fall-back. */
#include "evalFixture.h"

#include <vector>

namespace {

// Log of the delete procedures that ran, in order. It is global because a delete procedure
// receives nothing but its client data, and the fixture empties it before each test.
std::vector<std::string> deleted;

// The client data is read as a C string, so a command registered with this procedure must carry
// one as its delete data.
void RecordDelete(ClientData clientData) { deleted.push_back((const char *)clientData); }

// Answers with its client data, which lets a test see which registration of a name actually ran.
int ObjTag(ClientData clientData, Kel_Interp *interp, int, Kel_Obj *const[])
{
    Kel_SetObjResult(interp, Kel_NewStringObj((const char *)clientData, -1));
    return KEL_OK;
}

// The "str:" prefix tells a call through the string procedure from one through ObjTag. Words are
// joined with spaces, so borders between arguments are lost.
int StrTag(ClientData clientData, Kel_Interp *interp, int argc, const char *argv[])
{
    Kel_AppendResult(interp, "str:", (const char *)clientData, (char *)NULL);
    for (int i = 1; i < argc; i++) {
        Kel_AppendResult(interp, " ", argv[i], (char *)NULL);
    }
    return KEL_OK;
}

/* An object procedure that reports what it was called with. */
int ObjWords(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    // The angle brackets keep word borders visible: {b c} shows as <b c> and an empty word as <>.
    Kel_Obj *resultPtr = Kel_NewStringObj("obj", -1);
    for (int i = 0; i < objc; i++) {
        Kel_AppendStringsToObj(resultPtr, " <", Kel_GetString(objv[i]), ">", (char *)NULL);
    }
    Kel_SetObjResult(interp, resultPtr);
    return KEL_OK;
}

class Commands : public EvalTest {
  protected:
    void SetUp() override
    {
        EvalTest::SetUp();
        deleted.clear();
    }
    // Returns the result, with "error: " in front for any code other than KEL_OK, so one
    // comparison checks both the code and the text.
    std::string Run(const std::string &script)
    {
        int code = Eval(script);
        return (code == KEL_OK ? "" : "error: ") + Result();
    }
};

TEST_F(Commands, StringAndObjectProceduresGetBridges)
{
    Kel_Command strCmd = Kel_CreateCommand(interp, "s", StrTag, (ClientData) "S", NULL);
    Kel_Command objCmd = Kel_CreateObjCommand(interp, "o", ObjWords, NULL, NULL);
    ASSERT_NE(strCmd, (Kel_Command)NULL);
    ASSERT_NE(objCmd, (Kel_Command)NULL);
    // The string procedure sees {b c} as one argument, but its output cannot show that. The object
    // procedure's brackets can.
    EXPECT_EQ(Run("s a {b c}"), "str:S a b c");
    EXPECT_EQ(Run("o a {b c}"), "obj <o> <a> <b c>");

    /* Each record's other procedure is the bridge. */
    Command *strPtr = (Command *)strCmd;
    Command *objPtr = (Command *)objCmd;
    // A bridge gets the command record itself as client data, and through it finds the real
    // procedure and that procedure's own client data.
    EXPECT_EQ(strPtr->objProc, KelInvokeStringCommand);
    EXPECT_EQ(strPtr->objClientData, (ClientData)strPtr);
    EXPECT_EQ(objPtr->proc, KelInvokeObjectCommand);
    EXPECT_EQ(objPtr->clientData, (ClientData)objPtr);

    /* The string side of an object command leaves a string result. */
    const char *argv[] = {"o", "", "x", NULL};
    // The count of 3 leaves out the closing NULL of the vector. The empty second word must arrive
    // as a word of its own.
    EXPECT_EQ(objPtr->proc(objPtr->clientData, interp, 3, argv), KEL_OK);
    // Reads the string field directly, which is where callers of a string procedure expect the
    // result.
    EXPECT_STREQ(interp->result, "obj <o> <> <x>");

    /* More words than the vectors on the stack hold. */
    std::string script = "s";
    std::string expected = "str:S";
    for (int i = 0; i < 25; i++) {
        script += " " + std::to_string(i);
        expected += " " + std::to_string(i);
    }
    EXPECT_EQ(Run(script), expected);
    // 26 words and a closing NULL. The script above also has 26 words, the name and 25 numbers, so
    // both bridges are tried with the same length.
    std::vector<const char *> words(27, "w");
    words[26] = NULL;
    EXPECT_EQ(objPtr->proc(objPtr->clientData, interp, 26, words.data()), KEL_OK);
}

TEST_F(Commands, ReplacingAStringCommandByAnObjectOneKeepsTheRecord)
{
    Kel_Command first =
        Kel_CreateCommand(interp, "c", StrTag, (ClientData) "one", RecordDelete);
    Kel_Command second =
        Kel_CreateObjCommand(interp, "c", ObjTag, (ClientData) "two", RecordDelete);
    // An object procedure registered over a purely string command is added to the existing record,
    // so the handle stays the same and no delete procedure runs.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(Run("c"), "two");
    Command *cmdPtr = (Command *)second;
    // The string procedure survives the change, while the delete data now belongs to the second
    // registration.
    EXPECT_EQ(cmdPtr->proc, StrTag);
    EXPECT_EQ(cmdPtr->deleteData, (ClientData) "two");

    /* Any other replacement deletes the old command first. */
    Kel_Command third = Kel_CreateObjCommand(interp, "c", ObjTag, (ClientData) "three", NULL);
    // The log shows "two" and not "one", because the second registration replaced the delete data
    // along with the object procedure.
    EXPECT_EQ(deleted, std::vector<std::string>{"two"});
    EXPECT_EQ(Run("c"), "three");
    // The third command has no delete procedure, so replacing it adds nothing to the log.
    Kel_CreateCommand(interp, "c", StrTag, (ClientData) "four", NULL);
    EXPECT_EQ(Run("c"), "str:four");
    (void)third;
}

// Carries the interpreter to RecreateOnDelete, whose client data is already taken by the tag to
// log. It must be set before the command is replaced.
Kel_Interp *recreateInterp;

// Registers the same name again while the old command is being deleted, which puts a new entry in
// the way of the replacement under way.
void RecreateOnDelete(ClientData clientData)
{
    deleted.push_back((const char *)clientData);
    Kel_CreateObjCommand(recreateInterp, "phoenix", ObjTag, (ClientData) "ashes", RecordDelete);
}

TEST_F(Commands, ACommandRecreatedByItsDeleteProcedureIsThrownAway)
{
    recreateInterp = interp;
    Kel_CreateObjCommand(interp, "phoenix", ObjTag, (ClientData) "old", RecreateOnDelete);
    ASSERT_EQ(Eval("phoenix"), KEL_OK);
    Kel_CreateObjCommand(interp, "phoenix", ObjTag, (ClientData) "new", RecordDelete);
    // Creating "new" deletes "old", whose delete procedure logs itself and creates "ashes". That
    // command is dropped without its own delete procedure being called, or "ashes" would be in the
    // log too.
    EXPECT_EQ(deleted, std::vector<std::string>{"old"});
    EXPECT_EQ(Run("phoenix"), "new");
}

TEST_F(Commands, QualifiedNamesCreateTheirNamespaces)
{
    // The qualifiers a and b name namespaces that do not exist yet and are created on the way,
    // while c becomes the command's name in the inner one.
    Kel_Command cmd = Kel_CreateObjCommand(interp, "a::b::c", ObjTag, (ClientData) "abc", NULL);
    ASSERT_NE(cmd, (Kel_Command)NULL);
    EXPECT_NE(Kel_FindNamespace(interp, "::a::b", NULL, 0), (Kel_Namespace *)NULL);
    EXPECT_EQ(Run("a::b::c"), "abc");
    EXPECT_EQ(Run("::a::b::c"), "abc");
    // The bare name is looked up from the global namespace and does not reach into ::a::b.
    EXPECT_EQ(Run("c"), "error: invalid command name \"c\"");
    // The plain name is just the last part. The full name starts with :: even though the command
    // was created with a relative name.
    EXPECT_STREQ(Kel_GetCommandName(interp, cmd), "c");
    Kel_Obj *nameObj = Kel_NewObj();
    Kel_GetCommandFullName(interp, cmd, nameObj);
    EXPECT_STREQ(Kel_GetString(nameObj), "::a::b::c");
    Kel_DecrRefCount(nameObj);
}

TEST_F(Commands, ImportersFollowAReplacedCommand)
{
    /* An importing command as the import machinery makes it: it forwards through its record
     * and is listed in the real command's import references. */
    Command *realPtr = (Command *)Kel_CreateObjCommand(interp, "src::f", ObjTag,
                                                       (ClientData) "real one", NULL);
    // The test owns this record and the import reference below. The importing command is created
    // without a delete procedure, so both must be freed by hand.
    ImportedCmdRecord *dataPtr = (ImportedCmdRecord *)Kel_Alloc(sizeof(ImportedCmdRecord));
    dataPtr->realCmdPtr = realPtr;
    // The target is read from the record at each call, so changing realCmdPtr redirects the
    // importer without touching its command.
    auto forward = [](ClientData clientData, Kel_Interp *interp, int objc,
                      Kel_Obj *const objv[]) -> int {
        Command *target = ((ImportedCmdRecord *)clientData)->realCmdPtr;
        return target->objProc(target->objClientData, interp, objc, objv);
    };
    Command *importPtr = (Command *)Kel_CreateObjCommand(interp, "dst::f", forward,
                                                         (ClientData)dataPtr, NULL);
    dataPtr->selfPtr = importPtr;
    ImportRef *refPtr = (ImportRef *)Kel_Alloc(sizeof(ImportRef));
    refPtr->importedCmdPtr = importPtr;
    refPtr->nextPtr = NULL;
    realPtr->importRefPtr = refPtr;
    ASSERT_EQ(Run("dst::f"), "real one");

    Command *newPtr = (Command *)Kel_CreateObjCommand(interp, "src::f", ObjTag,
                                                      (ClientData) "new one", NULL);
    // Replacing the real command hands its list of importers to the new record and points each
    // importer's data at it. Without the second step dst::f would still call the deleted command.
    EXPECT_EQ(newPtr->importRefPtr, refPtr);
    EXPECT_EQ(dataPtr->realCmdPtr, newPtr);
    EXPECT_EQ(Run("dst::f"), "new one");

    /* Deleting the real command deletes its importers. */
    newPtr->importRefPtr = NULL;
    // With the list detached, deleting src::f does not visit dst::f, which is deleted by its own
    // call. The importer's record is freed last, when no command uses it any more.
    Kel_Free((char *)refPtr);
    Kel_DeleteCommand(interp, "src::f");
    Kel_DeleteCommand(interp, "dst::f");
    Kel_Free((char *)dataPtr);
}

TEST_F(Commands, DeletingCommands)
{
    Kel_CreateObjCommand(interp, "gone", ObjTag, (ClientData) "gone", RecordDelete);
    // A name that is not found gives -1 and a deletion gives 0, so a second deletion of the same
    // name counts as not found.
    EXPECT_EQ(Kel_DeleteCommand(interp, "nosuch"), -1);
    EXPECT_EQ(Kel_DeleteCommand(interp, "gone"), 0);
    EXPECT_EQ(deleted, std::vector<std::string>{"gone"});
    EXPECT_EQ(Kel_DeleteCommand(interp, "gone"), -1);
    EXPECT_EQ(Run("gone"), "error: invalid command name \"gone\"");
}

// Goes on using the interpreter after deleting the command it is running as, so the command record
// has to outlive the call.
int DeleteMe(ClientData, Kel_Interp *interp, int, Kel_Obj *const[])
{
    Kel_DeleteCommand(interp, "selfdestruct");
    Kel_SetObjResult(interp, Kel_NewStringObj("still running", -1));
    return KEL_OK;
}

TEST_F(Commands, ACommandMayDeleteItselfWhileRunning)
{
    Kel_CreateObjCommand(interp, "selfdestruct", DeleteMe, (ClientData) "sd", RecordDelete);
    // The result set after the deletion still reaches the caller, and the name is gone for the
    // next call.
    EXPECT_EQ(Run("selfdestruct"), "still running");
    EXPECT_EQ(deleted, std::vector<std::string>{"sd"});
    EXPECT_EQ(Run("selfdestruct"), "error: invalid command name \"selfdestruct\"");
}

// One rename with its expected code and message. A NULL or empty newName asks for deletion, which
// also changes the wording of the error for a missing command.
struct RenameCase {
    const char *oldName;
    const char *newName;
    int code;
    const char *result;
};

void PrintTo(const RenameCase &c, std::ostream *os)
{
    *os << c.oldName << " -> " << (c.newName ? c.newName : "NULL");
}

// "beta" exists in each case, so renaming to it must be refused and not replace it.
const RenameCase renameCases[] = {
    {"alpha", "omega", KEL_OK, ""},
    {"alpha", "ns::omega", KEL_OK, ""},
    {"alpha", "", KEL_OK, ""},
    {"alpha", NULL, KEL_OK, ""},
    {"alpha", "beta", KEL_ERROR, "can't rename to \"beta\": command already exists"},
    {"nosuch", "x", KEL_ERROR, "can't rename \"nosuch\": command doesn't exist"},
    {"nosuch", "", KEL_ERROR, "can't delete \"nosuch\": command doesn't exist"},
    {"nosuch", NULL, KEL_ERROR, "can't delete \"nosuch\": command doesn't exist"},
};

// The shared fixture is not a parameterized one, so the parameter interface is mixed in here.
class Rename : public Commands, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(Rename, MessagesAndEffect)
{
    const RenameCase &c = GetParam();
    Kel_CreateObjCommand(interp, "alpha", ObjTag, (ClientData) "alpha", RecordDelete);
    Kel_CreateObjCommand(interp, "beta", ObjTag, (ClientData) "beta", RecordDelete);
    EXPECT_EQ(KelRenameCommand(interp, c.oldName, c.newName), c.code);
    EXPECT_EQ(Result(), c.result);
    // A refused rename must leave both commands under their old names and working.
    if (c.code != KEL_OK) {
        EXPECT_EQ(Run("alpha"), "alpha");
        EXPECT_EQ(Run("beta"), "beta");
        return;
    }
    EXPECT_EQ(Run("alpha"), "error: invalid command name \"alpha\"");
    // Deletion runs the delete procedure. A true rename does not, and the client data moves with
    // the command, so "omega" still answers "alpha".
    if (c.newName == NULL || *c.newName == '\0') {
        EXPECT_EQ(deleted, std::vector<std::string>{"alpha"});
    } else {
        EXPECT_TRUE(deleted.empty());
        EXPECT_EQ(Run(c.newName), "alpha");
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, Rename, ::testing::ValuesIn(renameCases));

TEST_F(Commands, RenameRaisesTheCompileEpochOnlyForCompiledCommands)
{
    Command *cmdPtr = (Command *)Kel_CreateObjCommand(interp, "plain", ObjTag, NULL, NULL);
    // Both counters are read before the first rename, since the checks below are about their
    // change and not their values.
    int epoch = iPtr->compileEpoch;
    int cmdEpoch = cmdPtr->cmdEpoch;
    ASSERT_EQ(KelRenameCommand(interp, "plain", "plain2"), KEL_OK);
    EXPECT_EQ(iPtr->compileEpoch, epoch);
    // The command's own epoch rises with the rename even though nothing was compiled. Cached
    // references to the command are checked against it.
    EXPECT_EQ(cmdPtr->cmdEpoch, cmdEpoch + 1);
    cmdPtr->compileProc = (CompileProc *)1; /* never called: only its presence counts */
    ASSERT_EQ(KelRenameCommand(interp, "plain2", "plain3"), KEL_OK);
    EXPECT_EQ(iPtr->compileEpoch, epoch + 1);
    // The made-up pointer must be gone before anything tries to compile a call to this command.
    cmdPtr->compileProc = NULL;
}

// The meaning of the two names depends on the operation: hide takes a command and then a token,
// expose takes a token and then a command.
struct HideCase {
    const char *operation; /* "hide" or "expose" */
    const char *first;
    const char *second;
    int code;
    const char *result;
};

void PrintTo(const HideCase &c, std::ostream *os)
{
    *os << c.operation << " " << c.first << " " << c.second;
}

/* Each case starts with "visible", "other" and "ns::inner" exposed and "secret" hidden. */
const HideCase hideCases[] = {
    {"hide", "visible", "tok", KEL_OK, ""},
    {"hide", "visible", "a::tok", KEL_ERROR,
     "cannot use namespace qualifiers as hidden commandtoken (rename)"},
    {"hide", "nosuch", "tok", KEL_ERROR, "unknown command \"nosuch\""},
    {"hide", "ns::inner", "tok", KEL_ERROR,
     "can only hide global namespace commands (use rename then hide)"},
    {"hide", "visible", "secret", KEL_ERROR, "hidden command named \"secret\" already exists"},
    {"expose", "secret", "shown", KEL_OK, ""},
    {"expose", "secret", "a::shown", KEL_ERROR,
     "can not expose to a namespace (use expose to toplevel, then rename)"},
    {"expose", "nosuch", "shown", KEL_ERROR, "unknown hidden command \"nosuch\""},
    {"expose", "secret", "other", KEL_ERROR, "exposed command \"other\" already exists"},
};

class Hide : public Commands, public ::testing::WithParamInterface<HideCase> {};

TEST_P(Hide, MessagesAndEffect)
{
    Kel_CreateObjCommand(interp, "visible", ObjTag, (ClientData) "visible", NULL);
    Kel_CreateObjCommand(interp, "other", ObjTag, (ClientData) "other", NULL);
    Kel_CreateObjCommand(interp, "ns::inner", ObjTag, (ClientData) "inner", NULL);
    // Its client data is "secret" although it is created as "tohide", so after exposing, the
    // answer shows that the hidden command came back.
    Kel_CreateObjCommand(interp, "tohide", ObjTag, (ClientData) "secret", NULL);
    // This needs ASSERT_EQ, because the cases that use the token "secret" mean nothing if hiding
    // failed.
    ASSERT_EQ(Kel_HideCommand(interp, "tohide", "secret"), KEL_OK);

    const HideCase &c = GetParam();
    int code = (std::string(c.operation) == "hide")
                   ? Kel_HideCommand(interp, c.first, c.second)
                   : Kel_ExposeCommand(interp, c.first, c.second);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(Result(), c.result);
    if (c.code == KEL_OK && std::string(c.operation) == "hide") {
        // Hiding takes the command out of reach of scripts. The lines below then call it by its
        // token with KEL_INVOKE_HIDDEN and get the client data it was created with.
        EXPECT_EQ(Run(c.first), std::string("error: invalid command name \"") + c.first + "\"");
        Kel_Obj *word = Kel_NewStringObj(c.second, -1);
        // The test holds its own reference, so the word outlives the invocation and can be
        // released afterwards.
        Kel_IncrRefCount(word);
        EXPECT_EQ(KelObjInvoke(interp, 1, &word, KEL_INVOKE_HIDDEN), KEL_OK);
        EXPECT_EQ(Result(), c.first);
        Kel_DecrRefCount(word);
    } else if (c.code == KEL_OK) {
        EXPECT_EQ(Run(c.second), "secret");
        // Exposing uses the token up, so a second attempt finds no hidden command under it.
        EXPECT_EQ(Kel_ExposeCommand(interp, c.first, "again"), KEL_ERROR);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, Hide, ::testing::ValuesIn(hideCases));

TEST_F(Commands, HidingInADeletedInterpreterFailsSilently)
{
    Kel_CreateObjCommand(interp, "x", ObjTag, NULL, NULL);
    // Setting the flag by hand imitates an interpreter under deletion while its tables are still
    // there to be examined.
    iPtr->flags |= DELETED;
    EXPECT_EQ(Kel_HideCommand(interp, "x", "y"), KEL_ERROR);
    EXPECT_EQ(Kel_ExposeCommand(interp, "y", "x"), KEL_ERROR);
    EXPECT_EQ(Kel_CreateObjCommand(interp, "z", ObjTag, NULL, NULL), (Kel_Command)NULL);
    EXPECT_EQ(Kel_CreateCommand(interp, "z", StrTag, NULL, NULL), (Kel_Command)NULL);
    // The failures are told by return value alone, and no message is left in the result.
    EXPECT_EQ(Result(), "");
    // The flag is cleared so that the fixture tears down an interpreter that looks alive.
    iPtr->flags &= ~DELETED;
}

TEST_F(Commands, CommandInformation)
{
    Kel_CommandInfo info;
    // Here 0 means not found and 1 means success, unlike the KEL_OK and KEL_ERROR codes of the
    // other calls.
    EXPECT_EQ(Kel_GetCommandInfo(interp, "nosuch", &info), 0);
    EXPECT_EQ(Kel_SetCommandInfo(interp, "nosuch", &info), 0);

    Kel_CreateCommand(interp, "s", StrTag, (ClientData) "S", RecordDelete);
    ASSERT_EQ(Kel_GetCommandInfo(interp, "s", &info), 1);
    // A string command has an object procedure too, but it is the bridge. This field tells which
    // of the two is the command's own.
    EXPECT_EQ(info.objProcIsNative, 0);
    EXPECT_EQ(info.proc, StrTag);
    EXPECT_EQ(info.clientData, (ClientData) "S");
    EXPECT_EQ(info.deleteProc, RecordDelete);
    // At creation the client data also becomes the delete data. Kel_SetCommandInfo below can set
    // them apart, as "T" and "Tdel".
    EXPECT_EQ(info.deleteData, (ClientData) "S");
    EXPECT_EQ(info.nsPtr, Kel_GetGlobalNamespace(interp));

    Kel_CreateObjCommand(interp, "o", ObjTag, (ClientData) "O", NULL);
    ASSERT_EQ(Kel_GetCommandInfo(interp, "o", &info), 1);
    EXPECT_EQ(info.objProcIsNative, 1);
    EXPECT_EQ(info.objProc, ObjTag);
    EXPECT_EQ(info.proc, KelInvokeObjectCommand);

    /* Replacing the procedures: a NULL object procedure installs the bridge. */
    Kel_CommandInfo newInfo = {};
    newInfo.proc = StrTag;
    newInfo.clientData = (ClientData) "T";
    newInfo.deleteProc = RecordDelete;
    newInfo.deleteData = (ClientData) "Tdel";
    ASSERT_EQ(Kel_SetCommandInfo(interp, "o", &newInfo), 1);
    // The script calls through the object side, so the answer also shows that the new bridge
    // passes on the new client data.
    EXPECT_EQ(Run("o 1"), "str:T 1");
    ASSERT_EQ(Kel_GetCommandInfo(interp, "o", &info), 1);
    EXPECT_EQ(info.objProcIsNative, 0);

    /* A NULL string procedure gets the bridge too, so its callers never call NULL. */
    newInfo = {};
    // Clearing the structure first leaves proc NULL, which is the condition under test.
    newInfo.objProc = ObjWords;
    ASSERT_EQ(Kel_SetCommandInfo(interp, "o", &newInfo), 1);
    ASSERT_EQ(Kel_GetCommandInfo(interp, "o", &info), 1);
    EXPECT_EQ(info.proc, KelInvokeObjectCommand);
    EXPECT_EQ(Run("o 2"), "obj <o> <2>");

    Kel_DeleteCommand(interp, "s");
    // Just "S" is logged, since changing the information of "o" twice replaced its delete data
    // without running a delete procedure.
    EXPECT_EQ(deleted, std::vector<std::string>{"S"});
}

TEST_F(Commands, NamesOfCommands)
{
    Kel_Command cmd = Kel_CreateObjCommand(interp, "named", ObjTag, NULL, NULL);
    EXPECT_STREQ(Kel_GetCommandName(interp, cmd), "named");
    // A NULL command is accepted and gives an empty name.
    EXPECT_STREQ(Kel_GetCommandName(interp, NULL), "");
    Kel_Obj *nameObj = Kel_NewStringObj("was: ", -1);
    Kel_IncrRefCount(nameObj);
    Kel_GetCommandFullName(interp, cmd, nameObj);
    Kel_GetCommandFullName(interp, NULL, nameObj);
    // The full name is appended to the text already in the object, and the call with a NULL
    // command adds nothing.
    EXPECT_STREQ(Kel_GetString(nameObj), "was: ::named");
    Kel_DecrRefCount(nameObj);

    /* A deleted command that a cached name still holds has no name left. */
    Kel_Obj *cached = Kel_NewStringObj("named", -1);
    Kel_IncrRefCount(cached);
    // Resolving the name makes its object hold a reference to the command record, which keeps the
    // record readable after the deletion.
    ASSERT_EQ(Kel_GetCommandFromObj(interp, cached), cmd);
    Kel_DeleteCommand(interp, "named");
    EXPECT_STREQ(Kel_GetCommandName(interp, cmd), "");
    // Releasing the cached name gives up that reference, so cmd must not be used after this line.
    Kel_DecrRefCount(cached);
}

// One entry per call of RecordUnknown, with the words joined by spaces. The test that uses it
// clears it first.
std::vector<std::string> unknownCalls;

// objv[0] is the word "unknown" itself, and the words of the failed command follow from index 1.
int RecordUnknown(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    std::string words;
    for (int i = 0; i < objc; i++) {
        words += (i ? " " : "") + std::string(Kel_GetString(objv[i]));
    }
    unknownCalls.push_back(words);
    Kel_SetObjResult(interp, Kel_NewStringObj("handled", -1));
    return KEL_OK;
}

TEST_F(Commands, UnknownReceivesTheWords)
{
    unknownCalls.clear();
    // No "unknown" command exists yet, so the plain error appears and nothing is recorded. That is
    // why three calls are counted below and not four.
    EXPECT_EQ(Run("frob a {b c}"), "error: invalid command name \"frob\"");
    Kel_CreateObjCommand(interp, "unknown", RecordUnknown, NULL, NULL);
    EXPECT_EQ(Run("frob a {b c}"), "handled");
    // A missing command inside brackets takes the same path, and its result becomes the argument
    // of test_echo.
    EXPECT_EQ(Run("test_echo [frob]"), "handled");
    // Builds a command of 31 words, so the fall-back receives 32 with "unknown" in front.
    std::string many = "many";
    for (int i = 0; i < 30; i++) {
        many += " x";
    }
    EXPECT_EQ(Run(many), "handled");
    ASSERT_EQ(unknownCalls.size(), 3u);
    // The words are passed on already split, so the braces around b c are gone in the joined text.
    EXPECT_EQ(unknownCalls[0], "unknown frob a b c");
    EXPECT_EQ(unknownCalls[1], "unknown frob");
    EXPECT_EQ(unknownCalls[2], "unknown " + many);
}

// Evaluates another missing command, which calls this procedure again and nests one step deeper
// each time.
int UnknownCallsAgain(ClientData, Kel_Interp *interp, int, Kel_Obj *const[])
{
    return Kel_Eval(interp, "stillmissing");
}

TEST_F(Commands, AnUnknownThatFailsToResolveStopsAtTheNestingLimit)
{
    Kel_CreateObjCommand(interp, "unknown", UnknownCallsAgain, NULL, NULL);
    EXPECT_EQ(Run("missing"), "error: too many nested calls to Kel_Eval (infinite loop?)");
    // The level count must return to 0 as the nested calls unwind, or later scripts would start
    // closer to the limit.
    EXPECT_EQ(iPtr->numLevels, 0);
}

} // namespace
