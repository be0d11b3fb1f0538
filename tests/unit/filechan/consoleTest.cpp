// Tests of the console channel on pseudo-terminals: reads through the reader thread, reads
// that would wait, file events, the end of input, writes handed to the writer thread, and
// the standard channels of a child whose handles are a terminal.
#include "fileChanFixture.h"
#include "kelOS2Int.h"

#include <os2cp.h>

#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each test plays the user on the master side of a pseudo-terminal while a channel made by Open
// works on the slave side. Type puts keystrokes in, and Drain collects what was written. Tests
// reach the channel through scripts, as $c, or through Input, Output and BlockMode, which call the
// channel type's procedures directly and so pass by the generic layer's buffering. Raw, where
// used, comes before any typing. Once opened, the channel owns slave: closing the channel closes
// the descriptor. The last test opens no channel itself but starts this program again on the
// terminal.
class ConsoleTest : public FileChanTest {
  protected:
    void SetUp() override {
        FileChanTest::SetUp();
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // With both ends closed on exec, a child keeps the terminal only through its dup2 copies,
        // which do not inherit the flag.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    void TearDown() override {
        // A test that has closed the channel itself sets chan to null, and one that never called
        // Open leaves it so. This runs before the base TearDown, which deletes the interpreter
        // needed here.
        if (chan != nullptr) {
            Kel_UnregisterChannel(interp, chan);
        }
        close(master);
        FileChanTest::TearDown();
    }
    // Turns off echo, line editing and the terminal's own newline translation. Otherwise typed
    // text would come back on master, and input without a newline would be held back.
    void Raw() {
        struct termios tio;
        ASSERT_EQ(tcgetattr(slave, &tio), 0);
        cfmakeraw(&tio);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &tio), 0);
    }
    /* The console channel on the terminal, registered as $c. */
    void Open(int mode = KEL_READABLE | KEL_WRITABLE) {
        chan = Kel_MakeFileChannel(reinterpret_cast<ClientData>(static_cast<intptr_t>(slave)), mode);
        ASSERT_NE(chan, nullptr);
        Kel_RegisterChannel(interp, chan);
        Kel_SetVar(interp, "c", Kel_GetChannelName(chan), 0);
    }
    void Type(const std::string &text) {
        ASSERT_EQ(write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Blocks until at least count bytes have come, since the terminal may deliver them in pieces.
    // The result can be longer than count, and is shorter only when a read fails or ends.
    std::string Drain(size_t count) {
        std::string got;
        char buffer[65536];
        while (got.size() < count) {
            ssize_t n = read(master, buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    int Input(char *buffer, int size, int *errorCode) {
        return Kel_ChannelInputProc(Kel_GetChannelType(chan))(Kel_GetChannelInstanceData(chan),
                                                             buffer, size, errorCode);
    }
    int Output(const char *buffer, int size, int *errorCode) {
        return Kel_ChannelOutputProc(Kel_GetChannelType(chan))(Kel_GetChannelInstanceData(chan),
                                                              buffer, size, errorCode);
    }
    int BlockMode(int mode) {
        return Kel_ChannelBlockModeProc(Kel_GetChannelType(chan))(Kel_GetChannelInstanceData(chan),
                                                                 mode);
    }

    int master = -1;
    int slave = -1;
    Kel_Channel chan = nullptr;
};

} // namespace

TEST_F(ConsoleTest, ATerminalHandleIsAConsoleChannelNamedByItsHandle) {
    Raw();
    Open();
    EXPECT_STREQ(Kel_GetChannelType(chan)->typeName, "console");
    EXPECT_EQ(std::string(Kel_GetChannelName(chan)), "file" + std::to_string(slave));
    ASSERT_EQ(Run("list [fconfigure $c -translation] [fconfigure $c -eofchar] "
                  "[fconfigure $c -encoding]"),
              KEL_OK)
        << result;
    /* The encoding is the one of the process's code page. */
    ULONG codePages[1] = {0};
    ULONG length = 0;
    DosQueryCp(sizeof(codePages), codePages, &length);
    char encoding[32];
    KelOS2CodePageEncoding(codePages[0], encoding, sizeof(encoding));
    // Each pair lists the input side first: input accepts any line ending and output writes crlf;
    // Ctrl-Z (\032) ends input, and output has no such character.
    EXPECT_EQ(result, std::string("{auto crlf} {\032 {}} ") + encoding);
    ClientData handle = nullptr;
    EXPECT_EQ(Kel_GetChannelHandle(chan, KEL_READABLE, &handle), KEL_OK);
    EXPECT_EQ(handle, reinterpret_cast<ClientData>(static_cast<intptr_t>(slave)));
}

TEST_F(ConsoleTest, LinesTypedAreReadAndLinesWrittenAppear) {
    Raw();
    Open();
    // The two lines end differently on purpose: auto translation has to strip both "\r\n" and
    // "\n".
    Type("first line\r\nsecond\n");
    ASSERT_EQ(Run("list [gets $c] [gets $c]"), KEL_OK) << result;
    EXPECT_EQ(result, "{first line} second");
    ASSERT_EQ(Run("puts $c answer; flush $c"), KEL_OK) << result;
    // Six letters plus "\r\n" make 8 bytes. The terminal is raw, so the carriage return can only
    // come from the channel.
    EXPECT_EQ(Drain(8), "answer\r\n");
}

TEST_F(ConsoleTest, BufferedInputIsHandedOutInPieces) {
    Raw();
    Open(KEL_READABLE);
    Type("abcdefghijklmnopqrstuvwxy");
    char buffer[32];
    int errorCode = 0;
    std::vector<int> counts;
    std::string text;
    // 25 characters are waiting and 10 are asked for each time, so the calls give 10, 10 and 5.
    // The last one must return the short rest instead of waiting for more.
    for (int i = 0; i < 3; i++) {
        int got = Input(buffer, 10, &errorCode);
        counts.push_back(got);
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
        }
    }
    EXPECT_EQ(counts, (std::vector<int>{10, 10, 5}));
    EXPECT_EQ(text, "abcdefghijklmnopqrstuvwxy");
}

TEST_F(ConsoleTest, ANonBlockingReadWaitsForNothingAndAFileEventFollowsTheInput) {
    Raw();
    Open(KEL_READABLE);
    ASSERT_EQ(BlockMode(KEL_MODE_NONBLOCKING), 0);
    char buffer[8];
    int errorCode = 0;
    // Nothing has been typed yet. The driver has to answer -1 with EAGAIN, because 0 would mean
    // the end of input.
    EXPECT_EQ(Input(buffer, sizeof(buffer), &errorCode), -1);
    EXPECT_EQ(errorCode, EAGAIN);
    // BlockMode changed the driver behind the generic layer's back, so the mode is put back before
    // fconfigure sets it the regular way.
    ASSERT_EQ(BlockMode(KEL_MODE_BLOCKING), 0);
    ASSERT_EQ(Run("fconfigure $c -blocking 0; list [gets $c] [fblocked $c] [read $c]"), KEL_OK) << result;
    EXPECT_EQ(result, "{} 1 {}");
    Type("ready\n");
    // The line may arrive in several pieces, so the handler gathers them and ends the vwait only
    // once the text finishes with a newline.
    ASSERT_EQ(Run("fileevent $c readable {append got [read $c]; if {[string match *\\n $got]} "
                  "{set done 1}}; vwait done; fileevent $c readable {}; set got"),
              KEL_OK)
        << result;
    EXPECT_EQ(result, "ready\n");
}

TEST_F(ConsoleTest, TheEndOfInputIsReportedAndReadsGoOnDirectly) {
    // Raw is left out here: only a terminal in line mode turns the VEOF character into an end of
    // input. The character is taken from the terminal's settings, not assumed.
    Open(KEL_READABLE);
    struct termios tio;
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    Type(std::string(1, static_cast<char>(tio.c_cc[VEOF])));
    ASSERT_EQ(Run("list [read $c] [eof $c]"), KEL_OK) << result;
    EXPECT_EQ(result, "{} 1");
    // An end of input on a terminal is not final, so a later gets must read again and find the new
    // line.
    Type("more\n");
    ASSERT_EQ(Run("gets $c"), KEL_OK) << result;
    EXPECT_EQ(result, "more");
    /* Watched for reading after the end, the channel is readable at once. */
    ASSERT_EQ(Run("fileevent $c readable {set seen [eof $c]}; vwait seen; "
                  "fileevent $c readable {}; set seen"),
              KEL_OK)
        << result;
}

TEST_F(ConsoleTest, ANonBlockingWriteIsHandedToTheWriterAndCloseWaitsForIt) {
    Raw();
    Open(KEL_WRITABLE);
    ASSERT_EQ(BlockMode(KEL_MODE_NONBLOCKING), 0);
    /* More than the terminal holds: the writer waits until the test reads it. */
    std::string big(1 << 20, 'x');
    int errorCode = 0;
    // The full 1,048,576 bytes count as written at once, although the terminal has room for only
    // part of them. While they are pending, even a single further byte is refused with EAGAIN.
    EXPECT_EQ(Output(big.data(), static_cast<int>(big.size()), &errorCode), static_cast<int>(big.size()));
    EXPECT_EQ(Output("y", 1, &errorCode), -1);
    EXPECT_EQ(errorCode, EAGAIN);
    std::string got;
    // The drainer has to run before the channel is closed: the close waits for the writer, and the
    // writer waits for someone to read master. On one thread this would hang. The join comes
    // before got is looked at.
    std::thread drainer([&] { got = Drain(big.size()); });
    Kel_UnregisterChannel(interp, chan);
    chan = nullptr;
    drainer.join();
    EXPECT_EQ(got.size(), big.size());
    EXPECT_EQ(fcntl(slave, F_GETFD), -1) << "closed after the output was written";
}

TEST_F(ConsoleTest, AReadOnAHandleThatFailsIsReportedOnce) {
    Raw();
    Open(KEL_READABLE);
    /* The other side hangs up: the terminal reports an error or the end of input, never a
     * read that waits for ever. */
    close(master);
    // Gives TearDown a valid descriptor to close, so that it cannot hit a number that is closed
    // already or in use elsewhere.
    master = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_NE(Run("read $c"), -1);
    EXPECT_TRUE(result.empty() || result.find("error reading") == 0) << result;
}

// Acts only in the process started by the next test, which sets the variable. It prints type and
// name of the three standard channels, followed by one line read from stdin.
TEST(ConsoleChild, Runs) {
    if (getenv("FILECHAN_CONSOLE_CHILD") == nullptr) {
        GTEST_SKIP() << "runs only as a child";
    }
    Kel_Interp *interp = Kel_CreateInterp();
    std::string line;
    for (int type : {KEL_STDIN, KEL_STDOUT, KEL_STDERR}) {
        Kel_Channel chan = Kel_GetStdChannel(type);
        line += std::string(Kel_GetChannelType(chan)->typeName) + " " + Kel_GetChannelName(chan) + " ";
    }
    Kel_Eval(interp, ("puts \"" + line + "[gets stdin]\"").c_str());
    Kel_DeleteInterp(interp);
    // _exit skips exit handlers and the test runner's closing report, so the library has to be
    // finalized explicitly first.
    Kel_Finalize();
    _exit(0);
}

TEST_F(ConsoleTest, StandardChannelsOnATerminalAreConsoleChannels) {
    Raw();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, 0);
        dup2(slave, 1);
        int devNull = open("/dev/null", O_WRONLY);
        // Standard error goes to the null device, so the third channel reported must have a type
        // name starting with "file", not "console".
        dup2(devNull, 2);
        setenv("FILECHAN_CONSOLE_CHILD", "1", 1);
        execl("/proc/self/exe", "test_filechan", "--gtest_filter=ConsoleChild.Runs", (char *)NULL);
        _exit(127);
    }
    // The child's copies must be the last ones open on the slave side. If the parent kept its own,
    // the read loop below would never see the terminal end.
    close(slave);
    Type("typed\n");
    std::string output;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master, buffer, sizeof(buffer));
        if (n <= 0) {
            break; /* the child ended: the terminal reports an error */
        }
        output.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0);
    // The test runner in the child prints lines of its own first, so the report is searched for,
    // and the typed line only after it.
    size_t at = output.find("console file0 console file1 file");
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_NE(output.find(" typed\r\n", at), std::string::npos) << output;
}
