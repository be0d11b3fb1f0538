// Tests of the library path that the encoding files are found on: the directories around
// the executable and the library, KEL_LIBRARY and the default encoding directory, and
// Kel_FindExecutable.
#include "encodingTestSupport.h"
#include "kelOS2Int.h"

#include <dlfcn.h>
#include <os2module.h>

namespace {

/* The install directory beside the interpreter library's own directory, as a C: path. */
std::string LibraryModuleEntry() {
    // The address of any function inside the library is enough for dladdr to report the file it
    // was loaded from.
    Dl_info info;
    EXPECT_NE(dladdr(reinterpret_cast<void *>(&Kel_FindExecutable), &info), 0);
    std::string path = info.dli_fname;
    // The first cut drops the file name and the second its directory, so /k/lib/libx.so becomes /k
    // and the entry is C:/k/lib/kel8.3.
    path = path.substr(0, path.rfind('/'));
    path = path.substr(0, path.rfind('/'));
    return "C:" + path + "/lib/kel8.3";
}

// The elements are copied into strings, so a result stays valid after the next
// KelpInitLibraryPath. A null path or one that is not a list gives an empty vector.
std::vector<std::string> PathElements() {
    std::vector<std::string> dirs;
    Kel_Obj *pathPtr = KelGetLibraryPath();
    int objc;
    Kel_Obj **objv;
    if (pathPtr != nullptr && Kel_ListObjGetElements(nullptr, pathPtr, &objc, &objv) == KEL_OK) {
        for (int i = 0; i < objc; i++) {
            dirs.push_back(Kel_GetString(objv[i]));
        }
    }
    return dirs;
}

// Runs each test without KEL_LIBRARY, since a value from the caller's environment would add
// entries in front of the expected ones, and puts the old value back afterwards.
class LibraryPath : public EncodingTest {
  protected:
    void SetUp() override {
        EncodingTest::SetUp();
        const char *old = getenv("KEL_LIBRARY");
        // The flag tells an unset variable from one set to nothing. The value is copied because
        // unsetenv may invalidate the pointer from getenv.
        hadLibrary_ = old != nullptr;
        oldLibrary_ = old != nullptr ? old : "";
        unsetenv("KEL_LIBRARY");
    }
    void TearDown() override {
        if (hadLibrary_) {
            setenv("KEL_LIBRARY", oldLibrary_.c_str(), 1);
        } else {
            unsetenv("KEL_LIBRARY");
        }
        // The default encoding directory outlasts the test body, and a leftover one would lead the
        // next path that is built.
        Kel_SetDefaultEncodingDir(nullptr);
    }

