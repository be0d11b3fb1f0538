/* The socket command: client and server sockets, and the records that run a server's
 * accept script in its interpreter for as long as both exist. */
#include "kelInt.h"

#include <cstdio>
#include <cstring>

namespace {

/* What a server runs for each accepted connection; interp is cleared when the interpreter
 * goes before the server. tablePtr is the interpreter's accept table holding the record: it
 * is reached through the record because the interpreter's deletion takes the table out of
 * its assoc data before the table's delete procedure (and the server's close) run. */
struct AcceptCallback {
    char *script;
    Kel_Interp *interp;
    Kel_HashTable *tablePtr;
};

const char *const acceptTableName = "kelTCPAcceptCallbacks";

void AcceptTableDeleteProc(ClientData clientData, Kel_Interp *) {
    auto *hTblPtr = static_cast<Kel_HashTable *>(clientData);
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(hTblPtr, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        static_cast<AcceptCallback *>(Kel_GetHashValue(hPtr))->interp = NULL;
    }
    Kel_DeleteHashTable(hTblPtr);
    Kel_Free(reinterpret_cast<char *>(hTblPtr));
}

void RegisterTcpServerCleanup(Kel_Interp *interp, AcceptCallback *acceptCallbackPtr) {
    auto *hTblPtr = static_cast<Kel_HashTable *>(Kel_GetAssocData(interp, acceptTableName, NULL));
    if (hTblPtr == NULL) {
        hTblPtr = reinterpret_cast<Kel_HashTable *>(Kel_Alloc(sizeof(Kel_HashTable)));
        Kel_InitHashTable(hTblPtr, KEL_ONE_WORD_KEYS);
        Kel_SetAssocData(interp, acceptTableName, AcceptTableDeleteProc, hTblPtr);
    }
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(hTblPtr, (char *)acceptCallbackPtr, &isNew);
    if (!isNew) {
        Kel_Panic("RegisterTcpServerCleanup: damaged accept record table");
    }
    Kel_SetHashValue(hPtr, acceptCallbackPtr);
    acceptCallbackPtr->tablePtr = hTblPtr;
}

/* Takes the record out of its interpreter's table, which exists while the record has an
 * interpreter. */
void UnregisterTcpServerCleanup(AcceptCallback *acceptCallbackPtr) {
    if (acceptCallbackPtr->tablePtr == NULL) {
        return;
    }
    Kel_HashEntry *hPtr = Kel_FindHashEntry(acceptCallbackPtr->tablePtr, (char *)acceptCallbackPtr);
    if (hPtr != NULL) {
        Kel_DeleteHashEntry(hPtr);
    }
}

/* Runs the server's script with the new channel, the peer's address and port. */
void TcpAcceptCommandProc(ClientData callbackData, Kel_Channel chan, char *address, int port) {
    auto *acceptCallbackPtr = static_cast<AcceptCallback *>(callbackData);
    if (acceptCallbackPtr->interp == NULL) {
        /* The interpreter has gone: nobody takes the connection. */
        Kel_Close(NULL, chan);
        return;
    }
    Kel_Interp *interp = acceptCallbackPtr->interp;
    Kel_Preserve(acceptCallbackPtr);
    Kel_Preserve(interp);

    char portBuf[16];
    snprintf(portBuf, sizeof(portBuf), "%d", port);
    /* The second registration keeps the channel open while the script runs, even when the
     * script closes it. */
    Kel_RegisterChannel(interp, chan);
    Kel_RegisterChannel(NULL, chan);
    int result = Kel_VarEval(interp, acceptCallbackPtr->script, " ", Kel_GetChannelName(chan), " ",
                             address, " ", portBuf, (char *)NULL);
    if (result != KEL_OK) {
        Kel_BackgroundError(interp);
        Kel_UnregisterChannel(interp, chan);
    }
    Kel_UnregisterChannel(NULL, chan);

    Kel_Release(interp);
    Kel_Release(acceptCallbackPtr);
}

/* Runs as the server's channel closes. The record may still be preserved by a running accept
 * script, so it goes only when that script is done. */
void TcpServerRecordCloseProc(ClientData callbackData) {
    auto *acceptCallbackPtr = static_cast<AcceptCallback *>(callbackData);
    if (acceptCallbackPtr->interp != NULL) {
        UnregisterTcpServerCleanup(acceptCallbackPtr);
    }
    Kel_EventuallyFree(acceptCallbackPtr->script, KEL_DYNAMIC);
    Kel_EventuallyFree(acceptCallbackPtr, KEL_DYNAMIC);
}

int Usage(Kel_Interp *interp, Kel_Obj *cmdObj) {
    const char *cmd = Kel_GetString(cmdObj);
    Kel_AppendResult(interp, "wrong # args: should be either:\n", cmd,
                     " ?-myaddr addr? ?-myport myport? ?-async? host port\n", cmd,
                     " -server command ?-myaddr addr? port", (char *)NULL);
    return KEL_ERROR;
}

int Fail(Kel_Interp *interp, const char *message) {
    Kel_AppendResult(interp, message, (char *)NULL);
    return KEL_ERROR;
}

} // namespace

