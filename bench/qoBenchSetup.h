/* The toolkit started headless in a benchmark program, as the windowing shell starts it; NULL
 * after a message when it does not start. */
#ifndef QO_BENCH_SETUP_H
#define QO_BENCH_SETUP_H

#include "qoInt.h"

#include <cstdio>
#include <cstdlib>

inline Kel_Interp *QoBenchStart(const char *argv0) {
    unsetenv("DISPLAY");
    Kel_Interp *interp = Kel_CreateInterp();
    Kel_FindExecutable(argv0);
    Qo_InitConsoleChannels(interp);
    QoOS2XInit();
    if (Kel_Init(interp) != KEL_OK || Qo_Init(interp) != KEL_OK) {
        fprintf(stderr, "toolkit start failed: %s\n", Kel_GetStringResult(interp));
        return NULL;
    }
    return interp;
}

#endif /* QO_BENCH_SETUP_H */
