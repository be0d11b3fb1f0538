// Tests of channels on handles the caller already has: the standard channels of a child
// process whose handles are files or pipes, wrapping a handle, a write to a pipe without
// reader, and the wait on one descriptor.
#include "fileChanFixture.h"
#include "kelOS2Int.h"

#include <emxerrno.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kChildScript[] = "FILECHAN_CHILD_SCRIPT";
const int kHandOver = 60;

/* Runs this test program again as a child that evaluates script with the given standard
 * handles; returns its exit status. */
int RunChild(const std::string &script, int in, int out, int err) {
    pid_t pid = fork();
    if (pid == 0) {
        /* The child takes its standard handles from here once the test runner has
         * written its own lines. */
        if (in < 0) {
            close(kHandOver);
        }
        dup2(in, kHandOver);
        dup2(out, kHandOver + 1);
        dup2(err, kHandOver + 2);
        setenv(kChildScript, script.c_str(), 1);
        execl("/proc/self/exe", "test_filechan", "--gtest_filter=StandardChild.Runs", (char *)NULL);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int OpenFile(const std::string &path, int flags) { return open(path.c_str(), flags | O_CLOEXEC, 0644); }

} // namespace

/* The child's side: skipped unless started by RunChild. */
TEST(StandardChild, Runs) {
    const char *script = getenv(kChildScript);
    if (script == nullptr) {
        GTEST_SKIP() << "runs only as a child";
    }
    fflush(stdout);
    fflush(stderr);
    for (int i = 0; i < 3; i++) {
        /* A handle not handed over stays closed in the child. */
        if (dup2(kHandOver + i, i) < 0) {
            close(i);
        }
        close(kHandOver + i);
    }
    Kel_Interp *interp = Kel_CreateInterp();
    int code = Kel_Eval(interp, script);
    if (code != KEL_OK) {
        Kel_Channel err = Kel_GetStdChannel(KEL_STDERR);
        if (err != nullptr) {
            Kel_WriteChars(err, Kel_GetStringResult(interp), -1);
        }
    }
    Kel_DeleteInterp(interp);
    Kel_Finalize();
    _exit(code == KEL_OK ? 0 : 3);
}

TEST_F(FileChanTest, StandardChannelsOnFilesOfAChild) {
    WriteWhole(Path("in"), "hello\nsecond\n");
    int in = OpenFile(Path("in"), O_RDONLY);
    int out = OpenFile(Path("out"), O_WRONLY | O_CREAT | O_TRUNC);
    int err = OpenFile(Path("err"), O_WRONLY | O_CREAT | O_TRUNC);
    int status = RunChild("set line [gets stdin]\n"
                          "puts -nonewline [string toupper $line]\n"
                          "puts stderr problem\n"
                          "puts [list [fconfigure stdin -buffering] [fconfigure stdout -buffering]"
                          " [fconfigure stderr -buffering] [fconfigure stdin -translation]"
                          " [gets stdin] [regexp {^file} [fconfigure stdout -eofchar]x]]",
                          in, out, err);
    close(in);
    close(out);
    close(err);
    EXPECT_EQ(status, 0) << ReadWhole(Path("err"));
    EXPECT_EQ(ReadWhole(Path("out")), "HELLOline line none auto second 0\r\n");
    EXPECT_EQ(ReadWhole(Path("err")), "problem\r\n");
}

TEST_F(FileChanTest, StandardChannelsOnPipesOfAChild) {
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
    int err = OpenFile(Path("err"), O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_EQ(write(toChild[1], "ping\n", 5), 5);
    close(toChild[1]);
    int status = RunChild("puts [gets stdin]-[gets stdin]-[eof stdin]", toChild[0], fromChild[1], err);
    close(toChild[0]);
    close(fromChild[1]);
    close(err);
    std::string output;
    char buffer[256];
    ssize_t got;
    while ((got = read(fromChild[0], buffer, sizeof(buffer))) > 0) {
        output.append(buffer, static_cast<size_t>(got));
    }
    close(fromChild[0]);
    EXPECT_EQ(status, 0) << ReadWhole(Path("err"));
    EXPECT_EQ(output, "ping--1\r\n");
}

TEST_F(FileChanTest, WrappingAHandleGivesOneChannelPerHandle) {
    WriteWhole(Path("h"), "data");
    int fd = OpenFile(Path("h"), O_RDWR);
    ClientData handle = reinterpret_cast<ClientData>(static_cast<intptr_t>(fd));
    Kel_Channel chan = Kel_MakeFileChannel(handle, KEL_READABLE | KEL_WRITABLE);
    ASSERT_NE(chan, nullptr);
    EXPECT_STREQ(Kel_GetChannelType(chan)->typeName, "file");
    EXPECT_EQ(Kel_MakeFileChannel(handle, KEL_READABLE | KEL_WRITABLE), chan);
    EXPECT_EQ(Kel_MakeFileChannel(handle, KEL_READABLE), nullptr);
    EXPECT_EQ(Kel_MakeFileChannel(handle, 0), nullptr);
    ClientData got = nullptr;
    EXPECT_EQ(Kel_GetChannelHandle(chan, KEL_WRITABLE, &got), KEL_OK);
    EXPECT_EQ(got, handle);
    char text[8] = {0};
    EXPECT_EQ(Kel_Read(chan, text, 4), 4);
    EXPECT_STREQ(text, "data");
    EXPECT_EQ(Kel_Close(NULL, chan), KEL_OK);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the channel closes its handle";

    EXPECT_EQ(Kel_MakeFileChannel(reinterpret_cast<ClientData>(static_cast<intptr_t>(fd)),
                                  KEL_READABLE),
              nullptr)
        << "a closed handle has no kind";
}

TEST_F(FileChanTest, AWriteToAPipeWithoutReaderFailsWithBrokenPipe) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);
    char name[40];
    Kel_Channel chan = KelOS2OpenFileChannel(static_cast<HFILE>(ends[1]), name, KEL_WRITABLE, 0);
    ASSERT_NE(chan, nullptr);
    Kel_RegisterChannel(interp, chan);
    EXPECT_EQ(Run(std::string("puts ") + name + " lost; flush " + name), KEL_ERROR);
    EXPECT_EQ(result, std::string("error flushing \"") + name + "\": broken pipe");
    Run(std::string("close ") + name);
}

