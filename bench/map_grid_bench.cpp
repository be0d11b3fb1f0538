/* Mapping many sibling windows, plain timing: a script that grids n by n small frames in a new
 * toplevel and runs its first layout pass (update), at n = 50 and 100; the ratio shows the growth.
 * Wall and processor time are both given: on a loaded machine the processor time is steadier. */
#include "qoBenchSetup.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Pass {
    double wall = -1;
    double cpu = -1;
};

/* Wall and processor seconds for the grid script at size n; negative after a message. */
Pass GridPass(Kel_Interp *interp, int n) {
    std::string top = ".g" + std::to_string(n);
    std::string script = "toplevel " + top + "\n" +
                         "for {set i 0} {$i<" + std::to_string(n) + "} {incr i} {" +
                         "for {set j 0} {$j<" + std::to_string(n) + "} {incr j} {" +
                         "frame " + top + ".f$i-$j -width 2 -height 2; grid " + top +
                         ".f$i-$j -row $i -column $j}}; update";
    Pass pass;
    double start = Seconds();
    std::clock_t cpuStart = std::clock();
    if (Kel_Eval(interp, script.c_str()) != KEL_OK) {
        fprintf(stderr, "grid %d: %s\n", n, Kel_GetStringResult(interp));
        return pass;
    }
    pass.cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    pass.wall = Seconds() - start;
    Kel_Eval(interp, ("destroy " + top + "; update").c_str());
    return pass;
}

} // namespace

int main(int, char **argv) {
    Kel_Interp *interp = QoBenchStart(argv[0]);
    if (interp == NULL) {
        return 1;
    }
    Kel_Eval(interp, "wm withdraw .");
    Pass small = GridPass(interp, 50);
    Pass large = GridPass(interp, 100);
    if (small.wall < 0 || large.wall < 0) {
        return 1;
    }
    printf("grid of 50x50 frames, first layout:   %8.3f s wall, %8.3f s processor\n", small.wall,
           small.cpu);
    printf("grid of 100x100 frames, first layout: %8.3f s wall, %8.3f s processor\n", large.wall,
           large.cpu);
    printf("ratio 100x100 / 50x50: %.1f wall, %.1f processor (4 is linear in the number of "
           "windows, 16 quadratic)\n",
           large.wall / small.wall, small.cpu > 0 ? large.cpu / small.cpu : 0.0);
    return 0;
}
