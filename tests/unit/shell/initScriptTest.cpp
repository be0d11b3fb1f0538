// Tests of the script library's init.kel, evaluated into a fresh interpreter: the history,
// auto-loading through auto_index, unknown's interactive help, auto_execok and the package
// handler's setting.
#include "kelTestInterp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#ifndef KEL_LIBRARY_DIR
#error "KEL_LIBRARY_DIR names the script library of the source tree"
#endif

namespace {

// One row of a table test: a script with the return code and the exact result text it must give.
// Rows of one table run in the same interpreter, so a row may rest on what earlier rows defined,
// and their order matters.
struct Case {
    const char *script;
    int code;
    const char *result;
};

// Googletest builds a new fixture object for each test, so every test starts with its own
// interpreter and history, and nothing defined in one test is visible in another.
class InitScript : public ::testing::Test {
  protected:
    // Runs the rows from first to last. The checks are EXPECTs, so a wrong row is reported with
    // its script and the remaining rows still run; a single early failure can therefore cause
    // several later ones.
    void RunCases(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            auto got = Eval(c.script);
            EXPECT_EQ(got.first, c.code) << c.script << " -> " << got.second;
            EXPECT_EQ(got.second, c.result) << c.script;
        }
    }
    // Reads init.kel from the source tree and evaluates its text directly instead of going through
    // Kel_Init. kel_library is set before the evaluation, and the first test expects that same
    // directory at the head of auto_path.
    void SetUp() override {
        std::ifstream file(KEL_LIBRARY_DIR "/init.kel");
        std::stringstream text;
        text << file.rdbuf();
        Kel_SetVar(t_.interp(), "kel_library", KEL_LIBRARY_DIR, KEL_GLOBAL_ONLY);
        // A fatal failure in SetUp makes googletest skip the test body, so no table runs against a
        // half-loaded library.
        ASSERT_EQ(Kel_Eval(t_.interp(), text.str().c_str()), KEL_OK) << t_.result();
    }
    /* The code and result of a script evaluated at global level. */
    std::pair<int, std::string> Eval(const std::string &script) {
        // KEL_EVAL_GLOBAL makes variables that a script sets global, so later rows and Kel_GetVar
        // with KEL_GLOBAL_ONLY see them.
        int code = Kel_EvalEx(t_.interp(), script.c_str(), -1, KEL_EVAL_GLOBAL);
        return {code, t_.result()};
    }
    TestInterp t_;
};

// The kel_dir row checks that loading the library leaves no such global variable behind. The last
// row runs without kel_interactive set by the test, and an unknown name then ends in the plain
// error.
TEST_F(InitScript, SetsTheSearchPathAndThePackageHandler) {
    RunCases(
             {
                 {"lindex $auto_path 0", KEL_OK, KEL_LIBRARY_DIR},
                 {"package unknown", KEL_OK, "kelPkgUnknown"},
                 {"info exists kel_dir", KEL_OK, "0"},
                 {"nosuch a b", KEL_ERROR, "invalid command name \"nosuch\""},
             });
}

