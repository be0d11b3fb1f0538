// Helpers of the window drawing tests: the thread's anchor block and queue, plain windows of a
// test class, and running this test program again with another screen setting.
#ifndef GPI_WINDOW_SUPPORT_H
#define GPI_WINDOW_SUPPORT_H

#include <os2gpi.h>
#include <os2gpitest.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace gpitest {

struct PmSession {
    HAB hab;
    HMQ hmq;
    PmSession() {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "GpiTestWindow", WinDefWindowProc, 0, 0);
    }
    ~PmSession() {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
};

inline HWND MakeWindow(HWND parent, LONG x, LONG y, LONG cx, LONG cy, ULONG style = WS_VISIBLE) {
    return WinCreateWindow(parent, "GpiTestWindow", "", style, x, y, cx, cy, parent, HWND_TOP, 1,
                           nullptr, nullptr);
}

// The pels of a window's rectangle, bottom row first.
inline std::vector<ULONG> Read(HWND hwnd, RECTL r) {
    std::vector<ULONG> px(static_cast<size_t>((r.xRight - r.xLeft) * (r.yTop - r.yBottom)));
    EXPECT_EQ(HostPmReadPixels(hwnd, &r, px.data()), static_cast<LONG>(px.size()));
    return px;
}

// Runs the tests matching filter in a new process of this program with OS2PM_CAPS set;
// true when they passed.
inline bool RunWithScreen(const char *screen, const char *filter) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("OS2PM_CAPS", screen, 1);
        std::string f = std::string("--gtest_filter=") + filter;
        execl("/proc/self/exe", "test_gpi", f.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True in the child process of RunWithScreen(screen).
inline bool ScreenIs(const char *screen) {
    const char *s = std::getenv("OS2PM_CAPS");
    return s != nullptr && std::string(s) == screen;
}

} // namespace gpitest

#endif
