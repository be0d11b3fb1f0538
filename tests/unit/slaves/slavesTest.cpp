// Tests of the C interfaces of slave and safe interpreters: creating and finding slaves by
// path, masters and paths back, aliases, making an interpreter safe, and the teardown order.
#include "kelTestChannel.h"
#include "kelSlave.h"
#include "kelTestLiveInterp.h"
#include "kelTestPanic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A script library of its own for the whole test program, found through KEL_LIBRARY: trusted
// slaves run its init.kel, which leaves a mark, or fails on request.
class LibraryEnvironment : public ::testing::Environment {
  public:
    // Runs once before the first test. The stream is a temporary, so init.kel is written and
    // closed at the end of that statement, before an interpreter can read it. The script looks at
    // KEL_TEST_BROKEN_INIT each time it runs, so a test can switch the failure on for a single
    // slave.
    void SetUp() override {
        char pattern[] = "/tmp/kelSlavesXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::ofstream(dir_ + "/init.kel")
            << "if {[info exists env(KEL_TEST_BROKEN_INIT)]} {error \"broken init\"}\n"
            << "set kel_initRan 1\n";
        setenv("KEL_LIBRARY", dir_.c_str(), 1);
    }
    void TearDown() override {
        // The file goes first, because rmdir refuses a directory that is not empty.
        unlink((dir_ + "/init.kel").c_str());
        rmdir(dir_.c_str());
    }

  private:
    std::string dir_;
};

// Initialised before main, so the environment is registered by the time the tests start.
// Googletest takes ownership of the object and deletes it, so nothing here may do so.
const ::testing::Environment *const libraryEnvironment =
    ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// Returns a copy of the result, which stays valid after the next evaluation changes the
// interpreter. The code is stored only when the caller asks for it.
std::string Eval(Kel_Interp *interp, const char *script, int *codePtr = nullptr) {
    int code = Kel_Eval(interp, script);
    if (codePtr != nullptr) {
        *codePtr = code;
    }
    return Kel_GetStringResult(interp);
}

// A path is a list whose elements each lead one slave further down, starting from the interpreter
// it is given to. "a b" is therefore slave b of slave a, and a has to exist before it can be
// created.
TEST(Slaves, PathsResolveDownAndBack) {
    LiveInterp master;
    Kel_Interp *a = Kel_CreateSlave(master, "a", 0);
    ASSERT_NE(a, nullptr);
    Kel_Interp *b = Kel_CreateSlave(master, "a b", 0);
    ASSERT_NE(b, nullptr);

    // The empty path means the starting interpreter itself. "{a} {b}" is the same list as "a b",
    // and from a the path to the inner slave is just "b".
    struct {
        Kel_Interp *from;
        const char *path;
        Kel_Interp *expected;
    } lookups[] = {{master, "", master}, {master, "a", a}, {master, "a b", b},
                   {master, "{a} {b}", b}, {a, "b", b}, {b, "", b}};
    for (auto &l : lookups) {
        EXPECT_EQ(Kel_GetSlave(l.from, l.path), l.expected) << l.path;
    }

    // A lookup does not search deeper levels, so master has no "b", and a is not its own slave.
    // The last path is not a valid list, and the list error is passed on.
    struct {
        Kel_Interp *from;
        const char *path;
        const char *message;
    } failures[] = {{master, "b", "could not find interpreter \"b\""},
                    {master, "a c", "could not find interpreter \"a c\""},
                    {a, "a", "could not find interpreter \"a\""},
                    {master, "{a", "unmatched open brace in list"}};
    for (auto &f : failures) {
        // Clears the text of the previous lookup, so that the message compared below comes from
        // this call.
        Kel_ResetResult(f.from);
        EXPECT_EQ(Kel_GetSlave(f.from, f.path), nullptr) << f.path;
        EXPECT_EQ(std::string(Kel_GetStringResult(f.from)), f.message);
    }

    // b's master is a, not the outermost interpreter. A top interpreter and a null pointer both
    // give null.
    EXPECT_EQ(Kel_GetMaster(b), a);
    EXPECT_EQ(Kel_GetMaster(a), master.get());
    EXPECT_EQ(Kel_GetMaster(master), nullptr);
    EXPECT_EQ(Kel_GetMaster(nullptr), nullptr);

    Kel_ResetResult(master);
    // The inverse of Kel_GetSlave: the path leads from the first interpreter down to the second,
    // and is empty when both are the same.
    EXPECT_EQ(Kel_GetInterpPath(master, b), KEL_OK);
    EXPECT_EQ(master.Result(), "a b");
    Kel_ResetResult(master);
    EXPECT_EQ(Kel_GetInterpPath(master, master), KEL_OK);
    EXPECT_EQ(master.Result(), "");
    Kel_ResetResult(a);
    // Paths lead only downwards, so asking a slave for its master fails, and it leaves the result
    // empty instead of a message.
    EXPECT_EQ(Kel_GetInterpPath(a, master), KEL_ERROR);
    EXPECT_EQ(std::string(Kel_GetStringResult(a)), "");
    // An interpreter outside the tree is refused in the same way.
    LiveInterp other;
    EXPECT_EQ(Kel_GetInterpPath(master, other), KEL_ERROR);
}

