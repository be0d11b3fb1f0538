// TCP channels through their C interface over loopback: descriptors, accept procedures,
// wrapped sockets, resets, background connects in non-blocking mode and interpreter deletion.
#include "kelIO.h"
#include "kelOS2.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

/* A plain listening socket on a loopback port chosen by the system. */
struct RawListener {
    // The destructor closes whatever number is left here. A test that closes the descriptor early
    // must set this to -1, so that the second close fails harmlessly instead of hitting a
    // descriptor that has since been reused.
    int fd = -1;
    int port = 0;
    // Connections complete in the kernel before anyone calls accept, so one thread can connect
    // first and accept later. The backlog limits how many may wait that way; tests pass 0 to make
    // the queue fill after one connection.
    explicit RawListener(int backlog = 8) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(listen(fd, backlog), 0);
        // Binding to port 0 let the system choose, so the real port has to be read back, in
        // network byte order.
        socklen_t len = sizeof(addr);
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~RawListener() { close(fd); }
};

/* A plain socket connected to a loopback port. */
int RawConnect(int port) {
    // The socket is blocking, so connect returns once the handshake is done, even if the listener
    // has not accepted yet. The caller owns the descriptor and must close it or hand it to a
    // channel.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    return fd;
}

// Gives the port of the socket's own end: for a server the one clients connect to, for a client
// the one its peer sees.
int LocalPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    return ntohs(addr.sin_port);
}

