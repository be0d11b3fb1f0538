// Tests of serial channels on a pseudo-terminal mapped as a COM port: data both ways, the
// -mode option set and read back, reads that would wait, file events and comm errors.
#include "fileChanFixture.h"
#include "kelOS2Int.h"

#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

// Maps one side of a pseudo-terminal to COM2 through the environment, opens it by script as $c,
// and acts as the attached device on the master side: Send supplies incoming bytes and Receive
// collects outgoing ones. Tests configure and read the channel mostly through scripts; chan gives
// direct access for its type, its name and the handle needed to inject errors. The setting must be
// in place before the open, and TearDown closes the channel while master and the interpreter still
// exist.
class SerialTest : public FileChanTest {
  protected:
    void SetUp() override {
        FileChanTest::SetUp();
        int slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        // The name is copied before slave is closed, because ttyname returns a buffer that later
        // calls may overwrite. The channel opens the device again by this name.
        std::string port = ttyname(slave);
        close(slave);
        // Entries are separated by semicolons. COM3 points to a path that does not exist, for the
        // test of missing ports.
        setenv("OS2_COMPORTS", ("COM3=" + Path("none") + ";COM2=" + port).c_str(), 1);
        ASSERT_EQ(Run("set c [open com2: r+]"), KEL_OK) << result;
        chan = Kel_GetChannel(interp, result.c_str(), nullptr);
        ASSERT_NE(chan, nullptr);
    }
    void TearDown() override {
        Run("close $c");
        unsetenv("OS2_COMPORTS");
        close(master);
        FileChanTest::TearDown();
    }
    void Send(const std::string &text) {
        ASSERT_EQ(write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Waits until count bytes have arrived, in however many pieces, and returns less only if a
    // read fails or ends.
    std::string Receive(size_t count) {
        std::string got;
        char buffer[256];
        while (got.size() < count) {
            ssize_t n = read(master, buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    HFILE Handle() {
        ClientData handle = nullptr;
        Kel_GetChannelHandle(chan, KEL_READABLE, &handle);
        // The handle is a small integer carried in a pointer, so it goes through uintptr_t before
        // being narrowed.
        return static_cast<HFILE>(reinterpret_cast<uintptr_t>(handle));
    }

    int master = -1;
    Kel_Channel chan = nullptr;
};

} // namespace

TEST_F(SerialTest, AMappedPortIsASerialChannelCarryingDataBothWays) {
    EXPECT_STREQ(Kel_GetChannelType(chan)->typeName, "serial");
    EXPECT_EQ(std::string(Kel_GetChannelName(chan)).compare(0, 4, "file"), 0);
    ASSERT_EQ(Run("fconfigure $c -translation"), KEL_OK);
    EXPECT_EQ(result, "auto crlf");
    // Binary translation keeps the bytes as they are, so exactly the 5 of "hello" arrive.
    ASSERT_EQ(Run("fconfigure $c -translation binary; puts -nonewline $c hello; flush $c"), KEL_OK)
        << result;
    EXPECT_EQ(Receive(5), "hello");
    Send("world\n");
    ASSERT_EQ(Run("gets $c"), KEL_OK) << result;
    EXPECT_EQ(result, "world");
}

TEST_F(SerialTest, TheModeIsSetAndReadBack) {
    // The rows run in order on one open port. After "4800,S,7,2", the short "19200,e" reads back
    // with 1 stop bit, so a stop value left out is not carried over from the row before.
    const struct {
        const char *value;
        int code;
        const char *after; /* -mode afterwards, or the error message */
    } cases[] = {
        {"9600,n,8,1", KEL_OK, "9600,n,8,1"},
        {"4800,S,7,2", KEL_OK, "4800,s,7,2"},
        {"19200,e", KEL_OK, "19200,e,7,1"},
        {"2400,o,5,1.5", KEL_OK, "2400,o,5,1.5"},
        {"9600,x,8,1", KEL_ERROR,
         "bad parity value for  -mode: should be 'n', 'o', 'e', 'm' or 's'"},
        {"9600", KEL_ERROR, "bad parity value for  -mode: should be 'n', 'o', 'e', 'm' or 's'"},
        {"", KEL_ERROR, "bad value for -mode: should be baud,parity,data,stop"},
        {"12345,n,8,1", KEL_ERROR, "can't set comm state"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Run(std::string("fconfigure $c -mode {") + c.value + "}"), c.code) << c.value;
        // After a successful set, the mode is queried to fill result; after a failure, result
        // already holds the message to compare.
        if (c.code == KEL_OK) {
            Run("fconfigure $c -mode");
        }
        EXPECT_EQ(result, c.after) << c.value;
    }
    ASSERT_EQ(Run("list [fconfigure $c -pollinterval] [fconfigure $c -lasterror]"), KEL_OK);
    EXPECT_EQ(result, "10 {}");
    EXPECT_EQ(Run("fconfigure $c -pollinterval 20"), KEL_ERROR);
    EXPECT_NE(result.find("should be one of"), std::string::npos) << result;
    EXPECT_NE(result.find("-mode"), std::string::npos) << result;
    ASSERT_EQ(Run("fconfigure $c"), KEL_OK);
    // The rows that failed and the refused -pollinterval changed nothing: the mode is still that
    // of the last accepted row, and the interval is still 10.
    EXPECT_NE(result.find("-mode 2400,o,5,1.5 -pollinterval 10"), std::string::npos) << result;
}

TEST_F(SerialTest, ANonBlockingReadTakesWhatIsQueuedAndAFileEventFollowsData) {
    ASSERT_EQ(Run("fconfigure $c -blocking 0 -translation binary; list [gets $c] [fblocked $c]"),
              KEL_OK)
        << result;
    EXPECT_EQ(result, "{} 1");
    Send("abc");
    // The three bytes may come in separate events, so the handler adds them up and ends the vwait
    // at a length of 3.
    ASSERT_EQ(Run("fileevent $c readable {append got [read $c]; if {[string length $got] >= 3} "
                  "{set done 1}}; vwait done; fileevent $c readable {}; set got"),
              KEL_OK)
        << result;
    EXPECT_EQ(result, "abc");
}

TEST_F(SerialTest, ACommErrorFailsTheNextReadAndIsReported) {
    // The error is injected before any data is sent, so the next read has to fail even though a
    // complete line is on its way.
    ASSERT_EQ(Os2TestInjectCommError(Handle(), CE_FRAMINGERROR | CE_PARITYERROR), NO_ERROR);
    Send("x\n");
    EXPECT_EQ(Run("gets $c"), KEL_ERROR);
    EXPECT_EQ(result, std::string("error reading \"") + Kel_GetChannelName(chan) +
                          "\": I/O error");
    ASSERT_EQ(Run("fconfigure $c -lasterror"), KEL_OK);
    // The names come in the driver's order, parity before framing, whatever order the flags were
    // combined in above.
    EXPECT_EQ(result, "PARITY_ERROR FRAMING_ERROR");
    // The error is reported once and costs no data: the line sent before the failed read is still
    // delivered.
    ASSERT_EQ(Run("gets $c"), KEL_OK) << result;
    EXPECT_EQ(result, "x");
}

TEST_F(SerialTest, AnUnmappedOrMissingPortIsNotFound) {
    // com1 has no entry in the setting, while COM3 has one that leads nowhere. Both give the same
    // message, with the name spelled as the script gave it.
    for (const char *name : {"com1", "COM3:"}) {
        EXPECT_EQ(Run(std::string("open ") + name + " r+"), KEL_ERROR) << name;
        EXPECT_EQ(result, std::string("couldn't open \"") + name + "\": no such file or directory");
    }
}