// The table is one continuous session. Two commands become events 1 and 2 and the empty one is not
// recorded, so nextid is 3. Event 0 is the newest, and with no argument the one before it is
// meant, here "puts a". Later "set y 8" becomes event 3 and is changed to "set y 9"; keep 2 then
// leaves events 2 and 3. The added "history redo" is event 4: redoing event 3 returns 9 and puts
// "set y 9" in place of the redo text.
TEST_F(InitScript, History) {
    RunCases(
             {
                 {"history add {puts a}", KEL_OK, ""},
                 {"history add {set x 7\n}", KEL_OK, ""},
                 {"history add {}", KEL_OK, ""},
                 {"history nextid", KEL_OK, "3"},
                 {"history", KEL_OK, "     1  puts a\n     2  set x 7"},
                 {"history info 1", KEL_OK, "     2  set x 7"},
                 {"history event", KEL_OK, "puts a"},
                 {"history event 0", KEL_OK, "set x 7"},
                 {"history event 1", KEL_OK, "puts a"},
                 {"history event pu", KEL_OK, "puts a"},
                 {"history event 9", KEL_ERROR, "event \"9\" is not in the history"},
                 {"history event zz", KEL_ERROR, "no event matches \"zz\""},
                 {"history add {set y 8} exec", KEL_OK, "8"},
                 {"history change {set y 9}", KEL_OK, ""},
                 {"history e 0", KEL_OK, "set y 9"},
                 {"history c", KEL_ERROR,
                  "ambiguous option \"c\": must be add, change, clear, event, info, keep, nextid, or redo"},
                 {"history bogus", KEL_ERROR,
                  "bad option \"bogus\": must be add, change, clear, event, info, keep, nextid, or redo"},
                 {"history keep", KEL_OK, "20"},
                 {"history keep 2", KEL_OK, ""},
                 {"history", KEL_OK, "     2  set x 7\n     3  set y 9"},
                 {"history keep x", KEL_ERROR, "illegal keep count \"x\""},
                 {"history add {history redo}", KEL_OK, ""},
                 {"history redo", KEL_OK, "9"},
                 {"history event 0", KEL_OK, "set y 9"},
                 {"history clear", KEL_OK, ""},
                 {"history nextid", KEL_OK, "1"},
                 {"history add", KEL_ERROR, "wrong # args: should be \"history add event ?exec?\""},
             });
}

// An auto_index entry holds a script that should define the command it is named after; the command
// is then run again with its arguments. "broken" has an entry that defines only "other", so
// auto_load returns 0 and the call fails as unknown. "self" calls itself from its own entry and
// must be stopped as recursion. The auto_noload row unsets the variable again before it reads msg.
// Rows starting with set expect the script text back because set returns the value.
TEST_F(InitScript, AutoLoadingThroughTheIndex) {
    RunCases(
             {
                 {"set auto_index(later) {proc later {x} {return \"later $x\"}}", KEL_OK,
                  "proc later {x} {return \"later $x\"}"},
                 {"later 1", KEL_OK, "later 1"},
                 {"info procs later", KEL_OK, "later"},
                 {"set auto_index(ns::deep) {namespace eval ns {proc deep {} {return deep}}}",
                  KEL_OK, "namespace eval ns {proc deep {} {return deep}}"},
                 {"namespace eval ns {deep}", KEL_OK, "deep"},
                 {"set auto_index(broken) {proc other {} {}}", KEL_OK, "proc other {} {}"},
                 {"auto_load broken", KEL_OK, "0"},
                 {"broken", KEL_ERROR, "invalid command name \"broken\""},
                 {"set auto_index(fails) {error {index trouble}}", KEL_OK, "error {index trouble}"},
                 {"fails", KEL_ERROR, "error while autoloading \"fails\": index trouble"},
                 {"set auto_index(self) {self}", KEL_OK, "self"},
                 {"catch self msg; set msg", KEL_OK,
                  "error while autoloading \"self\": self-referential recursion in \"unknown\" "
                  "for command \"self\""},
                 {"set auto_noload 1; set auto_index(off) {proc off {} {}}; catch off msg; "
                  "unset auto_noload; set msg",
                  KEL_OK, "invalid command name \"off\""},
                 {"set auto_index(::pkg::cmd) {}; auto_reset; info exists auto_index", KEL_OK, "0"},
             });
}

TEST_F(InitScript, AnErrorOfAnAutoLoadedCommandKeepsItsTrace) {
    // Only the code is checked, since the result of set is the index script itself.
    ASSERT_EQ(Eval("set auto_index(bad) {proc bad {} {error inside}}").first, KEL_OK);
    EXPECT_EQ(Eval("bad"), std::make_pair(KEL_ERROR, std::string("inside")));
    const char *info = Kel_GetVar(t_.interp(), "errorInfo", KEL_GLOBAL_ONLY);
    // Must be fatal, because the next line builds a std::string from the pointer.
    ASSERT_NE(info, nullptr);
    // The trace has to name the line inside the loaded procedure, which shows that passing through
    // unknown did not lose where the error arose.
    EXPECT_NE(std::string(info).find("(procedure \"bad\" line 1)"), std::string::npos) << info;
}

