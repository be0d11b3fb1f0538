// Access modes of open, script files through the file-opening hook and the source command,
// the socket port helper, and the channels of a thread at its end.
#include "channelFixture.h"

#include <netdb.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>

TEST(OpenModes, ShortAndListModesGiveTheirFlags) {
    KelInitSubsystems();
    struct Case {
        const char *mode;
        int flags;
        // Expected value of the seek flag, 1 for the append modes. "a" and "a+" get it without
        // KEL_O_APPEND, while the word APPEND gives both. When two access words are listed the
        // last one counts: "RDONLY WRONLY" gives KEL_O_WRONLY.
        int seek;
    } cases[] = {
        {"r", KEL_O_RDONLY, 0},
        {"r+", KEL_O_RDWR, 0},
        {"w", KEL_O_WRONLY | KEL_O_CREAT | KEL_O_TRUNC, 0},
        {"w+", KEL_O_RDWR | KEL_O_CREAT | KEL_O_TRUNC, 0},
        {"a", KEL_O_WRONLY | KEL_O_CREAT, 1},
        {"a+", KEL_O_RDWR | KEL_O_CREAT, 1},
        {"WRONLY CREAT TRUNC", KEL_O_WRONLY | KEL_O_CREAT | KEL_O_TRUNC, 0},
        {"RDONLY", KEL_O_RDONLY, 0},
        {"RDWR APPEND", KEL_O_RDWR | KEL_O_APPEND, 1},
        {"RDONLY WRONLY", KEL_O_WRONLY, 0},
        {"RDWR EXCL NOCTTY NONBLOCK", KEL_O_RDWR | KEL_O_EXCL | KEL_O_NOCTTY | KEL_O_NONBLOCK, 0},
    };
    for (const Case &c : cases) {
        // Starts at neither valid value, so a mode that leaves the flag unset fails the test.
        int seek = -1;
        EXPECT_EQ(KelGetOpenMode(NULL, c.mode, &seek), c.flags) << c.mode;
        EXPECT_EQ(seek, c.seek) << c.mode;
    }
    EXPECT_EQ(KEL_O_RDONLY, 0);
    EXPECT_EQ(KEL_O_CREAT, 0x200);
    EXPECT_EQ(KEL_O_TRUNC, 0x400);
}

TEST(OpenModes, BadModesAreReportedExactly) {
    KelInitSubsystems();
    Kel_Interp *interp = Kel_CreateInterp();
    struct Case {
        const char *mode;
        const char *message;
    } cases[] = {
        {"rw", "illegal access mode \"rw\""},
        {"x", "illegal access mode \"x\""},
        {"r++", "illegal access mode \"r++\""},
        {"CREAT", "access mode must include either RDONLY, WRONLY, or RDWR"},
        {"RDONLY SHOUT", "invalid access mode \"SHOUT\": must be RDONLY, WRONLY, RDWR, APPEND, "
                         "CREAT EXCL, NOCTTY, NONBLOCK, or TRUNC"},
        {"RDONLY {", "unmatched open brace in list"},
        {"", "access mode must include either RDONLY, WRONLY, or RDWR"},
    };
    for (const Case &c : cases) {
        Kel_ResetResult(interp);
        int seek;
        // Failure is -1 and not 0, because 0 is the valid result for "r".
        EXPECT_EQ(KelGetOpenMode(interp, c.mode, &seek), -1) << c.mode;
        EXPECT_STREQ(Kel_GetStringResult(interp), c.message) << c.mode;
    }
    Kel_ResetResult(interp);
    int seek;
    // Run again by itself because the loop checks only the result: a mode list that cannot be
    // parsed also adds a line to errorInfo.
    KelGetOpenMode(interp, "RDONLY {", &seek);
    EXPECT_STREQ(Kel_GetVar(interp, "errorInfo", KEL_GLOBAL_ONLY),
                 "unmatched open brace in list\n    while processing open access modes \"RDONLY {\"");
    Kel_DeleteInterp(interp);
}