// The descriptor travels as an integer inside a pointer, hence the cast through intptr_t before
// narrowing. It still belongs to the channel, so callers only inspect it.
int Handle(Kel_Channel chan) {
    ClientData handle = nullptr;
    EXPECT_EQ(Kel_GetChannelHandle(chan, KEL_READABLE, &handle), KEL_OK);
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

/* What an accept procedure was given. */
struct Accepted {
    Kel_Channel chan = nullptr;
    std::string address;
    int port = -1;
    int calls = 0;
};

// Copies the address into a string, so the record does not depend on how long the caller's buffer
// lives. A further connection would overwrite the channel, which is why tests check the call count
// as well.
void RecordAccept(ClientData data, Kel_Channel chan, char *address, int port) {
    auto *acceptedPtr = static_cast<Accepted *>(data);
    acceptedPtr->chan = chan;
    acceptedPtr->address = address;
    acceptedPtr->port = port;
    acceptedPtr->calls++;
}

/* Whether output waits in the channel's buffers. */
bool OutputQueued(Kel_Channel chan) {
    // Unsent bytes can sit in the queue or in the current output buffer, so both have to be empty
    // before output counts as gone.
    ChannelState *statePtr = reinterpret_cast<Channel *>(chan)->state;
    return statePtr->outQueueHead != nullptr ||
           (statePtr->curOutPtr != nullptr && BytesLeft(statePtr->curOutPtr) > 0);
}

class Tcp : public testing::Test {
  protected:
    void SetUp() override {
        KelOS2SetUsePm(0);
        KelInitSubsystems();
        interp = Kel_CreateInterp();
    }
    void TearDown() override {
        // A test that deletes the interpreter itself must store a replacement or nullptr in
        // interp, or it would be deleted twice here.
        if (interp != nullptr) {
            Kel_DeleteInterp(interp);
        }
        Kel_Finalize();
    }

    /* Runs the event loop until done() holds or a guard timer of ten seconds fires. */
    template <typename Done> bool RunUntil(Done done) {
        // The timer handler writes to this local through a pointer, so the timer must not outlive
        // the call.
        bool expired = false;
        Kel_TimerToken guard = Kel_CreateTimerHandler(
            10000, [](ClientData data) { *static_cast<bool *>(data) = true; }, &expired);
        while (!done() && !expired) {
            // This call may sleep until something happens; the guard timer makes sure that
            // something eventually does.
            Kel_DoOneEvent(KEL_ALL_EVENTS);
        }
        Kel_DeleteTimerHandler(guard);
        // The condition is asked again so that success arriving together with the timeout still
        // counts as success.
        return done();
    }

    // Folds a failure into the returned text behind "ERROR ", so one string comparison checks both
    // the code and the message. The value is copied out before the dynamic string is freed.
    std::string Option(Kel_Channel chan, const char *name) {
        Kel_DString ds;
        Kel_DStringInit(&ds);
        int code = Kel_GetChannelOption(interp, chan, name, &ds);
        std::string value =
            code == KEL_OK ? std::string(Kel_DStringValue(&ds)) : "ERROR " + std::string(Kel_GetStringResult(interp));
        Kel_DStringFree(&ds);
        return value;
    }
    // The marker "<-1>" keeps a failed read apart from an empty line, for which n is 0. It does
    // not tell end of file from blocked input; callers ask the channel for that.
    std::string Gets(Kel_Channel chan) {
        Kel_DString ds;
        Kel_DStringInit(&ds);
        int n = Kel_Gets(chan, &ds);
        std::string line = n < 0 ? "<-1>" : std::string(Kel_DStringValue(&ds));
        Kel_DStringFree(&ds);
        return line;
    }

    Kel_Interp *interp = nullptr;
};

// Both ends live in this one thread. The client opens without help from the server, but the accept
// procedure runs from the event loop, so accepted.chan is valid only after RunUntil.
TEST_F(Tcp, EverySocketIsCloseOnExecAndTheServerHasNoDirections) {
    Accepted accepted;
    Kel_Channel server = Kel_OpenTcpServer(interp, 0, "127.0.0.1", RecordAccept, &accepted);
    ASSERT_NE(server, nullptr) << Kel_GetStringResult(interp);
    int port = LocalPort(Handle(server));
    Kel_Channel client = Kel_OpenTcpClient(interp, port, "127.0.0.1", nullptr, 0, 0);
    ASSERT_NE(client, nullptr) << Kel_GetStringResult(interp);
    ASSERT_TRUE(RunUntil([&] { return accepted.calls == 1; }));

    struct Row {
        const char *what;
        Kel_Channel chan;
        int mode;
    } rows[] = {
        {"server", server, 0},
        {"client", client, KEL_READABLE | KEL_WRITABLE},
        {"accepted", accepted.chan, KEL_READABLE | KEL_WRITABLE},
    };
    for (const Row &row : rows) {
        int fd = Handle(row.chan);
        // The name is built from the descriptor, so descriptor 7 gives "sock7".
        EXPECT_EQ(Kel_GetChannelName(row.chan), "sock" + std::to_string(fd)) << row.what;
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << row.what;
        EXPECT_EQ(Kel_GetChannelMode(row.chan), row.mode) << row.what;
        EXPECT_STREQ(Kel_GetChannelType(row.chan)->typeName, "tcp") << row.what;
    }
    EXPECT_EQ(accepted.address, "127.0.0.1");
    // The accept procedure is told the remote port, which is the client's own local port.
    EXPECT_EQ(accepted.port, LocalPort(Handle(client)));
    EXPECT_EQ(Option(accepted.chan, "-translation"), "auto crlf");

    EXPECT_EQ(Kel_Close(nullptr, accepted.chan), KEL_OK);
    EXPECT_EQ(Kel_Close(nullptr, client), KEL_OK);
    EXPECT_EQ(Kel_Close(nullptr, server), KEL_OK);
}

// The spare listener serves just to find a free port: it is closed at once so that the client can
// bind the same number.
TEST_F(Tcp, AClientBindsTheLocalAddressAndPortAsked) {
    RawListener listener;
    RawListener spare;
    int myport = spare.port;
    close(spare.fd);
    // By the time the destructor runs, the old number may belong to the client's socket, so it
    // must be forgotten here.
    spare.fd = -1;
    Kel_Channel client = Kel_OpenTcpClient(interp, listener.port, "localhost", "127.0.0.1", myport, 0);
    ASSERT_NE(client, nullptr) << Kel_GetStringResult(interp);
    EXPECT_EQ(LocalPort(Handle(client)), myport);
    EXPECT_EQ(Kel_Close(nullptr, client), KEL_OK);
}

TEST_F(Tcp, AWrappedSocketCarriesLinesBothWays) {
    RawListener listener;
    int fd = RawConnect(listener.port);
    int peer = accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    Kel_Channel chan = Kel_MakeTcpClientChannel(reinterpret_cast<ClientData>(static_cast<intptr_t>(fd)));
    ASSERT_NE(chan, nullptr);
    EXPECT_EQ(Kel_GetChannelName(chan), "sock" + std::to_string(fd));
    EXPECT_EQ(Option(chan, "-translation"), "auto crlf");
    // The first ten characters are the address and the space after it; what follows depends on the
    // machine and the port.
    EXPECT_EQ(Option(chan, "-peername").substr(0, 10), "127.0.0.1 ");

    // The count is of bytes after translation: four characters, with the newline written as two
    // bytes, make 5.
    ASSERT_EQ(Kel_WriteChars(chan, "out\n", -1), 5);
    ASSERT_EQ(Kel_Flush(chan), KEL_OK);
    char buf[16] = {};
    ASSERT_EQ(recv(peer, buf, sizeof(buf), 0), 5);
    EXPECT_STREQ(buf, "out\r\n");
    ASSERT_EQ(send(peer, "in\r\n", 4, 0), 4);
    EXPECT_EQ(Gets(chan), "in");
    close(peer);
    EXPECT_EQ(Kel_Close(nullptr, chan), KEL_OK);
}

TEST_F(Tcp, AConnectionResetByThePeerReadsAsEndOfFile) {
    RawListener listener;
    Kel_Channel chan = Kel_OpenTcpClient(interp, listener.port, "127.0.0.1", nullptr, 0, 0);
    ASSERT_NE(chan, nullptr) << Kel_GetStringResult(interp);
    int peer = accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    /* Unread data plus a zero linger time make the close send a reset. */
    ASSERT_EQ(Kel_WriteChars(chan, "unread\n", -1), 8);
    ASSERT_EQ(Kel_Flush(chan), KEL_OK);
    char byte;
    // Taking one byte proves that the data has arrived and leaves seven of the eight unread.
    ASSERT_EQ(recv(peer, &byte, 1, 0), 1);
    linger lingerOpt{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &lingerOpt, sizeof(lingerOpt));
    close(peer);

    EXPECT_EQ(Gets(chan), "<-1>");
    EXPECT_TRUE(Kel_Eof(chan));
    EXPECT_EQ(Kel_Close(nullptr, chan), KEL_OK);
}

TEST_F(Tcp, ANonBlockingReadBeforeTheConnectIsMadeWouldBlock) {
    /* A full accept queue leaves the next connect in progress. */
    RawListener listener(0);
    int first = RawConnect(listener.port);
    // The last argument asks for a background connect. Without it the open would wait here for a
    // queue that nobody empties.
    Kel_Channel chan = Kel_OpenTcpClient(interp, listener.port, "127.0.0.1", nullptr, 0, 1);
    ASSERT_NE(chan, nullptr) << Kel_GetStringResult(interp);
    // Non-blocking mode must be set before the read, which would otherwise wait for the connect.
    ASSERT_EQ(Kel_SetChannelOption(interp, chan, "-blocking", "0"), KEL_OK);
    EXPECT_EQ(Option(chan, "-peername"), "ERROR can't get peername: socket is not connected");
    char buf[8];
    // Zero bytes alone could also mean end of file, so the two checks that follow tell the cases
    // apart.
    EXPECT_EQ(Kel_Read(chan, buf, sizeof(buf)), 0);
    EXPECT_TRUE(Kel_InputBlocked(chan));
    EXPECT_FALSE(Kel_Eof(chan));
    EXPECT_EQ(Option(chan, "-error"), "");
    EXPECT_EQ(Kel_Close(nullptr, chan), KEL_OK);
    close(first);
}

TEST_F(Tcp, NonBlockingOutputWaitsInTheBackgroundForTheConnect) {
    RawListener listener(0);
    int first = RawConnect(listener.port);
    Kel_Channel chan = Kel_OpenTcpClient(interp, listener.port, "127.0.0.1", nullptr, 0, 1);
    ASSERT_NE(chan, nullptr) << Kel_GetStringResult(interp);
    ASSERT_EQ(Kel_SetChannelOption(interp, chan, "-blocking", "0"), KEL_OK);
    ASSERT_EQ(Kel_WriteChars(chan, "queued\n", -1), 8);
    // The flush reports success although nothing could be sent yet: the data stays queued for the
    // event loop.
    EXPECT_EQ(Kel_Flush(chan), KEL_OK);
    EXPECT_TRUE(OutputQueued(chan));

    /* Room in the accept queue lets the connect through; the event loop then sends the data. */
    int firstPeer = accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(firstPeer, 0);
    // The kernel retries the pending connect on its own timer, so this can take a second or more;
    // the guard in RunUntil leaves room for that.
    ASSERT_TRUE(RunUntil([&] { return !OutputQueued(chan); }));
    int peer = accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    char buf[16] = {};
    ASSERT_EQ(recv(peer, buf, sizeof(buf), 0), 8);
    EXPECT_STREQ(buf, "queued\r\n");
    EXPECT_EQ(Kel_Close(nullptr, chan), KEL_OK);
    close(peer);
    close(firstPeer);
    close(first);
}

TEST_F(Tcp, AServerWhoseInterpreterHasGoneClosesNewConnections) {
    Kel_Interp *other = Kel_CreateInterp();
    const char *script = "socket -server {set never} -myaddr 127.0.0.1 0";
    ASSERT_EQ(Kel_Eval(interp, script), KEL_OK) << Kel_GetStringResult(interp);
    Kel_Channel server = Kel_GetChannel(interp, Kel_GetStringResult(interp), nullptr);
    ASSERT_NE(server, nullptr);
    // The second registration keeps the server channel open when the first interpreter is deleted,
    // so it has to come before the deletion.
    Kel_RegisterChannel(other, server);
    int port = LocalPort(Handle(server));
    Kel_DeleteInterp(interp);
    // TearDown now deletes the surviving interpreter instead of the one already gone.
    interp = other;

    int fd = RawConnect(port);
    Kel_Channel client = Kel_MakeTcpClientChannel(reinterpret_cast<ClientData>(static_cast<intptr_t>(fd)));
    ASSERT_NE(client, nullptr);
    std::vector<int> masks;
    Kel_CreateChannelHandler(
        client, KEL_READABLE, [](ClientData data, int mask) { static_cast<std::vector<int> *>(data)->push_back(mask); },
        &masks);
    // One loop drives both sides: it lets the server take and close the connection, then reports
    // the client readable because of the end of file.
    ASSERT_TRUE(RunUntil([&] { return !masks.empty(); }));
    EXPECT_EQ(Gets(client), "<-1>");
    EXPECT_TRUE(Kel_Eof(client));
    EXPECT_EQ(Kel_Close(nullptr, client), KEL_OK);
    // The server is registered in an interpreter, so it is released by unregistering, unlike the
    // client, which was never registered and is closed directly.
    EXPECT_EQ(Kel_UnregisterChannel(other, server), KEL_OK);
}

TEST_F(Tcp, OpenFailuresLeaveTheMessageAndErrorCode) {
    RawListener gone;
    int port = gone.port;
    // The port was in use a moment ago and now has no listener, so a connect to it is refused.
    close(gone.fd);
    gone.fd = -1;
    struct Row {
        const char *host;
        const char *message;
        const char *errorCode;
    } rows[] = {
        {"127.0.0.1", "couldn't open socket: connection refused",
         "POSIX ECONNREFUSED {connection refused}"},
        {"no.such.host.invalid", "couldn't open socket: host is unreachable",
         "POSIX EHOSTUNREACH {host is unreachable}"},
    };
    for (const Row &row : rows) {
        // Clears the previous row's message, so a match can come only from this open.
        Kel_ResetResult(interp);
        EXPECT_EQ(Kel_OpenTcpClient(interp, port, row.host, nullptr, 0, 0), nullptr);
        EXPECT_STREQ(Kel_GetStringResult(interp), row.message);
        EXPECT_STREQ(Kel_GetVar(interp, "errorCode", KEL_GLOBAL_ONLY), row.errorCode);
    }
    /* A port in use cannot be taken by a second server. */
    RawListener busy;
    Kel_ResetResult(interp);
    EXPECT_EQ(Kel_OpenTcpServer(interp, busy.port, "127.0.0.1", nullptr, nullptr), nullptr);
    EXPECT_STREQ(Kel_GetStringResult(interp), "couldn't open socket: address already in use");
}

} // namespace
