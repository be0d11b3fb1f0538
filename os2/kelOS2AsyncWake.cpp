// Wake-up of a thread whose asynchronous handler was marked, safe inside a signal handler: the
// mark writes the thread's id into a pipe, and a relay thread alerts that thread's notifier.
#include "kelOS2Int.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

int wakePipe[2] = {-1, -1};
std::once_flag wakeCreated;

/* Reads thread ids from the pipe for the life of the process and alerts each thread. */
void RelayThread(ClientData clientData)
{
    (void)clientData;
    for (;;) {
        Kel_ThreadId threadId;
        ssize_t count = read(wakePipe[0], &threadId, sizeof(threadId));
        if (count == (ssize_t)sizeof(threadId)) {
            Kel_ThreadAlert(threadId);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

void CreateWake()
{
    if (pipe(wakePipe) != 0) {
        Kel_Panic("KelpAsyncWakeInit: can't create the wake-up pipe");
    }
    for (int &fd : wakePipe) {
        fd = KelOS2KeepAboveStd(fd);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    /* A full pipe already holds wake-ups enough: marking never blocks. */
    fcntl(wakePipe[1], F_SETFL, fcntl(wakePipe[1], F_GETFL) | O_NONBLOCK);
    if (Kel_CreateThread(NULL, RelayThread, NULL, KEL_THREAD_STACK_DEFAULT, KEL_THREAD_NOFLAGS) !=
        KEL_OK) {
        Kel_Panic("KelpAsyncWakeInit: can't create the wake-up thread");
    }
}

} // namespace

extern "C" {

void KelpAsyncWakeInit(void) { std::call_once(wakeCreated, CreateWake); }

void KelpAsyncWake(Kel_ThreadId threadId)
{
    if (wakePipe[1] < 0) {
        return;
    }
    /* One write of a few bytes into a pipe is atomic; errno belongs to the interrupted code. */
    int savedErrno = errno;
    ssize_t written = write(wakePipe[1], &threadId, sizeof(threadId));
    (void)written;
    errno = savedErrno;
}

} // extern "C"
