/* The host's file-system calls over Linux: drive and case mapping, moving, copying, deleting,
 * directories, attributes and times, directory searches, current directories and volumes. */
#include "filesFixture.h"

#include <emxerrno.h>
#include <emxstat.h>
#include <os2sysinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Drives the host's Dos calls and the runtime's status calls against real files. Tests mostly set
// the scene with plain Linux calls through C() and D(), act through OS/2 names from CN() and DN(),
// and then look at the result from one side or the other, so both the returned code and the effect
// on disk are checked. The helpers here wrap the path-information and search calls and turn
// failures into values that show up in a comparison. Tests derived from the fixture start with
// empty work directories and may change current directories freely.
APIRET QueryStatus(const std::string &name, FILESTATUS3 &status) {
    memset(&status, 0, sizeof(status));
    return DosQueryPathInfo(name.c_str(), FIL_STANDARD, &status, sizeof(status));
}

// Returns the full name with existing components in their stored spelling. A failure gives
// "<error>", which equals no expected name, so the comparison itself reports it.
std::string FullName(const std::string &name) {
    char buffer[CCHMAXPATH * 2];
    if (DosQueryPathInfo(name.c_str(), FIL_QUERYFULLNAME, buffer, sizeof(buffer)) != NO_ERROR) {
        return "<error>";
    }
    return buffer;
}

ULONG Attributes(const std::string &name) {
    FILESTATUS3 status;
    // A failed query is recorded but does not stop the test; the status was zeroed beforehand, so
    // the function then returns 0 unless the call wrote something.
    EXPECT_EQ(QueryStatus(name, status), NO_ERROR) << name;
    return status.attrFile;
}

// Reads the whole status and writes it back with new attributes, since the same record also
// carries the file's times. If the name cannot be queried, that code is returned and nothing is
// written.
APIRET SetAttributes(const std::string &name, ULONG attributes) {
    FILESTATUS3 status;
    APIRET rc = QueryStatus(name, status);
    if (rc != NO_ERROR) {
        return rc;
    }
    status.attrFile = attributes;
    return DosSetPathInfo(name.c_str(), FIL_STANDARD, &status, sizeof(status), 0);
}

/* Every name a search finds, one entry per call. */
std::vector<std::string> FindAll(const std::string &spec, ULONG mask) {
    std::vector<std::string> names;
    // HDIR_CREATE asks for a new search handle, which the call stores here for DosFindNext and
    // DosFindClose.
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 found;
    ULONG count = 1;
    APIRET rc = DosFindFirst(spec.c_str(), &handle, mask, &found, sizeof(found), &count,
                             FIL_STANDARD);
    if (rc != NO_ERROR) {
        // A search that fails to start becomes a single entry such as "<rc 18>", so expected
        // failures can stand in the same tables as expected names. There is no handle to close in
        // this case.
        names.push_back("<rc " + std::to_string(rc) + ">");
        return names;
    }
    while (rc == NO_ERROR) {
        names.push_back(found.achName);
        // The count is both input and output, so the request for one entry is renewed before each
        // call.
        count = 1;
        rc = DosFindNext(handle, &found, sizeof(found), &count);
    }
    // The loop ends on any error; this check makes sure that it was the normal end of the list and
    // not some other failure.
    EXPECT_EQ(rc, static_cast<APIRET>(ERROR_NO_MORE_FILES));
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    return names;
}

using Names = std::vector<std::string>;

} // namespace

/* ---------------------------------------------------------------- names */

TEST_F(FilesTest, NamesMatchExactlyFirstThenWithoutCase) {
    WriteFile(C("ReadMe.TXT"), "x");
    ASSERT_EQ(mkdir(C("Sub").c_str(), 0700), 0);
    WriteFile(C("Sub/Inner.c"), "y");

    // Existing components are replaced by their stored spelling, and "." and ".." are resolved on
    // the way. A last component that does not exist is accepted and kept as given, so
    // "sub\NewName" becomes "Sub\NewName".
    struct Case {
        std::string name;
        std::string full;
    } cases[] = {
        {CN("ReadMe.TXT"), CN("ReadMe.TXT")},
        {CN("readme.txt"), CN("ReadMe.TXT")},
        {cName + "/README.txt", CN("ReadMe.TXT")},
        {CN("SUB\\inner.C"), CN("Sub\\Inner.c")},
        {cName + "/sub/./../Sub\\INNER.c", CN("Sub\\Inner.c")},
        {CN("sub\\NewName"), CN("Sub\\NewName")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FullName(c.name), c.full) << c.name;
    }
    FILESTATUS3 status;
    EXPECT_EQ(QueryStatus(CN("readme.txt"), status), NO_ERROR);
    EXPECT_EQ(status.cbFile, 1u);
    EXPECT_EQ(QueryStatus(CN("sub\\inner.c"), status), NO_ERROR);
}

