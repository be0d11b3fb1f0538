// The "tcp" channel type: client sockets (connecting at once or in the background), server
// sockets that hand accepted connections to a procedure, and channels over connected sockets.
#include "kelOS2Int.h"

#include <emxerrno.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/* Flag bits of a socket's state. */
constexpr int TCP_NONBLOCKING = 1;   /* the channel is in non-blocking mode */
constexpr int TCP_ASYNC_CONNECT = 2; /* a background connect has not finished yet */
constexpr int TCP_SERVER = 4;        /* a listening socket: the accept handler owns its events */

constexpr int SOCKET_BUFSIZE = 4096;
constexpr int SERVER_BACKLOG = 100;

struct TcpState {
    Kel_Channel channel;
    int fd;
    int flags;
    Kel_TcpAcceptProc *acceptProc;
    ClientData acceptProcData;
};

int TcpCloseProc(ClientData instanceData, Kel_Interp *interp);
int TcpInputProc(ClientData instanceData, char *buf, int toRead, int *errorCodePtr);
int TcpOutputProc(ClientData instanceData, const char *buf, int toWrite, int *errorCodePtr);
int TcpGetOptionProc(ClientData instanceData, Kel_Interp *interp, const char *optionName,
                     Kel_DString *dsPtr);
void TcpWatchProc(ClientData instanceData, int mask);
int TcpGetHandleProc(ClientData instanceData, int direction, ClientData *handlePtr);
int TcpBlockModeProc(ClientData instanceData, int mode);

Kel_ChannelType tcpChannelType = {
    "tcp",
    KEL_CHANNEL_VERSION_2,
    TcpCloseProc,
    TcpInputProc,
    TcpOutputProc,
    NULL, /* seek */
    NULL, /* set option */
    TcpGetOptionProc,
    TcpWatchProc,
    TcpGetHandleProc,
    NULL, /* close2 */
    TcpBlockModeProc,
    NULL, /* flush */
    NULL, /* handler */
};

/* Turns the errno of a failed host call into the runtime's numbering and returns it. */
int HostErrno() {
    errno = _emx_errno_from_host(errno);
    return errno;
}

/* Sets or clears the descriptor's non-blocking flag: 0, or -1 with errno converted. */
int SetNonBlocking(int fd, bool on) {
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1) {
        flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        if (fcntl(fd, F_SETFL, flags) != -1) {
            return 0;
        }
    }
    HostErrno();
    return -1;
}

/* Fills an Internet address from a host (dotted or by name; none means any address) and a
 * port; false with errno set when the host is unknown. */
bool TcpCreateSocketAddress(struct sockaddr_in *sockaddrPtr, const char *host, int port) {
    memset(sockaddrPtr, 0, sizeof(*sockaddrPtr));
    sockaddrPtr->sin_family = AF_INET;
    sockaddrPtr->sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
    if (host == NULL) {
        sockaddrPtr->sin_addr.s_addr = INADDR_ANY;
        return true;
    }
    Kel_DString ds;
    const char *native = Kel_UtfToExternalDString(NULL, host, -1, &ds);
    in_addr_t addr = inet_addr(native);
    bool found = true;
    if (addr != INADDR_NONE) {
        sockaddrPtr->sin_addr.s_addr = addr;
    } else {
        struct hostent *hostent = gethostbyname(native);
        if (hostent != NULL && hostent->h_addrtype == AF_INET && hostent->h_addr_list[0] != NULL) {
            memcpy(&sockaddrPtr->sin_addr, hostent->h_addr_list[0], sizeof(sockaddrPtr->sin_addr));
        } else {
            errno = EMX_EHOSTUNREACH;
            found = false;
        }
    }
    Kel_DStringFree(&ds);
    return found;
}

