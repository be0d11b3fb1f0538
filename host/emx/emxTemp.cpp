// The runtime's temporary files: exclusive creation with mode 0600 under $TMPDIR or /tmp,
// with random names retried on a clash; failures in the runtime's errno numbering.
#include "emxtemp.h"

#include "emxerrno.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string TempDirectory() {
    const char *dir = getenv("TMPDIR");
    struct stat st;
    if (dir != nullptr && dir[0] == '/' && stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string result = dir;
        while (result.size() > 1 && result.back() == '/') {
            result.pop_back();
        }
        return result;
    }
    return "/tmp";
}

/* Six characters from letters and digits, from the kernel's random source. */
std::string RandomSuffix() {
    static const char alphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            /* No random source: the clash retries still keep the creation exclusive. */
            for (; got < sizeof(bytes); got++) {
                bytes[got] = static_cast<unsigned char>(rand());
            }
            break;
        }
        got += static_cast<size_t>(n);
    }
    std::string suffix;
    for (unsigned char b : bytes) {
        suffix += alphabet[b % (sizeof(alphabet) - 1)];
    }
    return suffix;
}

} // namespace

extern "C" int _emx_mktemp_open(const char *prefix, char *name, unsigned nameSize) {
    if (prefix == nullptr || name == nullptr || strchr(prefix, '/') != nullptr) {
        errno = EMX_EINVAL;
        return -1;
    }
    std::string dir = TempDirectory();
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string path = dir + (dir == "/" ? "" : "/") + prefix + RandomSuffix();
        if (path.size() + 3 > nameSize) {
            errno = EMX_ERANGE;
            return -1;
        }
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) {
            std::string os2Name = "C:" + path;
            memcpy(name, os2Name.c_str(), os2Name.size() + 1);
            return fd;
        }
        if (errno == EINTR || errno == EEXIST) {
            continue;
        }
        errno = _emx_errno_from_host(errno);
        return -1;
    }
    errno = EMX_EEXIST;
    return -1;
}