// "uniqueProcN" fits one command and is run, while "uniqueProc" fits two and is refused with both
// names. The same abbreviation inside a procedure is not completed. A shorthand is added to the
// history before it is evaluated, as event 3 for "!!", and is replaced there by its expansion "set
// a 2". "!1" then becomes event 4, "set a 1", which is the text "^1^5" turns into "set a 5".
TEST_F(InitScript, AtThePromptUnknownCompletesAbbreviationsAndHistoryShorthands) {
    /* unknown helps only at the top level of an interactive shell. */
    Kel_SetVar(t_.interp(), "kel_interactive", "1", KEL_GLOBAL_ONLY);
    Kel_SetVar(t_.interp(), "auto_noexec", "1", KEL_GLOBAL_ONLY);
    RunCases(
             {
                 {"proc uniqueProcName {} {return called}", KEL_OK, ""},
                 {"uniqueProcN", KEL_OK, "called"},
                 {"proc uniqueProcOther {} {}", KEL_OK, ""},
                 {"uniqueProc", KEL_ERROR,
                  "ambiguous command name \"uniqueProc\": uniqueProcName uniqueProcOther"},
                 {"proc wrapped {} {uniqueProcN}", KEL_OK, ""},
                 {"wrapped", KEL_ERROR, "invalid command name \"uniqueProcN\""},
                 {"history add {set a 1}", KEL_OK, ""},
                 {"history add {set a 2}", KEL_OK, ""},
                 {"history add !!", KEL_OK, ""},
                 {"!!", KEL_OK, "2"},
                 {"history event 0", KEL_OK, "set a 2"},
                 {"history add !1", KEL_OK, ""},
                 {"!1", KEL_OK, "1"},
                 {"history add ^1^5", KEL_OK, ""},
                 {"^1^5", KEL_OK, "5"},
                 {"history event 0", KEL_OK, "set a 5"},
             });
}

// The search passes over the directory that does not exist and finds sh in /bin. A missing program
// and an empty name both give an empty result, not an error. In PathDirectories a semicolon
// separates directories when there is one; the colon of a lone "c:/os2" belongs to the drive and
// must not split it, whereas "/usr/bin:/bin" is split at its colon.
TEST_F(InitScript, ProgramsAreFoundAlongThePath) {
    RunCases(
             {
                 {"set env(PATH) /nonexistent:/bin:/usr/bin; auto_execok sh", KEL_OK, "/bin/sh"},
                 {"auto_execok no-such-program-anywhere", KEL_OK, ""},
                 {"auto_execok /bin/sh", KEL_OK, "/bin/sh"},
                 {"auto_execok {}", KEL_OK, ""},
                 {"::kel::PathDirectories {c:/os2;c:/bin}", KEL_OK, "c:/os2 c:/bin"},
                 {"::kel::PathDirectories {c:/os2}", KEL_OK, "c:/os2"},
                 {"::kel::PathDirectories {/usr/bin:/bin}", KEL_OK, "/usr/bin /bin"},
             });
}

// qo_library is set beforehand, so its directory is the only one in the message. The blank lines
// after it belong to the expected text and have to match exactly.
TEST_F(InitScript, FindingAnotherLibraryThatIsMissing) {
    auto got = Eval("set qo_library /nowhere/qo; kel_findLibrary qo 8.3 8.3.5 qo.kel QO_LIBRARY qo_library");
    EXPECT_EQ(got.first, KEL_ERROR);
    EXPECT_EQ(got.second, "Can't find a usable qo.kel in the following directories: \n    /nowhere/qo\n\n\n\n"
                          "This probably means that qo wasn't installed properly.\n");
}

} // namespace
