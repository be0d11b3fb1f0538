// Thread and process information blocks, thread ordinals, DosSleep and must-complete
// sections (asynchronous signals held while a thread is inside one).
#include "dosThread.h"
#include "os2module.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

/* The start-up stack pointer's region, recorded by the dynamic loader. */
extern "C" void *__libc_stack_end;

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

/* The hexadecimal number at text; end is set past it. */
uintptr_t ReadHex(const char *text, const char **end) {
    uintptr_t value = 0;
    for (;; text++) {
        char c = *text;
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) {
            *end = text;
            return value;
        }
        value = value * 16 + static_cast<uintptr_t>(digit);
    }
}

/* The initial thread's stack as the C library reports it, without its line-by-line reading
 * of the whole mapping list: the stack reaches up to the page above the start-up stack end
 * and down by the stack limit, less what lies above that page in the stack's mapping, cut to
 * whole pages and to the end of the mapping below. False when the list cannot be read. */
bool InitialStackBounds(TIB &tib) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0) {
        return false;
    }
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t startEnd = reinterpret_cast<uintptr_t>(__libc_stack_end);
    const uintptr_t top = (startEnd & ~(page - 1)) + page;
    char buffer[4096];
    size_t held = 0;
    uintptr_t lastTo = 0;
    bool found = false;
    for (;;) {
        ssize_t got = read(fd, buffer + held, sizeof(buffer) - held);
        if (got <= 0) {
            break;
        }
        held += static_cast<size_t>(got);
        size_t start = 0;
        while (!found) {
            char *newline = static_cast<char *>(memchr(buffer + start, '\n', held - start));
            if (newline == nullptr) {
                break;
            }
            size_t i = static_cast<size_t>(newline - buffer);
            buffer[i] = '\0';
            const char *end;
            uintptr_t from = ReadHex(buffer + start, &end);
            start = i + 1;
            if (*end != '-') {
                continue;
            }
            uintptr_t to = ReadHex(end + 1, &end);
            if (from <= startEnd && startEnd < to) {
                uintptr_t size = (static_cast<uintptr_t>(limit.rlim_cur) - (to - top)) & ~(page - 1);
                if (size > top - lastTo) {
                    size = top - lastTo;
                }
                tib.tib_pstack = reinterpret_cast<void *>(top - size);
                tib.tib_pstacklimit = reinterpret_cast<void *>(top);
                found = true;
            }
            lastTo = to;
        }
        if (found) {
            break;
        }
        memmove(buffer, buffer + start, held - start);
        held -= start;
        if (held == sizeof(buffer)) {
            break;
        }
    }
    close(fd);
    return found;
}

void FillStackBounds(TIB &tib) {
    if (getpid() == static_cast<pid_t>(syscall(SYS_gettid)) && InitialStackBounds(tib)) {
        return;
    }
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
