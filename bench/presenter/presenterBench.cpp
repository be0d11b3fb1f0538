// Speed of the X11 presenter on a real server (run it under xvfb-run), each beside its limit: a
// full-screen damage onto the server with and without MIT-SHM, an X key press to its dispatched
// WM_CHAR, and the CPU an idle presenter uses. Prints one line each; exits 1 when one misses.
#include <os2gpi.h>
#include <os2pmtest.h>

#include "../../host/x11/x11Present.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point pressed;
std::vector<double> latencies;

MRESULT EXPENTRY BenchProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CHAR && (SHORT1FROMMP(mp1) & KC_KEYUP) == 0) {
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
    }
    if (msg == WM_PAINT) {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        WinFillRect(hps, &r, CLR_WHITE);
        WinEndPaint(hps);
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool Report(const char *what, double value, const char *unit, double limit) {
    bool ok = value <= limit;
    printf("%-44s %10.3f %-4s limit <= %.1f  ratio %.2f %s\n", what, value, unit, limit,
           value > 0 ? limit / value : 0.0, ok ? "" : "MISSED");
    return ok;
}

// Milliseconds that HostPmPresenterSync takes to put a whole-window change on the server.
double FullDamage(HWND hwnd, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; i++) {
        HPS hps = WinGetPS(hwnd);
        RECTL all{0, 0, 1024, 768};
        WinFillRect(hps, &all, i % 2 == 0 ? CLR_BLUE : CLR_RED);
        // A pattern of lines, so that no row is like the one shown before.
        GpiSetColor(hps, CLR_BLACK);
        for (LONG y = i % 7; y < 768; y += 7) {
            POINTL a{0, y}, b{1023, 767 - y};
            GpiMove(hps, &a);
            GpiLine(hps, &b);
        }
        WinReleasePS(hps);
        Clock::time_point start = Clock::now();
        HostPmPresenterSync();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return Median(times);
}

double CpuMillis() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

} // namespace

int main() {
    if (getenv("DISPLAY") == nullptr) {
        fprintf(stderr, "run under xvfb-run -a -s \"-screen 0 1024x768x24 -nolisten tcp\"\n");
        return 2;
    }
    unsetenv("OS2PM_HEADLESS");
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    if (hmq == NULLHANDLE || !host::x11::Running() || !WinRegisterClass(hab, "Bench", BenchProc, 0, 0)) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    HWND hwnd = WinCreateWindow(HWND_DESKTOP, "Bench", "", WS_VISIBLE, 0, 0, 1024, 768, NULLHANDLE, HWND_TOP, 1,
                                nullptr, nullptr);
    WinSetFocus(HWND_DESKTOP, hwnd);
    for (int i = 0; i < 5; i++) {
        HostPmPumpUntilIdle();
        HostPmPresenterSync();
    }
    bool ok = true;
    bool shm = host::x11::UsingShm();
    if (shm) {
        ok &= Report("full 1024x768 damage on the server, MIT-SHM", FullDamage(hwnd, 30), "ms", 10);
    } else {
        printf("the server has no MIT-SHM\n");
    }
    host::x11::DisableShm(true);
    ok &= Report("full 1024x768 damage on the server, put_image", FullDamage(hwnd, 30), "ms", 30);
    host::x11::DisableShm(false);

    // X key presses (XTEST) to their dispatched WM_CHAR.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t *syms = xcb_key_symbols_alloc(c);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(syms, 'a');
    xcb_keycode_t key = codes != nullptr ? codes[0] : 38;
    free(codes);
    HostPmPresenterSync();
    QMSG q;
    for (int i = 0; i < 100; i++) {
        size_t before = latencies.size();
        pressed = Clock::now();
        xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
        while (latencies.size() == before && WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) {
            WinDispatchMsg(hab, &q);
        }
        xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        HostPmPresenterSync();
        HostPmPumpUntilIdle();
    }
    ok &= Report("X key press to its dispatched WM_CHAR", Median(latencies), "ms", 2);

    // Idle: a thread waiting in WinGetMsg for a timer two seconds away.
    HostPmPumpUntilIdle();
    HostPmPresenterSync();
    WinStartTimer(hab, hwnd, 7, 2000);
    double cpu = CpuMillis();
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) {
        if (q.msg == WM_TIMER) {
            break;
        }
        WinDispatchMsg(hab, &q);
    }
    ok &= Report("CPU of an idle presenter in 2 s", CpuMillis() - cpu, "ms", 10);
    xcb_key_symbols_free(syms);
    xcb_disconnect(c);
    return ok ? 0 : 1;
}
