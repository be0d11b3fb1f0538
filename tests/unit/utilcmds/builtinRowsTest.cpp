// Tests of the built-in rows of the info, trace and utility commands: every new interpreter
// has them, exit and encoding are hidden in safe interpreters, and expr and incr compile
// inline.
#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelCompile.h"

#include <string>

namespace {

// Looks commands up directly in the global namespace's hash table of a new interpreter, without
// running them, and checks the fields of the records found. One table of names and safe flags
// drives both tests: the first wants every name present, the second wants only the flagged names
// left after KelHideUnsafeCommands. Each test makes and deletes its own interpreter, so hiding
// commands in one cannot disturb the other.
struct Row {
    const char *name;
    bool safe;
};

const Row rows[] = {{"encoding", false}, {"eval", true},  {"exit", false}, {"expr", true},
                    {"incr", true},      {"info", true},  {"rename", true},
                    {"subst", true},     {"time", true},  {"trace", true}};

// Gives null when the name is not in the table, which is how the second test tells a hidden
// command from a visible one.
Command *FindGlobal(Kel_Interp *interp, const char *name)
{
    Namespace *globalNsPtr = (Namespace *)Kel_GetGlobalNamespace(interp);
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&globalNsPtr->cmdTable, name);
    return hPtr ? (Command *)Kel_GetHashValue(hPtr) : nullptr;
}

TEST(BuiltinRowsTest, EveryInterpreterHasTheCommands)
{
    Kel_Interp *interp = Kel_CreateInterp();
    for (const Row &row : rows) {
        Command *cmdPtr = FindGlobal(interp, row.name);
        // An ASSERT, because the next checks dereference cmdPtr.
        ASSERT_NE(nullptr, cmdPtr) << row.name;
        EXPECT_NE(nullptr, cmdPtr->objProc) << row.name;
        EXPECT_EQ(nullptr, cmdPtr->objClientData) << row.name;
    }
    EXPECT_EQ((CompileProc *)KelCompileIncrCmd, FindGlobal(interp, "incr")->compileProc);
    EXPECT_EQ((CompileProc *)KelCompileExprCmd, FindGlobal(interp, "expr")->compileProc);
    EXPECT_EQ(nullptr, FindGlobal(interp, "info")->compileProc);
    /* The ten commands compiled inline carry their compile procedures. */
    const struct {
        const char *name;
        CompileProc *compileProc;
    } compiled[] = {{"break", KelCompileBreakCmd},     {"catch", KelCompileCatchCmd},
                    {"continue", KelCompileContinueCmd}, {"expr", KelCompileExprCmd},
                    {"for", KelCompileForCmd},         {"foreach", KelCompileForeachCmd},
                    {"if", KelCompileIfCmd},           {"incr", KelCompileIncrCmd},
                    {"set", KelCompileSetCmd},         {"while", KelCompileWhileCmd}};
    for (const auto &c : compiled) {
        EXPECT_EQ(c.compileProc, FindGlobal(interp, c.name)->compileProc) << c.name;
    }
    Kel_DeleteInterp(interp);
}

TEST(BuiltinRowsTest, UnsafeCommandsAreHidden)
{
    Kel_Interp *interp = Kel_CreateInterp();
    EXPECT_EQ(0, KelHideUnsafeCommands(interp));
    for (const Row &row : rows) {
        // For exit the flag is false, so the lookup must give null; for eval it is true, so the
        // record must still be there.
        EXPECT_EQ(row.safe, FindGlobal(interp, row.name) != nullptr) << row.name;
    }
    Kel_DeleteInterp(interp);
}

} // namespace
