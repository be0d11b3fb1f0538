/* Tests of extensions that reach the interpreter only through its function tables: one loaded
 * with load and used from scripts, one whose table binding is driven directly with real and
 * fake interpreter records. */
#include "kelOS2.h"
#include "kelOS2Int.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const std::string kDir = KEL_TEST_EXT_DIR;
// Two cases leave this message: a record whose table pointer is null, and a table whose magic does
// not match.
const char kNoStubs[] = "This interpreter does not support stubs-enabled extensions.";

// Every test gets its own interpreter, so packages and commands loaded by one test are not seen by
// the next. Result() copies the string, so a later Eval cannot change what a test already holds.
class StubExtension : public ::testing::Test {
  protected:
    void SetUp() override { interp = Kel_CreateInterp(); }
    void TearDown() override { Kel_DeleteInterp(interp); }
    int Eval(const std::string &script) { return Kel_Eval(interp, script.c_str()); }
    std::string Result() { return Kel_GetStringResult(interp); }
    Kel_Interp *interp = nullptr;
};

TEST_F(StubExtension, LoadedExtensionCallsThroughEveryTable) {
    // The rows below all need the stubext command, so a failed load ends the test here, with the
    // loader's message.
    ASSERT_EQ(KEL_OK, Eval("load " + kDir + "/stubext.dll")) << Result();
    const struct {
        const char *script;
        int code;
        const char *result;
    } cases[] = {
        {"package present Stubext", KEL_OK, "1.0"},
        {"stubext sum 1 2 39", KEL_OK, "42"},
        {"stubext sum", KEL_OK, "0"},
        {"stubext sum 1 x", KEL_ERROR, "expected integer but got \"x\""},
        {"stubext looksint 17", KEL_OK, "1"},
        {"stubext looksint 1.5", KEL_OK, "0"},
        {"stubext platform", KEL_OK, "3"},
        {"stubext usepm", KEL_OK, KelOS2GetUsePm() ? "1" : "0"},
        {"stubext", KEL_ERROR, "wrong # args: should be \"stubext option ?arg ...?\""},
        {"stubext bogus", KEL_ERROR,
         "bad option \"bogus\": must be sum, looksint, platform, or usepm"},
    };
    // The rows run in order in one interpreter, and each is an Eval followed by a look at its
    // result. The usepm row takes its expected value from this process's own KelOS2GetUsePm, so it
    // passes only if the extension sees the same setting as the host.
    for (const auto &c : cases) {
        EXPECT_EQ(c.code, Eval(c.script)) << c.script;
        // Result() is a std::string, so this compares characters, not pointers.
        EXPECT_EQ(c.result, Result()) << c.script;
    }
}

TEST_F(StubExtension, ExtensionAskingForANewerInterpreterIsRefused) {
    EXPECT_EQ(KEL_ERROR, Eval("load " + kDir + "/stubprobe.dll"));
    EXPECT_EQ("version conflict for package \"Kel\": have 8.3, need 9.0", Result());
}

