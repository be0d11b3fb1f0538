// Speed of the window manager's message paths, each beside its limit: post + get + dispatch,
// same-thread WinSendMsg, a send to another thread's window, and WinWindowFromPoint among
// 1,000 siblings. Prints one line per path and exits 1 when one misses its limit.
#include <os2pm.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Answers WM_USER with mp1 plus one, so a send of 41 returns 42 and the caller can add up replies
// that depend on each call.
MRESULT EXPENTRY CountingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_USER) {
        return MRFROMLONG(LONGFROMMP(mp1) + 1);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The ratio is turned round with the direction of the limit, so 1 or more means met either way:
// 3e6 msgs/s against at least 2e6 gives 1.50, and 10 us against at most 20 gives 2.00.
bool Report(const char *what, double value, const char *unit, double limit, bool atLeast) {
    bool ok = atLeast ? value >= limit : value <= limit;
    printf("%-40s %14.2f %-10s limit %s %.2f  ratio %.2f %s\n", what, value, unit, atLeast ? ">=" : "<=", limit,
           atLeast ? value / limit : limit / value, ok ? "" : "MISSED");
    return ok;
}

} // namespace

int main() {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 1000);
    if (hab == NULLHANDLE || hmq == NULLHANDLE || !WinRegisterClass(hab, "Bench", CountingProc, 0, 0)) {
        fprintf(stderr, "no PM\n");
        return 2;
    }
    HWND hwnd = WinCreateWindow(HWND_OBJECT, "Bench", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
    bool ok = true;

    // Post, get and dispatch, in batches that fit the queue.
    const int posts = 2000000;
    Clock::time_point start = Clock::now();
    QMSG qmsg;
    // One thread both posts and gets, so a whole batch must fit the queue of 1,000 made above.
    // Keep posts a multiple of 500, or the rate is worked out from the wrong count.
    for (int done = 0; done < posts; done += 500) {
        for (int i = 0; i < 500; i++) {
            WinPostMsg(hwnd, WM_USER, MPFROMLONG(i), MPVOID);
        }
        for (int i = 0; i < 500; i++) {
            // Takes as many messages as were posted; one get more could wait on an empty queue.
            WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0);
            WinDispatchMsg(hab, &qmsg);
        }
    }
    // The &= still runs the later measurements after a miss.
    ok &= Report("post + get + dispatch", posts / Seconds(start), "msgs/s", 2e6, true);

    const int sends = 20000000;
    start = Clock::now();
    // Unsigned, so the growing total may wrap; it is printed at the end to keep the replies in
    // use.
    ULONG sum = 0;
    for (int i = 0; i < sends; i++) {
        sum += LONGFROMMR(WinSendMsg(hwnd, WM_USER, MPFROMLONG(i), MPVOID));
    }
    ok &= Report("same-thread WinSendMsg", sends / Seconds(start), "msgs/s", 2e7, true);

    // A window of another thread that waits in WinGetMsg.
    std::atomic<HWND> remote{NULLHANDLE};
    std::thread other([&remote] {
        HAB otherHab = WinInitialize(0);
        WinCreateMsgQueue(otherHab, 0);
        remote = WinCreateWindow(HWND_OBJECT, "Bench", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr,
                                 nullptr);
        QMSG q;
        // WinGetMsg returns FALSE for WM_QUIT, which ends the loop. Sent messages reach the window
        // procedure while the thread waits inside this call.
        while (WinGetMsg(otherHab, &q, NULLHANDLE, 0, 0)) {
            WinDispatchMsg(otherHab, &q);
        }
        WinDestroyWindow(remote);
        WinTerminate(otherHab);
    });
    while (remote == NULLHANDLE) {
        std::this_thread::yield();
    }
    const int crossSends = 20000;
    start = Clock::now();
    for (int i = 0; i < crossSends; i++) {
        sum += LONGFROMMR(WinSendMsg(remote, WM_USER, MPFROMLONG(i), MPVOID));
    }
    ok &= Report("cross-thread WinSendMsg", Seconds(start) / crossSends * 1e6, "us/send", 20, false);
    // Must come before the join, which would otherwise wait for a loop that never ends.
    WinPostMsg(remote, WM_QUIT, MPVOID, MPVOID);
    other.join();

    // Hit-testing among 1,000 siblings in a grid of 40 x 25 cells of 20 x 20 pels.
    HWND parent = WinCreateWindow(HWND_DESKTOP, "Bench", "", WS_VISIBLE, 0, 0, 800, 500, NULLHANDLE, HWND_TOP, 0,
                                  nullptr, nullptr);
    for (int i = 0; i < 1000; i++) {
        // Child 41 lies at (20, 20); the 40 columns and 25 rows fill the 800 x 500 parent exactly.
        WinCreateWindow(parent, "Bench", "", WS_VISIBLE, (i % 40) * 20, (i / 40) * 20, 20, 20, NULLHANDLE,
                        HWND_TOP, static_cast<ULONG>(i), nullptr, nullptr);
    }
    const int hits = 200000;
    start = Clock::now();
    for (int i = 0; i < hits; i++) {
        // The steps spread the points over the whole grid: i = 100 gives (700, 300), in column 35
        // and row 15, which is child 635.
        POINTL pt{(i * 7) % 800, (i * 13) % 500};
        sum += WinWindowFromPoint(HWND_DESKTOP, &pt, TRUE) != NULLHANDLE;
    }
    ok &= Report("WinWindowFromPoint, 1,000 siblings", Seconds(start) / hits * 1e6, "us/call", 10, false);
    // Destroys the 1,000 children along with their parent.
    WinDestroyWindow(parent);

    printf("(checksum %lu)\n", static_cast<unsigned long>(sum));
    WinDestroyWindow(hwnd);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return ok ? 0 : 1;
}
