// The runtime's status calls over OS/2 names: the name is mapped onto Linux by the host's
// drive and case rules, and failures are reported in the runtime's errno numbering.
#include "emxstat.h"

#include "../dos/dosFileSys.h"
#include "emxerrno.h"

#include <cerrno>

namespace {

int ErrnoFromRc(APIRET rc) {
    switch (rc) {
    case ERROR_FILENAME_EXCED_RANGE:
        return EMX_ENAMETOOLONG;
    case ERROR_ACCESS_DENIED:
        return EMX_EACCES;
    case ERROR_INVALID_PARAMETER:
        return EMX_EINVAL;
    default:
        return EMX_ENOENT;
    }
}

/* The Linux name of an existing OS/2 name, or false with errno set. */
bool LinuxNameOf(const char *name, std::string &linuxName) {
    if (name == nullptr) {
        errno = EMX_EFAULT;
        return false;
    }
    host::ResolvedPath path;
    APIRET rc = host::ResolvePath(name, path);
    if (rc != NO_ERROR) {
        errno = ErrnoFromRc(rc);
        return false;
    }
    if (!path.exists) {
        errno = EMX_ENOENT;
        return false;
    }
    linuxName = path.linuxPath;
    return true;
}

} // namespace

extern "C" int _emx_stat(const char *name, struct stat *buffer) {
    std::string linuxName;
    if (!LinuxNameOf(name, linuxName)) {
        return -1;
    }
    if (stat(linuxName.c_str(), buffer) != 0) {
        errno = _emx_errno_from_host(errno);
        return -1;
    }
    return 0;
}

extern "C" int _emx_utime(const char *name, const struct utimbuf *times) {
    std::string linuxName;
    if (!LinuxNameOf(name, linuxName)) {
        return -1;
    }
    if (utime(linuxName.c_str(), times) != 0) {
        errno = _emx_errno_from_host(errno);
        return -1;
    }
    return 0;
}
