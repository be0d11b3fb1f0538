/* Tests of load and static packages with real extension libraries built beside the tests:
 * guessed and given package names, one load per file, errors, safe interpreters, info
 * loaded, unloading at finalisation, and the host's module calls underneath. */
#include "kelInt.h"

#include <os2fs.h>
#include <os2module.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the load and info loaded commands and Kel_StaticPackage against extension libraries kept in
// one directory, then calls the module functions below them directly. Scripts go in through Eval,
// and the tests read back the result, global variables set by the extensions and the list of
// loaded packages. Two kinds of state are checked apart: records of packages known to the whole
// process, and the entries of one interpreter. Since the records outlive an interpreter, each test
// of the fixture ends in Kel_Finalize, after its interpreters are deleted, and the next one starts
// with an empty list.
const std::string kDir = KEL_TEST_EXT_DIR;

std::string Ext(const char *name) { return kDir + "/" + name; }

class Load : public ::testing::Test {
  protected:
    void SetUp() override { interp = Kel_CreateInterp(); }
    void TearDown() override
    {
        // Interpreters go first and Kel_Finalize last, because finalisation unloads libraries
        // whose commands a living interpreter could still hold.
        if (other != NULL) {
            Kel_DeleteInterp(other);
        }
        Kel_DeleteInterp(interp);
        Kel_Finalize();
    }
    int Eval(Kel_Interp *ip, const std::string &script) { return Kel_Eval(ip, script.c_str()); }
    std::string Result(Kel_Interp *ip) { return Kel_GetStringResult(ip); }
    // With a NULL target the list covers the records of the whole process; with "" it covers only
    // packages initialised in ip itself. The result is cleared first, so text left by an earlier
    // command can't end up in the list.
    std::string Loaded(Kel_Interp *ip, const char *target)
    {
        Kel_ResetResult(ip);
        EXPECT_EQ(KEL_OK, KelGetLoadedPackages(ip, target));
        return Result(ip);
    }
    std::string Var(Kel_Interp *ip, const char *name)
    {
        // The lookup is global because the extensions report through global variables. The marker
        // "<unset>" keeps a missing variable apart from one that holds an empty string.
        const char *value = Kel_GetVar(ip, name, KEL_GLOBAL_ONLY);
        return value != NULL ? value : "<unset>";
    }
    Kel_Interp *interp = NULL;
    // Stays NULL unless a test needs a second interpreter; a test that assigns it leaves the
    // deletion to TearDown, which also runs after a failed ASSERT.
    Kel_Interp *other = NULL;
};

TEST_F(Load, GuessedNameCallsInitOncePerInterpreter)
{
    // The guess turns libtestext2.dll into Testext: the leading "lib" and the trailing digit are
    // dropped and the first letter is made upper case.
    std::string file = Ext("libtestext2.dll");
    ASSERT_EQ(KEL_OK, Eval(interp, "load " + file)) << Result(interp);
    EXPECT_EQ("", Result(interp));
    ASSERT_EQ(KEL_OK, Eval(interp, "list [testext_hello] [package present Testext]"));
    EXPECT_EQ("hello 1.0", Result(interp));
    ASSERT_EQ(KEL_OK, Eval(interp, "load " + file));
    // The package name is compared after its case is adjusted, so "testext" names the same package
    // as the guess and this load is a repeat, not a conflict.
    ASSERT_EQ(KEL_OK, Eval(interp, "load " + file + " testext"));
    EXPECT_EQ("init", Var(interp, "testext_inits"));
    // The expected text is a list with one element, itself a pair of file and package. It is put
    // together by hand, so it holds only while the directory name has no spaces or other
    // characters that a list would quote.
    EXPECT_EQ("{" + file + " Testext}", Loaded(interp, NULL));
    EXPECT_EQ("{" + file + " Testext}", Loaded(interp, ""));
    ASSERT_EQ(KEL_OK, Eval(interp, "list [info loaded] [info loaded {}]"));
    EXPECT_EQ("{{" + file + " Testext}} {{" + file + " Testext}}", Result(interp));

    /* Another interpreter initialises the package again without a second record. */
    other = Kel_CreateInterp();
    ASSERT_EQ(KEL_OK, Eval(other, "load " + file + " Testext"));
    EXPECT_EQ("init", Var(other, "testext_inits"));
    // Still one element: the record belongs to the file, and the second interpreter only gained
    // its own entry for it.
    EXPECT_EQ("{" + file + " Testext}", Loaded(other, NULL));
    /* ... and by package name alone, through the record of the loaded file. */
    Kel_Interp *third = Kel_CreateInterp();
    ASSERT_EQ(KEL_OK, Eval(third, "load {} TESTEXT")) << Result(third);
    EXPECT_EQ("init", Var(third, "testext_inits"));
    // The fixture doesn't know this interpreter, so it has to be deleted here, before TearDown
    // finalises.
    Kel_DeleteInterp(third);
}

