/* Toolkit benchmarks, plain timing: headless start-up of qosh83 to the exit of an empty script
 * beside kelsh83 on the same script (target: at most 3 times), window events queued and
 * dispatched through two handlers each (time per event), and motion events through a binding
 * beside its substituted script (target: at most 2 times). Run from a Release tree. */
#include "qoBenchSetup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/* Median wall time of running a program on a script, with standard output discarded. */
double MedianRun(const std::string &program, const std::string &script, int runs) {
    std::vector<double> times;
    std::string command = "'" + program + "' '" + script + "' </dev/null >/dev/null 2>&1";
    for (int i = 0; i < runs; i++) {
        double start = Seconds();
        if (system(command.c_str()) != 0) {
            fprintf(stderr, "failed: %s\n", command.c_str());
        }
        times.push_back(Seconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int handled = 0;
void CountProc(ClientData, XEvent *) { handled++; }

/* 100k motion events through a <Motion> binding with %x %y on the class tag among four tags,
 * beside evaluating the substituted script directly with uplevel #0 (best of 5 each). */
void BindingBench(Kel_Interp *interp) {
    Qo_Window w = Qo_CreateWindowFromPath(interp, Qo_MainWindow(interp), ".b", NULL);
    Qo_SetClass(w, "Bench");
    Qo_ResizeWindow(w, 200, 200);
    Qo_MakeWindowExist(w);
    const char *setup = "set n 0; bindtags .b {.b Bench . all};"
                        "bind Bench <Motion> {incr ::n; set ::pos \"%x %y\"};"
                        "bind .b <Key> {set ::key %K}; bind . <Button-1> {set ::b 1};"
                        "bind all <Enter> {set ::in 1}";
    if (Kel_Eval(interp, setup) != KEL_OK) {
        fprintf(stderr, "binding setup failed: %s\n", Kel_GetStringResult(interp));
        return;
    }
    const int count = 100000;
    XEvent event = {};
    event.type = MotionNotify;
    event.xmotion.display = Qo_Display(w);
    event.xmotion.window = Qo_WindowId(w);
    event.xmotion.same_screen = True;
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 5; round++) {
        double start = Seconds();
        for (int i = 0; i < count; i++) {
            event.xmotion.x = i % 200;
            event.xmotion.y = (i / 200) % 200;
            event.xmotion.time = (Time)i;
            Qo_HandleEvent(&event);
        }
        double bound = Seconds() - start;
        start = Seconds();
        char script[128];
        for (int i = 0; i < count; i++) {
            snprintf(script, sizeof(script), "uplevel #0 {incr ::n; set ::pos \"%d %d\"}",
                     i % 200, (i / 200) % 200);
            Kel_Eval(interp, script);
        }
        double direct = Seconds() - start;
        best[0] = std::min(best[0], bound);
        best[1] = std::min(best[1], direct);
    }
    printf("%d motion events through a <Motion> binding with %%x %%y (best of 5)\n", count);
    printf("  binding %8.1f ns an event\n  uplevel %8.1f ns a script\n"
           "  ratio %10.2f (target <= 2)\n",
           best[0] / count * 1e9, best[1] / count * 1e9, best[0] / best[1]);
}

} // namespace

int main(int, char **argv) {
    std::string dir = argv[0];
    dir = dir.substr(0, dir.rfind('/') + 1);
    char script[] = "/tmp/qobenchXXXXXX";
    int fd = mkstemp(script);
    if (fd < 0 || write(fd, "exit\n", 5) != 5) {
        return 1;
    }
    close(fd);
    unsetenv("DISPLAY");
    const int runs = 21;
    double qosh = MedianRun(dir + "qosh83", script, runs);
    double kelsh = MedianRun(dir + "kelsh83", script, runs);
    unlink(script);
    printf("start-up to exit of an empty script (median of %d)\n", runs);
    printf("  qosh83 %8.2f ms\n  kelsh83 %7.2f ms\n  ratio %9.2f (target <= 3)\n",
           qosh * 1e3, kelsh * 1e3, qosh / kelsh);

    Kel_Interp *interp = QoBenchStart(argv[0]);
    if (interp == NULL) {
        return 1;
    }
    Qo_Window w = Qo_CreateWindowFromPath(interp, Qo_MainWindow(interp), ".w", NULL);
    Qo_MakeWindowExist(w);
    Qo_CreateEventHandler(w, ExposureMask, CountProc, (ClientData)1);
    Qo_CreateEventHandler(w, ExposureMask, CountProc, (ClientData)2);
    while (Kel_DoOneEvent(KEL_DONT_WAIT)) {
    }
    const int count = 100000;
    XEvent event = {};
    event.type = Expose;
    event.xexpose.display = Qo_Display(w);
    event.xexpose.window = Qo_WindowId(w);
    double start = Seconds();
    for (int i = 0; i < count; i++) {
        Qo_QueueWindowEvent(&event, KEL_QUEUE_TAIL);
    }
    while (Kel_DoOneEvent(KEL_DONT_WAIT)) {
    }
    double elapsed = Seconds() - start;
    printf("%d events queued and dispatched through two handlers\n", count);
    printf("  %.1f ns an event (%d handler calls)\n", elapsed / count * 1e9, handled);
    BindingBench(interp);
    Kel_Exit(0);
}
