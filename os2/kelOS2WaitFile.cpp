// A wait on one descriptor: until it is ready for one of the kinds asked for or a number of
// milliseconds has passed.
#include "kelOS2Int.h"

#include <cerrno>
#include <sys/select.h>
#include <sys/time.h>

extern "C" int KelOS2WaitForFile(int fd, int mask, int timeout) {
    if (fd > 255) {
        Kel_Panic("KelWaitForFile can't handle file id %d", fd);
    }
    struct timeval deadline = {0, 0};
    if (timeout > 0) {
        gettimeofday(&deadline, nullptr);
        deadline.tv_sec += timeout / 1000;
        deadline.tv_usec += (timeout % 1000) * 1000;
        if (deadline.tv_usec >= 1000000) {
            deadline.tv_usec -= 1000000;
            deadline.tv_sec += 1;
        }
    }
    for (;;) {
        fd_set readable;
        fd_set writable;
        fd_set exceptional;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_ZERO(&exceptional);
        if (mask & KEL_READABLE) {
            FD_SET(fd, &readable);
        }
        if (mask & KEL_WRITABLE) {
            FD_SET(fd, &writable);
        }
        if (mask & KEL_EXCEPTION) {
            FD_SET(fd, &exceptional);
        }
        struct timeval remaining = {0, 0};
        struct timeval *waitPtr = nullptr;
        if (timeout >= 0) {
            waitPtr = &remaining;
            if (timeout > 0) {
                struct timeval now;
                gettimeofday(&now, nullptr);
                timersub(&deadline, &now, &remaining);
                if (remaining.tv_sec < 0) {
                    remaining.tv_sec = 0;
                    remaining.tv_usec = 0;
                }
            }
        }
        int numFound = select(fd + 1, &readable, &writable, &exceptional, waitPtr);
        if (numFound == 1) {
            int result = 0;
            if (FD_ISSET(fd, &readable)) {
                result |= KEL_READABLE;
            }
            if (FD_ISSET(fd, &writable)) {
                result |= KEL_WRITABLE;
            }
            if (FD_ISSET(fd, &exceptional)) {
                result |= KEL_EXCEPTION;
            }
            result &= mask;
            if (result != 0) {
                return result;
            }
        }
        if (timeout == 0) {
            return 0;
        }
        if (timeout > 0) {
            struct timeval now;
            gettimeofday(&now, nullptr);
            if (!timercmp(&now, &deadline, <)) {
                return 0;
            }
        }
    }
}