TEST_F(FilesTest, ExactSpellingWinsOverOthersThatDifferInCase) {
    // Linux keeps both files side by side, so an OS/2 name may fit more than one entry. In byte
    // order "ABC" (41 42 43) comes before "abc" (61 62 63), which decides the case of "Abc".
    WriteFile(C("abc"), "lower");
    WriteFile(C("ABC"), "upper");
    EXPECT_EQ(FullName(CN("ABC")), CN("ABC"));
    EXPECT_EQ(FullName(CN("abc")), CN("abc"));
    EXPECT_EQ(FullName(CN("Abc")), CN("ABC")); /* the lowest in byte order */
}

TEST_F(FilesTest, BadNamesGiveTheirCodes) {
    WriteFile(C("file"), "x");
    FILESTATUS3 status;
    // The code depends on where the name fails. A missing last component is "file not found",
    // while a missing parent, or a file used as a directory, is "path not found". Drive Q: is not
    // mapped at all, whereas M: is mapped to a directory that does not exist and so counts as not
    // ready. The 300-character name alone exceeds the path limit of 260.
    struct Case {
        std::string name;
        APIRET rc;
    } cases[] = {
        {CN("missing"), ERROR_FILE_NOT_FOUND},
        {CN("missing\\x"), ERROR_PATH_NOT_FOUND},
        {CN("file\\x"), ERROR_PATH_NOT_FOUND},
        {"Q:\\x", ERROR_INVALID_DRIVE},
        {"1:\\x", ERROR_INVALID_DRIVE},
        {"M:\\x", ERROR_NOT_READY},
        {"\\\\host\\share\\x", ERROR_BAD_NETPATH},
        {"", ERROR_FILE_NOT_FOUND},
        {CN(std::string(300, 'n')), ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QueryStatus(c.name, status), c.rc) << c.name;
    }
    EXPECT_EQ(DosQueryPathInfo(CN("file").c_str(), 99, &status, sizeof(status)),
              static_cast<APIRET>(ERROR_INVALID_LEVEL));
    // Four bytes cannot hold a FILESTATUS3, so the call must refuse instead of writing part of it.
    EXPECT_EQ(DosQueryPathInfo(CN("file").c_str(), FIL_STANDARD, &status, 4),
              static_cast<APIRET>(ERROR_BUFFER_OVERFLOW));
}

TEST_F(FilesTest, NewNamesKeepTheSpellingGiven) {
    ASSERT_EQ(mkdir(C("Dir").c_str(), 0700), 0);
    // The parent is found as "Dir" although it is given as "dir"; only the new last component
    // takes the caller's spelling.
    ASSERT_EQ(DosCreateDir(CN("dir\\NewDir").c_str(), nullptr), NO_ERROR);
    EXPECT_TRUE(LinuxExists(C("Dir/NewDir")));
    // The source here is a directory, which DosCopy refuses.
    ASSERT_EQ(DosCopy(CN("dir\\newdir").c_str(), CN("x").c_str(), 0),
              static_cast<APIRET>(ERROR_ACCESS_DENIED));
    WriteFile(C("src"), "data");
    ASSERT_EQ(DosCopy(CN("SRC").c_str(), CN("DIR\\newdir\\CopY.Txt").c_str(), 0), NO_ERROR);
    EXPECT_EQ(ReadFile(C("Dir/NewDir/CopY.Txt")), "data");
}

/* ---------------------------------------------------------------- moving */