TEST(FileWait, ADescriptorIsReadyForTheKindsItCanTake) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    EXPECT_EQ(KelOS2WaitForFile(ends[0], KEL_READABLE, 0), 0);
    EXPECT_EQ(KelOS2WaitForFile(ends[1], KEL_READABLE | KEL_WRITABLE, 0), KEL_WRITABLE);
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    EXPECT_EQ(KelOS2WaitForFile(ends[0], KEL_READABLE | KEL_WRITABLE, -1), KEL_READABLE);
    EXPECT_EQ(KelOS2WaitForFile(ends[0], KEL_READABLE, 1000), KEL_READABLE);
    close(ends[0]);
    close(ends[1]);
}

TEST_F(FileChanTest, DeletingAnInterpreterLeavesTheStandardChannelsOpen) {
    Kel_Channel out = Kel_GetStdChannel(KEL_STDOUT);
    ASSERT_NE(out, nullptr);
    Kel_Interp *other = Kel_CreateInterp();
    ASSERT_EQ(Kel_Eval(other, "fconfigure stdout -buffering"), KEL_OK);
    Kel_DeleteInterp(other);
    EXPECT_EQ(Kel_GetStdChannel(KEL_STDOUT), out);
    EXPECT_NE(fcntl(1, F_GETFD), -1);
}

/* With standard input closed at start, the descriptors the library makes for itself
 * (the event loop's wake-up pipes) keep away from handle 0, which is opened on the null
 * device: stdin is at its end at once, rather than reading an internal pipe. */
TEST_F(FileChanTest, AClosedStandardInputIsNotAnInternalPipe) {
    int out = open(Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open(Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int status = RunChild("after 1 {set done 1}; vwait done\n"
                          "fconfigure stdin -blocking 0\n"
                          "set c [list [gets stdin line] [eof stdin]]\n"
                          "fconfigure stdout -blocking 1\n"
                          "puts -nonewline $c",
                          -1, out, err);
    close(out);
    close(err);
    EXPECT_EQ(status, 0) << ReadWhole(Path("err"));
    EXPECT_EQ(ReadWhole(Path("out")), "-1 1");
}
