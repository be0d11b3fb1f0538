// Conversion of Linux signal numbers into the EMX runtime's numbering, and of Linux wait
// status words into the runtime's, whose signal numbers differ.
#include "emxprocess.h"

#include <csignal>
#include <sys/wait.h>

extern "C" int _emx_signal_from_host(int hostSignal) {
    switch (hostSignal) {
    case SIGHUP:
        return EMX_SIGHUP;
    case SIGINT:
        return EMX_SIGINT;
    case SIGQUIT:
        return EMX_SIGQUIT;
    case SIGILL:
        return EMX_SIGILL;
    case SIGTRAP:
        return EMX_SIGTRAP;
    case SIGABRT:
        return EMX_SIGABRT;
    case SIGFPE:
        return EMX_SIGFPE;
    case SIGKILL:
        return EMX_SIGKILL;
    case SIGBUS:
        return EMX_SIGBUS;
    case SIGSEGV:
        return EMX_SIGSEGV;
    case SIGSYS:
        return EMX_SIGSYS;
    case SIGPIPE:
        return EMX_SIGPIPE;
    case SIGALRM:
        return EMX_SIGALRM;
    case SIGTERM:
        return EMX_SIGTERM;
    case SIGUSR1:
        return EMX_SIGUSR1;
    case SIGUSR2:
        return EMX_SIGUSR2;
    case SIGCHLD:
        return EMX_SIGCHLD;
    case SIGWINCH:
        return EMX_SIGWINCH;
    default:
        /* Signals the runtime has no number for keep a number of their own that it does not
         * use either, so that they are told apart and reported as unknown. */
        return hostSignal > 0 ? EMX_SIGNAL_UNNUMBERED + hostSignal : hostSignal;
    }
}

extern "C" int _emx_status_from_host(int hostStatus) {
    if (WIFSIGNALED(hostStatus)) {
        return (_emx_signal_from_host(WTERMSIG(hostStatus)) & 0x7f) | (hostStatus & 0x80);
    }
    if (WIFSTOPPED(hostStatus)) {
        return 0x7f | ((_emx_signal_from_host(WSTOPSIG(hostStatus)) & 0xff) << 8);
    }
    return hostStatus;
}