/* Makes a listening or connecting socket; NULL with the message in interp on failure. */
TcpState *TcpCreateSocket(Kel_Interp *interp, int port, const char *host, int server,
                          const char *myaddr, int myport, int async) {
    struct sockaddr_in sockaddr;
    struct sockaddr_in mysockaddr;
    bool local = myaddr != NULL || myport != 0;
    int sock = -1;
    int status = -1;
    bool connecting = false;

    if (!TcpCreateSocketAddress(&sockaddr, host, port) ||
        (local && !TcpCreateSocketAddress(&mysockaddr, myaddr, myport))) {
        goto failed;
    }
    sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        HostErrno();
        goto failed;
    }
    KelSockMinimumBuffers(sock, SOCKET_BUFSIZE);

    if (server) {
        int reuse = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        status = bind(sock, reinterpret_cast<struct sockaddr *>(&sockaddr), sizeof(sockaddr));
        if (status != -1) {
            status = listen(sock, SERVER_BACKLOG);
        }
        if (status < 0) {
            HostErrno();
        }
    } else {
        if (local) {
            int reuse = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
            status = bind(sock, reinterpret_cast<struct sockaddr *>(&mysockaddr),
                          sizeof(mysockaddr));
            if (status < 0) {
                HostErrno();
                goto failed;
            }
        }
        if (async && SetNonBlocking(sock, true) != 0) {
            goto failed;
        }
        status = connect(sock, reinterpret_cast<struct sockaddr *>(&sockaddr), sizeof(sockaddr));
        if (status < 0) {
            /* An interrupted connect goes on in the background like one in progress. */
            if (errno == EINPROGRESS || errno == EINTR) {
                connecting = true;
                status = 0;
            } else {
                HostErrno();
            }
        }
        /* The channel starts in blocking mode whether or not the connect finished. */
        if (async && status == 0 && SetNonBlocking(sock, false) != 0) {
            status = -1;
        }
    }

    if (status >= 0) {
        auto *statePtr = reinterpret_cast<TcpState *>(Kel_Alloc(sizeof(TcpState)));
        statePtr->channel = NULL;
        statePtr->fd = sock;
        statePtr->flags = (connecting ? TCP_ASYNC_CONNECT : 0) | (server ? TCP_SERVER : 0);
        statePtr->acceptProc = NULL;
        statePtr->acceptProcData = NULL;
        return statePtr;
    }

failed:
    int savedErrno = errno;
    if (sock != -1) {
        close(sock);
    }
    errno = savedErrno;
    if (interp != NULL) {
        Kel_AppendResult(interp, "couldn't open socket: ", Kel_PosixError(interp), (char *)NULL);
    }
    return NULL;
}

/* A readable and writable channel over a connected socket, with "auto crlf" translation set
 * through interp (which may be NULL); NULL when the option fails. */
Kel_Channel MakeConnectedChannel(Kel_Interp *interp, TcpState *statePtr) {
    char channelName[24];
    snprintf(channelName, sizeof(channelName), "sock%d", statePtr->fd);
    statePtr->channel = Kel_CreateChannel(&tcpChannelType, channelName, statePtr,
                                          KEL_READABLE | KEL_WRITABLE);
    if (Kel_SetChannelOption(interp, statePtr->channel, "-translation", "auto crlf") == KEL_ERROR) {
        Kel_Close(NULL, statePtr->channel);
        return NULL;
    }
    return statePtr->channel;
}

TcpState *NewConnectedState(int fd) {
    auto *statePtr = reinterpret_cast<TcpState *>(Kel_Alloc(sizeof(TcpState)));
    statePtr->channel = NULL;
    statePtr->fd = fd;
    statePtr->flags = 0;
    statePtr->acceptProc = NULL;
    statePtr->acceptProcData = NULL;
    return statePtr;
}

/* Finishes a background connect before data moves: waits for it in blocking mode, looks once
 * in non-blocking mode. 0, or -1 with the errno value in *errorCodePtr. */
int TcpWaitForConnect(TcpState *statePtr, int *errorCodePtr) {
    if (!(statePtr->flags & TCP_ASYNC_CONNECT)) {
        return 0;
    }
    errno = 0;
    bool nonBlocking = (statePtr->flags & TCP_NONBLOCKING) != 0;
    int state = KelOS2WaitForFile(statePtr->fd, KEL_WRITABLE | KEL_EXCEPTION, nonBlocking ? 0 : -1);
    if (!nonBlocking) {
        SetNonBlocking(statePtr->fd, false);
    }
    if (state & KEL_EXCEPTION) {
        int pending = 0;
        socklen_t len = sizeof(pending);
        if (getsockopt(statePtr->fd, SOL_SOCKET, SO_ERROR, &pending, &len) == 0 && pending != 0) {
            *errorCodePtr = errno = _emx_errno_from_host(pending);
        } else {
            *errorCodePtr = errno = EMX_ENOTCONN;
        }
        return -1;
    }
    if (state & KEL_WRITABLE) {
        statePtr->flags &= ~TCP_ASYNC_CONNECT;
        return 0;
    }
    *errorCodePtr = errno = EMX_EAGAIN;
    return -1;
}

