// Tests of the host's handle calls on real files, pipes and devices: open actions and their
// failures, close-on-exec handles, positions, handle kinds and device names.
#include "fileChanFixture.h"

#include <os2async.h>
#include <os2fs.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Calls DosOpen and the other handle functions directly, without scripts, and compares return
// codes, actions and file contents. Open gathers the three outputs of DosOpen in an Opened, whose
// handle is usable only when rc is NO_ERROR and must then be closed by the test. Files are made in
// the fixture's temporary directory; pipes come straight from the system and are passed in as
// handles.
struct Opened {
    APIRET rc;
    HFILE handle;
    ULONG action;
};

// The initial size is 0 and no extended attributes are given. The attribute matters only when the
// call creates the file.
Opened Open(const std::string &name, ULONG flags, ULONG mode, ULONG attribute = FILE_NORMAL) {
    Opened o = {0, 0, 0};
    o.rc = DosOpen(name.c_str(), &o.handle, &o.action, 0, attribute, flags, mode, nullptr);
    return o;
}

} // namespace

TEST_F(FileChanTest, OpenActionsOnNewAndExistingFiles) {
    const ULONG rw = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
    const struct {
        ULONG flags;
        bool exists;
        APIRET rc;
        ULONG action;
        const char *content; /* afterwards */
    } cases[] = {
        {OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW, true, NO_ERROR, FILE_EXISTED, "old"},
        {OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW, false, ERROR_OPEN_FAILED, 0, nullptr},
        {OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW, true, NO_ERROR, FILE_TRUNCATED, ""},
        {OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW, true, ERROR_OPEN_FAILED, 0, "old"},
        {OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW, false, NO_ERROR, FILE_CREATED, ""},
        {OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW, false, NO_ERROR, FILE_CREATED, ""},
    };
    int index = 0;
    for (const auto &c : cases) {
        // The increment happens here, so index in the messages below is one above the number in
        // the file name: a failure marked 3 concerns a2.
        std::string path = Path("a" + std::to_string(index++));
        if (c.exists) {
            WriteWhole(path, "old");
        }
        Opened o = Open(path, c.flags, rw);
        EXPECT_EQ(o.rc, c.rc) << index;
        // A refused open yields no handle, so there is no action to compare and nothing to close.
        if (o.rc == NO_ERROR) {
            EXPECT_EQ(o.action, c.action) << index;
            EXPECT_EQ(fcntl(static_cast<int>(o.handle), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
            EXPECT_EQ(DosClose(o.handle), NO_ERROR);
        }
        struct stat st;
        // A null content means that the failed open must not have left a file behind.
        if (c.content == nullptr) {
            EXPECT_NE(stat(path.c_str(), &st), 0);
        } else {
            EXPECT_EQ(ReadWhole(path), c.content) << index;
        }
    }
}

TEST_F(FileChanTest, ReadOnlyFilesAndMissingDirectoriesRefuseTheOpen) {
    std::string path = Path("ro");
    Opened made = Open(path, OPEN_ACTION_CREATE_IF_NEW, OPEN_ACCESS_WRITEONLY, FILE_READONLY);
    ASSERT_EQ(made.rc, NO_ERROR);
    ULONG written = 0;
    // The read-only attribute governs later opens. The handle that created the file keeps the
    // write access it was opened with.
    EXPECT_EQ(DosWrite(made.handle, "x", 1, &written), NO_ERROR) << "the creator may write";
    DosClose(made.handle);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(Open(path, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_WRITEONLY).rc, ERROR_ACCESS_DENIED);
    // A missing directory has its own code, unlike a missing file in an existing directory, which
    // gives ERROR_OPEN_FAILED in the table above.
    EXPECT_EQ(Open(Path("no/x"), OPEN_ACTION_CREATE_IF_NEW, OPEN_ACCESS_WRITEONLY).rc,
              ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Open(dir, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY).rc, ERROR_ACCESS_DENIED);
}

TEST_F(FileChanTest, PositionsAndHandleKinds) {
    Opened o = Open(Path("k"), OPEN_ACTION_CREATE_IF_NEW, OPEN_ACCESS_READWRITE);
    ASSERT_EQ(o.rc, NO_ERROR);
    ULONG count = 0;
    ASSERT_EQ(DosWrite(o.handle, "abcdef", 6, &count), NO_ERROR);
    ULONG position = 99;
    // The file holds 6 bytes, so 2 back from the end is position 4.
    EXPECT_EQ(DosSetFilePtr(o.handle, -2, FILE_END, &position), NO_ERROR);
    EXPECT_EQ(position, 4u);
    // The refused seek must leave the position at 4, which the read below shows by returning "ef".
    EXPECT_EQ(DosSetFilePtr(o.handle, -1, FILE_BEGIN, &position), ERROR_NEGATIVE_SEEK);
    char buffer[4];
    // Four bytes are asked for and two are left: a short read is no error. The buffer has no
    // terminator, so count sets the length of the string.
    EXPECT_EQ(DosRead(o.handle, buffer, sizeof(buffer), &count), NO_ERROR);
    EXPECT_EQ(std::string(buffer, count), "ef");
    EXPECT_EQ(DosResetBuffer(o.handle), NO_ERROR);
    // Starting from 9 shows that the values checked really were stored by the call.
    ULONG type = 9;
    ULONG attributes = 9;
    EXPECT_EQ(DosQueryHType(o.handle, &type, &attributes), NO_ERROR);
    EXPECT_EQ(type, static_cast<ULONG>(HANDTYPE_FILE));
    DosClose(o.handle);
    EXPECT_EQ(DosQueryHType(o.handle, &type, &attributes), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosClose(o.handle), ERROR_INVALID_HANDLE);

    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    EXPECT_EQ(DosQueryHType(static_cast<HFILE>(ends[0]), &type, &attributes), NO_ERROR);
    EXPECT_EQ(type, static_cast<ULONG>(HANDTYPE_PIPE));
    EXPECT_EQ(DosSetFilePtr(static_cast<HFILE>(ends[0]), 0, FILE_BEGIN, &position),
              ERROR_SEEK_ON_DEVICE);
    close(ends[0]);
    // With the read end closed, the write must come back with an error code; a SIGPIPE left at its
    // default would end the test program.
    EXPECT_EQ(DosWrite(static_cast<HFILE>(ends[1]), "x", 1, &count), ERROR_BROKEN_PIPE);
    close(ends[1]);

    // The null device is recognized in either case, with a trailing colon, and behind a directory
    // that need not exist.
    for (const char *name : {"NUL", "nul:", "c:\\some\\dir\\NUL"}) {
        Opened nul = Open(name, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE);
        ASSERT_EQ(nul.rc, NO_ERROR) << name;
        EXPECT_EQ(DosQueryHType(nul.handle, &type, &attributes), NO_ERROR);
        EXPECT_EQ(type, static_cast<ULONG>(HANDTYPE_DEVICE));
        EXPECT_EQ(attributes, static_cast<ULONG>(DAW_CHARACTER | DAW_NUL)) << name;
        DosClose(nul.handle);
    }
}

TEST_F(FileChanTest, ComPortsComeFromTheHostSetting) {
    // COM2 is mapped to a path that does not exist and COM1 is not mapped at all; neither may
    // open.
    setenv("OS2_COMPORTS", ("COM2=" + Path("absent")).c_str(), 1);
    EXPECT_EQ(Open("COM1", OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE).rc,
              ERROR_FILE_NOT_FOUND);
    EXPECT_NE(Open("com2:", OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE).rc,
              static_cast<APIRET>(NO_ERROR));
    // The setting belongs to the whole process and would otherwise reach later tests.
    unsetenv("OS2_COMPORTS");
}
