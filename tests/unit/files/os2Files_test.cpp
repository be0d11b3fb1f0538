/* The OS/2 layer's file names, status and operations: status and access tests, changing and
 * reading the current drive and directory, volumes, attributes, and the file operations with
 * their errno results. */
#include "filesFixture.h"

#include "kelInt.h"
#include "kelTestLiveInterp.h"

#include <emxerrno.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses EXPECT because ASSERT expands to a bare return, which a function that returns a value
// cannot contain. The name is streamed so a failure says which file was queried.
ULONG AttributesOf(const std::string &os2Name) {
    FILESTATUS3 status;
    EXPECT_EQ(DosQueryPathInfo(os2Name.c_str(), FIL_STANDARD, &status, sizeof(status)), NO_ERROR)
        << os2Name;
    return status.attrFile;
}

// Reads the status first so that only attrFile changes and the time stamps are written back as
// they were. The given bits replace the whole set rather than being added, so callers pass
// FILE_DIRECTORY again for a directory. A failed ASSERT leaves only this helper; the calling test
// goes on.
void SetAttributesOf(const std::string &os2Name, ULONG attributes) {
    FILESTATUS3 status;
    ASSERT_EQ(DosQueryPathInfo(os2Name.c_str(), FIL_STANDARD, &status, sizeof(status)), NO_ERROR);
    status.attrFile = attributes;
    ASSERT_EQ(DosSetPathInfo(os2Name.c_str(), FIL_STANDARD, &status, sizeof(status), 0), NO_ERROR);
}

// Reads the directory through Linux, past the OS/2 layer, so names appear in their stored
// spelling. A directory that cannot be opened gives an empty list.
std::vector<std::string> LinuxEntries(const std::string &dir) {
    std::vector<std::string> names;
    DIR *stream = opendir(dir.c_str());
    if (stream == nullptr) {
        return names;
    }
    while (struct dirent *entry = readdir(stream)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(stream);
    // readdir promises no order, so sorting makes the list comparable with a literal one. The
    // order is by byte: "B" comes before "empty".
    std::sort(names.begin(), names.end());
    return names;
}

std::string Cwd(Kel_Interp *interp = nullptr) {
    Kel_DString ds;
    Kel_DStringInit(&ds);
    const char *text = KelpGetCwd(interp, &ds);
    std::string cwd = text != nullptr ? text : "<none>";
    Kel_DStringFree(&ds);
    return cwd;
}

} // namespace

/* ---------------------------------------------------------------- status and access */

TEST_F(FilesTest, StatusOfNamesDrivesAndPrograms) {
    WriteFile(C("Plain.txt"), "abc");
    WriteFile(C("run.CMD"), "");
    WriteFile(C("x.exefoo"), "");
    struct stat buf;
    // The name differs in case from the file on disk, so this also proves that the lookup ignores
    // case.
    ASSERT_EQ(KelpStat(KC("plain.TXT").c_str(), &buf), 0);
    EXPECT_EQ(buf.st_size, 3);
    EXPECT_EQ(buf.st_mode & S_IXUSR, 0u);
    ASSERT_EQ(KelpStat(KC("RUN.cmd").c_str(), &buf), 0);
    // The file is empty, so the execute bit can only come from its name, not from its contents.
    EXPECT_NE(buf.st_mode & S_IXUSR, 0u);
    ASSERT_EQ(KelpStat(KC("x.exefoo").c_str(), &buf), 0);
    EXPECT_NE(buf.st_mode & S_IXUSR, 0u); /* the last dot starts ".exe" */
    // Cleared first so that an ENOENT left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(KelpStat(KC("missing").c_str(), &buf), -1);
    EXPECT_EQ(errno, ENOENT);

    ASSERT_EQ(mkdir(D("sub").c_str(), 0700), 0);
    ASSERT_EQ(DosSetCurrentDir(DN("sub").c_str()), NO_ERROR);
    WriteFile(D("sub/mark"), "m");
    ASSERT_EQ(KelpStat("D:", &buf), 0); /* the drive's current directory */
    struct stat expected;
    // Comparing inodes proves that both names reach the same directory, however each is spelled.
    ASSERT_EQ(stat(D("sub").c_str(), &expected), 0);
    EXPECT_EQ(buf.st_ino, expected.st_ino);
}