  private:
    bool hadLibrary_ = false;
    std::string oldLibrary_;
};

TEST_F(LibraryPath, DirectoriesAroundTheExecutable) {
    struct Case {
        const char *executable;
        std::vector<std::string> expected;
    };
    // Entries are built from the directories above the executable's own. For C:/a/b/bin these are
    // C:/a/b and C:/a: first lib/kel8.3 under both, then library under both, then kel8.3/library
    // beside them. C:/bin has just C: above it, and an executable in the root adds nothing.
    const Case cases[] = {
        {"C:/a/b/bin/kelsh83.exe",
         {"C:/a/b/lib/kel8.3", "C:/a/lib/kel8.3", "C:/a/b/library", "C:/a/library",
          "C:/a/../kel8.3/library", "C:/../kel8.3/library"}},
        {"C:/bin/kelsh83.exe", {"C:/lib/kel8.3", "C:/library"}},
        {"C:/kelsh83.exe", {}},
    };
    for (const Case &c : cases) {
        KelpInitLibraryPath(c.executable);
        // The entry of the library module does not depend on the executable, so it leads each
        // expected list and is what remains for a null name.
        std::vector<std::string> expected = {LibraryModuleEntry()};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(PathElements(), expected) << c.executable;
    }
    KelpInitLibraryPath(nullptr);
    EXPECT_EQ(PathElements(), std::vector<std::string>{LibraryModuleEntry()});
}

TEST_F(LibraryPath, EncodingDirectoryAndKelLibraryComeFirst) {
    Kel_SetDefaultEncodingDir("/opt/enc");
    setenv("KEL_LIBRARY", "/usr/share/lib", 1);
    KelpInitLibraryPath("C:/x/bin/kelsh83");
    // The default encoding directory leads, then KEL_LIBRARY as given, then the same path with its
    // last part replaced: /usr/share/lib yields /usr/share/kel8.3. The module and executable
    // entries follow.
    std::vector<std::string> expected = {"/opt/enc",        "/usr/share/lib", "/usr/share/kel8.3",
                                         LibraryModuleEntry(),
                                         "C:/x/lib/kel8.3", "C:/lib/kel8.3",  "C:/x/library",
                                         "C:/library",      "C:/../kel8.3/library"};
    EXPECT_EQ(PathElements(), expected);

    /* A KEL_LIBRARY that already ends in kel8.3 (in any case) is not repeated. */
    Kel_SetDefaultEncodingDir("");
    setenv("KEL_LIBRARY", "/usr/share/KEL8.3", 1);
    KelpInitLibraryPath(nullptr);
    EXPECT_EQ(PathElements(), (std::vector<std::string>{"/usr/share/KEL8.3", LibraryModuleEntry()}));
    setenv("KEL_LIBRARY", "", 1);
    KelpInitLibraryPath(nullptr);
    EXPECT_EQ(PathElements(), std::vector<std::string>{LibraryModuleEntry()});
}

TEST(ModuleName, TheProgramsModuleIsTheRunningExecutable) {
    PTIB tib;
    PPIB pib;
    ASSERT_EQ(DosGetInfoBlocks(&tib, &pib), (APIRET)NO_ERROR);
    EXPECT_EQ(pib->pib_hmte, HOST_PROGRAM_MODULE);
    char name[512];
    ASSERT_EQ(DosQueryModuleName(pib->pib_hmte, sizeof(name), name), (APIRET)NO_ERROR);
    std::string text = name;
    // Position 0 is the drive letter, which is left open. The host reports names with backslashes,
    // unlike the slashes of the library path.
    EXPECT_EQ(text.substr(1, 2), ":\\");
    EXPECT_NE(text.find("\\test_encoding"), std::string::npos) << text;
    // Four bytes cannot hold a name that contains \test_encoding, so the call must refuse instead
    // of cutting it short.
    EXPECT_EQ(DosQueryModuleName(pib->pib_hmte, 4, name), (APIRET)ERROR_BAD_LENGTH);
    EXPECT_EQ(DosQueryModuleName((HMODULE)999, sizeof(name), name), (APIRET)ERROR_INVALID_HANDLE);
}

TEST_F(LibraryPath, FindExecutableRecordsTheNameAndFindsTheEncodingsBesideTheBuild) {
    // Kel_FindExecutable also sets the system encoding, so the old name is copied now for the
    // restore at the end.
    std::string before = Kel_GetEncodingName(nullptr);
    const char *oldLocale = getenv("LC_ALL");
    std::string savedLocale = oldLocale != nullptr ? oldLocale : "";
    // This locale with no OS2_CODEPAGE fixes the process code page, which makes the utf-8 expected
    // below independent of the machine.
    setenv("LC_ALL", "C.UTF-8", 1);
    const char *oldSetting = getenv("OS2_CODEPAGE");
    std::string savedSetting = oldSetting != nullptr ? oldSetting : "";
    unsetenv("OS2_CODEPAGE");

    Kel_FindExecutable("test_encoding");
    ASSERT_NE(kelExecutableName, nullptr);
    std::string exe = kelExecutableName;
    EXPECT_EQ(exe.find('\\'), std::string::npos);
    EXPECT_NE(exe.find("/bin/test_encoding"), std::string::npos) << exe;
    EXPECT_STREQ(Kel_GetEncodingName(nullptr), "utf-8");

    /* The build tree runs in place: the source tree's library is on the path. */
    std::vector<std::string> dirs = PathElements();
    bool found = false;
    for (const std::string &dir : dirs) {
        // The length test must come first: for a shorter string, size() - 8 would wrap around and
        // compare would throw.
        found = found || (dir.size() >= 8 && dir.compare(dir.size() - 8, 8, "/library") == 0);
    }
    EXPECT_TRUE(found);
    // Loading a table proves that the path leads to real encoding files, not just to a directory
    // of the right name.
    Kel_Encoding cp850 = Kel_GetEncoding(nullptr, "cp850");
    EXPECT_NE(cp850, nullptr);
    Kel_FreeEncoding(cp850);

    if (oldLocale != nullptr) {
        setenv("LC_ALL", savedLocale.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
    // No else branch is needed, because the variable was already removed above.
    if (oldSetting != nullptr) {
        setenv("OS2_CODEPAGE", savedSetting.c_str(), 1);
    }
    ASSERT_EQ(Kel_SetSystemEncoding(nullptr, before.c_str()), KEL_OK);
}

} // namespace
