// Handles of the host: reading, writing, closing, file pointers, the flush to disk, handle
// kinds and duplication. Every handle made here is close-on-exec.
#include "dosFileSys.h"
#include "dosDevices.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// The bound keeps the later casts to int from going negative: 0x7FFFFFFF passes, 0x80000000 is
// refused.
bool ValidHandle(HFILE hFile) { return hFile <= static_cast<HFILE>(INT_MAX); }

} // namespace

namespace host {

// The codes that depend on handle I/O are chosen here, and the rest is left to the general table.
// Callers must pass errno before another call can change it.
APIRET RcFromIoErrno(int err) {
    switch (err) {
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EPIPE:
    case ECONNRESET:
        return ERROR_BROKEN_PIPE;
    case ESPIPE:
        return ERROR_SEEK_ON_DEVICE;
    case EINTR:
        return ERROR_INTERRUPT;
    case EAGAIN:
        return ERROR_NO_DATA;
    case EIO:
        return ERROR_READ_FAULT;
    default:
        return host::RcFromErrno(err);
    }
}

} // namespace host

extern "C" {

APIRET DosClose(HFILE hFile) {
    if (!ValidHandle(hFile)) {
        return ERROR_INVALID_HANDLE;
    }
    // Done while the descriptor is still ours. After close the same number may already belong to a
    // file opened by another thread.
    host::ForgetSerialState(static_cast<int>(hFile));
    /* Linux releases the descriptor even when close reports EINTR: never retry. */
    if (close(static_cast<int>(hFile)) != 0 && errno == EBADF) {
        return ERROR_INVALID_HANDLE;
    }
    return NO_ERROR;
}

APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual) {
    // The count is cleared before any check, so a failed read leaves 0 behind. The pointer itself
    // is optional.
    if (pcbActual != nullptr) {
        *pcbActual = 0;
    }
    if (!ValidHandle(hFile)) {
        return ERROR_INVALID_HANDLE;
    }
    int fd = static_cast<int>(hFile);
    ssize_t got;
    do {
        got = read(fd, pBuffer, cbRead);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // Linux lets a directory be opened but not read. That case is reported as denied access,
        // not passed to the general table.
        return errno == EISDIR ? ERROR_ACCESS_DENIED : host::RcFromIoErrno(errno);
    }
    // Zero bytes mean end of file for a file, which is NO_ERROR, but for a pipe or socket they
    // mean that the other end is closed. A request for zero bytes proves neither, so it is left
    // out of the test.
    if (got == 0 && cbRead > 0) {
        struct stat st;
        if (fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
            return ERROR_BROKEN_PIPE;
        }
    }
    if (pcbActual != nullptr) {
        *pcbActual = static_cast<ULONG>(got);
    }
    return NO_ERROR;
}

