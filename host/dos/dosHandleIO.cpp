// Reading, writing, closing and positioning handles, the flush of a file to its disk, and
// the kind of a handle, with OS/2's return codes for what Linux reports.
#include "dosFileSys.h"
#include "dosHandles.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* A write to a pipe without reader fails with ERROR_BROKEN_PIPE and raises nothing: SIGPIPE is
 * held back for the write, and the one it raised is taken away again. */
class HoldBrokenPipe {
  public:
    // Blocks SIGPIPE for the calling thread and keeps the old mask. The pending set is read only
    // after the block, so a SIGPIPE that was already waiting is told apart from one raised by the
    // coming write.
    HoldBrokenPipe() {
        sigset_t pipeSet;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSet, &saved_);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    // Takes the signal out before the old mask comes back. In the other order the pending SIGPIPE
    // would be delivered as soon as it was unblocked. One that was pending before the write is not
    // ours and stays.
    ~HoldBrokenPipe() {
        if (broke_ && !wasPending_) {
            sigset_t pipeSet;
            sigemptyset(&pipeSet);
            sigaddset(&pipeSet, SIGPIPE);
            // A zero timeout makes sigtimedwait poll: it fails with EAGAIN when nothing is
            // pending, which ends the loop. Only EINTR repeats it.
            struct timespec none = {0, 0};
            while (sigtimedwait(&pipeSet, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    // A copy would restore the saved mask a second time, so copying is ruled out.
    HoldBrokenPipe(const HoldBrokenPipe &) = delete;
    HoldBrokenPipe &operator=(const HoldBrokenPipe &) = delete;
    void Broke() { broke_ = true; }

  private:
    sigset_t saved_;
    bool wasPending_ = false;
    bool broke_ = false;
};

// Handles that do not fit a descriptor become -1, which the system calls refuse with EBADF.
// 0xFFFFFFFF therefore ends as ERROR_INVALID_HANDLE instead of wrapping to some other number.
int Fd(HFILE hFile) { return hFile > 0x7FFFFFFF ? -1 : static_cast<int>(hFile); }

} // namespace

namespace host {

// Translates the errors that mean something particular for handle I/O. Everything else goes on to
// the general table in RcFromErrno.
APIRET RcFromIoErrno(int err) {
    switch (err) {
    case EAGAIN:
        return ERROR_NO_DATA;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EPIPE:
    case ECONNRESET:
        return ERROR_BROKEN_PIPE;
    case EIO:
        return ERROR_READ_FAULT;
    case ESPIPE:
        return ERROR_SEEK_ON_DEVICE;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EFAULT:
        return ERROR_INVALID_ADDRESS;
    default:
        return RcFromErrno(err);
    }
}

} // namespace host

// Makes one successful read and reports its count, which may be less than cbRead. End of file is
// NO_ERROR with a count of 0.
extern "C" APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual) {
    if (pcbActual == nullptr || (pBuffer == nullptr && cbRead != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    *pcbActual = 0;
    ssize_t got;
    do {
        got = read(Fd(hFile), pBuffer, cbRead);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return host::RcFromIoErrno(errno);
    }
    *pcbActual = static_cast<ULONG>(got);
    return NO_ERROR;
}

extern "C" APIRET DosWrite(HFILE hFile, const VOID *pBuffer, ULONG cbWrite, PULONG pcbActual) {
    if (pcbActual == nullptr || (pBuffer == nullptr && cbWrite != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    *pcbActual = 0;
    // Lives until the function returns, so the signal mask is put back on every path below.
    HoldBrokenPipe hold;
    ssize_t put;
    do {
        put = write(Fd(hFile), pBuffer, cbWrite);
    } while (put < 0 && errno == EINTR);
    if (put < 0) {
        // errno is copied at once, since later calls may overwrite it.
        int err = errno;
        if (err == EPIPE) {
            hold.Broke();
        }
        return err == EAGAIN ? ERROR_NO_DATA : host::RcFromIoErrno(err);
    }
    *pcbActual = static_cast<ULONG>(put);
    return NO_ERROR;
}

extern "C" APIRET DosClose(HFILE hFile) {
    int fd = Fd(hFile);
    // F_GETFD fails only for a number that is not open, so a stale handle is refused before any
    // serial state is touched.
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
        return ERROR_INVALID_HANDLE;
    }
    // Must come before close: once the number is free, another thread's open may get it, and its
    // state would be dropped instead.
    host::ForgetSerialState(fd);
    /* The descriptor is released even when close reports an interrupted flush. */
    if (close(fd) != 0 && errno != EINTR) {
        return host::RcFromIoErrno(errno);
    }
    return NO_ERROR;
}

extern "C" APIRET DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual) {
    int whence;
    // The method is checked before the handle, so an unknown method gives ERROR_INVALID_FUNCTION
    // even for a bad handle.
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
    struct stat st;
    if (fstat(Fd(hFile), &st) != 0) {
        return ERROR_INVALID_HANDLE;
    }
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        return ERROR_SEEK_ON_DEVICE;
    }
    // ib is signed: FILE_END with -10 on a file of 100 bytes gives position 90.
    off_t position = lseek(Fd(hFile), static_cast<off_t>(ib), whence);
    if (position < 0) {
        // whence is one of three valid values here, so EINVAL is taken to mean a target before the
        // start of the file.
        return errno == EINVAL ? ERROR_NEGATIVE_SEEK : host::RcFromIoErrno(errno);
    }
    if (ibActual != nullptr) {
        *ibActual = static_cast<ULONG>(position);
    }
    return NO_ERROR;
}

extern "C" APIRET DosResetBuffer(HFILE hFile) {
    struct stat st;
    if (fstat(Fd(hFile), &st) != 0) {
        return ERROR_INVALID_HANDLE;
    }
    if (!S_ISREG(st.st_mode)) {
        return NO_ERROR;
    }
    // EINVAL and EROFS come from files that cannot be synchronised or lie on a read-only file
    // system. They count as success because there is nothing to flush.
    if (fsync(Fd(hFile)) != 0 && errno != EINVAL && errno != EROFS) {
        return host::RcFromIoErrno(errno);
    }
    return NO_ERROR;
}

extern "C" APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr) {
    if (pType == nullptr || pAttr == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    int fd = Fd(hFile);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        return ERROR_INVALID_HANDLE;
    }
    *pAttr = 0;
    if (S_ISCHR(st.st_mode)) {
        *pType = HANDTYPE_DEVICE;
        *pAttr = DAW_CHARACTER;
        struct stat nulSt;
        // The null device is recognised by its device number, so another node for the same device
        // also matches. Serial ports are terminals to isatty too, hence the IsComPort test before
        // a handle is called console input and output.
        if (stat("/dev/null", &nulSt) == 0 && S_ISCHR(nulSt.st_mode) &&
            nulSt.st_rdev == st.st_rdev) {
            *pAttr |= DAW_NUL;
        } else if (isatty(fd) && !host::IsComPort(fd)) {
            *pAttr |= DAW_STDIN | DAW_STDOUT;
        }
    } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        *pType = HANDTYPE_PIPE;
    } else {
        *pType = HANDTYPE_FILE;
    }
    return NO_ERROR;
}