TEST_F(FilesTest, MoveRenamesAndNeverReplaces) {
    WriteFile(C("a"), "A");
    WriteFile(C("b"), "B");
    // Linux rename would silently replace the target, so the host has to refuse by itself. The
    // different contents prove that neither file was touched.
    EXPECT_EQ(DosMove(CN("a").c_str(), CN("b").c_str()), static_cast<APIRET>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadFile(C("a")), "A");
    EXPECT_EQ(ReadFile(C("b")), "B");
    EXPECT_EQ(DosMove(CN("A").c_str(), CN("c").c_str()), NO_ERROR);
    EXPECT_FALSE(LinuxExists(C("a")));
    EXPECT_EQ(ReadFile(C("c")), "A");
    EXPECT_EQ(DosMove(CN("missing").c_str(), CN("d").c_str()),
              static_cast<APIRET>(ERROR_FILE_NOT_FOUND));
    // A missing target directory gives "path not found", in contrast to the missing source above,
    // which gives "file not found".
    EXPECT_EQ(DosMove(CN("c").c_str(), CN("nodir\\d").c_str()),
              static_cast<APIRET>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FilesTest, MoveChangesOnlyTheCase) {
    WriteFile(C("mixed.txt"), "m");
    // Without regard to case the target name already exists, but it is the source itself. The host
    // must recognise this and not answer ERROR_FILE_EXISTS.
    EXPECT_EQ(DosMove(CN("mixed.txt").c_str(), CN("Mixed.TXT").c_str()), NO_ERROR);
    EXPECT_TRUE(LinuxExists(C("Mixed.TXT")));
    EXPECT_FALSE(LinuxExists(C("mixed.txt")));
    // Here the target equals the stored spelling, so nothing changes, yet the move succeeds and
    // the content survives.
    EXPECT_EQ(DosMove(CN("MIXED.txt").c_str(), CN("Mixed.TXT").c_str()), NO_ERROR);
    EXPECT_EQ(ReadFile(C("Mixed.TXT")), "m");
}

TEST_F(FilesTest, MoveStaysOnItsDriveAndOutOfItself) {
    WriteFile(C("f"), "f");
    ASSERT_EQ(mkdir(C("dir").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(C("dir/sub").c_str(), 0700), 0);
    // Both drives lie in the same temporary tree, so the refusal has to follow from the drive
    // letters and not from a failing Linux rename.
    EXPECT_EQ(DosMove(CN("f").c_str(), DN("f").c_str()),
              static_cast<APIRET>(ERROR_NOT_SAME_DEVICE));
    // A directory cannot move below itself; that would cut it off from the tree.
    EXPECT_EQ(DosMove(CN("dir").c_str(), CN("dir\\sub\\dir").c_str()),
              static_cast<APIRET>(ERROR_ACCESS_DENIED));
    // The root of a drive is not an entry that can be renamed.
    EXPECT_EQ(DosMove("D:\\", DN("x").c_str()), static_cast<APIRET>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DosMove(CN("dir").c_str(), CN("moved").c_str()), NO_ERROR);
    EXPECT_TRUE(LinuxExists(C("moved/sub")));
}

/* ---------------------------------------------------------------- copying and deleting */

TEST_F(FilesTest, CopyReplacesOnlyWhenAskedAndNotReadOnly) {
    WriteFile(C("src"), "new");
    WriteFile(C("dst"), "old");
    // With no flags an existing target is refused; DCPY_EXISTING replaces it, and DCPY_APPEND adds
    // to it, which turns "new" into "newnew".
    EXPECT_EQ(DosCopy(CN("src").c_str(), CN("dst").c_str(), 0),
              static_cast<APIRET>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadFile(C("dst")), "old");
    EXPECT_EQ(DosCopy(CN("src").c_str(), CN("dst").c_str(), DCPY_EXISTING), NO_ERROR);
    EXPECT_EQ(ReadFile(C("dst")), "new");
    EXPECT_EQ(DosCopy(CN("src").c_str(), CN("dst").c_str(), DCPY_APPEND), NO_ERROR);
    EXPECT_EQ(ReadFile(C("dst")), "newnew");
    ASSERT_EQ(SetAttributes(CN("dst"), FILE_READONLY), NO_ERROR);
    // The read-only attribute protects the target even when replacing was asked for.
    EXPECT_EQ(DosCopy(CN("src").c_str(), CN("dst").c_str(), DCPY_EXISTING),
              static_cast<APIRET>(ERROR_ACCESS_DENIED));
    // "SRC" is the source file under another spelling. Opening it for replacement would empty it
    // before it was read, so this has its own code.
    EXPECT_EQ(DosCopy(CN("src").c_str(), CN("SRC").c_str(), DCPY_EXISTING),
              static_cast<APIRET>(ERROR_SHARING_VIOLATION));
    ASSERT_EQ(mkdir(C("dir").c_str(), 0700), 0);
    // A directory as target does not mean "copy into it"; the full target name must be given.
    EXPECT_EQ(DosCopy(CN("src").c_str(), CN("dir").c_str(), DCPY_EXISTING),
              static_cast<APIRET>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DosCopy(CN("missing").c_str(), CN("x").c_str(), 0),
              static_cast<APIRET>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, CopyCrossesDrivesWithAttributesAndTime) {
    WriteFile(C("src"), "payload");
    ASSERT_EQ(SetAttributes(CN("src"), FILE_HIDDEN | FILE_READONLY), NO_ERROR);
    // Taken after the attributes are set, so the mode to be copied already lacks its write bits.
    struct stat before;
    ASSERT_EQ(stat(C("src").c_str(), &before), 0);
    ASSERT_EQ(DosCopy(CN("src").c_str(), DN("copy").c_str(), 0), NO_ERROR);
    EXPECT_EQ(ReadFile(D("copy")), "payload");
    EXPECT_EQ(Attributes(DN("copy")), static_cast<ULONG>(FILE_HIDDEN | FILE_READONLY));
    struct stat after;
    ASSERT_EQ(stat(D("copy").c_str(), &after), 0);
    // The times are compared in whole seconds; the mode below must agree exactly.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

TEST_F(FilesTest, DeleteKeepsDirectoriesAndReadOnlyFiles) {
    WriteFile(C("f"), "f");
    WriteFile(C("ro"), "r");
    ASSERT_EQ(mkdir(C("dir").c_str(), 0700), 0);
    ASSERT_EQ(SetAttributes(CN("ro"), FILE_READONLY), NO_ERROR);
    EXPECT_EQ(DosDelete(CN("F").c_str()), NO_ERROR);
    EXPECT_FALSE(LinuxExists(C("f")));
    // Linux unlink looks at the permissions of the directory and not at those of the file, so the
    // host must test the attribute itself to keep this file.
    EXPECT_EQ(DosDelete(CN("ro").c_str()), static_cast<APIRET>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(LinuxExists(C("ro")));
    // Directories are left to DosDeleteDir, even when empty.
    EXPECT_EQ(DosDelete(CN("dir").c_str()), static_cast<APIRET>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DosDelete(CN("f").c_str()), static_cast<APIRET>(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(SetAttributes(CN("ro"), FILE_NORMAL), NO_ERROR);
    EXPECT_EQ(DosDelete(CN("ro").c_str()), NO_ERROR);
}

TEST_F(FilesTest, DirectoriesAreMadeAndRemovedByTheRules) {
    WriteFile(C("file"), "f");
    // The rows run in order and build on each other: d1 is made, inner makes it non-empty so that
    // removing it fails, and after inner is gone d1 can be removed. Moving or deleting a row
    // changes what later rows meet.
    struct Case {
        const char *what;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        APIRET (*call)(const std::string &);
        std::string name;
        APIRET rc;
    } cases[] = {
        {"make", [](const std::string &n) { return DosCreateDir(n.c_str(), nullptr); }, CN("d1"),
         NO_ERROR},
        {"make again", [](const std::string &n) { return DosCreateDir(n.c_str(), nullptr); },
         CN("D1"), ERROR_ACCESS_DENIED},
        {"make below a file",
         [](const std::string &n) { return DosCreateDir(n.c_str(), nullptr); },
         CN("file\\x"), ERROR_PATH_NOT_FOUND},
        {"make below nothing",
         [](const std::string &n) { return DosCreateDir(n.c_str(), nullptr); },
         CN("none\\x"), ERROR_PATH_NOT_FOUND},
        {"make inner", [](const std::string &n) { return DosCreateDir(n.c_str(), nullptr); },
         CN("d1\\inner"), NO_ERROR},
        {"remove full", [](const std::string &n) { return DosDeleteDir(n.c_str()); }, CN("d1"),
         ERROR_ACCESS_DENIED},
        {"remove a file", [](const std::string &n) { return DosDeleteDir(n.c_str()); },
         CN("file"), ERROR_ACCESS_DENIED},
        {"remove nothing", [](const std::string &n) { return DosDeleteDir(n.c_str()); },
         CN("none"), ERROR_PATH_NOT_FOUND},
        {"remove a root", [](const std::string &n) { return DosDeleteDir(n.c_str()); }, "D:\\",
         ERROR_ACCESS_DENIED},
        {"remove inner", [](const std::string &n) { return DosDeleteDir(n.c_str()); },
         CN("D1\\INNER"), NO_ERROR},
        {"remove empty", [](const std::string &n) { return DosDeleteDir(n.c_str()); }, CN("d1"),
         NO_ERROR},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(c.name), c.rc) << c.what;
    }
    // The last row must really have removed the directory, not just returned NO_ERROR.
    EXPECT_FALSE(LinuxExists(C("d1")));
}

TEST_F(FilesTest, ReadOnlyDirectoryIsKept) {
    ASSERT_EQ(mkdir(C("dir").c_str(), 0700), 0);
    ASSERT_EQ(SetAttributes(CN("dir"), FILE_READONLY), NO_ERROR);
    EXPECT_EQ(Attributes(CN("dir")), static_cast<ULONG>(FILE_DIRECTORY | FILE_READONLY));
    // On a directory the attribute leaves the Linux write permission in place, so files can still
    // be made inside.
    WriteFile(C("dir/inside"), "still writable for Linux");
    EXPECT_TRUE(LinuxExists(C("dir/inside")));
    // The directory is emptied first, so the refusal below can only come from the attribute and
    // not from remaining contents.
    ASSERT_EQ(unlink(C("dir/inside").c_str()), 0);
    EXPECT_EQ(DosDeleteDir(CN("dir").c_str()), static_cast<APIRET>(ERROR_ACCESS_DENIED));
    ASSERT_EQ(SetAttributes(CN("dir"), FILE_NORMAL), NO_ERROR);
    EXPECT_EQ(DosDeleteDir(CN("dir").c_str()), NO_ERROR);
}

/* ---------------------------------------------------------------- attributes and times */

class AttributeStore : public FilesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AttributeStore, EveryAttributeRoundTrips) {
    // True keeps the attributes in memory and false stores them in an extended attribute of the
    // file. TearDown switches back to false for the tests that follow.
    Os2TestKeepAttributesInMemory(GetParam());
    WriteFile(C("f"), "f");
    ASSERT_EQ(mkdir(C("d").c_str(), 0700), 0);
    EXPECT_EQ(Attributes(CN("f")), static_cast<ULONG>(FILE_ARCHIVED)); /* new files */
    EXPECT_EQ(Attributes(CN("d")), static_cast<ULONG>(FILE_DIRECTORY));
    // Each attribute is set alone, then all four together, then none, so the loop also shows that
    // writing a word clears what the previous word had set.
    const ULONG words[] = {FILE_READONLY,
                           FILE_HIDDEN,
                           FILE_SYSTEM,
                           FILE_ARCHIVED,
                           FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED,
                           FILE_NORMAL};
    for (ULONG word : words) {
        ASSERT_EQ(SetAttributes(CN("f"), word), NO_ERROR);
        EXPECT_EQ(Attributes(CN("F")), word) << word;
        // The directory bit is passed along on writing and is still reported for the FILE_NORMAL
        // word, where no other bit is set.
        ASSERT_EQ(SetAttributes(CN("d"), word | FILE_DIRECTORY), NO_ERROR);
        EXPECT_EQ(Attributes(CN("D")), word | FILE_DIRECTORY) << word;
    }
    ASSERT_EQ(SetAttributes(CN("f"), FILE_READONLY | FILE_HIDDEN), NO_ERROR);
    struct stat st;
    ASSERT_EQ(stat(C("f").c_str(), &st), 0);
    // Read-only takes the write bit from owner, group and others alike.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    char value[16];
    ssize_t stored = getxattr(C("f").c_str(), "user.os2.attr", value, sizeof(value));
    // The extended attribute must exist when storing on disk, and must be absent in memory mode,
    // where getxattr returns -1.
    EXPECT_EQ(stored > 0, !GetParam());
    /* The attributes follow the file when it is renamed. */
    ASSERT_EQ(DosMove(CN("f").c_str(), CN("g").c_str()), NO_ERROR);
    // Both kinds of storage have to carry the word over to the new name.
    EXPECT_EQ(Attributes(CN("g")), static_cast<ULONG>(FILE_READONLY | FILE_HIDDEN));
}

// Bool() yields false and true, so the test above runs once for each kind of storage.
INSTANTIATE_TEST_SUITE_P(ExtendedOrMemory, AttributeStore, ::testing::Bool());

TEST_F(FilesTest, TimesAreWrittenInTwoSecondStepsAndKeptWhenUnchanged) {
    WriteFile(C("f"), "f");
    // The status record counts seconds in steps of two and has no fractions, so an odd second with
    // nanoseconds cannot be expressed in it.
    struct timespec times[2] = {{1000000001, 500}, {1000000001, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, C("f").c_str(), times, 0), 0);
    FILESTATUS3 status;
    ASSERT_EQ(QueryStatus(CN("f"), status), NO_ERROR);
    ASSERT_EQ(DosSetPathInfo(CN("f").c_str(), FIL_STANDARD, &status, sizeof(status), 0),
              NO_ERROR);
    struct stat st;
    ASSERT_EQ(stat(C("f").c_str(), &st), 0);
    // A plain conversion back would give an even second and zero nanoseconds. The exact value
    // survives only if the host notices that the written time equals the current one and leaves it
    // alone.
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789); /* written back unchanged */

    // The year field counts from 1980, so 21 is stored for 2001.
    status.fdateLastWrite.year = 2001 - 1980;
    status.fdateLastWrite.month = 2;
    status.fdateLastWrite.day = 3;
    status.ftimeLastWrite.hours = 4;
    status.ftimeLastWrite.minutes = 5;
    // Three steps of two seconds, read back as 6 below.
    status.ftimeLastWrite.twosecs = 3;
    memset(&status.fdateLastAccess, 0, sizeof(FDATE));
    memset(&status.ftimeLastAccess, 0, sizeof(FTIME));
    ASSERT_EQ(DosSetPathInfo(CN("f").c_str(), FIL_STANDARD, &status, sizeof(status), 0),
              NO_ERROR);
    ASSERT_EQ(stat(C("f").c_str(), &st), 0);
    struct tm local;
    // The date and time fields are local time, so they are compared in local time too. In struct
    // tm years count from 1900 and months from 0, hence 101 and 1 for February 2001.
    localtime_r(&st.st_mtime, &local);
    EXPECT_EQ(local.tm_year, 101);
    EXPECT_EQ(local.tm_mon, 1);
    EXPECT_EQ(local.tm_mday, 3);
    EXPECT_EQ(local.tm_hour, 4);
    EXPECT_EQ(local.tm_min, 5);
    EXPECT_EQ(local.tm_sec, 6);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000001); /* a zero date leaves the time alone */
}

/* ---------------------------------------------------------------- searches */

TEST_F(FilesTest, SearchesListMatchingEntriesInNameOrder) {
    WriteFile(C("b.txt"), "");
    WriteFile(C("A.TXT"), "");
    WriteFile(C("noext"), "");
    WriteFile(C("hid.txt"), "");
    WriteFile(C("sys.txt"), "");
    ASSERT_EQ(mkdir(C("Dir.txt").c_str(), 0700), 0);
    ASSERT_EQ(SetAttributes(CN("hid.txt"), FILE_HIDDEN), NO_ERROR);
    ASSERT_EQ(SetAttributes(CN("sys.txt"), FILE_SYSTEM), NO_ERROR);

    // Ordinary files are listed under any mask without a MUST_HAVE bit; directories, hidden and
    // system files only join when the mask names them. MUST_HAVE_DIRECTORY narrows the list to
    // directories. "*.*" also matches "noext", which has no dot, and the order ignores case, so
    // A.TXT comes before b.txt. Code 18 means that nothing matched, and code 3 that the directory
    // itself is missing.
    struct Case {
        std::string spec;
        ULONG mask;
        Names names;
    } cases[] = {
        {CN("*.*"), FILE_NORMAL, {"A.TXT", "b.txt", "noext"}},
        {CN("*"), FILE_DIRECTORY, {".", "..", "A.TXT", "b.txt", "Dir.txt", "noext"}},
        {CN("*.TXT"), FILE_DIRECTORY | FILE_HIDDEN, {"A.TXT", "b.txt", "Dir.txt", "hid.txt"}},
        {CN("*.txt"), FILE_SYSTEM, {"A.TXT", "b.txt", "sys.txt"}},
        {CN("*"), FILE_DIRECTORY | MUST_HAVE_DIRECTORY, {".", "..", "Dir.txt"}},
        {CN("?.txt"), FILE_NORMAL, {"A.TXT", "b.txt"}},
        {CN("B.TXT"), FILE_NORMAL, {"b.txt"}},
        {CN("none*"), FILE_NORMAL, {"<rc 18>"}},
        {CN("missing\\*"), FILE_NORMAL, {"<rc 3>"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FindAll(c.spec, c.mask), c.names) << c.spec << " mask " << c.mask;
    }
    /* A drive's root has no "." and ".." entries. */
    Names atRoot = FindAll("D:\\*", FILE_DIRECTORY);
    // Other work directories may be present at the root, so only this test's own name is counted;
    // substr(3) drops the leading "D:\".
    EXPECT_EQ(std::count(atRoot.begin(), atRoot.end(), dName.substr(3)), 1);
    EXPECT_EQ(std::count(atRoot.begin(), atRoot.end(), "."), 0);
    EXPECT_EQ(std::count(atRoot.begin(), atRoot.end(), ".."), 0);
}

TEST_F(FilesTest, SearchChainsSeveralEntriesInOneBuffer) {
    WriteFile(C("one"), "1");
    WriteFile(C("two"), "22");
    HDIR handle = HDIR_CREATE;
    // The buffer is read through FILEFINDBUF3 pointers below, so it needs the alignment of that
    // type.
    alignas(FILEFINDBUF3) char buffer[4096];
    // Up to ten entries are asked for; the call replaces this by the number it delivered, two
    // here.
    ULONG count = 10;
    ASSERT_EQ(DosFindFirst(CN("*").c_str(), &handle, FILE_NORMAL, buffer, sizeof(buffer), &count,
                           FIL_STANDARD),
              NO_ERROR);
    ASSERT_EQ(count, 2u);
    auto *first = reinterpret_cast<FILEFINDBUF3 *>(buffer);
    EXPECT_STREQ(first->achName, "one");
    EXPECT_EQ(first->cchName, 3);
    EXPECT_EQ(first->cbFile, 1u);
    ASSERT_NE(first->oNextEntryOffset, 0u);
    // The offset counts from the start of the current entry, which for the first one is the start
    // of the buffer. An offset of 0 marks the last entry.
    auto *second = reinterpret_cast<FILEFINDBUF3 *>(buffer + first->oNextEntryOffset);
    EXPECT_STREQ(second->achName, "two");
    EXPECT_EQ(second->oNextEntryOffset, 0u);
    count = 1;
    // The first call already delivered both entries, so the search is exhausted although its
    // handle is still open.
    EXPECT_EQ(DosFindNext(handle, buffer, sizeof(buffer), &count),
              static_cast<APIRET>(ERROR_NO_MORE_FILES));
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    // Closing ends the handle's life: both a second close and a further search report it as
    // invalid.
    EXPECT_EQ(DosFindClose(handle), static_cast<APIRET>(ERROR_INVALID_HANDLE));
    count = 1;
    EXPECT_EQ(DosFindNext(handle, buffer, sizeof(buffer), &count),
              static_cast<APIRET>(ERROR_INVALID_HANDLE));
}

/* ---------------------------------------------------------------- drives */

TEST_F(FilesTest, EachDriveKeepsItsCurrentDirectory) {
    ASSERT_EQ(mkdir(D("Sub").c_str(), 0700), 0);
    WriteFile(D("Sub/here"), "d");
    ULONG disk, map;
    ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), NO_ERROR);
    // Bit 0 stands for A:, so C: is 0x4, D: is 0x8 and M:, the thirteenth letter, is 0x1000. M: is
    // in the map even though its directory does not exist.
    EXPECT_EQ(map & 0x100C, 0x100Cu); /* C:, D: and M: */
    EXPECT_EQ(map & 0x3, 0u);

    ASSERT_EQ(DosSetCurrentDir((dName + "\\sub").c_str()), NO_ERROR);
    BYTE text[CCHMAXPATH];
    ULONG size = sizeof(text);
    ASSERT_EQ(DosQueryCurrentDir(4, text, &size), NO_ERROR);
    // The result carries the stored spelling "Sub", not the "sub" that was set, and has neither a
    // drive nor a leading backslash.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(text)), dName.substr(3) + "\\Sub");
    ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), NO_ERROR);
    EXPECT_EQ(disk, 3u); /* the default drive is unchanged */
    // A drive without a backslash starts from that drive's current directory, even while C: is the
    // default.
    EXPECT_EQ(FullName("D:HERE"), dName + "\\Sub\\here");
    EXPECT_EQ(FullName("D:..\\x"), dName + "\\x");

    // The directory of C: is set before D: becomes the default, so that "C:x" below still resolves
    // to the work directory on C:.
    ASSERT_EQ(DosSetCurrentDir(cName.c_str()), NO_ERROR);
    ASSERT_EQ(DosSetDefaultDisk(4), NO_ERROR);
    EXPECT_EQ(FullName("here"), dName + "\\Sub\\here");
    EXPECT_EQ(FullName("\\top"), "D:\\top");
    // The name goes straight to Linux without the host, so it is found only if the working
    // directory of the process moved along.
    EXPECT_EQ(ReadFile("here"), "d"); /* the process follows the default drive */
    EXPECT_EQ(FullName("C:x"), CN("x"));

    // Two bytes are too few, so the call returns the size it needs. For "work1\Sub" that is 10:
    // dName.size() - 3 is 5, and "\Sub" with its terminator adds 5.
    size = 2;
    EXPECT_EQ(DosQueryCurrentDir(0, text, &size), static_cast<APIRET>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, dName.size() - 3 + 5);
    EXPECT_EQ(DosSetDefaultDisk(17), static_cast<APIRET>(ERROR_INVALID_DRIVE));
    // Zero means the default drive in DosQueryCurrentDir, but it cannot be chosen as the default.
    EXPECT_EQ(DosSetDefaultDisk(0), static_cast<APIRET>(ERROR_INVALID_DRIVE));
    size = sizeof(text);
    EXPECT_EQ(DosQueryCurrentDir(17, text, &size), static_cast<APIRET>(ERROR_INVALID_DRIVE));
    EXPECT_EQ(DosSetCurrentDir(DN("missing").c_str()), static_cast<APIRET>(ERROR_PATH_NOT_FOUND));
    // A file is no directory to change to, and gives the same code as a missing name.
    EXPECT_EQ(DosSetCurrentDir(DN("Sub\\here").c_str()),
              static_cast<APIRET>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FilesTest, VolumesReportMappedDrives) {
    FSINFO info;
    EXPECT_EQ(DosQueryFSInfo(4, FSIL_VOLSER, &info, sizeof(info)), NO_ERROR);
    EXPECT_EQ(DosQueryFSInfo(3, FSIL_VOLSER, &info, sizeof(info)), NO_ERROR);
    // Drive 13 is M:, which is mapped but has no directory; drive 17 is Q:, which is not mapped,
    // hence the different codes.
    EXPECT_EQ(DosQueryFSInfo(13, FSIL_VOLSER, &info, sizeof(info)),
              static_cast<APIRET>(ERROR_NOT_READY));
    EXPECT_EQ(DosQueryFSInfo(17, FSIL_VOLSER, &info, sizeof(info)),
              static_cast<APIRET>(ERROR_INVALID_DRIVE));
    EXPECT_EQ(DosQueryFSInfo(4, FSIL_VOLSER, &info, 3), static_cast<APIRET>(ERROR_BUFFER_OVERFLOW));
    FSALLOCATE alloc;
    // Drive 0 again stands for the current default drive.
    EXPECT_EQ(DosQueryFSInfo(0, FSIL_ALLOC, &alloc, sizeof(alloc)), NO_ERROR);
    EXPECT_GT(alloc.cUnit, 0u);
    EXPECT_EQ(DosQueryFSInfo(4, 9, &alloc, sizeof(alloc)), static_cast<APIRET>(ERROR_INVALID_LEVEL));
}

/* ---------------------------------------------------------------- runtime calls */

TEST_F(FilesTest, RuntimeStatusCallsTakeOs2Names) {
    WriteFile(D("File"), "12345");
    struct stat st;
    ASSERT_EQ(_emx_stat(DN("FILE").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(_emx_stat("D:\\", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    errno = 0;
    EXPECT_EQ(_emx_stat(DN("none").c_str(), &st), -1);
    // errno holds the runtime's own number, not the Linux one, so it is compared with the EMX
    // constant.
    EXPECT_EQ(errno, EMX_ENOENT);
    errno = 0;
    EXPECT_EQ(_emx_stat(CN(std::string(300, 'x')).c_str(), &st), -1);
    EXPECT_EQ(errno, EMX_ENAMETOOLONG);

    // The fields are access time first, then modification time.
    struct utimbuf times = {1000, 2000};
    ASSERT_EQ(_emx_utime(DN("file").c_str(), &times), 0);
    ASSERT_EQ(stat(D("File").c_str(), &st), 0);
    EXPECT_EQ(st.st_atime, 1000);
    EXPECT_EQ(st.st_mtime, 2000);
    EXPECT_EQ(_emx_utime(DN("none").c_str(), &times), -1);
    EXPECT_EQ(errno, EMX_ENOENT);
}

// Checks the translation table for error numbers. Zero stays zero, and EOWNERDEAD, which is given
// no number of its own, becomes EMX_EINVAL.
TEST(HostErrno, LinuxNumbersBecomeTheRuntimes) {
    struct Case {
        int host;
        int emx;
    } cases[] = {{0, 0},
                 {ENOENT, EMX_ENOENT},
                 {ENOTEMPTY, EMX_ENOTEMPTY},
                 {ENAMETOOLONG, EMX_ENAMETOOLONG},
                 {ELOOP, EMX_ELOOP},
                 {ECONNREFUSED, EMX_ECONNREFUSED},
                 {ENOTSUP, EMX_ENOTSUP},
                 {EDEADLK, EMX_EDEADLK},
                 {EOWNERDEAD, EMX_EINVAL}};
    for (const Case &c : cases) {
        EXPECT_EQ(_emx_errno_from_host(c.host), c.emx) << c.host;
    }
}

TEST(HostSysInfo, ValuesAndRanges) {
    ULONG values[QSV_MAX];
    ASSERT_EQ(DosQuerySysInfo(1, QSV_MAX, values, sizeof(values)), NO_ERROR);
    // The range starts at item 1, so item n lands in values[n - 1].
    EXPECT_EQ(values[QSV_MAX_PATH_LENGTH - 1], 260u);
    EXPECT_EQ(values[QSV_VERSION_MAJOR - 1], 20u);
    EXPECT_EQ(values[QSV_FOREGROUND_PROCESS - 1], static_cast<ULONG>(getpid()));
    // The millisecond count must fit in 32 bits even where ULONG is wider.
    EXPECT_LE(values[QSV_MS_COUNT - 1], 0xFFFFFFFFul);
    ULONG one;
    // When first and last item are equal, the single value goes to the start of the buffer, so one
    // ULONG is enough.
    EXPECT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &one, sizeof(one)), NO_ERROR);
    EXPECT_EQ(DosQuerySysInfo(0, 1, values, sizeof(values)),
              static_cast<APIRET>(ERROR_INVALID_PARAMETER));
    // The first item may not lie after the last one; the calls around it go below 1 and above
    // QSV_MAX.
    EXPECT_EQ(DosQuerySysInfo(2, 1, values, sizeof(values)),
              static_cast<APIRET>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosQuerySysInfo(1, QSV_MAX + 1, values, sizeof(values)),
              static_cast<APIRET>(ERROR_INVALID_PARAMETER));
    // Two values are asked for with room for one, so the size is checked against the length of the
    // range.
    EXPECT_EQ(DosQuerySysInfo(1, 2, values, sizeof(ULONG)),
              static_cast<APIRET>(ERROR_BUFFER_OVERFLOW));
}