TEST_F(FilesTest, AccessFollowsAttributesAndProgramExtensions) {
    WriteFile(C("x.cmd"), "");
    WriteFile(C("x.txt"), "");
    WriteFile(C("ro.txt"), "");
    ASSERT_EQ(mkdir(C("dir").c_str(), 0700), 0);
    SetAttributesOf(CN("ro.txt"), FILE_READONLY);
    // The modes are those of access(): 0 asks for existence, 1 for execute, 2 for write and 4 for
    // read. A directory passes mode 1 without a program extension, while x.txt fails it with
    // EACCES.
    struct Case {
        std::string name;
        int mode;
        int errnoValue; /* 0: passes */
    } cases[] = {
        {KC("x.cmd"), 1, 0},      {KC("X.CMD"), 1, 0},       {KC("x.txt"), 1, EACCES},
        {KC("dir"), 1, 0},        {KC("x.txt"), 4, 0},       {KC("x.txt"), 2, 0},
        {KC("ro.txt"), 2, EACCES}, {KC("ro.txt"), 4, 0},     {KC("missing"), 0, ENOENT},
        {KC("x.txt"), 0, 0},      {KC("none/x"), 0, ENOENT},
    };
    for (const Case &c : cases) {
        errno = 0;
        int result = KelpAccess(c.name.c_str(), c.mode);
        // An expected errno of 0 means the call must return 0, any other value that it must return
        // -1. For example, ro.txt with mode 2 expects -1 and EACCES.
        EXPECT_EQ(result, c.errnoValue == 0 ? 0 : -1) << c.name << " mode " << c.mode;
        if (c.errnoValue != 0) {
            EXPECT_EQ(errno, c.errnoValue) << c.name << " mode " << c.mode;
        }
    }
}

/* ---------------------------------------------------------------- current directories */

