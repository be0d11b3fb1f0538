// Tests of the C interfaces of export and import: explicit namespaces, the pattern array,
// import references, chains, loops, compile procedures and forgetting.
#include "kelTestLiveInterp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each command carries a label as client data and returns it as its result, so a call shows which
// real command was reached. The labels are string literals and need no freeing.
int Named(ClientData clientData, Kel_Interp *interp, int, Kel_Obj *const[])
{
    Kel_SetObjResult(interp, Kel_NewStringObj(static_cast<const char *>(clientData), -1));
    return KEL_OK;
}

int NoCompile(Kel_Interp *, struct Kel_Parse *, struct CompileEnv *) { return 5; }

// The tests reach past the public handle to read the bookkeeping of the export array.
Namespace *Ns(Kel_Namespace *namespacePtr) { return reinterpret_cast<Namespace *>(namespacePtr); }

// The strings are copied into the vector before the list is released, because the element pointers
// belong to the list object. A null nsPtr asks for the current namespace.
std::vector<std::string> ExportList(Kel_Interp *interp, Kel_Namespace *nsPtr)
{
    Kel_Obj *listPtr = Kel_NewObj();
    Kel_IncrRefCount(listPtr);
    EXPECT_EQ(Kel_AppendExportList(interp, nsPtr, listPtr), KEL_OK);
    int count;
    Kel_Obj **elems;
    Kel_ListObjGetElements(nullptr, listPtr, &count, &elems);
    std::vector<std::string> patterns;
    for (int i = 0; i < count; i++) {
        patterns.emplace_back(Kel_GetString(elems[i]));
    }
    Kel_DecrRefCount(listPtr);
    return patterns;
}

// Walks the list of importers kept in the real command. It counts direct importers only, which
// matters for chains of imports.
int ImportRefCount(Kel_Command command)
{
    int count = 0;
    for (ImportRef *refPtr = reinterpret_cast<Command *>(command)->importRefPtr;
         refPtr != nullptr; refPtr = refPtr->nextPtr) {
        count++;
    }
    return count;
}

// Provides a source namespace with two real commands and an empty target. Nothing is exported at
// first, so each test has to export what it wants to import.
class ImportTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        src = Kel_CreateNamespace(interp, "::src", nullptr, nullptr);
        dst = Kel_CreateNamespace(interp, "::dst", nullptr, nullptr);
        realF = Kel_CreateObjCommand(interp, "::src::f", Named, (ClientData) "src f", nullptr);
        realG = Kel_CreateObjCommand(interp, "::src::g", Named, (ClientData) "src g", nullptr);
    }
    // A failing script is reported together with its error message, and the result is returned
    // even then.
    std::string Call(const char *script)
    {
        EXPECT_EQ(Kel_Eval(interp, script), KEL_OK) << script << ": " << interp.Result();
        return interp.Result();
    }
    LiveInterp interp;
    Kel_Namespace *src = nullptr;
    Kel_Namespace *dst = nullptr;
    Kel_Command realF = nullptr;
    Kel_Command realG = nullptr;
};

// The array starts with room for five patterns and doubles when full: the sixth pattern raises the
// limit to 10, and seven are in use at the end. After a reset the single new pattern sits in a
// fresh array of five.
TEST_F(ImportTest, ExportPatternsGrowAndReset)
{
    const char *patterns[] = {"a", "b", "c", "d", "e", "f", "g"};
    for (const char *pattern : patterns) {
        EXPECT_EQ(Kel_Export(interp, src, pattern, 0), KEL_OK);
    }
    EXPECT_EQ(Ns(src)->numExportPatterns, 7);
    EXPECT_EQ(Ns(src)->maxExportPatterns, 10);
    // Exporting a pattern that is already listed succeeds without adding it again.
    EXPECT_EQ(Kel_Export(interp, src, "c", 0), KEL_OK);
    EXPECT_EQ(Ns(src)->numExportPatterns, 7);
    EXPECT_EQ(ExportList(interp, src),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));

    EXPECT_EQ(Kel_Export(interp, src, "z*", 1), KEL_OK);
    EXPECT_EQ(ExportList(interp, src), std::vector<std::string>{"z*"});
    EXPECT_EQ(Ns(src)->maxExportPatterns, 5);

    // The list is cleared before the refused pattern is looked at.
    EXPECT_EQ(Kel_Export(interp, src, "::dst::*", 1), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "invalid export pattern \"::dst::*\": pattern can't specify a "
                               "namespace");
    EXPECT_TRUE(ExportList(interp, src).empty());
    // Clearing frees the array and leaves a null pointer, not an empty block.
    EXPECT_EQ(Ns(src)->exportArrayPtr, nullptr);

    // A null namespace means the current one.
    EXPECT_EQ(Kel_Export(interp, nullptr, "top", 0), KEL_OK);
    EXPECT_EQ(ExportList(interp, nullptr), std::vector<std::string>{"top"});
    // The current namespace is the global one here, so both ways of asking must give the same
    // list.
    EXPECT_EQ(ExportList(interp, Kel_GetGlobalNamespace(interp)),
              std::vector<std::string>{"top"});
}