namespace {

/* Script files served from memory: names to contents, opened as memory channels. */
std::map<std::string, std::string> &Files() {
    // A hook is a plain function pointer without data of its own, so MemStat, MemOpen and the
    // tests share this one map.
    static std::map<std::string, std::string> files;
    return files;
}

int MemStat(const char *path, struct stat *buf) {
    auto it = Files().find(path);
    if (it == Files().end()) {
        return -1;
    }
    // Only the size is filled in; every other field reads as zero, including the file type in
    // st_mode.
    memset(buf, 0, sizeof(*buf));
    buf->st_size = (off_t)it->second.size();
    return 0;
}

Kel_Channel MemOpen(Kel_Interp *, const char *fileName, const char *mode, int) {
    auto it = Files().find(fileName);
    // Only the exact mode "r" is served. A null return leaves no message in the interpreter.
    if (it == Files().end() || strcmp(mode, "r") != 0) {
        return nullptr;
    }
    MemChannel *mc = MemChannel::Create(MemChannel::NextName(), KEL_READABLE);
    // Input ends at byte 0x1a, which the first source test relies on to cut off its last command.
    Kel_SetChannelOption(NULL, mc->chan, "-eofchar", "\x1a");
    mc->Feed(it->second);
    return mc->chan;
}

// The hooks live outside the interpreter and would stay for later tests, so TearDown takes out
// what SetUp put in. The FileHooks test depends on this: it expects that MemOpen is not inserted.
class ScriptFiles : public Channels {
  protected:
    void SetUp() override {
        Channels::SetUp();
        Files().clear();
        ASSERT_EQ(KelStatInsertProc(MemStat), KEL_OK);
        ASSERT_EQ(KelOpenFileChannelInsertProc(MemOpen), KEL_OK);
    }
    void TearDown() override {
        EXPECT_EQ(KelOpenFileChannelDeleteProc(MemOpen), KEL_OK);
        EXPECT_EQ(KelStatDeleteProc(MemStat), KEL_OK);
        Channels::TearDown();
    }
};

} // namespace

TEST_F(ScriptFiles, SourceEvaluatesTheFileAndReturnsItsResult) {
    // The first line ends in CR LF, and the text after 0x1a must not run. b becomes the value of
    // a, 1, followed by 2, which gives "12". In C++ a \x escape takes in every hex digit that
    // follows. It stops here because "s" is none, but text starting with a digit or with a to f
    // would change the byte.
    Files()["/scripts/a.kel"] = "set a 1\r\nset b [set a]2\n\x1aset c never";
    EXPECT_EQ(Ok("source /scripts/a.kel"), "12");
    EXPECT_EQ(Ok("set a"), "1");
    EXPECT_EQ(Err("set c"), "can't read \"c\": no such variable");
    EXPECT_EQ(Kel_EvalFile(interp, "/scripts/a.kel"), KEL_OK);
    EXPECT_EQ(Result(), "12");
    EXPECT_EQ(reinterpret_cast<Interp *>(interp)->scriptFile, nullptr);
}

TEST_F(ScriptFiles, AnErrorInAFileNamesTheFileAndLine) {
    Files()["/scripts/bad.kel"] = "set x 1\nset y 2\ntest_error oops\nset z 3\n";
    EXPECT_EQ(Err("source /scripts/bad.kel"), "oops");
    EXPECT_EQ(Ok("set errorInfo"),
              "oops\n    while executing\n\"test_error oops\"\n    (file \"/scripts/bad.kel\" line 3)\n"
              "    invoked from within\n\"source /scripts/bad.kel\"");
    EXPECT_EQ(Err("set z"), "can't read \"z\": no such variable");
}

TEST_F(ScriptFiles, AMissingFileIsReportedWithTheNameAsGiven) {
    EXPECT_EQ(Err("source /scripts/none.kel"),
              "couldn't read file \"/scripts/none.kel\": no such file or directory");
    EXPECT_EQ(Ok("set errorCode"), "POSIX ENOENT {no such file or directory}");
    EXPECT_EQ(Err("source"), "wrong # args: should be \"source fileName\"");
    EXPECT_EQ(Err("source a b"), "wrong # args: should be \"source fileName\"");
}

TEST_F(ScriptFiles, AReturnFromAFileEndsItWithItsValue) {
    // Code 2 is the return code: source ends the file there and passes the value on as a normal
    // result, so r is not set to 2.
    Files()["/scripts/ret.kel"] = "set r 1\ntest_code 2 value\nset r 2\n";
    EXPECT_EQ(Ok("source /scripts/ret.kel"), "value");
    EXPECT_EQ(Ok("set r"), "1");
}

