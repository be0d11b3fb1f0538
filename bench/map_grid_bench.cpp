/* Mapping many sibling windows, plain timing: a script that grids n by n small frames in a new
 * toplevel and runs its first layout pass (update), at n = 50 and 100; the ratio shows the growth. */
#include "qoBenchSetup.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/* Seconds for the grid script at size n, or a negative number after a message. */
double GridPass(Kel_Interp *interp, int n) {
    std::string top = ".g" + std::to_string(n);
    std::string script = "toplevel " + top + "\n" +
                         "for {set i 0} {$i<" + std::to_string(n) + "} {incr i} {" +
                         "for {set j 0} {$j<" + std::to_string(n) + "} {incr j} {" +
                         "frame " + top + ".f$i-$j -width 2 -height 2; grid " + top +
                         ".f$i-$j -row $i -column $j}}; update";
    double start = Seconds();
    if (Kel_Eval(interp, script.c_str()) != KEL_OK) {
        fprintf(stderr, "grid %d: %s\n", n, Kel_GetStringResult(interp));
        return -1;
    }
    double took = Seconds() - start;
    Kel_Eval(interp, ("destroy " + top + "; update").c_str());
    return took;
}

} // namespace

int main(int, char **argv) {
    Kel_Interp *interp = QoBenchStart(argv[0]);
    if (interp == NULL) {
        return 1;
    }
    Kel_Eval(interp, "wm withdraw .");
    double small = GridPass(interp, 50);
    double large = GridPass(interp, 100);
    if (small < 0 || large < 0) {
        return 1;
    }
    printf("grid of 50x50 frames, first layout:   %8.3f s\n", small);
    printf("grid of 100x100 frames, first layout: %8.3f s\n", large);
    printf("ratio 100x100 / 50x50: %.1f (4 is linear in the number of windows, 16 quadratic)\n",
           large / small);
    return 0;
}