// Patterns are appended to the list that is passed in, so "x" becomes "x p". If that object is not
// a valid list, the list parser's own message must be left in the interpreter.
TEST_F(ImportTest, AppendExportListKeepsTheListError)
{
    Kel_Export(interp, src, "p", 0);
    Kel_Obj *notList = Kel_NewStringObj("a {b", -1);
    Kel_IncrRefCount(notList);
    EXPECT_EQ(Kel_AppendExportList(interp, src, notList), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "unmatched open brace in list");
    Kel_DecrRefCount(notList);

    Kel_Obj *listPtr = Kel_NewStringObj("x", -1);
    Kel_IncrRefCount(listPtr);
    EXPECT_EQ(Kel_AppendExportList(interp, src, listPtr), KEL_OK);
    EXPECT_STREQ(Kel_GetString(listPtr), "x p");
    Kel_DecrRefCount(listPtr);
}

// The pattern matches f and g, but only f is exported, so g must not appear in the target. Asking
// for the original of a command that is not an import gives null, which is how callers can tell
// the two kinds apart.
TEST_F(ImportTest, ImportIntoAnExplicitNamespace)
{
    Kel_Export(interp, src, "f", 0);
    EXPECT_EQ(Kel_Import(interp, dst, "::src::*", 0), KEL_OK);
    Kel_Command imported = Kel_FindCommand(interp, "::dst::f", nullptr, 0);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(Kel_FindCommand(interp, "::dst::g", nullptr, 0), nullptr);
    EXPECT_EQ(KelGetOriginalCommand(imported), realF);
    EXPECT_EQ(KelGetOriginalCommand(realF), nullptr);
    EXPECT_EQ(Call("::dst::f"), "src f");

    // The real command lists the importer once.
    ASSERT_EQ(ImportRefCount(realF), 1);
    EXPECT_EQ(reinterpret_cast<Command *>(realF)->importRefPtr->importedCmdPtr,
              reinterpret_cast<Command *>(imported));

    // Relative patterns are resolved from the target namespace.
    Kel_Namespace *inner = Kel_CreateNamespace(interp, "::dst::inner", nullptr, nullptr);
    Kel_Command realH =
        Kel_CreateObjCommand(interp, "::dst::inner::h", Named, (ClientData) "inner h", nullptr);
    Kel_Export(interp, inner, "*", 0);
    EXPECT_EQ(Kel_Import(interp, dst, "inner::h", 0), KEL_OK);
    EXPECT_EQ(KelGetOriginalCommand(Kel_FindCommand(interp, "::dst::h", nullptr, 0)), realH);
}

// Without the overwrite flag an existing g in the target stops the import and stays as it was.
// With the flag it is replaced. The second call must also accept an f that the first one may
// already have imported.
TEST_F(ImportTest, RefusalsLeaveEarlierImports)
{
    Kel_Export(interp, src, "*", 0);
    Kel_CreateObjCommand(interp, "::dst::g", Named, (ClientData) "dst g", nullptr);
    EXPECT_EQ(Kel_Import(interp, dst, "::src::*", 0), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "can't import command \"g\": already exists");
    EXPECT_EQ(Call("::dst::g"), "dst g");

    // Removes the refusal message before the import is tried again.
    Kel_ResetResult(interp);
    EXPECT_EQ(Kel_Import(interp, dst, "::src::*", 1), KEL_OK);
    EXPECT_EQ(Call("::dst::g"), "src g");
    EXPECT_EQ(Call("::dst::f"), "src f");
}

// dst::f imports mid::f, which imports src::f. The original is found by following the chain to its
// end, while each command lists only its direct importer. The real command therefore has one
// entry, not two.
TEST_F(ImportTest, ChainsAndTheirDeletion)
{
    Kel_Export(interp, src, "*", 0);
    Kel_Namespace *mid = Kel_CreateNamespace(interp, "::mid", nullptr, nullptr);
    Kel_Export(interp, mid, "*", 0);
    ASSERT_EQ(Kel_Import(interp, mid, "::src::f", 0), KEL_OK);
    ASSERT_EQ(Kel_Import(interp, dst, "::mid::f", 0), KEL_OK);
    Kel_Command midF = Kel_FindCommand(interp, "::mid::f", nullptr, 0);
    Kel_Command dstF = Kel_FindCommand(interp, "::dst::f", nullptr, 0);
    EXPECT_EQ(KelGetOriginalCommand(midF), realF);
    EXPECT_EQ(KelGetOriginalCommand(dstF), realF);
    EXPECT_EQ(Call("::dst::f"), "src f");
    EXPECT_EQ(ImportRefCount(realF), 1);
    EXPECT_EQ(ImportRefCount(midF), 1);

    // Deleting the middle command drops its reference on the real one.
    Kel_DeleteCommandFromToken(interp, midF);
    EXPECT_EQ(ImportRefCount(realF), 0);
    EXPECT_EQ(Kel_FindCommand(interp, "::dst::f", nullptr, 0), nullptr);
}

