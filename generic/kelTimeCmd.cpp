/* The time command: evaluates a script a number of times and reports the mean time of one
 * evaluation in microseconds. */
#include "kelInt.h"

#include <cstdio>

// Evaluates the script count times, once by default, between two clock readings and replaces the
// script's result with the mean. A code other than KEL_OK stops the loop and is returned without a
// report.
int Kel_TimeObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    int count = 1;
    if (objc == 3) {
        if (Kel_GetIntFromObj(interp, objv[2], &count) != KEL_OK) {
            return KEL_ERROR;
        }
    } else if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "command ?count?");
        return KEL_ERROR;
    }

    Kel_Obj *objPtr = objv[1];
    Kel_Time start, stop;
    KelpGetTime(&start);
    for (int i = count; i > 0; i--) {
        int result = Kel_EvalObjEx(interp, objPtr, 0);
        if (result != KEL_OK) {
            return result;
        }
    }
    KelpGetTime(&stop);

    // From 2 s 900000 us to 4 s 100000 us this gives 2000000 - 800000 = 1200000.
    double totalMicroSec = ((double)stop.sec - (double)start.sec) * 1.0e6 +
                           ((double)stop.usec - (double)start.usec);
    // A count of zero or less runs nothing and reports 0, which also avoids dividing by zero.
    double perIteration = (count <= 0) ? 0.0 : totalMicroSec / count;
    char buf[100];
    snprintf(buf, sizeof(buf), "%.0f microseconds per iteration", perIteration);
    Kel_ResetResult(interp);
    Kel_AppendToObj(Kel_GetObjResult(interp), buf, -1);
    return KEL_OK;
}
