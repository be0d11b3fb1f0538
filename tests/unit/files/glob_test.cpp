/* The glob walker on real directories: case-insensitive matching that keeps stored spellings,
 * dot files, braces, several levels, drives, "~", the -types filter (hidden included), and
 * errors. */
#include "filesFixture.h"

#include "kelInt.h"
#include "kelTestLiveInterp.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* The code and, when it is ok, the matches one per line; else the message. */
struct GlobResult {
    int code;
    std::string text;
};

// Runs one glob in a fresh interpreter, so no result carries over between calls. A null prefix is
// passed on as null and not as an empty string, and a null types means no filter.
GlobResult Glob(const std::string &pattern, const char *prefix = nullptr, int flags = 0,
                GlobTypeData *types = nullptr) {
    LiveInterp interp;
    // KelGlob takes writable character pointers, so it gets copies and the caller's strings stay
    // intact.
    std::string patternCopy = pattern;
    std::string prefixCopy = prefix != nullptr ? prefix : "";
    int code = KelGlob(interp, &patternCopy[0], prefix != nullptr ? &prefixCopy[0] : nullptr,
                       flags, types);
    if (code != KEL_OK) {
        return {code, interp.Result()};
    }
    int objc;
    Kel_Obj **objv;
    // A result that does not parse as a list becomes an error, so it cannot pass for a match.
    if (Kel_ListObjGetElements(nullptr, Kel_GetObjResult(interp), &objc, &objv) != KEL_OK) {
        return {KEL_ERROR, "<not a list>"};
    }
    std::string lines;
    for (int i = 0; i < objc; i++) {
        // Joining in list order makes every comparison with L() check the order of matches as well
        // as the names; an empty list gives "".
        lines += std::string(i > 0 ? "\n" : "") + Kel_GetString(objv[i]);
    }
    return {code, lines};
}

// Zero for type or perm leaves that half of the filter open, as the "no filter" case shows with
// both zero.
GlobTypeData Types(int type, int perm) {
    GlobTypeData types;
    types.type = type;
    types.perm = perm;
    types.macType = nullptr;
    types.macCreator = nullptr;
    return types;
}

