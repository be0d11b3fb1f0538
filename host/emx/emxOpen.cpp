// The runtime's file opening over OS/2 names: the name is mapped onto Linux by the host's
// drive and case rules, and failures are reported in the runtime's errno numbering.
#include "emxio.h"

#include "../dos/dosFileSys.h"
#include "emxerrno.h"

#include <fcntl.h>

#include <cerrno>

extern "C" int _emx_open(const char *name, int oflag) {
    if (name == nullptr) {
        errno = EMX_EFAULT;
        return -1;
    }
    if (oflag != EMX_O_RDONLY) {
        errno = EMX_EINVAL;
        return -1;
    }
    host::ResolvedPath path;
    if (host::ResolvePath(name, path) != NO_ERROR || !path.exists) {
        errno = EMX_ENOENT;
        return -1;
    }
    int fd;
    do {
        fd = open(path.linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        errno = _emx_errno_from_host(errno);
        return -1;
    }
    return fd;
}
