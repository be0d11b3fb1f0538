// Moving, copying and deleting files and making and removing directories, with OS/2's rules:
// no move across drives, no replacing of existing names by a move, read-only files kept.
#include "dosFileSys.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The calls resolve their OS/2 names to Linux paths first, then test OS/2's rules by hand, and
// make the changing system call last, turning its errno into a return code. The tests come first
// because Linux itself would allow much of what is refused here, such as unlinking a read-only
// file. Removals read the file's status beforehand, as the attribute store needs it afterwards.
bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/* The last component of a name as written, or "" when it has none. */
std::string LastComponent(const char *name) {
    const char *start = name;
    // Skips a drive prefix, so "C:name" yields "name"; a name ending in a separator yields "".
    if (name[0] != '\0' && name[1] == ':') {
        start = name + 2;
    }
    for (const char *p = start; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\') {
            start = p + 1;
        }
    }
    return start;
}

std::string ParentOf(const std::string &linuxPath) {
    size_t slash = linuxPath.rfind('/');
    // For "/a" the slash is at 0 and the cut would be empty, so the root is returned. The path
    // must contain a slash.
    return slash == 0 ? std::string("/") : linuxPath.substr(0, slash);
}

/* Renames without ever replacing an existing name. */
int RenameNoReplace(const std::string &from, const std::string &to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // EINVAL can also mean that a directory is being moved into itself; the plain rename below
    // then fails with the same error and reports it.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    /* The file system offers no atomic form (or the move is refused): check and rename. */
    struct stat st;
    if (lstat(to.c_str(), &st) == 0 && from != to) {
        return EEXIST;
    }
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

APIRET CopyData(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof(buffer));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return host::RcFromErrno(errno);
        }
        if (got == 0) {
            return NO_ERROR;
        }
        // write may take less than asked: if 40000 of 65536 bytes go out, the next turn writes the
        // other 25536 from buffer + 40000.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return host::RcFromErrno(errno);
            }
            done += put;
        }
    }
}

} // namespace