int Kel_SocketObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *socketOptions[] = {"-async", "-myaddr", "-myport", "-server", NULL};
    enum { SKT_ASYNC, SKT_MYADDR, SKT_MYPORT, SKT_SERVER };

    if (KelpHasSockets(interp) != KEL_OK) {
        return KEL_ERROR;
    }
    bool server = false;
    bool async = false;
    bool myportGiven = false;
    const char *myaddr = NULL;
    const char *script = NULL;
    int myport = 0;
    int a;
    for (a = 1; a < objc; a++) {
        const char *arg = Kel_GetString(objv[a]);
        if (arg[0] != '-') {
            break;
        }
        int optionIndex;
        if (Kel_GetIndexFromObj(interp, objv[a], socketOptions, "option", KEL_EXACT, &optionIndex) !=
            KEL_OK) {
            return KEL_ERROR;
        }
        switch (optionIndex) {
        case SKT_ASYNC:
            if (server) {
                return Fail(interp, "cannot set -async option for server sockets");
            }
            async = true;
            break;
        case SKT_MYADDR:
            if (++a >= objc) {
                return Fail(interp, "no argument given for -myaddr option");
            }
            myaddr = Kel_GetString(objv[a]);
            break;
        case SKT_MYPORT:
            if (++a >= objc) {
                return Fail(interp, "no argument given for -myport option");
            }
            if (KelSockGetPort(interp, Kel_GetString(objv[a]), "tcp", &myport) != KEL_OK) {
                return KEL_ERROR;
            }
            myportGiven = true;
            break;
        case SKT_SERVER:
            if (async) {
                return Fail(interp, "cannot set -async option for server sockets");
            }
            server = true;
            if (++a >= objc) {
                return Fail(interp, "no argument given for -server option");
            }
            script = Kel_GetString(objv[a]);
            break;
        default:
            Kel_Panic("Kel_SocketObjCmd: bad option index to SocketOptions");
        }
    }

    const char *host = NULL;
    if (server) {
        host = myaddr;
        if (myportGiven) {
            return Fail(interp, "Option -myport is not valid for servers");
        }
    } else if (a < objc) {
        host = Kel_GetString(objv[a]);
        a++;
    } else {
        return Usage(interp, objv[0]);
    }
    if (a != objc - 1) {
        return Usage(interp, objv[0]);
    }
    int port;
    if (KelSockGetPort(interp, Kel_GetString(objv[a]), "tcp", &port) != KEL_OK) {
        return KEL_ERROR;
    }

    Kel_Channel chan;
    if (server) {
        auto *acceptCallbackPtr =
            reinterpret_cast<AcceptCallback *>(Kel_Alloc(sizeof(AcceptCallback)));
        size_t length = strlen(script);
        acceptCallbackPtr->script = Kel_Alloc(static_cast<unsigned int>(length + 1));
        memcpy(acceptCallbackPtr->script, script, length + 1);
        acceptCallbackPtr->interp = interp;
        acceptCallbackPtr->tablePtr = NULL;
        chan = Kel_OpenTcpServer(interp, port, host, TcpAcceptCommandProc, acceptCallbackPtr);
        if (chan == NULL) {
            Kel_Free(acceptCallbackPtr->script);
            Kel_Free(reinterpret_cast<char *>(acceptCallbackPtr));
            return KEL_ERROR;
        }
        RegisterTcpServerCleanup(interp, acceptCallbackPtr);
        Kel_CreateCloseHandler(chan, TcpServerRecordCloseProc, acceptCallbackPtr);
    } else {
        chan = Kel_OpenTcpClient(interp, port, host, myaddr, myport, async ? 1 : 0);
        if (chan == NULL) {
            return KEL_ERROR;
        }
    }
    Kel_RegisterChannel(interp, chan);
    Kel_AppendResult(interp, Kel_GetChannelName(chan), (char *)NULL);
    return KEL_OK;
}
