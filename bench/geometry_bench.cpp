/* Geometry manager benchmarks, plain timing: one layout pass of a 100 by 100 grid of windows
 * when nothing changed (target under 100 ms) and one pass of 1000 packed slaves (target under
 * 20 ms), each after a first pass that creates and maps the windows. Run from a Release tree. */
#include "qoInt.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Eval(Kel_Interp *interp, const std::string &script) {
    if (Kel_Eval(interp, script.c_str()) != KEL_OK) {
        fprintf(stderr, "%s: %s\n", script.c_str(), Kel_GetStringResult(interp));
        return false;
    }
    return true;
}

/* Median time of a script that requests a pass, then of the idle pass that runs it. */
double MedianPass(Kel_Interp *interp, const std::string &request, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; i++) {
        Eval(interp, request);
        double start = Seconds();
        Eval(interp, "update idletasks");
        times.push_back(Seconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

/* Child windows of a master, each asking for a size of w by h. */
void MakeSlaves(Kel_Interp *interp, Qo_Window master, const char *prefix, int count, int w,
                int h) {
    for (int i = 0; i < count; i++) {
        std::string path = std::string(Qo_PathName(master)) + "." + prefix + std::to_string(i);
        Qo_Window slave = Qo_CreateWindowFromPath(interp, master, path.c_str(), NULL);
        Qo_GeometryRequest(slave, w, h);
    }
}

} // namespace

int main(int, char **argv) {
    unsetenv("DISPLAY");
    Kel_Interp *interp = Kel_CreateInterp();
    Kel_FindExecutable(argv[0]);
    Qo_InitConsoleChannels(interp);
    QoOS2XInit();
    if (Kel_Init(interp) != KEL_OK || Qo_Init(interp) != KEL_OK) {
        fprintf(stderr, "start-up failed: %s\n", Kel_GetStringResult(interp));
        return 1;
    }
    Qo_Window mainWin = Qo_MainWindow(interp);
    const int runs = 11;

    Qo_Window grid = Qo_CreateWindowFromPath(interp, mainWin, ".g", NULL);
    Qo_ResizeWindow(grid, 500, 500);
    Qo_MapWindow(grid);
    MakeSlaves(interp, grid, "s", 10000, 5, 5);
    std::string script = "grid propagate .g 0\n";
    for (int row = 0; row < 100; row++) {
        script += "grid";
        for (int col = 0; col < 100; col++) {
            script += " .g.s" + std::to_string(row * 100 + col);
        }
        script += " -in .g -sticky nsew\n";
    }
    Eval(interp, script);
    double start = Seconds();
    Eval(interp, "update idletasks");
    double first = Seconds() - start;
    double idle = MedianPass(interp, "grid columnconfigure .g 0 -weight 0", runs);
    printf("grid of 100 x 100 windows\n  first pass %8.2f ms (creates and maps)\n", first * 1e3);
    printf("  idle pass  %8.2f ms (median of %d; target < 100 ms)\n", idle * 1e3, runs);
    Eval(interp, "destroy .g");

    Qo_Window pack = Qo_CreateWindowFromPath(interp, mainWin, ".p", NULL);
    Qo_ResizeWindow(pack, 1000, 1000);
    Qo_MapWindow(pack);
    MakeSlaves(interp, pack, "s", 1000, 3, 3);
    script = "pack propagate .p 0\n";
    const char *sides[] = {"top", "left", "bottom", "right"};
    for (int i = 0; i < 1000; i++) {
        script += "pack .p.s" + std::to_string(i) + " -side " + sides[i % 4] + "\n";
    }
    Eval(interp, script);
    start = Seconds();
    Eval(interp, "update idletasks");
    first = Seconds() - start;
    double again = MedianPass(interp, "pack propagate .p 1; pack propagate .p 0", runs);
    printf("1000 packed slaves\n  first pass %8.2f ms (creates and maps)\n", first * 1e3);
    printf("  pass       %8.2f ms (median of %d; target < 20 ms)\n", again * 1e3, runs);
    Kel_DeleteInterp(interp);
    return 0;
}
