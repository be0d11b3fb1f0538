// Waiting for one descriptor to become readable, writable or exceptional, with a time limit
// in milliseconds: the short waits of channel drivers outside the event loop.
#include "kelOS2Int.h"

#include <cerrno>
#include <chrono>
#include <poll.h>

// Translates poll results into channel event kinds, while KelOS2WaitForFile builds the request,
// repeats the poll and keeps only the kinds in its mask. A negative timeout waits without limit,
// zero polls once, and a result of 0 means that time ran out.
int KelOS2PollReadyKinds(short revents) {
    if (revents & POLLNVAL) {
        return KEL_READABLE | KEL_WRITABLE | KEL_EXCEPTION;
    }
    int ready = 0;
    // A hang-up counts as readable so that a reader goes on to meet the end of file.
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        ready |= KEL_READABLE;
    }
    if (revents & (POLLOUT | POLLERR)) {
        ready |= KEL_WRITABLE;
    }
    if (revents & POLLPRI) {
        ready |= KEL_EXCEPTION;
    }
    return ready;
}

extern "C" int KelOS2WaitForFile(int fd, int mask, int timeout) {
    if (fd < 0) {
        Kel_Panic("KelWaitForFile can't handle file id %d", fd);
    }
    using Clock = std::chrono::steady_clock;
    // Fixed once, so repeated polls share one time limit.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout > 0 ? timeout : 0);
    short events = 0;
    if (mask & KEL_READABLE) {
        events |= POLLIN;
    }
    if (mask & KEL_WRITABLE) {
        events |= POLLOUT;
    }
    if (mask & KEL_EXCEPTION) {
        events |= POLLPRI;
    }
    int savedErrno = errno;
    while (true) {
        int wait = -1;
        if (timeout >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd pfd{fd, events, 0};
        int count = poll(&pfd, 1, wait);
        if (count == 1) {
            // poll reports POLLHUP and POLLERR unasked; a hang-up alone while waiting for
            // KEL_WRITABLE masks to 0 and the wait continues.
            int ready = KelOS2PollReadyKinds(pfd.revents) & mask;
            if (ready != 0) {
                errno = savedErrno;
                return ready;
            }
        }
        // An interrupted poll also comes here and is retried while time remains.
        if (timeout == 0 || (timeout > 0 && Clock::now() >= deadline)) {
            break;
        }
    }
    errno = savedErrno;
    return 0;
}
