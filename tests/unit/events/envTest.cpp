// Tests of the env array: the array built from the process environment, reads, writes and
// unsets through to it, names without regard to case, Kel_PutEnv, whole-array rebuilds, and an
// empty environment.
#include "kelTestEvents.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern char **environ;

namespace {

// Each test gets its own interpreter and starts with three spellings of the test variable unset.
// unsetenv matches a name exactly, so one call would leave the other spellings behind, and those
// would be found here because the array ignores case.
class Env : public ConsoleEvents {
  protected:
    void SetUp() override {
        ConsoleEvents::SetUp();
        unsetenv("KEL_TEST_VAR");
        unsetenv("kel_test_var");
        unsetenv("Kel_Test_Var");
        interp = Kel_CreateInterp();
    }
    void TearDown() override {
        Kel_DeleteInterp(interp);
        unsetenv("KEL_TEST_VAR");
        unsetenv("kel_test_var");
        unsetenv("Kel_Test_Var");
        ConsoleEvents::TearDown();
    }
    int Eval(const std::string &script) {
        return Kel_EvalEx(interp, script.data(), static_cast<int>(script.size()), 0);
    }
    std::string Result() { return Kel_GetString(Kel_GetObjResult(interp)); }
    // Reads the element without a script. "<unset>" stands for a null result, which keeps a
    // missing variable apart from one with an empty value.
    std::string EnvElement(const char *name) {
        const char *value = Kel_GetVar2(interp, "env", name, KEL_GLOBAL_ONLY);
        return value != nullptr ? value : "<unset>";
    }
    static std::string Getenv(const char *name) {
        const char *value = getenv(name);
        return value != nullptr ? value : "<unset>";
    }
    /* The environment's entries whose name is this spelling exactly. */
    static int CountEntries(const char *name) {
        size_t length = strlen(name);
        int count = 0;
        for (char **p = environ; *p != nullptr; p++) {
            // The '=' test rejects longer names: for "KEL_TEST_VAR" the entry "KEL_TEST_VAR2=x"
            // matches in its first 12 characters but has '2' at index 12. That index is read only
            // after a full match, so it is at most the terminator.
            count += strncmp(*p, name, length) == 0 && (*p)[length] == '=';
        }
        return count;
    }

