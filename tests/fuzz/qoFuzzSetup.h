/* An interpreter with the toolkit loaded headless, made once per fuzz program, so that the
 * toolkit's calls reach the interpreter through its bound tables. */
#ifndef QO_FUZZ_SETUP_H
#define QO_FUZZ_SETUP_H

#include "qoInt.h"

#include <cstdlib>

inline Kel_Interp *QoFuzzInterp() {
    static Kel_Interp *interp = [] {
        setenv("KEL_LIBRARY", KEL_SOURCE_LIBRARY, 1);
        unsetenv("DISPLAY");
        Kel_Interp *i = Kel_CreateInterp();
        Qo_InitConsoleChannels(i); /* binds the interpreter's tables before PM starts */
        QoOS2XInit();
        if (Kel_Init(i) != KEL_OK || Qo_Init(i) != KEL_OK) {
            abort();
        }
        return i;
    }();
    return interp;
}

#endif /* QO_FUZZ_SETUP_H */