// Both file names are used without a package argument. An inner underscore stays in the guessed
// name, and underscored.dll exports its procedure with a leading underscore, so load has to find
// that spelling as well.
TEST_F(Load, NamesAndProcedures)
{
    struct Case {
        const char *file;
        const char *variable;
        const char *loaded;
    } cases[] = {
        {"my_ext.dll", "my_ext_loaded", "My_ext"},
        {"underscored.dll", "underscored_loaded", "Underscored"},
    };
    std::string expected;
    for (const Case &c : cases) {
        ASSERT_EQ(KEL_OK, Eval(interp, "load " + Ext(c.file))) << c.file << ": " << Result(interp);
        EXPECT_EQ("1", Var(interp, c.variable)) << c.file;
        // New records come first in the list, so each one is put in front. After the second round
        // the text is "{.../underscored.dll Underscored} {.../my_ext.dll My_ext}".
        expected = "{" + Ext(c.file) + " " + c.loaded + "}" + (expected.empty() ? "" : " ") + expected;
    }
    EXPECT_EQ(expected, Loaded(interp, NULL));
}

TEST_F(Load, Errors)
{
    // A plain text file is written under a library's name to get the signature error; the
    // extension directory must therefore be writable.
    std::string badFile = Ext("notalibrary.dll");
    FILE *f = fopen(badFile.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs("plain text\n", f);
    fclose(f);
    const std::string notFound = "this library or a dependent library could not be found in library path";
    // The rows go from wrong arguments through name guessing and opening the file to a missing
    // procedure and a bad target. An empty package name counts as none given, and 12.dll has no
    // letters to build a name from. In the last row the target reaches the command as {a, which
    // can't be read as a list.
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {"load", "wrong # args: should be \"load fileName ?packageName? ?interp?\""},
        {"load a b c d", "wrong # args: should be \"load fileName ?packageName? ?interp?\""},
        {"load {}", "must specify either file name or package name"},
        {"load {} {}", "must specify either file name or package name"},
        {"load {} Nothing", "package \"Nothing\" isn't loaded statically"},
        {"load " + Ext("12.dll"), "couldn't figure out package name for " + Ext("12.dll")},
        {"load " + Ext("missing.dll"),
         "couldn't load library \"" + Ext("missing.dll") + "\": " + notFound},
        {"load " + badFile, "couldn't load library \"" + badFile +
                                "\": this library or a dependent library has an invalid "
                                "executable signature"},
        {"load " + Ext("noinit.dll"), "couldn't find procedure Noinit_Init"},
        {"load " + Ext("my_ext.dll") + " My_ext nosuch", "could not find interpreter \"nosuch\""},
        {"load " + Ext("my_ext.dll") + " My_ext \\{a", "unmatched open brace in list"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KEL_ERROR, Eval(interp, c.script)) << c.script;
        EXPECT_EQ(c.message, Result(interp)) << c.script;
    }
    unlink(badFile.c_str());
    /* Nothing failed was recorded. */
    EXPECT_EQ("", Loaded(interp, NULL));
}

// One file can stand for one package only. A different name is refused even though the library is
// already in memory, while the same name in another case is accepted.
TEST_F(Load, FileAlreadyLoadedForAnotherPackage)
{
    std::string file = Ext("libtestext2.dll");
    ASSERT_EQ(KEL_OK, Eval(interp, "load " + file));
    EXPECT_EQ(KEL_ERROR, Eval(interp, "load " + file + " Bar"));
    EXPECT_EQ("file \"" + file + "\" is already loaded for package \"Testext\"", Result(interp));
}