/* The probe library's binding, reached by name as the tests need it. */
class StubBinding : public StubExtension {
  protected:
    // The interpreter is made first. dlopen hands back a library that is still mapped with its
    // statics as they were, so reset is called last to start each test with empty cells.
    void SetUp() override {
        StubExtension::SetUp();
        handle = dlopen((kDir + "/stubprobe.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle) << dlerror();
        bind = reinterpret_cast<BindProc>(dlsym(handle, "Stubprobe_Bind"));
        cells = reinterpret_cast<CellsProc>(dlsym(handle, "Stubprobe_Cells"));
        reset = reinterpret_cast<void (*)(void)>(dlsym(handle, "Stubprobe_Reset"));
        ASSERT_TRUE(bind && cells && reset);
        reset();
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped at a failed dlopen, and then there is no handle to
        // close.
        if (handle != nullptr) {
            dlclose(handle);
        }
        StubExtension::TearDown();
    }
    /* An interpreter record that only holds the public view and a table pointer. */
    struct FakeInterp {
        // The view stays the first member, so a pointer to it is also a pointer to the whole
        // record and the binding can reach stubTable from it.
        Kel_Interp view;
        void *stubTable;
    };
    // The arguments follow the order of the library's cells: public, internal, platform, internal
    // platform.
    void ExpectCells(const void *a, const void *b, const void *c, const void *d) {
        const void *got[4];
        cells(got);
        EXPECT_EQ(a, got[0]);
        EXPECT_EQ(b, got[1]);
        EXPECT_EQ(c, got[2]);
        EXPECT_EQ(d, got[3]);
    }
    // Returns the version found, or null on refusal with the reason in the interpreter's result.
    // The last argument asks for exactly that version.
    typedef const char *(*BindProc)(Kel_Interp *, const char *, int);
    typedef void (*CellsProc)(const void *[4]);
    void *handle = nullptr;
    BindProc bind = nullptr;
    CellsProc cells = nullptr;
    void (*reset)(void) = nullptr;
};

TEST_F(StubBinding, InterpreterWithoutATableOrWithAWrongMagicIsRefused) {
    // Works on a copy, so the real table keeps its magic. Only the last hex digit differs, E in
    // place of F.
    KelStubs wrongMagic = kelStubs;
    wrongMagic.magic = 0xFCA3BACEu;
    void *const tables[] = {nullptr, &wrongMagic};
    for (void *table : tables) {
        // The record starts as KEL_DYNAMIC with no result, so the checks below can pass only if
        // the refusal wrote both fields.
        FakeInterp fake = {{nullptr, KEL_DYNAMIC, 0}, table};
        static_assert(offsetof(FakeInterp, stubTable) == offsetof(Interp, stubTable),
                      "the fake record has the table where the real one has it");
        EXPECT_EQ(nullptr, bind(&fake.view, "8.3", 1));
        EXPECT_STREQ(kNoStubs, fake.view.result);
        EXPECT_EQ(KEL_STATIC, fake.view.freeProc);
        ExpectCells(nullptr, nullptr, nullptr, nullptr);
    }
}

TEST_F(StubBinding, VersionRules) {
    const struct {
        const char *version;
        int exact;
        const char *found;
        const char *message;
    } cases[] = {
        {"8.3", 1, "8.3", ""},
        {"8.0", 0, "8.3", ""},
        {"8.3", 0, "8.3", ""},
        {"9.0", 0, nullptr, "version conflict for package \"Kel\": have 8.3, need 9.0"},
        {"8.0", 1, nullptr, "version conflict for package \"Kel\": have 8.3, need 8.0"},
        {"8.4", 0, nullptr, "version conflict for package \"Kel\": have 8.3, need 8.4"},
    };
    // Without the exact flag the major number must match and the minor may not exceed 3: 8.0 is
    // accepted, 8.4 and 9.0 are not. With it, 8.0 is refused as well. Success reports the
    // interpreter's 8.3, not the version asked for.
    for (const auto &c : cases) {
        // Each row must be a first binding with an empty result, or the table and message of the
        // row before could make it pass.
        reset();
        Kel_ResetResult(interp);
        const char *found = bind(interp, c.version, c.exact);
        EXPECT_EQ(c.found == nullptr, found == nullptr) << c.version;
        if (found != nullptr && c.found != nullptr) {
            EXPECT_STREQ(c.found, found);
        }
        EXPECT_EQ(c.message, Result()) << c.version;
        if (c.found != nullptr) {
            ExpectCells(&kelStubs, &kelIntStubs, &kelPlatStubs, &kelIntPlatStubs);
        } else {
            const void *got[4];
            cells(got);
            EXPECT_EQ(nullptr, got[0]) << "a refused binding leaves no public table";
        }
    }
}

TEST_F(StubBinding, LaterCallsReuseTheTableAndOnlyRepeatTheRequirement) {
    ASSERT_NE(nullptr, bind(interp, "8.3", 1));
    /* Bound once, the library no longer looks at the record's table pointer. */
    void *saved = ((Interp *)interp)->stubTable;
    ((Interp *)interp)->stubTable = nullptr;
    // An inexact request is answered from the table already bound, and a refusal such as the one
    // for 9.0 still writes its message.
    EXPECT_STREQ("8.3", bind(interp, "8.0", 0));
    EXPECT_EQ(nullptr, bind(interp, "9.0", 0));
    EXPECT_EQ("version conflict for package \"Kel\": have 8.3, need 9.0", Result());
    // An exact request goes back to the record even after binding, so the null pointer put there
    // shows up as the missing-table message.
    EXPECT_EQ(nullptr, bind(interp, "8.3", 1));
    EXPECT_EQ(kNoStubs, Result());
    ((Interp *)interp)->stubTable = saved;
}

TEST_F(StubBinding, HooklessTableLeavesTheOtherCellsEmpty) {
    // The version does not depend on the hooks, so the binding succeeds with only the public cell
    // filled. The cells then point at this local copy, which the next SetUp clears through reset.
    KelStubs hookless = kelStubs;
    hookless.hooks = nullptr;
    void *saved = ((Interp *)interp)->stubTable;
    ((Interp *)interp)->stubTable = &hookless;
    EXPECT_STREQ("8.3", bind(interp, "8.3", 1));
    ExpectCells(&hookless, nullptr, nullptr, nullptr);
    ((Interp *)interp)->stubTable = saved;
}

} // namespace
