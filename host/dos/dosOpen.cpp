// Opening files and devices by OS/2 name: the open actions, access modes and the read-only
// attribute of OS/2 over Linux descriptors, which are all made close-on-exec.
#include "dosFileSys.h"
#include "dosDevices.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Repeats the open while a signal interrupts it. After any other failure errno still holds the
// reason, and the callers read it at once to choose between retrying and reporting.
int OpenRetrying(const char *path, int flags, mode_t mode) {
    int fd;
    do {
        fd = open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Serves names that stand for a device. A device cannot be created or truncated, so the open
// actions, the size and the attribute are not passed in, and success reports FILE_EXISTED.
APIRET OpenDevice(const host::Device &device, int accessFlags, PHFILE phf, PULONG pulAction) {
    if (device.linuxPath.empty()) {
        return ERROR_FILE_NOT_FOUND;
    }
    // O_NOCTTY keeps a terminal from becoming the controlling terminal of the process.
    int flags = accessFlags | O_CLOEXEC | O_NOCTTY;
    if (device.kind == host::DeviceKind::Com) {
        flags |= O_NONBLOCK; /* do not wait for a carrier; the port blocks again below */
    }
    int fd = OpenRetrying(device.linuxPath.c_str(), flags, 0);
    if (fd < 0) {
        return host::RcFromErrno(errno, ERROR_OPEN_FAILED);
    }
    if (device.kind == host::DeviceKind::Com) {
        // Clears the one flag and keeps the other status flags as read. If it stayed set, a read
        // on an idle port would fail with EAGAIN instead of waiting.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        host::MakeRawPort(fd);
    }
    *phf = static_cast<HFILE>(fd);
    *pulAction = FILE_EXISTED;
    return NO_ERROR;
}

// Looks at the name first, then opens or creates it. Another process may act between the two
// steps, so a result that contradicts the look starts the loop again.
APIRET OpenFile(PCSZ name, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
                ULONG fsOpenFlags, int accessFlags, mode_t createMode) {
    host::ResolvedPath path;
    APIRET rc = host::ResolvePath(name, path);
    if (rc != NO_ERROR) {
        return rc;
    }
    // The low four bits choose what happens to an existing file, the next four what happens to a
    // missing one: 0x12 replaces or creates, 0x01 opens but does not create.
    ULONG ifExists = fsOpenFlags & 0x0F;
    ULONG ifNew = fsOpenFlags & 0xF0;
    for (;;) {
        struct stat st;
        bool exists = stat(path.linuxPath.c_str(), &st) == 0;
        if (exists) {
            if (S_ISDIR(st.st_mode)) {
                return ERROR_ACCESS_DENIED;
            }
            if (ifExists == OPEN_ACTION_FAIL_IF_EXISTS) {
                return ERROR_OPEN_FAILED;
            }
            bool replace = ifExists == OPEN_ACTION_REPLACE_IF_EXISTS;
            /* The read-only attribute protects a file from every writer, as on OS/2. */
            if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0 &&
                (accessFlags != O_RDONLY || replace)) {
                return ERROR_ACCESS_DENIED;
            }
            int flags = accessFlags | O_CLOEXEC | O_NOCTTY;
            if (replace) {
                flags |= O_TRUNC;
            }
            int fd = OpenRetrying(path.linuxPath.c_str(), flags, 0);
            if (fd < 0) {
                if (errno == ENOENT) {
                    continue; /* removed meanwhile: decide again */
                }
                return host::RcFromErrno(errno);
            }
            *phf = static_cast<HFILE>(fd);
            *pulAction = replace ? FILE_TRUNCATED : FILE_EXISTED;
            return NO_ERROR;
        }
        if (ifNew == OPEN_ACTION_FAIL_IF_NEW) {
            return ERROR_OPEN_FAILED;
        }
        // O_EXCL makes this fail with EEXIST if the name has appeared since the look, so
        // FILE_CREATED is reported just for a file made here. The permissions do not limit this
        // first descriptor: a file created with 0444 can still be written through it.
        int fd = OpenRetrying(path.linuxPath.c_str(),
                              accessFlags | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, createMode);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue; /* made meanwhile: decide again */
            }
            return host::RcFromErrno(errno, ERROR_PATH_NOT_FOUND);
        }
        if (cbFile > 0 && ftruncate(fd, static_cast<off_t>(cbFile)) != 0) {
            // The error code is taken before close and unlink, since both may change errno.
            // Removing the file keeps a failed open from leaving an empty one behind.
            APIRET sizeRc = host::RcFromErrno(errno);
            close(fd);
            unlink(path.linuxPath.c_str());
            return sizeRc;
        }
        // FILE_READONLY is left out because createMode has already expressed it as missing write
        // bits.
        ULONG extra = ulAttribute & (FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED);
        // The status is read again from the descriptor, as the stat above failed for this name and
        // left nothing usable in st.
        if (extra != 0 && fstat(fd, &st) == 0) {
            host::SetAttributes(path.linuxPath, st, host::GetAttributes(path.linuxPath, st) | extra);
        }
        *phf = static_cast<HFILE>(fd);
        *pulAction = FILE_CREATED;
        return NO_ERROR;
    }
}

} // namespace

