// Thread and process information blocks, thread ordinals, DosSleep and must-complete
// sections (asynchronous signals held while a thread is inside one).
#include "dosThread.h"
#include "os2module.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {

std::atomic<TID> nextTid{1};

struct ThreadInfo {
    TIB tib{};
    TIB2 tib2{};
    bool ready = false;
    sigset_t savedMask{};
};

thread_local ThreadInfo threadInfo;

/* The ordinal again, in the static TLS block so that reading it costs no lookup. */
__attribute__((tls_model("initial-exec"))) thread_local TID currentTid = 0;

PIB processInfo{};

void FillStackBounds(TIB &tib) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) {
        return;
    }
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
        tib.tib_pstack = addr;
        tib.tib_pstacklimit = static_cast<char *>(addr) + size;
    }
    pthread_attr_destroy(&attr);
}

ThreadInfo &Current(TID tid) {
    ThreadInfo &info = threadInfo;
    if (!info.ready) {
        if (tid == 0) {
            tid = nextTid.fetch_add(1);
        }
        info.tib2.tib2_ultid = tid;
        info.tib2.tib2_version = 20;
        info.tib.tib_ptib2 = &info.tib2;
        info.tib.tib_ordinal = tid;
        info.tib.tib_version = 20;
        FillStackBounds(info.tib);
        info.ready = true;
        currentTid = tid;
    }
    return info;
}

// The thread that loads the host layer is the process's first thread, ordinal 1.
__attribute__((constructor)) void ClaimFirstThread() {
    Current(0);
    processInfo.pib_ulpid = static_cast<ULONG>(getpid());
    processInfo.pib_ulppid = static_cast<ULONG>(getppid());
    processInfo.pib_hmte = HOST_PROGRAM_MODULE;
}

// Signals raised by the thread's own faults cannot be held.
void FillHeldSignals(sigset_t *set) {
    sigfillset(set);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
        sigdelset(set, sig);
    }
}

} // namespace

namespace host {

TID CurrentTid() {
    TID tid = currentTid;
    return tid != 0 ? tid : Current(0).tib2.tib2_ultid;
}

TID NewTid() { return nextTid.fetch_add(1); }

void AdoptTid(TID tid) { Current(tid); }

} // namespace host

extern "C" {

APIRET DosGetInfoBlocks(PTIB *pptib, PPIB *pppib) {
    if (pptib != nullptr) {
        *pptib = &Current(0).tib;
    }
    if (pppib != nullptr) {
        processInfo.pib_ulpid = static_cast<ULONG>(getpid());
        *pppib = &processInfo;
    }
    return NO_ERROR;
}

APIRET DosSleep(ULONG msec) {
    if (msec == 0) {
        sched_yield();
        return NO_ERROR;
    }
    struct timespec left;
    left.tv_sec = static_cast<time_t>(msec / 1000);
    left.tv_nsec = static_cast<long>(msec % 1000) * 1000000L;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return NO_ERROR;
}

APIRET DosEnterMustComplete(PULONG pulNesting) {
    ThreadInfo &info = Current(0);
    if (info.tib2.tib2_usMCCount == 0xFFFF) {
        return ERROR_INVALID_PARAMETER;
    }
    if (info.tib2.tib2_usMCCount == 0) {
        sigset_t held;
        FillHeldSignals(&held);
        pthread_sigmask(SIG_BLOCK, &held, &info.savedMask);
    }
    info.tib2.tib2_usMCCount++;
    if (pulNesting != nullptr) {
        *pulNesting = info.tib2.tib2_usMCCount;
    }
    return NO_ERROR;
}

APIRET DosExitMustComplete(PULONG pulNesting) {
    ThreadInfo &info = Current(0);
    if (info.tib2.tib2_usMCCount == 0) {
        if (pulNesting != nullptr) {
            *pulNesting = 0;
        }
        return ERROR_ALREADY_RESET;
    }
    info.tib2.tib2_usMCCount--;
    if (info.tib2.tib2_usMCCount == 0) {
        pthread_sigmask(SIG_SETMASK, &info.savedMask, nullptr);
    }
    if (pulNesting != nullptr) {
        *pulNesting = info.tib2.tib2_usMCCount;
    }
    return NO_ERROR;
}

} // extern "C"