// The record is made for the process even though the procedure fails, but the interpreter gets no
// entry. That missing entry is what makes the next load call the procedure again instead of
// returning at once.
TEST_F(Load, FailingInitKeepsTheRecordButNotTheInterpreterEntry)
{
    std::string file = Ext("failinit.dll");
    EXPECT_EQ(KEL_ERROR, Eval(interp, "load " + file));
    EXPECT_EQ("init failed", Result(interp));
    std::string info = Var(interp, "errorInfo");
    EXPECT_NE(std::string::npos, info.find("(in Failinit_Init)")) << info;
    EXPECT_EQ("{" + file + " Failinit}", Loaded(interp, NULL));
    EXPECT_EQ("", Loaded(interp, ""));
    /* A later load calls the procedure again. */
    EXPECT_EQ(KEL_ERROR, Eval(interp, "load " + file));
    EXPECT_EQ("init failed", Result(interp));
}

// Only the flag is set on an ordinary interpreter, so its load command remains callable. The flag
// alone makes load pick the _SafeInit procedure, and there is no falling back to _Init when it is
// missing.
TEST_F(Load, SafeInterpreterUsesTheSafeProcedure)
{
    ((Interp *)interp)->flags |= SAFE_INTERP;
    ASSERT_EQ(KEL_OK, Eval(interp, "load " + Ext("libtestext2.dll"))) << Result(interp);
    EXPECT_EQ("safe", Var(interp, "testext_inits"));
    EXPECT_EQ(KEL_ERROR, Eval(interp, "load " + Ext("my_ext.dll")));
    EXPECT_EQ("can't use package in a safe interpreter: no My_ext_SafeInit procedure", Result(interp));
}

// The procedures receive nothing but an interpreter, so they count their calls in these globals.
// The counts carry over between tests, and a test that reads them must reset them first.
int staticInits = 0;
int staticSafeInits = 0;
int StaticInit(Kel_Interp *) { staticInits++; return KEL_OK; }
int StaticSafeInit(Kel_Interp *) { staticSafeInits++; return KEL_OK; }

TEST_F(Load, StaticPackages)
{
    staticInits = staticSafeInits = 0;
    // Naming an interpreter says that the package is already set up there: it gets an entry and no
    // procedure is called. With NULL, as for Other, only the process record is made. Registering
    // Stat twice must not give two records.
    Kel_StaticPackage(interp, "Stat", StaticInit, StaticSafeInit);
    Kel_StaticPackage(interp, "Stat", StaticInit, StaticSafeInit);
    Kel_StaticPackage(NULL, "Other", StaticInit, NULL);
    EXPECT_EQ(0, staticInits);
    // A static package has an empty file name, shown as {}. Other was registered last and so comes
    // first.
    EXPECT_EQ("{{} Other} {{} Stat}", Loaded(interp, NULL));
    EXPECT_EQ("{{} Stat}", Loaded(interp, ""));
    /* Already initialised here: nothing is called. */
    ASSERT_EQ(KEL_OK, Eval(interp, "load {} Stat"));
    EXPECT_EQ(0, staticInits);

    other = Kel_CreateInterp();
    ASSERT_EQ(KEL_OK, Eval(other, "load {} stat"));
    // The new interpreter has no entry for Stat, so this load does call the procedure, and "stat"
    // finds it in spite of the case.
    EXPECT_EQ(1, staticInits);
    EXPECT_EQ("{{} Stat}", Loaded(other, ""));

    Kel_Interp *safe = Kel_CreateInterp();
    ((Interp *)safe)->flags |= SAFE_INTERP;
    ASSERT_EQ(KEL_OK, Eval(safe, "load {} Stat"));
    EXPECT_EQ(1, staticSafeInits);
    // Other was registered with NULL in place of a safe procedure, which leaves a safe interpreter
    // no way to load it.
    EXPECT_EQ(KEL_ERROR, Eval(safe, "load {} Other"));
    EXPECT_EQ("can't use package in a safe interpreter: no Other_SafeInit procedure", Result(safe));
    Kel_DeleteInterp(safe);
}

