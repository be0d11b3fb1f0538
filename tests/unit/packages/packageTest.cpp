/* Tests of the package functions: provide and require with client data, present, the
 * messages of the function forms, and the package table freed with the interpreter. */
#include "kelTestInterp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the addresses of these two variables are used: tests hand them over as client data and
// compare the pointers that come back, so the values are never read.
int token1, token2;

TEST(PackageFunctions, ProvideStoresClientDataAndRequireReturnsIt)
{
    TestInterp t;
    ASSERT_EQ(KEL_OK, Kel_PkgProvideEx(t.interp(), "ext", "2.1", &token1));
    ClientData data = NULL;
    // Asking for 2 accepts the provided 2.1, and the call returns the version that was provided,
    // not the one asked for.
    const char *version = Kel_PkgRequireEx(t.interp(), "ext", "2", 0, &data);
    ASSERT_NE(nullptr, version);
    EXPECT_STREQ("2.1", version);
    EXPECT_EQ(&token1, data);
    // Cleared again, so that the check after the present call cannot pass on the pointer left by
    // the require call.
    data = NULL;
    EXPECT_STREQ("2.1", Kel_PkgPresentEx(t.interp(), "ext", NULL, 0, &data));
    EXPECT_EQ(&token1, data);
}

TEST(PackageFunctions, EqualProvideReplacesClientDataOnlyWhenGiven)
{
    TestInterp t;
    ASSERT_EQ(KEL_OK, Kel_PkgProvideEx(t.interp(), "ext", "1.0", &token1));
    // 1.0.0 compares equal to 1.0, so this is no conflict, and the NULL client data leaves the
    // pointer to token1 stored.
    ASSERT_EQ(KEL_OK, Kel_PkgProvideEx(t.interp(), "ext", "1.0.0", NULL));
    ClientData data = NULL;
    Kel_PkgRequireEx(t.interp(), "ext", NULL, 0, &data);
    EXPECT_EQ(&token1, data);
    // 1 is equal to 1.0 as well, but a non-null pointer does replace the stored one.
    ASSERT_EQ(KEL_OK, Kel_PkgProvideEx(t.interp(), "ext", "1", &token2));
    Kel_PkgRequireEx(t.interp(), "ext", NULL, 0, &data);
    EXPECT_EQ(&token2, data);
}

TEST(PackageFunctions, Failures)
{
    struct Case {
        const char *what;
        // Returns the message as a std::string copy, so the comparison does not depend on text
        // held by the interpreter. Each case gets a fresh interpreter, so the package p of one
        // case cannot conflict with that of another.
        std::string (*run)(Kel_Interp *interp);
        const char *message;
    } cases[] = {
        {"conflicting provide",
         [](Kel_Interp *interp) {
             Kel_PkgProvide(interp, "p", "1.0");
             EXPECT_EQ(KEL_ERROR, Kel_PkgProvide(interp, "p", "1.2"));
             return std::string(Kel_GetStringResult(interp));
         },
         "conflicting versions provided for package \"p\": 1.0, then 1.2"},
        {"require of an unknown package",
         [](Kel_Interp *interp) {
             EXPECT_EQ(nullptr, Kel_PkgRequire(interp, "none", "3.4", 0));
             return std::string(Kel_GetStringResult(interp));
         },
         "can't find package none 3.4"},
        {"require with a newer major version",
         [](Kel_Interp *interp) {
             Kel_PkgProvide(interp, "p", "1.0");
             EXPECT_EQ(nullptr, Kel_PkgRequire(interp, "p", "2.0", 0));
             return std::string(Kel_GetStringResult(interp));
         },
         "version conflict for package \"p\": have 1.0, need 2.0"},
        {"present of an unprovided package",
         [](Kel_Interp *interp) {
             EXPECT_EQ(nullptr, Kel_PkgPresent(interp, "none", NULL, 0));
             return std::string(Kel_GetStringResult(interp));
         },
         "package none is not present"},
        {"present with exact and another version",
         [](Kel_Interp *interp) {
             Kel_PkgProvide(interp, "p", "1.5");
             // The last argument asks for exactly 1.4. Without it a later minor version would do,
             // as 4.2 does for 4.0 in RequireRunsTheIfneededScript.
             EXPECT_EQ(nullptr, Kel_PkgPresent(interp, "p", "1.4", 1));
             return std::string(Kel_GetStringResult(interp));
         },
         "version conflict for package \"p\": have 1.5, need 1.4"},
    };
    for (const Case &c : cases) {
        TestInterp t;
        EXPECT_EQ(c.message, c.run(t.interp())) << c.what;
    }
}

TEST(PackageFunctions, RequireRunsTheIfneededScript)
{
    TestInterp t;
    ASSERT_EQ(KEL_OK, Kel_Eval(t.interp(), "package ifneeded lib 4.2 {package provide lib 4.2}"));
    // Nothing has provided lib yet, so the require call runs the registered script, which provides
    // 4.2.
    EXPECT_STREQ("4.2", Kel_PkgRequire(t.interp(), "lib", "4.0", 0));
    EXPECT_STREQ("", Kel_GetStringResult(t.interp()));
}

TEST(PackageFunctions, NewInterpreterHasKel)
{
    TestInterp t;
    EXPECT_STREQ("8.3", Kel_PkgPresent(t.interp(), "Kel", "8.3", 1));
}

TEST(PackageFunctions, DeletionFreesScriptsEvenWhileOneRuns)
{
    /* The interpreter is deleted from inside an ifneeded script: the running script's text
     * stays valid until the script returns. */
    Kel_Interp *interp = Kel_CreateInterp();
    // dropAll forgets package a while the script registered for a 1.0 is still being evaluated,
    // with `set after 1` yet to run.
    Kel_CreateObjCommand(
        interp, "dropAll",
        [](ClientData, Kel_Interp *ip, int, Kel_Obj *const *) {
            Kel_Eval(ip, "package forget a");
            return KEL_OK;
        },
        NULL, NULL);
    // The exact request below picks the script of 1.0, so y does not run. Package b and the
    // unknown handler stay registered until Kel_DeleteInterp.
    ASSERT_EQ(KEL_OK, Kel_Eval(interp, "package ifneeded a 1.0 {dropAll; set after 1};"
                                       " package ifneeded a 2.0 {y}; package provide b 1.0;"
                                       " package unknown handler"));
    // The script ends without an error but provides nothing, so the require call still fails.
    EXPECT_EQ(nullptr, Kel_PkgRequire(interp, "a", "1.0", 1));
    EXPECT_STREQ("can't find package a 1.0", Kel_GetStringResult(interp));
    EXPECT_STREQ("1", Kel_GetVar(interp, "after", KEL_GLOBAL_ONLY));
    Kel_DeleteInterp(interp);
}

} // namespace