class GlobTest : public FilesTest {
  protected:
    void SetUp() override {
        // The base fixture must run first: C() builds its names from cDir, which is set there.
        FilesTest::SetUp();
        WriteFile(C("ReadMe.txt"), "");
        WriteFile(C("a.c"), "");
        WriteFile(C("b.c"), "");
        WriteFile(C(".dot"), "");
        WriteFile(C("run.cmd"), "");
        // This name consists of wildcard characters, so a pattern must escape the brackets to find
        // it.
        WriteFile(C("[x]"), "");
        ASSERT_EQ(mkdir(C("dir1").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(C("Dir2").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(C("dir1/deep").c_str(), 0700), 0);
        WriteFile(C("dir1/x.c"), "");
        WriteFile(C("Dir2/y.C"), "");
        base = "C:" + cDir;
    }
    /* Each pattern below is relative to the work directory unless it names a drive. */
    std::string P(const std::string &rest) const { return base + "/" + rest; }
    /* The expected names as a list: each one under the work directory. */
    std::string L(std::initializer_list<const char *> names) const {
        std::string list;
        for (const char *name : names) {
            if (!list.empty()) {
                list += '\n';
            }
            list += base + "/" + name;
        }
        return list;
    }
    std::string base;
};

} // namespace

TEST_F(GlobTest, PatternsMatchWithoutRegardToCase) {
    struct Case {
        std::string pattern;
        std::string result;
    } cases[] = {
        {P("*.TXT"), L({"ReadMe.txt"})},
        {P("*.c"), L({"a.c", "b.c"})},
        {P("{b,a}.c"), L({"b.c", "a.c"})},
        {P("{a,b,nothing}.c"), L({"a.c", "b.c"})},
        {P("?.c"), L({"a.c", "b.c"})},
        {P("[ab].C"), L({"a.c", "b.c"})},
        {P("*"), L({"[x]", "a.c", "b.c", "dir1", "Dir2", "ReadMe.txt", "run.cmd"})},
        {P(".*"), L({".", "..", ".dot"})},
        {P("*/*.c"), L({"dir1/x.c", "Dir2/y.C"})},
        {P("DIR*/*"), L({"dir1/deep", "dir1/x.c", "Dir2/y.C"})},
        {P("dir2/Y.c"), L({"dir2/Y.c"})},
        {P("dir{1,2}"), L({"dir1", "dir2"})},
        {P("{dir1/x,Dir2/y}.c"), L({"dir1/x.c", "Dir2/y.c"})},
        {P("\\[x\\]"), L({"[x]"})},
        {P("nothing*"), ""},
        {P("missing/*"), ""},
        {P("a.c/*"), ""},
        {P("nothing"), ""},
    };
    for (const Case &c : cases) {
        GlobResult r = Glob(c.pattern);
        EXPECT_EQ(r.code, KEL_OK) << c.pattern << ": " << r.text;
        EXPECT_EQ(r.text, c.result) << c.pattern;
    }
}

TEST_F(GlobTest, BackslashesSeparateUnlessTheyEscapeAWildcard) {
    std::string backslashed = base;
    for (char &ch : backslashed) {
        if (ch == '/') {
            ch = '\\';
        }
    }
    // The separators come back as forward slashes, whichever kind the pattern used.
    EXPECT_EQ(Glob(backslashed + "\\dir1\\x.c").text, L({"dir1/x.c"}));
    EXPECT_EQ(Glob(backslashed + "\\DIR1\\*.c").text, L({"DIR1/x.c"})); /* as typed */
    // The pattern ends in \\[x\] once C++ has read the literal: the first backslash separates, and
    // the second makes the bracket literal.
    EXPECT_EQ(Glob(backslashed + "\\\\[x\\]").text, L({"[x]"}));
}

TEST_F(GlobTest, PrefixesAndDirectoryMode) {
    /* As glob -directory and -path hand them over: the -path tail escaped. */
    EXPECT_EQ(Glob("*.c", base.c_str(), KEL_GLOBMODE_DIR).text, L({"a.c", "b.c"}));
    // A prefix that already ends in a slash must not produce a doubled one in the results.
    EXPECT_EQ(Glob("*.c", (base + "/").c_str(), KEL_GLOBMODE_DIR).text, L({"a.c", "b.c"}));
    // Without the directory flag the matches still lie inside base, joined by a slash that neither
    // the prefix nor the pattern contains.
    EXPECT_EQ(Glob("\\[x*", base.c_str(), 0).text, L({"[x]"}));
    EXPECT_EQ(Glob("r*", base.c_str(), 0).text, L({"ReadMe.txt", "run.cmd"}));
}

TEST_F(GlobTest, RelativePatternsAndDrives) {
    // From here on relative patterns start in dir1 on C:, which holds x.c; TearDown restores the
    // directory.
    ASSERT_EQ(KelpChdir(KC("dir1").c_str()), 0);
    EXPECT_EQ(Glob("*.c").text, "x.c");
    EXPECT_EQ(Glob("x.c").text, "x.c");
    // An empty pattern stands for the current directory.
    EXPECT_EQ(Glob("").text, ".");
    EXPECT_EQ(Glob("../a*").text, "../a.c");

    ASSERT_EQ(mkdir(D("sub").c_str(), 0700), 0);
    WriteFile(D("sub/Name.txt"), "");
    ASSERT_EQ(DosSetCurrentDir(DN("sub").c_str()), NO_ERROR);
    // A drive without a slash means that drive's own current directory, here sub on D:, although
    // C: is still the default. The letter is returned in the case typed.
    EXPECT_EQ(Glob("d:*").text, "d:Name.txt");
    EXPECT_EQ(Glob("D:n*").text, "D:Name.txt");
    EXPECT_EQ(Glob("D:/" + dName.substr(3) + "/s*/*").text,
              "D:/" + dName.substr(3) + "/sub/Name.txt");

    /* A leading separator names the root of the current drive. */
    ASSERT_EQ(KelpChdir("D:"), 0);
    GlobResult root = Glob("/*");
    // The root of D: may also hold work directories of earlier tests, so only this test's entry is
    // looked for. The added newlines make it match a whole line: "/work1" must not be found inside
    // "/work10".
    EXPECT_NE(("\n" + root.text + "\n").find("\n/" + dName.substr(3) + "\n"), std::string::npos)
        << root.text;
    EXPECT_EQ(Glob("/").text, "/");
    EXPECT_EQ(Glob("\\").text, "/");
}

TEST_F(GlobTest, TypesFilterEntries) {
    WriteFile(C("secret"), "");
    WriteFile(C("locked"), "");
    FILESTATUS3 status;
    // The attributes are written together with the times, so a full status is read first and only
    // attrFile is changed. The same record then serves for "locked", which takes over the times of
    // "secret".
    ASSERT_EQ(DosQueryPathInfo(CN("secret").c_str(), FIL_STANDARD, &status, sizeof(status)),
              NO_ERROR);
    status.attrFile = FILE_HIDDEN;
    ASSERT_EQ(DosSetPathInfo(CN("secret").c_str(), FIL_STANDARD, &status, sizeof(status), 0),
              NO_ERROR);
    status.attrFile = FILE_READONLY;
    ASSERT_EQ(DosSetPathInfo(CN("locked").c_str(), FIL_STANDARD, &status, sizeof(status), 0),
              NO_ERROR);
    // Hidden entries appear only when the filter asks for them: "secret" is absent from the
    // unfiltered list and is the sole match for "hidden". The writable case drops "locked" because
    // of its read-only attribute, and the executable case accepts directories as well as run.cmd.
    struct Case {
        const char *what;
        int type;
        int perm;
        std::string result;
    } cases[] = {
        {"no filter", 0, 0, L({"[x]", "a.c", "b.c", "dir1", "Dir2", "locked", "ReadMe.txt",
                               "run.cmd"})},
        {"directories", KEL_GLOB_TYPE_DIR, 0, L({"dir1", "Dir2"})},
        {"files", KEL_GLOB_TYPE_FILE, 0,
         L({"[x]", "a.c", "b.c", "locked", "ReadMe.txt", "run.cmd"})},
        {"hidden", 0, KEL_GLOB_PERM_HIDDEN, L({"secret"})},
        {"hidden files", KEL_GLOB_TYPE_FILE, KEL_GLOB_PERM_HIDDEN, L({"secret"})},
        {"read-only", 0, KEL_GLOB_PERM_RONLY, L({"locked"})},
        {"writable", KEL_GLOB_TYPE_FILE, KEL_GLOB_PERM_W,
         L({"[x]", "a.c", "b.c", "ReadMe.txt", "run.cmd"})},
        {"executable", 0, KEL_GLOB_PERM_X, L({"dir1", "Dir2", "run.cmd"})},
        {"pipes, sockets, devices", KEL_GLOB_TYPE_PIPE | KEL_GLOB_TYPE_SOCK | KEL_GLOB_TYPE_CHAR,
         0, ""},
        {"links and block devices never", KEL_GLOB_TYPE_LINK | KEL_GLOB_TYPE_BLOCK, 0, ""},
    };
    for (const Case &c : cases) {
        GlobTypeData types = Types(c.type, c.perm);
        GlobResult r = Glob(P("*"), nullptr, 0, &types);
        EXPECT_EQ(r.code, KEL_OK) << c.what;
        EXPECT_EQ(r.text, c.result) << c.what;
    }
    /* Types apply to the last component only: the first level must just be directories. */
    GlobTypeData dirs = Types(KEL_GLOB_TYPE_DIR, 0);
    // Of dir1/deep, dir1/x.c and Dir2/y.C only the first is a directory, so the other two are
    // filtered out.
    EXPECT_EQ(Glob(P("*/*"), nullptr, 0, &dirs).text, L({"dir1/deep"}));
}

TEST_F(GlobTest, TildeNamesExpandThroughHome) {
    const char *old = getenv("HOME");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old != nullptr ? old : "";
    setenv("HOME", (base + "/dir1").c_str(), 1);
    EXPECT_EQ(Glob("~/*.c").text, L({"dir1/x.c"}));
    EXPECT_EQ(Glob("~\\*.c").text, L({"dir1/x.c"}));
    EXPECT_EQ(Glob("*.c", (char *)"~", KEL_GLOBMODE_DIR).text, L({"dir1/x.c"}));
    GlobResult unknown = Glob("~nobody/*");
    EXPECT_EQ(unknown.code, KEL_ERROR);
    EXPECT_EQ(unknown.text, "user \"nobody\" doesn't exist");
    // With this flag the same unknown user yields success and an empty list instead of a message.
    unknown = Glob("~nobody/*", nullptr, KEL_GLOBMODE_NO_COMPLAIN);
    EXPECT_EQ(unknown.code, KEL_OK);
    EXPECT_EQ(unknown.text, "");
    LiveInterp interp; /* made first: a new interpreter gives the environment a HOME */
    unsetenv("HOME");
    char pattern[] = "~/x";
    EXPECT_EQ(KelGlob(interp, pattern, nullptr, 0, nullptr), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "couldn't find HOME environment variable to expand path");
    // If HOME was unset at the start, the unsetenv above has already restored that state.
    if (old != nullptr) {
        setenv("HOME", saved.c_str(), 1);
    }
}

TEST_F(GlobTest, BraceErrors) {
    // Nesting is counted, so in "{a,{b}" the one closing brace ends the inner group and leaves the
    // outer one open. An escaped brace does not count, which leaves "{a\}" unclosed.
    struct Case {
        std::string pattern;
        const char *message;
    } cases[] = {
        {P("{a"), "unmatched open-brace in file name"},
        {P("a}"), "unmatched close-brace in file name"},
        {P("{a,{b}"), "unmatched open-brace in file name"},
        {P("x/{a\\}"), "unmatched open-brace in file name"},
    };
    for (const Case &c : cases) {
        GlobResult r = Glob(c.pattern);
        EXPECT_EQ(r.code, KEL_ERROR) << c.pattern;
        EXPECT_EQ(r.text, c.message) << c.pattern;
        r = Glob(c.pattern, nullptr, KEL_GLOBMODE_NO_COMPLAIN);
        EXPECT_EQ(r.code, KEL_OK) << c.pattern;
        EXPECT_EQ(r.text, "") << c.pattern;
    }
    // The nested group expands to a, b and c in turn; c.c does not exist and is left out.
    EXPECT_EQ(Glob(P("{a,{b,c}}.c")).text, L({"a.c", "b.c"}));
}

TEST_F(GlobTest, NamesBeyondAsciiPassThrough) {
    // The bytes c3 a9 are a small e with acute accent in UTF-8 and c3 89 is its capital, so the
    // second pattern below matches only if folding goes beyond ASCII.
    WriteFile(C("Caf\xc3\xa9.TXT"), "x");
    EXPECT_EQ(Glob(P("caf*.txt")).text, L({"Caf\xc3\xa9.TXT"}));
    EXPECT_EQ(Glob(P("CAF\xc3\x89*")).text, L({"Caf\xc3\xa9.TXT"})); /* patterns fold fully */
    struct stat buf;
    EXPECT_EQ(KelpStat(KC("caf\xc3\xa9.txt").c_str(), &buf), 0);
    EXPECT_EQ(buf.st_size, 1);
}