TEST_F(FilesTest, ChangingDriveAndDirectory) {
    ASSERT_EQ(mkdir(C("dir").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(C("dir/Sub").c_str(), 0700), 0);
    ASSERT_EQ(KelpChdir(KC("dir/sub").c_str()), 0);
    // The change asked for "dir/sub", but the directory was created as "Sub": the reported path
    // carries the stored spelling.
    EXPECT_EQ(Cwd(), KC("dir/Sub"));
    ASSERT_EQ(KelpChdir("D:"), 0); /* only the default drive changes */
    EXPECT_EQ(Cwd(), "D:/");
    ASSERT_EQ(KelpChdir("c:"), 0);
    // Each drive keeps its own current directory, so returning to C: finds the one set before the
    // switch to D:.
    EXPECT_EQ(Cwd(), KC("dir/Sub"));
    ASSERT_EQ(KelpChdir("d:\\"), 0);
    // substr(3) drops the drive letter, colon and separator, leaving a name relative to the root
    // of D: that the line before has just selected.
    ASSERT_EQ(KelpChdir(dName.substr(3).c_str()), 0);
    EXPECT_EQ(Cwd(), "D:/" + dName.substr(3));
    // A slash without a drive means the root of the current drive, here D:.
    ASSERT_EQ(KelpChdir("/"), 0);
    EXPECT_EQ(Cwd(), "D:/");

    errno = 0;
    EXPECT_EQ(KelpChdir("1:/x"), -1);
    EXPECT_EQ(errno, ENOENT); /* the error of an invalid drive */
    EXPECT_EQ(KelpChdir("q:/"), -1);
    EXPECT_EQ(KelpChdir(KC("missing").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    // None of the failed changes may have moved the drive or the directory.
    EXPECT_EQ(Cwd(), "D:/");
    LiveInterp interp;
    EXPECT_EQ(Cwd(interp), "D:/");
}

TEST_F(FilesTest, VolumesListMappedDrivesWithAndWithoutMedium) {
    LiveInterp interp;
    ASSERT_EQ(KelpListVolumes(interp), 0);
    // The list is compared as one string, so its order, lower case and trailing slashes are all
    // fixed here. Mapping another drive in the fixture means changing this line.
    EXPECT_EQ(interp.Result(), "c:/ d:/ m:/");
}

/* ---------------------------------------------------------------- attributes */

TEST_F(FilesTest, AttributeProceduresByRow) {
    WriteFile(C("f"), "");
    LiveInterp interp;
    // Pins the order of the option table, because the loop below uses one row number for the
    // names' procedures and for bits. A null entry ends the table.
    ASSERT_STREQ(kelpFileAttrStrings[0], "-archive");
    ASSERT_STREQ(kelpFileAttrStrings[1], "-hidden");
    ASSERT_STREQ(kelpFileAttrStrings[2], "-readonly");
    ASSERT_STREQ(kelpFileAttrStrings[3], "-system");
    ASSERT_EQ(kelpFileAttrStrings[4], nullptr);
    // Must stay in the order of the option names above: row 2 is "-readonly" and so FILE_READONLY.
    const ULONG bits[] = {FILE_ARCHIVED, FILE_HIDDEN, FILE_READONLY, FILE_SYSTEM};
    for (int row = 0; row < 4; row++) {
        // Each row is switched on, off and on again, the last time with a word instead of a digit.
        // The attribute therefore stays set for later rows: after row 2 the file is read-only, and
        // row 3 must still be able to change it.
        for (const char *value : {"1", "0", "yes"}) {
            Kel_Obj *valuePtr = Kel_NewStringObj(value, -1);
            // Holds a reference across the call so that the object lives until the matching
            // decrement.
            Kel_IncrRefCount(valuePtr);
            ASSERT_EQ(kelpFileAttrProcs[row].setProc(interp, row, KC("f").c_str(), valuePtr),
                      KEL_OK);
            Kel_DecrRefCount(valuePtr);
            // Only "0" starts with that digit, so "1" and "yes" both count as on.
            bool on = value[0] != '0';
            EXPECT_EQ((AttributesOf(CN("f")) & bits[row]) != 0, on) << row << value;
            Kel_Obj *gotPtr = nullptr;
            ASSERT_EQ(kelpFileAttrProcs[row].getProc(interp, row, KC("F").c_str(), &gotPtr),
                      KEL_OK);
            // Takes a reference to the object handed back, so that the decrement after the check
            // releases it.
            Kel_IncrRefCount(gotPtr);
            int got = -1;
            ASSERT_EQ(Kel_GetBooleanFromObj(nullptr, gotPtr, &got), KEL_OK);
            EXPECT_EQ(got, on ? 1 : 0);
            Kel_DecrRefCount(gotPtr);
        }
    }
    Kel_Obj *gotPtr = nullptr;
    EXPECT_EQ(kelpFileAttrProcs[1].getProc(interp, 1, KC("missing").c_str(), &gotPtr), KEL_ERROR);
    EXPECT_EQ(interp.Result(),
              "could not read \"" + KC("missing") + "\": no such file or directory");
    // The error code is a three-element list: the class POSIX, the errno symbol and the message
    // text.
    EXPECT_EQ(VarText(interp, "errorCode", nullptr, KEL_GLOBAL_ONLY),
              "POSIX ENOENT {no such file or directory}");
    // Clears the message of the failed read, so the next comparison sees only what the failed set
    // leaves.
    Kel_ResetResult(interp);
    Kel_Obj *bad = Kel_NewStringObj("maybe", -1);
    Kel_IncrRefCount(bad);
    EXPECT_EQ(kelpFileAttrProcs[1].setProc(interp, 1, KC("f").c_str(), bad), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "expected boolean value but got \"maybe\"");
    Kel_DecrRefCount(bad);
}

/* ---------------------------------------------------------------- renaming */

TEST_F(FilesTest, RenameResultsAndErrnoValues) {
    WriteFile(C("a"), "A");
    WriteFile(C("b"), "B");
    WriteFile(C("file"), "F");
    ASSERT_EQ(mkdir(C("dir").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(C("dir/sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(C("empty").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(C("full").c_str(), 0700), 0);
    WriteFile(C("full/x"), "x");
    // The cases share one tree and run in order, so the two that succeed come last. Were "a"
    // renamed onto "B" earlier, the case across drives would find no source and give ENOENT
    // instead of EXDEV. "DIR/sub" shows that the check for a move into itself ignores case.
    struct Case {
        const char *what;
        std::string source;
        std::string target;
        int errnoValue; /* 0: succeeds */
    } cases[] = {
        {"into itself", KC("dir"), KC("dir/sub/dir"), EINVAL},
        {"into itself, relative names", KC("dir"), KC("DIR/sub"), EINVAL},
        {"a drive root", "D:/", KD("x"), EINVAL},
        {"across drives", KC("a"), KD("a"), EXDEV},
        {"directory onto a file", KC("empty"), KC("file"), ENOTDIR},
        {"file onto a directory", KC("file"), KC("empty"), EISDIR},
        {"onto a full directory", KC("empty"), KC("full"), EACCES},
        {"missing source", KC("missing"), KC("x"), ENOENT},
        {"name too long", KC(std::string(260, 'n')), KC("x"), EMX_ENAMETOOLONG},
        {"file onto a file", KC("a"), KC("B"), 0},
        {"directory onto an empty one", KC("dir"), KC("empty"), 0},
    };
    for (const Case &c : cases) {
        errno = 0;
        int result = KelpRenameFile(c.source.c_str(), c.target.c_str());
        // Failure is reported as 1 here, unlike the -1 of KelpStat, KelpAccess and KelpChdir.
        EXPECT_EQ(result, c.errnoValue == 0 ? 0 : 1) << c.what;
        if (c.errnoValue != 0) {
            EXPECT_EQ(errno, c.errnoValue) << c.what;
        }
    }
    EXPECT_EQ(ReadFile(C("B")), "A"); /* the replacing name keeps the spelling given */
    EXPECT_FALSE(LinuxExists(C("a")));
    // "sub" came along with "dir", so the directory itself took the place of the empty one.
    EXPECT_TRUE(LinuxExists(C("empty/sub")));
    EXPECT_FALSE(LinuxExists(C("dir")));
    // Listing the whole directory also catches a temporary name left behind by a replacement.
    EXPECT_EQ(LinuxEntries(cDir), (std::vector<std::string>{"B", "empty", "file", "full"}));
}

TEST_F(FilesTest, RenameOntoAReadOnlyFileLeavesNoTemporaryName) {
    WriteFile(C("new"), "new");
    WriteFile(C("old"), "old");
    SetAttributesOf(CN("old"), FILE_READONLY | FILE_HIDDEN);
    ASSERT_EQ(KelpRenameFile(KC("new").c_str(), KC("old").c_str()), 0);
    EXPECT_EQ(ReadFile(C("old")), "new");
    // The exact list matters: a leftover temporary file would appear as a second entry.
    EXPECT_EQ(LinuxEntries(cDir), (std::vector<std::string>{"old"}));
}

TEST_F(FilesTest, RenameNeverDeletesFilesThatHoldTemporaryNames) {
    /* Every temporary name but one is taken: the replacement finds the free one and every
     * other file stays as it was; with all taken it fails and deletes nothing. */
    ASSERT_EQ(mkdir(C("crowd").c_str(), 0700), 0);
    WriteFile(C("crowd/src"), "source");
    WriteFile(C("crowd/dst"), "target");
    // Four hex digits give 0x10000 names, kelr0000.TMP to kelrffff.TMP. Each has 12 characters,
    // which with the final null fit the 16-byte buffer.
    for (unsigned n = 0; n < 0x10000; n++) {
        char name[16];
        snprintf(name, sizeof(name), "kelr%04x.TMP", n);
        WriteFile(C("crowd/") + name, "");
    }
    errno = 0;
    EXPECT_EQ(KelpRenameFile(KC("crowd/src").c_str(), KC("crowd/dst").c_str()), 1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile(C("crowd/src")), "source");
    EXPECT_EQ(ReadFile(C("crowd/dst")), "target");
    // All 0x10000 temporary names plus src and dst are still there.
    EXPECT_EQ(LinuxEntries(C("crowd")).size(), 0x10002u);

    // Frees exactly one name in the middle of the range, so the replacement has to find it among
    // the taken ones.
    ASSERT_EQ(unlink(C("crowd/kelr1234.TMP").c_str()), 0);
    ASSERT_EQ(KelpRenameFile(KC("crowd/src").c_str(), KC("crowd/dst").c_str()), 0);
    EXPECT_EQ(ReadFile(C("crowd/dst")), "source");
    EXPECT_FALSE(LinuxExists(C("crowd/src")));
    EXPECT_FALSE(LinuxExists(C("crowd/kelr1234.TMP")));
    // The 0xFFFF files that were never touched, plus dst; src is gone and the freed name is not
    // left occupied.
    EXPECT_EQ(LinuxEntries(C("crowd")).size(), 0xFFFFu + 1);
}

/* ---------------------------------------------------------------- copying, deleting, dirs */

TEST_F(FilesTest, CopyAndDeleteReadOnlyFiles) {
    WriteFile(C("src"), "fresh");
    WriteFile(C("dst"), "stale");
    SetAttributesOf(CN("dst"), FILE_READONLY);
    // A read-only target does not stop the copy.
    ASSERT_EQ(KelpCopyFile(KC("src").c_str(), KC("dst").c_str()), 0);
    EXPECT_EQ(ReadFile(C("dst")), "fresh");
    ASSERT_EQ(mkdir(C("dir").c_str(), 0700), 0);
    errno = 0;
    EXPECT_EQ(KelpCopyFile(KC("dir").c_str(), KC("x").c_str()), 1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(KelpCopyFile(KC("src").c_str(), KC("dir").c_str()), 1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(KelpCopyFile(KC("missing").c_str(), KC("x").c_str()), 1);
    EXPECT_EQ(errno, ENOENT);

    // Set again because the copy above may have changed the attributes of dst, and the deletion
    // must meet a read-only file.
    SetAttributesOf(CN("dst"), FILE_READONLY);
    ASSERT_EQ(KelpDeleteFile(KC("dst").c_str()), 0);
    EXPECT_FALSE(LinuxExists(C("dst")));
    EXPECT_EQ(KelpDeleteFile(KC("dir").c_str()), 1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(KelpDeleteFile(KC("dst").c_str()), 1);
    EXPECT_EQ(errno, ENOENT);

    EXPECT_EQ(KelpCreateDirectory(KC("dir").c_str()), 1);
    EXPECT_EQ(errno, EEXIST);
    // Only the last level is created: with "none" missing, the call fails instead of making the
    // parent.
    EXPECT_EQ(KelpCreateDirectory(KC("none/x").c_str()), 1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(KelpCreateDirectory(KC("new").c_str()), 0);
    EXPECT_TRUE(LinuxExists(C("new")));
}

TEST_F(FilesTest, RemovingDirectories) {
    ASSERT_EQ(mkdir(C("tree").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(C("tree/inner").c_str(), 0700), 0);
    WriteFile(C("tree/inner/ro"), "r");
    WriteFile(C("tree/hidden"), "h");
    WriteFile(C("file"), "f");
    // Builds the obstacles for the recursive removal: a read-only file inside a read-only
    // directory, and a hidden system file beside it.
    SetAttributesOf(CN("tree\\inner\\ro"), FILE_READONLY);
    SetAttributesOf(CN("tree\\hidden"), FILE_HIDDEN | FILE_SYSTEM);
    SetAttributesOf(CN("tree\\inner"), FILE_DIRECTORY | FILE_READONLY);

    Kel_DString error;
    Kel_DStringInit(&error);
    errno = 0;
    // With 0 as second argument a directory that has entries is refused with EEXIST, and the
    // DString receives the path that failed.
    EXPECT_EQ(KelpRemoveDirectory(KC("tree").c_str(), 0, &error), 1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(std::string(Kel_DStringValue(&error)), KC("tree"));
    EXPECT_EQ(KelpRemoveDirectory(KC("file").c_str(), 1, &error), 1);
    EXPECT_EQ(errno, ENOTDIR);
    // The DString is optional: a caller that does not want the failing path passes null.
    EXPECT_EQ(KelpRemoveDirectory(KC("missing").c_str(), 1, nullptr), 1);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(KelpRemoveDirectory(KC("tree").c_str(), 1, &error), 0);
    EXPECT_FALSE(LinuxExists(C("tree")));
    ASSERT_EQ(mkdir(C("ro").c_str(), 0700), 0);
    SetAttributesOf(CN("ro"), FILE_DIRECTORY | FILE_READONLY);
    // An empty directory is removed without the recursive flag even when it is read-only.
    EXPECT_EQ(KelpRemoveDirectory(KC("ro").c_str(), 0, &error), 0);
    Kel_DStringFree(&error);
}

TEST_F(FilesTest, CopyingATreeKeepsAttributesAndTimes) {
    ASSERT_EQ(mkdir(C("tree").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(C("tree/inner").c_str(), 0700), 0);
    WriteFile(C("tree/inner/data"), "payload");
    WriteFile(C("tree/hidden"), "h");
    SetAttributesOf(CN("tree\\hidden"), FILE_HIDDEN);
    SetAttributesOf(CN("tree\\inner"), FILE_DIRECTORY | FILE_READONLY | FILE_SYSTEM);
    // The first entry leaves the access time alone, the second sets the modification time. A date
    // far in the past cannot be matched by a copy stamped with the current day. This comes last
    // because creating entries in "inner" would update its time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {946684800, 0}}; /* 2000-01-01 */
    ASSERT_EQ(utimensat(AT_FDCWD, C("tree/inner").c_str(), times, 0), 0);

    Kel_DString error;
    Kel_DStringInit(&error);
    ASSERT_EQ(KelpCopyDirectory(KC("tree").c_str(), KD("copy").c_str(), &error), 0);
    EXPECT_EQ(ReadFile(D("copy/inner/data")), "payload");
    EXPECT_EQ(ReadFile(D("copy/hidden")), "h");
    // Masked to the one bit, since the file may carry others such as the archive bit; the
    // directory below is compared as a whole.
    EXPECT_EQ(AttributesOf(DN("copy\\hidden")) & FILE_HIDDEN, static_cast<ULONG>(FILE_HIDDEN));
    EXPECT_EQ(AttributesOf(DN("copy\\inner")),
              static_cast<ULONG>(FILE_DIRECTORY | FILE_READONLY | FILE_SYSTEM));
    FILESTATUS3 original, copied;
    ASSERT_EQ(DosQueryPathInfo(CN("tree\\inner").c_str(), FIL_STANDARD, &original,
                               sizeof(original)),
              NO_ERROR);
    ASSERT_EQ(DosQueryPathInfo(DN("copy\\inner").c_str(), FIL_STANDARD, &copied, sizeof(copied)),
              NO_ERROR);
    // FDATE is a structure without operator==, hence memcmp. Only the date is compared, not the
    // time of day.
    EXPECT_EQ(memcmp(&original.fdateLastWrite, &copied.fdateLastWrite, sizeof(FDATE)), 0);

    /* A target that exists already names itself as the failing path. */
    EXPECT_EQ(KelpCopyDirectory(KC("tree").c_str(), KD("copy").c_str(), &error), 1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(std::string(Kel_DStringValue(&error)), KD("copy"));
    EXPECT_EQ(KelpCopyDirectory(KC("missing").c_str(), KD("x").c_str(), &error), 1);
    EXPECT_EQ(errno, ENOENT);
    // When the source is at fault its own name is reported, not the target's.
    EXPECT_EQ(std::string(Kel_DStringValue(&error)), KC("missing"));
    Kel_DStringFree(&error);
}