    Kel_Interp *interp = nullptr;
};

TEST_F(Env, TheArrayHoldsTheEnvironmentAtCreation) {
    setenv("KEL_TEST_VAR", "from the process", 1);
    // The interpreter from SetUp predates the setenv, so a new one is needed to see the value at
    // creation. It takes the place of interp, and TearDown then deletes it.
    Kel_Interp *fresh = Kel_CreateInterp();
    Kel_DeleteInterp(interp);
    interp = fresh;
    ASSERT_EQ(Eval("array get env KEL_TEST_VAR"), KEL_OK) << Result();
    EXPECT_EQ(Result(), "KEL_TEST_VAR {from the process}");
}

TEST_F(Env, WritesAndUnsetsReachTheProcessEnvironment) {
    ASSERT_EQ(Eval("set env(KEL_TEST_VAR) {a value}"), KEL_OK) << Result();
    EXPECT_EQ(Getenv("KEL_TEST_VAR"), "a value");
    ASSERT_EQ(Eval("set env(KEL_TEST_VAR) other"), KEL_OK);
    EXPECT_EQ(Getenv("KEL_TEST_VAR"), "other");
    ASSERT_EQ(Eval("unset env(KEL_TEST_VAR)"), KEL_OK) << Result();
    EXPECT_EQ(Getenv("KEL_TEST_VAR"), "<unset>");
}

TEST_F(Env, ReadsAskTheProcessEnvironment) {
    setenv("KEL_TEST_VAR", "changed outside", 1);
    EXPECT_EQ(EnvElement("KEL_TEST_VAR"), "changed outside");
    setenv("KEL_TEST_VAR", "changed again", 1);
    ASSERT_EQ(Eval("set env(KEL_TEST_VAR)"), KEL_OK);
    EXPECT_EQ(Result(), "changed again");
    unsetenv("KEL_TEST_VAR");
    EXPECT_EQ(Eval("set env(KEL_TEST_VAR)"), KEL_ERROR);
    EXPECT_EQ(Result(), "can't read \"env(KEL_TEST_VAR)\": no such variable");
}

TEST_F(Env, NamesAreComparedWithoutRegardToCase) {
    setenv("KEL_TEST_VAR", "upper", 1);
    EXPECT_EQ(EnvElement("kel_test_var"), "upper") << "a read in another spelling finds it";
    ASSERT_EQ(Eval("set env(Kel_Test_Var) mixed"), KEL_OK) << Result();
    EXPECT_EQ(CountEntries("KEL_TEST_VAR"), 0) << "the existing entry is replaced";
    EXPECT_EQ(CountEntries("Kel_Test_Var"), 1) << "the new entry carries the name as given";
    EXPECT_EQ(Getenv("Kel_Test_Var"), "mixed");
    ASSERT_EQ(Eval("set env(KEL_TEST_VAR)"), KEL_OK) << Result();
    EXPECT_EQ(Result(), "mixed") << "the read puts the element in the array";
    ASSERT_EQ(Eval("unset env(KEL_TEST_VAR)"), KEL_OK) << Result();
    EXPECT_EQ(CountEntries("Kel_Test_Var"), 0) << "an unset in another spelling removes it";
}

TEST_F(Env, SettingTheCurrentValueLeavesTheEntryAlone) {
    ASSERT_EQ(Eval("set env(KEL_TEST_VAR) same"), KEL_OK);
    // getenv points into the entry itself, so an equal address shows that the second set put no
    // new string in place. The pointer is only compared later, not read, since the old block may
    // be gone after the change.
    const char *before = getenv("KEL_TEST_VAR");
    ASSERT_EQ(Eval("set env(KEL_TEST_VAR) same"), KEL_OK);
    EXPECT_EQ(getenv("KEL_TEST_VAR"), before) << "no new block went to the environment";
    ASSERT_EQ(Eval("set env(KEL_TEST_VAR) different"), KEL_OK);
    EXPECT_NE(getenv("KEL_TEST_VAR"), before);
}

TEST_F(Env, AnEmptyValueRemovesTheVariableAsOnOS2) {
    setenv("KEL_TEST_VAR", "x", 1);
    ASSERT_EQ(Eval("set env(KEL_TEST_VAR) {}"), KEL_OK);
    EXPECT_EQ(Getenv("KEL_TEST_VAR"), "<unset>");
}

TEST_F(Env, PutEnvSetsAndIgnoresMalformedStrings) {
    struct Case {
        const char *string;
        const char *expected;
    };
    // The cases share one variable and depend on their order. The first stores "put"; an empty
    // name and a missing '=' leave it as it is; the last replaces it through another spelling and
    // splits at the first '=', which gives "a=b".
    for (Case c : {Case{"KEL_TEST_VAR=put", "put"}, Case{"=x", "put"}, Case{"KEL_TEST_VAR", "put"},
                   Case{"kel_test_var=a=b", "a=b"}}) {
        EXPECT_EQ(Kel_PutEnv(c.string), 0) << c.string;
        EXPECT_EQ(EnvElement("KEL_TEST_VAR"), c.expected) << c.string;
    }
    EXPECT_EQ(Kel_PutEnv(nullptr), 0);
}

TEST_F(Env, WholeArrayOperationsRebuildTheArray) {
    setenv("KEL_TEST_VAR", "new outside", 1);
    // No single element is read first, so the name can come up only if the array operation itself
    // takes in the outside change. The second half checks that a stale element is dropped the same
    // way.
    ASSERT_EQ(Eval("array names env KEL_TEST_VAR"), KEL_OK) << Result();
    EXPECT_EQ(Result(), "KEL_TEST_VAR");
    unsetenv("KEL_TEST_VAR");
    ASSERT_EQ(Eval("array names env KEL_TEST_VAR"), KEL_OK) << Result();
    EXPECT_EQ(Result(), "");
}

TEST_F(Env, AnEmptyEnvironmentGivesAnEmptyArray) {
    // The empty list is in place only while the interpreter is created; the real one is back
    // before the script runs. The array has to exist even with no elements, hence "1".
    char **saved = environ;
    static char *empty[] = {nullptr};
    environ = empty;
    Kel_Interp *fresh = Kel_CreateInterp();
    environ = saved;
    EXPECT_EQ(Kel_EvalEx(fresh, "array exists env", -1, 0), KEL_OK);
    EXPECT_STREQ(Kel_GetStringResult(fresh), "1");
    Kel_DeleteInterp(fresh);
}

TEST_F(Env, ManyNewVariablesSurviveFinalisation) {
    const char *names[] = {"KEL_TEST_A", "KEL_TEST_B", "KEL_TEST_C", "KEL_TEST_D", "KEL_TEST_E",
                           "KEL_TEST_F"};
    for (const char *name : names) {
        ASSERT_EQ(Eval(std::string("set env(") + name + ") value-" + name), KEL_OK);
    }
    Kel_DeleteInterp(interp);
    Kel_Finalize();
    for (const char *name : names) {
        EXPECT_EQ(Getenv(name), std::string("value-") + name)
            << "the environment keeps its blocks after the library's memory is gone";
        unsetenv(name);
    }
    // TearDown still deletes interp and later tests need the library, so both are set up again
    // after the finalisation.
    KelInitSubsystems();
    interp = Kel_CreateInterp();
}

} // namespace