extern "C" {

APIRET DosMove(PCSZ pszOld, PCSZ pszNew) {
    if (pszOld == nullptr || pszNew == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    host::ResolvedPath source, target;
    APIRET rc = host::ResolvePath(pszOld, source);
    if (rc != NO_ERROR) {
        return rc;
    }
    if (!source.exists) {
        return ERROR_FILE_NOT_FOUND;
    }
    rc = host::ResolvePath(pszNew, target);
    if (rc != NO_ERROR) {
        return rc;
    }
    if (source.drive != target.drive) {
        return ERROR_NOT_SAME_DEVICE;
    }
    // No components means the drive's root itself, which can be neither moved nor replaced.
    if (source.components.empty() || target.components.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    std::string to = target.linuxPath;
    if (target.exists) {
        // Names resolve without regard to case, so an existing target with the source's own path
        // is the source under another spelling, not a conflict.
        if (target.linuxPath != source.linuxPath) {
            return ERROR_FILE_EXISTS;
        }
        /* The same entry named with another case: give it the new spelling. */
        std::string spelling = LastComponent(pszNew);
        // The spelling comes from the argument because target.components holds the name as found
        // on disk. Moving "readme" to "README" finds "readme" there and renames it; an empty name,
        // "." or ".." gives no new spelling, so there is nothing to do.
        if (spelling.empty() || spelling == "." || spelling == ".." ||
            spelling == target.components.back()) {
            return NO_ERROR;
        }
        to = host::LinuxName(ParentOf(target.linuxPath), {spelling});
    }
    int err = RenameNoReplace(source.linuxPath, to);
    // Caught before RcFromErrno, which would turn ENOTEMPTY into ERROR_ACCESS_DENIED.
    if (err == EEXIST || err == ENOTEMPTY) {
        return ERROR_FILE_EXISTS;
    }
    return host::RcFromErrno(err, ERROR_PATH_NOT_FOUND);
}

APIRET DosCopy(PCSZ pszSource, PCSZ pszTarget, ULONG ulOptions) {
    if (pszSource == nullptr || pszTarget == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    host::ResolvedPath source, target;
    APIRET rc = host::ResolvePath(pszSource, source);
    if (rc != NO_ERROR) {
        return rc;
    }
    struct stat sourceStat;
    if (!source.exists || stat(source.linuxPath.c_str(), &sourceStat) != 0) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (S_ISDIR(sourceStat.st_mode)) {
        return ERROR_ACCESS_DENIED;
    }
    rc = host::ResolvePath(pszTarget, target);
    if (rc != NO_ERROR) {
        return rc;
    }
    bool append = (ulOptions & DCPY_APPEND) != 0;
    if (target.exists) {
        struct stat targetStat;
        if (stat(target.linuxPath.c_str(), &targetStat) != 0) {
            return host::RcFromErrno(errno);
        }
        // Compared by device and inode, so hard and symbolic links are caught too. Opening the
        // source as its own target would truncate it before it was read, and appending would keep
        // reading what it had just written.
        if (SameFile(sourceStat, targetStat)) {
            return ERROR_SHARING_VIOLATION;
        }
        // Read-only is tested here because a privileged process could open the file for writing
        // despite its mode.
        if (S_ISDIR(targetStat.st_mode) || (ulOptions & (DCPY_EXISTING | DCPY_APPEND)) == 0 ||
            (host::GetAttributes(target.linuxPath, targetStat) & FILE_READONLY) != 0) {
            return ERROR_ACCESS_DENIED;
        }
    }
    int from = open(source.linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        return host::RcFromErrno(errno);
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    // A new file starts with the owner's write bit: a 0444 source gives 0644, less the umask. A
    // plain copy gets its final mode below; an appended one keeps this.
    int to = open(target.linuxPath.c_str(), flags, (sourceStat.st_mode & 0777) | S_IWUSR);
    if (to < 0) {
        // The code is taken before close, which may change errno.
        rc = host::RcFromErrno(errno, ERROR_PATH_NOT_FOUND);
        close(from);
        return rc;
    }
    rc = CopyData(from, to);
    if (rc == NO_ERROR && !append) {
        /* The copy takes the source's permissions, attributes and times. */
        struct stat targetStat;
        // fchmod ignores the umask and has to precede fstat, so that SetAttributes compares
        // against the final mode.
        if (fchmod(to, sourceStat.st_mode & 07777) == 0 && fstat(to, &targetStat) == 0) {
            ULONG attributes = host::GetAttributes(source.linuxPath, sourceStat);
            host::SetAttributes(target.linuxPath, targetStat, attributes & ~FILE_DIRECTORY);
        }
        // Set after the data, since writing moves the modification time. sourceStat was read
        // before the copy, so its access time is the one from before this read.
        struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        futimens(to, times);
    }
    close(from);
    // close can report a delayed write error, which counts as a failed copy; an earlier error is
    // kept.
    if (close(to) != 0 && rc == NO_ERROR) {
        rc = host::RcFromErrno(errno);
    }
    // Just a target that did not exist before is removed after a failure.
    if (rc != NO_ERROR && !target.exists) {
        unlink(target.linuxPath.c_str());
    }
    return rc;
}

APIRET DosDelete(PCSZ pszFile) {
    if (pszFile == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    host::ResolvedPath path;
    APIRET rc = host::ResolvePath(pszFile, path);
    if (rc != NO_ERROR) {
        return rc;
    }
    struct stat st;
    // lstat, because unlink removes a symbolic link itself and not what it points to.
    if (!path.exists || lstat(path.linuxPath.c_str(), &st) != 0) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (S_ISDIR(st.st_mode) || (host::GetAttributes(path.linuxPath, st) & FILE_READONLY) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (unlink(path.linuxPath.c_str()) != 0) {
        return host::RcFromErrno(errno);
    }
    // Needs the link count from before the unlink.
    host::ForgetAttributes(st);
    return NO_ERROR;
}

APIRET DosCreateDir(PCSZ pszDirName, PVOID peaop2) {
    (void)peaop2; /* extended attributes for the new directory are not taken */
    if (pszDirName == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    host::ResolvedPath path;
    APIRET rc = host::ResolvePath(pszDirName, path);
    if (rc != NO_ERROR) {
        return rc;
    }
    // An existing name of either type is refused here; one that appears after this test makes
    // mkdir fail with EEXIST, which gives ERROR_FILE_EXISTS.
    if (path.exists) {
        return ERROR_ACCESS_DENIED;
    }
    if (mkdir(path.linuxPath.c_str(), 0777) != 0) {
        return host::RcFromErrno(errno, ERROR_PATH_NOT_FOUND);
    }
    return NO_ERROR;
}

APIRET DosDeleteDir(PCSZ pszDir) {
    if (pszDir == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    host::ResolvedPath path;
    APIRET rc = host::ResolvePath(pszDir, path);
    if (rc != NO_ERROR) {
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
    }
    struct stat st;
    if (!path.exists || lstat(path.linuxPath.c_str(), &st) != 0) {
        return ERROR_PATH_NOT_FOUND;
    }
    // The drive's root is refused even when it is empty.
    if (path.components.empty() || !S_ISDIR(st.st_mode) ||
        (host::GetAttributes(path.linuxPath, st) & FILE_READONLY) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    // rmdir itself refuses a directory that still has entries, and ENOTEMPTY becomes
    // ERROR_ACCESS_DENIED.
    if (rmdir(path.linuxPath.c_str()) != 0) {
        return host::RcFromErrno(errno, ERROR_PATH_NOT_FOUND);
    }
    host::ForgetAttributes(st);
    return NO_ERROR;
}

} // extern "C"