// Checks the arguments before anything is opened, then sends the name to the device or the file
// branch. The last parameter holds the Linux permissions for a file that gets created.
extern "C" APIRET Os2OpenWithMode(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
                                  ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode,
                                  ULONG mode) {
    if (pszFileName == nullptr || phf == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    ULONG action = 0;
    // The action is optional for the caller; a local stands in so that the helpers can store it
    // without a test.
    if (pulAction == nullptr) {
        pulAction = &action;
    }
    ULONG ifExists = fsOpenFlags & 0x0F;
    ULONG ifNew = fsOpenFlags & 0xF0;
    // Refuses unknown actions and the pair that could not succeed: 0x00 fails for existing and
    // missing files alike.
    if (ifExists > OPEN_ACTION_REPLACE_IF_EXISTS ||
        (ifNew != OPEN_ACTION_FAIL_IF_NEW && ifNew != OPEN_ACTION_CREATE_IF_NEW) ||
        (ifExists == OPEN_ACTION_FAIL_IF_EXISTS && ifNew == OPEN_ACTION_FAIL_IF_NEW)) {
        return ERROR_INVALID_PARAMETER;
    }
    int accessFlags;
    // Just the low three bits select the access, so sharing bits above them have no effect: 0x42
    // gives 2, which is O_RDWR.
    switch (fsOpenMode & 0x7) {
    case OPEN_ACCESS_READONLY:
        accessFlags = O_RDONLY;
        break;
    case OPEN_ACCESS_WRITEONLY:
        accessFlags = O_WRONLY;
        break;
    case OPEN_ACCESS_READWRITE:
        accessFlags = O_RDWR;
        break;
    default:
        return ERROR_INVALID_ACCESS;
    }
    // Device names are tried before path resolution, otherwise they would be looked up as files in
    // the current directory.
    host::Device device = host::DeviceForName(pszFileName);
    if (device.kind != host::DeviceKind::None) {
        return OpenDevice(device, accessFlags, phf, pulAction);
    }
    return OpenFile(pszFileName, phf, pulAction, cbFile, ulAttribute, fsOpenFlags, accessFlags,
                    static_cast<mode_t>(mode & 07777));
}

extern "C" APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
                          ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2) {
    // The read-only attribute becomes the absence of write bits. The umask still applies at
    // creation: with 022, 0666 ends as 0644.
    ULONG mode = (ulAttribute & FILE_READONLY) != 0 ? 0444 : 0666;
    return Os2OpenWithMode(pszFileName, phf, pulAction, cbFile, ulAttribute, fsOpenFlags,
                           fsOpenMode, mode);
}