int TcpInputProc(ClientData instanceData, char *buf, int toRead, int *errorCodePtr) {
    auto *statePtr = static_cast<TcpState *>(instanceData);
    *errorCodePtr = 0;
    if (TcpWaitForConnect(statePtr, errorCodePtr) != 0) {
        return -1;
    }
    ssize_t count;
    do {
        count = recv(statePtr->fd, buf, static_cast<size_t>(toRead), 0);
    } while (count < 0 && errno == EINTR);
    if (count >= 0) {
        return static_cast<int>(count);
    }
    if (HostErrno() == EMX_ECONNRESET) {
        /* A connection reset by the peer reads as the end of the data. */
        return 0;
    }
    *errorCodePtr = errno;
    return -1;
}

int TcpOutputProc(ClientData instanceData, const char *buf, int toWrite, int *errorCodePtr) {
    auto *statePtr = static_cast<TcpState *>(instanceData);
    *errorCodePtr = 0;
    if (TcpWaitForConnect(statePtr, errorCodePtr) != 0) {
        return -1;
    }
    ssize_t count;
    do {
        /* A peer that has gone is reported as an error, not as a signal. */
        count = send(statePtr->fd, buf, static_cast<size_t>(toWrite), MSG_NOSIGNAL);
    } while (count < 0 && errno == EINTR);
    if (count >= 0) {
        return static_cast<int>(count);
    }
    *errorCodePtr = HostErrno();
    return -1;
}

int TcpCloseProc(ClientData instanceData, Kel_Interp *) {
    auto *statePtr = static_cast<TcpState *>(instanceData);
    int errorCode = 0;
    Kel_DeleteFileHandler(statePtr->fd);
    if (close(statePtr->fd) < 0) {
        errorCode = HostErrno();
    }
    Kel_Free(reinterpret_cast<char *>(statePtr));
    return errorCode;
}

int TcpBlockModeProc(ClientData instanceData, int mode) {
    auto *statePtr = static_cast<TcpState *>(instanceData);
    bool nonBlocking = mode == KEL_MODE_NONBLOCKING;
    if (nonBlocking) {
        statePtr->flags |= TCP_NONBLOCKING;
    } else {
        statePtr->flags &= ~TCP_NONBLOCKING;
    }
    if (SetNonBlocking(statePtr->fd, nonBlocking) != 0) {
        return errno;
    }
    return 0;
}

void NotifyChannelProc(ClientData clientData, int mask) {
    Kel_NotifyChannel(static_cast<Kel_Channel>(clientData), mask);
}

void TcpWatchProc(ClientData instanceData, int mask) {
    auto *statePtr = static_cast<TcpState *>(instanceData);
    if (statePtr->flags & TCP_SERVER) {
        return;
    }
    if (mask != 0) {
        Kel_CreateFileHandler(statePtr->fd, mask, NotifyChannelProc, statePtr->channel);
    } else {
        Kel_DeleteFileHandler(statePtr->fd);
    }
}

int TcpGetHandleProc(ClientData instanceData, int, ClientData *handlePtr) {
    auto *statePtr = static_cast<TcpState *>(instanceData);
    *handlePtr = reinterpret_cast<ClientData>(static_cast<intptr_t>(statePtr->fd));
    return KEL_OK;
}

/* Accepts one connection of a server socket and hands its channel to the accept procedure. */
void TcpAcceptCallback(ClientData data, int) {
    auto *sockState = static_cast<TcpState *>(data);
    struct sockaddr_in addr;
    socklen_t len = sizeof(addr);
    int newsock;
    do {
        newsock = accept4(sockState->fd, reinterpret_cast<struct sockaddr *>(&addr), &len,
                          SOCK_CLOEXEC);
    } while (newsock < 0 && errno == EINTR);
    if (newsock < 0) {
        return;
    }
    TcpState *newState = NewConnectedState(newsock);
    Kel_Channel chan = MakeConnectedChannel(NULL, newState);
    if (chan == NULL) {
        return;
    }
    if (sockState->acceptProc != NULL) {
        char address[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &addr.sin_addr, address, sizeof(address));
        /* The procedure may close the server: its state is not looked at afterwards. */
        sockState->acceptProc(sockState->acceptProcData, chan, address, ntohs(addr.sin_port));
    }
}

/* Appends an address as its dotted form, its host name (the dotted form when unknown) and
 * its port. */
void AppendAddress(Kel_DString *dsPtr, const struct sockaddr_in &addr) {
    char dotted[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &addr.sin_addr, dotted, sizeof(dotted));
    Kel_DStringAppendElement(dsPtr, dotted);
    struct hostent *hostent =
        gethostbyaddr(&addr.sin_addr, sizeof(addr.sin_addr), AF_INET);
    if (hostent != NULL && hostent->h_name != NULL) {
        Kel_DString ds;
        Kel_ExternalToUtfDString(NULL, hostent->h_name, -1, &ds);
        Kel_DStringAppendElement(dsPtr, Kel_DStringValue(&ds));
        Kel_DStringFree(&ds);
    } else {
        Kel_DStringAppendElement(dsPtr, dotted);
    }
    char port[16];
    snprintf(port, sizeof(port), "%d", ntohs(addr.sin_port));
    Kel_DStringAppendElement(dsPtr, port);
}

