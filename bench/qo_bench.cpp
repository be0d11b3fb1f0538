/* Toolkit benchmarks, plain timing: headless start-up of qosh83 to the exit of an empty script
 * beside kelsh83 on the same script (target: at most 3 times), and window events queued and
 * dispatched through two handlers each (time per event). Run from a Release tree. */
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
    Kel_Exit(0);
}
