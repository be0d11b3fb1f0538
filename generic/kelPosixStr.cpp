/* Error numbers and signal numbers as names and messages in the runtime library's numbering,
 * the errno accessors, and the POSIX error code of the current errno. */
#include "kelInt.h"

#include <cerrno>
#include <cstdio>

/* The interpreter's own code names these errno values by the system header's names; their
 * numbers agree with the runtime's numbering used everywhere else. */
static_assert(ENOENT == 2 && EBADF == 9 && EACCES == 13 && EEXIST == 17 && EXDEV == 18 &&
                  ENOTDIR == 20 && EISDIR == 21 && EINVAL == 22 && ERANGE == 34,
              "errno values named by the interpreter match the runtime's numbering");

namespace {

// One row of either table; the error and signal tables share the layout so that Find can search
// both.
struct Entry {
    // The key, matched for equality and never used as an index, so gaps and negative numbers are
    // fine.
    int number;
    // The symbolic name, which Kel_PosixError places in the error code for scripts to compare.
    const char *name;
    // The readable text, returned as it stands and built into messages, so rewording it changes
    // what users see.
    const char *message;
};

// Numbers follow the runtime's numbering, which need not match the system header beyond the values
// asserted above. Add rows by number, not by the header's macro. Order has no effect on the result
// as long as numbers stay unique, since the first match wins.
const Entry errorTable[] = {
    {1, "EPERM", "not owner"},
    {2, "ENOENT", "no such file or directory"},
    {3, "ESRCH", "no such process"},
    {4, "EINTR", "interrupted system call"},
    {5, "EIO", "I/O error"},
    {6, "ENXIO", "no such device or address"},
    {7, "E2BIG", "argument list too long"},
    {8, "ENOEXEC", "exec format error"},
    {9, "EBADF", "bad file number"},
    {10, "ECHILD", "no children"},
    {11, "EAGAIN", "resource temporarily unavailable"},
    {12, "ENOMEM", "not enough memory"},
    {13, "EACCES", "permission denied"},
    {14, "EFAULT", "bad address in system call argument"},
    {15, "ENOLCK", "no locks available"},
    {16, "EBUSY", "file busy"},
    {17, "EEXIST", "file already exists"},
    {18, "EXDEV", "cross-domain link"},
    {19, "ENODEV", "no such device"},
    {20, "ENOTDIR", "not a directory"},
    {21, "EISDIR", "illegal operation on a directory"},
    {22, "EINVAL", "invalid argument"},
    {23, "ENFILE", "file table overflow"},
    {24, "EMFILE", "too many open files"},
    {25, "ENOTTY", "inappropriate device for ioctl"},
    {26, "EDEADLK", "resource deadlock avoided"},
    {27, "EFBIG", "file too large"},
    {28, "ENOSPC", "no space left on device"},
    {29, "ESPIPE", "invalid seek"},
    {30, "EROFS", "read-only file system"},
    {31, "EMLINK", "too many links"},
    {32, "EPIPE", "broken pipe"},
    {33, "EDOM", "math argument out of range"},
    {34, "ERANGE", "math result unrepresentable"},
    {35, "ENOTEMPTY", "directory not empty"},
    {36, "EINPROGRESS", "operation now in progress"},
    {37, "ENOSYS", "function not implemented"},
    {38, "ENAMETOOLONG", "file name too long"},
    {39, "EDESTADDRREQ", "destination address required"},
    {40, "EMSGSIZE", "message too long"},
    {41, "EPROTOTYPE", "protocol wrong type for socket"},
    {42, "ENOPROTOOPT", "bad protocol option"},
    {43, "EPROTONOSUPPORT", "protocol not suppored"},
    {44, "ESOCKTNOSUPPORT", "socket type not supported"},
    {45, "EOPNOTSUPP", "operation not supported on socket"},
    {46, "EPFNOSUPPORT", "protocol family not supported"},
    {47, "EAFNOSUPPORT", "address family not supported by protocol family"},
    {48, "EADDRINUSE", "address already in use"},
    {49, "EADDRNOTAVAIL", "can't assign requested address"},
    {50, "ENETDOWN", "network is down"},
    {51, "ENETUNREACH", "network is unreachable"},
    {52, "ENETRESET", "network dropped connection on reset"},
    {53, "ECONNABORTED", "software caused connection abort"},
    {54, "ECONNRESET", "connection reset by peer"},
    {55, "ENOBUFS", "no buffer space available"},
    {56, "EISCONN", "socket is already connected"},
    {57, "ENOTCONN", "socket is not connected"},
    {58, "ESHUTDOWN", "can't send afer socket shutdown"},
    {59, "ETOOMANYREFS", "too many references: can't splice"},
    {60, "ETIMEDOUT", "connection timed out"},
    {61, "ECONNREFUSED", "connection refused"},
    {62, "ELOOP", "too many levels of symbolic links"},
    {63, "ENOTSOCK", "socket operation on non-socket"},
    {64, "EHOSTDOWN", "host is down"},
    {65, "EHOSTUNREACH", "host is unreachable"},
    {66, "EALREADY", "operation already in progress"},
    {-1030507, "ENOTSUP", "operation not supported"},
};

// Runs from 1 to 18 and then jumps to 28; a number in the gap, such as 20, is reported as "unknown
// signal".
const Entry signalTable[] = {
    {1, "SIGHUP", "hangup"},
    {2, "SIGINT", "interrupt"},
    {3, "SIGQUIT", "quit signal"},
    {4, "SIGILL", "illegal instruction"},
    {5, "SIGTRAP", "trace trap"},
    {6, "SIGABRT", "SIGABRT"},
    {7, "SIGEMT", "EMT instruction"},
    {8, "SIGFPE", "floating-point exception"},
    {9, "SIGKILL", "kill signal"},
    {10, "SIGBUS", "bus error"},
    {11, "SIGSEGV", "segmentation violation"},
    {12, "SIGSYS", "bad argument to system call"},
    {13, "SIGPIPE", "write on pipe with no readers"},
    {14, "SIGALRM", "alarm clock"},
    {15, "SIGTERM", "software termination signal"},
    {16, "SIGUSR1", "user-defined signal 1"},
    {17, "SIGUSR2", "user-defined signal 2"},
    {18, "SIGCHLD", "child status changed"},
    {28, "SIGWINCH", "window changed"},
};

// Takes the array by reference so that its length comes from the type and new rows need no count.
// The result points into a static table and stays valid for the whole run; null means that the
// number is not listed.
template <size_t N> const Entry *Find(const Entry (&table)[N], int number) {
    for (const Entry &entry : table) {
        if (entry.number == number) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

int Kel_GetErrno(void) { return errno; }

void Kel_SetErrno(int err) { errno = err; }

// Depends on errno at the moment of the call, so nothing that may change errno should run between
// the failure and this call.
const char *Kel_ErrnoId(void) {
    const Entry *entry = Find(errorTable, errno);
    return entry != nullptr ? entry->name : "unknown error";
}

// Looks at its argument and not at errno, so a saved number can be described later.
const char *Kel_ErrnoMsg(int err) {
    const Entry *entry = Find(errorTable, err);
    if (entry != nullptr) {
        return entry->message;
    }
    /* The runtime's own text for a number it does not know. */
    static thread_local char unknown[40];
    // The longest text is 14 characters plus 11 for -2147483648 and the ending null, 26 bytes in
    // all, which fits in 40. The buffer belongs to the thread and is overwritten by its next
    // unknown number, so a caller that keeps the text must copy it.
    snprintf(unknown, sizeof(unknown), "Unknown error %d", err);
    return unknown;
}

// Falls back to a fixed text rather than null, so callers can print the result directly.
const char *Kel_SignalId(int sig) {
    const Entry *entry = Find(signalTable, sig);
    return entry != nullptr ? entry->name : "unknown signal";
}

// Unlike Kel_ErrnoMsg, the fallback does not include the number; 20 and 27 give the same text.
const char *Kel_SignalMsg(int sig) {
    const Entry *entry = Find(signalTable, sig);
    return entry != nullptr ? entry->message : "unknown signal";
}

// Records the current errno as the error code and returns its message for the caller to append.
// For 2 the code is POSIX, ENOENT and "no such file or directory"; for the unlisted 67 the name is
// "unknown error" and the message "Unknown error 67".
const char *Kel_PosixError(Kel_Interp *interp) {
    // Saved first, because the calls below may change errno.
    int err = errno;
    const char *message = Kel_ErrnoMsg(err);
    // Reads errno again instead of taking err, so it has to come before Kel_SetErrorCode, or name
    // and message could describe different errors.
    const char *id = Kel_ErrnoId();
    // The cast makes the end marker a pointer, as a variable argument list needs; a plain NULL may
    // be passed as an integer.
    Kel_SetErrorCode(interp, "POSIX", id, message, (char *)NULL);
    // Restored so that the caller can still test errno after reporting the error.
    errno = err;
    return message;
}