APIRET DosWrite(HFILE hFile, const void *pBuffer, ULONG cbWrite, PULONG pcbActual) {
    if (pcbActual != nullptr) {
        *pcbActual = 0;
    }
    if (!ValidHandle(hFile)) {
        return ERROR_INVALID_HANDLE;
    }
    /* OS/2 has no SIGPIPE: a write to a pipe without readers only fails. The signal is held
     * back for this thread and a SIGPIPE raised by the write is taken out again. */
    sigset_t pipeSet;
    sigset_t oldSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    // Remembered so that a SIGPIPE which was waiting before this call is not swallowed below.
    bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;

    const char *bytes = static_cast<const char *>(pBuffer);
    ULONG done = 0;
    APIRET rc = NO_ERROR;
    // Repeats until everything is written, as one write may take only a part. If 4096 of 10000
    // bytes are taken, the next write starts at offset 4096 with 5904 left. With cbWrite 0 nothing
    // is written and the result is NO_ERROR.
    while (done < cbWrite) {
        ssize_t put = write(static_cast<int>(hFile), bytes + done, cbWrite - done);
        if (put < 0) {
            // An interrupted write transferred nothing, so done stays as it is and the same piece
            // is tried again.
            if (errno == EINTR) {
                continue;
            }
            rc = host::RcFromIoErrno(errno);
            break;
        }
        // A write that takes nothing without an error would keep this loop running forever, so it
        // ends as a full disk.
        if (put == 0) {
            rc = ERROR_DISK_FULL;
            break;
        }
        done += static_cast<ULONG>(put);
    }
    // The signal must be removed while it is still blocked, as restoring the mask would deliver
    // it. The zero timeout keeps sigtimedwait from waiting when no signal is there.
    if (rc == ERROR_BROKEN_PIPE && !wasPending) {
        struct timespec zero = {0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    // Set on failure as well, so the caller learns how many bytes went out before the error.
    if (pcbActual != nullptr) {
        *pcbActual = done;
    }
    return rc;
}

APIRET DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual) {
    if (!ValidHandle(hFile)) {
        return ERROR_INVALID_HANDLE;
    }
    int whence;
    switch (method) {
    case FILE_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_END:
        whence = SEEK_END;
        break;
    default:
        return ERROR_INVALID_FUNCTION;
    }
    int fd = static_cast<int>(hFile);
    off_t base = 0;
    // For the current position and the end, the base is fetched first so that the target can be
    // checked as a plain number. A file of 100 bytes with FILE_END and -20 gives 80, while -120
    // gives -20 and ERROR_NEGATIVE_SEEK.
    if (whence != SEEK_SET) {
        base = lseek(fd, 0, whence);
        if (base < 0) {
            return host::RcFromIoErrno(errno);
        }
    }
    if (base + static_cast<off_t>(ib) < 0) {
        return ERROR_NEGATIVE_SEEK;
    }
    off_t pos = lseek(fd, base + static_cast<off_t>(ib), SEEK_SET);
    if (pos < 0) {
        return host::RcFromIoErrno(errno);
    }
    if (ibActual != nullptr) {
        *ibActual = static_cast<ULONG>(pos);
    }
    return NO_ERROR;
}

APIRET DosResetBuffer(HFILE hFile) {
    struct stat st;
    if (!ValidHandle(hFile) || fstat(static_cast<int>(hFile), &st) != 0) {
        return ERROR_INVALID_HANDLE;
    }
    // Only regular files are flushed. Pipes and devices report success at once.
    if (!S_ISREG(st.st_mode)) {
        return NO_ERROR;
    }
    // A file system that does not support the flush (EINVAL) or is read-only (EROFS) is no failure
    // for the caller.
    if (fsync(static_cast<int>(hFile)) != 0 && errno != EINVAL && errno != EROFS) {
        return host::RcFromIoErrno(errno);
    }
    return NO_ERROR;
}

APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr) {
    if (!ValidHandle(hFile)) {
        return ERROR_INVALID_HANDLE;
    }
    struct stat st;
    if (fstat(static_cast<int>(hFile), &st) != 0) {
        return ERROR_INVALID_HANDLE;
    }
    // File is the default and also covers what the tests below do not name, such as directories
    // and block devices.
    ULONG type = HANDTYPE_FILE;
    ULONG attr = 0;
    if (S_ISCHR(st.st_mode)) {
        type = HANDTYPE_DEVICE;
        attr = DAW_CHARACTER;
        // Major 1, minor 3 is the null device on Linux. It is tested first; of the remaining
        // character devices, only terminals that are not serial ports count as console input and
        // output.
        if (major(st.st_rdev) == 1 && minor(st.st_rdev) == 3) {
            attr |= DAW_NUL;
        } else if (isatty(static_cast<int>(hFile)) && !host::IsComPort(static_cast<int>(hFile))) {
            attr |= DAW_STDIN | DAW_STDOUT;
        }
    } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        type = HANDTYPE_PIPE;
    }
    if (pType != nullptr) {
        *pType = type;
    }
    if (pAttr != nullptr) {
        *pAttr = attr;
    }
    return NO_ERROR;
}

// The value in *phfNew chooses the mode: -1 asks for a new handle, which is stored there, and any
// other value names the handle that is to become the duplicate.
APIRET DosDupHandle(HFILE hFile, PHFILE phfNew) {
    if (phfNew == nullptr || !ValidHandle(hFile)) {
        return ERROR_INVALID_HANDLE;
    }
    int source = static_cast<int>(hFile);
    if (*phfNew == static_cast<HFILE>(-1)) {
        // Takes the lowest free descriptor from 0 up.
        int fd = fcntl(source, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            return errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_TOO_MANY_OPEN_FILES;
        }
        *phfNew = static_cast<HFILE>(fd);
        return NO_ERROR;
    }
    if (!ValidHandle(*phfNew)) {
        return ERROR_INVALID_HANDLE;
    }
    int target = static_cast<int>(*phfNew);
    // dup3 refuses equal numbers with EINVAL, so duplicating a handle onto itself only checks that
    // it is open.
    if (target == source) {
        return fcntl(source, F_GETFD) < 0 ? ERROR_INVALID_HANDLE : NO_ERROR;
    }
    /* The standard handles stay inheritable; any other target is close-on-exec. */
    int result;
    // dup3 silently closes an open target and replaces it in one step. EBUSY can occur while
    // another thread is opening the same number, so it is retried like EINTR.
    do {
        result = dup3(source, target, target < 3 ? 0 : O_CLOEXEC);
    } while (result < 0 && (errno == EINTR || errno == EBUSY));
    if (result < 0) {
        return errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_TOO_MANY_OPEN_FILES;
    }
    return NO_ERROR;
}

APIRET DosCreatePipe(PHFILE phfRead, PHFILE phfWrite, ULONG cbPipe) {
    if (phfRead == nullptr || phfWrite == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    int fds[2];
    // EMFILE is the limit of the process and ENFILE that of the whole system; both are reported as
    // too many open files.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return errno == EMFILE || errno == ENFILE ? ERROR_TOO_MANY_OPEN_FILES
                                                  : ERROR_NOT_ENOUGH_MEMORY;
    }
    // fcntl takes the size as an int, so larger requests keep the default size, as does 0.
    if (cbPipe > 0 && cbPipe <= static_cast<ULONG>(INT_MAX)) {
        /* The kernel rounds the size up to a page; a refusal leaves its default size. */
        (void)fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(cbPipe));
    }
    *phfRead = static_cast<HFILE>(fds[0]);
    *phfWrite = static_cast<HFILE>(fds[1]);
    return NO_ERROR;
}

} // extern "C"