/* Trusted slaves source init.kel from the library directory: give them an empty one beside
 * the extensions. */
void UseEmptyScriptLibrary()
{
    // The result of mkdir is ignored because an earlier test or run may have made the directory
    // already.
    std::string dir = kDir + "/library";
    mkdir(dir.c_str(), 0755);
    FILE *f = fopen((dir + "/init.kel").c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs("# nothing to set up\n", f);
    fclose(f);
    // The variable stays set for the rest of the process. It has to be in place before a slave is
    // created, so tests call this function before their first interp create. A failed ASSERT above
    // leaves only this function, not the calling test.
    setenv("KEL_LIBRARY", dir.c_str(), 1);
}

// Here the master runs the command and the third argument names the interpreter to initialise.
// Procedure, entry and safety check must all follow the target and not the caller.
TEST_F(Load, IntoSlaveInterpreters)
{
    UseEmptyScriptLibrary();
    std::string file = Ext("libtestext2.dll");
    ASSERT_EQ(KEL_OK, Eval(interp, "interp create s; interp create -safe ss")) << Result(interp);
    struct Case {
        const char *slave;
        const char *inside;
    } cases[] = {
        {"s", "init hello"},
        {"ss", "safe {safe hello}"},
    };
    for (const Case &c : cases) {
        std::string load = "load " + file + " Testext " + c.slave;
        ASSERT_EQ(KEL_OK, Eval(interp, load)) << c.slave << ": " << Result(interp);
        /* Once per interpreter: a second load does nothing. */
        ASSERT_EQ(KEL_OK, Eval(interp, load)) << c.slave << ": " << Result(interp);
        // The braces hold back the substitution until the slave evaluates the script, so the
        // variable and the command are the slave's own. The safe slave answers "safe {safe
        // hello}", where the inner braces quote a two-word result.
        ASSERT_EQ(KEL_OK, Eval(interp, std::string(c.slave) +
                                           " eval {list $testext_inits [testext_hello]}"));
        EXPECT_EQ(c.inside, Result(interp)) << c.slave;
        ASSERT_EQ(KEL_OK, Eval(interp, std::string("info loaded ") + c.slave));
        EXPECT_EQ("{" + file + " Testext}", Result(interp)) << c.slave;
    }
    /* The master has not initialised it, and the file is loaded once for the process. */
    EXPECT_EQ("<unset>", Var(interp, "testext_inits"));
    EXPECT_EQ("", Loaded(interp, ""));
    EXPECT_EQ("{" + file + " Testext}", Loaded(interp, NULL));

    /* A safe slave without the safe procedure, and a failing procedure: the error, with its
     * error information, comes back to the caller and nothing is noted in the slave. */
    EXPECT_EQ(KEL_ERROR, Eval(interp, "load " + Ext("my_ext.dll") + " {} ss"));
    EXPECT_EQ("can't use package in a safe interpreter: no My_ext_SafeInit procedure",
              Result(interp));
    EXPECT_EQ(KEL_ERROR, Eval(interp, "load " + Ext("failinit.dll") + " {} s"));
    EXPECT_EQ("init failed", Result(interp));
    // The variable is read in the master: the trace has to be carried over from the slave in which
    // the procedure failed.
    std::string info = Var(interp, "errorInfo");
    EXPECT_NE(std::string::npos, info.find("(in Failinit_Init)")) << info;
    ASSERT_EQ(KEL_OK, Eval(interp, "list [info loaded s] [info loaded ss]"));
    EXPECT_EQ("{{" + file + " Testext}} {{" + file + " Testext}}", Result(interp));
}

TEST_F(Load, StaticPackagesIntoSlaves)
{
    UseEmptyScriptLibrary();
    staticInits = staticSafeInits = 0;
    Kel_StaticPackage(interp, "Stat", StaticInit, StaticSafeInit);
    Kel_StaticPackage(NULL, "Other", StaticInit, NULL);
    ASSERT_EQ(KEL_OK, Eval(interp, "interp create s; interp create -safe ss")) << Result(interp);
    // Three loads but two calls: one ordinary call in s, and one safe call in ss, since "stat" and
    // "Stat" are the same package.
    ASSERT_EQ(KEL_OK, Eval(interp, "load {} Stat s; load {} stat ss; load {} Stat ss"))
        << Result(interp);
    EXPECT_EQ(1, staticInits);
    EXPECT_EQ(1, staticSafeInits);
    EXPECT_EQ(KEL_ERROR, Eval(interp, "load {} Other ss"));
    EXPECT_EQ("can't use package in a safe interpreter: no Other_SafeInit procedure",
              Result(interp));
    ASSERT_EQ(KEL_OK, Eval(interp, "list [info loaded s] [info loaded ss] [info loaded {}]"));
    // The master is listed without ever running load, because the registration above named it.
    EXPECT_EQ("{{{} Stat}} {{{} Stat}} {{{} Stat}}", Result(interp));
}

// When this returns, its caller holds an interpreter that is already deleted, together with a
// return code of success.
int DeleteSelfInit(Kel_Interp *interp)
{
    Kel_DeleteInterp(interp);
    return KEL_OK;
}

TEST_F(Load, InitializationThatDeletesItsInterpreter)
{
    UseEmptyScriptLibrary();
    // No safe procedure is registered, so the slave that loads this must be a trusted one.
    Kel_StaticPackage(NULL, "Selfdelete", DeleteSelfInit, NULL);
    Kel_Interp *slave = Kel_CreateSlave(interp, "s", 0);
    ASSERT_NE(nullptr, slave);
    EXPECT_EQ(KEL_OK, Eval(interp, "load {} Selfdelete s")) << Result(interp);
    EXPECT_EQ(KEL_OK, Eval(interp, "interp exists s"));
    EXPECT_EQ("0", Result(interp));
}

TEST_F(Load, FinalizationUnloadsTheLibraries)
{
    std::string file = Ext("my_ext.dll");
    ASSERT_EQ(KEL_OK, Eval(interp, "load " + file));
    // RTLD_NOLOAD opens nothing new: it gives a handle only if the library is already in memory.
    // It does add a reference, so the dlclose below is needed; otherwise the library would survive
    // Kel_Finalize and the later check would fail.
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    dlclose(handle);
    Kel_DeleteInterp(interp);
    Kel_Finalize();
    EXPECT_EQ(nullptr, dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD));
    // TearDown deletes interp unconditionally, so a new one must replace the one deleted above. It
    // also shows that the records went with the libraries.
    interp = Kel_CreateInterp();
    EXPECT_EQ("", Loaded(interp, NULL));
}