/* Appends one end's address; asked for all options, under its option name as a sublist.
 * Returns false with errno set when the address cannot be had. */
bool AppendEnd(int fd, bool peer, bool all, Kel_DString *dsPtr) {
    struct sockaddr_in addr;
    socklen_t len = sizeof(addr);
    int status = peer ? getpeername(fd, reinterpret_cast<struct sockaddr *>(&addr), &len)
                      : getsockname(fd, reinterpret_cast<struct sockaddr *>(&addr), &len);
    if (status < 0) {
        HostErrno();
        return false;
    }
    if (all) {
        Kel_DStringAppendElement(dsPtr, peer ? "-peername" : "-sockname");
        Kel_DStringStartSublist(dsPtr);
    }
    AppendAddress(dsPtr, addr);
    if (all) {
        Kel_DStringEndSublist(dsPtr);
    }
    return true;
}

int TcpGetOptionProc(ClientData instanceData, Kel_Interp *interp, const char *optionName,
                     Kel_DString *dsPtr) {
    auto *statePtr = static_cast<TcpState *>(instanceData);
    size_t len = optionName != NULL ? strlen(optionName) : 0;
    bool all = len == 0;
    auto named = [&](char second, const char *full) {
        return len > 1 && optionName[1] == second && strncmp(optionName, full, len) == 0;
    };

    if (named('e', "-error")) {
        int err = 0;
        socklen_t errLen = sizeof(err);
        if (getsockopt(statePtr->fd, SOL_SOCKET, SO_ERROR, &err, &errLen) < 0) {
            err = HostErrno();
        } else if (err != 0) {
            err = _emx_errno_from_host(err);
        }
        if (err != 0) {
            Kel_DStringAppend(dsPtr, Kel_ErrnoMsg(err), -1);
        }
        return KEL_OK;
    }
    if (all || named('p', "-peername")) {
        if (!AppendEnd(statePtr->fd, true, all, dsPtr) && !all) {
            if (interp != NULL) {
                Kel_AppendResult(interp, "can't get peername: ", Kel_PosixError(interp),
                                 (char *)NULL);
            }
            return KEL_ERROR;
        }
    }
    if (all || named('s', "-sockname")) {
        if (!AppendEnd(statePtr->fd, false, all, dsPtr)) {
            if (interp != NULL) {
                Kel_AppendResult(interp, "can't get sockname: ", Kel_PosixError(interp),
                                 (char *)NULL);
            }
            return KEL_ERROR;
        }
    }
    if (!all && !named('p', "-peername") && !named('s', "-sockname")) {
        return Kel_BadChannelOption(interp, optionName, "peername sockname");
    }
    return KEL_OK;
}

} // namespace

extern "C" {

int KelpHasSockets(Kel_Interp *) { return KEL_OK; }

Kel_Channel Kel_OpenTcpClient(Kel_Interp *interp, int port, const char *host, const char *myaddr,
                              int myport, int async) {
    TcpState *statePtr = TcpCreateSocket(interp, port, host, 0, myaddr, myport, async);
    if (statePtr == NULL) {
        return NULL;
    }
    return MakeConnectedChannel(interp, statePtr);
}

Kel_Channel Kel_MakeTcpClientChannel(ClientData sock) {
    TcpState *statePtr = NewConnectedState(static_cast<int>(reinterpret_cast<intptr_t>(sock)));
    return MakeConnectedChannel(NULL, statePtr);
}

Kel_Channel Kel_OpenTcpServer(Kel_Interp *interp, int port, const char *host,
                              Kel_TcpAcceptProc *acceptProc, ClientData callbackData) {
    if (KelpHasSockets(interp) != KEL_OK) {
        return NULL;
    }
    TcpState *statePtr = TcpCreateSocket(interp, port, host, 1, NULL, 0, 0);
    if (statePtr == NULL) {
        return NULL;
    }
    statePtr->acceptProc = acceptProc;
    statePtr->acceptProcData = callbackData;
    Kel_CreateFileHandler(statePtr->fd, KEL_READABLE, TcpAcceptCallback, statePtr);
    char channelName[24];
    snprintf(channelName, sizeof(channelName), "sock%d", statePtr->fd);
    statePtr->channel = Kel_CreateChannel(&tcpChannelType, channelName, statePtr, 0);
    return statePtr->channel;
}

} // extern "C"