TEST(FileHooks, OnlyInsertedOpenProceduresCanBeDeleted) {
    KelInitSubsystems();
    EXPECT_EQ(KelOpenFileChannelInsertProc(NULL), KEL_ERROR);
    EXPECT_EQ(KelOpenFileChannelDeleteProc(MemOpen), KEL_ERROR);
    EXPECT_EQ(KelOpenFileChannelDeleteProc(KelpOpenFileChannel), KEL_ERROR);
    /* Without a platform file channel nothing opens. */
    Kel_Interp *interp = Kel_CreateInterp();
    EXPECT_EQ(Kel_OpenFileChannel(interp, "/no/such/file", "r", 0644), nullptr);
    Kel_DeleteInterp(interp);
}

TEST(SocketPorts, PortsAreNumbersOrServiceNames) {
    KelInitSubsystems();
    Kel_Interp *interp = Kel_CreateInterp();
    int port = 0;
    EXPECT_EQ(KelSockGetPort(interp, "8080", "tcp", &port), KEL_OK);
    EXPECT_EQ(port, 8080);
    EXPECT_EQ(KelSockGetPort(interp, "70000", "tcp", &port), KEL_ERROR);
    EXPECT_STREQ(Kel_GetStringResult(interp), "couldn't open socket: port number too high");
    Kel_ResetResult(interp);
    // A name that is no known service ends in the error of number parsing, hence the message about
    // an integer.
    EXPECT_EQ(KelSockGetPort(interp, "no-such-service-here", "tcp", &port), KEL_ERROR);
    EXPECT_STREQ(Kel_GetStringResult(interp), "expected integer but got \"no-such-service-here\"");
    struct servent *sp = getservbyname("ftp", "tcp");
    // The services database may lack ftp, so this part runs only where the lookup succeeds.
    if (sp != nullptr) {
        EXPECT_EQ(KelSockGetPort(interp, "ftp", "tcp", &port), KEL_OK);
        EXPECT_EQ(port, 21);
    }
    // A descriptor that is no socket still gives KEL_OK: failing to raise the buffer sizes is not
    // an error for the caller.
    EXPECT_EQ(KelSockMinimumBuffers(-1, 4096), KEL_OK);
    Kel_DeleteInterp(interp);
}

TEST(ThreadEnd, ChannelsOfAThreadAreClosedOrMadeDeadAtItsEnd) {
    KelOS2SetUsePm(0);
    KelInitSubsystems();
    // No interpreter holds this channel, so the thread's end closes it outright; held is
    // registered below and outlives its driver. Both MemChannel objects are read after their
    // close, so closing must not destroy them.
    MemChannel *free = MemChannel::Create(MemChannel::NextName(), KEL_WRITABLE);
    Kel_Write(free->chan, "flushed", -1);
    MemChannel *held = MemChannel::Create(MemChannel::NextName(), RW);
    Kel_Interp *interp = Kel_CreateInterp();
    Kel_RegisterChannel(interp, held->chan);
    // Nonblocking here, so that the switch back to blocking at the thread's end can be seen in
    // blockModes.
    Kel_SetChannelOption(NULL, held->chan, "-blocking", "0");
    Kel_Write(held->chan, "held", -1);

    Kel_FinalizeThread();
    EXPECT_EQ(free->closes, 1);
    EXPECT_EQ(free->written, "flushed");
    /* Still registered: the driver is gone, every access fails. */
    EXPECT_EQ(held->closes, 1);
    EXPECT_EQ(held->written, "held");
    EXPECT_EQ(held->blockModes.back(), KEL_MODE_BLOCKING);
    errno = 0;
    // The byte is accepted and counted as written; the failure shows at the flush.
    EXPECT_EQ(Kel_Write(held->chan, "x", 1), 1);
    EXPECT_EQ(Kel_Flush(held->chan), KEL_ERROR);
    EXPECT_EQ(errno, EINVAL);
    Kel_ResetResult(interp);
    EXPECT_EQ(Kel_SetChannelOption(interp, held->chan, "-blocking", "1"), KEL_ERROR);
    EXPECT_STREQ(Kel_GetStringResult(interp), "unable to access channel: invalid channel");
    /* Deleting the interpreter frees the records without the driver. */
    Kel_DeleteInterp(interp);
    EXPECT_EQ(held->closes, 1);
    Kel_Finalize();
}
