/* Path rules without the disk: path types, splitting, joining, "~" expansion through HOME,
 * extensions, and the case-insensitive environment lookup behind them. */
#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelTestInterp.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Parts = std::vector<std::string>;

// Turns the C array from Kel_SplitPath into a vector, so that tests can compare whole lists. Its
// counterpart Join goes the other way, and one test feeds the output of this helper straight into
// it.
Parts Split(const char *path) {
    int argc = -1;
    char **argv = nullptr;
    Kel_SplitPath(path, &argc, &argv);
    Parts parts;
    for (int i = 0; i < argc; i++) {
        parts.push_back(argv[i]);
    }
    // The array must end with a null pointer just after the last part, also for an empty path,
    // where argc is 0.
    EXPECT_EQ(argv[argc], nullptr);
    // This one call on the array is the only release, so the parts have to be copied before it.
    Kel_Free((char *)argv);
    return parts;
}

// Appends the parts to whatever text initial puts into the dynamic string first. With no parts the
// count is 0 and the text stays as it was.
std::string Join(const Parts &parts, const char *initial = "") {
    std::vector<char *> argv;
    for (const std::string &part : parts) {
        argv.push_back(const_cast<char *>(part.c_str()));
    }
    Kel_DString ds;
    Kel_DStringInit(&ds);
    Kel_DStringAppend(&ds, initial, -1);
    // The returned text is copied at once, because the string is freed below. The check after it
    // makes sure that the return value and the dynamic string agree.
    std::string joined = Kel_JoinPath((int)argv.size(), argv.data(), &ds);
    EXPECT_EQ(joined, std::string(Kel_DStringValue(&ds)));
    Kel_DStringFree(&ds);
    return joined;
}

