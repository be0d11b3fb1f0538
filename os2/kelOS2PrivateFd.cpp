// Descriptors the library makes for its own use (wake-up pipes and counters) are kept
// away from the standard handles 0-2.
#include "kelOS2Int.h"

#include <fcntl.h>
#include <unistd.h>

int KelOS2KeepAboveStd(int fd) {
    if (fd < 0 || fd > 2) {
        return fd;
    }
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0) {
        return fd;
    }
    close(fd);
    return moved;
}