TEST(Slaves, CreateSlaveReportsNameClashesAndInheritsSafety) {
    LiveInterp master;
    ASSERT_NE(Kel_CreateSlave(master, "s", 1), nullptr);
    Kel_ResetResult(master);
    EXPECT_EQ(Kel_CreateSlave(master, "s", 0), nullptr);
    EXPECT_EQ(master.Result(), "interpreter named \"s\" already exists, cannot create");
    Kel_ResetResult(master);
    // The message names the part of the path that could not be found, "nosuch", and not the new
    // slave's name x.
    EXPECT_EQ(Kel_CreateSlave(master, "nosuch x", 0), nullptr);
    EXPECT_EQ(master.Result(), "could not find interpreter \"nosuch\"");

    // Safety was not asked for here, but s is safe, and a slave below a safe interpreter must be
    // safe too.
    Kel_Interp *inner = Kel_CreateSlave(master, "s inner", 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(Kel_IsSafe(inner), 1);
    EXPECT_EQ(Kel_IsSafe(Kel_GetSlave(master, "s")), 1);
    EXPECT_EQ(Kel_IsSafe(master), 0);
    EXPECT_EQ(Kel_IsSafe(nullptr), 0);

    // The slave command is in the master and its slave gets the master's nesting limit.
    Kel_SetRecursionLimit(master, 321);
    // The limit is set on the master before the slave is created, so a value of 321 in the new
    // slave can only have come from the master.
    Kel_Interp *t = Kel_CreateSlave(master, "t", 0);
    ASSERT_NE(t, nullptr);
    // The field is read through the internal structure behind the public Kel_Interp pointer.
    EXPECT_EQ(reinterpret_cast<Interp *>(t)->maxNestingDepth, 321);
    EXPECT_EQ(VarText(t, "kel_interactive", nullptr, KEL_GLOBAL_ONLY), "0");
    Kel_CommandInfo info;
    EXPECT_EQ(Kel_GetCommandInfo(master, "t", &info), 1);
}

TEST(Slaves, TrustedSlavesRunTheLibraryInitialisationAndSafeOnesDoNot) {
    LiveInterp master;
    Kel_Interp *trusted = Kel_CreateSlave(master, "trusted", 0);
    ASSERT_NE(trusted, nullptr) << master.Result();
    Kel_Interp *safe = Kel_CreateSlave(master, "safe", 1);
    ASSERT_NE(safe, nullptr);
    EXPECT_EQ(VarText(trusted, "kel_initRan", nullptr, KEL_GLOBAL_ONLY), "1");
    EXPECT_EQ(VarText(safe, "kel_initRan", nullptr, KEL_GLOBAL_ONLY), "<none>");
}

TEST(Slaves, FailedInitialisationLeavesNoSlave) {
    LiveInterp master;
    setenv("KEL_TEST_BROKEN_INIT", "1", 1);
    Kel_Interp *slave = Kel_CreateSlave(master, "broken", 0);
    // Unset before any check can leave the test, so that slaves created by later tests do not fail
    // as well.
    unsetenv("KEL_TEST_BROKEN_INIT");
    EXPECT_EQ(slave, nullptr);
    std::string message = master.Result();
    // rfind with position 0 can match only at the start, so this checks how the message begins.
    EXPECT_EQ(message.rfind("Can't find a usable init.kel", 0), 0u) << message;
    EXPECT_NE(message.find("broken init"), std::string::npos) << message;
    // The error arose in the slave, which is gone, so its trace has to have been carried over to
    // the master.
    EXPECT_NE(VarText(master, "errorInfo", nullptr, KEL_GLOBAL_ONLY), "<none>");
    Kel_ResetResult(master);
    // Neither a list entry nor a command may remain for the name.
    EXPECT_EQ(Eval(master, "list [interp slaves] [info commands broken]"), "{} {}");
}

// Static packages that record which initialisation ran in the interpreter they were loaded into.
int DemoInit(Kel_Interp *interp) {
    Kel_SetVar(interp, "demoInit", "trusted", KEL_GLOBAL_ONLY);
    return KEL_OK;
}
int DemoSafeInit(Kel_Interp *interp) {
    Kel_SetVar(interp, "demoInit", "safe", KEL_GLOBAL_ONLY);
    return KEL_OK;
}

// The packages are registered without an interpreter, and load with an empty file name then finds
// them by package name. The safe slave s gets DemoSafeInit and the trusted slave t gets DemoInit.
// Trustonly has no initialisation for safe interpreters, so loading it into s is an error, not a
// fallback to the trusted one.
TEST(Slaves, LoadIntoSlavesRunsTheirKindOfInitialisation) {
    LiveInterp master;
    Kel_StaticPackage(nullptr, "Slavedemo", DemoInit, DemoSafeInit);
    Kel_StaticPackage(nullptr, "Trustonly", DemoInit, nullptr);
    ASSERT_NE(Kel_CreateSlave(master, "s", 1), nullptr);
    ASSERT_NE(Kel_CreateSlave(master, "t", 0), nullptr) << master.Result();
    int code;
    EXPECT_EQ(Eval(master, "load {} Slavedemo s; load {} Slavedemo t; "
                           "list [s eval {set demoInit}] [t eval {set demoInit}]",
                   &code),
              "safe trusted");
    EXPECT_EQ(code, KEL_OK);
    EXPECT_EQ(Eval(master, "load {} Trustonly s", &code),
              "can't use package in a safe interpreter: no Trustonly_SafeInit procedure");
    EXPECT_EQ(code, KEL_ERROR);
}

TEST(Slaves, MasterMarkedDeletedGetsNoSlave) {
    Kel_Interp *master = Kel_CreateInterp();
    // The hold keeps the structure in memory after the deletion, so its result can still be read;
    // the release at the end gives it up.
    Kel_Preserve(master);
    Kel_DeleteInterp(master);
    EXPECT_EQ(Kel_CreateSlave(master, "late", 0), nullptr);
    EXPECT_EQ(std::string(Kel_GetStringResult(master)),
              "can't create command for interpreter \"late\"");
    Kel_ResetResult(master);
    // The refused creation must not leave a half-made slave that can be found by name.
    EXPECT_EQ(Kel_GetSlave(master, "late"), nullptr);
    Kel_Release(master);
}

// Both aliases live in the slave and run a command of the master. The stored words come first and
// the caller's arguments after them, so "strAlias d" runs list with "a", "b c" and "d". The word
// with a space stays one word.
TEST(Slaves, AliasesThroughTheCInterfaces) {
    LiveInterp master;
    Kel_Interp *s = Kel_CreateSlave(master, "s", 0);
    ASSERT_NE(s, nullptr);

    const char *words[] = {"a", "b c"};
    ASSERT_EQ(Kel_CreateAlias(s, "strAlias", master, "list", 2, words), KEL_OK);
    EXPECT_EQ(std::string(Kel_GetStringResult(s)), "strAlias");
    Kel_Obj *objWords[] = {Kel_NewStringObj("x", -1)};
    // A new object has no references, so the test holds one across the call. After dropping it,
    // the alias still works below, which shows that it keeps its own.
    Kel_IncrRefCount(objWords[0]);
    ASSERT_EQ(Kel_CreateAliasObj(s, "objAlias", master, "concat", 1, objWords), KEL_OK);
    Kel_DecrRefCount(objWords[0]);

    EXPECT_EQ(Eval(s, "strAlias d"), "a {b c} d");
    EXPECT_EQ(Eval(s, "objAlias y"), "x y");

    Kel_Interp *target = nullptr;
    const char *targetCmd = nullptr;
    int argc = -1;
    const char **argv = nullptr;
    ASSERT_EQ(Kel_GetAlias(s, "strAlias", &target, &targetCmd, &argc, &argv), KEL_OK);
    EXPECT_EQ(target, master.get());
    EXPECT_STREQ(targetCmd, "list");
    ASSERT_EQ(argc, 2);
    EXPECT_STREQ(argv[0], "a");
    EXPECT_STREQ(argv[1], "b c");
    // The array ends with a null pointer that argc does not count.
    EXPECT_EQ(argv[2], nullptr);
    // The caller owns the argv array and frees it in one call. The target command name and the
    // objv array of the object form below are not freed.
    Kel_Free(reinterpret_cast<char *>(argv));

    int objc = -1;
    Kel_Obj **objv = nullptr;
    ASSERT_EQ(Kel_GetAliasObj(s, "objAlias", nullptr, &targetCmd, &objc, &objv), KEL_OK);
    EXPECT_STREQ(targetCmd, "concat");
    ASSERT_EQ(objc, 1);
    EXPECT_STREQ(Kel_GetString(objv[0]), "x");
    // Null is accepted for outputs the caller does not need, so the call can serve as a plain test
    // for existence.
    EXPECT_EQ(Kel_GetAliasObj(s, "objAlias", nullptr, nullptr, nullptr, nullptr), KEL_OK);

    Kel_ResetResult(s);
    EXPECT_EQ(Kel_GetAlias(s, "nosuch", nullptr, nullptr, nullptr, nullptr), KEL_ERROR);
    EXPECT_EQ(std::string(Kel_GetStringResult(s)), "alias \"nosuch\" not found");

    // A loop is reported in the slave, and the refused alias leaves no command behind.
    Kel_ResetResult(s);
    // An alias may name a target that does not exist yet, so "back" is accepted although s has no
    // "loopy". Creating "loopy" with "back" as its target would close the circle, and is refused.
    ASSERT_EQ(Kel_CreateAlias(master, "back", s, "loopy", 0, nullptr), KEL_OK);
    EXPECT_EQ(Kel_CreateAlias(s, "loopy", master, "back", 0, nullptr), KEL_ERROR);
    EXPECT_EQ(std::string(Kel_GetStringResult(s)),
              "cannot define or rename alias \"loopy\": would create a loop");
    Kel_CommandInfo info;
    EXPECT_EQ(Kel_GetCommandInfo(s, "loopy", &info), 0);
}

// Counts deletion callbacks, to see which interpreters went.
void CountDeletion(ClientData clientData, Kel_Interp *) { ++*static_cast<int *>(clientData); }

// The aliases run upwards, downwards and between the slaves a and b, so whichever interpreter goes
// first, some alias has an end in one already being deleted. Deleting the master must handle this
// and reach b, which is a slave of a.
TEST(Slaves, DeletingTheMasterDeletesItsSlavesAndTheirAliases) {
    int deletions = 0;
    Kel_Interp *master = Kel_CreateInterp();
    Kel_Interp *a = Kel_CreateSlave(master, "a", 0);
    Kel_Interp *b = Kel_CreateSlave(master, "a b", 1);
    ASSERT_NE(b, nullptr);
    Kel_CallWhenDeleted(a, CountDeletion, &deletions);
    Kel_CallWhenDeleted(b, CountDeletion, &deletions);
    ASSERT_EQ(Kel_CreateAlias(b, "up", master, "set", 0, nullptr), KEL_OK);
    ASSERT_EQ(Kel_CreateAlias(master, "down", b, "set", 0, nullptr), KEL_OK);
    ASSERT_EQ(Kel_CreateAlias(a, "side", b, "list", 0, nullptr), KEL_OK);
    Kel_DeleteInterp(master);
    // Counts one callback for each of the two slaves; none was registered on the master.
    EXPECT_EQ(deletions, 2);
}

// Here the slave is deleted through the C call and not by the interp command. The master must
// still lose the slave's command, its list entry and the alias whose target has gone.
TEST(Slaves, DeletingASlaveDirectlyRemovesItsCommandAndAliasesToIt) {
    LiveInterp master;
    Kel_Interp *s = Kel_CreateSlave(master, "s", 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(Kel_CreateAlias(master, "toS", s, "list", 0, nullptr), KEL_OK);
    Kel_DeleteInterp(s);
    Kel_CommandInfo info;
    EXPECT_EQ(Kel_GetCommandInfo(master, "s", &info), 0);
    EXPECT_EQ(Kel_GetCommandInfo(master, "toS", &info), 0);
    EXPECT_EQ(Eval(master, "list [interp slaves] [interp aliases]"), "{} {}");
}

// Deletion has two stages while someone holds the interpreter. The name and the command vanish at
// once and the slave is marked deleted, but the deletion callbacks wait until the last hold is
// released.
TEST(Slaves, PreservedSlaveIsTornDownAtItsRelease) {
    LiveInterp master;
    int deletions = 0;
    Kel_Interp *s = Kel_CreateSlave(master, "s", 0);
    ASSERT_NE(s, nullptr);
    Kel_CallWhenDeleted(s, CountDeletion, &deletions);
    Kel_Preserve(s);
    int code;
    EXPECT_EQ(Eval(master, "interp delete s; list [interp exists s] [info commands s]", &code),
              "0 {}");
    EXPECT_EQ(code, KEL_OK);
    EXPECT_EQ(Kel_InterpDeleted(s), 1);
    EXPECT_EQ(deletions, 0);
    Kel_Release(s);
    EXPECT_EQ(deletions, 1);
}

TEST(Slaves, MakeSafeHidesCommandsRemovesVariablesAndStandardChannels) {
    kel_test::MemChannel *mc = kel_test::MemChannel::Create("safeOut", KEL_WRITABLE);
    Kel_SetStdChannel(mc->chan, KEL_STDOUT);
    // Registering without an interpreter adds a hold that belongs to none of them, so the channel
    // does not close when an interpreter lets go of it.
    Kel_RegisterChannel(nullptr, mc->chan);
    {
        // The inner block ends the life of both interpreters before the standard channel is reset.
        LiveInterp other;
        ASSERT_NE(Kel_GetChannel(other, "stdout", nullptr), nullptr);
        LiveInterp interp;
        // Both interpreters are shown to have stdout first; otherwise its absence after
        // Kel_MakeSafe would prove nothing.
        ASSERT_NE(Kel_GetChannel(interp, "stdout", nullptr), nullptr);
        EXPECT_EQ(VarText(interp, "kel_platform", "os", KEL_GLOBAL_ONLY), "OS/2");
        // These variables are given values here so that their absence later is the work of
        // Kel_MakeSafe.
        Kel_SetVar(interp, "kel_library", "somewhere", KEL_GLOBAL_ONLY);
        Kel_SetVar(interp, "kel_pkgPath", "elsewhere", KEL_GLOBAL_ONLY);
        Kel_SetVar(interp, "kelDefaultLibrary", "there", KEL_GLOBAL_ONLY);

        EXPECT_EQ(Kel_MakeSafe(interp), KEL_OK);
        EXPECT_EQ(Kel_IsSafe(interp), 1);
        Kel_ResetResult(interp);
        EXPECT_EQ(Kel_GetChannel(interp, "stdout", nullptr), nullptr);
        for (const char *name : {"env", "kel_library", "kel_pkgPath", "kelDefaultLibrary"}) {
            EXPECT_EQ(VarText(interp, name, nullptr, KEL_GLOBAL_ONLY), "<none>") << name;
        }
        // Only elements that describe the host are removed; the array itself stays, as the
        // byteOrder check below shows.
        for (const char *element : {"os", "osVersion", "machine", "user"}) {
            EXPECT_EQ(VarText(interp, "kel_platform", element, KEL_GLOBAL_ONLY), "<none>")
                << element;
        }
        EXPECT_EQ(VarText(interp, "kel_platform", "byteOrder", KEL_GLOBAL_ONLY), "littleEndian");
        Kel_CommandInfo info;
        // A hidden command is not found by the ordinary lookup, so it counts as absent here, while
        // a harmless one such as set remains.
        for (const char *name : {"cd", "encoding", "exit", "file", "load", "pwd", "source"}) {
            EXPECT_EQ(Kel_GetCommandInfo(interp, name, &info), 0) << name;
        }
        EXPECT_EQ(Kel_GetCommandInfo(interp, "set", &info), 1);
        // The channel itself stays open for the interpreters that still hold it.
        EXPECT_FALSE(mc->closed);
        EXPECT_NE(Kel_GetChannel(other, "stdout", nullptr), nullptr);
    }
    Kel_SetStdChannel(nullptr, KEL_STDOUT);
}

TEST(Slaves, SlaveCommandWithoutSlavePanics) {
    LiveInterp interp;
    // The client data normally leads to the slave; null stands for a slave that has gone.
    Kel_CreateObjCommand(interp, "orphan", KelSlaveObjCmd, nullptr, nullptr);
    // Records the panic instead of letting it end the program, so the command returns and its
    // error code can be checked.
    PanicRecorder panics;
    int code;
    Eval(interp, "orphan eval {}", &code);
    EXPECT_EQ(code, KEL_ERROR);
    ASSERT_EQ(PanicRecorder::Messages().size(), 1u);
    EXPECT_EQ(PanicRecorder::Messages()[0], "SlaveObjCmd: interpreter has been deleted");
}

// Each thread builds its own master and slave, so the interpreters are not shared, and what is
// tested is the state the library keeps behind them. Adding 200 differently named aliases must
// leave exactly 200 in each slave.
TEST(Slaves, AliasesInManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<std::string> results(4);
    for (int t = 0; t < 4; t++) {
        // t is captured by value because the loop goes on changing it. Each thread writes only its
        // own element of results, whose size is fixed beforehand, so no lock is needed.
        threads.emplace_back([t, &results] {
            Kel_Interp *interp = Kel_CreateInterp();
            Kel_Interp *s = Kel_CreateSlave(interp, "s", 1);
            for (int i = 0; i < 200; i++) {
                std::string name = "a" + std::to_string(i);
                Kel_CreateAlias(s, name.c_str(), interp, "list", 0, nullptr);
            }
            Kel_Eval(interp, "llength [interp aliases s]");
            results[t] = Kel_GetStringResult(interp);
            // The interpreter has to go before Kel_FinalizeThread ends the library's use of this
            // thread.
            Kel_DeleteInterp(interp);
            Kel_FinalizeThread();
        });
    }
    for (auto &thread : threads) {
        // The results may be read only after their threads have finished.
        thread.join();
    }
    for (auto &result : results) {
        EXPECT_EQ(result, "200");
    }
}

} // namespace
