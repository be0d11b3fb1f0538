// Tests of Kel_Init without the script library's own commands: the pre-initialisation script,
// kel_libPath, the directories tried and the message when none of them holds init.kel.
#include "kelTestInterp.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

// Gives each test an existing but empty directory, so a search that reaches it still finds no
// init.kel. KEL_LIBRARY and the pre-initialisation script belong to the process and not to an
// interpreter, so the fixture clears them around each test.
class KelInit : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name into its argument, which is why this is a writable array
        // and dir_ is filled only after the call.
        char pattern[] = "/tmp/kelInitXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const char *old = getenv("KEL_LIBRARY");
        hadLibrary_ = old != nullptr;
        // The value is copied before unsetenv, since the pointer from getenv may not outlive the
        // change. The separate flag tells an unset variable from one set to an empty string.
        oldLibrary_ = old != nullptr ? old : "";
        unsetenv("KEL_LIBRARY");
    }
    void TearDown() override {
        // The script outlives the interpreter it was meant for, and would otherwise run in the
        // next test's Kel_Init.
        KelSetPreInitScript(nullptr);
        if (hadLibrary_) {
            setenv("KEL_LIBRARY", oldLibrary_.c_str(), 1);
        }
        // rmdir removes only an empty directory, so a test must not leave files in dir_.
        rmdir(dir_.c_str());
    }
    std::string dir_;

  private:
    bool hadLibrary_ = false;
    std::string oldLibrary_;
};

const char kTail[] = "This probably means that Kel wasn't installed properly.\n";

// With kel_library already set, neither the default nor the library path is tried, and the message
// lists just that one directory.
TEST_F(KelInit, OnlyKelLibraryIsTriedWhenItIsSet) {
    TestInterp t;
    Kel_SetVar(t.interp(), "kel_library", dir_.c_str(), KEL_GLOBAL_ONLY);
    Kel_SetVar(t.interp(), "kelDefaultLibrary", "/nowhere/default", KEL_GLOBAL_ONLY);
    ASSERT_EQ(Kel_Init(t.interp()), KEL_ERROR);
    EXPECT_EQ(t.result(), "Can't find a usable init.kel in the following directories: \n    " +
                              dir_ + "\n\n\n\n" + kTail);
    /* The default was not used, so it is still there. */
    EXPECT_NE(Kel_GetVar(t.interp(), "kelDefaultLibrary", KEL_GLOBAL_ONLY), nullptr);
}

TEST_F(KelInit, KelLibraryEnvironmentThenDefaultThenLibraryPath) {
    setenv("KEL_LIBRARY", "/nowhere/env", 1);
    // The list is handed over before the interpreter is created, and Kel_Init later shows it as
    // kel_libPath.
    Kel_Obj *dirs[] = {Kel_NewStringObj("/nowhere/lib1", -1), Kel_NewStringObj("/nowhere/lib2", -1)};
    KelSetLibraryPath(Kel_NewListObj(2, dirs));
    TestInterp t;
    Kel_SetVar(t.interp(), "kelDefaultLibrary", dir_.c_str(), KEL_GLOBAL_ONLY);
    ASSERT_EQ(Kel_Init(t.interp()), KEL_ERROR);
    std::string message = t.result();
    std::string head = "Can't find a usable init.kel in the following directories: \n    "
                       "/nowhere/env " + dir_ + " ";
    // Compares only the beginning of the message: the environment directory, then the default,
    // each followed by a space.
    EXPECT_EQ(message.compare(0, head.size(), head), 0) << message;
    EXPECT_EQ(message.substr(message.size() - strlen(kTail)), kTail);
    // The default was used this time, and using it removes the variable, unlike in the test above.
    EXPECT_EQ(Kel_GetVar(t.interp(), "kelDefaultLibrary", KEL_GLOBAL_ONLY), nullptr);

    /* kel_libPath holds the library path, tried after the two above. */
    EXPECT_STREQ(Kel_GetVar(t.interp(), "kel_libPath", KEL_GLOBAL_ONLY), "/nowhere/lib1 /nowhere/lib2");
    // The first blank line ends the directory list, so the text between head and this point is
    // what was tried after the first two.
    size_t end = message.find("\n\n");
    EXPECT_EQ(message.substr(head.size(), end - head.size()), "/nowhere/lib1 /nowhere/lib2");
    /* The last directory tried stays in kel_library. */
    EXPECT_STREQ(Kel_GetVar(t.interp(), "kel_library", KEL_GLOBAL_ONLY), "/nowhere/lib2");
}

TEST_F(KelInit, PreInitScriptRunsFirstAndItsErrorIsReturnedAtOnce) {
    TestInterp t;
    EXPECT_EQ(KelSetPreInitScript("error {early failure}"), nullptr);
    EXPECT_EQ(Kel_Init(t.interp()), KEL_ERROR);
    EXPECT_EQ(t.result(), "early failure");
    // The error came before kel_libPath was set, so the script runs ahead of that step.
    EXPECT_EQ(Kel_GetVar(t.interp(), "kel_libPath", KEL_GLOBAL_ONLY), nullptr);

    /* A script may define kelInit itself; then the built-in one is not made. */
    const char *previous = KelSetPreInitScript("proc kelInit {} {set ::found ours}");
    // The setter returns the script it replaces. The second Kel_Init below uses the same
    // interpreter, so the earlier failure must not block a new attempt.
    EXPECT_STREQ(previous, "error {early failure}");
    EXPECT_EQ(Kel_Init(t.interp()), KEL_OK) << t.result();
    EXPECT_STREQ(Kel_GetVar(t.interp(), "found", KEL_GLOBAL_ONLY), "ours");
    EXPECT_NE(Kel_GetVar(t.interp(), "kel_libPath", KEL_GLOBAL_ONLY), nullptr);
}

TEST_F(KelInit, TheInitialisationProcedureDeletesItself) {
    TestInterp t;
    Kel_SetVar(t.interp(), "kel_library", dir_.c_str(), KEL_GLOBAL_ONLY);
    // The result is ignored because the empty directory makes the initialisation fail; the
    // procedure has to be gone even then.
    Kel_Init(t.interp());
    ASSERT_EQ(Kel_Eval(t.interp(), "info procs kelInit"), KEL_OK);
    EXPECT_EQ(t.result(), "");
}

} // namespace