// The overwrite flag is set, so the existing src::f alone would not stop the import; the loop
// check has to. It must run before the old command is deleted, since realF is expected to be still
// in place and callable through mid.
TEST_F(ImportTest, LoopThroughAnExplicitTargetIsRefused)
{
    Kel_Export(interp, src, "*", 0);
    Kel_Namespace *mid = Kel_CreateNamespace(interp, "::mid", nullptr, nullptr);
    Kel_Export(interp, mid, "*", 0);
    ASSERT_EQ(Kel_Import(interp, mid, "::src::f", 0), KEL_OK);

    // Importing mid::f back into src over the real command would close a loop, also when
    // the call names src explicitly from another namespace.
    EXPECT_EQ(Kel_Import(interp, src, "::mid::f", 1), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "import pattern \"::mid::f\" would create a loop containing "
                               "command \"::src::f\"");
    EXPECT_EQ(Kel_FindCommand(interp, "::src::f", nullptr, 0), realF);
    EXPECT_EQ(Call("::mid::f"), "src f");
}

TEST_F(ImportTest, ImportedCommandTakesTheCompileProcedure)
{
    // The field is set before the import because the importing command takes its value at that
    // moment.
    reinterpret_cast<Command *>(realF)->compileProc = NoCompile;
    Kel_Export(interp, src, "f", 0);
    ASSERT_EQ(Kel_Import(interp, dst, "::src::f", 0), KEL_OK);
    Command *importedPtr =
        reinterpret_cast<Command *>(Kel_FindCommand(interp, "::dst::f", nullptr, 0));
    EXPECT_EQ(importedPtr->compileProc, NoCompile);
    // Both fields go back to null, so the dummy procedure cannot be called later on.
    reinterpret_cast<Command *>(realF)->compileProc = nullptr;
    importedPtr->compileProc = nullptr;
}

// A qualified pattern selects imports by where they come from, so "::src::f" removes dst::f alone
// and g keeps its entry in the real command.
TEST_F(ImportTest, ForgetInAnExplicitNamespace)
{
    Kel_Export(interp, src, "*", 0);
    ASSERT_EQ(Kel_Import(interp, dst, "::src::*", 0), KEL_OK);
    Kel_CreateObjCommand(interp, "::dst::own", Named, (ClientData) "own", nullptr);
    EXPECT_EQ(Kel_ForgetImport(interp, dst, "::src::f"), KEL_OK);
    EXPECT_EQ(Kel_FindCommand(interp, "::dst::f", nullptr, 0), nullptr);
    EXPECT_NE(Kel_FindCommand(interp, "::dst::g", nullptr, 0), nullptr);
    EXPECT_EQ(ImportRefCount(realF), 0);
    EXPECT_EQ(ImportRefCount(realG), 1);

    // An unqualified pattern names the target's own imported commands.
    EXPECT_EQ(Kel_ForgetImport(interp, dst, "*"), KEL_OK);
    EXPECT_EQ(Kel_FindCommand(interp, "::dst::g", nullptr, 0), nullptr);
    // Even "*" removes imports only; a command defined in the target itself stays.
    EXPECT_NE(Kel_FindCommand(interp, "::dst::own", nullptr, 0), nullptr);

    EXPECT_EQ(Kel_ForgetImport(interp, dst, "nosuch::*"), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "unknown namespace in namespace forget pattern \"nosuch::*\"");
}

// Creating a command under the same name replaces the old one, and its importers are handed over
// to the new command. dst::f then runs the new procedure without a second import. The realF token
// is stale from here on.
TEST_F(ImportTest, ReplacingTheRealCommandKeepsTheImporters)
{
    Kel_Export(interp, src, "*", 0);
    ASSERT_EQ(Kel_Import(interp, dst, "::src::f", 0), KEL_OK);
    Kel_Command newF = Kel_CreateObjCommand(interp, "::src::f", Named, (ClientData) "new f",
                                            nullptr);
    EXPECT_EQ(Call("::dst::f"), "new f");
    EXPECT_EQ(KelGetOriginalCommand(Kel_FindCommand(interp, "::dst::f", nullptr, 0)), newF);
    EXPECT_EQ(ImportRefCount(newF), 1);
}

TEST_F(ImportTest, InterpreterDeletionWithImports)
{
    Kel_Export(interp, src, "*", 0);
    ASSERT_EQ(Kel_Import(interp, dst, "::src::*", 0), KEL_OK);
    // The null target is the current, global namespace. Each real command now has two importers in
    // different namespaces, and deletion has to unlink them all.
    ASSERT_EQ(Kel_Import(interp, nullptr, "::src::*", 0), KEL_OK);
    interp.Delete(); // all import records freed (checked by the leak builds)
}

// A null interpreter gives 1 and a live one 0. The commands listed below must still be found under
// their names afterwards.
TEST(HideUnsafeCommands, SafeCommandsStay)
{
    EXPECT_EQ(KelHideUnsafeCommands(nullptr), 1);
    LiveInterp interp;
    EXPECT_EQ(KelHideUnsafeCommands(interp), 0);
    for (const char *name : {"set", "array", "namespace", "upvar"}) {
        EXPECT_NE(Kel_FindCommand(interp, name, nullptr, KEL_GLOBAL_ONLY), nullptr) << name;
    }
}

} // namespace