TEST(HostModules, LoadQueryAndFree)
{
    std::string file = Ext("underscored.dll");
    char failName[256] = "";
    HMODULE first = 0, second = 0;
    ASSERT_EQ(NO_ERROR, DosLoadModule(failName, sizeof failName, file.c_str(), &first));
    ASSERT_EQ(NO_ERROR, DosLoadModule(failName, sizeof failName, file.c_str(), &second));
    // Loading the same file again gives the same handle and counts one more use. Two frees
    // therefore succeed below and the third finds the handle invalid.
    EXPECT_EQ(first, second);
    PFN proc = NULL;
    EXPECT_EQ(NO_ERROR, DosQueryProcAddr(first, 0, "_Underscored_Init", &proc));
    EXPECT_NE(nullptr, (void *)proc);
    // The lookup takes the name exactly as given, so trying a second spelling with an underscore
    // is up to load.
    EXPECT_EQ((APIRET)ERROR_PROC_NOT_FOUND, DosQueryProcAddr(first, 0, "Underscored_Init", &proc));
    EXPECT_EQ(NO_ERROR, DosFreeModule(first));
    EXPECT_EQ(NO_ERROR, DosFreeModule(first));
    EXPECT_EQ((APIRET)ERROR_INVALID_HANDLE, DosFreeModule(first));
    EXPECT_EQ((APIRET)ERROR_INVALID_HANDLE, DosQueryProcAddr(first, 0, "_Underscored_Init", &proc));

    std::string missing = Ext("absent.dll");
    EXPECT_EQ((APIRET)ERROR_FILE_NOT_FOUND, DosLoadModule(failName, sizeof failName, missing.c_str(), &first));
    // On failure the buffer receives the name of the module that could not be loaded.
    EXPECT_EQ(missing, failName);
}

} // namespace
