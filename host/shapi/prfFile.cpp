/* Profile files on disk: every read takes a shared lock, every write an exclusive one and
 * replaces the file by a complete new one (temporary file, fsync, rename), keeping its mode. */
#include "prfFile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace prf {

namespace {

/* A descriptor closed when it goes out of scope (which also drops its lock). */
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_;
};

/* Opens the name and locks what it names; when the name was given to another file (a writer
 * replaced it) before the lock was had, starts again with that one. 0 or an errno value. */
int OpenLocked(const std::string &path, int flags, int lockOperation, Descriptor &out,
               struct stat &status) {
    for (int attempt = 0; attempt < 10000; attempt++) {
        Descriptor fd(open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0600));
        if (fd.get() < 0) {
            return errno;
        }
        int rc;
        while ((rc = flock(fd.get(), lockOperation)) != 0 && errno == EINTR) {
        }
        if (rc != 0 || fstat(fd.get(), &status) != 0) {
            return errno;
        }
        struct stat named;
        if (stat(path.c_str(), &named) == 0 && named.st_dev == status.st_dev &&
            named.st_ino == status.st_ino) {
            out.Reset(fd.Release());
            return 0;
        }
    }
    return EAGAIN;
}

/* Reads the locked file's bytes and the profile they hold. */
USHORT ReadLocked(int fd, const struct stat &status, Profile &out) {
    if (!S_ISREG(status.st_mode) || (uint64_t)status.st_size > UINT32_MAX) {
        return PMERR_NOT_A_PROFILE;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return PMERR_PRF_IO_ERROR;
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, (size_t)n);
        if (bytes.size() > UINT32_MAX) {
            return PMERR_NOT_A_PROFILE;
        }
    }
    return Parse(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), out)
               ? 0
               : PMERR_NOT_A_PROFILE;
}

bool WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += (size_t)n;
    }
    return true;
}

USHORT WriteError(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return PMERR_PRF_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return PMERR_PRF_WRITE_REFUSED;
    default:
        return PMERR_PRF_IO_ERROR;
    }
}

std::string DirectoryOf(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

/* Writes bytes to a new file beside target with the given mode and puts it in target's place. */
USHORT Replace(const std::string &target, const std::string &bytes, mode_t mode) {
    std::string directory = DirectoryOf(target);
    size_t slash = target.rfind('/');
    std::string temp = directory + "/." +
                       (slash == std::string::npos ? target : target.substr(slash + 1)) +
                       ".XXXXXX";
    Descriptor fd(mkostemp(&temp[0], O_CLOEXEC));
    if (fd.get() < 0) {
        USHORT error = WriteError(errno);
        return error == PMERR_PRF_NOT_FOUND ? PMERR_PRF_IO_ERROR : error;
    }
    bool written = fchmod(fd.get(), mode & 07777) == 0 && WriteAll(fd.get(), bytes) &&
                   fsync(fd.get()) == 0;
    written = (close(fd.Release()) == 0) && written;
    if (!written || rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return PMERR_PRF_IO_ERROR;
    }
    /* The new name is durable once the directory is. */
    Descriptor dir(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        fsync(dir.get());
    }
    return 0;
}

} // namespace

USHORT ReadProfileFile(const std::string &path, bool missingIsEmpty, Profile &out) {
    out.apps.clear();
    Descriptor fd;
    struct stat status;
    int err = OpenLocked(path, O_RDONLY, LOCK_SH, fd, status);
    if (err == ENOENT || err == ENOTDIR) {
        return missingIsEmpty ? 0 : PMERR_PRF_NOT_FOUND;
    }
    if (err != 0) {
        return PMERR_PRF_IO_ERROR;
    }
    return ReadLocked(fd.get(), status, out);
}

USHORT UpdateProfileFile(const std::string &path, bool create,
                         const std::function<USHORT(Profile &)> &change) {
    /* A profile reached through a symbolic link is replaced where it lies. */
    std::string target = path;
    if (char *real = realpath(path.c_str(), nullptr)) {
        target = real;
        free(real);
    }
    if (create) {
        std::string directory = DirectoryOf(target);
        struct stat status;
        if (stat(directory.c_str(), &status) != 0 && errno == ENOENT &&
            mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
            return WriteError(errno) == PMERR_PRF_WRITE_REFUSED ? PMERR_PRF_WRITE_REFUSED
                                                                 : PMERR_PRF_IO_ERROR;
        }
    }
    Descriptor fd;
    struct stat status;
    int err = OpenLocked(target, O_RDWR | (create ? O_CREAT : 0), LOCK_EX, fd, status);
    if (err != 0) {
        return WriteError(err);
    }
    Profile profile;
    USHORT error = ReadLocked(fd.get(), status, profile);
    if (error == 0) {
        error = change(profile);
    }
    if (error != 0) {
        return error;
    }
    std::string bytes;
    if (!Serialize(profile, bytes)) {
        return PMERR_PRF_TOO_LONG;
    }
    return Replace(target, bytes, status.st_mode);
}

} // namespace prf
} // namespace host