/* Sets or removes one environment variable for the life of the object. */
class ScopedEnv {
  public:
    // A null value removes the variable instead of setting it. The old text is copied first, as
    // the change may invalidate the pointer from getenv.
    ScopedEnv(const char *name, const char *value) : name_(name) {
        const char *old = getenv(name);
        hadOld_ = old != nullptr;
        if (hadOld_) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (hadOld_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

  private:
    std::string name_;
    std::string old_;
    // Separates a variable that was unset from one that was empty, so the destructor knows whether
    // to remove it.
    bool hadOld_ = false;
};

} // namespace

TEST(PathRules, PlatformIsOs2) { EXPECT_EQ(kelPlatform, KEL_PLATFORM_OS2); }

TEST(PathRules, PathTypes) {
    // A path is absolute only with both a volume and a root: "/x" lacks the drive, "c:x" lacks the
    // root. A network name needs host and share, so "//srv" alone is not enough. A leading "~"
    // counts as absolute, but "./~x" is an ordinary relative name.
    struct Case {
        const char *path;
        Kel_PathType type;
    } cases[] = {
        {"/x", KEL_PATH_VOLUME_RELATIVE},      {"\\x", KEL_PATH_VOLUME_RELATIVE},
        {"c:x", KEL_PATH_VOLUME_RELATIVE},     {"c:", KEL_PATH_VOLUME_RELATIVE},
        {"//srv", KEL_PATH_VOLUME_RELATIVE},   {"//", KEL_PATH_VOLUME_RELATIVE},
        {"//srv/", KEL_PATH_VOLUME_RELATIVE},  {"c:/x", KEL_PATH_ABSOLUTE},
        {"C:\\", KEL_PATH_ABSOLUTE},           {"1:/x", KEL_PATH_ABSOLUTE},
        {"//srv/pub", KEL_PATH_ABSOLUTE},      {"\\\\srv\\pub\\x", KEL_PATH_ABSOLUTE},
        {"~x", KEL_PATH_ABSOLUTE},             {"~", KEL_PATH_ABSOLUTE},
        {"a/b", KEL_PATH_RELATIVE},            {"", KEL_PATH_RELATIVE},
        {"./~x", KEL_PATH_RELATIVE},           {"a:", KEL_PATH_VOLUME_RELATIVE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Kel_GetPathType(c.path), c.type) << c.path;
    }
}

TEST(PathRules, Splitting) {
    // The volume stays together as the first part, with its slash only if the path has a root:
    // "c:/a/b" begins with "c:/", "c:a" with "c:". Later parts that start with "~" get "./" in
    // front, so that they cannot be taken for a home directory. Repeated and trailing separators
    // leave no empty parts, and "//srv" without a share falls apart into "/" and "srv".
    struct Case {
        const char *path;
        Parts parts;
    } cases[] = {
        {"c:/a/b", {"c:/", "a", "b"}},
        {"c:a", {"c:", "a"}},
        {"//srv/pub/x", {"//srv/pub", "x"}},
        {"/a\\b", {"/", "a", "b"}},
        {"a/~b", {"a", "./~b"}},
        {"~/x", {"~", "x"}},
        {"~joe", {"~joe"}},
        {"C:\\Dir\\\\File", {"C:/", "Dir", "File"}},
        {"\\\\srv\\pub", {"//srv/pub"}},
        {"//srv//pub//x", {"//srv/pub", "x"}},
        {"//srv", {"/", "srv"}},
        {"///x", {"/", "x"}},
        {"", {}},
        {"/", {"/"}},
        {"a/b/", {"a", "b"}},
        {"/~x", {"/", "./~x"}},
        {"c:~x", {"c:", "./~x"}},
        {"c:\\\\", {"c:/"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Split(c.path), c.parts) << c.path;
    }
}

TEST(PathRules, Joining) {
    // A part with its own root or drive discards the parts before it: "a" and "c:/b" give "c:/b".
    // "//b" names no share, so after "a" it is just a name with extra slashes. The "./" before
    // "~b" is dropped once another part precedes it but kept at the start, where "~b" would mean a
    // user. No slash is put after a bare "c:", as that would change the meaning.
    struct Case {
        Parts parts;
        const char *joined;
    } cases[] = {
        {{"a", "b/c"}, "a/b/c"},
        {{"a", "c:/b"}, "c:/b"},
        {{"a", "/b"}, "/b"},
        {{"a", "//b"}, "a/b"},
        {{"c:", "b"}, "c:b"},
        {{"a", "./~b"}, "a/~b"},
        {{"a", "~b"}, "~b"},
        {{"./~b"}, "./~b"},
        {{"a\\b"}, "a/b"},
        {{"a/"}, "a"},
        {{"a//\\b\\\\"}, "a/b"},
        {{"//srv/pub", "x"}, "//srv/pub/x"},
        {{"\\\\srv\\pub\\", "x"}, "//srv/pub/x"},
        {{"c:\\\\a\\\\", "b"}, "c:/a/b"},
        {{"/"}, "/"},
        {{"c:/"}, "c:/"},
        {{"", "a"}, "a"},
        {{"a", ""}, "a"},
        {{"c:/", "..", "x"}, "c:/../x"},
        {{"c:/x", "d:y"}, "d:y"},
        {{}, ""},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const std::string &part : c.parts) {
            shown += "{" + part + "}";
        }
        EXPECT_EQ(Join(c.parts), c.joined) << shown;
    }
    /* What the dynamic string held before is the starting point and stays. */
    EXPECT_EQ(Join({"a", "c:/b"}, "keep"), "keepc:/b");
    // The slash that already ends the initial text is not doubled.
    EXPECT_EQ(Join({"b"}, "keep/"), "keep/b");
}

TEST(PathRules, SplitThenJoinNormalises) {
    // The "./" that splitting adds to "~b" is taken off again by joining, so "a/~b" comes back
    // unchanged. What does change is the form of the separators: backslashes and doubled or
    // trailing ones become single slashes or vanish.
    struct Case {
        const char *path;
        const char *joined;
    } cases[] = {
        {"c:\\a\\b\\", "c:/a/b"}, {"//srv/pub/x", "//srv/pub/x"}, {"a/~b", "a/~b"},
        {"/a\\\\b", "/a/b"},      {"c:a\\b", "c:a/b"},            {"~/x", "~/x"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Join(Split(c.path)), c.joined) << c.path;
    }
}

TEST(PathRules, Extensions) {
    // Only a dot after the last slash, backslash or colon counts, and of several the last one, so
    // "a.tar.gz" gives ".gz". A final dot is an extension of its own, "a." giving ".", which is
    // not the same as having none.
    struct Case {
        const char *name;
        const char *extension; /* nullptr: none */
    } cases[] = {
        {"a.b/c", nullptr}, {"c:.x", ".x"},     {"abc", nullptr},   {"a.tar.gz", ".gz"},
        {"dir\\.x", ".x"},  {"a.b\\c", nullptr}, {"a.b:c", nullptr}, {"a.", "."},
    };
    for (const Case &c : cases) {
        const char *found = KelGetExtension(c.name);
        if (c.extension == nullptr) {
            EXPECT_EQ(found, nullptr) << c.name;
        } else {
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_STREQ(found, c.extension) << c.name;
        }
    }
}

TEST(PathRules, TranslationExpandsHome) {
    ScopedEnv home("HOME", "c:\\home");
    // Only a "~" at the very start is expanded, so "x/~y" stays. Names without one are still
    // normalised: "a\b\" loses its last separator, while "c:\" keeps a slash because it is the
    // root.
    struct Case {
        const char *name;
        const char *translated;
    } cases[] = {
        {"~/x", "c:/home/x"}, {"~", "c:/home"},     {"~\\a\\b\\", "c:/home/a/b"},
        {"a\\b\\", "a/b"},    {"x/~y", "x/~y"},     {"c:\\", "c:/"},
    };
    TestInterp interp;
    for (const Case &c : cases) {
        Kel_DString ds;
        char *result = Kel_TranslateFileName(interp.interp(), c.name, &ds);
        ASSERT_NE(result, nullptr) << c.name;
        // The result is checked before the dynamic string is freed, as the text may live in it.
        EXPECT_STREQ(result, c.translated) << c.name;
        Kel_DStringFree(&ds);
    }
}

TEST(PathRules, HomeIsFoundWhateverTheCaseOfItsName) {
    // Linux keeps HOME and Home apart as two variables, so the first has to go for the lookup to
    // depend on the second.
    ScopedEnv home("HOME", nullptr);
    ScopedEnv other("Home", "/u/me");
    TestInterp interp;
    Kel_DString ds;
    ASSERT_NE(Kel_TranslateFileName(interp.interp(), "~/x", &ds), nullptr);
    EXPECT_STREQ(Kel_DStringValue(&ds), "/u/me/x");
    Kel_DStringFree(&ds);
}

TEST(PathRules, TranslationFailures) {
    TestInterp interp; /* made first: a new interpreter gives the environment a HOME */
    ScopedEnv home("HOME", nullptr);
    struct Case {
        const char *name;
        const char *message;
    } cases[] = {
        {"~/x", "couldn't find HOME environment variable to expand path"},
        {"~", "couldn't find HOME environment variable to expand path"},
        {"~joe", "user \"joe\" doesn't exist"},
        {"~joe/x", "user \"joe\" doesn't exist"},
    };
    for (const Case &c : cases) {
        // Leaves text in the result beforehand, to show that the failure message replaces it and
        // is not appended.
        Kel_AppendResult(interp.interp(), "old", (char *)NULL);
        Kel_DString ds;
        EXPECT_EQ(Kel_TranslateFileName(interp.interp(), c.name, &ds), nullptr) << c.name;
        EXPECT_EQ(interp.result(), c.message) << c.name;
        Kel_DStringFree(&ds);
        Kel_ResetResult(interp.interp());
        /* Without an interpreter the failure is only the NULL result. */
        EXPECT_EQ(Kel_TranslateFileName(nullptr, c.name, &ds), nullptr);
        Kel_DStringFree(&ds);
    }
}

TEST(Environment, LookupIgnoresCaseAndLeavesMissingAlone) {
    // The value contains "=" itself, so the name must end at the first one and the rest must come
    // back whole.
    ScopedEnv a("KelFilesTestVar", "value=with=equals");
    Kel_DString ds;
    ASSERT_NE(KelGetEnv("KELFILESTESTVAR", &ds), nullptr);
    EXPECT_STREQ(Kel_DStringValue(&ds), "value=with=equals");
    Kel_DStringFree(&ds);

    ScopedEnv b("KELFILESTESTNONE", nullptr);
    Kel_DString untouched;
    // The null pointer is a marker: if it is still there after the failed lookup, the string was
    // not touched and needs no freeing.
    untouched.string = nullptr;
    EXPECT_EQ(KelGetEnv("KelFilesTestNone", &untouched), nullptr);
    EXPECT_EQ(untouched.string, nullptr);

    int length = -1;
    int index = KelpFindVariable("kelfilestestvar", &length);
    ASSERT_GE(index, 0);
    // On success the length is that of the name without its value, here 15.
    EXPECT_EQ(length, (int)strlen("KelFilesTestVar"));
    // When nothing is found, the length instead receives the number of entries in the environment,
    // which the loop below counts for comparison.
    EXPECT_EQ(KelpFindVariable("KelFilesTestNone", &length), -1);
    int count = 0;
    while (environ[count] != nullptr) {
        count++;
    }
    EXPECT_EQ(length, count);
}

TEST(PlatformVariables, DescribeTheSystemAndDefaultHome) {
    // HOME is made by putting HOMEDRIVE and HOMEPATH together, and one of them is enough: "E:"
    // without a path stays "E:". Only when both are missing or empty does "c:/" take their place.
    struct Case {
        const char *drive;
        const char *path;
        const char *home;
    } cases[] = {
        {"D:", "\\users\\me", "D:\\users\\me"},
        {nullptr, "\\users\\me", "\\users\\me"},
        {"E:", nullptr, "E:"},
        {nullptr, nullptr, "c:/"},
        {"", "", "c:/"},
    };
    for (const Case &c : cases) {
        // The variables must be in place before the interpreter is made, since making it is what
        // fills in HOME.
        ScopedEnv home("HOME", nullptr);
        ScopedEnv drive("HOMEDRIVE", c.drive);
        ScopedEnv path("HOMEPATH", c.path);
        ScopedEnv user("USERNAME", "someone");
        TestInterp interp;
        EXPECT_STREQ(Kel_GetVar2(interp.interp(), "env", "HOME", KEL_GLOBAL_ONLY), c.home);
        // The default must reach the environment of the process too, not only the env array of the
        // interpreter.
        EXPECT_STREQ(getenv("HOME"), c.home);
        EXPECT_STREQ(Kel_GetVar2(interp.interp(), "kel_platform", "user", KEL_GLOBAL_ONLY),
                     "someone");
    }
    // A HOME that already has a value is left as it is.
    ScopedEnv home("HOME", "/keep/this");
    // Without USERNAME the user element still exists, but is empty.
    ScopedEnv user("USERNAME", nullptr);
    TestInterp interp;
    struct Element {
        const char *name;
        const char *value;
    } elements[] = {{"platform", "os2"}, {"os", "OS/2"}, {"osVersion", "4.5"},
                    {"machine", "intel"}, {"user", ""}};
    for (const Element &e : elements) {
        EXPECT_STREQ(Kel_GetVar2(interp.interp(), "kel_platform", e.name, KEL_GLOBAL_ONLY),
                     e.value)
            << e.name;
    }
    EXPECT_STREQ(getenv("HOME"), "/keep/this");
}
