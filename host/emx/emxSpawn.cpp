// The runtime's program start and child waits: posix_spawn with the child's standard handles
// set up in the child alone, and waitpid with the runtime's numbering of errno and signals.
#include "emxprocess.h"

#include "../dos/dosFileSys.h"
#include "emxerrno.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char **environ;

namespace {

/* Closes the temporary copies made for a start. */
struct Copies {
    int fds[3] = {-1, -1, -1};
    ~Copies() {
        for (int fd : fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
};

int Fail(int hostErrno) {
    errno = _emx_errno_from_host(hostErrno);
    return -1;
}

} // namespace

extern "C" int _emx_spawnvh(int mode, const char *path, char *const argv[], const int handles[3]) {
    int kind = mode & 0xff;
    if (path == nullptr || argv == nullptr || handles == nullptr || kind == P_OVERLAY) {
        errno = EMX_EINVAL;
        return -1;
    }
    host::ResolvedPath resolved;
    APIRET rc = host::ResolvePath(path, resolved);
    if (rc != NO_ERROR || !resolved.exists) {
        errno = EMX_ENOENT;
        return -1;
    }

    /* A handle that is itself one of the standard handles 0 to 2, but not the one it becomes,
     * is first copied above them, so that the dup2 actions cannot overwrite each other. */
    Copies copies;
    int sources[3];
    for (int i = 0; i < 3; i++) {
        sources[i] = handles[i];
        if (handles[i] >= 0 && handles[i] < 3 && handles[i] != i) {
            copies.fds[i] = fcntl(handles[i], F_DUPFD_CLOEXEC, 3);
            if (copies.fds[i] < 0) {
                return Fail(errno);
            }
            sources[i] = copies.fds[i];
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    for (int i = 0; i < 3; i++) {
        if (sources[i] >= 0) {
            /* dup2 onto itself clears close-on-exec for the child. */
            posix_spawn_file_actions_adddup2(&actions, sources[i], i);
        } else {
            posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid;
    int err = posix_spawn(&pid, resolved.linuxPath.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        return Fail(err);
    }
    if (kind == P_WAIT) {
        int status;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                return Fail(errno);
            }
        }
        return _emx_status_from_host(status);
    }
    return static_cast<int>(pid);
}

extern "C" int _emx_waitpid(int pid, int *status, int options) {
    int hostOptions = 0;
    if (options & EMX_WNOHANG) {
        hostOptions |= WNOHANG;
    }
    if (options & EMX_WUNTRACED) {
        hostOptions |= WUNTRACED;
    }
    int hostStatus = 0;
    pid_t result;
    do {
        result = waitpid(static_cast<pid_t>(pid), &hostStatus, hostOptions);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        return Fail(errno);
    }
    if (status != nullptr) {
        /* Linux lays the status out as the runtime does, but numbers signals its own way. */
        *status = _emx_status_from_host(hostStatus);
    }
    return static_cast<int>(result);
}
